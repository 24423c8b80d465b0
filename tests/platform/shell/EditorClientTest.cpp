#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL2/SDL_scancode.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/ComponentFixtures.h"
#include "support/Patience.h"
#include "support/TempDir.h"
#include "support/LoopbackHttpServer.h"
#include "support/DrawnText.h"
#include "support/LogPieces.h"
#include "FakeDesktop.h"
#include "TestPaths.h"
#include "editor/core/Commands.h"
#include "editor/core/GenerationCommands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/TextDBCommands.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/ModalDialog.h"
#include "editor/ui/ToolsPane.h"
#include "editor/ui/UiProbe.h"
#include "engine/core/AppRoot.h"
#include "engine/core/FileSystem_Base.h"
#include "engine/core/Platform.h"
#include "engine/core/TimeManager.h"
#include "engine/core/TimeSource.h"
#include "engine/entry/EngineEntry.h"
#include "engine/gpu/GpuTestHooks.h"
#include "engine/media/RenderContext.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/RenderSystem.h"
#include "engine/media/UIRenderer.h"
#include "engine/scene/FlipbookComponent.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Project.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"
#include "engine/text/TextDatabase.h"
#include "engine/text/TextDatabaseManager.h"
#include "platform/os/PlatformLayer_Fake.h"
#include "platform/shell/AppDelegate.h"
#include "platform/shell/Client.h"
#include "platform/shell/EditorFonts.h"
#include "platform/shell/EditorClient_Linux.h"
#include "platform/shell/InputSystem_Linux.h"
#include "platform/shell/TextEditWindow.h"
#include "platform/shell/UIGlue.h"
#include "platform/shell/Window.h"
#include "platform/shell/Log.h"
#include "platform/shell/SystemTheme.h"
#include "services/AccountManager.h"
#include "services/OnlineServiceSettings.h"

namespace PL {
namespace {

// The editor client on the fake desktop; the GPU layer runs headless.
class EditorClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::PrepareFakeDesktop(fake, dir / "config/plotloom/", dir / "data/plotloom/");
        client.SetPlatform(&fake);
        client.trace = &trace;
    }
    void TearDown() override {
        InputSystem_Linux::Get().SetEngine(EngineInput::Real());
        AppDelegate::Shared().WillTerminate();
        client.trace = nullptr;
        UnregisterAppRoot(GetPlayerPool());
        UnregisterAppRoot(0);
        AppDelegate::Shared().Reset();
    }
    bool Init() {
        const bool ok = client.Init(nullptr, nullptr);
        trace.clear();
        return ok;
    }
    std::vector<std::string> TraceSince(size_t from) const {
        return std::vector<std::string>(trace.begin() + std::ptrdiff_t(from), trace.end());
    }

    TempDir dir;
    PlatformLayer_Fake fake;
    EditorClient_Linux& client = EditorClient_Linux::Get();
    std::vector<std::string> trace;
};

TEST_F(EditorClientTest, InitRunsItsStepsInOrder) {
    ASSERT_TRUE(client.Init(nullptr, nullptr));
    const std::string src = PL_SOURCE_DIR;
    const std::vector<std::string> expected = {
        "1 start",
        "2 file system " + src + "/Assets/",
        "3 curl",
        "4 Engine_setLogCallbacks",
        "4 Engine_setCreateTextureCallback",
        "4 Engine_setUpdateTextureCallback",
        "4 Engine_setSubmitCallback",
        "4 Engine_setUploadVerticesCallback",
        "4 Engine_setResetCallback",
        "4 Engine_setCameraZoomCallback",
        "4 Engine_setCameraOffsetCallback",
        "4 Engine_setOpenURLCallback",
        "4 Engine_setQuitCallback",
        "4 InstallEditorServiceFactories",
        "5 thumbnail lock",
        "6 window 320,180 back buffer 1280x720",
        "7 Engine_setWindowSize 1280x720",
        "8 title plotloom",
        "9 render system OpenGL shaders/Compiled/glsl/",
        "10 Engine_setInternalAssetsRoot " + src + "/Assets/",
        "11 application support " + fake.applicationSupport,
        "12 UI " + fake.applicationSupport + "layout.ini",
        "13 UI glue",
        "14 preferences folder",
        "15 panes",
        "16 fonts, icons, preferences, theme",
        "17 user data " + dir.Path() + "/data/plotloom",
        "18 text edit window",
        "19 project ",
        "21 key",
    };
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"start", "window 320,180 1280x720", "raise"}));
    EXPECT_EQ(fake.title, "plotloom");
    EXPECT_TRUE(client.IsWindowKey());
    EXPECT_TRUE(GetEditorAppRoot(false).IsValid());
    EXPECT_TRUE(GetEditorAppRoot(false)->editor.IsValid()) << "the factories were in before the root";
}

TEST_F(EditorClientTest, WindowPlacementAndBackBuffer) {
    const struct {
        bool screen;
        float scale;
        int32_t x, y, w, h;
    } rows[] = {{true, 1.0f, 320, 180, 1280, 720}, {false, 1.0f, -640, -360, 1280, 720}, {true, 2.0f, 320, 180, 2560, 1440}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.x) + " scale " + std::to_string(row.scale));
        fake.hasScreen = row.screen;
        fake.backingScale = row.scale;
        ASSERT_TRUE(Init());
        EXPECT_EQ(client.GetWindowX(), row.x);
        EXPECT_EQ(client.GetWindowY(), row.y);
        EXPECT_EQ(client.GetBackBufferWidth(), row.w);
        EXPECT_EQ(client.GetBackBufferHeight(), row.h);
        int32_t w = 0, h = 0;
        Engine_getWindowSize(&w, &h);
        EXPECT_EQ(w, row.w);
        AppDelegate::Shared().WillTerminate();
        AppDelegate::Shared().Reset();
        UnregisterAppRoot(0);
    }
}

TEST_F(EditorClientTest, NoDisplayIsAClearFailure) {
    fake.startFails = true;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(client.Init(nullptr, nullptr));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("plotloom: cannot open a display: No available video device"), std::string::npos) << err;
    EXPECT_FALSE(client.Frame());
}

// "plotloom - ..." with or without the edited mark in front.
bool TitleIs(const std::string& title, const std::string& expected) {
    return title == expected || title == "* " + expected;
}

TEST_F(EditorClientTest, TitleFollowsTheProjectAndScene) {
    ASSERT_TRUE(Init());
    client.Frame();
    EXPECT_EQ(fake.title, "NO PROJECT OPEN.  PLEASE OPEN OR CREATE A PROJECT TO PROCEED");
    const std::string folder = dir / "Game";
    ::mkdir(folder.c_str(), 0700);
    ASSERT_TRUE(Project_save((folder + "/Game.plp").c_str()));
    client.OpenProjectFolder(folder);
    EXPECT_EQ(client.GetProjectFile(), folder + "/Game.plp");
    client.Frame();
    EXPECT_TRUE(TitleIs(fake.title, "plotloom - Untitled Scene")) << fake.title;
    EXPECT_EQ(FileSystem_Base::Get().GetProjectFolder(), folder);
    client.SetSceneFile(folder + "/Main.pls");
    client.Frame();
    EXPECT_TRUE(TitleIs(fake.title, "plotloom - " + folder + "/Main.pls")) << fake.title;
}

TEST_F(EditorClientTest, TheStoredProjectOpensAtStartOrIsReported) {
    const std::string folder = dir / "Game";
    ::mkdir(folder.c_str(), 0700);
    const std::string empty = dir / "Empty";
    ::mkdir(empty.c_str(), 0700);
    // A folder that is gone or lacks its project file is named in an alert
    // with the file that was looked for.
    const struct {
        std::string bookmark;
        bool opens;
        std::string lookedFor;
    } rows[] = {{folder, true, ""}, {dir / "Gone", false, dir / "Gone/Gone.plp"}, {empty, false, empty + "/Empty.plp"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bookmark);
        GetEditorAppRoot(true);
        ASSERT_TRUE(Project_save((folder + "/Game.plp").c_str()));
        UnregisterAppRoot(0);
        fake.settings["project bookmark"] = row.bookmark;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(client.Init(nullptr, nullptr));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(!client.GetProjectFile().empty(), row.opens);
        const ModalDialog* alert = EditorUI::Get().GetModalDialog();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->open, !row.opens);
        if (!row.opens) {
            EXPECT_NE(alert->GetMessage().find(row.lookedFor), std::string::npos) << alert->GetMessage();
            EXPECT_NE(err.find(row.lookedFor), std::string::npos) << err;
        }
        EXPECT_EQ(fake.settings["project bookmark"], row.bookmark) << "the setting is kept";
        AppDelegate::Shared().WillTerminate();
        AppDelegate::Shared().Reset();
        UnregisterAppRoot(0);
    }
}

// In the back the window runs no UI frame at all: one that drew no pane made
// the UI forget the focused pane and the field being edited.
TEST_F(EditorClientTest, AnInactiveWindowRunsNoUiFrame) {
    ASSERT_TRUE(Init());
    fake.Push({PlatformEvent::kFocusLost, 0, 0});
    const size_t from = trace.size();
    const uint64_t drawn = client.GetFramesDrawn();
    client.Frame();
    client.Frame();
    EXPECT_EQ(TraceSince(from), (std::vector<std::string>{"Engine_suspendAudio"}));
    EXPECT_EQ(client.GetFramesDrawn(), drawn);
    EXPECT_EQ(fake.sleeps, (std::vector<double>{0.1, 0.1}));
    EXPECT_DOUBLE_EQ(fake.now, 0.2);
    fake.Push({PlatformEvent::kFocusGained, 0, 0});
    trace.clear();
    client.Frame();
    ASSERT_GE(trace.size(), 4u);
    EXPECT_EQ(trace[0], "Engine_resumeAudio");
    EXPECT_EQ(trace[2], "Engine_tick");
}

// Draws of view 0 waiting for the next GPU frame.
size_t PendingUiDraws() {
    for (const gpu::test::RecordedView& view : gpu::test::recordedFrame())
        if (view.view == 0) return view.draws.size();
    return 0;
}

TEST_F(EditorClientTest, AnUnfocusedWindowPilesUpNoDraws) {
    ASSERT_TRUE(Init());
    client.Frame();
    client.Frame();
    const uint32_t texturesBefore = gpu::test::liveTextureCount();
    fake.Push({PlatformEvent::kFocusLost, 0, 0});
    client.Frame();
    const size_t pendingAfterOne = PendingUiDraws();
    for (int i = 0; i < 50; ++i) client.Frame();
    EXPECT_EQ(PendingUiDraws(), pendingAfterOne) << "UI draws pile up while the window is not key";
    EXPECT_EQ(gpu::test::liveTextureCount(), texturesBefore);
    EXPECT_EQ(gpu::test::glErrorCount(), 0u);

    // Back in front, the panes draw again.
    fake.Push({PlatformEvent::kFocusGained, 0, 0});
    client.Frame();
    EXPECT_GT(PendingUiDraws(), 0u);
}

using F = PlatformLayer_Fake;

// Keys as a hand types them: each key down with its text, then up.
std::vector<PlatformEvent> Typed(const std::string& text) {
    std::vector<PlatformEvent> events;
    for (const char c : text) {
        const int32_t key = c == ' ' ? SDL_SCANCODE_SPACE : SDL_SCANCODE_A + (c | 0x20) - 'a';
        const uint16_t mods = c >= 'A' && c <= 'Z' ? PlatformEvent::kModShift : 0;
        if (mods) events.push_back(F::KeyDown(SDL_SCANCODE_LSHIFT, mods));
        events.push_back(F::KeyDown(key, mods));
        events.push_back(F::Text(std::string(1, c)));
        events.push_back(F::KeyUp(key, mods));
        if (mods) events.push_back(F::KeyUp(SDL_SCANCODE_LSHIFT));
    }
    return events;
}

// The editor's panes on the fake desktop, as a hand clicks and types on them.
class EditorClientHandTest : public EditorClientTest {
protected:
    void SetUp() override {
        EditorClientTest::SetUp();
        ASSERT_TRUE(Init());
        UiProbe::Enable(true);
        Settle();
    }
    void TearDown() override {
        UiProbe::Enable(false);
        EditorClientTest::TearDown();
    }
    // Frames until the editor rests.
    void Settle() {
        for (int i = 0; i < 200 && (client.NeedsFrame() || i == 0); ++i) ASSERT_TRUE(client.Step());
    }
    void Push(const std::vector<PlatformEvent>& events) {
        for (const PlatformEvent& event : events) fake.Push(event);
    }
    // Each event a frame, as a hand gives them, then until at rest.
    void Hand(const std::vector<PlatformEvent>& events) {
        for (const PlatformEvent& event : events) {
            fake.Push(event);
            ASSERT_TRUE(client.Step());
        }
        Settle();
    }
    void Click(ImVec2 p) {
        Hand({F::MouseMove(p.x, p.y), F::MouseDown(0, p.x, p.y)});
        Hand({F::MouseUp(0, p.x, p.y)});
    }
    ImVec2 Probed(const char* label) {
        const UiProbeItem* item = UiProbe::Find(label);
        EXPECT_NE(item, nullptr) << label;
        return item ? item->rect.GetCenter() : ImVec2(-1, -1);
    }
    ImVec2 StageMiddle() const {
        const StagePane* stage = EditorUI::Get().GetStagePane();
        return ImVec2(stage->x + stage->width / 2, stage->y + stage->height / 2);
    }
    std::string& QuickFilter() const {
        return static_cast<ToolsPane*>(EditorUI::Get().GetPane(EditorUI::kToolsPane))->filter;
    }
    // The keyboard to another window and back, with the pointer and the
    // wheel busy over this one's stage meanwhile; no click brings it back.
    void LeaveAndComeBack() {
        fake.Push({PlatformEvent::kFocusLost, 0, 0});
        const uint64_t drawn = client.GetFramesDrawn();
        const ImVec2 stage = StageMiddle();
        for (int i = 0; i < 20; ++i) {
            fake.Push(F::MouseMove(stage.x + float(i), stage.y));
            fake.Push(F::Wheel(0, 1));
            ASSERT_TRUE(client.Step());
            ASSERT_TRUE(client.Frame());
        }
        EXPECT_FALSE(client.IsWindowKey());
        EXPECT_EQ(client.GetFramesDrawn(), drawn) << "no UI frame in the back";
        fake.Push({PlatformEvent::kFocusGained, 0, 0});
        Settle();
        EXPECT_TRUE(client.IsWindowKey());
    }
};

// The keyboard goes to another window and comes back without a click: the
// Stage keeps it ("=" zooms at once) and so does the field being edited,
// with its text and caret; nothing typed after the return is lost. The
// window in the back drew UI frames of no pane, after which the UI had
// forgotten both.
TEST_F(EditorClientHandTest, TheKeyboardComesBackToThePaneAndTheFieldThatHadIt) {
    Scene_new();
    Settle();
    Click(StageMiddle());
    const StagePane* stage = EditorUI::Get().GetStagePane();
    ASSERT_TRUE(stage->focused);
    Handle<AppRoot> root = GetEditorAppRoot(false);
    const float zoom = root->cameraManager->GetZoom();
    LeaveAndComeBack();
    EXPECT_TRUE(stage->focused);
    EXPECT_EQ(root->cameraManager->GetZoom(), zoom) << "the wheel in the back zoomed nothing";
    Hand({F::KeyDown(SDL_SCANCODE_EQUALS), F::Text("="), F::KeyUp(SDL_SCANCODE_EQUALS)});
    EXPECT_GT(root->cameraManager->GetZoom(), zoom) << "\"=\" reached the stage";

    Click(Probed("##filterlayerstext"));
    ASSERT_TRUE(EditorUI::UIOwnsKeyboard());
    Hand(Typed("abc"));
    Hand({F::KeyDown(SDL_SCANCODE_LEFT), F::KeyUp(SDL_SCANCODE_LEFT)});
    ASSERT_EQ(QuickFilter(), "abc");
    const ImGuiID field = GImGui->ActiveId;
    LeaveAndComeBack();
    EXPECT_EQ(GImGui->ActiveId, field) << "the field still edits";
    EXPECT_EQ(GImGui->InputTextState.GetCursorPos(), 2) << "its caret where it was";
    Hand(Typed("dEf"));
    EXPECT_EQ(QuickFilter(), "abdEfc");
    EXPECT_FALSE(stage->focused);
}

// With nothing happening the loop draws nothing and waits on the event
// queue; an event, work posted from another thread or a thumbnail wakes it
// for the frame that shows the change and the few that settle it.
TEST_F(EditorClientTest, AnIdleEditorRestsUntilSomethingHappens) {
    ASSERT_TRUE(Init());
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(client.Step());
    const uint64_t settled = client.GetFramesDrawn();
    EXPECT_GE(settled, 1u);
    fake.waits.clear();
    const double before = fake.now;
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(client.Step());
    EXPECT_EQ(client.GetFramesDrawn(), settled) << "an idle editor draws nothing";
    EXPECT_EQ(fake.waits, std::vector<double>(40, PlatformLayer::kNoTimeLimit))
        << "nothing falls due by time: it waits until something wakes it";
    EXPECT_EQ(fake.now, before);

    const struct {
        const char* name;
        std::function<void()> cause;
    } causes[] = {
        {"a pointer move", [&] { fake.Push(PlatformLayer_Fake::MouseMove(100, 100)); }},
        {"work posted to the main queue", [&] { fake.PostToMainQueue([] {}); }},
        {"a thumbnail arriving", [&] {
             // For an item no listing holds any longer: nothing to upload.
             FinishedThumbnail record;
             record.target = std::make_shared<FileDesc>();
             client.PushThumbnail(std::move(record));
         }},
    };
    for (const auto& cause : causes) {
        SCOPED_TRACE(cause.name);
        const uint64_t start = client.GetFramesDrawn();
        cause.cause();
        for (int i = 0; i < 20; ++i) ASSERT_TRUE(client.Step());
        const uint64_t drawn = client.GetFramesDrawn() - start;
        EXPECT_GE(drawn, 1u);
        EXPECT_LE(drawn, uint64_t(EditorClient_Linux::kSettleFrames + 1));
        EXPECT_FALSE(client.NeedsFrame()) << "back at rest";
    }
}

// Presses and releases that came between two frames, more than one frame
// can show, are shown each in a frame of its own without further input; then
// the editor rests again.
TEST_F(EditorClientTest, PressesQueuedBetweenTwoFramesAreShownWithoutInputThenItRests) {
    ASSERT_TRUE(Init());
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(client.Step());
    ASSERT_FALSE(client.NeedsFrame());
    const int kPresses = 6;
    for (int i = 0; i < kPresses; ++i) {
        fake.Push(PlatformLayer_Fake::KeyDown(SDL_SCANCODE_LSHIFT, PlatformEvent::kModShift));
        fake.Push(PlatformLayer_Fake::KeyUp(SDL_SCANCODE_LSHIFT));
    }
    const uint64_t start = client.GetFramesDrawn();
    int downFrames = 0;
    for (int i = 0; i < 40 && (client.NeedsFrame() || i == 0); ++i) {
        ASSERT_TRUE(client.Step());
        downFrames += ImGui::GetIO().KeysDown[SDL_SCANCODE_LSHIFT];
    }
    const uint64_t drawn = client.GetFramesDrawn() - start;
    EXPECT_EQ(downFrames, kPresses) << "each press shown in a frame of its own";
    EXPECT_GE(drawn, uint64_t(2 * kPresses));
    EXPECT_LE(drawn, uint64_t(2 * kPresses + EditorClient_Linux::kSettleFrames));
    fake.waits.clear();
    const uint64_t rested = client.GetFramesDrawn();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(client.Step());
    EXPECT_EQ(client.GetFramesDrawn(), rested) << "an idle editor draws nothing";
    EXPECT_EQ(fake.waits, std::vector<double>(5, PlatformLayer::kNoTimeLimit));
}

// The window left, or closed, right after input that still waits for its
// frames: the input is shown first, each press in a frame that draws the
// panes (a field takes what was typed), and only then does the window rest
// or the editor quit. It rested at once, the rest of the input reaching no
// pane, and the quit came before it. Coming back acts at once, so that the
// click that brought the window forward is drawn.
TEST_F(EditorClientTest, InputBeforeTheWindowIsLeftOrClosedIsShownFirst) {
    ASSERT_TRUE(Init());
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(client.Step());
    for (const PlatformEvent::Kind kind : {PlatformEvent::kFocusLost, PlatformEvent::kClose}) {
        SCOPED_TRACE(kind == PlatformEvent::kClose ? "closed" : "left");
        const int kPresses = 6;
        for (int i = 0; i < kPresses; ++i) {
            fake.Push(PlatformLayer_Fake::KeyDown(SDL_SCANCODE_LSHIFT, PlatformEvent::kModShift));
            fake.Push(PlatformLayer_Fake::KeyUp(SDL_SCANCODE_LSHIFT));
        }
        fake.Push({kind, 0, 0});
        int shown = 0;
        bool rested = false, running = true;
        for (int i = 0; i < 40 && running && (client.NeedsFrame() || i == 0); ++i) {
            trace.clear();
            running = client.Step();
            const bool panes = std::count(trace.begin(), trace.end(), "panes") > 0;
            shown += panes && ImGui::GetIO().KeysDown[SDL_SCANCODE_LSHIFT];
            rested |= std::count(trace.begin(), trace.end(), "Engine_suspendAudio") > 0;
            if (rested || !running) {
                EXPECT_EQ(shown, kPresses) << "the window acted before the input was shown";
            }
        }
        EXPECT_EQ(shown, kPresses);
        if (kind == PlatformEvent::kClose) {
            EXPECT_FALSE(running);
            EXPECT_TRUE(client.IsTerminated());
            break;
        }
        EXPECT_TRUE(rested);
        // A click brings the window forward: SDL tells the press first, and
        // the window takes it, in a frame that draws the panes.
        fake.Push(PlatformLayer_Fake::MouseDown(0, 5, 5));
        fake.Push(PlatformLayer_Fake::MouseUp(0, 5, 5));
        fake.Push({PlatformEvent::kFocusGained, 0, 0});
        int pressesShown = 0;
        for (int i = 0; i < 20; ++i) {
            trace.clear();
            ASSERT_TRUE(client.Step());
            pressesShown += std::count(trace.begin(), trace.end(), "panes") > 0 && ImGui::GetIO().MouseDown[0];
        }
        EXPECT_EQ(pressesShown, 1);
    }
}

// A web reply is no input, yet what it changes reaches the screen at once:
// the Sign-in pane's words after the log-in (its spinner keeps frames coming
// meanwhile), and a credit view that answers while the editor rests, which
// the reply's socket wakes. No input event comes at all. The log-in and the
// later credit view stay on their way until what comes before them is seen.
TEST_F(EditorClientTest, RepliesReachTheSignInPaneWithoutInput) {
    test::LoopbackHttpServer server;
    auto json = [](const std::string& body, bool held) {
        test::LoopbackHttpServer::Reply reply;
        reply.headers = {{"Content-Type", "application/json"}};
        reply.body = body;
        reply.held = held;
        return reply;
    };
    server.SetReply("POST", "/login",
                    json(R"({"localId":"u1","email":"a@b.c","idToken":"id","refreshToken":"rt","expiresIn":"3600"})", true));
    server.SetReply("GET", "/api/view-credit", json(R"({"Credit":5,"Used":0})", false));
    fake.SetSetting("account.login_url", server.Url("/login"));
    fake.SetSetting("account.api_base", server.Url("/api"));
    ASSERT_TRUE(Init());
    // Opened as Window > Sign In... does; the menu's click gave it frames.
    for (int i = 0; i < 3; ++i) client.Frame();
    EditorUI::Get().MenuShowLogin();
    for (int i = 0; i < 3; ++i) client.Frame();
    const Pane* pane = EditorUI::Get().GetPane(EditorUI::kLoginPane);
    ASSERT_TRUE(pane && pane->open);
    const std::string title = pane->title;
    auto shown = [&] { return DrawnTextOf(title.c_str()); };
    // The editor's own loop, real time passing between its steps (the fake
    // desktop's waits return at once). Returns the frame count at the first
    // frame that drew the words, 0 when none did in a busy machine's time.
    auto stepUntilShown = [&](const std::string& words) -> uint64_t {
        const auto end = std::chrono::steady_clock::now() + test::kPatience;
        while (std::chrono::steady_clock::now() < end) {
            const uint64_t before = client.GetFramesDrawn();
            EXPECT_TRUE(client.Step());
            if (client.GetFramesDrawn() != before && shown().find(words) != std::string::npos)
                return client.GetFramesDrawn();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return 0;
    };
    auto settle = [&] {
        for (int i = 0; i < 50 && client.NeedsFrame(); ++i) client.Step();
    };
    ASSERT_NE(shown().find("Loggedout."), std::string::npos) << shown();
    settle();

    // As the "Sign In" click would, in its frame.
    ASSERT_GE(Account_request_login("a@b.c", "secret"), 0);
    client.Frame();
    ASSERT_NE(stepUntilShown("Loggingin..."), 0u) << shown();
    server.Release();
    const uint64_t loggedIn = stepUntilShown("Loggedin.5CreditsAvailable.");
    ASSERT_NE(loggedIn, 0u) << shown();
    settle();
    EXPECT_GT(client.GetFramesDrawn(), loggedIn) << "a frame after it puts that frame on the screen";
    EXPECT_FALSE(client.NeedsFrame()) << "back at rest";

    // A credit view answered later, while the editor rests.
    server.Hold();
    server.SetReply("GET", "/api/view-credit", json(R"({"Credit":9,"Used":0})", true));
    Account_request_credits();
    client.Frame();
    const auto sent = std::chrono::steady_clock::now() + test::kPatience;
    while (server.RequestCount() < 3 && std::chrono::steady_clock::now() < sent) {
        client.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(server.RequestCount(), 3u) << "the credit view was sent";
    // It comes to rest while the reply is awaited: a stretch of steps that
    // draws nothing (one early wake, a socket still being written, may pass).
    bool rested = false;
    for (int tries = 0; tries < 10 && !rested; ++tries) {
        const uint64_t before = client.GetFramesDrawn();
        for (int i = 0; i < 10; ++i) {
            client.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        rested = client.GetFramesDrawn() == before && !client.NeedsFrame();
    }
    EXPECT_TRUE(rested) << "the editor rests while the reply is awaited";
    EXPECT_NE(shown().find("Loggedin.5CreditsAvailable."), std::string::npos) << shown();
    server.Release();
    const uint64_t updated = stepUntilShown("Loggedin.9CreditsAvailable.");
    ASSERT_NE(updated, 0u) << shown();
    settle();
    EXPECT_GT(client.GetFramesDrawn(), updated) << "a frame after it puts that frame on the screen";
    EXPECT_FALSE(client.NeedsFrame()) << "back at rest";
    SetOnlineServiceSettings(OnlineServiceSettings());
}

TEST_F(EditorClientTest, ADarkAppearanceEventShowsOnTheNextFrame) {
    SetSystemAppearance(Appearance::Light);
    ASSERT_TRUE(Init());
    const ImVec4 light = GetSystemColor(Appearance::Light, SystemColor::WindowBackground);
    const ImVec4 dark = GetSystemColor(Appearance::Dark, SystemColor::WindowBackground);
    // The project pane's background, near its bottom left corner.
    auto paneBackground = [] {
        std::vector<uint8_t> rgba;
        uint32_t w = 0, h = 0;
        EXPECT_TRUE(gpu::test::readBackBuffer(rgba, w, h));
        const Pane* project = EditorUI::Get().GetPane(EditorUI::kProjectPane);
        const uint32_t x = uint32_t(project->x + 60), y = uint32_t(project->y + project->height - 30);
        const uint8_t* p = rgba.data() + (size_t(y) * w + x) * 4;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    auto rgb = [](const ImVec4& c) {
        return std::vector<int>{int(c.x * 255.0f + 0.5f), int(c.y * 255.0f + 0.5f), int(c.z * 255.0f + 0.5f)};
    };
    auto near = [](const std::vector<int>& a, const std::vector<int>& b) {
        for (size_t i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > 2) return false;
        return true;
    };
    client.Frame();
    client.Frame();
    EXPECT_TRUE(near(paneBackground(), rgb(light)));

    fake.Push({PlatformEvent::kAppearanceChanged, 0, 0, true});
    client.Frame();
    const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    EXPECT_TRUE(near(rgb(bg), rgb(dark))) << "this frame's panes are drawn dark";
    EXPECT_TRUE(near(rgb(ImGui::GetStyle().Colors[ImGuiCol_Text]),
                     rgb(GetSystemColor(Appearance::Dark, SystemColor::ControlText))));
    client.Frame(); // the UI goes out with the next GPU frame
    EXPECT_TRUE(near(paneBackground(), rgb(dark)));

    fake.Push({PlatformEvent::kAppearanceChanged, 0, 0, false});
    client.Frame();
    client.Frame();
    EXPECT_TRUE(near(paneBackground(), rgb(light))) << "and back to light";
    EXPECT_EQ(GetSystemAppearance(), Appearance::Light);
}

bool FontHas(ImWchar c) { return GetFont(Font::Regular)->FindGlyphNoFallback(c) != nullptr; }

TEST_F(EditorClientTest, TheCurrentTextsCharactersReachTheFonts) {
    ASSERT_TRUE(Init());
    client.Frame();
    ASSERT_FALSE(FontHas(0x3A9)) << "Omega is not in the fonts before a text uses it";
    Handle<AppRoot> root = GetEditorAppRoot(false);
    root->GetTextDatabase()->SetText("greeting", "\xCE\xA9mega");
    client.Frame();
    EXPECT_TRUE(FontHas(0x3A9));
    const ImFont* built = GetFont(Font::Regular);
    client.Frame();
    client.Frame();
    EXPECT_EQ(GetFont(Font::Regular), built) << "no rebuild while the texts keep their characters";

    // Characters the interface's faces lack come from the fallback face.
    root->GetTextDatabase()->SetText("hello", "\xE3\x81\x93\xE3\x82\x93\xE4\xB8\x96\xE7\x95\x8C"); // こん世界
    client.Frame();
    if (access((std::string(kSystemFallbackFontFolder) + "KleeOne-Regular.ttf").c_str(), R_OK) == 0) {
        EXPECT_TRUE(FontHas(0x4E16) && FontHas(0x3053)) << "Japanese, from Klee One";
        EXPECT_TRUE(FontHas(0x3A9)) << "with the characters before";
    }

    // Another database's characters come in when it becomes current.
    // (Latin Extended-A is there from the start: Greek shows the change.)
    root->textDatabaseManager->GetDatabase("Greek")->SetText("greeting", "\xCE\xBB");
    client.Frame();
    EXPECT_FALSE(FontHas(0x3BB)) << "Greek is not current yet";
    root->textDatabaseManager->SetCurrent("Greek");
    client.Frame();
    EXPECT_TRUE(FontHas(0x3BB));
    EXPECT_TRUE(FontHas(0x3A9)) << "Greek falls back to Default";

    // A playing game's root counts its frames from 0.
    for (int i = 0; i < 5; ++i) client.Frame();
    Scene_new(); // play needs a scene it can save
    Player_start((dir / "play.pls").c_str());
    ASSERT_TRUE(Player_is_running());
    GetCurrentAppRoot()->GetTextDatabase()->SetText("name", "\xD0\x96");
    client.Frame();
    EXPECT_TRUE(FontHas(0x416)) << "the play root's characters";
    Player_dispose();

    // So does the root of a project opened later.
    for (int i = 0; i < 5; ++i) client.Frame();
    const std::string folder = dir / "Game";
    ::mkdir(folder.c_str(), 0700);
    ASSERT_TRUE(Project_save((folder + "/Game.plp").c_str()));
    client.OpenProjectFolder(folder);
    GetEditorAppRoot(false)->GetTextDatabase()->SetText("name", "\xD7\x90");
    client.Frame();
    EXPECT_TRUE(FontHas(0x5D0)) << "the new project's characters";
    EXPECT_EQ(gpu::test::glErrorCount(), 0u);
}

TEST(TextDBQueries, UsedCharactersComeSortedOnceAndFreshlyAllocated) {
    Handle<AppRoot> root = GetEditorAppRoot(true);
    char* none = TextDB_get_used_characters();
    ASSERT_NE(none, nullptr);
    EXPECT_STREQ(none, "");
    delete[] none;
    const int32_t before = Time_get_frame();
    EXPECT_FALSE(TextDB_changed_since(before));
    root->GetTextDatabase()->SetText("one", "ba");
    root->GetTextDatabase()->SetText("two", "ab");
    EXPECT_TRUE(TextDB_changed_since(before - 1));
    char* used = TextDB_get_used_characters();
    EXPECT_STREQ(used, "ab");
    delete[] used;
    root.Reset();
    UnregisterAppRoot(0);
}

// Back-buffer rows (from the top) and columns where the button's yellow shows.
struct Spot {
    double row = -1, column = -1;
    size_t count = 0;
};
Spot FindYellow() {
    std::vector<uint8_t> rgba;
    uint32_t w = 0, h = 0;
    Spot spot;
    if (!gpu::test::readBackBuffer(rgba, w, h)) return spot;
    double rows = 0, columns = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = rgba.data() + (size_t(y) * w + x) * 4;
            if (std::abs(p[0] - 255) <= 3 && std::abs(p[1] - 210) <= 3 && std::abs(p[2] - 63) <= 3) {
                rows += y;
                columns += x;
                ++spot.count;
            }
        }
    if (spot.count) {
        spot.row = rows / double(spot.count);
        spot.column = columns / double(spot.count);
    }
    return spot;
}

TEST_F(EditorClientTest, TheStageShowsUpAsUpAndRightAsRight) {
    ASSERT_TRUE(Init());
    Scene_new();
    Handle<AppRoot> root = GetEditorAppRoot(false);
    root->assetDatabase->SetBaseFolder(PL_SOURCE_DIR "/examples/");
    Handle<ImageAsset> image = root->assetDatabase->FindOrCreate<ImageAsset>("button.png", true);
    ASSERT_TRUE(image.IsValid() && image->IsLoaded());
    Handle<GameObject> button = NewObject<GameObject>(root->GetPool());
    button->layer = 1;
    root->sceneManager->GetCurrentScene()->AddObject(button);
    button->AddComponent<RenderImageComponent>()->SetImage(image);

    // World y grows upwards: a higher object shows nearer the window's top,
    // one further right nearer its right edge.
    const struct {
        float x, y;
    } places[] = {{100, -200}, {100, 200}, {300, 200}};
    Spot spots[3];
    for (int i = 0; i < 3; ++i) {
        button->SetWorldPosition({places[i].x, places[i].y});
        for (int f = 0; f < 4; ++f) client.Frame();
        spots[i] = FindYellow();
        ASSERT_GT(spots[i].count, 100u) << "the button is on the stage at " << places[i].x << "," << places[i].y;
    }
    EXPECT_LT(spots[1].row, spots[0].row - 100) << "moved up, shown higher";
    EXPECT_NEAR(spots[1].column, spots[0].column, 2);
    EXPECT_GT(spots[2].column, spots[1].column + 100) << "moved right, shown further right";
    EXPECT_NEAR(spots[2].row, spots[1].row, 2);
    button.Reset();
    image.Reset();
}

// The engine's clock on the fake desktop's, which its rests move on.
PlatformLayer_Fake* g_clockOf = nullptr;
uint64_t FakeDesktopNs() { return uint64_t(g_clockOf->now * 1e9); }

// A selected flipbook previews on the stage while nothing else happens: the
// resting editor draws a frame when its next picture is due, at the
// flipbook's rate and not at the display's, however slow that rate, and rests
// again once it is deselected. Before, the preview stopped with the editor's
// rest, and then a slow flipbook's picture took a frame every tenth of a second.
TEST_F(EditorClientTest, APreviewingFlipbookDrawsAtItsOwnRateWithoutInput) {
    ASSERT_TRUE(Init());
    g_clockOf = &fake;
    SetTimeSource(&FakeDesktopNs);
    struct Restore {
        ~Restore() { SetTimeSource(nullptr); }
    } restore;
    Scene_new();
    Handle<AppRoot> root = GetEditorAppRoot(false);
    root->timeManager->Init();
    Handle<GameObject> object = NewObject<GameObject>(root->GetPool());
    root->sceneManager->GetCurrentScene()->AddObject(object);
    object->AddComponent<RenderImageComponent>();
    // Two frames, red and green, looping.
    Handle<FlipbookComponent> flipbook = test::ReadComponentFixture<FlipbookComponent>("flip.bin", root->GetPool());
    ASSERT_EQ(flipbook->GetFrameCount(), 2);
    object->AppendComponent(Handle<GameComponent>(flipbook));
    auto settle = [&] {
        for (int i = 0; i < 50 && client.NeedsFrame(); ++i) ASSERT_TRUE(client.Step());
    };
    settle();
    ASSERT_FALSE(client.NeedsFrame()) << "an unselected flipbook rests on its first frame";

    const struct {
        float framesPerSecond;
        double seconds;
    } rates[] = {{20.0f, 2.0}, {2.0f, 4.0}, {0.5f, 4.0}};
    for (const auto& rate : rates) {
        SCOPED_TRACE(testing::Message() << rate.framesPerSecond << " pictures a second");
        flipbook->framesPerSecond = rate.framesPerSecond;
        // Selected, as a click does; then nothing more happens for a while.
        root->selectionManager->Select(object);
        fake.Push(PlatformLayer_Fake::MouseMove(5, 5));
        ASSERT_TRUE(client.Step());
        const double start = fake.now;
        const uint64_t drawn = client.GetFramesDrawn();
        int32_t changes = 0, shown = flipbook->currentFrame;
        fake.waits.clear();
        for (int i = 0; i < 10000 && fake.now < start + rate.seconds; ++i) {
            ASSERT_TRUE(client.Step());
            changes += flipbook->currentFrame != shown;
            shown = flipbook->currentFrame;
        }
        ASSERT_GE(fake.now, start + rate.seconds) << "the editor rested without a time limit";
        const uint64_t frames = client.GetFramesDrawn() - drawn;
        // A change for each picture due, each in a frame of its own, and only
        // the settling frames of the move besides.
        const int32_t due = int32_t(rate.seconds * rate.framesPerSecond);
        EXPECT_GE(changes, due - due / 10 - 1);
        EXPECT_LE(changes, due + 1);
        EXPECT_GE(frames, uint64_t(changes));
        EXPECT_LE(frames, uint64_t(changes + EditorClient_Linux::kSettleFrames + 2)) << "not at the display's rate";
        for (double wait : fake.waits) EXPECT_LT(wait, 1.0 / rate.framesPerSecond + 0.002) << "no rest outlasts a picture";

        // Deselected: back on frame 0, and at rest with no time limit.
        root->selectionManager->Clear();
        fake.Push(PlatformLayer_Fake::MouseMove(6, 6));
        settle();
        EXPECT_FALSE(client.NeedsFrame());
        EXPECT_EQ(flipbook->currentFrame, 0);
        const uint64_t rested = client.GetFramesDrawn();
        fake.waits.clear();
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(client.Step());
        EXPECT_EQ(client.GetFramesDrawn(), rested);
        EXPECT_EQ(fake.waits, std::vector<double>(10, PlatformLayer::kNoTimeLimit));
    }
    root->sceneManager->GetCurrentScene()->RemoveObject(object);
}

// A field being edited with nothing typed: the editor draws a frame when
// its caret shows or hides (ImGui's clock: shown 0.8 s, hidden 0.4 s), each
// a change, none before it, and rests between; at rest again once the field
// lets go. It drew at the display's rate while a field had the keyboard.
TEST_F(EditorClientHandTest, AFieldBeingEditedDrawsOnlyWhenItsCaretBlinks) {
    g_clockOf = &fake;
    SetTimeSource(&FakeDesktopNs);
    struct Restore {
        ~Restore() { SetTimeSource(nullptr); }
    } restore;
    Click(Probed("##filterlayerstext"));
    ASSERT_TRUE(EditorUI::UIOwnsKeyboard());
    auto vertices = [] { return ImGui::GetDrawData()->TotalVtxCount; };
    const double start = fake.now;
    const uint64_t drawn = client.GetFramesDrawn();
    int shown = vertices(), changes = 0;
    bool early = false;
    for (int i = 0; i < 1000 && fake.now < start + 12.0; ++i) {
        // A frame a little before every third blink shows nothing new yet.
        if (changes % 3 == 0 && !early) {
            fake.now += std::max(0.0, client.RestWait() - 0.004);
            ASSERT_TRUE(client.Frame());
            EXPECT_EQ(vertices(), shown) << "early at " << fake.now - start << " s";
            early = true;
        }
        const uint64_t before = client.GetFramesDrawn();
        ASSERT_TRUE(client.Step());
        if (client.GetFramesDrawn() == before) continue;
        EXPECT_NE(vertices(), shown) << "a frame that shows no blink at " << fake.now - start << " s";
        shown = vertices();
        ++changes;
        early = false;
    }
    // Two changes a 1.2 s blink, and the early frames.
    EXPECT_GE(changes, 18);
    EXPECT_LE(changes, 21);
    EXPECT_LE(client.GetFramesDrawn() - drawn, uint64_t(changes + changes / 3 + 2)) << "not at the display's rate";

    // Typing keeps the caret shown a while, then it blinks again.
    Hand(Typed("a"));
    EXPECT_EQ(QuickFilter(), "a");
    EXPECT_GT(client.RestWait(), 0.5);

    // Let go of (Escape, the stage clicked): at rest with no time limit.
    Hand({F::KeyDown(SDL_SCANCODE_ESCAPE), F::KeyUp(SDL_SCANCODE_ESCAPE)});
    Click(StageMiddle());
    ASSERT_FALSE(EditorUI::UIOwnsKeyboard());
    const uint64_t rested = client.GetFramesDrawn();
    fake.waits.clear();
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(client.Step());
    EXPECT_EQ(client.GetFramesDrawn(), rested);
    EXPECT_EQ(fake.waits, std::vector<double>(10, PlatformLayer::kNoTimeLimit));
}

// Ctrl+Q as a hand presses it.
std::vector<PlatformEvent> QuitChord() {
    return {F::KeyDown(SDL_SCANCODE_LCTRL, PlatformEvent::kModCtrl), F::KeyDown(SDL_SCANCODE_Q, PlatformEvent::kModCtrl),
            F::KeyUp(SDL_SCANCODE_Q, PlatformEvent::kModCtrl), F::KeyUp(SDL_SCANCODE_LCTRL)};
}

// The editor started, the Tools pane's filter field clicked into and
// edited: its text (null where it could not be).
std::string* EditToolsFilter(PlatformLayer_Fake& fake, EditorClient_Linux& client) {
    std::string& filter = static_cast<ToolsPane*>(EditorUI::Get().GetPane(EditorUI::kToolsPane))->filter;
    UiProbe::Enable(true);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(client.Step());
    const UiProbeItem* field = UiProbe::Find("##filterlayerstext");
    EXPECT_NE(field, nullptr);
    if (field) {
        const ImVec2 at = field->rect.GetCenter();
        for (const PlatformEvent& e : {F::MouseMove(at.x, at.y), F::MouseDown(0, at.x, at.y), F::MouseUp(0, at.x, at.y)}) {
            fake.Push(e);
            EXPECT_TRUE(client.Step());
        }
        for (int i = 0; i < 10; ++i) EXPECT_TRUE(client.Step());
    }
    UiProbe::Enable(false);
    return EditorUI::UIOwnsKeyboard() ? &filter : nullptr;
}

// The window closed after 50,000 presses queued between two frames, or after
// 2,000 characters typed into a field: the close acts after the input before
// it has been shown (the field holds every character), within a bounded
// count of frames. It waited a frame for each press and release, and typing
// went in a character a frame.
TEST_F(EditorClientTest, ACloseActsWithinBoundedFramesHoweverMuchInputWaits) {
    std::string typed;
    while (typed.size() < 2000) typed += "Wide Hall of Rooms ";
    typed.resize(2000);
    const struct {
        const char* what;
        bool field;
        std::vector<PlatformEvent> events;
        uint64_t mostFrames;
    } cases[] = {
        {"50,000 presses", false,
         [] {
             std::vector<PlatformEvent> presses;
             for (int i = 0; i < 50000; ++i) {
                 presses.push_back(F::KeyDown(SDL_SCANCODE_LSHIFT, PlatformEvent::kModShift));
                 presses.push_back(F::KeyUp(SDL_SCANCODE_LSHIFT));
             }
             return presses;
         }(),
         uint64_t(UIGlue::kMostFramesWaiting + 3)},
        {"2,000 characters typed", true, Typed(typed), 3},
    };
    // The window's close, or Ctrl+Q, behind the input.
    const std::vector<PlatformEvent> closers[] = {{{PlatformEvent::kClose, 0, 0}}, QuitChord()};
    for (const auto& c : cases)
    for (const std::vector<PlatformEvent>& closer : closers) {
        SCOPED_TRACE(std::string(c.what) + (closer.size() == 1 ? ", then the close" : ", then Ctrl+Q"));
        ASSERT_TRUE(Init());
        std::string* filter = nullptr;
        if (c.field) {
            filter = EditToolsFilter(fake, client);
            ASSERT_NE(filter, nullptr);
        } else {
            for (int i = 0; i < 10; ++i) ASSERT_TRUE(client.Step());
        }
        for (const PlatformEvent& e : c.events) fake.Push(e);
        for (const PlatformEvent& e : closer) fake.Push(e);
        const uint64_t start = client.GetFramesDrawn();
        bool running = true;
        for (int i = 0; i < 1000 && running; ++i) running = client.Step();
        EXPECT_FALSE(running);
        EXPECT_LE(client.GetFramesDrawn() - start, c.mostFrames);
        // Nothing that came before is left; after Ctrl+Q, only its keys' releases.
        EXPECT_FALSE(UIGlue::Get().Waits([](const PlatformEvent& e) { return e.kind != PlatformEvent::kKeyUp; }));
        if (filter) {
            EXPECT_EQ(*filter, typed);
        }
        AppDelegate::Shared().WillTerminate();
        AppDelegate::Shared().Reset();
        UnregisterAppRoot(0);
    }
}

// Keys a field reads, typed faster than the frames with nothing, the
// window's close or Ctrl+Q behind them: 20 rounds of "abc", two left arrows,
// "X", two Backspaces, "Y", End and "Z" queued between two frames. Each key
// acts where it was typed, so the field ends "YbcZ" twenty times whatever
// waits behind, and the close or Quit still acts within a bounded count of
// drawn frames. Behind a close, past 30 frames they went in together, each
// press with its release in one frame, which the field never saw while the
// text after them went in: "YbcZ" four times, then "abXYZ" and "abcXYZ".
TEST_F(EditorClientTest, AFieldsKeysActWhereTypedWhateverWaitsBehindThem) {
    std::vector<PlatformEvent> keys;
    std::string made;
    const auto type = [&keys](const char* text) {
        const std::vector<PlatformEvent> typed = Typed(text);
        keys.insert(keys.end(), typed.begin(), typed.end());
    };
    const auto tap = [&keys](int32_t key) { keys.insert(keys.end(), {F::KeyDown(key), F::KeyUp(key)}); };
    for (int round = 0; round < 20; ++round) {
        type("abc");
        tap(SDL_SCANCODE_LEFT);
        tap(SDL_SCANCODE_LEFT);
        type("X");
        tap(SDL_SCANCODE_BACKSPACE);
        tap(SDL_SCANCODE_BACKSPACE);
        type("Y");
        tap(SDL_SCANCODE_END);
        type("Z");
        made += "YbcZ";
    }
    const struct {
        const char* what;
        std::vector<PlatformEvent> behind;
    } cases[] = {{"nothing behind", {}}, {"the close behind", {{PlatformEvent::kClose, 0, 0}}}, {"Ctrl+Q behind", QuitChord()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Init());
        std::string* filter = EditToolsFilter(fake, client);
        ASSERT_NE(filter, nullptr);
        for (const PlatformEvent& e : keys) fake.Push(e);
        for (const PlatformEvent& e : c.behind) fake.Push(e);
        const uint64_t start = client.GetFramesDrawn();
        bool running = true;
        for (int i = 0; i < 2000 && running && (!c.behind.empty() || client.NeedsFrame()); ++i) running = client.Step();
        EXPECT_EQ(running, c.behind.empty());
        if (!c.behind.empty()) {
            EXPECT_LE(client.GetFramesDrawn() - start, uint64_t(UIGlue::kMostFramesWaiting + 3));
        }
        EXPECT_EQ(*filter, made);
        AppDelegate::Shared().WillTerminate();
        AppDelegate::Shared().Reset();
        UnregisterAppRoot(0);
    }
}

TEST_F(EditorClientTest, StopRequestsWaitForAKeyFrame) {
    ASSERT_TRUE(Init());
    client.Frame();
    Scene_new(); // play needs a scene it can save
    Player_start((dir / "play.pls").c_str());
    ASSERT_TRUE(Player_is_running());
    fake.Push({PlatformEvent::kFocusLost, 0, 0});
    client.Frame();
    CallQuitHook(); // the game's quit action, while not key
    client.Frame();
    EXPECT_TRUE(Player_is_running());
    fake.Push({PlatformEvent::kFocusGained, 0, 0});
    client.Frame();
    EXPECT_FALSE(Player_is_running()) << "stopped at the next key frame";

    Player_start((dir / "play.pls").c_str());
    CallQuitHook();
    EXPECT_TRUE(Player_is_running());
    client.Frame();
    EXPECT_FALSE(Player_is_running());
}

TEST_F(EditorClientTest, ThumbnailsBecomeTexturesNewestFirst) {
    ASSERT_TRUE(Init());
    std::vector<std::shared_ptr<FileDesc>> items;
    for (int i = 0; i < 3; ++i) {
        auto item = std::make_shared<FileDesc>();
        item->name = std::string("t") + std::to_string(i) + ".png";
        item->thumbnailLoading = 1;
        FinishedThumbnail record;
        record.target = item;
        record.width = record.height = 4;
        record.byteCount = 64;
        record.pixels.reset(new uint8_t[64]());
        client.PushThumbnail(std::move(record));
        items.push_back(item);
    }
    for (int frame = 0; frame < 3; ++frame) {
        client.Frame();
        for (int i = 0; i < 3; ++i) {
            const bool done = i >= 2 - frame;
            EXPECT_EQ(items[i]->thumbnailLoading, done ? 0 : 1) << "frame " << frame << " item " << i;
            EXPECT_EQ(items[i]->thumbnailTexture != FileDesc::kNoTexture, done) << "frame " << frame << " item " << i;
        }
    }
    EXPECT_EQ(gpu::test::glErrorCount(), 0u);
}

TEST_F(EditorClientTest, ThumbnailsFromWorkerThreadsAllArriveWhileFramesRun) {
    ASSERT_TRUE(Init());
    constexpr int kWorkers = 4, kEach = 5;
    std::vector<std::shared_ptr<FileDesc>> items;
    for (int i = 0; i < kWorkers * kEach; ++i) {
        auto item = std::make_shared<FileDesc>();
        item->name = 'w' + std::to_string(i);
        item->name += ".png";
        item->thumbnailLoading = 1;
        items.push_back(item);
    }
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < kEach; ++i) {
                FinishedThumbnail record;
                record.target = items[size_t(w * kEach + i)];
                record.width = record.height = 2;
                record.byteCount = 16;
                record.pixels.reset(new uint8_t[16]());
                client.PushThumbnail(std::move(record));
            }
        });
    for (int frame = 0; frame < 4; ++frame) client.Frame(); // while the workers push
    for (auto& worker : workers) worker.join();
    for (int frame = 0; frame < kWorkers * kEach; ++frame) client.Frame();
    for (const auto& item : items) {
        EXPECT_EQ(item->thumbnailLoading, 0) << item->name;
        EXPECT_NE(item->thumbnailTexture, FileDesc::kNoTexture) << item->name;
    }
}

TEST_F(EditorClientTest, CreditsOnTheFirstFrameOnlyWhenLoggedIn) {
    test::LoopbackHttpServer server;
    server.SetReply("GET", "/api/view-credit", {});
    fake.SetSetting("account.api_base", server.Url("/api"));
    for (bool loggedIn : {false, true}) {
        ASSERT_TRUE(Init());
        Handle<AppRoot> root = GetEditorAppRoot(false);
        ASSERT_TRUE(root->accountManager.IsValid());
        if (loggedIn) {
            AccountInfo account;
            account.loggedIn = 1;
            account.idToken = StringObject::Create(0, "access");
            account.refreshToken = StringObject::Create(0, "refresh");
            account.userId = StringObject::Create(0, "me");
            root->accountManager->SetAccountInfo(account);
        }
        client.Frame();
        client.Frame();
        // Frames step the transfer; a logged-in run waits for its request.
        const auto end = std::chrono::steady_clock::now() + test::kPatience;
        while (loggedIn && !server.WaitForRequests(1, 10) && std::chrono::steady_clock::now() < end) client.Frame();
        for (int i = 0; i < 3; ++i) client.Frame();
        EXPECT_EQ(server.RequestCount(), loggedIn ? 1u : 0u) << "one credit view, only when logged in";
        AppDelegate::Shared().WillTerminate();
        AppDelegate::Shared().Reset();
        root.Reset();
        UnregisterAppRoot(0);
    }
    SetOnlineServiceSettings(OnlineServiceSettings());
}

TEST_F(EditorClientTest, StatisticsReachTheCollectorAndQuittingSendsAppShutdown) {
    test::LoopbackHttpServer server;
    server.SetReply("POST", "/g/collect", {});
    fake.SetSetting("statistics.collector", server.Url());
    ASSERT_TRUE(Init());

    Handle<AppRoot> root = GetEditorAppRoot(false);
    if (!Analytics_get_client_id()[0]) Analytics_start("0123456789.9876543210");
    root->project->usageStatistics = 1;
    Edit_Undo();
    const auto end = std::chrono::steady_clock::now() + test::kPatience;
    while (!server.WaitForRequests(1, 10) && std::chrono::steady_clock::now() < end) client.Frame();
    ASSERT_GE(server.RequestCount(), 1u);
    EXPECT_NE(server.Requests()[0].target.find("&en=Edit_Undo&"), std::string::npos);
    const size_t before = server.RequestCount();

    root.Reset();
    fake.Push({PlatformEvent::kQuit, 0, 0});
    client.Run();
    ASSERT_GT(server.RequestCount(), before) << "sent before the shutdown ended";
    EXPECT_NE(server.Requests().back().target.find("&en=App_shutdown&"), std::string::npos);
    SetOnlineServiceSettings(OnlineServiceSettings());
}

TEST_F(EditorClientTest, ResizeTakesTheDrawableSizeAndResizesTargetsAfterTheFrame) {
    ASSERT_TRUE(Init());
    client.Frame();
    client.Frame();
    fake.backingScale = 2.0f;
    fake.Push({PlatformEvent::kResize, 1000, 600});
    trace.clear();
    client.Frame();
    EXPECT_EQ(client.GetBackBufferWidth(), 2000);
    EXPECT_EQ(client.GetBackBufferHeight(), 1200);
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace[0], "resize 2000x1200");
    const StagePane* stage = EditorUI::Get().GetStagePane();
    ASSERT_NE(stage, nullptr);
    bool resized = false;
    for (const auto& line : trace) resized |= line.rfind("render resize ", 0) == 0;
    EXPECT_TRUE(resized);
    int32_t w = 0, h = 0;
    Engine_getWindowSize(&w, &h);
    EXPECT_EQ(w, stage->GetViewWidth());
    EXPECT_EQ(h, stage->GetViewHeight());
}

TEST_F(EditorClientTest, AReplacedStageTextureLastsUntilTheUiThatShowsItHasRun) {
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Init());
    client.Frame();
    client.Frame();
    const uint32_t textures = gpu::test::liveTextureCount();
    for (int32_t width : {1000, 1100, 900}) {
        fake.Push({PlatformEvent::kResize, width, 600});
        client.Frame(); // the panes showed the old stage texture, then it was replaced
        client.Frame();
    }
    client.Frame();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("invalid texture"), std::string::npos) << err;
    EXPECT_EQ(gpu::test::liveTextureCount(), textures) << "each replaced stage is freed";
    EXPECT_EQ(gpu::test::glErrorCount(), 0u);
}

TEST_F(EditorClientTest, QuitWhilePlayingEndsPlayBeforeTheRenderer) {
    ASSERT_TRUE(Init());
    client.Frame();
    Scene_new(); // play needs a scene it can save
    Player_start((dir / "play.pls").c_str());
    ASSERT_TRUE(Player_is_running());
    client.Frame();
    fake.Push({PlatformEvent::kClose, 0, 0});
    fake.Push({PlatformEvent::kQuit, 0, 0}); // a second quit is ignored
    trace.clear();
    client.Run();
    std::vector<std::string> shutdown;
    for (const auto& line : trace)
        if (line != "UI begin" && line != "UI end" && line != "Engine_tick" && line != "panes")
            shutdown.push_back(line);
    EXPECT_EQ(shutdown, (std::vector<std::string>{"Player_dispose", "App_shutdown", "UI destroy",
                                                  "EditorUI::Shutdown", "render system shutdown",
                                                  "file system shutdown", "Engine_shutdown", "curl cleanup"}))
        << "play ends first, and shutdown runs once";
    EXPECT_TRUE(client.IsTerminated());
    EXPECT_EQ(gpu::test::glErrorCount(), 0u);
    EXPECT_EQ(RenderSystem_Linux::OnCreateTexture(nullptr, 4, 4, 4, false), -1) << "no texture after shutdown";
}

TEST_F(EditorClientTest, ATextureAskedForBeforeTheRendererGetsNone) {
    EXPECT_FALSE(RenderSystem_Linux::Get().IsInitialized());
    const uint8_t pixels[16] = {};
    EXPECT_EQ(RenderSystem_Linux::OnCreateTexture(pixels, 2, 2, 4, false), -1);
}

TEST_F(EditorClientTest, DroppedFilesReplaceAnEarlierDropNotYetHandedOn) {
    using F = PlatformLayer_Fake;
    ASSERT_TRUE(Init());
    EditorUI& ui = EditorUI::Get();
    const std::vector<std::string> paths = {"/tmp/a b/one.png", "/tmp/\xC3\xA9t\xC3\xA9/two \xE2\x98\x83.wav",
                                            "/tmp/three"};
    fake.Push(F::Drop(PlatformEvent::kDropBegin));
    fake.Push(F::Drop(PlatformEvent::kDropFile, "/old/earlier.png"));
    fake.Push(F::Drop(PlatformEvent::kDropComplete));
    fake.Push(F::Drop(PlatformEvent::kDropBegin));
    for (const std::string& path : paths) fake.Push(F::Drop(PlatformEvent::kDropFile, path));
    fake.Push(F::Drop(PlatformEvent::kDropComplete));
    client.Frame();
    EXPECT_EQ(client.GetDroppedFiles(), paths);
    EXPECT_TRUE(client.HasFilesDropped());
    ui.filesDropped = false;
    client.Frame();
    EXPECT_TRUE(ui.filesDropped) << "handed on by the next frame";
    EXPECT_EQ(ui.droppedFiles, paths);
    EXPECT_FALSE(client.HasFilesDropped());

    // A file after a finished drop, with no begin, starts a new list.
    fake.Push(F::Drop(PlatformEvent::kDropFile, "/new/solo.png"));
    fake.Push(F::Drop(PlatformEvent::kDropComplete));
    client.Frame();
    EXPECT_EQ(client.GetDroppedFiles(), std::vector<std::string>{"/new/solo.png"});

    // A drop still going on is not handed on.
    client.Frame();
    ui.filesDropped = false;
    fake.Push(F::Drop(PlatformEvent::kDropBegin));
    fake.Push(F::Drop(PlatformEvent::kDropFile, "/half/way.png"));
    client.Frame();
    client.Frame();
    EXPECT_FALSE(ui.filesDropped);
}

TEST_F(EditorClientTest, TheTextEditorOpensAtTheEditorsPointInUiPoints) {
    fake.backingScale = 2.0f;
    ASSERT_TRUE(Init());
    EditorUI& ui = EditorUI::Get();
    client.Frame();
    ASSERT_TRUE(ui.callbacks.showTextEditor && ui.callbacks.getCommittedText && ui.callbacks.clearCommittedText &&
                ui.callbacks.isTextCommitted);
    ui.callbacks.showTextEditor("hello", 200, 100);
    client.Frame();
    client.Frame();
    TextEditWindow* window = client.GetTextEditWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsFocused());
    const ImGuiWindow* w = ImGui::FindWindowByName(window->GetWindowName());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Pos.x, 100.0f);
    EXPECT_EQ(w->Pos.y, 50.0f);
    EXPECT_EQ(window->GetText(), "hello");
    EXPECT_FALSE(ui.callbacks.isTextCommitted());
    EXPECT_EQ(ui.callbacks.getCommittedText(), nullptr);
}

TEST_F(EditorClientTest, AnAppearanceChangeWaitsForTheMainQueue) {
    SetSystemAppearance(Appearance::Light);
    ASSERT_TRUE(Init());
    Window::Shared().OnAppearanceChanged(&fake, true);
    EXPECT_EQ(GetSystemAppearance(), Appearance::Light) << "nothing changes where the notice came";
    fake.RunMainQueue();
    EXPECT_EQ(GetSystemAppearance(), Appearance::Dark);
    SetSystemAppearance(Appearance::Light);
}

std::vector<std::string> g_pointer;

TEST_F(EditorClientTest, PointerPressesReachTheEngineOnlyOverTheStage) {
    using F = PlatformLayer_Fake;
    ASSERT_TRUE(Init());
    EngineInput engine = EngineInput::Real();
    engine.pointerDown = [](int32_t, int32_t, int32_t b) { g_pointer.push_back("down " + std::to_string(b)); };
    engine.pointerUp = [](int32_t, int32_t, int32_t f, int32_t) { g_pointer.push_back("up " + std::to_string(f)); };
    InputSystem_Linux::Get().SetEngine(engine);
    g_pointer.clear();
    for (int i = 0; i < 3; ++i) client.Frame();
    EditorUI& ui = EditorUI::Get();
    const Pane* project = ui.GetPane(EditorUI::kProjectPane);
    const StagePane* stage = ui.GetStagePane();
    ASSERT_TRUE(project && stage && project->open && stage->open);
    auto clickAt = [&](const Pane* pane) {
        const float x = pane->x + pane->width / 2, y = pane->y + pane->height / 2;
        fake.Push(F::MouseMove(x, y));
        client.Frame();
        client.Frame();
        fake.Push(F::MouseDown(0, x, y));
        client.Frame();
        fake.Push(F::MouseUp(0, x, y));
        client.Frame();
    };
    clickAt(project);
    EXPECT_TRUE(g_pointer.empty()) << "the Project pane keeps its clicks";
    clickAt(stage);
    EXPECT_EQ(g_pointer, (std::vector<std::string>{"down 0", "up 0"}));
    // The stage point of the pointer is the editor's stage mouse position.
    const StagePoint p = InputSystem_Linux::Get().GetStagePoint();
    EXPECT_EQ(ui.stageMouseX, p.x);
    EXPECT_EQ(ui.stageMouseY, p.y);
}

// A client line longer than 1,023 bytes reaches the log whole, in marked
// pieces; no text is ever read as a format.
TEST(ShellLog, LinesReachTheLogWholeAndAreNeverReadAsFormats) {
    testing::internal::CaptureStderr();
    Client* client = &EditorClient_Linux::Get();
    client->LogInfo("%s", std::string(2000, 'x').c_str());
    Log::Message("100%s%n done");
    const std::string err = testing::internal::GetCapturedStderr();
    const size_t first = err.find('\n'), second = err.find('\n', first + 1);
    ASSERT_NE(second, std::string::npos) << err;
    const std::string one = err.substr(0, first), two = err.substr(first + 1, second - first - 1);
    EXPECT_LT(one.size(), 1024u);
    ASSERT_EQ(one.rfind("[1/2] ", 0), 0u) << one.substr(0, 20);
    ASSERT_EQ(two.rfind("[2/2] ", 0), 0u) << two.substr(0, 20);
    EXPECT_EQ(one.substr(6) + two.substr(6), std::string(2000, 'x'));
    EXPECT_EQ(err.substr(second + 1), "100%s%n done\n");
}

// Threads logging long messages at once through the client, the engine's
// sinks and lines of the shell's own: each message's pieces come one after
// another in the log, and put together give it.
TEST(ShellLog, EachMessagesPiecesStayTogetherWhateverOtherThreadsLog) {
    Log::Install();
    SetBreakFunction([] {});
    Client* client = &EditorClient_Linux::Get();
    constexpr int kThreads = 8, kCount = 40;
    auto shortLine = [](int t, int n) {
        std::string line = "line t";
        line += std::to_string(t);
        line += "-m";
        line += std::to_string(n);
        return line;
    };
    testing::internal::CaptureStderr();
    test::LogAtOnce(kThreads, kCount, [client, shortLine](int t, int n) {
        const std::string message = test::LongMessage(t, n, 5000);
        switch (t % 4) {
        case 0: client->LogInfo("%s", message.c_str()); break;
        case 1: LogMessage("%s", "f.cpp", 1, message.c_str()); break;
        case 2: LogError("%s", "f.cpp", 1, message.c_str()); break;
        default: Log::Message(shortLine(t, n).c_str()); break;
        }
    });
    const std::string err = testing::internal::GetCapturedStderr();
    SetBreakFunction(nullptr);

    std::vector<std::string> lines;
    for (size_t at = 0; at < err.size();) {
        const size_t end = err.find('\n', at);
        lines.push_back(err.substr(at, end - at));
        at = end == std::string::npos ? err.size() : end + 1;
    }
    const test::ReadBack back = test::ReadMessages(lines);
    EXPECT_EQ(back.broken, 0u);
    std::vector<std::string> expected;
    for (int t = 0; t < kThreads; ++t)
        for (int n = 0; n < kCount; ++n) {
            const std::string message = test::LongMessage(t, n, 5000);
            switch (t % 4) {
            case 0: expected.push_back(message); break;
            case 1:
            case 2: expected.push_back(std::string("f.cpp:1: ").append(message)); break;
            default: expected.push_back(shortLine(t, n)); break;
            }
        }
    std::vector<std::string> got = back.messages;
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(got == expected) << got.size() << " messages read back whole of " << expected.size();
}

} // namespace
} // namespace PL

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../../engine/core/TempDir.h"
#include "TestPaths.h"
#include "editor/core/Commands.h"
#include "editor/core/PlayCommands.h"
#include "editor/ui/EditorUI.h"
#include "engine/core/AppRoot.h"
#include "engine/core/FileSystem_Base.h"
#include "engine/core/Platform.h"
#include "engine/entry/EngineEntry.h"
#include "engine/gpu/GpuTestHooks.h"
#include "engine/media/RenderContext.h"
#include "engine/media/RenderSystem.h"
#include "platform/os/PlatformLayer_Fake.h"
#include "platform/shell/AppDelegate.h"
#include "platform/shell/Client.h"
#include "platform/shell/EditorClient_Linux.h"
#include "platform/shell/Log.h"
#include "services/AccountManager.h"

namespace PL {
namespace {

// The editor client on the fake desktop; the GPU layer runs headless.
class EditorClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppDelegate::Shared().Reset();
        fake.resources = PL_SOURCE_DIR "/";
        fake.applicationSupport = dir / "config/plotloom/";
        fake.userData = dir / "data/plotloom/";
        ::mkdir((dir / "config").c_str(), 0700);
        ::mkdir((dir / "config/plotloom").c_str(), 0700);
        ::mkdir((dir / "data").c_str(), 0700);
        ::mkdir((dir / "data/plotloom").c_str(), 0700);
        client.SetPlatform(&fake);
        client.trace = &trace;
    }
    void TearDown() override {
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
    const struct {
        std::string bookmark;
        bool opens;
        const char* logged;
    } rows[] = {{folder, true, nullptr},
                {dir / "Gone", false, "Unable to load previous project: "},
                {empty, false, nullptr}};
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
        if (row.logged) {
            EXPECT_NE(err.find(std::string(row.logged) + row.bookmark), std::string::npos) << err;
        }
        EXPECT_EQ(fake.settings["project bookmark"], row.bookmark) << "the setting is kept";
        AppDelegate::Shared().WillTerminate();
        AppDelegate::Shared().Reset();
        UnregisterAppRoot(0);
    }
}

TEST_F(EditorClientTest, AnInactiveWindowOnlyKeepsTheUiFrameGoing) {
    ASSERT_TRUE(Init());
    fake.Push({PlatformEvent::kFocusLost, 0, 0});
    const size_t from = trace.size();
    client.Frame();
    client.Frame();
    EXPECT_EQ(TraceSince(from), (std::vector<std::string>{"Engine_suspendAudio", "UI begin", "UI end", "UI begin", "UI end"}));
    EXPECT_EQ(fake.sleeps, (std::vector<double>{0.1, 0.1}));
    EXPECT_DOUBLE_EQ(fake.now, 0.2);
    fake.Push({PlatformEvent::kFocusGained, 0, 0});
    trace.clear();
    client.Frame();
    ASSERT_GE(trace.size(), 4u);
    EXPECT_EQ(trace[0], "Engine_resumeAudio");
    EXPECT_EQ(trace[2], "Engine_tick");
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
        item->name = "t" + std::to_string(i) + ".png";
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

TEST_F(EditorClientTest, CreditsOnTheFirstFrameOnlyWhenLoggedIn) {
    for (bool loggedIn : {false, true}) {
        ASSERT_TRUE(Init());
        Handle<AppRoot> root = GetEditorAppRoot(false);
        ASSERT_TRUE(root->accountManager.IsValid());
        if (loggedIn) root->accountManager->SetAccountInfo({"access", "refresh", "me"});
        client.Frame();
        client.Frame();
        EXPECT_EQ(root->accountManager->GetCreditRequests(), loggedIn ? 1 : 0);
        AppDelegate::Shared().WillTerminate();
        AppDelegate::Shared().Reset();
        root.Reset();
        UnregisterAppRoot(0);
    }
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
    EXPECT_EQ(shutdown, (std::vector<std::string>{"Player_dispose", "UI destroy", "EditorUI::Shutdown",
                                                  "render system shutdown", "file system shutdown", "Engine_shutdown",
                                                  "curl cleanup"}))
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

TEST(ShellLog, LinesAreCutAndNeverReadAsFormats) {
    testing::internal::CaptureStderr();
    Client* client = &EditorClient_Linux::Get();
    client->LogInfo("%s", std::string(2000, 'x').c_str());
    Log::Message("100%s%n done");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, std::string(1023, 'x') + "\n100%s%n done\n");
}

} // namespace
} // namespace PL

/*
 * Calls the engine's free entry functions and checks what they do to the services of the current
 * root. A play root, while it exists, is the current one and receives the input; once it is
 * unregistered, input goes to the editor's root again. Roots, hooks and the sound device mode
 * outlive a single test, so the tests that install a hook or change the mode put it back. Small
 * receivers and global vectors record what the engine reports, so that order and content can be
 * compared together.
 */
#include <gtest/gtest.h>

#include "engine/core/AppRoot.h"
#include "engine/core/TimeManager.h"
#include "engine/entry/EngineEntry.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace PL {
namespace {

TEST(EngineEntryTest, LoadSceneSwitchesAndResetsTheCamera) {
    Handle<AppRoot> root = GetCurrentAppRoot();
    // Moves the camera off its defaults first, so the checks below can tell a reset from a camera
    // nobody touched.
    root->cameraManager->SetZoom(3.0f);
    root->cameraManager->SetPosition({500.0f, 500.0f});
    EXPECT_TRUE(Load_scene("Nowhere/New Scene.pls")) << "a missing file gives a new empty scene";
    ASSERT_TRUE(root->sceneManager->GetCurrentScene().IsValid());
    EXPECT_STREQ(root->sceneManager->GetCurrentAsset()->GetName(), "Nowhere/New Scene.pls");
    EXPECT_FLOAT_EQ(root->cameraManager->GetZoom(), 1.0f);
    // The position after loading is compared with what ResetPosition gives, so the test needs no
    // fixed coordinates.
    Vec2 centre = root->cameraManager->GetPosition();
    root->cameraManager->ResetPosition();
    EXPECT_FLOAT_EQ(centre.x, root->cameraManager->GetPosition().x);
    EXPECT_FALSE(Load_scene(nullptr));
}

TEST(EngineEntryTest, TickUpdatesTheSceneThenEndsTheInputFrame) {
    Handle<AppRoot> root = GetCurrentAppRoot();
    ASSERT_TRUE(Load_scene("Tick.pls"));
    const uint64_t frames = root->timeManager->GetFrameCount();
    // Key events carry a mask with one bit per key, while the queries take the key's index: 1 << 4
    // is key 4.
    root->inputManager->OnKeyDown(1ull << 4);
    EXPECT_TRUE(root->inputManager->WasKeyPressed(4));
    // The key is still held after the tick. It stops counting as pressed because the frame before
    // now has it down as well.
    Engine_tick();
    EXPECT_EQ(root->timeManager->GetFrameCount(), frames + 1);
    EXPECT_FALSE(root->inputManager->WasKeyPressed(4)) << "the frame's key state became the previous one";
}

} // namespace
} // namespace PL

#include "engine/core/Device.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/sound/SoundManager.h"
#include "engine/scene/Project.h"
#include "engine/text/SaveGameManager.h"

namespace PL {
namespace {

// Scroll factors as the receivers see them.
class ScrollRecorder : public InputManager::InputEventReceiver {
public:
    // Appends instead of overwriting, so a scroll delivered twice would show in the count.
    void OnScroll(float factor) override { factors.push_back(factor); }
    std::vector<float> factors;
};

TEST(EngineEntryTest, ScrollReachesTheReceiversAsAZoomFactor) {
    Handle<AppRoot> root = GetCurrentAppRoot();
    Handle<ScrollRecorder> recorder = NewObject<ScrollRecorder>(0);
    root->inputManager->AddReceiver(Handle<InputManager::InputEventReceiver>(recorder));
    // The rows fit 2^(amount / 30): 30 doubles, -30 halves, and 0 gives 1.
    const struct {
        float amount;
        float factor;
    } rows[] = {{30.0f, 2.0f}, {-30.0f, 0.5f}, {0.0f, 1.0f}};
    for (const auto& row : rows) {
        recorder->factors.clear();
        Engine_scroll(row.amount);
        // An amount of 0 is still delivered, once, as the neutral factor 1.
        ASSERT_EQ(recorder->factors.size(), 1u) << row.amount;
        EXPECT_FLOAT_EQ(recorder->factors[0], row.factor) << row.amount;
    }
    // The root outlives this test, so the recorder is taken off its input manager again.
    root->inputManager->RemoveReceiver(Handle<InputManager::InputEventReceiver>(recorder));
}

TEST(EngineEntryTest, ScreenBoundsFollowTheOrigin) {
    Handle<AppRoot> root = GetCurrentAppRoot();
    root->project->SetScreenSize(1024.0f, 768.0f);
    // Y grows upwards, so top is above bottom. With the origin in the centre the bounds are half
    // the size each way: 1024 / 2 = 512 and 768 / 2 = 384.
    const struct {
        int32_t origin;
        float left, top, right, bottom;
    } rows[] = {{ScreenSettings::kBottomLeft, 0, 768, 1024, 0}, {ScreenSettings::kCenter, -512, 384, 512, -384}};
    for (const auto& row : rows) {
        root->project->originLocation = row.origin;
        // No row expects a 9, so an output the call leaves unwritten is noticed.
        float l = 9, t = 9, r = 9, b = 9;
        Engine_getScreenBounds(&l, &t, &r, &b);
        EXPECT_EQ((std::vector<float>{l, t, r, b}), (std::vector<float>{row.left, row.top, row.right, row.bottom}))
            << "origin " << row.origin;
    }
    int32_t w = 0, h = 0;
    Engine_getResolution(&w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    // w and h still hold 1024 and 768 here, so the checks below also fail if Engine_getWindowSize
    // writes nothing.
    Engine_setWindowSize(640, 480);
    Engine_getWindowSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

// The recording functions are handed only a text, so they keep what they hear in globals, which
// each test using them clears first.
std::vector<std::string> g_usage;
void RecordUsage(const char* name) { g_usage.emplace_back(name); }
std::vector<std::string> g_urls;
void RecordUrl(const char* url) { g_urls.emplace_back(url); }

TEST(EngineEntryTest, UsageEventsAndTheOpenUrlHook) {
    g_usage.clear();
    g_urls.clear();
    // Usage events are reported only while the project's flag is set.
    GetCurrentAppRoot()->project->usageStatistics = 1;
    Engine_setUsageEventHook(&RecordUsage);
    Open_URL("https://x.test/");
    Load_scene("Missing Folder/unknown.pls");
    EXPECT_EQ(g_urls, std::vector<std::string>{}) << "no open-url hook installed: nothing opens";
    Engine_setOpenURLCallback(&RecordUrl);
    Open_URL("https://y.test/");
    Engine_setOpenURLCallback(nullptr);
    Engine_setUsageEventHook(nullptr);
    Open_URL("https://z.test/");
    // The third Open_URL comes after the usage hook was removed and is missing here. Of the three
    // addresses only the second was opened while a callback was installed.
    EXPECT_EQ(g_usage, (std::vector<std::string>{"Open_URL", "Load_scene", "Open_URL"}));
    EXPECT_EQ(g_urls, std::vector<std::string>{"https://y.test/"});
}

TEST(EngineEntryTest, ProjectInfoGivesNullForEmptyTexts) {
    Handle<AppRoot> root = GetCurrentAppRoot();
    root->project->originLocation = ScreenSettings::kCenter;
    root->project->antiAliasing = 1;
    ProjectInfo info;
    // Filled with old values to show that the call overwrites each checked field: the title must
    // become null and 7 must become 0.
    info.title = "stale";
    info.windowResizable = 7;
    EXPECT_EQ(Engine_getProjectInfo(&info), &info);
    // An empty text has to come out as a null pointer, not as a pointer to an empty string.
    root->project->SetTitle("");
    root->project->SetCompany("Studio");
    EXPECT_EQ(Engine_getProjectInfo(&info), &info);
    EXPECT_EQ(info.title, nullptr);
    EXPECT_STREQ(info.company, "Studio");
    EXPECT_EQ(info.copyright, nullptr);
    EXPECT_EQ(info.windowResizable, 0);
    EXPECT_EQ(info.originLocation, ScreenSettings::kCenter);
    EXPECT_EQ(info.antiAliasing, 1);
    // A null argument is handed back as null.
    EXPECT_EQ(Engine_getProjectInfo(nullptr), nullptr);
}

TEST(EngineEntryTest, ServicesARootLacksAreSkipped) {
    Handle<AppRoot> editorRoot = GetEditorAppRoot(true);
    // The two audio calls below prove something only if the current root really has no sound
    // manager.
    ASSERT_FALSE(editorRoot->soundManager.IsValid());
    Engine_suspendAudio(); // the editor root has no sound manager
    Engine_resumeAudio();

    // This handle keeps the input manager alive while the root's own is empty. The calls up to the
    // tick must then do nothing, and the manager is put back afterwards.
    Handle<InputManager> input = editorRoot->inputManager;
    editorRoot->inputManager = Handle<InputManager>();
    Engine_pointerDown(1, 2, 0);
    Engine_pointerUp(1, 2, 0, 0);
    Engine_pointerDrag(1, 2, 3, 4, 0);
    Engine_pointerMove(1, 2, 3, 4);
    Engine_scroll(30);
    Engine_keyDown(1);
    Engine_keyUp(1);
    Engine_textInput("x");
    Engine_controllerButton(0, 1);
    Engine_controllerAxis(0, 1, 0.5f);
    Engine_setViewFocused(1);
    // Without an input manager the answer is 0, not visible.
    EXPECT_EQ(Engine_isCursorVisible(), 0);
    Engine_tick();
    editorRoot->inputManager = input;

    // The accented letter takes more than one byte in UTF-8, so this also shows that typed text is
    // not cut to single-byte characters.
    Engine_textInput("héllo");
    EXPECT_STREQ(input->GetTypedText(), "héllo");
    Engine_keyDown(1ull << 5);
    EXPECT_TRUE(input->IsKeyDown(5));
    Engine_keyUp(1ull << 5);
    // Controller and button numbers differ, so swapped arguments would be noticed.
    Engine_controllerButton(1, 3);
    EXPECT_TRUE(input->IsControllerButtonDown(1, 3));
    Engine_controllerAxis(1, 2, 0.25f);
    EXPECT_FLOAT_EQ(input->GetControllerAxis(1, 2), 0.25f);
    Engine_setViewFocused(1);
    EXPECT_TRUE(input->IsViewFocused());
    Engine_setViewFocused(0);
    Engine_tick();

    // A play root's device-less sound manager hears suspend and resume.
    const SoundManager::DeviceMode mode = SoundManager::GetDeviceMode();
    SoundManager::SetDeviceMode(SoundManager::DeviceMode::kNone);
    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    SoundManager::SetDeviceMode(mode);
    ASSERT_TRUE(play->soundManager.IsValid());
    EXPECT_EQ(GetCurrentAppRoot(), play);
    Engine_suspendAudio();
    EXPECT_TRUE(play->soundManager->IsSuspended());
    Engine_resumeAudio();
    EXPECT_FALSE(play->soundManager->IsSuspended());
    Engine_setSaveFolder("/tmp/saves");
    ASSERT_TRUE(play->saveGameManager.IsValid());
    // The folder comes back with a slash added at its end.
    EXPECT_EQ(play->saveGameManager->GetFolder(), "/tmp/saves/");
    // Gives up the test's own reference before the shutdown releases the root.
    play.Reset();
    Engine_shutdown(); // releases the current root: the play root
    EXPECT_FALSE(HasAppRoot(GetPlayerPool()));
    // Pool 0 holds the editor's root, which must outlast the play root's shutdown.
    EXPECT_TRUE(HasAppRoot(0));
}

// What a root's receivers hear of releases.
class ReleaseRecorder : public InputManager::InputEventReceiver {
public:
    // Each event becomes a short text such as "up 10,20 b0", so one vector comparison covers kind,
    // values and order. The unnamed flag is not recorded.
    void OnPointerUp(int32_t x, int32_t y, bool, int32_t button) override {
        heard.push_back("up " + std::to_string(x) + "," + std::to_string(y) + " b" + std::to_string(button));
    }
    void OnKeyUp(uint64_t mask) override { heard.push_back("keyUp " + std::to_string(mask)); }
    std::vector<std::string> heard;
};

// Input passing between the editor's root and a game's (Play, Stop): the
// side left behind lets go of every key, button and controller input it
// holds, its receivers told (the press's release before the keys, so it
// sees the modifiers of its press), and keeps no press or release for when
// input comes back; the side that gains it holds only what it is told from
// then on.
TEST(EngineEntryTest, InputGoingToAnotherRootLeavesNothingHeldOnEitherSide) {
    Handle<AppRoot> editorRoot = GetEditorAppRoot(true);
    Handle<InputManager> editorInput = editorRoot->inputManager;
    Handle<ReleaseRecorder> recorder = NewObject<ReleaseRecorder>(0);
    editorInput->AddReceiver(Handle<InputManager::InputEventReceiver>(recorder));
    const uint64_t ctrl = uint64_t{1} << kKeyControl, shift = uint64_t{1} << kKeyShift;
    // Puts down one input of each kind: mouse button 0, two modifier keys, a controller button, an
    // axis and the view's focus.
    auto holdAll = [&] {
        Engine_pointerMove(10, 20, 0, 0);
        Engine_pointerDown(10, 20, 0);
        Engine_keyDown(ctrl | shift);
        Engine_controllerButton(0, 3);
        Engine_controllerAxis(0, 1, 0.5f);
        Engine_setViewFocused(1);
    };
    // Checks "released" as well as "down": a release kept for later would still be acted on when
    // input returns to that side.
    auto nothingHeld = [](const Handle<InputManager>& input, const char* side) {
        for (const uint32_t key : {uint32_t(kKeyControl), uint32_t(kKeyShift)}) {
            EXPECT_FALSE(input->IsKeyDown(key)) << side;
            EXPECT_FALSE(input->WasKeyReleased(key)) << side;
        }
        EXPECT_FALSE(input->IsMouseButtonDown(0)) << side;
        EXPECT_FALSE(input->WasClickedFor(0)) << side;
        EXPECT_FALSE(input->IsControllerButtonDown(0, 3)) << side;
        EXPECT_FALSE(input->WasControllerButtonReleased(0, 3)) << side;
        EXPECT_EQ(input->GetControllerAxis(0, 1), 0.0f) << side;
        EXPECT_FALSE(input->IsViewFocused()) << side;
    };
    EXPECT_EQ(Engine_inputTarget(), editorInput.GetId());
    holdAll();
    // The tick moves the presses into the previous frame, so they are held inputs, not new ones,
    // when the game takes over.
    Engine_tick();
    Engine_keyDown(ctrl | shift); // held over frames, as the shell sends it
    // Forgets the events so far, so that the list compared below holds only what the hand-over
    // causes.
    recorder->heard.clear();
    // The release is expected where the manager holds the pointer, so the position is read from it
    // instead of being written out as 10, 20.
    const Vec2 pointer = editorInput->GetMousePosition();
    const std::string release =
        "up " + std::to_string(int32_t(pointer.x)) + "," + std::to_string(int32_t(pointer.y)) + " b0";

    // Play.
    const SoundManager::DeviceMode mode = SoundManager::GetDeviceMode();
    SoundManager::SetDeviceMode(SoundManager::DeviceMode::kNone);
    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    SoundManager::SetDeviceMode(mode);
    Handle<InputManager> playInput = play->inputManager;
    // No tick runs between making the play root and the checks below: the hand-over must be
    // complete once Engine_inputTarget has answered.
    EXPECT_EQ(Engine_inputTarget(), playInput.GetId());
    nothingHeld(editorInput, "the editor under the game");
    // The button's release comes first, then a single keyUp whose mask carries both modifiers.
    EXPECT_EQ(recorder->heard, (std::vector<std::string>{release, "keyUp " + std::to_string(ctrl | shift)}));
    nothingHeld(playInput, "the game at its start");
    Engine_keyDown(ctrl);
    EXPECT_TRUE(playInput->IsKeyDown(kKeyControl));
    EXPECT_FALSE(editorInput->IsKeyDown(kKeyControl)) << "the game's keys are its own";
    // Loads the game's side as well, so that Stop has something to let go.
    holdAll();
    Engine_tick();

    // Stop.
    play.Reset();
    // playInput keeps the game's input manager reachable after its root is gone, for the check
    // that Stop emptied it.
    UnregisterAppRoot(GetPlayerPool());
    recorder->heard.clear();
    Engine_keyDown(shift);
    EXPECT_TRUE(editorInput->IsKeyDown(kKeyShift));
    // Shift was held in the editor before Play. It counts as newly pressed because the hand-over
    // had cleared it.
    EXPECT_TRUE(editorInput->WasKeyPressed(kKeyShift));
    EXPECT_FALSE(editorInput->IsKeyDown(kKeyControl)) << "Ctrl was let go in the game";
    EXPECT_FALSE(editorInput->IsMouseButtonDown(0));
    EXPECT_TRUE(recorder->heard.empty()) << "nothing more to let go";
    nothingHeld(playInput, "the game stopped");
    EXPECT_EQ(Engine_inputTarget(), editorInput.GetId());

    // A controller button goes up when told.
    Engine_controllerButton(0, 3);
    // Puts the press in an earlier frame, so that the release below is a change from one frame to
    // the next.
    Engine_tick();
    Engine_controllerButtonUp(0, 3);
    EXPECT_FALSE(editorInput->IsControllerButtonDown(0, 3));
    EXPECT_TRUE(editorInput->WasControllerButtonReleased(0, 3));
    // Shift is still down from the Stop part; it is let go so that later tests start without it.
    Engine_keyUp(shift);
    Engine_tick();
    editorInput->RemoveReceiver(Handle<InputManager::InputEventReceiver>(recorder));
}

TEST(EngineEntryTest, SceneFlagSetsTheMousePositionDisplay) {
    Handle<AppRoot> root = GetCurrentAppRoot();
    ASSERT_TRUE(Load_scene("Flag.pls"));
    // Taken after Load_scene, which switches the current scene; an earlier handle would refer to
    // the scene before it.
    Handle<Scene> scene = root->sceneManager->GetCurrentScene();
    Engine_setSceneFlag(1);
    EXPECT_EQ(scene->showMousePosition, 1);
    Engine_setSceneFlag(0);
    EXPECT_EQ(scene->showMousePosition, 0);
}

} // namespace
} // namespace PL

namespace PL {
namespace {

std::vector<std::string> g_reported;

TEST(EngineEntryTest, UsageEventsOnlyWhenTheProjectAllowsThem) {
    Handle<AppRoot> root = GetCurrentAppRoot();
    Engine_setUsageEventHook([](const char* name) { g_reported.emplace_back(name); });
    // An empty function stands in for the break, so the logged error does not stop the run. Null
    // at the end of the test removes it again.
    SetBreakFunction([] {}); // the missing project file is logged as an error
    for (uint8_t allowed : {uint8_t(0), uint8_t(1)}) {
        g_reported.clear();
        // The root is fetched anew in each round, because Project_load replaces it and the flag
        // has to be set on the project in use.
        GetCurrentAppRoot()->project->usageStatistics = allowed;
        Open_URL("https://x.test/");
        Load_scene("Stats.pls");
        GetCurrentAppRoot()->project->usageStatistics = allowed;
        Project_load("/nowhere/missing.plp"); // reported before the root is replaced
        // With the flag at 0 nothing is reported; with 1 the three calls appear once each, in call
        // order.
        EXPECT_EQ(g_reported, allowed ? (std::vector<std::string>{"Open_URL", "Load_scene", "Project_load"})
                                       : std::vector<std::string>{})
            << int(allowed);
    }
    Engine_setUsageEventHook(nullptr);
    SetBreakFunction(nullptr);
}

} // namespace
} // namespace PL

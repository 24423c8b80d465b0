// The sample project that scripts/run opens: generated with the editor's own
// writers, it loads back and plays: one click on its button counts one.
#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "SampleProject.h"
#include "TestPaths.h"
#include "engine/core/AppRoot.h"
#include "engine/core/TimeSource.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/sound/SoundManager.h"
#include "engine/scene/Project.h"
#include "engine/scene/CameraManager.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/RenderBoundsComponent.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {
namespace {

// Engine time for the test: it moves only when the test writes here, so the frames do not depend
// on the machine's speed.
uint64_t g_now = 0;
uint64_t FakeClock() { return g_now; }

// The first object with that name wins. With no match the handle is invalid, so callers check
// IsValid() before using it.
Handle<GameObject> FindObject(const Handle<Scene>& scene, const char* name) {
    for (const Handle<GameObject>& object : scene->GetObjects())
        if (std::string(object->GetName()->CStr()) == name) return object;
    return Handle<GameObject>();
}

TEST(SampleProject, GeneratesLoadsAndCountsAClick) {
    SoundManager::SetDeviceMode(SoundManager::DeviceMode::kNone);
    g_now = 1'000'000'000;
    SetTimeSource(&FakeClock);
    TempDir dir;
    const std::string folder = dir / "Sample";
    ASSERT_TRUE(MakeSampleProject(folder, PL_SOURCE_DIR "/examples/button.png"));
    // Kept to the end of the test, where the file is compared with it after play.
    const std::vector<uint8_t> scene = ReadBytes(folder + "/Main.pls");
    EXPECT_FALSE(scene.empty());
    EXPECT_EQ(ReadBytes(folder + "/button.png"), ReadBytes(PL_SOURCE_DIR "/examples/button.png"));

    // Read back as the editor opens it.
    UnregisterAppRoot(0);
    ASSERT_TRUE(Project_load((folder + "/Sample.plp").c_str()));
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    EXPECT_STREQ(editor->project->GetFirstScene(), "Main.pls");
    ASSERT_TRUE(Load_scene("Main.pls"));
    Handle<GameObject> button = FindObject(editor->sceneManager->GetCurrentScene(), "Button");
    ASSERT_TRUE(button.IsValid());
    Handle<RenderImageComponent> image = button->GetComponent<RenderImageComponent>();
    ASSERT_TRUE(image.IsValid());
    Handle<ClickableComponent> clickable = button->GetComponent<ClickableComponent>();
    ASSERT_TRUE(clickable.IsValid());
    EXPECT_EQ(clickable->type, ClickableComponent::kClick);
    EXPECT_EQ(clickable->actions->GetActionCount(), 1);
    // As a dropped picture has: selected, it shows its outline and grips.
    Handle<RenderBoundsComponent> bounds = button->GetComponent<RenderBoundsComponent>();
    ASSERT_TRUE(bounds.IsValid());
    EXPECT_EQ(bounds->kind, RenderBoundsComponent::kKindImage);

    // Played: a click through the input manager adds one.
    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    // The same call filled the editor's scene above; with the play root in place it fills that
    // root's scene manager, as the next line relies on.
    ASSERT_TRUE(Load_scene("Main.pls"));
    Handle<Scene> playing = play->sceneManager->GetCurrentScene();
    // Looked up anew: `button` belongs to the editor's scene, while the click must land on the
    // object in the scene being played.
    Handle<GameObject> target = FindObject(playing, "Button");
    ASSERT_TRUE(target.IsValid());
    // The clock moves before the frame runs, so each frame sees a later time than the last. The
    // four ticks below take it from 1'000'000'000 to 1'400'000'000.
    auto tick = [] {
        g_now += 100'000'000;
        Engine_tick();
    };
    tick();
    // A frame without a press leaves the count at 0, so the 1 below comes from the click alone.
    EXPECT_EQ(playing->variables->GetValueByName("Clicks"), 0.0);
    // The click is aimed through the play camera at the object's own position, so the test holds
    // no fixed screen coordinates.
    const Vec2 at = play->cameraManager->WorldToScreen(target->GetWorldPosition());
    const int32_t x = int32_t(at.x), y = int32_t(at.y);
    Engine_pointerMove(x, y, 0, 0);
    Engine_pointerDown(x, y, 0);
    // Press and release fall in separate frames, at the same point.
    tick();
    Engine_pointerUp(x, y, 0, 0);
    tick();
    // One more frame with no new input: a click counted again would show as more than 1.
    tick();
    EXPECT_EQ(playing->variables->GetValueByName("Clicks"), 1.0);
    UnregisterAppRoot(GetPlayerPool());
    EXPECT_EQ(ReadBytes(folder + "/Main.pls"), scene) << "play writes nothing";
    // Takes FakeClock out again, as a later test in this process would otherwise read a clock that
    // nobody moves.
    SetTimeSource(nullptr);
}

} // namespace
} // namespace PL

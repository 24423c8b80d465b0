// A game plays in the runtime: a scene written by the editor root with a
// clickable button is loaded into a play root, the pointer clicks it, and
// its actions wait and then change a scene variable.
#include <gtest/gtest.h>

#include <dirent.h>

#include <set>
#include <string>
#include <vector>

#include "support/EngineTickTest.h"
#include "support/TempDir.h"
#include "support/ClickTestScene.h"
#include "engine/actions/ActionMonitor.h"
#include "engine/actions/SetVariableAction.h"
#include "engine/actions/WaitAction.h"
#include "engine/core/AppRoot.h"
#include "engine/core/StorageInterface.h"
#include "engine/core/TimeSource.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/SceneAsset.h"
#include "engine/sound/SoundManager.h"
#include "engine/scene/CameraManager.h"
#include "engine/actions/ClickProcessor.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {
namespace {


// A folder that can't be opened gives an empty set. The entries "." and ".." are kept, which does
// no harm because two results of this function are compared with each other.
std::set<std::string> FolderNames(const std::string& path) {
    std::set<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}

// Holds the project folder and a record of it as it stood after the editor's save, so that the
// test can tell whether playing changed anything.
class ClickEndToEndTest : public test::EngineTickTest {
protected:

    // The editor root writes "Click Test.pls" beside "button.png".
    void WriteProject() {
        Handle<AppRoot> editor = GetEditorAppRoot(true);
        editor->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
        ASSERT_TRUE(Load_scene("Click Test.pls"));
        Handle<SceneAsset> asset = editor->sceneManager->GetCurrentAsset();
        const test::ClickTestObjects made = test::AddClickTestObjects(*editor, *asset->GetScene());
        ASSERT_TRUE(made.button.IsValid() && made.glass.IsValid());
        const Handle<GameObject> button = made.button;

        // The bounds have to exist before the save, since they decide where the button can be
        // clicked.
        Tick(); // the image processor gives both objects their bounds
        ASSERT_EQ(button->GetBoundsPoints().size(), 4u) << "bounds from the image";
        ASSERT_TRUE(editor->assetDatabase->Save(Handle<Asset>(asset)));
        // Read after the save, so the bytes are the ones the play root loads and the ones compared
        // at the end.
        sceneBytes = ReadBytes(dir / "Click Test.pls");
        ASSERT_FALSE(sceneBytes.empty());
        folder = FolderNames(dir.Path());
    }

    TempDir dir;
    std::vector<uint8_t> sceneBytes;
    std::set<std::string> folder;
};

TEST_F(ClickEndToEndTest, AClickedButtonWaitsThenAddsToTheScore) {
    WriteProject();
    // A failed ASSERT in WriteProject only leaves that function, so the test has to stop by itself
    // here.
    if (HasFatalFailure()) return;

    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    ASSERT_EQ(play->mode, AppRoot::kModePlayer);
    // Load_scene takes no root, so the play root must be the current one before the scene is
    // loaded.
    ASSERT_EQ(GetCurrentAppRoot(), play);
    ASSERT_TRUE(Load_scene("Click Test.pls"));
    Handle<Scene> scene = play->sceneManager->GetCurrentScene();
    ASSERT_TRUE(scene.IsValid());
    const Handle<GameObject> button = test::FindNamed(*scene, "Button");
    const Handle<GameObject> glass = test::FindNamed(*scene, "Glass");
    ASSERT_TRUE(button.IsValid() && glass.IsValid());
    Handle<ClickableComponent> clickable = button->GetComponent<ClickableComponent>();
    ASSERT_TRUE(clickable.IsValid());
    const Handle<ActionSequence> sequence = clickable->actions;
    ASSERT_EQ(sequence->GetActionCount(), 2);
    const Scene::ProcessorList* clicks = scene->GetProcessorsOfType(static_cast<int32_t>(ClickableComponent::kTypeCode));
    ASSERT_TRUE(clicks && clicks->size() == 1);
    Handle<ClickProcessor> processor((*clicks)[0]);
    auto score = [&] { return scene->variables->GetValueByName("Score"); };

    InputManager& input = *play->inputManager;
    // Input arrives in screen coordinates, so the button's world position goes through the play
    // camera first. Cutting the result to whole numbers shifts it by less than one unit.
    const Vec2 at = play->cameraManager->WorldToScreen(button->GetWorldPosition());
    const int32_t x = static_cast<int32_t>(at.x), y = static_cast<int32_t>(at.y);
    std::vector<uint64_t> hovered;
    // Records the hovered object after each frame, which lets the check near the end cover the
    // waiting frames as well as the clicks.
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            Tick();
            hovered.push_back(processor->GetHoveredId());
        }
    };
    // Press and release are handled in separate frames, so one click takes two frames, and 0.2 s
    // of the wait when the sequence is already running.
    auto click = [&] {
        input.OnPointerDown(x, y, 0);
        frames(1);
        input.OnPointerUp(x, y, false, 0);
        frames(1);
    };

    input.OnPointerMove(x, y, 0.0f, 0.0f);
    click();
    EXPECT_GE(sequence->GetIndex(), 0) << "started on the release frame";
    frames(1);
    // A second click while the sequence runs changes nothing.
    click();
    EXPECT_EQ(score(), 0.0);
    frames(1); // 0.4 s after the release frame
    EXPECT_EQ(score(), 0.0);
    frames(2); // 0.6 s
    // The score is unchanged at 0.4 s and has risen by 10 at 0.6 s, so the wait ends between the
    // two. It counts from the first click; a restart by the second would end later.
    EXPECT_EQ(score(), 10.0);
    EXPECT_EQ(play->actionMonitor->GetRunningCount(), 0u);
    EXPECT_EQ(sequence->GetIndex(), -1);
    // Ten more frames show that the ignored click was not kept and run afterwards.
    frames(10);
    EXPECT_EQ(score(), 10.0);

    // Once it has finished, the sequence can be started again by a new click and adds another 10.
    click();
    frames(6);
    EXPECT_EQ(score(), 20.0);
    for (uint64_t id : hovered) {
        EXPECT_NE(id, glass->GetUniqueId());
        EXPECT_EQ(id, button->GetUniqueId());
    }

    // The play root is taken down before the comparison, so anything written while it closes would
    // be noticed too.
    UnregisterAppRoot(play->GetPool());
    EXPECT_EQ(ReadBytes(dir / "Click Test.pls"), sceneBytes) << "play writes nothing to the project";
    EXPECT_EQ(FolderNames(dir.Path()), folder);
}

} // namespace
} // namespace PL

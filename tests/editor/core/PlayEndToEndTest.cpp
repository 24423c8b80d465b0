// Play mode end to end: the editor plays its click-test scene in a play root,
// the game is clicked and changed, and after Stop the editor is as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "support/ClickTestScene.h"
#include "support/EngineTickTest.h"
#include "support/TempDir.h"
#include "editor/core/Commands.h"
#include "editor/core/Editor.h"
#include "editor/core/PlayCommands.h"
#include "engine/core/AppRoot.h"
#include "engine/core/HostHooks.h"
#include "engine/core/JobManager.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/GameComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/Project.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"
#include "engine/scene/UndoManager.h"
#include "engine/text/TextDatabaseManager.h"
#include "engine/variables/VariableDatabase.h"
#include "services/AnalyticsManager.h"

namespace PL {
namespace {

// Plays a scene in a second app root next to the editor's and compares the editor root and its
// files before and after. The fixture drops both roots, points the asset database at a temp folder
// and has a process-wide hook count document changes in g_documentChanged. Each test opens the
// scene through OpenClickTest, starts play, and then reaches the game through the current app
// root, frame by frame with Tick. Handles into the play root are released before Player_dispose.
// EditorState is the snapshot taken on both sides of play, and UpdateProbe tells whether the
// played scene was updated.
int g_documentChanged = 0;

// Undo and Redo do nothing, so entries can be pushed and stepped over without the scene changing.
class NoteCheckpoint : public UndoManager::Checkpoint {
public:
    void Undo() override {}
    void Redo() override {}
};

// What play must not change in the editor root.
struct EditorState {
    // Positions are compared as exact floats, so even the smallest move of an object makes two
    // snapshots differ.
    std::vector<std::tuple<int64_t, uint64_t, float, float>> objects; // id, unique id, position
    std::vector<int64_t> selection;
    std::vector<std::pair<std::string, int32_t>> undo; // label, serial
    int32_t undoIndex = 0;
    double lives = 0;
    bool dirty = false;

    // Copies plain values out of the root and keeps no handles, so a snapshot stays as it was
    // while the root goes on changing.
    static EditorState Of(AppRoot& root) {
        EditorState state;
        for (const Handle<GameObject>& object : root.sceneManager->GetCurrentScene()->GetObjects()) {
            const Vec2 at = object->GetWorldPosition();
            state.objects.emplace_back(object.GetId(), object->GetUniqueId(), at.x, at.y);
        }
        // Tuples compare by id first, so two snapshots match whatever order the scene lists its
        // objects in. The selection below is not sorted, so there the order counts.
        std::sort(state.objects.begin(), state.objects.end());
        for (const Handle<GameObject>& object : root.selectionManager->GetSelection())
            state.selection.push_back(object.GetId());
        for (int32_t i = 0; i < root.undoManager->GetCheckpointCount(); ++i) {
            Handle<UndoManager::Checkpoint> checkpoint = root.undoManager->GetCheckpoint(i);
            // A label may be null, and a std::string can't be built from a null pointer, hence the
            // empty string.
            state.undo.emplace_back(checkpoint->GetLabel() ? checkpoint->GetLabel() : "", checkpoint->GetSerial());
        }
        state.undoIndex = root.undoManager->GetCurrentIndex();
        state.lives = root.project->variables->GetValueByName("Lives");
        // This call takes no root, unlike the reads above. Both snapshots are taken while no game
        // runs, so it answers for the editor each time.
        state.dirty = Project_is_dirty();
        return state;
    }
    bool operator==(const EditorState&) const = default;
};

// Counts the scene updates of the scene it is added to.
class UpdateProbe : public ComponentProcessor {
public:
    void Process() override { ++updates; }
    int32_t GetComponentType() const override { return 0; }
    const char* GetName() const override { return "Probe"; }
    int updates = 0;
};

// Compares exactly four bytes, so a tag needs at least four characters; its closing zero is not
// part of the search. Empty input gives false, which is why the test checks separately that the
// played file is not empty.
bool Contains(const std::vector<uint8_t>& bytes, const char* tag) {
    return std::search(bytes.begin(), bytes.end(), tag, tag + 4) != bytes.end();
}

class PlayEndToEndTest : public test::EngineTickTest {
protected:
    // The service factories go in before the root is made, so that the root is built with the
    // editor's services. Both pools are cleared first because roots are registered process-wide
    // and one could remain from an earlier test.
    void SetUp() override {
        EngineTickTest::SetUp();
        InstallEditorServiceFactories();
        AnalyticsManager::ResetProcessState();
        UnregisterAppRoot(GetPlayerPool());
        UnregisterAppRoot(0);
        g_documentChanged = 0;
        SetDocumentChangedHook([] { ++g_documentChanged; });
        // The play scene is written under this folder, so it has to exist before play starts.
        std::filesystem::create_directories(dir / "user");
        SetAllowedUserFolder((dir / "user").c_str());
        root = GetEditorAppRoot(true);
        root->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
    }
    // The fixture lets go of its handle before the roots are unregistered. The hook, the user
    // folder and the analytics state belong to the process, so they are put back for the next
    // test.
    void TearDown() override {
        root.Reset();
        UnregisterAppRoot(GetPlayerPool());
        UnregisterAppRoot(0);
        SetAllowedUserFolder(nullptr);
        SetDocumentChangedHook(nullptr);
        AnalyticsManager::ResetProcessState();
        EngineTickTest::TearDown();
    }

    // "Click Test.pls" with a layer folder, written by the editor root and
    // loaded back as a project would open it.
    void OpenClickTest() {
        // The temp folder holds no such file yet; the load still succeeds and gives an empty scene
        // asset to fill and save.
        ASSERT_TRUE(Load_scene("Click Test.pls"));
        Handle<SceneAsset> asset = root->sceneManager->GetCurrentAsset();
        ASSERT_TRUE(test::AddClickTestObjects(*root, *asset->GetScene()).button.IsValid());
        asset->GetScene()->AddFolder("Backdrops", 1);
        Tick();
        ASSERT_TRUE(root->assetDatabase->Save(Handle<Asset>(asset)));
        ASSERT_TRUE(Load_scene("Click Test.pls"));
    }

    std::string PlayScene() const { return dir / "user/playerScene.pls"; }
    // Goes through the editor root, not the current one, so it reads the editor's events during
    // play too. The cast is unchecked: slot 15 must hold an AnalyticsManager.
    AnalyticsManager& Analytics() { return *static_cast<AnalyticsManager*>(root->Slot(15).Get()); }

    TempDir dir;
    Handle<AppRoot> root;
};

TEST_F(PlayEndToEndTest, TheGamePlaysAndTheEditorIsAsBeforeAfterStop) {
    OpenClickTest();
    // An ASSERT inside a helper returns from the helper only, so the test has to stop itself here.
    if (HasFatalFailure()) return;
    Handle<Scene> editorScene = root->sceneManager->GetCurrentScene();
    ASSERT_EQ(editorScene->GetFolderCount(), 1);
    root->project->variables->SetValue("Lives", 3.0);
    root->selectionManager->Select(test::FindNamed(*editorScene, "Button"));
    root->undoManager->Push(CreateCheckpoint<NoteCheckpoint>(0, "Move"));
    root->undoManager->Push(CreateCheckpoint<NoteCheckpoint>(0, "Rename"));
    // Two entries with the index stepped back leave one to redo. A play that cut off the redo part
    // or moved the index would show up in the snapshot.
    root->undoManager->Undo();
    root->textDatabaseManager->GetDatabase("Default")->SetText("greeting", "Hello");
    root->editor->SetZoom(2.0f);
    root->project->usageStatistics = 1;
    Analytics().Start("0000000001.0000000002");
    const std::vector<uint8_t> sceneBytes = ReadBytes(dir / "Click Test.pls");
    const std::vector<uint8_t> imageBytes = ReadBytes(dir / "button.png");
    // The tag is accepted in either byte order. Finding it here gives meaning to the later check
    // that the play scene lacks it.
    ASSERT_TRUE(Contains(sceneBytes, "SEFD") || Contains(sceneBytes, "DFES")) << "the layer folder is saved";
    const EditorState before = EditorState::Of(*root);
    ASSERT_EQ(before.undo.size(), 2u);
    ASSERT_EQ(before.selection.size(), 1u);

    // Opening the scene may have fired the hook already, so the count restarts just before play.
    g_documentChanged = 0;
    Player_start(PlayScene().c_str());
    ASSERT_TRUE(Player_is_running());
    Handle<AppRoot> play = GetCurrentAppRoot();
    EXPECT_EQ(play->GetPool(), GetPlayerPool());
    EXPECT_EQ(play->mode, AppRoot::kModePlayer);
    bool reported = false;
    for (const auto& event : Analytics().GetSentEvents()) reported |= event.name == "Player_start";
    EXPECT_TRUE(reported);
    const std::vector<uint8_t> played = ReadBytes(PlayScene());
    ASSERT_FALSE(played.empty());
    EXPECT_FALSE(Contains(played, "SEFD") || Contains(played, "DFES")) << "written for export";
    EXPECT_TRUE(std::filesystem::exists(dir / "Text Database.txt")) << "the text databases are saved";
    EXPECT_EQ(g_documentChanged, 1) << "the play root's first scene, through its debug manager";

    // Click the button; its actions wait 0.5 s, then add 10.
    Handle<Scene> scene = play->sceneManager->GetCurrentScene();
    ASSERT_TRUE(scene.IsValid());
    Handle<GameObject> button = test::FindNamed(*scene, "Button");
    ASSERT_TRUE(button.IsValid());
    const Vec2 at = play->cameraManager->WorldToScreen(button->GetWorldPosition());
    const int32_t x = static_cast<int32_t>(at.x), y = static_cast<int32_t>(at.y);
    // Captures the scene handle by reference, so it must not be called once that handle is reset
    // below.
    auto score = [&] { return scene->variables->GetValueByName("Score"); };
    play->inputManager->OnPointerMove(x, y, 0.0f, 0.0f);
    play->inputManager->OnPointerDown(x, y, 0);
    // A frame between press and release lets the game see them as two separate events.
    Tick();
    play->inputManager->OnPointerUp(x, y, false, 0);
    Tick(); // the release frame
    // With 0.1 s a frame, these four reach 0.4 s and the score must still be 0. The two ticks
    // after the loop reach 0.6 s; nothing is checked at 0.5 s itself, where rounding of the summed
    // frame times could go either way.
    for (int frame = 1; frame <= 4; ++frame) {
        Tick();
        EXPECT_EQ(score(), 0.0) << frame * 0.1 << " s after the release";
    }
    Tick();
    Tick();
    EXPECT_EQ(score(), 10.0) << "0.6 s after the release";

    // The game changes its own copies only.
    play->project->variables->SetValue("Lives", 0.0);
    button->SetWorldPosition({300.0f, 200.0f});
    // The game zooms the camera it shares with the stage.
    play->cameraManager->SetZoom(3.0f);
    // Plain ids, not handles, so the list can't keep the objects alive and can be looked up after
    // Stop.
    std::vector<int64_t> playObjects;
    for (const Handle<GameObject>& object : scene->GetObjects()) playObjects.push_back(object.GetId());
    ASSERT_FALSE(playObjects.empty());
    const size_t eventsBefore = Analytics().GetSentEvents().size();

    // A handle still held could keep play objects alive past Player_dispose, and the id lookups
    // below expect them gone.
    scene.Reset();
    button.Reset();
    play.Reset();
    Player_dispose();
    EXPECT_EQ(Analytics().GetSentEvents().size(), eventsBefore) << "the play root has no analytics manager";
    EXPECT_TRUE(GetCurrentAppRoot() == root);
    EXPECT_FALSE(Player_is_running());
    EXPECT_TRUE(EditorState::Of(*root) == before) << "objects, selection, undo list, Lives and dirty flag";
    EXPECT_EQ(root->sceneManager->GetCurrentScene(), editorScene);
    // The game left the camera at 3 and the editor's own zoom was set to 2; the camera must read 1
    // again.
    EXPECT_EQ(root->cameraManager->GetZoom(), 1.0f);
    for (int64_t id : playObjects) EXPECT_EQ(ObjectTable::Instance().GetObject(id), nullptr) << id;
    EXPECT_EQ(ReadBytes(dir / "Click Test.pls"), sceneBytes);
    EXPECT_EQ(ReadBytes(dir / "button.png"), imageBytes);
}

// Pausing stops the scene but not the jobs: ticks still finish a queued image load while the probe
// in the scene counts no update.
TEST_F(PlayEndToEndTest, AQueuedLoadOfThePausedGameStillFinishes) {
    OpenClickTest();
    if (HasFatalFailure()) return;
    Player_start(PlayScene().c_str());
    ASSERT_TRUE(Player_is_running());
    Handle<AppRoot> play = GetCurrentAppRoot();
    Player_pause();
    EXPECT_TRUE(Player_is_paused());
    ASSERT_TRUE(play->sceneManager->GetCurrentScene().IsValid());
    Handle<UpdateProbe> probe = NewObject<UpdateProbe>(play->GetPool());
    play->sceneManager->GetCurrentScene()->AddProcessor(Handle<ComponentProcessor>(probe));
    play->sceneManager->GetCurrentScene()->SortProcessors();
    static const uint8_t kGreen[4] = {0, 200, 0, 255};
    ASSERT_TRUE(WriteSolidPng(dir / "other.png", 8, 8, kGreen));
    // Not registered yet: the load is queued and runs through the jobs.
    Handle<ImageAsset> image = play->assetDatabase->FindOrCreate<ImageAsset>("other.png", false);
    ASSERT_TRUE(image.IsValid());
    EXPECT_FALSE(image->IsLoaded());
    // At most ten frames, so a load that never ends fails the next check instead of hanging the
    // test.
    for (int frame = 0; frame < 10 && !image->IsLoaded(); ++frame) Tick();
    EXPECT_TRUE(image->IsLoaded());
    EXPECT_EQ(probe->updates, 0) << "the scene stood still";
    Player_resume();
    EXPECT_FALSE(Player_is_paused());
    Tick();
    // Exactly one: the frames spent paused are not made up for after the resume.
    EXPECT_EQ(probe->updates, 1);
    probe.Reset();
    image.Reset();
    play.Reset();
    Player_dispose();
}

} // namespace
} // namespace PL

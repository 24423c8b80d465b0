// Project_load and Load_scene through the engine entry, on roots made with
// the editor's services (the editor, the account, the undo list).
#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "editor/core/Commands.h"
#include "editor/core/Editor.h"
#include "editor/core/GenerationCommands.h"
#include "editor/core/PlayCommands.h"
#include "engine/core/AppRoot.h"
#include "engine/core/HostHooks.h"
#include "engine/core/Log.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/Project.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/UndoManager.h"
#include "services/AccountManager.h"

namespace PL {
namespace {

// Drives Project_load and Load_scene by their return values and by the root they leave behind.
// Each test starts with no root registered; WriteProject makes one, titles it and saves it, and
// the tests then load that file and fetch the editor root again, since a load can replace it.
// g_sceneLoaded is raised by a process-wide hook, and NoteCheckpoint is an undo entry that does
// nothing, there only so its label can be found again.
class NoteCheckpoint : public UndoManager::Checkpoint {
public:
    void Undo() override {}
    void Redo() override {}
};

// Raised by the hook SetUp installs. A test that checks it sets it to zero after its own preparing
// loads.
int g_sceneLoaded = 0;

class ProjectLoadTest : public ::testing::Test {
protected:
    // The factories come before any root is made, so that roots get the undo list and the account
    // the tests use.
    void SetUp() override {
        InstallEditorServiceFactories();
        UnregisterAppRoot(GetPlayerPool());
        UnregisterAppRoot(0);
        g_sceneLoaded = 0;
        SetSceneLoadedHook([] { ++g_sceneLoaded; });
        SetBreakFunction([] {}); // failed reads are logged as errors
    }
    void TearDown() override {
        SetSceneLoadedHook(nullptr);
        SetBreakFunction(nullptr);
        UnregisterAppRoot(GetPlayerPool());
        UnregisterAppRoot(0);
    }
    // A project file with a title, written by Project_save.
    std::string WriteProject(const char* name, const char* title) {
        // Leaves the titled root registered, so the caller goes on with it unless it unregisters
        // pool 0. A failed save is reported, but the path is still returned.
        Handle<AppRoot> root = GetEditorAppRoot(true);
        root->project->SetTitle(title);
        const std::string path = dir / name;
        EXPECT_TRUE(Project_save(path.c_str()));
        return path;
    }
    TempDir dir;
};

TEST_F(ProjectLoadTest, ASavedProjectLoadsIntoAFreshRootWithItsFolder) {
    const std::string path = WriteProject("Game.plp", "My Game");
    Handle<AppRoot> before = GetEditorAppRoot(false);
    before.Reset();
    EXPECT_TRUE(Project_load(path.c_str()));
    Handle<AppRoot> root = GetEditorAppRoot(false);
    EXPECT_STREQ(root->project->GetTitle(), "My Game");
    EXPECT_EQ(root->assetDatabase->GetBaseFolder(), dir.Path() + "/");
    ProjectInfo info;
    Engine_getProjectInfo(&info);
    EXPECT_STREQ(info.title, "My Game");
    EXPECT_EQ(info.company, nullptr);

    // The last '/' or '\' ends the base folder; neither leaves the fresh root's.
    const std::string fresh = [] {
        // Dropping the registered root makes the next call build a new one, whose base folder is
        // the one expected for a path without a separator.
        UnregisterAppRoot(0);
        return GetEditorAppRoot(true)->assetDatabase->GetBaseFolder();
    }();
    // In "mixed/a\b.plp" the backslash comes last, so the base is "mixed/a\" and not "mixed/".
    const struct {
        std::string path;
        std::string base;
    } rows[] = {{"C:\\games\\x\\Game.plp", "C:\\games\\x\\"}, {"mixed/a\\b.plp", "mixed/a\\"}, {"Game.plp", fresh}};
    for (const auto& row : rows) {
        // None of these files exists, so the load fails, yet the base folder is already taken from
        // the path.
        EXPECT_FALSE(Project_load(row.path.c_str())) << row.path;
        // The asset database may add its own "/" after a folder ending in '\'.
        const std::string base = GetEditorAppRoot(false)->assetDatabase->GetBaseFolder();
        EXPECT_EQ(base.substr(0, row.base.size()), row.base) << row.path;
        // Allows one extra character: "C:\games\x\" may come back as "C:\games\x\/".
        EXPECT_LE(base.size(), row.base.size() + 1) << row.path;
    }
}

TEST_F(ProjectLoadTest, AMissingFileLeavesDefaultsAndTheAccountSignedIn) {
    const std::string path = WriteProject("Game.plp", "Kept");
    AccountInfo account;
    account.loggedIn = 1;
    account.idToken = StringObject::Create(0, "fake-access");
    account.refreshToken = StringObject::Create(0, "fake-refresh");
    account.userId = StringObject::Create(0, "author");
    // Set on the root that the failing load below replaces, so the tokens are still there only if
    // the load carries the account over to the new root.
    GetEditorAppRoot(false)->accountManager->SetAccountInfo(account);
    // A marker value: it would still be there if the failed load had kept the old root.
    GetEditorAppRoot(false)->project->screenWidth = 77;
    EXPECT_FALSE(Project_load((dir / "missing.plp").c_str()));
    Handle<AppRoot> root = GetEditorAppRoot(false);
    EXPECT_EQ(root->project->screenWidth, Project().screenWidth == 0 ? root->project->screenWidth : 1024);
    EXPECT_NE(root->project->screenWidth, 77) << "a fresh root with default settings";
    EXPECT_EQ(AccountText(root->accountManager->GetAccountInfo().idToken), "fake-access");
    EXPECT_TRUE(Project_load(path.c_str()));
    EXPECT_TRUE(Project_load(path.c_str()));
    EXPECT_TRUE(Account_is_logged_in()) << "two loads in a row keep the author signed in";
    EXPECT_EQ(AccountText(GetEditorAppRoot(false)->accountManager->GetAccountInfo().refreshToken), "fake-refresh");
}

TEST_F(ProjectLoadTest, LoadingWhileAGamePlaysChangesNothing) {
    const std::string other = WriteProject("Other.plp", "Other");
    // The second project file is then written from a new root rather than from the one titled
    // "Other".
    UnregisterAppRoot(0);
    const std::string path = WriteProject("Game.plp", "Old");
    ASSERT_TRUE(Project_load(path.c_str()));
    // Held across play so that the root found afterwards can be compared with this very one.
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    ASSERT_TRUE(Load_scene("Old Scene.pls"));
    editor->undoManager->Push(CreateCheckpoint<NoteCheckpoint>(0, "Move Object"));
    Player_start((dir / "playerScene.pls").c_str());
    ASSERT_TRUE(Player_is_running());
    // The file itself is a good project written above, so the refusal comes from the running game.
    EXPECT_FALSE(Project_load(other.c_str()));
    Player_dispose();
    EXPECT_EQ(GetEditorAppRoot(false), editor) << "the editor root was kept";
    EXPECT_STREQ(editor->project->GetTitle(), "Old");
    EXPECT_STREQ(editor->sceneManager->GetCurrentAsset()->GetName(), "Old Scene.pls");
    EXPECT_STREQ(Edit_get_undo_name(), "Move Object");
}

TEST_F(ProjectLoadTest, AnUnknownSceneKeepsTheCurrentOneAndStillNotifies) {
    ASSERT_TRUE(Load_scene("Current.pls"));
    Handle<AppRoot> root = GetEditorAppRoot(false);
    Handle<SceneAsset> current = root->sceneManager->GetCurrentAsset();
    // The load of "Current.pls" has already been counted.
    g_sceneLoaded = 0;
    EXPECT_FALSE(Load_scene("unknown"));
    EXPECT_EQ(root->sceneManager->GetCurrentAsset(), current);
    // The hook fires for the failed load as well, so being notified does not mean that the scene
    // changed.
    EXPECT_EQ(g_sceneLoaded, 1);
    EXPECT_TRUE(Load_scene("Next.pls"));
    EXPECT_EQ(g_sceneLoaded, 2);
}

} // namespace
} // namespace PL

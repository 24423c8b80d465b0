// The project, scene, view and tool commands.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/TempDir.h"
#include "StageWorld.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/StageCommands.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/HitRegionComponent.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/text/TextComponent.h"
#include "engine/text/TextDatabaseManager.h"
#include "engine/variables/VariableDatabase.h"
#include "services/AccountManager.h"

namespace PL::test {
namespace {

// Builds on the world that StageWorld sets up and adds a temporary folder for the project files
// the tests write and read back.
class StageCommandsTest : public StageWorld {
protected:
    // Gives an empty string when nothing has been reported, because back() on an empty vector is
    // undefined; a comparison with a command name then simply fails.
    std::string LastEvent() const {
        const std::vector<std::string> all = Events();
        return all.empty() ? std::string() : all.back();
    }
    TempDir dir;
};

// The scene number has to outlive the app root that made the scene. The first number is read from
// the name instead of being assumed, since scenes made earlier in the same process may have moved
// the count on: if the first is "New Scene 4", the next two must be 5 and 6.
TEST_F(StageCommandsTest, NewScenesCountOnAcrossRoots) {
    Scene_new();
    const std::string first = root->sceneManager->GetCurrentAsset()->GetName();
    int n = 0;
    // sscanf returns how many fields it converted, so 1 means that n really holds the number.
    ASSERT_EQ(std::sscanf(first.c_str(), "New Scene %d", &n), 1);
    Scene_new();
    EXPECT_EQ(std::string(root->sceneManager->GetCurrentAsset()->GetName()), "New Scene " + std::to_string(n + 1));
    // Drops the editor's root from its slot so that the next call makes a new one; a count kept in
    // the root would start again here.
    UnregisterAppRoot(0);
    Handle<AppRoot> fresh = GetEditorAppRoot(true);
    Scene_new();
    EXPECT_EQ(std::string(fresh->sceneManager->GetCurrentAsset()->GetName()), "New Scene " + std::to_string(n + 2));
}

TEST_F(StageCommandsTest, ProjectNewResetsProjectAndTexts) {
    root->project->SetTitle("Old");
    // Asking for the text database fills the manager. Without this the count would be zero already
    // and the check after Project_new would prove nothing.
    root->GetTextDatabase();
    ASSERT_GT(root->textDatabaseManager->GetCount(), 0);
    Project_new();
    EXPECT_STREQ(root->project->GetTitle(), "");
    EXPECT_EQ(root->textDatabaseManager->GetCount(), 0);
    EXPECT_EQ(LastEvent(), "Project_new");
}

TEST_F(StageCommandsTest, SavingFailsCleanlyAndDuringPlayWritesTheEditorsProject) {
    root->project->SetTitle("Kept");
    // The folders in this path were never made, so the file can't be written. The project in
    // memory has to come through the failed save unchanged.
    EXPECT_FALSE(Project_save((dir / "missing/folder/Game.plp").c_str()));
    EXPECT_STREQ(root->project->GetTitle(), "Kept");

    root->project->variables->SetValue("score", 5.0);
    // The play root carries its own project. Both hold "score", 5 in the editor's and 99 in the
    // game's, so the value in the file tells which of the two was saved.
    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    play->project->variables->SetValue("score", 99.0);
    const std::string path = dir / "Game.plp";
    ASSERT_TRUE(Project_save(path.c_str()));
    // The test gives up its own handle before the play root is unregistered, so nothing here keeps
    // the game's root in use.
    play.Reset();
    UnregisterAppRoot(GetPlayerPool());
    // Loads into a new Project, so that the values compared come from the file and not from the
    // one still in memory.
    Handle<Project> reread = NewObject<Project>(0);
    ASSERT_TRUE(reread->Load(path.c_str(), root->contentStorage));
    EXPECT_DOUBLE_EQ(reread->variables->GetValueByName("score"), 5.0);
    EXPECT_STREQ(reread->GetTitle(), "Kept");
}

TEST_F(StageCommandsTest, ProjectInfoRoundTrip) {
    ProjectInfo info;
    info.title = "Game";
    info.company = "Us";
    info.copyright = nullptr; // taken as ""
    info.firstScene = (dir.Path() + "/Scenes/Start.pls").c_str();
    // The record stores only a pointer to the characters, and it is passed again further down, so
    // the path is kept in a named string.
    const std::string firstScene = dir / "Scenes/Start.pls";
    info.firstScene = firstScene.c_str();
    info.originLocation = 0;
    info.resizeBehaviour = 3;
    info.rulerUnits = 120;
    info.gridUnits = 32;
    info.antiAliasing = 1;
    info.allowUsageStatistics = 1;
    info.steamAppId = 4242;
    // With the scene's folder under this base, the absolute path given in the record is expected
    // back relative to it, as "Scenes/Start.pls".
    root->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
    Project_set_info(&info);
    EXPECT_EQ(LastEvent(), "Project_set_info");

    ProjectInfo back;
    Engine_getProjectInfo(&back);
    EXPECT_STREQ(back.title, "Game");
    EXPECT_STREQ(back.company, "Us");
    // Null went in and was taken as "", and an empty text is handed out as null again, so callers
    // must be ready for a null pointer here.
    EXPECT_EQ(back.copyright, nullptr);
    EXPECT_STREQ(back.firstScene, "Scenes/Start.pls");
    EXPECT_EQ(back.resizeBehaviour, 3);
    EXPECT_EQ(back.rulerUnits, 120);
    EXPECT_EQ(back.gridUnits, 32);
    EXPECT_EQ(back.antiAliasing, 1);
    EXPECT_EQ(back.allowUsageStatistics, 1);
    EXPECT_EQ(back.steamAppId, 4242);

    // The same record again still replaces the strings; another origin shifts
    // the scene once.
    const StringObject* before = root->project->title.Get();
    // Stands in the scene as a marker: its world position shows whether a call shifted the
    // contents.
    Handle<GameObject> object = Square("o", {100, 100});
    const size_t events = Events().size();
    Project_set_info(&info);
    // Compares the string objects by address, as the text is "Game" both times and could not show
    // a replacement.
    EXPECT_NE(root->project->title.Get(), before);
    EXPECT_EQ(Events().size(), events + 1);
    // The origin is still 0, so no shift is allowed at all and the tolerance is zero.
    ExpectNear(object->GetWorldPosition(), {100, 100}, 0.0f);
    // Going from 0 to 1 moves the marker. Sending 1 a second time finds the origin already set and
    // must leave it where the first call put it.
    info.originLocation = 1;
    Project_set_info(&info);
    const Vec2 shifted = object->GetWorldPosition();
    EXPECT_NE(shifted, (Vec2{100, 100}));
    Project_set_info(&info);
    ExpectNear(object->GetWorldPosition(), shifted, 0.0f, "shifted once");

    Project_set_info(nullptr);
    EXPECT_EQ(LastEvent(), "Project_set_info") << "a null record only reports";
}

TEST_F(StageCommandsTest, ResolutionAndSwitchesAfterReopening) {
    Project_set_resolution(1920, 1080);
    Grid_set_visible(0);
    EXPECT_EQ(LastEvent(), "Grid_set_hidden");
    Grid_set_visible(1);
    EXPECT_EQ(LastEvent(), "Grid_set_visible");
    Ruler_set_visible(0);
    EXPECT_EQ(LastEvent(), "Ruler_set_hidden");
    // Hiding the ruler must not touch the grid, which was switched on just before. The flag is
    // also 1 at the moment of saving, which gives the 0 read back later its meaning.
    EXPECT_EQ(root->project->showGrid, 1);
    const std::string path = dir / "Game.plp";
    ASSERT_TRUE(Project_save(path.c_str()));
    Handle<Project> reread = NewObject<Project>(0);
    ASSERT_TRUE(reread->Load(path.c_str(), root->contentStorage));
    EXPECT_EQ(reread->screenWidth, 1920);
    EXPECT_EQ(reread->screenHeight, 1080);
    EXPECT_EQ(reread->showGrid, 0) << "the grid switch is not stored";
}

TEST_F(StageCommandsTest, ToolsReportAndNeedAnEditor) {
    // The order of the rows matters, because the expected tool number is counted along with them:
    // region 1, text box 2, zoom 3, mask 4, and selection as 5 % 5 = 0.
    const std::pair<const char*, std::function<void()>> setters[] = {
        {"Tool_set_region", Tool_set_region}, {"Tool_set_textbox", Tool_set_textbox},
        {"Tool_set_zoom", Tool_set_zoom},     {"Tool_set_mask", Tool_set_mask},
        {"Tool_set_selection", Tool_set_selection},
    };
    int32_t expected = 1;
    for (const auto& [name, set] : setters) {
        set();
        EXPECT_EQ(LastEvent(), name);
        EXPECT_EQ(Tool_get_current(), expected % 5) << name;
        ++expected;
    }
    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    EXPECT_EQ(Tool_get_current(), -1) << "a game runs";
    // While the game's root exists these calls have no editor to act on. They must return quietly,
    // and the tool read after play has ended must still be 0, not the zoom tool's 3.
    Tool_set_zoom();
    View_set_zoom(2.0f);
    play.Reset();
    UnregisterAppRoot(GetPlayerPool());
    EXPECT_EQ(Tool_get_current(), 0);
}

TEST_F(StageCommandsTest, AccountInfoReachesTheEditorsAccountOnly) {
    // The first two of the three closing flags go in as 1, yet busy and loginFailed are expected
    // as 0; only the third is carried over, into subscribed.
    Account_set_info(1, "me@example.org", "u-1", "id-token", "2030", "refresh", 10, 3, 1, 1, 0);
    const AccountInfo info = root->accountManager->GetAccountInfo();
    EXPECT_EQ(AccountText(info.idToken), "id-token");
    EXPECT_EQ(AccountText(info.refreshToken), "refresh");
    EXPECT_EQ(AccountText(info.email), "me@example.org");
    EXPECT_EQ(AccountText(info.userId), "u-1");
    EXPECT_EQ(AccountText(info.expiresIn), "2030");
    EXPECT_EQ(info.loginStatus, 0);
    EXPECT_EQ(info.credits, 10);
    EXPECT_EQ(info.usedCredits, 3);
    EXPECT_EQ(info.busy, 0) << "a restored account is never mid-log-in";
    EXPECT_EQ(info.loginFailed, 0);
    EXPECT_EQ(info.subscribed, 0) << "the third flag";
    EXPECT_TRUE(info.loggedIn);
    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    // Sent while the game's root exists, this record must land nowhere: not in the game's account,
    // and not in the editor's, whose token is checked again after play.
    Account_set_info(0, "", "", "other", "", "", 0, 0, 0, 0, 0);
    // A play root may come without an account manager, and then there is nothing to compare.
    if (play->accountManager.IsValid()) {
        EXPECT_NE(AccountText(play->accountManager->GetAccountInfo().idToken), "other");
    }
    play.Reset();
    UnregisterAppRoot(GetPlayerPool());
    EXPECT_EQ(AccountText(root->accountManager->GetAccountInfo().idToken), "id-token");
}

TEST_F(StageCommandsTest, AccountInfoForThePreferences) {
    // Every output starts at a value the call should not produce, 9 or "x", so one that is left
    // unwritten shows up as a failure.
    uint8_t loggedIn = 9, busy = 9, failed = 9, subscribed = 9;
    const char* texts[5] = {"x", "x", "x", "x", "x"};
    int32_t credits = 9, used = 9;
    // Writes into the same variables on each call, so the later calls must also replace what an
    // earlier one left there.
    auto get = [&] {
        Account_get_info(&loggedIn, &texts[0], &texts[1], &texts[2], &texts[3], &texts[4], &credits, &used, &busy,
                         &failed, &subscribed);
    };
    get();
    EXPECT_EQ(loggedIn, 0);
    for (const char* text : texts) EXPECT_EQ(text, nullptr) << "logged out: null texts";
    EXPECT_EQ(credits, 0);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(subscribed, 0);

    Account_set_info(1, "me@example.org", "u-1", "id-token", "2030", "refresh", 10, 3, 0, 0, 1);
    get();
    EXPECT_EQ(loggedIn, 1);
    EXPECT_STREQ(texts[0], "me@example.org");
    EXPECT_STREQ(texts[1], "u-1");
    EXPECT_STREQ(texts[2], "id-token");
    EXPECT_STREQ(texts[3], "2030");
    EXPECT_STREQ(texts[4], "refresh");
    EXPECT_EQ(credits, 10);
    EXPECT_EQ(used, 3);
    EXPECT_EQ(subscribed, 1);
    // Each output is optional; passing null for all of them must not be written through.
    Account_get_info(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);

    // A half record (no refresh token) does not count as logged in.
    Account_set_info(1, "me@example.org", "u-1", "id-token", "2030", "", 10, 3, 0, 0, 1);
    get();
    // The first argument was 1, but the empty refresh token outweighs it.
    EXPECT_EQ(loggedIn, 0);
}

// One object per case. An image decides the kind even when a text is present as well (4), a text
// alone gives 2, and everything else falls back to 1. Bounds that exist already are left as they
// are.
TEST_F(StageCommandsTest, MissingBoundsByKind) {
    Handle<GameObject> image = NewObject<GameObject>(0);
    image->AddComponent<RenderImageComponent>();
    Handle<GameObject> both = NewObject<GameObject>(0);
    both->AddComponent<TextComponent>();
    both->AddComponent<RenderImageComponent>();
    Handle<GameObject> text = NewObject<GameObject>(0);
    text->AddComponent<TextComponent>();
    Handle<GameObject> shaped = NewObject<GameObject>(0);
    // These points set this object apart from the plain one: both get kind 1, but only the one
    // with a shape of its own gets a hit region too.
    shaped->SetBoundsPoints({{0, 0}, {10, 0}, {0, 10}});
    Handle<GameObject> plain = NewObject<GameObject>(0);
    Handle<GameObject> had = NewObject<GameObject>(0);
    // Kind 3 is not a result of any other case here, so overwritten bounds could not pass
    // unnoticed.
    had->AddComponent<RenderBoundsComponent>()->kind = 3;
    for (const auto& o : {image, both, text, shaped, plain, had}) scene->AddObject(o);
    Scene_add_missing_bounds();
    EXPECT_EQ(image->GetComponent<RenderBoundsComponent>()->kind, 4);
    EXPECT_EQ(both->GetComponent<RenderBoundsComponent>()->kind, 4);
    EXPECT_EQ(text->GetComponent<RenderBoundsComponent>()->kind, 2);
    EXPECT_EQ(shaped->GetComponent<RenderBoundsComponent>()->kind, 1);
    EXPECT_TRUE(shaped->GetComponent<HitRegionComponent>().IsValid());
    EXPECT_EQ(plain->GetComponent<RenderBoundsComponent>()->kind, 1);
    EXPECT_FALSE(plain->GetComponent<HitRegionComponent>().IsValid());
    EXPECT_EQ(had->GetComponent<RenderBoundsComponent>()->kind, 3);
    // Still a single component, so no second one was put beside the existing bounds.
    EXPECT_EQ(had->GetComponentCount(), 1);
}

// A setting is unsaved until the project file is written (the settings
// panes write it at once); other changes until a save or until given up.
TEST_F(StageCommandsTest, WhichCommandsMakeTheDocumentUnsaved) {
    // Has no bounds component, which gives Scene_add_missing_bounds something to add when its case
    // runs.
    Handle<GameObject> bare = NewObject<GameObject>(0);
    const std::string file = dir / "Game.plp";
    // The two flags are the expected marks after the command: edits for changes to the document,
    // settings for changes to the project's settings. View, tool and account commands set neither.
    const struct {
        const char* name;
        std::function<void()> run;
        bool edits, settings;
    } cases[] = {
        {"Project_new", Project_new, true, false},
        {"Project_set_info", [] { ProjectInfo info; Project_set_info(&info); }, false, true},
        {"Project_set_resolution", [] { Project_set_resolution(800, 600); }, false, true},
        {"Scene_add_missing_bounds", [&] { scene->AddObject(bare); Scene_add_missing_bounds(); }, true, false},
        {"Grid_set_visible", [] { Grid_set_visible(1); }, false, false},
        {"Ruler_set_visible", [] { Ruler_set_visible(0); }, false, false},
        {"View_set_zoom", [] { View_set_zoom(2.0f); }, false, false},
        {"Tool_set_region", Tool_set_region, false, false},
        {"Account_set_info", [] { Account_set_info(0, "", "", "", "", "", 0, 0, 0, 0, 0); }, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears both marks before each case, so a mark found afterwards belongs to the command
        // that ran. The settings mark needs the save, as giving up edits does not remove it.
        ASSERT_TRUE(Project_save(file.c_str()));
        Project_mark_saved();
        c.run();
        EXPECT_EQ(Project_has_unsaved_edits(), c.edits);
        EXPECT_EQ(Project_has_unsaved_settings(), c.settings);
        EXPECT_EQ(Project_is_dirty(), c.edits || c.settings);
        // Given up, edits count as saved; settings stay until the file is written.
        Project_mark_saved();
        // After Project_new nothing is left unsaved at this point, while after
        // Project_set_resolution the document stays dirty until the save below.
        EXPECT_EQ(Project_is_dirty(), c.settings);
        ASSERT_TRUE(Project_save(file.c_str()));
        EXPECT_FALSE(Project_is_dirty());
    }
}

} // namespace
} // namespace PL::test

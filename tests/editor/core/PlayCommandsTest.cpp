// The play, pause and scene-save commands on the editor root and the play
// root it starts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/KilledChild.h"
#include "support/PipeDeadline.h"
#include "support/TempDir.h"
#include "editor/core/Editor.h"
#include "editor/core/PlayCommands.h"
#include "engine/core/AppRoot.h"
#include "engine/core/GenericStorage.h"
#include "engine/core/HostHooks.h"
#include "engine/core/Log.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/PackageBuilder.h"
#include "engine/core/EventManager.h"
#include "engine/scene/SceneManager.h"
#include "engine/text/TextDatabase.h"
#include "engine/text/TextDatabaseManager.h"

namespace PL {
namespace {

std::vector<std::string> g_errors;
int g_documentChanged = 0;
std::vector<std::pair<std::string, std::string>> g_alerts;

class PlayCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallEditorServiceFactories();
        UnregisterAppRoot(GetPlayerPool());
        UnregisterAppRoot(0);
        g_errors.clear();
        g_documentChanged = 0;
        SetDocumentChangedHook([] { ++g_documentChanged; });
        g_alerts.clear();
        SetAlertHook([](const char* message, const char* detail) { g_alerts.emplace_back(message, detail); });
        SetBreakFunction([] {});
        SetLogCallbacks([](const char*) {}, [](const char* text) { g_errors.push_back(text); });
        std::filesystem::create_directories(dir / "project");
        std::filesystem::create_directories(dir / "user");
        SetAllowedUserFolder((dir / "user").c_str());
        editorRoot = GetEditorAppRoot(true);
        editorRoot->assetDatabase->SetBaseFolder((dir / "project/").c_str());
    }
    void TearDown() override {
        UnregisterAppRoot(GetPlayerPool());
        editorRoot.Reset();
        UnregisterAppRoot(0);
        SetAllowedUserFolder(nullptr);
        SetDocumentChangedHook(nullptr);
        SetAlertHook(nullptr);
        SetLogCallbacks(nullptr, nullptr);
        SetBreakFunction(nullptr);
    }
    bool ErrorMentions(const std::string& text) const {
        for (const std::string& line : g_errors)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    std::string PlayScene() const { return dir / "user/playerScene.pls"; }
    static std::string Bytes(const std::string& path) {
        const std::vector<uint8_t> bytes = ReadBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }
    // The project's text database saved as `saved` and read.
    Handle<TextDatabase> Saved(const std::string& saved) {
        EXPECT_TRUE(WriteBytes(dir / "project/Text Database.txt", saved.data(), saved.size()));
        editorRoot->assetDatabase->Reload("Text Database.txt");
        Handle<TextDatabase> texts = editorRoot->textDatabaseManager->GetCurrent();
        texts->Revert(texts->GetTextAsset());
        return texts;
    }
    // The same, then its greeting typed over and left unsaved.
    Handle<TextDatabase> SavedThenTyped(const std::string& saved, const char* typed) {
        Handle<TextDatabase> texts = Saved(saved);
        texts->SetText("greeting", typed);
        return texts;
    }
    // A kept copy holds the saved bytes, then the record of their count
    // that proves it whole.
    static void ExpectKeptCopyOf(const std::string& path, const std::string& saved) {
        const std::string kept = Bytes(path);
        EXPECT_EQ(kept.substr(0, saved.size()), saved);
        EXPECT_NE(kept.find(std::to_string(saved.size()) + " bytes kept", saved.size()), std::string::npos) << kept;
    }
    // The hidden copies of saved bytes in the project folder.
    std::vector<std::string> KeptCopies() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "project")) {
            const std::string name = entry.path().filename();
            if (name[0] == '.' && name.find(".saved") != std::string::npos) names.push_back(name);
        }
        return names;
    }

    TempDir dir;
    Handle<AppRoot> editorRoot;
};

TEST_F(PlayCommandsTest, AFailedSaveRefusesPlayInsteadOfRunningAStaleFile) {
    // An earlier run left a scene file; the editor root has no current scene.
    ASSERT_TRUE(WriteBytes(PlayScene(), "stale", 5));
    ASSERT_FALSE(editorRoot->sceneManager->GetCurrentAsset().IsValid());
    Player_start(PlayScene().c_str());
    Player_set_language("Default");
    EXPECT_FALSE(HasAppRoot(GetPlayerPool()));
    EXPECT_FALSE(Player_is_running());
    EXPECT_TRUE(ErrorMentions(PlayScene()));
    EXPECT_TRUE(GetCurrentAppRoot() == editorRoot);
    EXPECT_EQ(ReadBytes(PlayScene()).size(), 5u);
}

TEST_F(PlayCommandsTest, PlayStartsFromTheSavedSceneOnceAndEndsCleanly) {
    Scene_new();
    Player_pause();
    Player_start(PlayScene().c_str());
    ASSERT_TRUE(Player_is_running());
    Handle<AppRoot> play = GetCurrentAppRoot();
    EXPECT_EQ(play->GetPool(), GetPlayerPool());
    EXPECT_EQ(play->mode, AppRoot::kModePlayer);
    EXPECT_TRUE(std::filesystem::exists(PlayScene()));
    EXPECT_FALSE(Player_is_paused()); // play starts running
    ASSERT_TRUE(play->sceneManager->GetCurrentAsset().IsValid());

    // A second start makes no second root.
    Player_start(PlayScene().c_str());
    EXPECT_TRUE(GetCurrentAppRoot() == play);

    // The language is the play root's only; an empty name changes nothing.
    editorRoot->textDatabaseManager->Create("French");
    play->textDatabaseManager->Create("French");
    const std::string before = play->textDatabaseManager->GetCurrentName()->CStr();
    Player_set_language("");
    EXPECT_EQ(play->textDatabaseManager->GetCurrentName()->CStr(), before);
    Player_set_language("French");
    EXPECT_STREQ(play->textDatabaseManager->GetCurrentName()->CStr(), "French");
    EXPECT_STRNE(editorRoot->textDatabaseManager->GetCurrentName()->CStr(), "French");

    Player_pause();
    Player_step_frame();
    play.Reset();
    Player_dispose();
    EXPECT_FALSE(Player_is_running());
    EXPECT_FALSE(HasAppRoot(GetPlayerPool()));
    EXPECT_TRUE(GetCurrentAppRoot() == editorRoot);
    EXPECT_FALSE(Player_is_paused());
    EXPECT_FALSE(editorRoot->editor->ConsumeStepFrame());
}

TEST_F(PlayCommandsTest, CommandsWithoutAGameDoNoHarm) {
    Player_stop_sounds();
    Player_dispose();
    Player_set_language("French"); // never makes a play root
    EXPECT_FALSE(HasAppRoot(GetPlayerPool()));
    EXPECT_TRUE(GetCurrentAppRoot() == editorRoot);
    EXPECT_TRUE(g_errors.empty());

    // The pause flag follows the commands.
    Player_pause();
    EXPECT_TRUE(Player_is_paused());
    Player_resume();
    EXPECT_FALSE(Player_is_paused());
}

TEST_F(PlayCommandsTest, APlayerRootCountsAsRunningAndGetsNoSecondRoot) {
    Handle<AppRoot> player = GetPlayerAppRoot(true);
    ASSERT_TRUE(GetCurrentAppRoot() == player);
    EXPECT_TRUE(Player_is_running());
    // A start while it runs makes no second root and saves nothing.
    Player_start(PlayScene().c_str());
    EXPECT_TRUE(GetCurrentAppRoot() == player);
    EXPECT_FALSE(std::filesystem::exists(PlayScene()));
    const int64_t playerId = player.GetId();
    player.Reset();
    Player_dispose();
    EXPECT_FALSE(Player_is_running());
    EXPECT_FALSE(ObjectTable::Instance().IsValidId(playerId)); // released, not kept by a command
}

TEST_F(PlayCommandsTest, PlayIsRefusedWhileAPackageIsExported) {
    Scene_new();
    editorRoot->packageBuilder->busy = 1;
    Player_start(PlayScene().c_str());
    EXPECT_FALSE(HasAppRoot(GetPlayerPool()));
    EXPECT_FALSE(std::filesystem::exists(PlayScene())); // the exported scene is not saved over
    EXPECT_FALSE(g_errors.empty());
    editorRoot->packageBuilder->busy = 0;
    Player_start(PlayScene().c_str());
    EXPECT_TRUE(Player_is_running());
}

TEST_F(PlayCommandsTest, SceneSaveWritesTheTextDatabasesOnlyAfterTheScene) {
    const std::string scene = dir / "project/a.pls";
    EXPECT_FALSE(Scene_save(scene.c_str(), 0)); // no current scene
    EXPECT_FALSE(std::filesystem::exists(scene));

    Scene_new();
    editorRoot->textDatabaseManager->Create("Default");
    Handle<TextDatabase> database = editorRoot->textDatabaseManager->GetCurrent();
    ASSERT_TRUE(database.IsValid());
    database->SetText("greeting", "Hello");
    const std::string textFile = editorRoot->assetDatabase->ResolvePath(database->GetFileName());
    std::filesystem::remove(textFile);

    // A write that fails (no such folder) skips the text databases.
    EXPECT_FALSE(Scene_save((dir / "project/missing/a.pls").c_str(), 0));
    EXPECT_FALSE(std::filesystem::exists(textFile));

    EXPECT_TRUE(Scene_save(scene.c_str(), 0));
    EXPECT_TRUE(std::filesystem::exists(scene));
    EXPECT_TRUE(std::filesystem::exists(textFile));
}

// Play writes the text database holding unsaved edits for the game, which
// shows them; when the game stops its file goes back byte for byte to the
// version last saved and the edits stay unsaved, so only a save writes
// them. A file another program wrote while the game ran keeps that
// program's bytes; an edit undone before Play writes nothing.
TEST_F(PlayCommandsTest, PlayWritesTheEditedTextsForTheGameAndPutsTheFileBackWhenItStops) {
    const std::string file = dir / "project/Text Database.txt";
    const std::string saved = "\xEF\xBB\xBFgreeting = Hello\r\n# the author's note\r\n";
    auto text = [&] { return Bytes(file); };
    Scene_new();
    const struct {
        const char* what;
        const char* typed;
        const char* outside; // what another program writes while the game runs
    } rows[] = {
        {"typed", "Hello there", nullptr},
        {"typed, and the file written by another program meanwhile", "Hello there", "greeting=Theirs\n"},
        {"typed and undone", "Hello", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Handle<TextDatabase> texts = Saved(saved);
        ASSERT_STREQ(texts->GetText("greeting"), "Hello");
        texts->SetText("greeting", "Hello there");
        texts->SetText("greeting", row.typed);
        const bool edited = std::string(row.typed) != "Hello";

        Player_start(PlayScene().c_str());
        ASSERT_TRUE(Player_is_running());
        EXPECT_STREQ(GetCurrentAppRoot()->GetTextDatabase()->GetText("greeting"), row.typed) << "the game shows it";
        EXPECT_EQ(text().find("Hello there") != std::string::npos, edited) << text();
        if (!edited) {
            EXPECT_EQ(text(), saved) << "nothing unsaved: not written";
            EXPECT_EQ(KeptCopies(), std::vector<std::string>{});
        } else {
            // The saved bytes wait beside the file, named after the bytes written over it.
            const std::string played = text();
            const std::string kept =
                KeptCopyPath(file, FileChecksum(reinterpret_cast<const uint8_t*>(played.data()), played.size()));
            EXPECT_EQ(KeptCopies(), std::vector<std::string>{std::filesystem::path(kept).filename()});
            ExpectKeptCopyOf(kept, saved);
        }
        if (row.outside) {
            ASSERT_TRUE(WriteBytes(file, row.outside, std::strlen(row.outside)));
        }
        Player_dispose();
        EXPECT_EQ(text(), row.outside ? std::string(row.outside) : saved);
        EXPECT_EQ(KeptCopies(), std::vector<std::string>{}) << "gone with the game, put back or not";
        EXPECT_EQ(texts->HasUnsavedEdits(), edited);
        EXPECT_STREQ(texts->GetText("greeting"), row.typed);
        EXPECT_EQ(editorRoot->assetDatabase->ChangedOnDisk(file.c_str()), row.outside != nullptr)
            << "only the other program's bytes are another version";
    }

    // Played twice, then saved: the save writes the edit.
    Handle<TextDatabase> texts = SavedThenTyped(saved, "Hello again");
    for (int i = 0; i < 2; ++i) {
        Player_start(PlayScene().c_str());
        Player_dispose();
        EXPECT_EQ(text(), saved);
        EXPECT_EQ(KeptCopies(), std::vector<std::string>{});
    }
    EXPECT_TRUE(Scene_save((dir / "project/a.pls").c_str(), 0));
    EXPECT_NE(text().find("Hello again"), std::string::npos) << text();
    EXPECT_FALSE(texts->HasUnsavedEdits());
}

// A file Stop cannot put back (made read-only during the game) keeps the
// text written for the game; its saved bytes go where the author sees them,
// and the alert says where.
TEST_F(PlayCommandsTest, AFileStopCannotPutBackHasItsSavedVersionKeptInSight) {
    const std::string file = dir / "project/Text Database.txt";
    const std::string saved = "greeting = Hello\n";
    Scene_new();
    Handle<TextDatabase> texts = SavedThenTyped(saved, "Hello there");
    Player_start(PlayScene().c_str());
    ASSERT_TRUE(Player_is_running());
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    Player_dispose();
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_NE(Bytes(file).find("Hello there"), std::string::npos);
    EXPECT_EQ(Bytes(file + ".saved-before-play"), saved);
    EXPECT_EQ(KeptCopies(), std::vector<std::string>{});
    ASSERT_EQ(g_alerts.size(), 1u);
    EXPECT_EQ(g_alerts[0].first,
              "The text database \xE2\x80\x9C" + file + "\xE2\x80\x9D could not be put back as last saved after play.");
    EXPECT_NE(g_alerts[0].second.find("Its last saved version is kept in \xE2\x80\x9C" + file +
                                      ".saved-before-play\xE2\x80\x9D."),
              std::string::npos)
        << g_alerts[0].second;
    EXPECT_TRUE(texts->HasUnsavedEdits());
}

// Another program writes the database while the game plays the author's
// unsaved edits. The file holds an edited or added entry where it has the
// entry's key with the text Play wrote, a removed one where it lacks the
// key: an edited entry counts once, however the file is laid out, and an
// emptied, truncated or removed file holds none. The keys it holds and lacks
// are named.
TEST_F(PlayCommandsTest, AChangedFileHoldsWhatItHasOfEachEntryPlayWrote) {
    const std::string file = dir / "project/Text Database.txt";
    const std::string saved = "### Names\nhero = Ann\nvillain = Bob ## the rival\n## a note\nplace = Paris\n";
    using Keys = std::vector<std::string>;
    const auto typeHero = [](TextDatabase& texts) { texts.SetText("hero", "Ann E1"); };
    const auto removeVillain = [](TextDatabase& texts) { texts.RemoveKey("villain"); };
    const auto addSidekick = [](TextDatabase& texts) { texts.SetText("sidekick", "Cy"); };
    const auto moveVillain = [](TextDatabase& texts) {
        const int order[] = {0, 2, 1, 3, 4};
        const char* const folders[] = {"Names", "Names", "Names", "Names", "Names"};
        texts.SetOrder(order, folders, 5);
    };
    const struct {
        const char* what;
        std::function<void(TextDatabase&)> edit;
        std::function<std::optional<std::string>(const std::string& played)> theirs; // none: removed
        PlayedEdits held;
        Keys heldKeys, lostKeys;
    } rows[] = {
        {"Play's write with a line appended", typeHero,
         [](const std::string& played) { return played + "extra = 1\n"; }, PlayedEdits::kAllHeld, {"hero"}, {}},
        {"another version copied over", typeHero,
         [](const std::string&) { return "### Names\nhero = Anna\nvillain = Bob ## the rival\n"; },
         PlayedEdits::kNoneHeld, {}, {"hero"}},
        {"the saved version copied back", typeHero, [&saved](const std::string&) { return saved; },
         PlayedEdits::kNoneHeld, {}, {"hero"}},
        {"truncated to 0 bytes", typeHero, [](const std::string&) { return ""; }, PlayedEdits::kNoneHeld, {}, {"hero"}},
        {"blank lines only", typeHero, [](const std::string&) { return "\n  \r\n\n"; }, PlayedEdits::kNoneHeld, {},
         {"hero"}},
        {"removed", typeHero, [](const std::string&) { return std::nullopt; }, PlayedEdits::kNoneHeld, {}, {"hero"}},
        {"Play's entries written again in another layout", typeHero,
         [](const std::string&) { return "\xEF\xBB\xBF### Names\r\nhero=Ann E1\r\n\r\nvillain=Bob##the rival\r\n"; },
         PlayedEdits::kAllHeld, {"hero"}, {}},
        {"the edited entry moved to another folder", typeHero,
         [](const std::string&) { return "### Others\nhero = Ann E1\n"; }, PlayedEdits::kAllHeld, {"hero"}, {}},
        {"two entries edited, the other program keeps one",
         [](TextDatabase& texts) {
             texts.SetText("hero", "Ann E1");
             texts.SetText("villain", "Bob E2");
         },
         [](const std::string&) { return "### Names\nhero = Ann E1\nvillain = Bobby ## the rival\n"; },
         PlayedEdits::kSomeHeld, {"hero"}, {"villain"}},
        {"a comment edited, the file has the new one",
         [](TextDatabase& texts) { texts.SetComment("villain", "the foe"); },
         [](const std::string&) { return "villain = Bob ## the foe\n"; }, PlayedEdits::kAllHeld, {"villain"}, {}},
        {"a comment edited, the file has the old one",
         [](TextDatabase& texts) { texts.SetComment("villain", "the foe"); },
         [&saved](const std::string&) { return saved; }, PlayedEdits::kNoneHeld, {}, {"villain"}},
        {"an entry removed, the file lacks it", removeVillain,
         [](const std::string&) { return "hero = Ann\nplace = Rome\n"; }, PlayedEdits::kAllHeld, {"villain"}, {}},
        {"an entry removed, the file has it", removeVillain, [&saved](const std::string&) { return saved; },
         PlayedEdits::kNoneHeld, {}, {"villain"}},
        {"an entry removed, the file emptied", removeVillain, [](const std::string&) { return ""; },
         PlayedEdits::kNoneHeld, {}, {"villain"}},
        {"an entry added, the file has it with its value", addSidekick,
         [&saved](const std::string&) { return saved + "sidekick = Cy\n"; }, PlayedEdits::kAllHeld, {"sidekick"}, {}},
        {"an entry added, the file has it with another value", addSidekick,
         [&saved](const std::string&) { return saved + "sidekick = Dee\n"; }, PlayedEdits::kNoneHeld, {},
         {"sidekick"}},
        {"an edit and a removal, the file holds the removal",
         [&](TextDatabase& texts) {
             typeHero(texts);
             removeVillain(texts);
         },
         [](const std::string&) { return "### Names\nhero = Ann\nplace = Paris\n"; }, PlayedEdits::kSomeHeld,
         {"villain"}, {"hero"}},
        {"an entry moved, the file in Play's order with a line appended", moveVillain,
         [](const std::string& played) { return played + "extra = 1\n"; }, PlayedEdits::kAllHeld, {}, {}},
        {"an entry moved, the file in the saved order", moveVillain, [&saved](const std::string&) { return saved; },
         PlayedEdits::kNoneHeld, {}, {}},
    };
    Scene_new();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Handle<TextDatabase> texts = Saved(saved);
        row.edit(*texts);
        Player_start(PlayScene().c_str());
        ASSERT_TRUE(Player_is_running());
        const std::string played = Bytes(file);
        ASSERT_NE(played, saved) << "Play wrote the edit";
        if (const std::optional<std::string> theirs = row.theirs(played)) {
            ASSERT_TRUE(WriteBytes(file, theirs->data(), theirs->size()));
        } else {
            ASSERT_TRUE(std::filesystem::remove(file));
        }
        Keys heldKeys{"stale"}, lostKeys{"stale"};
        EXPECT_EQ(Player_changed_file_holds(file.c_str(), &heldKeys, &lostKeys), row.held);
        EXPECT_EQ(heldKeys, row.heldKeys);
        EXPECT_EQ(lostKeys, row.lostKeys);
        Player_dispose();
        texts->Revert(texts->GetTextAsset());
    }
}

// An entry emptied for the game is held by a file that has its key with no
// text, whatever ends its lines: Play's own line ends, the other style, or a
// blank after the '='. One that has the key with a text lacks it.
TEST_F(PlayCommandsTest, AnEmptiedEntryIsHeldWhereTheFileHasItsKeyWithNoText) {
    const std::string file = dir / "project/Text Database.txt";
    auto withEnds = [](std::string text, const char* lineEnd) {
        std::string out;
        for (char c : text) out += c == '\n' ? std::string(lineEnd) : std::string(1, c);
        return out;
    };
    Scene_new();
    for (const char* saved : {"\r\n", "\n"}) {
        const char* other = saved[0] == '\r' ? "\n" : "\r\n";
        const struct {
            const char* what;
            std::string theirs;
            PlayedEdits held;
        } rows[] = {
            {"the other line ends", withEnds("hero=\nplace=Paris\n", other), PlayedEdits::kAllHeld},
            {"Play's line ends", withEnds("hero=\nplace=Paris\n", saved), PlayedEdits::kAllHeld},
            {"a blank after the '='", withEnds("hero= \nplace=Paris\n", other), PlayedEdits::kAllHeld},
            {"no final line end", "place=Paris\nhero=", PlayedEdits::kAllHeld},
            {"the text back", withEnds("hero=Ann\nplace=Paris\n", other), PlayedEdits::kNoneHeld},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(saved[0] == '\r' ? "saved with CR LF, " : "saved with LF, ") + row.what);
            Saved(withEnds("hero=Ann\nplace=Paris\n", saved))->SetText("hero", "");
            Player_start(PlayScene().c_str());
            ASSERT_TRUE(Player_is_running());
            ASSERT_EQ(Bytes(file), withEnds("hero=\nplace=Paris\n", saved)) << "Play wrote the emptied entry";
            ASSERT_TRUE(WriteBytes(file, row.theirs.data(), row.theirs.size()));
            std::vector<std::string> heldKeys, lostKeys;
            EXPECT_EQ(Player_changed_file_holds(file.c_str(), &heldKeys, &lostKeys), row.held);
            const std::vector<std::string> hero{"hero"};
            EXPECT_EQ(row.held == PlayedEdits::kAllHeld ? heldKeys : lostKeys, hero);
            Player_dispose();
        }
    }
}

// A project with no text database file, played with no text edited: Play
// writes none, and none is there after the game stops.
TEST_F(PlayCommandsTest, PlayMakesNoFileForADatabaseWithoutEdits) {
    const std::string file = dir / "project/Text Database.txt";
    Scene_new();
    Handle<TextDatabase> texts = editorRoot->textDatabaseManager->GetCurrent();
    ASSERT_TRUE(texts.IsValid());
    ASSERT_FALSE(std::filesystem::exists(file));
    Player_start(PlayScene().c_str());
    ASSERT_TRUE(Player_is_running());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_STREQ(GetCurrentAppRoot()->GetTextDatabase()->GetText("greeting"), "");
    Player_dispose();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(KeptCopies(), std::vector<std::string>{});
    // An edit is written for the game, as before.
    texts->SetText("greeting", "Hi");
    Player_start(PlayScene().c_str());
    EXPECT_STREQ(GetCurrentAppRoot()->GetTextDatabase()->GetText("greeting"), "Hi");
    Player_dispose();
    EXPECT_EQ(Bytes(file), "greeting=Hi\n");
}

// The editor killed while the game plays: the file holds the text typed
// for the game, the saved bytes wait beside it. The next opening of the
// project puts the file back and says so, even after the temporaries'
// cleanup; a file another program changed or removed since, or that is a
// pipe now, is left as it is and never waited on, its saved bytes moved
// where the author sees them (no file of that name written over), and told.
// A kept copy whose record does not prove it whole (cut, emptied, an earlier
// version's without a record) or that is a folder or a pipe now is never
// written over the file nor waited on: both stay as they are, and the alert
// says the file still holds the unsaved text, and where the copy is.
// A database that had no file before Play keeps the one Play gave it.
TEST_F(PlayCommandsTest, AnEditorKilledWhilePlayingLeavesTheSavedTextsForTheNextOpening) {
    const std::string folder = dir / "project";
    const std::string file = folder + "/Text Database.txt";
    const std::string inSight = file + ".saved-before-play";
    const std::string saved = "greeting = Hello\r\n# the author's note\r\n";
    const std::string theirs = "greeting=Theirs\n";
    const std::string putBack = "The text database \xE2\x80\x9CText Database.txt\xE2\x80\x9D was put back as last saved.";
    const std::string notPutBack =
        "The text database \xE2\x80\x9CText Database.txt\xE2\x80\x9D was not put back as last saved.";
    // The one kept copy, once the child is killed.
    auto keptCopy = [&] { return folder + "/" + KeptCopies().at(0); };
    auto replaceCopy = [&](test::OtherKind kind) {
        const std::string copy = keptCopy();
        std::filesystem::remove(copy);
        test::MakeOtherKind(copy, kind);
    };
    const char* const unproven = "cannot be proven whole (cut short, emptied, or kept without a record)";
    const struct {
        const char* what;
        std::function<void()> meanwhile; // between the kill and the opening
        const char* message;             // the alert's; none when nothing is to be told
        const char* why;                 // in its detail, for a file left as it is
        const char* keptIn;              // where the saved bytes are then
        const char* copyWhy = nullptr;   // the kept copy stays where it is, for this
    } rows[] = {
        {"nothing", [] {}, putBack.c_str(), nullptr, nullptr},
        // Killed after the saved bytes were kept, before Play wrote the file.
        {"the file as saved", [&] { WriteBytes(file, saved.data(), saved.size()); }, nullptr, nullptr, nullptr},
        {"the temporaries' cleanup", [&] { RemoveLeftoverTemporaries(folder.c_str()); }, putBack.c_str(), nullptr,
         nullptr},
        // A sandbox's pids start over: the next editor may have the killed one's.
        {"an editor of the killed one's pid",
         [&] {
             const std::string name = KeptCopies().at(0);
             const size_t pid = name.rfind(".saved") + 6, end = name.find('.', pid);
             const std::string mine = name.substr(0, pid) + std::to_string(getpid()) + name.substr(end);
             std::filesystem::rename(folder + "/" + name, folder + "/" + mine);
         },
         putBack.c_str(), nullptr, nullptr},
        {"another program's write", [&] { WriteBytes(file, theirs.data(), theirs.size()); }, notPutBack.c_str(),
         "was changed by another program since, and is left as it is", "Text Database.txt.saved-before-play"},
        {"another program's write, a copy in sight from before",
         [&] {
             WriteBytes(file, theirs.data(), theirs.size());
             WriteBytes(inSight, "older", 5);
         },
         notPutBack.c_str(), "was changed by another program since", "Text Database.txt.saved-before-play-2"},
        {"another program's removal", [&] { std::filesystem::remove(file); }, notPutBack.c_str(),
         "was removed by another program since", "Text Database.txt.saved-before-play"},
        {"a pipe where the file was",
         [&] {
             std::filesystem::remove(file);
             test::MakeOtherKind(file, test::OtherKind::kPipe);
         },
         notPutBack.c_str(), "can no longer be read", "Text Database.txt.saved-before-play"},
        {"the kept copy cut to half",
         [&] { std::filesystem::resize_file(keptCopy(), std::filesystem::file_size(keptCopy()) / 2); },
         notPutBack.c_str(), "still holds them, and is left as it is", nullptr, unproven},
        {"the kept copy cut by its last byte",
         [&] { std::filesystem::resize_file(keptCopy(), std::filesystem::file_size(keptCopy()) - 1); },
         notPutBack.c_str(), "still holds them, and is left as it is", nullptr, unproven},
        {"a byte of the kept copy changed",
         [&] {
             std::string copy = Bytes(keptCopy());
             copy[saved.size() / 2] ^= 1;
             WriteBytes(keptCopy(), copy.data(), copy.size());
         },
         notPutBack.c_str(), "still holds them, and is left as it is", nullptr, unproven},
        {"the kept copy emptied", [&] { std::filesystem::resize_file(keptCopy(), 0); }, notPutBack.c_str(),
         "still holds them, and is left as it is", nullptr, unproven},
        {"the kept copy as an earlier version kept it, without a record",
         [&] { WriteBytes(keptCopy(), saved.data(), saved.size()); }, notPutBack.c_str(),
         "still holds them, and is left as it is", nullptr, unproven},
        {"the kept copy cut, the file changed by another program",
         [&] {
             std::filesystem::resize_file(keptCopy(), saved.size() / 2);
             WriteBytes(file, theirs.data(), theirs.size());
         },
         notPutBack.c_str(), "was changed by another program since, and is left as it is", nullptr, unproven},
        // Killed before Play wrote the file: a copy of what it holds loses nothing.
        {"an earlier version's copy, the file as saved",
         [&] {
             WriteBytes(keptCopy(), saved.data(), saved.size());
             WriteBytes(file, saved.data(), saved.size());
         },
         nullptr, nullptr, nullptr},
        {"a folder in the kept copy's place", [&] { replaceCopy(test::OtherKind::kFolder); }, notPutBack.c_str(),
         "still holds them, and is left as it is", nullptr, "is a folder, not a copy of it"},
        {"a pipe in the kept copy's place", [&] { replaceCopy(test::OtherKind::kPipe); }, notPutBack.c_str(),
         "still holds them, and is left as it is", nullptr, "is a named pipe, not a copy of it"},
    };
    // Plays in a child process, killed once the game runs; its pid.
    auto killedWhilePlaying = [this] {
        return test::KilledAfter([this] {
            Player_start(PlayScene().c_str());
            return Player_is_running();
        });
    };
    Scene_new();
    Handle<TextDatabase> texts = editorRoot->textDatabaseManager->GetCurrent();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove(file);
        for (const std::string& name : {inSight, inSight + "-2"}) std::filesystem::remove(name);
        for (const std::string& name : KeptCopies()) std::filesystem::remove_all(folder + "/" + name);
        texts = SavedThenTyped(saved, "Hello KILL1");
        const pid_t child = killedWhilePlaying();
        ASSERT_GT(child, 0) << "the game did not start, or was not killed";
        const std::string played = Bytes(file);
        EXPECT_NE(played.find("Hello KILL1"), std::string::npos) << played;
        const std::vector<std::string> kept = KeptCopies();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].rfind(".Text Database.txt.saved" + std::to_string(child) + ".", 0), 0u) << kept[0];
        ExpectKeptCopyOf(folder + "/" + kept[0], saved);
        row.meanwhile();
        const std::string before = std::filesystem::is_regular_file(file) ? Bytes(file) : std::string();
        const std::string keptPath = folder + "/" + kept[0];
        const std::string keptBefore = std::filesystem::is_regular_file(keptPath) ? Bytes(keptPath) : std::string();

        g_alerts.clear();
        EXPECT_TRUE(test::EndsWithin({file, keptPath}, [&] { Project_put_back_played_texts(folder.c_str()); }))
            << "waited on the pipe";
        if (row.copyWhy) {
            ASSERT_EQ(g_alerts.size(), 1u);
            EXPECT_EQ(g_alerts[0].first, row.message);
            const std::string& detail = g_alerts[0].second;
            EXPECT_NE(detail.find(std::string("\xE2\x80\x9CText Database.txt\xE2\x80\x9D ") + row.why + "; the copy of "
                                  "its last saved version in \xE2\x80\x9C" + kept[0] + "\xE2\x80\x9D " + row.copyWhy +
                                  ", and stays there."),
                      std::string::npos)
                << detail;
            EXPECT_EQ(Bytes(file), before) << "not written over";
            EXPECT_EQ(KeptCopies(), kept) << "left where it is";
            if (std::filesystem::is_regular_file(keptPath)) {
                EXPECT_EQ(Bytes(keptPath), keptBefore);
            }
            EXPECT_FALSE(std::filesystem::exists(inSight));
            continue;
        }
        EXPECT_EQ(KeptCopies(), std::vector<std::string>{});
        if (!row.message) {
            EXPECT_TRUE(g_alerts.empty());
            EXPECT_EQ(Bytes(file), saved);
            EXPECT_FALSE(std::filesystem::exists(inSight));
            continue;
        }
        ASSERT_EQ(g_alerts.size(), 1u);
        EXPECT_EQ(g_alerts[0].first, row.message);
        EXPECT_EQ(g_alerts[0].second.rfind("The editor ended while the game played", 0), 0u) << g_alerts[0].second;
        if (!row.why) {
            EXPECT_EQ(Bytes(file), saved);
            EXPECT_FALSE(std::filesystem::exists(inSight));
            continue;
        }
        EXPECT_NE(g_alerts[0].second.find(std::string("\xE2\x80\x9CText Database.txt\xE2\x80\x9D ") + row.why),
                  std::string::npos)
            << g_alerts[0].second;
        EXPECT_NE(g_alerts[0].second.find(std::string("its last saved version is kept in \xE2\x80\x9C") + row.keptIn +
                                          "\xE2\x80\x9D."),
                  std::string::npos)
            << g_alerts[0].second;
        EXPECT_EQ(Bytes(folder + "/" + row.keptIn), saved);
        if (std::string(row.keptIn) != "Text Database.txt.saved-before-play") {
            EXPECT_EQ(Bytes(inSight), "older") << "not written over";
        }
        if (std::filesystem::is_regular_file(file)) {
            EXPECT_EQ(Bytes(file), before) << "the other program's version stays";
        } else {
            EXPECT_EQ(std::filesystem::exists(file), std::string(row.what).find("pipe") != std::string::npos);
        }
    }
    std::filesystem::remove(file);
    for (const std::string& name : KeptCopies()) std::filesystem::remove_all(folder + "/" + name);

    // A database without a file: Play gives it one as its first edit would,
    // and that file stays.
    editorRoot->textDatabaseManager->Create("French");
    Handle<TextDatabase> french = editorRoot->textDatabaseManager->GetDatabase("French");
    ASSERT_TRUE(french.IsValid());
    const std::string frenchFile = folder + "/Text Database (French).txt";
    std::filesystem::remove(frenchFile);
    french->SetText("greeting", "Salut KILL1");
    ASSERT_GT(killedWhilePlaying(), 0);
    const std::string made = Bytes(frenchFile);
    EXPECT_NE(made.find("Salut KILL1"), std::string::npos) << made;
    EXPECT_EQ(KeptCopies(), std::vector<std::string>{});
    g_alerts.clear();
    Project_put_back_played_texts(folder.c_str());
    EXPECT_TRUE(g_alerts.empty());
    EXPECT_EQ(Bytes(frenchFile), made);
}

// A text database that cannot be written fails the save and is named; the
// scene itself was written, so play still starts from it.
TEST_F(PlayCommandsTest, ASceneSaveWhoseTextDatabaseFailsReportsIt) {
    Scene_new();
    Handle<TextDatabase> database = editorRoot->textDatabaseManager->GetCurrent();
    ASSERT_TRUE(database.IsValid());
    database->SetText("greeting", "Hello");
    const std::string textFile = editorRoot->assetDatabase->ResolvePath(database->GetFileName());
    std::filesystem::remove(textFile);
    std::filesystem::create_directories(textFile); // no file can be renamed over a folder

    const std::string scene = dir / "project/a.pls";
    EXPECT_FALSE(Scene_save(scene.c_str(), 0));
    EXPECT_STREQ(Scene_save_failed_file(), database->GetFileName());
    EXPECT_TRUE(std::filesystem::exists(scene));

    EXPECT_FALSE(Scene_save((dir / "project/missing/a.pls").c_str(), 0));
    EXPECT_EQ(std::string(Scene_save_failed_file()), dir / "project/missing/a.pls");

    std::filesystem::remove(textFile);
    EXPECT_TRUE(Scene_save(scene.c_str(), 0));
    EXPECT_STREQ(Scene_save_failed_file(), "");

    std::filesystem::remove(textFile);
    std::filesystem::create_directories(textFile);
    Player_start(PlayScene().c_str());
    EXPECT_TRUE(Player_is_running());
    EXPECT_STREQ(Player_start_refusal(), "");
}

// Why play was refused, in words the editor shows the author.
TEST_F(PlayCommandsTest, ARefusedPlaySaysWhy) {
    Player_start(PlayScene().c_str()); // no current scene: nothing to save
    EXPECT_NE(std::string(Player_start_refusal()).find(PlayScene()), std::string::npos) << Player_start_refusal();
    Scene_new();
    editorRoot->packageBuilder->busy = 1;
    Player_start(PlayScene().c_str());
    EXPECT_NE(std::string(Player_start_refusal()).find("export"), std::string::npos) << Player_start_refusal();
    editorRoot->packageBuilder->busy = 0;
    Player_start(PlayScene().c_str());
    EXPECT_TRUE(Player_is_running());
    EXPECT_STREQ(Player_start_refusal(), "");
}

// A database whose saved bytes cannot be kept is not written over for the
// game: the game plays with its texts as last saved, and the author is told.
TEST_F(PlayCommandsTest, ATextDatabaseNotWrittenForTheGameIsTold) {
    const std::string file = dir / "project/Text Database.txt";
    const std::string saved = "greeting = Hello\n";
    auto text = [&] { return Bytes(file); };
    Scene_new();
    Handle<TextDatabase> texts = SavedThenTyped(saved, "Hello there");

    // Played once to learn the bytes Play writes, and so the kept copy's name.
    Player_start(PlayScene().c_str());
    ASSERT_TRUE(Player_is_running());
    EXPECT_STREQ(Player_start_warning(), "");
    const std::string played = text();
    Player_dispose();
    ASSERT_EQ(text(), saved);

    // Something else in the kept copy's place: the saved bytes cannot be kept.
    const std::string kept =
        KeptCopyPath(file, FileChecksum(reinterpret_cast<const uint8_t*>(played.data()), played.size()));
    ASSERT_TRUE(std::filesystem::create_directory(kept));
    Player_start(PlayScene().c_str());
    ASSERT_TRUE(Player_is_running()) << "the game still plays";
    EXPECT_NE(std::string(Player_start_warning()).find("\xE2\x80\x9CText Database.txt\xE2\x80\x9D"), std::string::npos)
        << Player_start_warning();
    EXPECT_EQ(text(), saved) << "not written over unkept";
    EXPECT_TRUE(std::filesystem::is_directory(kept));
    Player_dispose();
    EXPECT_EQ(text(), saved);
    EXPECT_TRUE(texts->HasUnsavedEdits());
    EXPECT_STREQ(texts->GetText("greeting"), "Hello there");
    std::filesystem::remove(kept);
}

TEST_F(PlayCommandsTest, TheDebugManagerReportsEachSceneChangeOfTheRunningGameOnly) {
    Scene_new();
    const std::string other = dir / "project/other.pls";
    ASSERT_TRUE(Scene_save(other.c_str(), 0));
    Scene_new();
    g_documentChanged = 0;
    Player_start(PlayScene().c_str());
    ASSERT_TRUE(Player_is_running());
    EXPECT_EQ(g_documentChanged, 1); // the play root's first scene
    ASSERT_TRUE(Load_scene(other.c_str()));
    EXPECT_EQ(g_documentChanged, 2);
    Handle<AppRoot> play = GetCurrentAppRoot();
    ASSERT_TRUE(play->debugManager.IsValid());
    const int64_t receiverId = play->debugManager->receiver.GetId();
    play.Reset();
    Player_dispose();
    // The receiver went with the game: nothing reaches the gone manager.
    EXPECT_FALSE(ObjectTable::Instance().IsValidId(receiverId));
}

TEST_F(PlayCommandsTest, TheDebugManagerLeavesTheEventManagerWhenItGoes) {
    Scene_new();
    Player_start(PlayScene().c_str());
    Handle<AppRoot> play = GetCurrentAppRoot();
    ASSERT_TRUE(play->debugManager.IsValid());
    Handle<EventManager> events = play->eventManager;
    const int64_t type = EventTypeOf(SceneChangedEvent::kType);
    ASSERT_NE(events->FindReceivers(type), nullptr);
    const size_t withManager = events->FindReceivers(type)->size();
    play->debugManager.Reset(); // the last hold: the manager shuts down
    EXPECT_EQ(events->FindReceivers(type)->size(), withManager - 1);
    g_documentChanged = 0;
    Scene_new();
    EXPECT_EQ(g_documentChanged, 0);
    play.Reset();
    events.Reset();
    Player_dispose();
}

} // namespace
} // namespace PL

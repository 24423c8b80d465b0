// The text database pane's commands over two small database files: every
// edit's undo step gives back the very bytes of each file, the usage events
// and dirty marks, the edge cases of keys, orders and names, and the
// project refresh that keeps the databases in step with the folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "StageWorld.h"
#include "TextDBFiles.h"
#include "editor/core/AssetCommands.h"
#include "editor/core/Commands.h"
#include "editor/core/GenerationCommands.h"
#include "editor/core/InspectorCommands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/StageCommands.h"
#include "editor/ui/DataPaneModel.h"
#include "editor/core/TextDBCheckpoint.h"
#include "editor/core/TextDBCommands.h"
#include "engine/core/HostHooks.h"
#include "engine/core/Fields.h"
#include "engine/scene/SceneManager.h"
#include "engine/text/TextComponent.h"
#include "engine/text/TextDatabase.h"
#include "engine/text/TextDatabaseManager.h"
#include "support/TempDir.h"

namespace PL::test {
namespace {

std::string Str(const char* s) { return s ? s : "(null)"; }

class TextDBCommandsTest : public StageWorld {
protected:
    void SetUp() override {
        StageWorld::SetUp();
        root->assetDatabase->SetBaseFolder(dir.Path().c_str());
        Write("Text Database.txt", kDefaultFile);
        Write("Text Database (French).txt", kFrenchFile);
        Refresh();
        root->undoManager->Clear();
        Project_mark_saved();
    }

    void Write(const std::string& name, const std::string& text) const { std::ofstream(dir / name) << text; }

    void Refresh() { RegisterTextDatabaseFiles(dir.Path()); }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        const char* const* list = TextDB_get_names();
        for (int32_t i = 0; i < TextDB_get_count(); ++i) names.emplace_back(list[i]);
        return names;
    }

    // Every database written to its file, and the files read back.
    std::map<std::string, std::string> SavedFiles() {
        std::map<std::string, std::string> files;
        for (const Handle<TextDatabase>& database : root->textDatabaseManager->GetDatabases()) {
            EXPECT_TRUE(database->SaveToFile()) << database->GetName();
            const std::vector<uint8_t> bytes = ReadBytes(dir / database->GetFileName());
            files[database->GetName()] = std::string(bytes.begin(), bytes.end());
        }
        return files;
    }

    Handle<TextDatabase> Database(const char* name) { return root->textDatabaseManager->GetDatabase(name); }
    std::string ReadText(const std::string& name) const {
        const std::vector<uint8_t> bytes = ReadBytes(dir / name);
        return std::string(bytes.begin(), bytes.end());
    }

    TempDir dir;
};

struct Command {
    const char* what;
    const char* label;
    std::function<void()> run;
};

// Every edit that pushes an undo step, on a key that exists and one that is
// missing, in "Default" and in "French".
std::vector<Command> StepCommands() {
    return {
        {"text, key present, Default", "Change text", [] { TextDB_set_value("Default", "quit", "Leave"); }},
        {"text, key missing, Default", "Change text", [] { TextDB_set_value("Default", "credits", "Credits"); }},
        {"text, key present, French", "Change text", [] { TextDB_set_value("French", "start", "Jouer"); }},
        {"text, key missing, French", "Change text", [] { TextDB_set_value("French", "quit", "Quitter"); }},
        {"comment, key present, Default", "Change comment", [] { TextDB_set_comment("Default", "start", "big"); }},
        {"comment, key missing, Default", "Change comment", [] { TextDB_set_comment("Default", "new", "later"); }},
        // Own comment none, "Default"'s is not French's to get back.
        {"comment, key present, French", "Change comment", [] { TextDB_set_comment("French", "start", "court"); }},
        {"comment, key missing, French", "Change comment", [] { TextDB_set_comment("French", "quit", "bref"); }},
        {"folder, key present, Default", "Change folder", [] { TextDB_set_folder("Default", "end", "Menu"); }},
        {"folder, key missing, Default", "Change folder", [] { TextDB_set_folder("Default", "new", "Later"); }},
        {"folder, key present, French", "Change folder", [] { TextDB_set_folder("French", "intro", "Menu"); }},
        {"folder, key missing, French", "Change folder", [] { TextDB_set_folder("French", "quit", "Fin"); }},
        {"rename", "Change key", [] { TextDB_rename_key("Default", "start", "begin"); }},
        {"remove value, Default", "Remove text", [] { TextDB_remove_value("Default", "start"); }},
        {"remove value, French", "Remove text", [] { TextDB_remove_value("French", "start"); }},
        {"remove key from all", "Remove text", [] { TextDB_remove_key_from_all("intro"); }},
        {"move", "Move key/folder",
         [] {
             // "Default" has 7 entries; "end" moves to the top, into "Menu".
             const int32_t order[] = {6, 0, 1, 2, 3, 4, 5};
             const char* folders[] = {"Menu", "", "Menu", "Menu", "Menu", "Story", "Story"};
             const int32_t undo[] = {1, 2, 3, 4, 5, 6, 0};
             const char* undoFolders[] = {"", "Menu", "Menu", "Menu", "Story", "Story", "Story"};
             TextDB_update_textdatabase(undo, undoFolders, order, folders, 7);
         }},
    };
}

TEST_F(TextDBCommandsTest, EveryStepUndoesAndRedoesToTheSameBytes) {
    for (const Command& command : StepCommands()) {
        SCOPED_TRACE(command.what);
        const std::map<std::string, std::string> before = SavedFiles();
        const int32_t current = root->undoManager->GetCurrentIndex();
        command.run();
        ASSERT_EQ(root->undoManager->GetCurrentIndex(), current + 1) << "one step";
        ASSERT_EQ(root->undoManager->GetCheckpointCount(), current + 2);
        EXPECT_EQ(Str(root->undoManager->GetUndoName()), command.label);
        const std::map<std::string, std::string> after = SavedFiles();
        EXPECT_NE(after, before) << "the command changed a file";
        Edit_Undo();
        EXPECT_EQ(SavedFiles(), before);
        Edit_Redo();
        EXPECT_EQ(SavedFiles(), after);
        Edit_Undo();
        EXPECT_EQ(SavedFiles(), before);
    }
}

TEST_F(TextDBCommandsTest, ANewKeysCommentOrFolderComesBackOnRedoAndDefaultIsLeftAlone) {
    const std::string defaults = SavedFiles()["Default"];
    TextDB_set_comment("French", "quit", "bref");
    TextDB_set_folder("French", "credits", "Fin");
    Edit_Undo();
    Edit_Undo();
    EXPECT_FALSE(TextDB_has_key("French", "quit"));
    Edit_Redo();
    Edit_Redo();
    EXPECT_STREQ(TextDB_get_comment("French", "quit"), "bref");
    EXPECT_STREQ(Database("French")->GetFolder("credits"), "Fin");
    EXPECT_FALSE(TextDB_has_key("Default", "credits"));
    EXPECT_EQ(SavedFiles()["Default"], defaults);
}

TEST_F(TextDBCommandsTest, UndoGivesAnotherDatabaseNoComment) {
    TextDB_set_comment("French", "start", "court");
    TextDB_remove_value("French", "intro");
    Edit_Undo();
    Edit_Undo();
    EXPECT_STREQ(TextDB_get_comment("French", "start"), "") << "French had none of its own";
    EXPECT_STREQ(TextDB_get_comment("Default", "start"), "on the title screen");
}

TEST_F(TextDBCommandsTest, InAPlayRootTheGameChangesAndTheEditorDoesNot) {
    const int32_t count = root->undoManager->GetCheckpointCount();
    const int32_t serial = root->undoManager->GetCurrentSerial();
    const std::map<std::string, std::string> editorFiles = SavedFiles();
    Project_mark_saved();
    std::vector<Command> rows = StepCommands();
    rows.push_back({"add folder", nullptr, [] { TextDB_add_folder("Default", "Extras"); }});
    for (const Command& command : rows) {
        SCOPED_TRACE(command.what);
        // Each row in a game started afresh from the files. The game's
        // databases read the editor's text assets, which its edits rewrite.
        UnregisterAppRoot(GetPlayerPool());
        SavedFiles();
        Handle<AppRoot> play = GetPlayModeAppRoot(true);
        ASSERT_TRUE(play->textDatabaseManager.IsValid());
        play->assetDatabase->SetBaseFolder(dir.Path().c_str());
        NewScene(play);
        auto text = [&] {
            std::string all;
            for (const char* name : {"Default", "French"})
                all += play->textDatabaseManager->GetDatabase(name)->BuildFileText() + "|";
            return all;
        };
        const std::string before = text();
        command.run();
        EXPECT_NE(text(), before) << "the running game's texts changed";
        EXPECT_EQ(root->undoManager->GetCheckpointCount(), count);
        EXPECT_EQ(root->undoManager->GetCurrentSerial(), serial);
        EXPECT_FALSE(Project_is_dirty());
    }
    UnregisterAppRoot(GetPlayerPool());
    EXPECT_EQ(SavedFiles(), editorFiles) << "the editor's databases untouched";
}

TEST_F(TextDBCommandsTest, EachEditSendsItsEventOnceEvenWhenItChangesNothing) {
    struct Row {
        const char* event; // null: none
        std::function<void()> run;
    };
    const std::vector<Row> rows = {
        {"TextDB_set_value", [] { TextDB_set_value(nullptr, "quit", "x"); }},
        {"TextDB_set_comment", [] { TextDB_set_comment("Default", nullptr, "x"); }},
        {"TextDB_set_folder", [] { TextDB_set_folder("Default", "quit", nullptr); }},
        {"TextDB_rename_key", [] { TextDB_rename_key("Default", "nowhere", "else"); }},
        {"TextDB_remove_value", [] { TextDB_remove_value("French", "quit"); }},
        {"TextDB_remove_key_from_all", [] { TextDB_remove_key_from_all("nowhere"); }},
        {"TextDB_update_textdatabase", [] { TextDB_update_textdatabase(nullptr, nullptr, nullptr, nullptr, 3); }},
        {"TextDB_set_value", [] { TextDB_set_value("Default", "quit", "Leave"); }},
        {nullptr, [] { TextDB_add_folder("Default", "Extras"); }},
        {nullptr, [] { TextDB_set_current("French"); }},
        {nullptr, [] { TextDB_register_file("Text Database (German).txt"); }},
        {nullptr, [] { TextDB_remove_missing(); }},
        {nullptr,
         [] {
             TextDB_get_keys("Default");
             TextDB_get_key_count("Default");
             TextDB_get_folders("Default");
             TextDB_get_text_keys("Default");
             TextDB_get_text_key_count("Default");
             TextDB_get_text("Default", "quit");
             TextDB_get_comment("Default", "start");
             TextDB_get_comment_at("Default", 0);
             TextDB_is_folder_at("Default", 1);
             TextDB_has_key("Default", "quit");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Str(row.event));
        const size_t mark = Events().size();
        row.run();
        const std::vector<std::string> all = Events();
        const std::vector<std::string> sent(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end());
        EXPECT_EQ(sent, row.event ? std::vector<std::string>{row.event} : std::vector<std::string>{});
    }
}

TEST_F(TextDBCommandsTest, EditsMarkTheProjectUnsavedAndLookingDoesNot) {
    std::vector<Command> rows = StepCommands();
    rows.push_back({"add folder", nullptr, [] { TextDB_add_folder("Default", "Extras"); }});
    for (const Command& command : rows) {
        SCOPED_TRACE(command.what);
        Project_mark_saved();
        command.run();
        EXPECT_TRUE(Project_is_dirty());
        Edit_Undo(); // the next row starts from the files
    }
    // The folder added takes no step: the database still differs from its file.
    EXPECT_TRUE(Project_is_dirty());
    TextDB_drop_unsaved_edits();
    Project_mark_saved();
    TextDB_get_keys("Default");
    TextDB_get_text("French", "start");
    TextDB_has_key("French", "quit");
    TextDB_set_current("French");
    TextDB_rename_key("Default", "start", "quit"); // refused: nothing to mark
    TextDB_remove_value("French", "quit");
    EXPECT_FALSE(Project_is_dirty());
}

TEST_F(TextDBCommandsTest, QueriesReadEntriesAndMissesGiveTheEmptyAnswer) {
    Write("Text Database (Plain).txt", "### F\nk=v\n## a note\n");
    TextDB_register_file("Text Database (Plain).txt");
    ASSERT_EQ(TextDB_get_key_count("Plain"), 3);
    const char* const* keys = TextDB_get_keys("Plain");
    EXPECT_EQ(keys[0], nullptr);
    EXPECT_EQ(Str(keys[1]), "k");
    EXPECT_EQ(keys[2], nullptr);
    EXPECT_EQ(Str(TextDB_get_folders("Plain")[1]), "F");
    // A key added by a comment alone has no folder of its own: "" all the same.
    TextDB_set_comment("Plain", "loose", "c");
    EXPECT_EQ(Str(TextDB_get_folders("Plain")[3]), "");
    Edit_Undo();
    EXPECT_EQ(TextDB_get_text_key_count("Plain"), 1);
    EXPECT_EQ(Str(TextDB_get_text_keys("Plain")[0]), "k");
    EXPECT_TRUE(TextDB_is_folder_at("Plain", 0));
    EXPECT_STREQ(TextDB_get_comment_at("Plain", 2), "## a note");

    // Out of range, null, and a database's own text only.
    for (int32_t index : {-1, 3}) {
        EXPECT_STREQ(TextDB_get_comment_at("Plain", index), "");
        EXPECT_FALSE(TextDB_is_folder_at("Plain", index));
    }
    EXPECT_STREQ(TextDB_get_text("French", "quit"), "") << "no fallback to Default's";
    EXPECT_STREQ(TextDB_get_comment("French", "start"), "");
    EXPECT_EQ(TextDB_get_keys(nullptr), nullptr);
    EXPECT_EQ(TextDB_get_key_count(nullptr), 0);
    EXPECT_STREQ(TextDB_get_text("Default", nullptr), "");
    EXPECT_FALSE(TextDB_has_key(nullptr, "quit"));

    // Asking about a name the project lacks makes an empty database over "Default".
    EXPECT_FALSE(TextDB_has_key("Klingon", "start"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Default", "French", "Plain", "Klingon"}));
    EXPECT_EQ(TextDB_get_keys("Klingon"), nullptr);
    EXPECT_STREQ(Database("Klingon")->GetText("quit"), "Quit");
}

TEST_F(TextDBCommandsTest, KeyEdgeCases) {
    // A rename onto a key the database has: only the event.
    TextDB_rename_key("Default", "start", "quit");
    EXPECT_EQ(root->undoManager->GetCheckpointCount(), 0);
    EXPECT_STREQ(TextDB_get_text("Default", "start"), "Start");

    // A rename reaches every database; one holding the new key already keeps both.
    TextDB_set_value("French", "begin", "Début");
    TextDB_rename_key("Default", "start", "begin");
    EXPECT_TRUE(TextDB_has_key("Default", "begin"));
    EXPECT_STREQ(TextDB_get_text("French", "start"), "Commencer");
    EXPECT_STREQ(TextDB_get_text("French", "begin"), "Début");
    Edit_Undo();
    EXPECT_TRUE(TextDB_has_key("Default", "start"));
    EXPECT_FALSE(TextDB_has_key("Default", "begin"));
    EXPECT_STREQ(TextDB_get_text("French", "begin"), "Début");

    // Removing from all, and back, in each at its place.
    TextDB_remove_key_from_all("start");
    EXPECT_FALSE(TextDB_has_key("Default", "start"));
    EXPECT_FALSE(TextDB_has_key("French", "start"));
    Edit_Undo();
    EXPECT_EQ(Database("Default")->FindEntry("start"), 2);
    EXPECT_EQ(Database("French")->FindEntry("start"), 1);
    EXPECT_STREQ(TextDB_get_comment("Default", "start"), "on the title screen");
    EXPECT_STREQ(Database("French")->GetFolder("start"), "Menu");
    const int32_t steps = root->undoManager->GetCheckpointCount();
    TextDB_remove_key_from_all("nowhere");
    EXPECT_EQ(root->undoManager->GetCheckpointCount(), steps) << "no database had it";

    // A key listed twice goes whole; one comes back, at the first place,
    // with the text the database gave for it.
    Write("Text Database (Twice).txt", "a=1\nk=first\nb=2\nk=second\n");
    TextDB_register_file("Text Database (Twice).txt");
    const std::string own = TextDB_get_text("Twice", "k");
    TextDB_remove_value("Twice", "k");
    EXPECT_EQ(Database("Twice")->GetEntryCount(), 2);
    Edit_Undo();
    EXPECT_EQ(Database("Twice")->FindEntry("k"), 1);
    EXPECT_EQ(Database("Twice")->GetEntryCount(), 3);
    EXPECT_EQ(TextDB_get_text("Twice", "k"), own);
}

TEST_F(TextDBCommandsTest, TranslationsUndoToTheValuesAndCommentsBefore) {
    Handle<UndoChangeTextDB> step = CreateUndoChangeTextDB("Text DB translation", root->GetPool());
    EXPECT_FALSE(step->HasTranslations());
    Handle<TextDatabase> french = Database("French");
    step->AddTranslation("French", "start", french->GetOwnText("start"), "Partir", nullptr, "machine");
    step->AddTranslation("French", "quit", "", "Quitter", nullptr, nullptr);
    EXPECT_TRUE(step->HasTranslations());
    root->undoManager->Push(Handle<UndoManager::Checkpoint>(step));
    step->Redo();
    EXPECT_STREQ(TextDB_get_text("French", "start"), "Partir");
    EXPECT_STREQ(TextDB_get_comment("French", "start"), "machine");
    EXPECT_STREQ(TextDB_get_text("French", "quit"), "Quitter");
    const std::map<std::string, std::string> after = SavedFiles();
    Edit_Undo();
    EXPECT_STREQ(TextDB_get_text("French", "start"), "Commencer");
    EXPECT_STREQ(TextDB_get_comment("French", "start"), "");
    Edit_Redo();
    EXPECT_EQ(SavedFiles(), after);
}

TEST_F(TextDBCommandsTest, OnlyAFullOrderMovesAndUndoUsesItsOwnOrder) {
    std::string text;
    for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(i);
        text.append("k").append(n).append("=").append(n).append("\n");
    }
    Write("Text Database.txt", text);
    Asset_reload("Text Database.txt");
    Frame();
    ASSERT_EQ(TextDB_get_key_count("Default"), 10);
    const std::map<std::string, std::string> before = SavedFiles();
    std::vector<const char*> folders(10, "");

    // A drag while the pane's filter shows 6 of the 10.
    const int32_t shown[] = {5, 0, 1, 2, 3, 4};
    const int32_t shownUndo[] = {1, 2, 3, 4, 5, 0};
    TextDB_update_textdatabase(shownUndo, folders.data(), shown, folders.data(), 6);
    EXPECT_EQ(root->undoManager->GetCheckpointCount(), 0);
    EXPECT_EQ(SavedFiles(), before);

    // Repeated and out-of-range indexes.
    const int32_t repeated[] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    const int32_t outside[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10};
    for (const int32_t* order : {repeated, outside}) {
        TextDB_update_textdatabase(order, folders.data(), order, folders.data(), 10);
        EXPECT_EQ(SavedFiles(), before);
    }
    TextDB_update_textdatabase(shownUndo, folders.data(), shown, folders.data(), -1);
    EXPECT_EQ(root->undoManager->GetCheckpointCount(), 0);

    // The caller's undo order is wrong; ours still gives the file back.
    const int32_t order[] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    const int32_t wrong[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<const char*> moved(10, "Moved");
    TextDB_update_textdatabase(wrong, folders.data(), order, moved.data(), 10);
    EXPECT_EQ(Str(TextDB_get_keys("Default")[0]), "k9");
    EXPECT_EQ(Str(TextDB_get_folders("Default")[0]), "Moved");
    Edit_Undo();
    EXPECT_EQ(SavedFiles(), before);

    // {2, 0, 1} records the undo order {1, 2, 0}.
    Write("Text Database.txt", "a=1\nb=2\nc=3\n");
    Asset_reload("Text Database.txt");
    Frame();
    const int32_t three[] = {2, 0, 1};
    const int32_t threeUndo[] = {1, 2, 0};
    TextDB_update_textdatabase(threeUndo, folders.data(), three, folders.data(), 3);
    auto* step = dynamic_cast<UndoChangeTextDB*>(
        root->undoManager->GetCheckpoint(root->undoManager->GetCurrentIndex()).Get());
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->orderBefore, (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(step->orderAfter, (std::vector<int32_t>{2, 0, 1}));
    EXPECT_EQ(Str(TextDB_get_keys("Default")[0]), "c");
    EXPECT_EQ(Str(TextDB_get_keys("French")[1]), "start") << "only Default moves";
}

TEST_F(TextDBCommandsTest, RegisterFileTakesOnlyTheTwoNameForms) {
    struct Row {
        const char* file;
        const char* database; // null: refused
    };
    const Row rows[] = {
        {"Text Database.txt", "Default"},
        {"Text Database (German).txt", "German"},
        {"Text Database (Brazilian Portuguese).txt", "Brazilian Portuguese"},
        {"Text Database (a(b).txt", "a(b"},
        {"Text Database copy.txt", nullptr},
        {"Text Database ().txt", nullptr},
        {"Text Database (fr.txt", nullptr},
        {"Text Database (a)b).txt", nullptr},
        {"Text Database (x).txt.bak", nullptr},
        {"Text Database (x)", nullptr},
        {"text database.txt", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Str(row.file));
        const std::vector<std::string> before = Names();
        TextDB_register_file(row.file);
        std::vector<std::string> expected = before;
        if (row.database && std::find(before.begin(), before.end(), row.database) == before.end())
            expected.emplace_back(row.database);
        EXPECT_EQ(Names(), expected);
    }

    // "Français" is kept in "Text Database (Français).txt": its own file gets no twin.
    TextDB_set_value("Français", "start", "Commencer");
    ASSERT_TRUE(std::filesystem::exists(dir / "Text Database (Français).txt"));
    const std::vector<std::string> before = Names();
    TextDB_register_file("Text Database (Français).txt");
    EXPECT_EQ(Names(), before);
}

// One database, one file: a registered file is the database's own, a
// database made in the editor comes back under its name after a reopen, a
// file an older version wrote still reads, and a name whose file would not
// give it back is refused when made.
TEST_F(TextDBCommandsTest, DatabaseNamesAndFilesMapBothWays) {
    struct Row {
        const char* name;
        const char* file; // null: refused when made
        bool made;        // made in the editor; else its file is there first
    };
    const Row rows[] = {
        {"pt.BR", "Text Database (pt.BR).txt", false},
        {"Fran__ais", "Text Database (Fran__ais).txt", false},
        {"Fran\xC3\xA7" "ais", "Text Database (Fran\xC3\xA7" "ais).txt", true},
        {"pt.BR", "Text Database (pt.BR).txt", true},
        {"Deutsch (AT)", nullptr, true},
        {"a/b", nullptr, true},
        {"x:y", nullptr, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + (row.made ? ", made in the editor" : ", from its file"));
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directories(dir.Path());
        TearDown();
        SetUp();
        const std::vector<std::string> before = Names();
        if (row.made) {
            EXPECT_EQ(IsValidTextDatabaseName(row.name, before), row.file != nullptr) << "the pane's check";
            TextDB_create(row.name);
        } else {
            Write(row.file, "start=Ol\xC3\xA1\n");
        }
        // Opened again: the databases come from the folder's files.
        TearDown();
        SetUp();
        if (!row.file) {
            std::vector<std::string> names = Names(), was = before;
            std::sort(names.begin(), names.end());
            std::sort(was.begin(), was.end());
            EXPECT_EQ(names, was);
            continue;
        }
        // Registered in the folder's listing order.
        std::vector<std::string> expected = before, names = Names();
        expected.emplace_back(row.name);
        std::sort(expected.begin(), expected.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, expected);
        EXPECT_STREQ(Database(row.name)->GetFileName(), row.file);
        if (!row.made) {
            EXPECT_STREQ(TextDB_get_text(row.name, "start"), "Ol\xC3\xA1");
        }
        // An edit writes that file, and no second one.
        const size_t files = std::distance(std::filesystem::directory_iterator(dir.Path()), {});
        TextDB_set_value(row.name, "quit", "Fim");
        ASSERT_TRUE(Database(row.name)->SaveToFile());
        EXPECT_EQ(size_t(std::distance(std::filesystem::directory_iterator(dir.Path()), {})), files);
        EXPECT_NE(ReadText(row.file).find("quit=Fim"), std::string::npos);
    }

    // A game asking for "pt.BR" by name where an older version wrote "pt_BR".
    Write("Text Database (pt_BR).txt", "start=Ola\n");
    EXPECT_STREQ(TextDB_get_text("pt.BR", "start"), "Ola");
    EXPECT_STREQ(Database("pt.BR")->GetFileName(), "Text Database (pt_BR).txt");
}

std::vector<std::string>& Alerts() {
    static std::vector<std::string> alerts;
    return alerts;
}

// A name whose file would be a present database's, under the current
// mapping or an older version's, letter case ignored: refused with the
// reason wherever a database is made, and each file keeps its own keys
// through edits and a reopen.
TEST_F(TextDBCommandsTest, ANameWhoseFileIsAnothersIsRefusedWhereverADatabaseIsMade) {
    struct Row {
        const char* present;
        const char* name;
    };
    const Row rows[] = {
        {"pt_BR", "pt.BR"}, {"pt.BR", "pt_BR"},  {"en_US", "en.US"},
        {"Fran__ais", "Fran\xC3\xA7" "ais"}, {"Hero", "hero"}, {"Hero", "HERO"},
        // Capitals of other scripts, signs for letters, accents typed apart.
        {"\xC6\xA0n", "\xC6\xA1n"},
        {"\xC6\xAF" "a", "\xC6\xB0" "a"},
        {"\xC8\x98tiri", "\xC8\x99tiri"},
        {"\xC8\x9A" "ar\xC4\x83", "\xC8\x9B" "ar\xC4\x83"},
        {"\xC6\x8F", "\xC9\x99"},
        {"\xC7\x8D", "\xC7\x8E"},
        {"\xC6\x81", "\xC9\x93"},
        {"Gro\xC3\x9F", "GRO\xE1\xBA\x9E"},
        {"Gro\xC3\x9F", "Gross"},
        {"Ga\xC5\xBFt", "Gast"},
        {"\xC2\xB5m", "\xCE\xBCm"},
        {"\xE2\x84\xAAg", "kg"},
        {"\xE2\x84\xAB", "\xC3\xA5"},
        {"\xE1\x82\xA0", "\xE2\xB4\x80"},
        {"\xE1\xB2\x90", "\xE1\x83\x90"},
        {"Caf\xC3\xA9", "Cafe\xCC\x81"},
        {"Cafe\xCC\x81", "CAF\xC3\x89"},
        {"Hero\xFF", "HERO\xFF"}, // invalid bytes compare as they are
    };
    SetAlertHook([](const char* message, const char* detail) { Alerts().push_back(std::string(message) + " | " + detail); });
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " beside " + row.present);
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directories(dir.Path());
        TearDown();
        SetUp();
        const std::string presentFile = TextDatabase::FileNameFor(row.present);
        Write(presentFile, "own=" + std::string(row.present) + "\n");
        Refresh();
        const std::vector<std::string> before = Names();
        ASSERT_EQ(std::count(before.begin(), before.end(), row.present), 1);
        const std::string reason = "with the database \xE2\x80\x9C" + std::string(row.present) + "\xE2\x80\x9D";
        EXPECT_FALSE(IsValidTextDatabaseName(row.name, before)) << "the pane's check";
        const std::vector<std::pair<const char*, std::function<void()>>> makers = {
            {"made", [&] { TextDB_create(row.name); }},
            {"translated into", [&] { EXPECT_EQ(Generate_translations(row.name, nullptr, nullptr), -1); }},
            {"given a text", [&] { TextDB_set_value(row.name, "stolen", "x"); }},
            {"given a comment", [&] { TextDB_set_comment(row.name, "own", "stolen"); }},
            {"given a folder", [&] { TextDB_add_folder(row.name, "Stolen"); }},
        };
        for (const auto& [what, make] : makers) {
            SCOPED_TRACE(what);
            Alerts().clear();
            make();
            EXPECT_EQ(Names(), before);
            ASSERT_EQ(Alerts().size(), 1u);
            EXPECT_NE(Alerts()[0].find(reason), std::string::npos) << Alerts()[0];
        }
        EXPECT_TRUE(root->undoManager->GetCheckpointCount() == 0) << "nothing to undo";
        // The present one edited, and the project opened again.
        TextDB_set_value(row.present, "mine", "y");
        SavedFiles();
        TearDown();
        SetUp();
        std::vector<std::string> names = Names(), was = before;
        std::sort(names.begin(), names.end());
        std::sort(was.begin(), was.end());
        EXPECT_EQ(names, was);
        EXPECT_EQ(ReadText(presentFile), "own=" + std::string(row.present) + "\nmine=y\n");
        EXPECT_STREQ(TextDB_get_text(row.present, "own"), row.present);
        size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) files += entry.is_regular_file();
        EXPECT_EQ(files, 3u) << "no file of its own for the refused name";
    }
    SetAlertHook(nullptr);
}

// A file dropped into the project whose name differs from a database's file
// in letter case alone is that file where case is ignored: it is not read,
// the author is told once, and neither file changes. A file of its own,
// even one an older mapping would have shared, is read as its own.
TEST_F(TextDBCommandsTest, AFileDifferingFromAnothersInLetterCaseAloneIsNotRead) {
    SetAlertHook([](const char* message, const char* detail) { Alerts().push_back(std::string(message) + " | " + detail); });
    Alerts().clear();
    Write("Text Database (Hero).txt", "k=Hero\n");
    Write("Text Database (pt_BR).txt", "k=pt_BR\n");
    Refresh();
    Write("Text Database (hero).txt", "k=hero\n");
    Write("Text Database (pt.BR).txt", "k=pt.BR\n");
    Refresh();
    Refresh(); // told once, not at every refresh
    std::vector<std::string> names = Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Default", "French", "Hero", "pt.BR", "pt_BR"}));
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_NE(Alerts()[0].find("\xE2\x80\x9CText Database (hero).txt\xE2\x80\x9D is not read"), std::string::npos)
        << Alerts()[0];
    TextDB_set_value("Hero", "k2", "v");
    TextDB_set_value("pt.BR", "k2", "v");
    SavedFiles();
    EXPECT_EQ(ReadText("Text Database (Hero).txt"), "k=Hero\nk2=v\n");
    EXPECT_EQ(ReadText("Text Database (hero).txt"), "k=hero\n");
    EXPECT_EQ(ReadText("Text Database (pt_BR).txt"), "k=pt_BR\n");
    EXPECT_EQ(ReadText("Text Database (pt.BR).txt"), "k=pt.BR\nk2=v\n");
    SetAlertHook(nullptr);
}

// The same for a file whose name folds to another's by more than ASCII
// letter case: a capital of another script, a sign for a letter, an accent
// typed apart (as a Mac writes names).
TEST_F(TextDBCommandsTest, AFileWhoseNameFoldsToAnothersIsNotRead) {
    struct Row {
        const char* present;
        const char* dropped;
    };
    const Row rows[] = {
        {"\xC8\x98tiri", "\xC8\x99TIRI"},
        {"Caf\xC3\xA9", "Cafe\xCC\x81"},
        {"Gro\xC3\x9F", "GRO\xE1\xBA\x9E"},
        {"kg", "\xE2\x84\xAAg"},
        {"\xE1\xB2\x90", "\xE1\x83\x90"},
    };
    SetAlertHook([](const char* message, const char* detail) { Alerts().push_back(std::string(message) + " | " + detail); });
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.dropped) + " beside " + row.present);
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directories(dir.Path());
        TearDown();
        SetUp();
        Alerts().clear();
        const std::string presentFile = TextDatabase::FileNameFor(row.present);
        const std::string droppedFile = TextDatabase::FileNameFor(row.dropped);
        Write(presentFile, "k=present\n");
        Refresh();
        const std::vector<std::string> before = Names();
        Write(droppedFile, "k=dropped\n");
        Refresh();
        Refresh();
        EXPECT_EQ(Names(), before);
        ASSERT_EQ(Alerts().size(), 1u);
        EXPECT_NE(Alerts()[0].find("\xE2\x80\x9C" + droppedFile + "\xE2\x80\x9D is not read"), std::string::npos)
            << Alerts()[0];
        TextDB_set_value(row.present, "k2", "v");
        SavedFiles();
        EXPECT_EQ(ReadText(presentFile), "k=present\nk2=v\n");
        EXPECT_EQ(ReadText(droppedFile), "k=dropped\n");
    }
    SetAlertHook(nullptr);
}

// A name whose file name no volume holds is refused where a database is
// made: it could never be written, and the next refresh would drop its
// texts. A name of the longest file is made and comes back.
TEST_F(TextDBCommandsTest, ANameTooLongForAFileIsRefusedWhereverADatabaseIsMade) {
    const std::string huge = [] {
        std::string words;
        while (words.size() < (1u << 20)) words += "\xC8\x98TIRI E\xCC\x81 ";
        return words;
    }();
    const std::string tooLong(236, 'x'), longest(235, 'x');
    SetAlertHook([](const char* message, const char* detail) { Alerts().push_back(std::string(message) + " | " + detail); });
    for (const std::string* name : {&huge, &tooLong}) {
        SCOPED_TRACE(name->size());
        const std::vector<std::string> before = Names();
        EXPECT_FALSE(IsValidTextDatabaseName(name->c_str(), before)) << "the pane's check";
        Alerts().clear();
        TextDB_create(name->c_str());
        EXPECT_EQ(Generate_translations(name->c_str(), nullptr, nullptr), -1);
        EXPECT_EQ(Names(), before);
        ASSERT_EQ(Alerts().size(), 2u);
        for (const std::string& alert : Alerts()) EXPECT_NE(alert.find("too long for a file name"), std::string::npos);
    }
    SetAlertHook(nullptr);

    EXPECT_TRUE(IsValidTextDatabaseName(longest.c_str(), Names()));
    TextDB_create(longest.c_str());
    TearDown();
    SetUp();
    ASSERT_TRUE(Database(longest.c_str()).IsValid());
    EXPECT_STREQ(Database(longest.c_str())->GetFileName(), TextDatabase::FileNameFor(longest.c_str()).c_str());
    EXPECT_TRUE(std::filesystem::exists(dir / TextDatabase::FileNameFor(longest.c_str())));
    const std::vector<std::string> names = Names();
    EXPECT_NE(std::find(names.begin(), names.end(), longest), names.end());
}

// A refresh keeps a database whose file went, with its entries, and the
// current choice: a file gone offers no entries.
TEST_F(TextDBCommandsTest, RefreshKeepsADatabaseWhoseFileWentAndTheCurrentDatabase) {
    Write("Text Database (German).txt", "start=Anfangen\n");
    Refresh();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Default", "French", "German"}));
    TextDB_set_current("German");
    for (const char* file : {"Text Database (French).txt", "Text Database (German).txt"}) {
        SCOPED_TRACE(file);
        std::filesystem::remove(dir / file);
        Asset_reload(file);
        Frame();
        Refresh();
        EXPECT_EQ(Names(), (std::vector<std::string>{"Default", "French", "German"}));
        EXPECT_STREQ(root->textDatabaseManager->GetCurrentName()->CStr(), "German");
        EXPECT_STREQ(root->GetTextDatabase()->GetText("start"), "Anfangen");
        EXPECT_STREQ(TextDB_get_text("French", "start"), "Commencer");
    }
}

// Another program removes the file of the current database while the
// author's text in it is unsaved: the change is reported as a removal, the
// refresh keeps the database and its place as the current one, and a save
// writes the file again. Without unsaved edits it keeps them all the same.
TEST_F(TextDBCommandsTest, AnEditedDatabaseWhoseFileWentStaysCurrentAndIsWrittenAgain) {
    const std::string french = dir / "Text Database (French).txt";
    TextDB_set_current("French");
    TextDB_set_value("French", "greeting", "Salut from the author");
    ASSERT_TRUE(Project_is_dirty());
    std::filesystem::remove(french);
    EXPECT_EQ(Asset_reload(french.c_str()), OutsideChange::kRemovedEditsKept);
    Frame();
    Refresh();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Default", "French"}));
    EXPECT_STREQ(root->textDatabaseManager->GetCurrentName()->CStr(), "French");
    EXPECT_STREQ(root->GetTextDatabase()->GetText("greeting"), "Salut from the author");
    EXPECT_STREQ(root->GetTextDatabase()->GetText("start"), "Commencer");
    EXPECT_TRUE(Scene_outside_versions((dir / "Main.pls").c_str()).empty()) << "nothing to ask: it is written again";
    ASSERT_TRUE(Scene_save((dir / "Main.pls").c_str(), 0));
    EXPECT_NE(ReadText("Text Database (French).txt").find("greeting=Salut from the author\n"), std::string::npos);
    EXPECT_EQ(ReadText("Text Database.txt"), kDefaultFile) << "the database not edited is not written";

    // Without unsaved edits the database keeps its entries, and a save
    // writes nothing for it.
    std::filesystem::remove(french);
    EXPECT_EQ(Asset_reload(french.c_str()), OutsideChange::kTextFileGone);
    Frame();
    Refresh();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Default", "French"}));
    EXPECT_STREQ(root->textDatabaseManager->GetCurrentName()->CStr(), "French");
    EXPECT_STREQ(root->GetTextDatabase()->GetText("greeting"), "Salut from the author");
    EXPECT_FALSE(TextDB_has_unsaved_edits());
    ASSERT_TRUE(Scene_save((dir / "Main.pls").c_str(), 0));
    EXPECT_FALSE(std::filesystem::exists(french));
}

// Another program removes a database's file, or puts a folder in its place,
// while nothing in it is unsaved; then the author edits it. Each edit that
// writes a database the editor made at once leaves this one's file alone:
// the edit is unsaved, the refresh keeps the database, a save writes the
// file anew, and dropping the edits gives back what the database held.
TEST_F(TextDBCommandsTest, AnEditToADatabaseWhoseFileWentIsLeftForTheSave) {
    const Command edits[] = {
        {"text", "Change text", [] { TextDB_set_value("French", "quit", "Quitter"); }},
        {"comment", "Change comment", [] { TextDB_set_comment("French", "start", "court"); }},
        {"folder", "Change folder", [] { TextDB_set_folder("French", "start", "Titre"); }},
        {"folder header", "", [] { TextDB_add_folder("French", "Extras"); }},
    };
    const char* const typed[] = {"quit=Quitter", "court", "### Titre", "### Extras"};
    const std::string french = dir / "Text Database (French).txt";
    for (const bool folder : {false, true})
        for (size_t i = 0; i < std::size(edits); ++i) {
            SCOPED_TRACE(std::string(edits[i].what) + (folder ? ", a folder in its place" : ", removed"));
            std::filesystem::remove_all(french);
            Write("Text Database (French).txt", kFrenchFile);
            TearDown();
            SetUp();
            std::filesystem::remove(french);
            if (folder) std::filesystem::create_directory(french);
            Asset_reload(french.c_str()); // the folder watch
            Frame();
            const std::string held = Database("French")->BuildFileText();

            edits[i].run();
            EXPECT_EQ(std::filesystem::exists(french), folder) << "nothing written at the edit";
            EXPECT_EQ(std::filesystem::is_directory(french), folder);
            EXPECT_TRUE(TextDB_has_unsaved_edits());
            EXPECT_TRUE(Project_is_dirty());
            Refresh();
            EXPECT_EQ(Names(), (std::vector<std::string>{"Default", "French"})) << "kept for the save";

            if (!folder) {
                ASSERT_TRUE(Scene_save((dir / "Main.pls").c_str(), 0));
                EXPECT_NE(ReadText("Text Database (French).txt").find(typed[i]), std::string::npos)
                    << ReadText("Text Database (French).txt");
                EXPECT_FALSE(TextDB_has_unsaved_edits());
            } else {
                TextDB_drop_unsaved_edits();
                EXPECT_FALSE(TextDB_has_unsaved_edits());
                EXPECT_EQ(Database("French")->BuildFileText(), held) << "as last read";
                EXPECT_TRUE(std::filesystem::is_directory(french));
            }
        }
    std::filesystem::remove_all(french);
}

// Entries typed, then dropped: what the databases hold against their files
// is what counts as unsaved, whatever the undo position. Dropping the edits
// reads each edited file again; a file that went leaves its database as last
// written.
TEST_F(TextDBCommandsTest, DroppedEditsReadTheFilesAgainAndARedoAfterThemIsUnsaved) {
    TextDB_set_value("Default", "New key 1", "Typed value A");
    TextDB_set_value("Spanish", "start", "Empezar"); // a new database: written at once
    TextDB_set_value("Spanish", "quit", "Salir");
    ASSERT_TRUE(TextDB_has_unsaved_edits());
    TextDB_drop_unsaved_edits();
    EXPECT_FALSE(TextDB_has_key("Default", "New key 1"));
    EXPECT_STREQ(TextDB_get_text("Default", "quit"), "Quit");
    EXPECT_STREQ(TextDB_get_text("Spanish", "start"), "Empezar");
    EXPECT_FALSE(TextDB_has_key("Spanish", "quit"));
    EXPECT_FALSE(TextDB_has_unsaved_edits());

    // The steps stay on the list: undone and redone, the entry is back, and
    // unsaved though the undo position is the one marked saved.
    Project_mark_saved();
    EXPECT_FALSE(Project_is_dirty());
    Edit_Undo();
    Edit_Undo();
    Edit_Undo();
    Edit_Redo();
    Edit_Redo();
    Edit_Redo();
    EXPECT_STREQ(TextDB_get_text("Default", "New key 1"), "Typed value A");
    EXPECT_EQ(root->undoManager->GetCurrentSerial(), root->undoManager->GetSavedSerial());
    EXPECT_TRUE(Project_is_dirty());
    ASSERT_TRUE(Scene_save((dir / "Main.pls").c_str(), 0));
    EXPECT_NE(ReadText("Text Database.txt").find("New key 1=Typed value A\n"), std::string::npos);
    EXPECT_EQ(ReadText("Text Database (French).txt"), kFrenchFile);
    Project_mark_saved();
    EXPECT_FALSE(Project_is_dirty());

    TextDB_set_value("Spanish", "quit", "Adios");
    std::filesystem::remove(dir / "Text Database (Spanish).txt");
    TextDB_drop_unsaved_edits();
    EXPECT_STREQ(TextDB_get_text("Spanish", "start"), "Empezar") << "as last written: a file gone offers none";
    EXPECT_STREQ(TextDB_get_text("Spanish", "quit"), "Salir");
    EXPECT_FALSE(TextDB_has_unsaved_edits());
}

TEST_F(TextDBCommandsTest, ADatabaseMadeInTheEditorOutlivesTheNextRefresh) {
    TextDB_set_value("Spanish", "start", "Empezar");
    TextDB_add_folder("Spanish", "Extras");
    EXPECT_TRUE(std::filesystem::exists(dir / "Text Database (Spanish).txt"));
    Write("notes.txt", "unrelated");
    Refresh();
    ASSERT_EQ(Names(), (std::vector<std::string>{"Default", "French", "Spanish"}));
    EXPECT_STREQ(TextDB_get_text("Spanish", "start"), "Empezar");

    // Our own write coming back through the folder watch keeps later edits.
    TextDB_set_value("Spanish", "quit", "Salir");
    Asset_reload("Text Database (Spanish).txt");
    Frame();
    EXPECT_STREQ(TextDB_get_text("Spanish", "quit"), "Salir");
    // A change made outside the editor keeps that unsaved edit until the
    // author drops it; then the file is read.
    Write("Text Database (Spanish).txt", "start=Comenzar\n");
    EXPECT_EQ(Asset_reload("Text Database (Spanish).txt"), OutsideChange::kEditsKept);
    Frame();
    EXPECT_STREQ(TextDB_get_text("Spanish", "quit"), "Salir");
    EXPECT_TRUE(Asset_drop_edits((dir / "Text Database (Spanish).txt").c_str()));
    EXPECT_STREQ(TextDB_get_text("Spanish", "start"), "Comenzar");
    EXPECT_FALSE(TextDB_has_key("Spanish", "quit"));
    // With nothing unsaved it is read at once.
    Write("Text Database (Spanish).txt", "start=Iniciar\n");
    EXPECT_EQ(Asset_reload("Text Database (Spanish).txt"), OutsideChange::kReloaded);
    Frame();
    EXPECT_STREQ(TextDB_get_text("Spanish", "start"), "Iniciar");
}

// A key typed in the editor, then another program appends a line to the
// file, in either line-end style: the typed entry stays, the file keeps the
// other version, and the save is told which file it would write over. A
// database changed outside with nothing unsaved is read again instead.
TEST_F(TextDBCommandsTest, AnOutsideChangeNeverDropsTypedEntries) {
    const std::string scene = dir / "Main.pls";
    for (const char* lineEnd : {"\n", "\r\n"}) {
        SCOPED_TRACE(lineEnd == std::string("\n") ? "LF" : "CRLF");
        Write("Text Database.txt", std::string("start=Begin") + lineEnd + "quit=Leave" + lineEnd);
        Write("Text Database (French).txt", std::string("start=Commencer") + lineEnd);
        for (const char* file : {"Text Database.txt", "Text Database (French).txt"})
            EXPECT_EQ(Asset_reload(file), OutsideChange::kReloaded);
        Frame();
        ASSERT_FALSE(TextDB_has_key("Default", "intro"));
        ASSERT_TRUE(Scene_outside_versions(scene.c_str()).empty());
        TextDB_set_value("Default", "New key 1", "Typed in editor");
        const std::string outside = ReadText("Text Database.txt") + "Outside3=Third outside line" + lineEnd;
        Write("Text Database.txt", outside);
        Write("Text Database (French).txt", std::string("start=Partir") + lineEnd);
        EXPECT_EQ(Asset_reload((dir / "Text Database.txt").c_str()), OutsideChange::kEditsKept);
        Frame();
        EXPECT_STREQ(TextDB_get_text("Default", "New key 1"), "Typed in editor");
        EXPECT_FALSE(TextDB_has_key("Default", "Outside3"));
        EXPECT_EQ(ReadText("Text Database.txt"), outside);

        const std::vector<OutsideVersion> changed = Scene_outside_versions(scene.c_str());
        ASSERT_EQ(changed.size(), 1u);
        EXPECT_EQ(changed[0].file, dir / "Text Database.txt");
        EXPECT_EQ(changed[0].what, "text database");
        EXPECT_STREQ(TextDB_get_text("French", "start"), "Partir") << "nothing unsaved: read again";
        ASSERT_TRUE(Scene_save((dir / "Play.pls").c_str(), 1));
        EXPECT_EQ(ReadText("Text Database.txt"), outside) << "play asks nothing and writes nothing over it";

        // Replacing it writes the typed entry; dropping the edits reads the file.
        ASSERT_TRUE(Scene_save(scene.c_str(), 0));
        EXPECT_NE(ReadText("Text Database.txt").find(std::string("New key 1=Typed in editor") + lineEnd), std::string::npos);
        EXPECT_TRUE(Scene_outside_versions(scene.c_str()).empty());
        EXPECT_EQ(Asset_reload((dir / "Text Database.txt").c_str()), OutsideChange::kNone)
            << "its own write: nothing to read again, and no outside change";
        Frame();
        TextDB_set_value("Default", "New key 1", "Typed again");
        Write("Text Database.txt", outside);
        EXPECT_EQ(Asset_reload((dir / "Text Database.txt").c_str()), OutsideChange::kEditsKept);
        ASSERT_TRUE(Asset_drop_edits((dir / "Text Database.txt").c_str()));
        EXPECT_FALSE(TextDB_has_key("Default", "New key 1"));
        EXPECT_STREQ(TextDB_get_text("Default", "Outside3"), "Third outside line");
        EXPECT_FALSE(Database("Default")->HasUnsavedEdits());
        EXPECT_TRUE(Scene_outside_versions(scene.c_str()).empty());
    }
}

} // namespace

// The stage's text boxes over the two databases: "start" shown by a box of
// its own and by four linked copies of a snippet's box, "quit" by another.
class TextBoxesTest : public TextDBCommandsTest {
protected:
    void SetUp() override {
        TextDBCommandsTest::SetUp();
        if (HasFatalFailure()) return;
        std::filesystem::create_directories(dir / "user");
        SetAllowedUserFolder((dir / "user").c_str());
        Scene_new();
        scene = root->sceneManager->GetCurrentScene();
        Keyed("Quit", "quit");
        const Handle<GameObject> sign = Keyed("Sign", "start");
        ASSERT_TRUE(Object_save_to_snippet(uint64_t(sign.GetId()), ""));
        for (int32_t i = 0; i < 4; ++i) Scene_add_snippet("Sign.snip", 100 * i, 300);
        startBox = Keyed("Start", "start");
        Frame();
        ASSERT_EQ(Shown("start").size(), 6u);
        root->undoManager->Clear();
        Project_mark_saved();
    }
    void TearDown() override {
        UnregisterAppRoot(GetPlayerPool());
        SetAllowedUserFolder(nullptr);
        TextDBCommandsTest::TearDown();
    }
    Handle<GameObject> Keyed(const char* name, const char* key) {
        Handle<GameObject> object = Square(name, Vec2{0, 0});
        object->AddComponent<TextComponent>()->SetTextKey(key);
        return object;
    }
    // The texts of the boxes showing the key, in the root's current scene.
    static std::vector<std::string> Shown(const char* key, const Handle<AppRoot>& in = GetEditorAppRoot(false)) {
        std::vector<std::string> texts;
        for (const Handle<GameObject>& object : in->sceneManager->GetCurrentScene()->GetObjects()) {
            const Handle<TextComponent> box = object->GetComponent<TextComponent>();
            if (box.IsValid() && box->textKey == key) texts.push_back(box->text);
        }
        return texts;
    }
    static std::vector<std::string> Six(const std::string& text) { return std::vector<std::string>(6, text); }
    // What the Inspector's Text field shows for the box of its own.
    std::string InspectorText() const {
        const FieldValue* values = Component_get_fields(uint64_t(startBox.GetId()), 1);
        return values ? FieldText(values[FindFieldIndex(TextComponent::GetClassDescriptor(), FourCC("TCTX"))]) : "";
    }
    std::string Play() const { return dir / "user/play.pls"; }

    Handle<GameObject> startBox;
};

// Whatever changes a database's entries, every box showing one of its keys
// (a snippet's linked copies too) shows the new text in the next frame, and
// so does the Inspector; the game plays what the editor shows.
TEST_F(TextBoxesTest, EveryRoadThatChangesTheEntriesReachesTheBoxes) {
    const std::string defaults = dir / "Text Database.txt";
    const struct Row {
        const char* road;
        std::function<void()> change;
        const char* start;
        const char* quit;
    } rows[] = {
        {"read again after another program's change",
         [&] {
             Write("Text Database.txt", "start=Words from the writer\nquit=Leave\n");
             EXPECT_EQ(Asset_reload(defaults.c_str()), OutsideChange::kReloaded);
         },
         "Words from the writer", "Leave"},
        {"a key removed from the file",
         [&] {
             Write("Text Database.txt", "start=Start\n");
             EXPECT_EQ(Asset_reload(defaults.c_str()), OutsideChange::kReloaded);
         },
         "Start", ""},
        {"the file removed, a game started, then the file put back as it was",
         [&] {
             std::filesystem::remove(defaults);
             EXPECT_EQ(Asset_reload(defaults.c_str()), OutsideChange::kTextFileGone);
             EXPECT_EQ(Asset_reload(defaults.c_str()), OutsideChange::kNone) << "told once";
             Frame();
             EXPECT_EQ(Shown("start"), Six("Start")) << "a file gone offers no text";
             EXPECT_FALSE(Project_is_dirty());
             Player_start(Play().c_str());
             ASSERT_TRUE(Player_is_running());
             Frame();
             EXPECT_EQ(Shown("start", GetPlayModeAppRoot(false)), Six("Start")) << "the game plays the texts kept";
             Player_dispose();
             EXPECT_FALSE(std::filesystem::exists(defaults)) << "Play writes nothing for it";
             Write("Text Database.txt", kDefaultFile);
             EXPECT_EQ(Asset_reload(defaults.c_str()), OutsideChange::kNone);
         },
         "Start", "Quit"},
        {"the file removed, an edit, then the file put back as it was",
         [&] {
             std::filesystem::remove(defaults);
             EXPECT_EQ(Asset_reload(defaults.c_str()), OutsideChange::kTextFileGone);
             TextDB_set_value("Default", "start", "Mine");
             Write("Text Database.txt", kDefaultFile);
             EXPECT_EQ(Asset_reload(defaults.c_str()), OutsideChange::kNone) << "the version the edit was made over";
             EXPECT_TRUE(Scene_outside_versions((dir / "Main.pls").c_str()).empty()) << "nothing for a save to ask";
         },
         "Mine", "Quit"},
        {"the file removed, then put back changed",
         [&] {
             std::filesystem::remove(defaults);
             EXPECT_EQ(Asset_reload(defaults.c_str()), OutsideChange::kTextFileGone);
             Frame();
             Write("Text Database.txt", "start=Back\nquit=Again\n");
             EXPECT_EQ(Asset_reload(defaults.c_str()), OutsideChange::kReloaded);
         },
         "Back", "Again"},
        {"Reload at a question",
         [&] {
             TextDB_set_value("Default", "start", "Mine");
             Frame();
             Write("Text Database.txt", "start=Theirs\nquit=Quit\n");
             EXPECT_EQ(Asset_reload(defaults.c_str()), OutsideChange::kEditsKept);
             Frame();
             EXPECT_EQ(Shown("start"), Six("Mine")) << "the edit is kept until the author chooses";
             EXPECT_TRUE(Asset_drop_edits(defaults.c_str()));
         },
         "Theirs", "Quit"},
        {"Revert (Don't Save)",
         [&] {
             TextDB_set_value("Default", "start", "Mine");
             TextDB_remove_key_from_all("quit");
             Frame();
             TextDB_drop_unsaved_edits();
         },
         "Start", "Quit"},
        {"undo of a removal in the Text Database Editor",
         [&] {
             TextDB_remove_key_from_all("start");
             Frame();
             EXPECT_EQ(Shown("start"), Six(""));
             Edit_Undo();
         },
         "Start", "Quit"},
        {"redo of a new key's text",
         [&] {
             TextDB_remove_key_from_all("start");
             TextDB_set_value("Default", "start", "Again");
             Edit_Undo();
             Frame();
             Edit_Redo();
         },
         "Again", "Quit"},
        {"a database switched", [] { TextDB_set_current("French"); }, "Commencer", "Quit"},
        {"Play's put-back of an unsaved edit",
         [&] {
             TextDB_set_value("Default", "start", "Unsaved");
             Frame();
             Player_start(Play().c_str());
             ASSERT_TRUE(Player_is_running());
             Frame();
             EXPECT_EQ(Shown("start", GetPlayModeAppRoot(false)), Six("Unsaved")) << "the game plays it";
             Player_dispose();
             EXPECT_EQ(ReadText("Text Database.txt"), kDefaultFile) << "put back";
         },
         "Unsaved", "Quit"},
        {"another program's change while a game played",
         [&] {
             Player_start(Play().c_str());
             ASSERT_TRUE(Player_is_running());
             Frame();
             Write("Text Database.txt", "start=Later\nquit=Quit\n");
             EXPECT_EQ(Asset_reload(defaults.c_str()), OutsideChange::kReloaded);
             Frame();
             EXPECT_EQ(Shown("start", GetPlayModeAppRoot(false)), Six("Later")) << "the game shows it at once";
             Player_dispose();
         },
         "Later", "Quit"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.road);
        row.change();
        Frame();
        EXPECT_EQ(Shown("start"), Six(row.start));
        EXPECT_EQ(Shown("quit"), std::vector<std::string>{row.quit});
        EXPECT_EQ(InspectorText(), row.start);
        // Back to the files as the fixture wrote them, nothing unsaved.
        TextDB_drop_unsaved_edits();
        TextDB_set_current("Default");
        Write("Text Database.txt", kDefaultFile);
        Asset_reload(defaults.c_str());
        root->undoManager->Clear();
        Frame();
        ASSERT_EQ(Shown("start"), Six("Start"));
    }
}

// Every edit of the Text Database Editor, its undo and its redo reach the
// boxes of the keys it touches, "French" current: a key new to it, renamed,
// or given only a comment there stops the look-up at "Default".
TEST_F(TextBoxesTest, EveryStepUndoAndRedoReachesTheBoxesOfItsKeys) {
    for (const char* key : {"intro", "end", "credits", "new", "begin"}) Keyed(key, key);
    TextDB_set_current("French");
    Frame();
    const Handle<TextDatabase> french = Database("French");
    auto expectShown = [&](const char* when) {
        for (const char* key : {"start", "quit", "intro", "end", "credits", "new", "begin"})
            for (const std::string& text : Shown(key)) EXPECT_EQ(text, french->GetText(key)) << key << " " << when;
    };
    for (const Command& command : StepCommands()) {
        SCOPED_TRACE(command.what);
        command.run();
        Frame();
        expectShown("after the step");
        Edit_Undo();
        Frame();
        expectShown("after its undo");
        Edit_Redo();
        Frame();
        expectShown("after its redo");
        Edit_Undo();
        Frame();
    }
}

// The Inspector's Text edited after another program's change starts from
// the new text; an array of fields taken before it, or an undo of another
// field's step, puts no earlier text back. The save writes what was typed.
// A game playing takes another program's texts as the stage does, but a
// database the game itself changed (the Text Database Editor acts on the
// game while it plays) stays as the game has it.
TEST_F(TextBoxesTest, AGamePlayingTakesAnotherProgramsTextsUnlessItChangedThemItself) {
    const std::string defaults = dir / "Text Database.txt";
    Player_start(Play().c_str());
    ASSERT_TRUE(Player_is_running());
    Frame();
    const Handle<AppRoot> game = GetPlayModeAppRoot(false);
    Write("Text Database.txt", "start=Later\nquit=Leave\n");
    EXPECT_EQ(Asset_reload(defaults.c_str()), OutsideChange::kReloaded);
    Frame();
    EXPECT_EQ(Shown("start", game), Six("Later"));
    EXPECT_EQ(Shown("quit", game), std::vector<std::string>{"Leave"});

    TextDB_set_value("Default", "quit", "The game's own");
    Frame();
    Write("Text Database.txt", "start=Latest\nquit=Gone\n");
    EXPECT_EQ(Asset_reload(defaults.c_str()), OutsideChange::kReloaded);
    Frame();
    EXPECT_EQ(Shown("start", game), Six("Later")) << "the database the game changed stays";
    EXPECT_STREQ(game->textDatabaseManager->GetDatabase("Default")->GetText("quit"), "The game's own");
    EXPECT_EQ(Shown("start"), Six("Latest")) << "the stage follows the file";
    Player_dispose();
    Frame();
    EXPECT_EQ(Shown("quit"), std::vector<std::string>{"Gone"});
}

TEST_F(TextBoxesTest, NoEarlierTextIsWrittenBackUnlessTyped) {
    const uint64_t id = uint64_t(startBox.GetId());
    const ClassDescriptor* descriptor = TextComponent::GetClassDescriptor();
    const int32_t text = FindFieldIndex(descriptor, FourCC("TCTX"));
    const int32_t size = FindFieldIndex(descriptor, FourCC("TCSZ"));
    FieldValue* stale = CloneFieldValues(Component_get_fields(id, 1), descriptor);
    ASSERT_STREQ(FieldText(stale[text]), "Start");
    // A step of another field, taken before the change.
    FieldValue* sized = CloneFieldValues(Component_get_fields(id, 1), descriptor);
    sized[size].value.i = 30;
    sized[size].changed = 1;
    Component_set_fields(id, 1, sized);
    FreeFieldValues(sized, descriptor);

    Write("Text Database.txt", "start=Words from the writer\nquit=Quit\n");
    ASSERT_EQ(Asset_reload((dir / "Text Database.txt").c_str()), OutsideChange::kReloaded);
    Frame();
    ASSERT_EQ(InspectorText(), "Words from the writer");

    stale[size].value.i = 40;
    stale[size].changed = 1;
    Component_set_fields(id, 1, stale);
    FreeFieldValues(stale, descriptor);
    Frame();
    Edit_Undo(); // the size back to 30
    Edit_Undo(); // the size back to 0
    Frame();
    EXPECT_EQ(startBox->GetComponent<TextComponent>()->size, 0);
    EXPECT_STREQ(TextDB_get_text("Default", "start"), "Words from the writer");
    EXPECT_FALSE(Database("Default")->HasUnsavedEdits());
    EXPECT_EQ(Shown("start"), Six("Words from the writer"));

    // Typed in the field, as the text window gives it back.
    FieldValue* typed = CloneFieldValues(Component_get_fields(id, 1), descriptor);
    const std::string edited = std::string(FieldText(typed[text])) + "!";
    SetFieldText(typed[text], edited.c_str());
    typed[text].changed = 1;
    Component_set_fields(id, 1, typed);
    FreeFieldValues(typed, descriptor);
    Frame();
    EXPECT_EQ(Shown("start"), Six("Words from the writer!"));
    ASSERT_TRUE(Scene_save((dir / "T.pls").c_str(), 0));
    EXPECT_EQ(ReadText("Text Database.txt"), "start=Words from the writer!\nquit=Quit\n");
    // Its undo is the author's own: the text before the edit comes back.
    Edit_Undo();
    Frame();
    EXPECT_STREQ(TextDB_get_text("Default", "start"), "Words from the writer");
}

} // namespace PL::test

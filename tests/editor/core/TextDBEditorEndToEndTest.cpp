// The Text Database Editor over the real editor core and two database files:
// drops, sorting and renames are one undo step each whose undo and redo give
// back the files' very bytes; edits tried while filtering leave every file
// alone; new database names never share a file; keys with the file's own
// marks survive a save and a reload.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/core/AssetCommands.h"
#include "editor/core/Commands.h"
#include "editor/core/Editor.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/TextDBCommands.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/TextDBEditorPane.h"
#include "editor/ui/UiProbe.h"
#include "engine/core/AppRoot.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/UndoManager.h"
#include "engine/text/TextDatabase.h"
#include "engine/text/TextDatabaseManager.h"
#include "CoreUiTest.h"
#include "TextDBFiles.h"

using namespace PL;

namespace {

class TextDBEditorEndToEnd : public test::CoreUiTest {
protected:
    void SetUp() override {
        CoreUiTest::SetUp();
        project = dir / "project";
        Scene_new(); // the undo list works on a current scene
        Write("Text Database.txt", test::kDefaultFile);
        Write("Text Database (French).txt", test::kFrenchFile);
        Refresh();
        root->undoManager->Clear();
        ui = std::make_unique<EditorUI>();
        ui->callbacks.showTextEditor = [this](const char*, int32_t, int32_t) {
            ++opened;
            committed = false;
        };
        ui->callbacks.isTextCommitted = [this] { return committed; };
        ui->callbacks.getCommittedText = [this] { return committedText.c_str(); };
        ui->callbacks.clearCommittedText = [this] { committed = false; };
        Frames(2, Body());
    }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(project / name, std::ios::binary) << text;
    }
    void Refresh() { test::RegisterTextDatabaseFiles(project); }
    std::function<void()> Body() {
        return [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1000, 700));
            pane.BeginPane(view);
            pane.UpdatePane(view);
            pane.EndPane(view);
            // The host's end of the frame, where an ended edit's text goes in.
            ui->EndFrame();
        };
    }
    void Settle() { Frames(3, Body()); }
    void ClickOn(const std::string& label, int button = 0) { ClickLabel(label, Body(), button); }
    void Commit(const std::string& text) {
        committedText = text;
        committed = true;
        Settle();
    }
    // Every database saved, and its file's bytes.
    std::map<std::string, std::string> Files() {
        std::map<std::string, std::string> files;
        for (const Handle<TextDatabase>& database : root->textDatabaseManager->GetDatabases()) {
            EXPECT_TRUE(database->SaveToFile()) << database->GetName();
            files[database->GetName()] = ReadFile(project / database->GetFileName());
        }
        return files;
    }
    // The edit gives one step of that name; undo and redo give back the bytes.
    void ExpectRoundTrip(const std::map<std::string, std::string>& before, const char* label) {
        const std::map<std::string, std::string> after = Files();
        EXPECT_NE(after, before) << "the edit changed a file";
        EXPECT_EQ(Labels(), std::vector<std::string>{label});
        Edit_Undo();
        EXPECT_EQ(Files(), before);
        Edit_Redo();
        EXPECT_EQ(Files(), after);
    }

    std::filesystem::path project;
    TextDBEditorPane pane;
    int opened = 0;
    bool committed = false;
    std::string committedText;
};

TEST_F(TextDBEditorEndToEnd, DropsAreOneMoveStepAndUndoRedoRestoreTheBytes) {
    const std::map<std::string, std::string> before = Files();
    pane.openFolders["Menu"] = pane.openFolders["Story"] = true;
    Settle();
    // "end" onto the top of "Menu".
    Drag(CentreOf("key:end"), ImVec2(CentreOf("folder:Menu").x, Probe("folder:Menu")->rect.Min.y + 4.0f), Body(), 6);
    Settle();
    EXPECT_STREQ(TextDB_get_folders("Default")[1], "Menu");
    EXPECT_STREQ(TextDB_get_keys("Default")[1], "end");
    ExpectRoundTrip(before, "Move key/folder");

    // "quit" onto the line above "start", from a fresh history.
    Edit_Undo();
    root->undoManager->Clear();
    Settle();
    const std::map<std::string, std::string> second = Files();
    Drag(CentreOf("key:quit"), ImVec2(CentreOf("key:start").x, Probe("key:start")->rect.Min.y - 2.0f), Body(), 6);
    Settle();
    const int32_t quit = root->textDatabaseManager->GetDatabase("Default")->FindEntry("quit");
    EXPECT_EQ(quit + 1, root->textDatabaseManager->GetDatabase("Default")->FindEntry("start"));
    ExpectRoundTrip(second, "Move key/folder");
}

TEST_F(TextDBEditorEndToEnd, SortAndFolderRenameAreOneStepEach) {
    const std::map<std::string, std::string> before = Files();
    ClickOn("folder:Menu", 1);
    ClickOn("Sort alphabetically");
    const std::string sorted = Files()["Default"];
    EXPECT_LT(sorted.find("quit="), sorted.find("start="));
    ExpectRoundTrip(before, "Move key/folder");

    Edit_Undo();
    root->undoManager->Clear();
    ClickOn("folder:Menu");
    ASSERT_EQ(opened, 1);
    Commit("Crate/Inner");
    EXPECT_NE(Files()["Default"].find("Crate/Inner"), std::string::npos);
    ExpectRoundTrip(before, "Move key/folder");
}

TEST_F(TextDBEditorEndToEnd, EditsTriedWhileFilteringLeaveEveryHiddenEntry) {
    const std::map<std::string, std::string> before = Files();
    pane.openFolders["Menu"] = true;
    std::snprintf(pane.quickFilter, sizeof pane.quickFilter, "%s", "Menu/");
    Settle();
    ASSERT_EQ(Probe("key:intro"), nullptr);
    // Sorting is not offered, a folder rename is not taken, nothing drags.
    ClickOn("folder:Menu", 1);
    EXPECT_EQ(Probe("Sort alphabetically"), nullptr);
    Click(ImVec2(900, 600), Body());
    ClickOn("folder:Menu");
    Commit("Titles");
    Drag(CentreOf("key:quit"), ImVec2(CentreOf("key:start").x, Probe("key:start")->rect.Min.y - 2.0f), Body(), 6);
    Settle();
    pane.quickFilter[0] = 0;
    Settle();
    EXPECT_TRUE(Labels().empty());
    EXPECT_EQ(Files(), before) << "every entry in its old place";
}

// Names whose file would be a present database's, under the current
// mapping or an older version's, letter case ignored, or that their file
// would not give back: refused in the pane with the reason, and no file
// changes or appears.
TEST_F(TextDBEditorEndToEnd, ANewDatabaseNeverTakesAnotherOnesFile) {
    std::map<std::string, std::string> before;
    for (const char* other : {"a_b", "pt_BR", "en.US", "Fran__ais", "Hero"}) {
        const std::string file = std::string("Text Database (") + other + ").txt";
        Write(file, std::string("greeting=") + other + "\n");
        before[file] = ReadFile(project / file);
    }
    Refresh();
    const int32_t count = TextDB_get_count();
    pane.openFolders["Menu"] = true;
    pane.openKeys["start"] = true;
    Settle();
    struct Row {
        const char* name;
        const char* reason;
    };
    const Row rows[] = {
        {"a/b", "Not a valid database name: a file name cannot hold"},
        {"../x", "Not a valid database name: a file name cannot hold"},
        {"pt.BR", "\xE2\x80\x9Cpt.BR\xE2\x80\x9D would share its file with the database \xE2\x80\x9Cpt_BR\xE2\x80\x9D."},
        {"en_US", "\xE2\x80\x9C" "en_US\xE2\x80\x9D would share its file with the database \xE2\x80\x9C" "en.US\xE2\x80\x9D."},
        {"Fran\xC3\xA7" "ais", "would share its file with the database \xE2\x80\x9C" "Fran__ais\xE2\x80\x9D."},
        {"hero", "\xE2\x80\x9Chero\xE2\x80\x9D would share its file with the database \xE2\x80\x9CHero\xE2\x80\x9D."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        pane.newDatabaseRow = -1;
        ClickOn("addDatabase:start");
        std::snprintf(pane.newDatabaseName, sizeof pane.newDatabaseName, "%s", row.name);
        ClickOn("##inputNewTextDB");
        PressKey(SDL_SCANCODE_RETURN, Body());
        Settle();
        const UiProbeItem* shown = nullptr;
        for (const UiProbeItem* item : UiProbe::Items())
            if (item->kind == "text" && item->label.find(row.reason) != std::string::npos) shown = item;
        EXPECT_NE(shown, nullptr) << "the reason is shown";
        EXPECT_EQ(TextDB_get_count(), count);
    }
    for (const auto& [file, bytes] : before) EXPECT_EQ(ReadFile(project / file), bytes) << file;
    EXPECT_FALSE(std::filesystem::exists(project / "Text Database (___x).txt"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(project), {}), std::ptrdiff_t(before.size() + 2));
    size_t outside = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
        if (entry.is_regular_file() && entry.path().parent_path() != project) ++outside;
    EXPECT_EQ(outside, 0u) << "nothing written outside the project folder";
}

// The file changed outside the editor, with as many keys as before: once
// it is read again the rows show its keys, none stands for a key that is
// gone, and a text typed into a row reaches the key the row shows.
TEST_F(TextDBEditorEndToEnd, RowsFollowTheirDatabaseReadAgainFromItsFile) {
    pane.openFolders["Menu"] = pane.openFolders["Story"] = true;
    Settle();
    ASSERT_NE(Probe("key:start"), nullptr);
    struct Change {
        const char* lineEnd;
        std::vector<std::pair<std::string, std::string>> renames; // key before, key after
    };
    const Change changes[] = {
        {"\n", {{"start", "begin"}, {"quit", "leave"}, {"intro", "opening"}}},
        {"\r\n", {{"begin", "go"}, {"end", "fin"}}},
    };
    std::string file = test::kDefaultFile;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.lineEnd);
        for (const auto& [from, to] : change.renames) {
            const size_t at = file.find(from + "=");
            ASSERT_NE(at, std::string::npos) << from;
            file.replace(at, from.size(), to);
        }
        std::string bytes;
        for (char c : file) bytes += c == '\n' ? std::string(change.lineEnd) : std::string(1, c);
        const int32_t keys = TextDB_get_key_count("Default");
        Write("Text Database.txt", bytes);
        Asset_reload("Text Database.txt");
        root->eventManager->ProcessEvents();
        ASSERT_EQ(TextDB_get_key_count("Default"), keys) << "as many keys as before";
        Settle();
        for (const auto& [from, to] : change.renames) {
            EXPECT_EQ(Probe("key:" + from), nullptr) << from << " is gone";
            EXPECT_NE(Probe("key:" + to), nullptr) << to;
        }
        const std::string& key = change.renames.front().second;
        ClickOn("text:" + key);
        Commit("Typed");
        EXPECT_STREQ(TextDB_get_text("Default", key.c_str()), "Typed");
        for (const auto& [from, to] : change.renames) EXPECT_FALSE(TextDB_has_key("Default", from.c_str())) << from;
        EXPECT_EQ(TextDB_get_key_count("Default"), keys);
        const std::string saved = Files()["Default"];
        EXPECT_NE(saved.find(key + "=Typed"), std::string::npos) << saved;
        const size_t lines = std::count(saved.begin(), saved.end(), '\n');
        const size_t crlf = std::string(change.lineEnd) == "\r\n" ? lines : 0;
        EXPECT_EQ(std::count(saved.begin(), saved.end(), '\r'), std::ptrdiff_t(crlf)) << "its line ends are kept";
        file.clear();
        for (char c : saved)
            if (c != '\r') file += c;
    }
}

TEST_F(TextDBEditorEndToEnd, KeysWithTheFilesMarksSurviveASaveAndReload) {
    pane.openFolders["Menu"] = true;
    Settle();
    ClickOn("key:quit");
    Commit("a=b##c");
    ASSERT_TRUE(TextDB_has_key("Default", "a=b##c"));
    EXPECT_EQ(Labels(), std::vector<std::string>{"Change key"});
    ClickOn("text:a=b##c");
    Commit("x ## y = z");
    // Read back through a database of its own from the saved bytes.
    Write("Text Database (Copy).txt", Files()["Default"]);
    Refresh();
    EXPECT_TRUE(TextDB_has_key("Copy", "a=b##c"));
    EXPECT_STREQ(TextDB_get_text("Copy", "a=b##c"), "x ## y = z");
    EXPECT_STREQ(TextDB_get_text("Copy", "start"), "Start");
}

} // namespace

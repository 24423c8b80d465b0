// The Text Database Editor over the real editor core and two database files:
// drops, sorting and renames are one undo step each whose undo and redo give
// back the files' very bytes; edits tried while filtering leave every file
// alone; new database names never share a file; keys with the file's own
// marks survive a save and a reload.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/core/Commands.h"
#include "editor/core/Editor.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/TextDBCommands.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/TextDBEditorPane.h"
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

TEST_F(TextDBEditorEndToEnd, ANewDatabaseNeverTakesAnotherOnesFile) {
    Write("Text Database (a_b).txt", "greeting=Hi\n");
    Refresh();
    const std::string ab = ReadFile(project / "Text Database (a_b).txt");
    pane.openFolders["Menu"] = true;
    pane.openKeys["start"] = true;
    Settle();
    const auto create = [&](const char* name) {
        ClickOn("addDatabase:start");
        std::snprintf(pane.newDatabaseName, sizeof pane.newDatabaseName, "%s", name);
        ClickOn("##inputNewTextDB");
        PressKey(SDL_SCANCODE_RETURN, Body());
        Settle();
    };
    create("a/b");
    EXPECT_NE(Probe("Not a valid database name."), nullptr);
    EXPECT_EQ(TextDB_get_count(), 3);
    EXPECT_EQ(ReadFile(project / "Text Database (a_b).txt"), ab);

    // A name its file would not give back after a reopen is refused too.
    pane.newDatabaseRow = -1;
    create("../x");
    EXPECT_NE(Probe("Not a valid database name."), nullptr);
    EXPECT_EQ(TextDB_get_count(), 3);
    EXPECT_FALSE(std::filesystem::exists(project / "Text Database (___x).txt"));
    size_t outside = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
        if (entry.is_regular_file() && entry.path().parent_path() != project) ++outside;
    EXPECT_EQ(outside, 0u) << "nothing written outside the project folder";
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

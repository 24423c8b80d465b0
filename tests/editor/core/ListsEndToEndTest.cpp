// The Lists pane over the real editor core: each action's one undo step, and
// the project file's bytes after undo and redo; imports of project files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "editor/core/Commands.h"
#include "editor/core/Editor.h"
#include "editor/core/ListCommands.h"
#include "editor/core/PlayCommands.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/ListsPane.h"
#include "editor/ui/UiKeys.h"
#include "editor/ui/VariablePicker.h"
#include "engine/core/AppRoot.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"
#include "engine/scene/UndoManager.h"
#include "engine/variables/ListDatabase.h"
#include "engine/variables/VariableDatabase.h"
#include "CoreUiTest.h"

using namespace PL;

namespace {

using Rows = std::vector<std::vector<double>>;

// Builds a list directly in the database, without the editor's commands. The numbers become
// constant fields, and a slash in the name places the list in a folder.
void Fill(ListDatabase& lists, uint64_t key, const char* name, const Rows& rows) {
    lists.AddList(key);
    lists.SetListName(key, name);
    ListDatabase::Rows out;
    for (const std::vector<double>& row : rows) {
        out.emplace_back();
        for (double v : row) out.back().push_back(ValueField::Constant(v));
    }
    lists.SetRows(key, out);
}

// Drives the pane over a small project of two lists and a folder. Actions go through simulated
// clicks and keys; results are read through the list commands, the undo labels or the bytes of a
// saved project.
class ListsEndToEnd : public test::CoreUiTest {
protected:
    void SetUp() override {
        CoreUiTest::SetUp();
        std::filesystem::create_directories(dir / "project/Data");
        Scene_new();
        ui = std::make_unique<EditorUI>();
        // Picker states are kept by name beyond one test, so they are reset here, including number
        // 193, which the cell picker uses.
        for (int i = 0; i < 8; ++i) GetVariablePickerState("##_" + std::to_string(i) + "_path") = VariablePickerState();
        GetVariablePickerState("##_193_path") = VariablePickerState();
        speed = root->project->variables->SetValue("Speed", 2.0);
        // Loot (1 2 3 / 4 / 5 6), the folder Shop, Prices (7).
        ListDatabase& lists = *root->project->lists;
        Fill(lists, 11, "Loot", {{1, 2, 3}, {4}, {5, 6}});
        Fill(lists, 12, "Prices", {{7}});
        // Keys and names run in parallel: key 0 marks a folder that takes its name from the second
        // array, and a list passes null because it already has one.
        const uint64_t keys[] = {11, 0, 12};
        const char* names[] = {nullptr, "Shop", nullptr};
        lists.SetOrder(keys, names, 3);
        // The lists above are the starting point and not edits, so the undo list must be empty
        // when a test begins.
        root->undoManager->Clear();
    }
    void ReleasePanes() override { object.Reset(); }
    std::function<void()> Body() {
        return [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(560, 720));
            pane.BeginPane(view);
            pane.UpdatePane(view);
            pane.EndPane(view);
        };
    }
    // Saves the project to a scratch file and returns its whole content. The old file is removed
    // first, so a save that fails cannot pass by leaving the previous bytes in place.
    std::string ProjectBytes() {
        const std::string path = dir / "saved.plp";
        std::filesystem::remove(path);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(root->project->Save(path.c_str(), root->assetDatabase->GetStorage()));
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void Settle() { Frames(3, Body()); }
    void ClickOn(const std::string& label, int button = 0) { ClickLabel(label, Body(), button); }
    // Opens a row's context menu with a right click and picks an entry. The pane settles first, so
    // that the row's probed position is current.
    void RowMenu(const std::string& row, const char* item) {
        Settle();
        const UiProbeItem* r = Probe(row);
        ASSERT_NE(r, nullptr) << row;
        Click(ImVec2(r->rect.Min.x + r->rect.GetWidth() * 0.55f, r->rect.GetCenter().y), Body(), 1);
        ClickOn(item);
    }
    void Type(const char* text) {
        TypeText(text);
        Frame(Body());
        Settle();
    }
    void PressEnter() { PressKey(SDL_SCANCODE_RETURN, Body()); }
    void OpenCells(uint64_t id) { ClickOn("..._" + std::to_string(id)); }
    // Reads the project list back through the query commands. Rows may differ in length, so the
    // length is asked for row by row and short rows come back short.
    std::vector<std::vector<double>> RowsOf(uint64_t id) {
        std::vector<std::vector<double>> rows;
        for (int32_t r = 0, n = List_get_row_count(id, 1, 0); r < n; ++r) {
            rows.emplace_back();
            for (int32_t c = 0, m = List_get_row_length(r, id, 1, 0); c < m; ++c)
                rows.back().push_back(List_get_entry_value(r, c, id, 1, 0));
        }
        return rows;
    }

    Handle<GameObject> object;
    uint64_t speed = 0;
    ListsPane pane;
};

// Every action of the pane on the project's lists: its one undo step, and
// the project file's bytes back and forth through undo and redo.
TEST_F(ListsEndToEnd, EachActionIsOneUndoStepThatRestoresTheProjectBytes) {
    struct Case {
        const char* label;
        std::function<void()> act;
    };
    // Row numbers in the probe names start at 2: Loot is 2, the folder Shop 3 and Prices 4. The
    // comma expressions run from left to right. Renaming is not confirmed with Enter, so typing
    // the name must be enough to record its one step.
    const Case cases[] = {
        {"Create list", [&] { ClickOn("##_name_blank_1"), Type("Coins"), PressEnter(); }},
        {"Rename list", [&] { ClickOn("1:##_varname_2"), Frames(2, Body()), Type("Gems"); }},
        {"Remove list", [&] { RowMenu("1:##selection2", "Delete list"); }},
        {"Change lists", [&] { RowMenu("1:##selection4", "New folder"); }},
        {"Insert list row", [&] { OpenCells(11), ClickOn("Add Row##AddNewBtn"); }},
        {"Insert list column", [&] { OpenCells(11), ClickOn("Add Column"); }},
        {"Remove list row", [&] { OpenCells(11), ClickOn("X_dellist1"); }},
        {"Move list row",
         [&] {
             OpenCells(11);
             const UiProbeItem* third = Probe("row_3");
             ASSERT_NE(third, nullptr);
             // Dropping one pixel below the top edge of the third row means the place above it.
             // The drag is spread over several moves so that the pane sees it under way.
             Drag(CentreOf("row_1"), ImVec2(third->rect.GetCenter().x, third->rect.Min.y + 1), Body(), 6);
         }},
        {"Set entry value",
         [&] {
             OpenCells(11);
             // With Ctrl held, a click turns the cell into a text input. Ctrl is released before
             // typing, so that the characters are not taken as shortcuts.
             SetCtrl(true);
             ClickOn("cell_0_1");
             SetCtrl(false);
             Type("4.5");
             PressEnter();
         }},
        {"Set list entry",
         [&] {
             OpenCells(11);
             const UiProbeItem* arrow = Probe("##_193_0_combo");
             ASSERT_NE(arrow, nullptr);
             Click(arrow->rect.GetCenter(), Body());
             ClickOn("Speed");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string before = ProjectBytes();
        c.act();
        Settle();
        // The whole label list is compared, so an action that records a second step fails here
        // even if its first is right.
        EXPECT_EQ(Labels(), std::vector<std::string>{c.label});
        const std::string after = ProjectBytes();
        // An action that changed nothing would pass the undo and redo comparisons without testing
        // them.
        EXPECT_TRUE(after != before) << "nothing saved changed";
        Edit_Undo();
        EXPECT_TRUE(ProjectBytes() == before) << "undo";
        Edit_Redo();
        EXPECT_TRUE(ProjectBytes() == after) << "redo";
        // Undoing once more shows that the redone step still holds what it needs to go back.
        Edit_Undo();
        EXPECT_TRUE(ProjectBytes() == before) << "undo again";
        // Rebuilds the project so that the next action meets the same rows and an empty undo list.
        // SetUp comes last, which leaves a fixture for the framework to tear down.
        TearDown();
        SetUp();
    }
}

TEST_F(ListsEndToEnd, AddColumnAndAddRowKeepTheRowsAsWideAsTheWidest) {
    OpenCells(11);
    ClickOn("Add Column");
    // The column adds one zero to the end of each row. It does not fill short rows up: {4} becomes
    // {4, 0}, not four cells.
    EXPECT_EQ(RowsOf(11), (Rows{{1, 2, 3, 0}, {4, 0}, {5, 6, 0}}));
    ClickOn("Add Row##AddNewBtn");
    // The new row takes its width from the longest row, now four cells, and not from the last one,
    // which has three.
    EXPECT_EQ(RowsOf(11), (Rows{{1, 2, 3, 0}, {4, 0}, {5, 6, 0}, {0, 0, 0, 0}}));
}

// A stored order need not keep a folder's lists together; the tree the pane
// draws does. The write-back starts from the stored order, which the core
// checks against its own.
TEST_F(ListsEndToEnd, AnOrderThatSplitsAFolderStillTakesADrop) {
    ListDatabase& lists = *root->project->lists;
    Fill(lists, 41, "A/x", {{1}});
    Fill(lists, 42, "B", {{2}});
    Fill(lists, 43, "A/y", {{3}});
    // List 42 lies between the two lists of folder A. The order leaves out the fixture's lists 11
    // and 12, so the first row drawn is folder A.
    const uint64_t keys[] = {41, 42, 43};
    const char* names[] = {nullptr, nullptr, nullptr};
    lists.SetOrder(keys, names, 3);
    Settle();
    // Rows: folder A (2), B (3); B dropped on the line above A.
    const UiProbeItem* folder = Probe("1:##selection2");
    ASSERT_NE(folder, nullptr);
    Drag(CentreOf("1:##_varname_3"), ImVec2(folder->rect.GetCenter().x, folder->rect.Min.y + 1), Body(), 6);
    Settle();
    EXPECT_EQ(Labels(), std::vector<std::string>{"Change lists"});
    std::vector<uint64_t> order;
    // Entries with key 0 are folders; skipping them leaves the order of the lists.
    for (const ListDatabase::OrderEntry& e : lists.GetOrder())
        if (e.key) order.push_back(e.key);
    // B now comes first, and the two lists of folder A stand together as the pane draws them.
    EXPECT_EQ(order, (std::vector<uint64_t>{42, 41, 43}));
}

TEST_F(ListsEndToEnd, ALinkedImportFollowsItsFileAndAnAnswerForADeletedObjectMakesNothing) {
    // The unnamed stream closes at the end of this statement, so the file is complete on disk
    // before the import reads it.
    std::ofstream(dir / "project/Data/Prices.csv") << "1,2\n3,4\n";
    FileDesc file;
    file.name = "Prices.csv";
    file.relativePath = "Data/Prices.csv";
    file.path = dir / "project/Data/Prices.csv";
    file.kind = DirectoryItem::kFile;

    // A new list is added at the end, so the old count is also its index, used below to get its
    // id.
    const int32_t count = List_get_count(1, 0);
    pane.RequestImport(file, 1, 0);
    // The import runs in two parts: the request remembers the file and the target, and the choice
    // carries it out. Choice 1 gives a list linked to its file.
    pane.OnImportChoice(1);
    ASSERT_EQ(List_get_count(1, 0), count + 1);
    const uint64_t id = List_get_id(count, 1, 0);
    EXPECT_STREQ(List_get_name(id, 1, 0), "Prices.csv");
    EXPECT_TRUE(List_is_linked(id, 1, 0));
    EXPECT_EQ(RowsOf(id), (Rows{{1, 2}, {3, 4}}));
    Settle();
    char link[32];
    // The glyph's probe name carries the list's id in hexadecimal.
    std::snprintf(link, sizeof link, "link_%llx", (unsigned long long)id);
    EXPECT_NE(Probe(link), nullptr) << "the link glyph";

    object = NewObject<GameObject>(root->sceneManager->GetCurrentScene()->GetPool());
    object->SetName("Hero");
    root->sceneManager->GetCurrentScene()->AddObject(object);
    const uint64_t hero = uint64_t(object.GetId());
    pane.RequestImport(file, 3, hero);
    // The object goes away between the request and the answer, as can happen while a dialog is
    // open.
    root->sceneManager->GetCurrentScene()->RemoveObject(object);
    object.Reset();
    pane.OnImportChoice(0);
    EXPECT_EQ(List_get_count(3, hero), 0);
    // The project's count is checked too, so the import must not fall back to the project's lists
    // when its object is gone.
    EXPECT_EQ(List_get_count(1, 0), count + 1);
}

} // namespace

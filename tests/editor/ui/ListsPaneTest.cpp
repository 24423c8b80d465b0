// The Lists pane over the recording commands: its three sections, what each
// action sends, the deferred removals and tree edits, the cell table and the
// import question.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "HostFixture.h"
#include "LightTheme.h"
#include "editor/ui/DataPaneModel.h"
#include "editor/ui/EditorPalette.h"
#include "editor/ui/FolderTree.h"
#include "editor/ui/ListsPane.h"
#include "editor/ui/ModalDialog.h"
#include "editor/ui/UiKeys.h"
#include "editor/ui/VariableField.h"
#include "support/TempDir.h"
#include "support/fake/InspectorFake.h"

using namespace PL;

namespace {

using Rows = std::vector<std::vector<double>>;

class ListsPaneTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        MakeAllAvailable();
        fake::ResetWorld();
        pane = static_cast<ListsPane*>(ui->GetPane(EditorUI::kListsPane));
        file.name = "Prices.csv";
        file.relativePath = "Data/Prices.csv";
        file.path = dir / "Prices.csv";
        file.kind = DirectoryItem::kFile;
        folder.name = "Data";
        folder.relativePath = "Data";
        folder.path = dir.Path();
        folder.kind = DirectoryItem::kFolder;
        std::ofstream(file.path) << "1,2\n3,4\n";
        Frames(2, Body());
        ui->MenuShowLists();
        // Floating and tall: all three sections and a cell table in view.
        ui->Dock().Layout().Float("Lists", dock::Rect{0, 20, 560, 690});
        Frames(2, Body());
    }
    void TearDown() override {
        HostTest::TearDown();
        fake::ResetWorld();
        EditorPalette::Reset();
    }
    // A display-order row; id 0 is a folder entry.
    static void AddList(uint64_t id, const char* name, int32_t scope, uint64_t owner = 0, const Rows& rows = {}) {
        fake::World().lists.push_back({name, id, scope, owner});
        if (id == 0) return;
        auto& stored = fake::Recorded().listRows[id];
        for (const std::vector<double>& row : rows) {
            stored.emplace_back();
            for (double v : row) stored.back().push_back({v, 0, 0});
        }
    }
    // The project's lists: Loot (1 2 3 / 4 / 5 6), the folder Shop, Prices.
    void ProjectLists() {
        AddList(11, "Loot", 1, 0, {{1, 2, 3}, {4}, {5, 6}});
        AddList(0, "Shop", 1);
        AddList(12, "Prices", 1, 0, {{7}});
        Frames(2, Body());
    }
    // The host, and a window of project files to drag from.
    std::function<void()> Body() {
        return [this] {
            ui->BeginFrame(view);
            ui->DrawPanes(view);
            ImGui::SetNextWindowPos(ImVec2(1100, 600));
            ImGui::SetNextWindowSize(ImVec2(160, 100));
            ImGui::Begin("Files", nullptr, ImGuiWindowFlags_NoFocusOnAppearing);
            for (DirectoryItem* item : {&file, &folder}) {
                ImGui::Button(item->name.c_str());
                UiProbe::RecordLastItem("button", "file:" + item->name);
                if (ImGui::BeginDragDropSource()) {
                    const AssetDNDPayload payload{item};
                    ImGui::SetDragDropPayload(kAssetPayloadType, &payload, sizeof payload);
                    ImGui::EndDragDropSource();
                }
            }
            ImGui::End();
            ui->EndFrame();
        };
    }
    void Settle() { Frames(3, Body()); }
    void ClickOn(const std::string& label, int button = 0) { ClickLabel(label, Body(), button); }
    // A right click on the free part of a row, then the menu item.
    void RowMenu(const std::string& row, const char* item) {
        Settle();
        const UiProbeItem* r = Probe(row);
        ASSERT_NE(r, nullptr) << row;
        Click(ImVec2(r->rect.Min.x + r->rect.GetWidth() * 0.55f, r->rect.GetCenter().y), Body(), 1);
        ClickOn(item);
    }
    void StartEditing(const std::string& cell) {
        ClickOn(cell);
        Frames(2, Body());
    }
    void Type(const char* text) {
        TypeText(text);
        Frame(Body());
        Settle();
    }
    void PressEnter() { PressKey(SDL_SCANCODE_RETURN, Body()); }
    void OpenCells(uint64_t id) { ClickOn("..._" + std::to_string(id)); }
    // The last list command sent.
    static std::string Last() {
        const auto& calls = fake::Recorded().calls;
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->rfind("List", 0) == 0) return *it;
        return "";
    }
    static int ListCalls() {
        int n = 0;
        for (const std::string& call : fake::Recorded().calls) n += call.rfind("List", 0) == 0;
        return n;
    }

    ListsPane* pane = nullptr;
    TempDir dir;
    FileDesc file, folder;
};

TEST_F(ListsPaneTest, TheObjectSectionIsDimmedAndInertWhileNothingIsSelected) {
    fake::AddObject(5, "Hero", {});
    AddList(21, "Bag", 3, 5, {{1}});
    ProjectLists();
    EXPECT_EQ(Probe("3:##_varname_2"), nullptr) << "no object: no lists";
    ClickOn("##_name_blank_3");
    Type("Keys");
    PressEnter();
    EXPECT_EQ(fake::Count("List_create("), 0);

    fake::World().selection = {5};
    Settle();
    ASSERT_NE(Probe("3:##_varname_2"), nullptr);
    EXPECT_NE(DrawnText("Lists").find("Bag"), std::string::npos);
    ClickOn("##_name_blank_3");
    Type("Keys");
    PressEnter();
    EXPECT_EQ(Last(), "List_create(\"Keys\", 3, 5)");
}

TEST_F(ListsPaneTest, TwoListsOfOneNameEachHaveARowAndATakenNameIsRefused) {
    AddList(11, "Loot", 1, 0, {{1}});
    AddList(12, "Loot", 1, 0, {{2}, {3}});
    AddList(13, "Gems", 1, 0);
    Settle();
    for (const char* button : {"..._11", "..._12", "..._13"})
        EXPECT_NE(Probe(button), nullptr) << button;
    const UiProbeItem* first = Probe("1:##_varname_2");
    const UiProbeItem* second = Probe("1:##_varname_3");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr) << "the second Loot has a row of its own";
    EXPECT_LT(first->rect.Max.y, second->rect.GetCenter().y);

    const struct {
        const char* typed;
        int creates;
        bool refused;
    } adds[] = {{"Gems", 0, true}, {"Loot", 0, true}, {"Coins", 1, false}};
    for (const auto& add : adds) {
        SCOPED_TRACE(add.typed);
        fake::Recorded().calls.clear();
        ClickOn("##_name_blank_1");
        SetCtrl(true);
        PressKey(SDL_SCANCODE_A, Body());
        SetCtrl(false);
        Type(add.typed);
        PressEnter();
        Settle();
        EXPECT_EQ(fake::Count("List_create("), add.creates);
        EXPECT_EQ(Probe("taken_1") != nullptr, add.refused) << "the reason below the field";
    }

    // The name cell: "Loot" is taken, "Loots" is free.
    fake::Recorded().calls.clear();
    StartEditing("1:##_varname_4");
    Type("Loot");
    EXPECT_EQ(fake::Count("List_set_name("), 0);
    Type("s");
    EXPECT_EQ(Last(), "List_set_name(\"Loots\", 13, 1, 0)");

    // The second row is the second list: its cells and its menu reach it.
    OpenCells(12);
    EXPECT_NE(Probe("row_2"), nullptr) << "list 12 has two rows";
    Click(ImVec2(1000, 400), Body()); // closes the cells
    Settle();
    fake::Recorded().calls.clear();
    RowMenu("1:##selection3", "Delete list");
    Settle();
    EXPECT_EQ(Last(), "List_remove(12, 1, 0)");
}

TEST_F(ListsPaneTest, TenThousandRowsDrawOnlyThoseInViewAndTheLastTakesAClickOnceScrolledTo) {
    char name[16];
    for (int i = 0; i < 10000; ++i) {
        std::snprintf(name, sizeof name, "L%05d", i);
        AddList(uint64_t(1000 + i), name, 1);
    }
    fake::Recorded().dataRevision = 1; // the lists stay as they are: read once
    Settle();
    const auto drawnRows = [] {
        size_t n = 0;
        for (const UiProbeItem* item : UiProbe::Items())
            n += item->label.rfind("..._", 0) == 0;
        return n;
    };
    EXPECT_NE(Probe("..._1000"), nullptr);
    EXPECT_EQ(Probe("..._10999"), nullptr);
    EXPECT_LT(drawnRows(), 100u) << "only the rows in view are drawn";

    // The rows' height is measured as they are drawn: a few frames to settle at the end.
    for (int i = 0; i < 4; ++i) {
        ImGui::SetScrollY(ImGui::FindWindowByName("Lists"), 1e9f); // clamped to the end
        Frame(Body());
    }
    ASSERT_NE(Probe("..._10999"), nullptr) << "the last row is in view";
    EXPECT_LT(drawnRows(), 100u);
    fake::Recorded().calls.clear();
    OpenCells(10999);
    ClickOn("Add Row##AddNewBtn");
    EXPECT_EQ(Last(), "List_insert_row(-1, 10999, 1, 0, 0)");
}

// Folder rows and list rows are of two heights: the end of the table is
// where their heights put it, so one scroll lands on the last row and it
// stays there.
TEST_F(ListsPaneTest, RowsOfTwoHeightsPutTheEndWhereItStays) {
    char name[24];
    for (int i = 0; i < 10000; ++i) {
        // Every tenth in a closed folder of its own.
        std::snprintf(name, sizeof name, i % 10 == 0 ? "F%05d/L" : "L%05d", i);
        AddList(uint64_t(1000 + i), name, 1);
    }
    fake::Recorded().dataRevision = 1;
    Settle();
    ImGuiWindow* window = ImGui::FindWindowByName("Lists");
    ASSERT_NE(window, nullptr);
    ImGui::SetScrollY(window, 1e9f);
    Frame(Body());
    ASSERT_NE(Probe("..._10999"), nullptr) << "the last row is in view after one scroll";
    const float top = Probe("..._10999")->rect.Min.y;
    for (int i = 0; i < 3; ++i) {
        ImGui::SetScrollY(window, 1e9f);
        Frame(Body());
        ASSERT_NE(Probe("..._10999"), nullptr);
        EXPECT_EQ(Probe("..._10999")->rect.Min.y, top) << "frame " << i;
    }
}

// Each action of the pane, from a fresh pane over the project's lists, and
// the one list command it sends.
TEST_F(ListsPaneTest, EachActionSendsItsCommand) {
    fake::World().variables.push_back({"gold", 201, 0, 1});
    struct Case {
        const char* action;
        std::function<void()> act;
        std::string call;
    } cases[] = {
        {"Create list", [&] { ClickOn("##_name_blank_1"), Type("Coins"), PressEnter(); },
         "List_create(\"Coins\", 1, 0)"},
        {"Rename list", [&] { StartEditing("1:##_varname_2"), Type("Gems"); }, "List_set_name(\"Gems\", 11, 1, 0)"},
        {"Remove list", [&] { RowMenu("1:##selection2", "Delete list"); }, "List_remove(11, 1, 0)"},
        {"Change lists", [&] { RowMenu("1:##selection4", "New folder"); },
         "List_reorder(1, 0, [11:Loot, 0:Shop, 12:Prices], [11:Loot, 0:Shop, 0:New folder, 12:Prices])"},
        {"Insert list row", [&] { OpenCells(11), ClickOn("Add Row##AddNewBtn"); }, "List_insert_row(-1, 11, 1, 0, 0)"},
        {"Insert list column", [&] { OpenCells(11), ClickOn("Add Column"); }, "List_insert_column(11, 1, 0)"},
        {"Remove list row", [&] { OpenCells(11), ClickOn("X_dellist1"); }, "List_remove_row(1, 11, 1, 0)"},
        {"Move list row",
         [&] {
             OpenCells(11);
             const UiProbeItem* third = Probe("row_3");
             ASSERT_NE(third, nullptr);
             Drag(CentreOf("row_1"), ImVec2(third->rect.GetCenter().x, third->rect.Min.y + 1), Body(), 6);
         },
         "List_move_row(0, 2, 11, 1, 0)"},
        {"Set entry value",
         [&] {
             OpenCells(11);
             SetCtrl(true);
             ClickOn("cell_0_1");
             SetCtrl(false);
             Type("4.5");
             PressEnter();
         },
         "List_set_entry_value(0, 0, 11, 1, 0, 4.5)"},
        {"Set list entry",
         [&] {
             OpenCells(11);
             Settle();
             const UiProbeItem* arrow = Probe("##_193_0_combo");
             ASSERT_NE(arrow, nullptr);
             Click(arrow->rect.GetCenter(), Body());
             ClickOn("gold");
         },
         "List_set_entry(0, 0, 11, 1, 0, var=201, owner=0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        ProjectLists();
        fake::Recorded().calls.clear();
        c.act();
        Settle();
        EXPECT_EQ(ListCalls(), 1) << Last();
        EXPECT_EQ(Last(), c.call);
        TearDown();
        SetUp();
        fake::World().variables.push_back({"gold", 201, 0, 1});
    }
}

// The cells' variable picker floats over the pane, whose rows take the
// header colour for their hover: in the light theme (white text on the
// accent for the hovered row of a menu) the row under the pointer must
// still show its name.
TEST_F(ListsPaneTest, TheVariablePickerOfACellShowsTheRowUnderThePointer) {
    fake::World().variables.push_back({"gold", 201, 0, 1});
    fake::World().variables.push_back({"silver", 202, 0, 1});
    // The light theme as the shell sets it.
    UseLightThemeColours();
    AddList(11, "Loot", 1, 0, {{1, 2}});
    Settle();
    OpenCells(11);
    Settle();
    const UiProbeItem* arrow = Probe("##_193_0_combo");
    ASSERT_NE(arrow, nullptr);
    Click(arrow->rect.GetCenter(), Body());
    Settle();
    const UiProbeItem* row = Probe("gold");
    ASSERT_NE(row, nullptr) << "the picker is open";
    const ImRect rect = row->rect;
    // The pointer comes onto the row slowly, and rests there.
    MoveMouse(rect.Min.x + 2.0f, rect.GetCenter().y);
    Frame(Body());
    MoveMouse(rect.GetCenter());
    Frames(2, Body());
    NewFrame();
    Body()();
    EndFrame(true);
    gl->ReadBack();
    // The row's most common colour is its frame; its name is ink of another.
    std::map<std::array<int, 4>, int> colours;
    for (int y = int(rect.Min.y) + 1; y < int(rect.Max.y) - 1; ++y)
        for (int x = int(rect.Min.x) + 1; x < int(rect.Max.x) - 1; ++x) ++colours[gl->Pixel(uint32_t(x), uint32_t(y))];
    ASSERT_FALSE(colours.empty());
    auto frame = colours.begin();
    for (auto it = colours.begin(); it != colours.end(); ++it)
        if (it->second > frame->second) frame = it;
    EXPECT_GT(frame->first[2], 200);
    EXPECT_LT(frame->first[0], 60) << "the hovered row is framed in the accent";
    int text = 0;
    for (const auto& [colour, count] : colours)
        if (std::abs(colour[0] - frame->first[0]) + std::abs(colour[1] - frame->first[1]) > 120) text += count;
    EXPECT_GT(text, 15) << "the name shows on its frame";
    EXPECT_EQ(fake::Count("List_set_entry("), 0) << "hovering chooses nothing";
}

// Removing a list inside the row loop would shift the display positions the
// rows after it read their ids from.
TEST_F(ListsPaneTest, ARowMenuDeletionWaitsUntilTheSectionsRowsAreDrawn) {
    AddList(31, "A", 1);
    AddList(32, "B", 1);
    AddList(33, "C", 1);
    Settle();
    const UiProbeItem* row = Probe("1:##selection2");
    ASSERT_NE(row, nullptr);
    Click(ImVec2(row->rect.Min.x + row->rect.GetWidth() * 0.55f, row->rect.GetCenter().y), Body(), 1);
    Settle();
    ASSERT_NE(Probe("Delete list"), nullptr);
    Click(CentreOf("Delete list"), Body());
    // That frame's rows: each with its own list.
    EXPECT_EQ(Last(), "List_remove(31, 1, 0)");
    EXPECT_NE(Probe("..._32"), nullptr);
    EXPECT_NE(Probe("..._33"), nullptr);
    EXPECT_EQ(Probe("..._0"), nullptr);
    Settle();
    EXPECT_EQ(Probe("..._31"), nullptr);

    // The frame the menu's deletion is carried out in: the rows after the
    // removed one are drawn first, with the ids they stood for, and a name
    // typed there renames its own list.
    AddList(34, "D", 1);
    AddList(35, "E", 1);
    StartEditing("1:##_varname_4"); // "D"
    fake::Recorded().calls.clear();
    pane->pending = {ListsPane::kRemoveList, 32, 0, 1};
    TypeText("x");
    Frame(Body());
    const std::vector<std::string> expected = {"List_set_name(\"x\", 34, 1, 0)", "List_remove(32, 1, 0)"};
    std::vector<std::string> calls;
    for (const std::string& call : fake::Recorded().calls)
        if (call.rfind("List", 0) == 0) calls.push_back(call);
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(pane->pending.code, ListsPane::kNone);
}

// Typed cell text is rounded to a cell's single precision: a number past its
// range would be stored as infinity.
TEST_F(ListsPaneTest, ACellRefusesANumberThatIsNotFinite) {
    AddList(11, "Loot", 1, 0, {{1, 2}});
    Settle();
    OpenCells(11);
    for (const char* typed : {"1e40", "-1e39"}) {
        SCOPED_TRACE(typed);
        SetCtrl(true);
        ClickOn("cell_0_2");
        SetCtrl(false);
        Type(typed);
        PressEnter();
        Settle();
        EXPECT_EQ(fake::Count("List_set_entry_value("), 0);
        EXPECT_EQ(fake::Recorded().listRows[11][0][1].value, 2.0);
    }
    SetCtrl(true);
    ClickOn("cell_0_2");
    SetCtrl(false);
    Type("1e30");
    PressEnter();
    EXPECT_EQ(fake::Count("List_set_entry_value(0, 1, 11, 1, 0, 1e+30)"), 1) << Last();
}

TEST_F(ListsPaneTest, RaggedRowsShowNothingInTheirMissingCells) {
    AddList(11, "Loot", 1, 0, {{1}, {1, 2, 3}, {1, 2}});
    fake::Recorded().linkedLists = {11};
    Settle();
    EXPECT_NE(Probe("link_b"), nullptr) << "a linked list shows the link glyph";
    OpenCells(11);
    for (int r = 0; r < 3; ++r)
        for (int c = 1; c <= 3; ++c) {
            const int lengths[] = {1, 3, 2};
            EXPECT_EQ(Probe("cell_" + std::to_string(r) + "_" + std::to_string(c)) != nullptr, c <= lengths[r])
                << r << ", " << c;
        }
    EXPECT_NE(Probe("X_dellist2"), nullptr);
}

TEST_F(ListsPaneTest, AProjectFileDroppedOnAddNewListIsImportedAsTheAuthorAnswers) {
    ProjectLists();
    ModalDialog* alert = ui->GetModalDialog();
    ASSERT_NE(alert, nullptr);
    const auto dropOnAdd = [&](const char* source) {
        Settle();
        Drag(CentreOf(source), CentreOf("##_name_blank_1"), Body(), 6);
        Settle();
    };
    dropOnAdd("file:Data");
    EXPECT_FALSE(alert->open) << "a folder does nothing";

    for (int32_t button : {1, 0}) {
        SCOPED_TRACE(button);
        dropOnAdd("file:Prices.csv");
        ASSERT_TRUE(alert->open);
        EXPECT_EQ(alert->GetMessage(), "Do you want to link this asset or just copy the data once?");
        EXPECT_EQ(alert->GetButtons(), (std::vector<std::string>{"Copy Once", "Link Asset"}));
        EXPECT_EQ(fake::Count("List_import("), button ? 0 : 1) << "nothing before the answer";
        ClickOn("Alert/" + alert->GetButtons()[size_t(button)]);
        EXPECT_FALSE(alert->open);
        EXPECT_EQ(Last(), std::string("List_import(\"Data/Prices.csv\", \"Prices.csv\", 1, 0, ") +
                              (button ? "link" : "copy") + ")");
    }
    pane->OnImportChoice(1);
    EXPECT_EQ(fake::Count("List_import("), 2) << "an answer is used once";

    // Latin-1 bytes, and a NUL: no question, an alert naming the file.
    for (const std::string& bytes : {std::string("caf\xe9,1\n"), std::string("1,2\0\n", 5)}) {
        std::ofstream(file.path, std::ios::binary | std::ios::trunc) << bytes;
        dropOnAdd("file:Prices.csv");
        ASSERT_TRUE(alert->open);
        EXPECT_NE(alert->GetMessage().find("Prices.csv"), std::string::npos) << alert->GetMessage();
        EXPECT_EQ(alert->GetButtons(), std::vector<std::string>{"OK"});
        ClickOn("Alert/OK");
        EXPECT_EQ(fake::Count("List_import("), 2);
    }
}

TEST_F(ListsPaneTest, AListRowDroppedOnAListFieldSetsItsIdScopeAndOwner) {
    fake::AddObject(5, "Hero", {});
    fake::World().selection = {5};
    AddList(21, "Bag", 3, 5);
    Settle();
    uint64_t id = 0, owner = 0;
    int32_t scope = -1;
    const auto body = [&] {
        Body()();
        ImGui::SetNextWindowPos(ImVec2(700, 100));
        ImGui::SetNextWindowSize(ImVec2(300, 80));
        ImGui::Begin("Field");
        Display_ListReference("List", nullptr, &id, &scope, &owner, false, FieldContext{});
        UiProbe::RecordLastItem("field", "list field");
        ImGui::End();
    };
    Frames(3, body);
    const UiProbeItem* name = Probe("3:##_varname_2");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(Probe("list field"), nullptr);
    Drag(name->rect.GetCenter(), CentreOf("list field"), body, 8);
    EXPECT_EQ(id, 21u);
    EXPECT_EQ(scope, 3);
    EXPECT_EQ(owner, 5u);
}

// The tree edits, each written back as one List_reorder of the whole order.
TEST_F(ListsPaneTest, TreeEditsWriteBackTheWholeOrder) {
    const std::string before = "[11:Loot, 0:Shop, 12:Prices]";
    struct Case {
        const char* what;
        std::function<void()> act;
        std::string after;
        const char* before = nullptr;
    } cases[] = {
        {"a list dropped on an empty folder joins it",
         [&] {
             const UiProbeItem* shop = Probe("1:##selection3");
             ASSERT_NE(shop, nullptr);
             Drag(CentreOf("1:##_varname_4"), shop->rect.GetCenter(), Body(), 6);
         },
         "[11:Loot, 12:Shop/Prices, 0:Shop]"},
        {"a list dropped below the last row goes to the end",
         [&] {
             const UiProbeItem* last = Probe("1:##selection4");
             ASSERT_NE(last, nullptr);
             Drag(CentreOf("1:##_varname_2"), ImVec2(last->rect.GetCenter().x, last->rect.Max.y + 2), Body(), 6);
         },
         "[0:Shop, 12:Prices, 11:Loot]"},
        {"a folder renamed as the author types",
         [&] { StartEditing("1:##_folder_3"), Type("Store"); }, "[11:Loot, 0:Store, 12:Prices]"},
        {"the empty folder's close button",
         [&] { ClickOn("1:removeFolder_3"); }, "[11:Loot, 12:Prices]"},
        {"New folder where one is taken",
         [&] {
             AddList(0, "New folder", 1);
             Settle();
             fake::Recorded().calls.clear();
             RowMenu("1:##selection2", "New folder");
         },
         "[0:New folder 2, 11:Loot, 0:Shop, 12:Prices, 0:New folder]", "[11:Loot, 0:Shop, 12:Prices, 0:New folder]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectLists();
        fake::Recorded().calls.clear();
        c.act();
        Settle();
        EXPECT_EQ(fake::Count("List_reorder("), 1);
        EXPECT_EQ(Last(), "List_reorder(1, 0, " + (c.before ? c.before : before) + ", " + c.after + ")");
        TearDown();
        SetUp();
    }
}

TEST(ListsPaneModel, ListTextIsUtf8WithoutNul) {
    const struct {
        std::string bytes;
        bool text;
    } cases[] = {
        {"", true},
        {"1,2\n3,4\r\n", true},
        {"caf\xc3\xa9,\xe2\x82\xac,\xf0\x9f\x98\x80", true},
        {"caf\xe9", false},                  // Latin-1
        {std::string("1\0" "2", 3), false},  // a NUL: binary
        {"\xc3", false},                     // cut short
        {"\xc0\xaf", false},                 // overlong
        {"\xed\xa0\x80", false},             // a surrogate
        {"\xf4\x90\x80\x80", false},         // past U+10FFFF
        {"\xe2\x28\xa1", false},             // a bad continuation byte
    };
    for (const auto& c : cases) EXPECT_EQ(IsListText(c.bytes.data(), c.bytes.size()), c.text) << c.bytes;
}

TEST(ListsPaneModel, ATreeFromTheStoredOrderGivesItBackAndNamesNewFolders) {
    ListOrder records;
    records.ids = {1, 0, 2, 3};
    records.names = {"A/x", "Empty", "B", "A/Deep/y"};
    FolderTree tree;
    BuildListTree(tree, records);
    const ListOrder order = ListOrderOf(tree, records);
    // Each folder entry stands where its folder's first row made it.
    EXPECT_EQ(order.ids, (std::vector<uint64_t>{1, 0, 3, 0, 0, 2}));
    EXPECT_EQ(order.names, (std::vector<std::string>{"A/x", "A", "A/Deep/y", "A/Deep", "Empty", "B"}));

    EXPECT_EQ(NewListFolderName(tree, ""), "New folder");
    tree.AddItem("New folder/__EMPTY_FOLDER__", -1);
    tree.AddItem("New folder 2/__EMPTY_FOLDER__", -1);
    EXPECT_EQ(NewListFolderName(tree, ""), "New folder 3");
    EXPECT_EQ(NewListFolderName(tree, "A"), "New folder") << "names are taken per parent";
}

} // namespace

// A list named like a folder of other lists ("A" beside "A/B"), in either
// order: the list and the folder each have a row, and the folder opens onto
// the list inside it.
TEST_F(ListsPaneTest, AListBesideAFolderOfItsNameBothHaveRows) {
    const char* const orders[][2] = {{"A", "A/B"}, {"A/B", "A"}};
    uint64_t revision = 1;
    for (const auto& order : orders) {
        SCOPED_TRACE(order[0]);
        fake::World().lists.clear();
        const uint64_t a = 31, ab = 32;
        for (const char* name : order) AddList(std::string(name) == "A" ? a : ab, name, 1);
        fake::Recorded().dataRevision = ++revision;
        Settle();
        EXPECT_NE(Probe("..._31"), nullptr) << "the list A";
        EXPECT_EQ(Probe("..._32"), nullptr) << "A/B waits in its closed folder";
        const UiProbeItem* folder = nullptr;
        for (const UiProbeItem* item : UiProbe::Items())
            if (item->label.rfind("1:##folderBtn", 0) == 0) folder = item;
        ASSERT_NE(folder, nullptr) << "the folder A";
        ClickOn(folder->label);
        Settle();
        EXPECT_NE(Probe("..._32"), nullptr) << "the list A/B, once A is open";
        EXPECT_NE(Probe("..._31"), nullptr);
        ClickOn(folder->label); // closed again for the next order
        Settle();
    }
}

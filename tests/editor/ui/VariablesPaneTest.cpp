// The Variables pane over the recording commands: the four scope tables,
// what each edit sends to the variable commands, and what a filter keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>

#include "editor/ui/VariablesPane.h"
#include "support/UiDriver.h"
#include "support/fake/InspectorFake.h"
#include "support/fake/RecordingCommands.h"

using namespace PL;

namespace {

// Runs the Variables pane through simulated frames and compares the recorded command texts with
// the calls each edit should send. Tests fill the fake world with Add(), draw the pane through
// Body(), find its cells by probe labels and then click, type or drag. Renames, moves and removals
// go out as one Variable_reorder call holding a scope's whole list before and after, so most
// checks compare two lists. Two tests need no window and check the folder tree and the filter
// directly. Cells are found where they were last drawn, so a frame has to follow a change of data
// before a lookup.
class VariablesPaneTest : public UiDriver {
protected:
    void SetUp() override {
        UiDriver::SetUp();
        fake::Reset();
        fake::ResetWorld();
        ui = std::make_unique<EditorUI>(); // the host every pane window asks for its icons
    }
    void TearDown() override {
        // A test can stop in the middle of a frame, for instance at a failed ASSERT between steps.
        // The frame is ended before the icon host and the driver are taken down.
        if (m_inFrame) EndFrame();
        ui.reset();
        fake::ResetWorld();
        UiDriver::TearDown();
    }
    std::function<void()> Body() {
        return [this] {
            pane.BeginPane(view);
            pane.UpdatePane(view);
            pane.EndPane(view);
            // The pane's own first-use size is a small one.
            ImGui::SetWindowPos(pane.GetName(), ImVec2(0, 0));
            // A window can be found by name only once it has been begun, so position and size are
            // set after the pane is drawn. The layout follows them from the next frame on.
            ImGui::SetWindowSize(pane.GetName(), ImVec2(600, 720));
        };
    }
    // An id of 0 makes a folder row, which gets no value. Scope 0 is the scene, 1 the project, 2
    // the system and 3 an object's own variables; only the last need an owner.
    static void Add(const char* name, uint64_t id, int32_t scope, double value = 0.0, uint64_t owner = 0) {
        fake::World().variables.push_back({name, id, owner, scope});
        if (id) fake::Recorded().variableValues[id] = value;
    }
    // Project: gold, folder Stats holding xp and hp, lives.
    static void ProjectWithFolder() {
        Add("gold", 201, 1, 10);
        Add("Stats", 0, 1);
        Add("Stats/xp", 202, 1, 3);
        Add("Stats/hp", 203, 1, 5);
        Add("lives", 204, 1, 1);
    }
    // Builds the probe label of a cell, for example "name:1:Stats/xp" for the name cell of that
    // project variable.
    std::string Item(const char* kind, int32_t scope, const std::string& path) {
        return std::string(kind) + ":" + std::to_string(scope) + ":" + path;
    }
    ImVec2 Where(const char* kind, int32_t scope, const std::string& path) {
        const UiProbeItem* item = Probe(Item(kind, scope, path));
        // The check is not fatal: a missing item is reported and the point -1, -1 comes back, so
        // the caller goes on with a position outside the pane.
        EXPECT_NE(item, nullptr) << Item(kind, scope, path);
        return item ? item->rect.GetCenter() : ImVec2(-1, -1);
    }
    bool Shown(const char* kind, int32_t scope, const std::string& path) {
        return Probe(Item(kind, scope, path)) != nullptr;
    }
    // Opens the cell with a click; the field takes the keyboard in the next frame.
    void OpenCell(const char* kind, int32_t scope, const std::string& path) {
        Frame(Body());
        Click(Where(kind, scope, path), Body());
        Frames(2, Body());
        // Puts the caret behind the text, so that Type() appends and Backspaces() deletes from the
        // end.
        PressKey(SDL_SCANCODE_END, Body());
    }
    void Type(const char* text) {
        TypeText(text);
        Frame(Body());
    }
    void Backspaces(int n) {
        // Backspace in an empty field does nothing, so a count larger than the text simply empties
        // it. Tests use 6 to clear a short number.
        for (int i = 0; i < n; ++i) PressKey(SDL_SCANCODE_BACKSPACE, Body());
    }
    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> out;
        // rfind with position 0 matches only at the start, so this is a prefix test. Including the
        // opening bracket in the prefix keeps out commands whose names are merely longer.
        for (const std::string& call : fake::Recorded().calls)
            if (call.rfind(prefix, 0) == 0) out.push_back(call);
        return out;
    }
    std::string LastReorder() const {
        const std::vector<std::string> all = Calls("Variable_reorder(");
        return all.empty() ? std::string() : all.back();
    }
    void OpenFolder(int32_t scope, const std::string& path) {
        Frame(Body());
        Click(Where("arrow", scope, path), Body());
        Frame(Body());
    }
    void RightClickMenu(int32_t scope, const std::string& path) {
        Frame(Body());
        // The last argument, 1, is ImGui's number for the right mouse button.
        Click(Where("row", scope, path), Body(), 1);
        Frames(2, Body());
        const UiProbeItem* item = nullptr;
        for (int i = 0; i < 3 && !item; ++i) item = Probe("New folder");
        ASSERT_NE(item, nullptr);
        Click(item->rect.GetCenter(), Body());
        Frame(Body());
    }

    std::unique_ptr<EditorUI> ui;
    // Keeps the filter, the typed new names and the open cell from frame to frame. Each test gets
    // a new fixture and so a new pane.
    VariablesPane pane;
    StageView view;
};

std::string OrderText(const VariableOrder& order) {
    std::string out;
    // Writes id:name pairs in the form the recorded reorder calls use between their brackets, for
    // example "201:gold, 0:Stats". ids and names run in parallel.
    for (int32_t i = 0; i < order.Count(); ++i)
        out += (i ? ", " : "") + std::to_string(order.ids[size_t(i)]) + ":" + order.names[size_t(i)];
    return out;
}

TEST(VariablesModel, TheTreeGivesBackAStoredOrderAndNamesItsImpliedFolders) {
    // order is the expected list after rows have gone into the tree and out again. A folder with a
    // row of its own stays ahead of its contents here, while one known only from a prefix gets a
    // row with id 0 right after its first variable. So A/x, y, A/z comes back as 1:A/x, 0:A,
    // 3:A/z, 2:y.
    struct Case {
        const char* what;
        std::vector<VariableRow> rows;
        const char* order;
    } cases[] = {
        {"a folder row before its variables",
         {{"gold", 201}, {"Stats", 0}, {"Stats/xp", 202}, {"Stats/hp", 203}, {"lives", 204}},
         "201:gold, 0:Stats, 202:Stats/xp, 203:Stats/hp, 204:lives"},
        {"nested folders", {{"A", 0}, {"A/B", 0}, {"A/B/x", 7}}, "0:A, 0:A/B, 7:A/B/x"},
        {"folders only named by prefixes, and an empty one",
         {{"A/x", 1}, {"B/y", 2}, {"Empty", 0}},
         "1:A/x, 0:A, 2:B/y, 0:B, 0:Empty"},
        {"a folder's variables apart in the order come together", {{"A/x", 1}, {"y", 2}, {"A/z", 3}},
         "1:A/x, 0:A, 3:A/z, 2:y"},
        {"nothing", {}, ""},
    };
    for (const Case& c : cases) {
        FolderTree tree;
        BuildVariableTree(tree, c.rows);
        // The tree is turned back into ids and names with the same rows it was built from.
        EXPECT_EQ(OrderText(VariableOrderOfTree(tree, c.rows)), c.order) << c.what;
    }
}

TEST(VariablesModel, NewFolderNamesAndFilteredPaths) {
    FolderTree tree;
    BuildVariableTree(tree, {{"New folder", 0}, {"New folder 2", 0}, {"A/x", 1}, {"A/New folder/y", 2}});
    // The first free name counts from 2 and looks only at one level. The root has "New folder" and
    // "New folder 2", so 3 is next; "A" has one only through the path "A/New folder/y", so 2 is
    // next; inside that folder the plain name is free.
    EXPECT_EQ(NewVariableFolderName(tree, ""), "New folder 3");
    EXPECT_EQ(NewVariableFolderName(tree, "A"), "New folder 2");
    EXPECT_EQ(NewVariableFolderName(tree, "A/New folder"), "New folder");

    const std::vector<VariableRow> rows = {{"gold", 1}, {"Stats/xp", 2}, {"Stats/hp", 3}, {"Empty", 0}};
    using Paths = std::set<std::string>;
    // Matching ignores case. A matching variable brings its folder along, and a matching folder
    // brings the variables in it.
    EXPECT_EQ(ShownVariablePaths(rows, "XP"), (Paths{"Stats", "Stats/xp"}));
    EXPECT_EQ(ShownVariablePaths(rows, "stats"), (Paths{"Stats", "Stats/xp", "Stats/hp"}));
    EXPECT_EQ(ShownVariablePaths(rows, "empty"), (Paths{"Empty"}));
    // An empty filter gives an empty set and not the set of all paths.
    EXPECT_TRUE(ShownVariablePaths(rows, "").empty());
}

// The list ProjectWithFolder() produces, as it appears first in a reorder call. The two have to be
// changed together.
constexpr const char* kProjectBefore = "[201:gold, 0:Stats, 202:Stats/xp, 203:Stats/hp, 204:lives]";

TEST_F(VariablesPaneTest, TheObjectTableShowsOnlyTheOneSelectedObjectsVariables) {
    Add("charge", 401, 3, 7, 77);
    Add("ammo", 402, 3, 4, 88);
    // The last three fields say what should be visible for the selection. With two objects
    // selected, neither variable nor the add field may show, even though each object has a
    // variable.
    struct Case {
        std::vector<uint64_t> selection;
        bool charge, ammo, addField;
    } cases[] = {
        {{}, false, false, false},
        {{77}, true, false, true},
        {{88}, false, true, true},
        {{77, 88}, false, false, false},
    };
    for (const Case& c : cases) {
        fake::World().selection = c.selection;
        // The fake keeps the selection and its count apart, so both are set.
        fake::Recorded().selectionCount = int32_t(c.selection.size());
        Frames(2, Body());
        EXPECT_EQ(Shown("name", 3, "charge"), c.charge) << c.selection.size();
        EXPECT_EQ(Shown("name", 3, "ammo"), c.ammo) << c.selection.size();
        EXPECT_EQ(Shown("add", 3, ""), c.addField) << c.selection.size();
    }
    EXPECT_EQ(fake::World().variableQueries, fake::World().variableFrees) << "every listing is freed";
}

TEST_F(VariablesPaneTest, TheAddFieldCreatesOneVariableOnEnterAndNothingForBadNames) {
    ProjectWithFolder();
    Frames(2, Body());
    EXPECT_FALSE(Shown("add", 2, "")) << "no add field for the system variables";

    // A name with a slash is sent as one create call with its full path; no separate call is
    // expected for the folder.
    struct Case {
        const char* typed;
        const char* created; // null: nothing
    } cases[] = {
        {"coins", "Variable_create(\"coins\", 1)"},
        {"Bag/keys", "Variable_create(\"Bag/keys\", 1)"},
        {"", nullptr},
        {"bad/", nullptr},
        {"gold", nullptr}, // already there: creating it would reset its value
    };
    for (const Case& c : cases) {
        // Clearing the record makes the count below belong to this case alone.
        fake::Recorded().calls.clear();
        // newNames is indexed by scope. A refused name stays in the field, so without this the
        // next case would type behind it.
        std::memset(pane.newNames[1], 0, sizeof pane.newNames[1]);
        Click(Where("add", 1, ""), Body());
        if (*c.typed) Type(c.typed);
        PressKey(SDL_SCANCODE_RETURN, Body());
        Frames(2, Body());
        const std::vector<std::string> made = Calls("Variable_create(");
        if (c.created) {
            ASSERT_EQ(made.size(), 1u) << c.typed;
            EXPECT_EQ(made[0], c.created);
            EXPECT_STREQ(pane.newNames[1], "") << "the field empties once the name is taken";
        } else {
            EXPECT_TRUE(made.empty()) << c.typed;
            EXPECT_STREQ(pane.newNames[1], c.typed) << "the typed text stays";
        }
    }

    fake::Recorded().playerRunning = true;
    Frames(2, Body());
    EXPECT_FALSE(Shown("add", 1, "")) << "nothing is created while a game runs";
    EXPECT_FALSE(Shown("add", 0, ""));
}

TEST_F(VariablesPaneTest, AFolderIsRenamedOnEveryValidKeystrokeAndNeverOntoASibling) {
    ProjectWithFolder();
    Add("Stats2", 0, 1);
    OpenCell("folder", 1, "Stats");
    Type("X");
    // One call renames the folder row and each variable below it: 202:Stats/xp becomes
    // 202:StatsX/xp. "Stats2" merely begins with the same letters and has to stay as it is.
    EXPECT_EQ(LastReorder(), "Variable_reorder(1, [201:gold, 0:Stats, 202:Stats/xp, 203:Stats/hp, 204:lives, 0:Stats2], "
                             "[201:gold, 0:StatsX, 202:StatsX/xp, 203:StatsX/hp, 204:lives, 0:Stats2])");
    Type("/");
    EXPECT_EQ(Calls("Variable_reorder(").size(), 1u) << "\"StatsX/\" is no folder name";
    EXPECT_STREQ(GImGui->InputTextState.TextA.Data, "StatsX/") << "the typed text stays in the cell";
    // The first Backspace leaves "StatsX", which is already the folder's name, and sends nothing.
    // The second leaves "Stats" and sends the second call.
    Backspaces(2);
    EXPECT_EQ(Calls("Variable_reorder(").size(), 2u) << "back to \"Stats\"";
    EXPECT_NE(LastReorder().find("0:Stats, 202:Stats/xp"), std::string::npos) << LastReorder();
    // Makes the text "Stats2". Accepting it would merge two folders, so the count of calls stays
    // at 2.
    Type("2");
    EXPECT_EQ(Calls("Variable_reorder(").size(), 2u) << "\"Stats2\" is a sibling's name";
    EXPECT_EQ(pane.editingCell != 0, true) << "the cell stays open";
}

TEST_F(VariablesPaneTest, NewFolderFromARowMenuStandsAtThatRow) {
    ProjectWithFolder();
    RightClickMenu(1, "lives"); // the third row of the root
    // The new folder takes the place just ahead of the clicked row. In the flat list that is
    // behind the contents of "Stats", which go with their folder.
    EXPECT_EQ(LastReorder(), std::string("Variable_reorder(1, ") + kProjectBefore +
                                 ", [201:gold, 0:Stats, 202:Stats/xp, 203:Stats/hp, 0:New folder, 204:lives])");
    // "New folder" exists by now, so the next one is numbered 2, and it lands ahead of "gold" at
    // the front of the list.
    RightClickMenu(1, "gold");
    EXPECT_NE(LastReorder().find(", [0:New folder 2, 201:gold"), std::string::npos) << LastReorder();
}

TEST_F(VariablesPaneTest, DraggingAVariableIntoAFolderRenamesIt) {
    ProjectWithFolder();
    OpenFolder(1, "Stats");
    // Mid-drag the payload is the record the variable fields take.
    const ImVec2 from = Where("name", 1, "gold"), to = Where("folder", 1, "Stats");
    // The drag is played step by step because the payload can only be looked at while the button
    // is held. Several small moves let ImGui see a drag begin and then the target being hovered.
    MoveMouse(from);
    Frame(Body());
    MouseDown();
    Frame(Body());
    for (int i = 1; i <= 4; ++i) {
        MoveMouse(from.x + (to.x - from.x) * float(i) / 4, from.y + (to.y - from.y) * float(i) / 4);
        Frame(Body());
    }
    const ImGuiPayload* payload = ImGui::GetDragDropPayload();
    ASSERT_NE(payload, nullptr);
    EXPECT_TRUE(payload->IsDataType("VARIABLE_DB_ROW"));
    ASSERT_EQ(payload->DataSize, int(sizeof(FolderDragPayload)));
    // Copied out, as the payload's memory belongs to ImGui and is not kept past the drop.
    const FolderDragPayload sent = *static_cast<const FolderDragPayload*>(payload->Data);
    EXPECT_EQ(sent.tag, 1);
    EXPECT_EQ(sent.value, 201);
    MouseUp();
    Frame(Body());
    // The drop changes the name to "Stats/gold" and keeps id 201, so whatever refers to the
    // variable by id still finds it.
    EXPECT_EQ(LastReorder(), std::string("Variable_reorder(1, ") + kProjectBefore +
                                 ", [201:Stats/gold, 0:Stats, 202:Stats/xp, 203:Stats/hp, 204:lives])");

    // Into a folder holding that name already: two variables would share it.
    Add("xp", 205, 1);
    Frames(2, Body());
    Drag(Where("name", 1, "xp"), Where("folder", 1, "Stats"), Body());
    Frames(2, Body());
    // The root's "xp" would become "Stats/xp", a name id 202 already has. The count still being 1
    // shows that the drop sent nothing.
    EXPECT_EQ(Calls("Variable_reorder(").size(), 1u) << LastReorder();
}

TEST_F(VariablesPaneTest, RemovingVariablesAndEmptyFolders) {
    ProjectWithFolder();
    Add("Empty", 0, 1);
    Frames(2, Body());
    // Removing is a reorder whose second list lacks the row. The fake carries it out, so the next
    // removal starts from a list without "gold".
    Click(Where("remove", 1, "gold"), Body());
    EXPECT_EQ(LastReorder(), "Variable_reorder(1, "
                             "[201:gold, 0:Stats, 202:Stats/xp, 203:Stats/hp, 204:lives, 0:Empty], "
                                 "[0:Stats, 202:Stats/xp, 203:Stats/hp, 204:lives, 0:Empty])");
    EXPECT_FALSE(Shown("removeFolder", 1, "Stats")) << "only an empty folder has an X";
    Frame(Body());
    Click(Where("removeFolder", 1, "Empty"), Body());
    EXPECT_NE(LastReorder().find(", [0:Stats, 202:Stats/xp, 203:Stats/hp, 204:lives])"), std::string::npos)
        << LastReorder();

    // The scene's only variable: an empty new order still goes out.
    Add("alone", 101, 0);
    Frames(2, Body());
    Click(Where("remove", 0, "alone"), Body());
    EXPECT_EQ(LastReorder(), "Variable_reorder(0, [101:alone], [])");
    Frames(2, Body());
    EXPECT_FALSE(Shown("name", 0, "alone"));
}

TEST_F(VariablesPaneTest, EditsWhileFilteringKeepWhatTheFilterHides) {
    ProjectWithFolder();
    // Written straight into the pane's buffer, which takes effect on the next frame without
    // typing.
    std::strcpy(pane.filter, "xp");
    Frames(2, Body());
    // A folder left open by the filter needs no click on its arrow: "Stats/xp" is visible straight
    // away.
    EXPECT_TRUE(Shown("folder", 1, "Stats")) << "a folder shows when something in it matches";
    EXPECT_TRUE(Shown("name", 1, "Stats/xp"));
    EXPECT_FALSE(Shown("name", 1, "Stats/hp"));
    EXPECT_FALSE(Shown("name", 1, "gold"));

    Click(Where("remove", 1, "Stats/xp"), Body());
    // "gold", "Stats/hp" and "lives" are hidden at this moment but have to be in the new list. A
    // list made from the visible rows alone would delete them.
    EXPECT_EQ(LastReorder(), std::string("Variable_reorder(1, ") + kProjectBefore +
                                 ", [201:gold, 0:Stats, 203:Stats/hp, 204:lives])");

    // "s" matches "Stats" and "lives" but not "gold", and the new name "StatsY" matches as well,
    // so the folder stays visible during the rename.
    std::strcpy(pane.filter, "s");
    OpenCell("folder", 1, "Stats");
    Type("Y");
    EXPECT_EQ(LastReorder(), "Variable_reorder(1, [201:gold, 0:Stats, 203:Stats/hp, 204:lives], "
                             "[201:gold, 0:StatsY, 203:StatsY/hp, 204:lives])");
    // Closes the cell before the filter is emptied.
    PressKey(SDL_SCANCODE_RETURN, Body());
    pane.filter[0] = '\0';
    Frames(2, Body());
    // Without a filter the folder is closed again and has to be opened before "StatsY/hp" can be
    // seen.
    OpenFolder(1, "StatsY");
    for (const char* name : {"gold", "StatsY/hp", "lives"}) EXPECT_TRUE(Shown("name", 1, name)) << name;
}

TEST_F(VariablesPaneTest, SystemVariablesArePlainAndEditableOnlyWhileAGameRuns) {
    Add("wind", 301, 2, 1.5);
    Frames(2, Body());
    ASSERT_TRUE(Shown("name", 2, "wind"));
    EXPECT_FALSE(Shown("remove", 2, "wind"));
    EXPECT_FALSE(Shown("row", 2, "wind")) << "no row menu";
    Click(Where("value", 2, "wind"), Body());
    Frames(2, Body());
    // An editingCell of 0 means that no cell is open, so the click on the value had no effect.
    EXPECT_EQ(pane.editingCell, 0u);

    fake::Recorded().playerRunning = true;
    OpenCell("value", 2, "wind");
    EXPECT_NE(pane.editingCell, 0u);
    Backspaces(6);
    Type("4");
    // The arguments are id, scope and value. The call is there before Enter is pressed, as values
    // are sent while they are typed.
    EXPECT_EQ(Calls("Variable_set_value(").back(), "Variable_set_value(301, 2, 4)");
}

TEST_F(VariablesPaneTest, AValueThatIsNotFiniteIsNeverSent) {
    Add("gold", 201, 1, 10);
    for (const char* typed : {"nan", "inf", "-inf", "1e999", "-1e999"}) {
        fake::Recorded().calls.clear();
        OpenCell("value", 1, "gold");
        Backspaces(6);
        Type(typed);
        PressKey(SDL_SCANCODE_RETURN, Body());
        Frames(2, Body());
        for (const std::string& call : Calls("Variable_set_value("))
            EXPECT_EQ(call.find("n"), std::string::npos) << typed << ": " << call;
        EXPECT_TRUE(std::isfinite(fake::Recorded().variableValues[201])) << typed;
    }
    // A number past what a double holds, typed a character a frame: the
    // value goes back to what it was when the cell opened.
    fake::Recorded().variableValues[201] = 10;
    OpenCell("value", 1, "gold");
    Backspaces(6);
    // Shorter forms such as 1 and 1e99 are finite and can be sent on the way. When the text
    // reaches 1e999 the value has to go back to 10 and not stay at the last finite one.
    for (const char* c : {"1", "e", "9", "9", "9"}) Type(c);
    PressKey(SDL_SCANCODE_RETURN, Body());
    Frames(2, Body());
    EXPECT_EQ(fake::Recorded().variableValues[201], 10.0);
    // A double holds 1e308.
    OpenCell("value", 1, "gold");
    Backspaces(6);
    Type("1e308");
    // Checked before Enter, so it shows that the large value was sent on typing.
    EXPECT_EQ(fake::Recorded().variableValues[201], 1e308);
    PressKey(SDL_SCANCODE_RETURN, Body());
    Frames(2, Body());
    // With the value back at 10, six Backspaces are again enough to empty the cell.
    fake::Recorded().variableValues[201] = 10;
    OpenCell("value", 1, "gold");
    Backspaces(6);
    Type("2.5");
    EXPECT_EQ(Calls("Variable_set_value(").back(), "Variable_set_value(201, 1, 2.5)");
}

TEST_F(VariablesPaneTest, TenThousandRowsDrawOnlyThoseInViewAndTheLastTakesAnEditOnceScrolledTo) {
    char name[16];
    for (int i = 0; i < 10000; ++i) {
        // Zero padding keeps the names equally long: v00000 to v09999 with ids 1000 to 10999.
        std::snprintf(name, sizeof name, "v%05d", i);
        Add(name, uint64_t(1000 + i), 1, 1.0);
    }
    fake::Recorded().dataRevision = 1; // the variables stay as they are: read once
    Frames(3, Body());
    const auto drawnNames = [] {
        size_t n = 0;
        for (const UiProbeItem* item : UiProbe::Items())
            n += item->label.rfind("name:1:", 0) == 0;
        return n;
    };
    EXPECT_TRUE(Shown("name", 1, "v00000"));
    EXPECT_FALSE(Shown("name", 1, "v09999"));
    EXPECT_LT(drawnNames(), 100u) << "only the rows in view are drawn";

    ImGuiWindow* region = nullptr;
    // ImGui names a child window after its parent, a slash and its own label. Looking for that
    // part of the name finds the scrolling region that holds the rows.
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::strstr(w->Name, "/Variables_")) region = w;
    ASSERT_NE(region, nullptr);
    // The rows' height is measured as they are drawn: a few frames to settle at the end.
    for (int i = 0; i < 4; ++i) {
        ImGui::SetScrollY(region, 1e9f); // clamped to the end
        Frame(Body());
    }
    ASSERT_TRUE(Shown("name", 1, "v09999")) << "the last row is in view";
    EXPECT_LT(drawnNames(), 100u);
    fake::Recorded().calls.clear();
    // Editing the last row shows that a cell keeps its variable although the rows above it are
    // skipped: v09999 has id 1000 + 9999 = 10999.
    OpenCell("value", 1, "v09999");
    Backspaces(6);
    Type("7");
    EXPECT_EQ(Calls("Variable_set_value(").back(), "Variable_set_value(10999, 1, 7)");
}

// Folder rows and variable rows are of two heights: the end of the table
// is where their heights put it, so one scroll lands on the last row and it
// stays there.
TEST_F(VariablesPaneTest, RowsOfTwoHeightsPutTheEndWhereItStays) {
    char name[24];
    for (int i = 0; i < 10000; ++i) {
        // Every tenth in a closed folder of its own.
        std::snprintf(name, sizeof name, i % 10 == 0 ? "f%05d/v" : "v%05d", i);
        Add(name, uint64_t(1000 + i), 1, 1.0);
    }
    fake::Recorded().dataRevision = 1;
    Frames(3, Body());
    ImGuiWindow* region = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::strstr(w->Name, "/Variables_")) region = w;
    ASSERT_NE(region, nullptr);
    // A single scroll with a single frame: the full height has to be right already, without first
    // drawing the rows at the end.
    ImGui::SetScrollY(region, 1e9f);
    Frame(Body());
    ASSERT_TRUE(Shown("name", 1, "v09999")) << "the last row is in view after one scroll";
    const float top = Where("name", 1, "v09999").y;
    for (int i = 0; i < 3; ++i) {
        ImGui::SetScrollY(region, 1e9f);
        Frame(Body());
        // Scrolling to the end again must not move the row at all. If the computed height changed
        // between frames, this position would drift.
        EXPECT_EQ(Where("name", 1, "v09999").y, top) << "frame " << i;
    }
}

TEST_F(VariablesPaneTest, ClocksShowTheirTimeOnlyWhileAGameRuns) {
    // The last number of each entry is the time the pane shows, 2.5 and 1.25.
    fake::Recorded().timeScales = {{"Default", 1.0f, 2.5f}, {"Slow", 0.5f, 1.25f}};
    auto drawn = [] {
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (std::strncmp(w->Name, "Variables/Variables_", 20) == 0) return DrawnTextOf(w->Name);
        return std::string();
    };
    Frames(2, Body());
    // The drawn texts are joined without gaps: the two headings, then each clock's name and time.
    // With no game running the time reads 0, although the fake already holds 2.5 and 1.25.
    EXPECT_NE(drawn().find("ClockTimeDefault0Slow0"), std::string::npos) << drawn();
    fake::Recorded().playerRunning = true;
    Frames(2, Body());
    EXPECT_NE(drawn().find("ClockTimeDefault2.5Slow1.25"), std::string::npos) << drawn();
}

} // namespace

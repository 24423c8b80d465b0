// The Tools pane's layers tab: the tree built from the scene's rows, the
// order it writes back, the group names, and the tab itself over the
// recording commands (drops, groups, renames, deletes, clicks, the filter).
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "editor/ui/DataPaneModel.h"
#include "editor/ui/FolderTree.h"
#include "editor/ui/ToolsPane.h"
#include "engine/scene/Scene.h"
#include "support/UiDriver.h"
#include "support/fake/InspectorFake.h"
#include "support/fake/RecordingCommands.h"

using namespace PL;

namespace {

// Every folder row carries this same id, so only the path can tell two folders apart. An id
// compared with it answers "is this a group?" and nothing more.
constexpr uint64_t kFolder = ~uint64_t(0);
using Strings = std::vector<std::string>;

// The argument order differs from the field order only at the end: the parent is fixed at 0 and
// the icon kind comes after it. Kind 1 is the default because the sorting and tree tests do not
// look at icons.
SceneObjectRow ObjectRow(const char* name, const char* path, uint64_t id, int32_t layer, int32_t icon = 1) {
    return SceneObjectRow{name, path, id, layer, 1, 0, icon, 0};
}
// Name and path are the same string, and both id fields hold the folder mark, so a folder row
// cannot be taken for the child of a real object.
SceneObjectRow FolderRow(const char* path, int32_t layer) {
    return SceneObjectRow{path, path, kFolder, layer, 0, kFolder, 0, 0};
}

// The order a write-back sends, topmost first: "name@path" for an object,
// "[path]" for a folder.
Strings Describe(const std::vector<uint64_t>& ids, const Strings& paths,
                 const std::function<std::string(uint64_t)>& nameOf) {
    // Ids and paths are parallel lists with one path for each id. nameOf is asked only for real
    // objects, so it need not know the folder mark.
    Strings out;
    // The write-back lists run from the bottom row up, so the walk starts at their end. Testing
    // before the decrement lets the unsigned index reach 0 without wrapping, and an empty list
    // gives an empty result.
    for (size_t k = ids.size(); k-- > 0;)
        out.push_back(ids[k] == kFolder ? "[" + paths[k] + "]" : nameOf(ids[k]) + "@" + paths[k]);
    return out;
}

} // namespace

// ---- The model, without drawing.

TEST(LayersModel, RowsAreFilteredAndSortedTopmostFirst) {
    // The layers are 0, 4, 3, 2, 4 in scene order. Sorted from the highest they give Lamp and Sun
    // (both 4), Lights (3), lamp post (2), Floor (0), so only a stable order keeps Lamp before
    // Sun.
    const SceneObjectRow rows[] = {ObjectRow("Floor", "", 1, 0), ObjectRow("Lamp", "", 2, 4),
                                   FolderRow("Lights", 3), ObjectRow("lamp post", "Lights", 3, 2),
                                   ObjectRow("Sun", "", 4, 4)};
    const struct {
        const char* filter;
        Strings names;
    } cases[] = {
        {"", {"Lamp", "Sun", "Lights", "lamp post", "Floor"}}, // equal layers keep the scene's order
        {"LAMP", {"Lamp", "lamp post"}},
        {"none", {}},
    };
    // The filter "LAMP" finds both "Lamp" and "lamp post", so case is ignored and a match anywhere
    // in the name counts. The folder row Lights drops out even though a matching object lies
    // inside it.
    for (const auto& c : cases) {
        Strings names;
        for (const SceneObjectRow* row : SelectLayerRows(rows, 5, c.filter)) names.push_back(row->name);
        EXPECT_EQ(names, c.names) << c.filter;
    }
    // Null rows with a count of 3 must give an empty list: the pointer is checked and the count
    // alone is not believed.
    EXPECT_TRUE(SelectLayerRows(nullptr, 3, "").empty());
}

// Far has no folder row of its own. It is created by Tree's path and so stands at Tree's place,
// above Rock. Odd has a lower layer than Rock but joins the same Far, because its path with the
// extra separators comes down to Back/Far.
TEST(LayersModel, TreeHoldsEveryFolderWithItsPlaceholderWhereItsHighestRowStands) {
    // Already sorted: Back's folder row first, an object deep inside, an
    // empty group, and a path with stray separators.
    const SceneObjectRow rows[] = {ObjectRow("Sun", "", 1, 9),         FolderRow("Back", 8),
                                   ObjectRow("Tree", "Back/Far", 2, 7), ObjectRow("Rock", "Back", 3, 6),
                                   FolderRow("Empty", 5),              ObjectRow("Odd", "/Back//Far/", 4, 4)};
    std::vector<const SceneObjectRow*> shown;
    // The list holds pointers into the array, and the tree's data numbers are positions in this
    // list. Both the array and the order of the list must stay as they are until the order has
    // been written back.
    for (const SceneObjectRow& row : rows) shown.push_back(&row);
    FolderTree tree;
    BuildLayerTree(tree, shown);
    // A data number is an index into the shown rows, not an object id: 2 is Tree and 5 is Odd. The
    // -1 items sit under the placeholder and stand for the group itself, which is how Empty
    // survives without any object in it.
    EXPECT_EQ(tree.Dump(), "\n"
                           " (data: 0)\n"
                           " Back\n"
                           "  __FOLDER_TAG__\n"
                           "   (data: -1)\n"
                           "  Far\n"
                           "   (data: 2)\n"
                           "   __FOLDER_TAG__\n"
                           "    (data: -1)\n"
                           "   (data: 5)\n"
                           "  (data: 3)\n"
                           " Empty\n"
                           "  __FOLDER_TAG__\n"
                           "   (data: -1)\n");

    // Written back unchanged: the same order, each folder once, bottom first.
    const LayerOrder order = BuildLayerOrder(tree, shown, "", {});
    // The folder rows at indexes 1 and 4 have no object id, so ids 1, 2, 3 and 4 belong to rows 0,
    // 2, 3 and 5. The mapping has to be spelled out.
    const auto name = [&](uint64_t id) { return std::string(rows[id == 1 ? 0 : id == 2 ? 2 : id == 3 ? 3 : 5].name); };
    // Tree comes before [Back/Far] because Far's placeholder was added after the object that
    // created the group. Back had its folder row first, so [Back] leads. Odd is written with the
    // tidied path, not the one it came with.
    EXPECT_EQ(Describe(order.ids, order.paths, name),
              (Strings{"Sun@", "[Back]", "Tree@Back/Far", "[Back/Far]", "Odd@Back/Far", "Rock@Back", "[Empty]"}));
}

// Three things are checked on the same five rows: where a new group and its members land, that
// unusable tree entries are skipped, and that a folder with two placeholders is written once.
TEST(LayersModel, WriteBackPlacesANewGroupAndDropsRepeatedFolders) {
    const SceneObjectRow rows[] = {ObjectRow("A", "", 10, 5), ObjectRow("B", "", 11, 4), ObjectRow("C", "", 12, 3),
                                   ObjectRow("D", "G", 13, 2), ObjectRow("E", "", 14, 1)};
    std::vector<const SceneObjectRow*> shown;
    for (const SceneObjectRow& row : rows) shown.push_back(&row);
    // The ids run from 10 to 14 in row order, so the id less 10 is the row index.
    const auto name = [&](uint64_t id) { return std::string(rows[id - 10].name); };

    FolderTree tree;
    BuildLayerTree(tree, shown);
    // The group goes before C (root child 2); E, A and an unknown id are its members.
    tree.AddItem("", -2, 2);
    // Item -2 marks the new group's place. Members leave their old places and follow the group in
    // the order given, so E comes before A although A had the higher layer. Id 999 matches no row
    // and is left out. B, which is no member, stays above the group.
    LayerOrder order = BuildLayerOrder(tree, shown, "New Folder", {14, 10, 999});
    EXPECT_EQ(Describe(order.ids, order.paths, name),
              (Strings{"B@", "[New Folder]", "E@New Folder", "A@New Folder", "C@", "D@G", "[G]"}));

    // Two placeholders of one folder (a merge): recorded once, at the first.
    FolderTree merged;
    // A fresh tree, since the one before still holds the marker for the new group.
    BuildLayerTree(merged, shown);
    merged.AddItem("G/__FOLDER_TAG__", -1);
    merged.AddItem("", 99); // an id past the rows is no object
    // With its placeholder taken away, G yields no "[G]" entry, yet D keeps the path G because an
    // object's path comes from the folder it stands in.
    merged.MoveFolder("G/__FOLDER_TAG__", "", 0);
    order = BuildLayerOrder(merged, shown, "", {});
    EXPECT_EQ(Describe(order.ids, order.paths, name), (Strings{"A@", "B@", "C@", "D@G", "E@"}))
        << "a placeholder moved to the root names no folder";
    FolderTree twice;
    BuildLayerTree(twice, shown);
    // G/X gets a placeholder of its own, and renaming it to G pours its contents into the G that
    // is already there. G then holds two placeholders for one folder.
    twice.FindOrCreateFolder("G/X");
    twice.AddItem("G/X/__FOLDER_TAG__", -1);
    twice.RenameFolder("G/X", "G");
    order = BuildLayerOrder(twice, shown, "", {});
    // D@G gives one "G" and the folder entry gives the other. If both placeholders were written
    // the count would be 3.
    EXPECT_EQ(std::count(order.paths.begin(), order.paths.end(), "G"), 2) << "D's path and one folder entry";
}

// The number is looked for among the groups of the same parent only: a "New Folder" at the root
// does not stop Back from getting a plain "New Folder" of its own. Counting starts at 2.
TEST(LayersModel, NewGroupNames) {
    const struct {
        Strings taken;
        const char* parent;
        const char* name;
    } cases[] = {
        {{}, "", "New Folder"},
        {{"New Folder"}, "", "New Folder 2"},
        {{"New Folder", "New Folder 2", "New Folder 3"}, "", "New Folder 4"},
        {{"New Folder"}, "Back", "Back/New Folder"},
        {{"Back/New Folder"}, "Back", "Back/New Folder 2"},
    };
    for (const auto& c : cases) {
        FolderTree tree;
        // A group with nothing but its placeholder already counts as taken, so an empty group is
        // not handed the same name twice.
        for (const std::string& path : c.taken) tree.AddItem((path + "/__FOLDER_TAG__").c_str(), -1);
        EXPECT_EQ(NewLayerGroupName(tree, c.parent), c.name) << c.parent << " " << c.taken.size();
    }
    // Every number up to 99 taken: the group joins "New Folder 99".
    FolderTree full;
    // Here the groups exist through the items put in them, without placeholders. Together with the
    // loop below this fills the plain name and the numbers 2 to 99.
    full.AddItem("New Folder", 0);
    for (int j = 2; j <= 99; ++j) full.AddItem(("New Folder " + std::to_string(j)).c_str(), j);
    // The search ends at 99 and returns that name although it exists, so it always finishes with a
    // usable path. The caller cannot take the result as proof of an unused name.
    EXPECT_EQ(NewLayerGroupName(full, ""), "New Folder 99");
}

// The typed text is taken relative to the parent, so "B/C" under P becomes "P/B/C" and may create
// several levels. An empty text is accepted and gives the parent's own path, which dissolves the
// group.
TEST(LayersModel, TypedGroupNames) {
    const struct {
        const char* parent;
        const char* old;
        const char* typed;
        const char* path; // null: refused
    } cases[] = {
        {"", "A", "B", "B"},
        {"P", "P/A", "B/C", "P/B/C"},
        {"", "A", "", ""},     // empty: the rows go to the end of the parent
        {"P", "P/A", "", "P"}, //
        {"", "A", "A", nullptr},
        {"", "A", "A/B", nullptr}, // inside the group itself
        {"P", "P/A", "A/B/C", nullptr},
        {"", "A", "AB", "AB"},
        {"", "A", "/B", nullptr},
        {"", "A", "B/", nullptr},
        {"", "A", "a//b", nullptr},
        {"", "A", "x/__FOLDER_TAG__", nullptr},
    };
    // "AB" is accepted for the group A while "A/B" is refused: the test for being inside the group
    // has to compare up to a separator, not just the leading letters. The placeholder's own name
    // is refused too, since it would be read as a group mark.
    for (const auto& c : cases) {
        // The starting text shows that a refusal leaves the caller's string alone, so a caller may
        // pass the path it is already using.
        std::string path = "unchanged";
        const bool taken = LayerGroupRenamePath(c.parent, c.old, c.typed, &path);
        EXPECT_EQ(taken, c.path != nullptr) << c.old << " -> " << c.typed;
        EXPECT_EQ(path, c.path ? c.path : "unchanged") << c.old << " -> " << c.typed;
    }
}

// Kinds outside the table, 9 above and -1 below, get the same glyph and dimming as kind 0. A scene
// row with an unexpected kind thus still draws.
TEST(LayersModel, RowIconsByKindAndWhichAreDimmed) {
    const struct {
        int32_t kind;
        const char* glyph;
        bool dimmed;
    } cases[] = {
        {0, "\xef\x83\x88", true},  {1, "\xef\x81\xa5", true},  {2, "\xef\x80\xbe", false},
        {3, "\xee\x93\xa2", true},  {4, "\xef\xa1\xbc", false}, {5, "\xef\x80\xb1", false},
        {6, "\xef\x84\xa6", true},  {7, "\xef\x80\xa8", true},  {8, "\xef\x89\x85", true},
        {9, "\xef\x83\x88", true},  {-1, "\xef\x83\x88", true},
    };
    for (const auto& c : cases) {
        // Starting from the opposite of the expected value makes the case fail if the function
        // leaves the flag unwritten.
        bool dimmed = !c.dimmed;
        EXPECT_STREQ(ToolsPane::GetRowIcon(ObjectRow("X", "", 1, 0, c.kind), &dimmed), c.glyph) << c.kind;
        EXPECT_EQ(dimmed, c.dimmed) << c.kind;
    }
}

// ---- The tab, drawn alone in a window of its own.

class LayersTabTest : public UiDriver {
protected:
    // The base must come first: it sets up the interface that the pane is then drawn in.
    void SetUp() override {
        UiDriver::SetUp();
        Fresh();
    }
    // A new pane over the scene below, nothing selected, nothing recorded.
    void Fresh() {
        // A new pane drops the open groups, the filter and the rename target, so tests that loop
        // over cases can call this again and start each one closed and unedited.
        pane = std::make_unique<ToolsPane>();
        fake::Reset();
        fake::ResetWorld();
        // Topmost first: Sun, the group Back (Tree, Rock and the empty group
        // Back/Empty), Lamp, Door, Floor.
        fake::Recorded().layerRows = {
            {"Sun", "", 10, 7, 2},  {"Tree", "Back", 11, 5, 2}, {"Rock", "Back", 12, 4, 3},
            {"Lamp", "", 13, 2, 5}, {"Door", "", 14, 1, 8},     {"Floor", "", 15, 0, 0},
            {"Back", "Back", kFolder, 6, 0}, {"Back/Empty", "Back/Empty", kFolder, 3, 0},
        };
    }
    void TearDown() override {
        // A frame that is still open is ended before the pane goes away, so nothing is drawn from
        // a destroyed pane.
        if (m_inFrame) EndFrame();
        pane.reset();
        fake::ResetWorld();
        UiDriver::TearDown();
    }
    // The drawing step handed to each frame. It captures the fixture and not the pane, so it goes
    // on working after the pane has been replaced by a new one.
    std::function<void()> Body() {
        return [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 600));
            ImGui::Begin("Layers", nullptr, ImGuiWindowFlags_NoSavedSettings);
            // The list has to start empty in each frame, because the tests compare it with the
            // rows of a single frame.
            pane->visibleIds.clear();
            pane->DrawLayersTab();
            ImGui::End();
        };
    }
    // The pointer goes into the live rows, so it holds only until they are changed. For the folder
    // mark it would find the first folder row, so it is meant for object ids.
    static const fake::Commands::LayerRow* Row(uint64_t id) {
        for (const auto& row : fake::Recorded().layerRows)
            if (row.id == id) return &row;
        return nullptr;
    }
    static std::string NameOf(uint64_t id) {
        const fake::Commands::LayerRow* row = Row(id);
        return row ? row->name : "?";
    }
    // Finds the first row of that name, be it an object or a group. A miss returns a static blank
    // row, which keeps the returned reference valid.
    static const fake::Commands::LayerRow& Named(const std::string& name) {
        for (const auto& row : fake::Recorded().layerRows)
            if (row.name == name) return row;
        static fake::Commands::LayerRow none;
        return none;
    }
    // The label of an object's row and of a group's row.
    static std::string ObjectLabel(const std::string& name) {
        // The glyph is asked of the pane itself, so the label follows the row's icon kind. The
        // part after ## is not shown; the id in it keeps two objects of the same name apart.
        const fake::Commands::LayerRow& row = Named(name);
        const SceneObjectRow scene = ObjectRow(row.name.c_str(), "", row.id, row.layer, row.iconKind);
        return std::string(ToolsPane::GetRowIcon(scene, nullptr)) + "   " + name + "##_i_" + std::to_string(row.id);
    }
    // The label depends on whether the group is open, so it must be built again after each click
    // that toggles it. "Back/Empty" gives the leaf "Empty" and the tail "##Back"; a group at the
    // root has an empty tail.
    std::string GroupLabel(const std::string& path) {
        const size_t cut = path.rfind('/');
        const std::string parent = cut == std::string::npos ? "" : path.substr(0, cut);
        const std::string leaf = cut == std::string::npos ? path : path.substr(cut + 1);
        const char* glyph = pane->openFolders[path] ? "\xef\x81\xbc" : "\xee\x86\x85";
        return std::string(glyph) + "  " + leaf + "##" + parent;
    }
    // A missing label is recorded as a failure, but the test goes on with an empty rectangle at
    // the origin instead of following a null pointer.
    ImRect RectOf(const std::string& label) {
        const UiProbeItem* item = Probe(label);
        EXPECT_NE(item, nullptr) << label;
        return item ? item->rect : ImRect();
    }
    // Two frames, so that a change made while drawing the first is visible in what the second one
    // records.
    void Settle() { Frames(2, Body()); }
    // The click toggles, so the group must be closed beforehand; on an open one it would close and
    // the check at the end would fail.
    void OpenGroup(const std::string& path) {
        Settle();
        Click(RectOf(GroupLabel(path)).GetCenter(), Body());
        Settle();
        ASSERT_TRUE(pane->openFolders[path]) << path;
    }
    // Button 1 is the right button. The menu is drawn from the frame after the click, hence the
    // extra frame before its item is looked up. The item must be offered, or the helper stops
    // here.
    void Menu(const std::string& rowLabel, const char* item) {
        Settle();
        Click(RectOf(rowLabel).GetCenter(), Body(), 1);
        Frame(Body());
        ASSERT_NE(Probe(item), nullptr) << item;
        Click(CentreOf(item), Body());
        Settle();
    }
    // Ctrl+A selects the old name so that the new text replaces it. An empty name has nothing to
    // type, so Backspace removes the selection instead. Return then commits the field.
    void TypeName(const char* text) {
        Settle();
        SetCtrl(true);
        PressKey(SDL_SCANCODE_A, Body());
        SetCtrl(false);
        if (*text)
            TypeText(text);
        else
            PressKey(SDL_SCANCODE_BACKSPACE, Body());
        Frame(Body());
        PressKey(SDL_SCANCODE_RETURN, Body());
        Settle();
    }
    // The ids and the count are kept in two places by the fakes and must be set together, or the
    // pane would see a selection of the wrong size.
    void Select(std::vector<uint64_t> ids) {
        fake::World().selection = ids;
        fake::Recorded().selectionCount = int32_t(ids.size());
    }
    // The last write-back, topmost first.
    static Strings Order() {
        return Describe(fake::Recorded().reorderIds, fake::Recorded().reorderPaths, NameOf);
    }
    // The rows as drawn, top to bottom.
    Strings Drawn() {
        // The rows are sorted by their height on the screen, so the result does not depend on the
        // order in which the items were recorded. A group whose name field is open has no
        // selectable and is missing from the list.
        std::vector<std::pair<float, std::string>> rows;
        for (const UiProbeItem* item : UiProbe::Items()) {
            if (item->kind != "selectable") continue;
            const size_t cut = item->label.find("##");
            std::string text = item->label.substr(0, cut);
            // Cuts at the first space, which ends the glyph, and then drops the padding. Later
            // spaces belong to the name, so "Object 9999" stays whole.
            text = text.substr(text.find(' ') + 1);
            text.erase(0, text.find_first_not_of(' '));
            rows.emplace_back(item->rect.Min.y, text);
        }
        std::sort(rows.begin(), rows.end());
        Strings out;
        for (const auto& row : rows) out.push_back(row.second);
        return out;
    }

    std::unique_ptr<ToolsPane> pane;
};

TEST_F(LayersTabTest, RowsStandTopmostFirstAndGroupsOpenOnAClick) {
    Settle();
    EXPECT_EQ(Drawn(), (Strings{"Sun", "Back", "Lamp", "Door", "Floor"})) << "a group starts closed";
    // Only objects are listed here: neither the group Back nor the rows hidden inside it have an
    // entry.
    EXPECT_EQ(pane->visibleIds, (std::vector<uint64_t>{10, 13, 14, 15}));
    OpenGroup("Back");
    EXPECT_EQ(Drawn(), (Strings{"Sun", "Back", "Tree", "Rock", "Empty", "Lamp", "Door", "Floor"}));
    EXPECT_EQ(fake::Count("Layer_reorder("), 0) << "drawing alone writes nothing";
    // The label is built again because the open group shows the other glyph; the one used to open
    // it would no longer be found.
    Click(RectOf(GroupLabel("Back")).GetCenter(), Body());
    Settle();
    EXPECT_EQ(Drawn(), (Strings{"Sun", "Back", "Lamp", "Door", "Floor"}));
}

// A Shift click selects nothing by itself. It leaves the clicked id in shiftClickedId, which is
// why the third case expects no selection call but the id 14.
TEST_F(LayersTabTest, ClicksSelectAddOrMarkTheShiftRow) {
    const struct {
        bool ctrl, shift;
        const char* call;
        uint64_t shiftClicked;
    } cases[] = {
        {false, false, "Selection_set(14)", 0},
        {true, false, "Selection_add(14)", 0},
        {false, true, nullptr, 14},
    };
    for (const auto& c : cases) {
        fake::Recorded().calls.clear();
        pane->shiftClickedId = 0;
        Settle();
        SetCtrl(c.ctrl);
        SetShift(c.shift);
        Click(RectOf(ObjectLabel("Door")).GetCenter(), Body());
        SetCtrl(false);
        SetShift(false);
        // The bare prefix counts calls of any selection kind, so a second, unwanted call beside
        // the expected one is noticed.
        EXPECT_EQ(fake::Count("Selection_"), c.call ? 1 : 0);
        if (c.call) {
            EXPECT_EQ(fake::Count(c.call), 1) << c.call;
        }
        EXPECT_EQ(pane->shiftClickedId, c.shiftClicked);
        Frames(30, Body()); // no double click with the next
    }
    // The empty area below the rows clears the selection.
    Select({14});
    Settle();
    const ImRect floor = RectOf(ObjectLabel("Floor"));
    // The point lies 100 below the last row but still inside the window of 600, so the click
    // reaches the tab's empty area.
    Click(ImVec2(floor.GetCenter().x, floor.Max.y + 100), Body());
    EXPECT_EQ(fake::Count("Selection_clear()"), 1);
    EXPECT_EQ(fake::Count("Layer_reorder("), 0);
}

TEST_F(LayersTabTest, TenThousandRowsDrawOnlyThoseInViewAndTheLastTakesAClickOnceScrolledTo) {
    auto& rows = fake::Recorded().layerRows;
    rows.clear();
    // The layer falls as the index grows, from 10000 down to 1, so the list order is also the
    // drawn order. The last object gets the id 10099, which the click at the end must send.
    for (int32_t i = 0; i < 10000; ++i)
        rows.push_back({"Object " + std::to_string(i), "", uint64_t(100 + i), 10000 - i, 2});
    Settle();
    EXPECT_EQ(pane->visibleIds.size(), 10000u) << "every row counts as shown";
    EXPECT_LT(Drawn().size(), 100u) << "only the rows in view are drawn";
    EXPECT_EQ(Probe(ObjectLabel("Object 9999")), nullptr);

    // The number of rows skipped in drawing must still count towards the height of the content, or
    // there would be no end to scroll to.
    ImGui::SetScrollY(ImGui::FindWindowByName("Layers"), 1e9f); // clamped to the end
    Settle();
    ASSERT_NE(Probe(ObjectLabel("Object 9999")), nullptr) << "the last row is in view";
    EXPECT_EQ(Drawn().back(), "Object 9999");
    EXPECT_LT(Drawn().size(), 100u);
    fake::Recorded().calls.clear();
    Click(RectOf(ObjectLabel("Object 9999")).GetCenter(), Body());
    EXPECT_EQ(fake::Recorded().calls, (Strings{"Selection_set(10099)"}));
}

// The line lies inside Back, so Floor takes on the group's path as well as the new place. One call
// carries the order of all the rows, folders included.
TEST_F(LayersTabTest, ADropOnTheLineAboveARowMovesItThereAndRenumbersEveryRow) {
    OpenGroup("Back");
    const ImRect tree = RectOf(ObjectLabel("Tree"));
    // One pixel below the row's upper edge is still the line above it; the middle of the row would
    // be another target.
    Drag(RectOf(ObjectLabel("Floor")).GetCenter(), ImVec2(tree.GetCenter().x, tree.Min.y + 1), Body());
    Settle();
    ASSERT_EQ(fake::Count("Layer_reorder("), 1);
    EXPECT_EQ(Order(), (Strings{"Sun@", "[Back]", "Floor@Back", "Tree@Back", "Rock@Back", "[Back/Empty]", "Lamp@",
                                "Door@"}));
    // The ids start from the bottom. Floor has left that place, so Door, with id 14, is now the
    // lowest.
    EXPECT_EQ(fake::Recorded().reorderIds.front(), 14u) << "the bottom row gets layer 0";
    const std::string& call = fake::Recorded().calls.back();
    EXPECT_EQ(call.substr(call.size() - 4), ", 0)") << "first layer 0";
    EXPECT_EQ(Drawn(), (Strings{"Sun", "Back", "Floor", "Tree", "Rock", "Empty", "Lamp", "Door"}));
}

// Neither the group nor its own subgroup may become its parent. The drop is still handled as a
// write-back, with each row at its old place and the layers packed together again.
TEST_F(LayersTabTest, AGroupDroppedIntoItselfKeepsTheOrderButRenumbers) {
    const Strings before = {"Sun@", "[Back]", "Tree@Back", "Rock@Back", "[Back/Empty]", "Lamp@", "Door@", "Floor@"};
    for (const char* target : {"Back", "Back/Empty"}) {
        SCOPED_TRACE(target);
        fake::Recorded().calls.clear();
        // Layers far apart, so the renumbering shows.
        for (auto& row : fake::Recorded().layerRows) row.layer *= 10;
        // OpenGroup clicks, which would close a group still open from the round before.
        pane->openFolders.clear();
        OpenGroup("Back");
        const ImRect into = RectOf(GroupLabel(target));
        // The vertical centre of the group's row means "into the group", unlike the edge, which
        // means the line beside it.
        Drag(RectOf(GroupLabel("Back")).GetCenter(), ImVec2(into.GetCenter().x + 40, into.GetCenter().y), Body());
        Settle();
        ASSERT_EQ(fake::Count("Layer_reorder("), 1);
        EXPECT_EQ(Order(), before);
        // Eight entries are written, six objects and two groups, so the layers run from 7 for Sun
        // down to 0 for Floor, whatever gaps were there before.
        EXPECT_EQ(Named("Sun").layer, 7);
        EXPECT_EQ(Named("Floor").layer, 0);
    }
}

// The menu is opened on Door, which is not selected. Door only gives the place: the group goes in
// just above it, and the selected rows move there from above and below.
TEST_F(LayersTabTest, AddToNewLayerGroupTakesTheSelectionInOrder) {
    const struct {
        Strings takenGroups;
        const char* group;
    } cases[] = {{{}, "New Folder"}, {{"New Folder"}, "New Folder 2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        Fresh();
        // Layer -1 puts the group that is already there under Floor, which has layer 0, so it
        // comes last in the expected order.
        for (const std::string& path : c.takenGroups) fake::Recorded().layerRows.push_back({path, path, kFolder, -1, 0});
        // The selection order is 13, 10, 15, so the group must list Lamp, Sun, Floor, although Sun
        // has the higher layer.
        Select({13, 10, 15});
        Menu(ObjectLabel("Door"), "Add to New Layer Group");
        ASSERT_EQ(fake::Count("Layer_reorder("), 1);
        const std::string g = c.group;
        Strings expected = {"[Back]", "Tree@Back", "Rock@Back", "[Back/Empty]", "[" + g + "]", "Lamp@" + g,
                            "Sun@" + g,  "Floor@" + g, "Door@"};
        for (const std::string& path : c.takenGroups) expected.push_back("[" + path + "]");
        EXPECT_EQ(Order(), expected);
        EXPECT_EQ(fake::Count("Selection_clear()"), 1);
        EXPECT_TRUE(fake::World().selection.empty());
        // The new group is open with its name field ready.
        EXPECT_EQ(pane->renameTarget, g);
        EXPECT_NE(Probe("##rename_" + g), nullptr);
        // The new group is missing here because its row is a text field for now. The three members
        // show that it is open.
        Strings drawn = {"Back", "Lamp", "Sun", "Floor", "Door"};
        drawn.insert(drawn.end(), c.takenGroups.begin(), c.takenGroups.end());
        EXPECT_EQ(Drawn(), drawn);
    }
}

TEST_F(LayersTabTest, RenamingAGroup) {
    const struct {
        const char* typed;
        Strings order; // empty: nothing written
    } cases[] = {
        {"Stage",
         {"Sun@", "[Stage]", "Tree@Stage", "Rock@Stage", "[Stage/Empty]", "Lamp@", "Door@", "Bush@Front", "[Front]",
          "Floor@"}},
        // Onto the sibling Front: merged, in Back's place, after Front's own rows.
        {"Front",
         {"Sun@", "Bush@Front", "[Front]", "Tree@Front", "Rock@Front", "[Front/Empty]", "Lamp@", "Door@", "Floor@"}},
        // Empty: the rows go to the end of the parent.
        {"", {"Sun@", "Lamp@", "Door@", "Bush@Front", "[Front]", "Floor@", "Tree@", "Rock@", "[Empty]"}},
        {"Back/Inner", {}}, // inside itself: refused
        {"Back", {}},       // the same name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Fresh();
        // Bush and the folder Front share layer -1 and keep the scene's order, so Bush comes
        // before [Front] in the write-back. Index 5 is Floor.
        auto& rows = fake::Recorded().layerRows;
        rows.push_back({"Bush", "Front", 16, -1, 2});
        rows.push_back({"Front", "Front", kFolder, -1, 0});
        rows[5].layer = -2; // Floor below the Front group
        Menu(GroupLabel("Back"), "Rename Layer Group");
        EXPECT_EQ(pane->renameTarget, "Back");
        ASSERT_NE(Probe("##rename_Back"), nullptr);
        TypeName(c.typed);
        // The field closes in each of the cases, also when the name was refused and nothing was
        // written.
        EXPECT_TRUE(pane->renameTarget.empty());
        if (c.order.empty()) {
            EXPECT_EQ(fake::Count("Layer_reorder("), 0);
        } else {
            ASSERT_EQ(fake::Count("Layer_reorder("), 1);
            // Subgroups follow their group: Back/Empty becomes Stage/Empty or Front/Empty, and
            // when the group is dissolved it moves up to the root as Empty.
            EXPECT_EQ(Order(), c.order);
        }
    }
}

// Back counts as filled because of its objects and its subgroup. Deleting Back/Empty takes only
// the folder entry out of the order; the other rows are written back as they were.
TEST_F(LayersTabTest, DeleteEmptyGroupIsOfferedOnlyForAnEmptyGroup) {
    OpenGroup("Back");
    Settle();
    Click(RectOf(GroupLabel("Back")).GetCenter(), Body(), 1);
    Frame(Body());
    EXPECT_NE(Probe("Rename Layer Group"), nullptr);
    EXPECT_EQ(Probe("Delete Empty Group"), nullptr);
    Click(ImVec2(390, 590), Body()); // closes the menu
    Menu(GroupLabel("Back/Empty"), "Delete Empty Group");
    ASSERT_EQ(fake::Count("Layer_reorder("), 1);
    EXPECT_EQ(Order(), (Strings{"Sun@", "[Back]", "Tree@Back", "Rock@Back", "Lamp@", "Door@", "Floor@"}));
}

// Edits while a filter hides rows would write back only the shown ones: the
// hidden objects' layers would collide and hidden empty groups would go.
TEST_F(LayersTabTest, WhileFilteringNoEditReachesTheScene) {
    // A copy, because a write-back would change the live rows and the comparison would then see
    // the same data twice.
    const std::vector<fake::Commands::LayerRow> before = fake::Recorded().layerRows;
    // The group is opened before filtering, so the last check can see its rows again and shows
    // that the open state outlives the filter.
    pane->openFolders["Back"] = 1;
    pane->filter = "oo"; // Door and Floor
    Settle();
    EXPECT_EQ(Drawn(), (Strings{"Door", "Floor"}));
    Select({14, 15});
    // Both items are still offered on the row and can be clicked, since Menu insists on finding
    // them. It is the write that must not happen.
    for (const char* item : {"Add to New Layer Group", "Rename Layer Group"}) Menu(ObjectLabel("Door"), item);
    const ImRect door = RectOf(ObjectLabel("Door"));
    Drag(RectOf(ObjectLabel("Floor")).GetCenter(), ImVec2(door.GetCenter().x, door.Min.y + 1), Body());
    // The filter is cleared and two frames are drawn before counting, so an edit merely held back
    // until the filter is gone would be caught as well.
    pane->filter.clear();
    Settle();
    EXPECT_EQ(fake::Count("Layer_reorder("), 0);
    const std::vector<fake::Commands::LayerRow>& after = fake::Recorded().layerRows;
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].name, before[i].name);
        EXPECT_EQ(after[i].path, before[i].path) << before[i].name;
        EXPECT_EQ(after[i].layer, before[i].layer) << before[i].name;
    }
    EXPECT_EQ(Drawn(), (Strings{"Sun", "Back", "Tree", "Rock", "Empty", "Lamp", "Door", "Floor"}));
}

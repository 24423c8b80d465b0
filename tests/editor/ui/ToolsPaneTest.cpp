// The Tools pane's tool box and objects tab over the recording commands:
// which rows are drawn, what clicks, renames and drags send, and the tree
// built from the scene's rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>

#include "HostFixture.h"
#include "editor/ui/DataPaneModel.h"
#include "editor/ui/EditorPalette.h"
#include "editor/ui/ProjectPane.h"
#include "editor/ui/ToolsPane.h"
#include "editor/ui/VariableField.h"
#include "engine/scene/Scene.h"
#include "support/fake/InspectorFake.h"

using namespace PL;

namespace {

// A parent of 0 means the top level. Layer and lock come last with defaults, so most tables need
// only a name, an id and a parent.
struct RowSpec {
    const char* name;
    uint64_t id;
    uint64_t parent;
    int32_t layer = 0;
    uint8_t locked = 0;
};

using Ids = std::vector<uint64_t>;

// Unlike the layers tab's fixture, this one runs the whole host interface, and the pane under test
// belongs to it. The fixture's rows and names must outlive each frame that draws them.
class ToolsPaneTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        fake::ResetWorld();
        pane = static_cast<ToolsPane*>(ui->GetPane(EditorUI::kToolsPane));
        // The windows must have been drawn before one of them can be focused, and the focus shows
        // only in later frames. The calls made on the way are cleared so that each test starts
        // from an empty record.
        Frames(2, Body());
        ui->Dock().FocusWindow("Tools");
        Frames(2, Body());
        fake::Recorded().calls.clear();
    }
    void TearDown() override {
        HostTest::TearDown();
        fake::ResetWorld();
    }
    void SetRows(const std::vector<RowSpec>& specs) {
        names.clear();
        rows.clear();
        for (const RowSpec& s : specs) {
            // A deque leaves its elements in place when another is added at the end, so the
            // character pointers taken for earlier rows stay good. A vector could move short
            // strings as it grows.
            names.emplace_back(s.name);
            rows.push_back(SceneObjectRow{names.back().c_str(), "", s.id, s.layer, 1, s.parent, 0, s.locked});
            // The object is added to the fake world too, so the id means something to code that
            // looks beyond the row list.
            fake::AddObject(s.id, s.name, {});
        }
        // The fake gets a bare pointer into the fixture's vector, so the rows may be changed only
        // through another call of this helper, which sets the pointer and the count again.
        fake::Recorded().sceneRows = rows.data();
        fake::Recorded().sceneRowCount = int32_t(rows.size());
        Frames(2, Body());
        fake::Recorded().calls.clear();
    }
    static void Select(const Ids& ids) {
        fake::World().selection = ids;
        fake::Recorded().selectionCount = int32_t(ids.size());
    }
    // A set, so the order of selecting is lost on purpose. Tests where the order matters look at
    // dragIds, the payload or the recorded calls.
    static std::set<uint64_t> Selection() {
        return std::set<uint64_t>(fake::World().selection.begin(), fake::World().selection.end());
    }
    // An unknown id gives an empty label, which the lookup then reports as a missing row.
    std::string RowLabel(uint64_t id) const {
        for (const SceneObjectRow& r : rows)
            if (r.objectId == id) return std::string(r.name) + "##_i_" + std::to_string(id);
        return {};
    }
    // The point lies near the left end of the row, not at its centre. If the row was not drawn the
    // failure is recorded and the point is off the window, so the click that follows hits nothing.
    ImVec2 RowAt(uint64_t id) {
        const UiProbeItem* item = Probe(RowLabel(id));
        EXPECT_NE(item, nullptr) << "row " << id;
        return item ? ImVec2(item->rect.Min.x + 30.0f, item->rect.GetCenter().y) : ImVec2(-1, -1);
    }
    void ClickRow(uint64_t id) {
        Frame(Body());
        Click(RowAt(id), Body());
    }
    // The click toggles the node, so a second call for the same id would close it. The point is 8
    // from the left edge, in the node's own item and not in the row's name.
    void OpenNode(uint64_t id) {
        Frame(Body());
        const UiProbeItem* node = Probe("##_tNode_" + std::to_string(id));
        ASSERT_NE(node, nullptr);
        Click(ImVec2(node->rect.Min.x + 8.0f, node->rect.GetCenter().y), Body());
        Frames(2, Body());
    }
    // Double-clicks the row's name, types after the selected text and
    // presses Enter.
    void Rename(uint64_t id, const char* typed, bool keepText = false) {
        Frame(Body());
        MoveMouse(RowAt(id));
        // Frames with the mouse at rest come first: without them the double click would not open
        // the name field.
        Frames(25, Body()); // the long hover the field wants
        DoubleClick(Body());
        Frame(Body());
        // The double click leaves the old text selected, so typing replaces it. End drops the
        // selection and puts the caret after the last character, so the typed text is added
        // instead.
        if (keepText) PressKey(SDL_SCANCODE_END, Body());
        if (typed) TypeText(typed);
        Frame(Body());
        PressKey(SDL_SCANCODE_RETURN, Body());
        Frames(2, Body());
    }
    // ImGui puts a child window's name together from its parent's name and its own, so only a part
    // of it is compared. The result is null until the region has been drawn.
    ImGuiWindow* ChildRegion() const {
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (std::string(w->Name).find("tools_child_region") != std::string::npos) return w;
        return nullptr;
    }

    ToolsPane* pane = nullptr;
    std::deque<std::string> names;
    std::vector<SceneObjectRow> rows;
};

// Only D has a layer other than 0, so a 7 in a recorded call can come from nowhere but D's row.
const std::vector<RowSpec> kFlat = {{"A", 1, 0}, {"B", 2, 0}, {"C", 3, 0}, {"D", 4, 0, 7}, {"E", 5, 0}};

TEST_F(ToolsPaneTest, ToolBoxButtonsCallTheirToolsAndTheMaskToolLightsNone) {
    const char* const glyphs[] = {"\xef\x89\x85", "\xef\x85\x8b", "\xef\x89\x86", "\xef\x80\x82"};
    const char* const calls[] = {"Tool_set_selection()", "Tool_set_region()", "Tool_set_textbox()", "Tool_set_zoom()"};
    // The index in both lists is also the tool's number. In this order each click picks another
    // tool than the one before, so a click that did nothing would be noticed.
    for (int i : {3, 1, 2, 0}) {
        Frame(Body());
        const std::string label = std::string("ToolBox/") + glyphs[i];
        ASSERT_NE(Probe(label), nullptr) << i;
        fake::Recorded().calls.clear();
        Click(CentreOf(label), Body());
        EXPECT_EQ(fake::Recorded().calls, std::vector<std::string>{calls[i]}) << i;
        EXPECT_EQ(fake::Extras().tool, i);
    }

    // The current tool's button is filled in the active button colour; with
    // the mask tool (4) none is, and no list is indexed by it.
    MoveMouse(1270, 710);
    // Reads the vertices the window has just drawn. The mouse was moved away first, so no button
    // is drawn as hovered or pressed.
    auto litButtons = [&] {
        Frame(Body());
        ImGuiWindow* window = ImGui::FindWindowByName("Tools");
        EXPECT_NE(window, nullptr);
        const ImU32 active = ImGui::GetColorU32(ImGuiCol_ButtonActive);
        int lit = 0;
        for (const char* glyph : glyphs) {
            const ImRect rect = Probe(std::string("ToolBox/") + glyph)->rect;
            // A neighbour's fill touches this rectangle only with one edge.
            int corners = 0;
            for (const ImDrawVert& v : window->DrawList->VtxBuffer)
                corners += v.col == active && v.pos.x >= rect.Min.x && v.pos.x <= rect.Max.x &&
                           v.pos.y >= rect.Min.y && v.pos.y <= rect.Max.y;
            // A filled button puts four corners in its own rectangle, while a neighbour sharing an
            // edge adds only two. Four is therefore the least that counts as lit.
            lit += corners >= 4;
        }
        return lit;
    };
    fake::Extras().tool = 1;
    EXPECT_EQ(litButtons(), 1);
    fake::Extras().tool = 4;
    EXPECT_EQ(litButtons(), 0);

    fake::Recorded().calls.clear();
    // A refresh goes back to the selection tool, here from the mask tool, and makes no other call.
    pane->OnRefresh();
    EXPECT_EQ(fake::Recorded().calls, std::vector<std::string>{"Tool_set_selection()"});
}

// A hand holds the button down for a few frames (20 ms is one or two); the
// press must last until the release over the same button.
TEST_F(ToolsPaneTest, ToolBoxButtonsTakeAPressHeldOverSeveralFrames) {
    const char* const glyphs[] = {"\xef\x89\x85", "\xef\x85\x8b", "\xef\x89\x86", "\xef\x80\x82"};
    for (const int heldFrames : {2, 3, 12}) {
        // Each round ends on tool 0 and the next starts with 2, so the tool about to be pressed is
        // not the current one. The check before the release depends on this.
        for (int i : {2, 3, 1, 0}) {
            SCOPED_TRACE(testing::Message() << "tool " << i << ", held " << heldFrames << " frames");
            Frame(Body());
            const std::string label = std::string("ToolBox/") + glyphs[i];
            ASSERT_NE(Probe(label), nullptr);
            MoveMouse(CentreOf(label));
            Frame(Body());
            MouseDown();
            Frames(heldFrames, Body());
            EXPECT_NE(fake::Extras().tool, i) << "not before the release";
            MouseUp();
            Frame(Body());
            EXPECT_EQ(fake::Extras().tool, i);
        }
    }

    // Let go off the button, the press does nothing.
    Frame(Body());
    MoveMouse(CentreOf(std::string("ToolBox/") + glyphs[1]));
    Frame(Body());
    MouseDown();
    Frames(3, Body());
    // The release happens away from the button. The tool is then still the 0 left by the loop
    // above, and not 1, whose button was pressed.
    MoveMouse(1270, 710);
    Frame(Body());
    MouseUp();
    Frame(Body());
    EXPECT_EQ(fake::Extras().tool, 0);
}

TEST_F(ToolsPaneTest, QuickFilterShowsMatchesWithTheirParentsAndTheXClearsIt) {
    // Chair lies two levels down, under Table. Opening Room shows Lamp 2 and Table, but Chair
    // stays out of the list until Table is opened too.
    SetRows({{"Room", 1, 0}, {"Lamp 2", 2, 1}, {"Table", 3, 1}, {"Hero", 4, 0}, {"Chair", 5, 3}});
    OpenNode(1);
    EXPECT_EQ(pane->visibleIds, (Ids{1, 2, 3, 4})) << "Table is closed: Chair is not drawn";

    Click(CentreOf("##filterlayerstext"), Body());
    TypeText("lamp");
    Frames(2, Body());
    EXPECT_EQ(pane->filter, "lamp");
    // Only Lamp 2 matches; Room is listed because it is the parent. Hero and Table go. After the X
    // the list is the same as before, so Room has stayed open.
    EXPECT_EQ(pane->visibleIds, (Ids{1, 2}));

    Click(CentreOf("Tools X##quickfilter"), Body());
    Frames(2, Body());
    EXPECT_EQ(pane->filter, "");
    EXPECT_EQ(pane->visibleIds, (Ids{1, 2, 3, 4}));
}

// The range runs over the rows as shown and is added to what was selected. With 1 and 3 selected,
// a Shift click on 5 starts at 3, so 2 stays out and 1 stays in.
TEST_F(ToolsPaneTest, ClicksWithAndWithoutModifiersSetTheSelection) {
    struct Case {
        const char* what;
        Ids before;
        uint64_t clicked;
        bool shift, ctrl;
        std::set<uint64_t> after;
    };
    const Case cases[] = {
        {"shift below a selected row: the range, both ends", {2}, 4, true, false, {2, 3, 4}},
        {"shift above a selected row: up to it", {4}, 2, true, false, {2, 3, 4}},
        {"shift from the nearest selected row above", {1, 3}, 5, true, false, {1, 3, 4, 5}},
        {"shift with nothing selected", {}, 3, true, false, {}},
        {"ctrl adds one row", {2}, 4, false, true, {2, 4}},
        {"a plain click selects only that row", {2, 3}, 5, false, false, {5}},
    };
    SetRows(kFlat);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Select(c.before);
        SetShift(c.shift);
        SetCtrl(c.ctrl);
        // The helper draws a frame before clicking, so the pane has already seen the new selection
        // and the held keys.
        ClickRow(c.clicked);
        SetShift(false);
        SetCtrl(false);
        Frame(Body());
        EXPECT_EQ(Selection(), c.after);
    }
    // A row's name can turn into a text field, so it is checked that single clicks send no name.
    EXPECT_EQ(fake::Count("Object_set_info("), 0) << "clicks rename nothing";
}

TEST_F(ToolsPaneTest, RenamingSendsOneChangeOnlyForANewName) {
    SetRows({{"Lamp", 1, 0}, {"Door", 2, 0}});
    // Opening the field and pressing Enter on the old text must send nothing, or each look at a
    // name would count as a change.
    Rename(2, nullptr);
    EXPECT_EQ(fake::Count("Object_set_info("), 0) << "the same name";
    Rename(2, "Gate");
    ASSERT_EQ(fake::Count("Object_set_info("), 1);
    EXPECT_EQ(fake::Count("Object_set_info(2, Gate,"), 1);
}

TEST_F(ToolsPaneTest, ALongNameIsCutAtACharacterAndAClickOnItRenamesNothing) {
    // 126 bytes, then a two-byte character that does not fit in 127.
    const std::string longName = std::string(126, 'a') + "\xc3\xa9" + "tail";
    // With the two-byte character the name would need 128 bytes. The cut is therefore made before
    // it, at 126, so that half a character is not left at the end.
    SetRows({{longName.c_str(), 1, 0}});
    ClickRow(1);
    // The shortened text differs from the object's real name. That difference alone must not count
    // as an edit, or a mere click would cut the stored name.
    EXPECT_EQ(fake::Count("Object_set_info("), 0);
    // The caret goes to the end of the 126 letters and "b" takes the last free byte. The name sent
    // is 127 bytes long, without the tail.
    Rename(1, "b", true);
    EXPECT_EQ(fake::Count("Object_set_info(1, " + std::string(126, 'a') + "b,"), 1);
    EXPECT_EQ(fake::Count("Object_set_info("), 1);
}

TEST_F(ToolsPaneTest, EnableAndLockButtonsSendTheToggledFlag) {
    // A is unlocked and B is locked, so the same button must send 1 for the one and 0 for the
    // other. Both rows are enabled, and the click on A's box sends 0.
    SetRows({{"A", 1, 0}, {"B", 2, 0, 0, 1}});
    Click(CentreOf("##chx_1"), Body());
    Click(CentreOf("###_lockButton_1"), Body());
    Click(CentreOf("###_lockButton_2"), Body());
    EXPECT_EQ(fake::Recorded().calls,
              (std::vector<std::string>{"Object_setEnabled(1, 0)", "Object_setLocked(1, 1)", "Object_setLocked(2, 0)"}));
}

TEST_F(ToolsPaneTest, DraggingASelectedRowCarriesTheSelectionOntoTheDropRow) {
    SetRows(kFlat);
    Select({1, 2, 3});
    Frame(Body());
    const ImVec2 from = RowAt(1), to = RowAt(5);
    MoveMouse(from);
    Frame(Body());
    MouseDown();
    Frame(Body());
    // The mouse goes over in four steps with a frame after each, so ImGui sees a movement while
    // the button is down and starts the drag. The payload can then be read before the release.
    for (int i = 1; i <= 4; ++i) {
        MoveMouse(from.x, from.y + (to.y - from.y) * float(i) / 4.0f);
        Frame(Body());
    }
    const ImGuiPayload* payload = ImGui::GetDragDropPayload();
    ASSERT_NE(payload, nullptr);
    EXPECT_TRUE(payload->IsDataType(kObjectPayloadType));
    ASSERT_EQ(payload->DataSize, int(sizeof(DraggedObjects)));
    const DraggedObjects* objects = static_cast<const DraggedObjects*>(payload->Data);
    // The payload carries a pointer and a count, not the ids themselves, so the list it points to
    // must stay alive and unchanged until the drop.
    EXPECT_EQ(Ids(objects->ids, objects->ids + objects->count), (Ids{1, 2, 3}));
    // The expected text has no spaces because it is read back from the drawn characters, and a
    // blank draws nothing.
    EXPECT_NE(DrawnText("##Tooltip_00").find("Moving\"A\"and2others"), std::string::npos)
        << DrawnText("##Tooltip_00");
    MouseUp();
    Frames(3, Body());
    // E has four rows drawn before it.
    EXPECT_EQ(fake::Recorded().calls, (std::vector<std::string>{"Object_set_parent(1, 5, 4)", "Object_set_parent(2, 5, 4)",
                                                                "Object_set_parent(3, 5, 4)"}));
}

TEST_F(ToolsPaneTest, ARowDroppedBelowTheRowsGoesToTheTopLevelAtItsLayer) {
    SetRows(kFlat);
    Frame(Body());
    ImGuiWindow* child = ChildRegion();
    ASSERT_NE(child, nullptr);
    // The five rows do not reach the lower end of the region, so the point lies on empty space.
    // The parent -1 stands for the top level, and 7 is D's own layer.
    Drag(RowAt(4), ImVec2(child->InnerRect.GetCenter().x, child->InnerRect.Max.y - 10.0f), Body());
    EXPECT_EQ(fake::Recorded().calls, std::vector<std::string>{"Object_set_parent(4, -1, 7)"});

    // An unselected row dragged with Shift joins the selection first.
    fake::Recorded().calls.clear();
    Select({1});
    SetShift(true);
    // The dragged row is not selected at first. With Shift held it joins the selection, so both
    // rows are carried; the payload ids and the two calls show the same.
    Drag(RowAt(2), ImVec2(child->InnerRect.GetCenter().x, child->InnerRect.Max.y - 10.0f), Body());
    SetShift(false);
    EXPECT_EQ(Selection(), (std::set<uint64_t>{1, 2}));
    EXPECT_EQ(pane->dragIds, (Ids{1, 2}));
    EXPECT_EQ(fake::Count("Object_set_parent("), 2);
}

TEST_F(ToolsPaneTest, TenThousandRowsDrawOnlyThoseInViewAndTheLastTakesAClickOnceScrolledTo) {
    std::vector<RowSpec> specs;
    // The specs hold only character pointers, so the strings are kept here, in a deque that does
    // not move them, until SetRows has made its own copies.
    std::deque<std::string> own;
    for (uint64_t i = 1; i <= 10000; ++i) {
        own.push_back("Object " + std::to_string(i));
        specs.push_back({own.back().c_str(), i, 0});
    }
    SetRows(specs);
    const auto drawnRows = [] {
        size_t n = 0;
        for (const UiProbeItem* item : UiProbe::Items())
            n += item->kind == "object";
        return n;
    };
    // A Shift range needs all the rows in order, also those scrolled out of view, so the list of
    // ids may not be limited to what is drawn.
    EXPECT_EQ(pane->visibleIds.size(), 10000u) << "every row counts as shown";
    EXPECT_LT(drawnRows(), 100u) << "only the rows in view are drawn";
    EXPECT_EQ(Probe(RowLabel(10000)), nullptr);

    ImGuiWindow* child = ChildRegion();
    ASSERT_NE(child, nullptr);
    ImGui::SetScrollY(child, 1e9f); // clamped to the end
    Frames(2, Body());
    const UiProbeItem* last = Probe(RowLabel(10000));
    ASSERT_NE(last, nullptr) << "the last row is in view";
    EXPECT_TRUE(child->InnerRect.Contains(last->rect.GetCenter()));
    EXPECT_LT(drawnRows(), 100u);
    fake::Recorded().calls.clear();
    ClickRow(10000);
    EXPECT_EQ(fake::Count("Selection_set(10000)"), 1);
    // The second count takes in each kind of selection call and shows that the click sent this one
    // alone.
    EXPECT_EQ(fake::Count("Selection_"), 1);
}

TEST_F(ToolsPaneTest, SelectingAnObjectInAClosedParentShowsItAndScrollsToItOnce) {
    std::vector<RowSpec> specs = {{"Parent", 1, 0}};
    std::deque<std::string> childNames;
    // The 59 children and their parent make the 60 rows expected once the parent has opened. They
    // overfill the region, so child 40 can be brought to its middle.
    for (uint64_t i = 2; i <= 60; ++i) {
        childNames.push_back("Child " + std::to_string(i));
        specs.push_back({childNames.back().c_str(), i, 1});
    }
    SetRows(specs);
    EXPECT_EQ(pane->visibleIds, (Ids{1})) << "closed";
    Select({40});
    // Several frames are given for the parent to open, the row to get its place and the scroll to
    // take effect.
    Frames(3, Body());
    EXPECT_EQ(pane->visibleIds.size(), 60u);
    EXPECT_EQ(pane->lastScrolledId, 40u);
    ImGuiWindow* child = ChildRegion();
    ASSERT_NE(child, nullptr);
    const UiProbeItem* row = Probe(RowLabel(40));
    ASSERT_NE(row, nullptr);
    EXPECT_GT(child->Scroll.y, 0.0f);
    // The row must end up in the middle of the region, give or take one row's height.
    EXPECT_NEAR(row->rect.GetCenter().y, child->InnerRect.GetCenter().y, row->rect.GetHeight());

    // Scrolled away by the author: it stays there.
    child->Scroll.y = 0.0f;
    Frames(3, Body());
    // lastScrolledId still names object 40, so the unchanged selection asks for no further scroll.
    // Without that memory the list would jump back in each frame.
    EXPECT_EQ(ChildRegion()->Scroll.y, 0.0f);
    // Nothing selected forgets the row: selecting it again scrolls again.
    Select({});
    Frames(2, Body());
    // With the remembered id back at 0, the same object counts as newly selected the next time.
    EXPECT_EQ(pane->lastScrolledId, 0u);
    Select({40});
    Frames(3, Body());
    EXPECT_GT(ChildRegion()->Scroll.y, 0.0f);
}

TEST_F(ToolsPaneTest, ParentsInACycleOrNotListedStillShowTheirRows) {
    // As a damaged scene file may hold them: A and B parent each other.
    SetRows({{"A", 1, 2}, {"B", 2, 1}, {"C", 3, 1}, {"Orphan", 4, 99}});
    // A and B each name the other as parent, so neither could be reached from the top. Both are
    // shown as top-level rows, as is Orphan, whose parent 99 is not in the list.
    EXPECT_EQ(pane->visibleIds, (Ids{1, 2, 4}));
    OpenNode(1);
    // C keeps its place under A: only the links that form the ring are cut, not those hanging from
    // it.
    EXPECT_EQ(pane->visibleIds, (Ids{1, 3, 2, 4}));
}

TEST_F(ToolsPaneTest, TheModeFollowsTheTabsAndAModeSetFromOutside) {
    SetRows(kFlat);
    Click(CentreOf("tools_tabBar/Layers"), Body());
    Frames(2, Body());
    EXPECT_EQ(pane->mode, 0);
    // The ids of the objects tab must not linger while the other tab is shown, since they name the
    // rows now on the screen.
    EXPECT_TRUE(pane->visibleIds.empty());
    Click(CentreOf("tools_tabBar/Objects"), Body());
    Frames(2, Body());
    EXPECT_EQ(pane->mode, 1);
    // The tab bar keeps a current tab of its own. The mode set here has to move it, instead of
    // being overwritten by it in the next frame.
    pane->mode = 0;
    Frames(3, Body());
    EXPECT_EQ(pane->mode, 0);
    pane->mode = 1;
    Frames(3, Body());
    EXPECT_EQ(pane->mode, 1);
    EXPECT_EQ(pane->visibleIds.size(), 5u);
}

TEST_F(ToolsPaneTest, ADragOfTheSelectionDroppedOnAnObjectFieldSetsItsFirstObject) {
    SetRows(kFlat);
    Select({3, 1});
    int64_t slot = -1;
    // The extra window must be part of each frame of the drag, so this body is passed to the drag
    // as well. With the plain one the field would be gone when the mouse gets there.
    const auto body = [&] {
        Body()();
        ImGui::SetNextWindowPos(ImVec2(420, 60));
        ImGui::SetNextWindowSize(ImVec2(300, 120));
        ImGui::Begin("Fields", nullptr, ImGuiWindowFlags_NoSavedSettings);
        Display_ObjectReference("Target", &slot, nullptr, true, 200, true, FieldContext{});
        ImGui::End();
    };
    Frames(2, body);
    ASSERT_NE(Probe("##_0_text"), nullptr);
    Drag(RowAt(1), CentreOf("##_0_text"), body);
    Frames(2, body);
    // Row 1 is the one dragged, but the selection was made as 3, 1, so the payload starts with 3
    // and the field takes that.
    EXPECT_EQ(slot, 3) << "the first of the selection, in selection order";
    EXPECT_EQ(fake::Count("Object_set_parent("), 0) << "no row took the drop";
}

TEST_F(ToolsPaneTest, ADropFromAnotherSourceMovesItsObjectsAtTheirOwnLayers) {
    SetRows(kFlat);
    // ImGui copies the small payload struct but not the array it points to. Static storage keeps
    // the ids alive for the whole drag.
    static const uint64_t ids[2] = {3, 4};
    const auto body = [&] {
        Body()();
        ImGui::SetNextWindowPos(ImVec2(420, 60));
        ImGui::SetNextWindowSize(ImVec2(120, 50));
        ImGui::Begin("Other source", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::Button("objects");
        // A plain ImGui button is not recorded by itself, and the drag finds its starting point
        // through this entry.
        UiProbe::RecordLastItem("button", "objects");
        if (ImGui::BeginDragDropSource()) {
            const DraggedObjects objects{ids, 2};
            ImGui::SetDragDropPayload(kObjectPayloadType, &objects, sizeof objects);
            ImGui::EndDragDropSource();
        }
        ImGui::End();
    };
    Frames(2, body);
    ImGuiWindow* child = ChildRegion();
    ASSERT_NE(child, nullptr);
    Drag(CentreOf("objects"), ImVec2(child->InnerRect.GetCenter().x, child->InnerRect.Max.y - 10.0f), body);
    Frames(2, body);
    // The pane did not start this drag, so it has to look up each object's layer by its id: 0 for
    // C and 7 for D.
    EXPECT_EQ(fake::Recorded().calls,
              (std::vector<std::string>{"Object_set_parent(3, -1, 0)", "Object_set_parent(4, -1, 7)"}));
    fake::Recorded().calls.clear();
    Drag(CentreOf("objects"), RowAt(2), body);
    Frames(2, body);
    // On a row the place comes from the target and not from the objects: one row is drawn above B,
    // so both are sent with 1.
    EXPECT_EQ(fake::Recorded().calls,
              (std::vector<std::string>{"Object_set_parent(3, 2, 1)", "Object_set_parent(4, 2, 1)"}));
}

// ---- The tree and the range rule alone.

std::vector<std::string> Shape(const ObjectTree& tree) {
    // One line for each node, in row order, with its parent's name or "(root)" and the word
    // "hidden" where the filter left it out. Pointer links thus become text that can be compared.
    std::vector<std::string> out;
    for (const ObjectTreeNode& node : tree.nodes) {
        std::string line = node.row->name;
        line += node.parent ? std::string(" < ") + node.parent->row->name : " (root)";
        if (!node.matches) line += " hidden";
        out.push_back(line);
    }
    return out;
}

// The nodes keep the order of the rows even when a child is listed before its parent, so linking
// cannot rely on the parent having been read already.
TEST(ObjectTree, ParentsLinkInRowOrderAndBrokenLinksBecomeRoots) {
    struct Case {
        const char* what;
        std::vector<RowSpec> rows;
        std::vector<std::string> shape;
        std::vector<std::string> roots;
    };
    // Each member of a ring becomes a root, not just one of them: in the ring of three, A, B and C
    // are all cut loose. D hangs from A without being in the ring and keeps its parent.
    const std::vector<Case> cases = {
        {"children after their parent, in row order",
         {{"P", 1, 0}, {"X", 2, 1}, {"Y", 3, 1}},
         {"P (root)", "X < P", "Y < P"},
         {"P"}},
        {"a child listed before its parent", {{"X", 2, 1}, {"P", 1, 0}}, {"X < P", "P (root)"}, {"P"}},
        {"two that parent each other, and a child of one",
         {{"A", 1, 2}, {"B", 2, 1}, {"C", 3, 2}},
         {"A (root)", "B (root)", "C < B"},
         {"A", "B"}},
        {"a cycle of three below a sound root",
         {{"R", 9, 0}, {"A", 1, 3}, {"B", 2, 1}, {"C", 3, 2}, {"D", 4, 1}},
         {"R (root)", "A (root)", "B (root)", "C (root)", "D < A"},
         {"R", "A", "B", "C"}},
        {"its own parent, and a parent not listed", {{"S", 5, 5}, {"O", 6, 77}}, {"S (root)", "O (root)"}, {"S", "O"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The nodes point to the rows and the rows to these names, so both are declared before the
        // tree and outlive it.
        std::deque<std::string> names;
        std::vector<SceneObjectRow> rows;
        for (const RowSpec& s : c.rows) {
            names.emplace_back(s.name);
            rows.push_back(SceneObjectRow{names.back().c_str(), "", s.id, 0, 1, s.parent, 0, 0});
        }
        ObjectTree tree;
        BuildObjectTree(rows.data(), int32_t(rows.size()), tree);
        EXPECT_EQ(Shape(tree), c.shape);
        std::vector<std::string> roots;
        for (const ObjectTreeNode* r : tree.roots) roots.push_back(r->row->name);
        EXPECT_EQ(roots, c.roots);
    }
    ObjectTree empty;
    // Null rows with a count of 0 are a valid, empty scene and not an error.
    BuildObjectTree(nullptr, 0, empty);
    EXPECT_TRUE(empty.nodes.empty());
}

TEST(ObjectTree, AFilterShowsMatchesAndTheirAncestorsOnly) {
    const std::vector<SceneObjectRow> rows = {
        {"Room", "", 1, 0, 1, 0, 0, 0},   {"Shelf", "", 2, 0, 1, 1, 0, 0}, {"Lamp 2", "", 3, 0, 1, 2, 0, 0},
        {"Table", "", 4, 0, 1, 1, 0, 0},  {"LAMP", "", 5, 0, 1, 0, 0, 0},  {"Door", "", 6, 0, 1, 0, 0, 0},
    };
    ObjectTree tree;
    BuildObjectTree(rows.data(), int32_t(rows.size()), tree);
    ApplyObjectFilter(tree, "lamp");
    // Lamp 2 lies two levels down, so both Shelf and Room stay visible. Table has the same parent
    // as Shelf but no match below it and is hidden. The nodes stay in the tree; only their flag
    // changes.
    EXPECT_EQ(Shape(tree), (std::vector<std::string>{"Room (root)", "Shelf < Room", "Lamp 2 < Shelf",
                                                     "Table < Room hidden", "LAMP (root)", "Door (root) hidden"}));
    // Filtering again starts from scratch: an empty filter must bring back the rows that the one
    // before had hidden.
    ApplyObjectFilter(tree, "");
    for (const ObjectTreeNode& node : tree.nodes) EXPECT_TRUE(MatchesFilter(node));
}

TEST(ShiftClickRange, RunsFromTheNearestSelectedRowToTheClickedOne) {
    struct Case {
        Ids selected;
        uint64_t clicked;
        Ids range;
    };
    // The range is taken from this list of shown rows, so an id missing from it, such as 9, has no
    // place and gives an empty range.
    const Ids visible = {1, 2, 3, 4, 5, 6};
    // A selected row above wins over one below: with 2 and 6 selected, a click on 4 gives 2 to 4.
    // Only without one above does the range run down to the next selected row, as from 3 to 5. A
    // click on the only selected row gives nothing.
    const Case cases[] = {
        {{2}, 4, {2, 3, 4}},          {{5}, 3, {3, 4, 5}},       {{1, 3}, 5, {3, 4, 5}},
        {{2, 6}, 4, {2, 3, 4}},       {{}, 3, {}},               {{3}, 3, {}},
        {{4}, 9, {}},                 {{1}, 1, {}},
    };
    for (const Case& c : cases) {
        // The rule asks about the selection through a function, so it can be tested here with a
        // plain list and without a pane.
        const auto isSelected = [&](uint64_t id) {
            return std::find(c.selected.begin(), c.selected.end(), id) != c.selected.end();
        };
        EXPECT_EQ(ShiftClickRange(visible, c.clicked, isSelected), c.range) << "clicked " << c.clicked;
    }
}

} // namespace

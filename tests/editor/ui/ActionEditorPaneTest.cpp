/*
 * Drives the action editor pane over hand-made action sequences and checks the commands it sends,
 * the field values it edits and the nodes it builds. A test builds FakeSequence objects, registers
 * their views under ids with Use, opens a pane through the host, and then clicks, drags or calls
 * the pane directly. Commands are recorded as text, so expected calls are spelled out with their
 * arguments. Views are registered by pointer, so a sequence must stay alive while frames draw it.
 * Trees for the node view are made by writing child sequence ids into action fields before the
 * pane opens.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostFixture.h"
#include "editor/ui/ActionEditorPane.h"
#include "engine/actions/Action.h"
#include "engine/actions/ActionSequence.h"
#include "engine/core/Fields.h"
#include "support/fake/InspectorFake.h"

using namespace PL;

namespace {

// The WAIT flag must stay first, since the wait icon test reads it as fields[0][0]. This is a
// field code; kWait uses the same four letters as a class code.
const FieldDescriptor kPlayFields[] = {
    {FourCC("WAIT"), nullptr, FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0},
    {FourCC("VOLU"), "Volume", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0, 1, 0.1f},
};
const ClassDescriptor kPlay{FourCC("PLAY"), "Play Sound", nullptr, 2, kPlayFields};
// Shared by kWait and kSet, neither of which therefore has a WAIT flag to toggle.
const FieldDescriptor kWaitFields[] = {{FourCC("SECS"), "Seconds", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0, 60, 0.1f}};
const ClassDescriptor kWait{FourCC("WAIT"), "Wait", nullptr, 1, kWaitFields};
const ClassDescriptor kSet{FourCC("SETV"), "Set Variable", nullptr, 1, kWaitFields};
// Each field holds the id of a child sequence. Tests address them by position: 0 is the match
// list, 1 the other one.
const FieldDescriptor kBranchFields[] = {
    {FourCC("CLAT"), "On match", FieldKind::ACTION_OBJECT, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0},
    {FourCC("CELS"), "Otherwise", FieldKind::ACTION_OBJECT, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0},
};
const ClassDescriptor kBranch{FourCC("CHKV"), "Check", nullptr, 2, kBranchFields};
const ActionClassInfo kPlayInfo{2, &kPlay}, kWaitInfo{0, &kWait}, kSetInfo{1, &kSet}, kBranchInfo{1, &kBranch};

// A sequence's view as the commands hand it out, owning its arrays.
struct FakeSequence {
    // The two arrays run in parallel: fields[i] is created, and later freed, with the descriptor
    // of classes[i].
    std::vector<const ActionClassInfo*> classes;
    std::vector<FieldValue*> fields;
    ActionFieldSet view{0, nullptr, nullptr};
    // The view is taken last because it points into both vectors, and a push_back after that could
    // move their storage.
    explicit FakeSequence(std::vector<const ActionClassInfo*> c) : classes(std::move(c)) {
        for (const ActionClassInfo* info : classes) fields.push_back(CreateFieldValues(info->descriptor));
        view = ActionFieldSet{int32_t(classes.size()), classes.data(), fields.data()};
    }
    // The values belong to this object, so pass it by reference: a copy would free the same values
    // again.
    ~FakeSequence() {
        for (size_t i = 0; i < fields.size(); ++i) FreeFieldValues(fields[i], classes[i]->descriptor);
    }
};

// These numbers also appear inside widget labels such as "row#100_0" and in expected calls such as
// "Action_delete(1, 100)", so change them together.
constexpr uint64_t kRoot = 100, kMatch = 101, kOtherwise = 102, kNested = 103;

class ActionEditorTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        fake::ResetWorld();
        fake::AddObject(9, "Button", {});
        // The recorded menu keeps only the c_str pointers, so the strings live in a member and
        // must not be changed after this. Names and codes match by position.
        menuNames = {"Play Sound", "Wait"};
        fake::Recorded().actionMenuNames = {menuNames[0].c_str(), menuNames[1].c_str()};
        fake::Recorded().actionMenuCodes = {FourCC("PLAY"), FourCC("WAIT")};
    }
    void TearDown() override {
        HostTest::TearDown();
        fake::Recorded().actionViews.clear();
        fake::ResetWorld();
    }
    void Use(uint64_t id, FakeSequence& s) { fake::Recorded().actionViews[id] = &s.view; }
    // Looks the pane up by its root sequence because several may be open. The cast relies on these
    // tests opening no dynamic pane of another kind. Returns null if no pane matches, which
    // callers that go on to use the result should check.
    ActionEditorPane* Open(uint64_t sequence = kRoot) {
        EXPECT_TRUE(ui->OpenEditorPane(MakePaneCode("ACTN"), sequence, 0, 9));
        Frames(3, Body());
        for (Pane* p : ui->GetDynamicPanes())
            if (auto* pane = static_cast<ActionEditorPane*>(p); pane->rootSequence == sequence) return pane;
        return nullptr;
    }
    void RightClick(const ImVec2& p) { Click(p, Body(), 1); }
    void ClickMenu(const char* item) {
        // A failed assertion leaves only this helper, not the calling test, which then carries on.
        ASSERT_NE(Probe(item), nullptr) << item;
        Click(CentreOf(item), Body());
    }
    std::vector<std::string> menuNames;
};

TEST_F(ActionEditorTest, CascadeAndRowTints) {
    // Each pane opens 50 right of and 75 below the previous one, and must leave 512 to the edges.
    // Passing the bottom resets only y: 150 + 75 + 512 = 737 is over 720, while x stays 150.
    // Passing the right edge resets both: y would have been 20 + 75 = 95, which fits, yet 0 is
    // expected.
    const ImVec2 display(1280, 720);
    const struct {
        bool hasPrevious;
        ImVec2 previous, expected;
    } cases[] = {
        {false, {}, {50, 75}},
        {true, {50, 75}, {100, 150}},
        {true, {100, 150}, {150, 0}},   // 225 + 512 passes the bottom
        {true, {730, 20}, {0, 0}},      // 780 + 512 passes the right edge
    };
    for (const auto& c : cases) {
        const ImVec2 p = ActionEditorPane::CascadePosition(c.hasPrevious ? &c.previous : nullptr, display);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
    }
    // One tint per type code; light ones pale, dark ones squared.
    for (uint32_t code : {FourCC("PLAY"), FourCC("WAIT"), 0u, 0xFFFFFFFFu}) {
        const ImVec4 light = ActionEditorPane::RowColour(code, false);
        const ImVec4 dark = ActionEditorPane::RowColour(code, true);
        // The channels come from overlapping bit ranges, 0 to 7, 4 to 11 and 6 to 13, so the
        // higher bits of a code do not affect its tint.
        const float raw[3] = {float(code & 255) / 256, float((code >> 4) & 255) / 256, float((code >> 6) & 255) / 256};
        const float l[3] = {light.x, light.y, light.z}, d[3] = {dark.x, dark.y, dark.z};
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(l[i], (raw[i] + 3) * 0.25f);
            EXPECT_GE(l[i], 0.75f);
            // Bright channels are halved before squaring to keep the dark row dark: 255/256
            // becomes about 0.498 and then 0.248, where squaring alone would give 0.992.
            const float v = raw[i] > 0.8f ? raw[i] * 0.5f : raw[i];
            EXPECT_FLOAT_EQ(d[i], v * v);
        }
    }
}

TEST_F(ActionEditorTest, OpeningFocusesOnePanePerSequenceAndCascades) {
    FakeSequence root({&kPlayInfo});
    Use(kRoot, root);
    ActionEditorPane* first = Open();
    ASSERT_NE(first, nullptr);
    // A search limited to position 0 is a prefix test, so whatever follows the sequence id is left
    // open.
    EXPECT_EQ(first->title.rfind("Action Editor -  Button##100", 0), 0u) << first->title;
    EXPECT_TRUE(ui->OpenEditorPane(MakePaneCode("ACTN"), kRoot, 0, 9));
    EXPECT_EQ(ui->GetDynamicPanes().size(), 1u);
    ActionEditorPane* second = Open(kMatch);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->cascade.x + 50, second->cascade.x);
    EXPECT_EQ(first->cascade.y + 75, second->cascade.y);
    // Sequence ids equal in their low 32 bits are still two panes.
    ActionEditorPane* high = Open(kRoot + (uint64_t(1) << 32));
    ASSERT_NE(high, nullptr);
    // ImGui tells windows apart by their title, so an id cut to 32 bits would turn both into 100
    // and merge the two panes.
    EXPECT_NE(high->title, first->title);
}

TEST_F(ActionEditorTest, AddActionAlwaysAppendsToTheRoot) {
    FakeSequence root({&kPlayInfo});
    Use(kRoot, root);
    ActionEditorPane* pane = Open();
    // The selection points at another list on purpose, to show that the button ignores it.
    pane->selectedList = kMatch;
    pane->selectedIndex = 0;
    Click(CentreOf("Add Action"), Body());
    // The short text counts adds of any kind and the full text only the expected one. Both being 1
    // rules out an extra add elsewhere.
    EXPECT_EQ(fake::Count("Action_add("), 1);
    EXPECT_EQ(fake::Count("Action_add(" + std::to_string(FourCC("PLAY")) + ", 100)"), 1);
}

TEST_F(ActionEditorTest, ChangesApplyInOrderAfterTheRows) {
    FakeSequence root({&kPlayInfo, &kWaitInfo});
    Use(kRoot, root);
    ActionEditorPane* pane = Open();
    using Changes = ActionEditorPane::TableChanges;
    // Starts from default changes, so each case sets only the members it is about.
    auto with = [](auto&& edit) {
        Changes c;
        edit(c);
        return c;
    };
    const struct {
        const char* name;
        Changes changes;
        std::vector<std::string> calls;
    } cases[] = {
        {"everything", with([](Changes& c) {
             c.fieldsChanged = true;
             c.drop = true;
             c.dropped = {kRoot, 1};
             c.dropAt = 0;
             c.remove = 1;
             c.paste = 0;
             c.duplicate = 0;
         }),
         {"Action_set_fields(100)", "Action_move(1, 0, 100)", "Action_delete(1, 100)"}},
        {"paste over duplicate", with([](Changes& c) {
             c.paste = 1;
             c.duplicate = 1;
         }),
         {"Action_paste(1, 100)"}},
        {"duplicate", with([](Changes& c) { c.duplicate = 1; }), {"Action_duplicate(1, 100)"}},
        {"drop from another list", with([](Changes& c) {
             // The source list differs from the target, so a different command is sent: source
             // list 101, source index 0, target list 100, position 2.
             c.drop = true;
             c.dropped = {kMatch, 0};
             c.dropAt = 2;
         }),
         {"Action_move_to_another_sequence(101, 0, 100, 2)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls pile up across cases, and the comparison below covers the whole list, including
        // its order.
        fake::Recorded().calls.clear();
        pane->ApplyTableChanges(&root.view, kRoot, c.changes);
        EXPECT_EQ(fake::Recorded().calls, c.calls);
    }
    // An unknown sequence takes nothing.
    fake::Recorded().calls.clear();
    // Reuses the case with every change set, so that any one of them getting through would show up
    // as a call.
    pane->ApplyTableChanges(nullptr, 555, cases[0].changes);
    EXPECT_TRUE(fake::Recorded().calls.empty());
}

TEST_F(ActionEditorTest, RowDropsMenusAndTheFreeArea) {
    FakeSequence root({&kPlayInfo, &kWaitInfo, &kSetInfo});
    Use(kRoot, root);
    Open();
    // Row 0 onto row 2 of the same list, then onto the free area.
    Drag(CentreOf("row#100_0"), CentreOf("row#100_2"), Body(), 8);
    Frame(Body());
    EXPECT_EQ(fake::Count("Action_move(0, 2, 100)"), 1);
    Drag(CentreOf("row#100_0"), CentreOf("free#100"), Body(), 8);
    Frame(Body());
    // The free area stands for the end of the list: the target index is 3, the row count, one past
    // the last row.
    EXPECT_EQ(fake::Count("Action_move(0, 3, 100)"), 1);

    // Paste is disabled without a clipboard; copy, then paste on row 1.
    RightClick(CentreOf("row#100_1"));
    ClickMenu("Paste Action");
    EXPECT_EQ(fake::Count("Action_paste("), 0);
    RightClick(CentreOf("row#100_1"));
    ClickMenu("Copy Action");
    EXPECT_EQ(fake::Count("Action_copy(1, 100)"), 1);
    RightClick(CentreOf("row#100_1"));
    ClickMenu("Paste Action");
    EXPECT_EQ(fake::Count("Action_paste(1, 100)"), 1);
    RightClick(CentreOf("row#100_1"));
    ClickMenu("Duplicate Action");
    EXPECT_EQ(fake::Count("Action_duplicate("), 1);
    EXPECT_EQ(fake::Count("Action_duplicate(1, 100)"), 1);
}

TEST_F(ActionEditorTest, WaitIconTogglesOnlyTheWaitFlag) {
    FakeSequence root({&kPlayInfo, &kWaitInfo, &kSetInfo});
    Use(kRoot, root);
    Open();
    ASSERT_EQ(root.fields[0][0].value.b, 0);
    Click(CentreOf("wait#100_0"), Body());
    EXPECT_EQ(root.fields[0][0].value.b, 1);
    EXPECT_EQ(fake::Count("Action_set_fields(100)"), 1);
    // Neither row's class has a WAIT flag, so the count must stay at the 1 left by the first
    // click.
    for (const char* disabled : {"wait#100_1", "wait#100_2"}) Click(CentreOf(disabled), Body());
    EXPECT_EQ(fake::Count("Action_set_fields(100)"), 1) << "the clock and the arrow cannot be pressed";
}

TEST_F(ActionEditorTest, NodeViewBuildsSelectsAndLaysOut) {
    // Root: Check (on match: Play, Check(nested: Wait); otherwise: Set), then Play.
    FakeSequence root({&kBranchInfo, &kPlayInfo});
    FakeSequence match({&kPlayInfo, &kBranchInfo});
    FakeSequence otherwise({&kSetInfo});
    FakeSequence nested({&kWaitInfo});
    // Indices are action first, then field: root action 0 is a check, and in the match list the
    // check is action 1.
    root.fields[0][0].value.id = kMatch;
    root.fields[0][1].value.id = kOtherwise;
    match.fields[1][0].value.id = kNested;
    match.fields[1][1].value.id = kRoot; // a loop back up: no pin
    for (auto [id, s] : {std::pair{kRoot, &root}, {kMatch, &match}, {kOtherwise, &otherwise}, {kNested, &nested}})
        Use(id, *s);
    ActionEditorPane* pane = Open();
    Click(CentreOf("Node View"), Body());
    ASSERT_TRUE(pane->nodeViewShown);
    Frames(3, Body());
    const std::vector<ActionNode>& nodes = pane->nodeRecords;
    // Two root actions, two on match, one nested and one otherwise make 6. Following the loop back
    // to the root would add more.
    ASSERT_EQ(nodes.size(), 6u);
    // A node's own id is followed directly by its input and output pin ids.
    EXPECT_EQ(nodes[0].nodeId, 0u);
    EXPECT_EQ(nodes[0].inputPin, 1u);
    EXPECT_EQ(nodes[0].outputPin, 2u);
    // Pre-order: Check, Play, Check, Wait, Set, Play.
    EXPECT_EQ(nodes[2].listPins.size(), 1u) << "the nested check's loop back to the root has no pin";
    EXPECT_EQ(nodes[4].sequence, kOtherwise);
    // Laid out: the otherwise column two steps right of the check, below it;
    // the next root action below the deepest child.
    auto centreX = [&](const ActionNode& n) {
        // Columns line up by node centre, not left edge, so nodes of different widths have to be
        // compared by their centres.
        return pane->canvas.GetNodePosition(n.nodeId).x + pane->canvas.GetNodeSize(n.nodeId).x / 2;
    };
    const ImVec2 check = pane->canvas.GetNodePosition(nodes[0].nodeId);
    const ImVec2 firstMatch = pane->canvas.GetNodePosition(nodes[1].nodeId);
    // Child lists take successive columns 300 apart: the first list sits at 300 and the second at
    // 600 from the check.
    EXPECT_NEAR(centreX(nodes[1]) - centreX(nodes[0]), 300.0f, 0.5f);
    EXPECT_NEAR(centreX(nodes[4]) - centreX(nodes[0]), 600.0f, 0.5f);
    EXPECT_GT(firstMatch.y, check.y);
    EXPECT_GT(pane->canvas.GetNodePosition(nodes[4].nodeId).y, check.y);
    const ImVec2 next = pane->canvas.GetNodePosition(nodes.back().nodeId);
    // Skips the check itself and stops before the last node, which is the one being compared.
    for (size_t i = 1; i + 1 < nodes.size(); ++i)
        EXPECT_GT(next.y, pane->canvas.GetNodePosition(nodes[i].nodeId).y) << i;

    // Selecting the nested Wait fills the second table.
    pane->canvas.SelectNode(nodes[3].nodeId);
    Frames(2, Body());
    // Selecting a node sets the list and row of its action, so the second table now shows rows
    // labelled with sequence 103.
    EXPECT_EQ(pane->selectedList, kNested);
    EXPECT_EQ(pane->selectedIndex, 0);
    EXPECT_NE(Probe("row#103_0"), nullptr);
    EXPECT_FALSE(pane->scrollRequest) << "the row was scrolled to";

    // ">>" and "<<" lay the nodes out again.
    pane->canvas.SetNodePosition(nodes[1].nodeId, ImVec2(999, 999));
    Click(CentreOf("Node View"), Body());
    EXPECT_FALSE(pane->nodeViewShown);
    Click(CentreOf("Node View"), Body());
    Frames(2, Body());
    EXPECT_EQ(pane->canvas.GetNodePosition(nodes[1].nodeId).x, firstMatch.x);
    EXPECT_EQ(pane->canvas.GetNodePosition(nodes[1].nodeId).y, firstMatch.y);
}

TEST_F(ActionEditorTest, FocusRequestFitsEveryNodeIntoTheCanvas) {
    FakeSequence root({&kBranchInfo, &kPlayInfo, &kWaitInfo, &kSetInfo});
    FakeSequence match({&kPlayInfo, &kPlayInfo, &kPlayInfo});
    root.fields[0][0].value.id = kMatch;
    Use(kRoot, root);
    Use(kMatch, match);
    ActionEditorPane* pane = Open();
    Click(CentreOf("Node View"), Body());
    Frames(3, Body());
    // Four root actions plus three on match. The check's other field is left unset and adds no
    // nodes.
    ASSERT_EQ(pane->nodeRecords.size(), 7u);
    // Pushed far away, then focused again through the host.
    pane->canvas.SetView(3.0f, ImVec2(-4000, -4000));
    // The pane is already open, so this asks it for focus instead of making a new one, and the
    // frames that follow let it fit the view.
    EXPECT_TRUE(ui->OpenEditorPane(MakePaneCode("ACTN"), kRoot, 0, 9));
    Frames(3, Body());
    const float zoom = pane->canvas.Zoom();
    for (const ActionNode& node : pane->nodeRecords) {
        // ToScreen already applies the zoom to the position, but the node size is in canvas units
        // and must be multiplied by it below.
        const ImVec2 min = pane->canvas.ToScreen(pane->canvas.GetNodePosition(node.nodeId));
        const ImVec2 size = pane->canvas.GetNodeSize(node.nodeId);
        EXPECT_GE(min.x, pane->x) << node.nodeId;
        EXPECT_GE(min.y, pane->y) << node.nodeId;
        // The canvas takes only the viewRatio share of the pane's width, so a node past that limit
        // would lie outside it even though it is still within the pane.
        EXPECT_LE(min.x + size.x * zoom, pane->x + pane->width * pane->viewRatio) << node.nodeId;
        EXPECT_LE(min.y + size.y * zoom, pane->y + pane->height) << node.nodeId;
    }
}

TEST_F(ActionEditorTest, EmptyOrUnknownRootDrawsNothing) {
    FakeSequence root({});
    Use(kRoot, root);
    ActionEditorPane* pane = Open();
    Click(CentreOf("Node View"), Body());
    Frames(2, Body());
    EXPECT_TRUE(pane->nodeRecords.empty());
    // No view is registered for 777, so this pane has an unknown root, unlike the first one, whose
    // sequence exists but is empty.
    ActionEditorPane* unknown = Open(777);
    Click(CentreOf("Node View"), Body());
    Frames(2, Body());
    EXPECT_TRUE(unknown->nodeRecords.empty());
    // The text has no bracket, so it also covers Action_move_to_another_sequence.
    EXPECT_EQ(fake::Count("Action_move"), 0);
}

} // namespace

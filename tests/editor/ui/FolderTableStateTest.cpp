// Drag and drop of rows inside a folder table, through real frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/ui/FolderTableState.h"
#include "support/UiDriver.h"

using namespace PL;

namespace {
// The drag sources and the drop zones must be given the same type, or ImGui would not offer the
// payload to the zones.
constexpr const char* kType = "TEST_ROW";
}

// Each frame rebuilds the tree from `order`, draws the rows and zones, and applies a pending drop
// to the tree. The result is read back into `order`, which is what carries a drop over to the next
// frame and what the tests compare.
class FolderTableStateTest : public UiDriver {
protected:
    // Four items 10..13 in the root, one row each, a line zone above every
    // row and one after the last, as the table panes place them.
    void Table() {
        ImGui::SetNextWindowPos(ImVec2(100, 100));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("Table", nullptr, ImGuiWindowFlags_NoSavedSettings);
        state.Reset();
        for (int32_t id : order) state.tree.AddItem("", id);
        // Adding items marks the tree as changed; building it for the frame is no edit, so the
        // mark is cleared.
        state.tree.changed = 0;
        const int32_t n = state.tree.GetChildCount("");
        rows.assign(size_t(n), ImRect());
        for (int32_t i = 0; i < n; ++i) {
            const std::string label = "row " + std::to_string(state.tree.GetChildId("", i));
            ImGui::Selectable(label.c_str(), false, 0, ImVec2(0, 20));
            const ImRect row(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            rows[size_t(i)] = row;
            state.BeginRowDrag("", i, kType, 7, state.tree.GetChildId("", i), label.c_str());
            // The zone spans 8 pixels on either side of the row's top edge, and its index i means
            // "insert before row i".
            state.DropZone("", i, kType, ImVec2(row.Min.x + 4, row.Min.y - 8), ImVec2(row.Max.x, row.Min.y + 8), 1, 1);
        }
        const ImRect last = rows.back();
        // Index n, one past the last child, makes a drop here append.
        state.DropZone("", n, kType, ImVec2(last.Min.x, last.Max.y - 8), ImVec2(last.Max.x, last.Max.y + 8), 1, 1);
        state.DrawDropHighlight();
        // Runs before the pending drop is applied, so a test's hook can read the payload or add
        // zones whose drop still lands in this frame.
        if (extra) extra();
        if (state.dropPending) {
            ++drops;
            state.ApplyDrop();
            std::vector<std::string> paths;
            // CollectItems appends to what it is given, so the old order has to go first.
            order.clear();
            state.tree.CollectItems(order, paths, "");
        }
        // ImGui sets this flag when a drop target is begun and clears it when the target is ended.
        // Still true here, it would mean that a zone left its target open.
        withinTarget = GImGui->DragDropWithinTarget;
        ImGui::End();
    }
    std::function<void()> Body() {
        return [this] { Table(); };
    }
    // Drags row i by its middle to the point and lets go there.
    void DragRowTo(int i, const ImVec2& to) {
        // Fills `rows`, which is empty until a frame has drawn the table.
        Frame(Body());
        Drag(rows[size_t(i)].GetCenter(), to, Body(), 6);
        Frame(Body());
    }
    // One pixel inside row i, well within the zone on its top edge. Needs a frame drawn before it.
    ImVec2 TopEdgeOf(int i) const { return ImVec2(rows[size_t(i)].GetCenter().x, rows[size_t(i)].Min.y + 1); }

    FolderTableState state;
    std::vector<int32_t> order{10, 11, 12, 13};
    std::vector<ImRect> rows;
    std::function<void()> extra;
    int drops = 0;
    bool withinTarget = false;
};

TEST_F(FolderTableStateTest, WithoutADragNoZoneRecordsAnything) {
    Frame(Body());
    for (int i = 0; i < 4; ++i) {
        MoveMouse(TopEdgeOf(i));
        Frame(Body());
        EXPECT_FALSE(state.highlight);
        EXPECT_FALSE(state.dropPending);
    }
    Click(TopEdgeOf(2), Body());
    EXPECT_EQ(drops, 0);
    EXPECT_EQ(order, (std::vector<int32_t>{10, 11, 12, 13}));
}

TEST_F(FolderTableStateTest, DropsReorderTheRows) {
    const struct {
        const char* what;
        int source;
        int target;    // the row whose top edge takes the drop; 4 = after the last row
        std::vector<int32_t> order;
    } cases[] = {
        {"onto the line just below itself", 1, 2, {10, 11, 12, 13}},
        {"onto its own line", 1, 1, {10, 11, 12, 13}},
        {"down: lands before the target row", 0, 3, {11, 12, 10, 13}},
        {"up", 3, 1, {10, 13, 11, 12}},
        {"after the last row", 0, 4, {11, 12, 13, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts every case from the same rows, since the previous drop has rewritten `order`.
        order = {10, 11, 12, 13};
        drops = 0;
        Frame(Body());
        // No row 4 exists, so that case aims 2 pixels below the last row, inside the closing zone.
        const ImVec2 to = c.target < 4 ? TopEdgeOf(c.target) : ImVec2(rows[3].GetCenter().x, rows[3].Max.y + 2);
        DragRowTo(c.source, to);
        EXPECT_EQ(drops, 1);
        EXPECT_EQ(state.source.tag, 7);
        EXPECT_EQ(order, c.order);
    }
}

TEST_F(FolderTableStateTest, DragPayloadIsThePlainRecord) {
    const ImGuiPayload* seen = nullptr;
    FolderDragPayload copy{};
    extra = [&] {
        if (const ImGuiPayload* p = ImGui::GetDragDropPayload()) {
            seen = p;
            // The size check guards the cast. A payload of another size leaves `copy` zeroed, and
            // the expected values below then fail.
            if (p->DataSize == int(sizeof copy)) copy = *static_cast<const FolderDragPayload*>(p->Data);
        }
    };
    Frame(Body());
    MoveMouse(rows[2].GetCenter());
    Frame(Body());
    MouseDown();
    Frame(Body());
    // Thirty pixels is well past ImGui's default drag threshold of 6, so the press becomes a drag.
    MoveMouse(rows[2].GetCenter().x, rows[2].GetCenter().y + 30);
    Frames(2, Body());
    // `seen` points into ImGui's own payload record, which is cleared when the drag ends, so the
    // checks come before the button is released.
    ASSERT_NE(seen, nullptr);
    EXPECT_TRUE(seen->IsDataType(kType));
    EXPECT_EQ(copy.sourceIndex, 2);
    EXPECT_EQ(copy.tag, 7);
    EXPECT_EQ(copy.value, 12);
    EXPECT_EQ(state.sourceLabel, "row 12");
    MouseUp();
    Frames(2, Body());
}

TEST_F(FolderTableStateTest, FirstOfTwoOverlappingZonesWinsAndEveryTargetCloses) {
    // Two zones over the gap between rows 1 and 2, the second drawn later.
    std::vector<int> hits;
    extra = [&] {
        const ImVec2 a(rows[1].Min.x, rows[1].Max.y - 6), b(rows[1].Max.x, rows[2].Min.y + 6);
        FolderTableState* s = &state;
        const bool before = s->highlight;
        // Cleared so that a highlight seen after the two calls comes from these zones and not from
        // the table's own.
        s->highlight = false;
        s->DropZone("", 1, kType, a, b, 4, 0.5f);
        const ImVec2 firstLine = s->lineMin;
        s->DropZone("", 2, kType, ImVec2(a.x, a.y + 2), ImVec2(b.x, b.y + 2), 1, 1);
        const bool inBoth = ImGui::IsMouseHoveringRect(a, b, false) &&
                            ImGui::IsMouseHoveringRect(ImVec2(a.x, a.y + 2), ImVec2(b.x, b.y + 2), false);
        if (s->highlight && inBoth) {
            // If the second zone had taken over, it would have replaced the line or the 0.5 alpha;
            // 1 stands for the first zone, 2 for the second.
            hits.push_back(s->lineMin.y == firstLine.y && s->highlightAlpha == 0.5f ? 1 : 2);
        }
        if (!s->highlight) s->highlight = before;
    };
    Frame(Body());
    const ImVec2 gap(rows[1].GetCenter().x, (rows[1].Max.y + rows[2].Min.y) * 0.5f);
    DragRowTo(3, gap);
    // Without a recorded hit the loop below would pass with nothing checked.
    ASSERT_FALSE(hits.empty());
    for (int h : hits) EXPECT_EQ(h, 1);
    EXPECT_FALSE(withinTarget);
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(state.targetIndex, 1) << "the first zone took the drop";
    // Row 13 goes in at index 1; index 2 would have given 10, 11, 13, 12.
    EXPECT_EQ(order, (std::vector<int32_t>{10, 13, 11, 12}));
}

TEST_F(FolderTableStateTest, ReleaseOutsideEveryZoneDeliversNothing) {
    Frame(Body());
    DragRowTo(0, ImVec2(rows[0].GetCenter().x, rows[3].Max.y + 60));
    EXPECT_EQ(drops, 0);
    EXPECT_FALSE(state.dropPending);
    EXPECT_EQ(order, (std::vector<int32_t>{10, 11, 12, 13}));
}

TEST(FolderTableStateApply, FolderRowsMoveWithTheirSubtree) {
    FolderTableState state;
    state.tree.AddItem("A", 1);
    state.tree.AddItem("", 2);
    state.tree.AddItem("B", 3);
    state.sourcePath = "";
    state.source = FolderDragPayload{0, 1, 0};
    state.targetPath = std::string(1, 'B');
    state.targetIndex = 0;
    state.dropPending = true;
    // The root holds A, item 2 and B. Moving its child 0 to index 0 of B puts A, with item 1
    // inside, ahead of item 3.
    EXPECT_TRUE(state.ApplyDrop());
    EXPECT_EQ(state.tree.Dump(), "\n (data: 2)\n B\n  A\n   (data: 1)\n  (data: 3)\n");
    // The first call used up the pending drop, so a second has nothing to apply and returns false.
    EXPECT_FALSE(state.ApplyDrop());
}

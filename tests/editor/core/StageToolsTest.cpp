// The stage tools driven by pointer events through the editor root's input
// manager, as the shell sends them.
#include <gtest/gtest.h>

#include <functional>

#include "StageWorld.h"
#include "editor/core/StageCommands.h"
#include "engine/scene/HitRegionComponent.h"
#include "engine/text/TextComponent.h"
#include "engine/text/TextProcessor.h"

namespace PL::test {
namespace {

using StageToolsTest = StageWorld;

TEST_F(StageToolsTest, SelectionToolClicks) {
    Handle<GameObject> a = Square("a", {0, 0}, 1);
    Handle<GameObject> b = Square("b", {200, 0}, 2);
    Click({0, 0});
    EXPECT_EQ(SelectedIds(), std::vector<int64_t>{a.GetId()});
    // Shift stays held for the next two clicks, until Hold(0). It adds to the selection but does
    // not take away: the second click lands on an object already selected and changes nothing.
    Hold(Key(kKeyShift));
    Click({200, 0});
    EXPECT_EQ(SelectedIds(), (std::vector<int64_t>{a.GetId(), b.GetId()}));
    Click({0, 0});
    EXPECT_EQ(SelectedIds(), (std::vector<int64_t>{a.GetId(), b.GetId()})) << "Shift-click on a selected object";
    Hold(0);
    // Both squares are selected at this point, so a plain click has to narrow the group down to
    // the one clicked.
    Click({200, 0});
    EXPECT_EQ(SelectedIds(), std::vector<int64_t>{b.GetId()}) << "a click on one of a group leaves it alone";
    Click({900, 900});
    EXPECT_TRUE(SelectedIds().empty()) << "a click on empty stage clears";
    EXPECT_TRUE(Hooks().undoLabels.empty()) << "clicks record nothing";
}

TEST_F(StageToolsTest, DraggingOneOfAGroupMovesTheGroupWithOneCheckpoint) {
    Handle<GameObject> a = Square("a", {0, 0}, 1);
    Handle<GameObject> b = Square("b", {200, 0}, 2);
    Handle<GameObject> c = Square("c", {400, 0}, 3);
    selection->Select(a);
    selection->Add(b);
    selection->Add(c);
    // The press is on b, a member of the group, and must not reduce the selection to b, or a and c
    // would stay behind.
    Down({200, 0});
    DragTo({210, 5});
    DragTo({230, 20});
    Up({230, 20});
    ExpectNear(a->GetWorldPosition(), {30, 20}, 1e-3f);
    ExpectNear(b->GetWorldPosition(), {230, 20}, 1e-3f);
    ExpectNear(c->GetWorldPosition(), {430, 20}, 1e-3f);
    // Two pointer moves in one press still leave a single label, so the drag is recorded as a
    // whole and not move by move.
    ASSERT_EQ(Hooks().undoLabels, std::vector<std::string>{"Drag"});
    auto* checkpoint = dynamic_cast<UndoChangeTransform*>(root->undoManager->GetCheckpoint(root->undoManager->GetCurrentIndex()).Get());
    ASSERT_NE(checkpoint, nullptr);
    // One entry for each object moved, which is why the single undo below puts all three back.
    EXPECT_EQ(checkpoint->entries.size(), 3u);
    Edit_Undo();
    ExpectNear(a->GetWorldPosition(), {0, 0}, 1e-3f);
    ExpectNear(c->GetWorldPosition(), {400, 0}, 1e-3f);
}

TEST_F(StageToolsTest, ADragBackToThePressPointStillRecordsTheSnap) {
    root->project->showGrid = 1;
    root->project->gridUnits = 50;
    Handle<GameObject> a = Square("a", {47, 0}, 1);
    selection->Select(a);
    Down({47, 0});
    DragTo({90, 30});
    // The pointer ends where it was pressed, so its own travel is zero. The object has still
    // moved, as 47 snaps to the nearest multiple of 50, and so the drag must be recorded.
    DragTo({47, 0});
    Up({47, 0});
    ExpectNear(a->GetWorldPosition(), {50, 0}, 1e-3f);
    EXPECT_EQ(Hooks().undoLabels, std::vector<std::string>{"Drag"});
    Edit_Undo();
    ExpectNear(a->GetWorldPosition(), {47, 0}, 1e-3f);
}

TEST_F(StageToolsTest, TextBoxTool) {
    struct Case {
        Vec2 release;
        Vec2 box;
        Vec2 position;
        const char* what;
    };
    // A drag gives a box of its own size centred between press and release: (100, 100) to (300, 0)
    // makes 200 by 100 at (200, 50). A press alone, or a drag of only 20 units, leaves the 25 by
    // 25 box at the press point. Down on the stage is towards smaller y.
    const Case cases[] = {
        {{100, 100}, {25, 25}, {100, 100}, "a press alone"},
        {{300, 0}, {200, 100}, {200, 50}, "dragged 200 right and 100 down"},
        {{120, 100}, {25, 25}, {100, 100}, "20 units: unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs an empty scene and an empty log, since the checks count the objects,
        // labels and created calls of that case alone.
        NewScene(root);
        Hooks() = HookLog();
        Tool_set_textbox();
        Down({100, 100});
        if (c.release != Vec2{100, 100}) DragTo(c.release);
        Up(c.release);
        ASSERT_EQ(SavedCount(), 1);
        Handle<GameObject> box = *scene->GetObjects().begin();
        Handle<TextComponent> text = box->GetComponent<TextComponent>();
        ASSERT_TRUE(text.IsValid());
        EXPECT_FLOAT_EQ(text->boxWidth, c.box.x);
        EXPECT_FLOAT_EQ(text->boxHeight, c.box.y);
        EXPECT_EQ(text->size, 36);
        EXPECT_EQ(text->textKey, "Lorem Ipsum");
        ExpectNear(box->GetWorldPosition(), c.position, 1e-3f);
        EXPECT_EQ(box->GetComponent<RenderBoundsComponent>()->kind, 2);
        EXPECT_EQ(editor->tool, 0) << "back to the selection tool";
        EXPECT_EQ(Hooks().undoLabels, std::vector<std::string>{"Create Text Box"}) << "recorded once";
        EXPECT_EQ(Hooks().objectCreated, 1);
    }
    // Undo removes the box; redo adds it back once.
    Handle<GameObject> box = *scene->GetObjects().begin();
    // Works on the box left by the last case, whose scene is still in place.
    Edit_Undo();
    EXPECT_EQ(SavedCount(), 0);
    // With no name left to undo, the creation was the only checkpoint.
    EXPECT_FALSE(root->undoManager->GetUndoName());
    Edit_Redo();
    EXPECT_EQ(SavedCount(), 1);
    Frame(0);
    for (const auto* list : {scene->GetProcessorsOfType(static_cast<int32_t>(TextComponent::kTypeCode)),
                             scene->GetProcessorsOfType(static_cast<int32_t>(RenderBoundsComponent::kTypeCode))}) {
        ASSERT_NE(list, nullptr);
        for (const auto& processor : *list) {
            int entries = 0;
            // Counts how often the box is listed with each text and bounds processor. Redo adds
            // the same object again, and a second entry would mean that it had been registered
            // twice.
            for (const auto& entry : processor->GetEntries()) entries += entry.owner.GetId() == box.GetId();
            EXPECT_EQ(entries, 1) << processor->GetName();
        }
    }
}

TEST_F(StageToolsTest, RegionToolDrawsAndInsertsPoints) {
    // The pointer moves to each corner before its click; the last corner is
    // a double click.
    Tool_set_region();
    Click({0, 0});
    MoveTo({60, 0});
    MoveTo({100, 0});
    Click({100, 0});
    MoveTo({100, 60});
    MoveTo({100, 100});
    Click({100, 100});
    // The closing double click falls on a corner already placed, and the region must still end up
    // with three points.
    Click({100, 100}, true);
    ASSERT_EQ(SavedCount(), 1);
    Handle<GameObject> region = *scene->GetObjects().begin();
    // The centroid of the three corners: (0 + 100 + 100) / 3 and (0 + 0 + 100) / 3. The object
    // stands there, and its points are stored relative to it.
    ExpectNear(region->GetWorldPosition(), {66.6667f, 33.3333f}, 1e-3f);
    ASSERT_EQ(region->GetBoundsPoints().size(), 3u);
    ExpectNear(region->GetBoundsPoints()[0], Vec2{0, 0} - Vec2{66.6667f, 33.3333f}, 1e-3f);
    ExpectNear(region->GetBoundsPoints()[1], Vec2{100, 0} - Vec2{66.6667f, 33.3333f}, 1e-3f);
    ExpectNear(region->GetBoundsPoints()[2], Vec2{100, 100} - Vec2{66.6667f, 33.3333f}, 1e-3f);
    EXPECT_TRUE(region->GetComponent<HitRegionComponent>().IsValid());
    EXPECT_EQ(region->GetComponent<RenderBoundsComponent>()->kind, 1);
    EXPECT_EQ(Hooks().undoLabels, std::vector<std::string>{"Create Region"});
    EXPECT_EQ(editor->tool, 0);
    EXPECT_EQ(SelectedIds(), std::vector<int64_t>{region.GetId()});

    // With the region selected: 5 units from an edge inserts a point there.
    Project_mark_saved();
    Tool_set_region();
    // The click is 5 units off the edge between points 0 and 1. The new point goes onto the edge,
    // at (50, 0), and takes index 1 between the two.
    Click({50, -5});
    ASSERT_EQ(region->GetWorldBounds().size(), 4u);
    ExpectNear(region->GetWorldBounds()[1], {50, 0}, 1e-3f);
    EXPECT_EQ(editor->tool, 0);
    EXPECT_TRUE(Project_is_dirty()) << "an inserted point is an unsaved change";
    EXPECT_EQ(SavedCount(), 1);

    // 15 units away starts a new region.
    Tool_set_region();
    Click({50, -15});
    EXPECT_EQ(SavedCount(), 2);
    // The new region is still being drawn after its first point, so the editor keeps hold of it.
    EXPECT_TRUE(editor->regionObject.IsValid());
}

TEST_F(StageToolsTest, ZoomToolPanAndWheel) {
    Tool_set_zoom();
    camera->SetZoom(1.0f);
    MoveTo({100, 50});
    const Vec2 under = input->GetMousePosition();
    Click({100, 50});
    EXPECT_FLOAT_EQ(camera->GetZoom(), 1.1f);
    ExpectNear(camera->WorldToScreen(under), Screen(under), 0.01f);
    Hold(Key(kKeyOption));
    Click({100, 50});
    // A step out multiplies by 0.9 and does not undo a step in: 1.1 times 0.9 is 0.99.
    EXPECT_FLOAT_EQ(camera->GetZoom(), 1.1f * 0.9f);
    Hold(0);

    for (float zoom : {1.0f, 2.5f}) {
        camera->SetZoom(zoom);
        const Vec2 before = camera->GetPosition();
        Engine_pointerDrag(300, 300, 40, -20, 2);
        // The camera moves against the drag by the same amount at zoom 1 and at 2.5, so the
        // distance is not divided by the zoom.
        ExpectNear(camera->GetPosition(), before - Vec2{40, -20}, 1e-3f, "pans by stage pixels");
    }

    camera->SetZoom(1.0f);
    MoveTo({30, 40});
    const Vec2 pointer = input->GetMousePosition();
    const Vec2 screen = camera->WorldToScreen(pointer);
    Engine_scroll(3.0f);
    // A wheel movement of 3 still gives one step of 1.1, not three.
    EXPECT_FLOAT_EQ(camera->GetZoom(), 1.1f);
    ExpectNear(camera->WorldToScreen(pointer), screen, 0.01f, "the wheel zooms about the pointer");
}

// Each press of the zoom tool zooms one step, however quickly it follows the
// last: the up the shell sends with the second press of a double click, and
// the one a right click gives, are no presses of their own.
TEST_F(StageToolsTest, TheZoomToolZoomsOneStepAPress) {
    Tool_set_zoom();
    const Vec2 p{100, 50};
    const struct {
        const char* what;
        // Each row replays its events in the order the shell sends them. A double click is a
        // click, a second down, an up marked as double and a plain up, and only the two downs
        // count. The right click sends an up without a down, so the zoom stays at 1.
        std::function<void()> presses;
        float zoom;
    } rows[] = {
        {"a double click", [&] { Click(p); Down(p); Up(p, true); Up(p); }, 1.1f * 1.1f},
        {"two clicks", [&] { Click(p); Click(p); }, 1.1f * 1.1f},
        {"a triple click", [&] { Click(p); Down(p); Up(p, true); Up(p); Click(p); },
         1.1f * 1.1f * 1.1f},
        {"a right click", [&] { Up(p, true); }, 1.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Every row starts from zoom 1, so the expected value is simply 1.1 for each press
        // multiplied together.
        camera->SetZoom(1.0f);
        MoveTo(p);
        const Vec2 under = input->GetMousePosition();
        const Vec2 screen = camera->WorldToScreen(under);
        row.presses();
        EXPECT_FLOAT_EQ(camera->GetZoom(), row.zoom);
        ExpectNear(camera->WorldToScreen(under), screen, 0.01f, "about the pointer");
    }
}

} // namespace
} // namespace PL::test

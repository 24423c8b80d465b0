/*
 * Checks picking, selecting and dragging objects in an editor scene through the root's selection
 * manager. A drag passes it the step since the last call and the pointer's position; held keys,
 * read from the input manager, and the project's grid settings decide whether the result is free,
 * snapped to the grid, locked to an axis or snapped to other edges. The selection manager
 * remembers the drag between calls, so the order of key changes, Select and moves matters. Further
 * tests cover the order of the selection, its recovery after a scene reload and stale handles.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "SceneTestSupport.h"
#include "engine/core/Device.h"
#include "engine/core/EventManager.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/Project.h"
#include "engine/scene/RenderBoundsComponent.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SelectionManager.h"

namespace PL {
namespace {

// Squares on layers in an editor scene, picked and dragged through the
// root's selection manager with Shift and Option read from its input manager.
class SelectionTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        selection = root->selectionManager;
        input = root->inputManager;
        // Releases every key bit, so no modifier from elsewhere can lock or snap a drag.
        input->OnKeyUp(~uint64_t{0});
        // The grid is off by default because it would pull positions to multiples of 50 and
        // disturb the exact values expected by the other drag tests.
        root->project->showGrid = 0;
        root->project->gridUnits = 50;
        selection->Clear();
        selection->ReleaseGrab();
    }
    void TearDown() override {
        input->OnKeyUp(~uint64_t{0});
        root->project->showGrid = 0;
    }
    // half is half the side length: with the default of 50 a square at x = 200 reaches from 150 to
    // 250.
    Handle<GameObject> Square(const char* name, Vec2 centre, int32_t layer, float half = 50.0f) {
        Handle<GameObject> object = Make(centre);
        object->SetName(name);
        object->SetBoundsPoints({{-half, -half}, {-half, half}, {half, half}, {half, -half}});
        scene->AddObject(object);
        object->layer = layer;
        return object;
    }
    void Keys(uint64_t mask) {
        // Afterwards exactly the keys in mask are down: everything else is released first, then
        // the mask is pressed. Keys(0) therefore lets go of everything.
        input->OnKeyUp(~mask);
        input->OnKeyDown(mask);
    }
    // A pointer drag of the selection through the points, one step each.
    void Drag(Vec2 from, const std::vector<Vec2>& path) {
        // Each step is the difference to the point before it, while the pointer's position is
        // passed as it is. A further Drag must start where the last one ended, or its first step
        // would not fit the pointer.
        Vec2 at = from;
        for (Vec2 p : path) {
            selection->MoveSelection(p - at, p);
            at = p;
        }
    }

    Handle<SelectionManager> selection;
    Handle<InputManager> input;
};

// The key codes are bit positions in the 64-bit mask that the input manager takes.
constexpr uint64_t kShift = uint64_t{1} << kKeyShift;
constexpr uint64_t kOption = uint64_t{1} << kKeyOption;

TEST_F(SelectionTest, PickingPassesLockedAndHiddenObjectsAndPutsGizmosFirst) {
    // Both squares cover the origin. The locked one is on the higher layer and would win if
    // picking did not pass over it.
    Handle<GameObject> low = Square("low", {0, 0}, 1);
    Handle<GameObject> locked = Square("locked", {0, 0}, 5);
    locked->locked = 1;
    Handle<GameObject> hiddenParent = Square("hidden parent", {400, 0}, 0, 5);
    hiddenParent->enabled = 0;
    Handle<GameObject> child = Make({400, 0}, 0, {1, 1}, hiddenParent);
    child->SetBoundsPoints({{-50, -50}, {-50, 50}, {50, 50}, {50, -50}});
    scene->AddObject(child);
    child->layer = 9;

    EXPECT_EQ(selection->PickObject({0, 0}), low) << "the locked object above is passed through";
    EXPECT_FALSE(selection->PickObject({400, 0}).IsValid()) << "an object under a disabled ancestor";

    // Its name makes it a gizmo. Layer 0 is below the squares on 1 and 5 that also cover this
    // point, so the layer cannot be the reason it wins.
    Handle<GameObject> gizmo = Square("__Bounds Point", {10, 10}, 0, 5);
    EXPECT_EQ(selection->PickObject({10, 10}), gizmo) << "a gizmo beats every layer";
    EXPECT_EQ(selection->SelectAt({10, 10}), gizmo);
    // A gizmo goes into its own slot for the grabbed object and not into the selection, so handles
    // can be dragged while the edited objects stay selected.
    EXPECT_EQ(selection->GetGrabbed(), gizmo);
    EXPECT_EQ(selection->GetCount(), 0) << "a grabbed gizmo leaves the selection alone";
}

TEST_F(SelectionTest, SelectAddAndClearKeepSelectionOrder) {
    Handle<GameObject> a = Square("a", {0, 0}, 1);
    Handle<GameObject> b = Square("b", {200, 0}, 2);
    // The later object is selected first, so selection order and creation order differ and the
    // check below can tell them apart.
    EXPECT_EQ(selection->SelectAt({200, 0}), b);
    EXPECT_EQ(selection->AddAt({0, 0}), a);
    ASSERT_EQ(selection->GetCount(), 2);
    EXPECT_EQ(selection->GetSelected(0), b) << "selection order, not id order";
    EXPECT_EQ(selection->GetSelected(1), a);
    // With two entries the valid indexes are 0 and 1; the places just outside give an empty
    // handle.
    EXPECT_FALSE(selection->GetSelected(2).IsValid());
    EXPECT_FALSE(selection->GetSelected(-1).IsValid());
    EXPECT_FALSE(selection->AddAt({0, 0}).IsValid()) << "adding a selected object gives an empty handle";
    EXPECT_EQ(selection->GetCount(), 2);
    // Adding by handle takes another way in than adding at a point, and must refuse a duplicate
    // too.
    selection->Add(a);
    EXPECT_EQ(selection->GetCount(), 2) << "never two entries for one object";
    EXPECT_TRUE(selection->IsSelectedAt({200, 0}));
    EXPECT_FALSE(selection->IsSelected(Handle<GameObject>()));

    EXPECT_FALSE(selection->SelectAt({1000, 1000}).IsValid());
    EXPECT_EQ(selection->GetCount(), 0) << "a press on empty stage clears";
}

TEST_F(SelectionTest, GridSnapsEachCoordinateWithinFourUnits) {
    struct Case {
        int32_t grid;
        float from, to;
    };
    // With a grid of 50, 47 is 3 away from a line and snaps to 50, while 26 is 24 away and stays.
    // With a grid of 8, 4 is exactly 4 away from both 0 and 8 and stays, but 3 goes to 0. A grid
    // of 0 or less turns snapping off.
    const Case cases[] = {{50, 47, 50}, {50, 26, 26}, {50, -47, -50}, {50, -26, -26}, {8, 4, 4}, {8, 3, 0},
                          {0, 47, 47}, {-8, 3, 3}};
    root->project->showGrid = 1;
    Handle<GameObject> object = Square("o", {0, 0}, 0);
    for (const Case& c : cases) {
        root->project->gridUnits = c.grid;
        object->SetWorldPosition({0, 0});
        // Selecting again ends the drag of the case before, so each case starts its drag from the
        // origin.
        selection->Select(object);
        selection->MoveObject(object, {c.from, c.from}, {c.from, c.from});
        EXPECT_FLOAT_EQ(object->GetWorldPosition().x, c.to) << "grid " << c.grid << " from " << c.from;
        EXPECT_FLOAT_EQ(object->GetWorldPosition().y, c.to) << "grid " << c.grid << " from " << c.from;
    }
}

TEST_F(SelectionTest, ShiftLocksTheLargerAxisOnlyPastFourUnits) {
    struct Case {
        Vec2 step;
        Vec2 expected;
        const char* what;
    };
    // The tie moves 4 on each axis and is still locked, so the threshold is not tested for each
    // axis on its own. Equal movement keeps y, hence {0, 4}.
    const Case cases[] = {
        {{4, 0}, {4, 0}, "exactly 4 units moves freely"},
        {{6, 3}, {6, 0}, "x moved more: y held at the drag start"},
        {{3, 6}, {0, 6}, "y moved more: x held"},
        {{4, 4}, {0, 4}, "a tie locks x"},
    };
    Keys(kShift);
    for (const Case& c : cases) {
        Handle<GameObject> object = Square("o", {0, 0}, 0);
        selection->Select(object);
        selection->MoveObject(object, c.step, c.step);
        ExpectNear(object->GetWorldPosition(), c.expected, 1e-5f, c.what);
        scene->RemoveObject(object);
    }
    // Once locked, the lock stays for the drag.
    Handle<GameObject> object = Square("o", {0, 0}, 0);
    selection->Select(object);
    // The first point locks y because x moved more. At {20, 30} y has moved further, but the
    // choice is not made again, so the object is at {20, 0}.
    Drag({0, 0}, {{10, 1}, {20, 30}});
    ExpectNear(object->GetWorldPosition(), {20, 0}, 1e-5f);
    Keys(0);
    // The step is one unit in x, yet y jumps from 0 to 30: the drag keeps track of where the
    // pointer would have taken the object without the lock.
    Drag({20, 30}, {{21, 30}});
    ExpectNear(object->GetWorldPosition(), {21, 30}, 1e-5f, "releasing Shift goes to the free position");
}

TEST_F(SelectionTest, OptionSnapsEdgesOnTheMovedAxesOnly) {
    Handle<GameObject> other = Square("other", {200, 0}, 0); // left edge at 150
    Handle<GameObject> moved = Square("moved", {96, 0}, 1);  // right edge at 146
    // Nearer edges that must not count: the moved object's own child, an
    // unsaved object, an object without bounds.
    Handle<GameObject> child = Make({0, 0}, 0, {1, 1}, moved);
    // In the world its left edge is at 96 + 51 = 147, just 1 unit from the moved edge at 146.
    // Counting it would let an object snap to something that travels with it.
    child->SetBoundsPoints({{51, -10}, {51, 10}, {60, 10}, {60, -10}});
    scene->AddObject(child);
    // Its left edge is at 146.5, half a unit away, so it would win over the edge at 150 if unsaved
    // objects took part.
    Handle<GameObject> unsaved = Square("unsaved", {151.5f, 0}, 0, 5);
    unsaved->saved = 0;
    // Sits exactly on the moved edge, where an offset of 0 would beat everything else.
    Handle<GameObject> noBounds = Make({146, 0});
    scene->AddObject(noBounds);
    Keys(kOption);

    selection->Select(moved);
    // The offset is taken at the position before the step: 4 units to 150.
    selection->MoveObject(moved, {1, 0}, {97, 0});
    // The result is 96 + 4 = 100, not 97 + 4: the step itself does not add to the snap.
    ExpectNear(moved->GetWorldPosition(), {100, 0}, 1e-4f);
    ASSERT_TRUE(selection->verticalGuide.IsValid());
    EXPECT_TRUE(selection->verticalGuide->enabled);
    // The squares share their top and bottom edges, so y would match as well. The step had no y
    // part, and that alone keeps the horizontal guide hidden.
    EXPECT_FALSE(selection->horizontalGuide->enabled) << "only the axis that moved snaps";
    // The guide is an object in the scene, and being unsaved it is also passed over as a snap
    // target.
    EXPECT_FALSE(selection->verticalGuide->saved);

    // The guide spans the window in world units.
    const Vec2 lo = root->device->GetWindowMinCorner(), hi = root->device->GetWindowMaxCorner();
    const PointList line = selection->verticalGuide->GetWorldBounds();
    ASSERT_EQ(line.size(), 2u);
    ExpectNear(line[0], {150, lo.y}, 1e-3f);
    ExpectNear(line[1], {150, hi.y}, 1e-3f);
    Handle<RenderBoundsComponent> look = selection->verticalGuide->GetComponent<RenderBoundsComponent>();
    ASSERT_TRUE(look.IsValid());
    EXPECT_FLOAT_EQ(look->thickness, 1.0f);
    EXPECT_FLOAT_EQ(look->color.r, 0.717f);
    EXPECT_FLOAT_EQ(look->color.g, 0.756f);
    EXPECT_FLOAT_EQ(look->color.b, 0.98f);
    EXPECT_FLOAT_EQ(look->color.a, 1.0f);

    // Aligned already: moving along the axis keeps it on the line (offset 0 wins).
    selection->MoveObject(moved, {3, 0}, {103, 0});
    ExpectNear(moved->GetWorldPosition(), {100, 0}, 1e-4f);
    // Even a step of 20 does not pull the object off the line, because the offset is measured
    // before the step, where the edges already meet.
    selection->MoveObject(moved, {20, 0}, {123, 0});
    ExpectNear(moved->GetWorldPosition(), {100, 0}, 1e-4f);

    // Releasing both modifiers goes to the free position and hides the guides.
    Keys(0);
    // The steps so far add up to 25, which would give 121, and none had a y part. The expected
    // {130, 7} shows that the free position follows the pointer. The first call, with step 1 and
    // pointer 97, puts the press at 96, the object's centre.
    selection->MoveObject(moved, {1, 0}, {130, 7});
    ExpectNear(moved->GetWorldPosition(), {130, 7}, 1e-4f);
    EXPECT_FALSE(selection->verticalGuide->enabled);

    // The guides are hidden by EndDrag, Select and Clear.
    for (int way = 0; way < 3; ++way) {
        Keys(kOption);
        // Back to 4 units from the edge, so the snap shows the guide anew before each way of
        // hiding it is tried.
        moved->SetWorldPosition({96, 0});
        selection->Select(moved);
        selection->MoveObject(moved, {1, 0}, {97, 0});
        ASSERT_TRUE(selection->verticalGuide->enabled);
        if (way == 0) selection->EndDrag();
        if (way == 1) selection->Select(other);
        if (way == 2) selection->Clear();
        EXPECT_FALSE(selection->verticalGuide->enabled) << way;
    }
}

TEST_F(SelectionTest, FindSnapMatchesEdgesOnly) {
    // The arguments are the axis, the lower and upper corner of the other object, then those of
    // the moved one. Of the four edge pairs the smallest distance wins: 150 - 144 = 6, against
    // 106, 200 and 300 for the others.
    SelectionManager::Snap s = SelectionManager::FindSnap(0, {150, 0}, {250, 0}, {-50, 0}, {144, 0});
    EXPECT_FLOAT_EQ(s.offset, 6.0f) << "the moved right edge meets the other's left edge";
    EXPECT_FLOAT_EQ(s.guidePoint.x, 150.0f);
    // On the y axis the bottoms give -20 - (-17) = -3. The sign tells which way to move, so the
    // smallest distance has to be found by absolute value.
    s = SelectionManager::FindSnap(1, {0, -20}, {0, 80}, {0, -17}, {0, 10});
    EXPECT_FLOAT_EQ(s.offset, -3.0f) << "bottom with bottom";
    EXPECT_FLOAT_EQ(s.guidePoint.y, -20.0f);
    // Equal extents give an offset of 0, which is a match and not the absence of one.
    s = SelectionManager::FindSnap(0, {0, 0}, {10, 0}, {0, 0}, {10, 0});
    EXPECT_FLOAT_EQ(s.offset, 0.0f);
}

TEST_F(SelectionTest, AGroupDragKeepsItsShapeThroughLockSnapAndRelease) {
    Handle<GameObject> a = Square("a", {0, 0}, 0, 10);
    Handle<GameObject> b = Square("b", {100, 0}, 0, 10);
    Handle<GameObject> c = Square("c", {200, 0}, 0, 10);
    Square("wall", {-100, 600}, 0, 10); // its right edge at -90
    // Compares b and c with a after each phase. A lock or snap worked out for each object by
    // itself would change these distances.
    auto expectShape = [&](const char* what) {
        ExpectNear(b->GetWorldPosition() - a->GetWorldPosition(), {100, 0}, 1e-4f, what);
        ExpectNear(c->GetWorldPosition() - a->GetWorldPosition(), {200, 0}, 1e-4f, what);
    };
    selection->Select(a);
    selection->Add(b);
    selection->Add(c);

    Keys(kShift);
    // The first point is less than 4 units from the start and moves freely. The second locks y and
    // sets it back to 0, and the third carries a to {40, 0}.
    Drag({0, 0}, {{3, 2}, {20, 9}, {40, 30}});
    expectShape("Shift lock");
    ExpectNear(a->GetWorldPosition(), {40, 0}, 1e-4f);

    Keys(0);
    // The free position counts from the start of the whole drag: the pointer pressed at {0, 0} is
    // now at {-75, 275}, and so is a, although y was held at 0 before.
    Drag({40, 30}, {{-75, 275}});
    expectShape("release to the free position");
    ExpectNear(a->GetWorldPosition(), {-75, 275}, 1e-4f);

    // a's left edge at -85, 5 right of the wall's right edge.
    Keys(kOption);
    // The snap moves the group by -5, from -75 to -80, in place of the step of -1. The wall is far
    // above at y = 600, which does not matter for a match in x.
    Drag({-75, 275}, {{-76, 275}});
    expectShape("Option snap");
    EXPECT_NEAR(a->GetWorldPosition().x - 10.0f, -90.0f, 1e-3f) << "a's left edge on the wall's right edge";

    Keys(0);
    // The 5 units of the snap leave no trace: a is again exactly where the pointer is.
    Drag({-76, 275}, {{41, 250}});
    expectShape("release again");
    ExpectNear(a->GetWorldPosition(), {41, 250}, 1e-4f);
}

TEST_F(SelectionTest, SelectAllLeavesOutGizmosAndTheGuides) {
    Handle<GameObject> parent = Square("parent", {96, 96}, 0);
    Handle<GameObject> child = Make({10, 0}, 0, {1, 1}, parent);
    scene->AddObject(child);
    Handle<GameObject> locked = Square("locked", {-300, 0}, 1);
    locked->locked = 1;
    Square("__Pivot", {0, -400}, 0, 3);
    // Its left and bottom edges are at 150, and the parent's right and top edges at 146. Both axes
    // are 4 units apart, so one diagonal step shows both guides.
    Handle<GameObject> other = Square("other", {200, 200}, 0);
    // Both guides shown by an Option snap on both axes.
    Keys(kOption);
    selection->Select(parent);
    selection->MoveObject(parent, {1, 1}, {97, 97});
    // Without both guides in the scene, their absence from the selection would prove nothing.
    ASSERT_TRUE(selection->verticalGuide.IsValid() && selection->horizontalGuide.IsValid());
    ASSERT_TRUE(selection->verticalGuide->enabled && selection->horizontalGuide->enabled);
    Keys(0);

    selection->SelectAll();
    std::vector<int64_t> ids;
    for (const auto& o : selection->GetSelection()) ids.push_back(o.GetId());
    // Locked objects and children count, even a child without bounds, unlike when picking at a
    // point. The ids are sorted because SelectAll is expected to deliver them in id order and not
    // in the order written here.
    std::vector<int64_t> expected{parent.GetId(), child.GetId(), locked.GetId(), other.GetId()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
}

TEST_F(SelectionTest, AReloadFindsTheSelectionAgainByUniqueIdInOrder) {
    Handle<GameObject> a = Square("a", {0, 0}, 0);
    Handle<GameObject> b = Square("b", {200, 0}, 1);
    Handle<GameObject> gone = Square("gone", {400, 0}, 2);
    Handle<GameObject> gizmo = Square("__Pivot", {0, 0}, 0, 3);
    selection->Select(b);
    selection->Add(gone);
    selection->Add(a);
    // Set directly to have something grabbed at the moment of the switch. The gizmo gets no copy
    // in the new scene, so the grab must end.
    selection->grabbed = gizmo;

    // The same scene read again: new objects with the same unique ids.
    Handle<SceneAsset> asset = NewObject<SceneAsset>(0);
    asset->Decode(nullptr, 0);
    Handle<Scene> fresh = asset->GetScene();
    // The object named gone is left out on purpose: its entry has to disappear, and b and a must
    // close up in their old order.
    for (const Handle<GameObject>& old : {a, b}) {
        Handle<GameObject> copy = NewObject<GameObject>(0);
        copy->SetUniqueId(old->GetUniqueId());
        fresh->AddObject(copy);
    }
    root->sceneManager->SetScene(asset);
    // Delivers events that are still queued before the selection is looked at.
    root->eventManager->ProcessEvents();

    ASSERT_EQ(selection->GetCount(), 2);
    EXPECT_EQ(selection->GetSelected(0)->GetUniqueId(), b->GetUniqueId());
    EXPECT_EQ(selection->GetSelected(1)->GetUniqueId(), a->GetUniqueId());
    // Equal unique ids but different handle ids: the entry must point to the new object and not
    // keep the old one alive in its place.
    EXPECT_NE(selection->GetSelected(0).GetId(), b.GetId()) << "the new scene's object";
    EXPECT_FALSE(selection->GetGrabbed().IsValid());
}

TEST_F(SelectionTest, MovingAStaleHandleEndsTheDrag) {
    Handle<GameObject> a = Square("a", {0, 0}, 0);
    selection->Select(a);
    selection->MoveObject(a, {1, 0}, {1, 0});
    EXPECT_TRUE(selection->IsDragging());
    // An empty handle stands for an object that vanished in mid-drag. The call must end the drag,
    // so that a later move does not continue from the old start.
    selection->MoveObject(Handle<GameObject>(), {1, 0}, {1, 0});
    EXPECT_FALSE(selection->IsDragging());
}

} // namespace
} // namespace PL

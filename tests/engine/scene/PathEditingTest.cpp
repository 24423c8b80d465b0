// The editor's path passes: points follow the children, a double-click on a
// selected path inserts a point, handles drag points, bounds fit the points,
// and the path is drawn as one line strip.
#include <gtest/gtest.h>

#include <vector>

#include "SceneTestSupport.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/PathComponent.h"
#include "engine/scene/PathProcessor.h"
#include "engine/scene/RenderPathProcessor.h"
#include "engine/scene/SelectionManager.h"

namespace PL {
namespace {

// Holds the items of the latest submit. It is a global because the callback is a plain function
// and has no fixture to write to.
std::vector<DrawItem> g_items;

// Copies the items so that tests can read them after the call; assign replaces the earlier batch,
// so items of two frames do not mix.
void CaptureSubmit(const DrawItem* items, int32_t count, const RenderVertex*, int32_t) {
    g_items.assign(items, items + count);
}

// Runs the scene's path processors frame by frame with simulated input, and captures the submitted
// draw items in place of a real renderer.
class PathEditingTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        RenderContext::SetSubmitCallback(&CaptureSubmit);
        root->selectionManager->Clear();
        // Tool 0 is the one under which paths are edited here; the tests switch to 1 or 2 to see
        // editing stop.
        root->selectionManager->stageTool = 0;
        root->cameraManager->SetZoom(1.0f);
    }
    void TearDown() override {
        // Callback, selection and drag state are reset so that they do not carry over into the
        // next test. The handles are made by the processor and are not in added, so they are
        // removed from the scene separately.
        RenderContext::SetSubmitCallback(nullptr);
        root->selectionManager->Clear();
        root->selectionManager->grabbed = Handle<GameObject>();
        root->selectionManager->dragging = 0;
        for (const Handle<GameObject>& object : added) scene->RemoveObject(object);
        for (const Handle<GameObject>& handle : Processor().GetHandles()) scene->RemoveObject(handle);
    }
    Handle<GameObject> MakePath(const std::vector<Vec2>& points) {
        Handle<GameObject> object = Make();
        scene->AddObject(object);
        added.push_back(object);
        Handle<PathComponent> path = object->AddComponent<PathComponent>();
        // Using the current point count as the index appends, so the points keep the order of the
        // argument.
        for (const Vec2& p : points) path->InsertPoint(object, path->GetPointCount(), p);
        return object;
    }
    PathProcessor& Processor() const {
        // More than one processor serves the path type, the drawing one among them, so the cast
        // picks out the one that owns the handles. A PathProcessor must be registered in the
        // scene.
        for (const Handle<ComponentProcessor>& p : *scene->GetProcessorsOfType(static_cast<int32_t>(PathComponent::kTypeCode)))
            if (auto* found = dynamic_cast<PathProcessor*>(p.Get())) return *found;
        return *static_cast<PathProcessor*>(nullptr);
    }
    // Runs one frame. EndFrame comes after Update so that the pointer events sent before Step are
    // still there when the processors look at them.
    void Step() {
        NextFrame();
        scene->Update();
        root->inputManager->EndFrame();
    }
    void DoubleClickAt(Vec2 world) {
        const Vec2 s = root->cameraManager->WorldToScreen(world);
        // The cast drops the fraction of a screen pixel, which is why the tests allow one unit of
        // error in the position of an inserted point.
        const int32_t x = static_cast<int32_t>(s.x), y = static_cast<int32_t>(s.y);
        root->inputManager->OnPointerMove(x, y, 0, 0);
        root->inputManager->OnPointerDown(x, y, 0);
        Step();
        // Press and release fall in separate frames, and true is passed with the release in place
        // of a second press.
        root->inputManager->OnPointerUp(x, y, true, 0);
        Step();
    }
    static Handle<PathComponent> PathOf(const Handle<GameObject>& o) { return o->GetComponent<PathComponent>(); }

    std::vector<Handle<GameObject>> added;
};

TEST_F(PathEditingTest, ChildrenBoundsAndHandles) {
    Handle<GameObject> object = MakePath({{0, 0}, {100, 50}});
    Step();
    EXPECT_TRUE(object->GetBoundsPoints().empty()) << "fitted only while selected";
    root->selectionManager->Select(object);
    Step();
    // Taken in the frame in which selecting the path made the handles, to be compared with their
    // layer stamp further down.
    const int32_t handlesMadeIn = GetFrameNumber(root->GetPool());
    // The points span (0, 0) to (100, 50), and a margin of 15 on each side gives -15 to 115 across
    // and -15 to 65 up.
    EXPECT_EQ(object->GetBoundsPoints(), (PointList{{-15, -15}, {-15, 65}, {115, 65}, {115, -15}}));
    // A new child becomes a point; a removed one leaves.
    Handle<GameObject> extra = Make({40, 0});
    scene->AddObject(extra);
    extra->SetParent(object, -1);
    Step();
    EXPECT_EQ(PathOf(object)->GetPointCount(), 3);
    scene->RemoveObject(extra);
    Step();
    EXPECT_EQ(PathOf(object)->GetPointCount(), 2);

    // Selected: one handle per point, at the point, sized for the zoom, never saved.
    root->cameraManager->SetZoom(2.0f);
    Step();
    // This is a reference to the processor's own list, so the checks after later steps see its
    // current state.
    const std::vector<Handle<GameObject>>& handles = Processor().GetHandles();
    ASSERT_EQ(handles.size(), 3u) << "made while the path had three points, then kept";
    EXPECT_EQ(handles[1]->enabled, 1);
    EXPECT_EQ(handles[2]->enabled, 0) << "a handle without a point is hidden";
    EXPECT_NEAR(handles[1]->GetWorldPosition().x, 100.0f, 1e-4f);
    EXPECT_FLOAT_EQ(handles[0]->GetLocalScale().x, 1.3333334f);
    EXPECT_STREQ(handles[0]->GetName()->CStr(), "__Spline Point");
    EXPECT_EQ(handles[0]->saved, 0);
    // Drawn above everything, and the new layer is stamped so the draw order is rebuilt.
    EXPECT_EQ(handles[0]->layer, 100000);
    EXPECT_NE(handlesMadeIn, 0);
    EXPECT_EQ(handles[0]->layerChanged, handlesMadeIn);

    // Dragging handle 1 moves point 1.
    handles[1]->SetWorldPosition({120, 80});
    root->selectionManager->grabbed = handles[1];
    // Both grabbed and dragging are set because together they describe a drag in progress; the
    // point then takes the handle's position, not the other way round.
    root->selectionManager->dragging = 1;
    Step();
    EXPECT_NEAR(PathOf(object)->GetPoint(1)->GetWorldPosition().x, 120.0f, 1e-4f);
    // Corner 2 is the one with the largest x and y: 120 + 15 = 135 and 80 + 15 = 95.
    EXPECT_EQ(object->GetBoundsPoints()[2], Vec2(135, 95));
    root->selectionManager->dragging = 0;

    // Another tool hides every handle.
    root->selectionManager->stageTool = 2;
    Step();
    EXPECT_EQ(handles[0]->enabled, 0);
    EXPECT_EQ(handles[1]->enabled, 0);
}

TEST_F(PathEditingTest, DoubleClickInsertsNearTheCurve) {
    Handle<GameObject> object = MakePath({{0, 0}, {100, 0}, {200, 0}, {300, 0}});
    Step();
    root->selectionManager->Select(object);
    // The click misses the line by 5 units but is inside the 15 unit margin of the bounds. Its x
    // of 150 falls between child 1 at 100 and child 2 at 200, so the new point takes index 2.
    DoubleClickAt({150, 5});
    ASSERT_EQ(PathOf(object)->GetPointCount(), 5);
    EXPECT_NEAR(object->GetChildren()[2]->GetWorldPosition().x, 150.0f, 1.0f) << "inserted at child index 2";

    // Another tool inserts nothing.
    root->selectionManager->stageTool = 1;
    // This spot is as close to the curve as the first click, so the tool is what makes the
    // difference.
    DoubleClickAt({50, 5});
    EXPECT_EQ(PathOf(object)->GetPointCount(), 5);
    root->selectionManager->stageTool = 0;

    // One child or none: appended.
    Handle<GameObject> lone = MakePath({{500, 0}});
    root->selectionManager->Clear();
    root->selectionManager->Select(lone);
    Step(); // bounds of 15 around the point
    DoubleClickAt({510, 0});
    ASSERT_EQ(PathOf(lone)->GetPointCount(), 2);
    EXPECT_NEAR(lone->GetChildren()[1]->GetWorldPosition().x, 510.0f, 1.0f);
}

TEST_F(PathEditingTest, DrawnAsOneBlackLineStrip) {
    Handle<GameObject> object = MakePath({{0, 0}, {100, 0}});
    object->layer = 4;
    root->cameraManager->SetZoom(2.0f);
    Step();
    std::vector<DrawItem> lines;
    // The path on layer 4 is submitted with sort key 5, one above its layer, which tells its items
    // from others in the batch.
    for (const DrawItem& item : g_items)
        if (item.sortKey == 5) lines.push_back(item);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FLOAT_EQ(lines[0].tint[0], 0.0f);
    EXPECT_FLOAT_EQ(lines[0].tint[3], 1.0f);
    EXPECT_GT(lines[0].vertexCount, 0);
    // InsertPoint raises this flag; finding it at 0 shows that the frame has taken up the changed
    // points.
    EXPECT_EQ(PathOf(object)->pointsChanged, 0);
    // The cast below relies on the drawing processor being the last one registered for the path
    // type. It keeps the zoom it last drew with.
    const Handle<ComponentProcessor>& p = scene->GetProcessorsOfType(static_cast<int32_t>(PathComponent::kTypeCode))->back();
    EXPECT_FLOAT_EQ(static_cast<RenderPathProcessor*>(p.Get())->lastZoom, 2.0f);
}

TEST_F(PathEditingTest, EachHandleDrawsFourBlackBorders) {
    Handle<GameObject> object = MakePath({{0, 0}, {100, 50}});
    root->selectionManager->Select(object);
    root->cameraManager->SetZoom(2.0f);
    // The first frame makes the handles. The second replaces the captured batch, so the items
    // checked come from a frame that began with the handles in place.
    Step();
    Step();
    const std::vector<Handle<GameObject>>& handles = Processor().GetHandles();
    ASSERT_EQ(handles.size(), 2u);
    const RenderContext& context = *root->renderContext;
    for (const Handle<GameObject>& handle : handles) {
        const Handle<PathComponent> square = PathOf(handle);
        ASSERT_TRUE(square.IsValid());
        ASSERT_EQ(square->internal, 1);
        // A handle carries an internal path of its own, whose mesh is looked up by component id. A
        // negative start means there is no mesh; otherwise the start identifies the draw items
        // that use it.
        const int32_t first = context.GetMeshStart(square->GetId());
        ASSERT_GE(first, 0);
        std::vector<DrawItem> borders;
        for (const DrawItem& item : g_items)
            if (item.firstVertex == first && item.vertexCount > 0) borders.push_back(item);
        ASSERT_EQ(borders.size(), 4u) << "one outline a pixel to each side";
        const Vec2 at = handle->GetWorldPosition();
        // Kept in the order of submission and compared as a sequence, so the order of the four
        // outlines counts as well as their offsets.
        std::vector<Vec2> offsets;
        for (const DrawItem& item : borders) {
            EXPECT_EQ(item.vertexCount, context.GetMeshCount(square->GetId()));
            EXPECT_FLOAT_EQ(item.tint[0], 0.0f);
            EXPECT_FLOAT_EQ(item.tint[1], 0.0f);
            EXPECT_FLOAT_EQ(item.tint[2], 0.0f);
            EXPECT_FLOAT_EQ(item.tint[3], 1.0f);
            offsets.push_back({item.position[0] - at.x, item.position[1] - at.y});
        }
        // A screen pixel at zoom 2 is half a world unit.
        EXPECT_EQ(offsets, (std::vector<Vec2>{{-0.5f, 0}, {0, -0.5f}, {0.5f, 0}, {0, 0.5f}}));
    }
    // Another tool hides the handles and their borders.
    root->selectionManager->stageTool = 2;
    Step();
    const int32_t first = context.GetMeshStart(PathOf(handles[0])->GetId());
    // A negative start means the mesh is gone, which counts as hidden too; otherwise no item may
    // still draw from it.
    for (const DrawItem& item : g_items) EXPECT_FALSE(first >= 0 && item.firstVertex == first);
}

} // namespace
} // namespace PL

// The commands that add one component to every selected object: one undo
// step for the whole selection, undone and redone together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StageWorld.h"
#include "editor/core/CommandFrame.h"
#include "editor/core/ComponentCheckpoints.h"
#include "editor/core/InspectorCommands.h"
#include "editor/core/ObjectCommands.h"
#include "editor/core/SelectionCommands.h"
#include "engine/actions/ActionLibraryComponent.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/actions/DraggableComponent.h"
#include "engine/actions/EventComponent.h"
#include "engine/actions/FocusableComponent.h"
#include "engine/scene/AnimationComponent.h"
#include "engine/scene/CameraComponent.h"
#include "engine/scene/FollowPathComponent.h"
#include "engine/scene/FrameAnimationComponent.h"
#include "engine/scene/NotesComponent.h"
#include "engine/scene/PathComponent.h"
#include "engine/scene/SnippetComponent.h"
#include "engine/scene/TagComponent.h"
#include "engine/scene/TimeScaleComponent.h"
#include "engine/text/DialogFlowComponent.h"

namespace PL::test {
namespace {

// Runs the editor's commands against a small stage world and checks what they leave in the
// objects, the selection, the undo list and the usage events. The commands that add a component
// share one table, and a single test takes each row through add, undo, redo and an empty
// selection. During the add, a callback counts components at the moment the undo list announces a
// step; it reads globals that the test has to fill before it runs the command. The other tests
// call one or a few commands each and compare positions, child order, scales or component counts
// before and after.
int CountOfType(const Handle<GameObject>& object, uint32_t type) {
    int n = 0;
    for (const auto& c : object->GetComponents()) n += c->GetTypeCode() == type ? 1 : 0;
    return n;
}

class ObjectCommandsTest : public StageWorld {
protected:
    // Callers note Events().size() before a command and pass it here to get only what was sent
    // afterwards. The copy is named so that both iterators come from the same vector, and the
    // clamp gives an empty result when the list is shorter than from.
    std::vector<std::string> EventsSince(size_t from) const {
        const std::vector<std::string> all = Events();
        return std::vector<std::string>(all.begin() + std::ptrdiff_t(std::min(from, all.size())), all.end());
    }
};

// The commands take no arguments and act on the current selection. displayName is checked against
// the class descriptor and label against the undo name; the two are kept apart because one does
// not follow from the other, as with "Event Receiver" and "Add Event".
struct AddRow {
    void (*command)();
    const char* event;
    uint32_t type;
    const char* displayName;
    const char* label;
};
const AddRow kAddRows[] = {
    {&Object_add_animation, "Object_add_animation", AnimationComponent::kTypeCode, "Animation", "Add Animation"},
    {&Object_add_clickable, "Object_add_clickable", ClickableComponent::kTypeCode, "Clickable", "Add Clickable"},
    {&Object_add_draggable, "Object_add_draggable", DraggableComponent::kTypeCode, "Draggable", "Add Draggable"},
    {&Object_add_event, "Object_add_event", EventComponent::kTypeCode, "Event Receiver", "Add Event"},
    {&Object_add_frame_animation, "Object_add_frame_animation", FrameAnimationComponent::kTypeCode,
     "Frame Animation", "Add Frame Animation"},
    {&Object_add_tag, "Object_add_tag", TagComponent::kTypeCode, "Tag", "Add Tag"},
    {&Object_add_dialog_flow, "Object_add_dialog_flow", DialogFlowComponent::kTypeCode, "Dialog Flow",
     "Add Dialog Flow"},
    {&Object_add_action_library, "Object_add_action_library", ActionLibraryComponent::kTypeCode, "Action Library",
     "Add Action Library"},
    {&Object_add_time_scale, "Object_add_time_scale", TimeScaleComponent::kTypeCode, "Time Scale", "Add Time Scale"},
    {&Object_add_camera, "Object_add_camera", CameraComponent::kTypeCode, "Camera", "Add Camera"},
    {&Object_add_notes, "Object_add_notes", NotesComponent::kTypeCode, "Notes", "Add Notes"},
    {&Object_add_path, "Object_add_path", PathComponent::kTypeCode, "Path", "Add Path"},
    {&Object_add_focusable, "Object_add_focusable", FocusableComponent::kTypeCode, "Focusable", "Add Focusable"},
    {&Object_add_follow_path, "Object_add_follow_path", FollowPathComponent::kTypeCode, "Follow Path",
     "Add Follow Path"},
};

// The components of T each listed object holds when the undo list announces a
// new step: zero when the step is pushed before anything is added.
std::vector<int64_t> g_watched;
uint32_t g_watchedType = 0;
// Grows by one entry per watched object on each announcement, so a second step from the same
// command would give six entries instead of three and fail the comparison.
std::vector<int> g_countsAtPush;
// A free function without captures, so it learns what to watch from the globals above. An id that
// no longer resolves is skipped, which shortens the list and also fails the comparison.
void CountAtPush(const char*) {
    for (int64_t id : g_watched)
        if (Handle<GameObject> object = ResolveId<GameObject>(uint64_t(id)))
            g_countsAtPush.push_back(CountOfType(object, g_watchedType));
}

// All rows run on the same four objects, and the redo leaves each row's component in place. That
// is why the step count is read again for every row, and why each row needs its own type: a
// repeated one would already count 1 at the push.
TEST_F(ObjectCommandsTest, EachAddsItsComponentToTheSelectionAsOneStep) {
    Handle<GameObject> a = Square("a", Vec2{0, 0}), b = Square("b", Vec2{200, 0}), c = Square("c", Vec2{400, 0});
    Handle<GameObject> d = Square("d", Vec2{600, 0});
    for (const AddRow& row : kAddRows) {
        SCOPED_TRACE(row.label);
        selection->Select(a);
        selection->Add(b);
        selection->Add(c);
        const int32_t steps = root->undoManager->GetCheckpointCount();
        const size_t events = Events().size();
        // Has to be filled before the command runs, since the callback fires inside it.
        g_watched = {a.GetId(), b.GetId(), c.GetId()};
        g_watchedType = row.type;
        g_countsAtPush.clear();
        SetUndoChangedCallback(&CountAtPush);
        row.command();
        // Removed straight after the command, so that the undo and redo below add no counts and a
        // failed assertion cannot leave the callback installed.
        SetUndoChangedCallback(nullptr);
        EXPECT_EQ(g_countsAtPush, (std::vector<int>{0, 0, 0})) << "the step is pushed before the first add";
        EXPECT_EQ(EventsSince(events), (std::vector<std::string>{row.event, "Object_add_component"}));
        ASSERT_EQ(root->undoManager->GetCheckpointCount(), steps + 1);
        EXPECT_STREQ(Edit_get_undo_name(), row.label);
        // Steps are indexed from zero, so the new one sits at the old count: with 3 steps before,
        // it is at index 3 and the count is now 4.
        auto* step = dynamic_cast<UndoChangeGameComponent*>(root->undoManager->GetCheckpoint(steps).Get());
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(step->kind, UndoChangeGameComponent::kAdded);
        ASSERT_EQ(step->entries.size(), 3u);
        std::vector<Handle<GameComponent>> added;
        for (const auto& object : {a, b, c}) {
            ASSERT_EQ(CountOfType(object, row.type), 1);
            // Keeps the handle itself, so that the check after redo can tell the same instance
            // from a new component of the same type.
            added.push_back(object->GetComponents().back());
            const ClassDescriptor* descriptor = added.back()->GetDescriptor();
            ASSERT_NE(descriptor, nullptr);
            EXPECT_EQ(descriptor->classCode, row.type);
            EXPECT_STREQ(descriptor->displayName, row.displayName);
        }
        EXPECT_EQ(CountOfType(d, row.type), 0) << "not selected";
        Edit_Undo();
        for (const auto& object : {a, b, c}) EXPECT_EQ(CountOfType(object, row.type), 0);
        Edit_Redo();
        // Walks added in step with the objects, which are listed in the same order as when it was
        // filled.
        int i = 0;
        for (const auto& object : {a, b, c}) EXPECT_EQ(object->GetComponents().back(), added[size_t(i++)]) << "the same instance, last";

        // Nothing selected: both events, no component, no step.
        selection->Clear();
        const size_t quiet = Events().size();
        row.command();
        EXPECT_EQ(EventsSince(quiet), (std::vector<std::string>{row.event, "Object_add_component"}));
        EXPECT_EQ(root->undoManager->GetCheckpointCount(), steps + 1);
        EXPECT_STREQ(Edit_get_undo_name(), row.label);
        EXPECT_EQ(CountOfType(d, row.type), 0);
    }
}

TEST_F(ObjectCommandsTest, AddLeavesObjectsOutsideTheSceneAloneAndPushesNoEmptyStep) {
    Handle<GameObject> a = Square("a", Vec2{0, 0});
    // Made in the scene's pool but never added to the scene. The selection is still given it, so
    // the add command itself has to leave it out.
    Handle<GameObject> outside = NewObject<GameObject>(scene->GetPool());
    selection->Select(outside);
    Object_add_tag();
    EXPECT_EQ(root->undoManager->GetCheckpointCount(), 0) << "an empty step would cut off redo";
    EXPECT_EQ(CountOfType(outside, TagComponent::kTypeCode), 0);

    // The selection now holds the outside object first and the scene object second, so the command
    // must pass over the one and go on to the other. The step then has one entry, not two.
    selection->Add(a);
    Object_add_tag();
    ASSERT_EQ(root->undoManager->GetCheckpointCount(), 1);
    EXPECT_EQ(CountOfType(a, TagComponent::kTypeCode), 1);
    EXPECT_EQ(CountOfType(outside, TagComponent::kTypeCode), 0);
    auto* step = dynamic_cast<UndoChangeGameComponent*>(root->undoManager->GetCheckpoint(0).Get());
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->entries.size(), 1u);

    // The component commands leave it alone too.
    outside->AddComponent<TagComponent>();
    const uint64_t id = uint64_t(outside.GetId());
    // Copies from the scene object first, so that the paste has something it could add to the
    // outside object.
    Component_copy(uint64_t(a.GetId()), 0);
    Component_paste(id);
    Component_delete(id, 0);
    // May give null for this object, so the write is tried only when there is an array to change.
    FieldValue* values = Component_get_fields(id, 0);
    if (values) {
        values[0].changed = 1;
        Component_set_fields(id, 0, values);
    }
    EXPECT_EQ(outside->GetComponentCount(), 1);
    EXPECT_EQ(root->undoManager->GetCheckpointCount(), 1);
}

// Names come in child order, so comparing two lists checks the places of the children as well as
// which ones are there.
std::vector<std::string> ChildNames(const Handle<GameObject>& object) {
    std::vector<std::string> names;
    for (const auto& child : object->GetChildren()) names.push_back(child->GetName()->Str());
    return names;
}

// With no child or one child the command adds two points ahead of what is there; with two children
// it adds none. In that last row points stays empty, so the checks on the points are skipped and
// the saved count must not change on undo.
TEST_F(ObjectCommandsTest, AddPathGivesTwoPointsThatUndoAndRedoWithTheComponent) {
    struct Row {
        int children;
        std::vector<std::string> after;
    };
    const Row rows[] = {
        {0, {"Spline Point", "Spline Point"}},
        {1, {"Spline Point", "Spline Point", "kid0"}}, // points go first, in point order
        {2, {"kid0", "kid1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.children);
        // The test framework has already run SetUp once, so the world is torn down first and built
        // again. Each row then starts with an empty undo list.
        TearDown();
        SetUp();
        Handle<GameObject> object = Square("o", Vec2{30, 40});
        for (int i = 0; i < row.children; ++i)
            Square(("kid" + std::to_string(i)).c_str(), Vec2{float(i), 0}, 0, 5.0f, object);
        const std::vector<std::string> before = ChildNames(object);
        selection->Select(object);
        Object_add_path();
        ASSERT_EQ(root->undoManager->GetCheckpointCount(), 1) << "one step, the points included";
        EXPECT_STREQ(UndoName(), "Add Path");
        EXPECT_EQ(ChildNames(object), row.after);
        Handle<PathComponent> path = object->GetComponent<PathComponent>();
        ASSERT_TRUE(path.IsValid());
        std::vector<Handle<GameObject>> points;
        for (const auto& child : object->GetChildren())
            if (child->GetName()->Str() == "Spline Point") points.push_back(child);
        if (!points.empty()) {
            ASSERT_EQ(points.size(), 2u);
            // The object stands at (30, 40): the first point lies on it and the second 100 further
            // along x, at 130.
            ExpectNear(points[0]->GetWorldPosition(), Vec2{30, 40}, 0.001f, "first point");
            ExpectNear(points[1]->GetWorldPosition(), Vec2{130, 40}, 0.001f, "second point");
        }
        // Taken after the add, so it includes the new points. Undo must lower it by 2 in the first
        // two rows and by 0 in the third.
        const int objects = SavedCount();
        // The next frame fits the path object's bounds around its points.
        const PointList ownBounds = object->GetBoundsPoints();
        // ownBounds has to be read before this frame, because the frame is what replaces the
        // object's own bounds with the fitted ones.
        Frame();
        const PointList fitted = object->GetBoundsPoints();
        if (!points.empty()) {
            ASSERT_NE(fitted, ownBounds) << "the fixture shows the fitted bounds";
        }

        // No frame runs from here to the end of the row, so the bounds must already be right after
        // the undo and after the redo, without waiting for another fit.
        Edit_Undo();
        EXPECT_EQ(object->GetBoundsPoints(), ownBounds) << "the object's own bounds come back";
        EXPECT_FALSE(object->GetComponent<PathComponent>().IsValid());
        EXPECT_EQ(ChildNames(object), before) << "the points go with the component";
        EXPECT_EQ(SavedCount(), objects - int(points.size()));

        Edit_Redo();
        EXPECT_EQ(object->GetComponent<PathComponent>(), path);
        EXPECT_EQ(ChildNames(object), row.after);
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_EQ(object->GetChildren()[i], points[i]) << "the same point objects, in place";
        EXPECT_EQ(SavedCount(), objects);
        EXPECT_EQ(object->GetBoundsPoints(), fitted);
        // Goes over the path's own points rather than the list above, so it also runs for the row
        // in which no point object was made.
        for (int i = 0; i < path->GetPointCount(); ++i) EXPECT_TRUE(path->GetPoint(i)->Resolve().IsValid());
    }
}

TEST_F(ObjectCommandsTest, SelectAllTakesEverySavedObject) {
    Handle<GameObject> a = Square("a", Vec2{0, 0}), b = Square("b", Vec2{200, 0});
    const size_t events = Events().size();
    Selection_select_all();
    EXPECT_EQ(Selection_get_count(), 2);
    EXPECT_TRUE(selection->IsSelected(a) && selection->IsSelected(b));
    EXPECT_EQ(Events().size(), events) << "selecting sends no usage event";
}

TEST_F(ObjectCommandsTest, PivotToCentreKeepsTheObjectAndItsChildrenInPlace) {
    Handle<GameObject> object = Square("o", Vec2{100, 100});
    Handle<GameObject> child = Square("child", Vec2{150, 80}, 0, 10.0f, object);
    object->SetLocalScale(Vec2{2, 2});
    // Scaling the parent moves its children, so the child is put back at a known place.
    child->SetWorldPosition(Vec2{150, 80});
    object->SetPivotOffset(Vec2{10, 0});
    const Vec2 childBefore = child->GetWorldPosition();
    const Vec2 anchorBefore = object->GetAnchor();
    Object_pivot_center(uint64_t(object->GetId()));
    // The offset of 10 is doubled by the scale of 2, so the anchor lies at 100 + 20 = 120. The
    // command moves the position there and clears the offset, which leaves the anchor where it
    // was.
    ExpectNear(object->GetWorldPosition(), Vec2{120, 100}, 0.001f, "position");
    ExpectNear(object->pivotOffset, Vec2{0, 0}, 0.001f, "pivot");
    ExpectNear(object->GetAnchor(), anchorBefore, 0.001f, "anchor");
    ExpectNear(child->GetWorldPosition(), childBefore, 0.001f, "child");
    // Turned: the pivot's world point is found through the rotation.
    object->SetPivotOffset(Vec2{10, 0});
    object->SetLocalRotation(90.0f);
    // Measured before the command, since after the quarter turn the offset no longer points along
    // world x.
    const Vec2 anchor = object->GetAnchor();
    Object_pivot_center(uint64_t(object->GetId()));
    ExpectNear(object->GetWorldPosition(), anchor, 0.01f, "turned");
    Object_pivot_center(~uint64_t(0)); // an unknown id does nothing
}

TEST_F(ObjectCommandsTest, FlipsNegateTheWorldScaleUnderAScaledParent) {
    Handle<GameObject> parent = Square("p", Vec2{0, 0});
    parent->SetLocalScale(Vec2{2, 2});
    Handle<GameObject> child = Square("c", Vec2{50, 0}, 0, 10.0f, parent);
    child->SetLocalScale(Vec2{1, 1});
    Object_flip_horizontal(uint64_t(child->GetId()));
    // The child's world scale is 1 * 2 = 2. Negated it is -2, and divided by the parent's 2 it
    // gives a local -1; writing the world value straight into the local scale would give -2.
    ExpectNear(child->GetLocalScale(), Vec2{-1, 1}, 0.001f, "horizontal");
    Object_flip_horizontal(uint64_t(child->GetId()));
    ExpectNear(child->GetLocalScale(), Vec2{1, 1}, 0.001f, "twice");
    Object_flip_vertical(uint64_t(parent->GetId()));
    ExpectNear(parent->GetLocalScale(), Vec2{2, -2}, 0.001f, "vertical, no parent");
    EXPECT_EQ(root->undoManager->GetCheckpointCount(), 0) << "no undo step";
}

TEST_F(ObjectCommandsTest, BreakingTheSnippetConnectionTakesOnlySnippetComponents) {
    Handle<GameObject> object = Square("o", Vec2{0, 0});
    object->AddComponent<SnippetComponent>();
    object->AddComponent<TagComponent>();
    // A tag stands between the two snippet components, so the removal has to find both and keep
    // what lies between them.
    object->AddComponent<SnippetComponent>();
    Object_break_snippet_connection(uint64_t(object->GetId()));
    EXPECT_EQ(CountOfType(object, SnippetComponent::kTypeCode), 0);
    EXPECT_EQ(CountOfType(object, TagComponent::kTypeCode), 1);
    // This one was not added above; it comes with the square.
    EXPECT_EQ(CountOfType(object, RenderBoundsComponent::kTypeCode), 1);
}

} // namespace
} // namespace PL::test

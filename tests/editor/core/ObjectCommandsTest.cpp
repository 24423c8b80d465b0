// The commands that add one component to every selected object: one undo
// step for the whole selection, undone and redone together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StageWorld.h"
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

int CountOfType(const Handle<GameObject>& object, uint32_t type) {
    int n = 0;
    for (const auto& c : object->GetComponents()) n += c->GetTypeCode() == type ? 1 : 0;
    return n;
}

class ObjectCommandsTest : public StageWorld {};

TEST_F(ObjectCommandsTest, EachAddsItsComponentToTheSelectionAsOneStep) {
    const struct {
        void (*command)();
        uint32_t type;
        const char* label;
    } rows[] = {
        {&Object_add_animation, AnimationComponent::kTypeCode, "Add Animation"},
        {&Object_add_clickable, ClickableComponent::kTypeCode, "Add Clickable"},
        {&Object_add_draggable, DraggableComponent::kTypeCode, "Add Draggable"},
        {&Object_add_event, EventComponent::kTypeCode, "Add Event Receiver"},
        {&Object_add_frame_animation, FrameAnimationComponent::kTypeCode, "Add Frame Animation"},
        {&Object_add_tag, TagComponent::kTypeCode, "Add Tag"},
        {&Object_add_dialog_flow, DialogFlowComponent::kTypeCode, "Add Dialog Flow"},
        {&Object_add_action_library, ActionLibraryComponent::kTypeCode, "Add Action Library"},
        {&Object_add_time_scale, TimeScaleComponent::kTypeCode, "Add Time Scale"},
        {&Object_add_camera, CameraComponent::kTypeCode, "Add Camera"},
        {&Object_add_notes, NotesComponent::kTypeCode, "Add Note"},
        {&Object_add_path, PathComponent::kTypeCode, "Add Path"},
        {&Object_add_focusable, FocusableComponent::kTypeCode, "Add Focusable"},
        {&Object_add_follow_path, FollowPathComponent::kTypeCode, "Add Follow Path"},
    };
    Handle<GameObject> a = Square("a", Vec2{0, 0}), b = Square("b", Vec2{200, 0}), c = Square("c", Vec2{400, 0});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        selection->Select(a);
        selection->Add(b);
        ASSERT_EQ(Selection_get_count(), 2);
        const int32_t steps = root->undoManager->GetCheckpointCount();
        row.command();
        EXPECT_EQ(CountOfType(a, row.type), 1);
        EXPECT_EQ(CountOfType(b, row.type), 1);
        EXPECT_EQ(CountOfType(c, row.type), 0) << "not selected";
        EXPECT_EQ(root->undoManager->GetCheckpointCount(), steps + 1);
        EXPECT_STREQ(root->undoManager->GetUndoName(), row.label);
        root->undoManager->Undo();
        EXPECT_EQ(CountOfType(a, row.type), 0);
        EXPECT_EQ(CountOfType(b, row.type), 0);
        root->undoManager->Redo();
        EXPECT_EQ(CountOfType(a, row.type), 1);
        EXPECT_EQ(CountOfType(b, row.type), 1);
        // Nothing selected: no component, no step.
        selection->Clear();
        row.command();
        EXPECT_EQ(root->undoManager->GetCheckpointCount(), steps + 1);
        EXPECT_EQ(CountOfType(c, row.type), 0);
    }
}

TEST_F(ObjectCommandsTest, SelectAllTakesEverySavedObject) {
    Handle<GameObject> a = Square("a", Vec2{0, 0}), b = Square("b", Vec2{200, 0});
    Selection_select_all();
    EXPECT_EQ(Selection_get_count(), 2);
    EXPECT_TRUE(selection->IsSelected(a) && selection->IsSelected(b));
}

TEST_F(ObjectCommandsTest, PivotToCentreKeepsTheObjectAndItsChildrenInPlace) {
    Handle<GameObject> object = Square("o", Vec2{100, 100});
    Handle<GameObject> child = Square("child", Vec2{150, 80}, 0, 10.0f, object);
    object->SetLocalScale(Vec2{2, 2});
    child->SetWorldPosition(Vec2{150, 80});
    object->SetPivotOffset(Vec2{10, 0});
    const Vec2 childBefore = child->GetWorldPosition();
    const Vec2 anchorBefore = object->GetAnchor();
    Object_pivot_center(uint64_t(object->GetId()));
    ExpectNear(object->GetWorldPosition(), Vec2{120, 100}, 0.001f, "position");
    ExpectNear(object->pivotOffset, Vec2{0, 0}, 0.001f, "pivot");
    ExpectNear(object->GetAnchor(), anchorBefore, 0.001f, "anchor");
    ExpectNear(child->GetWorldPosition(), childBefore, 0.001f, "child");
    // Turned: the pivot's world point is found through the rotation.
    object->SetPivotOffset(Vec2{10, 0});
    object->SetLocalRotation(90.0f);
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
    object->AddComponent<SnippetComponent>();
    Object_break_snippet_connection(uint64_t(object->GetId()));
    EXPECT_EQ(CountOfType(object, SnippetComponent::kTypeCode), 0);
    EXPECT_EQ(CountOfType(object, TagComponent::kTypeCode), 1);
    EXPECT_EQ(CountOfType(object, RenderBoundsComponent::kTypeCode), 1);
}

} // namespace
} // namespace PL::test

// The checkpoints of fields, components, actions and snapshots: the scene's
// stored bytes through do, undo and redo, the instances they bring back,
// and lists changed behind the undo list's back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "StageWorld.h"
#include "editor/core/ActionCheckpoints.h"
#include "editor/core/ComponentCheckpoints.h"
#include "editor/core/ImageCheckpoints.h"
#include "editor/core/InspectorCommands.h"
#include "editor/core/ObjectClipboardCommands.h"
#include "editor/core/ObjectCommands.h"
#include "editor/core/SnapshotCommands.h"
#include "engine/actions/ActionLibraryComponent.h"
#include "engine/actions/ClickProcessor.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/actions/WaitAction.h"
#include "engine/core/Archive.h"
#include "engine/scene/Snapshot.h"
#include "engine/scene/TagComponent.h"
#include "support/ArchiveDump.h"
#include "support/ImageTestSupport.h"

namespace PL::test {
namespace {

// The fixture builds one small scene and gives the tests helpers that change it and push the
// matching checkpoint by hand, much as an editor command would. Bytes() writes the scene to an
// archive, so a test can compare its state before a change, after it, and after Undo or Redo.
// Tests with a table of rows call TearDown and SetUp again for each row, so SetUp has to assign
// the object, component and sequence handles anew.
class ContentCheckpointsTest : public StageWorld {
protected:
    // Known positions that the tests rely on: a has three components with the clickable at 1 and
    // the tag at 2, b has one, and c has two with the library last. The sequence first holds waits
    // of 1, 2, 3 and 4 seconds, and second holds one of 9. There are two snapshots. The undo list
    // is cleared last, so building the scene leaves no steps behind for a test to undo by mistake.
    void SetUp() override {
        StageWorld::SetUp();
        a = Square("A", Vec2{-200, 0}, 1);
        b = Square("B", Vec2{0, 50}, 2);
        child = Square("Arm", Vec2{30, 80}, 3, 10.0f, b);
        c = Square("C", Vec2{200, -40}, 4);
        b->SetWorldRotation(30.0f);
        clickable = a->AddComponent<ClickableComponent>();
        a->AddComponent<TagComponent>();
        library = c->AddComponent<ActionLibraryComponent>();
        first = library->AddEntry("First");
        second = library->AddEntry("Second");
        for (int i = 0; i < 4; ++i) first->InsertAction(Wait(float(i + 1)), i);
        second->InsertAction(Wait(9.0f), 0);
        scene->RenumberLayers();
        Snapshot_record(nullptr, 0, 0, false, 4);
        Snapshot_record(nullptr, 0, 0, false, 4);
        root->undoManager->Clear();
    }

    // The new action comes from the scene's pool, while the checkpoints made below come from the
    // root's pool.
    Handle<WaitAction> Wait(float seconds) {
        Handle<WaitAction> action = NewObject<WaitAction>(scene->GetPool());
        action->seconds.constant = seconds;
        return action;
    }
    // Gives -1 for a missing action or one of another type, which no wait in these tests uses, so
    // a wrong position shows as a wrong number instead of a crash.
    float Seconds(const Handle<ActionSequence>& sequence, int32_t at) const {
        Handle<Action> action = sequence->GetAction(at);
        auto* wait = action.IsValid() ? dynamic_cast<WaitAction*>(action.Get()) : nullptr;
        return wait ? float(wait->seconds.constant) : -1.0f;
    }
    // The seconds serve as names for the actions: comparing the list checks the count and the
    // order at once. After SetUp first reads 1, 2, 3, 4.
    std::vector<float> AllSeconds(const Handle<ActionSequence>& sequence) const {
        std::vector<float> out;
        for (int32_t i = 0; i < sequence->GetActionCount(); ++i) out.push_back(Seconds(sequence, i));
        return out;
    }
    Handle<Archive> Bytes() const { return scene->Write(false); }
    // The inspector's record of the object, edited and set back.
    void SetInfo(const Handle<GameObject>& object, void (*edit)(GameObjectInfo&)) {
        // The whole record is read first, so that the fields which the edit leaves alone are set
        // back to their present values. The edit is a plain function pointer and therefore takes
        // lambdas without captures.
        GameObjectInfo info{};
        Object_get_info(Id(object), &info);
        edit(info);
        Object_set_info(Id(object), info);
    }
    void Push(const Handle<UndoManager::Checkpoint>& checkpoint) { root->undoManager->Push(checkpoint); }

    // An action's field edit as its pusher records it.
    void EditWait(const Handle<Action>& action, float seconds) {
        // Both arrays are read before the edit, so they start out equal and before keeps the old
        // seconds. They are handed to the checkpoint and must not be freed here.
        FieldValue* before = action->GetFields(true);
        FieldValue* after = action->GetFields(true);
        // Entry 0 is the wait's seconds. The entry is also marked as changed, and the other
        // entries keep the marks they were read with.
        after[0].value.f = seconds;
        after[0].changed = 1;
        Handle<UndoChangeFields> checkpoint =
            CreateUndoChangeFields(StringObject::Create(root->GetPool(), "Change Seconds"), root->GetPool());
        checkpoint->target = Handle<DescribableObject>(action.Get());
        checkpoint->before = before;
        checkpoint->after = after;
        // The edit itself is applied here by the caller; the checkpoint is there for Undo and
        // Redo.
        action->SetFields(after);
        Push(Handle<UndoManager::Checkpoint>(checkpoint));
    }
    void MoveWithin(const Handle<ActionSequence>& sequence, int32_t from, int32_t to) {
        // The target counts positions before the action is taken out, so it can differ from where
        // the action lands: moving 0 to 4 in a list of four ends at 3. The checkpoint gets the
        // landing position, because that is where undo has to pick the action up.
        const int32_t ended = sequence->MoveAction(from, to);
        Handle<UndoChangeActionSequence> checkpoint = CreateUndoChangeActionSequence(root->GetPool());
        checkpoint->label = StringObject::Create(root->GetPool(), "Move Action");
        checkpoint->Set(sequence, from, ended, UndoChangeActionSequence::kMoved);
        Push(Handle<UndoManager::Checkpoint>(checkpoint));
    }
    void MoveAcross(int32_t from, int32_t to) {
        // This handle keeps the action alive between its removal from one sequence and its
        // insertion in the other.
        Handle<Action> action = first->GetAction(from);
        first->RemoveAction(from);
        second->InsertAction(action, to);
        Handle<UndoChangeActionSequence> checkpoint = CreateUndoChangeActionSequence(root->GetPool());
        checkpoint->otherSequence = second;
        // The two positions count in different lists: from is a place in first, to is a place in
        // second.
        checkpoint->Set(first, from, to, UndoChangeActionSequence::kMovedToOther);
        Push(Handle<UndoManager::Checkpoint>(checkpoint));
    }
    void AddAction(const Handle<ActionSequence>& sequence, int32_t at, float seconds) {
        // The action is inserted before Set, so the recorded position already names the new
        // action.
        sequence->InsertAction(Wait(seconds), at);
        Handle<UndoChangeActionSequence> checkpoint = CreateUndoChangeActionSequence(root->GetPool());
        checkpoint->Set(sequence, at, at, UndoChangeActionSequence::kAdded);
        Push(Handle<UndoManager::Checkpoint>(checkpoint));
    }
    void DeleteAction(const Handle<ActionSequence>& sequence, int32_t at) {
        Handle<UndoChangeActionSequence> checkpoint = CreateUndoChangeActionSequence(root->GetPool());
        // Set has to run while the action is still in its place. The checkpoint is given just a
        // sequence and a position, so after the removal that position would name the next action
        // or nothing.
        checkpoint->Set(sequence, at, at, UndoChangeActionSequence::kDeleted);
        Push(Handle<UndoManager::Checkpoint>(checkpoint));
        sequence->RemoveAction(at);
    }
    // Each object gets a new component, recorded after it is added.
    void AddTags(const std::vector<Handle<GameObject>>& objects) {
        Handle<UndoChangeGameComponent> checkpoint = CreateUndoChangeGameComponent("Add Tag", root->GetPool());
        for (const Handle<GameObject>& object : objects) {
            object->AddComponent<TagComponent>();
            // A new component goes to the end of the list, so its position is the count after
            // adding, less one. For a, which starts with three, that is 3. The one checkpoint
            // collects the objects, which makes the whole change a single undo step.
            checkpoint->AddComponent(object, object->GetComponentCount() - 1);
        }
        Push(Handle<UndoManager::Checkpoint>(checkpoint));
    }
    uint64_t Id(const Handle<GameObject>& object) const { return uint64_t(object.GetId()); }
    // Counts the entries for this clickable over the processors of its type. A component
    // registered twice gives 2, which a plain yes or no would hide, and a scene without such a
    // processor gives 0.
    int ClickEntries() const {
        int n = 0;
        if (const Scene::ProcessorList* list = scene->GetProcessorsOfType(int32_t(ClickableComponent::kTypeCode)))
            for (const auto& processor : *list)
                for (const auto& entry : processor->GetEntries()) n += entry.component == clickable;
        return n;
    }

    Handle<GameObject> a, b, c, child;
    // A member and not a local of the test, so that a row can take it again after preparing the
    // scene.
    Handle<Archive> before;
    Handle<ClickableComponent> clickable;
    Handle<ActionLibraryComponent> library;
    Handle<ActionSequence> first, second;
};

// Each row is one change that must make one undo step. Undo has to give the bytes from before it
// and Redo the bytes from after it, so anything written to the scene archive that a checkpoint
// forgets to restore shows as a difference.
TEST_F(ContentCheckpointsTest, SceneBytesReturnExactlyThroughUndoAndRedo) {
    struct Row {
        const char* name;
        std::function<void()> change;
    };
    std::vector<Row> rows = {
        {"field edit of a clickable",
         [this] {
             // Component 1 of a is the clickable. If one of the ASSERTs below fails it leaves just
             // this lambda, and the step count in the loop then fails as well.
             FieldValue* values = Component_get_fields(Id(a), 1);
             ASSERT_NE(values, nullptr);
             // The field is looked up by its code, so the row does not depend on the order of the
             // fields in the descriptor.
             const int32_t at = FindFieldIndex(clickable->GetDescriptor(), FourCC("CLTP"));
             ASSERT_GE(at, 0);
             values[at].value.i = ClickableComponent::kDoubleClick;
             values[at].changed = 1;
             Component_set_fields(Id(a), 1, values);
         }},
        {"action field edit", [this] { EditWait(first->GetAction(1), 7.5f); }},
        {"a component added to three objects", [this] { AddTags({a, b, c}); }},
        {"the middle one of three components deleted",
         [this] { Component_delete(Id(a), 1); }},
        {"an action added", [this] { AddAction(first, 2, 6.0f); }},
        {"an action deleted", [this] { DeleteAction(first, 1); }},
        {"an action moved within its sequence", [this] { MoveWithin(first, 0, 4); }},
        {"an action moved to another sequence", [this] { MoveAcross(2, 1); }},
        {"a snapshot recorded", [] { Snapshot_record(nullptr, 0, 0, false, 4); }},
        {"a snapshot deleted", [] { Snapshot_delete(0); }},
        {"a snapshot updated",
         [this] {
             // The move is preparation and not part of the step, so before is taken again after
             // it. Without that, undoing the update would be compared with bytes that still have a
             // at its old position. The move also gives the update something new to record.
             a->SetWorldPosition(Vec2{-150, 20});
             before = Bytes();
             Snapshot_update(1, nullptr, 0, 0);
         }},
        {"a snapshot renamed", [] { Snapshot_set_name(1, "Night"); }},
        {"paste",
         [this] {
             // b is the turned object with a child, so the copy involves more than a lone,
             // unrotated square.
             selection->Select(b);
             Objects_copy();
             Object_paste();
         }},
        {"duplicate of a child", [this] { Object_duplicate(Id(child)); }},
        {"duplicate of the selection",
         [this] {
             // The selection mixes a child of b with an object of its own, and still has to come
             // out as one step.
             selection->Select(child);
             selection->Add(a);
             editor->DuplicateSelection();
         }},
        {"cut",
         [this] {
             selection->Select(b);
             selection->Add(a);
             Objects_cut();
         }},
        {"duplicate of the selection by command",
         [this] {
             selection->Select(child);
             selection->Add(c);
             Objects_duplicate();
         }},
        {"component paste",
         [this] {
             // Takes the clickable from a to c, which has none before the paste.
             Component_copy(Id(a), 1);
             Component_paste(Id(c));
         }},
        {"info: name", [this] { SetInfo(b, [](GameObjectInfo& info) { info.name = "Renamed"; }); }},
        {"info: position of a child", [this] { SetInfo(child, [](GameObjectInfo& info) { info.x += 12.5f; }); }},
        {"info: scale", [this] { SetInfo(b, [](GameObjectInfo& info) { info.scaleY = 3.0f; }); }},
        {"info: rotation", [this] { SetInfo(child, [](GameObjectInfo& info) { info.rotation += 45.0f; }); }},
        {"disable", [this] { Object_setEnabled(Id(b), 0); }},
        {"lock", [this] { Object_setLocked(Id(a), 1); }},
    };
    // Every add command, on two objects, one of them turned with a child.
    const struct {
        const char* name;
        void (*command)();
    } adds[] = {
        {"Object_add_animation", &Object_add_animation},
        {"Object_add_clickable", &Object_add_clickable},
        {"Object_add_draggable", &Object_add_draggable},
        {"Object_add_event", &Object_add_event},
        {"Object_add_frame_animation", &Object_add_frame_animation},
        {"Object_add_tag", &Object_add_tag},
        {"Object_add_dialog_flow", &Object_add_dialog_flow},
        {"Object_add_action_library", &Object_add_action_library},
        {"Object_add_time_scale", &Object_add_time_scale},
        {"Object_add_camera", &Object_add_camera},
        {"Object_add_notes", &Object_add_notes},
        {"Object_add_path", &Object_add_path},
        {"Object_add_focusable", &Object_add_focusable},
        {"Object_add_follow_path", &Object_add_follow_path},
    };
    // The selection is made inside the row and not here, because the world is rebuilt before a row
    // runs and a and b are then other objects.
    for (const auto& add : adds)
        rows.push_back({add.name, [this, command = add.command] {
                            selection->Select(a);
                            selection->Add(b);
                            command();
                        }});
    // A path fits its object's bounds around the points on the next frame.
    rows.push_back({"Object_add_path and a frame", [this] {
                        selection->Select(a);
                        selection->Add(b);
                        Object_add_path();
                        // The frame runs after the command has pushed its step but before the loop
                        // takes the after bytes. Redo must therefore bring back the fitted bounds
                        // too, as no further frame runs before the comparison.
                        Frame();
                    }});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The test framework has already set up a world before the test body, so it is torn down
        // first. The world of the last row is left for the framework's own TearDown.
        TearDown();
        SetUp();
        before = Bytes();
        const int32_t steps = root->undoManager->GetCheckpointCount();
        row.change();
        // Two steps would leave the scene half restored after one Undo, and no step would make
        // Undo act on nothing. A failure here ends the whole test, while the byte checks below let
        // the other rows go on.
        ASSERT_EQ(root->undoManager->GetCheckpointCount(), steps + 1) << "one step";
        const Handle<Archive> after = Bytes();
        // Guards the checks that follow: with a change that leaves no trace in the bytes, undo and
        // redo would pass without doing anything.
        ASSERT_FALSE(ArchiveDifference(*before, *after).empty()) << "the change shows in the bytes";
        // The second round shows that a checkpoint still has what it needs after it has been
        // undone and redone once.
        for (int round = 0; round < 2; ++round) {
            root->undoManager->Undo();
            EXPECT_EQ(ArchiveDifference(*before, *Bytes()), "") << "undo, round " << round;
            root->undoManager->Redo();
            EXPECT_EQ(ArchiveDifference(*after, *Bytes()), "") << "redo, round " << round;
        }
    }
}

// Equal bytes could also come from rebuilt copies. This test compares handles instead, so for
// components, moved actions and a deleted snapshot it has to be the very same object that returns
// to its place.
TEST_F(ContentCheckpointsTest, UndoAndRedoBringBackTheSameInstances) {
    // The second of three components comes back as the second, and its
    // processor runs it again, once. Clicks are processed only in play, so
    // the editor's scene gets the play processor here.
    scene->AddProcessor(Handle<ComponentProcessor>(NewObject<ClickProcessor>(scene->GetPool())));
    // The clickable was added in SetUp, before this processor existed, so it is announced by hand.
    // Otherwise the count below would start at 0.
    scene->OnComponentAdded(Handle<GameComponent>(clickable), a);
    ASSERT_EQ(a->GetComponentCount(), 3);
    ASSERT_EQ(a->GetComponentAt(1), Handle<GameComponent>(clickable));
    ASSERT_EQ(ClickEntries(), 1);
    Component_delete(Id(a), 1);
    EXPECT_EQ(ClickEntries(), 0);
    root->undoManager->Undo();
    EXPECT_EQ(a->GetComponentAt(1), Handle<GameComponent>(clickable));
    EXPECT_EQ(ClickEntries(), 1) << "held once by its processor";
    // Another round trip: if undo registered the component again without the redo having taken it
    // out, the count would now be 2.
    root->undoManager->Redo();
    root->undoManager->Undo();
    EXPECT_EQ(ClickEntries(), 1);

    // Three added components: undo removes them, redo brings the same three.
    AddTags({a, b, c});
    // The positions follow from the counts before adding: 3 on a, 1 on b and 2 on c. Holding the
    // handles keeps the components alive while undone, so the comparison after Redo is about
    // identity.
    std::vector<Handle<GameComponent>> added = {a->GetComponentAt(3), b->GetComponentAt(1), c->GetComponentAt(2)};
    root->undoManager->Undo();
    EXPECT_EQ(a->GetComponentCount(), 3);
    EXPECT_EQ(b->GetComponentCount(), 1);
    EXPECT_EQ(c->GetComponentCount(), 2);
    root->undoManager->Redo();
    EXPECT_EQ(a->GetComponentAt(3), added[0]);
    EXPECT_EQ(b->GetComponentAt(1), added[1]);
    EXPECT_EQ(c->GetComponentAt(2), added[2]);

    // An action moved from 0 to the end of four, then back and forth.
    Handle<Action> moved = first->GetAction(0);
    MoveWithin(first, 0, 4);
    EXPECT_EQ(first->GetAction(3), moved);
    root->undoManager->Undo();
    EXPECT_EQ(first->GetAction(0), moved);
    root->undoManager->Redo();
    EXPECT_EQ(first->GetAction(3), moved);

    // Moved into the other sequence, and back to its old place by undo.
    Handle<Action> travelling = first->GetAction(1);
    MoveAcross(1, 0);
    EXPECT_EQ(second->GetAction(0), travelling);
    root->undoManager->Undo();
    EXPECT_EQ(first->GetAction(1), travelling);
    // The 9 second wait is alone again, so undo took the action out of second and did not leave it
    // in both lists.
    EXPECT_EQ(AllSeconds(second), std::vector<float>{9.0f});

    // A deleted snapshot comes back as itself at its place; an update keeps its id.
    Handle<Snapshot> snapshot = scene->GetSnapshot(0);
    const uint64_t id = snapshot->GetSnapshotId();
    Snapshot_delete(0);
    root->undoManager->Undo();
    EXPECT_EQ(scene->GetSnapshot(0), snapshot);
    // Gives the update below a changed scene to record.
    a->SetWorldPosition(Vec2{0, 300});
    Snapshot_update(0, nullptr, 0, 0);
    root->undoManager->Undo();
    root->undoManager->Redo();
    root->undoManager->Undo();
    // The id is read after undo, redo and undo again, so the snapshot has been through both
    // directions by now.
    EXPECT_EQ(scene->GetSnapshot(0)->GetSnapshotId(), id);
}

// Covers checkpoints that are only partly filled: one without a before array and one without a
// target. Both must be harmless to undo, and their arrays must still be released.
TEST_F(ContentCheckpointsTest, FieldEditsWithoutDataOrTargetDoNothing) {
    Handle<Action> action = first->GetAction(0);
    // No before array: undo leaves the edited value.
    Handle<UndoChangeFields> empty = CreateUndoChangeFields(Handle<StringObject>(), root->GetPool());
    empty->target = Handle<DescribableObject>(action.Get());
    empty->after = action->GetFields(true);
    empty->after[0].value.f = 3.25f;
    empty->after[0].changed = 1;
    action->SetFields(empty->after);
    Push(Handle<UndoManager::Checkpoint>(empty));
    root->undoManager->Undo();
    // The wait began at 1 second, so 3.25 shows that Undo neither restored the old value nor
    // cleared the field.
    EXPECT_EQ(Seconds(first, 0), 3.25f);
    EXPECT_STREQ(empty->GetLabel(), "");

    // Without a target: nothing is applied, and the arrays are still freed
    // through the class kept beside them (LeakSanitizer).
    Handle<UndoChangeFields> orphan = CreateUndoChangeFields(Handle<StringObject>(), root->GetPool());
    // With no target to ask for its descriptor, the checkpoint needs this one to know how to free
    // the two arrays.
    orphan->descriptor = action->GetDescriptor();
    orphan->before = action->GetFields(true);
    orphan->after = action->GetFields(true);
    // A value found nowhere else in the scene: if Undo reached the action in spite of the missing
    // target, the check below would read 8 and not 3.25.
    orphan->before[0].value.f = 8.0f;
    // Called directly, without the undo list, since it is the checkpoint's own behaviour that
    // counts here.
    orphan->Undo();
    EXPECT_EQ(Seconds(first, 0), 3.25f);
    orphan->Redo();
    // Drops the test's handle now, so that the arrays are released within the test.
    orphan.Reset();
}

// Fills the redo side with four kinds of checkpoint and then drops them together with one new
// step. The leak check sees whether fields, snapshots, names and pixels were let go.
TEST_F(ContentCheckpointsTest, ADroppedRedoTailFreesWhatItHeld) {
    EditWait(first->GetAction(0), 5.0f);
    Snapshot_update(0, nullptr, 0, 0);
    Snapshot_set_name(0, "Dawn");
    Handle<ImageAsset> image = MakeSolidImage(root->GetPool(), 4, 4);
    Handle<UndoChangeImageBits> pixels = CreateUndoChangeImageBits("Remove Image Color", root->GetPool());
    // The image is 4 by 4 with four bytes a pixel, so 64 bytes cover it exactly. A shorter buffer
    // would be refused and there would be nothing to free.
    pixels->SetImage(image, std::vector<uint8_t>(64, 7));
    Push(Handle<UndoManager::Checkpoint>(pixels));
    // Leaves the undo list to decide how long the checkpoint lives; with this handle still held,
    // dropping the tail would not free it.
    pixels.Reset();
    for (int i = 0; i < 4; ++i) root->undoManager->Undo();
    // A new step drops the four; LeakSanitizer reports what they kept.
    AddAction(first, 0, 1.0f);
    // The four undone steps are gone and just the new one counts.
    EXPECT_EQ(root->undoManager->GetCheckpointCount(), 1);
}

// The checkpoints remember positions, and these rows make such positions stale by changing a list
// without recording a step. Undo and Redo must then put an element at the end, or do nothing when
// there is none to move.
TEST_F(ContentCheckpointsTest, ListsChangedOutsideTheUndoListAreNeverOverrun) {
    struct Row {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Row> rows = {
        {"a component list shortened by a call that records nothing",
         [this] {
             // The tag is recorded at position 2. Removing component 0 as well leaves a single
             // component, so undo cannot insert at 2 and puts the tag at 1. Redo then has to find
             // it at 1, although 2 was recorded.
             Handle<GameComponent> tag = a->GetComponentAt(2);
             Component_delete(Id(a), 2);
             a->RemoveComponent(0); // no step
             root->undoManager->Undo();
             ASSERT_EQ(a->GetComponentCount(), 2);
             EXPECT_EQ(a->GetComponentAt(1), tag) << "back at the end";
             root->undoManager->Redo();
             EXPECT_EQ(a->GetComponentCount(), 1);
             root->undoManager->Undo();
             EXPECT_EQ(a->GetComponentAt(1), tag);
         }},
        {"an action sequence emptied, then an action move undone",
         [this] {
             // Undo would carry the action from 0 back to 3 and redo from 3 to 0, but by then the
             // list is empty.
             MoveWithin(first, 3, 0);
             while (first->GetActionCount() > 0) first->RemoveAction(0);
             root->undoManager->Undo();
             root->undoManager->Redo();
             EXPECT_EQ(first->GetActionCount(), 0) << "an action that is not there is not moved";
         }},
        {"an action moved across, its target sequence emptied",
         [this] {
             // The 4 second wait goes to second, which leaves three actions in first. Once second
             // is emptied there is nothing at position 1 to return, so first stays at three.
             MoveAcross(3, 1);
             while (second->GetActionCount() > 0) second->RemoveAction(0);
             root->undoManager->Undo();
             EXPECT_EQ(first->GetActionCount(), 3) << "nothing to bring back";
         }},
        {"an action deleted from a sequence emptied since",
         [this] {
             // Records the 4 second wait at position 3. With the other three removed too, undo can
             // only place it at 0, and redo has to remove it from there.
             DeleteAction(first, 3);
             while (first->GetActionCount() > 0) first->RemoveAction(0);
             root->undoManager->Undo();
             EXPECT_EQ(AllSeconds(first), std::vector<float>{4.0f}) << "at the end";
             root->undoManager->Redo();
             EXPECT_EQ(first->GetActionCount(), 0);
         }},
        {"a snapshot removed elsewhere, then a deletion at the last index undone",
         [this] {
             // Deleting 1 and then removing 0 leaves no snapshots. The undo recorded for position
             // 1 therefore puts this one at 0, where redo must find it.
             Handle<Snapshot> last = scene->GetSnapshot(1);
             Snapshot_delete(1);
             scene->RemoveSnapshot(0); // no step
             root->undoManager->Undo();
             ASSERT_EQ(scene->GetSnapshotCount(), 1);
             EXPECT_EQ(scene->GetSnapshot(0), last);
             root->undoManager->Redo();
             EXPECT_EQ(scene->GetSnapshotCount(), 0);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        // A failed ASSERT inside a row returns from its lambda alone, so the rows after it still
        // run.
        row.run();
    }
}

// A sequence can outlive the component it belonged to, because the checkpoint holds it. Undo and
// redo then act on a sequence that the scene no longer contains, which must work without reaching
// for its former owner.
TEST_F(ContentCheckpointsTest, ASequenceWhoseOwnerWasDeletedStaysHeldAndActedOn) {
    Handle<UndoChangeActionSequence> checkpoint = CreateUndoChangeActionSequence(root->GetPool());
    checkpoint->label = StringObject::Create(root->GetPool(), "Delete Action");
    checkpoint->Set(second, 0, 0, UndoChangeActionSequence::kDeleted);
    second->RemoveAction(0);
    Push(Handle<UndoManager::Checkpoint>(checkpoint));
    // Gives the test its own way to look at the sequence after the fixture's handle is reset.
    Handle<ActionSequence> held = second;
    // The library is the last component of c. This removal and the next one go straight to the
    // object and the scene and record no step, so the Undo below meets the checkpoint pushed
    // above.
    c->RemoveComponent(c->GetComponentCount() - 1);
    scene->RemoveObject(c);
    // The fixture's handles would keep the owner alive, so they are dropped as well.
    library.Reset();
    second.Reset();
    c.Reset();
    root->undoManager->Undo();
    EXPECT_EQ(AllSeconds(held), std::vector<float>{9.0f});
    root->undoManager->Redo();
    EXPECT_EQ(held->GetActionCount(), 0);
}

TEST_F(ContentCheckpointsTest, ARenameFromAnEmptyNameRestoresTheEmptyName) {
    // Set on the snapshot itself, so the rename is the step that Undo takes back.
    scene->GetSnapshot(0)->SetName("");
    Snapshot_set_name(0, "Dusk");
    root->undoManager->Undo();
    const char* name = Snapshot_get_name(0);
    // A null name and an empty one both count as empty here. The null check comes first because a
    // std::string must not be built from a null pointer.
    EXPECT_EQ(name ? std::string(name) : std::string(), "");
    root->undoManager->Redo();
    EXPECT_STREQ(Snapshot_get_name(0), "Dusk");
}

// An image checkpoint is given the old pixels up front, but reads the edited ones at its first
// Undo. Changes made between Push and that Undo thus belong to the edit and return with Redo.
TEST_F(ContentCheckpointsTest, PixelsAfterTheEditAreTakenAtTheFirstUndo) {
    const uint8_t white[4] = {255, 255, 255, 255};
    Handle<ImageAsset> image = MakeSolidImage(root->GetPool(), 4, 2, white);
    // Eight pixels of four bytes make 32. This local hides the fixture's archive of the same name.
    const std::vector<uint8_t> before(image->GetPixels(), image->GetPixels() + 32);
    Handle<UndoChangeImageBits> checkpoint = CreateUndoChangeImageBits("Remove Image Color", root->GetPool());
    // A copy is passed in, so the test keeps before for its own comparisons.
    checkpoint->SetImage(image, std::vector<uint8_t>(before));
    EXPECT_EQ(checkpoint->byteCount, 32u);
    image->GetPixels()[3] = 0;
    Push(Handle<UndoManager::Checkpoint>(checkpoint));
    image->GetPixels()[7] = 0; // still part of the edit: nothing was undone yet
    // Has both changed bytes, 3 and 7. If the checkpoint had taken the pixels at Push, Redo would
    // bring back byte 7 as 255 and differ from this.
    std::vector<uint8_t> edited(image->GetPixels(), image->GetPixels() + 32);
    // Cleared first, so that the flag checked below can only come from the undo.
    image->ClearNeedsUpload();
    root->undoManager->Undo();
    EXPECT_EQ(std::vector<uint8_t>(image->GetPixels(), image->GetPixels() + 32), before);
    EXPECT_TRUE(image->NeedsUpload()) << "the stage uploads it again";
    root->undoManager->Redo();
    EXPECT_EQ(std::vector<uint8_t>(image->GetPixels(), image->GetPixels() + 32), edited);

    // A buffer that does not cover the image, or no image: nothing happens.
    Handle<UndoChangeImageBits> shortBuffer = CreateUndoChangeImageBits("Remove Image Color", root->GetPool());
    shortBuffer->SetImage(image, std::vector<uint8_t>(8, 1));
    // Eight bytes do not cover the 32 of the image, so the buffer is refused and the count stays
    // 0.
    EXPECT_EQ(shortBuffer->byteCount, 0u);
    shortBuffer->Undo();
    Handle<UndoChangeImageBits> noImage = CreateUndoChangeImageBits("Remove Image Color", root->GetPool());
    noImage->SetImage(Handle<ImageAsset>(), std::vector<uint8_t>(before));
    noImage->Undo();
    noImage->Redo();
    // One check for both cases: the image still has the redone pixels, neither the 1s of the short
    // buffer nor the white of before.
    EXPECT_EQ(std::vector<uint8_t>(image->GetPixels(), image->GetPixels() + 32), edited);
}

} // namespace
} // namespace PL::test

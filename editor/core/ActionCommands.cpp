#include "editor/core/ActionCommands.h"

#include <string>
#include <vector>

#include "editor/core/ActionCheckpoints.h"
#include "editor/core/CommandFrame.h"
#include "editor/core/Commands.h"
#include "editor/core/ComponentCheckpoints.h"
#include "editor/core/Editor.h"
#include "editor/core/InspectorCommands.h"
#include "editor/core/ObjectCommands.h"
#include "engine/actions/ActionLibraryComponent.h"
#include "engine/actions/ComponentSequences.h"
#include "engine/core/Archive.h"
#include "engine/core/HostHooks.h"
#include "engine/core/Log.h"
#include "engine/core/StorageInterface.h"
#include "engine/core/StringObject.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

using namespace PL;

namespace {

// "<verb> <display name> Action" for the action at the index of the view.
std::string ActionLabel(const char* verb, const ActionFieldSet* view, int32_t index) {
    const ActionClassInfo* info =
        view && view->classes && index >= 0 && index < view->count ? view->classes[index] : nullptr;
    const char* name = info && info->descriptor && info->descriptor->displayName ? info->descriptor->displayName : "";
    return std::string(verb) + " " + name + " Action";
}

// Pushes a sequence checkpoint on the editor root. Without one pushed the
// project is marked unsaved (nothing while a game runs). The other sequence
// is set before Set reads the action from it.
void RecordSequenceStep(const Handle<AppRoot>& root, const std::string& label, const Handle<ActionSequence>& sequence,
                        int32_t index, int32_t secondIndex, int32_t kind,
                        const Handle<ActionSequence>& other = Handle<ActionSequence>()) {
    if (!RecordsSteps(root)) {
        MarkProjectDirty();
        return;
    }
    Handle<UndoChangeActionSequence> checkpoint = CreateUndoChangeActionSequence(root->GetPool());
    checkpoint->label = StringObject::CreateFromString(root->GetPool(), label);
    checkpoint->otherSequence = other;
    checkpoint->Set(sequence, index, secondIndex, kind);
    PushCheckpoint(root, checkpoint);
}

// The editor of the current root: none while a game runs.
Handle<Editor> CurrentEditor() { return TakeService(CurrentRoot(), &AppRoot::editor); }

Handle<Action> ActionAt(const Handle<ActionSequence>& sequence, int32_t index) {
    if (!sequence.IsValid() || index < 0 || index >= sequence->GetActionCount()) return {};
    return sequence->GetAction(index);
}

// The list behind the id while an object of its root's open scene holds it.
// A list whose component or object an undo, a delete or a cut took away is
// not edited: a step recorded on it would change nothing the author sees,
// and drop the redo that brings the component back.
Handle<ActionSequence> ResolveSceneSequence(uint64_t id) {
    Handle<ActionSequence> sequence = ResolveId<ActionSequence>(id);
    if (!sequence.IsValid()) return {};
    Handle<Scene> scene = GetCurrentScene(sequence->GetPool());
    if (!scene.IsValid()) return {};
    for (const Handle<GameObject>& object : scene->GetObjects())
        if (object.IsValid() && ObjectHoldsSequence(*object, *sequence)) return sequence;
    return {};
}

// A refused input is logged once, naming the command and the value.
bool KnownSequence(const char* command, const Handle<ActionSequence>& sequence, uint64_t id) {
    if (sequence.IsValid()) return true;
    if (ResolveId<ActionSequence>(id).IsValid())
        PL_LOG("%s: action sequence %llu is held by no object of the open scene; nothing changed", command,
               static_cast<unsigned long long>(id));
    else
        PL_LOG("%s: no action sequence has the id %llu", command, static_cast<unsigned long long>(id));
    return false;
}
// While a game runs the current root is the game's: a change to a list of
// the editor's scene would take no undo step and no edited mark, and the
// game would not see it. Only the running game's own lists change then.
bool ChangeableNow(const char* command, const Handle<ActionSequence>& sequence) {
    const Handle<AppRoot> root = CurrentRoot();
    if (!sequence.IsValid() || (root.IsValid() && root->GetPool() == sequence->GetPool())) return true;
    PL_LOG("%s: action sequence %llu is the editor's and a game is running; nothing changed", command,
           static_cast<unsigned long long>(sequence.GetId()));
    return false;
}
bool InRange(const char* command, int32_t index, int32_t last) {
    const bool inside = index >= 0 && index <= last;
    if (!inside) PL_LOG("%s: index %d is outside 0 .. %d", command, index, last);
    return inside;
}
// The action at the index, or empty after a warning.
Handle<Action> RequireAction(const char* command, const Handle<ActionSequence>& sequence, uint64_t id, int32_t index) {
    if (!KnownSequence(command, sequence, id) || !InRange(command, index, sequence->GetActionCount() - 1)) return {};
    return sequence->GetAction(index);
}

// Whether the sequence is one the action holds, at any depth. Walks with
// its own stack: nesting depth is the author's.
bool HoldsSequence(const Handle<Action>& action, const Handle<ActionSequence>& sequence) {
    std::vector<Handle<Action>> pending{action};
    std::vector<Handle<ActionSequence>> children;
    while (!pending.empty()) {
        Handle<Action> next = pending.back();
        pending.pop_back();
        if (!next.IsValid()) continue;
        children.clear();
        next->GetChildSequences(children);
        for (const Handle<ActionSequence>& child : children) {
            if (!child.IsValid()) continue;
            if (child == sequence) return true;
            for (int32_t i = 0; i < child->GetActionCount(); ++i)
                pending.push_back(child->GetAction(i));
        }
    }
    return false;
}

// The action as the scene file holds it.
std::vector<uint8_t> StoredForm(const Action& action) {
    Handle<Archive> archive = NewObject<Archive>(action.GetPool());
    action.Write(archive, -1, false);
    uint64_t size = 0;
    uint8_t* bytes = archive->Write(&size);
    std::vector<uint8_t> form(bytes, bytes ? bytes + size : bytes);
    FreeStorageBuffer(bytes);
    return form;
}

// The object of the open scene that holds the list.
Handle<GameObject> ListOwner(const ActionSequence& sequence) {
    Handle<Scene> scene = GetCurrentScene(sequence.GetPool());
    if (!scene.IsValid()) return {};
    for (const Handle<GameObject>& object : scene->GetObjects())
        if (object.IsValid() && ObjectHoldsSequence(*object, sequence)) return object;
    return {};
}

// Inserts the action before the index and records it as added.
void InsertRecorded(const char* verb, const Handle<Action>& action, const Handle<ActionSequence>& sequence,
                    int32_t index) {
    sequence->InsertAction(action, index);
    const ActionFieldSet* view = sequence->ExportFields();
    RecordSequenceStep(CurrentRoot(), ActionLabel(verb, view, index), sequence, index, index,
                       UndoChangeActionSequence::kAdded);
}

} // namespace

ActionMenuList* Action_get_menu_list(ActionMenuList* list) {
    if (list) *list = GetActionMenuList();
    return list;
}

ActionFieldSet* Action_get_fields(uint64_t sequenceId) {
    Handle<ActionSequence> sequence = ResolveId<ActionSequence>(sequenceId);
    return sequence.IsValid() ? sequence->ExportFields() : nullptr;
}

void Action_set_fields(ActionFieldSet* view, uint64_t sequenceId) {
    Handle<ActionSequence> sequence = ResolveSceneSequence(sequenceId);
    if (!KnownSequence("Action_set_fields", sequence, sequenceId) || !view ||
        !ChangeableNow("Action_set_fields", sequence))
        return;
    if (!sequence->IsCurrentView(view)) {
        // A view of another sequence, or one the sequence has changed under,
        // would set one class's values on an action of another.
        PL_LOG("Action_set_fields: the view is not sequence %llu's current one; nothing applied",
               static_cast<unsigned long long>(sequenceId));
        return;
    }
    Handle<AppRoot> root = CurrentRoot();
    // The pane hands back every row when one changed; a change with no
    // flag set (its wait toggle) is recorded by no step.
    bool recorded = false;
    bool unrecorded = false;
    for (int32_t i = 0; i < view->count; ++i) {
        Handle<Action> action = sequence->GetAction(i);
        const ClassDescriptor* descriptor = view->classes[i] ? view->classes[i]->descriptor : nullptr;
        FieldValue* values = view->fields[i];
        if (!action.IsValid() || !descriptor || !values) continue;
        const char* changed = FindChangedFieldLabel(descriptor, values);
        // The view's arrays are the actions' own, which reading the values
        // before the edit refreshes: take the edit out first.
        FieldValue* edited = CloneFieldValues(values, descriptor);
        if (!edited) continue;
        FieldValue* before = action->GetFields(true);
        // A number that is not finite is refused (the field keeps the
        // action's own); one typed past a field's range is taken, and shown,
        // at its end.
        KeepFiniteFieldValues(descriptor, edited, before);
        ClampFieldValues(descriptor, edited);
        bool pushed = false;
        if (changed && RecordsSteps(root)) {
            const std::string label = std::string("Change ") + changed;
            Handle<UndoChangeFields> checkpoint =
                CreateUndoChangeFields(StringObject::CreateFromString(root->GetPool(), label), root->GetPool());
            checkpoint->target = Handle<DescribableObject>(action.Get());
            checkpoint->descriptor = descriptor;
            checkpoint->before = before;
            before = nullptr;
            checkpoint->after = CloneFieldValues(edited, descriptor);
            PushCheckpoint(root, checkpoint);
            pushed = true;
        }
        FreeFieldValues(before, descriptor);
        const std::vector<uint8_t> stored = pushed ? std::vector<uint8_t>() : StoredForm(*action);
        action->SetFields(edited);
        FreeFieldValues(edited, descriptor);
        // The own array shows the applied values again, without flags.
        action->GetFields(false);
        ClearChangedFlags(values, descriptor->Count());
        recorded = recorded || pushed;
        unrecorded = unrecorded || (!pushed && StoredForm(*action) != stored);
    }
    // A change no step records is still the edit of a linked copy's list.
    if (unrecorded) MarkObjectEdited(ListOwner(*sequence));
    else if (!recorded && view->count > 0) MarkProjectDirty();
}

ActionFieldSet* Action_add(uint32_t typeCode, uint64_t sequenceId) {
    ReportEditorCommand("Action_add");
    Handle<ActionSequence> sequence = ResolveSceneSequence(sequenceId);
    if (!KnownSequence("Action_add", sequence, sequenceId) || !ChangeableNow("Action_add", sequence)) return nullptr;
    Handle<Action> action = sequence->AddAction(typeCode);
    ActionFieldSet* view = sequence->ExportFields();
    if (!action.IsValid()) {
        PL_LOG("Action_add: no action class has the type code 0x%08x", typeCode);
        return view;
    }
    const int32_t index = view->count - 1;
    RecordSequenceStep(CurrentRoot(), ActionLabel("Add", view, index), sequence, index, index,
                       UndoChangeActionSequence::kAdded);
    return view;
}

ActionFieldSet* Action_move(int32_t from, int32_t to, uint64_t sequenceId) {
    ReportEditorCommand("Action_move");
    Handle<ActionSequence> sequence = ResolveSceneSequence(sequenceId);
    if (!RequireAction("Action_move", sequence, sequenceId, from).IsValid() ||
        !InRange("Action_move", to, sequence->GetActionCount()) || from == to || !ChangeableNow("Action_move", sequence))
        return nullptr;
    // The last action "moved" to the end stays where it is: no step.
    if (to == sequence->GetActionCount() && from == to - 1) return nullptr;
    const int32_t moved = sequence->MoveAction(from, to);
    ActionFieldSet* view = sequence->ExportFields();
    RecordSequenceStep(CurrentRoot(), ActionLabel("Move", view, moved), sequence, from, moved,
                       UndoChangeActionSequence::kMoved);
    return view;
}

ActionFieldSet* Action_delete(int32_t index, uint64_t sequenceId) {
    ReportEditorCommand("Action_delete");
    Handle<ActionSequence> sequence = ResolveSceneSequence(sequenceId);
    if (!RequireAction("Action_delete", sequence, sequenceId, index).IsValid() ||
        !ChangeableNow("Action_delete", sequence))
        return nullptr;
    const ActionFieldSet* before = sequence->ExportFields();
    // Recorded first, so the step holds the action it takes out.
    RecordSequenceStep(CurrentRoot(), ActionLabel("Remove", before, index), sequence, index, index,
                       UndoChangeActionSequence::kDeleted);
    sequence->RemoveAction(index);
    return sequence->ExportFields();
}

ActionFieldSet* Action_move_to_another_sequence(uint64_t sourceId, int32_t sourceIndex, uint64_t destinationId,
                                                int32_t destinationIndex) {
    ReportEditorCommand("Action_move_to_another_sequence");
    Handle<ActionSequence> source = ResolveSceneSequence(sourceId);
    Handle<ActionSequence> destination = ResolveSceneSequence(destinationId);
    const char* command = "Action_move_to_another_sequence";
    Handle<Action> action = RequireAction(command, source, sourceId, sourceIndex);
    if (!action.IsValid() || !KnownSequence(command, destination, destinationId) ||
        !InRange(command, destinationIndex, destination->GetActionCount()) || !ChangeableNow(command, source) ||
        !ChangeableNow(command, destination))
        return nullptr;
    if (source == destination) {
        // Removing first would shift the destination index past the end.
        PL_LOG("%s: both ids name sequence %llu", command, static_cast<unsigned long long>(sourceId));
        return nullptr;
    }
    if (HoldsSequence(action, destination)) {
        PL_LOG("%s: sequence %llu is held by the action moved into it", command,
               static_cast<unsigned long long>(destinationId));
        // The author's own drop: say why nothing moved.
        ShowAlert("The action cannot be moved into a list it holds.",
                  "Drop it into a list outside the action, or move the actions out of it instead.");
        return nullptr;
    }
    source->RemoveAction(sourceIndex);
    destination->InsertAction(action, destinationIndex);
    ActionFieldSet* view = source->ExportFields();
    const ActionFieldSet* destinationView = destination->ExportFields();
    RecordSequenceStep(CurrentRoot(), ActionLabel("Move", destinationView, destinationIndex), source, sourceIndex,
                       destinationIndex, UndoChangeActionSequence::kMovedToOther, destination);
    return view;
}

void Action_copy(int32_t index, uint64_t sequenceId) {
    ReportEditorCommand("Action_copy");
    Handle<Action> action = RequireAction("Action_copy", ResolveId<ActionSequence>(sequenceId), sequenceId, index);
    Handle<Editor> editor = CurrentEditor();
    if (action.IsValid() && editor.IsValid()) editor->CopyAction(action);
}

bool Action_has_clipboard() {
    Handle<Editor> editor = CurrentEditor();
    return editor.IsValid() && editor->actionClipboard.IsValid() && editor->actionClipboard->GetChunkCount() > 0;
}

void Action_paste(int32_t index, uint64_t sequenceId) {
    ReportEditorCommand("Action_paste");
    Handle<ActionSequence> sequence = ResolveSceneSequence(sequenceId);
    Handle<Editor> editor = CurrentEditor();
    if (!KnownSequence("Action_paste", sequence, sequenceId) ||
        !InRange("Action_paste", index, sequence->GetActionCount()) || !editor.IsValid() ||
        !ChangeableNow("Action_paste", sequence))
        return;
    Handle<Action> action = editor->PasteAction();
    if (!action.IsValid()) return;
    InsertRecorded("Paste", action, sequence, index);
}

void Action_duplicate(int32_t index, uint64_t sequenceId) {
    ReportEditorCommand("Action_duplicate");
    Handle<ActionSequence> sequence = ResolveSceneSequence(sequenceId);
    Handle<Action> source = RequireAction("Action_duplicate", sequence, sequenceId, index);
    Handle<Editor> editor = CurrentEditor();
    if (!source.IsValid() || !editor.IsValid() || !ChangeableNow("Action_duplicate", sequence)) return;
    Handle<Action> copy = editor->CloneAction(source);
    if (!copy.IsValid()) return;
    InsertRecorded("Duplicate", copy, sequence, index);
}

const char* Action_get_description(int32_t index, uint64_t sequenceId) {
    Handle<Action> action = ActionAt(ResolveId<ActionSequence>(sequenceId), index);
    if (!action.IsValid()) return nullptr;
    Handle<StringObject> text = action->Describe();
    return text.IsValid() ? text->CStr() : nullptr;
}

const ActionClassInfo* Action_get_class_info(int32_t index, uint64_t sequenceId) {
    Handle<Action> action = ActionAt(ResolveId<ActionSequence>(sequenceId), index);
    return action.IsValid() ? action->GetActionClassInfo() : nullptr;
}

bool Action_sequence_is_in_open_scene(uint64_t sequenceId, uint64_t objectId) {
    if (objectId == 0 || objectId == ~uint64_t{0}) return ResolveSceneSequence(sequenceId).IsValid();
    Handle<ActionSequence> sequence = ResolveId<ActionSequence>(sequenceId);
    return sequence.IsValid() && Object_is_in_open_scene(objectId) &&
           ObjectHoldsSequence(*ResolveSceneObject(objectId), *sequence);
}

ActionSequenceNames ActionLibrary_get_sequence_names(uint64_t objectId) {
    // Refilled at each call; the caller's pointers last until the next one.
    static std::vector<const char*> names;
    names.clear();
    Handle<GameObject> object = ResolveSceneObject(objectId);
    Handle<ActionLibraryComponent> library =
        object.IsValid() ? object->GetComponent<ActionLibraryComponent>() : Handle<ActionLibraryComponent>();
    if (!library.IsValid()) return {nullptr, 0};
    for (const Handle<StringObject>& name : library->names)
        names.push_back(name.IsValid() ? name->CStr() : "");
    return {names.empty() ? nullptr : names.data(), static_cast<int32_t>(names.size())};
}

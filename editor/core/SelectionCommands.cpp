/*
 * Selection commands for the shell, plus one that clears the save slots. Each call looks up its
 * service on the current root and resolves object ids anew, so no handle is kept between calls.
 * Without the service, or with an id that resolves to no object, queries answer 0 or false and
 * changes do nothing.
 */
#include "editor/core/SelectionCommands.h"

#include "editor/core/CommandFrame.h"
#include "editor/core/Commands.h"
#include "editor/core/Editor.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SelectionManager.h"
#include "engine/text/SaveGameManager.h"

using namespace PL;

int32_t Selection_get_count() {
    Handle<SelectionManager> selection = TakeService(CurrentRoot(), &AppRoot::selectionManager);
    return selection.IsValid() ? selection->GetCount() : 0;
}

bool Selection_contains(uint64_t objectId) {
    Handle<SelectionManager> selection = TakeService(CurrentRoot(), &AppRoot::selectionManager);
    Handle<GameObject> object = ResolveSceneObject(objectId);
    return selection.IsValid() && object.IsValid() && selection->IsSelected(object);
}

bool Selection_contains_descendant_of(uint64_t objectId) {
    Handle<SelectionManager> selection = TakeService(CurrentRoot(), &AppRoot::selectionManager);
    Handle<GameObject> ancestor = ResolveSceneObject(objectId);
    if (!selection.IsValid() || !ancestor.IsValid()) return false;
    for (const Handle<GameObject>& selected : selection->GetSelection()) {
        if (!selected.IsValid()) continue;
        // The walk starts at the parent, so a selected object is not its own descendant: with A
        // over B over C and only C selected, A and B give true, C false.
        for (const GameObject* up = selected->GetParent().Get(); up; up = up->GetParent().Get())
            if (up == ancestor.Get()) return true;
    }
    return false;
}

void Selection_set(uint64_t objectId) {
    // Reported before the checks, so a call that changes nothing is counted too.
    ReportEditorCommand("Selection_set");
    Handle<SelectionManager> selection = TakeService(CurrentRoot(), &AppRoot::selectionManager);
    Handle<GameObject> object = ResolveSceneObject(objectId);
    if (selection.IsValid() && object.IsValid()) selection->Select(object);
}

void Selection_add(uint64_t objectId) {
    ReportEditorCommand("Selection_add");
    Handle<SelectionManager> selection = TakeService(CurrentRoot(), &AppRoot::selectionManager);
    Handle<GameObject> object = ResolveSceneObject(objectId);
    if (selection.IsValid() && object.IsValid()) selection->Add(object);
}

void Selection_clear() {
    if (Handle<SelectionManager> selection = TakeService(CurrentRoot(), &AppRoot::selectionManager))
        selection->Clear();
}

void Selection_select_all() {
    // Sends no usage event: selecting is not an edit.
    if (Handle<SelectionManager> selection = TakeService(CurrentRoot(), &AppRoot::selectionManager))
        selection->SelectAll();
}

namespace {
// The one test behind both the query and the delete, so they cannot disagree on the same state.
// The handle is empty without an editor, with nothing selected, under another tool or during a
// drag.
Handle<Editor> DeletingEditor() {
    Handle<AppRoot> root = CurrentRoot();
    Handle<Editor> editor = TakeService(root, &AppRoot::editor);
    Handle<SelectionManager> selection = TakeService(root, &AppRoot::selectionManager);
    if (!editor.IsValid() || !selection.IsValid() || selection->GetCount() == 0) return {};
    if (editor->tool != Editor::kToolSelection || selection->IsDragging()) return {};
    return editor;
}
} // namespace

bool Selection_can_delete() { return DeletingEditor().IsValid(); }

void Selection_delete() {
    ReportEditorCommand("Selection_delete");
    // Tested again here, since the state may have changed after the shell last asked.
    if (Handle<Editor> editor = DeletingEditor()) editor->DeleteSelection();
}

void SaveGame_delete_all() {
    Handle<AppRoot> root = CurrentRoot();
    // The pool is taken from the same root the manager was found on.
    if (Handle<SaveGameManager> saves = TakeService(root, &AppRoot::saveGameManager))
        saves->ClearAllSlots(root->GetPool());
}

#include "editor/core/SelectionCommands.h"

#include "editor/core/CommandFrame.h"
#include "editor/core/Commands.h"
#include "editor/core/Editor.h"
#include "engine/scene/SelectionManager.h"
#include "engine/text/SaveGameManager.h"

using namespace PL;

int32_t Selection_get_count() {
    Handle<SelectionManager> selection = TakeService(CurrentRoot(), &AppRoot::selectionManager);
    return selection.IsValid() ? selection->GetCount() : 0;
}

void Selection_select_all() {
    ReportEditorCommand("Selection_select_all");
    if (Handle<SelectionManager> selection = TakeService(CurrentRoot(), &AppRoot::selectionManager))
        selection->SelectAll();
}

namespace {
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
    if (Handle<Editor> editor = DeletingEditor()) editor->DeleteSelection();
}

void SaveGame_delete_all() {
    ReportEditorCommand("SaveGame_delete_all");
    Handle<AppRoot> root = CurrentRoot();
    if (Handle<SaveGameManager> saves = TakeService(root, &AppRoot::saveGameManager))
        saves->ClearAllSlots(root->GetPool());
}

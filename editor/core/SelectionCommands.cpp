#include "editor/core/SelectionCommands.h"

#include "editor/core/CommandFrame.h"
#include "editor/core/Commands.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SelectionManager.h"
#include "engine/text/SaveGameManager.h"

using namespace PL;

int32_t Selection_get_count() {
    Handle<SelectionManager> selection = TakeService(CurrentRoot(), &AppRoot::selectionManager);
    return selection.IsValid() ? selection->GetCount() : 0;
}

uint64_t Selection_get_object(int32_t n) {
    Handle<SelectionManager> selection = TakeService(CurrentRoot(), &AppRoot::selectionManager);
    if (!selection.IsValid() || n < 0 || n >= selection->GetCount()) return ~uint64_t(0);
    Handle<GameObject> object = selection->GetSelected(n);
    return object.IsValid() ? static_cast<uint64_t>(object->GetId()) : ~uint64_t(0);
}

void Selection_select_all() {
    ReportEditorCommand("Selection_select_all");
    if (Handle<SelectionManager> selection = TakeService(CurrentRoot(), &AppRoot::selectionManager))
        selection->SelectAll();
}

void SaveGame_delete_all() {
    ReportEditorCommand("SaveGame_delete_all");
    Handle<AppRoot> root = CurrentRoot();
    if (Handle<SaveGameManager> saves = TakeService(root, &AppRoot::saveGameManager))
        saves->ClearAllSlots(root->GetPool());
}

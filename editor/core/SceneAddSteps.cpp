/*
 * Finishing steps for a newly added object: one makes it the selection, the other records its
 * creation for undo and reports the document as changed.
 */
#include "editor/core/SceneAddSteps.h"

#include "editor/core/CommandFrame.h"
#include "editor/core/Editor.h"
#include "engine/core/HostHooks.h"
#include "editor/core/ObjectCheckpoints.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SelectionManager.h"

namespace PL {

void SelectOnly(const Handle<AppRoot>& root, const Handle<GameObject>& object) {
    if (Handle<SelectionManager> selection = TakeService(root, &AppRoot::selectionManager)) selection->Select(object);
}

void RecordCreated(const Handle<AppRoot>& root, const Handle<GameObject>& object, const char* label) {
    if (!IsEditorRoot(root)) return;
    Handle<UndoCreateDeleteObject> checkpoint = CreateUndoCreateDeleteObject(label, root->GetPool());
    checkpoint->kind = 0;
    // The object goes in before the push, so the undo manager receives a checkpoint that already
    // holds it.
    checkpoint->AddObject(object);
    PushCheckpoint(root, Handle<UndoManager::Checkpoint>(checkpoint));
    if (root->editor.IsValid()) NotifyDocumentChanged();
}

} // namespace PL

/*
 * Wraps a path point that already exists in a create/delete checkpoint and pushes it to the root
 * found through the object's own pool.
 */
#include "editor/core/PathPointUndo.h"

#include "editor/core/CommandFrame.h"
#include "editor/core/ObjectCheckpoints.h"
#include "engine/core/AppRoot.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/UndoManager.h"

namespace PL {

void RecordPathPointCreation(const Handle<GameObject>& object, const char* label) {
    if (!object.IsValid()) return;
    const Handle<AppRoot> root = GetAppRoot(object->GetPool());
    // Without a root or undo manager the point stays, just with no undo step.
    if (!root.IsValid() || !root->undoManager.IsValid()) return;
    Handle<UndoCreateDeleteObject> checkpoint = CreateUndoCreateDeleteObject(label, object->GetPool());
    checkpoint->AddObject(object);
    PushCheckpoint(root, Handle<UndoManager::Checkpoint>(checkpoint));
}

} // namespace PL

#pragma once
// The steps every command function repeats: report, take the current root,
// take a service, resolve an object id, push a checkpoint.
#include <cstdint>
#include <vector>

#include "editor/core/SnippetCopies.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Handle.h"
#include "engine/scene/UndoManager.h"

namespace PL {

class GameObject;

// The play root while a game runs, else the editor root (made when missing).
inline Handle<AppRoot> CurrentRoot() { return GetCurrentAppRoot(); }

// True when the root is the editor root: only there are checkpoints pushed
// and the project marked dirty.
bool IsEditorRoot(const Handle<AppRoot>& root);

// A new handle to one of the root's services; empty when the root or the
// service is missing (a play root has no undo manager, an editor root no
// sound manager).
template <class T>
Handle<T> TakeService(const Handle<AppRoot>& root, Handle<T> AppRoot::*member) {
    if (!root.IsValid()) return Handle<T>();
    const Handle<T>& service = (*root).*member;
    return service.IsValid() ? service : Handle<T>();
}

// The live object behind a 64-bit id when it is of class T; empty for -1, a
// released object, an id out of the table, or an object of another class
// (a stale id whose slot went to something else).
template <class T>
Handle<T> ResolveId(uint64_t id) {
    Object* object = ObjectTable::Instance().GetObject(static_cast<int64_t>(id));
    T* typed = object ? dynamic_cast<T*>(object) : nullptr;
    return typed ? Handle<T>(typed) : Handle<T>();
}

// ResolveId for objects, and only while the object is in its root's current
// scene: one an undo, a delete or a cut took out is neither shown nor edited,
// though an undo step still holds it.
Handle<GameObject> ResolveSceneObject(uint64_t id);

// True when a checkpoint pushed on the root is kept: it is the editor root
// and has an undo manager. Elsewhere a command only marks the project.
bool RecordsSteps(const Handle<AppRoot>& root);

// Pushes on the root's undo manager when the root is the editor root;
// changes made while a game runs record nothing. An edit the step records of
// a linked copy's content breaks the copy's link in the same step
// (SnippetCopies.h); `edits` adds those the step cannot tell yet (one pushed
// before its change is made).
void PushCheckpoint(const Handle<AppRoot>& root, const Handle<UndoManager::Checkpoint>& checkpoint,
                    const std::vector<EditedObject>& edits = {});

// For commands that change project or scene data without a checkpoint: the
// editor's project counts as unsaved. Nothing while a game runs.
void MarkProjectDirty();
// The same for a change the project file alone holds (a setting, a clock,
// an achievement, a virtual input): unsaved until that file is written.
void MarkProjectSettingsDirty();
// The same for a change of objects: the links of the copies a rebuild would
// take the edits from are broken too, with no step, as the edit has none.
void MarkObjectsEdited(const std::vector<EditedObject>& edits);
void MarkObjectEdited(const Handle<GameObject>& object, CopyEdit what = CopyEdit::kContent);
// For commands that change the editor's own project whichever root is
// current (import settings): it counts as unsaved even while a game runs,
// so Stop and quit still ask to save it.
void MarkEditorProjectDirty();
// The same for the editor's project settings: what only the project file's
// next write clears.
void MarkEditorProjectSettingsDirty();

// Whether a command may store the number: one that is not finite (a typed
// 1e999, inf or nan) is refused, with a log line naming the command.
bool StorableNumber(const char* command, double value);

} // namespace PL

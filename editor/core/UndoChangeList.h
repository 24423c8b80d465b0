#pragma once
// The checkpoint of the list commands: a list created or removed, its rows
// or name changed, or the display order of a database's lists changed.
#include <cstdint>
#include <vector>

#include "editor/core/DisplayOrderCheck.h"
#include "engine/core/Handle.h"
#include "engine/core/StringObject.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/UndoManager.h"
#include "engine/variables/ListDatabase.h"

namespace PL {

class AppRoot;

// The list database of a scope in that root: 0 its current scene's, 1 the
// project's, 3 the object's.
Handle<ListDatabase> FindListDatabase(const Handle<AppRoot>& root, int32_t scope, const Handle<GameObject>& object);
// The live game object behind the id for scope 3; empty otherwise.
Handle<GameObject> ListOwner(int32_t scope, uint64_t objectId);

class UndoChangeList : public UndoManager::Checkpoint {
public:
    enum Kind : int32_t { kCreated = 0, kRemoved = 1, kChanged = 2, kOrderChanged = 3 };

    void SetCreated(uint64_t key, int32_t scope, uint64_t objectId);
    // Both capture the list's rows and name as the state before; a removal
    // also records the list's display position.
    void SetRemoved(uint64_t key, int32_t scope, uint64_t objectId);
    void SetChanged(uint64_t key, int32_t scope, uint64_t objectId);
    void CaptureAfter();
    void SetOrders(int32_t scope, uint64_t objectId, const uint64_t* keysBefore, const char* const* namesBefore,
                   int32_t countBefore, const uint64_t* keysAfter, const char* const* namesAfter, int32_t countAfter,
                   const int32_t* beforeRows = nullptr);
    // The recorded scope's database; for scope 3 the recorded object's, and
    // none once it left the current scene.
    Handle<ListDatabase> GetDatabase() const;

    void Undo() override;
    void Redo() override;

    int32_t kind = kChanged;
    uint64_t key = 0;
    int32_t scope = 0;
    uint64_t objectId = 0;
    Handle<GameObject> owner; // scope 3
    ListDatabase::Rows rowsBefore, rowsAfter;
    Handle<StringObject> nameBefore, nameAfter;
    int32_t position = -1; // kind 1: the list's display position
    // Kind 2 of a linked list: the checksum of its file's text the rows
    // before and after stand over (ListDatabase::GetRowsOver).
    uint64_t rowsOver = 0;
    // The display orders before and after (id 0 stands for a folder row).
    StoredDisplayOrders orders;

private:
    void SetTarget(int32_t kind, uint64_t key, int32_t scope, uint64_t objectId);
    void Capture(ListDatabase::Rows& rows, Handle<StringObject>& name) const;
    void NoteRowsOver();
    void Apply(const Handle<ListDatabase>& database, const ListDatabase::Rows& rows,
               const Handle<StringObject>& name) const;
};

Handle<UndoChangeList> CreateUndoChangeList(const char* label, int32_t pool);

} // namespace PL

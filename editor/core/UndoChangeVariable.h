#pragma once
// The checkpoint of the variable commands: a variable added, deleted,
// given a value or a name, or the display order changed.
#include <cstdint>
#include <vector>

#include "editor/core/DisplayOrderCheck.h"
#include "engine/core/Handle.h"
#include "engine/core/StringObject.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/UndoManager.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {

class AppRoot;

// The database of a scope in that root: 0 its current scene's, 1 the
// project's, 2 the system variables, 3 the one selected object's.
Handle<VariableDatabase> FindVariableDatabase(const Handle<AppRoot>& root, int32_t scope);
// The selected object when exactly one is selected.
Handle<GameObject> SelectedVariableOwner(const Handle<AppRoot>& root);

class UndoChangeVariable : public UndoManager::Checkpoint {
public:
    enum Kind : int32_t { kAdded = 0, kDeleted = 1, kValueChanged = 2, kRenamed = 3, kOrderChanged = 4 };

    // Scope 3 also records the selected object: undo acts on its variables
    // whatever is selected by then.
    void Set(uint64_t id, const char* name, int32_t kind, int32_t scope, double value);
    void SetNewName(const char* name);
    // Kind 4; keeps both orders, as StoredDisplayOrders says.
    void SetOrders(int32_t scope, const uint64_t* idsBefore, const char* const* namesBefore, int32_t countBefore,
                   const uint64_t* idsAfter, const char* const* namesAfter, int32_t countAfter,
                   const int32_t* beforeRows = nullptr);
    // The recorded scope's database in the editor root; for scope 3 the
    // recorded object's, and none once it left the current scene.
    Handle<VariableDatabase> GetDatabase() const;

    void Undo() override;
    void Redo() override;

    uint64_t variableId = 0;
    int32_t kind = kAdded;
    double value = 0.0;
    double newValue = 0.0;
    Handle<StringObject> name;
    Handle<StringObject> newName;
    int32_t scope = 0;
    Handle<GameObject> owner; // scope 3
    // Display position of a deleted variable (-1 when unknown).
    int32_t position = -1;
    // The display orders before and after (id 0 stands for a folder row).
    StoredDisplayOrders orders;

private:
    void CaptureOwner();
};

Handle<UndoChangeVariable> CreateUndoChangeVariable(const char* label, int32_t pool);

} // namespace PL

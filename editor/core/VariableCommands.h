#pragma once
// The variables pane's and the variable pickers' commands. A scope code
// picks the database: 0 the current scene's, 1 the project's, 2 the system
// variables, 3 the one selected object's (none unless exactly one object is
// selected). Each works on the current root and pushes its checkpoint only
// in the editor root.
#include <cstdint>

#include "engine/core/Handle.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {
class UndoChangeVariable;
}

// One row of a listing: a variable's full name (group, '/', name) or a
// folder's name, its id (0 for a folder), its owner's unique id (0 for the
// scene, project and system) and scope. The name is the database's own.
using VariableRecord = PL::VariableInfo;

// Empty when the scope has no database.
PL::Handle<PL::VariableDatabase> Variable_get_database(int32_t scope);
// 0 when the database or the variable is missing.
double Variable_get_value(uint64_t id, int32_t scope);

// The object's own variables (an object id other than 0 and all ones), then
// the scene's, the project's and the system's, each in display order. The
// array is allocated even when empty; free it with Variables_free.
VariableRecord* Variable_get_all(uint64_t objectId, int32_t* count);
// The same with a row of id 0 for every named folder.
VariableRecord* Variable_get_all_with_folders(uint64_t objectId, int32_t* count);
void Variables_free(VariableRecord* records, int32_t count);

// Sets any finite value (one that is not finite is refused); records
// "Change Value" unless the change is below 1e-5 in single precision.
void Variable_set_value(uint64_t id, int32_t scope, double value);
// A new variable at 0, recorded as "Add Variable"; 0 without a database.
// A name the database holds sets that variable to 0 and returns its id,
// recorded as "Change Value" (nothing when it was 0 already).
uint64_t Variable_create(const char* name, int32_t scope);
// "Rename Variable"; a name another variable holds changes nothing.
void Variable_set_name(uint64_t id, int32_t scope, const char* name);
// "Delete Variable".
void Variable_remove(uint64_t id, int32_t scope);
// The pane's reorder, regrouping and deletion. The old order's variables
// must be the database's display order; the new order's variables must be
// distinct, taken from the old one, and drop at most one (the deleted
// one). Records "Delete variable" or "Change variables"; a refused order
// changes nothing and sends no event.
void Variable_reorder(int32_t scope, const uint64_t* oldIds, const char* const* oldNames, int32_t oldCount,
                      const uint64_t* newIds, const char* const* newNames, int32_t newCount);

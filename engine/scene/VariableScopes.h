#pragma once
// Where a variable is looked up: the scopes of objects, scenes and the project.
#include <cstdint>
#include <string_view>

#include "engine/core/Handle.h"

namespace PL {

class GameObject;
class GameObjectReference;
class VariableDatabase;

// The database that has the variable id: the owner object and its ancestors,
// the project, the system variables, then the current scene.
Handle<VariableDatabase> FindOwnerVariableDatabase(uint64_t id, const Handle<GameObjectReference>& ownerReference,
                                                   int32_t pool);

// The database that has a variable of exactly this name: the object's own and
// its ancestors', then the current scene's, the project's and the system
// variables; empty when none has it.
Handle<VariableDatabase> FindVariableDatabase(std::string_view name, const Handle<GameObject>& object, int32_t pool);

// The project's variables of the pool's root; empty without a project.
Handle<VariableDatabase> FindProjectVariables(int32_t pool);

// Hands the value fields and the achievements the lookups above.
void InstallVariableScopes();

} // namespace PL

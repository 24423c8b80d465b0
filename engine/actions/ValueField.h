#pragma once
#include <cstdint>

#include "engine/core/Handle.h"

namespace PL {

class GameObjectReference;
class VariableDatabase;

// A number that is either a constant or bound to a variable. The variable is
// looked up on every use, so a bound field follows the variable's value.
struct ValueField {
    uint64_t variableId = 0; // 0: the field is the constant
    double constant = 0.0;   // kept at 0 while a variable is bound
    // The object whose own variables hold the variable; empty for the scene,
    // project and system scopes.
    Handle<GameObjectReference> owner;

    static constexpr size_t kPackedSize = 16;

    double Evaluate(int32_t pool) const;
    void SetValue(int32_t pool, double value);
    // Binds the field; the constant is left as it is.
    void SetVariable(uint64_t id, const Handle<GameObjectReference>& ownerReference);
    // A non-zero owner id makes (or retargets) the owner reference in the pool.
    void Set(uint64_t id, uint64_t ownerId, int32_t pool, double value);
    // The owner's stored reference value; 0 for a constant or no owner.
    uint64_t GetOwnerId() const;
    bool IsBound() const { return variableId != 0; }

    // The stored form: {variable id, owner id} when bound with an owner, else
    // {variable id, constant bits}.
    void Pack(uint8_t out[kPackedSize]) const;
    // Null data is the constant 0.
    void Unpack(const uint8_t* data, int32_t pool);

    // Owner object and its ancestors, the project, the system variables, then
    // the current scene.
    static Handle<VariableDatabase> FindDatabase(uint64_t id, const Handle<GameObjectReference>& ownerReference,
                                                 int32_t pool);
};

} // namespace PL

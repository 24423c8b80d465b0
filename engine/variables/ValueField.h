#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/core/Handle.h"

namespace PL {

class GameObjectReference;
class VariableDatabase;
struct FieldDescriptor;
struct FieldValue;

// A number that is either a constant or bound to a variable. The variable is
// looked up on every use, so a bound field follows the variable's value.
struct ValueField {
    uint64_t variableId = 0; // 0: the field is the constant
    double constant = 0.0;   // kept at 0 while a variable is bound
    // The object whose own variables hold the variable; empty for the scene,
    // project and system scopes.
    Handle<GameObjectReference> owner;

    static constexpr size_t kPackedSize = 16;

    // A field that is the constant value.
    static ValueField Constant(double value) {
        ValueField field;
        field.constant = value;
        return field;
    }

    double Evaluate(int32_t pool) const;
    void SetValue(int32_t pool, double value);
    // Binds the field; the constant is left as it is.
    void SetVariable(uint64_t id, const Handle<GameObjectReference>& ownerReference);
    // A non-zero owner id makes (or retargets) the owner reference in the pool.
    void Set(uint64_t id, uint64_t ownerId, int32_t pool, double value);
    // The owner's stored reference value; 0 for a constant or no owner.
    uint64_t GetOwnerId() const;
    bool IsBound() const { return variableId != 0; }

    // The bound variable's full name; null for a constant or when no
    // database holds it.
    const char* GetVariableName(int32_t pool) const;

    // The stored form: {variable id, owner id} when bound with an owner,
    // {variable id, 0} when bound without one, else {0, constant bits}.
    void Pack(uint8_t out[kPackedSize]) const;
    // Null data, or fewer than kPackedSize bytes, is the constant 0. In the
    // editor root an owner-less variable id goes through the variable-id remap.
    void Unpack(const uint8_t* data, size_t size, int32_t pool);

    // Into and out of a field-value entry; the constant travels as an
    // integer for INTEGER fields and as a float for every other kind.
    void ExportField(FieldValue& entry, const FieldDescriptor& descriptor) const;
    void ImportField(const FieldValue& entry, const FieldDescriptor& descriptor, int32_t pool);

    // The editor's remap of variable ids read in its root (pasted fields
    // follow the scene they land in); identity until one is installed.
    using VariableIdRemap = uint64_t (*)(uint64_t id);
    static void SetVariableIdRemap(VariableIdRemap remap);
    static uint64_t RemapVariableId(uint64_t id);

    // Owner object and its ancestors, the project, the system variables, then
    // the current scene. The scopes live with the scenes above; the scene side
    // installs the lookup, and without one no database is found.
    static Handle<VariableDatabase> FindDatabase(uint64_t id, const Handle<GameObjectReference>& ownerReference,
                                                 int32_t pool);
    using DatabaseLookup = Handle<VariableDatabase> (*)(uint64_t id, const Handle<GameObjectReference>& ownerReference,
                                                        int32_t pool);
    static void SetDatabaseLookup(DatabaseLookup lookup);

private:
    // A bound field's constant is 0; the owner reference is dropped for
    // owner 0, else retargeted (or made in the pool).
    void BindOwner(uint64_t ownerId, int32_t pool);
};

} // namespace PL

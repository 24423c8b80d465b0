/*
 * Reads and writes a number that is either held inline or kept in a variable database. Id 0
 * selects the inline constant; any other id goes through FindDatabase, which passes the id, owner
 * reference and pool to an installed function, so a field never keeps a database handle between
 * uses. The same split decides what the packed bytes and the field-value entry carry. Until a
 * lookup is installed, bound fields read 0 and writes to them are dropped.
 */
#include "engine/variables/ValueField.h"

#include <cstring>

#include "engine/core/AppRoot.h"
#include "engine/core/Fields.h"
#include "engine/core/GameObjectReference.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {

namespace {
// Shared by every field in the process; installing null brings back the default behaviour.
ValueField::VariableIdRemap g_remap = nullptr;
ValueField::DatabaseLookup g_databaseLookup = nullptr;
} // namespace

void ValueField::SetVariableIdRemap(VariableIdRemap remap) { g_remap = remap; }

uint64_t ValueField::RemapVariableId(uint64_t id) { return g_remap ? g_remap(id) : id; }

double ValueField::Evaluate(int32_t pool) const {
    if (variableId == 0) return constant;
    Handle<VariableDatabase> database = FindDatabase(variableId, owner, pool);
    return database.IsValid() ? database->GetValue(variableId) : 0.0;
}

// A bound field writes through to the variable, so other fields bound to it read the new value
// too, and SetValueById runs the variable's setter and change callback.
void ValueField::SetValue(int32_t pool, double value) {
    if (variableId == 0) {
        constant = value;
        return;
    }
    Handle<VariableDatabase> database = FindDatabase(variableId, owner, pool);
    if (database.IsValid()) database->SetValueById(variableId, value);
}

// Shares the caller's reference instead of making one, so a later BindOwner on this field
// retargets it for the caller as well.
void ValueField::SetVariable(uint64_t id, const Handle<GameObjectReference>& ownerReference) {
    variableId = id;
    owner = ownerReference;
}

void ValueField::Set(uint64_t id, uint64_t ownerId, int32_t pool, double value) {
    variableId = id;
    // The owner handle stays in place here, which is why GetOwnerId checks the id before trusting
    // it.
    if (id == 0) {
        constant = value;
        return;
    }
    BindOwner(ownerId, pool);
}

void ValueField::BindOwner(uint64_t ownerId, int32_t pool) {
    constant = 0.0;
    if (ownerId == 0) {
        owner = Handle<GameObjectReference>();
    } else if (owner.IsValid()) {
        // Retargeted, not replaced: whoever holds the reference follows.
        owner->SetValue(ownerId);
    } else {
        owner = GameObjectReference::Create(ownerId, pool);
    }
}

uint64_t ValueField::GetOwnerId() const {
    return variableId != 0 && owner.IsValid() ? owner->GetValue() : 0;
}

// The text belongs to the database's record: a rename or removal of the variable ends its life.
const char* ValueField::GetVariableName(int32_t pool) const {
    if (variableId == 0) return nullptr;
    Handle<VariableDatabase> database = FindDatabase(variableId, owner, pool);
    return database.IsValid() ? database->GetName(variableId) : nullptr;
}

// The first word tells how to read the second. A constant 1.5 packs as 0, then 0x3FF8000000000000;
// copying bits keeps -0 and NaN intact.
void ValueField::Pack(uint8_t out[kPackedSize]) const {
    std::memcpy(out, &variableId, sizeof(variableId));
    uint64_t word = 0;
    if (variableId == 0) {
        std::memcpy(&word, &constant, sizeof(word));
    } else if (owner.IsValid()) {
        word = owner->GetValue();
    }
    // A bound field without owner stores 0 whatever its constant held, so it
    // never reads back with an owner that does not exist.
    std::memcpy(out + 8, &word, sizeof(word));
}

void ValueField::Unpack(const uint8_t* data, size_t size, int32_t pool) {
    // Everything is reset first, so a reused field keeps nothing old when the data is too short.
    // The old reference is let go, not retargeted, leaving its other holders alone.
    owner = Handle<GameObjectReference>();
    constant = 0.0;
    variableId = 0;
    if (!data || size < kPackedSize) return;
    std::memcpy(&variableId, data, sizeof(variableId));
    if (variableId == 0) {
        std::memcpy(&constant, data + 8, sizeof(constant));
        return;
    }
    uint64_t ownerId;
    std::memcpy(&ownerId, data + 8, sizeof(ownerId));
    if (ownerId != 0) {
        // Made through Create, so the reading's reference monitor can retarget it.
        owner = GameObjectReference::Create(ownerId, pool);
        return;
    }
    Handle<AppRoot> root = GetAppRoot(pool);
    if (root.IsValid() && root->mode == AppRoot::kModeEditor) variableId = RemapVariableId(variableId);
}

void ValueField::ExportField(FieldValue& entry, const FieldDescriptor& descriptor) const {
    entry.boundVariable = variableId;
    entry.constantOnly = 0;
    if (variableId != 0) {
        entry.value.i = 0;
        entry.boundVariableOwner = owner.IsValid() ? owner->GetValue() : 0;
        return;
    }
    // The range tests precede the cast because converting an out-of-range double is undefined. 2.9
    // gives 2, -2.9 gives -2, 3e9 gives INT32_MAX; NaN fails every comparison and gives 0.
    if (descriptor.kind == FieldKind::INTEGER) {
        // Truncated toward zero; out-of-range values are clamped.
        entry.value.i = constant >= 2147483647.0   ? INT32_MAX
                        : constant <= -2147483648.0 ? INT32_MIN
                        : constant == constant      ? static_cast<int32_t>(constant)
                                                    : 0;
    } else {
        // Precision beyond a float is lost: 16777217 comes back as 16777216.
        entry.value.f = static_cast<float>(constant);
    }
    entry.boundVariableOwner = 0;
}

// The descriptor must have the kind used for the export, as it picks which member of the value is
// read.
void ValueField::ImportField(const FieldValue& entry, const FieldDescriptor& descriptor, int32_t pool) {
    variableId = entry.boundVariable;
    if (variableId != 0) {
        BindOwner(entry.boundVariableOwner, pool);
        return;
    }
    constant = descriptor.kind == FieldKind::INTEGER ? static_cast<double>(entry.value.i)
                                                     : static_cast<double>(entry.value.f);
}

void ValueField::SetDatabaseLookup(DatabaseLookup lookup) { g_databaseLookup = lookup; }

Handle<VariableDatabase> ValueField::FindDatabase(uint64_t id, const Handle<GameObjectReference>& ownerReference,
                                                  int32_t pool) {
    return g_databaseLookup ? g_databaseLookup(id, ownerReference, pool) : Handle<VariableDatabase>();
}

} // namespace PL

/*
 * Implements a number that is either a constant or a link to a variable, with variableId 0 marking
 * the constant. Reads and writes of a linked field look up the database afresh through
 * FindDatabase, so no database pointer is kept between calls. Pack and Unpack carry the field
 * through saves as two 8-byte words, ExportField and ImportField through field entries. A separate
 * function at the end finds a database by variable name instead of id.
 */
#include "engine/actions/ValueField.h"

#include <cstring>

#include "engine/core/AppRoot.h"
#include "engine/core/Fields.h"
#include "engine/core/GameObjectReference.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/text/VariableDatabase.h"

namespace PL {

namespace {
// One hook shared by every field in the process; while it is null, ids pass through unchanged.
ValueField::VariableIdRemap g_remap = nullptr;
} // namespace

void ValueField::SetVariableIdRemap(VariableIdRemap remap) { g_remap = remap; }

uint64_t ValueField::RemapVariableId(uint64_t id) { return g_remap ? g_remap(id) : id; }

double ValueField::Evaluate(int32_t pool) const {
    if (variableId == 0) return constant;
    Handle<VariableDatabase> database = FindDatabase(variableId, owner, pool);
    // A linked variable whose database is not found reads as 0, not as the constant.
    return database.IsValid() ? database->GetValue(variableId) : 0.0;
}

void ValueField::SetValue(int32_t pool, double value) {
    if (variableId == 0) {
        constant = value;
        return;
    }
    Handle<VariableDatabase> database = FindDatabase(variableId, owner, pool);
    // Without a database the value is dropped; the constant is not used as a substitute.
    if (database.IsValid()) database->SetValueById(variableId, value);
}

// Keeps the reference handle it is given, where Set retargets or creates one. The constant stays
// but is not read while variableId is nonzero.
void ValueField::SetVariable(uint64_t id, const Handle<GameObjectReference>& ownerReference) {
    variableId = id;
    owner = ownerReference;
}

void ValueField::Set(uint64_t id, uint64_t ownerId, int32_t pool, double value) {
    variableId = id;
    // The old owner may stay behind on a constant field: GetOwnerId, Pack and ExportField test
    // variableId before looking at it.
    if (id == 0) {
        constant = value;
        return;
    }
    constant = 0.0;
    if (ownerId == 0) {
        owner = Handle<GameObjectReference>();
    } else if (owner.IsValid()) {
        owner->SetValue(ownerId);
    } else {
        owner = GameObjectReference::Create(ownerId, pool);
    }
}

uint64_t ValueField::GetOwnerId() const {
    return variableId != 0 && owner.IsValid() ? owner->GetValue() : 0;
}

const char* ValueField::GetVariableName(int32_t pool) const {
    if (variableId == 0) return nullptr;
    Handle<VariableDatabase> database = FindDatabase(variableId, owner, pool);
    return database.IsValid() ? database->GetName(variableId) : nullptr;
}

// The first word is the variable id, the second the constant's bits or the owner's id. A constant
// 2.5 packs as a zero word followed by the 8 bytes of the double.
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
    // Everything is reset before the size check, so null or short data leaves a constant 0 and not
    // a mix of old and new.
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
    // Only ids without an owner get here, and only the editor remaps them; a field with an owner
    // has returned above with its id as saved.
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
    // The range tests come before the cast, since converting an out-of-range double to int32_t is
    // undefined. So 2.9 gives 2, -2.9 gives -2 and 3e9 gives INT32_MAX; NaN is not equal to itself
    // and falls through to 0.
    if (descriptor.kind == FieldKind::INTEGER) {
        // Truncated toward zero; out-of-range values are clamped.
        entry.value.i = constant >= 2147483647.0   ? INT32_MAX
                        : constant <= -2147483648.0 ? INT32_MIN
                        : constant == constant      ? static_cast<int32_t>(constant)
                                                    : 0;
    } else {
        entry.value.f = static_cast<float>(constant);
    }
    entry.boundVariableOwner = 0;
}

void ValueField::ImportField(const FieldValue& entry, const FieldDescriptor& descriptor, int32_t pool) {
    variableId = entry.boundVariable;
    if (variableId != 0) {
        constant = 0.0;
        if (entry.boundVariableOwner == 0) {
            owner = Handle<GameObjectReference>();
        } else if (owner.IsValid()) {
            owner->SetValue(entry.boundVariableOwner);
        } else {
            owner = GameObjectReference::Create(entry.boundVariableOwner, pool);
        }
        return;
    }
    // The kind must be the one used for the export, as it selects which member holds the number.
    // Other kinds pass through float, so a constant 0.1 comes back as about 0.1000000015.
    constant = descriptor.kind == FieldKind::INTEGER ? static_cast<double>(entry.value.i)
                                                     : static_cast<double>(entry.value.f);
}

// Searches from the nearest holder outward: the owner object and its parents, then the project's
// variables, then the system variables. Objects without a database are passed over.
Handle<VariableDatabase> ValueField::FindDatabase(uint64_t id, const Handle<GameObjectReference>& ownerReference,
                                                  int32_t pool) {
    Handle<Scene> scene = GetCurrentScene(pool);
    if (ownerReference.IsValid() && scene.IsValid()) {
        Handle<GameObject> object = scene->FindObjectById(ownerReference->GetValue());
        int steps = 0;
        // The step limit ends the walk even if the parent links form a loop.
        while (object.IsValid() && steps++ < 100000) {
            const Handle<VariableDatabase>& database = object->GetVariables();
            if (database.IsValid() && database->HasVariable(id)) return database;
            object = object->GetParent();
        }
    }
    Handle<AppRoot> root = GetAppRoot(pool);
    if (root.IsValid() && root->project.IsValid()) {
        const Project& project = *root->project;
        if (project.variables.IsValid() && project.variables->HasVariable(id)) return project.variables;
        if (project.systemVariables.IsValid() && project.systemVariables->HasVariable(id)) {
            return project.systemVariables;
        }
    }
    // The scene answers last, without being asked whether it has the id.
    return scene.IsValid() ? scene->GetVariables() : Handle<VariableDatabase>();
}

// Looks up by name, starting from an object handle rather than a reference. Here the scene is
// asked before the project and must really have the name; if nobody has it the result is an empty
// handle, not the scene's database.
Handle<VariableDatabase> FindVariableDatabase(std::string_view name, const Handle<GameObject>& object, int32_t pool) {
    Handle<GameObject> walk = object;
    for (int steps = 0; walk.IsValid() && steps < 100000; ++steps) {
        const Handle<VariableDatabase>& database = walk->GetVariables();
        if (!database.IsValid()) break;
        if (database->HasVariableNamed(name)) return database;
        walk = walk->GetParent();
    }
    Handle<Scene> scene = GetCurrentScene(pool);
    if (scene.IsValid() && scene->GetVariables().IsValid() && scene->GetVariables()->HasVariableNamed(name)) {
        return scene->GetVariables();
    }
    Handle<AppRoot> root = GetAppRoot(pool);
    if (!root.IsValid() || !root->project.IsValid()) return {};
    const Project& project = *root->project;
    if (project.variables.IsValid() && project.variables->HasVariableNamed(name)) return project.variables;
    if (project.systemVariables.IsValid() && project.systemVariables->HasVariableNamed(name)) {
        return project.systemVariables;
    }
    return {};
}

} // namespace PL

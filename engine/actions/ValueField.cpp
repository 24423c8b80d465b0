#include "engine/actions/ValueField.h"

#include <cstring>

#include "engine/core/AppRoot.h"
#include "engine/core/GameObjectReference.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/text/VariableDatabase.h"

namespace PL {

double ValueField::Evaluate(int32_t pool) const {
    if (variableId == 0) return constant;
    Handle<VariableDatabase> database = FindDatabase(variableId, owner, pool);
    return database.IsValid() ? database->GetValue(variableId) : 0.0;
}

void ValueField::SetValue(int32_t pool, double value) {
    if (variableId == 0) {
        constant = value;
        return;
    }
    Handle<VariableDatabase> database = FindDatabase(variableId, owner, pool);
    if (database.IsValid()) database->SetValueById(variableId, value);
}

void ValueField::SetVariable(uint64_t id, const Handle<GameObjectReference>& ownerReference) {
    variableId = id;
    owner = ownerReference;
}

void ValueField::Set(uint64_t id, uint64_t ownerId, int32_t pool, double value) {
    variableId = id;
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

void ValueField::Pack(uint8_t out[kPackedSize]) const {
    std::memcpy(out, &variableId, sizeof(variableId));
    if (variableId != 0 && owner.IsValid()) {
        const uint64_t ownerId = owner->GetValue();
        std::memcpy(out + 8, &ownerId, sizeof(ownerId));
    } else {
        std::memcpy(out + 8, &constant, sizeof(constant));
    }
}

void ValueField::Unpack(const uint8_t* data, int32_t pool) {
    owner = Handle<GameObjectReference>();
    constant = 0.0;
    variableId = 0;
    if (!data) return;
    std::memcpy(&variableId, data, sizeof(variableId));
    if (variableId == 0) {
        std::memcpy(&constant, data + 8, sizeof(constant));
        return;
    }
    uint64_t ownerId;
    std::memcpy(&ownerId, data + 8, sizeof(ownerId));
    // Made through Create, so the reading's reference monitor can retarget it.
    if (ownerId != 0) owner = GameObjectReference::Create(ownerId, pool);
}

Handle<VariableDatabase> ValueField::FindDatabase(uint64_t id, const Handle<GameObjectReference>& ownerReference,
                                                  int32_t pool) {
    Handle<Scene> scene = GetCurrentScene(pool);
    if (ownerReference.IsValid() && scene.IsValid()) {
        Handle<GameObject> object = scene->FindObjectById(ownerReference->GetValue());
        int steps = 0;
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

} // namespace PL

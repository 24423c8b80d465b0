#include "engine/scene/VariableScopes.h"

#include "engine/core/AppRoot.h"
#include "engine/core/GameObjectReference.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/variables/AchievementManager.h"
#include "engine/variables/ValueField.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {

Handle<VariableDatabase> FindOwnerVariableDatabase(uint64_t id, const Handle<GameObjectReference>& ownerReference,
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

Handle<VariableDatabase> FindProjectVariables(int32_t pool) {
    Handle<AppRoot> root = HasAppRoot(pool) ? GetAppRoot(pool) : Handle<AppRoot>();
    return root.IsValid() && root->project.IsValid() ? root->project->variables : Handle<VariableDatabase>();
}

void InstallVariableScopes() {
    ValueField::SetDatabaseLookup(&FindOwnerVariableDatabase);
    AchievementManager::SetProjectVariablesLookup(&FindProjectVariables);
}

} // namespace PL

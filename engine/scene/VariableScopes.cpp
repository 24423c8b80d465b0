/*
 * Finds the variable database that answers for a variable, by id or by name, by trying scopes in a
 * given order. Both finders share WalkScopes but treat the scene differently: the id lookup leaves
 * it out of the walk and returns it last, untested, while the name lookup searches it after the
 * objects and gives an empty handle on a miss. InstallVariableScopes registers the id lookup with
 * ValueField and the project lookup with AchievementManager, so it has to run before either can
 * use them.
 */
#include "engine/scene/VariableScopes.h"

#include <initializer_list>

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

namespace {

enum class Scope { kObjects, kScene, kProject, kSystem };

// The first database, in the given order of scopes, that has the variable:
// the object and its ancestors, the current scene, the project, the system
// variables. Objects without a database are passed over.
template <class Has>
Handle<VariableDatabase> WalkScopes(std::initializer_list<Scope> order, const Handle<GameObject>& object,
                                    const Handle<Scene>& scene, int32_t pool, Has has) {
    // The root is looked up only when a project scope is reached.
    Handle<AppRoot> root;
    // Stays null without a root or a project, and both project scopes are then passed over.
    const Project* project = nullptr;
    for (Scope scope : order) {
        if ((scope == Scope::kProject || scope == Scope::kSystem) && !root.IsValid()) {
            root = GetAppRoot(pool);
            project = root.IsValid() && root->project.IsValid() ? root->project.Get() : nullptr;
        }
        if (scope == Scope::kObjects) {
            Handle<GameObject> walk = object;
            // Bounded: a damaged hierarchy must not loop for ever.
            for (int steps = 0; walk.IsValid() && steps < 100000; ++steps) {
                const Handle<VariableDatabase>& database = walk->GetVariables();
                // The nearest database wins: if an object and its parent both have the variable,
                // the object's own is returned. A database that lacks it does not end the climb.
                if (database.IsValid() && has(*database)) return database;
                walk = walk->GetParent();
            }
            continue;
        }
        // Null means that this scope does not exist here; the walk then goes on to the next one.
        const Handle<VariableDatabase>* database = nullptr;
        if (scope == Scope::kScene && scene.IsValid()) database = &scene->GetVariables();
        if (scope == Scope::kProject && project) database = &project->variables;
        if (scope == Scope::kSystem && project) database = &project->systemVariables;
        if (database && database->IsValid() && has(**database)) return *database;
    }
    return {};
}

} // namespace

Handle<VariableDatabase> FindOwnerVariableDatabase(uint64_t id, const Handle<GameObjectReference>& ownerReference,
                                                   int32_t pool) {
    Handle<Scene> scene = GetCurrentScene(pool);
    // Without a reference, a scene or a matching object the owner is empty, and the walk starts in
    // effect at the project.
    const Handle<GameObject> owner = ownerReference.IsValid() && scene.IsValid()
                                         ? scene->FindObjectById(ownerReference->GetValue())
                                         : Handle<GameObject>();
    Handle<VariableDatabase> found =
        WalkScopes({Scope::kObjects, Scope::kProject, Scope::kSystem}, owner, scene, pool,
                   [id](const VariableDatabase& database) { return database.HasVariable(id); });
    if (found.IsValid()) return found;
    // The scene answers last, without being asked whether it has the id.
    return scene.IsValid() ? scene->GetVariables() : Handle<VariableDatabase>();
}

Handle<VariableDatabase> FindVariableDatabase(std::string_view name, const Handle<GameObject>& object, int32_t pool) {
    // The order decides which variable hides another: a scene variable is found before a project
    // variable of the same name.
    return WalkScopes({Scope::kObjects, Scope::kScene, Scope::kProject, Scope::kSystem}, object, GetCurrentScene(pool),
                      pool, [name](const VariableDatabase& database) { return database.HasVariableNamed(name); });
}

Handle<VariableDatabase> FindProjectVariables(int32_t pool) {
    // HasAppRoot is asked first, so a pool without a root yields an empty handle.
    Handle<AppRoot> root = HasAppRoot(pool) ? GetAppRoot(pool) : Handle<AppRoot>();
    return root.IsValid() && root->project.IsValid() ? root->project->variables : Handle<VariableDatabase>();
}

void InstallVariableScopes() {
    ValueField::SetDatabaseLookup(&FindOwnerVariableDatabase);
    AchievementManager::SetProjectVariablesLookup(&FindProjectVariables);
}

} // namespace PL

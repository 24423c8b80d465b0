/*
 * Edits the current scene's object tree and layer order, records the edits as undo steps, and
 * lists the rows the panes show. Ids are first resolved against the current scene, so stale
 * objects never reach an edit. The layer commands keep a fixed order: capture the state, change
 * the scene, capture again, push the checkpoint. Reparenting instead notes the old parent and
 * index, and fills its checkpoint once the scene has accepted the move.
 */
#include "editor/core/HierarchyCommands.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "editor/core/CommandFrame.h"
#include "editor/core/Commands.h"
#include "editor/core/ObjectCheckpoints.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

using namespace PL;

namespace {

Handle<Scene> CurrentScene() {
    Handle<SceneManager> scenes = TakeService(CurrentRoot(), &AppRoot::sceneManager);
    return scenes.IsValid() ? scenes->GetCurrentScene() : Handle<Scene>();
}

// A live object of the current scene: one held only by a checkpoint or a
// stale pane is left alone.
Handle<GameObject> SceneObject(uint64_t id, const Handle<Scene>& scene) {
    Handle<GameObject> object = ResolveSceneObject(id);
    return object.IsValid() && scene.IsValid() && object->GetScene() == scene ? object : Handle<GameObject>();
}

// A sort key only; the object's layer is not changed. A name starting with "__" adds 10000, so
// such an object on layer 3 ranks 10003, after a plain one on layer 50.
int32_t LayerRank(const GameObject& object) {
    const bool gizmo = object.GetName().IsValid() && std::strncmp(object.GetName()->CStr(), "__", 2) == 0;
    return object.layer + (gizmo ? 10000 : 0);
}

} // namespace

bool Object_set_parent(uint64_t objectId, uint64_t parentId, int32_t position) {
    ReportEditorCommand("Object_set_parent");
    Handle<Scene> scene = CurrentScene();
    Handle<GameObject> object = SceneObject(objectId, scene);
    if (!object.IsValid()) return false;
    // 0 and -1 (the top level) mean no parent; any other id must name an
    // object of the scene.
    const bool topLevel = parentId == 0 || parentId == ~uint64_t{0};
    Handle<GameObject> parent = topLevel ? Handle<GameObject>() : SceneObject(parentId, scene);
    if (!topLevel && !parent.IsValid()) return false;
    // The caller counts from the end of the child list.
    if (parent.IsValid() && position >= 0) {
        // With three children, 1 becomes 2 (before the last child), 3 becomes 0 (the front), and 0
        // becomes 3, which the next check turns into -1. The count includes the object itself when
        // it is already a child here.
        const int32_t n = int32_t(parent->children.size());
        if (n > 0) position = n - position;
    }
    if (parent.IsValid() && (position < 0 || position >= int32_t(parent->children.size()))) position = -1;
    // Read before the move, which changes the parent and index that undo must restore.
    const Handle<GameObject> oldParent = object->GetParent();
    const int32_t oldIndex = oldParent.IsValid() ? std::max(0, oldParent->GetChildIndex(object)) : 0;
    if (!scene->ReparentObject(object, parent, position)) return false;
    const char* label = !parent.IsValid() ? "Remove from Parent" : oldParent.IsValid() ? "Change Parent" : "Parent Object";
    Handle<AppRoot> root = CurrentRoot();
    // Under another root the move still stands and returns true, but leaves no undo step.
    if (IsEditorRoot(root)) {
        Handle<UndoChangeGameObjectParent> checkpoint = CreateUndoChangeGameObjectParent(label, root->GetPool());
        checkpoint->object = object;
        checkpoint->oldParent = oldParent;
        checkpoint->newParent = parent;
        const int32_t newIndex = parent.IsValid() ? std::max(0, parent->GetChildIndex(object)) : 0;
        // Within one parent the move inserts before the child at the index
        // and then closes the gap: going down the list takes one more.
        const bool sameParent = parent.IsValid() && oldParent == parent;
        // Of three children, moving the first to the end reads 0 and 2 and stores 0 and 3; moving
        // the last to the front reads 2 and 0 and stores 3 and 0.
        checkpoint->oldChildIndex = sameParent && oldIndex > newIndex ? oldIndex + 1 : oldIndex;
        checkpoint->newChildIndex = sameParent && newIndex > oldIndex ? newIndex + 1 : newIndex;
        PushCheckpoint(root, checkpoint);
    }
    return true;
}

void Objects_move_to_layer(const uint64_t* ids, int32_t count, int32_t target) {
    Handle<Scene> scene = CurrentScene();
    if (!ids || count <= 0 || !scene.IsValid()) return;
    std::vector<Handle<GameObject>> group;
    // Ids that do not resolve are skipped, and a repeated id counts once.
    for (int32_t i = 0; i < count; ++i)
        if (Handle<GameObject> object = SceneObject(ids[i], scene))
            if (std::find(group.begin(), group.end(), object) == group.end()) group.push_back(object);
    if (group.empty()) return;
    // Stable, so objects of equal rank keep the order the caller listed them in.
    std::stable_sort(group.begin(), group.end(), [](const Handle<GameObject>& a, const Handle<GameObject>& b) {
        return LayerRank(*a) < LayerRank(*b);
    });
    // The object count itself is allowed, as the place after the last object.
    target = std::clamp(target, 0, int32_t(scene->GetObjects().size()));
    Handle<AppRoot> root = CurrentRoot();
    Handle<UndoChangeGameObjectLayer> checkpoint = CreateUndoChangeGameObjectLayer("Change Layer", root->GetPool());
    checkpoint->CaptureBefore();
    scene->MoveObjectsToLayer(group, target);
    checkpoint->CaptureAfter();
    PushCheckpoint(root, checkpoint);
}

void Layer_reorder(const uint64_t* ids, const char* const* paths, int32_t count, int32_t firstLayer) {
    if (count > 0 && (!ids || !paths)) return;
    Handle<AppRoot> root = CurrentRoot();
    Handle<UndoChangeGameObjectPath> checkpoint = CreateUndoChangeGameObjectPath("Move Layer(s)", root->GetPool());
    // Has to precede every change below, since it records the state undo returns to.
    checkpoint->CaptureBefore();
    Handle<Scene> scene = CurrentScene();
    if (!scene.IsValid()) return;
    // The folder rows below put the folders back, so the caller must list every folder it wants to
    // keep.
    scene->ClearFolders();
    for (int32_t i = 0; i < count; ++i) {
        // Folder rows and skipped rows use up a number too: from firstLayer 5, an object, a folder
        // and an object take 5, 6 and 7.
        const int32_t layer = firstLayer + i;
        if (ids[i] == uint64_t(-1)) {
            if (paths[i] && paths[i][0]) scene->AddFolder(paths[i], layer);
            continue;
        }
        Handle<GameObject> object = SceneObject(ids[i], scene);
        if (!object.IsValid()) continue;
        // Only a real change stamps the frame, so an object keeping its number is not marked as
        // changed.
        if (object->layer != layer) {
            object->layer = layer;
            object->layerChanged = GetChangeFrame(object->GetPool());
        }
        if (paths[i]) object->SetLayerPath(paths[i]);
    }
    scene->RenumberLayers();
    checkpoint->CaptureAfter();
    PushCheckpoint(root, checkpoint);
}

void Object_set_layer_path(uint64_t objectId, const char* path) {
    Handle<AppRoot> root = CurrentRoot();
    Handle<Scene> scene = CurrentScene();
    Handle<GameObject> object = SceneObject(objectId, scene);
    if (!object.IsValid() || !path) return;
    Handle<UndoChangeGameObjectPath> checkpoint =
        CreateUndoChangeGameObjectPath("Change Layer Path", root->GetPool());
    checkpoint->CaptureBefore();
    object->SetLayerPath(path);
    checkpoint->CaptureAfter();
    PushCheckpoint(root, checkpoint);
}

void Scene_get_objects(const SceneObjectRow** rows, int32_t* count) {
    // Each output is cleared on its own, so the early return leaves null and 0 even when one
    // pointer is missing.
    if (rows) *rows = nullptr;
    if (count) *count = 0;
    Handle<Scene> scene = CurrentScene();
    if (!scene.IsValid() || !rows || !count) return;
    scene->BuildObjectRows(rows, count);
    if (*count <= 0) *rows = nullptr;
}

void Scene_get_layers(const SceneObjectRow** rows, int32_t* count) {
    if (rows) *rows = nullptr;
    if (count) *count = 0;
    Handle<Scene> scene = CurrentScene();
    if (!scene.IsValid() || !rows || !count) return;
    scene->BuildLayerRows(rows, count);
    if (*count <= 0) *rows = nullptr;
}

/*
 * Puts edited game objects back to their state before or after an edit. A creator makes an empty
 * checkpoint, its maker fills it through capture methods, AddObject, SetRecords or plain fields,
 * and Undo and Redo then write one side or the other through the object handles, passing over a
 * handle that is no longer valid. Creation and deletion keep no two states: they record a tree and
 * take it out of the scene or put it back. Layer and path checkpoints need CaptureBefore ahead of
 * the edit and CaptureAfter behind it, since the second only completes entries the first made.
 */
#include "editor/core/ObjectCheckpoints.h"

#include <algorithm>

#include "engine/core/AppRoot.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace PL {

namespace {

// Checkpoints act on the current scene of the root they were made in.
Handle<Scene> SceneOf(const Object& checkpoint) { return GetCurrentScene(checkpoint.GetPool()); }

// Scale and rotation are recorded in world terms but set as local ones, worked out against the
// parent as it is now: a world scale of 3 under a parent scaled 2 becomes 1.5, and 90 degrees
// under a parent at 30 becomes 60. Position goes in as a world value, pivot and bounds as stored.
void ApplyTransform(GameObject& object, const TransformState& s) {
    object.SetWorldPosition(s.position);
    const Handle<GameObject>& parent = object.GetParent();
    const bool hasParent = parent.IsValid();
    const Vec2 parentScale = hasParent ? parent->GetWorldScale() : Vec2(1.0f, 1.0f);
    // A zero axis on either side keeps the recorded world value as it is.
    const Vec2 local(s.scale.x != 0.0f && parentScale.x != 0.0f ? s.scale.x / parentScale.x : s.scale.x,
                     s.scale.y != 0.0f && parentScale.y != 0.0f ? s.scale.y / parentScale.y : s.scale.y);
    object.SetLocalScale(local);
    object.SetLocalRotation(hasParent ? s.rotation - parent->GetWorldRotation() : s.rotation);
    object.SetPivotOffset(s.pivot);
    object.SetBoundsPoints(s.bounds);
}

template <class T>
Handle<T> Create(const char* label, int32_t pool) {
    return CreateCheckpoint<T>(pool, label);
}

} // namespace

// An invalid handle leaves the state as it was, so a reused state would keep its earlier values.
void CaptureTransformState(TransformState& state, const Handle<GameObject>& object) {
    if (!object.IsValid()) return;
    state.position = object->GetWorldPosition();
    state.scale = object->GetWorldScale();
    state.rotation = object->GetWorldRotation();
    state.pivot = object->pivotOffset;
    state.bounds = object->GetBoundsPoints();
}

// ---------------------------------------------------------------- transform

void UndoChangeTransform::AddObject(const TransformState& before, const TransformState& after,
                                    const Handle<GameObject>& object) {
    entries.push_back({object, before, after});
}

// Entries are applied in the order they were added. ApplyTransform reads the parent's present
// scale and rotation, so a parent recorded together with its child has to be added first.
void UndoChangeTransform::Undo() {
    for (Entry& e : entries)
        if (e.object.IsValid()) ApplyTransform(*e.object, e.before);
}

void UndoChangeTransform::Redo() {
    for (Entry& e : entries)
        if (e.object.IsValid()) ApplyTransform(*e.object, e.after);
}

// ---------------------------------------------------------------- create / delete

bool UndoCreateDeleteObject::MarkRecorded(const Handle<GameObject>& object) {
    // The map serves as a set: the object's id is the key and the stored 0 is not read.
    return m_recorded.Insert(static_cast<uint64_t>(object.GetId()), 0);
}

void UndoCreateDeleteObject::AddObject(const Handle<GameObject>& object) {
    if (!object.IsValid() || !MarkRecorded(object)) return;
    const Handle<GameObject>& parent = object->GetParent();
    // A negative index is raised to 0. A top-level object also gets 0, which Insert does not use
    // because it has no parent to attach to.
    const int32_t index = parent.IsValid() ? std::max(parent->GetChildIndex(object), 0) : 0;
    records.push_back({object, parent.IsValid() ? parent : Handle<GameObject>(), index, true});
    // Depth first, each child after its parent. A paste records every
    // object of a large tree here, so the walk allocates nothing per object.
    std::vector<Handle<GameObject>> stack{object};
    // For A with children B and C, and D under B, the records come out as A, B, C, D: an object's
    // children are all recorded when it is taken off the stack, before any of their own children.
    while (!stack.empty()) {
        // The handle is moved out, not referred to, because the pushes below may reallocate the
        // stack.
        Handle<GameObject> up = std::move(stack.back());
        stack.pop_back();
        const size_t first = stack.size();
        const std::vector<Handle<GameObject>>& children = up->GetChildren();
        for (size_t i = 0; i < children.size(); ++i) {
            const Handle<GameObject>& child = children[i];
            // An object already recorded is not pushed either, so its branch is not walked a
            // second time.
            if (!child.IsValid() || !MarkRecorded(child)) continue;
            // Its place: an earlier entry of the same object would have
            // been recorded first, so this is the first.
            records.push_back({child, up, static_cast<int32_t>(i), false});
            stack.push_back(child);
        }
        // Only the children just pushed are reversed, so the first child is taken next; entries
        // below them still wait their turn.
        std::reverse(stack.begin() + std::ptrdiff_t(first), stack.end());
    }
}

// Works in two passes, objects into the scene first and parents second, so a parent that was
// itself removed is back in the scene before its children are attached.
void UndoCreateDeleteObject::Insert() {
    Handle<Scene> scene = SceneOf(*this);
    if (!scene.IsValid()) return;
    const int64_t sceneId = scene.GetId();
    for (Record& r : records) {
        // An object that is already in this scene is not added again.
        if (r.object.IsValid() && r.object->GetSceneObjectId() != sceneId) scene->AddObject(r.object);
    }
    // Siblings go back lowest place first, so every one lands at its own
    // place whatever else stayed under the parent.
    std::vector<const Record*> attach;
    for (const Record& r : records)
        if (r.object.IsValid() && r.parent.IsValid()) attach.push_back(&r);
    // With X, S, Y under one parent and S left behind, X goes to 0 and then Y to 2, which restores
    // the order; Y first would ask for place 2 beside a single child. Different parents may mix
    // here, as only the order within one parent counts. The pointers hold because records does not
    // grow meanwhile.
    std::stable_sort(attach.begin(), attach.end(),
                     [](const Record* a, const Record* b) { return a->childIndex < b->childIndex; });
    for (const Record* r : attach) r->object->SetParent(r->parent, r->childIndex);
}

void UndoCreateDeleteObject::Remove() {
    Handle<Scene> scene = SceneOf(*this);
    if (!scene.IsValid()) return;
    const int64_t sceneId = scene.GetId();
    // An object's removal takes its descendants along; those already gone
    // are not removed twice.
    for (Record& r : records) {
        if (r.object.IsValid() && r.object->GetSceneObjectId() == sceneId) scene->RemoveObject(r.object);
    }
}

// Any kind other than 0 is treated as a deletion, so its undo inserts.
void UndoCreateDeleteObject::Undo() {
    if (kind == 0) Remove();
    else Insert();
}

void UndoCreateDeleteObject::Redo() {
    if (kind == 0) Insert();
    else Remove();
}

// ---------------------------------------------------------------- flags

void UndoEnableDisableObject::Undo() {
    if (!object.IsValid()) return;
    // Only a flag this step changed is written. With enabled 1 to 1 and locked 0 to 1, undo clears
    // locked and leaves enabled at its present value.
    if (enabledBefore != enabledAfter) object->enabled = enabledBefore;
    if (lockedBefore != lockedAfter) object->locked = lockedBefore;
}

void UndoEnableDisableObject::Redo() {
    if (!object.IsValid()) return;
    if (enabledBefore != enabledAfter) object->enabled = enabledAfter;
    if (lockedBefore != lockedAfter) object->locked = lockedAfter;
}

void UndoChangeObjectFlags::Undo() {
    // The whole word is replaced, so a bit changed outside the undo history since then is
    // overwritten too.
    if (object.IsValid()) object->flags = before;
}

void UndoChangeObjectFlags::Redo() {
    if (object.IsValid()) object->flags = after;
}

// ---------------------------------------------------------------- parent

void UndoChangeGameObjectParent::Undo() {
    if (object.IsValid()) object->SetParent(oldParent, oldChildIndex);
}

void UndoChangeGameObjectParent::Redo() {
    if (object.IsValid()) object->SetParent(newParent, newChildIndex);
}

// ---------------------------------------------------------------- layers

void UndoChangeGameObjectLayer::CaptureBefore() {
    // Entries are appended without clearing, so this runs once per checkpoint. The after value
    // starts equal to the before value.
    Handle<Scene> scene = SceneOf(*this);
    if (!scene.IsValid()) return;
    for (const Handle<GameObject>& object : scene->GetObjects())
        if (object.IsValid()) entries.push_back({object, object->layer, object->layer});
}

// Goes through the captured entries, not the scene, so an object added between the two captures is
// not covered.
void UndoChangeGameObjectLayer::CaptureAfter() {
    for (Entry& e : entries)
        if (e.object.IsValid()) e.after = e.object->layer;
}

void UndoChangeGameObjectLayer::Undo() {
    for (Entry& e : entries)
        if (e.object.IsValid()) SetLayerStamped(*e.object, e.before);
}

void UndoChangeGameObjectLayer::Redo() {
    for (Entry& e : entries)
        if (e.object.IsValid()) SetLayerStamped(*e.object, e.after);
}

// ---------------------------------------------------------------- layer paths

namespace {

// An object without a layer path is recorded with an empty text, which Apply later hands to
// SetLayerPath.
std::string PathOf(const GameObject& object) {
    return object.GetLayerPath().IsValid() ? object.GetLayerPath()->Str() : std::string();
}

// Replaces the list with copies in the scene's own folder order, the order in which Apply adds
// them again.
void CopyFolders(const Scene& scene, std::vector<UndoChangeGameObjectPath::Folder>& out) {
    out.clear();
    for (int32_t i = 0; i < scene.GetFolderCount(); ++i) {
        const char* path = scene.GetFolderPath(i);
        out.push_back({path ? path : "", scene.GetFolderLayer(i)});
    }
}

} // namespace

void UndoChangeGameObjectPath::CaptureBefore() {
    Handle<Scene> scene = SceneOf(*this);
    if (!scene.IsValid()) return;
    // One block of the final size: the layers tab sends every row each time.
    entries.reserve(scene->GetObjects().size());
    for (const Handle<GameObject>& object : scene->GetObjects()) {
        if (!object.IsValid()) continue;
        const std::string path = PathOf(*object);
        entries.push_back({object, path, path, object->layer, object->layer});
    }
    CopyFolders(*scene, foldersBefore);
}

// Until this has run with a current scene, foldersAfter is empty and a redo would leave the scene
// without folders.
void UndoChangeGameObjectPath::CaptureAfter() {
    for (Entry& e : entries) {
        if (!e.object.IsValid()) continue;
        e.pathAfter = PathOf(*e.object);
        e.layerAfter = e.object->layer;
    }
    Handle<Scene> scene = SceneOf(*this);
    if (scene.IsValid()) CopyFolders(*scene, foldersAfter);
}

void UndoChangeGameObjectPath::Apply(bool before) {
    for (Entry& e : entries) {
        if (!e.object.IsValid()) continue;
        e.object->SetLayerPath((before ? e.pathBefore : e.pathAfter).c_str());
        SetLayerStamped(*e.object, before ? e.layerBefore : e.layerAfter);
    }
    Handle<Scene> scene = SceneOf(*this);
    if (!scene.IsValid()) return;
    // The folder list is rebuilt whole, so a folder that is not in the recorded side disappears
    // and the recorded order returns.
    scene->ClearFolders();
    for (const Folder& f : before ? foldersBefore : foldersAfter) scene->AddFolder(f.path.c_str(), f.layer);
}

void UndoChangeGameObjectPath::Undo() { Apply(true); }
void UndoChangeGameObjectPath::Redo() { Apply(false); }

// ---------------------------------------------------------------- inspector record

void UndoChangeObjectInfo::SetRecords(const GameObjectInfo& beforeInfo, const GameObjectInfo& afterInfo) {
    // A null edited name leaves the name as it is.
    const bool renamed = afterInfo.name && (!beforeInfo.name || std::string(beforeInfo.name) != afterInfo.name);
    // "A" to "B" counts as a rename, and so does no name to "A"; "A" to "A" does not. Without a
    // rename both strings stay empty handles and Apply leaves the name alone.
    if (renamed) {
        nameBefore = StringObject::Create(GetPool(), beforeInfo.name ? beforeInfo.name : "");
        nameAfter = StringObject::Create(GetPool(), afterInfo.name ? afterInfo.name : "");
    }
    before = beforeInfo;
    after = afterInfo;
    // Copying a record copies only its text pointers, which belong to the caller and may not last
    // until an undo. They are cleared after the names above were taken.
    before.name = after.name = nullptr;
    before.layerPath = after.layerPath = nullptr;
}

void UndoChangeObjectInfo::Apply(const GameObjectInfo& info, const Handle<StringObject>& name) {
    if (!object.IsValid()) return;
    object->SetInfo(info); // null texts: name and layer path stay
    if (name.IsValid()) object->SetName(name->CStr());
}

void UndoChangeObjectInfo::Undo() { Apply(before, nameBefore); }
void UndoChangeObjectInfo::Redo() { Apply(after, nameAfter); }

// ---------------------------------------------------------------- creators

Handle<UndoChangeTransform> CreateUndoChangeTransform(const char* label, int32_t pool) {
    return Create<UndoChangeTransform>(label, pool);
}
// The kind starts at 0, a creation; the caller sets 1 for a deletion.
Handle<UndoCreateDeleteObject> CreateUndoCreateDeleteObject(const char* label, int32_t pool) {
    return Create<UndoCreateDeleteObject>(label, pool);
}
// The label arrives as a string object, so it is assigned directly instead of going through
// Create, which takes plain text.
Handle<UndoEnableDisableObject> CreateUndoEnableDisableObject(const Handle<StringObject>& label, int32_t pool) {
    Handle<UndoEnableDisableObject> checkpoint = NewObject<UndoEnableDisableObject>(pool);
    checkpoint->label = label;
    return checkpoint;
}
Handle<UndoChangeObjectFlags> CreateUndoChangeObjectFlags(const char* label, int32_t pool) {
    return Create<UndoChangeObjectFlags>(label, pool);
}
Handle<UndoChangeGameObjectParent> CreateUndoChangeGameObjectParent(const char* label, int32_t pool) {
    return Create<UndoChangeGameObjectParent>(label, pool);
}
Handle<UndoChangeGameObjectLayer> CreateUndoChangeGameObjectLayer(const char* label, int32_t pool) {
    return Create<UndoChangeGameObjectLayer>(label, pool);
}
Handle<UndoChangeGameObjectPath> CreateUndoChangeGameObjectPath(const char* label, int32_t pool) {
    return Create<UndoChangeGameObjectPath>(label, pool);
}
Handle<UndoChangeObjectInfo> CreateUndoChangeObjectInfo(int32_t pool) { return NewObject<UndoChangeObjectInfo>(pool); }

} // namespace PL

// The scene's snapshot list and the editor's snapshot thumbnails.
#include "engine/core/Log.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Snapshot.h"

namespace PL {

// Captures the scene as it is now and appends the result to the list. The return value is the
// snapshot's id, not its index; FindSnapshot turns it into the index that ApplySnapshot and the
// other calls take.
uint64_t Scene::AddSnapshot() {
    Handle<Snapshot> snapshot = NewObject<Snapshot>(GetPool());
    snapshot->Capture(Handle<Scene>(this));
    snapshot->SetName("Untitled Snapshot");
    snapshots.push_back(snapshot);
    return snapshot->GetSnapshotId();
}

void Scene::ApplySnapshot(int32_t index) {
    Handle<Snapshot> snapshot = GetSnapshot(index);
    if (snapshot.IsValid()) snapshot->Apply(Handle<Scene>(this));
}

// The range check here also covers the callers that go through it: for a bad index they get an
// empty handle, and then do nothing or return 0.
Handle<Snapshot> Scene::GetSnapshot(int32_t index) const {
    if (index < 0 || index >= GetSnapshotCount()) return Handle<Snapshot>();
    return snapshots[index];
}

uint64_t Scene::GetSnapshotId(int32_t index) const {
    Handle<Snapshot> snapshot = GetSnapshot(index);
    return snapshot.IsValid() ? snapshot->GetSnapshotId() : 0;
}

int32_t Scene::FindSnapshot(uint64_t snapshotId) const {
    for (int32_t i = 0; i < GetSnapshotCount(); ++i)
        if (snapshots[i].IsValid() && snapshots[i]->GetSnapshotId() == snapshotId) return i;
    return -1;
}

void Scene::InsertSnapshot(const Handle<Snapshot>& snapshot, int32_t index) {
    if (!snapshot.IsValid()) return;
    // An index equal to the count is allowed and appends: with 3 snapshots, 0 to 3 are valid here,
    // but only 0 to 2 in RemoveSnapshot.
    if (index < 0 || index > GetSnapshotCount()) {
        PL_LOG("Scene: snapshot index %d out of range (0 to %d)", index, GetSnapshotCount());
        return;
    }
    // A snapshot whose id is already listed is ignored without a log line, so FindSnapshot has one
    // match to find.
    if (FindSnapshot(snapshot->GetSnapshotId()) >= 0) return;
    snapshots.insert(snapshots.begin() + index, snapshot);
}

void Scene::RemoveSnapshot(int32_t index) {
    if (index < 0 || index >= GetSnapshotCount()) {
        PL_LOG("Scene: snapshot index %d out of range (0 to %d)", index, GetSnapshotCount() - 1);
        return;
    }
    // Only the list entry goes. A thumbnail is stored by snapshot id in a separate map and stays
    // until RemoveSnapshotThumbnail is called.
    snapshots.erase(snapshots.begin() + index);
}

void Scene::SetSnapshotName(int32_t index, const char* name) {
    Handle<Snapshot> snapshot = GetSnapshot(index);
    if (snapshot.IsValid()) snapshot->SetName(name);
}

Handle<ImageAsset> Scene::GetSnapshotThumbnail(uint64_t snapshotId) const {
    auto it = snapshotThumbnails.find(snapshotId);
    return it == snapshotThumbnails.end() ? Handle<ImageAsset>() : it->second;
}

void Scene::SetSnapshotThumbnail(const Handle<ImageAsset>& image, uint64_t snapshotId) {
    // Replaces an earlier image for the same id; the id need not belong to a listed snapshot.
    snapshotThumbnails[snapshotId] = image;
}

bool Scene::RemoveSnapshotThumbnail(uint64_t snapshotId) { return snapshotThumbnails.erase(snapshotId) != 0; }

void Scene::RemapSnapshotRecords(const std::map<uint64_t, uint64_t>& idMap) {
    if (idMap.empty()) return;
    for (const Handle<Snapshot>& snapshot : snapshots)
        if (snapshot.IsValid()) snapshot->RemapIds(idMap);
}

} // namespace PL

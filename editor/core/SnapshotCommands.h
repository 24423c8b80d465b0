#pragma once
// The Snapshots pane's commands: record, update, rename, delete and apply
// the current scene's snapshots, each change with an undo checkpoint.
#include <cstdint>

#include "engine/core/Handle.h"
#include "engine/core/StringObject.h"
#include "engine/scene/UndoManager.h"

namespace PL {

class ImageAsset;
class Snapshot;

// One change of one snapshot of the scene current in the checkpoint's root.
// Kinds: 0 recorded, 1 deleted (both keep the snapshot and its index), 2
// updated (copies before and after, and the thumbnails before and after
// when the update made one), 3 renamed (old and new name).
class UndoChangeSnapshot : public UndoManager::Checkpoint {
public:
    enum Kind : int32_t { kRecord = 0, kDelete = 1, kUpdate = 2, kRename = 3 };

    // Keeps what the kind needs of the snapshot as it is now; the index is
    // looked up by the snapshot's id in the current scene.
    void Set(const Handle<Snapshot>& snapshot, int32_t kind);
    void CaptureAfter();
    void SetNameAfter(const char* name);
    void Undo() override;
    void Redo() override;

    Handle<Snapshot> snapshot;
    Handle<Snapshot> before;
    Handle<Snapshot> after;
    Handle<ImageAsset> thumbnailBefore;
    Handle<ImageAsset> thumbnailAfter;
    Handle<StringObject> nameBefore;
    Handle<StringObject> nameAfter;
    int32_t kind = kRecord;
    int32_t index = -1;

private:
    void Insert();
    void Remove();
    void SetThumbnail(const Handle<ImageAsset>& image);
};

Handle<UndoChangeSnapshot> CreateUndoChangeSnapshot(int32_t pool, const char* label);

} // namespace PL

// Records a new snapshot of the current scene with a 150-pixel-wide
// thumbnail made from the captured pixels (smaller, at the capture's shape,
// where it would pass the GPU's largest texture or the pixels a scene file
// reads back), which the call takes (allocated with AllocBytes), stored RGBA8
// whatever the capture's 1 to 4 channels. A set flip flag turns the rows
// upside down.
void Snapshot_record(uint8_t* pixels, int32_t width, int32_t height, bool flip, int32_t channels);
// Records the scene again into snapshot n and replaces its thumbnail with
// the RGBA capture (taken, bottom row first). Bad indexes do nothing.
void Snapshot_update(int32_t index, uint8_t* pixels, int32_t width, int32_t height);
// Puts the scene's objects where snapshot n recorded them; no checkpoint.
void Snapshot_select(int32_t index);
// 0 without a scene.
int32_t Snapshot_get_count();
// The thumbnail's level-0 RGBA8 pixels and size; outputs untouched without
// one (or with one of another channel count).
void Snapshot_get_thumbnail(int32_t index, uint8_t** outPixels, int32_t* outWidth, int32_t* outHeight);
// Owned by the snapshot; null out of range or without a name.
const char* Snapshot_get_name(int32_t index);
void Snapshot_set_name(int32_t index, const char* name);
void Snapshot_delete(int32_t index);

#include "editor/core/SnapshotCommands.h"

#include <algorithm>
#include <cmath>

#include "editor/core/CommandFrame.h"
#include "editor/core/Commands.h"
#include "engine/core/Log.h"
#include "engine/gpu/Gpu.h"
#include "engine/media/Asset.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Snapshot.h"

using namespace PL;

namespace {

constexpr int32_t kThumbnailWidth = 150;

Handle<Scene> CurrentScene() {
    Handle<SceneManager> scenes = TakeService(CurrentRoot(), &AppRoot::sceneManager);
    return scenes.IsValid() ? scenes->GetCurrentScene() : Handle<Scene>();
}

struct ThumbnailSize {
    int32_t width, height;
};

// 150 pixels wide at the capture's shape, the height in single precision,
// truncated, and at least one row so a very wide capture still gives a
// thumbnail. A tall capture's is smaller, at its shape: both sides fit what
// the GPU takes (the pane shows it as a texture), and its pixels what a scene
// file reads back.
ThumbnailSize ThumbnailFor(int32_t width, int32_t height) {
    const int32_t h = static_cast<int32_t>(static_cast<float>(height) / static_cast<float>(width) *
                                           static_cast<float>(kThumbnailWidth));
    ThumbnailSize size{kThumbnailWidth, h > 0 ? h : 1};
    const uint32_t gpuSide = gpu::getCaps()->maxTextureSize;
    const int64_t most = gpuSide > 0 ? gpuSide : gpu::kMaxTextureSize;
    // At the capture's shape a thumbnail h high holds h * h * width / height pixels.
    const auto held = static_cast<int64_t>(
        std::sqrt(double(Scene::kMaxThumbnailPixels) * double(height) / double(width)));
    const int64_t tallest = std::max<int64_t>(1, std::min(most, held));
    if (size.height > tallest) {
        size.height = static_cast<int32_t>(tallest);
        size.width = static_cast<int32_t>(std::max<int64_t>(1, tallest * width / height));
    }
    return size;
}

bool UsableCapture(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels) {
    return pixels && width > 0 && height > 0 && channels > 0 && channels <= 4;
}

// The pixels as RGBA8, in a new byte array (AllocBytes): one channel is
// grey, two grey and alpha, three RGB. Null for another count.
uint8_t* ToRgba(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels) {
    if (!pixels || width <= 0 || height <= 0 || channels < 1 || channels > 4) return nullptr;
    const size_t count = size_t(width) * size_t(height);
    uint8_t* out = AllocBytes(count * 4);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = pixels + i * size_t(channels);
        uint8_t* q = out + i * 4;
        switch (channels) {
        case 1: q[0] = q[1] = q[2] = p[0], q[3] = 255; break;
        case 2: q[0] = q[1] = q[2] = p[0], q[3] = p[1]; break;
        case 3: q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = 255; break;
        default: q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = p[3]; break;
        }
    }
    return out;
}

Handle<Snapshot> CopyOf(const Handle<Snapshot>& snapshot) {
    Handle<Snapshot> copy = NewObject<Snapshot>(snapshot->GetPool());
    copy->CopyFrom(snapshot);
    return copy;
}

} // namespace

namespace PL {

Handle<UndoChangeSnapshot> CreateUndoChangeSnapshot(int32_t pool, const char* label) {
    return CreateCheckpoint<UndoChangeSnapshot>(pool, label);
}

void UndoChangeSnapshot::Set(const Handle<Snapshot>& target, int32_t changeKind) {
    if (!target.IsValid()) return;
    snapshot = target;
    kind = changeKind;
    Handle<Scene> scene = GetCurrentScene(GetPool());
    index = scene.IsValid() ? scene->FindSnapshot(target->GetSnapshotId()) : -1;
    if (kind == kUpdate) before = CopyOf(target);
    if (kind == kRename) {
        const Handle<StringObject>& name = target->GetName();
        nameBefore = StringObject::Create(GetPool(), name.IsValid() ? name->CStr() : "");
    }
}

void UndoChangeSnapshot::CaptureAfter() {
    if (snapshot.IsValid()) after = CopyOf(snapshot);
}

void UndoChangeSnapshot::SetNameAfter(const char* name) { nameAfter = StringObject::Create(GetPool(), name ? name : ""); }

void UndoChangeSnapshot::Insert() {
    Handle<Scene> scene = GetCurrentScene(GetPool());
    // A list shortened behind the undo list's back takes it at its end.
    if (scene.IsValid() && snapshot.IsValid())
        scene->InsertSnapshot(snapshot, std::clamp(index, 0, scene->GetSnapshotCount()));
}

void UndoChangeSnapshot::Remove() {
    Handle<Scene> scene = GetCurrentScene(GetPool());
    if (!scene.IsValid() || !snapshot.IsValid()) return;
    // By id: the list may have been reordered under a stale index.
    const int32_t at = scene->FindSnapshot(snapshot->GetSnapshotId());
    if (at >= 0) scene->RemoveSnapshot(at);
}

void UndoChangeSnapshot::SetThumbnail(const Handle<ImageAsset>& image) {
    Handle<Scene> scene = GetCurrentScene(GetPool());
    if (scene.IsValid() && image.IsValid() && snapshot.IsValid())
        scene->SetSnapshotThumbnail(image, snapshot->GetSnapshotId());
}

void UndoChangeSnapshot::Undo() {
    if (!snapshot.IsValid()) return;
    switch (kind) {
    case kRecord: Remove(); break;
    case kDelete: Insert(); break;
    case kUpdate:
        if (before.IsValid()) snapshot->CopyFrom(before);
        SetThumbnail(thumbnailBefore);
        break;
    case kRename:
        if (nameBefore.IsValid()) snapshot->SetName(nameBefore->CStr());
        break;
    default: break;
    }
}

void UndoChangeSnapshot::Redo() {
    if (!snapshot.IsValid()) return;
    switch (kind) {
    case kRecord: Insert(); break;
    case kDelete: Remove(); break;
    case kUpdate:
        if (after.IsValid()) snapshot->CopyFrom(after);
        SetThumbnail(thumbnailAfter);
        break;
    case kRename:
        if (nameAfter.IsValid()) snapshot->SetName(nameAfter->CStr());
        break;
    default: break;
    }
}

} // namespace PL

void Snapshot_record(uint8_t* pixels, int32_t width, int32_t height, bool flip, int32_t channels) {
    ReportEditorCommand("Snapshot_record");
    Handle<Scene> scene = CurrentScene();
    if (!scene.IsValid()) {
        FreeBytes(pixels);
        return;
    }
    const uint64_t id = scene->AddSnapshot();
    Handle<Snapshot> snapshot = scene->GetSnapshot(scene->FindSnapshot(id));
    if (UsableCapture(pixels, width, height, channels)) {
        const ThumbnailSize size = ThumbnailFor(width, height);
        uint8_t* small = ResizePixels(pixels, width, height, channels, size.width, size.height);
        // Thumbnails are RGBA8 whatever the capture had: the pane and the
        // scene file read four channels.
        if (small && channels != 4) {
            uint8_t* rgba = ToRgba(small, size.width, size.height, channels);
            FreeBytes(small);
            small = rgba;
        }
        if (small) {
            Handle<ImageAsset> image = NewObject<ImageAsset>(scene->GetPool());
            image->SetPixels(small, size.width, size.height, 4);
            if (flip) image->FlipVertically();
            scene->SetSnapshotThumbnail(image, id);
        }
    } else {
        PL_LOG("Snapshot_record: no thumbnail from a %dx%d capture with %d channels", width, height, channels);
    }
    FreeBytes(pixels);
    Handle<AppRoot> root = CurrentRoot();
    Handle<UndoChangeSnapshot> checkpoint = CreateUndoChangeSnapshot(root->GetPool(), "Record Snapshot");
    checkpoint->Set(snapshot, UndoChangeSnapshot::kRecord);
    PushCheckpoint(root, checkpoint);
}

void Snapshot_update(int32_t index, uint8_t* pixels, int32_t width, int32_t height) {
    ReportEditorCommand("Snapshot_update");
    Handle<Scene> scene = CurrentScene();
    Handle<Snapshot> snapshot = scene.IsValid() ? scene->GetSnapshot(index) : Handle<Snapshot>();
    if (!snapshot.IsValid()) {
        FreeBytes(pixels);
        return;
    }
    Handle<AppRoot> root = CurrentRoot();
    Handle<UndoChangeSnapshot> checkpoint = CreateUndoChangeSnapshot(root->GetPool(), "Update Snapshot");
    checkpoint->Set(snapshot, UndoChangeSnapshot::kUpdate);
    snapshot->Capture(scene);
    Handle<ImageAsset> thumbnail = scene->GetSnapshotThumbnail(snapshot->GetSnapshotId());
    if (!UsableCapture(pixels, width, height, 4)) {
        PL_LOG("Snapshot_update: no thumbnail from a %dx%d capture", width, height);
    } else if (thumbnail.IsValid()) {
        // A new image, so undo can bring the old picture back and the scene
        // writer does not keep the old image's file bytes for it.
        Handle<ImageAsset> fresh = NewObject<ImageAsset>(scene->GetPool());
        fresh->SetPixels(pixels, width, height, 4);
        pixels = nullptr;
        fresh->FlipVertically();
        const ThumbnailSize size = ThumbnailFor(width, height);
        fresh->Resize(size.width, size.height);
        scene->SetSnapshotThumbnail(fresh, snapshot->GetSnapshotId());
        checkpoint->thumbnailBefore = thumbnail;
        checkpoint->thumbnailAfter = fresh;
    }
    FreeBytes(pixels);
    checkpoint->CaptureAfter();
    PushCheckpoint(root, checkpoint);
}

void Snapshot_select(int32_t index) {
    ReportEditorCommand("Snapshot_select");
    Handle<Scene> scene = CurrentScene();
    if (!scene.IsValid() || index < 0 || index >= scene->GetSnapshotCount()) return;
    // What it changes of each object, as a linked copy sees it: its own
    // place, not the one its parent carries it to.
    struct Before {
        Handle<GameObject> object;
        Vec2 position, scale;
        float rotation;
        int32_t layer;
        uint8_t enabled;
    };
    std::vector<Before> before;
    std::vector<ObjectState> changed;
    scene->GetSnapshot(index)->GetChangedObjects(scene, changed);
    for (const ObjectState& state : changed) {
        const Handle<GameObject> object = scene->FindObjectById(state.uniqueId);
        if (object.IsValid())
            before.push_back({object, object->GetLocalPosition(), object->GetLocalScale(), object->GetLocalRotation(),
                              object->layer, object->enabled});
    }
    scene->ApplySnapshot(index);
    // Placing through the parent rounds: a change within that is no move.
    const auto near = [](float a, float b) {
        return std::fabs(a - b) <= 1e-4f * std::max({1.0f, std::fabs(a), std::fabs(b)});
    };
    std::vector<EditedObject> edits;
    for (const Before& was : before) {
        const Handle<GameObject>& object = was.object;
        if (!object.IsValid()) continue;
        const Vec2 position = object->GetLocalPosition(), scale = object->GetLocalScale();
        const bool moved = !near(was.position.x, position.x) || !near(was.position.y, position.y) ||
                           !near(was.rotation, object->GetLocalRotation()) || !near(was.scale.x, scale.x) ||
                           !near(was.scale.y, scale.y);
        if (moved) edits.push_back({object, CopyEdit::kPlacement});
        if (was.layer != object->layer) edits.push_back({object, CopyEdit::kLayer});
        if (was.enabled != object->enabled) edits.push_back({object, CopyEdit::kContent});
    }
    MarkObjectsEdited(edits);
}

int32_t Snapshot_get_count() {
    Handle<Scene> scene = CurrentScene();
    return scene.IsValid() ? scene->GetSnapshotCount() : 0;
}

void Snapshot_get_thumbnail(int32_t index, uint8_t** outPixels, int32_t* outWidth, int32_t* outHeight) {
    Handle<Scene> scene = CurrentScene();
    if (!scene.IsValid()) return;
    Handle<ImageAsset> image = scene->GetSnapshotThumbnail(scene->GetSnapshotId(index));
    // Only four channels are handed out: a reader copies width x height x 4 bytes.
    if (!image.IsValid() || !image->IsLoaded() || image->GetChannels() != 4) return;
    if (outPixels) *outPixels = image->GetPixels();
    if (outWidth) *outWidth = image->GetWidth();
    if (outHeight) *outHeight = image->GetHeight();
}

const char* Snapshot_get_name(int32_t index) {
    Handle<Scene> scene = CurrentScene();
    Handle<Snapshot> snapshot = scene.IsValid() ? scene->GetSnapshot(index) : Handle<Snapshot>();
    if (!snapshot.IsValid() || !snapshot->GetName().IsValid()) return nullptr;
    return snapshot->GetName()->CStr();
}

void Snapshot_set_name(int32_t index, const char* name) {
    ReportEditorCommand("Snapshot_set_name");
    Handle<Scene> scene = CurrentScene();
    Handle<Snapshot> snapshot = scene.IsValid() ? scene->GetSnapshot(index) : Handle<Snapshot>();
    // A null name changes nothing, so it leaves no undo step either.
    if (!snapshot.IsValid() || !name) return;
    Handle<AppRoot> root = CurrentRoot();
    Handle<UndoChangeSnapshot> checkpoint = CreateUndoChangeSnapshot(root->GetPool(), "Rename Snapshot");
    checkpoint->Set(snapshot, UndoChangeSnapshot::kRename);
    checkpoint->SetNameAfter(name);
    PushCheckpoint(root, checkpoint);
    snapshot->SetName(name);
}

void Snapshot_delete(int32_t index) {
    ReportEditorCommand("Snapshot_delete");
    Handle<Scene> scene = CurrentScene();
    Handle<Snapshot> snapshot = scene.IsValid() ? scene->GetSnapshot(index) : Handle<Snapshot>();
    if (!snapshot.IsValid()) return;
    Handle<AppRoot> root = CurrentRoot();
    Handle<UndoChangeSnapshot> checkpoint = CreateUndoChangeSnapshot(root->GetPool(), "Delete Snapshot");
    checkpoint->Set(snapshot, UndoChangeSnapshot::kDelete);
    PushCheckpoint(root, checkpoint);
    scene->RemoveSnapshot(index);
}

// The scene file: objects, layer folders, snapshots with their thumbnails,
// variables, lists, origin mode and version, as one archive.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/Log.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/ImageFile.h"
#include "engine/scene/GameObjectFinder.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Snapshot.h"
#include "engine/variables/ListDatabase.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {

namespace {

constexpr uint32_t kFolderTag = FourCC("SEFD");
constexpr uint32_t kThumbnailTag = FourCC("SNID");
constexpr uint32_t kThumbnailDataTag = FourCC("SNDT");
constexpr uint32_t kOriginTag = FourCC("SCND");
constexpr uint32_t kVersionTag = FourCC("SVER");
constexpr int32_t kFileVersion = 1;
constexpr int kThumbnailQuality = 50;

bool g_reading = false;

// Set for one read; clear again on every way out.
class ReadingFlag {
public:
    ReadingFlag() { g_reading = true; }
    ~ReadingFlag() { g_reading = false; }
    ReadingFlag(const ReadingFlag&) = delete;
    ReadingFlag& operator=(const ReadingFlag&) = delete;
};

struct ThumbnailRecord {
    int32_t width;
    int32_t height;
    uint64_t snapshotId;
};
static_assert(sizeof(ThumbnailRecord) == 16);

// Chunk indexes of the tags the reader looks for, in chunk order, found in
// one walk over the archive.
struct SceneChunks {
    std::vector<int32_t> objects;
    std::vector<int32_t> folders;
    std::vector<int32_t> snapshots;
    std::vector<int32_t> thumbnails;
    int32_t origin = -1;  // the first root 'SCND'
    int32_t version = -1; // the first root 'SVER'
};

SceneChunks CollectChunks(const Archive& archive) {
    SceneChunks chunks;
    const int32_t count = archive.GetChunkCount();
    const uint32_t* tags = archive.GetChunkTags();
    for (int32_t i = 0; i < count; ++i) {
        switch (tags[i]) {
        case GameObject::kTypeCode: chunks.objects.push_back(i); break;
        case kFolderTag: chunks.folders.push_back(i); break;
        case Snapshot::kChunkTag: chunks.snapshots.push_back(i); break;
        case kThumbnailTag: chunks.thumbnails.push_back(i); break;
        case kOriginTag:
            if (chunks.origin < 0 && archive.GetChunkParent(i) < 0) chunks.origin = i;
            break;
        case kVersionTag:
            if (chunks.version < 0 && archive.GetChunkParent(i) < 0) chunks.version = i;
            break;
        default: break;
        }
    }
    return chunks;
}

} // namespace

bool Scene::IsReading() { return g_reading; }

Handle<Archive> Scene::Write(bool exportFlag) const {
    const int32_t pool = GetPool();
    Handle<Archive> archive = NewObject<Archive>(pool);
    const uint8_t exporting = exportFlag ? 1 : 0;
    for (const Handle<GameObject>& object : objects)
        if (object.IsValid() && object->saved) object->Write(archive, -1, exporting);
    if (!exportFlag) {
        for (const LayerFolder& folder : layerFolders) {
            if (!folder.path.IsValid() || folder.path->Length() == 0) continue;
            archive->AddChunk(kFolderTag, -1, &folder.layer, sizeof(folder.layer), true);
            WriteStringChunk(archive, kFolderTag, folder.path, -1);
        }
    }
    for (const Handle<Snapshot>& snapshot : snapshots) {
        if (!snapshot.IsValid()) continue;
        snapshot->Write(archive, -1);
        if (exportFlag) continue;
        Handle<ImageAsset> thumbnail = GetSnapshotThumbnail(snapshot->GetSnapshotId());
        if (!thumbnail.IsValid()) continue;
        auto kept = thumbnailFiles.find(snapshot->GetSnapshotId());
        if (kept != thumbnailFiles.end() && kept->second.image == thumbnail) {
            const ThumbnailRecord record{kept->second.width, kept->second.height, snapshot->GetSnapshotId()};
            const int32_t chunk = archive->AddChunk(kThumbnailTag, -1, &record, sizeof(record), true);
            archive->AddChunk(kThumbnailDataTag, chunk, kept->second.jpeg.data(), kept->second.jpeg.size(), true);
            continue;
        }
        const ThumbnailRecord record{thumbnail->GetWidth(), thumbnail->GetHeight(), snapshot->GetSnapshotId()};
        const int32_t chunk = archive->AddChunk(kThumbnailTag, -1, &record, sizeof(record), true);
        uint8_t* jpeg = nullptr;
        uint64_t size = 0;
        thumbnail->EncodeJPEG(jpeg, size, kThumbnailQuality);
        archive->AddChunk(kThumbnailDataTag, chunk, jpeg, size, true);
        if (jpeg) FreeBytes(jpeg);
    }
    if (variables.IsValid()) variables->Write(archive, -1);
    if (lists.IsValid()) lists->Write(archive, -1);
    archive->AddChunk(kOriginTag, -1, &originMode, sizeof(originMode), true);
    archive->AddChunk(kVersionTag, -1, &kFileVersion, sizeof(kFileVersion), true);
    return archive;
}

void Scene::Read(const Handle<Archive>& archive) {
    ReadingFlag reading;
    snapshots.clear();
    if (!archive.IsValid()) return;
    const int32_t pool = GetPool();
    const SceneChunks chunks = CollectChunks(*archive);

    // Into an empty scene the objects read are the scene's, in set order:
    // the passes below walk this list rather than the set's scattered nodes.
    // An object whose parent was read before it is linked at once, while it
    // is still in cache; from the first one that cannot be, the rest wait
    // for the pass over all, so every link is made in the same order and
    // with the same result as that pass alone would give.
    const bool wasEmpty = objects.empty() && pendingAdditions.empty() && !updating;
    std::vector<Handle<GameObject>> read;
    read.reserve(chunks.objects.size());
    std::vector<LayerKey> layerKeys;
    ListGameObjectFinder readSoFar;
    readSoFar.AllowEmptyChildPlaces(chunks.objects.size());
    if (wasEmpty) {
        layerKeys.reserve(chunks.objects.size());
        readSoFar.Reserve(chunks.objects.size());
    }
    size_t linked = 0;
    for (int32_t chunk : chunks.objects) {
        Handle<GameObject> object = NewObject<GameObject>(pool);
        object->Read(archive, chunk);
        AddObject(object);
        if (wasEmpty && linked == read.size() &&
            (object->parentId == 0 || readSoFar.Find(object->parentId).IsValid())) {
            object->ResolveParent(readSoFar);
            ++linked;
        }
        if (wasEmpty) {
            readSoFar.Add(object);
            layerKeys.push_back(MakeLayerKey(*object));
        }
        read.push_back(std::move(object));
    }
    // A scene that is not updating adds every object at once, so read is
    // then exactly its objects.
    if (!wasEmpty) read.assign(objects.begin(), objects.end());

    // Folders are pairs of {i32 layer} and {path}; an odd last chunk and a
    // pair whose layer is short are dropped.
    for (size_t i = 0; i + 1 < chunks.folders.size(); i += 2) {
        int32_t layer = 0;
        if (!archive->ReadChunkValue(chunks.folders[i], &layer)) continue;
        AddFolder(std::string(archive->GetChunkText(chunks.folders[i + 1])).c_str(), layer);
    }

    if (wasEmpty) {
        for (size_t i = linked; i < read.size(); ++i) read[i]->ResolveParent(readSoFar);
    } else {
        SceneGameObjectFinder finder{Handle<Scene>(this)};
        finder.AllowEmptyChildPlaces(read.size());
        for (const Handle<GameObject>& object : read)
            if (object.IsValid()) object->ResolveParent(finder);
    }

    for (int32_t chunk : chunks.snapshots) {
        Handle<Snapshot> snapshot = NewObject<Snapshot>(pool);
        snapshot->Read(archive, chunk);
        snapshots.push_back(snapshot);
    }

    Handle<AppRoot> root = HasAppRoot(pool) ? GetAppRoot(pool) : Handle<AppRoot>();
    if (root.IsValid() && root->mode == AppRoot::kModeEditor) {
        for (int32_t chunk : chunks.thumbnails) {
            ThumbnailRecord record{};
            const int32_t data = archive->FindChild(kThumbnailDataTag, chunk);
            if (data < 0 || !archive->ReadChunkValue(chunk, &record) || archive->GetChunkSize(data) == 0) continue;
            const uint8_t* jpeg = archive->GetChunkData(data);
            const uint64_t size = archive->GetChunkSize(data);
            Handle<ImageAsset> image = NewObject<ImageAsset>(pool);
            // A thumbnail is decoded only at the size its record gives, and
            // only at a thumbnail's size: a few kilobytes of picture may
            // otherwise declare a quarter of a gigabyte of pixels. One that
            // is not stays an empty image, as one that cannot be decoded does.
            int32_t width = 0, height = 0;
            if (ReadImageFileSize(jpeg, size, width, height) && width == record.width && height == record.height &&
                width > 0 && height > 0 && int64_t{width} * height <= kMaxThumbnailPixels) {
                // The decoder only reads the bytes; the archive keeps them.
                image->Decode(const_cast<uint8_t*>(jpeg), static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX)));
            } else {
                PL_LOG("Scene thumbnail of snapshot %llu is not decoded: it is not the %d x %d picture its record "
                       "gives, or larger than a thumbnail may be",
                       static_cast<unsigned long long>(record.snapshotId), record.width, record.height);
            }
            SetSnapshotThumbnail(image, record.snapshotId);
            thumbnailFiles[record.snapshotId] = {image, std::vector<uint8_t>(jpeg, jpeg + size), record.width,
                                                 record.height};
        }
    }

    if (variables.IsValid()) variables->Read(archive, -1, false);
    if (lists.IsValid()) lists->Read(archive, -1, Handle<GameObject>());

    int32_t storedOrigin = 0;
    archive->ReadChunkValue(chunks.origin, &storedOrigin);
    originMode = storedOrigin;
    const int32_t projectOrigin = root.IsValid() && root->project.IsValid() ? root->project->originLocation : 0;
    if (storedOrigin != projectOrigin) SetOriginMode(projectOrigin);

    int32_t version = 0;
    archive->ReadChunkValue(chunks.version, &version);
    if (version == 0) {
        // Older files stored child positions already scaled by the parent.
        GameObjectTreeIterator walk = GameObjectTreeIterator::FromSet(objects);
        for (Handle<GameObject> object = walk.Next(); object.IsValid(); object = walk.Next()) {
            const Handle<GameObject>& parent = object->GetParent();
            if (!parent.IsValid()) continue;
            Vec2 position = object->GetLocalPosition();
            const Vec2 scale = parent->GetWorldScale();
            if (position.x != 0.0f && scale.x != 0.0f) position.x /= scale.x;
            if (position.y != 0.0f && scale.y != 0.0f) position.y /= scale.y;
            object->SetLocalPosition(position);
        }
    }

    // Nothing since the loop changes a layer or a name.
    if (wasEmpty) RenumberLayers(layerKeys);
    else RenumberLayers();
}

} // namespace PL

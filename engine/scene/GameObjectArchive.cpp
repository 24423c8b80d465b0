// The 'GOBJ' chunk tree of a game object and the flat hierarchy archives of
// scene files, snippets and the object clipboard.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/GameObjectFinder.h"
#include "engine/scene/SceneManager.h"
#include "engine/variables/ListDatabase.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {

namespace {

// The tags from POSX to CDIX are children of 'INFO'; GCBN, GCNM, GCLM, VRDB and LIST sit beside
// 'INFO' under the object chunk, and a VREN sits in a VRNM row of the VRDB. They are the file
// format: changing one makes saved files lose that field.
constexpr uint32_t kInfo = FourCC("INFO");
constexpr uint32_t kPosX = FourCC("POSX");
constexpr uint32_t kPosY = FourCC("POSY");
constexpr uint32_t kRot = FourCC("ROT!");
constexpr uint32_t kSclX = FourCC("SCLX");
constexpr uint32_t kSclY = FourCC("SCLY");
constexpr uint32_t kLayr = FourCC("LAYR");
constexpr uint32_t kCcnt = FourCC("CCNT");
constexpr uint32_t kIdnt = FourCC("IDNT");
constexpr uint32_t kBcnt = FourCC("BCNT");
constexpr uint32_t kPnid = FourCC("PNID");
constexpr uint32_t kEnbl = FourCC("ENBL");
constexpr uint32_t kIrot = FourCC("IROT");
constexpr uint32_t kPoff = FourCC("POFF");
constexpr uint32_t kLock = FourCC("LOCK");
constexpr uint32_t kFlag = FourCC("FLAG");
constexpr uint32_t kCdix = FourCC("CDIX");
constexpr uint32_t kGcbn = FourCC("GCBN");
constexpr uint32_t kGcnm = FourCC("GCNM");
constexpr uint32_t kGclm = FourCC("GCLM");
constexpr uint32_t kVrdb = FourCC("VRDB");
constexpr uint32_t kObjectLists = FourCC("LIST"); // the object's own lists, when it has any
constexpr uint32_t kVrnm = FourCC("VRNM");
constexpr uint32_t kVren = FourCC("VREN");

// Offsets of the older packed record that sits in the 'GOBJ' chunk itself.
constexpr size_t kPackedLayer = 80;
constexpr size_t kPackedId = 88;
constexpr size_t kPackedBoundsCount = 96;
constexpr size_t kPackedParentId = 104;
constexpr size_t kPackedEnabled = 112;
constexpr size_t kPackedInheritRotation = 113;
constexpr size_t kPackedPivotX = 116;
constexpr size_t kPackedPivotY = 120;
constexpr size_t kPackedFullSize = 128;

// Every chunk is read through here: the chunk's bytes when it holds at least
// `size` of them, else null (a chunk shorter than its field counts as
// missing).
const uint8_t* ChunkBytes(const Archive& archive, int32_t chunk, size_t size) {
    if (chunk < 0 || archive.GetChunkSize(chunk) < size) return nullptr;
    const uint8_t* data = archive.GetChunkData(chunk);
    return data || size == 0 ? data : nullptr;
}

// Reads the leading bytes of a chunk as a T. A missing or short chunk gives the fallback: four
// bytes read as uint64_t yield the fallback, not a half-filled number. T must be a plain type that
// can be copied as bytes.
template <class T>
T ReadChunkOr(const Archive& archive, int32_t chunk, T fallback) {
    const uint8_t* data = ChunkBytes(archive, chunk, sizeof(T));
    if (!data) return fallback;
    T value;
    std::memcpy(&value, data, sizeof(T));
    return value;
}

template <class T>
T ReadChild(const Archive& archive, int32_t parent, uint32_t tag, T fallback) {
    return ReadChunkOr(archive, archive.FindChild(tag, parent), fallback);
}

// Leaves out as it was when the field does not fit whole. With 100 bytes, the bounds count at 96
// still fits (96 + 4 = 100) but the parent id at 104 does not.
template <class T>
void ReadAt(const uint8_t* data, size_t size, size_t offset, T& out) {
    if (data && offset + sizeof(T) <= size) std::memcpy(&out, data + offset, sizeof(T));
}

// A text chunk: the bytes up to the first NUL or the end of the chunk.
bool ChunkText(const Archive& archive, int32_t chunk, std::string& out) {
    // False leaves out alone. A chunk that exists but is empty still gives true, so callers can
    // tell a missing name from an empty one.
    if (chunk < 0) return false;
    out = std::string(archive.GetChunkText(chunk));
    return true;
}

template <class T>
void AddValue(Archive& archive, uint32_t tag, int32_t parent, const T& value) {
    archive.AddChunk(tag, parent, &value, sizeof(T), true);
}

void AddField(Archive& archive, uint32_t tag, int32_t parent, const ValueField& field) {
    uint8_t packed[ValueField::kPackedSize];
    field.Pack(packed);
    archive.AddChunk(tag, parent, packed, sizeof(packed), true);
}

// A position, rotation or scale that a file holds as infinite or not a
// number would put the object nowhere, and a save would write it again:
// it reads as 0 (a scale as 1), said in the log naming the object.
void MakeReadTransformFinite(ValueField* const fields[5], const GameObject& object) {
    static constexpr const char* kWhat[5] = {"position x", "position y", "rotation", "scale x", "scale y"};
    static constexpr double kFinite[5] = {0.0, 0.0, 0.0, 1.0, 1.0};
    std::string held;
    for (int i = 0; i < 5; ++i) {
        // The object uses its values as floats: a double past their range
        // is as infinite.
        const double value = fields[i]->constant;
        // Not-a-number fails this comparison too, so it needs no test of its own. A constant of
        // 1e39 is finite as a double but past the float limit of about 3.4e38, so it is replaced.
        // A bound field is skipped.
        if (fields[i]->IsBound() || std::fabs(value) <= std::numeric_limits<float>::max()) continue;
        char shown[40];
        std::snprintf(shown, sizeof shown, "%s%s %g", held.empty() ? "" : ", ", kWhat[i], value);
        held += shown;
        fields[i]->constant = kFinite[i];
    }
    if (held.empty()) return;
    const char* name = object.GetName().IsValid() ? object.GetName()->CStr() : "";
    PL_LOG("Game object \"%s\" (id %llu) held %s; read as 0 for a position or rotation and 1 for a scale", name,
           static_cast<unsigned long long>(object.GetUniqueId()), held.c_str());
}

// Child chunks that Read handles itself. Its component loop passes over them, so a new chunk
// written straight under the object has to be listed here, or its tag would go to CreateObject as
// if it were a component.
bool IsObjectChunkTag(uint32_t tag) {
    return tag == kGcbn || tag == kGclm || tag == kGcnm || tag == kInfo || tag == kVrdb || tag == kObjectLists;
}

} // namespace

// ---------------------------------------------------------------- writing

void GameObject::Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const {
    WriteChunks(archive, parentChunk, exportFlag, nullptr);
}

// Writes the object as a root that keeps its place in the world: parent id 0, child index -1 and
// world values. The object itself is not changed, and its children are left to the caller.
void GameObject::WriteAsTop(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const {
    const WorldTransform top = ComputeWorld();
    WriteChunks(archive, parentChunk, exportFlag, &top);
}

// Adds one object chunk and fills it through child chunks. A non-null top replaces the transform
// twice: in the fields as they are written, and at the end in the variable records, which must
// exist by then.
void GameObject::WriteChunks(const Handle<Archive>& archiveHandle, int32_t parentChunk, uint8_t exportFlag,
                             const WorldTransform* top) const {
    if (!archiveHandle.IsValid()) return;
    Archive& archive = *archiveHandle;
    const uint8_t zero = 0;
    // The object chunk holds one placeholder byte. Its 'INFO' child is what makes Read choose this
    // layout over the packed record.
    const int32_t object = static_cast<int32_t>(archive.AddChunk(kTypeCode, parentChunk, &zero, 1, true));
    const int32_t info = static_cast<int32_t>(archive.AddChunk(kInfo, object, &zero, 1, true));

    // A top object is written as if detached: world values in its own
    // fields. A bound field keeps its binding; the value goes to the variable.
    const ValueField* fields[5] = {&x, &y, &rotation, &scaleX, &scaleY};
    const uint32_t tags[5] = {kPosX, kPosY, kRot, kSclX, kSclY};
    const float world[5] = {top ? top->position.x : 0.0f, top ? top->position.y : 0.0f,
                            top ? top->rotation : 0.0f, top ? top->scale.x : 0.0f, top ? top->scale.y : 0.0f};
    for (int i = 0; i < 5; ++i) {
        if (top && !fields[i]->IsBound()) {
            ValueField constant;
            constant.constant = world[i];
            AddField(archive, tags[i], info, constant);
        } else {
            AddField(archive, tags[i], info, *fields[i]);
        }
    }
    AddValue(archive, kLayr, info, layer);
    AddValue(archive, kCcnt, info, static_cast<int32_t>(components.size()));
    AddValue(archive, kIdnt, info, uniqueId);
    AddValue(archive, kBcnt, info, static_cast<int32_t>(boundsPoints.size()));
    AddValue(archive, kPnid, info, top ? uint64_t(0) : parentId);
    AddValue(archive, kEnbl, info, enabled);
    AddValue(archive, kIrot, info, inheritRotation);
    const float pivot[2] = {pivotOffset.x, pivotOffset.y};
    archive.AddChunk(kPoff, info, pivot, sizeof(pivot), true);
    AddValue(archive, kLock, info, locked);
    AddValue(archive, kFlag, info, flags);
    // -1 means no stored place, and the child is then appended on reading. Otherwise the index
    // counts empty places in the parent's list too, so a gap before a child can be restored.
    int32_t index = -1;
    if (!top && parent.IsValid()) {
        const std::vector<Handle<GameObject>>& siblings = parent->GetChildren();
        for (size_t i = 0; i < siblings.size(); ++i) {
            if (siblings[i].IsValid() && siblings[i].Get() == this) {
                index = static_cast<int32_t>(i);
                break;
            }
        }
    }
    AddValue(archive, kCdix, info, index);

    for (const Handle<GameComponent>& component : components) {
        if (component.IsValid()) component->Write(archiveHandle, object, exportFlag);
    }
    if (!boundsPoints.empty()) {
        // Points go out as x, y pairs of floats: three points make 24 bytes, which Read divides by
        // 8 to get three again.
        std::vector<float> flat;
        flat.reserve(boundsPoints.size() * 2);
        for (const Vec2& p : boundsPoints) {
            flat.push_back(p.x);
            flat.push_back(p.y);
        }
        archive.AddChunk(kGcbn, object, flat.data(), flat.size() * sizeof(float), true);
    }
    // The terminating NUL is stored as well, so "Door" takes 5 bytes. An empty name adds no chunk,
    // and Read then does not call SetName.
    if (name.IsValid() && name->Length() > 0) {
        archive.AddChunk(kGcnm, object, name->CStr(), static_cast<uint64_t>(name->Length()) + 1, true);
    }
    if (layerPath.IsValid() && layerPath->Length() > 0) {
        archive.AddChunk(kGclm, object, layerPath->CStr(), static_cast<uint64_t>(layerPath->Length()) + 1, true);
    }
    WriteVariables(archiveHandle, object);
    // The object's own lists, only when it has any: they were lost on every
    // save, and objects without lists keep their bytes.
    if (lists.IsValid() && !lists->GetOrder().empty()) lists->Write(archiveHandle, object);

    if (!top) return;
    // A field bound to one of this object's own variables carries the world
    // value in that variable's record, as a detach would have left it.
    const int32_t database = archive.FindChild(kVrdb, object);
    if (database < 0) return;
    for (int i = 0; i < 5; ++i) {
        const ValueField& field = *fields[i];
        if (!field.IsBound() || field.GetOwnerId() != uniqueId) continue;
        for (int32_t n = 0; n < archive.GetChildCount(database); ++n) {
            if (archive.GetChildTag(database, n) != kVrnm) continue;
            const int32_t row = archive.GetChild(database, n);
            const int32_t entry = archive.FindChild(kVren, row);
            // A record holds the value as a double at byte 0 and the variable id at byte 8. It is
            // changed in place inside the archive, hence the cast; the live variable is not
            // touched.
            uint8_t* data = const_cast<uint8_t*>(ChunkBytes(archive, entry, 16));
            if (!data) continue;
            uint64_t id;
            std::memcpy(&id, data + 8, sizeof(id));
            if (id != field.variableId) continue;
            const double value = world[i];
            std::memcpy(data, &value, sizeof(value));
        }
    }
}

// Writes the object and then its descendants, parents before children, side by side under the same
// parent chunk. The nesting survives only in the stored parent ids and child indexes, from which
// ResolveParent builds it again.
void WriteObjectTree(const Handle<Archive>& archive, const Handle<GameObject>& object, int32_t parentChunk,
                     uint8_t exportFlag) {
    if (!object.IsValid()) return;
    object->Write(archive, parentChunk, exportFlag);
    for (const Handle<GameObject>& child : object->GetChildren()) {
        if (child.IsValid()) WriteObjectTree(archive, child, parentChunk, exportFlag);
    }
}

// A listed object that lies in no other listed tree becomes a root with world values, followed by
// its descendants with their local ones. An empty list gives an empty handle.
Handle<Archive> WriteObjectsToArchive(const std::vector<Handle<GameObject>>& objects, int32_t pool) {
    if (objects.empty()) return Handle<Archive>();
    Handle<Archive> archive = NewObject<Archive>(pool);
    Handle<AppRoot> root = GetAppRoot(pool);
    const uint8_t exportFlag = root.IsValid() && root->mode == AppRoot::kModePlayer ? 1 : 0;
    std::vector<const GameObject*> written;
    for (const Handle<GameObject>& object : objects) {
        if (!object.IsValid()) continue;
        // An object inside another listed object's tree is written with that
        // tree; writing it again would give two objects one unique id.
        const bool inside = std::any_of(objects.begin(), objects.end(), [&](const Handle<GameObject>& other) {
            return other.IsValid() && object->IsDescendantOf(other);
        });
        // The search in written catches an object listed twice. For the list door, knob, door,
        // with the knob a child of the door, the door is written once and the knob once, as part
        // of the door's tree.
        if (inside || std::find(written.begin(), written.end(), object.Get()) != written.end()) continue;
        written.push_back(object.Get());
        object->WriteAsTop(archive, -1, exportFlag);
        // The children keep values relative to their parent. The root's own id is written
        // unchanged, so their parent ids still find it.
        for (const Handle<GameObject>& child : object->GetChildren()) {
            if (child.IsValid()) WriteObjectTree(archive, child, -1, exportFlag);
        }
    }
    return archive;
}

Handle<Archive> WriteObjectTreeToArchive(const Handle<GameObject>& object) {
    if (!object.IsValid()) return Handle<Archive>();
    return WriteObjectsToArchive({object}, object->GetPool());
}

// ---------------------------------------------------------------- reading

namespace {
// An id of the object's record: under 'INFO', or at its place in the older
// packed record.
uint64_t ReadRecordId(const Handle<Archive>& archive, int32_t chunk, uint32_t tag, size_t packedAt) {
    if (!archive.IsValid() || chunk < 0) return 0;
    const int32_t info = archive->FindChild(kInfo, chunk);
    if (info >= 0) return ReadChild<uint64_t>(*archive, info, tag, 0);
    // The chunk must reach the end of the id: 88 + 8 = 96 bytes for the unique id, 104 + 8 = 112
    // for the parent id. A shorter one gives 0.
    const uint8_t* packed = ChunkBytes(*archive, chunk, packedAt + sizeof(uint64_t));
    uint64_t id = 0;
    if (packed) std::memcpy(&id, packed + packedAt, sizeof(id));
    return id;
}
} // namespace

uint64_t GameObject::ReadUniqueId(const Handle<Archive>& archive, int32_t chunk) {
    return ReadRecordId(archive, chunk, kIdnt, kPackedId);
}

uint64_t GameObject::ReadParentId(const Handle<Archive>& archive, int32_t chunk) {
    return ReadRecordId(archive, chunk, kPnid, kPackedParentId);
}

// Fills this object from its chunk: the fixed fields in either layout, then bounds, texts,
// variables, lists and components. The parent is not linked here but in ResolveParent, since it
// may come later in the archive. Components already present stay, with the read ones added after
// them.
void GameObject::Read(const Handle<Archive>& archiveHandle, int32_t chunk) {
    if (!archiveHandle.IsValid() || chunk < 0) return;
    const Archive& archive = *archiveHandle;
    const int32_t pool = GetPool();
    ValueField* fields[5] = {&x, &y, &rotation, &scaleX, &scaleY};
    int32_t boundsCount = 0;

    // These values index both kObjectTags and found, so the three must keep one order. A negative
    // entry in found means the chunk is missing.
    enum { kObjInfo, kObjBounds, kObjLayerPath, kObjName, kObjTagCount };
    static constexpr uint32_t kObjectTags[kObjTagCount] = {kInfo, kGcbn, kGclm, kGcnm};
    int32_t found[kObjTagCount];
    archive.FindChildren(chunk, kObjectTags, found);
    const int32_t info = found[kObjInfo];
    if (info < 0) {
        // The older packed record: it gives the fields it wholly holds; the
        // others keep their initial values.
        const size_t size = static_cast<size_t>(archive.GetChunkSize(chunk));
        const uint8_t* data = ChunkBytes(archive, chunk, 1);
        if (data) {
            for (size_t i = 0; i < 5; ++i) {
                if ((i + 1) * ValueField::kPackedSize <= size) fields[i]->Unpack(data + i * ValueField::kPackedSize, ValueField::kPackedSize, pool);
            }
            ReadAt(data, size, kPackedLayer, layer);
            ReadAt(data, size, kPackedId, uniqueId);
            ReadAt(data, size, kPackedBoundsCount, boundsCount);
            ReadAt(data, size, kPackedParentId, parentId);
            ReadAt(data, size, kPackedEnabled, enabled);
            // A record of 120 bytes holds byte 113 too, yet does not set inheritRotation: a size
            // other than 128 leaves these three as they were.
            if (size == kPackedFullSize) {
                ReadAt(data, size, kPackedInheritRotation, inheritRotation);
                ReadAt(data, size, kPackedPivotX, pivotOffset.x);
                ReadAt(data, size, kPackedPivotY, pivotOffset.y);
            }
        }
        // The packed branch reads no lock, so the object comes out unlocked. It reads no flags or
        // child index either, and those stay as they were.
        locked = 0;
    } else {
        // The first five tags match the order of fields; the lines below read the rest by
        // position, from at[5] for the layer to at[14] for the child index. A tag put in the
        // middle would shift them.
        static constexpr uint32_t kInfoTags[15] = {kPosX, kPosY, kRot,  kSclX, kSclY, kLayr, kIdnt, kBcnt,
                                                   kPnid, kEnbl, kIrot, kPoff, kLock, kFlag, kCdix};
        int32_t at[15];
        archive.FindChildren(info, kInfoTags, at);
        for (int i = 0; i < 5; ++i) {
            fields[i]->Unpack(ChunkBytes(archive, at[i], ValueField::kPackedSize), ValueField::kPackedSize, pool);
        }
        // From here a missing chunk sets a default instead of keeping the old value: 1 for enabled
        // and inheritRotation, -1 for the child index, 0 for the other numbers.
        layer = ReadChunkOr<int32_t>(archive, at[5], 0);
        uniqueId = ReadChunkOr<uint64_t>(archive, at[6], 0);
        boundsCount = ReadChunkOr<int32_t>(archive, at[7], 0);
        parentId = ReadChunkOr<uint64_t>(archive, at[8], 0);
        enabled = ReadChunkOr<uint8_t>(archive, at[9], 1);
        inheritRotation = ReadChunkOr<uint8_t>(archive, at[10], 1);
        const uint8_t* pivot = ChunkBytes(archive, at[11], 2 * sizeof(float));
        pivotOffset = Vec2();
        if (pivot) {
            std::memcpy(&pivotOffset.x, pivot, sizeof(float));
            std::memcpy(&pivotOffset.y, pivot + sizeof(float), sizeof(float));
        }
        locked = ReadChunkOr<uint8_t>(archive, at[12], 0);
        flags = ReadChunkOr<uint64_t>(archive, at[13], 0);
        childIndex = ReadChunkOr<int32_t>(archive, at[14], -1);
    }

    // Bounds: the whole points the chunk holds, at most the stored count.
    const int32_t bounds = found[kObjBounds];
    // The count must be known to be positive before the cast to size_t, where a negative one would
    // turn into a huge number.
    if (boundsCount > 0 && bounds >= 0) {
        // Rounds down to whole points: 28 bytes hold 3, so a stored count of 5 gives 3 points and
        // a count of 2 gives 2.
        const size_t held = static_cast<size_t>(archive.GetChunkSize(bounds)) / (2 * sizeof(float));
        const size_t count = std::min(static_cast<size_t>(boundsCount), held);
        const uint8_t* data = ChunkBytes(archive, bounds, count * 2 * sizeof(float));
        boundsPoints.clear();
        if (data) boundsPoints.reserve(count);
        for (size_t i = 0; data && i < count; ++i) {
            Vec2 p;
            std::memcpy(&p.x, data + i * 8, sizeof(float));
            std::memcpy(&p.y, data + i * 8 + 4, sizeof(float));
            boundsPoints.push_back(p);
        }
    }
    std::string text;
    if (ChunkText(archive, found[kObjLayerPath], text)) SetLayerPath(text.c_str());
    if (ChunkText(archive, found[kObjName], text)) SetName(text.c_str());
    // Placed after the id and the name are read, because the log line prints both.
    MakeReadTransformFinite(fields, *this);

    ReadVariables(archiveHandle, chunk);
    if (archive.FindChild(kObjectLists, chunk) >= 0) GetLists()->Read(archiveHandle, chunk, Handle<GameObject>(this));

    const size_t firstRead = components.size();
    for (int32_t child = archive.GetChild(chunk, 0); child >= 0; child = archive.GetNextSibling(child)) {
        const uint32_t tag = archive.GetChunkTag(child);
        if (IsObjectChunkTag(tag)) continue;
        Handle<Object> created(CreateObject(tag, pool));
        // The registry also makes actions and import settings: only a
        // component is kept; anything else is dropped like an unknown tag.
        GameComponent* component = created.IsValid() ? dynamic_cast<GameComponent*>(created.Get()) : nullptr;
        if (!component) continue;
        component->Read(archiveHandle, child);
        components.push_back(Handle<GameComponent>(component));
    }
    // Runs after the loop so that a component can find the others in the list, including those
    // read later than itself. Components from before this read are not called.
    for (size_t i = firstRead; i < components.size(); ++i) components[i]->OwnerRead(*this);
}

// Links this object to its parent once the whole batch has been read. Without a usable parent it
// ends at the top level with parentId 0.
void GameObject::ResolveParent(GameObjectFinder& finder) {
    if (parentId == 0) {
        parent = Handle<GameObject>();
        return;
    }
    Handle<GameObject> found = finder.Find(parentId);
    // Linking here would close a loop. The test sees the links made so far: if ids 7 and 9 name
    // each other, 7 goes under 9, and when 9 asks for 7 it finds its own descendant and stays at
    // the top.
    if (found.IsValid() && (found.Get() == this || found->IsDescendantOf(this))) {
        PL_LOG("Game object %llu names a parent that lies below it; kept at the top level",
               static_cast<unsigned long long>(uniqueId));
        found = Handle<GameObject>();
    }
    if (!found.IsValid()) {
        parent = Handle<GameObject>();
        parentId = 0;
        return;
    }
    parent = found;
    int32_t index = childIndex;
    // The empty places before a stored index come from the read's allowance;
    // past it, or past one parent's bound, the child is appended.
    const int64_t count = static_cast<int64_t>(found->children.size());
    // With 2 children and a stored index of 5, three places are taken from the allowance and the
    // list grows to 5 before the child is inserted at 5. An index past the bound is refused first
    // and takes nothing.
    if (index >= kMaxStoredChildIndex || (index > count && !finder.TakeEmptyChildPlaces(index - count))) {
        index = -1;
    } else if (index > count) {
        found->children.resize(static_cast<size_t>(index));
    }
    found->InsertChild(Handle<GameObject>(this), index);
}

// Reads in two passes, objects first and links second, because a child may be stored before its
// parent. New objects are appended to out, and parents are looked for among the new ones alone,
// not among what out held before.
void ReadObjectsFromArchive(const Handle<Archive>& archive, std::vector<Handle<GameObject>>& out, uint8_t newIds,
                            int32_t pool) {
    if (!archive.IsValid()) return;
    Handle<AppRoot> root = GetAppRoot(pool);
    Handle<SceneManager> sceneManager = root.IsValid() ? root->sceneManager : Handle<SceneManager>();
    // Pushed before the first object is read and popped at the end. An early return between the
    // two would leave the monitor pushed.
    if (sceneManager.IsValid()) sceneManager->PushReferenceMonitor();

    const size_t first = out.size();
    // One walk: looking up the n-th object chunk each time would rescan the
    // archive per object.
    const int32_t count = archive->GetChunkCount();
    for (int32_t chunk = 0; chunk < count; ++chunk) {
        if (archive->GetChunkTag(chunk) != GameObject::kTypeCode) continue;
        Handle<GameObject> object = NewObject<GameObject>(pool);
        object->Read(archive, chunk);
        out.push_back(object);
    }
    const std::vector<Handle<GameObject>> batch(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
    ListGameObjectFinder finder(batch);
    std::vector<Handle<GameObject>> roots;
    // Has to precede the first ResolveParent. A batch of 100 may leave 65,536 + 100 = 65,636 empty
    // places in total.
    finder.AllowEmptyChildPlaces(batch.size());
    for (const Handle<GameObject>& object : batch) {
        object->ResolveParent(finder);
        if (newIds && !object->GetParent().IsValid()) roots.push_back(object);
    }
    // Waits until the whole batch is linked, so that the roots have their complete trees and the
    // parent ids have been matched against the ids in the archive.
    for (const Handle<GameObject>& object : roots) object->RegenerateIds();

    if (sceneManager.IsValid()) {
        Handle<ReferenceMonitor> monitor = sceneManager->GetReferenceMonitor();
        if (monitor.IsValid()) monitor->ApplyIdMappings();
        sceneManager->PopReferenceMonitor(true);
    }
}

// Parents and children hold handles to each other, so the links are cut before the list drops its
// own handles.
void ReleaseObjects(std::vector<Handle<GameObject>>& objects) {
    for (const Handle<GameObject>& object : objects)
        if (object.IsValid()) object->ClearHierarchy();
    objects.clear();
}

} // namespace PL

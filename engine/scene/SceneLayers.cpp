// Layer order, picking, layer folders and the editor's object rows.
#include <algorithm>
#include <cstring>

#include "engine/core/NumberToInt.h"
#include "engine/scene/Scene.h"

namespace PL {

namespace {

// An object whose name starts with two underscores gets this much added to its draw key. Its
// stored layer is not touched.
constexpr int32_t kInternalKeyOffset = 10000;
// Marks a folder row in both objectId and parentId. A parentId of 0 already means an object row
// without a parent, so folders need a value of their own.
constexpr uint64_t kFolderRowId = ~uint64_t(0);

// Handles held by the scene's sets are alive: Get() avoids a registry look-up
// per object on the paths that visit every object.
bool IsInternalName(const GameObject& object) {
    const StringObject* name = object.name.Get();
    return name && std::strncmp(name->CStr(), "__", 2) == 0;
}

// Valid handles rank above invalid ones.
bool IsAbove(const Handle<GameObject>& a, const Handle<GameObject>& b) {
    // Two invalid handles compare as equal, which keeps this a strict weak ordering, as
    // std::stable_sort requires.
    if (!a.IsValid() || !b.IsValid()) return a.IsValid() && !b.IsValid();
    return Scene::GetDrawKey(*a) > Scene::GetDrawKey(*b);
}

// The frame number is looked up once per operation, on the first change.
class LayerStamper {
public:
    explicit LayerStamper(int32_t pool) : m_pool(pool) {}
    void Set(GameObject& object, int32_t layer) {
        // An object already on the layer keeps its old stamp, so layerChanged moves only when the
        // layer really does.
        if (object.layer == layer) return;
        if (!m_known) {
            m_frame = GetFrameNumber(m_pool);
            m_known = true;
        }
        object.layerChanged = m_frame;
        object.layer = layer;
    }

private:
    int32_t m_pool;
    int32_t m_frame = 0;
    bool m_known = false;
};

// The first component with a listed type code decides, so component order matters: TEXT followed
// by CLIK gives 5, the reverse gives 8. Bounds points count only for EVNT or when no component
// matches.
int32_t IconKind(const GameObject& object) {
    const bool hasBounds = !object.boundsPoints.empty();
    for (const Handle<GameComponent>& component : object.components) {
        if (!component.IsValid()) continue;
        switch (component->GetTypeCode()) {
        case FourCC("CLIK"):
        case FourCC("DRAG"): return 8;
        case FourCC("RDIM"): return 2;
        case FourCC("FLIP"): return 4;
        case FourCC("SNDC"): return 7;
        case FourCC("TEXT"): return 5;
        case FourCC("EVNT"): return hasBounds ? 3 : 6;
        default: break;
        }
    }
    return hasBounds ? 3 : 1;
}

const char* TextOf(const Handle<StringObject>& text) { return text.IsValid() ? text->CStr() : nullptr; }

} // namespace

// Layer 3 gives key 3 for an ordinary object and 10003 for one with an internal name. Sorting uses
// this key, while the layer itself is what gets stored and renumbered.
int32_t Scene::GetDrawKey(const GameObject& object) {
    // A layer read from a file may sit at the type's edge.
    return SaturatingAdd32(object.layer, IsInternalName(object) ? kInternalKeyOffset : 0);
}

int32_t Scene::GetMaxLayer() const {
    // Starting at 0 means an empty scene, or one with only negative layers, reports 0.
    int32_t highest = 0;
    for (const GameObjectSet* set : {&objects, &pendingAdditions})
        for (const Handle<GameObject>& object : *set)
            if (object.IsValid()) highest = std::max(highest, object->layer);
    return highest;
}

void Scene::GetObjectsAtPoint(Vec2 worldPoint, std::vector<Handle<GameObject>>& out) const {
    out.clear();
    for (const Handle<GameObject>& object : objects) {
        if (object.IsValid() && object->IsEnabledInHierarchy() && object->ContainsPoint(worldPoint))
            out.push_back(object);
    }
    // Topmost object first. Equal keys keep the order they have in the object set, because the
    // sort is stable.
    std::stable_sort(out.begin(), out.end(), IsAbove);
}

Scene::LayerKey Scene::MakeLayerKey(GameObject& object) { return {&object, GetDrawKey(object), object.layer}; }

void Scene::RenumberLayers() {
    std::vector<LayerKey> inOrder;
    inOrder.reserve(objects.size());
    for (const Handle<GameObject>& object : objects)
        if (object.Get()) inOrder.push_back(MakeLayerKey(*object));
    RenumberLayers(inOrder);
}

// Sorts objects and folders together from top to bottom and numbers them without gaps, ending at
// 0. Objects with keys 7 and 2 and a folder on 5 become 2, 0 and 1. On equal keys an object lands
// above a folder, because objects are entered first and the sort is stable.
void Scene::RenumberLayers(const std::vector<LayerKey>& objectsInOrder) {
    struct Entry {
        GameObject* object;
        LayerFolder* folder;
        int32_t key;
        int32_t layer;
    };
    // Entries point straight into layerFolders, so no folder may be added or removed before the
    // loop below ends.
    std::vector<Entry> entries;
    entries.reserve(objectsInOrder.size() + layerFolders.size());
    for (const LayerKey& k : objectsInOrder) entries.push_back({k.object, nullptr, k.key, k.layer});
    for (LayerFolder& folder : layerFolders) entries.push_back({nullptr, &folder, folder.layer, folder.layer});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key > b.key; });
    int32_t number = static_cast<int32_t>(entries.size());
    LayerStamper stamper(GetPool());
    for (const Entry& entry : entries) {
        --number;
        if (entry.object) {
            // Compares the layer copied into the key, so an object already in place is not
            // touched. The keys must therefore be made from current layers.
            if (entry.layer != number) stamper.Set(*entry.object, number);
        } else {
            entry.folder->layer = number;
        }
    }
}

void Scene::MoveObjectsToLayer(const std::vector<Handle<GameObject>>& group, int32_t position) {
    if (group.empty()) return;
    std::vector<Handle<GameObject>> all(objects.begin(), objects.end());
    // The swapped arguments turn the order round: lowest first, with invalid handles before the
    // valid ones.
    std::stable_sort(all.begin(), all.end(),
                     [](const Handle<GameObject>& a, const Handle<GameObject>& b) { return IsAbove(b, a); });
    for (Handle<GameObject>& entry : all) {
        for (const Handle<GameObject>& moved : group) {
            if (entry == moved) {
                // Moved entries are blanked rather than erased, so the indexes of the others still
                // match the position asked for.
                entry.Reset();
                break;
            }
        }
    }
    // A group coming from below leaves its blanks under the target, so it goes in one slot later.
    // With A, B, C, D on 0 to 3, moving A to 2 inserts at 3 and yields B, C, A, D, with A on 2.
    // Moving D to 1 inserts at 1 and yields A, D, B, C.
    const bool fromBelow = group.front().IsValid() && group.front()->layer < position;
    // Widened to 64 bits so that adding 1 to the largest position cannot overflow before the
    // clamp.
    int64_t at = static_cast<int64_t>(position) + (fromBelow ? 1 : 0);
    at = std::clamp<int64_t>(at, 0, static_cast<int64_t>(all.size()));
    all.insert(all.begin() + at, group.begin(), group.end());
    int32_t counter = 0;
    LayerStamper stamper(GetPool());
    for (const Handle<GameObject>& entry : all) {
        // Blanks and unsaved objects use up no number, and unsaved objects keep their layer.
        if (!entry.IsValid() || !entry->saved) continue;
        stamper.Set(*entry, counter++);
    }
}

void Scene::SetObjectLayer(const Handle<GameObject>& object, int32_t a, const Handle<StringObject>& path) {
    if (!object.IsValid() || object->layer == a) return;
    const int32_t c = object->layer;
    LayerStamper stamper(GetPool());
    stamper.Set(*object, a);
    // Closes the gap left at c and opens one at a. Moving from 5 to 2 turns 2, 3, 4 into 3, 4, 5;
    // moving from 2 to 5 turns 3, 4, 5 into 2, 3, 4. Layers outside that range stay.
    auto shifted = [a, c](int32_t b) {
        if (a < c && a <= b && b < c) return b + 1;
        if (c < a && c < b && b <= a) return b - 1;
        return b;
    };
    for (const Handle<GameObject>& other : objects)
        if (other.IsValid() && other != object) stamper.Set(*other, shifted(other->layer));
    // Folders share the numbering with objects, so they shift by the same rule.
    for (LayerFolder& folder : layerFolders) folder.layer = shifted(folder.layer);
    object->SetLayerPath(path.IsValid() ? path->CStr() : "");
}

void Scene::AddFolder(const char* path, int32_t layer) {
    layerFolders.push_back({StringObject::Create(GetPool(), path ? path : ""), layer});
}

const char* Scene::GetFolderPath(int32_t index) const {
    if (index < 0 || index >= GetFolderCount()) return nullptr;
    return TextOf(layerFolders[index].path);
}

int32_t Scene::GetFolderLayer(int32_t index) const {
    if (index < 0 || index >= GetFolderCount()) return -1;
    return layerFolders[index].layer;
}

// The rows live in rowsBuffer, which BuildLayerRows also refills, so a returned pointer holds only
// until the next call of either. Unsaved objects get no row.
void Scene::BuildObjectRows(const SceneObjectRow** outRows, int32_t* outCount) {
    rowsBuffer.clear();
    for (const Handle<GameObject>& object : objects) {
        if (!object.IsValid() || !object->saved) continue;
        const Handle<GameObject>& parent = object->GetParent();
        SceneObjectRow row{};
        row.name = TextOf(object->name);
        row.layerPath = TextOf(object->layerPath);
        row.objectId = static_cast<uint64_t>(object.GetId());
        row.layer = object->layer;
        row.enabled = object->enabled;
        row.parentId = parent.IsValid() ? static_cast<uint64_t>(parent.GetId()) : 0;
        row.iconKind = IconKind(*object);
        row.locked = object->locked;
        rowsBuffer.push_back(row);
    }
    if (outCount) *outCount = static_cast<int32_t>(rowsBuffer.size());
    // With no rows the caller's pointer is left as it was, so the count has to be checked first.
    if (outRows && !rowsBuffer.empty()) *outRows = rowsBuffer.data();
}

void Scene::BuildLayerRows(const SceneObjectRow** outRows, int32_t* outCount) {
    // Called only to fill rowsBuffer. The pointer is handed out after the folder rows are
    // appended, since appending can move the buffer.
    BuildObjectRows(nullptr, nullptr);
    for (const LayerFolder& folder : layerFolders) {
        SceneObjectRow row{};
        row.name = TextOf(folder.path);
        row.layerPath = row.name;
        row.objectId = kFolderRowId;
        row.layer = folder.layer;
        row.parentId = kFolderRowId;
        rowsBuffer.push_back(row);
    }
    if (outCount) *outCount = static_cast<int32_t>(rowsBuffer.size());
    if (outRows && !rowsBuffer.empty()) *outRows = rowsBuffer.data();
}

} // namespace PL

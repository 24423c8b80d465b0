#include "engine/scene/SnippetAsset.h"

#include <algorithm>
#include <functional>
#include <string>

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/HostHooks.h"
#include "engine/core/Log.h"
#include "engine/core/NumberToInt.h"
#include "engine/core/StorageInterface.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/ReadSource.h"
#include "engine/scene/RenderBoundsComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SnippetComponent.h"

namespace PL {

namespace {

bool PointsAt(const Handle<GameObject>& object, const SnippetAsset* asset) {
    if (!object.IsValid()) return false;
    Handle<SnippetComponent> link = object->GetComponent<SnippetComponent>();
    return link.IsValid() && link->snippet.IsValid() && link->snippet.Get() == asset;
}

// Objects of an instance sit below its root, also below objects of other
// snippets placed inside it: only the topmost object linked here is a root.
bool IsInstanceRoot(const Handle<GameObject>& object, const SnippetAsset* asset) {
    if (!PointsAt(object, asset)) return false;
    for (Handle<GameObject> up = object->GetParent(); up.IsValid(); up = up->GetParent())
        if (PointsAt(up, asset)) return false;
    return true;
}

// An instance root of `asset` inside another snippet's instance, or holding
// one: that snippet's own refresh follows the part it owns.
bool MixedWithOtherSnippets(const Handle<GameObject>& root, const SnippetAsset* asset) {
    for (Handle<GameObject> up = root->GetParent(); up.IsValid(); up = up->GetParent())
        if (up->GetComponent<SnippetComponent>().IsValid()) return true;
    const std::function<bool(const Handle<GameObject>&)> holds = [&](const Handle<GameObject>& object) {
        for (const Handle<GameObject>& child : object->GetChildren()) {
            if (!child.IsValid()) continue;
            if (child->GetComponent<SnippetComponent>().IsValid() && !PointsAt(child, asset)) return true;
            if (holds(child)) return true;
        }
        return false;
    };
    return holds(root);
}

Handle<GameObject> TopOf(Handle<GameObject> object) {
    while (object.IsValid() && object->GetParent().IsValid()) object = object->GetParent();
    return object;
}

// The monitor whose references follow the scene's objects: the scene's own,
// else the top of its root's stack.
Handle<ReferenceMonitor> MonitorOf(const Scene& scene) {
    if (scene.referenceMonitor.IsValid()) return scene.referenceMonitor;
    return GetCurrentReferenceMonitor(scene.GetPool());
}

bool WhollyAmong(const Handle<GameObject>& object, const std::vector<int64_t>& ids) {
    if (!std::binary_search(ids.begin(), ids.end(), object.GetId())) return false;
    for (const Handle<GameObject>& child : object->GetChildren())
        if (child.IsValid() && !WhollyAmong(child, ids)) return false;
    return true;
}

// A copy's objects as the scene file writes them, less what a rebuild
// keeps and the editor's own bounds component: each unique id becomes the object's place in the copy (references
// into the copy follow), every layer is 0, and the top object stands at the
// origin, unturned, at scale 1 (a field bound to a variable stays bound).
// So two copies give the same bytes exactly when a rebuild of one from the
// other would drop nothing.
std::vector<uint8_t> ContentImage(const Handle<GameObject>& top) {
    std::vector<uint8_t> image;
    Handle<Archive> written = NewObject<Archive>(top->GetPool());
    WriteObjectTree(written, top, -1, 0);
    const Handle<AppRoot> root = HasAppRoot(top->GetPool()) ? GetAppRoot(top->GetPool()) : Handle<AppRoot>();
    const Handle<SceneManager> scenes = root.IsValid() ? root->sceneManager : Handle<SceneManager>();
    if (scenes.IsValid()) scenes->PushReferenceMonitor(); // the read's references land here, and go with it
    std::vector<Handle<GameObject>> objects;
    ReadObjectsFromArchive(written, objects, 0, top->GetPool());
    // High above the special values a reference may hold (none, this, ...).
    constexpr uint64_t kFirstPlace = uint64_t{1} << 62;
    std::map<uint64_t, uint64_t> places;
    for (size_t i = 0; i < objects.size(); ++i) places[objects[i]->uniqueId] = kFirstPlace + i;
    const Handle<ReferenceMonitor> monitor = scenes.IsValid() ? scenes->GetReferenceMonitor() : Handle<ReferenceMonitor>();
    if (monitor.IsValid()) monitor->ApplyIdMap(places);
    for (const Handle<GameObject>& object : objects) {
        object->uniqueId = places[object->uniqueId];
        object->layer = 0;
        // The editor gives every object its bounds component as a scene
        // opens, snippets written elsewhere have none: no content of theirs.
        for (int32_t i = object->GetComponentCount(); i-- > 0;)
            if (object->GetComponentAt(i).IsValid() &&
                object->GetComponentAt(i)->GetTypeCode() == RenderBoundsComponent::kTypeCode)
                object->components.erase(object->components.begin() + i);
    }
    for (const Handle<GameObject>& object : objects)
        object->parentId = object->GetParent().IsValid() ? object->GetParent()->uniqueId : 0;
    if (!objects.empty()) {
        GameObject& first = *objects.front();
        ValueField* fields[5] = {&first.x, &first.y, &first.rotation, &first.scaleX, &first.scaleY};
        const double placed[5] = {0.0, 0.0, 0.0, 1.0, 1.0};
        for (int i = 0; i < 5; ++i)
            if (!fields[i]->IsBound()) fields[i]->constant = placed[i];
        Handle<Archive> content = NewObject<Archive>(top->GetPool());
        WriteObjectTree(content, objects.front(), -1, 0);
        uint64_t size = 0;
        uint8_t* bytes = content->Write(&size);
        if (bytes) image.assign(bytes, bytes + size);
        FreeStorageBuffer(bytes);
    }
    ReleaseObjects(objects);
    if (scenes.IsValid()) scenes->PopReferenceMonitor(false);
    return image;
}

} // namespace

int SnippetAsset::Decode(uint8_t* bytes, uint32_t size) {
    m_objectIndex.clear();
    m_archive = Handle<Archive>();
    m_loadFailed = false;
    m_loadFailure.clear();
    m_needsRefresh = true;
    if (!bytes) {
        m_loadFailure = "the file cannot be read";
        return 0;
    }
    Handle<Archive> archive = NewObject<Archive>(GetPool());
    if (size == 0 || !archive->Read(bytes, size)) {
        if (size == 0) FreeStorageBuffer(bytes);
        m_loadFailed = true;
        const std::string why = size == 0 ? "the file is empty" : archive->GetReadError();
        m_loadFailure = "it cannot be read: " + why;
        PL_LOG("Snippet file \"%s\" cannot be read: %s", GetName(), why.c_str());
        return 0;
    }
    IndexContent(archive);
    const std::string cycle = FindCycle();
    if (!cycle.empty()) {
        IndexContent(Handle<Archive>());
        m_loadFailed = true;
        m_loadFailure = "it places itself through other snippets (" + cycle + ")";
        PL_LOG("Warning: snippet file \"%s\" is refused: %s", GetName(), m_loadFailure.c_str());
        return 0;
    }
    m_archive = archive;
    return 0;
}

void SnippetAsset::IndexContent(const Handle<Archive>& archive) {
    m_objectIndex.clear();
    m_sourceIds.clear();
    m_topSources.clear();
    m_links.clear();
    int32_t position = 0;
    std::vector<std::pair<uint64_t, uint64_t>> parents; // id, parent id
    const int32_t count = archive.IsValid() ? archive->GetChunkCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t tag = archive->GetChunkTag(i);
        if (tag == SnippetComponent::kTypeCode) {
            const std::string path = SnippetComponent::NormalizePath(
                std::string(archive->GetChunkText(archive->FindChild(SnippetComponent::kPathTag, i))));
            if (!path.empty() && !IsThis(path) && std::find(m_links.begin(), m_links.end(), path) == m_links.end())
                m_links.push_back(path);
        }
        if (tag != GameObject::kTypeCode) continue;
        const uint64_t id = GameObject::ReadUniqueId(archive, i);
        if (id != 0) m_objectIndex[id] = position;
        m_sourceIds.push_back(id);
        if (id != 0) parents.emplace_back(id, GameObject::ReadParentId(archive, i));
        ++position;
    }
    // A parent the file does not hold leaves its child at the top, as
    // reading the file does.
    for (const auto& [id, parent] : parents)
        if (parent == 0 || parent == id || !m_objectIndex.count(parent)) m_topSources.push_back(id);
    std::sort(m_topSources.begin(), m_topSources.end());
}

bool SnippetAsset::IsTopSource(uint64_t sourceId) const {
    return std::binary_search(m_topSources.begin(), m_topSources.end(), sourceId);
}

bool SnippetAsset::IsThis(const std::string& normalizedPath) const {
    return GetName() && *GetName() && normalizedPath == SnippetComponent::NormalizePath(GetName());
}

std::string SnippetAsset::FindCycle() const {
    if (m_links.empty() || !HasAppRoot(GetPool())) return {};
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (!root->assetDatabase.IsValid()) return {};
    const AssetDatabase& database = *root->assetDatabase;
    // Depth first over the loaded snippets only: one not loaded yet checks
    // its own links when it loads, and is refused then if they lead here.
    std::vector<const SnippetAsset*> seen;
    std::vector<std::string> chain{std::string(GetName())};
    std::string found;
    std::function<bool(const std::vector<std::string>&)> visit = [&](const std::vector<std::string>& links) {
        for (const std::string& path : links) {
            Handle<SnippetAsset> next = database.FindTyped<SnippetAsset>(path.c_str());
            if (IsThis(path) || next.Get() == this) {
                chain.push_back(GetName());
                return true;
            }
            if (!next.IsValid() || !next->IsLoaded()) continue;
            if (std::find(seen.begin(), seen.end(), next.Get()) != seen.end()) continue;
            seen.push_back(next.Get());
            chain.push_back(path);
            if (visit(next->m_links)) return true;
            chain.pop_back();
        }
        return false;
    };
    if (!visit(m_links)) return {};
    for (const std::string& name : chain) found += (found.empty() ? "" : " -> ") + name;
    return found;
}

void SnippetAsset::ReadContent(const Handle<Scene>& scene, std::vector<Handle<GameObject>>& out) {
    {
        const ReadSourceScope source("snippet", GetName());
        ReadObjectsFromArchive(m_archive, out, 1, scene->GetPool());
    }
    const bool positionsKnown = out.size() == m_sourceIds.size();
    for (size_t i = 0; i < out.size(); ++i) {
        GameObject& object = *out[i];
        Handle<SnippetComponent> link = object.GetComponent<SnippetComponent>();
        if (!link.IsValid()) {
            // Every object of an instance says where it came from, as the
            // editor's own saves do: an unlinked object above linked ones
            // would otherwise make each of them a root of its own.
            link = object.AddComponent<SnippetComponent>();
            link->sourceId = positionsKnown ? m_sourceIds[i] : 0;
            link->snippet = Handle<SnippetAsset>(this);
            continue;
        }
        // A link naming this file, or none at all, is the instance's own:
        // never another copy of the file to expand.
        const char* linked = link->snippet.IsValid() ? link->snippet->GetName() : nullptr;
        const bool own = !link->snippet.IsValid() || link->snippet.Get() == this ||
                         (linked && IsThis(SnippetComponent::NormalizePath(linked)));
        if (own) link->snippet = Handle<SnippetAsset>(this);
    }
    // An object of this file below an object of another snippet's instance
    // in the same file belongs to that instance: as a root of its own it
    // would be rebuilt from this file inside itself on every reload.
    for (const Handle<GameObject>& object : out) {
        if (!IsInstanceRoot(object, this)) continue;
        Handle<SnippetAsset> other;
        for (Handle<GameObject> up = object->GetParent(); up.IsValid() && !other.IsValid(); up = up->GetParent()) {
            Handle<SnippetComponent> above = up->GetComponent<SnippetComponent>();
            if (above.IsValid()) other = above->snippet;
        }
        if (other.IsValid()) object->GetComponent<SnippetComponent>()->snippet = other;
    }
}

void SnippetAsset::RegisterWhatItUses() {
    if (!m_archive.IsValid()) return;
    const int32_t pool = GetPool();
    const Handle<AppRoot> root = HasAppRoot(pool) ? GetAppRoot(pool) : Handle<AppRoot>();
    const Handle<SceneManager> scenes = root.IsValid() ? root->sceneManager : Handle<SceneManager>();
    if (scenes.IsValid()) scenes->PushReferenceMonitor(); // the read's references land here, and go with it
    std::vector<Handle<GameObject>> objects;
    {
        const ReadSourceScope source("snippet", GetName());
        ReadObjectsFromArchive(m_archive, objects, 1, pool);
    }
    ReleaseObjects(objects);
    if (scenes.IsValid()) scenes->PopReferenceMonitor(false);
}

void SnippetAsset::Unload() { m_archive = Handle<Archive>(); }

bool SnippetAsset::IsLoaded() const { return m_archive.IsValid(); }

bool SnippetAsset::Encode(uint8_t*& outBytes, uint64_t& outSize, bool) {
    outBytes = nullptr;
    outSize = 0;
    if (m_archive.IsValid()) outBytes = m_archive->Write(&outSize);
    if (!outBytes) outSize = 0;
    return false;
}

Handle<GameObject> SnippetAsset::Instantiate(const Handle<Scene>& scene) {
    if (!scene.IsValid() || !m_archive.IsValid()) return Handle<GameObject>();
    std::vector<Handle<GameObject>> objects;
    ReadContent(scene, objects);
    // Above the scene's layers in the snippet's own order; a stored layer at
    // the type's edge stops there, and the renumbering below closes the range.
    const int32_t base = SaturatingAdd32(scene->GetMaxLayer(), 1);
    for (const Handle<GameObject>& object : objects) {
        SetLayerStamped(*object, SaturatingAdd32(std::max(object->layer, 0), base));
        scene->AddObject(object);
    }
    scene->RenumberLayers();
    m_needsRefresh = false;
    return objects.empty() ? Handle<GameObject>() : objects.front();
}

void SnippetAsset::LinkObjects(const Handle<GameObject>& object) {
    if (!object.IsValid()) return;
    if (!object->GetComponent<SnippetComponent>().IsValid()) {
        Handle<SnippetComponent> link = object->AddComponent<SnippetComponent>();
        link->sourceId = object->uniqueId;
        link->snippet = Handle<SnippetAsset>(this);
    }
    for (const Handle<GameObject>& child : object->GetChildren()) LinkObjects(child);
}

void SnippetAsset::CaptureObject(const Handle<GameObject>& object) {
    Unload();
    LinkObjects(object);
    m_archive = WriteObjectTreeToArchive(object);
    // The next refresh finds the captured objects' sources at once: the
    // editor's own write is not read back.
    IndexContent(m_archive);
}

void SnippetAsset::CollectInstances(const Handle<Scene>& scene, std::vector<Handle<GameObject>>& out) const {
    out.clear();
    if (!scene.IsValid()) return;
    const Scene::ProcessorList* processors = scene->GetProcessorsOfType(static_cast<int32_t>(SnippetComponent::kTypeCode));
    if (processors && !processors->empty() && processors->front().IsValid()) {
        for (const ComponentEntry& entry : processors->front()->GetEntries())
            if (entry.owner.IsValid()) out.push_back(entry.owner);
        std::sort(out.begin(), out.end(), GameObjectIdLess());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return;
    }
    for (const Handle<GameObject>& object : scene->objects)
        if (object.IsValid() && object->GetComponent<SnippetComponent>().IsValid()) out.push_back(object);
}

void SnippetAsset::MapInstanceObjects(const Handle<GameObject>& old, const std::vector<Handle<GameObject>>& fresh,
                                      const Handle<GameObject>& top, std::map<uint64_t, uint64_t>& idMap) const {
    if (!old.IsValid()) return;
    Handle<SnippetComponent> link = old->GetComponent<SnippetComponent>();
    if (!link.IsValid()) return;
    auto found = m_objectIndex.find(link->sourceId);
    if (found != m_objectIndex.end() && found->second >= 0 && static_cast<size_t>(found->second) < fresh.size()) {
        const Handle<GameObject>& replacement = fresh[static_cast<size_t>(found->second)];
        if (replacement == top || replacement->IsDescendantOf(top)) {
            SetLayerStamped(*replacement, old->layer);
            idMap[old->uniqueId] = replacement->uniqueId;
        }
    }
    for (const Handle<GameObject>& child : old->GetChildren()) MapInstanceObjects(child, fresh, top, idMap);
}

void SnippetAsset::RefreshInstances(const Handle<Scene>& scene, const Handle<GameObject>& keep,
                                    std::vector<RebuiltCopy>* differed, const std::vector<int64_t>* asRead) {
    if (!m_archive.IsValid() || !scene.IsValid()) {
        m_needsRefresh = false;
        return;
    }
    std::vector<Handle<GameObject>> candidates;
    CollectInstances(scene, candidates);
    std::vector<Handle<GameObject>> removed;
    std::vector<Handle<GameObject>> added;
    // Only the pairs made here retarget references: the monitor's own map
    // also holds older pairs (from pastes) that must not be replayed.
    std::map<uint64_t, uint64_t> idMap;
    for (const Handle<GameObject>& old : candidates) {
        if (!IsInstanceRoot(old, this)) continue; // the others go with their instance root
        if (keep.IsValid() && (old == keep || keep->IsDescendantOf(old))) continue;
        std::vector<Handle<GameObject>> fresh;
        ReadContent(scene, fresh);
        if (fresh.empty()) continue; // no content: the instance stays as it is
        // Only the file's top object that the root came from (the first when
        // it is gone): each top object of a file is placed as an instance
        // root of its own, and rebuilding it from all of them would copy the
        // others once more on every reload.
        Handle<GameObject> top = fresh.front();
        const auto source = m_objectIndex.find(old->GetComponent<SnippetComponent>()->sourceId);
        if (source != m_objectIndex.end() && source->second >= 0 && static_cast<size_t>(source->second) < fresh.size())
            top = TopOf(fresh[static_cast<size_t>(source->second)]);
        std::map<uint64_t, uint64_t> copyIds;
        MapInstanceObjects(old, fresh, top, copyIds);
        std::vector<Handle<GameObject>> kept, dropped;
        for (const Handle<GameObject>& object : fresh)
            (object == top || object->IsDescendantOf(top) ? kept : dropped).push_back(object);
        ReleaseObjects(dropped);

        const Handle<GameObject> parent = old->GetParent();
        const int32_t childIndex = parent.IsValid() ? parent->GetChildIndex(old) : -1;
        const Vec2 position = old->GetWorldPosition();
        const float rotation = old->GetWorldRotation();
        const Vec2 scale = old->GetWorldScale();
        const Handle<GameObject>& root = top;
        SetLayerStamped(*root, old->layer);
        root->SetWorldPosition(position);
        root->SetLocalRotation(rotation);
        root->SetLocalScale(scale);
        const bool mixed = MixedWithOtherSnippets(old, this);
        const bool told = differed && (!asRead || WhollyAmong(old, *asRead));
        const bool same = (!mixed || told) && ContentImage(old) == ContentImage(root);
        // A copy that holds its snippet's content already stays as it is:
        // rebuilt, it would be made of new objects, which the scene's order
        // (the Tools pane's, and the next save's) puts after all the others.
        // One mixed with another snippet's copy is rebuilt all the same:
        // whether it differs shows only once each snippet has rebuilt its own
        // part (the refresh of the inner copy follows).
        if (same && !mixed) {
            ReleaseObjects(kept);
            continue;
        }
        idMap.insert(copyIds.begin(), copyIds.end());
        idMap[old->uniqueId] = root->uniqueId;
        if (parent.IsValid()) root->SetParent(parent, childIndex);
        if (told && !same)
            differed->push_back({old->GetName().IsValid() ? old->GetName()->Str() : std::string(),
                                 GetName() ? GetName() : ""});
        removed.push_back(old);
        added.insert(added.end(), kept.begin(), kept.end());
    }
    const bool rebuilt = !removed.empty();
    for (const Handle<GameObject>& object : removed) scene->RemoveObject(object);
    for (const Handle<GameObject>& object : added) scene->AddObject(object);
    Handle<ReferenceMonitor> monitor = MonitorOf(*scene);
    if (monitor.IsValid()) monitor->ApplyIdMap(idMap);
    scene->RemapSnapshotRecords(idMap);
    scene->RenumberLayers();
    m_needsRefresh = false;
    // Rows and fields that name the old objects follow the new ones.
    if (rebuilt) NotifyObjectsChanged();
}

} // namespace PL

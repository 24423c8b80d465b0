#include "engine/scene/SnippetAsset.h"

#include <algorithm>

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/Log.h"
#include "engine/core/StorageInterface.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/ReadSource.h"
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

// The monitor whose references follow the scene's objects: the scene's own,
// else the top of its root's stack.
Handle<ReferenceMonitor> MonitorOf(const Scene& scene) {
    if (scene.referenceMonitor.IsValid()) return scene.referenceMonitor;
    return GetCurrentReferenceMonitor(scene.GetPool());
}

} // namespace

int SnippetAsset::Decode(uint8_t* bytes, uint32_t size) {
    m_objectIndex.clear();
    m_archive = Handle<Archive>();
    m_loadFailed = false;
    m_needsRefresh = true;
    if (!bytes) return 0;
    Handle<Archive> archive = NewObject<Archive>(GetPool());
    if (size == 0 || !archive->Read(bytes, size)) {
        if (size == 0) FreeStorageBuffer(bytes);
        m_loadFailed = true;
        PL_LOG("Snippet file \"%s\" cannot be read: %s", GetName(),
               size == 0 ? "the file is empty" : archive->GetReadError());
        return 0;
    }
    int32_t position = 0;
    for (int32_t i = 0; i < archive->GetChunkCount(); ++i) {
        if (archive->GetChunkTag(i) != GameObject::kTypeCode) continue;
        const uint64_t id = GameObject::ReadUniqueId(archive, i);
        if (id != 0) m_objectIndex[id] = position;
        ++position;
    }
    m_archive = archive;
    return 0;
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
    {
        const ReadSourceScope source("snippet", GetName());
        ReadObjectsFromArchive(m_archive, objects, 1, scene->GetPool());
    }
    const int32_t base = scene->GetMaxLayer() + 1;
    for (const Handle<GameObject>& object : objects) {
        SetLayerStamped(*object, std::max(object->layer, 0) + base);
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
                                      std::map<uint64_t, uint64_t>& idMap) const {
    if (!old.IsValid()) return;
    Handle<SnippetComponent> link = old->GetComponent<SnippetComponent>();
    if (!link.IsValid()) return;
    auto found = m_objectIndex.find(link->sourceId);
    if (found != m_objectIndex.end() && found->second >= 0 && static_cast<size_t>(found->second) < fresh.size()) {
        const Handle<GameObject>& replacement = fresh[static_cast<size_t>(found->second)];
        SetLayerStamped(*replacement, old->layer);
        idMap[old->uniqueId] = replacement->uniqueId;
    }
    for (const Handle<GameObject>& child : old->GetChildren()) MapInstanceObjects(child, fresh, idMap);
}

void SnippetAsset::RefreshInstances(const Handle<Scene>& scene) {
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
        if (!PointsAt(old, this)) continue;
        if (PointsAt(old->GetParent(), this)) continue; // refreshed with its instance root
        std::vector<Handle<GameObject>> fresh;
        {
            const ReadSourceScope source("snippet", GetName());
            ReadObjectsFromArchive(m_archive, fresh, 1, scene->GetPool());
        }
        if (fresh.empty()) continue; // no content: the instance stays as it is
        MapInstanceObjects(old, fresh, idMap);

        const Handle<GameObject> parent = old->GetParent();
        const int32_t childIndex = parent.IsValid() ? parent->GetChildIndex(old) : -1;
        const Vec2 position = old->GetWorldPosition();
        const float rotation = old->GetWorldRotation();
        const Vec2 scale = old->GetWorldScale();
        const Handle<GameObject>& root = fresh.front();
        SetLayerStamped(*root, old->layer);
        root->SetWorldPosition(position);
        root->SetLocalRotation(rotation);
        root->SetLocalScale(scale);
        idMap[old->uniqueId] = root->uniqueId;
        if (parent.IsValid()) root->SetParent(parent, childIndex);
        removed.push_back(old);
        added.insert(added.end(), fresh.begin(), fresh.end());
    }
    for (const Handle<GameObject>& object : removed) scene->RemoveObject(object);
    for (const Handle<GameObject>& object : added) scene->AddObject(object);
    Handle<ReferenceMonitor> monitor = MonitorOf(*scene);
    if (monitor.IsValid()) monitor->ApplyIdMap(idMap);
    scene->RemapSnapshotRecords(idMap);
    scene->RenumberLayers();
    m_needsRefresh = false;
}

} // namespace PL

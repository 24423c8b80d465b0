#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "engine/media/Asset.h"

namespace PL {

class Archive;
class GameObject;
class Scene;

// A saved object hierarchy that can be placed into scenes any number of
// times; its instances are rebuilt when it changes.
class SnippetAsset : public Asset {
public:
    // A file the archive reader refuses leaves the asset not loaded (and its
    // instances untouched); logged. Takes the bytes either way.
    int Decode(uint8_t* bytes, uint32_t size) override;
    void Unload() override;
    bool IsLoaded() const override;
    bool Encode(uint8_t*& outBytes, uint64_t& outSize, bool forExport) override;

    // Reads the hierarchy into the scene with new ids on top of every other
    // object; its root, or empty without a scene or content.
    Handle<GameObject> Instantiate(const Handle<Scene>& scene);
    // Makes the object's hierarchy this snippet's content.
    void CaptureObject(const Handle<GameObject>& object);
    // Rebuilds every instance of this snippet in the scene from the current
    // content, keeping place, layer and the references into them.
    void RefreshInstances(const Handle<Scene>& scene);
    void CollectInstances(const Handle<Scene>& scene, std::vector<Handle<GameObject>>& out) const;

    bool NeedsRefresh() const { return m_needsRefresh; }
    void SetNeedsRefresh(bool on) { m_needsRefresh = on; }
    bool HasLoadFailed() const { return m_loadFailed; }
    const Handle<Archive>& GetArchive() const { return m_archive; }
    const std::map<uint64_t, int32_t>& GetObjectIndex() const { return m_objectIndex; }

private:
    void LinkObjects(const Handle<GameObject>& object);
    void MapInstanceObjects(const Handle<GameObject>& old, const std::vector<Handle<GameObject>>& fresh,
                            std::map<uint64_t, uint64_t>& idMap) const;

    Handle<Archive> m_archive;
    std::map<uint64_t, int32_t> m_objectIndex;
    bool m_needsRefresh = false;
    bool m_loadFailed = false;
};

} // namespace PL

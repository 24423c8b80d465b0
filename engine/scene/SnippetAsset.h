#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/media/Asset.h"

namespace PL {

class Archive;
class GameObject;
class Scene;
struct RebuiltCopy;

// A saved object hierarchy that can be placed into scenes any number of
// times; its instances are rebuilt when it changes.
class SnippetAsset : public Asset {
public:
    // A file the archive reader refuses leaves the asset not loaded (and its
    // instances untouched); logged. So does a file whose objects place a
    // loaded snippet that places this one again (A in B in A), with a warning
    // naming the cycle. Links to this same file are the instance's own (the
    // editor writes them on every object it saves) and never a cycle. Takes
    // the bytes either way.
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
    // content, keeping place, layer and the references into them. An
    // instance root is an object linked here with no ancestor linked here;
    // it is rebuilt from the top object of the file its source is in (a file
    // may hold several), so a reload never multiplies objects. The instance
    // holding `keep` (the object the content was just captured from) stays
    // as it is, and so does one that holds the content already (its objects
    // keep their places in the scene's order). Rebuilt objects are reported
    // as changed objects. With a list, adds each instance whose content
    // differed from the snippet's: anything but what the rebuild keeps (its
    // top object's place, rotation and scale, every object's layer, and the
    // references into it). With `asRead` (object ids, ascending), only an
    // instance all of whose objects are among them is told of.
    void RefreshInstances(const Handle<Scene>& scene, const Handle<GameObject>& keep = Handle<GameObject>(),
                          std::vector<RebuiltCopy>* differed = nullptr, const std::vector<int64_t>* asRead = nullptr);
    void CollectInstances(const Handle<Scene>& scene, std::vector<Handle<GameObject>>& out) const;
    // Reads the content once and lets it go, so that every file it names (a
    // picture, a sound, a font, another snippet, a scene an action changes
    // to) is registered in its root's asset database, as placing a copy
    // would register it. Nothing without content.
    void RegisterWhatItUses();

    // Whether the file's object with this unique id has no parent in the
    // file: an instance linked to one below another is rebuilt as that
    // whole tree.
    bool IsTopSource(uint64_t sourceId) const;

    bool NeedsRefresh() const { return m_needsRefresh; }
    void SetNeedsRefresh(bool on) { m_needsRefresh = on; }
    bool HasLoadFailed() const { return m_loadFailed; }
    // Why the last load gave no content, in a phrase ("the file cannot be
    // read"); empty after a load that gave some.
    const std::string& GetLoadFailure() const { return m_loadFailure; }
    const Handle<Archive>& GetArchive() const { return m_archive; }
    const std::map<uint64_t, int32_t>& GetObjectIndex() const { return m_objectIndex; }

    // Snippets other than this one that its objects link to (normalised).
    const std::vector<std::string>& GetLinkedSnippets() const { return m_links; }
    // Whether the normalised path names this snippet's file.
    bool IsThis(const std::string& normalizedPath) const;

private:
    // The object index, the source ids by position, the top sources and the
    // links to other snippets, from the archive (none for an empty handle).
    void IndexContent(const Handle<Archive>& archive);
    void LinkObjects(const Handle<GameObject>& object);
    // The content read with new ids; every object is linked to this asset
    // unless it is linked to another snippet.
    void ReadContent(const Handle<Scene>& scene, std::vector<Handle<GameObject>>& out);
    // "A -> B -> A" when a loaded snippet this one links to leads back here.
    std::string FindCycle() const;
    // Pairs the old instance's objects with their sources among the fresh
    // objects below `top`.
    void MapInstanceObjects(const Handle<GameObject>& old, const std::vector<Handle<GameObject>>& fresh,
                            const Handle<GameObject>& top, std::map<uint64_t, uint64_t>& idMap) const;

    Handle<Archive> m_archive;
    std::map<uint64_t, int32_t> m_objectIndex;
    std::vector<uint64_t> m_sourceIds; // by position in the file
    std::vector<uint64_t> m_topSources; // sorted
    std::vector<std::string> m_links;
    bool m_needsRefresh = false;
    bool m_loadFailed = false;
    std::string m_loadFailure;
};

} // namespace PL

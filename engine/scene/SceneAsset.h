#pragma once
#include <cstdint>
#include <string>

#include "engine/media/Asset.h"

namespace PL {

class Scene;

// Turns a scene file into a live scene; owns that scene. Never shared
// between roots.
class SceneAsset : public Asset {
public:
    // With bytes: reads the scene file; a file the archive reader refuses
    // gives no scene and a failed load. Without bytes: a new empty scene when
    // the file does not exist, a failed load when it exists (empty or
    // unreadable). Takes the bytes either way.
    int Decode(uint8_t* bytes, uint32_t size) override;
    void Unload() override;
    bool IsLoaded() const override;
    bool IsShareable() const override { return false; }
    // Refuses to write anything unless a scene is held, so a failed load is
    // never saved over its file.
    bool Encode(uint8_t*& outBytes, uint64_t& outSize, bool forExport) override;
    Handle<Scene> GetScene() const;

    // The file the author last saved this scene to; empty until then. Save
    // As writes a file the asset's name need not name.
    void SetSavedFile(const std::string& path) { m_savedFile = path; }
    const std::string& GetSavedFile() const { return m_savedFile; }

    // Whether the last decode failed, and why.
    bool HasLoadFailed() const { return m_loadFailed; }
    const std::string& GetLoadError() const { return m_loadError; }

private:
    void Fail(const char* reason);
    bool FileExists() const;

    Handle<Scene> m_scene;
    bool m_loadFailed = false;
    std::string m_loadError;
    std::string m_savedFile;
};

} // namespace PL

#pragma once
#include <cstdint>
#include <string>

#include "engine/core/Archive.h"
#include "engine/media/Asset.h"

namespace PL {

// Any archive file held as an archive (save slots, for one).
class ArchiveAsset : public Asset {
public:
    // A damaged image leaves the asset not loaded and records a failed load
    // (logged with the file's name and why): never the chunks before the
    // damage, and never an empty archive that a save would write over the
    // author's file. Takes the bytes either way.
    int Decode(uint8_t* bytes, uint32_t size) override;
    void Unload() override { m_archive.Reset(); }
    bool IsLoaded() const override { return m_archive.IsValid(); }
    // Nothing is written for an asset that holds no archive.
    bool Encode(uint8_t*& outBytes, uint64_t& outSize, bool forExport) override;

    const Handle<Archive>& GetArchive() const { return m_archive; }
    void SetArchive(const Handle<Archive>& archive) {
        m_archive = archive;
        m_loadFailed = false;
        m_loadError.clear();
    }

    // Whether the last decode failed, and why.
    bool HasLoadFailed() const { return m_loadFailed; }
    const std::string& GetLoadError() const { return m_loadError; }

private:
    Handle<Archive> m_archive;
    bool m_loadFailed = false;
    std::string m_loadError;
};

} // namespace PL

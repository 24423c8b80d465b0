#pragma once
#include <cstdint>

#include "engine/core/Archive.h"
#include "engine/media/Asset.h"

namespace PL {

// Any archive file held as an archive (save slots, for one).
class ArchiveAsset : public Asset {
public:
    // A damaged image gives an empty archive, never the chunks before the
    // damage: a save slot is whole or empty.
    int Decode(uint8_t* bytes, uint32_t size) override;
    void Unload() override { m_archive.Reset(); }
    bool IsLoaded() const override { return m_archive.IsValid(); }
    bool Encode(uint8_t*& outBytes, uint64_t& outSize, bool forExport) override;

    const Handle<Archive>& GetArchive() const { return m_archive; }
    void SetArchive(const Handle<Archive>& archive) { m_archive = archive; }

private:
    Handle<Archive> m_archive;
};

} // namespace PL

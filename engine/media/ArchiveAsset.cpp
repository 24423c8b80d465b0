#include "engine/media/ArchiveAsset.h"

#include "engine/core/Log.h"
#include "engine/core/StorageInterface.h"

namespace PL {

int ArchiveAsset::Decode(uint8_t* bytes, uint32_t size) {
    Unload();
    if (!bytes) return 0;
    if (static_cast<int32_t>(size) <= 0) {
        FreeBytes(bytes);
        return 0;
    }
    Handle<Archive> archive = NewObject<Archive>(GetPool());
    if (!archive->Read(bytes, size)) { // the archive took the buffer either way
        PL_LOG("Archive \"%s\" is damaged; read as empty", GetName());
        archive = NewObject<Archive>(GetPool());
    }
    m_archive = archive;
    return 0;
}

bool ArchiveAsset::Encode(uint8_t*& outBytes, uint64_t& outSize, bool /*forExport*/) {
    outBytes = nullptr;
    outSize = 0;
    if (IsLoaded()) outBytes = m_archive->Write(&outSize);
    if (!outBytes) outSize = 0;
    return false;
}

} // namespace PL

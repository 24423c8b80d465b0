/*
 * Holds an archive as an asset, keeping the reason when its bytes cannot be read.
 */
#include "engine/media/ArchiveAsset.h"

#include "engine/core/Log.h"
#include "engine/core/StorageInterface.h"

namespace PL {

int ArchiveAsset::Decode(uint8_t* bytes, uint32_t size) {
    Unload();
    m_loadFailed = false;
    m_loadError.clear();
    // Null bytes mean empty content, not a failed load.
    if (!bytes) return 0;
    // The signed cast also refuses sizes from 2^31 up, which turn negative.
    if (static_cast<int32_t>(size) <= 0) {
        FreeBytes(bytes);
        m_loadFailed = true;
        m_loadError = "the file is empty";
    } else {
        Handle<Archive> archive = NewObject<Archive>(GetPool());
        if (archive->Read(bytes, size)) { // the archive took the buffer either way
            m_archive = archive;
            return 0;
        }
        m_loadFailed = true;
        m_loadError = archive->GetReadError();
    }
    PL_LOG("Archive \"%s\" cannot be read: %s", GetName(), m_loadError.c_str());
    return 0;
}

bool ArchiveAsset::Encode(uint8_t*& outBytes, uint64_t& outSize, bool /*forExport*/) {
    outBytes = nullptr;
    outSize = 0;
    if (IsLoaded()) outBytes = m_archive->Write(&outSize);
    if (!outBytes) outSize = 0;
    // False leaves the written buffer for the caller to free.
    return false;
}

} // namespace PL

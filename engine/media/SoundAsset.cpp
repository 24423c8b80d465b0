/*
 * Keeps a sound's encoded bytes in a shared holder, filled by Decode and dropped by Unload. Encode
 * lends them as they are or, for export, asks the installed hook for an MP3.
 */
#include "engine/media/SoundAsset.h"

#include "engine/core/AppRoot.h"

namespace PL {

namespace {
SoundAsset::EncodeMp3Fn g_encodeMp3 = nullptr;
}

void SoundAsset::SetEncodeMp3Hook(EncodeMp3Fn fn) { g_encodeMp3 = fn; }

int SoundAsset::Decode(uint8_t* bytes, uint32_t size) {
    Unload();
    if (bytes) m_bytes = ShareBytes(bytes);
    m_size = bytes ? size : 0;
    return 0;
}

void SoundAsset::Unload() {
    m_bytes.reset();
    m_size = 0;
    m_unplayable = false;
}

bool SoundAsset::Encode(uint8_t*& outBytes, uint64_t& outSize, bool forExport) {
    outBytes = const_cast<uint8_t*>(m_bytes.get());
    outSize = m_size;
    if (!forExport) return true;
    outBytes = nullptr;
    outSize = 0;
    // Without a sound manager in the root nothing can be made: nothing is written.
    Handle<AppRoot> root = HasAppRoot(GetPool()) ? GetAppRoot(GetPool()) : Handle<AppRoot>();
    if (!root.IsValid() || !root->soundManager.IsValid() || !g_encodeMp3) return false;
    uint8_t* mp3 = nullptr;
    uint64_t mp3Size = 0;
    if (g_encodeMp3(*root, *this, mp3, mp3Size)) {
        outBytes = mp3;
        outSize = mp3Size;
    } else if (mp3) {
        FreeBytes(mp3);
    }
    // False even when an MP3 was made: outBytes tells, not the result. It is then a new array,
    // whereas the true above goes with the asset's own bytes.
    return false;
}

} // namespace PL

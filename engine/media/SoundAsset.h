#pragma once
#include <cstdint>

#include "engine/media/Asset.h"

namespace PL {

class AppRoot;

// A sound file's encoded bytes, decoded by the sound manager when played.
class SoundAsset : public Asset {
public:
    int Decode(uint8_t* bytes, uint32_t size) override;
    void Unload() override;
    bool IsLoaded() const override { return static_cast<int32_t>(m_size) > 0; }
    // For export the root's sound manager re-encodes the sound as MP3.
    bool Encode(uint8_t*& outBytes, uint64_t& outSize, bool forExport) override;

    const uint8_t* GetBytes() const { return m_bytes.get(); }
    uint32_t GetSize() const { return m_size; }
    // A voice keeps its own share of the bytes it plays, so unloading or
    // reloading the asset never frees them under the mixer.
    const SharedBytes& GetSharedBytes() const { return m_bytes; }
    // A play found that the bytes read last cannot be played: it was told
    // then, and later plays of them are refused without a word. A new read
    // of the file clears it.
    bool IsUnplayable() const { return m_unplayable; }
    void SetUnplayable() { m_unplayable = true; }

    // Installed by the sound manager's module: the root's sound manager
    // encodes the asset as MP3 into a new byte array; false when it cannot.
    using EncodeMp3Fn = bool (*)(AppRoot& root, SoundAsset& asset, uint8_t*& outBytes, uint64_t& outSize);
    static void SetEncodeMp3Hook(EncodeMp3Fn fn);

private:
    SharedBytes m_bytes;
    uint32_t m_size = 0;
    bool m_unplayable = false;
};

} // namespace PL

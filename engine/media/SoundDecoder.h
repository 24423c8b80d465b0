#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/media/Asset.h"

struct sf_private_tag;
struct SRC_STATE_tag;

namespace PL {

// Reads encoded sound bytes from memory (WAV, FLAC, MP3 and what else the
// decoding library knows, sniffed from the bytes) as float stereo at 48 kHz.
// Every buffer is made by Open; Read allocates nothing and touches no file, so
// it may run in the audio callback.
class SoundDecoder {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;
    // Source frames read per step.
    static constexpr int kChunkFrames = 1024;
    // Source rates the resampler is asked to convert: every rate sound files
    // use (8 kHz telephone to 384 kHz studio) with room on both sides. Far
    // outside, the converter's ratio limits fail every read.
    static constexpr int kMinSourceRate = 1000;
    static constexpr int kMaxSourceRate = 384000;

    SoundDecoder() = default;
    ~SoundDecoder() { Close(); }
    SoundDecoder(const SoundDecoder&) = delete;
    SoundDecoder& operator=(const SoundDecoder&) = delete;

    // False (and closed) when no decoder accepts the bytes or their rate is
    // outside kMinSourceRate..kMaxSourceRate; GetError says which.
    bool Open(SharedBytes bytes, uint32_t size);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    // Up to `frames` interleaved stereo frames into out; fewer only at the end
    // of the data or before a read error, 0 once it has ended, -1 on a read
    // error and on every read after one.
    int64_t Read(float* out, int64_t frames);
    bool HasFailed() const { return m_failed; }
    // Why Open or Read failed; empty when nothing has.
    const char* GetError() const { return m_failed ? m_readFailure : m_error.c_str(); }

    int GetSourceRate() const { return m_sourceRate; }
    int GetSourceChannels() const { return m_sourceChannels; }

    // Memory file behind the decoding library's virtual I/O.
    struct MemoryFile {
        const uint8_t* data;
        int64_t size;
        int64_t pos;
    };

private:
    // Reads up to `frames` source frames, mapped to stereo, into dst.
    int64_t ReadStereo(float* dst, int64_t frames);
    void Fail(const char* why);

    SharedBytes m_bytes;
    MemoryFile m_memory{nullptr, 0, 0};
    sf_private_tag* m_file = nullptr;
    SRC_STATE_tag* m_resampler = nullptr;
    int m_sourceRate = 0;
    int m_sourceChannels = 0;
    double m_ratio = 1.0;
    std::vector<float> m_source;  // kChunkFrames x source channels
    std::vector<float> m_pending; // kChunkFrames stereo frames waiting for the resampler
    int64_t m_pendingPos = 0;
    int64_t m_pendingCount = 0;
    bool m_sourceEnded = false;
    bool m_failed = false;
    std::string m_error;                // from Open
    const char* m_readFailure = "";     // from Read, which must not allocate
};

// Encodes interleaved 16-bit stereo samples at 48 kHz as MPEG-1 Layer III at
// 128 kbit/s. Null and size 0 when nothing was made.
struct Mp3Result {
    uint8_t* bytes;
    uint64_t size;
};
Mp3Result EncodeMp3Stereo48k(const int16_t* samples, int64_t frames);

// Decodes the bytes to interleaved 16-bit stereo at 48 kHz; false when no
// decoder accepts them or the data fails part way (out is then cleared: half
// a sound is not a sound). The reason goes to *error when given.
bool DecodeToInt16(const SharedBytes& bytes, uint32_t size, std::vector<int16_t>& out, std::string* error = nullptr);

} // namespace PL

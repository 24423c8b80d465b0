// Sound files (WAV, FLAC, Ogg, MP3 ...): open and decode to the end, as the
// mixer does.
#include <vector>

#include "FuzzSupport.h"
#include "engine/media/SoundDecoder.h"

using namespace PL;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzQuietLog();
    if (size == 0) return 0;
    SoundDecoder decoder;
    if (!decoder.Open(ShareBytes(FuzzCopy(data, size)), static_cast<uint32_t>(size))) return 0;
    std::vector<float> block(static_cast<size_t>(SoundDecoder::kChunkFrames) * SoundDecoder::kChannels);
    for (;;) {
        const int64_t n = decoder.Read(block.data(), SoundDecoder::kChunkFrames);
        if (n > SoundDecoder::kChunkFrames) FuzzFail("more frames than asked for");
        if (n <= 0) break;
    }
    return 0;
}

// Images (PNG, JPEG, GIF, BMP, PSD, TGA, PIC, HDR, PNM, WebP): decoded as imported,
// once as they are and once with the mip chain and alpha fringe removal; a
// small one twice more over stacks left otherwise, to the same pixels.
#include <cstdint>
#include <cstring>

#include "FuzzSupport.h"
#include "engine/core/StorageInterface.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/ImageFile.h"

using namespace PL;

namespace {

// Mips and fringe removal run the same loops at every size; above this they
// only cost time (a 114-byte GIF declaring 784 x 1040 took 6 s of instrumented
// mip building), which would hide the slow inputs that matter.
constexpr int64_t kMaxExtrasPixels = 256 * 256;
// A picture's decoding costs its pixels, however few its bytes: a 35-byte
// GIF of a 16384 x 4096 screen, which the engine rightly decodes in a
// fraction of a second, takes 11 s here, past the target's time limit.
// Past a quarter of the pixels the engine takes, only the checks of the
// header against the bytes run, as they do before any decoding.
constexpr int64_t kMaxDecodedPixels = int64_t{1} << 24;

// Leaves a pattern on the stack where the decoder's locals will lie.
__attribute__((noinline)) void FillStack(uint8_t pattern) {
    volatile uint8_t junk[128 * 1024];
    for (size_t i = 0; i < sizeof(junk); ++i) junk[i] = pattern;
}

// A picture decodes to the same pixels however the stack was left: none
// comes from memory the decoder never wrote (a palette past its colours).
void DecodeOverTwoStacks(const uint8_t* data, size_t size) {
    FillStack(0xA5);
    DecodedImage first = DecodeImageFile(data, size);
    FillStack(0x5A);
    DecodedImage second = DecodeImageFile(data, size);
    if ((first.pixels != nullptr) != (second.pixels != nullptr) || first.width != second.width ||
        first.height != second.height ||
        (first.pixels && std::memcmp(first.pixels, second.pixels, static_cast<size_t>(first.width) * first.height * 4) != 0))
        FuzzFail("the same bytes decoded to other pixels over another stack");
    FreeDecodedImage(first);
    FreeDecodedImage(second);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzQuietLog();
    if (size == 0) return 0;
    int32_t width = 0, height = 0;
    if (ReadImageFileSize(data, size, width, height) && int64_t{width} * height > kMaxDecodedPixels) return 0;
    int64_t pixels = 0;
    for (const bool extras : {false, true}) {
        if (extras && (pixels == 0 || pixels > kMaxExtrasPixels)) break;
        uint8_t* bytes = FuzzCopy(data, size);
        Handle<ImageAsset> image = NewObject<ImageAsset>(0);
        image->SetName("fuzz.png");
        image->SetBuildMips(extras);
        image->SetRemoveAlphaFringing(extras);
        if (image->Decode(bytes, static_cast<uint32_t>(size)) == Asset::kCallerFrees) FreeStorageBuffer(bytes);
        pixels = int64_t{image->GetWidth()} * image->GetHeight();
    }
    if (pixels > 0 && pixels <= kMaxExtrasPixels) DecodeOverTwoStacks(data, size);
    return 0;
}

// Images (PNG, JPEG, GIF, BMP, PSD, TGA, PIC, HDR, PNM, WebP): decoded as imported,
// once as they are and once with the mip chain and alpha fringe removal.
#include <cstdint>

#include "FuzzSupport.h"
#include "engine/core/StorageInterface.h"
#include "engine/media/ImageAsset.h"

using namespace PL;

namespace {

// Mips and fringe removal run the same loops at every size; above this they
// only cost time (a 114-byte GIF declaring 784 x 1040 took 6 s of instrumented
// mip building), which would hide the slow inputs that matter. Decoding
// itself still runs at every size the engine takes.
constexpr int64_t kMaxExtrasPixels = 256 * 256;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzQuietLog();
    if (size == 0) return 0;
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
    return 0;
}

// Images (PNG, JPEG, GIF, BMP, PSD, TGA, WebP ...): decoded as imported,
// once as they are and once with the mip chain and alpha fringe removal.
#include "FuzzSupport.h"
#include "engine/core/StorageInterface.h"
#include "engine/media/ImageAsset.h"

using namespace PL;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzQuietLog();
    if (size == 0) return 0;
    for (const bool extras : {false, true}) {
        uint8_t* bytes = FuzzCopy(data, size);
        Handle<ImageAsset> image = NewObject<ImageAsset>(0);
        image->SetName("fuzz.png");
        image->SetBuildMips(extras);
        image->SetRemoveAlphaFringing(extras);
        if (image->Decode(bytes, static_cast<uint32_t>(size)) == Asset::kCallerFrees) FreeStorageBuffer(bytes);
    }
    return 0;
}

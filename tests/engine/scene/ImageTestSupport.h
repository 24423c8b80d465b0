/*
 * Builds an image asset in memory, with no file or loader involved, by filling a width by height
 * RGBA buffer with one colour, white by default, and passing it to a new asset.
 */
#pragma once
#include <cstdint>
#include <cstring>

#include "engine/core/Handle.h"
#include "engine/media/ImageAsset.h"

namespace PL {

// A loaded RGBA image of one colour, optionally registered under a name.
inline Handle<ImageAsset> MakeSolidImage(int32_t pool, int32_t width, int32_t height,
                                         const uint8_t rgba[4] = nullptr) {
    static const uint8_t kWhite[4] = {255, 255, 255, 255};
    if (!rgba) rgba = kWhite;
    Handle<ImageAsset> image = NewObject<ImageAsset>(pool);
    // Widened before multiplying, so the product is not limited to 32 bits.
    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    uint8_t* pixels = AllocBytes(count * 4);
    for (uint64_t i = 0; i < count; ++i) std::memcpy(pixels + i * 4, rgba, 4);
    image->SetPixels(pixels, width, height, 4);
    return image;
}

} // namespace PL

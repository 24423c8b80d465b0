#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "engine/core/Handle.h"
#include "engine/media/ImageAsset.h"

namespace PL {

// A loaded RGBA image of one colour, optionally registered under a name.
inline Handle<ImageAsset> MakeSolidImage(int32_t pool, int32_t width, int32_t height,
                                         const uint8_t rgba[4] = nullptr) {
    static const uint8_t kWhite[4] = {255, 255, 255, 255};
    if (!rgba) rgba = kWhite;
    Handle<ImageAsset> image = NewObject<ImageAsset>(pool);
    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    uint8_t* pixels = AllocBytes(count * 4);
    for (uint64_t i = 0; i < count; ++i) std::memcpy(pixels + i * 4, rgba, 4);
    image->SetPixels(pixels, width, height, 4);
    return image;
}

// Writes a solid RGBA PNG of the size with stb_image_write.
inline bool WriteSolidPng(const std::string& path, int width, int height, const uint8_t rgba[4]) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4));
    for (size_t i = 0; i < pixels.size(); i += 4)
        for (size_t c = 0; c < 4; ++c) pixels[i + c] = rgba[c];
    return stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4) != 0;
}

} // namespace PL

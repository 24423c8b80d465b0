#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "engine/core/Handle.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/ImageFile.h"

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

// A picture file's pixels as the engine's reader decodes them, four
// channels a pixel; 0 x 0 and no pixels when it cannot be read.
struct PictureFile {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* At(int32_t x, int32_t y) const {
        return rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    }
};

inline PictureFile ReadPictureFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    PictureFile picture;
    DecodedImage decoded = DecodeImageFile(bytes.data(), bytes.size());
    if (decoded.pixels) {
        picture.width = decoded.width;
        picture.height = decoded.height;
        picture.rgba.assign(decoded.pixels, decoded.pixels + static_cast<size_t>(decoded.width) *
                                                                 static_cast<size_t>(decoded.height) * 4);
    }
    FreeDecodedImage(decoded);
    return picture;
}

} // namespace PL

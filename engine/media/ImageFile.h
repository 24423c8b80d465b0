#pragma once
// The image reader shared by image assets and the shell's thumbnails.
#include <cstdint>
#include <string>

#include "engine/media/ImageAsset.h"

namespace PL {

// An image file decoded into four 8-bit channels, or why it was not.
struct DecodedImage {
    enum Status : uint8_t { kDecoded, kUnreadable, kTooLarge };
    Status status = kUnreadable;
    uint8_t* pixels = nullptr; // given back with FreeDecodedImage
    int32_t width = 0;         // with kTooLarge, the size the file declares
    int32_t height = 0;
    ImageLevel::Owner owner = ImageLevel::kNone;
    std::string failure; // with kUnreadable
};

// PNG, JPEG, GIF, BMP, PSD, TGA, PIC, HDR, binary PNM (8 or 16 bits a
// sample) and WebP, on any thread; an animated GIF or WebP as its first frame. The declared size is checked
// against ImageAsset's limits before anything is allocated, and a file that
// ends before the pixels its header declares is refused rather than shown
// with pixels it never held.
DecodedImage DecodeImageFile(const uint8_t* bytes, uint64_t size);
void FreeDecodedImage(DecodedImage& image);
// Gives back pixels the reader made, as their owner says.
void FreeImagePixels(uint8_t* pixels, ImageLevel::Owner owner);

// The size an image file's header declares, without decoding; false when
// the bytes are no image the reader knows.
bool ReadImageFileSize(const uint8_t* bytes, uint64_t size, int32_t& width, int32_t& height);

} // namespace PL

#pragma once
// The flipbook's run-coded frames: per row, 32-bit command words whose top
// byte is the kind and whose low 24 bits a count. Literal (0x01) n pixel
// words follow; repeat (0x02) one pixel word follows; skip (0x04) keeps n
// pixels of the previous frame; end of row (0x08) carries nothing. Pixel
// words are RGBA bytes as they lie in an image's level 0.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace PL {

enum FlipbookWord : uint32_t {
    kFlipbookLiteral = 0x01000000u,
    kFlipbookRepeat = 0x02000000u,
    kFlipbookSkip = 0x04000000u,
    kFlipbookEndOfRow = 0x08000000u,
};

// Codes one frame against the previous one (null for a key frame, which has
// no skips). Similar pixels (ColorsMatch at the tolerance; a negative
// tolerance counts as 0.7) are repeated or skipped. Returns the words as
// little-endian bytes.
std::vector<uint8_t> EncodeRunCodedFrame(const uint32_t* pixels, int32_t width, int32_t height,
                                         const uint32_t* previous, float tolerance);

// Applies the frame's words over the pixels (skipped pixels keep theirs).
// Writes only what both buffers hold; sizes below 4 bytes do nothing.
// Uses vector masked stores where the processor has them, else the plain
// walk; both write the same pixels.
bool DecodeFlipbookFrame(const uint8_t* data, uint64_t dataSize, uint8_t* pixels, uint64_t pixelBytes);
bool DecodeFlipbookFramePlain(const uint8_t* data, uint64_t dataSize, uint8_t* pixels, uint64_t pixelBytes);

} // namespace PL

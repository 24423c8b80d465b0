// TrueType fonts: decode, then build an atlas of Latin text and measure it.
// The bytes are read twice: as a font file, and as the outline of one glyph
// of a whole font made around them, so that a run from nothing reaches the
// glyph reader's drawing without first finding a table directory.
#include <vector>

#include "../engine/media/FontFiles.h"
#include "FuzzSupport.h"
#include "engine/core/StorageInterface.h"
#include "engine/media/FontAsset.h"

using namespace PL;

namespace {

void Use(const uint8_t* data, size_t size) {
    Handle<FontAsset> font = NewObject<FontAsset>(0);
    font->SetName("fuzz.ttf");
    uint8_t* bytes = FuzzCopy(data, size);
    if (font->Decode(bytes, static_cast<uint32_t>(size)) == Asset::kCallerFrees) FreeStorageBuffer(bytes);
    if (!font->IsLoaded()) return;
    std::vector<uint32_t> codePoints;
    for (uint32_t c = 32; c < 127; ++c) codePoints.push_back(c);
    codePoints.push_back(0xE9);
    codePoints.push_back(0x20AC);
    constexpr int32_t kPixelSize = 18;
    font->BuildAtlas(kPixelSize, codePoints);
    GlyphQuad quad{};
    float x = 0.0f, y = 0.0f;
    for (uint32_t c : codePoints) {
        font->GetGlyphQuad(kPixelSize, c, quad, x, y);
        (void)font->GetKernedAdvance(kPixelSize, c, 'A');
    }
    (void)font->GetLineHeight(kPixelSize);
    (void)font->GetCapHeight(kPixelSize);
    (void)font->GetCapWidth(kPixelSize);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzQuietLog();
    if (size == 0) return 0;
    Use(data, size);
    // Glyph 1 ('A') the bytes, glyph 2 ('B') a square its components may name.
    using namespace PLTest::fonts;
    const Bytes font = ReadableFont({Bytes(data, data + size), Square(0, 0, 400, 400)});
    Use(font.data(), font.size());
    return 0;
}

// TrueType fonts: decode, then build an atlas of Latin text and measure it.
// The bytes are read twice: as a font file, and as the outline of one glyph
// of a whole font made around them, so that a run from nothing reaches the
// glyph reader's drawing without first finding a table directory.
#include <algorithm>
#include <vector>

#include "../support/FontFiles.h"
#include "FuzzSupport.h"
#include "engine/core/StorageInterface.h"
#include "engine/media/FontAsset.h"
#include "engine/media/FontFile.h"

using namespace PL;

namespace {

// Gathering a composite's parts, the glyph reader copies the points it has
// gathered so far for each, into new memory: a glyph may make it copy
// 65,536, which the sanitizers' allocator takes milliseconds over every
// time the glyph is measured or drawn (a font of 63-part composites took
// 10 s for its Latin atlas, past the target's limit, though no time at all
// in an optimised build). A font whose glyphs copy far more than real
// fonts' (under 600) has only a few letters drawn.
constexpr uint32_t kMostCopiedForLatin = 4096;

void Use(const uint8_t* data, size_t size) {
    Handle<FontAsset> font = NewObject<FontAsset>(0);
    font->SetName("fuzz.ttf");
    uint8_t* bytes = FuzzCopy(data, size);
    if (font->Decode(bytes, static_cast<uint32_t>(size)) == Asset::kCallerFrees) FreeStorageBuffer(bytes);
    if (!font->IsLoaded()) return;
    std::vector<uint32_t> points, copied, codePoints;
    (void)GlyphOutlineFault(data, size, points, copied);
    if (std::any_of(copied.begin(), copied.end(), [](uint32_t n) { return n > kMostCopiedForLatin; })) {
        codePoints = {' ', 'A', 'B', 'C'};
    } else {
        for (uint32_t c = 32; c < 127; ++c) codePoints.push_back(c);
        codePoints.push_back(0xE9);
        codePoints.push_back(0x20AC);
    }
    constexpr int32_t pixelSize = 18;
    font->BuildAtlas(pixelSize, codePoints);
    GlyphQuad quad{};
    float x = 0.0f, y = 0.0f;
    for (uint32_t c : codePoints) {
        font->GetGlyphQuad(pixelSize, c, quad, x, y);
        (void)font->GetKernedAdvance(pixelSize, c, 'A');
    }
    (void)font->GetLineHeight(pixelSize);
    (void)font->GetCapHeight(pixelSize);
    (void)font->GetCapWidth(pixelSize);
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

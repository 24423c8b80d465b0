#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/media/Asset.h"
#include "engine/media/ImageAsset.h"

namespace PL {

// One glyph's place in an atlas, in pixels, and its quad's offsets from the pen.
struct PackedGlyph {
    uint16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float xoff = 0.0f, yoff = 0.0f, xadvance = 0.0f, xoff2 = 0.0f, yoff2 = 0.0f;
};

// One glyph atlas: the glyphs of a list of code points at one pixel size,
// packed into a one-channel image.
struct FontAtlas {
    Handle<ImageAsset> image;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<PackedGlyph> chars;
    std::map<uint32_t, int32_t> glyphIndex;
};

// The work the glyph reader may spend drawing an atlas, in steps of about
// the time it takes to carry one line across one row of pixels: each glyph
// packed may take so much, and so much more for every pixel of its box at
// the size drawn (oversampled); a glyph past its own share draws on a share
// kept for the whole atlas, which grows with the square of the size asked
// up to 400 px, and no further. A glyph past what is left of that is left
// empty, and the first such glyph spends what is left of the shared share
// (counting it took that long). The work of all the glyphs of any real
// font tried (FreeFont, Liberation, DejaVu, Klee One, Noto) together fits
// one atlas's budget at every size from 1 to 1000 px with about half the
// shared share to spare: the densest, Noto Sans Symbols2's playing cards,
// take some 7,600 steps at 18 px, and all its glyphs 37,000 past their own
// shares. From 100 px up the shares grow with the boxes. (Grown on with the
// square, the shared share let a glyph whose slanted sides lie just left of
// its box, clipped pixel by pixel across every row, draw some twenty times
// a real font's atlas.)
constexpr double kWorkPerGlyph = 2816.0;
constexpr double kWorkPerPixel = 0.25;
constexpr double kSharedWork = 65536.0;
constexpr double kSharedWorkPerSquarePixel = 8.0;
constexpr int32_t kSharedWorkLargestSize = 400;

// The pixels an atlas's glyphs are drawn in, which the rasteriser's rows,
// the filters and the atlas's clearing walk one by one, follow the size
// asked too, in pixel heights (the size asked, oversampled, and two pixels
// for rounding): a glyph's box may reach 8 across and 8 down (real glyphs
// reach 4.3, most under 1.5), and the boxes of an atlas's glyphs add up to
// at most 1.5 square pixel heights for each glyph and 64 more, so that a
// glyph of any box allowed draws alone (real fonts' glyphs take under half
// of one each on the whole, an icon font's all of one). A glyph past
// either is left empty. (Grown to hold any glyph, an atlas of triangles
// 2,000 pixels square at 18 px took 8192 pixels square and some 2,000
// times a real font's time.)
constexpr double kMostGlyphPixelHeights = 8.0;
constexpr double kSquarePixelHeightsPerGlyph = 1.5;
constexpr double kSharedSquarePixelHeights = 64.0;

// The code points, of those given, that a font's character map gives a
// glyph, in their order; the bytes must have passed FontFileFault. None when
// the glyph reader does not take the font.
std::vector<uint32_t> CodePointsWithGlyphs(const uint8_t* bytes, uint64_t size,
                                           const std::vector<uint32_t>& codePoints);
// The font's ascender minus its descender in ems: a reader asked for a
// pixel height makes that height of it. 1 when the reader does not take it.
double FontHeightInEms(const uint8_t* bytes, uint64_t size);

// The glyph reader's view of a loaded font; its library is private to the
// font reader's source file.
struct FontFace;

// One glyph drawn on its own, as Dear ImGui's atlas builder draws it: at a
// pixel height, `oversampleH` samples across each pixel filtered into one
// (the quad then starts a fraction of a pixel to the left), one down.
struct GlyphBitmap {
    int32_t width = 0, height = 0; // the pixels it takes
    // The quad's corners from the pen on the baseline, in pixels, y down.
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    float advance = 0.0f;
};

// Draws single glyphs of a font, for an atlas that gains characters without
// being built again. The bytes must have passed FontFileFault and outlive it.
class GlyphDrawer {
public:
    GlyphDrawer(const uint8_t* bytes, uint64_t size);
    ~GlyphDrawer();
    GlyphDrawer(const GlyphDrawer&) = delete;
    GlyphDrawer& operator=(const GlyphDrawer&) = delete;
    // False when the glyph reader does not take the font.
    bool IsValid() const { return m_face != nullptr; }

    // The glyph's size and quad; false when the font has no glyph for it.
    bool Measure(uint32_t codePoint, float pixelHeight, int32_t oversampleH, GlyphBitmap& glyph) const;
    // Draws the glyph measured so into `pixels` (one byte each, rows `stride`
    // apart, cleared); false, drawing nothing, when its drawing work or its
    // pixels are past what an atlas of that glyph alone allows (the limits
    // above).
    bool Draw(uint32_t codePoint, float pixelHeight, int32_t oversampleH, const GlyphBitmap& glyph, uint8_t* pixels,
              int32_t stride) const;

private:
    FontFace* m_face = nullptr;
};

// Texture coordinates and the two corners of one glyph's quad, y up.
struct GlyphQuad {
    float s0 = 0.0f, t0 = 0.0f, s1 = 0.0f, t1 = 0.0f;
    float ax = 0.0f, ay = 0.0f, bx = 0.0f, by = 0.0f;
};

// A TrueType font's bytes, with glyph atlases built per pixel size on demand.
class FontAsset : public Asset {
public:
    FontAsset();
    ~FontAsset() override;

    void Init() override;
    int Decode(uint8_t* bytes, uint32_t size) override;
    void Unload() override;
    bool IsLoaded() const override { return m_bytes != nullptr; }
    // Why the last load gave no font, in a phrase ("it has no 'glyf'
    // table: ..."); empty after a load that gave one.
    const std::string& GetLoadFailure() const { return m_loadFailure; }
    bool Encode(uint8_t*& outBytes, uint64_t& outSize, bool forExport) override;

    void BuildAtlas(int32_t pixelSize, const std::vector<uint32_t>& codePoints);
    Handle<ImageAsset> GetAtlasImage(int32_t pixelSize) const;
    bool HasAtlas(int32_t pixelSize) const { return m_atlases.count(pixelSize) != 0; }
    // Whether the atlas of that size holds every printable code point given.
    bool HasGlyphs(int32_t pixelSize, const std::vector<int32_t>& codePoints) const;
    // The atlas image's registry name: the font's name, "_", the size.
    std::string GetAtlasName(int32_t pixelSize) const;

    // False (nothing written) when there is no atlas of that size. A code
    // point the atlas lacks gives the quad of its first code point. The pen's
    // x moves on by the glyph's advance.
    bool GetGlyphQuad(int32_t pixelSize, uint32_t codePoint, GlyphQuad& quad, float& penX, float& penY) const;
    float GetKernedAdvance(int32_t pixelSize, uint32_t codePoint, uint32_t nextCodePoint) const;
    float GetLineHeight(int32_t pixelSize) const;
    float GetCapHeight(int32_t pixelSize) const;
    float GetCapWidth(int32_t pixelSize) const;

    // The atlas side for a list of count code points at a pixel size.
    static int32_t AtlasSide(int32_t pixelSize, size_t count);

    // Changes whenever the font's content does (read, read again, let go),
    // to a number no other font has had: text laid out in the font knows
    // by it that the glyphs and atlases it was laid out with are gone.
    uint64_t GetRevision() const { return m_revision; }

private:
    float Scale(int32_t pixelSize) const;
    static void ReleaseAtlas(FontAtlas& atlas);

    uint8_t* m_bytes = nullptr;
    int32_t m_size = 0;
    FontFace* m_face = nullptr;
    int16_t m_ascender = 0;
    int16_t m_descender = 0;
    int16_t m_lineGap = 0;
    // The points the reader gathers for each glyph, from the font's checks.
    std::vector<uint32_t> m_glyphPoints;
    std::map<int32_t, FontAtlas> m_atlases;
    std::string m_loadFailure;
    uint64_t m_revision = 0;
};

} // namespace PL

// The font reader. stb_truetype, and stb_rect_pack that it packs glyphs
// with, are compiled into this file, their functions private to it, so that
// the sanitizer and fuzz builds check inside them and nothing reaches them
// but through the checks below: the glyph reader follows a font's offsets
// and counts unchecked. (libstb's own copies are linked, for the other stb
// libraries, but not called.)
#include "engine/media/FontAsset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#define STBRP_STATIC
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb_rect_pack.h> // before the glyph reader, which then packs with it
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#include "engine/core/AppRoot.h"
#include "engine/core/Log.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/FontFile.h"

namespace PL {

struct FontFace {
    stbtt_fontinfo info{};
};

namespace {

constexpr int32_t kMaxAtlasSide = 8192;
constexpr int kPackPadding = 1;
constexpr int kOversample = 2;

// The glyph reader's own flatness, in pixels: it splits a curve in halves
// until the middle lies this close to the chord, at most 16 times.
constexpr double kFlatness = 0.35;
constexpr int kMaxSplits = 16;

// Where a glyph is drawn: its box at the drawing scale (oversampled pixels),
// and the scale.
struct DrawnBox {
    double left = 0.0, top = 0.0;
    double width = 0.0, height = 0.0;
    double scale = 0.0;
};

// The rasteriser's work for one line from a to b (font units): the rows it
// is active on, and on each the pixels it crosses; or, when it reaches the
// box's sides or past them (not straight up), the whole row pixel by pixel,
// clipping it at each, which costs about twice as much.
double LineWork(const DrawnBox& box, double ax, double ay, double bx, double by) {
    const double x0 = ax * box.scale - box.left, x1 = bx * box.scale - box.left;
    const double y0 = -ay * box.scale - box.top, y1 = -by * box.scale - box.top;
    if (y0 == y1) return 4.0; // stored, then left out
    const double top = std::max(std::min(y0, y1), 0.0), bottom = std::min(std::max(y0, y1), box.height);
    const double rows = bottom > top ? std::ceil(bottom) - std::floor(top) : 1.0;
    const bool inside = x0 == x1 || (std::min(x0, x1) >= 0.0 && std::max(x0, x1) < box.width);
    return 4.0 + (inside ? rows + std::fabs(x1 - x0) : 2.0 * rows * (box.width + 1.0));
}

// The same for a curve, which the reader splits into 2^k lines: k from how
// far its middle lies off its chord (each split quarters that); the lines'
// rows and pixels bounded by the curve's control polygon.
double CurveWork(const DrawnBox& box, double ax, double ay, double cx, double cy, double bx, double by) {
    double off = std::hypot(ax - 2.0 * cx + bx, ay - 2.0 * cy + by) / 4.0 * box.scale;
    int splits = 0;
    // A hair under the reader's flatness, for its single-precision sums.
    while (splits <= kMaxSplits && off > kFlatness * 0.999) off /= 4.0, ++splits;
    const double lines = std::ldexp(1.0, std::min(splits, kMaxSplits));
    const double calls = std::ldexp(1.0, splits + 1); // the reader flattens twice, counting then storing
    const double xs[] = {ax * box.scale - box.left, cx * box.scale - box.left, bx * box.scale - box.left};
    const bool inside = *std::min_element(std::begin(xs), std::end(xs)) >= 0.0 &&
                        *std::max_element(std::begin(xs), std::end(xs)) < box.width;
    const double rows = (std::fabs(ay - cy) + std::fabs(cy - by)) * box.scale + lines;
    const double across = (std::fabs(ax - cx) + std::fabs(cx - bx)) * box.scale;
    return 2.0 * calls + 4.0 * lines + (inside ? rows + across : 2.0 * rows * (box.width + 1.0));
}

// Why the glyph reader may not draw a glyph at a scale, or nothing.
const char* GlyphDrawingFault(const stbtt_fontinfo& info, int glyph, float scale, double em) {
    DrawnBox box;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBoxSubpixel(&info, glyph, scale, scale, 0.0f, 0.0f, &x0, &y0, &x1, &y1);
    box.left = x0;
    box.top = y0;
    box.width = x1 - x0;
    box.height = y1 - y0;
    box.scale = scale;
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    if (!stbtt_GetGlyphBox(&info, glyph, &xMin, &yMin, &xMax, &yMax)) return nullptr;
    stbtt_vertex* vertices = nullptr;
    const int count = stbtt_GetGlyphShape(&info, glyph, &vertices);
    // Points may stray from the box a little (DejaVu's by up to 1/64 em),
    // which the rasteriser clips; but a box that tops on the baseline row
    // leaves it no row to clip a line above it in.
    const double margin = em / 16.0;
    const double ceiling = y0 == 0 ? std::min(0.0, yMax + margin) : yMax + margin;
    auto within = [&](double x, double y) {
        return x >= xMin - margin && x <= xMax + margin && y >= yMin - margin && y <= ceiling;
    };
    const double budget = kWorkPerPixel * box.width * box.height + kBaseWork;
    const char* fault = nullptr;
    double work = 0.0, x = 0.0, y = 0.0;
    for (int i = 0; i < count && !fault; ++i) {
        const stbtt_vertex& v = vertices[i];
        if (!within(v.x, v.y) || (v.type == STBTT_vcurve && !within(v.cx, v.cy))) {
            fault = "its outline leaves its box";
            break;
        }
        if (v.type == STBTT_vline) work += LineWork(box, x, y, v.x, v.y);
        else if (v.type == STBTT_vcurve) work += CurveWork(box, x, y, v.cx, v.cy, v.x, v.y);
        else work += 1.0;
        if (work > budget) fault = "it takes too many lines to draw";
        x = v.x;
        y = v.y;
    }
    stbtt_FreeShape(&info, vertices);
    return fault;
}

AssetDatabase* DatabaseOf(const Object& object) {
    if (!HasAppRoot(object.GetPool())) return nullptr;
    Handle<AppRoot> root = GetAppRoot(object.GetPool());
    return root->assetDatabase.IsValid() ? root->assetDatabase.Get() : nullptr;
}

} // namespace

FontAsset::FontAsset() = default;
FontAsset::~FontAsset() {
    for (auto& entry : m_atlases) ReleaseAtlas(entry.second);
    delete m_face;
    if (m_bytes) FreeBytes(m_bytes);
}

void FontAsset::Init() {
    m_bytes = nullptr;
    m_size = 0;
    m_face = nullptr;
}

int FontAsset::Decode(uint8_t* bytes, uint32_t size) {
    if (m_bytes) Unload();
    if (!bytes) return 0;
    std::string fault = size == 0                            ? "it is empty"
                        : static_cast<int32_t>(size) < 0    ? "it is larger than the glyph reader's offsets reach"
                                                            : FontFileFault(bytes, size);
    auto face = std::make_unique<FontFace>();
    if (fault.empty() && !stbtt_InitFont(&face->info, bytes, 0)) fault = "the glyph reader does not take it";
    if (fault.empty()) {
        int ascender = 0, descender = 0, lineGap = 0;
        stbtt_GetFontVMetrics(&face->info, &ascender, &descender, &lineGap);
        // The glyph reader scales by ascender minus descender: at zero or
        // below every glyph box turns inside out and the packer fails.
        if (ascender > descender) {
            m_bytes = bytes;
            m_size = static_cast<int32_t>(size);
            m_face = face.release();
            m_ascender = static_cast<int16_t>(ascender);
            m_descender = static_cast<int16_t>(descender);
            m_lineGap = static_cast<int16_t>(lineGap);
            return 0;
        }
        fault = "its ascender (" + std::to_string(ascender) + ") is not above its descender (" +
                std::to_string(descender) + ")";
    }
    PL_LOG("Font \"%s\" is refused: %s", GetName(), fault.c_str());
    FreeBytes(bytes);
    return 0;
}

void FontAsset::ReleaseAtlas(FontAtlas& atlas) {
    atlas.chars.clear();
    atlas.glyphIndex.clear();
}

void FontAsset::Unload() {
    if (m_bytes) FreeBytes(m_bytes);
    m_bytes = nullptr;
    m_size = 0;
    delete m_face;
    m_face = nullptr;
    m_ascender = m_descender = m_lineGap = 0;
    AssetDatabase* database = DatabaseOf(*this);
    for (auto& [pixelSize, atlas] : m_atlases) {
        if (database) {
            Handle<ImageAsset> image = database->FindImage(GetAtlasName(pixelSize).c_str());
            if (image.IsValid()) image->Unload();
        }
        ReleaseAtlas(atlas);
    }
    m_atlases.clear();
}

bool FontAsset::Encode(uint8_t*& outBytes, uint64_t& outSize, bool /*forExport*/) {
    outBytes = m_bytes;
    outSize = m_bytes ? static_cast<uint64_t>(m_size) : 0;
    return true;
}

std::string FontAsset::GetAtlasName(int32_t pixelSize) const {
    return std::string(GetName()) + "_" + std::to_string(pixelSize);
}

int32_t FontAsset::AtlasSide(int32_t pixelSize, size_t count) {
    const double wanted = static_cast<double>(pixelSize) * std::sqrt(static_cast<double>(count)) * 2.0;
    if (!(wanted < kMaxAtlasSide)) return kMaxAtlasSide;
    int64_t side = wanted > 0.0 ? static_cast<int64_t>(wanted) : 0;
    if (side == 0 || (side & (side - 1)) != 0) {
        int64_t power = 1;
        while (power <= side) power <<= 1;
        side = power;
    }
    return side < 33 ? 32 : static_cast<int32_t>(side);
}

void FontAsset::BuildAtlas(int32_t pixelSize, const std::vector<uint32_t>& codePoints) {
    // No glyph taller than the largest atlas could fit, and larger sizes
    // would take the glyph boxes past the packer's coordinates.
    if (codePoints.empty() || !m_face || pixelSize <= 0 || pixelSize > kMaxAtlasSide) return;
    int32_t side = AtlasSide(pixelSize, codePoints.size());
    auto found = m_atlases.find(pixelSize);
    FontAtlas* atlas = nullptr;
    if (found != m_atlases.end() && found->second.image.IsValid() && found->second.image->GetPixels()) {
        // Rebuilt in place: the image (and its texture) stays.
        atlas = &found->second;
        ReleaseAtlas(*atlas);
    } else {
        if (found != m_atlases.end()) {
            ReleaseAtlas(found->second);
            m_atlases.erase(found);
        }
        FontAtlas fresh;
        const std::string name = GetAtlasName(pixelSize);
        AssetDatabase* database = DatabaseOf(*this);
        Handle<ImageAsset> image = database ? database->FindImage(name.c_str()) : Handle<ImageAsset>();
        if (!image.IsValid() && database) image = database->FindOrAdd<ImageAsset>(name.c_str());
        if (!image.IsValid()) image = NewObject<ImageAsset>(GetPool()); // the name is taken by another class
        // A loaded image of that name is drawn on again; one of other pixels
        // gets a new buffer below.
        if (image->IsLoaded() && image->GetChannels() != 1) image->SetPixels(nullptr, 0, 0, 1);
        fresh.image = image;
        atlas = &(m_atlases[pixelSize] = std::move(fresh));
    }

    std::vector<stbtt_packedchar> packed;
    int refused = 0;
    std::string firstRefused;
    for (;;) {
        // The image keeps its size while the list fits it. A list that needs
        // more room (a text brought characters the atlas had not held) grows
        // it, or those characters would be drawn as gaps.
        ImageAsset& image = *atlas->image;
        if (image.GetWidth() < side || image.GetHeight() < side || !image.GetPixels()) {
            const int32_t grown = std::max({side, image.GetWidth(), image.GetHeight()});
            uint8_t* pixels = AllocBytes(static_cast<uint64_t>(grown) * grown);
            std::memset(pixels, 0, static_cast<size_t>(grown) * grown);
            image.SetPixels(pixels, grown, grown, 1);
        } else {
            std::memset(image.GetPixels(), 0,
                        static_cast<size_t>(image.GetWidth()) * image.GetHeight() * image.GetChannels());
        }
        image.SetNeedsUpload();
        image.SetLevelsStale(true);
        atlas->width = image.GetWidth();
        atlas->height = image.GetHeight();

        bool leftOut = false;
        refused = 0;
        firstRefused.clear();
        packed.assign(codePoints.size(), stbtt_packedchar{});
        stbtt_pack_context pack{};
        if (stbtt_PackBegin(&pack, image.GetPixels(), atlas->width, atlas->height, atlas->width, kPackPadding,
                            nullptr)) {
            stbtt_PackSetOversampling(&pack, kOversample, kOversample);
            std::vector<int> points(codePoints.begin(), codePoints.end());
            stbtt_pack_range range{};
            range.font_size = static_cast<float>(pixelSize);
            range.array_of_unicode_codepoints = points.data();
            range.num_chars = static_cast<int>(points.size());
            range.chardata_for_range = packed.data();
            // Packed in three steps so the boxes are checked before the packer
            // and the rasteriser see them: a glyph whose box is inside out (its
            // rectangle narrower than the padding and oversampling it adds) or
            // larger than the atlas stays empty, as a glyph that does not fit does.
            std::vector<stbrp_rect> rects(points.size());
            const int count = stbtt_PackFontRangesGatherRects(&pack, &m_face->info, &range, 1, rects.data());
            constexpr int kAdded = kPackPadding + kOversample - 1;
            const float scale = stbtt_ScaleForPixelHeight(&m_face->info, range.font_size) * kOversample;
            const double em = ttUSHORT(m_face->info.data + m_face->info.head + 18);
            for (int i = 0; i < count; ++i) {
                stbrp_rect& rect = rects[static_cast<size_t>(i)];
                if (rect.w < kAdded || rect.h < kAdded) {
                    rect.w = rect.h = 0;
                    continue;
                }
                if (rect.w > atlas->width || rect.h > atlas->height) {
                    rect.w = rect.h = 0;
                    leftOut = true;
                    continue;
                }
                const int glyph = stbtt_FindGlyphIndex(&m_face->info, points[static_cast<size_t>(i)]);
                if (const char* fault = GlyphDrawingFault(m_face->info, glyph, scale, em)) {
                    rect.w = rect.h = 0;
                    if (refused++ == 0) {
                        char code[16];
                        std::snprintf(code, sizeof(code), "U+%04X", static_cast<unsigned>(points[static_cast<size_t>(i)]));
                        firstRefused = std::string(code) + " (glyph " + std::to_string(glyph) + "): " + fault;
                    }
                }
            }
            stbtt_PackFontRangesPackRects(&pack, rects.data(), count);
            for (int i = 0; i < count; ++i) leftOut = leftOut || !rects[static_cast<size_t>(i)].was_packed;
            stbtt_PackFontRangesRenderIntoRects(&pack, &m_face->info, &range, 1, rects.data());
            stbtt_PackEnd(&pack);
        }
        if (!leftOut || atlas->width >= kMaxAtlasSide) break;
        side = std::min(kMaxAtlasSide, std::max(side, atlas->width) * 2);
    }
    if (refused > 0)
        PL_LOG("Font \"%s\" at %d px: %d glyph(s) are left empty, the first %s", GetName(), int(pixelSize), refused,
               firstRefused.c_str());
    atlas->chars.clear();
    for (const stbtt_packedchar& p : packed)
        atlas->chars.push_back({p.x0, p.y0, p.x1, p.y1, p.xoff, p.yoff, p.xadvance, p.xoff2, p.yoff2});
    for (size_t i = 0; i < codePoints.size(); ++i) atlas->glyphIndex[codePoints[i]] = static_cast<int32_t>(i);
}

bool FontAsset::HasGlyphs(int32_t pixelSize, const std::vector<int32_t>& codePoints) const {
    auto it = m_atlases.find(pixelSize);
    if (it == m_atlases.end()) return false;
    for (int32_t c : codePoints)
        if (c >= 0x20 && !it->second.glyphIndex.count(static_cast<uint32_t>(c))) return false;
    return true;
}

Handle<ImageAsset> FontAsset::GetAtlasImage(int32_t pixelSize) const {
    auto it = m_atlases.find(pixelSize);
    return it == m_atlases.end() ? Handle<ImageAsset>() : it->second.image;
}

bool FontAsset::GetGlyphQuad(int32_t pixelSize, uint32_t codePoint, GlyphQuad& quad, float& penX,
                             float& penY) const {
    auto it = m_atlases.find(pixelSize);
    if (it == m_atlases.end() || it->second.chars.empty()) return false;
    const FontAtlas& atlas = it->second;
    auto glyph = atlas.glyphIndex.find(codePoint);
    const int index = glyph == atlas.glyphIndex.end() ? 0 : glyph->second;
    const PackedGlyph& g = atlas.chars[static_cast<size_t>(index)];
    const stbtt_packedchar packed = {g.x0, g.y0, g.x1, g.y1, g.xoff, g.yoff, g.xadvance, g.xoff2, g.yoff2};
    stbtt_aligned_quad q{};
    const float py = penY;
    float y = penY;
    stbtt_GetPackedQuad(&packed, atlas.width, atlas.height, 0, &penX, &y, &q, 0);
    quad.s0 = q.s0;
    quad.t0 = q.t0;
    quad.s1 = q.s1;
    quad.t1 = q.t1;
    quad.ax = q.x0;
    quad.ay = 2.0f * py - q.y1;
    quad.bx = q.x1;
    quad.by = 2.0f * py - q.y0;
    return true;
}

float FontAsset::Scale(int32_t pixelSize) const {
    const int height = m_ascender - m_descender;
    return height != 0 ? static_cast<float>(pixelSize) / static_cast<float>(height) : 0.0f;
}

float FontAsset::GetKernedAdvance(int32_t pixelSize, uint32_t codePoint, uint32_t nextCodePoint) const {
    if (!m_face) return 0.0f;
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&m_face->info, static_cast<int>(codePoint), &advance, &bearing);
    const int kern =
        stbtt_GetCodepointKernAdvance(&m_face->info, static_cast<int>(codePoint), static_cast<int>(nextCodePoint));
    return static_cast<float>(advance + kern) * Scale(pixelSize);
}

float FontAsset::GetLineHeight(int32_t pixelSize) const {
    if (!m_face) return 0.0f;
    return static_cast<float>(m_ascender - m_descender + m_lineGap) * Scale(pixelSize);
}

float FontAsset::GetCapHeight(int32_t pixelSize) const {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!m_face || !stbtt_GetCodepointBox(&m_face->info, 'M', &x0, &y0, &x1, &y1)) return 0.0f;
    return static_cast<float>(y1 - y0) * Scale(pixelSize);
}

float FontAsset::GetCapWidth(int32_t pixelSize) const {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!m_face || !stbtt_GetCodepointBox(&m_face->info, 'M', &x0, &y0, &x1, &y1)) return 0.0f;
    return static_cast<float>(x1 - x0) * Scale(pixelSize);
}

} // namespace PL

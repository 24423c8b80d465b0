// The font reader. stb_truetype, and stb_rect_pack that it packs glyphs
// with, are compiled into this file, their functions private to it, so that
// the sanitizer and fuzz builds check inside them and nothing reaches them
// but through the checks below: the glyph reader follows a font's offsets
// and counts unchecked. (libstb's own copies are linked, for the other stb
// libraries, but not called.) The glyph reader is a copy of Debian's header
// with its drawing mended (cmake/StbTrueType.cmake).
#include "engine/media/FontAsset.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#define STBRP_STATIC
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb_rect_pack.h> // before the glyph reader, which then packs with it
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include "engine/media/StbTrueTypeChecked.h"

#include "engine/core/AppRoot.h"
#include "engine/core/Log.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/FontFile.h"

namespace PL {

// The glyph reader's font, and the boxes it draws glyphs in where a glyph's
// outline leaves the box the font stores (fonts whose boxes miss accents or
// strokes by a tenth of an em and more are common): the outline's own box,
// so that it is drawn whole, as other renderers draw it. The reader's
// fontinfo points back here through its userdata, which it passes only to
// its allocator, left as malloc.
struct FontFace {
    stbtt_fontinfo info{};
    std::vector<bool> measured;
    std::unordered_map<int, std::array<int, 4>> outlineBoxes;

    // Takes the outline's box for the glyph when it leaves the stored one.
    void MeasureOutline(int glyph);
};

} // namespace PL

// Called by the reader for every glyph box it draws in (and only there).
static int PlGlyphDrawingBox(const stbtt_fontinfo* font, int glyph, int* x0, int* y0, int* x1, int* y1) {
    if (!stbtt_GetGlyphBox(font, glyph, x0, y0, x1, y1)) return 0;
    if (const auto* face = static_cast<const PL::FontFace*>(font->userdata)) {
        const auto found = face->outlineBoxes.find(glyph);
        if (found != face->outlineBoxes.end()) {
            *x0 = found->second[0];
            *y0 = found->second[1];
            *x1 = found->second[2];
            *y1 = found->second[3];
        }
    }
    return 1;
}

namespace PL {

namespace {

constexpr int32_t kMaxAtlasSide = 8192;
constexpr int kPackPadding = 1;
constexpr int kOversample = 2;

// The glyph reader's own flatness, in pixels: it splits a curve in halves
// until the middle lies this close to the chord, at most 16 times.
constexpr double kFlatness = 0.35;
constexpr int kMaxSplits = 16;

// The rasteriser's work, in steps of about the time it takes to carry a
// line across a row of pixels: a line (each piece of a curve) costs a step
// and a half to flatten, set up and retire; a pixel it moves across, a
// quarter; a row where it lies left of the box or on or past its right
// side goes pixel by pixel across the whole row, a step each; and sorting
// the lines by their tops a quarter of a step for every comparison.
constexpr double kLineSetUp = 1.5;
constexpr double kPixelAcross = 0.25;
constexpr double kComparison = 0.25;
// How near a side a line counts as on it: the rasteriser works in single
// precision.
constexpr double kSideTolerance = 1.0 / 64.0;

// Counts a glyph's drawing work (in the box's oversampled pixels, y down),
// as far as a cap.
class WorkCount {
public:
    WorkCount(double width, double height, double cap) : m_width(width), m_height(height), m_cap(cap) {}

    bool Over() const { return m_work > m_cap; }
    double Work() const { return m_work; }

    void Line(double x0, double y0, double x1, double y1) {
        m_work += kLineSetUp;
        if (y0 == y1) return; // stored, then left out
        if (y0 > y1) std::swap(x0, x1), std::swap(y0, y1);
        m_work += Rows(y0, y1) + kPixelAcross * std::fabs(x1 - x0);
        // A line straight up is clipped without the slow path.
        if (x0 == x1 || (std::min(x0, x1) >= kSideTolerance && std::max(x0, x1) <= m_width - kSideTolerance)) return;
        // The rows where the line lies left of the box, or on or past its right side.
        for (const double side : {kSideTolerance, m_width - kSideTolerance}) {
            const bool left = side == kSideTolerance;
            const bool out0 = left ? x0 < side : x0 > side, out1 = left ? x1 < side : x1 > side;
            if (!out0 && !out1) continue;
            double top = y0, bottom = y1;
            if (out0 != out1) (out0 ? bottom : top) = y0 + (side - x0) / (x1 - x0) * (y1 - y0);
            m_work += Rows(top, bottom) * (m_width + 1.0);
        }
    }

    // A curve of so many lines, its work bounded from its control polygon:
    // the lines' rows by how far it runs up and down (a curve turns once at
    // most, so crosses the box's rows twice at most), and two more each.
    void CurveAtMost(double ax, double ay, double cx, double cy, double bx, double by, double lines) {
        const double rows = std::min(std::fabs(ay - cy) + std::fabs(cy - by), 2.0 * m_height) + 2.0 * lines;
        m_work += kLineSetUp * lines + rows + kPixelAcross * (std::fabs(ax - cx) + std::fabs(cx - bx));
        if (std::min({ax, cx, bx}) < kSideTolerance || std::max({ax, cx, bx}) > m_width - kSideTolerance)
            m_work += rows * (m_width + 1.0);
    }

    // The most comparisons the sort below takes for n lines: the square of
    // their count, halved, and a few for each.
    void SortAtMost(double n) { m_work += kComparison * (n * n / 2.0 + 20.0 * n); }

    // The reader's sort of the lines by their tops, a quicksort on the
    // median of three that finishes with an insertion sort: a crafted order
    // makes it take the square of their count, so its comparisons are
    // counted by sorting the same way, as far as the cap lets.
    void Sort(std::vector<float>& tops) {
        Quicksort(tops.data(), static_cast<int>(tops.size()));
        float* p = tops.data();
        const int n = static_cast<int>(tops.size());
        for (int i = 1; i < n && !Over(); ++i) {
            const float t = p[i];
            int j = i;
            while (j > 0 && Less(t, p[j - 1])) p[j] = p[j - 1], --j;
            p[j] = t;
        }
    }

private:
    // The rows a line from top to bottom is active on; one for a line
    // wholly above or below the box, which is dropped after a row.
    double Rows(double top, double bottom) const {
        top = std::max(top, 0.0);
        bottom = std::min(bottom, m_height);
        return bottom > top ? std::ceil(bottom) - std::floor(top) : 1.0;
    }

    bool Less(float a, float b) {
        m_work += kComparison;
        return a < b;
    }

    void Quicksort(float* p, int n) {
        while (n > 12 && !Over()) {
            const int m = n >> 1;
            const bool c01 = Less(p[0], p[m]), c12 = Less(p[m], p[n - 1]);
            if (c01 != c12) {
                const bool c = Less(p[0], p[n - 1]);
                std::swap(p[c == c12 ? 0 : n - 1], p[m]);
            }
            std::swap(p[0], p[m]);
            int i = 1, j = n - 1;
            for (;;) {
                while (Less(p[i], p[0])) ++i;
                while (Less(p[0], p[j])) --j;
                if (i >= j) break;
                std::swap(p[i], p[j]);
                ++i;
                --j;
            }
            if (j < n - i) {
                Quicksort(p, j);
                p += i;
                n -= i;
            } else {
                Quicksort(p + i, n - i);
                n = j;
            }
        }
    }

    double m_width, m_height, m_cap;
    double m_work = 0.0;
};

// The lines a curve splits into: 2^k, k from how far its middle lies off its
// chord (each split quarters that).
double CurveLines(double ax, double ay, double cx, double cy, double bx, double by, double scale) {
    const double dx = (ax - 2.0 * cx + bx) / 4.0 * scale, dy = (ay - 2.0 * cy + by) / 4.0 * scale;
    // A hair under the reader's flatness, for its single-precision sums.
    double off = (dx * dx + dy * dy) / (kFlatness * kFlatness * 0.998);
    int splits = 0;
    double lines = 1.0;
    while (splits < kMaxSplits && off > 1.0) off /= 16.0, lines *= 2.0, ++splits;
    return lines;
}

// The reader's flattening of a curve into lines, in the same single-precision
// steps, adding the end of each line.
void SplitCurve(std::vector<stbtt__point>& points, float x0, float y0, float x1, float y1, float x2, float y2,
                float flatnessSquared, int depth) {
    const float mx = (x0 + 2 * x1 + x2) / 4, my = (y0 + 2 * y1 + y2) / 4;
    const float dx = (x0 + x2) / 2 - mx, dy = (y0 + y2) / 2 - my;
    if (depth > kMaxSplits) return;
    if (dx * dx + dy * dy > flatnessSquared) {
        SplitCurve(points, x0, y0, (x0 + x1) / 2.0f, (y0 + y1) / 2.0f, mx, my, flatnessSquared, depth + 1);
        SplitCurve(points, mx, my, (x1 + x2) / 2.0f, (y1 + y2) / 2.0f, x2, y2, flatnessSquared, depth + 1);
    } else {
        points.push_back({x2, y2});
    }
}

// The points of a glyph's outline as the reader flattens them, and the
// number in each contour (the reader makes them in two passes, counting
// first; one does here).
void Flatten(const stbtt_vertex* vertices, int count, float flatness, std::vector<stbtt__point>& points,
             std::vector<int>& lengths) {
    const float flatnessSquared = flatness * flatness;
    float x = 0.0f, y = 0.0f;
    size_t start = 0;
    for (int i = 0; i < count; ++i) {
        const stbtt_vertex& v = vertices[i];
        if (v.type == STBTT_vmove) {
            if (i > 0 && !lengths.empty()) lengths.back() = static_cast<int>(points.size() - start);
            lengths.push_back(0);
            start = points.size();
        }
        if (v.type == STBTT_vcurve) SplitCurve(points, x, y, v.cx, v.cy, v.x, v.y, flatnessSquared, 0);
        else points.push_back({static_cast<float>(v.x), static_cast<float>(v.y)});
        x = v.x;
        y = v.y;
    }
    if (!lengths.empty()) lengths.back() = static_cast<int>(points.size() - start);
}

// A glyph's own share of drawing work, for a box of so many pixels drawn.
double OwnWork(double width, double height) { return kWorkPerGlyph + kWorkPerPixel * width * height; }
// The share an atlas keeps for all its glyphs at a size, drawn oversampled.
double SharedWork(double pixelSize, int oversample) {
    const double square = std::min(pixelSize, double(kSharedWorkLargestSize)) * oversample;
    return kSharedWork + kSharedWorkPerSquarePixel * square * square;
}

// The pixels the boxes of so many glyphs may add up to, at a pixel height
// of `across` by `down` pixels (a box rounds out to whole pixels).
double GlyphRoom(double glyphs, double across, double down) {
    return (kSquarePixelHeightsPerGlyph * glyphs + kSharedSquarePixelHeights) * (across + 2.0) * (down + 2.0);
}

// Why a glyph's box of width x height pixels may not be drawn within the
// room left, or nothing, taking its pixels from the room.
const char* GlyphBoxFault(double width, double height, double across, double down, double& room) {
    if (width > kMostGlyphPixelHeights * across || height > kMostGlyphPixelHeights * down)
        return "it is more than 8 times the size asked";
    if (width * height > room) return "the glyphs before it take the pixels its size allows";
    room -= width * height;
    return nullptr;
}

// Why the glyph reader may not draw a glyph at a scale within a cap on its
// work, or nothing; work is what it takes (counted no further than past the
// cap), or, when that is within its own share, no more than that share.
const char* GlyphDrawingFault(const stbtt_fontinfo& info, int glyph, float scale, double own, double cap,
                              double& work) {
    work = 0.0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBoxSubpixel(&info, glyph, scale, scale, 0.0f, 0.0f, &x0, &y0, &x1, &y1);
    stbtt_vertex* vertices = nullptr;
    const int count = stbtt_GetGlyphShape(&info, glyph, &vertices);
    std::unique_ptr<stbtt_vertex, void (*)(stbtt_vertex*)> shape(vertices,
                                                                 [](stbtt_vertex* v) { STBTT_free(v, nullptr); });
    // Font units to the box's pixels, y down.
    auto px = [&](double x) { return x * scale - x0; };
    auto py = [&](double y) { return -y * scale - y0; };
    // The lines first, from the outline, before the reader makes them, and
    // what they take at most: a glyph within its own share is not counted
    // line by line.
    WorkCount most(x1 - x0, y1 - y0, cap);
    double lines = 0.0, x = 0.0, y = 0.0;
    for (int i = 0; i < count; ++i) {
        const stbtt_vertex& v = vertices[i];
        if (v.type == STBTT_vcurve) {
            const double n = CurveLines(x, y, v.cx, v.cy, v.x, v.y, scale);
            most.CurveAtMost(px(x), py(y), px(v.cx), py(v.cy), px(v.x), py(v.y), n);
            lines += n;
        } else {
            most.Line(px(v.type == STBTT_vline ? x : v.x), py(v.type == STBTT_vline ? y : v.y), px(v.x), py(v.y));
            lines += 1.0;
        }
        work = kLineSetUp * lines;
        if (work > cap) return "it takes too many lines to draw";
        x = v.x;
        y = v.y;
    }
    most.SortAtMost(lines);
    if (most.Work() <= own) {
        work = most.Work();
        return nullptr;
    }
    // Then the lines as the reader makes them, in its order.
    std::vector<stbtt__point> points;
    std::vector<int> lengths;
    Flatten(vertices, count, 0.35f / scale, points, lengths);
    WorkCount counted(x1 - x0, y1 - y0, cap);
    std::vector<float> tops;
    const int contours = static_cast<int>(lengths.size());
    for (int c = 0, start = 0; c < contours && !counted.Over(); start += lengths[c++]) {
        const stbtt__point* p = points.data() + start;
        for (int k = 0, j = lengths[c] - 1; k < lengths[c] && !counted.Over(); j = k++) {
            counted.Line(px(p[j].x), py(p[j].y), px(p[k].x), py(p[k].y));
            if (p[j].y != p[k].y) tops.push_back(std::max(p[j].y, p[k].y) * -scale);
        }
    }
    if (!counted.Over()) counted.Sort(tops);
    work = counted.Work();
    return counted.Over() ? "it takes too many lines to draw" : nullptr;
}

uint64_t NextFontRevision() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

AssetDatabase* DatabaseOf(const Object& object) {
    if (!HasAppRoot(object.GetPool())) return nullptr;
    Handle<AppRoot> root = GetAppRoot(object.GetPool());
    return root->assetDatabase.IsValid() ? root->assetDatabase.Get() : nullptr;
}

} // namespace

void FontFace::MeasureOutline(int glyph) {
    if (glyph < 0 || glyph >= info.numGlyphs) return;
    if (measured.empty()) measured.resize(static_cast<size_t>(info.numGlyphs), false);
    if (measured[static_cast<size_t>(glyph)]) return;
    measured[static_cast<size_t>(glyph)] = true;
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    if (!stbtt_GetGlyphBox(&info, glyph, &xMin, &yMin, &xMax, &yMax)) return;
    stbtt_vertex* vertices = nullptr;
    const int count = stbtt_GetGlyphShape(&info, glyph, &vertices);
    std::unique_ptr<stbtt_vertex, void (*)(stbtt_vertex*)> shape(vertices,
                                                                 [](stbtt_vertex* v) { STBTT_free(v, nullptr); });
    if (count <= 0) return;
    // Points may stray from the box a little (DejaVu's by up to 1/64 em):
    // the rasteriser clips those lines as libstb does, at a small cost. Past
    // 1/16 em, or round a box inside out, the glyph takes its outline's box.
    const double margin = ttUSHORT(info.data + info.head + 18) / 16.0;
    std::array<int, 4> box = {vertices[0].x, vertices[0].y, vertices[0].x, vertices[0].y};
    bool strays = xMin > xMax || yMin > yMax;
    auto take = [&](int x, int y) {
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
        strays = strays || x < xMin - margin || x > xMax + margin || y < yMin - margin || y > yMax + margin;
    };
    for (int i = 0; i < count; ++i) {
        const stbtt_vertex& v = vertices[i];
        take(v.x, v.y);
        // A curve lies within its points, its control point among them.
        if (v.type == STBTT_vcurve || v.type == STBTT_vcubic) take(v.cx, v.cy);
        if (v.type == STBTT_vcubic) take(v.cx1, v.cy1);
    }
    if (strays) outlineBoxes[glyph] = box;
}

std::vector<uint32_t> CodePointsWithGlyphs(const uint8_t* bytes, uint64_t size,
                                           const std::vector<uint32_t>& codePoints) {
    std::vector<uint32_t> found;
    stbtt_fontinfo info{};
    if (!bytes || size == 0 || size > uint64_t(INT32_MAX) || !stbtt_InitFont(&info, bytes, 0)) return found;
    for (const uint32_t c : codePoints)
        if (c <= 0x10FFFF && stbtt_FindGlyphIndex(&info, static_cast<int>(c)) != 0) found.push_back(c);
    return found;
}

double FontHeightInEms(const uint8_t* bytes, uint64_t size) {
    stbtt_fontinfo info{};
    if (!bytes || size == 0 || size > uint64_t(INT32_MAX) || !stbtt_InitFont(&info, bytes, 0)) return 1.0;
    const float perEm = stbtt_ScaleForMappingEmToPixels(&info, 1.0f), perHeight = stbtt_ScaleForPixelHeight(&info, 1.0f);
    return perEm > 0.0f && perHeight > 0.0f ? double(perEm) / double(perHeight) : 1.0;
}

GlyphDrawer::GlyphDrawer(const uint8_t* bytes, uint64_t size) {
    if (!bytes || size == 0 || size > uint64_t(INT32_MAX)) return;
    auto face = std::make_unique<FontFace>();
    if (!stbtt_InitFont(&face->info, bytes, 0)) return;
    face->info.userdata = face.get();
    m_face = face.release();
}

GlyphDrawer::~GlyphDrawer() { delete m_face; }

bool GlyphDrawer::Measure(uint32_t codePoint, float pixelHeight, int32_t oversampleH, GlyphBitmap& glyph) const {
    glyph = GlyphBitmap();
    if (!m_face || codePoint > 0x10FFFF || !(pixelHeight > 0.0f) || oversampleH < 1) return false;
    const int index = stbtt_FindGlyphIndex(&m_face->info, static_cast<int>(codePoint));
    if (index == 0) return false;
    const float scale = stbtt_ScaleForPixelHeight(&m_face->info, pixelHeight);
    m_face->MeasureOutline(index);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBoxSubpixel(&m_face->info, index, scale * oversampleH, scale, 0.0f, 0.0f, &x0, &y0, &x1, &y1);
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&m_face->info, index, &advance, &bearing);
    glyph.advance = scale * advance;
    if (x1 <= x0 || y1 <= y0) return true; // nothing to draw: a space
    // The filter spreads the samples over oversampleH - 1 more.
    glyph.width = x1 - x0 + oversampleH - 1;
    glyph.height = y1 - y0;
    const float shift = oversampleH > 1 ? -float(oversampleH - 1) / (2.0f * float(oversampleH)) : 0.0f;
    glyph.x0 = float(x0) / float(oversampleH) + shift;
    glyph.x1 = float(x0 + glyph.width) / float(oversampleH) + shift;
    glyph.y0 = float(y0);
    glyph.y1 = float(y1);
    return true;
}

bool GlyphDrawer::Draw(uint32_t codePoint, float pixelHeight, int32_t oversampleH, const GlyphBitmap& glyph,
                       uint8_t* pixels, int32_t stride) const {
    if (!m_face || !pixels || glyph.width <= 0 || glyph.height <= 0 || oversampleH < 1) return false;
    const int index = stbtt_FindGlyphIndex(&m_face->info, static_cast<int>(codePoint));
    if (index == 0) return false;
    // Its pixels within what an atlas of it alone may take.
    double room = GlyphRoom(1.0, double(pixelHeight) * oversampleH, pixelHeight);
    if (GlyphBoxFault(glyph.width - (oversampleH - 1), glyph.height, double(pixelHeight) * oversampleH, pixelHeight,
                      room))
        return false;
    const float scale = stbtt_ScaleForPixelHeight(&m_face->info, pixelHeight);
    // The work counted at the oversampled scale both ways, which takes in
    // the rows of the scale drawn.
    const float counted = scale * float(oversampleH);
    m_face->MeasureOutline(index);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBoxSubpixel(&m_face->info, index, counted, counted, 0.0f, 0.0f, &x0, &y0, &x1, &y1);
    const double own = OwnWork(x1 - x0, y1 - y0);
    const double shared = SharedWork(pixelHeight, oversampleH);
    double work = 0.0;
    if (GlyphDrawingFault(m_face->info, index, counted, own, own + shared, work)) return false;
    float subX = 0.0f, subY = 0.0f;
    stbtt_MakeGlyphBitmapSubpixelPrefilter(&m_face->info, pixels, glyph.width, glyph.height, stride,
                                           scale * float(oversampleH), scale, 0.0f, 0.0f, oversampleH, 1, &subX,
                                           &subY, index);
    return true;
}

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
    m_loadFailure.clear();
    if (!bytes) {
        m_loadFailure = "the file cannot be read";
        return 0;
    }
    std::vector<uint32_t> glyphPoints;
    std::string fault = size == 0                            ? "it is empty"
                        : static_cast<int32_t>(size) < 0    ? "it is larger than the glyph reader's offsets reach"
                                                            : FontFileFault(bytes, size, glyphPoints);
    auto face = std::make_unique<FontFace>();
    if (fault.empty() && !stbtt_InitFont(&face->info, bytes, 0)) fault = "the glyph reader does not take it";
    face->info.userdata = face.get();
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
            m_glyphPoints = std::move(glyphPoints);
            m_revision = NextFontRevision();
            return 0;
        }
        fault = "its ascender (" + std::to_string(ascender) + ") is not above its descender (" +
                std::to_string(descender) + ")";
    }
    PL_LOG("Font \"%s\" is refused: %s", GetName(), fault.c_str());
    m_loadFailure = fault;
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
    m_glyphPoints.clear();
    m_revision = NextFontRevision();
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

    // The glyphs' rectangles, oversampled and padded, from the boxes they are
    // drawn in (their outlines' own where those leave the font's). One whose
    // box is inside out (narrower than the padding and oversampling add: a
    // glyph without an outline) or larger than any atlas stays empty.
    std::vector<int> points(codePoints.begin(), codePoints.end());
    for (const int c : points) m_face->MeasureOutline(stbtt_FindGlyphIndex(&m_face->info, c));
    m_face->MeasureOutline(0);
    stbtt_pack_range range{};
    range.font_size = static_cast<float>(pixelSize);
    range.array_of_unicode_codepoints = points.data();
    range.num_chars = static_cast<int>(points.size());
    std::vector<stbtt_packedchar> packed(codePoints.size(), stbtt_packedchar{});
    range.chardata_for_range = packed.data();
    std::vector<stbrp_rect> rects(points.size());
    constexpr int kAdded = kPackPadding + kOversample - 1;
    auto begin = [&](stbtt_pack_context& pack, uint8_t* pixels, int32_t side) {
        if (!stbtt_PackBegin(&pack, pixels, side, side, side, kPackPadding, nullptr)) return false;
        stbtt_PackSetOversampling(&pack, kOversample, kOversample);
        return true;
    };
    int count = 0;
    {
        stbtt_pack_context pack{};
        if (!begin(pack, nullptr, 32)) return;
        count = stbtt_PackFontRangesGatherRects(&pack, &m_face->info, &range, 1, rects.data());
        stbtt_PackEnd(&pack);
    }
    // And those whose boxes are more than the size asked allows, in their
    // order, before the atlas grows for them.
    const double height = double(pixelSize) * kOversample;
    const auto outlined = std::count_if(rects.begin(), rects.begin() + count,
                                        [](const stbrp_rect& r) { return r.w >= kAdded && r.h >= kAdded; });
    double room = GlyphRoom(double(outlined), height, height);
    std::vector<const char*> unplaced(static_cast<size_t>(count), nullptr);
    int largest = 0;
    for (int i = 0; i < count; ++i) {
        stbrp_rect& rect = rects[static_cast<size_t>(i)];
        const char*& fault = unplaced[static_cast<size_t>(i)];
        if (rect.w < kAdded || rect.h < kAdded) {
            rect.w = rect.h = 0;
        } else if (rect.w > kMaxAtlasSide || rect.h > kMaxAtlasSide) {
            fault = "it is larger than the largest atlas";
        } else {
            fault = GlyphBoxFault(rect.w - kAdded, rect.h - kAdded, height, height, room);
        }
        if (fault) rect.w = rect.h = 0;
        largest = std::max({largest, rect.w, rect.h});
    }

    // The image keeps its size while the list fits it. A list that needs more
    // room (a text brought characters the atlas had not held, or a glyph is
    // larger than the atlas made for the list) grows it: to the side a new
    // atlas of that list would have, then by halves up to the largest atlas
    // while a glyph finds no place, or those characters would be gaps. The
    // glyphs' boxes bound that by the size asked.
    ImageAsset& image = *atlas->image;
    const int32_t held = image.GetPixels() ? std::min(image.GetWidth(), image.GetHeight()) : 0;
    int32_t side = std::max({AtlasSide(pixelSize, codePoints.size()), held, int32_t{32}});
    while (side < largest) side *= 2;
    for (; side < kMaxAtlasSide; side *= 2) {
        stbtt_pack_context trial{};
        if (!begin(trial, nullptr, side)) break;
        std::vector<stbrp_rect> tried(rects.begin(), rects.begin() + count);
        stbtt_PackFontRangesPackRects(&trial, tried.data(), count);
        stbtt_PackEnd(&trial);
        if (std::all_of(tried.begin(), tried.end(), [](const stbrp_rect& r) { return r.was_packed != 0; })) break;
    }
    side = std::min(side, kMaxAtlasSide);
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

    // Every glyph left empty is counted, and the first named, in one line.
    int refused = 0;
    std::string firstRefused;
    auto leaveEmpty = [&](int i, const char* fault) {
        stbrp_rect& rect = rects[static_cast<size_t>(i)];
        rect.w = rect.h = 0;
        if (refused++ == 0) {
            const int c = points[static_cast<size_t>(i)];
            char code[16];
            std::snprintf(code, sizeof(code), "U+%04X", static_cast<unsigned>(c));
            firstRefused = std::string(code) + " (glyph " + std::to_string(stbtt_FindGlyphIndex(&m_face->info, c)) +
                           "): " + fault;
        }
    };
    stbtt_pack_context pack{};
    if (begin(pack, image.GetPixels(), atlas->width)) {
        stbtt_PackFontRangesPackRects(&pack, rects.data(), count);
        // Then the drawing work of the glyphs that found a place, within the
        // atlas's budget; one left empty keeps its place, unused.
        const float scale = stbtt_ScaleForPixelHeight(&m_face->info, range.font_size) * kOversample;
        double shared = SharedWork(pixelSize, kOversample);
        for (int i = 0; i < count; ++i) {
            const stbrp_rect& rect = rects[static_cast<size_t>(i)];
            if (unplaced[static_cast<size_t>(i)]) {
                leaveEmpty(i, unplaced[static_cast<size_t>(i)]);
                continue;
            }
            if (rect.w == 0 || rect.h == 0) continue;
            if (!rect.was_packed) {
                leaveEmpty(i, "the largest atlas has no room left for it");
                continue;
            }
            const double own = OwnWork(rect.w - kAdded, rect.h - kAdded);
            const int glyph = stbtt_FindGlyphIndex(&m_face->info, points[static_cast<size_t>(i)]);
            // Every two points make a line at least: a glyph of too many is
            // not read at all.
            const size_t at = static_cast<size_t>(glyph);
            const double read = at < m_glyphPoints.size() ? m_glyphPoints[at] : 0.0;
            double work = 0.0;
            const char* fault = kLineSetUp * read / 2.0 > own + shared
                                    ? "it has too many points to draw"
                                    : GlyphDrawingFault(m_face->info, glyph, scale, own, own + shared, work);
            shared -= std::max(work - own, 0.0);
            if (!fault) continue;
            if (shared < 0.0) shared = 0.0;
            leaveEmpty(i, fault);
        }
        stbtt_PackFontRangesRenderIntoRects(&pack, &m_face->info, &range, 1, rects.data());
        stbtt_PackEnd(&pack);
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

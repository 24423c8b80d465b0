// The Latin atlas of DejaVu Sans at 18 px, and at sizes up to 8192 px
// against the costliest outline at each, and at 18 px against that of the
// costliest fonts the font reader's checks take: every Latin glyph the same outline,
// made as costly as the checks let every glyph be drawn (the most lines a
// glyph of its box may take, found by halving), of lines across the box, of
// curves far off their chords, of lines leaving the box sideways, of
// composites of many parts, of lines whose tops come in their sort's worst
// order, or of short curves winding round; and against the atlas of Klee
// One's densest kanji, that of Noto Sans Symbols2's densest glyphs (its
// playing cards, the costliest real glyphs), and the fonts whose glyphs
// the atlas leaves empty.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Declarations only: these calls go to libstb, to pick the glyphs to draw.
#include <stb_truetype.h>

#include "engine/core/Log.h"
#include "engine/media/FontAsset.h"
#include "engine/media/FontFile.h"
#include "../../tests/engine/media/DensestGlyphs.h"
#include "../../tests/support/FontFiles.h"

using namespace PL;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kPixelSize = 18;

void AppendU16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void AppendU32(Bytes& out, uint32_t v) {
    AppendU16(out, v >> 16);
    AppendU16(out, v & 0xFFFF);
}
void PutU16(Bytes& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v >> 8);
    out[at + 1] = uint8_t(v);
}
void PutU32(Bytes& out, size_t at, uint32_t v) {
    PutU16(out, at, v >> 16);
    PutU16(out, at + 2, v & 0xFFFF);
}

struct Point {
    int16_t x, y;
    bool onCurve;
};

// A simple glyph of the contours given, its box as given.
Bytes GlyphOf(const std::vector<std::vector<Point>>& contours, int16_t side) {
    Bytes g(10, 0);
    PutU16(g, 0, uint32_t(contours.size()));
    PutU16(g, 6, uint16_t(side));
    PutU16(g, 8, uint16_t(side));
    uint32_t end = 0;
    for (const auto& contour : contours) AppendU16(g, (end += uint32_t(contour.size())) - 1);
    AppendU16(g, 0);
    for (const auto& contour : contours)
        for (const Point& p : contour) g.push_back(p.onCurve ? 1 : 0);
    int16_t x = 0, y = 0;
    for (const auto& contour : contours)
        for (const Point& p : contour) AppendU16(g, uint16_t(int16_t(p.x - x))), x = p.x;
    for (const auto& contour : contours)
        for (const Point& p : contour) AppendU16(g, uint16_t(int16_t(p.y - y))), y = p.y;
    return g;
}

// The Latin code points, 32 to 126.
std::vector<uint32_t> Latin() {
    std::vector<uint32_t> codePoints;
    for (uint32_t c = 32; c < 127; ++c) codePoints.push_back(c);
    return codePoints;
}

// A font of an em of 1000 (ascender 800, descender -200, unless given)
// whose code points 32 to 126 show glyphs 1 to 95, all of the one outline
// given; glyph 96, when given, is what that outline is made of.
constexpr uint32_t kPartGlyph = 96;

Bytes FontOf(const Bytes& glyph, const Bytes& part = {}, int16_t ascender = 800, int16_t descender = -200) {
    const uint32_t count = part.empty() ? kPartGlyph : kPartGlyph + 1;
    Bytes glyf, loca;
    AppendU32(loca, 0);
    AppendU32(loca, 0);
    for (uint32_t i = 1; i < kPartGlyph; ++i) {
        glyf.insert(glyf.end(), glyph.begin(), glyph.end());
        while (glyf.size() % 4) glyf.push_back(0);
        AppendU32(loca, uint32_t(glyf.size()));
    }
    if (!part.empty()) {
        glyf.insert(glyf.end(), part.begin(), part.end());
        while (glyf.size() % 4) glyf.push_back(0);
        AppendU32(loca, uint32_t(glyf.size()));
    }
    // Format 4: 32..126 to glyphs 1..95 by a delta, then the closing segment.
    Bytes cmap;
    for (uint32_t v : {0u, 1u, 3u, 1u}) AppendU16(cmap, v);
    AppendU32(cmap, 12);
    for (uint32_t v : {4u, 32u, 0u, 4u, 4u, 1u, 0u, 126u, 0xFFFFu, 0u, 32u, 0xFFFFu}) AppendU16(cmap, v);
    for (uint32_t v : {uint32_t(1 - 32) & 0xFFFF, 1u, 0u, 0u}) AppendU16(cmap, v);
    Bytes head(54, 0);
    PutU16(head, 18, 1000);
    PutU16(head, 50, 1);
    Bytes hhea(36, 0);
    PutU16(hhea, 4, uint16_t(ascender));
    PutU16(hhea, 6, uint16_t(descender));
    PutU16(hhea, 34, count);
    Bytes hmtx;
    for (uint32_t i = 0; i < count; ++i) AppendU16(hmtx, 600), AppendU16(hmtx, 0);
    Bytes maxp(6, 0);
    PutU16(maxp, 4, count);
    const std::vector<std::pair<const char*, Bytes*>> tables = {{"cmap", &cmap}, {"glyf", &glyf}, {"head", &head},
                                                               {"hhea", &hhea}, {"hmtx", &hmtx}, {"loca", &loca},
                                                               {"maxp", &maxp}};
    Bytes out(12 + 16 * tables.size(), 0);
    PutU16(out, 0, 1);
    PutU16(out, 4, uint32_t(tables.size()));
    for (size_t i = 0; i < tables.size(); ++i) {
        while (out.size() % 4) out.push_back(0);
        const size_t record = 12 + 16 * i;
        std::memcpy(&out[record], tables[i].first, 4);
        PutU32(out, record + 8, uint32_t(out.size()));
        PutU32(out, record + 12, uint32_t(tables[i].second->size()));
        out.insert(out.end(), tables[i].second->begin(), tables[i].second->end());
    }
    return out;
}

// The costly outlines, of n lines or curves in a box of side units.
enum class Outline { Across, Curves, Sideways, Parts, Sort, Short };

Bytes CostlyFont(Outline outline, uint32_t n, int16_t side) {
    std::vector<Point> points;
    const int16_t inset = 10;
    const int16_t far = int16_t(side - inset);
    switch (outline) {
    case Outline::Across: // tall spikes: every line crosses every row
        for (uint32_t i = 0; i < n; ++i)
            points.push_back({int16_t(inset + int64_t(i) * (side - 2 * inset) / n), i % 2 ? far : inset, true});
        break;
    case Outline::Curves: // every curve splits into as many lines as it may
        for (uint32_t i = 0; i < n; ++i) points.push_back(i % 2 ? Point{far, far, false} : Point{inset, inset, false});
        break;
    case Outline::Sideways: // lines a little past either side, clipped pixel by pixel
        for (uint32_t i = 0; i < n; ++i)
            points.push_back({i % 2 ? int16_t(side + 60) : int16_t(-60), int16_t(int64_t(i) * side / n), true});
        break;
    case Outline::Short: // short curves, a unit or two each, winding round the box as handwriting does
        for (uint32_t i = 0; i < n; ++i) {
            const double turn = 6.2831853 * i / 24.0, reach = (side / 2 - inset) * (0.2 + 0.8 * i / n);
            points.push_back({int16_t(side / 2 + reach * std::cos(turn)), int16_t(side / 2 + reach * std::sin(turn)),
                              i % 3 != 0});
        }
        break;
    case Outline::Sort: { // n flat triangles whose slanted sides' tops come in the sort's worst order
        if (n > uint32_t(side - 2 * inset - 4)) n = uint32_t(side - 2 * inset - 4);
        const std::vector<uint32_t> ranks = PLTest::fonts::SortKillerRanks(n);
        std::vector<std::vector<Point>> triangles;
        for (uint32_t i = 0; i < n; ++i) {
            const auto top = int16_t(far - int16_t(ranks[i]));
            const auto x = int16_t(inset + 4 + int64_t(i) * 37 % (side - 2 * inset - 8));
            triangles.push_back(
                {{x, top, true}, {int16_t(x - 4), int16_t(top - 2), true}, {int16_t(x + 4), int16_t(top - 2), true}});
        }
        return FontOf(GlyphOf(triangles, side));
    }
    case Outline::Parts: { // a composite of n copies of a small triangle
        const Bytes part = GlyphOf({{{0, 0, true}, {int16_t(side / 2), side, true}, {side, 0, true}}}, side);
        Bytes g(10, 0);
        PutU16(g, 0, 0xFFFF);
        PutU16(g, 6, uint16_t(side));
        PutU16(g, 8, uint16_t(side));
        for (uint32_t i = 0; i < n; ++i) AppendU16(g, 0x0003 | (i + 1 < n ? 0x0020 : 0)), AppendU16(g, kPartGlyph), AppendU16(g, 0), AppendU16(g, 0);
        return FontOf(g, part);
    }
    }
    if (points.size() < 3) points.resize(3, points.empty() ? Point{0, 0, true} : points.back());
    return FontOf(GlyphOf({points}, side));
}

struct Loaded {
    Handle<FontAsset> font;
    bool ok = false;
};

Loaded Load(const Bytes& bytes, const char* name) {
    Loaded loaded;
    loaded.font = NewObject<FontAsset>(0);
    loaded.font->SetName(name);
    uint8_t* copy = AllocBytes(bytes.size());
    std::memcpy(copy, bytes.data(), bytes.size());
    loaded.font->Decode(copy, uint32_t(bytes.size()));
    loaded.ok = loaded.font->IsLoaded();
    return loaded;
}

// Whether the font takes the outline and draws every glyph of it at the
// size (or the first, which draws first): none left empty, as glyph 0 is
// (no code point here shows it).
bool Drawn(const Bytes& bytes, int32_t pixelSize = kPixelSize, bool every = true) {
    Loaded loaded = Load(bytes, "probe.ttf");
    if (!loaded.ok) return false;
    loaded.font->BuildAtlas(pixelSize, Latin());
    const std::vector<uint32_t> latin = Latin();
    for (uint32_t c : every ? latin : std::vector<uint32_t>{latin[0]}) {
        GlyphQuad quad;
        float x = 0.0f, y = 0.0f;
        if (!loaded.font->GetGlyphQuad(pixelSize, c, quad, x, y) || !(quad.s1 > quad.s0)) return false;
    }
    return true;
}

// The most lines (or parts, or triangles) the checks let an outline have,
// from `low` up, by halving.
template <typename MakeFont>
uint32_t MostAccepted(const MakeFont& make, uint32_t low, uint32_t high, int32_t pixelSize = kPixelSize,
                      bool every = true) {
    if (!Drawn(make(low), pixelSize, every)) return 0;
    while (low + 1 < high) {
        const uint32_t mid = low + (high - low) / 2;
        (Drawn(make(mid), pixelSize, every) ? low : high) = mid;
    }
    return low;
}

uint32_t MostAccepted(Outline outline, int16_t side) {
    return MostAccepted([&](uint32_t n) { return CostlyFont(outline, n, side); }, 3, kMaxGlyphPoints);
}

// The costliest outline at a size: every Latin glyph n thin triangles whose
// slanted sides lie left of its box, by up to the 1/16 em the checks allow,
// in a font whose ascender is an eighth of its em and descender 0 (its em
// eight times the size asked). The rasteriser clips each such side pixel by
// pixel across the box, every row it spans. The box is as large as lets the
// 95 glyphs pack, ten to a row. With the most triangles that still let the
// first glyph draw, that glyph spends the atlas's whole shared work, and
// the others, left empty, are counted.
Bytes LeftOfBoxFont(uint32_t n, int32_t pixelSize) {
    const int64_t atlas = FontAsset::AtlasSide(pixelSize, 95);
    const auto side = int16_t(std::clamp<int64_t>(125 * atlas / (11 * 2 * int64_t(pixelSize)), 4, 1000));
    std::vector<std::vector<Point>> triangles;
    for (uint32_t i = 0; i < n; ++i) {
        const auto x = int16_t(-60 + int32_t(i % 8));
        triangles.push_back({{x, 0, true}, {int16_t(x + 4), side, true}, {int16_t(x + 8), 0, true}});
    }
    return FontOf(GlyphOf(triangles, side), {}, 125, 0);
}

void BuildLatinAtlas(benchmark::State& state, const Bytes& bytes, int32_t pixelSize = kPixelSize) {
    Loaded loaded = Load(bytes, "bench.ttf");
    if (!loaded.ok) {
        state.SkipWithError("the font is refused");
        return;
    }
    const std::vector<uint32_t> latin = Latin();
    for (auto _ : state) {
        loaded.font->BuildAtlas(pixelSize, latin);
        benchmark::DoNotOptimize(loaded.font->GetAtlasImage(pixelSize)->GetPixels());
    }
}

Bytes ReadFile(const char* path) {
    Bytes bytes;
    if (FILE* f = std::fopen(path, "rb")) {
        uint8_t chunk[65536];
        for (size_t got; (got = std::fread(chunk, 1, sizeof(chunk), f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + got);
        std::fclose(f);
    }
    return bytes;
}

void BM_LatinAtlasDejaVuSans(benchmark::State& state) {
    const Bytes bytes = ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (bytes.empty()) {
        state.SkipWithError("no DejaVu Sans");
        return;
    }
    BuildLatinAtlas(state, bytes);
}

// The Latin atlas at the size given (18 px to 8192, the largest a text's
// Size takes) of DejaVu Sans (font 0) and of the costliest outline the
// checks take at that size (font 1, LeftOfBoxFont).
void BM_LatinAtlasBySize(benchmark::State& state) {
    const auto pixelSize = static_cast<int32_t>(state.range(1));
    if (state.range(0) == 0) {
        const Bytes bytes = ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        if (bytes.empty()) {
            state.SkipWithError("no DejaVu Sans");
            return;
        }
        BuildLatinAtlas(state, bytes, pixelSize);
        return;
    }
    if (!std::getenv("PL_BENCH_LOG")) SetLogCallbacks([](const char*) {}, [](const char*) {});
    const auto make = [&](uint32_t n) { return LeftOfBoxFont(n, pixelSize); };
    const uint32_t n = MostAccepted(make, 1, 4096, pixelSize, false);
    state.counters["triangles"] = n;
    if (n == 0) state.SkipWithError("no outline of the kind is taken");
    else BuildLatinAtlas(state, make(n), pixelSize);
    SetLogCallbacks(nullptr, nullptr);
}

// Arguments: the outline kind, the box's side in font units (600 units is
// 22 oversampled pixels at 18 px, 1300 is 47: 95 of them still pack).
void BM_LatinAtlasCostliest(benchmark::State& state) {
    if (!std::getenv("PL_BENCH_LOG")) SetLogCallbacks([](const char*) {}, [](const char*) {});
    const auto outline = static_cast<Outline>(state.range(0));
    const auto side = static_cast<int16_t>(state.range(1));
    const uint32_t n = MostAccepted(outline, side);
    SetLogCallbacks(nullptr, nullptr);
    state.counters["lines"] = n;
    if (n == 0) {
        state.SkipWithError("no outline of the kind is taken");
        return;
    }
    BuildLatinAtlas(state, CostlyFont(outline, n, side));
}

// Fonts whose every character is one triangle with a true box, its em 8
// pixel heights (ascender 100, descender -25: the least height the checks
// take), by the triangle's oversampled pixels square at 18 px: 1,000 to
// 8,000 (2,000 also far outside a box of 10 units), 252 (7 pixel heights,
// of which the list's pixels hold a few) and 47 (1.3, about the largest all 95
// glyphs draw at); font 0 is DejaVu Sans.
struct HugeGlyphFont {
    int32_t pixels;
    bool far;
};
constexpr HugeGlyphFont kHugeGlyphFonts[] = {{0, false},    {1000, false}, {2000, false}, {4000, false},
                                             {8000, false}, {2000, true},  {252, false},  {47, false}};

// The font of the benchmark's first argument; none, the benchmark skipped,
// without DejaVu Sans.
Bytes HugeGlyphFontBytes(benchmark::State& state) {
    const HugeGlyphFont& f = kHugeGlyphFonts[state.range(0)];
    Bytes bytes = f.pixels == 0 ? ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
                                : PLTest::fonts::TriangleFont(f.pixels, 18, f.far);
    if (bytes.empty()) state.SkipWithError("no DejaVu Sans");
    return bytes;
}

// Arguments: the font (kHugeGlyphFonts), the size.
void BM_LatinAtlasHugeGlyphs(benchmark::State& state) {
    const Bytes bytes = HugeGlyphFontBytes(state);
    if (bytes.empty()) return;
    SetLogCallbacks([](const char*) {}, [](const char*) {});
    BuildLatinAtlas(state, bytes, static_cast<int32_t>(state.range(1)));
    SetLogCallbacks(nullptr, nullptr);
}

// A text showing the font at nine sizes from 6 to 72 px: nine Latin
// atlases, each made new (the font read again, untimed).
void BM_LatinAtlasesOfATextAtNineSizes(benchmark::State& state) {
    const Bytes bytes = HugeGlyphFontBytes(state);
    if (bytes.empty()) return;
    SetLogCallbacks([](const char*) {}, [](const char*) {});
    const std::vector<uint32_t> latin = Latin();
    int64_t atlasPixels = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Loaded loaded = Load(bytes, "text.ttf");
        state.ResumeTiming();
        atlasPixels = 0;
        for (const int32_t size : {6, 9, 12, 18, 24, 32, 40, 56, 72}) {
            loaded.font->BuildAtlas(size, latin);
            Handle<ImageAsset> image = loaded.font->GetAtlasImage(size);
            atlasPixels += int64_t(image->GetWidth()) * image->GetHeight();
        }
        state.PauseTiming();
        loaded = Loaded{};
        state.ResumeTiming();
    }
    state.counters["atlas_MB"] = double(atlasPixels) / 1e6;
    SetLogCallbacks(nullptr, nullptr);
}

// Fonts the load checks take whose glyphs the atlas leaves empty, of n
// lines (or parts): what reading and counting them costs.
void BM_LatinAtlasLeftEmpty(benchmark::State& state) {
    SetLogCallbacks([](const char*) {}, [](const char*) {});
    const auto outline = static_cast<Outline>(state.range(0));
    const Bytes bytes = CostlyFont(outline, uint32_t(state.range(1)), 600);
    if (!Load(bytes, "probe.ttf").ok) state.SkipWithError("the font is refused as it loads");
    else if (Drawn(bytes)) state.SkipWithError("the font draws");
    else BuildLatinAtlas(state, bytes);
    SetLogCallbacks(nullptr, nullptr);
}

// The atlas at 18 px of the 95 glyphs of Klee One (a Japanese face) that
// take longest to draw alone: what real text may cost.
void BM_AtlasKleeOneCostliest(benchmark::State& state) {
    const Bytes bytes = ReadFile("/usr/share/fonts/truetype/klee/KleeOne-SemiBold.ttf");
    if (bytes.empty()) {
        state.SkipWithError("no Klee One");
        return;
    }
    Loaded loaded = Load(bytes, "klee.ttf");
    std::vector<std::pair<double, uint32_t>> times;
    for (uint32_t c = 0x3041; c < 0x9FA0; ++c) {
        if (c == 0x3100) c = 0x4E00;
        const auto start = std::chrono::steady_clock::now();
        loaded.font->BuildAtlas(kPixelSize, {c});
        times.push_back({std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), c});
    }
    std::sort(times.rbegin(), times.rend());
    std::vector<uint32_t> costliest;
    for (size_t i = 0; i < 95 && i < times.size(); ++i) costliest.push_back(times[i].second);
    // A new font: an atlas is rebuilt at the side it was first made.
    loaded = Load(bytes, "klee.ttf");
    for (auto _ : state) {
        loaded.font->BuildAtlas(kPixelSize, costliest);
        benchmark::DoNotOptimize(loaded.font->GetAtlasImage(kPixelSize)->GetPixels());
    }
}

// The atlas at 18 px of the 30 glyphs of Noto Sans Symbols2 with the most
// points (playing cards, some 7,600 steps of work each): the real glyphs
// that take the most work, drawing on the atlas's shared share.
void BM_AtlasSymbols2Densest(benchmark::State& state) {
    const Bytes bytes = ReadFile("/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf");
    if (bytes.empty()) {
        state.SkipWithError("no Noto Sans Symbols2 (fonts-noto-core)");
        return;
    }
    const std::vector<uint32_t> densest = PLTest::fonts::DensestCodePoints(bytes, 30);
    if (densest.empty()) {
        state.SkipWithError("the glyph reader does not take it");
        return;
    }
    Loaded loaded = Load(bytes, "symbols2.ttf");
    for (auto _ : state) {
        loaded.font->BuildAtlas(kPixelSize, densest);
        benchmark::DoNotOptimize(loaded.font->GetAtlasImage(kPixelSize)->GetPixels());
    }
}

} // namespace

BENCHMARK(BM_LatinAtlasDejaVuSans)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LatinAtlasBySize)
    ->ArgNames({"font", "px"})
    ->ArgsProduct({{0, 1}, {18, 200, 1000, 4096, 8192}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LatinAtlasCostliest)
    ->ArgNames({"outline", "side"})
    ->ArgsProduct({{int(Outline::Across), int(Outline::Curves), int(Outline::Sideways), int(Outline::Parts),
                    int(Outline::Sort), int(Outline::Short)},
                   {600, 1300}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LatinAtlasLeftEmpty)
    ->ArgNames({"outline", "lines"})
    ->ArgsProduct({{int(Outline::Across), int(Outline::Curves), int(Outline::Sideways), int(Outline::Parts),
                    int(Outline::Sort)},
                   {160, 1024, 4096, 16382}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LatinAtlasHugeGlyphs)
    ->ArgNames({"font", "px"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {6, 18, 72, 400, 1000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LatinAtlasesOfATextAtNineSizes)->ArgNames({"font"})->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtlasKleeOneCostliest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtlasSymbols2Densest)->Unit(benchmark::kMillisecond);


// Fonts whose glyphs would cost the glyph reader minutes and gigabytes to
// draw, or stop it on an assertion, built in the test: each is refused as it
// loads, or the costly glyph is left empty in the atlas, with a log line
// naming the font and the reason; the glyphs around it still draw.
#include "TestPaths.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// Declarations only: these calls go to libstb, to pick the glyphs to draw.
#include <stb_truetype.h>

#include "FontFiles.h"
#include "support/LogCapture.h"
#include "support/MediaTestUtil.h"
#include "engine/core/AppRoot.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/FontAsset.h"
#include "engine/media/FontFile.h"

using namespace PL;
using namespace PLTest;
using namespace PLTest::fonts;

namespace {

class FontDrawingTest : public ::testing::Test {
protected:
    void SetUp() override { db = GetEditorAppRoot(true)->assetDatabase; }

    Handle<FontAsset> Read(const std::string& name, const Bytes& bytes) {
        Handle<FontAsset> font = db->FindOrAdd<FontAsset>(name.c_str());
        uint8_t* copy = AllocBytes(bytes.size());
        std::memcpy(copy, bytes.data(), bytes.size());
        EXPECT_EQ(font->Decode(copy, uint32_t(bytes.size())), 0);
        return font;
    }

    // Whether a code point's glyph took pixels of its own in the atlas: one
    // left empty shows as the font's missing glyph (the space's, here).
    static bool Drawn(const Handle<FontAsset>& font, int32_t size, uint32_t codePoint) {
        GlyphQuad quad, missing;
        float x = 0.0f, y = 0.0f;
        if (!font->GetGlyphQuad(size, codePoint, quad, x, y) || !font->GetGlyphQuad(size, ' ', missing, x, y))
            return false;
        return quad.s1 > quad.s0 && quad.t1 > quad.t0 && (quad.s0 != missing.s0 || quad.t0 != missing.t0);
    }

    static std::vector<uint32_t> Latin() {
        std::vector<uint32_t> codePoints;
        for (uint32_t c = 32; c < 127; ++c) codePoints.push_back(c);
        return codePoints;
    }

    Handle<AssetDatabase> db;
};

Bytes Box(int16_t size) { return Square(0, 0, size, size); }

// One contour of steps a unit long, up and to the right.
Bytes Staircase(uint32_t points) {
    std::vector<Point> stair;
    for (uint32_t i = 0; i < points; ++i) stair.push_back({int16_t(100 + i / 2), int16_t(100 + (i + 1) / 2)});
    return GlyphOf({stair});
}

// The code points of a font whose glyphs have the most points, at most
// `count`, the densest first; none when the glyph reader takes no font.
std::vector<uint32_t> DensestCodePoints(const Bytes& bytes, size_t count) {
    stbtt_fontinfo info{};
    if (bytes.empty() || !stbtt_InitFont(&info, bytes.data(), 0)) return {};
    std::vector<std::pair<int, uint32_t>> dense;
    std::vector<bool> seen(size_t(info.numGlyphs), false);
    for (uint32_t c = 32; c < 0x30000; ++c) {
        const int glyph = stbtt_FindGlyphIndex(&info, int(c));
        if (glyph <= 0 || glyph >= info.numGlyphs || seen[size_t(glyph)]) continue;
        seen[size_t(glyph)] = true;
        stbtt_vertex* vertices = nullptr;
        dense.push_back({stbtt_GetGlyphShape(&info, glyph, &vertices), c});
        stbtt_FreeShape(&info, vertices);
    }
    std::sort(dense.rbegin(), dense.rend());
    dense.resize(std::min(dense.size(), count));
    std::vector<uint32_t> codePoints;
    for (const auto& d : dense) codePoints.push_back(d.second);
    return codePoints;
}

} // namespace

// Refused as they load: the fault is in the file, whatever the size.
TEST_F(FontDrawingTest, FontsThatCostTooMuchAtAnySizeAreRefusedAsTheyLoad) {
    // A composite tree: glyph i holds two copies of glyph i - 1, 16 deep.
    std::vector<Bytes> tree = {Box(100)};
    for (uint16_t i = 1; i <= 16; ++i) tree.push_back(CompositeOf({{uint16_t(i), 0, 0}, {uint16_t(i), 10, 0}}));
    const struct {
        const char* name;
        Bytes font;
        const char* fault;
    } cases[] = {
        {"ascender 1, descender 0, em 1000", ReadableFont({Box(1)}, {}, {1000, 1, 0}),
         "ascender minus its descender (1) is less than 1/8 of its em (1000)"},
        {"ascender 100, descender -24, em 1000 (the least height taken, less a unit)",
         ReadableFont({Box(1)}, {}, {1000, 100, -24}), "less than 1/8 of its em"},
        {"a glyph of 65534 points off the curve", ReadableFont({ZigzagGlyph(65534, {-16000, -16000}, {16000, 16000})}),
         "has more than 16384 points"},
        {"a composite of 87381 one-point parts",
         ReadableFont({SimpleGlyph(), CompositeOf(std::vector<Part>(87381, Part{1}))}),
         "components add up to more than 16384 points"},
        {"a composite tree 16 deep", ReadableFont(tree), "make the reader copy more than 65536 points"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PL::test::LogCapture log;
        Handle<FontAsset> font = Read(std::string(c.name) + ".ttf", c.font);
        EXPECT_FALSE(font->IsLoaded());
        ASSERT_EQ(log.Texts().size(), 1u);
        EXPECT_NE(log.Texts()[0].find(std::string("\"") + c.name + ".ttf\" is refused"), std::string::npos)
            << log.Texts()[0];
        EXPECT_NE(log.Texts()[0].find(c.fault), std::string::npos) << log.Texts()[0];
    }
    EXPECT_TRUE(Read("least-height.ttf", ReadableFont({Box(1)}, {}, {1000, 100, -25}))->IsLoaded());
}

// Left empty at the size asked: a glyph whose outline leaves its box, or
// whose lines would cost more than its box and the atlas's shared work
// allow; 'A' holds the glyph under test, 'B' a plain square that draws
// beside it.
TEST_F(FontDrawingTest, CostlyGlyphsAreLeftEmptyWithALogLineAndTheOthersDraw) {
    // Points 9800 units apart in a box of 10000 at an em of 1000: 354
    // oversampled pixels at 18 px, each curve some 400 steps, the glyph's
    // own share of the work some 34,000.
    const Point low{100, 100}, high{9900, 9900};
    const struct {
        const char* name;
        Bytes glyph;
        VerticalMetrics metrics;
        const char* fault; // null: drawn
    } cases[] = {
        // The curves of 8192 points far apart in a box of one unit, at an
        // em of one: the glyph reader would split them 2^11 times each.
        {"far off their chords in a box of one unit, at an em of 1",
         WithBox(ZigzagGlyph(8192, {-16000, -16000}, {16000, 16000}), 0, 0, 1, 1), {1, 1, 0},
         "its outline leaves its box"},
        {"100 curves far off their chords in their box", ZigzagGlyph(100, low, high), {}, nullptr},
        {"4000 curves far off their chords in their box", ZigzagGlyph(4000, low, high), {}, "too many lines"},
        // Its 8,000 upright lines come to the reader's sort in order, which
        // its quicksort takes the square of their count to sort.
        {"as many points as allowed, in a staircase", Staircase(kMaxGlyphPoints - 2), {}, "too many lines"},
        // The box tops on the baseline, and two lines lie wholly above it:
        // the rasteriser has no row to clip them in (and asserts).
        {"lines above a box that tops on the baseline",
         WithBox(GlyphOf({{{0, -400}, {0, 10}, {200, 20}, {400, 10}, {400, -400}}}), 0, -400, 400, 0), {},
         "its outline leaves its box"},
        {"points far above their box", WithBox(GlyphOf({{{0, 0}, {200, 3000}, {400, 0}}}), 0, 0, 400, 400), {},
         "its outline leaves its box"},
        {"points far left of their box", WithBox(Square(-3000, 0, 400, 400), 0, 0, 400, 400), {},
         "its outline leaves its box"},
        // DejaVu Sans Mono Bold's d with caron reaches 27 units (1/76 em) above its box.
        {"a point a little above its box", WithBox(GlyphOf({{{0, 0}, {200, 727}, {400, 0}}}), 0, 0, 400, 700), {},
         nullptr},
        {"a component moved out of the composite's box",
         WithBox(CompositeOf({{2, 5000, 0}}), 0, 0, 100, 100), {}, "its outline leaves its box"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Handle<FontAsset> font = Read(std::string(c.name) + ".ttf", ReadableFont({c.glyph, Box(400)}, {}, c.metrics));
        ASSERT_TRUE(font->IsLoaded());
        PL::test::LogCapture log;
        font->BuildAtlas(18, Latin());
        ASSERT_TRUE(font->HasAtlas(18));
        if (c.metrics.em == 1000) {
            EXPECT_TRUE(Drawn(font, 18, 'B'));
        }
        if (!c.fault) {
            EXPECT_TRUE(Drawn(font, 18, 'A'));
            EXPECT_TRUE(log.Texts().empty()) << log.Texts()[0];
            continue;
        }
        EXPECT_FALSE(Drawn(font, 18, 'A'));
        ASSERT_EQ(log.Texts().size(), 1u);
        const std::string& line = log.Texts()[0];
        EXPECT_NE(line.find(std::string("\"") + c.name + ".ttf\" at 18 px: 1 glyph(s) are left empty, the first U+0041"),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find(c.fault), std::string::npos) << line;
    }
}

// The budget grows with the box: a glyph refused small draws when its box
// is drawn large enough to hold its lines.
TEST_F(FontDrawingTest, TheBudgetFollowsTheSizeAsked) {
    Handle<FontAsset> font =
        Read("zigzag.ttf", ReadableFont({ZigzagGlyph(800, {100, 100}, {9900, 9900}), Box(400)}, {}, {1000, 8000, -2000}));
    ASSERT_TRUE(font->IsLoaded());
    font->BuildAtlas(18, Latin());
    EXPECT_FALSE(Drawn(font, 18, 'A')) << "the box is 36 pixels wide";
    font->BuildAtlas(180, {' ', 'A', 'B'});
    EXPECT_TRUE(Drawn(font, 180, 'A')) << "the box is 360 pixels wide";
}

// A glyph past its own share of the work draws on the share the atlas keeps
// for all its glyphs: alone it draws, but when every letter has its outline
// the shared work runs out after a few, the rest are left empty, and one
// log line counts them.
TEST_F(FontDrawingTest, GlyphsPastTheirShareDrawOnTheAtlasesSharedWorkWhileItLasts) {
    // 240 curves in a box of 400 units: 15 oversampled pixels square at
    // 18 px, some 6,500 steps to draw, over twice its own share.
    const Bytes costly = ZigzagGlyph(240, {0, 0}, {400, 400});
    const std::vector<Bytes> letters(26, costly);
    Handle<FontAsset> alone = Read("alone.ttf", ReadableFont(letters));
    Handle<FontAsset> all = Read("letters.ttf", ReadableFont(letters));
    ASSERT_TRUE(alone->IsLoaded() && all->IsLoaded());
    {
        PL::test::LogCapture log;
        alone->BuildAtlas(18, {' ', 'Q'});
        EXPECT_TRUE(Drawn(alone, 18, 'Q'));
        EXPECT_TRUE(log.Texts().empty()) << log.Texts()[0];
    }
    PL::test::LogCapture log;
    all->BuildAtlas(18, Latin());
    int drawn = 0;
    for (uint32_t c = 'A'; c <= 'Z'; ++c) drawn += Drawn(all, 18, c) ? 1 : 0;
    EXPECT_TRUE(Drawn(all, 18, 'A')) << "the first letters draw on the shared work";
    EXPECT_FALSE(Drawn(all, 18, 'Z'));
    EXPECT_GT(drawn, 1);
    EXPECT_LT(drawn, 13);
    for (uint32_t c = 'A'; c < 'A' + uint32_t(drawn); ++c) EXPECT_TRUE(Drawn(all, 18, c)) << char(c);
    ASSERT_EQ(log.Texts().size(), 1u);
    char expected[96];
    std::snprintf(expected, sizeof(expected), "\"letters.ttf\" at 18 px: %d glyph(s) are left empty, the first U+%04X",
                  26 - drawn, unsigned('A' + drawn));
    EXPECT_NE(log.Texts()[0].find(expected), std::string::npos) << log.Texts()[0];
    EXPECT_NE(log.Texts()[0].find("too many lines"), std::string::npos) << log.Texts()[0];
}

// The reader sorts a glyph's lines by their tops with a quicksort that an
// order made against it drives to the square of their count: 800 flat
// triangles draw with their tops shuffled, and the same triangles are left
// empty with their tops in that order.
TEST_F(FontDrawingTest, LinesInTheOrderTheirSortIsWorstAtAreCountedAsTheSortTakesThem) {
    constexpr uint32_t kTriangles = 800;
    auto triangles = [](const std::vector<uint32_t>& ranks) {
        std::vector<std::vector<Point>> contours;
        for (uint32_t i = 0; i < ranks.size(); ++i) {
            const auto x = int16_t(100 + i * 12), top = int16_t(100 + 6 * (kTriangles - 1 - ranks[i]));
            contours.push_back({{x, top}, {int16_t(x - 4), int16_t(top - 2)}, {int16_t(x + 4), int16_t(top - 2)}});
        }
        return GlyphOf(contours);
    };
    std::vector<uint32_t> shuffled(kTriangles);
    for (uint32_t i = 0; i < kTriangles; ++i) shuffled[i] = i * 389 % kTriangles;
    const std::vector<uint32_t> worst = SortKillerRanks(kTriangles);
    for (const auto& [name, ranks, drawn] :
         {std::tuple{"shuffled", shuffled, true}, std::tuple{"worst", worst, false}}) {
        SCOPED_TRACE(name);
        Handle<FontAsset> font = Read(std::string(name) + ".ttf", ReadableFont({triangles(ranks), Box(400)}));
        ASSERT_TRUE(font->IsLoaded());
        PL::test::LogCapture log;
        font->BuildAtlas(18, Latin());
        EXPECT_EQ(Drawn(font, 18, 'A'), drawn);
        EXPECT_TRUE(Drawn(font, 18, 'B'));
        EXPECT_EQ(log.Texts().size(), drawn ? 0u : 1u);
    }
}

// Every TrueType font on the machine (and the icon font, when fetched)
// draws its densest glyphs, those of the most points, all in one atlas, at
// the sizes of small game text: Klee One's kanji take the most work there.
TEST_F(FontDrawingTest, TheDensestGlyphsOfTheMachinesFontsDrawTogether) {
    std::vector<std::string> paths = {PL_SOURCE_DIR "/Assets/KleeOne-SemiBold.ttf"};
    const std::string icons = PL_BUILD_ASSETS_DIR "/fonts/fa-solid-900.ttf";
    if (!ReadBytes(icons).empty()) paths.push_back(icons);
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("/usr/share/fonts/truetype", error))
        if (entry.path().extension() == ".ttf") paths.push_back(entry.path().string());
    std::sort(paths.begin() + 1, paths.end());
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const Bytes bytes = ReadBytes(path);
        const std::vector<uint32_t> codePoints = DensestCodePoints(bytes, 100);
        ASSERT_FALSE(codePoints.empty());
        Handle<FontAsset> font = Read(std::filesystem::path(path).filename().string(), bytes);
        ASSERT_TRUE(font->IsLoaded());
        for (int32_t size : {8, 12, 18}) {
            // An atlas made for four times as many first (spaces, which
            // draw nothing), so that all pack: it is rebuilt at its side.
            font->BuildAtlas(size, std::vector<uint32_t>(4 * codePoints.size(), ' '));
            PL::test::LogCapture log;
            font->BuildAtlas(size, codePoints);
            EXPECT_TRUE(log.Texts().empty()) << size << " px: " << log.Texts()[0];
            int empty = 0;
            for (uint32_t c : codePoints) {
                GlyphQuad quad;
                float x = 0.0f, y = 0.0f;
                empty += font->GetGlyphQuad(size, c, quad, x, y) && quad.s1 > quad.s0 ? 0 : 1;
            }
            EXPECT_EQ(empty, 0) << size << " px";
        }
    }
}

// The atlas's shared work grows with the square of the size up to 400 px,
// where the real fonts' costliest glyphs need it, and no further: a glyph
// whose slanted sides lie just left of its box (within the 1/16 em allowed),
// clipped pixel by pixel across every row, costs four times as much at
// twice the size, and past 400 px it no longer draws on a share grown as
// large. The real fonts' densest glyphs still draw at every size.
TEST_F(FontDrawingTest, TheSharedWorkStopsGrowingPast400PxWhileRealGlyphsStillDraw) {
    // Thin triangles left of a square box: two slanted sides each, every
    // row of the box. Ascender 125, descender 0: the least height taken
    // for an em of 1000, which makes a unit 6.4 oversampled pixels at 400 px.
    const auto leftOfBox = [](int16_t side, int triangles) {
        std::vector<std::vector<Point>> contours;
        for (int i = 0; i < triangles; ++i) {
            const auto x = int16_t(-60 + i % 8);
            contours.push_back({{x, 0}, {int16_t(x + 4), side}, {int16_t(x + 8), 0}});
        }
        return WithBox(GlyphOf(contours), 0, 0, side, side);
    };
    const struct {
        const char* name;
        Bytes glyph;
        int32_t size;
        bool drawn;
    } cases[] = {
        // 1,312 pixels square: some 3,000,000 steps past its own share.
        {"one triangle at 400 px", leftOfBox(205, 1), 400, true},
        // Four times that: within a share grown to 800 px, but not 400.
        {"one triangle at 800 px", leftOfBox(205, 1), 800, false},
        // 17 triangles in a box of 5 units, which 95 glyphs pack in at 8192 px.
        {"17 triangles at 8192 px", leftOfBox(5, 17), 8192, false},
        {"17 triangles at 18 px", leftOfBox(5, 17), 18, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Handle<FontAsset> font = Read(std::string(c.name) + ".ttf", ReadableFont({c.glyph}, {}, {1000, 125, 0}));
        ASSERT_TRUE(font->IsLoaded());
        PL::test::LogCapture log;
        font->BuildAtlas(c.size, {' ', 'A'});
        EXPECT_EQ(Drawn(font, c.size, 'A'), c.drawn);
        if (c.drawn) {
            EXPECT_TRUE(log.Texts().empty()) << log.Texts()[0];
        } else {
            EXPECT_EQ(log.Texts().size(), 1u);
            if (!log.Texts().empty()) {
                EXPECT_NE(log.Texts()[0].find("too many lines"), std::string::npos) << log.Texts()[0];
            }
        }
    }

    // The densest glyphs of DejaVu Sans, Klee One and the icon font, and a
    // full stop, which fits an atlas at every size.
    std::vector<std::string> paths = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                      PL_SOURCE_DIR "/Assets/KleeOne-SemiBold.ttf"};
    const std::string icons = PL_BUILD_ASSETS_DIR "/fonts/fa-solid-900.ttf";
    if (!ReadBytes(icons).empty()) paths.push_back(icons);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const Bytes bytes = ReadBytes(path);
        const std::vector<uint32_t> dense = DensestCodePoints(bytes, 2);
        ASSERT_EQ(dense.size(), 2u);
        stbtt_fontinfo info{};
        ASSERT_TRUE(stbtt_InitFont(&info, bytes.data(), 0));
        Handle<FontAsset> font = Read(std::filesystem::path(path).filename().string(), bytes);
        ASSERT_TRUE(font->IsLoaded());
        for (const int32_t size : {401, 1000}) {
            for (size_t i = 0; i < 2; ++i) {
                PL::test::LogCapture log;
                font->BuildAtlas(size, {' ', dense[i]});
                EXPECT_TRUE(Drawn(font, size, dense[i])) << size << " px, U+" << std::hex << dense[i];
                EXPECT_TRUE(log.Texts().empty()) << log.Texts()[0];
            }
        }
        if (stbtt_FindGlyphIndex(&info, '.') > 0) {
            font->BuildAtlas(8192, {' ', '.'});
            EXPECT_TRUE(Drawn(font, 8192, '.'));
        }
    }
}

// Fonts whose glyphs would cost the glyph reader minutes and gigabytes to
// draw, or stop it on an assertion, built in the test: each is refused as it
// loads, or the costly glyph is left empty in the atlas, with a log line
// naming the font and the reason; the glyphs around it still draw.
#include "TestPaths.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// Declarations only: these calls go to libstb, to pick the glyphs to draw.
#include <stb_truetype.h>

#include "DensestGlyphs.h"
#include "support/FontFiles.h"
#include "support/LogCapture.h"
#include "support/MediaTestUtil.h"
#include "engine/core/AppRoot.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/FontAsset.h"
#include "engine/media/FontFile.h"
#include "engine/media/ImageAsset.h"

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

// Left empty at the size asked: a glyph whose lines would cost more than
// its box and the atlas's shared work allow, or whose outline reaches past
// what any atlas holds; 'A' holds the glyph under test, 'B' a plain square
// that draws beside it.
TEST_F(FontDrawingTest, CostlyGlyphsAreLeftEmptyWithALogLineAndTheOthersDraw) {
    // Points 9800 units apart in a box of 10000 at an em of 1000, its
    // ascender and descender 1250 units apart (so that the box is 7.8 pixel
    // heights, within the 8 a glyph may take): 282 oversampled pixels at
    // 18 px, each curve some 320 steps, the glyph's own share of the work
    // some 22,700.
    const Point low{100, 100}, high{9900, 9900};
    const VerticalMetrics tall = {1000, 1050, -200};
    const struct {
        const char* name;
        Bytes glyph;
        VerticalMetrics metrics;
        const char* fault; // null: drawn
    } cases[] = {
        // The curves of 8192 points far apart, at an em of one: a million
        // pixels across, in a stored box of one unit (and 'B', of 400
        // units, 14,400 pixels).
        {"far off their chords in a box of one unit, at an em of 1",
         WithBox(ZigzagGlyph(8192, {-16000, -16000}, {16000, 16000}), 0, 0, 1, 1),
         {1, 1, 0},
         "it is larger than the largest atlas"},
        {"100 curves far off their chords in their box", ZigzagGlyph(100, low, high), tall, nullptr},
        {"4000 curves far off their chords in their box", ZigzagGlyph(4000, low, high), tall, "too many lines"},
        // Its 8,000 upright lines come to the reader's sort in order, which
        // its quicksort takes the square of their count to sort.
        {"as many points as allowed, in a staircase", Staircase(kMaxGlyphPoints - 2), tall, "too many lines"},
        // DejaVu Sans Mono Bold's d with caron reaches 27 units (1/76 em) above its box.
        {"a point a little above its box",
         WithBox(GlyphOf({{{0, 0}, {200, 727}, {400, 0}}}), 0, 0, 400, 700),
         {},
         nullptr},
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
        const std::string count = c.metrics.em == 1000 ? "1" : "2";
        EXPECT_NE(line.find(std::string("\"") + c.name + ".ttf\" at 18 px: " + count +
                            " glyph(s) are left empty, the first U+0041"),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find(c.fault), std::string::npos) << line;
    }
}

// A glyph whose outline leaves the box the font stores for it by more than
// 1/16 em (real fonts' accents and strokes do, by up to 0.4 em) is drawn in
// its outline's own box: every pixel of its atlas, and its quad, as the same
// outline with its true box gives. Within 1/16 em the rasteriser clips it
// to its box, as libstb does, even a box that tops on the baseline with
// lines wholly above it (where the rasteriser asserted).
TEST_F(FontDrawingTest, OutlinesLeavingTheirBoxesDrawWhole) {
    const Bytes square = Square(0, 0, 500, 500);
    const Bytes peak = GlyphOf({{{0, 0}, {200, 3000}, {400, 0}}});
    const Bytes wide = Square(-3000, 0, 400, 400);
    const Bytes moved = CompositeOf({{2, 5000, 0}});
    const Bytes roof = GlyphOf({{{0, -400}, {0, 10}, {200, 20}, {400, 10}, {400, -400}}});
    const struct {
        const char* name;
        Bytes glyph;
        Bytes truth; // the same drawing with a true box
    } cases[] = {
        {"a square whose box starts 0.1 em inside it", WithBox(square, 100, 100, 500, 500), square},
        {"a point far above its box", WithBox(peak, 0, 0, 400, 400), peak},
        {"points far left of their box", WithBox(wide, 0, 0, 400, 400), wide},
        {"a box inside out", WithBox(square, 500, 0, 0, 500), square},
        {"a component moved out of the composite's box", WithBox(moved, 0, 0, 100, 100),
         WithBox(moved, 5000, 0, 5400, 400)},
        {"lines a little above a box that tops on the baseline", WithBox(roof, 0, -400, 400, 0),
         Square(0, -400, 400, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        Handle<FontAsset> font = Read(name + ".ttf", ReadableFont({c.glyph, Box(400)}));
        Handle<FontAsset> truth = Read(name + " (true box).ttf", ReadableFont({c.truth, Box(400)}));
        ASSERT_TRUE(font->IsLoaded() && truth->IsLoaded());
        for (const int32_t size : {13, 18, 40}) {
            SCOPED_TRACE(size);
            PL::test::LogCapture log;
            font->BuildAtlas(size, {' ', 'A', 'B'});
            truth->BuildAtlas(size, {' ', 'A', 'B'});
            EXPECT_TRUE(log.Texts().empty()) << log.Texts()[0];
            ASSERT_TRUE(Drawn(font, size, 'A'));
            GlyphQuad quad, expected;
            float x = 0.0f, y = 0.0f;
            ASSERT_TRUE(font->GetGlyphQuad(size, 'A', quad, x, y));
            x = y = 0.0f;
            ASSERT_TRUE(truth->GetGlyphQuad(size, 'A', expected, x, y));
            EXPECT_EQ(quad.ax, expected.ax);
            EXPECT_EQ(quad.ay, expected.ay);
            EXPECT_EQ(quad.bx, expected.bx);
            EXPECT_EQ(quad.by, expected.by);
            Handle<ImageAsset> image = font->GetAtlasImage(size), expectedImage = truth->GetAtlasImage(size);
            ASSERT_EQ(image->GetWidth(), expectedImage->GetWidth());
            EXPECT_EQ(std::memcmp(image->GetPixels(), expectedImage->GetPixels(),
                                  size_t(image->GetWidth()) * size_t(image->GetHeight())),
                      0);
        }
    }
}

// The font fuzz target reads its bytes also as glyph 'A' of a font made
// around them, beside a square 'B' its components may name: its raw glyph
// seeds draw there, so that a run from them reaches the glyph reader's
// drawing (the composite's parts reach past its stored box, which left it
// empty).
TEST_F(FontDrawingTest, TheFuzzTargetsGlyphSeedsDraw) {
    for (const char* seed : {"glyph-composite", "glyph-zigzag"}) {
        SCOPED_TRACE(seed);
        const Bytes glyph = ReadBytes(std::string(PL_SOURCE_DIR "/tests/fuzz/corpus/font/") + seed);
        ASSERT_FALSE(glyph.empty());
        Handle<FontAsset> font = Read(std::string(seed) + ".ttf", ReadableFont({glyph, Square(0, 0, 400, 400)}));
        ASSERT_TRUE(font->IsLoaded());
        PL::test::LogCapture log;
        font->BuildAtlas(18, Latin());
        EXPECT_TRUE(log.Texts().empty()) << log.Texts()[0];
        EXPECT_TRUE(Drawn(font, 18, 'A'));
    }
}

// The atlas grows, up to the largest, for glyphs that do not fit the one
// made for the list; a glyph the largest cannot hold, or has no room left
// for, is left empty, and counted with the others in the one log line.
TEST_F(FontDrawingTest, GlyphsNoAtlasHoldsAreLeftEmptyWithALogLine) {
    // At 500 px a unit is an oversampled pixel: two squares of 4,200 that
    // no atlas of 8,192 holds side by side, a bar of 8,300, and a square.
    Handle<FontAsset> font = Read("large.ttf", ReadableFont({Square(0, 0, 4200, 4200), Square(0, 0, 4200, 4200),
                                                            Square(0, 0, 8300, 100), Box(400)}));
    ASSERT_TRUE(font->IsLoaded());
    PL::test::LogCapture log;
    font->BuildAtlas(500, {' ', 'A', 'B', 'C', 'D'});
    EXPECT_EQ(font->GetAtlasImage(500)->GetWidth(), 8192);
    EXPECT_TRUE(Drawn(font, 500, 'A'));
    EXPECT_FALSE(Drawn(font, 500, 'B'));
    EXPECT_FALSE(Drawn(font, 500, 'C'));
    EXPECT_TRUE(Drawn(font, 500, 'D'));
    ASSERT_EQ(log.Texts().size(), 1u);
    EXPECT_NE(log.Texts()[0].find("\"large.ttf\" at 500 px: 2 glyph(s) are left empty, the first U+0042 (glyph 2): "
                                  "the largest atlas has no room left for it"),
              std::string::npos)
        << log.Texts()[0];
}

// The budget grows with the box: a glyph refused small draws when its box
// is drawn large enough to hold its lines.
TEST_F(FontDrawingTest, TheBudgetFollowsTheSizeAsked) {
    Handle<FontAsset> font =
        Read("zigzag.ttf", ReadableFont({ZigzagGlyph(2000, {100, 100}, {9900, 9900}), Box(400)}, {}, {1000, 8000, -2000}));
    ASSERT_TRUE(font->IsLoaded());
    font->BuildAtlas(18, Latin());
    EXPECT_FALSE(Drawn(font, 18, 'A')) << "the box is 36 pixels wide";
    font->BuildAtlas(360, {' ', 'A', 'B'});
    EXPECT_TRUE(Drawn(font, 360, 'A')) << "the box is 706 pixels wide";
}

// A glyph past its own share of the work draws on the share the atlas keeps
// for all its glyphs: alone it draws, but when every letter has its outline
// the shared work runs out after a few, the rest are left empty, and one
// log line counts them.
TEST_F(FontDrawingTest, GlyphsPastTheirShareDrawOnTheAtlasesSharedWorkWhileItLasts) {
    // 720 curves in a box of 400 units: 15 oversampled pixels square at
    // 18 px, some 20,000 steps to draw, six times its own share.
    const Bytes costly = ZigzagGlyph(720, {0, 0}, {400, 400});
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
// order made against it drives to the square of their count: 1600 flat
// triangles draw with their tops shuffled, and the same triangles are left
// empty with their tops in that order.
TEST_F(FontDrawingTest, LinesInTheOrderTheirSortIsWorstAtAreCountedAsTheSortTakesThem) {
    constexpr uint32_t kTriangles = 1600;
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
        // Its ascender and descender 2500 units apart: the triangles' box, of
        // 19,300 by 9,700 units, within the 8 pixel heights a glyph may take.
        Handle<FontAsset> font =
            Read(std::string(name) + ".ttf", ReadableFont({triangles(ranks), Box(400)}, {}, {1000, 2000, -500}));
        ASSERT_TRUE(font->IsLoaded());
        PL::test::LogCapture log;
        font->BuildAtlas(18, Latin());
        EXPECT_EQ(Drawn(font, 18, 'A'), drawn);
        EXPECT_TRUE(Drawn(font, 18, 'B'));
        EXPECT_EQ(log.Texts().size(), drawn ? 0u : 1u);
    }
}

namespace {

// The real fonts the drawing tests read, as scripts/setup installs them
// (fonts-dejavu-core, fonts-freefont-ttf, fonts-liberation2, fonts-noto-core),
// with the project's Klee One and the icon font when it was fetched: faces
// whose glyphs are the densest, the widest, or leave their boxes the most.
std::vector<std::string> RealFonts() {
    const std::string free = "/usr/share/fonts/truetype/freefont/", liberation = "/usr/share/fonts/truetype/liberation2/",
                      noto = "/usr/share/fonts/truetype/noto/";
    std::vector<std::string> paths = {
        DejaVuSansPath(),
        PL_SOURCE_DIR "/Assets/KleeOne-SemiBold.ttf",
        free + "FreeMono.ttf",
        free + "FreeSans.ttf",
        free + "FreeSerif.ttf",
        free + "FreeSerifBold.ttf",
        liberation + "LiberationSans-Regular.ttf",
        liberation + "LiberationSerif-Bold.ttf",
        noto + "NotoSans-Italic.ttf",
        noto + "NotoSerif-Regular.ttf",
        noto + "NotoSerifDisplay-Regular.ttf",
        noto + "NotoSansSymbols2-Regular.ttf",
        noto + "NotoNaskhArabic-Regular.ttf",
        noto + "NotoSansArabic-Regular.ttf",
        noto + "NotoNastaliqUrdu-Regular.ttf",
        noto + "NotoSansTamil-Regular.ttf",
        noto + "NotoSansMalayalam-Regular.ttf",
    };
    const std::string icons = PL_BUILD_ASSETS_DIR "/fonts/fa-solid-900.ttf";
    if (!ReadBytes(icons).empty()) paths.push_back(icons);
    return paths;
}

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Every code point a font's character map gives a glyph.
std::vector<uint32_t> MappedCodePoints(const Bytes& bytes) {
    stbtt_fontinfo info{};
    std::vector<uint32_t> codePoints;
    if (bytes.empty() || !stbtt_InitFont(&info, bytes.data(), 0)) return codePoints;
    for (uint32_t c = 32; c < 0x30000; ++c)
        if (stbtt_FindGlyphIndex(&info, int(c)) > 0) codePoints.push_back(c);
    return codePoints;
}

// The code points of those given that took no pixels of their own.
std::vector<uint32_t> LeftEmpty(const Handle<FontAsset>& font, int32_t size, const std::vector<uint32_t>& codePoints) {
    std::vector<uint32_t> empty;
    for (const uint32_t c : codePoints) {
        GlyphQuad quad;
        float x = 0.0f, y = 0.0f;
        if (!font->GetGlyphQuad(size, c, quad, x, y) || !(quad.s1 > quad.s0) || !(quad.t1 > quad.t0)) empty.push_back(c);
    }
    return empty;
}

std::string Hex(const std::vector<uint32_t>& codePoints) {
    std::string out;
    char code[16];
    for (const uint32_t c : codePoints) std::snprintf(code, sizeof(code), " U+%04X", unsigned(c)), out += code;
    return out;
}

} // namespace

// Every glyph of each real font draws, the whole font in one atlas at a
// size of small text; and its densest glyphs, those of the most points,
// draw together from 8 to 1000 px (fewer of them as they grow, so that
// they fit an atlas): Noto Sans Symbols2's playing cards left half its
// densest thirty empty at 12 and 18 px.
TEST_F(FontDrawingTest, EveryGlyphOfRealFontsDrawsAndTheDensestDrawTogetherAtEverySize) {
    for (const std::string& path : RealFonts()) {
        SCOPED_TRACE(path);
        const Bytes bytes = ReadBytes(path);
        ASSERT_FALSE(bytes.empty()) << "scripts/setup installs it";
        Handle<FontAsset> font = Read(FileName(path), bytes);
        ASSERT_TRUE(font->IsLoaded());
        const std::vector<uint32_t> all = MappedCodePoints(bytes);
        {
            PL::test::LogCapture log;
            font->BuildAtlas(12, all);
            EXPECT_TRUE(log.Texts().empty()) << log.Texts()[0];
            EXPECT_EQ(Hex(LeftEmpty(font, 12, all)), "") << all.size() << " glyphs at 12 px";
        }
        const std::vector<uint32_t> densest = DensestCodePoints(bytes, 30);
        for (const auto& [size, count] : {std::pair{8, 30}, {12, 30}, {18, 30}, {32, 30}, {100, 30}, {400, 6},
                                          {1000, 2}}) {
            const std::vector<uint32_t> codePoints(densest.begin(), densest.begin() + std::min<long>(count, long(densest.size())));
            PL::test::LogCapture log;
            font->BuildAtlas(size, codePoints);
            EXPECT_TRUE(log.Texts().empty()) << size << " px: " << log.Texts()[0];
            EXPECT_EQ(Hex(LeftEmpty(font, size, codePoints)), "") << size << " px";
        }
    }
}

// A glyph's box follows the size asked. Fonts whose every character is one
// triangle thousands of pixels square at 18 px (the least height the checks
// take, 1/8 em, makes the em 8 pixel heights), or that triangle far outside
// a box of 10 units, grew every atlas to 8192 pixels square and drew a few
// glyphs there, at any size: each glyph is now left empty, with one log
// line, and the atlases of a text showing them at nine sizes take no more
// pixels than DejaVu Sans's. Triangles within 8 pixel heights draw while
// the pixels the list's size allows last, in an atlas a few times DejaVu's
// at most; drawn alone, the huge triangle draws nothing either.
TEST_F(FontDrawingTest, GlyphBoxesAndAtlasesFollowTheSizeAsked) {
    const int32_t sizes[] = {6, 9, 12, 18, 24, 32, 40, 56, 72};
    const auto atlasPixels = [](const Handle<FontAsset>& font, int32_t size) {
        Handle<ImageAsset> image = font->GetAtlasImage(size);
        return image.IsValid() ? int64_t(image->GetWidth()) * image->GetHeight() : int64_t{0};
    };
    const Bytes dejaVuBytes = ReadBytes(DejaVuSansPath());
    Handle<FontAsset> dejaVu = Read("DejaVuSans.ttf", dejaVuBytes);
    ASSERT_TRUE(dejaVu->IsLoaded());
    int64_t dejaVuPixels = 0;
    for (const int32_t size : sizes) {
        dejaVu->BuildAtlas(size, Latin());
        dejaVuPixels += atlasPixels(dejaVu, size);
    }
    const std::vector<uint32_t> latin = Latin();
    const struct {
        const char* name;
        Bytes font;
    } huge[] = {
        {"1000 px at 18 px", TriangleFont(1000, 18)},
        {"2000 px at 18 px", TriangleFont(2000, 18)},
        {"4000 px at 18 px", TriangleFont(4000, 18)},
        {"8000 px at 18 px", TriangleFont(8000, 18)},
        {"2000 px at 18 px far outside a box of 10 units", TriangleFont(2000, 18, true)},
    };
    for (const auto& c : huge) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.name) + ".ttf";
        Handle<FontAsset> font = Read(name, c.font);
        ASSERT_TRUE(font->IsLoaded());
        int64_t pixels = 0;
        for (const int32_t size : sizes) {
            SCOPED_TRACE(size);
            PL::test::LogCapture log;
            font->BuildAtlas(size, latin);
            pixels += atlasPixels(font, size);
            EXPECT_EQ(LeftEmpty(font, size, latin).size(), latin.size());
            ASSERT_EQ(log.Texts().size(), 1u);
            const std::string& line = log.Texts()[0];
            EXPECT_NE(line.find("\"" + name + "\" at " + std::to_string(size) +
                                " px: 95 glyph(s) are left empty, the first U+0020 (glyph 1): it is "),
                      std::string::npos)
                << line;
            EXPECT_TRUE(line.find("more than 8 times the size asked") != std::string::npos ||
                        line.find("larger than the largest atlas") != std::string::npos)
                << line;
        }
        EXPECT_LE(pixels, dejaVuPixels);
        GlyphDrawer drawer(c.font.data(), c.font.size());
        GlyphBitmap bitmap;
        ASSERT_TRUE(drawer.Measure('A', 18.0f, 2, bitmap));
        std::vector<uint8_t> drawn(size_t(bitmap.width) * size_t(bitmap.height), 0);
        EXPECT_FALSE(drawer.Draw('A', 18.0f, 2, bitmap, drawn.data(), bitmap.width));
    }

    // Within 8 pixel heights: triangles of 7 or 3 draw until the pixels are
    // taken, and at 1.3 every glyph draws.
    const int64_t dejaVuAt18 = atlasPixels(dejaVu, 18);
    const struct {
        const char* heights;
        int32_t pixels; // at 18 px, two a pixel across
        bool all;
    } within[] = {{"7", 7 * 36, false}, {"3", 3 * 36, false}, {"1.3", 47, true}};
    for (const auto& [heights, pixels, all] : within) {
        SCOPED_TRACE(heights);
        const std::string name = std::string("triangles of ") + heights + " pixel heights.ttf";
        Handle<FontAsset> font = Read(name, TriangleFont(pixels, 18));
        ASSERT_TRUE(font->IsLoaded());
        PL::test::LogCapture log;
        font->BuildAtlas(18, latin);
        const size_t empty = LeftEmpty(font, 18, latin).size();
        EXPECT_LE(atlasPixels(font, 18), 4 * dejaVuAt18);
        if (all) {
            EXPECT_EQ(empty, 0u);
            EXPECT_TRUE(log.Texts().empty()) << log.Texts()[0];
            continue;
        }
        EXPECT_GT(empty, 0u);
        EXPECT_LT(empty, latin.size());
        ASSERT_EQ(log.Texts().size(), 1u);
        EXPECT_NE(log.Texts()[0].find(std::to_string(empty) + " glyph(s) are left empty"), std::string::npos)
            << log.Texts()[0];
        EXPECT_NE(log.Texts()[0].find("the glyphs before it take the pixels its size allows"), std::string::npos)
            << log.Texts()[0];
    }
}

// The widest glyphs of real fonts at large sizes: U+FDFD (a ligature of a
// whole phrase) at 1000 px is some 7,000 oversampled pixels wide, and wide
// Tamil and Malayalam letters at 700 px some 2,400, more than the atlas made
// for so few glyphs holds. The atlas grows to hold each, and the reader's
// rasteriser, whose steep lines far from the origin once came out past
// their ends in single precision (and stopped the program on an
// assertion), draws them.
TEST_F(FontDrawingTest, TheWidestGlyphsOfRealFontsDrawAtLargeSizes) {
    const std::string noto = "/usr/share/fonts/truetype/noto/";
    const struct {
        const char* file;
        int32_t size;
        std::vector<uint32_t> codePoints;
    } cases[] = {
        {"NotoNastaliqUrdu-Regular.ttf", 1000, {0xFDFD}},
        {"NotoNaskhArabic-Regular.ttf", 1000, {0xFDFD}},
        {"NotoSansArabic-Regular.ttf", 1000, {0xFDFD}},
        {"NotoSansTamil-Regular.ttf", 700, {0x0B94, 0x0BCC, 0x0BF5, 0x0BF8}},
        {"NotoSansMalayalam-Regular.ttf", 700, {0x0D10, 0x0D5D, 0x0D78}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Handle<FontAsset> font = Read(c.file, ReadBytes(noto + c.file));
        ASSERT_TRUE(font->IsLoaded());
        for (const uint32_t codePoint : c.codePoints) {
            SCOPED_TRACE(codePoint);
            PL::test::LogCapture log;
            font->BuildAtlas(c.size, {' ', codePoint});
            EXPECT_TRUE(log.Texts().empty()) << log.Texts()[0];
            EXPECT_TRUE(Drawn(font, c.size, codePoint));
            EXPECT_LE(font->GetAtlasImage(c.size)->GetWidth(), 8192);
        }
    }
}

// Glyphs of real fonts whose outlines leave their stored boxes by more than
// 1/16 em (accents and strokes, by up to 0.4 em) were left empty: each now
// draws whole, and inside its stored box exactly as libstb draws it clipped
// to that box (within a level; but the box's first row and column, and the
// one the filter adds past it, which the clipped drawing leaves empty past
// the box).
TEST_F(FontDrawingTest, GlyphsLeavingTheirBoxesDrawAsLibstbDrawsThemInsideTheBox) {
    constexpr int32_t kSize = 18;
    int wholeInAll = 0;
    for (const std::string& path : RealFonts()) {
        SCOPED_TRACE(path);
        const Bytes bytes = ReadBytes(path);
        stbtt_fontinfo info{};
        ASSERT_TRUE(stbtt_InitFont(&info, bytes.data(), 0));
        // The glyphs whose points lie past their boxes by more than 1/16 em.
        const int em = int(GetU16(bytes, TableOffset(bytes, "head") + 18));
        std::vector<uint32_t> leaving;
        for (const uint32_t c : MappedCodePoints(bytes)) {
            const int glyph = stbtt_FindGlyphIndex(&info, int(c));
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            stbtt_vertex* vertices = nullptr;
            const int count = stbtt_GetGlyphShape(&info, glyph, &vertices);
            bool out = false;
            if (count > 0 && stbtt_GetGlyphBox(&info, glyph, &x0, &y0, &x1, &y1)) {
                const double margin = em / 16.0;
                auto past = [&](int x, int y) { return x < x0 - margin || x > x1 + margin || y < y0 - margin || y > y1 + margin; };
                for (int i = 0; i < count && !out; ++i)
                    out = past(vertices[i].x, vertices[i].y) ||
                          (vertices[i].type == STBTT_vcurve && past(vertices[i].cx, vertices[i].cy));
            }
            stbtt_FreeShape(&info, vertices);
            if (out) leaving.push_back(c);
        }
        if (leaving.empty()) continue;
        Handle<FontAsset> font = Read(FileName(path), bytes);
        ASSERT_TRUE(font->IsLoaded());
        PL::test::LogCapture log;
        font->BuildAtlas(kSize, leaving);
        EXPECT_TRUE(log.Texts().empty()) << log.Texts()[0];
        EXPECT_EQ(Hex(LeftEmpty(font, kSize, leaving)), "");
        Handle<ImageAsset> atlas = font->GetAtlasImage(kSize);
        ASSERT_TRUE(atlas.IsValid());
        const uint8_t* ours = atlas->GetPixels();
        const int32_t side = atlas->GetWidth();
        int whole = 0; // drawn with more ink than clipped to the box
        for (const uint32_t c : leaving) {
            SCOPED_TRACE(testing::Message() << "U+" << std::hex << c);
            // libstb's drawing of the glyph alone, clipped to its box.
            constexpr int kReferenceSide = 256;
            std::vector<uint8_t> reference(kReferenceSide * kReferenceSide, 0);
            stbtt_pack_context pack{};
            ASSERT_TRUE(stbtt_PackBegin(&pack, reference.data(), kReferenceSide, kReferenceSide, 0, 1, nullptr));
            stbtt_PackSetOversampling(&pack, 2, 2);
            stbtt_packedchar packed{};
            ASSERT_TRUE(stbtt_PackFontRange(&pack, bytes.data(), 0, float(kSize), int(c), 1, &packed));
            stbtt_PackEnd(&pack);
            GlyphQuad quad;
            float x = 0.0f, y = 0.0f;
            ASSERT_TRUE(font->GetGlyphQuad(kSize, c, quad, x, y));
            // Both boxes' corners in oversampled pixels from the pen: an
            // offset is the corner halved, less a quarter pixel.
            const int refLeft = int(std::lround((packed.xoff + 0.25f) * 2.0f));
            const int refTop = int(std::lround((packed.yoff + 0.25f) * 2.0f));
            const int ourLeft = int(std::lround((quad.ax + 0.25f) * 2.0f));
            const int ourTop = int(std::lround((-quad.by + 0.25f) * 2.0f));
            const int ourX = int(std::lround(quad.s0 * float(side))), ourY = int(std::lround(quad.t0 * float(side)));
            const int ourW = int(std::lround((quad.s1 - quad.s0) * float(side)));
            const int ourH = int(std::lround((quad.t1 - quad.t0) * float(side)));
            const int w = packed.x1 - packed.x0, h = packed.y1 - packed.y0;
            int64_t ourInk = 0, referenceInk = 0;
            for (int v = 0; v < ourH; ++v)
                for (int u = 0; u < ourW; ++u) ourInk += ours[size_t(ourY + v) * size_t(side) + size_t(ourX + u)];
            for (int v = 0; v < h; ++v)
                for (int u = 0; u < w; ++u) referenceInk += reference[size_t(packed.y0 + v) * kReferenceSide + size_t(packed.x0 + u)];
            EXPECT_GE(ourInk + w * h, referenceInk);
            whole += ourInk > referenceInk + w * h ? 1 : 0;
            int worst = 0;
            for (int v = 1; v + 1 < h; ++v) {
                for (int u = 1; u + 1 < w; ++u) {
                    // Where the stored box reaches past the outline's, neither draws.
                    const int ou = refLeft + u - ourLeft, ov = refTop + v - ourTop;
                    const bool within = ou >= 0 && ov >= 0 && ou < ourW && ov < ourH;
                    const int a = within ? ours[size_t(ourY + ov) * size_t(side) + size_t(ourX + ou)] : 0;
                    const int b = reference[size_t(packed.y0 + v) * kReferenceSide + size_t(packed.x0 + u)];
                    worst = std::max(worst, std::abs(a - b));
                }
            }
            EXPECT_LE(worst, 1);
        }
        wholeInAll += whole;
    }
    // (Some fonts' boxes miss only off-curve points, outside the curves.)
    EXPECT_GT(wholeInAll, 100) << "drawn past their stored boxes";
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

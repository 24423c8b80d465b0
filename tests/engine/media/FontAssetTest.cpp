#include "TestPaths.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/FontFiles.h"
#include "support/MediaTestUtil.h"
#include "engine/core/AppRoot.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/FontAsset.h"
#include "engine/media/FontFile.h"
#include "engine/media/ImageAsset.h"

using namespace PL;
using namespace PLTest;

namespace {

class FontAssetTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = GetEditorAppRoot(true);
        db = root->assetDatabase;
        font = db->FindOrAdd<FontAsset>("fonts/DejaVuSans.ttf");
        ASSERT_TRUE(font.IsValid());
        Give(font, ReadBytes(DejaVuSansPath()));
        ASSERT_TRUE(font->IsLoaded());
    }
    // Decode hands the buffer to the font whatever the outcome.
    static void Give(const Handle<FontAsset>& f, const std::vector<uint8_t>& bytes) {
        uint8_t* copy = bytes.empty() ? nullptr : AllocBytes(bytes.size());
        if (copy) std::memcpy(copy, bytes.data(), bytes.size());
        EXPECT_EQ(f->Decode(copy, static_cast<uint32_t>(bytes.size())), 0);
    }
    static std::vector<uint32_t> Range(uint32_t first, uint32_t count) {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < count; ++i) out.push_back(first + i);
        return out;
    }

    Handle<AppRoot> root;
    Handle<AssetDatabase> db;
    Handle<FontAsset> font;
};

} // namespace

TEST_F(FontAssetTest, AtlasSidesAndTheRegisteredImage) {
    EXPECT_EQ(FontAsset::AtlasSide(24, 100), 512);
    EXPECT_EQ(FontAsset::AtlasSide(8, 3), 32);
    EXPECT_EQ(FontAsset::AtlasSide(16, 4), 64); // a power of two stays

    font->BuildAtlas(24, {});
    EXPECT_FALSE(font->HasAtlas(24));
    font->BuildAtlas(24, Range(32, 100));
    ASSERT_TRUE(font->HasAtlas(24));
    Handle<ImageAsset> image = font->GetAtlasImage(24);
    ASSERT_TRUE(image.IsValid());
    EXPECT_EQ(image->GetWidth(), 512);
    EXPECT_EQ(image->GetHeight(), 512);
    EXPECT_EQ(image->GetChannels(), 1);
    EXPECT_TRUE(db->FindImage("fonts/DejaVuSans.ttf_24") == image);
    EXPECT_FALSE(font->GetAtlasImage(25).IsValid());

    // A rebuild whose list fits keeps the image and its size.
    image->ClearNeedsUpload();
    image->SetLevelsStale(false);
    font->BuildAtlas(24, Range(32, 50));
    EXPECT_TRUE(font->GetAtlasImage(24) == image);
    EXPECT_EQ(image->GetWidth(), 512);
    EXPECT_TRUE(image->NeedsUpload());
    EXPECT_TRUE(image->LevelsStale());

    // One that needs more room grows the same image, and every glyph is drawn.
    font->BuildAtlas(24, Range(32, 3000));
    EXPECT_TRUE(font->GetAtlasImage(24) == image);
    EXPECT_EQ(image->GetWidth(), FontAsset::AtlasSide(24, 3000));
    EXPECT_EQ(image->GetHeight(), image->GetWidth());
    GlyphQuad last;
    float x = 0, y = 0;
    ASSERT_TRUE(font->GetGlyphQuad(24, 32 + 2999, last, x, y));
    EXPECT_GT(last.s1, last.s0);
    EXPECT_GT(last.t1, last.t0);
}

// A text shows a few characters, then a line of others at the same size:
// the atlas rebuilt for them holds every one, for both shipped faces and at
// sizes from small to large.
TEST_F(FontAssetTest, ARebuildForCharactersATextBringsLaterDrawsEveryOne) {
    const std::string latin = [] {
        std::string s;
        for (char c = 33; c < 127; ++c) s += c;
        return s;
    }();
    auto points = [](const std::string& text) { return std::vector<uint32_t>(text.begin(), text.end()); };
    for (const std::string& path : {DejaVuSansPath(), std::string(PL_SOURCE_DIR "/Assets/KleeOne-SemiBold.ttf")}) {
        Handle<FontAsset> face = db->FindOrAdd<FontAsset>((path + ".rebuilt").c_str());
        Give(face, ReadBytes(path));
        ASSERT_TRUE(face->IsLoaded()) << path;
        for (int32_t size : {6, 12, 18, 36, 48}) {
            face->BuildAtlas(size, points(" Score"));
            face->BuildAtlas(size, points(" Score" + latin));
            std::string gaps;
            GlyphQuad quad, space;
            float x = 0, y = 0;
            ASSERT_TRUE(face->GetGlyphQuad(size, ' ', space, x, y));
            for (char c : latin) {
                const bool drawn = face->GetGlyphQuad(size, uint32_t(c), quad, x, y) && quad.s1 > quad.s0 &&
                                   quad.t1 > quad.t0 && (quad.s0 != space.s0 || quad.t0 != space.t0);
                if (!drawn) gaps += c;
            }
            EXPECT_EQ(gaps, "") << path << " at " << size << " px";
        }
    }
}

TEST_F(FontAssetTest, GlyphQuadsMirrorIntoUpwardY) {
    font->BuildAtlas(24, {'A', 'B', 'V', 'A'}); // 'A' twice: its last position counts
    GlyphQuad untouched;
    untouched.s0 = 42.0f;
    float penX = 10.0f, penY = 100.0f;
    EXPECT_FALSE(font->GetGlyphQuad(30, 'A', untouched, penX, penY));
    EXPECT_EQ(untouched.s0, 42.0f);
    EXPECT_EQ(penX, 10.0f);

    GlyphQuad a, unknown;
    ASSERT_TRUE(font->GetGlyphQuad(24, 'A', a, penX, penY));
    EXPECT_NEAR(penX - 10.0f, font->GetKernedAdvance(24, 'A', 0), 1e-3);
    EXPECT_EQ(penY, 100.0f);
    // A sits on the baseline and rises above it.
    EXPECT_GT(a.bx, a.ax);
    EXPECT_GT(a.by, a.ay);
    EXPECT_NEAR(a.ay, 100.0f, 1.0f);
    EXPECT_NEAR(a.by - a.ay, font->GetCapHeight(24), 1.5f);
    EXPECT_GT(a.s1, a.s0);
    EXPECT_GT(a.t1, a.t0);

    // An unknown code point gives the list's first entry, packed apart from the last 'A'.
    float x = 0, y = 0;
    ASSERT_TRUE(font->GetGlyphQuad(24, 'Z', unknown, x, y));
    EXPECT_NE(unknown.s0, a.s0);
    EXPECT_GT(unknown.s1, unknown.s0);
    EXPECT_NEAR(unknown.by - unknown.ay, a.by - a.ay, 1e-4);
}

TEST_F(FontAssetTest, Metrics) {
    EXPECT_NEAR(font->GetLineHeight(24), 24.0f, 1e-4);
    EXPECT_LT(font->GetKernedAdvance(24, 'A', 'V'), font->GetKernedAdvance(24, 'A', 'A'));
    EXPECT_GT(font->GetCapHeight(24), 10.0f);
    EXPECT_GT(font->GetCapWidth(24), 10.0f);
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    EXPECT_TRUE(font->Encode(bytes, size, true)); // written unchanged
    EXPECT_EQ(size, ReadBytes(DejaVuSansPath()).size());
}

TEST_F(FontAssetTest, UnloadDropsAtlasesAndUnloadsTheirImages) {
    font->BuildAtlas(12, Range(65, 26));
    font->BuildAtlas(24, Range(65, 26));
    font->Unload();
    EXPECT_FALSE(font->IsLoaded());
    EXPECT_FALSE(font->HasAtlas(12));
    EXPECT_FALSE(font->HasAtlas(24));
    for (const char* name : {"fonts/DejaVuSans.ttf_12", "fonts/DejaVuSans.ttf_24"}) {
        Handle<ImageAsset> image = db->FindImage(name);
        ASSERT_TRUE(image.IsValid()) << name;
        EXPECT_FALSE(image->IsLoaded());
    }
    EXPECT_EQ(font->GetLineHeight(24), 0.0f);

    // Loaded again, the atlas finds its image by name and gives it a new buffer.
    Handle<ImageAsset> old = db->FindImage("fonts/DejaVuSans.ttf_24");
    Give(font, ReadBytes(DejaVuSansPath()));
    font->BuildAtlas(24, Range(65, 26));
    EXPECT_TRUE(font->GetAtlasImage(24) == old);
    EXPECT_TRUE(old->IsLoaded());
}

TEST_F(FontAssetTest, BytesThatAreNotAFontLoadNothing) {
    std::vector<uint8_t> dejavu = ReadBytes(DejaVuSansPath());
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                0,    0,   0,   1,   0,    0,    0,    1,    8, 6, 0, 0,  0,   0x1F, 0x15, 0xC4};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"png named ttf", png},
        {"first 4 KiB", std::vector<uint8_t>(dejavu.begin(), dejavu.begin() + 4096)},
        {"zero bytes", {}},
        {"directory only", std::vector<uint8_t>(dejavu.begin(), dejavu.begin() + 12)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Handle<FontAsset> bad = db->FindOrAdd<FontAsset>((std::string(c.name) + ".ttf").c_str());
        Give(bad, c.bytes);
        EXPECT_FALSE(bad->IsLoaded());
        EXPECT_EQ(bad->GetLineHeight(24), 0.0f);
        EXPECT_EQ(bad->GetKernedAdvance(24, 'A', 'V'), 0.0f);
        EXPECT_EQ(bad->GetCapHeight(24), 0.0f);
        bad->BuildAtlas(24, {'A'});
        EXPECT_FALSE(bad->HasAtlas(24));
    }
    Handle<FontAsset> none = db->FindOrAdd<FontAsset>("null.ttf");
    EXPECT_EQ(none->Decode(nullptr, 0), 0);
    EXPECT_FALSE(none->IsLoaded());
}

TEST_F(FontAssetTest, TheBuiltInDefaultFaceLoads) {
    SetInternalAssetsRoot(PL_SOURCE_DIR "/Assets/");
    Handle<FontAsset> stage = db->FindOrCreate<FontAsset>("__Internal/KleeOne-SemiBold.ttf", true);
    ASSERT_TRUE(stage.IsValid());
    EXPECT_TRUE(stage->IsLoaded());
    EXPECT_GT(stage->GetLineHeight(24), 20.0f);
}

TEST_F(FontAssetTest, AnImageNameIsNotAFont) {
    Handle<ImageAsset> image = db->FindOrAdd<ImageAsset>("a.png");
    EXPECT_FALSE(db->FindOrCreate<FontAsset>("a.png", true).IsValid());
    EXPECT_FALSE(db->FindOrAdd<FontAsset>("a.png").IsValid());
    EXPECT_TRUE(db->Find("a.png") == image);
}

namespace {

// A case of one check: the font, and a part of the fault it must name, or
// null when the check must find none.
struct CheckCase {
    const char* name;
    fonts::Bytes font;
    const char* fault;
};

void ExpectFaults(std::string (*check)(const uint8_t*, uint64_t), const std::vector<CheckCase>& cases) {
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fault = check(c.font.data(), c.font.size());
        if (!c.fault) {
            EXPECT_EQ(fault, "");
        } else {
            EXPECT_NE(fault.find(c.fault), std::string::npos) << "fault: \"" << fault << "\"";
        }
    }
}

// The tables that hold one glyph's outline, under the given loca form.
fonts::Bytes OutlineFont(const fonts::Bytes& glyf, int16_t format, const std::vector<uint32_t>& offsets,
                         uint32_t glyphs) {
    return fonts::FontOf({{"glyf", glyf}, {"head", fonts::Head(format)}, {"loca", fonts::Loca(format, offsets)},
                          {"maxp", fonts::Maxp(glyphs)}});
}

// A font of the given glyphs, one after the other, long loca form.
fonts::Bytes GlyphsFont(const std::vector<fonts::Bytes>& glyphs) {
    fonts::Bytes glyf;
    std::vector<uint32_t> offsets = {0};
    for (const fonts::Bytes& g : glyphs) {
        glyf = fonts::Cat(glyf, g);
        offsets.push_back(uint32_t(glyf.size()));
    }
    return OutlineFont(glyf, 1, offsets, uint32_t(glyphs.size()));
}

} // namespace

TEST(FontOutlinesTest, LocaAndGlyphsMustLieWithinGlyf) {
    using namespace fonts;
    const Bytes one = SimpleGlyph();
    // Two contours of one point each, the first off the curve: the reader
    // looks at the point after it, which is the second contour's.
    Bytes offThenOn = GlyphOf({{{10, 10, false}}, {{20, 20}}});
    Bytes lastOff = GlyphOf({{{20, 20}}, {{10, 10, false}}});
    Bytes onlyOff = GlyphOf({{{10, 10, false}}});
    Bytes fallingEnds = GlyphOf({{{0, 0}, {5, 5}}, {{9, 9}}});
    PutU16(fallingEnds, 12, 1); // the second contour ends where the first does
    Bytes manyContours = one;
    PutU16(manyContours, 0, 200); // 200 end points in 18 bytes
    ExpectFaults(GlyphOutlineFault, {
        {"short form", OutlineFont(one, 0, {0, 18}, 1), nullptr},
        {"long form", OutlineFont(one, 1, {0, 18}, 1), nullptr},
        {"short entry past glyf", OutlineFont(one, 0, {0, 20}, 1), "glyph 0 lies past the end of its 'glyf'"},
        {"long entry past glyf", OutlineFont(one, 1, {0, 19}, 1), "glyph 0 lies past the end of its 'glyf'"},
        {"entries out of order", OutlineFont(one, 1, {18, 0, 18}, 2), "entries for glyph 0 run backwards"},
        {"loca shorter than the glyph count", OutlineFont(one, 1, {0, 18}, 5), "shorter than its 5 glyphs need"},
        {"unknown loca form", OutlineFont(one, 2, {0, 18}, 1), "'loca' form (2)"},
        {"no loca", FontOf({{"glyf", one}, {"head", Head(1)}, {"maxp", Maxp(1)}}), "no 'loca'"},
        {"no maxp (the reader then takes 65535 glyphs)", FontOf({{"glyf", one}, {"head", Head(1)}, {"loca", Loca(1, {0, 18})}}),
         "'maxp' table is missing"},
        {"a glyph shorter than its header", OutlineFont(one, 1, {0, 8}, 1), "glyph 0 is shorter than"},
        {"points overrun the glyph", OutlineFont(SimpleGlyph(0x01), 1, {0, 18}, 1), "coordinates run past"},
        {"contour count past the glyph's bytes", OutlineFont(manyContours, 1, {0, 18}, 1),
         "contour end points run past"},
        {"contour ends that do not rise", GlyphsFont({fallingEnds}), "do not rise"},
        {"a one-point contour off the curve, then another", GlyphsFont({offThenOn}), nullptr},
        {"the last contour one point off the curve", GlyphsFont({lastOff}), "last contour is a single point off"},
        {"the only contour one point off the curve", GlyphsFont({onlyOff}), "last contour is a single point off"},
        {"composite of a simple glyph", OutlineFont(Cat(one, CompositeGlyph(0)), 1, {0, 18, 34}, 2), nullptr},
        {"composite of itself", OutlineFont(CompositeGlyph(0), 1, {0, 16}, 1), "glyph 0 is made of itself"},
        {"composites of each other", OutlineFont(Cat(CompositeGlyph(1), CompositeGlyph(0)), 1, {0, 16, 32}, 2),
         "is made of itself"},
        {"composite of a glyph that does not exist", OutlineFont(CompositeGlyph(7), 1, {0, 16}, 1),
         "names glyph 7 of 1"},
        // Without 'glyf' the reader reads CFF outlines through 512 MB from the table's start.
        {"CFF outlines", FontOf({{"CFF ", Bytes(64, 0)}, {"head", Head(0)}, {"maxp", Maxp(1)}}),
         "only TrueType outlines"},
    });
}

// A chain of composites reaches the reader's recursion, their points its
// memory and time, and their transforms its 16-bit points.
TEST(FontOutlinesTest, CompositesStayWithinTheReadersDepthPointsAndCoordinates) {
    using namespace fonts;
    // Glyph 0 a square, each next glyph a composite of the one before.
    auto chain = [](size_t composites) {
        std::vector<Bytes> glyphs = {Square(0, 0, 100, 100)};
        for (size_t i = 0; i < composites; ++i) glyphs.push_back(CompositeOf({{uint16_t(i), 10, 0}}));
        return GlyphsFont(glyphs);
    };
    // Many points in few bytes: flags of "on the curve, x and y unchanged",
    // repeated 256 times at a time. The reader counts two more a contour.
    auto manyPoints = [](uint32_t points) {
        Bytes g(10, 0);
        PutU16(g, 0, 1);
        AppendU16(g, points - 1);
        AppendU16(g, 0);
        for (uint32_t left = points; left > 0; left -= std::min(left, 256u))
            g.push_back(0x39), g.push_back(uint8_t(std::min(left, 256u) - 1));
        return g;
    };
    auto parts = [](const Bytes& glyph, size_t count) {
        return GlyphsFont({glyph, CompositeOf(std::vector<Part>(count, Part{0}))});
    };
    Bytes byPoints = CompositeOf({{0}});
    PutU16(byPoints, 10, 0x0001); // offsets are point numbers, not x/y
    const Bytes wide = Square(-20000, 0, 20000, 100);
    ExpectFaults(GlyphOutlineFault, {
        {"nested as deep as allowed", chain(kMaxComponentDepth), nullptr},
        {"nested a level deeper", chain(kMaxComponentDepth + 1), "nests components deeper than 16"},
        {"a glyph of as many points as allowed", GlyphsFont({manyPoints(kMaxGlyphPoints - 2)}), nullptr},
        {"a glyph of a point more", GlyphsFont({manyPoints(kMaxGlyphPoints - 1)}), "glyph 0 has more than 16384 points"},
        {"two copies of a glyph at the limit", parts(manyPoints(kMaxGlyphPoints - 2), 2),
         "components add up to more than 16384 points"},
        // Three points each, copied again for every part after: 3 * 208 * 209 / 2.
        {"208 parts of one point", parts(SimpleGlyph(), 208), nullptr},
        {"209 parts of one point", parts(SimpleGlyph(), 209), "make the reader copy more than 65536 points"},
        {"a component placed by points", GlyphsFont({Square(0, 0, 9, 9), byPoints}), "matching points"},
        {"a wide glyph moved", GlyphsFont({wide, CompositeOf({{0, 12000, 0}})}), nullptr},
        {"a wide glyph moved past the coordinates", GlyphsFont({wide, CompositeOf({{0, 13000, 0}})}),
         "glyph 1 places or scales a component past"},
        {"a wide glyph scaled by 1.5", GlyphsFont({wide, CompositeOf({{0, 0, 0, 0x6000}})}),
         "glyph 1 places or scales"},
        {"a narrow glyph scaled by 1.5", GlyphsFont({Square(-9000, 0, 9000, 9), CompositeOf({{0, 0, 0, 0x6000}})}),
         nullptr},
        {"moved within, then past, by a second composite",
         GlyphsFont({wide, CompositeOf({{0, 10000, 0}}), CompositeOf({{1, 3000, 0}})}), "glyph 2 places"},
    });
}

TEST_F(FontAssetTest, AFontWhoseLocaPointsPastGlyfIsRefused) {
    using namespace fonts;
    Bytes bytes = ReadBytes(DejaVuSansPath());
    ASSERT_GT(bytes.size(), 12u);
    const size_t loca = TableOffset(bytes, "loca"), head = TableOffset(bytes, "head");
    const size_t glyfLength = GetU32(bytes, RecordOf(bytes, "glyf") + 12);
    ASSERT_NE(loca, 0u);
    ASSERT_EQ(GetU16(bytes, head + 50), 1u) << "DejaVu Sans keeps the long form";
    EXPECT_EQ(FontFileFault(bytes.data(), bytes.size()), "");
    // Glyph 36's start moves past the end of 'glyf', still inside the file.
    PutU32(bytes, loca + 4 * 36, uint32_t(glyfLength + 64));
    EXPECT_EQ(FontDirectoryFault(bytes.data(), bytes.size()), "");
    EXPECT_EQ(GlyphOutlineFault(bytes.data(), bytes.size()), "glyph 35 lies past the end of its 'glyf' table");
    Handle<FontAsset> damaged = db->FindOrAdd<FontAsset>("damaged.ttf");
    Give(damaged, bytes);
    EXPECT_FALSE(damaged->IsLoaded());
    damaged->BuildAtlas(24, {'A', 'B'});
    EXPECT_FALSE(damaged->HasAtlas(24));
}

TEST(FontMetricsTest, CharacterMapsAndMetricsTheGlyphReaderTrusts) {
    using namespace fonts;
    // 'A' maps to glyph 1 and the end segment to glyph 0, with metrics for 2 glyphs.
    const std::vector<Segment> plain = {{'A', 'A', uint16_t(1 - 'A'), 0}, {0xFFFF, 0xFFFF, 1, 0}};
    const Bytes metrics(8, 0);
    auto font = [&](Bytes cmap, Bytes hmtx, uint32_t longMetrics = 2) {
        return FontOf({{"cmap", std::move(cmap)}, {"head", Head(0)}, {"hhea", Hhea(longMetrics)}, {"hmtx", std::move(hmtx)}});
    };
    Bytes unknownFormat = Format4(plain);
    PutU16(unknownFormat, 0, 0x0400);
    Bytes highByte = Format4(plain);
    PutU16(highByte, 0, 2);
    Bytes format6(10 + 2 * 3, 0);
    PutU16(format6, 0, 6);
    PutU16(format6, 6, 'A');
    PutU16(format6, 8, 3);
    PutU16(format6, 12, 1);
    Bytes format6Short = format6;
    PutU16(format6Short, 8, 40);
    auto searchSteps = [&](uint16_t steps) {
        Bytes t = Format4(plain);
        PutU16(t, 10, steps);
        return t;
    };
    Bytes macOnly = CmapOf(Format4(plain));
    PutU16(macOnly, 4, 1); // Macintosh, Roman
    PutU16(macOnly, 6, 0);
    std::vector<CheckCase> cases = {
        {"format 4", font(CmapOf(Format4(plain)), metrics), nullptr},
        {"format 4 through the glyph array",
         font(CmapOf(Format4({{'B', 'A', 0, 4}, {0xFFFF, 0xFFFF, 1, 0}}, -1, {1, 1})), metrics), nullptr},
        {"format 4 glyph array past the table",
         font(CmapOf(Format4({{'Z', 'A', 0, 4}, {0xFFFF, 0xFFFF, 1, 0}}, -1, {1, 1})), metrics),
         "character map (format 4) runs past"},
        {"format 4 search shift past the segments", font(CmapOf(Format4(plain, 4)), metrics),
         "search fields (format 4) lead past"},
        {"format 4 without segments", font(CmapOf(Format4({})), metrics), "has no segments"},
        {"format 4 searching in 16 steps", font(CmapOf(searchSteps(16)), metrics), nullptr},
        {"format 4 searching in 65097 steps for every code point", font(CmapOf(searchSteps(65097)), metrics),
         "search (format 4) takes 65097 steps"},
        {"format 6", font(CmapOf(format6), metrics), nullptr},
        {"format 6 counting past the table", font(CmapOf(format6Short), metrics), "(format 6) runs past"},
        {"format 12", font(CmapOf(Format12('A', 'A', 1)), metrics), nullptr},
        {"format 12 groups past the table", font(CmapOf(Format12('A', 'A', 1, 2)), metrics), "(format 12) runs past"},
        {"format 2 (the reader stops the program)", font(CmapOf(highByte), metrics), "format (2) the reader does not"},
        {"an unknown format", font(CmapOf(unknownFormat), metrics), "format (1024)"},
        {"subtable past the table", font(CmapOf(Format4(plain), 400), metrics), "lies past its 'cmap'"},
        {"no Unicode subtable", font(macOnly, metrics), "no Unicode character map"},
        {"glyphs past the metrics", font(CmapOf(Format12('A', 'Z', 1)), metrics), "does not reach glyph 26"},
        {"a glyph index past 16 bits", font(CmapOf(Format12('A', 'A', 0x80000000)), metrics),
         "does not reach glyph 2147483648"},
        {"glyphs within the bearings after the long metrics",
         font(CmapOf(Format12('A', 'C', 1)), Bytes(4 + 2 * 3, 0), 1), nullptr},
        {"no long metrics", font(CmapOf(Format4(plain)), metrics, 0), "counts no horizontal metrics"},
    };
    for (const CheckCase& c : cases) ASSERT_EQ(FontDirectoryFault(c.font.data(), c.font.size()), "") << c.name;
    ExpectFaults(GlyphMetricsFault, cases);
}

TEST(FontKerningTest, KernAndGposLookupsTheReaderTrusts) {
    using namespace fonts;
    // Glyphs 1 and 2 kerned by -50 in either kind of pair adjustment.
    const Bytes pairs1 = PairPos1({1}, {{{2, -50}}});
    const Bytes pairs2 = PairPos2({1}, {{1, 1, 1, 0}}, {{2, 2, 1, 0}}, 2, 2, {0, 0, 0, -50});
    // Coverage of three glyphs but pair sets for one: the reader finds the
    // pair set of every covered glyph before it counts them.
    // A coverage range giving index 3000 to glyph 1 but one pair set: the
    // reader finds the pair set of a covered glyph before it counts them.
    Bytes fewerSets = PairPos1({1}, {{{2, -50}}});
    fewerSets.resize(fewerSets.size() - 6); // the coverage, the table's last bytes, becomes a range
    for (uint32_t word : {2u, 1u, 1u, 1u, 3000u}) AppendU16(fewerSets, word);
    Bytes classRecordsShort = pairs2;
    PutU16(classRecordsShort, 12, 60); // 60 first classes of 2 records each
    Bytes coverageShort = pairs1;
    PutU16(coverageShort, coverageShort.size() - 4, 40); // the coverage counts 40 glyphs
    Bytes setPast = pairs1;
    PutU16(setPast, 10, 0xFF00);
    Bytes lookupPast = GposOf({pairs1});
    PutU16(lookupPast, 12, 0x7000);
    Bytes otherVersion = GposOf({coverageShort});
    PutU16(otherVersion, 2, 1); // version 1.1, which the reader skips
    Bytes otherType = GposOf({coverageShort}, 4); // mark to base, which it skips
    // One lookup listing the same subtable over and over.
    Bytes manySubtables = GposOf({});
    const uint32_t listed = kMaxKerningSubtables + 1;
    PutU16(manySubtables, manySubtables.size() - 2, listed);
    for (uint32_t i = 0; i < listed; ++i) AppendU16(manySubtables, 6 + 2 * listed);
    manySubtables = Cat(manySubtables, pairs1);
    auto font = [](const std::vector<Table>& kerning) {
        std::vector<Table> tables = {{"head", Head(0)}};
        tables.insert(tables.end(), kerning.begin(), kerning.end());
        return FontOf(tables);
    };
    ExpectFaults(KerningFault, {
        {"no kerning", font({}), nullptr},
        {"kerning pairs within the table", font({{"kern", Kern(1)}}), nullptr},
        {"kerning pairs counted past the table", font({{"kern", Kern(500)}}), "'kern' pairs run past"},
        {"a cut kern table", font({{"kern", Bytes(6, 0)}}), nullptr}, // no subtables: nothing read
        {"pair sets", font({{"GPOS", GposOf({pairs1})}}), nullptr},
        {"class pairs", font({{"GPOS", GposOf({pairs2})}}), nullptr},
        {"both kinds", font({{"GPOS", GposOf({pairs1, pairs2})}}), nullptr},
        {"GPOS wins over a bad kern", font({{"GPOS", GposOf({pairs1})}, {"kern", Kern(500)}}), nullptr},
        {"fewer pair sets than covered glyphs", font({{"GPOS", GposOf({fewerSets})}}), "pair set list runs past"},
        {"class records past the table", font({{"GPOS", GposOf({classRecordsShort})}}), "class records runs past"},
        {"coverage past the table", font({{"GPOS", GposOf({coverageShort})}}), "coverage runs past"},
        {"a pair set past the table", font({{"GPOS", GposOf({setPast})}}), "pair set runs past"},
        {"a lookup past the table", font({{"GPOS", lookupPast}}), "lookup 0 runs past"},
        {"a header cut short", font({{"GPOS", Bytes{0, 1, 0, 0, 0, 0}}}), "header runs past"},
        // The last table, so the reader's version words run past the file.
        {"a table of one byte", font({{"GPOS", Bytes{0}}}), "'GPOS' version runs past"},
        {"a table of the major version alone", font({{"GPOS", Bytes{0, 1}}}), "'GPOS' version runs past"},
        {"a table of another major version alone", font({{"GPOS", Bytes{0, 2}}}), nullptr},
        {"another GPOS version", font({{"GPOS", otherVersion}}), nullptr},
        {"lookups of another type", font({{"GPOS", otherType}}), nullptr},
        {"more subtables than the reader should walk per pair", font({{"GPOS", manySubtables}}),
         "more than 16384 pair subtables"},
    });
}

TEST_F(FontAssetTest, AFontWithACharacterMapTheReaderCannotTakeIsRefused) {
    using namespace fonts;
    Bytes bytes = ReadBytes(DejaVuSansPath());
    EXPECT_EQ(GlyphMetricsFault(bytes.data(), bytes.size()), "");
    // Every subtable becomes format 2, which the glyph reader stops the program on.
    const size_t cmap = TableOffset(bytes, "cmap");
    ASSERT_NE(cmap, 0u);
    for (uint32_t i = 0; i < GetU16(bytes, cmap + 2); ++i) PutU16(bytes, cmap + GetU32(bytes, cmap + 4 + 8 * i + 4), 2);
    Handle<FontAsset> damaged = db->FindOrAdd<FontAsset>("damaged-map.ttf");
    Give(damaged, bytes);
    EXPECT_FALSE(damaged->IsLoaded());
    damaged->BuildAtlas(24, {'A', 'B'});
    EXPECT_FALSE(damaged->HasAtlas(24));
}

TEST(FontDirectoryTest, OnlyASingleFontsDirectoryWithTheTablesTheReaderNeedsIsTaken) {
    using namespace fonts;
    const std::vector<Table> needed = {{"cmap", Bytes(4, 0)}, {"head", Head(0)}, {"hhea", Hhea(1)}, {"hmtx", Bytes(4, 0)}};
    auto tagged = [&](uint32_t tag) {
        Bytes font = FontOf(needed);
        PutU32(font, 0, tag);
        return font;
    };
    auto without = [&](size_t index) {
        std::vector<Table> tables = needed;
        tables.erase(tables.begin() + long(index));
        return FontOf(tables);
    };
    auto shortened = [&](size_t index, size_t length) {
        std::vector<Table> tables = needed;
        tables[index].bytes.resize(length);
        return FontOf(tables);
    };
    Bytes pastEnd = FontOf(needed);
    PutU32(pastEnd, RecordOf(pastEnd, "hmtx") + 12, 5); // one byte past the file
    Bytes atZero = FontOf(needed);
    PutU32(atZero, RecordOf(atZero, "cmap") + 8, 0); // the reader takes offset 0 for no table
    Bytes manyTables = FontOf(needed);
    PutU16(manyTables, 4, 40);
    ExpectFaults(FontDirectoryFault, {
        {"TrueType 1.0", tagged(0x00010000), nullptr},
        {"Apple 'true'", tagged(0x74727565), nullptr},
        {"OpenType 'OTTO'", tagged(0x4F54544F), nullptr},
        {"version 2.0", tagged(0x00020000), "version tag"}, // the packer then reads a font at offset -1
        {"a collection 'ttcf'", tagged(0x74746366), "version tag"},
        {"nothing", tagged(0), "version tag"},
        {"eleven bytes", Bytes(11, 0), "shorter than a font's 12-byte header"},
        {"more tables counted than the file holds", manyTables, "directory runs past the end of the file"},
        {"a table past the end of the file", pastEnd, "table 'hmtx' runs past the end of the file"},
        {"no cmap", without(0), "no 'cmap' table"},
        {"no head", without(1), "no 'head' table"},
        {"no hhea", without(2), "no 'hhea' table"},
        {"no hmtx", without(3), "no 'hmtx' table"},
        {"a table at offset 0", atZero, "no 'cmap' table"},
        {"a short head", shortened(1, 52), "'head' table is shorter than 54 bytes"},
        {"a short hhea", shortened(2, 35), "'hhea' table is shorter than 36 bytes"},
    });
}

// The glyph reader scales by the ascender minus the descender; at zero or
// below every box it hands the packer is inside out.
TEST_F(FontAssetTest, AFontWhoseLineHeightIsNotPositiveIsRefused) {
    using namespace fonts;
    const std::vector<uint8_t> good = ReadBytes(DejaVuSansPath());
    const size_t hhea = TableOffset(good, "hhea");
    ASSERT_NE(hhea, 0u);
    const uint16_t ascender = uint16_t(good[hhea + 4] << 8 | good[hhea + 5]);
    const uint16_t descender = uint16_t(good[hhea + 6] << 8 | good[hhea + 7]);
    ASSERT_GT(int16_t(ascender), int16_t(descender));
    const struct {
        const char* name;
        uint16_t ascender, descender;
    } cases[] = {
        {"swapped", descender, ascender},
        {"equal", ascender, ascender},
        {"both zero", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        PutU16(bytes, hhea + 4, c.ascender);
        PutU16(bytes, hhea + 6, c.descender);
        Handle<FontAsset> damaged = db->FindOrAdd<FontAsset>((std::string("metrics-") + c.name + ".ttf").c_str());
        Give(damaged, bytes);
        EXPECT_FALSE(damaged->IsLoaded());
        damaged->BuildAtlas(18, Range(32, 95));
        EXPECT_FALSE(damaged->HasAtlas(18));
        EXPECT_EQ(damaged->GetLineHeight(18), 0.0f);
    }
}

// A glyph whose stored box is inside out, by a lot or by a pixel, never
// reaches the packer or the rasteriser as a negative size: it is drawn in
// its outline's box, as the same glyph with its box whole is.
TEST_F(FontAssetTest, GlyphsWhoseBoxesAreInsideOutDrawInTheirOutlinesBoxes) {
    using namespace fonts;
    const std::vector<uint8_t> whole = ReadBytes(DejaVuSansPath());
    std::vector<uint8_t> bytes = whole;
    const size_t loca = TableOffset(bytes, "loca"), glyf = TableOffset(bytes, "glyf");
    ASSERT_NE(loca, 0u);
    ASSERT_NE(glyf, 0u);
    // Glyphs 36 to 38 are 'A' to 'C' in DejaVu Sans (long loca form): A's
    // xMin and xMax swap, B's xMax falls a little below its xMin (a box
    // inside out by about a pixel), C stays whole.
    const size_t glyph = glyf + GetU32(bytes, loca + 4 * 36);
    std::swap_ranges(bytes.begin() + long(glyph + 2), bytes.begin() + long(glyph + 4), bytes.begin() + long(glyph + 6));
    const size_t b = glyf + GetU32(bytes, loca + 4 * 37);
    const int16_t bMin = int16_t(bytes[b + 2] << 8 | bytes[b + 3]);
    PutU16(bytes, b + 6, uint16_t(bMin - 100));
    Handle<FontAsset> damaged = db->FindOrAdd<FontAsset>("inside-out.ttf");
    Give(damaged, bytes);
    Handle<FontAsset> intact = db->FindOrAdd<FontAsset>("intact.ttf");
    Give(intact, whole);
    ASSERT_TRUE(damaged->IsLoaded() && intact->IsLoaded());
    for (int32_t size : {12, 18, 24, 31}) {
        SCOPED_TRACE(size);
        damaged->BuildAtlas(size, {'A', 'B', 'C'});
        intact->BuildAtlas(size, {'A', 'B', 'C'});
        ASSERT_TRUE(damaged->HasAtlas(size));
        for (const uint32_t c : {'A', 'B', 'C'}) {
            GlyphQuad quad, expected;
            float x = 0, y = 0;
            ASSERT_TRUE(damaged->GetGlyphQuad(size, c, quad, x, y));
            x = y = 0;
            ASSERT_TRUE(intact->GetGlyphQuad(size, c, expected, x, y));
            EXPECT_GT(quad.s1, quad.s0) << char(c);
            EXPECT_EQ(quad.ax, expected.ax) << char(c);
            EXPECT_EQ(quad.bx, expected.bx) << char(c);
            EXPECT_EQ(quad.ay, expected.ay) << char(c);
            EXPECT_EQ(quad.by, expected.by) << char(c);
        }
        const Handle<ImageAsset> a = damaged->GetAtlasImage(size), e = intact->GetAtlasImage(size);
        ASSERT_EQ(a->GetWidth(), e->GetWidth());
        EXPECT_EQ(std::memcmp(a->GetPixels(), e->GetPixels(), size_t(a->GetWidth()) * size_t(a->GetHeight())), 0);
    }
    damaged->BuildAtlas(8193, {'B'});
    EXPECT_FALSE(damaged->HasAtlas(8193)) << "no glyph that tall fits any atlas";
}

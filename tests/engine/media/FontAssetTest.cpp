#include "TestPaths.h"
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/MediaTestUtil.h"
#include "engine/core/AppRoot.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/FontAsset.h"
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

    // Rebuilding needs more room than 512 but keeps the image and its size;
    // the glyphs that no longer fit get empty texture coordinates.
    image->ClearNeedsUpload();
    image->SetLevelsStale(false);
    font->BuildAtlas(24, Range(32, 3000));
    EXPECT_TRUE(font->GetAtlasImage(24) == image);
    EXPECT_EQ(image->GetWidth(), 512);
    EXPECT_TRUE(image->NeedsUpload());
    EXPECT_TRUE(image->LevelsStale());
    GlyphQuad last;
    float x = 0, y = 0;
    ASSERT_TRUE(font->GetGlyphQuad(24, 32 + 2999, last, x, y));
    EXPECT_EQ(last.s0, last.s1);
    EXPECT_EQ(last.t0, last.t1);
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

void PutU16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v >> 8);
    out[at + 1] = uint8_t(v);
}
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    PutU16(out, at, v >> 16);
    PutU16(out, at + 2, v & 0xFFFF);
}
uint32_t GetU32(const std::vector<uint8_t>& in, size_t at) {
    return uint32_t(in[at]) << 24 | uint32_t(in[at + 1]) << 16 | uint32_t(in[at + 2]) << 8 | in[at + 3];
}

struct Table {
    const char* tag;
    std::vector<uint8_t> bytes;
};

// A font file of the given tables, each 4-byte aligned after the directory.
std::vector<uint8_t> FontOf(const std::vector<Table>& tables) {
    std::vector<uint8_t> out(12 + 16 * tables.size(), 0);
    PutU32(out, 0, 0x00010000);
    PutU16(out, 4, uint32_t(tables.size()));
    for (size_t i = 0; i < tables.size(); ++i) {
        while (out.size() % 4) out.push_back(0);
        const size_t record = 12 + 16 * i;
        std::memcpy(&out[record], tables[i].tag, 4);
        PutU32(out, record + 8, uint32_t(out.size()));
        PutU32(out, record + 12, uint32_t(tables[i].bytes.size()));
        out.insert(out.end(), tables[i].bytes.begin(), tables[i].bytes.end());
    }
    return out;
}

std::vector<uint8_t> Head(int16_t locaFormat) {
    std::vector<uint8_t> head(54, 0);
    PutU16(head, 50, uint16_t(locaFormat));
    return head;
}
std::vector<uint8_t> Maxp(uint32_t glyphs) {
    std::vector<uint8_t> maxp(6, 0);
    PutU16(maxp, 4, glyphs);
    return maxp;
}
std::vector<uint8_t> Loca(int16_t format, const std::vector<uint32_t>& offsets) {
    std::vector<uint8_t> loca(offsets.size() * (format == 0 ? 2 : 4), 0);
    for (size_t i = 0; i < offsets.size(); ++i) {
        if (format == 0) PutU16(loca, 2 * i, offsets[i] / 2);
        else PutU32(loca, 4 * i, offsets[i]);
    }
    return loca;
}

// One contour of one point; flag 0x07 (on curve, one-byte x and y), or 0x01
// (two-byte x and y, which overruns the 18 bytes).
std::vector<uint8_t> SimpleGlyph(uint8_t flag = 0x07) {
    std::vector<uint8_t> g = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, flag, 5, 5, 0};
    return g;
}
// A composite of one component at offsets given as byte x/y values.
std::vector<uint8_t> CompositeGlyph(uint32_t part) {
    std::vector<uint8_t> g = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0};
    PutU16(g, 12, part);
    return g;
}

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(FontOutlinesTest, LocaAndGlyphsMustLieWithinGlyf) {
    const std::vector<uint8_t> one = SimpleGlyph();
    const struct {
        const char* name;
        std::vector<uint8_t> font;
        bool safe;
    } cases[] = {
        {"short form", FontOf({{"glyf", one}, {"head", Head(0)}, {"loca", Loca(0, {0, 18})}, {"maxp", Maxp(1)}}), true},
        {"long form", FontOf({{"glyf", one}, {"head", Head(1)}, {"loca", Loca(1, {0, 18})}, {"maxp", Maxp(1)}}), true},
        {"short entry past glyf",
         FontOf({{"glyf", one}, {"head", Head(0)}, {"loca", Loca(0, {0, 20})}, {"maxp", Maxp(1)}}), false},
        {"long entry past glyf",
         FontOf({{"glyf", one}, {"head", Head(1)}, {"loca", Loca(1, {0, 19})}, {"maxp", Maxp(1)}}), false},
        {"entries out of order",
         FontOf({{"glyf", one}, {"head", Head(1)}, {"loca", Loca(1, {18, 0, 18})}, {"maxp", Maxp(2)}}), false},
        {"loca shorter than the glyph count",
         FontOf({{"glyf", one}, {"head", Head(1)}, {"loca", Loca(1, {0, 18})}, {"maxp", Maxp(5)}}), false},
        {"unknown loca form",
         FontOf({{"glyf", one}, {"head", Head(2)}, {"loca", Loca(1, {0, 18})}, {"maxp", Maxp(1)}}), false},
        {"no loca", FontOf({{"glyf", one}, {"head", Head(1)}, {"maxp", Maxp(1)}}), false},
        {"points overrun the glyph",
         FontOf({{"glyf", SimpleGlyph(0x01)}, {"head", Head(1)}, {"loca", Loca(1, {0, 18})}, {"maxp", Maxp(1)}}),
         false},
        {"composite of a simple glyph",
         FontOf({{"glyf", Cat(one, CompositeGlyph(0))}, {"head", Head(1)}, {"loca", Loca(1, {0, 18, 34})},
                 {"maxp", Maxp(2)}}),
         true},
        {"composite of itself",
         FontOf({{"glyf", CompositeGlyph(0)}, {"head", Head(1)}, {"loca", Loca(1, {0, 16})}, {"maxp", Maxp(1)}}),
         false},
        {"composites of each other",
         FontOf({{"glyf", Cat(CompositeGlyph(1), CompositeGlyph(0))}, {"head", Head(1)},
                 {"loca", Loca(1, {0, 16, 32})}, {"maxp", Maxp(2)}}),
         false},
        {"composite of a glyph that does not exist",
         FontOf({{"glyf", CompositeGlyph(7)}, {"head", Head(1)}, {"loca", Loca(1, {0, 16})}, {"maxp", Maxp(1)}}),
         false},
        {"no glyf at all", FontOf({{"head", Head(0)}}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HasSafeGlyphOutlines(c.font.data(), c.font.size()), c.safe);
    }
}

TEST_F(FontAssetTest, AFontWhoseLocaPointsPastGlyfIsRefused) {
    std::vector<uint8_t> bytes = ReadBytes(DejaVuSansPath());
    ASSERT_GT(bytes.size(), 12u);
    size_t loca = 0, glyfLength = 0;
    int16_t format = -1;
    for (uint32_t i = 0; i < (uint32_t(bytes[4]) << 8 | bytes[5]); ++i) {
        const size_t record = 12 + 16 * i;
        const std::string tag(reinterpret_cast<const char*>(&bytes[record]), 4);
        if (tag == "loca") loca = GetU32(bytes, record + 8);
        if (tag == "glyf") glyfLength = GetU32(bytes, record + 12);
        if (tag == "head") format = int16_t(bytes[GetU32(bytes, record + 8) + 50] << 8 | bytes[GetU32(bytes, record + 8) + 51]);
    }
    ASSERT_NE(loca, 0u);
    ASSERT_EQ(format, 1) << "DejaVu Sans keeps the long form";
    EXPECT_TRUE(HasSafeGlyphOutlines(bytes.data(), bytes.size()));
    // Glyph 36's start moves past the end of 'glyf', still inside the file.
    PutU32(bytes, loca + 4 * 36, uint32_t(glyfLength + 64));
    ASSERT_TRUE(IsValidFontDirectory(bytes.data(), bytes.size()));
    EXPECT_FALSE(HasSafeGlyphOutlines(bytes.data(), bytes.size()));
    Handle<FontAsset> damaged = db->FindOrAdd<FontAsset>("damaged.ttf");
    Give(damaged, bytes);
    EXPECT_FALSE(damaged->IsLoaded());
    damaged->BuildAtlas(24, {'A', 'B'});
    EXPECT_FALSE(damaged->HasAtlas(24));
}

namespace {

// A 'cmap' of one Windows Unicode record pointing at the given subtable.
std::vector<uint8_t> CmapOf(const std::vector<uint8_t>& subtable, uint32_t offset = 12) {
    std::vector<uint8_t> cmap(12, 0);
    PutU16(cmap, 2, 1);
    PutU16(cmap, 4, 3);
    PutU16(cmap, 6, 1);
    PutU32(cmap, 8, offset);
    return Cat(cmap, subtable);
}
// Format 4 with the given segments (end, start, delta, range offset) and the
// binary-search fields worked out from the count unless given.
struct Segment {
    uint16_t end, start, delta, rangeOffset;
};
std::vector<uint8_t> Format4(const std::vector<Segment>& segments, int shiftOverride = -1,
                             const std::vector<uint16_t>& glyphs = {}) {
    const uint32_t count = uint32_t(segments.size());
    uint32_t power = 1;
    while (power * 2 <= count) power *= 2;
    uint32_t selector = 0;
    while ((1u << selector) < power) ++selector;
    std::vector<uint8_t> t(16 + 8 * count + 2 * glyphs.size(), 0);
    PutU16(t, 0, 4);
    PutU16(t, 2, uint32_t(t.size()));
    PutU16(t, 6, 2 * count);
    PutU16(t, 8, 2 * power);
    PutU16(t, 10, selector);
    PutU16(t, 12, shiftOverride >= 0 ? uint32_t(shiftOverride) : 2 * (count - power));
    for (uint32_t i = 0; i < count; ++i) {
        PutU16(t, 14 + 2 * i, segments[i].end);
        PutU16(t, 16 + 2 * count + 2 * i, segments[i].start);
        PutU16(t, 16 + 4 * count + 2 * i, segments[i].delta);
        PutU16(t, 16 + 6 * count + 2 * i, segments[i].rangeOffset);
    }
    for (size_t i = 0; i < glyphs.size(); ++i) PutU16(t, 16 + 8 * count + 2 * i, glyphs[i]);
    return t;
}
// Format 12 of one group: code points first..last from the given glyph on.
std::vector<uint8_t> Format12(uint32_t first, uint32_t last, uint32_t glyph, uint32_t groups = 1) {
    std::vector<uint8_t> t(28, 0);
    PutU16(t, 0, 12);
    PutU32(t, 4, 28);
    PutU32(t, 12, groups);
    PutU32(t, 16, first);
    PutU32(t, 20, last);
    PutU32(t, 24, glyph);
    return t;
}
std::vector<uint8_t> Hhea(uint32_t longMetrics) {
    std::vector<uint8_t> hhea(36, 0);
    PutU16(hhea, 34, longMetrics);
    return hhea;
}
// Kerning of one horizontal format-0 subtable counting the given pairs but holding one.
std::vector<uint8_t> Kern(uint32_t countedPairs) {
    std::vector<uint8_t> kern(24, 0);
    PutU16(kern, 2, 1);
    PutU16(kern, 8, 1);
    PutU16(kern, 10, countedPairs);
    return kern;
}

} // namespace

TEST(FontMetricsTest, CharacterMapsAndMetricsTheGlyphReaderTrusts) {
    // 'A' maps to glyph 1 and the end segment to glyph 0, with metrics for 2 glyphs.
    const std::vector<Segment> plain = {{'A', 'A', uint16_t(1 - 'A'), 0}, {0xFFFF, 0xFFFF, 1, 0}};
    const std::vector<uint8_t> metrics(8, 0);
    auto font = [&](std::vector<uint8_t> cmap, std::vector<uint8_t> hmtx, uint32_t longMetrics = 2,
                    std::vector<uint8_t> kern = {}) {
        std::vector<Table> tables = {{"cmap", std::move(cmap)}, {"hhea", Hhea(longMetrics)}, {"hmtx", std::move(hmtx)}};
        if (!kern.empty()) tables.push_back({"kern", std::move(kern)});
        return FontOf(tables);
    };
    std::vector<uint8_t> unknownFormat = Format4(plain);
    PutU16(unknownFormat, 0, 0x0400);
    std::vector<uint8_t> highByte = Format4(plain);
    PutU16(highByte, 0, 2);
    std::vector<uint8_t> format6(10 + 2 * 3, 0);
    PutU16(format6, 0, 6);
    PutU16(format6, 6, 'A');
    PutU16(format6, 8, 3);
    PutU16(format6, 12, 1);
    std::vector<uint8_t> format6Short = format6;
    PutU16(format6Short, 8, 40);
    const struct {
        const char* name;
        std::vector<uint8_t> font;
        bool safe;
    } cases[] = {
        {"format 4", font(CmapOf(Format4(plain)), metrics), true},
        {"format 4 through the glyph array",
         font(CmapOf(Format4({{'B', 'A', 0, 4}, {0xFFFF, 0xFFFF, 1, 0}}, -1, {1, 1})), metrics), true},
        {"format 4 glyph array past the table",
         font(CmapOf(Format4({{'Z', 'A', 0, 4}, {0xFFFF, 0xFFFF, 1, 0}}, -1, {1, 1})), metrics), false},
        {"format 4 search shift past the segments", font(CmapOf(Format4(plain, 4)), metrics), false},
        {"format 4 without segments", font(CmapOf(Format4({})), metrics), false},
        {"format 6", font(CmapOf(format6), metrics), true},
        {"format 6 counting past the table", font(CmapOf(format6Short), metrics), false},
        {"format 12", font(CmapOf(Format12('A', 'A', 1)), metrics), true},
        {"format 12 groups past the table", font(CmapOf(Format12('A', 'A', 1, 2)), metrics), false},
        {"format 2 (the reader stops the program)", font(CmapOf(highByte), metrics), false},
        {"an unknown format", font(CmapOf(unknownFormat), metrics), false},
        {"subtable past the table", font(CmapOf(Format4(plain), 400), metrics), false},
        {"glyphs past the metrics", font(CmapOf(Format12('A', 'Z', 1)), metrics), false},
        {"glyphs within the bearings after the long metrics",
         font(CmapOf(Format12('A', 'C', 1)), std::vector<uint8_t>(4 + 2 * 3, 0), 1), true},
        {"no long metrics", font(CmapOf(Format4(plain)), metrics, 0), false},
        {"kerning pairs within the table", font(CmapOf(Format4(plain)), metrics, 2, Kern(1)), true},
        {"kerning pairs counted past the table", font(CmapOf(Format4(plain)), metrics, 2, Kern(500)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(IsValidFontDirectory(c.font.data(), c.font.size()));
        EXPECT_EQ(HasSafeGlyphMetrics(c.font.data(), c.font.size()), c.safe);
    }
}

TEST_F(FontAssetTest, AFontWithACharacterMapTheReaderCannotTakeIsRefused) {
    std::vector<uint8_t> bytes = ReadBytes(DejaVuSansPath());
    EXPECT_TRUE(HasSafeGlyphMetrics(bytes.data(), bytes.size()));
    // Every subtable becomes format 2, which the glyph reader stops the program on.
    size_t cmap = 0;
    for (uint32_t i = 0; i < (uint32_t(bytes[4]) << 8 | bytes[5]); ++i)
        if (std::memcmp(&bytes[12 + 16 * i], "cmap", 4) == 0) cmap = GetU32(bytes, 12 + 16 * i + 8);
    ASSERT_NE(cmap, 0u);
    for (uint32_t i = 0; i < (uint32_t(bytes[cmap + 2]) << 8 | bytes[cmap + 3]); ++i)
        PutU16(bytes, cmap + GetU32(bytes, cmap + 4 + 8 * i + 4), 2);
    Handle<FontAsset> damaged = db->FindOrAdd<FontAsset>("damaged-map.ttf");
    Give(damaged, bytes);
    EXPECT_FALSE(damaged->IsLoaded());
    damaged->BuildAtlas(24, {'A', 'B'});
    EXPECT_FALSE(damaged->HasAtlas(24));
}

TEST(FontDirectoryTest, OnlyTheVersionTagsOfASingleFontAreTaken) {
    const struct {
        const char* name;
        uint32_t tag;
        bool valid;
    } cases[] = {
        {"TrueType 1.0", 0x00010000, true},
        {"Apple 'true'", 0x74727565, true},
        {"OpenType 'OTTO'", 0x4F54544F, true},
        {"version 2.0", 0x00020000, false}, // the packer then reads a font at offset -1
        {"a collection 'ttcf'", 0x74746366, false},
        {"nothing", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> font = FontOf({{"hhea", Hhea(1)}});
        PutU32(font, 0, c.tag);
        EXPECT_EQ(IsValidFontDirectory(font.data(), font.size()), c.valid);
    }
}

namespace {

// Offset of a table in a font file's directory, 0 when it has none.
size_t TableOffset(const std::vector<uint8_t>& bytes, const char* tag) {
    for (uint32_t i = 0; i < (uint32_t(bytes[4]) << 8 | bytes[5]); ++i)
        if (std::memcmp(&bytes[12 + 16 * i], tag, 4) == 0) return GetU32(bytes, 12 + 16 * i + 8);
    return 0;
}

} // namespace

// The glyph reader scales by the ascender minus the descender; at zero or
// below every box it hands the packer is inside out.
TEST_F(FontAssetTest, AFontWhoseLineHeightIsNotPositiveIsRefused) {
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
// reaches the packer or the rasteriser as a negative size; the others pack
// and draw.
TEST_F(FontAssetTest, GlyphBoxesThePackerCannotTakeStayEmpty) {
    std::vector<uint8_t> bytes = ReadBytes(DejaVuSansPath());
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
    ASSERT_TRUE(damaged->IsLoaded());
    for (int32_t size : {12, 18, 24, 31}) {
        SCOPED_TRACE(size);
        damaged->BuildAtlas(size, {'A', 'B', 'C'});
        ASSERT_TRUE(damaged->HasAtlas(size));
        GlyphQuad a, c;
        float x = 0, y = 0;
        ASSERT_TRUE(damaged->GetGlyphQuad(size, 'A', a, x, y));
        ASSERT_TRUE(damaged->GetGlyphQuad(size, 'C', c, x, y));
        EXPECT_EQ(a.s0, a.s1);
        EXPECT_EQ(a.t0, a.t1);
        EXPECT_GT(c.s1, c.s0);
        EXPECT_GT(c.t1, c.t0);
    }
    damaged->BuildAtlas(8193, {'B'});
    EXPECT_FALSE(damaged->HasAtlas(8193)) << "no glyph that tall fits any atlas";
}

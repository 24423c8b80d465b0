// Damaged font files through the font reader, as font assets read them: each
// is refused with a log line naming the file and the fault, and in the
// sanitizer build none makes the glyph reader touch memory outside its
// buffers. And the fonts that read before draw exactly as libstb's own copy
// of the glyph reader draws them.
#include "TestPaths.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// Declarations only: these calls go to libstb, the reference.
#include <stb_rect_pack.h>
#include <stb_truetype.h>

#include "support/FontFiles.h"
#include "support/LogCapture.h"
#include "support/MediaTestUtil.h"
#include "engine/core/AppRoot.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/FontAsset.h"
#include "engine/media/ImageAsset.h"

using namespace PL;
using namespace PLTest;
using namespace PLTest::fonts;

namespace {

class DamagedFontsTest : public ::testing::Test {
protected:
    void SetUp() override { db = GetEditorAppRoot(true)->assetDatabase; }

    Handle<FontAsset> Read(const std::string& name, const Bytes& bytes) {
        Handle<FontAsset> font = db->FindOrAdd<FontAsset>(name.c_str());
        EXPECT_TRUE(font.IsValid());
        uint8_t* copy = bytes.empty() ? nullptr : AllocBytes(bytes.size());
        if (copy) std::memcpy(copy, bytes.data(), bytes.size());
        EXPECT_EQ(font->Decode(copy, uint32_t(bytes.size())), 0);
        return font;
    }

    // Everything the game and the editor ask of a font, for the sanitizer
    // to watch.
    static void Use(const Handle<FontAsset>& font) {
        std::vector<uint32_t> codePoints;
        for (uint32_t c = 32; c < 127; ++c) codePoints.push_back(c);
        codePoints.push_back(0xE9);
        codePoints.push_back(0x20AC);
        for (int32_t size : {9, 18, 40}) {
            font->BuildAtlas(size, codePoints);
            float x = 0.0f, y = 0.0f;
            GlyphQuad quad;
            for (uint32_t c : codePoints) {
                font->GetGlyphQuad(size, c, quad, x, y);
                (void)font->GetKernedAdvance(size, c, 'V');
            }
            (void)font->GetLineHeight(size);
            (void)font->GetCapHeight(size);
            (void)font->GetCapWidth(size);
        }
    }

    Handle<AssetDatabase> db;
};

Bytes Cut(const Bytes& bytes, size_t length) { return Bytes(bytes.begin(), bytes.begin() + long(length)); }

} // namespace

TEST_F(DamagedFontsTest, DamagedFilesAreRefusedOrReadWithoutFault) {
    // Glyph 1 ('A') a square, glyph 2 ('B') a square made of glyph 1 moved.
    Bytes moved = CompositeOf({{1, 20, 0}});
    for (auto [at, value] : {std::pair{2, 70}, {4, 0}, {6, 570}, {8, 700}}) PutU16(moved, size_t(at), uint32_t(value));
    const Bytes sound = ReadableFont({Square(50, 0, 550, 700), moved});
    {
        const test::LogCapture log;
        Handle<FontAsset> font = Read("sound.ttf", sound);
        ASSERT_TRUE(font->IsLoaded()) << (log.Texts().empty() ? "" : log.Texts().back());
        font->BuildAtlas(18, {'A', 'B'});
        GlyphQuad a, b;
        float x = 0.0f, y = 0.0f;
        ASSERT_TRUE(font->GetGlyphQuad(18, 'A', a, x, y));
        ASSERT_TRUE(font->GetGlyphQuad(18, 'B', b, x, y));
        EXPECT_GT(a.s1, a.s0);
        EXPECT_NEAR(b.bx - b.ax, a.bx - a.ax, 1.0f);
    }
    const size_t loca = TableOffset(sound, "loca"), glyf = TableOffset(sound, "glyf");
    const uint32_t glyfLength = GetU32(sound, RecordOf(sound, "glyf") + 12);
    const size_t square = glyf + GetU32(sound, loca + 4), composite = glyf + GetU32(sound, loca + 8);

    Bytes locaPast = sound;
    PutU32(locaPast, loca + 12, glyfLength + 8); // the end of glyph 2, still inside the file
    Bytes contoursPast = sound;
    PutU16(contoursPast, square, 300); // 300 contour end points in a 46-byte glyph
    Bytes selfMade = sound;
    PutU16(selfMade, composite + 12, 2); // glyph 2 made of glyph 2
    Bytes directoryPast = sound;
    PutU32(directoryPast, RecordOf(directoryPast, "hmtx") + 12, uint32_t(sound.size()));
    const Bytes dejavu = ReadBytes(DejaVuSansPath());
    ASSERT_GT(dejavu.size(), 100000u);

    struct Case {
        std::string name;
        Bytes bytes;
        // A part of the fault logged.
        const char* fault;
    };
    std::vector<Case> cases = {
        {"reproducer.ttf",
         ReadBytes(PL_SOURCE_DIR "/tests/fuzz/regressions/font/crash-a18b88da3fa984e64c3703948ac73be9ef027912"),
         "glyph 1: its last contour is a single point off the curve"},
        {"loca-past-glyf.ttf", locaPast, "glyph 2 lies past the end of its 'glyf' table"},
        {"contours-past.ttf", contoursPast, "glyph 1: its contour end points run past its bytes"},
        {"self-made.ttf", selfMade, "glyph 2 is made of itself"},
        {"directory-past.ttf", directoryPast, "its table 'hmtx' runs past the end of the file"},
    };
    // Cut short, every one leaves a table running past the end; any fault named will do.
    for (size_t length : {size_t(11), size_t(12), size_t(60), sound.size() / 2, sound.size() - 1})
        cases.push_back({"small-cut-" + std::to_string(length) + ".ttf", Cut(sound, length), ""});
    for (size_t length : {size_t(300), size_t(4096), dejavu.size() / 3, dejavu.size() / 2, dejavu.size() - 1})
        cases.push_back({"dejavu-cut-" + std::to_string(length) + ".ttf", Cut(dejavu, length), ""});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::LogCapture log;
        Handle<FontAsset> font = Read(c.name, c.bytes);
        EXPECT_FALSE(font->IsLoaded());
        const std::string line = "Font \"" + c.name + "\" is refused: " + c.fault;
        EXPECT_TRUE(test::LogCapture::Contains(line)) << (log.Texts().empty() ? "" : log.Texts().back());
        Use(font);
        EXPECT_FALSE(font->HasAtlas(18));
    }
}

namespace {

struct ShippedFont {
    std::string name;
    std::string path;
};

// The fonts the editor and the game ship, DejaVu and the fuzz seed.
std::vector<ShippedFont> ShippedFonts() {
    std::vector<ShippedFont> fonts = {
        {"DejaVuSans", DejaVuSansPath()},
        {"DejaVuSans-Bold", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
        {"DejaVuSansMono", DejaVuSansMonoPath()},
        {"KleeOne-SemiBold", PL_SOURCE_DIR "/Assets/KleeOne-SemiBold.ttf"},
        {"tiny", PL_SOURCE_DIR "/tests/fuzz/corpus/font/tiny.ttf"},
    };
    // The icon font is fetched by the setup script, when there is a network.
    const std::string icons = PL_BUILD_ASSETS_DIR "/fonts/fa-solid-900.ttf";
    if (!ReadBytes(icons).empty()) fonts.push_back({"fa-solid-900", icons});
    // The rest of fonts-dejavu-core: some of its composites reach a little past their boxes.
    for (const char* name : {"DejaVuSansMono-Bold", "DejaVuSerif", "DejaVuSerif-Bold"})
        fonts.push_back({name, std::string("/usr/share/fonts/truetype/dejavu/") + name + ".ttf"});
    return fonts;
}

} // namespace

// The glyph reader compiled into the font reader, behind its checks, gives
// every font that reads the very atlas pixels, advances and kerning that
// libstb's prebuilt copy gives.
TEST_F(DamagedFontsTest, ShippedFontsDrawAsLibstbDrawsThem) {
    std::vector<uint32_t> codePoints;
    for (uint32_t c = 32; c < 127; ++c) codePoints.push_back(c);
    for (uint32_t c = 0xA0; c < 0x180; ++c) codePoints.push_back(c);
    for (uint32_t c : {0x20ACu, 0x2026u, 0x3042u, 0x6F22u, 0xF015u, 0xF0C7u, 0xF1F8u}) codePoints.push_back(c);
    std::vector<int> points(codePoints.begin(), codePoints.end());

    for (const ShippedFont& shipped : ShippedFonts()) {
        SCOPED_TRACE(shipped.name);
        const Bytes bytes = ReadBytes(shipped.path);
        ASSERT_FALSE(bytes.empty()) << shipped.path;
        Handle<FontAsset> font = Read(std::string(shipped.name) + ".ttf", bytes);
        ASSERT_TRUE(font->IsLoaded());
        stbtt_fontinfo info{};
        ASSERT_TRUE(stbtt_InitFont(&info, bytes.data(), 0));

        for (int32_t size : {13, 18, 26, 48}) {
            SCOPED_TRACE(size);
            font->BuildAtlas(size, codePoints);
            Handle<ImageAsset> image = font->GetAtlasImage(size);
            ASSERT_TRUE(image.IsValid());
            const int32_t side = FontAsset::AtlasSide(size, codePoints.size());
            ASSERT_EQ(image->GetWidth(), side);
            ASSERT_EQ(image->GetHeight(), side);

            std::vector<uint8_t> expected(size_t(side) * size_t(side), 0);
            std::vector<stbtt_packedchar> packed(points.size());
            stbtt_pack_context pack{};
            ASSERT_TRUE(stbtt_PackBegin(&pack, expected.data(), side, side, side, 1, nullptr));
            stbtt_PackSetOversampling(&pack, 2, 2);
            stbtt_pack_range range{};
            range.font_size = float(size);
            range.array_of_unicode_codepoints = points.data();
            range.num_chars = int(points.size());
            range.chardata_for_range = packed.data();
            stbtt_PackFontRanges(&pack, bytes.data(), 0, &range, 1);
            stbtt_PackEnd(&pack);

            EXPECT_EQ(std::memcmp(image->GetPixels(), expected.data(), expected.size()), 0) << "atlas pixels differ";
            const float scale = stbtt_ScaleForPixelHeight(&info, float(size));
            for (size_t i = 0; i < codePoints.size(); ++i) {
                GlyphQuad quad;
                float x = 0.0f, y = 0.0f;
                ASSERT_TRUE(font->GetGlyphQuad(size, codePoints[i], quad, x, y));
                EXPECT_EQ(x, packed[i].xadvance) << codePoints[i];
                EXPECT_EQ(quad.s0 * float(side), float(packed[i].x0)) << codePoints[i];
                EXPECT_EQ(quad.s1 * float(side), float(packed[i].x1)) << codePoints[i];
            }
            for (uint32_t a = 'A'; a <= 'z'; ++a)
                for (uint32_t b : {'A', 'T', 'V', 'Y', 'a', 'o', '.', ','}) {
                    int advance = 0, bearing = 0;
                    stbtt_GetCodepointHMetrics(&info, int(a), &advance, &bearing);
                    const int kern = stbtt_GetCodepointKernAdvance(&info, int(a), int(b));
                    ASSERT_EQ(font->GetKernedAdvance(size, a, b), float(advance + kern) * scale) << a << " " << b;
                }
        }
    }
}

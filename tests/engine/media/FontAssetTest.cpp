#include "TestPaths.h"
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MediaTestUtil.h"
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

/*
 * Draws whole frames through the render system and checks the pixels that come back, along with
 * the recorded views, uniforms and draw calls. A test makes textures and quads, builds draw items
 * from them and passes these to Frame, which returns the stage's picture. Texture ids and quad
 * offsets are valid until the context is reset, so tests that trigger a reset make them again.
 * Screenshots finish some frames after the request, so those tests keep drawing and then read what
 * the callback stored in globals. Expected colours are worked out from the grey or black the stage
 * is cleared to.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/RenderTestUtil.h"
#include "engine/core/TimeManager.h"
#include "engine/core/TimeSource.h"
#include "engine/media/RenderProgram.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/CameraManager.h"
#include "engine/media/ScreenEffects.h"

using namespace PL;
using namespace PLTest;

namespace {

// The editor's clear colour. The blend results below are computed over its 150.
const Pixel kGrey{150, 150, 150, 255};

// ---- Stage

TEST_F(RenderTest, StageClearsGreyInTheEditorAndBlackWhilePlaying) {
    EXPECT_TRUE(Near(Frame({}).At(10, 10), kGrey));
    // The second argument of Frame says whether the game is playing, which switches the clear from
    // grey to black.
    EXPECT_TRUE(Near(Frame({}, true).At(10, 10), {0, 0, 0, 255}));
}

// Runs the tests in a 1400 x 900 stage, whose shape differs from the 1024 x 768 game's, so that
// fitting the game has to leave bars or overflow.
class WideStageTest : public RenderTest {
protected:
    void SetUp() override {
        // The size has to be in place before the base SetUp builds the stage.
        m_stageW = 1400;
        m_stageH = 900;
        RenderTest::SetUp();
    }
    void TearDown() override {
        // Takes back the player's root that PlayOverfullSprite asks for, so that it does not stay
        // registered for the next test.
        UnregisterAppRoot(GetPlayerPool());
        RenderTest::TearDown();
    }
    // A 1024 x 768 game playing in the 1400 x 900 stage, with a white sprite
    // far larger than the stage.
    StageImage PlayOverfullSprite(int32_t resize) {
        Handle<AppRoot> player = GetPlayerAppRoot(true);
        player->project->screenWidth = 1024;
        player->project->screenHeight = 768;
        player->project->originLocation = ScreenSettings::kBottomLeft;
        player->project->resizeBehaviour = resize;
        player->device->SetWindowSize(Vec2(1400, 900));
        const int32_t white = SolidTexture(255, 255, 255);
        const int32_t q = Quad(4000, 4000);
        // With the origin at the bottom left, 512, 384 is the middle of the design screen. At 4000
        // x 4000 the sprite reaches past the stage on every side, so whatever stays black was cut
        // off by the scissor.
        return Frame({Sprite(q, white, 512, 384)}, true);
    }
};

TEST_F(WideStageTest, PlayingLeavesEverythingOutsideTheDesignScreenBlack) {
    // Preserve Aspect maps 1024 x 768 to 1200 x 900: bars of 100 px.
    StageImage img = PlayOverfullSprite(ScreenSettings::kPreserveAspect);
    // The scale is 900 / 768 = 1.171875, which makes the width 1200 and leaves (1400 - 1200) / 2 =
    // 100 on either side. Columns 99 and 100, and 1299 and 1300, sit directly at the edges, so a
    // bar wrong by one pixel fails.
    EXPECT_TRUE(Near(img.At(99, 450), {0, 0, 0, 255}));
    EXPECT_TRUE(Near(img.At(100, 450), {255, 255, 255, 255}));
    EXPECT_TRUE(Near(img.At(1299, 450), {255, 255, 255, 255}));
    EXPECT_TRUE(Near(img.At(1300, 450), {0, 0, 0, 255}));
    // The height fits exactly, so the first and the last row are covered.
    EXPECT_TRUE(Near(img.At(700, 0), {255, 255, 255, 255}));
    EXPECT_TRUE(Near(img.At(700, 899), {255, 255, 255, 255}));
}

TEST_F(WideStageTest, PlayScissorOffTheStageIsClippedNotWrapped) {
    // Grow To Fit: 1024 x 768 scales by 1400 / 1024 to 1400 x 1050, so the
    // scissor starts 150 px above the stage.
    StageImage img = PlayOverfullSprite(ScreenSettings::kGrowToFit);
    // A negative start kept as an unsigned number would turn into a huge one and cut everything
    // away. The four corners and the middle all being white shows that the scissor was clipped to
    // the stage.
    for (auto [x, y] : {std::pair{0u, 0u}, {1399u, 0u}, {0u, 899u}, {1399u, 899u}, {700u, 450u}})
        EXPECT_TRUE(Near(img.At(x, y), {255, 255, 255, 255})) << x << ", " << y;
}

// ---- Sprites

TEST_F(RenderTest, BlendModesOverTheGreyClear) {
    struct Case {
        int32_t blendMode;
        Pixel want;
        uint64_t state;
    };
    using namespace gpu;
    // Red at alpha 0.5 over 150. Mode 0 adds full red to 150 * 0.5 = 75 and clamps at 255; mode 1
    // gives 127.5 + 75 = 202; mode 2 gives 127.5 + 150, clamped; mode 3 gives 255 * (1 - 150 /
    // 255) = 105. Mode 7 blends as mode 1 does and differs only in its state flags. Modes 0 to 3
    // write RGB alone, so alpha stays at the clear's 255.
    const Case cases[] = {
        {0, {255, 75, 75, 255}, STATE_WRITE_RGB | stateBlendFunc(BLEND_ONE, BLEND_INV_SRC_ALPHA)},
        {1, {202, 75, 75, 255}, STATE_WRITE_RGB | stateBlendFunc(BLEND_SRC_ALPHA, BLEND_INV_SRC_ALPHA)},
        {2, {255, 150, 150, 255}, STATE_WRITE_RGB | stateBlendFunc(BLEND_SRC_ALPHA, BLEND_ONE)},
        {3, {105, 0, 0, 255}, STATE_WRITE_RGB | stateBlendFunc(BLEND_INV_DST_COLOR, BLEND_ZERO)},
        {7, {202, 75, 75, 255}, STATE_DEFAULT | stateBlendFunc(BLEND_SRC_ALPHA, BLEND_INV_SRC_ALPHA)},
    };
    const int32_t white = SolidTexture(255, 255, 255);
    const int32_t q = Quad(64, 64);
    for (const Case& c : cases) {
        std::vector<gpu::test::RecordedView> rec;
        StageImage img = Frame({Sprite(q, white, 32, 32, {1, 0, 0, 0.5f}, c.blendMode)}, false, &rec);
        EXPECT_TRUE(Near(img.At(32, 32), c.want)) << "blend mode " << c.blendMode;
        // Without this flag a recording that lacks the stage view would pass with no state
        // compared.
        bool found = false;
        for (const auto& v : rec)
            if (v.view == RenderSystem_Linux::kStageView && v.draws.size() == 1) {
                EXPECT_EQ(v.draws[0].state, c.state) << "blend mode " << c.blendMode;
                found = true;
            }
        EXPECT_TRUE(found) << "blend mode " << c.blendMode;
    }
}

TEST_F(RenderTest, OneChannelAtlasDrawsThroughTheFontProgramInTheTint) {
    // One byte per pixel holds coverage, not colour: full coverage gives the pure tint, as the
    // first check shows.
    std::vector<uint8_t> coverage(16 * 16, 255);
    const int32_t atlas = Texture(16, 16, 1, coverage);
    ASSERT_GE(atlas, 0);
    const int32_t q = Quad(64, 64);
    StageImage img = Frame({Sprite(q, atlas, 32, 32, {0, 0, 1, 1})});
    EXPECT_TRUE(Near(img.At(32, 32), {0, 0, 255, 255}));
    // Half coverage blends the tint halfway into the clear.
    std::vector<uint8_t> half(16 * 16, 128);
    const int32_t halfAtlas = Texture(16, 16, 1, half);
    img = Frame({Sprite(q, halfAtlas, 32, 32, {0, 0, 1, 1})});
    // 128 / 255 is about 0.502, so blue becomes 255 * 0.502 + 150 * 0.498 = 202 and the other
    // channels keep 150 * 0.498 = 75.
    EXPECT_TRUE(Near(img.At(32, 32), {75, 75, 202, 255}));
}

// Pixels of the middle row between black and white, away from the edges
// where the repeat wrap blends the two texels too.
int RampWidth(const StageImage& img) {
    int changing = 0;
    for (uint32_t x = 4; x + 4 < img.width; ++x) {
        const int r = img.Channel(x, img.height / 2, 0);
        // Values within 12 of black or white count as reached, so small rounding differences do
        // not widen the ramp.
        if (r > 12 && r < 243) ++changing;
    }
    return changing;
}

TEST_F(RenderTest, AntiAliasingKeepsTexelsSharp) {
    // Black | white stretched to 64 px: plain sampling ramps between the
    // texel centres, about 32 px.
    const std::vector<uint8_t> px = {0, 0, 0, 255, 255, 255, 255, 255};
    const int32_t q = Quad(64, 64);
    int32_t tex = Texture(2, 1, 4, px);
    const int plain = RampWidth(Frame({Sprite(q, tex, 32, 32)}));
    // The texel centres lie at x = 16 and x = 48. Of the 32 columns between them about 29 fall
    // inside the thresholds, so 20 leaves room for differences in filtering.
    EXPECT_GT(plain, 20);

    root->project->antiAliasing = 1;
    std::vector<gpu::test::RecordedView> rec;
    Frame({}, false); // the flag change resets the context: old ids are gone
    // Drawing once with the new setting is what triggers the reset; the old id having no record
    // proves that it took place.
    EXPECT_EQ(rs().FindTexture(tex), nullptr);
    tex = Texture(2, 1, 4, px);
    // The reset emptied the vertices too: build the quad again.
    const int32_t again = Quad(64, 64);
    const StageImage img = Frame({Sprite(again, tex, 32, 32)}, false, &rec);
    // With the setting on, the change from black to white may take at most two columns instead of
    // about 29.
    EXPECT_LE(RampWidth(img), 2);
    bool found = false;
    for (const auto& v : rec)
        for (const auto& d : v.draws)
            for (const auto& u : d.uniforms)
                if (u.name == "u_textureSize") {
                    ASSERT_EQ(u.values.size(), 4u);
                    // The uniform holds width, height and their reciprocals, so a 2 x 1 texture
                    // gives 2, 1, 0.5, 1.
                    EXPECT_FLOAT_EQ(u.values[0], 2.0f);
                    EXPECT_FLOAT_EQ(u.values[1], 1.0f);
                    EXPECT_FLOAT_EQ(u.values[2], 0.5f);
                    EXPECT_FLOAT_EQ(u.values[3], 1.0f);
                    found = true;
                }
    EXPECT_TRUE(found);
}

TEST_F(RenderTest, ARestartedRenderSystemKeepsTexturesMadeBeforeItsFirstFrame) {
    // The anti-aliasing flag differs between the last run and the restart;
    // the restart must not take it for a change and drop the new texture.
    struct Case {
        int32_t before, atRestart;
    };
    // Both directions are run, since a stale flag could equal the default in one of them and hide
    // the mistake.
    for (const Case c : {Case{1, 0}, Case{0, 1}}) {
        SCOPED_TRACE(::testing::Message() << c.before << " -> " << c.atRestart);
        root->project->antiAliasing = c.before;
        Frame({});
        // The setting changes while the system is down, so the next Init has to start from the new
        // value instead of comparing it with that of the last run.
        rs().Shutdown();
        root->project->antiAliasing = c.atRestart;
        gpu::Init init;
        init.width = m_stageW;
        init.height = m_stageH;
        ASSERT_TRUE(rs().Init(init));
        // Made after Init and before the first Frame, which is the moment when a setting wrongly
        // seen as changed would drop it.
        const int32_t tex = SolidTexture(255, 0, 0);
        const int32_t q = Quad(64, 64);
        const StageImage img = Frame({Sprite(q, tex, 32, 32)});
        EXPECT_NE(rs().FindTexture(tex), nullptr);
        EXPECT_TRUE(Near(img.At(32, 32), {255, 0, 0, 255}));
    }
}

TEST_F(RenderTest, MaskedWipeFollowsTheMaskAgainstTheTintAlpha) {
    // Left half black, right half white.
    std::vector<uint8_t> mask;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t v = x < 4 ? 0 : 255;
            mask.insert(mask.end(), {v, v, v, 255});
        }
    const int32_t tex = Texture(8, 8, 4, mask);
    const int32_t q = Quad(64, 64);
    // Draws the quad in black with the given tint alpha, which acts as the threshold for the mask
    // and not as transparency.
    auto masked = [&](float alpha) {
        DrawItem item = Sprite(q, tex, 32, 32, {0, 0, 0, alpha});
        item.masked = 1;
        return Frame({item});
    };
    StageImage half = masked(0.5f);
    // Mask 0 is below the threshold of 0.5 and is drawn in full; mask 255 is above it and leaves
    // the clear. Columns 8 and 56 are far from the seam at 32, where filtering mixes the halves.
    EXPECT_TRUE(Near(half.At(8, 32), {0, 0, 0, 255}));
    EXPECT_TRUE(Near(half.At(56, 32), kGrey));
    // The two ends need care: alpha 0 has to hide even the black of the mask, and alpha 1 has to
    // show even its white. A single plain comparison would get one of them wrong.
    StageImage none = masked(0.0f);
    EXPECT_TRUE(Near(none.At(8, 32), kGrey));
    EXPECT_TRUE(Near(none.At(56, 32), kGrey));
    StageImage all = masked(1.0f);
    EXPECT_TRUE(Near(all.At(8, 32), {0, 0, 0, 255}));
    EXPECT_TRUE(Near(all.At(56, 32), {0, 0, 0, 255}));
}

// ---- Camera

TEST_F(RenderTest, ItemIgnoringTheCameraStaysPut) {
    const int32_t white = SolidTexture(255, 255, 255);
    const int32_t q = Quad(8, 8);
    DrawItem item = Sprite(q, white, 32, 32);
    item.ignoreCameraZoom = 1;
    item.ignoreCameraOffset = 1;
    RenderSystem_Linux::OnCameraZoom(2.0f);
    RenderSystem_Linux::OnCameraOffset(10.0f, 0.0f);
    StageImage img = Frame({item});
    // An 8 pixel quad centred on 32 covers 28 to 35, so these two are its corner pixels. Columns
    // 37 and 26 lie outside it but would be covered at zoom 2.
    EXPECT_TRUE(Near(img.At(28, 28), {255, 255, 255, 255}));
    EXPECT_TRUE(Near(img.At(35, 35), {255, 255, 255, 255}));
    EXPECT_TRUE(Near(img.At(37, 32), kGrey));
    EXPECT_TRUE(Near(img.At(26, 32), kGrey));
    // The same item following the camera moves and grows.
    item.ignoreCameraZoom = 0;
    item.ignoreCameraOffset = 0;
    img = Frame({item});
    EXPECT_TRUE(Near(img.At(32, 32), kGrey)); // centre now at x = 84: off stage
}

TEST_F(RenderTest, CameraManagerChangesReachTheRenderSystem) {
    root->cameraManager->SetZoom(2.0f);
    EXPECT_FLOAT_EQ(rs().GetCameraZoom(), 2.0f);
    root->cameraManager->SetShakeOffset(Vec2(3.0f, -1.0f));
    float x = 0, y = 0;
    rs().GetCameraOffset(x, y);
    // The position is subtracted because moving the camera one way shifts the picture the other
    // way. It counts from the screen's centre, so a camera standing there leaves the shake alone
    // as the offset.
    const Vec2 expected = root->cameraManager->GetShakeOffset() -
                          (root->cameraManager->GetPosition() - root->device->GetScreenCenter());
    EXPECT_FLOAT_EQ(x, expected.x);
    EXPECT_FLOAT_EQ(y, expected.y);
}

TEST_F(RenderTest, TurningBy90DegreesPutsTheRightHalfBelow) {
    // Right half red, left half blue.
    std::vector<uint8_t> px;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) px.insert(px.end(), {uint8_t(x < 8 ? 0 : 255), 0, uint8_t(x < 8 ? 255 : 0), 255});
    const int32_t tex = Texture(16, 16, 4, px);
    const int32_t q = Quad(32, 32);
    DrawItem item = Sprite(q, tex, 32, 32);
    item.rotation = 90.0f;
    StageImage img = Frame({item});
    // Rows count from the top, so 40 is below the centre at 32 and 24 above it. Both are 8 pixels
    // from the seam and inside the quad's half size of 16.
    const Pixel below = img.At(32, 40);
    const Pixel above = img.At(32, 24);
    EXPECT_GT(below[0], 200);
    EXPECT_LT(below[2], 50);
    EXPECT_GT(above[2], 200);
    EXPECT_LT(above[0], 50);
}

// ---- Items

TEST_F(RenderTest, ManySpritesDrawTheSamePixelsInBatchesAsOneByOne) {
    std::vector<uint8_t> px;
    // The 64 texels differ from each other, so a batch that picks the wrong texture coordinates
    // changes pixels.
    for (int i = 0; i < 8 * 8; ++i) px.insert(px.end(), {uint8_t(i * 4), uint8_t(255 - i * 3), uint8_t(i * 9), uint8_t(120 + i)});
    const int32_t texA = Texture(8, 8, 4, px);
    const int32_t texB = SolidTexture(30, 200, 90, 200);
    // Three sizes, one of them with its own texture coordinates, so neighbouring sprites in a
    // batch do not share a shape.
    const int32_t quads[] = {Quad(10, 10), Quad(6, 14, 0.25f, 0.0f, 0.75f, 1.0f), Quad(16, 4)};
    std::vector<DrawItem> items;
    for (int i = 0; i < 60; ++i) {
        const float f = float(i);
        // Every seventh sprite uses the other texture and every eleventh another blend mode. That
        // breaks the runs a batch can join, so the batching has to stop and start again at the
        // right sprites.
        DrawItem item = Sprite(quads[i % 3], i % 7 == 6 ? texB : texA, 4.0f + std::fmod(f * 7.3f, 56.0f),
                               4.0f + std::fmod(f * 4.1f, 56.0f), {1.0f - f / 80.0f, 0.4f + f / 120.0f, 0.9f, 0.6f + f / 200.0f},
                               i % 11 == 10 ? 2 : 1, i % 4);
        item.rotation = f * 13.0f;
        item.scale[0] = 0.5f + float(i % 5) * 0.3f;
        item.scale[1] = 0.7f + float(i % 3) * 0.2f;
        item.uvOffsetScale[0] = float(i % 4) * 0.1f;
        // Sprites that ignore the zoom stand among ones that follow it, so the camera has to be
        // applied per sprite even within one batch.
        item.ignoreCameraZoom = i % 9 == 0;
        items.push_back(item);
    }
    PL::RenderSystem_Linux::OnCameraZoom(1.5f);
    PL::RenderSystem_Linux::OnCameraOffset(-3.0f, 2.0f);
    // The same list is drawn with batching off and then on; the call counter runs on, so each
    // count is the difference around one Frame.
    gpu::test::setDrawBatching(false);
    uint32_t before = gpu::test::glDrawCallCount();
    const StageImage single = Frame(items);
    const uint32_t singleCalls = gpu::test::glDrawCallCount() - before;
    gpu::test::setDrawBatching(true);
    before = gpu::test::glDrawCallCount();
    const StageImage batched = Frame(items);
    const uint32_t batchedCalls = gpu::test::glDrawCallCount() - before;
    // Compared byte for byte and without a tolerance, since batching may change the number of
    // calls but not the picture.
    EXPECT_TRUE(single.rgba == batched.rgba) << "batches drew other pixels";
    EXPECT_GE(singleCalls, 60u);
    // Drawn one by one, the 60 sprites need at least 60 calls; batches have to bring that below
    // half.
    EXPECT_LT(batchedCalls * 2, singleCalls) << batchedCalls << " draw calls for 60 sprites";
}

TEST_F(RenderTest, TextureIdWithoutRecordSkipsOnlyThatItem) {
    const int32_t red = SolidTexture(255, 0, 0);
    const int32_t q = Quad(16, 16);
    // No texture was made under 987. Its item is left out, while the item after it still draws.
    StageImage img = Frame({Sprite(q, 987, 16, 32), Sprite(q, red, 48, 32)});
    EXPECT_TRUE(Near(img.At(16, 32), kGrey));
    EXPECT_TRUE(Near(img.At(48, 32), {255, 0, 0, 255}));
}

TEST_F(RenderTest, SpritesAfterAnEffectLandInItsLastView) {
    const int32_t red = SolidTexture(255, 0, 0);
    const int32_t q = Quad(16, 16);
    std::vector<gpu::test::RecordedView> rec;
    Frame({Effect(kEffectPixelate, {1, 0, 1, 1}), Sprite(q, red, 32, 32)}, false, &rec);
    // The effect's views run after the stage view, so a sprite that follows the effect in the list
    // has to go into the effect's last view. In the stage view it would be pixelated with the
    // rest.
    ASSERT_EQ(rs().GetUsedEffects().size(), 1u);
    const gpu::ViewId last = rs().GetUsedEffects()[0]->GetLastView();
    bool foundLast = false;
    for (const auto& v : rec) {
        if (v.view == last) {
            foundLast = true;
            EXPECT_EQ(v.draws.size(), 1u);
        }
        if (v.view == RenderSystem_Linux::kStageView) {
            EXPECT_TRUE(v.draws.empty());
        }
    }
    EXPECT_TRUE(foundLast) << "view " << last;
}

TEST_F(RenderTest, TwoBloomsUseTwoInstancesReusedNextFrame) {
    const std::vector<DrawItem> items = {Effect(kEffectBloom, {1, 0.7f, 1, 1}), Effect(kEffectBloom, {1, 0.7f, 1, 1})};
    // An instance can serve one item per frame, so two Blooms in one list need two instances, each
    // with views of its own.
    Frame(items);
    const std::vector<FullScreenEffect*> first = rs().GetUsedEffects();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_NE(first[0], first[1]);
    const gpu::ViewId views[2] = {first[0]->GetFirstView(), first[1]->GetFirstView()};
    Frame(items);
    const std::vector<FullScreenEffect*> second = rs().GetUsedEffects();
    ASSERT_EQ(second.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        // Which instance serves which item may change between frames; what counts is that both,
        // and their views, come from the first frame.
        EXPECT_TRUE(second[size_t(i)] == first[0] || second[size_t(i)] == first[1]);
        EXPECT_TRUE(second[size_t(i)]->GetFirstView() == views[0] || second[size_t(i)]->GetFirstView() == views[1]);
    }
    EXPECT_NE(second[0], second[1]);
}

TEST_F(RenderTest, EffectsApplyInDrawListOrderNotCreationOrder) {
    const int32_t blue = SolidTexture(0, 0, 255);
    const int32_t q = Quad(16, 16);
    // Frame 1 creates Desaturate, then Pixelate.
    Frame({Effect(kEffectDesaturate, {0, 0, 0, 1}), Effect(kEffectPixelate, {1, 0, 1, 1})});
    // Frame 2 runs Pixelate, a blue sprite, then Desaturate over it.
    StageImage img = Frame({Effect(kEffectPixelate, {1, 0, 1, 1}), Sprite(q, blue, 32, 32),
                            Effect(kEffectDesaturate, {0, 0, 0, 1})});
    const Pixel p = img.At(32, 32);
    // Desaturate has to run over the blue sprite, which makes the three channels equal. If the
    // effects ran in the order they were created, it would come before the sprite and the blue
    // would stay.
    EXPECT_NEAR(p[0], p[2], 2);
    EXPECT_NEAR(p[1], p[2], 2);
    EXPECT_LT(p[2], 60); // blue's luminance
}

TEST_F(RenderTest, EffectTypesBeyondTheTableAreSkipped) {
    const int32_t red = SolidTexture(255, 0, 0);
    const int32_t q = Quad(16, 16);
    StageImage img = Frame({Effect(-12, {1, 1, 1, 1}), Effect(-100, {1, 1, 1, 1}), Sprite(q, red, 32, 32)});
    // An unknown type takes no instance, so the sprite after it lands in the stage view as if the
    // effect items were absent.
    EXPECT_TRUE(rs().GetUsedEffects().empty());
    EXPECT_TRUE(Near(img.At(32, 32), {255, 0, 0, 255}));
}

TEST_F(RenderTest, RunningOutOfViewsSkipsTheItemAndDrawsTheRest) {
    const int32_t red = SolidTexture(255, 0, 0);
    const int32_t q = Quad(16, 16);
    // 256 views, three reserved: 28 Blooms of nine views fill them.
    std::vector<DrawItem> items(30, Effect(kEffectBloom, {1, 0.7f, 1, 1}));
    items.push_back(Sprite(q, red, 32, 32));
    HeadlessGL::TakeLog();
    StageImage img = Frame(items);
    // 253 views are free and 28 Blooms take 28 * 9 = 252. The 29th finds one view left and is
    // skipped whole, as is the 30th, while the sprite needs no new view.
    EXPECT_EQ(rs().GetUsedEffects().size(), 28u);
    EXPECT_TRUE(Near(img.At(32, 32), {255, 0, 0, 255}));
    EXPECT_TRUE(HeadlessGL::TakeLog().empty()); // the layer refused nothing
}

TEST_F(RenderTest, ItemsPastTheUploadedVerticesAreDropped) {
    const int32_t red = SolidTexture(255, 0, 0);
    const int32_t q = Quad(16, 16);
    const std::vector<DrawItem> items = {Sprite(q, red, 32, 32)};
    // A reset empties the vertex array; the paused editor submits the list again.
    RenderSystem_Linux::OnUploadVertices(nullptr, 0);
    HeadlessGL::TakeLog();
    StageImage img = Frame(items);
    // The item still names vertices that no longer exist. It has to be left out before it reaches
    // the GPU layer, which is why the log must stay empty too.
    EXPECT_TRUE(Near(img.At(32, 32), kGrey));
    EXPECT_TRUE(HeadlessGL::TakeLog().empty());
}

// ---- Textures

std::vector<uint8_t> Solid(int32_t w, int32_t h, std::array<uint8_t, 4> c) {
    std::vector<uint8_t> px;
    for (int i = 0; i < w * h; ++i) px.insert(px.end(), c.begin(), c.end());
    return px;
}

TEST_F(RenderTest, ReloadAtTwiceTheSizeDrawsTheNewPixelsUnderTheSameId) {
    const int32_t q = Quad(32, 32);
    const int32_t id = Texture(4, 4, 4, Solid(4, 4, {255, 0, 0, 255}));
    std::vector<uint8_t> big = Solid(8, 8, {0, 255, 0, 255});
    // The new right half is blue: only a texture of the new size shows it.
    for (int y = 0; y < 8; ++y)
        for (int x = 4; x < 8; ++x) big[size_t(y * 8 + x) * 4 + 1] = 0, big[size_t(y * 8 + x) * 4 + 2] = 255;
    // The size differs from the 4 x 4 texture, so the texture has to be made anew while the id,
    // which draw items and images keep, stays the same.
    RenderSystem_Linux::OnUpdateTexture(id, 0, big.data(), 8, 8, 4, false);
    ASSERT_NE(rs().FindTexture(id), nullptr);
    EXPECT_EQ(rs().FindTexture(id)->width, 8);
    StageImage img = Frame({Sprite(q, id, 32, 32)});
    // The 32 pixel quad covers columns 16 to 47, so 20 shows the green left half and 44 the blue
    // right half.
    EXPECT_TRUE(Near(img.At(20, 32), {0, 255, 0, 255}));
    EXPECT_TRUE(Near(img.At(44, 32), {0, 0, 255, 255}));
}

Handle<ImageAsset> ImageOf(int32_t pool, int32_t w, int32_t h, std::array<uint8_t, 4> c) {
    Handle<ImageAsset> image = NewObject<ImageAsset>(pool);
    uint8_t* px = AllocBytes(uint64_t(w) * uint64_t(h) * 4);
    for (int i = 0; i < w * h; ++i) std::memcpy(px + i * 4, c.data(), 4);
    // The buffer goes to the image here and is not freed by this helper.
    image->SetPixels(px, w, h, 4);
    return image;
}

TEST_F(RenderTest, ReloadedImageKeepsItsIdThroughTheDrawList) {
    RenderContext& ctx = *root->renderContext;
    Handle<ImageAsset> image = ImageOf(root->GetPool(), 4, 4, {255, 0, 0, 255});
    const int32_t id = ctx.GetTexture(image);
    ASSERT_GE(id, 0);
    // Reloaded at twice the size, in another colour.
    Handle<ImageAsset> reloaded = ImageOf(root->GetPool(), 8, 8, {0, 0, 255, 255});
    image->SetPixels(AllocBytes(8 * 8 * 4), 8, 8, 4);
    std::memcpy(image->GetPixels(), reloaded->GetPixels(), 8 * 8 * 4);
    // The pixels were written through GetPixels, which the image does not notice, so the upload
    // has to be asked for by hand after the copy.
    image->SetNeedsUpload();
    EXPECT_EQ(ctx.GetTexture(image), id);
    EXPECT_EQ(rs().FindTexture(id)->width, 8);
    const int32_t q = ctx.BuildQuad(64, 64);
    // Flush uploads vertices only while this flag is set, and the quad has to be on the GPU before
    // its item is drawn.
    ctx.verticesDirty = true;
    StageImage img = FrameThroughContext({Sprite(q, id, 32, 32)});
    EXPECT_TRUE(Near(img.At(32, 32), {0, 0, 255, 255}));
}

TEST_F(RenderTest, PausedListAfterAResetIsDroppedQuietly) {
    RenderContext& ctx = *root->renderContext;
    const int32_t id = ctx.GetTexture(ImageOf(root->GetPool(), 4, 4, {255, 0, 0, 255}));
    const int32_t q = ctx.BuildQuad(64, 64);
    ctx.verticesDirty = true;
    StageImage img = FrameThroughContext({Sprite(q, id, 32, 32)});
    EXPECT_TRUE(Near(img.At(32, 32), {255, 0, 0, 255}));
    ctx.Reset();
    HeadlessGL::TakeLog();
    img = FrameFlushing(); // the same items, over an emptied vertex array
    // The reset left the submitted list alone but took its vertices, so the sprite disappears and
    // the clear shows.
    EXPECT_TRUE(Near(img.At(32, 32), kGrey));
    EXPECT_TRUE(HeadlessGL::TakeLog().empty());
}

TEST_F(RenderTest, RecreatedTexturesNeverShareAnIdWithNewOnes) {
    const int32_t q = Quad(16, 16);
    const int32_t a = Texture(4, 4, 4, Solid(4, 4, {255, 0, 0, 255}));
    // A mip change recreates a's texture and frees its old GPU handle.
    const std::vector<uint8_t> green = Solid(4, 4, {0, 255, 0, 255});
    RenderSystem_Linux::OnUpdateTexture(a, 0, green.data(), 4, 4, 4, true);
    // A frame passes between freeing a's old handle and making b, so that b may be given that
    // handle. Ids taken from handles could then collide.
    Frame({});
    const int32_t b = Texture(4, 4, 4, Solid(4, 4, {0, 0, 255, 255}));
    EXPECT_NE(a, b);
    // Different ids are not enough: both could still lead to one record, and the colours below
    // would then agree.
    EXPECT_NE(rs().FindTexture(a), rs().FindTexture(b));
    StageImage img = Frame({Sprite(q, a, 16, 32), Sprite(q, b, 48, 32)});
    EXPECT_TRUE(Near(img.At(16, 32), {0, 255, 0, 255}));
    EXPECT_TRUE(Near(img.At(48, 32), {0, 0, 255, 255}));
}

TEST_F(RenderTest, MippedTextureKeepsLevelZerosSize) {
    const int32_t id = Texture(256, 256, 4, Solid(256, 256, {255, 255, 255, 255}), true);
    // Sends sides 128, 64, 32, 16 and 8 as levels 1 to 5; the next side, 4, is below 6 and ends
    // the loop.
    for (int level = 1, side = 128; side >= 6; ++level, side /= 2) {
        const std::vector<uint8_t> px = Solid(side, side, {255, 255, 255, 255});
        RenderSystem_Linux::OnUpdateTexture(id, level, px.data(), side, side, 4, true);
    }
    root->project->antiAliasing = 1;
    Frame({});
    // The flag change dropped every record; make it again the same way.
    const int32_t again = Texture(256, 256, 4, Solid(256, 256, {255, 255, 255, 255}), true);
    for (int level = 1, side = 128; side >= 6; ++level, side /= 2) {
        const std::vector<uint8_t> px = Solid(side, side, {255, 255, 255, 255});
        RenderSystem_Linux::OnUpdateTexture(again, level, px.data(), side, side, 4, true);
    }
    std::vector<gpu::test::RecordedView> rec;
    const int32_t q = Quad(16, 16);
    Frame({Sprite(q, again, 32, 32)}, false, &rec);
    bool found = false;
    for (const auto& v : rec)
        for (const auto& d : v.draws)
            for (const auto& u : d.uniforms)
                if (u.name == "u_textureSize") {
                    // The record has to keep the 256 of level 0. Had each update stored its own
                    // size, the uniform would show 8, the last level sent.
                    EXPECT_EQ(u.values, (std::vector<float>{256.0f, 256.0f, 1.0f / 256, 1.0f / 256}));
                    found = true;
                }
    EXPECT_TRUE(found);
}

TEST_F(RenderTest, ThreeChannelImageDrawsItsOwnColours) {
    // Left two columns red, right two blue; rows identical.
    std::vector<uint8_t> px;
    // Three bytes per pixel with red on one side and blue on the other: swapped channels or a step
    // of four bytes would change the colours.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) px.insert(px.end(), {uint8_t(x < 2 ? 255 : 0), 0, uint8_t(x < 2 ? 0 : 255)});
    const int32_t id = Texture(4, 4, 3, px);
    ASSERT_GE(id, 0);
    const int32_t q = Quad(64, 64);
    StageImage img = Frame({Sprite(q, id, 32, 32)});
    // Texel centres of columns 1 and 2.
    EXPECT_TRUE(Near(img.At(23, 32), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(img.At(40, 32), {0, 0, 255, 255}));
}

TEST_F(RenderTest, TwoChannelImagesAreRefused) {
    const std::vector<uint8_t> px(4 * 4 * 2, 255);
    HeadlessGL::TakeLog();
    // Images of one, three and four channels are accepted by the tests above; two channels give no
    // id, and -1 says so.
    EXPECT_EQ(Texture(4, 4, 2, px), -1);
}

// ---- Zero sizes

TEST_F(RenderTest, TinyStageGivesOnePixelChainsAndFinitePixels) {
    SetStage(10, 6);
    // The sizes are stored as well as set, since the helpers that draw and read the stage go by
    // these fields.
    m_stageW = 10;
    m_stageH = 6;
    const std::vector<DrawItem> items = {Effect(kEffectBloom, {1, 0.7f, 1, 1}), Effect(kEffectBlur, {1, 0, 1, 1})};
    StageImage img = Frame(items);
    ASSERT_EQ(rs().GetUsedEffects().size(), 2u);
    // Each level halves the one before, rounded down but not below 1: 10 x 6 gives 5 x 3, 2 x 1,
    // then 1 x 0 raised to 1 x 1. A side of 0 would make an invalid target and a division by zero
    // in the texel size.
    const int32_t want[4][2] = {{5, 3}, {2, 1}, {1, 1}, {1, 1}};
    for (FullScreenEffect* e : rs().GetUsedEffects())
        for (int k = 0; k < 4; ++k) {
            int32_t w = 0, h = 0;
            e->GetTargetSize(k, w, h);
            EXPECT_EQ(w, want[k][0]);
            EXPECT_EQ(h, want[k][1]);
        }
    // The effects should leave an even grey as it is, within 3 for the rounding of the passes; a
    // value that is not finite would show as another colour.
    EXPECT_TRUE(Near(img.At(5, 3), kGrey, 3));
}

TEST_F(RenderTest, CollapsedStageLeavesTheBackBufferAlone) {
    const int32_t red = SolidTexture(255, 0, 0);
    const int32_t q = Quad(64, 64);
    const std::vector<DrawItem> items = {Sprite(q, red, 32, 32), Effect(kEffectBloom, {1, 0.7f, 1, 1}),
                                         Sprite(q, red, 32, 32)};
    Frame(items);
    // Paint the back buffer a known colour.
    gpu::setViewClear(0, gpu::CLEAR_COLOR, 0x00ff00ff);
    gpu::touch(0);
    gpu::frame();
    // Clearing is switched off again, so the green stays unless something draws over it.
    gpu::setViewClear(0, gpu::CLEAR_NONE);
    SetStage(0, 0);
    // Two frames, so both the frame in which the stage collapses and one that starts collapsed are
    // covered.
    for (int i = 0; i < 2; ++i) Frame(items);
    gl->ReadBack();
    // Draws meant for the missing stage must not fall through to the back buffer, where the sprite
    // would paint red over the green.
    ExpectPixel(32, 32, {0, 255, 0, 255}, "back buffer after collapsed frames");
    SetStage(64, 64);
    // Once the stage has a size again, the same list draws as before, without new textures or
    // quads.
    StageImage img = Frame(items);
    EXPECT_TRUE(Near(img.At(32, 32), {255, 0, 0, 255}));
}

TEST_F(RenderTest, ZeroWindowSizeDrawsNoStage) {
    const int32_t red = SolidTexture(255, 0, 0);
    const int32_t q = Quad(64, 64);
    Frame({Sprite(q, red, 32, 32)});
    root->device->SetWindowSize(Vec2(0, 0));
    std::vector<gpu::test::RecordedView> rec;
    Frame({Sprite(q, red, 32, 32)}, false, &rec);
    // The earlier frame shows that the sprite can be drawn; with a window of zero size no view may
    // be recorded at all.
    EXPECT_TRUE(rec.empty());
}

// ---- Screenshots

struct Capture {
    int calls = 0;
    uint32_t frameAtCall = 0;
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    int64_t userData = 0;
};
Capture g_capture[2];
int g_captureIndex = 0;

// Fills the two slots in turn, in the order the callbacks arrive and not the order of the
// requests. A third callback would go to the first slot again and raise its call count to 2.
void OnCapture(ScreenshotRequest& r) {
    Capture& c = g_capture[g_captureIndex++ % 2];
    ++c.calls;
    c.frameAtCall = RenderSystem_Linux::Get().GetFrameNumber();
    c.width = r.info.width;
    c.height = r.info.height;
    // Copied because the buffer belongs to the request; the slot must stay readable after the
    // callback.
    c.pixels.assign(r.pixels, r.pixels + r.info.storageSize);
    c.userData = r.userData;
}

// Takes the buffer, as the snapshot capture does.
void OnCaptureTakingPixels(ScreenshotRequest& r) {
    OnCapture(r);
    delete[] r.pixels;
    // A null pointer marks the buffer as taken; left in place, it would name memory that is
    // already freed.
    r.pixels = nullptr;
}

class ScreenshotTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // The slots are global, so results of the test before have to be cleared along with the
        // index.
        g_capture[0] = g_capture[1] = Capture();
        g_captureIndex = 0;
        // The driver's real limit is kept, because a test lowers it and TearDown has to put it
        // back.
        m_gpuSide = gpu::getCaps()->maxTextureSize;
    }
    void TearDown() override {
        gpu::test::setMaxTextureSize(m_gpuSide);
        RenderSystem_Linux::SetFreeMemoryReader(nullptr);
        RenderTest::TearDown();
    }
    uint32_t m_gpuSide = 0;
};

// Pixels of the capture that are not red.
int NotRed(const Capture& c) {
    int count = 0;
    for (size_t i = 0; i + 3 < c.pixels.size(); i += 4)
        count += c.pixels[i] != 255 || c.pixels[i + 1] != 0 || c.pixels[i + 2] != 0;
    return count;
}

uint64_t g_freeMemory = 0;
// Stands in for the system's reading of free memory, so a test can choose how much there is.
uint64_t FreeMemory() { return g_freeMemory; }

// The stage keeps the author's camera while a capture is drawn: the capture
// alone is at zoom 1 without the camera's offset, over the game's black.
TEST_F(ScreenshotTest, TheStageKeepsItsCameraAndTheCaptureIsAtZoomOne) {
    // A sprite 8 wide at x = 8: zoom 2 with offset 10 moves it to x = 36.
    const int32_t red = SolidTexture(255, 0, 0);
    const int32_t q = Quad(8, 64);
    const std::vector<DrawItem> items = {Sprite(q, red, 8, 32)};
    RenderSystem_Linux::OnCameraZoom(2.0f);
    RenderSystem_Linux::OnCameraOffset(10.0f, 0.0f);
    // Frame N: the request comes after the draw list.
    rs().BeginFrame(false);
    // The list is submitted by hand because the request has to fall between the submit and the end
    // of the frame, which Frame does not allow for.
    rs().SubmitDrawList(items.data(), 1);
    rs().CaptureScreenshot(&OnCapture);
    rs().EndFrame();
    // The pixels are read back later, so the callback cannot have run within the frame of the
    // request.
    EXPECT_EQ(g_capture[0].calls, 0);
    for (int n = 1; n <= 4; ++n) {
        StageImage img = Frame(items);
        // Checked in each frame while the capture is under way: (8 + 10) * 2 = 36 is the sprite's
        // place for the author, and x = 8 is where it would show if the capture's camera leaked
        // onto the stage.
        EXPECT_TRUE(Near(img.At(36, 32), {255, 0, 0, 255})) << "frame N+" << n << " at zoom 2";
        EXPECT_TRUE(Near(img.At(8, 32), kGrey)) << "frame N+" << n;
    }
    ASSERT_EQ(g_capture[0].calls, 1);
    EXPECT_FLOAT_EQ(rs().GetCameraZoom(), 2.0f);
    // The captured picture is at zoom 1, RGBA, alpha 255, bottom row first.
    ASSERT_EQ(g_capture[0].width, 64);
    ASSERT_EQ(g_capture[0].pixels.size(), 64u * 64 * 4);
    // Row 0 is the bottom row, and column 8 is the sprite's centre at zoom 1, where it covers 4 to
    // 11.
    const uint8_t* px = g_capture[0].pixels.data() + (0 * 64 + 8) * 4;
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[3], 255);
    // Column 40 would be red with the author's camera, under which the sprite covers 28 to 43, so
    // black here shows that the camera was left out.
    const uint8_t* empty = g_capture[0].pixels.data() + (0 * 64 + 40) * 4;
    EXPECT_EQ(std::vector<int>(empty, empty + 4), (std::vector<int>{0, 0, 0, 255})) << "the game's black";
    EXPECT_EQ(rs().GetPendingScreenshots(), 0u);
}

TEST_F(ScreenshotTest, RowsComeBottomFirst) {
    // Top half red, bottom half blue.
    std::vector<uint8_t> px;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) px.insert(px.end(), {uint8_t(y < 32 ? 255 : 0), 0, uint8_t(y < 32 ? 0 : 255), 255});
    const std::vector<DrawItem> items = {Picture(px)};
    rs().CaptureScreenshot(&OnCapture);
    for (int i = 0; i < 4; ++i) Frame(items);
    ASSERT_EQ(g_capture[0].calls, 1);
    // Index 2 is the blue channel of the very first pixel. The last row starts at pixel 63 * 64,
    // where index 0 is red.
    EXPECT_EQ(g_capture[0].pixels[2], 255);                  // first row: blue (the bottom)
    EXPECT_EQ(g_capture[0].pixels[(63 * 64) * 4 + 0], 255);  // last row: red (the top)
}

TEST_F(ScreenshotTest, TwoRequestsKeepTheCameraOfTheFirst) {
    const int32_t red = SolidTexture(255, 0, 0);
    const int32_t q = Quad(8, 64);
    const std::vector<DrawItem> items = {Sprite(q, red, 8, 32)};
    RenderSystem_Linux::OnCameraZoom(2.0f);
    RenderSystem_Linux::OnCameraOffset(10.0f, 0.0f);
    rs().CaptureScreenshot(&OnCapture);
    Frame(items);
    // Asked for while the first is still under way. If the second request stored the capture's
    // camera as the author's, zoom 1 would remain after both.
    rs().CaptureScreenshot(&OnCapture);
    for (int i = 0; i < 6; ++i) Frame(items);
    EXPECT_EQ(g_capture[0].calls + g_capture[1].calls, 2);
    EXPECT_FLOAT_EQ(rs().GetCameraZoom(), 2.0f);
    float x = 0, y = 0;
    rs().GetCameraOffset(x, y);
    EXPECT_FLOAT_EQ(x, 10.0f);
    // One more frame after both are done shows that the camera also reaches the pixels, not just
    // the getters.
    StageImage img = Frame(items);
    EXPECT_TRUE(Near(img.At(36, 32), {255, 0, 0, 255}));
}

TEST_F(ScreenshotTest, TwoRequestsInOneFrameBothComplete) {
    rs().CaptureScreenshot(&OnCapture, 7);
    // The second callback frees its buffer while the first leaves it, so both ways of ending a
    // request occur in one frame.
    rs().CaptureScreenshot(&OnCaptureTakingPixels, -3);
    for (int i = 0; i < 4; ++i) Frame({});
    EXPECT_EQ(g_capture[0].calls, 1);
    EXPECT_EQ(g_capture[1].calls, 1);
    // Each callback gets its own request's value back, whatever the order.
    EXPECT_EQ(g_capture[0].userData + g_capture[1].userData, 4);
    EXPECT_NE(g_capture[0].userData, g_capture[1].userData);
    EXPECT_EQ(rs().GetPendingScreenshots(), 0u);
}

// Each capture asked for in one frame holds the design screen: a view keeps
// one frame buffer for the whole frame, so one view for both drew them into
// the second and left the first black.
TEST_F(ScreenshotTest, TwoCapturesInOneFrameEachHoldTheDesignScreen) {
    const std::vector<DrawItem> items = {Sprite(Quad(64, 64), SolidTexture(255, 0, 0), 32, 32)};
    // The second round matters because it runs through views made in the first, which must again
    // be kept apart.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "the first pair" : "a pair again, through the views kept");
        g_capture[0] = g_capture[1] = Capture();
        g_captureIndex = 0;
        ASSERT_TRUE(rs().CaptureScreenshot(&OnCapture, 1));
        ASSERT_TRUE(rs().CaptureScreenshot(&OnCapture, 2));
        for (int i = 0; i < 4; ++i) Frame(items);
        for (const Capture& c : g_capture) {
            ASSERT_EQ(c.calls, 1);
            ASSERT_EQ(c.pixels.size(), 64u * 64 * 4);
            // A capture drawn into the other's frame buffer would be black here, so all 4096 of
            // its pixels would count as not red.
            EXPECT_EQ(NotRed(c), 0) << "capture " << c.userData;
        }
    }
    // A frame without captures draws only the stage.
    EXPECT_TRUE(Near(Frame(items).At(32, 32), {255, 0, 0, 255}));
}

// A capture that the GPU or the memory cannot hold is refused with a reason
// for the author before anything is allocated; the largest designs Project
// Settings takes under the GPU's own limit and a smaller one, with memory to
// spare and without. A capture allowed at these sizes is only asked about:
// one would hold gigabytes.
TEST_F(ScreenshotTest, ACaptureTheGpuOrTheMemoryCannotHoldIsRefusedBeforeAnythingIsAllocated) {
    // Sixteen bytes are counted per pixel, four times the RGBA picture: 2^14 * 2^13 * 16 = 2^31,
    // which is 4 << 29. The square design needs 2^32, which no longer fits 32 bits, so the sum has
    // to be done in 64.
    EXPECT_EQ(RenderSystem_Linux::CaptureBytes(16384, 8192), 4ull << 29);
    EXPECT_EQ(RenderSystem_Linux::CaptureBytes(16384, 16384), 4ull << 30);
    RenderSystem_Linux::SetFreeMemoryReader(&FreeMemory);
    // A decimal gigabyte, as in the messages: 2^31 bytes read as 2.1 GB and 2^32 as 4.3 GB.
    constexpr uint64_t kGB = 1000000000;
    struct Case {
        int32_t width, height;
        uint32_t gpuSide;
        uint64_t free;
        const char* refusal; // null: allowed
    };
    // The memory needed may be at most half of what is free. 2.15 GB with 4 GB free is refused, as
    // 4.29 GB is with 8; with 9 GB free the half is 4.5 and it is allowed. 1024 * 1024 * 16 is
    // about 17 MB, above the 10 MB that 20 MB free permits.
    const Case cases[] = {
        {16384, 8192, 16384, 64 * kGB, nullptr},
        {16384, 16384, 16384, 64 * kGB, nullptr},
        {16384, 8192, 8192, 64 * kGB, "at most 8192 pixels a side"},
        {8192, 16384, 8192, 64 * kGB, "at most 8192 pixels a side"},
        {16384, 16384, 8192, 64 * kGB, "at most 8192 pixels a side"},
        {16384, 8192, 16384, 4 * kGB, "takes 2.1 GB of memory"},
        {16384, 16384, 16384, 8 * kGB, "takes 4.3 GB of memory"},
        {16384, 16384, 16384, 9 * kGB, nullptr},
        {1024, 1024, 16384, 20000000,
         "takes 17 MB of memory while it is made, and a snapshot may take at most half of the memory free now (20 MB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.width << " x " << c.height << ", GPU side " << c.gpuSide << ", " << c.free << " bytes free");
        if (c.gpuSide > m_gpuSide) continue; // this driver takes less
        SetDesign(c.width, c.height, ScreenSettings::kBottomLeft);
        gpu::test::setMaxTextureSize(c.gpuSide);
        g_freeMemory = c.free;
        // Asks without starting a capture, which is how the allowed cases can be checked at these
        // sizes.
        const std::string why = rs().CaptureRefusal();
        if (!c.refusal) {
            EXPECT_EQ(why, "");
            continue;
        }
        EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
        EXPECT_NE(why.find(std::to_string(c.width) + " \u00d7 " + std::to_string(c.height) + " pixels"),
                  std::string::npos)
            << why;
        // Counted before the request, so that a texture made and left behind by a refused capture
        // shows up.
        const uint32_t textures = gpu::test::liveTextureCount();
        std::string said;
        EXPECT_FALSE(rs().CaptureScreenshot(&OnCapture, 0, &said));
        // The request has to give the same reason as the question asked beforehand, so an author
        // reads one text in both places.
        EXPECT_EQ(said, why);
        EXPECT_EQ(rs().GetPendingScreenshots(), 0u);
        EXPECT_EQ(gpu::test::liveTextureCount(), textures) << "nothing allocated";
    }
    // The renderer goes on: the design it can hold is captured.
    SetDesign(64, 64, ScreenSettings::kBottomLeft);
    gpu::test::setMaxTextureSize(m_gpuSide);
    g_freeMemory = 64 * kGB;
    // The refusals must leave nothing behind that blocks a capture which fits.
    ASSERT_TRUE(rs().CaptureScreenshot(&OnCapture));
    for (int i = 0; i < 4; ++i) Frame({Sprite(Quad(64, 64), SolidTexture(255, 0, 0), 32, 32)});
    ASSERT_EQ(g_capture[0].calls, 1);
    EXPECT_EQ(NotRed(g_capture[0]), 0);
}

TEST_F(ScreenshotTest, DesignResolutionZeroRefusesTheCapture) {
    SetDesign(0, 0, ScreenSettings::kBottomLeft);
    rs().CaptureScreenshot(&OnCapture);
    // A design without pixels cannot be captured, so the request is dropped at once and does not
    // wait for a callback.
    EXPECT_EQ(rs().GetPendingScreenshots(), 0u);
}

TEST_F(ScreenshotTest, ShutdownWithARequestPendingSkipsTheCallback) {
    rs().CaptureScreenshot(&OnCapture);
    // One frame takes the capture on its way but is too short to finish it, so Shutdown meets a
    // request in flight.
    Frame({});
    rs().Shutdown();
    // The pending request is dropped and its callback stays silent, since there are no pixels to
    // hand it.
    EXPECT_EQ(g_capture[0].calls, 0);
    EXPECT_EQ(rs().GetPendingScreenshots(), 0u);
}

// A capture is the whole design screen at its own size, whatever the
// stage's size and the author's camera, and without what only the author
// sees: a portrait and a landscape screen, each in a stage smaller and
// larger than it.
TEST_F(ScreenshotTest, ACaptureIsTheWholeDesignScreenWithoutTheOverlays) {
    struct Case {
        int32_t designW, designH;
        uint32_t stageW, stageH;
    };
    const Case cases[] = {{72, 128, 40, 50}, {72, 128, 300, 260}, {128, 72, 50, 40}, {128, 72, 300, 260}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.designW << " x " << c.designH << " in " << c.stageW << " x "
                                          << c.stageH);
        // The design screen's top half red, its bottom half blue; a green
        // grip in its middle, drawn for the author only.
        std::vector<uint8_t> px;
        for (int y = 0; y < c.designH; ++y)
            for (int x = 0; x < c.designW; ++x)
                px.insert(px.end(), {uint8_t(y < c.designH / 2 ? 255 : 0), 0, uint8_t(y < c.designH / 2 ? 0 : 255), 255});
        SetDesign(c.designW, c.designH, ScreenSettings::kBottomLeft);
        SetStage(c.stageW, c.stageH);
        // Kept in step with SetStage, since Frame reads the stage back at this size.
        m_stageW = c.stageW;
        m_stageH = c.stageH;
        g_capture[0] = g_capture[1] = Capture();
        g_captureIndex = 0;
        // Quads of the case before are dropped, so each case builds its vertices from an empty
        // array.
        m_vertices.clear();
        const float midX = float(c.designW) * 0.5f, midY = float(c.designH) * 0.5f;
        DrawItem grip = Sprite(Quad(8, 8), SolidTexture(0, 255, 0), midX, midY);
        // Marks the item as one for the author: the stage draws it and a capture leaves it out.
        // The higher sort key puts it over the picture, so it would be seen in the capture if it
        // were not left out.
        grip.overlay = 1;
        grip.sortKey = 1;
        const std::vector<DrawItem> items = {
            Sprite(Quad(float(c.designW), float(c.designH)), Texture(c.designW, c.designH, 4, px), midX, midY), grip};
        // A zoom and an offset that would shift and crop the picture if the capture used them.
        RenderSystem_Linux::OnCameraZoom(1.5f);
        RenderSystem_Linux::OnCameraOffset(-7.0f, 5.0f);
        rs().CaptureScreenshot(&OnCapture);
        StageImage stage;
        for (int i = 0; i < 4; ++i) stage = Frame(items);
        ASSERT_EQ(g_capture[0].calls, 1);
        ASSERT_EQ(g_capture[0].width, c.designW);
        ASSERT_EQ(g_capture[0].height, c.designH);
        const std::vector<uint8_t>& got = g_capture[0].pixels;
        ASSERT_EQ(got.size(), size_t(c.designW) * c.designH * 4);
        int wrong = 0, green = 0;
        for (int y = 0; y < c.designH; ++y)
            for (int x = 0; x < c.designW; ++x) {
                // Bottom row first: the top half is the last rows.
                const bool red = y >= c.designH - c.designH / 2;
                const uint8_t* p = got.data() + (size_t(y) * c.designW + x) * 4;
                green += p[1] > 128;
                // Exact values are required, because the picture is drawn at its own size, one
                // texel to a pixel, and nothing should be blended.
                if (p[0] != (red ? 255 : 0) || p[1] != 0 || p[2] != (red ? 0 : 255) || p[3] != 255) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(green, 0) << "no grip";
        // The stage still shows the grip, through the author's camera.
        const Vec2 at{(midX - 7.0f) * 1.5f, (midY + 5.0f) * 1.5f};
        // For 72 x 128 the grip's centre moves to (36 - 7) * 1.5 = 43.5 and (64 + 5) * 1.5 =
        // 103.5. That is off the 40 x 50 stage, where the check is skipped, and inside the 300 x
        // 260 one. The row is flipped because the stage image counts from the top.
        if (at.x < float(c.stageW) && at.y < float(c.stageH)) {
            EXPECT_TRUE(Near(stage.At(uint32_t(at.x), c.stageH - 1 - uint32_t(at.y)), {0, 255, 0, 255}));
        }
        RenderSystem_Linux::OnCameraZoom(1.0f);
        RenderSystem_Linux::OnCameraOffset(0.0f, 0.0f);
    }
}

// The full-screen effects of the list work on the capture's own picture,
// sprites after them land over it, and the stage's effects go on as before.
TEST_F(ScreenshotTest, EffectsApplyToTheCaptureAndTheStageAlike) {
    const int32_t red = SolidTexture(255, 0, 0), blue = SolidTexture(0, 0, 255);
    const std::vector<DrawItem> items = {Sprite(Quad(64, 64), red, 32, 32), Effect(kEffectDesaturate, {0, 0, 0, 1}),
                                         Sprite(Quad(8, 8), blue, 8, 8)};
    RenderSystem_Linux::OnCameraZoom(2.0f);
    // The capture and the stage both need the effect in the same frame, so it has to work on two
    // pictures without mixing them.
    rs().CaptureScreenshot(&OnCapture);
    std::vector<StageImage> stages;
    for (int i = 0; i < 5; ++i) stages.push_back(Frame(items));
    ASSERT_EQ(g_capture[0].calls, 1);
    // Takes the row from the bottom, as captures store it, while StageImage::At counts from the
    // top.
    auto captured = [](int x, int yFromBottom) {
        const uint8_t* p = g_capture[0].pixels.data() + (size_t(yFromBottom) * 64 + size_t(x)) * 4;
        return Pixel{p[0], p[1], p[2], p[3]};
    };
    const Pixel grey = captured(40, 40);
    EXPECT_NEAR(grey[0], grey[1], 2);
    EXPECT_NEAR(grey[1], grey[2], 2);
    // Rules out a black picture, which would pass as grey in the two checks above.
    EXPECT_GT(grey[0], 20);
    EXPECT_TRUE(Near(captured(8, 8), {0, 0, 255, 255})) << "drawn after the effect, at zoom 1";
    for (const StageImage& stage : stages) {
        const Pixel p = stage.At(40, 20);
        EXPECT_NEAR(p[0], p[1], 2);
        EXPECT_NEAR(p[1], p[2], 2);
        // At zoom 2 the blue sprite's centre moves from 8, 8 to 16, 16 from the bottom, which is
        // row 64 - 17 = 47 from the top. It stays blue because it comes after the effect.
        EXPECT_TRUE(Near(stage.At(16, 64 - 17), {0, 0, 255, 255})) << "at zoom 2 on the stage";
    }
}

// Gives the stage more pixels than the 1024 x 768 design has, so a capture cut from the stage
// would have the wrong size.
class LargeStageScreenshotTest : public ScreenshotTest {
protected:
    void SetUp() override {
        m_stageW = 1200;
        m_stageH = 900;
        ScreenshotTest::SetUp();
    }
};

TEST_F(LargeStageScreenshotTest, CaptureCoversTheDesignScreenUnderBothOrigins) {
    for (int32_t origin : {ScreenSettings::kBottomLeft, ScreenSettings::kCenter}) {
        SetDesign(1024, 768, origin);
        g_capture[0] = g_capture[1] = Capture();
        g_captureIndex = 0;
        const int32_t red = SolidTexture(255, 0, 0);
        m_vertices.clear();
        const int32_t q = Quad(1024, 768);
        // The middle of the design screen is at 512, 384 when the origin is the bottom left corner
        // and at 0, 0 when it is the centre. With the origin mixed up, the sprite would miss part
        // of the picture and leave black.
        const float cx = origin == ScreenSettings::kBottomLeft ? 512.0f : 0.0f;
        const float cy = origin == ScreenSettings::kBottomLeft ? 384.0f : 0.0f;
        const std::vector<DrawItem> items = {Sprite(q, red, cx, cy)};
        rs().CaptureScreenshot(&OnCapture);
        for (int i = 0; i < 4; ++i) Frame(items);
        ASSERT_EQ(g_capture[0].calls, 1) << "origin " << origin;
        ASSERT_EQ(g_capture[0].pixels.size(), 1024u * 768 * 4);
        int notRed = 0;
        for (size_t i = 0; i < g_capture[0].pixels.size(); i += 4)
            if (g_capture[0].pixels[i] != 255 || g_capture[0].pixels[i + 1] != 0) ++notRed;
        EXPECT_EQ(notRed, 0) << "origin " << origin;
    }
}

// ---- Fades

uint64_t g_fadeNow = 0;
// A clock the test moves by hand, so the fade's progress does not depend on how fast the test
// runs.
uint64_t FadeNow() { return g_fadeNow; }

TEST_F(RenderTest, FadeColourHalfWayDarkensTheGreyStage) {
    SetTimeSource(&FadeNow);
    g_fadeNow = 1'000'000;
    // Initialised after the fake clock is installed, so the manager's first reading is already
    // g_fadeNow.
    root->timeManager->Init();
    Handle<ScreenEffects> fx = NewObject<ScreenEffects>(root->GetPool());
    fx->StartFade(Handle<ImageAsset>(), 0, 0, {0, 0, 0, 1}, 2.0f);
    // Ten steps of 100,000,000 nanoseconds make one second, half of the fade's two, so the alpha
    // should be at 0.5.
    for (int i = 0; i < 10; ++i) {
        g_fadeNow += 100'000'000;
        root->timeManager->Update();
    }
    const Color c = fx->GetFadeColor();
    // The system clock returns before the frame is drawn; the fade's colour has already been
    // copied into c.
    SetTimeSource(nullptr);
    const int32_t white = SolidTexture(255, 255, 255);
    const int32_t q = Quad(64, 64);
    StageImage img = Frame({Sprite(q, white, 32, 32, {c.r, c.g, c.b, c.a})});
    // Black at alpha 0.5 over the grey leaves 150 * 0.5 = 75.
    EXPECT_TRUE(Near(img.At(32, 32), {75, 75, 75, 255}));
}

} // namespace

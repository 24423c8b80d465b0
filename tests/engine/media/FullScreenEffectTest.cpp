/*
 * Renders small known pictures through the full-screen effects and checks either the pixels that
 * come back or the draws that were recorded. In the picture tests a generator builds 64 x 64 RGBA
 * bytes, Apply draws them with one effect item on top, and the resulting StageImage is compared
 * with the source bytes or with a property such as channel order. The plumbing tests look instead
 * at target sizes, views, draw counts, uniforms and state, taken from RecordedView lists. Expected
 * values are mostly bounds and orderings, so they hold without an exact copy of the shader
 * arithmetic.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "support/RenderTestUtil.h"
#include "engine/core/TimeManager.h"
#include "engine/core/TimeSource.h"

using namespace PL;
using namespace PLTest;

namespace {

using Rgba = std::array<uint8_t, 4>;
using PixelFn = std::function<Rgba(int x, int y)>;

// A 64 x 64 picture, rows from the top.
std::vector<uint8_t> Make(const PixelFn& fn) {
    // Grows to 64 * 64 * 4 = 16384 bytes, x fastest, which is the layout Source indexes.
    std::vector<uint8_t> px;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const Rgba c = fn(x, y);
            px.insert(px.end(), c.begin(), c.end());
        }
    return px;
}

// Band 2 is mostly blue and band 4 is pure grey; the sepia and tint tests lean on these two.
const Rgba kChartColours[6] = {{200, 40, 40, 255},  {40, 200, 40, 255},   {40, 40, 200, 255},
                               {200, 200, 40, 255}, {128, 128, 128, 255}, {240, 120, 60, 255}};
// Integer arithmetic keeps the result inside its band: band 4 gives 256 / 6 + 5 = 47, and Chart
// maps x = 47 back to 282 / 64 = 4.
int ChartCentre(int band) { return band * 64 / 6 + 5; }
std::vector<uint8_t> Chart() { return Make([](int x, int) { return kChartColours[std::min(x * 6 / 64, 5)]; }); }
std::vector<uint8_t> Solid(uint8_t v) { return Make([v](int, int) { return Rgba{v, v, v, 255}; }); }

// Adds picture comparison and record filtering to the RenderTest fixture. The helpers assume a 64
// x 64 picture, so tests that change the stage size don't use them for pixels.
class EffectTest : public RenderTest {
protected:
    // The picture, then the effect item over it.
    StageImage Apply(const std::vector<uint8_t>& picture, DrawItem effect,
                     std::vector<gpu::test::RecordedView>* rec = nullptr) {
        // Drops the vertices of an earlier Apply in the same test. The effect item is an argument,
        // so it has already been built when this runs.
        m_vertices.clear();
        return Frame({Picture(picture), effect}, false, rec);
    }
    static Pixel Source(const std::vector<uint8_t>& px, int x, int y) {
        // Four bytes per pixel: (2, 1) starts at (64 + 2) * 4 = 264.
        const uint8_t* p = px.data() + size_t(y * 64 + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // Every pixel within the tolerance of the picture.
    static ::testing::AssertionResult Unchanged(const StageImage& img, const std::vector<uint8_t>& px, int tolerance) {
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // Returns at the first pixel that is off, with its position, so a broken effect
                // gives one message rather than 4096.
                auto r = Near(img.At(uint32_t(x), uint32_t(y)), Source(px, x, y), tolerance);
                if (!r) return r << " at (" << x << ", " << y << ")";
            }
        return ::testing::AssertionSuccess();
    }
    // The draws of the frame's effect views (the stage view left out).
    static std::vector<gpu::test::RecordedDraw> EffectDraws(const std::vector<gpu::test::RecordedView>& rec) {
        std::vector<gpu::test::RecordedDraw> out;
        // Draws are joined in the order of the recorded views, which loses the view they came
        // from; tests that need the view walk the record themselves.
        for (const auto& v : rec)
            if (v.view >= RenderSystem_Linux::kFirstEffectView) out.insert(out.end(), v.draws.begin(), v.draws.end());
        return out;
    }
    static const std::vector<float>* Uniform(const gpu::test::RecordedDraw& d, const char* name) {
        // The result points into the draw passed in, so that draw must outlive it. Null means that
        // no uniform of this name was recorded, and callers assert on it before reading.
        for (const auto& u : d.uniforms)
            if (u.name == name) return &u.values;
        return nullptr;
    }
};

// ---- Pictures

TEST_F(EffectTest, BloomSpreadsLightAboveTheThreshold) {
    // The lit square covers 28 to 35 on both axes, so the samples below lie 2 to 4 pixels beyond
    // its edge, at x = 37 to 39 and y = 26 to 24. The source is black there, so light can only
    // come from the effect.
    const auto square = Make([](int x, int y) {
        const bool in = x >= 28 && x < 36 && y >= 28 && y < 36;
        return in ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255};
    });
    StageImage img = Apply(square, Effect(kEffectBloom, {1, 0.7f, 1, 1}));
    for (int d = 2; d <= 4; ++d) {
        EXPECT_GT(img.Channel(uint32_t(36 + d - 1), 31, 0), 20) << d << " px right of the square";
        EXPECT_GT(img.Channel(31, uint32_t(28 - d), 0), 20) << d << " px above the square";
    }
    // The corners are far from the square and must stay dark, which catches a glow that covers the
    // whole stage.
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}}) EXPECT_LT(img.Channel(uint32_t(x), uint32_t(y), 0), 5);
    EXPECT_TRUE(Near(img.At(31, 31), {255, 255, 255, 255}));
    // A threshold above the brightest pixel leaves the picture alone.
    EXPECT_TRUE(Unchanged(Apply(square, Effect(kEffectBloom, {1, 1.5f, 1, 1})), square, 2));
}

TEST_F(EffectTest, BlurSoftensTheEdgeOnly) {
    // The edge lies between columns 31 and 32. Both must become intermediate values, while columns
    // 0 and 63, 31 pixels from the edge, must keep their colour.
    const auto halves = Make([](int x, int) { return x < 32 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255}; });
    StageImage img = Apply(halves, Effect(kEffectBlur, {1, 0, 1, 1}));
    for (uint32_t x : {31u, 32u}) {
        EXPECT_GT(img.Channel(x, 32, 0), 0) << x;
        EXPECT_LT(img.Channel(x, 32, 0), 255) << x;
    }
    for (uint32_t y = 0; y < 64; y += 9) {
        EXPECT_TRUE(Near(img.At(0, y), {255, 255, 255, 255}));
        EXPECT_TRUE(Near(img.At(63, y), {0, 0, 0, 255}));
    }
}

TEST_F(EffectTest, MonoNoiseIsGreyAndFollowsTheTime) {
    const auto grey = Solid(128);
    // Only the last parameter differs between this frame and the second one, 3 against 4, so any
    // difference between them comes from it.
    StageImage a = Apply(grey, Effect(kEffectNoise, {1, 1, 0, 3}));
    int lo = 255, hi = 0;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const Pixel p = a.At(x, y);
            ASSERT_EQ(p[0], p[1]);
            ASSERT_EQ(p[1], p[2]);
            lo = std::min(lo, p[0]);
            hi = std::max(hi, p[0]);
        }
    // A flat source has no range of its own, so the spread must come from the noise.
    EXPECT_GT(hi - lo, 20);
    StageImage b = Apply(grey, Effect(kEffectNoise, {1, 1, 0, 4}));
    // Counts whole pixels, at most one each; more than 2048 of the 4096 must change.
    int differ = 0;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) differ += a.At(x, y) != b.At(x, y);
    EXPECT_GT(differ, 64 * 64 / 2);
}

TEST_F(EffectTest, NoiseDarkenNeverBrightensAndLightenNeverDarkens) {
    // White can only get darker and black only lighter, so each count measures one direction. Both
    // are taken over 64 * 64 * 3 = 12288 channel samples.
    const auto white = Solid(255), black = Solid(0);
    StageImage darker = Apply(white, Effect(kEffectNoise, {1, 0, 3, 1}));
    StageImage lighter = Apply(black, Effect(kEffectNoise, {1, 0, 4, 1}));
    int darkened = 0, lightened = 0;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c) {
                darkened += darker.Channel(x, y, c) < 250;
                lightened += lighter.Channel(x, y, c) > 5;
            }
    EXPECT_GT(darkened, 1000);
    EXPECT_GT(lightened, 1000);
}

TEST_F(EffectTest, TintAtItsDefaultsChangesNothing) {
    const auto chart = Chart();
    EXPECT_TRUE(Unchanged(Apply(chart, Effect(kEffectColorTint, {0, 0, 0, 1}, 0.0f, 1.0f)), chart, 2));
    StageImage brighter = Apply(chart, Effect(kEffectColorTint, {0, 0, 0, 1}, 0.2f, 1.0f));
    // Samples x = 47 in the grey band, whose source value is 128. A fifth of the 255 range is 51,
    // so asking for 40 leaves some slack.
    EXPECT_GT(brighter.Channel(uint32_t(ChartCentre(4)), 32, 0), 128 + 40);
}

TEST_F(EffectTest, DesaturateGreyUnchangedAndThreshold) {
    const auto chart = Chart();
    StageImage grey = Apply(chart, Effect(kEffectDesaturate, {0, 0, 0, 1}));
    StageImage same = Apply(chart, Effect(kEffectDesaturate, {1, 0, 0, 1}));
    // The same chart with a cut at 0.5. Comparing the level set with {0, 255} demands that no
    // value in between appears and that both ends do occur.
    StageImage bw = Apply(chart, Effect(kEffectDesaturate, {0, 1, 0.5f, 1}));
    EXPECT_TRUE(Unchanged(same, chart, 2));
    std::set<int> levels;
    for (uint32_t y = 0; y < 64; y += 7)
        for (uint32_t x = 0; x < 64; ++x) {
            const Pixel g = grey.At(x, y);
            EXPECT_NEAR(g[0], g[1], 1);
            EXPECT_NEAR(g[1], g[2], 1);
            for (int c = 0; c < 3; ++c) levels.insert(bw.Channel(x, y, c));
        }
    EXPECT_EQ(levels, (std::set<int>{0, 255}));
}

TEST_F(EffectTest, SepiaOrdersTheChannelsInBothPasses) {
    std::vector<gpu::test::RecordedView> rec;
    StageImage img = Apply(Chart(), Effect(kEffectSepia, {0, 0, 1, 1}), &rec);
    for (uint32_t y = 0; y < 64; y += 5)
        for (uint32_t x = 0; x < 64; ++x) {
            const Pixel p = img.At(x, y);
            // The chart has a band of (40, 40, 200), so the order red >= green >= blue has to be
            // made by the effect and can't be inherited from the picture.
            EXPECT_GE(p[0], p[1]);
            EXPECT_GE(p[1], p[2]);
        }
    ASSERT_EQ(rs().GetUsedEffects().size(), 1u);
    // The effect is still in the used list after the frame, so its first view can be matched
    // against the record. The two draws are counted over that view and the next one.
    const gpu::ViewId v = rs().GetUsedEffects()[0]->GetFirstView();
    int passes = 0;
    for (const auto& view : rec)
        if (view.view == v || view.view == v + 1) passes += int(view.draws.size());
    EXPECT_EQ(passes, 2);
}

TEST_F(EffectTest, FilmicRisesAndKeepsBlack) {
    // Steps of 4 give 0 to 252, which fits a byte without wrapping and leaves the ramp strictly
    // rising.
    const auto ramp = Make([](int x, int) { return Rgba{uint8_t(x * 4), uint8_t(x * 4), uint8_t(x * 4), 255}; });
    StageImage img = Apply(ramp, Effect(kEffectFilmic, {0, 0, 1, 1}));
    EXPECT_LE(img.Channel(0, 32, 0), 2);
    // Equal neighbours are accepted, as a curve may flatten at its ends; the check after this one
    // rules out a curve that is flat throughout.
    for (uint32_t x = 1; x < 64; ++x) EXPECT_GE(img.Channel(x, 32, 0), img.Channel(x - 1, 32, 0));
    EXPECT_GT(img.Channel(63, 32, 0), img.Channel(16, 32, 0) + 50);
}

// Centre x of the channel's bright columns along row 32.
float BrightCentre(const StageImage& img, int channel) {
    // A mean of x weighted by brightness, so it can fall between pixels. Lit columns 30 to 33 give
    // 31.5, and a black row gives -1 instead of a division by zero.
    float sum = 0, weight = 0;
    for (uint32_t x = 0; x < 64; ++x) {
        const float v = float(img.Channel(x, 32, channel));
        sum += v * float(x);
        weight += v;
    }
    return weight > 0 ? sum / weight : -1.0f;
}

TEST_F(EffectTest, ChromaticAberrationMovesRedAndBlueApart) {
    const auto line = Make([](int x, int) { return x >= 30 && x < 34 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255}; });
    StageImage img = Apply(line, Effect(kEffectChromaticAberration, {0.1f, 0, -0.1f, 0}));
    const float g = BrightCentre(img, 1), r = BrightCentre(img, 0), b = BrightCentre(img, 2);
    EXPECT_NEAR(g, 31.5f, 0.5f);
    // An offset of 0.1 of the 64 pixel width is 6.4 pixels. The absolute values accept either
    // direction, and the negative product below requires red and blue to lie on opposite sides of
    // green.
    EXPECT_NEAR(std::fabs(r - g), 6.4f, 1.5f);
    EXPECT_NEAR(std::fabs(b - g), 6.4f, 1.5f);
    EXPECT_LT((r - g) * (b - g), 0.0f);
}

TEST_F(EffectTest, VhsOffIsIdentityScanLinesAndVignette) {
    const auto chart = Chart();
    EXPECT_TRUE(Unchanged(Apply(chart, Effect(kEffectVHS, {0, 0, 0, 0}, 0, 0)), chart, 4));
    StageImage lines = Apply(chart, Effect(kEffectVHS, {0, 0, 0, 0}, 0, 1));
    int differing = 0;
    // Column 10 lies wholly in the first band, so the source is constant down it and each step
    // between rows is made by the effect. More than 50 of the 63 neighbouring pairs must differ.
    for (uint32_t y = 1; y < 64; ++y) differing += std::abs(lines.Channel(10, y, 0) - lines.Channel(10, y - 1, 0)) > 4;
    EXPECT_GT(differing, 50);
    const auto grey = Solid(200);
    StageImage vignette = Apply(grey, Effect(kEffectVHS, {0, 0, 0, 1}, 0, 0));
    for (auto [x, y] : {std::pair{0u, 0u}, {63u, 0u}, {0u, 63u}, {63u, 63u}})
        EXPECT_LT(vignette.Channel(x, y, 0) + 20, vignette.Channel(32, 32, 0));
}

TEST_F(EffectTest, PixelateMakesUniformBlocks) {
    const auto checker = Make([](int x, int y) {
        const uint8_t v = (x + y) % 2 ? 255 : 0;
        return Rgba{v, v, v, 255};
    });
    StageImage blocks = Apply(checker, Effect(kEffectPixelate, {8, 0, 1, 1}));
    // Compares each 8 x 8 block with its own top left pixel. The checker changes at every pixel,
    // so an untouched picture would already fail at (1, 0).
    for (uint32_t by = 0; by < 64; by += 8)
        for (uint32_t bx = 0; bx < 64; bx += 8)
            for (uint32_t y = by; y < by + 8; ++y)
                for (uint32_t x = bx; x < bx + 8; ++x) ASSERT_EQ(blocks.At(x, y), blocks.At(bx, by)) << x << ", " << y;
    // Blocks of one pixel have nothing to merge, so the picture must survive.
    EXPECT_TRUE(Unchanged(Apply(checker, Effect(kEffectPixelate, {1, 0, 1, 1})), checker, 2));
}

TEST_F(EffectTest, WaveShiftsRowsByStrength) {
    const auto stripes = Make([](int x, int) { return (x / 8) % 2 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255}; });
    EXPECT_TRUE(Unchanged(Apply(stripes, Effect(kEffectDistortion, {0, 64, 0.5f, 1})), stripes, 2));
    StageImage waved = Apply(stripes, Effect(kEffectDistortion, {0.05f, 64, 0.5f, 1}));
    // Collects the first dark to light crossing of each row. In the source that is x = 8 on every
    // row, so three or more distinct columns mean that rows moved by different amounts.
    std::set<int> edges;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 1; x < 64; ++x)
            if (waved.Channel(x - 1, y, 0) < 128 && waved.Channel(x, y, 0) >= 128) {
                edges.insert(int(x));
                break;
            }
    EXPECT_GE(edges.size(), 3u);
}

TEST_F(EffectTest, BlitPassKeepsThePictureUpright) {
    const auto split = Make([](int, int y) { return y < 32 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255}; });
    StageImage img = Apply(split, Effect(kEffectPixelate, {1, 0, 1, 1}));
    EXPECT_TRUE(Unchanged(img, split, 2));
    // Checks the top row against a literal colour, so the orientation is pinned without going
    // through Source. A flipped picture would show blue here.
    EXPECT_TRUE(Near(img.At(5, 0), {255, 0, 0, 255}));
}

// ---- Plumbing

TEST_F(EffectTest, ResizeRemakesTheChainOnce) {
    Frame({Effect(kEffectBloom, {1, 0.7f, 1, 1})});
    SetStage(1000, 600);
    m_stageW = 1000;
    m_stageH = 600;
    // After the frame and the resize the effect sits in the free list, where it can be inspected.
    // No frame is drawn before the sizes are read, so the resize itself must have remade the
    // targets.
    ASSERT_EQ(rs().GetFreeEffects().size(), 1u);
    FullScreenEffect* bloom = rs().GetFreeEffects()[0];
    // Each level halves the one before and rounds down: 125 becomes 62 and 75 becomes 37.
    const int32_t want[4][2] = {{500, 300}, {250, 150}, {125, 75}, {62, 37}};
    for (int k = 0; k < 4; ++k) {
        int32_t w = 0, h = 0;
        bloom->GetTargetSize(k, w, h);
        EXPECT_EQ(w, want[k][0]);
        EXPECT_EQ(h, want[k][1]);
    }
    // Later frames keep the same targets.
    gpu::FrameBufferHandle before = bloom->GetSource();
    Frame({Effect(kEffectBloom, {1, 0.7f, 1, 1})});
    // An equal handle after another frame shows that the targets were reused and not created
    // again.
    EXPECT_EQ(bloom->GetSource(), before);
    EXPECT_EQ(bloom->GetWidth(), 1000);
}

TEST_F(EffectTest, BlurLevelsAndAmounts) {
    const int32_t red = SolidTexture(255, 0, 0);
    const int32_t q = Quad(16, 16);
    std::vector<gpu::test::RecordedView> rec;
    Frame({Effect(kEffectBlur, {0, 0, 1, 1}), Sprite(q, red, 32, 32)}, false, &rec);
    EXPECT_TRUE(EffectDraws(rec).size() == 1u); // only the sprite, in the last view
    // The effect makes no draws at amount 0, yet its views are still taken, and drawing carries on
    // in its last view.
    EXPECT_EQ(rs().GetCurrentView(), rs().GetUsedEffects()[0]->GetLastView());

    struct Case {
        float amount;
        size_t draws;
        float spread;
    };
    // The larger amount takes two more draws but a smaller spread, so neither number alone
    // describes the blur. Every draw of a frame must carry the same spread.
    for (const Case& c : {Case{0.2f, 6, 1.6f}, Case{0.3f, 8, 0.3f}}) {
        Frame({Effect(kEffectBlur, {c.amount, 0, 1, 1})}, false, &rec);
        const auto draws = EffectDraws(rec);
        EXPECT_EQ(draws.size(), c.draws) << c.amount;
        for (const auto& d : draws) {
            const std::vector<float>* u = Uniform(d, "u_amount");
            ASSERT_NE(u, nullptr);
            EXPECT_FLOAT_EQ((*u)[0], c.spread);
        }
    }
}

TEST_F(EffectTest, NoiseBlendSevenWritesWithoutBlendingAndAlphaZeroSubmitsNothing) {
    std::vector<gpu::test::RecordedView> rec;
    Frame({Effect(kEffectNoise, {1, 0, 7, 0})}, false, &rec);
    auto draws = EffectDraws(rec);
    ASSERT_EQ(draws.size(), 1u);
    // The state must equal the default exactly, so a single blend bit added to it fails the test.
    EXPECT_EQ(draws[0].state, gpu::STATE_DEFAULT);
    Frame({Effect(kEffectNoise, {0, 0, 1, 0})}, false, &rec);
    EXPECT_TRUE(EffectDraws(rec).empty());
}

// The time source is a plain function pointer and can't capture anything, so the fake clock's
// value is a global.
uint64_t g_now = 0;
uint64_t FakeNow() { return g_now; }

TEST_F(EffectTest, VhsTimeCountsFrames) {
    // The fake source has to be in place before Init, so that the manager's starting point and its
    // later updates read the same clock.
    SetTimeSource(&FakeNow);
    g_now = 1000;
    root->timeManager->Init();
    for (int i = 0; i < 7; ++i) {
        g_now += 50'000'000;
        root->timeManager->Update();
    }
    const float t = root->timeManager->GetTime();
    std::vector<gpu::test::RecordedView> rec;
    Frame({Effect(kEffectVHS, {0, 0, 0, 0}, 0, 0)}, false, &rec);
    // Restored before the first ASSERT, since a failed ASSERT leaves the test at once and would
    // leave the fake clock to later tests.
    SetTimeSource(nullptr);
    const auto draws = EffectDraws(rec);
    ASSERT_EQ(draws.size(), 2u);
    for (const auto& d : draws) {
        const std::vector<float>* u = Uniform(d, "u_time");
        ASSERT_NE(u, nullptr);
        // The divisor is 1/24, so the first component counts whole steps of that length: a t of
        // 0.35 gives trunc(8.4) = 8. The second component is the unrounded time.
        EXPECT_EQ(*u, (std::vector<float>{std::trunc(t / 0.041666668f), t, 0.0f, 0.0f}));
    }
}

TEST_F(EffectTest, FullTransientBufferDropsEffectPassesButNotSprites) {
    const int32_t red = SolidTexture(255, 0, 0);
    const int32_t q = Quad(16, 16);
    // Begins the frame by hand, because the transient space has to be used up between the start of
    // the frame and the submission of the draw list.
    rs().BeginFrame(false);
    // Use up the frame's transient space.
    gpu::VertexLayout layout;
    layout.begin().add(gpu::Attrib::Position, 2, gpu::AttribType::Float).end();
    // Asks for far more vertices than can exist, so the answer is the number that still fits.
    // Allocating exactly that many leaves no room for another vertex of this layout.
    const uint32_t left = gpu::getAvailTransientVertexBuffer(0xFFFFFFFF, layout);
    gpu::TransientVertexBuffer tvb;
    gpu::allocTransientVertexBuffer(&tvb, left, layout);
    const std::vector<DrawItem> items = {Effect(kEffectDesaturate, {0, 0, 0, 1}), Sprite(q, red, 32, 32)};
    rs().SubmitDrawList(items.data(), 2);
    // The record is read before EndFrame. The sprite follows the effect and lands in the effect's
    // last view, so that view is counted apart from the passes before it.
    const auto rec = gpu::test::recordedFrame();
    const gpu::ViewId last = rs().GetUsedEffects()[0]->GetLastView();
    size_t effectPasses = 0, sprites = 0;
    for (const auto& v : rec) {
        if (v.view == last) sprites += v.draws.size();
        else if (v.view >= RenderSystem_Linux::kFirstEffectView) effectPasses += v.draws.size();
    }
    rs().EndFrame();
    EXPECT_EQ(effectPasses, 0u);
    EXPECT_EQ(sprites, 1u);
}

} // namespace

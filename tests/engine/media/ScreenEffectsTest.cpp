/*
 * Drives a ScreenEffects object through fades on a hand-cranked clock, so each expected colour can
 * be worked out exactly. The fixture installs the fake clock, builds an app root and creates the
 * effect in that root's pool. Tests then either pass an explicit time to the fade getters or step
 * game time forward and use the getters that take none.
 */
#include <gtest/gtest.h>

#include "engine/core/AppRoot.h"
#include "engine/core/TimeManager.h"
#include "engine/core/TimeSource.h"
#include "engine/media/ScreenEffects.h"

using namespace PL;

namespace {

uint64_t g_now = 0;
uint64_t FakeNow() { return g_now; }

// Steps the root's game time by whole tenths of a second.
void AdvanceTo(TimeManager& time, float seconds) {
    // The slack absorbs float rounding: if ten tenths sum to just under 1.0, the loop stops there
    // instead of taking an eleventh step. The target is an absolute game time, not an amount to
    // add.
    while (time.GetTime() + 1e-4f < seconds) {
        g_now += 100'000'000;
        time.Update();
    }
}

class ScreenEffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetTimeSource(&FakeNow);
        // The counter outlives each test, so it is rewound before Init runs against the fake
        // clock.
        g_now = 1'000'000;
        root = GetEditorAppRoot(true);
        root->timeManager->Init();
        fx = NewObject<ScreenEffects>(root->GetPool());
    }
    void TearDown() override {
        // The effect came from the root's pool, so its handle is dropped before the root's.
        fx = Handle<ScreenEffects>();
        root = Handle<AppRoot>();
        UnregisterAppRoot(0);
        SetTimeSource(nullptr);
    }
    static ::testing::AssertionResult Is(const Color& got, const Color& want) {
        if (ColorsEqual(got, want)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "(" << got.r << ", " << got.g << ", " << got.b << ", " << got.a
                                             << ") want (" << want.r << ", " << want.g << ", " << want.b << ", "
                                             << want.a << ")";
    }

    Handle<AppRoot> root;
    Handle<ScreenEffects> fx;
};

TEST_F(ScreenEffectsTest, InitClearsTheConstructorsWhite) {
    EXPECT_TRUE(Is(fx->GetStartColor(), {0, 0, 0, 0}));
    EXPECT_TRUE(Is(fx->GetTargetColor(), {0, 0, 0, 0}));
    EXPECT_FLOAT_EQ(fx->GetDuration(), 0.0f);
    EXPECT_FALSE(fx->GetMask().IsValid());
    EXPECT_FALSE(fx->IsReverse());
    EXPECT_FALSE(fx->IsAnimateTint());
}

TEST_F(ScreenEffectsTest, FadeCases) {
    struct Case {
        const char* what;
        Color target;
        float duration;
        float at;
        Color want;
    };
    const Case cases[] = {
        {"duration 0 applies at once", {1, 0, 0, 1}, 0.0f, 0.0f, {1, 0, 0, 1}},
        {"half-way to black from nothing", {0, 0, 0, 1}, 2.0f, 1.0f, {0, 0, 0, 0.5f}},
        {"fading in keeps the target's hue", {1, 0, 0, 1}, 2.0f, 1.0f, {1, 0, 0, 0.5f}},
        {"nothing to transparent runs from opaque", {0, 1, 0, 0}, 2.0f, 1.0f, {0, 1, 0, 0.5f}},
        {"after the end the target stays", {0, 0, 1, 1}, 1.0f, 5.0f, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        // Without this, the previous case's colour would be the start of the next fade.
        fx->Reset();
        const float start = root->timeManager->GetTime();
        // With nothing showing, the fade starts from the target's own hue: red at alpha 0 gives
        // {1, 0, 0, 0.5} half-way, where a blend from clear black would give {0.5, 0, 0, 0.5}.
        fx->StartFade(Handle<ImageAsset>(), 0, 0, c.target, c.duration);
        EXPECT_TRUE(Is(fx->GetFadeColor(start + c.at), c.want)) << c.what;
    }
}

TEST_F(ScreenEffectsTest, ProgressNearTheEndIsOne) {
    fx->StartFade(Handle<ImageAsset>(), 0, 0, {0, 0, 0, 1}, 2.0f);
    const float start = fx->GetStartTime();
    EXPECT_FLOAT_EQ(fx->GetFadeProgress(start + 1.0f), 0.5f);
    // Plain division would give 0.9999975, outside the float tolerance, so progress must snap to 1
    // this close to the end; 1e-3 before it, 0.9995 must not.
    EXPECT_FLOAT_EQ(fx->GetFadeProgress(start + 2.0f - 5e-6f), 1.0f);
    EXPECT_LT(fx->GetFadeProgress(start + 2.0f - 1e-3f), 1.0f);
    EXPECT_FLOAT_EQ(fx->GetFadeProgress(start + 3.0f), 1.0f);
}

TEST_F(ScreenEffectsTest, RestartHalfWayStartsFromTheColourShown) {
    fx->StartFade(Handle<ImageAsset>(), 0, 0, {0, 0, 0, 1}, 2.0f);
    AdvanceTo(*root->timeManager, 1.0f);
    const Color shown = fx->GetFadeColor();
    EXPECT_NEAR(shown.a, 0.5f, 1e-3f);
    // From a cleared state this transparent target would start at opaque white, so matching the
    // half-black shown proves the running fade is picked up without a jump.
    fx->StartFade(Handle<ImageAsset>(), 0, 0, {1, 1, 1, 0}, 2.0f);
    EXPECT_TRUE(Is(fx->GetStartColor(), shown));
    EXPECT_TRUE(Is(fx->GetFadeColor(), shown));
}

TEST_F(ScreenEffectsTest, MaskAndFlagsAreKeptAndResetClearsThem) {
    Handle<ImageAsset> mask = NewObject<ImageAsset>(root->GetPool());
    fx->StartFade(mask, 1, 1, {0, 0, 0, 1}, 1.0f);
    EXPECT_TRUE(fx->GetMask() == mask);
    EXPECT_TRUE(fx->IsReverse());
    EXPECT_TRUE(fx->IsAnimateTint());
    fx->Reset();
    EXPECT_FALSE(fx->GetMask().IsValid());
    EXPECT_FALSE(fx->IsReverse());
    EXPECT_TRUE(Is(fx->GetFadeColor(), {0, 0, 0, 0}));
}

} // namespace

// Fade Screen and Shake Screen in a play root with stepped time: when each
// half of a fade starts, what the screen shows after, and the temporary
// shake object.
#include <gtest/gtest.h>

#include <string>

#include "engine/actions/FadeScreenAction.h"
#include "engine/core/TimeManager.h"
#include "engine/media/ScreenEffects.h"
#include "engine/scene/ScreenShakeComponent.h"
#include "support/ActionHarness.h"

namespace PL {
namespace {

using test::Add;
using test::PlayHarness;
using test::Starts;

// Runs fades and a shake inside a play harness that steps time frame by frame, then reads the
// result from the root's screen effects or from the scene's objects. Each test builds an action
// list, usually ends it with a probe called "after", starts it through the monitor and steps
// frames. The frame in which the probe starts tells when the action before it let the list go on.
// Times are compared as differences on the clock the list runs on, with margins for whole frames.
constexpr Color kBlack{0.0f, 0.0f, 0.0f, 1.0f};

void ExpectColour(const Color& c, const Color& expected) {
    EXPECT_NEAR(c.r, expected.r, 1e-4f);
    EXPECT_NEAR(c.g, expected.g, 1e-4f);
    EXPECT_NEAR(c.b, expected.b, 1e-4f);
    EXPECT_NEAR(c.a, expected.a, 1e-4f);
}

class ScreenActionsTest : public ::testing::Test {
protected:
    Handle<FadeScreenAction> Fade(const Handle<ActionSequence>& s, int32_t type, double duration, Color colour) {
        Handle<FadeScreenAction> fade = Add<FadeScreenAction>(s);
        fade->fadeType = type;
        fade->duration = ValueField::Constant(duration);
        fade->colour = colour;
        return fade;
    }
    double ClockTime(uint64_t clock = 0) { return h.Time().GetClockTime(clock).time; }
    ScreenEffects& Effects() { return *h.root->screenEffects; }
    // Gives an empty handle when no object has that name, so callers test both presence and
    // absence with IsValid(). Objects may lack a name, hence the check before the string is
    // compared.
    Handle<GameObject> FindNamed(const char* name) {
        for (const Handle<GameObject>& object : h.scene->GetObjects())
            if (object->GetName().IsValid() && object->GetName()->Str() == name) return object;
        return {};
    }

    PlayHarness h;
};

TEST_F(ScreenActionsTest, FadeOutIsDoneAfterItsDurationAndLeavesTheColour) {
    Handle<ActionSequence> s = h.NewSequence();
    const Color red{1.0f, 0.0f, 0.0f, 1.0f};
    Fade(s, FadeScreenAction::kFadeOut, 1.0, red);
    PlayHarness::AddProbe(s, "after");
    const double start = ClockTime();
    h.Monitor().Run(s, h.AddObject());
    while (Starts("after") == 0 && ClockTime() - start < 3.0) h.Frame();
    // Time advances in whole frames, so the end can fall a little after 1.0 but not before it;
    // 1e-4 absorbs rounding.
    EXPECT_GE(ClockTime() - start, 1.0 - 1e-4);
    EXPECT_LT(ClockTime() - start, 1.2);
    // Further frames after the action is done show that the colour stays rather than being dropped
    // with the action.
    h.Frames(5);
    ExpectColour(Effects().GetFadeColor(), red);
}

TEST_F(ScreenActionsTest, FadeOutFadeInTurnsBackAfterTheHoldAndIsDoneAfterBothHalves) {
    Handle<ActionSequence> s = h.NewSequence();
    Handle<FadeScreenAction> fade = Fade(s, FadeScreenAction::kFadeOutIn, 1.0, kBlack);
    // The duration counts for each half: 1.0 out plus 0.5 hold puts the turn at 1.5, and 1.0 back
    // puts the end at 2.5. The limits below come from these sums.
    fade->hold = ValueField::Constant(0.5);
    PlayHarness::AddProbe(s, "after");
    const double start = ClockTime();
    h.Monitor().Run(s, h.AddObject());
    double turned = -1.0, done = -1.0;
    // The 4.0 s cap ends the loop if the fade never finishes; done is then still -1 and the checks
    // below fail instead of the test hanging.
    while (done < 0.0 && ClockTime() - start < 4.0) {
        h.Frame();
        // Taken once, in the first frame that shows the second half, because turned is no longer
        // negative afterwards.
        if (turned < 0.0 && fade->secondHalfStarted) {
            turned = ClockTime() - start;
            EXPECT_TRUE(Effects().IsReverse());
            ExpectColour(Effects().GetTargetColor(), Color{0.0f, 0.0f, 0.0f, 0.0f});
            ExpectColour(Effects().GetStartColor(), kBlack);
        }
        if (Starts("after") == 1) done = ClockTime() - start;
    }
    // The first update after 1.5 s.
    EXPECT_GT(turned, 1.5);
    EXPECT_LT(turned, 1.6 + 1e-4);
    EXPECT_GE(done, 2.5 - 1e-4);
    EXPECT_LT(done, 2.7);
    // The way back began in the frame after 1.5 s, so it ends a frame later.
    h.Frames(2);
    ExpectColour(Effects().GetFadeColor(), Color{0.0f, 0.0f, 0.0f, 0.0f});
}

TEST_F(ScreenActionsTest, FadeInAfterAFadeOutToBlackRunsToTransparentBlack) {
    Handle<ActionSequence> s = h.NewSequence();
    Fade(s, FadeScreenAction::kFadeOut, 0.0, kBlack);
    // The white given here must not show up: the expected start is the black left by the fade
    // before it, and the target is that black with alpha 0.
    Handle<FadeScreenAction> in = Fade(s, FadeScreenAction::kFadeIn, 1.0, Color{1.0f, 1.0f, 1.0f, 1.0f});
    h.Monitor().Run(s, h.AddObject());
    // Three frames are few enough to look at both ends while the fade is under way; the twelve
    // after that let it finish.
    h.Frames(3);
    ExpectColour(Effects().GetStartColor(), kBlack);
    ExpectColour(Effects().GetTargetColor(), Color{0.0f, 0.0f, 0.0f, 0.0f});
    h.Frames(12);
    ExpectColour(Effects().GetFadeColor(), Color{0.0f, 0.0f, 0.0f, 0.0f});
}

TEST_F(ScreenActionsTest, OutAndInEndsClearOnAClockBehindTheGameTime) {
    // A clock added later runs behind the root's game time.
    h.Frames(10);
    const uint64_t clock = 5;
    h.Time().AddClock(clock);
    h.Frame();
    // The gap must exceed the 0.5 s of one half, so that a fade mixing the two times would be off
    // by more than a whole half.
    ASSERT_LT(ClockTime(clock) + 0.5, h.Time().GetTime());
    Handle<ActionSequence> s = h.NewSequence();
    Fade(s, FadeScreenAction::kFadeOutIn, 0.5, kBlack);
    PlayHarness::AddProbe(s, "after");
    h.Monitor().Run(s, h.AddObject(clock));
    h.Frames(20);
    EXPECT_EQ(Starts("after"), 1u);
    ExpectColour(Effects().GetFadeColor(), Color{0.0f, 0.0f, 0.0f, 0.0f});
}

TEST_F(ScreenActionsTest, OutAndInWithoutDurationEndsClearOneFrameLater) {
    Handle<ActionSequence> s = h.NewSequence();
    Handle<FadeScreenAction> fade = Fade(s, FadeScreenAction::kFadeOutIn, 0.0, kBlack);
    PlayHarness::AddProbe(s, "after");
    h.Monitor().Run(s, h.AddObject());
    // Covered at once, and not done before the way back has started.
    EXPECT_FALSE(fade->IsDone());
    ExpectColour(Effects().GetFadeColor(), kBlack);
    h.Frame();
    EXPECT_TRUE(fade->secondHalfStarted);
    ExpectColour(Effects().GetFadeColor(), Color{0.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(Starts("after"), 1u);
}

TEST_F(ScreenActionsTest, ShakeWithWaitHoldsUntilTheShakeEndsThenItsObjectIsGone) {
    const uint64_t length = h.scene->variables->SetValue("shakeLength", 0.5);
    Handle<ActionSequence> s = h.NewSequence();
    Handle<ScreenShakeAction> shake = Add<ScreenShakeAction>(s);
    shake->wait = 1;
    // Bound to the variable through the value SetValue returned, so that the change made while the
    // shake runs could reach it if the duration were read again.
    shake->duration.Set(length, 0, h.pool, 0.0);
    shake->amplitude = ValueField::Constant(8.0);
    PlayHarness::AddProbe(s, "after");
    h.Monitor().Run(s, h.AddObject());
    h.Frame();
    // Read once at Start: a later change leaves the running shake alone.
    h.scene->variables->SetValue("shakeLength", 10.0);
    ASSERT_TRUE(shake->shake.IsValid());
    EXPECT_FALSE(shake->shake->duration.IsBound());
    // Still 0.5 although the variable now holds 10.0: the component got the number, not the
    // binding.
    EXPECT_EQ(shake->shake->duration.Evaluate(h.pool), 0.5);
    h.Frame();
    EXPECT_TRUE(FindNamed("Camera Shake Effect").IsValid());
    int frames = 0;
    // The object has to exist in each frame until the list moves on. Two frames have already run,
    // so the 3 to 8 counted here mean 5 to 10 in all.
    while (Starts("after") == 0 && frames < 30) {
        EXPECT_TRUE(FindNamed("Camera Shake Effect").IsValid());
        h.Frame();
        ++frames;
    }
    EXPECT_EQ(Starts("after"), 1u);
    EXPECT_GE(frames, 3);
    EXPECT_LE(frames, 8);
    h.Frame();
    EXPECT_FALSE(FindNamed("Camera Shake Effect").IsValid());
    EXPECT_FALSE(shake->effectObject.IsValid());
}

} // namespace
} // namespace PL

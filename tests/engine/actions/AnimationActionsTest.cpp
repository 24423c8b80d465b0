// Animate and Control Animation in a play root: the Animation components the
// action places and removes, and the commands over every animating component
// of an object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actions/AnimateAction.h"
#include "engine/actions/SetCurrentObjectAction.h"
#include "engine/scene/AnimationComponent.h"
#include "engine/scene/FlipbookComponent.h"
#include "engine/scene/FrameAnimationComponent.h"
#include "engine/variables/VariableDatabase.h"
#include "support/ActionHarness.h"

namespace PL {
namespace {

using test::Add;
using test::PlayHarness;

// Counts the components of one type code on the object into a fresh list, so the tests can see one
// being placed and later removed without holding a handle to it.
size_t AnimationCount(const Handle<GameObject>& object) {
    std::vector<Handle<GameComponent>> found;
    object->GetComponentsOfType(AnimationComponent::kTypeCode, found);
    return found.size();
}

class AnimateActionTest : public ::testing::Test {
protected:
    // Animate the target's X from 0 to 50 over the duration.
    Handle<AnimateAction> AddAnimate(const Handle<ActionSequence>& s, uint64_t target, double seconds, bool wait) {
        // The action is returned with its fields already set, and callers change mode or flags on
        // the handle before they run the sequence.
        Handle<AnimateAction> animate = Add<AnimateAction>(s);
        animate->target->SetValue(target);
        animate->duration = ValueField::Constant(seconds);
        animate->startValue = ValueField::Constant(0.0);
        animate->endValue = ValueField::Constant(50.0);
        animate->waitFlag = wait ? 1 : 0;
        return animate;
    }

    // Googletest builds a new fixture for each test, so every test starts with its own harness and
    // objects.
    PlayHarness h;
};

// Even with no duration the work goes through a component: it is present right after Run, and the
// end value, the removal and the start of the waiting probe are checked only after frames have
// passed.
TEST_F(AnimateActionTest, DurationZeroAppliesTheEndValueAndIsDoneAtTheNextUpdate) {
    Handle<GameObject> object = h.AddObject();
    Handle<ActionSequence> s = h.NewSequence();
    AddAnimate(s, GameObjectReference::kThis, 0.0, true);
    PlayHarness::AddProbe(s, "after");
    h.Monitor().Run(s, object);
    EXPECT_EQ(AnimationCount(object), 1u);
    h.Frames(2);
    EXPECT_FLOAT_EQ(object->GetWorldPosition().x, 50.0f);
    EXPECT_EQ(AnimationCount(object), 0u);
    EXPECT_EQ(test::Starts("after"), 1u);
}

// The target reference is set to none here, so the carrier has to come from the owner id stored in
// the variable reference.
TEST_F(AnimateActionTest, VariableModeAnimatesTheOwnersVariableOnTheOwner) {
    Handle<GameObject> owner = h.AddObject();
    const uint64_t level = owner->GetVariables()->SetValue("level", 0.0);
    Handle<ActionSequence> s = h.NewSequence();
    Handle<AnimateAction> animate = AddAnimate(s, GameObjectReference::kNone, 0.5, true);
    animate->mode = 1;
    animate->targetVariable.Set(level, owner->GetUniqueId(), h.pool, 0.0);
    PlayHarness::AddProbe(s, "after");
    h.Monitor().Run(s, owner);
    EXPECT_EQ(AnimationCount(owner), 1u);
    EXPECT_EQ(animate->GetCarrierId(), owner->GetUniqueId());
    h.Frames(3);
    // The midway value is only bounded, 0 < value < 50, so the test does not depend on the exact
    // frame step. It must still fall inside the 0.5 second duration, which eight frames in all
    // then have to cover.
    const double midway = owner->GetVariables()->GetValue(level);
    EXPECT_GT(midway, 0.0);
    EXPECT_LT(midway, 50.0);
    h.Frames(5);
    EXPECT_DOUBLE_EQ(owner->GetVariables()->GetValue(level), 50.0);
    EXPECT_EQ(AnimationCount(owner), 0u);
    EXPECT_EQ(test::Starts("after"), 1u);
}

TEST_F(AnimateActionTest, ASecondStartLeavesTheFirstComponentPlaying) {
    Handle<GameObject> object = h.AddObject();
    Handle<ActionSequence> s = h.NewSequence();
    Handle<AnimateAction> animate = AddAnimate(s, GameObjectReference::kThis, 5.0, false);
    h.Monitor().Run(s, object);
    // Copy the handle before the second Start, because that call replaces placed with the newer
    // component.
    Handle<AnimationComponent> first = animate->placed;
    h.Frame();
    // Start is called directly here, not through the monitor's Run, so the context that "this"
    // resolves against must be pushed by hand and popped again afterwards.
    h.Monitor().PushContext(ActionMonitor::MakeContext(object));
    animate->Start();
    h.Monitor().PopContext();
    EXPECT_EQ(AnimationCount(object), 2u);
    EXPECT_NE(animate->placed, first);
    // The five second duration keeps the first component short of its natural end, so if it
    // stopped here the second Start would be the cause.
    EXPECT_TRUE(first->IsRunning());
    h.Frames(3);
    EXPECT_TRUE(first->IsRunning());
}

TEST_F(AnimateActionTest, ADisabledTargetWaitsUnlessAnimatedWhenDisabled) {
    for (bool whenDisabled : {false, true}) {
        SCOPED_TRACE(whenDisabled ? "animate when disabled" : "plain");
        // The probe log outlives one pass of the loop. Without clearing it, a start recorded in
        // one pass would be counted in the next.
        test::ProbeLog().clear();
        Handle<GameObject> object = h.AddObject();
        object->enabled = 0;
        Handle<ActionSequence> s = h.NewSequence();
        // The target is named by id because the sequence runs on another, enabled object. Only the
        // target is disabled, so a delay cannot come from the sequence's owner.
        AddAnimate(s, object->GetUniqueId(), 0.2, true)->animateWhenDisabled = whenDisabled ? 1 : 0;
        PlayHarness::AddProbe(s, "after");
        h.Monitor().Run(s, h.AddObject());
        h.Frames(6);
        // The action waits for its animation, so one probe start means the animation finished and
        // zero means it is still held back.
        EXPECT_EQ(test::Starts("after"), whenDisabled ? 1u : 0u);
        if (whenDisabled) continue;
        // In the plain pass the held animation is kept, not dropped: enabling the object lets it
        // run to 50 and releases the waiting probe.
        object->enabled = 1;
        h.Frames(6);
        EXPECT_EQ(test::Starts("after"), 1u);
        EXPECT_FLOAT_EQ(object->GetWorldPosition().x, 50.0f);
    }
}

// The carrier is kept from Start: "current object" names nothing once the
// pass that set it is over, and the finished component must still go.
TEST_F(AnimateActionTest, TheComponentLeavesTheCarrierEvenWhenTheReferenceNoLongerNamesIt) {
    Handle<GameObject> a = h.AddObject();
    Handle<ActionSequence> s = h.NewSequence();
    Handle<SetCurrentObjectAction> setCurrent = Add<SetCurrentObjectAction>(s);
    setCurrent->target = GameObjectReference::Create(a->GetUniqueId(), h.pool);
    AddAnimate(s, GameObjectReference::kCurrent, 0.5, false);
    // The sequence runs on a fresh object, so a component on the first object can only have come
    // through the current object reference.
    h.Monitor().Run(s, h.AddObject());
    EXPECT_EQ(AnimationCount(a), 1u);
    h.Frames(10);
    EXPECT_EQ(AnimationCount(a), 0u);
    EXPECT_EQ(s->GetIndex(), -1);
}

// The wait flag and the one second duration have no effect without a target: the probe has started
// by the time Run returns, with no frame stepped.
TEST_F(AnimateActionTest, NothingToAnimateIsDoneAtOnce) {
    Handle<GameObject> owner = h.AddObject();
    Handle<ActionSequence> s = h.NewSequence();
    AddAnimate(s, GameObjectReference::kNone, 1.0, true);
    PlayHarness::AddProbe(s, "after");
    h.Monitor().Run(s, owner);
    EXPECT_EQ(test::Starts("after"), 1u);
    EXPECT_EQ(AnimationCount(owner), 0u);
}

class ControlAnimationTest : public ::testing::Test {
protected:
    // Each call runs a new one-action sequence on the object, so "this" is that object. No frame
    // is stepped, so values checked afterwards were changed by the command and not by playback.
    // Clip -1 stands for no clip chosen.
    void Command(const Handle<GameObject>& object, int32_t command, int32_t clip = -1, double frame = 0.0) {
        Handle<ActionSequence> s = h.NewSequence();
        Handle<SetAnimationFrameAction> action = Add<SetAnimationFrameAction>(s);
        action->target->SetValue(GameObjectReference::kThis);
        action->command = command;
        action->clip = clip;
        action->frame = ValueField::Constant(frame);
        h.Monitor().Run(s, object);
    }
    // A frame animation with two clips of four frames, playing clip 0.
    Handle<FrameAnimationComponent> AddClips(const Handle<GameObject>& object) {
        Handle<FrameAnimationComponent> clips = object->AddComponent<FrameAnimationComponent>();
        const int32_t rect = clips->AddRect(FrameAnimationRect{0, 0, 0, 0, 1, 1});
        // Clips are numbered in creation order, so "walk" is 0 and "jump" is 1. All their frames
        // can share one rectangle because the tests look only at indices.
        for (const char* name : {"walk", "jump"}) {
            const int32_t clip = clips->CreateSequence(name);
            for (int i = 0; i < 4; ++i) clips->AddFrame(clip, rect, 0.1f);
        }
        clips->PlaySequence(0);
        return clips;
    }

    PlayHarness h;
};

TEST_F(ControlAnimationTest, CommandsReachEveryAnimatingComponent) {
    Handle<GameObject> object = h.AddObject();
    Handle<FrameAnimationComponent> clips = AddClips(object);
    Handle<AnimationComponent> tween = object->AddComponent<AnimationComponent>();
    tween->duration = ValueField::Constant(10.0);
    tween->Play();
    // Elapsed time is set by hand to give Rewind something to reset.
    tween->elapsed = 2.0f;

    Command(object, SetAnimationFrameAction::kPause);
    // The two components store their state the opposite way round: a paused clip has playing at 0,
    // a paused tween has paused at 1.
    EXPECT_EQ(clips->playing, 0);
    EXPECT_EQ(tween->paused, 1);

    // Rewind: a paused animation goes back to the start and stays paused.
    Command(object, SetAnimationFrameAction::kRewind);
    EXPECT_EQ(clips->currentFrame, 0);
    EXPECT_FLOAT_EQ(tween->elapsed, 0.0f);
    EXPECT_EQ(tween->paused, 1);

    // Play without a clip resumes the current clip where it is.
    clips->currentFrame = 2;
    Command(object, SetAnimationFrameAction::kPlay);
    EXPECT_EQ(clips->playing, 1);
    EXPECT_EQ(clips->currentSequence, 0);
    EXPECT_EQ(clips->currentFrame, 2);
    EXPECT_EQ(tween->paused, 0);

    // Play with a clip starts it from frame 0 while another plays.
    Command(object, SetAnimationFrameAction::kPlay, 1);
    EXPECT_EQ(clips->currentSequence, 1);
    EXPECT_EQ(clips->currentFrame, 0);

    // Set Frame 2.9 is frame 2; the tween is left alone.
    tween->elapsed = 3.0f;
    // Rounding 2.9 would give 3, which is also a valid frame in a four-frame clip (0 to 3), so
    // getting 2 proves truncation.
    Command(object, SetAnimationFrameAction::kSetFrame, -1, 2.9);
    EXPECT_EQ(clips->currentFrame, 2);
    EXPECT_FLOAT_EQ(tween->elapsed, 3.0f);

    // Rewind leaves a stopped animation stopped.
    tween->Stop();
    Command(object, SetAnimationFrameAction::kRewind);
    EXPECT_FALSE(tween->IsRunning());
}

TEST_F(ControlAnimationTest, SetFrameOnAFlipbookOnlyObjectDoesNothing) {
    Handle<GameObject> object = h.AddObject();
    Handle<FlipbookComponent> flipbook = object->AddComponent<FlipbookComponent>();
    flipbook->currentFrame = 3;
    flipbook->paused = 0;
    Command(object, SetAnimationFrameAction::kSetFrame, -1, 1.0);
    EXPECT_EQ(flipbook->currentFrame, 3);
    EXPECT_EQ(flipbook->paused, 0);
    // Pause does reach the flipbook, which shows that the earlier command was ignored because it
    // was Set Frame, not because flipbooks are skipped altogether.
    Command(object, SetAnimationFrameAction::kPause);
    EXPECT_EQ(flipbook->paused, 1);
}

TEST_F(ControlAnimationTest, DescribesWithTheTruncatedFrameAndTheCommand) {
    Handle<GameObject> object = h.AddObject();
    object->SetName("Hero");
    Handle<SetAnimationFrameAction> action = Add<SetAnimationFrameAction>(h.NewSequence());
    EXPECT_STREQ(action->Describe()->CStr(), "Play animation on ???");
    action->target->SetValue(object->GetUniqueId());
    action->command = SetAnimationFrameAction::kSetFrame;
    action->frame = ValueField::Constant(2.9);
    EXPECT_STREQ(action->Describe()->CStr(), "Set animation on Hero to frame 2");
    action->command = 9;
    EXPECT_STREQ(action->Describe()->CStr(), "??? animation on Hero");
}

} // namespace
} // namespace PL

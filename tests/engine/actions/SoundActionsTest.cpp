// Play Sound, Stop Sound and Set Volume against the play root's own sound
// manager without a device: voices end when the test mixes them out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actions/PlaySoundAction.h"
#include "engine/core/TimeManager.h"
#include "engine/sound/SoundManager.h"
#include "support/ActionHarness.h"

namespace PL {
namespace {

using test::Add;
using test::PlayHarness;
using test::SoundPlayHarness;
using test::Starts;

// Runs sound actions in sequences and checks the voices, channels and volumes they leave in the
// sound manager. Play() and Stop() append an action to a sequence, and Run() starts that sequence
// on a new object. From there two separate things move on: Frame() advances the clock and the
// fades, while Mix() consumes the sound itself, so a voice does not end through frames alone. The
// tests compare the voice index an action keeps with the one the manager holds for a channel.
class SoundActionsTest : public ::testing::Test {
protected:
    Handle<PlaySoundAction> Play(const Handle<ActionSequence>& s, const Handle<SoundAsset>& sound, int32_t as) {
        Handle<PlaySoundAction> play = Add<PlaySoundAction>(s);
        play->sound = sound;
        play->playAs = as;
        return play;
    }
    // The wait is switched off here, so a test that wants the sequence held sets it to 1 on the
    // returned action before Run().
    Handle<StopSoundAction> Stop(const Handle<ActionSequence>& s, int32_t category, float fade) {
        Handle<StopSoundAction> stop = Add<StopSoundAction>(s);
        stop->stopCategory = category;
        stop->fade = fade;
        stop->wait = 0;
        return stop;
    }
    // The clock goes to the new object, and a stop that waits measures its time on it.
    void Run(const Handle<ActionSequence>& s, uint64_t clockId = 0) { h.Monitor().Run(s, h.AddObject(clockId)); }

    SoundPlayHarness h;
    // Bound to the manager inside h, so it must stay declared after h: members are initialised in
    // the order of their declaration.
    SoundManager& sm = h.Sound();
};

TEST_F(SoundActionsTest, MusicTwiceCrossFadesOnTheMusicChannel) {
    Handle<ActionSequence> s = h.NewSequence();
    Handle<PlaySoundAction> first = Play(s, h.Tone("a.wav", 5.0), kSoundMusic);
    // The first sound does not hold the sequence, so both start in the same run and the second
    // takes the channel from the first.
    Handle<PlaySoundAction> second = Play(s, h.Tone("b.wav", 5.0), kSoundMusic);
    Run(s);
    h.Frame();
    ASSERT_GE(first->voice, 0);
    ASSERT_GE(second->voice, 0);
    EXPECT_NE(first->voice, second->voice);
    EXPECT_EQ(sm.GetChannelVoice(0), second->voice);
    // From 1 to 0 over 0.5 s.
    EXPECT_FLOAT_EQ(sm.GetVoiceFadeRate(first->voice), 2.0f);
    h.Frames(6);
    EXPECT_EQ(sm.GetVoiceVolume(first->voice), 0.0f);
    EXPECT_EQ(sm.GetVoiceVolume(second->voice), 1.0f);
}

TEST_F(SoundActionsTest, AVoiceLineSharesTheMusicChannelAndOnlyStopMusicStopsIt) {
    Handle<ActionSequence> s = h.NewSequence();
    Handle<PlaySoundAction> music = Play(s, h.Tone("music.wav", 5.0), kSoundMusic);
    Handle<PlaySoundAction> line = Play(s, h.Tone("line.wav", 5.0), kSoundVoice);
    Run(s);
    h.Frame();
    EXPECT_EQ(sm.GetChannelVoice(0), line->voice);
    // The line pushes the music out as a second piece of music would: 1 down to 0 over 0.5 s is 2
    // per second.
    EXPECT_FLOAT_EQ(sm.GetVoiceFadeRate(music->voice), 2.0f);

    Handle<ActionSequence> voiceStop = h.NewSequence();
    // Category 2 leaves the line alone although it was played as a voice, because it sits on
    // channel 0, which category 1 stops.
    Stop(voiceStop, 2, 0.0f);
    Run(voiceStop);
    h.Frame();
    EXPECT_EQ(sm.GetChannelVoice(0), line->voice);

    Handle<ActionSequence> musicStop = h.NewSequence();
    Stop(musicStop, 1, 0.0f);
    Run(musicStop);
    h.Frame();
    // -1 means that the channel has no voice; with a fade of 0 the line is silent straight away
    // too.
    EXPECT_EQ(sm.GetChannelVoice(0), -1);
    EXPECT_EQ(sm.GetVoiceVolume(line->voice), 0.0f);
}

TEST_F(SoundActionsTest, EffectsOnANamedChannelHeadForTheirVolume) {
    const struct {
        float crossFade;
        bool atOnce;
    } cases[] = {{2.0f, false}, {0.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.crossFade);
        // A harness of its own for each case keeps the voices and the "steps" channel of one case
        // out of the next.
        SoundPlayHarness w;
        Handle<ActionSequence> s = w.NewSequence();
        std::vector<Handle<PlaySoundAction>> plays;
        for (const char* name : {"step1.wav", "step2.wav"}) {
            Handle<PlaySoundAction> play = Add<PlaySoundAction>(s);
            play->sound = w.Tone(name, 5.0);
            // The shared name puts both effects on one channel, which is what makes the second
            // replace the first.
            play->customCategory->Set("steps");
            play->crossFade = c.crossFade;
            play->volume = ValueField::Constant(0.25);
            plays.push_back(play);
        }
        w.Monitor().Run(s, w.AddObject());
        w.Frame();
        SoundManager& sounds = w.Sound();
        const int32_t second = plays[1]->voice;
        ASSERT_GE(second, 0);
        EXPECT_EQ(sounds.GetChannelVoice(sounds.GetChannel("steps")), second);
        if (c.atOnce) {
            EXPECT_FLOAT_EQ(sounds.GetVoiceVolume(second), 0.25f);
        } else {
            // The old one fades out from its 0.25 and the new one fades to its
            // volume, both over 2 s.
            EXPECT_FLOAT_EQ(sounds.GetVoiceFadeRate(plays[0]->voice), 0.125f);
            EXPECT_GT(sounds.GetVoiceFadeRate(second), 0.0f);
            // The new voice starts above its target and comes down to 0.25, and its rate is
            // positive all the same: the rate gives the speed and not the direction.
            EXPECT_GT(sounds.GetVoiceVolume(second), 0.25f);
            w.Frames(22);
            EXPECT_FLOAT_EQ(sounds.GetVoiceVolume(second), 0.25f);
            EXPECT_EQ(sounds.GetVoiceVolume(plays[0]->voice), 0.0f);
        }
    }
}

TEST_F(SoundActionsTest, WaitHoldsTheSequenceUntilTheVoiceHasBeenPlayedOut) {
    Handle<ActionSequence> s = h.NewSequence();
    Handle<PlaySoundAction> play = Play(s, h.Tone("short.wav", 0.25), kSoundEffect);
    play->wait = 1;
    PlayHarness::AddProbe(s, "after");
    Run(s);
    // Frames pass without any mixing, so the 0.25 s sound has not moved on and the sequence stays
    // held.
    h.Frames(5);
    EXPECT_EQ(Starts("after"), 0u);
    h.Mix(0.2);
    h.Frame();
    EXPECT_EQ(Starts("after"), 0u);
    // Together with the 0.2 s before, 0.3 s have been mixed, more than the sound's 0.25 s. The
    // frame that follows lets the action notice the end.
    h.Mix(0.1);
    h.Frame();
    EXPECT_EQ(Starts("after"), 1u);
    // Without wait the list goes on at once.
    Handle<ActionSequence> t = h.NewSequence();
    Play(t, h.Tone("long.wav", 5.0), kSoundEffect);
    PlayHarness::AddProbe(t, "free");
    Run(t);
    h.Frame();
    EXPECT_EQ(Starts("free"), 1u);
}

TEST_F(SoundActionsTest, StopMusicScalesItsFadeByTheClockAndWaitsOnThatClock) {
    const uint64_t clock = 77;
    h.Time().AddClock(clock);
    h.Time().SetClockScale(clock, 2.0f);
    Handle<ActionSequence> music = h.NewSequence();
    Handle<PlaySoundAction> play = Play(music, h.Tone("music.wav", 10.0), kSoundMusic);
    Run(music);
    h.Frame();
    Handle<ActionSequence> s = h.NewSequence();
    // The fade of 0.5 times the clock's scale of 2 gives the 1 s fade time checked below, whereas
    // the wait is 0.5 s as read on the clock itself.
    Handle<StopSoundAction> stop = Stop(s, 1, 0.5f);
    stop->wait = 1;
    PlayHarness::AddProbe(s, "after");
    const double started = h.Time().GetClockTime(clock).time;
    Run(s, clock);
    // A fade time of 1 s: from 1 to 0 at 1 per second.
    EXPECT_FLOAT_EQ(sm.GetVoiceFadeRate(play->voice), 1.0f);
    // The channel is given up as soon as the stop starts, while the voice is still fading.
    EXPECT_EQ(sm.GetChannelVoice(0), -1);
    while (Starts("after") == 0 && h.Time().GetClockTime(clock).time - started < 2.0) h.Frame();
    const double elapsed = h.Time().GetClockTime(clock).time - started;
    EXPECT_GT(elapsed, 0.5);
    // The upper bound comes to 0.9 s of clock time, leaving room for the wait to be noticed a
    // little late, as it is tested once a frame.
    EXPECT_LT(elapsed, 0.5 + 2 * 0.2 + 1e-6);
    EXPECT_EQ(Starts("after"), 1u);
}

TEST_F(SoundActionsTest, SetVolumeFollowsABoundVariable) {
    const uint64_t level = h.scene->variables->SetValue("musicLevel", 0.3);
    Handle<ActionSequence> s = h.NewSequence();
    Handle<SetVolumeAction> set = Add<SetVolumeAction>(s);
    set->type = 2;
    set->volume.Set(level, 0, h.pool, 0.0);
    Run(s);
    h.Frame();
    h.Frame();
    EXPECT_FLOAT_EQ(sm.GetCategoryVolume(kSoundMusic), 0.3f);
    EXPECT_FLOAT_EQ(sm.GetCategoryVolume(kSoundEffect), 1.0f);
    // The sequence is not run again, so the new level has to arrive through the binding, within a
    // single frame.
    h.scene->variables->SetValue("musicLevel", 0.7);
    h.Frame();
    EXPECT_FLOAT_EQ(sm.GetCategoryVolume(kSoundMusic), 0.7f);
    EXPECT_STREQ(set->Describe()->CStr(), "Set Music volume to 0.7");
}

TEST_F(SoundActionsTest, WithEveryVoiceBusyPlaySoundIsDoneAtOnce) {
    Handle<SoundAsset> filler = h.Tone("filler.wav", 10.0);
    // The music channel already plays; with no voice free, its new sound
    // cannot start, and the channel's old voice is not this action's.
    Handle<ActionSequence> music = h.NewSequence();
    Play(music, filler, kSoundMusic);
    Run(music);
    h.Frame();
    // The call itself does the work: it takes voices until a negative result says that none is
    // left.
    while (sm.AllocateVoice(filler, kSoundEffect) >= 0) {
    }
    for (int32_t as : {kSoundEffect, kSoundMusic}) {
        SCOPED_TRACE(as);
        test::ProbeLog().clear();
        Handle<ActionSequence> s = h.NewSequence();
        Handle<PlaySoundAction> play = Play(s, h.Tone("late.wav", 1.0), as);
        // Waiting is the hard case: an action that waited for the channel's old voice would hold
        // the sequence for the length of the filler.
        play->wait = 1;
        PlayHarness::AddProbe(s, "after");
        Run(s);
        h.Frame();
        EXPECT_EQ(play->voice, -1);
        EXPECT_EQ(Starts("after"), 1u);
    }
}

TEST_F(SoundActionsTest, DestroyingTheActionLeavesAVoiceItNoLongerOwns) {
    // Made outside a sequence and started by hand, so that resetting this handle destroys the
    // action.
    Handle<PlaySoundAction> play = NewObject<PlaySoundAction>(h.pool);
    play->sound = h.Tone("blip.wav", 0.05);
    play->Start();
    const int32_t voice = play->voice;
    ASSERT_GE(voice, 0);
    h.Mix(0.1);
    sm.Update(); // the ended voice is released
    // The freed index is handed out again, and the action still has that number stored. Ownership
    // therefore cannot be decided by comparing indices.
    const int32_t other = sm.AllocateVoice(h.Tone("other.wav", 5.0), kSoundEffect);
    ASSERT_EQ(other, voice);
    EXPECT_FALSE(play->OwnsVoice());
    // Even when told to wait, an action that has lost its voice is done; otherwise it would wait
    // for a stranger's sound.
    play->wait = 1;
    EXPECT_TRUE(play->IsDone());
    play.Reset();
    EXPECT_TRUE(sm.IsVoicePlaying(other));

    // While it still owns its voice, destroying it stops the sound.
    Handle<PlaySoundAction> owner = NewObject<PlaySoundAction>(h.pool);
    owner->sound = h.Tone("owned.wav", 5.0);
    owner->Start();
    const int32_t owned = owner->voice;
    ASSERT_GE(owned, 0);
    owner.Reset();
    EXPECT_FALSE(sm.IsVoicePlaying(owned));
}

TEST_F(SoundActionsTest, AnEffectWithoutCategoryCannotBeStoppedAndAStoppedClockNeverEndsTheStop) {
    Handle<ActionSequence> effect = h.NewSequence();
    Handle<PlaySoundAction> play = Play(effect, h.Tone("rain.wav", 10.0), kSoundEffect);
    Run(effect);
    h.Frame();
    ASSERT_GE(play->voice, 0);
    // Stops the channel named "", which nothing plays on; still waits its fade.
    Handle<ActionSequence> s = h.NewSequence();
    Handle<StopSoundAction> stop = Stop(s, 0, 0.5f);
    stop->wait = 1;
    PlayHarness::AddProbe(s, "after");
    Run(s);
    h.Frames(4);
    EXPECT_EQ(Starts("after"), 0u);
    // The two groups of frames lie on either side of the 0.5 s fade: after four it is still
    // running, after seven it is over.
    h.Frames(3);
    EXPECT_EQ(Starts("after"), 1u);
    EXPECT_TRUE(sm.IsVoicePlaying(play->voice));
    EXPECT_EQ(sm.GetVoiceVolume(play->voice), 1.0f);

    const uint64_t frozen = 9;
    h.Time().AddClock(frozen);
    // At scale 0 the clock's time stands still, so no number of frames gets a wait on it to its
    // end.
    h.Time().SetClockScale(frozen, 0.0f);
    Handle<ActionSequence> t = h.NewSequence();
    Stop(t, 1, 0.5f)->wait = 1;
    PlayHarness::AddProbe(t, "never");
    Run(t, frozen);
    h.Frames(20);
    EXPECT_EQ(Starts("never"), 0u);
}

} // namespace
} // namespace PL

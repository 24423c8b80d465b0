// Times and speeds that are no usable number (NaN from a 0/0, an infinity, a
// negative time) never hold a game: every timed action and component ends
// within a few frames, leaves no NaN in a position, colour or volume, and
// says once which action and object it was.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/actions/AnimateAction.h"
#include "engine/actions/FadeScreenAction.h"
#include "engine/actions/PlaySoundAction.h"
#include "engine/actions/SelectSnapshotAction.h"
#include "engine/actions/SetEnabledAction.h"
#include "engine/actions/WaitAction.h"
#include "engine/media/ScreenEffects.h"
#include "engine/scene/AnimationComponent.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/FollowPathComponent.h"
#include "engine/scene/PathComponent.h"
#include "engine/scene/ScreenShakeComponent.h"
#include "support/ActionHarness.h"

namespace PL {
namespace {

using test::Add;
using test::PlayHarness;
using test::SoundPlayHarness;
using test::Starts;

constexpr double kInf = std::numeric_limits<double>::infinity();

// A hero at (10, 20) who runs the actions, a straight track to follow and a
// sound playing on the "sfx" channel.
struct World {
    World() {
        hero = h.AddObject();
        hero->SetName("Hero");
        hero->SetWorldPosition({10.0f, 20.0f});
        track = h.AddObject();
        Handle<PathComponent> spline = track->AddComponent<PathComponent>();
        for (float x : {0.0f, 50.0f, 100.0f}) spline->InsertPoint(track, spline->GetPointCount(), {x, 0.0f});
        tone = h.Tone("tone.wav", 5.0);
        // The cross fade and stop rows need something already playing on this channel, or there
        // would be nothing to fade.
        h.Sound().PlayOnChannel(tone, 0, h.Sound().GetChannel("sfx"), 0.0f);
        sequence = h.NewSequence();
    }
    // The number bound through a variable, as an author's 0/0 would reach it.
    ValueField Bound(double value) {
        // Every call writes the same scene variable "n", so fields bound earlier in this world see
        // the new number too. A row can therefore have only one value under test.
        return BoundTo(h.scene->variables->SetValue("n", value));
    }
    // Takes an id instead of a number, for rows that start with a good value and change the
    // variable later. Object id 0 stands for a variable that belongs to no object.
    ValueField BoundTo(uint64_t id) const {
        ValueField field;
        field.Set(id, 0, h.pool, 0.0);
        return field;
    }

    // Declared first and so destroyed last, after the handles to objects made in it.
    SoundPlayHarness h;
    Handle<GameObject> hero;
    Handle<GameObject> track;
    Handle<SoundAsset> tone;
    Handle<ActionSequence> sequence;
};

bool Finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// A row has one of two shapes. With ended null, set_up adds an action to the sequence and the test
// runs it with a probe behind. With ended given, set_up adds and starts a component on the hero
// itself and the sequence is not run.
struct Row {
    const char* name;
    const char* warnsAs;                         // the class named in the warning; null: no warning
    std::function<void(World&, double)> set_up;  // adds the action (before a probe) or the component
    std::function<bool(World&)> ended;           // null: the probe after the action has started
};

template <class T>
int32_t CountOf(const Handle<GameObject>& object) {
    std::vector<Handle<GameComponent>> found;
    object->GetComponentsOfType(T::kTypeCode, found);
    return static_cast<int32_t>(found.size());
}

// Built once, on the first call. The functions capture nothing and work only on the World passed
// in, so a row can be used again for every value.
const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"Shake Screen", "Shake Screen",
         [](World& w, double v) {
             Handle<ScreenShakeAction> shake = Add<ScreenShakeAction>(w.sequence);
             // The sequence has to wait for the shake. Without this the probe would start at once
             // and say nothing about whether the shake ends.
             shake->wait = 1;
             shake->duration = w.Bound(v);
             shake->amplitude = ValueField::Constant(8.0);
         },
         nullptr},
        {"Screen Shake component", "Screen Shake",
         [](World& w, double v) {
             Handle<ScreenShakeComponent> shake = w.hero->AddComponent<ScreenShakeComponent>();
             shake->SetParameters(ValueField::Constant(v), ValueField::Constant(8.0), ValueField::Constant(3.0),
                                  ValueField::Constant(0.0), 1);
             // No sequence drives a component, so the row starts it itself, after the parameters
             // are set.
             shake->Start();
         },
         [](World& w) {
             Handle<ScreenShakeComponent> shake = w.hero->GetComponent<ScreenShakeComponent>();
             // The component must still be on the hero and be inactive. One that is missing counts
             // as not ended, and the validity test comes first so that a null handle is not used.
             return shake.IsValid() && !shake->IsActive();
         }},
        {"Fade Screen duration", "Fade Screen",
         [](World& w, double v) {
             Handle<FadeScreenAction> fade = Add<FadeScreenAction>(w.sequence);
             fade->fadeType = FadeScreenAction::kFadeOutIn;
             fade->duration = w.Bound(v);
             fade->colour = Color{0.0f, 0.0f, 0.0f, 1.0f};
         },
         nullptr},
        {"Fade Screen hold", "Fade Screen",
         [](World& w, double v) {
             Handle<FadeScreenAction> fade = Add<FadeScreenAction>(w.sequence);
             fade->fadeType = FadeScreenAction::kFadeOutIn;
             // A good, short duration leaves the hold as the only number that can be wrong.
             fade->duration = ValueField::Constant(0.1);
             fade->hold = w.Bound(v);
         },
         nullptr},
        {"Animate", "Animate",
         [](World& w, double v) {
             Handle<AnimateAction> animate = Add<AnimateAction>(w.sequence);
             // Stands for the object that runs the sequence, here the hero, whose position the
             // test checks afterwards and whose name the warning has to give.
             animate->target->SetValue(GameObjectReference::kThis);
             animate->duration = w.Bound(v);
             animate->startValue = ValueField::Constant(0.0);
             animate->endValue = ValueField::Constant(50.0);
             animate->waitFlag = 1;
         },
         nullptr},
        {"Animation component, looping, its length turning bad while it runs", "Animation",
         [](World& w, double v) {
             // Play and the first frame see a usable length of 2. The bad one arrives through the
             // variable while the component runs, so a check made only at the start would miss it.
             const uint64_t n = w.h.scene->variables->SetValue("n", 2.0);
             Handle<AnimationComponent> animation = w.hero->AddComponent<AnimationComponent>();
             // A loop does not end by itself, so a component that has stopped can only have done
             // so because of its length.
             animation->loopType = AnimationComponent::kLoop;
             animation->duration = w.BoundTo(n);
             animation->startValue = ValueField::Constant(0.0);
             animation->endValue = ValueField::Constant(50.0);
             animation->Play();
             w.h.Frame();
             w.h.scene->variables->SetValue("n", v);
         },
         [](World& w) { return !w.hero->GetComponent<AnimationComponent>()->IsRunning(); }},
        {"Follow Path", "Follow Path",
         [](World& w, double v) {
             Handle<FollowPathAction> follow = Add<FollowPathAction>(w.sequence);
             follow->target->SetValue(GameObjectReference::kThis);
             follow->path->SetValue(w.track->GetUniqueId());
             follow->speed = w.Bound(v);
             follow->wait = 1;
         },
         nullptr},
        {"Follow Path component, its speed turning bad while it runs", "Follow Path",
         [](World& w, double v) {
             // As with the animation, the component starts on a good number and meets the bad one
             // a frame later, through the bound variable.
             const uint64_t n = w.h.scene->variables->SetValue("n", 0.1);
             Handle<FollowPathComponent> follow = w.hero->AddComponent<FollowPathComponent>();
             follow->speed = w.BoundTo(n);
             follow->SetTargetPath(GameObjectReference::Create(w.track->GetUniqueId(), w.h.pool));
             follow->Start();
             w.h.Frame();
             w.h.scene->variables->SetValue("n", v);
         },
         [](World& w) { return !w.hero->GetComponent<FollowPathComponent>()->IsRunning(); }},
        {"Wait", "Wait",
         [](World& w, double v) {
             Handle<WaitAction> wait = Add<WaitAction>(w.sequence);
             wait->seconds = w.Bound(v);
         },
         nullptr},
        {"Select Snapshot", "Select Snapshot Action",
         [](World& w, double v) {
             Handle<SelectSnapshotAction> select = Add<SelectSnapshotAction>(w.sequence);
             // A snapshot of its own gives the action something to select, so that the duration
             // alone is tested.
             select->snapshotId = w.h.scene->AddSnapshot();
             select->duration = w.Bound(v);
             select->wait = 1;
         },
         nullptr},
        {"Play Sound cross fade", "Play Sound / Music",
         [](World& w, double v) {
             Handle<PlaySoundAction> play = Add<PlaySoundAction>(w.sequence);
             play->sound = w.tone;
             // Names the channel the tone already plays on, so there is an old sound to fade from.
             play->customCategory = StringObject::Create(w.h.pool, "sfx");
             // A plain float and not a bound field. The cast keeps NaN and the infinities as they
             // are, so the values under test arrive unchanged.
             play->crossFade = static_cast<float>(v);
         },
         nullptr},
        {"Stop Sound fade", "Stop Sound / Music",
         [](World& w, double v) {
             Handle<StopSoundAction> stop = Add<StopSoundAction>(w.sequence);
             stop->stopCategory = 0;
             stop->customCategory = StringObject::Create(w.h.pool, "sfx");
             stop->fade = static_cast<float>(v);
             stop->wait = 1;
         },
         nullptr},
        {"Set Volume", nullptr,
         [](World& w, double v) {
             // Set Volume takes no time and has no warning to give. What counts for it are the
             // finite volumes checked after the run.
             Handle<SetVolumeAction> volume = Add<SetVolumeAction>(w.sequence);
             volume->type = 0;
             volume->volume = w.Bound(v);
         },
         nullptr},
    };
    return rows;
}

TEST(UnusableNumbersTest, EveryTimedActionEndsWithoutANaN) {
    // NaN, both infinities and -1 are no usable time. 0 is one, and must end quickly without a
    // warning.
    const double values[] = {std::nan(""), kInf, -kInf, 0.0, -1.0};
    for (const Row& row : Rows()) {
        for (const double v : values) {
            SCOPED_TRACE(testing::Message() << row.name << " with " << v);
            // A speed of 0 is a stop an author may lift later; -1 runs backwards and ends.
            const bool isSpeed = std::string(row.name).rfind("Follow Path", 0) == 0;
            // The name test looks for a prefix, so it matches both the action row and the
            // component row of Follow Path.
            if (isSpeed && v == 0.0) continue;
            World w;
            // Capture begins after the world is built, so only messages caused by the row are
            // counted, and before set_up, because the component rows already start there and may
            // warn at once.
            test::LogCapture log;
            row.set_up(w, v);
            // Added after set_up so that it stands behind the action. Its start is the sign that
            // the action let the list go on.
            PlayHarness::AddProbe(w.sequence, "after");
            if (!row.ended) w.h.Monitor().Run(w.sequence, w.hero);
            auto ended = [&] { return row.ended ? row.ended(w) : Starts("after") == 1; };
            // The end is tested before each frame, so a row that has ended in set_up runs none
            // here, and no row gets more than six.
            for (int frame = 0; frame < 6 && !ended(); ++frame) w.h.Frame();
            EXPECT_TRUE(ended());
            // Two frames more, so that a second warning or a NaN that appears only after the end
            // is caught as well.
            w.h.Frames(2);

            EXPECT_TRUE(Finite(w.hero->GetWorldPosition()));
            EXPECT_TRUE(Finite(w.h.root->cameraManager->GetShakeOffset()));
            const Color fade = w.h.root->screenEffects->GetFadeColor();
            EXPECT_TRUE(std::isfinite(fade.r) && std::isfinite(fade.g) && std::isfinite(fade.b) &&
                        std::isfinite(fade.a));
            SoundManager& sound = w.h.Sound();
            EXPECT_TRUE(std::isfinite(sound.GetMasterVolume()));
            for (int32_t voice = 0; voice < SoundManager::kVoiceCount; ++voice) {
                // Every voice is checked, not only the one with the tone, because a cross fade may
                // use a second one.
                EXPECT_TRUE(std::isfinite(sound.GetVoiceVolume(voice))) << voice;
            }

            // A time is bad when it is not finite or is below zero. For a speed of -1 this is true
            // as well, yet no warning is expected, because running backwards is allowed.
            const bool bad = !(std::isfinite(v) && v >= 0.0);
            // For a speed only no number warns.
            const bool warns = row.warnsAs && (isSpeed ? !std::isfinite(v) : bad);
            if (!warns) {
                EXPECT_TRUE(log.Texts().empty()) << (log.Texts().empty() ? "" : log.Texts()[0]);
                continue;
            }
            // Exactly one, although the action may have met the number in several frames. The test
            // must stop here if the log is empty, as the next line takes its first entry.
            ASSERT_EQ(log.Texts().size(), 1u);
            const std::string& text = log.Texts()[0];
            // For the Wait row the message has to contain: Wait on "Hero".
            EXPECT_NE(text.find(std::string(row.warnsAs) + " on \"Hero\""), std::string::npos) << text;
        }
    }
}

} // namespace
} // namespace PL

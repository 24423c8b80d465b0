// The frame animation processor: frames shown on the object's image, time
// standing without a loaded image, and frame events starting actions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/ImageTestSupport.h"
#include "engine/actions/ActionLibraryComponent.h"
#include "engine/actions/EventComponent.h"
#include "engine/scene/FrameAnimationComponent.h"
#include "engine/scene/RenderImageComponent.h"
#include "support/ActionHarness.h"

namespace PL {
namespace {

using test::PlayHarness;
using FA = FrameAnimationComponent;

// Runs clips through harness frames and checks what they leave on the image component, on the
// object's anchor and bounds, and in the probe log. Sprite builds an object with a loaded image
// and a looping clip; the tests add events to it and receivers that carry probes. A harness frame
// moves the clock by 0.1 s, and the expected frames and event steps are worked out from that. The
// probe log is shared, so a test that reuses probe names clears it first. The last test puts the
// same parts in an editor scene, which it has to update itself.
class FrameAnimationProcessorTest : public ::testing::Test {
protected:
    PlayHarness h;
    test::LogCapture logs;

    // One sequence of the durations, each frame on rectangle 0 or 1.
    static int32_t AddClip(const Handle<FA>& a, const char* name, const std::vector<float>& durations, int32_t mode) {
        if (a->GetRectCount() == 0) a->AddRect({0, 0, 0, 0, 1, 1});
        const int32_t s = a->CreateSequence(name);
        for (size_t i = 0; i < durations.size(); ++i) a->AddFrame(s, static_cast<int32_t>(i % 2), durations[i]);
        a->SetPlayMode(s, mode);
        return s;
    }
    // A sprite on a w x h image whose clip "Run" plays cells of 64 x 32.
    Handle<GameObject> Sprite(int32_t w, int32_t h_, Handle<FA>* out) {
        // The image is set before the animation is added because clip time runs only with a loaded
        // image.
        Handle<GameObject> object = h.AddObject();
        object->AddComponent<RenderImageComponent>()->SetImage(MakeSolidImage(h.pool, w, h_));
        Handle<FA> a = object->AddComponent<FA>();
        // The first two numbers are the pivot, the other four the cell's left, top, right and
        // bottom edges. Pivots are in image pixels and not relative to the cell, hence 80 for a
        // cell that starts at 64.
        a->AddRect({16, 8, 0, 0, 64, 32});
        a->AddRect({80, 24, 64, 0, 128, 32});
        const int32_t s = a->CreateSequence("Run");
        a->AddFrame(s, 0, 0.1f);
        a->AddFrame(s, 1, 0.1f);
        a->SetPlayMode(s, FA::kLoop);
        *out = a;
        return object;
    }
};

TEST_F(FrameAnimationProcessorTest, AFrameChangeShowsItsCell) {
    Handle<FA> a;
    Handle<GameObject> object = Sprite(256, 64, &a);
    Handle<RenderImageComponent> image = object->GetComponent<RenderImageComponent>();
    // A cell number set by hand, so that the -1 expected below shows that the animation has
    // replaced it.
    image->currentCell = ValueField::Constant(3.0);
    a->PlaySequence(0);
    h.Frame(); // frame 0
    h.Frame(); // 0.2 s: frame 1, the cell (64, 0)-(128, 32)
    EXPECT_EQ(a->currentFrame, 1);
    const int32_t pool = h.pool;
    // Offsets and scales are fractions of the 256 x 64 image: 64 / 256 = 0.25 across, a width of
    // 64 / 256 = 0.25 and a height of 32 / 64 = 0.5.
    EXPECT_FLOAT_EQ(static_cast<float>(image->textureOffsetX.Evaluate(pool)), 0.25f);
    EXPECT_FLOAT_EQ(static_cast<float>(image->textureOffsetY.Evaluate(pool)), 0.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(image->textureScaleX.Evaluate(pool)), 0.25f);
    EXPECT_FLOAT_EQ(static_cast<float>(image->textureScaleY.Evaluate(pool)), 0.5f);
    EXPECT_FLOAT_EQ(image->size.x, 64.0f);
    EXPECT_FLOAT_EQ(image->size.y, 32.0f);
    EXPECT_FLOAT_EQ(image->framePivot.x, 80.0f);
    EXPECT_FLOAT_EQ(image->framePivot.y, 24.0f);
    // The cell's centre (96, 16) moves onto the object from the pivot (80, 24);
    // image rows run down, the world's y up.
    EXPECT_EQ(object->frameOffset, Vec2(16.0f, 8.0f));
    EXPECT_EQ(image->currentCell.Evaluate(pool), -1.0);
    // The anchor carries it, turned and scaled with its object, and the
    // bounds follow: their centre is the anchor.
    object->SetLocalScale({2.0f, 2.0f});
    object->SetLocalRotation(90.0f);
    h.Frame();
    const GameObject::WorldTransform world = object->ComputeWorld();
    const Vec2 turned = world.position + GameObject::LocalOffsetToWorld({16.0f, 8.0f}, world);
    EXPECT_NEAR(object->GetAnchor().x, turned.x, 1e-4f);
    EXPECT_NEAR(object->GetAnchor().y, turned.y, 1e-4f);
    // A check that does not rely on LocalOffsetToWorld: rotation keeps the length and the scale
    // doubles it, so the anchor lies 2 * 17.89, about 35.8, from the object.
    EXPECT_NEAR(std::hypot(object->GetAnchor().x - world.position.x, object->GetAnchor().y - world.position.y),
                2.0f * std::hypot(16.0f, 8.0f), 1e-3f);
    const Vec2 centre = PolygonCentroid(object->GetWorldBounds());
    EXPECT_NEAR(centre.x, turned.x, 1e-3f);
    EXPECT_NEAR(centre.y, turned.y, 1e-3f);
}

TEST_F(FrameAnimationProcessorTest, NoLoadedImageNoTimeAndDisabledRewinds) {
    // No image component, or one without a loaded image: the time stands.
    Handle<GameObject> bare = h.AddObject();
    Handle<FA> noImage = bare->AddComponent<FA>();
    AddClip(noImage, "x", {0.1f, 0.1f}, FA::kLoop);
    // At 0.05 s this event would be due in the first 0.1 s step if the time ran, so the silent
    // probe confirms that it stands.
    noImage->AddEvent(0, FrameAnimationEvent::kTrigger, bare->GetUniqueId(), nullptr, 0.05f);
    noImage->PlaySequence(0);
    Handle<GameObject> unloaded = h.AddObject();
    // The asset exists but has been given no pixels, which is a different case from having no
    // image component.
    unloaded->AddComponent<RenderImageComponent>()->SetImage(NewObject<ImageAsset>(h.pool));
    Handle<FA> notLoaded = unloaded->AddComponent<FA>();
    AddClip(notLoaded, "x", {0.1f, 0.1f}, FA::kLoop);
    notLoaded->PlaySequence(0);
    Handle<EventComponent> receiver = bare->AddComponent<EventComponent>();
    receiver->eventType = EventComponent::kTrigger;
    PlayHarness::AddProbe(receiver->actions, "never");
    h.Frames(5);
    EXPECT_EQ(noImage->time, 0.0f);
    EXPECT_EQ(notLoaded->time, 0.0f);
    EXPECT_TRUE(PlayHarness::EventsOf("never").empty());

    // Disabled with rewind: held on frame 0; without: frozen.
    Handle<FA> a;
    Handle<GameObject> object = Sprite(256, 64, &a);
    a->PlaySequence(0);
    h.Frames(2);
    ASSERT_EQ(a->currentFrame, 1);
    object->enabled = 0;
    h.Frames(2);
    EXPECT_EQ(a->currentFrame, 1);
    a->rewindWhenDisabled = 1;
    // The rewind puts the clip back at frame 0 and time 0 but leaves it marked as playing.
    h.Frames(2);
    EXPECT_EQ(a->currentFrame, 0);
    EXPECT_EQ(a->time, 0.0f);
    EXPECT_TRUE(a->playing);
}

TEST_F(FrameAnimationProcessorTest, EventWindows) {
    // Step n covers the time from n * 0.1 to (n + 1) * 0.1 after t0. An event at 0.45 with t0 = 0
    // therefore belongs to step 4. The third row runs 12 steps, or 1.2 s, to get past the clip's
    // length of 1 s.
    struct Row {
        const char* name;
        float eventTime;
        float length;  // one frame of this length
        float t0;      // time before the first measured step
        int steps;
        std::vector<int> firing; // the steps (from 0) that fire
    } rows[] = {
        {"0.45 fires in 0.4 -> 0.5 only", 0.45f, 1.0f, 0.0f, 9, {4}},
        {"0.05 after 0.98 fires in neither", 0.05f, 1.0f, 0.98f, 2, {}},
        {"time 0 never", 0.0f, 1.0f, 0.0f, 12, {}},
    };
    for (const Row& row : rows) {
        test::ProbeLog().clear();
        Handle<FA> a;
        Handle<GameObject> object = Sprite(256, 64, &a);
        // Sprite has already made "Run" as sequence 0, so the events go to the index returned
        // here.
        const int32_t s = a->CreateSequence("long");
        a->AddFrame(s, 0, row.length);
        a->SetPlayMode(s, FA::kLoop);
        a->AddEvent(s, FrameAnimationEvent::kTrigger, object->GetUniqueId(), nullptr, row.eventTime);
        Handle<EventComponent> receiver = object->AddComponent<EventComponent>();
        receiver->eventType = EventComponent::kTrigger;
        PlayHarness::AddProbe(receiver->actions, "fired");
        a->PlaySequence(s);
        // Set after PlaySequence so that nothing it writes can replace them. The frame's end moves
        // along with the start: for the second row it is 0.98 + 1.0 = 1.98.
        a->time = row.t0;
        a->nextChange = row.t0 + row.length;
        std::vector<int> firing;
        for (int step = 0; step < row.steps; ++step) {
            // The log size before and after one frame tells whether that step fired; a step is
            // listed once even if it logged more than one entry.
            const size_t before = PlayHarness::EventsOf("fired").size();
            h.Frame();
            if (PlayHarness::EventsOf("fired").size() > before) firing.push_back(step);
        }
        EXPECT_EQ(firing, row.firing) << row.name;
        // The clip loops, so a sprite left in the scene could keep logging "fired" during the next
        // row.
        h.scene->RemoveObject(object);
    }

    // The stopping step of a Once clip fires nothing.
    test::ProbeLog().clear();
    Handle<FA> a;
    Handle<GameObject> object = Sprite(256, 64, &a);
    const int32_t s = a->CreateSequence("once");
    // The second step runs from 0.1 to 0.2 and passes both the end at 0.15 and the event at 0.18.
    // The clip stops in that step, and the event is dropped. No play mode is set, as a new
    // sequence plays once.
    a->AddFrame(s, 0, 0.15f);
    a->AddEvent(s, FrameAnimationEvent::kTrigger, object->GetUniqueId(), nullptr, 0.18f);
    Handle<EventComponent> receiver = object->AddComponent<EventComponent>();
    receiver->eventType = EventComponent::kTrigger;
    PlayHarness::AddProbe(receiver->actions, "late");
    a->PlaySequence(s);
    h.Frames(3);
    EXPECT_FALSE(a->playing);
    EXPECT_TRUE(PlayHarness::EventsOf("late").empty());
}

TEST_F(FrameAnimationProcessorTest, EventKindsRunTheirTargetsActions) {
    Handle<FA> a;
    Handle<GameObject> sprite = Sprite(256, 64, &a);
    Handle<GameObject> target = h.AddObject();
    Handle<EventComponent> trigger = target->AddComponent<EventComponent>();
    trigger->eventType = EventComponent::kTrigger;
    PlayHarness::AddProbe(trigger->actions, "trigger");
    // A second event component on the same target: a trigger event must start the kTrigger one and
    // leave the disabled one alone.
    Handle<EventComponent> idle = target->AddComponent<EventComponent>();
    idle->eventType = EventComponent::kDisabled;
    PlayHarness::AddProbe(idle->actions, "idle");
    Handle<ActionLibraryComponent> library = target->AddComponent<ActionLibraryComponent>();
    PlayHarness::AddProbe(library->AddEntry("Step"), "step");
    PlayHarness::AddProbe(library->AddEntry("Other"), "other");
    // The four event times lie between 0.05 and 0.08, so one 0.1 s frame makes them all due
    // together.
    a->AddEvent(0, FrameAnimationEvent::kTrigger, target->GetUniqueId(), nullptr, 0.05f);
    a->AddEvent(0, FrameAnimationEvent::kActionLibrary, target->GetUniqueId(), "Step", 0.06f);
    a->AddEvent(0, FrameAnimationEvent::kActionLibrary, target->GetUniqueId(), "Missing", 0.07f);
    // The entry "Other" exists, so it is the unknown kind 5 alone that keeps it from running.
    a->AddEvent(0, 5, target->GetUniqueId(), "Other", 0.08f);
    a->PlaySequence(0);
    h.Frame();
    EXPECT_EQ(PlayHarness::EventsOf("trigger").size(), 1u);
    EXPECT_EQ(PlayHarness::EventsOf("step").size(), 1u);
    EXPECT_TRUE(PlayHarness::EventsOf("other").empty());
    EXPECT_TRUE(PlayHarness::EventsOf("idle").empty());
    ASSERT_EQ(PlayHarness::EventsOf("trigger").size(), 1u);
    // The actions run with the target as their owner, not the sprite whose clip raised the event.
    EXPECT_EQ(PlayHarness::EventsOf("trigger")[0].context.ownerId, target->GetUniqueId());
    (void)sprite;
}

// The editor root has no action monitor: due events of both kinds start
// nothing there and report no failure, while the clip itself plays on.
TEST_F(FrameAnimationProcessorTest, EventsStartNothingInTheEditor) {
    Handle<AppRoot> editor = GetEditorAppRoot(true);
    Handle<SceneAsset> asset = NewObject<SceneAsset>(0);
    // Decoding no bytes gives an empty scene to fill; the assertion below confirms that the root
    // accepted it.
    asset->Decode(nullptr, 0);
    editor->sceneManager->SetScene(asset);
    Handle<Scene> scene = editor->sceneManager->GetCurrentScene();
    ASSERT_TRUE(scene.IsValid());
    Handle<GameObject> target = NewObject<GameObject>(0);
    scene->AddObject(target);
    Handle<EventComponent> trigger = target->AddComponent<EventComponent>();
    trigger->eventType = EventComponent::kTrigger;
    PlayHarness::AddProbe(trigger->actions, "trigger");
    Handle<ActionLibraryComponent> library = target->AddComponent<ActionLibraryComponent>();
    PlayHarness::AddProbe(library->AddEntry("Step"), "step");
    Handle<GameObject> sprite = NewObject<GameObject>(0);
    scene->AddObject(sprite);
    // The image has to be loaded here too, or the clip would stand still and the silent probes
    // would prove nothing.
    sprite->AddComponent<RenderImageComponent>()->SetImage(MakeSolidImage(0, 128, 32));
    Handle<FA> a = sprite->AddComponent<FA>();
    const int32_t s = AddClip(a, "Run", {0.1f, 0.1f}, FA::kLoop);
    // One event lies in each 0.1 s frame of the clip, a trigger at 0.05 and a library entry at
    // 0.15.
    a->AddEvent(s, FrameAnimationEvent::kTrigger, target->GetUniqueId(), nullptr, 0.05f);
    a->AddEvent(s, FrameAnimationEvent::kActionLibrary, target->GetUniqueId(), "Step", 0.15f);
    a->PlaySequence(s);
    scene->Update();
    const float start = a->time;
    for (int i = 0; i < 6; ++i) {
        // The order matters: the clock has to move before the editor scene updates, or the update
        // would see no time pass.
        h.Frame(); // moves the shared clock on
        scene->Update();
    }
    // Six frames add about 0.6 s. Time is not wrapped at the clip's length of 0.2 s, so a gain
    // above 0.3 s is possible and puts both event times behind.
    EXPECT_GT(a->time - start, 0.3f) << "the clip ran past both events";
    EXPECT_TRUE(PlayHarness::EventsOf("trigger").empty());
    EXPECT_TRUE(PlayHarness::EventsOf("step").empty());
    // Leaving out the first letter matches both "Error" and "error".
    EXPECT_FALSE(test::LogCapture::Contains("rror"));
    // The objects leave the scene while the editor root still exists; the root in pool 0 is taken
    // down last.
    scene->RemoveObject(sprite);
    scene->RemoveObject(target);
    UnregisterAppRoot(0);
}

} // namespace
} // namespace PL

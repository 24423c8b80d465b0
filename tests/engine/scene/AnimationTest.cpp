// The Animation component: curves, normalized time, targets, control, and
// its chunks in the current and the older record form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/ComponentFixtures.h"
#include "engine/core/TimeManager.h"
#include "engine/scene/AnimationComponent.h"
#include "engine/scene/RenderImageComponent.h"
#include "support/ActionHarness.h"

namespace PL {
namespace {

using test::PlayHarness;

// Each test gets a fresh fixture, so no object, variable or clock setting made through the harness
// is shared by way of the fixture. One harness frame advances a normal clock by 0.1 s, and the
// expected numbers in the tests below rest on that step: three frames leave elapsed at 0.3.
class AnimationTest : public ::testing::Test {
protected:
    PlayHarness h;
    test::LogCapture logs;

    // Builds the component through the class factory by type code and attaches it to no object.
    // Tests that use it set elapsed by hand or only read fields, because no frame is run for it.
    // The dynamic_cast yields null if the factory returns some other class.
    Handle<AnimationComponent> Make() {
        return Handle<AnimationComponent>(
            dynamic_cast<AnimationComponent*>(CreateObject(AnimationComponent::kTypeCode, h.pool)));
    }
    // An animation on a fresh object: Linear from a to b over d seconds.
    Handle<AnimationComponent> Animate(const Handle<GameObject>& object, int32_t target, double a, double b, double d,
                                       int32_t loop = AnimationComponent::kOnce) {
        // The animation is not started here. The caller either calls Play or sets elapsed itself,
        // and may still change fields before the first frame. The curve is left at its default,
        // which the position checks in this suite need to be linear.
        Handle<AnimationComponent> animation = object->AddComponent<AnimationComponent>();
        animation->target = target;
        animation->startValue = ValueField::Constant(a);
        animation->endValue = ValueField::Constant(b);
        animation->duration = ValueField::Constant(d);
        animation->loopType = loop;
        return animation;
    }
};

TEST_F(AnimationTest, CurvesAtTheirTimes) {
    // The times 0.42 and 0.58 lie at equal distances from the middle, so mirrored curves can be
    // checked against each other: row 5 gives -0.100004 at 0.42 and row 6 gives 1 + 0.100004 at
    // 0.58. Row 3 is 3t² - 2t³, for example 0.1875 - 0.03125 = 0.15625 at 0.25. Values below 0 and
    // above 1 are intended in the last three rows, so a result must not be clamped.
    const float times[] = {0.0f, 0.25f, 0.42f, 0.5f, 0.58f, 0.9f, 1.0f};
    // Worked out apart from the engine, in double.
    const float expected[8][7] = {
        {0.000000f, 0.250000f, 0.420000f, 0.500000f, 0.580000f, 0.900000f, 1.000000f},
        {0.000000f, 0.076120f, 0.209845f, 0.292893f, 0.387093f, 0.843565f, 1.000000f},
        {0.000000f, 0.382683f, 0.612907f, 0.707107f, 0.790155f, 0.987688f, 1.000000f},
        {0.000000f, 0.156250f, 0.381024f, 0.500000f, 0.618976f, 0.972000f, 1.000000f},
        {0.000000f, 0.000000f, 0.000000f, 0.000000f, 0.000000f, 1.000000f, 1.000000f},
        {0.000000f, -0.064137f, -0.100004f, -0.087698f, -0.045301f, 0.591172f, 1.000000f},
        {0.000000f, 0.817410f, 1.045301f, 1.087697f, 1.100004f, 1.014314f, 1.000000f},
        {0.000000f, -0.099682f, 0.149875f, 0.500000f, 0.850125f, 1.037519f, 1.000000f},
    };
    for (int32_t curve = 0; curve < 8; ++curve) {
        for (int i = 0; i < 7; ++i) {
            // The start value -99 lies outside the whole table, so a call that returns true
            // without writing its output still fails the comparison.
            float e = -99.0f;
            ASSERT_TRUE(AnimationComponent::Ease(curve, times[i], &e));
            EXPECT_NEAR(e, expected[curve][i], 2e-5f) << "curve " << curve << " at " << times[i];
        }
    }
    float e = 0.0f;
    // The valid curve numbers are 0 to 7. These two calls probe the first number past each end,
    // and both must report failure through the return value.
    EXPECT_FALSE(AnimationComponent::Ease(8, 0.5f, &e));
    EXPECT_FALSE(AnimationComponent::Ease(-1, 0.5f, &e));

    // An unknown curve: value 0 and the start colour.
    Handle<AnimationComponent> animation = Make();
    // The value falls back to 0, which is neither the start value 4 nor the end value 8, while the
    // colour falls back to the start colour. The two getters therefore treat an unknown curve
    // differently, and the numbers are chosen to tell these results apart.
    animation->curve = 9;
    animation->startValue = ValueField::Constant(4.0);
    animation->endValue = ValueField::Constant(8.0);
    animation->startColor = {0.1f, 0.2f, 0.3f, 0.4f};
    animation->elapsed = 0.0f;
    EXPECT_EQ(animation->GetValue(), 0.0);
    EXPECT_FLOAT_EQ(animation->GetColor().g, 0.2f);
}

// Checks the mapping from elapsed seconds to the range 0 to 1 without running frames. A duration
// that is zero, negative or not a number counts as already finished and gives 1 in each loop mode
// tried here.
TEST_F(AnimationTest, NormalizedTime) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Ping Pong rows follow elapsed / duration: an even whole part rises and an odd one falls.
    // With duration 2, 2.5 s is 1.25 passes, so the second pass is a quarter done and gives 1 -
    // 0.25 = 0.75, while 4.5 s is 2.25 passes and gives 0.25 on the way up. Loop keeps just the
    // fraction, so 4 s gives 0 and 5 s gives 0.5.
    struct Row {
        double duration;
        int32_t loop;
        float elapsed;
        float t;
    } rows[] = {
        {0.0, AnimationComponent::kOnce, 0.3f, 1.0f},
        {-2.0, AnimationComponent::kLoop, 0.3f, 1.0f},
        {nan, AnimationComponent::kPingPong, 0.3f, 1.0f},
        {2.0, AnimationComponent::kOnce, 0.5f, 0.25f},
        {2.0, AnimationComponent::kOnce, 1.999995f, 1.0f},
        {2.0, AnimationComponent::kOnce, 3.0f, 1.0f},
        {2.0, AnimationComponent::kLoop, 4.0f, 0.0f},
        {2.0, AnimationComponent::kLoop, 5.0f, 0.5f},
        {2.0, AnimationComponent::kPingPong, 1.0f, 0.5f},
        {2.0, AnimationComponent::kPingPong, 3.0f, 0.5f},
        {2.0, AnimationComponent::kPingPong, 2.5f, 0.75f},
        {2.0, AnimationComponent::kPingPong, 4.5f, 0.25f},
        // Tiny durations: the pass count never leaves double.
        {1e-300, AnimationComponent::kPingPong, 1.0f, -1.0f},
        {4.9e-324, AnimationComponent::kPingPong, 1e30f, 1.0f},
    };
    for (const Row& row : rows) {
        Handle<AnimationComponent> animation = Make();
        animation->duration = ValueField::Constant(row.duration);
        animation->loopType = row.loop;
        animation->elapsed = row.elapsed;
        const float t = animation->GetNormalizedTime();
        // A negative expected value marks a row whose exact result is not fixed. At duration
        // 1e-300 one second is about 1e300 passes, where a double no longer resolves a fraction,
        // so the result just has to stay within 0 to 1. This check also rejects NaN, since both
        // comparisons would be false.
        if (row.t < 0.0f) {
            EXPECT_TRUE(t >= 0.0f && t <= 1.0f) << row.duration;
        } else {
            EXPECT_NEAR(t, row.t, 1e-5f) << row.duration << " loop " << row.loop << " at " << row.elapsed;
        }
    }
}

TEST_F(AnimationTest, LoopsThroughTheProcessor) {
    // Once at duration 0: the end value on the first frame, then stopped.
    Handle<GameObject> a = h.AddObject();
    // A zero duration normalizes to 1 at once, so the first frame must write the end value 40
    // before the animation stops. Stopping without that write would leave the object at its old
    // position.
    Handle<AnimationComponent> once = Animate(a, AnimationComponent::kXPosition, 0, 40, 0);
    once->Play();
    h.Frame();
    EXPECT_FLOAT_EQ(a->GetWorldPosition().x, 40.0f);
    EXPECT_FALSE(once->IsRunning());

    // Ping Pong over 2 s rises, falls and never finishes.
    Handle<GameObject> b = h.AddObject();
    Handle<AnimationComponent> pingPong = Animate(b, AnimationComponent::kXPosition, 0, 100, 2,
                                                  AnimationComponent::kPingPong);
    pingPong->Play();
    // Ten frames are 1 s, half of the rising pass, hence 50. Ten more reach the turning point at
    // 100, and five more are 2.5 s, a quarter into the falling pass, hence 75.
    h.Frames(10);
    EXPECT_NEAR(b->GetWorldPosition().x, 50.0f, 1e-2f);
    h.Frames(10);
    EXPECT_NEAR(b->GetWorldPosition().x, 100.0f, 1e-2f);
    h.Frames(5);
    EXPECT_NEAR(b->GetWorldPosition().x, 75.0f, 1e-2f);
    // This brings the total to 50 frames or 5 s, two and a half passes, so the animation has gone
    // through both ends and must still be running.
    h.Frames(25);
    EXPECT_TRUE(pingPong->IsRunning());

    // Loop at 2 D is back at the start value.
    Handle<GameObject> c = h.AddObject();
    Handle<AnimationComponent> loop = Animate(c, AnimationComponent::kYPosition, 10, 20, 1, AnimationComponent::kLoop);
    loop->Play();
    // The next frame adds 0.1 s and lands on 2.0, exactly two durations. The position jumps from
    // 20 back to 10 there, so a rounding error that left the time just short of the wrap would
    // show up as a value near 20.
    loop->elapsed = 1.9f;
    h.Frame();
    EXPECT_NEAR(c->GetWorldPosition().y, 10.0f, 1e-3f);
}

// Runs each target once on a child whose parent is moved, turned and unevenly scaled, so that
// world and local results differ and a mix-up between them is caught. The last two rows use target
// numbers on either side of the valid range 0 to 11.
TEST_F(AnimationTest, EveryTargetOnAChildOfATurnedScaledParent) {
    struct Row {
        int32_t target;
        float value;
    } rows[] = {
        {AnimationComponent::kXPosition, 50},      {AnimationComponent::kYPosition, -30},
        {AnimationComponent::kRotation, 50},       {AnimationComponent::kScaleX, 3},
        {AnimationComponent::kScaleY, 5},          {AnimationComponent::kTintColor, 0},
        {AnimationComponent::kOpacity, 0.25f},     {AnimationComponent::kLocalXPosition, 7},
        {AnimationComponent::kLocalYPosition, -7}, {AnimationComponent::kLocalRotation, 15},
        {AnimationComponent::kLocalScaleX, 0.5f},  {AnimationComponent::kLocalScaleY, 1.5f},
        {12, 99},                                  {-1, 99},
    };
    // Each row gets its own parent and child. Animations from earlier rows may still be stepped by
    // the frame, but they write to their own objects and cannot disturb this row.
    for (const Row& row : rows) {
        const std::string what = "target " + std::to_string(row.target);
        Handle<GameObject> parent = h.AddObject();
        parent->SetWorldPosition({10, 20});
        parent->SetLocalRotation(30);
        parent->SetLocalScale({2, 4});
        Handle<GameObject> child = h.AddObject(0, parent);
        child->SetLocalPosition({5, 5});
        child->SetLocalScale({1, 1});
        Handle<RenderImageComponent> image = child->AddComponent<RenderImageComponent>();
        // These are taken before the animation runs, to prove that the other axis stays put. Under
        // a turned parent, a change of world x alone needs both local coordinates to change, so
        // writing one local axis would also shift world y.
        const Vec2 world = child->GetWorldPosition();
        const Vec2 worldScale = child->GetWorldScale();
        const Vec2 local = child->GetLocalPosition();
        // Start and end are equal, so the numeric targets give the same value at any time. Only
        // the colour target depends on how far the animation has come.
        Handle<AnimationComponent> animation = Animate(child, row.target, row.value, row.value, 1);
        animation->startColor = {1, 0, 0, 1};
        animation->endColor = {0, 0, 1, 1};
        animation->elapsed = 0.4f; // 0.5 s after the frame
        h.Frame();
        switch (row.target) {
        case AnimationComponent::kXPosition:
            EXPECT_NEAR(child->GetWorldPosition().x, row.value, 1e-3f) << what;
            EXPECT_NEAR(child->GetWorldPosition().y, world.y, 1e-3f) << what;
            break;
        case AnimationComponent::kYPosition:
            EXPECT_NEAR(child->GetWorldPosition().y, row.value, 1e-3f) << what;
            EXPECT_NEAR(child->GetWorldPosition().x, world.x, 1e-3f) << what;
            break;
        // The parent is turned by 30 degrees, so a world rotation of 50 must be stored as a local
        // rotation of 50 - 30 = 20.
        case AnimationComponent::kRotation:
            EXPECT_NEAR(child->GetWorldRotation(), row.value, 1e-3f) << what;
            EXPECT_NEAR(child->GetLocalRotation(), 20.0f, 1e-3f) << what;
            break;
        case AnimationComponent::kScaleX:
            EXPECT_NEAR(child->GetWorldScale().x, row.value, 1e-3f) << what;
            EXPECT_NEAR(child->GetWorldScale().y, worldScale.y, 1e-3f) << what;
            break;
        // The parent's y scale is 4, so a world scale of 5 must be stored as a local scale of 5 /
        // 4 = 1.25.
        case AnimationComponent::kScaleY:
            EXPECT_NEAR(child->GetWorldScale().y, row.value, 1e-3f) << what;
            EXPECT_NEAR(child->GetLocalScale().y, 1.25f, 1e-3f) << what;
            break;
        // Halfway from opaque red to opaque blue, each channel is mixed on its own: red falls to
        // 0.5, blue rises to 0.5, and alpha stays at 1.
        case AnimationComponent::kTintColor:
            EXPECT_NEAR(image->tint.r, 0.5f, 1e-4f);
            EXPECT_NEAR(image->tint.g, 0.0f, 1e-4f);
            EXPECT_NEAR(image->tint.b, 0.5f, 1e-4f);
            EXPECT_NEAR(image->tint.a, 1.0f, 1e-4f);
            break;
        case AnimationComponent::kOpacity: EXPECT_FLOAT_EQ(image->opacity, row.value); break;
        case AnimationComponent::kLocalXPosition:
            EXPECT_FLOAT_EQ(child->GetLocalPosition().x, row.value);
            EXPECT_FLOAT_EQ(child->GetLocalPosition().y, local.y);
            break;
        case AnimationComponent::kLocalYPosition:
            EXPECT_FLOAT_EQ(child->GetLocalPosition().y, row.value);
            EXPECT_FLOAT_EQ(child->GetLocalPosition().x, local.x);
            break;
        case AnimationComponent::kLocalRotation: EXPECT_FLOAT_EQ(child->GetLocalRotation(), row.value); break;
        case AnimationComponent::kLocalScaleX:
            EXPECT_FLOAT_EQ(child->GetLocalScale().x, row.value);
            EXPECT_FLOAT_EQ(child->GetLocalScale().y, 1.0f);
            break;
        case AnimationComponent::kLocalScaleY:
            EXPECT_FLOAT_EQ(child->GetLocalScale().y, row.value);
            EXPECT_FLOAT_EQ(child->GetLocalScale().x, 1.0f);
            break;
        default: // outside the table: nothing written
            EXPECT_NEAR(child->GetWorldPosition().x, world.x, 1e-4f) << what;
            EXPECT_FLOAT_EQ(child->GetLocalScale().x, 1.0f) << what;
            EXPECT_FLOAT_EQ(image->opacity, 1.0f) << what;
            break;
        }
    }
}

TEST_F(AnimationTest, VariableModeWritesOnlyABoundVariable) {
    Handle<GameObject> object = h.AddObject();
    object->SetWorldPosition({3, 3});
    // SetValue returns the id of the variable it stores, and the binding below as well as the
    // final read go through that id, not the name.
    const uint64_t id = h.scene->variables->SetValue("Glow", 0.0);
    Handle<AnimationComponent> bound = Animate(object, AnimationComponent::kXPosition, 0, 10, 1);
    bound->mode = AnimationComponent::kModeVariable;
    bound->targetVariable.Set(id, 0, h.pool, 0.0);
    bound->Play();
    // This one is in variable mode but never gets a variable. Stepping it must neither bind one
    // nor fall back to its object target.
    Handle<AnimationComponent> unbound = Animate(object, AnimationComponent::kXPosition, 0, 10, 1);
    unbound->mode = AnimationComponent::kModeVariable;
    unbound->Play();
    // Half a second of a 1 s run from 0 to 10 puts 5 in the variable. Both animations still have
    // the x position as target, so ignoring the mode would have moved the object from 3.
    h.Frames(5);
    EXPECT_NEAR(h.scene->variables->GetValue(id), 5.0, 1e-3);
    EXPECT_FLOAT_EQ(object->GetWorldPosition().x, 3.0f) << "variable mode leaves the object alone";
    EXPECT_FALSE(unbound->targetVariable.IsBound());
}

TEST_F(AnimationTest, PauseRewindAndDisabledObjects) {
    Handle<GameObject> object = h.AddObject();
    // The value climbs 100 over 10 s, which is 1 unit per frame. The x position therefore tells
    // directly how many frames have been counted.
    Handle<AnimationComponent> animation = Animate(object, AnimationComponent::kXPosition, 0, 100, 10);
    animation->Play();
    h.Frames(3);
    const float x = object->GetWorldPosition().x;
    const float elapsed = animation->elapsed;
    animation->Pause();
    h.Frames(4);
    EXPECT_FLOAT_EQ(object->GetWorldPosition().x, x);
    EXPECT_FLOAT_EQ(animation->elapsed, elapsed);

    // Rewind of a paused one: 0, still paused; of a stopped one: nothing.
    EXPECT_FLOAT_EQ(animation->Rewind(), elapsed);
    EXPECT_FLOAT_EQ(animation->elapsed, 0.0f);
    EXPECT_EQ(animation->paused, 1);
    animation->Stop();
    animation->Rewind();
    EXPECT_FALSE(animation->IsRunning());

    // Disabled without rewind: resumes where it stood.
    animation->Play();
    h.Frames(3);
    object->enabled = 0;
    h.Frames(5);
    EXPECT_NEAR(animation->elapsed, 0.3f, 1e-4f);
    object->enabled = 1;
    h.Frame();
    EXPECT_NEAR(animation->elapsed, 0.4f, 1e-4f);

    // With rewind: back to 0 while disabled, restarts when enabled.
    animation->rewindWhenDisabled = 1;
    object->enabled = 0;
    h.Frames(2);
    EXPECT_FLOAT_EQ(animation->elapsed, 0.0f);
    EXPECT_NEAR(object->GetWorldPosition().x, 4.0f, 1e-3f) << "nothing written while disabled";
    object->enabled = 1;
    h.Frame();
    EXPECT_NEAR(object->GetWorldPosition().x, 1.0f, 1e-3f);

    // Animate when disabled keeps writing.
    animation->animateWhenDisabled = 1;
    object->enabled = 0;
    h.Frames(2);
    EXPECT_NEAR(object->GetWorldPosition().x, 3.0f, 1e-3f);
}

// Pins the stored format from both sides. Fixtures are read and checked field by field, and a
// component built by hand must give the very same bytes, so reader and writer cannot drift
// together unnoticed.
TEST_F(AnimationTest, ChunksCurrentAndOld) {
    Handle<AnimationComponent> read = test::ReadComponentFixture<AnimationComponent>("anim_current.bin", h.pool);
    EXPECT_EQ(read->mode, AnimationComponent::kModeVariable);
    EXPECT_EQ(read->targetVariable.variableId, 0x44u);
    EXPECT_EQ(read->targetVariable.GetOwnerId(), 0x1234u);
    EXPECT_EQ(read->target, AnimationComponent::kOpacity);
    EXPECT_EQ(read->curve, AnimationComponent::kEaseInOut);
    EXPECT_EQ(read->loopType, AnimationComponent::kPingPong);
    EXPECT_EQ(read->rewindWhenDisabled, 1);
    EXPECT_DOUBLE_EQ(read->duration.Evaluate(h.pool), 2.0);
    EXPECT_DOUBLE_EQ(read->startValue.Evaluate(h.pool), -5.0);
    EXPECT_FLOAT_EQ(read->endColor.a, 0.5f);
    EXPECT_EQ(read->animateWhenDisabled, 1);
    EXPECT_TRUE(read->IsRunning()) << "a play root plays what it reads";
    test::ExpectFixtureRoundTrip<AnimationComponent>("anim_current.bin", h.pool);

    Handle<AnimationComponent> built = Make();
    built->mode = AnimationComponent::kModeVariable;
    built->targetVariable.variableId = 0x44;
    // The binding is unpacked from the 16 bytes in chunk 2 of the fixture, so it carries the same
    // owner as the stored one. The temporary archive handle lives until the end of this statement,
    // which keeps the chunk data usable during the call.
    built->targetVariable.Unpack(test::ArchiveFromBytes(test::ComponentFixtureBytes("anim_current.bin"), h.pool)
                                     ->GetChunkData(2),
                                 16, h.pool);
    built->target = AnimationComponent::kOpacity;
    built->curve = AnimationComponent::kEaseInOut;
    built->loopType = AnimationComponent::kPingPong;
    built->rewindWhenDisabled = 1;
    built->duration = ValueField::Constant(2.0);
    built->startValue = ValueField::Constant(-5.0);
    built->endValue = ValueField::Constant(5.0);
    built->startColor = {1, 0, 0, 1};
    built->endColor = {0, 0, 1, 0.5f};
    built->animateWhenDisabled = 1;
    EXPECT_EQ(test::WrittenBytes(Handle<GameComponent>(built)), test::ComponentFixtureBytes("anim_current.bin"));

    // The older form must end up in the same fields as the current one. It loads in object mode
    // and does not animate while disabled.
    Handle<AnimationComponent> old = test::ReadComponentFixture<AnimationComponent>("anim_old104.bin", h.pool);
    EXPECT_EQ(old->target, AnimationComponent::kScaleY);
    EXPECT_EQ(old->curve, AnimationComponent::kEaseOut);
    EXPECT_EQ(old->loopType, AnimationComponent::kLoop);
    EXPECT_DOUBLE_EQ(old->duration.Evaluate(h.pool), 1.5);
    EXPECT_DOUBLE_EQ(old->startValue.Evaluate(h.pool), 10.0);
    EXPECT_DOUBLE_EQ(old->endValue.Evaluate(h.pool), 20.0);
    EXPECT_FLOAT_EQ(old->startColor.g, 1.0f);
    EXPECT_FLOAT_EQ(old->endColor.b, 0.75f);
    EXPECT_EQ(old->animateWhenDisabled, 0);
    EXPECT_EQ(old->mode, AnimationComponent::kModeObject);

    // A record cut short keeps the fields it does not hold whole.
    std::vector<uint8_t> record(30, 0);
    record[0] = 2;
    record[1] = 1;
    record[2] = 2;
    Handle<Archive> archive = NewObject<Archive>(h.pool);
    archive->AddChunk(AnimationComponent::kTypeCode, -1, record.data(), record.size(), true);
    Handle<AnimationComponent> shortRecord =
        test::ReadComponentFrom<AnimationComponent>(test::ArchiveBytes(archive), h.pool);
    EXPECT_EQ(shortRecord->target, AnimationComponent::kRotation);
    EXPECT_EQ(shortRecord->loopType, AnimationComponent::kPingPong);
    EXPECT_DOUBLE_EQ(shortRecord->duration.Evaluate(h.pool), 0.0);
    EXPECT_FLOAT_EQ(shortRecord->startColor.r, 1.0f);

    // The editor root reads it stopped.
    Handle<AppRoot> editor = GetEditorAppRoot(true);
    EXPECT_FALSE(test::ReadComponentFixture<AnimationComponent>("anim_current.bin", editor->GetPool())->IsRunning());
}

TEST_F(AnimationTest, FieldsShowValuesOrColours) {
    Handle<AnimationComponent> animation = Make();
    const ClassDescriptor* d = animation->GetDescriptor();
    // The checks below address fields by position, up to index 12. Stopping here on another count
    // avoids reading past the array, and adding or moving a field means renumbering the indexes in
    // this test.
    ASSERT_EQ(d->Count(), 13);
    animation->target = AnimationComponent::kTintColor;
    FieldValue* f = animation->GetFields(false);
    // Field 0 is derived from the target: it is 1 while the target is a colour and 0 again once
    // the target becomes the local rotation further down. Visibility of the value and colour
    // fields has to follow the same choice.
    EXPECT_EQ(f[0].value.b, 1);
    EXPECT_FALSE(IsFieldVisible(d->fields[7], f[7])) << "Start Value hidden for a colour";
    EXPECT_TRUE(IsFieldVisible(d->fields[9], f[9]));
    // Passing true gives an array that the caller may edit and must release with FreeFieldValues
    // and the matching descriptor. It must stay alive until SetFields has taken the values over.
    FieldValue* copy = animation->GetFields(true);
    copy[3].value.i = AnimationComponent::kLocalRotation;
    copy[4].value.i = AnimationComponent::kClamped;
    copy[9].value.color[1] = 0.5f;
    copy[12].value.b = 1;
    EXPECT_TRUE(animation->SetFields(copy));
    EXPECT_EQ(animation->target, AnimationComponent::kLocalRotation);
    EXPECT_EQ(animation->curve, AnimationComponent::kClamped);
    EXPECT_FLOAT_EQ(animation->startColor.g, 0.5f);
    EXPECT_EQ(animation->animateWhenDisabled, 1);
    EXPECT_EQ(animation->GetFields(false)[0].value.b, 0);
    FreeFieldValues(copy, d);
}

// Animations of one pass on different clocks: each steps by its own
// object's clock (its own id, else its nearest ancestor's, else clock 0),
// whatever the order of the others.
TEST_F(AnimationTest, EachAnimationStepsOnItsObjectsClock) {
    h.root->timeManager->SetClockScale(7, 0.5f);
    Handle<GameObject> slowParent = h.AddObject(7);
    // Normal and slow objects alternate, and the slow ones get clock 7 in two ways: the second
    // inherits it from its parent and the fourth has it as its own. A time step carried over from
    // the previous animation would give a wrong value on the next one.
    const Handle<GameObject> objects[] = {h.AddObject(), h.AddObject(0, slowParent), h.AddObject(), h.AddObject(7)};
    // One 0.1 s frame of a 1 s run from 0 to 100 gives 10 on a normal clock and 5 on the clock
    // that runs at half speed.
    const float expected[] = {10, 5, 10, 5};
    for (const Handle<GameObject>& o : objects) Animate(o, AnimationComponent::kLocalXPosition, 0, 100, 1)->Play();
    h.Frame();
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(objects[i]->GetLocalPosition().x, expected[i], 1e-3f) << "object " << i;
}

} // namespace
} // namespace PL

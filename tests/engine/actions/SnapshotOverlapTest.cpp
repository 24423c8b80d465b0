// Select Snapshot on a stepped clock with real animation components, and the
// overlap check over bounds polygons and tags.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/actions/CheckObjectIntersectionAction.h"
#include "engine/actions/SelectSnapshotAction.h"
#include "engine/scene/AnimationComponent.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Snapshot.h"
#include "engine/scene/TagComponent.h"
#include "PointerWorld.h"

namespace PL {
namespace {

using test::Add;
using test::PlayHarness;
using test::Starts;
using test::PointerWorld;

// Plays actions inside real sequences on a stepped clock and checks what they leave in the scene.
// In the first half, SnapshotWorld records two boxes and moves them away; Select() builds a
// sequence of the action plus a probe, and Go() runs it, so Select() has to come first. Step()
// then moves time on, and the tests read the result from positions, the animation count, the click
// capture and the probe log. In the second half, OverlapTest builds outlines with Square(), and
// Check() runs one overlap action whose two branches hold probes, so the log tells which branch
// was taken.
size_t AnimationsOn(const Handle<GameObject>& object, int32_t property = -1) {
    size_t n = 0;
    for (const Handle<GameComponent>& c : object->GetComponents())
        if (c.IsValid() && c->GetTypeCode() == AnimationComponent::kTypeCode &&
            (property < 0 || Handle<AnimationComponent>(c)->target == property))
            ++n;
    return n;
}

// Boxes A and B recorded in a snapshot at (0, 0) and (100, 0), then moved; a
// clickable C far away; a runner object whose sequence selects the snapshot.
struct SnapshotWorld : PointerWorld {
    // The order matters: the snapshot is taken while A and B stand at their recorded places, and
    // they are moved afterwards. Without the moves AtRecord() would hold before the action ran and
    // would prove nothing.
    SnapshotWorld() {
        a = Box("A", {0.0f, 0.0f}, 0, 10.0f);
        b = Box("B", {100.0f, 0.0f}, 0, 10.0f);
        c = Box("C", {-400.0f, 0.0f}, 0);
        Clickable(c, ClickableComponent::kClick, "Click");
        snapshotId = h.scene->AddSnapshot();
        a->SetWorldPosition({50.0f, 50.0f});
        b->SetWorldPosition({-50.0f, 20.0f});
        runner = h.AddObject();
    }
    // Builds the sequence but does not run it, so a test can still change the action or the scene
    // before Go(). The probe sits behind the action in the same list, so Starts("after") turns 1
    // when the sequence gets past the action.
    Handle<SelectSnapshotAction> Select(double seconds, int32_t method = SelectSnapshotAction::kMove, bool wait = true) {
        sequence = h.NewSequence();
        Handle<SelectSnapshotAction> select = Add<SelectSnapshotAction>(sequence);
        select->snapshotId = snapshotId;
        select->duration = ValueField::Constant(seconds);
        select->method = method;
        select->wait = wait ? 1 : 0;
        PlayHarness::AddProbe(sequence, "after");
        return select;
    }
    void Go() { h.Monitor().Run(sequence, runner); }
    // A full click costs two steps, 0.2 s of the test clock, which the tests have to count against
    // the transition's duration.
    void ClickC() {
        MoveTo({-400.0f, 0.0f});
        Press();
        Step();
        Release();
        Step();
    }
    // The comparison is exact on purpose: a position that an animation has brought merely close to
    // the record does not count.
    bool AtRecord() const {
        return a->GetWorldPosition().x == 0.0f && a->GetWorldPosition().y == 0.0f &&
               b->GetWorldPosition().x == 100.0f && b->GetWorldPosition().y == 0.0f;
    }
    // Asks on behalf of an id that is not taken from an object of this world, so false means that
    // clicks are being held for somebody else.
    bool NoCapture() const { return h.Input().CanReceiveClick(0x5EED); }

    Handle<GameObject> a, b, c, runner;
    Handle<ActionSequence> sequence;
    uint64_t snapshotId = 0;
};

TEST(SelectSnapshotActionTest, ZeroOrUnusableDurationAppliesInStart) {
    const double rows[] = {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()};
    for (double seconds : rows) {
        SCOPED_TRACE(seconds);
        SnapshotWorld w;
        w.Select(seconds);
        // No Step() follows, so the apply, the probe and the absence of a capture must all come
        // about inside this one call. An infinite or NaN duration that started a transition would
        // show up here as a missing probe.
        w.Go();
        EXPECT_TRUE(w.AtRecord());
        EXPECT_EQ(Starts("after"), 1u);
        EXPECT_TRUE(w.NoCapture());
        EXPECT_EQ(AnimationsOn(w.a), 0u);
    }
}

TEST(SelectSnapshotActionTest, MoveHoldsClicksUntilTheCleanUp) {
    SnapshotWorld w;
    Handle<SelectSnapshotAction> select = w.Select(2.0);
    w.Go();
    EXPECT_EQ(AnimationsOn(w.a), 2u); // X and Y
    EXPECT_FALSE(w.NoCapture());
    // Eight clicks of 0.2 s make 1.6 s, still inside the 2 s move, so every one of them meets the
    // capture.
    for (int i = 0; i < 8; ++i) w.ClickC();
    EXPECT_EQ(Starts("C.Click"), 0u);
    EXPECT_EQ(Starts("after"), 0u);
    // The step limit keeps a transition that never ends from hanging the test; the assertion after
    // the loop reports it instead.
    for (int i = 0; i < 20 && Starts("after") == 0; ++i) w.Step();
    ASSERT_EQ(Starts("after"), 1u);
    EXPECT_TRUE(w.AtRecord());
    EXPECT_TRUE(w.NoCapture());
    EXPECT_EQ(AnimationsOn(w.a) + AnimationsOn(w.b), 0u);
    // The same click now gets through, which shows that the zero above came from the capture and
    // not from a pointer that missed C.
    w.ClickC();
    EXPECT_EQ(Starts("C.Click"), 1u);
}

TEST(SelectSnapshotActionTest, MovePlacesDisabledRecordsAndSparesBusyTargets) {
    SnapshotWorld w;
    // B is recorded disabled at (100, 0); A already animates its own X.
    ObjectState state = w.h.scene->GetSnapshot(0)->GetObjectState(w.b->GetUniqueId());
    // The state is a local copy, so the change reaches the snapshot through SetRecord() below.
    state.enabled = 0;
    w.h.scene->GetSnapshot(0)->SetRecord(state);
    // Added before Go(), so the X position is already taken when the transition looks for
    // properties to animate.
    Handle<AnimationComponent> own = w.a->AddComponent<AnimationComponent>();
    own->target = AnimationComponent::kXPosition;
    w.Select(1.0);
    w.Go();
    // Checked before any step: a record that is disabled is placed at once, without animations,
    // while A is still on its way.
    EXPECT_EQ(w.b->GetWorldPosition().x, 100.0f);
    EXPECT_EQ(w.b->enabled, 0);
    EXPECT_EQ(AnimationsOn(w.b), 0u);
    // One X animation is the box's own; a second would mean that the transition competes with it
    // for the same property.
    EXPECT_EQ(AnimationsOn(w.a, AnimationComponent::kXPosition), 1u);
    EXPECT_EQ(AnimationsOn(w.a, AnimationComponent::kYPosition), 1u);
    for (int i = 0; i < 20 && Starts("after") == 0; ++i) w.Step();
    EXPECT_EQ(Starts("after"), 1u);
    EXPECT_TRUE(w.AtRecord()); // X only through the final apply
    EXPECT_EQ(AnimationsOn(w.a), 1u); // its own animation stays
}

TEST(SelectSnapshotActionTest, FadeAppliesHalfWayAndLeavesDisabledObjectsOpaque) {
    SnapshotWorld w;
    Handle<RenderImageComponent> image = w.b->AddComponent<RenderImageComponent>();
    ObjectState state = w.h.scene->GetSnapshot(0)->GetObjectState(w.b->GetUniqueId());
    state.enabled = 0;
    w.h.scene->GetSnapshot(0)->SetRecord(state);
    w.Select(1.0, SelectSnapshotAction::kFade);
    w.Go();
    EXPECT_EQ(AnimationsOn(w.a, AnimationComponent::kOpacity), 1u);
    w.Step(); // 0.1 s
    w.Step();
    w.Step();
    w.Step();
    w.Step(); // 0.5 s: not past half-way
    EXPECT_FALSE(w.AtRecord());
    // The sixth step reaches 0.6 s of 1 s, the first one past the middle, and the whole snapshot
    // is applied there, B's disabled flag included.
    w.Step();
    EXPECT_TRUE(w.AtRecord());
    EXPECT_EQ(w.b->enabled, 0);
    for (int i = 0; i < 20 && Starts("after") == 0; ++i) w.Step();
    ASSERT_EQ(Starts("after"), 1u);
    // B is disabled by the apply in the middle of the fade. An opacity left below 1 would stay
    // with it and show as soon as something enabled it again.
    EXPECT_EQ(image->opacity, 1.0f);
    EXPECT_EQ(AnimationsOn(w.a) + AnimationsOn(w.b), 0u);
}

TEST(SelectSnapshotActionTest, WithoutWaitTheSequenceGoesOn) {
    SnapshotWorld w;
    w.Select(1.0, SelectSnapshotAction::kMove, false);
    w.Go();
    // The probe has run inside Go() while the capture is still held: not waiting frees the
    // sequence, not the clicks.
    EXPECT_EQ(Starts("after"), 1u);
    EXPECT_FALSE(w.NoCapture());
    // The probe cannot signal the end here as it has already run, so a fixed 2 s covers the 1 s
    // transition.
    for (int i = 0; i < 20; ++i) w.Step();
    EXPECT_TRUE(w.AtRecord());
    EXPECT_TRUE(w.NoCapture());
}

TEST(SelectSnapshotActionTest, DroppedOrRestartedTransitionsLeaveNoCapture) {
    {
        // The runner is destroyed mid-transition: its action is torn down.
        SnapshotWorld w;
        Handle<ClickableComponent> clickable = w.runner->AddComponent<ClickableComponent>();
        Handle<SelectSnapshotAction> select = w.Select(2.0);
        // The clickable on the runner now holds the sequence, so removing the runner can take the
        // action down with it.
        clickable->actions = w.sequence;
        // The test gives up its own handles one by one, here, after Go() and before the removal,
        // since a handle still held would keep the action alive and its teardown would not be
        // tested.
        clickable = Handle<ClickableComponent>();
        w.Go();
        w.sequence = Handle<ActionSequence>();
        w.Step();
        EXPECT_FALSE(w.NoCapture());
        select = Handle<SelectSnapshotAction>();
        w.h.scene->RemoveObject(w.runner);
        w.runner = Handle<GameObject>();
        w.Step();
        w.ClickC();
        EXPECT_EQ(Starts("C.Click"), 1u);
        EXPECT_EQ(AnimationsOn(w.a) + AnimationsOn(w.b), 0u);
    }
    {
        // Started again half-way: one capture, removed by the clean-up.
        SnapshotWorld w;
        Handle<SelectSnapshotAction> select = w.Select(1.0);
        w.Go();
        w.Step();
        w.Step();
        w.Step();
        // Started by hand 0.3 s into the first run. A second capture taken here without dropping
        // the first would outlive the clean-up and fail the check below.
        select->Start();
        EXPECT_TRUE(select->HoldsCapture());
        // Three seconds are well past a full 1 s run counted from the restart.
        for (int i = 0; i < 30; ++i) w.Step();
        EXPECT_TRUE(w.NoCapture());
        EXPECT_EQ(AnimationsOn(w.a) + AnimationsOn(w.b), 0u);
    }
    {
        // A duration variable that turns NaN mid-way ends the transition.
        SnapshotWorld w;
        const uint64_t d = w.h.scene->variables->SetValue("d", 5.0);
        Handle<SelectSnapshotAction> select = w.Select(0.0);
        // Binding replaces the constant 0, which would have applied the snapshot in Start(). The
        // capture still held after one step shows that the 5 s of the variable are in use.
        select->duration.Set(d, 0, w.h.pool, 0.0);
        w.Go();
        w.Step();
        EXPECT_FALSE(w.NoCapture());
        w.h.scene->variables->SetValueById(d, std::numeric_limits<double>::quiet_NaN());
        // Only 0.3 s of the 5 s have passed after these steps, so the end must come from the NaN
        // and not from the time.
        w.Step();
        w.Step();
        EXPECT_TRUE(w.NoCapture());
        EXPECT_TRUE(w.AtRecord());
        EXPECT_EQ(Starts("after"), 1u);
    }
}

TEST(SelectSnapshotActionTest, DescriptionAndOptionsFollowTheScene) {
    SnapshotWorld w;
    Handle<SelectSnapshotAction> select = w.Select(1.0);
    EXPECT_STREQ(select->Describe()->CStr(), "Select snapshot Untitled Snapshot");
    w.h.scene->SetSnapshotName(0, "Night");
    EXPECT_STREQ(select->Describe()->CStr(), "Select snapshot Night");
    Handle<Snapshot> unnamed = NewObject<Snapshot>(w.h.pool);
    unnamed->Capture(w.h.scene);
    w.h.scene->InsertSnapshot(unnamed, 1);
    select->snapshotId = unnamed->GetSnapshotId();
    EXPECT_STREQ(select->Describe()->CStr(), "Select snapshot Untitled Snapshot");
    // An id that belongs to no snapshot of the scene gives the question marks here and the option
    // index -1 further down.
    select->snapshotId = 424242;
    EXPECT_STREQ(select->Describe()->CStr(), "Select snapshot ???");

    // The options are the snapshot names in scene order, with the default name standing in for the
    // unnamed one.
    const FieldDescriptor& options = select->GetDescriptor()->fields[1];
    ASSERT_EQ(options.optionCount, 2u);
    EXPECT_STREQ(options.options[0], "Night");
    EXPECT_STREQ(options.options[1], "Untitled Snapshot");
    EXPECT_EQ(select->GetFields(false)[1].value.i, -1);
    // The array obtained with true is the caller's to release, so it is freed once SetFields() has
    // read it.
    FieldValue* fields = select->GetFields(true);
    // The field carries an index into the options, and the action turns it into the snapshot's id:
    // 1 becomes the id of the unnamed snapshot.
    fields[1].value.i = 1;
    EXPECT_TRUE(select->SetFields(fields));
    FreeFieldValues(fields, select->GetDescriptor());
    EXPECT_EQ(select->snapshotId, unnamed->GetSnapshotId());
    // Removing the first snapshot moves the selected one from index 1 to 0. The action keeps
    // following it because it stores the id.
    w.h.scene->RemoveSnapshot(0);
    EXPECT_EQ(select->GetDescriptor()->fields[1].optionCount, 1u);
    EXPECT_EQ(select->GetFields(false)[1].value.i, 0);
}

// Overlap

class OverlapTest : public ::testing::Test {
protected:
    // The corners are relative to the object's position and half is half a side: a square at x 15
    // with half 8 spans 7 to 23.
    Handle<GameObject> Square(float x, float y, float half, const char* tag = nullptr) {
        Handle<GameObject> object = h.AddObject();
        object->SetWorldPosition({x, y});
        object->SetBoundsPoints({{-half, -half}, {half, -half}, {half, half}, {-half, half}});
        if (tag) object->AddComponent<TagComponent>()->SetTag(tag);
        return object;
    }
    // Runs [check -> probes "yes" / "no", probe "after"] for the first object.
    Handle<CheckObjectIntersectionAction> Check(const Handle<GameObject>& first, const Handle<GameObject>& second,
                                                const char* tag = nullptr) {
        // Emptying the log lets one test call Check() several times and still expect counts of 0
        // or 1.
        test::ProbeLog().clear();
        Handle<ActionSequence> s = h.NewSequence();
        Handle<CheckObjectIntersectionAction> check = Add<CheckObjectIntersectionAction>(s);
        check->first->SetValue(first->GetUniqueId());
        if (second.IsValid()) check->second->SetValue(second->GetUniqueId());
        // A null tag leaves the action's tag untouched, while an empty one is set explicitly;
        // SpecificObjects relies on the difference.
        if (tag) check->SetTag(tag);
        PlayHarness::AddProbe(check->overlapping, "yes");
        PlayHarness::AddProbe(check->notOverlapping, "no");
        PlayHarness::AddProbe(s, "after");
        h.Monitor().Run(s, h.AddObject());
        return check;
    }
    // False by itself does not prove that the "no" branch ran, so a test that needs this asks for
    // its probe as well.
    bool Overlapped() const { return Starts("yes") == 1 && Starts("no") == 0; }
    PlayHarness h;
};

TEST_F(OverlapTest, SpecificObjects) {
    // The small square spans 5 to 15 and lies wholly inside the big one, so no edges cross and the
    // overlap has to be found by containment, in either argument order.
    Handle<GameObject> big = Square(0, 0, 100), small = Square(10, 10, 5), far = Square(500, 0, 5);
    Check(big, small);
    EXPECT_TRUE(Overlapped());
    EXPECT_EQ(Starts("after"), 1u); // empty branches: on in the same pass
    Check(small, big);
    EXPECT_TRUE(Overlapped());
    Check(big, far);
    EXPECT_FALSE(Overlapped());
    EXPECT_EQ(Starts("no"), 1u);
    small->enabled = 0;
    Check(big, small);
    EXPECT_FALSE(Overlapped());
    Check(big, Handle<GameObject>());
    EXPECT_FALSE(Overlapped());
    // An empty tag compares the second object.
    small->enabled = 1;
    Handle<CheckObjectIntersectionAction> check = Check(big, small, "");
    EXPECT_TRUE(Overlapped());
    big->SetName("Big");
    check->second->SetValue(0);
    EXPECT_STREQ(check->Describe()->CStr(), "If Big overlaps with ???...");
}

TEST_F(OverlapTest, TaggedObjects) {
    Handle<GameObject> hero = Square(0, 0, 10);
    Square(15, 0, 8, "enemy");
    Square(300, 0, 10, "ENEMY");
    // The hero spans -10 to 10 and the near enemy starts at 7, so they share 3 units. Its tag
    // matches although case and surrounding spaces differ.
    Check(hero, Handle<GameObject>(), " Enemy ");
    EXPECT_TRUE(Overlapped());
    Check(hero, Handle<GameObject>(), "friend");
    EXPECT_FALSE(Overlapped());
    hero->SetName("Hero");
    Handle<CheckObjectIntersectionAction> check = Check(hero, Handle<GameObject>(), "enemy");
    EXPECT_STREQ(check->Describe()->CStr(), "If Hero overlaps with any object with the tag 'enemy'...");
}

TEST_F(OverlapTest, AnObjectIsNeverItsOwnCandidate) {
    // Alone with its tag, whichever point its outline starts at.
    const PointList outlines[] = {
        {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}},
        {{10, 10}, {-10, 10}, {-10, -10}, {10, -10}},
        {{0, -10}, {10, 0}, {0, 10}, {-10, 0}},
    };
    for (const PointList& outline : outlines) {
        Handle<GameObject> lone = Square(0, 0, 10, "enemy");
        lone->SetBoundsPoints(outline);
        Check(lone, Handle<GameObject>(), "enemy");
        EXPECT_FALSE(Overlapped());
        // Without the removal the next round would find this object, with the same tag in the same
        // place, and report a genuine overlap.
        h.scene->RemoveObject(lone);
    }
}

} // namespace
} // namespace PL

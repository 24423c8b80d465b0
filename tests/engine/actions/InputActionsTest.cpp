// Waiting for clicks, checking keys and buttons, and picking the current
// object, in real frames with the pointer and keys fed to the root.
#include <gtest/gtest.h>

#include <string>

#include "engine/actions/CheckVariableAction.h"
#include "engine/actions/SetCurrentObjectAction.h"
#include "engine/actions/WaitForClickAction.h"
#include "engine/core/AppRoot.h"
#include "engine/core/GameObjectReference.h"
#include "PointerWorld.h"

namespace PL {
namespace {

using test::Add;
using test::PlayHarness;
using test::Starts;
using test::PointerWorld;

// Feeds pointer and key input to a play world and reads from the probe log which sequences
// started. The click tests use two boxes: a wait started by A's click can capture the clicks, so
// B's probe shows whether others are blocked. The key tests run a new check sequence at once
// through the monitor, so several checks share a frame until Step is called. The last tests follow
// the current object through the context that a sequence passes to its actions. Input has to be
// fed before the check or step that should see it.
uint64_t KeyBit(uint32_t key) { return uint64_t{1} << key; }

// Two boxes far apart: A's click runs [Wait for Click, probe "A.after"], B's
// click logs "B.Click".
struct ClickWorld : PointerWorld {
    ClickWorld() {
        a = Box("A", {-200.0f, 0.0f}, 0);
        b = Box("B", {200.0f, 0.0f}, 0);
        Handle<ClickableComponent> clickA = Clickable(a, ClickableComponent::kClick, "Click");
        // The handle is kept so that a test can change blockClicks before the click and ask about
        // the capture later. The probe added after the wait starts only once the wait has ended.
        wait = Add<WaitForClickAction>(clickA->actions);
        PlayHarness::AddProbe(clickA->actions, "A.after");
        Clickable(b, ClickableComponent::kClick, "Click");
    }
    // The press and the release each get their own step, so actions run by the click start in the
    // second one.
    void ClickAt(Vec2 where) {
        MoveTo(where);
        Press();
        Step();
        Release();
        Step();
    }
    // Counts the captures held by A, by B or under id 0, each HasClickCapture result adding 0 or
    // 1. Once A's handle has been cleared, id 0 takes its place.
    size_t Captures() const {
        size_t n = 0;
        for (uint64_t id : {a.IsValid() ? a->GetUniqueId() : 0, b->GetUniqueId(), uint64_t{0}})
            n += h.Input().HasClickCapture(id);
        return n;
    }

    Handle<GameObject> a, b;
    Handle<WaitForClickAction> wait;
};

TEST(WaitForClickActionTest, EndsAtTheNextReleaseAndBlocksOthersMeanwhile) {
    ClickWorld w;
    w.ClickAt({-200.0f, 0.0f});
    // Started in the release frame: not done in it.
    EXPECT_EQ(Starts("A.Click"), 1u);
    EXPECT_EQ(Starts("A.after"), 0u);
    EXPECT_TRUE(w.h.Input().HasClickCapture(w.a->GetUniqueId()));

    // B is clicked while A holds the clicks: B gets nothing, and the release
    // ends A's wait.
    w.ClickAt({200.0f, 0.0f});
    EXPECT_EQ(Starts("B.Click"), 0u);
    EXPECT_EQ(Starts("A.after"), 1u);
    EXPECT_FALSE(w.h.Input().HasClickCapture(w.a->GetUniqueId()));

    // The same click as before now reaches B, so the capture went away with the wait.
    w.ClickAt({200.0f, 0.0f});
    EXPECT_EQ(Starts("B.Click"), 1u);
}

TEST(WaitForClickActionTest, WithoutBlockingOrOwnerNothingIsCaptured) {
    {
        ClickWorld w;
        // Changed before the click, because the wait starts and would take its capture during that
        // click.
        w.wait->blockClicks = 0;
        w.ClickAt({-200.0f, 0.0f});
        EXPECT_FALSE(w.h.Input().HasClickCapture(w.a->GetUniqueId()));
        // With nothing captured, one click does two things: it runs B's actions and ends A's wait.
        w.ClickAt({200.0f, 0.0f});
        EXPECT_EQ(Starts("B.Click"), 1u);
        EXPECT_EQ(Starts("A.after"), 1u);
    }
    {
        // Owner 0: nothing captured; any click no one captures ends it.
        PointerWorld w;
        Handle<ActionSequence> s = w.h.NewSequence();
        Add<WaitForClickAction>(s);
        PlayHarness::AddProbe(s, "after");
        // An empty handle as the owner gives the sequence owner id 0. The step after it lets the
        // wait begin before any click is fed.
        w.h.Monitor().Run(s, Handle<GameObject>());
        w.Step();
        EXPECT_FALSE(w.h.Input().HasClickCapture(0));
        w.MoveTo({0.0f, 0.0f});
        w.Press();
        w.Step();
        w.Release();
        w.Step();
        EXPECT_EQ(Starts("after"), 1u);
    }
}

TEST(WaitForClickActionTest, DestroyedOwnerReleasesItsCapture) {
    ClickWorld w;
    w.ClickAt({-200.0f, 0.0f});
    // Makes sure that there is a capture to release; otherwise the checks below would pass for the
    // wrong reason.
    ASSERT_TRUE(w.wait->HoldsCapture());
    // This handle would keep the action alive after its owner has gone, so it is dropped before
    // the object is removed.
    w.wait = Handle<WaitForClickAction>();
    w.h.scene->RemoveObject(w.a);
    w.a = Handle<GameObject>();
    w.Step();
    w.ClickAt({200.0f, 0.0f});
    EXPECT_EQ(Starts("B.Click"), 1u);
    EXPECT_EQ(w.Captures(), 0u);
}

class CheckKeyTest : public ::testing::Test {
protected:
    // [Check For Key key method -> probe name], run on a new object now.
    Handle<CheckKeyAction> RunCheck(int32_t key, int32_t method, const char* probe, int32_t source = 0,
                                    uint64_t button = 0) {
        // Each call uses a new sequence and a new owner, so one check's result cannot depend on
        // another's sequence state. Source 0 tests the key and source 1 the virtual button with
        // the given id.
        Handle<ActionSequence> s = w.h.NewSequence();
        Handle<CheckKeyAction> check = Add<CheckKeyAction>(s);
        check->key = key;
        check->method = method;
        // The child probe runs only if the check holds, while the ".after" probe follows the check
        // either way.
        check->source = source;
        check->buttonId = button;
        PlayHarness::AddProbe(check->child, probe);
        PlayHarness::AddProbe(s, (std::string(probe) + ".after").c_str());
        w.h.Monitor().Run(s, w.h.AddObject());
        return check;
    }
    PointerWorld w;
};

TEST_F(CheckKeyTest, APressIsUsedByTheFirstCheckOfTheFrame) {
    w.h.Input().OnKeyDown(KeyBit(kKeySpace));
    // Both checks run before any step, so they fall in the same frame and compete for the one
    // press.
    RunCheck(kKeySpace, 0, "first");
    RunCheck(kKeySpace, 0, "second");
    EXPECT_EQ(Starts("first"), 1u);
    EXPECT_EQ(Starts("second"), 0u);
    EXPECT_EQ(Starts("second.after"), 1u); // done at once
    w.Step();
    // The key is still down. The press was used up for that frame only, so a held key tests true
    // again in the next.
    RunCheck(kKeySpace, 0, "next frame");
    EXPECT_EQ(Starts("next frame"), 1u);
}

TEST_F(CheckKeyTest, TriggeredAndReleasedHoldInTheirFrameOnly) {
    w.h.Input().OnKeyDown(KeyBit(kKeyA));
    // Method 1 asks whether the key went down in this frame and method 2 whether it went up;
    // method 0, used above, asks whether it is down.
    RunCheck(kKeyA, 1, "t1");
    w.Step();
    RunCheck(kKeyA, 1, "t2"); // still held: no longer triggered
    RunCheck(kKeyA, 2, "r1");
    w.Step();
    // Fed after the step so that the release belongs to the frame in which r2 and t3 are checked.
    w.h.Input().OnKeyUp(KeyBit(kKeyA));
    RunCheck(kKeyA, 2, "r2");
    RunCheck(kKeyA, 1, "t3");
    EXPECT_EQ(Starts("t1"), 1u);
    EXPECT_EQ(Starts("t2"), 0u);
    EXPECT_EQ(Starts("r1"), 0u);
    EXPECT_EQ(Starts("r2"), 1u);
    EXPECT_EQ(Starts("t3"), 0u);
}

TEST_F(CheckKeyTest, VirtualButtonsWorkThroughTheirIds) {
    VirtualButton jump;
    jump.name = StringObject::Create(w.h.pool, "Jump");
    jump.keys = KeyBit(kKeyUpArrow);
    VirtualButton fire;
    fire.name = StringObject::Create(w.h.pool, "Fire");
    const uint64_t jumpId = w.h.Input().AddVirtualButton(jump);
    const uint64_t fireId = w.h.Input().AddVirtualButton(fire);
    w.h.Input().OnKeyDown(KeyBit(kKeyUpArrow));
    // The key argument of 0 plays no part here, because source 1 takes the keys from the button.
    // The second check fails because a button's press is used up in the same way as a key's.
    Handle<CheckKeyAction> check = RunCheck(0, 0, "jump", 1, jumpId);
    RunCheck(0, 0, "jump again", 1, jumpId);
    EXPECT_EQ(Starts("jump"), 1u);
    EXPECT_EQ(Starts("jump again"), 0u);

    // The button options follow the root's buttons, and the field shows the
    // button's position.
    const ClassDescriptor* descriptor = check->GetDescriptor();
    // Field 3 is the button choice. Its options are the button names in the order they were added,
    // so Fire has position 1.
    const FieldDescriptor& buttons = descriptor->fields[3];
    ASSERT_EQ(buttons.optionCount, 2u);
    EXPECT_STREQ(buttons.options[0], "Jump");
    EXPECT_STREQ(buttons.options[1], "Fire");
    check->buttonId = fireId;
    EXPECT_EQ(check->GetFields(false)[3].value.i, 1);

    // A removed button tests false and shows position -1.
    check->buttonId = jumpId;
    w.h.Input().RemoveVirtualButton(jumpId);
    // The new frame clears the use made of the press by "jump". The arrow key is still down, so
    // "gone" fails because the button is missing.
    w.Step();
    RunCheck(0, 0, "gone", 1, jumpId);
    EXPECT_EQ(Starts("gone"), 0u);
    EXPECT_EQ(check->GetFields(false)[3].value.i, -1);
    EXPECT_EQ(check->GetDescriptor()->fields[3].optionCount, 1u);
}

TEST_F(CheckKeyTest, OutOfRangeValuesTestFalseAndDescribeAsUnknown) {
    // Key 100 would read key 36 (Shift) if the bits wrapped.
    w.h.Input().OnKeyDown(KeyBit(kKeyShift) | KeyBit(kKeySpace));
    struct Row {
        int32_t key, method;
        bool runs;
        const char* text;
    };
    // The first row is the control in which the check holds. Key 100 is 36 above 64, and key 60
    // fits into the 64 bits but has no name, which is why its text differs from that of the
    // others.
    const Row rows[] = {
        {kKeyShift, 0, true, "If Shift is Pressed..."},
        {100, 0, false, "If ??? is Pressed..."},
        {-1, 0, false, "If ??? is Pressed..."},
        {kKeySpace, 3, false, "If Space is ???..."},
        {kKeySpace, -1, false, "If Space is ???..."},
        {60, 0, false, "If INVALID is Pressed..."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        test::ProbeLog().clear();
        Handle<CheckKeyAction> check = RunCheck(row.key, row.method, "child");
        EXPECT_EQ(Starts("child"), row.runs ? 1u : 0u);
        EXPECT_STREQ(check->Describe()->CStr(), row.text);
    }
    // Nothing consumed by the checks that could not hold.
    EXPECT_FALSE(w.h.Input().IsKeyConsumed(kKeySpace));
}

TEST(SetCurrentObjectActionTest, TargetsSetTheContextOfWhatFollows) {
    PlayHarness h;
    Handle<GameObject> owner = h.AddObject();
    Handle<GameObject> x = h.AddObject();
    x->SetName("X");
    Handle<GameObject> previous = h.AddObject();
    Handle<GameObject> gone = h.AddObject();
    // The id is saved before the object goes, so that a row can name an object that no longer
    // exists.
    const uint64_t goneId = gone->GetUniqueId();
    h.scene->RemoveObject(gone);
    gone = Handle<GameObject>();

    struct Row {
        const char* name;
        uint64_t target;     // reference value
        uint64_t current;    // current object before
        uint64_t expected;   // current object after
    };
    const Row rows[] = {
        {"none", GameObjectReference::kNone, previous->GetUniqueId(), 0},
        {"this", GameObjectReference::kThis, previous->GetUniqueId(), owner->GetUniqueId()},
        {"current", GameObjectReference::kCurrent, previous->GetUniqueId(), previous->GetUniqueId()},
        {"current, destroyed", GameObjectReference::kCurrent, goneId, 0},
        {"specific", x->GetUniqueId(), previous->GetUniqueId(), x->GetUniqueId()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::ProbeLog().clear();
        // [probe making `current` current, Set Current Object, probe on the
        // current object, Wait, probe]; a destroyed current object is named
        // by the context the sequence starts in.
        Handle<ActionSequence> s = h.NewSequence();
        Handle<test::ProbeAction> first = PlayHarness::AddProbe(s, "first");
        // The lookup fails for the destroyed object's id, and that result selects how the sequence
        // is started below.
        Handle<GameObject> current = h.scene->FindObjectById(row.current);
        if (current.IsValid()) first->setCurrent = current;
        Handle<SetCurrentObjectAction> set = Add<SetCurrentObjectAction>(s);
        set->target->SetValue(row.target);
        Handle<test::ProbeAction> next = PlayHarness::AddProbe(s, "next");
        // The probe resolves a reference to the current object, so the test sees both the id in
        // the context and the object it leads to.
        next->target = GameObjectReference::Create(GameObjectReference::kCurrent, h.pool);
        PlayHarness::AddWait(s, 0.2);
        PlayHarness::AddProbe(s, "resumed");
        if (!current.IsValid()) {
            // The context starts out naming the destroyed object.
            h.Monitor().PushContext({owner->GetUniqueId(), row.current, 0});
            h.Monitor().RunWithObject(s, owner);
            h.Monitor().PopContext();
        } else {
            h.Monitor().Run(s, owner);
        }
        const auto events = PlayHarness::EventsOf("next");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].resolved, row.expected);
        EXPECT_EQ(events[0].context.currentObjectId, row.expected);
        // Four frames of 0.1 s outlast the 0.2 s wait, so the last probe has run by then.
        h.Frames(4);
        // The change made by Set Current Object does not survive the wait. In the "specific" row
        // "next" sees X, but "resumed" sees 0 because the run started without a current object.
        const auto resumed = PlayHarness::EventsOf("resumed");
        ASSERT_EQ(resumed.size(), 1u);
        // A sequence resumes with the context it was started with.
        EXPECT_EQ(resumed[0].context.currentObjectId, current.IsValid() ? 0 : row.current);
    }
}

TEST(SetCurrentObjectActionTest, EditorSummaries) {
    Handle<AppRoot> editor = GetEditorAppRoot(true);
    const int32_t pool = editor->GetPool();
    // The static_cast is unchecked and relies on kTypeCode creating exactly this class.
    Handle<SetCurrentObjectAction> set(
        static_cast<SetCurrentObjectAction*>(CreateObject(SetCurrentObjectAction::kTypeCode, pool)));
    EXPECT_STREQ(set->Describe()->CStr(), "Clear current object.");
    set->target->SetValue(GameObjectReference::kThis);
    EXPECT_STREQ(set->Describe()->CStr(), "Clear current object.");
}

} // namespace
} // namespace PL

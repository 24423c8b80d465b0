/*
 * Feeds pointer input into small scenes and checks buttons, draggables and event receivers. Each
 * world struct builds on PointerWorld: it places boxes, attaches a component and puts probes into
 * its sequences. A test then moves, presses or releases, and Step lets one frame handle whatever
 * input arrived since the last one, so where the Steps stand is part of what is tested. Log
 * entries read as frame:probe@object, which means that "3:act@O" fixes the frame as well as the
 * action.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/actions/ButtonComponent.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/actions/DragProcessor.h"
#include "engine/actions/DraggableComponent.h"
#include "engine/actions/EventComponent.h"
#include "PointerWorld.h"

namespace PL {
namespace {

using test::PlayHarness;
using test::PointerWorld;

// The button's state objects and the dragged box stand at kIn. kOut is far enough away to hit none
// of them.
const Vec2 kIn{100.0f, 100.0f};
const Vec2 kOut{600.0f, 500.0f};

// ---- Buttons ----

// A button object with its three state objects over kIn; the action holds
// the probe "act". Starts showing Idle.
struct ButtonWorld : PointerWorld {
    ButtonWorld() {
        // The owner stands well away from its state objects, so a hit at kIn can't come from the
        // owner's own bounds.
        owner = Box("O", {-400.0f, -400.0f}, 1);
        idle = Box("I", kIn, 2);
        hover = Box("H", kIn, 3);
        down = Box("D", kIn, 4);
        button = owner->AddComponent<ButtonComponent>();
        // The button refers to its state objects by unique id and looks them up later, which lets
        // tests point it at an id that nothing has.
        button->idleObject->SetValue(idle->GetUniqueId());
        button->hoverObject->SetValue(hover->GetUniqueId());
        button->downObject->SetValue(down->GetUniqueId());
        PlayHarness::AddProbe(button->action, "act");
        Set("I");
    }
    // The enabled state objects, as letters.
    std::string State() const {
        // Letters are added in the fixed order I, H, D, so the result can be compared with one
        // literal.
        std::string out;
        if (idle->enabled) out += "I";
        if (hover->enabled) out += "H";
        if (down->enabled) out += "D";
        return out;
    }
    // Switches the objects directly, past the button, as a script might. A letter that is not
    // named turns its object off.
    void Set(const std::string& letters) {
        idle->enabled = letters.find('I') != std::string::npos;
        hover->enabled = letters.find('H') != std::string::npos;
        down->enabled = letters.find('D') != std::string::npos;
    }
    Handle<GameObject> owner, idle, hover, down;
    Handle<ButtonComponent> button;
};

// Frame 1 hovers, frame 2 presses and frame 3 releases, which is where the action runs. The extra
// Step at the end would show a second run.
TEST(ButtonProcessorTest, PressAndReleaseInsideRunsTheActionOnce) {
    ButtonWorld w;
    w.MoveTo(kIn);
    w.Step();
    EXPECT_EQ(w.State(), "H");
    w.Press();
    w.Step();
    EXPECT_EQ(w.State(), "D");
    w.Release();
    w.Step();
    EXPECT_EQ(w.State(), "H");
    w.Step();
    EXPECT_EQ(w.Log(), "3:act@O");
}

TEST(ButtonProcessorTest, ATapInsideOneFrameRunsTheActionOnce) {
    ButtonWorld w;
    w.MoveTo(kIn);
    w.Step();
    w.Press();
    w.Release();
    w.Step();
    // Press and release fall into the same frame, yet the down object is still shown for that
    // frame. The next frame returns to hover and runs the action, hence frame 3 in the log.
    EXPECT_EQ(w.State(), "D");
    w.Step();
    EXPECT_EQ(w.State(), "H");
    w.Step();
    EXPECT_EQ(w.Log(), "3:act@O");
}

// Leaving while the button is held switches the down object off. When the release comes there is
// no shown down object left to count as a press, so the action does not run.
TEST(ButtonProcessorTest, ReleasingOutsideRunsNothing) {
    ButtonWorld w;
    w.MoveTo(kIn);
    w.Press();
    w.Step();
    EXPECT_EQ(w.State(), "D");
    w.MoveTo(kOut);
    w.Step();
    EXPECT_EQ(w.State(), "I");
    w.Release();
    w.Step();
    EXPECT_EQ(w.State(), "I");
    EXPECT_EQ(w.Log(), "");
}

// The button is not worked out again while the pointer rests, so the state set by the script
// survives two frames. A move of one unit, still inside, is enough to start it again in frame 4.
TEST(ButtonProcessorTest, APointerAtRestReappliesNothing) {
    ButtonWorld w;
    w.MoveTo(kIn);
    w.Step();
    EXPECT_EQ(w.State(), "H");
    w.Set("D"); // a script shows the down object
    w.Step();
    w.Step();
    EXPECT_EQ(w.State(), "D");
    EXPECT_EQ(w.Log(), "");
    w.MoveTo(kIn + Vec2{1.0f, 0.0f});
    w.Step(); // moved: Hover again, and the shown down object counts as a press
    EXPECT_EQ(w.State(), "H");
    EXPECT_EQ(w.Log(), "4:act@O");
}

TEST(ButtonProcessorTest, AnUnresolvedDownObjectNeverRunsTheAction) {
    ButtonWorld w;
    // An id that no object in this world has. The action depends on a down object that is shown,
    // so a button without one can be pressed and released with no effect.
    w.button->downObject->SetValue(123456789);
    w.MoveTo(kIn);
    w.Press();
    w.Step();
    EXPECT_EQ(w.State(), ""); // idle and hover off; the missing object shows nothing
    w.Release();
    w.Step();
    EXPECT_TRUE(w.hover->enabled);
    EXPECT_EQ(w.Log(), "");
}

TEST(ButtonProcessorTest, DisabledOwnersAndCapturedOwners) {
    {
        ButtonWorld w;
        // With the pointer at kIn a working button would turn this into H. Finding HD unchanged
        // therefore shows that the button was skipped.
        w.Set("HD");
        w.owner->enabled = 0;
        w.MoveTo(kIn);
        w.Step();
        EXPECT_EQ(w.State(), "HD");
    }
    {
        ButtonWorld w;
        Handle<GameObject> parent = w.Box("P", kOut, 1);
        w.owner->SetParent(parent, -1);
        parent->enabled = 0;
        w.Set("HD");
        w.MoveTo(kIn);
        w.Step();
        EXPECT_EQ(w.State(), "HD"); // a disabled ancestor counts too
    }
    {
        ButtonWorld w;
        w.Set("H");
        // The capture names one of the button's own state objects, but that does not help: while
        // clicks are captured for anything other than the owner, the button acts as if the pointer
        // were elsewhere and shows idle.
        w.h.Input().AddClickCapture(w.idle->GetUniqueId()); // not the owner
        w.MoveTo(kIn);
        w.Step();
        EXPECT_EQ(w.State(), "I");
        w.Press();
        w.Step();
        EXPECT_EQ(w.State(), "I");
    }
}

// A shown down object is the button's whole memory of a press. One left on in the scene is
// therefore taken for a press that ends at the first hover, and the action runs in frame 1 with no
// click.
TEST(ButtonProcessorTest, ADownObjectShownAtPlayStartRunsTheActionOnFirstHover) {
    ButtonWorld w;
    w.Set("D");
    w.MoveTo(kIn);
    w.Step();
    EXPECT_EQ(w.State(), "H");
    EXPECT_EQ(w.Log(), "1:act@O");
}

TEST(ButtonProcessorTest, FirstProcessedFrameShowsIdleAwayFromThePointer) {
    ButtonWorld w;
    // All three start switched on, so the first frame has to turn hover and down off, even though
    // the pointer touches none of them.
    w.Set("IHD");
    w.MoveTo(kOut);
    w.Step();
    EXPECT_EQ(w.State(), "I");
}

TEST(ButtonProcessorTest, InsideTheHoverObjectOnlyCountsAsInside) {
    ButtonWorld w;
    // The hover object is moved 200 units away from the other two and is still switched off. The
    // pointer over it counts as inside all the same, so hidden state objects take part in the hit
    // test.
    w.hover->SetWorldPosition({300.0f, 100.0f});
    w.MoveTo({300.0f, 100.0f});
    w.Step();
    EXPECT_EQ(w.State(), "H");
    EXPECT_TRUE(w.button->ContainsPoint({300.0f, 100.0f}));
    EXPECT_FALSE(w.button->ContainsPoint({200.0f, -100.0f}));
    EXPECT_FALSE(w.button->ContainsPoint({-400.0f, -400.0f})); // the owner's own bounds play no part
}

TEST(ButtonProcessorTest, StateObjectsThatLeftTheSceneCountForNothing) {
    ButtonWorld w;
    EXPECT_TRUE(w.button->ContainsPoint(kIn)); // found once, then remembered
    // The button has already found these objects, and the handles kept by the test hold them
    // alive. Being remembered is not enough: they must also be in the scene to be hit or switched.
    for (const Handle<GameObject>& o : {w.idle, w.hover, w.down}) w.h.scene->RemoveObject(o);
    EXPECT_FALSE(w.button->ContainsPoint(kIn));
    w.Set("IHD");
    w.MoveTo(kIn);
    w.Step();
    EXPECT_EQ(w.State(), "IHD") << "objects out of the scene are not switched";
    // Putting one object back makes it count again, so its absence was not remembered for good.
    w.h.scene->AddObject(w.hover);
    EXPECT_TRUE(w.button->ContainsPoint(kIn));
}

// ---- Dragging ----

struct DragWorld : PointerWorld {
    DragWorld() {
        object = Box("X", kIn, 1);
        draggable = object->AddComponent<DraggableComponent>();
        PlayHarness::AddProbe(draggable->dragStart, "ds");
        PlayHarness::AddProbe(draggable->dragEnd, "de");
        processor = FindProcessor<DragProcessor>(DraggableComponent::kTypeCode);
    }
    // Takes two frames, one to hover and one to press. That is why the drag start is logged in
    // frame 2 throughout these tests.
    void Grab(Vec2 at) {
        MoveTo(at);
        Step();
        Press();
        Step();
    }
    Handle<GameObject> object;
    Handle<DraggableComponent> draggable;
    Handle<DragProcessor> processor;
};

void ExpectAt(const Handle<GameObject>& object, Vec2 expected) {
    const Vec2 p = object->GetWorldPosition();
    EXPECT_NEAR(p.x, expected.x, 1e-3f);
    EXPECT_NEAR(p.y, expected.y, 1e-3f);
}

// The grab is 10 by 5 units off the object's centre, and the object must not jump to the pointer.
// The release is handled in frame 4, after one frame at rest, and the end sequence runs even
// though nothing moved.
TEST(DragProcessorTest, PressAndReleaseWithoutMoving) {
    DragWorld w;
    w.Grab(kIn + Vec2{10.0f, 5.0f});
    EXPECT_EQ(w.processor->GetDraggedId(), w.object->GetUniqueId());
    w.Step();
    ExpectAt(w.object, kIn);
    w.Release();
    w.Step();
    ExpectAt(w.object, kIn);
    EXPECT_EQ(w.processor->GetDraggedId(), 0u);
    EXPECT_EQ(w.Log(), "2:ds@X 4:de@X");
}

TEST(DragProcessorTest, TheObjectKeepsItsGrabOffset) {
    DragWorld w;
    w.Grab(kIn + Vec2{10.0f, 5.0f});
    w.MoveTo({250.0f, 205.0f});
    w.Step();
    // The grab offset is taken off the pointer: (250, 205) - (10, 5) = (240, 200).
    ExpectAt(w.object, {240.0f, 200.0f});
    w.MoveTo({300.0f, 305.0f});
    w.Release(); // the last move and the end in one frame
    w.Step();
    // The move that arrives with the release is applied before the drag ends: (300, 305) - (10, 5)
    // = (290, 300).
    ExpectAt(w.object, {290.0f, 300.0f});
    EXPECT_EQ(w.Log(), "2:ds@X 4:de@X");
}

TEST(DragProcessorTest, ARegionHoldsTheObjectOnItsOutline) {
    DragWorld w;
    // This region reaches 200 units from its centre on each side.
    Handle<GameObject> region = w.Box("R", {0.0f, 0.0f}, 0, 200.0f);
    w.draggable->region->SetValue(region->GetUniqueId());
    w.Grab(kIn);
    w.MoveTo({350.0f, 150.0f});
    w.Step();
    // The nearest point of the outline to (350, 150) is straight left on the edge at x = 200. The
    // next move lies beyond both edges and ends in the corner, and a point inside the region is
    // followed freely.
    ExpectAt(w.object, {200.0f, 150.0f});
    w.MoveTo({-500.0f, -600.0f});
    w.Step();
    ExpectAt(w.object, {-200.0f, -200.0f});
    w.MoveTo({20.0f, 30.0f});
    w.Step();
    ExpectAt(w.object, {20.0f, 30.0f});
}

TEST(DragProcessorTest, RegionsThatHoldNothing) {
    {
        DragWorld w; // a region that does not resolve leaves movement free
        w.draggable->region->SetValue(987654321);
        w.Grab(kIn);
        w.MoveTo({900.0f, 900.0f});
        w.Step();
        ExpectAt(w.object, {900.0f, 900.0f});
    }
    {
        DragWorld w; // two points: never inside, held on the segment
        Handle<GameObject> region = w.Box("R", {0.0f, 0.0f}, 0);
        // Two points enclose no area, so the object goes to the nearest point of the segment. For
        // (50, 80) on the line y = 0 that is (50, 0).
        region->SetBoundsPoints({{-100.0f, 0.0f}, {100.0f, 0.0f}});
        w.draggable->region->SetValue(region->GetUniqueId());
        w.Grab(kIn);
        w.MoveTo({50.0f, 80.0f});
        w.Step();
        ExpectAt(w.object, {50.0f, 0.0f});
    }
    {
        DragWorld w; // no points: the pointer itself
        Handle<GameObject> region = w.Box("R", {0.0f, 0.0f}, 0);
        region->SetBoundsPoints({});
        w.draggable->region->SetValue(region->GetUniqueId());
        w.Grab(kIn);
        w.MoveTo({50.0f, 80.0f});
        w.Step();
        ExpectAt(w.object, {50.0f, 80.0f});
    }
}

TEST(DragProcessorTest, ADragEndsWithoutItsEndSequenceWhenTheObjectOrDraggableGoes) {
    {
        DragWorld w;
        w.Grab(kIn);
        // The object leaves the scene in mid-drag. The processor has to let go of its id, and "de"
        // does not run for an object that is gone.
        w.h.scene->RemoveObject(w.object);
        w.Step();
        EXPECT_EQ(w.processor->GetDraggedId(), 0u);
        EXPECT_EQ(w.Log(), "2:ds@X");
    }
    {
        DragWorld w;
        w.Grab(kIn);
        // Index 0 is the draggable. The object itself stays in the scene, but it no longer follows
        // the pointer, and the later release finds no drag to end.
        w.object->RemoveComponent(0);
        w.MoveTo({400.0f, 400.0f});
        w.Step();
        EXPECT_EQ(w.processor->GetDraggedId(), 0u);
        ExpectAt(w.object, kIn);
        w.Release();
        w.Step();
        EXPECT_EQ(w.Log(), "2:ds@X");
    }
}

TEST(DragProcessorTest, AClickableAboveTakesThePress) {
    DragWorld w;
    // The clickable's box is placed at 5 against the object's 1, so it is on top and takes the
    // press. The draggable below must neither start nor move later while the button is still held.
    Handle<GameObject> above = w.Box("C", kIn, 5);
    w.Clickable(above, ClickableComponent::kButtonDown, "Down");
    w.Grab(kIn);
    EXPECT_EQ(w.processor->GetDraggedId(), 0u);
    w.MoveTo({400.0f, 400.0f});
    w.Step();
    ExpectAt(w.object, kIn);
    EXPECT_EQ(w.Log(), "2:C.Down@C");
}

TEST(DragProcessorTest, ACaptureEndsADragInProgress) {
    DragWorld w;
    w.Grab(kIn);
    // The captured id belongs to neither the object nor its draggable. Unlike a removed object,
    // the dragged one is still there, so its end sequence does run, in the frame that sees the
    // capture.
    w.h.Input().AddClickCapture(42);
    w.Step();
    EXPECT_EQ(w.processor->GetDraggedId(), 0u);
    EXPECT_EQ(w.Log(), "2:ds@X 3:de@X");
}

// ---- A press with no move before it ----

// A Clickable, a button and a draggable side by side; each press and release
// below arrives with no move, so only the press itself says where the pointer
// is.
struct StillPointerWorld : ButtonWorld {
    StillPointerWorld() {
        clicked = Box("C", kClickAt, 1);
        Clickable(clicked, ClickableComponent::kClick, "click");
        dragged = Box("X", kDragAt, 1);
        Handle<DraggableComponent> draggable = dragged->AddComponent<DraggableComponent>();
        PlayHarness::AddProbe(draggable->dragStart, "ds");
        PlayHarness::AddProbe(draggable->dragEnd, "de");
    }
    // Reads the system variables and not the input manager, so it checks what an expression in a
    // game would see.
    Vec2 Mouse() const {
        const VariableDatabase& system = *h.root->project->systemVariables;
        return {static_cast<float>(system.GetValueByName("mouseX")), static_cast<float>(system.GetValueByName("mouseY"))};
    }
    static constexpr Vec2 kClickAt{-200.0f, 0.0f};
    static constexpr Vec2 kButtonAt{100.0f, 100.0f}; // kIn, where the button stands
    static constexpr Vec2 kDragAt{200.0f, -200.0f};
    Handle<GameObject> clicked, dragged;
};

// Allows one unit on each axis, far looser than ExpectAt. The text names the reading that missed.
void ExpectNear(Vec2 got, Vec2 expected, const char* what) {
    EXPECT_NEAR(got.x, expected.x, 1.0f) << what;
    EXPECT_NEAR(got.y, expected.y, 1.0f) << what;
}

TEST(PointerWithoutMoveTest, APressAndReleaseReachWhatIsUnderThem) {
    struct Case {
        const char* target;
        Vec2 at;
        Vec2 releaseAt; // the draggable is let go of elsewhere
        const char* log;  // frames counted from the press's
    };
    // The clickable and the button act on the release, one frame after the press, while the
    // draggable starts on the press itself. Counting from the press makes the same text fit both
    // passes, although one of them has an extra frame first.
    const Case cases[] = {
        {"clickable", StillPointerWorld::kClickAt, StillPointerWorld::kClickAt, "1:C.click@C"},
        {"button", StillPointerWorld::kButtonAt, StillPointerWorld::kButtonAt, "1:act@O"},
        {"draggable", StillPointerWorld::kDragAt, StillPointerWorld::kDragAt + Vec2{30.0f, 20.0f}, "0:ds@X 1:de@X"},
    };
    // The pointer never reported, or last reported away from every object.
    for (const bool movedElsewhere : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.target) + (movedElsewhere ? ", moved elsewhere first" : ", never moved"));
            // A fresh world for each case, so no hover, drag or log entry carries over.
            StillPointerWorld w;
            if (movedElsewhere) {
                w.MoveTo({0.0f, 300.0f});
                w.Step();
            }
            // The press below is handled by the next Step, which is one frame after the current
            // one.
            const uint32_t pressFrame = w.Frame() + 1;
            w.PointAt(c.at);
            w.Press();
            // The input manager takes the position from the press at once, before any frame has
            // run. The variables are checked after the Step because the frame updates them.
            ExpectNear(w.h.Input().GetMousePosition(), c.at, "the pointer is where it was pressed");
            ExpectNear(w.h.Input().GetPressPosition(), c.at, "the press position");
            w.Step();
            ExpectNear(w.Mouse(), c.at, "mouseX and mouseY read the press");
            if (std::string(c.target) == "button") {
                EXPECT_TRUE(w.down->enabled) << "the button shows it is held";
            }
            w.PointAt(c.releaseAt);
            w.Release();
            w.Step();
            ExpectNear(w.Mouse(), c.releaseAt, "mouseX and mouseY read the release");
            // One more frame lets an action that is late or runs twice appear in the log.
            w.Step();
            EXPECT_EQ(w.LogFrom(pressFrame), std::string(c.log)) << "its actions ran";
            if (std::string(c.target) == "draggable") {
                // The object was grabbed at its centre, so it ends exactly at the release point,
                // (230, -180), although no move was reported in between.
                ExpectAt(w.dragged, c.releaseAt);
            }
        }
    }
}

// ---- Event receivers ----

struct EventWorld : PointerWorld {
    // Adds a receiver whose sequence holds one probe. With updates above 0 the probe keeps the
    // sequence running for that many further frames; with 0 it finishes as soon as it starts.
    Handle<EventComponent> Receiver(const Handle<GameObject>& object, int32_t type, const char* probe,
                                    int updates = 0) {
        Handle<EventComponent> receiver = object->AddComponent<EventComponent>();
        receiver->eventType = type;
        PlayHarness::AddProbe(receiver->actions, probe, updates, updates != 0);
        return receiver;
    }
};

TEST(EventProcessorTest, StartRunsOnceEvenWhenDisabled) {
    EventWorld w;
    Handle<GameObject> object = w.Box("A", kIn, 1);
    object->enabled = 0;
    w.Receiver(object, EventComponent::kStart, "start");
    w.Receiver(object, EventComponent::kTrigger, "trigger"); // never by the processor
    w.Receiver(object, 7, "bad");                             // out of range
    for (int i = 0; i < 3; ++i) w.Step();
    EXPECT_EQ(w.Log(), "1:start@A");
}

// A restart may not cut off a running sequence, and there is no idle frame between two runs: the
// frame in which the sequence finishes also starts it again.
TEST(EventProcessorTest, IdleRestartsOnlyAfterItsSequenceStopped) {
    EventWorld w;
    Handle<GameObject> object = w.Box("A", kIn, 1);
    Handle<EventComponent> receiver = w.Receiver(object, EventComponent::kIdle, "idle", 2);
    for (int i = 0; i < 5; ++i) {
        w.Step();
        EXPECT_GE(receiver->actions->GetIndex(), 0); // restarted whenever it stopped
    }
    // Started, updated twice (frames 2 and 3, finishing in 3), started again.
    EXPECT_EQ(w.Log(), "1:idle@A 3:idle@A 5:idle@A");
}

TEST(EventProcessorTest, IdleNeverStartsAtTimeScaleZero) {
    EventWorld w;
    w.h.Time().AddClock(7);
    w.h.Time().SetClockScale(7, 0.0f);
    Handle<GameObject> parent = w.Box("P", kOut, 1);
    // The clock is set on the parent only. The child must take its time scale from there, or its
    // idle sequence would start in frame 1.
    parent->clockId = 7;
    Handle<GameObject> object = w.Box("A", kIn, 1);
    object->SetParent(parent, -1);
    w.Receiver(object, EventComponent::kIdle, "idle");
    for (int i = 0; i < 3; ++i) w.Step();
    EXPECT_EQ(w.Log(), "");
    w.h.Time().SetClockScale(7, 1.0f);
    w.Step();
    EXPECT_EQ(w.Log(), "4:idle@A");
}

TEST(EventProcessorTest, EnabledAndDisabled) {
    EventWorld w;
    Handle<GameObject> parent = w.Box("P", kOut, 1);
    Handle<GameObject> child = w.Box("C", kIn, 1);
    child->SetParent(parent, -1);
    w.Receiver(child, EventComponent::kEnabled, "on");
    w.Receiver(child, EventComponent::kDisabled, "off");
    // Begins disabled and stays so. Its receiver must log nothing, because the event stands for a
    // change and not for being disabled.
    Handle<GameObject> startsOff = w.Box("S", kIn, 1);
    startsOff->enabled = 0;
    w.Receiver(startsOff, EventComponent::kDisabled, "off");
    w.Step(); // enabled at play start: fires
    // The enabled state is compared once a frame, so a change that is undone before the next Step
    // is not seen. The child's receivers follow the parent's state, although the child's own flag
    // is not touched.
    parent->enabled = 0;
    parent->enabled = 1;
    w.Step(); // off and on again within the frame: nothing
    parent->enabled = 0;
    w.Step();
    parent->enabled = 1;
    w.Step();
    EXPECT_EQ(w.Log(), "1:on@C 3:off@C 4:on@C");
}

TEST(EventProcessorTest, TheEnableActionsDeliveryIsNotRepeated) {
    EventWorld w;
    Handle<GameObject> object = w.Box("A", kIn, 1);
    object->enabled = 0;
    Handle<EventComponent> on = w.Receiver(object, EventComponent::kEnabled, "on");
    Handle<EventComponent> off = w.Receiver(object, EventComponent::kDisabled, "off");
    // Lets the processor record the object as disabled first; otherwise there would be no change
    // that it could report a second time.
    w.Step();
    // What the Enable / Disable action does when it enables the object.
    object->enabled = 1;
    // The call starts the sequence at once, still in frame 1, and returns true when the receiver's
    // event type matches the change. The frames after it must treat the change as already
    // delivered.
    EXPECT_TRUE(on->DeliverEnabledChange(true, object));
    EXPECT_FALSE(off->DeliverEnabledChange(true, object));
    w.Step();
    w.Step();
    EXPECT_EQ(w.Log(), "1:on@A");
}

} // namespace
} // namespace PL

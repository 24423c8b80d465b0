/*
 * Checks the input manager by feeding it input events by hand and reading its state back frame by
 * frame. A test frame sends events, polls, then calls EndFrame, after which presses, clicks and
 * releases are judged against the frame just ended, and one-frame state such as typed text, double
 * clicks and claims is gone. The fixture makes a new manager for each test, and table tests over
 * bindings make one per case, so held input does not carry over. The app root supplies the clock,
 * device and camera that release times and world points depend on.
 */
#include "engine/scene/InputManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/Device.h"
#include "engine/core/TimeManager.h"
#include "engine/scene/CameraManager.h"

namespace PL {
namespace {

// The mask for one key, in the form the key events take. The shift is done in 64 bits so that keys
// above 31 work; key must be below 64, as a larger shift is undefined.
uint64_t KeyBit(uint32_t key) { return uint64_t{1} << key; }

class InputManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = GetEditorAppRoot(true);
        pool = root->GetPool();
        // The tests use these managers directly, so gaps in the root are filled, while managers it
        // already has are kept.
        if (!root->timeManager.IsValid()) root->timeManager = NewObject<TimeManager>(pool);
        if (!root->device.IsValid()) root->device = NewObject<Device>(pool);
        if (!root->cameraManager.IsValid()) root->cameraManager = NewObject<CameraManager>(pool);
        // With the camera at the screen centre the offset between the two is zero, so a world
        // point is just the screen point divided by the zoom.
        root->cameraManager->SetPosition(root->device->GetScreenCenter());
        // Separate from root->inputManager, so bindings and receivers added here do not land in
        // the root's own manager.
        input = NewObject<InputManager>(pool);
    }

    Handle<AppRoot> root;
    int32_t pool = 0;
    Handle<InputManager> input;
};

TEST_F(InputManagerTest, StartsIdle) {
    for (uint32_t b = 0; b < kMouseButtonCount; ++b) {
        EXPECT_FALSE(input->IsMouseButtonDown(b));
        // -1 marks a button that has not been released yet; 0 would not do, since it can be a real
        // game time.
        EXPECT_EQ(input->GetReleaseTime(b), -1.0f);
    }
    EXPECT_FALSE(input->IsKeyDown(0));
    EXPECT_FALSE(input->WasKeyReleased(0));
    EXPECT_TRUE(input->IsMouseVisible());
    EXPECT_FALSE(input->IsViewFocused());
    EXPECT_EQ(input->GetVirtualButtonCount(), 0);
    EXPECT_EQ(input->GetVirtualAxisCount(), 0);
    EXPECT_STREQ(input->GetTypedText(), "");
}

// Each frame: feed events, poll, end the frame.
TEST_F(InputManagerTest, ClicksAreComparedAcrossEndsOfFrame) {
    struct Frame {
        std::vector<std::pair<bool, int>> events; // {down?, button}
        // Expected answers for button 0, read after the frame's events and before EndFrame.
        bool pressed, clicked, down;
    };
    // The rows share one manager, so each depends on those before it: frame 1 has no events of its
    // own and still reports a click, because the tap of frame 0 ends there.
    const std::vector<Frame> script = {
        {{{true, 0}, {false, 0}}, true, false, true}, // a tap inside one frame is pressed in it
        {{}, false, true, false},                       // and clicked in the next
        {{}, false, false, false},
        {{{true, 0}}, true, false, true},
        {{}, false, false, true},
        {{{false, 0}}, false, true, false}, // the release is the click
        {{}, false, false, false},          // and only in that frame
        {{{true, 3}, {true, -1}}, false, false, false}, // buttons outside 0 to 2 are ignored
    };
    for (size_t f = 0; f < script.size(); ++f) {
        for (auto [down, button] : script[f].events) {
            if (down)
                input->OnPointerDown(10, 10, button);
            else
                input->OnPointerUp(10, 10, false, button);
        }
        EXPECT_EQ(input->IsMousePressed(0), script[f].pressed) << "frame " << f;
        EXPECT_EQ(input->WasClickedFor(0), script[f].clicked) << "frame " << f;
        EXPECT_EQ(input->IsMouseDown(0), script[f].down) << "frame " << f;
        input->EndFrame();
    }
}

TEST_F(InputManagerTest, DoubleClickFlagLastsOneFrame) {
    input->OnPointerDown(0, 0, 0);
    input->EndFrame();
    // The double click is the caller's third argument and is not worked out from timing, so one
    // press and one release are enough to set it.
    input->OnPointerUp(0, 0, true, 0);
    EXPECT_TRUE(input->IsMouseDoubleClicked(0));
    input->EndFrame();
    EXPECT_FALSE(input->IsMouseDoubleClicked(0));
}

// With no capture standing, a click is open to any owner asked here; with one, only the capturing
// owner sees it. Captures are counted per owner, so 7 added twice stays in force until its second
// removal.
TEST_F(InputManagerTest, ClickCapturesReserveClicks) {
    input->OnPointerDown(0, 0, 0);
    input->EndFrame();
    input->OnPointerUp(0, 0, false, 0); // a click stands in this frame
    // The steps run in order on one manager with no EndFrame between them, so the click stays
    // readable and only the captures change.
    struct Step {
        const char* what;
        void (*change)(InputManager&);
        bool owner0, owner7, owner8;
    };
    const std::vector<Step> steps = {
        {"no capture", [](InputManager&) {}, true, true, true},
        {"capture 7", [](InputManager& m) { m.AddClickCapture(7); }, false, true, false},
        {"capture 7 again", [](InputManager& m) { m.AddClickCapture(7); }, false, true, false},
        {"first removal", [](InputManager& m) { m.RemoveClickCapture(7); }, false, true, false},
        {"second removal", [](InputManager& m) { m.RemoveClickCapture(7); }, true, true, true},
        {"removing an absent owner", [](InputManager& m) { m.RemoveClickCapture(9); }, true, true, true},
    };
    for (const Step& s : steps) {
        s.change(*input);
        EXPECT_EQ(input->WasClickedFor(0), s.owner0) << s.what;
        EXPECT_EQ(input->WasClickedFor(7), s.owner7) << s.what;
        EXPECT_EQ(input->WasClickedFor(8), s.owner8) << s.what;
    }
    input->AddClickCapture(3);
    // Clearing needs no owner: 3 still holds a capture here, which would otherwise shut out owner
    // 0.
    input->ClearClickCaptures();
    EXPECT_TRUE(input->CanReceiveClick(0));
}

TEST_F(InputManagerTest, ScrollFactors) {
    // The cases fit 1 + |amount| / 30, with the reciprocal taken for negative amounts, so equal
    // scrolls in opposite directions cancel out: 15 gives 1.5 and -15 gives 1 / 1.5.
    const std::vector<std::pair<float, float>> cases = {
        {30.0f, 2.0f}, {-30.0f, 0.5f}, {15.0f, 1.5f}, {-15.0f, 1.0f / 1.5f}, {0.0f, 1.0f}};
    for (auto [amount, factor] : cases) EXPECT_FLOAT_EQ(InputManager::ScrollFactor(amount), factor) << amount;
}

// Writes each call as a tagged line into a log that several receivers share, so comparing one list
// checks both the arguments and the order in which the receivers were called. The log is not owned
// and must outlive the calls.
class RecordingReceiver : public InputManager::InputEventReceiver {
public:
    explicit RecordingReceiver(std::vector<std::string>* log, const char* tag) : m_log(log), m_tag(tag) {}
    void OnPointerDown(int32_t x, int32_t y, int32_t button) override {
        Add("down " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(button));
    }
    void OnPointerUp(int32_t x, int32_t y, bool dbl, int32_t button) override {
        Add("up " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(dbl) + " " +
            std::to_string(button));
    }
    void OnPointerDrag(int32_t x, int32_t y, int32_t button, float dx, float dy) override {
        Add("drag " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(button) + " " +
            std::to_string(dx) + " " + std::to_string(dy));
    }
    void OnScroll(float factor) override { Add("scroll " + std::to_string(factor)); }
    void OnKeyDown(uint64_t mask) override {
        Add("key " + std::to_string(mask));
        if (removeSelfFrom) removeSelfFrom->RemoveReceiver(Handle<InputEventReceiver>(this));
    }
    // When set, the receiver takes itself off this manager from inside OnKeyDown, after logging
    // the key, so the receiver list changes in the middle of a dispatch.
    InputManager* removeSelfFrom = nullptr;

private:
    void Add(const std::string& s) { m_log->push_back(m_tag + ": " + s); }
    std::vector<std::string>* m_log;
    std::string m_tag;
};

TEST_F(InputManagerTest, ReceiversGetTruncatedWorldPointsInAscendingId) {
    std::vector<std::string> log;
    Handle<RecordingReceiver> first = NewObject<RecordingReceiver>(pool, &log, "first");
    Handle<RecordingReceiver> second = NewObject<RecordingReceiver>(pool, &log, "second");
    // Added in reverse on purpose: first was created earlier and is expected to be called earlier,
    // so the order must come from the ids and not from the order of adding.
    input->AddReceiver(second);
    input->AddReceiver(first);
    // World = screen / zoom + (position - centre); the centre is the device's.
    const Vec2 centre = root->device->GetScreenCenter();
    root->cameraManager->SetZoom(2.0f);
    root->cameraManager->SetPosition(Vec2{centre.x - 10.0f, centre.y + 0.0f});
    input->OnPointerDown(5, 3, 0); // world (-7.5, 1.5)
    input->OnPointerUp(-5, 3, true, 0); // world (-12.5, 1.5)
    input->OnPointerDrag(7, 0, 1, 10.0f, 0.0f); // world (-6.5, 0): delta 10 at zoom 2 is 5
    // Receivers get whole numbers cut toward zero: -7.5 becomes -7, -12.5 becomes -12 and -6.5
    // becomes -6. Rounding down would give -8, -13 and -7. The drag delta is passed as a float and
    // keeps its fraction.
    const std::vector<std::string> expected = {
        "first: down -7 1 0",   "second: down -7 1 0",   "first: up -12 1 1 0",
        "second: up -12 1 1 0", "first: drag -6 0 1 5.000000 0.000000", "second: drag -6 0 1 5.000000 0.000000"};
    EXPECT_EQ(log, expected);
    // The manager keeps the fractions that the receivers lose. Its mouse position has followed the
    // drag, while the press position stays where the button went down.
    EXPECT_FLOAT_EQ(input->GetPointerDelta().x, 5.0f);
    EXPECT_FLOAT_EQ(input->GetPointerDelta().y, 0.0f);
    EXPECT_FLOAT_EQ(input->GetMousePosition().x, -6.5f);
    EXPECT_FLOAT_EQ(input->GetPressPosition().x, -7.5f);
}

TEST_F(InputManagerTest, AReceiverMayRemoveItselfWhileCalled) {
    std::vector<std::string> log;
    Handle<RecordingReceiver> first = NewObject<RecordingReceiver>(pool, &log, "first");
    Handle<RecordingReceiver> second = NewObject<RecordingReceiver>(pool, &log, "second");
    first->removeSelfFrom = input.Get();
    input->AddReceiver(first);
    input->AddReceiver(second);
    // Here first leaves the list while key 1 is being delivered, and second must still get that
    // key. Key 2 then reaches second alone.
    input->OnKeyDown(1);
    input->OnKeyDown(2);
    const std::vector<std::string> expected = {"first: key 1", "second: key 1", "second: key 2"};
    EXPECT_EQ(log, expected);
}

TEST_F(InputManagerTest, ShutdownTakesTheEditorOffTheReceivers) {
    std::vector<std::string> log;
    Handle<RecordingReceiver> editor = NewObject<RecordingReceiver>(pool, &log, "editor");
    // The recording receiver plays the editor by sitting in slot 7 of the root.
    root->Slot(7) = editor;
    // A handle of its own, so the manager can still be asked for its receiver count after the root
    // is gone.
    Handle<InputManager> rootInput = root->inputManager;
    rootInput->AddReceiver(editor);
    InputManager::InstallDetachEditorHook();
    // Compared with the count before, not with a fixed number, because the root's manager may hold
    // other receivers too.
    const size_t before = rootInput->GetReceiverCount();
    // The fixture gives up its own handle first, so that it no longer refers to the root when that
    // is unregistered.
    root.Reset();
    UnregisterAppRoot(pool);
    EXPECT_EQ(rootInput->GetReceiverCount(), before - 1);
    // The hook is static and would otherwise stay installed for the tests that follow.
    AppRoot::SetDetachEditorHook(nullptr);
}

TEST_F(InputManagerTest, HeldKeyIsPressedOnceAndReleasedOnce) {
    const uint32_t key = kKeySpace;
    struct Frame {
        bool held;
        bool pressed, down, released;
    };
    // The key-down arrives in frames 0, 1 and 2, but only frame 0 is a press, since in the others
    // the key was already down a frame earlier. The key-up in frame 3 is a release there and no
    // longer in frame 4.
    const std::vector<Frame> frames = {{true, true, true, false},
                                       {true, false, true, false},
                                       {true, false, true, false},
                                       {false, false, false, true},
                                       {false, false, false, false}};
    int pressed = 0, down = 0, released = 0;
    for (size_t f = 0; f < frames.size(); ++f) {
        if (frames[f].held)
            input->OnKeyDown(KeyBit(key)); // the shell repeats it every held frame
        else if (f > 0 && frames[f - 1].held)
            input->OnKeyUp(KeyBit(key));
        EXPECT_EQ(input->WasKeyPressed(key), frames[f].pressed) << f;
        EXPECT_EQ(input->IsKeyDown(key), frames[f].down) << f;
        EXPECT_EQ(input->WasKeyReleased(key), frames[f].released) << f;
        pressed += input->WasKeyPressed(key);
        down += input->IsKeyDown(key);
        released += input->WasKeyReleased(key);
        input->EndFrame();
    }
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(down, 3);
    EXPECT_EQ(released, 1);
    // Key numbers are taken modulo 64.
    input->OnKeyDown(KeyBit(3));
    // 67 modulo 64 is 3, the key just pressed.
    EXPECT_TRUE(input->IsKeyDown(67));
}

TEST_F(InputManagerTest, ControllerAndAxisNumbersOutOfRangeAreIgnored) {
    // Controllers run from 0 to 3 and axes from 0 to 7. A write outside these ranges is dropped
    // and must not land on a neighbour; a read outside gives false or 0.
    input->SetControllerButton(5, 1, true);
    input->SetControllerButton(4, 1, true);
    for (uint32_t c = 0; c < kControllerCount; ++c) EXPECT_FALSE(input->IsControllerButtonDown(c, 1));
    EXPECT_FALSE(input->IsControllerButtonDown(4, 1));
    input->SetControllerAxis(4, 0, 0.5f);
    input->SetControllerAxis(0, 8, 0.5f);
    EXPECT_EQ(input->GetControllerAxis(4, 0), 0.0f);
    EXPECT_EQ(input->GetControllerAxis(0, 8), 0.0f);
    input->SetControllerAxis(3, 7, 0.25f);
    EXPECT_EQ(input->GetControllerAxis(3, 7), 0.25f);
    // Unlike controller numbers, button numbers wrap as key numbers do: 65 modulo 64 is 1.
    input->SetControllerButton(2, 65, true); // bit 1
    EXPECT_TRUE(input->IsControllerButtonDown(2, 1));
    EXPECT_TRUE(input->WasControllerButtonPressed(2, 1));
    input->EndFrame();
    input->SetControllerButton(2, 1, false);
    EXPECT_TRUE(input->WasControllerButtonReleased(2, 1));
    // A claim on a controller that does not exist must do no harm and leave nothing behind.
    input->ConsumeControllerButton(9, 1);
    EXPECT_FALSE(input->IsControllerButtonConsumed(9, 1));
}

TEST_F(InputManagerTest, ReleaseTimeIsTheGameTime) {
    int64_t now = 0;
    // The time source lambda captures nothing, so it reaches now through this static pointer.
    static int64_t* clock = &now;
    SetTimeSource([] { return static_cast<uint64_t>(*clock); });
    root->timeManager->Init();
    // The clock moves only after Init has seen it at 0. The 50,000,000 nanoseconds up to the
    // Update then count as 0.05 seconds of game time, which the release below is stamped with.
    now = 50'000'000;
    root->timeManager->Update();
    input->OnPointerDown(0, 0, 1);
    input->OnPointerUp(0, 0, false, 1);
    EXPECT_FLOAT_EQ(input->GetReleaseTime(1), 0.05f);
    EXPECT_EQ(input->GetReleaseTime(0), -1.0f);
    // The lambda reads a local of this test, so it has to be taken out before the test returns.
    SetTimeSource(nullptr);
}

TEST_F(InputManagerTest, TypedTextLastsOneFrame) {
    // Holds a two-byte UTF-8 character, which must come back whole.
    input->AppendText("h\xC3\xA9");
    // Null adds nothing and keeps the text typed so far.
    input->AppendText(nullptr);
    input->AppendText("!");
    EXPECT_STREQ(input->GetTypedText(), "h\xC3\xA9!");
    input->EndFrame();
    EXPECT_STREQ(input->GetTypedText(), "");
}

// ---- Virtual buttons and axes ----

VirtualButton Button(uint64_t keys, uint32_t mode, uint32_t controller = 0, uint64_t pad = 0, uint64_t mouse = 0) {
    // The three masks hold one bit per key, pad button or mouse button. For keys and mouse
    // buttons, mode 0 asks for any bit of the mask and mode 1 for all of them. The controller
    // number says which pad the pad mask is read from.
    VirtualButton b;
    b.keys = keys;
    b.mode = mode;
    b.controller = controller;
    b.controllerButtons = pad;
    b.mouseButtons = mouse;
    return b;
}

TEST_F(InputManagerTest, VirtualButtonSources) {
    const uint64_t a = KeyBit(0), s = KeyBit(18), space = KeyBit(kKeySpace);
    struct Case {
        const char* what;
        VirtualButton binding;
        uint64_t keysHeld;
        // The pad that padHeld is sent to, which may differ from the one the binding listens to.
        uint32_t controller;
        uint64_t padHeld;
        bool down;
    };
    // Mode 1 asks for a full mask within one kind of input, not across kinds: Space with pad A is
    // down with Space alone or pad A alone. Controller 4 is outside 0 to 3, so it turns the pad
    // part off and leaves the keys working. A binding with no inputs stays up even with every key
    // held, so an empty mask does not count as satisfied.
    const std::vector<Case> cases = {
        {"A/S any, A held", Button(a | s, 0), a, 0, 0, true},
        {"A/S any, S held", Button(a | s, 0), s, 0, 0, true},
        {"A/S any, none", Button(a | s, 0), 0, 0, 0, false},
        {"A/S all, A held", Button(a | s, 1), a, 0, 0, false},
        {"A/S all, both held", Button(a | s, 1), a | s, 0, 0, true},
        {"pad A + Space all, Space only", Button(space, 1, 0, 1), space, 0, 0, true},
        {"pad A + Space all, pad A only", Button(space, 1, 0, 1), 0, 0, 1, true},
        {"pad A + Space all, nothing", Button(space, 1, 0, 1), 0, 0, 0, false},
        {"controller 4 ignores pads", Button(space, 0, 4, 1), 0, 0, 1, false},
        {"controller 4 still keys", Button(space, 0, 4, 1), space, 0, 0, true},
        {"pad on controller 2", Button(0, 0, 2, 4), 0, 2, 4, true},
        {"pad on another controller", Button(0, 0, 2, 4), 0, 1, 4, false},
        {"keys above 59 are ignored", Button(KeyBit(60), 0), KeyBit(60), 0, 0, false},
        {"no inputs", Button(0, 0), ~uint64_t{0}, 0, 0, false},
    };
    for (const Case& c : cases) {
        // A new manager for each case means nothing was held before, which is why a button that is
        // down must also read as pressed.
        Handle<InputManager> m = NewObject<InputManager>(pool);
        const uint64_t id = m->AddVirtualButton(c.binding);
        m->OnKeyDown(c.keysHeld);
        // SetControllerButton takes a button number and not a mask, so padHeld is sent bit by bit:
        // 4 sets button 2.
        for (uint32_t bit = 0; bit < 14; ++bit)
            if ((c.padHeld >> bit) & 1) m->SetControllerButton(c.controller, bit, true);
        EXPECT_EQ(m->IsVirtualButtonDown(id), c.down) << c.what;
        EXPECT_EQ(m->WasVirtualButtonPressed(id), c.down) << c.what; // from nothing held before
    }
}

TEST_F(InputManagerTest, VirtualMouseButtons) {
    // 0b011 is mouse buttons 0 and 1.
    const uint64_t id = input->AddVirtualButton(Button(0, 1, 0, 0, 0b011));
    input->OnPointerDown(0, 0, 1);
    EXPECT_FALSE(input->IsVirtualButtonDown(id)); // mode 1 needs both
    input->OnPointerDown(0, 0, 0);
    EXPECT_TRUE(input->IsVirtualButtonDown(id));
    EXPECT_TRUE(input->WasVirtualButtonPressed(id));
    input->EndFrame();
    // Both buttons are still held, but they were held in the frame just ended too, so this is no
    // longer a press.
    EXPECT_FALSE(input->WasVirtualButtonPressed(id));
    // Button 0 stays down: letting go of one button of the mask is enough for a release, even in
    // mode 1.
    input->OnPointerUp(0, 0, false, 1);
    EXPECT_TRUE(input->WasVirtualButtonReleased(id));
    input->EndFrame();
    EXPECT_FALSE(input->WasVirtualButtonReleased(id));
}

// A tap quicker than a frame, on each mouse button: the press in its frame,
// the release in the next, then nothing; a press again in the tap's frame
// keeps the button down.
TEST_F(InputManagerTest, ATapInsideOneFrameIsPressedThenReleasedOnEveryButton) {
    for (uint32_t b = 0; b < kMouseButtonCount; ++b) {
        SCOPED_TRACE(b);
        Handle<InputManager> m = NewObject<InputManager>(pool);
        const uint64_t id = m->AddVirtualButton(Button(0, 0, 0, 0, uint64_t{1} << b));
        m->OnPointerDown(0, 0, int32_t(b));
        m->OnPointerUp(0, 0, false, int32_t(b));
        // The up event has already arrived, yet the button reads as down until EndFrame, so code
        // that polls once per frame cannot miss a quick tap.
        EXPECT_TRUE(m->IsMouseButtonDown(b));
        EXPECT_TRUE(m->WasVirtualButtonPressed(id));
        EXPECT_FALSE(m->WasVirtualButtonReleased(id));
        m->EndFrame();
        EXPECT_FALSE(m->IsMouseButtonDown(b));
        EXPECT_FALSE(m->WasVirtualButtonPressed(id));
        // The release held back from the tap's own frame comes out here, so press and release are
        // reported in separate frames.
        EXPECT_TRUE(m->WasVirtualButtonReleased(id));
        m->EndFrame();
        EXPECT_FALSE(m->WasVirtualButtonReleased(id));

        m->OnPointerDown(0, 0, int32_t(b));
        m->OnPointerUp(0, 0, false, int32_t(b));
        // The second press has to cancel the release still waiting from the tap; otherwise
        // EndFrame would let go of a button that is held.
        m->OnPointerDown(0, 0, int32_t(b));
        m->EndFrame();
        EXPECT_TRUE(m->IsMouseButtonDown(b)) << "held after the second press";
        EXPECT_FALSE(m->WasVirtualButtonReleased(id));
    }
}

TEST_F(InputManagerTest, VirtualButtonReleaseLastsOneFrame) {
    // Needs both keys, and only key 0 is pressed below, so the button as a whole is not down.
    // Letting go of key 0 still counts as its release.
    const uint64_t id = input->AddVirtualButton(Button(KeyBit(0) | KeyBit(18), 1));
    input->OnKeyDown(KeyBit(0));
    input->EndFrame();
    input->OnKeyUp(KeyBit(0));
    EXPECT_TRUE(input->WasVirtualButtonReleased(id)); // the mode is not consulted
    input->EndFrame();
    EXPECT_FALSE(input->WasVirtualButtonReleased(id));
}

TEST_F(InputManagerTest, ClaimingThroughSpaceEndsWithTheFrame) {
    const uint64_t space = KeyBit(kKeySpace);
    const uint64_t jump = input->AddVirtualButton(Button(space, 0));
    const uint64_t fire = input->AddVirtualButton(Button(space | KeyBit(0), 0));
    const uint64_t other = input->AddVirtualButton(Button(KeyBit(1), 0));
    const uint64_t padOnly = input->AddVirtualButton(Button(0, 0, 1, 0b10));
    input->OnKeyDown(space);
    // A claim marks the inputs behind a button, not its id. Jump marks Space, so fire, which also
    // listens to Space, reads as claimed, while other and padOnly share no input with it and stay
    // free.
    input->ConsumeVirtualButton(jump);
    EXPECT_TRUE(input->IsKeyConsumed(kKeySpace));
    EXPECT_TRUE(input->IsVirtualButtonConsumed(jump));
    EXPECT_TRUE(input->IsVirtualButtonConsumed(fire));
    EXPECT_FALSE(input->IsVirtualButtonConsumed(other));
    EXPECT_FALSE(input->IsVirtualButtonConsumed(padOnly));
    // Pads work the same way: mask 0b10 on controller 1 marks button 1 of that controller. The
    // button is not pressed here, so a claim does not need its input to be held.
    input->ConsumeVirtualButton(padOnly);
    EXPECT_TRUE(input->IsControllerButtonConsumed(1, 1));
    EXPECT_TRUE(input->IsVirtualButtonConsumed(padOnly));
    input->EndFrame();
    for (uint64_t id : {jump, fire, other, padOnly}) EXPECT_FALSE(input->IsVirtualButtonConsumed(id));
    EXPECT_FALSE(input->IsKeyConsumed(kKeySpace));
}

TEST_F(InputManagerTest, VirtualAxisValues) {
    // Fixed because the mouse axis is scaled by the window: a move of 20 in a width of 800 gives
    // 0.025, which the inverted case turns into -0.025.
    root->device->SetWindowSize(Vec2{800.0f, 600.0f});
    struct Case {
        const char* what;
        uint64_t axes;
        bool invert;
        float leftX, rightX;
        float dragDx;
        float expected;
    };
    // Listed axes are read from the lowest bit up, and the first positive value wins; if there is
    // none, the last one read stands. For mask 0b101, axes 0 and 2, the values 0.3 and -1 give
    // 0.3, -0.2 and -0.7 give -0.7, and -0.5 and 0 give 0. Inversion applies to the value chosen.
    const std::vector<Case> cases = {
        {"last listed axis", 0b101, false, -0.5f, 0.0f, 0.0f, 0.0f},
        {"first positive axis", 0b101, false, 0.3f, -1.0f, 0.0f, 0.3f},
        {"negative stays when none is positive", 0b101, false, -0.2f, -0.7f, 0.0f, -0.7f},
        {"inverted", 0b1, true, 0.4f, 0.0f, 0.0f, -0.4f},
        {"no axes", 0, false, 0.4f, 0.0f, 0.0f, 0.0f},
        {"Mouse X inverted", 1u << kAxisMouseX, true, 0.0f, 0.0f, 20.0f, -0.025f},
        {"Mouse X without movement", 1u << kAxisMouseX, false, 0.0f, 0.0f, 0.0f, 0.0f},
        {"stick wins over the mouse", 0b1 | (1u << kAxisMouseX), false, 0.5f, 0.0f, 20.0f, 0.5f},
    };
    for (const Case& c : cases) {
        Handle<InputManager> m = NewObject<InputManager>(pool);
        VirtualAxis axis;
        axis.axes = c.axes;
        axis.invert = c.invert;
        const uint64_t id = m->AddVirtualAxis(axis);
        m->SetControllerAxis(0, 0, c.leftX);
        m->SetControllerAxis(0, 2, c.rightX);
        if (c.dragDx != 0.0f) m->OnPointerMove(0, 0, c.dragDx, 0.0f);
        EXPECT_FLOAT_EQ(m->GetVirtualAxisValue(id), c.expected) << c.what;
    }
    // An id that was not handed out reads as a resting axis.
    EXPECT_EQ(input->GetVirtualAxisValue(12345), 0.0f);
}

TEST_F(InputManagerTest, BindingIdsAndOrder) {
    const uint64_t first = input->AddVirtualButton(Button(1, 0));
    const uint64_t second = input->AddVirtualButton(Button(2, 0));
    // 0 cannot be a real id, because GetVirtualButtonId returns it for an index out of range.
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    VirtualButton replacement = Button(4, 1);
    // Adding with an id already in use replaces that binding in place: the id, the position in the
    // order and the count stay the same, and only the contents change.
    replacement.id = first;
    EXPECT_EQ(input->AddVirtualButton(replacement), first);
    EXPECT_EQ(input->GetVirtualButtonCount(), 2);
    EXPECT_EQ(input->GetVirtualButtonId(0), first);
    EXPECT_EQ(input->GetVirtualButtonId(1), second);
    EXPECT_EQ(input->GetVirtualButton(first).keys, 4u);
    EXPECT_EQ(input->GetVirtualButtonId(-1), 0u);
    EXPECT_EQ(input->GetVirtualButtonId(2), 0u);
    EXPECT_EQ(input->GetVirtualButtonIndex(second), 1);
    EXPECT_EQ(input->GetVirtualButtonIndex(777), -1);
    // Removal closes the gap, so second moves from index 1 to index 0. The unknown id 777 is
    // ignored and leaves the count alone.
    input->RemoveVirtualButton(first);
    input->RemoveVirtualButton(777);
    EXPECT_EQ(input->GetVirtualButtonId(0), second);
    EXPECT_EQ(input->GetVirtualButtonCount(), 1);

    // A removed id reads as an empty binding that is neither down, pressed, released nor claimed,
    // so code that kept an old id gets quiet answers and no failure.
    const VirtualButton missing = input->GetVirtualButton(first);
    EXPECT_FALSE(missing.name.IsValid());
    EXPECT_EQ(missing.keys | missing.controllerButtons | missing.mouseButtons, 0u);
    EXPECT_FALSE(input->IsVirtualButtonDown(first));
    EXPECT_FALSE(input->WasVirtualButtonPressed(first));
    EXPECT_FALSE(input->WasVirtualButtonReleased(first));
    EXPECT_FALSE(input->IsVirtualButtonConsumed(first));
    // There is no result to compare: claiming through a removed id only has to return normally.
    input->ConsumeVirtualButton(first);
}

TEST_F(InputManagerTest, CloneBindingsCopiesBothMapsAndOrders) {
    VirtualButton jump = Button(KeyBit(kKeySpace), 0);
    jump.name = StringObject::Create(pool, "Jump");
    const uint64_t b1 = input->AddVirtualButton(jump);
    const uint64_t b2 = input->AddVirtualButton(Button(KeyBit(1), 1));
    VirtualAxis axis;
    axis.name = StringObject::Create(pool, "Walk");
    axis.axes = 1;
    const uint64_t a1 = input->AddVirtualAxis(axis);
    input->OnKeyDown(KeyBit(kKeySpace)); // state is not copied

    const int32_t otherPool = ObjectTable::Instance().CreatePool();
    // The clone goes into a different pool from its source and keeps the same ids in the same
    // order, so an id taken from the source finds its counterpart in the clone.
    Handle<InputManager> clone = InputManager::CloneBindings(input, otherPool);
    ASSERT_TRUE(clone.IsValid());
    EXPECT_EQ(clone->GetPool(), otherPool);
    EXPECT_EQ(clone->GetVirtualButtonId(0), b1);
    EXPECT_EQ(clone->GetVirtualButtonId(1), b2);
    EXPECT_EQ(clone->GetVirtualAxisId(0), a1);
    EXPECT_STREQ(clone->GetVirtualButton(b1).name->CStr(), "Jump");
    EXPECT_EQ(clone->GetVirtualButton(b2).mode, 1u);
    EXPECT_FALSE(clone->IsKeyDown(kKeySpace));
    EXPECT_TRUE(clone->IsMouseVisible());

    // The changes from here on would show in the clone if anything were shared. Set rewrites the
    // string object in place, so it tells a copied name from a copied handle; the adds and
    // removals do the same for the maps and their orders.
    input->GetVirtualButton(b1).name->Set("Leap");
    input->RemoveVirtualButton(b2);
    input->AddVirtualButton(Button(KeyBit(2), 0));
    input->RemoveVirtualAxis(a1);
    EXPECT_STREQ(clone->GetVirtualButton(b1).name->CStr(), "Jump");
    EXPECT_EQ(clone->GetVirtualButtonCount(), 2);
    EXPECT_EQ(clone->GetVirtualButtonId(1), b2);
    EXPECT_EQ(clone->GetVirtualAxisCount(), 1);
}

TEST_F(InputManagerTest, PlayRootStartsWithTheEditorsBindings) {
    // Added before the play root is requested, so that it is there to be copied. The check at
    // index 0 below also relies on it being the first button in the editor root's manager.
    const uint64_t id = root->inputManager->AddVirtualButton(Button(KeyBit(kKeySpace), 0));
    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    ASSERT_TRUE(play->inputManager.IsValid());
    EXPECT_NE(play->inputManager.Get(), root->inputManager.Get());
    EXPECT_EQ(play->inputManager->GetVirtualButtonId(0), id);
    // Unlike the input manager, the camera manager is one object shared by both roots.
    EXPECT_EQ(play->cameraManager.Get(), root->cameraManager.Get());
    // Takes the play root out again, so it does not stay registered after this test.
    UnregisterAppRoot(play->GetPool());
}

// The position of INVALID fixes the length of each list: 60 keys, 14 pad buttons and 8 axes. These
// limits match the tests above, where key 60 is ignored in a binding and axis 8 is refused.
TEST_F(InputManagerTest, OptionListsEndWithInvalid) {
    EXPECT_STREQ(GetKeyNames()[kKeySpace], "Space");
    EXPECT_STREQ(GetKeyNames()[kKeyBackspace], "Backspace");
    EXPECT_STREQ(GetKeyNames()[60], "INVALID");
    EXPECT_STREQ(GetControllerButtonNames()[11], "Dpad Right");
    EXPECT_STREQ(GetControllerButtonNames()[14], "INVALID");
    EXPECT_STREQ(GetAxisNames()[kAxisMouseX], "Mouse X");
    EXPECT_STREQ(GetAxisNames()[8], "INVALID");
}

} // namespace
} // namespace PL

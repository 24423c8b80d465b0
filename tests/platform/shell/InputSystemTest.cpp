#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/PlatformLayer_Fake.h"
#include "platform/shell/InputSystem_Linux.h"

namespace PL {
namespace {

// What reached the engine, one line per call.
std::vector<std::string> g_calls;
float g_viewScale = 1.0f, g_viewOffsetX = 0.0f, g_viewOffsetY = 0.0f;
// Whether the engine's game view has the keyboard (the Stage is the focused pane).
bool g_stageFocused = true;
// The side the engine's input reaches (the editor, a game playing).
int64_t g_target = 1;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

EngineInput Recorder() {
    EngineInput e;
    e.pointerDown = [](int32_t x, int32_t y, int32_t b) { g_calls.push_back(Format("down %d,%d b%d", x, y, b)); };
    e.pointerUp = [](int32_t x, int32_t y, int32_t dbl, int32_t b) {
        g_calls.push_back(Format("up %d,%d f%d b%d", x, y, dbl, b));
    };
    e.pointerDrag = [](int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t b) {
        g_calls.push_back(Format("drag %d,%d %d,%d b%d", x, y, dx, dy, b));
    };
    e.pointerMove = [](int32_t x, int32_t y, int32_t dx, int32_t dy) {
        g_calls.push_back(Format("move %d,%d %d,%d", x, y, dx, dy));
    };
    e.scroll = [](float amount) { g_calls.push_back(Format("scroll %g", double(amount))); };
    e.keyDown = [](uint64_t keys) { g_calls.push_back(Format("keyDown %llu", (unsigned long long)keys)); };
    e.keyUp = [](uint64_t keys) { g_calls.push_back(Format("keyUp %llu", (unsigned long long)keys)); };
    e.textInput = [](const char* text) { g_calls.push_back(std::string("text ") + text); };
    e.controllerButton = [](int32_t c, int32_t b) { g_calls.push_back(Format("button %d %d", c, b)); };
    e.controllerButtonUp = [](int32_t c, int32_t b) { g_calls.push_back(Format("buttonUp %d %d", c, b)); };
    e.controllerAxis = [](int32_t c, int32_t a, float v) {
        g_calls.push_back(Format("axis %d %d %g", c, a, double(v)));
    };
    e.getViewport = [](float* sx, float* sy, float* ox, float* oy) {
        *sx = *sy = g_viewScale;
        *ox = g_viewOffsetX;
        *oy = g_viewOffsetY;
    };
    e.isCursorVisible = []() -> uint8_t { return 1; };
    e.isGameViewFocused = [] { return g_stageFocused; };
    e.inputTarget = [] { return g_target; };
    return e;
}

using F = PlatformLayer_Fake;

// The input system alone on the fake desktop: a 1280 x 720 window at scale 1
// whose stage fills the window, under the pointer.
class InputSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        g_stageFocused = true;
        g_target = 1;
        g_viewScale = 1.0f;
        g_viewOffsetX = g_viewOffsetY = 0.0f;
        fake.windowWidth = 1280;
        fake.windowHeight = 720;
        input.SetPlatform(&fake);
        input.SetEngine(Recorder());
        area.open = true;
        area.hovered = true;
        area.width = 1280;
        area.height = 720;
        area.backBufferHeight = 720;
    }
    // One frame: its events, then the key-frame update; what reached the engine.
    std::vector<std::string> Frame(const std::vector<PlatformEvent>& events = {}, bool captured = false) {
        g_calls.clear();
        input.BeginFrame();
        for (const PlatformEvent& e : events) input.HandleEvent(e, captured);
        input.PollGameController();
        input.Update(area);
        return g_calls;
    }
    // Only the calls that start with the prefix.
    static std::vector<std::string> Only(const std::vector<std::string>& calls, const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }

    PlatformLayer_Fake fake;
    InputSystem_Linux input;
    StageArea area;
};

TEST(InputSystemKeys, ScancodesMapToTheEngineKeyOfTheSameKey) {
    const InputSystem_Linux input;
    const struct {
        int32_t scancode;
        int32_t key;
    } cases[] = {
        {SDL_SCANCODE_A, 0},         {SDL_SCANCODE_M, 12},          {SDL_SCANCODE_Z, 25},
        {SDL_SCANCODE_0, 26},        {SDL_SCANCODE_1, 27},          {SDL_SCANCODE_9, 35},
        {SDL_SCANCODE_KP_0, 26},     {SDL_SCANCODE_KP_1, 27},       {SDL_SCANCODE_KP_9, 35},
        {SDL_SCANCODE_LSHIFT, 36},   {SDL_SCANCODE_RSHIFT, 36},     {SDL_SCANCODE_LEFT, 37},
        {SDL_SCANCODE_RIGHT, 38},    {SDL_SCANCODE_UP, 39},         {SDL_SCANCODE_DOWN, 40},
        {SDL_SCANCODE_RETURN, 41},   {SDL_SCANCODE_KP_ENTER, 41},   {SDL_SCANCODE_DELETE, 42},
        {SDL_SCANCODE_TAB, 43},      {SDL_SCANCODE_SPACE, 44},      {SDL_SCANCODE_LALT, 45},
        {SDL_SCANCODE_RALT, 45},     {SDL_SCANCODE_LCTRL, 46},      {SDL_SCANCODE_RCTRL, 46},
        {SDL_SCANCODE_COMMA, 47},    {SDL_SCANCODE_PERIOD, 48},     {SDL_SCANCODE_KP_PERIOD, 48},
        {SDL_SCANCODE_BACKSLASH, 49}, {SDL_SCANCODE_SLASH, 50},     {SDL_SCANCODE_KP_DIVIDE, 50},
        {SDL_SCANCODE_LEFTBRACKET, 51}, {SDL_SCANCODE_RIGHTBRACKET, 52}, {SDL_SCANCODE_SEMICOLON, 53},
        {SDL_SCANCODE_APOSTROPHE, 54}, {SDL_SCANCODE_MINUS, 55},    {SDL_SCANCODE_KP_MINUS, 55},
        {SDL_SCANCODE_EQUALS, 56},   {SDL_SCANCODE_KP_EQUALS, 56},  {SDL_SCANCODE_GRAVE, 57},
        {SDL_SCANCODE_ESCAPE, 58},   {SDL_SCANCODE_BACKSPACE, 59},  {SDL_SCANCODE_LGUI, 60},
        {SDL_SCANCODE_RGUI, 60},     {SDL_SCANCODE_CAPSLOCK, 60},   {SDL_SCANCODE_F1, 60},
        {SDL_SCANCODE_HOME, 60},     {SDL_SCANCODE_KP_MULTIPLY, 60}, {SDL_SCANCODE_KP_PLUS, 60},
        {SDL_SCANCODE_NONUSBACKSLASH, 60}, {0, 60},                 {SDL_NUM_SCANCODES - 1, 60},
    };
    for (const auto& c : cases) EXPECT_EQ(input.MapKey(c.scancode), c.key) << "scancode " << c.scancode;
}

TEST_F(InputSystemTest, AHeldKeyGoesDownEveryFrameAndUpOnce) {
    EXPECT_EQ(Frame({F::KeyDown(SDL_SCANCODE_A)}), std::vector<std::string>{"keyDown 1"});
    EXPECT_EQ(Frame({F::KeyDown(SDL_SCANCODE_A, 0, true)}), std::vector<std::string>{"keyDown 1"});
    EXPECT_EQ(Frame(), std::vector<std::string>{"keyDown 1"});
    EXPECT_EQ(Frame({F::KeyUp(SDL_SCANCODE_A)}), std::vector<std::string>{"keyUp 1"});
    EXPECT_TRUE(Frame().empty());

    // A key and its keypad twin are one engine key.
    Frame({F::KeyDown(SDL_SCANCODE_1), F::KeyDown(SDL_SCANCODE_KP_1)});
    EXPECT_EQ(Frame({F::KeyUp(SDL_SCANCODE_1)}), std::vector<std::string>{"keyDown 134217728"})
        << "the keypad 1 still holds the digit";
    EXPECT_EQ(Frame({F::KeyUp(SDL_SCANCODE_KP_1)}), std::vector<std::string>{"keyUp 134217728"});
}

TEST_F(InputSystemTest, ControlIsAKeyAndSuperIsNone) {
    EXPECT_EQ(Frame({F::KeyDown(SDL_SCANCODE_LCTRL, PlatformEvent::kModCtrl)}),
              std::vector<std::string>{"keyDown 70368744177664"});
    Frame({F::KeyUp(SDL_SCANCODE_LCTRL)});
    EXPECT_TRUE(Frame({F::KeyDown(SDL_SCANCODE_LGUI, PlatformEvent::kModSuper)}).empty());
    EXPECT_TRUE(Frame({F::KeyDown(SDL_SCANCODE_RGUI, PlatformEvent::kModSuper)}).empty());
}

TEST_F(InputSystemTest, CapturedKeysReachNoEngineCallButReleasesAlwaysDo) {
    EXPECT_TRUE(Frame({F::KeyDown(SDL_SCANCODE_A), F::Text("a")}, true).empty());
    EXPECT_TRUE(Frame({F::KeyDown(SDL_SCANCODE_BACKSPACE)}, true).empty());
    EXPECT_TRUE(Frame({F::KeyUp(SDL_SCANCODE_A)}, true).empty());

    // Held before a text field took the keyboard: its release is not lost.
    EXPECT_EQ(Frame({F::KeyDown(SDL_SCANCODE_D)}), std::vector<std::string>{"keyDown 8"});
    EXPECT_EQ(Frame({F::KeyUp(SDL_SCANCODE_D)}, true), std::vector<std::string>{"keyUp 8"});
}

// Another pane in front (a table being typed into, the Text Database Editor):
// Delete, the digits and names typed reach neither the stage nor the game.
TEST_F(InputSystemTest, KeysAndTextReachTheEngineOnlyWhileTheStageHasTheKeyboard) {
    const std::string a = "keyDown 1", shift = "keyDown 68719476736";
    g_stageFocused = false;
    EXPECT_TRUE(Frame({F::KeyDown(SDL_SCANCODE_BACKSPACE), F::KeyDown(SDL_SCANCODE_1), F::Text("Hero 2")}).empty());
    EXPECT_TRUE(Frame({F::KeyUp(SDL_SCANCODE_BACKSPACE), F::KeyUp(SDL_SCANCODE_1)}).empty()) << "nor their release";

    // Held while the keyboard comes to the stage: down from then on; what
    // was typed elsewhere is not kept for it.
    EXPECT_TRUE(Frame({F::KeyDown(SDL_SCANCODE_A), F::Text("a")}).empty());
    g_stageFocused = true;
    EXPECT_EQ(Frame(), std::vector<std::string>{a});
    EXPECT_EQ(Frame({F::Text("b")}), (std::vector<std::string>{a, "text b"}));
    // The keyboard goes elsewhere with the key held: let go once.
    g_stageFocused = false;
    EXPECT_EQ(Frame(), std::vector<std::string>{"keyUp 1"});
    EXPECT_TRUE(Frame({F::KeyUp(SDL_SCANCODE_A)}).empty());

    // A press on the stage takes the keyboard in its own frame: Shift held
    // with it counts before the press does (a Shift click adds to the selection).
    EXPECT_TRUE(Frame({F::KeyDown(SDL_SCANCODE_LSHIFT)}).empty());
    area.hovered = false;
    EXPECT_TRUE(Only(Frame({F::MouseDown(0, 10, 20)}), "key").empty()) << "a press on another pane";
    Frame({F::MouseUp(0, 10, 20)});
    area.hovered = true;
    const std::vector<std::string> press = Frame({F::MouseDown(0, 10, 20)});
    ASSERT_GE(press.size(), 2u);
    EXPECT_EQ(press[0], shift);
    EXPECT_EQ(press[1], "down 10,700 b0");
    const std::vector<std::string> right = (Frame({F::MouseUp(0, 10, 20)}), Frame({F::MouseDown(1, 10, 20)}));
    EXPECT_EQ(Only(right, "key"), std::vector<std::string>{shift}) << "a right press too";
}

TEST_F(InputSystemTest, TypedTextIncludesBackspaceAndReturn) {
    const struct {
        const char* name;
        std::vector<PlatformEvent> events;
        bool captured;
        const char* text; // null: no text call
    } cases[] = {
        {"utf-8", {F::Text("\xC3\xA9")}, false, "\xC3\xA9"},
        {"backspace", {F::KeyDown(SDL_SCANCODE_BACKSPACE)}, false, "\x7F"},
        {"return", {F::KeyDown(SDL_SCANCODE_RETURN)}, false, "\x0D"},
        {"keypad enter", {F::KeyDown(SDL_SCANCODE_KP_ENTER)}, false, "\x0D"},
        {"held backspace",
         {F::KeyDown(SDL_SCANCODE_BACKSPACE), F::KeyDown(SDL_SCANCODE_BACKSPACE, 0, true),
          F::KeyDown(SDL_SCANCODE_BACKSPACE, 0, true)},
         false,
         "\x7F\x7F\x7F"},
        {"in order", {F::Text("a"), F::KeyDown(SDL_SCANCODE_BACKSPACE), F::Text("b")}, false, "a\x7F" "b"},
        {"a text field has the keys", {F::KeyDown(SDL_SCANCODE_BACKSPACE)}, true, nullptr},
    };
    for (const auto& c : cases) {
        input.Reset();
        input.SetEngine(Recorder());
        const auto texts = Only(Frame(c.events, c.captured), "text ");
        if (c.text) EXPECT_EQ(texts, std::vector<std::string>{std::string("text ") + c.text}) << c.name;
        else EXPECT_TRUE(texts.empty()) << c.name;
        EXPECT_TRUE(Only(Frame(), "text ").empty()) << c.name << ": the text goes out once";
    }
}

TEST_F(InputSystemTest, PressesCountOnlyOverTheStageUnlessBegunThere) {
    // Over another pane: nothing but the move.
    area.hovered = false;
    EXPECT_EQ(Frame({F::MouseMove(100, 100)}), std::vector<std::string>{"move 100,620 100,620"});
    EXPECT_TRUE(Frame({F::MouseDown(0, 100, 100)}).empty());
    area.hovered = true;
    EXPECT_TRUE(Frame({F::MouseUp(0, 100, 100)}).empty()) << "a release without its press";

    // Begun on the stage: drags keep coming off it, until the release.
    EXPECT_EQ(Frame({F::MouseDown(0, 100, 100)}), std::vector<std::string>{"down 100,620 b0"});
    area.hovered = false;
    EXPECT_EQ(Frame({F::MouseMove(90, 110)}),
              (std::vector<std::string>{"move 90,610 -10,-10", "drag 90,610 -10,-10 b0"}));
    EXPECT_EQ(Frame({F::MouseMove(80, 130)}),
              (std::vector<std::string>{"move 80,590 -10,-20", "drag 80,590 -10,-20 b0"}));
    EXPECT_EQ(Frame({F::MouseUp(0, 80, 130)}), std::vector<std::string>{"up 80,590 f0 b0"});
    EXPECT_EQ(Frame({F::MouseMove(70, 130)}), std::vector<std::string>{"move 70,590 -10,0"});

    // The middle button drags as button 2, over the stage.
    area.hovered = true;
    Frame({F::MouseDown(2, 70, 130)});
    EXPECT_EQ(Frame({F::MouseMove(75, 130)}),
              (std::vector<std::string>{"move 75,590 5,0", "drag 75,590 5,0 b2"}));
}

// The pointer moved onto an object and pressed between two frames (a quick
// hand, a slow frame, a program's click): the object is pressed where the
// pointer is, and only motion after the press drags it. The motion before
// the press dragged the object just pressed as far as the pointer had come.
TEST_F(InputSystemTest, MotionBeforeAPressInItsFrameDragsNothing) {
    Frame({F::MouseMove(100, 100)});
    EXPECT_EQ(Frame({F::MouseMove(300, 324), F::MouseDown(0, 300, 324)}),
              (std::vector<std::string>{"down 300,396 b0", "move 300,396 200,-224"}));
    EXPECT_EQ(Frame({F::MouseMove(310, 324)}),
              (std::vector<std::string>{"move 310,396 10,0", "drag 310,396 10,0 b0"}));
    Frame({F::MouseUp(0, 310, 324)});
    // The middle button too; motion after the press in the same frame drags.
    EXPECT_EQ(Only(Frame({F::MouseMove(400, 300), F::MouseDown(2, 400, 300)}), "drag"), std::vector<std::string>{});
    Frame({F::MouseUp(2, 400, 300)});
    EXPECT_EQ(Frame({F::MouseMove(500, 300), F::MouseDown(0, 500, 300), F::MouseMove(505, 302)}),
              (std::vector<std::string>{"down 505,418 b0", "move 505,418 105,-2", "drag 505,418 5,-2 b0"}));
}

TEST_F(InputSystemTest, AClickWithinOneFrameIsNotLost) {
    EXPECT_EQ(Frame({F::MouseDown(0, 10, 20), F::MouseUp(0, 10, 20)}),
              (std::vector<std::string>{"down 10,700 b0", "up 10,700 f0 b0", "move 10,700 10,700"}));
}

TEST_F(InputSystemTest, AClosedStageTakesNoPointerInput) {
    area.open = false;
    area.hovered = false;
    EXPECT_TRUE(Frame({F::MouseMove(10, 20), F::MouseDown(0, 10, 20), F::Wheel(0, 1)}).empty());
    EXPECT_TRUE(Frame({F::MouseUp(0, 10, 20)}).empty());
}

TEST_F(InputSystemTest, EachWheelNotchIsOneStep) {
    const struct {
        float dx, dy;
        const char* scroll;
    } cases[] = {
        {0, -1, "scroll -1"}, {0, 1, "scroll 1"}, {1, 0, "scroll -1"}, {-1, 0, "scroll -1"}, {0, -3, "scroll -1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Only(Frame({F::Wheel(c.dx, c.dy)}), "scroll"), std::vector<std::string>{c.scroll})
            << c.dx << "," << c.dy;
    EXPECT_EQ(Only(Frame({F::Wheel(0, 1), F::Wheel(0, 1)}), "scroll"), std::vector<std::string>{"scroll 2"});
    EXPECT_TRUE(Only(Frame({F::Wheel(0, 0)}), "scroll").empty());
    area.hovered = false;
    EXPECT_TRUE(Only(Frame({F::Wheel(0, 1)}), "scroll").empty()) << "off the stage";
    area.hovered = true;
    EXPECT_TRUE(Only(Frame(), "scroll").empty()) << "nor later";
}

TEST_F(InputSystemTest, ADoubleClickSendsItsFlagOnceInTheSecondPressFrame) {
    Frame({F::MouseMove(10, 20)});
    EXPECT_EQ(Frame({F::MouseDown(0, 10, 20, 1)}), std::vector<std::string>{"down 10,700 b0"});
    EXPECT_EQ(Frame({F::MouseUp(0, 10, 20)}), std::vector<std::string>{"up 10,700 f0 b0"});
    EXPECT_EQ(Frame({F::MouseDown(0, 10, 20, 2)}),
              (std::vector<std::string>{"down 10,700 b0", "up 10,700 f1 b0"}));
    EXPECT_TRUE(Frame().empty()) << "held: no repeat of the flag";
    EXPECT_EQ(Frame({F::MouseUp(0, 10, 20)}), std::vector<std::string>{"up 10,700 f0 b0"});
    EXPECT_EQ(Frame({F::MouseDown(0, 10, 20, 3)}), std::vector<std::string>{"down 10,700 b0"})
        << "a third click is no double click";
}

TEST_F(InputSystemTest, ARightClickOnTheStageIsALeftReleaseWithTheSecondaryFlag) {
    using Events = std::vector<PlatformEvent>;
    const std::vector<std::string> secondary{"up 10,700 f1 b0"}, none;
    const struct {
        const char* name;
        bool playing;
        std::vector<Events> frames;          // the events of each frame
        std::vector<std::string> lastFrame;  // the pointer-ups of the last
    } cases[] = {
        {"press and release in one frame", false, {{F::MouseDown(1, 10, 20), F::MouseUp(1, 10, 20)}}, secondary},
        {"held over frames", false, {{F::MouseDown(1, 10, 20)}, {}, {F::MouseUp(1, 10, 20)}}, secondary},
        {"pressed off the stage", false, {{F::MouseDown(1, 10, 20)}, {F::MouseUp(1, 10, 20)}}, none},
        {"while a game plays", true, {{F::MouseDown(1, 10, 20), F::MouseUp(1, 10, 20)}}, none},
        {"while the left button drags", false,
         {{F::MouseDown(0, 10, 20)}, {F::MouseDown(1, 10, 20), F::MouseUp(1, 10, 20)}}, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        input.Reset();
        input.SetEngine(Recorder());
        Frame({F::MouseMove(10, 20)});
        area.playing = c.playing;
        std::vector<std::string> ups;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            // The off-stage case: its press frame is over another pane.
            area.hovered = !(std::string(c.name) == "pressed off the stage" && i == 0);
            ups = Only(Frame(c.frames[i]), "up ");
        }
        EXPECT_EQ(ups, c.lastFrame);
        area.hovered = true;
        area.playing = false;
        EXPECT_TRUE(Only(Frame(), "up ").empty()) << "once";
    }
}

TEST_F(InputSystemTest, FocusLossReleasesKeysAndThePress) {
    Frame({F::KeyDown(SDL_SCANCODE_LSHIFT), F::MouseDown(0, 10, 20)});
    const std::vector<std::string> lost = Frame({PlatformEvent(PlatformEvent::kFocusLost)});
    EXPECT_EQ(lost, (std::vector<std::string>{"keyUp 68719476736", "up 10,700 f0 b0"}));
    EXPECT_TRUE(Frame().empty());
}

TEST_F(InputSystemTest, WindowToStageMeasuresFromTheStagesBottomLeft) {
    const struct {
        const char* name;
        float scale;                    // frame-buffer scale of the window
        float x, y, width, height;      // the Stage pane, frame-buffer pixels from the top left
        int32_t backBufferHeight;
        float viewScale, offsetX, offsetY;
        float pointX, pointY;           // window points from the top left
        float stageX, stageY;
    } cases[] = {
        {"whole window", 1, 0, 0, 1280, 720, 720, 1, 0, 0, 10, 20, 10, 700},
        {"pane offset", 1, 200, 50, 800, 500, 720, 1, 0, 0, 210, 60, 10, 490},
        {"scale 2", 2, 400, 100, 1600, 1000, 1440, 1, 0, 0, 210, 60, 20, 980},
        {"viewport", 1, 200, 50, 800, 500, 720, 2, 40, 10, 300, 300, 30, 120},
        {"viewport at scale 2", 2, 400, 100, 1600, 1000, 1440, 0.5f, 100, 20, 400, 400, 600, 560},
    };
    for (const auto& c : cases) {
        fake.backingScale = c.scale;
        area.x = c.x;
        area.y = c.y;
        area.width = c.width;
        area.height = c.height;
        area.backBufferHeight = c.backBufferHeight;
        g_viewScale = c.viewScale;
        g_viewOffsetX = c.offsetX;
        g_viewOffsetY = c.offsetY;
        Frame({F::MouseMove(c.pointX, c.pointY)});
        const StagePoint p = input.GetStagePoint();
        EXPECT_FLOAT_EQ(p.x, c.stageX) << c.name;
        EXPECT_FLOAT_EQ(p.y, c.stageY) << c.name;
    }
}

TEST_F(InputSystemTest, TheControllerDrivesButtonsAxesAndTheVirtualCursor) {
    Frame({F::MouseMove(100, 100), F::ControllerAdded(7)});
    EXPECT_TRUE(input.IsConnected());

    // A held: its button every frame, and a press at the virtual cursor.
    auto calls = Frame({F::ControllerButtonEvent(7, ControllerButton::A, true)});
    EXPECT_EQ(Only(calls, "button"), std::vector<std::string>{"button 0 0"});
    EXPECT_EQ(Only(calls, "down"), std::vector<std::string>{"down 100,620 b0"});
    EXPECT_EQ(Only(Frame(), "button"), std::vector<std::string>{"button 0 0"});

    // The left stick up is a positive axis 1 and moves the cursor up, dragging.
    calls = Frame({F::ControllerAxisEvent(7, ControllerAxis::LeftY, 0.5f)});
    EXPECT_EQ(Only(calls, "axis 0 1"), std::vector<std::string>{"axis 0 1 5"});
    EXPECT_EQ(Only(calls, "move"), std::vector<std::string>{"move 100,625 0,5"});
    EXPECT_EQ(Only(calls, "drag"), std::vector<std::string>{"drag 100,625 0,5 b1"});
    Frame({F::ControllerAxisEvent(7, ControllerAxis::LeftY, 0.0f)});

    calls = Frame({F::ControllerButtonEvent(7, ControllerButton::A, false)});
    EXPECT_EQ(Only(calls, "up"), std::vector<std::string>{"up 100,625 f0 b0"});
    EXPECT_EQ(Only(calls, "button"), std::vector<std::string>{"buttonUp 0 0"});
    EXPECT_TRUE(Only(Frame(), "button").empty()) << "let go once";

    // Off the stage the controller is not heard.
    area.hovered = false;
    calls = Frame({F::ControllerButtonEvent(7, ControllerButton::Menu, true)});
    EXPECT_TRUE(Only(calls, "button").empty());
    EXPECT_TRUE(Only(calls, "axis").empty());
    area.hovered = true;
    EXPECT_EQ(Only(Frame(), "button"), std::vector<std::string>{"button 0 12"});
}

TEST_F(InputSystemTest, UnpluggingTheCurrentControllerFallsBackAndLetsGo) {
    Frame({F::ControllerAdded(1), F::ControllerAdded(2)});
    EXPECT_EQ(input.GetCurrentController(), 2) << "the last added";
    Frame({F::ControllerButtonEvent(1, ControllerButton::B, true)});
    EXPECT_EQ(input.GetCurrentController(), 1) << "the last used";
    EXPECT_EQ(Only(Frame(), "button"), std::vector<std::string>{"button 0 1"});

    // Unplugged while A is held: the press ends and nothing stays held.
    Frame({F::ControllerButtonEvent(1, ControllerButton::A, true)});
    auto calls = Frame({F::ControllerRemoved(1)});
    EXPECT_EQ(input.GetCurrentController(), 2);
    EXPECT_TRUE(input.IsConnected());
    EXPECT_EQ(Only(calls, "button"), (std::vector<std::string>{"buttonUp 0 0", "buttonUp 0 1"}));
    EXPECT_EQ(Only(calls, "up").size(), 1u);
    EXPECT_TRUE(Only(Frame(), "button").empty());

    calls = Frame({F::ControllerRemoved(2)});
    EXPECT_FALSE(input.IsConnected());
    EXPECT_TRUE(Frame({F::ControllerButtonEvent(2, ControllerButton::A, true)}).empty()) << "gone";
}

// A controller's button and stick stop counting whenever the stage no longer
// hears the controller: the engine is told once, as for a key let go.
TEST_F(InputSystemTest, ControllerButtonsAndSticksAreLetGoOnceWhenNoLongerHeard) {
    const struct {
        const char* road;
        std::vector<PlatformEvent> events;
        std::function<void(StageArea&)> area;
        bool stillHeard; // then its centred stick is told every frame
    } roads[] = {
        {"let go",
         {F::ControllerButtonEvent(7, ControllerButton::B, false),
          F::ControllerAxisEvent(7, ControllerAxis::RightX, 0.0f)},
         nullptr,
         true},
        {"the pointer leaves the stage", {}, [](StageArea& a) { a.hovered = false; }, false},
        {"the stage closed", {}, [](StageArea& a) { a.open = a.hovered = false; }, false},
        {"unplugged", {F::ControllerRemoved(7)}, nullptr, false},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        input.Reset();
        input.SetEngine(Recorder());
        Frame({F::ControllerAdded(7), F::ControllerButtonEvent(7, ControllerButton::B, true),
               F::ControllerAxisEvent(7, ControllerAxis::RightX, 0.5f)});
        EXPECT_EQ(Only(Frame(), "button"), std::vector<std::string>{"button 0 1"}) << "held";
        if (r.area) r.area(area);
        const std::vector<std::string> calls = Frame(r.events);
        EXPECT_EQ(Only(calls, "button"), std::vector<std::string>{"buttonUp 0 1"});
        EXPECT_EQ(Only(calls, "axis 0 2"), std::vector<std::string>{"axis 0 2 0"});
        const std::vector<std::string> after = Frame();
        EXPECT_TRUE(Only(after, "button").empty());
        if (!r.stillHeard) {
            EXPECT_TRUE(Only(after, "axis").empty());
        }
        area = StageArea{true, true, false, 0, 0, 1280, 720, 720};
    }
}

// Input passes to another side (Play, Stop): the engine lets go of what the
// side left behind held. The press, the keys and the buttons told to that
// side stay with it: the new side hears no drag or release of a press it
// never had, no release of a key it never had down, and whatever is held
// from then on.
TEST_F(InputSystemTest, WhatTheSideLeftBehindWasToldStaysWithIt) {
    const std::string ctrl = "keyDown 70368744177664", ctrlUp = "keyUp 70368744177664";
    Frame({F::MouseMove(100, 100), F::ControllerAdded(7)});
    std::vector<std::string> calls = Frame({F::MouseDown(0, 100, 100), F::KeyDown(SDL_SCANCODE_LCTRL),
                                            F::KeyDown(SDL_SCANCODE_LSHIFT),
                                            F::ControllerButtonEvent(7, ControllerButton::A, true)});
    EXPECT_EQ(Only(calls, "down"), (std::vector<std::string>{"down 100,620 b0", "down 100,620 b0"}))
        << "the mouse's and the controller's presses";

    g_target = 2;
    // Shift let go as input passes: the new side never had it down.
    calls = Frame({F::MouseMove(120, 110), F::KeyUp(SDL_SCANCODE_LSHIFT)});
    EXPECT_EQ(Only(calls, "key"), std::vector<std::string>{ctrl}) << "Ctrl is held now";
    EXPECT_EQ(Only(calls, "button"), std::vector<std::string>{"button 0 0"}) << "A is held now";
    EXPECT_TRUE(Only(calls, "drag").empty()) << "the press was the other side's";
    calls = Frame({F::MouseUp(0, 120, 110), F::ControllerButtonEvent(7, ControllerButton::A, false),
                   F::KeyUp(SDL_SCANCODE_LCTRL)});
    EXPECT_TRUE(Only(calls, "up").empty()) << "no release of a press the new side never had";
    EXPECT_EQ(Only(calls, "key"), std::vector<std::string>{ctrlUp});
    EXPECT_EQ(Only(calls, "button"), std::vector<std::string>{"buttonUp 0 0"});

    // A press begun on the new side is its own.
    EXPECT_EQ(Only(Frame({F::MouseDown(0, 120, 110)}), "down"), std::vector<std::string>{"down 120,610 b0"});
    EXPECT_EQ(Only(Frame({F::MouseMove(130, 110)}), "drag"), std::vector<std::string>{"drag 130,610 10,0 b0"});
    EXPECT_EQ(Only(Frame({F::MouseUp(0, 130, 110)}), "up"), std::vector<std::string>{"up 130,610 f0 b0"});
}

} // namespace
} // namespace PL

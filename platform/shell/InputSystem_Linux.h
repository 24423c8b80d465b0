#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <SDL2/SDL_scancode.h>

#include "platform/os/PlatformLayer.h"
#include "platform/shell/InputSystem_Base.h"

namespace PL {

// The engine's input entries as the input system calls them; tests swap in
// recorders.
struct EngineInput {
    void (*pointerDown)(int32_t x, int32_t y, int32_t button) = nullptr;
    void (*pointerUp)(int32_t x, int32_t y, int32_t doubleClick, int32_t button) = nullptr;
    void (*pointerDrag)(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t button) = nullptr;
    void (*pointerMove)(int32_t x, int32_t y, int32_t dx, int32_t dy) = nullptr;
    void (*scroll)(float amount) = nullptr;
    void (*keyDown)(uint64_t keys) = nullptr;
    void (*keyUp)(uint64_t keys) = nullptr;
    void (*textInput)(const char* text) = nullptr;
    void (*controllerButton)(int32_t controller, int32_t button) = nullptr;
    void (*controllerButtonUp)(int32_t controller, int32_t button) = nullptr;
    void (*controllerAxis)(int32_t controller, int32_t axis, float value) = nullptr;
    void (*getViewport)(float* scaleX, float* scaleY, float* offsetX, float* offsetY) = nullptr;
    uint8_t (*isCursorVisible)() = nullptr;
    bool (*isGameViewFocused)() = nullptr;
    int64_t (*inputTarget)() = nullptr;
    // The engine's own.
    static EngineInput Real();
};

// Where the stage is shown, from the last frame: the Stage pane's rectangle
// in frame-buffer pixels from the window's top left.
struct StageArea {
    bool open = false;
    bool hovered = false;
    // A game plays on it: a right click is not the stage tools' secondary click.
    bool playing = false;
    float x = 0, y = 0, width = 0, height = 0;
    int32_t backBufferHeight = 0;
};

struct StagePoint {
    float x = 0, y = 0;
};

// Hands the window's keys, mouse and game controllers to the engine. The event
// pump writes a small frame state; each key frame compares it with what the
// previous key frame saw. Pointer input reaches the engine only while the
// pointer is over the Stage pane, or a press begun there is held, so clicks on
// other panes never reach the game or the stage tools. Keys and typed text
// reach it only while the engine's game view has the keyboard (the Stage is
// the focused pane) or a press lands on the stage, so typing into another pane
// never edits the scene or plays the game; keys held when that ends are let
// go. A right click on the stage reaches the stage tools as a release of the
// left button with the secondary flag (it finishes a region). Keys and
// controller buttons go down every key frame while held and up once after;
// when input passes to another side (Play, Stop), what the old side was told
// is held stays with it: a press held then drags and releases nothing on the
// new side, which hears only what is held from then on.
class InputSystem_Linux : public InputSystem_Base {
public:
    static constexpr int32_t kButtonCount = int32_t(ControllerButton::Count);
    static constexpr int32_t kAxisCount = int32_t(ControllerAxis::Count);

    struct Controller {
        int32_t id = -1;
        bool buttons[kButtonCount] = {};
        float axes[kAxisCount] = {};
    };

    static InputSystem_Linux& Get();

    // SDL scancodes to engine keys: keypad digits, Enter, period, divide, minus
    // and equals join their main keys; Super and every unlisted key is none.
    int32_t MapKey(int32_t scancode) const override;

    // The desktop whose window the pointer positions are in.
    void SetPlatform(PlatformLayer* platform) { m_platform = platform; }
    void SetEngine(const EngineInput& engine) { m_engine = engine; }
    const EngineInput& GetEngine() const { return m_engine; }
    // All state back to the start (and the engine's entries back to the real ones).
    void Reset();

    // First step of every frame.
    void BeginFrame();
    // Every event of the main window; a captured one changes no state, though
    // a release always does, so no key sticks down in the engine.
    void HandleEvent(const PlatformEvent& event, bool captured);
    // After the events, every frame: the current controller's state.
    void PollGameController();
    // Key frames only: keys, mouse, controller (the keys first, so that a
    // press sees the modifiers held with it). The first form takes the area
    // from the editor's Stage pane and writes its stage mouse position.
    void Update();
    void Update(const StageArea& area);
    // Focus left the window: every key and button counts as released.
    void ReleaseAll();

    // A window point in device pixels from the bottom left, in stage pixels.
    StagePoint WindowToStage(float x, float y) const;
    StagePoint GetStagePoint() const { return m_stagePoint; }
    const StageArea& GetStageArea() const { return m_area; }
    // The area the first form of Update uses.
    static StageArea EditorStageArea(PlatformLayer* platform);

    // Settings.
    float axisFactors[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float leftStickSpeed = 10.0f, rightStickSpeed = 10.0f;

    // What the frame state holds, for tests.
    float GetPointerX() const { return m_pointerX; }
    float GetPointerY() const { return m_pointerY; }
    int32_t GetWheelCounter() const { return m_wheel; }
    bool IsConnected() const { return m_connected; }
    int32_t GetCurrentController() const { return m_current; }
    const std::string& GetTypedText() const { return m_typed; }

private:
    struct Press {
        bool down;
        bool doubleClick;
    };
    void UpdateMouse();
    void UpdateKeys(bool toEngine);
    bool PressLandsOnStage() const;
    void UpdateController();
    void ReleaseController();
    void PointerFromWindow(float x, float y);
    Controller* FindController(int32_t id);

    PlatformLayer* m_platform = nullptr;
    EngineInput m_engine = EngineInput::Real();
    StageArea m_area;

    // Frame state and what the previous key frame saw.
    float m_pointerX = 0, m_pointerY = 0, m_prevPointerX = 0, m_prevPointerY = 0;
    // Where the pointer was at this frame's last press, if any: only motion
    // after it drags.
    float m_pressX = 0, m_pressY = 0;
    bool m_pressedNow = false;
    int32_t m_wheel = 0, m_prevWheel = 0;
    bool m_left = false, m_right = false, m_other = false;
    // Left presses and releases in order since the last key frame, so that a
    // click within one frame is not lost.
    std::vector<Press> m_leftPresses;
    // Right presses (true) and releases in order since the last key frame,
    // and whether the held right button went down over the stage.
    std::vector<bool> m_rightPresses;
    bool m_rightFromStage = false;
    bool m_keys[SDL_NUM_SCANCODES] = {};
    bool m_engineKeys[kNoKey] = {};
    std::string m_typed;
    bool m_pressHeld = false;
    StagePoint m_stagePoint;
    float m_virtualX = 0, m_virtualY = 0;

    // Controllers in the order they came; the current one is the last added or used.
    std::vector<Controller> m_controllers;
    int32_t m_current = -1;
    bool m_connected = false;
    Controller m_state, m_prevState;
    bool m_controllerPress = false;
    // What the engine was last told of the controller: buttons it holds,
    // axes it has.
    bool m_engineButtons[kButtonCount] = {};
    float m_engineAxes[kAxisCount] = {};
    // The side the engine's input reaches (Engine_inputTarget).
    int64_t m_target = -1;
};

} // namespace PL

#include "platform/shell/InputSystem_Linux.h"

#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <cmath>

#include "editor/core/Commands.h"
#include "editor/ui/EditorUI.h"
#include "engine/entry/EngineEntry.h"

namespace PL {

EngineInput EngineInput::Real() {
    return {&Engine_pointerDown,
            &Engine_pointerUp,
            &Engine_pointerDrag,
            &Engine_pointerMove,
            &Engine_scroll,
            &Engine_keyDown,
            &Engine_keyUp,
            &Engine_textInput,
            &Engine_controllerButton,
            &Engine_controllerButtonUp,
            &Engine_controllerAxis,
            &Engine_getViewport,
            &Engine_isCursorVisible,
            &Input_is_game_view_focused,
            &Engine_inputTarget};
}

InputSystem_Linux& InputSystem_Linux::Get() {
    static InputSystem_Linux input;
    return input;
}

namespace {
// Engine keys past the letters.
constexpr int32_t kDigit0 = 26, kShift = 36, kLeft = 37, kRight = 38, kUp = 39, kDown = 40, kReturn = 41,
                  kForwardDelete = 42, kTab = 43, kSpace = 44, kOption = 45, kControl = 46, kComma = 47,
                  kFullStop = 48, kBackslash = 49, kSlash = 50, kLeftBracket = 51, kRightBracket = 52,
                  kSemicolon = 53, kQuote = 54, kMinus = 55, kEquals = 56, kGrave = 57, kEscape = 58,
                  kBackspace = 59;
} // namespace

int32_t InputSystem_Linux::MapKey(int32_t sc) const {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return sc - SDL_SCANCODE_A;
    // SDL orders the digits 1 to 9, then 0, on both the main keys and the keypad.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return kDigit0 + 1 + (sc - SDL_SCANCODE_1);
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return kDigit0 + 1 + (sc - SDL_SCANCODE_KP_1);
    switch (sc) {
    case SDL_SCANCODE_0:
    case SDL_SCANCODE_KP_0: return kDigit0;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return kShift;
    case SDL_SCANCODE_LEFT: return kLeft;
    case SDL_SCANCODE_RIGHT: return kRight;
    case SDL_SCANCODE_UP: return kUp;
    case SDL_SCANCODE_DOWN: return kDown;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return kReturn;
    case SDL_SCANCODE_DELETE: return kForwardDelete;
    case SDL_SCANCODE_TAB: return kTab;
    case SDL_SCANCODE_SPACE: return kSpace;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return kOption;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return kControl;
    case SDL_SCANCODE_COMMA: return kComma;
    case SDL_SCANCODE_PERIOD:
    case SDL_SCANCODE_KP_PERIOD: return kFullStop;
    case SDL_SCANCODE_BACKSLASH: return kBackslash;
    case SDL_SCANCODE_SLASH:
    case SDL_SCANCODE_KP_DIVIDE: return kSlash;
    case SDL_SCANCODE_LEFTBRACKET: return kLeftBracket;
    case SDL_SCANCODE_RIGHTBRACKET: return kRightBracket;
    case SDL_SCANCODE_SEMICOLON: return kSemicolon;
    case SDL_SCANCODE_APOSTROPHE: return kQuote;
    case SDL_SCANCODE_MINUS:
    case SDL_SCANCODE_KP_MINUS: return kMinus;
    case SDL_SCANCODE_EQUALS:
    case SDL_SCANCODE_KP_EQUALS: return kEquals;
    case SDL_SCANCODE_GRAVE: return kGrave;
    case SDL_SCANCODE_ESCAPE: return kEscape;
    case SDL_SCANCODE_BACKSPACE: return kBackspace;
    default: return kNoKey;
    }
}

void InputSystem_Linux::Reset() {
    PlatformLayer* platform = m_platform;
    *this = InputSystem_Linux();
    m_platform = platform;
}

void InputSystem_Linux::BeginFrame() { m_typed.clear(); }

InputSystem_Linux::Controller* InputSystem_Linux::FindController(int32_t id) {
    for (Controller& c : m_controllers)
        if (c.id == id) return &c;
    return nullptr;
}

void InputSystem_Linux::PointerFromWindow(float x, float y) {
    // Device pixels from the bottom left.
    float scale = 1.0f;
    int32_t w = 0, h = 0;
    if (m_platform) {
        scale = m_platform->GetBackingScale();
        m_platform->GetDrawableSize(&w, &h);
    }
    m_pointerX = x * scale;
    m_pointerY = float(h) - y * scale;
}

void InputSystem_Linux::HandleEvent(const PlatformEvent& event, bool captured) {
    switch (event.kind) {
    case PlatformEvent::kKeyUp:
        // Always taken: a key pressed before a text field took the keyboard
        // is released in the engine too.
        if (event.code >= 0 && event.code < SDL_NUM_SCANCODES) m_keys[event.code] = false;
        break;
    case PlatformEvent::kKeyDown:
        if (captured || event.code < 0 || event.code >= SDL_NUM_SCANCODES) break;
        m_keys[event.code] = true;
        // No text event comes for these two, while game text entry needs them.
        if (event.code == SDL_SCANCODE_BACKSPACE) m_typed += "\x7F";
        else if (event.code == SDL_SCANCODE_RETURN || event.code == SDL_SCANCODE_KP_ENTER) m_typed += "\x0D";
        break;
    case PlatformEvent::kTextInput:
        if (!captured) m_typed += event.text;
        break;
    case PlatformEvent::kMouseMove: PointerFromWindow(event.x, event.y); break;
    case PlatformEvent::kMouseDown:
    case PlatformEvent::kMouseUp: {
        const bool down = event.kind == PlatformEvent::kMouseDown;
        PointerFromWindow(event.x, event.y);
        if (down) {
            m_pressedNow = true;
            m_pressX = m_pointerX;
            m_pressY = m_pointerY;
        }
        if (event.code == PlatformEvent::kButtonLeft) {
            if (down != m_left) m_leftPresses.push_back({down, down && event.clicks == 2});
            m_left = down;
        } else if (event.code == PlatformEvent::kButtonRight) {
            if (down != m_right) m_rightPresses.push_back(down);
            m_right = down;
        } else {
            m_other = down;
        }
        break;
    }
    case PlatformEvent::kMouseWheel:
        if (event.dx != 0.0f || event.dy != 0.0f) m_wheel += event.dy > 0.0f ? 1 : -1;
        break;
    case PlatformEvent::kFocusLost: ReleaseAll(); break;
    // The wheel turned over the window while another had the keyboard moves
    // nothing when it comes back, as in the UI.
    case PlatformEvent::kFocusGained: m_wheel = m_prevWheel; break;
    case PlatformEvent::kControllerAdded:
        if (!FindController(event.id)) {
            Controller c;
            c.id = event.id;
            m_controllers.push_back(c);
        }
        m_current = event.id;
        break;
    case PlatformEvent::kControllerRemoved:
        m_controllers.erase(std::remove_if(m_controllers.begin(), m_controllers.end(),
                                           [&](const Controller& c) { return c.id == event.id; }),
                            m_controllers.end());
        if (m_current == event.id) m_current = m_controllers.empty() ? -1 : m_controllers.back().id;
        break;
    case PlatformEvent::kControllerButton:
        if (Controller* c = FindController(event.id); c && event.code >= 0 && event.code < kButtonCount) {
            c->buttons[event.code] = event.down;
            if (event.down) m_current = event.id;
        }
        break;
    case PlatformEvent::kControllerAxis:
        if (Controller* c = FindController(event.id); c && event.code >= 0 && event.code < kAxisCount) {
            c->axes[event.code] = event.value;
            // A stick pushed well over makes it the one in use; drift does not.
            if (std::fabs(event.value) >= 0.5f) m_current = event.id;
        }
        break;
    default: break;
    }
}

void InputSystem_Linux::ReleaseAll() {
    std::fill(std::begin(m_keys), std::end(m_keys), false);
    if (m_left) m_leftPresses.push_back({false, false});
    m_rightPresses.clear();
    m_rightFromStage = false;
    m_left = m_right = m_other = false;
    m_typed.clear();
}

void InputSystem_Linux::PollGameController() {
    m_state = Controller();
    m_connected = false;
    if (const Controller* c = FindController(m_current)) {
        m_state = *c;
        m_connected = true;
    }
}

StageArea InputSystem_Linux::EditorStageArea(PlatformLayer* platform) {
    StageArea area;
    if (const StagePane* stage = EditorUI::Get().GetStagePane()) {
        area.open = stage->open;
        area.hovered = stage->IsUnderPointerNow();
        area.playing = EditorUI::Get().IsPlaying();
        area.x = stage->x;
        area.y = stage->y;
        area.width = stage->width;
        area.height = stage->height;
    }
    int32_t w = 0;
    if (platform) platform->GetDrawableSize(&w, &area.backBufferHeight);
    return area;
}

void InputSystem_Linux::Update() {
    Update(EditorStageArea(m_platform));
    EditorUI& ui = EditorUI::Get();
    ui.stageMouseX = m_stagePoint.x;
    ui.stageMouseY = m_stagePoint.y;
}

bool InputSystem_Linux::PressLandsOnStage() const {
    if (!m_area.open || !m_area.hovered) return false;
    for (const Press& press : m_leftPresses)
        if (press.down) return true;
    for (const bool down : m_rightPresses)
        if (down) return true;
    return false;
}

void InputSystem_Linux::Update(const StageArea& area) {
    m_area = area;
    // Input passed to another side since the last key frame: the engine has
    // let go of all the side left behind held. A press, keys and buttons told
    // to that side stay with it.
    if (m_engine.inputTarget) {
        if (const int64_t target = m_engine.inputTarget(); target != m_target) {
            m_target = target;
            m_pressHeld = m_controllerPress = m_rightFromStage = false;
            std::fill(std::begin(m_engineKeys), std::end(m_engineKeys), false);
            std::fill(std::begin(m_engineButtons), std::end(m_engineButtons), false);
            std::fill(std::begin(m_engineAxes), std::end(m_engineAxes), 0.0f);
        }
    }
    // A press on the stage gives it the keyboard in this frame's UI: its
    // modifiers count already.
    const bool focused = m_engine.isGameViewFocused && m_engine.isGameViewFocused();
    UpdateKeys(focused || PressLandsOnStage());
    UpdateMouse();
    UpdateController();
}

StagePoint InputSystem_Linux::WindowToStage(float x, float y) const {
    // The stage's origin, its y measured from the window's bottom.
    const float originX = m_area.x;
    const float originY = float(m_area.backBufferHeight) - m_area.y - m_area.height;
    float scaleX = 1.0f, scaleY = 1.0f, offsetX = 0.0f, offsetY = 0.0f;
    if (m_engine.getViewport) m_engine.getViewport(&scaleX, &scaleY, &offsetX, &offsetY);
    if (scaleX == 0.0f) scaleX = 1.0f;
    if (scaleY == 0.0f) scaleY = 1.0f;
    return {(x - originX - offsetX) / scaleX, (y - originY - offsetY) / scaleY};
}

void InputSystem_Linux::UpdateMouse() {
    const StagePoint p = WindowToStage(m_pointerX, m_pointerY);
    m_stagePoint = p;
    const int32_t x = int32_t(p.x), y = int32_t(p.y);
    const int32_t dx = int32_t(m_pointerX - m_prevPointerX), dy = int32_t(m_pointerY - m_prevPointerY);
    const bool moved = m_pointerX != m_prevPointerX || m_pointerY != m_prevPointerY;
    // The motion before a press in this frame brought the pointer to what it
    // pressed: it drags nothing.
    const float dragFromX = m_pressedNow ? m_pressX : m_prevPointerX;
    const float dragFromY = m_pressedNow ? m_pressY : m_prevPointerY;
    const int32_t dragX = int32_t(m_pointerX - dragFromX), dragY = int32_t(m_pointerY - dragFromY);
    const bool dragged = m_pointerX != dragFromX || m_pointerY != dragFromY;
    auto endFrame = [this, moved] {
        m_prevPointerX = m_pointerX;
        m_prevPointerY = m_pointerY;
        m_pressedNow = false;
        m_prevWheel = m_wheel;
        m_leftPresses.clear();
        m_rightPresses.clear();
        // A moving mouse takes the controller's cursor along; a still one
        // leaves it where the stick put it.
        if (moved) {
            m_virtualX = m_pointerX;
            m_virtualY = m_pointerY;
        }
    };

    // A closed stage takes no pointer input at all; one that is not under the
    // pointer only hears it move, unless a press begun on it is held.
    if (!m_area.open || (!m_area.hovered && !m_pressHeld)) {
        if (m_area.open && moved) m_engine.pointerMove(x, y, dx, dy);
        if (!m_area.open && m_pressHeld) {
            m_engine.pointerUp(x, y, 0, 0);
            m_pressHeld = false;
        }
        m_left = m_right = m_other = false;
        m_rightFromStage = false;
        endFrame();
        return;
    }

    for (const Press& press : m_leftPresses) {
        if (press.down) {
            m_engine.pointerDown(x, y, 0);
            m_pressHeld = true;
            // Once per double click, in the frame of its second press.
            if (press.doubleClick) m_engine.pointerUp(x, y, 1, 0);
        } else if (m_pressHeld) {
            m_engine.pointerUp(x, y, 0, 0);
            m_pressHeld = false;
        }
    }
    // The host's secondary click: a release of button 0 with the flag set,
    // for a right press and release both on the stage. A game takes none, as
    // its double-click handlers would run on it; nor does a left press.
    for (const bool down : m_rightPresses) {
        if (down) {
            m_rightFromStage = true;
        } else if (m_rightFromStage) {
            m_rightFromStage = false;
            if (!m_area.playing && !m_pressHeld) m_engine.pointerUp(x, y, 1, 0);
        }
    }
    if (m_wheel != m_prevWheel) m_engine.scroll(float(m_wheel - m_prevWheel));
    if (moved) m_engine.pointerMove(x, y, dx, dy);
    if (dragged) {
        if (m_left && m_pressHeld) m_engine.pointerDrag(x, y, dragX, dragY, 0);
        if (m_other) m_engine.pointerDrag(x, y, dragX, dragY, 2);
    }
    endFrame();
}

void InputSystem_Linux::UpdateKeys(bool toEngine) {
    bool held[kNoKey] = {};
    for (int32_t sc = 0; toEngine && sc < SDL_NUM_SCANCODES; ++sc) {
        if (!m_keys[sc]) continue;
        const int32_t key = MapKey(sc);
        if (key >= 0 && key < kNoKey) held[key] = true;
    }
    for (int32_t key = 0; key < kNoKey; ++key) {
        const uint64_t mask = uint64_t{1} << key;
        if (held[key]) m_engine.keyDown(mask);
        else if (m_engineKeys[key]) m_engine.keyUp(mask);
        m_engineKeys[key] = held[key];
    }
    if (toEngine && !m_typed.empty()) m_engine.textInput(m_typed.c_str());
    m_typed.clear();
}

void InputSystem_Linux::ReleaseController() {
    // The controller is no longer heard (off the stage, unplugged): the
    // engine lets go of its buttons and centres its sticks, once.
    for (int32_t i = 0; i < kButtonCount; ++i) {
        if (m_engineButtons[i]) m_engine.controllerButtonUp(0, i);
        m_engineButtons[i] = false;
    }
    for (int32_t k = 0; k < kAxisCount; ++k) {
        if (m_engineAxes[k] != 0.0f) m_engine.controllerAxis(0, k, 0.0f);
        m_engineAxes[k] = 0.0f;
    }
}

void InputSystem_Linux::UpdateController() {
    const bool aWas = m_prevState.buttons[int32_t(ControllerButton::A)];
    const bool aNow = m_state.buttons[int32_t(ControllerButton::A)];
    if (!m_connected || !m_area.open || !m_area.hovered) {
        ReleaseController();
        // A controller unplugged with A down still lets go of its press.
        if (m_controllerPress && !aNow) {
            const StagePoint p = WindowToStage(m_virtualX, m_virtualY);
            m_engine.pointerUp(int32_t(p.x), int32_t(p.y), 0, 0);
            m_controllerPress = false;
        }
        m_prevState = m_state;
        return;
    }
    for (int32_t i = 0; i < kButtonCount; ++i) {
        if (m_state.buttons[i]) m_engine.controllerButton(0, i);
        else if (m_engineButtons[i]) m_engine.controllerButtonUp(0, i);
        m_engineButtons[i] = m_state.buttons[i];
    }
    const float a = m_state.axes[0] * axisFactors[0] * leftStickSpeed;
    const float c = m_state.axes[1] * axisFactors[1] * leftStickSpeed;
    const float axes[kAxisCount] = {a,
                                    c,
                                    m_state.axes[2] * axisFactors[2] * rightStickSpeed,
                                    m_state.axes[3] * axisFactors[3] * rightStickSpeed,
                                    m_state.axes[4],
                                    m_state.axes[5]};
    for (int32_t k = 0; k < kAxisCount; ++k) {
        m_engine.controllerAxis(0, k, axes[k]);
        m_engineAxes[k] = axes[k];
    }

    m_virtualX += a;
    m_virtualY += c;
    const StagePoint p = WindowToStage(m_virtualX, m_virtualY);
    m_stagePoint = p;
    const int32_t x = int32_t(p.x), y = int32_t(p.y);
    if (aNow && !aWas) {
        m_engine.pointerDown(x, y, 0);
        m_controllerPress = true;
    } else if (!aNow && aWas && m_controllerPress) {
        m_engine.pointerUp(x, y, 0, 0);
        m_controllerPress = false;
    }
    if (a * a + c * c > 0.0f) {
        m_engine.pointerMove(x, y, int32_t(a), int32_t(c));
        if (aNow) m_engine.pointerDrag(x, y, int32_t(a), int32_t(c), 1);
    }
    m_prevState = m_state;
}

} // namespace PL

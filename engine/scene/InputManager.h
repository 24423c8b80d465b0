#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Handle.h"
#include "engine/core/StringObject.h"

namespace PL {

// Engine key numbers (bits of the key mask); the shell maps platform keys to them.
enum KeyCode : uint32_t {
    kKeyA = 0,
    kKeyZ = 25,
    kKey0 = 26,
    kKey9 = 35,
    kKeyShift = 36,
    kKeyLeftArrow,
    kKeyRightArrow,
    kKeyUpArrow,
    kKeyDownArrow,
    kKeyReturn,
    kKeyDelete,
    kKeyTab,
    kKeySpace,
    kKeyOption,
    kKeyControl,
    kKeyComma,
    kKeyPeriod,
    kKeyBackSlash,
    kKeyForwardSlash,
    kKeyOpenBracket,
    kKeyCloseBracket,
    kKeySemiColon,
    kKeyQuote,
    kKeyMinus,
    kKeyEquals,
    kKeyTilde,
    kKeyEscape,
    kKeyBackspace,
    kKeyInvalid = 60, // a platform key without an engine number
};
constexpr uint32_t kKeyCount = 60;
constexpr uint32_t kControllerButtonCount = 14;
constexpr uint32_t kAxisCount = 8;
constexpr uint32_t kAxisMouseX = 6;
constexpr uint32_t kAxisMouseY = 7;
constexpr uint32_t kControllerCount = 4;
constexpr uint32_t kMouseButtonCount = 3;

// Option names of the controller setup and Check Key, each list ending in "INVALID".
const char* const* GetKeyNames();             // 61 entries
const char* const* GetControllerButtonNames(); // 15 entries
const char* const* GetAxisNames();            // 9 entries

struct VirtualButton {
    Handle<StringObject> name;
    uint64_t id = 0;
    uint32_t controller = 0;
    uint64_t controllerButtons = 0;
    uint64_t keys = 0;
    uint64_t mouseButtons = 0;
    uint32_t mode = 0; // 0 any listed input, 1 all listed inputs
};

struct VirtualAxis {
    Handle<StringObject> name;
    uint64_t id = 0;
    uint32_t controller = 0;
    uint64_t axes = 0;
    uint8_t invert = 0;
};

class InputManager : public Object {
public:
    // Objects that want pointer, key and scroll events as they arrive (the editor).
    class InputEventReceiver : public Object {
    public:
        virtual void OnPointerDown(int32_t x, int32_t y, int32_t button) { (void)x, (void)y, (void)button; }
        virtual void OnPointerUp(int32_t x, int32_t y, bool doubleClick, int32_t button) {
            (void)x, (void)y, (void)doubleClick, (void)button;
        }
        virtual void OnPointerDrag(int32_t x, int32_t y, int32_t button, float dx, float dy) {
            (void)x, (void)y, (void)button, (void)dx, (void)dy;
        }
        virtual void OnPointerHover(int32_t x, int32_t y, float dx, float dy) { (void)x, (void)y, (void)dx, (void)dy; }
        virtual void OnKeyDown(uint64_t mask) { (void)mask; }
        virtual void OnKeyUp(uint64_t mask) { (void)mask; }
        virtual void OnScroll(float factor) { (void)factor; }
    };

    struct ControllerState {
        uint64_t buttons;
        uint64_t previousButtons;
        uint64_t consumed;
        float axes[kAxisCount];
    };

    InputManager();
    ~InputManager() override;
    void Init() override;

    // Feeding, from the shell's engine entries.
    void OnPointerDown(int32_t x, int32_t y, int32_t button);
    void OnPointerUp(int32_t x, int32_t y, bool doubleClick, int32_t button);
    void OnPointerDrag(int32_t x, int32_t y, int32_t button, float dx, float dy);
    void OnPointerMove(int32_t x, int32_t y, float dx, float dy);
    void OnScroll(float amount);
    void OnKeyDown(uint64_t mask);
    void OnKeyUp(uint64_t mask);
    void SetControllerButton(uint32_t controller, uint32_t button, bool down);
    void SetControllerAxis(uint32_t controller, uint32_t axis, float value);
    void AppendText(const char* text);
    void SetMouseVisible(bool visible) { m_cursorVisible = visible ? 1 : 0; }
    bool IsMouseVisible() const { return m_cursorVisible != 0; }
    void SetViewFocused(bool focused) { m_viewFocused = focused ? 1 : 0; }
    bool IsViewFocused() const { return m_viewFocused != 0; }
    static float ScrollFactor(float amount);

    // Turns this frame's state into the previous frame's; once per frame after the scene.
    void EndFrame();
    // Input went to another root (Play, Stop, a project opened): every held
    // button and key is let go, the receivers told (the buttons first, so a
    // release sees the modifiers held with its press), and nothing counts as
    // held, pressed or released when input comes back.
    void ReleaseAll();

    void AddReceiver(const Handle<InputEventReceiver>& receiver);
    void RemoveReceiver(const Handle<InputEventReceiver>& receiver);
    size_t GetReceiverCount() const { return m_receivers.size(); }
    // Lets a root that shuts down take its editor off its input manager's receivers.
    static void InstallDetachEditorHook();

    Vec2 GetMousePosition() const { return m_worldPosition; }
    Vec2 GetMouseScreenPosition() const { return m_screenPosition; }
    Vec2 GetPreviousMousePosition() const { return m_previousWorldPosition; }
    Vec2 GetPointerDelta() const { return m_pointerDelta; }
    Vec2 GetPressPosition() const { return m_pressPositions[0]; }
    float GetReleaseTime(uint32_t button) const { return button < kMouseButtonCount ? m_releaseTimes[button] : -1.0f; }
    const char* GetTypedText() const { return m_typedText.IsValid() ? m_typedText->CStr() : ""; }

    bool IsKeyDown(uint32_t key) const { return (m_keys >> (key % 64)) & 1; }
    bool WasKeyPressed(uint32_t key) const;
    bool WasKeyReleased(uint32_t key) const;
    bool IsControllerButtonDown(uint32_t controller, uint32_t button) const;
    bool WasControllerButtonPressed(uint32_t controller, uint32_t button) const;
    bool WasControllerButtonReleased(uint32_t controller, uint32_t button) const;
    float GetControllerAxis(uint32_t controller, uint32_t axis) const;
    bool IsMouseButtonDown(uint32_t button) const { return button < kMouseButtonCount && m_buttons[button]; }

    // Click capture: while any owner is listed, only listed owners get clicks.
    void AddClickCapture(uint64_t owner) { m_clickCaptures.push_back(owner); }
    void RemoveClickCapture(uint64_t owner);
    bool HasClickCapture(uint64_t owner) const;
    void ClearClickCaptures() { m_clickCaptures.clear(); }
    bool CanReceiveClick(uint64_t owner) const { return m_clickCaptures.empty() || HasClickCapture(owner); }
    bool IsMouseDown(uint64_t owner) const;
    bool IsMousePressed(uint64_t owner) const;
    bool WasClickedFor(uint64_t owner) const;
    bool IsMouseDoubleClicked(uint64_t owner) const;

    // Virtual buttons and axes.
    uint64_t AddVirtualButton(const VirtualButton& button);
    uint64_t AddVirtualAxis(const VirtualAxis& axis);
    VirtualButton GetVirtualButton(uint64_t id) const;
    VirtualAxis GetVirtualAxis(uint64_t id) const;
    void RemoveVirtualButton(uint64_t id);
    void RemoveVirtualAxis(uint64_t id);
    int32_t GetVirtualButtonCount() const { return static_cast<int32_t>(m_virtualButtons.size()); }
    int32_t GetVirtualAxisCount() const { return static_cast<int32_t>(m_virtualAxes.size()); }
    uint64_t GetVirtualButtonId(int32_t index) const;
    int32_t GetVirtualButtonIndex(uint64_t id) const;
    uint64_t GetVirtualAxisId(int32_t index) const;
    bool IsVirtualButtonDown(uint64_t id) const;
    bool WasVirtualButtonPressed(uint64_t id) const;
    bool WasVirtualButtonReleased(uint64_t id) const;
    float GetVirtualAxisValue(uint64_t id) const;

    void ConsumeKey(uint32_t key) { m_keysConsumed |= uint64_t{1} << (key % 64); }
    bool IsKeyConsumed(uint32_t key) const { return (m_keysConsumed >> (key % 64)) & 1; }
    void ConsumeControllerButton(uint32_t controller, uint32_t button);
    bool IsControllerButtonConsumed(uint32_t controller, uint32_t button) const;
    void ConsumeVirtualButton(uint64_t id);
    bool IsVirtualButtonConsumed(uint64_t id) const;

    // A new manager in the pool holding copies of the source's bindings.
    static Handle<InputManager> CloneBindings(const Handle<InputManager>& source, int32_t pool);

private:
    struct ReceiverLess {
        bool operator()(const Handle<InputEventReceiver>& a, const Handle<InputEventReceiver>& b) const {
            return static_cast<uint64_t>(a.GetId()) < static_cast<uint64_t>(b.GetId());
        }
    };

    Vec2 ScreenToWorld(float x, float y) const;
    Vec2 ScaleDelta(float dx, float dy) const;
    void UpdatePointer(int32_t x, int32_t y);
    float GetGameTime() const;
    Vec2 GetWindowSize() const;
    std::vector<Handle<InputEventReceiver>> LiveReceivers() const;
    const ControllerState* Controller(uint32_t controller) const {
        return controller < kControllerCount ? &m_controllers[controller] : nullptr;
    }
    bool IsMouseSourceHeld(uint64_t mask, uint32_t mode) const;

    Vec2 m_screenPosition;
    Vec2 m_worldPosition;
    Vec2 m_previousWorldPosition;
    Vec2 m_pointerDelta;
    Vec2 m_pressPositions[kMouseButtonCount];
    uint8_t m_buttons[kMouseButtonCount];
    uint8_t m_previousButtons[kMouseButtonCount];
    uint8_t m_doubleClicked[kMouseButtonCount];
    // A release that came in the frame of its press: the button stays down
    // until the frame ends, so the frame sees the press and the next the
    // release (a click).
    uint8_t m_releasePending[kMouseButtonCount];
    float m_releaseTimes[kMouseButtonCount];
    uint64_t m_keys;
    uint64_t m_previousKeys;
    uint64_t m_keysConsumed;
    ControllerState m_controllers[kControllerCount];
    std::map<uint64_t, VirtualButton> m_virtualButtons;
    std::map<uint64_t, VirtualAxis> m_virtualAxes;
    std::vector<uint64_t> m_buttonOrder;
    std::vector<uint64_t> m_axisOrder;
    uint8_t m_cursorVisible;
    uint8_t m_viewFocused;
    std::vector<uint64_t> m_clickCaptures;
    std::set<Handle<InputEventReceiver>, ReceiverLess> m_receivers;
    Handle<StringObject> m_typedText;
};

} // namespace PL

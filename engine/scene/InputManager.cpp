/*
 * Keeps the present and previous state of mouse buttons, keys and controllers and answers queries
 * about them. Pointer, scroll and key events update that state first and then go to the registered
 * receivers, pointer positions in world units. Presses and releases are found by comparing the
 * state with the copy EndFrame takes, so EndFrame belongs after a frame's queries. Virtual buttons
 * and axes are bindings from an id to bit masks of physical inputs, with a separate list that
 * gives their order. Consumed marks last until EndFrame and do not change what the held and
 * pressed queries return.
 */
#include "engine/scene/InputManager.h"

#include "engine/core/AppRoot.h"
#include "engine/core/Device.h"
#include "engine/core/TimeManager.h"
#include "engine/scene/CameraManager.h"

namespace PL {

namespace {

// A key's number is its place here and its bit in the key masks: "Shift" is entry 36, so bit 36.
// Moving an entry would give the wrong name to a key; "INVALID" stands at kKeyCount.
const char* const kKeyNames[] = {
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T",
    "U", "V", "W", "X", "Y", "Z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "Shift", "Left Arrow",
    "Right Arrow", "Up Arrow", "Down Arrow", "Return", "Delete", "Tab", "Space", "Option", "Control", "Comma",
    "Period", "Back Slash", "Forward Slash", "Open Bracket", "Close Bracket", "Semi Colon", "Quote", "Minus",
    "Equals", "Tilde", "Escape", "Backspace", "INVALID"};
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == kKeyCount + 1);

const char* const kControllerButtonNames[] = {"A",
                                              "B",
                                              "X",
                                              "Y",
                                              "Left Thumbstick Button",
                                              "Right Thumbstick Button",
                                              "Left Shoulder",
                                              "Right Shoulder",
                                              "DPad Up",
                                              "DPad Down",
                                              "DPad Left",
                                              "Dpad Right",
                                              "Dpad Start",
                                              "Dpad Back",
                                              "INVALID"};
static_assert(sizeof(kControllerButtonNames) / sizeof(kControllerButtonNames[0]) == kControllerButtonCount + 1);

const char* const kAxisNames[] = {"Left Stick X",  "Left Stick Y",  "Right Stick X", "Right Stick Y", "Left Trigger",
                                  "Right Trigger", "Mouse X",       "Mouse Y",       "INVALID"};
static_assert(sizeof(kAxisNames) / sizeof(kAxisNames[0]) == kAxisCount + 1);

// Masks of the numbered inputs; bits beyond them are ignored.
constexpr uint64_t kControllerButtonMask = (uint64_t{1} << kControllerButtonCount) - 1;
// Works while the count stays below 64, since shifting a 64-bit value by 64 is undefined.
constexpr uint64_t kKeyMask = (uint64_t{1} << kKeyCount) - 1;
constexpr uint64_t kMouseMask = (uint64_t{1} << kMouseButtonCount) - 1;
constexpr uint64_t kAxisMask = (uint64_t{1} << kAxisCount) - 1;

bool Bit(uint64_t mask, uint32_t bit) { return (mask >> bit) & 1; }

// Mode 0: any listed bit is held; mode 1: every listed bit is held.
bool SourceHeld(uint64_t listed, uint64_t held, uint32_t mode) {
    // Without this test an empty list in mode 1 would count as held, as 0 == 0. With listed 0b011
    // and held 0b010, mode 0 gives true and mode 1 false.
    if (listed == 0) return false;
    return mode == 1 ? (listed & held) == listed : (listed & held) != 0;
}

// A bit counts when it is listed, set now and clear before: listed 0b11, now 0b11, before 0b01 is
// true because of the second bit.
bool AnyPressed(uint64_t listed, uint64_t now, uint64_t before) { return (listed & now & ~before) != 0; }
bool AnyReleased(uint64_t listed, uint64_t now, uint64_t before) { return (listed & ~now & before) != 0; }

} // namespace

const char* const* GetKeyNames() { return kKeyNames; }
const char* const* GetControllerButtonNames() { return kControllerButtonNames; }
const char* const* GetAxisNames() { return kAxisNames; }

InputManager::InputManager() = default;
InputManager::~InputManager() = default;

void InputManager::Init() {
    m_screenPosition = m_worldPosition = m_previousWorldPosition = m_pointerDelta = Vec2{0, 0};
    for (uint32_t b = 0; b < kMouseButtonCount; ++b) {
        m_pressPositions[b] = Vec2{0, 0};
        m_buttons[b] = m_previousButtons[b] = m_doubleClicked[b] = m_releasePending[b] = 0;
        // OnPointerUp stores the game time here; -1 marks a button not released since Init.
        m_releaseTimes[b] = -1.0f;
    }
    m_keysConsumed = 0;
    m_cursorVisible = 1;
    m_viewFocused = 0;
    m_typedText = StringObject::Create(GetPool(), "");
}

// Without a root or camera manager the screen position comes back unchanged.
Vec2 InputManager::ScreenToWorld(float x, float y) const {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (root.IsValid() && root->cameraManager.IsValid()) return root->cameraManager->ScreenToWorld(Vec2{x, y});
    return Vec2{x, y};
}

// A movement needs the zoom but not the camera's position: 10 pixels at zoom 2 are 5 world units.
// A zoom of 0 is taken as 1 to avoid dividing by it.
Vec2 InputManager::ScaleDelta(float dx, float dy) const {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    float zoom = root.IsValid() && root->cameraManager.IsValid() ? root->cameraManager->GetZoom() : 1.0f;
    if (zoom == 0.0f) zoom = 1.0f;
    return Vec2{dx != 0.0f ? dx / zoom : 0.0f, dy != 0.0f ? dy / zoom : 0.0f};
}

float InputManager::GetGameTime() const {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    return root.IsValid() && root->timeManager.IsValid() ? root->timeManager->GetTime() : 0.0f;
}

Vec2 InputManager::GetWindowSize() const {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (!root.IsValid() || !root->device.IsValid()) return Vec2{0, 0};
    auto size = root->device->GetWindowSize();
    return Vec2{size.x, size.y};
}

// Callers test the handles again before each call, since one receiver may end another. A receiver
// removed during a round is still in the copy and gets that event.
std::vector<Handle<InputManager::InputEventReceiver>> InputManager::LiveReceivers() const {
    // A copy, so a receiver may remove itself (or others) while it is called.
    std::vector<Handle<InputEventReceiver>> out;
    out.reserve(m_receivers.size());
    for (const auto& r : m_receivers)
        if (r.IsValid()) out.push_back(r);
    return out;
}

void InputManager::OnPointerDown(int32_t x, int32_t y, int32_t button) {
    if (button < 0 || button >= static_cast<int32_t>(kMouseButtonCount)) return;
    m_buttons[button] = 1;
    // A new press cancels a release still waiting from a tap in the same frame, so EndFrame does
    // not clear a button that is down again.
    m_releasePending[button] = 0;
    // No move need come first (a click that focuses the window, a pointer
    // resting where Play started): the press is where the pointer is.
    UpdatePointer(x, y);
    m_pressPositions[button] = m_worldPosition;
    const Vec2 p = m_pressPositions[button];
    for (const auto& r : LiveReceivers())
        if (r.IsValid()) r->OnPointerDown(static_cast<int32_t>(p.x), static_cast<int32_t>(p.y), button);
}

// A button pressed since the last EndFrame stays down and is marked for release; one that was
// already down then is released at once. Receivers hear of the release now in both cases.
void InputManager::OnPointerUp(int32_t x, int32_t y, bool doubleClick, int32_t button) {
    if (button < 0 || button >= static_cast<int32_t>(kMouseButtonCount)) return;
    // A tap quicker than a frame would otherwise never be seen down.
    if (m_buttons[button] && !m_previousButtons[button]) m_releasePending[button] = 1;
    else m_buttons[button] = 0;
    m_releaseTimes[button] = GetGameTime();
    UpdatePointer(x, y);
    const Vec2 w = m_worldPosition;
    m_doubleClicked[button] = doubleClick ? 1 : 0;
    for (const auto& r : LiveReceivers())
        if (r.IsValid()) r->OnPointerUp(static_cast<int32_t>(w.x), static_cast<int32_t>(w.y), doubleClick, button);
}

// The old world position must be saved before it is overwritten. The screen position is kept so
// OnScroll can convert it again later.
void InputManager::UpdatePointer(int32_t x, int32_t y) {
    m_previousWorldPosition = m_worldPosition;
    m_screenPosition = Vec2{static_cast<float>(x), static_cast<float>(y)};
    m_worldPosition = ScreenToWorld(m_screenPosition.x, m_screenPosition.y);
}

void InputManager::OnPointerDrag(int32_t x, int32_t y, int32_t button, float dx, float dy) {
    if (button < 0 || button >= static_cast<int32_t>(kMouseButtonCount)) return;
    UpdatePointer(x, y);
    // Receivers get the position cut to whole units, 12.7 as 12, but the delta with its fraction.
    m_pointerDelta = ScaleDelta(dx, dy);
    const Vec2 w = m_worldPosition;
    for (const auto& r : LiveReceivers())
        if (r.IsValid())
            r->OnPointerDrag(static_cast<int32_t>(w.x), static_cast<int32_t>(w.y), button, m_pointerDelta.x,
                             m_pointerDelta.y);
}

void InputManager::OnPointerMove(int32_t x, int32_t y, float dx, float dy) {
    UpdatePointer(x, y);
    m_pointerDelta = ScaleDelta(dx, dy);
    const Vec2 w = m_worldPosition;
    for (const auto& r : LiveReceivers())
        if (r.IsValid())
            r->OnPointerHover(static_cast<int32_t>(w.x), static_cast<int32_t>(w.y), m_pointerDelta.x, m_pointerDelta.y);
}

// Turns a scroll amount into a zoom factor, with opposite amounts cancelling out: 30 gives 2 and
// -30 gives 1 / (1 + 1) = 0.5. The divisor in the negative case is above 1, so it cannot be zero.
float InputManager::ScrollFactor(float amount) {
    const float f = amount / 30.0f;
    if (f > 0.0f) return f + 1.0f;
    if (f < 0.0f) return 1.0f / (1.0f - f);
    return 1.0f;
}

void InputManager::OnScroll(float amount) {
    const float factor = ScrollFactor(amount);
    // The camera may have moved or zoomed since the last pointer event.
    m_previousWorldPosition = m_worldPosition;
    m_worldPosition = ScreenToWorld(m_screenPosition.x, m_screenPosition.y);
    for (const auto& r : LiveReceivers())
        if (r.IsValid()) r->OnScroll(factor);
}

// The mask may carry several keys. The state is updated before the calls, so a receiver that
// queries it sees the key down. A repeated event changes no state but is passed on again.
void InputManager::OnKeyDown(uint64_t mask) {
    m_keys |= mask;
    for (const auto& r : LiveReceivers())
        if (r.IsValid()) r->OnKeyDown(mask);
}

void InputManager::OnKeyUp(uint64_t mask) {
    m_keys &= ~mask;
    for (const auto& r : LiveReceivers())
        if (r.IsValid()) r->OnKeyUp(mask);
}

// Controllers have no receiver calls; their state is read through the queries. The remainder keeps
// the shift below 64, so button 65 lands on bit 1.
void InputManager::SetControllerButton(uint32_t controller, uint32_t button, bool down) {
    if (controller >= kControllerCount) return;
    const uint64_t bit = uint64_t{1} << (button % 64);
    if (down)
        m_controllers[controller].buttons |= bit;
    else
        m_controllers[controller].buttons &= ~bit;
}

void InputManager::SetControllerAxis(uint32_t controller, uint32_t axis, float value) {
    if (controller >= kControllerCount || axis >= kAxisCount) return;
    m_controllers[controller].axes[axis] = value;
}

// Text gathers here over the frame until EndFrame empties it.
void InputManager::AppendText(const char* text) {
    if (!text) return;
    if (!m_typedText.IsValid()) m_typedText = StringObject::Create(GetPool(), "");
    m_typedText->Append(text);
}

// Makes the present state the previous one, which ends this frame's pressed and released answers,
// and drops consumed marks, double clicks and typed text.
void InputManager::EndFrame() {
    m_previousKeys = m_keys;
    m_keysConsumed = 0;
    for (uint32_t b = 0; b < kMouseButtonCount; ++b) {
        m_previousButtons[b] = m_buttons[b];
        m_doubleClicked[b] = 0;
        // The order matters for a quick tap. The button is 1 and its previous state 0; the line
        // above copies the 1, then this clears the button, so the next frame sees 0 after 1, a
        // release.
        if (m_releasePending[b]) m_buttons[b] = 0;
        m_releasePending[b] = 0;
    }
    for (ControllerState& c : m_controllers) {
        // The axes are not touched: they keep their value until SetControllerAxis is called again.
        c.previousButtons = c.buttons;
        c.consumed = 0;
    }
    if (m_typedText.IsValid()) m_typedText->Set("");
}

// Lets go of everything at once. Previous states are cleared too, so the queries report no release
// afterwards; receivers are told directly instead, once per held mouse button and once for the
// keys together.
void InputManager::ReleaseAll() {
    const Vec2 w = m_worldPosition;
    for (uint32_t b = 0; b < kMouseButtonCount; ++b) {
        const bool held = m_buttons[b] != 0;
        m_buttons[b] = m_previousButtons[b] = m_doubleClicked[b] = m_releasePending[b] = 0;
        if (!held) continue;
        for (const auto& r : LiveReceivers())
            if (r.IsValid()) r->OnPointerUp(static_cast<int32_t>(w.x), static_cast<int32_t>(w.y), false, int32_t(b));
    }
    // Copied first, because the state is cleared before the receivers are called and they still
    // need to know which keys went up.
    const uint64_t keys = m_keys;
    m_keys = m_previousKeys = m_keysConsumed = 0;
    if (keys != 0)
        for (const auto& r : LiveReceivers())
            if (r.IsValid()) r->OnKeyUp(keys);
    for (ControllerState& c : m_controllers) c = ControllerState{};
    m_viewFocused = 0;
    if (m_typedText.IsValid()) m_typedText->Set("");
}

void InputManager::AddReceiver(const Handle<InputEventReceiver>& receiver) {
    if (receiver.IsValid()) m_receivers.insert(receiver);
}

void InputManager::RemoveReceiver(const Handle<InputEventReceiver>& receiver) {
    for (auto it = m_receivers.begin(); it != m_receivers.end(); ++it) {
        // Matched by object id, so a newly made handle to the same receiver, as in
        // InstallDetachEditorHook, removes it. The return must follow the erase, which invalidates
        // the iterator.
        if (it->GetId() == receiver.GetId()) {
            m_receivers.erase(it);
            return;
        }
    }
}

// True from the key going down until the next EndFrame, however often it is asked. Holding the key
// does not make it true again.
bool InputManager::WasKeyPressed(uint32_t key) const {
    const uint32_t k = key % 64;
    return Bit(m_keys, k) && !Bit(m_previousKeys, k);
}

bool InputManager::WasKeyReleased(uint32_t key) const {
    const uint32_t k = key % 64;
    return !Bit(m_keys, k) && Bit(m_previousKeys, k);
}

bool InputManager::IsControllerButtonDown(uint32_t controller, uint32_t button) const {
    const ControllerState* c = Controller(controller);
    return c && Bit(c->buttons, button % 64);
}

bool InputManager::WasControllerButtonPressed(uint32_t controller, uint32_t button) const {
    const ControllerState* c = Controller(controller);
    return c && Bit(c->buttons, button % 64) && !Bit(c->previousButtons, button % 64);
}

bool InputManager::WasControllerButtonReleased(uint32_t controller, uint32_t button) const {
    const ControllerState* c = Controller(controller);
    return c && !Bit(c->buttons, button % 64) && Bit(c->previousButtons, button % 64);
}

// An unknown controller or axis reads as 0, the same as an axis at rest.
float InputManager::GetControllerAxis(uint32_t controller, uint32_t axis) const {
    const ControllerState* c = Controller(controller);
    return c && axis < kAxisCount ? c->axes[axis] : 0.0f;
}

// Takes out one matching entry and stops; an unknown owner changes nothing.
void InputManager::RemoveClickCapture(uint64_t owner) {
    for (auto it = m_clickCaptures.begin(); it != m_clickCaptures.end(); ++it) {
        if (*it == owner) {
            m_clickCaptures.erase(it);
            return;
        }
    }
}

bool InputManager::HasClickCapture(uint64_t owner) const {
    for (uint64_t o : m_clickCaptures)
        if (o == owner) return true;
    return false;
}

bool InputManager::IsMouseDown(uint64_t owner) const { return CanReceiveClick(owner) && m_buttons[0]; }

bool InputManager::IsMousePressed(uint64_t owner) const {
    return CanReceiveClick(owner) && m_buttons[0] && !m_previousButtons[0];
}

// A click counts in the frame of the release: button 0 is up now and was down at the last
// EndFrame.
bool InputManager::WasClickedFor(uint64_t owner) const {
    return CanReceiveClick(owner) && !m_buttons[0] && m_previousButtons[0];
}

bool InputManager::IsMouseDoubleClicked(uint64_t owner) const { return CanReceiveClick(owner) && m_doubleClicked[0]; }

// ---- Virtual buttons and axes ----

namespace {
// Adds a binding or replaces the one with the same id. An id of 0 asks for a new one, which is
// returned. A replaced binding keeps its place in the order.
template <class Binding>
uint64_t AddBinding(std::map<uint64_t, Binding>& map, std::vector<uint64_t>& order, const Binding& binding) {
    Binding copy = binding;
    if (copy.id == 0) copy.id = NewUniqueId();
    // Must be tested before the assignment below, after which the id would be found in the map and
    // not reach the order list.
    if (map.find(copy.id) == map.end()) order.push_back(copy.id);
    map[copy.id] = copy;
    return copy.id;
}

// The map and the order list must hold the same ids, so both are changed here. Bindings behind the
// removed one move down by one index.
template <class Binding>
void RemoveBinding(std::map<uint64_t, Binding>& map, std::vector<uint64_t>& order, uint64_t id) {
    auto it = map.find(id);
    if (it == map.end()) return;
    map.erase(it);
    for (auto o = order.begin(); o != order.end(); ++o) {
        if (*o == id) {
            order.erase(o);
            return;
        }
    }
}

// 0 for an index out of range; AddBinding does not keep 0 as an id.
uint64_t IdAt(const std::vector<uint64_t>& order, int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < order.size() ? order[static_cast<size_t>(index)] : 0;
}
} // namespace

uint64_t InputManager::AddVirtualButton(const VirtualButton& button) {
    return AddBinding(m_virtualButtons, m_buttonOrder, button);
}

uint64_t InputManager::AddVirtualAxis(const VirtualAxis& axis) { return AddBinding(m_virtualAxes, m_axisOrder, axis); }

VirtualButton InputManager::GetVirtualButton(uint64_t id) const {
    auto it = m_virtualButtons.find(id);
    return it == m_virtualButtons.end() ? VirtualButton() : it->second;
}

VirtualAxis InputManager::GetVirtualAxis(uint64_t id) const {
    auto it = m_virtualAxes.find(id);
    return it == m_virtualAxes.end() ? VirtualAxis() : it->second;
}

void InputManager::RemoveVirtualButton(uint64_t id) { RemoveBinding(m_virtualButtons, m_buttonOrder, id); }
void InputManager::RemoveVirtualAxis(uint64_t id) { RemoveBinding(m_virtualAxes, m_axisOrder, id); }

uint64_t InputManager::GetVirtualButtonId(int32_t index) const { return IdAt(m_buttonOrder, index); }
uint64_t InputManager::GetVirtualAxisId(int32_t index) const { return IdAt(m_axisOrder, index); }

int32_t InputManager::GetVirtualButtonIndex(uint64_t id) const {
    for (size_t i = 0; i < m_buttonOrder.size(); ++i)
        if (m_buttonOrder[i] == id) return static_cast<int32_t>(i);
    return -1;
}

// Gathers the button flags into a mask so the mouse can use the same test as keys: buttons 0 and 2
// held give 0b101.
bool InputManager::IsMouseSourceHeld(uint64_t mask, uint32_t mode) const {
    uint64_t held = 0;
    for (uint32_t b = 0; b < kMouseButtonCount; ++b)
        if (m_buttons[b]) held |= uint64_t{1} << b;
    return SourceHeld(mask & kMouseMask, held, mode);
}

// The mode works inside one kind of input, and one kind is enough. In mode 1 with two keys and one
// controller button listed, either both keys together or the controller button alone counts as
// down.
bool InputManager::IsVirtualButtonDown(uint64_t id) const {
    auto it = m_virtualButtons.find(id);
    if (it == m_virtualButtons.end()) return false;
    const VirtualButton& v = it->second;
    const ControllerState* c = Controller(v.controller);
    if (c && SourceHeld(v.controllerButtons & kControllerButtonMask, c->buttons, v.mode)) return true;
    if (SourceHeld(v.keys & kKeyMask, m_keys, v.mode)) return true;
    return IsMouseSourceHeld(v.mouseButtons, v.mode);
}

bool InputManager::WasVirtualButtonPressed(uint64_t id) const {
    auto it = m_virtualButtons.find(id);
    if (it == m_virtualButtons.end()) return false;
    const VirtualButton& v = it->second;
    // In mode 1 a new press counts when it completes the set: with Shift held already, pressing A
    // makes the button down and A is the new bit. A alone stops here.
    if (v.mode == 1 && !IsVirtualButtonDown(id)) return false;
    const ControllerState* c = Controller(v.controller);
    if (c && AnyPressed(v.controllerButtons & kControllerButtonMask, c->buttons, c->previousButtons)) return true;
    if (AnyPressed(v.keys & kKeyMask, m_keys, m_previousKeys)) return true;
    const uint64_t mouse = v.mouseButtons & kMouseMask;
    for (uint32_t b = 0; b < kMouseButtonCount; ++b) {
        if (!Bit(mouse, b)) continue;
        const bool pressed = m_buttons[b] && !m_previousButtons[b];
        if (pressed) return true;
        if (v.mode == 1) return false; // the first listed mouse button decides alone
    }
    return false;
}

// The mode plays no part: letting go of one listed input is a release, even when others are still
// held.
bool InputManager::WasVirtualButtonReleased(uint64_t id) const {
    auto it = m_virtualButtons.find(id);
    if (it == m_virtualButtons.end()) return false;
    const VirtualButton& v = it->second;
    const ControllerState* c = Controller(v.controller);
    if (c && AnyReleased(v.controllerButtons & kControllerButtonMask, c->buttons, c->previousButtons)) return true;
    if (AnyReleased(v.keys & kKeyMask, m_keys, m_previousKeys)) return true;
    for (uint32_t b = 0; b < kMouseButtonCount; ++b)
        if (Bit(v.mouseButtons, b) && !m_buttons[b] && m_previousButtons[b]) return true;
    return false;
}

// Goes through the listed axes in number order and stops at the first positive value. The mouse is
// tried when that search ends at 0, and invert is applied last to either result.
float InputManager::GetVirtualAxisValue(uint64_t id) const {
    auto it = m_virtualAxes.find(id);
    if (it == m_virtualAxes.end()) return 0.0f;
    const VirtualAxis& a = it->second;
    const uint64_t axes = a.axes & kAxisMask;
    if (axes == 0) return 0.0f;
    const ControllerState* c = Controller(a.controller);
    float x = 0.0f;
    for (uint32_t n = 0; n < kAxisCount; ++n) {
        if (!Bit(axes, n)) continue;
        x = c ? c->axes[n] : 0.0f;
        if (x > 0.0f) break;
    }
    // Mouse movement is given as a share of the window: a delta of 20 in a window 1000 wide is
    // 0.02. When both mouse axes are listed, X is used.
    if (x == 0.0f && (Bit(axes, kAxisMouseX) || Bit(axes, kAxisMouseY))) {
        const Vec2 window = GetWindowSize();
        const bool useX = Bit(axes, kAxisMouseX);
        const float delta = useX ? m_pointerDelta.x : m_pointerDelta.y;
        const float size = useX ? window.x : window.y;
        // An unknown window size of 0 divides by 1, so the delta is returned as it is.
        x = delta / (delta == 0.0f || size == 0.0f ? 1.0f : size);
    }
    return a.invert ? -x : x;
}

// Sets a mark for others to ask about; the button still reads as down or pressed.
void InputManager::ConsumeControllerButton(uint32_t controller, uint32_t button) {
    if (controller >= kControllerCount) return;
    m_controllers[controller].consumed |= uint64_t{1} << (button % 64);
}

bool InputManager::IsControllerButtonConsumed(uint32_t controller, uint32_t button) const {
    const ControllerState* c = Controller(controller);
    return c && Bit(c->consumed, button % 64);
}

// Marks every listed key and controller button, held or not. Mouse buttons have no consumed marks.
// Another virtual button that shares a marked key is then reported as consumed too.
void InputManager::ConsumeVirtualButton(uint64_t id) {
    auto it = m_virtualButtons.find(id);
    if (it == m_virtualButtons.end()) return;
    const VirtualButton& v = it->second;
    if (v.controller < kControllerCount) m_controllers[v.controller].consumed |= v.controllerButtons & kControllerButtonMask;
    m_keysConsumed |= v.keys & kKeyMask;
}

// Where keys are listed they decide: one consumed key gives true, none gives false. The controller
// marks count when the binding lists no key.
bool InputManager::IsVirtualButtonConsumed(uint64_t id) const {
    auto it = m_virtualButtons.find(id);
    if (it == m_virtualButtons.end()) return false;
    const VirtualButton& v = it->second;
    bool result = false;
    const ControllerState* c = Controller(v.controller);
    if (c && (v.controllerButtons & kControllerButtonMask & c->consumed) != 0) result = true;
    const uint64_t keys = v.keys & kKeyMask;
    for (uint32_t k = 0; k < kKeyCount; ++k) {
        if (!Bit(keys, k)) continue;
        if (Bit(m_keysConsumed, k)) return true;
        result = false;
    }
    return result;
}

void InputManager::InstallDetachEditorHook() {
    AppRoot::SetDetachEditorHook([](AppRoot& root) {
        if (!root.inputManager.IsValid()) return;
        // The editor class lives above the engine; it is a receiver like any other.
        auto* editor = dynamic_cast<InputEventReceiver*>(root.Slot(7).Get());
        // The cast gives null for an empty slot or an object that is not a receiver, and nothing
        // is removed then.
        if (editor) root.inputManager->RemoveReceiver(Handle<InputEventReceiver>(editor));
    });
}

// Copies the bindings but no input state, receivers or click captures. The ids stay the same, so
// an id known from the source finds its copy in the clone. An invalid source gives a manager
// without bindings.
Handle<InputManager> InputManager::CloneBindings(const Handle<InputManager>& source, int32_t pool) {
    Handle<InputManager> clone = NewObject<InputManager>(pool);
    if (source.IsValid()) {
        // Each order list is copied along with its map, since access by index goes through the
        // list and then the map.
        clone->m_axisOrder = source->m_axisOrder;
        clone->m_buttonOrder = source->m_buttonOrder;
        clone->m_virtualAxes = source->m_virtualAxes;
        clone->m_virtualButtons = source->m_virtualButtons;
        // Own name strings, so a rename in the source stays there.
        for (auto& [id, b] : clone->m_virtualButtons)
            if (b.name.IsValid()) b.name = StringObject::CreateFromString(pool, b.name->Str());
        for (auto& [id, a] : clone->m_virtualAxes)
            if (a.name.IsValid()) a.name = StringObject::CreateFromString(pool, a.name->Str());
    }
    return clone;
}

} // namespace PL

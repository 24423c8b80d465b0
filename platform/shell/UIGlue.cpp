#include "platform/shell/UIGlue.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <iterator>

#include "editor/ui/EditorUI.h"
#include "editor/ui/ModalTurns.h"
#include "editor/ui/UiKeys.h"
#include "editor/ui/WideText.h"
#include "platform/shell/InputSystem_Linux.h"
#include "platform/shell/Window.h"

namespace PL {

static_assert(sizeof(ImGuiIO::KeysDown) / sizeof(bool) >= SDL_NUM_SCANCODES, "the UI holds a state per scancode");

static bool AnyButtonDown(const ImGuiIO& io) {
    return std::any_of(std::begin(io.MouseDown), std::end(io.MouseDown), [](bool down) { return down; });
}

UIGlue& UIGlue::Get() {
    static UIGlue glue;
    return glue;
}

size_t ValidUtf8Prefix(const char* text, size_t length) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < length) {
        const unsigned char c = s[i];
        size_t n = 0;
        uint32_t min = 0, cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3, min = 0x10000, cp = c & 0x07;
        } else {
            return i;
        }
        for (size_t k = 1; k <= n; ++k) {
            if (i + k >= length || (s[i + k] & 0xC0) != 0x80) return i;
            cp = cp << 6 | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and code points past Unicode's end.
        if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return i;
        i += n + 1;
    }
    return i;
}

void UIGlue::Init(PlatformLayer* platform, float wheelFactor) {
    *this = UIGlue();
    m_platform = platform;
    m_wheelFactor = wheelFactor;
    if (!ImGui::GetCurrentContext()) return;
    ImGuiIO& io = ImGui::GetIO();
    io.BackendPlatformName = "imgui_impl_sdl";
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    io.ConfigMacOSXBehaviors = false;
    MapImGuiKeysToScancodes(io);
    // A batch of events that came between two frames goes in over several:
    // the modals tell a key that came after they were on the screen by when
    // it came, not by the frame it was handed in.
    ModalTurns::SetInputArrivals({[this] { return m_received; }, [this](int key) { return PressCame(key); },
                                  [this] { return m_clickCame; }});
    io.SetClipboardTextFn = &UIGlue::SetClipboard;
    io.GetClipboardTextFn = &UIGlue::GetClipboard;
    io.ClipboardUserData = this;
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    if (m_platform) m_platform->StartTextInput();
}

void UIGlue::Shutdown() {
    if (ImGui::GetCurrentContext()) {
        ImGuiIO& io = ImGui::GetIO();
        if (io.ClipboardUserData == this) {
            io.SetClipboardTextFn = nullptr;
            io.GetClipboardTextFn = nullptr;
            io.ClipboardUserData = nullptr;
        }
    }
    m_waiting.clear();
    ModalTurns::SetInputArrivals({});
    if (m_platform) m_platform->SetPressesHoldThePointer(true);
    m_platform = nullptr;
}

uint64_t UIGlue::Shown() const {
    const uint64_t delivered = m_received - m_waiting.size();
    if (!ImGui::GetCurrentContext() || ImGui::GetFrameCount() != m_frame) return delivered;
    return m_shown;
}

bool UIGlue::BeginEvents() {
    if (!ImGui::GetCurrentContext()) {
        m_waiting.clear();
        return false;
    }
    // A frame's changes begin once the UI has had a frame since the last
    // ones: where the shell ran none (the window in the back), what comes
    // meanwhile still takes a frame for each change.
    if (ImGui::GetFrameCount() != m_frame) {
        JudgeLastClick(ImGui::GetIO());
        const ImGuiWindow* hovered = GImGui->HoveredWindow;
        m_hoveredScroll = {hovered ? hovered->ID : 0, hovered ? hovered->Scroll : ImVec2()};
        m_shown = Shown();
        m_frame = ImGui::GetFrameCount();
        m_buttonsChanged = 0;
        m_keysChanged.reset();
        m_keyPressed = m_typed = m_wheeled = false;
        ImGuiIO& io = ImGui::GetIO();
        if (m_leftWhileHeld && !AnyButtonDown(io)) {
            io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
            m_leftWhileHeld = false;
        }
    }
    const ImGuiIO& io = ImGui::GetIO();
    HoldThePointerUnlessModal();
    bool shown = false;
    while (!m_waiting.empty()) {
        if (const size_t clicks = ClicksNothingTakes(io); clicks > 0) {
            for (size_t i = 0; i < clicks; ++i) {
                const Waiting waiting = std::move(m_waiting.front());
                m_waiting.pop_front();
                Deliver(waiting.event, waiting.came);
            }
            // Each button is as it was: the frame still has no change.
            m_buttonsChanged = 0;
            shown = true;
            continue;
        }
        const Waiting& front = m_waiting.front();
        const bool overdue = m_closeWaiting && m_frame - front.frame >= kMostFramesWaiting;
        if (!FitsThisFrame(io, front.event) && !(overdue && MergesOverdue(front.event))) break;
        // Taken off first: delivering may reach code that pushes events.
        const Waiting waiting = std::move(m_waiting.front());
        m_waiting.pop_front();
        Deliver(waiting.event, waiting.came);
        shown = true;
    }
    return shown;
}

void UIGlue::SetModifiers(ImGuiIO& io, uint16_t mods) {
    io.KeyCtrl = (mods & PlatformEvent::kModCtrl) != 0;
    io.KeyShift = (mods & PlatformEvent::kModShift) != 0;
    io.KeyAlt = (mods & PlatformEvent::kModAlt) != 0;
    io.KeySuper = (mods & PlatformEvent::kModSuper) != 0;
}

void UIGlue::ReleaseEverything(ImGuiIO& io) {
    for (int b = 0; b < 5; ++b) {
        if (io.MouseDown[b]) m_buttonsChanged |= uint8_t(1u << b);
        io.MouseDown[b] = false;
    }
    for (int k = 0; k < SDL_NUM_SCANCODES; ++k) {
        if (io.KeysDown[k]) m_keysChanged.set(size_t(k));
        io.KeysDown[k] = false;
    }
    SetModifiers(io, 0);
    for (int b = 0; b < 5; ++b) m_pressClicks[b] = 0;
}

void UIGlue::ApplyCursorVisibility() {
    if (!m_platform) return;
    const bool shown = !m_gameHidesCursor && m_cursor != ImGuiMouseCursor_None;
    if (int(shown) == m_cursorShown) return;
    m_cursorShown = shown ? 1 : 0;
    m_platform->ShowSystemCursor(shown);
}

namespace {
void SetClickCount(ImGuiIO& io, int button, int32_t count) {
    io.MouseClickedCount[button] = io.MouseClickedLastCount[button] = ImU16(count);
    io.MouseDoubleClicked[button] = count == 2;
}

// The keys that give a character: letters, digits, the space, punctuation
// and the keypad's digits and signs (not its Enter).
bool IsCharacterKey(int scancode) {
    return (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_0) ||
           (scancode >= SDL_SCANCODE_SPACE && scancode <= SDL_SCANCODE_SLASH) ||
           (scancode >= SDL_SCANCODE_KP_DIVIDE && scancode <= SDL_SCANCODE_KP_PLUS) ||
           (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_PERIOD) ||
           scancode == SDL_SCANCODE_NONUSBACKSLASH || scancode == SDL_SCANCODE_KP_EQUALS;
}

bool MovesThePointer(const ImGuiIO& io, const PlatformEvent& event) {
    if (event.kind == PlatformEvent::kMouseLeave) return ImGui::IsMousePosValid(&io.MousePos);
    return io.MousePos.x != event.x || io.MousePos.y != event.y;
}

// The window the UI would find under the point, from the last frame's
// windows, front to back as the UI looks for the hovered one.
const ImGuiWindow* WindowUnder(const ImVec2& point) {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    for (int i = g.Windows.Size - 1; i >= 0; --i) {
        const ImGuiWindow* window = g.Windows[i];
        if (!window->Active || window->Hidden || (window->Flags & ImGuiWindowFlags_NoMouseInputs)) continue;
        ImRect bounds = window->OuterRectClipped;
        bounds.Expand(g.Style.TouchExtraPadding);
        if (bounds.Contains(point)) return window;
    }
    return nullptr;
}

// The modal window the pointer is held to, and whether popups (a menu, a
// list) stand over it, which a right press beside it closes. None while it
// is hidden, as one is in the frame it opens in: the last frame did not
// show where it stands.
ImGuiWindow* HoldingModal(bool* popupsOver) {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* modal = ImGui::GetTopMostPopupModal();
    if (!modal || !modal->Active || modal->Hidden) return nullptr;
    *popupsOver = g.OpenPopupStack.back().Window != modal;
    return modal;
}

// The frame the modal's popup was opened in: another opening may show
// something else in the same window.
int OpenedAt(const ImGuiWindow* modal) {
    for (const ImGuiPopupData& popup : GImGui->OpenPopupStack)
        if (popup.Window == modal) return popup.OpenFrameCount;
    return -1;
}

// No window takes a press at the point while the modal is up: the point is
// off the modal and its own windows, and off any window in front of it.
bool BesideModal(ImGuiWindow* modal, const ImVec2& point) {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    // Wider than the UI's own reach around a window, resize grips included.
    const ImVec2 reach(std::max(g.Style.TouchExtraPadding.x, 4.0f), std::max(g.Style.TouchExtraPadding.y, 4.0f));
    bool inFront = true;
    for (int i = g.Windows.Size - 1; i >= 0; --i) {
        ImGuiWindow* window = g.Windows[i];
        if (window == modal) inFront = false;
        if (!window->Active || window->Hidden || (window->Flags & ImGuiWindowFlags_NoMouseInputs)) continue;
        if (!inFront && window != modal && !ImGui::IsWindowChildOf(window, modal, true) &&
            !ImGui::IsWindowWithinBeginStackOf(window, modal))
            continue;
        ImRect bounds = window->OuterRectClipped;
        bounds.Expand(reach);
        if (bounds.Contains(point)) return false;
    }
    return true;
}

// A move after the frame's wheel keeps it where it turned: the pointer
// stays over the same window.
bool KeepsTheWheelsWindow(const ImGuiIO& io, const PlatformEvent& event) {
    return event.kind == PlatformEvent::kMouseMove && ImGui::IsMousePosValid(&io.MousePos) &&
           WindowUnder(io.MousePos) == WindowUnder(ImVec2(event.x, event.y));
}
} // namespace

bool UIGlue::HandleImGuiEvent(const PlatformEvent& event, uint64_t came) {
    if (!ImGui::GetCurrentContext()) return false;
    ImGuiIO& io = ImGui::GetIO();
    switch (event.kind) {
    case PlatformEvent::kMouseDown:
    case PlatformEvent::kMouseUp: {
        io.MousePos = ImVec2(event.x, event.y);
        const int b = event.code;
        if (b < 0 || b >= 5) break;
        const bool down = event.kind == PlatformEvent::kMouseDown;
        if (down) m_pressClicks[b] = event.clicks;
        if (down && b == 0) m_leftPressCame = came;
        if (io.MouseDown[b] != down) m_buttonsChanged |= uint8_t(1u << b);
        io.MouseDown[b] = down;
        break;
    }
    case PlatformEvent::kMouseMove: {
        // The system cursor hides only while the game hides its own over the stage.
        const InputSystem_Linux& input = InputSystem_Linux::Get();
        m_gameHidesCursor = input.GetStageArea().hovered && input.GetEngine().isCursorVisible() == 0;
        ApplyCursorVisibility();
        io.MousePos = ImVec2(event.x, event.y);
        m_leftWhileHeld = false;
        break;
    }
    // A drag past the window's edge leaves it with the button held where the
    // desktop does not hold the pointer to the window during a press: the
    // pointer stays at the edge, where a held scroll bar reads it, and is off
    // the window once let go.
    case PlatformEvent::kMouseLeave:
        m_leftWhileHeld = AnyButtonDown(io);
        if (!m_leftWhileHeld) io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        break;
    case PlatformEvent::kMouseWheel:
        if (event.dx != 0.0f || event.dy != 0.0f) {
            io.MouseWheelH += event.dx * m_wheelFactor;
            io.MouseWheel += event.dy * m_wheelFactor;
            m_wheeled = true;
        }
        break;
    case PlatformEvent::kKeyDown:
    case PlatformEvent::kKeyUp: {
        const int k = event.code;
        SetModifiers(io, event.mods);
        const bool down = event.kind == PlatformEvent::kKeyDown;
        if (k >= 0 && k < SDL_NUM_SCANCODES && !event.repeat && io.KeysDown[k] != down) {
            m_keyPressed |= down && !IsModifierKey(k) && !OnlyTypes(event);
            io.KeysDown[k] = down;
            m_keysChanged.set(size_t(k));
            if (down) m_presses[size_t(k)] = {came, ImGui::GetFrameCount()};
        }
        return io.WantCaptureKeyboard && !(event.mods & PlatformEvent::kModCtrl);
    }
    case PlatformEvent::kTextInput:
        AddTypedText(event.text.c_str());
        m_typed = true;
        return io.WantCaptureKeyboard;
    case PlatformEvent::kFocusLost: ReleaseEverything(io); break;
    // The wheel turned over the window while another had the keyboard
    // scrolls nothing when it comes back.
    case PlatformEvent::kFocusGained: io.MouseWheel = io.MouseWheelH = 0.0f; break;
    default: break;
    }
    return false;
}

bool UIGlue::Typing() const { return EditorUI::UIOwnsKeyboard() && !m_keyPressed && m_buttonsChanged == 0; }

bool UIGlue::OnlyTypes(const PlatformEvent& event) const {
    if (event.kind != PlatformEvent::kKeyDown && event.kind != PlatformEvent::kKeyUp) return false;
    const bool chord = (event.mods & (PlatformEvent::kModCtrl | PlatformEvent::kModSuper)) != 0;
    return Typing() && (IsModifierKey(event.code) || (IsCharacterKey(event.code) && !chord));
}

bool UIGlue::Hurried() const {
    return m_closeWaiting && !m_waiting.empty() && ImGui::GetCurrentContext() &&
           ImGui::GetFrameCount() - m_waiting.front().frame >= kMostFramesWaiting;
}

bool UIGlue::FieldReads(const PlatformEvent& event) const {
    if (!EditorUI::UIOwnsKeyboard() || IsModifierKey(event.code)) return false;
    // Select all, undo, copy, paste, a word at a time.
    if (event.mods & (PlatformEvent::kModCtrl | PlatformEvent::kModSuper)) return true;
    switch (event.code) {
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_BACKSPACE:
    case SDL_SCANCODE_DELETE:
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_TAB: return true;
    // Only a field of many lines moves up, down and by pages.
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_PAGEDOWN: return (GImGui->InputTextState.Flags & ImGuiInputTextFlags_Multiline) != 0;
    default: return false;
    }
}

bool UIGlue::MergesOverdue(const PlatformEvent& event) const {
    switch (event.kind) {
    // A field takes the frame's text before its keys, and a click may give
    // the keyboard to another.
    case PlatformEvent::kTextInput: return !(m_keyPressed && EditorUI::UIOwnsKeyboard()) && m_buttonsChanged == 0;
    case PlatformEvent::kMouseDown:
    case PlatformEvent::kMouseUp: return !m_typed;
    // A command acts on the text typed before it.
    case PlatformEvent::kKeyDown: return !FieldReads(event) && !(m_typed && (event.mods & PlatformEvent::kModCtrl));
    case PlatformEvent::kKeyUp: return !FieldReads(event);
    default: return true;
    }
}

void UIGlue::JudgeLastClick(const ImGuiIO& io) {
    const ImGuiContext& g = *GImGui;
    IdleClick& idle = m_idleClick;
    int pressed = -1, presses = 0;
    for (int b = 0; b < 5; ++b) {
        if (io.MouseClicked[b]) {
            pressed = b;
            ++presses;
        }
    }
    if (presses > 0) {
        idle = IdleClick();
        bool popupsOver = false;
        ImGuiWindow* modal = HoldingModal(&popupsOver);
        ImGuiWindow* under = g.HoveredWindow;
        // A press where no item is hovered makes the window under it
        // active, to move it, and nothing else. Nor does a double click
        // there: a modal window never folds up at its title bar. A press
        // on a window's scroll bar that left its scroll as it was lies on
        // the bar's grip, which the press only takes hold of.
        ImGuiID item = 0;
        if (under && g.HoveredId != 0 && g.ActiveId == g.HoveredId &&
            (g.HoveredId == ImGui::GetWindowScrollbarID(under, ImGuiAxis_X) ||
             g.HoveredId == ImGui::GetWindowScrollbarID(under, ImGuiAxis_Y)) &&
            m_hoveredScroll.window == under->ID && m_hoveredScroll.scroll.x == under->Scroll.x &&
            m_hoveredScroll.scroll.y == under->Scroll.y)
            item = g.HoveredId;
        if (presses != 1 || !modal || popupsOver || !under || under->RootWindow != modal || g.HoveredId != item ||
            g.NavDisableMouseHover || !io.MouseDown[pressed] ||
            (g.ActiveId != item && !(g.ActiveIdWindow && g.ActiveId == g.ActiveIdWindow->MoveId)))
            return;
        idle.button = pressed;
        idle.point = io.MouseClickedPos[pressed];
        idle.modal = modal->ID;
        idle.window = under->ID;
        idle.item = item;
        idle.opened = OpenedAt(modal);
        idle.pos = modal->Pos;
        idle.size = modal->Size;
        idle.scroll = under->Scroll;
        idle.scrollMax = under->ScrollMax;
        return;
    }
    if (idle.button < 0 || idle.letGo) return;
    // Held still, then let go where it was pressed, with nothing opened
    // over the modal, nothing left active and the window where it was,
    // scrolled as it was.
    if (io.MousePosPrev.x != idle.point.x || io.MousePosPrev.y != idle.point.y) {
        idle = IdleClick();
        return;
    }
    if (io.MouseDown[idle.button]) return;
    idle.letGo = true;
    if (!IdleClickHolds(io)) idle = IdleClick();
}

bool UIGlue::IdleClickHolds(const ImGuiIO& io) const {
    const ImGuiContext& g = *GImGui;
    const IdleClick& idle = m_idleClick;
    if (idle.button < 0 || !idle.letGo) return false;
    bool popupsOver = false;
    ImGuiWindow* modal = HoldingModal(&popupsOver);
    return modal && !popupsOver && modal->ID == idle.modal && OpenedAt(modal) == idle.opened &&
           modal->Pos.x == idle.pos.x && modal->Pos.y == idle.pos.y && modal->Size.x == idle.size.x &&
           modal->Size.y == idle.size.y && g.HoveredWindow && g.HoveredWindow->ID == idle.window &&
           g.HoveredWindow->Scroll.x == idle.scroll.x && g.HoveredWindow->Scroll.y == idle.scroll.y &&
           g.HoveredWindow->ScrollMax.x == idle.scrollMax.x && g.HoveredWindow->ScrollMax.y == idle.scrollMax.y &&
           g.HoveredId == idle.item && g.ActiveId == 0 && !g.NavDisableMouseHover &&
           io.MousePosPrev.x == idle.point.x && io.MousePosPrev.y == idle.point.y;
}

void UIGlue::HoldThePointerUnlessModal() {
    bool popupsOver = false;
    if (m_platform) m_platform->SetPressesHoldThePointer(HoldingModal(&popupsOver) == nullptr);
}

size_t UIGlue::ClicksNothingTakes(const ImGuiIO& io) const {
    if (m_buttonsChanged != 0 || m_keysChanged.any() || m_typed || m_wheeled || EditorUI::UIOwnsKeyboard()) return 0;
    if (AnyButtonDown(io)) return 0;
    bool popupsOver = false;
    ImGuiWindow* modal = HoldingModal(&popupsOver);
    if (!modal) return 0;
    const bool idleHolds = IdleClickHolds(io);
    // Where the event lands: beside the modal, at the idle click's point on
    // it (where the UI rounds the pointer to), or where a click may act.
    enum Place { kActs, kBeside, kIdle };
    const auto place = [&](size_t i) {
        const PlatformEvent& e = m_waiting[i].event;
        if (BesideModal(modal, ImVec2(e.x, e.y))) return kBeside;
        const ImVec2 at = ImFloor(ImVec2(e.x, e.y));
        if (idleHolds && at.x == m_idleClick.point.x && at.y == m_idleClick.point.y) return kIdle;
        return kActs;
    };
    size_t taken = 0;
    while (taken < m_waiting.size()) {
        const PlatformEvent& press = m_waiting[taken].event;
        if (press.kind != PlatformEvent::kMouseDown || press.code < 0 || press.code >= 5) break;
        const Place where = place(taken);
        if (where == kActs || (where == kBeside && popupsOver && press.code == PlatformEvent::kButtonRight) ||
            (where == kIdle && press.code != m_idleClick.button))
            break;
        // On the modal the pointer stays at the point: a drag may move it.
        size_t next = taken + 1;
        while (next < m_waiting.size() && m_waiting[next].event.kind == PlatformEvent::kMouseMove &&
               place(next) == where)
            ++next;
        if (next == m_waiting.size()) break;
        const PlatformEvent& release = m_waiting[next].event;
        if (release.kind != PlatformEvent::kMouseUp || release.code != press.code || place(next) != where) break;
        taken = next + 1;
    }
    return taken;
}

bool UIGlue::FitsThisFrame(const ImGuiIO& io, const PlatformEvent& event) const {
    switch (event.kind) {
    case PlatformEvent::kMouseDown:
    case PlatformEvent::kMouseUp: {
        const int b = event.code;
        if (b < 0 || b >= 5) return true;
        // A press after text: the field typed into takes the text first; after
        // a key (Delete, an arrow), the key acts first.
        if ((m_buttonsChanged & (1u << b)) || m_typed || m_keyPressed) return false;
        // The UI takes a click where the pointer is at the frame.
        return m_buttonsChanged == 0 || !MovesThePointer(io, event);
    }
    case PlatformEvent::kMouseMove:
    case PlatformEvent::kMouseLeave:
        if (!MovesThePointer(io, event)) return true;
        return m_buttonsChanged == 0 && (!m_wheeled || KeepsTheWheelsWindow(io, event));
    // The wheel scrolls before the frame's items take the clicks.
    case PlatformEvent::kMouseWheel: return m_buttonsChanged == 0;
    case PlatformEvent::kKeyDown:
    case PlatformEvent::kKeyUp: {
        const int k = event.code;
        if (k < 0 || k >= SDL_NUM_SCANCODES) return true;
        if (m_keysChanged.test(size_t(k)) && !OnlyTypes(event)) return false;
        // A key after a click or the wheel: they are read with the frame's
        // modifiers (a Ctrl let go before the button), and act before its keys
        // and the commands of its chords.
        if (m_buttonsChanged != 0 || m_wheeled) return false;
        // A command comes after the text typed before it.
        return !(event.kind == PlatformEvent::kKeyDown && (event.mods & PlatformEvent::kModCtrl) && m_typed);
    }
    // A text field takes the frame's text before its keys: text after a key
    // (Backspace, an arrow) or a click waits for the next frame.
    case PlatformEvent::kTextInput: return !m_keyPressed && m_buttonsChanged == 0;
    // Everything held is let go: a change of its own too.
    case PlatformEvent::kFocusLost: return m_buttonsChanged == 0 && m_keysChanged.none();
    default: return true;
    }
}

bool UIGlue::HandleEvent(const PlatformEvent& event) {
    ++m_received;
    if (!ImGui::GetCurrentContext() || (m_waiting.empty() && FitsThisFrame(ImGui::GetIO(), event)))
        return Deliver(event, m_received);
    m_waiting.push_back({event, ImGui::GetFrameCount(), m_received});
    return false;
}

uint64_t UIGlue::PressCame(int key) const {
    // Handed in before this frame began: the press the UI sees now. Any
    // other (a key a menu command presses) came just now.
    if (key < 0 || key >= SDL_NUM_SCANCODES || !ImGui::GetCurrentContext()) return UINT64_MAX;
    const Press& press = m_presses[size_t(key)];
    return press.frame + 1 == ImGui::GetFrameCount() ? press.came : UINT64_MAX;
}

bool UIGlue::Deliver(const PlatformEvent& event, uint64_t came) {
    const bool captured = HandleImGuiEvent(event, came);
    // Ctrl chords reach the shortcuts whatever the UI did with them, as
    // Command chords always reach a menu.
    if (event.kind == PlatformEvent::kKeyDown && !event.repeat && (event.mods & PlatformEvent::kModCtrl))
        Window::Shared().OnShortcut(event.code, event.mods);
    InputSystem_Linux::Get().HandleEvent(event, captured);
    return captured;
}

void UIGlue::AfterNewFrame() {
    if (!ImGui::GetCurrentContext()) return;
    ImGuiContext& g = *GImGui;
    ImGuiIO& io = g.IO;
    const int popups = g.OpenPopupStack.Size;
    const bool wasParked = m_hoverParked;
    if (m_popupsAtRelease > 0 && popups < m_popupsAtRelease) m_hoverParked = true;
    m_popupsAtRelease = 0;
    // The click the UI takes now came when the press the glue handed in
    // came; one it did not hand in (set by another hand) came just now.
    if (io.MouseClicked[0]) {
        m_clickCame = m_leftPressCame != 0 ? m_leftPressCame : UINT64_MAX;
        m_leftPressCame = 0;
    }
    for (int b = 0; b < 5; ++b) {
        if (io.MouseClicked[b]) {
            // The desktop counts clicks by the times of the presses, which
            // slow frames do not stretch: its count, where it gave one, is
            // the UI's, so two presses it took for a double click are one.
            const int32_t desktop = m_pressClicks[b];
            m_pressClicks[b] = 0;
            if (desktop > 0) {
                if (desktop <= m_clickBase[b]) m_clickBase[b] = 0; // a new run of clicks
                SetClickCount(io, b, desktop - m_clickBase[b]);
            }
            // The first click of its own, whatever went to a popup that has
            // closed since; two clicks in a popup still open are a double
            // click. The desktop's count goes on from the popup's click.
            if (popups < m_popupClick[b] && io.MouseClickedCount[b] > 1) {
                if (desktop > 0) m_clickBase[b] = desktop - 1;
                SetClickCount(io, b, 1);
            }
            m_popupPress[b] = popups > 0;
            m_popupClick[b] = popups;
            m_hoverParked = false;
        } else if (m_popupPress[b] && !io.MouseDown[b]) {
            m_popupPress[b] = false;
            // Let go inside a popup still open: the popup acts on it in this
            // frame, and may close.
            if (popups > 0) {
                m_popupsAtRelease = std::max(m_popupsAtRelease, popups);
            } else {
                io.MouseReleased[b] = false;
                m_hoverParked = true;
            }
        }
    }
    if (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f) m_hoverParked = false;
    // ImGui's own way to hide the hover while the keyboard navigates.
    if (m_hoverParked) g.NavDisableMouseHover = true;
    else if (wasParked) g.NavDisableMouseHover = false;
}

void UIGlue::UpdateCursor() {
    if (!ImGui::GetCurrentContext() || !m_platform) return;
    const ImGuiMouseCursor cursor = ImGui::GetMouseCursor();
    if (cursor == m_cursor && m_cursorShown >= 0) return;
    m_cursor = cursor;
    if (cursor != ImGuiMouseCursor_None) {
        static const SystemCursor kByName[ImGuiMouseCursor_COUNT] = {
            SystemCursor::Arrow,  SystemCursor::IBeam,    SystemCursor::SizeAll,
            SystemCursor::SizeNS, SystemCursor::SizeWE,   SystemCursor::SizeNESW,
            SystemCursor::SizeNWSE, SystemCursor::Hand,   SystemCursor::NotAllowed,
        };
        if (cursor >= 0 && cursor < ImGuiMouseCursor_COUNT) m_platform->SetSystemCursor(kByName[cursor]);
    }
    ApplyCursorVisibility();
}

const char* UIGlue::GetClipboard(void* user) {
    auto* glue = static_cast<UIGlue*>(user);
    if (!glue || !glue->m_platform) return nullptr;
    std::string text;
    if (!glue->m_platform->GetClipboardText(&text)) return nullptr;
    text.resize(ValidUtf8Prefix(text.data(), text.size()));
    if (text.empty()) return nullptr;
    glue->m_clipboard = std::move(text);
    return glue->m_clipboard.c_str();
}

void UIGlue::SetClipboard(void* user, const char* text) {
    auto* glue = static_cast<UIGlue*>(user);
    if (glue && glue->m_platform && text) glue->m_platform->SetClipboardText(text);
}

} // namespace PL

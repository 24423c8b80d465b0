#pragma once
#include <SDL2/SDL_scancode.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/os/PlatformLayer.h"

namespace PL {

// Feeds ImGui 1.86's legacy input from the platform's events, decides which
// key events the UI has taken, keeps the system cursor in step with the one
// the UI asks for, and gives the UI the clipboard. The pointer, the
// modifiers and the count of clicks come from the events, never from SDL's
// own state nor the UI's frame times, so events a test pushes drive the UI as
// real ones do.
// ImGui 1.86 sees only each button's and key's state at a frame: every press
// and release reaches it as a change of its own, in order. An event that
// would be a second change within one frame (a release after its press, a
// second click), or that the UI would take out of order (text after a key
// press, a move after a press, a key after a click), waits with all events
// after it for the next frames, which the shell draws while any wait.
// While a text field is being edited, the keys that only type (a letter, a
// digit, a space, with Shift or AltGr) and the modifiers are no change it
// reads: typing goes in as fast as it comes, its text together in a frame.
// While the window's close or a Quit waits behind the input, no event waits more
// than kMostFramesWaiting frames: past that the input is hurried. What waits
// goes in together, as a focus loss would merge it, but for text, which
// still reaches its field before a later click, command or key acts, and
// for the keys the field being edited reads (its arrows, Backspace, Delete,
// Return, chords), which keep a frame for each change: a key pressed and let
// go in one frame is no press at all, and a field's arrows and Backspaces
// went missing while the text after them went in. The shell runs the frames
// of hurried input without drawing them, as fast as the UI takes them.
// While a modal window (an alert, a question, a file panel) is up, a press
// and its release beside it, where the UI lets nothing take them, go in
// together however many wait: a flood of them queued its answer behind two
// frames a click. So do clicks on the modal itself at a point where one
// click was seen to do nothing (no item there, none made active, the window
// not moved; or only a scroll bar held, its grip already under the point),
// once that click has had its frames: every other press on the modal keeps
// its frames. While one is up a press does not hold the pointer to the
// window: the grab at each press cost a flood of clicks seconds of round
// trips to the X server. A drag that leaves the window with a button held
// then stays at the edge, where the pointer left, until its release.
class UIGlue {
public:
    static UIGlue& Get();

    // On the current ImGui context: key map, backend names and flags, the
    // clipboard; text input is turned on.
    void Init(PlatformLayer* platform, float wheelFactor);
    void Shutdown();

    // Before a frame's events: the events that waited for this frame are
    // shown, as many as fit in it. True when any was.
    bool BeginEvents();
    // One event: the UI first, then the input system with the captured flag;
    // a Ctrl chord also goes to the window's shortcuts. True when captured;
    // an event that waits for a later frame goes to all three then.
    bool HandleEvent(const PlatformEvent& event);
    // Events wait for the frames after this one.
    bool HasWaitingEvents() const { return !m_waiting.empty(); }
    // Whether an event the test holds waits for a frame.
    template <class Test> bool Waits(Test test) const {
        return std::any_of(m_waiting.begin(), m_waiting.end(), [&](const Waiting& w) { return test(w.event); });
    }
    // Events handed to HandleEvent so far, and how many of the first of
    // them the UI has been shown, each in a frame that has begun since.
    uint64_t Received() const { return m_received; }
    uint64_t Shown() const;
    // How long an event may wait, in UI frames, while the window's close or a Quit
    // waits behind it (the shell tells before each frame's events).
    static constexpr int kMostFramesWaiting = 30;
    void SetCloseWaiting(bool waiting) { m_closeWaiting = waiting; }
    // After a frame's events: input behind the close or a Quit has waited
    // past kMostFramesWaiting frames, so this frame need not be drawn.
    bool Hurried() const;
    // After each NewFrame. A press counts as the desktop counted it (a
    // second quick press is a double click however far apart the frames
    // that carry them), where the desktop gave a count. A press made while
    // a popup (a menu, a list, an alert) is open belongs to the popup,
    // whether it lands in it or closes it: once the popup has gone, its
    // release reaches nothing that was under it, nor does a double click
    // that it would begin, and no item shows the pointer over it until the
    // pointer moves or presses again.
    void AfterNewFrame();
    // Each frame: the system cursor the UI asked for.
    void UpdateCursor();

    // ImGui's clipboard functions. Get returns null when there is no text, and
    // cuts text that is not UTF-8 at its last valid character.
    static const char* GetClipboard(void* user);
    static void SetClipboard(void* user, const char* text);

    float GetWheelFactor() const { return m_wheelFactor; }

private:
    struct Waiting {
        PlatformEvent event;
        int frame = 0;     // the UI's frame count when it came
        uint64_t came = 0; // the events received by then, it too
    };
    // Whether the event fits in this frame as a change of its own, after
    // what the frame has shown so far.
    bool FitsThisFrame(const ImGuiIO& io, const PlatformEvent& event) const;
    // Whether an event that has waited too long may go in with this
    // frame's: only text keeps its order against what follows it.
    bool MergesOverdue(const PlatformEvent& event) const;
    // How many of the first waiting events are presses, each with the moves
    // after it and its release, that nothing takes while a modal window is
    // up: they go in together, no change the UI sees. 0 once this frame
    // has a change, which may close the modal, or while a field is edited,
    // whose edit a click anywhere ends.
    size_t ClicksNothingTakes(const ImGuiIO& io) const;
    // Presses hold the pointer to the window but while a modal window is up.
    void HoldThePointerUnlessModal();
    // From the frame just ended: the press it showed on a modal window, or
    // the release of that press, judged as the UI took it.
    void JudgeLastClick(const ImGuiIO& io);
    // The idle click still tells what a click at its point does: the last
    // frame had the pointer there, over the same window, no item under it.
    bool IdleClickHolds(const ImGuiIO& io) const;
    // A key the field being edited acts on.
    bool FieldReads(const PlatformEvent& event) const;
    // A field is being edited and no key it reads, nor a click, has come
    // in this frame: the keys that only type change nothing it reads.
    bool Typing() const;
    bool OnlyTypes(const PlatformEvent& event) const;
    // Shows the event to the UI, the shortcuts and the input system; `came`
    // counts the events received by the time it came, it too.
    bool Deliver(const PlatformEvent& event, uint64_t came);
    bool HandleImGuiEvent(const PlatformEvent& event, uint64_t came);
    // For the interface's modals: when the press of a key the UI sees
    // pressed in this frame came, counted as Received() counts.
    uint64_t PressCame(int key) const;
    void ReleaseEverything(ImGuiIO& io);
    void SetModifiers(ImGuiIO& io, uint16_t mods);
    void ApplyCursorVisibility();

    PlatformLayer* m_platform = nullptr;
    float m_wheelFactor = 1.0f;
    std::string m_clipboard;
    // Events waiting for a later frame, in order.
    std::deque<Waiting> m_waiting;
    uint64_t m_received = 0;
    // Delivered before the UI's frame m_frame began, so shown by it.
    uint64_t m_shown = 0;
    // The UI's frame count when this frame's changes began.
    int m_frame = -1;
    bool m_closeWaiting = false;
    // What this frame's events changed so far.
    uint8_t m_buttonsChanged = 0;
    std::bitset<SDL_NUM_SCANCODES> m_keysChanged;
    // Each key's last press handed to the UI: when it came (as Received()
    // counts) and the UI's frame count when it was handed in.
    struct Press {
        uint64_t came = 0;
        int frame = -1;
    };
    std::array<Press, SDL_NUM_SCANCODES> m_presses{};
    // When the left button's press handed in last came (0: none since the
    // UI took one), and when the press of the click the UI took last came.
    uint64_t m_leftPressCame = 0;
    uint64_t m_clickCame = UINT64_MAX;
    bool m_keyPressed = false; // a key other than a modifier went down
    bool m_typed = false;
    bool m_wheeled = false;
    // The pointer left the window while a button was held: it leaves the
    // UI once every button is let go.
    bool m_leftWhileHeld = false;
    // A click on a modal window that did nothing, from the frames that
    // showed it: no item was under its point, nothing but the window's own
    // move was made active (or only a scroll bar, its scroll unchanged), it
    // was let go where it was pressed and the modal stayed as it was. A
    // click of the same button there does the same nothing while the modal
    // stays so.
    struct IdleClick {
        int button = -1; // none
        bool letGo = false;
        ImVec2 point;
        ImGuiID modal = 0, window = 0; // the modal, the window under the point
        ImGuiID item = 0;              // that window's scroll bar, or none
        int opened = -1;               // the modal's opening, told apart from a later one
        ImVec2 pos, size;
        ImVec2 scroll, scrollMax; // of the window under the point
    };
    IdleClick m_idleClick;
    // The window under the pointer when this frame's changes began, and its
    // scroll: what the frame's press found.
    struct {
        ImGuiID window = 0;
        ImVec2 scroll;
    } m_hoveredScroll;
    // The desktop's count of clicks of each button's last press not yet
    // seen by a NewFrame; 0 where it gave none.
    int32_t m_pressClicks[5] = {};
    // The desktop's count at which the UI's count of a run of clicks
    // starts, past the clicks that went to a popup since closed.
    int32_t m_clickBase[5] = {};
    // The held press, and the last click, began while a popup was open.
    bool m_popupPress[5] = {};
    // The popups open when a click began, so the next click knows whether
    // the one that took it has closed since.
    int m_popupClick[5] = {};
    // Popups open when a press of theirs was let go inside them: fewer in
    // the next frame, and the pointer rests on what they covered.
    int m_popupsAtRelease = 0;
    bool m_hoverParked = false;
    ImGuiMouseCursor m_cursor = ImGuiMouseCursor_Arrow;
    bool m_gameHidesCursor = false;
    int m_cursorShown = -1; // unknown at start
};

// The length of the longest prefix of the bytes that is valid UTF-8.
size_t ValidUtf8Prefix(const char* text, size_t length);

} // namespace PL

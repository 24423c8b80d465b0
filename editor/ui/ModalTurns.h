#pragma once
// Modal windows (alerts, questions, file panels, progress) take turns in the
// order they were asked for: only the first is drawn and answered, the others
// wait unseen until it is gone. ImGui keeps one modal popup a level, and each
// opened at the root closes the one before, so two drawn together hid each
// other while both still blocked the editor.
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <map>

namespace PL {

class ModalTurns {
public:
    // A place in the line for a modal about to open.
    uint64_t NewTicket();
    // Asked every frame while the modal is up: whether it is drawn now.
    bool TakeTurn(uint64_t ticket);
    // The modal whose turn it is was seen this frame (not only measured).
    void Drawn(uint64_t ticket) { m_drawn = ticket; }
    // Drawn() for the ImGui window being begun, when it is not hidden. The
    // input come by its first such frame came before it was on the screen.
    void DrawnIfSeen(uint64_t ticket);
    // Whether the key (Return, Escape) pressed in this frame answers the
    // modal: its press came after the modal was first seen. The Return that
    // raised an alert, and a second that came with it, were meant for what
    // the author saw then.
    bool KeyAnswers(uint64_t ticket, ImGuiKey key) const;
    // Whether a click a button of the modal takes now answers it: its press
    // came after the modal was first seen. The second click of a double
    // click whose first raised it was meant for what lay there before.
    bool ClickAnswers(uint64_t ticket) const;
    // The modal was answered, or is gone.
    void EndTurn(uint64_t ticket);
    // At the end of each drawn frame: a modal that stopped asking without
    // ending its turn (its pane was closed) is forgotten.
    void EndFrame();
    // A modal asked for is not on the screen yet: the editor must not rest
    // before it is.
    bool WantsFrames() const { return m_wantsFrames; }
    // Frames ended so far.
    int64_t GetFrame() const { return m_frame; }
    void Clear();

    // When input came from the system. The shell's glue hands what came
    // between two frames in over several (a press and its release each a
    // frame of its own), so the frame a key is handed in does not tell
    // whether it came before a modal was on the screen: the glue installs a
    // count of the events come so far, for a key (an ImGui key index)
    // pressed in this frame the count at which its press came, and the
    // count at which the left button's last press came (the click a button
    // takes on its release). Without them a key comes in the frame it is
    // handed in, and a click counts.
    struct InputArrivals {
        std::function<uint64_t()> come;
        std::function<uint64_t(int key)> pressCame;
        std::function<uint64_t()> clickCame;
    };
    static void SetInputArrivals(InputArrivals arrivals);
    // The input come by now, and whether the key pressed in this frame, or
    // the click a button takes now, came after such a mark.
    struct InputMark {
        uint64_t come = 0;
        int frame = 0;
    };
    static InputMark MarkInput();
    static bool PressedSince(ImGuiKey key, const InputMark& mark);
    static bool ClickedSince(const InputMark& mark);

    // Frames a modal is seen before it is surely on the screen (a frame
    // reaches the screen with the next); and the most frames the editor
    // draws for one that never says it was seen.
    static constexpr int kFramesToShow = 2;
    static constexpr int kMostFramesToShow = 10;

private:
    std::map<uint64_t, int64_t> m_asked; // ticket, the frame it last asked in
    std::map<uint64_t, int64_t> m_fresh; // issued and not asked yet, the frame it was issued in
    std::map<uint64_t, InputMark> m_seen; // the input come by its first frame seen
    uint64_t m_next = 1;
    uint64_t m_shown = 0; // the first in line at the last frame's end
    uint64_t m_drawn = 0; // seen this frame
    int m_turnFrames = 0, m_seenFrames = 0;
    int64_t m_frame = 0;
    bool m_wantsFrames = false;
};

// The place in line of a pane drawn as a modal popup while it is open.
class ModalPlace {
public:
    // Each frame the pane is drawn: whether it is its turn. A pane opened
    // again after a frame unseen goes to the end of the line.
    bool Take(bool open);
    // In the popup's Begin, as ModalTurns::DrawnIfSeen.
    void DrawnIfSeen();
    // As ModalTurns::KeyAnswers.
    bool KeyAnswers(ImGuiKey key) const;
    void Leave();

private:
    uint64_t m_ticket = 0;
    int64_t m_lastFrame = 0;
};

} // namespace PL

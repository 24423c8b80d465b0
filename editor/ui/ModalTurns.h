#pragma once
// Modal windows (alerts, questions, file panels, progress) take turns in the
// order they were asked for: only the first is drawn and answered, the others
// wait unseen until it is gone. ImGui keeps one modal popup a level, and each
// opened at the root closes the one before, so two drawn together hid each
// other while both still blocked the editor.
#include <cstdint>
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
    // Drawn() for the ImGui window being begun, when it is not hidden.
    void DrawnIfSeen(uint64_t ticket);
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

    // Frames a modal is seen before it is surely on the screen (a frame
    // reaches the screen with the next); and the most frames the editor
    // draws for one that never says it was seen.
    static constexpr int kFramesToShow = 2;
    static constexpr int kMostFramesToShow = 10;

private:
    std::map<uint64_t, int64_t> m_asked; // ticket, the frame it last asked in
    std::map<uint64_t, int64_t> m_fresh; // issued and not asked yet, the frame it was issued in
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
    void Leave();

private:
    uint64_t m_ticket = 0;
    int64_t m_lastFrame = 0;
};

} // namespace PL

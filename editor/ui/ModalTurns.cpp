#include "editor/ui/ModalTurns.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <utility>

#include "editor/ui/EditorUI.h"

namespace PL {

namespace {
// A modal asked for that has not asked for its turn in this many frames was
// dropped before it was drawn.
constexpr int64_t kFreshFrames = 10;

ModalTurns::InputArrivals& Arrivals() {
    static ModalTurns::InputArrivals arrivals;
    return arrivals;
}
} // namespace

void ModalTurns::SetInputArrivals(InputArrivals arrivals) { Arrivals() = std::move(arrivals); }

ModalTurns::InputMark ModalTurns::MarkInput() {
    const InputArrivals& arrivals = Arrivals();
    return {arrivals.come ? arrivals.come() : 0, ImGui::GetFrameCount()};
}

bool ModalTurns::PressedSince(ImGuiKey key, const InputMark& mark) {
    const int index = ImGui::GetKeyIndex(key);
    if (!ImGui::IsKeyPressed(index, false) || ImGui::GetFrameCount() <= mark.frame) return false;
    const InputArrivals& arrivals = Arrivals();
    return !arrivals.pressCame || arrivals.pressCame(index) > mark.come;
}

bool ModalTurns::ClickedSince(const InputMark& mark) {
    const InputArrivals& arrivals = Arrivals();
    return !arrivals.clickCame || arrivals.clickCame() > mark.come;
}

uint64_t ModalTurns::NewTicket() {
    const uint64_t ticket = m_next++;
    m_fresh[ticket] = m_frame;
    // Asked for between two frames (a command after the panes, the wait's
    // wake): the next frames must come.
    m_wantsFrames = true;
    return ticket;
}

bool ModalTurns::TakeTurn(uint64_t ticket) {
    if (ticket == 0) return false;
    m_fresh.erase(ticket);
    m_asked[ticket] = m_frame;
    // One asked for earlier that has not asked yet is drawn later in the frame.
    if (!m_fresh.empty() && m_fresh.begin()->first < ticket) return false;
    return m_asked.begin()->first == ticket;
}

void ModalTurns::EndTurn(uint64_t ticket) {
    m_fresh.erase(ticket);
    m_asked.erase(ticket);
    m_seen.erase(ticket);
    if (ticket == m_shown) m_shown = 0;
    // The next in line shows in the frames after this one.
    if (!m_asked.empty() || !m_fresh.empty()) m_wantsFrames = true;
}

void ModalTurns::EndFrame() {
    // Every modal up has asked by the end of a frame: one that did not is
    // gone. Within a frame, one drawn before another still finds the
    // other's place from the frame before.
    for (auto it = m_asked.begin(); it != m_asked.end();) {
        if (it->second < m_frame) {
            m_seen.erase(it->first);
            it = m_asked.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_fresh.begin(); it != m_fresh.end();)
        it = it->second + kFreshFrames < m_frame ? m_fresh.erase(it) : std::next(it);
    // Asked for since the last frame: drawn, or put in line, in the next.
    bool unshown = !m_fresh.empty();
    const uint64_t firstAsked = m_asked.empty() ? UINT64_MAX : m_asked.begin()->first;
    const uint64_t firstFresh = m_fresh.empty() ? UINT64_MAX : m_fresh.begin()->first;
    if (firstAsked < firstFresh) {
        if (firstAsked != m_shown) {
            m_shown = firstAsked;
            m_turnFrames = m_seenFrames = 0;
        }
        if (m_turnFrames < kMostFramesToShow) ++m_turnFrames;
        if (m_drawn == firstAsked && m_seenFrames < kFramesToShow) ++m_seenFrames;
        unshown |= m_seenFrames < kFramesToShow && m_turnFrames < kMostFramesToShow;
    }
    m_drawn = 0;
    m_wantsFrames = unshown;
    ++m_frame;
}

void ModalTurns::Clear() {
    m_asked.clear();
    m_fresh.clear();
    m_seen.clear();
    m_shown = m_drawn = 0;
    m_turnFrames = m_seenFrames = 0;
    m_wantsFrames = false;
}

void ModalTurns::DrawnIfSeen(uint64_t ticket) {
    // A window's first frame may only measure it.
    const ImGuiWindow* window = ImGui::GetCurrentContext() ? ImGui::GetCurrentWindowRead() : nullptr;
    if (!window || window->Hidden || ticket == 0) return;
    Drawn(ticket);
    if (!m_seen.count(ticket)) m_seen.emplace(ticket, MarkInput());
}

bool ModalTurns::KeyAnswers(uint64_t ticket, ImGuiKey key) const {
    const auto seen = m_seen.find(ticket);
    return seen != m_seen.end() && PressedSince(key, seen->second);
}

bool ModalTurns::ClickAnswers(uint64_t ticket) const {
    const auto seen = m_seen.find(ticket);
    return seen != m_seen.end() && ClickedSince(seen->second);
}

bool ModalPlace::Take(bool open) {
    if (!open) {
        Leave();
        return false;
    }
    ModalTurns& turns = EditorUI::Get().GetModalTurns();
    if (m_ticket != 0 && m_lastFrame + 1 < turns.GetFrame()) Leave();
    if (m_ticket == 0) m_ticket = turns.NewTicket();
    m_lastFrame = turns.GetFrame();
    return turns.TakeTurn(m_ticket);
}

void ModalPlace::DrawnIfSeen() { EditorUI::Get().GetModalTurns().DrawnIfSeen(m_ticket); }

bool ModalPlace::KeyAnswers(ImGuiKey key) const { return EditorUI::Get().GetModalTurns().KeyAnswers(m_ticket, key); }

void ModalPlace::Leave() {
    if (m_ticket != 0) EditorUI::Get().GetModalTurns().EndTurn(m_ticket);
    m_ticket = 0;
}

} // namespace PL

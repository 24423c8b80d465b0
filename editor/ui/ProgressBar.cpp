/*
 * Shows a long task's progress as a modal popup. Begin and Update only store the title, status and
 * fraction; the popup itself is opened in BeginPane and drawn in UpdatePane, in that order each
 * frame and only while the bar holds its turn among the modals. It goes away through End, or by
 * itself once a drawn fraction reaches 1.
 */
#include "editor/ui/ProgressBar.h"

#include <imgui.h>

#include "editor/ui/imgui_plotloom.h"

namespace PL {

void ProgressBar::Begin(const char* text) {
    m_popupTitle = text ? text : "";
    // A new task starts at nothing done: the last one's end would close it.
    if (!open) {
        m_status.clear();
        m_fraction = 0.0f;
    }
    open = true;
}

void ProgressBar::Update(const char* text, float fraction) {
    m_status = text ? text : "";
    m_fraction = fraction;
}

void ProgressBar::End() {
    open = false;
    LetGo();
}

void ProgressBar::LetGo() {
    ClosePopupById(m_popupId);
    m_popupId = 0;
    m_place.Leave();
}

void ProgressBar::BeginPane(StageView&) {
    title = "Progress";
    if (m_popupTitle.empty()) m_popupTitle = title;
    m_myTurn = m_place.Take(open);
    if (!m_myTurn) return;
    const ImVec2 centre = EditorUI::Get().GetHostCentre();
    ImGui::SetNextWindowPos(ImVec2(centre.x - kWidth * 0.5f, centre.y - kHeight * 0.5f));
    ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
    const ImGuiID id = ImGui::GetID(m_popupTitle.c_str());
    // Retitled: the bar under its old title goes.
    if (m_popupId != 0 && m_popupId != id) ClosePopupById(m_popupId);
    m_popupId = id;
    if (!ImGui::IsPopupOpen(m_popupTitle.c_str())) ImGui::OpenPopup(m_popupTitle.c_str());
}

void ProgressBar::UpdatePane(StageView&) {
    if (!m_myTurn || !ImGui::BeginPopupModal(m_popupTitle.c_str(), nullptr, 0)) return;
    m_place.DrawnIfSeen();
    ImGui::TextUnformatted(m_status.c_str());
    ImGui::ProgressBar(m_fraction, ImVec2(-FLT_MIN, 0));
    RecordWindow();
    // CloseCurrentPopup acts on the popup being drawn, so it must come before EndPopup; the place
    // in line is given up after, once ImGui's begin and end are paired.
    const bool done = m_fraction >= 1.0f;
    if (done) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    if (done) {
        open = false;
        LetGo();
    }
}

} // namespace PL

#include "editor/ui/ProgressBar.h"

#include <imgui.h>

namespace PL {

void ProgressBar::Begin(const char* text) {
    m_popupTitle = text ? text : "";
    open = true;
}

void ProgressBar::Update(const char* text, float fraction) {
    m_status = text ? text : "";
    m_fraction = fraction;
}

void ProgressBar::BeginPane(StageView&) {
    const ImVec2 centre = EditorUI::Get().GetHostCentre();
    ImGui::SetNextWindowPos(ImVec2(centre.x - kWidth * 0.5f, centre.y - kHeight * 0.5f));
    ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
    title = "Progress";
    if (m_popupTitle.empty()) m_popupTitle = title;
    if (open) ImGui::OpenPopup(m_popupTitle.c_str());
}

void ProgressBar::UpdatePane(StageView&) {
    if (!ImGui::BeginPopupModal(m_popupTitle.c_str(), nullptr, 0)) return;
    ImGui::TextUnformatted(m_status.c_str());
    ImGui::ProgressBar(m_fraction, ImVec2(-FLT_MIN, 0));
    RecordWindow();
    if (m_fraction >= 1.0f) {
        open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

} // namespace PL

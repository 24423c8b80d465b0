#include "editor/ui/ModalDialog.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "editor/ui/UiProbe.h"
#include "editor/ui/imgui_plotloom.h"
#include "engine/media/UIRenderer.h"

namespace PL {

std::string Quoted(const std::string& text) { return "\xE2\x80\x9C" + text + "\xE2\x80\x9D"; }

void ModalDialog::Setup(const char* message, std::function<void(int32_t)> callback) {
    m_message = message ? message : "";
    m_callback = std::move(callback);
    m_detail.clear();
    m_buttons.clear();
}

void ModalDialog::BeginPane(StageView&) {
    const ImVec2 centre = EditorUI::Get().GetHostCentre();
    // Taller than the least height when the message and detail need it, so
    // the buttons never cover them.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float scale = ImGui::GetIO().FontGlobalScale;
    const float wrap = 0.9f * (kWidth - style.WindowPadding.x * 2.0f);
    auto textHeight = [&](ImFont* font, const std::string& text) {
        if (!font || text.empty()) return 0.0f;
        const float size = font->FontSize * scale;
        return font->CalcTextSizeA(size, FLT_MAX, wrap, text.c_str()).y + style.ItemSpacing.y;
    };
    ImFont* large = GetFont(Font::Large);
    const float needed = style.WindowPadding.y * 2.0f + textHeight(large ? large : ImGui::GetFont(), "MM " + m_message) +
                         textHeight(ImGui::GetFont(), m_detail) + ImGui::GetFrameHeight() + style.ItemSpacing.y;
    const float height = std::max(kHeight, std::ceil(needed));
    ImGui::SetNextWindowPos(ImVec2(centre.x - kWidth * 0.5f, centre.y - height * 0.5f));
    ImGui::SetNextWindowSize(ImVec2(kWidth, height));
    title = "Alert";
    if (open) ImGui::OpenPopup(title.c_str());
}

void ModalDialog::UpdatePane(StageView&) {
    if (!ImGui::BeginPopupModal(title.c_str(), nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize))
        return;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float avail = ImGui::GetContentRegionAvail().x;
    const float w = 0.9f * avail, indent = (avail - w) * 0.5f;
    if (indent > 0) ImGui::Indent(indent);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
    ImFont* large = GetFont(Font::Large);
    if (large) ImGui::PushFont(large);
    ImGui::TextWrapped("%s %s", kGlyphWarning, m_message.c_str());
    if (large) ImGui::PopFont();
    if (!m_detail.empty()) ImGui::TextWrapped("%s", m_detail.c_str());
    ImGui::PopTextWrapPos();
    if (indent > 0) ImGui::Unindent(indent);

    if (m_buttons.empty()) m_buttons.emplace_back("OK");
    const int count = int(m_buttons.size());
    const float total = (style.ItemSpacing.x + kButtonWidth) * float(count - 1) + kButtonWidth;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - total);
    ImGui::SetCursorPosY(std::max(ImGui::GetCursorPosY(), ImGui::GetWindowHeight() - style.WindowPadding.y -
                                                              ImGui::GetFontSize() - style.FramePadding.y * 2.0f));
    // The first-added button sits at the right edge. The callback runs after
    // the loop: it may show another alert, which empties the buttons.
    int pressed = -1;
    for (int i = count - 1; i >= 0; --i) {
        if (ImGui::Button(m_buttons[size_t(i)].c_str(), ImVec2(kButtonWidth, 0))) pressed = i;
        UiProbe::Record("button", "Alert/" + m_buttons[size_t(i)], ImGui::GetItemID(),
                        ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
        if (i > 0) ImGui::SameLine();
    }
    RecordWindow();
    if (pressed >= 0) {
        open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
    if (pressed >= 0 && m_callback) {
        auto callback = m_callback;
        callback(pressed);
    }
}

} // namespace PL

#include "platform/shell/TextEditWindow.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>

namespace PL {

void TextEditWindow::Show(const char* text, float x, float y) {
    if (IsFocused()) return;
    m_currentValue = text ? text : "";
    m_text = m_currentValue;
    m_hasCommitted = false;
    m_x = x;
    m_y = y;
    m_visible = true;
    m_appearing = true;
}

void TextEditWindow::Draw() {
    if (!m_visible || !ImGui::GetCurrentContext()) return;
    if (m_appearing) {
        // Over the field, but whole inside the main window: a field at the
        // right edge (the Inspector's) moves it left, one near the bottom up.
        ImVec2 size(360.0f, 200.0f);
        if (const ImGuiWindow* window = ImGui::FindWindowByName(GetWindowName())) size = window->Size;
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        const float x = std::max(0.0f, std::min(m_x, display.x - size.x));
        const float y = std::max(0.0f, std::min(m_y, display.y - size.y));
        ImGui::SetNextWindowPos(ImVec2(x, y), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(360.0f, 200.0f), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowFocus();
    }
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoTitleBar;
    ImGui::Begin(GetWindowName(), nullptr, flags);
    if (m_appearing) ImGui::SetKeyboardFocusHere();
    ImGui::InputTextMultiline("##text", &m_text, ImVec2(-1.0f, -1.0f));
    m_focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
    ImGui::End();
    // Focus given this frame holds from now on; once it goes, the edit is done.
    if (!m_appearing && !m_focused) {
        m_committed = m_text;
        m_hasCommitted = true;
        m_visible = false;
    }
    m_appearing = false;
}

const char* TextEditWindow::getCommittedText() {
    if (!m_hasCommitted) return nullptr;
    m_handedOut = std::move(m_committed);
    m_committed.clear();
    m_hasCommitted = false;
    return m_handedOut.c_str();
}

} // namespace PL

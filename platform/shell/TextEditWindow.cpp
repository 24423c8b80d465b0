#include "platform/shell/TextEditWindow.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "editor/ui/TextFieldPaste.h"
#include "editor/ui/WideText.h"

namespace PL {

void TextEditWindow::Show(const char* text, float x, float y, bool oneLine) {
    if (IsFocused()) return;
    // A value of one line that holds a line end all the same (written so
    // before) shows, and is committed, as its first line.
    m_currentValue = oneLine ? FirstLine(text) : std::string(text ? text : "");
    m_oneLine = oneLine;
    // Return and Escape give the keys back to the pane of the field.
    m_returnFocus.clear();
    if (const ImGuiContext* context = ImGui::GetCurrentContext(); context && context->NavWindow)
        m_returnFocus = context->NavWindow->Name;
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
        // The many-line size is the one the author left it at.
        const ImVec2 size = m_oneLine ? ImVec2(360.0f, OneLineHeight()) : m_linesSize;
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        const float x = std::max(0.0f, std::min(m_x, display.x - size.x));
        const float y = std::max(0.0f, std::min(m_y, display.y - size.y));
        ImGui::SetNextWindowPos(ImVec2(x, y), ImGuiCond_Always);
        ImGui::SetNextWindowSize(size, ImGuiCond_Always);
        ImGui::SetNextWindowFocus();
    }
    ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar;
    if (m_oneLine) flags |= ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar;
    ImGui::Begin(GetWindowName(), nullptr, flags);
    if (!m_oneLine && !m_appearing) m_linesSize = ImGui::GetWindowSize();
    if (m_appearing) ImGui::SetKeyboardFocusHere();
    bool done = false, dropped = false;
    if (m_oneLine) {
        ImGui::SetNextItemWidth(-1.0f);
        done = InputTextKeepingWide("##line", &m_text, ImGuiInputTextFlags_EnterReturnsTrue);
        dropped = !done && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    } else {
        InputTextMultilineKeepingWide("##text", &m_text, ImVec2(-1.0f, -1.0f));
    }
    m_focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
    ImGui::End();
    if (dropped || done) ReturnFocus();
    if (dropped) {
        m_visible = false;
    } else if (done || (!m_appearing && !m_focused)) {
        // Focus given this frame holds from now on; once it goes, or Return
        // ends a line, the edit is done.
        HandOver();
    }
    m_appearing = false;
}

void TextEditWindow::Commit() {
    if (!m_visible) return;
    HandOver();
    m_appearing = false;
    if (m_focused) ReturnFocus();
    m_focused = false;
}

void TextEditWindow::HandOver() {
    m_committed = m_oneLine ? FirstLine(m_text.c_str()) : m_text;
    m_hasCommitted = true;
    m_visible = false;
}

void TextEditWindow::ReturnFocus() const {
    if (!ImGui::GetCurrentContext()) return;
    const ImGuiWindow* back = m_returnFocus.empty() ? nullptr : ImGui::FindWindowByName(m_returnFocus.c_str());
    ImGui::SetWindowFocus(back && back->WasActive ? m_returnFocus.c_str() : nullptr);
}

float TextEditWindow::OneLineHeight() {
    if (!ImGui::GetCurrentContext()) return 40.0f;
    return ImGui::GetFrameHeight() + 2.0f * ImGui::GetStyle().WindowPadding.y;
}

const char* TextEditWindow::getCommittedText() {
    if (!m_hasCommitted) return nullptr;
    m_handedOut = std::move(m_committed);
    m_committed.clear();
    m_hasCommitted = false;
    return m_handedOut.c_str();
}

} // namespace PL

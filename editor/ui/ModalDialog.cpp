#include "editor/ui/ModalDialog.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "editor/ui/ModalTurns.h"
#include "editor/ui/UiProbe.h"
#include "editor/ui/imgui_plotloom.h"
#include "engine/core/Log.h"
#include "engine/media/UIRenderer.h"

namespace PL {

std::string Quoted(const std::string& text) { return "\xE2\x80\x9C" + text + "\xE2\x80\x9D"; }

void ModalDialog::Setup(const char* message, std::function<void(int32_t)> callback) {
    ModalTurns& turns = EditorUI::Get().GetModalTurns();
    // Closed from outside: what waited went with it.
    if (!open) {
        for (const Alert& alert : m_alerts) turns.EndTurn(alert.ticket);
        m_alerts.clear();
    }
    if (m_alerts.size() >= kMostWaiting) {
        // Full: an alert repeating the one before it, which would go unseen
        // once that one is answered, gives up its place first.
        for (size_t i = m_alerts.size() - 1; i > 0; --i)
            if (Repeats(m_alerts[i], m_alerts[i - 1])) {
                turns.EndTurn(m_alerts[i].ticket);
                m_alerts.erase(m_alerts.begin() + static_cast<std::ptrdiff_t>(i));
            }
    }
    // A question always waits its turn: its answer carries on a command (a
    // save's "Replace"), which would otherwise stop unseen.
    m_dropping = !callback && m_alerts.size() >= kMostWaiting;
    if (m_dropping) {
        PL_LOG("An alert was not shown, as %zu wait before it: %s", m_alerts.size(), message ? message : "");
        m_dropped = Alert();
        return;
    }
    Alert alert;
    alert.message = message ? message : "";
    alert.callback = std::move(callback);
    alert.ticket = turns.NewTicket();
    m_alerts.push_back(std::move(alert));
}

bool ModalDialog::Repeats(const Alert& later, const Alert& earlier) {
    return !later.callback && !earlier.callback && later.message == earlier.message &&
           later.detail == earlier.detail && later.text == earlier.text && later.buttons == earlier.buttons;
}

ModalDialog::Alert& ModalDialog::Shaped() { return m_dropping || m_alerts.empty() ? m_dropped : m_alerts.back(); }

void ModalDialog::SetDetail(const char* text) { Shaped().detail = text ? text : ""; }

void ModalDialog::SetText(const char* text) { Shaped().text = text ? text : ""; }

void ModalDialog::AddButton(const char* label) { Shaped().buttons.emplace_back(label ? label : ""); }

const std::string& ModalDialog::GetMessage() const {
    static const std::string none;
    return m_alerts.empty() ? none : m_alerts.front().message;
}

const std::string& ModalDialog::GetDetail() const {
    static const std::string none;
    return m_alerts.empty() ? none : m_alerts.front().detail;
}

const std::string& ModalDialog::GetText() const {
    static const std::string none;
    return m_alerts.empty() ? none : m_alerts.front().text;
}

const std::vector<std::string>& ModalDialog::GetButtons() const {
    static const std::vector<std::string> none;
    return m_alerts.empty() ? none : m_alerts.front().buttons;
}

std::function<void(int32_t)> ModalDialog::Answered() {
    ModalTurns& turns = EditorUI::Get().GetModalTurns();
    Alert shown = std::move(m_alerts.front());
    m_alerts.pop_front();
    turns.EndTurn(shown.ticket);
    // The same words again, raised while they were up, tell nothing new.
    while (!m_alerts.empty() && Repeats(m_alerts.front(), shown)) {
        turns.EndTurn(m_alerts.front().ticket);
        m_alerts.pop_front();
    }
    open = !m_alerts.empty();
    return std::move(shown.callback);
}

namespace {
constexpr const char* kCopiedLine = "Copied: all of it is on the clipboard.";

// ImGui's formatting buffer holds 3 KiB: longer texts are drawn unformatted.
void WrappedText(const std::string& text) {
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

// Inside the text box's border and padding, beside its scroll bar.
float BoxInnerWidth(float width) {
    const ImGuiStyle& style = ImGui::GetStyle();
    return width - style.WindowPadding.x * 2.0f - style.ScrollbarSize;
}
} // namespace

const std::vector<std::pair<size_t, size_t>>& ModalDialog::Alert::LinesAt(float width) const {
    if (width == wrappedAt) return lines;
    wrappedAt = width;
    lines.clear();
    ImFont* font = ImGui::GetFont();
    const float scale = ImGui::GetFontSize() / font->FontSize;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* s = begin;
    for (;;) {
        const char* const newline = static_cast<const char*>(std::memchr(s, '\n', size_t(end - s)));
        const char* const lineEnd = newline ? newline : end;
        if (s == lineEnd) lines.emplace_back(size_t(s - begin), size_t(s - begin));
        while (s < lineEnd) {
            const char* eol = font->CalcWordWrapPositionA(scale, s, lineEnd, width);
            // At least one character a line, however narrow the box.
            if (eol <= s) {
                eol = s + 1;
                while (eol < lineEnd && (static_cast<unsigned char>(*eol) & 0xC0) == 0x80) ++eol;
            }
            lines.emplace_back(size_t(s - begin), size_t(eol - begin));
            s = eol;
            // A wrapped line starts at its next word.
            while (s < lineEnd && (*s == ' ' || *s == '\t')) ++s;
        }
        if (!newline) break;
        s = newline + 1;
    }
    return lines;
}

float ModalDialog::TextBoxHeight(float width) const {
    if (m_alerts.empty() || m_alerts.front().text.empty()) return 0.0f;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float lines = float(m_alerts.front().LinesAt(BoxInnerWidth(width)).size()) * ImGui::GetTextLineHeight();
    return std::min(lines, float(kTextLines) * ImGui::GetTextLineHeightWithSpacing()) + style.WindowPadding.y * 2.0f;
}

void ModalDialog::BeginPane(StageView&) {
    title = "Alert";
    // Behind another modal window the alert waits, unseen, for its turn;
    // those behind it keep their places in line.
    ModalTurns& turns = EditorUI::Get().GetModalTurns();
    m_myTurn = false;
    for (size_t i = 0; open && i < m_alerts.size(); ++i) {
        const bool turn = turns.TakeTurn(m_alerts[i].ticket);
        if (i == 0) m_myTurn = turn;
    }
    if (!m_myTurn) return;
    // Taller than the least height when the message and detail need it, so
    // the buttons never cover them; never taller than the window, where they
    // scroll above the buttons instead.
    const EditorUI& ui = EditorUI::Get();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float scale = ImGui::GetIO().FontGlobalScale;
    const float width = ui.FitSheetWidth(kWidth);
    const float wrap = 0.9f * (width - style.WindowPadding.x * 2.0f);
    auto textHeight = [&](ImFont* font, const std::string& text) {
        if (!font || text.empty()) return 0.0f;
        const float size = font->FontSize * scale;
        return font->CalcTextSizeA(size, FLT_MAX, wrap, text.c_str()).y + style.ItemSpacing.y;
    };
    ImFont* large = GetFont(Font::Large);
    const Alert& shown = m_alerts.front();
    const float row = ui.FitSheetRow().Height();
    float needed = row + textHeight(large ? large : ImGui::GetFont(), "MM " + GetMessage()) +
                   textHeight(ImGui::GetFont(), GetDetail()) + style.ItemSpacing.y;
    if (!shown.text.empty())
        needed += TextBoxHeight(wrap) + style.ItemSpacing.y + (shown.copied ? textHeight(ImGui::GetFont(), kCopiedLine) : 0.0f);
    const EditorUI::SheetPlace place = ui.PlaceSheet(ImVec2(width, std::max(kHeight, std::ceil(needed))), row);
    ImGui::SetNextWindowPos(place.pos);
    ImGui::SetNextWindowSize(place.size);
    if (!ImGui::IsPopupOpen(title.c_str())) ImGui::OpenPopup(title.c_str());
}

void ModalDialog::DrawWords(Alert& alert) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float avail = ImGui::GetContentRegionAvail().x;
    const float w = 0.9f * avail, indent = (avail - w) * 0.5f;
    if (indent > 0) ImGui::Indent(indent);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
    ImFont* large = GetFont(Font::Large);
    if (large) ImGui::PushFont(large);
    WrappedText(std::string(kGlyphWarning) + " " + alert.message);
    if (large) ImGui::PopFont();
    if (!alert.detail.empty()) WrappedText(alert.detail);
    ImGui::PopTextWrapPos();
    if (!alert.text.empty()) {
        // Wrapped to the box, and as long as it is: the box scrolls.
        // Only the lines in view are drawn: every line of a long text would
        // pass what one window's vertices may number.
        if (m_scrolledFor != alert.ticket) ImGui::SetNextWindowScroll(ImVec2(0.0f, 0.0f));
        ImGui::BeginChild("##_given", ImVec2(w, TextBoxHeight(w)), true);
        const auto& lines = alert.LinesAt(BoxInnerWidth(w));
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 0.0f));
        ImGuiListClipper clipper;
        clipper.Begin(int(lines.size()), ImGui::GetTextLineHeight());
        while (clipper.Step())
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
                ImGui::TextUnformatted(alert.text.data() + lines[size_t(i)].first,
                                       alert.text.data() + lines[size_t(i)].second);
        clipper.End();
        ImGui::PopStyleVar();
        ImGui::EndChild();
        UiProbe::Record("text box", "Alert/Text", ImGui::GetItemID(),
                        ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
        if (alert.copied) {
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
            WrappedText(kCopiedLine);
            ImGui::PopTextWrapPos();
        }
    }
    if (indent > 0) ImGui::Unindent(indent);
}

int ModalDialog::KeyAnswer(const Alert& alert) {
    const ModalTurns& turns = EditorUI::Get().GetModalTurns();
    const auto pressed = [&](ImGuiKey key) { return turns.KeyAnswers(alert.ticket, key); };
    if (pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter)) return 0;
    if (!pressed(ImGuiKey_Escape)) return -1;
    const std::vector<std::string>& buttons = alert.buttons;
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == "Cancel") return int(i);
    return buttons.size() == 1 ? 0 : -1;
}

void ModalDialog::UpdatePane(StageView&) {
    if (!m_myTurn) return;
    // The popup itself never scrolls: its words do, above the buttons.
    const EditorUI::SheetRow row = EditorUI::Get().FitSheetRow();
    if (!EditorUI::BeginSheetPopup(title.c_str(), row,
                                   ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse))
        return;
    Alert& alert = m_alerts.front();
    EditorUI::Get().GetModalTurns().DrawnIfSeen(alert.ticket);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float rowY = ImGui::GetWindowHeight() - row.padding - row.buttonHeight;
    // Each alert opens at the start of its words and of its text. The same
    // windows for every alert: the wheel turned just after an answer goes on
    // to the window it turned, which would be gone with the alert.
    const float wordsHeight = rowY - style.ItemSpacing.y - ImGui::GetCursorPosY();
    if (wordsHeight >= 1.0f) {
        if (m_scrolledFor != alert.ticket) ImGui::SetNextWindowScroll(ImVec2(0.0f, 0.0f));
        if (ImGui::BeginChild("##_words", ImVec2(0.0f, wordsHeight))) {
            DrawWords(alert);
            m_scrolledFor = alert.ticket;
        }
        ImGui::EndChild();
    }

    std::vector<std::string>& buttons = alert.buttons;
    if (buttons.empty()) buttons.emplace_back("OK");
    const int count = int(buttons.size());
    const float rowX = ImGui::GetCursorPosX(), rowWidth = ImGui::GetContentRegionAvail().x;
    // Narrower only in a window too narrow for the row: every button stays
    // on the screen.
    const int inRow = count + (alert.text.empty() ? 0 : 1);
    const float buttonWidth = EditorUI::FitButtonWidth(kButtonWidth, inRow);
    const float total = (style.ItemSpacing.x + buttonWidth) * float(count - 1) + buttonWidth;
    ImGui::SetCursorPosY(rowY);
    if (!alert.text.empty()) {
        // At the left of the row: it answers nothing, and the alert stays.
        if (ImGui::Button(alert.copied ? "Copied###_copy" : "Copy###_copy", ImVec2(buttonWidth, row.buttonHeight))) {
            ImGui::SetClipboardText(alert.text.c_str());
            alert.copied = true;
        }
        UiProbe::Record("button", "Alert/Copy", ImGui::GetItemID(),
                        ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
        ImGui::SameLine();
    }
    ImGui::SetCursorPosX(rowX + rowWidth - total);
    // The first-added button sits at the right edge. The callback runs after
    // the loop: it may show another alert.
    int pressed = -1;
    for (int i = count - 1; i >= 0; --i) {
        if (ImGui::Button(buttons[size_t(i)].c_str(), ImVec2(buttonWidth, row.buttonHeight)) &&
            EditorUI::Get().GetModalTurns().ClickAnswers(alert.ticket))
            pressed = i;
        UiProbe::Record("button", "Alert/" + buttons[size_t(i)], ImGui::GetItemID(),
                        ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
        if (i > 0) ImGui::SameLine();
    }
    if (pressed < 0) pressed = KeyAnswer(alert);
    RecordWindow();
    std::function<void(int32_t)> callback;
    if (pressed >= 0) {
        callback = Answered();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
    if (pressed >= 0 && callback) callback(pressed);
}

} // namespace PL

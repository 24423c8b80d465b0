/*
 * Shows the log-in window as a modal popup drawn anew each frame, with its picture, words and
 * buttons chosen from what the account reports at that moment. BeginPane takes the turn among
 * modal windows, then places and opens the popup; UpdatePane fills it and relies on the turn taken
 * there, so BeginPane has to run first. A button press only makes a request, and its result shows
 * when a later frame asks the account again. Between frames the pane remembers the typed fields,
 * its turn and whether the preferences still need saving.
 */
#include "editor/ui/LoginPane.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "editor/core/GenerationCommands.h"
#include "editor/ui/AboutPane.h"
#include "editor/ui/EditorPalette.h"
#include "editor/ui/UiProbe.h"
#include "editor/ui/WideText.h"
#include "editor/ui/imgui_plotloom.h"

namespace PL {

namespace {
constexpr int kMonkeyA = 7, kMonkeyB = 8;

void Centred(const char* text, const char* wholeLine = nullptr) {
    const float width = ImGui::CalcTextSize(wholeLine ? wholeLine : text).x;
    ImGui::SetCursorPosX((ImGui::GetWindowContentRegionMax().x - width) * 0.5f);
    ImGui::TextUnformatted(text);
}
} // namespace

void LoginPane::BeginPane(StageView&) {
    // Behind another modal window it waits for its turn.
    m_myTurn = m_place.Take(open);
    if (!m_myTurn) return;
    const ImVec2 centre = EditorUI::Get().GetHostCentre();
    ImGui::SetNextWindowPos(ImVec2(centre.x - kWidth * 0.5f, centre.y - kHeight * 0.5f));
    ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
    // The title is the popup's ID here and in BeginPopupModal: both must use the same string, or
    // the popup opened is never the one drawn.
    if (open && !ImGui::IsPopupOpen(title.c_str())) ImGui::OpenPopup(title.c_str());
}

void LoginPane::UpdatePane(StageView&) {
    if (!m_myTurn) return;
    // False means the popup is not showing, so the turn is given up for other windows. EndPopup
    // must not be called on this path.
    if (!ImGui::BeginPopupModal(title.c_str(), nullptr,
                                ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar | kWindowNoDocking)) {
        open = false;
        m_place.Leave();
        return;
    }
    m_place.DrawnIfSeen();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec4 link = EditorPalette::GetColor(11);
    // Both states are read once, so a click further down cannot change them mid-frame and leave
    // BeginDisabled without its EndDisabled.
    const bool loggedIn = Account_is_logged_in();
    const bool busy = Account_is_logging_in();
    ImGui::SetCursorPos(ImVec2(ImGui::GetWindowWidth() * 0.5f - 50.0f, 48.0f));
    DrawPopupPicture(loggedIn ? kMonkeyB : kMonkeyA);
    ImGui::NewLine();

    if (busy) {
        Centred("Logging in...");
        // Set here too, so a log-in that this window's button did not start also ends in a save.
        m_saveAfterLogin = true;
    } else if (loggedIn) {
        // The password is not kept once it did its work.
        m_password[0] = 0;
        char line[128], whole[160];
        const bool subscribed = Account_has_subscription();
        const char* more = subscribed ? "Add more credits." : "Add credits!";
        if (subscribed)
            std::snprintf(line, sizeof line, "Logged in.  %d Credits Available.", Account_get_credits());
        else
            std::snprintf(line, sizeof line, "Logged in.  No subscription found.");
        std::snprintf(whole, sizeof whole, "%s %s", line, more);
        Centred(line, whole);
        if (TextLink(more, true, false, link)) OpenSite("account.site", "/dashboard");
        if (m_saveAfterLogin) {
            m_saveAfterLogin = false;
            EditorUI::Get().SavePrefs();
        }
    } else {
        Centred("Logged out.");
    }
    ImGui::NewLine();

    const bool disabled = loggedIn || busy;
    if (disabled) ImGui::BeginDisabled();
    const float avail = ImGui::GetContentRegionAvail().x;
    // Takes 20 off each side, then gives each field 45% of the rest and the gap 10%: 584 available
    // makes fields of 244.8 and a gap of 54.4.
    const float w = (avail - 40.0f) * 0.45f;
    const float gap = avail - 2.0f * w - 40.0f;
    ImGui::Indent(20.0f);
    ImGui::TextUnformatted("Sign in with your Plotloom ID:");
    ImGui::SetNextItemWidth(w);
    InputTextWithHintKeepingWide("##_Username", "Email", m_email, sizeof m_email);
    UiProbe::RecordLastItem("input", "##_Username");
    ImGui::SameLine(0.0f, gap);
    ImGui::SetNextItemWidth(w);
    InputTextWithHintKeepingWide("##_Password", "Password", m_password, sizeof m_password,
                                 ImGuiInputTextFlags_Password);
    UiProbe::RecordLastItem("input", "##_Password");
    if (TextLink("Create a new Plotloom ID...", false, false, link)) OpenSite("account.site", "/?signup");
    // The offset counts from the window's edge, hence the padding and indent: the link lines up
    // under the password field.
    ImGui::SameLine(gap + w + style.WindowPadding.x + 20.0f);
    if (TextLink("Forgot Plotloom ID or Password?", false, false, link)) OpenSite("account.site", "/?signup");
    ImGui::Unindent(20.0f);
    if (disabled) ImGui::EndDisabled();
    ImGui::NewLine();

    // A failed log-in says why; so does a failed credit view, spend or
    // renewal, logged in or not. Long words wrap beside the buttons.
    const char* message = nullptr;
    const char* error = Account_get_error();
    if (!busy && Account_has_login_error())
        message = Account_has_connection_error() ? "Connection Error: check internet connection."
                  : error[0]                      ? error
                                                  : "Username or password are incorrect.";
    else if (!busy && error[0])
        message = error;
    const float messageX = ImGui::GetCursorPosX() + 20.0f;
    const float wrapAt = ImGui::GetWindowContentRegionMax().x - 160.0f - 2.0f * style.ItemSpacing.x;
    // Measured before drawing, since a message of several lines has to move the whole row up to
    // fit.
    const float messageHeight = message ? ImGui::CalcTextSize(message, nullptr, false, wrapAt - messageX).y : 0.0f;
    // The last row stays inside the popup whatever the font size.
    ImGui::SetCursorPosY(std::min(ImGui::GetCursorPosY(), ImGui::GetWindowHeight() - style.WindowPadding.y -
                                                              std::max(ImGui::GetFrameHeight(), messageHeight)));

    if (message) {
        ImGui::SetCursorPosX(messageX);
        ImGui::PushStyleColor(ImGuiCol_Text, EditorPalette::GetColor(12));
        ImGui::PushTextWrapPos(wrapAt);
        ImGui::TextUnformatted(message);
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
        ImGui::SameLine();
        // A failed log-in has nothing to save; the next attempt sets this again.
        if (Account_has_login_error()) m_saveAfterLogin = false;
    }
    // Room for two buttons of 80 and the space between them, counted back from the right edge,
    // with or without a message before them.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - 160.0f - style.ItemSpacing.x);
    bool close = false;
    // Cancel only closes the window; it asks nothing of the account, so a log-in under way is not
    // stopped here.
    if (FramedButton("Cancel", ImVec2(80, 0))) close = true;
    UiProbe::RecordLastItem("button", "Cancel");
    ImGui::SameLine();
    if (loggedIn && !busy) {
        if (FramedButton("Sign Out", ImVec2(80, 0))) Account_request_logout();
        UiProbe::RecordLastItem("button", "Sign Out");
    } else {
        if (busy) ImGui::BeginDisabled();
        if (FramedButton("Sign In", ImVec2(80, 0))) {
            Account_request_login(m_email, m_password);
            // Set at once, in case the log-in ends before any frame sees it busy.
            m_saveAfterLogin = true;
        }
        UiProbe::RecordLastItem("button", "Sign In");
        if (busy) ImGui::EndDisabled();
    }
    // Comes after the other widgets because it moves the cursor to the middle of the window.
    if (busy) {
        const ImVec2 min = ImGui::GetWindowContentRegionMin(), max = ImGui::GetWindowContentRegionMax();
        ImGui::SetCursorPos(ImVec2((min.x + max.x) * 0.5f - 10.0f, (min.y + max.y) * 0.5f - 10.0f));
        Spinner("##spinner", 6, ImGui::GetColorU32(ImGuiCol_ButtonActive), 20.0f);
        UiProbe::RecordLastItem("spinner", "##spinner");
    }
    RecordWindow();
    if (close) {
        // Clearing open keeps BeginPane from opening the popup again next frame.
        open = false;
        m_place.Leave();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

} // namespace PL

/*
 * Draws the modal About popup and the two helpers it shares with other popups, one for links and
 * one for the picture. Each frame BeginPane asks m_place for a turn, and only with that turn does
 * it centre the window and open the popup. UpdatePane then draws the content, and gives the place
 * back when the popup is closed, by the button or otherwise.
 */
#include "editor/ui/AboutPane.h"

#include <imgui.h>

#include <set>

#include "editor/core/GenerationCommands.h"
#include "editor/ui/EditorPalette.h"
#include "editor/ui/UiProbe.h"
#include "editor/ui/imgui_plotloom.h"
#include "engine/core/Log.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/UIRenderer.h"

namespace PL {

namespace {
constexpr int kMonkeyB = 8;
} // namespace

const char* GetEditorVersion() { return "0.1.50"; }

void OpenSite(const char* setting, const std::string& path) {
    const char* site = Account_get_site(setting);
    if (!site || !*site) {
        static std::set<std::string> logged;
        // insert().second is true only the first time a setting is added, so a link clicked ten
        // times logs one line, while a different setting still gets its own.
        if (logged.insert(setting).second) PL_LOG("The link goes nowhere: the setting %s is not set.", setting);
        return;
    }
    std::string address = site;
    // Drops one slash when both sides have one: "site/" and "/page" give "site/page". No slash is
    // added when both lack one, so "site" and "page" would give "sitepage".
    if (!path.empty() && !address.empty() && address.back() == '/' && path.front() == '/') address.pop_back();
    Open_URL((address + path).c_str());
}

void DrawPopupPicture(int icon) {
    const TextureRecord& picture = EditorUI::Get().GetIcon(icon);
    // Without a texture an empty item of the same size is laid out, so whatever the caller places
    // by the picture's size stays where it was.
    if (picture.texture == TextureRecord::kNone) {
        ImGui::Dummy(ImVec2(100, 96));
        return;
    }
    gpu::TextureHandle handle;
    handle.idx = picture.texture;
    ImGui::Image(ToImTextureID(MakeUITextureId(handle, true)), ImVec2(100, 96));
    UiProbe::RecordLastItem("image", "popup picture");
}

void AboutPane::BeginPane(StageView&) {
    // Behind another modal window it waits for its turn.
    m_myTurn = m_place.Take(open);
    if (!m_myTurn) return;
    const ImVec2 centre = EditorUI::Get().GetHostCentre();
    // Set on every frame without a condition, so the popup stays centred when the host window
    // moves or changes size. A centre of (800, 450) puts the corner at (550, 350).
    ImGui::SetNextWindowPos(ImVec2(centre.x - kWidth * 0.5f, centre.y - kHeight * 0.5f));
    ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
    if (open && !ImGui::IsPopupOpen(title.c_str())) ImGui::OpenPopup(title.c_str());
}

void AboutPane::UpdatePane(StageView&) {
    if (!m_myTurn) return;
    // A false result means the popup is no longer open, so the pane's own state has to follow it
    // and the place is released. EndPopup must not be called on this path.
    if (!ImGui::BeginPopupModal(title.c_str(), nullptr,
                                ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar | kWindowNoDocking)) {
        open = false;
        m_place.Leave();
        return;
    }
    m_place.DrawnIfSeen();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 at = ImGui::GetCursorPos();
    DrawPopupPicture(kMonkeyB);
    // Going back to the saved cursor puts the text beside the picture instead of below it. The
    // indent clears the picture's 100 pixels plus three paddings: 112 with a padding of 4.
    ImGui::SetCursorPos(at);
    const float indent = 100.0f + 3.0f * style.FramePadding.x;
    ImGui::Indent(indent);
    if (ImFont* large = GetFont(Font::Large)) ImGui::PushFont(large);
    ImGui::TextUnformatted("PLOTLOOM");
    // Uses the same test as the push above, so the font stack stays balanced when there is no
    // large font.
    if (GetFont(Font::Large)) ImGui::PopFont();
    ImGui::Text("Version %s", GetEditorVersion());
    ImGui::NewLine();
    const ImVec4 link = EditorPalette::GetColor(11);
    // A link without an address is plain text.
    ImGui::TextUnformatted("Made by");
    const char* maker = Account_get_site("about.maker_site");
    if (maker && *maker) {
        if (TextLink("the Plotloom authors", true, true, link)) OpenSite("about.maker_site", "");
    } else {
        ImGui::SameLine(0.0f, style.ItemInnerSpacing.x);
        ImGui::TextUnformatted("the Plotloom authors");
        ImGui::SameLine(0.0f, 0.0f);
    }
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::TextUnformatted(".");
    ImGui::TextUnformatted("For more information, ");
    const char* product = Account_get_site("about.product_site");
    if (product && *product) {
        if (TextLink("check out the Plotloom web site.", true, false, link)) OpenSite("about.product_site", "");
    } else {
        ImGui::SameLine(0.0f, style.ItemInnerSpacing.x);
        ImGui::TextUnformatted("check out the Plotloom web site.");
    }
    ImGui::Unindent(indent);
    ImGui::NewLine();
    const ImVec2 cursor = ImGui::GetCursorPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // Measures back from the bottom right corner by the button's 80 x 25 and one item spacing.
    // With 484 pixels free and a spacing of 8, the button starts 396 to the right.
    ImGui::SetCursorPos(ImVec2(cursor.x + avail.x - 80.0f - style.ItemSpacing.x,
                               cursor.y + avail.y - 25.0f - style.ItemSpacing.y));
    const bool ok = FramedButton("OK!", ImVec2(80, 25));
    UiProbe::RecordLastItem("button", "OK!");
    RecordWindow();
    if (ok) {
        open = false;
        m_place.Leave();
        // Works on the popup being drawn, so it has to come before EndPopup.
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

} // namespace PL

#include "platform/os/Panels_ImGui.h"

#include <dirent.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "editor/ui/EditorUI.h"
#include "editor/ui/ModalDialog.h"
#include "editor/ui/UiProbe.h"
#include "editor/ui/WideText.h"
#include "engine/core/FileSystem_Base.h"
#include "engine/core/GenericStorage.h"
#include "platform/os/PlatformLayer.h"

namespace PL {

namespace {
constexpr const char* kPanelTitle = "##FilePanel";
constexpr const char* kSheetTitle = "##SaveChangesSheet";
// The panel's message shows this many lines at most, then scrolls.
constexpr float kMessageLines = 4.0f;

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Cut, where the text is longer than the field, before a whole character.
void CopyField(char* field, size_t size, const std::string& text) {
    size_t n = std::min(text.size(), size - 1);
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// Kept across panels, as a native panel remembers where it was.
std::string& LastFolder() {
    static std::string folder;
    return folder;
}
} // namespace

std::vector<Panels_ImGui::Entry> Panels_ImGui::List(const std::string& folder, const PanelRequest& request) {
    std::vector<Entry> entries;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return entries;
    while (const dirent* item = ::readdir(dir)) {
        if (item->d_name[0] == '.') continue;
        Entry entry;
        entry.name = item->d_name;
        // Looked at from the folder, not by its path: an entry whose path is
        // longer than the system takes still shows as what it is.
        struct stat info {};
        entry.folder = ::fstatat(::dirfd(dir), item->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        const bool files = request.kind == PanelRequest::kSave || !request.chooseFolders;
        if (!entry.folder && (!files || !PanelAllowsFile(entry.name, request))) continue;
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return CompareNatural(a.name, b.name) < 0; });
    return entries;
}

bool Panels_ImGui::SetFolder(const std::string& path) {
    std::string folder = NormalisePath(path);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty()) folder.push_back('/');
    // Shown and used whole, or not at all.
    if (std::string refused = PathRefusal(folder); !refused.empty()) {
        m_error = std::move(refused);
        m_confirmReplace.clear();
        return false;
    }
    m_folder = folder;
    LastFolder() = folder;
    m_entries = List(folder, m_request);
    m_selected = -1;
    m_error.clear();
    CopyField(m_pathField, sizeof m_pathField, folder);
    // Wherever the author went, the name typed next is the file's.
    if (m_request.kind == PanelRequest::kSave) m_focusName = true;
    return true;
}

void Panels_ImGui::RunPanel(const PanelRequest& request, PanelCompletion completion) {
    if (IsOpen()) {
        if (completion) completion(kCancel, {});
        return;
    }
    m_request = request;
    m_panelCompletion = std::move(completion);
    m_panelOpen = true;
    m_panelTicket = EditorUI::Get().GetModalTurns().NewTicket();
    m_makingFolder = false;
    // A save panel is there to be given a name: its field has the keys.
    m_focusName = request.kind == PanelRequest::kSave;
    m_confirmReplace.clear();
    m_nameField[0] = 0;
    std::string start = request.folder;
    if (start.empty() || !IsFolder(start)) start = LastFolder();
    if (start.empty() || !IsFolder(start)) start = HomeFolder();
    if (start.empty()) start.push_back('/');
    SetFolder(start);
}

void Panels_ImGui::RunSheet(const SheetRequest& request, SheetCompletion completion) {
    if (IsOpen()) {
        if (completion) completion(request.cancelResponse);
        return;
    }
    m_sheet = request;
    m_sheetCompletion = std::move(completion);
    m_sheetOpen = true;
    m_sheetTicket = EditorUI::Get().GetModalTurns().NewTicket();
}

void Panels_ImGui::Finish(int32_t response, const std::string& path) {
    m_panelOpen = false;
    EditorUI::Get().GetModalTurns().EndTurn(m_panelTicket);
    m_panelTicket = 0;
    ImGui::CloseCurrentPopup();
    PanelCompletion completion = std::move(m_panelCompletion);
    m_panelCompletion = nullptr;
    if (completion) completion(response, path);
}

bool Panels_ImGui::MakeNewFolder() {
    const std::string name = m_newFolderField;
    if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') {
        m_error = "That is not a folder name.";
        return false;
    }
    const std::string path = Join(m_folder, name);
    if (std::string refused = PathRefusal(path); !refused.empty()) {
        m_error = std::move(refused);
        return false;
    }
    if (::mkdir(path.c_str(), 0755) != 0) {
        m_error = "Unable to create the folder: " + std::string(std::strerror(errno));
        return false;
    }
    m_makingFolder = false;
    m_newFolderField[0] = 0;
    if (m_request.kind == PanelRequest::kSave) {
        // The file goes into the folder just made.
        SetFolder(path);
        return true;
    }
    // Shown selected, so that OK chooses it and not the folder around it.
    SetFolder(m_folder);
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].folder && m_entries[i].name == name) m_selected = int(i);
    return true;
}

void Panels_ImGui::Accept() {
    // A folder name typed but not yet made is made, then taken.
    if (m_makingFolder && m_newFolderField[0] && !MakeNewFolder()) return;
    const Entry* selected =
        m_selected >= 0 && size_t(m_selected) < m_entries.size() ? &m_entries[size_t(m_selected)] : nullptr;
    if (m_request.kind == PanelRequest::kSave) {
        const SaveTarget target = ResolveSaveTarget(m_folder, m_pathField, m_nameField, m_request);
        if (target.kind == SaveTarget::kRefused) {
            m_error = target.message;
            m_confirmReplace.clear();
            return;
        }
        if (target.kind == SaveTarget::kFolder) {
            // A name that was a folder path has been followed; a plain name stays.
            if (std::strchr(m_nameField, '/') || IsFolder(Join(m_folder, m_nameField))) m_nameField[0] = 0;
            SetFolder(target.path);
            return;
        }
        const std::string& path = target.path;
        // The panel shows the folder the file goes in and the name alone, so
        // a second OK (to replace) means the same file.
        const size_t slash = path.rfind('/');
        const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
        if (folder != m_folder) SetFolder(folder);
        CopyField(m_nameField, sizeof m_nameField, path.substr(slash + 1));
        struct stat info {};
        // Asked below; OK again replaces, once the question has been on the
        // screen.
        if (::stat(path.c_str(), &info) == 0 && (m_confirmReplace != path || !m_confirmSeen)) {
            if (m_confirmReplace != path) m_confirmSeen = false;
            m_confirmReplace = path;
            return;
        }
        Finish(kOK, path);
        return;
    }
    if (m_request.chooseFolders) {
        // A folder typed in the path field counts without Enter.
        if (m_pathField[0] && m_folder != m_pathField) {
            const std::string typed = m_pathField[0] == '/' ? std::string(m_pathField) : Join(m_folder, m_pathField);
            m_error = FolderRefusal(typed, m_pathField);
            if (!m_error.empty() || !SetFolder(typed)) return;
            selected = nullptr;
        }
        const std::string chosen = selected && selected->folder ? Join(m_folder, selected->name) : m_folder;
        m_error = PathRefusal(chosen);
        if (m_error.empty()) Finish(kOK, chosen);
        return;
    }
    if (!selected) return;
    const std::string chosen = Join(m_folder, selected->name);
    if (selected->folder) {
        SetFolder(chosen);
        return;
    }
    m_error = PathRefusal(chosen);
    if (m_error.empty()) Finish(kOK, chosen);
}

void Panels_ImGui::Reset() {
    ModalTurns& turns = EditorUI::Get().GetModalTurns();
    turns.EndTurn(m_panelTicket);
    turns.EndTurn(m_sheetTicket);
    m_panelTicket = m_sheetTicket = 0;
    m_panelOpen = m_sheetOpen = false;
    m_panelCompletion = nullptr;
    m_sheetCompletion = nullptr;
}

void Panels_ImGui::Update() {
    // Behind an alert or another modal window each waits, unseen, for its turn.
    ModalTurns& turns = EditorUI::Get().GetModalTurns();
    const bool panelTurn = m_panelOpen && turns.TakeTurn(m_panelTicket);
    const bool sheetTurn = m_sheetOpen && turns.TakeTurn(m_sheetTicket);
    if (panelTurn) DrawPanel();
    else if (sheetTurn) DrawSheet();
}

void Panels_ImGui::DrawPanel() {
    if (!ImGui::IsPopupOpen(kPanelTitle)) ImGui::OpenPopup(kPanelTitle);
    // In the middle of the window, inside it however small: at least as
    // tall as its row of buttons, which keeps the panel's foot while what
    // is above it gives up its room (the list first).
    EditorUI& ui = EditorUI::Get();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const EditorUI::SheetRow sheetRow = ui.FitSheetRow();
    const ImVec2 size(std::max(1.0f, std::min(640.0f, display.x - 40.0f)),
                      std::max(std::min(440.0f, display.y - 40.0f), sheetRow.Height()));
    ImGui::SetNextWindowSize(size);
    ImGui::SetNextWindowPos(ImFloor(ImVec2((display.x - size.x) * 0.5f, (display.y - size.y) * 0.5f)));
    // It never scrolls itself, not even to a field given the keys below its
    // room: its list and message do.
    ImGui::SetNextWindowScroll(ImVec2(0.0f, 0.0f));
    if (!EditorUI::BeginSheetPopup(kPanelTitle, sheetRow,
                                   ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse))
        return;
    ModalTurns& turns = ui.GetModalTurns();
    turns.DrawnIfSeen(m_panelTicket);
    const bool seen = !ImGui::GetCurrentWindowRead()->Hidden;
    const ImGuiStyle& style = ImGui::GetStyle();
    // What lies above the row of buttons is cut where the row begins: in a
    // window too small for all of it, nothing covers a button or takes its
    // click.
    const float rowY = ImGui::GetWindowHeight() - sheetRow.padding - sheetRow.buttonHeight;
    const ImVec2 corner = ImGui::GetWindowPos();
    ImGui::PushClipRect(corner, ImVec2(corner.x + ImGui::GetWindowWidth(), corner.y + rowY - style.ItemSpacing.y),
                        true);
    // The replace question stands while the panel shows the file it asked
    // about; gone into another folder or given another name, Save writes
    // elsewhere, which it would not say.
    if (!m_confirmReplace.empty() && m_confirmReplace != Join(m_folder, m_nameField)) m_confirmReplace.clear();
    // Enter taken by a field (the folder field, the new folder's name) is
    // that field's alone: it does not also press OK.
    bool enterTaken = false;
    ImGui::TextUnformatted(m_request.message.c_str());
    const bool up = ImGui::Button("Up");
    UiProbe::RecordLastItem("button", "panel:Up");
    if (up) {
        const size_t slash = m_folder.rfind('/');
        SetFolder(slash == 0 || slash == std::string::npos ? "/" : m_folder.substr(0, slash));
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-1.0f);
    if (InputTextKeepingWide("##path", m_pathField, sizeof m_pathField, ImGuiInputTextFlags_EnterReturnsTrue)) {
        enterTaken = true;
        const std::string typed = m_pathField[0] == '/' ? std::string(m_pathField) : Join(m_folder, m_pathField);
        m_error = FolderRefusal(m_pathField[0] ? typed : std::string(), m_pathField);
        if (m_error.empty()) SetFolder(typed);
    }
    UiProbe::RecordLastItem("input", "panel:folder");
    const char* okLabel = !m_request.prompt.empty() ? m_request.prompt.c_str()
                          : m_request.kind == PanelRequest::kSave ? "Save"
                                                                  : "Open";
    // The replace question names the file whole, wherever it is: what it
    // asks about is never only a name that another folder may hold too. A
    // link is written through, so the file it leads to is the one named.
    const auto currentMessage = [&] {
        if (m_confirmReplace.empty()) return m_error;
        const std::string replaced = FollowLinks(m_confirmReplace);
        return std::string("Press ") + okLabel + " again to replace the existing file " + Quoted(replaced) +
               (replaced == m_confirmReplace ? std::string() : " (through the link " + Quoted(m_confirmReplace) + ")") +
               ".";
    };
    // The message wraps, up to a few lines that then scroll (a path may be
    // 4,095 bytes long), the list giving up the room. The rows below the
    // list keep their places whatever they show, so a button stays where
    // the pointer last saw it.
    std::string message = currentMessage();
    const float line = ImGui::GetTextLineHeight();
    const float width = ImGui::GetContentRegionAvail().x;
    const float wrapped = ImGui::CalcTextSize(message.c_str(), message.c_str() + message.size(), false, width).y;
    const bool scrolls = wrapped > kMessageLines * line + 0.5f;
    const float messageHeight = std::max(line, std::min(wrapped, kMessageLines * line));
    const float row = ImGui::GetFrameHeightWithSpacing();
    const float footer = row * (m_request.kind == PanelRequest::kSave ? 3.0f : 2.0f) + ImGui::GetStyle().ItemSpacing.y +
                         messageHeight - line;
    // No room left for the list in a small window: it is the first to go.
    const bool listed = ImGui::GetContentRegionAvail().y - footer >= 1.0f;
    if (listed && ImGui::BeginChild("##entries", ImVec2(0, -footer), true)) {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const Entry& entry = m_entries[i];
            const std::string label = (entry.folder ? "[" + entry.name + "]" : entry.name) + "##" + std::to_string(i);
            const bool clicked =
                ImGui::Selectable(label.c_str(), m_selected == int(i), ImGuiSelectableFlags_AllowDoubleClick);
            UiProbe::RecordLastItem("row", "panel:" + entry.name);
            if (clicked) {
                m_selected = int(i);
                if (m_request.kind == PanelRequest::kSave && !entry.folder)
                    CopyField(m_nameField, sizeof m_nameField, entry.name);
                if (ImGui::IsMouseDoubleClicked(0)) {
                    if (entry.folder) {
                        SetFolder(Join(m_folder, entry.name));
                        break;
                    }
                    Accept();
                    if (!m_panelOpen) break;
                }
            }
        }
    }
    if (listed) ImGui::EndChild();
    if (!m_panelOpen) {
        ImGui::PopClipRect();
        ImGui::EndPopup();
        return;
    }
    if (m_request.kind == PanelRequest::kSave) {
        ImGui::SetNextItemWidth(300.0f);
        if (m_focusName) {
            ImGui::SetKeyboardFocusHere();
            m_focusName = false;
        }
        // The hint and the replace question were about the name before.
        if (InputTextKeepingWide("Name", m_nameField, sizeof m_nameField)) {
            m_error.clear();
            m_confirmReplace.clear();
        }
        UiProbe::RecordLastItem("input", "panel:name");
    }
    // At least one line for the message, kept when there is none. One that
    // came in this frame (a click in the list, a name typed) shows in the
    // room its predecessor left, scrolling if it must, until the next frame.
    const bool changed = currentMessage() != message;
    if (changed) message = currentMessage();
    ImGui::BeginChild("##message", ImVec2(0, messageHeight), false,
                      scrolls || changed ? 0 : ImGuiWindowFlags_NoScrollbar);
    // A new message is read from its start.
    if (message != m_messageShown) ImGui::SetScrollY(0.0f);
    m_messageShown = message;
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(message.c_str(), message.c_str() + message.size());
    ImGui::PopTextWrapPos();
    ImGui::EndChild();
    UiProbe::RecordLastItem("text", "panel:message");
    // The replace question is asked once it is on the screen, not cut off
    // in a small window.
    if (!m_confirmReplace.empty() && !m_confirmSeen && seen && ImGui::IsItemVisible()) {
        m_confirmSeen = true;
        m_confirmSeenAt = ModalTurns::MarkInput();
    }
    ImGui::PopClipRect();
    ImGui::SetCursorPosY(std::min(ImGui::GetCursorPosY(), rowY));
    // Narrower only in a window too narrow for the row: OK and Cancel stay
    // on the screen, New Folder giving up its room first.
    const float buttonWidth = EditorUI::FitButtonWidth(100.0f, 3);
    const ImVec2 buttonSize(buttonWidth, sheetRow.buttonHeight);
    const float buttonsX = ImGui::GetWindowContentRegionMax().x - 2.0f * buttonWidth - style.ItemSpacing.x;
    const float leftWidth = std::max(1.0f, buttonsX - ImGui::GetCursorPosX() - style.ItemSpacing.x);
    if (m_request.allowNewFolders) {
        if (m_makingFolder) {
            ImGui::SetNextItemWidth(std::min(200.0f, leftWidth));
            if (m_focusNewFolder) {
                ImGui::SetKeyboardFocusHere();
                m_focusNewFolder = false;
            }
            if (InputTextWithHintKeepingWide("##newfolder", "Folder name", m_newFolderField, sizeof m_newFolderField,
                                             ImGuiInputTextFlags_EnterReturnsTrue)) {
                enterTaken = true;
                MakeNewFolder();
            }
            UiProbe::RecordLastItem("input", "panel:new folder name");
        } else {
            const float natural = ImGui::CalcTextSize("New Folder").x + style.FramePadding.x * 2.0f;
            const bool clicked =
                ImGui::Button("New Folder", ImVec2(std::min(natural, leftWidth), sheetRow.buttonHeight));
            UiProbe::RecordLastItem("button", "panel:New Folder");
            if (clicked) {
                m_makingFolder = true;
                m_focusNewFolder = true;
                m_newFolderField[0] = 0;
            }
        }
        ImGui::SameLine();
    }
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), buttonsX));
    const bool typing = ImGui::IsAnyItemActive();
    // A click, as a Return, that came before the panel or its replace
    // question was on the screen was meant for what lay there then.
    const bool okClicked = ImGui::Button(okLabel, buttonSize) && turns.ClickAnswers(m_panelTicket) &&
                           (m_confirmReplace.empty() || (m_confirmSeen && ModalTurns::ClickedSince(m_confirmSeenAt)));
    UiProbe::RecordLastItem("button", std::string("panel:") + okLabel);
    // A Return that came before the panel, or its replace question, was on
    // the screen was meant for what the author saw then.
    const bool enter =
        !typing && !enterTaken && turns.KeyAnswers(m_panelTicket, ImGuiKey_Enter) &&
        (m_confirmReplace.empty() || (m_confirmSeen && ModalTurns::PressedSince(ImGuiKey_Enter, m_confirmSeenAt)));
    if (okClicked || enter) Accept();
    ImGui::SameLine();
    const bool cancelClicked = m_panelOpen && ImGui::Button("Cancel", buttonSize);
    UiProbe::RecordLastItem("button", "panel:Cancel");
    if (m_panelOpen && (cancelClicked || turns.KeyAnswers(m_panelTicket, ImGuiKey_Escape))) Finish(kCancel, {});
    ImGui::EndPopup();
}

void Panels_ImGui::DrawSheet() {
    if (!ImGui::IsPopupOpen(kSheetTitle)) ImGui::OpenPopup(kSheetTitle);
    // Hung from the top like an alert, clear of the scene it asks about; as
    // tall as its words, and no taller than the window, where they scroll
    // above the buttons.
    const EditorUI& ui = EditorUI::Get();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float width = ui.FitSheetWidth(420.0f);
    // The words wrap 20 short of the right edge.
    const float wrap = std::max(1.0f, width - style.WindowPadding.x - 20.0f);
    auto textHeight = [&](const std::string& text) {
        return ImGui::CalcTextSize(text.c_str(), nullptr, false, wrap).y + style.ItemSpacing.y;
    };
    const EditorUI::SheetRow row = ui.FitSheetRow();
    const float needed = row.Height() + textHeight(m_sheet.message) + textHeight(m_sheet.informative);
    const EditorUI::SheetPlace place = ui.PlaceSheet(ImVec2(width, std::ceil(needed)), row.Height());
    ImGui::SetNextWindowPos(place.pos);
    ImGui::SetNextWindowSize(place.size);
    if (!EditorUI::BeginSheetPopup(kSheetTitle, row,
                                   ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse))
        return;
    EditorUI::Get().GetModalTurns().DrawnIfSeen(m_sheetTicket);
    const float rowY = ImGui::GetWindowHeight() - row.padding - row.buttonHeight;
    const float wordsHeight = rowY - style.ItemSpacing.y - ImGui::GetCursorPosY();
    if (wordsHeight >= 1.0f) {
        // Each question opens at the start of its words.
        if (ImGui::IsWindowAppearing()) ImGui::SetNextWindowScroll(ImVec2(0.0f, 0.0f));
        if (ImGui::BeginChild("##words", ImVec2(0.0f, wordsHeight))) {
            // Unformatted: ImGui's formatting buffer holds 3 KiB, and a path
            // may be longer.
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::min(wrap, ImGui::GetContentRegionAvail().x));
            ImGui::TextUnformatted(m_sheet.message.c_str());
            ImGui::TextUnformatted(m_sheet.informative.c_str());
            ImGui::PopTextWrapPos();
        }
        ImGui::EndChild();
    }
    ImGui::SetCursorPosY(rowY);
    // Narrower only in a window too narrow for the row.
    const float buttonWidth = EditorUI::FitButtonWidth(100.0f, int(std::max<size_t>(m_sheet.buttons.size(), 1)));
    int32_t response = -1;
    for (size_t i = 0; i < m_sheet.buttons.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        if (ImGui::Button(m_sheet.buttons[i].c_str(), ImVec2(buttonWidth, row.buttonHeight)) &&
            EditorUI::Get().GetModalTurns().ClickAnswers(m_sheetTicket))
            response = kFirstButton + int32_t(i);
        UiProbe::RecordLastItem("button", "sheet:" + m_sheet.buttons[i]);
    }
    if (response < 0 && EditorUI::Get().GetModalTurns().KeyAnswers(m_sheetTicket, ImGuiKey_Escape))
        response = m_sheet.cancelResponse;
    if (response >= 0) {
        m_sheetOpen = false;
        EditorUI::Get().GetModalTurns().EndTurn(m_sheetTicket);
        m_sheetTicket = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
    if (response >= 0) {
        SheetCompletion completion = std::move(m_sheetCompletion);
        m_sheetCompletion = nullptr;
        if (completion) completion(response);
    }
}

} // namespace PL

#pragma once
// The SDL form of the panels: a modal file browser and the sheet, drawn with
// ImGui inside the frame's UI pass.
#include <climits>
#include <string>
#include <vector>

#include "editor/ui/ModalTurns.h"
#include "platform/os/Panels.h"

namespace PL {

class Panels_ImGui : public Panels {
public:
    struct Entry {
        std::string name;
        bool folder = false;
    };

    void RunPanel(const PanelRequest& request, PanelCompletion completion) override;
    void RunSheet(const SheetRequest& request, SheetCompletion completion) override;
    void Update() override;
    bool IsOpen() const override { return m_panelOpen || m_sheetOpen; }
    void Reset() override;

    // The folder the browser lists, ending without "/" (but "/" itself).
    // False, the panel staying where it is and saying why, for a path longer
    // than the system takes.
    bool SetFolder(const std::string& folder);
    const std::string& GetFolder() const { return m_folder; }
    const std::vector<Entry>& GetEntries() const { return m_entries; }
    // The sheet being asked, or null.
    const SheetRequest* GetSheet() const { return m_sheetOpen ? &m_sheet : nullptr; }

    // The listing a request shows in a folder: no hidden entries, folders and
    // the files it allows, in natural order.
    static std::vector<Entry> List(const std::string& folder, const PanelRequest& request);

private:
    void DrawPanel();
    void DrawSheet();
    void Accept();
    // Makes the folder named in the new folder field; false (with the panel's
    // message set) when it cannot.
    bool MakeNewFolder();
    void Finish(int32_t response, const std::string& path);

    bool m_panelOpen = false;
    bool m_sheetOpen = false;
    // Places in the line of modal windows: an alert up first is answered first.
    uint64_t m_panelTicket = 0;
    uint64_t m_sheetTicket = 0;
    PanelRequest m_request;
    PanelCompletion m_panelCompletion;
    SheetRequest m_sheet;
    SheetCompletion m_sheetCompletion;
    std::string m_folder;
    std::vector<Entry> m_entries;
    int m_selected = -1;
    // Room for any path the system takes (PATH_MAX counts the terminating
    // zero), so the folder shown is never cut, and for one character more
    // (UTF-8's longest), so a path typed or pasted longer than the system
    // takes stays longer than that when the field leaves out what does not
    // fit, and is refused rather than taken cut. A name may be typed as a path.
    static constexpr size_t kPathFieldSize = PATH_MAX + 4;
    char m_pathField[kPathFieldSize] = {};
    char m_nameField[kPathFieldSize] = {};
    // A name as long as the system takes, and a character more, as above.
    char m_newFolderField[NAME_MAX + 5] = {};
    bool m_makingFolder = false;
    bool m_focusNewFolder = false;
    bool m_focusName = false;
    std::string m_confirmReplace; // the existing file a save would replace
    // The input come by the replace question's first frame on the screen:
    // only a Return that came after it answers the question.
    bool m_confirmSeen = false;
    ModalTurns::InputMark m_confirmSeenAt;
    std::string m_error;
    std::string m_messageShown; // the message drawn last, for its scroll
};

} // namespace PL

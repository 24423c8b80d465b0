#pragma once
// The open and save panels and the save-changes sheet: each is asked for with
// a completion that runs on the main thread in a later frame, from Update().
// The ImGui form draws modals of its own; the fake answers from a script.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace PL {

struct PanelRequest {
    enum Kind : int32_t { kOpen, kSave };
    Kind kind = kOpen;
    bool chooseFolders = false; // open panels: folders, else files
    bool allowNewFolders = false;
    std::string message;
    std::string prompt; // the OK button's label; "" for the default
    // Extensions compared exactly ("plp" and "PLP" are two types); empty
    // allows every file.
    std::vector<std::string> types;
    bool allowOtherTypes = true;
    // Where the panel opens; "" (or a folder that is gone) for the folder
    // the last panel showed.
    std::string folder;
};

struct SheetRequest {
    std::string message;
    std::string informative;
    std::vector<std::string> buttons; // answer 1000, 1001, ... in this order
    int32_t cancelResponse = 1001;    // what Escape answers
};

class Panels {
public:
    static constexpr int32_t kOK = 1;
    static constexpr int32_t kCancel = 0;
    static constexpr int32_t kFirstButton = 1000;

    using PanelCompletion = std::function<void(int32_t response, const std::string& path)>;
    using SheetCompletion = std::function<void(int32_t response)>;

    virtual ~Panels() = default;
    // One at a time: a request while one is open is answered Cancel.
    virtual void RunPanel(const PanelRequest& request, PanelCompletion completion) = 0;
    virtual void RunSheet(const SheetRequest& request, SheetCompletion completion) = 0;
    // Once per UI frame: draws what is open; completions run here.
    virtual void Update() = 0;
    virtual bool IsOpen() const = 0;
    // Closes whatever is open without answering it (a new session).
    virtual void Reset() = 0;
};

// The path a save panel answers for a typed name: the forced extension is
// added when the name lacks it ("" stays "").
std::string AddForcedExtension(const std::string& name, const PanelRequest& request);
// Whether a file of that name may be chosen in the panel.
bool PanelAllowsFile(const std::string& name, const PanelRequest& request);

// Whether a folder stands at the path (links followed).
bool IsFolder(const std::string& path);
// Why the system will not take the path, in the words the panel shows: it is
// longer than the system takes, or a name in it is; "" when it takes it.
std::string PathRefusal(const std::string& path);
// Why the panel cannot show the folder at `path` (as the author typed it in
// `typed`): the path is one the system will not take, or no folder is there;
// "" when it can.
std::string FolderRefusal(const std::string& path, const std::string& typed);

// What OK in a save panel means for what is typed, whether or not Enter was
// pressed in a field: the folder field (when it differs from the folder shown)
// and a name that holds a folder path are both taken, relative paths against
// the folder shown. A file to answer, a folder to show, or a refusal with the
// message the panel shows.
struct SaveTarget {
    enum Kind : int32_t { kFile, kFolder, kRefused };
    Kind kind = kRefused;
    std::string path;    // the file to answer, or the folder to show
    std::string message; // why it is refused
};
SaveTarget ResolveSaveTarget(const std::string& folder, const std::string& folderField, const std::string& name,
                             const PanelRequest& request);

// Answers from the test's script, one per frame's Update; a request without
// an answer stays open.
class Panels_Fake : public Panels {
public:
    struct Answer {
        int32_t response = kCancel;
        std::string path;
    };
    void RunPanel(const PanelRequest& request, PanelCompletion completion) override;
    void RunSheet(const SheetRequest& request, SheetCompletion completion) override;
    void Update() override;
    bool IsOpen() const override { return m_panel || m_sheet; }
    void Reset() override {
        m_panel = nullptr;
        m_sheet = nullptr;
    }

    // Script.
    std::deque<Answer> panelAnswers;
    std::deque<int32_t> sheetAnswers;
    // Record.
    std::vector<PanelRequest> panels;
    std::vector<SheetRequest> sheets;

private:
    PanelCompletion m_panel;
    SheetCompletion m_sheet;
};

} // namespace PL

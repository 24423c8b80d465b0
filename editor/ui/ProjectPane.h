#pragma once
// The Project pane: the open project's folder tree. Rows show an icon or the
// file's preview, open scenes and the text database editor on a double
// click, drag onto the stage, and take files dropped from the desktop and
// objects dragged from the Tools pane. A selected image shows its import
// settings below the tree.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/ui/EditorUI.h"

namespace PL {

// What the Tools pane drags onto a folder or file row: the ids of the
// objects to save there as snippets, in order.
struct DraggedObjects {
    const uint64_t* ids = nullptr;
    int32_t count = 0;
};
constexpr const char* kObjectPayloadType = "DND_OBJ_PARENT";
// A desktop drop travelling as a drag until a target of this pane takes it.
constexpr const char* kFilesPayloadType = "FILES";

class ProjectPane : public Pane {
public:
    static constexpr float kPreviewSize = 15.0f;
    static constexpr float kSettingsHeight = 100.0f;

    ProjectPane() : Pane(MakePaneCode("PROJ"), "Project", true) {}
    void BeginPane(StageView&) override;
    void UpdatePane(StageView&) override;

    // The file row last clicked; null when none (or after a rescan that
    // left no file of its relative path).
    std::shared_ptr<DirectoryItem> GetSelected() const { return m_selected.lock(); }
    bool IsShowingSettings() const { return m_settingsShown; }

private:
    // The tree's rows as lines through the open folders; only the lines in
    // view are drawn, each as tall as the tallest row met.
    struct Line {
        std::weak_ptr<DirectoryItem> item;
        int32_t parent = -1; // the line of the folder holding it
        uint32_t id = 0;     // a folder's tree-node id, once known
        bool open = false;   // the open state it was unfolded with
    };
    void UnfoldLines(const FolderDescription& tree);
    void UnfoldFolder(const DirectoryItem& folder, int32_t parent);
    bool LinesOutdated(const FolderDescription& tree) const;
    void DrawLines(const FolderDescription& tree);
    // Draws the line's row inside its folders' scopes; true when it opened or closed.
    bool DrawLine(size_t k);
    void DrawItem(DirectoryItem& item);
    // A folder row; its open state.
    bool DrawFolderRow(DirectoryItem& folder);
    void DrawFileRow(FileDesc& item, bool selected);
    void ImportDroppedFiles(const std::string& folder);
    // Copies the queued drops in order; a name taken in the target folder
    // stops the queue on the question, whose answer goes on with it.
    void CopyQueuedDrops();
    void AskBeforeReplacing(const std::string& source, const std::string& folder, const std::string& name);
    // An object dropped to become a snippet in the folder at path; its name
    // as it was dropped, for the alert when it cannot be saved.
    struct QueuedSnippet {
        uint64_t objectId = 0;
        std::string path;
        std::string name;
    };
    // Saves the queued objects as snippets in order; an existing snippet of
    // the name stops the queue on the same question as a dropped file.
    void SaveQueuedSnippets();
    void AskBeforeReplacingSnippet(const QueuedSnippet& snippet, const std::string& file);
    // One save; a failure joins the drop's alert with its cause.
    void SaveSnippet(const QueuedSnippet& snippet, const char* fileName);
    // Both queues go on after an answer; one question at a time.
    void GoOnAfterQuestion();
    void DrawImageImportSettings(FileDesc& item);
    // A "DND_OBJ_PARENT" drop on the last item: each object becomes a
    // snippet at the path.
    void AcceptObjects(const std::string& path);
    void AcceptFiles(const std::string& folder);
    // After a rescan the selection moves to the item of the same relative
    // path, or goes.
    void FollowSelection(const FolderDescription& tree);
    std::string ProbeKey(const DirectoryItem& item) const;

    struct QueuedDrop {
        std::string source, folder;
    };
    std::vector<QueuedDrop> m_drops;
    std::vector<std::string> m_copyFailures; // of this drop: "name: why"
    bool m_askingAboutDrop = false;
    std::vector<QueuedSnippet> m_snippets;
    std::vector<std::string> m_snippetFailures; // of this drop: "name: why"
    std::weak_ptr<DirectoryItem> m_selected;
    std::string m_selectedPath;
    std::string m_rootPath;
    std::vector<Line> m_lines;
    // The listing the lines were unfolded from: its first item and count.
    const FolderDescription* m_linesTree = nullptr;
    std::weak_ptr<DirectoryItem> m_linesFirst;
    size_t m_linesCount = 0;
    bool m_linesStale = true;
    // A folder's tree-node id where it was last drawn, by path: its open
    // state is stored under it.
    std::map<std::string, uint32_t> m_folderIds;
    std::vector<size_t> m_chain;
    uint32_t m_folderId = 0; // the tree-node id of the folder row drawn last
    float m_rowStep = 0.0f; // the tallest row met, with the spacing below it
    bool m_settingsShown = false;
    bool m_visible = false;
};

// The icon font glyph of a row without a preview (exact, case-sensitive
// extensions); folders have their own.
const char* GetFileIcon(const DirectoryItem& item);

// Shortens the label in the middle ("..." in place of the cut) so that its
// width plus offset fits the available width; false when it already fits.
// The cut's ends lie on UTF-8 character boundaries.
bool FitLabelMiddle(std::string& label, float available, float offset,
                    const std::function<float(const std::string&)>& width);

// Every occurrence of the pattern replaced, searching on after each
// replacement; an empty pattern leaves the text as it is.
std::string ReplaceAll(const std::string& text, const std::string& pattern, const std::string& replacement);

} // namespace PL

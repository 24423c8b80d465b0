#pragma once
// The Lists pane: the object's, scene's and project's lists in folders, and their cells.
#include <cstdint>
#include <map>
#include <string>

#include "editor/ui/DataPaneModel.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/FolderTableState.h"

namespace PL {

class ListsPane : public Pane {
public:
    // What the cell tables and the row menus ask for; carried out by the
    // section that asked, after its table, so that no row drawn later in the
    // frame reads a changed order.
    enum PendingCode : int32_t {
        kNone = 0,
        kInsertColumn = 1,
        kRemoveList = 2,
        kNewFolder = 3,
        kRenameFolder = 4,
    };
    struct PendingOperation {
        int32_t code = kNone;
        uint64_t listId = 0;
        uint64_t owner = 0;
        int32_t scope = 0;
    };
    struct PendingImport {
        std::string relativePath;
        std::string fileName;
        std::string fullPath;
        int32_t scope = 0;
        uint64_t owner = 0;
        bool asked = false;
    };

    ListsPane() : Pane(MakePaneCode("LIST"), "Lists", true) {}
    void BeginPane(StageView&) override;
    void UpdatePane(StageView&) override;

    // One scope's section: 3 the selected object's, 0 the scene's, 1 the project's.
    void DisplayList(int32_t scope, const char* title);
    void DrawListFolder(const char* folderPath, int32_t depth);
    // The row count, and the button that opens the list's cell table.
    void DrawListCells(const char* popupId, uint64_t listId, int32_t scope, uint64_t owner);
    EditCellResult EditCell(const char* label, char* text, double* number);
    // The answer to the import question: 0 copies the file's data once, 1 links the list to it.
    void OnImportChoice(int32_t button);
    // Asks how to import a project file dropped on a section's add field;
    // a file that is not text gets an alert instead.
    void RequestImport(const DirectoryItem& item, int32_t scope, uint64_t owner);

    FolderTableState listsState;
    ImGuiID editingCell = 0;
    FolderTableState rowsState;
    std::map<std::string, bool> openFolders;
    int32_t rowCounter = 0;
    int32_t currentScope = 0;
    uint64_t currentOwner = 0;
    PendingOperation pending;
    PendingImport pendingImport;
    std::string renameOldPath, renameNewPath;
    std::string newFolderParent;
    int32_t newFolderIndex = 0;
    std::string folderDeletionPath;

private:
    // The row (list or folder, value 0) as a drag source of its section.
    void RowDragSource(const char* folderPath, int32_t index, uint64_t listId, const std::string& label);
    void RowDropZones(const char* folderPath, int32_t index, const std::string& childPath, bool folderRow,
                      int32_t depth, const ImVec2& rowMin, const ImVec2& rowMax);
    bool DraggingInThisSection() const;
    // Whether another list of this section (not `listId`) has the full name.
    bool NameTaken(const std::string& name, uint64_t listId) const;
    // The tree edit of this frame, written back as one List_reorder.
    void ApplyTreeEdit();
    void DrawCellTable(uint64_t listId, int32_t scope, uint64_t owner);

    bool m_visible = false;
    ListOrder m_records;
    char m_addText[4][256] = {};
};

} // namespace PL

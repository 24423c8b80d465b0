#pragma once
// The Lists pane: the object's, scene's and project's lists in folders, and their cells.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "editor/ui/DataPaneModel.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/FolderTableState.h"
#include "editor/ui/RowBand.h"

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
    // One row of a section as its tree shows it now.
    struct ListLine {
        const FolderTreeNode* node = nullptr;  // the folder named after the row
        const FolderTreeNode* first = nullptr; // the list's item, or a folder row's first child
        std::string parent, child;             // the folder holding the row, and the row's path
        int32_t index = 0;                     // among the parent's children
        int32_t row = 0;                       // its place among every child visited
        int32_t depth = 0;
        bool folderRow = false, open = false, empty = false;
    };
    // A section's order, tree and rows, kept between frames.
    struct Section {
        bool stale = true;
        uint64_t revision = 0;
        uint64_t owner = 0;
        bool disabled = false;
        ListOrder records;
        FolderTree tree;
        std::vector<ListLine> lines;
        bool linesStale = true;
        RowBand band; // the lines in view
    };
    void UnfoldSection(Section& section);
    void DrawListLine(const ListLine& line);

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
    Section m_sections[4];
    Section* m_section = nullptr; // the section being drawn
    int32_t m_lineIndex = 0;      // the line being drawn
    char m_addText[4][256] = {};
};

} // namespace PL

#pragma once
// The Variables pane: the object's, scene's, project's and system variables in folders, and the clocks.
// Every change goes through the variable commands, which record their own undo steps.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "editor/core/VariableCommands.h"
#include "editor/ui/DataPaneModel.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/FolderTableState.h"
#include "editor/ui/RowBand.h"

namespace PL {

class VariablesPane : public Pane {
public:
    // What EditCell returns: bit 8 while the cell is in edit mode, bit 0 when
    // its value changed in this frame.
    static constexpr int32_t kCellEditing = 256, kCellEdited = 1;

    VariablesPane() : Pane(MakePaneCode("VARS"), "Variables", true) {}
    ~VariablesPane() override;
    void BeginPane(StageView&) override;
    void UpdatePane(StageView&) override;
    void EndPane(StageView& view) override { Pane::EndPane(view); }

    // The parts of the body, public so a test can draw one alone.
    void DrawScope(int32_t scope);
    int32_t EditCell(const char* label, char* text, double* number);
    static const char* ScopeTitle(int32_t scope);

    FolderTableState table;
    ImGuiID editingCell = 0;
    std::map<std::string, uint8_t> openFolders; // "<path>_<scope>"
    int32_t currentScope = 2;
    // The current table's entries (all of them, whatever the filter); a
    // tree item is an index into it.
    std::vector<VariableRow> rows;
    char filter[128] = {};
    bool renamePending = false;
    std::string renameOldPath, renameNewPath;
    bool newFolderRequested = false;
    std::string newFolderParent;
    int32_t newFolderIndex = 0;
    bool removeRequested = false;
    std::string removePath;
    uint64_t removeId = 0;
    int32_t removeItem = -1;
    std::string folderDeletionPath;
    int32_t rowCounter = 0;
    // The add field of each scope, by scope code.
    char newNames[4][256] = {};

private:
    // One line of a scope's table as its tree shows it now.
    struct VariableLine {
        std::string path;  // the folder holding the line
        std::string name;  // its own name in that folder
        std::string child; // its full path
        int32_t index = 0; // among the folder's children
        int32_t row = 0;   // its place among every child visited
        int32_t depth = 0;
        int32_t item = -1; // a variable line's index into the rows
        bool folderRow = false, empty = false, open = false;
    };
    // A scope's rows, tree and lines, kept between frames.
    struct ScopeCache {
        FolderTree tree;
        std::vector<VariableRow> rows;
        std::set<std::string> shown;
        std::vector<VariableLine> lines;
        bool linesStale = true;
        RowBand band; // the lines in view
    };
    void UnfoldScope(ScopeCache& cache);
    void DrawVariableLine(size_t line);
    void ApplyPendingEdit(int32_t scope);
    void DrawAddField(int32_t scope);
    void DrawClocks();
    // The rows the filter leaves (empty filter: all).
    bool IsShown(const std::string& path) const;

    bool m_visible = false;
    uint64_t m_object = uint64_t(-1);
    // What the scopes were read at.
    ScopeCache m_scopes[4];
    ScopeCache* m_lines = nullptr; // the scope being drawn
    bool m_built = false;
    uint64_t m_revision = 0;
    uint64_t m_builtObject = 0;
    std::string m_builtFilter;
    std::set<std::string> m_shown;
    // Where the last drawn row lay, for the drop zone after it.
    float m_lastRowBottom = 0, m_tableMinX = 0, m_tableMaxX = 0;
    bool m_anyRow = false;
};

} // namespace PL

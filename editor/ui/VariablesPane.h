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
    void DrawScope(int32_t scope, const VariableRecord* records, int32_t count);
    void DrawVariableFolder(const std::string& path, int32_t depth);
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
    void ApplyPendingEdit(int32_t scope);
    void DrawAddField(int32_t scope);
    void DrawClocks();
    // The rows the filter leaves (empty filter: all).
    bool IsShown(const std::string& path) const;

    bool m_visible = false;
    uint64_t m_object = uint64_t(-1);
    std::set<std::string> m_shown;
    // Where the last drawn row lay, for the drop zone after it.
    float m_lastRowBottom = 0, m_tableMinX = 0, m_tableMaxX = 0;
    bool m_anyRow = false;
};

} // namespace PL

#pragma once
// The Tools pane: the tool box, a quick filter, and the current scene's
// objects in two tabs, "Objects" (the parent-and-child hierarchy) and
// "Layers" (drawing order in layer folders). Every change goes through the
// editor commands, which record their own undo steps.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/ui/EditorUI.h"
#include "editor/ui/FolderTableState.h"

namespace PL {

struct SceneObjectRow;

// What an objects-tab drag carries, one record per dragged object.
struct ObjectDragRecord {
    const char* name;
    uint64_t objectId;
    int32_t layer;
};

class ToolsPane : public Pane {
public:
    ToolsPane();
    ~ToolsPane() override;
    void OnRefresh() override;
    void BeginPane(StageView&) override;
    void UpdatePane(StageView&) override;

    // The parts of the body, public so a test can draw one alone.
    void DrawToolbar();
    void DrawObjectsTab();
    void DrawLayersTab();
    // The layers tab's lines in drawing order (open folders unfold), and one
    // line drawn.
    void UnfoldLayers();
    void DrawLayerLine(size_t line);
    // The glyph of a layer row by its icon kind; `dimmed` tells whether the
    // row is drawn in the disabled-text colour.
    static const char* GetRowIcon(const SceneObjectRow& row, bool* dimmed);

    int32_t mode = 1; // 1 objects tab, 0 layers tab
    std::string filter;
    std::string renameTarget; // layer folder whose name field is open

    // Objects tab.
    class ObjectsView;
    std::unique_ptr<ObjectsView> objectsView;
    std::vector<ObjectDragRecord> dragRecords;
    std::vector<uint64_t> dragIds; // what the drag's payload points at
    uint64_t lastScrolledId = 0;
    std::vector<uint64_t> visibleIds;
    uint64_t shiftClickedId = 0;

    // Layers tab: the scene's rows copied at the last read, the tree over
    // the filtered ones, and the lines it shows.
    struct LayerLine {
        const FolderTreeNode* node = nullptr;
        std::string parent; // the folder holding the line
        std::string path;   // a folder line's own path
        int32_t depth = 0;
        int32_t index = 0;   // among the folder's children
        int32_t counter = 0; // the line's place among every child visited
    };
    bool layersBuilt = false;
    uint64_t layersRevision = 0;
    std::string layersFilter;
    bool layerLinesStale = true;
    std::vector<SceneObjectRow> layerRowCopies;
    std::vector<std::string> layerNames;
    std::vector<LayerLine> layerLines;
    std::vector<uint64_t> layerIds; // the object lines' ids, in order
    std::vector<const SceneObjectRow*> layerRows;
    int32_t rowCounter = 0;
    std::map<std::string, uint8_t> openFolders;
    FolderTableState table;
    bool renamePending = false;
    std::string renameOldPath, renameNewPath;
    std::string deletePath;
    std::string newGroupName;
    std::vector<uint64_t> newGroupIds;
    int32_t newGroupIndex = -1;
    std::string newGroupParent;
};

} // namespace PL

#pragma once
// The editor of one action sequence: a table whose rows carry each action's
// fields, with drag and drop, copy, paste and duplicate, and beside it on
// request the node view of the whole tree of the sequence.
#include <cstdint>
#include <vector>

#include "editor/ui/ActionNodeView.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/nodes/NodeCanvas.h"

namespace PL {

struct ActionFieldSet;
struct ActionClassInfo;

// What a dragged table row carries ("DND_ACTION_ROW").
struct ActionRowPayload {
    uint64_t sequence = 0;
    int32_t index = 0;
};
static_assert(sizeof(ActionRowPayload) == 16);
constexpr const char* kActionRowPayload = "DND_ACTION_ROW";

class ActionEditorPane : public Pane {
public:
    static constexpr float kNarrowWidth = 512, kWideWidth = 1024, kHeight = 512;

    ActionEditorPane(uint64_t rootSequence, uint64_t object);

    void RequestFocus() override;
    bool HasLeftScene() const override;
    void BeginPane(StageView& view) override;
    void UpdatePane(StageView& view) override;

    // The row tint of an action class, by its type code.
    static ImVec4 RowColour(uint32_t typeCode, bool dark);
    // Where a new pane goes: +50, +75 from the previous one, kept on screen.
    static ImVec2 CascadePosition(const ImVec2* previous, const ImVec2& display);

    // What a table collects while its rows are drawn, applied after them:
    // field edits, then a drop, then one of delete, paste and duplicate.
    struct TableChanges {
        bool fieldsChanged = false;
        int32_t remove = -1, paste = -1, duplicate = -1;
        bool drop = false;
        ActionRowPayload dropped;
        int32_t dropAt = -1;
    };
    void ApplyTableChanges(ActionFieldSet* view, uint64_t sequence, const TableChanges& changes);

    void DrawNodeView();
    // The view is the node's sequence's, as the build read it.
    void DrawNode(const ActionNode& node, const ActionFieldSet* view);
    void DrawActionTable(uint64_t sequence);

    uint64_t rootSequence = 0;
    uint64_t object = 0;
    int32_t comboIndex = 0;
    int32_t addType = -1;
    float viewRatio = 0.7f;
    bool nodeViewShown = false;
    bool navigateRequest = true;
    bool relayoutRequest = true;
    nodes::NodeCanvas canvas;
    // The action selected in the node view, by its sequence and place.
    uint64_t selectedList = uint64_t(-1);
    int32_t selectedIndex = -1;
    bool scrollRequest = false;
    ImVec2 cascade{0, 0};
    // The nodes of the last frame the view was drawn.
    std::vector<ActionNode> nodeRecords;

private:
    static void AcceptRowDrop(int32_t at, TableChanges& changes);
    bool m_visible = false;
};

} // namespace PL

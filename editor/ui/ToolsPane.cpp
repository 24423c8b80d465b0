/*
 * Draws a dockable window of tool buttons, a filter field, a bordered list and a tab bar below it,
 * and turns clicks, edits and drops into editor commands. UpdatePane runs the frame: it empties
 * visibleIds and shiftClickedId, lets the tab chosen by `mode` fill them while it draws, then
 * carries out a shift click and a drop on the list's background. ObjectsView keeps the objects
 * list between frames as three layers, each derived from the one before: copied rows, a tree over
 * them, and the flat lines on show. A command does not update those copies, so the code that
 * changes an object here also asks for a new read.
 */
#include "editor/ui/ToolsPane.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "editor/core/AssetCommands.h"
#include "editor/core/Commands.h"
#include "editor/core/HierarchyCommands.h"
#include "editor/core/InspectorCommands.h"
#include "editor/core/SelectionCommands.h"
#include "editor/core/StageCommands.h"
#include "editor/ui/DataPaneModel.h"
#include "editor/ui/EditorPalette.h"
#include "editor/ui/ProjectPane.h"
#include "editor/ui/UiProbe.h"
#include "editor/ui/WideText.h"
#include "editor/ui/imgui_plotloom.h"
#include "engine/media/UIRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

namespace PL {

namespace {

constexpr const char* kGlyphLock = "\xef\x80\xa3"; // U+F023
// Size in bytes of the two name buffers in DrawRow, terminator included. Both must share it, since
// one is copied over the other whole.
constexpr size_t kNameCapacity = 128;

// The tool box's buttons, in the order of their commands below.
constexpr const char* const kToolGlyphs[] = {
    "\xef\x89\x85", // U+F245 arrow: selection
    "\xef\x85\x8b", // U+F14B pen in a square: region
    "\xef\x89\x86", // U+F246 text cursor: text box
    "\xef\x80\x82", // U+F002 magnifier: zoom
};

// What a drop moves: the pane's own records when the drag is its own, else
// the payload's ids at their current layers.
std::vector<ObjectDragRecord> DroppedRecords(const ToolsPane& pane, const ImGuiPayload* payload) {
    // ImGui hands out a payload only on the frame the mouse is released over the target, so while
    // a drag merely hovers this gets null and the callers' loops do nothing.
    std::vector<ObjectDragRecord> records;
    if (!payload || payload->DataSize != int(sizeof(DraggedObjects))) return records;
    const auto* objects = static_cast<const DraggedObjects*>(payload->Data);
    // The payload holds a pointer to the ids, not the ids themselves. A pointer equal to this
    // pane's own array, with the same count, shows that the drag began here and that dragRecords
    // describes it.
    if (objects->ids == pane.dragIds.data() && size_t(objects->count) == pane.dragRecords.size()) {
        records = pane.dragRecords;
    } else {
        // For a drag from elsewhere the loop also stops at once when the id pointer is null or the
        // count is zero or less.
        for (int32_t i = 0; objects->ids && i < objects->count; ++i)
            records.push_back({nullptr, objects->ids[i], Object_get_layer(objects->ids[i])});
    }
    // The borrowed names may not outlive the commands the drop runs.
    for (ObjectDragRecord& record : records) record.name = nullptr;
    return records;
}

// The case numbers are positions in kToolGlyphs, so a button moved there must be moved here too:
// position 2 is the text cursor and sets the text box tool. A position outside 0 to 3 leaves the
// tool as it is.
void SetToolByPosition(int position) {
    switch (position) {
    case 0: Tool_set_selection(); break;
    case 1: Tool_set_region(); break;
    case 2: Tool_set_textbox(); break;
    case 3: Tool_set_zoom(); break;
    default: break;
    }
}

// ImGui hides what follows "##" but hashes the whole string into the item's id. Unfold computes
// that hash by hand and TreeNode draws with it, so both must take the label from here or the open
// states would be looked up under the wrong ids.
std::string TreeNodeLabel(uint64_t id) { return "##_tNode_" + std::to_string(id); }

} // namespace

// The objects tab's rows, kept between frames: the scene's rows copied, the
// tree over them, and the lines the tree shows now (open nodes, and closed
// ones holding a selected object, unfold). The rows are read again only when
// the data revision or the filter moves; the lines when the selection or an
// open state moves. Only the lines in view are drawn.
class ToolsPane::ObjectsView {
public:
    explicit ObjectsView(ToolsPane& pane) : m_pane(pane) {}

    // The steps run from source to result: new rows make the lines stale, a new selection makes
    // them stale, and Unfold then runs at most once. Lines point into the tree, so none may be
    // drawn between a new read and the Unfold that follows it.
    void Draw() {
        const uint64_t revision = Edit_get_data_revision();
        if (!m_built || revision != m_revision || m_filter != m_pane.filter) {
            m_built = true;
            m_revision = revision;
            m_filter = m_pane.filter;
            ReadRows();
            m_linesStale = true;
        }
        const uint64_t selection = SelectionSignature();
        if (selection != m_selection) {
            m_selection = selection;
            m_linesStale = true;
        }
        if (m_linesStale) Unfold();
        // With nothing selected the last scrolled row is forgotten, so picking the same object
        // again scrolls to it again.
        if (Selection_get_count() == 0) m_pane.lastScrolledId = 0;
        // These are the ids of every unfolded line, including those scrolled out of view, so a
        // shift click can span rows that are not drawn.
        m_pane.visibleIds = m_ids;

        ImGuiListClipper clipper;
        clipper.Begin(int(m_lines.size()));
        // The one selected row scrolls into view when it was picked elsewhere.
        if (Selection_get_count() == 1) {
            // The clipper would skip a row out of view, and DrawRow can scroll only to a row it
            // draws. The range has to be forced before the first Step. An object that the filter
            // or a closed parent keeps out of m_lineOf forces nothing.
            const uint64_t id = Selection_get_object(0);
            const auto at = m_lineOf.find(id);
            if (id != m_pane.lastScrolledId && at != m_lineOf.end())
                clipper.ForceDisplayRangeByIndices(at->second, at->second + 1);
        }
        // Drawing may mark the rows or lines as stale but does not rebuild them, so the indices
        // the clipper hands out hold for the whole loop.
        while (clipper.Step())
            for (int k = clipper.DisplayStart; k < clipper.DisplayEnd; ++k)
                DrawLine(size_t(k));
    }

    // The rows are read again next frame: the tab changed them itself.
    void Invalidate() { m_built = false; }

private:
    // Replaces rows, names and tree together, because the rows point into the names and the tree
    // is built over the rows.
    void ReadRows() {
        const SceneObjectRow* rows = nullptr;
        int32_t count = 0;
        // A null array or a count of zero or less gives an empty range and so an empty list.
        Scene_get_objects(&rows, &count);
        // The rows borrow the scene's strings; the copies outlive the next read.
        m_rows.assign(rows, rows + (rows && count > 0 ? count : 0));
        m_names.clear();
        // Two strings per row, so 3 rows reserve 6. Without the reserve a growing vector would
        // move its strings, and the pointers already taken with c_str() could dangle.
        m_names.reserve(m_rows.size() * 2);
        for (SceneObjectRow& row : m_rows) {
            m_names.emplace_back(row.name ? row.name : "");
            row.name = m_names.back().c_str();
            m_names.emplace_back(row.layerPath ? row.layerPath : "");
            row.layerPath = m_names.back().c_str();
        }
        // The names are repointed by now, so the tree and the filter work on the copies and not on
        // the scene's strings.
        BuildObjectTree(m_rows.data(), int32_t(m_rows.size()), m_tree);
        ApplyObjectFilter(m_tree, m_pane.filter);
        // Both arrays run parallel to the tree's nodes. A node counts as closed, with no id, until
        // Unfold reaches it.
        m_nodeId.assign(m_tree.nodes.size(), 0);
        m_open.assign(m_tree.nodes.size(), 0);
    }

    // Folds the count and the ids, in selection order, into one number that is cheap to compare
    // each frame. The products wrap, which unsigned arithmetic allows. An empty selection gives 0,
    // the starting value of m_selection; the same objects in another order give a different number
    // and cost only one more Unfold.
    static uint64_t SelectionSignature() {
        const int32_t count = Selection_get_count();
        uint64_t sign = uint64_t(count) * 0x9E3779B97F4A7C15ull;
        for (int32_t i = 0; i < count; ++i)
            sign = (sign ^ Selection_get_object(i)) * 0x100000001B3ull;
        return sign;
    }

    // Pointer subtraction, so the node must be an element of m_tree.nodes and not a copy of one.
    size_t IndexOf(const ObjectTreeNode& node) const { return size_t(&node - m_tree.nodes.data()); }

    // The lines in drawing order. A node's open state sits in the window's
    // storage under the id its tree node has where it is drawn: inside every
    // open ancestor's scope.
    void Unfold() {
        m_linesStale = false;
        m_lines.clear();
        m_ids.clear();
        m_lineOf.clear();
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        ImGuiStorage* storage = ImGui::GetStateStorage();
        // Walks depth first, so a parent's line comes before its children's. A lambda cannot name
        // itself, hence the `self` argument that carries the recursion.
        const auto visit = [&](const ObjectTreeNode& node, ImGuiID scope, bool root, const auto& self) -> void {
            const size_t index = IndexOf(node);
            // The size before the push is the index this line is about to get.
            m_lineOf.emplace(node.row->objectId, int32_t(m_lines.size()));
            m_lines.push_back(&node);
            m_ids.push_back(node.row->objectId);
            // A root without children is drawn as a plain row with no tree node, so it has no id
            // or open state to look up.
            if (root && node.children.empty()) return;
            // The same hash ImGui makes for a label inside a scope: the label's text, seeded with
            // the id on top of the stack.
            const ImGuiID id = ImHashStr(TreeNodeLabel(node.row->objectId).c_str(), 0, scope);
            m_nodeId[index] = id;
            // A leaf tree node always counts as open.
            m_open[index] = node.children.empty() || storage->GetInt(id, 0) != 0;
            if (node.children.empty()) return;
            // A closed node is still entered when it holds a selected object, but m_open stays 0
            // for it.
            if (!m_open[index] && !Selection_contains_descendant_of(node.row->objectId)) return;
            // A closed tree node pushes no id, so its children hash from the outer scope. If root
            // 5 is closed and its child 9 is selected, 9 gets its id from the window's scope; once
            // 5 is open, from 5's id.
            for (const ObjectTreeNode* child : node.children)
                if (MatchesFilter(*child)) self(*child, m_open[index] ? id : scope, false, self);
        };
        // The ids start from the current window's scope, so Unfold has to run inside the child
        // window that draws the rows, with nothing more pushed on the id stack.
        const ImGuiID scope = window->IDStack.back();
        for (const ObjectTreeNode* root : m_tree.roots)
            if (MatchesFilter(*root)) visit(*root, scope, true, visit);
    }

    // The clipper may start in the middle of a branch, so each line rebuilds the scopes and
    // indents of its own ancestors and takes them down again. No line depends on another having
    // been drawn.
    void DrawLine(size_t k) {
        const ObjectTreeNode& node = *m_lines[k];
        // The scopes and indents the ancestors' rows would leave.
        std::vector<const ObjectTreeNode*>& chain = m_chain;
        // Filled from the parent upward: chain[0] is the parent and the last entry is the root.
        chain.clear();
        for (const ObjectTreeNode* up = node.parent; up; up = up->parent)
            chain.push_back(up);
        const size_t depth = chain.size();
        // Runs backwards, root first, so that the ids nest in the order Unfold hashed them. Each
        // ancestor adds 35 units, so a grandchild of a root starts 70 further in, plus ImGui's own
        // tree indent for each open ancestor.
        for (size_t d = depth; d-- > 0;) {
            if (m_open[IndexOf(*chain[d])]) ImGui::TreePushOverrideID(m_nodeId[IndexOf(*chain[d])]);
            ImGui::Indent(35.0f);
        }
        const size_t index = IndexOf(node);
        bool open = false;
        // A root without children has no arrow; a fixed indent stands in its place.
        if (!node.parent && node.children.empty()) {
            ImGui::Indent(25.0f);
            DrawRow(node, int32_t(k));
            ImGui::Unindent(25.0f);
        } else {
            if (node.parent) {
                // Colour 0 is fully transparent, so a child's tree node shows no header highlight
                // behind its row.
                ImGui::PushStyleColor(ImGuiCol_Header, 0);
                ImGui::PushStyleColor(ImGuiCol_HeaderHovered, 0);
                ImGui::PushStyleColor(ImGuiCol_HeaderActive, 0);
            }
            ImGui::AlignTextToFramePadding();
            ImGuiTreeNodeFlags flags = 0;
            if (node.parent) {
                // A child opens only by its arrow. A root keeps the default flags and toggles on a
                // click anywhere on its node.
                flags = ImGuiTreeNodeFlags_OpenOnArrow;
                if (node.children.empty()) flags |= ImGuiTreeNodeFlags_Leaf;
            }
            open = TreeNode(node, flags);
            if (node.parent) ImGui::PopStyleColor(3);
            ImGui::SameLine();
            DrawRow(node, int32_t(k));
            // An open node, a leaf included, pushed its scope and must pop it before the
            // ancestors' scopes come off.
            if (open) ImGui::TreePop();
            // Toggled: the lines below change from the next frame.
            if (open != (m_open[index] != 0)) m_linesStale = true;
        }
        // Undoes the first loop in reverse, nearest ancestor first. It reads m_open a second time
        // and must find the same values, which is why a toggle only marks the lines as stale and
        // leaves m_open alone; otherwise pushes and pops would not balance.
        for (size_t d = 0; d < depth; ++d) {
            ImGui::Unindent(35.0f);
            if (m_open[IndexOf(*chain[d])]) ImGui::TreePop();
        }
    }

    bool TreeNode(const ObjectTreeNode& node, ImGuiTreeNodeFlags flags) {
        const std::string label = TreeNodeLabel(node.row->objectId);
        const bool open = TreeNodeExColored(label.c_str(), EditorPalette::GetColor(7), EditorPalette::GetColor(8),
                                            EditorPalette::GetColor(9), flags);
        UiProbe::RecordLastItem("tree", label);
        return open;
    }

    // Lays out one line from left to right: checkbox, name field, lock. The name field is also the
    // handle of a drag and the target of a drop, and `line` is the position given to an object
    // dropped on it.
    void DrawRow(const ObjectTreeNode& node, int32_t line) {
        const SceneObjectRow& row = *node.row;
        const uint64_t id = row.objectId;
        const std::string idText = std::to_string(id);
        const char* name = row.name ? row.name : "";
        bool selected = Selection_contains(id);
        const ImGuiIO& io = ImGui::GetIO();

        // A local copy for the checkbox to flip. The kept row is not changed; the read that
        // Invalidate asks for brings in the new state.
        bool enabled = row.enabled != 0;
        const std::string check = "##chx_" + idText;
        if (ImGui::Checkbox(check.c_str(), &enabled)) {
            Object_setEnabled(id, enabled ? 1 : 0);
            Invalidate();
        }
        UiProbe::RecordLastItem("checkbox", check);
        ImGui::SameLine();

        ImFont* small = GetFont(Font::Small);
        // Measured in the font the lock is drawn with later, so the name field leaves it the right
        // width.
        const float lockWidth = small ? small->CalcTextSizeA(small->FontSize, FLT_MAX, 0.0f, kGlyphLock).x
                                      : ImGui::CalcTextSize(kGlyphLock).x;
        // The name as the field shows it: cut at a character boundary, so a
        // plain click on a long name is no rename.
        char shown[kNameCapacity];
        CopyTextCut(shown, sizeof shown, name);
        char buffer[kNameCapacity];
        std::memcpy(buffer, shown, sizeof buffer);
        // An object with a snippet name keeps colour 6 whether or not it is selected; others go
        // from 7 to 9.
        const bool fromSnippet = Object_get_snippet_name(id) != nullptr;
        const ImVec4 normal = EditorPalette::GetColor(fromSnippet ? 6 : 7);
        const ImVec4 chosen = EditorPalette::GetColor(fromSnippet ? 6 : 9);
        const float width = ImGui::GetContentRegionAvail().x - lockWidth - ImGui::GetStyle().FramePadding.x;
        // The object id keeps two objects of the same name apart. The name is part of the hash
        // too, so a renamed row gets a new ImGui id.
        const std::string label = std::string(name) + "##_i_" + idText;
        // The widget gets its own flag to write to; the real selection changes only through the
        // commands below.
        bool fieldSelected = selected;
        const bool pressed = EditableSelectableColored(label.c_str(), &fieldSelected, 0, buffer, int(sizeof buffer),
                                                       ImVec2(std::max(width, 1.0f), 0.0f), normal,
                                                       EditorPalette::GetColor(8), chosen);
        UiProbe::RecordLastItem("object", label);
        if (pressed) {
            if (std::strcmp(buffer, shown) != 0) {
                // The current info is read first, so the name is the only field that differs in
                // what is written back.
                GameObjectInfo info{};
                Object_get_info(id, &info);
                info.name = buffer;
                Object_set_info(id, info);
                Invalidate();
            }
            // A shift click is only noted here. UpdatePane turns it into a range after the rows
            // are drawn.
            if (io.KeyShift) {
                m_pane.shiftClickedId = id;
            } else if (io.KeyCtrl) {
                Selection_add(id);
            } else {
                Selection_set(id);
            }
            selected = Selection_contains(id);
        }

        // Scrolls once per selected object, to the middle of the list. Without lastScrolledId the
        // list would jump back each frame and could not be scrolled away from the selection.
        if (selected && Selection_get_count() == 1 && id != m_pane.lastScrolledId) {
            m_pane.lastScrolledId = id;
            ImGui::SetScrollHereY(0.5f);
        }

        ImGui::SameLine();
        if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoDisableHover)) {
            // Dragging an unselected row moves that row alone, unless shift is held: then it joins
            // the selection and the whole selection moves.
            if (!selected && io.KeyShift) {
                Selection_add(id);
                selected = Selection_contains(id);
            }
            // The dragged row is one of the selected, so 3 selected objects read as "and 2
            // others".
            const int32_t others = Selection_get_count() - 1;
            if (selected && others > 0)
                ImGui::Text("Moving \"%s\" and %d others", name, others);
            else
                ImGui::Text("Moving \"%s\"", name);
            // The records are filled before the payload takes the array's address and count. ImGui
            // copies the payload struct but not the ids behind its pointer, so those live in the
            // pane for as long as the drag does.
            FillDragRecords(row, selected);
            const DraggedObjects payload{m_pane.dragIds.data(), int32_t(m_pane.dragIds.size())};
            ImGui::SetDragDropPayload(kObjectPayloadType, &payload, sizeof payload);
            ImGui::EndDragDropSource();
        }
        if (ImGui::BeginDragDropTarget()) {
            const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kObjectPayloadType);
            for (const ObjectDragRecord& record : DroppedRecords(m_pane, payload)) {
                Object_set_parent(record.objectId, id, line);
                Invalidate();
            }
            ImGui::EndDragDropTarget();
        }

        // Remembers where the glyph starts, so the invisible button can be laid over it
        // afterwards.
        const float lockX = ImGui::GetCursorPosX();
        if (small) ImGui::PushFont(small);
        // Disabling only greys the glyph of an unlocked row. The button comes after EndDisabled,
        // since a disabled one could not be clicked to lock the row.
        if (!row.locked) ImGui::BeginDisabled();
        ImGui::TextUnformatted(kGlyphLock);
        if (!row.locked) ImGui::EndDisabled();
        if (small) ImGui::PopFont();
        ImGui::SameLine();
        ImGui::SetCursorPosX(lockX);
        // With "###" ImGui hashes only from that mark on, so the id rests on the object alone.
        const std::string lock = "###_lockButton_" + idText;
        // ImGui asserts on an invisible button of zero size, hence the minimum width.
        if (ImGui::InvisibleButton(lock.c_str(), ImVec2(std::max(lockWidth, 1.0f), 25.0f))) {
            Object_setLocked(id, row.locked ? 0 : 1);
            Invalidate();
        }
        UiProbe::RecordLastItem("button", lock);
    }

    // A selected row brings the whole selection, in selection order and including objects the
    // filter hides; an unselected one brings only itself. The names are borrowed and serve only
    // while the drag is set up, which is why DroppedRecords clears them.
    void FillDragRecords(const SceneObjectRow& row, bool selected) {
        m_pane.dragRecords.clear();
        m_pane.dragIds.clear();
        if (selected) {
            const int32_t count = Selection_get_count();
            for (int32_t i = 0; i < count; ++i) {
                const uint64_t objectId = Selection_get_object(i);
                m_pane.dragRecords.push_back({Object_get_name(objectId), objectId, Object_get_layer(objectId)});
            }
        } else {
            m_pane.dragRecords.push_back({row.name, row.objectId, row.layer});
        }
        for (const ObjectDragRecord& record : m_pane.dragRecords) m_pane.dragIds.push_back(record.objectId);
    }

    ToolsPane& m_pane;
    bool m_built = false;
    uint64_t m_revision = 0;
    std::string m_filter;
    uint64_t m_selection = 0;
    bool m_linesStale = true;
    std::vector<SceneObjectRow> m_rows;
    // Holds a name and a layer path for each row, in turn. The rows point into these strings, so
    // the vector must not grow after ReadRows.
    std::vector<std::string> m_names;
    ObjectTree m_tree;
    std::vector<ImGuiID> m_nodeId;
    std::vector<uint8_t> m_open;
    // Parallel to m_ids; m_lineOf maps an id back to its index here. The pointers go stale when
    // the tree is rebuilt.
    std::vector<const ObjectTreeNode*> m_lines;
    std::vector<uint64_t> m_ids;
    std::unordered_map<uint64_t, int32_t> m_lineOf;
    // Scratch space of DrawLine, kept as a member so its memory is reused from line to line.
    std::vector<const ObjectTreeNode*> m_chain;
};

ToolsPane::ToolsPane() : Pane(MakePaneCode("TOOL"), "Tools", true) {}

// Defined here because unique_ptr needs the full ObjectsView to delete it, and the header only
// declares that class.
ToolsPane::~ToolsPane() = default;

void ToolsPane::OnRefresh() { Tool_set_selection(); }

void ToolsPane::BeginPane(StageView&) {
    // These apply to the next window begun, so they come before BeginDockedWindow, and only while
    // ImGui has no saved placement for it.
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(250, 256), ImGuiCond_FirstUseEver);
    BeginDockedWindow();
}

void ToolsPane::UpdatePane(StageView&) {
    if (ImGui::GetCurrentWindow()->SkipItems) return;
    DrawToolbar();
    // Leaves 30 units below the list for the tab bar.
    const float height = ImGui::GetContentRegionAvail().y - 30.0f;
    visibleIds.clear();
    shiftClickedId = 0;
    ImGui::BeginChild("tools_child_region", ImVec2(0.0f, std::max(height, 1.0f)), true);
    if (mode == 1)
        DrawObjectsTab();
    else
        DrawLayersTab();
    ImGui::EndChild();

    // Runs after the list is closed, so no row changes its look halfway through the frame. The
    // range is added to the selection without clearing it first.
    if (shiftClickedId != 0 && !visibleIds.empty()) {
        const auto range =
            ShiftClickRange(visibleIds, shiftClickedId, [](uint64_t id) { return Selection_contains(id); });
        for (uint64_t id : range) Selection_add(id);
    }

    // A row's drop is delivered first; accepting here too would clear its
    // delivery and run it again next frame.
    const ImGuiPayload* dragged = ImGui::GetDragDropPayload();
    const bool rowTookIt = dragged && dragged->Delivery;
    if (mode == 1 && !rowTookIt && ImGui::BeginDragDropTarget()) {
        const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kObjectPayloadType);
        for (const ObjectDragRecord& record : DroppedRecords(*this, payload)) {
            // A drop beside the rows passes uint64_t(-1) where a row would pass its own id as the
            // parent, and hands over the object's recorded layer in place of a line number.
            Object_set_parent(record.objectId, uint64_t(-1), record.layer);
            if (objectsView) objectsView->Invalidate();
        }
        ImGui::EndDragDropTarget();
    }

    // The tab bar without the line it draws under its tabs.
    ImGui::PushStyleColor(ImGuiCol_TabActive, 0);
    ImGui::PushStyleColor(ImGuiCol_TabUnfocusedActive, 0);
    // Centres a bar taken as 150 wide: in a window of 250 with a spacing of 8 it starts at (250 -
    // 150 + 8) / 2 = 54.
    ImGui::SetCursorPosX((ImGui::GetWindowWidth() - 150.0f + ImGui::GetStyle().ItemSpacing.x) / 2.0f);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - 5.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_TabRounding, 0.0f);
    const bool bar = ImGui::BeginTabBar("tools_tabBar");
    ImGui::PopStyleColor(2);
    if (bar) {
        // A mode set from outside the tab bar selects its tab;
        // until that shows, the tabs do not set the mode back.
        const ImGuiTabBar* tabs = GImGui->CurrentTabBar;
        // BeginTabBar has pushed the bar's id, so GetID yields the ids the two tabs will have.
        const ImGuiID wanted = ImGui::GetID(mode == 1 ? "Objects" : "Layers");
        // A tab the user just clicked waits in NextSelectedTabId. `force` is then false, so the
        // mode follows the click and is not pressed back onto the bar.
        const bool force = tabs && tabs->SelectedTabId != wanted && tabs->NextSelectedTabId == 0;
        const bool objects = ImGui::BeginTabItem("Objects", nullptr, force && mode == 1 ? ImGuiTabItemFlags_SetSelected : 0);
        UiProbe::RecordLastItem("tab", "tools_tabBar/Objects");
        if (objects) {
            if (!force) mode = 1;
            ImGui::EndTabItem();
        }
        const bool layers = ImGui::BeginTabItem("Layers", nullptr, force && mode == 0 ? ImGuiTabItemFlags_SetSelected : 0);
        UiProbe::RecordLastItem("tab", "tools_tabBar/Layers");
        if (layers) {
            if (!force) mode = 0;
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    // Stands outside the branch because the rounding was pushed whether or not the bar opened.
    ImGui::PopStyleVar();
}

void ToolsPane::DrawToolbar() {
    const ImGuiStyle& style = ImGui::GetStyle();
    // Centres the tool box and stops at the left edge when the window is too narrow: 250 wide with
    // a spacing of 8 gives 19.75.
    ImGui::SetCursorPosX(std::max((ImGui::GetWindowWidth() - 202.5f - style.ItemSpacing.x) / 2.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 20.0f);
    // The mask tool (4) has no button here: then none is lit.
    int current = Tool_get_current();
    if (ToolBox("ToolBox", &current, kToolGlyphs, 4, true, ImVec2(0, 0), 20.0f, 20.0f, 4.0f))
        SetToolByPosition(current);
    ImGui::PopStyleVar();

    ImFont* small = GetFont(Font::Small);
    if (small) ImGui::PushFont(small);
    ImGui::TextUnformatted("Quick Filter:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 20.0f, 1.0f));
    // Edits the filter in place. Each tab compares it with the copy it last used, so typing or
    // clearing needs no further signal.
    InputTextKeepingWide("##filterlayerstext", &filter);
    UiProbe::RecordLastItem("input", "##filterlayerstext");
    ImGui::SameLine();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 0.3f * ImGui::GetFontSize());
    if (CloseButton("X##quickfilter", false)) filter.clear();
    UiProbe::RecordLastItem("button", "Tools X##quickfilter"); // other panes' filters have this X too
    if (small) ImGui::PopFont();
}

void ToolsPane::DrawObjectsTab() {
    if (!objectsView) objectsView = std::make_unique<ObjectsView>(*this);
    objectsView->Draw();
}

} // namespace PL

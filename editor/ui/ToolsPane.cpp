#include "editor/ui/ToolsPane.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "editor/core/AssetCommands.h"
#include "editor/core/HierarchyCommands.h"
#include "editor/core/InspectorCommands.h"
#include "editor/core/SelectionCommands.h"
#include "editor/core/StageCommands.h"
#include "editor/ui/DataPaneModel.h"
#include "editor/ui/EditorPalette.h"
#include "editor/ui/ProjectPane.h"
#include "editor/ui/UiProbe.h"
#include "editor/ui/imgui_plotloom.h"
#include "engine/media/UIRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

namespace PL {

namespace {

constexpr const char* kGlyphLock = "\xef\x80\xa3"; // U+F023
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
    std::vector<ObjectDragRecord> records;
    if (!payload || payload->DataSize != int(sizeof(DraggedObjects))) return records;
    const auto* objects = static_cast<const DraggedObjects*>(payload->Data);
    if (objects->ids == pane.dragIds.data() && size_t(objects->count) == pane.dragRecords.size()) {
        records = pane.dragRecords;
    } else {
        for (int32_t i = 0; objects->ids && i < objects->count; ++i)
            records.push_back({nullptr, objects->ids[i], Object_get_layer(objects->ids[i])});
    }
    // The borrowed names may not outlive the commands the drop runs.
    for (ObjectDragRecord& record : records) record.name = nullptr;
    return records;
}

void SetToolByPosition(int position) {
    switch (position) {
    case 0: Tool_set_selection(); break;
    case 1: Tool_set_region(); break;
    case 2: Tool_set_textbox(); break;
    case 3: Tool_set_zoom(); break;
    default: break;
    }
}

// The objects tab's drawing of one frame: the tree and the row counter.
class ObjectRows {
public:
    explicit ObjectRows(ToolsPane& pane) : m_pane(pane) {}

    void Draw() {
        const SceneObjectRow* rows = nullptr;
        int32_t count = 0;
        Scene_get_objects(&rows, &count);
        BuildObjectTree(rows, count, m_tree);
        ApplyObjectFilter(m_tree, m_pane.filter);
        if (Selection_get_count() == 0) m_pane.lastScrolledId = 0;
        for (ObjectTreeNode* root : m_tree.roots) {
            if (!MatchesFilter(*root)) continue;
            if (root->children.empty()) {
                ImGui::Indent(25.0f);
                DrawRow(*root, false);
                ImGui::Unindent(25.0f);
            } else {
                ImGui::AlignTextToFramePadding();
                const bool open = TreeNode(*root, 0);
                ImGui::SameLine();
                DrawRow(*root, open);
                if (open) ImGui::TreePop();
            }
        }
    }

private:
    bool TreeNode(const ObjectTreeNode& node, ImGuiTreeNodeFlags flags) {
        const std::string label = "##_tNode_" + std::to_string(node.row->objectId);
        const bool open = TreeNodeExColored(label.c_str(), EditorPalette::GetColor(7), EditorPalette::GetColor(8),
                                            EditorPalette::GetColor(9), flags);
        UiProbe::RecordLastItem("tree", label);
        return open;
    }

    void DrawRow(const ObjectTreeNode& node, bool open) {
        const SceneObjectRow& row = *node.row;
        const uint64_t id = row.objectId;
        const std::string idText = std::to_string(id);
        const char* name = row.name ? row.name : "";
        m_pane.visibleIds.push_back(id);
        bool selected = Selection_contains(id);
        const bool selectedBelow = Selection_contains_descendant_of(id);
        const ImGuiIO& io = ImGui::GetIO();

        bool enabled = row.enabled != 0;
        const std::string check = "##chx_" + idText;
        if (ImGui::Checkbox(check.c_str(), &enabled)) Object_setEnabled(id, enabled ? 1 : 0);
        UiProbe::RecordLastItem("checkbox", check);
        ImGui::SameLine();

        ImFont* small = GetFont(Font::Small);
        const float lockWidth = small ? small->CalcTextSizeA(small->FontSize, FLT_MAX, 0.0f, kGlyphLock).x
                                      : ImGui::CalcTextSize(kGlyphLock).x;
        // The name as the field shows it: cut at a character boundary, so a
        // plain click on a long name is no rename.
        char shown[kNameCapacity];
        CopyTextCut(shown, sizeof shown, name);
        char buffer[kNameCapacity];
        std::memcpy(buffer, shown, sizeof buffer);
        const bool fromSnippet = Object_get_snippet_name(id) != nullptr;
        const ImVec4 normal = EditorPalette::GetColor(fromSnippet ? 6 : 7);
        const ImVec4 chosen = EditorPalette::GetColor(fromSnippet ? 6 : 9);
        const float width = ImGui::GetContentRegionAvail().x - lockWidth - ImGui::GetStyle().FramePadding.x;
        const std::string label = std::string(name) + "##_i_" + idText;
        bool fieldSelected = selected;
        const bool pressed = EditableSelectableColored(label.c_str(), &fieldSelected, 0, buffer, int(sizeof buffer),
                                                       ImVec2(std::max(width, 1.0f), 0.0f), normal,
                                                       EditorPalette::GetColor(8), chosen);
        UiProbe::RecordLastItem("object", label);
        if (pressed) {
            if (std::strcmp(buffer, shown) != 0) {
                GameObjectInfo info{};
                Object_get_info(id, &info);
                info.name = buffer;
                Object_set_info(id, info);
            }
            if (io.KeyShift) {
                m_pane.shiftClickedId = id;
            } else if (io.KeyCtrl) {
                Selection_add(id);
            } else {
                Selection_set(id);
            }
            selected = Selection_contains(id);
        }

        if (selected && Selection_get_count() == 1 && id != m_pane.lastScrolledId) {
            m_pane.lastScrolledId = id;
            ImGui::SetScrollHereY(0.5f);
        }

        ImGui::SameLine();
        if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoDisableHover)) {
            if (!selected && io.KeyShift) {
                Selection_add(id);
                selected = Selection_contains(id);
            }
            const int32_t others = Selection_get_count() - 1;
            if (selected && others > 0)
                ImGui::Text("Moving \"%s\" and %d others", name, others);
            else
                ImGui::Text("Moving \"%s\"", name);
            FillDragRecords(row, selected);
            const DraggedObjects payload{m_pane.dragIds.data(), int32_t(m_pane.dragIds.size())};
            ImGui::SetDragDropPayload(kObjectPayloadType, &payload, sizeof payload);
            ImGui::EndDragDropSource();
        }
        if (ImGui::BeginDragDropTarget()) {
            const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kObjectPayloadType);
            for (const ObjectDragRecord& record : DroppedRecords(m_pane, payload))
                Object_set_parent(record.objectId, id, m_counter);
            ImGui::EndDragDropTarget();
        }

        const float lockX = ImGui::GetCursorPosX();
        if (small) ImGui::PushFont(small);
        if (!row.locked) ImGui::BeginDisabled();
        ImGui::TextUnformatted(kGlyphLock);
        if (!row.locked) ImGui::EndDisabled();
        if (small) ImGui::PopFont();
        ImGui::SameLine();
        ImGui::SetCursorPosX(lockX);
        const std::string lock = "###_lockButton_" + idText;
        if (ImGui::InvisibleButton(lock.c_str(), ImVec2(std::max(lockWidth, 1.0f), 25.0f)))
            Object_setLocked(id, row.locked ? 0 : 1);
        UiProbe::RecordLastItem("button", lock);

        ++m_counter;

        if (!open && !selectedBelow) return;
        ImGui::Indent(35.0f);
        for (const ObjectTreeNode* child : node.children) {
            if (!MatchesFilter(*child)) continue;
            ImGui::PushStyleColor(ImGuiCol_Header, 0);
            ImGui::PushStyleColor(ImGuiCol_HeaderHovered, 0);
            ImGui::PushStyleColor(ImGuiCol_HeaderActive, 0);
            ImGui::AlignTextToFramePadding();
            ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow;
            if (child->children.empty()) flags |= ImGuiTreeNodeFlags_Leaf;
            const bool childOpen = TreeNode(*child, flags);
            ImGui::PopStyleColor(3);
            ImGui::SameLine();
            DrawRow(*child, childOpen);
            if (childOpen) ImGui::TreePop();
        }
        ImGui::Unindent(35.0f);
    }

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
    ObjectTree m_tree;
    int32_t m_counter = 0;
};

} // namespace

ToolsPane::~ToolsPane() = default;

void ToolsPane::OnRefresh() { Tool_set_selection(); }

void ToolsPane::BeginPane(StageView&) {
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(250, 256), ImGuiCond_FirstUseEver);
    BeginDockedWindow(0, !docked);
}

void ToolsPane::UpdatePane(StageView&) {
    if (ImGui::GetCurrentWindow()->SkipItems) return;
    DrawToolbar();
    const float height = ImGui::GetContentRegionAvail().y - 30.0f;
    visibleIds.clear();
    shiftClickedId = 0;
    ImGui::BeginChild("tools_child_region", ImVec2(0.0f, std::max(height, 1.0f)), true);
    if (mode == 1)
        DrawObjectsTab();
    else
        DrawLayersTab();
    ImGui::EndChild();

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
        for (const ObjectDragRecord& record : DroppedRecords(*this, payload))
            Object_set_parent(record.objectId, uint64_t(-1), record.layer);
        ImGui::EndDragDropTarget();
    }

    // The tab bar without the line it draws under its tabs.
    ImGui::PushStyleColor(ImGuiCol_TabActive, 0);
    ImGui::PushStyleColor(ImGuiCol_TabUnfocusedActive, 0);
    ImGui::SetCursorPosX((ImGui::GetWindowWidth() - 150.0f + ImGui::GetStyle().ItemSpacing.x) / 2.0f);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - 5.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_TabRounding, 0.0f);
    const bool bar = ImGui::BeginTabBar("tools_tabBar");
    ImGui::PopStyleColor(2);
    if (bar) {
        // A mode set from outside the tab bar selects its tab;
        // until that shows, the tabs do not set the mode back.
        const ImGuiTabBar* tabs = GImGui->CurrentTabBar;
        const ImGuiID wanted = ImGui::GetID(mode == 1 ? "Objects" : "Layers");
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
    ImGui::PopStyleVar();
}

void ToolsPane::DrawToolbar() {
    const ImGuiStyle& style = ImGui::GetStyle();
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
    ImGui::InputText("##filterlayerstext", &filter);
    UiProbe::RecordLastItem("input", "##filterlayerstext");
    ImGui::SameLine();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 0.3f * ImGui::GetFontSize());
    if (CloseButton("X##quickfilter", false)) filter.clear();
    UiProbe::RecordLastItem("button", "Tools X##quickfilter"); // other panes' filters have this X too
    if (small) ImGui::PopFont();
}

void ToolsPane::DrawObjectsTab() { ObjectRows(*this).Draw(); }

} // namespace PL

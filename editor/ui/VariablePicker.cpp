#include "editor/ui/VariablePicker.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <map>
#include <memory>

#include "editor/core/InspectorCommands.h"
#include "editor/ui/EditorPalette.h"
#include "editor/ui/FolderTableState.h"
#include "editor/ui/imgui_plotloom.h"

namespace PL {

namespace {

std::string LevelId(int32_t contextIndex, int32_t level) {
    char id[64];
    std::snprintf(id, sizeof id, "##_%d_%d_combo", contextIndex, level);
    return id;
}

ImGuiID SubMenuPopupId(int32_t contextIndex, int32_t level) {
    return ImHashStr(LevelId(contextIndex, level).c_str(), 0, ImGuiID(level));
}

// Binds the slots to the record; a change only when a slot takes a new value,
// so a row chosen again (type-ahead repeats its choice every frame until its
// buffer clears) adds no undo step.
void Bind(VariablePickerArgs& args, const VariableRecord& record) {
    if (*args.variableId == record.id && *args.variableOwner == record.ownerId) return;
    *args.variableId = record.id;
    *args.variableOwner = record.ownerId;
    *args.changed = true;
}

bool StartsWithFolder(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// The folder a level shows, found by the names chosen above it (a path
// string cannot end in a folder of an empty name).
const FolderTreeNode* LevelFolder(const FolderTree& tree, const VariablePickerState& state, int32_t level) {
    const FolderTreeNode* node = tree.root;
    for (int32_t l = 0; node && l < level; ++l) {
        if (size_t(l) >= state.path.size()) return nullptr;
        const FolderTreeNode* next = nullptr;
        for (const FolderTreeNode* child : node->children)
            if (child->kind == 1 && child->name == state.path[size_t(l)]) next = child;
        node = next;
    }
    return node;
}

// Steps shared by every level: the rows of the level's folder, the selection,
// the anchor of the next level, type-ahead, and the deeper level.
void DrawLevel(VariablePickerArgs& args, const char* levelPath, int32_t level) {
    VariablePickerState& state = *args.state;
    FolderTree& tree = *args.tree;
    std::string& selectedPath = *args.selectedPath;
    for (int32_t i = 0; i < args.recordCount; ++i) {
        const char* name = args.records[i].name ? args.records[i].name : "";
        tree.AddItem(name, i);
        if (args.boundId != 0 && args.records[i].id == args.boundId) selectedPath = name;
    }
    const FolderTreeNode* folder = LevelFolder(tree, state, level);
    struct Row {
        const FolderTreeNode* node;
        std::string path;
        const char* text;
        int32_t record; // -1 for a folder row
    };
    std::vector<Row> rows;
    if (folder) {
        for (const FolderTreeNode* child : folder->children) {
            // A variable of an empty name sits as an item in the root.
            if (child->kind == 0) {
                rows.push_back({child, std::string(), "UNKNOWN", child->id});
                continue;
            }
            const bool variable = !child->children.empty() && child->children.front()->kind == 0;
            rows.push_back({child, FolderTree::GetNodePath(child), child->name.empty() ? "UNKNOWN" : child->name.c_str(),
                            variable ? child->children.front()->id : -1});
        }
    }
    const int32_t n = int32_t(rows.size());
    int32_t selected = -1;
    for (int32_t k = 0; k < n; ++k)
        if ((!selectedPath.empty() && rows[size_t(k)].path == selectedPath) || StartsWithFolder(selectedPath, rows[size_t(k)].path)) selected = k;
    if (level == 0) state.rowCount = n;

    const ImGuiStyle& style = ImGui::GetStyle();
    ImGuiWindow* menu = ImGui::GetCurrentWindow();
    state.anchorX = menu->Pos.x;
    state.anchorY = menu->Pos.y;
    if (selected >= 0)
        state.anchorY += float(selected) * (ImGui::GetFontSize() + style.ItemSpacing.y) - style.ItemSpacing.y +
                         style.WindowPadding.y - menu->Scroll.y;

    int32_t typed = -1;
    if (!IsVariableMenuOpen(args.context.index, level + 1) && n > 0) {
        std::vector<const char*> texts;
        for (const Row& row : rows) texts.push_back(row.text);
        typed = TypeAheadSearch(LevelId(args.context.index, level).c_str(), texts.data(), n);
        if (typed != -1 && !ImGui::IsWindowAppearing()) selectedPath = rows[size_t(typed)].path;
        else typed = -1;
    }
    const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false);
    // The hovered row's text is the light one of the menu's own highlight,
    // which a host pane's header colours (the Lists pane's cells) must not hide.
    PushThemeHeaderColours();
    for (int32_t k = 0; k < n; ++k) {
        const Row& row = rows[size_t(k)];
        const bool isFolder = row.record < 0;
        ImGui::PushID(k);
        const bool clicked = SelectableColored(row.text, k == selected, isFolder ? ImGuiSelectableFlags_DontClosePopups : 0,
                                               EditorPalette::GetColor(7), EditorPalette::GetColor(8),
                                               EditorPalette::GetColor(9));
        const ImRect rect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        // The folder's arrow in its row's text colour: on the light menu the
        // text is dark, on the hovered row light.
        const ImVec4 textColour = ImGui::IsItemHovered() ? EditorPalette::GetColor(8)
                                  : k == selected        ? EditorPalette::GetColor(9)
                                                         : EditorPalette::GetColor(7);
        ImGui::PopID();
        if (k == typed || clicked) {
            if (!isFolder) Bind(args, args.records[row.record]);
            state.path.resize(size_t(level));
            state.path.push_back(row.node->name);
            selected = k;
        }
        if (isFolder)
            RenderModernArrow(ImGui::GetWindowDrawList(), ImGui::ColorConvertFloat4ToU32(textColour), 1,
                              ImVec2(rect.Max.x - 8.5f, rect.Min.y), 1.0f);
        if ((clicked || (enter && state.path.size() == size_t(level) + 1)) && isFolder && k == selected)
            OpenVariableMenu(args.context.index, level + 1);
        if ((clicked || (enter && state.path.size() == size_t(level))) && !isFolder && k == selected) {
            state.path.clear();
            state.close = true;
        }
    }
    PopThemeHeaderColours();
    if (state.path.size() > size_t(level)) {
        std::string next = levelPath ? levelPath : "";
        if (!next.empty()) next += '/';
        next += state.path[size_t(level)];
        Display_VariableSubMenu(args, next.c_str(), level + 1);
    }
}

} // namespace

VariablePickerState& GetVariablePickerState(const std::string& id) {
    static std::map<std::string, VariablePickerState> states;
    return states[id];
}

std::string JoinPickerPath(const VariablePickerState& state) {
    std::string out;
    for (size_t i = 0; i < state.path.size(); ++i) {
        if (i) out += '/';
        out += state.path[i];
    }
    return out;
}

bool IsVariableMenuOpen(int32_t contextIndex, int32_t level) {
    if (level == 0) {
        const ImGuiID combo = ImGui::GetCurrentWindow()->GetID(LevelId(contextIndex, 0).c_str());
        return ImGui::IsPopupOpen(ImHashStr("##ComboPopup", 0, combo), ImGuiPopupFlags_None);
    }
    return ImGui::IsPopupOpen(SubMenuPopupId(contextIndex, level), ImGuiPopupFlags_None);
}

void OpenVariableMenu(int32_t contextIndex, int32_t level) {
    ImGui::OpenPopupEx(SubMenuPopupId(contextIndex, level), ImGuiPopupFlags_None);
}

void Display_VariablePicker(VariablePickerArgs& args, const char* levelPath, int32_t level) {
    VariablePickerState& state = *args.state;
    ImGuiWindow* host = ImGui::GetCurrentWindow();
    const int32_t previousRows = state.rowCount;
    state.close = false;
    if (!state.path.empty()) *args.selectedPath = JoinPickerPath(state);

    // A row dragged from the variables pane binds with the owner a click on
    // the same variable gives; an id the field cannot use is ignored.
    if (BeginDragDropTargetIfEnabled()) {
        const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("VARIABLE_DB_ROW");
        if (payload && payload->DataSize == int(sizeof(FolderDragPayload))) {
            const int64_t value = static_cast<const FolderDragPayload*>(payload->Data)->value;
            if (value != 0 && value != -1) {
                for (int32_t i = 0; i < args.recordCount; ++i)
                    if (args.records[i].id == uint64_t(value)) {
                        Bind(args, args.records[i]);
                        break;
                    }
            }
        }
        ImGui::EndDragDropTarget();
    }
    const std::string id = LevelId(args.context.index, level);
    if (!BeginModernCombo(id.c_str(), nullptr, previousRows, previousRows / 2, false, ImGuiComboFlags_NoPreview))
        return;
    DrawLevel(args, levelPath, level);
    EndModernCombo();
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) || state.close) {
        ImGui::ClosePopupsOverWindow(host, true);
        state.path.clear();
    }
}

void Display_VariableSubMenu(VariablePickerArgs& args, const char* levelPath, int32_t level) {
    VariablePickerState& state = *args.state;
    if (!state.path.empty()) *args.selectedPath = JoinPickerPath(state);
    const FolderTreeNode* folder = LevelFolder(*args.tree, state, level);
    const int32_t n = folder ? int32_t(folder->children.size()) : 0;
    ImGui::SameLine();
    const float x = ImGui::GetCursorScreenPos().x;
    const ImRect anchor(x, state.anchorY, x, state.anchorY + 2.0f * ImGui::GetStyle().FramePadding.y);
    ImGui::NewLine();
    if (!BeginModernComboPopup(SubMenuPopupId(args.context.index, level), anchor, n, n / 2, 0)) return;
    DrawLevel(args, levelPath, level);
    ImGui::EndPopup();
}

} // namespace PL

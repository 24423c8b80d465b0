// The Layers tab of the Tools pane: the scene's objects in drawing order,
// topmost first, grouped in layer folders. The tree is rebuilt from the
// scene's rows when the data revision or the filter moves (and after the
// tab's own edit); a frame draws only the lines in view, applies at most one
// structural edit and writes the whole order back in one Layer_reorder.
#include <imgui.h>
#include <imgui_internal.h>

#include <cinttypes>
#include <cstdio>

#include "editor/core/Commands.h"
#include "editor/core/HierarchyCommands.h"
#include "editor/core/InspectorCommands.h"
#include "editor/core/SelectionCommands.h"
#include "editor/ui/DataPaneModel.h"
#include "editor/ui/EditorPalette.h"
#include "editor/ui/ToolsPane.h"
#include "editor/ui/UiProbe.h"
#include "editor/ui/WideText.h"
#include "editor/ui/imgui_plotloom.h"
#include "engine/scene/Scene.h"

namespace PL {

namespace {

// Rows are dragged and drop zones accept under this one type; ImGui delivers a payload only where
// the two match.
constexpr const char* kPayloadType = "DND_FOLDER_LAYER";
// Text and drop zones step in at different rates: at depth 2 a row's text is indented (2 + 1) * 7
// = 21, while its zones start 2 * 10 + 4 = 24 from the row's left edge.
constexpr float kIndentStep = 7.0f;
constexpr float kZoneIndent = 10.0f;
// Bytes in the rename field, terminator included, so a typed name has at most 127.
constexpr size_t kNameCapacity = 128;

// The last row drawn this frame, for the zone below the table.
ImRect g_lastRow;
// g_lastRow means something only while this is true. It is reset each frame and set when the last
// line is drawn, which the clipper may skip.
bool g_anyRow = false;

ImRect RowRect() {
    // The row's selectable spans every column: its rectangle is the row's.
    return ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

// Offers a place to drop before the row, and for a folder also one inside it. For a folder row 20
// high at y 100, the inner zone spans 104 to 116 and inserts at index 0 of that folder; the zone
// on the top edge spans 92 to 108 and inserts at the row's own index in its parent. The place
// after the last row is added by DrawLayersTab.
void RowZones(FolderTableState& table, const ImRect& row, int32_t depth, const std::string& parent, int32_t index,
              const std::string* intoFolder) {
    const float x0 = row.Min.x + float(depth) * kZoneIndent + 4.0f, x1 = row.Max.x;
    if (intoFolder) {
        const float h = row.GetHeight();
        table.DropZone(intoFolder->c_str(), 0, kPayloadType, ImVec2(x0, row.Min.y + 0.2f * h),
                       ImVec2(x1, row.Min.y + 0.8f * h), 4.0f, 0.5f);
    }
    table.DropZone(parent.c_str(), index, kPayloadType, ImVec2(x0, row.Min.y - 8.0f), ImVec2(x1, row.Min.y + 8.0f),
                   1.0f, 1.0f);
}

// The item is recorded even when disabled; ImGui then returns false for it.
bool MenuItem(const char* label, bool enabled) {
    const bool chosen = ImGui::MenuItem(label, nullptr, false, enabled);
    UiProbe::RecordLastItem("menu", label);
    return chosen;
}

} // namespace

// Works in a fixed order: read the rows if stale, unfold the lines, draw them, then carry out what
// the drawing asked for. Edits wait until the end because the lines point at tree nodes that an
// edit could move or remove.
void ToolsPane::DrawLayersTab() {
    const uint64_t revision = Edit_get_data_revision();
    if (!layersBuilt || revision != layersRevision || filter != layersFilter) {
        layersBuilt = true;
        layersRevision = revision;
        layersFilter = filter;
        const SceneObjectRow* rows = nullptr;
        int32_t count = 0;
        Scene_get_layers(&rows, &count);
        // The rows borrow the scene's strings; the copies outlive the next read.
        layerRowCopies.assign(rows, rows + (rows && count > 0 ? count : 0));
        layerNames.clear();
        // Room for both strings of every row up front: a reallocation would move the strings and
        // could leave the row pointers dangling.
        layerNames.reserve(layerRowCopies.size() * 2);
        for (SceneObjectRow& row : layerRowCopies) {
            layerNames.emplace_back(row.name ? row.name : "");
            row.name = layerNames.back().c_str();
            layerNames.emplace_back(row.layerPath ? row.layerPath : "");
            row.layerPath = layerNames.back().c_str();
        }
        // An object node's id is an index into this list, so the list and the tree have to be
        // rebuilt together.
        layerRows = SelectLayerRows(layerRowCopies.data(), int32_t(layerRowCopies.size()), filter.c_str());
        table.Reset();
        BuildLayerTree(table.tree, layerRows);
        // Filling the tree is not an edit. A count left over from it would pass for one below and
        // write the order back after a mere read.
        table.tree.changed = 0;
        layerLinesStale = true;
    }
    // Both flags belong to a single frame and are cleared before the rows offer their drop zones.
    table.highlight = false;
    table.dropPending = false;
    if (layerLinesStale) UnfoldLayers();
    // Object lines only, in drawing order and including those out of view. UpdatePane has emptied
    // the list and uses it for shift-click ranges.
    visibleIds.insert(visibleIds.end(), layerIds.begin(), layerIds.end());

    g_anyRow = false;
    if (ImGui::BeginTable("layers_table", 1, ImGuiTableFlags_RowBg)) {
        ImGui::AlignTextToFramePadding();
        // The menu of a line sets both again in the frame its item is chosen, and they are used
        // before that frame ends.
        newGroupIndex = -1;
        newGroupParent.clear();
        ImGuiListClipper clipper;
        clipper.Begin(int(layerLines.size()));
        // Opening a folder during this loop only marks the lines as stale, so layerLines keeps its
        // size until the next frame.
        while (clipper.Step())
            for (int k = clipper.DisplayStart; k < clipper.DisplayEnd; ++k)
                DrawLayerLine(size_t(k));
        // The zone across the bottom edge of the last row drops at the end of the top level.
        // rowCounter also counts nested children, so it is never below the number of top-level
        // ones. With the last line out of view there is no such zone.
        if (g_anyRow && filter.empty())
            table.DropZone("", rowCounter, kPayloadType, ImVec2(g_lastRow.Min.x, g_lastRow.Max.y - 8.0f),
                           ImVec2(g_lastRow.Max.x, g_lastRow.Max.y + 8.0f), 1.0f, 1.0f);
        ImGui::EndTable();
    }
    table.DrawDropHighlight();

    const ImVec2 rest = ImGui::GetContentRegionAvail();
    // The empty space below the rows takes clicks and clears the selection. The minimum of 1 keeps
    // the button from having no size when the list fills the pane.
    if (ImGui::InvisibleButton("bottomOfLayers", ImVec2(std::max(rest.x, 1.0f), std::max(rest.y, 1.0f))))
        Selection_clear();

    // While a filter hides rows the order written back would lack them: their
    // objects would keep colliding layer numbers and hidden empty groups would
    // leave the scene. The menu offers no edit then; a request made before the
    // filter was typed is dropped.
    if (!filter.empty()) {
        renamePending = false;
        deletePath.clear();
        newGroupIds.clear();
        newGroupName.clear();
        table.dropPending = false;
        return;
    }

    bool edited = table.tree.changed != 0;
    bool dropped = false;
    // One request a frame, rename before delete before drop. A delete that has to wait keeps its
    // path for a later frame; a drop does not wait, since dropPending is cleared at the next draw.
    if (renamePending) {
        renamePending = false;
        if (table.tree.RenameFolder(renameOldPath.c_str(), renameNewPath.c_str()) == 0) {
            // Open states are kept by path, so the new path takes over the old one's state;
            // otherwise a renamed folder would appear closed.
            openFolders[renameNewPath] = openFolders[renameOldPath];
            edited = true;
        }
    } else if (!deletePath.empty()) {
        // Delete is offered only for a group whose one child is the tag folder, and it is that
        // child's path that is removed here.
        table.tree.RemoveItem(-1, (deletePath + "/" + kLayerFolderTag).c_str());
        deletePath.clear();
        edited = true;
    } else if (table.dropPending) {
        table.ApplyDrop();
        dropped = true;
    }
    if (!dropped && !edited && newGroupIds.empty()) return;
    // The tree is the one edited: read the scene's rows again next frame.
    layersBuilt = false;

    // The new group is entered in the tree at the clicked line's place before the order is built,
    // and the name and ids are cleared only after BuildLayerOrder has used them.
    const bool grouping = !newGroupIds.empty();
    if (grouping) table.tree.AddItem(newGroupParent.c_str(), -2, newGroupIndex);
    const LayerOrder order = BuildLayerOrder(table.tree, layerRows, newGroupName, newGroupIds);
    if (grouping) {
        newGroupName.clear();
        newGroupIds.clear();
        Selection_clear();
    }
    // The pointers borrow the strings in `order`, which has to stay alive until the call returns.
    // Ids and paths are parallel: entry n of each describes the same object or group.
    std::vector<const char*> paths;
    paths.reserve(order.paths.size());
    for (const std::string& path : order.paths) paths.push_back(path.c_str());
    Layer_reorder(order.ids.data(), paths.data(), int32_t(order.ids.size()), 0);
}

// Flattens the tree, folders before their contents, and goes only into open folders. A line keeps
// its real index among the parent's children even when siblings before it are skipped: with the
// tag folder first, then A and B, A has index 1 and B index 2. Drops and new groups rely on that
// index.
void ToolsPane::UnfoldLayers() {
    layerLinesStale = false;
    layerLines.clear();
    layerIds.clear();
    rowCounter = 0;
    const auto unfold = [this](const std::string& path, int32_t depth, const auto& self) -> void {
        const FolderTreeNode* folder = table.tree.FindFolder(path.c_str());
        if (!folder) return;
        for (size_t n = 0; n < folder->children.size(); ++n) {
            const FolderTreeNode* node = folder->children[n];
            // Counted before anything is skipped, so no two lines share a number; the context
            // menus take their ids from it.
            ++rowCounter;
            const bool isFolder = node->kind == 1;
            if (isFolder && node->name == kLayerFolderTag) continue;
            // An id that is no index into layerRows has no row to draw, so the node gets no line.
            if (!isFolder && (node->id < 0 || size_t(node->id) >= layerRows.size())) continue;
            LayerLine line;
            line.node = node;
            line.parent = path;
            line.depth = depth;
            line.index = int32_t(n);
            line.counter = rowCounter;
            if (isFolder) line.path = FolderTree::GetNodePath(node);
            layerLines.push_back(line);
            if (!isFolder) layerIds.push_back(layerRows[size_t(node->id)]->objectId);
            // Looking up an unknown folder enters it as closed. An empty path names the top level,
            // so following one would recurse without end. The path passed on belongs to the local
            // line, because a growing layerLines would move its own copies.
            if (isFolder && openFolders[line.path] && !line.path.empty()) self(line.path, depth + 1, self);
        }
    };
    unfold(std::string(), 0, unfold);
}

// Draws one folder or object line with its menu, drag and drop zones. Menu choices and renames are
// only noted in members, and DrawLayersTab acts on them once the table is closed.
void ToolsPane::DrawLayerLine(size_t k) {
    const LayerLine& line = layerLines[k];
    const std::string& path = line.parent;
    const int32_t depth = line.depth;
    const ImGuiStyle& style = ImGui::GetStyle();
    const bool editable = filter.empty();
    char label[512];
    {
        const FolderTreeNode* node = line.node;
        const int32_t i = line.index;
        const bool isFolder = node->kind == 1;
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        const float indent = float(depth + 1) * kIndentStep;
        const std::string& childPath = line.path;
        const SceneObjectRow* row = nullptr;
        bool emptyGroup = false, editingName = false;
        if (isFolder) {
            // A group counts as empty when the tag folder is all it holds.
            emptyGroup = node->children.size() == 1 && node->children[0]->kind == 1 &&
                         node->children[0]->name == kLayerFolderTag;
            uint8_t& open = openFolders[childPath];
            const char* glyph = open ? kGlyphFolderOpen : kGlyphFolderClosed;
            ImGui::Indent(indent);
            // The name field replaces the row of the one folder that renameTarget names, and only
            // without a filter, since the order cannot be written back under one.
            if (editable && renameTarget == childPath) {
                editingName = true;
                ImGui::Text("%s  ", glyph);
                ImGui::SameLine();
                char name[kNameCapacity];
                CopyTextCut(name, sizeof name, node->name.c_str());
                std::snprintf(label, sizeof label, "##rename_%s", node->name.c_str());
                // A tiny negative width makes the field reach the right edge.
                ImGui::SetNextItemWidth(-FLT_MIN);
                const bool entered =
                    InputTextKeepingWide(label, name, sizeof name, ImGuiInputTextFlags_EnterReturnsTrue);
                UiProbe::RecordLastItem("input", label);
                if (entered) {
                    std::string newPath;
                    // When no new path comes back the field still closes and the folder keeps its
                    // name.
                    if (LayerGroupRenamePath(path, childPath, name, &newPath)) {
                        renamePending = true;
                        renameOldPath = childPath;
                        renameNewPath = newPath;
                    }
                    renameTarget.clear();
                } else if (ImGui::IsItemDeactivated()) {
                    // Escape or a click elsewhere: the name stays.
                    renameTarget.clear();
                } else if (!ImGui::IsItemActive()) {
                    // Reached while the field has no focus yet, as on the frame it opens; -1 gives
                    // the focus to the item just drawn, so the user can type at once.
                    ImGui::SetKeyboardFocusHere(-1);
                }
            } else {
                // The parent's path after "##" keeps folders of the same name in different places
                // apart.
                std::snprintf(label, sizeof label, "%s  %s##%s", glyph, node->name.c_str(), path.c_str());
                SelectableColored(label, false, ImGuiSelectableFlags_SpanAllColumns,
                                  style.Colors[ImGuiCol_Text], EditorPalette::GetColor(8), EditorPalette::GetColor(9));
                // Toggles on the release of the button, and not while something is being dragged,
                // so dropping onto a folder leaves it as it was.
                if (ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Left) &&
                    !ImGui::GetDragDropPayload()) {
                    open = !open;
                    layerLinesStale = true;
                }
            }
            ImGui::Unindent(indent);
        } else {
            row = layerRows[size_t(node->id)];
            const bool selected = Selection_contains(row->objectId);
            bool dimmed = false;
            const char* glyph = GetRowIcon(*row, &dimmed);
            const char* name = row->name ? row->name : "";
            // Counts the colours pushed, 0 to 3, for the single pop at the end.
            int pushed = 0;
            if (dimmed) {
                ImGui::PushStyleColor(ImGuiCol_Text, style.Colors[ImGuiCol_TextDisabled]);
                ++pushed;
            }
            if (selected) {
                ImGui::PushStyleColor(ImGuiCol_Header, EditorPalette::GetColor(10));
                ImGui::PushStyleColor(ImGuiCol_HeaderHovered, EditorPalette::GetColor(10));
                pushed += 2;
            }
            ImGui::Indent(indent);
            std::snprintf(label, sizeof label, "%s   %s##_i_%" PRIu64, glyph, name, row->objectId);
            // The push above has already replaced the text colour in the style, so for a dimmed
            // row this reads the disabled colour.
            const ImVec4 normal = dimmed ? ImGui::GetStyle().Colors[ImGuiCol_Text] : EditorPalette::GetColor(7);
            if (SelectableColored(label, selected, ImGuiSelectableFlags_SpanAllColumns, normal,
                                  EditorPalette::GetColor(8), EditorPalette::GetColor(9))) {
                const ImGuiIO& io = ImGui::GetIO();
                if (io.KeyShift)
                    shiftClickedId = row->objectId;
                else if (io.KeyCtrl)
                    Selection_add(row->objectId);
                else
                    Selection_set(row->objectId);
            }
            ImGui::Unindent(indent);
            ImGui::PopStyleColor(pushed);
        }
        // Taken while the selectable or name field is still ImGui's last item; the popup and the
        // drag below also attach to that item.
        const ImRect rowRect = RowRect();
        // Only the last line sets the rectangle, so the bottom drop zone cannot land under a row
        // in the middle of the list.
        if (k + 1 == layerLines.size()) {
            g_lastRow = rowRect;
            g_anyRow = true;
        }

        std::snprintf(label, sizeof label, "##layerpopup%d", line.counter);
        if (ImGui::BeginPopupContextItem(label)) {
            if (MenuItem("Add to New Layer Group", editable)) {
                newGroupName = NewLayerGroupName(table.tree, path);
                newGroupIds.clear();
                const int32_t selectedCount = Selection_get_count();
                // The group takes the whole selection, and the clicked object only when nothing is
                // selected.
                if (selectedCount > 0) {
                    for (int32_t s = 0; s < selectedCount; ++s) newGroupIds.push_back(Selection_get_object(s));
                } else if (row) {
                    newGroupIds.push_back(row->objectId);
                }
                // The group goes where the clicked line stands, under the same parent.
                newGroupIndex = i;
                newGroupParent = path;
                // Prepares for the tree that is read next: the new group is shown open, with its
                // name field ready for typing.
                renameTarget = newGroupName;
                openFolders[newGroupName] = 1;
                layerLinesStale = true;
            }
            if (isFolder) {
                if (MenuItem("Rename Layer Group", editable)) renameTarget = childPath;
                if (emptyGroup && MenuItem("Delete Empty Group", editable))
                    deletePath = childPath;
            } else {
                // An object row shows the item greyed out.
                MenuItem("Rename Layer Group", false);
            }
            ImGui::EndPopup();
        }

        // Without dragging and drop zones a filtered list cannot be reordered.
        if (editable) {
            // In an open name field a mouse drag selects text, so the row cannot be dragged then.
            if (!editingName) {
                char dragLabel[512];
                bool dimmed = false;
                if (row)
                    std::snprintf(dragLabel, sizeof dragLabel, "%s   %s", GetRowIcon(*row, &dimmed),
                                  row->name ? row->name : "");
                else
                    std::snprintf(dragLabel, sizeof dragLabel, "%s   %s", kGlyphFolderClosed, node->name.c_str());
                // A folder is passed as kind 1 with id 0, an object as kind 0 with its own id.
                table.BeginRowDrag(path.c_str(), i, kPayloadType, isFolder ? 1 : 0,
                                   row ? int64_t(row->objectId) : 0, dragLabel);
            }
            RowZones(table, rowRect, depth, path, i, isFolder ? &childPath : nullptr);
        }
    }
}

// `dimmed` may be null when only the glyph is wanted. A kind not listed keeps the square and
// counts as dimmed.
const char* ToolsPane::GetRowIcon(const SceneObjectRow& row, bool* dimmed) {
    const char* glyph = "\xef\x83\x88"; // U+F0C8 (square)
    switch (row.iconKind) {
    case 1: glyph = "\xef\x81\xa5"; break; // U+F065
    case 2: glyph = "\xef\x80\xbe"; break; // U+F03E (image)
    case 3: glyph = "\xee\x93\xa2"; break; // U+E4E2
    case 4: glyph = "\xef\xa1\xbc"; break; // U+F87C
    case 5: glyph = "\xef\x80\xb1"; break; // U+F031 (letter)
    case 6: glyph = "\xef\x84\xa6"; break; // U+F126
    case 7: glyph = "\xef\x80\xa8"; break; // U+F028 (speaker)
    case 8: glyph = "\xef\x89\x85"; break; // U+F245 (arrow pointer)
    default: break;
    }
    // Images, flipbooks and texts are what the author sees; the rest is dimmed.
    if (dimmed) *dimmed = !(row.iconKind == 2 || row.iconKind == 4 || row.iconKind == 5);
    return glyph;
}

} // namespace PL

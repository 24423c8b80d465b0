/*
 * Shows the variables of four scopes as editable tables of folders and rows, with a table of clock
 * times beneath. A read of the variables, repeated only when something may have changed, fills one
 * cache per scope with a tree, a flat row list and the paths the filter lets through. To draw a
 * scope its cache is swapped into the shared table members, the tree is unfolded into lines, and
 * the lines in view are drawn. Folder edits, removals and drops are only noted meanwhile and
 * applied once the table has ended; variable names and values go straight to their commands.
 */
#include "editor/ui/VariablesPane.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>

#include "editor/core/Commands.h"
#include "editor/core/InspectorCommands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/SelectionCommands.h"
#include "editor/core/TimeScaleCommands.h"
#include "editor/ui/EditorPalette.h"
#include "editor/ui/UiProbe.h"
#include "editor/ui/WideText.h"
#include "editor/ui/imgui_plotloom.h"
#include "engine/media/UIRenderer.h"

namespace PL {

namespace {

// The variable picker accepts this same string, which is how a row can be dropped on a number
// field. Changing it here alone would end that.
constexpr const char* kPayloadType = "VARIABLE_DB_ROW";
// Bytes in each name buffer, terminator included, so a name holds at most 255. The newNames
// buffers are passed with this size and must be at least as large.
constexpr size_t kNameSize = 256;

// The tests find rows by what they show, not by the row counter.
void ProbeLast(const char* kind, int32_t scope, const std::string& path) {
    // Gives names such as "value:3:enemy/hp". The strings are built only while probing is on,
    // since this runs several times per row.
    if (UiProbe::IsEnabled()) UiProbe::RecordLastItem(kind, std::string(kind) + ":" + std::to_string(scope) + ":" + path);
}

// An empty parent is the root and adds no slash: "" and "hp" give "hp", "enemy" and "hp" give
// "enemy/hp".
std::string Joined(const std::string& parent, const char* name) {
    return parent.empty() ? std::string(name) : parent + "/" + name;
}

// The row's rectangle across both cells, from the row's top to what its
// cells have drawn so far.
ImRect CurrentRowRect() {
    // Works only inside an open table of at least two columns. It reads the table's internals
    // because the library settles a row's height only when the row ends.
    ImGuiTable* table = ImGui::GetCurrentTable();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // At least one pixel high, because the rectangle later sizes an invisible button, and the
    // library asserts on a size of zero.
    const float bottom = std::max(window->DC.CursorMaxPos.y + table->CellPaddingY, table->RowPosY1 + 1.0f);
    return ImRect(table->Columns[0].MinX, table->RowPosY1, table->Columns[1].MaxX, bottom);
}

} // namespace

VariablesPane::~VariablesPane() = default;

// These numbers are the scope values used throughout the pane: they index the caches, tag drags
// and go to the variable commands.
const char* VariablesPane::ScopeTitle(int32_t scope) {
    switch (scope) {
    case 0: return "Scene Variables";
    case 1: return "Project Variables";
    case 2: return "System Variables";
    case 3: return "Object Variables";
    default: return "Invalid_Source";
    }
}

void VariablesPane::BeginPane(StageView&) {
    // Position and size count only the first time the window is ever seen; afterwards the saved
    // layout wins.
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(250, 512), ImGuiCond_FirstUseEver);
    // Kept for UpdatePane, which draws nothing when the window is collapsed or hidden, so this has
    // to run first in each frame.
    m_visible = BeginDockedWindow();
}

void VariablesPane::UpdatePane(StageView&) {
    renamePending = false;
    if (!m_visible) return;

    if (ImFont* small = GetFont(Font::Small)) ImGui::PushFont(small);
    ImGui::TextUnformatted("Quick Filter:");
    if (GetFont(Font::Small)) ImGui::PopFont();
    ImGui::SameLine();
    // Leaves 20 pixels at the right for the button that clears the filter.
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 20.0f);
    InputTextKeepingWide("##filterlayerstext", filter, sizeof filter);
    // The Tools pane has the same ids: the probes name this pane.
    UiProbe::RecordLastItem("input", "Variables##filterlayerstext");
    ImGui::SameLine();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 0.3f * ImGui::GetFontSize());
    if (CloseButton("X##quickfilter", false)) filter[0] = '\0';
    UiProbe::RecordLastItem("button", "Variables X##quickfilter");
    ImGui::Dummy(ImVec2(10, 5));

    // Object variables need exactly one selected object. With none or several the id is -1, and
    // DrawAddField then offers no field for that scope.
    m_object = Selection_get_count() == 1 ? Selection_get_object(0) : uint64_t(-1);
    // The variables are read again only when they may have changed; the
    // values of the rows in view are read as they are drawn.
    const uint64_t revision = Edit_get_data_revision();
    // The filter is part of the test because the shown paths are worked out here too. Code that
    // edits a variable's name or the tree clears m_built to force a fresh read on the next frame.
    if (!m_built || revision != m_revision || m_builtObject != m_object || m_builtFilter != filter) {
        m_built = true;
        m_revision = revision;
        m_builtObject = m_object;
        m_builtFilter = filter;
        int32_t count = 0;
        VariableRecord* records = Variable_get_all_with_folders(m_object, &count);
        for (int32_t scope = 0; scope < 4; ++scope) {
            ScopeCache& cache = m_scopes[scope];
            // The old tree moves into the local one and is freed with it at the end of the pass,
            // which leaves the cache with an empty tree.
            FolderTree fresh;
            cache.tree.Swap(fresh);
            // Tree items are used as indexes into this list, so it must not be reordered or
            // shortened without building the tree again.
            cache.rows.clear();
            for (int32_t i = 0; records && i < count; ++i)
                if (records[i].scope == scope)
                    cache.rows.push_back(VariableRow{records[i].name ? records[i].name : "", records[i].id});
            // The tree holds every entry of the scope: the filter only hides
            // rows, so an edit made while filtering keeps what it does not show.
            BuildVariableTree(cache.tree, cache.rows);
            cache.tree.changed = 0;
            cache.shown = ShownVariablePaths(cache.rows, filter);
            // Only marks the lines: UnfoldScope needs the scope swapped into the table, which
            // DrawScope does first.
            cache.linesStale = true;
        }
        // The rows hold their own copies of the names, so nothing points into the records any
        // more.
        Variables_free(records, count);
    }
    if (ImGui::BeginChild("Variables", ImVec2(0, 0), false)) {
        // The selected object's variables come first, then scene, project and system.
        for (int32_t scope : {3, 0, 1, 2}) {
            DrawScope(scope);
            ImGui::Dummy(ImVec2(0, 6));
        }
        DrawClocks();
    }
    // The library wants this call even when BeginChild returned false.
    ImGui::EndChild();
}

void VariablesPane::DrawClocks() {
    ImGui::Spacing();
    HeaderLine("Clocks");
    if (!ImGui::BeginTable("clocks_table", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders)) return;
    ImGui::TableSetupColumn("Clock");
    ImGui::TableSetupColumn("Time");
    ImGui::TableHeadersRow();
    const bool running = Player_is_running();
    for (int32_t n = 0; n < Project_get_time_scale_count(); ++n) {
        const char* name = Project_get_time_scale_name(n);
        if (!name || !*name) continue;
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::TextUnformatted(name);
        ImGui::TableSetColumnIndex(1);
        // Clock times are read only during play; otherwise each clock shows 0.
        ImGui::Text("%g", running ? double(Project_get_time_scale_clock_time(n)) : 0.0);
        ProbeLast("clock", 0, name);
    }
    ImGui::EndTable();
}

// With no filter the set is not consulted. It belongs to the scope being drawn, so this is
// meaningful only between the two swaps in DrawScope.
bool VariablesPane::IsShown(const std::string& path) const {
    return filter[0] == '\0' || m_shown.count(path) != 0;
}

// Swaps the scope's cache in, draws, applies the noted edits and swaps it back. Nothing between
// the swaps may return early, or this scope's rows would end up in another scope's cache.
void VariablesPane::DrawScope(int32_t scope) {
    currentScope = scope;
    // All four tables share the id "variables_table" and number their rows alike; the scope in the
    // id stack keeps their widgets apart.
    ImGui::PushID(scope);
    HeaderLine(ScopeTitle(scope));
    const ImVec4 header = ImGui::GetStyleColorVec4(ImGuiCol_Header);
    // Hovered and pressed take the resting colour, so the column headings do not light up like
    // buttons.
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, header);
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, header);

    // The scope's tree, rows and shown paths are the table's while it draws.
    ScopeCache& cache = m_scopes[scope & 3];
    table.highlight = false;
    table.dropPending = false;
    table.tree.Swap(cache.tree);
    rows.swap(cache.rows);
    m_shown.swap(cache.shown);
    m_lines = &cache;
    // Comes after the swaps, because the unfolding reads table.tree, rows and m_shown rather than
    // the cache.
    if (cache.linesStale) UnfoldScope(cache);
    // Set again only if the table's last line gets drawn, so the drop zone at the end exists only
    // while that line is in view.
    m_anyRow = false;

    if (ImGui::BeginTable("variables_table", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders)) {
        ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_NoResize | ImGuiTableColumnFlags_NoSort);
        ImGui::TableSetupColumn("Value", ImGuiTableColumnFlags_NoResize | ImGuiTableColumnFlags_NoSort);
        ImGui::TableHeadersRow();
        int32_t first = 0, last = 0;
        // The lines to draw this frame, from first up to but not including last.
        cache.band.Begin(&first, &last);
        for (int32_t k = first; k < last; ++k) DrawVariableLine(size_t(k));
        cache.band.End();
        const ImGuiPayload* payload = ImGui::GetDragDropPayload();
        if (m_anyRow && filter[0] == '\0' && payload && payload->IsDataType(kPayloadType) && table.source.tag == scope) {
            // Takes a drop after the last root entry, in a strip of 8 pixels either side of the
            // last row's bottom edge. The strips of the rows cover only the places before each
            // row. A drag from another scope is not accepted, as the tag differs.
            table.DropZone("", table.tree.GetChildCount(""), kPayloadType, ImVec2(m_tableMinX, m_lastRowBottom - 8.0f),
                           ImVec2(m_tableMaxX, m_lastRowBottom + 8.0f), 1.0f, 1.0f);
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleColor(2);
    table.DrawDropHighlight();
    // The lines hold paths and indexes taken from the tree, so the tree may change only after the
    // last line is drawn, and before it is swapped back.
    ApplyPendingEdit(scope);
    DrawAddField(scope);
    m_lines = nullptr;
    table.tree.Swap(cache.tree);
    rows.swap(cache.rows);
    m_shown.swap(cache.shown);
    ImGui::PopID();
}

// Flattens the open part of the tree into lines, so that drawing can start at any line without
// walking the folders. A variable is a node whose first child is its item; a folder row is a node
// whose first child is another node. For "enemy/hp", enemy is a folder row and hp a variable
// holding the item.
void VariablesPane::UnfoldScope(ScopeCache& cache) {
    cache.linesStale = false;
    cache.lines.clear();
    const int32_t scope = currentScope;
    const bool filtering = filter[0] != '\0';
    // Numbers the rows for their widget ids, counting skipped nodes and each folder entered as
    // well. With a variable a, then an open folder b holding c, the rows get a = 2, b = 3 and c =
    // 5. Opening or closing a folder therefore renumbers the rows after it.
    int32_t counter = 0;
    const auto unfold = [&](const FolderTreeNode& folder, const std::string& path, int32_t depth,
                            const auto& self) -> void {
        ++counter;
        for (size_t i = 0; i < folder.children.size(); ++i) {
            ++counter;
            const FolderTreeNode& node = *folder.children[i];
            if (node.kind != 1) continue;
            VariableLine line;
            line.path = path;
            line.name = node.name;
            line.child = Joined(path, node.name.c_str());
            line.index = int32_t(i);
            line.row = counter;
            line.depth = depth;
            const FolderTreeNode* first = node.children.empty() ? nullptr : node.children.front();
            line.folderRow = first && first->kind == 1;
            // For a variable this is its index in rows; -1 marks a folder row or a node without a
            // real item.
            line.item = first && first->kind == 0 ? first->id : -1;
            if (!line.folderRow && line.item < 0) continue; // a placeholder
            // DrawVariableLine indexes rows with this number unchecked, so an index past the end
            // is dropped here.
            if (!line.folderRow && size_t(line.item) >= rows.size()) continue;
            // A folder left out here takes its whole subtree with it, so a match is visible only
            // if the folders above it are in the shown set too.
            if (!IsShown(line.child)) continue;
            if (line.folderRow) {
                // The key is path and scope, such as "enemy_0"; a folder without an entry is
                // closed. A filter opens folders without touching the stored state, so clearing it
                // brings back the old view.
                const auto found = openFolders.find(line.child + "_" + std::to_string(scope));
                line.open = (found != openFolders.end() && found->second) || filtering;
                // Empty means that its single child is the placeholder. Such a folder is not
                // entered and is the only kind that gets a remove button.
                line.empty = node.children.size() == 1 && first->name == kEmptyFolderName;
            }
            cache.lines.push_back(line);
            if (line.folderRow && !line.empty && line.open) self(node, line.child, depth + 1, self);
        }
    };
    unfold(*table.tree.root, std::string(), 0, unfold);
    std::vector<uint8_t> kinds;
    kinds.reserve(cache.lines.size());
    // One entry per line in the same order, 0 for a folder and 1 for a variable, so the band's
    // line numbers match cache.lines.
    for (const VariableLine& line : cache.lines) kinds.push_back(line.folderRow ? 0 : 1);
    cache.band.SetLines(std::move(kinds));
}

// Carries out at most one request per frame, tried in this order: rename, removal of a variable,
// new folder, removal of an empty folder, drop. The whole scope is then sent as one reorder with
// its names before and after.
void VariablesPane::ApplyPendingEdit(int32_t scope) {
    FolderTree& tree = table.tree;
    // A frame without a request skips the copying of the orders below.
    const bool any = table.dropPending || renamePending || removeRequested || newFolderRequested ||
                     !folderDeletionPath.empty();
    if (any) {
        // The tree is the one edited: read the variables again next frame.
        m_built = false;
        // The database's own order, folder rows included, so an undo puts
        // back exactly what was there.
        const VariableOrder before = VariableOrderOfRows(rows);
        const std::string placeholder = std::string("/") + kEmptyFolderName;
        // Cleared so that the test further down sees only what this edit does.
        tree.changed = 0;
        if (renamePending) {
            // Onto an existing folder the rename does nothing.
            if (!tree.FindFolder(renameNewPath.c_str()) &&
                tree.RenameFolder(renameOldPath.c_str(), renameNewPath.c_str()) == 0) {
                // The renamed folder stays as open as it was.
                std::string suffix(1, '_');
                // Open states are stored under path and scope, so the entry has to move to the new
                // path.
                suffix += std::to_string(scope);
                auto open = openFolders.find(renameOldPath + suffix);
                if (open != openFolders.end()) {
                    openFolders[renameNewPath + suffix] = open->second;
                    openFolders.erase(renameOldPath + suffix);
                }
            }
        } else if (removeRequested) {
            tree.RemoveItem(removeItem, removePath.c_str());
        } else if (newFolderRequested) {
            // A folder exists in the tree only through something inside it, so the new one is
            // added with a placeholder item of -1 and then moved to the place of the row whose
            // menu was used.
            const std::string name = NewVariableFolderName(tree, newFolderParent);
            const std::string path = Joined(newFolderParent, name.c_str());
            tree.AddItem((path + placeholder).c_str(), -1);
            tree.MoveFolder(path.c_str(), newFolderParent.c_str(), newFolderIndex);
        } else if (!table.dropPending && !folderDeletionPath.empty()) {
            // The path names the placeholder inside the folder, which was added with the same item
            // number, -1.
            tree.RemoveItem(-1, folderDeletionPath.c_str());
        } else if (table.dropPending) {
            // A row dropped beside one of the same name would give two
            // variables one name: refused.
            std::string moved;
            // Stays empty when the dragged child is no longer found, and then nothing is moved.
            tree.GetChildPath(table.sourcePath.c_str(), table.source.sourceIndex, moved);
            const char* movedName = tree.GetChildName(table.sourcePath.c_str(), table.source.sourceIndex);
            // Checked only when the parent changes: within its own folder the dragged row would
            // find itself and every reordering would be refused.
            const bool clash = movedName && table.targetPath != table.sourcePath &&
                               tree.FindFolder(Joined(table.targetPath, movedName).c_str()) != nullptr;
            if (!moved.empty() && !clash) {
                // Copied first, because the old path is still needed after the table has carried
                // out its drop.
                const std::string sourcePath = table.sourcePath;
                table.ApplyDrop();
                // Dragging out the last child makes its folder vanish. If enemy held only hp,
                // enemy is added again with a placeholder and stays as an empty folder.
                if (!sourcePath.empty() && !tree.FindFolder(sourcePath.c_str()))
                    tree.AddItem((sourcePath + placeholder).c_str(), -1);
            }
        }
        // A refused rename or drop leaves this at 0, so no command is sent.
        if (tree.changed) {
            const VariableOrder after = VariableOrderOfTree(tree, rows);
            // An empty new order is the removal of the scope's last entry.
            if (after.Count() > 0 || before.Count() > 0) {
                const std::vector<const char*> beforeNames = before.Names(), afterNames = after.Names();
                Variable_reorder(scope, before.ids.data(), beforeNames.data(), before.Count(), after.ids.data(),
                                 afterNames.data(), after.Count());
            }
        }
    }
    // Requests belong to this table: none may reach the next scope's.
    table.dropPending = false;
    renamePending = false;
    removeRequested = false;
    newFolderRequested = false;
    folderDeletionPath.clear();
}

// System variables cannot be added, nor can any variable during play, and object variables need
// one selected object.
void VariablesPane::DrawAddField(int32_t scope) {
    if (scope == 2 || Player_is_running()) return;
    if (scope == 3 && (m_object == 0 || m_object == uint64_t(-1))) return;
    char label[32];
    std::snprintf(label, sizeof label, "##_name_blank_%d", scope);
    char* name = newNames[scope];
    ImGui::SetNextItemWidth(-FLT_MIN);
    InputTextWithHintKeepingWide(label, "Add new variable", name, kNameSize, ImGuiInputTextFlags_AutoSelectAll);
    ProbeLast("add", scope, "");
    // Enter or leaving the field after typing: once, since the text is
    // emptied when taken.
    if (ImGui::IsItemDeactivatedAfterEdit() && name[0] != '\0') {
        bool taken = false;
        // Names are compared as full paths within this scope, so "hp" does not clash with
        // "enemy/hp". Entries with id 0 do not count.
        for (const VariableRow& row : rows) taken |= row.id != 0 && row.name == name;
        if (IsValidFolderName(name) && !taken) {
            Variable_create(name, scope);
            m_built = false;
            // Emptied only on success. A refused name stays in the field, which is what brings up
            // the message below.
            name[0] = '\0';
        }
    }
    // Judged only once the field is left, so no message flickers while a name is half typed.
    if (!ImGui::IsItemActive() && name[0] != '\0') {
        bool taken = false;
        for (const VariableRow& row : rows) taken |= row.id != 0 && row.name == name;
        ImGui::PushStyleColor(ImGuiCol_Text, EditorPalette::GetColor(12));
        ImGui::TextUnformatted(taken ? "A variable of that name exists." : "Not a valid variable name.");
        ImGui::PopStyleColor();
    }
}

// Callers pass either a text buffer of kNameSize bytes or a number, with null for the other. The
// result is a set of kCellEditing and kCellEdited bits.
int32_t VariablesPane::EditCell(const char* label, char* text, double* number) {
    return PL::EditCell(editingCell, label, text, kNameSize, number).Bits();
}

// Draws line k of the scope swapped in by DrawScope. The references below point into the line
// list, so nothing here may rebuild it; clicks only set flags or note requests.
void VariablesPane::DrawVariableLine(size_t k) {
    const VariableLine& line = m_lines->lines[k];
    const std::string& path = line.path;
    const std::string& child = line.child;
    const int32_t i = line.index;
    const int32_t row = line.row;
    const bool folderRow = line.folderRow;
    const int32_t item = line.item;
    const int32_t scope = currentScope;
    const bool filtering = filter[0] != '\0';
    const ImGuiPayload* payload = ImGui::GetDragDropPayload();
    const bool dropsHere = !filtering && payload && payload->IsDataType(kPayloadType) && table.source.tag == scope;
    const bool running = Player_is_running();
    const float indent = float(line.depth) * 10.0f;
    char label[48];
    {
        // Must have the same form as the key UnfoldScope looks up.
        const std::string openKey = child + "_" + std::to_string(scope);
        const bool empty = line.empty, open = line.open;
        m_lines->band.NextRow(int32_t(k));
        ImGui::TableSetColumnIndex(0);
        if (folderRow) {
            ImGui::Dummy(ImVec2(indent, 2));
            ImGui::SameLine();
            // Arrow and glyph form one group so that their joint rectangle can be measured. The
            // cursor then goes back to lay an invisible button over it, and forward again to put
            // the name beside it.
            ImGui::BeginGroup();
            ImGui::Dummy(ImVec2(1, 1.5f));
            const ImVec2 at = ImGui::GetCursorScreenPos();
            RenderModernArrow(ImGui::GetWindowDrawList(), ImGui::GetColorU32(ImGuiCol_Text), open ? 3 : 1,
                              ImVec2(at.x, at.y + 2.0f), 0.6f);
            ImGui::Text("     %s", open ? kGlyphFolderOpen : kGlyphFolderClosed);
            ImGui::EndGroup();
            const ImRect group(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            ImGui::SameLine();
            const ImVec2 after = ImGui::GetCursorScreenPos();
            ImGui::SetCursorScreenPos(group.Min);
            std::snprintf(label, sizeof label, "##folderBtn%d", row);
            if (ImGui::InvisibleButton(label, group.GetSize())) {
                openFolders[openKey] = open ? 0 : 1;
                // The lines are unfolded again at the next draw, so the folder opens or closes one
                // frame after the click.
                m_lines->linesStale = true;
            }
            ProbeLast("arrow", scope, child);
            ImGui::SameLine();
            ImGui::SetCursorScreenPos(after);

            const char* oldName = line.name.c_str();
            char name[kNameSize];
            CopyTextCut(name, sizeof name, oldName ? oldName : "");
            std::snprintf(label, sizeof label, "##_folder_%d", row);
            ImGui::PushItemWidth(-FLT_MIN);
            const int32_t cell = EditCell(label, name, nullptr);
            ImGui::PopItemWidth();
            ProbeLast("folder", scope, child);
            // No drag starts from a cell being edited, nor while filtering, when the drop zones
            // are off. A folder carries -1 where a variable carries its id, and the picker ignores
            // that value.
            if (!(cell & kCellEditing) && !filtering)
                table.BeginRowDrag(path.c_str(), i, kPayloadType, scope, -1, child.c_str());
            // Applied at the end of this table, so the folder takes each
            // new name as it is typed.
            if ((cell & kCellEdited) && IsValidFolderName(name)) {
                renamePending = true;
                renameOldPath = Joined(path, oldName ? oldName : "");
                renameNewPath = Joined(path, name);
            }
            ImGui::TableSetColumnIndex(1);
            if (scope != 2 && empty) {
                ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - 12.0f -
                                     ImGui::GetFontSize());
                ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 0.5f * ImGui::GetFontSize());
                std::snprintf(label, sizeof label, "removeFolder_%d", row);
                // Notes the path of the placeholder, not of the folder, as that is the item
                // ApplyPendingEdit removes.
                if (CloseButton(label, false)) folderDeletionPath = child + "/" + kEmptyFolderName;
                ProbeLast("removeFolder", scope, child);
            }
        } else {
            // Within range, since UnfoldScope dropped the lines whose item lies past the end of
            // rows.
            const VariableRow& record = rows[size_t(item)];
            const uint64_t id = record.id;
            // Splits the full name at its last slash: "enemy/boss/hp" has its cut at 10, giving
            // the folder "enemy/boss" and the short name "hp". Without a slash the folder is empty
            // and the short name is the whole name.
            const size_t cut = record.name.rfind('/');
            const std::string folder = cut == std::string::npos ? std::string() : record.name.substr(0, cut);
            const char* shortName = record.name.c_str() + (cut == std::string::npos ? 0 : cut + 1);
            ImGui::Dummy(ImVec2(indent, 2));
            ImGui::SameLine();
            if (scope == 2) {
                ImGui::TextUnformatted(shortName);
                ProbeLast("name", scope, record.name);
            } else {
                char name[kNameSize];
                CopyTextCut(name, sizeof name, shortName);
                std::snprintf(label, sizeof label, "##_varname_%d", row);
                ImGui::PushItemWidth(-FLT_MIN);
                const int32_t cell = EditCell(label, name, nullptr);
                ImGui::PopItemWidth();
                ProbeLast("name", scope, record.name);
                if ((cell & kCellEdited) && IsValidFolderName(name)) {
                    // Only the last part is edited, so the folder is put back in front; otherwise
                    // the variable would move to the root.
                    Variable_set_name(id, scope, Joined(folder, name).c_str());
                    m_built = false;
                }
                if (!(cell & kCellEditing) && !filtering)
                    table.BeginRowDrag(path.c_str(), i, kPayloadType, scope, int64_t(id), child.c_str());
            }
            ImGui::TableSetColumnIndex(1);
            double value = Variable_get_value(id, scope);
            // System values can be edited only during play; at other times they are plain text.
            if (scope != 2 || running) {
                std::snprintf(label, sizeof label, "##_varvalue_%d", row);
                ImGui::PushItemWidth(ImGui::GetContentRegionAvail().x - 20.0f);
                const int32_t cell = EditCell(label, nullptr, &value);
                ImGui::PopItemWidth();
                ProbeLast("value", scope, record.name);
                if (cell & kCellEdited) Variable_set_value(id, scope, value);
                // The value cell is a second handle for dragging the same row.
                if (!(cell & kCellEditing) && !filtering)
                    table.BeginRowDrag(path.c_str(), i, kPayloadType, scope, int64_t(id), child.c_str());
            } else {
                ImGui::Text("%g", value);
                ProbeLast("value", scope, record.name);
            }
            if (scope != 2) {
                ImGui::SameLine();
                ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 0.5f * ImGui::GetFontSize());
                // Named by the variable's id instead of the row number, so the button keeps its
                // identity when rows are renumbered.
                std::snprintf(label, sizeof label, "X_%llx", static_cast<unsigned long long>(id));
                if (CloseButton(label, false)) {
                    // Only noted: taking the item out of the tree now would upset the lines still
                    // to be drawn.
                    removeRequested = true;
                    removePath = child;
                    removeId = id;
                    removeItem = item;
                }
                ProbeLast("remove", scope, record.name);
            }
        }

        // Taken after both cells are drawn, so the height covers the taller one.
        const ImRect rowRect = CurrentRowRect();
        // The zone below the table stands under its last line, when in view.
        if (k + 1 == m_lines->lines.size()) {
            m_anyRow = true;
            m_lastRowBottom = rowRect.Max.y;
            m_tableMinX = rowRect.Min.x;
            m_tableMaxX = rowRect.Max.x;
        }
        if (dropsHere) {
            const float left = rowRect.Min.x + indent + 4.0f;
            if (folderRow) {
                const float h = rowRect.GetHeight();
                // The middle 60 percent of a folder row drops into the folder as its first child,
                // while the strip around the top edge drops before the row. For a row from y = 100
                // to 120 these are 104 to 116 and 92 to 108.
                table.DropZone(child.c_str(), 0, kPayloadType, ImVec2(left, rowRect.Min.y + 0.2f * h),
                               ImVec2(rowRect.Max.x, rowRect.Min.y + 0.8f * h), 4.0f, 0.5f);
            }
            table.DropZone(path.c_str(), i, kPayloadType, ImVec2(left, rowRect.Min.y - 8.0f),
                           ImVec2(rowRect.Max.x, rowRect.Min.y + 8.0f), 1.0f, 1.0f);
        }

        if (scope != 2) {
            // The row's menu, under every cell; only the right button, so the
            // cells keep their clicks.
            ImGui::PushClipRect(rowRect.Min, rowRect.Max, false);
            // The cursor is put back after the button, so that covering the row does not shift the
            // layout. The clip rectangle ignores the current one, which would cut the button down
            // to the value cell.
            const ImVec2 cursor = ImGui::GetCursorScreenPos();
            ImGui::SetCursorScreenPos(rowRect.Min);
            std::snprintf(label, sizeof label, "##selection%d", row);
            ImGui::InvisibleButton(label, rowRect.GetSize(), ImGuiButtonFlags_MouseButtonRight);
            ProbeLast("row", scope, child);
            std::snprintf(label, sizeof label, "##NewFolder%d", row);
            // Belongs to the last item submitted, so no other widget may come between the
            // invisible button and this call.
            if (ImGui::BeginPopupContextItem(label)) {
                const bool chosen = ImGui::MenuItem("New folder");
                UiProbe::RecordLastItem("menu", "New folder");
                if (chosen) {
                    // The new folder takes this row's index in the same parent, so it appears just
                    // above the row.
                    newFolderRequested = true;
                    newFolderParent = path;
                    newFolderIndex = i;
                }
                ImGui::EndPopup();
            }
            ImGui::SetCursorScreenPos(cursor);
            ImGui::PopClipRect();
        }
    }
}

} // namespace PL

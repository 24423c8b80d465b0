// The Lists pane. Each scope's section rebuilds its folder tree from the
// database's display order every frame; an edit of the tree (a drop, a new,
// renamed or removed folder) is written back as one List_reorder after the
// section's rows are drawn, and removals and new columns asked for inside the
// rows wait until then too.
#include "editor/ui/ListsPane.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/core/Commands.h"
#include "editor/core/InspectorCommands.h"
#include "editor/core/ListCommands.h"
#include "editor/ui/EditorPalette.h"
#include "editor/ui/FolderTree.h"
#include "editor/ui/ModalDialog.h"
#include "editor/ui/UiProbe.h"
#include "editor/ui/VariableField.h"
#include "editor/ui/WideText.h"
#include "editor/ui/imgui_plotloom.h"
#include "engine/core/Log.h"
#include "engine/core/RegularFile.h"

namespace PL {

namespace {

// The two payload names keep drags of lists and drags of rows inside a cell table apart:
// DraggedList and the rowDrag test each compare the type before reading the payload as their own
// struct. ImGui limits a type name to 32 characters.
constexpr const char* kListPayload = "DND_LIST_REFERENCE";
constexpr const char* kRowPayload = "DND_ROW_REFERENCE";
constexpr const char* kGlyphLink = "\xef\x83\x81";         // U+F0C1
constexpr const char* kGlyphMore = "\xef\x85\x81";         // U+F141
// The library's tables hold at most 64 columns: the index and the row
// actions take two.
constexpr int32_t kMaxEntryColumns = IMGUI_TABLE_MAX_COLUMNS - 2;
// Shared by the table height, the row height and the drop zone below the last row, so the three
// must change together.
constexpr float kCellRowHeight = 27.5f;

// Builds one-number labels and widget ids. snprintf cuts a result longer than 63 characters, so
// two long labels could become the same id.
std::string Format(const char* format, long long value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Gives what stands before the last slash: "A/B/C" yields "A/B", and "A" yields an empty string,
// which stands for the top level throughout this pane.
std::string FolderPart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The returned pointer looks into ImGui's own payload, so use it within the frame and don't keep
// it. The size test comes before the cast, so a payload of another layout is not read as a list
// reference.
const ListReferencePayload* DraggedList() {
    const ImGuiPayload* payload = ImGui::GetDragDropPayload();
    if (!payload || !payload->IsDataType(kListPayload) || payload->DataSize != int(sizeof(ListReferencePayload)))
        return nullptr;
    return static_cast<const ListReferencePayload*>(payload->Data);
}

// On failure out keeps its former content; the caller must test the result before looking at it.
bool ReadFile(const std::string& path, std::string& out) {
    std::vector<uint8_t> bytes;
    if (ReadWholeRegularFile(path.c_str(), &bytes) != WholeFile::kRead) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

} // namespace

// UpdatePane relies on this result: with the window not visible it draws nothing and runs no
// pending request.
void ListsPane::BeginPane(StageView&) { m_visible = BeginDockedWindow(); }

void ListsPane::UpdatePane(StageView&) {
    if (!m_visible) return;
    DisplayList(3, "Object");
    DisplayList(0, "Scene");
    DisplayList(1, "Project");
}

// A null text goes down with size 0, which leaves the number as the value to edit. The qualified
// call is needed because this method hides the free function of the same name. The probe takes the
// last item's rectangle, so it must follow the cell directly.
EditCellResult ListsPane::EditCell(const char* label, char* text, double* number) {
    const EditCellResult result = PL::EditCell(editingCell, label, text, text ? 256 : 0, number);
    // Each section numbers its rows from 0: the probe label names the scope.
    UiProbe::Record("cell", std::to_string(currentScope) + ":" + label, ImGui::GetID(label),
                    ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    return result;
}

// Compares whole paths, so "A/X" and "B/X" may both exist. The list being renamed passes its own
// id and does not clash with itself; a new list passes 0. It reads m_records, which holds the
// section's lists only between the two swaps in DisplayList.
bool ListsPane::NameTaken(const std::string& name, uint64_t listId) const {
    for (int32_t k = 0; k < m_records.Count(); ++k)
        if (m_records.ids[size_t(k)] != 0 && m_records.ids[size_t(k)] != listId && m_records.names[size_t(k)] == name)
            return true;
    return false;
}

// A drag that began in another scope, or on another object, gets no drop zones here: ApplyTreeEdit
// reorders within one scope and owner, and its source path and index mean something only in the
// tree they came from.
bool ListsPane::DraggingInThisSection() const {
    const ListReferencePayload* dragged = DraggedList();
    return dragged && dragged->scope == currentScope && dragged->owner == currentOwner;
}

// Folder rows pass list id 0. The later move does not use the id: ApplyTreeEdit finds what was
// dragged from the folder path and the child index, which must therefore describe the tree as it
// is drawn.
void ListsPane::RowDragSource(const char* folderPath, int32_t index, uint64_t listId, const std::string& label) {
    const ListReferencePayload record{listId, currentScope, currentOwner};
    listsState.BeginRowDrag(folderPath, index, kListPayload, &record, sizeof record, label.c_str());
}

// Reloads the section if needed, lends its tree and records to the shared members, draws the rows,
// applies tree edits, handles the add field, then takes the tree and records back and runs the
// deferred commands. The swaps and the style, id and disabled scopes are paired by hand, so an
// early return in between would break them.
void ListsPane::DisplayList(int32_t scope, const char* title) {
    HeaderLine(title);
    const ImVec4 header = ImGui::GetStyle().Colors[ImGuiCol_Header];
    // Hovered and active headers get the resting colour, so they do not react to the mouse. Both
    // pushes are undone by the PopStyleColor(2) near the end.
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, header);
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, header);
    // The sections use the same table name and the same row numbers; the scope on the id stack
    // keeps their widgets apart.
    ImGui::PushID(scope);

    uint64_t owner = 0;
    bool disabled = false;
    if (scope == 3) {
        owner = Selection_get_object(0);
        // An id of all ones means that no object is selected: the section is still drawn, but
        // disabled.
        disabled = owner == uint64_t(-1);
    }
    ImGui::BeginDisabled(disabled);

    // The section's lists are read again only when they may have changed;
    // the row counts of the lists in view are read as they are drawn.
    Section& section = m_sections[scope & 3];
    const uint64_t revision = Edit_get_data_revision();
    if (section.stale || section.revision != revision || section.owner != owner || section.disabled != disabled) {
        section.stale = false;
        section.revision = revision;
        section.owner = owner;
        section.disabled = disabled;
        ListInfoList lists{};
        // A disabled section queries scope 2 with owner 0 instead of handing the no-object id to
        // the query.
        Lists_get(&lists, disabled ? 2 : scope, disabled ? 0 : owner);
        section.records.ids.clear();
        section.records.names.clear();
        for (int32_t i = 0; i < lists.count; ++i) {
            section.records.ids.push_back(lists.rows[i].id);
            // A null name becomes an empty string, since a std::string must not be built from
            // null. Ids and names grow together because they are read by the same index, and both
            // are copied out before Lists_free.
            section.records.names.emplace_back(lists.rows[i].name ? lists.rows[i].name : "");
        }
        Lists_free(lists);
        FolderTree fresh;
        section.tree.Swap(fresh);
        BuildListTree(section.tree, section.records);
        section.tree.changed = 0;
        // The kept lines hold pointers to nodes of the tree just replaced, so they must be
        // unfolded again before a row is drawn. If the table is not shown this frame, the flag
        // stays set until it is.
        section.linesStale = true;
    }
    // The section's tree and order are the table's while it draws.
    listsState.highlight = false;
    listsState.dropPending = false;
    // From here to the swaps below, the row methods, NameTaken and ApplyTreeEdit work on this
    // section through the shared members. Swapping moves the contents without copying them every
    // frame.
    listsState.tree.Swap(section.tree);
    m_records.ids.swap(section.records.ids);
    m_records.names.swap(section.records.names);
    m_section = &section;
    currentScope = scope;
    currentOwner = owner;

    if (ImGui::BeginTable("lists_table", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders)) {
        const ImGuiTableColumnFlags columnFlags = ImGuiTableColumnFlags_NoResize | ImGuiTableColumnFlags_NoSort;
        ImGui::TableSetupColumn("Name", columnFlags | ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Rows", columnFlags | ImGuiTableColumnFlags_WidthFixed, 90.0f);
        ImGui::TableHeadersRow();
        if (section.linesStale) UnfoldSection(section);
        int32_t first = 0, last = 0;
        // The band answers with the range of lines to draw, first included and last not.
        // DrawListLine passes m_lineIndex back to it, so its numbering has to match section.lines.
        section.band.Begin(&first, &last);
        for (int32_t k = first; k < last; ++k) {
            m_lineIndex = k;
            DrawListLine(section.lines[size_t(k)]);
        }
        section.band.End();

        if (DraggingInThisSection()) {
            // The line below the last row: the end of the top level.
            ImGuiTable* table = ImGui::GetCurrentTable();
            const float bottom = table->RowPosY2;
            const ImRect first = ImGui::TableGetCellBgRect(table, 0), second = ImGui::TableGetCellBgRect(table, 1);
            // Index -1 under the empty path stands for the end of the top level. The zone is a
            // strip 16 pixels high, centred on the lower edge of the last row.
            listsState.DropZone("", -1, kListPayload, ImVec2(first.Min.x, bottom - 8.0f),
                                ImVec2(second.Max.x, bottom + 8.0f), 1.0f, 1.0f);
        }
        listsState.DrawDropHighlight();
        // The pending request is shared by the sections, and a section acts on it only when scope
        // and owner both match. The folder deletion path carries no scope, but it is tested right
        // after the rows that can set it.
        const bool ownRequest = pending.scope == scope && pending.owner == owner;
        if (listsState.dropPending || (ownRequest && (pending.code == kNewFolder || pending.code == kRenameFolder)) ||
            !folderDeletionPath.empty()) {
            ApplyTreeEdit();
            // After an edit the section's lines may point at nodes that are gone. Marking the
            // section stale rebuilds tree and lines before they are drawn again, and picks up the
            // order the database now holds.
            section.stale = true;
        }
        ImGui::EndTable();
    }

    // The add field; a project file dropped on it becomes a list.
    char* text = m_addText[scope & 3];
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    const std::string addLabel = Format("##_name_blank_%d", scope);
    InputTextWithHintKeepingWide(addLabel.c_str(), "Add new list", text, 256, ImGuiInputTextFlags_AutoSelectAll);
    UiProbe::RecordLastItem("input", addLabel);
    // A taken name is refused and stays in the field, with the reason below.
    const bool taken = text[0] != '\0' && NameTaken(text, 0);
    // Creates the list once the field is left or confirmed after a change. The name test above
    // must run before the records are swapped back, or it would look through the wrong names.
    if (ImGui::IsItemDeactivatedAfterEdit() && text[0] != '\0' && !disabled && !taken) {
        List_create(text, scope, owner);
        section.stale = true;
        text[0] = '\0';
    }
    const bool addActive = ImGui::IsItemActive();
    if (!disabled && ImGui::BeginDragDropTarget()) {
        if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kAssetPayloadType)) {
            PL_ASSERT(payload->DataSize == sizeof(AssetDNDPayload),
                      "DisplayList (ListsPane): payload->DataSize == sizeof( AssetDNDPayload )");
            // The size is tested beside the assertion as well, so a payload of another size is not
            // read even where the assertion does not stop the program.
            if (payload->DataSize == sizeof(AssetDNDPayload)) {
                const DirectoryItem* item = static_cast<const AssetDNDPayload*>(payload->Data)->item;
                if (item && item->kind == DirectoryItem::kFile) RequestImport(*item, scope, owner);
            }
        }
        ImGui::EndDragDropTarget();
    }

    // The message waits until the field is left. Otherwise typing "Items" beside an existing
    // "Item" would flash the refusal halfway through.
    if (taken && !addActive && !disabled) {
        ImGui::PushStyleColor(ImGuiCol_Text, EditorPalette::GetColor(12));
        ImGui::TextUnformatted("A list of that name exists.");
        ImGui::PopStyleColor();
        UiProbe::RecordLastItem("text", Format("taken_%d", scope));
    }

    ImGui::EndDisabled();
    ImGui::PopID();
    ImGui::PopStyleColor(2);
    m_section = nullptr;
    // Hands the tree and records back to the section, so the next section can borrow the members
    // and this one finds its cached data next frame.
    listsState.tree.Swap(section.tree);
    m_records.ids.swap(section.records.ids);
    m_records.names.swap(section.records.names);

    // What the rows and cell tables of this section asked for.
    if (pending.scope == scope && pending.owner == owner) {
        if (pending.code == kInsertColumn) List_insert_column(pending.listId, scope, owner);
        if (pending.code == kRemoveList) List_remove(pending.listId, scope, owner);
        // Only these two codes are cleared here; the folder codes are cleared in ApplyTreeEdit.
        // Without the reset the same column or removal command would run again every frame.
        if (pending.code == kInsertColumn || pending.code == kRemoveList) {
            pending.code = kNone;
            section.stale = true;
        }
    }
    ImGui::Spacing();
}

// Applies one edit per call, chosen in the order new folder, rename, folder removal, drop, then
// sends the old and new order in one List_reorder. It must run while the section's tree and
// records are swapped in, because both orders are derived from them.
void ListsPane::ApplyTreeEdit() {
    FolderTree& tree = listsState.tree;
    tree.changed = 0;
    if (pending.code == kNewFolder) {
        const std::string name = NewListFolderName(tree, newFolderParent);
        const std::string path = ListChildPath(newFolderParent, name);
        // The new folder comes into being through a placeholder with id -1 below it. The item is
        // added first, since the folder must exist before MoveFolder can bring it to the row where
        // the menu was opened.
        tree.AddItem(ListChildPath(path, kListFolderPlaceholder).c_str(), -1);
        tree.MoveFolder(path.c_str(), newFolderParent.c_str(), newFolderIndex);
        pending.code = kNone;
    } else if (pending.code == kRenameFolder) {
        // Onto an existing folder: nothing.
        if (!tree.FindFolder(renameNewPath.c_str())) tree.RenameFolder(renameOldPath.c_str(), renameNewPath.c_str());
        pending.code = kNone;
    } else if (!listsState.dropPending && !folderDeletionPath.empty()) {
        // The stored path names the placeholder inside the folder, not the folder itself, and -1
        // is the id that placeholders carry.
        tree.RemoveItem(-1, folderDeletionPath.c_str());
        folderDeletionPath.clear();
    } else if (listsState.dropPending) {
        const std::string source = listsState.sourcePath;
        std::string child;
        // The child's path is looked up before the move, because the source index counts positions
        // in the order as it was when the drag was drawn. Lists of one name share a node and its
        // index, so dragging one of them moves the whole node.
        tree.GetChildPath(source.c_str(), listsState.source.sourceIndex, child);
        if (tree.IsChildFolder(source.c_str(), listsState.source.sourceIndex))
            tree.MoveFolder(child.c_str(), listsState.targetPath.c_str(), listsState.InsertionIndex());
        listsState.dropPending = false;
        // Moving the last child out can make the source folder vanish. Dragging "A/B" out of an
        // "A" that holds nothing else would lose "A", so a placeholder is added to keep it as an
        // empty folder. The top level needs none.
        if (!source.empty() && !tree.FindFolder(source.c_str()))
            tree.AddItem(ListChildPath(source, kListFolderPlaceholder).c_str(), -1);
    }
    // The old order is the one the database holds (the tree groups rows by
    // folder, which a stored order need not do).
    const ListOrder after = ListOrderOf(tree, m_records);
    // The pointers look into the strings of m_records and after, so both must stay alive and
    // unchanged until List_reorder returns. Each side has its own count, as placeholders may have
    // been added or removed.
    const std::vector<const char*> beforeNames = m_records.NamePointers(), afterNames = after.NamePointers();
    List_reorder(currentScope, currentOwner, m_records.ids.data(), beforeNames.data(), m_records.Count(),
                 after.ids.data(), afterNames.data(), after.Count());
}

// A folder row offers two targets: its middle, which drops into the folder, and its upper edge,
// which drops before the row. A list row offers the edge alone.
void ListsPane::RowDropZones(const char* folderPath, int32_t index, const std::string& childPath, bool folderRow,
                             int32_t depth, const ImVec2& rowMin, const ImVec2& rowMax) {
    if (!DraggingInThisSection()) return;
    // The zone starts at the row's indent, so the highlight shows the level: a row at depth 2
    // starts 24 pixels from the left edge.
    const float left = rowMin.x + float(depth) * 10.0f + 4.0f;
    const float height = rowMax.y - rowMin.y;
    // The middle 60 percent of the row puts the item first in the folder. For a row from y 100 to
    // 130 that is 106 to 124, while the edge zone below spans 92 to 108.
    if (folderRow)
        listsState.DropZone(childPath.c_str(), 0, kListPayload, ImVec2(left, rowMin.y + 0.2f * height),
                            ImVec2(rowMax.x, rowMin.y + 0.8f * height), 4.0f, 0.5f);
    listsState.DropZone(folderPath, index, kListPayload, ImVec2(left, rowMin.y - 8.0f),
                        ImVec2(rowMax.x, rowMin.y + 8.0f), 1.0f, 1.0f);
}

// Flattens the tree into the lines to draw, leaving out what lies in closed folders. It reads
// listsState.tree, so the section must be swapped in. Row numbers come from one running counter
// and are used in widget ids; opening or closing a folder can therefore renumber the rows after
// it.
void ListsPane::UnfoldSection(Section& section) {
    section.linesStale = false;
    section.lines.clear();
    int32_t counter = 0;
    const auto unfold = [&](const FolderTreeNode& folder, const std::string& parent, int32_t depth,
                            const auto& self) -> void {
        ++counter;
        for (size_t i = 0; i < folder.children.size(); ++i) {
            ++counter;
            const FolderTreeNode* node = folder.children[i];
            // Items at this level are passed over because the parent's pass has already made their
            // rows; only a folder node with children can give a line here.
            if (node->kind != 1 || node->children.empty()) continue;
            // A name's folder holds one item per list of that name (a file
            // may hold two lists of one name) and, when lists are named
            // below it ("A" beside "A/B"), folders too: each gets its row.
            const FolderTreeNode* firstFolder = nullptr;
            bool hasList = false, hasSubfolder = false;
            for (const FolderTreeNode* child : node->children) {
                if (child->kind == 1 && !firstFolder) firstFolder = child;
                if (child->kind == 1 && child->name != kListFolderPlaceholder) hasSubfolder = true;
                if (child->kind == 0 && child->id >= 0) hasList = true;
            }
            ListLine line;
            line.node = node;
            line.parent = parent;
            line.child = ListChildPath(parent, node->name);
            line.index = int32_t(i);
            line.depth = depth;
            // Beside a list of its name, a folder that only marks itself has no row.
            if (firstFolder && (!hasList || hasSubfolder)) {
                ListLine folderLine = line;
                folderLine.folderRow = true;
                folderLine.first = firstFolder;
                folderLine.row = counter;
                // The scope is part of the key, so a folder "A" opens separately in each section.
                // The owner is not, so the state carries over when another object is selected.
                folderLine.open = openFolders[line.child + "_" + std::to_string(currentScope)];
                folderLine.empty = node->children.size() == 1 && firstFolder->name == kListFolderPlaceholder;
                section.lines.push_back(folderLine);
                // The contents of an open folder come between its folder row and the rows of the
                // lists that share its name. Descending raises the counter, so a list row after it
                // gets a fresh number below.
                if (folderLine.open && !folderLine.empty) self(*node, line.child, depth + 1, self);
                if (hasList) ++counter;
            }
            bool second = false;
            for (const FolderTreeNode* item : node->children) {
                if (item->kind != 0 || item->id < 0) continue;
                if (second) ++counter;
                second = true;
                line.first = item;
                line.row = counter;
                section.lines.push_back(line);
            }
        }
    };
    // The lambda receives itself as an argument, because a lambda held in an auto variable cannot
    // name itself in its own body.
    unfold(*listsState.tree.root, std::string(), 0, unfold);
    std::vector<uint8_t> kinds;
    kinds.reserve(section.lines.size());
    // One kind per line in the same order as section.lines, 0 for folders and 1 for lists, because
    // the band's indices are used directly on that vector.
    for (const ListLine& line : section.lines) kinds.push_back(line.folderRow ? 0 : 1);
    section.band.SetLines(std::move(kinds));
}

// Draws a folder row or a list row, then lays one row-wide button over it for the menu. The line
// refers into section.lines, so nothing in here may rebuild that vector; changes to the tree are
// recorded and carried out after the loop.
void ListsPane::DrawListLine(const ListLine& line) {
    const FolderTreeNode* node = line.node;
    const FolderTreeNode* first = line.first;
    const bool folderRow = line.folderRow;
    const std::string& parent = line.parent;
    const char* folderPath = parent.c_str();
    const std::string& child = line.child;
    const std::string key = child + "_" + std::to_string(currentScope);
    const int32_t i = line.index;
    const int32_t depth = line.depth;
    const int32_t row = line.row;
    // DrawCellTable takes this number for its table id and as the base of its field indices, and
    // advances it. Setting it on each line stops that advance from reaching the next row.
    rowCounter = row;
    // One step per level; the top level starts at the cell's edge.
    const float indent = float(depth) * 10.0f;
    bool open = line.open;
    const bool empty = line.empty;
    m_section->band.NextRow(m_lineIndex);
    ImGui::TableSetColumnIndex(0);
    ImGuiTable* table = ImGui::GetCurrentTable();
    const ImRect firstCell = ImGui::TableGetCellBgRect(table, 0);
    const ImRect secondCell = ImGui::TableGetCellBgRect(table, 1);
    const ImVec2 rowMin(firstCell.Min.x, firstCell.Min.y);
    uint64_t listId = 0;

    if (folderRow) {
        ImGui::Dummy(ImVec2(indent, 2.0f));
        ImGui::SameLine();
        ImGui::BeginGroup();
        ImGui::Dummy(ImVec2(1.0f, 1.5f));
        const ImVec2 at = ImGui::GetCursorScreenPos();
        RenderModernArrow(ImGui::GetWindowDrawList(), ImGui::GetColorU32(ImGuiCol_Text), open ? 3 : 1,
                          ImVec2(at.x, at.y + 2.0f), 0.6f);
        ImGui::Text("     %s", open ? kGlyphFolderOpen : kGlyphFolderClosed);
        ImGui::EndGroup();
        const ImVec2 groupMin = ImGui::GetItemRectMin(), groupMax = ImGui::GetItemRectMax();
        ImGui::SameLine();
        char name[256];
        CopyTextCut(name, sizeof name, node->name.c_str());
        const std::string cell = Format("##_folder_%d", row);
        const EditCellResult edit = EditCell(cell.c_str(), name, nullptr);
        if (!edit.editing) RowDragSource(folderPath, i, 0, child);
        // Only the last part of the path is typed, and the parent is put in front again. The
        // rename waits in pending because the remaining lines still point into this tree.
        if (edit.edited && IsValidFolderName(name)) {
            pending = {kRenameFolder, 0, currentOwner, currentScope};
            renameOldPath = child;
            renameNewPath = ListChildPath(parent, name);
        }
        const ImVec2 after = ImGui::GetCursorScreenPos();
        // Steps back over the arrow and folder glyph to lay a click area on them, then restores
        // the cursor. The minimum size of 1 is there because ImGui does not accept an invisible
        // button of zero width or height.
        ImGui::SetCursorScreenPos(groupMin);
        const std::string button = Format("##folderBtn%d", row);
        if (ImGui::InvisibleButton(button.c_str(), ImVec2(std::max(1.0f, groupMax.x - groupMin.x),
                                                          std::max(1.0f, groupMax.y - groupMin.y)))) {
            openFolders[key] = open = !open;
            // Only marks the lines: they are being walked right now, so the folder opens or closes
            // visibly on the next frame.
            m_section->linesStale = true;
        }
        UiProbe::RecordLastItem("button", std::to_string(currentScope) + ":" + button);
        ImGui::SetCursorScreenPos(after);
        ImGui::NewLine();
        ImGui::TableSetColumnIndex(1);
        if (empty) {
            const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
            ImGui::SetCursorPosX(right - 12.0f - ImGui::GetFontSize() * 0.5f);
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() + ImGui::GetFontSize() * 0.5f);
            const std::string remove = Format("removeFolder_%d", row);
            const bool pressed = CloseButton(remove.c_str(), false);
            UiProbe::RecordLastItem("button", std::to_string(currentScope) + ":" + remove);
            if (pressed) folderDeletionPath = ListChildPath(child, kListFolderPlaceholder);
        } else {
            ImGui::Dummy(ImVec2(1.0f, 1.0f));
        }
    } else {
        const int32_t k = first->id;
        // The tree item carries the list's position in the display order, not its id, so the id is
        // looked up here. That holds only as long as the order stays the same while the rows are
        // drawn.
        listId = List_get_id(k, currentScope, currentOwner);
        ImGui::Dummy(ImVec2(indent, 2.0f));
        ImGui::SameLine();
        char name[256];
        CopyTextCut(name, sizeof name, node->name.c_str());
        const std::string cell = Format("##_varname_%d", row);
        const EditCellResult edit = EditCell(cell.c_str(), name, nullptr);
        // Editing changes the last part and keeps the folder: typing "C" over "A/B" gives "A/C".
        // An invalid or taken name is dropped and the list keeps its old one.
        const std::string renamed = ListChildPath(FolderPart(child), name);
        if (edit.edited && IsValidFolderName(name) && !NameTaken(renamed, listId))
            List_set_name(renamed.c_str(), listId, currentScope, currentOwner);
        if (!edit.editing) RowDragSource(folderPath, i, listId, child);
        ImGui::NewLine();
        const std::string popup = Format("my_select_popup_%d", k);
        DrawListCells(popup.c_str(), listId, currentScope, currentOwner);
    }
    RowDragSource(folderPath, i, listId, child);

    // The whole row, under the cells: the right-click menu.
    const float rowBottom = std::max(ImGui::GetCursorScreenPos().y, firstCell.Min.y + ImGui::GetFrameHeight());
    const ImVec2 rowMax(secondCell.Max.x, rowBottom);
    RowDropZones(folderPath, i, child, folderRow, depth, rowMin, rowMax);
    // The false lets the clip rectangle reach beyond the current column; otherwise the button
    // would respond in the second cell alone. It is submitted after the cells, which therefore get
    // the mouse first.
    ImGui::PushClipRect(rowMin, rowMax, false);
    const ImVec2 after = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(rowMin);
    const std::string selection = Format("##selection%d", row);
    ImGui::InvisibleButton(selection.c_str(),
                           ImVec2(std::max(1.0f, rowMax.x - rowMin.x), std::max(1.0f, rowMax.y - rowMin.y)));
    UiProbe::RecordLastItem("row", std::to_string(currentScope) + ":" + selection);
    ImGui::SetCursorScreenPos(after);
    ImGui::PopClipRect();
    const std::string menu = Format("##NewFolder%d", row);
    // Opens on a right click on the last item, so the row-wide button must remain the last item
    // submitted before this call.
    if (ImGui::BeginPopupContextItem(menu.c_str())) {
        const bool newFolder = ImGui::MenuItem("New folder");
        UiProbe::RecordLastItem("menu", "New folder");
        if (newFolder) {
            pending = {kNewFolder, 0, currentOwner, currentScope};
            newFolderParent = parent;
            // The folder is to take this row's place among its siblings, so it appears just before
            // it.
            newFolderIndex = i;
        }
        // Removed after the table: later rows still read this frame's order.
        const bool remove = ImGui::MenuItem("Delete list", nullptr, false, !folderRow);
        UiProbe::RecordLastItem("menu", "Delete list");
        if (remove) pending = {kRemoveList, listId, currentOwner, currentScope};
        ImGui::EndPopup();
    }
}

// Shows the row count, the link mark and the button that opens the cell editor. The row drag state
// is shared by all lists and is reset for each, so a highlight or drop from one list's table
// cannot carry into the next.
void ListsPane::DrawListCells(const char* popupId, uint64_t listId, int32_t scope, uint64_t owner) {
    rowsState.Reset();
    ImGui::TableNextColumn();
    const int32_t rows = List_get_row_count(listId, scope, owner);
    ImGui::Text("%d", rows);
    ImGui::SameLine();
    const bool linked = List_is_linked(listId, scope, owner);
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    const float button = ImGui::GetFrameHeight();
    const float linkWidth = linked ? ImGui::CalcTextSize(kGlyphLink).x + 4.0f : 0.0f;
    // Aligns the button to the right, but not further left than the cursor, so a narrow column
    // does not push it over the count.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - button - linkWidth));
    if (linked) {
        ImGui::TextUnformatted(kGlyphLink);
        UiProbe::RecordLastItem("text", Format("link_%llx", (long long)listId));
        ImGui::SameLine();
    }
    const std::string more = Format("..._%llu", (long long)listId);
    if (IconButton(kGlyphMore, more.c_str(), false)) ImGui::OpenPopup(popupId);
    UiProbe::RecordLastItem("button", more);

    if (ImGui::BeginPopup(popupId)) {
        // Runs at once, and DrawCellTable below reads the row count afresh, so the new row shows
        // in the same frame. Columns and removal go through pending and wait for the end of the
        // section.
        if (ImGui::Button("Add Row##AddNewBtn")) List_insert_row(-1, listId, scope, owner, 0.0);
        UiProbe::RecordLastItem("button", "Add Row##AddNewBtn");
        ImGui::SameLine();
        if (ImGui::Button("Add Column")) pending = {kInsertColumn, listId, owner, scope};
        UiProbe::RecordLastItem("button", "Add Column");
        ImGui::SameLine();
        if (ImGui::Button("Delete List")) {
            pending = {kRemoveList, listId, owner, scope};
            // The popup edits the list that is about to be removed, so it closes with the request;
            // adding a column leaves it open.
            ImGui::CloseCurrentPopup();
        }
        UiProbe::RecordLastItem("button", "Delete List");
        DrawCellTable(listId, scope, owner);
        ImGui::EndPopup();
    }
}

// Draws the values of one list as a scrolling table. Cell edits are stored as they happen, but
// removing or moving a row waits until the table has ended, because the clipper walks a row count
// taken at the start.
void ListsPane::DrawCellTable(uint64_t listId, int32_t scope, uint64_t owner) {
    const int32_t rows = List_get_row_count(listId, scope, owner);
    const int32_t width = List_get_column_count(listId, scope, owner);
    const int32_t shown = std::min(width, kMaxEntryColumns);
    if (shown < width) ImGui::TextDisabled("Showing the first %d of %d columns.", shown, width);
    // As tall as the rows, up to most of the screen; beyond that it scrolls
    // and only the rows in view are drawn.
    const float height = std::min(float(rows + 2) * kCellRowHeight, ImGui::GetIO().DisplaySize.y * 0.6f);
    // ImGui keeps column widths and order under the table's id. With the column count in the id, a
    // list that gains or loses a column starts with fresh column state.
    const std::string tableId = Format("table_scrollx%d", rowCounter) + "_" + std::to_string(shown + 2);
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable |
                                  ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_BordersOuter |
                                  ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY;
    const float columnWidth = 110.0f;
    const ImVec2 outer(std::min(float(shown + 2) * columnWidth, ImGui::GetIO().DisplaySize.x * 0.6f), height);
    if (!ImGui::BeginTable(tableId.c_str(), shown + 2, flags, outer)) return;
    ImGui::TableSetupScrollFreeze(1, 1);
    ImGui::TableSetupColumn("Index", ImGuiTableColumnFlags_NoHide | ImGuiTableColumnFlags_WidthFixed, 60.0f);
    for (int32_t c = 1; c <= shown; ++c)
        ImGui::TableSetupColumn(std::to_string(c).c_str(), ImGuiTableColumnFlags_WidthFixed, columnWidth);
    ImGui::TableSetupColumn("Row Actions", ImGuiTableColumnFlags_WidthFixed, 80.0f);
    ImGui::TableHeadersRow();

    const ImGuiPayload* payload = ImGui::GetDragDropPayload();
    // The payload's value holds the id of the list the row came from, so rows of another list find
    // no drop zones here.
    const bool rowDrag = payload && payload->IsDataType(kRowPayload) &&
                         payload->DataSize == int(sizeof(FolderDragPayload)) &&
                         uint64_t(static_cast<const FolderDragPayload*>(payload->Data)->value) == listId;
    const int32_t base = rowCounter;
    int32_t removeRow = -1;
    ImGuiListClipper clipper;
    clipper.Begin(rows);
    while (clipper.Step()) {
        for (int32_t r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
            ImGui::TableNextRow(0, kCellRowHeight - 2.0f * ImGui::GetStyle().CellPadding.y);
            // Rows may differ in length. Cells beyond a row's own end stay blank, and those beyond
            // the shown columns are not drawn.
            const int32_t length = std::min(List_get_row_length(r, listId, scope, owner), shown);
            ImGui::TableSetColumnIndex(0);
            const ImVec2 top = ImGui::GetCursorScreenPos();
            const float indexWidth = ImGui::GetContentRegionAvail().x;
            const std::string index = Format("    %d    ", r + 1);
            ImGui::TextUnformatted(index.c_str());
            UiProbe::RecordLastItem("text", Format("row_%d", r + 1));
            rowsState.BeginRowDrag("", r, kRowPayload, 0, int64_t(listId), Format("Row %d", r + 1).c_str());
            for (int32_t c = 1; c <= length; ++c) {
                // False means the column is hidden or scrolled out of view, so the cell's value is
                // not even fetched.
                if (!ImGui::TableSetColumnIndex(c)) continue;
                // Zero means a plain number. Display_Float gets the addresses of both ids, so
                // after a change they tell which kind of entry to store.
                uint64_t variable = 0, variableOwner = 0;
                if (List_entry_is_variable(r, c - 1, listId, scope, owner)) {
                    ListEntryInfo info{nullptr, 0, 0};
                    List_get_entry(&info, r, c - 1, listId, scope, owner);
                    variable = info.variableId;
                    variableOwner = info.owner;
                }
                const float value = float(List_get_entry_value(r, c - 1, listId, scope, owner));
                const std::string cell = Format("cell_%d", r) + "_" + std::to_string(c);
                ImGui::PushID(cell.c_str());
                FieldContext context;
                context.owner = scope == 3 ? owner : uint64_t(-1);
                // Gives each cell of the table its own number: the multiplier is 64 and c is at
                // most 62, so rows cannot overlap. With base 2, the first cell of the first row
                // gets 3 * 64 + 1 = 193.
                context.index = (base + r + 1) * (kMaxEntryColumns + 2) + c;
                std::string typed;
                const ImVec2 at = ImGui::GetCursorScreenPos();
                if (Display_Float("", value, &variable, &variableOwner, 0, 0.0f, 0.0f, 1.0f, false, context, typed)) {
                    if (variable != 0) {
                        List_set_entry(r, c - 1, listId, scope, owner, ListEntryInfo{nullptr, variable, variableOwner});
                    } else {
                        char* end = nullptr;
                        // Reads the leading number, so "12abc" stores 12. Empty text leaves end at
                        // the start, and "1e50" overflows a float to infinity; neither is stored.
                        const float number = std::strtof(typed.c_str(), &end);
                        // Text that is no number, or one past what a cell holds, is not stored.
                        if (end != typed.c_str() && std::isfinite(number))
                            List_set_entry_value(r, c - 1, listId, scope, owner, double(number));
                    }
                }
                UiProbe::Record("cell", cell, 0, ImRect(at, ImVec2(at.x + 60.0f, at.y + ImGui::GetFrameHeight())));
                ImGui::PopID();
            }
            if (ImGui::TableSetColumnIndex(shown + 1)) {
                ImGui::SetCursorPosY(ImGui::GetCursorPosY() + ImGui::GetFontSize() * 0.5f);
                const std::string close = Format("X_dellist%llx", (long long)r);
                if (CloseButton(close.c_str(), false)) removeRow = r;
            }
            if (rowDrag) {
                // A drop near a row's upper edge inserts before that row, so the targets run from
                // 0 to the row count.
                rowsState.DropZone("", r, kRowPayload, ImVec2(top.x, top.y - 16.0f),
                                   ImVec2(top.x + indexWidth, top.y + 16.0f), 1.0f, 1.0f);
                // The position after the last row has no upper edge of its own, so the last row
                // offers its lower edge too.
                if (r == rows - 1) {
                    const float bottom = top.y + kCellRowHeight;
                    rowsState.DropZone("", rows, kRowPayload, ImVec2(top.x, bottom - 16.0f),
                                       ImVec2(top.x + indexWidth, bottom + 16.0f), 1.0f, 1.0f);
                }
            }
        }
    }
    rowCounter = base + rows;
    rowsState.DrawDropHighlight();
    ImGui::EndTable();
    // Row indices stay valid while the cells are drawn because the removal happens here, after the
    // table has closed.
    if (removeRow >= 0) List_remove_row(removeRow, listId, scope, owner);
    if (rowsState.dropPending) {
        List_move_row(rowsState.source.sourceIndex, rowsState.targetIndex, listId, scope, owner);
        rowsState.dropPending = false;
    }
}

// Reads the file just to test that it is text; the bytes are then dropped, and List_import is
// later given the path and name. The import itself waits for the user's answer.
void ListsPane::RequestImport(const DirectoryItem& item, int32_t scope, uint64_t owner) {
    std::string bytes;
    if (!ReadFile(item.path, bytes) || !IsListText(bytes.data(), bytes.size())) {
        const std::string message = Quoted(item.name) + " is not UTF-8 text: no list was made from it.";
        EditorUI::Get().ShowModal(message.c_str(), "OK", nullptr);
        return;
    }
    // Kept in a member because the answer arrives later, when the dragged item may no longer
    // exist. The callback holds this pane's pointer, so the pane must outlive the dialog.
    pendingImport = {item.relativePath, item.name, item.path, scope, owner, true};
    EditorUI& ui = EditorUI::Get();
    ui.ShowModal("Do you want to link this asset or just copy the data once?", "Copy Once",
                 [this](int32_t button) { OnImportChoice(button); });
    ui.AddModalButton("Link Asset");
}

// Button 0 copies once and button 1 links the asset. Any other number is ignored, and so is an
// answer when no question is open.
void ListsPane::OnImportChoice(int32_t button) {
    if (!pendingImport.asked || (button != 0 && button != 1)) return;
    // The request is copied out and the member cleared before the import, so a second answer
    // cannot import the file twice.
    const PendingImport request = pendingImport;
    pendingImport = PendingImport();
    // An object deleted while the question was open has no lists: the
    // command then makes none.
    List_import(request.relativePath.c_str(), request.fileName.c_str(), request.scope, request.owner, button == 1);
    // An import may record no undo step: the sections read their lists again.
    for (Section& section : m_sections)
        section.stale = true;
}

} // namespace PL

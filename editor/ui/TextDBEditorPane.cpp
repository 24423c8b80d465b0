/*
 * Shows the text databases as one table of folders, keys and comments, with the rows of each
 * database under an opened key. Entries are copied from the Default database when its revision or
 * the filter changes, put into a folder tree, and unfolded into a flat list of lines. Only the
 * lines in view are drawn, with spacer rows standing for the rest, so line heights are estimated
 * first and corrected once measured. Changes wait until the rows are drawn: tree edits are written
 * back as a new order, and the others run from a pending list at the end of the frame.
 */
#include "editor/ui/TextDBEditorPane.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "editor/core/Commands.h"
#include "editor/core/GenerationCommands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/TextDBCommands.h"
#include "editor/ui/DataPaneModel.h"
#include "editor/ui/EditorPalette.h"
#include "editor/ui/ModalDialog.h"
#include "editor/ui/UiProbe.h"
#include "editor/ui/WideText.h"
#include "editor/ui/imgui_plotloom.h"

namespace PL {

namespace {

constexpr const char* kDefault = "Default";
constexpr const char* kGlyphComment = "\xef\x81\xb5";      // U+F075

// Builds widget labels with one number in them. The result is cut at 63 characters, so a format
// must stay short enough for its number to survive, or two labels could become the same.
std::string Format(const char* format, int32_t a) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a);
    return buffer;
}

// The root's path is empty and must not leave a leading slash: "" and "a" give "a", while "a" and
// "b" give "a/b".
std::string JoinPath(const std::string& parent, const std::string& name) {
    return parent.empty() ? name : parent + "/" + name;
}

// Records the item submitted last, so it has to come straight after the widget it names.
void Probe(const char* kind, const std::string& label) {
    if (UiProbe::IsEnabled()) UiProbe::RecordLastItem(kind, label);
}

ImU32 TextColour() { return ImGui::GetColorU32(ImGuiCol_Text); }

// A text or comment the text window gives back for a key: stored while the
// key is there (the Default database holds every key); one removed while
// its cell was edited takes nothing, and no row that took its place does:
// the author is told.
bool KeyStillThere(const std::string& key, const char* text) {
    if (TextDB_has_key(kDefault, key.c_str())) return true;
    EditorUI::Get().SayTextNotStored("Its text name " + Quoted(key) + " was removed while you typed.", text);
    return false;
}
// The check looks in Default whichever database is written, so a row of a database that lacks the
// key is not refused.
void SetText(const std::string& database, const std::string& key, const char* text) {
    if (KeyStillThere(key, text)) TextDB_set_value(database.c_str(), key.c_str(), text);
}
void SetComment(const std::string& database, const std::string& key, const char* text) {
    if (KeyStillThere(key, text)) TextDB_set_comment(database.c_str(), key.c_str(), text);
}
// What a cell's entry holds now: another program's text that came while the
// cell was edited is kept. A key gone is told by KeyStillThere.
EditorUI::TextHeld Held(const std::string& database, const std::string& key, bool comment) {
    // Everything is captured by value: the text window may call this long after the row, or the
    // pane's copy of the entries, is gone. No value means the key was removed; an entry without
    // text counts as empty.
    return [database, key, comment]() -> std::optional<std::string> {
        if (!TextDB_has_key(kDefault, key.c_str())) return std::nullopt;
        const char* now = comment ? TextDB_get_comment(database.c_str(), key.c_str())
                                  : TextDB_get_text(database.c_str(), key.c_str());
        return std::string(now ? now : "");
    };
}

} // namespace

// Position and size apply only when ImGui has no saved settings for the window. UpdatePane draws
// nothing unless the window is visible.
void TextDBEditorPane::BeginPane(StageView&) {
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(768, 512), ImGuiCond_FirstUseEver);
    m_visible = BeginDockedWindow();
}

// Without a colour of its own a row is striped by whether rowCounter is even or odd, so the
// counter must be set for the row before this is called.
void TextDBEditorPane::RowBackground(const ImVec4* colour) {
    const ImVec4 fill = colour ? *colour : EditorPalette::GetColor(rowCounter % 2 == 0 ? 0 : 1);
    ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, ImGui::GetColorU32(fill));
}

// The hint is painted over the field while its buffer is empty, and so never becomes part of the
// text. The group makes field and hint one item for a SameLine that follows.
void TextDBEditorPane::HintField(const char* label, char* buffer, size_t size, const char* hint) {
    ImGui::BeginGroup();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::SetNextItemWidth(200.0f);
    InputTextKeepingWide(label, buffer, size);
    Probe("input", label);
    if (buffer[0] == 0)
        ImGui::GetWindowDrawList()->AddText(ImVec2(start.x + 7.0f, start.y + 3.0f),
                                            ImGui::GetColorU32(ImVec4(0.5f, 0.5f, 0.5f, 1.0f)), hint);
    ImGui::EndGroup();
}

// Draws the text, then lays an invisible button over the same place, so the whole cell takes the
// click and not only its letters. A click opens the text window with the two callbacks; a null
// text is shown as empty.
void TextDBEditorPane::TextCell(const char* label, const char* text, const std::string& editKey, bool oneLine,
                                EditorUI::TextCommit apply, EditorUI::TextHeld held) {
    const char* shown = text ? text : "";
    ImGui::AlignTextToFramePadding();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x - ImGui::GetStyle().WindowPadding.x;
    ImGui::TextUnformatted(shown);
    // Measured from the text itself, so a text of several lines is clickable over its full height.
    const float height = ImGui::CalcTextSize(shown).y + 2.0f * ImGui::GetStyle().FramePadding.y;
    ImGui::SetCursorScreenPos(at);
    // At least 1 x 1, as ImGui does not accept an invisible button of zero size.
    const bool pressed = ImGui::InvisibleButton(label, ImVec2(std::max(width, 1.0f), std::max(height, 1.0f)));
    // While something is dragged the drop marks show the target, and the hover fill would compete
    // with them.
    if (ImGui::IsItemHovered() && !ImGui::GetDragDropPayload())
        ImGui::GetWindowDrawList()->AddRectFilled(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                                  ImGui::GetColorU32(EditorPalette::GetColor(5)));
    // The window hands its text to `apply` when the edit ends, whether or
    // not this cell is drawn by then.
    if (pressed)
        EditorUI::Get().ShowTextEditor(shown, int32_t(at.x), int32_t(at.y), editKey.c_str(), oneLine, std::move(apply),
                                       std::move(held));
}

// Reads again for three reasons: the databases have a new revision, the filter text differs, or
// m_stale was set because the tree was edited here. The last is needed since a tree edit that ends
// up not written leaves the revision as it was.
void TextDBEditorPane::ReadEntriesIfChanged() {
    const uint64_t revision = TextDB_get_revision();
    if (!m_stale && revision == m_revision && m_filter == quickFilter) return;
    m_stale = false;
    m_revision = revision;
    m_filter = quickFilter;
    ReadEntries(TextDB_get_key_count(kDefault));
}

// Both names are full paths. The text window calls this when its edit ends, possibly outside
// UpdatePane, so the entries are brought up to date first and the edit is carried out at once
// instead of being left for the next drawn frame.
void TextDBEditorPane::RenameFolderNow(const std::string& from, const std::string& to) {
    ReadEntriesIfChanged();
    // The tree holds every entry only without a filter.
    if (Filtering() || !table.tree.FindFolder(from.c_str())) return;
    m_renameFrom = from;
    m_renameTo = to;
    // ApplyTreeEdits carries out whatever is noted, so an earlier sort or drop must not go along
    // with the rename.
    m_sortPending = false;
    table.dropPending = false;
    ApplyTreeEdits();
    m_renameFrom.clear();
    m_renameTo.clear();
    m_stale = true;
}

// Whether the rename took place is read from the database afterwards: the old name must be gone
// and the new one there. A refused rename thus leaves the open state alone.
void TextDBEditorPane::RenameKeyNow(const std::string& from, const std::string& to) {
    TextDB_rename_key(kDefault, from.c_str(), to.c_str());
    // The key keeps its rows open under its new name.
    if (!TextDB_has_key(kDefault, from.c_str()) && TextDB_has_key(kDefault, to.c_str())) openKeys[to] = openKeys[from];
    m_stale = true;
}

// The order matters: notes of the last frame are cleared, entries read, rows drawn, tree edits
// applied, the tool line drawn, and only then the pending edits run.
void TextDBEditorPane::UpdatePane(StageView&) {
    if (!m_visible) return;
    rowCounter = 0;
    m_pending.clear();
    m_renameFrom.clear();
    m_renameTo.clear();
    m_sortPending = false;
    table.highlight = false;
    table.dropPending = false;

    // The entries, database names and tree are read again only when the
    // databases changed (an edit, an undo, a file read again) or the filter
    // did: the texts of the rows in view are read as they are drawn.
    ReadEntriesIfChanged();

    const float available = ImGui::GetContentRegionAvail().y;
    // A pane too narrow for the tool line puts the voice on a line of its own.
    m_wrapLowerLine = ImGui::GetContentRegionAvail().x < LowerLineWidth();
    // Height kept for the tool and status lines. With 500 available and no wrapped line the table
    // gets 500 - 72 = 428.
    const float lower = 72.0f + (m_wrapLowerLine ? ImGui::GetFrameHeightWithSpacing() : 0.0f);
    // Never 0, which BeginChild would take as all the remaining height, leaving none for the lower
    // part.
    const float upperHeight = available > lower ? available - lower : 1.0f;
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0.0f);
    // While a game runs the texts are the game's copy: shown, not edited,
    // as an edit would be gone at Stop.
    const bool readOnly = Player_is_running();
    // Covers the table only. The lower part disables just its add buttons, so the filter and the
    // voice can still be chosen during play.
    ImGui::BeginDisabled(readOnly);
    if (ImGui::BeginChild("UpperPart", ImVec2(0.0f, upperHeight))) {
        const float w = ImGui::GetContentRegionAvail().x;
        ImGui::PushStyleColor(ImGuiCol_TableHeaderBg, EditorPalette::GetColor(1));
        if (ImGui::BeginTable("TextDbEditorTable", 4, ImGuiTableFlags_SizingFixedFit)) {
            ImGui::TableSetupColumn(" Key", ImGuiTableColumnFlags_WidthFixed, 0.3f * w);
            ImGui::TableSetupColumn(" Text", ImGuiTableColumnFlags_WidthFixed, 0.4f * w);
            // The third column gives up the 40 pixels of the button column, so the four add up to
            // w: 300, 400, 260 and 40 for 1000. In a very narrow pane it stays at least 1.
            ImGui::TableSetupColumn(" Comment", ImGuiTableColumnFlags_WidthFixed, std::max(0.3f * w - 40.0f, 1.0f));
            ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 40.0f);
            ImGui::TableHeadersRow();

            DrawRows();
            // Taken before EndTable, after which this table is no longer the current one; its last
            // row's bottom is final only once the table has ended.
            ImGuiTable* drawn = ImGui::GetCurrentTable();
            ImGui::EndTable();
            // The last line ends with the table.
            if (m_measureLine >= 0 && size_t(m_measureLine) < m_lines.size() && drawn) {
                const float height = drawn->RowPosY2 - m_measureTop;
                // Sums go stale only on a real change, so a settled list is not added up again
                // each frame.
                if (!m_measured[size_t(m_measureLine)] || m_heights[size_t(m_measureLine)] != height) {
                    m_measured[size_t(m_measureLine)] = 1;
                    m_heights[size_t(m_measureLine)] = height;
                    m_sumsStale = true;
                }
            }
        }
        ImGui::PopStyleColor();
        // The add buttons set this after the table was drawn, and their edit runs at the end of
        // that frame. The scroll so happens one frame later, when the new line is already in the
        // table.
        if (scrollToEnd) {
            ImGui::SetScrollHereY(1.0f);
            scrollToEnd = 0;
        }
        // Run here because the rows hold paths and indexes of the tree and must be finished with
        // it.
        ApplyTreeEdits();
        table.DrawDropHighlight();
    }
    // EndChild is due even when BeginChild returned false, unlike EndTable.
    ImGui::EndChild();
    ImGui::EndDisabled();
    ImGui::Separator();
    if (ImGui::BeginChild("LowerPart", ImVec2(0.0f, 0.0f))) DrawLowerPart();
    ImGui::EndChild();
    ImGui::PopStyleVar();

    // Edits that change the entries run once the rows no longer read them.
    std::vector<std::function<void()>> pending;
    // Swapped into a local list first, so an edit that notes another one does not change the list
    // being walked.
    pending.swap(m_pending);
    if (!pending.empty()) m_stale = true;
    for (const std::function<void()>& run : pending) run();
}

// The keys and folders are parallel arrays indexed by entry. Both are copied, so the rows do not
// depend on the database's pointers while they are drawn.
void TextDBEditorPane::ReadEntries(int32_t count) {
    const char* const* keys = TextDB_get_keys(kDefault);
    const char* const* folders = TextDB_get_folders(kDefault);
    m_entries.assign(size_t(std::max(count, 0)), Entry());
    for (int32_t i = 0; i < count; ++i) {
        Entry& entry = m_entries[size_t(i)];
        const char* key = keys ? keys[i] : nullptr;
        // An entry without a key is either a folder's header or a comment line; only such entries
        // are asked which of the two they are.
        entry.hasKey = key != nullptr;
        entry.key = key ? key : "";
        entry.folder = folders && folders[i] ? folders[i] : "";
        entry.folderHeader = !entry.hasKey && TextDB_is_folder_at(kDefault, i);
    }
    m_databases.clear();
    const char* const* names = TextDB_get_names();
    for (int32_t i = 0, n = TextDB_get_count(); names && i < n; ++i)
        m_databases.emplace_back(names[i] ? names[i] : "");

    shownIndices.clear();
    shownKeys.clear();
    shownFolders.clear();
    const std::string filter = quickFilter;
    // The full name, folder included, is tested against the filter. Shown entries keep their index
    // in the full list, so a tree id points into m_entries with or without a filter.
    for (int32_t i = 0; i < count; ++i) {
        const Entry& entry = m_entries[size_t(i)];
        if (!filter.empty() &&
            !TextDBFilterShows(TextDBFullName(entry.folder.c_str(), entry.hasKey ? entry.key.c_str() : nullptr),
                               filter))
            continue;
        shownIndices.push_back(i);
        shownKeys.push_back(entry.key);
        shownFolders.push_back(entry.folder);
    }
    table.Reset();
    for (size_t s = 0; s < shownIndices.size(); ++s)
        table.tree.AddItem(shownFolders[s].c_str(), shownIndices[s]);
    // Building the tree is no edit: ApplyTreeEdits writes back only when this is set by a later
    // change.
    table.tree.changed = 0;
    m_linesStale = true;
}

// Writes a rename, a sort or a drop back as a whole new order. The tree's items are listed before
// and after the edit, and the two lists become the positions and folders for a single database
// call.
void TextDBEditorPane::ApplyTreeEdits() {
    FolderTree& tree = table.tree;
    bool collected = false;
    // Listed once, before the first edit; a second listing would record a half-edited tree as the
    // old state.
    auto collectBefore = [&] {
        if (collected) return;
        collected = true;
        beforeIds.clear();
        beforePaths.clear();
        tree.CollectItems(beforeIds, beforePaths, "");
    };
    // Folder renames and sorting are offered only without a filter: the tree
    // then holds every entry, which the write-back needs.
    if (!m_renameFrom.empty()) {
        collectBefore();
        tree.RenameFolder(m_renameFrom.c_str(), m_renameTo.c_str());
    }
    if (m_sortPending) {
        collectBefore();
        const FolderTreeNode* folder = tree.FindFolder(m_sortFolder.c_str());
        // Fewer than two children are already in order.
        if (folder && folder->children.size() >= 2) {
            // The names are copied out first because the swaps below move the children. A folder
            // sorts by its name, a key by its key, and an entry without a key by an empty name.
            std::vector<std::string> childNames;
            for (const FolderTreeNode* child : folder->children)
                childNames.push_back(child->kind == 1 ? child->name
                                     : child->id >= 0 && size_t(child->id) < m_entries.size()
                                         ? m_entries[size_t(child->id)].key
                                         : std::string());
            for (const auto& [m, k] : TextDBSortSwaps(childNames)) tree.SwapChildren(m_sortFolder.c_str(), m, k);
        }
    }
    if (table.dropPending) {
        collectBefore();
        table.ApplyDrop();
    }
    if (!tree.changed || !collected) return;
    // The tree is the one edited: read the entries again next frame.
    m_stale = true;
    std::vector<int32_t> afterIds;
    std::vector<std::string> afterPaths;
    tree.CollectItems(afterIds, afterPaths, "");
    // Nothing moved: no undo step.
    if (afterIds == beforeIds && afterPaths == beforePaths) return;
    TextDBOrder order;
    // If no order can be made, nothing is written; m_stale is already set, so the next read puts
    // the tree back to what the database holds.
    if (!TextDBMakeOrder(beforeIds, beforePaths, afterIds, afterPaths, TextDB_get_key_count(kDefault), order)) return;
    // Plain pointers into the strings of order, which must therefore live until the call returns.
    std::vector<const char*> undoFolders, newFolders;
    for (const std::string& folder : order.folders) undoFolders.push_back(folder.c_str());
    for (const std::string& folder : order.newFolders) newFolders.push_back(folder.c_str());
    TextDB_update_textdatabase(order.positions.data(), undoFolders.data(), order.newOrder.data(), newFolders.data(),
                               int32_t(order.newOrder.size()));
}

// A band 20 pixels high around the row's top edge, for a drop at this row's place in its folder: a
// top of 100 gives 90 to 110. It runs across the whole table, not just the column being drawn.
// With a filter the tree is not complete, so there are no zones.
void TextDBEditorPane::RowDropZones(const std::string& path, int32_t index, float top) {
    if (Filtering() || !ImGui::GetDragDropPayload()) return;
    const ImGuiTable* t = ImGui::GetCurrentTable();
    const float left = t ? t->OuterRect.Min.x : ImGui::GetWindowPos().x;
    const float right = t ? t->OuterRect.Max.x : left + ImGui::GetWindowWidth();
    table.DropZone(path.c_str(), index, kRowPayload, ImVec2(left, top - 10.0f), ImVec2(right, top + 10.0f), 1.0f,
                   1.0f);
}

// Walks the tree depth first and appends one line for each row the open state shows, calling
// itself for open folders. rowCounter advances here as if the rows were being drawn, and each line
// keeps its number, so stripes stay the same at any scroll position.
void TextDBEditorPane::UnfoldFolder(const std::string& path, int32_t depth) {
    const FolderTree& tree = table.tree;
    const FolderTreeNode* folder = path.empty() ? tree.root : tree.FindFolder(path.c_str());
    if (!folder) return;
    const float padding = 2.0f * ImGui::GetStyle().FramePadding.y;
    const auto textHeight = [](const char* text) { return ImGui::CalcTextSize(text ? text : "").y; };
    for (int32_t i = 0; i < int32_t(folder->children.size()); ++i) {
        const FolderTreeNode* child = folder->children[size_t(i)];
        Line line;
        line.path = path;
        line.index = i;
        line.depth = depth;
        line.counter = rowCounter;
        if (child->kind == 1) {
            line.kind = kFolderLine;
            line.name = child->name;
            const std::string childPath = JoinPath(path, child->name);
            // A folder not met before gets an entry here and starts closed.
            line.open = openFolders[childPath];
            line.content = padding + textHeight(child->name.c_str());
            m_lines.push_back(std::move(line));
            ++rowCounter;
            // The line was moved into the list, so its flag is read from there, and before the
            // call appends more lines.
            if (m_lines.back().open) UnfoldFolder(childPath, depth + 1);
            continue;
        }
        const int32_t e = child->id;
        // Tree ids are entry indexes; one that fits no entry gets no line.
        if (e < 0 || size_t(e) >= m_entries.size()) continue;
        const Entry& entry = m_entries[size_t(e)];
        line.entry = e;
        if (!entry.hasKey) {
            // A header line takes no number, so the next line has the same one. A comment line is
            // plain text, without the frame padding of the cells.
            line.kind = entry.folderHeader ? kHeaderLine : kCommentLine;
            if (!entry.folderHeader) {
                line.content = textHeight(TextDB_get_comment_at(kDefault, e));
                ++rowCounter;
            }
            m_lines.push_back(std::move(line));
            continue;
        }
        const char* key = entry.key.c_str();
        line.kind = kKeyLine;
        line.open = openKeys[entry.key];
        // The row is as high as the tallest of its three cells.
        line.content = padding + std::max({textHeight(key), textHeight(TextDB_get_text(kDefault, key)),
                                           textHeight(TextDB_get_comment(kDefault, key))});
        m_lines.push_back(line);
        ++rowCounter;
        if (!line.open) continue;
        for (int32_t b = 0; b < int32_t(m_databases.size()); ++b) {
            const char* name = m_databases[size_t(b)].c_str();
            // Starts as a copy of the key's line to keep its path, depth and entry. The index then
            // means the database, no longer the place in the folder.
            Line row = line;
            row.kind = kDatabaseLine;
            row.index = b;
            row.open = false;
            row.counter = rowCounter;
            row.content = padding + std::max(textHeight(TextDB_get_text(name, key)),
                                             textHeight(TextDB_get_comment(name, key)));
            m_lines.push_back(std::move(row));
            ++rowCounter;
        }
        Line add = line;
        add.kind = kAddLine;
        add.open = false;
        add.counter = rowCounter;
        // No text to measure: the estimate falls back on the height of its kind.
        add.content = 0.0f;
        m_lines.push_back(std::move(add));
        ++rowCounter;
    }
}

// Builds the list again from the tree and the open state. Measured heights are dropped, as an
// index may now stand for another line, but the base height of each kind is kept and makes the new
// estimates close.
void TextDBEditorPane::UnfoldLines() {
    m_linesStale = false;
    m_lines.clear();
    rowCounter = 0;
    UnfoldFolder("", 0);
    rowCounter = 0;
    m_heights.assign(m_lines.size(), 0.0f);
    m_measured.assign(m_lines.size(), 0);
    m_sumsStale = true;
}

// The larger of the usual height of the kind and the text's own. With 2 pixels of cell padding
// above and below, a content of 45 gives 49 where the base is 23. Until a row of the kind was
// measured, a frame's height serves as base.
float TextDBEditorPane::Estimate(const Line& line) const {
    const float cell = 2.0f * ImGui::GetStyle().CellPadding.y;
    const float base = m_baseHeight[line.kind] > 0.0f ? m_baseHeight[line.kind] : ImGui::GetFrameHeight() + cell;
    return std::max(base, cell + line.content);
}

// Makes the running sum of the heights, measured or estimated. Heights of 20, 30 and 20 give tops
// of 0, 20, 50 and a last entry of 70, the total. That extra entry is what the spacer below the
// view is worked out from.
void TextDBEditorPane::SumHeights() {
    m_sumsStale = false;
    m_tops.resize(m_lines.size() + 1);
    double top = 0.0;
    for (size_t k = 0; k < m_lines.size(); ++k) {
        if (!m_measured[k]) m_heights[k] = Estimate(m_lines[k]);
        m_tops[k] = top;
        top += m_heights[k];
    }
    m_tops[m_lines.size()] = top;
}

// Finds the lines in view by searching the summed tops, puts a spacer row above them, draws them
// and puts another below, so the scroll range is that of the full list. Corrected heights move the
// sums for the next frame.
void TextDBEditorPane::DrawRows() {
    if (m_linesStale) UnfoldLines();
    if (m_sumsStale) SumHeights();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGuiTable* t = ImGui::GetCurrentTable();
    const int32_t n = int32_t(m_lines.size());
    m_measureLine = -1;
    if (n == 0 || !t) return;

    // The band in view, measured from the first line's top, which lies the
    // header row's height below that row's top (the header is the current row).
    const float headerTop = t->RowPosY1;
    const float rowsTop = headerTop + (m_headerHeight >= 0.0f ? m_headerHeight : ImGui::TableGetHeaderRowHeight());
    // Scrolling moves rowsTop up past the clip edge: with the edge at 100 and the rows starting at
    // -400, the view begins 500 into the list.
    const double viewTop = double(window->InnerClipRect.Min.y - rowsTop);
    const double viewBottom = double(window->InnerClipRect.Max.y - rowsTop);
    // Gives the first line that starts at or below the view's bottom, one past the last to draw.
    // With tops 0, 20 and 50 and a bottom of 45 this is 2. It never goes below from, so lines
    // already drawn are not counted back.
    const auto lastInView = [&](int32_t from) {
        const int32_t count = int32_t(m_lines.size());
        const int32_t end = int32_t(std::lower_bound(m_tops.begin(), m_tops.begin() + count, viewBottom) - m_tops.begin());
        return std::clamp(end, std::min(from, count), count);
    };
    int32_t first = int32_t(std::upper_bound(m_tops.begin(), m_tops.begin() + n, viewTop) - m_tops.begin()) - 1;
    first = std::clamp(first, 0, n - 1);
    int32_t last = lastInView(first + 1);

    // Lines above the band take their room in one row.
    bool headerMeasured = false;
    if (first > 0) {
        ImGui::TableNextRow(ImGuiTableRowFlags_None, float(m_tops[size_t(first)]));
        // The header's true height is known only when the next row begins, whichever row that is;
        // it replaces the estimate from then on.
        m_headerHeight = t->RowPosY1 - headerTop;
        headerMeasured = true;
    }
    // A row's height is likewise known only from the top of the next, so each line is measured one
    // step late.
    int32_t previous = -1;
    float previousTop = 0.0f;
    const auto measure = [&](int32_t k, float height) {
        if (k < 0 || k >= int32_t(m_lines.size())) return;
        const Line& line = m_lines[size_t(k)];
        // One line of text: the kind's own height.
        const float single = line.kind == kCommentLine ? ImGui::GetFontSize()
                             : line.kind == kHeaderLine || line.kind == kAddLine
                                 ? 0.0f
                                 : ImGui::GetFontSize() + 2.0f * ImGui::GetStyle().FramePadding.y;
        // Only rows whose text fits one line may set the base of their kind, and the smallest
        // wins. A row of three lines would otherwise make every estimate too high.
        if (line.content <= single + 0.5f && (m_baseHeight[line.kind] <= 0.0f || height < m_baseHeight[line.kind])) {
            m_baseHeight[line.kind] = height;
            m_sumsStale = true;
        }
        if (!m_measured[size_t(k)] || m_heights[size_t(k)] != height) {
            m_measured[size_t(k)] = 1;
            m_heights[size_t(k)] = height;
            m_sumsStale = true;
        }
    };
    // The size is checked too, because closing a folder or key within the loop can shorten the
    // list.
    for (int32_t k = first; k < last && k < int32_t(m_lines.size()); ++k) {
        ImGui::TableNextRow();
        if (!headerMeasured) {
            m_headerHeight = t->RowPosY1 - headerTop;
            headerMeasured = true;
        }
        measure(previous, t->RowPosY1 - previousTop);
        previous = k;
        previousTop = t->RowPosY1;
        // A copy: opening a folder or key unfolds the lines again, after
        // which the rest of the band comes from the new lines.
        const Line line = m_lines[size_t(k)];
        if (DrawLine(line)) {
            // The numbers of the lines up to k are unchanged, as folding affects what follows, so
            // previous can still be measured in the next step.
            UnfoldLines();
            SumHeights();
            last = lastInView(k + 1);
        }
    }
    const int32_t count = int32_t(m_lines.size());
    if (last < count) {
        // Lines below the band take the rest in one row.
        ImGui::TableNextRow();
        // The spacer has to begin before the last drawn line can be measured. Its height is
        // therefore set afterwards on the table's row, not given to TableNextRow.
        measure(previous, t->RowPosY1 - previousTop);
        if (m_sumsStale) SumHeights();
        const float rest = float(m_tops[size_t(count)] - m_tops[size_t(last)]);
        t->RowPosY2 = std::max(t->RowPosY2, t->RowPosY1 + rest);
    } else {
        // No row follows the last line, so UpdatePane measures it once the table has ended.
        m_measureLine = previous;
        m_measureTop = previousTop;
    }
}

// Draws one row and returns true when its folder or key was opened or closed, which tells DrawRows
// to unfold the lines again. The line passed in must be a copy for that reason.
bool TextDBEditorPane::DrawLine(const Line& line) {
    // Back to the number given when unfolding: stripes and popup labels depend on it, and lines
    // above the view were never drawn to count it up.
    rowCounter = line.counter;
    const std::string& path = line.path;
    const int32_t i = line.index;
    const std::string indent(size_t(std::max(line.depth, 0)) * 4, ' ');
    if (line.kind == kFolderLine) {
        const std::string childPath = JoinPath(path, line.name);
        bool& open = openFolders[childPath];
        RowBackground();
        ++rowCounter;
        const float top = ImGui::GetCurrentTable()->RowPosY1;
        ImGui::TableSetColumnIndex(0);
        ImGui::BeginGroup();
        ImGui::Dummy(ImVec2(0.0f, 3.2f));
        ImGui::TextUnformatted(indent.c_str());
        ImGui::SameLine(0.0f, 0.0f);
        const ImVec2 glyphAt = ImGui::GetCursorScreenPos();
        // The six spaces leave room for the arrow, which is painted at the start of this text.
        ImGui::TextUnformatted((std::string("      ") + (open ? kGlyphFolderOpen : kGlyphFolderClosed)).c_str());
        const ImVec2 glyphEnd = ImGui::GetItemRectMax();
        ImGui::EndGroup();
        // The arrow's middle on the middle of the text line.
        const float font = ImGui::GetFontSize();
        // The arrow is 0.64 of the font size, so half its height is 0.32. With a font of 13 it
        // starts 6.5 - 4.16 = 2.34 below the text's top.
        RenderModernArrow(ImGui::GetWindowDrawList(), TextColour(), open ? 3 : 1,
                          ImVec2(glyphAt.x, glyphAt.y + 0.5f * font - 0.32f * font), 0.64f);
        const ImVec2 after = ImGui::GetCursorScreenPos();
        // The button goes over arrow and folder glyph already drawn; the cursor then returns to
        // where the text left it.
        ImGui::SetCursorScreenPos(glyphAt);
        if (ImGui::InvisibleButton(Format("##folderBtn%d", rowCounter).c_str(),
                                   ImVec2(std::max(glyphEnd.x - glyphAt.x, 1.0f), std::max(glyphEnd.y - glyphAt.y, 1.0f))))
            open = !open;
        Probe("button", "folderArrow:" + childPath);
        ImGui::SetCursorScreenPos(after);
        ImGui::SameLine();
        if (Filtering()) {
            // The tree holds only what the filter shows: no rename to write back.
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(line.name.c_str());
            Probe("cell", "folder:" + childPath);
        } else {
            TextCell(Format("##childFolderA0_%d", rowCounter).c_str(), line.name.c_str(), "folder|" + childPath, true,
                     [this, childPath, path, name = line.name](const char* typed) {
                         // Runs when the text window closes, so path and name are captured as they
                         // were. An invalid or unchanged name does nothing; the typed part
                         // replaces only the last part of the path.
                         if (IsValidFolderName(typed) && name != typed) RenameFolderNow(childPath, JoinPath(path, typed));
                     });
            Probe("cell", "folder:" + childPath);
            table.BeginRowDrag(path.c_str(), i, kRowPayload, 0, -1, line.name.c_str());
        }
        if (ImGui::BeginPopupContextItem(Format("##_TDEMenu_%d", rowCounter).c_str())) {
            if (!Filtering()) {
                if (ImGui::MenuItem("Sort alphabetically")) {
                    // Only noted: sorting now would move the tree under the rows still being
                    // drawn.
                    m_sortPending = true;
                    m_sortFolder = childPath;
                }
                Probe("menu", "Sort alphabetically");
            }
            TranslateMenu(childPath, nullptr);
            if (ImGui::MenuItem("Generate VO")) GenerateVoiceOver(childPath);
            Probe("menu", "Generate VO");
            ImGui::EndPopup();
        }
        // The folder's top takes a row into the folder, first.
        if (!Filtering() && ImGui::GetDragDropPayload()) {
            const ImGuiTable* t = ImGui::GetCurrentTable();
            table.DropZone(childPath.c_str(), 0, kRowPayload, ImVec2(t->OuterRect.Min.x, top),
                           ImVec2(t->OuterRect.Max.x, top + 20.0f), 20.0f / 5.6f, 0.5f);
        }
        RowDropZones(path, i, top);
        return open != line.open;
    }
    const int32_t e = line.entry;
    // The entry may not exist any more; the row then stays empty.
    if (e < 0 || size_t(e) >= m_entries.size()) return false;
    const Entry& entry = m_entries[size_t(e)];
    if (line.kind == kDatabaseLine) {
        DrawDatabaseRow(e, entry.key, i);
        return false;
    }
    if (line.kind == kAddLine) {
        DrawAddDatabaseRow(e, entry.key);
        return false;
    }
    RowBackground();
    const float top = ImGui::GetCurrentTable()->RowPosY1;
    ImGui::TableSetColumnIndex(0);
    if (line.kind != kKeyLine) {
        // The header's row is a full-height one: its drop line must not reach into the next row.
        if (line.kind == kHeaderLine) ImGui::Dummy(ImVec2(0.0f, ImGui::GetFrameHeight()));
        if (line.kind == kCommentLine) {
            // Read by entry index, as a comment line has no key to look it up with.
            const char* own = TextDB_get_comment_at(kDefault, e);
            // A comment line has no other cells: it may run across the whole row.
            const ImGuiTable* t = ImGui::GetCurrentTable();
            ImGui::PushClipRect(t->OuterRect.Min, t->OuterRect.Max, false);
            ImGui::TextUnformatted((indent + "   " + kGlyphComment + "   " + (own ? own : "")).c_str());
            ImGui::PopClipRect();
            Probe("text", "comment#" + std::to_string(e));
            ++rowCounter;
        }
        // Never a drag source: it has no key to move by.
        RowDropZones(path, i, top);
        return false;
    }
    DrawKeyRow(path, i, e, indent);
    RowDropZones(path, i, top);
    // Looked up again because DrawKeyRow turns the stored flag, while line still holds the one
    // from unfolding.
    return openKeys[entry.key] != line.open;
}

// Offers every database but Default as a target. A folder's menu passes a null key, a key's menu
// its own. The probe comes before the early return, since the menu entry is there even while
// closed.
void TextDBEditorPane::TranslateMenu(const std::string& folder, const char* key) {
    const bool open = ImGui::BeginMenu("Translate..");
    Probe("menu", "Translate..");
    if (!open) return;
    for (const std::string& name : m_databases) {
        if (name == kDefault) continue;
        if (ImGui::MenuItem(name.c_str())) Generate_translations(name.c_str(), folder.c_str(), key);
        Probe("menu", "translate:" + name);
    }
    ImGui::EndMenu();
}

// The prefix is a folder's path or the full name of a single key. The index is checked at each
// call against the present number of voices.
void TextDBEditorPane::GenerateVoiceOver(const std::string& prefix) {
    // Without a chosen voice there is nothing to speak with.
    if (voiceIndex < 0 || voiceIndex >= Speech_get_voice_count()) return;
    Generate_vo(Speech_get_voice_name(voiceIndex), nullptr, prefix.c_str());
}

// Draws the four cells of a key: name with arrow, Default text, Default comment and remove button.
// Widget labels carry the entry index or the place in the folder, which keeps the rows apart for
// ImGui.
void TextDBEditorPane::DrawKeyRow(const std::string& path, int32_t index, int32_t e, const std::string& indent) {
    const std::string key = m_entries[size_t(e)].key;
    ++rowCounter;
    ImGui::TextUnformatted(indent.c_str());
    ImGui::SameLine(0.0f, 0.0f);
    bool& open = openKeys[key];
    if (ImGui::InvisibleButton(Format("##arrowButton%d", e).c_str(), ImVec2(16.0f, 24.0f))) open = !open;
    Probe("button", "arrow:" + key);
    // Centred in its button.
    const ImVec2 middle = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()).GetCenter();
    const float font = ImGui::GetFontSize();
    RenderModernArrow(ImGui::GetWindowDrawList(), TextColour(), open ? 3 : 1,
                      ImVec2(middle.x - 0.5f * font, middle.y - 0.32f * font), 0.64f);
    ImGui::SameLine();
    // The key is looked up again at commit, as it may have been removed while its name was being
    // typed.
    TextCell(Format("##childA0_%d", e).c_str(), key.c_str(), "key|" + key, true, [this, key](const char* typed) {
        if (IsValidFolderName(typed) && key != typed && TextDB_has_key(kDefault, key.c_str())) RenameKeyNow(key, typed);
    });
    Probe("cell", "key:" + key);
    if (!Filtering()) table.BeginRowDrag(path.c_str(), index, kRowPayload, 0, e, key.c_str());
    if (ImGui::BeginPopupContextItem(Format("##_TDEMenu_%d", rowCounter).c_str())) {
        TranslateMenu(path, key.c_str());
        if (ImGui::MenuItem("Generate VO")) GenerateVoiceOver(TextDBFullName(m_entries[size_t(e)].folder.c_str(), key.c_str()));
        Probe("menu", "Generate VO");
        ImGui::EndPopup();
    }

    char label[512];
    ImGui::TableSetColumnIndex(1);
    std::snprintf(label, sizeof label, "##childA1_%s/%d", path.c_str(), index);
    // Taken before the cell is drawn, which moves the cursor.
    const float cellRight = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    TextCell(
        label, TextDB_get_text(kDefault, key.c_str()), "text|Default|" + key, false,
        [key](const char* typed) { SetText(kDefault, key, typed); }, Held(kDefault, key, false));
    Probe("cell", "text:" + key);
    // One database lacking the key is enough for the warning glyph at the cell's right edge, so a
    // gap shows without opening the key.
    bool missing = false;
    for (const std::string& name : m_databases)
        if (!TextDB_has_key(name.c_str(), key.c_str())) missing = true;
    if (missing) {
        const ImVec2 cell = ImGui::GetItemRectMin();
        const float glyphWidth = ImGui::CalcTextSize(kGlyphWarning).x;
        const ImVec2 at(cellRight - glyphWidth - 4.0f, cell.y + ImGui::GetStyle().FramePadding.y);
        ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(EditorPalette::GetColor(4)), kGlyphWarning);
        // Recorded by its rectangle because the glyph is painted on the draw list and is no ImGui
        // item.
        UiProbe::Record("glyph", "warning:" + key, 0,
                        ImRect(at, ImVec2(at.x + glyphWidth, at.y + ImGui::GetTextLineHeight())));
    }

    ImGui::TableSetColumnIndex(2);
    std::snprintf(label, sizeof label, "##childA2_%s/%d", path.c_str(), index);
    TextCell(
        label, TextDB_get_comment(kDefault, key.c_str()), "comment|Default|" + key, false,
        [key](const char* typed) { SetComment(kDefault, key, typed); }, Held(kDefault, key, true));
    Probe("cell", "comment:" + key);

    ImGui::TableSetColumnIndex(3);
    // Deferred, as the rows below still use the entry indexes of this frame.
    if (CloseButton(Format("##%dParentBtn", e).c_str(), false))
        m_pending.push_back([this, key] {
            TextDB_remove_key_from_all(key.c_str());
            // The name field belongs to an entry index, which has just moved.
            newDatabaseRow = -1;
        });
    Probe("button", "remove:" + key);
}

// A database without this key gets the palette's own colour for it instead of a stripe, and empty
// cells that can be typed into. The remove button takes the value from this database alone, unlike
// the one in the key's row.
void TextDBEditorPane::DrawDatabaseRow(int32_t e, const std::string& key, int32_t b) {
    if (b < 0 || size_t(b) >= m_databases.size()) return;
    char label[128];
    const std::string name = m_databases[size_t(b)];
    const bool has = TextDB_has_key(name.c_str(), key.c_str());
    const ImVec4 lacking = EditorPalette::GetColor(3);
    RowBackground(has ? nullptr : &lacking);
    ++rowCounter;
    ImGui::TableSetColumnIndex(0);
    ImGui::Indent(48.0f);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(name.c_str());
    ImGui::Unindent(48.0f);
    ImGui::TableSetColumnIndex(1);
    std::snprintf(label, sizeof label, "##childB1_%d_%d", e, b);
    TextCell(
        label, TextDB_get_text(name.c_str(), key.c_str()), "text|" + name + "|" + key, false,
        [name, key](const char* typed) { SetText(name, key, typed); }, Held(name, key, false));
    Probe("cell", "dbtext:" + name + "/" + key);
    ImGui::TableSetColumnIndex(2);
    std::snprintf(label, sizeof label, "##childB2_%d_%d", e, b);
    TextCell(
        label, TextDB_get_comment(name.c_str(), key.c_str()), "comment|" + name + "|" + key, false,
        [name, key](const char* typed) { SetComment(name, key, typed); }, Held(name, key, true));
    Probe("cell", "dbcomment:" + name + "/" + key);
    ImGui::TableSetColumnIndex(3);
    std::snprintf(label, sizeof label, "##%dParentBtn_%d", e, b);
    if (CloseButton(label, false)) m_pending.push_back([name, key] { TextDB_remove_value(name.c_str(), key.c_str()); });
    Probe("button", "dbremove:" + name + "/" + key);
}

// Shows either a button or, on the one entry whose index newDatabaseRow holds, a name field.
// Opening the field on another key moves it there with an empty name.
void TextDBEditorPane::DrawAddDatabaseRow(int32_t e, const std::string& key) {
    RowBackground();
    ++rowCounter;
    ImGui::TableSetColumnIndex(0);
    ImGui::Indent(48.0f);
    if (newDatabaseRow == e) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("New Text DB name:");
        ImGui::TableSetColumnIndex(1);
        ImGui::SetNextItemWidth(-FLT_MIN);
        const bool enter = InputTextKeepingWide("##inputNewTextDB", newDatabaseName, sizeof newDatabaseName,
                                                ImGuiInputTextFlags_EnterReturnsTrue);
        Probe("input", "##inputNewTextDB");
        if (enter) {
            m_refusal = TextDatabaseNameRefusal(newDatabaseName, m_databases);
            if (m_refusal.empty()) {
                // Copied before the buffer is emptied, as the database is created only at the end
                // of the frame.
                const std::string name = newDatabaseName;
                m_pending.push_back([name] { TextDB_create(name.c_str()); });
                newDatabaseRow = -1;
                newDatabaseName[0] = 0;
            } else {
                m_refusedName = newDatabaseName;
            }
        }
        // The refusal shows only while the field still holds the refused name, so it goes away
        // with the first change.
        if (!m_refusal.empty() && m_refusedName == newDatabaseName) {
            ImGui::PushTextWrapPos(0.0f);
            ImGui::TextColored(EditorPalette::GetColor(12), "%s", m_refusal.c_str());
            ImGui::PopTextWrapPos();
            Probe("text", m_refusal);
        }
    } else {
        if (ImGui::Button(Format("   Add new...##addDatabase%d", e).c_str())) {
            newDatabaseRow = e;
            newDatabaseName[0] = 0;
            m_refusal.clear();
        }
        Probe("button", "addDatabase:" + key);
    }
    ImGui::TableSetColumnIndex(0);
    ImGui::Unindent(48.0f);
}

// Holds the add buttons, the filter, the voice list and the status line. New keys and folders are
// named here but created by the pending list.
void TextDBEditorPane::DrawLowerPart() {
    ImGui::BeginDisabled(Player_is_running());
    if (ImGui::Button("  +  ##addNewKeyButton")) {
        const std::string key = TextDBNewKeyName([](const std::string& name) { return TextDB_has_key(kDefault, name.c_str()); });
        m_pending.push_back([key] { TextDB_set_value(kDefault, key.c_str(), ""); });
        scrollToEnd = 1;
    }
    Probe("button", "##addNewKeyButton");
    ImGui::SameLine();
    if (ImGui::Button((std::string("  +") + kGlyphFolderClosed + "  ##addNewFolderButton").c_str())) {
        std::vector<std::string> folders;
        folders.reserve(m_entries.size());
        // Taken from all entries, not just those the filter shows, so the new name is checked
        // against hidden folders as well.
        for (const Entry& entry : m_entries) folders.push_back(entry.folder);
        const std::string name = TextDBNewFolderName(folders);
        m_pending.push_back([name] { TextDB_add_folder(kDefault, name.c_str()); });
        scrollToEnd = 1;
    }
    Probe("button", "##addNewFolderButton");
    ImGui::EndDisabled();
    ImGui::SameLine();
    HintField("##filterKeys", quickFilter, sizeof quickFilter, "Quick Filter");
    if (!m_wrapLowerLine) ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("VO generation voice:");
    ImGui::SameLine();
    const int32_t voices = Speech_get_voice_count();
    // An index outside the list, such as no voice chosen, shows an empty preview.
    const char* preview = voiceIndex >= 0 && voiceIndex < voices ? Speech_get_voice_name(voiceIndex) : "";
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::BeginCombo("##GVOemptyLabel", preview ? preview : "")) {
        CloseListOnEscape();
        for (int32_t v = 0; v < voices; ++v) {
            const char* name = Speech_get_voice_name(v);
            // The number serves as id, so voices with equal or empty names remain separate
            // entries.
            ImGui::PushID(v);
            if (ImGui::Selectable(name ? name : "", v == voiceIndex)) voiceIndex = v;
            if (v == voiceIndex) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    Probe("combo", "##GVOemptyLabel");
    DrawStatus();
}

// Adds up what DrawLowerPart puts on one line, for UpdatePane to decide on wrapping. The labels,
// and the two widths of 200 of the filter and the voice list, must be kept the same in both
// places.
float TextDBEditorPane::LowerLineWidth() {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float buttons = ImGui::CalcTextSize("  +  ").x + ImGui::CalcTextSize((std::string("  +") + kGlyphFolderClosed + "  ").c_str()).x +
                          4.0f * style.FramePadding.x;
    return style.WindowPadding.x * 2.0f + buttons + 200.0f + ImGui::CalcTextSize("VO generation voice:").x + 200.0f +
           5.0f * style.ItemSpacing.x;
}

// A speech status goes before a translation one, which shows only when the first is empty. A
// leading % marks the spinner and is not displayed: "%Working" becomes a spinner and "Working".
void TextDBEditorPane::DrawStatus() {
    const char* status = Speech_get_status();
    if (!status || !*status) status = Translation_get_status();
    if (!status || !*status) return;
    if (status[0] == '%') {
        Spinner("##spinner", 6, ImGui::GetColorU32(ImGuiCol_ButtonActive), 8.0f);
        Probe("spinner", "##spinner");
        ImGui::SameLine();
        ImGui::TextUnformatted(status + 1);
    } else {
        ImGui::TextUnformatted(status);
    }
    Probe("text", "status");
}

} // namespace PL

/*
 * Draws the project's folder tree as a clipped list of rows and turns drops on it into file copies
 * and saved snippets. Each frame UpdatePane finds the selection again in the current tree, then
 * draws rows from a flattened list that is rebuilt only when the listing or a folder's open state
 * changes. Dropped files and dropped objects wait in two queues that share one question flag:
 * while a dialog is open neither queue moves, and its answer starts both again. Failures gather on
 * the way and are shown in one alert when a queue has run dry. BeginPane must run first, since
 * UpdatePane draws nothing unless the window was found visible.
 */
#include "editor/ui/ProjectPane.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <sys/stat.h>

#include <algorithm>

#include "editor/core/AssetCommands.h"
#include "editor/core/InspectorCommands.h"
#include "editor/ui/EditorPalette.h"
#include "editor/ui/FieldTable.h"
#include "editor/ui/GetFileKind.h"
#include "editor/ui/ModalDialog.h"
#include "editor/ui/UiProbe.h"
#include "editor/ui/imgui_plotloom.h"
#include "engine/core/Fields.h"
#include "engine/core/FreeName.h"

namespace PL {

namespace {
// The object's name as the alerts show it.
std::string NameOfObject(uint64_t id) {
    const char* name = Object_get_name(id);
    return name && *name ? name : "Object";
}
} // namespace

namespace {
// The bytes are the UTF-8 form of the code point beside them, so EF 81 BB is U+F07B. The font in
// use must hold these glyphs for the icons to show.
constexpr const char* kGlyphFolder = "\xef\x81\xbb";     // U+F07B
constexpr const char* kGlyphFont = "\xef\x80\xb1";       // U+F031
constexpr const char* kGlyphText = "\xef\x85\x9c";       // U+F15C
constexpr const char* kGlyphAudio = "\xef\x87\x87";      // U+F1C7
constexpr const char* kGlyphCsv = "\xef\x9b\x9d";        // U+F6DD
constexpr const char* kGlyphPdf = "\xef\x87\x81";        // U+F1C1
constexpr const char* kGlyphScene = "\xef\x87\x88";      // U+F1C8
constexpr const char* kGlyphProject = "\xef\x87\x84";    // U+F1C4
constexpr const char* kGlyphDocument = "\xef\x87\x82";   // U+F1C2
constexpr const char* kGlyphSheet = "\xef\x87\x83";      // U+F1C3
constexpr const char* kGlyphPlainFile = "\xef\x85\x9b";  // U+F15B
// The glyph part of a label is padded until it is wider than this. It equals kPreviewSize, so a
// preview image laid over the padding covers no letter of the name.
constexpr float kIconRoom = 15.0f;

// Measures with the font that is current at the call, so it needs a running ImGui frame.
float TextWidth(const std::string& text) { return ImGui::CalcTextSize(text.c_str()).x; }

// The glyph (or nothing), padded to the icon's room, three spaces, the name.
std::string RowLabel(const char* glyph, const std::string& name) {
    // An empty glyph gives a label that starts with spaces alone, which is the room DrawFileRow
    // lays the preview on. The loop ends because each space adds some width.
    std::string label = glyph;
    while (TextWidth(label) <= kIconRoom) label += ' ';
    return label + "   " + name;
}

// Shortened to the row with its full name as the tooltip.
bool FitRowLabel(std::string& label) {
    // The room is measured from the cursor, so this must run before the row is submitted. The
    // node's own indent in front of its text counts as the offset.
    return FitLabelMiddle(label, ImGui::GetContentRegionAvail().x, ImGui::GetTreeNodeToLabelSpacing(), &TextWidth);
}

// Refers to the last submitted item, so it must be called while that is still the row.
void NameTooltip(bool shortened, const std::string& name) {
    if (!shortened || !ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(name.c_str()); // plain text: a '%' stays
    ImGui::EndTooltip();
}

// ImGui copies the payload's bytes, which are just a pointer: the item itself stays owned by its
// folder, and the pointer is good only as long as the item lives. The preview is a format string
// with a single %s for the name.
void OfferDrag(DirectoryItem& item, const char* preview) {
    if (!ImGui::BeginDragDropSource()) return;
    const AssetDNDPayload payload{&item};
    ImGui::SetDragDropPayload(kAssetPayloadType, &payload, sizeof(payload));
    ImGui::Text(preview, item.name.c_str());
    ImGui::EndDragDropSource();
}

// Steps back over UTF-8 continuation bytes (10xxxxxx) to the byte that starts the character. In
// the bytes 61 C3 A9, position 2 becomes 1; a position at the end of the text stays as it is.
size_t CharStart(const std::string& text, size_t at) {
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

// The counterpart of CharStart, stepping forward: in 61 C3 A9, position 2 becomes 3, the end of
// the text.
size_t CharEnd(const std::string& text, size_t at) {
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    return at;
}

// Takes the first child of that name, file or folder. The folder keeps ownership, so a caller that
// must hold on to the item needs the shared pointer from the children list.
DirectoryItem* FindChild(const DirectoryItem& folder, const std::string& name) {
    for (const auto& child : folder.children)
        if (child && child->name == name) return child.get();
    return nullptr;
}
} // namespace

const char* GetFileIcon(const DirectoryItem& item) {
    if (item.kind == DirectoryItem::kFolder) return kGlyphFolder;
    // An item that is not a FileDesc carries no extension of its own, so it is taken from the
    // name.
    const auto* file = dynamic_cast<const FileDesc*>(&item);
    const std::string extension = file ? file->extension : GetExtension(item.name);
    static const struct {
        const char* extension;
        const char* glyph;
    } kIcons[] = {{"ttf", kGlyphFont},   {"otf", kGlyphFont},    {"txt", kGlyphText},       {"wav", kGlyphAudio},
                  {"mp3", kGlyphAudio},  {"csv", kGlyphCsv},     {"pdf", kGlyphPdf},        {"pls", kGlyphScene},
                  {"plp", kGlyphProject}, {"doc", kGlyphDocument}, {"xls", kGlyphSheet}};
    for (const auto& icon : kIcons)
        if (extension == icon.extension) return icon.glyph;
    return kGlyphPlainFile;
}

// Grows a cut from the middle of the label until it frees enough width. With 10 pixels a
// character, "abcdefghij" in 80 pixels overflows by 20, so the cut must free 50 with the dots:
// "efg" frees 30, "defghi" frees 60, and the result is "abc...j" at 70 pixels.
bool FitLabelMiddle(std::string& label, float available, float offset,
                    const std::function<float(const std::string&)>& width) {
    const float overflow = offset + width(label) - available;
    // A label under three bytes stays as it is even when it is too wide, and the false result
    // means it gets no tooltip.
    if (overflow <= 0.0f || label.size() < 3) return false;
    // The dots take up room themselves, so the cut has to free their width on top of the overflow.
    const float needed = width("...") + overflow;
    size_t n = label.size() / 2;
    size_t start = n - 1, length = 3;
    // Each step moves the start one byte to the left and the end two to the right, so more is lost
    // from the tail than from the head. The loop also ends when the cut reaches an end of the
    // label, whatever width it has freed by then.
    while (n >= 2 && start + length < label.size()) {
        if (width(label.substr(start, length)) >= needed) break;
        if (start == 0) break;
        start -= 1;
        length += 3;
        n -= 1;
    }
    // Whole characters only: the cut grows to the boundaries around it.
    size_t end = std::min(label.size(), start + length);
    // The loop counts bytes, so either end may lie inside a character. Moving the start back and
    // the end forward removes such a character whole instead of leaving half of it beside the
    // dots.
    start = CharStart(label, start);
    end = CharEnd(label, end);
    label.replace(start, end - start, "...");
    return true;
}

std::string ReplaceAll(const std::string& text, const std::string& pattern, const std::string& replacement) {
    std::string result = text;
    if (pattern.empty()) return result;
    for (size_t at = result.find(pattern); at != std::string::npos; at = result.find(pattern, at)) {
        result.replace(at, pattern.size(), replacement);
        // Going on behind the inserted text keeps a replacement that contains the pattern from
        // being matched again: "a" replaced by "aa" would otherwise never end.
        at += replacement.size();
    }
    return result;
}

void ProjectPane::BeginPane(StageView&) {
    m_visible = BeginDockedWindow();
}

// Takes the relative path, else the path with the project's root cut off, else the bare name. With
// the root "/p/game/", the path "/p/game/art" gives "art". It reads m_rootPath, which UpdatePane
// sets before any row is drawn.
std::string ProjectPane::ProbeKey(const DirectoryItem& item) const {
    if (!item.relativePath.empty()) return item.relativePath;
    if (!m_rootPath.empty() && item.path.compare(0, m_rootPath.size(), m_rootPath) == 0)
        return item.path.substr(m_rootPath.size());
    return item.name;
}

void ProjectPane::FollowSelection(const FolderDescription& tree) {
    std::shared_ptr<DirectoryItem> selected = m_selected.lock();
    if (!selected) {
        // No item and no path means that nothing is selected. An expired item with its path still
        // set was dropped by a new listing and is looked up below.
        if (m_selectedPath.empty()) return;
    } else if (auto* file = dynamic_cast<FileDesc*>(selected.get())) {
        // Still listed: its folder still holds it.
        std::shared_ptr<DirectoryItem> parent = file->parent.lock();
        // Something else may keep an old item alive after a rescan, so being alive proves nothing:
        // its folder must also be alive and still list it.
        if (parent && std::find(parent->children.begin(), parent->children.end(), selected) != parent->children.end())
            return;
    }
    // A rescan replaced the items: the new one of the same relative path.
    const DirectoryItem* folder = &tree;
    std::shared_ptr<DirectoryItem> found;
    size_t from = 0;
    // Walks the path one name at a time: "art/hero.png" first finds the folder "art", then looks
    // for "hero.png" in it. A name that is missing at any level ends the walk with nothing found.
    while (folder && from <= m_selectedPath.size()) {
        const size_t slash = m_selectedPath.find('/', from);
        const std::string name = m_selectedPath.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        const DirectoryItem* next = FindChild(*folder, name);
        if (!next) break;
        if (slash == std::string::npos) {
            // FindChild returns a bare pointer, and the weak selection needs the shared one that
            // owns the same item. A folder that now bears the file's name is not accepted.
            for (const auto& child : folder->children)
                if (child.get() == next && child->kind == DirectoryItem::kFile) found = child;
            break;
        }
        folder = next;
        from = slash + 1;
    }
    m_selected = found;
    // Without a path the next frame returns at once instead of walking the tree again for a file
    // that is gone.
    if (!found) m_selectedPath.clear();
}

void ProjectPane::UpdatePane(StageView&) {
    if (!m_visible) return;
    EditorUI& ui = EditorUI::Get();
    // The local shared pointer keeps this tree alive until the frame's drawing is done, even if
    // ui.projectTree is given a new one meanwhile.
    const std::shared_ptr<FolderDescription> tree = ui.projectTree;
    m_rootPath = tree ? tree->path : std::string();
    if (tree) FollowSelection(*tree);

    // A pending desktop drop travels as a drag until a target takes it. It
    // starts before the rows, so the row under the pointer, not the region
    // around it, is the target that accepts first and gets the delivery.
    if (ui.filesDropped && ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceExtern)) {
        // The payload carries no data. It only signals that files are waiting in ui.droppedFiles,
        // where ImportDroppedFiles reads them.
        ImGui::SetDragDropPayload(kFilesPayloadType, nullptr, 0);
        ImGui::EndDragDropSource();
    }

    // The tree; the root has no row of its own.
    const ImVec2 available = ImGui::GetContentRegionAvail();
    // The height follows m_settingsShown from the frame before, because a click on a row below can
    // still change the selection. The tree gives up or regains the room one frame later.
    ImGui::BeginChild("project_child_region",
                      ImVec2(available.x, available.y - (m_settingsShown ? kSettingsHeight : 0.0f)), false);
    if (tree) {
        DrawLines(*tree);
        // Below the last row, objects dragged from the Tools pane go into the
        // project folder; the area overlaps no row.
        const ImVec2 rest = ImGui::GetContentRegionAvail();
        if (rest.y > 1.0f && rest.x > 1.0f) {
            // A drop target attaches to an item, so the empty rest is filled with an invisible
            // one.
            ImGui::Dummy(ImVec2(rest.x, rest.y));
            UiProbe::Record("area", "Project/root", ImGui::GetItemID(),
                            ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
            AcceptObjects(tree->path);
        }
    }
    ImGui::EndChild();
    // After EndChild the last item is the child region itself, so the rectangle, the id and the
    // drop target below all stand for the whole tree.
    const ImRect region(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    UiProbe::Record("region", "Project/tree", ImGui::GetItemID(), region);

    // The region as a whole is the project root.
    if (tree) AcceptFiles(tree->path);

    // Worked out after the rows have handled their clicks, so a newly selected image shows its
    // settings in the same frame.
    m_settingsShown = false;
    std::shared_ptr<DirectoryItem> selected = m_selected.lock();
    auto* file = dynamic_cast<FileDesc*>(selected.get());
    if (file && GetFileKind(*file) == kFileKindImage) {
        m_settingsShown = true;
        DrawImageImportSettings(*file);
    }
}

bool ProjectPane::LinesOutdated(const FolderDescription& tree) const {
    // A listing replaces every item: a new first item or count tells.
    if (m_linesStale || m_linesTree != &tree || m_linesCount != tree.children.size()) return true;
    // A weak pointer rather than an address: once the old first item is gone it locks to null, so
    // a new item that happens to get the same address is not taken for it.
    const std::shared_ptr<DirectoryItem> first = m_linesFirst.lock();
    return tree.children.empty() ? first != nullptr : first != tree.children.front();
}

// Appends the rows depth first, each folder before its contents, so a line's parent index is
// always lower than its own. The open states come from the current window's storage, so this must
// run inside the child region where the rows are drawn.
void ProjectPane::UnfoldFolder(const DirectoryItem& folder, int32_t parent) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    for (const std::shared_ptr<DirectoryItem>& child : folder.children) {
        if (!child) continue;
        Line line;
        line.item = child;
        line.parent = parent;
        if (child->kind == DirectoryItem::kFolder) {
            // An empty folder's row is a leaf, which counts as open.
            const auto id = m_folderIds.find(child->path);
            // The id is known only once the folder's row has been drawn. Until then a folder with
            // children is unfolded as closed, and DrawLine reports a difference if the row turns
            // out to be open.
            if (id != m_folderIds.end()) line.id = id->second;
            line.open = child->children.empty() || (line.id != 0 && storage->GetInt(line.id, 0) != 0);
        }
        m_lines.push_back(line);
        // The line just pushed becomes the parent of those that follow. It is passed as an index
        // because further pushes can move the vector's storage.
        if (line.open && !child->children.empty()) UnfoldFolder(*child, int32_t(m_lines.size() - 1));
    }
}

void ProjectPane::UnfoldLines(const FolderDescription& tree) {
    m_linesStale = false;
    m_linesTree = &tree;
    m_linesCount = tree.children.size();
    m_linesFirst = tree.children.empty() ? std::weak_ptr<DirectoryItem>() : tree.children.front();
    m_lines.clear();
    // The parent -1 marks a top-level line, where DrawLine's climb through the folders ends.
    UnfoldFolder(tree, -1);
}

void ProjectPane::DrawLines(const FolderDescription& tree) {
    if (LinesOutdated(tree)) UnfoldLines(tree);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    bool toggled = false;
    ImGuiListClipper clipper;
    // With no height known yet, -1 lets the clipper measure the first row by itself.
    clipper.Begin(int(m_lines.size()), m_rowStep > 0.0f ? m_rowStep : -1.0f);
    while (clipper.Step())
        for (int k = clipper.DisplayStart; k < clipper.DisplayEnd; ++k) {
            const float top = window->DC.CursorPos.y;
            if (DrawLine(size_t(k))) toggled = true;
            // Every row takes the tallest height met: the clipper's rows are
            // all one height, and a scroll to the end lands on the last row.
            const float step = window->DC.CursorPos.y - top;
            // A taller row raises the step for the rows after it, and the clipper takes it over in
            // the next frame. With a step of 21, a row of 19 has the cursor moved on to 21 below
            // its top.
            if (step > m_rowStep) m_rowStep = step;
            else if (step < m_rowStep) window->DC.CursorPos.y = top + m_rowStep;
        }
    // A folder opened or closed: its rows come or go from the next frame.
    if (toggled) m_linesStale = true;
}

bool ProjectPane::DrawLine(size_t k) {
    const std::shared_ptr<DirectoryItem> item = m_lines[k].item.lock();
    // The item went away after the lines were built. A blank row keeps the clipper's count and
    // heights in order, and the lines are rebuilt in the next frame.
    if (!item) {
        m_linesStale = true;
        ImGui::Dummy(ImVec2(1.0f, ImGui::GetFrameHeight()));
        return false;
    }
    // The scopes and indents of the folders holding it.
    m_chain.clear();
    for (int32_t up = m_lines[k].parent; up >= 0; up = m_lines[size_t(up)].parent) m_chain.push_back(size_t(up));
    for (size_t d = m_chain.size(); d-- > 0;) ImGui::TreePushOverrideID(m_lines[m_chain[d]].id);
    bool toggled = false;
    if (item->kind == DirectoryItem::kFolder) {
        const bool open = DrawFolderRow(*item);
        m_lines[k].id = m_folderId;
        // Kept by path, so the id outlasts both a rebuild of the lines and a rescan that replaces
        // the items.
        m_folderIds[item->path] = m_folderId;
        // The two differ after a click, and also when a folder is drawn for the first time and its
        // stored state is open.
        toggled = open != m_lines[k].open;
    } else {
        DrawItem(*item);
    }
    // One pop for each push above; a mismatch would shift the ids and indents of the rows that
    // follow.
    for (size_t d = 0; d < m_chain.size(); ++d) ImGui::TreePop();
    return toggled;
}

void ProjectPane::DrawItem(DirectoryItem& item) {
    auto* file = dynamic_cast<FileDesc*>(&item);
    // An item that is not a FileDesc draws nothing, and DrawLines leaves its row blank.
    if (!file) return;
    DrawFileRow(*file, m_selected.lock().get() == &item);
    AcceptObjects(file->path);
}

bool ProjectPane::DrawFolderRow(DirectoryItem& folder) {
    std::string label = RowLabel(kGlyphFolder, folder.name);
    const bool shortened = FitRowLabel(label);
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_OpenOnDoubleClick |
                               ImGuiTreeNodeFlags_SpanAvailWidth;
    if (folder.children.empty()) flags |= ImGuiTreeNodeFlags_Leaf;
    const bool open = TreeNodeExColored(label.c_str(), EditorPalette::GetColor(7), EditorPalette::GetColor(8),
                                        EditorPalette::GetColor(9), flags);
    // Read right after the node is submitted, while it is still the last item; DrawLine stores it
    // as the key to the folder's open state.
    m_folderId = ImGui::GetItemID();
    UiProbe::Record("row", "Project/" + ProbeKey(folder), ImGui::GetItemID(),
                    ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    if (open) {
        // A click that toggles the folder is left out, so opening it by its arrow keeps the
        // selected file.
        if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && !ImGui::IsItemToggledOpen()) {
            m_selected.reset();
            m_selectedPath.clear();
        }
        NameTooltip(shortened, folder.name);
    }
    // The drag source and both drop targets attach to the last item, which must still be the
    // folder's row here.
    OfferDrag(folder, "Drop %s");
    AcceptFiles(folder.path);
    AcceptObjects(folder.path);
    // The folder's rows are lines of their own.
    if (open) ImGui::TreePop();
    return open;
}

void ProjectPane::DrawFileRow(FileDesc& item, bool selected) {
    EditorUI& ui = EditorUI::Get();
    // 1. Only PNG files ask, and a pending request is not repeated.
    if (item.thumbnailTexture == FileDesc::kNoTexture && !item.thumbnailLoading && ui.callbacks.loadThumbnail)
        item.RequestPreview(ui.callbacks.loadThumbnail);
    // 2-3.
    const float x = ImGui::GetCursorPosX();
    const bool hasPreview = item.thumbnailTexture != FileDesc::kNoTexture;
    std::string label = RowLabel(hasPreview ? "" : GetFileIcon(item), item.name);
    const bool shortened = FitRowLabel(label);
    // 4.
    ImGui::PushID(item.relativePath.c_str());
    // NoTreePushOnOpen means the row leaves no scope behind, so it needs no TreePop. The relative
    // path pushed above keeps two files apart whose labels were shortened to the same text.
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_Leaf | ImGuiTreeNodeFlags_NoTreePushOnOpen |
                               ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_OpenOnDoubleClick |
                               ImGuiTreeNodeFlags_SpanAvailWidth;
    if (selected) flags |= ImGuiTreeNodeFlags_Selected;
    TreeNodeExColored(label.c_str(), EditorPalette::GetColor(7), EditorPalette::GetColor(8),
                      EditorPalette::GetColor(9), flags);
    ImGui::PopID();
    UiProbe::Record("row", "Project/" + ProbeKey(item), ImGui::GetItemID(),
                    ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    // 5.
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && !ImGui::IsItemToggledOpen()) {
        m_selected = item.weak_from_this();
        // Kept beside the weak pointer so that FollowSelection can find the file again when a
        // rescan has replaced the item.
        m_selectedPath = item.relativePath;
    }
    // 6.
    NameTooltip(shortened, item.name);
    // 7.
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        if (item.extension == "pls") {
            ui.NotifyDocumentChanged();
            ui.MenuOpenScene(item.path.c_str());
        }
        if (GetFileKind(item) == kFileKindTextDatabase) ui.MenuShowTextDBEditor();
    }
    // 8.
    OfferDrag(item, "Add %s to scene");
    // 9. Over the label's padding.
    if (hasPreview) {
        // The cursor has moved below the row by now, so the image goes back to the x taken before
        // it, plus the node's indent, where the label's leading spaces are.
        ImGui::SameLine(x + ImGui::GetTreeNodeToLabelSpacing(), 0.0f);
        ImGui::Image(ImTextureID(uintptr_t(item.thumbnailTexture)), ImVec2(kPreviewSize, kPreviewSize));
        UiProbe::Record("preview", "Project/" + ProbeKey(item) + "#preview", ImGui::GetItemID(),
                        ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    }
}

void ProjectPane::AcceptFiles(const std::string& folder) {
    if (!ImGui::BeginDragDropTarget()) return;
    // No flag asks for an early accept, so the payload comes back only when the drop is delivered,
    // not while it hovers.
    if (ImGui::AcceptDragDropPayload(kFilesPayloadType)) ImportDroppedFiles(folder);
    ImGui::EndDragDropTarget();
}

void ProjectPane::AcceptObjects(const std::string& path) {
    if (!ImGui::BeginDragDropTarget()) return;
    if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kObjectPayloadType)) {
        // The size check comes before the cast, so a payload of another size under the same type
        // name is ignored.
        if (payload->DataSize == int(sizeof(DraggedObjects))) {
            const auto* objects = static_cast<const DraggedObjects*>(payload->Data);
            // Ids and names are copied into the queue, as a question can hold it up long after the
            // drag has ended. A null id array adds nothing.
            for (int32_t i = 0; objects->ids && i < objects->count; ++i)
                m_snippets.push_back({objects->ids[i], path, NameOfObject(objects->ids[i])});
            SaveQueuedSnippets();
        }
    }
    ImGui::EndDragDropTarget();
}

void ProjectPane::ImportDroppedFiles(const std::string& destination) {
    EditorUI& ui = EditorUI::Get();
    // The payload stays up until the frame ends: one delivery per drop.
    if (!ui.filesDropped) return;
    // The first literal is two backslashes and the second is one, so doubled separators in the
    // folder's path become single ones.
    const std::string folder = ReplaceAll(destination, "\\\\", "\\");
    for (const std::string& path : ui.droppedFiles) m_drops.push_back({path, folder});
    ui.filesDropped = false;
    CopyQueuedDrops();
}

namespace {
// A path without a slash is its own name, and one that ends in a slash gives an empty name.
std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
// Adds a slash only where one is missing: "art" and "art/" both give "art/a.png", and an empty
// folder gives the bare name.
std::string Within(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}
// One alert for the whole drop, each failure a line of its detail; the
// list is emptied.
void ShowDropFailures(std::vector<std::string>* failures, const char* one, const char* many) {
    if (failures->empty()) return;
    std::string detail;
    for (const std::string& failure : *failures) detail += (detail.empty() ? "" : "\n") + failure;
    // The count is put right in front of the second text, which therefore starts with a space:
    // three failures read "3 dropped files could not...".
    const std::string message = failures->size() == 1 ? one : std::to_string(failures->size()) + many;
    failures->clear();
    EditorUI& ui = EditorUI::Get();
    ui.ShowModal(message.c_str(), "OK", nullptr);
    ui.SetModalDetail(detail.c_str());
}
// Another file than the source lies at the path.
bool TakenByAnother(const std::string& path, const std::string& source) {
    struct stat there {};
    struct stat from {};
    if (::stat(path.c_str(), &there) != 0) return false;
    // The same device and inode mean that the file was dropped onto the folder it already lies in,
    // which asks no question. A source that cannot be examined counts as another file.
    return ::stat(source.c_str(), &from) != 0 || from.st_dev != there.st_dev || from.st_ino != there.st_ino;
}
} // namespace

void ProjectPane::CopyQueuedDrops() {
    while (!m_askingAboutDrop && !m_drops.empty()) {
        // A copy, because the entry is erased before the file is copied. When a question is asked
        // the entry stays at the front instead, and the answer removes it.
        const QueuedDrop drop = m_drops.front();
        const std::string name = NameOf(drop.source);
        if (TakenByAnother(Within(drop.folder, name), drop.source)) {
            AskBeforeReplacing(drop.source, drop.folder, name);
            return;
        }
        m_drops.erase(m_drops.begin());
        std::string why;
        if (!CopyFileToFolder(drop.source.c_str(), drop.folder.c_str(), nullptr, &why))
            m_copyFailures.push_back(Quoted(name) + ": " + why);
    }
    // The loop may have stopped because the snippet queue's question is open; the failures then
    // wait for its answer.
    if (m_askingAboutDrop) return;
    ShowDropFailures(&m_copyFailures, "A dropped file could not be copied into the project.",
                     " dropped files could not be copied into the project.");
}

namespace {
// The name Keep Both gives: the first of "stem 2.ext", "stem 3.ext", ... free in the folder.
std::string FreeNameIn(const std::string& folder, const std::string& name) {
    const size_t dot = name.rfind('.');
    // A dot at the very start is no extension, so ".cfg" is all stem, while "a.b.png" splits into
    // "a.b" and ".png".
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string suffix = hasExtension ? name.substr(dot) : std::string();
    return FirstFreeName(stem, suffix, [&](const std::string& candidate) {
        struct stat info {};
        // lstat does not follow links, so a link whose target is gone still counts as a taken
        // name.
        return ::lstat(Within(folder, candidate).c_str(), &info) == 0;
    });
}
// The question a name taken in the folder asks: Replace, Keep Both (under
// the free name) or Cancel, answered 0, 1 or 2.
void AskReplaceOrKeepBoth(const std::string& name, const std::string& freeName, const std::string& replacement,
                          const std::string& kept, const std::string& nothing, std::function<void(int32_t)> answer) {
    EditorUI& ui = EditorUI::Get();
    ui.ShowModal((Quoted(name) + " already exists in this folder.").c_str(), "Replace", std::move(answer));
    ui.SetModalDetail(("Replace it with " + replacement + ", keep both (" + kept + " is named " + Quoted(freeName) +
                       "), or leave it and " + nothing + ".")
                          .c_str());
    // The order fixes the answers: the callbacks take 1 for Keep Both and treat 2 as leaving
    // things alone.
    ui.AddModalButton("Keep Both");
    ui.AddModalButton("Cancel");
}
} // namespace

void ProjectPane::GoOnAfterQuestion() {
    // The flag must fall first, or both loops would stop before their first entry. If the copies
    // run into another question, it is up again and the snippets go on waiting.
    m_askingAboutDrop = false;
    CopyQueuedDrops();
    SaveQueuedSnippets();
}

void ProjectPane::AskBeforeReplacing(const std::string& source, const std::string& folder, const std::string& name) {
    m_askingAboutDrop = true;
    const std::string freeName = FreeNameIn(folder, name);
    // Captured by value, as the answer comes after this call and its references are gone. The pane
    // itself is captured by pointer and must outlive the question.
    auto answer = [this, source, folder, name, freeName](int32_t button) {
        // Still the entry that was asked about: new drops join at the back, and the queue does not
        // move while the question is open.
        if (!m_drops.empty()) m_drops.erase(m_drops.begin());
        std::string why;
        // Starts true so that Cancel, which copies nothing, is not listed as a failure.
        bool copied = true;
        if (button == 0) copied = CopyFileToFolder(source.c_str(), folder.c_str(), nullptr, &why);
        else if (button == 1 && !freeName.empty())
            copied = CopyFileToFolder(source.c_str(), folder.c_str(), freeName.c_str(), &why);
        if (!copied) m_copyFailures.push_back(Quoted(name) + ": " + why);
        GoOnAfterQuestion();
    };
    AskReplaceOrKeepBoth(name, freeName, "the dropped file", "the copy", "copy nothing", answer);
}

void ProjectPane::SaveQueuedSnippets() {
    while (!m_askingAboutDrop && !m_snippets.empty()) {
        const QueuedSnippet next = m_snippets.front();
        const std::string file = Object_snippet_file(next.objectId, next.path.c_str());
        struct stat info {};
        // With no file name there is nothing to ask about; the save below then runs and reports
        // its own cause if it fails.
        if (!file.empty() && ::lstat(file.c_str(), &info) == 0) {
            AskBeforeReplacingSnippet(next, file);
            return;
        }
        m_snippets.erase(m_snippets.begin());
        SaveSnippet(next, nullptr);
    }
    if (m_askingAboutDrop) return;
    // Reached with an empty queue too, because GoOnAfterQuestion runs both queues, so an answered
    // question about a dropped file also asks for a new listing.
    EditorUI::Get().RequestProjectRefresh();
    ShowDropFailures(&m_snippetFailures, "The object could not be saved as a snippet.",
                     " objects could not be saved as snippets.");
}

// A null file name is passed on when no file was in the way or Replace was chosen; Keep Both
// passes the free name.
void ProjectPane::SaveSnippet(const QueuedSnippet& snippet, const char* fileName) {
    std::string why;
    if (!Object_save_to_snippet(snippet.objectId, snippet.path.c_str(), fileName, &why))
        m_snippetFailures.push_back(Quoted(snippet.name) + ": " + why + ".");
}

void ProjectPane::AskBeforeReplacingSnippet(const QueuedSnippet& snippet, const std::string& file) {
    m_askingAboutDrop = true;
    const std::string name = NameOf(file);
    // The folder part is the path without its last name and keeps its slash: "/p/art/cat.x" gives
    // "/p/art/".
    const std::string freeName = FreeNameIn(file.substr(0, file.size() - name.size()), name);
    auto answer = [this, snippet, freeName](int32_t button) {
        if (!m_snippets.empty()) m_snippets.erase(m_snippets.begin());
        if (button == 0) SaveSnippet(snippet, nullptr);
        else if (button == 1 && !freeName.empty()) SaveSnippet(snippet, freeName.c_str());
        else if (button == 1) m_snippetFailures.push_back(Quoted(snippet.name) + ": no free name was found.");
        GoOnAfterQuestion();
    };
    AskReplaceOrKeepBoth(name, freeName, "the object's snippet", "the new snippet", "save nothing", answer);
}

void ProjectPane::DrawImageImportSettings(FileDesc& item) {
    const char* path = item.relativePath.c_str();
    Project_add_image_import_settings(path);
    const ClassDescriptor* descriptor = Project_get_image_import_settings_descriptor(path);
    FieldValue* values = Project_get_image_import_settings_values(path);
    if (!descriptor || !values) return;
    FieldContext context;
    context.owner = uint64_t(-1);
    context.reserved = 2;
    // The table works on the values in place, and they are handed back to the project only in a
    // frame where it reports a change.
    if (DrawFieldTable(this, descriptor, values, 0, context) == kFieldsChanged)
        Project_set_image_import_settings_values(path, values);
}

} // namespace PL

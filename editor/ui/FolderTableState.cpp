/*
 * Runs click-to-edit cells and the dragging of rows within a table grouped in folders. While rows
 * are drawn, a drag source stores the dragged row's folder path and index, and the hovered drop
 * zone stores where a released row should go. The tree is left alone until ApplyDrop, so positions
 * stay the ones that were drawn. The calls have to run as Reset, rows and zones, highlight,
 * ApplyDrop, because the next Reset discards a drop still pending.
 */
#include "editor/ui/FolderTableState.h"

#include <imgui_internal.h>

#include <cmath>

#include "editor/ui/EditorPalette.h"
#include "editor/ui/WideText.h"
#include "editor/ui/imgui_plotloom.h"

namespace PL {

namespace {
constexpr ImGuiID kDropTargetId = 1024;
}

// The cell is recognised by its label's id in the current id scope, so labels must differ between
// cells. In the frame that ends an edit the result still says editing: Bits() is 257 if the value
// changed too.
EditCellResult EditCell(ImGuiID& editingCell, const char* label, char* text, size_t textSize, double* number) {
    EditCellResult result;
    const ImGuiID id = ImGui::GetID(label);
    if (editingCell != 0 && editingCell == id) {
        result.editing = true;
        if (text) {
            result.edited = InputTextKeepingWide(label, text, textSize);
        } else if (number) {
            const double old = *number;
            result.edited = KeepFinite(ImGui::InputDouble(label, number, 0.0, 0.0, "%.2f"), number, old);
        }
        const bool clickedOutside =
            !ImGui::IsItemHovered() && (ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right));
        const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
                           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter));
        // Zeroing the id brings the plain text back on the next call; the active id is dropped as
        // well, or the input would keep the keyboard.
        if (clickedOutside || enter || ImGui::IsItemDeactivated()) {
            editingCell = 0;
            if (ImGui::IsItemActive()) ImGui::ClearActiveID();
        } else if (!ImGui::IsItemActive()) {
            // A cell that has just entered edit mode has an input without focus; -1 means the
            // widget drawn last, which is that input.
            ImGui::SetKeyboardFocusHere(-1);
        }
        return result;
    }
    // The group makes text and padding one item, so the hover test after EndGroup covers the whole
    // cell.
    ImGui::BeginGroup();
    ImGui::Dummy(ImVec2(0.0f, 0.8f));
    ImGui::Dummy(ImVec2(0.8f, 0.0f));
    ImGui::SameLine();
    if (text)
        ImGui::TextUnformatted(text);
    else if (number)
        ImGui::Text("%.2f", *number);
    ImGui::Dummy(ImVec2(0.0f, 0.8f));
    ImGui::EndGroup();
    if (ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Left)) editingCell = id;
    ImGui::SameLine();
    return result;
}

void FolderTableState::Reset() {
    highlight = false;
    dropPending = false;
    // The swap hands the old nodes to this local tree, which frees them on return; node pointers
    // from the previous frame end here.
    FolderTree fresh;
    tree.Swap(fresh);
}

bool FolderTableState::BeginRowDrag(const char* folderPath, int32_t index, const char* payloadType, int32_t tag,
                                    int64_t value, const char* label) {
    if (!ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceAllowNullID)) return false;
    sourcePath = folderPath ? folderPath : "";
    source = FolderDragPayload{index, tag, value};
    sourceLabel = label ? label : "";
    ImGui::SetDragDropPayload(payloadType, &source, sizeof source, ImGuiCond_Always);
    ImGui::TextUnformatted(sourceLabel.c_str());
    ImGui::EndDragDropSource();
    return true;
}

bool FolderTableState::BeginRowDrag(const char* folderPath, int32_t index, const char* payloadType,
                                    const void* record, size_t recordSize, const char* label) {
    if (!ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceAllowNullID)) return false;
    sourcePath = folderPath ? folderPath : "";
    source = FolderDragPayload{index, 0, 0};
    sourceLabel = label ? label : "";
    ImGui::SetDragDropPayload(payloadType, record, recordSize, ImGuiCond_Always);
    ImGui::TextUnformatted(sourceLabel.c_str());
    ImGui::EndDragDropSource();
    return true;
}

void FolderTableState::DropZone(const char* folderPath, int32_t index, const char* payloadType, const ImVec2& min,
                                const ImVec2& max, float thickness, float alpha) {
    if (!ImGui::GetDragDropPayload()) return;
    if (!ImGui::IsMouseHoveringRect(min, max, false)) return;
    const float middle = (min.y + max.y) * 0.5f;
    const ImVec2 line0(min.x, middle - 2.8f * thickness), line1(max.x, middle + 2.8f * thickness);

    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect zone(min, max);
    // BeginDragDropTargetCustom also tests the mouse against the window's clip rectangle, so that
    // is set to the zone for the call and restored before any return.
    const ImRect savedClip = window->ClipRect;
    window->ClipRect = zone;
    const bool open = ImGui::BeginDragDropTargetCustom(zone, kDropTargetId);
    window->ClipRect = savedClip;
    if (!open) return;
    // An earlier zone has won this frame, but this target was opened and must still be closed.
    if (highlight) {
        ImGui::EndDragDropTarget();
        return;
    }
    if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(payloadType, ImGuiDragDropFlags_AcceptNoDrawDefaultRect)) {
        if (payload->IsDelivery()) {
            targetPath = folderPath ? folderPath : "";
            targetIndex = index;
            dropPending = true;
        }
    }
    ImGui::EndDragDropTarget();
    zoneMin = min;
    zoneMax = max;
    lineMin = line0;
    lineMax = line1;
    highlightAlpha = alpha;
    highlight = true;
}

void FolderTableState::DrawDropHighlight() {
    if (!highlight) return;
    ImVec4 colour = EditorPalette::GetColor(5);
    colour.w = highlightAlpha;
    ImGui::GetWindowDrawList()->AddRectFilled(lineMin, lineMax, ImGui::GetColorU32(colour), 0.0f);
}

// Taking the row out moves later siblings up by one: row 1 dropped before child 4 of its own
// folder goes to 3, while row 4 dropped before child 1 goes to 1.
int32_t FolderTableState::InsertionIndex() const {
    return sourcePath == targetPath && source.sourceIndex < targetIndex ? targetIndex - 1 : targetIndex;
}

bool FolderTableState::ApplyDrop() {
    if (!dropPending) return false;
    dropPending = false;
    const int32_t at = InsertionIndex();
    if (tree.IsChildFolder(sourcePath.c_str(), source.sourceIndex)) {
        std::string folder;
        tree.GetChildPath(sourcePath.c_str(), source.sourceIndex, folder);
        tree.MoveFolder(folder.c_str(), targetPath.c_str(), at);
    } else {
        const int32_t id = tree.GetChildId(sourcePath.c_str(), source.sourceIndex);
        tree.MoveItem(id, sourcePath.c_str(), targetPath.c_str(), at);
    }
    return true;
}

} // namespace PL

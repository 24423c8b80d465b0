#pragma once
// What a table of rows grouped in folders needs across one frame for drag and
// drop of its rows: the tree, the dragged row, the drop zone under the mouse
// and a delivered drop.
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "editor/ui/FolderTree.h"

namespace PL {

// What travels in the drag payload. The library copies payloads with memcpy,
// so this holds no owning member: the source folder path and the label stay
// in the state, where the tables read them.
struct FolderDragPayload {
    int32_t sourceIndex;
    int32_t tag;
    int64_t value;
};

// What a click-to-edit cell did this frame.
struct EditCellResult {
    bool edited = false;  // the text or number changed in this frame
    bool editing = false; // the cell is in edit mode
    // As one number: 256 while editing, plus 1 when edited.
    int32_t Bits() const { return (editing ? 256 : 0) | (edited ? 1 : 0); }
};

// A cell that shows its text (or its number as "%.2f") and turns into a field
// when the left button is released over it; `editingCell` is the one cell of
// the table in edit mode (0 for none). The field keeps the keyboard until a
// click outside it or Enter. A number that is not finite is never taken: the
// cell keeps the old value.
EditCellResult EditCell(ImGuiID& editingCell, const char* label, char* text, size_t textSize, double* number);

class FolderTableState {
public:
    FolderTableState() { Reset(); }

    // Start of a table's frame: highlight and pending drop cleared, a fresh tree.
    void Reset();
    // Makes the last drawn item a drag source carrying {tag, value}.
    bool BeginRowDrag(const char* folderPath, int32_t index, const char* payloadType, int32_t tag, int64_t value,
                      const char* label);
    // The same for a table whose targets take a record of their own: the
    // record travels (plain data, copied byte for byte), the source path and
    // index stay here.
    bool BeginRowDrag(const char* folderPath, int32_t index, const char* payloadType, const void* record,
                      size_t recordSize, const char* label);
    // A zone meaning "insert before child `index` of that folder"; the first
    // hovered zone of a frame wins.
    void DropZone(const char* folderPath, int32_t index, const char* payloadType, const ImVec2& zoneMin,
                  const ImVec2& zoneMax, float thickness, float alpha);
    void DrawDropHighlight();
    // The child position the dragged row goes to: one less when it leaves a
    // gap before the target in the same folder.
    int32_t InsertionIndex() const;
    // Moves the dragged row (folder or item) to the drop target; clears the
    // pending drop. False when nothing was pending.
    bool ApplyDrop();

    bool highlight = false;
    ImVec2 zoneMin, zoneMax;
    ImVec2 lineMin, lineMax;
    float highlightAlpha = 1.0f;
    FolderTree tree;
    bool dropPending = false;
    std::string sourcePath;
    FolderDragPayload source{0, 0, 0};
    std::string targetPath;
    int32_t targetIndex = 0;
    std::string sourceLabel;
};

} // namespace PL

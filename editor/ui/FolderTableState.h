#pragma once
// What a table of rows grouped in folders needs across one frame for drag and
// drop of its rows: the tree, the dragged row, the drop zone under the mouse
// and a delivered drop.
#include <imgui.h>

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

class FolderTableState {
public:
    FolderTableState() { Reset(); }

    // Start of a table's frame: highlight and pending drop cleared, a fresh tree.
    void Reset();
    // Makes the last drawn item a drag source carrying {tag, value}.
    bool BeginRowDrag(const char* folderPath, int32_t index, const char* payloadType, int32_t tag, int64_t value,
                      const char* label);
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

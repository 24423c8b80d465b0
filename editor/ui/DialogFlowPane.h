#pragma once
// The blocks of one dialog-flow component as a column: action names and
// texts edited in place, assignments, choices and jumps, and links that
// scroll to the passage they name.
#include <cstdint>
#include <string>

#include "editor/ui/EditorUI.h"

namespace PL {

class DialogFlowPane : public Pane {
public:
    DialogFlowPane(Pane* opener, uint64_t object, int32_t componentIndex);
    ~DialogFlowPane() override;
    // The last open pane of that object and component, or null.
    static DialogFlowPane* Find(uint64_t object, int32_t componentIndex);

    void RequestFocus() override;
    bool HasLeftScene() const override;
    void BeginPane(StageView& view) override;
    void UpdatePane(StageView& view) override;
    void EndPane(StageView& view) override;

    // Block colour before clamping: redder one step per block of a passage.
    static ImVec4 BlockColour(int32_t block, int32_t passageStart);

    int32_t componentIndex = 0;
    uint64_t object = 0;
    // The dialog-flow component it opened on: another one that comes to
    // stand at the index (after an undo) is not this pane's.
    uint64_t component = ~uint64_t{0};
    Pane* opener = nullptr;
    bool redock = true;
    int32_t scrollTarget = -1;

private:
    bool ShowsItsComponent() const;
    // A click opens the text editor on the box; its committed text is stored
    // through `store` when the edit ends, while `read` still gives the block
    // the text it opened with. True after a click: an edit still
    // open was handed on then, and pointers to the block's strings read
    // before may be stale. A name is one line: it edits in the one-line form,
    // and comes back as its first line.
    using BlockText = const char* (*)(uint64_t object, int32_t index, int32_t block);
    using StoreText = void (*)(const char* text, uint64_t object, int32_t index, int32_t block);
    bool EditableBox(const char* id, const char* text, const ImVec2& size, BlockText read, StoreText store,
                     int32_t block, bool oneLine = false);
    bool m_visible = false;
};

// A text in a table-row box, wrapped; the cursor ends below the box.
void FramedLabel(const char* text, float marginX, float marginY);

} // namespace PL

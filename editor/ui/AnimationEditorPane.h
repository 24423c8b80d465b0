#pragma once
// The frame-animation editor of one object: its picture as a sprite sheet
// cut into cells on a canvas, the cells turned into the frames of clips, and
// the current clip on a timeline that is written back every frame. Five
// inner windows in a dock space of the pane's own.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/core/FrameAnimationCommands.h"
#include "editor/ui/AnimationTimeline.h"
#include "editor/ui/CanvasView.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/SpriteSheet.h"
#include "editor/ui/dock/DockSpace.h"

namespace PL {

class AnimationEditorPane : public Pane {
public:
    static constexpr const char* kSpritePayload = "DND_OBJ_ANIMSPRITE";
    static constexpr const char* kPlayModes[4] = {"Once", "Loop", "Ping Pong", "Clamp"};

    AnimationEditorPane(Pane* opener, uint64_t object);
    ~AnimationEditorPane() override;
    // The last open pane of that object, or null.
    static AnimationEditorPane* Find(uint64_t object);

    bool HasLeftScene() const override;
    void BeginPane(StageView& view) override;
    void UpdatePane(StageView& view) override;
    void EndPane(StageView& view) override;

    // The inner window titles, with the object id after "###".
    std::string InnerTitle(const char* name) const;

    // --- Cells. Cells are kept by index; every change of the cell list
    // empties the selection, the hovered and the last selected cell. A cut
    // (Find Sprites, Combine, a split, a cell's properties) is one undo step
    // of its own, named for the edit; the pane shows the cut the undo list
    // gives its component, and cuts the picture itself only without one.
    void CellsChanged();
    // A click on the cell: it leaves the selection when in it, else joins it
    // at the end, and becomes the last selected cell. -1 deselects all.
    void ClickCell(int32_t cell);
    void DeselectAll();
    // Cells whose screen rectangles overlap the band, in both drag directions.
    void SelectInBand(float x0, float y0, float x1, float y1);
    // The last selected in list order keeps them all, enlarged.
    void CombineSelected();
    // Replaces the cell by its two parts at the image x (appended, left first).
    void SplitCell(int32_t cell, float imageX, float imageY);
    // "Find Sprites": the grid of the cell size, or detection.
    void RecalculateSheet();
    // Detection over the object's picture as it is now.
    void FindSprites();
    // The sheet's texture follows the object's picture: another picture, a
    // reload or an edit makes it again, and no picture empties it.
    void SyncImage();
    // The first cell whose screen rectangle holds the point, or -1.
    int32_t CellAtScreen(float sx, float sy) const;

    // --- Clips.
    void RebuildTimeline(int32_t clip);
    void AddSelectedAsFrames();
    void AddClip(const char* name);
    void DuplicateClip(const char* name);
    void RenameClip(const char* name);
    void DeleteClip();
    // "Length:" of the selected sprite key: never below 0.01.
    void SetSelectedLength(float seconds);
    // Every key gets the selected key's duration.
    void ApplyToAll();
    // The editor time while the component plays: the component's time folded
    // into the clip by its play mode; 0 for a clip of no length.
    static float FollowTime(int32_t playMode, float componentTime, float clipLength, float firstDuration,
                            float lastDuration, float editorTime);

    uint64_t object = 0;
    // The frame-animation component it opened on.
    uint64_t component = ~uint64_t{0};
    Pane* opener = nullptr;
    int32_t hoveredCell = -1;
    std::vector<int32_t> selection;
    int32_t lastSelectedCell = -1;
    bool layoutRequest = true;
    bool splitMode = false;
    bool playing = false, wasPlaying = false;
    float defaultFrameTime = 0.66f;
    float paneWidth = 0.0f;
    bool useUniformSize = false;
    int32_t cellSize[2] = {0, 0};
    SpriteSheet sheet;
    int32_t currentClip = -1;
    char nameBuffer[256] = {};
    // While a clip's name is asked for, an alert waits behind the question.
    ModalPlace namePlace;
    AnimationTimeline timeline;
    CanvasView canvas;
    GridResult gridResult = GridResult::Done;
    // The frame the component shows, read once a frame after the editor time
    // reached it: the current-frame preview draws it and Sprite Navigation
    // marks the cell of the same rectangle (-1 when none has it).
    SpriteCell shownFrame;
    bool hasShownFrame = false;
    int32_t shownFrameCell = -1;

    // Shared by every pane: add the selected cells once a new clip exists,
    // and the kind "Add Event" makes.
    static bool addAfterCreate;
    static int32_t eventKind;

private:
    void BuildDefaultLayout();
    void DrawCanvasWindow();
    void DrawCellOutlines(ImDrawList* drawList);
    // The cell fitted into the whole square box at `at`, `size` on a side.
    void DrawPreview(ImDrawList* drawList, const SpriteCell& cell, const ImVec2& at, float size);
    // The editor time and the component's time made one: followed while the
    // component plays, written to it (scrubbing) while it does not.
    void SyncTime();
    // The editor time that follows the component's time in the current
    // clip, as its play mode runs; `held` where that gives none.
    float FollowedTime(float componentTime, float held) const;
    void ReadShownFrame();
    void DrawToolsBar();
    void DrawSpriteNavWindow();
    void DrawPropertiesWindow();
    void DrawEventPropertiesWindow();
    void DrawTimelineWindow();
    void DrawClipPopups();
    void DrawTimeline();
    bool BeginInner(const char* name, ImGuiWindowFlags flags = 0);
    // Whether the keyboard is here: this pane's window or one of its own
    // has the focus. Its keys (Delete on a selected key) act only then.
    bool HasKeyboard() const;
    void EndInner();
    int32_t ClipCount() const;

    // Takes the cut the undo list gives the component; false without one.
    bool TakeCut();
    // The cells as they are now, one undo step under the label.
    void RecordCut(const char* label);

    DockSpace m_dock;
    // The cut as last recorded or taken: the one an edit's step replaces.
    std::vector<FrameAnimationCell> m_cut;
    uint64_t m_cutRevision = 0;
    // What the sheet's texture was made from.
    bool m_imageRead = false;
    uint64_t m_imageAsset = 0, m_imageRevision = 0;
    bool m_visible = false;
    bool m_selectTabNext = false;
    // The editor time the component was last given or followed to.
    float m_syncedTime = 0.0f;
};

} // namespace PL

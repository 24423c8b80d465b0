/*
 * Draws and runs the editor of one object's frame animation: a sheet cut into sprite cells, the
 * clips made from them, and a timeline of frames and events. Each frame UpdatePane reads the
 * component's state, brings the editor's time and the component's into step, and then draws the
 * inner windows into the pane's own dock space. Cell edits change the sheet first and then go to
 * the undo list through RecordCut. Timeline edits change keys first and reach the component when
 * DrawTimelineWindow calls WriteBack, after which the timeline is rebuilt. Cell indices held in
 * the selection are good only until the cell list changes.
 */
#include "editor/ui/AnimationEditorPane.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/core/ActionCommands.h"
#include "editor/core/FrameAnimationCommands.h"
#include "editor/core/ObjectCommands.h"
#include "editor/core/PlayCommands.h"
#include "editor/ui/EditorPalette.h"
#include "editor/ui/FieldTable.h"
#include "editor/ui/UiProbe.h"
#include "editor/ui/WideText.h"
#include "editor/ui/imgui_plotloom.h"
#include "engine/media/UIRenderer.h"

namespace PL {

// Set when sprites are dropped on the timeline while there is no clip. The name dialog then makes
// the clip, and DrawTimelineWindow adds the selected cells to it and clears the flag; Cancel
// clears it too. Being static, it is shared by the panes of all objects.
bool AnimationEditorPane::addAfterCreate = false;
// Index into the event combo, passed on as the kind of a new event: 0 is Trigger, 1 is Action
// Library. It is static, so the choice carries over between panes.
int32_t AnimationEditorPane::eventKind = 0;

namespace {
constexpr const char* kGlyphSelect = "\xef\x89\x85";  // U+F245
constexpr const char* kGlyphSplit = "\xef\x80\x8a";   // U+F00A
constexpr const char* kGlyphCombine = "\xef\x89\x87"; // U+F247
constexpr const char* kGlyphTrash = "\xef\x87\xb8";   // U+F1F8
constexpr const char* kGlyphPlay = "\xef\x81\x8b";    // U+F04B
constexpr const char* kGlyphStop = "\xef\x81\x8d";    // U+F04D
constexpr const char* kGlyphPause = "\xef\x81\x8c";   // U+F04C

// The current clip as the timeline model reads and writes it.
class CommandClip : public TimelineClip {
public:
    // Name and length are read once here, while frame and event queries go to the component at
    // each call. After an edit Length() still gives the old value, so make a new CommandClip to
    // see the new one.
    CommandClip(uint64_t object, int32_t clip) : m_object(object), m_clip(clip) {
        FrameAnimationSequenceInfo info{"", 0, 0, 0};
        FrameAnimation_get_sequence_info(&info, object, clip);
        m_name = info.name ? info.name : "";
        m_length = info.length;
    }
    std::string Name() const override { return m_name; }
    float Length() const override { return m_length; }
    int32_t FrameCount() const override { return FrameAnimation_get_frame_count(m_object, m_clip); }
    float FrameDuration(int32_t frame) const override {
        return FrameAnimation_get_frame_duration(m_object, m_clip, frame);
    }
    int32_t EventCount() const override { return FrameAnimation_get_event_count(m_object, m_clip); }
    float EventTime(int32_t event) const override {
        FrameEventInfo info{0, uint64_t(-1), nullptr, 0};
        FrameAnimation_get_event_info(&info, m_object, m_clip, event);
        return info.time;
    }
    void SetFrameDuration(int32_t frame, float seconds) override {
        FrameAnimation_set_frame_duration(m_object, m_clip, frame, seconds);
    }
    void SetEventTime(int32_t event, float seconds) override {
        FrameAnimation_set_event_time(m_object, m_clip, event, seconds);
    }
    void RemoveFrame(int32_t frame) override { FrameAnimation_sequence_removeFrame(m_object, m_clip, frame); }
    void RemoveEvent(int32_t event) override { FrameAnimation_sequence_removeEvent(m_object, m_clip, event); }

private:
    uint64_t m_object;
    int32_t m_clip;
    std::string m_name;
    float m_length = 0;
};

// Leaves the flags out, so that comparing two cuts looks at the rectangles and their order and
// ignores what is selected or hovered.
std::vector<FrameAnimationCell> CutOf(const std::vector<SpriteCell>& cells) {
    std::vector<FrameAnimationCell> cut;
    cut.reserve(cells.size());
    for (const SpriteCell& c : cells) cut.push_back(FrameAnimationCell{c.x, c.y, c.w, c.h});
    return cut;
}

ImU32 Grey(float level, float alpha = 1.0f) { return ImGui::ColorConvertFloat4ToU32(ImVec4(level, level, level, alpha)); }
ImU32 Hsv(float h, float s, float v, float scale = 1.0f) {
    float r, g, b;
    ImGui::ColorConvertHSVtoRGB(h, s, v, r, g, b);
    return ImGui::ColorConvertFloat4ToU32(
        ImVec4(std::min(r * scale, 1.0f), std::min(g * scale, 1.0f), std::min(b * scale, 1.0f), 1.0f));
}
ImU32 U32(const std::array<float, 4>& c, float scale = 1.0f) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c[0] * scale, c[1] * scale, c[2] * scale, c[3]));
}
std::array<float, 4> StyleColour(ImGuiCol col) {
    const ImVec4 c = ImGui::GetStyle().Colors[col];
    return {c.x, c.y, c.z, c.w};
}
void Tooltip(const char* text) {
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}
// Reads the id and rectangle of the last ImGui item, so it has to follow its widget directly,
// before another item is submitted. The same holds for the hover test in Tooltip.
void ProbeItem(const char* label) {
    UiProbe::Record("item", label, ImGui::GetItemID(), ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
}
// A labelled float drag: the label, an indent of a quarter of the width and
// the drag.
bool LabelledDrag(const char* label, const char* id, float* value, float speed, float min, float max) {
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    // Kept in a variable because the width left shrinks once the indent is applied: Unindent has
    // to take back the same amount. With 300 pixels left the drag moves 75 to the right.
    const float indent = ImGui::GetContentRegionAvail().x * 0.25f;
    ImGui::Indent(indent);
    ImGui::SetNextItemWidth(75);
    const float before = *value;
    const bool changed = KeepFinite(ImGui::DragFloat(id, value, speed, min, max, "%.3f"), value, before);
    ProbeItem(label);
    ImGui::Unindent(indent);
    return changed;
}
} // namespace

// The component id is remembered as it is now, so that HasLeftScene can tell when the object's
// animation component has been replaced by another one.
AnimationEditorPane::AnimationEditorPane(Pane* opener, uint64_t object)
    : Pane(MakePaneCode("ANED"), "", true), object(object), component(FrameAnimation_get_component_id(object)),
      opener(opener) {
    editKey = object;
    char buffer[96];
    // ImGui makes the window id from the part after ###, so the object's number keeps the editors
    // of two objects apart though both show the same title.
    std::snprintf(buffer, sizeof buffer, "Animation Editor###AnimationEditor_%" PRIu64, object);
    title = buffer;
    m_dock.SetTabStrips(false);
    // The sheet needs its picture and size before the cells are looked for. The timeline has no
    // tracks yet, so the loop over the keys does nothing on this call.
    SyncImage();
    FrameAnimationInfo info{0, 0, 0, -1, 0, -1, -1};
    FrameAnimation_get_info(&info, object);
    // A cut the undo list holds comes first; else the picture's sprites, or
    // a clip's rectangles.
    if (TakeCut()) return;
    // No current clip means there are no frames to go by, so the picture is searched for sprites.
    // Otherwise the component's own rectangles become the cells, turned from corners into origin
    // and size: minX 32 and maxX 96 give x 32 and w 64.
    if (info.currentClip == -1) {
        FindSprites();
    } else {
        std::vector<SpriteCell> cells;
        const int32_t count = FrameAnimation_get_rect_count(object);
        for (int32_t i = 0; i < count; ++i) {
            FrameAnimationRect r{0, 0, 0, 0, 0, 0};
            FrameAnimation_get_rect(&r, object, i);
            cells.push_back(SpriteCell{int32_t(r.minX), int32_t(r.minY), int32_t(r.maxX - r.minX),
                                       int32_t(r.maxY - r.minY), 0});
        }
        sheet.SetCells(cells);
    }
    // This is the state the first undo step goes back to. RecordCut passes m_cut as the cut before
    // the edit, so it has to match the cells before the user can change them.
    m_cut = CutOf(sheet.cells);
}

// The current dock space is a global pointer. If it still points at this pane's member it has to
// be cleared, or it would outlive the dock space it names.
AnimationEditorPane::~AnimationEditorPane() {
    if (DockSpace::Current() == &m_dock) DockSpace::SetCurrent(nullptr);
}

// Returns null when no editor is open for the object. The cast relies on the pane code ANED, which
// this class gives itself in its constructor; if several panes match, the last one is returned.
AnimationEditorPane* AnimationEditorPane::Find(uint64_t object) {
    std::vector<Pane*> panes;
    EditorUI::Get().FindPanes(MakePaneCode("ANED"), panes);
    AnimationEditorPane* found = nullptr;
    for (Pane* pane : panes)
        if (auto* editor = static_cast<AnimationEditorPane*>(pane); editor->object == object) found = editor;
    return found;
}

// Object 7 and "Timeline" give "Timeline###Timeline_7". BeginInner, BuildDefaultLayout and
// HasKeyboard all have to go through this function, because docking and the keyboard test match
// windows by this exact text.
std::string AnimationEditorPane::InnerTitle(const char* name) const {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%s###%s_%" PRIu64, name, name, object);
    return buffer;
}

int32_t AnimationEditorPane::ClipCount() const {
    FrameAnimationInfo info{0, 0, 0, -1, 0, -1, -1};
    FrameAnimation_get_info(&info, object);
    return info.clipCount;
}

// ---------------------------------------------------------------- Cells

void AnimationEditorPane::CellsChanged() {
    // The selection, hoveredCell and lastSelectedCell are positions in sheet.cells. Once cells are
    // merged, split, replaced or reordered these would point at other cells, so call this after
    // every such change and before the new cut is recorded.
    for (SpriteCell& c : sheet.cells) c.flags = 0;
    selection.clear();
    hoveredCell = -1;
    lastSelectedCell = -1;
}

bool AnimationEditorPane::TakeCut() {
    // Taken before the early returns, so that UpdatePane does not ask again each frame when there
    // is no cut for this object or nothing in it differs.
    m_cutRevision = FrameAnimation_get_cells_revision();
    std::vector<FrameAnimationCell> cut;
    // False means no cut is held for the object, and the constructor then fills the cells from
    // another source.
    if (!FrameAnimation_get_cells(object, &cut)) return false;
    // The revision is asked for without an object, so it can also change while this sheet stays
    // the same. Returning here keeps the user's selection in that case.
    if (cut == m_cut) return true;
    std::vector<SpriteCell> cells;
    for (const FrameAnimationCell& c : cut) cells.push_back(SpriteCell{c.x, c.y, c.w, c.h, 0});
    sheet.SetCells(cells);
    m_cut = std::move(cut);
    CellsChanged();
    return true;
}

// Call it after sheet.cells has been changed: the step goes from m_cut, the last known cut, to the
// cells as they are now. The revision is read again after the command, so that UpdatePane does not
// take this pane's own edit for an undo.
void AnimationEditorPane::RecordCut(const char* label) {
    std::vector<FrameAnimationCell> now = CutOf(sheet.cells);
    FrameAnimation_cut_cells(object, label, m_cut, now);
    m_cut = std::move(now);
    m_cutRevision = FrameAnimation_get_cells_revision();
}

// Hover flags stay, and so does lastSelectedCell: the Properties window goes on showing the cell
// last clicked after the selection is gone.
void AnimationEditorPane::DeselectAll() {
    for (SpriteCell& c : sheet.cells) c.flags &= ~(SpriteCell::kSelected | SpriteCell::kJustSelected);
    selection.clear();
}

// Toggles one cell and keeps the flag and the selection vector in step. The vector holds the order
// of the clicks, which becomes the order of the frames in AddSelectedAsFrames: clicking 4, then 1,
// gives {4, 1}, and clicking 4 again leaves {1}. An index out of range clears the selection.
void AnimationEditorPane::ClickCell(int32_t cell) {
    if (cell < 0 || cell >= int32_t(sheet.cells.size())) {
        DeselectAll();
        return;
    }
    SpriteCell& c = sheet.cells[size_t(cell)];
    auto it = std::find(selection.begin(), selection.end(), cell);
    if (it != selection.end()) selection.erase(it);
    else selection.push_back(cell);
    c.flags ^= SpriteCell::kSelected;
    // Set also when the click took the cell out of the selection. The sprite list scrolls to a
    // cell with this flag and then clears it.
    c.flags |= SpriteCell::kJustSelected;
    lastSelectedCell = cell;
}

// Compares in screen space, so panning and zooming are already in the corners. The edges count as
// inside, and where cells overlap the one earliest in the list is returned.
int32_t AnimationEditorPane::CellAtScreen(float sx, float sy) const {
    for (size_t i = 0; i < sheet.cells.size(); ++i) {
        const SpriteCell& c = sheet.cells[i];
        float x0, y0, x1, y1;
        canvas.ToScreen(float(c.x), float(c.y), x0, y0);
        canvas.ToScreen(float(c.x + c.w), float(c.y + c.h), x1, y1);
        if (sx >= x0 && sx <= x1 && sy >= y0 && sy <= y1) return int32_t(i);
    }
    return -1;
}

// Takes the band in screen coordinates, with its corners in either order, and replaces the
// selection. Partial overlap is enough to select a cell, but a cell that merely touches the band's
// edge is left out, as the comparisons are strict. The selection comes out in list order, not in
// the order of the drag.
void AnimationEditorPane::SelectInBand(float x0, float y0, float x1, float y1) {
    DeselectAll();
    const float lo[2] = {std::min(x0, x1), std::min(y0, y1)}, hi[2] = {std::max(x0, x1), std::max(y0, y1)};
    for (size_t i = 0; i < sheet.cells.size(); ++i) {
        SpriteCell& c = sheet.cells[i];
        float a0, b0, a1, b1;
        canvas.ToScreen(float(c.x), float(c.y), a0, b0);
        canvas.ToScreen(float(c.x + c.w), float(c.y + c.h), a1, b1);
        if (a0 < hi[0] && lo[0] < a1 && b0 < hi[1] && lo[1] < b1) {
            selection.push_back(int32_t(i));
            c.flags |= SpriteCell::kSelected | SpriteCell::kJustSelected;
        }
    }
}

void AnimationEditorPane::CombineSelected() {
    // The merged cell takes the place of the last selected one. With cells A, B, C, D and B and D
    // selected, the keeper is D at index 3, B is merged into it, and the list becomes A, C, BD.
    int32_t keeper = -1;
    for (size_t i = sheet.cells.size(); i-- > 0;)
        if (sheet.cells[i].flags & SpriteCell::kSelected) {
            keeper = int32_t(i);
            break;
        }
    if (keeper < 0) return;
    SpriteCell kept = sheet.cells[size_t(keeper)];
    std::vector<SpriteCell> rest;
    for (size_t i = 0; i < sheet.cells.size(); ++i) {
        const SpriteCell& c = sheet.cells[i];
        if (int32_t(i) == keeper) rest.push_back(kept); // placeholder, replaced below
        else if (c.flags & SpriteCell::kSelected) kept.Merge(c);
        else rest.push_back(c);
    }
    // The placeholder is the one cell in rest that still has the selected flag, because the other
    // selected cells were merged instead of copied. It gets its final value here since cells are
    // merged into kept until the loop ends.
    for (SpriteCell& c : rest)
        if (c.flags & SpriteCell::kSelected) c = kept;
    sheet.cells = rest;
    CellsChanged();
    RecordCut("Combine Sprites");
}

void AnimationEditorPane::SplitCell(int32_t cell, float imageX, float imageY) {
    if (cell < 0 || cell >= int32_t(sheet.cells.size())) return;
    // A copy, because the cell is erased from the vector below. The split point is in the sheet's
    // pixels, not in screen coordinates.
    const SpriteCell c = sheet.cells[size_t(cell)];
    SpriteCell left, right;
    // A negative width marks the half as not written. If it is still negative after SplitAtX there
    // was no split, and both the cells and the undo list are left alone.
    left.w = -1;
    c.SplitAtX(imageX, imageY, left, right);
    if (left.w < 0) return;
    left.flags = right.flags = 0;
    // The halves go to the end of the list, so the cells after the split one move down by one
    // place. CellsChanged then drops the old indices.
    sheet.cells.erase(sheet.cells.begin() + cell);
    sheet.cells.push_back(left);
    sheet.cells.push_back(right);
    CellsChanged();
    RecordCut("Split Sprite");
}

void AnimationEditorPane::RecalculateSheet() {
    if (useUniformSize) {
        // The result is kept in a member because the tools bar shows its message in later frames.
        // The other branch sets it to Done, which takes away the message of an earlier failed
        // grid.
        gridResult = sheet.SliceGrid(cellSize[0], cellSize[1]);
        if (gridResult != GridResult::Done) return; // the cells stay as they were
    } else {
        gridResult = GridResult::Done;
        FindSprites();
    }
    CellsChanged();
    RecordCut("Find Sprites");
}

namespace {
// The object's picture when the sheet can read it: four channels.
ObjectImageView SheetImage(uint64_t object) {
    ObjectImageView view{nullptr, 0, 0, 0, 0, 0};
    Object_get_image_view(object, &view);
    // Only the pixels are dropped for other channel counts. Asset and revision stay, so SyncImage
    // still sees which picture it has looked at and does not clear the sheet again every frame.
    if (view.channels != 4) view.pixels = nullptr;
    return view;
}
} // namespace

void AnimationEditorPane::SyncImage() {
    const ObjectImageView view = SheetImage(object);
    // Cheap enough to call each frame: the picture is read again only when the asset or its
    // revision changes. m_imageRead makes the first call go through, whatever values the image
    // view has.
    if (m_imageRead && view.asset == m_imageAsset && view.revision == m_imageRevision) return;
    m_imageRead = true;
    m_imageAsset = view.asset;
    m_imageRevision = view.revision;
    if (view.pixels) sheet.SetImage(view.pixels, view.width, view.height);
    else sheet.ClearImage();
    // The timeline's frames draw from the sheet's texture.
    for (TimelineTrack& track : timeline.tracks)
        for (auto& [code, channel] : track.channels)
            for (TimelineKey& k : channel.keys) {
                if (k.kind != TimelineKey::kSprite) continue;
                k.texture = sheet.textureId;
                // The corners start as the whole picture, 0 to 1, and are asked for again because
                // they depend on the sheet's width and height, which may have changed along with
                // the texture.
                FrameAnimationRect uv{0, 0, 0, 0, 1, 1};
                FrameAnimation_get_frame_uv(&uv, object, k.index, sheet.width, sheet.height);
                k.uv = {uv.minX, uv.minY, uv.maxX, uv.maxY};
            }
}

void AnimationEditorPane::FindSprites() {
    // The pixels are read from the image now and not kept: a reload or a
    // scene switch frees them.
    SyncImage();
    const ObjectImageView view = SheetImage(object);
    // The pixels are passed on only if their size is the one the sheet was set up with; otherwise
    // the search gets null instead of a buffer of other dimensions.
    sheet.FindSprites(view.pixels && view.width == sheet.width && view.height == sheet.height ? view.pixels : nullptr);
}

// ---------------------------------------------------------------- Clips

void AnimationEditorPane::RebuildTimeline(int32_t clip) {
    // No clip is a valid state, not an error: the timeline is emptied along with its selection, so
    // that SelectedKey cannot refer to a key that is gone.
    if (clip < 0) {
        timeline.tracks.clear();
        timeline.ClearSelection();
        return;
    }
    // The model reads the clip through a temporary CommandClip, so name and length are fresh. The
    // code after it adds what the model does not get from that interface: colours, texture,
    // rectangles and picture corners.
    timeline.Rebuild(CommandClip(object, clip), defaultFrameTime);
    if (timeline.tracks.empty()) return;
    TimelineTrack& track = timeline.tracks[0];
    float r, g, b;
    ImGui::ColorConvertHSVtoRGB(0.66f, 0.5f, 1.0f, r, g, b);
    track.color = {r, g, b, 1.0f};
    TimelineChannel& sprites = track.channels[TimelineChannel::kSprites];
    TimelineChannel& events = track.channels[TimelineChannel::kEvents];
    // The constructor and this method can then work without an ImGui context, where there is no
    // style to read; white stands in for the style's colours.
    const bool haveContext = ImGui::GetCurrentContext() != nullptr;
    const std::array<float, 4> button = haveContext ? StyleColour(ImGuiCol_Button) : std::array<float, 4>{1, 1, 1, 1};
    const std::array<float, 4> header =
        haveContext ? StyleColour(ImGuiCol_HeaderHovered) : std::array<float, 4>{1, 1, 1, 1};
    sprites.color = button;
    events.color = header;
    for (TimelineKey& k : sprites.keys) {
        k.color = button;
        k.texture = sheet.textureId;
        FrameAnimationRect r{0, 0, 0, 0, 0, 0};
        FrameAnimation_get_frame_rect(&r, object, clip, k.index);
        // The key holds origin and size while the component's rectangle holds corners, so the size
        // is worked out here. DrawTimeline takes the picture's aspect ratio from elements 2 and 3.
        k.frameRect = {r.minX, r.minY, r.maxX - r.minX, r.maxY - r.minY};
        FrameAnimationRect uv{0, 0, 0, 0, 1, 1};
        FrameAnimation_get_frame_uv(&uv, object, k.index, sheet.width, sheet.height);
        k.uv = {uv.minX, uv.minY, uv.maxX, uv.maxY};
    }
    for (TimelineKey& k : events.keys) {
        FrameEventInfo info{0, uint64_t(-1), nullptr, 0};
        FrameAnimation_get_event_info(&info, object, clip, k.index);
        k.color = header;
        // Events of a kind other than 1, the Action Library, are drawn at 70 percent brightness to
        // tell them apart. The loop stops at 3 so that the alpha stays as it was.
        if (info.kind != 1)
            for (int i = 0; i < 3; ++i) k.color[size_t(i)] *= 0.7f;
    }
}

void AnimationEditorPane::AddSelectedAsFrames() {
    if (currentClip < 0) return;
    // Frames are appended in the order of the selection. A cell at 32, 0 of size 64 x 48 gives the
    // pivot 64, 24 and the corners 32, 0 and 96, 48. Indices outside the cell list are passed
    // over.
    for (int32_t index : selection) {
        if (index < 0 || index >= int32_t(sheet.cells.size())) continue;
        const SpriteCell& c = sheet.cells[size_t(index)];
        // The pivot, in the sheet's pixels as the corners are, starts at the
        // cell's centre: the frame then shows centred on the object.
        const FrameAnimationRect r{float(c.x) + float(c.w) * 0.5f, float(c.y) + float(c.h) * 0.5f, float(c.x),
                                   float(c.y),                     float(c.x + c.w),               float(c.y + c.h)};
        // A negative index means that no rectangle was added, and then no frame is made for this
        // cell. The others still go in.
        const int32_t rect = FrameAnimation_addRect(object, r);
        if (rect >= 0) FrameAnimation_sequence_addFrame(object, currentClip, rect, defaultFrameTime);
    }
    // Once, after the loop: the keys are read back from the component, so rebuilding for each
    // frame would be wasted work.
    RebuildTimeline(currentClip);
}

void AnimationEditorPane::AddClip(const char* name) {
    // If creation fails the current clip and the timeline stay as they were. On success
    // currentClip is set here, so that UpdatePane does not take the new clip for one switched to
    // from elsewhere and rebuild a second time.
    const int32_t clip = FrameAnimation_create(object, name);
    if (clip < 0) return;
    currentClip = clip;
    FrameAnimation_sequence_setPlayMode(object, clip, 0);
    FrameAnimation_sequence_play(object, clip);
    RebuildTimeline(clip);
    timeline.editorTime = 0;
    // The scale makes one ruler step two default frames long. With a pane 1200 wide, four selected
    // cells and 0.1 seconds per frame, the view width aims at 2 * 1200 / 4 * 0.1 = 60, and 60 /
    // 0.2 makes a ruler step 300 pixels wide.
    timeline.viewScale = 2 * defaultFrameTime;
    // Without selected cells the view width is left as it was.
    if (!selection.empty())
        timeline.viewTarget[0] = 2 * paneWidth / float(selection.size()) * defaultFrameTime;
}

void AnimationEditorPane::DuplicateClip(const char* name) {
    if (currentClip < 0) return;
    const int32_t old = currentClip;
    const int32_t clip = FrameAnimation_create(object, name);
    if (clip < 0) return;
    // The new clip is the first index and the source the second. The old index is saved above
    // because currentClip moves to the copy.
    FrameAnimation_sequence_copy(object, clip, old);
    FrameAnimation_sequence_play(object, clip);
    currentClip = clip;
    RebuildTimeline(clip);
    timeline.editorTime = 0;
}

void AnimationEditorPane::RenameClip(const char* name) {
    if (currentClip < 0) return;
    FrameAnimation_sequence_rename(object, currentClip, name);
    // The timeline has the clip's name from CommandClip, so it has to be read again after the
    // rename.
    RebuildTimeline(currentClip);
}

void AnimationEditorPane::DeleteClip() {
    if (currentClip < 0) return;
    // Counted before the clip is destroyed, as both branches below reckon from the old count.
    const int32_t count = ClipCount();
    FrameAnimation_sequence_destroy(object, currentClip);
    if (count <= 1) {
        FrameAnimation_clear(object);
        timeline.tracks.clear();
        timeline.ClearSelection();
        currentClip = -1;
    } else {
        // Selects the last clip that is left: of three clips, indices 0 and 1 remain, and 3 - 2 is
        // 1. Play makes it the current clip and the stop after it keeps it from running.
        currentClip = count - 2;
        FrameAnimation_sequence_play(object, currentClip);
        FrameAnimation_stop(object);
        RebuildTimeline(currentClip);
    }
    timeline.editorTime = 0;
}

// Changes only the key in the timeline; WriteBack at the end of DrawTimelineWindow takes it to the
// component. Event keys and an empty selection are ignored, and a length that is too short or not
// finite becomes kMinKeyDuration.
void AnimationEditorPane::SetSelectedLength(float seconds) {
    TimelineKey* key = timeline.SelectedKey();
    if (!key || key->kind != TimelineKey::kSprite) return;
    key->duration = std::isfinite(seconds) ? std::max(seconds, kMinKeyDuration) : kMinKeyDuration;
}

// Gives the selected key's duration to the keys of all channels of the track. As with a single
// length, the component gets the values only at the next WriteBack.
void AnimationEditorPane::ApplyToAll() {
    TimelineKey* key = timeline.SelectedKey();
    if (!key || timeline.tracks.empty()) return;
    const float duration = key->duration;
    float sum = 0;
    for (auto& [code, channel] : timeline.tracks[0].channels) {
        for (TimelineKey& k : channel.keys) {
            k.duration = duration;
            sum += duration;
        }
        // Skipping empty channels also keeps the key count, by which the width is divided, from
        // being 0.
        if (!channel.keys.empty()) timeline.viewTarget[0] = duration * 2 * paneWidth / float(channel.keys.size());
    }
    timeline.clipLength = sum;
    timeline.viewScale = 2 * duration;
}

// Maps the component's running time to a place on the timeline. Modes 0 and 1 wrap at the clip's
// length, mode 2 runs there and back, and other modes keep the editor's own time. A time that is
// not finite gives 0, as does an empty clip in the first three modes.
float AnimationEditorPane::FollowTime(int32_t playMode, float time, float length, float first, float last,
                                      float editorTime) {
    if (!std::isfinite(time)) return 0.0f;
    switch (playMode) {
        case 0:
        case 1: return length > 0 ? std::fmod(time, length) : 0.0f;
        case 2: {
            // On the way back the last and first frames are not shown again, so their durations
            // come off. Four frames of 0.25 give a period of 1.5; time 1.25 is past the length 1,
            // so the result is 1.5 - 1.25 + 0.25 = 0.5. A clip of one frame has period 0 and stays
            // at 0.
            const float period = 2 * length - last - first;
            if (!(period > 0)) return 0.0f;
            const float t = std::fmod(time, period);
            return t <= length ? t : period - t + first;
        }
        default: return editorTime;
    }
}

// ---------------------------------------------------------------- Frame

bool AnimationEditorPane::HasLeftScene() const {
    // Besides a missing object, a different component id counts as having left: the editor was
    // opened for one component and must not edit its successor.
    return !Object_is_in_open_scene(object) || FrameAnimation_get_component_id(object) != component;
}

void AnimationEditorPane::BeginPane(StageView&) {
    // 1280 x 1024 at most, below the menu bar: a smaller screen shows the
    // whole window.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Position and size are given for the first use only, so a window the user has moved or
    // resized keeps its place.
    ImGui::SetNextWindowPos(viewport->WorkPos, ImGuiCond_FirstUseEver);
    // The width is the work area's, held between 320 and 1280: a screen 800 wide gives 800, one of
    // 2560 gives 1280.
    ImGui::SetNextWindowSize(ImVec2(std::min(1280.0f, std::max(viewport->WorkSize.x, 320.0f)),
                                    std::min(1024.0f, std::max(viewport->WorkSize.y, 240.0f))),
                             ImGuiCond_FirstUseEver);
    if (focusRequested) ImGui::SetNextWindowFocus();
    // Done before the window begins, so the sheet follows a changed picture even in frames where
    // the pane is collapsed and UpdatePane returns at once.
    SyncImage();
    m_visible = BeginPaneWindow(title.c_str(), &open, kWindowNoDocking);
    // The request is dropped only once the window is visible, so a focus asked for while it is
    // hidden is tried again in the next frame.
    if (m_visible) focusRequested = false;
}

// Tells whether the keyboard focus is in this pane or one of its inner windows. The inner windows
// are windows of their own for ImGui, so testing the pane's title alone would miss them. The list
// has to match the names passed to BeginInner; a new inner window missing from it would not react
// to the Delete key.
bool AnimationEditorPane::HasKeyboard() const {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g || !g->NavWindow) return false;
    const ImGuiWindow* root = g->NavWindow->RootWindow ? g->NavWindow->RootWindow : g->NavWindow;
    if (title == root->Name) return true;
    for (const char* inner : {"Canvas_Window", "SpriteNav", "Properties", "Event Properties", "Timeline"})
        if (InnerTitle(inner) == root->Name) return true;
    return false;
}

// EndInner has to follow whatever this returns, since ImGui wants an End for each Begin; a false
// result only means that the contents can be skipped. The dock request applies to the next window
// begun, so it has to come first.
bool AnimationEditorPane::BeginInner(const char* name, ImGuiWindowFlags flags) {
    m_dock.SetNextWindowDock(DockSpace::NextDock::FirstUse);
    return BeginPaneWindow(InnerTitle(name).c_str(), nullptr, flags);
}

void AnimationEditorPane::EndInner() { ImGui::End(); }

void AnimationEditorPane::UpdatePane(StageView&) {
    if (!m_visible) return;
    const ImVec2 workPos = ImGui::GetCursorScreenPos();
    const ImVec2 workSize = ImGui::GetContentRegionAvail();
    // At least 1 x 1, so that a pane shrunk to nothing does not hand the dock space an empty or
    // negative size.
    m_dock.BeginFrame(workPos, ImVec2(std::max(workSize.x, 1.0f), std::max(workSize.y, 1.0f)));

    // A cut undone or redone shows at once.
    if (FrameAnimation_get_cells_revision() != m_cutRevision) TakeCut();
    FrameAnimationInfo info{0, 0, 0, -1, 0, -1, -1};
    FrameAnimation_get_info(&info, object);
    // Keeps the state of the frame before. SyncTime follows the component for one more frame after
    // playing ends, so the editor takes over the time at which it stopped and does not send back
    // an older one.
    wasPlaying = playing;
    playing = info.playing != 0;
    // The component can switch clips without this pane, for example when a clip is played
    // elsewhere. The methods here that choose a clip set currentClip themselves and rebuild on
    // their own.
    if (info.currentClip != currentClip) {
        currentClip = info.currentClip;
        RebuildTimeline(currentClip);
        // A clip found current (as the pane opens, or played from elsewhere)
        // keeps the time it is at: starting the editor's time at 0 would
        // move the component back to its first frame.
        if (currentClip >= 0) {
            // The held time counts only for play modes that neither wrap nor run back; the others
            // work from info.time. The clamp keeps it within the clip, and a time that is not
            // finite becomes 0.
            const float held = std::isfinite(info.time) ? std::clamp(info.time, 0.0f, timeline.clipLength) : 0.0f;
            timeline.editorTime = FollowedTime(info.time, held);
        }
    }
    // Before anything is drawn, so that the preview, the cell list and the
    // timeline all show the frame of this time.
    SyncTime();
    ReadShownFrame();
    // Hover is worked out anew in each frame by the canvas and the sprite list. Without this reset
    // a cell would stay lit after the pointer has left it.
    hoveredCell = -1;
    for (SpriteCell& c : sheet.cells) c.flags &= ~(SpriteCell::kHovered | SpriteCell::kListHovered);

    // The inner windows go to our own dock space, then the host's is back.
    DockSpace* previous = DockSpace::Current();
    // The pointer saved above has to be put back before the method ends, or windows drawn later by
    // the host would go into this pane's dock space.
    DockSpace::SetCurrent(&m_dock);
    // While a game runs the clips are shown, not edited: the current root is
    // the game's, and an edit would reach the editor's scene unrecorded.
    ImGui::BeginDisabled(Player_is_running());
    canvas.HandleInput();
    DrawCanvasWindow();
    DrawSpriteNavWindow();
    DrawPropertiesWindow();
    DrawEventPropertiesWindow();
    canvas.HandleInput();
    DrawTimelineWindow();
    ImGui::EndDisabled();
    // A time the timeline set (the indicator, the time field, Stop) reaches
    // the component now; the next frame shows it, though no input comes.
    if (timeline.editorTime != m_syncedTime) {
        SyncTime();
        RequestAnimationFrame();
    }
    m_dock.EndFrame();
    DockSpace::SetCurrent(previous);

    // Measured after the inner windows are drawn, so AddClip and ApplyToAll, which run inside the
    // timeline window, work with the width of the frame before.
    paneWidth = ImGui::GetWindowWidth();
    // The pointer stays off the stage behind; the keyboard is claimed only by
    // a field being edited, which ImGui does itself, so the menus' commands
    // still act while the pane is open.
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) || ImGui::IsAnyItemActive() ||
        ImGui::IsAnyItemFocused() || ImGui::IsAnyItemHovered())
        ImGui::CaptureMouseFromApp(true);
}

// Collects what FollowTime needs for the current clip. Without frames the first and last durations
// are 0. The length comes from the timeline, not from the sequence info, so it goes with the keys
// on show.
float AnimationEditorPane::FollowedTime(float componentTime, float held) const {
    FrameAnimationSequenceInfo clip{"", 0, 0, 0};
    FrameAnimation_get_sequence_info(&clip, object, currentClip);
    const int32_t frames = FrameAnimation_get_frame_count(object, currentClip);
    const float first = frames > 0 ? FrameAnimation_get_frame_duration(object, currentClip, 0) : 0.0f;
    const float last = frames > 0 ? FrameAnimation_get_frame_duration(object, currentClip, frames - 1) : 0.0f;
    return FollowTime(clip.playMode, componentTime, timeline.clipLength, first, last, held);
}

// Time flows one way or the other. While the component plays, the timeline follows it; while it
// rests, the timeline's time is sent to the component, so that dragging the indicator moves the
// picture.
void AnimationEditorPane::SyncTime() {
    if (currentClip < 0) return;
    if (playing || wasPlaying) {
        FrameAnimationInfo info{0, 0, 0, -1, 0, -1, -1};
        FrameAnimation_get_info(&info, object);
        timeline.editorTime = FollowedTime(info.time, timeline.editorTime);
    } else if (FrameAnimation_get_frame_count(object, currentClip) > 0) {
        FrameAnimation_set_time(object, std::max(timeline.editorTime, 0.0f));
    }
    // What both sides now agree on. UpdatePane compares with it after the windows are drawn to
    // find out whether the user has moved the time in this frame.
    m_syncedTime = timeline.editorTime;
}

void AnimationEditorPane::ReadShownFrame() {
    // Cleared first, so each early return leaves no frame from an earlier clip behind. It has to
    // run after SyncTime, or the rectangle would belong to the time of the frame before.
    hasShownFrame = false;
    shownFrameCell = -1;
    if (currentClip < 0 || FrameAnimation_get_rect_count(object) <= 0) return;
    FrameAnimationRect r{0, 0, 0, 0, 0, 0};
    FrameAnimation_get_current_rect(&r, object);
    shownFrame = SpriteCell{int32_t(r.minX), int32_t(r.minY), int32_t(r.maxX - r.minX), int32_t(r.maxY - r.minY), 0};
    hasShownFrame = true;
    // An empty rectangle still counts as a shown frame, but no cell is looked up for it, so the
    // sprite list draws no marker.
    if (shownFrame.w <= 0 || shownFrame.h <= 0) return;
    // By rectangle, not by index: the cells are in the order they were found
    // or cut, the component's rectangles in the order they became frames.
    for (size_t i = 0; i < sheet.cells.size(); ++i) {
        const SpriteCell& c = sheet.cells[i];
        if (c.x == shownFrame.x && c.y == shownFrame.y && c.w == shownFrame.w && c.h == shownFrame.h) {
            shownFrameCell = int32_t(i);
            break;
        }
    }
}

void AnimationEditorPane::EndPane(StageView& view) {
    // Waits for a frame in which the pane was visible: UpdatePane has then drawn the inner windows
    // and ended the dock space's frame, and the layout can be replaced without changing it under
    // them.
    if (layoutRequest && m_visible) {
        BuildDefaultLayout();
        layoutRequest = false;
    }
    Pane::EndPane(view);
}

void AnimationEditorPane::BuildDefaultLayout() {
    dock::DockLayout& layout = m_dock.Layout();
    const uint32_t root = DockSpace::RootId();
    // Removing the root first drops the arrangement the pane had, so the splits start from a
    // single node.
    layout.RemoveNode(root);
    layout.AddNode(root);
    layout.SetNodeSize(root, 1280, 1024);
    layout.DockWindow(InnerTitle("Canvas_Window"), root);
    uint32_t bottom = 0, top = 0, right = 0, main = 0, timelineNode = 0, events = 0, nav = 0, properties = 0;
    // Read as shares of the side named, the numbers give a pane of 1280 x 1024 a bottom part about
    // 341 high, a right column about 226 wide, a timeline 1088 wide and a sprite list taking four
    // fifths of the right column. The canvas was docked at the root before the splits, so main
    // gets no window here.
    layout.SplitNode(root, dock::Dir::Down, 0.333333f, &bottom, &top);
    layout.SplitNode(top, dock::Dir::Right, 0.176471f, &right, &main);
    layout.SplitNode(bottom, dock::Dir::Left, 0.85f, &timelineNode, &events);
    layout.SplitNode(right, dock::Dir::Up, 0.8f, &nav, &properties);
    layout.DockWindow(InnerTitle("Timeline"), timelineNode);
    layout.DockWindow(InnerTitle("Event Properties"), events);
    layout.DockWindow(InnerTitle("SpriteNav"), nav);
    layout.DockWindow(InnerTitle("Properties"), properties);
    layout.Finish();
}

// ---------------------------------------------------------------- Canvas

void AnimationEditorPane::DrawPreview(ImDrawList* dl, const SpriteCell& cell, const ImVec2& at, float size) {
    const ImVec2 end(at.x + size, at.y + size);
    // The half-transparent gradient shows through the clear pixels of the sprite, so its outline
    // stands out. It has to be drawn before the cell, and the black frame after it.
    dl->AddRectFilledMultiColor(at, end, IM_COL32(42, 54, 189, 128), IM_COL32(42, 54, 189, 128),
                                IM_COL32(5, 5, 97, 64), IM_COL32(5, 5, 97, 64));
    dl->AddRectFilled(at, ImVec2(end.x + 5, end.y + 5), IM_COL32(0, 0, 0, 64));
    sheet.DrawCellFitted(dl, cell, at, size, size);
    dl->AddRect(at, end, IM_COL32_BLACK);
}

void AnimationEditorPane::DrawCellOutlines(ImDrawList* dl) {
    for (const SpriteCell& c : sheet.cells) {
        // Both corners are converted instead of scaling the size, so the boxes follow panning and
        // zooming exactly as the hit test in CellAtScreen does.
        float x0, y0, x1, y1;
        canvas.ToScreen(float(c.x), float(c.y), x0, y0);
        canvas.ToScreen(float(c.x + c.w), float(c.y + c.h), x1, y1);
        dl->AddRect(ImVec2(x0, y0), ImVec2(x1, y1), IM_COL32_BLACK, 3.0f, ImDrawFlags_RoundCornersAll, 2.0f);
        if (c.flags & SpriteCell::kSelected) dl->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), IM_COL32(42, 80, 156, 128), 3.0f);
        if (c.flags & (SpriteCell::kHovered | SpriteCell::kListHovered))
            dl->AddRect(ImVec2(x0, y0), ImVec2(x1, y1), IM_COL32_WHITE, 3.0f, ImDrawFlags_RoundCornersAll, 2.0f);
    }
}

void AnimationEditorPane::DrawCanvasWindow() {
    const bool visible = BeginInner("Canvas_Window", ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    if (!visible) {
        EndInner();
        return;
    }
    canvas.Begin();
    canvas.DrawBackground(IM_COL32(128, 128, 128, 255), IM_COL32_WHITE, 64.0f);
    UiProbe::Record("canvas", "canvas", ImGui::GetItemID(), ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // Set to -1 while the pointer is off the canvas, so a cell lying under another window is
    // neither hovered nor clicked.
    const int32_t under = canvas.hovered ? CellAtScreen(mouse.x, mouse.y) : -1;

    // Hover and clicks first, so this frame's outlines show them.
    if (!splitMode) {
        if (canvas.active && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            if (under >= 0) ClickCell(under);
            else DeselectAll();
        }
        if (under >= 0) {
            sheet.cells[size_t(under)].flags |= SpriteCell::kHovered;
            hoveredCell = under;
        }
        // True in the one frame in which the band is let go. The band's corners are in screen
        // coordinates, as SelectInBand expects.
        if (canvas.wasSelecting && !canvas.selecting)
            SelectInBand(canvas.selectionStart[0], canvas.selectionStart[1], canvas.selectionEnd[0],
                         canvas.selectionEnd[1]);
    }
    // The sheet first: the outlines, the selection and the hover go over it.
    float ox, oy;
    canvas.ToScreen(0, 0, ox, oy);
    sheet.Draw(dl, ImVec2(ox, oy), canvas.zoom);
    DrawCellOutlines(dl);
    canvas.DrawSelectionRect(IM_COL32(0, 0, 128, 64), IM_COL32(0, 0, 128, 255));
    // The magnifier's box runs from the mouse + 10 to the mouse + 128.
    if (hoveredCell >= 0 && !splitMode)
        DrawPreview(dl, sheet.cells[size_t(hoveredCell)], ImVec2(mouse.x + 10, mouse.y + 10), 118);
    if (hasShownFrame)
        DrawPreview(dl, shownFrame, ImVec2(canvas.position[0] + canvas.size[0] - 10 - 256, canvas.position[1] + 10),
                    256);
    if (splitMode && under >= 0) {
        float px, py;
        // The halves shown here and the ones SplitCell makes come from the same point in the
        // sheet, so the white outlines are what the click will cut.
        canvas.ToImage(mouse.x, mouse.y, px, py);
        SpriteCell left, right;
        sheet.cells[size_t(under)].SplitAtX(px, py, left, right);
        for (const SpriteCell& part : {left, right}) {
            float x0, y0, x1, y1;
            canvas.ToScreen(float(part.x), float(part.y), x0, y0);
            canvas.ToScreen(float(part.x + part.w), float(part.y + part.h), x1, y1);
            dl->AddRect(ImVec2(x0, y0), ImVec2(x1, y1), IM_COL32_WHITE, 0.0f, 0, 1.0f);
        }
        if (canvas.active && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            SplitCell(under, px, py);
            splitMode = false;
            // The tools bar sets splitMode from its open tab each frame. Without switching the tab
            // as well, the split tab would turn the mode on again as soon as the bar is drawn.
            m_selectTabNext = true;
        }
    }
    canvas.End();
    const ImVec2 cursor = ImGui::GetCursorPos();
    // The tools bar is laid over the lower part of the canvas, 50 pixels above its end; the cursor
    // is put back afterwards so that it takes no room of its own.
    ImGui::SetCursorPos(ImVec2(cursor.x + 20, cursor.y - 50));
    DrawToolsBar();
    ImGui::SetCursorPos(cursor);
    EndInner();
}

// The open tab decides splitMode in each frame, so the mode cannot be changed lastingly from
// elsewhere without m_selectTabNext. The buttons beside the tabs act at once on the cells through
// CombineSelected and RecalculateSheet.
void AnimationEditorPane::DrawToolsBar() {
    ImGui::AlignTextToFramePadding();
    ImVec4 button = ImGui::GetStyle().Colors[ImGuiCol_Button];
    button.w = 0.8f;
    ImGui::PushStyleColor(ImGuiCol_Tab, button);
    ImGui::PushStyleColor(ImGuiCol_TabActive, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_TabUnfocusedActive, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_TabRounding, 0.0f);
    const float width = ImGui::CalcTextSize(kGlyphSelect).x * 2 + ImGui::GetStyle().FramePadding.x * 8;
    if (ImGui::BeginChild("##tools", ImVec2(0, ImGui::GetFrameHeightWithSpacing() + 4), false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground)) {
        ImGui::SetNextItemWidth(width);
        if (ImGui::BeginTabBar("tools_tabBar")) {
            const ImGuiTabItemFlags selectFlags = m_selectTabNext ? ImGuiTabItemFlags_SetSelected : 0;
            // Cleared once read: the forced selection lasts one frame, after which the user can
            // open the split tab again.
            m_selectTabNext = false;
            if (ImGui::BeginTabItem(kGlyphSelect, nullptr, selectFlags)) {
                splitMode = false;
                ImGui::EndTabItem();
            }
            Tooltip("Select Sprite Mode");
            if (ImGui::BeginTabItem(kGlyphSplit)) {
                splitMode = true;
                ImGui::EndTabItem();
            }
            ProbeItem("Sprite Split Mode");
            Tooltip("Sprite Split Mode");
            ImGui::EndTabBar();
        }
        ImGui::SameLine();
        if (ImGui::Button(kGlyphCombine)) CombineSelected();
        ProbeItem("Combine Sprites");
        Tooltip("Combine Sprites");
        ImGui::SameLine();
        ImGui::Checkbox("Use Uniform Size", &useUniformSize);
        ProbeItem("Use Uniform Size");
        if (useUniformSize) {
            ImGui::SameLine();
            ImGui::TextUnformatted("Cell Size:");
            ImGui::SameLine();
            ImGui::SetNextItemWidth(100);
            ImGui::InputInt2("##_CellSize", cellSize);
            ProbeItem("##_CellSize");
        }
        ImGui::SameLine();
        if (ImGui::Button("Find Sprites")) RecalculateSheet();
        ProbeItem("Find Sprites");
        Tooltip("Recalculate sheet");
        if (const char* message = GridResultMessage(gridResult); message && *message) {
            ImGui::SameLine();
            ImGui::TextColored(EditorPalette::GetColor(12), "%s", message);
            ProbeItem(message);
        }
    }
    // Needed even if BeginChild returned false. The pops after it have to match the one style
    // variable and the three colours pushed above.
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(3);
}

// ---------------------------------------------------------------- Side windows

void AnimationEditorPane::DrawSpriteNavWindow() {
    if (BeginInner("SpriteNav")) {
        HeaderLine("Sprite Navigation");
        if (ImGui::BeginChild("SpriteNav_Child")) {
            char id[32];
            // The index is part of each row's id, so that rows of equal size do not clash. A row
            // is half as high as it is wide: 200 pixels of width give 100 of height.
            for (size_t i = 0; i < sheet.cells.size(); ++i) {
                SpriteCell& c = sheet.cells[i];
                std::snprintf(id, sizeof id, "##cell%d", int(i));
                const float w = ImGui::GetContentRegionAvail().x;
                const bool clicked = ImGui::Selectable(id, (c.flags & SpriteCell::kSelected) != 0, 0, ImVec2(w, w * 0.5f));
                ProbeItem(id);
                const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
                if (clicked) {
                    ClickCell(int32_t(i));
                    hoveredCell = int32_t(i);
                }
                if (ImGui::IsItemHovered()) {
                    c.flags |= SpriteCell::kListHovered;
                    hoveredCell = int32_t(i);
                }
                // A cell picked on the canvas is brought to the middle of the list once. If the
                // flag stayed set, the list would be pulled back to it in each frame and could not
                // be scrolled.
                if (c.flags & SpriteCell::kJustSelected) {
                    ImGui::SetScrollHereY(0.5f);
                    c.flags &= ~SpriteCell::kJustSelected;
                }
                if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoDisableHover |
                                               ImGuiDragDropFlags_SourceNoHoldToOpenOthers)) {
                    // The drop takes the whole selection: the payload only names the drag.
                    const uint8_t one = 1;
                    ImGui::SetDragDropPayload(kSpritePayload, &one, 1);
                    ImGui::TextUnformatted("Adding Sprite");
                    ImGui::EndDragDropSource();
                }
                sheet.DrawCellFitted(ImGui::GetWindowDrawList(), c, min, max.x - min.x, max.y - min.y);
                // The cell of the frame the preview shows, in the timeline
                // indicator's colour.
                if (int32_t(i) == shownFrameCell) {
                    // The marker has to go round the picture as it is fitted into the row, not
                    // round the row, so the same fit is worked out again and widened by 2 pixels
                    // on each side.
                    const FittedCell f = FitCellInBox(c, max.x - min.x, max.y - min.y);
                    const ImVec2 m0(min.x + float(f.offsetX) - 2, min.y + float(f.offsetY) - 2);
                    const ImVec2 m1(m0.x + float(f.width) + 4, m0.y + float(f.height) + 4);
                    ImGui::GetWindowDrawList()->AddRect(m0, m1, Hsv(0.57f, 0.62f, 0.99f), 0.0f, 0, 3.0f);
                    UiProbe::Record("marker", "shown frame", ImGui::GetItemID(), ImRect(m0, m1));
                }
            }
        }
        ImGui::EndChild();
    }
    EndInner();
}

void AnimationEditorPane::DrawPropertiesWindow() {
    if (BeginInner("Properties")) {
        HeaderLine("Cell Properties");
        if (ImGui::BeginChild("Properties_Child") && lastSelectedCell >= 0 &&
            lastSelectedCell < int32_t(sheet.cells.size())) {
            // The drags write straight into the cell, so the outline on the canvas changes while
            // dragging. The undo step comes only at the end of the edit, and as no index moves,
            // the selection is kept.
            SpriteCell& c = sheet.cells[size_t(lastSelectedCell)];
            const struct {
                const char* label;
                int32_t* value;
            } rows[] = {{"X:", &c.x}, {"Y:", &c.y}, {"Width:", &c.w}, {"Height:", &c.h}};
            for (const auto& row : rows) {
                // The four drags share the id "##_slider"; the pushed label is what keeps them
                // apart.
                ImGui::PushID(row.label);
                ImGui::TextUnformatted(row.label);
                ImGui::SameLine();
                const float indent = ImGui::GetContentRegionAvail().x * 0.25f;
                ImGui::Indent(indent);
                ImGui::SetNextItemWidth(75);
                // Equal limits of 0 and 0 mean no limit for an ImGui drag.
                ImGui::DragInt("##_slider", row.value, 1.0f, 0, 0, "%d");
                ProbeItem(row.label);
                // One step per drag, or per value typed.
                if (ImGui::IsItemDeactivatedAfterEdit()) RecordCut("Change Cell Properties");
                ImGui::Unindent(indent);
                ImGui::PopID();
            }
        }
        ImGui::EndChild();
    }
    EndInner();
}

void AnimationEditorPane::DrawEventPropertiesWindow() {
    if (BeginInner("Event Properties")) {
        if (ImGui::BeginChild("Properties_Event_Child") && currentClip >= 0) {
            TimelineKey* key = timeline.SelectedKey();
            // Works only if this pane has the keyboard and no text is being typed, so that erasing
            // a letter in a field does not remove a frame. The key is only marked; WriteBack
            // removes the frame or event when the timeline window is drawn, later in the same
            // frame.
            if (key && HasKeyboard() &&
                (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Delete)) ||
                 ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Backspace))) &&
                !ImGui::GetIO().WantTextInput)
                key->removed = true;
            if (key && key->kind == TimelineKey::kSprite) {
                HeaderLine("All Frames");
                // Onion skin: every other frame faint, the selected one over them.
                const ImVec2 at = ImGui::GetCursorScreenPos();
                const ImVec2 avail = ImGui::GetContentRegionAvail();
                ImDrawList* dl = ImGui::GetWindowDrawList();
                const int32_t frames = FrameAnimation_get_frame_count(object, currentClip);
                auto drawFrame = [&](int32_t frame, float alpha) {
                    FrameAnimationRect r{0, 0, 0, 0, 0, 0};
                    FrameAnimation_get_frame_rect(&r, object, currentClip, frame);
                    const SpriteCell cell{int32_t(r.minX), int32_t(r.minY), int32_t(r.maxX - r.minX),
                                          int32_t(r.maxY - r.minY), 0};
                    // Without a texture, or with an empty rectangle, there is nothing to draw.
                    // Returning here also keeps such a rectangle out of the fit below.
                    if (!gpu::isValid(sheet.texture) || cell.w <= 0 || cell.h <= 0) return;
                    const FittedCell f = FitCellInBox(cell, avail.x, avail.y);
                    const ImVec2 p0(at.x + float(f.offsetX), at.y + float(f.offsetY));
                    dl->AddImage(ToImTextureID(sheet.textureId), p0, ImVec2(p0.x + float(f.width), p0.y + float(f.height)),
                                 ImVec2(float(cell.x) / float(sheet.width), float(cell.y) / float(sheet.height)),
                                 ImVec2(float(cell.x + cell.w) / float(sheet.width),
                                        float(cell.y + cell.h) / float(sheet.height)),
                                 ImGui::ColorConvertFloat4ToU32(ImVec4(1, 1, 1, alpha)));
                };
                for (int32_t i = 0; i < frames; ++i)
                    if (i != key->index) drawFrame(i, 0.3f);
                drawFrame(key->index, 1.0f);
            } else if (key && key->kind == TimelineKey::kEvent) {
                FrameEventInfo info{0, uint64_t(-1), nullptr, 0};
                FrameAnimation_get_event_info(&info, object, currentClip, key->index);
                HeaderLine("Event Properties");
                static const FieldDescriptor objectField{FourCC("EOBJ"), "Object", FieldKind::OBJECT_REFERENCE,
                                                         nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0};
                FieldValue value{};
                value.code = objectField.code;
                value.value.id = int64_t(info.objectId);
                value.objectReferenceMode = 2;
                value.constantOnly = 1;
                // A change can be reported by the return value or by the changed mark, so both are
                // looked at.
                if (DrawFieldValue(nullptr, value, objectField, true, FieldContext{uint64_t(-1), 0, nullptr, 2}) ||
                    value.changed) {
                    // The info read above is written back as a whole with one field replaced,
                    // which keeps the event's time, kind and name.
                    info.objectId = uint64_t(value.value.id);
                    FrameAnimation_set_event_info(object, currentClip, key->index, info);
                }
                if (info.kind == 1) {
                    // The referenced object's library sequences; the event
                    // names the one it starts.
                    const ActionSequenceNames names = ActionLibrary_get_sequence_names(info.objectId);
                    FieldDescriptor libraryField{FourCC("ELIB"), "Library", FieldKind::STRINGLIST, names.names,
                                                 uint32_t(std::max(names.count, 0)), 0, nullptr, 0, 0, 0, 0, 0};
                    FieldValue library{};
                    library.code = libraryField.code;
                    // The list is rebuilt from the object's library in each frame, so the stored
                    // name is turned into its index in the current list, and a choice is turned
                    // back into a name.
                    library.value.i = ActionLibrary_find_sequence(info.objectId, info.name ? info.name : "");
                    library.constantOnly = 1;
                    const bool picked = DrawFieldValue(nullptr, library, libraryField, true,
                                                       FieldContext{uint64_t(-1), 1, nullptr, 2}) ||
                                        library.changed;
                    // The index is checked against the list before it is used, since it may be
                    // outside it, for instance when the library has no sequences.
                    if (picked && names.names && library.value.i >= 0 && library.value.i < names.count) {
                        info.name = names.names[library.value.i];
                        FrameAnimation_set_event_info(object, currentClip, key->index, info);
                    }
                }
            }
        }
        ImGui::EndChild();
    }
    EndInner();
}

// ---------------------------------------------------------------- Timeline window

void AnimationEditorPane::DrawClipPopups() {
    // Draws one name dialog and returns true in the single frame in which it is accepted, by the
    // button or by Enter. The caller then does the work, and nameBuffer still holds the name
    // typed.
    auto namePopup = [&](const char* popup, bool frameTime) -> bool {
        bool ok = false;
        if (ImGui::BeginPopupModal(popup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            namePlace.DrawnIfSeen();
            ImGui::TextUnformatted("Name:");
            ImGui::SameLine();
            // The name is what the dialog asks for: its field has the keys,
            // and Enter there is OK.
            if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
            const bool entered = InputTextKeepingWide("##_animName", nameBuffer, sizeof nameBuffer,
                                                      ImGuiInputTextFlags_EnterReturnsTrue);
            ProbeItem("##_animName");
            if (frameTime) {
                ImGui::TextUnformatted("Frame Time:");
                ImGui::SameLine();
                const float before = defaultFrameTime;
                KeepFinite(ImGui::InputFloat("##_defframetime", &defaultFrameTime, 0, 0, "%.3f"), &defaultFrameTime,
                           before);
                ProbeItem("##_defframetime");
                // Written as a negated comparison so that a value that is not a number is replaced
                // as well as one that is too small.
                if (!(defaultFrameTime >= kMinKeyDuration)) defaultFrameTime = kMinKeyDuration;
            }
            if (ImGui::Button("OK", ImVec2(120, 0)) || entered) {
                ok = true;
                ImGui::CloseCurrentPopup();
            }
            ProbeItem("OK");
            ImGui::SameLine();
            const bool escape = namePlace.KeyAnswers(ImGuiKey_Escape);
            if (ImGui::Button("Cancel", ImVec2(120, 0)) || (escape && !ok)) {
                // A drop that was waiting for this clip is given up. If the flag stayed set, the
                // sprites would be added to whatever clip became current next.
                addAfterCreate = false;
                ImGui::CloseCurrentPopup();
            }
            ProbeItem("Cancel");
            ImGui::EndPopup();
        }
        return ok;
    };
    namePlace.Take(ImGui::IsPopupOpen("Add Clip") || ImGui::IsPopupOpen("Duplicate Clip") ||
                   ImGui::IsPopupOpen("Rename Clip"));
    // The three dialogs share nameBuffer. AddClip sets currentClip at once, so a waiting drop can
    // be added right after this method returns.
    if (namePopup("Add Clip", true)) AddClip(nameBuffer);
    if (namePopup("Duplicate Clip", false)) DuplicateClip(nameBuffer);
    if (namePopup("Rename Clip", false)) RenameClip(nameBuffer);
}

void AnimationEditorPane::DrawTimelineWindow() {
    const bool visible = BeginInner("Timeline", ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    if (!visible) {
        EndInner();
        return;
    }
    HeaderLine("TimeLine");
    // The order below matters: the controls act on the component first, then the dialogs run, then
    // the timeline is drawn, and edited keys are written back last. Delete and the dialogs can
    // change currentClip on the way, which is why it is tested again before each group of
    // controls.
    const int32_t clipCount = ClipCount();
    std::vector<std::string> names;
    FrameAnimationSequenceInfo clipInfo{"", 0, 0, 0};
    for (int32_t i = 0; i < clipCount; ++i) {
        FrameAnimationSequenceInfo s{"", 0, 0, 0};
        FrameAnimation_get_sequence_info(&s, object, i);
        names.emplace_back(s.name ? s.name : "");
        if (i == currentClip) clipInfo = s;
    }
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Clips:");
    ImGui::SameLine();
    // These point into the strings of names, so names must not grow or change from here on until
    // the combo is drawn.
    std::vector<const char*> items;
    for (const std::string& n : names) items.push_back(n.c_str());
    int chosen = currentClip;
    ImGui::SetNextItemWidth(ImGui::CalcTextSize("WWWWWWWWWWWWWWWWW").x);
    if (ModernCombo("##_Clips", currentClip >= 0 && currentClip < clipCount ? items[size_t(currentClip)] : "",
                    &chosen, items.data(), int(items.size()), false, EditorPalette::GetColor(7),
                    EditorPalette::GetColor(8), EditorPalette::GetColor(9)) &&
        chosen >= 0 && chosen < clipCount) {
        currentClip = chosen;
        FrameAnimation_sequence_play(object, chosen);
        RebuildTimeline(chosen);
    }
    if (currentClip >= 0) {
        ImGui::SameLine();
        if (ImGui::SmallButton(kGlyphTrash)) DeleteClip();
        ProbeItem("Delete Clip");
        if (!selection.empty()) {
            ImGui::SameLine();
            // The button clears the selection after adding, while a drop on the window leaves it,
            // so the same cells can be dropped again.
            if (ImGui::Button("Add Selected")) {
                AddSelectedAsFrames();
                DeselectAll();
            }
            ProbeItem("Add Selected");
        }
    }
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
    // Buttons and drops only note which dialog they want. It is opened in one place below, at the
    // same level of the ImGui id stack at which DrawClipPopups begins it; otherwise the ids would
    // not match.
    const char* openPopup = nullptr;
    if (ImGui::Button("Add New Clip")) openPopup = "Add Clip";
    ProbeItem("Add New Clip");
    if (currentClip >= 0) {
        ImGui::SameLine();
        if (ImGui::Button("Duplicate Clip")) openPopup = "Duplicate Clip";
        ProbeItem("Duplicate Clip");
        ImGui::SameLine();
        if (ImGui::Button("Rename Clip")) openPopup = "Rename Clip";
        ProbeItem("Rename Clip");
    }
    // The whole window takes dropped cells.
    const ImRect whole = ImGui::GetCurrentWindow()->Rect();
    if (ImGui::BeginDragDropTargetCustom(whole, ImGui::GetID("##timeline_drop"))) {
        if (ImGui::AcceptDragDropPayload(kSpritePayload)) {
            // Without a clip there is nothing to add frames to, so a name is asked for first and
            // the cells wait for the new clip.
            if (currentClip < 0) {
                addAfterCreate = true;
                openPopup = "Add Clip";
            } else {
                AddSelectedAsFrames();
            }
        }
        ImGui::EndDragDropTarget();
    }
    if (openPopup) {
        nameBuffer[0] = 0;
        ImGui::OpenPopup(openPopup);
    }
    DrawClipPopups();
    // Runs in the frame in which the dialog is accepted, as AddClip has set currentClip by then.
    // The cells are still selected because nothing has cleared them.
    if (currentClip >= 0 && addAfterCreate) {
        AddSelectedAsFrames();
        addAfterCreate = false;
    }
    if (currentClip >= 0) {
        ImGui::SameLine();
        ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
        ImGui::SameLine();
        if (ImGui::SmallButton(kGlyphPlay)) FrameAnimation_sequence_play(object, currentClip);
        ProbeItem("Play");
        ImGui::SameLine();
        // Stop also goes back to the start, in the component and in the editor; Pause only halts
        // playing and keeps the time.
        if (ImGui::SmallButton(kGlyphStop)) {
            FrameAnimation_stop(object);
            FrameAnimation_reset(object);
            timeline.editorTime = 0;
        }
        ProbeItem("Stop");
        ImGui::SameLine();
        if (ImGui::SmallButton(kGlyphPause)) FrameAnimation_stop(object);
        ProbeItem("Pause");
        ImGui::SameLine();
        ImGui::TextUnformatted("Play Mode:");
        ImGui::SameLine();
        // The combo has four entries, so a stored mode outside 0 to 3 is shown as the nearest one.
        // The component's value changes only when the user picks an entry.
        int mode = std::clamp(clipInfo.playMode, 0, 3);
        ImGui::SetNextItemWidth(150);
        if (ImGui::Combo("##_playMode", &mode, kPlayModes, 4))
            FrameAnimation_sequence_setPlayMode(object, currentClip, mode);
        ProbeItem("##_playMode");
    }
    ImGui::TextUnformatted("Time:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(150);
    const float timeBefore = timeline.editorTime;
    if (KeepFinite(ImGui::InputFloat("##_timelineTime", &timeline.editorTime, 0.1f, 0.0f, "%.3f"),
                   &timeline.editorTime, timeBefore) &&
        timeline.editorTime < 0)
        timeline.editorTime = 0;
    ProbeItem("##_timelineTime");
    if (currentClip >= 0) {
        ImGui::SameLine();
        ImGui::TextUnformatted("Clip Events:");
        ImGui::SameLine();
        static const char* const kKinds[] = {"Trigger", "Action Library"};
        ImGui::SetNextItemWidth(150);
        ImGui::Combo("##_eventsel", &eventKind, kKinds, 2);
        ImGui::SameLine();
        if (ImGui::Button("Add Event")) {
            // The event goes in at the editor's time, and the rebuild gives it a key in the
            // timeline at once.
            FrameAnimation_sequence_addEvent(object, currentClip, eventKind, std::max(timeline.editorTime, 0.0f));
            RebuildTimeline(currentClip);
        }
        ProbeItem("Add Event");
        if (TimelineKey* key = timeline.SelectedKey(); key && key->kind == TimelineKey::kSprite) {
            ImGui::Separator();
            HeaderLine("Selected Event");
            // The drag works on a copy, so the value reaches the key only through
            // SetSelectedLength and its lower limit.
            float length = key->duration;
            if (LabelledDrag("Length:", "##_length_slider", &length, 0.1f, 0.0f, FLT_MAX)) SetSelectedLength(length);
            ImGui::SameLine();
            if (ImGui::Button("Apply To All")) ApplyToAll();
            ProbeItem("Apply To All");
            FrameAnimationRect r{0, 0, 0, 0, 0, 0};
            FrameAnimation_get_frame_rect(&r, object, currentClip, key->index);
            ImGui::TextUnformatted("Pivot:");
            ImGui::SameLine();
            ImGui::SetNextItemWidth(75);
            const float pivotX = r.pivotX, pivotY = r.pivotY;
            bool pivot = KeepFinite(ImGui::DragFloat("##_ivot_sliderX", &r.pivotX, 0.1f, 0, 0, "%.3f"), &r.pivotX, pivotX);
            ImGui::SameLine();
            ImGui::SetNextItemWidth(75);
            pivot |= KeepFinite(ImGui::DragFloat("##_ivot_sliderY", &r.pivotY, 0.1f, 0, 0, "%.3f"), &r.pivotY, pivotY);
            // The rectangle read above goes back with only its pivot changed. If either coordinate
            // is not finite nothing is written, so a bad value typed in one field cannot damage
            // the other.
            if (pivot && std::isfinite(r.pivotX) && std::isfinite(r.pivotY))
                FrameAnimation_set_frame_rect(object, currentClip, key->index, r);
            ImGui::Separator();
        }
    }
    if (ImGui::BeginChild("TimeLine_Child", ImVec2(0, 0), false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
        DrawTimeline();
        if (ImGui::IsWindowFocused() || ImGui::IsAnyItemActive() || ImGui::IsAnyItemFocused() ||
            ImGui::IsAnyItemHovered())
            ImGui::CaptureMouseFromApp(true);
    }
    ImGui::EndChild();
    if (currentClip >= 0) {
        // Runs after the loop over the keys, so frames and events marked as removed do not vanish
        // while they are being drawn. If WriteBack changed something the keys are rebuilt, because
        // their indices and start times may no longer match the component.
        CommandClip clip(object, currentClip);
        if (timeline.WriteBack(clip)) RebuildTimeline(currentClip);
    }
    EndInner();
}

// ---------------------------------------------------------------- Timeline drawing

void AnimationEditorPane::DrawTimeline() {
    // Values at the moment of the press. A drag is worked out from them and the whole mouse
    // distance, so rounding does not add up from frame to frame. There is one set for all panes,
    // which is enough as the mouse drags one item at a time.
    static float s_startAtPress = 0, s_durationAtPress = 0, s_timeAtPress = 0;
    AnimationTimeline& t = timeline;
    t.SmoothView();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    const ImVec2 O(cursor.x, cursor.y + 24);
    const ImVec2 A = ImGui::GetContentRegionAvail();
    const ImVec2 childMax(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                          ImGui::GetWindowPos().y + ImGui::GetWindowSize().y);
    const float header = 290, ruler = 40;
    // Pixels per ruler step, while p below is pixels per second.
    const float u = std::max(t.view[0], 0.0f) / t.viewScale;
    const float p = t.PixelsPerSecond();
    // Turns a time into a screen x: with O.x 100, no panning and p 200, time 0.5 is at 100 + 290 +
    // 100 = 490.
    auto X = [&](float time) { return O.x + header + t.view[2] + time * p; };
    const ImVec2 areaMin(O.x + header, O.y + ruler);
    dl->AddRectFilled(areaMin, childMax, Grey(0.651f));
    // One step past the end, so the last line is included: a clip of 1 second with a scale of 0.2
    // has steps 0 to 5 when the view starts at 0.
    const float gEnd = t.clipLength / t.viewScale + 1;
    auto forEachStep = [&](auto&& fn) {
        // Also catches a width that is not a number. The guard ends the loop after 10000 steps, so
        // a tiny scale cannot hold up the frame.
        if (!(u > 0)) return;
        int guard = 0;
        for (float g = t.viewStart / t.viewScale; g < gEnd && guard < 10000; g += 1, ++guard) fn(g);
    };
    forEachStep([&](float g) {
        const float x = O.x + header + t.view[2] + g * u;
        dl->AddLine(ImVec2(x, areaMin.y), ImVec2(x, childMax.y), Grey(0.498f), 1.0f);
        // Four thin lines part each step into five. They are left out after the line that lies on
        // the clip's end.
        if (g != t.clipLength / t.viewScale)
            for (int f = 1; f < 5; ++f)
                dl->AddLine(ImVec2(x + u * float(f) / 5, areaMin.y), ImVec2(x + u * float(f) / 5, childMax.y),
                            Grey(0.6f), 1.0f);
    });
    // Track and rows: "Events" above "Sprites".
    struct Row {
        uint8_t channel;
        float top;
    };
    std::vector<Row> rows;
    bool indicatorHovered = false;
    // ImGui does not accept an invisible button of size 0, so the row keeps at least one pixel
    // while the view is eased.
    const float rowHeight = std::max(t.view[1], 1.0f);
    float trackTop = O.y + ruler + t.view[3];
    if (!t.tracks.empty()) {
        TimelineTrack& track = t.tracks[0];
        dl->AddRectFilled(ImVec2(areaMin.x, trackTop), ImVec2(childMax.x, trackTop + 25), Grey(0.651f));
        std::array<float, 4> faint = track.color;
        faint[3] = 0.1f;
        dl->AddRectFilled(ImVec2(areaMin.x, trackTop), ImVec2(childMax.x, trackTop + 25), U32(faint));
        dl->AddRect(ImVec2(areaMin.x, trackTop), ImVec2(childMax.x, trackTop + 25), Grey(0.6f));
        float y = trackTop + 25;
        for (uint8_t code : {TimelineChannel::kEvents, TimelineChannel::kSprites}) {
            auto it = track.channels.find(code);
            if (it == track.channels.end()) continue;
            // Remembered for the header column, which is drawn after the keys and needs the same
            // row positions.
            rows.push_back({code, y});
            TimelineChannel& channel = it->second;
            // The channel's name and the key's index make the ids of the buttons and of the popup
            // menu unique, as each key uses the same labels.
            ImGui::PushID(channel.name.c_str());
            for (size_t i = 0; i < channel.keys.size(); ++i) {
                TimelineKey& key = channel.keys[i];
                ImGui::PushID(int(i));
                const float w = key.duration * p;
                const float x = X(key.start);
                const float h = rowHeight;
                const KeyBoxes boxes = KeyButtonBoxes(w);
                const bool sprite = code == TimelineChannel::kSprites;
                bool headHeld = false, tailHeld = false, tailHovered = false;
                const ImGuiIO& io = ImGui::GetIO();
                // Shared by the head, the tail and the body: it selects the key and stores the
                // values from which the drag starts.
                auto press = [&] {
                    t.selectedChannel = code;
                    t.selectedKey = int32_t(i);
                    s_startAtPress = key.start;
                    s_durationAtPress = key.duration;
                };
                // The mouse distance in seconds: 30 pixels at 200 pixels per second are 0.15. The
                // threshold of 0 makes the drag start with the first pixel, and without a scale
                // the distance is 0.
                const float drag = p > 0 ? ImGui::GetMouseDragDelta(ImGuiMouseButton_Left, 0.0f).x / p : 0.0f;
                // Only sprite keys have ends to pull. Event keys go on with the body button alone
                // and can be moved but not resized.
                if (sprite) {
                    ImGui::SetCursorScreenPos(ImVec2(x, y));
                    ImGui::InvisibleButton("##event_head", ImVec2(std::max(boxes.handle, 1.0f), h));
                    if (ImGui::IsItemActivated()) press();
                    headHeld = ImGui::IsItemActive();
                    if (headHeld) DragKey(key, KeyPart::Head, s_startAtPress, s_durationAtPress, drag, io.KeyAlt);
                    ImGui::SetCursorScreenPos(ImVec2(x + w - boxes.handle, y));
                    ImGui::InvisibleButton("##event_tail", ImVec2(std::max(boxes.handle, 1.0f), h));
                    if (ImGui::IsItemActivated()) press();
                    tailHeld = ImGui::IsItemActive();
                    tailHovered = ImGui::IsItemHovered();
                    if (tailHeld) DragKey(key, KeyPart::Tail, s_startAtPress, s_durationAtPress, drag, io.KeyAlt);
                    if (tailHeld || tailHovered) {
                        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
                        dl->AddRectFilled(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), IM_COL32(255, 255, 255, 64));
                    }
                }
                ImGui::SetCursorScreenPos(ImVec2(x + boxes.bodyX, y));
                ImGui::InvisibleButton("##event", ImVec2(boxes.bodyWidth, h));
                UiProbe::Record("key", channel.name + "#" + std::to_string(i), ImGui::GetItemID(),
                                ImRect(ImVec2(x, y), ImVec2(x + w, y + h)));
                if (ImGui::IsItemActivated()) press();
                const bool bodyHeld = ImGui::IsItemActive();
                const bool bodyHovered = ImGui::IsItemHovered();
                if (bodyHeld) DragKey(key, KeyPart::Body, s_startAtPress, s_durationAtPress, drag, io.KeyAlt);
                if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("##key_menu");
                if (ImGui::BeginPopup("##key_menu")) {
                    if (ImGui::MenuItem("Remove")) {
                        // Only marked here: taking the key out now would change the vector the
                        // loop is walking.
                        key.removed = true;
                        ImGui::CloseCurrentPopup();
                    }
                    UiProbe::Record("menu", "Remove", ImGui::GetItemID(),
                                    ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
                    ImGui::EndPopup();
                }
                if (key.enabled && (bodyHovered || bodyHeld)) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                const float target = (headHeld || tailHeld) ? 2.5f : bodyHeld ? 5.0f : 0.0f;
                // Goes a fifth of the way to the target in each frame: from 0 towards 5 it is 1,
                // then 1.8, then 2.44. Within 0.1 it starts from the target instead, so the easing
                // comes to an end. The pace depends on the frame rate.
                key.highlight = (std::fabs(target - key.highlight) < 0.1f ? target : key.highlight) +
                                0.2f * (target - key.highlight);
                const float hl = key.highlight;
                // A held key grows mostly up and to the left: a highlight of 5 moves that corner
                // by 5 pixels and the other one by 1.25. The click areas above keep their size.
                const ImVec2 b0(x - hl, y - hl), b1(x + w + 0.25f * hl, y + h + 0.25f * hl);
                dl->AddRectFilled(ImVec2(b0.x + 2, b0.y + 2), ImVec2(b1.x + 2, b1.y + 2), IM_COL32(0, 0, 0, 77));
                const std::array<float, 4> colour = key.enabled ? key.color : std::array<float, 4>{0.5f, 0.5f, 0.5f, 1};
                dl->AddRectFilled(b0, b1, U32(colour));
                dl->AddRectFilled(ImVec2(b0.x, b1.y - 5), b1, U32(colour, 0.8f));
                const bool lit = bodyHovered || bodyHeld || tailHovered || tailHeld ||
                                 (t.selectedChannel == code && t.selectedKey == int32_t(i));
                const float inset = key.outline;
                dl->AddRect(ImVec2(b0.x + inset, b0.y + inset), ImVec2(b1.x - inset, b1.y - inset),
                            lit ? IM_COL32_WHITE : Grey(0.1f), 0.0f, 0, lit ? key.outline : 1.0f);
                if (sprite && key.texture && key.frameRect[2] > 0 && key.frameRect[3] > 0) {
                    const float bw = b1.x - b0.x, bh = b1.y - b0.y;
                    const float aspect = key.frameRect[2] / key.frameRect[3];
                    // Fits the picture to the height first and falls back to the width. A frame of
                    // 96 x 32 in a box of 100 x 50 would be 150 wide, so it becomes 100 x 33.3 and
                    // is centred with about 8.3 above and below.
                    float iw = bh * aspect, ih = bh;
                    if (iw > bw) {
                        iw = bw;
                        ih = bw / aspect;
                    }
                    const ImVec2 i0(b0.x + (bw - iw) * 0.5f, b0.y + (bh - ih) * 0.5f);
                    dl->AddImage(ToImTextureID(key.texture), i0, ImVec2(i0.x + iw, i0.y + ih),
                                 ImVec2(key.uv[0], key.uv[1]), ImVec2(key.uv[2], key.uv[3]));
                }
                const float small = ImGui::GetFontSize() * 0.85f;
                if (!sprite) {
                    const ImVec2 at(b0.x + 3 + inset, b0.y + 3 + inset);
                    dl->AddText(nullptr, small, ImVec2(at.x + 2, at.y + 2), IM_COL32(0, 0, 0, 77), key.label.c_str());
                    dl->AddText(nullptr, small, at, IM_COL32_WHITE, key.label.c_str());
                }
                if (key.enabled && (bodyHovered || bodyHeld || tailHovered || tailHeld)) {
                    // Numbers are written only on a key under the mouse, and only if it is long:
                    // the start from above 5 seconds on, the duration from above 30.
                    if (key.duration > 5)
                        dl->AddText(nullptr, small, ImVec2(b0.x + 3, b0.y + 3), Grey(0.95f),
                                    TimelineNumber(key.start).c_str());
                    if (key.duration > 30)
                        dl->AddText(nullptr, small, ImVec2(b1.x - 20, b0.y + 3), Grey(0.95f),
                                    TimelineNumber(key.duration).c_str());
                }
                ImGui::PopID();
            }
            ImGui::PopID();
            y += t.view[1] + 1;
        }
    }
    // Ruler.
    dl->AddRectFilled(ImVec2(areaMin.x, O.y + ruler), ImVec2(childMax.x, O.y + ruler + 3), IM_COL32(0, 0, 0, 26));
    dl->AddRectFilled(ImVec2(areaMin.x, O.y + ruler), ImVec2(childMax.x, O.y + ruler + 2), IM_COL32(0, 0, 0, 51));
    // Painted after the keys, so rows scrolled upwards slide under the ruler.
    dl->AddRectFilled(ImVec2(areaMin.x, O.y), ImVec2(childMax.x, O.y + ruler), Grey(0.25f));
    dl->AddLine(ImVec2(areaMin.x, O.y + ruler), ImVec2(childMax.x, O.y + ruler), Grey(0.3f));
    forEachStep([&](float g) {
        const float x = O.x + header + t.view[2] + g * u;
        dl->AddLine(ImVec2(x, O.y), ImVec2(x, O.y + 39), Grey(0.322f));
        // The label is the step's time: at a scale of 0.2 step 3 reads 0.6.
        const std::string label = TimelineNumber(t.viewScale * g);
        dl->AddText(nullptr, ImGui::GetFontSize() * 0.85f, ImVec2(x + 5, O.y), Grey(0.85f), label.c_str());
        UiProbe::Record("ruler", label, 0, ImRect(ImVec2(x, O.y), ImVec2(x + 1, O.y + 39)));
        if (g != t.clipLength / t.viewScale)
            for (int f = 1; f < 5; ++f)
                dl->AddLine(ImVec2(x + u * float(f) / 5, O.y + 20), ImVec2(x + u * float(f) / 5, O.y + 39),
                            Grey(0.314f));
    });
    // Shading outside the clip.
    dl->AddRectFilled(areaMin, ImVec2(std::max(X(t.viewStart), areaMin.x), childMax.y), IM_COL32(0, 0, 0, 77));
    // The left edge stops at the header, so the shade does not spread into the column when the
    // clip's end is scrolled out to the left.
    dl->AddRectFilled(ImVec2(std::max(X(t.clipLength), areaMin.x), areaMin.y), childMax, IM_COL32(0, 0, 0, 77));
    // Indicator.
    const float xi = X(t.editorTime);
    dl->AddLine(ImVec2(xi, O.y + ruler), ImVec2(xi, O.y + A.y), Hsv(0.6f, 0.5f, 0.5f), 2.0f);
    // The grip is 20 pixels wide with the indicator's line in its middle, and it reaches below the
    // ruler.
    ImGui::SetCursorScreenPos(ImVec2(xi - 10, O.y + 20));
    ImGui::InvisibleButton("##indicator", ImVec2(20, 40));
    ProbeItem("##indicator");
    if (ImGui::IsItemActivated()) s_timeAtPress = t.editorTime;
    // Only the lower end is limited, so the indicator can go past the clip's end. UpdatePane
    // notices the new time after the windows are drawn and sends it to the component if that is
    // not playing.
    if (ImGui::IsItemActive() && p > 0)
        t.editorTime = std::max(s_timeAtPress + ImGui::GetMouseDragDelta(ImGuiMouseButton_Left, 0.0f).x / p, 0.0f);
    indicatorHovered = ImGui::IsItemHovered();
    if (indicatorHovered) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    const ImVec2 head[5] = {ImVec2(xi, O.y + 40), ImVec2(xi + 10, O.y + 30), ImVec2(xi + 10, O.y + 20),
                            ImVec2(xi - 10, O.y + 20), ImVec2(xi - 10, O.y + 30)};
    for (float off : {1.0f, 3.0f}) {
        ImVec2 shadow[5];
        for (int i = 0; i < 5; ++i) shadow[i] = ImVec2(head[i].x + off, head[i].y + off);
        dl->AddConvexPolyFilled(shadow, 5, IM_COL32(0, 0, 0, 26));
    }
    const float bright = indicatorHovered ? 1.2f : 1.0f;
    dl->AddConvexPolyFilled(head, 5, Hsv(0.57f, 0.62f, 0.99f, bright));
    dl->AddPolyline(head, 5, Hsv(0.57f, 0.62f, 0.99f, 1.25f * bright), ImDrawFlags_Closed, 1.0f);
    dl->AddLine(ImVec2(xi - 2, O.y + 24), ImVec2(xi - 2, O.y + 34), IM_COL32(0, 0, 0, 26));
    dl->AddLine(ImVec2(xi + 2, O.y + 24), ImVec2(xi + 2, O.y + 34), IM_COL32(0, 0, 0, 26));
    // Header column.
    dl->AddRectFilled(ImVec2(O.x + header, O.y + ruler), ImVec2(O.x + header + 3, O.y + ruler + A.y), IM_COL32(0, 0, 0, 26));
    dl->AddRectFilled(ImVec2(O.x + header, O.y + ruler), ImVec2(O.x + header + 2, O.y + ruler + A.y), IM_COL32(0, 0, 0, 51));
    // Drawn over the key area, so keys scrolled to the left go behind the header.
    dl->AddRectFilled(ImVec2(O.x, O.y + ruler), ImVec2(O.x + header, O.y + ruler + A.y),
                      ImGui::GetColorU32(ImGuiCol_TitleBg));
    dl->AddLine(ImVec2(O.x + header, O.y + ruler), ImVec2(O.x + header, O.y + ruler + A.y), Grey(0.3f));
    if (!t.tracks.empty()) {
        const TimelineTrack& track = t.tracks[0];
        const ImVec2 size = ImGui::CalcTextSize(track.name.c_str());
        dl->AddText(ImVec2(O.x + header - 14 - size.x, trackTop + (25 - size.y) * 0.5f), Grey(0.55f),
                    track.name.c_str());
        dl->AddRectFilled(ImVec2(O.x + header - 5, trackTop), ImVec2(O.x + header, trackTop + 25), U32(track.color));
        const float small = ImGui::GetFontSize() * 0.85f;
        for (const Row& row : rows) {
            // The lookup cannot fail, because a row was stored only for a channel found in this
            // same track.
            const TimelineChannel& channel = track.channels.at(row.channel);
            // Centres the swatch of 9 pixels in the row: a row 40 high puts its top 15.5 below the
            // row's own.
            const float sy = row.top + t.view[1] / 2 - 4.5f;
            dl->AddRectFilled(ImVec2(O.x + 274, sy), ImVec2(O.x + 283, sy + 9), U32(channel.color));
            dl->AddRect(ImVec2(O.x + 274, sy), ImVec2(O.x + 283, sy + 9), U32(channel.color, 1.25f));
            const ImVec2 ts = GetFont(0) ? GetFont(0)->CalcTextSizeA(small, FLT_MAX, 0, channel.name.c_str())
                                         : ImGui::CalcTextSize(channel.name.c_str());
            const ImVec2 at(O.x + 267 - ts.x, row.top + (t.view[1] - ts.y) * 0.5f);
            dl->AddText(nullptr, small, at, Grey(0.55f), channel.name.c_str());
            UiProbe::Record("channel", channel.name, 0, ImRect(at, ImVec2(at.x + ts.x, at.y + ts.y)));
        }
    }
    // Corner.
    dl->AddRectFilled(O, ImVec2(O.x + header + 1, O.y + ruler), Grey(0.188f));
    dl->AddLine(ImVec2(O.x + header + 1, O.y), ImVec2(O.x + header + 1, O.y + ruler), Grey(0.3f));
    dl->AddLine(ImVec2(O.x, O.y + ruler), ImVec2(O.x + header + 1, O.y + ruler), Grey(0.3f));
    // View controls.
    if (!indicatorHovered) {
        const ImVec2 local = ImGui::GetWindowPos();
        const ImGuiIO& io = ImGui::GetIO();
        const bool middle = ImGui::IsMouseDown(ImGuiMouseButton_Middle);
        const bool focused = ImGui::IsWindowFocused();
        ImGui::SetCursorScreenPos(ImVec2(local.x, local.y + 24));
        ImGui::InvisibleButton("##mpan", ImVec2(header, ruler));
        if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetCursorScreenPos(ImVec2(local.x + header, local.y + 24));
        ImGui::InvisibleButton("##pan[0]", ImVec2(std::max(A.x, 1.0f), ruler));
        ProbeItem("##pan[0]");
        const bool overRuler = ImGui::IsItemHovered();
        if (overRuler) {
            ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
            // The wheel zooms time over the ruler and changes the row height over the rows.
            if (io.MouseWheel != 0) t.WheelTimeZoom(io.MouseWheel);
        }
        ImGui::SetCursorScreenPos(ImVec2(local.x + 180, local.y + 64));
        ImGui::InvisibleButton("##pan[1]", ImVec2(header, std::max(A.y, 1.0f)));
        ProbeItem("##pan[1]");
        const bool overRows = ImGui::IsItemHovered();
        if (overRows) {
            ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
            if (io.MouseWheel != 0) t.WheelRowHeight(io.MouseWheel);
        }
        if (middle) {
            // A focused timeline pans both ways wherever the pointer is. Without focus only the
            // axis of the area under the pointer moves: rows up and down, ruler left and right.
            // The targets are changed, and SmoothView brings the view there in the following
            // frames.
            if (focused) {
                t.viewTarget[2] += io.MouseDelta.x;
                t.viewTarget[3] += io.MouseDelta.y;
            } else if (overRows) {
                t.viewTarget[3] += io.MouseDelta.y;
            } else if (overRuler) {
                t.viewTarget[2] += io.MouseDelta.x;
            }
        }
    }
}

} // namespace PL

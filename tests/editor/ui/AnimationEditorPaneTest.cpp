/*
 * Drives the animation editor pane through a host that draws frames, sends it mouse and keys, and
 * checks the result in three places: the pane's own fields, the fake world it writes to, and the
 * pixels read back from the screen. Object 5 of the fake world carries the sheet picture and the
 * animation; the pane turns these into cells and timeline keys, and edits flow back into the same
 * fake animation, mostly while a frame is drawn. So the tests set up the world first, open the
 * pane, act, then run a frame or more before they look. The pane's static fields and the fake
 * world outlive a pane and are reset around each test.
 */
#include <gtest/gtest.h>
#include <SDL_scancode.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "HostFixture.h"
#include "editor/ui/AnimationEditorPane.h"
#include "support/fake/InspectorFake.h"
#include "support/fake/PaneFakes.h"

using namespace PL;

namespace {

// The colour of each slot's sprite, row by row.
const std::array<int, 3> kSlotColours[8] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 0},
                                            {255, 0, 255}, {0, 255, 255}, {255, 128, 0}, {128, 0, 255}};

// A 4 x 2 sheet of 16 x 16 slots, each holding a 12 x 12 opaque sprite of
// its slot's colour.
fake::FakeImage SpriteSheetImage() {
    fake::FakeImage image;
    image.width = 64;
    image.height = 32;
    // Zero is clear as well as black, so the gaps between the sprites have no alpha. Finding the
    // sprites in the picture depends on those gaps: each slot keeps a clear border of 2 pixels on
    // every side.
    image.pixels.assign(size_t(64 * 32 * 4), 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            if (x % 16 >= 2 && x % 16 < 14 && y % 16 >= 2 && y % 16 < 14) {
                uint8_t* p = &image.pixels[size_t((y * 64 + x) * 4)];
                // Slots count along the upper row, then the lower: the pixel at 40, 20 is in row
                // 1, column 2, so it takes colour 1 * 4 + 2 = 6, the orange.
                const std::array<int, 3>& c = kSlotColours[(y / 16) * 4 + x / 16];
                p[0] = uint8_t(c[0]), p[1] = uint8_t(c[1]), p[2] = uint8_t(c[2]), p[3] = 255;
            }
    return image;
}

::testing::AssertionResult NearColour(const std::array<int, 4>& got, const std::array<int, 3>& want, int tolerance = 8) {
    // Compares red, green and blue and leaves the alpha in the fourth place out. The tolerance
    // holds for each channel by itself, so one channel out of range fails the pixel however close
    // the others are.
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[size_t(i)] - want[size_t(i)]) > tolerance)
            return ::testing::AssertionFailure() << "got " << got[0] << "," << got[1] << "," << got[2] << " wanted "
                                                 << want[0] << "," << want[1] << "," << want[2];
    return ::testing::AssertionSuccess();
}

// Gives each test a fresh world with one object, 5, whose sheet has eight sprites and whose
// animation has no clips. The helpers open a pane, add a ready clip and turn image points into
// screen points for the mouse and for pixel checks.
class AnimationEditorTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        fake::ResetWorld();
        fake::AddObject(5, "Hero", {});
        fake::Images()[5] = SpriteSheetImage();
        // The subscript alone makes the entry: object 5 has an animation component, with no rects
        // and no clips, until a test calls OneClip or adds its own.
        fake::Animations()[5];
        // These two are static, shared by all panes, so a value left by one test would otherwise
        // reach the next.
        AnimationEditorPane::addAfterCreate = false;
        AnimationEditorPane::eventKind = 0;
    }
    // The host goes down first, while object 5 is still in the world, and the world is emptied
    // after it.
    void TearDown() override {
        HostTest::TearDown();
        fake::ResetWorld();
    }
    // Returns null when no pane was made: an ASSERT cannot be used in a function that returns a
    // value, so callers that go on to use the pane check it themselves. For an object whose pane
    // is already open, the same pane comes back.
    AnimationEditorPane* Open(uint64_t object = 5) {
        EXPECT_TRUE(ui->OpenEditorPane(MakePaneCode("ANED"), object, 0, object));
        AnimationEditorPane* pane = AnimationEditorPane::Find(object);
        // The first frame builds the inner layout; then the window fits the test screen.
        HostFrame();
        // Setting a size by name does nothing for a window that does not exist yet, hence the
        // frame before it. The frames after it let the inner windows take up the new size before a
        // test reads their positions.
        if (pane) ImGui::SetWindowSize(pane->title.c_str(), ImVec2(1280, 700));
        Frames(3, Body());
        return pane;
    }
    // One clip of four frames of 0.5 s over the first four cells.
    static void OneClip(uint64_t object = 5) {
        // Appends to what the component holds, so a second call for the same object would add four
        // more rects and another clip whose frames still name rects 0 to 3. Frame 1 spans x 18 to
        // 30, the same edges as the sprite in slot 1. The pivots are left at 0, 0.
        fake::FakeAnimation& a = fake::Animations()[object];
        for (int i = 0; i < 4; ++i) a.rects.push_back(FrameAnimationRect{0, 0, float(i * 16 + 2), 2, float(i * 16 + 14), 14});
        fake::FakeClip clip;
        clip.name = "Walk";
        for (int i = 0; i < 4; ++i) clip.frames.push_back({i, 0.5f});
        a.clips.push_back(clip);
        a.current = 0;
    }
    ImGuiWindow* Window(const std::string& title) { return ImGui::FindWindowByName(title.c_str()); }
    // One frame drawn on the GPU and read back.
    void RenderFrame() {
        // PixelAt reads the picture copied here, so a change made after this call is not seen
        // until the next RenderFrame.
        Frame(Body(), true);
        gl->ReadBack();
    }
    // The fractions are cut off and the result is unsigned, so the point must lie on the screen; a
    // negative coordinate has no defined conversion.
    std::array<int, 4> PixelAt(float x, float y) const { return gl->Pixel(uint32_t(x), uint32_t(y)); }
    // The screen point of an image point of the pane's canvas.
    static ImVec2 OnCanvas(const AnimationEditorPane* pane, float x, float y) {
        // Goes through the canvas's zoom and position as they are now: a test that changes the
        // zoom must do so before it asks for points, and points taken earlier no longer fit.
        ImVec2 p;
        pane->canvas.ToScreen(x, y, p.x, p.y);
        return p;
    }
};

TEST_F(AnimationEditorTest, OnePanePerObjectEachWithItsOwnCellsAndWindows) {
    AnimationEditorPane* pane = Open();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->title.rfind("Animation Editor", 0), 0u);
    EXPECT_EQ(pane->sheet.cells.size(), 8u) << "no current clip: the cells are detected";
    EXPECT_EQ(pane->sheet.cells[0].x, 2);
    EXPECT_EQ(pane->sheet.cells[0].w, 12);
    EXPECT_TRUE(ui->OpenEditorPane(MakePaneCode("ANED"), 5, 0, 5));
    EXPECT_EQ(ui->GetDynamicPanes().size(), 1u) << "the same object focuses its pane";

    // A second object, with a clip and no picture: cells from its rects.
    fake::AddObject(6, "Other", {});
    // Object 6 gets an animation but no entry among the images, so its cells can come from nothing
    // but the four rects.
    OneClip(6);
    AnimationEditorPane* other = Open(6);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(ui->GetDynamicPanes().size(), 2u);
    ASSERT_EQ(other->sheet.cells.size(), 4u);
    EXPECT_EQ(other->sheet.cells[1].x, 18);
    EXPECT_EQ(other->sheet.width, 0) << "no picture";
    // Two windows that were not found would both be null and compare equal, so these two checks
    // also fail when neither window exists.
    EXPECT_NE(Window(pane->title), Window(other->title));
    EXPECT_NE(Window(pane->InnerTitle("Canvas_Window")), Window(other->InnerTitle("Canvas_Window")));
    Frames(2, Body());
    EXPECT_EQ(pane->sheet.cells.size(), 8u);
    EXPECT_EQ(other->currentClip, 0);
    // The first pane has no current clip and so no track, even after the second has built one: the
    // timelines are not shared.
    EXPECT_TRUE(pane->timeline.tracks.empty());
    ASSERT_EQ(other->timeline.tracks.size(), 1u);
}

TEST_F(AnimationEditorTest, InnerWindowsFollowTheDefaultLayout) {
    AnimationEditorPane* pane = Open();
    ImGuiWindow* canvas = Window(pane->InnerTitle("Canvas_Window"));
    ImGuiWindow* nav = Window(pane->InnerTitle("SpriteNav"));
    ImGuiWindow* props = Window(pane->InnerTitle("Properties"));
    ImGuiWindow* timeline = Window(pane->InnerTitle("Timeline"));
    ImGuiWindow* events = Window(pane->InnerTitle("Event Properties"));
    for (ImGuiWindow* w : {canvas, nav, props, timeline, events}) ASSERT_NE(w, nullptr);
    // The 10 pixels of slack leave room for the splitter between docked windows and for rounding,
    // while a window on the wrong side still fails.
    EXPECT_LT(canvas->Pos.x + canvas->Size.x, nav->Pos.x + 10) << "sprite list right of the canvas";
    EXPECT_LT(nav->Pos.y, props->Pos.y) << "cell properties below the list";
    EXPECT_LT(canvas->Pos.y + canvas->Size.y, timeline->Pos.y + 10) << "timeline below";
    EXPECT_LT(timeline->Pos.x, events->Pos.x);
    EXPECT_NEAR(timeline->Size.x / (timeline->Size.x + events->Size.x), 0.85f, 0.02f);
}

TEST_F(AnimationEditorTest, RubberBandSelectsInBothDirections) {
    AnimationEditorPane* pane = Open();
    const UiProbeItem* canvas = Probe("canvas");
    ASSERT_NE(canvas, nullptr);
    const ImVec2 o = canvas->rect.Min; // pan 0, zoom 1: image pixels from here
    // From the gap between the rows over cells 5 and 6 (x 18..30 and 34..46,
    // y 18..30), both ways; the band starts where the drag passes the drag
    // threshold, which covers the same cells here.
    const ImVec2 a(o.x + 15, o.y + 15), b(o.x + 44, o.y + 28);
    // The band ends at 44, 28, short of cell 6's far corner at 46, 30, so touching a cell is
    // enough to select it. Cells 1 and 2 end at y 14, just above the start at 15, and stay out.
    Drag(a, b, Body(), 12);
    Frame(Body());
    EXPECT_EQ(pane->selection, (std::vector<int32_t>{5, 6}));
    // The same two corners with start and end swapped: the band has to be put in order before it
    // is compared with the cells, or its width and height would be negative.
    Drag(b, a, Body(), 12);
    Frame(Body());
    EXPECT_EQ(pane->selection, (std::vector<int32_t>{5, 6}));
    // A click on empty canvas deselects.
    Click(ImVec2(o.x + 300, o.y + 200), Body());
    EXPECT_TRUE(pane->selection.empty());
}

TEST_F(AnimationEditorTest, CellListChangesEmptyTheSelection) {
    AnimationEditorPane* pane = Open();
    // Select in the list, then Find Sprites, then the "X:" field: nothing
    // refers to the old cells any more.
    Click(CentreOf("##cell2"), Body());
    // lastSelectedCell is an index into the cell list, kept beside the selection. Both must be
    // emptied when the list is rebuilt, or the "X:" field would edit whichever cell now has that
    // index.
    ASSERT_EQ(pane->lastSelectedCell, 2);
    ASSERT_NE(Probe("X:"), nullptr);
    Click(CentreOf("Find Sprites"), Body());
    EXPECT_TRUE(pane->selection.empty());
    EXPECT_EQ(pane->lastSelectedCell, -1);
    EXPECT_EQ(Probe("X:"), nullptr) << "no cell to edit";

    // Select, split, then combine.
    pane->ClickCell(7);
    pane->SplitCell(7, 50.0f, 20.0f);
    EXPECT_TRUE(pane->selection.empty());
    ASSERT_EQ(pane->sheet.cells.size(), 9u);
    EXPECT_EQ(pane->sheet.cells[7].x, 50) << "the right part, after the left";
    pane->CombineSelected(); // nothing selected: nothing happens
    EXPECT_EQ(pane->sheet.cells.size(), 9u);
    Frames(2, Body());
}

TEST_F(AnimationEditorTest, OutlinesSelectionAndHoverShowOverTheSheet) {
    AnimationEditorPane* pane = Open();
    // At zoom 4 an image pixel covers 4 x 4 screen pixels, which makes the outline and the inside
    // of a cell separate places to sample. It is set before OnCanvas is used for the mouse.
    pane->canvas.zoom = 4.0f;
    pane->ClickCell(1);
    MoveMouse(OnCanvas(pane, 40, 8)); // over cell 2, x 34..46
    Frames(2, Body());
    RenderFrame();
    ASSERT_EQ(pane->hoveredCell, 2);
    // Inside the selected cell: its sprite under the half-clear blue.
    std::array<int, 3> blend{};
    const std::array<int, 3> blue{42, 80, 156};
    // The sprite's green, 0, 255, 0, under the blue at 128 of 255 gives 21, 167, 78: for green,
    // (255 * 127 + 80 * 128) / 255 = 167.
    for (size_t i = 0; i < 3; ++i) blend[i] = (kSlotColours[1][i] * 127 + blue[i] * 128) / 255;
    const ImVec2 selected = OnCanvas(pane, 24, 8);
    EXPECT_TRUE(NearColour(PixelAt(selected.x, selected.y), blend)) << "the selected cell";
    const ImVec2 plain = OnCanvas(pane, 8, 8);
    EXPECT_TRUE(NearColour(PixelAt(plain.x, plain.y), kSlotColours[0])) << "a cell not selected";
    // A cell's edge is its sprite's edge: the inner half of the outline lies
    // on sprite pixels, black for a cell, white for the hovered one.
    const ImVec2 edge = OnCanvas(pane, 2, 8), hoveredEdge = OnCanvas(pane, 34, 8);
    // A tolerance of 48 allows for soft edges of the line and still tells black from cell 0's red,
    // and white from cell 2's blue, which differ by 255 in at least one channel.
    EXPECT_TRUE(NearColour(PixelAt(edge.x, edge.y), {0, 0, 0}, 48)) << "the outline";
    EXPECT_TRUE(NearColour(PixelAt(hoveredEdge.x, hoveredEdge.y), {255, 255, 255}, 48)) << "the hovered outline";
}

TEST_F(AnimationEditorTest, PreviewAndMagnifierFillTheirBoxes) {
    // Two sprites of 120 x 120, red and blue: drawn near their own size, a
    // box's edge shows no blur of the sprite's border.
    fake::FakeImage image;
    image.width = 256;
    image.height = 128;
    image.pixels.assign(size_t(256 * 128 * 4), 0);
    for (int y = 4; y < 124; ++y)
        for (int x = 0; x < 256; ++x)
            if ((x >= 4 && x < 124) || (x >= 132 && x < 252)) {
                uint8_t* p = &image.pixels[size_t((y * 256 + x) * 4)];
                // Red for the left sprite, blue for the right. The clip shows the left one while
                // the mouse is over the right one, so a box that drew the wrong cell shows the
                // wrong colour.
                p[x < 128 ? 0 : 2] = 255;
                p[3] = 255;
            }
    fake::Images()[5] = image;
    fake::FakeAnimation& a = fake::Animations()[5];
    // The first two numbers are the pivot, here the middle of the sprite: (4 + 124) / 2 = 64, and
    // 192 for the second.
    a.rects.push_back(FrameAnimationRect{64, 64, 4, 4, 124, 124});
    a.rects.push_back(FrameAnimationRect{192, 64, 132, 4, 252, 124});
    a.clips.push_back(fake::FakeClip{"Still", 0, {{0, 0.5f}}, {}});
    a.current = 0;
    AnimationEditorPane* pane = Open();
    const ImVec2 mouse = OnCanvas(pane, 192, 40); // over the blue sprite
    MoveMouse(mouse);
    Frames(2, Body());
    RenderFrame();
    ASSERT_EQ(pane->hoveredCell, 1);
    // The magnifier starts 10 pixels right of and below the mouse. The current frame's box starts
    // 266 left of the canvas's right edge and is 256 wide, which leaves a margin of 10.
    const struct {
        const char* name;
        ImVec2 at;
        float size;
        std::array<int, 3> colour;
    } boxes[] = {
        {"magnifier", ImVec2(mouse.x + 10, mouse.y + 10), 118, {0, 0, 255}},
        {"current frame", ImVec2(pane->canvas.position[0] + pane->canvas.size[0] - 266, pane->canvas.position[1] + 10),
         256, {255, 0, 0}},
    };
    // A square cell fills its square box to the corners.
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.name);
        // Samples sit 3 pixels inside each corner, at 3 and 115 in the box of 118. A sprite drawn
        // too small or off centre leaves at least one corner without its colour.
        const float near = 3, far = box.size - 3;
        for (const ImVec2& d : {ImVec2(near, near), ImVec2(far, near), ImVec2(near, far), ImVec2(far, far)})
            EXPECT_TRUE(NearColour(PixelAt(box.at.x + d.x, box.at.y + d.y), box.colour)) << d.x << "," << d.y;
    }
}

TEST_F(AnimationEditorTest, AReopenedEditorStaysOnTheShownFrameAndMarksItsCell) {
    OneClip(); // four frames of 0.5 s over cells 0..3
    fake::FakeAnimation& a = fake::Animations()[5];
    // Stopped before the pane opens, so that the typed time is what moves the component and the
    // time compared below does not run on.
    a.playing = false;
    AnimationEditorPane* pane = Open();
    // Scrubbed by the time field: the component has the time in the frame
    // it was typed, not a frame later.
    Click(CentreOf("##_timelineTime"), Body());
    // Ctrl+A selects the text already in the field, so that the typing replaces it instead of
    // adding to it.
    SetCtrl(true);
    PressKey(SDL_SCANCODE_A, Body());
    SetCtrl(false);
    TypeText("1.2");
    Frame(Body());
    EXPECT_FLOAT_EQ(a.time, 1.2f);
    PressKey(SDL_SCANCODE_RETURN, Body());
    // Frame 2 is shown from 1.0 to 1.5 s, and 1.2 falls in it; its rect is the third cell.
    EXPECT_EQ(pane->shownFrameCell, 2);

    // Closing takes effect in the frames that follow, after which the old pointer must not be
    // used. The check that Find gives null proves that the next Open makes a new pane and does not
    // just focus this one.
    pane->open = false;
    Frames(2, Body());
    ASSERT_EQ(AnimationEditorPane::Find(5), nullptr);
    pane = Open();
    ASSERT_NE(pane, nullptr);
    EXPECT_FLOAT_EQ(pane->timeline.editorTime, 1.2f);
    EXPECT_FLOAT_EQ(a.time, 1.2f) << "opening moved the component";
    EXPECT_EQ(pane->shownFrameCell, 2);
    RenderFrame();
    const UiProbeItem* marker = Probe("shown frame");
    const UiProbeItem* cell = Probe("##cell2");
    ASSERT_NE(marker, nullptr);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->rect.Contains(marker->rect.GetCenter())) << "Sprite Navigation marks the third cell";
    // The middle of the current frame's box: 10 of margin and half of 256 make 138 from the
    // canvas's right and top edges.
    const ImVec2 preview(pane->canvas.position[0] + pane->canvas.size[0] - 138, pane->canvas.position[1] + 138);
    EXPECT_TRUE(NearColour(PixelAt(preview.x, preview.y), kSlotColours[2])) << "the preview shows the third frame";
}

TEST_F(AnimationEditorTest, AnOpeningEditorTakesTheTimeTheComponentIsAt) {
    // Four frames of 0.5 s: a clip of 2 s.
    const struct {
        int32_t mode;
        float time, editorTime;
    } cases[] = {
        {0, 1.2f, 1.2f},
        {1, 2.7f, 0.7f}, // a loop folds its time into the clip
        {3, 9.0f, 2.0f}, // a clamped clip holds at its end
        {1, std::numeric_limits<float>::infinity(), 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " at " + std::to_string(c.time));
        // OneClip appends, so without this the rects and clips of the case before would stay in
        // the component.
        fake::Animations().erase(5);
        OneClip();
        fake::FakeAnimation& a = fake::Animations()[5];
        a.clips[0].playMode = c.mode;
        a.time = c.time;
        a.playing = false;
        AnimationEditorPane* pane = Open();
        ASSERT_NE(pane, nullptr);
        // Folding 2.7 by the clip's 2 s does not give exactly 0.7 in floats, so the times are
        // compared within a small distance.
        EXPECT_NEAR(pane->timeline.editorTime, c.editorTime, 1e-4f);
        EXPECT_NEAR(a.time, c.editorTime, 1e-4f) << "the component's frame is the one it showed";
        // Closed before the next case: an editor still open would only be focused and would not
        // take its time from the component again.
        pane->open = false;
        Frames(2, Body());
    }
}

TEST_F(AnimationEditorTest, CombineKeepsTheLastSelectedInListOrderEnlarged) {
    AnimationEditorPane* pane = Open();
    // Cell 5 is clicked first and 2 last, so that the last in list order and the last clicked are
    // different cells; the one that stays is 5.
    for (int32_t cell : {5, 1, 2}) pane->ClickCell(cell);
    pane->CombineSelected();
    ASSERT_EQ(pane->sheet.cells.size(), 6u);
    // Cell 5 (16..30 x 18..30) kept its place among the rest, now cells 0, 3, 4, (5), 6, 7.
    const SpriteCell& kept = pane->sheet.cells[3];
    // The kept cell covers all three: x from 18, cell 1's left, to 46, cell 2's right, and y from
    // 2 to 30, so 28 each way. With cells 1 and 2 gone before it, index 5 becomes 3.
    EXPECT_EQ(kept.x, 18);
    EXPECT_EQ(kept.y, 2);
    EXPECT_EQ(kept.w, 28);
    EXPECT_EQ(kept.h, 28);
    EXPECT_EQ(pane->sheet.cells[2].x, 2) << "cell 4, the second row's first";
    EXPECT_EQ(pane->sheet.cells[2].y, 18);
    EXPECT_TRUE(pane->selection.empty());
    // Selection is recorded twice, as a list of indices and as a flag in each cell, and the two
    // must be cleared together.
    for (const SpriteCell& c : pane->sheet.cells) EXPECT_EQ(c.flags & SpriteCell::kSelected, 0);
}

TEST_F(AnimationEditorTest, GridOfBadSizesKeepsTheCellsAndSaysWhy) {
    AnimationEditorPane* pane = Open();
    pane->useUniformSize = true;
    const struct {
        int32_t width, height, cw, ch;
        GridResult result;
        size_t cells; // 0: unchanged from before
    } cases[] = {
        {64, 32, 0, 0, GridResult::CellTooSmall, 0},
        {64, 32, 16, -3, GridResult::CellTooSmall, 0},
        {100, 50, 32, 32, GridResult::Done, 8},
        {4000, 4000, 1, 1, GridResult::TooManyCells, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cw) + "x" + std::to_string(c.ch));
        pane->sheet.width = c.width;
        pane->sheet.height = c.height;
        // Three blank cells, a number none of the grids gives, so a refused grid is known by the
        // count still being 3.
        pane->sheet.cells = std::vector<SpriteCell>(3);
        pane->ClickCell(1);
        pane->cellSize[0] = c.cw;
        pane->cellSize[1] = c.ch;
        pane->RecalculateSheet();
        EXPECT_EQ(pane->gridResult, c.result);
        EXPECT_EQ(pane->sheet.cells.size(), c.cells ? c.cells : 3u);
        if (c.cells) {
            // Columns and rows are rounded up: 100 / 32 needs 4 columns and 50 / 32 needs 2 rows,
            // 8 cells in all. The last column keeps its full width and so ends at 4 * 32 = 128,
            // past the sheet's 100.
            EXPECT_EQ(pane->sheet.cells.back().x + pane->sheet.cells.back().w, 128);
            EXPECT_TRUE(pane->selection.empty());
        }
    }
    pane->sheet.width = 64;
    pane->sheet.height = 32;
    // The last case left the sizes at 1 x 1, which are allowed, so one is made bad again for the
    // message to show in the drawn pane.
    pane->cellSize[0] = 0;
    pane->RecalculateSheet();
    Frames(2, Body());
    EXPECT_NE(Probe("Cell size must be at least 1 x 1."), nullptr);
}

TEST_F(AnimationEditorTest, CellsDroppedWithoutClipsOpenAddClipAndBecomeItsFrames) {
    AnimationEditorPane* pane = Open();
    Click(CentreOf("##cell0"), Body());
    // ClickCell adds to the selection begun by the click on cell 0. The drag then starts on one
    // cell of the four and has to carry them all.
    for (int32_t cell : {1, 2, 3}) pane->ClickCell(cell);
    Frames(2, Body()); // the list scrolls to the last one
    ASSERT_EQ(pane->selection.size(), 4u);
    ImGuiWindow* timeline = Window(pane->InnerTitle("Timeline"));
    ASSERT_NE(timeline, nullptr);
    const ImVec2 target(timeline->Pos.x + timeline->Size.x * 0.5f, timeline->Pos.y + timeline->Size.y * 0.6f);
    Drag(CentreOf("##cell3"), target, Body(), 8);
    Frames(2, Body());
    ASSERT_NE(Probe("##_animName"), nullptr) << "\"Add Clip\" is open";
    // There is no clip to take the cells yet, so the flag remembers that they are to be added once
    // the dialog has made one. It is cleared when that is done, or the next clip would take cells
    // nobody dropped.
    EXPECT_TRUE(AnimationEditorPane::addAfterCreate);
    Click(CentreOf("##_animName"), Body());
    TypeText("Run");
    Frames(2, Body());
    Click(CentreOf("OK"), Body());
    Frames(2, Body());
    const fake::FakeAnimation& a = fake::Animations()[5];
    ASSERT_EQ(a.clips.size(), 1u);
    EXPECT_EQ(a.clips[0].name, "Run");
    ASSERT_EQ(a.clips[0].frames.size(), 4u);
    EXPECT_EQ(a.rects.size(), 4u);
    // Cell 3 starts at 3 * 16 + 2 = 50 and ends at 62, which also gives the pivot of 56 checked
    // below.
    EXPECT_FLOAT_EQ(a.rects[3].minX, 50.0f);
    // Each pivot starts at its cell's centre, in the sheet's pixels: the
    // frame then shows centred on its object.
    for (const FrameAnimationRect& r : a.rects) {
        EXPECT_FLOAT_EQ(r.pivotX, (r.minX + r.maxX) * 0.5f) << r.minX;
        EXPECT_FLOAT_EQ(r.pivotY, (r.minY + r.maxY) * 0.5f) << r.minX;
    }
    EXPECT_FLOAT_EQ(a.rects[3].pivotX, 56.0f);
    EXPECT_FLOAT_EQ(a.clips[0].frames[0].second, 0.66f);
    EXPECT_FALSE(AnimationEditorPane::addAfterCreate);
    ASSERT_EQ(pane->timeline.tracks.size(), 1u);
    EXPECT_EQ(pane->timeline.tracks[0].channels[TimelineChannel::kSprites].keys.size(), 4u);
}

TEST_F(AnimationEditorTest, AddClipTakesANameTypedAtOnceEnterMakesItEscapeDrops) {
    // No click on the name field: it has the keys as the dialog opens.
    const struct {
        int key;
        size_t clips;
    } rows[] = {{SDL_SCANCODE_ESCAPE, 0u}, {SDL_SCANCODE_RETURN, 1u}};
    AnimationEditorPane* pane = Open();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        ClickLabel("Add New Clip", Body());
        ASSERT_NE(Probe("##_animName"), nullptr) << "\"Add Clip\" is open";
        TypeText("Run");
        Frames(2, Body());
        // Escape comes first and must leave no clip, so the single clip found after Return can
        // come only from the second round.
        PressKey(row.key, Body());
        Frames(2, Body());
        EXPECT_EQ(Probe("##_animName"), nullptr) << "the dialog closed";
        const fake::FakeAnimation& a = fake::Animations()[5];
        ASSERT_EQ(a.clips.size(), row.clips);
        if (row.clips) {
            EXPECT_EQ(a.clips[0].name, "Run");
        }
    }
    EXPECT_EQ(pane->currentClip, 0);
}

TEST_F(AnimationEditorTest, NumbersTypedPastAFloatAreRefusedAndTheFieldKept) {
    AnimationEditorPane* pane = Open();
    ClickLabel("Add New Clip", Body());
    ASSERT_NE(Probe("##_defframetime"), nullptr);
    Click(CentreOf("##_defframetime"), Body());
    SetCtrl(true);
    PressKey(SDL_SCANCODE_A, Body());
    SetCtrl(false);
    // Far past the largest float, so it would be read as infinity. The value is checked while the
    // field is still being edited and again after the dialog has gone, since either moment could
    // store it.
    TypeText("1e999");
    Frames(2, Body());
    EXPECT_FLOAT_EQ(pane->defaultFrameTime, 0.66f) << "the frame time held before the typing";
    PressKey(SDL_SCANCODE_ESCAPE, Body());
    Frames(2, Body());
    EXPECT_FLOAT_EQ(pane->defaultFrameTime, 0.66f);
}

TEST_F(AnimationEditorTest, DuplicateCopiesAndDeletingTheOnlyClipEmptiesTheComponent) {
    OneClip();
    // A mode other than the default 0, so that the copy shows whether the mode was carried over.
    fake::Animations()[5].clips[0].playMode = 2;
    AnimationEditorPane* pane = Open();
    ASSERT_EQ(pane->currentClip, 0);
    pane->DuplicateClip("Copy");
    fake::FakeAnimation& a = fake::Animations()[5];
    ASSERT_EQ(a.clips.size(), 2u);
    EXPECT_EQ(a.clips[1].frames, a.clips[0].frames);
    EXPECT_EQ(a.clips[1].playMode, 2);
    EXPECT_EQ(pane->currentClip, 1);
    // The duplicate became the current clip, so it is the one deleted, and the current index falls
    // back from 1 to 0. The rects go only with the second deletion, when no clip is left to use
    // them.
    pane->DeleteClip();
    EXPECT_EQ(a.clips.size(), 1u);
    EXPECT_EQ(pane->currentClip, 0);
    EXPECT_FALSE(a.playing) << "played then stopped";
    pane->DeleteClip();
    EXPECT_TRUE(a.clips.empty());
    EXPECT_TRUE(a.rects.empty()) << "rects go with the only clip";
    EXPECT_TRUE(pane->timeline.tracks.empty());
    Frames(2, Body());
}

TEST_F(AnimationEditorTest, LengthAndApplyToAll) {
    OneClip();
    fake::Animations()[5].clips[0].frames[2].second = 1.5f;
    AnimationEditorPane* pane = Open();
    pane->timeline.selectedChannel = TimelineChannel::kSprites;
    pane->timeline.selectedKey = 2;
    // Zero, a negative length and NaN all end at the least length, 0.01. NaN needs care, as it
    // compares false with everything and slips past a plain test for "less than".
    for (float v : {0.0f, -4.0f, std::numeric_limits<float>::quiet_NaN()}) {
        pane->SetSelectedLength(v);
        EXPECT_FLOAT_EQ(pane->timeline.SelectedKey()->duration, 0.01f) << v;
    }
    pane->SetSelectedLength(0.25f);
    pane->ApplyToAll();
    Frame(Body()); // the write-back passes them on
    for (const auto& f : fake::Animations()[5].clips[0].frames) EXPECT_FLOAT_EQ(f.second, 0.25f);
    // Four frames of 0.25 s. The 1.5 s given to one frame at the start must be gone from the sum.
    EXPECT_FLOAT_EQ(pane->timeline.clipLength, 1.0f);
    EXPECT_FLOAT_EQ(pane->timeline.viewScale, 0.5f);
    EXPECT_EQ(fake::Count("FrameAnimation_set_frame_duration(refused"), 0);
}

TEST_F(AnimationEditorTest, TimeFollowAndDurationsStayFinite) {
    // Ping pong over four 0.5 s frames: the period is 2 x 2 - 0.5 - 0.5 = 3;
    // on the way back the end frames are not shown twice.
    const struct {
        int32_t mode;
        float time, length, first, last, editor, expected;
    } cases[] = {
        {0, 2.5f, 2.0f, 0.5f, 0.5f, 0, 0.5f},
        {1, 4.25f, 2.0f, 0.5f, 0.5f, 0, 0.25f},
        {2, 1.0f, 2.0f, 0.5f, 0.5f, 0, 1.0f},
        {2, 2.0f, 2.0f, 0.5f, 0.5f, 0, 2.0f},
        {2, 2.5f, 2.0f, 0.5f, 0.5f, 0, 1.0f},  // on the way back
        {2, 3.25f, 2.0f, 0.5f, 0.5f, 0, 0.25f}, // the next period
        {3, 9.0f, 2.0f, 0.5f, 0.5f, 0.7f, 0.7f},
        {0, 1.0f, 0.0f, 0, 0, 0, 0.0f},
        {2, 1.0f, 0.5f, 0.5f, 0.5f, 0, 0.0f}, // one frame: a period of 0
        {1, std::numeric_limits<float>::quiet_NaN(), 2.0f, 0.5f, 0.5f, 0, 0.0f},
    };
    for (const auto& c : cases) {
        // In the ping pong case at 2.5 s, the way back begins at the last frame's start, 2 - 0.5 =
        // 1.5, and 0.5 s has passed since the turn at 2, which gives 1.0. At 3.25 one period of 3
        // is taken off. A length or period of 0 gives 0, where a remainder by it would be NaN.
        const float got = AnimationEditorPane::FollowTime(c.mode, c.time, c.length, c.first, c.last, c.editor);
        EXPECT_FLOAT_EQ(got, c.expected) << c.mode << " " << c.time;
    }
    // "Add Clip" without selected cells leaves the view width as it was.
    AnimationEditorPane* pane = Open();
    const float before = pane->timeline.viewTarget[0];
    pane->AddClip("Empty");
    EXPECT_EQ(pane->timeline.viewTarget[0], before);
    EXPECT_FLOAT_EQ(pane->timeline.viewScale, 1.32f);
    // Draws the pane with a clip of no frames, whose length is 0: a time worked out from it must
    // not reach the component as something it refuses.
    Frames(3, Body());
    EXPECT_EQ(fake::Count("FrameAnimation_set_time(refused"), 0);
    EXPECT_EQ(fake::Count("FrameAnimation_set_frame_duration(refused"), 0);
}

TEST_F(AnimationEditorTest, TimelineRowsRulerAndRemove) {
    OneClip();
    // A length unlike its neighbours makes this key recognisable: 0.66 s is drawn 75.24 wide,
    // which is 114 pixels a second, and removing it changes the clip's length by its own amount.
    fake::Animations()[5].clips[0].frames[1].second = 0.66f;
    fake::Animations()[5].clips[0].events.push_back(fake::FakeEvent{0.25f, uint64_t(-1), "", 1});
    AnimationEditorPane* pane = Open();
    fake::Animations()[5].playing = false;
    pane->timeline.viewTarget[1] = 20; // rows that fit the test screen
    pane->timeline.viewTarget[3] = -30;
    // The view moves towards its target over several frames, so the positions of keys and labels
    // are read once it has come to rest.
    Frames(30, Body()); // the view settles
    const UiProbeItem* events = Probe("Events");
    const UiProbeItem* sprites = Probe("Sprites");
    ASSERT_NE(events, nullptr);
    ASSERT_NE(sprites, nullptr);
    EXPECT_LT(events->rect.Min.y, sprites->rect.Min.y) << "\"Events\" lies above \"Sprites\"";
    const UiProbeItem* key = Probe("Sprites#1");
    ASSERT_NE(key, nullptr);
    EXPECT_NEAR(key->rect.GetWidth(), 75.24f, 0.01f);
    for (const char* label : {"0.000000", "1.000000", "2.000000"}) EXPECT_NE(Probe(label), nullptr) << label;
    const UiProbeItem* eventKey = Probe("Events#0");
    ASSERT_NE(eventKey, nullptr);
    EXPECT_LT(eventKey->rect.Min.y, key->rect.Min.y);

    // "Remove" on the second sprite key: gone in that frame, the clip shorter.
    Click(key->rect.GetCenter(), Body(), 1);
    ASSERT_NE(Probe("Remove"), nullptr);
    // The click is spelled out so that exactly one frame is drawn after the button is let go: the
    // key has to be gone by the end of that frame, from the component and from the timeline alike.
    MoveMouse(CentreOf("Remove"));
    Frame(Body());
    MouseDown();
    Frame(Body());
    MouseUp();
    Frame(Body());
    // The numbers are the object, the clip and the frame. A count of 1 also catches a removal that
    // runs twice, which would take the following frame too.
    EXPECT_EQ(fake::Count("FrameAnimation_sequence_removeFrame(5, 0, 1)"), 1);
    EXPECT_EQ(fake::Animations()[5].clips[0].frames.size(), 3u);
    // 0.5 + 0.66 + 0.5 + 0.5 = 2.16 s before, and 1.5 s without the second frame.
    EXPECT_FLOAT_EQ(pane->timeline.clipLength, 1.5f);
    EXPECT_EQ(pane->timeline.tracks[0].channels[TimelineChannel::kSprites].keys.size(), 3u);
}

TEST_F(AnimationEditorTest, ActionLibraryEventsShowTheirLibraryChoice) {
    OneClip();
    fake::FakeClip& clip = fake::Animations()[5].clips[0];
    clip.events.push_back(fake::FakeEvent{0.25f, 5, "", 0});
    clip.events.push_back(fake::FakeEvent{0.5f, 5, "Close", 1});
    fake::Recorded().actionLibraryNames = {"Open", "Close"};
    AnimationEditorPane* pane = Open();
    const struct {
        int32_t event;
        int library;
    } cases[] = {{0, 0}, {1, 1}};
    for (const auto& c : cases) {
        pane->timeline.selectedChannel = TimelineChannel::kEvents;
        pane->timeline.selectedKey = c.event;
        // The calls are cleared for each event, or the look-up made for one would be counted for
        // another.
        fake::Recorded().calls.clear();
        Frames(2, Body());
        // "Close" is looked up while the second event is selected and not while the first is. The
        // test is for more than none, since two frames are drawn and each may ask.
        EXPECT_EQ(fake::Count("ActionLibrary_find_sequence(5, Close)") > 0, c.library == 1) << c.event;
    }
}

} // namespace

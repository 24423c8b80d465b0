// The stage overlays of an editor scene: ruler, grid and screen outline; the
// bounds grips driven through the selection tool's real drags; the mouse
// square. Asserted on the processors' items and the draw list's vertices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "StageWorld.h"
#include "editor/core/StageCommands.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/BoundsEditorProcessor.h"
#include "engine/scene/DebugRenderMousePositionProcessor.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/RulerProcessor.h"

namespace PL::test {
namespace {

// Searches the scene's phases in order and returns the first live processor whose name matches, or
// null when none does. The cast to T is unchecked, so the name passed must belong to a processor
// of type T.
template <class T>
T* FindProcessor(const Handle<Scene>& scene, const char* name) {
    // Phases are numbered from 1, so the last one is kPhaseCount itself and the bound is
    // inclusive.
    for (int32_t phase = 1; phase <= Scene::kPhaseCount; ++phase) {
        const Scene::ProcessorList* list = scene->GetPhaseProcessors(phase);
        if (!list) continue;
        for (const auto& p : *list)
            if (p.IsValid() && std::strcmp(p->GetName(), name) == 0) return static_cast<T*>(p.Get());
    }
    return nullptr;
}

// The quads of a mesh, each as its box.
struct Box {
    float minX, minY, maxX, maxY;
    float CentreX() const { return (minX + maxX) / 2.0f; }
    float CentreY() const { return (minY + maxY) / 2.0f; }
};
// Turns a run of the shared vertex buffer into boxes, taking six vertices (two triangles) per
// quad. With first 30 and count 12 it reads vertices 30 to 35 and 36 to 41; a remainder of fewer
// than six is dropped. A first of -1, the mark of an item that is not drawn, must not come in with
// a count of six or more, as the reads would start before the buffer.
std::vector<Box> Boxes(const RenderContext& context, int32_t first, int32_t count) {
    std::vector<Box> boxes;
    const RenderVertex* v = context.GetVertexData();
    for (int32_t q = first; q + 6 <= first + count; q += 6) {
        // The box starts inside out, so the first vertex sets all four sides whatever its
        // coordinates.
        Box b{1e30f, 1e30f, -1e30f, -1e30f};
        for (int32_t k = q; k < q + 6; ++k) {
            b.minX = std::min(b.minX, v[k].x);
            b.maxX = std::max(b.maxX, v[k].x);
            b.minY = std::min(b.minY, v[k].y);
            b.maxY = std::max(b.maxY, v[k].y);
        }
        boxes.push_back(b);
    }
    return boxes;
}

// Fixes the window size, ruling, zoom and camera, so that the tests can give tick and label
// positions as plain window numbers, and reads the ruler's meshes back as boxes.
class RulerTest : public StageWorld {
protected:
    void SetUp() override {
        StageWorld::SetUp();
        root->device->SetWindowSize({1280, 720});
        root->project->originLocation = 0;
        root->project->rulerUnits = 100;
        root->project->gridUnits = 64;
        root->project->showRulers = 1;
        root->project->showGrid = 0;
        // At zoom 1 a world unit is one window pixel. The camera shift below mixes the two
        // measures and is right only at this zoom.
        camera->SetZoom(1.0f);
        // World x = 0 at window x = 40.
        const Vec2 s = camera->WorldToScreen({0, 0});
        // Moving the camera right moves the world left by as much. If world 0 showed at window x
        // 640, the camera would move by 600 and world 0 would land at 40.
        camera->SetPosition(camera->GetPosition() + Vec2{s.x - 40.0f, 0.0f});
        ruler = FindProcessor<RulerProcessor>(scene, "RulerProcessor");
        // An ASSERT in SetUp keeps the test body from running, so no test has to check the pointer
        // again.
        ASSERT_NE(ruler, nullptr);
        ASSERT_TRUE(ruler->font.IsValid()) << "the editor's stage font";
    }
    const RenderContext& Context() const { return *root->renderContext; }
    // Window x of each horizontal tick with its length.
    std::vector<std::pair<float, float>> HorizontalTicks() const {
        const DrawItem& item = ruler->items[RulerProcessor::kHorizontalTicks];
        std::vector<std::pair<float, float>> ticks;
        // An item with no mesh gives an empty list, which TickAt reports as length 0.
        if (item.firstVertex < 0) return ticks;
        for (const Box& b : Boxes(Context(), item.firstVertex, item.vertexCount))
            ticks.push_back({b.CentreX(), b.maxY - b.minY});
        std::sort(ticks.begin(), ticks.end());
        return ticks;
    }
    // Returns the length of the tick centred within 0.01 of window x, or 0 when there is none, so
    // comparing with 0 asks whether a tick exists. If two ticks had exactly the same centre, the
    // sorted list would give the shorter one.
    float TickAt(float x) const {
        for (auto [at, length] : HorizontalTicks())
            if (std::fabs(at - x) < 0.01f) return length;
        return 0.0f;
    }
    // Collects the sort keys of the ruler's own items, told from the rest of the stage by their
    // range. The order of StageItems is kept, so comparing with a list checks order as well as
    // content.
    std::vector<int32_t> SubmittedKeys() const {
        std::vector<int32_t> keys;
        for (const DrawItem& item : StageItems())
            if (item.sortKey >= 2100000000) keys.push_back(item.sortKey);
        return keys;
    }
    RulerProcessor* ruler = nullptr;
};

TEST_F(RulerTest, TicksAndLabelsByZoom) {
    Frame(0);
    // 20-unit ticks at every 100, 10-unit at 50, 5-unit every 10 (window x = world x + 40).
    EXPECT_NEAR(TickAt(40), 20.0f, 0.6f);
    EXPECT_NEAR(TickAt(140), 20.0f, 0.6f);
    EXPECT_NEAR(TickAt(90), 10.0f, 0.6f);
    EXPECT_NEAR(TickAt(50), 5.0f, 0.6f);
    EXPECT_NEAR(TickAt(30), 5.0f, 0.6f) << "world -10";
    // Window 45 is world 5, halfway between two of the finest ticks.
    EXPECT_EQ(TickAt(45), 0.0f);

    // Labels: "0" starts near window (43, 707.5), "100" near (143, 707.5).
    const DrawItem& labels = ruler->items[RulerProcessor::kHorizontalLabels];
    // Without a mesh, firstVertex would be -1 and must not reach Boxes, hence an ASSERT and not an
    // EXPECT.
    ASSERT_GE(labels.firstVertex, 0);
    std::vector<Box> glyphs = Boxes(Context(), labels.firstVertex, labels.vertexCount);
    // True when some glyph starts between half a unit left and three units right of x and crosses
    // the strip from 706.5 to 709.5 in y. Only the left edge is matched, so the width of the
    // digits does not matter.
    auto glyphNear = [&](float x) {
        for (const Box& g : glyphs)
            if (g.minX >= x - 0.5f && g.minX <= x + 3.0f && g.minY < 707.5f + 2.0f && g.maxY > 707.5f - 1.0f)
                return true;
        return false;
    };
    // World 0 stands at window 40 and world 100 at 140; each label begins three units to the right
    // of its tick.
    EXPECT_TRUE(glyphNear(43.0f));
    EXPECT_TRUE(glyphNear(143.0f));

    struct Case {
        float zoom;
        bool fives, tens, labels;
    };
    // What stays depends on the spacing in the window. At 0.4 the ticks every 10 world units would
    // be 4 pixels apart and go, while those at 50 are 20 apart and stay. At 0.2 the ones at 50 are
    // down to 10 pixels and go too. At 0.1 the hundreds are 10 pixels apart and lose their labels,
    // but keep their ticks.
    for (const Case c : {Case{0.4f, false, true, true}, Case{0.2f, false, false, true}, Case{0.1f, false, false, false}}) {
        camera->SetZoom(c.zoom);
        Frame(0);
        // The offset of 40 holds only at zoom 1, so the window positions are asked of the camera
        // again after each change of zoom.
        const Vec2 zero = camera->WorldToScreen({0, 0}), fifty = camera->WorldToScreen({50, 0});
        const Vec2 ten = camera->WorldToScreen({10, 0});
        EXPECT_NEAR(TickAt(zero.x), 20.0f, 0.6f) << c.zoom;
        // The flags are named for tick lengths, not for spacing: tens stands for the 10-unit ticks
        // at world 50, fives for the 5-unit ticks at every 10.
        EXPECT_EQ(TickAt(fifty.x) > 0.0f, c.tens) << c.zoom;
        EXPECT_EQ(TickAt(ten.x) > 0.0f, c.fives) << c.zoom;
        EXPECT_EQ(ruler->items[RulerProcessor::kHorizontalLabels].firstVertex >= 0, c.labels) << c.zoom;
    }
}

TEST_F(RulerTest, OnTheEdgeNothingAndNegativeLabelsRunLeftOnTheVerticalRuler) {
    // World x = 0 exactly on the window's left edge: no tick, no label there.
    const Vec2 s = camera->WorldToScreen({0, 0});
    // World 0 is at window x 40 after SetUp, so this shift of 40 takes it to exactly 0 and world
    // 100 to window 100.
    camera->SetPosition(camera->GetPosition() + Vec2{s.x, 0.0f});
    Frame(0);
    EXPECT_EQ(TickAt(0.0f), 0.0f);
    EXPECT_NEAR(TickAt(100.0f), 20.0f, 0.6f);

    // Vertical ruler: the labels of negative values carry "-", and every
    // label ends at its point: its glyphs lie left of x = 25 - 12.5 + glyph width.
    const Vec2 origin = camera->WorldToScreen({0, 0});
    // Brings world y = 0 to window y 360, the middle of the 720 high window, so that the vertical
    // ruler shows negative as well as positive values.
    camera->SetPosition(camera->GetPosition() + Vec2{0.0f, origin.y - 360.0f});
    Frame(0);
    const DrawItem& labels = ruler->items[RulerProcessor::kVerticalLabels];
    ASSERT_GE(labels.firstVertex, 0);
    const std::vector<Box> glyphs = Boxes(Context(), labels.firstVertex, labels.vertexCount);
    // Holds the right edge that lies furthest right among the glyphs, not a glyph's width.
    float widest = 0.0f;
    for (const Box& g : glyphs) widest = std::max(widest, g.maxX);
    EXPECT_LT(widest, 12.5f + 11.0f) << "the last digit starts at the label point";
    // "-100" at world y = -100 (window y 260 + 3): four glyphs on one line, the
    // leftmost furthest from the point.
    std::vector<Box> line;
    // Keeps the glyphs that cross the strip from 262 to 267. The neighbouring labels are 100 units
    // away at this zoom, so none of them can slip in.
    for (const Box& g : glyphs)
        if (g.minY < 263.0f + 4.0f && g.maxY > 263.0f - 1.0f) line.push_back(g);
    // The minus sign and three digits. A label without its sign would give three.
    EXPECT_EQ(line.size(), 4u);
}

// Goes through the grid's geometry, the submitted order, the mesh cache and the two switches on
// one scene. The steps build on each other: the rebuild counts and the final switching assume the
// state left by the checks before them.
TEST_F(RulerTest, GridLinesSortKeysCachingAndSwitches) {
    root->project->showGrid = 1;
    root->project->originLocation = 0;
    Frame(0);
    const DrawItem& grid = ruler->items[RulerProcessor::kGrid];
    ASSERT_GE(grid.firstVertex, 0);
    const std::vector<Box> lines = Boxes(Context(), grid.firstVertex, grid.vertexCount);
    int columns = 0, rows = 0;
    // The conditional picks which counter to raise: a box taller than wide is part of a column,
    // any other part of a row.
    for (const Box& b : lines) (b.maxY - b.minY > b.maxX - b.minX ? columns : rows)++;
    // Columns stand at 0, 64 and so on up to 1024, which makes 17. The 13 rows enclose 12 gaps of
    // 64, or 768 units. Every line is drawn as two segments, hence the factor of 2.
    EXPECT_EQ(columns, 2 * 17);
    EXPECT_EQ(rows, 2 * 13);
    std::vector<float> xs;
    for (const Box& b : lines)
        if (b.maxY - b.minY > b.maxX - b.minX) xs.push_back(b.CentreX());
    std::sort(xs.begin(), xs.end());
    EXPECT_NEAR(xs[0], 0.0f, 1e-3f);
    EXPECT_NEAR(xs[1], 0.5f, 1e-3f) << "two segments half a unit apart";
    // The last column is at 1024, and its second segment half a unit further.
    EXPECT_NEAR(xs.back(), 1024.5f, 1e-3f);

    // Order and camera flags.
    EXPECT_EQ(SubmittedKeys(), (std::vector<int32_t>{2100000001, 2100000002, 2100000006, 2100000006, 2100000008,
                                                     2100000008, 2100000012, 2100000012}));
    for (const DrawItem& item : StageItems()) {
        if (item.sortKey < 2100000000) continue;
        // The grid and the outline are built in world units and must move and scale with the
        // camera. The items above them are built in window units, so they have to ignore both its
        // zoom and its offset.
        const bool world = item.sortKey <= 2100000002;
        EXPECT_EQ(item.ignoreCameraZoom, world ? 0 : 1) << item.sortKey;
        EXPECT_EQ(item.ignoreCameraOffset, world ? 0 : 1) << item.sortKey;
    }

    // Caching: a frame without change rebuilds nothing; a move rebuilds at once.
    const int32_t built = ruler->rebuildCount;
    Frame(0);
    EXPECT_EQ(ruler->rebuildCount, built);
    EXPECT_EQ(SubmittedKeys().size(), 8u) << "the cached items are submitted";
    camera->SetPosition(camera->GetPosition() + Vec2{3, 0});
    Frame(0);
    // The count goes up by one for a whole rebuild, not once for each mesh.
    EXPECT_EQ(ruler->rebuildCount, built + 1);
    camera->SetZoom(1.5f);
    Frame(0);
    EXPECT_EQ(ruler->rebuildCount, built + 2);

    // The outline follows the design size.
    const int32_t outlineStart = ruler->items[RulerProcessor::kOutline].firstVertex;
    const std::vector<Box> before = Boxes(Context(), outlineStart, ruler->items[RulerProcessor::kOutline].vertexCount);
    // Neither the camera nor the switches change here, so the ruler has to notice the new design
    // size by itself.
    root->project->SetScreenSize(800, 600);
    Frame(0);
    const DrawItem& outline = ruler->items[RulerProcessor::kOutline];
    float maxX = 0.0f;
    for (const Box& b : Boxes(Context(), outline.firstVertex, outline.vertexCount)) maxX = std::max(maxX, b.maxX);
    // The outline is centred on the design's edge and two units wide here, so its outer side is at
    // about 801; the tolerance leaves room for that.
    EXPECT_NEAR(maxX, 800.0f, 1.5f);
    (void)before;

    // Both off: every ruler and grid mesh freed once, the outline still drawn.
    root->project->showGrid = 0;
    root->project->showRulers = 0;
    Frame(0);
    // Items and owners share their index. Both sides are checked: the item has forgotten its mesh,
    // and the render context no longer holds one under the owner's id.
    for (int32_t i = 0; i < RulerProcessor::kItemCount; ++i) {
        if (i == RulerProcessor::kOutline) continue;
        EXPECT_EQ(ruler->items[i].firstVertex, -1) << i;
        EXPECT_EQ(Context().GetMeshStart(ruler->owners[i].GetId()), -1) << i;
    }
    EXPECT_EQ(SubmittedKeys(), std::vector<int32_t>{2100000002});
    // Switching back on must build the freed meshes again, although the camera has not moved
    // since.
    root->project->showRulers = 1;
    Frame(0);
    EXPECT_GE(ruler->items[RulerProcessor::kHorizontalTicks].firstVertex, 0);
}

// The design screen's outline is two world units wide, and never less than a
// stage pixel: down to the smallest zoom, that of the largest design, the
// whole design's edge shows.
TEST_F(RulerTest, TheScreenOutlineStaysAPixelWideDownToTheSmallestZoom) {
    for (const int32_t side : {1024, 16384}) {
        // The design keeps the proportion 4 to 3, so the larger one is 16384 by 12288.
        root->project->SetScreenSize(float(side), float(side) * 0.75f);
        // The smallest zoom depends on the design size. The list is built anew for each design,
        // after SetScreenSize, so its last entry is the floor of the design in hand.
        for (const float zoom : {2.0f, 1.0f, 0.5f, 0.1f, camera->GetMinStageZoom()}) {
            SCOPED_TRACE(std::to_string(side) + " at " + std::to_string(zoom));
            camera->SetStageZoom(zoom);
            camera->ResetPosition();
            Frame(0);
            const DrawItem& outline = ruler->items[RulerProcessor::kOutline];
            ASSERT_GE(outline.firstVertex, 0);
            const std::vector<Box> edges = Boxes(Context(), outline.firstVertex, outline.vertexCount);
            ASSERT_FALSE(edges.empty());
            // A stage pixel covers 1 / zoom world units. At zoom 0.1 that is 10, so the outline
            // must be 10 wide; at zoom 0.5 and above a pixel covers at most 2 units and the fixed
            // width of 2 holds.
            const float width = std::max(2.0f, 1.0f / camera->GetZoom());
            float minX = 1e30f, maxX = -1e30f;
            for (const Box& b : edges) {
                // An edge may run either way, so its shorter side is the line's width. The
                // tolerance grows with the width, since at the smallest zooms the width is many
                // units.
                EXPECT_NEAR(std::min(b.maxX - b.minX, b.maxY - b.minY), width, 1e-3f * width);
                minX = std::min(minX, b.minX);
                maxX = std::max(maxX, b.maxX);
            }
            // The line straddles the design's edge, with half its width outside at each end. A
            // design 1024 wide at zoom 0.1 therefore measures 1034 from side to side.
            EXPECT_NEAR(maxX - minX, float(side) + width, 1e-3f * float(side));
        }
    }
    // The loops end on the larger design at its smallest zoom, so the camera still holds that
    // floor: 240 over the design height of 12288, about 0.0195.
    EXPECT_EQ(camera->GetZoom(), 240.0f / 12288.0f) << "the largest design's floor";
}

TEST_F(RulerTest, CentreOriginPlacesGridLinesAboutTheScreenCentre) {
    root->project->showGrid = 1;
    root->project->SetOriginLocation(1);
    Frame(0);
    const DrawItem& grid = ruler->items[RulerProcessor::kGrid];
    ASSERT_GE(grid.firstVertex, 0);
    const Vec2 centre = root->device->GetScreenCenter();
    bool centreColumn = false;
    // Each column is two segments half a unit apart, so one of them has to match the centre
    // rounded up to a whole unit for the test to pass.
    for (const Box& b : Boxes(Context(), grid.firstVertex, grid.vertexCount))
        if (b.maxY - b.minY > b.maxX - b.minX && std::fabs(b.CentreX() - std::ceil(centre.x)) < 1e-3f)
            centreColumn = true;
    EXPECT_TRUE(centreColumn);
}

// A step of 0 or less would never carry a loop to the far edge, so it counts as a result that each
// frame returns at all. The last case also shows the grid coming back after two frames without it.
TEST_F(RulerTest, DegenerateUnitsEndAndFollowTheRuling) {
    root->project->showGrid = 1;
    struct Case {
        int32_t ruler, grid;
        bool gridDrawn;
    };
    for (const Case c : {Case{5, 0, false}, Case{0, -8, false}, Case{-3, 64, true}}) {
        root->project->rulerUnits = c.ruler;
        root->project->gridUnits = c.grid;
        Frame(0);
        // Units below 10 draw as 10: a 20-unit tick at world 10.
        EXPECT_NEAR(TickAt(camera->WorldToScreen({10, 0}).x), 20.0f, 0.6f) << c.ruler;
        EXPECT_EQ(ruler->items[RulerProcessor::kGrid].firstVertex >= 0, c.gridDrawn) << c.grid;
    }
}

TEST_F(RulerTest, TicksFollowTheCameraFarFromTheOrigin) {
    camera->SetPosition(camera->GetPosition() + Vec2{50000, 30000});
    Frame(0);
    // Finds the multiple of 100 nearest to the window's middle: a world x of 50123 there would
    // give 50100. Its window position is then asked of the camera, so the check does not depend on
    // where the shift has left the view.
    const float x = camera->WorldToScreen({std::round(camera->ScreenToWorld({640, 0}).x / 100) * 100, 0}).x;
    EXPECT_NEAR(TickAt(x), 20.0f, 0.6f) << "a 100 multiple near the window's middle";
    EXPECT_GE(ruler->items[RulerProcessor::kHorizontalLabels].firstVertex, 0);
    EXPECT_GE(ruler->items[RulerProcessor::kVerticalTicks].firstVertex, 0);
}

TEST_F(RulerTest, WithoutAFontNoLabelsAndTheRestDraws) {
    ruler->font.Reset();
    // The small move forces a rebuild in the next frame, so the result cannot come from meshes
    // cached while the font was there.
    camera->SetPosition(camera->GetPosition() + Vec2{1, 0});
    Frame(0);
    EXPECT_EQ(ruler->items[RulerProcessor::kHorizontalLabels].firstVertex, -1);
    EXPECT_EQ(ruler->items[RulerProcessor::kVerticalLabels].firstVertex, -1);
    // Compared with the full list, the label pair is gone for want of a font, and the grid because
    // SetUp leaves it switched off.
    EXPECT_EQ(SubmittedKeys(), (std::vector<int32_t>{2100000002, 2100000006, 2100000006, 2100000008, 2100000008}));
}

// ---- Bounds editor ----

class BoundsEditorTest : public StageWorld {
protected:
    void SetUp() override {
        StageWorld::SetUp();
        bounds = FindProcessor<BoundsEditorProcessor>(scene, "BoundsEditorProcessor");
        ASSERT_NE(bounds, nullptr);
    }
    // Makes an object in the scene with the given outline, whose points are relative to the
    // position at. The kind decides what a dragged grip does: in the tests below 1 moves a single
    // point, 2 keeps a rectangle, and 3 and 4 change the scale and leave the points.
    Handle<GameObject> Shape(int32_t kind, const PointList& points, Vec2 at = {}) {
        Handle<GameObject> object = NewObject<GameObject>(scene->GetPool());
        object->SetBoundsPoints(points);
        object->AddComponent<RenderBoundsComponent>()->kind = kind;
        object->SetWorldPosition(at);
        scene->AddObject(object);
        return object;
    }
    // Press on grip j, drag it to the point, release: the selection tool's way.
    void DragGrip(size_t j, Vec2 to, uint64_t keys = 0) {
        // The grips are placed during a frame, so one has to run after the selection changes and
        // before their positions are read.
        Frame(keys);
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on to its own
        // checks.
        ASSERT_LT(j, bounds->pointGrips.size());
        const Vec2 from = bounds->pointGrips[j]->GetWorldPosition();
        Down(from);
        DragTo(to);
        // This frame runs while the grip is still held, so the processor sees the dragged grip
        // before the button is let go.
        Frame(keys);
        Up(to);
        Frame(keys);
    }
    BoundsEditorProcessor* bounds = nullptr;
};

// The corners run around the square, so 0 lies opposite 2 and 1 opposite 3, and each neighbour
// shares one coordinate with its corner. The expected values below rest on this order.
const PointList kSquare50{{-50, -50}, {-50, 50}, {50, 50}, {50, -50}};

TEST_F(BoundsEditorTest, GripsOnlyWithTheSelectionToolAndASelection) {
    Handle<GameObject> box = Shape(2, kSquare50);
    Frame(0);
    EXPECT_TRUE(bounds->pointGrips.empty()) << "nothing selected";
    selection->Select(box);
    Frame(0);
    // One grip for each bounds point, in the same order, so grip 2 is expected on point 2.
    ASSERT_EQ(bounds->pointGrips.size(), 4u);
    for (const auto& grip : bounds->pointGrips) {
        EXPECT_TRUE(grip->enabled);
        EXPECT_FALSE(grip->saved);
        EXPECT_EQ(grip->layer, 100000);
        EXPECT_STREQ(grip->GetName()->CStr(), "__Bounds Point");
    }
    ExpectNear(bounds->pointGrips[2]->GetWorldPosition(), {50, 50}, 1e-4f);
    ASSERT_TRUE(bounds->pivotGrip.IsValid());
    EXPECT_STREQ(bounds->pivotGrip->GetName()->CStr(), "__Pivot");
    EXPECT_FALSE(bounds->pivotGrip->enabled) << "the pivot shows only with Control";
    Handle<RenderImageComponent> pivotImage = bounds->pivotGrip->GetComponent<RenderImageComponent>();
    ASSERT_TRUE(pivotImage.IsValid() && pivotImage->image.IsValid());
    EXPECT_TRUE(pivotImage->image->IsLoaded()) << "__Internal/Pivot.png resolves";

    // Grips need both the selection tool and a selection. The box stays selected here and only the
    // tool changes; below, the tool is right again and the selection is empty.
    editor->SetTool(Editor::kToolRegion);
    Frame(0);
    for (const auto& grip : bounds->pointGrips) EXPECT_FALSE(grip->enabled);
    editor->SetTool(Editor::kToolSelection);
    selection->Clear();
    Frame(0);
    for (const auto& grip : bounds->pointGrips) EXPECT_FALSE(grip->enabled);
    EXPECT_EQ(box->GetBoundsPoints(), kSquare50) << "no object changes";
    // Grips that are not needed are disabled and kept for later use, so the size of the list does
    // not tell how many are showing.
    EXPECT_EQ(bounds->pointGrips.size(), 4u) << "the grip list never shrinks";
}

TEST_F(BoundsEditorTest, GripScaleFollowsTheZoom) {
    Handle<GameObject> box = Shape(1, kSquare50);
    selection->Select(box);
    for (float zoom : {1.0f, 2.0f}) {
        camera->SetZoom(zoom);
        Frame(Key(kKeyControl));
        // The world scale is divided by the zoom, which keeps a grip the same size on screen:
        // about 2.667 at zoom 1 and 1.333 at zoom 2.
        EXPECT_NEAR(bounds->pointGrips[0]->GetWorldScale().x, 8.0f * 0.33333334f / zoom, 1e-5f);
        EXPECT_NEAR(bounds->pivotGrip->GetWorldScale().y, 0.33333334f / zoom, 1e-5f);
        EXPECT_TRUE(bounds->pivotGrip->enabled);
    }
}

TEST_F(BoundsEditorTest, AnImageScalesFromTheOppositeCorner) {
    Handle<GameObject> image = Shape(4, kSquare50);
    selection->Select(image);
    // Point 0 at (-50, -50) stays fixed while the right side goes from 50 to 150. The width
    // doubles from 100 to 200, giving scale (2, 1), and the centre moves to x = 50.
    DragGrip(2, {150, 50});
    ExpectNear(image->GetWorldScale(), {2, 1}, 1e-4f);
    ExpectNear(image->GetWorldPosition(), {50, 0}, 1e-3f);
    ExpectNear(image->GetWorldBounds()[0], {-50, -50}, 1e-3f);
    EXPECT_EQ(Hooks().undoLabels, std::vector<std::string>{"Drag Control"});

    // With Shift and a shown size of 200 x 100 the height follows the width.
    Handle<GameObject> other = Shape(4, kSquare50, {400, 0});
    other->AddComponent<RenderImageComponent>()->size = {200, 100};
    selection->Select(other);
    // Point 0 of this object is at (350, -50), so the pointer asks for 200 by 200. With Shift the
    // height comes from the width times 100 / 200, which is 100: the scale is (2, 1), and the
    // corner ends at y = 50 instead of the pointer's 150.
    DragGrip(2, {550, 150}, Key(kKeyShift));
    ExpectNear(other->GetWorldScale(), {2, 1}, 1e-4f);
    ExpectNear(other->GetWorldPosition(), {450, 0}, 1e-3f);
    ExpectNear(other->GetWorldBounds()[2], {550, 50}, 1e-3f);
}

TEST_F(BoundsEditorTest, ATextBoxStaysARectangle) {
    Handle<GameObject> text = Shape(2, kSquare50);
    selection->Select(text);
    // The rectangle now runs from -70 to 50 and from -60 to 50, so its centre is (-10, -5), and
    // the object's position moves there with it.
    DragGrip(0, {-70, -60});
    const PointList w = text->GetWorldBounds();
    ExpectNear(w[0], {-70, -60}, 1e-3f);
    EXPECT_NEAR(w[1].x, -70.0f, 1e-3f) << "point 1 follows in x";
    EXPECT_NEAR(w[3].y, -60.0f, 1e-3f) << "point 3 follows in y";
    ExpectNear(w[2], {50, 50}, 1e-3f);
    ExpectNear(text->GetWorldPosition(), {-10, -5}, 1e-3f, "moved as the centroid moved");

    // A tiny movement changes nothing.
    const PointList before = text->GetBoundsPoints();
    const Vec2 at = text->GetWorldPosition();
    // Sets the grab directly instead of sending pointer events, so the grip can be moved by
    // exactly 0.001.
    selection->grabbed = bounds->pointGrips[0];
    selection->dragging = 1;
    bounds->pointGrips[0]->SetWorldPosition(w[0] + Vec2{0.001f, 0.0f});
    Frame(0);
    selection->ReleaseGrab();
    // A tolerance of 0 means that the position must be left alone, not computed again to nearly
    // the same value.
    ExpectNear(text->GetWorldPosition(), at, 0.0f);
    EXPECT_EQ(text->GetBoundsPoints(), before);
}

TEST_F(BoundsEditorTest, ARegionPointMovesAloneAndModeThreeScales) {
    Handle<GameObject> region = Shape(1, {{0, 0}, {100, 0}, {120, 60}, {50, 100}, {-20, 60}});
    selection->Select(region);
    // Unlike the text box, a region's neighbouring points do not follow; the checks on points 0
    // and 2 show that the rest stays in place in the world.
    DragGrip(4, {-40, 80});
    const PointList w = region->GetWorldBounds();
    ExpectNear(w[4], {-40, 80}, 1e-3f);
    ExpectNear(w[0], {0, 0}, 1e-3f);
    ExpectNear(w[2], {120, 60}, 1e-3f);
    // The object began at the origin, so its new position equals the distance the centroid has
    // moved.
    ExpectNear(region->GetWorldPosition(), PolygonCentroid(w) - PolygonCentroid({{0, 0}, {100, 0}, {120, 60}, {50, 100}, {-20, 60}}),
               1e-3f);

    Handle<GameObject> scaled = Shape(3, kSquare50, {300, 0});
    selection->Select(scaled);
    // Grip 2 starts at (350, 50) with the opposite corner at x = 250. The width grows from 100 to
    // 150 and the height stays, hence (1.5, 1).
    DragGrip(2, {400, 50});
    ExpectNear(scaled->GetWorldScale(), {1.5f, 1.0f}, 1e-3f);
    EXPECT_EQ(scaled->GetBoundsPoints(), kSquare50) << "mode 3 changes the scale, not the points";
}

TEST_F(BoundsEditorTest, FlatRectanglesStoreNothingThatIsNotFinite) {
    for (int32_t mode : {3, 4}) {
        // Every point has x = 0, so the width is 0 and a scale taken from the new width would
        // divide by it. The position depends on the mode, which keeps the two shapes apart on the
        // stage.
        Handle<GameObject> flat = Shape(mode, {{0, -50}, {0, 50}, {0, 50}, {0, -50}}, {0, 200.0f * mode});
        selection->Select(flat);
        DragGrip(2, {60, 200.0f * mode + 80});
        const Vec2 s = flat->GetWorldScale(), p = flat->GetWorldPosition();
        EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y)) << mode;
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << mode;
        // The height alone could have been scaled, from 100 to 130. The whole scale stays exactly
        // as it was.
        ExpectNear(s, {1, 1}, 0.0f);
    }
}

TEST_F(BoundsEditorTest, ThePivotGripMovesThePivotWithControl) {
    Handle<GameObject> box = Shape(1, kSquare50);
    selection->Select(box);
    const PointList drawn = box->GetWorldBounds();
    // The pivot grip is enabled only in a frame with Control held, so this frame has to come
    // before the press.
    Frame(Key(kKeyControl));
    ASSERT_TRUE(bounds->pivotGrip->enabled);
    Down({0, 0});
    // The press at the origin is inside the box as well, and the grip has to win over the box
    // beneath it.
    EXPECT_EQ(selection->GetGrabbed(), bounds->pivotGrip);
    DragTo({20, 10});
    Frame(Key(kKeyControl));
    Up({20, 10});
    Frame(Key(kKeyControl));
    // The object's position is its pivot point, so it moves with the grip. The outline must not
    // shift, which the loop below checks point by point.
    ExpectNear(box->GetWorldPosition(), {20, 10}, 1e-3f);
    const PointList after = box->GetWorldBounds();
    for (size_t i = 0; i < drawn.size(); ++i) ExpectNear(after[i], drawn[i], 1e-3f, "the drawing stays");
    EXPECT_EQ(Hooks().undoLabels, std::vector<std::string>{"Move Pivot"});
}

TEST_F(BoundsEditorTest, GripsNeverReachSavedScenes) {
    Handle<GameObject> box = Shape(1, kSquare50);
    selection->Select(box);
    Frame(0);
    ASSERT_FALSE(bounds->pointGrips.empty());
    int saved = 0;
    // The grips are flagged as not saved, so counting that flag over the scene's objects must find
    // the box alone.
    for (const auto& object : scene->GetObjects()) saved += object->saved != 0;
    EXPECT_EQ(saved, 1) << "only the box is written";
}

// Runs points through GetWorldBounds and back through WorldToLocalBounds and expects the same
// points. There is no fixture here, so the test installs the services and holds the editor root
// itself.
TEST(WorldToLocalBoundsTest, InvertsGetWorldBounds) {
    InstallEditorServiceFactories();
    Handle<AppRoot> root = GetEditorAppRoot(true);
    // An uneven four-sided shape: swapped points or a mirrored axis could not give the same list
    // by chance, as they might with a square.
    const PointList local{{-30, -10}, {-25, 40}, {35, 30}, {20, -15}};
    struct Case {
        Vec2 position;
        float rotation;
        Vec2 scale;
        Vec2 pivot;
        bool parent;
    };
    // Rotation, scale and pivot offset come one at a time first, then together, and last under a
    // rotated and unevenly scaled parent, so a failing case points to the part of the transform at
    // fault.
    const Case cases[] = {
        {{5, 7}, 30, {1, 1}, {0, 0}, false},   {{5, 7}, 0, {2, 0.5f}, {0, 0}, false},
        {{5, 7}, 0, {1, 1}, {12, -4}, false},  {{5, 7}, 40, {1.5f, 3}, {6, 2}, false},
        {{5, 7}, -25, {0.7f, 2}, {3, 9}, true},
    };
    for (const Case& c : cases) {
        Handle<GameObject> parent = NewObject<GameObject>(0);
        parent->SetLocalPosition({40, -20});
        parent->SetLocalRotation(15);
        parent->SetLocalScale({2, 1.25f});
        Handle<GameObject> object = NewObject<GameObject>(0);
        if (c.parent) {
            // The link has to be made on both sides: the child's parent handle and the parent's
            // list of children.
            object->parent = parent;
            parent->InsertChild(object, -1);
        }
        object->SetLocalPosition(c.position);
        object->SetLocalRotation(c.rotation);
        object->SetLocalScale(c.scale);
        object->pivotOffset = c.pivot;
        object->SetBoundsPoints(local);
        const PointList back = WorldToLocalBounds(*object, object->GetWorldBounds());
        ASSERT_EQ(back.size(), local.size());
        for (size_t i = 0; i < local.size(); ++i) ExpectNear(back[i], local[i], 1e-4f);
        object->ClearHierarchy();
    }
}

// The neighbours of a moved corner each take over one of its coordinates. For corner 0 moved to
// (-2, -3), point 1 takes x = -2 and point 3 takes y = -3, while point 2 opposite stays.
TEST(KeepRectangleTest, EveryCornerAndShortLists) {
    const PointList square{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    const struct {
        int32_t k;
        Vec2 moved;
        PointList expected;
    } cases[] = {
        {0, {-2, -3}, {{-2, -3}, {-2, 10}, {10, 10}, {10, -3}}},
        {1, {-2, 13}, {{-2, 0}, {-2, 13}, {10, 13}, {10, 0}}},
        {2, {12, 13}, {{0, 0}, {0, 13}, {12, 13}, {12, 0}}},
        {3, {12, -3}, {{0, -3}, {0, 10}, {12, 10}, {12, -3}}},
    };
    for (const auto& c : cases) {
        PointList b = square;
        // The corner is written before the call, since KeepRectangle reads the moved point from
        // the list and only adjusts its neighbours.
        b[static_cast<size_t>(c.k)] = c.moved;
        BoundsEditorProcessor::KeepRectangle(c.k, b);
        EXPECT_EQ(b, c.expected) << c.k;
    }
    PointList two{{1, 2}, {3, 4}};
    // Point 1 takes its x from the moved corner, and point 3 does not exist, so the list must keep
    // its length of two.
    BoundsEditorProcessor::KeepRectangle(0, two);
    EXPECT_EQ(two, (PointList{{1, 2}, {1, 4}})) << "missing points read as 0 and are not written";
    PointList none;
    BoundsEditorProcessor::KeepRectangle(2, none);
    EXPECT_TRUE(none.empty());
}

TEST(ApplyAspectTest, EveryCornerFromItsOpposite) {
    Handle<GameObject> object = NewObject<GameObject>(0);
    const PointList square{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    const struct {
        int32_t k;
        PointList expected;
    } cases[] = {
        {0, {{-10, -10}, {0, 10}, {10, 10}, {10, 0}}}, // point 2 - (20, 20)
        {1, {{0, 0}, {30, -20}, {10, 10}, {10, 0}}},   // point 3 + (20, -20)
        {2, {{0, 0}, {0, 10}, {20, 20}, {10, 0}}},     // point 0 + (20, 20)
        {3, {{0, 0}, {0, 10}, {10, 10}, {-20, 30}}},   // point 1 + (-20, 20)
    };
    for (const auto& c : cases) {
        PointList b = square;
        // The extent goes in by reference. Its x is kept and its y replaced by x times the aspect,
        // so the 999 must come back as 20.
        Vec2 e{20, 999};
        ASSERT_TRUE(BoundsEditorProcessor::ApplyAspect(c.k, *object, e, b));
        EXPECT_FLOAT_EQ(e.y, 20.0f) << "aspect 1 without an image";
        // Only point k changes, set from the opposite corner. For k = 2 that is (0, 0) plus (20,
        // 20); the neighbours keep their old places.
        EXPECT_EQ(b, c.expected) << c.k;
    }
    // A size of 0 by 0 gives no usable aspect, so the call must report false and leave the points
    // as they were.
    object->AddComponent<RenderImageComponent>()->size = {0, 0};
    PointList b = square;
    Vec2 e{20, 5};
    EXPECT_FALSE(BoundsEditorProcessor::ApplyAspect(2, *object, e, b)) << "no positive aspect";
    EXPECT_EQ(b, square);
}

// ---- Mouse square ----

TEST_F(StageWorld, MouseSquareOnlyWithTheFlagInEitherRoot) {
    // The first pass uses the editor's root and the second a play mode root with a new scene, so
    // the same checks cover both.
    for (bool play : {false, true}) {
        Handle<AppRoot> r = root;
        if (play) {
            r = GetPlayModeAppRoot(true);
            NewScene(r);
        }
        auto* processor = FindProcessor<DebugRenderMousePositionProcessor>(scene, "DebugRenderMousePositionProcessor");
        ASSERT_NE(processor, nullptr);
        EXPECT_FALSE(scene->showMousePosition);
        auto squares = [] {
            int n = 0;
            for (const DrawItem& item : StageItems()) n += item.sortKey == 10000;
            return n;
        };
        Frame(0);
        EXPECT_EQ(squares(), 0) << play;
        EXPECT_EQ(r->renderContext->GetMeshStart(processor->GetId()), -1) << "no mesh built";

        scene->showMousePosition = 1;
        // At a zoom other than 1 the checks below can tell world units from window pixels: the
        // mesh stays 20 units wide, and the camera does the enlarging.
        r->cameraManager->SetZoom(2.0f);
        Engine_pointerMove(300, 200, 0, 0);
        Frame(0);
        ASSERT_EQ(squares(), 1) << play;
        const DrawItem* square = nullptr;
        for (const DrawItem& item : StageItems())
            if (item.sortKey == 10000) square = &item;
        const Vec2 mouse = r->inputManager->GetMousePosition();
        EXPECT_FLOAT_EQ(square->position[0], mouse.x);
        EXPECT_FLOAT_EQ(square->position[1], mouse.y);
        EXPECT_EQ(square->blendMode, 1);
        EXPECT_EQ(square->ignoreCameraZoom, 0) << "it follows the camera's zoom";
        EXPECT_FLOAT_EQ(square->tint[0], 1.0f);
        EXPECT_FLOAT_EQ(square->tint[1], 0.0f);
        EXPECT_FLOAT_EQ(square->tint[2], 1.0f);
        EXPECT_FLOAT_EQ(square->tint[3], 0.5f);
        const std::vector<Box> quad = Boxes(*r->renderContext, square->firstVertex, square->vertexCount);
        ASSERT_EQ(quad.size(), 1u);
        EXPECT_FLOAT_EQ(quad[0].maxX - quad[0].minX, 20.0f);
        EXPECT_FLOAT_EQ(quad[0].maxY - quad[0].minY, 20.0f);
        const int32_t mesh = square->firstVertex;
        Frame(0);
        // The same start after another frame shows that the mesh was kept and not built again.
        EXPECT_EQ(r->renderContext->GetMeshStart(processor->GetId()), mesh) << "built once and reused";
        if (play) {
            // The handles to the play root and its scene are released before the root is
            // unregistered.
            scene.Reset();
            r.Reset();
            UnregisterAppRoot(GetPlayerPool());
        }
    }
}

// ---- What a capture leaves out ----

// Only the author sees the ruler, the grid, the screen's outline, a region's
// fill, a selected object's outline and grips: each of their items says so,
// and the scene's own picture is the one item that does not.
TEST_F(StageWorld, EveryMarkOfTheEditorIsAnOverlayAndTheScenesPictureIsNot) {
    root->project->showRulers = 1;
    root->project->showGrid = 1;
    Scene_add_region();
    Handle<GameObject> picture = Square("Picture", {100, 80}, 3);
    Handle<RenderImageComponent> image = picture->AddComponent<RenderImageComponent>();
    image->SetImage(root->renderContext->whiteImage);
    selection->Select(picture);
    Frame(0);
    Frame(0);
    const int32_t pictureMesh = root->renderContext->GetMeshStart(image->GetId());
    ASSERT_GE(pictureMesh, 0);
    // From here on scene is this counter and hides the fixture's member of the same name.
    int scene = 0, overlays = 0;
    for (const DrawItem& item : StageItems()) {
        // Both the mesh and the sort key must match, so an item that shares only one of them with
        // the picture is not taken for it.
        const bool ours = item.firstVertex == pictureMesh && item.sortKey == picture->layer;
        EXPECT_EQ(item.overlay, ours ? 0 : 1) << "sort key " << item.sortKey;
        scene += ours;
        // The flag is 0 or 1, so the sum counts the overlays.
        overlays += item.overlay;
    }
    EXPECT_EQ(scene, 1);
    // The outline, the region, the screen's outline, the ruler's parts and
    // the four grips at least.
    EXPECT_GE(overlays, 12);
}

} // namespace
} // namespace PL::test

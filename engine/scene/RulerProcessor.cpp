/*
 * Keeps one draw item and one owner object per overlay part, and registers each part's mesh in the
 * render context under its owner's id. Init must run before Process, since it creates the owners,
 * colours, sort keys and font atlas. Process compares camera, window and project settings with
 * those remembered from earlier passes, rebuilds on a difference and submits the items. The Build
 * methods free the old range before storing a new one, and a firstVertex of -1 marks a part that
 * has nothing to draw.
 */
#include "engine/scene/RulerProcessor.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/Device.h"
#include "engine/media/FontAsset.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/Project.h"
#include "engine/scene/StageEditorInterface.h"

namespace PL {

// A snapshot of window, camera and design, taken once per pass and handed to the Build methods.
// With origin 0, screen coordinates run from 0 to w and 0 to h; otherwise zero is the window's
// centre and they run from -w/2 to w/2 and -h/2 to h/2. In both cases y grows upwards.
struct RulerProcessor::View {
    float w = 0.0f, h = 0.0f; // window
    int32_t origin = 0;
    float zoom = 1.0f;
    const CameraManager* camera = nullptr;
    Vec2 screenMin, screenMax, screenCenter;
    Vec2 design;

    // The lower edge of the top band (x from the value) or the right edge of
    // the left band (y from the value).
    Vec2 RulerPoint(float v, int axis) const {
        // The value is put on both axes because only one projected coordinate is kept; the other
        // is pinned to the band's edge. In an 800 by 600 window the top band's edge is y = 575
        // with origin 0 and y = 275 when centred, and the left band's edge is x = 25 or x = -375.
        const Vec2 s = camera ? camera->WorldToScreen(Vec2{v, v}) : Vec2{v, v};
        if (axis == 0) return {s.x, origin == 0 ? h - kBand : h / 2.0f - kBand};
        return {origin == 0 ? kBand : kBand - w / 2.0f, s.y};
    }
    bool Inside(Vec2 p) const {
        if (origin == 0) return p.x > 0.0f && p.x < w && p.y > 0.0f && p.y < h;
        return p.x > -w / 2.0f && p.x < w / 2.0f && p.y > -h / 2.0f && p.y < h / 2.0f;
    }
    // The world values the window shows on the axis, as multiples of the
    // step: the walk follows the camera wherever it is.
    bool WalkRange(int axis, int64_t step, int64_t& first, int64_t& last) const {
        if (!camera || step <= 0) return false;
        const Vec2 lo = camera->ScreenToWorld(origin == 0 ? Vec2{0.0f, 0.0f} : Vec2{-w / 2.0f, -h / 2.0f});
        const Vec2 hi = camera->ScreenToWorld(origin == 0 ? Vec2{w, h} : Vec2{w / 2.0f, h / 2.0f});
        const double a = axis == 0 ? lo.x : lo.y, b = axis == 0 ? hi.x : hi.y;
        // Converting a non-finite double to an integer is undefined, so such a view is refused.
        // Callers start with from = 0 and to = -1, which makes their loops empty when this returns
        // false.
        if (!std::isfinite(a) || !std::isfinite(b)) return false;
        // Rounding outwards covers the whole window: a view from 3 to 47 with step 10 gives 0 to
        // 50. The surplus values at the ends are dropped later by Inside. fmin and fmax allow for
        // a camera that maps the corners in reverse order.
        const double from = std::floor(std::fmin(a, b) / static_cast<double>(step));
        const double to = std::ceil(std::fmax(a, b) / static_cast<double>(step));
        // A walk of more steps than a window has pixels draws nothing visible.
        if (to - from > 1e6) return false;
        first = static_cast<int64_t>(from) * step;
        last = static_cast<int64_t>(to) * step;
        return true;
    }
};

namespace {

// Makes an item without a mesh. A true screen flag detaches it from camera zoom and pan, for parts
// whose vertices are in window coordinates; the grid and the outline pass false and follow the
// camera.
DrawItem BlankItem(float r, float g, float b, float a, int32_t sortKey, bool screen, int32_t blend) {
    DrawItem item{};
    item.firstVertex = -1;
    item.vertexCount = 0;
    item.scale[0] = item.scale[1] = 1.0f;
    item.sortKey = sortKey;
    item.tint[0] = r;
    item.tint[1] = g;
    item.tint[2] = b;
    item.tint[3] = a;
    item.uvOffsetScale[2] = item.uvOffsetScale[3] = 1.0f;
    item.ignoreCameraZoom = item.ignoreCameraOffset = screen ? 1 : 0;
    item.blendMode = blend;
    return item;
}

// The order of these keys is the stacking order: grid, outline, bands, ticks, labels. Ticks and
// labels must stay above the bands, which would otherwise cover them. The values lie close to the
// 32-bit maximum to keep the overlay above ordinary layers.
constexpr int32_t kGridKey = 2100000001;
constexpr int32_t kOutlineKey = 2100000002;
constexpr int32_t kBandKey = 2100000006;
constexpr int32_t kTickKey = 2100000008;
constexpr int32_t kLabelKey = 2100000012;

} // namespace

void RulerProcessor::Init() {
    ComponentProcessor::Init();
    items[kHorizontalBand] = BlankItem(1, 1, 1, 1, kBandKey, true, 0);
    items[kVerticalBand] = BlankItem(1, 1, 1, 1, kBandKey, true, 0);
    items[kHorizontalTicks] = BlankItem(0, 0, 0, 1, kTickKey, true, 0);
    items[kVerticalTicks] = BlankItem(0, 0, 0, 1, kTickKey, true, 0);
    items[kHorizontalLabels] = BlankItem(0, 0, 0, 1, kLabelKey, true, 0);
    items[kVerticalLabels] = BlankItem(0, 0, 0, 1, kLabelKey, true, 0);
    items[kGrid] = BlankItem(0, 0, 0, 0.1f, kGridKey, false, 1);
    items[kOutline] = BlankItem(0.968f, 0.917f, 0.592f, 0.5f, kOutlineKey, false, 1);
    // These objects serve only as sources of unique ids, under which the context files the meshes.
    for (Handle<Object>& owner : owners) owner = NewObject<Object>(GetPool());
    // Differs from the project's origin setting on the first pass, so the geometry is built for
    // the setting in force.
    originMode = -1;
    const Handle<AppRoot> root = HasAppRoot(GetPool()) ? GetAppRoot(GetPool()) : Handle<AppRoot>();
    StageEditorInterface* editor = root.IsValid() ? GetStageEditor(*root) : nullptr;
    if (editor) font = editor->GetInternalFont();
    if (font.IsValid()) {
        std::vector<uint32_t> characters;
        // Labels are whole numbers, so digits and the minus sign cover all they print. Without an
        // editor or its font no atlas is made, and BuildLabels then produces no vertices.
        for (char c : std::string("0123456789-.")) characters.push_back(static_cast<uint32_t>(c));
        font->BuildAtlas(kLabelPixels, characters);
    }
}

void RulerProcessor::Shutdown() {
    // FreeItem and Process read ids through these handles, so neither may run again until Init has
    // made new owners.
    for (Handle<Object>& owner : owners) owner.Reset();
    font.Reset();
    ComponentProcessor::Shutdown();
}

// Texture, position and colour stay in the item; only the vertex range is given up, so a later
// build has just the range to fill in.
void RulerProcessor::FreeItem(RenderContext& context, Item item) {
    context.FreeMesh(owners[item].GetId());
    items[item].firstVertex = -1;
    items[item].vertexCount = 0;
}

void RulerProcessor::Process() {
    const Handle<AppRoot> root = GetAppRoot(GetPool());
    if (!root.IsValid() || !root->renderContext.IsValid() || !root->project.IsValid() || !root->device.IsValid())
        return;
    RenderContext& context = *root->renderContext;
    for (DrawItem& item : items) item.overlay = 1;
    const Project& project = *root->project;
    const Device& device = *root->device;
    const CameraManager* camera = root->cameraManager.IsValid() ? root->cameraManager.Get() : nullptr;

    View view;
    const Vec2 window = device.GetWindowSize();
    view.w = window.x;
    view.h = window.y;
    view.origin = project.originLocation;
    view.camera = camera;
    view.zoom = camera ? camera->GetZoom() : 1.0f;
    view.screenMin = device.GetScreenMinCorner();
    view.screenMax = device.GetScreenMaxCorner();
    view.screenCenter = device.GetScreenCenter();
    view.design = Vec2{static_cast<float>(project.screenWidth), static_cast<float>(project.screenHeight)};

    const bool showRulers = project.showRulers != 0;
    const bool showGrid = project.showGrid != 0;
    // The old values are saved before being overwritten, because the rebuild test further down
    // compares against them.
    const float lastZoom = previousZoom;
    const Vec2 lastPosition = previousPosition;
    previousZoom = view.zoom;

    // A line two world units wide grows thinner than a pixel below zoom 1/2:
    // at a tenth most of the design's edge no longer showed.
    const float zoomedOut = std::fabs(view.zoom);
    // At zoom 0.1 this gives 5 world units, which is half a pixel on screen; from zoom 0.5 upwards
    // it is 1. A zoom of zero also gives 1, which avoids the division.
    const float thickness = zoomedOut > 0.0f && zoomedOut < 0.5f ? 0.5f / zoomedOut : 1.0f;
    if (LengthSquared(designSize - view.design) > 1e-5f || context.GetMeshStart(owners[kOutline].GetId()) == -1 ||
        originMode != project.originLocation || thickness != outlineThickness) {
        BuildScreenOutline(context, view, thickness);
        designSize = view.design;
        outlineThickness = thickness;
    }
    // The outline is submitted whether or not rulers and grid are switched on.
    context.AddDrawItem(items[kOutline]);

    const Vec2 position = camera ? camera->GetPosition() : Vec2();
    previousPosition = position;

    if (showRulers || showGrid) {
        const bool moved = std::fabs(position.x - lastPosition.x) >= 1e-5f ||
                           std::fabs(position.y - lastPosition.y) >= 1e-5f;
        // The horizontal band stands for the whole group, since rulers and grid are built and
        // freed together. Both are built even if only one is shown, so switching the other on
        // later finds its mesh ready.
        if (moved || view.zoom != lastZoom || context.GetMeshStart(owners[kHorizontalBand].GetId()) == -1 ||
            items[kHorizontalBand].vertexCount == 0 || LengthSquared(windowSize - window) > 1e-5f ||
            originMode != project.originLocation || gridUnits != project.gridUnits ||
            rulerUnits != project.rulerUnits) {
            ++rebuildCount;
            BuildRulerBand(context, kHorizontalBand, view.w, kBand);
            BuildRulerBand(context, kVerticalBand, kBand, view.h);
            // The tick step is a tenth of the units in whole numbers, so 7 would give a step of 0;
            // it is raised to 10, which gives 1.
            const int32_t units = project.rulerUnits < kMinRulerUnits ? kMinRulerUnits : project.rulerUnits;
            BuildTicks(context, view, kHorizontalTicks, units, 0);
            BuildTicks(context, view, kVerticalTicks, units, 1);
            BuildLabels(context, view, kHorizontalLabels, units, 0);
            BuildLabels(context, view, kVerticalLabels, units, 1);
            BuildGrid(context, view, project.gridUnits);
            windowSize = window;
            gridUnits = project.gridUnits;
            // Stores the project's raw value, not the raised one. Otherwise a setting below the
            // minimum would look changed on each pass.
            rulerUnits = project.rulerUnits;
        }
        if (showRulers) {
            // Positions are the bands' centres: in an 800 by 600 window (400, 587.5) and (12.5,
            // 300), or (0, 287.5) and (-387.5, 0) when centred. Ticks and labels need no position,
            // as their vertices already hold window coordinates.
            if (view.origin == 0) {
                items[kHorizontalBand].position[0] = view.w / 2.0f;
                items[kHorizontalBand].position[1] = view.h - kBand / 2.0f;
                items[kVerticalBand].position[0] = kBand / 2.0f;
                items[kVerticalBand].position[1] = view.h / 2.0f;
            } else {
                items[kHorizontalBand].position[0] = 0.0f;
                items[kHorizontalBand].position[1] = view.h / 2.0f - kBand / 2.0f;
                items[kVerticalBand].position[0] = kBand / 2.0f - view.w / 2.0f;
                items[kVerticalBand].position[1] = 0.0f;
            }
            for (Item item : {kHorizontalBand, kVerticalBand, kHorizontalTicks, kVerticalTicks, kHorizontalLabels,
                              kVerticalLabels})
                if (items[item].firstVertex >= 0) context.AddDrawItem(items[item]);
        }
        if (showGrid && items[kGrid].firstVertex >= 0) context.AddDrawItem(items[kGrid]);
    } else if (items[kHorizontalBand].firstVertex != -1) {
        // Runs once after both switches go off, as freeing sets the band's firstVertex to -1 and
        // closes this branch. The outline is spared because it is still drawn.
        for (int32_t i = 0; i < kItemCount; ++i)
            if (i != kOutline) FreeItem(context, static_cast<Item>(i));
    }
    // Must come last: both the outline test and the ruler test compare against the old value, and
    // an earlier update would hide an origin change from the second.
    originMode = project.originLocation;
}

void RulerProcessor::BuildScreenOutline(RenderContext& context, const View& view, float thickness) {
    // The corners go round the perimeter, and the closed flag joins the last to the first; another
    // order would draw diagonals.
    const PointList corners{view.screenMin, {view.screenMin.x, view.screenMax.y}, view.screenMax,
                            {view.screenMax.x, view.screenMin.y}};
    FreeItem(context, kOutline);
    int32_t first = -1, count = 0;
    if (context.BuildPolyline(corners, true, first, count, thickness)) {
        context.SetMesh(owners[kOutline].GetId(), first, count);
        items[kOutline].firstVertex = first;
        items[kOutline].vertexCount = count;
    }
    items[kOutline].textureId = context.GetTexture(context.whiteImage);
    context.verticesDirty = true;
}

void RulerProcessor::BuildRulerBand(RenderContext& context, Item item, float w, float h) {
    FreeItem(context, item);
    const int32_t first = context.BuildQuad(w, h);
    // Six vertices are the two triangles of one rectangle.
    context.SetMesh(owners[item].GetId(), first, 6);
    items[item].firstVertex = first;
    items[item].vertexCount = 6;
    items[item].textureId = context.GetTexture(context.whiteImage);
    context.verticesDirty = true;
}

// Walks the visible multiples of a tenth of u and gives each a length by rank. With u = 100, the
// tick at 200 is 0.8 of the band (20 pixels), 150 gets 10 and 130 gets 5. Half ticks vanish at
// zoom 0.25 and below, tenth ticks at 0.5 and below, so a distant view is not crowded.
void RulerProcessor::BuildTicks(RenderContext& context, const View& view, Item item, int32_t u, int axis) {
    const int64_t step = u / 10;
    // Ticks start at the band's inner edge and grow towards the window's edge: upwards on the top
    // ruler, leftwards on the left one.
    const Vec2 rise = axis == 0 ? Vec2{0.0f, kBand} : Vec2{-kBand, 0.0f};
    PointList segments;
    auto add = [&](int64_t v) {
        const Vec2 p = view.RulerPoint(static_cast<float>(v), axis);
        if (!view.Inside(p)) return;
        float length = 0.0f;
        if (v % u == 0) length = 0.8f;
        else if (v % (u / 2) == 0 && view.zoom > 0.25f) length = 0.4f;
        else if (v % (u / 10) == 0 && view.zoom > 0.5f) length = 0.2f;
        if (length == 0.0f) return;
        // Two points in a row form one segment, so both must be added together or the following
        // pairs would shift.
        segments.push_back(p);
        segments.push_back(p + length * rise);
    };
    int64_t from = 0, to = -1;
    if (view.WalkRange(axis, step, from, to))
        for (int64_t v = from; v <= to; v += step) add(v);
    FreeItem(context, item);
    int32_t first = -1, count = 0;
    // No tick in view draws nothing: a kept mesh would show stale ticks.
    if (!segments.empty() && context.BuildLineSegment(segments, first, count, 0.5f)) {
        context.SetMesh(owners[item].GetId(), first, count);
        items[item].firstVertex = first;
        items[item].vertexCount = count;
        items[item].textureId = context.GetTexture(context.whiteImage);
    }
    context.verticesDirty = true;
}

void RulerProcessor::BuildLabels(RenderContext& context, const View& view, Item item, int32_t u, int axis) {
    std::vector<RenderVertex> vertices;
    const FontAsset* glyphs = font.IsValid() && font->HasAtlas(kLabelPixels) ? font.Get() : nullptr;
    auto add = [&](int64_t v) {
        // At zoom 0.1 and below the rulers carry no numbers.
        if (view.zoom <= 0.1f || !glyphs) return;
        // Moves the text half a band into the ruler and 3 pixels along it, clear of its tick.
        // Inside tests this shifted point, so a label can drop out while its tick still shows.
        const Vec2 p = view.RulerPoint(static_cast<float>(v), axis) + (axis == 0 ? Vec2{3.0f, 12.5f} : Vec2{-12.5f, 3.0f});
        if (!view.Inside(p)) return;
        char text[32];
        const int length = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
        float penX = p.x;
        for (int k = 0; k < length; ++k) {
            // Left to right on the top ruler; from the last character leftwards
            // on the left one, so the number ends at the label point.
            const int index = axis == 0 ? k : length - 1 - k;
            const uint32_t c = static_cast<uint8_t>(text[index]);
            GlyphQuad q{};
            // The call gets copies, so the pen moves only by the kerned advance below.
            float x = penX, y = p.y;
            glyphs->GetGlyphQuad(kLabelPixels, c, q, x, y);
            // Lower corners take t1 and upper corners t0, since the texture's t runs against the
            // screen's y.
            const RenderVertex bl{q.ax, q.ay, q.s0, q.t1, 0, 0, 0, 1}, tl{q.ax, q.by, q.s0, q.t0, 0, 0, 0, 1};
            const RenderVertex tr{q.bx, q.by, q.s1, q.t0, 0, 0, 0, 1}, br{q.bx, q.ay, q.s1, q.t1, 0, 0, 0, 1};
            vertices.insert(vertices.end(), {bl, tl, tr, bl, tr, br});
            // The last character has no neighbour, and going on would read outside the number's
            // text.
            if (k + 1 == length) break;
            const int nextIndex = axis == 0 ? k + 1 : length - 2 - k;
            const uint32_t next = static_cast<uint8_t>(text[nextIndex]);
            // Kerning needs the pair in reading order. For 120 on the left ruler, 0 is placed
            // first and the step to 2 uses the pair 2, 0, so the arguments are swapped.
            if (axis == 0) penX += glyphs->GetKernedAdvance(kLabelPixels, c, next);
            else penX -= glyphs->GetKernedAdvance(kLabelPixels, next, c);
        }
    };
    int64_t from = 0, to = -1;
    if (view.WalkRange(axis, u, from, to))
        for (int64_t v = from; v <= to; v += u) add(v);
    FreeItem(context, item);
    // The old mesh is already freed here, so labels that left the view disappear.
    if (vertices.empty()) return;
    const int32_t count = static_cast<int32_t>(vertices.size());
    int32_t first = context.TakeFreeRange(count);
    // A freed range is preferred, and the buffer grows only if none fits. The iterator below is
    // fetched after this, because growing may move the vertices.
    if (first == -1) first = context.AppendVertices(count);
    std::copy(vertices.begin(), vertices.end(), context.GetVertices().begin() + first);
    context.SetMesh(owners[item].GetId(), first, count);
    items[item].firstVertex = first;
    items[item].vertexCount = count;
    // glyphs cannot be null here, because no vertices are added without it.
    items[item].textureId = context.GetTexture(glyphs->GetAtlasImage(kLabelPixels));
    context.verticesDirty = true;
}

void RulerProcessor::BuildGrid(RenderContext& context, const View& view, int32_t g) {
    FreeItem(context, kGrid);
    // No spacing, no grid: the walks below would not end.
    if (g <= 0) return;
    const float gf = static_cast<float>(g);
    // A design 1000 wide with spacing 100 gives 11 columns: lines from 0 to 1000, both edges
    // included.
    const int64_t columns = static_cast<int64_t>(view.design.x / gf) + 1;
    const int64_t rows = static_cast<int64_t>(view.design.y / gf) + 1;
    std::vector<float> xs, ys;
    if (view.origin == 0) {
        for (int64_t k = 0; k < columns; ++k) xs.push_back(static_cast<float>(k) * gf);
        for (int64_t k = 0; k < rows; ++k) ys.push_back(static_cast<float>(k) * gf);
    } else {
        if (columns > 1)
            for (int64_t k = 0; k < columns / 2; ++k) {
                xs.push_back(std::ceil(view.screenCenter.x + static_cast<float>(k) * gf));
                xs.push_back(std::ceil(view.screenCenter.x - static_cast<float>(k) * gf));
            }
        if (rows > 1)
            for (int64_t k = 0; k < rows / 2; ++k) {
                ys.push_back(std::ceil(view.screenCenter.y + static_cast<float>(k) * gf));
                ys.push_back(std::ceil(view.screenCenter.y - static_cast<float>(k) * gf));
            }
    }
    const Vec2 lo = view.screenMin, hi = view.screenMax;
    PointList segments;
    for (float x : xs) {
        // Each grid line is two parallel segments half a unit apart. The points are in world
        // units, so the camera moves and scales the grid.
        segments.insert(segments.end(), {{x, hi.y}, {x, lo.y}, {x + 0.5f, lo.y}, {x + 0.5f, hi.y}});
    }
    for (float y : ys) {
        segments.insert(segments.end(), {{lo.x, y}, {hi.x, y}, {hi.x, y + 0.5f}, {lo.x, y + 0.5f}});
    }
    int32_t first = -1, count = 0;
    // If nothing is built, firstVertex keeps the -1 set by FreeItem and Process leaves the grid
    // out.
    if (context.BuildLineSegment(segments, first, count, 0.5f)) {
        context.SetMesh(owners[kGrid].GetId(), first, count);
        items[kGrid].firstVertex = first;
        items[kGrid].vertexCount = count;
        items[kGrid].textureId = context.GetTexture(context.whiteImage);
    }
    context.verticesDirty = true;
}

} // namespace PL

/*
 * Walks the image components and turns each one that can be shown into a textured, tinted draw
 * item. Vertices are kept in the render context under the component's id and reused until a frame
 * stamp later than meshFrame reports a new size, slicing or bounds, while placement, tint and
 * texture window are read afresh on each pass. Bounds are fitted before the mesh is considered,
 * because both mesh builders start from boundsPoints.
 */
#include "engine/scene/RenderImageProcessor.h"

#include <cmath>

#include "engine/core/AppRoot.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RenderBoundsComponent.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/SelectionManager.h"

namespace PL {

namespace {

constexpr float kAxisEpsilon = 1e-5f;

Vec2 CornerOrOrigin(const PointList& points, size_t i) { return i < points.size() ? points[i] : Vec2(); }

// The rectangle that image bounds start as needs one cell; any other
// quadrilateral a grid so the texture follows the shape.
int32_t QuadCells(const PointList& points) {
    // The test depends on corner order: the first two corners must share x and the last two must
    // share x. (0,0), (0,50), (100,50), (100,0) passes and gets 1 cell; moving the third corner to
    // (120,50) breaks the second comparison and gives 8. Missing corners all read as the same
    // default point, so an empty list also counts as a rectangle.
    const Vec2 p0 = CornerOrOrigin(points, 0), p1 = CornerOrOrigin(points, 1);
    const Vec2 p2 = CornerOrOrigin(points, 2), p3 = CornerOrOrigin(points, 3);
    const bool rectangle = std::fabs(p0.x - p1.x) < kAxisEpsilon && std::fabs(p3.x - p2.x) < kAxisEpsilon &&
                           std::fabs(p0.y - p3.y) < kAxisEpsilon && std::fabs(p1.y - p2.y) < kAxisEpsilon;
    return rectangle ? 1 : 8;
}

} // namespace

void RenderImageProcessor::Process() {
    const int32_t pool = GetPool();
    Handle<AppRoot> root = GetAppRoot(pool);
    if (!root.IsValid() || !root->renderContext.IsValid()) return;
    RenderContext& context = *root->renderContext;
    const int32_t frame = GetFrameNumber(pool);
    const bool play = root->mode == AppRoot::kModePlayer;
    const SelectionManager* selection = root->selectionManager.IsValid() ? root->selectionManager.Get() : nullptr;
    const bool dragging = selection && selection->IsDragging();

    const size_t entryCount = GetEntries().size();
    // The size is read again on each turn, so a list that shrinks during the walk is never indexed
    // past its end. entryCount keeps entries added meanwhile for the next pass, and the copied
    // entry stays valid if the list's storage moves.
    for (size_t i = 0; i < entryCount && i < GetEntries().size(); ++i) {
        const ComponentEntry entry = GetEntries()[i];
        if (!entry.component.IsValid() || !entry.owner.IsValid()) continue;
        RenderImageComponent& c = static_cast<RenderImageComponent&>(*entry.component.Get());
        GameObject& o = *entry.owner.Get();
        if (!c.image.IsValid()) continue;

        // A stamp equal to meshFrame counts as already built: with meshFrame 120, sizeFrame 120
        // changes nothing and 121 does. The fit comes before the enabled test, so a disabled
        // object still gets bounds that match its image.
        const bool sizeChanged = c.sizeFrame > c.meshFrame;
        if (o.boundsPoints.empty() || sizeChanged) c.FitBounds(o);
        if (!o.IsEnabledInHierarchy()) continue;
        // A picture that does not read (or is not read yet) has nothing to
        // show, whatever size its object keeps.
        if (!c.image->IsLoaded()) continue;

        Handle<RenderBoundsComponent> bounds = o.GetComponent<RenderBoundsComponent>();
        if (bounds.IsValid() && bounds->kind != RenderBoundsComponent::kKindImage)
            bounds->kind = RenderBoundsComponent::kKindImage;

        const int64_t owner = c.GetId();
        // A start of -1 means that the context holds no mesh for this component yet, which forces
        // the first build.
        int32_t first = context.GetMeshStart(owner);
        c.UpdateCellMapping();
        const GameObject::WorldTransform world = o.ComputeWorld();
        // Scale matters only to nine-slice meshes, because their scale is baked into the vertices.
        // A plain quad is scaled through the draw item and survives a scale change without a
        // rebuild.
        const bool rebuild = first == -1 || sizeChanged || (c.nineSlice && o.scaleChanged > c.meshFrame) ||
                             c.sliceFrame > c.meshFrame || o.boundsChanged > c.meshFrame;
        if (rebuild) {
            int32_t count = context.GetMeshCount(owner);
            if (c.nineSlice) {
                // Scaling the points before slicing stretches the shape but leaves the border
                // slices unscaled, which scaling the finished mesh would not do.
                const Vec2 pixels = c.GetImagePixelSize();
                context.BuildNineSlice(ScalePoints(o.boundsPoints, world.scale),
                                       {c.sliceCoordinates[0], c.sliceCoordinates[1]},
                                       {c.sliceCoordinates[2], c.sliceCoordinates[3]}, first, count, pixels.x,
                                       pixels.y);
            } else {
                context.BuildWarpedQuad(o.boundsPoints, QuadCells(o.boundsPoints), first, count);
            }
            context.SetMesh(owner, first, count);
            // Stamping the current frame is what ends the rebuild condition; without it the same
            // change would rebuild the mesh on each pass.
            c.meshFrame = frame;
            context.verticesDirty = true;
        }

        DrawItem item{};
        // The range is read back from the context, so a kept mesh and a freshly built one take the
        // same path from here on.
        item.firstVertex = context.GetMeshStart(owner);
        item.vertexCount = context.GetMeshCount(owner);
        item.textureId = context.GetTexture(c.image);
        const Vec2 position = world.position + o.GetWorldPivotOffset(world);
        item.position[0] = position.x;
        item.position[1] = position.y;
        // Nine-slice vertices already contain the world scale, so passing it again would apply it
        // twice.
        const Vec2 scale = c.nineSlice ? Vec2(1.0f, 1.0f) : world.scale;
        item.scale[0] = scale.x;
        item.scale[1] = scale.y;
        item.sortKey = o.layer;
        item.rotation = world.rotation;
        // A tint alpha of 0.8 with opacity 0.5 gives 0.4, and 0.2 while the object is part of a
        // dragged selection. The halving touches only this draw item, never the component's own
        // values.
        float alpha = c.tint.a * c.opacity;
        if (dragging && selection->IsSelected(entry.owner)) alpha *= 0.5f;
        item.tint[0] = c.tint.r;
        item.tint[1] = c.tint.g;
        item.tint[2] = c.tint.b;
        item.tint[3] = alpha;
        // Offset and scale travel with the draw item rather than the vertices, so changing them
        // moves the texture without a rebuild.
        item.uvOffsetScale[0] = static_cast<float>(c.textureOffsetX.Evaluate(pool));
        item.uvOffsetScale[1] = static_cast<float>(c.textureOffsetY.Evaluate(pool));
        item.uvOffsetScale[2] = static_cast<float>(c.textureScaleX.Evaluate(pool));
        item.uvOffsetScale[3] = static_cast<float>(c.textureScaleY.Evaluate(pool));
        item.masked = 0;
        // The editor always shows objects through its own camera.
        item.ignoreCameraZoom = play && (o.flags & GameObject::kFlagIgnoreCameraZoom) ? 1 : 0;
        item.ignoreCameraOffset = play && (o.flags & GameObject::kFlagIgnoreCameraPan) ? 1 : 0;
        item.blendMode = c.blendMode;
        // The editor's own objects (grips, path handles) are never saved.
        item.overlay = o.saved ? 0 : 1;
        context.AddDrawItem(item);
    }
}

} // namespace PL

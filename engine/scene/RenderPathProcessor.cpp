/*
 * Draws paths and their point handles as overlay lines, rebuilding the meshes on each pass instead
 * of checking change stamps. Line thickness and handle offsets are divided by the camera zoom, so
 * they keep their size on screen. A component marked internal takes the handle branch and is drawn
 * as a square outline; the others are sampled into a line strip. Both branches register vertices
 * under the component's id and read the range back for the draw item.
 */
#include "engine/scene/RenderPathProcessor.h"

#include <cmath>

#include "engine/core/AppRoot.h"
#include "engine/core/NumberToInt.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/PathComponent.h"

namespace PL {

void RenderPathProcessor::Process() {
    const Handle<AppRoot> root = GetAppRoot(GetPool());
    if (!root.IsValid() || !root->renderContext.IsValid()) return;
    RenderContext& context = *root->renderContext;
    float zoom = root->cameraManager.IsValid() ? root->cameraManager->GetZoom() : 1.0f;
    // Zoom is a divisor below, so a zero or non-finite value would spoil the thickness and the
    // handle positions; 1 stands in for it.
    if (!std::isfinite(zoom) || zoom == 0.0f) zoom = 1.0f;
    lastZoom = zoom;
    // Zoom 4 gives 0.25 and zoom 0.5 gives 2, which the camera scales back to the same width on
    // screen.
    const float thickness = 1.0f / zoom;

    for (const ComponentEntry& entry : GetEntries()) {
        auto* path = static_cast<PathComponent*>(entry.component.Get());
        const GameObject* object = entry.owner.Get();
        if (!path || !object) continue;
        const int64_t owner = path->GetId();
        int32_t first = context.GetMeshStart(owner);
        int32_t count = context.GetMeshCount(owner);
        DrawItem item{};
        item.overlay = 1;
        item.textureId = context.GetTexture(context.whiteImage);
        item.scale[0] = item.scale[1] = 1.0f;
        item.tint[3] = 1.0f;
        item.uvOffsetScale[2] = item.uvOffsetScale[3] = 1.0f;
        // One above the object's own layer, with the saturating add keeping a layer at the top of
        // the 32-bit range from overflowing.
        item.sortKey = SaturatingAdd32(object->layer, 1);
        if (path->internal) {
            // A handle: its square's outline, four times, a pixel to each side.
            const GameObject::WorldTransform world = object->ComputeWorld();
            // The world scale goes into the points while item.scale stays 1, so a scaled handle
            // grows without its border getting thicker.
            if (context.BuildPolyline(ScalePoints(object->GetBoundsPoints(), world.scale), true, first, count,
                                      thickness))
                context.SetMesh(owner, first, count);
            context.verticesDirty = true;
            if (!object->IsEnabledInHierarchy()) continue;
            item.firstVertex = context.GetMeshStart(owner);
            item.vertexCount = context.GetMeshCount(owner);
            item.rotation = world.rotation;
            const Vec2 base = world.position + object->GetWorldPivotOffset(world);
            const Vec2 offsets[4] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
            // Four items share one mesh and differ only in position. At zoom 2 each shift is 0.5
            // world units, which is one pixel on screen.
            for (const Vec2& d : offsets) {
                item.position[0] = base.x + d.x / zoom;
                item.position[1] = base.y + d.y / zoom;
                context.AddDrawItem(item);
            }
            continue;
        }
        if (!object->IsEnabledInHierarchy()) continue;
        PointList samples;
        // Takes about a hundred samples, with t = 1 itself left out by the loop condition. The
        // samples are drawn as they come: the item keeps its zero position and unit scale, so the
        // object's transform is not applied here.
        for (float t = 0.0f; t < 1.0f; t += 0.01f) samples.push_back(path->Evaluate(t));
        if (context.BuildLineStrip(samples, first, count, thickness)) context.SetMesh(owner, first, count);
        context.verticesDirty = true;
        item.firstVertex = context.GetMeshStart(owner);
        item.vertexCount = context.GetMeshCount(owner);
        context.AddDrawItem(item);
        path->pointsChanged = 0;
    }
}

} // namespace PL

#include "engine/scene/RenderBoundsProcessor.h"

#include <cmath>

#include "engine/core/AppRoot.h"
#include "engine/core/NumberToInt.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RenderBoundsComponent.h"
#include "engine/scene/SelectionManager.h"

namespace PL {

void RenderBoundsProcessor::Process() {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (!root.IsValid() || !root->renderContext.IsValid()) return;
    RenderContext& context = *root->renderContext;
    float zoom = root->cameraManager.IsValid() ? root->cameraManager->GetZoom() : 1.0f;
    // A zoom of 0 would make the outline infinitely thick.
    if (!std::isfinite(zoom) || zoom == 0.0f) zoom = 1.0f;
    lastZoom = zoom;
    const SelectionManager* selection = root->selectionManager.IsValid() ? root->selectionManager.Get() : nullptr;

    const size_t entryCount = GetEntries().size();
    for (size_t i = 0; i < entryCount && i < GetEntries().size(); ++i) {
        const ComponentEntry entry = GetEntries()[i];
        if (!entry.component.IsValid() || !entry.owner.IsValid()) continue;
        const RenderBoundsComponent& c = static_cast<const RenderBoundsComponent&>(*entry.component.Get());
        const GameObject& o = *entry.owner.Get();
        const bool selected = selection && selection->IsSelected(entry.owner);
        // An object with nothing to outline (an empty object, an effect
        // layer, a button without an image) shows a small square at its
        // position instead, while selected, so the author sees where it is.
        const bool marker = o.boundsPoints.empty();
        const bool drawn = o.IsEnabledInHierarchy() && (marker ? selected : !c.onlyWhenSelected || selected);

        // Rebuilt every frame, drawn or not: scale and zoom change the line.
        const int64_t owner = c.GetId();
        const GameObject::WorldTransform world = o.ComputeWorld();
        int32_t first = context.GetMeshStart(owner);
        int32_t count = context.GetMeshCount(owner);
        const float h = kMarkerHalfSize / zoom;
        const PointList outline =
            marker ? PointList{{-h, -h}, {-h, h}, {h, h}, {h, -h}} : ScalePoints(o.boundsPoints, world.scale);
        if (context.BuildPolyline(outline, true, first, count, c.thickness / zoom))
            context.SetMesh(owner, first, count);
        context.verticesDirty = true;
        if (!drawn) continue;

        DrawItem item{};
        item.overlay = 1;
        item.firstVertex = context.GetMeshStart(owner);
        item.vertexCount = context.GetMeshCount(owner);
        item.textureId = context.GetTexture(context.whiteImage);
        item.scale[0] = item.scale[1] = 1.0f;
        item.rotation = world.rotation;
        item.uvOffsetScale[2] = item.uvOffsetScale[3] = 1.0f;
        const Vec2 base = marker ? world.position : world.position + o.GetWorldPivotOffset(world);
        // Black edging one screen pixel to each side, under the outline.
        const Vec2 shadowOffsets[4] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
        item.sortKey = SaturatingAdd32(o.layer, 1);
        item.tint[3] = 1.0f;
        item.blendMode = 0;
        for (const Vec2& d : shadowOffsets) {
            item.position[0] = base.x + d.x / zoom;
            item.position[1] = base.y + d.y / zoom;
            context.AddDrawItem(item);
        }
        item.position[0] = base.x;
        item.position[1] = base.y;
        item.sortKey = o.layer + 2;
        item.tint[0] = c.color.r;
        item.tint[1] = c.color.g;
        item.tint[2] = c.color.b;
        item.tint[3] = c.color.a;
        item.blendMode = 3;
        context.AddDrawItem(item);
    }
}

} // namespace PL

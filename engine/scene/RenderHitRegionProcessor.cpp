/*
 * Queues a filled polygon, tinted with the region's colour, for each hit region whose object is
 * enabled and has bounds points. Process keeps one mesh per region in the render context under the
 * component's id and rebuilds it when none is stored or when the bounds changed after the region's
 * mesh stamp. Position, scale and rotation travel in the draw item, which is queued anew on each
 * call.
 */
#include "engine/scene/RenderHitRegionProcessor.h"

#include "engine/core/AppRoot.h"
#include "engine/core/TimeManager.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/HitRegionComponent.h"

namespace PL {

void RenderHitRegionProcessor::Process() {
    const Handle<AppRoot> root = GetAppRoot(GetPool());
    if (!root.IsValid() || !root->renderContext.IsValid()) return;
    RenderContext& context = *root->renderContext;
    const int32_t frame =
        root->timeManager.IsValid() ? static_cast<int32_t>(root->timeManager->GetFrameCount()) : 0;
    for (const ComponentEntry& entry : GetEntries()) {
        auto* region = static_cast<HitRegionComponent*>(entry.component.Get());
        const GameObject* object = entry.owner.Get();
        if (!region || !object || object->GetBoundsPoints().empty() || !object->IsEnabledInHierarchy()) continue;

        const int64_t owner = region->GetId();
        int32_t first = context.GetMeshStart(owner);
        int32_t count = context.GetMeshCount(owner);
        // A start of -1 means no mesh is stored. Bounds stamped 8 against a mesh stamp of 7
        // rebuild it; equal stamps keep it.
        if (first == -1 || object->boundsChanged > region->meshStamp) {
            // A polygon without triangles draws nothing, not the last mesh.
            if (context.BuildPolygon(object->GetBoundsPoints(), first, count)) context.SetMesh(owner, first, count);
            else context.FreeMesh(owner);
            region->meshStamp = frame;
            context.verticesDirty = true;
        }

        // Asked again rather than taken from first, because the branch above may have freed the
        // mesh.
        if (context.GetMeshStart(owner) == -1) continue;
        const GameObject::WorldTransform world = object->ComputeWorld();
        const Vec2 at = world.position + object->GetWorldPivotOffset(world);
        DrawItem item{};
        item.overlay = 1;
        item.firstVertex = context.GetMeshStart(owner);
        item.vertexCount = context.GetMeshCount(owner);
        item.textureId = context.GetTexture(context.whiteImage);
        item.position[0] = at.x;
        item.position[1] = at.y;
        item.scale[0] = world.scale.x;
        item.scale[1] = world.scale.y;
        item.sortKey = object->layer;
        item.rotation = world.rotation;
        item.tint[0] = region->color.r;
        item.tint[1] = region->color.g;
        item.tint[2] = region->color.b;
        item.tint[3] = region->color.a;
        // The last two entries are the scale half; left at zero they would collapse the texture
        // coordinates to one point.
        item.uvOffsetScale[2] = item.uvOffsetScale[3] = 1.0f;
        item.blendMode = 1;
        context.AddDrawItem(item);
    }
}

} // namespace PL

/*
 * Adds one draw item per call at the mouse position while the current scene asks for it. The quad
 * is built once and stays in the render context under this processor's id, so later calls only
 * look up its vertex range and fill in a fresh item.
 */
#include "engine/scene/DebugRenderMousePositionProcessor.h"

#include "engine/core/AppRoot.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace PL {

void DebugRenderMousePositionProcessor::Process() {
    const Handle<AppRoot> root = GetAppRoot(GetPool());
    if (!root.IsValid() || !root->renderContext.IsValid() || !root->sceneManager.IsValid()) return;
    const Handle<Scene> scene = root->sceneManager->GetCurrentScene();
    if (!scene.IsValid() || !scene->showMousePosition) return;
    RenderContext& context = *root->renderContext;
    const int64_t owner = GetId();
    // -1 means no mesh is stored under this id yet. The new vertices also need the dirty flag.
    if (context.GetMeshStart(owner) == -1) {
        const int32_t first = context.BuildQuad(kSide, kSide);
        context.SetMesh(owner, first, 6);
        context.verticesDirty = true;
    }
    const Vec2 mouse = root->inputManager.IsValid() ? root->inputManager->GetMousePosition() : Vec2();
    // Zeroed first, so the green that is never set stays 0, as does the UV offset.
    DrawItem item{};
    item.firstVertex = context.GetMeshStart(owner);
    item.vertexCount = context.GetMeshCount(owner);
    item.textureId = context.GetTexture(context.whiteImage);
    item.position[0] = mouse.x;
    item.position[1] = mouse.y;
    item.scale[0] = item.scale[1] = 1.0f;
    item.sortKey = kSortKey;
    item.tint[0] = 1.0f;
    item.tint[2] = 1.0f;
    item.tint[3] = 0.5f;
    item.uvOffsetScale[2] = item.uvOffsetScale[3] = 1.0f;
    item.blendMode = 1;
    context.AddDrawItem(item);
}

} // namespace PL

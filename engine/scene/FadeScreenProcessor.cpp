/*
 * Submits the screen fade as one draw item while the fade has any opacity. Init fills in the parts
 * of the item that stay fixed; Process then picks the image, rebuilds the quad when needed, sets
 * the tint and submits. The image comes first because the masked flag set with it decides how
 * colour and alpha are worked out.
 */
#include "engine/scene/FadeScreenProcessor.h"

#include <cmath>

#include "engine/core/AppRoot.h"
#include "engine/core/Device.h"
#include "engine/core/TimeManager.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/ScreenEffects.h"
#include "engine/scene/Project.h"

namespace PL {

void FadeScreenProcessor::Init() {
    overlay = DrawItem{};
    overlay.firstVertex = -1;
    overlay.vertexCount = 6;
    overlay.textureId = -1;
    // This position and the vertex range hold only until Process first builds the quad.
    overlay.position[0] = 640.0f;
    overlay.position[1] = 480.0f;
    overlay.scale[0] = 1.0f;
    overlay.scale[1] = 1.0f;
    overlay.sortKey = kSortKey;
    overlay.uvOffsetScale[2] = 1.0f;
    overlay.uvOffsetScale[3] = 1.0f;
    overlay.ignoreCameraZoom = 1;
    overlay.ignoreCameraOffset = 1;
    overlay.blendMode = 1;
    builtStamp = -1;
}

void FadeScreenProcessor::Process() {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (!root.IsValid() || !root->screenEffects.IsValid() || !root->renderContext.IsValid() ||
        !root->timeManager.IsValid()) {
        return;
    }
    const ScreenEffects& fade = *root->screenEffects;
    RenderContext& render = *root->renderContext;
    const float now = root->timeManager->GetTime();
    const Color color = fade.GetFadeColor(now);
    // Leaves before the window check, so a resize during an invisible fade is still newer than
    // builtStamp when the fade next shows.
    if (std::fabs(color.a) < 1e-5f) return;

    // A plain fade shows the "White" image; the stored image starts empty,
    // so an empty one is replaced too.
    Handle<ImageAsset> mask = fade.GetMask();
    if (mask.GetId() != image.GetId() || !image.IsValid()) {
        if (mask.IsValid()) {
            image = mask;
            overlay.masked = 1;
        } else {
            image = render.whiteImage;
            overlay.masked = 0;
        }
    }

    const int64_t owner = GetId();
    bool rebuild = render.GetMeshStart(owner) < 0;
    // A window change at frame 50 outdates a quad built at frame 40. The old mesh is freed before
    // its replacement is stored under the same id.
    if (root->device.IsValid() && root->device->GetWindowChangeFrame() > builtStamp) {
        render.FreeMesh(owner);
        rebuild = true;
    }
    if (rebuild) {
        const Project* project = root->project.IsValid() ? root->project.Get() : nullptr;
        // Without a project the quad has no area.
        const float width = project ? static_cast<float>(project->screenWidth) : 0.0f;
        const float height = project ? static_cast<float>(project->screenHeight) : 0.0f;
        const int32_t first = render.BuildQuad(width, height);
        render.SetMesh(owner, first, 6);
        overlay.firstVertex = first;
        overlay.vertexCount = 6;
        const Vec2 centre = root->device.IsValid() ? root->device->GetScreenCenter() : Vec2();
        overlay.position[0] = centre.x;
        overlay.position[1] = centre.y;
        builtStamp = static_cast<int32_t>(root->timeManager->GetFrameCount());
        render.verticesDirty = true;
    }

    const bool masked = overlay.masked != 0;
    // A masked fade whose tint is not animated shows its final colour from the start; only the
    // alpha below moves.
    const Color tint = masked && !fade.IsAnimateTint() ? fade.GetTargetColor() : color;
    overlay.tint[0] = tint.r;
    overlay.tint[1] = tint.g;
    overlay.tint[2] = tint.b;
    overlay.tint[3] = tint.a;
    overlay.textureId = render.GetTexture(image);
    if (masked) {
        const float progress = fade.GetFadeProgress(now);
        // With a mask, progress replaces the colour's own alpha: a progress of 0.25 gives 0.25, or
        // 0.75 in reverse.
        overlay.tint[3] = fade.IsReverse() ? 1.0f - progress : progress;
    }
    render.AddDrawItem(overlay);
}

} // namespace PL

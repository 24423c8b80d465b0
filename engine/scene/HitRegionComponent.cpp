/*
 * Sets up the fill state of a hit region, frees its mesh at shutdown and keeps it out of exported
 * archives.
 */
#include "engine/scene/HitRegionComponent.h"

#include "engine/core/AppRoot.h"
#include "engine/media/RenderContext.h"

namespace PL {

namespace {
const ClassDescriptor kDescriptor = {HitRegionComponent::kTypeCode, "Hit Region", nullptr, 0, nullptr};
} // namespace

const ClassDescriptor* HitRegionComponent::GetClassDescriptor() { return &kDescriptor; }

void HitRegionComponent::Init() {
    meshStamp = -1;
    color = {0.0f, 0.0f, 1.0f, 0.2f};
    GameComponent::Init();
}

// The mesh is freed under this component's id, and only while a root and its render context still
// exist.
void HitRegionComponent::Shutdown() {
    if (HasAppRoot(GetPool())) {
        const Handle<AppRoot> root = GetAppRoot(GetPool());
        if (root.IsValid() && root->renderContext.IsValid()) root->renderContext->FreeMesh(GetId());
    }
    GameComponent::Shutdown();
}

int32_t HitRegionComponent::Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const {
    // Adds no chunk; -1 takes the place of a chunk index.
    if (exportFlag) return -1;
    return GameComponent::Write(archive, parentChunk, exportFlag);
}

} // namespace PL

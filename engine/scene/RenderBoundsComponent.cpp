/*
 * Holds the outline settings of an object and stores its kind as a single byte in editor archives.
 * Thickness, color and onlyWhenSelected are not archived, so they start from the defaults set in
 * Init.
 */
#include "engine/scene/RenderBoundsComponent.h"

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/media/RenderContext.h"

namespace PL {

RenderBoundsComponent::RenderBoundsComponent()
    : thickness(1.0f), color{1.0f, 1.0f, 1.0f, 1.0f}, kind(kKindUnknown), onlyWhenSelected(1) {}

void RenderBoundsComponent::Init() {
    GameComponent::Init();
    thickness = 1.0f;
    color = {1.0f, 1.0f, 1.0f, 1.0f};
    kind = kKindUnknown;
    onlyWhenSelected = 1;
}

void RenderBoundsComponent::Shutdown() {
    GameComponent::Shutdown();
    if (!HasAppRoot(GetPool())) return;
    Handle<AppRoot> root = GetAppRoot(GetPool());
    // The outline mesh is keyed by this component's id, the same key under which
    // RenderBoundsProcessor builds it.
    if (root.IsValid() && root->renderContext.IsValid()) root->renderContext->FreeMesh(GetId());
}

FieldValue* RenderBoundsComponent::GetFields(bool copy) {
    (void)copy;
    return nullptr;
}

bool RenderBoundsComponent::SetFields(const FieldValue* values) {
    (void)values;
    return false;
}

int32_t RenderBoundsComponent::Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const {
    // Editor-only data: game packages carry none.
    if (exportFlag || !archive.IsValid()) return -1;
    const uint8_t byte = static_cast<uint8_t>(kind & 0xFF);
    return archive->AddChunk(kTypeCode, parentChunk, &byte, 1, true);
}

void RenderBoundsComponent::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid()) return;
    // Signed, so kinds from -128 to 127 survive the round trip through Write's masked byte: -1 is
    // stored as 255 and reads back as -1.
    int8_t byte = 0;
    // Without data the kind stays as it is.
    if (archive->ReadChunkValue(chunk, &byte)) kind = byte;
}

} // namespace PL

/*
 * Runs one pass over the flipbook entries, skipping those whose object is disabled or has no image
 * component. The editor's selection first decides whether a flipbook plays or rests. PollLoad
 * comes next because it can replace the display image, which is then handed to the object's image,
 * and Update moves the frame last.
 */
#include "engine/scene/FlipbookProcessor.h"

#include "engine/core/AppRoot.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/FlipbookComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/ObjectClock.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/SelectionManager.h"

namespace PL {

void FlipbookProcessor::Process() {
    const std::vector<ComponentEntry>& entries = GetEntries();
    if (entries.empty()) return;
    const Handle<AppRoot> root = GetAppRoot(GetPool());
    const bool editor = root.IsValid() && root->mode == AppRoot::kModeEditor;
    const SelectionManager* selection =
        editor && root->selectionManager.IsValid() ? root->selectionManager.Get() : nullptr;
    for (size_t i = 0; i < entries.size(); ++i) {
        const ComponentEntry entry = entries[i];
        auto* flipbook = static_cast<FlipbookComponent*>(entry.component.Get());
        const Handle<GameObject>& object = entry.owner;
        if (!flipbook || !object.IsValid() || !object->IsEnabledInHierarchy()) continue;
        const Handle<RenderImageComponent> image = object->GetComponent<RenderImageComponent>();
        if (!image.IsValid()) continue;
        const float t = static_cast<float>(GetObjectClockTime(object));
        bool advances = true;
        if (editor) {
            if (selection && selection->IsSelected(object)) {
                // Starts a preview that has not begun (negative start time) or has run past its
                // last frame, so one without a loop plays again.
                if (flipbook->startTime < 0.0f || flipbook->currentFrame >= flipbook->GetFrameCount())
                    flipbook->Play(t);
            } else {
                // Deselected: back on frame 0 once, and resting there.
                if (flipbook->startTime >= 0.0f) {
                    flipbook->ShowFirstFrame();
                    // The negative start time skips this branch on later passes and lets the next
                    // selection call Play.
                    flipbook->startTime = -1.0f;
                }
                advances = false;
            }
        }
        const bool loaded = flipbook->PollLoad();
        if (flipbook->displayImage.IsValid()) image->SetImage(flipbook->displayImage);
        if (loaded && advances) flipbook->Update(t);
    }
}

} // namespace PL

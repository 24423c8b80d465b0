#include "engine/scene/FollowPathProcessor.h"

#include "engine/scene/FollowPathComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/ObjectClock.h"

namespace PL {

void FollowPathProcessor::Process() {
    for (const ComponentEntry& entry : GetEntries()) {
        auto* follower = static_cast<FollowPathComponent*>(entry.component.Get());
        const Handle<GameObject>& object = entry.owner;
        if (!follower || !object.IsValid()) continue;
        if (object->IsEnabledInHierarchy()) {
            if (!follower->IsRunning()) continue;
            follower->Advance(GetObjectClockDelta(object));
            // A negative speed ends the run before any move: below 0 there
            // is no point of the path to go to.
            if (follower->progress < 0.0f) {
                follower->Stop();
                continue;
            }
            object->SetWorldPosition(follower->GetPathPosition());
            if (follower->IsFinished()) follower->Stop();
        } else if (follower->rewindWhenDisabled) {
            follower->Rewind();
            follower->Start();
        }
    }
}

} // namespace PL

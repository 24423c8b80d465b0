#include "engine/scene/AnimationProcessor.h"

#include "engine/scene/AnimationComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/ObjectClock.h"

namespace PL {

void AnimationProcessor::Process() {
    ObjectClockDeltas deltas(GetPool());
    for (const ComponentEntry& entry : GetEntries()) {
        auto* animation = static_cast<AnimationComponent*>(entry.component.Get());
        const Handle<GameObject>& object = entry.owner;
        if (!animation || !object.IsValid() || !animation->IsRunning()) continue;
        const bool enabled = object->IsEnabledInHierarchy();
        if (enabled || animation->animateWhenDisabled) {
            animation->Advance(deltas.Get(object));
            animation->Apply(object);
            if (animation->IsFinished()) animation->Stop();
        } else if (animation->rewindWhenDisabled) {
            animation->Rewind();
            animation->Play();
        }
    }
}

} // namespace PL

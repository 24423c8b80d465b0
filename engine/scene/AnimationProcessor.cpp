/*
 * Walks the pool's animation entries on each Process call, moves the running ones forward by their
 * owner's clock delta and writes the result to the owner. Finished animations are stopped after
 * that last write, while a disabled owner either holds its animation still or has it rewound and
 * played again.
 */
#include "engine/scene/AnimationProcessor.h"

#include "engine/scene/AnimationComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/ObjectClock.h"
#include "engine/scene/TimedEffect.h"

namespace PL {

void AnimationProcessor::Process() {
    ObjectClockDeltas deltas(GetPool());
    const std::vector<ComponentEntry>& entries = GetEntries();
    for (size_t e = 0; e < entries.size(); ++e) {
        PrefetchEntry(entries, e + kPrefetchDistance);
        const ComponentEntry& entry = entries[e];
        auto* animation = static_cast<AnimationComponent*>(entry.component.Get());
        const Handle<GameObject>& object = entry.owner;
        if (!animation || !object.IsValid() || !animation->IsRunning()) continue;
        const bool enabled = object->IsEnabledInHierarchy();
        if (enabled || animation->animateWhenDisabled) {
            animation->Advance(deltas.Get(object));
            animation->Apply(object);
            if (animation->IsFinished()) {
                const double d = animation->duration.Evaluate(GetPool());
                // Only the warning depends on this check: an animation that reports itself
                // finished is stopped whether its duration is usable or not.
                if (!IsUsableSeconds(d)) {
                    WarnUnusableNumber("Animation", object.Get(), "duration", d, "it jumps to its end value");
                }
                animation->Stop();
            }
        } else if (animation->rewindWhenDisabled) {
            animation->Rewind();
            animation->Play();
        }
    }
}

} // namespace PL

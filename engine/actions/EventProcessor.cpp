#include "engine/actions/EventProcessor.h"

#include "engine/actions/ActionMonitor.h"
#include "engine/core/AppRoot.h"
#include "engine/core/TimeManager.h"
#include "engine/actions/EventComponent.h"
#include "engine/scene/GameObject.h"

namespace PL {

namespace {

// The scale of the object's clock; an unknown clock falls back to clock 0.
float ClockScaleOf(const Handle<GameObject>& object, const TimeManager* time) {
    if (!time) return 1.0f;
    const TimeManager::Clock* clock = time->FindClock(FindObjectClockId(object));
    if (!clock) clock = time->FindClock(0);
    return clock ? clock->scale : 1.0f;
}

} // namespace

void EventProcessor::Process() {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    const TimeManager* time = root.IsValid() && root->timeManager.IsValid() ? root->timeManager.Get() : nullptr;
    // By index, the length read afresh: a sequence started here may add or
    // remove entries.
    for (size_t i = 0; i < GetEntries().size(); ++i) {
        const ComponentEntry& entry = GetEntries()[i];
        auto* receiver = dynamic_cast<EventComponent*>(entry.component.Get());
        const GameObject* object = entry.owner.Get();
        if (!receiver || !object) continue;
        const bool enabled = object->IsEnabledInHierarchy();
        bool fire = false;
        if (receiver->eventType == EventComponent::kStart) {
            fire = receiver->started == 0;
            receiver->started = 1;
        } else if (receiver->eventType == EventComponent::kIdle) {
            fire = enabled && ClockScaleOf(entry.owner, time) > 0.0f;
        } else if (receiver->eventType == EventComponent::kEnabled) {
            fire = enabled && receiver->lastEnabled == 0;
        } else if (receiver->eventType == EventComponent::kDisabled) {
            fire = !enabled && receiver->lastEnabled != 0;
        }
        receiver->lastEnabled = enabled ? 1 : 0;
        if (!fire) continue;
        // Held: the start may change the entries or remove the receiver.
        const Handle<EventComponent> held(receiver);
        const Handle<GameObject> owner = entry.owner;
        held->RunIfStopped(owner);
    }
}

} // namespace PL

/*
 * Decides on each pass which event receivers fire, and starts their sequences. A start event goes
 * by a one-time flag, an idle event by the present state, and the enabled and disabled events by
 * comparing the owner's state with the one stored on the pass before. That memory lives in the
 * receiver itself.
 */
#include "engine/scene/EventProcessor.h"

#include "engine/actions/ActionMonitor.h"
#include "engine/core/AppRoot.h"
#include "engine/core/TimeManager.h"
#include "engine/scene/EventComponent.h"
#include "engine/scene/GameObject.h"

namespace PL {

namespace {

// The scale of the object's clock; an unknown clock falls back to clock 0.
float ClockScaleOf(const Handle<GameObject>& object, const TimeManager* time) {
    // Scale 1 lets idle receivers fire even without a time manager.
    if (!time) return 1.0f;
    const TimeManager::Clock* clock = time->FindClock(FindObjectClockId(object));
    if (!clock) clock = time->FindClock(0);
    return clock ? clock->scale : 1.0f;
}

} // namespace

void EventProcessor::Process() {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    const TimeManager* time = root.IsValid() && root->timeManager.IsValid() ? root->timeManager.Get() : nullptr;
    // A copy: a started sequence may add or remove receivers.
    const std::vector<ComponentEntry> entries = m_entries;
    for (const ComponentEntry& entry : entries) {
        auto* receiver = dynamic_cast<EventComponent*>(entry.component.Get());
        const Handle<GameObject>& object = entry.owner;
        if (!receiver || !object.IsValid()) continue;
        const bool enabled = object->IsEnabledInHierarchy();
        bool fire = false;
        if (receiver->eventType == EventComponent::kStart) {
            // The enabled state is not asked, so a start event fires on the first pass even for a
            // disabled object.
            fire = receiver->started == 0;
            receiver->started = 1;
        } else if (receiver->eventType == EventComponent::kIdle) {
            fire = enabled && ClockScaleOf(object, time) > 0.0f;
        } else if (receiver->eventType == EventComponent::kEnabled) {
            fire = enabled && receiver->lastEnabled == 0;
        } else if (receiver->eventType == EventComponent::kDisabled) {
            fire = !enabled && receiver->lastEnabled != 0;
        }
        // Stored after the tests, which need the old value, and before the run, so a sequence that
        // switches its own object is noticed on the next pass.
        receiver->lastEnabled = enabled ? 1 : 0;
        if (fire) receiver->RunIfStopped(object);
    }
}

} // namespace PL

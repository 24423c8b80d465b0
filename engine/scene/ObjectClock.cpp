/*
 * Works out which clock an object runs on and reads that clock's delta, time or scale from the
 * time manager. The free functions find the manager through the object's pool on each call, then
 * pass it the id found by walking up the parents. ObjectClockDeltas does the same for many
 * objects, but keeps the manager and the deltas already read.
 */
#include "engine/scene/ObjectClock.h"

#include "engine/core/AppRoot.h"
#include "engine/core/TimeManager.h"
#include "engine/scene/GameObject.h"

namespace PL {

uint64_t FindObjectClockId(const Handle<GameObject>& object) {
    // Bounded: a damaged hierarchy must not loop for ever.
    const GameObject* walk = object.IsValid() ? object.Get() : nullptr;
    for (int steps = 0; walk && steps < 100000; ++steps) {
        // Id 0 means no clock of its own, so the walk goes on: ids 0, 0, 7 from child to root give
        // 7.
        if (walk->clockId != 0) return walk->clockId;
        const Handle<GameObject>& parent = walk->GetParent();
        walk = parent.IsValid() ? parent.Get() : nullptr;
    }
    return 0;
}

namespace {
TimeManager* TimeOf(const Handle<GameObject>& object) {
    if (!object.IsValid()) return nullptr;
    Handle<AppRoot> root = GetAppRoot(object->GetPool());
    return root.IsValid() && root->timeManager.IsValid() ? root->timeManager.Get() : nullptr;
}
} // namespace

float GetObjectClockDelta(const Handle<GameObject>& object) {
    TimeManager* time = TimeOf(object);
    return time ? static_cast<float>(time->GetClockTime(FindObjectClockId(object)).delta) : 0.0f;
}

ObjectClockDeltas::ObjectClockDeltas(int32_t pool) {
    Handle<AppRoot> root = GetAppRoot(pool);
    // Held as a raw pointer, so this object must not outlive the time manager.
    m_time = root.IsValid() && root->timeManager.IsValid() ? root->timeManager.Get() : nullptr;
}

float ObjectClockDeltas::Get(const Handle<GameObject>& object) {
    if (!m_time || !object.IsValid()) return 0.0f;
    const uint64_t id = FindObjectClockId(object);
    // Keyed by clock, not object: two siblings under an ancestor with clock 7 share one entry.
    for (const std::pair<uint64_t, float>& known : m_deltas)
        if (known.first == id) return known.second;
    const float delta = static_cast<float>(m_time->GetClockTime(id).delta);
    m_deltas.emplace_back(id, delta);
    return delta;
}

double GetObjectClockTime(const Handle<GameObject>& object) {
    TimeManager* time = TimeOf(object);
    return time ? time->GetClockTime(FindObjectClockId(object)).time : 0.0;
}

float GetObjectClockScale(const Handle<GameObject>& object) {
    TimeManager* time = TimeOf(object);
    // With no manager the neutral scale is 1, whereas deltas and times fall back to 0.
    if (!time) return 1.0f;
    const TimeManager::Clock* clock = time->FindClock(FindObjectClockId(object));
    if (!clock) clock = time->FindClock(0);
    return clock ? clock->scale : 1.0f;
}

} // namespace PL

/*
 * Moves every enabled, running follower once per pass: check the speed, advance progress, look up
 * the path's world points, place the object, then stop a finished run. Followers with the same
 * target share the looked-up points. Because a follower may itself carry points of a path, each
 * move can empty that cache, and the next follower looks the points up again.
 */
#include "engine/scene/FollowPathProcessor.h"

#include "engine/scene/FollowPathComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/ObjectClock.h"
#include "engine/scene/PathComponent.h"
#include "engine/scene/TimedEffect.h"

namespace PL {

const std::vector<Vec2>& FollowPathProcessor::PathPoints(const FollowPathComponent& follower) {
    const uint64_t key = follower.targetPath.IsValid() ? follower.targetPath->GetValue() : 0;
    auto found = m_pathPoints.find(key);
    if (found != m_pathPoints.end()) return found->second;
    // The entry is made before the target is resolved, so a target without a path is remembered as
    // an empty list and not looked up again.
    std::vector<Vec2>& world = m_pathPoints[key];
    const Handle<GameObject> pathObject = follower.ResolveTarget();
    const Handle<PathComponent> path =
        pathObject.IsValid() ? pathObject->GetComponent<PathComponent>() : Handle<PathComponent>();
    if (!path.IsValid()) return world;
    world.reserve(path->points.size());
    for (const Handle<SplinePoint>& point : path->points) {
        const Handle<GameObject> object = point.IsValid() ? point->Resolve() : Handle<GameObject>();
        // A point that does not resolve still takes its place as (0, 0), which keeps the number
        // and order of the points.
        world.push_back(object.IsValid() ? object->GetWorldPosition() : Vec2{});
        for (const GameObject* o = object.Get(); o; o = o->GetParent().Get()) {
            if (!m_pointHolders.insert(o).second) break; // its ancestors are in already
        }
    }
    return world;
}

void FollowPathProcessor::Process() {
    m_pathPoints.clear();
    m_pointHolders.clear();
    ObjectClockDeltas deltas(GetPool());
    const std::vector<ComponentEntry>& entries = GetEntries();
    for (size_t e = 0; e < entries.size(); ++e) {
        PrefetchEntry(entries, e + kPrefetchDistance);
        const ComponentEntry& entry = entries[e];
        auto* follower = static_cast<FollowPathComponent*>(entry.component.Get());
        const Handle<GameObject>& object = entry.owner;
        if (!follower || !object.IsValid()) continue;
        if (object->IsEnabledInHierarchy()) {
            if (!follower->IsRunning()) continue;
            if (!follower->HasUsableSpeed()) {
                WarnUnusableNumber("Follow Path", object.Get(), "speed", follower->speed.Evaluate(GetPool()),
                                   "the object stays where it is");
                follower->Stop();
                continue;
            }
            follower->Advance(deltas.Get(object));
            // A negative speed ends the run before any move: below 0 there
            // is no point of the path to go to.
            if (follower->progress < 0.0f) {
                follower->Stop();
                continue;
            }
            object->SetWorldPosition(PathComponent::Evaluate(PathPoints(*follower), follower->GetPathParameter()));
            // Moving a point (or what holds one), or a position bound to a
            // variable a point may share, makes the looked-up points stale.
            if (m_pointHolders.count(object.Get()) || object->x.IsBound() || object->y.IsBound()) {
                m_pathPoints.clear();
                m_pointHolders.clear();
            }
            // Tested after the move, so a step that overshoots the end still puts the object on
            // the last point before the run stops.
            if (follower->IsFinished()) follower->Stop();
        } else if (follower->rewindWhenDisabled) {
            // Both calls are needed: Rewind takes a running follower back to 0, and Start takes a
            // stopped one from -1 to 0 and clears a pause.
            follower->Rewind();
            follower->Start();
        }
    }
    // The holders are raw pointers, so they are not kept beyond the pass.
    m_pathPoints.clear();
    m_pointHolders.clear();
}

} // namespace PL

#pragma once
#include <cstdint>
#include <set>

#include "engine/core/GameObjectReference.h"
#include "engine/core/Handle.h"
#include "engine/scene/GameObject.h"

namespace PL {

// Orders game-object handles by object id, compared unsigned: creation order
// within a pool.
struct GameObjectIdLess {
    bool operator()(const Handle<GameObject>& a, const Handle<GameObject>& b) const {
        return static_cast<uint64_t>(a.GetId()) < static_cast<uint64_t>(b.GetId());
    }
};
using GameObjectSet = std::set<Handle<GameObject>, GameObjectIdLess>;

// The runtime world of one scene: the set of game objects on stage.
class Scene : public Object {
public:
    void AddObject(const Handle<GameObject>& object);
    void RemoveObject(const Handle<GameObject>& object);

    // The scene object with that unique id (objects, then pending
    // additions); empty for 0 or an unknown id.
    Handle<GameObject> FindObjectById(uint64_t uniqueId) const;
    // The scene object whose unique id the reference stores.
    Handle<GameObject> ResolveReference(const Handle<GameObjectReference>& reference) const;

    const GameObjectSet& GetObjects() const { return m_objects; }

private:
    GameObjectSet m_objects;
    GameObjectSet m_pendingAdditions;
    GameObjectSet m_pendingRemovals;
    bool m_updating = false;
};

} // namespace PL

#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Handle.h"

namespace PL {

class GameObject;
class Scene;

// Finds game objects by unique id while references are re-linked after a read.
class GameObjectFinder {
public:
    virtual ~GameObjectFinder() = default;
    virtual Handle<GameObject> Find(uint64_t uniqueId) = 0;
};

// Objects by unique id, the first added winning a repeated id: an open
// addressing table, so re-linking a batch stays linear.
class GameObjectIdIndex {
public:
    void Reserve(size_t n);
    void Add(const Handle<GameObject>& object); // invalid handles are skipped
    Handle<GameObject> Find(uint64_t uniqueId) const;

private:
    void Grow();
    struct Slot {
        uint64_t id;    // 0: empty (id 0 is kept apart)
        uint32_t order; // into m_objects
    };
    std::vector<Slot> m_slots;
    std::vector<Handle<GameObject>> m_objects;
    int64_t m_zero = -1; // the first object with id 0
};

// Searches one batch of objects (pasted or instanced); the first in the
// batch wins. Objects can be added after it is made.
class ListGameObjectFinder : public GameObjectFinder {
public:
    ListGameObjectFinder() = default;
    explicit ListGameObjectFinder(const std::vector<Handle<GameObject>>& objects);
    void Add(const Handle<GameObject>& object) { m_index.Add(object); }
    void Reserve(size_t n) { m_index.Reserve(n); }
    Handle<GameObject> Find(uint64_t uniqueId) override;

private:
    GameObjectIdIndex m_index;
};

// Searches a scene: its objects, then its pending additions. Indexes the
// scene by unique id when made, so a reading pass stays linear; objects
// added to the scene afterwards are not seen.
class SceneGameObjectFinder : public GameObjectFinder {
public:
    explicit SceneGameObjectFinder(const Handle<Scene>& scene);
    // Empty for id 0 or an unknown id; the first object in set order wins.
    Handle<GameObject> Find(uint64_t uniqueId) override;

private:
    Handle<Scene> m_scene;
    GameObjectIdIndex m_index;
};

} // namespace PL

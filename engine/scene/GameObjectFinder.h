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

// Objects by unique id, ties in the order given: one sort, then a binary
// search per look-up, so re-linking a batch stays n log n.
class GameObjectIdIndex {
public:
    void Add(const Handle<GameObject>& object); // invalid handles are skipped
    void Sort();
    // The first object added with the id, after Sort.
    Handle<GameObject> Find(uint64_t uniqueId) const;
    void Reserve(size_t n);

private:
    struct Entry {
        uint64_t id;
        uint32_t order;
    };
    std::vector<Entry> m_entries;
    std::vector<Handle<GameObject>> m_objects;
};

// Searches one batch of objects (pasted or instanced); the first in the
// batch wins.
class ListGameObjectFinder : public GameObjectFinder {
public:
    explicit ListGameObjectFinder(const std::vector<Handle<GameObject>>& objects);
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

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

    // Empty places a read may leave in child lists before stored child
    // indexes, for all parents together: one parent's bound (65,536) plus
    // one per object read, so a small file cannot ask for millions of places
    // across many parents. Set once per read.
    void AllowEmptyChildPlaces(size_t objectsRead) {
        m_emptyChildPlaces = kEmptyChildPlaces + static_cast<int64_t>(objectsRead);
    }
    // False, and nothing taken, when fewer than count are left.
    bool TakeEmptyChildPlaces(int64_t count) {
        if (count > m_emptyChildPlaces) return false;
        m_emptyChildPlaces -= count;
        return true;
    }

private:
    static constexpr int64_t kEmptyChildPlaces = 65536;
    int64_t m_emptyChildPlaces = kEmptyChildPlaces;
};

// Objects by unique id, the first added winning a repeated id. Ids mostly
// arrive in increasing order (they grow with the clock that made them):
// while they do, the index is a sorted list, appended to and searched
// near its end first; from the first id out of order it is an open
// addressing table. Either way re-linking a batch stays linear.
class GameObjectIdIndex {
public:
    void Reserve(size_t n);
    void Add(const Handle<GameObject>& object); // invalid handles are skipped
    Handle<GameObject> Find(uint64_t uniqueId) const;

private:
    struct Slot {
        uint64_t id;    // 0: empty (id 0 is kept apart)
        uint32_t order; // into m_objects
    };
    void Insert(const Slot& slot);
    void Grow(size_t atLeast);
    std::vector<Slot> m_sorted; // while ids grow
    bool m_hashed = false;
    std::vector<Slot> m_slots;  // once they did not
    std::vector<Handle<GameObject>> m_objects;
    size_t m_reserved = 0;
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

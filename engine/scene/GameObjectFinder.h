#pragma once
#include <cstdint>
#include <unordered_map>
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

// Searches one batch of objects (pasted or instanced), sorted by unique id.
class ListGameObjectFinder : public GameObjectFinder {
public:
    explicit ListGameObjectFinder(const std::vector<Handle<GameObject>>& objects);
    Handle<GameObject> Find(uint64_t uniqueId) override;

private:
    std::vector<Handle<GameObject>> m_objects;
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
    std::unordered_map<uint64_t, Handle<GameObject>> m_index;
};

} // namespace PL

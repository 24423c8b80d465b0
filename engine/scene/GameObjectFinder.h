#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Handle.h"

namespace PL {

class GameObject;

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

} // namespace PL

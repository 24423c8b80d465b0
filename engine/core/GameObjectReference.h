#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/FlatIdMap.h"
#include "engine/core/Handle.h"

namespace PL {

class AppRoot;
class ReferenceMonitor;

// A persistent pointer at a game object: a special mode or the target's
// unique id, which survives saving, loading and copying where object ids do
// not. Editors see it as an object id (-1 none, -2 this, -3 current,
// -4 parent).
class GameObjectReference : public Object {
public:
    enum : uint64_t { kNone = 0, kThis = 1, kCurrent = 2, kParent = 3 };

    void Init() override { m_value = kNone; }

    // Creates the reference in the pool and records it in the monitor on top
    // of the pool's scene-manager stack, when there is one.
    static Handle<GameObjectReference> Create(uint64_t value, int32_t pool);
    // Object id of the target in the current scene of the pool's root, or
    // the special ids; -1 when the target cannot be found.
    static int64_t GetTargetId(const Handle<GameObjectReference>& reference, int32_t pool);
    // Stores the unique id of the game object with that object id; anything
    // that is not a live game object stores no object.
    static void SetTargetId(const Handle<GameObjectReference>& reference, int64_t objectId);

    uint64_t GetValue() const { return m_value; }
    void SetValue(uint64_t value) { m_value = value; }

private:
    uint64_t m_value;
};

// Records the references created while it is the top of its scene manager's
// stack, so that they can follow objects that get new unique ids.
class ReferenceMonitor : public Object {
public:
    void AddIdMapping(uint64_t oldId, uint64_t newId) { m_idMap.Set(oldId, newId); }
    using IdMap = std::map<uint64_t, uint64_t>;
    // Redirects every recorded reference whose value is an old id.
    void ApplyIdMappings();
    // The same with a map of the caller's own: a snippet refresh retargets
    // only by the pairs it made, never by older ones (a paste's) kept here.
    void ApplyIdMap(const IdMap& idMap);
    void AddReference(const Handle<GameObjectReference>& reference) {
        m_references.push_back(reference);
        if (m_references.size() >= m_sweepAt && !m_sweepsHeld) DropUnheld();
    }
    // While held, the list is not swept: everything a scene read records is
    // held by what was read, so a sweep then would only walk cold memory.
    // Releasing the hold lets the list double before the next sweep.
    void HoldSweeps(bool hold);
    // Appends the source's references and id pairs; an old id already mapped
    // here keeps its new id.
    void Merge(const Handle<ReferenceMonitor>& source);

    // Old ids to new ones. Flat: a paste of a large tree adds a pair per
    // object, and every paste merges its pairs here.
    const FlatIdMap& GetIdMap() const { return m_idMap; }
    // The recorded references that something besides this monitor still holds,
    // in creation order, and perhaps some that nothing else holds any more.
    const std::vector<Handle<GameObjectReference>>& GetReferences() const { return m_references; }

private:
    // A reference that only this list holds can never be read or followed
    // again: dropping it keeps a scene that spawns and deletes objects for
    // hours from keeping every reference it ever made. Amortised: the list
    // is swept when it has doubled since the last sweep.
    void DropUnheld();

    FlatIdMap m_idMap;
    std::vector<Handle<GameObjectReference>> m_references;
    size_t m_sweepAt = 1024;
    bool m_sweepsHeld = false;
};

// What references need from the scene side, installed by it (core cannot
// see scenes or game objects).
struct ReferenceResolver {
    // The monitor on top of the root's scene-manager stack, empty when none.
    Handle<ReferenceMonitor> (*getMonitor)(AppRoot& root);
    // Object id of the current scene's object the reference points at, -1
    // when there is no current scene or no such object.
    int64_t (*resolve)(AppRoot& root, const Handle<GameObjectReference>& reference);
    // The unique id of a game object; false when the object is not one.
    bool (*getUniqueId)(Object& object, uint64_t& uniqueId);
};
void SetReferenceResolver(const ReferenceResolver* resolver);

} // namespace PL

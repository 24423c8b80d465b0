#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/core/Handle.h"

namespace PL {

class Archive;
class GameObject;

// Base of every component: one ability of a game object, described by a class
// descriptor. The per-frame work is done by the scene's processors.
class GameComponent : public DescribableObject {
public:
    // Adds one 4-byte chunk tagged with the type code and holding it; returns
    // the chunk's index. Concrete classes add their data in or below it and
    // leave editor-only data out when exporting.
    virtual int32_t Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const;
    virtual void Read(const Handle<Archive>& archive, int32_t chunk);
    // Once the object holding it is read whole: a component whose read made
    // some of the object's own fields stale sets them again. Nothing here.
    virtual void OwnerRead(GameObject& owner);
};

// Base for a component whose type code and descriptor are its class's own:
// Derived declares `kTypeCode` and `static const ClassDescriptor*
// GetClassDescriptor()`, and this answers the virtual questions with them.
// A component whose descriptor changes at run time derives GameComponent.
template <class Derived>
class ComponentOf : public GameComponent {
public:
    uint32_t GetTypeCode() const override { return Derived::kTypeCode; }
    const ClassDescriptor* GetDescriptor() const override { return Derived::GetClassDescriptor(); }
};

// Creation idiom for components: zero-filled, constructed, registered in the
// pool, initialised.
template <class T>
Handle<T> CreateComponent(int32_t pool) {
    return NewObject<T>(pool);
}

// {component, owning object}; equal when both carry the same object ids.
struct ComponentEntry {
    Handle<GameComponent> component;
    Handle<GameObject> owner;
    bool operator==(const ComponentEntry& other) const {
        return component.GetId() == other.component.GetId() && owner.GetId() == other.owner.GetId();
    }
};

// A pass over thousands of objects scattered in memory, reading few fields
// of each, asks for the first lines of the component and object a few
// entries ahead: their loads then overlap instead of waiting one after
// another.
inline constexpr size_t kPrefetchDistance = 8;
inline void PrefetchLines(const void* object) {
    if (!object) return;
    const char* at = static_cast<const char*>(object);
    for (int line = 0; line < 4; ++line) {
#if defined(__x86_64__) && defined(__GNUC__)
        // GCC drops __builtin_prefetch of a pointer read from a handle.
        asm volatile("prefetcht0 %0" : : "m"(at[64 * line]));
#else
        __builtin_prefetch(at + 64 * line);
#endif
    }
}
inline void PrefetchEntry(const std::vector<ComponentEntry>& entries, size_t at) {
    if (at >= entries.size()) return;
    PrefetchLines(entries[at].component.HandleBase::Get());
    PrefetchLines(entries[at].owner.HandleBase::Get());
}

// Keeps the {component, object} pairs of one component type in a scene and
// processes them once per frame in its phase.
class ComponentProcessor : public Object {
public:
    static constexpr int32_t kDefaultPhase = 2;
    static constexpr int32_t kDefaultPriority = 100;

    virtual void Process() = 0;
    virtual int32_t GetPhase() const { return kDefaultPhase; }
    // The type code served; -1 or 0 for none.
    virtual int32_t GetComponentType() const = 0;
    virtual const char* GetName() const = 0;
    // Lower runs earlier within a phase.
    virtual int32_t GetPriority() const { return kDefaultPriority; }

    // No duplicate check.
    void AddEntry(const Handle<GameComponent>& component, const Handle<GameObject>& owner);
    // Erases the first entry equal to both. Constant time on average: a
    // scene tearing down thousands of objects must not pay for each one a
    // walk over all the others.
    void RemoveEntry(const Handle<GameComponent>& component, const Handle<GameObject>& owner);
    // In the order they were added. Read it afresh after anything that may
    // remove entries: removed ones are squeezed out here.
    const std::vector<ComponentEntry>& GetEntries() const;

private:
    struct Key {
        int64_t component;
        int64_t owner;
        bool operator==(const Key& other) const { return component == other.component && owner == other.owner; }
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };
    // The first live entry of a pair and how many live entries carry it.
    struct Slot {
        size_t first;
        size_t count;
    };
    static Key KeyOf(const ComponentEntry& entry) { return {entry.component.GetId(), entry.owner.GetId()}; }
    void BuildIndex();
    void Compact() const;

    // Removed entries stay in place, handles released and flagged in
    // m_removed, until the next GetEntries; so the rest never move on a
    // removal.
    mutable std::vector<ComponentEntry> m_entries;
    // Built at the first removal since the entries last moved; adding
    // entries only appends while nothing was removed.
    mutable std::unordered_map<Key, Slot, KeyHash> m_index;
    mutable std::vector<uint8_t> m_removed;
    mutable size_t m_removedCount = 0;
    mutable bool m_indexed = false;
};

// What a processor serves and when it runs.
struct ProcessorInfo {
    const char* name;
    int32_t phase;
    // The component type code served; -1 or 0 for none.
    int32_t componentType;
    // Lower runs earlier within a phase.
    int32_t priority = ComponentProcessor::kDefaultPriority;
};

// Base for a processor described by one line: Derived declares
// `static constexpr ProcessorInfo kInfo = {"Name", phase, FourCC("CODE")};`
// and implements Process.
template <class Derived>
class ProcessorOf : public ComponentProcessor {
public:
    int32_t GetPhase() const override { return Derived::kInfo.phase; }
    int32_t GetComponentType() const override { return Derived::kInfo.componentType; }
    const char* GetName() const override { return Derived::kInfo.name; }
    int32_t GetPriority() const override { return Derived::kInfo.priority; }
};

} // namespace PL

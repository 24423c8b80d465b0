#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace PL {

// Guard around the registry, event queue and asset queue. Everything runs on
// the main thread, so acquiring and releasing do nothing.
class ScopedLock {
public:
    ScopedLock() {}
    ~ScopedLock() {}
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;
};

// Base of every run-time object: reference counted, registered in the
// ObjectTable under a 64-bit id (slot index low, pool high).
class Object {
public:
    Object();
    virtual ~Object();
    virtual void Init() {}
    virtual void Shutdown() {}

    // Storage of every object starts zero-filled.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    void AddRef() { ++m_refCount; }
    void Release();

    int64_t GetId() const {
        return static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(m_index)) |
                                    (static_cast<uint64_t>(static_cast<uint32_t>(m_pool)) << 32));
    }
    int32_t GetIndex() const { return m_index; }
    int32_t GetPool() const { return m_pool; }
    int32_t GetRefCount() const { return m_refCount; }
    bool IsReleased() const { return m_released != 0; }
    void SetId(int32_t index, int32_t pool) {
        m_index = index;
        m_pool = pool;
    }

private:
    int32_t m_refCount;
    int32_t m_index;
    int32_t m_pool;
    uint32_t m_released;
};

constexpr int64_t kEmptyId = -1;

inline int32_t IdIndex(int64_t id) { return static_cast<int32_t>(static_cast<uint64_t>(id) & 0xFFFFFFFFu); }
inline int32_t IdPool(int64_t id) { return static_cast<int32_t>(static_cast<uint64_t>(id) >> 32); }

class ObjectTable {
public:
    static ObjectTable& Instance();

    int32_t CreatePool();
    int32_t GetPoolCount() const { return static_cast<int32_t>(m_pools.size()); }
    void Register(Object* object, int32_t pool);
    bool IsValid(int32_t index, int32_t pool) const { return Lookup(index, pool) != nullptr; }
    bool IsValidId(int64_t id) const { return IsValid(IdIndex(id), IdPool(id)); }
    Object* GetObject(int64_t id) const { return Lookup(IdIndex(id), IdPool(id)); }
    void Release(int32_t index, int32_t pool);
    // Entries ever made in the pool (released ones included).
    int32_t GetPoolSize(int32_t pool) const;
    // Blocks of entries the pool still holds in memory.
    int32_t GetLiveBlockCount(int32_t pool) const;

    // Entries live in fixed blocks. Entries are never reused, so once every
    // entry of a filled block is released the block is given back, and a
    // pool's memory follows its live objects rather than all it ever made.
    static constexpr int kBlockShift = 12;
    static constexpr int32_t kBlockEntries = int32_t(1) << kBlockShift;

private:
    struct Block {
        int32_t live;
        Object* entries[kBlockEntries];
    };
    struct Pool {
        std::vector<Block*> blocks; // null where a filled block emptied
        int32_t size = 0;
    };

    ObjectTable();
    Object* Lookup(int32_t index, int32_t pool) const {
        if (index < 0 || pool < 0 || pool >= static_cast<int32_t>(m_pools.size())) return nullptr;
        const Pool& p = m_pools[static_cast<size_t>(pool)];
        if (index >= p.size) return nullptr;
        const Block* block = p.blocks[static_cast<size_t>(index >> kBlockShift)];
        return block ? block->entries[index & (kBlockEntries - 1)] : nullptr;
    }

    std::vector<Pool> m_pools;
    Block* m_spare = nullptr; // one emptied block kept for the next, already paged in
};

// Persistent ids for files: monotonic nanoseconds << 16 | a 16-bit random.
uint64_t NewUniqueId();

} // namespace PL

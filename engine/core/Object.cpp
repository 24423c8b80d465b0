#include "engine/core/Object.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/Random.h"
#include "engine/core/SmallBlockPool.h"
#include "engine/core/TimeSource.h"

namespace PL {

Object::Object() : m_refCount(0), m_index(-1), m_released(0) {}

Object::~Object() = default;

// Sanitized builds keep every object a heap block of its own, so that a use
// after release is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define PL_OBJECT_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PL_OBJECT_POOL 0
#endif
#endif
#ifndef PL_OBJECT_POOL
#define PL_OBJECT_POOL 1
#endif

void* Object::operator new(std::size_t size) {
#if PL_OBJECT_POOL
    void* p = SmallBlockPool::Allocate(size);
#else
    // malloc and memset rather than calloc: calloc skips the allocator's fast
    // path. The empty asm keeps the compiler from folding the two into calloc.
    void* p = std::malloc(size);
    if (!p) throw std::bad_alloc();
    asm volatile("" : : "r"(p) : "memory");
#endif
    std::memset(p, 0, size);
    return p;
}

// Sized: the virtual destructor passes the size of the object's own class.
void Object::operator delete(void* p, std::size_t size) {
#if PL_OBJECT_POOL
    SmallBlockPool::Free(p, size);
#else
    (void)size;
    std::free(p);
#endif
}

void Object::Release() {
    int32_t before = m_refCount--;
    if (before <= 1 && m_released == 0) {
        m_released = 1;
        ObjectTable::Instance().Release(m_index, m_pool);
    }
}

ObjectTable& ObjectTable::Instance() {
    // Never destroyed: handles in static storage may outlive any exit order.
    static ObjectTable* table = new ObjectTable();
    return *table;
}

ObjectTable::ObjectTable() { m_pools.emplace_back(); }

int32_t ObjectTable::CreatePool() {
    ScopedLock lock;
    m_pools.emplace_back();
    return static_cast<int32_t>(m_pools.size()) - 1;
}

void ObjectTable::Register(Object* object, int32_t pool) {
    ScopedLock lock;
    Pool& p = m_pools[static_cast<size_t>(pool)];
    if (p.size == INT32_MAX) {
        std::fprintf(stderr, "Object pool %d is out of ids\n", pool);
        std::abort();
    }
    const int32_t index = p.size;
    if ((index & (kBlockEntries - 1)) == 0) {
        Block* block = m_spare;
        m_spare = nullptr;
        if (!block) {
            // Not cleared: entries at or past the pool's size are never read.
            block = static_cast<Block*>(std::malloc(sizeof(Block)));
            if (!block) throw std::bad_alloc();
        }
        block->live = 0;
        p.blocks.push_back(block);
    }
    Block* block = p.blocks.back();
    block->entries[index & (kBlockEntries - 1)] = object;
    ++block->live;
    p.size = index + 1;
    object->SetId(index, pool);
}

void ObjectTable::Release(int32_t index, int32_t pool) {
    Object* object = nullptr;
    {
        ScopedLock lock;
        object = Lookup(index, pool);
        if (!object) return;
        Pool& p = m_pools[static_cast<size_t>(pool)];
        const size_t blockIndex = static_cast<size_t>(index >> kBlockShift);
        Block* block = p.blocks[blockIndex];
        block->entries[index & (kBlockEntries - 1)] = nullptr;
        // A filled block whose last entry goes will never hold another.
        const bool filled = static_cast<int64_t>(blockIndex + 1) * kBlockEntries <= p.size;
        if (--block->live == 0 && filled) {
            p.blocks[blockIndex] = nullptr;
            if (m_spare) std::free(block);
            else m_spare = block;
        }
    }
    // The slot is already empty, so the object reads as gone while it tears down.
    object->Shutdown();
    delete object;
}

int32_t ObjectTable::GetPoolSize(int32_t pool) const {
    if (pool < 0 || pool >= static_cast<int32_t>(m_pools.size())) return 0;
    return m_pools[static_cast<size_t>(pool)].size;
}

int32_t ObjectTable::GetLiveBlockCount(int32_t pool) const {
    if (pool < 0 || pool >= static_cast<int32_t>(m_pools.size())) return 0;
    int32_t count = 0;
    for (const Block* block : m_pools[static_cast<size_t>(pool)].blocks) count += block != nullptr;
    return count;
}

uint64_t NewUniqueId() {
    return (GetTimeNs() << 16) | static_cast<uint64_t>(static_cast<uint32_t>(RandomInt()) % 65536u);
}

} // namespace PL

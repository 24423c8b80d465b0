#include "engine/core/Object.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/Random.h"
#include "engine/core/TimeSource.h"

namespace PL {

Object::Object() : m_refCount(0), m_index(-1), m_released(0) {}

Object::~Object() = default;

void* Object::operator new(std::size_t size) {
    // malloc and memset rather than calloc: calloc skips the allocator's fast
    // path. The empty asm keeps the compiler from folding the two into calloc.
    void* p = std::malloc(size);
    if (!p) throw std::bad_alloc();
    asm volatile("" : : "r"(p) : "memory");
    std::memset(p, 0, size);
    return p;
}

void Object::operator delete(void* p) { std::free(p); }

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

namespace {

// Entries are never reused, so a busy pool only ever grows. Up to this many
// entries it grows by doubling; then it takes one large reservation (address
// space only: untouched pages cost no memory), so that growing copies nothing
// for a long while.
constexpr size_t kDoublingEntries = size_t(1) << 20;
constexpr size_t kReservedEntries = size_t(1) << 25;
constexpr uintptr_t kHugePage = uintptr_t(1) << 21;

void Grow(std::vector<Object*>& entries) {
    const size_t capacity = entries.capacity();
    entries.reserve(capacity < kDoublingEntries ? std::max<size_t>(64, 2 * capacity)
                                                : std::max(kReservedEntries, 2 * capacity));
    if (entries.capacity() < kDoublingEntries) return;
    // Huge pages where the kernel offers them: a page fault per 2 MB rather
    // than per 4 KB of new entries.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(entries.data()) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(entries.data() + entries.capacity()) & ~(kHugePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace

void ObjectTable::Register(Object* object, int32_t pool) {
    ScopedLock lock;
    std::vector<Object*>& p = m_pools[static_cast<size_t>(pool)];
    if (p.size() == p.capacity()) Grow(p);
    p.push_back(object);
    object->SetId(static_cast<int32_t>(p.size()) - 1, pool);
}

void ObjectTable::Release(int32_t index, int32_t pool) {
    Object* object = nullptr;
    {
        ScopedLock lock;
        if (!IsValid(index, pool)) return;
        std::vector<Object*>& p = m_pools[static_cast<size_t>(pool)];
        object = p[static_cast<size_t>(index)];
        p[static_cast<size_t>(index)] = nullptr;
    }
    // The slot is already empty, so the object reads as gone while it tears down.
    object->Shutdown();
    delete object;
}

int32_t ObjectTable::GetPoolSize(int32_t pool) const {
    if (pool < 0 || pool >= static_cast<int32_t>(m_pools.size())) return 0;
    return static_cast<int32_t>(m_pools[static_cast<size_t>(pool)].size());
}

uint64_t NewUniqueId() {
    return (GetTimeNs() << 16) | static_cast<uint64_t>(static_cast<uint32_t>(RandomInt()) % 65536u);
}

} // namespace PL

#include "engine/core/SmallBlockPool.h"

#include <cstdlib>
#include <mutex>
#include <new>

namespace PL::SmallBlockPool {

namespace {

constexpr std::size_t kClasses = kMaxSize / kGrain + 1; // class 0 unused

struct FreeBlock {
    FreeBlock* next;
};

// Trivially destructible, so reading it costs no guard and it stays usable
// while statics are torn down at exit.
thread_local FreeBlock* t_lists[kClasses];

// Blocks left by threads that ended, per class.
struct Shared {
    std::mutex mutex;
    FreeBlock* lists[kClasses] = {};
};

Shared& SharedLists() {
    // Never destroyed: a thread may end after exit has begun.
    static Shared* shared = new Shared();
    return *shared;
}

// Hands the ending thread's free blocks to the shared lists.
struct ThreadLists {
    ~ThreadLists() {
        Shared& shared = SharedLists();
        std::lock_guard<std::mutex> lock(shared.mutex);
        for (std::size_t c = 1; c < kClasses; ++c) {
            FreeBlock* head = t_lists[c];
            if (!head) continue;
            FreeBlock* tail = head;
            while (tail->next) tail = tail->next;
            tail->next = shared.lists[c];
            shared.lists[c] = head;
            t_lists[c] = nullptr;
        }
    }
};

std::size_t ClassOf(std::size_t size) { return size == 0 ? 1 : (size + kGrain - 1) / kGrain; }

// Called whenever one of the thread's lists is about to fill, so that a
// thread that only frees hands its blocks over too.
void HandOverAtThreadEnd() {
    thread_local ThreadLists handOver;
    (void)handOver;
}

// Fills the thread's empty list of the class: blocks other threads left
// first, else a new slab.
FreeBlock* Refill(std::size_t c) {
    HandOverAtThreadEnd();
    {
        Shared& shared = SharedLists();
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (FreeBlock* taken = shared.lists[c]) {
            shared.lists[c] = nullptr;
            return taken;
        }
    }
    char* slab = static_cast<char*>(std::malloc(kSlabSize));
    if (!slab) throw std::bad_alloc();
    const std::size_t bytes = c * kGrain;
    // Linked in address order, so blocks taken one after another are
    // neighbours.
    FreeBlock* head = nullptr;
    for (std::size_t i = kSlabSize / bytes; i-- > 0;) {
        FreeBlock* block = reinterpret_cast<FreeBlock*>(slab + i * bytes);
        block->next = head;
        head = block;
    }
    return head;
}

} // namespace

void* Allocate(std::size_t size) {
    if (size > kMaxSize) {
        void* block = std::malloc(size);
        if (!block) throw std::bad_alloc();
        return block;
    }
    const std::size_t c = ClassOf(size);
    FreeBlock*& list = t_lists[c];
    if (!list) list = Refill(c);
    FreeBlock* block = list;
    list = block->next;
    return block;
}

void Free(void* block, std::size_t size) {
    if (!block) return;
    if (size > kMaxSize) {
        std::free(block);
        return;
    }
    FreeBlock*& list = t_lists[ClassOf(size)];
    if (!list) HandOverAtThreadEnd();
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    freed->next = list;
    list = freed;
}

} // namespace PL::SmallBlockPool

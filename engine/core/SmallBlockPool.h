#pragma once
#include <cstddef>

namespace PL {

// Recycles small blocks by size class. A class's blocks are cut from 64 KiB
// slabs and go back, when freed, to a list of the freeing thread, never to
// malloc. Dropping tens of thousands of game objects at once (an undone
// paste) and making as many again then skips the C allocator's sorting and
// merging of its bins, and blocks made together lie together in memory.
// The memory stays with the pool: it follows the peak of live blocks, not
// the current count. A thread's free blocks pass to the others when it ends.
namespace SmallBlockPool {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kMaxSize = 1024;
constexpr std::size_t kSlabSize = 64 * 1024;

// Storage of at least the size, aligned to kGrain and not cleared; sizes
// above kMaxSize come from malloc. Throws std::bad_alloc.
void* Allocate(std::size_t size);
// The size must be the one the block was allocated with (or one of its
// class); null does nothing.
void Free(void* block, std::size_t size);

} // namespace SmallBlockPool
} // namespace PL

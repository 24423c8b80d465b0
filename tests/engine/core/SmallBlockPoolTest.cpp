#include "engine/core/SmallBlockPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace PL {
namespace {

using namespace SmallBlockPool;

// A freed block is the next one its class hands out, whatever size of the
// class asks; another class never gets it.
TEST(SmallBlockPoolTest, FreedBlockIsReusedWithinItsClassOnly) {
    struct Row {
        std::size_t freedAs, askedAs;
        bool same;
    };
    const Row rows[] = {
        {16, 1, true},      {17, 32, true},    {1009, 1024, true}, {0, 16, true},
        {32, 33, false},    {48, 32, false},   {1024, 1008, false},
    };
    for (const Row& row : rows) {
        void* block = Allocate(row.freedAs);
        Free(block, row.freedAs);
        void* again = Allocate(row.askedAs);
        EXPECT_EQ(again == block, row.same) << row.freedAs << " then " << row.askedAs;
        Free(again, row.askedAs);
    }
}

// More blocks than one slab holds, of several classes and one size past the
// pool: each is aligned, holds its whole size, and no two overlap.
TEST(SmallBlockPoolTest, BlocksHoldTheirWholeSizeWithoutOverlapAcrossSlabs) {
    for (std::size_t size : {std::size_t(8), std::size_t(48), std::size_t(520), kMaxSize, kMaxSize + 1, std::size_t(5000)}) {
        const std::size_t count = kSlabSize / ((size + kGrain - 1) / kGrain * kGrain) + 3;
        std::vector<uint8_t*> blocks;
        for (std::size_t i = 0; i < count; ++i) {
            uint8_t* block = static_cast<uint8_t*>(Allocate(size));
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kGrain, 0u) << size;
            std::memset(block, int(i & 0xFF), size);
            blocks.push_back(block);
        }
        for (std::size_t i = 0; i < count; ++i) {
            for (std::size_t b = 0; b < size; ++b) {
                if (blocks[i][b] != uint8_t(i & 0xFF)) {
                    ADD_FAILURE() << "block " << i << " of size " << size << " was overwritten at " << b;
                    break;
                }
            }
        }
        for (std::size_t i = 0; i < count; ++i) Free(blocks[i], size);
    }
}

// Blocks on the list of a thread that ends are not lost: a new thread gets
// them, whether the ended thread made them or only freed them.
TEST(SmallBlockPoolTest, EndedThreadsHandTheirFreeBlocksOn) {
    constexpr std::size_t kSize = 1000;
    void* made = nullptr;
    std::thread([&] {
        made = Allocate(kSize);
        Free(made, kSize);
    }).join();
    void* taken = nullptr;
    std::thread([&] {
        taken = Allocate(kSize);
        Free(taken, kSize);
    }).join();
    EXPECT_EQ(taken, made);

    void* fromHere = Allocate(kSize);
    std::thread([&] { Free(fromHere, kSize); }).join();
    std::thread([&] {
        taken = Allocate(kSize);
        Free(taken, kSize);
    }).join();
    EXPECT_EQ(taken, fromHere);
}

} // namespace
} // namespace PL

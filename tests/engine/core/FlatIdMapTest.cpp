#include "engine/core/FlatIdMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

namespace PL {
namespace {

// Ids that share their low bits and ids far apart, past several growths
// from the smallest table: every one is found with its own value, the
// first value of an id stays, and an id never inserted is absent.
TEST(FlatIdMapTest, KeepsEveryIdAndItsFirstValueAcrossGrowth) {
    FlatIdMap map;
    const uint64_t kCount = 5000;
    auto idOf = [](uint64_t i) { return i % 2 ? i << 32 : i * 7919 + 1; };
    for (uint64_t i = 0; i < kCount; ++i) EXPECT_TRUE(map.Insert(idOf(i), i));
    for (uint64_t i = 0; i < kCount; i += 3) EXPECT_FALSE(map.Insert(idOf(i), 999999));
    EXPECT_EQ(map.Size(), kCount);
    for (uint64_t i = 0; i < kCount; ++i) {
        const uint64_t* value = map.Find(idOf(i));
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(*value, i);
    }
    EXPECT_EQ(map.Find(3), nullptr);
    EXPECT_FALSE(map.Contains(uint64_t(kCount) << 33));
}

// Id 0 is an id like any other (a handle's id can be 0), kept beside the
// table whose empty slots it marks.
TEST(FlatIdMapTest, IdZeroIsStoredApart) {
    FlatIdMap map(4);
    EXPECT_FALSE(map.Contains(0));
    EXPECT_TRUE(map.Insert(0, 5));
    EXPECT_FALSE(map.Insert(0, 6));
    ASSERT_NE(map.Find(0), nullptr);
    EXPECT_EQ(*map.Find(0), 5u);
    EXPECT_EQ(map.Size(), 1u);
    EXPECT_EQ(map.Find(1), nullptr);
}

// Set replaces a value where Insert keeps it, across growth and for id 0;
// ForEach visits every pair exactly once.
TEST(FlatIdMapTest, SetReplacesAndForEachVisitsEveryPairOnce) {
    FlatIdMap map;
    for (uint64_t id = 0; id < 100; ++id) map.Set(id, id + 1);
    for (uint64_t id = 0; id < 100; id += 2) map.Set(id, id + 1000);
    EXPECT_EQ(map.Size(), 100u);
    std::map<uint64_t, uint64_t> seen;
    size_t visits = 0;
    map.ForEach([&](uint64_t id, uint64_t value) {
        seen[id] = value;
        ++visits;
    });
    EXPECT_EQ(visits, 100u);
    ASSERT_EQ(seen.size(), 100u);
    for (uint64_t id = 0; id < 100; ++id) EXPECT_EQ(seen[id], id % 2 ? id + 1 : id + 1000) << id;
    EXPECT_TRUE(FlatIdMap().Empty());
}

} // namespace
} // namespace PL

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Random.h"

namespace PL {
namespace {

std::vector<int32_t> g_draws;
size_t g_next = 0;
int32_t Fed() { return g_next < g_draws.size() ? g_draws[g_next++] : 0; }

class RandomTest : public ::testing::Test {
protected:
    void Feed(std::vector<int32_t> draws) {
        g_draws = std::move(draws);
        g_next = 0;
        SetRandomFunction(&Fed);
    }
    void TearDown() override { SetRandomFunction(nullptr); }
};

TEST_F(RandomTest, UnitValueRejectsTheTopAndNeverGivesZero) {
    struct Row {
        std::vector<int32_t> draws;
        float unit;
        size_t used;
    };
    const Row rows[] = {
        {{0}, 1.0f / 2147483648.0f, 1},
        {{1073741824}, 0.5f, 1},
        {{2147483647, 2147483646, 2147483645}, 1.0f, 3}, // the largest kept draws round to 1
        {{-5, 7}, 7.0f / 2147483648.0f, 2},
    };
    for (const Row& row : rows) {
        Feed(row.draws);
        EXPECT_EQ(RandomUnit(), row.unit);
        EXPECT_EQ(g_next, row.used);
    }
    // Between 0 and 1: 1 is reached with a unit of 1, 0 never.
    Feed({2147483645});
    EXPECT_DOUBLE_EQ(RandomBetween(0.0f, 1.0f), 1.0);
    Feed({0});
    EXPECT_GT(RandomBetween(0.0f, 1.0f), 0.0);
    Feed({1073741824});
    EXPECT_DOUBLE_EQ(RandomBetween(6.0f, 2.0f), 4.0); // lo above hi still lands between
}

TEST_F(RandomTest, IndexRejectsTheUnevenTail) {
    // For n = 3 the limit is 2147483646: 2147483646 is drawn again.
    Feed({2147483646, 5});
    EXPECT_EQ(RandomIndex(3), 2u);
    EXPECT_EQ(g_next, 2u);
    Feed({});
    EXPECT_EQ(RandomIndex(1), 0u);
    EXPECT_EQ(g_next, 0u);
}

} // namespace
} // namespace PL

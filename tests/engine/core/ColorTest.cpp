/*
 * Checks colour equality, multiplication and interpolation on plain values, with no engine set-up.
 */
#include "engine/core/Color.h"

#include <gtest/gtest.h>

namespace PL {
namespace {

TEST(ColorTest, EqualityThresholdIsStrictPerChannel) {
    struct Row {
        int channel;
        float delta;
        bool equal;
    };
    // Each channel is tried just under the limit of 0.00001 and exactly on it. The last row goes
    // below zero, so the sign of the difference must not matter.
    const Row rows[] = {{0, 0.000009f, true}, {0, 0.00001f, false}, {1, 0.000009f, true}, {1, 0.00001f, false},
                        {2, 0.000009f, true}, {2, 0.00001f, false}, {3, 0.000009f, true}, {3, -0.00001f, false}};
    for (const Row& row : rows) {
        Color a{0, 0, 0, 0};
        Color b = a;
        float* channels[] = {&b.r, &b.g, &b.b, &b.a};
        *channels[row.channel] += row.delta;
        EXPECT_EQ(ColorsEqual(a, b), row.equal) << "channel " << row.channel << " delta " << row.delta;
    }
}

TEST(ColorTest, MultiplyIsChannelWise) {
    Color c = MultiplyColors({1, 0.5f, 2, 0.25f}, {0.5f, 0.5f, 3, 4});
    EXPECT_FLOAT_EQ(c.r, 0.5f);
    EXPECT_FLOAT_EQ(c.g, 0.25f);
    EXPECT_FLOAT_EQ(c.b, 6.0f);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
}

TEST(ColorTest, LerpIsNotClamped) {
    struct Row {
        float t;
        float expected;
    };
    // With t = 2 the result lies past the end colour, at 2 in each channel; a clamped version
    // would stop at 1.
    for (Row row : {Row{0.0f, 0.0f}, Row{0.5f, 0.5f}, Row{1.0f, 1.0f}, Row{2.0f, 2.0f}}) {
        Color c = LerpColor({0, 0, 0, 0}, {1, 1, 1, 1}, row.t);
        EXPECT_TRUE(ColorsEqual(c, {row.expected, row.expected, row.expected, row.expected})) << row.t;
    }
}

} // namespace
} // namespace PL

/*
 * Draws integers through one replaceable function and shapes them into indexes, unit values and
 * ranges; a redraw means one result can use up several draws.
 */
#include "engine/core/Random.h"

#include <cstdlib>

namespace PL {

namespace {
int32_t SystemRand() { return static_cast<int32_t>(std::rand()); }
RandomFunction g_random = &SystemRand;
} // namespace

int32_t RandomInt() { return g_random(); }

void SetRandomFunction(RandomFunction fn) { g_random = fn ? fn : &SystemRand; }

uint32_t RandomIndex(uint32_t n) {
    if (n <= 1) return 0;
    constexpr int64_t kMax = 2147483647;
    // For n = 10 the limit is 2147483640: the eight draws from there up are redrawn, which leaves
    // every remainder equally frequent.
    const int64_t limit = kMax - (kMax % n);
    int64_t r = RandomInt();
    while (r >= limit || r < 0) r = RandomInt();
    return static_cast<uint32_t>(r % n);
}

float RandomUnit() {
    int64_t k = RandomInt();
    while (k > 2147483645 || k < 0) k = RandomInt();
    if (k == 0) k = 1;
    return static_cast<float>(k) * (1.0f / 2147483648.0f);
}

double RandomBetween(float lo, float hi) {
    const float e = RandomUnit();
    return static_cast<double>((1.0f - e) * lo + e * hi);
}

} // namespace PL

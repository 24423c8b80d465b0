/*
 * Compares, multiplies and blends colours channel by channel, with alpha treated like the rest;
 * nothing is clamped, so products and blends may leave the 0 to 1 range.
 */
#include "engine/core/Color.h"

#include <cmath>

namespace PL {

bool ColorsEqual(const Color& a, const Color& b) {
    return std::fabs(a.r - b.r) < 1e-5f && std::fabs(a.g - b.g) < 1e-5f && std::fabs(a.b - b.b) < 1e-5f &&
           std::fabs(a.a - b.a) < 1e-5f;
}

Color MultiplyColors(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

Color LerpColor(const Color& from, const Color& to, float t) {
    const float s = 1.0f - t;
    return {from.r * s + to.r * t, from.g * s + to.g * t, from.b * s + to.b * t, from.a * s + to.a * t};
}

} // namespace PL

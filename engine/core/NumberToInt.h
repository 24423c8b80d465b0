#pragma once
#include <cmath>
#include <cstdint>

namespace PL {

// How a number an author typed or bound becomes a 32-bit integer (rows,
// columns, counts, slots): truncation toward zero; NaN and anything outside
// [-2^31, 2^31) give -2147483648, so no conversion is ever undefined.
inline int32_t NumberToInt32(double value) {
    if (!(value >= -2147483648.0 && value < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(std::trunc(value));
}

} // namespace PL

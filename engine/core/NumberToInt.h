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

namespace PL {

// a + b held to the 32-bit range: layers, indexes and counts read from files
// may sit at the type's edge, and one step past it is undefined.
inline int32_t SaturatingAdd32(int64_t a, int64_t b) {
    const int64_t sum = a + b; // two values of 32 bits cannot overflow 64
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum);
}

} // namespace PL

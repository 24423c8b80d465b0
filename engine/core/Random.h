#pragma once
#include <cstdint>

namespace PL {

// Every draw of the C library's generator goes through here, so tests can
// inject a sequence. Values are 0 to 2147483647.
using RandomFunction = int32_t (*)();
int32_t RandomInt();
void SetRandomFunction(RandomFunction fn); // null restores rand()

// Uniform index below n (n > 0): redraws while the value is at least
// 2147483647 - (2147483647 mod n), then takes it mod n.
uint32_t RandomIndex(uint32_t n);

// A unit value in (0, 1]: redraws while the value is above 2147483645, takes
// 0 as 1, and scales by 2^-31 in single precision (the largest draws round
// to exactly 1).
float RandomUnit();

// (1 - e) lo + e hi in single precision with e = RandomUnit(): one draw; hi
// can be reached, lo never (unless they are equal).
double RandomBetween(float lo, float hi);

} // namespace PL

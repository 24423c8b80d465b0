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

} // namespace PL

#pragma once
#include <cstdint>

namespace PL {

// Monotonic nanoseconds. Tests replace the source to step time exactly.
using TimeSourceFn = uint64_t (*)();
uint64_t GetTimeNs();
void SetTimeSource(TimeSourceFn source); // null restores the monotonic clock

} // namespace PL

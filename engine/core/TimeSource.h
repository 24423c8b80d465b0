#pragma once
#include <cstdint>

namespace PL {

// Monotonic nanoseconds. Tests replace the source to step time exactly.
using TimeSourceFn = uint64_t (*)();
uint64_t GetTimeNs();
void SetTimeSource(TimeSourceFn source); // null restores the monotonic clock

// Calendar time in whole seconds (stamps save games).
int64_t GetWallClockSeconds();

} // namespace PL

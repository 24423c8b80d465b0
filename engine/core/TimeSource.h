#pragma once
#include <cstdint>

namespace PL {

// Monotonic nanoseconds. Tests replace the source to step time exactly.
using TimeSourceFn = uint64_t (*)();
uint64_t GetTimeNs();
void SetTimeSource(TimeSourceFn source); // null restores the monotonic clock

// Calendar time in whole seconds (stamps save games).
int64_t GetWallClockSeconds();
// Tests replace it to stamp files with exact times.
using WallClockFn = int64_t (*)();
void SetWallClockSource(WallClockFn source); // null restores the system clock

} // namespace PL

/*
 * Answers time requests through two replaceable function pointers, one for monotonic nanoseconds
 * and one for calendar seconds, each of which falls back to the system clock.
 */
#include "engine/core/TimeSource.h"

#include <ctime>

namespace PL {

namespace {
uint64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}
// A plain pointer without a lock: swap it while no other thread reads the time.
TimeSourceFn g_source = &MonotonicNs;
int64_t SystemWallClock() { return static_cast<int64_t>(time(nullptr)); }
WallClockFn g_wallClock = &SystemWallClock;
} // namespace

uint64_t GetTimeNs() { return g_source(); }

void SetTimeSource(TimeSourceFn source) { g_source = source ? source : &MonotonicNs; }

int64_t GetWallClockSeconds() { return g_wallClock(); }

void SetWallClockSource(WallClockFn source) { g_wallClock = source ? source : &SystemWallClock; }

} // namespace PL

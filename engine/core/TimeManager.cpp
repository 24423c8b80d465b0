/*
 * Advances game time and a set of scaled clocks once per Update from a nanosecond time source.
 * Init must run first to set the starting time and clock 0, which also stands in for unknown ids.
 */
#include "engine/core/TimeManager.h"

#include <algorithm>

namespace PL {

namespace {
constexpr TimeManager::Clock kNewClock{{0.0, 0.0}, 1.0f};
} // namespace

void TimeManager::Init() {
    m_frameCount = 0;
    m_startTime = GetTimeNs();
    m_lastTime = m_startTime;
    m_frameDelta = 0.0f;
    m_gameTime = 0.0f;
    m_rest = 0.0;
    AddClock(0);
}

void TimeManager::Update() {
    ++m_frameCount;
    const uint64_t now = GetTimeNs();
    // A source that steps back (a replaced one) gives no negative step.
    const uint64_t elapsed = now >= m_lastTime ? now - m_lastTime : 0;
    const float step = static_cast<float>(static_cast<double>(elapsed) / 1e9);
    if (now > m_lastTime) m_lastTime = now;
    m_frameDelta = step < kMaxFrameDelta ? step : kMaxFrameDelta;
    // What a rest counted adds to the capped step.
    const double rested = std::max(0.0, std::min(static_cast<double>(elapsed) / 1e9 - m_frameDelta, m_rest));
    m_rest = 0.0;
    m_gameTime += m_frameDelta + static_cast<float>(rested);
    for (auto& [id, clock] : m_clocks) {
        const double d = static_cast<double>(clock.scale * m_frameDelta) + static_cast<double>(clock.scale) * rested;
        clock.t.time += d;
        clock.t.delta = d;
    }
}

// Time from Init to the latest Update, uncapped and unscaled; it stands still between updates.
float TimeManager::GetRealTime() const {
    return static_cast<float>(static_cast<double>(m_lastTime - m_startTime) / 1e9);
}

// An id already in use starts again at time 0 and scale 1.
void TimeManager::AddClock(uint64_t id) { m_clocks[id] = kNewClock; }

void TimeManager::RemoveClock(uint64_t id) {
    if (m_clocks.erase(id) != 0) ++m_clockSetStamp;
}

void TimeManager::ResetClocks() {
    m_clocks.clear();
    ++m_clockSetStamp;
    AddClock(0);
}

// Creates a missing clock; an existing one keeps its time, and the scale counts from the next
// Update.
void TimeManager::SetClockScale(uint64_t id, float scale) {
    auto it = m_clocks.try_emplace(id, kNewClock).first;
    it->second.scale = scale;
}

TimeManager::ClockTime& TimeManager::GetClockTime(uint64_t id) {
    auto it = m_clocks.find(id);
    // An unknown id gets clock 0's time, made anew if it was removed; FindClock gives null
    // instead.
    if (it == m_clocks.end()) it = m_clocks.try_emplace(0, kNewClock).first;
    return it->second.t;
}

const TimeManager::Clock* TimeManager::FindClock(uint64_t id) const {
    auto it = m_clocks.find(id);
    return it == m_clocks.end() ? nullptr : &it->second;
}

} // namespace PL

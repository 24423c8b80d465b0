#pragma once
#include <cstdint>
#include <map>

#include "engine/core/Object.h"
#include "engine/core/TimeSource.h"

namespace PL {

// One per application root: the frame counter, the frame's time step and
// named clocks that advance by the step times their own scale.
class TimeManager : public Object {
public:
    // What components read each frame from their clock.
    struct ClockTime {
        double time;
        double delta;
    };
    struct Clock {
        ClockTime t;
        float scale;
    };

    // A stall advances game time by at most this much in one update.
    static constexpr float kMaxFrameDelta = 0.1f;

    void Init() override;
    void Update();
    // The next update's clocks and game time also run through up to this much
    // more than kMaxFrameDelta: a rest taken on purpose (the editor resting
    // until a preview's next picture is due) is no stall. The frame delta
    // stays capped, so steps made per frame stay small.
    void CountRest(double seconds) { m_rest = seconds > 0.0 ? seconds : 0.0; }

    // Frames since Init. Change stamps read it as a signed 32-bit number.
    uint32_t GetFrameCount() const { return m_frameCount; }
    float GetFrameDelta() const { return m_frameDelta; }
    float GetTime() const { return m_gameTime; }
    float GetRealTime() const;

    void AddClock(uint64_t id);
    void RemoveClock(uint64_t id);
    void ResetClocks();
    void SetClockScale(uint64_t id, float scale);
    // The clock's pair, or clock 0's for an id without a clock (clock 0 is
    // re-created if missing). Valid until that clock is removed: read it each
    // frame, keep nothing.
    ClockTime& GetClockTime(uint64_t id);

    bool HasClock(uint64_t id) const { return m_clocks.count(id) != 0; }
    const Clock* FindClock(uint64_t id) const;
    size_t GetClockCount() const { return m_clocks.size(); }
    // Raised by every removal of a clock record: addresses taken from
    // GetClockTime may have died when it differs.
    uint64_t GetClockSetStamp() const { return m_clockSetStamp; }

private:
    uint32_t m_frameCount = 0;
    uint64_t m_startTime = 0;
    uint64_t m_lastTime = 0;
    float m_frameDelta = 0.0f;
    float m_gameTime = 0.0f;
    double m_rest = 0.0;
    std::map<uint64_t, Clock> m_clocks;
    uint64_t m_clockSetStamp = 0;
};

} // namespace PL

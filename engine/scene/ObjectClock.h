#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/Handle.h"

namespace PL {

class GameObject;
class TimeManager;

// Time users read the clock of their object: its own clock id, else the
// nearest ancestor's, else clock 0. An id the time manager lacks is clock 0.
float GetObjectClockDelta(const Handle<GameObject>& object);
// The time of that clock, in seconds.
double GetObjectClockTime(const Handle<GameObject>& object);
float GetObjectClockScale(const Handle<GameObject>& object);

// GetObjectClockDelta for the objects of one processor pass: the root and
// each clock are looked up once. Forget() after anything that may change a
// clock (a fired action).
class ObjectClockDeltas {
public:
    explicit ObjectClockDeltas(int32_t pool);
    float Get(const Handle<GameObject>& object);
    void Forget() { m_deltas.clear(); }

private:
    TimeManager* m_time = nullptr;
    std::vector<std::pair<uint64_t, float>> m_deltas; // by clock id; few clocks
};

// The clock an object runs on: its own clock id, else that of its nearest
// ancestor with one, else 0.
uint64_t FindObjectClockId(const Handle<GameObject>& object);

} // namespace PL

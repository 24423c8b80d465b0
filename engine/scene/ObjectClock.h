#pragma once
#include <cstdint>

#include "engine/core/Handle.h"

namespace PL {

class GameObject;

// Time users read the clock of their object: its own clock id, else the
// nearest ancestor's, else clock 0. An id the time manager lacks is clock 0.
float GetObjectClockDelta(const Handle<GameObject>& object);
// The time of that clock, in seconds.
double GetObjectClockTime(const Handle<GameObject>& object);
float GetObjectClockScale(const Handle<GameObject>& object);


// The clock an object runs on: its own clock id, else that of its nearest
// ancestor with one, else 0.
uint64_t FindObjectClockId(const Handle<GameObject>& object);

} // namespace PL

#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Detects the Start, Idle, Enabled and Disabled events of the Event
// Receivers' objects once per frame and runs their sequences.
class EventProcessor : public ProcessorOf<EventProcessor> {
public:
    static constexpr ProcessorInfo kInfo = {"EventProcessor", 1, FourCC("EVNT")};
    void Process() override;
};

} // namespace PL

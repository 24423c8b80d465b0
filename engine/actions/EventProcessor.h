#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Detects the Start, Idle, Enabled and Disabled events of the Event
// Receivers' objects once per frame and runs their sequences.
class EventProcessor : public ComponentProcessor {
public:
    void Process() override;
    int32_t GetPhase() const override { return 1; }
    int32_t GetComponentType() const override { return static_cast<int32_t>(FourCC("EVNT")); }
    const char* GetName() const override { return "EventProcessor"; }
    int32_t GetPriority() const override { return 100; }
};

} // namespace PL

#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Copies each Time Scale component's clock into its object before any other
// processor of the frame runs.
class TimeScaleProcessor : public ComponentProcessor {
public:
    void Process() override;
    int32_t GetPhase() const override { return 1; }
    int32_t GetComponentType() const override { return static_cast<int32_t>(FourCC("TIME")); }
    const char* GetName() const override { return "TimeScaleProcessor"; }
    int32_t GetPriority() const override { return 0; }
};

} // namespace PL

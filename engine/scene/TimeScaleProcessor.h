#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Copies each Time Scale component's clock into its object before any other
// processor of the frame runs.
class TimeScaleProcessor : public ProcessorOf<TimeScaleProcessor> {
public:
    static constexpr ProcessorInfo kInfo = {"TimeScaleProcessor", 1, FourCC("TIME"), 0};
    void Process() override;
};

} // namespace PL

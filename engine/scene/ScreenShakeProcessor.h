#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Sets the camera's shake offset to the sum of the running shakes.
class ScreenShakeProcessor : public ProcessorOf<ScreenShakeProcessor> {
public:
    static constexpr ProcessorInfo kInfo = {"ScreenShakeProcessor", 3, FourCC("CSHK")};
    void Process() override;
};

} // namespace PL

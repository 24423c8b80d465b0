#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Sets the camera's shake offset to the sum of the running shakes.
class ScreenShakeProcessor : public ComponentProcessor {
public:
    void Process() override;
    int32_t GetPhase() const override { return 3; }
    int32_t GetComponentType() const override { return static_cast<int32_t>(FourCC("CSHK")); }
    const char* GetName() const override { return "ScreenShakeProcessor"; }
    int32_t GetPriority() const override { return 100; }
};

} // namespace PL

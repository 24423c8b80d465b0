#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// The last enabled Camera component drives the root's camera.
class CameraProcessor : public ComponentProcessor {
public:
    void Process() override;
    int32_t GetPhase() const override { return 3; }
    int32_t GetComponentType() const override { return static_cast<int32_t>(FourCC("CNIM")); }
    const char* GetName() const override { return "CameraAnimationProcessor"; }
    int32_t GetPriority() const override { return 100; }
};

} // namespace PL

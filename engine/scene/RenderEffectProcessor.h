#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

class RenderEffectProcessor : public ComponentProcessor {
public:
    void Process() override {}
    int32_t GetPhase() const override { return 4; }
    int32_t GetComponentType() const override { return static_cast<int32_t>(FourCC("REFT")); }
    const char* GetName() const override { return "RenderEffectProcessor"; }
    int32_t GetPriority() const override { return 100; }
};

} // namespace PL

#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

class ActionProcessor : public ComponentProcessor {
public:
    void Process() override {}
    int32_t GetPhase() const override { return 1; }
    int32_t GetComponentType() const override { return -1; }
    const char* GetName() const override { return "ActionProcessor"; }
    int32_t GetPriority() const override { return 100; }
};

} // namespace PL

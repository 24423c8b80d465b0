#pragma once
#include <cstdint>

#include "engine/scene/GameComponent.h"

namespace PL {

// Advances the root's running action sequences once per frame, in phase 1.
// Only scenes built for play have one.
class ActionProcessor : public ComponentProcessor {
public:
    void Process() override;
    int32_t GetPhase() const override { return 1; }
    int32_t GetComponentType() const override { return -1; }
    const char* GetName() const override { return "ActionProcessor"; }
    int32_t GetPriority() const override { return 100; }
};

} // namespace PL

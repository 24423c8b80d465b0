#pragma once
#include <cstdint>

#include "engine/scene/GameComponent.h"

namespace PL {

// Advances the root's running action sequences once per frame, in phase 1.
// Only scenes built for play have one.
class ActionProcessor : public ProcessorOf<ActionProcessor> {
public:
    static constexpr ProcessorInfo kInfo = {"ActionProcessor", 1, -1};
    void Process() override;
};

} // namespace PL

#pragma once
#include "engine/scene/GameComponent.h"

namespace PL {

class DebugRenderMousePositionProcessor : public ProcessorOf<DebugRenderMousePositionProcessor> {
public:
    static constexpr ProcessorInfo kInfo = {"DebugRenderMousePositionProcessor", 4, -1};
    void Process() override {}
};

} // namespace PL

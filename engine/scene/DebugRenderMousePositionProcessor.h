#pragma once
#include "engine/scene/GameComponent.h"

namespace PL {

// A translucent magenta square under the mouse, while the current scene's
// mouse-debug flag is set. Its mesh is kept under the processor's own id.
class DebugRenderMousePositionProcessor : public ProcessorOf<DebugRenderMousePositionProcessor> {
public:
    static constexpr ProcessorInfo kInfo = {"DebugRenderMousePositionProcessor", 4, -1};
    static constexpr int32_t kSortKey = 10000;
    static constexpr float kSide = 20.0f;

    void Process() override;
};

} // namespace PL

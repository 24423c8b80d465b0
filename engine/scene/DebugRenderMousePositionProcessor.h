#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// A translucent magenta square under the mouse, while the current scene's
// mouse-debug flag is set. Its mesh is kept under the processor's own id.
class DebugRenderMousePositionProcessor : public ComponentProcessor {
public:
    static constexpr int32_t kSortKey = 10000;
    static constexpr float kSide = 20.0f;

    void Process() override;
    int32_t GetPhase() const override { return 4; }
    int32_t GetComponentType() const override { return -1; }
    const char* GetName() const override { return "DebugRenderMousePositionProcessor"; }
    int32_t GetPriority() const override { return 100; }
};

} // namespace PL

#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Fills every enabled hit region's bounds polygon on the editor's stage. The
// mesh is rebuilt only when the points change; moves, turns and scales go
// through the draw item.
class RenderHitRegionProcessor : public ComponentProcessor {
public:
    void Process() override;
    int32_t GetPhase() const override { return 4; }
    int32_t GetComponentType() const override { return static_cast<int32_t>(FourCC("HTRG")); }
    const char* GetName() const override { return "RenderHitRegionProcessor"; }
    int32_t GetPriority() const override { return 100; }
};

} // namespace PL

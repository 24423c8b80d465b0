#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Fills every enabled hit region's bounds polygon on the editor's stage. The
// mesh is rebuilt only when the points change; moves, turns and scales go
// through the draw item.
class RenderHitRegionProcessor : public ProcessorOf<RenderHitRegionProcessor> {
public:
    static constexpr ProcessorInfo kInfo = {"RenderHitRegionProcessor", 4, FourCC("HTRG")};
    void Process() override;
};

} // namespace PL

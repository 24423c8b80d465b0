#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Outlines bounds on the editor's stage: one screen pixel wide at any zoom,
// edged in black, inverting what lies beneath.
class RenderBoundsProcessor : public ProcessorOf<RenderBoundsProcessor> {
public:
    static constexpr ProcessorInfo kInfo = {"RenderBoundsProcessor", 4, FourCC("RBND")};
    // Half the side, in screen pixels, of the square a selected object with
    // no bounds points shows at its position.
    static constexpr float kMarkerHalfSize = 6.0f;
    void Process() override;

    // The camera zoom of the last pass.
    float lastZoom = 1.0f;
};

} // namespace PL

#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Shows each flipbook's display image through its object's image and
// advances it on the object's clock once its import has ended. In the editor
// a selected flipbook previews from the start; a deselected one rests on
// frame 0.
class FlipbookProcessor : public ProcessorOf<FlipbookProcessor> {
public:
    static constexpr ProcessorInfo kInfo = {"FlipbookProcessor", 2, FourCC("FLIP")};
    void Process() override;
};

} // namespace PL

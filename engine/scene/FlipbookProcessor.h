#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Shows each flipbook's display image through its object's image and
// advances it on the object's clock once its import has ended. In the editor
// a selected flipbook previews from the start; a deselected one rests on
// frame 0.
class FlipbookProcessor : public ComponentProcessor {
public:
    void Process() override;
    int32_t GetPhase() const override { return 2; }
    int32_t GetComponentType() const override { return static_cast<int32_t>(FourCC("FLIP")); }
    const char* GetName() const override { return "FlipbookProcessor"; }
    int32_t GetPriority() const override { return 100; }
};

} // namespace PL

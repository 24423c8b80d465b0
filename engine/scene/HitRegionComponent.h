#pragma once
#include <cstdint>

#include "engine/core/Color.h"
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Makes its object a hit region: an area without an image, its bounds
// polygon, which the editor fills in a translucent colour and the game never
// draws. Editor only: not exported.
class HitRegionComponent : public ComponentOf<HitRegionComponent> {
public:
    static constexpr uint32_t kTypeCode = FourCC("HTRG");

    static const ClassDescriptor* GetClassDescriptor();

    void Init() override;
    // Frees the fill mesh the draw list keeps for it.
    void Shutdown() override;
    int32_t Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const override;

    // Frame at which the fill mesh was last built; -1 before the first.
    int32_t meshStamp;
    Color color;
};

} // namespace PL

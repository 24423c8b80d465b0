#pragma once
#include "engine/media/RenderContext.h"
#include "engine/scene/GameComponent.h"

namespace PL {

class ImageAsset;

// Draws the root's screen fade: one quad of the design screen over every
// game layer, tinted with the fade colour, textured with the fade's mask
// when it has one. It serves no component.
class FadeScreenProcessor : public ProcessorOf<FadeScreenProcessor> {
public:
    static constexpr ProcessorInfo kInfo = {"FadeScreenProcessor", 2, -1};
    static constexpr int32_t kSortKey = 999;

    void Init() override;
    void Process() override;

    DrawItem overlay;
    // Frame at which the quad was last built; -1 before the first.
    int32_t builtStamp;
    Handle<ImageAsset> image;
};

} // namespace PL

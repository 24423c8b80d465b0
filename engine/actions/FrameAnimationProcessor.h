#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

class FrameAnimationComponent;
struct FrameAnimationEvent;

// Advances every frame animation of an enabled object on its clock, shows
// the frame's cell on the object's image, and starts the actions of the
// frame events passed in the time just played.
class FrameAnimationProcessor : public ProcessorOf<FrameAnimationProcessor> {
public:
    static constexpr ProcessorInfo kInfo = {"FrameAnimationProcessor", 2, FourCC("FRAN")};
    void Process() override;

private:
    void Fire(const FrameAnimationEvent& event) const;
};

} // namespace PL

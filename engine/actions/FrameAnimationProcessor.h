#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

class FrameAnimationComponent;
struct FrameAnimationEvent;

// Advances every frame animation of an enabled object on its clock, shows
// the frame's cell on the object's image, and starts the actions of the
// frame events passed in the time just played.
class FrameAnimationProcessor : public ComponentProcessor {
public:
    void Process() override;
    int32_t GetPhase() const override { return 2; }
    int32_t GetComponentType() const override { return static_cast<int32_t>(FourCC("FRAN")); }
    const char* GetName() const override { return "FrameAnimationProcessor"; }
    int32_t GetPriority() const override { return 100; }

private:
    void Fire(const FrameAnimationEvent& event) const;
};

} // namespace PL

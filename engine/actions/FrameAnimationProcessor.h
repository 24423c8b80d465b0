#pragma once
#include <vector>

#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"
#include "engine/scene/RenderImageComponent.h"

namespace PL {

class FrameAnimationComponent;
struct FrameAnimationEvent;

// Advances every frame animation of an enabled object on its clock, shows
// the frame's cell on the object's image, and starts the actions of the
// frame events passed in the time just played. An image whose clip is gone
// (removed, its addition undone) or whose object is disabled loses the
// frame offset the clip gave it.
class FrameAnimationProcessor : public ProcessorOf<FrameAnimationProcessor> {
public:
    static constexpr ProcessorInfo kInfo = {"FrameAnimationProcessor", 2, FourCC("FRAN")};
    void Process() override;

private:
    void Fire(const FrameAnimationEvent& event) const;
    void ReleaseUnmoved();

    // The images given a frame offset in the last pass, and in this one.
    std::vector<Handle<RenderImageComponent>> m_moved;
    std::vector<Handle<RenderImageComponent>> m_movedNow;
};

} // namespace PL

#pragma once
#include <vector>

#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"
#include "engine/scene/RenderImageComponent.h"

namespace PL {

class FrameAnimationComponent;
class GameObject;
struct FrameAnimationEvent;

// Advances every frame animation of an enabled object on its clock, shows
// the frame's cell on the object's image, and starts the actions of the
// frame events passed in the time just played. The frame's pivot moves the
// object's drawing and bounds (the object's frame offset); an object whose
// clip is gone (removed, its addition undone) or which is disabled loses
// that offset.
class FrameAnimationProcessor : public ProcessorOf<FrameAnimationProcessor> {
public:
    static constexpr ProcessorInfo kInfo = {"FrameAnimationProcessor", 2, FourCC("FRAN")};
    void Process() override;

private:
    void Fire(const FrameAnimationEvent& event) const;
    void ReleaseUnmoved();

    struct Moved {
        Handle<GameObject> object;
        Handle<RenderImageComponent> image;
    };
    // The objects given a frame offset in the last pass, and in this one.
    std::vector<Moved> m_moved;
    std::vector<Moved> m_movedNow;
};

} // namespace PL

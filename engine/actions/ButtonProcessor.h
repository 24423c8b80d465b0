#pragma once
#include "engine/core/FourCC.h"
#include "engine/core/Geometry.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Switches every button between its idle, hover and down looks, and runs a
// button's action when a press is released over it. Buttons are looked at
// again only on frames where the pointer moved or the button changed.
class ButtonProcessor : public ProcessorOf<ButtonProcessor> {
public:
    static constexpr ProcessorInfo kInfo = {"ButtonProcessor", 2, FourCC("BUTT")};
    void Init() override;
    void Process() override;

private:
    Vec2 m_lastPointer;
    uint8_t m_lastDown = 0;
};

} // namespace PL

#pragma once
#include "engine/core/FourCC.h"
#include "engine/core/Geometry.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Switches every button between its idle, hover and down looks, and runs a
// button's action when a press is released over it. Buttons are looked at
// again only on frames where the pointer moved or the button changed.
class ButtonProcessor : public ComponentProcessor {
public:
    void Init() override;
    void Process() override;
    int32_t GetPhase() const override { return 2; }
    int32_t GetComponentType() const override { return static_cast<int32_t>(FourCC("BUTT")); }
    const char* GetName() const override { return "ButtonProcessor"; }
    int32_t GetPriority() const override { return 100; }

private:
    Vec2 m_lastPointer;
    uint8_t m_lastDown = 0;
};

} // namespace PL

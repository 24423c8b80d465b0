#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Steps the root's sound manager, then keeps each Looping Sound playing,
// stopped or paused after its object's state and clock.
class SoundProcessor : public ComponentProcessor {
public:
    void Process() override;
    int32_t GetPhase() const override { return 5; }
    int32_t GetComponentType() const override { return static_cast<int32_t>(FourCC("SNDC")); }
    const char* GetName() const override { return "SoundProcessor"; }
    int32_t GetPriority() const override { return 100; }
};

} // namespace PL

#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Steps the root's sound manager, then keeps each Looping Sound playing,
// stopped or paused after its object's state and clock.
class SoundProcessor : public ProcessorOf<SoundProcessor> {
public:
    static constexpr ProcessorInfo kInfo = {"SoundProcessor", 5, FourCC("SNDC")};
    void Process() override;
};

} // namespace PL

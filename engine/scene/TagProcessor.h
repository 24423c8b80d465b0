/*
 * Gathers the tag components under their type code; its own pass does no work.
 */
#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

class TagProcessor : public ProcessorOf<TagProcessor> {
public:
    static constexpr ProcessorInfo kInfo = {"TagProcessor", 1, FourCC("TAGS")};
    void Process() override {}
};

} // namespace PL

#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// The last enabled Camera component drives the root's camera.
class CameraProcessor : public ProcessorOf<CameraProcessor> {
public:
    static constexpr ProcessorInfo kInfo = {"CameraAnimationProcessor", 3, FourCC("CNIM")};
    void Process() override;
};

} // namespace PL

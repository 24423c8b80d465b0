#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Advances every running Follow Path on its object's clock and moves the
// object to its point on the path; a disabled object with "Rewind When
// Disabled" waits at the start.
class FollowPathProcessor : public ComponentProcessor {
public:
    void Process() override;
    int32_t GetPhase() const override { return 2; }
    int32_t GetComponentType() const override { return static_cast<int32_t>(FourCC("FOPA")); }
    const char* GetName() const override { return "FollowPathProcessor"; }
    int32_t GetPriority() const override { return 100; }
};

} // namespace PL

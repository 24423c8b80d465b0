#pragma once
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/FourCC.h"
#include "engine/core/Geometry.h"
#include "engine/scene/GameComponent.h"

namespace PL {

class FollowPathComponent;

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

private:
    // Within one pass the followers of a path share its points, looked up
    // once: by the target's unique id, the points in world space.
    std::unordered_map<uint64_t, std::vector<Vec2>> m_pathPoints;
    // The objects whose move changes a looked-up point: the points' objects
    // and their ancestors.
    std::unordered_set<const GameObject*> m_pointHolders;

    const std::vector<Vec2>& PathPoints(const FollowPathComponent& follower);
};

} // namespace PL

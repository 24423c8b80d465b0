#pragma once
#include <vector>

#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

class GameObject;

// Editor only: keeps each path's points in step with its children, inserts a
// point where a selected path is double-clicked, drags points through square
// handle objects ("__Spline Point", never saved) and fits the path's bounds
// around its points.
class PathProcessor : public ComponentProcessor {
public:
    static constexpr const char* kHandleName = "__Spline Point";

    void Process() override;
    int32_t GetPhase() const override { return 3; }
    int32_t GetComponentType() const override { return static_cast<int32_t>(FourCC("PTHC")); }
    const char* GetName() const override { return "PathProcessor"; }
    int32_t GetPriority() const override { return 100; }

    const std::vector<Handle<GameObject>>& GetHandles() const { return m_handles; }

private:
    std::vector<Handle<GameObject>> m_handles;
    uint8_t m_armed = 0;
};

} // namespace PL

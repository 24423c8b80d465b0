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
class PathProcessor : public ProcessorOf<PathProcessor> {
public:
    static constexpr ProcessorInfo kInfo = {"PathProcessor", 3, FourCC("PTHC")};
    static constexpr const char* kHandleName = "__Spline Point";

    void Process() override;

    const std::vector<Handle<GameObject>>& GetHandles() const { return m_handles; }

private:
    std::vector<Handle<GameObject>> m_handles;
    uint8_t m_armed = 0;
};

} // namespace PL

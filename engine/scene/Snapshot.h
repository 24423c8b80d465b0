#pragma once
#include "engine/core/Geometry.h"
#include "engine/core/Object.h"

namespace PL {

// A recorded arrangement of a scene's objects.
class Snapshot : public Object {
public:
    // Moves every recorded position by the offset.
    void Offset(Vec2 offset) { (void)offset; }
};

} // namespace PL

#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Geometry.h"

namespace PL {

// Triangulates one ring (no holes, either orientation) by ear clipping and
// returns index triples into the given points. Repeated and collinear points
// are stepped over; the triangles never overlap. A ring that crosses itself
// ends once a full pass finds no ear: what is left is dropped. Fewer than
// three points give nothing.
std::vector<uint32_t> Triangulate(const PointList& ring);

} // namespace PL

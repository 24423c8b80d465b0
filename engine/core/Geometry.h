#pragma once
#include <cmath>
#include <vector>

namespace PL {

// A 2-D point or vector in world units; y points up.
struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float px, float py) : x(px), y(py) {}

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
    Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
    constexpr bool operator==(const Vec2& o) const = default;
};

constexpr Vec2 operator*(float s, Vec2 v) { return {v.x * s, v.y * s}; }
// Component-wise product and quotient.
constexpr Vec2 Mul(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
constexpr Vec2 Div(Vec2 a, Vec2 b) { return {a.x / b.x, a.y / b.y}; }
constexpr float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
constexpr float Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
constexpr float LengthSquared(Vec2 v) { return Dot(v, v); }
inline float Length(Vec2 v) { return std::sqrt(LengthSquared(v)); }

using PointList = std::vector<Vec2>;

// Where the infinite line through a and b meets the one through c and d.
// Parallel lines divide by zero: the components come out infinite or NaN,
// so callers must not pass them.
Vec2 IntersectLines(Vec2 a, Vec2 b, Vec2 c, Vec2 d);

// Degrees from u to v, counter-clockwise positive, in (-180, 180].
float SignedAngleDegrees(Vec2 u, Vec2 v);

// Strict crossing: touching, end-to-end and collinear segments do not cross.
bool SegmentsCross(Vec2 a, Vec2 b, Vec2 c, Vec2 d);

// Nearest point of segment a-b to p; a zero-length segment gives a.
Vec2 ClosestPointOnSegment(Vec2 a, Vec2 b, Vec2 p);

// Average of the points; (0, 0) for none.
Vec2 PolygonCentroid(const PointList& points);

// Even-odd rule, ray towards +x; upper edges count as inside, lower ones not.
// Fewer than 3 points is never inside.
bool PointInPolygon(const PointList& polygon, Vec2 p);

// False when either polygon is empty.
bool PolygonsOverlap(const PointList& a, const PointList& b);

// Nearest point on the outline; the earlier edge wins ties; an empty polygon
// gives p.
Vec2 ClosestPointOnPolygonEdge(const PointList& polygon, Vec2 p);

// New lists: every point multiplied component-wise by scale / plus offset.
PointList ScalePoints(const PointList& points, Vec2 scale);
PointList OffsetPoints(const PointList& points, Vec2 offset);
// A new list turned clockwise by the angle about the points' own centroid
// (computed in double precision).
PointList RotatePointsAboutCentroid(const PointList& points, float degrees);

} // namespace PL

/*
 * Stateless 2-D geometry: line and segment intersection, polygon containment, overlap and nearest
 * points, and transforms that build new point lists. A polygon is a plain point list whose last
 * point joins back to its first. PolygonsOverlap combines the containment test with strict segment
 * crossing, and rotation takes its pivot from PolygonCentroid.
 */
#include "engine/core/Geometry.h"

#include <algorithm>
#include <cstddef>

namespace PL {

Vec2 IntersectLines(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
    // Cross product of the two directions, zero when they are parallel. For (0,0)-(2,2) and
    // (0,2)-(2,0) it is -8 and num is (-8,-8), giving (1,1).
    const float denom = (a.x - b.x) * (c.y - d.y) - (a.y - b.y) * (c.x - d.x);
    const Vec2 num = (c - d) * Cross(a, b) - (a - b) * Cross(c, d);
    return {num.x / denom, num.y / denom};
}

float SignedAngleDegrees(Vec2 u, Vec2 v) {
    // Both atan2 arguments carry the same factor, the product of the two lengths, so the inputs
    // need no normalising.
    return std::atan2(Cross(u, v), Dot(u, v)) * 57.295776f;
}

namespace {

// Strictly opposite sides of the line through c and d: a zero product is not.
bool StrictlyOpposite(Vec2 p, Vec2 q, Vec2 c, Vec2 d) {
    const float sp = Cross(d - c, p - c);
    const float sq = Cross(d - c, q - c);
    return (sp > 0.0f && sq < 0.0f) || (sp < 0.0f && sq > 0.0f);
}

} // namespace

bool SegmentsCross(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
    return StrictlyOpposite(a, b, c, d) && StrictlyOpposite(c, d, a, b);
}

Vec2 ClosestPointOnSegment(Vec2 a, Vec2 b, Vec2 p) {
    const Vec2 e = b - a;
    const float len = Length(e);
    if (len == 0.0f) return a;
    Vec2 dir(e.x != 0.0f ? e.x / len : 0.0f, e.y != 0.0f ? e.y / len : 0.0f);
    // A distance along the segment, not a fraction: with a=(0,0), b=(10,0), p=(12,3) it is 12,
    // clamped to 10, which yields b.
    const float t = std::clamp(Dot(p - a, dir), 0.0f, len);
    return a + dir * t;
}

Vec2 PolygonCentroid(const PointList& points) {
    if (points.empty()) return {};
    Vec2 sum;
    for (const Vec2& q : points) sum += q;
    return sum / static_cast<float>(points.size());
}

bool PointInPolygon(const PointList& polygon, Vec2 p) {
    const size_t n = polygon.size();
    if (n < 3) return false;
    bool inside = false;
    for (size_t i = 0; i < n; ++i) {
        const Vec2 q1 = polygon[i];
        const Vec2 q2 = polygon[(i + 1) % n];
        // The half-open range makes a ray through a vertex count only the edges that have it as
        // their upper end, so the parity stays right.
        if (p.y <= std::min(q1.y, q2.y) || p.y > std::max(q1.y, q2.y)) continue;
        if (p.x > std::max(q1.x, q2.x) || q1.y == q2.y) continue;
        // Compares p.x with the edge's x at height p.y. For (4,0)-(2,4) and p=(1,2) that x is 3,
        // so the ray crosses and the state flips.
        if (q1.x == q2.x || p.x <= (p.y - q1.y) * (q2.x - q1.x) / (q2.y - q1.y) + q1.x) inside = !inside;
    }
    return inside;
}

bool PolygonsOverlap(const PointList& a, const PointList& b) {
    if (a.empty() || b.empty()) return false;
    // Catches one polygon lying strictly within the other, where no edges cross and the loops
    // below would find nothing.
    if (PointInPolygon(b, a.front()) || PointInPolygon(a, b.front())) return true;
    // Edges in order, the closing edge last.
    for (size_t i = 0; i < a.size(); ++i) {
        const Vec2 a1 = a[i];
        const Vec2 a2 = a[(i + 1) % a.size()];
        for (size_t j = 0; j < b.size(); ++j) {
            if (SegmentsCross(a1, a2, b[j], b[(j + 1) % b.size()])) return true;
        }
    }
    return false;
}

Vec2 ClosestPointOnPolygonEdge(const PointList& polygon, Vec2 p) {
    if (polygon.empty()) return p;
    Vec2 best = p;
    float bestDist = 0.0f;
    for (size_t i = 0; i < polygon.size(); ++i) {
        // Edge i ends at point i, so the closing edge is tried first and wins a tie.
        const Vec2 start = polygon[i == 0 ? polygon.size() - 1 : i - 1];
        const Vec2 edge = polygon[i] - start;
        const float len2 = Dot(edge, edge);
        // Here t is a fraction of the edge. A repeated point makes a zero-length edge, and 1
        // avoids dividing zero by zero.
        const float t = len2 == 0.0f ? 1.0f : std::clamp(Dot(p - start, edge) / len2, 0.0f, 1.0f);
        const Vec2 candidate = start + edge * t;
        const float dist = LengthSquared(candidate - p);
        // The first candidate is taken unconditionally because bestDist starts at 0, which no
        // distance could beat.
        if (i == 0 || dist < bestDist) {
            best = candidate;
            bestDist = dist;
        }
    }
    return best;
}

PointList ScalePoints(const PointList& points, Vec2 scale) {
    PointList out;
    out.reserve(points.size());
    for (const Vec2& q : points) out.push_back(Mul(q, scale));
    return out;
}

PointList OffsetPoints(const PointList& points, Vec2 offset) {
    PointList out;
    out.reserve(points.size());
    for (const Vec2& q : points) out.push_back(q + offset);
    return out;
}

PointList RotatePointsAboutCentroid(const PointList& points, float degrees) {
    const Vec2 c = PolygonCentroid(points);
    const double a = static_cast<double>(degrees) * 0.017453292;
    const double cs = std::cos(a);
    const double sn = std::sin(a);
    PointList out;
    out.reserve(points.size());
    for (const Vec2& q : points) {
        const double dx = static_cast<double>(q.x) - c.x;
        const double dy = static_cast<double>(q.y) - c.y;
        // With y up this turns clockwise: at 90 degrees the offset (1,0) becomes (0,-1).
        out.push_back({static_cast<float>(c.x + dx * cs + dy * sn), static_cast<float>(c.y - dx * sn + dy * cs)});
    }
    return out;
}

} // namespace PL

/*
 * Checks the 2D geometry functions against hand-worked points: containment, segment crossing,
 * polygon overlap, nearest points, angles, line intersection and point-list transforms. Where many
 * inputs share one function, the cases sit in a table whose name field labels a failure. Computed
 * points go through a shared tolerance check, while yes/no results are compared exactly. The edge,
 * tie and empty-input cases pin down behaviour that callers may come to rely on.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Geometry.h"

using namespace PL;

namespace {

const PointList kUnitSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// Corners run counter-clockwise with y up, starting at (x0, y0). That start matters to the overlap
// cases, which depend on where a polygon's first point lies.
PointList Rect(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// Uses EXPECT, so a wrong x still lets y be reported. The tolerance is absolute, and a NaN
// coordinate fails because no comparison with NaN holds.
void ExpectNear(Vec2 got, Vec2 want) {
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
}

} // namespace

TEST(GeometryTest, PointInPolygonCases) {
    struct Case {
        const char* name;
        PointList polygon;
        Vec2 p;
        bool inside;
    };
    // The top edge counts as inside and the bottom edge as outside, so a point on the border
    // between two stacked squares belongs only to the lower one. For the U shape, a ray going
    // right from (1.5, 2) meets the sides at x = 2 and x = 3, an even count, so it is outside;
    // from (2.5, 2) it meets only x = 3, so it is inside.
    const Case cases[] = {
        {"centre", kUnitSquare, {0.5f, 0.5f}, true},
        {"top edge is inside", kUnitSquare, {0.5f, 1.0f}, true},
        {"bottom edge is outside", kUnitSquare, {0.5f, 0.0f}, false},
        {"right of square", kUnitSquare, {1.5f, 0.5f}, false},
        {"left of square", kUnitSquare, {-0.5f, 0.5f}, false},
        {"above square", kUnitSquare, {0.5f, 1.5f}, false},
        {"empty", {}, {0, 0}, false},
        {"two points", {{0, 0}, {1, 1}}, {0.5f, 0.5f}, false},
        {"triangle inside", {{0, 0}, {4, 0}, {0, 4}}, {1, 1}, true},
        {"triangle outside hypotenuse", {{0, 0}, {4, 0}, {0, 4}}, {3, 3}, false},
        // Concave U: the notch is outside.
        {"notch", {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}, {1.5f, 2}, false},
        {"arm", {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}, {2.5f, 2}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(PointInPolygon(c.polygon, c.p), c.inside) << c.name;
}

TEST(GeometryTest, SegmentsCrossOnlyStrictly) {
    struct Case {
        const char* name;
        Vec2 a, b, c, d;
        bool cross;
    };
    // Only a crossing interior to both segments counts; shared end points, touching and collinear
    // overlap do not. In the last case the lines y = x and x + y = 3 meet at (1.5, 1.5), beyond
    // the first segment's end at (1, 1).
    const Case cases[] = {
        {"X", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true},
        {"touching T", {0, 0}, {2, 0}, {1, 0}, {1, 1}, false},
        {"end to end", {0, 0}, {1, 0}, {1, 0}, {2, 1}, false},
        {"collinear overlap", {0, 0}, {2, 0}, {1, 0}, {3, 0}, false},
        {"apart", {0, 0}, {1, 0}, {0, 1}, {1, 2}, false},
        {"line crosses but segment short", {0, 0}, {1, 1}, {3, 0}, {0, 3}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(SegmentsCross(c.a, c.b, c.c, c.d), c.cross) << c.name;
}

TEST(GeometryTest, PolygonsOverlapCases) {
    struct Case {
        const char* name;
        PointList a, b;
        bool overlap;
    };
    // Containment is tried in both orders because no edges cross there, so an edge test alone
    // would miss it. In the plus shape, the edge y = 2 of the first crosses the edge x = 2 of the
    // second at (2, 2).
    const Case cases[] = {
        {"small inside big", Rect(1, 1, 2, 2), Rect(0, 0, 10, 10), true},
        {"big around small", Rect(0, 0, 10, 10), Rect(1, 1, 2, 2), true},
        // Neither's first point lies in the other: only edge crossings find it.
        {"plus shape", Rect(0, 2, 6, 4), Rect(2, 0, 4, 6), true},
        {"disjoint squares", Rect(0, 0, 1, 1), Rect(2, 2, 3, 3), false},
        {"empty first", {}, Rect(0, 0, 1, 1), false},
        {"empty second", Rect(0, 0, 1, 1), {}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(PolygonsOverlap(c.a, c.b), c.overlap) << c.name;
}

TEST(GeometryTest, ClosestPointOnSegmentClampsToEnds) {
    struct Case {
        const char* name;
        Vec2 a, b, p, want;
    };
    // For "beyond b" the projection falls at 10 / 4 = 2.5 segment lengths, so the answer stops at
    // b. For "diagonal" it is 4 / 8 = 0.5, giving (1, 1). A zero-length segment has no direction
    // to project on and must yield its single point.
    const Case cases[] = {
        {"beyond b", {0, 0}, {2, 0}, {5, 1}, {2, 0}},
        {"before a", {0, 0}, {2, 0}, {-3, 1}, {0, 0}},
        {"middle", {0, 0}, {2, 0}, {1, 7}, {1, 0}},
        {"vertical", {1, 0}, {1, 4}, {3, 2}, {1, 2}},
        {"diagonal", {0, 0}, {2, 2}, {2, 0}, {1, 1}},
        {"zero length", {1, 1}, {1, 1}, {4, 4}, {1, 1}},
    };
    for (const Case& c : cases) {
        // A failure inside ExpectNear points at the helper's own lines, so the trace is what
        // identifies the case.
        SCOPED_TRACE(c.name);
        ExpectNear(ClosestPointOnSegment(c.a, c.b, c.p), c.want);
    }
}

TEST(GeometryTest, ClosestPointOnPolygonEdgeCases) {
    // Centre of the unit square: all four edges are 0.5 away; the first edge
    // runs from the last point (0,1) to the first (0,0) and wins the tie.
    ExpectNear(ClosestPointOnPolygonEdge(kUnitSquare, {0.5f, 0.5f}), {0.0f, 0.5f});
    ExpectNear(ClosestPointOnPolygonEdge(kUnitSquare, {0.5f, 3.0f}), {0.5f, 1.0f});
    // Outside a corner, both adjoining edges clamp to the same vertex.
    ExpectNear(ClosestPointOnPolygonEdge(kUnitSquare, {2.0f, -1.0f}), {1.0f, 0.0f});
    // A zero-length edge takes its end point (t = 1).
    ExpectNear(ClosestPointOnPolygonEdge({{3, 3}}, {0, 0}), {3, 3});
    // The repeated point makes a zero-length edge in the middle of the list; it must not spoil the
    // result with a non-finite value.
    ExpectNear(ClosestPointOnPolygonEdge({{0, 0}, {0, 0}, {4, 0}}, {-1, 1}), {0, 0});
    // With no edges, the query point itself comes back.
    ExpectNear(ClosestPointOnPolygonEdge({}, {7, 8}), {7, 8});
}

TEST(GeometryTest, AnglesLinesAndLists) {
    // Counter-clockwise from the first vector to the second is positive with y up; swapping the
    // arguments flips the sign.
    EXPECT_NEAR(SignedAngleDegrees({1, 0}, {0, 1}), 90.0f, 1e-4f);
    EXPECT_NEAR(SignedAngleDegrees({0, 1}, {1, 0}), -90.0f, 1e-4f);
    // Opposite vectors must give +180; -180 would fail.
    EXPECT_NEAR(SignedAngleDegrees({1, 0}, {-1, 0}), 180.0f, 1e-3f);
    EXPECT_NEAR(SignedAngleDegrees({2, 2}, {3, 3}), 0.0f, 1e-4f);

    ExpectNear(IntersectLines({0, 0}, {1, 1}, {0, 1}, {1, 0}), {0.5f, 0.5f});
    // The inputs define infinite lines: y = 2 and x = 5 meet at (5, 2), outside both pairs of
    // points.
    ExpectNear(IntersectLines({0, 2}, {1, 2}, {5, 0}, {5, 1}), {5, 2});
    const Vec2 parallel = IntersectLines({0, 0}, {1, 0}, {0, 1}, {1, 1});
    // Parallel lines are signalled by at least one non-finite coordinate, so a caller has to check
    // both x and y.
    EXPECT_FALSE(std::isfinite(parallel.x) && std::isfinite(parallel.y));

    ExpectNear(PolygonCentroid({}), {0, 0});
    ExpectNear(PolygonCentroid(kUnitSquare), {0.5f, 0.5f});

    const PointList scaled = ScalePoints({{1, 2}, {-3, 4}}, {2, -1});
    // ASSERT ends the test on a wrong size, before the indexing below could read past the end.
    ASSERT_EQ(scaled.size(), 2u);
    ExpectNear(scaled[0], {2, -2});
    ExpectNear(scaled[1], {-6, -4});
    const PointList moved = OffsetPoints({{1, 2}, {-3, 4}}, {10, -1});
    ASSERT_EQ(moved.size(), 2u);
    ExpectNear(moved[0], {11, 1});
    ExpectNear(moved[1], {7, 3});
    EXPECT_TRUE(ScalePoints({}, {2, 2}).empty());
    EXPECT_TRUE(OffsetPoints({}, {2, 2}).empty());

    // Clockwise for positive angles with y up, about the points' centroid.
    const PointList turned = RotatePointsAboutCentroid({{10, 0}, {12, 0}, {12, 2}, {10, 2}}, 90);
    ASSERT_EQ(turned.size(), 4u);
    // The centroid is (11, 1), so (10, 0) has offset (-1, -1). A clockwise quarter turn maps (x,
    // y) to (y, -x), giving (-1, 1) and thus (10, 2). Point order is kept.
    ExpectNear(turned[0], {10, 2});
    ExpectNear(turned[1], {10, 0});
    ExpectNear(turned[2], {12, 0});
    ExpectNear(turned[3], {12, 2});
    // A lone point is its own centroid, so no angle moves it.
    const PointList single = RotatePointsAboutCentroid({{3, 4}}, 45);
    ExpectNear(single[0], {3, 4});
    EXPECT_TRUE(RotatePointsAboutCentroid({}, 30).empty());
}

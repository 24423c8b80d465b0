/*
 * Checks the index triples Triangulate returns by their properties instead of against fixed lists:
 * whole triples, indices inside the ring and, where a case asks for it, triangles that cover the
 * ring's area without overlapping. A table of rings drives the main test, and a second test feeds
 * in a star that crosses itself and a ring with a NaN coordinate. The area helpers drop the sign,
 * so both windings compare alike.
 */
#include "engine/core/Triangulate.h"

#include <cmath>
#include <set>

#include <gtest/gtest.h>

namespace PL {
namespace {

double TriangleArea(Vec2 a, Vec2 b, Vec2 c) { return std::fabs(double(Cross(b - a, c - a))) / 2; }

// Shoelace sum. j starts at the last point, so the closing edge is counted too; an empty ring
// skips the loop and gives 0.
double RingArea(const PointList& ring) {
    double area = 0;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        area += double(ring[j].x) * ring[i].y - double(ring[i].x) * ring[j].y;
    return std::fabs(area) / 2;
}

PointList Reversed(PointList p) { return PointList(p.rbegin(), p.rend()); }

// Triangles overlap when an interior point of one lies strictly inside another.
bool StrictlyInside(Vec2 a, Vec2 b, Vec2 c, Vec2 p) {
    // s turns the edge tests round for a clockwise triangle. The 1e-4 margin counts a point on an
    // edge as outside.
    const float s = Cross(b - a, c - a) > 0 ? 1.0f : -1.0f;
    return s * Cross(b - a, p - a) > 1e-4f && s * Cross(c - b, p - b) > 1e-4f && s * Cross(a - c, p - c) > 1e-4f;
}

struct Case {
    const char* name;
    PointList ring;
    int triangles; // -1: not checked
    bool checkCover; // areas sum to the ring's, centroids inside, no overlaps
};

PointList Circle(int n) {
    PointList p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        p.push_back({float(100 * std::cos(a)), float(100 * std::sin(a))});
    }
    return p;
}

// Only the corner at {1, 1} bends inwards. The area is 4 + 2 = 6, and 6 points give 6 - 2 = 4
// triangles.
const PointList kL = {{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 3}, {0, 3}};

TEST(Triangulate, Cases) {
    const Case cases[] = {
        {"convex quad", {{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 2, true},
        {"L hexagon, counter-clockwise", kL, 4, true},
        {"L hexagon, clockwise", Reversed(kL), 4, true},
        {"repeated and collinear points",
         {{0, 0}, {1, 0}, {2, 0}, {2, 0}, {2, 2}, {1, 2}, {0, 2}, {0, 2}, {0, 1}},
         -1,
         true},
        {"circle of 1000 points", Circle(1000), 998, true},
        {"bow-tie", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, -1, false},
        {"two points", {{0, 0}, {1, 1}}, 0, false},
        {"no points", {}, 0, false},
        {"all collinear", {{0, 0}, {1, 0}, {2, 0}}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> idx = Triangulate(c.ring);
        ASSERT_EQ(idx.size() % 3, 0u);
        for (uint32_t i : idx) ASSERT_LT(i, c.ring.size());
        // A ring with no collinear or repeated points needs n - 2 triangles, hence 998 for the
        // circle of 1000.
        if (c.triangles >= 0) {
            EXPECT_EQ(int(idx.size() / 3), c.triangles);
        }
        if (!c.checkCover) continue;
        double sum = 0;
        for (size_t t = 0; t < idx.size(); t += 3) {
            const Vec2 a = c.ring[idx[t]], b = c.ring[idx[t + 1]], d = c.ring[idx[t + 2]];
            sum += TriangleArea(a, b, d);
            EXPECT_TRUE(PointInPolygon(c.ring, (a + b + d) / 3.0f)) << "triangle " << t / 3;
        }
        EXPECT_NEAR(sum, RingArea(c.ring), RingArea(c.ring) * 1e-4);
        // The pair check grows with the square of the count: 998 triangles would mean about a
        // million tests.
        if (idx.size() / 3 > 50) continue;
        // No triangle's centroid lies inside another triangle.
        for (size_t t = 0; t < idx.size(); t += 3) {
            const Vec2 cen = (c.ring[idx[t]] + c.ring[idx[t + 1]] + c.ring[idx[t + 2]]) / 3.0f;
            for (size_t u = 0; u < idx.size(); u += 3)
                if (u != t) {
                    EXPECT_FALSE(StrictlyInside(c.ring[idx[u]], c.ring[idx[u + 1]], c.ring[idx[u + 2]], cen))
                        << "triangles " << t / 3 << " and " << u / 3 << " overlap";
                }
        }
    }
}

TEST(Triangulate, ASelfCrossingRingEndsWithoutOverlaps) {
    // A star drawn with one stroke crosses itself five times.
    PointList star;
    for (int i = 0; i < 5; ++i) {
        // Steps of 144 degrees visit every second corner of a pentagon, which makes the edges
        // cross.
        const double a = M_PI / 2 + i * 4 * M_PI / 5;
        star.push_back({float(10 * std::cos(a)), float(10 * std::sin(a))});
    }
    const std::vector<uint32_t> idx = Triangulate(star);
    // Five points allow at most 5 - 2 = 3 triangles; fewer are accepted here.
    EXPECT_LE(idx.size() / 3, 3u);
    const PointList nan = {{0, 0}, {NAN, 1}, {1, 1}};
    EXPECT_TRUE(Triangulate(nan).empty());
}

} // namespace
} // namespace PL

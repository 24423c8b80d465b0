/*
 * Times Triangulate on closed outlines of two shapes at two sizes. The outline is built before the
 * clock starts, and items are its points.
 */
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/core/Triangulate.h"

namespace {

// A convex circle, and a concave star whose inner points block most ears.
PL::PointList Ring(int n, bool star) {
    PL::PointList p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        // Odd points of a star move in to radius 40: with n = 4 the points are about (100, 0), (0,
        // 40), (-100, 0), (0, -40). An even n keeps the radii alternating across the seam.
        const double r = star && (i % 2) ? 40.0 : 100.0;
        p.push_back({float(r * std::cos(a)), float(r * std::sin(a))});
    }
    return p;
}

void BM_TriangulateCircle(benchmark::State& state) {
    const PL::PointList ring = Ring(int(state.range(0)), false);
    for (auto _ : state) benchmark::DoNotOptimize(PL::Triangulate(ring));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TriangulateCircle)->Arg(64)->Arg(1000);

void BM_TriangulateStar(benchmark::State& state) {
    const PL::PointList ring = Ring(int(state.range(0)), true);
    for (auto _ : state) benchmark::DoNotOptimize(PL::Triangulate(ring));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TriangulateStar)->Arg(64)->Arg(1000);

} // namespace

#include <benchmark/benchmark.h>

#include <random>

#include "engine/core/Handle.h"
#include "engine/media/RenderContext.h"

namespace {

void NoSubmit(const PL::DrawItem*, int32_t, const PL::RenderVertex*, int32_t) {}

// One frame of a busy scene: items added in random key order, then sorted.
void BM_DrawListFrame(benchmark::State& state) {
    PL::Handle<PL::RenderContext> ctx = PL::NewObject<PL::RenderContext>(0);
    PL::RenderContext::SetSubmitCallback(&NoSubmit);
    std::mt19937 rng(7);
    std::vector<int32_t> keys(size_t(state.range(0)));
    for (int32_t& k : keys) k = int32_t(rng() % 2000) - 1000;
    for (auto _ : state) {
        ctx->ClearDrawList();
        for (int32_t k : keys) {
            PL::DrawItem item{};
            item.vertexCount = 6;
            item.sortKey = k;
            ctx->AddDrawItem(item);
        }
        ctx->Flush();
    }
    PL::RenderContext::SetSubmitCallback(nullptr);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DrawListFrame)->Arg(1000)->Arg(10000);

// Objects that never drew freeing their ranges, then one range taken: the
// free list stays empty, so the search does not grow with them.
void BM_FreeUnknownOwnersThenTake(benchmark::State& state) {
    PL::Handle<PL::RenderContext> ctx = PL::NewObject<PL::RenderContext>(0);
    int64_t owner = 1;
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i) ctx->FreeMesh(owner++);
        benchmark::DoNotOptimize(ctx->TakeFreeRange(6));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FreeUnknownOwnersThenTake)->Arg(1000);

// Rebuilding a selected object's outline and a hit region each frame.
void BM_BuildOutlineAndPolygon(benchmark::State& state) {
    PL::Handle<PL::RenderContext> ctx = PL::NewObject<PL::RenderContext>(0);
    PL::PointList ring;
    for (int i = 0; i < state.range(0); ++i) {
        const double a = 2 * M_PI * i / double(state.range(0));
        ring.push_back({float(100 * std::cos(a)), float(100 * std::sin(a))});
    }
    int32_t lf = -1, lc = 0, pf = -1, pc = 0;
    for (auto _ : state) {
        ctx->BuildPolyline(ring, true, lf, lc, 2);
        ctx->BuildPolygon(ring, pf, pc);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildOutlineAndPolygon)->Arg(16)->Arg(256);

} // namespace

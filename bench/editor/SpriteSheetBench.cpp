// Finding the sprites of a 2048 x 2048 sheet of 1,024 sprites, against one
// pass that reads every alpha byte (goal: FindSprites/2048 at most 20 times
// AlphaScan/2048).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "editor/ui/SpriteSheet.h"

namespace {

// 32 x 32 sprites on a 64 px pitch: a filled disc with a hole and a speck
// inside it, so that detection merges nested regions as a real sheet does.
std::vector<uint8_t> MakeSheet(int32_t n) {
    std::vector<uint8_t> rgba(size_t(n) * size_t(n) * 4, 0);
    const int32_t pitch = n / 32;
    for (int32_t y = 0; y < n; ++y) {
        for (int32_t x = 0; x < n; ++x) {
            const int32_t dx = x % pitch - pitch / 2, dy = y % pitch - pitch / 2;
            const int32_t d2 = dx * dx + dy * dy, r = pitch / 3;
            const bool ring = d2 <= r * r && d2 > (r / 2) * (r / 2);
            const bool speck = d2 <= 4;
            if (ring || speck) rgba[(size_t(y) * size_t(n) + size_t(x)) * 4 + 3] = 255;
        }
    }
    return rgba;
}

void BM_FindSprites(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    const std::vector<uint8_t> rgba = MakeSheet(n);
    size_t cells = 0;
    for (auto _ : state) {
        std::vector<PL::SpriteCell> found = PL::FindSprites(rgba.data(), n, n);
        cells = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["cells"] = double(cells);
}
BENCHMARK(BM_FindSprites)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_AlphaScan(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    const std::vector<uint8_t> rgba = MakeSheet(n);
    for (auto _ : state) {
        uint32_t opaque = 0;
        for (size_t i = 3; i < rgba.size(); i += 4) opaque += rgba[i] != 0;
        benchmark::DoNotOptimize(opaque);
    }
}
BENCHMARK(BM_AlphaScan)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace

// Rebuilding the Snapshots pane's rows for 100 snapshots of 150 x 84 against
// the same texture uploads done bare (goal: SnapshotsRebuild/100 at most
// twice TextureUpload150x84/100: each thumbnail is copied once).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "editor/core/Editor.h"
#include "editor/core/SnapshotCommands.h"
#include "editor/ui/SnapshotsPane.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Object.h"
#include "engine/gpu/Gpu.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "EditorBenchRoot.h"

namespace {

using namespace PL;

constexpr int32_t kWidth = 150, kHeight = 84;

bool StartGpu() {
    static const bool ok = [] {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        gpu::Init init;
        init.width = 256;
        init.height = 256;
        return gpu::init(init);
    }();
    return ok;
}

// An editor root whose scene holds n snapshots with 150 x 84 pictures.
Handle<AppRoot> SceneWithSnapshots(int32_t n) {
    InstallEditorServiceFactories();
    Handle<AppRoot> root = bench::FreshEditorRoot();
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* pixels = AllocBytes(size_t(kWidth) * kHeight * 4);
        std::memset(pixels, i & 0xFF, size_t(kWidth) * kHeight * 4);
        Snapshot_record(pixels, kWidth, kHeight, false, 4);
    }
    return root;
}

void BM_SnapshotsRebuild(benchmark::State& state) {
    if (!StartGpu()) {
        state.SkipWithError("no headless GL");
        return;
    }
    const int32_t n = int32_t(state.range(0));
    Handle<AppRoot> root = SceneWithSnapshots(n);
    if (Snapshot_get_count() != n) {
        state.SkipWithError("the snapshots were not recorded");
        return;
    }
    {
        SnapshotsPane pane;
        for (auto _ : state) {
            pane.RebuildList();
            gpu::frame();
        }
    }
    gpu::frame();
    state.SetItemsProcessed(state.iterations() * n);
    root.Reset();
    UnregisterAppRoot(0);
}
BENCHMARK(BM_SnapshotsRebuild)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_TextureUpload150x84(benchmark::State& state) {
    if (!StartGpu()) {
        state.SkipWithError("no headless GL");
        return;
    }
    const int32_t n = int32_t(state.range(0));
    // One picture per upload, as the snapshots have: a single buffer would
    // stay in the cache and time less than the same uploads from the scene.
    std::vector<std::vector<uint8_t>> pictures;
    for (int32_t i = 0; i < n; ++i) pictures.emplace_back(size_t(kWidth) * kHeight * 4, uint8_t(i & 0xFF));
    std::vector<gpu::TextureHandle> textures;
    for (auto _ : state) {
        for (gpu::TextureHandle t : textures) gpu::destroy(t);
        textures.clear();
        for (int32_t i = 0; i < n; ++i)
            textures.push_back(gpu::createTexture2D(kWidth, kHeight, false, 1, gpu::TextureFormat::RGBA8,
                                                    gpu::TEXTURE_NONE,
                                                    gpu::copy(pictures[size_t(i)].data(),
                                                              uint32_t(pictures[size_t(i)].size()))));
        gpu::frame();
    }
    for (gpu::TextureHandle t : textures) gpu::destroy(t);
    gpu::frame();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TextureUpload150x84)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

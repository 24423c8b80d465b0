// One frame of a mask drag (the restore from the backup and the region
// clear) must stay linear in the image's pixels and cost a bounded multiple
// of the bare restore. A paste of a large tree with its checkpoint and the
// selection of every pasted object must stay linear in the tree's size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "editor/core/Editor.h"
#include "engine/core/AppRoot.h"
#include "engine/media/Asset.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"
#include "engine/scene/UndoManager.h"
#include "EditorBenchRoot.h"

namespace {

using namespace PL;

// A square RGBA image: a flat white background over three quarters, a red
// block in the bottom right quarter.
std::vector<uint8_t> Backdrop(int32_t side) {
    std::vector<uint8_t> pixels(size_t(side) * size_t(side) * 4, 255);
    for (int32_t y = side / 2; y < side; ++y)
        for (int32_t x = side / 2; x < side; ++x) {
            uint8_t* p = &pixels[(size_t(y) * size_t(side) + size_t(x)) * 4];
            p[1] = p[2] = 0;
        }
    return pixels;
}

Handle<ImageAsset> ImageOf(const std::vector<uint8_t>& pixels, int32_t side) {
    Handle<ImageAsset> image = NewObject<ImageAsset>(0);
    uint8_t* copy = AllocBytes(pixels.size());
    std::memcpy(copy, pixels.data(), pixels.size());
    image->SetPixels(copy, side, side, 4);
    return image;
}

void BM_MaskDragFrame(benchmark::State& state) {
    const int32_t side = int32_t(state.range(0));
    const std::vector<uint8_t> backup = Backdrop(side);
    Handle<ImageAsset> image = ImageOf(backup, side);
    for (auto _ : state) {
        std::memcpy(image->GetPixels(), backup.data(), backup.size());
        image->ClearSimilarRegion(0, 0, 12.0f);
        benchmark::DoNotOptimize(image->GetPixels());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
BENCHMARK(BM_MaskDragFrame)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_ImageRestore(benchmark::State& state) {
    const int32_t side = int32_t(state.range(0));
    const std::vector<uint8_t> backup = Backdrop(side);
    Handle<ImageAsset> image = ImageOf(backup, side);
    for (auto _ : state) {
        std::memcpy(image->GetPixels(), backup.data(), backup.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
BENCHMARK(BM_ImageRestore)->Arg(2048)->Unit(benchmark::kMillisecond);

Handle<GameObject> Square(const Handle<Scene>& scene, float x, float y) {
    Handle<GameObject> object = NewObject<GameObject>(scene->GetPool());
    object->SetBoundsPoints({{-5, -5}, {-5, 5}, {5, 5}, {5, -5}});
    scene->AddObject(object);
    object->SetWorldPosition({x, y});
    return object;
}

// Pastes one root with n descendants into a scene of 1,000 objects,
// selecting every pasted object, then undoes it.
void BM_PasteTree(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    InstallEditorServiceFactories();
    Handle<AppRoot> root = bench::FreshEditorRoot();
    Handle<Scene> scene = root->sceneManager->GetCurrentScene();
    for (int32_t i = 0; i < 1000; ++i) Square(scene, float(i % 40) * 12.0f, float(i / 40) * 12.0f);
    // Ten children to a node at most, so every object has as many siblings
    // whatever the tree's size.
    std::vector<Handle<GameObject>> nodes{Square(scene, 0, 0)};
    for (int32_t i = 1; i <= n; ++i) {
        Handle<GameObject> node = Square(scene, float(i % 100), float(i / 100));
        const Handle<GameObject>& parent = nodes[size_t((i - 1) / 10)];
        node->SetParent(parent, int32_t(parent->GetChildren().size()));
        nodes.push_back(node);
    }
    Handle<GameObject> tree = nodes.front();
    root->editor->CopyObject(tree);
    nodes.clear();
    scene->RemoveObject(tree);
    tree.Reset();
    for (auto _ : state) {
        root->editor->Paste();
        if (root->selectionManager->GetCount() != n + 1) state.SkipWithError("not every pasted object is selected");
        root->undoManager->Undo();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
    root->undoManager->Clear();
    root->selectionManager->Clear();
    UnregisterAppRoot(0);
}
BENCHMARK(BM_PasteTree)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

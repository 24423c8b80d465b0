// The image processor's steady state: once the meshes exist, a frame costs
// one draw item per image. BM_ImageFrameSteady against BM_ImageFrameRebuild
// (every mesh rebuilt each frame) shows what the change stamps save; the
// goal is a steady frame at most half the cost of a rebuilding one. Hit tests
// go through the world bounds of every object.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/TimeManager.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace {

using namespace PL;

struct Stage {
    Handle<AppRoot> root;
    Handle<Scene> scene;
    std::vector<Handle<GameObject>> objects;
};

Stage BuildStage(int count, bool generalQuads) {
    Stage stage;
    stage.root = GetEditorAppRoot(true);
    Handle<SceneAsset> asset = NewObject<SceneAsset>(0);
    asset->Decode(nullptr, 0);
    stage.root->sceneManager->SetScene(asset);
    stage.scene = stage.root->sceneManager->GetCurrentScene();
    Handle<ImageAsset> image = NewObject<ImageAsset>(0);
    uint8_t* pixels = AllocBytes(16 * 16 * 4);
    std::memset(pixels, 0xFF, 16 * 16 * 4);
    image->SetPixels(pixels, 16, 16, 4);
    for (int i = 0; i < count; ++i) {
        Handle<GameObject> o = NewObject<GameObject>(0);
        o->SetLocalPosition({float(i % 40) * 20.0f, float(i / 40) * 20.0f});
        stage.scene->AddObject(o);
        o->AddComponent<RenderImageComponent>()->SetImage(image);
        if (generalQuads) o->SetBoundsPoints({{-8, -8}, {-9, 8}, {8, 8}, {8, -8}});
        stage.objects.push_back(o);
    }
    stage.scene->Update();
    return stage;
}

void Teardown(Stage& stage) {
    for (const Handle<GameObject>& o : stage.objects) stage.scene->RemoveObject(o);
    stage.objects.clear();
}

void BM_ImageFrameSteady(benchmark::State& state) {
    Stage stage = BuildStage(static_cast<int>(state.range(0)), false);
    for (auto _ : state) {
        // Moving every object travels in the draw items only.
        for (const Handle<GameObject>& o : stage.objects) o->SetLocalRotation(o->GetLocalRotation() + 1.0f);
        stage.scene->Update();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Teardown(stage);
}
BENCHMARK(BM_ImageFrameSteady)->Arg(1000)->Arg(10000);

void BM_ImageFrameRebuild(benchmark::State& state) {
    Stage stage = BuildStage(static_cast<int>(state.range(0)), false);
    for (auto _ : state) {
        for (const Handle<GameObject>& o : stage.objects) {
            o->SetLocalRotation(o->GetLocalRotation() + 1.0f);
            o->GetComponent<RenderImageComponent>()->meshFrame = -1;
        }
        stage.scene->Update();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Teardown(stage);
}
BENCHMARK(BM_ImageFrameRebuild)->Arg(1000);

// General quadrilaterals are 8 x 8 grids: only their first frame pays for it.
void BM_ImageFrameSteadyGrid(benchmark::State& state) {
    Stage stage = BuildStage(static_cast<int>(state.range(0)), true);
    for (auto _ : state) stage.scene->Update();
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Teardown(stage);
}
BENCHMARK(BM_ImageFrameSteadyGrid)->Arg(1000);

void BM_PickingThroughWorldBounds(benchmark::State& state) {
    Stage stage = BuildStage(static_cast<int>(state.range(0)), false);
    std::vector<Handle<GameObject>> found;
    for (auto _ : state) {
        stage.scene->GetObjectsAtPoint({100.0f, 40.0f}, found);
        benchmark::DoNotOptimize(found.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Teardown(stage);
}
BENCHMARK(BM_PickingThroughWorldBounds)->Arg(1000);

} // namespace

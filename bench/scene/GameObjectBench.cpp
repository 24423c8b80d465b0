// World transforms are computed up the parent chain on every call; these
// measure that walk against the local read it is built on, and the cost of
// storing and restoring hierarchies.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"

namespace {

using namespace PL;

// A chain of `depth` objects, each turned and scaled; returns the deepest.
Handle<GameObject> BuildChain(int depth, std::vector<Handle<GameObject>>& keep) {
    Handle<GameObject> parent;
    for (int i = 0; i < depth; ++i) {
        Handle<GameObject> o = NewObject<GameObject>(0);
        o->SetLocalPosition({float(i), 1.0f});
        o->SetLocalRotation(7.0f * float(i));
        o->SetLocalScale({1.01f, 0.99f});
        if (parent.IsValid()) o->SetParent(parent, -1);
        keep.push_back(o);
        parent = o;
    }
    return parent;
}

void ReleaseChain(std::vector<Handle<GameObject>>& keep) {
    for (const Handle<GameObject>& o : keep) o->ClearHierarchy();
    keep.clear();
}

void BM_LocalPosition(benchmark::State& state) {
    GetEditorAppRoot(true);
    std::vector<Handle<GameObject>> keep;
    Handle<GameObject> leaf = BuildChain(1, keep);
    for (auto _ : state) benchmark::DoNotOptimize(leaf->GetLocalPosition());
    ReleaseChain(keep);
}
BENCHMARK(BM_LocalPosition);

// One walk up the chain per call: the time should grow linearly with the
// depth (depth 16 about 16 times depth 1), not with its square.
void BM_WorldPosition(benchmark::State& state) {
    GetEditorAppRoot(true);
    std::vector<Handle<GameObject>> keep;
    Handle<GameObject> leaf = BuildChain(static_cast<int>(state.range(0)), keep);
    for (auto _ : state) benchmark::DoNotOptimize(leaf->GetWorldPosition());
    ReleaseChain(keep);
}
BENCHMARK(BM_WorldPosition)->Arg(1)->Arg(4)->Arg(16);

// Copy and paste of a flat tree of n children: write, then read with new ids.
void BM_CopyPasteTree(benchmark::State& state) {
    Handle<AppRoot> root = GetEditorAppRoot(true);
    Handle<SceneAsset> asset = NewObject<SceneAsset>(0);
    asset->Decode(nullptr, 0);
    root->sceneManager->SetScene(asset);
    std::vector<Handle<GameObject>> keep;
    Handle<GameObject> top = NewObject<GameObject>(0);
    keep.push_back(top);
    for (int64_t i = 0; i < state.range(0); ++i) {
        Handle<GameObject> child = NewObject<GameObject>(0);
        child->SetBoundsPoints({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
        child->SetParent(top, -1);
        keep.push_back(child);
    }
    for (auto _ : state) {
        Handle<Archive> archive = WriteObjectTreeToArchive(top);
        std::vector<Handle<GameObject>> copies;
        ReadObjectsFromArchive(archive, copies, 1, 0);
        benchmark::DoNotOptimize(copies.data());
        for (const Handle<GameObject>& c : copies) c->ClearHierarchy();
    }
    state.SetItemsProcessed(state.iterations() * (state.range(0) + 1));
    ReleaseChain(keep);
}
BENCHMARK(BM_CopyPasteTree)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace

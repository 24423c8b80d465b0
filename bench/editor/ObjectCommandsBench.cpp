// The layers tab sends every row on each change, and the add commands walk
// the whole selection: neither may scan the scene per row or per object, so
// ten times the rows or the selection cost about ten times the time.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "editor/core/Commands.h"
#include "editor/core/HierarchyCommands.h"
#include "editor/core/ObjectCommands.h"
#include "engine/core/AppRoot.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"
#include "engine/scene/UndoManager.h"
#include "EditorBenchRoot.h"

namespace {

using namespace PL;

// An editor root whose current scene holds `count` named objects.
std::vector<Handle<GameObject>> SceneOf(int64_t count, Handle<AppRoot>& root) {
    root = bench::FreshEditorRoot();
    Handle<Scene> scene = root->sceneManager->GetCurrentScene();
    std::vector<Handle<GameObject>> objects;
    objects.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i) {
        Handle<GameObject> object = NewObject<GameObject>(0);
        object->SetName(("Object " + std::to_string(i)).c_str());
        object->SetBoundsPoints({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
        object->layer = int32_t(i);
        scene->AddObject(object);
        objects.push_back(object);
    }
    return objects;
}

// Every object's row, the list turned upside down and split into two
// folders, then undone.
void LayerReorder(benchmark::State& state) {
    Handle<AppRoot> root;
    const std::vector<Handle<GameObject>> objects = SceneOf(state.range(0), root);
    std::vector<uint64_t> ids;
    std::vector<const char*> paths;
    for (size_t i = objects.size(); i-- > 0;) {
        ids.push_back(uint64_t(objects[i].GetId()));
        paths.push_back(i % 2 ? "Back" : "Front/Props");
    }
    for (auto _ : state) {
        Layer_reorder(ids.data(), paths.data(), int32_t(ids.size()), 0);
        Edit_Undo();
        state.PauseTiming();
        root->undoManager->Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    UnregisterAppRoot(0);
}
BENCHMARK(LayerReorder)->Name("BM_LayerReorder")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A clickable added to that many selected objects of a 10,000-object scene, then undone.
void AddComponentToSelection(benchmark::State& state) {
    Handle<AppRoot> root;
    const std::vector<Handle<GameObject>> objects = SceneOf(10000, root);
    Handle<SelectionManager> selection = root->selectionManager;
    selection->Clear();
    for (int64_t i = 0; i < state.range(0); ++i)
        selection->Add(objects[size_t(i * 7 % 10000)]);
    for (auto _ : state) {
        Object_add_clickable();
        Edit_Undo();
        state.PauseTiming();
        root->undoManager->Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    UnregisterAppRoot(0);
}
BENCHMARK(AddComponentToSelection)
    ->Name("BM_AddComponentToSelection")
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);

} // namespace

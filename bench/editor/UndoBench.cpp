// Undo work must grow with the objects of one step, not with the history or
// the scene: ten times the objects cost about ten times the time. The
// project file's save and load are measured against a 1,000-object scene
// load (bench_scene's BM_SceneLoad1k).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/core/ObjectCheckpoints.h"
#include "engine/core/AppRoot.h"
#include "engine/core/GenericStorage.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/UndoManager.h"
#include "engine/variables/AchievementManager.h"
#include "engine/variables/ListDatabase.h"
#include "engine/variables/VariableDatabase.h"
#include "EditorBenchRoot.h"

namespace {

using namespace PL;


// One step moves every object; it is undone and redone.
void UndoMoveObjects(benchmark::State& state) {
    Handle<AppRoot> root = bench::FreshEditorRoot();
    Handle<Scene> scene = root->sceneManager->GetCurrentScene();
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<Handle<GameObject>> selection;
    for (size_t i = 0; i < n; ++i) {
        Handle<GameObject> object = NewObject<GameObject>(0);
        object->SetLocalPosition({static_cast<float>(i % 100), static_cast<float>(i / 100)});
        object->SetBoundsPoints({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
        scene->AddObject(object);
        selection.push_back(object);
    }
    Handle<UndoManager> undo = root->undoManager;
    TransformState before, after;
    for (auto _ : state) {
        Handle<UndoChangeTransform> move = CreateUndoChangeTransform("Move", 0);
        move->entries.reserve(selection.size()); // as the editor's move commands do
        for (const Handle<GameObject>& object : selection) {
            CaptureTransformState(before, object);
            object->SetWorldPosition(object->GetWorldPosition() + Vec2(1.0f, 0.5f));
            CaptureTransformState(after, object);
            move->AddObject(before, after, object);
        }
        undo->Push(move);
        undo->Undo();
        undo->Redo();
        benchmark::DoNotOptimize(undo->GetCurrentSerial());
        // The history's length is not what is measured: each step starts
        // from an empty list, so memory stays flat across iterations.
        state.PauseTiming();
        undo->Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(UndoMoveObjects)->Name("BM_UndoMoveObjects")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void ProjectSaveLoad(benchmark::State& state) {
    Handle<AppRoot> root = bench::FreshEditorRoot();
    Project& project = *root->project;
    const int32_t variables = static_cast<int32_t>(state.range(0));
    for (int32_t i = 0; i < variables; ++i) project.variables->SetValue("Variable " + std::to_string(i), i * 0.5);
    for (int32_t i = 0; i < 100; ++i) {
        const uint64_t list = project.lists->CreateList();
        project.lists->SetListName(list, ("List " + std::to_string(i)).c_str());
        for (int r = 0; r < 4; ++r) project.lists->AppendRow(list, ValueField::Constant(r));
    }
    for (int32_t i = 0; i < 50; ++i) root->achievementManager->AddAchievement(("Achievement " + std::to_string(i)).c_str(), i % 3);
    char pattern[] = "/tmp/plbench-XXXXXX";
    const std::string folder = mkdtemp(pattern) ? pattern : "/tmp";
    const std::string path = folder + "/bench.plp";
    Handle<StorageInterface> storage = NewObject<GenericStorage>(0);
    for (auto _ : state) {
        project.Save(path.c_str(), storage);
        benchmark::DoNotOptimize(project.Load(path.c_str(), storage));
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ProjectSaveLoad)->Name("BM_ProjectSaveLoad")->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

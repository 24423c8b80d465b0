// One frame of the Tools pane's objects tab over a scene of N objects: a
// parent with nine children for every ten, all closed, one child selected.
// The rows are read again only when the data change and only the rows in
// view are drawn, so N = 10000 must cost at most 3 times what N = 100 costs.
#include <benchmark/benchmark.h>

#include "HeadlessUi.h"

#include <imgui.h>

#include "editor/core/Editor.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/ToolsPane.h"
#include "engine/core/AppRoot.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"
#include "EditorBenchRoot.h"

namespace {

using namespace PL;

void ToolsObjectsFrame(benchmark::State& state) {
    InstallEditorServiceFactories();
    Handle<AppRoot> root = bench::FreshEditorRoot();
    Handle<Scene> scene = root->sceneManager->GetCurrentScene();
    Handle<GameObject> parent;
    for (int64_t i = 0; i < state.range(0); ++i) {
        Handle<GameObject> object = NewObject<GameObject>(scene->GetPool());
        object->SetName(i % 10 == 0 ? "Room" : "Lamp");
        if (i % 10 == 0) {
            parent = object;
        } else {
            object->parent = parent;
            object->parentId = parent->uniqueId;
            parent->InsertChild(object, -1);
        }
        scene->AddObject(object);
        object->layer = int32_t(i);
        if (i == 5) root->selectionManager->Select(object);
    }

    {
        bench::HeadlessUi headless;
        EditorUI ui;
        ToolsPane pane;
        StageView view;
        for (auto _ : state) bench::DrawPaneFrame(pane, view);
        state.counters["rows"] = double(pane.visibleIds.size());
    }
    parent.Reset();
    scene.Reset();
    root.Reset();
    UnregisterAppRoot(0);
}
BENCHMARK(ToolsObjectsFrame)->Name("BM_ToolsObjectsFrame")->Arg(100)->Arg(10000);

} // namespace

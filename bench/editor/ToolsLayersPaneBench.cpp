// One frame of the Tools pane's layers tab over a scene of N objects: half at
// the top level, half in 50 closed layer groups. The tree is built again only
// when the data change and only the rows in view are drawn: /10000 at most 3
// times /100.
#include <benchmark/benchmark.h>

#include "HeadlessUi.h"

#include <imgui.h>

#include <string>

#include "editor/core/Editor.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/ToolsPane.h"
#include "engine/core/AppRoot.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "EditorBenchRoot.h"

namespace {

using namespace PL;

void ToolsLayersFrame(benchmark::State& state) {
    InstallEditorServiceFactories();
    Handle<AppRoot> root = bench::FreshEditorRoot();
    Handle<Scene> scene = root->sceneManager->GetCurrentScene();
    const int64_t count = state.range(0);
    for (int64_t i = 0; i < count; ++i) {
        Handle<GameObject> object = NewObject<GameObject>(scene->GetPool());
        object->SetName(("Object " + std::to_string(i)).c_str());
        object->layer = int32_t(i);
        if (i % 2) object->SetLayerPath(("Group " + std::to_string(i % 100 / 2)).c_str());
        scene->AddObject(object);
    }
    for (int k = 0; k < 50; ++k) scene->AddFolder(("Group " + std::to_string(k)).c_str(), int32_t(count + k));

    {
        bench::HeadlessUi headless;
        EditorUI ui;
        ToolsPane pane;
        for (auto _ : state) {
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 720));
            ImGui::Begin("Tools");
            pane.visibleIds.clear();
            pane.DrawLayersTab();
            ImGui::End();
            ImGui::Render();
            benchmark::DoNotOptimize(ImGui::GetDrawData());
        }
    }
    scene.Reset();
    root.Reset();
    UnregisterAppRoot(0);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(ToolsLayersFrame)->Name("BM_ToolsLayersFrame")->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

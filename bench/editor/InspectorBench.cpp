// One frame of the Inspector for a selection of N objects, each with an
// image, a clickable holding a 20-action list and a text box. Only the first
// selected object is shown, so N = 100 must cost about what N = 1 costs
// (goal: /100 at most 30 times /1).
#include <benchmark/benchmark.h>

#include "HeadlessUi.h"

#include <imgui.h>

#include <vector>

#include "editor/core/Editor.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/InspectorPane.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/actions/WaitAction.h"
#include "engine/core/AppRoot.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"
#include "engine/text/TextComponent.h"
#include "EditorBenchRoot.h"

namespace {

using namespace PL;

void InspectorFrame(benchmark::State& state) {
    InstallEditorServiceFactories();
    Handle<AppRoot> root = bench::FreshEditorRoot();
    Handle<Scene> scene = root->sceneManager->GetCurrentScene();
    for (int64_t i = 0; i < state.range(0); ++i) {
        Handle<GameObject> object = NewObject<GameObject>(scene->GetPool());
        object->SetName("Object");
        object->AddComponent<RenderImageComponent>();
        Handle<ClickableComponent> clickable = object->AddComponent<ClickableComponent>();
        for (int k = 0; k < 20; ++k) clickable->actions->AddAction(WaitAction::kTypeCode);
        object->AddComponent<TextComponent>();
        scene->AddObject(object);
        root->selectionManager->Select(object);
    }

    {
        bench::HeadlessUi headless;
        EditorUI ui;
        InspectorPane pane;
        StageView view;
        for (auto _ : state) bench::DrawPaneFrame(pane, view, ImVec2(400, 720));
    }
    scene.Reset();
    root.Reset();
    UnregisterAppRoot(0);
}
BENCHMARK(InspectorFrame)->Name("BM_InspectorFrame")->Arg(1)->Arg(100);

} // namespace

// One frame of the action editor over 500 actions in nested lists: with the
// node view beside the tables, against the same sequence as a table only
// (goal: NodeViewFrame/500 at most 8 times ActionTableFrame/500).
// One frame of it over 20 Control Animations on (this object), whose clips
// and summaries name the object holding the list, in a scene of 2,000 other
// objects with action lists against one of 10 (goal: ThisObjectFrame/2000
// at most 2 times ThisObjectFrame/10).
#include <benchmark/benchmark.h>

#include <imgui.h>

#include "editor/core/Editor.h"
#include "editor/ui/ActionEditorPane.h"
#include "editor/ui/EditorUI.h"
#include "engine/actions/AnimateAction.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/actions/RepeatAction.h"
#include "engine/actions/WaitAction.h"
#include "engine/core/AppRoot.h"
#include "engine/core/GameObjectReference.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "EditorBenchRoot.h"
#include "HeadlessUi.h"

namespace {

using namespace PL;

// The action editor over the object's Clickable list, a frame an iteration.
void DrawFrames(benchmark::State& state, const Handle<ClickableComponent>& clickable, const Handle<GameObject>& object,
                bool nodeView) {
    bench::HeadlessUi headless;
    EditorUI ui;
    ActionEditorPane pane(uint64_t(clickable->actions.GetId()), uint64_t(object.GetId()));
    pane.nodeViewShown = nodeView;
    StageView view;
    for (auto _ : state) bench::DrawPaneFrame(pane, view, ImVec2(1024, 720));
}

// N actions: N / 5 repeats at the root, each holding four waits.
void ActionEditorFrame(benchmark::State& state, bool nodeView) {
    InstallEditorServiceFactories();
    Handle<AppRoot> root = bench::FreshEditorRoot();
    Handle<Scene> scene = root->sceneManager->GetCurrentScene();
    Handle<GameObject> object = NewObject<GameObject>(scene->GetPool());
    object->SetName("Button");
    Handle<ClickableComponent> clickable = object->AddComponent<ClickableComponent>();
    for (int64_t i = 0; i < state.range(0) / 5; ++i) {
        Handle<Action> action = clickable->actions->AddAction(RepeatAction::kTypeCode);
        auto* repeat = static_cast<RepeatAction*>(action.Get());
        for (int k = 0; k < 4; ++k) repeat->child->AddAction(WaitAction::kTypeCode);
    }
    scene->AddObject(object);
    DrawFrames(state, clickable, object, nodeView);
    scene.Reset();
    root.Reset();
    UnregisterAppRoot(0);
}

// 20 Control Animations on (this object) in the shown list; N other objects,
// each with a list of 10 waits, added to the scene before it.
void ThisObjectFrame(benchmark::State& state) {
    InstallEditorServiceFactories();
    Handle<AppRoot> root = bench::FreshEditorRoot();
    Handle<Scene> scene = root->sceneManager->GetCurrentScene();
    for (int64_t i = 0; i < state.range(0); ++i) {
        Handle<GameObject> other = NewObject<GameObject>(scene->GetPool());
        Handle<ClickableComponent> list = other->AddComponent<ClickableComponent>();
        for (int k = 0; k < 10; ++k) list->actions->AddAction(WaitAction::kTypeCode);
        scene->AddObject(other);
    }
    Handle<GameObject> object = NewObject<GameObject>(scene->GetPool());
    object->SetName("Walker");
    Handle<ClickableComponent> clickable = object->AddComponent<ClickableComponent>();
    for (int i = 0; i < 20; ++i) {
        Handle<Action> action = clickable->actions->AddAction(SetAnimationFrameAction::kTypeCode);
        static_cast<SetAnimationFrameAction*>(action.Get())->target->SetValue(GameObjectReference::kThis);
    }
    scene->AddObject(object);
    DrawFrames(state, clickable, object, false);
    scene.Reset();
    root.Reset();
    UnregisterAppRoot(0);
}
BENCHMARK(ThisObjectFrame)->Name("BM_ThisObjectFrame")->Arg(10)->Arg(2000);

void NodeViewFrame(benchmark::State& state) { ActionEditorFrame(state, true); }
void ActionTableFrame(benchmark::State& state) { ActionEditorFrame(state, false); }
BENCHMARK(NodeViewFrame)->Name("BM_NodeViewFrame")->Arg(500);
BENCHMARK(ActionTableFrame)->Name("BM_ActionTableFrame")->Arg(500);

} // namespace

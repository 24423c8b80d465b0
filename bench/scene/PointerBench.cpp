// The pointer processors run every frame over every interactive object.
// Goals, as ratios: a click frame costs at most 1.5 times the picking it is
// built on (the look-up under the pointer); a button frame with the pointer
// moving costs at most 4 times a walk that only tests each button's state
// objects against the pointer; an event frame over receivers whose
// sequences still run costs at most half of the action monitor's update
// that advances those same sequences.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/actions/ActionMonitor.h"
#include "engine/actions/ActionSequence.h"
#include "engine/actions/WaitAction.h"
#include "engine/core/AppRoot.h"
#include "engine/scene/SceneAsset.h"
#include "engine/actions/ButtonComponent.h"
#include "engine/actions/ButtonProcessor.h"
#include "engine/actions/ClickProcessor.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/actions/EventComponent.h"
#include "engine/actions/EventProcessor.h"
#include "engine/scene/InputManager.h"
#include "engine/actions/InteractiveObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace {

using namespace PL;

// A play root whose current scene holds n boxes on a grid of 40 columns,
// 20 units apart, each 30 units wide so neighbours overlap.
struct PointerScene {
    explicit PointerScene(int n) {
        root = GetPlayModeAppRoot(true);
        pool = root->GetPool();
        Handle<SceneAsset> asset = NewObject<SceneAsset>(pool);
        asset->Decode(nullptr, 0);
        root->sceneManager->SetScene(asset);
        scene = root->sceneManager->GetCurrentScene();
        for (int i = 0; i < n; ++i) {
            Handle<GameObject> o = NewObject<GameObject>(pool);
            o->layer = i;
            o->SetWorldPosition({20.0f * float(i % 40), 20.0f * float(i / 40)});
            o->SetBoundsPoints({{-15, -15}, {15, -15}, {15, 15}, {-15, 15}});
            scene->AddObject(o);
            objects.push_back(o);
        }
    }
    ~PointerScene() {
        objects.clear();
        scene = Handle<Scene>();
        root = Handle<AppRoot>();
        UnregisterAppRoot(pool);
    }
    template <class T>
    Handle<T> Processor(uint32_t type) const {
        return Handle<T>((*scene->GetProcessorsOfType(static_cast<int32_t>(type)))[0]);
    }
    Handle<AppRoot> root;
    Handle<Scene> scene;
    int32_t pool = 0;
    std::vector<Handle<GameObject>> objects;
};

void BM_PickUnderPointer(benchmark::State& state) {
    PointerScene s(static_cast<int>(state.range(0)));
    for (const Handle<GameObject>& o : s.objects) o->AddComponent<ClickableComponent>()->type = ClickableComponent::kHoverOn;
    std::vector<Handle<GameObject>> found;
    for (auto _ : state) {
        s.scene->GetObjectsAtPoint({110.0f, 110.0f}, found);
        benchmark::DoNotOptimize(FindInteractiveObject(found, *s.root->inputManager));
    }
}
BENCHMARK(BM_PickUnderPointer)->Arg(100)->Arg(1000);

// The pointer alternates between two spots, so hover changes every frame
// and a Hover On and Hover Off run (their empty sequences start and stop).
void BM_ClickFrame(benchmark::State& state) {
    PointerScene s(static_cast<int>(state.range(0)));
    for (const Handle<GameObject>& o : s.objects) {
        o->AddComponent<ClickableComponent>()->type = ClickableComponent::kHoverOn;
        o->AddComponent<ClickableComponent>()->type = ClickableComponent::kHoverOff;
    }
    Handle<ClickProcessor> processor = s.Processor<ClickProcessor>(ClickableComponent::kTypeCode);
    InputManager& input = *s.root->inputManager;
    int i = 0;
    for (auto _ : state) {
        const int32_t x = (i++ & 1) ? 110 : 150;
        input.OnPointerMove(x, 110, 1.0f, 0.0f);
        processor->Process();
    }
}
BENCHMARK(BM_ClickFrame)->Arg(100)->Arg(1000);

// n buttons, each over three state objects of its own (4n boxes).
std::vector<Handle<ButtonComponent>> AddButtons(PointerScene& s) {
    std::vector<Handle<ButtonComponent>> buttons;
    for (size_t i = 0; i + 3 < s.objects.size(); i += 4) {
        Handle<ButtonComponent> b = s.objects[i]->AddComponent<ButtonComponent>();
        b->idleObject->SetValue(s.objects[i + 1]->GetUniqueId());
        b->hoverObject->SetValue(s.objects[i + 2]->GetUniqueId());
        b->downObject->SetValue(s.objects[i + 3]->GetUniqueId());
        buttons.push_back(b);
    }
    return buttons;
}

// The pointer moves every frame, so every button is looked at again.
void BM_ButtonFrame(benchmark::State& state) {
    PointerScene s(4 * static_cast<int>(state.range(0)));
    const std::vector<Handle<ButtonComponent>> buttons = AddButtons(s);
    Handle<ButtonProcessor> processor = s.Processor<ButtonProcessor>(ButtonComponent::kTypeCode);
    InputManager& input = *s.root->inputManager;
    int i = 0;
    for (auto _ : state) {
        input.OnPointerMove(100 + (i++ & 7), 110, 1.0f, 0.0f);
        processor->Process();
    }
}
BENCHMARK(BM_ButtonFrame)->Arg(25)->Arg(250);

void BM_ButtonContainsOnly(benchmark::State& state) {
    PointerScene s(4 * static_cast<int>(state.range(0)));
    const std::vector<Handle<ButtonComponent>> buttons = AddButtons(s);
    int i = 0;
    for (auto _ : state) {
        const Vec2 p{float(100 + (i++ & 7)), 110.0f};
        int inside = 0;
        for (const Handle<ButtonComponent>& b : buttons) inside += b->ContainsPoint(p) ? 1 : 0;
        benchmark::DoNotOptimize(inside);
    }
}
BENCHMARK(BM_ButtonContainsOnly)->Arg(25)->Arg(250);

// An Idle receiver on every box, each started on a one-hour wait that
// keeps running.
Handle<EventProcessor> StartIdleReceivers(PointerScene& s) {
    for (const Handle<GameObject>& o : s.objects) {
        Handle<EventComponent> e = o->AddComponent<EventComponent>();
        e->eventType = EventComponent::kIdle;
        Handle<WaitAction>(e->actions->AddAction(WaitAction::kTypeCode))->seconds.Set(0, 0, s.pool, 3600.0);
    }
    Handle<EventProcessor> processor = s.Processor<EventProcessor>(EventComponent::kTypeCode);
    processor->Process();
    return processor;
}

// The processor only tests the running receivers.
void BM_EventFrame(benchmark::State& state) {
    PointerScene s(static_cast<int>(state.range(0)));
    Handle<EventProcessor> processor = StartIdleReceivers(s);
    for (auto _ : state) processor->Process();
}
BENCHMARK(BM_EventFrame)->Arg(100)->Arg(1000);

// The action monitor advancing the very sequences the receivers started.
void BM_MonitorOfTheseReceivers(benchmark::State& state) {
    PointerScene s(static_cast<int>(state.range(0)));
    StartIdleReceivers(s);
    for (auto _ : state) s.root->actionMonitor->Update();
}
BENCHMARK(BM_MonitorOfTheseReceivers)->Arg(100)->Arg(1000);

} // namespace

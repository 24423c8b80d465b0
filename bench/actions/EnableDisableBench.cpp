#include <benchmark/benchmark.h>

#include <vector>

#include "engine/actions/ActionSequence.h"
#include "engine/actions/EventComponent.h"
#include "engine/actions/SetEnabledAction.h"
#include "engine/actions/WaitAction.h"
#include "engine/core/AppRoot.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/GameObjectReference.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "PlayScene.h"

namespace {

using namespace PL;

// A play root whose scene holds a parent over n children, every object with
// an Enabled and a Disabled receiver holding one instant action. One flat
// list: a walk that copied or searched the sibling list per child would show
// as n squared.
struct Subtree {
    explicit Subtree(int64_t n) {
        parent = Add({});
        for (int64_t i = 0; i < n; ++i) Add(parent);
        for (int32_t command : {SetEnabledAction::kDisable, SetEnabledAction::kEnable}) {
            Handle<SetEnabledAction> action = NewObject<SetEnabledAction>(play.pool);
            action->target->SetValue(parent->GetUniqueId());
            action->command = command;
            actions.push_back(action);
        }
    }
    ~Subtree() {
        actions.clear();
        parent = Handle<GameObject>();
    }
    Handle<GameObject> Add(const Handle<GameObject>& above) {
        Handle<GameObject> object = NewObject<GameObject>(play.pool);
        if (above.IsValid()) {
            object->parent = above;
            object->parentId = above->uniqueId;
            above->InsertChild(object, -1);
        }
        play.scene->AddObject(object);
        for (int32_t type : {EventComponent::kEnabled, EventComponent::kDisabled}) {
            Handle<EventComponent> receiver = object->AddComponent<EventComponent>();
            receiver->eventType = type;
            receiver->lastEnabled = 1;
            Handle<WaitAction> instant(receiver->actions->AddAction(WaitAction::kTypeCode));
            instant->seconds = ValueField::Constant(0.0);
        }
        return object;
    }

    bench::PlayScene play;
    Handle<GameObject> parent;
    std::vector<Handle<SetEnabledAction>> actions;
};

// One Disable and one Enable of the parent: the walk and its list copies
// must stay linear in the subtree's size.
void BM_EnableDisableSubtree(benchmark::State& state) {
    Subtree world(state.range(0));
    for (auto _ : state) {
        world.actions[0]->Start();
        world.actions[1]->Start();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EnableDisableSubtree)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

// Dropping every entry of a processor, as tearing down a scene does, must stay
// close to linear: with an ordered erase ten times the entries cost ninety
// times the time.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/scene/GameComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RenderImageComponent.h"

namespace {

using namespace PL;

class PlainProcessor : public ComponentProcessor {
public:
    void Process() override {}
    int32_t GetComponentType() const override { return static_cast<int32_t>(RenderImageComponent::kTypeCode); }
    const char* GetName() const override { return "Plain"; }
};

// Entries removed in the order they were added: the worst case of an
// ordered erase.
void RemoveAll(benchmark::State& state) {
    Handle<AppRoot> root = GetEditorAppRoot(true);
    const size_t n = static_cast<size_t>(state.range(0));
    Handle<GameObject> owner = NewObject<GameObject>(root->GetPool());
    std::vector<Handle<GameComponent>> components;
    for (size_t i = 0; i < n; ++i) components.push_back(NewObject<RenderImageComponent>(root->GetPool()));
    for (auto _ : state) {
        state.PauseTiming();
        Handle<PlainProcessor> processor = NewObject<PlainProcessor>(root->GetPool());
        for (const Handle<GameComponent>& c : components) processor->AddEntry(c, owner);
        state.ResumeTiming();
        for (const Handle<GameComponent>& c : components) processor->RemoveEntry(c, owner);
        benchmark::DoNotOptimize(processor->GetEntries().size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(RemoveAll)->Name("BM_ProcessorRemoveAll")->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

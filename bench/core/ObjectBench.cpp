/*
 * Sets the cost of pooled objects and their handles against plain C++: creating and releasing
 * against new and delete, and copying a handle against copying a raw pointer. Each iteration
 * repeats its operation kCount times, and the item rate counts single operations.
 */
#include <benchmark/benchmark.h>

#include "engine/core/Handle.h"

namespace {

class BenchObject : public PL::Object {
public:
    int payload = 0;
};

// The virtual destructor and the extra integers give the plain object a vtable pointer and more
// fields than its payload.
struct PlainObject {
    virtual ~PlainObject() = default;
    int refs = 0, index = 0, pool = 0, released = 0;
    int payload = 0;
};

constexpr int kCount = 1000000;

// Create, register and release through handles, one at a time.
void BM_ObjectCreateRelease(benchmark::State& state) {
    int32_t pool = PL::ObjectTable::Instance().CreatePool();
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            PL::Handle<BenchObject> h = PL::NewObject<BenchObject>(pool);
            // h is the only handle and ends with each pass, so one benchmark object is alive at a
            // time.
            benchmark::DoNotOptimize(h.Get());
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ObjectCreateRelease)->Unit(benchmark::kMillisecond);

void BM_NewDelete(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            PlainObject* p = new PlainObject();
            benchmark::DoNotOptimize(p);
            delete p;
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_NewDelete)->Unit(benchmark::kMillisecond);

void BM_HandleCopy(benchmark::State& state) {
    // This handle outlives the loop, so dropping a copy never releases the object.
    PL::Handle<BenchObject> h = PL::NewObject<BenchObject>(0);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            PL::Handle<BenchObject> copy = h;
            benchmark::DoNotOptimize(copy.Get());
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_HandleCopy)->Unit(benchmark::kMillisecond);

void BM_PointerCopy(benchmark::State& state) {
    PlainObject object;
    PlainObject* p = &object;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            PlainObject* copy = p;
            // Without this the compiler could drop the copy and the whole loop with it.
            benchmark::DoNotOptimize(copy);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PointerCopy)->Unit(benchmark::kMillisecond);

} // namespace

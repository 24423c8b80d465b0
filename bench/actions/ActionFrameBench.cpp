/*
 * Times ActionProcessor::Process while N sequences are in play, first with long waits alone, then
 * with a block of short sequences restarted each iteration. Both benchmarks build their sequences
 * through a PlayRoot, start them on the root's action monitor and step the processor by hand. One
 * Process call comes before the timed loop, so that the long waits are already running when the
 * clock starts.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/actions/ActionMonitor.h"
#include "engine/actions/ActionProcessor.h"
#include "engine/actions/ActionSequence.h"
#include "engine/actions/WaitAction.h"
#include "engine/core/AppRoot.h"
#include "engine/core/ClassFactory.h"

namespace {

using namespace PL;

// Waits, and is done after its first update: a sequence of one finishes in
// the frame after it started.
class OneFrameAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("BOFA");
    // Clearing the flag here lets the same action object run again, which the churn benchmark
    // relies on: it restarts its sequences in each iteration.
    void Start() override { m_updated = false; }
    void Update() override { m_updated = true; }
    bool WaitsForCompletion() const override { return true; }
    bool IsDone() const override { return m_updated; }
    const ActionClassInfo* GetActionClassInfo() const override {
        static const ClassDescriptor descriptor = {kTypeCode, "One Frame", nullptr, 0, nullptr};
        static const ActionClassInfo info = {0, &descriptor};
        return &info;
    }

private:
    bool m_updated = false;
};

struct PlayRoot {
    PlayRoot() {
        root = GetPlayModeAppRoot(true);
        pool = root->GetPool();
        processor = NewObject<ActionProcessor>(pool);
    }
    // Both handles are dropped before the pool is unregistered, so that this struct holds no
    // object of it any longer. The pool number is a plain copy and stays usable once root is
    // empty.
    ~PlayRoot() {
        processor = Handle<ActionProcessor>();
        root = Handle<AppRoot>();
        UnregisterAppRoot(pool);
    }
    Handle<ActionSequence> Sequence(uint32_t code, double waitSeconds = 0.0) {
        Handle<ActionSequence> sequence = NewObject<ActionSequence>(pool);
        Handle<Action> action = sequence->AddAction(code);
        // The cast to WaitAction holds only under this check of the code. For other codes
        // waitSeconds is ignored.
        if (code == WaitAction::kTypeCode) Handle<WaitAction>(action)->seconds.Set(0, 0, pool, waitSeconds);
        return sequence;
    }

    Handle<AppRoot> root;
    Handle<ActionProcessor> processor;
    int32_t pool = 0;
};

// One action-processor frame over N sequences, each held in a long Wait.
void BM_ActionFrame(benchmark::State& state) {
    PlayRoot play;
    const int64_t n = state.range(0);
    std::vector<Handle<ActionSequence>> waiting;
    waiting.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        waiting.push_back(play.Sequence(WaitAction::kTypeCode, 1e9));
        play.root->actionMonitor->Run(waiting.back(), Handle<GameObject>());
    }
    play.processor->Process(); // the started ones join the running set
    for (auto _ : state) play.processor->Process();
    // The rate is n times the iterations over the time, and kInvert turns it into seconds per
    // sequence per frame: 1,000 sequences at 50 us a frame read as 50 ns.
    state.counters["per_sequence"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ActionFrame)->Arg(1000)->Arg(10000);

// As above, while 1,000 sequences finish and 1,000 start every frame.
void BM_ActionFrameChurn(benchmark::State& state) {
    // Must come before the first Sequence call with this code, as AddAction gets only the code to
    // create the action from.
    RegisterFactory(OneFrameAction::kTypeCode, &CreateByIdiom<OneFrameAction>);
    PlayRoot play;
    const int64_t n = state.range(0);
    constexpr int kChurn = 1000;
    std::vector<Handle<ActionSequence>> waiting;
    // With an argument of 1000 this loop adds nothing and all sequences churn; with 10000 it adds
    // 9,000 waits beside the 1,000.
    for (int64_t i = 0; i < n - kChurn; ++i) {
        waiting.push_back(play.Sequence(WaitAction::kTypeCode, 1e9));
        play.root->actionMonitor->Run(waiting.back(), Handle<GameObject>());
    }
    std::vector<Handle<ActionSequence>> churn;
    for (int i = 0; i < kChurn; ++i) churn.push_back(play.Sequence(OneFrameAction::kTypeCode));
    play.processor->Process();
    for (auto _ : state) {
        // These Run calls are timed too, so per_sequence covers starting the short sequences as
        // well as processing the frame.
        for (const Handle<ActionSequence>& s : churn) play.root->actionMonitor->Run(s, Handle<GameObject>());
        play.processor->Process();
    }
    state.counters["per_sequence"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ActionFrameChurn)->Arg(1000)->Arg(10000);

} // namespace

#include <benchmark/benchmark.h>

#include <limits>
#include <memory>
#include <vector>

#include "engine/actions/ActionMonitor.h"
#include "engine/actions/ActionSequence.h"
#include "engine/actions/ExpressionBinding.h"
#include "engine/actions/RepeatAction.h"
#include "engine/actions/SelectSnapshotAction.h"
#include "engine/actions/SetVariableAction.h"
#include "engine/core/AppRoot.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/Expression.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Snapshot.h"
#include "engine/variables/ListDatabase.h"
#include "engine/variables/VariableDatabase.h"
#include "PlayScene.h"

namespace {

using namespace PL;

using bench::PlayScene;

// A list of n rows and the variables "row" and "total".
struct RowWork {
    explicit RowWork(PlayScene& play, int64_t n) {
        VariableDatabase& variables = *play.scene->variables;
        rowId = variables.SetValue("row", 0.0);
        totalId = variables.SetValue("total", 0.0);
        key = play.scene->lists->CreateList();
        for (int64_t i = 0; i < n; ++i) play.scene->lists->AppendRow(key, ValueField::Constant(1.0));
        row.Set(rowId, 0, play.pool, 0.0);
        total.Set(totalId, 0, play.pool, 0.0);
    }
    uint64_t rowId = 0, totalId = 0, key = 0;
    ValueField row, total;
};

// One Start of Repeat For Each over n rows whose child is
// [Set Variable total = total + row]; items are rows.
void BM_RepeatForEach(benchmark::State& state) {
    PlayScene play;
    RowWork work(play, state.range(0));
    Handle<ActionSequence> outer = NewObject<ActionSequence>(play.pool);
    Handle<RepeatForEachAction> each(outer->AddAction(RepeatForEachAction::kTypeCode));
    each->list = ListReference(play.scene->lists, work.key, {});
    each->rowVariable = work.row;
    Handle<SetVariableAction> set(each->child->AddAction(SetVariableAction::kTypeCode));
    set->target = work.total;
    set->expression->Set("total + row");
    for (auto _ : state) play.root->actionMonitor->Run(outer, Handle<GameObject>());
    benchmark::DoNotOptimize(play.scene->variables->GetValue(work.totalId));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RepeatForEach)->Arg(1000)->Arg(10000);

// The same work in C++: per row a value-field write, one evaluation of the
// same compiled expression and a write of the total.
void BM_RepeatForEachNative(benchmark::State& state) {
    PlayScene play;
    RowWork work(play, state.range(0));
    ExpressionBindings bindings;
    ExpressionBindingStamp stamp;
    BindExpressionVariables(bindings, Handle<GameObject>(), play.pool, &stamp);
    std::unique_ptr<Expression> compiled;
    CompileExpression(StringObject::Create(play.pool, "total + row"), &compiled, bindings);
    const int64_t n = state.range(0);
    for (auto _ : state) {
        const int32_t rows = play.scene->lists->GetRowCount(work.key);
        for (int32_t r = 1; r <= rows && r <= n; ++r) {
            work.row.SetValue(play.pool, r);
            work.total.SetValue(play.pool, compiled->Evaluate());
        }
    }
    benchmark::DoNotOptimize(play.scene->variables->GetValue(work.totalId));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RepeatForEachNative)->Arg(1000)->Arg(10000);

// n objects and two snapshots in which every object stands elsewhere.
struct SnapshotScene {
    explicit SnapshotScene(PlayScene& play, int64_t n) {
        for (int64_t i = 0; i < n; ++i) {
            Handle<GameObject> object = NewObject<GameObject>(play.pool);
            play.scene->AddObject(object);
            object->SetWorldPosition({static_cast<float>(i), 0.0f});
        }
        first = play.scene->AddSnapshot();
        for (const Handle<GameObject>& object : play.scene->GetObjects())
            object->SetWorldPosition({object->GetWorldPosition().x, 50.0f});
        second = play.scene->AddSnapshot();
    }
    uint64_t first = 0, second = 0;
};

// The Start of a Move transition in which every object differs, then its
// clean-up; items are objects.
void BM_SelectSnapshotMove(benchmark::State& state) {
    PlayScene play;
    SnapshotScene snapshots(play, state.range(0));
    Handle<SelectSnapshotAction> select(
        static_cast<SelectSnapshotAction*>(CreateObject(SelectSnapshotAction::kTypeCode, play.pool)));
    bool toFirst = true;
    for (auto _ : state) {
        select->snapshotId = toFirst ? snapshots.first : snapshots.second;
        select->duration = ValueField::Constant(1.0);
        select->Start();
        // A length that is no number ends the transition at the next update.
        select->duration = ValueField::Constant(std::numeric_limits<double>::quiet_NaN());
        select->Update();
        toFirst = !toFirst;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SelectSnapshotMove)->Arg(1000)->Arg(10000);

// For reference: applying a snapshot to the whole scene.
void BM_SnapshotApply(benchmark::State& state) {
    PlayScene play;
    SnapshotScene snapshots(play, state.range(0));
    Handle<Snapshot> first = play.scene->GetSnapshot(0);
    Handle<Snapshot> second = play.scene->GetSnapshot(1);
    bool toFirst = true;
    for (auto _ : state) {
        (toFirst ? first : second)->Apply(play.scene);
        toFirst = !toFirst;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SnapshotApply)->Arg(10000);

} // namespace

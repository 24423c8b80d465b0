// The variables pane lists every variable each frame, and its reorders and
// the list editor's edits must not scan the whole database per row:
// - BM_VariableListing/10000 within 1.5 x BM_VariableInfosBaseline/10000 and
//   12 x BM_VariableListing/1000;
// - BM_VariableReorder/10000 within 12 x BM_VariableReorder/1000;
// - BM_ListSetEntryValue/10000 within 3 x BM_ListRowsCopy/10000 (an edit
//   copies the list's rows twice, before and after).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "editor/core/Commands.h"
#include "editor/core/ListCommands.h"
#include "editor/core/VariableCommands.h"
#include "engine/core/AppRoot.h"
#include "engine/scene/Project.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/UndoManager.h"
#include "engine/variables/ListDatabase.h"
#include "engine/variables/VariableDatabase.h"
#include "EditorBenchRoot.h"

namespace {

using namespace PL;


// n project variables in 100 folders; the display order as the pane passes it.
struct Variables {
    // Runs parallel to texts and names; 0 marks a folder's row, which has no variable behind it.
    std::vector<uint64_t> ids;
    std::vector<std::string> texts;
    // Points into the strings of texts, so it holds only while those strings stay where they are.
    // Moving the struct keeps them in place, but a copy's names still point into the texts of the
    // one it was copied from.
    std::vector<const char*> names;
};

// Gives n / 100 variables to each of 100 folder rows: n = 1000 makes 10 each, 1,100 rows in all. A
// remainder is dropped, so n should be a multiple of 100.
Variables FillVariables(const Handle<AppRoot>& root, int64_t n) {
    Handle<VariableDatabase> database = root->project->variables;
    Variables order;
    const int64_t perFolder = n / 100;
    for (int64_t folder = 0; folder < 100; ++folder) {
        order.ids.push_back(0);
        order.texts.push_back("Folder " + std::to_string(folder));
        for (int64_t i = 0; i < perFolder; ++i) {
            const std::string name = order.texts.back() + "/v" + std::to_string(i);
            order.ids.push_back(database->SetValue(name, double(i)));
            order.texts.push_back(name);
        }
    }
    // Taken only once texts is complete: an earlier push_back could move the strings and leave the
    // pointers dangling.
    for (const std::string& text : order.texts) order.names.push_back(text.c_str());
    database->SetOrder(order.ids.data(), order.names.data(), int32_t(order.ids.size()));
    return order;
}

void BM_VariableListing(benchmark::State& state) {
    Handle<AppRoot> root = bench::FreshEditorRoot();
    FillVariables(root, state.range(0));
    for (auto _ : state) {
        int32_t count = 0;
        VariableRecord* records = Variable_get_all_with_folders(0, &count);
        benchmark::DoNotOptimize(records);
        // Freed inside the timing, so a run costs both building the records and releasing them.
        Variables_free(records, count);
    }
    // The local handle is let go before the root is unregistered, so this function does not keep
    // it alive past that call.
    root.Reset();
    UnregisterAppRoot(0);
}
BENCHMARK(BM_VariableListing)->Arg(1000)->Arg(10000);

// The yardstick for BM_VariableListing: the same kind of rows read straight from the database,
// then copied once into an array of their own.
void BM_VariableInfosBaseline(benchmark::State& state) {
    Handle<AppRoot> root = bench::FreshEditorRoot();
    FillVariables(root, state.range(0));
    const VariableDatabase& database = *root->project->variables;
    for (auto _ : state) {
        std::vector<VariableInfo> rows;
        // Room for the whole order at once, so growing the vector does not inflate the baseline.
        rows.reserve(database.GetOrder().size());
        database.AppendVariableInfosWithFolders(rows);
        VariableInfo* copy = new VariableInfo[rows.size()];
        std::copy(rows.begin(), rows.end(), copy);
        benchmark::DoNotOptimize(copy);
        delete[] copy;
    }
    root.Reset();
    UnregisterAppRoot(0);
}
BENCHMARK(BM_VariableInfosBaseline)->Arg(10000);

void BM_VariableReorder(benchmark::State& state) {
    Handle<AppRoot> root = bench::FreshEditorRoot();
    const Variables before = FillVariables(root, state.range(0));
    // The first variable moves to the end.
    Variables after = before;
    // Index 0 is the first folder's row, so the first variable is at 1. With n = 1000 it goes from
    // index 1 to 1099.
    after.ids.erase(after.ids.begin() + 1);
    after.ids.push_back(before.ids[1]);
    // The names move in step with the ids to stay parallel. These pointers lead into before.texts,
    // so before must outlive after; after.texts is neither reordered nor passed on.
    after.names.erase(after.names.begin() + 1);
    after.names.push_back(before.names[1]);
    // One count serves both orders, as one row was taken out and one put back.
    const int32_t count = int32_t(before.ids.size());
    for (auto _ : state) {
        Variable_reorder(1, before.ids.data(), before.names.data(), count, after.ids.data(), after.names.data(),
                         count);
        // Timed along with the reorder; it brings back the first order, so the next run makes the
        // same move again.
        Edit_Undo();
    }
    root.Reset();
    UnregisterAppRoot(0);
}
BENCHMARK(BM_VariableReorder)->Arg(1000)->Arg(10000);

// A project list of n rows of 4 constants.
uint64_t FillList(const Handle<AppRoot>& root, int64_t n) {
    Handle<ListDatabase> lists = root->project->lists;
    const uint64_t id = lists->CreateList();
    // One row is built and copied n times, and the list is then set in a single call.
    ListDatabase::Rows rows(size_t(n), ListDatabase::Row(4, ValueField::Constant(1.0)));
    lists->SetRows(id, rows);
    return id;
}

void BM_ListSetEntryValue(benchmark::State& state) {
    Handle<AppRoot> root = bench::FreshEditorRoot();
    const uint64_t id = FillList(root, state.range(0));
    double value = 0.0;
    for (auto _ : state) {
        // The first argument cycles through 0 to 99 as value grows: 250.0 gives 50. Coming back to
        // the same one, the value is 100 higher than the time before.
        List_set_entry_value(int32_t(value) % 100, 2, id, 1, 0, value);
        value += 1.0;
        // The steps' copies go outside the timing.
        state.PauseTiming();
        root->undoManager->Clear();
        state.ResumeTiming();
    }
    root.Reset();
    UnregisterAppRoot(0);
}
BENCHMARK(BM_ListSetEntryValue)->Arg(10000);

void BM_ListRowsCopy(benchmark::State& state) {
    Handle<AppRoot> root = bench::FreshEditorRoot();
    const uint64_t id = FillList(root, state.range(0));
    // A reference to the database's own rows, not a copy, so the list must stay unchanged and the
    // root alive while the loop reads it.
    const ListDatabase::Rows& rows = *root->project->lists->GetRows(id);
    for (auto _ : state) {
        // On the heap so that the delete can fall in the pause; a local copy would be destroyed
        // after the timing resumes.
        ListDatabase::Rows* copy = new ListDatabase::Rows(rows);
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        delete copy;
        state.ResumeTiming();
    }
    root.Reset();
    UnregisterAppRoot(0);
}
BENCHMARK(BM_ListRowsCopy)->Arg(10000);

} // namespace

// Moving one key in the text database pane rebuilds "Default" and records
// the step, then undo rebuilds it back: the cost grows with the entries
// once over, so ten times the entries cost about ten times the time
// (/20000 within 12 x /2000).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/core/Commands.h"
#include "editor/core/TextDBCommands.h"
#include "engine/core/AppRoot.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/TextAsset.h"
#include "engine/scene/Project.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "engine/text/TextDatabase.h"
#include "engine/text/TextDatabaseManager.h"
#include "EditorBenchRoot.h"

namespace {

using namespace PL;

void BM_TextDBMove(benchmark::State& state) {
    Handle<AppRoot> root = bench::FreshEditorRoot();
    root->project->usageStatistics = 0;
    const int32_t n = static_cast<int32_t>(state.range(0));
    Handle<TextDatabase> defaults = bench::LoadChapters(root, n / 100, 1);
    const int32_t count = defaults->GetEntryCount();
    // The last key moves to the top of the first folder.
    std::vector<int32_t> order, undo(static_cast<size_t>(count));
    std::vector<std::string> folderTexts;
    for (int32_t i = 0; i < count; ++i) folderTexts.emplace_back(defaults->GetRowFolders()[static_cast<size_t>(i)]);
    order.push_back(0);
    order.push_back(count - 1);
    for (int32_t i = 1; i < count - 1; ++i) order.push_back(i);
    std::vector<const char*> newFolders, undoFolders;
    for (int32_t i = 0; i < count; ++i) {
        undo[static_cast<size_t>(order[static_cast<size_t>(i)])] = i;
        newFolders.push_back(folderTexts[static_cast<size_t>(i == 1 ? 0 : order[static_cast<size_t>(i)])].c_str());
        undoFolders.push_back(folderTexts[static_cast<size_t>(i)].c_str());
    }
    for (auto _ : state) {
        TextDB_update_textdatabase(undo.data(), undoFolders.data(), order.data(), newFolders.data(), count);
        Edit_Undo();
    }
    if (defaults->GetEntryCount() != count) state.SkipWithError("the move dropped entries");
    state.SetItemsProcessed(state.iterations() * count);
    defaults.Reset();
    root.Reset();
    UnregisterAppRoot(0);
}
BENCHMARK(BM_TextDBMove)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

} // namespace

// One frame of the Text Database Editor over "Default" with N keys in 100
// folders, all closed: only the folder rows in view are drawn, and the
// entries are read and the tree built only when the data change (goal:
// /10000 at most 3 times /100).
#include <benchmark/benchmark.h>

#include "HeadlessUi.h"

#include <imgui.h>

#include <cstring>
#include <string>

#include "editor/core/Editor.h"
#include "editor/core/TextDBCommands.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/TextDBEditorPane.h"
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

void TextDBEditorFrame(benchmark::State& state) {
    InstallEditorServiceFactories();
    Handle<AppRoot> root = bench::FreshEditorRoot();
    root->project->usageStatistics = 0;
    const int32_t n = static_cast<int32_t>(state.range(0));
    Handle<TextDatabase> defaults = bench::LoadChapters(root, n / 100, 0);

    {
        bench::HeadlessUi headless;
        EditorUI ui;
        TextDBEditorPane pane;
        StageView view;
        for (auto _ : state) bench::DrawPaneFrame(pane, view, ImVec2(1000, 720));
        if (pane.shownIndices.size() != static_cast<size_t>(TextDB_get_key_count("Default")))
            state.SkipWithError("not every entry was read");
    }
    state.SetItemsProcessed(state.iterations() * n);
    defaults.Reset();
    root.Reset();
    UnregisterAppRoot(0);
}
BENCHMARK(TextDBEditorFrame)->Name("BM_TextDBEditorFrame")->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

// One frame of the Lists pane with one list's cell table open, for a list of
// N rows of four entries. Rows out of view are clipped, so N = 10000 must cost
// about what N = 100 costs (goal: /10000 at most 3 times /100).
#include <benchmark/benchmark.h>

#include "HeadlessUi.h"

#include <imgui.h>

#include <string>

#include "editor/core/Editor.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/ListsPane.h"
#include "editor/ui/UiProbe.h"
#include "engine/core/AppRoot.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "engine/variables/ListDatabase.h"
#include "EditorBenchRoot.h"

namespace {

using namespace PL;

void ListCellTable(benchmark::State& state) {
    InstallEditorServiceFactories();
    Handle<AppRoot> root = bench::FreshEditorRoot();
    ListDatabase& lists = *root->project->lists;
    constexpr uint64_t kList = 77;
    lists.AddList(kList);
    lists.SetListName(kList, "Table");
    ListDatabase::Rows rows(size_t(state.range(0)));
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 4; ++c) rows[r].push_back(ValueField::Constant(double(r * 4 + size_t(c))));
    lists.SetRows(kList, rows);
    const uint64_t keys[] = {kList};
    const char* names[] = {nullptr};
    lists.SetOrder(keys, names, 1);

    UiProbe::Enable(true);
    {
        bench::HeadlessUi headless;
        ImGuiIO& io = ImGui::GetIO();
        EditorUI ui;
        ListsPane pane;
        StageView view;
        const auto frame = [&] {
            UiProbe::Clear();
            bench::DrawPaneFrame(pane, view, ImVec2(400, 720));
        };
        // A click on the list's "..." button opens its cell table.
        frame();
        frame();
        const UiProbeItem* more = UiProbe::Find("..._" + std::to_string(kList));
        if (!more) {
            state.SkipWithError("the list's button was not drawn");
        } else {
            io.MousePos = more->rect.GetCenter();
            frame();
            io.MouseDown[0] = true;
            frame();
            io.MouseDown[0] = false;
            frame();
            frame();
            if (!UiProbe::Find("row_1")) state.SkipWithError("the cell table did not open");
        }
        for (auto _ : state) frame();
    }
    UiProbe::Enable(false);
    root.Reset();
    UnregisterAppRoot(0);
}
BENCHMARK(ListCellTable)->Name("BM_ListCellTable")->Arg(100)->Arg(10000);

} // namespace

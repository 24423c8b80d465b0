// One frame of the Lists pane with one list's cell table open, for a list of
// N rows of four entries. Rows out of view are clipped, so N = 10000 must cost
// about what N = 100 costs (goal: /10000 at most 3 times /100).
#include <benchmark/benchmark.h>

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

namespace {

using namespace PL;

void ListCellTable(benchmark::State& state) {
    InstallEditorServiceFactories();
    UnregisterAppRoot(0);
    Handle<AppRoot> root = GetEditorAppRoot(true);
    Handle<SceneAsset> asset = NewObject<SceneAsset>(0);
    asset->Decode(nullptr, 0);
    root->sceneManager->SetScene(asset);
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

    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    UiProbe::Enable(true);
    {
        EditorUI ui;
        ListsPane pane;
        StageView view;
        const auto frame = [&] {
            UiProbe::Clear();
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 720));
            pane.BeginPane(view);
            pane.UpdatePane(view);
            pane.EndPane(view);
            ImGui::Render();
            benchmark::DoNotOptimize(ImGui::GetDrawData());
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
    ImGui::DestroyContext(context);
    root.Reset();
    UnregisterAppRoot(0);
}
BENCHMARK(ListCellTable)->Name("BM_ListCellTable")->Arg(100)->Arg(10000);

} // namespace

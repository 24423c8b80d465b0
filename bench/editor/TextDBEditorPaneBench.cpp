// One frame of the Text Database Editor over "Default" with N keys in 100
// folders, all closed: the rows drawn stay 100, and reading the entries and
// building the tree grow with N once over (goal: /10000 at most 150 times
// /100).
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

namespace {

using namespace PL;

void TextDBEditorFrame(benchmark::State& state) {
    InstallEditorServiceFactories();
    UnregisterAppRoot(0);
    Handle<AppRoot> root = GetEditorAppRoot(true);
    root->project->usageStatistics = 0;
    Handle<SceneAsset> asset = NewObject<SceneAsset>(0);
    asset->Decode(nullptr, 0);
    root->sceneManager->SetScene(asset);
    const int32_t n = static_cast<int32_t>(state.range(0));
    std::string text;
    for (int32_t f = 0; f < 100; ++f) {
        text += "### Chapter " + std::to_string(f) + "\n";
        for (int32_t k = 0; k < n / 100; ++k)
            text += "line_" + std::to_string(f) + "_" + std::to_string(k) + "=Some words of the story, about this long.\n";
    }
    Handle<TextAsset> file = root->assetDatabase->FindOrCreateTextAsset("Text Database.txt");
    uint8_t* bytes = AllocBytes(text.size());
    std::memcpy(bytes, text.data(), text.size());
    if (file->Decode(bytes, static_cast<uint32_t>(text.size())) == Asset::kCallerFrees) FreeBytes(bytes);
    Handle<TextDatabase> defaults = root->textDatabaseManager->GetDatabase("Default");
    defaults->Load(file);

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

// Translation and voice-over results: applying a translated table costs a
// small multiple of splitting it, and tagging a page grows with the text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "editor/core/Commands.h"
#include "editor/core/GenerationCommands.h"
#include "editor/core/TranslationText.h"
#include "engine/core/AppRoot.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "engine/text/TextDatabase.h"
#include "engine/text/TextDatabaseManager.h"

namespace {

using namespace PL;

// Both table benchmarks report their items against this count, so their items per second can be
// compared directly.
constexpr int kLines = 5000;

// Each row is a key, a text and a comment with tabs between, and ends in a newline, the last one
// too: i = 7 gives "Folder/key7", "valeur 7", "commentaire".
std::string TranslatedBlock() {
    std::string block;
    for (int i = 0; i < kLines; ++i)
        block += "Folder/key" + std::to_string(i) + "\tvaleur " + std::to_string(i) + "\tcommentaire\n";
    return block;
}

void SplitTranslation5k(benchmark::State& state) {
    // Built before the loop, so making the strings is not timed.
    const std::string block = TranslatedBlock();
    std::vector<std::string> lines, fields;
    for (auto _ : state) {
        // Clearing keeps the vector's capacity, so later runs do not pay for growing it again.
        lines.clear();
        SplitString(lines, block, '\n', false);
        for (const std::string& line : lines) {
            fields.clear();
            SplitString(fields, line, '\t', true);
            benchmark::DoNotOptimize(fields.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(SplitTranslation5k)->Name("BM_SplitTranslation5k")->Unit(benchmark::kMillisecond);

// Each run fills an empty target; its undo empties it again, off the clock.
void ApplyTranslation5k(benchmark::State& state) {
    UnregisterAppRoot(0);
    Handle<AppRoot> root = GetEditorAppRoot(true);
    Handle<SceneAsset> scene = NewObject<SceneAsset>(0);
    scene->Decode(nullptr, 0);
    root->sceneManager->SetScene(scene);
    Handle<TextDatabase> defaults = root->textDatabaseManager->GetDatabase("Default");
    for (int i = 0; i < kLines; ++i)
        defaults->SetText(("key" + std::to_string(i)).c_str(), ("value " + std::to_string(i)).c_str());
    root->textDatabaseManager->Create("French");
    const std::string block = TranslatedBlock();
    for (auto _ : state) {
        TextDB_apply_translation("French", block.c_str(), nullptr);
        state.PauseTiming();
        // Without the undo, every run after the first would write over texts already there instead
        // of filling an empty target.
        Edit_Undo();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    UnregisterAppRoot(0);
}
BENCHMARK(ApplyTranslation5k)->Name("BM_ApplyTranslation5k")->Unit(benchmark::kMillisecond);

// A text of that many bytes with a page tag every 200; the last page changes.
void SetPageAttributeOf(benchmark::State& state, size_t bytes) {
    std::string text;
    // Each pass adds 3 + 197 = 200 bytes, one page.
    while (text.size() < bytes) {
        text += "<p>";
        text.append(197, 'a');
    }
    // Pages count from 0: 10,000 bytes make 50 pages, the last being 49. This needs a multiple of
    // 200: for 10,100 the loop would make 51 pages, yet this would still give 49.
    const int32_t lastPage = static_cast<int32_t>(bytes / 200) - 1;
    std::string out;
    for (auto _ : state) {
        SetPageAttribute(out, text, lastPage, "vo", "VO_Default_Key_0.mp3");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
void SetPageAttribute10k(benchmark::State& state) { SetPageAttributeOf(state, 10000); }
// Ten times the bytes of the run above, 500 pages against 50, so a cost linear in the text shows
// as about the same bytes per second.
void SetPageAttribute100k(benchmark::State& state) { SetPageAttributeOf(state, 100000); }
BENCHMARK(SetPageAttribute10k)->Name("BM_SetPageAttribute10k");
BENCHMARK(SetPageAttribute100k)->Name("BM_SetPageAttribute100k");

} // namespace

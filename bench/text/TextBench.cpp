// Layout of long texts against the font's own advance lookups.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/Utf8.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/FontAsset.h"
#include "engine/text/TextComponent.h"

namespace {

using namespace PL;

// Shared by both benchmarks, so the layout and the bare lookups ask the font for the same size.
constexpr int32_t kSize = 24;

// n visible characters: words of 3 to 10 letters, a colour or bold tag every
// 40 characters and a page tag every 2,000.
std::string MakeText(size_t n) {
    // Taken in turn, so the spans overlap: colour opens at character 40, bold at 80, colour closes
    // at 120, bold at 160, and 200 opens colour again.
    static const char* const kTags[] = {"<color=#FF0000>", "<b>", "</color>", "</b>"};
    // The fixed seed gives the same text for the same n, so the layout and its baseline work on
    // equal input.
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> length(3, 10);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string text;
    size_t count = 0;
    size_t tag = 0;
    int word = length(random);
    while (count < n) {
        // Tags do not add to count. 2,000 is also a multiple of 40, so there the page tag comes
        // first and the next style tag right behind it.
        if (count > 0 && count % 2000 == 0) text += "<p>";
        if (count > 0 && count % 40 == 0) text += kTags[tag++ % 4];
        // word counts down the letters left; at zero a space is written, which counts as a visible
        // character, and a new length is drawn.
        if (word == 0) {
            text += ' ';
            word = length(random);
        } else {
            text += static_cast<char>(letter(random));
            --word;
        }
        ++count;
    }
    return text;
}

Handle<FontAsset> Font() {
    static Handle<FontAsset> font;
    // The file is read and decoded on the first call only; later calls return the same font.
    if (font.IsValid()) return font;
    Handle<AppRoot> root = GetEditorAppRoot(true);
    font = root->assetDatabase->FindOrAdd<FontAsset>("DejaVuSans.ttf");
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Decode gets a buffer of its own, because the vector is gone when this function returns.
    uint8_t* copy = AllocBytes(bytes.size());
    std::memcpy(copy, bytes.data(), bytes.size());
    font->Decode(copy, static_cast<uint32_t>(bytes.size()));
    return font;
}

void BM_TextLayout(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    Handle<FontAsset> font = Font();
    Handle<TextComponent> box = NewObject<TextComponent>(0);
    box->SetFont(font);
    box->SetSize(kSize);
    box->SetBoxSize(600, 400);
    box->text = MakeText(n);
    for (auto _ : state) {
        box->RebuildLayout();
        benchmark::DoNotOptimize(box->codes.data());
    }
    // Checked after the loop, so a layout that produced nothing is not reported as a very fast
    // one.
    if (box->pageStarts.empty()) state.SkipWithError("no pages");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}
BENCHMARK(BM_TextLayout)->Arg(1000)->Arg(100000);

void BM_TextAdvanceBaseline(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    Handle<FontAsset> font = Font();
    // The tags are decoded like any other characters, so there are somewhat more codes than n.
    const std::vector<uint32_t> codes = DecodeUtf8(MakeText(n));
    for (auto _ : state) {
        float sum = 0.0f;
        // Each neighbouring pair is looked up in both orders, about two lookups per code. Writing
        // i + 1 < size, not i < size - 1, keeps an empty list from wrapping round.
        for (size_t i = 0; i + 1 < codes.size(); ++i) {
            sum += font->GetKernedAdvance(kSize, codes[i], codes[i + 1]);
            sum += font->GetKernedAdvance(kSize, codes[i + 1], codes[i]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}
BENCHMARK(BM_TextAdvanceBaseline)->Arg(100000);

} // namespace

// One edit of a large text database: its cost follows the edit, not the
// database (/400000 against /40000).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/media/TextAsset.h"
#include "engine/text/TextDatabase.h"

namespace {

using namespace PL;

void BM_TextDBSetText(benchmark::State& state) {
    const size_t keys = static_cast<size_t>(state.range(0));
    Handle<AppRoot> root = GetEditorAppRoot(true);
    Handle<TextDatabase> db = NewObject<TextDatabase>(0);
    db->SetName("Bench");
    // About the shape of a real one: 120 bytes a key, in folders of 100.
    std::vector<TextDatabase::TextEdit> edits(keys);
    for (size_t i = 0; i < keys; ++i) {
        // For example, i = 12345 gives the key chapter_123_line_12345, and further down the folder
        // "Chapter 123".
        edits[i].key = "chapter_" + std::to_string(i / 100) + "_line_" + std::to_string(i);
        edits[i].value = "Some line of dialogue that a character says, number " + std::to_string(i) +
                         ", with a little more text after it.";
    }
    // The whole database is filled in one call before timing, so the loop measures single edits
    // alone.
    db->SetTexts(edits);
    std::vector<int> order(keys);
    std::vector<std::string> folders(keys);
    // Points into the strings of folders, which must be neither resized nor changed until SetOrder
    // has returned. Each pointer is taken after its string is set.
    std::vector<const char*> folderTexts(keys);
    for (size_t i = 0; i < keys; ++i) {
        order[i] = static_cast<int>(i);
        folders[i] = "Chapter " + std::to_string(i / 100);
        folderTexts[i] = folders[i].c_str();
    }
    db->SetOrder(order.data(), folderTexts.data(), static_cast<int>(keys));
    // Makes sure the file text really exists at full size before edits are timed: 40,000 keys must
    // give at least 4,000,000 characters.
    if (!db->GetTextAsset().IsValid() || static_cast<size_t>(db->GetTextAsset()->GetText()->Length()) < keys * 100) {
        state.SkipWithError("the database has no file text");
        return;
    }
    // A key from the middle, such as number 20,000 of 40,000.
    const std::string key = edits[keys / 2].key;
    int64_t n = 0;
    for (auto _ : state) {
        // The two texts alternate, so each edit differs from the one before and is a real change.
        // Both contain "edited", so the check after the loop holds whichever came last.
        db->SetText(key.c_str(), (n++ & 1) ? "An edited line." : "Another edited line.");
        benchmark::DoNotOptimize(db->GetEntryCount());
    }
    if (std::string(db->GetOwnText(key.c_str())).find("edited") == std::string::npos)
        state.SkipWithError("the edit did not land");
}
BENCHMARK(BM_TextDBSetText)->Arg(40000)->Arg(400000)->Unit(benchmark::kMicrosecond);

} // namespace

// Comma-separated text files imported into a list, as a linked list's file
// is when it loads or changes.
#include "FuzzSupport.h"
#include "engine/core/AppRoot.h"
#include "engine/media/TextAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/text/ListTextImport.h"
#include "engine/variables/ListDatabase.h"

using namespace PL;

// Decodes the input as a text asset, imports it into a new list and walks the rows and columns
// that the list then reports. An import that gives no rows passes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Handle<AppRoot> root = FuzzEditorRoot();
    const int32_t pool = root->GetPool();
    Handle<TextAsset> asset = NewObject<TextAsset>(pool);
    asset->SetName("list.csv");
    uint8_t* bytes = size ? FuzzCopy(data, size) : nullptr;
    // Only on kCallerFrees are the bytes still ours to free.
    if (asset->Decode(bytes, static_cast<uint32_t>(size)) == Asset::kCallerFrees) FreeBytes(bytes);
    Handle<ListDatabase> lists = NewObject<ListDatabase>(pool);
    const uint64_t key = lists->CreateList();
    lists->ImportText(key, asset, Handle<GameObject>());
    for (int32_t row = 0; row < lists->GetRowCount(key); ++row) {
        const int32_t columns = lists->GetColumnCount(key, row);
        if (columns < 1) FuzzFail("an imported row is empty");
        // The value is dropped; the call is there to run the look-up at each position the list
        // claims to have.
        for (int32_t column = 0; column < columns; ++column) lists->GetEntry(key, row, column);
    }
    return 0;
}

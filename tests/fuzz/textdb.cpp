// Text database files: read into a database as loading a project does, every
// key looked up, and the text a save writes read again to the same file text.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "engine/core/AppRoot.h"
#include "engine/media/TextAsset.h"
#include "engine/text/TextDatabase.h"

using namespace PL;

namespace {

Handle<TextAsset> TextOf(int32_t pool, const uint8_t* data, size_t size) {
    Handle<TextAsset> asset = NewObject<TextAsset>(pool);
    asset->SetName("Text Database.txt");
    uint8_t* bytes = size ? FuzzCopy(data, size) : nullptr;
    if (asset->Decode(bytes, static_cast<uint32_t>(size)) == Asset::kCallerFrees) FreeBytes(bytes);
    return asset;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Handle<AppRoot> root = FuzzEditorRoot();
    const int32_t pool = root->GetPool();
    Handle<TextAsset> asset = TextOf(pool, data, size);
    if (!asset->IsLoaded()) return 0;
    Handle<TextDatabase> database = NewObject<TextDatabase>(pool);
    database->Load(asset);
    for (const TextEntry& entry : std::vector<TextEntry>(database->GetEntries())) {
        if (!entry.key.IsValid()) continue;
        const char* key = entry.key->CStr();
        if (!database->GetText(key) || !database->GetComment(key) || !database->GetFolder(key))
            FuzzFail("a look-up returned null");
        database->FindEntry(key);
    }
    const std::string text = database->BuildFileText();
    Handle<TextDatabase> again = NewObject<TextDatabase>(pool);
    again->Load(TextOf(pool, reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    if (again->BuildFileText() != text) FuzzFail("the saved text reads back to another text");
    return 0;
}

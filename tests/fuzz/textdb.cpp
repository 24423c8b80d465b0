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
    std::vector<std::string> keys;
    for (const TextEntry& entry : database->GetEntries())
        if (entry.key.IsValid()) keys.push_back(entry.key->Str());
    for (const std::string& key : keys) {
        if (!database->GetText(key.c_str()) || !database->GetComment(key.c_str()) || !database->GetFolder(key.c_str()))
            FuzzFail("a look-up returned null");
        database->FindEntry(key.c_str());
    }
    // A save keeps every key's text, comment and folder. Folder headers and
    // blank lines may settle over two saves (a repeated or empty header is
    // written as the blank line it then reads as), never more.
    std::string text = database->BuildFileText();
    Handle<TextDatabase> again = NewObject<TextDatabase>(pool);
    for (int save = 0; save < 2; ++save) {
        again = NewObject<TextDatabase>(pool);
        again->Load(TextOf(pool, reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        for (const std::string& key : keys) {
            if (std::string(again->GetOwnText(key.c_str())) != database->GetOwnText(key.c_str()) ||
                std::string(again->GetOwnComment(key.c_str())) != database->GetOwnComment(key.c_str()) ||
                std::string(again->GetFolder(key.c_str())) != database->GetFolder(key.c_str()))
                FuzzFail("a key's text, comment or folder changed through a save");
        }
        const std::string next = again->BuildFileText();
        if (next == text) return 0;
        text = next;
    }
    FuzzFail("the saved text keeps changing from save to save");
}

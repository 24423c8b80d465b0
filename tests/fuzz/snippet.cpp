// Snippet files: read, then placed into a scene and refreshed there as the
// folder watch's reloads do.
#include "FuzzSupport.h"
#include "engine/core/AppRoot.h"
#include "engine/core/StorageInterface.h"
#include "engine/scene/SnippetAsset.h"
#include "engine/scene/Scene.h"

using namespace PL;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Handle<AppRoot> root = FuzzEditorRoot();
    Handle<SnippetAsset> snippet = NewObject<SnippetAsset>(root->GetPool());
    snippet->SetName("fuzz.plsn");
    snippet->Decode(size ? FuzzCopy(data, size) : nullptr, static_cast<uint32_t>(size));
    if (!snippet->IsLoaded()) return 0;
    Handle<Scene> scene = NewObject<Scene>(root->GetPool());
    snippet->Instantiate(scene);
    // Reloads never multiply objects: each top object placed is rebuilt
    // from one tree of the file, at most the whole file.
    const int64_t placed = scene->GetObjectCount();
    for (int reload = 0; reload < 4; ++reload) {
        snippet->RefreshInstances(scene);
        if (scene->GetObjectCount() > placed * placed) FuzzFail("a refresh multiplied the snippet's objects");
    }
    uint8_t* out = nullptr;
    uint64_t outSize = 0;
    if (!snippet->Encode(out, outSize, false)) FreeStorageBuffer(out);
    return 0;
}

// Snippet files: read, then placed into a scene and refreshed there.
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
    snippet->RefreshInstances(scene);
    uint8_t* out = nullptr;
    uint64_t outSize = 0;
    if (!snippet->Encode(out, outSize, false)) FreeStorageBuffer(out);
    return 0;
}

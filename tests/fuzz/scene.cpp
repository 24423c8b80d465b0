// Scene files: read into a live scene under an editor root, then written
// back, as opening and saving a scene does.
#include "FuzzSupport.h"
#include "engine/core/AppRoot.h"
#include "engine/core/StorageInterface.h"
#include "engine/scene/SceneAsset.h"

using namespace PL;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Handle<AppRoot> root = FuzzEditorRoot();
    Handle<SceneAsset> asset = NewObject<SceneAsset>(root->GetPool());
    asset->SetName("fuzz.pls");
    asset->Decode(size ? FuzzCopy(data, size) : nullptr, static_cast<uint32_t>(size));
    if (size && asset->IsLoaded() == asset->HasLoadFailed()) FuzzFail("a scene both loaded and failed");
    uint8_t* out = nullptr;
    uint64_t outSize = 0;
    if (!asset->Encode(out, outSize, false)) FreeStorageBuffer(out);
    return 0;
}

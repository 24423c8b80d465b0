// Project files: read into a project of an editor root, as opening a project
// does, then written back, as saving it does.
#include <cstring>

#include "FuzzSupport.h"
#include "engine/core/AppRoot.h"
#include "engine/core/StorageInterface.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/Project.h"

using namespace PL;

namespace {

// Hands the input to the reader as its one file and drops what is written.
class BytesStorage : public StorageInterface {
public:
    const uint8_t* data = nullptr;
    size_t size = 0;

    bool WriteFile(const char* path, const void* bytes, uint64_t) override { return path && bytes; }
    bool ReadFile(const char* path, uint8_t** outBuffer, uint64_t* outSize) override {
        if (!path || !outBuffer) return false;
        *outBuffer = FuzzCopy(data, size);
        if (outSize) *outSize = size;
        return true;
    }
    bool Exists(const char*) override { return true; }
    void Load(const char*) override {}
    bool GetCached(const char*, uint8_t**, uint64_t*) override { return false; }
    bool IsFailed(const char*) override { return false; }
    void Unload(const char*, bool) override {}
    void Finish() override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Handle<AppRoot> root = FuzzEditorRoot();
    Handle<BytesStorage> storage = NewObject<BytesStorage>(root->GetPool());
    storage->data = data;
    storage->size = size;
    Handle<Project> project = NewObject<Project>(root->GetPool());
    const bool loaded = project->Load("fuzz.plp", Handle<StorageInterface>(storage));
    if (loaded != (project->loaded != 0)) FuzzFail("the loaded flag disagrees with the result");
    if (project->GetTimeScaleCount() < 1 || project->GetTimeScale(0).clockId != 0) FuzzFail("no \"Default\" time scale");
    project->Save("fuzz.plp", Handle<StorageInterface>(storage));
    // The root's buttons and axes would pile up over millions of inputs.
    InputManager& input = *root->inputManager;
    while (input.GetVirtualButtonCount() > 0) input.RemoveVirtualButton(input.GetVirtualButtonId(0));
    while (input.GetVirtualAxisCount() > 0) input.RemoveVirtualAxis(input.GetVirtualAxisId(0));
    return 0;
}

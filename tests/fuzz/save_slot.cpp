// Save-game slot files: loaded into the slot cache, reported and applied to
// the project variables, as a save menu and a Load Game do.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "engine/core/AppRoot.h"
#include "engine/core/StorageInterface.h"
#include "engine/text/SaveGameManager.h"

using namespace PL;

namespace {

// One file in memory: the slot the manager asks for.
class OneFileStorage : public StorageInterface {
public:
    std::vector<uint8_t> bytes;
    bool WriteFile(const char*, const void*, uint64_t) override { return true; }
    bool ReadFile(const char*, uint8_t** out, uint64_t* size) override {
        *out = AllocStorageBuffer(bytes.empty() ? 1 : bytes.size());
        if (!*out) return false;
        std::copy(bytes.begin(), bytes.end(), *out);
        *size = bytes.size();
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

// Puts the input behind the root's user storage, has a new manager apply slot 0 from it, then
// checks what the manager cached and reports.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzQuietLog();
    Handle<AppRoot> root = FuzzEditorRoot();
    Handle<OneFileStorage> storage = NewObject<OneFileStorage>(root->GetPool());
    storage->bytes.assign(data, data + size);
    // Kept so that the root gets its own storage back at the end and does not hold on to this
    // input's.
    Handle<StorageInterface> previous = root->userStorage;
    root->userStorage = Handle<StorageInterface>(storage);
    Handle<SaveGameManager> manager = NewObject<SaveGameManager>(root->GetPool());
    manager->ApplySlot(0, root->GetPool());
    // Asked after ApplySlot, the only call here that can have filled the new manager's cache.
    if (!manager->IsCached(0)) FuzzFail("a read slot was not cached");
    const SaveGameManager::SlotInfo info = manager->GetSlotInfo(0);
    // Inputs of up to 16 bytes must report type -1 and time 0; from 17 bytes on either may differ.
    if (size < 17 && (info.type != -1 || info.time != 0)) FuzzFail("a cleared slot reported contents");
    root->userStorage = previous;
    return 0;
}

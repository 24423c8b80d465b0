// Dialogue-script parsing against script length, and a save-slot round trip
// against the archive work it is made of.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/GenericStorage.h"
#include "engine/core/StorageInterface.h"
#include "engine/scene/Project.h"
#include "engine/text/DialogFlowComponent.h"
#include "engine/text/SaveGameManager.h"
#include "engine/variables/VariableDatabase.h"

namespace {

using namespace PL;

// n passages of about 200 bytes: text, an assignment, a jump and two choices.
std::string MakeScript(int passages, int64_t* lines) {
    // Each passage is seven lines, so 500 passages give 3,500. The buffer's 512 bytes leave ample
    // room for a passage of about 200; snprintf would cut a longer one short.
    std::string script;
    char buffer[512];
    for (int i = 0; i < passages; ++i) {
        // The targets wrap round, so each jump and choice names a passage that exists. With 500
        // passages, P499 adds 2 gold (499 % 7), tests for 49 (499 % 50), jumps to P0 and offers P1
        // and P2.
        std::snprintf(buffer, sizeof buffer,
                      ":: P%d\nThe keeper of room %d looks up from the ledger and nods.\nAnother line of talk.\n"
                      "[gold = gold + %d]\n[gold >= %d -> P%d]\n[[Ask about the door|P%d]]\n[[Leave|P%d]]\n",
                      i, i, i % 7, i % 50, (i + 1) % passages, (i + 2) % passages, (i + 3) % passages);
        script += buffer;
    }
    *lines = static_cast<int64_t>(std::count(script.begin(), script.end(), '\n'));
    return script;
}

// The passage count comes from BENCHMARK_CAPTURE. One component parses the same script again on
// each iteration, and the script is built before timing starts.
void BM_DialogParse(benchmark::State& state, int passages) {
    Handle<AppRoot> root = GetEditorAppRoot(true);
    int64_t lines = 0;
    const std::string script = MakeScript(passages, &lines);
    Handle<DialogFlowComponent> dialog = NewObject<DialogFlowComponent>(root->GetPool());
    for (auto _ : state) {
        dialog->ParseScriptText(script);
        benchmark::DoNotOptimize(dialog->GetBlockCount());
    }
    // Lines count as items, so the lines per second of the two script sizes can be compared
    // directly.
    state.SetItemsProcessed(state.iterations() * lines);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(script.size()));
}
// 500 passages of about 200 bytes make the 100 KB. The second case has ten times as many, so
// parsing that is linear in the script takes about ten times as long at the same bytes per second.
BENCHMARK_CAPTURE(BM_DialogParse, 100KB, 500)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DialogParse, 1MB, 5000)->Unit(benchmark::kMicrosecond);

// Keeps files in a map in place of a disk, so the slot benchmarks that use it time the engine's
// work and not the file system.
class MemoryStorage : public StorageInterface {
public:
    std::map<std::string, std::vector<uint8_t>> files;
    bool WriteFile(const char* path, const void* data, uint64_t size) override {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Replaces the old contents, so writing the same slot on each iteration does not make the
        // file grow.
        files[path].assign(bytes, bytes + size);
        return true;
    }
    bool ReadFile(const char* path, uint8_t** out, uint64_t* size) override {
        auto it = files.find(path);
        // A missing file returns false and leaves both out parameters untouched.
        if (it == files.end()) return false;
        *out = AllocStorageBuffer(it->second.size());
        // The caller gets a buffer of its own, so a later write to the same path does not change
        // what was read.
        std::copy(it->second.begin(), it->second.end(), *out);
        *size = it->second.size();
        return true;
    }
    bool Exists(const char* path) override { return files.count(path) != 0; }
    // Nothing is loaded ahead: Load does nothing and GetCached reports no copy, so contents come
    // only through ReadFile.
    void Load(const char*) override {}
    bool GetCached(const char*, uint8_t**, uint64_t*) override { return false; }
    bool IsFailed(const char*) override { return false; }
    void Unload(const char*, bool) override {}
    void Finish() override {}
};

// The editor root with 1,000 project variables and the given user storage.
Handle<AppRoot> SlotRoot(const Handle<StorageInterface>& storage) {
    Handle<AppRoot> root = GetEditorAppRoot(true);
    VariableDatabase& variables = *root->project->variables;
    // v999 is the last name the loop sets, here to 499.5, so finding it means the thousand are
    // already there and a later benchmark on the same root skips the work.
    if (!variables.HasVariableNamed("v999"))
        for (int i = 0; i < 1000; ++i) variables.SetValue('v' + std::to_string(i), i * 0.5);
    // This replaces the root's own setting, so each benchmark that calls SlotRoot puts
    // contentStorage back at its end.
    root->userStorage = storage;
    return root;
}

void BM_SaveSlotRoundTrip(benchmark::State& state) {
    Handle<MemoryStorage> storage = NewObject<MemoryStorage>(0);
    Handle<AppRoot> root = SlotRoot(Handle<StorageInterface>(storage));
    const int32_t pool = root->GetPool();
    Handle<SaveGameManager> writer = NewObject<SaveGameManager>(pool);
    writer->SetFolder("/saves");
    for (auto _ : state) {
        writer->WriteSlot(1, 0, pool);
        // A new reader each time, so the slot is applied by an object that did not write it and
        // holds nothing from the last iteration.
        Handle<SaveGameManager> reader = NewObject<SaveGameManager>(pool);
        reader->SetFolder("/saves");
        reader->ApplySlot(1, pool);
        benchmark::DoNotOptimize(reader->GetSlotInfo(1).time);
    }
    // Without this, the root would still use this benchmark's in-memory storage when the next one
    // runs.
    root->userStorage = root->contentStorage;
}
BENCHMARK(BM_SaveSlotRoundTrip)->Unit(benchmark::kMicrosecond);

// The archive work of the round trip alone: writing the same image and
// reading it back.
void BM_SaveSlotArchiveBaseline(benchmark::State& state) {
    Handle<MemoryStorage> storage = NewObject<MemoryStorage>(0);
    Handle<AppRoot> root = SlotRoot(Handle<StorageInterface>(storage));
    Handle<SaveGameManager> writer = NewObject<SaveGameManager>(root->GetPool());
    writer->SetFolder("/saves");
    writer->WriteSlot(1, 0, root->GetPool());
    // The storage was empty before WriteSlot, so its first file comes from that call. The image is
    // copied out of the map.
    const std::vector<uint8_t> image = storage->files.begin()->second;
    Handle<Archive> archive = NewObject<Archive>(0);
    {
        // Read is given a separate heap array, which this function does not free, and not the
        // memory that the vector owns.
        uint8_t* copy = new uint8_t[image.size()];
        std::copy(image.begin(), image.end(), copy);
        archive->Read(copy, image.size());
    }
    for (auto _ : state) {
        uint64_t length = 0;
        // The loop writes the archive filled above and reads the result into a new one, leaving
        // out the variables and the slot handling that the round trip adds.
        uint8_t* written = archive->Write(&length);
        Handle<Archive> read = NewObject<Archive>(0);
        read->Read(written, length);
        benchmark::DoNotOptimize(read->GetChunkCount());
    }
    root->userStorage = root->contentStorage;
}
BENCHMARK(BM_SaveSlotArchiveBaseline)->Unit(benchmark::kMicrosecond);

// The real file storage, with its temporary file, fsync and rename.
void BM_SaveSlotWriteDisk(benchmark::State& state) {
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters in
    // place.
    char folder[] = "/tmp/plbench-XXXXXX";
    // Returns before SlotRoot has changed the storage, so there is nothing to put back.
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    Handle<AppRoot> root = SlotRoot(Handle<StorageInterface>(NewObject<GenericStorage>(0)));
    Handle<SaveGameManager> writer = NewObject<SaveGameManager>(root->GetPool());
    writer->SetFolder(folder);
    for (auto _ : state) benchmark::DoNotOptimize(writer->WriteSlot(1, 0, root->GetPool()));
    root->userStorage = root->contentStorage;
    // The file goes first, since std::remove deletes a folder only when it is empty.
    std::remove(writer->SlotFileName(1)->CStr());
    std::remove(folder);
}
BENCHMARK(BM_SaveSlotWriteDisk)->Unit(benchmark::kMicrosecond);

} // namespace

// Save-game slots: the file's bytes and names, the slot cache, writes that
// fail, and the manager the play root shares with the editor root.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../core/TempDir.h"
#include "TestPaths.h"
#include "engine/core/GenericStorage.h"
#include "engine/core/TimeSource.h"
#include "engine/scene/Project.h"
#include "engine/text/SaveGameManager.h"
#include "engine/variables/VariableDatabase.h"
#include "support/ActionHarness.h"

namespace PLTest {
namespace {

using namespace PL;
using PL::test::LogCapture;
using PL::test::PlayHarness;

// Runs a SaveGameManager against files held in memory, with a settable clock in place of the wall
// clock, so that slot times and file bytes repeat exactly. The tests write slots, then look at the
// stored bytes, at the cached type and time, or at the project variables after the slot is
// applied. Storage and variables are reached through the play root, while the folder and the
// project title make up the file name, so both are set before a slot is named. One test writes
// real files under a size limit in a child process, and the last one uses the manager that two
// roots share.
constexpr int64_t kSlotTime = 1709629623;

// Returned by reference, so a test moves time by assigning to it. The static outlives a test,
// which is why SetUp puts the start value back.
int64_t& Clock() {
    static int64_t now = kSlotTime;
    return now;
}
// A plain function, because SetWallClockSource is handed its address. It reads Clock() at the time
// of the call, so a later assignment is seen without installing it again.
int64_t ReadClock() { return Clock(); }

// A file that cannot be opened records a test failure and yields an empty vector. EXPECT is used
// because ASSERT needs a function returning void.
std::vector<uint8_t> Fixture(const std::string& name) {
    std::ifstream in(std::string(PL_SOURCE_DIR) + "/tests/engine/text/fixtures/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Files in memory; writes can be made to fail.
class MemoryStorage : public StorageInterface {
public:
    std::map<std::string, std::vector<uint8_t>> files;
    bool failWrites = false;
    int writes = 0;

    bool WriteFile(const char* path, const void* data, uint64_t size) override {
        // Refused before the map is touched, so the earlier contents of the path stay as they
        // were.
        if (!path || !data || failWrites) return false;
        ++writes;
        const auto* bytes = static_cast<const uint8_t*>(data);
        files[path].assign(bytes, bytes + size);
        return true;
    }
    bool ReadFile(const char* path, uint8_t** out, uint64_t* size) override {
        auto it = path ? files.find(path) : files.end();
        if (it == files.end()) return false;
        *out = AllocStorageBuffer(it->second.size() ? it->second.size() : 1);
        // The caller gets a copy in a buffer from AllocStorageBuffer, of at least one byte even
        // for an empty file. The map keeps its own bytes, so a later write does not change what
        // was handed out.
        std::copy(it->second.begin(), it->second.end(), *out);
        *size = it->second.size();
        return true;
    }
    bool Exists(const char* path) override { return path && files.count(path) != 0; }
    // Nothing is loaded ahead here: GetCached reports a miss for any path, which leaves ReadFile
    // as the way to the bytes.
    void Load(const char*) override {}
    bool GetCached(const char*, uint8_t**, uint64_t*) override { return false; }
    bool IsFailed(const char*) override { return false; }
    void Unload(const char*, bool) override {}
    void Finish() override {}
};

class SaveGameManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock() = kSlotTime;
        SetWallClockSource(&ReadClock);
        play = std::make_unique<PlayHarness>();
        root = play->root;
        pool = play->pool;
        storage = NewObject<MemoryStorage>(pool);
        root->userStorage = Handle<StorageInterface>(storage);
        manager = NewObject<SaveGameManager>(pool);
        manager->SetFolder("/saves");
        root->project->SetTitle("Mystery");
        // The golden file holds no variables and the ids and values of others would change the
        // bytes, so each test starts from an empty set.
        root->project->variables->Clear();
    }
    // The fixture lets go of its handles before the harness that made the root is destroyed. The
    // clock source goes back to null last, so later tests do not read the fixed time.
    void TearDown() override {
        manager = {};
        storage = {};
        root = {};
        play.reset();
        SetWallClockSource(nullptr);
    }
    // Built from the folder and title at the moment of the call; after either changes, it names
    // another file.
    std::string Name(int32_t slot) { return manager->SlotFileName(slot)->Str(); }
    // Indexing the map adds an empty entry when the slot has no file. Use it for slots already
    // written, or a later count of the files is off by one.
    std::vector<uint8_t>& File(int32_t slot) { return storage->files[Name(slot)]; }
    VariableDatabase& Variables() { return *root->project->variables; }

    std::unique_ptr<PlayHarness> play;
    Handle<AppRoot> root;
    int32_t pool = 0;
    Handle<MemoryStorage> storage;
    Handle<SaveGameManager> manager;
};

TEST_F(SaveGameManagerTest, ATypeZeroSlotOfAProjectWithoutVariablesIsTheGoldenFile) {
    ASSERT_TRUE(manager->WriteSlot(3, 0, pool));
    // A byte-for-byte match, which depends on the fixed clock and on the cleared variables.
    EXPECT_EQ(File(3), Fixture("slot_type0.save"));
    EXPECT_EQ(File(3).size(), 136u);
}

TEST_F(SaveGameManagerTest, SlotFileNames) {
    struct Case {
        const char* folder; // null: never set
        const char* title;
        int32_t slot;
        const char* name;
    };
    // Slashes of both kinds become underscores, so "Act 1/2" gives "Act 1_2". An empty title, "."
    // and ".." are replaced by "Unknown", while "..." is an ordinary name and is kept. Slot
    // numbers are printed with their sign, down to INT_MIN.
    const Case cases[] = {
        {"/saves", "Mystery", 3, "/saves/Mystery Slot 3.save"},
        {"/saves/", "Mystery", 3, "/saves/Mystery Slot 3.save"},
        {"/saves", "", 3, "/saves/Unknown Slot 3.save"},
        {"/saves", "Mystery", -1, "/saves/Mystery Slot -1.save"},
        {"/saves", "Mystery", INT_MIN, "/saves/Mystery Slot -2147483648.save"},
        {nullptr, "Mystery", 3, "Mystery Slot 3.save"},
        // A title never leaves the folder.
        {"/saves", "Act 1/2", 0, "/saves/Act 1_2 Slot 0.save"},
        {"/saves", "..\\..\\etc", 0, "/saves/.._.._etc Slot 0.save"},
        {"/saves", "..", 0, "/saves/Unknown Slot 0.save"},
        {"/saves", ".", 0, "/saves/Unknown Slot 0.save"},
        {"/saves", "...", 0, "/saves/... Slot 0.save"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each row, so that the row with a null folder really has none set.
        Handle<SaveGameManager> fresh = NewObject<SaveGameManager>(pool);
        if (c.folder) fresh->SetFolder(c.folder);
        root->project->SetTitle(c.title);
        EXPECT_EQ(fresh->SlotFileName(c.slot)->Str(), c.name);
    }
}

// The blocks build on each other: slot 2, written in the second, is loaded and cleared in the
// third.
TEST_F(SaveGameManagerTest, TheSlotCache) {
    Variables().SetValue("gold", 5);
    {
        SCOPED_TRACE("a written slot is unknown until loaded; a cached slot is not read again");
        ASSERT_TRUE(manager->WriteSlot(1, 0, pool));
        // Writing does not put an uncached slot into the cache; type -1 and time 0 are the answer
        // for a slot it does not know.
        EXPECT_EQ(manager->GetSlotInfo(1).type, -1);
        EXPECT_EQ(manager->GetSlotInfo(1).time, 0);
        manager->LoadSlot(1, pool);
        EXPECT_EQ(manager->GetSlotInfo(1).type, 0);
        EXPECT_EQ(manager->GetSlotInfo(1).time, kSlotTime);
        // Three bytes that are no slot file. Had the second LoadSlot read them, the cached time
        // would be lost.
        storage->files[Name(1)] = {1, 2, 3};
        manager->LoadSlot(1, pool);
        EXPECT_EQ(manager->GetSlotInfo(1).time, kSlotTime);
        // Writing a cached slot updates the cache.
        Clock() = kSlotTime + 60;
        ASSERT_TRUE(manager->WriteSlot(1, 7, pool));
        EXPECT_EQ(manager->GetSlotInfo(1).type, 7);
        EXPECT_EQ(manager->GetSlotInfo(1).time, kSlotTime + 60);
    }
    {
        SCOPED_TRACE("clearing a slot never loaded leaves its file");
        ASSERT_TRUE(manager->WriteSlot(2, 0, pool));
        const std::vector<uint8_t> before = File(2);
        EXPECT_FALSE(manager->ClearSlot(2, pool));
        EXPECT_EQ(File(2), before);
    }
    {
        SCOPED_TRACE("clearing a cached slot writes the bare header");
        manager->LoadSlot(2, pool);
        EXPECT_TRUE(manager->ClearSlot(2, pool));
        EXPECT_EQ(File(2).size(), 16u);
        EXPECT_EQ(manager->GetSlotInfo(2).type, -1);
        // A second manager starts with an empty cache, so its LoadSlot has to read the 16 bytes
        // from storage.
        Handle<SaveGameManager> other = NewObject<SaveGameManager>(pool);
        other->SetFolder("/saves");
        LogCapture log;
        other->LoadSlot(2, pool);
        EXPECT_TRUE(other->IsCached(2));
        EXPECT_EQ(other->GetSlotInfo(2).type, -1);
        EXPECT_EQ(other->GetSlotInfo(2).time, 0);
        EXPECT_TRUE(LogCapture::Texts().empty()); // an empty slot is not a damaged one
    }
    {
        SCOPED_TRACE("a missing file caches nothing");
        manager->LoadSlot(40, pool);
        EXPECT_FALSE(manager->IsCached(40));
        manager->ApplySlot(40, pool);
        EXPECT_EQ(manager->GetSlotInfo(40).type, -1);
    }
}

TEST_F(SaveGameManagerTest, ClearingAllSlotsTouchesOnlyExistingFiles) {
    // Slots 0 and 99 are the ends of the range ClearAllSlots covers; 100 and -1 lie just outside
    // it.
    for (int32_t slot : {0, 5, 99, 100, -1}) ASSERT_TRUE(manager->WriteSlot(slot, 0, pool));
    manager->LoadSlot(5, pool);
    // One copy serves for slot -1 as well: both were written with the same type, time and
    // variables, so their bytes are equal.
    const std::vector<uint8_t> outside = File(100);
    const size_t files = storage->files.size();
    manager->ClearAllSlots(pool);
    EXPECT_EQ(storage->files.size(), files); // no other file made
    // A slot that is not cached is overwritten with a single zero byte, unlike cached slot 5
    // below.
    EXPECT_EQ(File(0), std::vector<uint8_t>{0});
    EXPECT_EQ(File(99), std::vector<uint8_t>{0});
    EXPECT_EQ(File(5).size(), 16u); // cached: cleared as an archive
    EXPECT_EQ(File(100), outside);
    EXPECT_EQ(File(-1), outside);

    // Every cleared slot reads back as empty and restores nothing.
    Variables().SetValue("gold", 42);
    Handle<SaveGameManager> fresh = NewObject<SaveGameManager>(pool);
    fresh->SetFolder("/saves");
    for (int32_t slot : {0, 5, 99}) {
        SCOPED_TRACE(slot);
        fresh->ApplySlot(slot, pool);
        EXPECT_EQ(fresh->GetSlotInfo(slot).type, -1);
        EXPECT_EQ(fresh->GetSlotInfo(slot).time, 0);
    }
    EXPECT_EQ(Variables().GetValueByName("gold"), 42.0);
}

TEST_F(SaveGameManagerTest, ApplyingRestoresByIdAndOnlyTypeZero) {
    const uint64_t gold = Variables().SetValue("gold", 5);
    Variables().SetValue("keys", 2);
    ASSERT_TRUE(manager->WriteSlot(0, 0, pool));
    ASSERT_TRUE(manager->WriteSlot(1, 3, pool));
    Variables().Rename(gold, "coins"); // by id, not by name
    Variables().SetValueById(gold, 99);
    Variables().SetValue("keys", 7);
    // Made after the slot was written, so the slot has no value for it and applying must leave 11
    // in place.
    const uint64_t later = Variables().SetValue("later", 11);

    manager->ApplySlot(1, pool); // another type: nothing
    EXPECT_EQ(Variables().GetValue(gold), 99.0);
    manager->ApplySlot(0, pool);
    EXPECT_EQ(Variables().GetValue(gold), 5.0);
    EXPECT_EQ(Variables().GetValueByName("keys"), 2.0);
    EXPECT_EQ(Variables().GetValue(later), 11.0);
}

TEST_F(SaveGameManagerTest, ARootWithoutUserStorageDoesNothing) {
    ASSERT_TRUE(manager->WriteSlot(0, 0, pool));
    manager->LoadSlot(1, pool);
    root->userStorage = Handle<StorageInterface>();
    // A copy of the whole map, compared at the end to show that no call wrote to the storage the
    // root has let go of.
    const auto files = storage->files;
    EXPECT_FALSE(manager->WriteSlot(0, 0, pool));
    manager->LoadSlot(0, pool);
    EXPECT_FALSE(manager->IsCached(0));
    manager->ApplySlot(0, pool);
    EXPECT_FALSE(manager->ClearSlot(0, pool));
    manager->ClearAllSlots(pool);
    EXPECT_EQ(storage->files, files);
}

// Unlike a missing file, this one does cache the slot, with the same type -1 and time 0 that an
// unknown slot reports. IsCached tells the two apart.
TEST_F(SaveGameManagerTest, ShortTimeAndTypeCountAsMissing) {
    storage->files[Name(4)] = Fixture("slot_short.save");
    manager->LoadSlot(4, pool);
    ASSERT_TRUE(manager->IsCached(4));
    EXPECT_EQ(manager->GetSlotInfo(4).type, -1);
    EXPECT_EQ(manager->GetSlotInfo(4).time, 0);
}

TEST_F(SaveGameManagerTest, AFailedWriteKeepsThePreviousSlot) {
    ASSERT_TRUE(manager->WriteSlot(0, 0, pool));
    manager->LoadSlot(0, pool);
    const std::vector<uint8_t> before = File(0);
    storage->failWrites = true;
    // Moves the clock so that a cache updated in spite of the failure would show kSlotTime + 100.
    Clock() = kSlotTime + 100;
    LogCapture log;
    EXPECT_FALSE(manager->WriteSlot(0, 0, pool));
    EXPECT_FALSE(manager->ClearSlot(0, pool));
    EXPECT_EQ(File(0), before);
    EXPECT_EQ(manager->GetSlotInfo(0).time, kSlotTime);
    EXPECT_TRUE(LogCapture::Contains("/saves/Mystery Slot 0.save"));
}

TEST_F(SaveGameManagerTest, AFileWriteCutShortKeepsThePreviousSlotFile) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    root->userStorage = Handle<StorageInterface>(NewObject<GenericStorage>(pool));
    manager->SetFolder(dir.Path());
    ASSERT_TRUE(manager->WriteSlot(0, 0, pool));
    manager->LoadSlot(0, pool);
    const std::string path = Name(0);
    const std::vector<uint8_t> before = ReadBytes(path);
    ASSERT_EQ(before.size(), 136u);
    // These must take the next slot file past the 4096 bytes allowed in the child; the first one
    // had 136.
    for (int i = 0; i < 2000; ++i) Variables().SetValue("variable number " + std::to_string(i), i);

    // The file size limit holds for a whole process, so it is set in a child. The child's clock
    // and cache are copies, and its changes do not reach the parent.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process. Ignored, it lets the write call fail instead,
        // so WriteSlot can return its result.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        Clock() = kSlotTime + 5;
        const bool written = manager->WriteSlot(0, 0, pool);
        const bool kept = manager->GetSlotInfo(0).time == kSlotTime;
        // Leaves without running exit handlers or flushing output buffers copied from the parent.
        // The exit code carries the result: 0 is a refused write with the cached time unchanged.
        _exit(written ? 1 : (kept ? 0 : 2));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported as saved, 2: the cache took the failed contents";
    EXPECT_EQ(ReadBytes(path), before);
    // The folder must hold the slot file alone, so a partly written file under another name fails
    // the test too.
    std::vector<std::string> names;
    DIR* d = opendir(dir.Path().c_str());
    while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
    EXPECT_EQ(names, std::vector<std::string>{"Mystery Slot 0.save"});
}

// The play root shares the editor root's manager; a slot saved in play
// goes back into the play root's project variables only.
TEST(SaveGameSharedManagerTest, PlayAndEditorRootsShareOneManager) {
    SetWallClockSource(&ReadClock);
    Handle<AppRoot> editor = GetEditorAppRoot(true);
    {
        PlayHarness play;
        ASSERT_TRUE(play.root->saveGameManager.IsValid());
        EXPECT_EQ(play.root->saveGameManager, editor->saveGameManager);
        Handle<MemoryStorage> storage = NewObject<MemoryStorage>(play.pool);
        play.root->userStorage = Handle<StorageInterface>(storage);
        ASSERT_NE(play.root->project, editor->project);
        // The file name below carries this title, set on the editor's project, although the write
        // is asked for with the play pool.
        editor->project->SetTitle("Shared");
        SaveGameManager& manager = *play.root->saveGameManager;
        manager.SetFolder("/s");
        // The two roots hold different values, 1 and 5, so a slot taken from or restored to the
        // wrong project shows up.
        const uint64_t editorGold = editor->project->variables->SetValue("gold", 1);
        const uint64_t playGold = play.root->project->variables->SetValue("gold", 5);
        ASSERT_TRUE(manager.WriteSlot(0, 0, play.pool));
        EXPECT_EQ(storage->files.count("/s/Shared Slot 0.save"), 1u);
        play.root->project->variables->SetValueById(playGold, 9);
        manager.ApplySlot(0, play.pool);
        EXPECT_EQ(play.root->project->variables->GetValue(playGold), 5.0);
        EXPECT_EQ(editor->project->variables->GetValue(editorGold), 1.0);
        // The storage was made in the play pool, so the root lets go of it before the harness
        // leaves scope.
        play.root->userStorage = Handle<StorageInterface>();
    }
    editor = {};
    UnregisterAppRoot(0);
    SetWallClockSource(nullptr);
}

} // namespace
} // namespace PLTest

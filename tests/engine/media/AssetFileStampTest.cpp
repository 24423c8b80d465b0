// Whether a file still holds what the asset database last read of it, told
// without reading it again where the file stands as it stood at that read.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/MediaTestUtil.h"
#include "engine/core/AppRoot.h"
#include "engine/core/GenericStorage.h"
#include "engine/core/JobManager.h"
#include "engine/media/AssetDatabase.h"

using namespace PL;
using namespace PLTest;

namespace {

// Installed fonts, unchanged for long: a link to one stands as it stood.
const std::string kFonts = "/usr/share/fonts/truetype/dejavu/";

// The file system, counting the files read whole.
class CountingStorage : public GenericStorage {
public:
    bool ReadFile(const char* path, uint8_t** outBuffer, uint64_t* outSize) override {
        ++reads;
        return GenericStorage::ReadFile(path, outBuffer, outSize);
    }
    int reads = 0;
};

class BytesAsset : public Asset {
public:
    int Decode(uint8_t* bytes, uint32_t size) override {
        m_loaded = true;
        content.assign(bytes, bytes + (bytes ? size : 0));
        return kCallerFrees;
    }
    void Unload() override { m_loaded = false; }
    bool IsLoaded() const override { return m_loaded; }
    std::vector<uint8_t> content;

private:
    bool m_loaded = false;
};

class AssetFileStampTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = GetEditorAppRoot(true);
        db = root->assetDatabase;
        ASSERT_TRUE(db.IsValid());
        db->SetBaseFolder(dir.Base().c_str());
        storage = NewObject<CountingStorage>(0);
        db->SetStorage(Handle<StorageInterface>(storage));
    }
    void TearDown() override {
        db.Reset();
        root.Reset();
        UnregisterAppRoot(0);
    }

    // What ReadIfChanged tells of the file, and the bytes it hands out.
    AssetDatabase::SinceRead Since(const std::string& name, std::vector<uint8_t>* now = nullptr) {
        uint8_t* bytes = nullptr;
        uint64_t size = 0;
        const AssetDatabase::SinceRead since = db->ReadIfChanged(dir.File(name), &bytes, &size);
        if (now) now->assign(bytes, bytes + size);
        if (bytes) FreeStorageBuffer(bytes);
        return since;
    }
    void Link(const std::string& name, const std::string& target) {
        std::filesystem::remove(dir.File(name));
        std::filesystem::create_symlink(target, dir.File(name));
    }

    TempDir dir;
    Handle<AppRoot> root;
    Handle<AssetDatabase> db;
    Handle<CountingStorage> storage;
};

// A package of large pictures is not read twice, nor a large project's
// pictures looked at again after lost folder events: a file that stands as
// it stood when read, read at once or queued, is not read again to tell
// that it holds what was read. Another file in its place is read and handed
// out, and so it is after the versions the editor knew are put back over
// an export's read of it.
TEST_F(AssetFileStampTest, AFileAsItStoodWhenReadIsNotReadAgainToTellSo) {
    const std::vector<uint8_t> sans = ReadBytes(kFonts + "DejaVuSans.ttf");
    const std::vector<uint8_t> mono = ReadBytes(kFonts + "DejaVuSansMono.ttf");
    ASSERT_FALSE(sans.empty() || mono.empty());
    for (const bool queued : {false, true}) {
        SCOPED_TRACE(queued ? "queued" : "read at once");
        const std::string name = queued ? "queued.ttf" : "now.ttf";
        Link(name, kFonts + "DejaVuSans.ttf");
        Handle<BytesAsset> asset = db->FindOrAdd<BytesAsset>(name.c_str());
        db->Load(Handle<Asset>(asset), !queued);
        for (int frame = 0; frame < 5 && !asset->IsLoaded(); ++frame) root->jobManager->Update();
        ASSERT_TRUE(asset->IsLoaded());
        ASSERT_EQ(asset->content, sans);
        storage->reads = 0;
        EXPECT_EQ(Since(name), AssetDatabase::SinceRead::kSame);
        // So too the editor's own looks at another program's change.
        EXPECT_TRUE(db->SameOnDisk(name.c_str()));
        EXPECT_FALSE(db->ChangedOnDisk(name.c_str()));
        EXPECT_EQ(storage->reads, 0) << "read again";

        Link(name, kFonts + "DejaVuSansMono.ttf");
        EXPECT_FALSE(db->SameOnDisk(name.c_str()));
        EXPECT_TRUE(db->ChangedOnDisk(name.c_str()));
        std::vector<uint8_t> now;
        EXPECT_EQ(Since(name, &now), AssetDatabase::SinceRead::kChanged);
        EXPECT_EQ(now, mono);

        // The export's read of the other version stands for none once the
        // editor's version is put back.
        const AssetDatabase::FileVersions editors = db->GetFileVersions();
        db->Reload(name.c_str());
        ASSERT_EQ(asset->content, mono);
        EXPECT_EQ(Since(name), AssetDatabase::SinceRead::kSame);
        db->PutBackFileVersions(editors);
        EXPECT_EQ(Since(name, &now), AssetDatabase::SinceRead::kChanged);
        EXPECT_EQ(now, mono);
    }
}

// Pictures are read as they arrive (a checkout, a copy into the project:
// the folder watch hears them at once), before their stamp can vouch for
// them. Once settled, the first look that finds the bytes read notes the
// stamp they stand on, and the looks after it read nothing.
TEST_F(AssetFileStampTest, AFileReadBeforeItSettledIsReadOnceMoreOnceSettled) {
    WriteText(dir.File("fresh.bin"), "just arrived");
    Handle<BytesAsset> asset = db->FindOrAdd<BytesAsset>("fresh.bin");
    db->Load(Handle<Asset>(asset), true);
    ASSERT_TRUE(asset->IsLoaded());
    // Past the few seconds a stamp needs.
    std::this_thread::sleep_for(std::chrono::milliseconds(3300));
    storage->reads = 0;
    EXPECT_TRUE(db->SameOnDisk("fresh.bin"));
    EXPECT_EQ(storage->reads, 1) << "the first look reads it";
    storage->reads = 0;
    for (int look = 0; look < 3; ++look) {
        EXPECT_TRUE(db->SameOnDisk("fresh.bin"));
        EXPECT_FALSE(db->ChangedOnDisk("fresh.bin"));
        EXPECT_EQ(Since("fresh.bin"), AssetDatabase::SinceRead::kSame);
    }
    EXPECT_EQ(storage->reads, 0) << "read whole at every look";
    WriteText(dir.File("fresh.bin"), "just changed");
    EXPECT_FALSE(db->SameOnDisk("fresh.bin"));
    EXPECT_TRUE(db->ChangedOnDisk("fresh.bin"));
}

// A file changed moments ago may change again within one tick of the
// disk's clock, its size and times as they were: it is told by its bytes.
// A file gone cannot be read, one where none was is a change, and one
// never read here has nothing to be told against.
TEST_F(AssetFileStampTest, AFileChangedMomentsAgoIsToldByItsBytes) {
    WriteText(dir.File("note.txt"), "read here");
    Handle<BytesAsset> asset = db->FindOrAdd<BytesAsset>("note.txt");
    db->Load(Handle<Asset>(asset), true);
    ASSERT_TRUE(asset->IsLoaded());
    EXPECT_EQ(Since("note.txt"), AssetDatabase::SinceRead::kSame);
    WriteText(dir.File("note.txt"), "read HERE");
    std::vector<uint8_t> now;
    EXPECT_EQ(Since("note.txt", &now), AssetDatabase::SinceRead::kChanged);
    EXPECT_EQ(std::string(now.begin(), now.end()), "read HERE");

    std::filesystem::remove(dir.File("note.txt"));
    EXPECT_EQ(Since("note.txt"), AssetDatabase::SinceRead::kUnreadable);

    Handle<BytesAsset> missing = db->FindOrAdd<BytesAsset>("missing.txt");
    db->Load(Handle<Asset>(missing), true);
    WriteText(dir.File("missing.txt"), "there now");
    EXPECT_EQ(Since("missing.txt"), AssetDatabase::SinceRead::kChanged);
    WriteText(dir.File("never.txt"), "never read");
    storage->reads = 0;
    EXPECT_EQ(Since("never.txt"), AssetDatabase::SinceRead::kSame);
    EXPECT_EQ(storage->reads, 0);
}

} // namespace

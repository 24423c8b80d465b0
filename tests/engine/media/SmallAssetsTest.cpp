/*
 * Checks how text, sound and archive assets load from disk and are written back, above all for
 * missing, empty and damaged files. Each test writes its files into a temporary folder that is
 * also the database's base folder, asks the database for them by bare name, then compares the
 * asset's contents or the saved file with the original bytes. The three kinds treat absence
 * differently: a missing text file loads as empty text, while a missing sound or archive stays
 * unloaded.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/MediaTestUtil.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/media/ArchiveAsset.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/SoundAsset.h"
#include "engine/media/TextAsset.h"

using namespace PL;
using namespace PLTest;

namespace {

// The folder is declared before the two handles, so it is destroyed after them and still exists
// while they are released.
class SmallAssetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = GetEditorAppRoot(true);
        db = root->assetDatabase;
        // Makes a bare name such as "t.txt" mean the same file as dir.File("t.txt").
        db->SetBaseFolder(dir.Base().c_str());
    }
    TempDir dir;
    Handle<AppRoot> root;
    Handle<AssetDatabase> db;
};

// An archive image with three root chunks; the cut keeps the first two.
std::vector<uint8_t> ThreeChunkImage(size_t* cutAfterSecond) {
    Handle<Archive> archive = NewObject<Archive>(0);
    // Each payload is exactly eight characters, and the length of 8 leaves out the terminating
    // nul.
    archive->AddChunk(FourCC("ONE_"), -1, "first!!!", 8, true);
    archive->AddChunk(FourCC("TWO_"), -1, "second!!", 8, true);
    archive->AddChunk(FourCC("THRE"), -1, "third!!!", 8, true);
    uint64_t length = 0;
    uint8_t* image = archive->Write(&length);
    // Copies the image out first, since the buffer from Write belongs to the caller and is freed
    // on the next line.
    std::vector<uint8_t> out(image, image + length);
    FreeBytes(image);
    // Comes to 128: 112 bytes ahead of the payloads, then 16 for the first two. The eight bytes of
    // the third are what the cut removes, although the image still announces three chunks.
    if (cutAfterSecond) *cutAfterSecond = 16 + 32 * 3 + 16;
    return out;
}

} // namespace

TEST_F(SmallAssetsTest, TextKeepsEveryByteAndMissingOrEmptyFilesGiveEmptyText) {
    // The explicit length is needed because the text holds a nul: without it the string would end
    // after the first 9 of its 21 bytes.
    const std::string bytes("line one\n\0after nul\r\n", 21);
    WriteBytes(dir.File("t.txt"), std::vector<uint8_t>(bytes.begin(), bytes.end()));
    Handle<TextAsset> text = db->GetTextAsset("t.txt", true);
    ASSERT_TRUE(text->IsLoaded());
    EXPECT_EQ(text->GetText()->Str(), bytes);
    EXPECT_EQ(text->GetText()->Length(), 21);

    WriteBytes(dir.File("empty.txt"), {});
    for (const char* name : {"empty.txt", "missing.txt"}) {
        SCOPED_TRACE(name);
        Handle<TextAsset> t = db->GetTextAsset(name, true);
        // For text, a file that is empty or not there is a successful load, so callers can read
        // the text without checking for null.
        EXPECT_TRUE(t->IsLoaded());
        EXPECT_EQ(t->GetText()->Length(), 0);
    }

    // Saved back unchanged.
    db->Rename(Handle<Asset>(text), "copy.txt");
    // After the rename the save goes to copy.txt, so the bytes read back come from the save and
    // not from the file written at the start.
    EXPECT_TRUE(db->Save(Handle<Asset>(text)));
    std::vector<uint8_t> saved = ReadBytes(dir.File("copy.txt"));
    EXPECT_EQ(std::string(saved.begin(), saved.end()), bytes);
}

TEST_F(SmallAssetsTest, SoundKeepsItsBytesAndExportNeedsASoundManager) {
    // Ten bytes that begin like a WAV but hold no playable sound: loading keeps the bytes without
    // needing to decode them.
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F', 1, 2, 3, 0, 4, 5};
    WriteBytes(dir.File("s.wav"), file);
    Handle<SoundAsset> sound = db->FindOrCreate<SoundAsset>("s.wav", true);
    ASSERT_TRUE(sound->IsLoaded());
    EXPECT_EQ(sound->GetSize(), file.size());

    EXPECT_TRUE(db->WriteAsset(Handle<Asset>(sound), dir.File("plain.wav").c_str(), false, Handle<StorageInterface>()));
    EXPECT_EQ(ReadBytes(dir.File("plain.wav")), file);

    // States the condition the following checks rely on: this app root has no sound manager, so
    // the export must fail and leave no file behind.
    ASSERT_FALSE(root->soundManager.IsValid());
    EXPECT_FALSE(db->WriteAsset(Handle<Asset>(sound), dir.File("export.mp3").c_str(), true,
                                Handle<StorageInterface>()));
    EXPECT_FALSE(std::filesystem::exists(dir.File("export.mp3")));
    // Starts with a non-null pointer and a non-zero size, so the checks below show that a failed
    // Encode resets both. The pointer is only compared, not read through.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(1);
    uint64_t size = 7;
    EXPECT_FALSE(sound->Encode(bytes, size, true));
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(size, 0u);

    Handle<SoundAsset> missing = db->FindOrCreate<SoundAsset>("none.wav", true);
    EXPECT_FALSE(missing->IsLoaded());
}

TEST_F(SmallAssetsTest, ArchivesLoadWholeOrNotAtAll) {
    size_t cut = 0;
    std::vector<uint8_t> image = ThreeChunkImage(&cut);
    WriteBytes(dir.File("good.sav"), image);
    WriteBytes(dir.File("empty.sav"), {});
    WriteBytes(dir.File("cut.sav"), std::vector<uint8_t>(image.begin(), image.begin() + static_cast<long>(cut)));

    Handle<ArchiveAsset> good = db->FindOrCreate<ArchiveAsset>("good.sav", true);
    ASSERT_TRUE(good->IsLoaded());
    EXPECT_EQ(good->GetArchive()->GetChunkCount(), 3);
    EXPECT_EQ(good->GetArchive()->GetChunkText(good->GetArchive()->FindChunk(FourCC("TWO_"), 0)), "second!!");

    // A file of zero bytes is not an archive, unlike the written image of an archive without
    // chunks further down.
    EXPECT_FALSE(db->FindOrCreate<ArchiveAsset>("empty.sav", true)->IsLoaded());
    EXPECT_FALSE(db->FindOrCreate<ArchiveAsset>("missing.sav", true)->IsLoaded());

    // A damaged file is a failed load that says why, and saving it writes
    // nothing over the author's file.
    std::vector<uint8_t> negative = image;
    const int32_t minusFive = -5;
    // Overwrites bytes 8 to 11 of a copy; the original image must stay intact for the comparison
    // at the end.
    std::memcpy(negative.data() + 8, &minusFive, 4);
    WriteBytes(dir.File("negative.sav"), negative);
    for (const char* name : {"cut.sav", "negative.sav"}) {
        SCOPED_TRACE(name);
        // Taken before the load, so the last check in the loop covers both the load and the
        // refused save.
        const std::vector<uint8_t> before = ReadBytes(dir.File(name));
        Handle<ArchiveAsset> damaged = db->FindOrCreate<ArchiveAsset>(name, true);
        EXPECT_FALSE(damaged->IsLoaded());
        EXPECT_TRUE(damaged->HasLoadFailed());
        EXPECT_FALSE(damaged->GetLoadError().empty());
        EXPECT_FALSE(db->Save(Handle<Asset>(damaged)));
        EXPECT_EQ(ReadBytes(dir.File(name)), before);
    }
    // The failures of the other files must not mark an archive that loaded earlier from the same
    // database.
    EXPECT_FALSE(good->HasLoadFailed());

    // The empty archive is a whole file: it loads as an archive with no chunks.
    Handle<Archive> none = NewObject<Archive>(0);
    uint64_t length = 0;
    uint8_t* emptyImage = none->Write(&length);
    WriteBytes(dir.File("none.sav"), std::vector<uint8_t>(emptyImage, emptyImage + length));
    FreeBytes(emptyImage);
    Handle<ArchiveAsset> emptyArchive = db->FindOrCreate<ArchiveAsset>("none.sav", true);
    ASSERT_TRUE(emptyArchive->IsLoaded());
    EXPECT_EQ(emptyArchive->GetArchive()->GetChunkCount(), 0);

    // Written back byte for byte.
    db->Rename(Handle<Asset>(good), "again.sav");
    EXPECT_TRUE(db->Save(Handle<Asset>(good)));
    // Compares with the image first written to good.sav, so loading and writing again must keep
    // chunk order, ids and payloads.
    EXPECT_EQ(ReadBytes(dir.File("again.sav")), image);
}

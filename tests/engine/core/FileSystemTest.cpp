/*
 * Runs the file layer against real temporary folders: path helpers and natural sorting, disk and
 * memory files behind one File interface, folder listing, and the order in which folders are
 * searched on opening. Tests on the file kinds use a fixture that sends log output to g_lines, so
 * a refused operation is checked by its return value and by its message. Listing tests share a
 * prepared folder tree and follow items through shared and weak pointers. The last test opens
 * files from several threads while the project folder changes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"
#include "engine/core/FileSystem_Base.h"
#include "engine/core/Log.h"

namespace {

// Global because the log callback is a plain function pointer with no room for state. Nothing
// locks it, so tests using the capture have to log from one thread.
std::vector<std::string> g_lines;
void Capture(const char* text) { g_lines.emplace_back(text); }

// Captures log lines; each line is checked by its message, after "file:line: ".
class FileLogTest : public ::testing::Test {
protected:
    // Drops lines left by the test before, then sends both log callbacks to the same list.
    void SetUp() override {
        g_lines.clear();
        PL::SetLogCallbacks(&Capture, &Capture);
    }
    void TearDown() override { PL::SetLogCallbacks(nullptr, nullptr); }
    // Compares everything after the first ": " with the message, so a match must be exact, a
    // trailing newline or leading space included. In "a.cpp:12: text" the first colon is followed
    // by a digit, so the search stops at the second.
    static bool Logged(const std::string& message) {
        for (const auto& line : g_lines) {
            const size_t at = line.find(": ");
            if (at != std::string::npos && line.compare(at + 2, std::string::npos, message) == 0) return true;
        }
        return false;
    }
};

TEST(FileNames, ExtensionsAndNormalisedPaths) {
    const struct {
        const char* name;
        const char* extension;
    } extensions[] = {
        {"archive.tar.gz", "gz"}, {"README", "README"}, {"name.", "name."}, {".hidden", "hidden"}, {"", ""},
    };
    // The extension is what follows the last dot. If nothing does, as in "README" or "name.", the
    // whole name comes back.
    for (const auto& row : extensions) EXPECT_EQ(GetExtension(row.name), row.extension) << row.name;

    const struct {
        const char* in;
        const char* out;
    } paths[] = {
        {"/a/b/../c/./d", "/a/c/d"}, {"../x", "../x"},     {"/a/b/c/../../d", "/a/d"},
        {"a\\b\\..\\c", "a\\c"},     {"../../x", "../../x"}, {"/a/./b/", "/a/b/"},
        // A name ending in dots is a name, not "." or "..".
        {"/Drafts v2./Levels", "/Drafts v2./Levels"}, {"a../b", "a../b"}, {"./a/.../b", "a/.../b"},
        {"a/b./../c", "a/c"},
    };
    // A ".." removes the part before it, but at the start of a relative path it has nothing to
    // remove and stays, as in "../../x". Backslashes work as separators and are kept, and so is a
    // trailing slash.
    for (const auto& row : paths) EXPECT_EQ(NormalisePath(row.in), row.out) << row.in;
}

TEST(FileNames, NaturalOrder) {
    const DigitRun run = ScanDigitRun("0012ab");
    // The length covers the whole run, zeros included: "0012" has length 4, of which 2 are leading
    // zeros.
    EXPECT_EQ(run.leadingZeros, 2);
    EXPECT_EQ(run.length, 4);
    EXPECT_EQ(ScanDigitRun("x1").length, 0);

    const struct {
        const char* smaller;
        const char* larger;
    } rows[] = {
        {"x2", "x10"}, {"a", "B"}, {"A", "b"}, {"n1", "n01"}, {"n01", "n2"}, {"img9z", "img10a"}, {"ab", "abc"},
        {"file 2.png", "File 10.png"},
    };
    // Checks both directions, as a sort needs. Digit runs compare by value, so x2 comes before
    // x10; with equal values fewer leading zeros come first, so n1 precedes n01, yet n01 still
    // precedes n2.
    for (const auto& row : rows) {
        EXPECT_LT(CompareNatural(row.smaller, row.larger), 0) << row.smaller << " < " << row.larger;
        EXPECT_GT(CompareNatural(row.larger, row.smaller), 0) << row.larger << " > " << row.smaller;
    }
    EXPECT_EQ(CompareNatural("Scene 7", "scene 7"), 0);
}

// ---- File_Disk and File_Memory ---------------------------------------------

using FileTest = FileLogTest;

// The rows share one folder and run in order. The read row must see "ab" in existing.bin before
// the update row writes "xy" over it, and the size column is the size on opening, before the test
// writes.
TEST_F(FileTest, DiskModes) {
    TempDir dir;
    const std::string existing = dir / "existing.bin";
    ASSERT_TRUE(WriteBytes(existing, "abcdef", 6));
    const struct {
        const char* path;
        int32_t mode;
        bool create;
        bool opens;
        bool reads;
        bool writes;
        uint64_t size;
    } rows[] = {
        {"existing.bin", File_Disk::kRead, false, true, true, false, 6},
        {"missing.bin", File_Disk::kRead, false, false, false, false, 0},
        {"new.bin", File_Disk::kWrite, false, true, false, true, 0},
        {"existing.bin", File_Disk::kUpdate, false, true, true, true, 6},
        {"missing-update.bin", File_Disk::kUpdate, false, false, false, false, 0},
        {"created.bin", File_Disk::kUpdate, true, true, true, true, 0},
        {"append.bin", File_Disk::kAppend, false, true, false, true, 0},
        {"existing.bin", 4, false, false, false, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.path) + " mode " + std::to_string(row.mode));
        g_lines.clear();
        // Made anew in each round, so the file is closed before the next row or the final check
        // reads it from disk.
        File_Disk file(row.path, dir / row.path, row.mode, row.create);
        ASSERT_EQ(file.IsOpen(), row.opens);
        EXPECT_EQ(Logged(" File_Disk Invalid file open mode"), row.mode == 4);
        // The checks below need an open file; for a refused one the failed open is the whole
        // result.
        if (!row.opens) continue;
        EXPECT_EQ(file.GetSize(), row.size);
        EXPECT_STREQ(file.GetName(), row.path);
        char buffer[4] = {};
        EXPECT_EQ(file.Write("xy", 2), row.writes ? 2u : 0u) << "a refused write reports nothing written";
        EXPECT_EQ(Logged(std::string("Write ") + row.path + " not opened in write mode"), !row.writes);
        // The write moved the position on by two, so without this seek an update file would be
        // read from behind the new bytes.
        file.Seek(0, File::kFromStart);
        const uint64_t got = file.Read(buffer, 2);
        EXPECT_EQ(Logged(std::string("Read ") + row.path + " not opened in read mode"), !row.reads);
        EXPECT_EQ(got, row.reads ? 2u : 0u);
        if (row.reads) {
            // The buffer is zeroed and only two of its four bytes are read, so it remains a
            // terminated string.
            EXPECT_STREQ(buffer, row.writes ? "xy" : "ab");
        }
    }
    EXPECT_EQ(ReadBytes(existing), (std::vector<uint8_t>{'x', 'y', 'c', 'd', 'e', 'f'})) << "update overwrote two bytes";
}

TEST_F(FileTest, DiskMessagesAndSizes) {
    TempDir dir;
    File_Disk file("data", dir / "data", File_Disk::kUpdate, true);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Write("0123456789", 10), 10u);
    // Writes bytes 2 and 3 of a file that has ten, so the end does not move.
    EXPECT_EQ(file.WriteAt(2, "ab", 2), 2u);
    EXPECT_EQ(file.GetSize(), 10u) << "overwriting inside the file does not lengthen it";
    char byte = 0;
    EXPECT_EQ(file.Read(&byte, 0), 0u);
    EXPECT_TRUE(Logged("Read data File is Empty!"));
    // 7 is no valid origin. The return value is 0, as for a seek that worked, so only the log
    // tells them apart.
    EXPECT_EQ(file.Seek(0, 7), 0u);
    EXPECT_TRUE(Logged("Seek bad origin for data\n"));
    // The folder does not exist, and Open answers with null instead of an object that is not open.
    EXPECT_EQ(File_Disk::Open(dir / "nowhere/x", File_Disk::kRead), nullptr);
}

// Both kinds behave alike through the one interface.
TEST_F(FileTest, DiskAndMemoryAgree) {
    TempDir dir;
    // The two ways to make an empty file that can be read and written. The memory one has no use
    // for the folder but needs the same signature.
    struct Maker {
        const char* kind;
        std::unique_ptr<File> (*make)(const TempDir&);
    } makers[] = {
        {"disk", [](const TempDir& d) { return std::unique_ptr<File>(File_Disk::Open(d / "f", File_Disk::kUpdate, true)); }},
        {"memory", [](const TempDir&) { return std::unique_ptr<File>(new File_Memory("f")); }},
    };
    for (const auto& maker : makers) {
        SCOPED_TRACE(maker.kind);
        std::unique_ptr<File> file = maker.make(dir);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->Write("0123456789", 10), 10u);
        EXPECT_EQ(file->GetSize(), 10u);
        EXPECT_EQ(file->Tell(), 10u);
        // Position 10 minus 3 is 7, so the read gives "789" and ends at 10 again; going back 2
        // from there gives the 8 expected below.
        EXPECT_EQ(file->Seek(-3, File::kFromEnd), 0u) << "from the end, the offset is added to the end";
        char tail[4] = {};
        EXPECT_EQ(file->Read(tail, 3), 3u);
        EXPECT_STREQ(tail, "789");
        EXPECT_EQ(file->Seek(-2, File::kFromCurrent), 0u);
        EXPECT_EQ(file->Tell(), 8u);
        char mid[3] = {};
        EXPECT_EQ(file->ReadAt(4, mid, 2), 2u);
        EXPECT_STREQ(mid, "45");
        EXPECT_EQ(file->Read(mid, 0), 0u);
    }
}

TEST_F(FileTest, MemoryGrowthAndClamping) {
    File_Memory file;
    EXPECT_STREQ(file.GetName(), "INVALID");
    EXPECT_EQ(file.Write("0123456789", 10), 10u);
    // Writing ten bytes sets aside 1024 at once, so the capacity runs ahead of the size.
    EXPECT_EQ(file.GetCapacity(), 1024u);
    EXPECT_EQ(file.GetSize(), 10u);
    // The byte after the data is zero, so the buffer can be read as a C string as long as there is
    // room behind the data.
    EXPECT_EQ(file.GetBuffer()[10], 0);
    // A seek outside the file reports failure but still moves the position to the nearer end: 10
    // when aiming past the end, 0 when aiming before the start.
    EXPECT_EQ(file.Seek(20, File::kFromStart), File::kSeekFailed);
    EXPECT_EQ(file.Tell(), 10u);
    EXPECT_EQ(file.Seek(-20, File::kFromCurrent), File::kSeekFailed);
    EXPECT_EQ(file.Tell(), 0u);
    EXPECT_EQ(file.Seek(1, 9), 0u);
    EXPECT_TRUE(Logged("Seek bad origin for INVALID\n"));

    // A length set to the capacity leaves no room for the terminator: no write past the end.
    file.SetLength(2048);
    EXPECT_EQ(file.GetCapacity(), 2048u);
    file.Seek(0, File::kFromStart);
    EXPECT_EQ(file.Write("ab", 2), 2u);
    // Two bytes written at the start lie inside the set length, so the size stays 2048.
    EXPECT_EQ(file.GetSize(), 2048u);
    file.Clear(true);
    EXPECT_EQ(file.GetSize(), 0u);
    // Clear(true) gives up the buffer too, and the next write starts again with a capacity of
    // 1024.
    EXPECT_EQ(file.GetCapacity(), 0u);
    EXPECT_EQ(file.Write("z", 1), 1u);
    EXPECT_EQ(file.GetCapacity(), 1024u);
}

TEST_F(FileTest, MemoryOverCallersBuffer) {
    uint8_t guard_before[8];
    uint8_t stack[16];
    uint8_t guard_after[8];
    std::memset(guard_before, 0xAB, sizeof guard_before);
    std::memset(guard_after, 0xCD, sizeof guard_after);
    std::vector<uint8_t> forty(40);
    for (size_t i = 0; i < forty.size(); ++i) forty[i] = uint8_t('A' + i % 26);
    {
        // Lives in a block of its own, so that its destructor has run before the guard bytes are
        // checked.
        File_Memory file("caller", stack, sizeof stack);
        // Forty bytes do not fit the sixteen lent by the caller. The write is logged and still
        // completed in full, because the file changes over to its own buffer.
        EXPECT_EQ(file.Write(forty.data(), forty.size()), 40u);
        EXPECT_TRUE(Logged("Write exceeded maximum size 16"));
        EXPECT_NE(file.GetBuffer(), stack) << "the file moved to a buffer of its own";
        std::vector<uint8_t> back(40);
        EXPECT_EQ(file.ReadAt(0, back.data(), back.size()), 40u);
        EXPECT_EQ(back, forty);
    } // destroying must free the file's own buffer and never the stack (ASan, LSan)
    for (uint8_t b : guard_before) EXPECT_EQ(b, 0xAB);
    for (uint8_t b : guard_after) EXPECT_EQ(b, 0xCD);

    static const uint8_t constant[4] = {1, 2, 3, 4};
    // Built over constant data, which makes the file read-only: writes are refused and SetLength
    // leaves the size at 4.
    File_Memory reader("const", constant, sizeof constant);
    g_lines.clear();
    EXPECT_EQ(reader.Write("zz", 2), 0u);
    EXPECT_TRUE(Logged("Write const not opened in write mode"));
    reader.SetLength(100);
    EXPECT_EQ(reader.GetSize(), 4u);
    uint8_t out[4] = {};
    // Asks for 8 bytes while out has room for 4; the read stops at the end of the data and so
    // stays inside out.
    EXPECT_EQ(reader.Read(out, 8), 4u);
    EXPECT_EQ(std::memcmp(out, constant, 4), 0);
    EXPECT_FALSE(Logged("Read const not opened in read mode"));
}

// ---- Listing ----------------------------------------------------------------

struct ListFixture {
    TempDir dir;
    // Creates the names out of order to give the sorting work, among them dot names that must not
    // be listed and one name with a space, an accented letter and a newline. The link in images
    // leads back to the top folder, so a listing that followed it would go round in circles.
    ListFixture() {
        for (const char* name : {"x10.txt", "x2.txt", "B.txt", "a.txt", "n01.txt", "n1.txt", ".hidden",
                                 "blank name é\nline"})
            WriteBytes(dir / name, "1", 1);
        ::mkdir((dir / "images").c_str(), 0700);
        WriteBytes(dir / "images/pic.png", "p", 1);
        WriteBytes(dir / "images/.secret", "s", 1);
        ::mkdir((dir / ".git").c_str(), 0700);
        (void)::symlink("..", (dir / "images/up").c_str());
    }
};

std::vector<std::string> Names(const DirectoryItem& folder) {
    std::vector<std::string> names;
    for (const auto& child : folder.children) names.push_back(child->name);
    return names;
}

TEST(ListDirectory, TreeOrderAndPaths) {
    ListFixture tree;
    FileSystem_Base fs;
    // Set before listing, because relative paths are counted from the project folder.
    fs.SetProjectFolder(tree.dir.Path());
    auto root = std::make_shared<FolderDescription>();
    fs.ListDirectory(tree.dir.Path(), *root);
    EXPECT_EQ(root->path, tree.dir.Path());
    // Folders are sorted in among the files, letter case is ignored, and numbers go by value, so
    // x2.txt comes before x10.txt. The dot names are absent.
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"a.txt", "B.txt", "blank name é\nline", "images", "n1.txt",
                                                      "n01.txt", "x2.txt", "x10.txt"}));
    const auto& images = root->children[3];
    EXPECT_EQ(images->kind, DirectoryItem::kFolder);
    // A folder's path ends in a slash and its relative path is empty, unlike a file's.
    EXPECT_EQ(images->path, tree.dir.Path() + "/images/");
    EXPECT_EQ(images->relativePath, "");
    ASSERT_EQ(Names(*images), (std::vector<std::string>{"pic.png", "up"}));
    // Children are held as DirectoryItem; extension and thumbnail are reached through FileDesc.
    auto pic = std::dynamic_pointer_cast<FileDesc>(images->children[0]);
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->relativePath, "images/pic.png");
    EXPECT_EQ(pic->path, tree.dir.Path() + "/images/pic.png");
    EXPECT_EQ(pic->extension, "png");
    EXPECT_EQ(pic->thumbnailTexture, FileDesc::kNoTexture);
    // The parent is held weakly while a folder owns its children, so the two do not keep each
    // other alive.
    EXPECT_EQ(pic->parent.lock(), images);
    const auto& link = images->children[1];
    EXPECT_EQ(link->kind, DirectoryItem::kFile) << "a link is listed as a file and never entered";
    EXPECT_TRUE(link->children.empty());
    EXPECT_EQ(root->children[2]->relativePath, "blank name é\nline");

    // Only png files ask for a thumbnail, and the folder asks each child.
    std::vector<std::string> asked;
    root->RequestPreview([&](const std::shared_ptr<FileDesc>& item, int32_t w, int32_t h) {
        asked.push_back(item->relativePath + " " + std::to_string(w) + "x" + std::to_string(h));
    });
    // One request in all: the text files and the link are passed over, and the picture is reached
    // through its folder.
    EXPECT_EQ(asked, (std::vector<std::string>{"images/pic.png 128x128"}));

    FolderDescription missing;
    fs.ListDirectory(tree.dir / "missing/", missing);
    EXPECT_TRUE(missing.children.empty());
}

TEST(ListDirectory, ReplacedItemsAreFreedOnceNothingHoldsThem) {
    ListFixture tree;
    FileSystem_Base fs;
    fs.SetProjectFolder(tree.dir.Path());
    auto root = std::make_shared<FolderDescription>();
    fs.ListDirectory(tree.dir.Path(), *root);
    // A pending thumbnail record keeps its item.
    std::shared_ptr<DirectoryItem> held = root->children[3]->children[0];
    std::weak_ptr<DirectoryItem> watched = held;
    // Only watched, not held, so it has to expire once a new listing replaces the root's children.
    std::weak_ptr<DirectoryItem> dropped = root->children[0];
    for (int i = 0; i < 1000; ++i) fs.ListDirectory(tree.dir.Path(), *root);
    EXPECT_TRUE(dropped.expired());
    ASSERT_FALSE(watched.expired());
    EXPECT_EQ(held->name, "pic.png");
    held.reset(); // the frame takes the record
    // The listing let go of this item long ago, so held was its last owner.
    EXPECT_TRUE(watched.expired());
}

// ---- Opening files ----------------------------------------------------------

TEST(FileSystemOpen, SearchFolderFirstThenProject) {
    TempDir search, project;
    // The same name holds a different byte in each folder, so the byte read shows which one was
    // opened.
    WriteBytes(search / "both.txt", "S", 1);
    WriteBytes(project / "both.txt", "P", 1);
    WriteBytes(project / "only.txt", "O", 1);
    FileSystem_Base fs;
    fs.Init(search.Path().c_str(), "./");
    // Init was given the path without a slash at its end; the stored folder has one, ready for a
    // name to be added.
    EXPECT_EQ(fs.GetSearchFolder(), search.Path() + "/");
    fs.SetProjectFolder(project.Path());
    for (const auto& [name, expected] : {std::pair{"both.txt", 'S'}, std::pair{"only.txt", 'O'}}) {
        std::unique_ptr<File> f(fs.OpenFile(name));
        ASSERT_TRUE(f) << name;
        char c = 0;
        EXPECT_EQ(f->Read(&c, 1), 1u);
        EXPECT_EQ(c, expected) << name;
    }
    EXPECT_EQ(fs.OpenFile("none.txt"), nullptr);
    EXPECT_EQ(fs.OpenFile(""), nullptr);
    std::unique_ptr<File> created(fs.CreateFile("made.txt"));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->Write("m", 1), 1u);
    // Closed before the file is opened again, so that the written byte is counted in the size.
    created.reset();
    EXPECT_TRUE(fs.Exists(search / "made.txt"));
    std::unique_ptr<File> update(fs.OpenFileForUpdate("made.txt"));
    ASSERT_TRUE(update);
    EXPECT_EQ(update->GetSize(), 1u);
    // Opening for update does not create a file that is not there.
    EXPECT_EQ(fs.OpenFileForUpdate("absent.txt"), nullptr);
    EXPECT_EQ(fs.FileName("/a/b/c.png"), "c.png");
    EXPECT_EQ(fs.FileName("plain"), "plain");
}

// Both project folders hold all eight names and the search folder is empty, so each open depends
// on the project folder and works with either one. A miss would mean that a worker saw the path
// half changed.
TEST(FileSystemOpen, WorkersOpenWhileTheProjectFolderChanges) {
    TempDir search, first, second;
    for (int i = 0; i < 8; ++i) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict" // libstdc++ string concatenation: a known false positive
        const std::string name = "f" + std::to_string(i) + ".txt";
#pragma GCC diagnostic pop
        WriteBytes(first / name, "1", 1);
        WriteBytes(second / name, "2", 1);
    }
    FileSystem_Base fs;
    fs.Init(search.Path().c_str(), nullptr);
    fs.SetProjectFolder(first.Path());
    std::atomic<bool> done{false};
    std::atomic<int> misses{0}, opens{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        // The loop counter is captured by value, because it moves on while the thread runs.
        workers.emplace_back([&, t] {
            const std::string name = "f" + std::to_string(t) + ".txt";
            // The body runs before done is looked at, so each of the eight workers opens at least
            // once however late it starts; the final count of 8 relies on this.
            do {
                std::unique_ptr<File> f(fs.OpenFile(name.c_str()));
                if (!f) ++misses;
                ++opens;
            } while (!done.load());
        });
    }
    for (int i = 0; i < 1000; ++i) fs.SetProjectFolder(i % 2 ? first.Path() : second.Path());
    done = true;
    // Joined before the counts are read, and before the file system and folders the workers use
    // are destroyed.
    for (auto& w : workers) w.join();
    EXPECT_EQ(misses.load(), 0);
    EXPECT_GE(opens.load(), 8);
}

} // namespace

// Whatever the storage, the file system and the package reader open, a
// named pipe, a folder or a socket in a file's place is refused at once,
// with one log line naming it, and a regular file still reads and writes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "support/PipeDeadline.h"
#include "support/TempDir.h"
#include "engine/core/FileSystem_Base.h"
#include "engine/core/GenericStorage.h"
#include "engine/core/Handle.h"
#include "engine/core/RegularFile.h"
#include "engine/core/tar/Tar.h"

namespace PL {
namespace {

using test::OtherKind;

constexpr std::chrono::seconds kDeadline{5};

struct Opener {
    const char* name;
    // True when it opened (or read) the path.
    std::function<bool(const std::string&)> open;
};

const std::vector<Opener>& Openers() {
    static const std::vector<Opener> openers = {
        {"storage read",
         [](const std::string& path) {
             Handle<GenericStorage> storage = NewObject<GenericStorage>(0);
             uint8_t* bytes = nullptr;
             uint64_t size = 0;
             const bool read = storage->ReadFile(path.c_str(), &bytes, &size);
             FreeStorageBuffer(bytes);
             return read;
         }},
        {"storage load",
         [](const std::string& path) {
             Handle<GenericStorage> storage = NewObject<GenericStorage>(0);
             storage->Load(path.c_str());
             const bool failed = storage->IsFailed(path.c_str());
             storage->Unload(path.c_str(), true);
             return !failed;
         }},
        {"disk file read",
         [](const std::string& path) {
             std::unique_ptr<File_Disk> file(File_Disk::Open(path, File_Disk::kRead));
             return file != nullptr;
         }},
        {"disk file update",
         [](const std::string& path) {
             std::unique_ptr<File_Disk> file(File_Disk::Open(path, File_Disk::kUpdate, true));
             return file != nullptr;
         }},
        {"disk file write",
         [](const std::string& path) {
             std::unique_ptr<File_Disk> file(File_Disk::Open(path, File_Disk::kWrite));
             return file != nullptr;
         }},
        {"package read",
         [](const std::string& path) {
             TarReader reader;
             return reader.OpenFile(path.c_str()) == kTarOk;
         }},
        {"package write",
         [](const std::string& path) {
             TarWriter writer;
             const bool opened = writer.OpenFile(path.c_str()) == kTarOk;
             writer.Close();
             return opened;
         }},
        {"whole file",
         [](const std::string& path) {
             std::vector<uint8_t> bytes;
             return ReadWholeRegularFile(path.c_str(), &bytes) == WholeFile::kRead;
         }},
    };
    return openers;
}

size_t LinesNaming(const std::string& path) {
    size_t count = 0;
    for (const std::string& text : test::LogCapture::Texts())
        if (text.find(path) != std::string::npos) ++count;
    return count;
}

TEST(RegularFile, APipeAFolderOrASocketIsRefusedAtOnceWithOneLineNamingIt) {
    for (OtherKind kind : {OtherKind::kPipe, OtherKind::kFolder, OtherKind::kSocket}) {
        SCOPED_TRACE(test::NameOf(kind));
        TempDir dir;
        const std::string path = dir / "Text Database (Pipe).txt";
        ASSERT_TRUE(test::MakeOtherKind(path, kind));
        test::LogCapture log;
        std::vector<std::string> opened;
        const bool ended = test::EndsWithin(kDeadline, {path}, [&] {
            for (const Opener& opener : Openers())
                if (opener.open(path)) opened.push_back(opener.name);
        });
        ASSERT_TRUE(ended) << "an open waited on the " << test::NameOf(kind);
        EXPECT_TRUE(opened.empty()) << opened.front();
        EXPECT_EQ(LinesNaming(path), 1u) << "once, however often it is tried";
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode)) << "left as it is";
    }
}

// A link to a pipe is the pipe; a file that is regular again opens, and a
// later refusal is logged once more.
TEST(RegularFile, ALinkIsFollowedAndAFileMadeRegularAgainOpens) {
    TempDir dir;
    const std::string pipe = dir / "pipe", link = dir / "Hero.png";
    ASSERT_TRUE(test::MakeOtherKind(pipe, OtherKind::kPipe));
    ASSERT_EQ(::symlink(pipe.c_str(), link.c_str()), 0);
    test::LogCapture log;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(test::EndsWithin(kDeadline, {pipe}, [&] {
        EXPECT_EQ(ReadWholeRegularFile(link.c_str(), &bytes), WholeFile::kRefused);
        EXPECT_EQ(OpenRegularFile(link.c_str(), O_RDONLY), -1);
        EXPECT_EQ(errno, EINVAL);
    }));
    EXPECT_EQ(LinesNaming(link), 1u);
    EXPECT_TRUE(log.Contains("a named pipe"));

    ASSERT_EQ(::unlink(link.c_str()), 0);
    ASSERT_TRUE(WriteBytes(link, "png", 3));
    EXPECT_EQ(ReadWholeRegularFile(link.c_str(), &bytes), WholeFile::kRead);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "png");
    ASSERT_EQ(::unlink(link.c_str()), 0);
    ASSERT_EQ(::mkdir(link.c_str(), 0755), 0);
    EXPECT_EQ(ReadWholeRegularFile(link.c_str(), &bytes), WholeFile::kRefused);
    EXPECT_EQ(LinesNaming(link), 2u);
    EXPECT_TRUE(log.Contains("a folder"));
}

// What the mend newly allows: a regular file still opens in every mode,
// and a new one is still created; the sizes limit as before.
TEST(RegularFile, RegularFilesOpenInEveryModeAndTheLimitHolds) {
    TempDir dir;
    const std::string path = dir / "Room.pls";
    ASSERT_TRUE(WriteBytes(path, "scene", 5));
    test::LogCapture log;
    for (const Opener& opener : Openers()) {
        SCOPED_TRACE(opener.name);
        if (std::string(opener.name).find("package") != std::string::npos) continue; // not a package
        ASSERT_TRUE(WriteBytes(path, "scene", 5));
        EXPECT_TRUE(opener.open(path));
    }
    EXPECT_TRUE(log.Texts().empty());

    std::FILE* created = OpenRegularStream((dir / "new.bin").c_str(), "wb");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(std::fputs("abc", created), 1);
    std::fclose(created);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(ReadWholeRegularFile((dir / "new.bin").c_str(), &bytes, 3), WholeFile::kRead);
    EXPECT_EQ(bytes.size(), 3u);
    EXPECT_EQ(ReadWholeRegularFile((dir / "new.bin").c_str(), &bytes, 2), WholeFile::kTooLarge);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(ReadWholeRegularFile((dir / "missing").c_str(), &bytes), WholeFile::kMissing);
    EXPECT_EQ(ReadWholeRegularFile((dir / "new.bin/below").c_str(), &bytes), WholeFile::kMissing);

    // The descriptor blocks again like any other: its reads wait for data.
    const int fd = OpenRegularFile(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(fd);
}

} // namespace
} // namespace PL

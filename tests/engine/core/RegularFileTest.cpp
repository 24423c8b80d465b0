// Whatever the storage, the file system and the package reader open, a
// named pipe, a folder or a socket in a file's place is refused at once,
// with one log line naming it, and a regular file still reads and writes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/AllocationTrigger.h"
#include "support/LogCapture.h"
#include "support/Patience.h"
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
        const bool ended = test::EndsWithin({path}, [&] {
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
    ASSERT_TRUE(test::EndsWithin({pipe}, [&] {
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

// A whole-file read holds at most the limit's bytes: exactly that many are
// read, one byte more is refused, and nothing is handed back with it,
// whatever size the file says it has.
TEST(WholeFile, AFileOfExactlyTheLimitIsReadAndOneByteOverIsRefused) {
    TempDir dir;
    const std::string path = dir / "Names.txt";
    const struct {
        uint64_t size, limit;
        WholeFile result;
    } cases[] = {
        {0, 0, WholeFile::kRead},          {1, 0, WholeFile::kTooLarge},      {4095, 4095, WholeFile::kRead},
        {4096, 4096, WholeFile::kRead},    {4097, 4096, WholeFile::kTooLarge}, {4096, 4097, WholeFile::kRead},
        {65537, 65537, WholeFile::kRead},  {65538, 65537, WholeFile::kTooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, limit " + std::to_string(c.limit));
        std::vector<uint8_t> file(c.size);
        for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 7 + i / 251);
        ASSERT_TRUE(WriteBytes(path, file.empty() ? static_cast<const void*>("") : file.data(), file.size()));
        std::vector<uint8_t> bytes = {1, 2, 3};
        EXPECT_EQ(ReadWholeRegularFile(path.c_str(), &bytes, c.limit), c.result);
        if (c.result == WholeFile::kRead) EXPECT_EQ(bytes, file);
        else EXPECT_TRUE(bytes.empty());
    }

    // A file that says it holds nothing (this process's own command line,
    // the same at every read) at its limit, and one byte over, which it is
    // told as growing past.
    const char* cmdline = "/proc/self/cmdline";
    std::ifstream in(cmdline, std::ios::binary);
    const std::vector<uint8_t> expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(expected.size(), 1u);
    test::LogCapture log;
    std::vector<uint8_t> bytes;
    EXPECT_EQ(ReadWholeRegularFile(cmdline, &bytes, expected.size()), WholeFile::kRead);
    EXPECT_EQ(bytes, expected);
    EXPECT_TRUE(log.Texts().empty());
    EXPECT_EQ(ReadWholeRegularFile(cmdline, &bytes, expected.size() - 1), WholeFile::kTooLarge);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(LinesNaming(cmdline), 1u);
    EXPECT_TRUE(log.Contains("grew past " + std::to_string(expected.size() - 1) + " bytes"));
}

// A file that says it holds nothing while it holds bytes, as those under
// /proc do, is read to its end: it came back as its first byte. One that
// says it holds a page and holds a few bytes, as those under /sys do, is
// read as it is: it was refused as changed while it was read.
TEST(WholeFile, AFileThatSaysItHoldsNothingIsReadToItsEnd) {
    struct stat st {};
    ASSERT_EQ(::stat("/proc/self/status", &st), 0);
    ASSERT_EQ(st.st_size, 0);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(ReadWholeRegularFile("/proc/self/status", &bytes), WholeFile::kRead);
    const std::string status(bytes.begin(), bytes.end());
    EXPECT_EQ(status.rfind("Name:", 0), 0u) << status;
    EXPECT_NE(status.find("\nPid:"), std::string::npos) << status;
    EXPECT_EQ(status.back(), '\n');
    // Longer than the first room it is given.
    ASSERT_EQ(ReadWholeRegularFile("/proc/self/smaps", &bytes), WholeFile::kRead);
    EXPECT_GT(bytes.size(), 16384u);
    EXPECT_EQ(bytes.back(), '\n');

    const char* online = "/sys/devices/system/cpu/online"; // "0-7\n"
    if (::stat(online, &st) != 0 || st.st_size != 4096) GTEST_SKIP() << "no /sys as Linux has it";
    test::LogCapture log;
    ASSERT_EQ(ReadWholeRegularFile(online, &bytes), WholeFile::kRead);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_LT(bytes.size(), 4096u);
    EXPECT_EQ(bytes.front(), '0');
    EXPECT_EQ(bytes.back(), '\n');
    EXPECT_TRUE(log.Texts().empty());
    // Its limit is what it holds, not what it says.
    EXPECT_EQ(ReadWholeRegularFile(online, &bytes, bytes.size()), WholeFile::kRead);
    EXPECT_EQ(ReadWholeRegularFile(online, &bytes, 1), WholeFile::kTooLarge);
    EXPECT_TRUE(bytes.empty());
}

// Another program writes the file between the read's look at its size and
// its first byte: the file grows, grows past the limit, or is rewritten
// shorter. Each is refused with a line naming it, where the read handed back
// the size it was opened with and one byte more, counted whole.
TEST(WholeFile, AFileWrittenAsItIsReadIsRefusedWithALineSayingWhy) {
    if (!test::AllocationTrigger::Available())
        GTEST_SKIP() << "the moment of the read is caught through the sanitizer's allocator";
    TempDir dir;
    const std::string path = dir / "Dialogue.txt";
    static const std::vector<uint8_t> more(5000, 'm');
    static int fd = -1;
    const struct {
        const char* name;
        uint64_t limit;
        void (*write)();
        WholeFile result;
        std::string line;
    } cases[] = {
        {"grows", 0x7FFFFFFF, [] { (void)!::pwrite(fd, more.data(), more.size(), 10000); }, WholeFile::kChanged,
         "changed while it was read"},
        {"grows past the limit", 12000, [] { (void)!::pwrite(fd, more.data(), more.size(), 10000); },
         WholeFile::kTooLarge, "grew past 12000 bytes while it was read"},
        {"rewritten shorter", 0x7FFFFFFF,
         [] { (void)!(::ftruncate(fd, 0) == 0 && ::pwrite(fd, more.data(), more.size(), 0) == ssize_t(more.size())); },
         WholeFile::kChanged, "changed while it was read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file(10000, 'f');
        ASSERT_TRUE(WriteBytes(path, file.data(), file.size()));
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        test::LogCapture log;
        std::vector<uint8_t> bytes; // no room yet: the read allocates its own
        test::AllocationTrigger::Arm(10001, c.write); // what the file says it holds and a byte more
        const WholeFile result = ReadWholeRegularFile(path.c_str(), &bytes, c.limit);
        const bool fired = test::AllocationTrigger::Fired();
        ::close(fd);
        ASSERT_TRUE(fired) << "the read allocated no room of the file's size and a byte";
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(bytes.empty()) << bytes.size() << " bytes handed back";
        EXPECT_EQ(LinesNaming(path), 1u);
        EXPECT_TRUE(log.Contains(c.line));
    }
}

// Another program writes the file while it is read, at any moment: a read
// hands back the whole file as it stood at some moment, or refuses it with
// a line naming it, never a cut copy counted whole. The writer rewrites the
// file longer each time a read begins, each state known by its size.
TEST(WholeFile, AFileRewrittenWhileItIsReadIsReadWholeOrRefused) {
    constexpr size_t kLongest = 4096; // one page, whose size changes at once
    const auto fill = [](size_t size) { return uint8_t('A' + size % 26); };
    const auto isState = [&](const std::vector<uint8_t>& bytes) {
        return bytes.size() % 2 == 0 &&
               std::all_of(bytes.begin(), bytes.end(), [&](uint8_t b) { return b == fill(bytes.size()); });
    };
    TempDir dir;
    const std::string path = dir / "Dialogue.txt";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    std::atomic<size_t> readsBegun{0};
    std::atomic<bool> stop{false}, done{false};
    std::thread writer([&] {
        const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
        for (size_t size = 2; size <= kLongest && !stop; size += 2) {
            while (readsBegun < size / 2 && !stop && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            const std::vector<uint8_t> bytes(size, fill(size));
            if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, bytes.data(), size, 0) != ssize_t(size)) break;
        }
        done = true;
    });
    test::LogCapture log;
    size_t changed = 0;
    std::vector<uint8_t> bytes, cut;
    std::vector<WholeFile> others;
    while (!done) {
        ++readsBegun;
        const WholeFile result = ReadWholeRegularFile(path.c_str(), &bytes);
        if (result == WholeFile::kRead && !isState(bytes)) cut = bytes;
        else if (result == WholeFile::kChanged && bytes.empty()) ++changed;
        else if (result != WholeFile::kRead) others.push_back(result);
        if (!cut.empty() || !others.empty()) stop = true;
    }
    writer.join();
    ::close(fd);
    EXPECT_TRUE(cut.empty()) << "a read of " << cut.size() << " bytes, no state the file was in";
    EXPECT_TRUE(others.empty()) << int(others.front());
    EXPECT_EQ(LinesNaming(path), changed);
    // Once it is left alone, it is read whole.
    EXPECT_EQ(ReadWholeRegularFile(path.c_str(), &bytes), WholeFile::kRead);
    EXPECT_EQ(bytes, std::vector<uint8_t>(kLongest, fill(kLongest)));
}

} // namespace
} // namespace PL

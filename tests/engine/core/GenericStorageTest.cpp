#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/AnotherUser.h"
#include "support/ChildProcess.h"
#include "support/FolderChange.h"
#include "support/KilledChild.h"
#include "support/Patience.h"
#include "support/PipeDeadline.h"
#include "support/RefusingDisk.h"
#include "support/TempDir.h"
#include "engine/core/GenericStorage.h"
#include "engine/core/PackageStorage.h"
#include "engine/core/Handle.h"
#include "engine/core/Log.h"
#include "engine/core/ProcessEnd.h"
#include "TestPaths.h"

using namespace PL;

namespace {

class GenericStorageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.Path().empty()); }
    std::string ReadText(const std::string& path) {
        uint8_t* data = nullptr;
        uint64_t size = 0;
        if (!storage->ReadFile(path.c_str(), &data, &size)) return "<failed>";
        std::string text(reinterpret_cast<char*>(data), size);
        FreeStorageBuffer(data);
        return text;
    }
    std::vector<std::string> FolderEntries() {
        std::vector<std::string> names;
        DIR* d = opendir(dir.Path().c_str());
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
        return names;
    }
    TempDir dir;
    Handle<GenericStorage> storage = NewObject<GenericStorage>(0);
};

TEST_F(GenericStorageTest, WritesAndReadsWithOrWithoutTheFileScheme) {
    const std::string path = dir / "a.txt";
    ASSERT_TRUE(storage->WriteFile(path.c_str(), "hello", 5));
    EXPECT_EQ(ReadText(path), "hello");
    EXPECT_EQ(ReadText("file://" + path), "hello");
    EXPECT_TRUE(storage->Exists(("file://" + path).c_str()));
    EXPECT_FALSE(storage->Exists((dir / "missing").c_str()));
    EXPECT_STREQ(GenericStorage::StripFileScheme("file:///x/y"), "/x/y");
    EXPECT_STREQ(GenericStorage::StripFileScheme("rel/file://x"), "rel/file://x");

    ASSERT_TRUE(storage->WriteFile(("file://" + path).c_str(), "bye", 3)); // replaces, shorter
    EXPECT_EQ(ReadText(path), "bye");
}

TEST_F(GenericStorageTest, RefusesEmptyWritesFoldersAndMissingFiles) {
    const std::string path = dir / "empty.bin";
    EXPECT_FALSE(storage->WriteFile(path.c_str(), "x", 0));
    EXPECT_FALSE(storage->Exists(path.c_str()));
    EXPECT_FALSE(storage->WriteFile(nullptr, "x", 1));
    EXPECT_FALSE(storage->WriteFile(path.c_str(), nullptr, 1));
    EXPECT_FALSE(storage->WriteFile((dir / "no/such/folder/f").c_str(), "x", 1));

    uint8_t* data = reinterpret_cast<uint8_t*>(1);
    uint64_t size = 7;
    EXPECT_FALSE(storage->ReadFile(dir.Path().c_str(), &data, &size)); // a folder
    EXPECT_FALSE(storage->ReadFile((dir / "missing").c_str(), &data, &size));
    EXPECT_FALSE(storage->ReadFile(nullptr, &data, &size));
    EXPECT_EQ(data, reinterpret_cast<uint8_t*>(1)); // outputs untouched on failure
    EXPECT_TRUE(FolderEntries().empty());
}

// An empty file is written only when asked for by name, through the same
// temporary file and rename as any save.
TEST_F(GenericStorageTest, AnEmptyFileIsWrittenOnlyWhenAskedFor) {
    const std::string path = dir / "Text Database.txt";
    ASSERT_TRUE(storage->WriteFile(path.c_str(), "a=1\n", 4));
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    EXPECT_FALSE(storage->WriteFile(path.c_str(), "", 0));
    EXPECT_EQ(ReadText(path), "a=1\n");
    EXPECT_TRUE(storage->WriteEmptyFile(("file://" + path).c_str()));
    EXPECT_TRUE(storage->Exists(path.c_str()));
    EXPECT_EQ(ReadText(path), "");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Text Database.txt"}) << "a temporary file is left";
    EXPECT_FALSE(storage->WriteEmptyFile((dir / "no/such/folder/f").c_str()));
    EXPECT_FALSE(storage->WriteEmptyFile(nullptr));
}

TEST_F(GenericStorageTest, CacheRecordsLoadsFailuresAndUnloads) {
    const std::string path = dir / "c.bin";
    ASSERT_TRUE(storage->WriteFile(path.c_str(), "abc", 3));
    storage->Load(path.c_str());
    uint8_t* data = nullptr;
    uint64_t size = 0;
    ASSERT_TRUE(storage->GetCached(path.c_str(), &data, &size));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "abc");
    EXPECT_FALSE(storage->IsFailed(path.c_str()));

    const std::string missing = dir / "missing.bin";
    EXPECT_FALSE(storage->IsFailed(missing.c_str())); // not loaded yet
    storage->Load(missing.c_str());
    EXPECT_TRUE(storage->IsFailed(missing.c_str()));
    data = reinterpret_cast<uint8_t*>(1);
    size = 9;
    ASSERT_TRUE(storage->GetCached(missing.c_str(), &data, &size));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);

    storage->Unload("never loaded", true); // nothing happens
    storage->Unload(missing.c_str(), true);
    EXPECT_FALSE(storage->GetCached(missing.c_str(), &data, &size));
    storage->Unload(path.c_str(), true);
    EXPECT_FALSE(storage->GetCached(path.c_str(), &data, &size));
}

TEST_F(GenericStorageTest, SaveKeepsPermissionsAndWritesThroughSymlinks) {
    const std::string fresh = dir / "fresh.bin";
    ASSERT_TRUE(storage->WriteFile(fresh.c_str(), "1", 1));
    const mode_t mask = umask(0);
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask); // a plain create's mode, not 0600

    ASSERT_EQ(chmod(fresh.c_str(), 0640), 0);
    ASSERT_TRUE(storage->WriteFile(fresh.c_str(), "22", 2));
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // the replaced file's mode stays

    const std::string real = dir / "real.bin", link = dir / "link.bin", dangling = dir / "dangling.bin";
    ASSERT_TRUE(storage->WriteFile(real.c_str(), "old", 3));
    ASSERT_EQ(symlink("real.bin", link.c_str()), 0);
    ASSERT_TRUE(storage->WriteFile(link.c_str(), "new!", 4));
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadText(real), "new!");

    ASSERT_EQ(symlink("target.bin", dangling.c_str()), 0);
    ASSERT_TRUE(storage->WriteFile(dangling.c_str(), "t", 1));
    EXPECT_EQ(ReadText(dir / "target.bin"), "t");
    ASSERT_EQ(lstat(dangling.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(GenericStorageTest, FailedSaveLeavesTheOldFileAndNoTemporary) {
    const std::string path = dir / "project.plp";
    ASSERT_TRUE(storage->WriteFile(path.c_str(), "old contents", 12));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::vector<uint8_t> big(64 * 1024, 'n');
        const bool written = storage->WriteFile(path.c_str(), big.data(), big.size());
        // The system's answer reaches the words for the author.
        const bool told =
            GenericStorage::WriteFailure(path.c_str()) == "the file would be larger than the system allows (File too large)";
        _exit(written ? 1 : told ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 1) << "the save reported success";
    EXPECT_NE(WEXITSTATUS(status), 2) << "the failure was not told as the system gave it";
    EXPECT_EQ(ReadText(path), "old contents");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"project.plp"});
}

// A write the system refuses midway (a full disk, a read-only disk, no
// permission, any other error) leaves the old file whole and no temporary,
// and the failure is told in words with the system's own, by the file's
// name or a link to it, until a write of it succeeds; a read-only file is
// told as that, whatever the disk said before.
TEST_F(GenericStorageTest, AFailedWriteIsToldWithTheSystemsReason) {
    const struct {
        int error;
        size_t taken;
        const char* words;
    } rows[] = {
        {ENOSPC, 5, "its disk is full (No space left on device)"},
        {0, 5, "its disk is full (No space left on device)"},
        {EDQUOT, 0, "the disk quota is used up (Disk quota exceeded)"},
        {EROFS, 0, "its disk is read-only (Read-only file system)"},
        {EACCES, 3, "writing there is not permitted (Permission denied)"},
        {EIO, 7, "the disk reported an error (Input/output error)"},
        {ETXTBSY, 0, "the system refused it (Text file busy)"},
    };
    const std::string path = dir / "scene.pls", link = dir / "link.pls";
    ASSERT_EQ(symlink("scene.pls", link.c_str()), 0);
    std::vector<uint8_t> bytes(64 * 1024, 'n');
    for (const auto& row : rows) {
        SCOPED_TRACE(row.words);
        ASSERT_TRUE(storage->WriteFile(path.c_str(), "old", 3));
        EXPECT_EQ(GenericStorage::WriteFailure(path.c_str()), "");
        {
            const test::RefusingDisk disk(row.error, row.taken);
            EXPECT_FALSE(storage->WriteFile(link.c_str(), bytes.data(), bytes.size()));
        }
        EXPECT_EQ(ReadText(path), "old");
        EXPECT_EQ(FolderEntries().size(), 2u) << "no temporary file left";
        for (const std::string& named : {path, link, "file://" + path, dir.Path() + "/./scene.pls"})
            EXPECT_EQ(GenericStorage::WriteFailure(named.c_str()), row.words) << named;
        EXPECT_EQ(GenericStorage::WriteFailure((dir / "other.pls").c_str()), "") << "another file";
    }
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(GenericStorage::WriteFailure(path.c_str()), "the file is read-only");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);

    // Nothing stands in for the system here: a folder that is not there.
    const std::string lost = dir / "gone/scene.pls";
    EXPECT_FALSE(storage->WriteFile(lost.c_str(), "x", 1));
    EXPECT_EQ(GenericStorage::WriteFailure(lost.c_str()), "its folder does not exist (No such file or directory)");
    ASSERT_TRUE(std::filesystem::create_directory(dir / "gone"));
    EXPECT_TRUE(storage->WriteFile(lost.c_str(), "x", 1));
    EXPECT_EQ(GenericStorage::WriteFailure(lost.c_str()), "");
}

// A save killed by the system between its temporary and its rename leaves
// the old file whole and a hidden temporary; clearing the folder's
// leftovers removes that one and every other of a process that is gone, in
// folders below too, and leaves a running process's and every other name.
TEST_F(GenericStorageTest, TemporariesOfSavesKilledMidwayAreCleared) {
    const std::string path = dir / "project.plp";
    ASSERT_TRUE(storage->WriteFile(path.c_str(), "old contents", 12));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The write past the limit kills the process (SIGXFSZ), no core.
        rlimit core{0, 0};
        setrlimit(RLIMIT_CORE, &core);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::vector<uint8_t> big(64 * 1024, 'n');
        storage->WriteFile(path.c_str(), big.data(), big.size());
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was to be killed midway";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(ReadText(path), "old contents");
    std::vector<std::string> left = FolderEntries();
    left.erase(std::remove(left.begin(), left.end(), "project.plp"), left.end());
    ASSERT_EQ(left.size(), 1u);
    const std::string gone = std::to_string(child), running = std::to_string(getpid());
    EXPECT_EQ(left[0].rfind(".project.plp.tmp" + gone + ".", 0), 0u) << left[0];

    // A process that ended and was not waited for yet is gone as well.
    const pid_t zombie = fork();
    ASSERT_GE(zombie, 0);
    if (zombie == 0) _exit(0);
    siginfo_t ended{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(zombie), &ended, WEXITED | WNOWAIT), 0);
    const std::string unreaped = ".Main.pls.tmp" + std::to_string(zombie) + ".0a0a";
    // A pid taken again, by a program of another kind running now.
    test::Child other(test::StartAnotherProgram());
    ASSERT_TRUE(other.Started());
    const std::string taken = ".Main.pls.tmp" + std::to_string(other.Pid()) + ".0c0c";

    std::filesystem::create_directories(dir / "Scenes/Deep");
    TempDir outside;
    ASSERT_EQ(symlink(outside.Path().c_str(), (dir / "Linked").c_str()), 0);
    const struct {
        std::string name;
        bool removed;
    } rows[] = {
        {left[0], true},
        {"Scenes/Deep/.Main.pls.tmp" + gone + ".0bee", true},
        {unreaped, true},
        {taken, true},
        {".Main.pls.tmp" + running + ".0bee", false}, // a save of this running process
        {".Main.pls.tmp" + gone + ".0BEE", false},    // not a name the saves give
        {".Main.pls.tmp" + gone + ".bee", false},
        {".Main.pls.tmp" + gone + ".0bee1", false},
        {".Main.pls.tmpx" + gone + ".0bee", false},
        {"Main.pls.tmp" + gone + ".0bee", false},
        {".tmp" + gone + ".0bee", false},
        {".notes.tmp", false},
        {"Linked/.Main.pls.tmp" + gone + ".0bee", false}, // a link leads outside: not followed
    };
    for (const auto& row : rows) {
        if (!std::filesystem::exists(dir / row.name)) {
            ASSERT_TRUE(WriteBytes(dir / row.name, "x", 1)) << row.name;
        }
    }
    EXPECT_EQ(RemoveLeftoverTemporaries(dir.Path().c_str()), 4u);
    ASSERT_EQ(waitpid(zombie, &status, 0), zombie);
    for (const auto& row : rows) EXPECT_EQ(std::filesystem::exists(dir / row.name), !row.removed) << row.name;
    EXPECT_EQ(ReadText(path), "old contents");
    EXPECT_EQ(RemoveLeftoverTemporaries((dir / "missing").c_str()), 0u);
}

// A folder outside the project, where packages were exported, loses only
// the temporaries of packages a process that is gone left in it: not
// those of other files, nor any below it.
TEST_F(GenericStorageTest, AnExportFolderLosesOnlyThePackagesTemporaries) {
    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) _exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(ended, &status, 0), ended);
    const std::string gone = std::to_string(ended), running = std::to_string(getpid());
    std::filesystem::create_directories(dir / "Below");
    const struct {
        std::string name;
        bool removed;
    } rows[] = {
        {".Game.plk.tmp" + gone + ".0bee", true},
        {".My Game.plk.tmp" + gone + ".a1b2", true},
        {".Game.plk.tmp" + running + ".0bee", false}, // an export still running
        {".notes.txt.tmp" + gone + ".0bee", false},   // another program's, maybe
        {".Game.plkx.tmp" + gone + ".0bee", false},
        {".plk.tmp" + gone + ".0bee", false},
        {"Below/.Game.plk.tmp" + gone + ".0bee", false},
        {"Game.plk", false},
    };
    for (const auto& row : rows) ASSERT_TRUE(WriteBytes(dir / row.name, "x", 1)) << row.name;
    EXPECT_EQ(RemoveLeftoverTemporaries(dir.Path().c_str(), "plk"), 2u);
    for (const auto& row : rows) EXPECT_EQ(std::filesystem::exists(dir / row.name), !row.removed) << row.name;
}

// Folders below `top` down to a folder whose path is `length` bytes, each
// name at most 200 bytes: the folder's path.
std::string FoldersDownTo(const std::string& top, size_t length) {
    std::string path = top;
    while (path.size() < length) {
        const size_t room = length - path.size() - 1;
        path += "/" + std::string(std::min<size_t>(room, 200), 'f');
    }
    std::filesystem::create_directories(path);
    return path;
}

// The hidden files in the folder, looked at from its descriptor: their
// paths may be longer than the system takes.
std::vector<std::string> HiddenAt(const std::string& folder) {
    std::vector<std::string> names;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!d) return {"<unopened>"};
    while (dirent* e = readdir(d))
        if (e->d_name[0] == '.' && std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
            names.push_back(e->d_name);
    closedir(d);
    return names;
}

// A file at a path as long as the system takes: its hidden temporary's path
// is longer than that, yet the file is written and replaced, no temporary
// stays, and one a killed writer left there (noted, or found by the walk of
// the folders above) is removed at the next cleanup.
TEST_F(GenericStorageTest, AFileAtAPathAsLongAsTheSystemTakesIsWrittenAndItsTemporariesCleared) {
    const std::string top = std::filesystem::canonical(dir.Path()).string();
    for (const size_t length : {size_t(4000), size_t(4080), size_t(4090), size_t(PATH_MAX - 1)}) {
        SCOPED_TRACE("a file path of " + std::to_string(length) + " bytes");
        const std::string folder = FoldersDownTo(top + "/w" + std::to_string(length), length - 9);
        const std::string path = folder + "/Game.plk";
        ASSERT_EQ(path.size(), length);
        ASSERT_TRUE(storage->WriteFile(path.c_str(), "first", 5)) << GenericStorage::WriteFailure(path.c_str());
        ASSERT_TRUE(storage->WriteFile(path.c_str(), "second", 6)) << GenericStorage::WriteFailure(path.c_str());
        EXPECT_EQ(ReadText(path), "second");
        EXPECT_EQ(HiddenAt(folder), std::vector<std::string>{}) << "no temporary left";
    }
    // A path one byte longer is refused for its length, and nothing is made.
    const std::string folder = FoldersDownTo(top + "/over", PATH_MAX - 9);
    const std::string over = folder + "/Game.plk";
    ASSERT_EQ(over.size(), size_t(PATH_MAX));
    EXPECT_FALSE(storage->WriteFile(over.c_str(), "x", 1));
    EXPECT_EQ(GenericStorage::WriteFailure(over.c_str()), "its path is longer than the system takes (4095 bytes)");
    EXPECT_EQ(HiddenAt(folder), std::vector<std::string>{});

    // Killed while it writes, noted and not.
    const std::string notes = dir / "notes";
    ASSERT_TRUE(std::filesystem::create_directories(notes));
    const std::string deepest = FoldersDownTo(top + "/killed", PATH_MAX - 1 - 9), target = deepest + "/Game.plk";
    for (const bool noted : {true, false}) {
        SCOPED_TRACE(noted ? "noted" : "found by the walk");
        SetWriteNotesFolder(notes.c_str());
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ReplacingFile file;
            if (file.Open(target.c_str(), -1, noted) && file.Write("part", 4)) raise(SIGKILL);
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed while it writes";
        ASSERT_EQ(HiddenAt(deepest).size(), 1u);
        EXPECT_EQ(noted ? RemoveNotedTemporaries() : RemoveLeftoverTemporaries((top + "/killed").c_str()), 1u);
        SetWriteNotesFolder(nullptr);
        EXPECT_EQ(HiddenAt(deepest), std::vector<std::string>{});
    }
}

// A save of a file at a path as long as the system takes, whose folder is
// made unwritable while it is written: its hidden temporary stays, at a path
// longer than the system takes, and the failure names it for the save's
// alert all the same.
TEST_F(GenericStorageTest, ATemporaryLeftAtAPathLongerThanTheSystemTakesIsNamed) {
    const std::optional<test::OtherUser> nobody = test::NobodyUser();
    if (::geteuid() == 0 && !nobody) GTEST_SKIP() << "root cannot act as another user here";
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string top = std::filesystem::canonical(dir.Path()).string();
    const std::string folder = FoldersDownTo(top + "/long", PATH_MAX - 1 - 10);
    const std::string target = folder + "/scene.pls";
    ASSERT_EQ(target.size(), size_t(PATH_MAX - 1));
    std::optional<test::ActingAs> acting;
    if (nobody) {
        ASSERT_EQ(chown(folder.c_str(), nobody->uid, nobody->gid), 0);
        acting.emplace(*nobody);
        ASSERT_TRUE(acting->Acting());
    }
    ASSERT_TRUE(WriteBytes(target, "earlier", 7));
    test::ChangeFolderAt(ReplaceStep::kWrite, test::FolderChange::kMadeUnwritable, test::WriterEnd::kItsOwnFailure,
                         target);
    ReplacingFile file;
    ASSERT_TRUE(file.Open(target.c_str()));
    EXPECT_TRUE(file.Write("ours", 4));
    EXPECT_FALSE(file.Commit());
    SetReplaceStepHookForTests(nullptr);
    const std::vector<std::string> hidden = HiddenAt(folder);
    ASSERT_EQ(hidden.size(), 1u) << "the temporary the unwritable folder keeps";
    EXPECT_EQ(file.LeftTemporary(), folder + "/" + hidden[0]);
    EXPECT_EQ(GenericStorage::LeftTemporary(target.c_str()), folder + "/" + hidden[0])
        << "the save's alert is told of the temporary left";
    // Once the folder can be written, this process's next cleanup takes it.
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(RemoveLeftoverTemporaries((top + "/long").c_str()), 1u);
    EXPECT_EQ(HiddenAt(folder), std::vector<std::string>{});
}

// A file name of the longest length a volume holds is written and
// replaced: the temporary beside it keeps to that length too.
TEST_F(GenericStorageTest, AFileNameOfTheLongestLengthIsWrittenAndReplaced) {
    std::string accents;
    while (accents.size() < 254) accents += "\xC3\xA9";
    const std::string names[] = {std::string(255, 'a'), accents + "d", "d" + accents};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        ASSERT_EQ(name.size(), 255u);
        const std::string path = dir / name;
        ASSERT_TRUE(storage->WriteFile(path.c_str(), "first", 5));
        ASSERT_TRUE(storage->WriteFile(path.c_str(), "second", 6));
        EXPECT_EQ(ReadText(path), "second");
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{name}) << "no temporary left";
        std::filesystem::remove(path);
    }
}

TEST_F(GenericStorageTest, AReadOnlyFileIsNotReplaced) {
    // The folder is writable, so only the file's own mode can stop the
    // rename; the mode is what counts, also when the tests run as root.
    static std::vector<std::string> logged;
    logged.clear();
    SetLogCallbacks([](const char* text) { logged.push_back(text); }, [](const char* text) { logged.push_back(text); });
    const std::string path = dir / "scene.pls", link = dir / "link.pls";
    ASSERT_EQ(symlink("scene.pls", link.c_str()), 0);
    for (const mode_t mode : {0444u, 0466u, 0000u}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(storage->WriteFile(path.c_str(), "old", 3));
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        for (const std::string& target : {path, link, "file://" + path}) {
            logged.clear();
            EXPECT_FALSE(storage->WriteFile(target.c_str(), "new", 3)) << target;
            ASSERT_EQ(logged.size(), 1u);
            EXPECT_NE(logged[0].find("\"" + path + "\""), std::string::npos) << logged[0];
            EXPECT_NE(logged[0].find("read-only"), std::string::npos) << logged[0];
        }
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode);
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        EXPECT_EQ(ReadText(path), "old");
        EXPECT_EQ(FolderEntries().size(), 2u) << "no temporary file left";
    }
    // Writable by its owner again: saved as before.
    EXPECT_TRUE(storage->WriteFile(path.c_str(), "new", 3));
    EXPECT_EQ(ReadText(path), "new");
    SetLogCallbacks(nullptr, nullptr);
}

// Root's file written by another user, in a folder anyone may write, a
// sticky one and one only root may: a file that user may not write is
// refused whatever the folder lets it do, as a read-only one is, the words
// saying whose it is, and stays root's with its bytes and mode; one the
// user may write is replaced only where the folder lets the rename through.
// Saves and packages alike.
TEST_F(GenericStorageTest, AFileThisUserMayNotWriteIsNotReplaced) {
    const std::optional<test::OtherUser> nobody = test::NobodyUser();
    if (!nobody) GTEST_SKIP() << "only root can act as another user";
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const struct {
        const char* name;
        mode_t mode;
    } folders[] = {{"open", 0777}, {"sticky", 01777}, {"closed", 0755}};
    const mode_t modes[] = {0644, 0600, 0640, 0660, 0664, 0444, 0400, 0666, 0606, 0646};
    const std::string roots = "root's package";
    for (const bool package : {false, true})
        for (const auto& folder : folders)
            for (const mode_t mode : modes) {
                SCOPED_TRACE(std::string(package ? "an export, " : "a save, ") + folder.name + " folder, mode " +
                             std::to_string(mode));
                const std::string where = dir / folder.name, path = where + "/game.plk";
                std::filesystem::remove_all(where);
                ASSERT_TRUE(std::filesystem::create_directory(where));
                ASSERT_EQ(chmod(where.c_str(), folder.mode), 0);
                ASSERT_TRUE(WriteBytes(path, roots.data(), roots.size()));
                ASSERT_EQ(chmod(path.c_str(), mode), 0);
                const std::optional<std::string> said = test::AsUser(*nobody, [&] {
                    const std::string why = GenericStorage::WriteRefusal(path.c_str());
                    bool written = false;
                    if (package) {
                        Handle<PackageStorage> writer = NewObject<PackageStorage>(0);
                        written = writer->OpenWrite(path.c_str()) && writer->WriteFile("a.png", "new", 3);
                        writer->Finish();
                        written = written && writer->GetLastWriteStatus() == kTarOk;
                    } else {
                        written = storage->WriteFile(path.c_str(), "new", 3);
                    }
                    return std::string(written ? "written" : "refused") + ": " + why;
                });
                ASSERT_TRUE(said.has_value()) << "the work did not run as another user";
                const bool mayWrite = (mode & 0002) != 0;
                const std::string why = (mode & 0200) == 0 ? "the file is read-only"
                                        : mayWrite         ? ""
                                                           : "you may not write the file, which belongs to root";
                const bool replaced = mayWrite && folder.mode == 0777;
                EXPECT_EQ(*said, std::string(replaced ? "written" : "refused") + ": " + why);
                struct stat st {};
                ASSERT_EQ(stat(path.c_str(), &st), 0);
                EXPECT_EQ(st.st_uid, replaced ? nobody->uid : 0u);
                EXPECT_EQ(st.st_mode & 07777, mode);
                if (!replaced) {
                    EXPECT_EQ(ReadBytes(path), std::vector<uint8_t>(roots.begin(), roots.end()));
                }
                std::vector<std::string> left;
                for (const auto& entry : std::filesystem::directory_iterator(where))
                    left.push_back(entry.path().filename());
                EXPECT_EQ(left, std::vector<std::string>{"game.plk"}) << "a temporary left";
            }
}

// What a save or an export can know before it writes anything, as another
// user: the file's own refusal, a folder that cannot take the temporary or
// that lets only the file's owner replace it, and the same through a link
// to the file. Each path it refuses is one a save then fails on and a
// package is refused at once, in the same words, with no temporary and no
// note made; each it lets through is written.
TEST_F(GenericStorageTest, WhatStopsASaveOrAnExportIsToldBeforeAnythingIsWritten) {
    const std::optional<test::OtherUser> nobody = test::NobodyUser();
    if (!nobody) GTEST_SKIP() << "only root can act as another user";
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const struct {
        const char* name;
        mode_t folder;      // root's folder
        mode_t file;        // root's file there; 0: none
        bool own;           // the file is the other user's
        const char* why;
    } rows[] = {
        {"a new file in a folder anyone may write", 0777, 0, false, ""},
        {"a new file in a sticky folder", 01777, 0, false, ""},
        {"its own file in a sticky folder", 01777, 0644, true, ""},
        {"root's file it may write, in a folder anyone may write", 0777, 0666, false, ""},
        {"root's file it may not write", 0777, 0644, false, "you may not write the file, which belongs to root"},
        {"root's file it may not write, in a sticky folder", 01777, 0644, false,
         "you may not write the file, which belongs to root"},
        {"root's file it may write, in a sticky folder", 01777, 0666, false,
         "its folder lets only the file's owner, root, replace it"},
        {"its own read-only file", 0777, 0444, true, "the file is read-only"},
        {"a new file in root's folder", 0755, 0, false, "writing there is not permitted (Permission denied)"},
        {"its own file in root's folder", 0755, 0644, true, "writing there is not permitted (Permission denied)"},
        {"root's file in root's folder", 0755, 0644, false, "you may not write the file, which belongs to root"},
    };
    // The links, one for each file, in a folder of the other user's.
    const std::string links = dir / "links", notes = dir / "notes";
    ASSERT_TRUE(std::filesystem::create_directory(links));
    ASSERT_EQ(chown(links.c_str(), nobody->uid, nobody->gid), 0);
    int n = 0;
    for (const auto& row : rows)
        for (const bool package : {false, true})
            for (const bool throughLink : {false, true}) {
                SCOPED_TRACE(std::string(row.name) + (package ? ", a package" : ", a save") +
                             (throughLink ? ", through a link" : ""));
                const std::string folder = dir / ("folder" + std::to_string(++n)), file = folder + "/game.plk";
                const std::string path = throughLink ? links + "/game" + std::to_string(n) + ".plk" : file;
                ASSERT_TRUE(std::filesystem::create_directory(folder));
                if (row.file) {
                    ASSERT_TRUE(WriteBytes(file, "old", 3));
                    ASSERT_EQ(chmod(file.c_str(), row.file), 0);
                    if (row.own) {
                        ASSERT_EQ(chown(file.c_str(), nobody->uid, nobody->gid), 0);
                    }
                }
                ASSERT_EQ(chmod(folder.c_str(), row.folder), 0);
                if (throughLink) {
                    ASSERT_EQ(symlink(file.c_str(), path.c_str()), 0);
                }
                std::filesystem::remove_all(notes);
                ASSERT_TRUE(std::filesystem::create_directory(notes));
                ASSERT_EQ(chown(notes.c_str(), nobody->uid, nobody->gid), 0);
                const std::optional<std::string> said = test::AsUser(*nobody, [&] {
                    const std::string why = GenericStorage::ReplaceRefusal(path.c_str());
                    if (!package)
                        return why + "|" + (storage->WriteFile(path.c_str(), "new", 3) ? "written" : "failed");
                    SetWriteNotesFolder(notes.c_str());
                    Handle<PackageStorage> writer = NewObject<PackageStorage>(0);
                    if (!writer->OpenWrite(path.c_str())) {
                        // Nothing was made for it: no temporary, no note.
                        std::string made;
                        for (const std::string& where : {folder, notes})
                            for (const auto& entry : std::filesystem::directory_iterator(where))
                                if (entry.path() != file) made += " " + entry.path().filename().string();
                        return why + "|refused: " + writer->GetWriteRefusal() + made;
                    }
                    const bool written = writer->WriteFile("a.png", "new", 3);
                    writer->Finish();
                    return why + "|" +
                           (written && writer->GetLastWriteStatus() == kTarOk ? "written" : "failed");
                });
                ASSERT_TRUE(said.has_value());
                EXPECT_EQ(*said, std::string(row.why) + "|" +
                                     (!*row.why ? "written" : package ? "refused: " + std::string(row.why) : "failed"));
                const std::vector<uint8_t> bytes = ReadBytes(file);
                const std::string now(bytes.begin(), bytes.end());
                if (*row.why) EXPECT_EQ(now, row.file ? "old" : "") << "the file as it was";
                else if (package) EXPECT_EQ(now.substr(0, 5), "a.png") << "the package's first entry";
                else EXPECT_EQ(now, "new");
            }
    EXPECT_EQ(GenericStorage::ReplaceRefusal((dir / "gone/scene.pls").c_str()),
              "its folder does not exist (No such file or directory)");
}

// Another user's file put where a package or a save goes while it is
// written (a long export gives the time), in a sticky folder: a file
// appearing where there was none, and the user's own file replaced by
// root's. The check just before the rename refuses it, in the words a check
// before the write gives, and the failure a save's alert reads says the
// same; the temporary goes and root's file stays.
TEST_F(GenericStorageTest, AnotherUsersFilePutThereWhileItIsWrittenIsRefusedWithItsReason) {
    const std::optional<test::OtherUser> nobody = test::NobodyUser();
    if (!nobody) GTEST_SKIP() << "only root can act as another user";
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string sticky = dir / "sticky";
    ASSERT_TRUE(std::filesystem::create_directory(sticky));
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    static std::string target;
    static bool put = false;
    // Root puts its file there: the test, acting as the other user, is root
    // again for that while.
    SetReplaceStepHookForTests([](ReplaceStep step, const char* at) {
        if (step != ReplaceStep::kRename || target != at) return;
        const uid_t user = geteuid();
        if (setresuid(uid_t(-1), 0, uid_t(-1)) != 0) return;
        const std::string made = target + ".root";
        put = WriteBytes(made, "root's", 6) && chmod(made.c_str(), 0666) == 0 &&
              rename(made.c_str(), target.c_str()) == 0;
        (void)!setresuid(uid_t(-1), user, uid_t(-1));
    });
    const std::string why = "its folder lets only the file's owner, root, replace it";
    int n = 0;
    for (const bool own : {false, true})
        for (const bool package : {false, true}) {
            SCOPED_TRACE(std::string(own ? "its own file replaced by root's" : "root's file appearing") +
                         (package ? ", a package" : ", a save"));
            target = sticky + "/game" + std::to_string(++n) + ".plk";
            put = false;
            {
                test::ActingAs acting(*nobody);
                ASSERT_TRUE(acting.Acting());
                if (own) {
                    ASSERT_TRUE(WriteBytes(target, "its own", 7));
                }
                if (package) {
                    Handle<PackageStorage> writer = NewObject<PackageStorage>(0);
                    ASSERT_TRUE(writer->OpenWrite(target.c_str()));
                    EXPECT_TRUE(writer->WriteFile("a.png", "new", 3));
                    writer->Finish();
                    EXPECT_NE(writer->GetLastWriteStatus(), kTarOk);
                    EXPECT_EQ(writer->GetWriteError(), EPERM);
                    EXPECT_EQ(writer->GetWriteRefusal(), why);
                } else {
                    EXPECT_FALSE(storage->WriteFile(target.c_str(), "new", 3));
                    EXPECT_EQ(GenericStorage::WriteFailure(target.c_str()), why);
                }
            }
            ASSERT_TRUE(put);
            struct stat st {};
            ASSERT_EQ(stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, 0u);
            EXPECT_EQ(ReadBytes(target), std::vector<uint8_t>({'r', 'o', 'o', 't', '\'', 's'}));
        }
    SetReplaceStepHookForTests(nullptr);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(sticky))
        left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"game1.plk", "game2.plk", "game3.plk", "game4.plk"}))
        << "no temporary left";
}

// A rename the system refuses though the check just before it found nothing
// (a file mounted over the package's path, which cannot be renamed over)
// is told in the system's own words, never as a refusal the check did not
// make, and what stood there stays.
TEST_F(GenericStorageTest, ARenameRefusedAfterTheCheckIsToldInTheSystemsWords) {
    static std::string target, over;
    target = dir / "game.plk";
    over = dir / "over";
    ASSERT_TRUE(WriteBytes(target, "earlier", 7));
    ASSERT_TRUE(WriteBytes(over, "mounted", 7));
    static bool mounted = false;
    mounted = false;
    SetReplaceStepHookForTests([](ReplaceStep step, const char* at) {
        if (step == ReplaceStep::kRename && target == at)
            mounted = ::mount(over.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
    });
    Handle<PackageStorage> writer = NewObject<PackageStorage>(0);
    ASSERT_TRUE(writer->OpenWrite(target.c_str()));
    EXPECT_TRUE(writer->WriteFile("a.png", "new", 3));
    writer->Finish();
    SetReplaceStepHookForTests(nullptr);
    if (!mounted) GTEST_SKIP() << "no file can be mounted here: " << std::strerror(errno);
    EXPECT_NE(writer->GetLastWriteStatus(), kTarOk);
    EXPECT_EQ(writer->GetWriteError(), EBUSY);
    EXPECT_EQ(writer->GetWriteRefusal(), "");
    EXPECT_EQ(ReadText(target), "mounted");
    ASSERT_EQ(::umount2(target.c_str(), MNT_DETACH), 0);
    EXPECT_EQ(ReadText(target), "earlier");
    std::vector<std::string> left = FolderEntries();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"game.plk", "over"})) << "no temporary left";
}

// Something this process may not write over put at the path while it
// writes (a long export gives another program the time): the rename is
// refused, the temporary goes and what was put there stays.
TEST_F(GenericStorageTest, AFileMadeUnwritableWhileItIsWrittenIsNotReplaced) {
    const struct {
        const char* name;
        std::function<bool(const std::string&)> put;
        const char* why;
        int error;
    } rows[] = {
        {"another file, read-only",
         [](const std::string& path) {
             return unlink(path.c_str()) == 0 && WriteBytes(path, "other", 5) && chmod(path.c_str(), 0444) == 0;
         },
         "read-only", EACCES},
        {"the file made read-only", [](const std::string& path) { return chmod(path.c_str(), 0444) == 0; },
         "read-only", EACCES},
        {"a named pipe",
         [](const std::string& path) { return unlink(path.c_str()) == 0 && mkfifo(path.c_str(), 0644) == 0; },
         "a named pipe", EINVAL},
    };
    static std::vector<std::string> logged;
    SetLogCallbacks([](const char* text) { logged.push_back(text); }, [](const char* text) { logged.push_back(text); });
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        logged.clear();
        const std::string path = dir / ("scene" + std::to_string(++n) + ".pls");
        ASSERT_TRUE(WriteBytes(path, "theirs", 6));
        ReplacingFile file;
        ASSERT_TRUE(file.Open(path.c_str()));
        ASSERT_TRUE(file.Write("ours", 4));
        ASSERT_TRUE(row.put(path));
        struct stat before {};
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        EXPECT_FALSE(file.Commit());
        EXPECT_EQ(file.Error(), row.error);
        struct stat after {};
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "what was put there stays";
        EXPECT_EQ(after.st_mode, before.st_mode);
        ASSERT_FALSE(logged.empty());
        EXPECT_NE(logged[0].find(row.why), std::string::npos) << logged[0];
        std::vector<std::string> hidden;
        for (const std::string& name : FolderEntries())
            if (name[0] == '.') hidden.push_back(name);
        EXPECT_TRUE(hidden.empty()) << hidden[0];
    }
    SetLogCallbacks(nullptr, nullptr);
}

// A named pipe, a socket, a folder, a device or a link to one where a file
// is saved: nothing is written there and no file takes its place, the log
// names it and its kind, and a save never waits on a pipe that no one reads.
TEST_F(GenericStorageTest, WhatIsNotARegularFileIsNotWrittenOver) {
    static std::vector<std::string> logged;
    SetLogCallbacks([](const char* text) { logged.push_back(text); }, [](const char* text) { logged.push_back(text); });
    const std::string pipe = dir / "pipe.txt", socket = dir / "socket.txt", folder = dir / "folder.txt";
    ASSERT_TRUE(test::MakeOtherKind(pipe, test::OtherKind::kPipe));
    ASSERT_TRUE(test::MakeOtherKind(socket, test::OtherKind::kSocket));
    ASSERT_TRUE(test::MakeOtherKind(folder, test::OtherKind::kFolder));
    const std::string toPipe = dir / "to-pipe.txt", toDevice = dir / "to-null.txt";
    ASSERT_EQ(symlink("pipe.txt", toPipe.c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", toDevice.c_str()), 0);
    const struct {
        std::string path;
        std::string shown; // the one the log and the refusal name
        const char* kind;
    } cases[] = {
        {pipe, pipe, "a named pipe"},
        {socket, socket, "a socket"},
        {folder, folder, "a folder"},
        {toPipe, pipe, "a named pipe"},
        {"file://" + toPipe, pipe, "a named pipe"},
        {toDevice, "/dev/null", "a character device"},
    };
    const std::vector<std::string> before = FolderEntries();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(GenericStorage::NonRegularKind(c.path.c_str()), c.kind);
        EXPECT_EQ(GenericStorage::WriteRefusal(c.path.c_str()), std::string("it is ") + c.kind + ", not a regular file");
        struct stat was {};
        ASSERT_EQ(stat(c.shown.c_str(), &was), 0);
        const bool ended = test::EndsWithin({pipe}, [&] {
            logged.clear();
            EXPECT_FALSE(storage->WriteFile(c.path.c_str(), "new", 3));
            EXPECT_FALSE(storage->WriteEmptyFile(c.path.c_str()));
            EXPECT_FALSE(WritePrivateFile(c.path.c_str(), "new", 3));
        });
        EXPECT_TRUE(ended) << "a save waited on the pipe";
        ASSERT_EQ(logged.size(), 3u);
        EXPECT_NE(logged[0].find("\"" + c.shown + "\""), std::string::npos) << logged[0];
        EXPECT_NE(logged[0].find(c.kind), std::string::npos) << logged[0];
        struct stat now {};
        ASSERT_EQ(stat(c.shown.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, was.st_ino) << "nothing took its place";
        EXPECT_EQ(now.st_mode & S_IFMT, was.st_mode & S_IFMT);
        EXPECT_EQ(FolderEntries().size(), before.size()) << "no temporary left";
    }
    struct stat link {};
    ASSERT_EQ(lstat(toPipe.c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link stays a link";
    // A regular file, and nothing at all, are no reason to leave a path alone.
    const std::string plain = dir / "plain.txt";
    EXPECT_EQ(GenericStorage::NonRegularKind(plain.c_str()), nullptr);
    EXPECT_EQ(GenericStorage::WriteRefusal(plain.c_str()), "");
    ASSERT_TRUE(storage->WriteFile(plain.c_str(), "new", 3));
    EXPECT_EQ(GenericStorage::NonRegularKind(plain.c_str()), nullptr);
    ASSERT_EQ(chmod(plain.c_str(), 0444), 0);
    EXPECT_EQ(GenericStorage::WriteRefusal(plain.c_str()), "the file is read-only");
    SetLogCallbacks(nullptr, nullptr);
}

TEST_F(GenericStorageTest, FilesOfTwoGiBOrMoreAreRefused) {
    const std::string path = dir / "huge.bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ftruncate(fileno(f), (off_t{1} << 31) + 1), 0); // sparse
    std::fclose(f);
    uint8_t* data = nullptr;
    uint64_t size = 0;
    EXPECT_FALSE(storage->ReadFile(path.c_str(), &data, &size));
    EXPECT_EQ(data, nullptr);
}

// A copy of a file's bytes kept beside it while other bytes are written over
// it: named after the file, this process and the bytes written over it, the
// name whole or none. One of a process gone, or whose pid another program
// took since, is found, in folders below too, with its file and those bytes'
// checksum, and so is one naming this process's pid, an earlier process's;
// a pipe, folder or socket so named is never opened, but found with what it
// is, and logged, for its file is still to be told of. The temporaries'
// cleanup leaves every kept copy where it is.
TEST_F(GenericStorageTest, KeptCopiesOfAProcessGoneAreFoundAndTheTemporariesCleanupLeavesThem) {
    const std::string running = std::to_string(getpid());
    EXPECT_EQ(KeptCopyPath(dir / "Text Database.txt", 0xab), dir / (".Text Database.txt.saved" + running + ".00000000000000ab"));
    EXPECT_EQ(KeptCopyPath("file://" + (dir / "a.txt"), 0), dir / (".a.txt.saved" + running + ".0000000000000000"));
    const size_t room = 255 - 1 - (".saved" + running + ".").size() - 16;
    EXPECT_NE(KeptCopyPath(dir / std::string(room, 'a'), 1), "") << "the longest name that fits";
    EXPECT_EQ(KeptCopyPath(dir / std::string(room + 1, 'a'), 1), "") << "a name cut would name no file";

    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) _exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(ended, &status, 0), ended);
    const std::string gone = std::to_string(ended);
    // A pid another program holds now.
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const std::filesystem::path exe = "/proc/" + std::to_string(other) + "/exe";
    while (std::filesystem::read_symlink(exe).filename() != "sleep" && std::chrono::steady_clock::now() < deadline)
        usleep(10000);
    ASSERT_EQ(std::filesystem::read_symlink(exe).filename(), "sleep");

    std::filesystem::create_directories(dir / "Sub/Deep");
    TempDir outside;
    ASSERT_EQ(symlink(outside.Path().c_str(), (dir / "Linked").c_str()), 0);
    const std::string sum = ".0123456789abcdef";
    const struct {
        std::string name;
        const char* target; // found for that file, or not found
    } rows[] = {
        {".Text Database.txt.saved" + gone + sum, "Text Database.txt"},
        {"Sub/Deep/.Text Database (Fran\xC3\xA7" "ais).txt.saved" + gone + sum, "Sub/Deep/Text Database (Fran\xC3\xA7" "ais).txt"},
        {".a.saved1.txt.saved" + gone + sum, "a.saved1.txt"},
        {".b.txt.saved" + std::to_string(other) + sum, "b.txt"},
        {".c.txt.saved" + running + sum, "c.txt"}, // an earlier process's that had this pid
        {".d.txt.saved" + gone + ".0123456789ABCDEF", nullptr},
        {".d.txt.saved" + gone + ".0123456789abcde", nullptr},
        {".d.txt.saved" + gone + sum + "0", nullptr},
        {".d.txt.saved" + gone + ".0bee", nullptr},
        {"d.txt.saved" + gone + sum, nullptr},
        {".saved" + gone + sum, nullptr},
        {".d.txt.tmp" + gone + ".0bee", nullptr}, // a temporary: the cleanup's
        {"Linked/.e.txt.saved" + gone + sum, nullptr}, // a link leads outside: not followed
    };
    for (const auto& row : rows) ASSERT_TRUE(WriteBytes(dir / row.name, "kept", 4)) << row.name;
    std::vector<std::string> pipes;
    for (const test::OtherKind kind : {test::OtherKind::kPipe, test::OtherKind::kFolder, test::OtherKind::kSocket}) {
        const std::string name = std::string(".") + test::NameOf(kind) + ".txt.saved" + gone + sum;
        ASSERT_TRUE(test::MakeOtherKind(dir / name, kind)) << name;
        if (kind == test::OtherKind::kPipe) pipes.push_back(dir / name);
    }
    static std::vector<std::string> logged;
    logged.clear();
    SetLogCallbacks([](const char* text) { logged.push_back(text); }, [](const char* text) { logged.push_back(text); });

    EXPECT_EQ(RemoveLeftoverTemporaries(dir.Path().c_str()), 1u);
    std::vector<KeptCopy> found;
    EXPECT_TRUE(test::EndsWithin(pipes, [&] { found = FindLeftoverKeptCopies((dir.Path() + "/").c_str()); }))
        << "waited on the pipe";
    SetLogCallbacks(nullptr, nullptr);
    kill(other, SIGKILL);
    waitpid(other, &status, 0);

    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(std::filesystem::exists(dir / row.name), row.name.find(".tmp") == std::string::npos);
        auto it = std::find_if(found.begin(), found.end(),
                               [&](const KeptCopy& kept) { return kept.path == dir / row.name; });
        ASSERT_EQ(it != found.end(), row.target != nullptr);
        if (!row.target) continue;
        EXPECT_EQ(it->target, dir / row.target);
        EXPECT_EQ(it->over, 0x0123456789abcdefull);
        EXPECT_EQ(it->notAFile, "");
    }
    EXPECT_EQ(found.size(), 8u);
    for (const char* kind : {"pipe", "folder", "socket"}) {
        SCOPED_TRACE(kind);
        const std::string name = std::string(".") + kind + ".txt.saved" + gone + sum;
        const bool told = std::any_of(logged.begin(), logged.end(), [&](const std::string& line) {
            return line.find(name) != std::string::npos && line.find(kind) != std::string::npos;
        });
        EXPECT_TRUE(told);
        auto it = std::find_if(found.begin(), found.end(),
                               [&](const KeptCopy& kept) { return kept.path == dir / name; });
        ASSERT_NE(it, found.end());
        EXPECT_EQ(it->target, dir / (std::string(kind) + ".txt"));
        EXPECT_NE(it->notAFile.find(kind), std::string::npos) << it->notAFile;
    }
}

} // namespace

TEST(PrivateFile, IsOwnerOnlyFromTheStartAndReplacesWhole) {
    TempDir dir;
    const std::string path = dir / "secret.conf";
    const mode_t oldMask = umask(0); // the widest umask: the mode must not come from it
    ASSERT_TRUE(WritePrivateFile(path.c_str(), "key = 1\n", 8));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // A file it replaces keeps its owner's own bits, and only those; zero
    // bytes are a valid write.
    for (const auto& [before, after] : {std::pair{0644, 0600}, {0200, 0200}, {0700, 0700}, {0750, 0700}, {0600, 0600}}) {
        SCOPED_TRACE(before);
        ASSERT_EQ(chmod(path.c_str(), mode_t(before)), 0);
        ASSERT_TRUE(WritePrivateFile(path.c_str(), nullptr, 0));
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode_t(after));
        EXPECT_EQ(st.st_size, 0);
    }
    umask(oldMask);
    EXPECT_FALSE(WritePrivateFile(path.c_str(), nullptr, 3));
    EXPECT_FALSE(WritePrivateFile((dir / "missing/folder/x").c_str(), "x", 1));
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) entries += entry.exists();
    EXPECT_EQ(entries, 1u) << "no temporary left behind";

    // The ordinary writer keeps its own modes.
    const std::string plain = dir / "plain.txt";
    ASSERT_TRUE(GenericStorage().WriteFile(plain.c_str(), "x", 1));
    ASSERT_EQ(stat(plain.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & 0044, 0u) << "an ordinary file is not made private";
}

TEST(PrivateFile, RestrictingMakesAReadableFileOwnerOnly) {
    TempDir dir;
    const std::string path = dir / "settings.conf";
    ASSERT_TRUE(GenericStorage().WriteFile(path.c_str(), "a = b\n", 6));
    ASSERT_EQ(chmod(path.c_str(), 0664), 0);
    EXPECT_TRUE(RestrictToOwner(path.c_str()));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(RestrictToOwner((dir / "absent").c_str()));
}

// What may lie in the notes folder besides the notes of killed exports: a
// pipe, a folder or a link under a note's name, a note that names no file,
// one far too long, a file of another name. The cleanup ends, waits on no
// pipe, and removes only the editor's temporaries of a noted file: the odd
// entries stay, a damaged note goes, and what beside the file is a link,
// another process's temporary or the file itself stays.
TEST_F(GenericStorageTest, TheNotesFolderCleanupTouchesNothingButTheNotedTemporaries) {
    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) _exit(0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    const std::string gone = std::to_string(ended), sum = ".0123456789abcdef";
    const std::string notes = dir / "notes", out = dir / "out";
    ASSERT_TRUE(std::filesystem::create_directories(notes));
    ASSERT_TRUE(std::filesystem::create_directories(out));
    const std::string target = out + "/game.plk";
    ASSERT_TRUE(WriteBytes(target, "earlier", 7));
    const std::string temporary = out + "/.game.plk.tmp" + gone + ".0a0a";
    const std::string others = out + "/.game.plk.tmp" + std::to_string(getppid()) + ".0b0b";
    ASSERT_TRUE(WriteBytes(temporary, "part", 4));
    ASSERT_TRUE(WriteBytes(others, "live", 4));
    ASSERT_EQ(symlink(target.c_str(), (out + "/.game.plk.tmp" + gone + ".0c0c").c_str()), 0);
    const std::string line = target + "\n";
    ASSERT_TRUE(WriteBytes(notes + "/" + gone + sum, line.data(), line.size()));
    ASSERT_EQ(mkfifo((notes + "/" + gone + ".1111111111111111").c_str(), 0600), 0);
    ASSERT_TRUE(std::filesystem::create_directory(notes + "/" + gone + ".2222222222222222"));
    ASSERT_EQ(symlink((notes + "/" + gone + sum).c_str(), (notes + "/" + gone + ".3333333333333333").c_str()), 0);
    ASSERT_TRUE(WriteBytes(notes + "/" + gone + ".4444444444444444", "\x80\xFF no path", 10));
    const std::string huge(100 * 1024, '/');
    ASSERT_TRUE(WriteBytes(notes + "/" + gone + ".5555555555555555", huge.data(), huge.size()));
    ASSERT_TRUE(WriteBytes(notes + "/readme", line.data(), line.size()));
    SetWriteNotesFolder(notes.c_str());
    size_t removed = 0;
    const std::vector<std::string> pipes{notes + "/" + gone + ".1111111111111111"};
    EXPECT_TRUE(test::EndsWithin(pipes, [&] { removed = RemoveNotedTemporaries(); }));
    SetWriteNotesFolder(nullptr);
    EXPECT_EQ(removed, 1u);
    std::vector<std::string> leftOut, leftNotes;
    for (const auto& e : std::filesystem::directory_iterator(out))
        leftOut.push_back(e.path().filename());
    for (const auto& e : std::filesystem::directory_iterator(notes))
        leftNotes.push_back(e.path().filename());
    std::sort(leftOut.begin(), leftOut.end());
    std::sort(leftNotes.begin(), leftNotes.end());
    std::vector<std::string> kept{".game.plk.tmp" + gone + ".0c0c",
                                  ".game.plk.tmp" + std::to_string(getppid()) + ".0b0b", "game.plk"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(leftOut, kept);
    EXPECT_EQ(leftNotes, (std::vector<std::string>{gone + ".1111111111111111", gone + ".2222222222222222",
                                                   gone + ".3333333333333333", "readme"}));
    EXPECT_EQ(ReadBytes(target), std::vector<uint8_t>({'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
}

namespace {

// The storage as a program of its own at another path (StorageWriter.cpp),
// talked to over a socket.
class StorageProgram {
public:
    explicit StorageProgram(const std::vector<std::string>& arguments) {
        int pair[2];
        // Only the program's end goes through its exec.
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
        fcntl(pair[0], F_SETFD, FD_CLOEXEC);
        std::vector<std::string> all{std::to_string(pair[1])};
        all.insert(all.end(), arguments.begin(), arguments.end());
        m_child = std::make_unique<test::Child>(
            test::StartChild(PL_STORAGE_WRITER, all, test::CurrentEnvironment(), "", pair[1]));
        close(pair[1]);
        m_socket = pair[0];
    }
    ~StorageProgram() {
        if (m_socket >= 0) close(m_socket);
    }
    // Its next byte; 0 when it said nothing in time.
    char Heard() {
        pollfd wait{m_socket, POLLIN, 0};
        char said = 0;
        const int ms = int(std::chrono::milliseconds(test::kPatience).count());
        if (m_socket < 0 || poll(&wait, 1, ms) != 1 || read(m_socket, &said, 1) != 1) return 0;
        return said;
    }
    bool Tell() { return m_socket >= 0 && write(m_socket, "g", 1) == 1; }
    test::Child& Process() { return *m_child; }

private:
    std::unique_ptr<test::Child> m_child;
    int m_socket = -1;
};

std::vector<std::string> EntriesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

std::vector<std::string> HiddenIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string()[0] == '.') names.push_back(entry.path().filename());
    return names;
}

} // namespace

// Two copies of the editor's storage built at two paths (the tests' and a
// program of its own, as one built in another checkout or installed
// elsewhere), one exporting a package or saving a file while the other
// clears what killed writers left, in the folder and from the notes: the
// running writer's temporary and note stay, whichever of the two writes,
// and its file is put in place when it finishes. Once the other program's
// writer is killed, what it left is cleared.
TEST_F(GenericStorageTest, AWriterRunningAnotherProgramIsNeverJudgedGone) {
    const std::string notes = dir / "notes", out = dir / "out";
    ASSERT_TRUE(std::filesystem::create_directories(out));
    const std::string earlier = "earlier";
    enum class By { kProgram, kTests };
    const struct {
        const char* name;
        bool exported; // else saved
        By writer;
        bool killed;
    } rows[] = {
        {"the program exports while the tests clear", true, By::kProgram, false},
        {"the program saves while the tests clear", false, By::kProgram, false},
        {"the tests export while the program clears", true, By::kTests, false},
        {"the tests save while the program clears", false, By::kTests, false},
        {"the program's export killed, then the tests clear", true, By::kProgram, true},
        {"the program's save killed, then the tests clear", false, By::kProgram, true},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string target = out + "/file" + std::to_string(++n) + (row.exported ? ".plk" : ".pls");
        ASSERT_TRUE(WriteBytes(target, earlier.data(), earlier.size()));
        // The other side clears the folder and the notes, as an editor
        // opening a project there does; how many it removed.
        const auto clear = [&](By by) -> int {
            if (by == By::kTests) {
                SetWriteNotesFolder(notes.c_str());
                const size_t removed = RemoveLeftoverTemporaries(out.c_str()) + RemoveNotedTemporaries();
                SetWriteNotesFolder(nullptr);
                return int(removed);
            }
            StorageProgram program({"clear", out, notes});
            const char said = program.Heard();
            EXPECT_TRUE(program.Process().EndsWithin(test::kPatience));
            return said;
        };
        if (row.writer == By::kProgram) {
            StorageProgram program(row.exported ? std::vector<std::string>{"export", target, notes}
                                                : std::vector<std::string>{"save", target});
            ASSERT_EQ(program.Heard(), 'r') << "the program did not write";
            ASSERT_EQ(HiddenIn(out).size(), 1u);
            if (row.exported) {
                ASSERT_EQ(std::filesystem::exists(notes) ? EntriesIn(notes).size() : 0u, 1u) << "the program's note";
            }
            if (row.killed) {
                program.Process().Signal(SIGKILL);
                ASSERT_TRUE(program.Process().EndsWithin(test::kPatience));
                EXPECT_EQ(clear(By::kTests), 1);
            } else {
                EXPECT_EQ(clear(By::kTests), 0) << "a running writer's temporary was removed";
                EXPECT_EQ(HiddenIn(out).size(), 1u);
                ASSERT_TRUE(program.Tell());
                EXPECT_EQ(program.Heard(), 'y') << "the program's file was not put in place";
            }
        } else {
            std::vector<uint8_t> bytes(256 * 1024, 'n');
            SetWriteNotesFolder(notes.c_str());
            if (row.exported) {
                Handle<PackageStorage> package = NewObject<PackageStorage>(0);
                ASSERT_TRUE(package->OpenWrite(target.c_str()) && package->WriteFile("a.png", bytes.data(), bytes.size()));
                SetWriteNotesFolder(nullptr);
                EXPECT_EQ(clear(By::kProgram), 0) << "a running writer's temporary was removed";
                EXPECT_EQ(EntriesIn(notes).size(), 1u) << "the running export's note";
                ASSERT_TRUE(package->WriteFile("project.plp", bytes.data(), 10));
                package->Finish();
                EXPECT_EQ(package->GetWriteError(), 0);
            } else {
                ReplacingFile file;
                ASSERT_TRUE(file.Open(target.c_str()) && file.Write(bytes.data(), bytes.size() / 2));
                SetWriteNotesFolder(nullptr);
                EXPECT_EQ(clear(By::kProgram), 0) << "a running writer's temporary was removed";
                EXPECT_TRUE(file.Write(bytes.data(), bytes.size() / 2) && file.Commit()) << strerror(file.Error());
            }
        }
        const std::vector<uint8_t> now = ReadBytes(target);
        if (row.killed) {
            EXPECT_EQ(std::string(now.begin(), now.end()), earlier);
        } else {
            EXPECT_GE(now.size(), 256u * 1024) << "the new file in place";
        }
        EXPECT_TRUE(HiddenIn(out).empty()) << HiddenIn(out)[0];
        if (std::filesystem::exists(notes)) {
            EXPECT_TRUE(EntriesIn(notes).empty()) << EntriesIn(notes)[0];
        }
    }
}

// Notes and temporaries an earlier version of the editor wrote held no
// lock: one whose pid runs a program of this one's name may still be
// written, and stays; one whose pid another program took, or no one
// runs, goes. A note that says its writer locked it but is unlocked names
// a writer that ended, whatever now runs under its pid; a locked
// temporary's writer runs, whatever its pid.
TEST_F(GenericStorageTest, WhatAnEarlierVersionWroteIsJudgedByItsPid) {
    const pid_t alike = fork(); // runs this program, as an earlier editor of its name would
    ASSERT_GE(alike, 0);
    if (alike == 0) {
        for (;;) pause();
    }
    test::Child running(alike);
    test::Child other(test::StartAnotherProgram());
    ASSERT_TRUE(other.Started());
    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) _exit(0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);

    const std::string notes = dir / "notes", out = dir / "out";
    ASSERT_TRUE(std::filesystem::create_directories(notes));
    ASSERT_TRUE(std::filesystem::create_directories(out));
    const auto hex = [](const std::string& text) {
        std::string digits;
        for (const unsigned char c : text) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", c);
            digits += two;
        }
        return digits;
    };
    const struct {
        const char* name;
        pid_t pid;
        bool lockedNote; // the note says its writer locked it
        bool kept;
    } notedRows[] = {
        {"an earlier version's note, its pid running this program", alike, false, true},
        {"an earlier version's note, its pid taken by another program", other.Pid(), false, false},
        {"an earlier version's note, its pid ended", ended, false, false},
        {"a note that was locked, its pid running this program now", alike, true, false},
    };
    int n = 0;
    for (const auto& row : notedRows) {
        const std::string target = out + "/noted" + std::to_string(++n) + ".plk";
        const std::string temporary = out + "/.noted" + std::to_string(n) + ".plk.tmp" + std::to_string(row.pid) + ".0a0a";
        ASSERT_TRUE(WriteBytes(temporary, "part", 4));
        const std::string text = target + "\n" + (row.lockedNote ? "locked " + hex(target) + "\n" : "");
        char name[64];
        std::snprintf(name, sizeof name, "/%d.%016x", int(row.pid), n);
        ASSERT_TRUE(WriteBytes(notes + name, text.data(), text.size()));
    }
    // Temporaries beside a project's files, without notes.
    const std::string unlockedAlike = out + "/.Main.pls.tmp" + std::to_string(alike) + ".0b0b";
    const std::string lockedEnded = out + "/.Main.pls.tmp" + std::to_string(ended) + ".0c0c";
    ASSERT_TRUE(WriteBytes(unlockedAlike, "part", 4));
    ASSERT_TRUE(WriteBytes(lockedEnded, "part", 4));
    const int lock = open(lockedEnded.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);

    SetWriteNotesFolder(notes.c_str());
    EXPECT_EQ(RemoveNotedTemporaries() + RemoveLeftoverTemporaries(out.c_str()), 3u);
    SetWriteNotesFolder(nullptr);
    n = 0;
    for (const auto& row : notedRows) {
        SCOPED_TRACE(row.name);
        char name[64];
        std::snprintf(name, sizeof name, "/%d.%016x", int(row.pid), ++n);
        EXPECT_EQ(std::filesystem::exists(notes + name), row.kept);
        EXPECT_EQ(std::filesystem::exists(out + "/.noted" + std::to_string(n) + ".plk.tmp" + std::to_string(row.pid) +
                                          ".0a0a"),
                  row.kept);
    }
    EXPECT_TRUE(std::filesystem::exists(unlockedAlike)) << "an earlier version's save may still run";
    EXPECT_TRUE(std::filesystem::exists(lockedEnded)) << "its writer holds its lock";
    close(lock);
    EXPECT_EQ(RemoveLeftoverTemporaries(out.c_str()), 1u) << "let go of, it is a killed writer's";
    EXPECT_FALSE(std::filesystem::exists(lockedEnded));
}

namespace {
size_t OpenDescriptors() {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) count += !entry.path().empty();
    return count;
}
} // namespace

// Each save and export holds descriptors while it writes (the temporary's
// and the note's, which keep their locks, and the one kept through the
// rename): every outcome lets go of all of them, whether the file was put
// in place, refused, met a full disk, was given up or cancelled by an end
// asked for, and so does the check of the notes folder and the cleanup of
// a killed export's note.
TEST_F(GenericStorageTest, SavesAndExportsOfEveryOutcomeLeaveNoDescriptorOpen) {
    const std::string notes = dir / "notes", file = dir / "a.pls", readOnly = dir / "ro.pls";
    const std::string package = dir / "game.plk";
    ASSERT_TRUE(WriteBytes(readOnly, "x", 1));
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    SetWriteNotesFolder(notes.c_str());
    const std::vector<uint8_t> bytes(1000, 'b');
    const auto exported = [&](const std::function<void(PackageStorage&)>& end) {
        Handle<PackageStorage> writer = NewObject<PackageStorage>(0);
        ASSERT_TRUE(writer->OpenWrite(package.c_str()));
        writer->WriteFile("a", bytes.data(), bytes.size());
        end(*writer);
    };
    const size_t before = OpenDescriptors();
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        EXPECT_TRUE(storage->WriteFile(file.c_str(), "abc", 3));
        EXPECT_FALSE(storage->WriteFile(readOnly.c_str(), "abc", 3));
        EXPECT_TRUE(WritePrivateFile((dir / "settings.conf").c_str(), "k", 1));
        {
            const test::RefusingDisk full(ENOSPC, 1);
            EXPECT_FALSE(storage->WriteFile(file.c_str(), "abc", 3));
        }
        exported([](PackageStorage& writer) {
            writer.Finish();
            EXPECT_EQ(writer.GetWriteError(), 0);
        });
        exported([](PackageStorage& writer) { writer.Abandon(); });
        exported([](PackageStorage& writer) {
            AskProcessEnd();
            writer.Finish();
            ForgetProcessEndForTests();
            EXPECT_EQ(writer.GetWriteError(), ECANCELED);
        });
        {
            const test::RefusingDisk full(ENOSPC, 600, "game.plk");
            exported([](PackageStorage& writer) {
                writer.Finish();
                EXPECT_EQ(writer.GetWriteError(), ENOSPC);
            });
        }
        EXPECT_EQ(CheckWriteNotes(), 0);
        Handle<PackageStorage> killed;
        ASSERT_GT(test::KilledAfter([&] {
                      killed = NewObject<PackageStorage>(0);
                      return killed->OpenWrite(package.c_str()) && killed->WriteFile("a", bytes.data(), bytes.size());
                  }),
                  0);
        EXPECT_EQ(RemoveNotedTemporaries(), 1u);
    }
    EXPECT_EQ(OpenDescriptors(), before);
    SetWriteNotesFolder(nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(notes));
    for (const std::string& name : FolderEntries()) EXPECT_NE(name[0], '.') << "left: " << name;
}

// What a save holds open while it renames its temporary into place (the lock
// kept through the rename, the note's) is never passed to a program started
// meanwhile: every such descriptor closes at an exec.
TEST_F(GenericStorageTest, WhatASaveHoldsThroughItsRenameClosesAtAnExec) {
    static std::vector<std::string> open;
    static std::string folder; // only this test's files: the process may have others (ctest's log)
    folder = std::filesystem::canonical(dir.Path()).string() + "/";
    SetReplaceStepHookForTests([](ReplaceStep step, const char*) {
        if (step != ReplaceStep::kRename) return;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
            if (error || target.rfind(folder, 0) != 0) continue;
            const int fd = std::stoi(entry.path().filename().string());
            const int flags = fcntl(fd, F_GETFD);
            if (flags >= 0 && !(flags & FD_CLOEXEC)) open.push_back(target);
        }
    });
    open.clear();
    SetWriteNotesFolder((dir / "notes").c_str());
    EXPECT_TRUE(storage->WriteFile((dir / "a.pls").c_str(), "abc", 3));
    Handle<PackageStorage> package = NewObject<PackageStorage>(0);
    ASSERT_TRUE(package->OpenWrite((dir / "game.plk").c_str()));
    package->WriteFile("a", "b", 1);
    package->Finish();
    EXPECT_EQ(package->GetWriteError(), 0);
    SetReplaceStepHookForTests(nullptr);
    SetWriteNotesFolder(nullptr);
    EXPECT_TRUE(open.empty()) << open.front();
}

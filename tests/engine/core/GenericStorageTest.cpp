#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <dirent.h>
#include <string>

#include "support/TempDir.h"
#include "engine/core/GenericStorage.h"
#include "engine/core/Handle.h"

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
        _exit(written ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";
    EXPECT_EQ(ReadText(path), "old contents");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"project.plp"});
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

} // namespace

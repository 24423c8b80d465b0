/*
 * Exercises PackageStorage and the tar code beneath it with real files, images in memory, writers
 * killed midway and the installed tar and bsdtar. Each fixture test gets a temporary folder and
 * one package object, whose reader and writer open and close independently. Writing goes
 * OpenWrite, WriteFile, then Finish or Abandon, and the bytes stay in a hidden temporary until
 * Finish puts them at the path. The killed-writer tests follow that temporary through cleanup, by
 * folder or by notes. Later tests patch tar headers by hand and recompute the checksum, so that
 * the chosen field is what the reader judges.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/KilledChild.h"
#include "support/RefusingDisk.h"
#include "support/TempDir.h"
#include "engine/core/Handle.h"
#include "engine/core/PackageStorage.h"
#include "engine/core/tar/Tar.h"

using namespace PL;

namespace {

// Quotes for the shell without escaping, so the text must hold no single quote itself.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The shell's "command -v" exits with 0 when it finds the tool; its output is thrown away and the
// status alone decides.
bool HaveTool(const char* tool) {
    int status = 0;
    RunCommand(std::string("command -v ") + tool + " >/dev/null 2>&1", &status);
    return status == 0;
}

class PackageStorageTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test builds paths on an
    // empty folder name.
    void SetUp() override { ASSERT_FALSE(dir.Path().empty()); }

    // Returns the marker "<failed>" instead of raising a test failure, so a test can also expect a
    // read to fail. The text is copied out before the buffer goes back through FreeStorageBuffer.
    std::string Read(const std::string& name) {
        uint8_t* data = nullptr;
        uint64_t size = 0;
        if (!package->ReadFile(name.c_str(), &data, &size)) return "<failed>";
        std::string text(reinterpret_cast<char*>(data), size);
        FreeStorageBuffer(data);
        return text;
    }
    bool Write(const std::string& name, const std::string& text) {
        return package->WriteFile(name.c_str(), text.data(), text.size());
    }
    // A package of the given files, written in order.
    std::string MakePackage(const std::string& file, const std::vector<std::pair<std::string, std::string>>& files) {
        const std::string path = dir / file;
        // EXPECT and not ASSERT, because GoogleTest's fatal checks return without a value and this
        // function has to return the path.
        EXPECT_TRUE(package->OpenWrite(path.c_str()));
        for (const auto& [name, text] : files) EXPECT_TRUE(Write(name, text)) << name;
        package->Finish();
        // The status is read after Finish, so it also covers the end records and the move to the
        // final path.
        EXPECT_EQ(package->GetLastWriteStatus(), kTarOk);
        return path;
    }

    // Members are destroyed in reverse order, so the package goes first and can still finish an
    // open file while the folder exists.
    TempDir dir;
    Handle<PackageStorage> package = NewObject<PackageStorage>(0);
};

TEST_F(PackageStorageTest, WrittenPackageReadsBackByExactName) {
    const std::string png(700, '\x89');
    const std::string path = MakePackage("game.plk", {{"img.png", png}, {"project.plp", "PLAR..."}});
    EXPECT_FALSE(package->IsOpenForWriting());
    package->Finish(); // a second Finish does nothing
    // Header 512, 700 bytes padded to 1024, header 512, 7 bytes padded to 512, and 1024 of end
    // records: 3584 in all.
    EXPECT_EQ(ReadBytes(path).size(), 512u + 1024 + 512 + 512 + 1024);

    ASSERT_TRUE(package->OpenRead(("file://" + path).c_str()));
    EXPECT_TRUE(package->IsOpenForReading());
    EXPECT_EQ(Read("img.png"), png);
    EXPECT_EQ(Read("project.plp"), "PLAR...");
    EXPECT_TRUE(package->Exists("project.plp"));
    EXPECT_FALSE(package->Exists("Project.plp"));
    EXPECT_EQ(Read("Project.plp"), "<failed>");
    EXPECT_EQ(Read("./img.png"), "<failed>");

    // The cache operations go through the package.
    package->Load("img.png");
    uint8_t* data = nullptr;
    uint64_t size = 0;
    // Unlike the buffer from ReadFile, this one is not handed to FreeStorageBuffer; the entry is
    // let go through Unload below.
    ASSERT_TRUE(package->GetCached("img.png", &data, &size));
    EXPECT_EQ(size, png.size());
    package->Unload("img.png", true);
}

// Every operation on a package that is not open must fail with a result and not crash, and Finish
// without a writer is allowed. A failed OpenWrite also has to leave the writer closed.
TEST_F(PackageStorageTest, ClosedReaderOrWriterGivesFalse) {
    EXPECT_FALSE(package->IsOpenForReading());
    EXPECT_FALSE(package->IsOpenForWriting());
    EXPECT_FALSE(Write("a", "x"));
    EXPECT_EQ(package->GetLastWriteStatus(), kTarNotOpen);
    EXPECT_FALSE(package->Exists("a"));
    EXPECT_EQ(Read("a"), "<failed>");
    package->Finish();
    EXPECT_FALSE(package->OpenRead((dir / "missing.plk").c_str()));
    EXPECT_FALSE(package->OpenRead(dir.Path().c_str())); // a folder
    EXPECT_FALSE(package->OpenWrite((dir / "no/such/dir.plk").c_str()));
    EXPECT_FALSE(package->IsOpenForWriting());
}

TEST_F(PackageStorageTest, NonTarBytesFailAndLeaveTheReaderClosed) {
    // A good package is opened first, so the checks after the failure show that the failed open
    // closed it and did not leave its entries readable.
    const std::string first = MakePackage("first.plk", {{"a", "1"}});
    ASSERT_TRUE(package->OpenRead(first.c_str()));
    // A fixed pattern of four 512-byte blocks. It starts with 3, 10, 17, so the first block is not
    // zeros and cannot pass for an end record.
    std::vector<uint8_t> junk(2048);
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 7 + 3);
    EXPECT_FALSE(package->OpenReadMemory(junk.data(), junk.size()));
    EXPECT_FALSE(package->IsOpenForReading());
    EXPECT_FALSE(package->Exists("a"));
    // Ten bytes are less than one 512-byte header, and the next call gives no bytes at all.
    EXPECT_FALSE(package->OpenReadMemory(junk.data(), 10));
    EXPECT_FALSE(package->OpenReadMemory(nullptr, 0));

    TarReader tar;
    const std::vector<uint8_t> bytes = ReadBytes(first);
    // Only the mode differs between these two calls: "w" is refused for an image in memory and
    // "rb" is accepted.
    EXPECT_EQ(TarOpenMemory(tar, bytes.data(), bytes.size(), "w"), kTarOpenFail);
    EXPECT_EQ(TarOpenMemory(tar, bytes.data(), bytes.size(), "rb"), kTarOk);
    // The same package object opens again after its failures, so a failed open leaves nothing
    // behind that blocks the next one.
    ASSERT_TRUE(package->OpenReadMemory(bytes.data(), bytes.size()));
    EXPECT_EQ(Read("a"), "1");
}

TEST_F(PackageStorageTest, ReadsOnePackageWhileWritingAnother) {
    const std::string source = MakePackage("src.plk", {{"scene.pls", "scene"}, {"project.plp", "proj"}});
    ASSERT_TRUE(package->OpenRead(source.c_str()));
    const std::string out = dir / "out.plk";
    ASSERT_TRUE(package->OpenWrite(out.c_str()));
    // Read still takes from the source here while Write appends to the new package; opening the
    // writer must not disturb the reader.
    for (const char* name : {"scene.pls", "project.plp"}) ASSERT_TRUE(Write(std::string("copy/") + name, Read(name)));
    package->Finish();
    ASSERT_TRUE(package->OpenRead(out.c_str()));
    EXPECT_EQ(Read("copy/scene.pls"), "scene");
    EXPECT_EQ(Read("copy/project.plp"), "proj");
}

TEST_F(PackageStorageTest, OpenWriteFinishesThePackageBeingWritten) {
    const std::string first = dir / "first.plk";
    ASSERT_TRUE(package->OpenWrite(first.c_str()));
    ASSERT_TRUE(Write("a", "1"));
    // A second OpenWrite without Finish in between completes the first package, which the next
    // lines open and read while the second is still being written.
    ASSERT_TRUE(package->OpenWrite((dir / "second.plk").c_str()));
    ASSERT_TRUE(package->OpenRead(first.c_str()));
    EXPECT_EQ(Read("a"), "1");
    package.Reset(); // shutdown finishes the second one
    TarReader tar;
    EXPECT_EQ(tar.OpenFile((dir / "second.plk").c_str()), kTarOk);
    // Nothing was written to the second package, yet it opens: a tar of end records alone is valid
    // and has no entries.
    EXPECT_TRUE(tar.GetEntries().empty());
}

// However the writing of a package over an earlier one ends, the path holds
// either the earlier package, byte for byte, or the new one whole: never a
// cut archive (which tar may read as whole). Only a killed writer leaves its
// hidden temporary, which the cleanup of leftovers takes.
TEST_F(PackageStorageTest, APackageStandsAtItsPathOnlyOnceWhole) {
    // The ways a write can end. The two refusals differ in where the disk runs full: inside an
    // entry, or at the closing records when the entries are already out.
    enum class End { kFinished, kAbandoned, kRefusedMidway, kRefusedAtTheEnd, kKilled };
    const struct {
        const char* name;
        End end;
        bool earlier;
    } rows[] = {
        {"finished", End::kFinished, true},
        {"given up", End::kAbandoned, true},
        {"given up, nothing there before", End::kAbandoned, false},
        {"a disk full midway", End::kRefusedMidway, true},
        {"a disk full midway, nothing there before", End::kRefusedMidway, false},
        {"a disk full at the end records", End::kRefusedAtTheEnd, true},
        {"the writer killed", End::kKilled, true},
        {"the writer killed, nothing there before", End::kKilled, false},
    };
    // These bytes are no tar at all; the test just needs to recognise them at the path afterwards.
    const std::string earlier = std::string(3000, 'E');
    const std::string big(4000, 'x');
    auto hidden = [this] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            if (entry.path().filename().string()[0] == '.') names.push_back(entry.path().filename());
        return names;
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A path of its own for each row, because earlier rows leave their package behind and some
        // rows need nothing there at the start.
        const std::string path = dir / ("game" + std::to_string(++n) + ".plk");
        if (row.earlier) {
            ASSERT_TRUE(WriteBytes(path, earlier.data(), earlier.size()));
        }
        const auto write = [&] {
            // Two entries and the project file: 512 + 4096, 512 + 4096, 512 + 512 bytes.
            return package->OpenWrite(path.c_str()) && Write("a.png", big) && Write("b.png", big) &&
                   Write("project.plp", "p");
        };
        if (row.end == End::kKilled) {
            // The write happens in a child process, so this process's package stays closed, as the
            // last check of the row expects.
            ASSERT_GT(test::KilledAfter(write), 0);
        } else if (row.end == End::kRefusedMidway || row.end == End::kRefusedAtTheEnd) {
            // The entries take 4608 + 4608 + 1024 = 10240 bytes, so with that limit the end
            // records are the first to be refused. 6000 lies past the second header, which ends at
            // 5120, and so falls 880 bytes into b.png's data.
            const size_t taken = row.end == End::kRefusedMidway ? 6000 : 10240;
            const test::RefusingDisk full(ENOSPC, taken, "game" + std::to_string(n) + ".plk");
            // The result is ignored: with the larger limit the entries fit and the failure comes
            // at Finish. Finish has to follow in both cases, and the status and the errno must
            // still be there after it.
            write();
            package->Finish();
            EXPECT_EQ(package->GetLastWriteStatus(), kTarWriteFail);
            EXPECT_EQ(package->GetWriteError(), ENOSPC);
        } else {
            ASSERT_TRUE(write());
            // The path is read before the write is ended, when it must still show the earlier
            // bytes, or none where there was no package.
            const std::vector<uint8_t> meanwhile = ReadBytes(path);
            EXPECT_EQ(std::string(meanwhile.begin(), meanwhile.end()), row.earlier ? earlier : "")
                << "nothing at the path while it is written";
            // Exactly one hidden file also shows that the rows before this one left none.
            ASSERT_EQ(hidden().size(), 1u);
            if (row.end == End::kAbandoned) package->Abandon();
            else package->Finish();
        }
        if (row.end == End::kFinished) {
            EXPECT_EQ(package->GetLastWriteStatus(), kTarOk);
            ASSERT_TRUE(package->OpenRead(path.c_str()));
            EXPECT_EQ(Read("b.png"), big);
            EXPECT_EQ(Read("project.plp"), "p");
        } else if (row.earlier) {
            // For every ending but a finished one, the earlier package has to be unchanged.
            const std::vector<uint8_t> bytes = ReadBytes(path);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), earlier);
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
        if (row.end == End::kKilled) {
            EXPECT_EQ(hidden().size(), 1u) << "the killed writer's temporary";
            // The cleanup gets the folder and the extension without a dot, and returns how many
            // files it removed.
            EXPECT_EQ(RemoveLeftoverTemporaries(dir.Path().c_str(), "plk"), 1u);
        }
        // Holds for all endings: finishing, giving up and a refused write clear their own
        // temporary, and a killed writer's has just been removed.
        EXPECT_TRUE(hidden().empty());
        EXPECT_FALSE(package->IsOpenForWriting());
    }
}

// A package name up to the longest a folder holds (255 bytes), cut where a
// character past U+FFFF stands too: the temporary a killed writer leaves
// keeps the package's extension, by which the cleanup of the folder it was
// exported to (outside the project) knows it.
TEST_F(PackageStorageTest, AKilledWriterOfAnyNameLengthLeavesATemporaryTheCleanupTakes) {
    // Adds whole four-byte characters up to 248 bytes, 62 of them. With ".plk" the name has 252
    // bytes, and nearly any cut in it would fall inside a character.
    std::string emoji;
    while (emoji.size() + 4 <= 248) emoji += "\xF0\x9F\x98\x80"; // U+1F600
    // With ".plk" added the names have 8, 240, 241, 251, 255 and 252 bytes. The temporary's name
    // is longer than the package's, so the long ones have to be shortened, and the extension must
    // survive that.
    const std::string bases[] = {"Game", std::string(236, 'g'), std::string(237, 'g'), std::string(247, 'g'),
                                 std::string(251, 'g'), emoji};
    const std::string earlier(1000, 'E');
    for (const std::string& base : bases) {
        const std::string name = base + ".plk";
        SCOPED_TRACE(name.size());
        const std::string path = dir / name;
        ASSERT_TRUE(WriteBytes(path, earlier.data(), earlier.size()));
        // The child writes one entry and is killed without Finish, so the earlier package must
        // still stand at the path.
        ASSERT_GT(test::KilledAfter([&] { return package->OpenWrite(path.c_str()) && Write("a.png", earlier); }), 0);
        EXPECT_EQ(ReadBytes(path), std::vector<uint8_t>(earlier.begin(), earlier.end())) << "the earlier package";
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            if (entry.path().filename().string()[0] == '.') left.push_back(entry.path().filename());
        // Fatal, because the lines below read left[0].
        ASSERT_EQ(left.size(), 1u);
        EXPECT_LE(left[0].size(), 255u);
        EXPECT_EQ(RemoveLeftoverTemporaries(dir.Path().c_str(), "plk"), 1u) << left[0];
        std::filesystem::remove(path);
    }
}

// The hidden files in the folder.
std::vector<std::string> Hidden(const std::string& folder) {
    // The order of a directory listing is unspecified, so callers count the names or use the first
    // when there is just one.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string()[0] == '.') names.push_back(entry.path().filename());
    return names;
}

// Unlike Hidden this lists every name. It throws when the folder is missing, so a test that calls
// it also needs the folder to exist.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

// A folder of its own on another filesystem than the test's folder
// (/dev/shm), removed with what it holds; empty when there is none.
class OtherFilesystemDir {
public:
    explicit OtherFilesystemDir(const std::string& than) {
        // Different device numbers mean different filesystems, between which a file cannot simply
        // be renamed. mkdtemp comes last in the condition, so no folder is made when the check
        // fails, and it writes into the pattern, which is why that is an array.
        struct stat shm {}, here {};
        char pattern[] = "/dev/shm/pltest-XXXXXX";
        if (stat("/dev/shm", &shm) == 0 && stat(than.c_str(), &here) == 0 && shm.st_dev != here.st_dev &&
            mkdtemp(pattern))
            m_path = pattern;
    }
    ~OtherFilesystemDir() {
        // An empty path means no folder was made, so there is nothing to remove.
        if (!m_path.empty()) std::filesystem::remove_all(m_path);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// A package written through a link (relative, or absolute into another
// folder, or onto another filesystem) by a writer killed at several sizes:
// the earlier package the link leads to stays byte for byte, the link stays
// a link, and the temporary stands beside the package, where no folder
// listing of the link's finds it. The noted cleanup removes it and its note,
// also once the writer's pid is taken by a running program of another
// kind; a writer still running keeps both.
TEST_F(PackageStorageTest, AKilledWriterIsFoundAgainWhereverItWrote) {
    const std::string notes = dir / "notes", out = dir / "out", other = dir / "else";
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(other);
    const OtherFilesystemDir shm(dir.Path());
    // The notes folder is not created here. Entries below would throw if it were missing, so
    // opening a package for writing has to create it.
    SetWriteNotesFolder(notes.c_str());
    const std::string earlier(3000, 'E');
    const std::string big(1 << 20, 'x');
    // What has become of the writer when the cleanup runs: dead, dead with its pid in use by
    // another program, or alive.
    enum class Then { kCleared, kPidTaken, kStillRunning };
    const struct {
        const char* name;
        std::string folder;  // the package's
        const char* link;    // the link's text, before the package's name; null: no link
        size_t entries;      // of 1 MiB each, written before the kill
        Then then;
    } rows[] = {
        {"no link", other, nullptr, 0, Then::kCleared},
        {"a relative link into another folder", other, "../else/", 1, Then::kCleared},
        {"a relative link into the same folder", out, "", 2, Then::kCleared},
        {"an absolute link into another folder", other, "/", 3, Then::kCleared},
        {"an absolute link onto another filesystem", shm.Path(), "/", 1, Then::kCleared},
        {"a writer whose pid a program of another kind took", other, "../else/", 1, Then::kPidTaken},
        {"a writer still running", other, "/", 1, Then::kStillRunning},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Fails this row but goes on to the others, which need no second filesystem.
        if (row.folder.empty()) {
            ADD_FAILURE() << "no other filesystem at /dev/shm";
            continue;
        }
        const std::string name = "real" + std::to_string(++n) + ".plk", real = row.folder + "/" + name;
        ASSERT_TRUE(WriteBytes(real, earlier.data(), earlier.size()));
        std::string path = real;
        if (row.link) {
            path = out + "/link" + std::to_string(n) + ".plk";
            // "/" stands for an absolute link, whose text is the full path of the package.
            // Otherwise the text is the prefix and the name: the second row makes out/link2.plk
            // lead to "../else/real2.plk", and an empty prefix gives a link within the same
            // folder.
            const std::string text = std::string(row.link) == "/" ? real : row.link + name;
            ASSERT_EQ(symlink(text.c_str(), path.c_str()), 0);
        }
        // Leaves the package open on purpose. With no entries, the writer is killed right after
        // OpenWrite, so the temporary and its note must already exist by then.
        const auto write = [&] {
            if (!package->OpenWrite(path.c_str())) return false;
            for (size_t i = 0; i < row.entries; ++i)
                if (!Write(std::string("e") + std::to_string(i) + ".png", big)) return false;
            return true;
        };
        // A writer still running (killed however the row ends), or one
        // killed once it has written so much.
        pid_t writer = -1;
        std::optional<test::Child> running;
        if (row.then == Then::kStillRunning) {
            // The pipe lets the child say when its entries are written, so the parent does not
            // look at the folder too early.
            int ready[2];
            ASSERT_EQ(pipe(ready), 0);
            writer = fork();
            ASSERT_GE(writer, 0);
            // The child reports and then sleeps with the package open until it is killed. It must
            // not return from here, or it would run the rest of the test as a second process.
            if (writer == 0) {
                close(ready[0]);
                const char said = write() ? 'y' : 'n';
                if (::write(ready[1], &said, 1) != 1) _exit(1);
                for (;;) pause();
            }
            // Handed over before any later check can return from the test, so the child does not
            // outlive a failed row.
            running.emplace(writer);
            // The parent closes its own write end first; otherwise a child that died silently
            // would leave the read below waiting forever instead of seeing the end of the pipe.
            close(ready[1]);
            char said = 0;
            const bool heard = read(ready[0], &said, 1) == 1;
            close(ready[0]);
            ASSERT_TRUE(heard && said == 'y');
        } else {
            writer = test::KilledAfter(write);
            ASSERT_GT(writer, 0);
        }
        EXPECT_EQ(ReadBytes(real), std::vector<uint8_t>(earlier.begin(), earlier.end())) << "the earlier package";
        struct stat st {};
        // lstat looks at the link itself, where stat would follow it to the package.
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), row.link != nullptr) << "the link stays";
        // Checked when the link and the package lie in different folders; in the same folder the
        // temporary rightly stands beside both.
        if (row.link && row.folder != out) {
            EXPECT_TRUE(Hidden(out).empty()) << Hidden(out)[0];
        }
        std::vector<std::string> left = Hidden(row.folder);
        ASSERT_EQ(left.size(), 1u);
        // The name is a dot, the package's real name, ".tmp", the writer's pid and a dot, then a
        // part this test leaves open. It uses the real name, not the link's.
        EXPECT_EQ(left[0].rfind("." + name + ".tmp" + std::to_string(writer) + ".", 0), 0u) << left[0];
        // The entries have reached the file before the kill, so the cleanup is tried on
        // temporaries of up to 3 MiB.
        EXPECT_GE(std::filesystem::file_size(row.folder + "/" + left[0]), row.entries * big.size());
        ASSERT_EQ(Entries(notes).size(), 1u);

        // A pid of -1 stands for no child, for the rows that need no other program.
        test::Child taken(row.then == Then::kPidTaken ? test::StartAnotherProgram() : -1);
        if (row.then == Then::kPidTaken) {
            // As if the writer's pid came to that program: its temporary and
            // note carry that pid.
            ASSERT_TRUE(taken.Started());
            // The trailing dot belongs to the search text, so pid 12 does not match the start of
            // pid 123.
            const std::string from = "tmp" + std::to_string(writer) + ".", to = "tmp" + std::to_string(taken.Pid()) + ".";
            const std::string renamed = left[0].substr(0, left[0].find(from)) + to + left[0].substr(left[0].find(from) + from.size());
            std::filesystem::rename(row.folder + "/" + left[0], row.folder + "/" + renamed);
            // A note's name starts with the writer's pid, up to the first dot. That part is
            // swapped and the rest kept, so that note and temporary name the same pid again.
            const std::string note = Entries(notes)[0];
            std::filesystem::rename(notes + "/" + note,
                                    notes + "/" + std::to_string(taken.Pid()) + note.substr(note.find('.')));
        }
        if (row.then == Then::kStillRunning) {
            // While the writer lives, neither its temporary nor its note may go.
            EXPECT_EQ(RemoveNotedTemporaries(), 0u);
            EXPECT_EQ(Hidden(row.folder).size(), 1u) << "a running writer's stays";
            EXPECT_EQ(Entries(notes).size(), 1u);
            running->Signal(SIGKILL);
            // The cleanup below counts the writer as gone, so its end has to be waited for after
            // the signal.
            ASSERT_TRUE(running->EndsWithin(std::chrono::minutes(2)));
        }
        EXPECT_EQ(RemoveNotedTemporaries(), 1u);
        EXPECT_TRUE(Hidden(row.folder).empty()) << Hidden(row.folder)[0];
        EXPECT_TRUE(Entries(notes).empty()) << "the note goes with it";
        EXPECT_EQ(ReadBytes(real), std::vector<uint8_t>(earlier.begin(), earlier.end()));
    }

    // A package that is finished or given up leaves no note; one whose note
    // cannot be written is written all the same, and says so.
    MakePackage("whole.plk", {{"a.png", "a"}});
    ASSERT_TRUE(package->OpenWrite((dir / "given-up.plk").c_str()));
    // A single note also shows that the finished whole.plk left none behind.
    EXPECT_EQ(Entries(notes).size(), 1u);
    EXPECT_EQ(package->GetNoteError(), 0);
    package->Abandon();
    EXPECT_TRUE(Entries(notes).empty());
    // whole.plk is a file, so no folder can exist beneath it, and writing the note fails with
    // ENOTDIR. MakePackage still expects every step of the package itself to succeed.
    SetWriteNotesFolder((dir / "whole.plk/notes").c_str());
    MakePackage("unnoted.plk", {{"a.png", "a"}});
    EXPECT_EQ(package->GetNoteError(), ENOTDIR);
    // The notes folder is set through a free function and not on the package, so it is cleared for
    // the tests that follow.
    SetWriteNotesFolder(nullptr);
}

// A killed export's note names a folder that is gone at the next look (a
// removable disk not mounted, the package reached through a link onto it):
// the note stays, and the temporary is removed once the folder is back.
TEST_F(PackageStorageTest, ANoteIsKeptUntilItsFolderCanBeLookedIn) {
    const std::string notes = dir / "notes", out = dir / "out";
    std::filesystem::create_directories(out);
    const OtherFilesystemDir disk(dir.Path());
    ASSERT_FALSE(disk.Path().empty()) << "no other filesystem at /dev/shm";
    // Both names are on the same filesystem, so one rename makes the folder vanish and another
    // brings it back with its contents.
    const std::string games = disk.Path() + "/games", away = disk.Path() + "/away";
    std::filesystem::create_directories(games);
    const std::string real = games + "/real.plk", link = out + "/game.plk";
    const std::string earlier(3000, 'E');
    ASSERT_TRUE(WriteBytes(real, earlier.data(), earlier.size()));
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    SetWriteNotesFolder(notes.c_str());
    const pid_t writer = test::KilledAfter(
        [&] { return package->OpenWrite(link.c_str()) && Write("a.png", std::string(1 << 20, 'x')); });
    ASSERT_GT(writer, 0);
    ASSERT_EQ(Hidden(games).size(), 1u);

    std::filesystem::rename(games, away); // the disk not mounted
    // Nothing can be removed while the folder is away. Dropping the note at this point would lose
    // the one record of where the temporary stands.
    EXPECT_EQ(RemoveNotedTemporaries(), 0u);
    EXPECT_EQ(Entries(notes).size(), 1u) << "the note is kept while its folder is gone";
    std::filesystem::rename(away, games);
    // With the folder back, the kept note leads to the temporary, and both go in one call.
    EXPECT_EQ(RemoveNotedTemporaries(), 1u);
    EXPECT_TRUE(Hidden(games).empty()) << Hidden(games)[0];
    EXPECT_TRUE(Entries(notes).empty());
    EXPECT_EQ(ReadBytes(real), std::vector<uint8_t>(earlier.begin(), earlier.end()));
    SetWriteNotesFolder(nullptr);
}

// Any path an export may write reads back whole from its note: a line
// break in the package's name or its folder's (one that reads like the
// note's own second line too), a tab, spaces, a name of the longest length.
// A killed writer's temporary is found through it, and the note goes.
TEST_F(PackageStorageTest, APackagePathOfAnyBytesIsFoundAgainFromItsNote) {
    const std::string notes = dir / "notes";
    SetWriteNotesFolder(notes.c_str());
    const std::string earlier(3000, 'E');
    // These names attack the note's text form: line breaks at different places, one of them
    // followed by text shaped like a line of the note, and a name of 251 + 4 = 255 bytes.
    const struct {
        const char* name;
        std::string folder, file;
    } rows[] = {
        {"a line break in the name", "out", "line\none.plk"},
        {"a line break in the folder's name", "out\n2", "game.plk"},
        {"a line break ending the name", "out", "game.plk\n"},
        {"a line that reads as the note's own", "out", "x\nlocked 2f.plk"},
        {"a tab", "out", "tab\there.plk"},
        {"spaces", "with spaces", "my game .plk"},
        {"the longest name", "out", std::string(251, 'g') + ".plk"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Several rows share a folder. That works because each row ends with its temporary and
        // note removed, so the counts of one start afresh.
        const std::string folder = dir / row.folder, path = folder + "/" + row.file;
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(WriteBytes(path, earlier.data(), earlier.size()));
        const pid_t writer =
            test::KilledAfter([&] { return package->OpenWrite(path.c_str()) && Write("a.png", std::string(4096, 'x')); });
        ASSERT_GT(writer, 0);
        // One temporary and one note must exist before the cleanup, or its result would say
        // nothing about this path.
        ASSERT_EQ(Hidden(folder).size(), 1u);
        ASSERT_EQ(Entries(notes).size(), 1u);
        EXPECT_EQ(RemoveNotedTemporaries(), 1u);
        EXPECT_TRUE(Hidden(folder).empty()) << Hidden(folder)[0];
        EXPECT_TRUE(Entries(notes).empty()) << "the note goes with it";
        EXPECT_EQ(ReadBytes(path), std::vector<uint8_t>(earlier.begin(), earlier.end()));
    }
    SetWriteNotesFolder(nullptr);
}

// ---- the name rule ----

std::string NameOfLength(size_t length, size_t slashAt) {
    // The letters run from a to z over and over, so a byte lost or moved in a long name shows.
    // slashAt replaces one of them; npos leaves the name without a slash.
    std::string name(length, 'n');
    for (size_t i = 0; i < length; ++i) name[i] = static_cast<char>('a' + i % 26);
    if (slashAt != std::string::npos) name[slashAt] = '/';
    return name;
}

TEST_F(PackageStorageTest, NameTableWithOracles) {
    constexpr size_t kNone = std::string::npos;
    struct Case {
        size_t length;
        size_t slashAt;
        TarStatus expected;
    };
    // A ustar header has 100 bytes for the name and 155 for a prefix, and the slash between them
    // is not stored. So 155 + 1 + 100 = 256 is the longest name, 257 with the same slash leaves
    // 101 for the name field, and 120 bytes without a slash cannot be split.
    const Case cases[] = {
        {99, kNone, kTarOk},          {100, kNone, kTarOk},           {101, 40, kTarOk},
        {150, 60, kTarOk},            {256, 155, kTarOk},             {120, kNone, kTarNameTooLong},
        {257, 155, kTarNameTooLong},  {160, 157, kTarNameTooLong}, // prefix would be 157 bytes
        {101, 0, kTarNameTooLong}, // only a leading '/': nothing to put in the prefix
    };
    const std::string path = dir / "names.plk";
    ASSERT_TRUE(package->OpenWrite(path.c_str()));
    std::vector<std::string> written;
    for (const Case& c : cases) {
        const std::string name = NameOfLength(c.length, c.slashAt);
        const std::string text = "data of " + std::to_string(c.length);
        // A refused name fails that one call and sets the status. The package stays usable, as the
        // successful Finish after the loop shows.
        EXPECT_EQ(package->WriteFile(name.c_str(), text.data(), text.size()), c.expected == kTarOk) << c.length;
        EXPECT_EQ(package->GetLastWriteStatus(), c.expected) << c.length;
        if (c.expected == kTarOk) written.push_back(name);
    }
    package->Finish();
    ASSERT_EQ(package->GetLastWriteStatus(), kTarOk);

    ASSERT_TRUE(package->OpenRead(path.c_str()));
    // Only the accepted names became entries, in the order written; a refused one leaves no header
    // behind.
    ASSERT_EQ(package->GetReader().GetEntries().size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(package->GetReader().GetEntries()[i].name, written[i]);
        EXPECT_EQ(Read(written[i]), "data of " + std::to_string(written[i].size()));
    }
    // The exactly-100-byte name fills its field with no NUL.
    const std::vector<uint8_t> bytes = ReadBytes(path);
    // The first entry takes one header block and one data block, so the second header, with the
    // 100-byte name, starts at byte 1024.
    EXPECT_EQ(std::memcmp(bytes.data() + 512 * 2, written[1].data(), 100), 0);
    EXPECT_EQ(bytes[512 * 2 + 100], '0'); // the mode field follows at once

    for (const char* tool : {"tar", "bsdtar"}) {
        // GTEST_SKIP returns from the whole test, so a missing tool also ends the checks for those
        // after it in the list.
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
        int status = 0;
        const std::string listing = RunCommand(std::string(tool) + " -tf " + Quote(path), &status);
        EXPECT_EQ(status, 0) << tool;
        std::string expected;
        for (const std::string& name : written) expected += name + "\n";
        EXPECT_EQ(listing, expected) << tool;
        for (const std::string& name : written) {
            // The options extract one member to standard output, so nothing is unpacked on disk.
            const std::string contents = RunCommand(std::string(tool) + " -xOf " + Quote(path) + " " + Quote(name));
            EXPECT_EQ(contents, "data of " + std::to_string(name.size())) << tool << " " << name.size();
        }
    }
}

TEST_F(PackageStorageTest, OraclesListOurEntriesWithSizesAndTheSameFilesGiveTheSameBytes) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"images/b\xC3\xA9" "b\xC3\xA9.png", std::string(1300, 'x')}, {"empty.txt", ""}, {"project.plp", "p"}};
    const std::string a = MakePackage("a.plk", files);
    const std::string b = MakePackage("b.plk", files);
    // Equal bytes need headers with nothing in them that differs from one writing to the next.
    EXPECT_EQ(ReadBytes(a), ReadBytes(b));

    for (const char* tool : {"tar", "bsdtar"}) {
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
        int status = 0;
        const std::string listing = RunCommand(std::string(tool) + " -tvf " + Quote(a), &status);
        EXPECT_EQ(status, 0) << tool;
        // The search for a name starts where the last one ended, so the entries also have to be
        // listed in the order written.
        size_t at = 0;
        for (const auto& [name, text] : files) {
            const size_t line = listing.find(name, at);
            ASSERT_NE(line, std::string::npos) << tool << " lacks " << name << " after " << at << ":\n" << listing;
            const size_t start = listing.rfind('\n', line) == std::string::npos ? 0 : listing.rfind('\n', line);
            // Built by appending: GCC at -O3 takes " " + a number's text for an overlapping copy.
            std::string size = " ";
            // The spaces on both sides keep the size 0 of empty.txt from matching inside a longer
            // number.
            size += std::to_string(text.size());
            size += ' ';
            EXPECT_NE(listing.substr(start, line - start).find(size), std::string::npos)
                << tool << ": " << listing;
            at = line + name.size();
            EXPECT_EQ(RunCommand(std::string(tool) + " -xOf " + Quote(a) + " " + Quote(name)), text) << tool;
        }
    }
}

TEST_F(PackageStorageTest, ReadsPackagesMadeByGnuTar) {
    if (!HaveTool("tar")) GTEST_SKIP() << "GNU tar is not installed";
    const std::string src = dir / "src";
    // A 150-byte path needs the prefix field.
    std::string deep = "d";
    while (deep.size() < 120) deep += "/ffffffffff";
    // The loop stops at 122 bytes; cut to 120, and with a slash and 29 letters, that makes 150.
    // The split fits the header: 120 bytes of prefix and 29 of name.
    const std::string file = deep.substr(0, 120) + "/" + std::string(150 - 121, 'z');
    ASSERT_EQ(file.size(), 150u);
    ASSERT_EQ(std::system(("mkdir -p " + Quote(src + "/" + file.substr(0, file.rfind('/')))).c_str()), 0);
    ASSERT_TRUE(WriteBytes(src + "/" + file, "deep", 4));
    ASSERT_TRUE(WriteBytes(src + "/project.plp", "project", 7));
    ASSERT_TRUE(WriteBytes(src + "/dup", "first", 5));
    const std::string made = dir / "made.tar";
    int status = 0;
    RunCommand("cd " + Quote(src) + " && tar --format=ustar -cf " + Quote(made) + " project.plp d dup 2>&1", &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(WriteBytes(src + "/dup", "second!", 7));
    // Appends a second entry with the same name to the archive, so two versions of dup stand in it
    // one after the other.
    RunCommand("cd " + Quote(src) + " && tar --format=ustar -rf " + Quote(made) + " dup 2>&1", &status);
    ASSERT_EQ(status, 0);

    ASSERT_TRUE(package->OpenRead(made.c_str()));
    EXPECT_EQ(Read("project.plp"), "project");
    EXPECT_EQ(Read(file), "deep");
    EXPECT_EQ(Read("dup"), "first"); // the first of two entries wins
    EXPECT_FALSE(package->Exists("d")); // folders are stepped over
    EXPECT_FALSE(package->Exists("d/"));
    for (const TarEntry& e : package->GetReader().GetEntries()) EXPECT_NE(e.name.back(), '/');
}

// ---- damaged packages ----

std::vector<uint8_t> PackageImage(const std::vector<std::pair<std::string, std::string>>& files) {
    // Builds a whole package in memory. Finish is needed before the return, since it adds the end
    // records.
    std::vector<uint8_t> out;
    TarWriter writer;
    writer.OpenMemory(&out);
    for (const auto& [name, text] : files) writer.WriteEntry(name, text.data(), text.size());
    writer.Finish();
    return out;
}

// Overwrites the 11 octal digits at offset 124 of the header. The checksum at 148 is summed with
// its own 8 bytes taken as spaces, then stored as six digits, a NUL and a space, so the reader
// gets past the sum and judges the size.
void SetSizeField(std::vector<uint8_t>& image, size_t header, const char* octal11) {
    std::memcpy(image.data() + header + 124, octal11, 11);
    // Re-sum so only the size is wrong.
    std::memset(image.data() + header + 148, ' ', 8);
    unsigned sum = 0;
    for (size_t i = 0; i < 512; ++i) sum += image[header + i];
    std::snprintf(reinterpret_cast<char*>(image.data() + header + 148), 8, "%06o", sum);
    image[header + 155] = ' ';
}

TEST_F(PackageStorageTest, DamagedPackagesFailToOpenAndLeaveTheReaderClosed) {
    const std::vector<uint8_t> good = PackageImage({{"a.txt", "hello"}, {"b.txt", std::string(600, 'b')}});
    // Opens a good package first, so the first damaged one also has to close a reader that was
    // open.
    ASSERT_TRUE(package->OpenReadMemory(good.data(), good.size()));

    struct Case {
        const char* what;
        std::vector<uint8_t> image;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> img = good;
        // Octal 30000000000 is 3 * 8^10, which is 3 * 2^30 bytes, far more than the image holds.
        SetSizeField(img, 0, "30000000000"); // 3 GiB
        cases.push_back({"claims 3 GiB", img});
    }
    // b.txt's header starts at 1024 and its data at 1536, so this cut at 1636 leaves 100 of its
    // 600 bytes. The next one, at 1024, ends cleanly after a.txt but lacks the end records.
    cases.push_back({"cut mid-entry", std::vector<uint8_t>(good.begin(), good.begin() + 512 * 3 + 100)});
    cases.push_back({"cut after an entry, no end records", std::vector<uint8_t>(good.begin(), good.begin() + 1024)});
    {
        std::vector<uint8_t> img = good;
        img[512 + 3] ^= 1; // the second header's name
        // Byte 1027 lies in the name of b.txt's header, so that header no longer fits its
        // checksum.
        img[512 * 2 + 3] ^= 1;
        cases.push_back({"bad checksum", img});
    }
    {
        std::vector<uint8_t> img = good;
        img[148] = 'x';
        cases.push_back({"checksum not a number", img});
    }
    for (const Case& c : cases) {
        // Each image is tried from memory and from a file, as both ways of opening must refuse it
        // and leave the reader closed.
        EXPECT_FALSE(package->OpenReadMemory(c.image.data(), c.image.size())) << c.what;
        EXPECT_FALSE(package->IsOpenForReading()) << c.what;
        EXPECT_FALSE(package->Exists("a.txt")) << c.what;
        const std::string path = dir / "damaged.plk";
        ASSERT_TRUE(WriteBytes(path, c.image.data(), c.image.size()));
        EXPECT_FALSE(package->OpenRead(path.c_str())) << c.what;
        EXPECT_FALSE(package->IsOpenForReading()) << c.what;
    }
}

TEST_F(PackageStorageTest, ChecksumOverSignedBytesIsAccepted) {
    std::vector<uint8_t> img = PackageImage({{"caf\xC3\xA9.txt", "ok"}});
    int sum = 0;
    // Some tar programs sum the header as signed bytes. Here 0xC3 counts as -61 instead of 195, so
    // with the two bytes of the accented letter the sum is 512 lower than the unsigned one.
    for (size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<signed char>(img[i]);
    char field[8];
    std::snprintf(field, sizeof field, "%06o", static_cast<unsigned>(sum));
    // Copies the six digits and their NUL; the last byte of the field stays as the writer left it.
    std::memcpy(img.data() + 148, field, 7);
    ASSERT_TRUE(package->OpenReadMemory(img.data(), img.size()));
    EXPECT_EQ(Read("caf\xC3\xA9.txt"), "ok");
}

TEST_F(PackageStorageTest, EntriesOfTwoGiBOrMoreAreNotRead) {
    // A sparse package whose one entry is 2 GiB + 1 bytes: well-formed, but
    // too large to hand out.
    std::vector<uint8_t> head = PackageImage({{"big.bin", "x"}});
    // Keeps the header alone; the data and the end records come from extending the file below.
    head.resize(512);
    SetSizeField(head, 0, "20000000001");
    const std::string path = dir / "big.plk";
    ASSERT_TRUE(WriteBytes(path, head.data(), head.size()));
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    // Octal 20000000001 is 2^31 + 1, and the one byte past 2 GiB takes a whole padded block of
    // 512.
    const off_t dataEnd = 512 + (off_t{1} << 31) + 512; // padded
    // Growing the file fills it with zeros without storing them, which gives both the data and the
    // 1024 zero bytes that end the package.
    ASSERT_EQ(ftruncate(fileno(f), dataEnd + 1024), 0);
    std::fclose(f);
    ASSERT_TRUE(package->OpenRead(path.c_str()));
    EXPECT_TRUE(package->Exists("big.bin"));
    uint8_t* data = nullptr;
    uint64_t size = 0;
    // The entry is known to Exists but its data is refused, and the caller's pointer must stay
    // null so that there is nothing to free.
    EXPECT_FALSE(package->ReadFile("big.bin", &data, &size));
    EXPECT_EQ(data, nullptr);
}

} // namespace

// ---- long names ----

// A header of the given type with its data, padded; the checksum re-summed.
void AppendTyped(std::vector<uint8_t>& out, const std::string& name, char type, const std::string& data) {
    // The type byte at 156 is changed after the header is made, so the checksum has to be summed
    // again or the reader would refuse the header for that alone.
    uint8_t header[512];
    ASSERT_EQ(TarMakeHeader(name, data.size(), header), kTarOk);
    header[156] = static_cast<uint8_t>(type);
    std::memset(header + 148, ' ', 8);
    unsigned sum = 0;
    for (uint8_t b : header) sum += b;
    std::snprintf(reinterpret_cast<char*>(header + 148), 8, "%06o", sum);
    header[155] = ' ';
    out.insert(out.end(), header, header + 512);
    out.insert(out.end(), data.begin(), data.end());
    // Pads to a full block: 600 bytes get 424 more. The outer remainder keeps a length that
    // already fits, or no data, from gaining an extra block.
    out.resize(out.size() + (512 - data.size() % 512) % 512, 0);
}

// Two zero blocks of 512 bytes mark the end of a tar.
void AppendEnd(std::vector<uint8_t>& out) { out.resize(out.size() + 1024, 0); }

std::string PaxRecord(const std::string& key, const std::string& value) {
    const std::string body = " " + key + "=" + value + "\n";
    // A pax record's length counts its own digits, so it is searched for. For path=ab the body has
    // 9 bytes: 10 does not fit, since two digits make 11, and 11 does, giving "11 path=ab" and a
    // newline.
    size_t length = body.size() + 1;
    while (std::to_string(length).size() + body.size() != length) ++length;
    return std::to_string(length) + body;
}

TEST_F(PackageStorageTest, LongNamesFromGnuTarAndBsdtarKeepTheirFullPaths) {
    // Two 150-byte names that share their first 100 bytes, with no '/' to
    // split at: only a long-name header can hold them.
    const std::string stem(130, 'n');
    // The shared stem alone is longer than the 100-byte name field, so a reader that took names
    // from that field would see both files under the same one.
    const std::string first = stem + "_first_image.png", second = stem + "_other_image.png";
    const std::string src = dir / "src";
    ASSERT_EQ(std::system(("mkdir -p " + Quote(src)).c_str()), 0);
    ASSERT_TRUE(WriteBytes(src + "/" + first, "one", 3));
    ASSERT_TRUE(WriteBytes(src + "/" + second, "two", 3));
    ASSERT_TRUE(WriteBytes(src + "/short.txt", "short", 5));
    struct Tool {
        const char* tool;
        const char* options;
    };
    const Tool tools[] = {{"tar", "--format=gnu"}, {"tar", "--format=pax"}, {"tar", ""}, {"bsdtar", "--format=pax"},
                          {"bsdtar", "--format=gnutar"}};
    for (const Tool& t : tools) {
        SCOPED_TRACE(std::string(t.tool) + " " + t.options);
        if (!HaveTool(t.tool)) GTEST_SKIP() << t.tool << " is not installed";
        const std::string made = dir / "made.tar";
        int status = 0;
        // The old archive is removed first, so each tool and format starts a new one.
        RunCommand("rm -f " + Quote(made) + " && cd " + Quote(src) + " && " + t.tool + " " + t.options + " -cf " +
                       Quote(made) + " short.txt " + Quote(first) + " " + Quote(second) + " 2>&1",
                   &status);
        ASSERT_EQ(status, 0);
        ASSERT_TRUE(package->OpenRead(made.c_str()));
        // The extra headers that carry the long names must not show up as entries of their own.
        ASSERT_EQ(package->GetReader().GetEntries().size(), 3u);
        EXPECT_EQ(Read("short.txt"), "short");
        EXPECT_EQ(Read(first), "one");
        EXPECT_EQ(Read(second), "two");
        // The first 100 bytes are what a cut name field would hold; that must not be a name in the
        // package.
        EXPECT_FALSE(package->Exists(first.substr(0, 100).c_str()));
    }
}

TEST_F(PackageStorageTest, LongNameAndPaxHeadersAppliedOrRefused) {
    const std::string longName = std::string(200, 'p') + "/deep.png";
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> build;
        TarStatus expected;
    };
    // As long as a long name may be. One more letter, in the case after the accepted one, has to
    // be refused.
    const std::string atLimit(kTarMaxLongName, 'a');
    // An 'L' header holds the next entry's name and a NUL; an 'x' header holds pax records. The
    // broken records fail in one respect each: "11 path=ab " and "9 pathab" have correct lengths,
    // so the missing newline and the missing '=' are what is refused.
    const Case cases[] = {
        {"GNU long name", [&](auto& p) { AppendTyped(p, "././@LongLink", 'L', longName + '\0'); AppendTyped(p, "cut", '0', "x"); }, kTarOk },
        {"pax path among other records",
         [&](auto& p) { AppendTyped(p, "PaxHeader/cut", 'x', PaxRecord("mtime", "1.5") + PaxRecord("path", longName) + PaxRecord("uname", "me")); AppendTyped(p, "cut", '0', "x"); },
         kTarOk },
        {"global pax header and long link name are stepped over",
         [&](auto& p) { AppendTyped(p, "g", 'g', PaxRecord("path", "global.png")); AppendTyped(p, "././@LongLink", 'L', longName + '\0'); AppendTyped(p, "k", 'K', "target\0"); AppendTyped(p, "cut", '0', "x"); },
         kTarOk },
        {"long name of exactly the limit", [&](auto& p) { AppendTyped(p, "L", 'L', atLimit + '\0'); AppendTyped(p, "cut", '0', "x"); }, kTarOk },
        {"long name over the limit", [&](auto& p) { AppendTyped(p, "L", 'L', atLimit + "b" + '\0'); AppendTyped(p, "cut", '0', "x"); }, kTarBadLongName },
        {"empty long name", [&](auto& p) { AppendTyped(p, "L", 'L', std::string(1, '\0')); AppendTyped(p, "cut", '0', "x"); }, kTarBadLongName },
        {"long name with no entry after it", [&](auto& p) { AppendTyped(p, "L", 'L', longName + '\0'); }, kTarBadLongName },
        {"pax path with no entry after it", [&](auto& p) { AppendTyped(p, "x", 'x', PaxRecord("path", longName)); }, kTarBadLongName },
        {"pax record longer than its header", [&](auto& p) { AppendTyped(p, "x", 'x', "99 path=a\n"); AppendTyped(p, "cut", '0', "x"); }, kTarBadPaxRecord },
        {"pax record length not a number", [&](auto& p) { AppendTyped(p, "x", 'x', "1x path=a\n"); AppendTyped(p, "cut", '0', "x"); }, kTarBadPaxRecord },
        {"pax record not ended by a newline", [&](auto& p) { AppendTyped(p, "x", 'x', "11 path=ab "); AppendTyped(p, "cut", '0', "x"); }, kTarBadPaxRecord },
        {"pax record without '='", [&](auto& p) { AppendTyped(p, "x", 'x', "9 pathab\n"); AppendTyped(p, "cut", '0', "x"); }, kTarBadPaxRecord },
        {"pax header over its limit", [&](auto& p) { AppendTyped(p, "x", 'x', PaxRecord("comment", std::string(kTarMaxPaxHeader, 'c'))); AppendTyped(p, "cut", '0', "x"); }, kTarBadPaxRecord },
        {"pax path with a NUL", [&](auto& p) { AppendTyped(p, "x", 'x', PaxRecord("path", std::string("a\0b", 3))); AppendTyped(p, "cut", '0', "x"); }, kTarBadLongName },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> image;
        AppendTyped(image, "before.txt", '0', "b");
        // The wording of the descriptions matters: "no entry after it" leaves out the entry that
        // would otherwise follow, and "exactly" below selects atLimit as the expected name.
        // Changing those words changes what is tested.
        c.build(image);
        // Only the end records may follow a header that names nothing.
        if (std::string(c.what).find("no entry after it") == std::string::npos) AppendTyped(image, "after.txt", '0', "a");
        AppendEnd(image);
        TarReader tar;
        EXPECT_EQ(tar.OpenMemory(image.data(), image.size()), c.expected);
        if (c.expected != kTarOk) {
            EXPECT_FALSE(tar.IsOpen());
            continue;
        }
        // The long name goes to the one entry after it; the neighbours keep theirs.
        ASSERT_EQ(tar.GetEntries().size(), 3u);
        EXPECT_EQ(tar.GetEntries()[0].name, "before.txt");
        EXPECT_EQ(tar.GetEntries()[2].name, "after.txt");
        EXPECT_EQ(tar.GetEntries()[1].name, std::string(c.what).find("exactly") != std::string::npos ? atLimit : longName);
        // "cut" is the name in the entry's own header; the long name replaces it and is not added
        // beside it.
        EXPECT_EQ(tar.Find("cut"), nullptr);
    }
    // A long name cut off by the package's end is a truncated package.
    std::vector<uint8_t> cut;
    AppendTyped(cut, "L", 'L', longName + '\0');
    // The long name with its NUL needs 210 bytes of data and 100 are left. The result has to be
    // the truncation status and not the one for a bad long name.
    cut.resize(512 + 100);
    TarReader tar;
    EXPECT_EQ(tar.OpenMemory(cut.data(), cut.size()), kTarTruncated);
}

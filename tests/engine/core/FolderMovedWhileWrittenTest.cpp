// A save's or an export's folder that another program moves, renames, makes
// again or makes unwritable while the file is written, and the words for
// what stops a save or an export before anything is written.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/AnotherUser.h"
#include "support/FolderChange.h"
#include "support/TempDir.h"
#include "engine/core/GenericStorage.h"
#include "engine/core/Handle.h"
#include "engine/core/PackageStorage.h"
#include "engine/core/ProcessEnd.h"

using namespace PL;

namespace {

using test::FolderChange;
using test::WriterEnd;

struct Written {
    bool opened = false;
    int error = 0;
    std::string why, left;
};

// A save (a ReplacingFile) or an export (a package, noted) of the target.
Written WriteIt(bool package, const std::string& target) {
    Written written;
    const std::vector<uint8_t> bytes(64 * 1024, 'n');
    if (package) {
        Handle<PackageStorage> writer = NewObject<PackageStorage>(0);
        written.opened = writer->OpenWrite(target.c_str());
        if (written.opened) {
            writer->WriteFile("a.png", bytes.data(), bytes.size());
            writer->WriteFile("project.plp", "p", 1);
            writer->Finish();
        }
        return {written.opened, writer->GetWriteError(), writer->GetWriteRefusal(), writer->GetLeftTemporary()};
    }
    ReplacingFile file;
    written.opened = file.Open(target.c_str());
    if (written.opened && file.Write(bytes.data(), bytes.size()))
        file.Commit();
    else
        file.Discard();
    return {written.opened, file.Error(), file.WhyRefused(), file.LeftTemporary()};
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}


} // namespace

// The folder of a save or an export moved into another folder, renamed,
// renamed and made again, or made unwritable by another program: after the
// check before anything is written, while it is written, at the check just
// before its rename and between that check and the rename itself; ended by
// the failure that follows, by the end the desktop asks for (an export's)
// or killed. The file never lands in a folder it was not meant for, the
// earlier file stays byte for byte, and the failure says what happened, not
// that the folder is gone when one stands there. A temporary the folder
// still lets go is removed wherever the folder went; one that it keeps (made
// unwritable) is named, with the folder it is in now, and an export's note
// is kept and let go of: the cleanup of a later open, this process's own
// too, removes it once the folder is back and can be written, as it removes
// what a killed writer left.
TEST(FolderMovedWhileWritten, LeavesNothingBehindForGoodAndSaysWhatHappened) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string work = dir / "work";
    ASSERT_TRUE(std::filesystem::create_directory(work));
    // The unwritable folder stops only another user than root.
    std::optional<test::ActingAs> acting;
    if (::geteuid() == 0) {
        const std::optional<test::OtherUser> nobody = test::NobodyUser();
        if (!nobody) GTEST_SKIP() << "root cannot act as another user here";
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
        ASSERT_EQ(::chown(work.c_str(), nobody->uid, nobody->gid), 0);
        acting.emplace(*nobody);
        ASSERT_TRUE(acting->Acting());
    }
    const std::string notes = work + "/notes";
    SetWriteNotesFolder(notes.c_str());
    const std::string moved = "its folder was moved or renamed while it was being written";
    int n = 0;
    for (const bool package : {false, true})
        for (const ReplaceStep step :
             {ReplaceStep::kTemporary, ReplaceStep::kWrite, ReplaceStep::kRename, ReplaceStep::kRenameItself})
            for (const FolderChange change : {FolderChange::kMoved, FolderChange::kRenamed, FolderChange::kMadeAgain,
                                              FolderChange::kMadeUnwritable})
                for (const WriterEnd end : {WriterEnd::kItsOwnFailure, WriterEnd::kAskedToEnd, WriterEnd::kKilled}) {
                    if (end == WriterEnd::kAskedToEnd && !package) continue; // only an export hears it
                    SCOPED_TRACE(std::string(package ? "an export" : "a save") + ", its folder " +
                                 test::ChangeInWords(change) + " " + test::StepInWords(step) + ", " +
                                 test::EndInWords(end));
                    const std::string here = work + "/case" + std::to_string(++n);
                    const std::string folder = here + "/dir", elsewhere = here + "/elsewhere";
                    const std::string name = package ? "game.plk" : "scene.pls", target = folder + "/" + name;
                    ASSERT_TRUE(std::filesystem::create_directories(folder));
                    ASSERT_TRUE(std::filesystem::create_directories(elsewhere));
                    ASSERT_TRUE(WriteBytes(target, "earlier", 7));
                    const std::string meant = std::filesystem::canonical(folder).string() + "/" + name;
                    test::ChangeFolderAt(step, change, end, target, elsewhere);
                    const auto descriptors = [] {
                        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                             std::filesystem::directory_iterator());
                    };
                    const auto before = descriptors();
                    Written written;
                    if (end == WriterEnd::kKilled) {
                        const pid_t child = ::fork();
                        ASSERT_GE(child, 0);
                        if (child == 0) {
                            WriteIt(package, target);
                            _exit(0);
                        }
                        int status = 0;
                        ASSERT_EQ(::waitpid(child, &status, 0), child);
                        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed at the step";
                    } else {
                        written = WriteIt(package, target);
                        EXPECT_TRUE(test::FolderChangeNow().done) << "the step was reached";
                        EXPECT_EQ(descriptors(), before) << "every descriptor let go of";
                    }
                    ForgetProcessEndForTests();

                    // Changed before its temporary was made, the folder makes it or fails it;
                    // a folder made again takes the whole file, as it stands at the path.
                    const bool early = step == ReplaceStep::kTemporary;
                    const bool landed = early && change == FolderChange::kMadeAgain && end == WriterEnd::kItsOwnFailure;
                    const bool cancelled = end == WriterEnd::kAskedToEnd && step != ReplaceStep::kRenameItself &&
                                           !(early && change != FolderChange::kMadeAgain);
                    const bool left =
                        end == WriterEnd::kKilled ? !early : !early && change == FolderChange::kMadeUnwritable;
                    const std::string now = test::FolderNow();
                    if (end != WriterEnd::kKilled) {
                        int error = 0;
                        std::string why;
                        if (landed) {
                        } else if (cancelled) {
                            error = ECANCELED;
                        } else if (early) {
                            error = change == FolderChange::kMadeUnwritable ? EACCES : ENOENT;
                        } else if (change == FolderChange::kMadeUnwritable) {
                            error = EACCES;
                            if (step != ReplaceStep::kRenameItself)
                                why = "writing there is not permitted (Permission denied)";
                        } else {
                            error = ENOENT;
                            why = moved + (change == FolderChange::kMadeAgain
                                               ? ", and another folder now stands in its place"
                                               : "");
                        }
                        EXPECT_EQ(written.opened, !early || change == FolderChange::kMadeAgain);
                        EXPECT_EQ(written.error, error) << std::strerror(written.error);
                        EXPECT_EQ(written.why, why);
                        if (!package && !why.empty()) {
                            EXPECT_EQ(GenericStorage::WriteFailure(target.c_str()), why) << "the save's alert reads it";
                        }
                    }
                    // The folder as it is now: the temporary kept, or nothing.
                    std::vector<std::string> expected{name};
                    std::string temporary;
                    const std::vector<std::string> there = Names(now);
                    for (const std::string& entry : there)
                        if (entry.rfind("." + name + ".tmp", 0) == 0) temporary = entry;
                    if (left) {
                        ASSERT_FALSE(temporary.empty()) << "the temporary the folder keeps";
                        expected.insert(expected.begin(), temporary);
                    }
                    EXPECT_EQ(there, expected);
                    if (end != WriterEnd::kKilled) {
                        const std::string stays =
                            left ? std::filesystem::canonical(now).string() + "/" + temporary : std::string();
                        EXPECT_EQ(written.left, stays);
                        if (!package) {
                            EXPECT_EQ(GenericStorage::LeftTemporary(target.c_str()), stays);
                        }
                    }
                    if (change == FolderChange::kMadeAgain) {
                        EXPECT_EQ(Names(folder), landed ? std::vector<std::string>{name} : std::vector<std::string>{})
                            << "nothing lands in the folder made again but the file made there";
                    }
                    const std::vector<std::string> noted = package ? Names(notes) : std::vector<std::string>{};
                    ASSERT_EQ(noted.size(), package && left ? 1u : 0u);
                    if (!noted.empty()) {
                        const std::vector<uint8_t> note = ReadBytes(notes + "/" + noted[0]);
                        const std::string text(note.begin(), note.end());
                        EXPECT_EQ(text.substr(0, text.find('\n')), meant) << "the note names the package";
                        const int fd = ::open((notes + "/" + noted[0]).c_str(), O_RDONLY | O_CLOEXEC);
                        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the note is let go of";
                        ::close(fd);
                    }

                    // A later open, the folder not back yet, keeps it all: the
                    // note names the folder's path, and so does the walk of the
                    // project the save was in. (A killed writer's note finds the
                    // folder made again in its place, which holds nothing of it.)
                    const auto clear = [&] {
                        return package ? RemoveNotedTemporaries() : RemoveLeftoverTemporaries(folder.c_str());
                    };
                    if (left && !(end == WriterEnd::kKilled && change == FolderChange::kMadeAgain)) {
                        EXPECT_EQ(clear(), 0u);
                        EXPECT_EQ(Names(now).size(), 2u);
                        EXPECT_EQ(package ? Names(notes).size() : 0u, noted.size());
                    }
                    // The folder back, and the next open clears what was left.
                    ASSERT_TRUE(test::PutTheFolderBack());
                    EXPECT_EQ(clear(), left ? 1u : 0u);
                    EXPECT_EQ(Names(folder), std::vector<std::string>{name});
                    EXPECT_EQ(package ? Names(notes) : std::vector<std::string>{}, std::vector<std::string>{});
                    const std::vector<uint8_t> bytes = ReadBytes(target);
                    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "earlier") << "the earlier file";
                }
    SetReplaceStepHookForTests(nullptr);
    SetWriteNotesFolder(nullptr);
}

// What stops a save or an export before anything is written, told by what
// stands in the way: a part of the path that is a regular file, nearest or
// further up, as root too (whom the system's access check refuses to enter
// a file), a folder that is gone, and links that lead round in a loop (to
// the file or to a folder of its path) or on past the 40 followed; through
// a link too. A folder that may not be written keeps its words. The save's
// failure and the package's refusal say the same, and nothing is written.
TEST(FolderMovedWhileWritten, APathUnderAFileOrAMissingFolderIsRefusedForWhatStandsInTheWay) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string notFolder = "a part of its folder's path is not a folder (Not a directory)";
    const std::string gone = "its folder does not exist (No such file or directory)";
    const std::string denied = "writing there is not permitted (Permission denied)";
    const std::optional<test::OtherUser> nobody = test::NobodyUser();
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const std::string work = dir / "work";
    ASSERT_TRUE(std::filesystem::create_directory(work));
    ASSERT_TRUE(WriteBytes(work + "/notes.txt", "notes", 5));
    ASSERT_TRUE(std::filesystem::create_directory(work + "/closed"));
    ASSERT_EQ(::chmod((work + "/closed").c_str(), 0555), 0);
    ASSERT_EQ(::symlink("notes.txt/Game.plk", (work + "/link.plk").c_str()), 0);
    // Links that lead round, or on past the 40 followed, to a file.
    const std::string links = work + "/links";
    ASSERT_TRUE(std::filesystem::create_directory(links));
    ASSERT_EQ(::symlink("round.plk", (links + "/loop.plk").c_str()), 0);
    ASSERT_EQ(::symlink("loop.plk", (links + "/round.plk").c_str()), 0);
    ASSERT_EQ(::symlink("self.plk", (links + "/self.plk").c_str()), 0);
    ASSERT_EQ(::symlink("loop.plk", (links + "/into-loop.plk").c_str()), 0);
    ASSERT_EQ(::symlink("dirloop", (links + "/dirloop").c_str()), 0);
    ASSERT_TRUE(WriteBytes(links + "/end.plk", "end", 3));
    for (int i = 0; i < 41; ++i)
        ASSERT_EQ(::symlink(i == 40 ? "end.plk" : ("long" + std::to_string(i + 1) + ".plk").c_str(),
                            (links + "/long" + std::to_string(i) + ".plk").c_str()),
                  0);
    const std::string loop = "it is a chain of symbolic links that never ends (a loop), not a regular file";
    if (nobody) {
        ASSERT_EQ(::chown(work.c_str(), nobody->uid, nobody->gid), 0);
        ASSERT_EQ(::lchown((work + "/link.plk").c_str(), nobody->uid, nobody->gid), 0);
        ASSERT_EQ(::chown((work + "/closed").c_str(), nobody->uid, nobody->gid), 0);
    }
    const struct {
        std::string path;
        std::string why;
        bool anyUser; // else only one who is not root is refused
    } rows[] = {
        {work + "/notes.txt/Game.plk", notFolder, true},
        {work + "/notes.txt/deeper/Game.plk", notFolder, true},
        {work + "/link.plk", notFolder, true},
        {work + "/gone/Game.plk", gone, true},
        {work + "/gone/deeper/Game.plk", gone, true},
        {work + "/closed/Game.plk", denied, false},
        {links + "/loop.plk", loop, true},
        {links + "/self.plk", loop, true},
        {links + "/into-loop.plk", loop, true},
        {links + "/long0.plk", "it is a chain of more than 40 symbolic links, not a regular file", true},
        {links + "/dirloop/Game.plk",
         "its path leads through a chain of symbolic links that never ends (Too many levels of symbolic links)", true},
    };
    SetWriteNotesFolder((work + "/notes").c_str());
    for (const bool asRoot : {true, false}) {
        if (asRoot && ::geteuid() != 0) continue;
        if (!asRoot && ::geteuid() == 0 && !nobody) continue;
        std::optional<test::ActingAs> acting;
        if (!asRoot && ::geteuid() == 0) acting.emplace(*nobody);
        for (const auto& row : rows) {
            if (asRoot && !row.anyUser) continue;
            for (const bool package : {false, true}) {
                SCOPED_TRACE(row.path + (package ? ", an export" : ", a save") + (asRoot ? ", as root" : ""));
                const std::vector<std::string> before = Names(work), linked = Names(links);
                EXPECT_EQ(GenericStorage::ReplaceRefusal(row.path.c_str()), row.why);
                if (package) {
                    Handle<PackageStorage> writer = NewObject<PackageStorage>(0);
                    EXPECT_FALSE(writer->OpenWrite(row.path.c_str()));
                    EXPECT_EQ(writer->GetWriteRefusal(), row.why);
                } else {
                    Handle<GenericStorage> storage = NewObject<GenericStorage>(0);
                    EXPECT_FALSE(storage->WriteFile(row.path.c_str(), "new", 3));
                    EXPECT_EQ(GenericStorage::WriteFailure(row.path.c_str()), row.why);
                }
                EXPECT_EQ(Names(work), before) << "nothing written, the notes folder neither";
                EXPECT_EQ(Names(links), linked);
            }
        }
    }
    SetWriteNotesFolder(nullptr);
}

// The folder of a save or an export removed, with all it holds, by another
// program at each step of the write: told as removed, not as moved, and
// nothing is left of it, an export's note neither.
TEST(FolderMovedWhileWritten, AFolderRemovedWhileItsFileIsWrittenIsToldAsRemoved) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string notes = dir / "notes";
    SetWriteNotesFolder(notes.c_str());
    int n = 0;
    for (const bool package : {false, true})
        for (const ReplaceStep step : {ReplaceStep::kTemporary, ReplaceStep::kWrite, ReplaceStep::kSync,
                                       ReplaceStep::kRename, ReplaceStep::kRenameItself}) {
            SCOPED_TRACE(std::string(package ? "an export" : "a save") + ", its folder removed " +
                         test::StepInWords(step));
            const std::string folder = dir / ("case" + std::to_string(++n));
            const std::string target = folder + (package ? "/game.plk" : "/scene.pls");
            ASSERT_TRUE(std::filesystem::create_directory(folder));
            ASSERT_TRUE(WriteBytes(target, "earlier", 7));
            test::ChangeFolderAt(step, FolderChange::kRemoved, WriterEnd::kItsOwnFailure, target);
            const Written written = WriteIt(package, target);
            EXPECT_TRUE(test::FolderChangeNow().done) << "the step was reached";
            const bool early = step == ReplaceStep::kTemporary;
            EXPECT_EQ(written.opened, !early);
            EXPECT_EQ(written.error, ENOENT) << std::strerror(written.error);
            // Gone before anything was made: its folder does not exist.
            const std::string why = early ? "" : "its folder was removed while it was being written";
            EXPECT_EQ(written.why, why);
            EXPECT_EQ(written.left, "");
            if (!package) {
                EXPECT_EQ(GenericStorage::WriteFailure(target.c_str()),
                          early ? "its folder does not exist (No such file or directory)" : why);
            }
            EXPECT_FALSE(std::filesystem::exists(folder));
            EXPECT_EQ(Names(notes), std::vector<std::string>{});
        }
    SetReplaceStepHookForTests(nullptr);
    SetWriteNotesFolder(nullptr);
}

// The files of one save (a project file, a scene in a folder of the
// project, one outside it, a text) written while the project folder is
// held, that folder moved, moved with another made in its place, or
// removed by another program at each step of each file. The files before
// that step are in the folder wherever it went; that file and those after
// it in the folder are refused for what became of it, and nothing lands in
// the folder made in its place; the file outside is written all the same.
// No temporary is left anywhere.
TEST(FolderMovedWhileWritten, TheFilesOfOneSaveLandInTheFolderHeldOrNowhere) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::vector<std::string> files = {"proj/proj.plp", "proj/scenes/main.pls", "out/other.pls",
                                            "proj/texts.txt"};
    const auto inProject = [](const std::string& file) { return file.rfind("proj/", 0) == 0; };
    // Made with each file as it was; the files' bytes are their names.
    const auto lay = [&](const std::string& here) {
        for (const std::string& file : files) {
            std::filesystem::create_directories(std::filesystem::path(here + "/" + file).parent_path());
            if (!WriteBytes(here + "/" + file, "old", 3)) return false;
        }
        return true;
    };
    struct Saved {
        std::vector<bool> written;
        std::vector<std::string> why;
    };
    const auto save = [&](const std::string& here) {
        Saved saved;
        for (const std::string& file : files) {
            ReplacingFile writer;
            const bool ok = writer.Open((here + "/" + file).c_str()) && writer.Write(file.data(), file.size()) &&
                            writer.Commit();
            if (!ok) writer.Discard();
            saved.written.push_back(ok);
            saved.why.push_back(writer.WhyRefused());
        }
        return saved;
    };
    // Every file below the folder, hidden ones too, with its bytes.
    const auto listed = [](const std::string& folder) {
        std::map<std::string, std::string> found;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->is_regular_file()) {
                const std::vector<uint8_t> bytes = ReadBytes(it->path());
                found[std::filesystem::relative(it->path(), folder)] = std::string(bytes.begin(), bytes.end());
            }
        return found;
    };

    {
        SCOPED_TRACE("the folder in place");
        const std::string here = dir / "still";
        ASSERT_TRUE(lay(here));
        const SaveFolder held(here + "/proj/");
        ASSERT_TRUE(held.Held());
        EXPECT_FALSE(SaveFolder(here + "/out").Held()) << "one at a time";
        const Saved saved = save(here);
        EXPECT_EQ(saved.written, std::vector<bool>(files.size(), true));
        EXPECT_EQ(held.Now(), SaveFolder::Fate::kInPlace);
        EXPECT_FALSE(held.RefusedAFile());
        EXPECT_EQ(held.PathNow(), here + "/proj");
    }
    int n = 0;
    for (const FolderChange change : {FolderChange::kMoved, FolderChange::kMadeAgain, FolderChange::kRemoved})
        for (size_t at = 0; at < files.size(); ++at)
            for (const ReplaceStep step : {ReplaceStep::kTemporary, ReplaceStep::kWrite, ReplaceStep::kSync,
                                           ReplaceStep::kRename, ReplaceStep::kRenameItself}) {
                SCOPED_TRACE(std::string("the project folder ") + test::ChangeInWords(change) + " " +
                             test::StepInWords(step) + " of " + files[at]);
                const std::string here = dir / ("case" + std::to_string(++n)), project = here + "/proj";
                ASSERT_TRUE(lay(here));
                test::ChangeFolderAboveAt(project, step, change, here + "/" + files[at]);
                std::optional<SaveFolder> held(std::in_place, project);
                ASSERT_TRUE(held->Held());
                const Saved saved = save(here);
                EXPECT_TRUE(test::FolderChangeNow().done) << "the step was reached";
                const std::string why = test::ProjectFolderGoneInWords(change);
                std::map<std::string, std::string> moved, outside;
                for (size_t i = 0; i < files.size(); ++i) {
                    SCOPED_TRACE(files[i]);
                    // The change comes before the file at its step is renamed.
                    const bool lands = !inProject(files[i]) || i < at;
                    EXPECT_EQ(saved.written[i], lands);
                    EXPECT_EQ(saved.why[i], lands ? "" : why);
                    const std::string bytes = lands ? files[i] : "old";
                    (inProject(files[i]) ? moved[files[i].substr(5)] : outside[files[i].substr(4)]) = bytes;
                }
                EXPECT_EQ(held->Now(), change == FolderChange::kMoved     ? SaveFolder::Fate::kMoved
                                       : change == FolderChange::kMadeAgain ? SaveFolder::Fate::kReplaced
                                                                            : SaveFolder::Fate::kRemoved);
                EXPECT_TRUE(held->RefusedAFile());
                EXPECT_EQ(held->PathNow(), change == FolderChange::kRemoved ? "" : project + ".away");
                held.reset();
                EXPECT_EQ(listed(here + "/out"), outside);
                if (change == FolderChange::kRemoved) {
                    EXPECT_FALSE(std::filesystem::exists(project));
                    EXPECT_FALSE(std::filesystem::exists(project + ".away"));
                } else {
                    EXPECT_EQ(listed(project + ".away"), moved) << "the files of the save before the change";
                }
                if (change == FolderChange::kMadeAgain) {
                    EXPECT_TRUE(std::filesystem::is_empty(project)) << "nothing lands in the folder made again";
                }
            }
    SetReplaceStepHookForTests(nullptr);
}

// A save's project folder that another program moves somewhere whose path
// is longer than the system gives back (past 4,095 bytes, reached folder by
// folder): the save's alert says where the folder went from PathNow, which
// must never name the path it left, where nothing (or another folder) now
// stands.
TEST(FolderMovedWhileWritten, AFolderHeldMovedPastTheLongestPathIsNotSaidToStandWhereItWas) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string project = dir / "proj";
    ASSERT_TRUE(std::filesystem::create_directory(project));
    std::optional<SaveFolder> held(std::in_place, project);
    ASSERT_TRUE(held->Held());
    // 22 folders of 200 bytes below the temporary folder, each made and
    // entered through the one above it.
    const std::string name(200, 'd');
    std::vector<int> chain{::open(dir.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    ASSERT_GE(chain.back(), 0);
    for (int depth = 0; depth < 22; ++depth) {
        ASSERT_EQ(::mkdirat(chain.back(), name.c_str(), 0755), 0) << std::strerror(errno);
        chain.push_back(::openat(chain.back(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        ASSERT_GE(chain.back(), 0);
    }
    ASSERT_EQ(::renameat(AT_FDCWD, project.c_str(), chain.back(), "proj"), 0) << std::strerror(errno);
    EXPECT_EQ(held->Now(), SaveFolder::Fate::kMoved);
    EXPECT_NE(held->PathNow(), project) << "the folder no longer stands there";
    ASSERT_TRUE(std::filesystem::create_directory(project));
    EXPECT_EQ(held->Now(), SaveFolder::Fate::kReplaced);
    EXPECT_NE(held->PathNow(), project) << "another folder stands there now";
    held.reset();
    // Taken down from the bottom: paths that long cannot be removed by name.
    ASSERT_EQ(::unlinkat(chain.back(), "proj", AT_REMOVEDIR), 0);
    for (size_t i = chain.size() - 1; i > 0; --i) {
        ::close(chain[i]);
        EXPECT_EQ(::unlinkat(chain[i - 1], name.c_str(), AT_REMOVEDIR), 0) << std::strerror(errno);
    }
    ::close(chain[0]);
}

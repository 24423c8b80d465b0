#pragma once
// Another program changing the folder of a file being saved or exported, at
// one step of the save (ReplaceStep): it moves the folder into another,
// renames it, renames it and makes another in its place, takes its write
// bits away, or removes it with all it holds; then, as the case says, the
// desktop asks the process to end (a SIGTERM or SIGINT) or the process is
// killed. Through the storage's step hook, a plain function, so the plan is
// one for the process.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/GenericStorage.h"
#include "engine/core/ProcessEnd.h"

namespace PL::test {

enum class FolderChange { kMoved, kRenamed, kMadeAgain, kMadeUnwritable, kRemoved };
enum class WriterEnd { kItsOwnFailure, kAskedToEnd, kKilled };

struct FolderChangePlan {
    ReplaceStep step = ReplaceStep::kWrite;
    FolderChange change = FolderChange::kMoved;
    WriterEnd end = WriterEnd::kItsOwnFailure;
    std::string target;  // the file whose save the change waits for
    std::string folder;  // its folder
    std::string movedTo; // where the folder goes, but when made unwritable
    bool done = false;
};

inline FolderChangePlan& FolderChangeNow() {
    static FolderChangePlan plan;
    return plan;
}

inline void ChangeTheFolderAtItsStep(ReplaceStep step, const char* target) {
    FolderChangePlan& plan = FolderChangeNow();
    if (plan.done || step != plan.step || plan.target != target) return;
    plan.done = true;
    switch (plan.change) {
    case FolderChange::kMoved:
    case FolderChange::kRenamed: (void)!::rename(plan.folder.c_str(), plan.movedTo.c_str()); break;
    case FolderChange::kMadeAgain:
        (void)!::rename(plan.folder.c_str(), plan.movedTo.c_str());
        (void)!::mkdir(plan.folder.c_str(), 0755);
        break;
    case FolderChange::kMadeUnwritable: (void)!::chmod(plan.folder.c_str(), 0555); break;
    case FolderChange::kRemoved: {
        std::error_code error;
        std::filesystem::remove_all(plan.folder, error);
        break;
    }
    }
    if (plan.end == WriterEnd::kAskedToEnd) AskProcessEnd();
    if (plan.end == WriterEnd::kKilled) ::raise(SIGKILL);
}

// The plan set and the hook in place: the folder changes at the step. The
// folder moved or renamed goes to "<folder>.away", or into `elsewhere`.
inline void ChangeFolderAt(ReplaceStep step, FolderChange change, WriterEnd end, const std::string& target,
                           const std::string& elsewhere = std::string()) {
    const std::string folder = target.substr(0, target.rfind('/'));
    FolderChangePlan& plan = FolderChangeNow();
    plan = FolderChangePlan{step, change, end, target, folder,
                            change == FolderChange::kMoved && !elsewhere.empty()
                                ? elsewhere + folder.substr(folder.rfind('/'))
                                : folder + ".away"};
    SetReplaceStepHookForTests(ChangeTheFolderAtItsStep);
}

// The same for a folder further up than the target's own (a project's,
// whose scene is in a folder of its own): that folder changes at the
// target's step.
inline void ChangeFolderAboveAt(const std::string& folder, ReplaceStep step, FolderChange change,
                                const std::string& target) {
    ChangeFolderAt(step, change, WriterEnd::kItsOwnFailure, target);
    FolderChangePlan& plan = FolderChangeNow();
    plan.folder = folder;
    plan.movedTo = folder + ".away";
}

// Where the folder is now: where it was moved, or where it was (or was
// removed from).
inline std::string FolderNow() {
    const FolderChangePlan& plan = FolderChangeNow();
    return plan.change == FolderChange::kMadeUnwritable || plan.change == FolderChange::kRemoved ? plan.folder
                                                                                                  : plan.movedTo;
}

// The folder put back where it was, as it was (the one made in its place
// removed with what it holds; one removed made again, empty); false when
// it could not be.
inline bool PutTheFolderBack() {
    const FolderChangePlan& plan = FolderChangeNow();
    if (plan.change == FolderChange::kMadeUnwritable) return ::chmod(plan.folder.c_str(), 0755) == 0;
    if (plan.change == FolderChange::kRemoved) return ::mkdir(plan.folder.c_str(), 0755) == 0;
    if (plan.change == FolderChange::kMadeAgain) {
        const std::string drop = "rm -rf '" + plan.folder + "'";
        if (std::system(drop.c_str()) != 0) return false;
    }
    return ::rename(plan.movedTo.c_str(), plan.folder.c_str()) == 0;
}

// The case in words, for a test's trace.
inline const char* StepInWords(ReplaceStep step) {
    static const char* const kWords[] = {"at the check, before its temporary", "while it is written",
                                         "before its flush", "at the check before its rename",
                                         "at the rename itself"};
    return kWords[static_cast<int>(step)];
}

inline const char* ChangeInWords(FolderChange change) {
    static const char* const kWords[] = {"moved into another folder", "renamed", "renamed and made again",
                                         "made unwritable", "removed"};
    return kWords[static_cast<int>(change)];
}

// Why a save refuses its files once its project folder went so, as the
// save says it.
inline std::string ProjectFolderGoneInWords(FolderChange change) {
    if (change == FolderChange::kRemoved) return "the project folder was removed while the project was being saved";
    return std::string("the project folder was moved while the project was being saved") +
           (change == FolderChange::kMadeAgain ? ", and another folder now stands in its place" : "");
}

inline const char* EndInWords(WriterEnd end) {
    static const char* const kWords[] = {"ended by its own failure", "ended by a SIGTERM or SIGINT", "killed"};
    return kWords[static_cast<int>(end)];
}

} // namespace PL::test

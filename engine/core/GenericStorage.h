#pragma once
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/StorageInterface.h"

namespace PL {

// Storage over the ordinary file system. Paths may carry a "file://" prefix.
class GenericStorage : public StorageInterface {
public:
    struct CacheEntry {
        uint8_t* data;
        uint64_t size;
        uint8_t failed;
    };

    static const char* StripFileScheme(const char* path);
    // What lies at the path, links followed, when it is not a regular file
    // ("a named pipe", "a socket", "a folder", ...); null for a regular file
    // or nothing there. A save writes nothing over it.
    static const char* NonRegularKind(const char* path);
    // Why a save leaves what lies at the path alone, in words for the author
    // ("the file is read-only", "it is a named pipe, not a regular file",
    // "you may not write the file, which belongs to root"); empty when
    // nothing there stops a write.
    static std::string WriteRefusal(const char* path);
    // Why a save of the file failed, in words for the author: what stops it
    // (as ReplaceRefusal says), or else what the system answered when
    // this process last failed to write it ("its disk is full (No space left
    // on device)"); empty when neither tells.
    static std::string WriteFailure(const char* path);
    // Where the last failed save of the file left its temporary, which
    // could not be removed (its folder made unwritable meanwhile): the
    // temporary's path as it was then; empty when it left none, or that is
    // gone since. `noted`: its note is kept, so the next open of any project
    // removes it (RemoveNotedTemporaries); else only the walk of a project
    // it lies in finds it.
    static std::string LeftTemporary(const char* path, bool* noted = nullptr);
    // Why a save or an export could not put a file at the path, as far as
    // can be told before anything is written: what WriteRefusal says, else a
    // folder that cannot take the temporary (gone, a part of its path not a
    // folder, not to be written, on a read-only disk) or that lets only the
    // file's owner replace it (a sticky one), or a SaveFolder the file lies
    // below that no longer stands at its path; empty when nothing there
    // stops it.
    static std::string ReplaceRefusal(const char* path);
    // The words for a write's system error: "its disk is full (No space left
    // on device)", "writing there is not permitted (Permission denied)".
    static std::string DescribeWriteError(int error);

    // Writes a temporary file beside the target and renames it over the
    // target, so a failed save leaves the old file whole. A target
    // ReplaceRefusal gives a reason for is refused (logged, naming it) and
    // left alone; a pipe is never opened. Noted (see ReplacingFile::Open),
    // wherever it is.
    bool WriteFile(const char* path, const void* data, uint64_t size) override;
    bool WriteEmptyFile(const char* path) override;
    bool ReadFile(const char* path, uint8_t** outBuffer, uint64_t* outSize) override;
    bool Exists(const char* path) override;
    void Load(const char* path) override;
    bool GetCached(const char* path, uint8_t** outData, uint64_t* outSize) override;
    bool IsFailed(const char* path) override;
    void Unload(const char* path, bool freeData) override;
    void Finish() override {}

private:
    // Cached data is freed only by Unload with the free flag; whoever takes
    // it from the cache otherwise owns it.
    std::map<std::string, CacheEntry> m_cache;
};

// The file a write through the path reaches: its symbolic links followed;
// the path itself when it is none, and the link itself when its chain does
// not end (a loop, or too deep).
std::string FollowLinks(const std::string& path);
// What the link FollowLinks stopped at is, in words for the author: "a
// chain of symbolic links that never ends (a loop)", or "a chain of more
// than 40 symbolic links".
const char* EndlessLinksKind(const std::string& link);

// Creates and opens a hidden new file beside the target for writing, named
// ".<target name>.tmp<pid>.<4 hex digits>" (a name too long for that cut
// before its extension, which it keeps): a new file as a plain create
// makes it (0666 less the umask), or with the mode of the file it replaces;
// with a mode (>= 0), with exactly that mode from the start, so no one else
// can open it meanwhile. The descriptor, or -1 with errno set. The file is
// locked (flock) through the descriptor, and through any duplicate of it,
// until the last is closed: that tells every other process that its
// writer still runs.
int CreateTemporaryBeside(const std::string& target, std::string* tempPath, int mode = -1);
// Removes, in the folder and every folder below it, the temporaries that
// CreateTemporaryBeside named whose writer no longer runs: what a save or an
// export killed before its rename left. A locked one's writer runs,
// whichever program it is; an unlocked one's ended, unless its pid runs a
// program of this one's name (an earlier version, which locked nothing,
// may be writing it; a pid taken again by another program counts as gone),
// and this process's own ended once it gave them up (their folder would
// not let them be removed: see ReplacingFile::LeftTemporary).
// Links are not followed, and only the user's own regular files go. With a type ("plk"), only those of
// files of that extension, in the folder itself and not below: for a folder
// outside the project, such as the one packages were exported to. How many
// were removed (each logged).
size_t RemoveLeftoverTemporaries(const char* folder, const char* type = nullptr);

// A file written beside its target under a hidden temporary name
// (CreateTemporaryBeside) and renamed over the target only once all of it is
// on the disk (the file flushed, then its folder after the rename): until
// then the target stays as it was whatever ends the writing, and a process
// killed meanwhile leaves only the temporary, which RemoveLeftoverTemporaries
// clears. Links to the target are followed; a target ReplaceRefusal gives a
// reason for, when the file is opened (before any temporary is made) or just
// before the rename, is refused (logged, naming it) and left alone, and so
// is one whose folder is no longer the one the temporary was made in (moved,
// renamed or removed meanwhile: the file never lands elsewhere), or that
// lies below a SaveFolder no longer at its path. Discarded, or
// dropped before Commit, the temporary goes, through its folder wherever
// that was moved; one that cannot be removed (its folder made unwritable)
// is told (LeftTemporary), and its note kept for RemoveNotedTemporaries.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile() { Discard(); }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // mode < 0 keeps the usual modes (see CreateTemporaryBeside). Discards
    // a file being written first. Noted, the file is named in the notes
    // folder (SetWriteNotesFolder) from before its temporary is made until
    // it is committed or discarded, so that RemoveNotedTemporaries finds
    // what a process killed meanwhile left, wherever that is.
    bool Open(const char* path, int mode = -1, bool noted = false);
    bool IsOpen() const { return m_fd >= 0; }
    // The system's answer when the note asked for could not be written (the
    // file is written all the same); 0 when it was, or none was asked for.
    int NoteError() const { return m_noteError; }
    // All the bytes, or false; after a failure every later write is refused.
    bool Write(const void* data, uint64_t size);
    // Puts the file in the target's place; false, the temporary gone and the
    // target as it was, when this or any earlier step failed. With
    // `mayReplace`, asked once the file is on the disk, just before the
    // rename: false leaves the target as it is (Error() is ECANCELED). Only
    // the rename itself comes after it.
    bool Commit(const std::function<bool()>& mayReplace = {});
    void Discard();
    // The system's answer to the first step that failed; 0 while none did.
    int Error() const { return m_error; }
    // When that step was the target's refusal, the words ReplaceRefusal
    // gives for it ("its folder lets only the file's owner, root, replace
    // it"), or the folder moved away or removed meanwhile ("its folder was
    // moved or renamed while it was being written", "its folder was removed
    // while it was being written"); empty otherwise.
    const std::string& WhyRefused() const { return m_refusal; }
    // Once the file is committed or discarded: the temporary's path as it is
    // now (in its folder, wherever that was moved) when it could not be
    // removed; empty when nothing was left. Its note, if it had one, is kept
    // and no longer held, so that the next RemoveNotedTemporaries, this
    // process's too, removes it once its folder is back and may be written.
    const std::string& LeftTemporary() const { return m_left; }

private:
    // True, logged and with the error noted, when the target may not be
    // written, or its folder is no longer the temporary's.
    bool Refused();
    bool Step(bool done);
    void RemoveTemporary();
    // The temporary renamed over the target; false, errno set, when not.
    bool RenameIntoPlace();
    void Close();

    std::string m_target;
    std::string m_temporary;
    std::string m_note;
    std::string m_refusal;
    std::string m_left;
    int m_noteFd = -1;   // holds the note's lock while the file is written
    int m_folderFd = -1; // the temporary's folder, wherever it goes
    int m_heldFd = -1;   // the temporary's lock, kept through the rename
    int m_fd = -1;
    int m_error = 0;
    int m_noteError = 0;
};

// The folder a save of several files puts them in (a project's folder),
// held from the save's start to its end: each file of the save whose path
// lies below the folder's path is made in the folder held, and refused
// (logged, as a ReplacingFile refuses a target) before its temporary is
// made and again just before its rename once that path leads elsewhere:
// the folder moved away ("the project folder was moved while the project
// was being saved"), another put in its place (", and another folder now
// stands in its place"), or the folder removed. So the files of one save
// never land in two folders. One is held at a time: another made while it
// is holds nothing. Files elsewhere (a scene saved outside the project)
// are written as ever.
class SaveFolder {
public:
    explicit SaveFolder(const std::string& folder);
    ~SaveFolder();
    SaveFolder(const SaveFolder&) = delete;
    SaveFolder& operator=(const SaveFolder&) = delete;

    // False when the folder could not be opened (gone already), or another
    // is held.
    bool Held() const { return m_held; }
    enum class Fate { kInPlace, kMoved, kReplaced, kRemoved };
    // What became of the folder since it was held; kInPlace when not held.
    Fate Now() const;
    // Whether a file of the save was refused for that.
    bool RefusedAFile() const;
    // The path it was held at, made lexically whole.
    std::string Path() const;
    // Where it is now, wherever it was moved; empty once removed, or moved
    // where the system gives no path for it (deeper than a path may be).
    std::string PathNow() const;

private:
    bool m_held = false;
};

// The folder of the notes ReplacingFile writes for files opened noted (the
// packages an export writes, the files a save writes), made when the first
// is written; null or empty: no note is written.
void SetWriteNotesFolder(const char* folder);
// For every note in that folder whose writer no longer runs (a note is
// locked while its file is written, as a temporary is; an earlier
// version's, unlocked, is judged by its pid as RemoveLeftoverTemporaries
// judges), the temporaries CreateTemporaryBeside named for its file and
// that process are removed, wherever the file is (beside a link's target,
// in any folder), and the note with them once its folder could be looked
// in (one gone meanwhile, a disk not mounted, keeps the note for the next
// time); only the user's own regular files go. How many temporaries were
// removed (each logged).
size_t RemoveNotedTemporaries();
// Whether a note can be written now in that folder (made if need be): 0, or
// the system's error; ENOENT when no notes folder is set.
int CheckWriteNotes();

// Where this process keeps a file's bytes while it writes other bytes over
// the file for a while (the texts Play writes for the game), so that when it
// is killed before it puts them back the next process finds them:
// ".<target name>.saved<pid>.<16 hex digits>" beside the target, the digits
// naming the bytes written over it. Not a temporary's name, so the
// temporaries' cleanup leaves it. Empty when the target's name is too long
// to be kept whole in it.
std::string KeptCopyPath(const std::string& target, uint64_t over);
struct KeptCopy {
    std::string path;   // the kept bytes
    std::string target; // the file they were kept for
    uint64_t over = 0;  // names the bytes written over the target
    // Empty for the user's own regular file; else what lies there instead
    // ("a named pipe", "a folder", "another user's file"), never opened.
    std::string notAFile;
};
// The kept copies in the folder and every folder below it (links not
// followed) whose process no longer runs a program of this one's name, or that name this
// process's pid, which an earlier process had (looked for before this one
// keeps any, as a project opens only while no game plays). Anything else of such
// a name (a pipe, a folder, another user's file) is never opened: it is found
// with what it is, and a log line naming it, for its file is still to be told of.
std::vector<KeptCopy> FindLeftoverKeptCopies(const char* folder);

// Tests stand in for write(2) under every write through a temporary, to
// meet a full disk or a refused write without one; null puts write(2) back.
using WriteCall = ssize_t (*)(int fd, const void* data, size_t size);
void SetWriteCallForTests(WriteCall call);
// Tests act at each step of a ReplacingFile's save (another program writing
// the target meanwhile): before its temporary is made, before its bytes are
// written, before they are flushed, before its rename (and the check
// Commit is given), and between that check and the rename itself. Null:
// none.
enum class ReplaceStep { kTemporary, kWrite, kSync, kRename, kRenameItself };
using ReplaceStepHook = void (*)(ReplaceStep step, const char* target);
void SetReplaceStepHookForTests(ReplaceStepHook hook);

// The same safe replace for files that hold secrets (settings, preferences):
// the temporary is created with PrivateModeFor's mode, which the file keeps.
// Zero bytes are allowed.
bool WritePrivateFile(const char* path, const void* data, uint64_t size);
// The mode a save of a private file gives it: the owner's own bits of the
// regular file there now (links followed), so that a file its owner made
// 0200 or 0700 stays so; 0600 for a new file.
int PrivateModeFor(const char* path);
// Takes the group's and others' bits from a regular file that has any,
// keeping the owner's own (a read-only file stays read-only), with a log
// line naming the file once that is done, or saying why it could not be.
// True when it is (or now is) private.
bool RestrictToOwner(const char* path);

} // namespace PL

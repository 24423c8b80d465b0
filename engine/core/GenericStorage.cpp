#include "engine/core/GenericStorage.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/FileSystem_Base.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/RegularFile.h"

namespace PL {

uint8_t* AllocStorageBuffer(uint64_t size) {
    if (size > 0x7FFFFFFFull) return nullptr;
    return new (std::nothrow) uint8_t[size ? static_cast<size_t>(size) : 1];
}

namespace {

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

// Dangling links are followed too, so a save writes through a link to its
// file instead of replacing the link.
std::string FollowLinks(const std::string& path) {
    std::string current = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        char target[4096];
        const ssize_t n = readlink(current.c_str(), target, sizeof target - 1);
        if (n <= 0) return current;
        target[n] = '\0';
        if (target[0] == '/') current = target;
        else current = DirectoryOf(current) + "/" + target;
    }
    return current;
}

const char* EndlessLinksKind(const std::string& link) {
    // Followed by inode until one comes round again: a loop, as against a
    // chain merely longer than FollowLinks goes.
    std::set<std::pair<dev_t, ino_t>> seen;
    std::string current = link;
    for (int depth = 0; depth < 4096; ++depth) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (!seen.insert({st.st_dev, st.st_ino}).second) return "a chain of symbolic links that never ends (a loop)";
        char target[4096];
        const ssize_t n = readlink(current.c_str(), target, sizeof target - 1);
        if (n <= 0) break;
        target[n] = '\0';
        current = target[0] == '/' ? std::string(target) : DirectoryOf(current) + "/" + target;
    }
    return "a chain of more than 40 symbolic links";
}

namespace {

std::atomic<WriteCall> g_writeCall{nullptr};
std::atomic<ReplaceStepHook> g_stepHook{nullptr};

void AtStep(ReplaceStep step, const std::string& target) {
    if (const ReplaceStepHook hook = g_stepHook.load()) hook(step, target.c_str());
}

bool WriteAll(int fd, const uint8_t* data, uint64_t size) {
    while (size > 0) {
        const size_t chunk = size > (1u << 30) ? (1u << 30) : static_cast<size_t>(size);
        const WriteCall call = g_writeCall.load();
        const ssize_t n = call ? call(fd, data, chunk) : write(fd, data, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC; // a disk that takes no more bytes says nothing else
            return false;
        }
        data += n;
        size -= static_cast<uint64_t>(n);
    }
    return true;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".<base name><suffix>" within the 255 bytes a file name may have: a name
// near that length keeps a shorter head, cut where a character starts, and
// its extension, by which a leftover is known for what it was (a package's
// outside the project).
std::string TemporaryName(const std::string& base, const std::string& suffix) {
    const size_t room = size_t{255} - 1 - suffix.size();
    const size_t dot = base.rfind('.');
    const std::string extension =
        base.size() > room && dot != std::string::npos && dot > 0 && base.size() - dot <= 16 ? base.substr(dot)
                                                                                             : std::string();
    size_t keep = std::min(base.size(), room - extension.size());
    while (keep > 0 && keep < base.size() && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    // Appended, not summed: GCC 12 at -O3 takes "." + a string for an
    // overlapping copy.
    std::string name(1, '.');
    name.append(base, 0, keep).append(extension).append(suffix);
    return name;
}

} // namespace

namespace {

// A file this process writes (a temporary, an export's note) is locked for
// as long as it is open here: the system drops the lock when the process
// ends, however it ends, so another process, whichever program it runs,
// learns from the lock that its writer still runs. Taken right after the
// file is made: a cleanup that took the lock first removes the file, and
// the writer makes another. The file is named `at` in the folder open at
// `folder` (AT_FDCWD: `at` is its path).
enum class Hold { kLocked, kUnlocked, kTaken };
Hold HoldWhileWritten(int fd, int folder, const std::string& at) {
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A disk that keeps no locks: the file is judged by its pid.
        if (errno != EWOULDBLOCK) return Hold::kUnlocked;
        unlinkat(folder, at.c_str(), 0);
        close(fd);
        return Hold::kTaken;
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_nlink == 0) {
        close(fd);
        return Hold::kTaken;
    }
    return Hold::kLocked;
}

// CreateTemporaryBeside, made in the folder open at `folder` (AT_FDCWD: the
// target's folder, by its path).
int CreateTemporaryIn(int folder, const std::string& target, std::string* tempPath, int mode) {
    const std::string dir = DirectoryOf(target);
    const std::string base = BaseName(target);
    struct stat st {};
    const bool replacing = stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".tmp%d.%04x", static_cast<int>(getpid()),
                      static_cast<unsigned>(NewUniqueId() & 0xFFFF));
        const std::string name = TemporaryName(base, suffix);
        *tempPath = dir + "/" + name;
        const std::string& at = folder == AT_FDCWD ? *tempPath : name;
        const int fd = openat(folder, at.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode >= 0 ? mode : 0666);
        if (fd >= 0) {
            if (HoldWhileWritten(fd, folder, at) == Hold::kTaken) continue;
            if (mode >= 0) (void)fchmod(fd, static_cast<mode_t>(mode)); // the umask may have cut it
            else if (replacing) (void)fchmod(fd, st.st_mode & 07777);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

} // namespace

int CreateTemporaryBeside(const std::string& target, std::string* tempPath, int mode) {
    return CreateTemporaryIn(AT_FDCWD, target, tempPath, mode);
}

namespace {

// The file name's end after the target's name: "<tag><pid>.<digits hex
// digits>"; the pid, or 0 when the name ends otherwise.
int OwnerAfterTag(const char* name, const char* tag, int digits, const char** targetEnd) {
    if (name[0] != '.') return 0;
    const size_t tagLength = std::strlen(tag);
    const char* last = nullptr;
    for (const char* at = std::strstr(name + 1, tag); at; at = std::strstr(at + 1, tag)) last = at;
    if (!last || last == name + 1) return 0;
    const char* first = last + tagLength;
    long pid = 0;
    const char* p = first;
    for (; *p >= '0' && *p <= '9' && p - first < 10; ++p) pid = pid * 10 + (*p - '0');
    if (p == first || *p != '.' || pid <= 0 || pid > INT_MAX) return 0;
    const char* hex = p + 1;
    for (int i = 0; i < digits; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(hex[i])) || std::isupper(static_cast<unsigned char>(hex[i])))
            return 0;
    if (hex[digits] != '\0') return 0;
    if (targetEnd) *targetEnd = last;
    return static_cast<int>(pid);
}

// ".<name>.tmp<pid>.<4 hex digits>", as CreateTemporaryBeside names them:
// the pid of the process that made it, or 0 for any other name; targetEnd
// is where <name> ends.
int TemporaryOwner(const char* name, const char** targetEnd) { return OwnerAfterTag(name, ".tmp", 4, targetEnd); }

constexpr char kKeptTag[] = ".saved";
constexpr int kKeptDigits = 16;

// A process that ended but was not yet waited for (a zombie) is gone too.
bool ProcessAlive(int pid) {
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
    FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!stat) return true;
    char line[512] = {};
    const size_t got = std::fread(line, 1, sizeof line - 1, stat);
    std::fclose(stat);
    // "pid (name) state ...": the name may hold spaces and parentheses.
    const char* close = got ? std::strrchr(line, ')') : nullptr;
    return !(close && close[1] == ' ' && close[2] == 'Z');
}

// The program a process runs, as /proc shows it (a program replaced on
// disk since it started is still the same one); empty when it cannot be read.
std::string ProgramOf(const std::string& pid) {
    char target[4096];
    const ssize_t n = readlink(("/proc/" + pid + "/exe").c_str(), target, sizeof target - 1);
    if (n <= 0) return std::string();
    std::string program(target, size_t(n));
    const std::string deleted = " (deleted)";
    if (program.size() > deleted.size() && program.compare(program.size() - deleted.size(), deleted.size(), deleted) == 0)
        program.resize(program.size() - deleted.size());
    return BaseName(program);
}

// Running a program of this one's name, wherever it was started from (a
// copy of the editor built or installed elsewhere): the writer of a file
// that holds no lock (an earlier version's, which took none) may still be
// at work. A pid taken again since by another program keeps nothing back.
bool MaybeThisProgram(int pid) {
    if (!ProcessAlive(pid)) return false;
    const std::string self = ProgramOf("self");
    return self.empty() || ProgramOf(std::to_string(pid)) == self;
}

// The file named `name` in the folder open at `at` (AT_FDCWD: `name` is its
// path), still the one seen, opened and locked when no running writer holds
// its lock: the descriptor, which keeps the lock until closed; kHeld while a
// writer holds it; kUnopened when it cannot be opened (nor locked) to tell.
// By its folder, a file whose path is longer than the system takes is
// reached all the same.
constexpr int kHeld = -2, kUnopened = -1;
int TakeLock(int at, const std::string& name, const struct stat& seen) {
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = openat(at, name.c_str(), O_RDONLY | kFlags);
    // A temporary takes the mode of the file it replaces, which may let its
    // owner only write it.
    if (fd < 0 && errno == EACCES) fd = openat(at, name.c_str(), O_WRONLY | kFlags);
    if (fd < 0) return kUnopened;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino) {
        close(fd);
        return kUnopened;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? kHeld : kUnopened;
    }
    return fd;
}

// Removes the file (named as TakeLock names it) when it is still the one
// seen; then lets go of its lock.
bool RemoveLocked(int at, const std::string& name, const struct stat& seen, int fd) {
    struct stat now {};
    const bool removed = fstatat(at, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == seen.st_dev &&
                         now.st_ino == seen.st_ino && unlinkat(at, name.c_str(), 0) == 0;
    if (fd >= 0) close(fd);
    return removed;
}

// The temporaries this process gave up, as it could not remove them (their
// folder made unwritable while they were written): by device and inode,
// wherever their folder went. Their writer has ended, though its pid runs.
std::mutex g_givenUpLock;
std::set<std::pair<dev_t, ino_t>> g_givenUp;

void GiveUp(const struct stat& st, bool given) {
    std::lock_guard<std::mutex> lock(g_givenUpLock);
    if (given) g_givenUp.insert({st.st_dev, st.st_ino});
    else g_givenUp.erase({st.st_dev, st.st_ino});
}

bool GivenUp(const struct stat& st) {
    std::lock_guard<std::mutex> lock(g_givenUpLock);
    return g_givenUp.count({st.st_dev, st.st_ino}) != 0;
}

// Removes a temporary CreateTemporaryBeside named for the pid when its
// writer no longer runs: a writer holding its lock runs, whichever program
// it is; one that holds none ended, unless the file may be an earlier
// version's (which took no lock) whose writer still runs, or this process's
// own that it did not give up. `ended`: its writer is known to have ended
// (its note's lock was free), so only a lock keeps it (a writer of that pid
// now).
enum class Left { kRemoved, kKept, kNotRemoved };
Left RemoveIfLeft(int at, const std::string& name, const struct stat& st, int owner, bool ended) {
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) return Left::kKept;
    const int fd = TakeLock(at, name, st);
    if (fd == kHeld) return Left::kKept;
    ended = ended || (owner == getpid() && GivenUp(st));
    if (!ended && (owner == getpid() || MaybeThisProgram(owner))) {
        if (fd >= 0) close(fd);
        return Left::kKept;
    }
    if (!RemoveLocked(at, name, st, fd)) return Left::kNotRemoved;
    GiveUp(st, false);
    return Left::kRemoved;
}

// Every entry in the folder named `name` in the folder open at `at` and in
// the folders below it, links not followed (a link to a folder could lead
// outside, or round), with its lstat and its folder's descriptor: taken
// folder by folder, so that entries deeper than a path the system takes are
// reached too. The top folder may be a link.
template <class Visit>
void WalkFolderAt(int at, const std::string& name, const std::string& folder, int depth, const Visit& visit,
                  int deepest) {
    const int fd = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (depth > 0 ? O_NOFOLLOW : 0));
    if (fd < 0) return;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const char* entryName = entry->d_name;
        if (std::strcmp(entryName, ".") == 0 || std::strcmp(entryName, "..") == 0) continue;
        const std::string path = folder + "/" + entryName;
        struct stat st {};
        if (fstatat(dirfd(dir), entryName, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        visit(path, entryName, st, dirfd(dir));
        if (S_ISDIR(st.st_mode) && depth < deepest)
            WalkFolderAt(dirfd(dir), entryName, path, depth + 1, visit, deepest);
    }
    closedir(dir);
}

template <class Visit>
void WalkFolder(const std::string& folder, int depth, const Visit& visit, int deepest = 32) {
    WalkFolderAt(AT_FDCWD, folder, folder, depth, visit, deepest);
}

std::string TopFolder(const char* folder) {
    folder = GenericStorage::StripFileScheme(folder);
    std::string top = folder ? folder : "";
    while (top.size() > 1 && top.back() == '/') top.pop_back();
    return top;
}

} // namespace

size_t RemoveLeftoverTemporaries(const char* folder, const char* type) {
    size_t removed = 0;
    const std::string top = TopFolder(folder);
    if (top.empty()) return removed;
    const std::string ending = type ? std::string(".") + type : std::string();
    const auto remove = [&removed, &ending](const std::string& path, const char* name, const struct stat& st,
                                            int folder) {
        const char* targetEnd = nullptr;
        const int owner = TemporaryOwner(name, &targetEnd);
        if (owner == 0) return;
        if (!ending.empty() && (size_t(targetEnd - name) < 1 + ending.size() ||
                                std::string(targetEnd - ending.size(), targetEnd) != ending))
            return;
        if (RemoveIfLeft(folder, name, st, owner, false) == Left::kRemoved) {
            ++removed;
            PL_LOG("Removed %s, left by a save or an export that did not finish", path.c_str());
        }
    };
    WalkFolder(top, 0, remove, type ? 0 : 32);
    return removed;
}

namespace {

std::mutex g_notesLock;
std::string g_notesFolder;
std::set<std::string> g_openNotes; // this process's, while their files are written

// "<pid>.<16 hex digits>", as NoteWrite names them: the pid, or 0 for any
// other name.
int NoteOwner(const char* name) {
    long pid = 0;
    const char* p = name;
    for (; *p >= '0' && *p <= '9' && p - name < 10; ++p) pid = pid * 10 + (*p - '0');
    if (p == name || *p != '.' || pid <= 0 || pid > INT_MAX) return 0;
    for (int i = 1; i <= 16; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(p[i])) || std::isupper(static_cast<unsigned char>(p[i])))
            return 0;
    return p[17] == '\0' ? static_cast<int>(pid) : 0;
}

// A note holds the target's absolute path on its first line, as earlier
// versions wrote and read it; a note whose writer locks it adds a line
// with the whole path in hex, which a line break in the path cannot cut.
constexpr char kLockedLine[] = "locked ";

std::string NoteText(const std::string& target, bool locked) {
    std::string text = target + "\n";
    if (!locked) return text;
    static const char kDigits[] = "0123456789abcdef";
    text += kLockedLine;
    for (const char c : target) {
        const auto byte = static_cast<unsigned char>(c);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text + "\n";
}

struct ReadNote {
    std::string target;
    bool locked = false; // its writer held its lock while it ran
};
ReadNote ParseNote(const std::vector<uint8_t>& bytes) {
    const std::string text(bytes.begin(), bytes.end());
    if (text.size() > 1 && text.back() == '\n') {
        const size_t start = text.rfind('\n', text.size() - 2) + 1; // npos + 1: the first line
        const size_t hex = start + sizeof kLockedLine - 1;
        if (start > 0 && text.compare(start, sizeof kLockedLine - 1, kLockedLine) == 0 && (text.size() - 1 - hex) % 2 == 0) {
            std::string target;
            bool digits = true;
            for (size_t i = hex; i + 1 < text.size() && digits; i += 2) {
                int value = 0;
                for (size_t j = i; j < i + 2; ++j) {
                    const char c = text[j];
                    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
                    digits = digits && digit >= 0;
                    value = value * 16 + digit;
                }
                target += static_cast<char>(value);
            }
            // Only a note that says the same as what NoteText writes.
            if (digits && NoteText(target, true) == text) return {target, true};
        }
    }
    return {text.substr(0, text.find('\n')), false};
}

// A note naming the target (as an absolute path) in the notes folder, for
// as long as this process writes it, locked through the descriptor kept
// open; 0, or the system's error.
int NoteWrite(const std::string& target, std::string* note, int* noteFd) {
    std::lock_guard<std::mutex> lock(g_notesLock);
    if (g_notesFolder.empty()) return 0;
    std::error_code error;
    const std::string absolute = std::filesystem::weakly_canonical(target, error).string();
    if (error || absolute.empty() || absolute[0] != '/') return error ? error.value() : EINVAL;
    if (mkdir(g_notesFolder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "/%d.%016llx", static_cast<int>(getpid()),
                      static_cast<unsigned long long>(NewUniqueId()));
        const std::string path = g_notesFolder + name;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return errno;
        const Hold hold = HoldWhileWritten(fd, AT_FDCWD, path);
        if (hold == Hold::kTaken) continue;
        const std::string text = NoteText(absolute, hold == Hold::kLocked);
        const bool written = WriteAll(fd, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        const int why = errno;
        if (!written) {
            unlink(path.c_str());
            close(fd);
            return why ? why : EIO;
        }
        g_openNotes.insert(path);
        *note = path;
        *noteFd = fd;
        return 0;
    }
    return EEXIST;
}

// The note let go of: removed, or with `keep` (its temporary could not be
// removed) left where it is for RemoveNotedTemporaries, without its lock
// and this process's claim on it, so that the next cleanup, this process's
// own too, takes the temporary for a finished writer's.
void DropNote(std::string* note, int* noteFd, bool keep = false) {
    if (note->empty()) return;
    std::lock_guard<std::mutex> lock(g_notesLock);
    // Removed before its lock goes, so that no one finds it unlocked.
    if (!keep) unlink(note->c_str());
    if (*noteFd >= 0) close(*noteFd);
    *noteFd = -1;
    g_openNotes.erase(*note);
    note->clear();
}

// The temporaries CreateTemporaryBeside named for the target and the
// process, whose writer ended, gone from the target's folder; false while
// the folder cannot be looked in (gone with a disk not mounted, say), or
// one of them could not be removed: the note is kept for a later look.
bool RemoveTemporariesOf(const std::string& target, int pid, size_t* removed) {
    const std::string folder = DirectoryOf(target), base = BaseName(target);
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool all = true;
    while (const dirent* entry = readdir(dir)) {
        const char* targetEnd = nullptr;
        if (TemporaryOwner(entry->d_name, &targetEnd) != pid || TemporaryName(base, targetEnd) != entry->d_name)
            continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat st {};
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const Left left = RemoveIfLeft(dirfd(dir), entry->d_name, st, pid, true);
        if (left == Left::kRemoved) {
            ++*removed;
            PL_LOG("Removed %s, left by a save or an export that did not finish", path.c_str());
        }
        all = all && left != Left::kNotRemoved;
    }
    closedir(dir);
    return all;
}

} // namespace

void SetWriteNotesFolder(const char* folder) {
    std::lock_guard<std::mutex> lock(g_notesLock);
    g_notesFolder = folder ? TopFolder(folder) : std::string();
}

int CheckWriteNotes() {
    std::lock_guard<std::mutex> lock(g_notesLock);
    if (g_notesFolder.empty()) return ENOENT;
    if (mkdir(g_notesFolder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    // Not named as a note: no cleanup takes it for one.
    char name[64];
    std::snprintf(name, sizeof name, "/.check%d.%016llx", static_cast<int>(getpid()),
                  static_cast<unsigned long long>(NewUniqueId()));
    const std::string path = g_notesFolder + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    const std::string text = NoteText(path, true);
    const bool written = WriteAll(fd, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const int why = written ? 0 : errno ? errno : EIO;
    close(fd);
    unlink(path.c_str());
    return why;
}

size_t RemoveNotedTemporaries() {
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(g_notesLock);
        folder = g_notesFolder;
    }
    size_t removed = 0;
    if (folder.empty()) return removed;
    WalkFolder(folder, 0, [&removed](const std::string& note, const char* name, const struct stat& st, int) {
        const int owner = NoteOwner(name);
        if (owner == 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) return;
        {
            std::lock_guard<std::mutex> lock(g_notesLock);
            if (g_openNotes.count(note)) return;
        }
        // Its export still runs, whichever program writes it.
        const int fd = TakeLock(AT_FDCWD, note, st);
        if (fd == kHeld) return;
        std::vector<uint8_t> bytes;
        if (fd >= 0) {
            constexpr size_t kMost = 64 * 1024;
            bytes.resize(kMost + 1);
            bytes.resize(ReadFully(fd, bytes.data(), bytes.size()));
            if (bytes.size() > kMost) bytes.clear();
        }
        const ReadNote read = ParseNote(bytes);
        // An earlier version's note, which held no lock: its writer is judged
        // by its pid. This process's own pid names an earlier process's when
        // the note is not one of its own open ones.
        if (!read.locked && owner != getpid() && MaybeThisProgram(owner)) {
            if (fd >= 0) close(fd);
            return;
        }
        const bool looked = read.target.empty() || read.target[0] != '/' || RemoveTemporariesOf(read.target, owner, &removed);
        if (looked) RemoveLocked(AT_FDCWD, note, st, fd);
        else if (fd >= 0) close(fd);
    }, 0);
    return removed;
}

std::string KeptCopyPath(const std::string& target, uint64_t over) {
    const char* path = GenericStorage::StripFileScheme(target.c_str());
    const std::string file = path ? path : "";
    const size_t slash = file.rfind('/');
    const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "%s%d.%016llx", kKeptTag, static_cast<int>(getpid()),
                  static_cast<unsigned long long>(over));
    // Unlike a temporary's, the name is not cut: it is how the target is found again.
    if (base.empty() || 1 + base.size() + std::strlen(suffix) > 255) return std::string();
    return DirectoryOf(file) + "/." + base + suffix;
}

std::vector<KeptCopy> FindLeftoverKeptCopies(const char* folder) {
    std::vector<KeptCopy> found;
    const std::string top = TopFolder(folder);
    if (top.empty()) return found;
    WalkFolder(top, 0, [&found](const std::string& path, const char* name, const struct stat& st, int) {
        const char* targetEnd = nullptr;
        const int owner = OwnerAfterTag(name, kKeptTag, kKeptDigits, &targetEnd);
        if (owner == 0) return;
        // This process's own pid names an earlier process's (a sandbox's
        // pids start over): it keeps none while it looks.
        if (owner != getpid() && MaybeThisProgram(owner)) return;
        KeptCopy kept;
        // Something else of that name is no copy of a file: never opened.
        if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
            kept.notAFile = !S_ISREG(st.st_mode) ? DescribeFileKind(st.st_mode) : "another user's file";
            PL_LOG("Not read: \"%s\" is named like saved bytes kept for a file, but is %s", path.c_str(),
                   kept.notAFile.c_str());
        }
        kept.path = path;
        kept.target = DirectoryOf(path) + "/" + std::string(name + 1, targetEnd);
        kept.over = std::strtoull(std::strrchr(name, '.') + 1, nullptr, 16);
        found.push_back(std::move(kept));
    });
    return found;
}

const char* GenericStorage::NonRegularKind(const char* path) {
    path = StripFileScheme(path);
    if (!path || !*path) return nullptr;
    // The link itself when its chain does not end (a loop, or too deep).
    const std::string followed = FollowLinks(path);
    struct stat st {};
    if (lstat(followed.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return nullptr;
    return S_ISLNK(st.st_mode) ? EndlessLinksKind(followed) : DescribeFileKind(st.st_mode);
}

namespace {

std::string OwnerName(uid_t uid) {
    passwd entry {};
    passwd* found = nullptr;
    char buffer[1024];
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name && *found->pw_name)
        return found->pw_name;
    return "user " + std::to_string(uid);
}

// What stops a write at the target (links followed already): the system's
// error for it and the words for the author; no error when nothing does.
struct Refusal {
    int error = 0;
    std::string why;
};
Refusal RefusalAt(const std::string& target) {
    // Made through its folder, such a file could be written, but never
    // opened again by its path.
    if (target.size() >= PATH_MAX)
        return {ENAMETOOLONG, "its path is longer than the system takes (" + std::to_string(PATH_MAX - 1) + " bytes)"};
    struct stat st {};
    if (lstat(target.c_str(), &st) != 0) return {};
    // Still a link once followed: its chain never ends, and the system
    // would refuse to follow it too.
    if (S_ISLNK(st.st_mode)) return {ELOOP, std::string("it is ") + EndlessLinksKind(target) + ", not a regular file"};
    // Renamed over, a pipe, a socket or a device would be replaced by a file.
    if (!S_ISREG(st.st_mode))
        return {S_ISDIR(st.st_mode) ? EISDIR : EINVAL,
                std::string("it is ") + DescribeFileKind(st.st_mode) + ", not a regular file"};
    // Without its owner's write bit, renaming over it would replace it all
    // the same. From the mode, so it holds when running as root too.
    if ((st.st_mode & S_IWUSR) == 0) return {EACCES, "the file is read-only"};
    // The rename needs only the folder's permission, and would give another
    // user's file to this one: the system says whether the effective user
    // may write the file itself.
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM)) {
        const int error = errno;
        // Its owner's own file the system still keeps from being written (an
        // immutable flag): the owner is not the reason.
        if (st.st_uid == geteuid()) return {error, GenericStorage::DescribeWriteError(error)};
        return {EACCES, "you may not write the file, which belongs to " + OwnerName(st.st_uid)};
    }
    return {};
}

// What stops a new file being renamed over the target (links followed
// already): what stops a write of the file itself, else a folder that cannot
// take the temporary or that lets only the file's owner replace it.
Refusal ReplaceRefusalAt(const std::string& target) {
    const Refusal refusal = RefusalAt(target);
    if (refusal.error != 0) return refusal;
    const std::string folder = DirectoryOf(target);
    // What stands in the way before whether it may be written: a folder
    // that is gone, or a file where a folder of the path should be, which
    // the system's access check takes for a folder that may not be entered.
    struct stat dir {};
    const int missing = stat(folder.c_str(), &dir) != 0 ? errno : !S_ISDIR(dir.st_mode) ? ENOTDIR : 0;
    if (missing != 0) return {missing, GenericStorage::DescribeWriteError(missing)};
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        const int error = errno;
        return {error, GenericStorage::DescribeWriteError(error)};
    }
    // In a sticky folder only the file's owner, the folder's or root renames
    // over it: the rename's EPERM, known before anything is written.
    struct stat file {};
    const uid_t self = geteuid();
    if (self != 0 && lstat(target.c_str(), &file) == 0 && (dir.st_mode & S_ISVTX) != 0 && file.st_uid != self &&
        dir.st_uid != self)
        return {EPERM, "its folder lets only the file's owner, " + OwnerName(file.st_uid) + ", replace it"};
    return {};
}

// The folder at the target's path is no longer the one open at `folder`,
// where the temporary was made (moved or renamed meanwhile, another made in
// its place or none, or removed): a rename by the path would fail, or put
// the file where it was never meant to go. No error while it is the same
// one, or when that cannot be told (a folder above it that may not be
// entered).
Refusal MovedFolderAt(const std::string& target, int folder) {
    struct stat was {};
    if (folder < 0 || fstat(folder, &was) != 0) return {};
    // A folder removed keeps no link to it: it went nowhere.
    if (was.st_nlink == 0) return {ENOENT, "its folder was removed while it was being written"};
    const std::string why = "its folder was moved or renamed while it was being written";
    struct stat now {};
    if (stat(DirectoryOf(target).c_str(), &now) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Refusal{ENOENT, why} : Refusal{};
    if (now.st_dev == was.st_dev && now.st_ino == was.st_ino) return {};
    return {ENOENT, why + (S_ISDIR(now.st_mode) ? ", and another folder now stands in its place"
                                                : ", and something else now stands in its place")};
}

// The folder's path as it is now, wherever it was moved; `known` when the
// system cannot tell.
std::string FolderPathNow(int folder, const std::string& known) {
    // Room past what a path may hold: a folder moved deeper may be reached
    // by no path, and a reply that fills the room was cut.
    std::string path(2 * PATH_MAX, '\0');
    const ssize_t n =
        folder >= 0 ? readlink(("/proc/self/fd/" + std::to_string(folder)).c_str(), path.data(), path.size()) : -1;
    if (n <= 0 || size_t(n) >= path.size() || path[0] != '/') return known;
    path.resize(size_t(n));
    return path;
}

// The folder a SaveFolder holds, while it does.
struct HeldFolder {
    std::string path; // lexically normal, without a trailing slash
    int fd = -1;
    struct stat seen {};
    bool refused = false;
};
std::mutex g_heldLock;
std::optional<HeldFolder> g_held;

SaveFolder::Fate FateOf(const HeldFolder& held) {
    struct stat now {};
    // A folder removed keeps no link to it, wherever it was.
    if (fstat(held.fd, &now) == 0 && now.st_nlink == 0) return SaveFolder::Fate::kRemoved;
    if (stat(held.path.c_str(), &now) != 0)
        return errno == ENOENT || errno == ENOTDIR ? SaveFolder::Fate::kMoved : SaveFolder::Fate::kInPlace;
    return now.st_dev == held.seen.st_dev && now.st_ino == held.seen.st_ino ? SaveFolder::Fate::kInPlace
                                                                            : SaveFolder::Fate::kReplaced;
}

// The target's folder below the held folder ("." for the folder itself);
// empty when none is held or the target lies elsewhere.
std::string BelowHeld(const HeldFolder& held, const std::string& target) {
    const std::string file = std::filesystem::path(target).lexically_normal().string();
    if (!PathIsBelow(file, held.path) || file.size() == held.path.size() + 1) return std::string();
    const std::string folder = DirectoryOf(file);
    return folder.size() == held.path.size() ? std::string(".") : folder.substr(held.path.size() + 1);
}

// The held folder no longer at its path, when the target lies below it:
// the file would land in another folder than the save's earlier files, or
// in none.
Refusal HeldFolderRefusal(const std::string& target) {
    std::lock_guard<std::mutex> lock(g_heldLock);
    if (!g_held || BelowHeld(*g_held, target).empty()) return {};
    const SaveFolder::Fate fate = FateOf(*g_held);
    if (fate == SaveFolder::Fate::kInPlace) return {};
    g_held->refused = true;
    if (fate == SaveFolder::Fate::kRemoved)
        return {ENOENT, "the project folder was removed while the project was being saved"};
    const std::string why = "the project folder was moved while the project was being saved";
    if (fate == SaveFolder::Fate::kMoved) return {ENOENT, why};
    struct stat now {};
    const bool folder = stat(g_held->path.c_str(), &now) == 0 && S_ISDIR(now.st_mode);
    return {ENOENT, why + (folder ? ", and another folder now stands in its place"
                                  : ", and something else now stands in its place")};
}

// The target's folder opened to make the temporary in: through the held
// folder when it lies below it, so that the temporary is made there
// whatever stands at its path now; `held` tells which.
int OpenFolderOf(const std::string& target, bool* held) {
    *held = false;
    {
        std::lock_guard<std::mutex> lock(g_heldLock);
        const std::string below = g_held ? BelowHeld(*g_held, target) : std::string();
        if (!below.empty()) {
            *held = true;
            return openat(g_held->fd, below.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
    }
    return open(DirectoryOf(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

SaveFolder::SaveFolder(const std::string& folder) {
    const char* path = GenericStorage::StripFileScheme(folder.c_str());
    if (!path || path[0] != '/') return;
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    const int fd = open(normal.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    HeldFolder held;
    held.path = normal;
    held.fd = fd;
    std::lock_guard<std::mutex> lock(g_heldLock);
    if (g_held || fstat(fd, &held.seen) != 0) {
        close(fd);
        return;
    }
    g_held = std::move(held);
    m_held = true;
}

SaveFolder::~SaveFolder() {
    if (!m_held) return;
    std::lock_guard<std::mutex> lock(g_heldLock);
    close(g_held->fd);
    g_held.reset();
}

SaveFolder::Fate SaveFolder::Now() const {
    if (!m_held) return Fate::kInPlace;
    std::lock_guard<std::mutex> lock(g_heldLock);
    return FateOf(*g_held);
}

bool SaveFolder::RefusedAFile() const {
    if (!m_held) return false;
    std::lock_guard<std::mutex> lock(g_heldLock);
    return g_held->refused;
}

std::string SaveFolder::Path() const {
    if (!m_held) return std::string();
    std::lock_guard<std::mutex> lock(g_heldLock);
    return g_held->path;
}

std::string SaveFolder::PathNow() const {
    if (!m_held) return std::string();
    std::lock_guard<std::mutex> lock(g_heldLock);
    const Fate fate = FateOf(*g_held);
    if (fate == Fate::kRemoved) return std::string();
    // Moved where the system gives no path for it: never the path it left.
    return FolderPathNow(g_held->fd, fate == Fate::kInPlace ? g_held->path : std::string());
}

std::string GenericStorage::WriteRefusal(const char* path) {
    path = StripFileScheme(path);
    if (!path || !*path) return std::string();
    return RefusalAt(FollowLinks(path)).why;
}

std::string GenericStorage::ReplaceRefusal(const char* path) {
    path = StripFileScheme(path);
    if (!path || !*path) return std::string();
    const std::string target = FollowLinks(path);
    const Refusal held = HeldFolderRefusal(target);
    return held.error != 0 ? held.why : ReplaceRefusalAt(target).why;
}

namespace {
// What the system answered to the last failed write of each file, by the
// file a write reaches (links followed): a save's caller has made other
// calls, which may set errno, by the time it tells the author.
struct WriteOutcome {
    int error = 0;
    std::string why;  // the refusal's words, when that failed it
    std::string left; // the temporary it could not remove
    bool noted = false; // and its note is kept for RemoveNotedTemporaries
};
std::mutex g_failuresLock;
std::map<std::string, WriteOutcome> g_writeFailures;

std::string FailureKey(const char* path) {
    path = GenericStorage::StripFileScheme(path);
    if (!path || !*path) return std::string();
    return std::filesystem::path(FollowLinks(path)).lexically_normal().string();
}

void NoteWriteOutcome(const std::string& target, int error, const std::string& why = std::string(),
                      const std::string& left = std::string(), bool noted = false) {
    const std::string key = FailureKey(target.c_str());
    std::lock_guard<std::mutex> lock(g_failuresLock);
    if (error == 0) {
        g_writeFailures.erase(key);
        return;
    }
    // Files that keep failing are few; a long session of them is not kept.
    if (g_writeFailures.size() >= 256) g_writeFailures.clear();
    g_writeFailures[key] = {error, why, left, noted};
}

// What the last failed write of the file left on record; none when it did
// not fail.
WriteOutcome LastFailure(const char* path) {
    const std::string key = FailureKey(path);
    std::lock_guard<std::mutex> lock(g_failuresLock);
    const auto it = g_writeFailures.find(key);
    return it == g_writeFailures.end() ? WriteOutcome() : it->second;
}
} // namespace

std::string GenericStorage::DescribeWriteError(int error) {
    const char* words = nullptr;
    switch (error) {
    case ENOSPC: words = "its disk is full"; break;
    case EDQUOT: words = "the disk quota is used up"; break;
    case EACCES:
    case EPERM: words = "writing there is not permitted"; break;
    case EROFS: words = "its disk is read-only"; break;
    case EFBIG: words = "the file would be larger than the system allows"; break;
    case ENOENT: words = "its folder does not exist"; break;
    case ENOTDIR: words = "a part of its folder's path is not a folder"; break;
    case ENAMETOOLONG: words = "its name is too long"; break;
    case ELOOP: words = "its path leads through a chain of symbolic links that never ends"; break;
    case EIO: words = "the disk reported an error"; break;
    default: break;
    }
    const std::string system = std::strerror(error);
    return words ? std::string(words) + " (" + system + ")" : "the system refused it (" + system + ")";
}

std::string GenericStorage::WriteFailure(const char* path) {
    // The words of the refusal that stopped it say more than a look now:
    // a folder moved away meanwhile, and another made in its place, stops
    // nothing now.
    const WriteOutcome last = LastFailure(path);
    if (!last.why.empty()) return last.why;
    const std::string refusal = ReplaceRefusal(path);
    if (!refusal.empty()) return refusal;
    return last.error == 0 ? std::string() : DescribeWriteError(last.error);
}

std::string GenericStorage::LeftTemporary(const char* path, bool* noted) {
    const WriteOutcome last = LastFailure(path);
    struct stat st {};
    // A path longer than the system takes cannot be looked at: named all
    // the same, as it may well be there.
    const bool there =
        !last.left.empty() && (lstat(last.left.c_str(), &st) == 0 || errno == ENAMETOOLONG);
    if (noted) *noted = there && last.noted;
    return there ? last.left : std::string();
}

void SetWriteCallForTests(WriteCall call) { g_writeCall.store(call); }

void SetReplaceStepHookForTests(ReplaceStepHook hook) { g_stepHook.store(hook); }

const char* GenericStorage::StripFileScheme(const char* path) {
    if (path && std::strncmp(path, "file://", 7) == 0) return path + 7;
    return path;
}

bool ReplacingFile::Open(const char* path, int mode, bool noted) {
    Discard();
    m_error = 0;
    m_refusal.clear();
    path = GenericStorage::StripFileScheme(path);
    if (!path || !*path) {
        m_error = EINVAL;
        return false;
    }
    m_left.clear();
    m_target = FollowLinks(path);
    if (Refused()) return false;
    AtStep(ReplaceStep::kTemporary, m_target);
    // Before the temporary is made, so that a kill at any time is covered.
    m_noteError = noted ? NoteWrite(m_target, &m_note, &m_noteFd) : 0;
    // The temporary is made, and removed, through its folder's descriptor:
    // a folder moved or renamed meanwhile still loses it.
    bool held = false;
    m_folderFd = OpenFolderOf(m_target, &held);
    // A save's folder that went since the check makes nothing.
    if (held && Refused()) {
        Close();
        return false;
    }
    m_fd = m_folderFd >= 0 ? CreateTemporaryIn(m_folderFd, m_target, &m_temporary, mode) : -1;
    if (m_fd < 0) {
        m_temporary.clear();
        Step(false);
        Close();
    }
    return m_fd >= 0;
}

bool ReplacingFile::Refused() {
    Refusal refusal = HeldFolderRefusal(m_target);
    if (refusal.error == 0) refusal = MovedFolderAt(m_target, m_folderFd);
    if (refusal.error == 0) refusal = ReplaceRefusalAt(m_target);
    if (refusal.error == 0) return false;
    PL_LOG("Unable to save \"%s\": %s%s", m_target.c_str(), refusal.why.c_str(),
           m_temporary.empty() ? "; nothing was written there" : "");
    if (m_error == 0) {
        m_error = refusal.error;
        m_refusal = refusal.why;
    }
    NoteWriteOutcome(m_target, m_error, m_refusal);
    return true;
}

bool ReplacingFile::Step(bool done) {
    // The first step that fails says why; the steps after it are cleanup.
    if (!done && m_error == 0) m_error = errno ? errno : EIO;
    return done && m_error == 0;
}

bool ReplacingFile::Write(const void* data, uint64_t size) {
    if (m_fd < 0 || m_error != 0 || (!data && size > 0)) return false;
    AtStep(ReplaceStep::kWrite, m_target);
    return Step(size == 0 || WriteAll(m_fd, static_cast<const uint8_t*>(data), size));
}

bool ReplacingFile::Commit(const std::function<bool()>& mayReplace) {
    if (m_fd < 0) return false;
    if (m_error == 0) AtStep(ReplaceStep::kSync, m_target);
    bool ok = Step(m_error == 0 && fsync(m_fd) == 0);
    // The temporary's lock is held through the rename: closed, it would
    // let another process take the file for a killed writer's.
    m_heldFd = fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    ok = Step(close(m_fd) == 0) && ok;
    m_fd = -1;
    if (ok) AtStep(ReplaceStep::kRename, m_target);
    if (ok && mayReplace && !mayReplace()) {
        m_error = ECANCELED;
        ok = false;
    }
    // Asked again just before: a long write (an export) gives another
    // program time to put something else there, or to move the folder.
    if (ok && !Refused()) {
        AtStep(ReplaceStep::kRenameItself, m_target);
        // By the path the check looked at: from a folder moved since, the
        // rename fails, and the file never lands where it was not meant to.
        if (Step(RenameIntoPlace())) {
            m_temporary.clear();
            // The rename itself reaches the disk only with its folder; a
            // folder that cannot be flushed holds it all the same.
            const int folder = open(DirectoryOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folder >= 0) {
                (void)fsync(folder);
                close(folder);
            }
        } else if (m_error == ENOENT) {
            // Moved or removed just after the check: said so, not that it
            // is gone.
            m_refusal = HeldFolderRefusal(m_target).why;
            if (m_refusal.empty()) m_refusal = MovedFolderAt(m_target, m_folderFd).why;
        }
    }
    Close();
    return m_error == 0;
}

bool ReplacingFile::RenameIntoPlace() {
    if (m_temporary.size() < PATH_MAX) return rename(m_temporary.c_str(), m_target.c_str()) == 0;
    // The temporary's path is longer than the system takes (its name is
    // longer than the target's, whose folder's path is near the limit): by
    // names in the folder found at the path now, which must be the one it
    // was made in.
    const int folder = open(DirectoryOf(m_target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    struct stat now {}, made {};
    const bool same = fstat(folder, &now) == 0 && fstat(m_folderFd, &made) == 0 && now.st_dev == made.st_dev &&
                      now.st_ino == made.st_ino;
    const bool renamed =
        same && renameat(folder, BaseName(m_temporary).c_str(), folder, BaseName(m_target).c_str()) == 0;
    const int error = same ? errno : ENOENT;
    close(folder);
    errno = error;
    return renamed;
}

void ReplacingFile::Discard() {
    if (m_fd < 0 && m_temporary.empty()) return;
    Close();
}

void ReplacingFile::RemoveTemporary() {
    const std::string name = BaseName(m_temporary);
    const int folder = m_folderFd >= 0 ? m_folderFd : AT_FDCWD;
    const std::string& at = m_folderFd >= 0 ? name : m_temporary;
    struct stat st {};
    const bool seen = fstatat(folder, at.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (unlinkat(folder, at.c_str(), 0) == 0 || errno == ENOENT) return;
    const int error = errno;
    m_left = FolderPathNow(m_folderFd, DirectoryOf(m_temporary)) + "/" + name;
    // Its writer has ended: this process's next cleanup takes it.
    if (seen) GiveUp(st, true);
    // A note kept tells the next open where it is; else only the walk of
    // the project it lies in finds it.
    PL_LOG("Unable to remove %s, the temporary of \"%s\": %s; %s, once its folder can be written", m_left.c_str(),
           m_target.c_str(), GenericStorage::DescribeWriteError(error).c_str(),
           m_note.empty() ? "only the next open of a project it lies in removes it"
                          : "it is removed when a project is next opened");
}

void ReplacingFile::Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty()) RemoveTemporary();
    m_temporary.clear();
    // The temporary's lock goes before its note's: a note found let go of
    // while its temporary is still held would be dropped, and a temporary
    // that stays kept for good.
    if (m_heldFd >= 0) close(m_heldFd);
    m_heldFd = -1;
    const bool noted = !m_note.empty() && !m_left.empty();
    DropNote(&m_note, &m_noteFd, !m_left.empty());
    if (m_folderFd >= 0) close(m_folderFd);
    m_folderFd = -1;
    if (m_error != 0) PL_LOG("Unable to save \"%s\": %s", m_target.c_str(), std::strerror(m_error));
    if (!m_target.empty()) NoteWriteOutcome(m_target, m_error, m_refusal, m_left, noted);
    m_target.clear();
}

namespace {
// Temporary beside the target, fsync, rename: a failed write leaves the old
// file whole. mode < 0 keeps the usual modes (see CreateTemporaryBeside).
bool WriteThroughTemporary(const char* path, const void* data, uint64_t size, int mode, bool noted) {
    path = GenericStorage::StripFileScheme(path);
    if (!path || !*path || (!data && size > 0)) return false;
    ReplacingFile file;
    bool ok = file.Open(path, mode, noted) && file.Write(data, size);
    ok = ok ? file.Commit() : (file.Discard(), false);
    errno = file.Error();
    return ok;
}
} // namespace

// Noted: a save may write outside the project (a Save As elsewhere), where
// the walk of the project at the next open would not find what it left.
bool GenericStorage::WriteFile(const char* path, const void* data, uint64_t size) {
    if (!data || size == 0) return false;
    return WriteThroughTemporary(path, data, size, -1, true);
}

bool GenericStorage::WriteEmptyFile(const char* path) { return WriteThroughTemporary(path, "", 0, -1, true); }

int PrivateModeFor(const char* path) {
    path = GenericStorage::StripFileScheme(path);
    struct stat st {};
    if (!path || !*path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0600;
    return static_cast<int>(st.st_mode & 0700);
}

bool WritePrivateFile(const char* path, const void* data, uint64_t size) {
    return WriteThroughTemporary(path, data, size, PrivateModeFor(path), false);
}

bool RestrictToOwner(const char* path) {
    path = GenericStorage::StripFileScheme(path);
    struct stat st {};
    if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return true;
    if ((st.st_mode & 077) == 0) return true;
    // Only the others' bits go: a file its owner made read-only stays so.
    const mode_t mode = st.st_mode & 07700;
    if (chmod(path, mode) != 0) {
        PL_LOG("%s can be read by other users, and could not be made readable by its owner only: %s", path,
               std::strerror(errno));
        return false;
    }
    PL_LOG("%s could be read by other users; it is now readable by its owner only (mode %04o)", path,
           static_cast<unsigned>(mode));
    return true;
}

bool GenericStorage::ReadFile(const char* path, uint8_t** outBuffer, uint64_t* outSize) {
    path = StripFileScheme(path);
    if (!path || !outBuffer) return false;
    // Only regular files are read: a folder opens fine on Linux, and a pipe
    // would keep the caller waiting for a writer.
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) return false;
    struct stat st {};
    const bool readable =
        fstat(fd, &st) == 0 && st.st_size >= 0 && static_cast<uint64_t>(st.st_size) <= 0x7FFFFFFFull;
    uint8_t* buffer = readable ? AllocStorageBuffer(static_cast<uint64_t>(st.st_size)) : nullptr;
    const size_t size = readable ? static_cast<size_t>(st.st_size) : 0;
    const bool ok = buffer && ReadFully(fd, buffer, size) == size;
    close(fd);
    if (!ok) {
        FreeStorageBuffer(buffer);
        return false;
    }
    *outBuffer = buffer;
    if (outSize) *outSize = size;
    return true;
}

bool GenericStorage::Exists(const char* path) {
    path = StripFileScheme(path);
    return path && access(path, F_OK) == 0;
}

void GenericStorage::Load(const char* path) {
    if (!path) return;
    uint8_t* data = nullptr;
    uint64_t size = 0;
    const bool read = ReadFile(path, &data, &size);
    m_cache[path] = CacheEntry{read ? data : nullptr, read ? size : 0, static_cast<uint8_t>(read ? 0 : 1)};
}

bool GenericStorage::GetCached(const char* path, uint8_t** outData, uint64_t* outSize) {
    if (!path) return false;
    auto it = m_cache.find(path);
    if (it == m_cache.end()) return false;
    if (outData) *outData = it->second.data;
    if (outSize) *outSize = it->second.size;
    return true;
}

bool GenericStorage::IsFailed(const char* path) {
    if (!path) return false;
    auto it = m_cache.find(path);
    return it != m_cache.end() && it->second.failed != 0;
}

void GenericStorage::Unload(const char* path, bool freeData) {
    if (!path) return;
    auto it = m_cache.find(path);
    if (it == m_cache.end()) return;
    uint8_t* data = it->second.data;
    m_cache.erase(it);
    if (freeData) FreeStorageBuffer(data);
}

} // namespace PL

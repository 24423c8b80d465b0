#include "engine/core/RegularFile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "engine/core/Log.h"

namespace PL {

namespace {

// One line for each path refused, not one for every look at it: the folder
// watch, the asset database and the panes may all try the same pipe. A path
// that turns into another kind, or is regular in between, is told again.
std::mutex g_refusedLock;
std::map<std::string, unsigned>& Refused() {
    static std::map<std::string, unsigned> refused;
    return refused;
}

void NoteRefused(const char* path, unsigned mode) {
    const unsigned kind = mode & S_IFMT;
    {
        std::lock_guard<std::mutex> lock(g_refusedLock);
        std::map<std::string, unsigned>& refused = Refused();
        if (refused.size() >= 4096) refused.clear();
        auto [it, added] = refused.emplace(path, kind);
        if (!added && it->second == kind) return;
        it->second = kind;
    }
    PL_LOG("Not opened: \"%s\" is %s, not a regular file", path, DescribeFileKind(mode));
}

void NoteRegular(const char* path) {
    std::lock_guard<std::mutex> lock(g_refusedLock);
    if (!Refused().empty()) Refused().erase(path);
}

int Refuse(const char* path, unsigned mode) {
    NoteRefused(path, mode);
    errno = S_ISDIR(mode) ? EISDIR : EINVAL;
    return -1;
}

} // namespace

const char* DescribeFileKind(unsigned mode) {
    switch (mode & S_IFMT) {
    case S_IFREG: return "a regular file";
    case S_IFDIR: return "a folder";
    case S_IFIFO: return "a named pipe";
    case S_IFSOCK: return "a socket";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFLNK: return "a symbolic link";
    default: return "of an unknown kind";
    }
}

int OpenRegularFile(const char* path, int flags, int mode) {
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    // Looked at first, so that a pipe or a device is never opened at all.
    struct stat before {};
    if (::stat(path, &before) == 0 && !S_ISREG(before.st_mode)) return Refuse(path, before.st_mode);
    // What was put in its place since cannot make the open wait either; the
    // descriptor's own kind decides.
    const int fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        const int error = errno;
        // A socket, or a pipe that no one reads opened for writing.
        struct stat now {};
        if (error == ENXIO && ::stat(path, &now) == 0 && !S_ISREG(now.st_mode)) return Refuse(path, now.st_mode);
        errno = error;
        return -1;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(opened.st_mode)) {
        ::close(fd);
        return Refuse(path, opened.st_mode);
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status != -1) (void)::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    NoteRegular(path);
    return fd;
}

std::FILE* OpenRegularStream(const char* path, const char* mode) {
    if (!mode || !*mode) {
        errno = EINVAL;
        return nullptr;
    }
    const bool update = std::strchr(mode, '+') != nullptr;
    int flags = 0;
    switch (mode[0]) {
    case 'r': flags = update ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
    }
    const int fd = OpenRegularFile(path, flags);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, mode);
    if (!file) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

size_t ReadFully(int fd, void* buffer, size_t size) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, bytes + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += size_t(got);
    }
    return done;
}

namespace {

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Files under /proc say they hold 0 bytes, and those under /sys a page,
// whatever they hold.
bool SizeSaysNothing(int fd, const struct stat& st) {
    if (st.st_size == 0) return true;
    struct statfs fs {};
    return ::fstatfs(fd, &fs) == 0 &&
           (fs.f_type == SYSFS_MAGIC || fs.f_type == CGROUP_SUPER_MAGIC || fs.f_type == CGROUP2_SUPER_MAGIC);
}

// The open file from its start to its end, when it neither grows past the
// limit nor changes meanwhile: its size and times are as they were before,
// and it ends where its size says (but for a size that says nothing).
// grew: it said it held fewer bytes.
WholeFile ReadToEnd(int fd, std::vector<uint8_t>* out, uint64_t maxSize, bool* grew) {
    maxSize = std::min<uint64_t>(maxSize, PTRDIFF_MAX - 1); // "no limit": what memory holds
    struct stat before {};
    if (::fstat(fd, &before) != 0 || before.st_size < 0) return WholeFile::kFailed;
    const bool sized = !SizeSaysNothing(fd, before);
    if (sized && uint64_t(before.st_size) > maxSize) return WholeFile::kTooLarge;
    // Room for what it says it holds and a byte more, which shows whether it
    // ends there; more as it turns out to hold more.
    uint64_t room = std::min<uint64_t>(std::max<uint64_t>(uint64_t(before.st_size) + 1, 4096), maxSize + 1);
    uint64_t got = 0;
    for (;;) {
        if (got == room) {
            if (got > maxSize) {
                *grew = true;
                return WholeFile::kTooLarge;
            }
            room = std::min<uint64_t>(room * 2, maxSize + 1);
        }
        out->resize(size_t(room));
        const ssize_t count = ::read(fd, out->data() + got, size_t(room - got));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return WholeFile::kFailed;
        if (count == 0) break;
        got += uint64_t(count);
    }
    out->resize(size_t(got));
    struct stat after {};
    if (::fstat(fd, &after) != 0) return WholeFile::kFailed;
    const bool same = after.st_size == before.st_size && SameTime(after.st_mtim, before.st_mtim) &&
                      SameTime(after.st_ctim, before.st_ctim) && (!sized || uint64_t(after.st_size) == got);
    return same ? WholeFile::kRead : WholeFile::kChanged;
}

} // namespace

WholeFile ReadWholeRegularFile(const char* path, std::vector<uint8_t>* out, uint64_t maxSize) {
    if (!out) return WholeFile::kFailed;
    out->clear();
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return WholeFile::kMissing;
        return errno == EINVAL || errno == EISDIR ? WholeFile::kRefused : WholeFile::kFailed;
    }
    WholeFile result = WholeFile::kFailed;
    bool grew = false;
    try {
        result = ReadToEnd(fd, out, maxSize, &grew);
    } catch (const std::bad_alloc&) {
        result = WholeFile::kFailed;
    }
    ::close(fd);
    if (result != WholeFile::kRead) out->clear();
    // One that says it is too large its callers tell, as they did.
    if (grew)
        PL_LOG("Not read: \"%s\" grew past %llu bytes while it was read", path,
               static_cast<unsigned long long>(maxSize));
    if (result == WholeFile::kChanged)
        PL_LOG("Not read: \"%s\" changed while it was read (another program may be writing it)", path);
    return result;
}

// ---- a file another program may be writing in place

namespace {
// How many times such a file is read before the run gives up on it, and the
// pause before the second read, doubled for each read after it.
constexpr int kSettleReads = 5;
constexpr std::chrono::milliseconds kFirstPause{10};

// Whether a comes at least the seconds given before b, a clock's reading: a
// file's time may be anything a tool set, so nothing is added to it.
bool AtLeastBefore(const timespec& a, const timespec& b, int64_t seconds) {
    const int64_t edge = int64_t(b.tv_sec) - seconds;
    return a.tv_sec < edge || (a.tv_sec == edge && a.tv_nsec <= b.tv_nsec);
}
} // namespace

bool FileRead::operator==(const FileRead& o) const {
    return state == o.state && bytes == o.bytes && looked && o.looked && st.st_dev == o.st.st_dev &&
           st.st_ino == o.st.st_ino && st.st_size == o.st.st_size && SameTime(st.st_mtim, o.st.st_mtim) &&
           SameTime(st.st_ctim, o.st.st_ctim);
}

FileRead ReadFileOnce(const char* path, uint64_t maxSize, const WholeFileReader& reader) {
    FileRead read;
    read.state = reader ? reader(path, &read.bytes, maxSize) : ReadWholeRegularFile(path, &read.bytes, maxSize);
    read.looked = ::stat(path, &read.st) == 0;
    return read;
}

bool QuietSince(const struct stat& st, const timespec& now) {
    const bool ahead = !AtLeastBefore(st.st_mtim, now, 0);
    return AtLeastBefore(ahead ? st.st_ctim : st.st_mtim, now, kQuietSeconds);
}

timespec WallClockNow(const WallClock& clock) {
    if (clock) return clock();
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

SettledRead ReadSettledFile(const char* path, uint64_t maxSize,
                            const std::function<bool(const std::vector<uint8_t>& bytes, bool quiet)>& whole,
                            const WholeFileReader& reader, const WallClock& clock) {
    SettledRead result;
    // The last read refused, when every read so far was alike.
    std::optional<FileRead> refused;
    for (int attempt = 0; attempt < kSettleReads && !result.settled; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(kFirstPause * (1 << (attempt - 1)));
        FileRead now = ReadFileOnce(path, maxSize, reader);
        if (now.state == WholeFile::kChanged) {
            result.alike = false;
        } else if (now.state != WholeFile::kRead && now.state != WholeFile::kTooLarge) {
            result.settled = true;
        } else if (now.state == WholeFile::kRead &&
                   whole(now.bytes, now.looked && QuietSince(now.st, WallClockNow(clock)))) {
            result.settled = true;
        } else if (!now.looked) {
            result.alike = false;
            refused.reset();
        } else {
            result.alike = result.alike && (attempt == 0 || (refused && *refused == now));
            refused = now;
        }
        result.last = std::move(now);
    }
    if (!result.settled && result.alike && refused) result.settled = QuietSince(refused->st, WallClockNow(clock));
    return result;
}

} // namespace PL

#pragma once
// Files opened without waiting on them. Opening a named pipe that no one
// writes blocks until someone does, a device may do anything on open, and a
// socket or a folder is no file to read: whatever lies at a path is opened
// only when it is a regular file, never blocking, and anything else is
// refused with one log line naming it.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace PL {

// A descriptor of the regular file at the path, opened with the open(2)
// flags given (O_RDONLY, O_WRONLY or O_RDWR, with O_CREAT, O_TRUNC or
// O_APPEND) and close-on-exec; -1 with errno set when there is none. A path
// that names something other than a regular file is refused without opening
// it where a look at it can tell, and otherwise closed at once (errno EINVAL,
// or EISDIR for a folder), with one log line.
int OpenRegularFile(const char* path, int flags, int mode = 0666);
// The same as a stdio stream; mode as for fopen ("rb", "wb", "r+b", "a+"...).
std::FILE* OpenRegularStream(const char* path, const char* mode);

// Reads up to size bytes from the descriptor, going on after interruptions
// and short reads; how many it read (fewer at the end of the file or on an
// error, with errno set).
size_t ReadFully(int fd, void* buffer, size_t size);

enum class WholeFile { kRead, kMissing, kRefused, kTooLarge, kFailed, kChanged };
// The whole regular file at the path, read to its end (a file under /proc
// says it holds 0 bytes, one under /sys a page), when it holds at most
// maxSize bytes. Never a cut
// copy: one that grows past the limit while it is read is kTooLarge, and
// one that changes while it is read (another program writing it) kChanged,
// each with a log line naming it. out is empty unless it is kRead.
WholeFile ReadWholeRegularFile(const char* path, std::vector<uint8_t>* out, uint64_t maxSize = 0x7FFFFFFFull);

// ---- a file another program may be writing in place
// A program that truncates a file and writes it in parts leaves it cut, and
// maybe looking whole, for as long as it pauses between them.

// How long nothing may have written a file before what it holds counts as
// its own: far longer than a writer paused mid-file takes on a busy machine
// or a slow disk, and than the coarsest file times (2 s).
constexpr int kQuietSeconds = 10;

// Reads a file whole, as ReadWholeRegularFile (tests stand in another
// program writing it); the wall clock, as clock_gettime's CLOCK_REALTIME
// (tests move it). Empty: the real ones.
using WholeFileReader = std::function<WholeFile(const char* path, std::vector<uint8_t>* out, uint64_t maxSize)>;
using WallClock = std::function<timespec()>;

// One read of a file, with its identity and times looked at just after it.
struct FileRead {
    WholeFile state = WholeFile::kMissing;
    std::vector<uint8_t> bytes;
    bool looked = false; // st holds them
    struct stat st {};
    // Alike only when nothing wrote the file in between.
    bool operator==(const FileRead& other) const;
};
FileRead ReadFileOnce(const char* path, uint64_t maxSize, const WholeFileReader& reader = {});

// Whether nothing has written the file for kQuietSeconds at the time given,
// as its times tell: its modification time, unless a tool set that ahead of
// the clock (tar, touch), then the time its status last changed, which no
// program can set. A copy that kept an older time (cp -p, tar, rsync) was
// whole before the time was set. A time still ahead (the clock set back
// since) is not quiet.
bool QuietSince(const struct stat& st, const timespec& now);
timespec WallClockNow(const WallClock& clock = {});

struct SettledRead {
    FileRead last;        // the last read
    bool settled = false; // its bytes, or its state, are the file's own
    bool alike = true;    // no read changed, and all read the same
};
// Reads the file until a read is the file's own: missing, no regular file,
// unreadable, or bytes `whole` takes, told whether the file is quiet. A read
// that changes while it is read, or bytes `whole` refuses (cut short,
// empty), is read again, up to five times with a growing pause (150 ms in
// all); bytes refused at every read are the file's own only when every read
// found them alike and the file is quiet.
SettledRead ReadSettledFile(const char* path, uint64_t maxSize,
                            const std::function<bool(const std::vector<uint8_t>& bytes, bool quiet)>& whole,
                            const WholeFileReader& reader = {}, const WallClock& clock = {});

// "a named pipe", "a folder", "a socket", "a device", ... for a stat mode
// that is not a regular file's.
const char* DescribeFileKind(unsigned mode);

} // namespace PL

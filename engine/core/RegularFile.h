#pragma once
// Files opened without waiting on them. Opening a named pipe that no one
// writes blocks until someone does, a device may do anything on open, and a
// socket or a folder is no file to read: whatever lies at a path is opened
// only when it is a regular file, never blocking, and anything else is
// refused with one log line naming it.
#include <cstdint>
#include <cstdio>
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

// "a named pipe", "a folder", "a socket", "a device", ... for a stat mode
// that is not a regular file's.
const char* DescribeFileKind(unsigned mode);

} // namespace PL

#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace PL {

// Our own POSIX ustar reader and writer for game packages. Names are keys
// only: nothing is ever extracted to disk. The reader also takes the long
// names of GNU tar ('L' headers) and pax ('x' headers with a path record),
// so packages made by common tools keep their full paths.
enum TarStatus : int {
    kTarOk = 0,
    kTarFailure = -1,
    kTarOpenFail = -2,
    kTarReadFail = -3,
    kTarWriteFail = -4,
    kTarBadChecksum = -6,
    kTarNameTooLong = -9,   // no split into prefix (155) and name (100) at a '/'
    kTarTooLarge = -10,     // an entry of 2 GiB or more
    kTarTruncated = -11,    // an entry or the end records run past the package
    kTarNotOpen = -12,
    kTarBadName = -13,      // empty name
    kTarBadLongName = -14,  // a GNU long name or pax path that is empty, too long or has no entry after it
    kTarBadPaxRecord = -15, // a pax extended header that is too large or whose records do not parse
};

constexpr size_t kTarBlockSize = 512;
// Entries are handed out with a 32-bit signed size.
constexpr uint64_t kTarMaxEntrySize = 0x7FFFFFFFull;
// Long names (GNU 'L' headers, pax "path" records) are paths inside a
// package: 4 KiB is PATH_MAX, far beyond any project's paths, and keeps a
// hostile header from making the reader hold gigabytes.
constexpr uint64_t kTarMaxLongName = 4096;
// A pax extended header carries a handful of short records (path, times,
// owner names); 64 KiB holds any a real tool writes for one entry.
constexpr uint64_t kTarMaxPaxHeader = 64 * 1024;

struct TarEntry {
    std::string name;
    uint64_t offset; // of the data, from the start of the package
    uint64_t size;
};

class TarReader {
public:
    TarReader() = default;
    ~TarReader() { Close(); }
    TarReader(const TarReader&) = delete;
    TarReader& operator=(const TarReader&) = delete;

    // Reads every header once and builds the index; any failure leaves the
    // reader closed.
    TarStatus OpenFile(const char* path);
    // The bytes are not copied: they must outlive the reader.
    TarStatus OpenMemory(const void* data, size_t size);
    void Close();
    bool IsOpen() const { return m_open; }

    // The first entry of that exact name; null when there is none.
    const TarEntry* Find(std::string_view name) const;
    // Regular-file entries in package order.
    const std::vector<TarEntry>& GetEntries() const { return m_entries; }
    // Reads the entry's data into out (size bytes).
    TarStatus Read(const TarEntry& entry, void* out) const;

private:
    TarStatus BuildIndex();
    // The name a GNU long-name or pax header gives the entry after it.
    TarStatus ReadLongName(uint8_t type, uint64_t offset, uint64_t size, std::string* name) const;
    bool ReadAt(uint64_t offset, void* out, size_t size) const;

    bool m_open = false;
    FILE* m_file = nullptr;
    const uint8_t* m_memory = nullptr;
    uint64_t m_length = 0;
    std::vector<TarEntry> m_entries;
    std::unordered_map<std::string_view, size_t> m_index; // views into m_entries' names
};

// Opens a package held in memory for reading. Only reading modes ("r", "rb")
// are supported; other modes give kTarOpenFail.
TarStatus TarOpenMemory(TarReader& tar, const void* buffer, size_t size, const char* mode);

class TarWriter {
public:
    TarWriter() = default;
    ~TarWriter() { Close(); }
    TarWriter(const TarWriter&) = delete;
    TarWriter& operator=(const TarWriter&) = delete;

    TarStatus OpenFile(const char* path);
    // Appends to a growable buffer owned by the caller.
    TarStatus OpenMemory(std::vector<uint8_t>* out);
    // Hands every byte to the sink, which says whether it took them all.
    using Sink = std::function<bool(const void* data, size_t size)>;
    TarStatus OpenSink(Sink sink);
    bool IsOpen() const { return m_file != nullptr || m_out != nullptr || m_sink != nullptr; }

    // One regular-file entry: the name exactly as given, data padded to 512
    // bytes. A refused entry writes nothing.
    TarStatus WriteEntry(std::string_view name, const void* data, uint64_t size);
    // Two zero records, then closes. Nothing when not open.
    TarStatus Finish();
    // Closes without the end records.
    void Close();

private:
    bool Write(const void* data, size_t size);

    FILE* m_file = nullptr;
    std::vector<uint8_t>* m_out = nullptr;
    Sink m_sink;
    bool m_failed = false;
};

// Fills a 512-byte ustar header; false when the name cannot be stored.
TarStatus TarMakeHeader(std::string_view name, uint64_t size, uint8_t* header);

} // namespace PL

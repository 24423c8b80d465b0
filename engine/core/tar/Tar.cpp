/*
 * Reads ustar packages into an index of names and byte ranges, and writes them entry by entry.
 * Opening a reader, from a file or from memory, walks the headers in BuildIndex, checks their sums
 * and steps over the data; Find then looks up a name and Read copies the bytes its entry points
 * at. The writer sends headers, data and padding through one Write to a file, a buffer or a sink,
 * and needs Finish to add the end records. Both sides use PaddedSize and HeaderSums, so they agree
 * on block layout and checksum.
 */
#include "engine/core/tar/Tar.h"

#include <sys/stat.h>

#include <cstring>
#include <utility>

#include "engine/core/RegularFile.h"

namespace PL {

namespace {

// ustar header layout.
constexpr size_t kNameOff = 0, kNameLen = 100;
constexpr size_t kModeOff = 100, kUidOff = 108, kGidOff = 116;
constexpr size_t kSizeOff = 124, kSizeLen = 12;
constexpr size_t kMtimeOff = 136;
constexpr size_t kChksumOff = 148, kChksumLen = 8;
constexpr size_t kTypeOff = 156;
constexpr size_t kMagicOff = 257, kVersionOff = 263;
// With the '/' between them, prefix and name hold at most 155 + 1 + 100 = 256 bytes.
constexpr size_t kPrefixOff = 345, kPrefixLen = 155;

// Rounds up to whole blocks: 0 stays 0, 1 gives 512 and 513 gives 1024. A size within 511 of 2^64
// would wrap, so BuildIndex compares the size with the package first.
uint64_t PaddedSize(uint64_t size) { return (size + (kTarBlockSize - 1)) & ~static_cast<uint64_t>(kTarBlockSize - 1); }

// Octal number, leading spaces allowed, ended by NUL, space or the field's
// end; GNU's base-256 form (high bit of the first byte) is read as well.
bool ParseNumber(const uint8_t* field, size_t length, uint64_t* out) {
    uint64_t value = 0;
    if (field[0] & 0x80) {
        if (field[0] != 0x80) return false; // negative or too large
        for (size_t i = 1; i < length; ++i) {
            // The top byte must be empty before the shift, or the number would lose bits.
            if (value >> 56) return false;
            value = (value << 8) | field[i];
        }
        *out = value;
        return true;
    }
    size_t i = 0;
    while (i < length && field[i] == ' ') ++i;
    bool any = false;
    for (; i < length; ++i) {
        const uint8_t c = field[i];
        if (c == 0 || c == ' ') break;
        if (c < '0' || c > '7') return false;
        // The next digit needs three free bits at the top.
        if (value >> 61) return false;
        value = value * 8 + (c - '0');
        any = true;
    }
    *out = value;
    // Without any digit, a field ended by a NUL reads as 0, while one filled with spaces fails.
    return any || i < length;
}

bool IsZeroBlock(const uint8_t* block) {
    for (size_t i = 0; i < kTarBlockSize; ++i)
        if (block[i]) return false;
    return true;
}

// The ustar sum with the checksum field counted as spaces; GNU tar accepts it
// over unsigned or signed bytes, and so do we.
void HeaderSums(const uint8_t* header, int64_t* unsignedSum, int64_t* signedSum) {
    // A byte of 0x80 or more counts 256 less in the signed sum, so the two differ only for headers
    // that hold such bytes, as in non-ASCII names.
    int64_t u = 0, s = 0;
    for (size_t i = 0; i < kTarBlockSize; ++i) {
        const bool inField = i >= kChksumOff && i < kChksumOff + kChksumLen;
        const uint8_t c = inField ? ' ' : header[i];
        u += c;
        s += static_cast<signed char>(c);
    }
    *unsignedSum = u;
    *signedSum = s;
}

// A field filled to its last byte has no NUL; the length then ends the text.
std::string FieldText(const uint8_t* field, size_t length) {
    const void* nul = std::memchr(field, 0, length);
    const size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : length;
    return std::string(reinterpret_cast<const char*>(field), n);
}

// Fills from the right, three bits a digit: 0644 in 8 bytes becomes "0000644" and a NUL. Bits
// beyond the field are dropped, so callers must keep the value in range.
void PutOctal(uint8_t* field, size_t length, uint64_t value) {
    // length - 1 digits, then NUL.
    for (size_t i = length - 1; i-- > 0;) {
        field[i] = static_cast<uint8_t>('0' + (value & 7));
        value >>= 3;
    }
    field[length - 1] = 0;
}

} // namespace

// ---- reader ----

TarStatus TarReader::OpenFile(const char* path) {
    Close();
    if (!path) return kTarOpenFail;
    FILE* file = OpenRegularStream(path, "rb");
    if (!file) return kTarOpenFail;
    struct stat st {};
    if (fstat(fileno(file), &st) != 0) {
        std::fclose(file);
        return kTarOpenFail;
    }
    m_file = file;
    // Taken once at opening; the later bounds checks all rest on it.
    m_length = static_cast<uint64_t>(st.st_size);
    const TarStatus status = BuildIndex();
    // Also drops the entries gathered before the failure.
    if (status != kTarOk) Close();
    return status;
}

TarStatus TarReader::OpenMemory(const void* data, size_t size) {
    Close();
    if (!data && size) return kTarOpenFail;
    m_memory = static_cast<const uint8_t*>(data);
    m_length = size;
    const TarStatus status = BuildIndex();
    if (status != kTarOk) Close();
    return status;
}

void TarReader::Close() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    m_memory = nullptr;
    m_length = 0;
    m_open = false;
    // The keys are views into the entries' names, so the index goes first.
    m_index.clear();
    m_entries.clear();
}

bool TarReader::ReadAt(uint64_t offset, void* out, size_t size) const {
    // Written as a subtraction because offset + size could overflow.
    if (offset > m_length || size > m_length - offset) return false;
    if (size == 0) return true;
    if (m_memory) {
        std::memcpy(out, m_memory + offset, size);
        return true;
    }
    // Reads share one stream position, so each seeks first. Threads that share a file-backed
    // reader need a lock around their reads.
    if (!m_file || fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(out, 1, size, m_file) == size;
}

TarStatus TarReader::ReadLongName(uint8_t type, uint64_t offset, uint64_t size, std::string* name) const {
    if (type == 'L') {
        // The name and its NUL, as GNU tar writes it.
        if (size == 0 || size > kTarMaxLongName + 1) return kTarBadLongName;
        std::string data(static_cast<size_t>(size), '\0');
        if (!ReadAt(offset, data.data(), data.size())) return kTarReadFail;
        // Cuts at the first NUL. A full 4097 bytes without one is still caught as too long below.
        data.resize(std::strlen(data.c_str()));
        if (data.empty() || data.size() > kTarMaxLongName) return kTarBadLongName;
        *name = std::move(data);
        return kTarOk;
    }
    // pax: records of the form "<length> <key>=<value>\n", the length
    // counting the whole record.
    if (size > kTarMaxPaxHeader) return kTarBadPaxRecord;
    std::string data(static_cast<size_t>(size), '\0');
    if (!ReadAt(offset, data.data(), data.size())) return kTarReadFail;
    name->clear();
    size_t at = 0;
    while (at < data.size()) {
        size_t digits = at, length = 0;
        // Stops once length exceeds the data, so a long row of digits cannot overflow it.
        while (digits < data.size() && data[digits] >= '0' && data[digits] <= '9' && length <= data.size()) {
            length = length * 10 + static_cast<size_t>(data[digits] - '0');
            ++digits;
        }
        // The smallest record has its digits, a space, '=' and the newline, hence digits + 3. In
        // "12 path=a/b\n" the digits end at index 2, a length of 12 lands on the newline, and
        // record becomes the 8 bytes "path=a/b".
        if (digits == at || digits >= data.size() || data[digits] != ' ' || length > data.size() - at ||
            length < digits - at + 3 || data[at + length - 1] != '\n')
            return kTarBadPaxRecord;
        const std::string_view record(data.data() + digits + 1, at + length - 1 - (digits + 1));
        const size_t equals = record.find('=');
        if (equals == std::string_view::npos || equals == 0) return kTarBadPaxRecord;
        if (record.substr(0, equals) == "path") {
            // A later path record in the same header replaces an earlier one.
            const std::string_view value = record.substr(equals + 1);
            if (value.empty() || value.size() > kTarMaxLongName || value.find('\0') != std::string_view::npos)
                return kTarBadLongName;
            name->assign(value);
        }
        at += length;
    }
    return kTarOk;
}

TarStatus TarReader::BuildIndex() {
    uint8_t header[kTarBlockSize];
    // pos stays a multiple of the block size and never passes m_length, so the subtractions below
    // cannot wrap.
    uint64_t pos = 0;
    std::string longName;
    bool haveLongName = false;
    for (;;) {
        // The end records must be there: a package cut at an entry boundary
        // is as damaged as one cut mid-entry.
        if (m_length - pos < kTarBlockSize) return pos == 0 ? kTarReadFail : kTarTruncated;
        if (!ReadAt(pos, header, kTarBlockSize)) return kTarReadFail;
        // Tested before the checksum, which a zero block would fail: it stores 0, but its sum is 8
        // spaces of 32, that is 256.
        if (IsZeroBlock(header)) break; // the end records (an empty package has only those)
        uint64_t stored = 0;
        if (!ParseNumber(header + kChksumOff, kChksumLen, &stored)) return kTarBadChecksum;
        int64_t u = 0, s = 0;
        HeaderSums(header, &u, &s);
        if (static_cast<int64_t>(stored) != u && static_cast<int64_t>(stored) != s) return kTarBadChecksum;

        uint64_t size = 0;
        if (!ParseNumber(header + kSizeOff, kSizeLen, &size)) return kTarFailure;
        const uint64_t dataOffset = pos + kTarBlockSize;
        // Must come before the padding: a size of 2^64 - 1 would pad to 0 and pass the second
        // test.
        if (size > m_length - dataOffset) return kTarTruncated;
        const uint8_t type = header[kTypeOff];
        const uint64_t skip = PaddedSize(size);
        if (skip > m_length - dataOffset) return kTarTruncated;
        if (type == 'L' || type == 'x') {
            // The name of the entry that follows; a later one replaces it.
            std::string name;
            const TarStatus status = ReadLongName(type, dataOffset, size, &name);
            if (status != kTarOk) return status;
            // A pax header without a path record leaves an earlier long name in force.
            if (!name.empty()) {
                longName = std::move(name);
                haveLongName = true;
            }
        } else {
            // Old archives mark a plain file with a NUL type; '7', a contiguous file, is read the
            // same way.
            const bool regular = type == '0' || type == 0 || type == '7';
            // 'g' (global pax records), 'K' (long link names) and every other
            // kind of entry are stepped over; a long name applies to the
            // entry after it whatever its kind.
            if (regular) {
                std::string name;
                if (haveLongName) {
                    name = std::move(longName);
                } else {
                    name = FieldText(header + kNameOff, kNameLen);
                    // GNU's own format has a space after "ustar" and keeps other data where the
                    // prefix would be, so the prefix is read only when the NUL is there.
                    const bool posix = std::memcmp(header + kMagicOff, "ustar\0", 6) == 0;
                    if (posix && header[kPrefixOff] != 0) name = FieldText(header + kPrefixOff, kPrefixLen) + "/" + name;
                }
                m_entries.push_back({std::move(name), dataOffset, size});
            }
            // These two may stand between a long name and the entry it belongs to, so they must
            // not use it up.
            if (type != 'g' && type != 'K') {
                longName.clear();
                haveLongName = false;
            }
        }
        pos = dataOffset + skip;
    }
    // A long name with nothing after it names nothing: the package was cut.
    if (haveLongName) return kTarBadLongName;
    // The names are final now, so views into them stay put.
    m_index.reserve(m_entries.size());
    // A short string carries its characters inside itself, so views taken while m_entries was
    // still growing could have dangled. Later duplicates stay in m_entries but Find does not
    // return them.
    for (size_t i = 0; i < m_entries.size(); ++i) m_index.emplace(m_entries[i].name, i); // the first wins
    m_open = true;
    return kTarOk;
}

// The result points into m_entries and dies with Close or the next open.
const TarEntry* TarReader::Find(std::string_view name) const {
    if (!m_open) return nullptr;
    auto it = m_index.find(name);
    return it == m_index.end() ? nullptr : &m_entries[it->second];
}

TarStatus TarReader::Read(const TarEntry& entry, void* out) const {
    if (!m_open) return kTarNotOpen;
    // BuildIndex lists larger entries too; they are refused only when read.
    if (entry.size > kTarMaxEntrySize) return kTarTooLarge;
    return ReadAt(entry.offset, out, static_cast<size_t>(entry.size)) ? kTarOk : kTarReadFail;
}

TarStatus TarOpenMemory(TarReader& tar, const void* buffer, size_t size, const char* mode) {
    // A refused mode returns before tar is touched, so a package it already has open stays open.
    if (!mode || (std::strcmp(mode, "r") != 0 && std::strcmp(mode, "rb") != 0)) return kTarOpenFail;
    return tar.OpenMemory(buffer, size);
}

// ---- writer ----

TarStatus TarMakeHeader(std::string_view name, uint64_t size, uint8_t* header) {
    if (name.empty()) return kTarBadName;
    if (size > kTarMaxEntrySize) return kTarTooLarge;
    std::memset(header, 0, kTarBlockSize);
    std::string_view prefix, rest = name;
    if (name.size() > kNameLen) {
        // The shortest prefix whose remainder fits the name field.
        size_t split = std::string_view::npos;
        // Take a 120-byte name with slashes at 10 and 30: the first leaves 109 bytes, too many,
        // the second leaves 89, so the prefix is the first 30 bytes. A slash at 0 is passed over,
        // since an empty prefix would lose it on reading; a slash at the very end leaves no name.
        for (size_t i = 0; i < name.size() && i <= kPrefixLen; ++i) {
            if (name[i] != '/' || i == 0) continue;
            const size_t restLength = name.size() - i - 1;
            if (restLength > 0 && restLength <= kNameLen) {
                split = i;
                break;
            }
        }
        if (split == std::string_view::npos) return kTarNameTooLong;
        prefix = name.substr(0, split);
        rest = name.substr(split + 1);
    }
    std::memcpy(header + kNameOff, rest.data(), rest.size()); // exactly 100 bytes: no NUL
    if (!prefix.empty()) std::memcpy(header + kPrefixOff, prefix.data(), prefix.size());
    // Fixed mode, owner, group and time: the same files give the same bytes.
    PutOctal(header + kModeOff, 8, 0644);
    PutOctal(header + kUidOff, 8, 0);
    PutOctal(header + kGidOff, 8, 0);
    PutOctal(header + kSizeOff, kSizeLen, size);
    PutOctal(header + kMtimeOff, 12, 0);
    header[kTypeOff] = '0';
    std::memcpy(header + kMagicOff, "ustar\0", 6);
    std::memcpy(header + kVersionOff, "00", 2);
    // Summed once every other field is set; the checksum field itself counts as spaces, so it can
    // be filled afterwards.
    int64_t u = 0, s = 0;
    HeaderSums(header, &u, &s);
    // The sum is at most 512 * 255 = 130560, octal 377000, so six digits are enough.
    PutOctal(header + kChksumOff, 7, static_cast<uint64_t>(u)); // six digits, NUL
    header[kChksumOff + 7] = ' ';
    return kTarOk;
}

TarStatus TarWriter::OpenFile(const char* path) {
    // A package still open is closed here without its end records, so call Finish on it first.
    Close();
    if (!path) return kTarOpenFail;
    m_file = OpenRegularStream(path, "wb");
    m_failed = false;
    return m_file ? kTarOk : kTarOpenFail;
}

TarStatus TarWriter::OpenMemory(std::vector<uint8_t>* out) {
    Close();
    if (!out) return kTarOpenFail;
    // The buffer must live until Finish or Close. Bytes already in it stay in front of the
    // package.
    m_out = out;
    m_failed = false;
    return kTarOk;
}

TarStatus TarWriter::OpenSink(Sink sink) {
    Close();
    if (!sink) return kTarOpenFail;
    m_sink = std::move(sink);
    m_failed = false;
    return kTarOk;
}

bool TarWriter::Write(const void* data, size_t size) {
    // One failure blocks all further writes until the next open, as the output may have stopped in
    // the middle of a block.
    if (m_failed) return false;
    if (m_sink) {
        if (!m_sink(data, size)) m_failed = true;
        return !m_failed;
    }
    if (m_out) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_out->insert(m_out->end(), bytes, bytes + size);
        return true;
    }
    if (std::fwrite(data, 1, size, m_file) != size) m_failed = true;
    return !m_failed;
}

TarStatus TarWriter::WriteEntry(std::string_view name, const void* data, uint64_t size) {
    if (!IsOpen()) return kTarNotOpen;
    if (!data && size) return kTarFailure;
    uint8_t header[kTarBlockSize];
    const TarStatus status = TarMakeHeader(name, size, header);
    if (status != kTarOk) return status;
    static const uint8_t zeros[kTarBlockSize] = {};
    // TarMakeHeader has already refused sizes above kTarMaxEntrySize, so the cast loses nothing.
    const size_t n = static_cast<size_t>(size);
    // 700 bytes of data take 512 + 700 + 324 zeros = 1536 bytes. When the data fills its blocks
    // exactly, the padding is 0 bytes long; a sink is still called for it, and a false from it
    // counts as a failure.
    if (!Write(header, kTarBlockSize) || (n && !Write(data, n)) ||
        !Write(zeros, static_cast<size_t>(PaddedSize(size) - size)))
        return kTarWriteFail;
    return kTarOk;
}

TarStatus TarWriter::Finish() {
    if (!IsOpen()) return kTarOk;
    static const uint8_t zeros[2 * kTarBlockSize] = {};
    bool ok = Write(zeros, sizeof zeros);
    if (m_file) {
        // ok stands last so that the flush and the close run even after a failed write.
        ok = std::fflush(m_file) == 0 && ok;
        ok = std::fclose(m_file) == 0 && ok;
        m_file = nullptr;
    }
    m_out = nullptr;
    m_sink = nullptr;
    return ok && !m_failed ? kTarOk : kTarWriteFail;
}

// The destructor ends here too. After whole entries a package closed this way lacks its zero
// blocks, and TarReader answers kTarTruncated.
void TarWriter::Close() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    m_out = nullptr;
    m_sink = nullptr;
}

} // namespace PL

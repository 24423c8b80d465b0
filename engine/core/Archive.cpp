#include "engine/core/Archive.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <new>
#include <utility>

#include "engine/core/StorageInterface.h"
#include "engine/core/StringObject.h"

namespace PL {

namespace {

template <class T>
void PutLE(uint8_t* at, T value) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &value, sizeof value);
    } else {
        for (size_t i = 0; i < sizeof value; ++i) at[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
    }
}

template <class T>
T GetLE(const uint8_t* at) {
    T value{};
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, at, sizeof value);
    } else {
        uint64_t v = 0;
        for (size_t i = sizeof value; i-- > 0;) v = (v << 8) | at[i];
        value = static_cast<T>(v);
    }
    return value;
}

} // namespace

Archive::~Archive() { Clear(); }

void Archive::Init() {
    m_image = nullptr;
    m_totalData = 0;
    m_totalPadding = 0;
}

void Archive::Shutdown() {
    Clear();
    FreeStorageBuffer(m_image);
    m_image = nullptr;
}

void Archive::Clear() {
    for (uint8_t* block : m_blocks) delete[] block;
    m_blocks.clear();
    m_blockUsed = 0;
    m_blockSize = 0;
    m_records = nullptr;
    m_count = 0;
    m_recordsInImage = false;
    m_built.clear();
    m_dataArea = nullptr;
    m_pointers.clear();
    m_tags.clear();
    m_roots.clear();
    m_cursorParent = -2;
    m_totalData = 0;
    m_totalPadding = 0;
}

void Archive::MakeAppendable() {
    if (!m_recordsInImage) return;
    m_built.assign(m_records, m_records + m_count);
    m_pointers.resize(static_cast<size_t>(m_count));
    for (int32_t i = 0; i < m_count; ++i) m_pointers[static_cast<size_t>(i)] = m_dataArea + m_records[i].offset;
    m_records = m_built.data();
    m_recordsInImage = false;
    m_dataArea = nullptr;
}

uint8_t* Archive::AllocateCopySlow(uint64_t size) {
    const uint64_t rounded = (size + 7) & ~uint64_t(7);
    if (rounded > kBlockSize / 4) {
        // Large data gets a block of its own; the current block stays open.
        uint8_t* own = new (std::nothrow) uint8_t[size];
        if (!own) return nullptr;
        m_blocks.push_back(own);
        if (m_blocks.size() > 1) std::swap(m_blocks[m_blocks.size() - 1], m_blocks[m_blocks.size() - 2]);
        return own;
    }
    if (m_blocks.empty() || m_blockSize - m_blockUsed < rounded) {
        uint8_t* block = new (std::nothrow) uint8_t[kBlockSize];
        if (!block) return nullptr;
        m_blocks.push_back(block);
        m_blockUsed = 0;
        m_blockSize = kBlockSize;
    }
    uint8_t* at = m_blocks.back() + m_blockUsed;
    m_blockUsed += rounded;
    return at;
}

void Archive::Reserve(int32_t chunks) {
    if (chunks <= m_count) return;
    MakeAppendable();
    const size_t n = static_cast<size_t>(chunks);
    m_built.reserve(n);
    m_records = m_built.data();
    m_pointers.reserve(n);
    m_tags.reserve(n);
}

int32_t Archive::AddChunk(uint32_t tag, int32_t parent, const void* data, uint64_t size, bool copy) {
    if (parent >= m_count) return -1;
    if (parent < 0) parent = -1;
    if (!data) size = 0;
    if (size > UINT32_MAX) return -1;
    const uint8_t* stored = static_cast<const uint8_t*>(data);
    if (copy && size > 0) {
        uint8_t* bytes = AllocateCopy(size);
        if (!bytes) return -1;
        // Most chunks are a field or a name of 1 to 16 bytes: two overlapping
        // copies of a fixed size, since a library call per chunk dominates
        // writing a scene.
        const uint8_t* from = static_cast<const uint8_t*>(data);
        if (size >= 8 && size <= 16) {
            std::memcpy(bytes, from, 8);
            std::memcpy(bytes + size - 8, from + size - 8, 8);
        } else if (size >= 4 && size < 8) {
            std::memcpy(bytes, from, 4);
            std::memcpy(bytes + size - 4, from + size - 4, 4);
        } else if (size < 4) {
            bytes[0] = from[0];
            bytes[size / 2] = from[size / 2];
            bytes[size - 1] = from[size - 1];
        } else {
            std::memcpy(bytes, data, size);
        }
        stored = bytes;
    }
    MakeAppendable();
    const int32_t index = m_count;
    m_built.push_back(Chunk{tag, parent, -1, -1, static_cast<uint32_t>(size), 0, 0, -1});
    m_records = m_built.data();
    ++m_count;
    m_pointers.push_back(stored);
    m_tags.push_back(tag);
    m_totalData += size;
    m_totalPadding += GetPadding(size);
    Link(index, parent);
    return index;
}

int32_t Archive::AddChunkTree(const Archive& from, int32_t chunk, int32_t parent) {
    const int32_t copy =
        AddChunk(from.GetChunkTag(chunk), parent, from.GetChunkData(chunk), from.GetChunkSize(chunk), true);
    if (copy < 0) return -1;
    for (int32_t child = from.GetChild(chunk, 0); child >= 0; child = from.GetNextSibling(child))
        AddChunkTree(from, child, copy);
    return copy;
}

int32_t Archive::CountChunks(uint32_t tag) const {
    int32_t count = 0;
    for (uint32_t t : m_tags)
        if (t == tag) ++count;
    return count;
}

int32_t Archive::FindChunk(uint32_t tag, int32_t n) const {
    if (n < 0) return -1;
    for (int32_t i = 0; i < m_count; ++i)
        if (m_tags[static_cast<size_t>(i)] == tag && n-- == 0) return i;
    return -1;
}

const uint8_t* Archive::FindChunkData(uint32_t tag, int32_t n) const { return GetChunkData(FindChunk(tag, n)); }

int32_t Archive::FindRoot(uint32_t tag) const {
    for (int32_t i : m_roots)
        if (At(i).tag == tag) return i;
    return -1;
}

void Archive::FindChildren(int32_t parent, const uint32_t* tags, int32_t count, int32_t* out) const {
    for (int32_t i = 0; i < count; ++i) out[i] = -1;
    if (parent >= m_count || count <= 0) return;
    // Writers put the children in the order readers list their tags: the
    // search starts after the tag last found, so that order costs one
    // comparison per child.
    int32_t next = 0;
    const auto first = [&](int32_t child) {
        const uint32_t tag = At(child).tag;
        for (int32_t k = 0, i = next; k < count; ++k, i = i + 1 == count ? 0 : i + 1) {
            if (tags[i] == tag) {
                if (out[i] < 0) out[i] = child;
                next = i + 1 == count ? 0 : i + 1;
                return;
            }
        }
    };
    if (parent < 0) {
        for (int32_t root : m_roots) first(root);
        return;
    }
    for (int32_t i = At(parent).firstChild; i >= 0; i = At(i).nextSibling) first(i);
}

int32_t Archive::GetChild(int32_t parent, int32_t n) const {
    if (n < 0 || parent >= m_count) return -1;
    if (parent < 0) return n < static_cast<int32_t>(m_roots.size()) ? m_roots[static_cast<size_t>(n)] : -1;
    // Past the last child the walk runs out of siblings: no count needed.
    int32_t at = 0;
    int32_t index = At(parent).firstChild;
    if (m_cursorParent == parent && m_cursorN <= n) {
        at = m_cursorN;
        index = m_cursorIndex;
    }
    for (; at < n && index >= 0; ++at) index = At(index).nextSibling;
    if (index < 0) return -1;
    m_cursorParent = parent;
    m_cursorN = n;
    m_cursorIndex = index;
    return index;
}

uint32_t Archive::GetChildTag(int32_t parent, int32_t n) const {
    const int32_t index = GetChild(parent, n);
    return index < 0 ? 0xFFFFFFFFu : At(index).tag;
}

std::string_view Archive::LongChunkText(const char* data, size_t size) {
    const void* nul = std::memchr(data, 0, size);
    const size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - data) : size;
    return std::string_view(data, n);
}

uint8_t* Archive::Write(uint64_t* outLength) const {
    const uint64_t n = static_cast<uint64_t>(m_count);
    const uint64_t headerLength = kHeaderSize + kEntrySize * n;
    const uint64_t length = headerLength + m_totalData + m_totalPadding;
    uint8_t* image = new (std::nothrow) uint8_t[length];
    if (!image) {
        if (outLength) *outLength = 0;
        return nullptr;
    }
    PutLE<uint32_t>(image, kMagic);
    PutLE<int32_t>(image + 4, kVersion);
    PutLE<uint32_t>(image + 8, static_cast<uint32_t>(n));
    PutLE<uint32_t>(image + 12, 0);
    // Only the bytes nothing else writes get the fill byte: one pass over the image.
    uint8_t* entry = image + kHeaderSize;
    uint8_t* out = image + headerLength;
    uint64_t offset = 0;
    for (uint64_t i = 0; i < n; ++i, entry += kEntrySize) {
        const Chunk& c = m_records[i];
        const uint8_t* data = GetChunkData(static_cast<int32_t>(i));
        PutLE<uint32_t>(entry, c.tag);
        PutLE<uint32_t>(entry + 4, static_cast<uint32_t>(i));
        PutLE<int32_t>(entry + 8, c.parent);
        std::memset(entry + 12, kFill, 4);
        PutLE<uint64_t>(entry + 16, offset);
        PutLE<uint64_t>(entry + 24, c.size);
        if (c.size) std::memcpy(out, data, c.size);
        const uint64_t pad = GetPadding(c.size);
        std::memset(out + c.size, kFill, pad);
        out += c.size + pad;
        offset += c.size + pad;
    }
    if (outLength) *outLength = length;
    return image;
}

bool Archive::Read(uint8_t* buffer, uint64_t length) {
    // Chunks of an earlier read point into the old image: drop them first.
    Clear();
    FreeStorageBuffer(m_image);
    m_image = buffer;
    m_readError = "";
    const auto fail = [this](const char* why) {
        m_readError = why;
        return false;
    };
    if (!buffer || length < kHeaderSize) return fail("it is shorter than an archive's header");
    if (GetLE<uint32_t>(buffer) != kMagic) return fail("it is not an archive");
    const int32_t version = GetLE<int32_t>(buffer + 4);
    if (version < kOldestVersion || version > kVersion) return fail("its archive version is not one this program reads");
    const int32_t count = GetLE<int32_t>(buffer + 8);
    if (count < 0) return fail("its chunk count is negative");
    // The empty archive is exactly its header.
    if (count == 0) return true;
    // The whole entry table must be inside the image (no overflow: count < 2^31).
    const uint64_t n = static_cast<uint64_t>(count);
    const uint64_t headerLength = kHeaderSize + kEntrySize * n;
    if (headerLength > length) return fail("its chunk table runs past the end of the file");
    const uint64_t dataLength = length - headerLength;
    m_dataArea = buffer + headerLength;
    // Record i replaces entry i once its fields are read; linking writes
    // only to records before it. A buffer from new[] is always aligned for
    // that; any other gets a table of its own.
    static_assert(kHeaderSize % alignof(Chunk) == 0);
    const bool inPlace = reinterpret_cast<uintptr_t>(buffer + kHeaderSize) % alignof(Chunk) == 0;
    if (inPlace) {
        m_records = reinterpret_cast<Chunk*>(buffer + kHeaderSize);
        m_recordsInImage = true;
    } else {
        m_built.resize(static_cast<size_t>(n));
        m_records = m_built.data();
        m_recordsInImage = false;
    }
    m_tags.reserve(static_cast<size_t>(n));
    uint64_t totalData = 0;
    uint64_t totalPadding = 0;
    const uint8_t* entry = buffer + kHeaderSize;
    bool whole = true;
    const char* why = "";
    // Every chunk has bytes of its own: one range read by many entries would
    // be copied once per entry, so a small file could cost gigabytes. The
    // writer lays ranges out in entry order, checked with one compare; only
    // a file out of that order pays for a map of the ranges.
    uint64_t dataEnd = 0;
    std::map<uint64_t, uint64_t> ranges; // start -> end, once out of order
    const auto overlaps = [&](uint64_t i, uint64_t offset, uint64_t size) {
        if (size == 0) return false;
        if (ranges.empty()) {
            if (offset >= dataEnd) {
                dataEnd = offset + size;
                return false;
            }
            for (uint64_t j = 0; j < i; ++j)
                if (m_records[j].size) ranges.emplace(m_records[j].offset, m_records[j].offset + m_records[j].size);
        }
        const auto next = ranges.upper_bound(offset);
        if (next != ranges.end() && next->first < offset + size) return true;
        if (next != ranges.begin() && std::prev(next)->second > offset) return true;
        ranges.emplace_hint(next, offset, offset + size);
        return false;
    };
    uint64_t i = 0;
    for (; i < n; ++i, entry += kEntrySize) {
        // The table is read once, front to back, usually from memory.
        if ((i & 1) == 0 && i + 32 < n) __builtin_prefetch(entry + 32 * kEntrySize);
        const uint32_t tag = GetLE<uint32_t>(entry);
        const int32_t parent = GetLE<int32_t>(entry + 8);
        const uint64_t offset = GetLE<uint64_t>(entry + 16);
        const uint64_t size = GetLE<uint64_t>(entry + 24);
        // A parent must come before its child: anything else could index
        // outside the records or loop.
        if (offset > dataLength || size > dataLength - offset || offset > UINT32_MAX || size > UINT32_MAX ||
            (parent != -1 && (parent < 0 || static_cast<uint64_t>(parent) >= i))) {
            whole = false; // the chunks before the bad entry stay
            why = "a chunk lies outside the file or names a parent that does not come before it";
            break;
        }
        if (overlaps(i, offset, size)) {
            whole = false;
            why = "two chunks share the same bytes";
            break;
        }
        const int32_t index = static_cast<int32_t>(i);
        m_records[i] = Chunk{tag, parent, -1, -1, static_cast<uint32_t>(size), static_cast<uint32_t>(offset), 0, -1};
        m_tags.push_back(tag);
        totalData += size;
        totalPadding += GetPadding(size);
        Link(index, parent);
    }
    m_count = static_cast<int32_t>(i);
    if (!inPlace) m_built.resize(i); // appends continue after the last record read
    m_totalData = totalData;
    m_totalPadding = totalPadding;
    if (!whole) m_readError = why;
    return whole;
}

int32_t WriteStringChunk(const Handle<Archive>& archive, uint32_t tag, const Handle<StringObject>& text,
                         int32_t parent) {
    if (!archive.IsValid() || !text.IsValid()) return -1;
    const std::string& s = text->Str();
    return archive->AddChunk(tag, parent, s.c_str(), s.size() + 1, true);
}

int32_t WriteCStringChunk(const Handle<Archive>& archive, uint32_t tag, const char* text, int32_t parent) {
    if (!archive.IsValid() || !text || !*text) return -1;
    return archive->AddChunk(tag, parent, text, std::strlen(text) + 1, true);
}

} // namespace PL

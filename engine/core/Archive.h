#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/core/FourCC.h"
#include "engine/core/Handle.h"

namespace PL {

class StringObject;

// A tree of tagged data chunks, written to and rebuilt from one binary image
// ("PLAR", version 1): project, scene, snippet, save-game and preference files.
class Archive : public Object {
public:
    static constexpr uint32_t kMagic = FourCC("PLAR");
    static constexpr int32_t kVersion = 1;
    // Images of version 0 were written before the version field counted and
    // read exactly as version 1.
    static constexpr int32_t kOldestVersion = 0;
    static constexpr size_t kHeaderSize = 16;
    static constexpr size_t kEntrySize = 32;
    static constexpr uint8_t kFill = 0xEF;

    // One chunk, 32 bytes: a read archive turns each entry of the image's
    // table into its record in place, so reading a file allocates and
    // writes no second table; everything a reader asks of a chunk lies in
    // one place. Children are a linked list through the records.
    // The file's entries carry 64-bit offsets and sizes; the record keeps
    // 32 bits of each so that it fits in its entry's 32 bytes with the
    // links. No archive file reaches 4 GiB, and Read refuses an entry whose
    // offset or size does not fit rather than cut it.
    struct Chunk {
        uint32_t tag;
        int32_t parent;
        int32_t nextSibling;
        int32_t firstChild;
        uint32_t size;   // chunks of 4 GiB or more are refused
        uint32_t offset; // into the image's data area (read archives)
        int32_t childCount;
        int32_t lastChild; // for appending in constant time
    };
    static_assert(sizeof(Chunk) == kEntrySize);

    ~Archive() override;
    void Init() override;
    void Shutdown() override;

    // parent -1 (any negative) adds a root; otherwise it must be an existing
    // chunk, else nothing is added and -1 is returned. With copy the archive
    // owns a copy of the bytes; without, they must stay alive until written.
    // Data of 4 GiB or more is refused (-1): no file may be that large.
    int32_t AddChunk(uint32_t tag, int32_t parent, const void* data, uint64_t size, bool copy);
    // Another archive's chunk and every chunk below it, copied under the
    // parent; the copy's index, or -1 when it could not be added.
    int32_t AddChunkTree(const Archive& from, int32_t chunk, int32_t parent);
    // Room for this many chunks in all, so that a writer that knows its
    // count appends without regrowing.
    void Reserve(int32_t chunks);
    static uint64_t GetPadding(uint64_t size) { return (8 - (size & 7)) & 7; }

    int32_t GetChunkCount() const { return m_count; }
    // Every chunk's tag in index order, packed: scans over a whole archive
    // read 4 bytes a chunk.
    const uint32_t* GetChunkTags() const { return m_tags.data(); }
    int32_t CountChunks(uint32_t tag) const;
    int32_t FindChunk(uint32_t tag, int32_t n) const;
    const uint8_t* FindChunkData(uint32_t tag, int32_t n) const;
    // With parent -1 the roots are searched. Inline: readers look up
    // fields of every chunk they read.
    int32_t FindChild(uint32_t tag, int32_t parent) const {
        if (parent >= m_count) return -1;
        if (parent < 0) return FindRoot(tag);
        for (int32_t i = At(parent).firstChild; i >= 0; i = At(i).nextSibling)
            if (At(i).tag == tag) return i;
        return -1;
    }
    // The first child of each tag (-1 when none) in one walk over the
    // children: readers that look up many tags of one chunk stay linear.
    // The tags must be distinct.
    void FindChildren(int32_t parent, const uint32_t* tags, int32_t count, int32_t* out) const;
    template <size_t N>
    void FindChildren(int32_t parent, const uint32_t (&tags)[N], int32_t (&out)[N]) const {
        FindChildren(parent, tags, static_cast<int32_t>(N), out);
    }
    int32_t GetChildCount(int32_t parent) const {
        if (parent < 0) return static_cast<int32_t>(m_roots.size());
        return parent < m_count ? At(parent).childCount : 0;
    }
    int32_t GetChild(int32_t parent, int32_t n) const;
    // The child after this one under the same parent (roots: the next
    // root); -1 after the last. With GetChild(parent, 0) it walks the
    // children in order without counting.
    int32_t GetNextSibling(int32_t index) const {
        return index >= 0 && index < m_count ? m_records[index].nextSibling : -1;
    }
    // All bits set when there is no such child.
    uint32_t GetChildTag(int32_t parent, int32_t n) const;
    // Inline: readers call these for every chunk of a file.
    const uint8_t* GetChunkData(int32_t index) const {
        if (index < 0 || index >= m_count) return nullptr;
        return m_dataArea ? m_dataArea + m_records[index].offset : m_pointers[static_cast<size_t>(index)];
    }
    uint64_t GetChunkSize(int32_t index) const { return index >= 0 && index < m_count ? m_records[index].size : 0; }
    uint32_t GetChunkTag(int32_t index) const {
        return index >= 0 && index < m_count ? At(index).tag : 0;
    }
    int32_t GetChunkParent(int32_t index) const {
        return index >= 0 && index < m_count ? At(index).parent : -1;
    }

    // Bounded reads for chunks from files, which are untrusted: the bytes up
    // to the first NUL or the chunk's end (empty for a missing chunk) ...
    // Inline, with names of a few bytes scanned here: readers ask it for
    // every row of a table.
    std::string_view GetChunkText(int32_t index) const {
        if (index < 0 || index >= m_count) return {};
        const char* data = reinterpret_cast<const char*>(GetChunkData(index));
        const size_t size = At(index).size;
        if (!data || size == 0) return {};
        if (size <= 16) {
            size_t n = 0;
            while (n < size && data[n] != 0)
                ++n;
            return std::string_view(data, n);
        }
        return LongChunkText(data, size);
    }
    // ... and exactly size bytes, false (out untouched) when the chunk is
    // missing or shorter.
    bool ReadChunkFixed(int32_t index, void* out, size_t size) const {
        if (!out || index < 0 || index >= m_count || At(index).size < size) return false;
        if (size) std::memcpy(out, GetChunkData(index), size);
        return true;
    }
    template <class T> bool ReadChunkValue(int32_t index, T* out) const {
        return ReadChunkFixed(index, out, sizeof(T));
    }

    // The image in one new buffer (free it with FreeStorageBuffer); null when
    // it cannot be allocated.
    virtual uint8_t* Write(uint64_t* outLength) const;
    // Takes ownership of buffer (allocated as a byte array) even when it
    // fails; rebuilds the tree with chunks pointing into it. On failure the
    // chunks before the bad entry stay. A buffer whose entry table is not
    // aligned for records gets its records in a table of their own. A
    // 16-byte image with no chunks is the empty archive; a negative count or
    // a version other than 0 and 1 is refused.
    virtual bool Read(uint8_t* buffer, uint64_t length);
    // Why the last Read failed, for the caller's message naming the file;
    // empty after a read that succeeded.
    const char* GetReadError() const { return m_readError; }

private:
    void Clear();
    int32_t FindRoot(uint32_t tag) const;
    static std::string_view LongChunkText(const char* data, size_t size);
    static constexpr uint64_t kBlockSize = 64 * 1024;
    // Owned copies are packed into the open block; inline, since most are
    // a field of a few bytes.
    uint8_t* AllocateCopy(uint64_t size) {
        const uint64_t rounded = (size + 7) & ~uint64_t(7);
        if (rounded <= kBlockSize / 4 && m_blockSize - m_blockUsed >= rounded) {
            uint8_t* at = m_blocks.back() + m_blockUsed;
            m_blockUsed += rounded;
            return at;
        }
        return AllocateCopySlow(size);
    }
    uint8_t* AllocateCopySlow(uint64_t size);
    // Records kept in the image move to m_built before the first append.
    void MakeAppendable();
    const Chunk& At(int32_t index) const { return m_records[index]; }
    Chunk& At(int32_t index) { return m_records[index]; }
    // Appends the chunk to its parent's children (parent -1: the roots).
    // Inline: reading a file links every chunk.
    void Link(int32_t index, int32_t parent) {
        if (parent < 0) {
            if (!m_roots.empty()) At(m_roots.back()).nextSibling = index;
            m_roots.push_back(index);
            return;
        }
        Chunk& up = At(parent);
        if (up.lastChild >= 0) At(up.lastChild).nextSibling = index;
        else up.firstChild = index;
        up.lastChild = index;
        ++up.childCount;
    }

    Chunk* m_records = nullptr; // m_built's, or the image's entry table
    int32_t m_count = 0;
    bool m_recordsInImage = false;
    std::vector<Chunk> m_built;
    // Read archives: data at m_dataArea + offset; built ones: m_pointers.
    const uint8_t* m_dataArea = nullptr;
    std::vector<const uint8_t*> m_pointers;
    std::vector<uint32_t> m_tags; // the records' tags again, for scans
    std::vector<int32_t> m_roots;
    // Copies of owned chunk data, packed into large blocks.
    std::vector<uint8_t*> m_blocks;
    uint64_t m_blockUsed = 0;
    uint64_t m_blockSize = 0;
    // The last child looked up, so walking a parent's children in order
    // costs one step each. Indexes never move: chunks are only appended.
    mutable int32_t m_cursorParent = -2;
    mutable int32_t m_cursorN = 0;
    mutable int32_t m_cursorIndex = -1;
    uint8_t* m_image = nullptr;
    const char* m_readError = "";
    uint64_t m_totalData = 0;
    uint64_t m_totalPadding = 0;
};

// Adds the string's text and its NUL as an owned copy; -1 when a handle is
// not valid.
int32_t WriteStringChunk(const Handle<Archive>& archive, uint32_t tag, const Handle<StringObject>& text,
                         int32_t parent);
// -1 when the text is null or empty or the archive is not valid.
int32_t WriteCStringChunk(const Handle<Archive>& archive, uint32_t tag, const char* text, int32_t parent);

} // namespace PL

/*
 * Tests the chunk archive: building a tree of tagged chunks, writing it as one byte image, reading
 * it back and querying it. An image is a 16-byte header, a table of 32-byte entries and a data
 * area in which each chunk is padded to a multiple of 8. Chunks are known by index in the order
 * they were added, and a parent of -1 means the root level. The helpers turn images into byte
 * vectors and back, so that tests can compare whole images or overwrite single fields before a
 * read. Larger trees come from seeded random numbers and are checked against plain lists.
 */
#include "TestPaths.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "engine/core/Archive.h"
#include "engine/core/StorageInterface.h"
#include "engine/core/StringObject.h"

using namespace PL;

namespace {

// Archive::Read takes a byte array it then owns.
uint8_t* OwnedCopy(const std::vector<uint8_t>& bytes) {
    // An empty vector still gets a one-byte array, so the copy has an element even when the size
    // passed along is 0.
    uint8_t* buffer = new uint8_t[bytes.size() ? bytes.size() : 1];
    if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    return buffer;
}

// The buffer from Write belongs to the caller, so it is copied into a vector and then given back
// through FreeStorageBuffer.
std::vector<uint8_t> WriteImage(const Handle<Archive>& archive) {
    uint64_t length = 0;
    uint8_t* image = archive->Write(&length);
    std::vector<uint8_t> bytes(image, image + length);
    FreeStorageBuffer(image);
    return bytes;
}

bool ReadImage(const Handle<Archive>& archive, const std::vector<uint8_t>& bytes) {
    return archive->Read(OwnedCopy(bytes), bytes.size());
}

// The length comes from the archive and not from a terminator, so zero bytes inside a chunk are
// compared too.
std::string ChunkBytes(const Handle<Archive>& a, int32_t i) {
    return std::string(reinterpret_cast<const char*>(a->GetChunkData(i)), a->GetChunkSize(i));
}

std::vector<uint8_t> Golden() { return ReadBytes(std::string(PL_TEST_DATA_DIR) + "/core/archive_golden.plar"); }

// The tree the golden image holds; the bytes stay alive in static storage.
Handle<Archive> GoldenTree() {
    // The last argument of AddChunk says whether the archive copies the bytes. ROOT is added with
    // false, so its array must outlive the returned archive. The size 13 leaves out the literal's
    // terminating NUL.
    static const char kRoot[] = "0123456789abc";
    static const uint8_t kKid[] = {1, 2, 3, 4, 5, 6, 7, 8};
    Handle<Archive> a = NewObject<Archive>(0);
    EXPECT_EQ(a->AddChunk(FourCC("ROOT"), -1, kRoot, 13, false), 0);
    EXPECT_EQ(a->AddChunk(FourCC("KID1"), 0, kKid, 8, true), 1);
    EXPECT_EQ(a->AddChunk(FourCC("NONE"), 0, nullptr, 0, false), 2);
    EXPECT_EQ(a->AddChunk(FourCC("LAST"), -1, "xyz", 3, true), 3);
    return a;
}

TEST(ArchiveTest, WritesTheGoldenImageByteForByte) {
    const std::vector<uint8_t> golden = Golden();
    // 16 bytes of header, 4 entries of 32 and 32 bytes of data make 176. The data is 13 bytes
    // padded to 16, then 8, then none, then 3 padded to 8.
    ASSERT_EQ(golden.size(), 176u);
    EXPECT_EQ(WriteImage(GoldenTree()), golden);
    // Padding is what is missing to the next multiple of 8, so 13 needs 3 while 8 and 0 need none.
    EXPECT_EQ(Archive::GetPadding(13), 3u);
    EXPECT_EQ(Archive::GetPadding(8), 0u);
    EXPECT_EQ(Archive::GetPadding(0), 0u);
}

TEST(ArchiveTest, ReadsTheGoldenImage) {
    Handle<Archive> a = NewObject<Archive>(0);
    ASSERT_TRUE(ReadImage(a, Golden()));
    ASSERT_EQ(a->GetChunkCount(), 4);
    EXPECT_EQ(a->GetChunkTag(0), FourCC("ROOT"));
    EXPECT_EQ(ChunkBytes(a, 0), "0123456789abc");
    EXPECT_EQ(a->GetChunkParent(1), 0);
    // The literal can be turned into a string without a length only because none of its eight
    // bytes is zero.
    EXPECT_EQ(ChunkBytes(a, 1), std::string("\x01\x02\x03\x04\x05\x06\x07\x08"));
    EXPECT_EQ(a->GetChunkSize(2), 0u);
    EXPECT_EQ(ChunkBytes(a, 3), "xyz");
    EXPECT_EQ(a->GetChildCount(-1), 2);
    EXPECT_EQ(a->GetChild(-1, 0), 0);
    EXPECT_EQ(a->GetChild(-1, 1), 3);
    EXPECT_EQ(a->GetChildCount(0), 2);
    EXPECT_EQ(a->GetChildTag(0, 0), FourCC("KID1"));
    EXPECT_EQ(a->GetChildTag(0, 1), FourCC("NONE"));
    // FindChild looks at direct children of the given parent only: LAST is a root and is found,
    // while KID1 sits below chunk 0.
    EXPECT_EQ(a->FindChild(FourCC("LAST"), -1), 3);
    EXPECT_EQ(a->FindChild(FourCC("KID1"), -1), -1); // not a root
    // Zero copy: chunk data points into the image the archive keeps.
    EXPECT_EQ(a->GetChunkData(3) - a->GetChunkData(0), 24);
}

TEST(ArchiveTest, LargerTreeRoundTrips) {
    // A fixed seed gives the same tree in every run, so a failing index can be looked at again.
    std::mt19937 rng(1234);
    Handle<Archive> a = NewObject<Archive>(0);
    const uint32_t tags[] = {FourCC("GOBJ"), FourCC("NAME"), FourCC("CMPS"), FourCC("DATA")};
    for (int i = 0; i < 300; ++i) {
        // The test for i == 0 comes first because the modulo by i would otherwise divide by zero.
        // The result is below i, so a parent is always added before its children.
        const int32_t parent = i == 0 || rng() % 5 == 0 ? -1 : static_cast<int32_t>(rng() % static_cast<uint32_t>(i));
        std::string bytes(rng() % 40, '\0');
        for (char& c : bytes) c = static_cast<char>(rng());
        // The string dies at the end of each pass, so the archive has to copy the bytes. Sizes run
        // from 0 to 39 and so cover empty chunks and different paddings.
        ASSERT_EQ(a->AddChunk(tags[rng() % 4], parent, bytes.data(), bytes.size(), true), i);
    }
    const std::vector<uint8_t> image = WriteImage(a);
    Handle<Archive> b = NewObject<Archive>(0);
    ASSERT_TRUE(ReadImage(b, image));
    ASSERT_EQ(b->GetChunkCount(), a->GetChunkCount());
    for (int32_t i = 0; i < a->GetChunkCount(); ++i) {
        EXPECT_EQ(b->GetChunkTag(i), a->GetChunkTag(i)) << i;
        EXPECT_EQ(b->GetChunkParent(i), a->GetChunkParent(i)) << i;
        EXPECT_EQ(ChunkBytes(b, i), ChunkBytes(a, i)) << i;
        // Compares remainders instead of asking for 0: chunks have to lie multiples of 8 apart,
        // wherever the image itself starts in memory.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b->GetChunkData(i)) % 8, reinterpret_cast<uintptr_t>(b->GetChunkData(0)) % 8);
        ASSERT_EQ(b->GetChildCount(i), a->GetChildCount(i)) << i;
        for (int32_t n = 0; n < a->GetChildCount(i); ++n) EXPECT_EQ(b->GetChild(i, n), a->GetChild(i, n));
    }
    ASSERT_EQ(b->GetChildCount(-1), a->GetChildCount(-1));
    for (int32_t n = 0; n < a->GetChildCount(-1); ++n) EXPECT_EQ(b->GetChild(-1, n), a->GetChild(-1, n));
    // Writing the archive that was read must give the same bytes again, which also covers what the
    // queries above do not ask for.
    EXPECT_EQ(WriteImage(b), image);

    for (uint32_t tag : tags) {
        EXPECT_EQ(b->CountChunks(tag), a->CountChunks(tag));
        std::vector<int32_t> withTag;
        for (int32_t i = 0; i < a->GetChunkCount(); ++i)
            if (a->GetChunkTag(i) == tag) withTag.push_back(i);
        // Stops the test here if a tag is too rare, because withTag[1] is read next.
        ASSERT_GE(withTag.size(), 2u);
        EXPECT_EQ(b->FindChunk(tag, 1), withTag[1]); // the second anywhere in the tree
        EXPECT_EQ(b->FindChunkData(tag, 1), b->GetChunkData(withTag[1]));
        // The second argument counts matches from 0, so the number of matches is the first value
        // with no answer.
        EXPECT_EQ(b->FindChunk(tag, static_cast<int32_t>(withTag.size())), -1);
        int32_t firstRoot = -1;
        // Walks the roots in order and stops at the first with this tag. It stays -1 if no root
        // has the tag, which is then also what FindChild must answer.
        for (int32_t n = 0; n < b->GetChildCount(-1) && firstRoot < 0; ++n)
            if (b->GetChildTag(-1, n) == tag) firstRoot = b->GetChild(-1, n);
        EXPECT_EQ(b->FindChild(tag, -1), firstRoot);
    }
}

// Children kept as a plain list per parent is the model: look-ups in any
// order, sibling walks and first-of-tag searches must agree with it, for
// children added interleaved across parents.
TEST(ArchiveTest, ChildLookupsMatchAListPerParent) {
    std::mt19937 rng(99);
    Handle<Archive> a = NewObject<Archive>(0);
    std::vector<std::vector<int32_t>> model(401); // [0] the roots, [i + 1] chunk i
    for (int i = 0; i < 400; ++i) {
        const int32_t parent = i == 0 || rng() % 4 == 0 ? -1 : static_cast<int32_t>(rng() % static_cast<uint32_t>(i));
        // The first character of a code is the most significant, so adding 0 to 2 changes the last
        // one and gives TAG0, TAG1 or TAG2.
        ASSERT_EQ(a->AddChunk(FourCC("TAG0") + rng() % 3, parent, nullptr, 0, false), i);
        model[static_cast<size_t>(parent + 1)].push_back(i);
    }
    for (int32_t parent = -1; parent < 400; ++parent) {
        const std::vector<int32_t>& children = model[static_cast<size_t>(parent + 1)];
        ASSERT_EQ(a->GetChildCount(parent), static_cast<int32_t>(children.size()));
        // For a parent without children this is -1 at once; the loop does not run and the check
        // after it still holds.
        int32_t walked = a->GetChild(parent, 0);
        for (int32_t child : children) {
            EXPECT_EQ(walked, child);
            walked = a->GetNextSibling(walked);
        }
        EXPECT_EQ(walked, -1);
        for (int k = 0; k < 8 && !children.empty(); ++k) { // out of order, and across parents
            const size_t n = rng() % children.size();
            EXPECT_EQ(a->GetChild(parent, static_cast<int32_t>(n)), children[n]);
            // Going back to the roots between two look-ups would show a position remembered for
            // one parent being used for another.
            EXPECT_EQ(a->GetChild(-1, 0), 0);
        }
        EXPECT_EQ(a->GetChild(parent, static_cast<int32_t>(children.size())), -1);
        for (uint32_t t = 0; t < 3; ++t) {
            const auto first = std::find_if(children.begin(), children.end(),
                                            [&](int32_t c) { return a->GetChunkTag(c) == FourCC("TAG0") + t; });
            EXPECT_EQ(a->FindChild(FourCC("TAG0") + t, parent), first == children.end() ? -1 : *first);
        }
        // One walk for several tags gives what one look-up per tag gives.
        const uint32_t tags[4] = {FourCC("TAG2"), FourCC("NONE"), FourCC("TAG0"), FourCC("TAG1")};
        int32_t found[4];
        // The answers stand in the order of the tags asked for, not of the children, and a tag
        // that no child has, such as NONE, gives -1.
        a->FindChildren(parent, tags, found);
        for (int t = 0; t < 4; ++t) EXPECT_EQ(found[t], a->FindChild(tags[t], parent));
    }
    // Starts at 7 so that the -1 below proves the entry is written even for a parent that does not
    // exist; 400 is one past the last chunk.
    int32_t none[1] = {7};
    a->FindChildren(400, {FourCC("TAG0")}, none);
    EXPECT_EQ(none[0], -1);
    EXPECT_EQ(a->GetNextSibling(-1), -1);
    EXPECT_EQ(a->GetNextSibling(400), -1);
}

TEST(ArchiveTest, EmptyArchiveAndStringChunks) {
    Handle<Archive> a = NewObject<Archive>(0);
    const std::vector<uint8_t> empty = WriteImage(a);
    // An empty archive is the header alone, with version 1 at byte 4 and a count of 0 at byte 8.
    EXPECT_EQ(empty, (std::vector<uint8_t>{0x52, 0x41, 0x4C, 0x50, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The empty archive reads back as itself: an empty save or preferences
    // file is not a damaged one.
    Handle<Archive> back = NewObject<Archive>(0);
    EXPECT_TRUE(ReadImage(back, empty));
    EXPECT_EQ(back->GetChunkCount(), 0);
    EXPECT_EQ(back->GetChildCount(-1), 0);
    EXPECT_STREQ(back->GetReadError(), "");
    EXPECT_EQ(WriteImage(back), empty);
    std::vector<uint8_t> trailing = empty;
    trailing.resize(24, 0xEF); // bytes after an empty table are ignored, as after any data area
    EXPECT_TRUE(ReadImage(back, trailing));
    // One byte less than a header is refused, even though this archive has just read a good image.
    EXPECT_FALSE(ReadImage(back, std::vector<uint8_t>(empty.begin(), empty.begin() + 15)));
    EXPECT_STRNE(back->GetReadError(), "");

    // Empty text behaves differently in the two helpers: an empty C string adds no chunk, while an
    // empty StringObject below adds one that holds just the NUL.
    EXPECT_EQ(WriteCStringChunk(a, FourCC("TEXT"), "", -1), -1);
    EXPECT_EQ(WriteCStringChunk(a, FourCC("TEXT"), nullptr, -1), -1);
    EXPECT_EQ(WriteCStringChunk(Handle<Archive>(), FourCC("TEXT"), "x", -1), -1);
    EXPECT_EQ(a->GetChunkCount(), 0);
    EXPECT_EQ(WriteStringChunk(a, FourCC("NAME"), StringObject::Create(0, ""), -1), 0);
    EXPECT_EQ(a->GetChunkSize(0), 1u);
    EXPECT_EQ(a->GetChunkData(0)[0], 0);
    EXPECT_EQ(WriteStringChunk(a, FourCC("NAME"), Handle<StringObject>(), -1), -1);
    const int32_t hi = WriteCStringChunk(a, FourCC("TEXT"), "hi", 0);
    EXPECT_EQ(hi, 1);
    // Two characters and the NUL that is stored with them.
    EXPECT_EQ(a->GetChunkSize(hi), 3u);
    EXPECT_EQ(a->GetChunkParent(hi), 0);
}

TEST(ArchiveTest, QueriesPastTheEndAnswerAsForAMissingChunk) {
    Handle<Archive> a = GoldenTree();
    EXPECT_EQ(a->GetChunkData(4), nullptr);
    EXPECT_EQ(a->GetChunkData(-1), nullptr);
    EXPECT_EQ(a->GetChunkSize(99), 0u);
    EXPECT_EQ(a->GetChildCount(99), 0);
    EXPECT_EQ(a->GetChild(99, 0), -1);
    EXPECT_EQ(a->GetChild(0, 2), -1);
    EXPECT_EQ(a->GetChild(-1, 2), -1);
    // The tag is unsigned, so a missing child is reported with all bits set instead of a negative
    // number.
    EXPECT_EQ(a->GetChildTag(-1, 5), 0xFFFFFFFFu);
    EXPECT_EQ(a->GetChildTag(0, -1), 0xFFFFFFFFu);
    EXPECT_EQ(a->FindChild(FourCC("KID1"), 99), -1);
    EXPECT_EQ(a->FindChunk(FourCC("KID1"), -1), -1);
    // The archive holds chunks 0 to 3, so the new chunk would get index 4 and be its own parent.
    EXPECT_EQ(a->AddChunk(FourCC("BAD!"), 4, "x", 1, true), -1); // parent not added yet
    EXPECT_EQ(a->GetChunkCount(), 4);
}

TEST(ArchiveTest, BoundedReadsForUntrustedChunks) {
    Handle<Archive> a = NewObject<Archive>(0);
    const int32_t noNul = a->AddChunk(FourCC("TEXT"), -1, "abc", 3, true);
    const int32_t nul = a->AddChunk(FourCC("TEXT"), -1, "ab\0cd", 5, true);
    const int32_t none = a->AddChunk(FourCC("NONE"), -1, nullptr, 0, false);
    // The text ends at the first NUL or at the end of the chunk, whichever comes first. The first
    // chunk has no NUL, so only its size of 3 stops the reading.
    EXPECT_EQ(a->GetChunkText(noNul), "abc");
    EXPECT_EQ(a->GetChunkText(nul), "ab");
    EXPECT_EQ(a->GetChunkText(none), "");
    EXPECT_EQ(a->GetChunkText(42), "");
    // Texts of up to 16 bytes and longer ones are bounded alike.
    const int32_t sixteen = a->AddChunk(FourCC("TEXT"), -1, "0123456789abcdefXYZ", 16, true);
    const int32_t longNoNul = a->AddChunk(FourCC("TEXT"), -1, "0123456789abcdefXYZ", 18, true);
    // 17 characters, a NUL and 4 more make 22 bytes; only the 17 before the NUL count as text.
    const int32_t longNul = a->AddChunk(FourCC("TEXT"), -1, "0123456789abcdefg\0tail", 22, true);
    EXPECT_EQ(a->GetChunkText(sixteen), "0123456789abcdef");
    EXPECT_EQ(a->GetChunkText(longNoNul), "0123456789abcdefXY");
    EXPECT_EQ(a->GetChunkText(longNul), "0123456789abcdefg");

    const uint32_t value = 0x11223344;
    const int32_t word = a->AddChunk(FourCC("WORD"), -1, &value, sizeof value, true);
    uint32_t out = 7;
    EXPECT_TRUE(a->ReadChunkValue(word, &out));
    EXPECT_EQ(out, value);
    uint64_t wide = 7;
    // Eight bytes are asked of a four-byte chunk. The call has to fail and leave the 7 in place,
    // so a caller's default survives.
    EXPECT_FALSE(a->ReadChunkValue(word, &wide)); // shorter chunk counts as missing
    EXPECT_EQ(wide, 7u);
    EXPECT_FALSE(a->ReadChunkValue(42, &out));
    EXPECT_FALSE(a->ReadChunkValue(-1, &out));
}

// ---- damaged images ----

template <class T>
void Poke(std::vector<uint8_t>& image, size_t at, T value) {
    // Copies raw bytes, so the position needs no alignment. T sets how many bytes are overwritten,
    // which is why callers name it, and the whole value has to fit inside the image.
    std::memcpy(image.data() + at, &value, sizeof value);
}

// Start of table entry i. Inside an entry the tests change the parent at +8, the data offset at
// +16 and the size at +24, so the last golden chunk's size is at 112 + 24 = 136.
constexpr size_t Entry(size_t i) { return 16 + 32 * i; }

TEST(ArchiveTest, DamagedImagesAreRefusedKeepingOnlyTheChunksBeforeTheBadEntry) {
    const std::vector<uint8_t> golden = Golden();
    // Two chunks of 3 and 5 bytes: entries end at 80, data area 16 bytes.
    Handle<Archive> two = NewObject<Archive>(0);
    two->AddChunk(FourCC("AAAA"), -1, "abc", 3, true);
    two->AddChunk(FourCC("BBBB"), -1, "defgh", 5, true);
    const std::vector<uint8_t> twoImage = WriteImage(two);

    // One image and what reading it must give. A bad header keeps no chunks; a bad entry keeps
    // those before it, so damage in entry 2 keeps 2.
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        bool accepted;
        int32_t chunksKept;
    };
    std::vector<Case> cases;
    // Each case changes its own copy of the golden image, so damage from one case does not carry
    // over to the next.
    auto mutated = [&](const char* what, auto change, bool accepted, int32_t kept) {
        std::vector<uint8_t> img = golden;
        change(img);
        cases.push_back({what, img, accepted, kept});
    };
    // The header still announces four chunks, but no table follows it.
    cases.push_back({"16-byte image", std::vector<uint8_t>(golden.begin(), golden.begin() + 16), false, 0});
    mutated("wrong magic", [](auto& img) { img[0] = 'Q'; }, false, 0);
    mutated("version 2", [](auto& img) { Poke<int32_t>(img, 4, 2); }, false, 0);
    mutated("version 0", [](auto& img) { Poke<int32_t>(img, 4, 0); }, true, 4);
    mutated("version -1", [](auto& img) { Poke<int32_t>(img, 4, -1); }, false, 0);
    mutated("version INT_MIN", [](auto& img) { Poke<int32_t>(img, 4, INT32_MIN); }, false, 0);
    mutated("negative count", [](auto& img) { Poke<int32_t>(img, 8, -5); }, false, 0);
    mutated("count INT_MIN", [](auto& img) { Poke<int32_t>(img, 8, INT32_MIN); }, false, 0);
    {
        // Three entries would end at 16 + 96 = 112, while the whole image has only 96 bytes. The
        // count must be checked against the size before entries are read.
        std::vector<uint8_t> img = twoImage;
        Poke<int32_t>(img, 8, 3);
        cases.push_back({"N = 3 with two entries present", img, false, 0});
    }
    {
        // A table of this length would need about 64 GiB. Worked out in 32 bits, the length would
        // wrap round to -32 and look small enough.
        std::vector<uint8_t> img(golden.begin(), golden.begin() + 64);
        Poke<int32_t>(img, 8, 0x7FFFFFFF);
        cases.push_back({"N = 0x7FFFFFFF in 64 bytes", img, false, 0});
    }
    // The last chunk starts at 24 in a data area of 32 bytes, so a size of 8 just fits and 9 does
    // not.
    mutated("data one byte past the end", [](auto& img) { Poke<uint64_t>(img, Entry(3) + 24, 9); }, false, 3);
    mutated("data exactly to the end", [](auto& img) { Poke<uint64_t>(img, Entry(3) + 24, 8); }, true, 4);
    // Offset and size add up to 2^64 + 8, which wraps to 8 and would seem to lie inside the data
    // area. The check must not rest on the plain sum.
    mutated("offset 2^64 - 8, size 16", [](auto& img) {
        Poke<uint64_t>(img, Entry(1) + 16, ~uint64_t{0} - 7);
        Poke<uint64_t>(img, Entry(1) + 24, 16);
    }, false, 1);
    mutated("size 2^64 - 1", [](auto& img) { Poke<uint64_t>(img, Entry(2) + 24, ~uint64_t{0}); }, false, 2);
    // A parent has to come earlier in the table than its child. With that rule a walk up the
    // parents always ends and the tree cannot contain a loop.
    mutated("parent is its own index", [](auto& img) { Poke<int32_t>(img, Entry(1) + 8, 1); }, false, 1);
    mutated("parent is a later index", [](auto& img) { Poke<int32_t>(img, Entry(1) + 8, 3); }, false, 1);
    // -1 is the one negative parent with a meaning, the root level.
    mutated("parent -2", [](auto& img) { Poke<int32_t>(img, Entry(2) + 8, -2); }, false, 2);

    for (const Case& c : cases) {
        Handle<Archive> a = NewObject<Archive>(0);
        EXPECT_EQ(a->Read(OwnedCopy(c.image), c.image.size()), c.accepted) << c.what;
        // A refusal always says why; a whole read leaves no reason behind.
        EXPECT_EQ(*a->GetReadError() == '\0', c.accepted) << c.what << ": " << a->GetReadError();
        ASSERT_EQ(a->GetChunkCount(), c.chunksKept) << c.what;
        const char* goldenTags[] = {"ROOT", "KID1", "NONE", "LAST"};
        // Only images as long as the golden one are known to carry its tags; the shorter cases
        // come from other data or are cut off.
        if (c.image.size() == golden.size()) {
            for (int32_t i = 0; i < c.chunksKept; ++i) EXPECT_EQ(a->GetChunkTag(i), StringToFourCC(goldenTags[i])) << c.what;
        }
    }
}

// Every chunk has bytes of its own: entries whose ranges share bytes are
// refused (one range read by many entries would be copied once per entry),
// wherever in the table they stand; ranges merely out of order, or empty
// ones, are not.
TEST(ArchiveTest, ChunksThatShareBytesAreRefused) {
    // Four chunks of 8 bytes at 0, 8, 16 and 24, and an empty one at 32.
    Handle<Archive> four = NewObject<Archive>(0);
    for (const char* text : {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC", "DDDDDDDD"}) four->AddChunk(FourCC("DATA"), -1, text, 8, true);
    four->AddChunk(FourCC("NONE"), -1, nullptr, 0, true);
    const std::vector<uint8_t> image = WriteImage(four);
    // New offset and size for one entry, with the offset counted from the start of the data area.
    struct Range {
        size_t entry;
        uint64_t offset, size;
    };
    struct Case {
        const char* what;
        std::vector<Range> ranges;
        int32_t chunksKept; // 5: accepted
    };
    // In the case "over an earlier one", chunk 0 moves to 24..32 and chunk 3 takes 20..24, which
    // lies in chunk 2 at 16..24, so three are kept. In "a gap", chunks 0, 1 and 2 leave 8..16 free
    // and chunk 3 fits there exactly.
    const Case cases[] = {
        {"as written", {}, 5},
        {"out of order", {{0, 24, 8}, {3, 0, 8}}, 5},
        {"reversed", {{0, 24, 8}, {1, 16, 8}, {2, 8, 8}, {3, 0, 8}}, 5},
        {"an empty chunk inside another", {{4, 4, 0}}, 5},
        {"the same range twice", {{1, 0, 8}}, 1},
        {"half over the one before", {{1, 4, 8}}, 1},
        {"reaching into the next", {{0, 0, 9}}, 1},
        {"one range holding another", {{0, 0, 32}}, 1},
        {"out of order, then over an earlier one", {{0, 24, 8}, {3, 20, 4}}, 3},
        {"out of order, then between two", {{0, 24, 8}, {3, 4, 8}}, 3},
        {"out of order, then exactly in a gap", {{0, 24, 8}, {1, 0, 8}, {3, 8, 8}}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> img = image;
        for (const Range& r : c.ranges) {
            Poke<uint64_t>(img, Entry(r.entry) + 16, r.offset);
            Poke<uint64_t>(img, Entry(r.entry) + 24, r.size);
        }
        Handle<Archive> a = NewObject<Archive>(0);
        EXPECT_EQ(a->Read(OwnedCopy(img), img.size()), c.chunksKept == 5);
        EXPECT_EQ(a->GetChunkCount(), c.chunksKept);
        if (c.chunksKept < 5) {
            // The exact reason is compared, because a refusal for something else, such as data
            // past the end, would not test this rule.
            EXPECT_STREQ(a->GetReadError(), "two chunks share the same bytes");
        }
    }
}

TEST(ArchiveTest, ASecondReadReplacesTheTree) {
    Handle<Archive> a = NewObject<Archive>(0);
    ASSERT_TRUE(ReadImage(a, Golden()));
    Handle<Archive> one = NewObject<Archive>(0);
    one->AddChunk(FourCC("ONLY"), -1, "1", 1, true);
    ASSERT_TRUE(ReadImage(a, WriteImage(one)));
    // One chunk, not five: the four of the golden image must be gone, and so must their places
    // among the roots.
    EXPECT_EQ(a->GetChunkCount(), 1);
    EXPECT_EQ(a->GetChildCount(-1), 1);
    EXPECT_EQ(ChunkBytes(a, 0), "1");
}

// A read archive keeps its records in the image; appending afterwards, to
// read chunks and to new ones, gives the tree built in one go.
TEST(ArchiveTest, ChunksAddedAfterAReadJoinTheReadTree) {
    // Without the second part this builds exactly the first three chunks of the full tree. The
    // indices must match for the images to be equal: 0 to 2 here, 3 to 5 for those added later.
    const auto build = [](const Handle<Archive>& a, bool second) {
        const int32_t root = a->AddChunk(FourCC("ROOT"), -1, "r", 1, true);
        const int32_t kid = a->AddChunk(FourCC("KID1"), root, "k", 1, true);
        a->AddChunk(FourCC("LEAF"), kid, "l", 1, true);
        if (!second) return;
        a->AddChunk(FourCC("KID2"), root, "two", 3, true);
        a->AddChunk(FourCC("LEAF"), kid, "l2", 2, true);
        a->AddChunk(FourCC("ROOT"), -1, "s", 1, true);
    };
    Handle<Archive> whole = NewObject<Archive>(0);
    build(whole, true);
    Handle<Archive> first = NewObject<Archive>(0);
    build(first, false);

    for (const int32_t reserve : {0, 2, 64}) {
        Handle<Archive> a = NewObject<Archive>(0);
        ASSERT_TRUE(ReadImage(a, WriteImage(first)));
        a->Reserve(reserve); // none, fewer than held, room for more: the same tree
        EXPECT_EQ(a->AddChunk(FourCC("KID2"), 0, "two", 3, true), 3);
        // No copy is needed here, since a string literal lives as long as the program.
        EXPECT_EQ(a->AddChunk(FourCC("LEAF"), 1, "l2", 2, false), 4);
        EXPECT_EQ(a->AddChunk(FourCC("ROOT"), -1, "s", 1, true), 5);
        EXPECT_EQ(WriteImage(a), WriteImage(whole));
        EXPECT_EQ(a->GetChildCount(1), 2);
        // The new child comes after chunk 1, which was read from the image, so both kinds share
        // one order of siblings.
        EXPECT_EQ(a->GetChild(0, 1), 3);
        EXPECT_EQ(ChunkBytes(a, 2), "l") << "read data still points into the image";

        // No file holds a chunk of 4 GiB: such data is refused, nothing added.
        static const uint8_t byte = 0;
        // Only one byte exists behind the pointer, so the size must be refused before data is
        // touched. Cut to 32 bits, 2^32 would be 0 and pass for an empty chunk.
        EXPECT_EQ(a->AddChunk(FourCC("HUGE"), -1, &byte, uint64_t(1) << 32, false), -1);
        EXPECT_EQ(a->GetChunkCount(), 6);
    }
}

} // namespace

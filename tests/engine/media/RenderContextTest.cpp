/*
 * Exercises the CPU side of drawing: a draw list that Flush sorts and hands to the platform, a
 * vertex array whose ranges are given to owners, freed and reused, and texture ids handed to
 * images on demand. Static callbacks stand in for the platform and write what they receive into
 * globals, which the tests then compare. Those callbacks belong to the class and not to one
 * context, so a test that sets them must set them back to null before it ends, or the next test
 * would start with them in place. The counters in the globals also outlive a test, so later tests
 * zero them before counting.
 */
#include "engine/media/RenderContext.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Handle.h"
#include "engine/media/Asset.h"
#include "engine/media/ImageAsset.h"

namespace PL {
namespace {

std::vector<int32_t> g_keys;
// Counts submits since the last reset, while g_keys holds the keys of the latest submit alone.
int32_t g_submits = 0;
int32_t g_uploads = 0;
// Replaces g_keys on each call, so an empty list leaves it empty and still raises g_submits. That
// is how the tests tell an empty submit from no submit.
void RecordSubmit(const DrawItem* items, int32_t count, const RenderVertex*, int32_t) {
    ++g_submits;
    g_keys.clear();
    for (int32_t i = 0; i < count; ++i) g_keys.push_back(items[i].sortKey);
}
// The comparison adds 1 for an upload that carries bytes and 0 for an empty one. A test that
// expects an upload therefore has to give the context some vertices first.
void RecordUpload(const RenderVertex*, int32_t bytes) { g_uploads += bytes > 0; }

TEST(RenderContextTest, FlushSortsByKeyAndSubmits) {
    Handle<RenderContext> context = NewObject<RenderContext>(0);
    // The keys arrive out of order and one is negative, so neither insertion order nor an unsigned
    // comparison would give the expected -2, 3, 5.
    for (int32_t key : {5, -2, 3}) {
        DrawItem item{};
        item.vertexCount = 3;
        item.sortKey = key;
        context->AddDrawItem(item);
    }
    // Its key of -9 would sort to the front if the item were kept, so the check for -2 at the
    // front also proves that it was dropped.
    DrawItem empty{};
    empty.sortKey = -9;
    context->AddDrawItem(empty); // no vertices: dropped
    context->GetVertices().resize(3);
    context->verticesDirty = true;
    context->Flush(); // no callback: sorted, nothing submitted
    EXPECT_EQ(context->GetDrawItems().front().sortKey, -2);
    // The flag has to survive a flush that had no callback to upload through, or the vertices
    // would not be sent once a callback is set.
    EXPECT_TRUE(context->verticesDirty);

    RenderContext::SetSubmitCallback(&RecordSubmit);
    RenderContext::SetUploadVerticesCallback(&RecordUpload);
    context->Flush();
    EXPECT_EQ(g_keys, (std::vector<int32_t>{-2, 3, 5}));
    EXPECT_EQ(g_uploads, 1);
    EXPECT_FALSE(context->verticesDirty);
    context->Flush(); // the list stays until cleared; no second upload
    EXPECT_EQ(g_keys.size(), 3u);
    EXPECT_EQ(g_uploads, 1);
    context->ClearDrawList();
    context->Flush();
    EXPECT_TRUE(g_keys.empty());
    // Three of the four flushes had a callback: the first with it, the repeat, and the one over
    // the cleared list. The count starts from the zero the global begins with, so this test has to
    // run before others that submit.
    EXPECT_EQ(g_submits, 3);
    RenderContext::SetSubmitCallback(nullptr);
    RenderContext::SetUploadVerticesCallback(nullptr);
}


// Builds an item with enough vertices to be kept by default; passing a count of 0 or less makes
// one that AddDrawItem drops.
DrawItem Item(int32_t key, int32_t first = 0, int32_t count = 3) {
    DrawItem item{};
    item.firstVertex = first;
    item.vertexCount = count;
    item.sortKey = key;
    return item;
}

TEST(RenderContextTest, AddDrawItemDropsItemsWithoutVertices) {
    Handle<RenderContext> context = NewObject<RenderContext>(0);
    // The count alone decides. An effect item carries its type in firstVertex with a count of 1,
    // so a test on firstVertex could wrongly drop it.
    const struct {
        int32_t first, count;
        bool kept;
    } cases[] = {{0, 0, false}, {0, -3, false}, {kEffectBloom, 1, true}, {4, 6, true}};
    for (const auto& c : cases) {
        const size_t before = context->GetDrawItems().size();
        context->AddDrawItem(Item(0, c.first, c.count));
        EXPECT_EQ(context->GetDrawItems().size(), before + (c.kept ? 1 : 0)) << c.first << "/" << c.count;
    }
}

TEST(RenderContextTest, FlushOrdersKeysAndSubmitsAnEmptyListWithoutUpload) {
    Handle<RenderContext> context = NewObject<RenderContext>(0);
    // Two insertion orders of the same keys have to end in the same submitted order.
    for (const auto& order : {std::vector<int32_t>{3, -5, 0}, std::vector<int32_t>{0, 3, -5}}) {
        context->ClearDrawList();
        for (int32_t k : order) context->AddDrawItem(Item(k));
        RenderContext::SetSubmitCallback(&RecordSubmit);
        context->Flush();
        EXPECT_EQ(g_keys, (std::vector<int32_t>{-5, 0, 3}));
    }
    context->ClearDrawList();
    g_uploads = 0;
    g_submits = 0;
    // The vertices are marked dirty but there are none. The submit still has to happen, so that an
    // emptied list replaces the one submitted before it, while no bytes go up.
    context->verticesDirty = true;
    RenderContext::SetUploadVerticesCallback(&RecordUpload);
    context->Flush();
    EXPECT_EQ(g_submits, 1);
    EXPECT_TRUE(g_keys.empty());
    EXPECT_EQ(g_uploads, 0);
    RenderContext::SetSubmitCallback(nullptr);
    RenderContext::SetUploadVerticesCallback(nullptr);
}

TEST(RenderContextTest, RangesAreFreedTakenAndReused) {
    Handle<RenderContext> context = NewObject<RenderContext>(0);
    // FreeMesh of the tail shortens the array; of a middle range lists it.
    const int32_t a = context->AppendVertices(12), b = context->AppendVertices(6);
    // The first append starts at 0 and the second at 12, so mesh 2 covers 12 to 17 and ends
    // exactly at the array's end of 18. Freeing it can shorten the array to 12.
    context->SetMesh(1, a, 12);
    context->SetMesh(2, b, 6);
    context->FreeMesh(2);
    EXPECT_EQ(context->GetVertexCount(), 12);
    EXPECT_TRUE(context->freeRanges.empty());
    context->AppendVertices(6);
    // Six vertices were appended again behind mesh 1, so its range 0 to 11 is no longer the tail.
    // The array keeps its 18 vertices and the range goes on the free list.
    context->FreeMesh(1);
    EXPECT_EQ(context->GetVertexCount(), 18);
    ASSERT_EQ(context->freeRanges.size(), 1u);
    // A start of -1 and a count of 0 are what an owner without a range reports.
    EXPECT_EQ(context->GetMeshStart(1), -1);
    EXPECT_EQ(context->GetMeshCount(1), 0);

    // First fit of the exact size, from the front; the order of the rest stays.
    context->freeRanges = {{0, 12}, {30, 6}, {50, 6}};
    // The range of 12 comes first but is not split to serve 6; {30, 6} is taken and {50, 6} stays
    // for later.
    EXPECT_EQ(context->TakeFreeRange(6), 30);
    ASSERT_EQ(context->freeRanges.size(), 2u);
    EXPECT_EQ(context->freeRanges[0].first, 0);
    EXPECT_EQ(context->freeRanges[1].first, 50);
    // Asking for 7 finds nothing although 12 are free in one range, because the sizes must match
    // exactly.
    EXPECT_EQ(context->TakeFreeRange(7), -1);

    // SetMesh with the recorded range frees nothing; another count frees the old one.
    context->freeRanges.clear();
    context->SetMesh(3, 0, 6);
    context->SetMesh(3, 0, 6);
    EXPECT_TRUE(context->freeRanges.empty());
    // The old range 0 to 5 ends well before the array's end of 18, so it is listed and not trimmed
    // off the tail.
    context->SetMesh(3, 6, 12);
    ASSERT_EQ(context->freeRanges.size(), 1u);
    EXPECT_EQ(context->freeRanges[0].count, 6);
}

TEST(RenderContextTest, FreeingOwnersWithoutRangesLeavesNoJunk) {
    Handle<RenderContext> context = NewObject<RenderContext>(0);
    context->AppendVertices(6);
    // None of these owners was ever given a range, so freeing them must neither list an empty
    // range nor shorten the array.
    for (int64_t owner = 100; owner < 1100; ++owner) context->FreeMesh(owner);
    EXPECT_TRUE(context->freeRanges.empty());
    // A recorded start of -1 with a count of 0 means no range; freeing it must not list {-1, 0}
    // for a later append to take.
    context->SetMesh(7, -1, 0);
    context->FreeMesh(7);
    EXPECT_TRUE(context->freeRanges.empty());
    EXPECT_EQ(context->GetVertexCount(), 6);
}

TEST(RenderContextTest, ResetDropsRangesAndUploadsOnTheNextFlush) {
    Handle<RenderContext> context = NewObject<RenderContext>(0);
    context->SetMesh(5, context->AppendVertices(6), 6);
    // Cleared by hand so that the upload seen further down can come from Reset alone.
    context->verticesDirty = false;
    context->Reset();
    EXPECT_EQ(context->GetMeshStart(5), -1);
    EXPECT_EQ(context->GetVertexCount(), 0);
    context->AddDrawItem(Item(0, kEffectBlur, 1));
    g_uploads = 0;
    RenderContext::SetSubmitCallback(&RecordSubmit);
    RenderContext::SetUploadVerticesCallback(&RecordUpload);
    int uploadsBefore = g_uploads;
    context->GetVertices().resize(1); // so the upload carries bytes
    context->Flush();
    EXPECT_EQ(g_uploads, uploadsBefore + 1);
    RenderContext::SetSubmitCallback(nullptr);
    RenderContext::SetUploadVerticesCallback(nullptr);
}

// Texture callbacks that record what the platform was asked for.
struct TextureCall {
    // A create has no level argument, so FakeCreate records level 0 for it.
    int32_t id, level, width, height, channels;
    bool hasMips;
};
std::vector<TextureCall> g_creates, g_updates;
// Runs on from test to test and is not reset, so a successful create does not repeat an id or
// return -1.
int32_t g_nextId = 10;
int32_t g_failWidth = -1; // creates of this width fail
int32_t FakeCreate(const uint8_t*, int32_t w, int32_t h, int32_t ch, bool mips) {
    // A failed create uses up no id but is still recorded below, which lets a test count attempts
    // and not just successes.
    const int32_t id = w == g_failWidth ? -1 : g_nextId++;
    g_creates.push_back({id, 0, w, h, ch, mips});
    return id;
}
void FakeUpdate(int32_t id, int32_t level, const uint8_t*, int32_t w, int32_t h, int32_t ch, bool mips) {
    g_updates.push_back({id, level, w, h, ch, mips});
}

// Installs the fake texture callbacks around a fresh context for each test. The context starts
// without textures, so the recorded creates belong to the test's own GetTexture calls.
class RenderContextTextures : public ::testing::Test {
protected:
    void SetUp() override {
        g_creates.clear();
        g_updates.clear();
        g_failWidth = -1;
        RenderContext::SetCreateTextureCallback(&FakeCreate);
        RenderContext::SetUpdateTextureCallback(&FakeUpdate);
        context = NewObject<RenderContext>(0);
    }
    void TearDown() override {
        RenderContext::SetCreateTextureCallback(nullptr);
        RenderContext::SetUpdateTextureCallback(nullptr);
    }
    static Handle<ImageAsset> Image(int32_t side, bool mips) {
        Handle<ImageAsset> image = NewObject<ImageAsset>(0);
        image->SetBuildMips(mips);
        // The pixel values do not matter, since the fakes record sizes and never read the data.
        // The side is widened to 64 bits before multiplying, so the product cannot overflow an
        // int32_t.
        image->SetPixels(AllocBytes(uint64_t(side) * side * 4), side, side, 4);
        return image;
    }
    Handle<RenderContext> context;
};

TEST_F(RenderContextTextures, ImagesGetTheirOwnIdsOnceLoaded) {
    const int32_t error = context->GetTexture(Handle<ImageAsset>());
    // An error id of -1 would make the comparisons below pass without any texture existing, so the
    // test stops here in that case.
    ASSERT_NE(error, -1);
    EXPECT_EQ(context->GetTexture(context->errorImage), error);

    Handle<ImageAsset> later = NewObject<ImageAsset>(0);
    EXPECT_EQ(context->GetTexture(later), error) << "not loaded yet";
    later->SetPixels(AllocBytes(4 * 4 * 4), 4, 4, 4);
    const int32_t own = context->GetTexture(later);
    EXPECT_NE(own, error);
    EXPECT_EQ(context->GetTexture(later), own);
    // GetTexture has to clear the upload request once it has served it, or the same pixels would
    // go up again on the next call.
    EXPECT_FALSE(later->NeedsUpload());
}

TEST_F(RenderContextTextures, MippedImagesUploadTheirChainAndPlaceholdersOnlyLevelZero) {
    Handle<ImageAsset> mipped = Image(32, true);
    const int32_t id = context->GetTexture(mipped);
    // One create means that asking for a loaded image does not create the error texture on the
    // way.
    ASSERT_EQ(g_creates.size(), 1u);
    EXPECT_TRUE(g_creates[0].hasMips);
    const size_t levels = mipped->GetLevels().size();
    ASSERT_GE(levels, 3u);
    // Level 0 travels with the create, so the updates number one fewer than the levels and start
    // at level 1.
    ASSERT_EQ(g_updates.size(), levels - 1);
    for (size_t i = 0; i < g_updates.size(); ++i) {
        EXPECT_EQ(g_updates[i].id, id);
        EXPECT_EQ(g_updates[i].level, int32_t(i + 1));
        EXPECT_TRUE(g_updates[i].hasMips);
    }

    Handle<ImageAsset> placeholder = NewObject<ImageAsset>(0);
    placeholder->SetBuildMips(true);
    // Decoding no data turns the image into a placeholder, although mips were asked for.
    placeholder->Decode(nullptr, 0);
    ASSERT_TRUE(placeholder->IsPlaceholder());
    const int32_t pid = context->GetTexture(placeholder);
    placeholder->SetNeedsUpload();
    g_updates.clear();
    context->GetTexture(placeholder);
    // A placeholder has no chain to send: one update of level 0, marked as without mips, under the
    // id it already has.
    ASSERT_EQ(g_updates.size(), 1u);
    EXPECT_EQ(g_updates[0].id, pid);
    EXPECT_EQ(g_updates[0].level, 0);
    EXPECT_FALSE(g_updates[0].hasMips);
}

TEST_F(RenderContextTextures, AFailedCreateLeavesTheImageOnError) {
    // The error texture is created before the failing width is set, so the failure can hit only
    // the image under test.
    const int32_t error = context->GetTexture(context->errorImage);
    g_failWidth = 16;
    Handle<ImageAsset> image = Image(16, false);
    EXPECT_EQ(context->GetTexture(image), error);
    const size_t creates = g_creates.size();
    EXPECT_EQ(context->GetTexture(image), error);
    EXPECT_EQ(g_creates.size(), creates) << "no second attempt";
    image->SetPixels(AllocBytes(16 * 16 * 4), 16, 16, 4);
    g_updates.clear();
    context->GetTexture(image);
    ASSERT_EQ(g_updates.size(), 1u);
    // New pixels lead to an update and not to another create, so the update carries the -1 that
    // the failed create left behind.
    EXPECT_EQ(g_updates[0].id, -1);
}

TEST(RenderContextTest, WithoutCallbacksEveryImageIsMinusOne) {
    Handle<RenderContext> context = NewObject<RenderContext>(0);
    // Without a create callback even the fallback image has no texture, so -1 is the answer for a
    // null handle too.
    EXPECT_EQ(context->GetTexture(Handle<ImageAsset>()), -1);
    EXPECT_EQ(context->GetTexture(context->whiteImage), -1);
}

} // namespace
} // namespace PL

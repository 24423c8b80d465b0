/*
 * Checks how image components are written to archive chunks and read back, from current files,
 * older packed records and damaged data. The tests share one archive per fixture: a chunk is
 * written by a component or put together by hand, read into a fresh component, and the fields are
 * compared. Several tests settle which size wins, the one saved in the chunk or the pixel size of
 * the picture, which depends on the root and on the state of the picture. Captured log lines show
 * whether a read warned. The last test does the same for the bounds component, which exports leave
 * out.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/ImageTestSupport.h"
#include "SceneTestSupport.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/JobManager.h"
#include "engine/core/Log.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/RenderBoundsComponent.h"
#include "engine/scene/RenderImageComponent.h"

namespace PL {
namespace {

// Both log callbacks end up here, so a test can count messages but not tell their kinds apart.
std::vector<std::string> g_log;
void Capture(const char* text) { g_log.push_back(text); }

class ImageChunkTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        g_log.clear();
        SetLogCallbacks(Capture, Capture);
        archive = NewObject<Archive>(0);
    }
    void TearDown() override { SetLogCallbacks(nullptr, nullptr); }

    // The object goes into the list so that the component's owner outlives this call. The pool
    // decides which root the component belongs to, and with it whether editor or play rules apply
    // on reading.
    Handle<RenderImageComponent> Fresh(int32_t pool = 0) {
        Handle<GameObject> object = NewObject<GameObject>(pool);
        objects.push_back(object);
        return object->AddComponent<RenderImageComponent>();
    }
    // Reads the chunk into a fresh component of the pool.
    Handle<RenderImageComponent> ReadBack(int32_t chunk, int32_t pool = 0) {
        Handle<RenderImageComponent> c = Fresh(pool);
        c->Read(archive, chunk);
        return c;
    }
    // Builds the older form: one top-level chunk without children, whose data is the whole packed
    // record.
    Handle<RenderImageComponent> ReadRecord(const std::vector<uint8_t>& record) {
        const int32_t chunk =
            archive->AddChunk(RenderImageComponent::kTypeCode, -1, record.data(), record.size(), true);
        return ReadBack(chunk);
    }
    // Copies the bytes, so the offset needs no alignment; the caller must have sized the buffer to
    // at least the offset plus 4.
    static void PutF32(std::vector<uint8_t>& out, size_t at, float v) { std::memcpy(out.data() + at, &v, 4); }
    // A packed field takes 16 bytes, so fields that follow each other in a record lie 16 apart.
    static void PutField(std::vector<uint8_t>& out, size_t at, double constant) {
        ValueField f;
        f.constant = constant;
        f.Pack(out.data() + at);
    }

    Handle<Archive> archive;
    std::vector<Handle<GameObject>> objects;
};

TEST_F(ImageChunkTest, WrittenChildrenInOrderAndSize) {
    Handle<RenderImageComponent> c = Fresh();
    Handle<ImageAsset> image = root->assetDatabase->FindOrAdd<ImageAsset>("pics/door.png");
    image->SetPixels(AllocBytes(4 * 2 * 4), 4, 2, 4);
    c->SetImage(image);
    const int32_t chunk = c->Write(archive, -1, 0);
    ASSERT_GE(chunk, 0);
    EXPECT_EQ(archive->GetChunkTag(chunk), FourCC("RDIM"));
    // The chunk itself carries a single zero byte; the values are all in its children.
    ASSERT_EQ(archive->GetChunkSize(chunk), 1u);
    EXPECT_EQ(archive->GetChunkData(chunk)[0], 0);
    const std::string name = image->GetName();
    const struct {
        const char* tag;
        uint64_t size;
    } expected[] = {{"COLR", 16}, {"NPCH", 1}, {"NPBL", 16}, {"NPBR", 16}, {"NPBT", 16}, {"NPBB", 16},
                    {"UVOX", 16}, {"UVOY", 16}, {"UVSX", 16}, {"UVSY", 16}, {"CELX", 16}, {"CELY", 16},
                    {"CIDX", 16}, {"SIZE", 8},  {"SZMI", 1},  {"BLND", 4},  {"OPCY", 4},  {"TSZB", 1},
                    {"RIPI", name.size() + 1}};
    const int32_t count = archive->GetChildCount(chunk);
    // Must stop the test on a mismatch, because the loop below uses the same count to index the
    // table of expected children.
    ASSERT_EQ(count, static_cast<int32_t>(std::size(expected)));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t child = archive->GetChild(chunk, i);
        EXPECT_EQ(archive->GetChunkTag(child), StringToFourCC(expected[i].tag)) << i;
        EXPECT_EQ(archive->GetChunkSize(child), expected[i].size) << expected[i].tag;
    }
    EXPECT_EQ(archive->GetChunkData(archive->FindChild(FourCC("TSZB"), chunk))[0], 1);
    EXPECT_EQ(archive->GetChunkText(archive->FindChild(FourCC("RIPI"), chunk)), name);

    // Round trip of every value.
    c->tint = {0.25f, 0.5f, 0.75f, 1.0f};
    c->blendMode = RenderImageComponent::kBlendAdditive;
    c->opacity = 0.5f;
    c->nineSlice = 1;
    c->leftInset.SetValue(0, 3);
    c->cellWidth.SetValue(0, 2);
    c->currentCell.SetValue(0, 1);
    // A size unlike the picture's 4 x 2, so that the check at the end can tell which of the two
    // was taken.
    c->SetSize({9, 7});
    Handle<RenderImageComponent> back = ReadBack(c->Write(archive, -1, 0));
    EXPECT_TRUE(ColorsEqual(back->tint, c->tint));
    EXPECT_EQ(back->blendMode, RenderImageComponent::kBlendAdditive);
    EXPECT_FLOAT_EQ(back->opacity, 0.5f);
    EXPECT_EQ(back->nineSlice, 1);
    EXPECT_EQ(back->leftInset.Evaluate(0), 3.0);
    EXPECT_EQ(back->cellWidth.Evaluate(0), 2.0);
    EXPECT_EQ(back->currentCell.Evaluate(0), 1.0);
    EXPECT_EQ(back->image.GetId(), image.GetId());
    EXPECT_EQ(back->customMapping, 1);
    // The editor takes the file's current pixel size, whatever was saved.
    EXPECT_EQ(back->size, Vec2(4, 2));
}

TEST_F(ImageChunkTest, EmbeddedImageTravelsAsPng) {
    Handle<RenderImageComponent> c = Fresh();
    Handle<ImageAsset> image = NewObject<ImageAsset>(0);
    uint8_t* pixels = AllocBytes(3 * 2 * 4);
    // The 24 bytes run from 0 to 230 in steps of 10. They fit a byte without wrapping and all
    // differ, so a swapped channel, pixel or row would show.
    for (int i = 0; i < 3 * 2 * 4; ++i) pixels[i] = static_cast<uint8_t>(i * 10);
    image->SetPixels(pixels, 3, 2, 4);
    c->SetImage(image);
    c->embeddedImage = 1;
    const int32_t chunk = c->Write(archive, -1, 0);
    // With the embedded flag set the name child holds a fixed word and the pixels travel in 'RIDA'
    // instead.
    EXPECT_EQ(archive->GetChunkText(archive->FindChild(FourCC("RIPI"), chunk)), "none");
    ASSERT_GE(archive->FindChild(FourCC("RIDA"), chunk), 0);
    Handle<RenderImageComponent> back = ReadBack(chunk);
    ASSERT_TRUE(back->image.IsValid());
    EXPECT_EQ(back->embeddedImage, 1);
    ASSERT_EQ(back->image->GetWidth(), 3);
    ASSERT_EQ(back->image->GetHeight(), 2);
    // PNG is lossless, so the bytes can be compared exactly.
    EXPECT_EQ(std::memcmp(back->image->GetPixels(), image->GetPixels(), 3 * 2 * 4), 0);
    EXPECT_FALSE(root->assetDatabase->Find("").IsValid());

    // Bytes that are not an image give the placeholder and keep the saved size.
    const int32_t bad = archive->AddChunk(RenderImageComponent::kTypeCode, -1, "", 1, true);
    const float color[4] = {1, 1, 1, 1};
    archive->AddChunk(FourCC("COLR"), bad, color, sizeof color, true);
    const float size[2] = {12, 34};
    archive->AddChunk(FourCC("SIZE"), bad, size, sizeof size, true);
    archive->AddChunk(FourCC("RIDA"), bad, "garbage", 7, true);
    Handle<RenderImageComponent> broken = ReadBack(bad);
    ASSERT_TRUE(broken->image.IsValid());
    // The failed decode still leaves the component with an image, so callers find a valid handle;
    // only the placeholder's own size must not replace 12 x 34.
    EXPECT_TRUE(broken->image->IsPlaceholder());
    EXPECT_EQ(broken->size, Vec2(12, 34));
}

// Both records share their first 88 bytes: tint at 0, the nine-slice byte at 16 and four 16-byte
// insets from 24, the left one first and the bottom one at 72. The short form then has offset and
// scale as four plain floats from 88 and the size at 104, which ends at 112. The long form has
// four packed fields from 88 and the size at 152. Four fields take 64 bytes where four floats take
// 16, so it is 48 longer: 160.
TEST_F(ImageChunkTest, OlderPackedRecords) {
    std::vector<uint8_t> shortForm(112, 0);
    PutF32(shortForm, 0, 0.5f);
    PutF32(shortForm, 12, 1.0f);
    shortForm[16] = 1;
    PutField(shortForm, 24, 4);
    PutField(shortForm, 72, 6);
    PutF32(shortForm, 88, 0.25f);
    PutF32(shortForm, 96, 0.5f);
    PutF32(shortForm, 100, 1.0f);
    PutF32(shortForm, 104, 40);
    PutF32(shortForm, 108, 30);
    std::vector<uint8_t> longForm(160, 0);
    PutF32(longForm, 0, 0.5f);
    PutF32(longForm, 12, 1.0f);
    longForm[16] = 1;
    PutField(longForm, 24, 4);
    PutField(longForm, 72, 6);
    PutField(longForm, 88, 0.25);
    PutField(longForm, 120, 0.5);
    PutField(longForm, 136, 1.0);
    PutF32(longForm, 152, 40);
    PutF32(longForm, 156, 30);
    // One set of expectations serves both forms, so a reader that mixes up the two layouts fails
    // for at least one of them.
    for (const std::vector<uint8_t>* record : {&shortForm, &longForm}) {
        Handle<RenderImageComponent> c = ReadRecord(*record);
        EXPECT_TRUE(ColorsEqual(c->tint, {0.5f, 0, 0, 1})) << record->size();
        EXPECT_EQ(c->nineSlice, 1);
        EXPECT_EQ(c->leftInset.Evaluate(0), 4.0);
        EXPECT_EQ(c->bottomInset.Evaluate(0), 6.0);
        // Whether it was stored as a float or as a packed field, the offset has to come back as a
        // plain constant. 0.25 and 0.5 are exact in binary, so the conversion to double loses
        // nothing.
        EXPECT_FALSE(c->textureOffsetX.IsBound());
        EXPECT_EQ(c->textureOffsetX.Evaluate(0), 0.25);
        EXPECT_EQ(c->textureScaleX.Evaluate(0), 0.5);
        EXPECT_EQ(c->textureScaleY.Evaluate(0), 1.0);
        EXPECT_EQ(c->size, Vec2(40, 30));
        // Neither opacity nor the current cell was put into the records, so these are the
        // defaults: fully opaque, and -1 for no cell.
        EXPECT_FLOAT_EQ(c->opacity, 1.0f);
        EXPECT_EQ(c->currentCell.Evaluate(0), -1.0);
        EXPECT_EQ(c->customMapping, 1);
    }
    EXPECT_TRUE(g_log.empty());
}

TEST_F(ImageChunkTest, ShortRecordsAndChildrenReadAsMissing) {
    // Records of no known size read nothing, with a warning.
    for (size_t n : {size_t(20), size_t(111), size_t(159)}) {
        g_log.clear();
        // The filler is not zero, so a value taken from the record by mistake would differ from
        // the defaults checked below.
        std::vector<uint8_t> record(n, 0xAB);
        Handle<RenderImageComponent> c = ReadRecord(record);
        EXPECT_TRUE(ColorsEqual(c->tint, {1, 1, 1, 1})) << n;
        EXPECT_EQ(c->size, Vec2(0, 0));
        EXPECT_EQ(c->nineSlice, 0);
        EXPECT_EQ(c->leftInset.Evaluate(0), 0.0);
        EXPECT_EQ(c->textureScaleX.Evaluate(0), 1.0);
        EXPECT_EQ(c->currentCell.Evaluate(0), -1.0);
        EXPECT_EQ(g_log.size(), 1u) << n;
    }
    // A record without data is read as empty too, without a warning.
    g_log.clear();
    Handle<RenderImageComponent> empty = ReadRecord({});
    EXPECT_EQ(empty->size, Vec2(0, 0));
    EXPECT_TRUE(g_log.empty());

    // Each child cut one byte short counts as missing.
    Handle<RenderImageComponent> full = Fresh();
    // Each value differs from what a missing child gives, such as opacity 0.25 against 1 and blend
    // mode 2 against 1. Otherwise a child that was wrongly skipped would go unnoticed.
    full->tint = {0.5f, 0.5f, 0.5f, 0.5f};
    full->blendMode = 2;
    full->opacity = 0.25f;
    full->leftInset.SetValue(0, 8);
    full->textureScaleX.SetValue(0, 3);
    full->SetSize({20, 10});
    const int32_t source = full->Write(archive, -1, 0);
    const char* const tags[] = {"COLR", "SIZE", "NPBL", "UVSX", "BLND", "OPCY", "RIPI"};
    for (const char* tag : tags) {
        // Copies the source child by child and shortens only the one with the tag under test. The
        // other values must still arrive, which shows that one damaged child does not stop the
        // rest from being read.
        const int32_t copy = archive->AddChunk(RenderImageComponent::kTypeCode, -1, "", 1, true);
        for (int32_t i = 0; i < archive->GetChildCount(source); ++i) {
            const int32_t child = archive->GetChild(source, i);
            uint64_t size = archive->GetChunkSize(child);
            if (archive->GetChunkTag(child) == StringToFourCC(tag)) size -= 1;
            archive->AddChunk(archive->GetChunkTag(child), copy, archive->GetChunkData(child), size, true);
        }
        Handle<RenderImageComponent> c = ReadBack(copy);
        const std::string t = tag;
        // Compares two truth values: the tint is opaque black when 'COLR' was cut, and must not be
        // for the other tags.
        EXPECT_EQ(ColorsEqual(c->tint, {0, 0, 0, 1}), t == "COLR") << tag;
        EXPECT_EQ(c->size, t == "SIZE" ? Vec2(0, 0) : Vec2(20, 10)) << tag;
        EXPECT_EQ(c->leftInset.Evaluate(0), t == "NPBL" ? 0.0 : 8.0) << tag;
        // A missing scale reads as 0 here, unlike the 1 that an unreadable packed record leaves.
        // The two fallbacks are separate and must not be merged.
        EXPECT_EQ(c->textureScaleX.Evaluate(0), t == "UVSX" ? 0.0 : 3.0) << tag;
        EXPECT_EQ(c->blendMode, t == "BLND" ? 1 : 2) << tag;
        EXPECT_FLOAT_EQ(c->opacity, t == "OPCY" ? 1.0f : 0.25f) << tag;
        EXPECT_EQ(c->customMapping, 1) << tag;
    }
    // 'COLR' present without data.
    const int32_t bare = archive->AddChunk(RenderImageComponent::kTypeCode, -1, "", 1, true);
    // Even an empty 'COLR' has the chunk read child by child: the tint becomes the black of a
    // missing child, not the white that a chunk without a record keeps.
    archive->AddChunk(FourCC("COLR"), bare, nullptr, 0, false);
    Handle<RenderImageComponent> c = ReadBack(bare);
    EXPECT_TRUE(ColorsEqual(c->tint, {0, 0, 0, 1}));
    // A missing 'UVSX' is the constant 0, so the mapping counts as custom.
    EXPECT_EQ(c->textureScaleX.Evaluate(0), 0.0);
    EXPECT_EQ(c->customMapping, 1);
}

TEST_F(ImageChunkTest, NameTextIsBoundedByTheChunk) {
    Handle<ImageAsset> image = root->assetDatabase->FindOrAdd<ImageAsset>("ab");
    image->SetPixels(AllocBytes(2 * 2 * 4), 2, 2, 4);
    const int32_t chunk = archive->AddChunk(RenderImageComponent::kTypeCode, -1, "", 1, true);
    archive->AddChunk(FourCC("COLR"), chunk, nullptr, 0, false);
    // The chunk holds just "ab", though the source text goes on. A reader that looked for the NUL
    // would ask for another name and miss the image registered above.
    archive->AddChunk(FourCC("RIPI"), chunk, "abcdef", 2, true); // no NUL inside the chunk
    Handle<RenderImageComponent> c = ReadBack(chunk);
    EXPECT_EQ(c->image.GetId(), image.GetId());
}

TEST_F(ImageChunkTest, EditorTakesThePixelSizeAPlayRootTheSavedOne) {
    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    // Each root has its own pool and asset database, so the picture is looked up once in each and
    // the component is read in the matching pool.
    for (Handle<AppRoot> in : {root, play}) {
        Handle<ImageAsset> image = in->assetDatabase->FindOrAdd<ImageAsset>("hero.png");
        if (!image->IsLoaded()) image->SetPixels(AllocBytes(64 * 32 * 4), 64, 32, 4);
        const int32_t chunk = archive->AddChunk(RenderImageComponent::kTypeCode, -1, "", 1, true);
        const float color[4] = {1, 1, 1, 1};
        archive->AddChunk(FourCC("COLR"), chunk, color, sizeof color, true);
        const float size[2] = {10, 20};
        archive->AddChunk(FourCC("SIZE"), chunk, size, sizeof size, true);
        const uint8_t on = 1;
        archive->AddChunk(FourCC("TSZB"), chunk, &on, 1, true);
        WriteCStringChunk(archive, FourCC("RIPI"), "hero.png", chunk);
        Handle<RenderImageComponent> c = ReadBack(chunk, in->GetPool());
        EXPECT_EQ(c->size, in == root ? Vec2(64, 32) : Vec2(10, 20));
        // Reading counts as a change of both mesh and size, so both are stamped with the pool's
        // change frame.
        EXPECT_EQ(c->meshFrame, GetChangeFrame(in->GetPool()));
        EXPECT_EQ(c->sizeFrame, c->meshFrame);
    }
}

TEST_F(ImageChunkTest, AMissingImageFileLeavesTheSavedSize) {
    const int32_t chunk = archive->AddChunk(RenderImageComponent::kTypeCode, -1, "", 1, true);
    const float color[4] = {1, 1, 1, 1};
    archive->AddChunk(FourCC("COLR"), chunk, color, sizeof color, true);
    const float size[2] = {10, 20};
    archive->AddChunk(FourCC("SIZE"), chunk, size, sizeof size, true);
    WriteCStringChunk(archive, FourCC("RIPI"), "nowhere/missing.png", chunk);
    Handle<RenderImageComponent> c = ReadBack(chunk);
    ASSERT_TRUE(c->image.IsValid());
    // Several rounds give a load time to end and its event time to arrive, since a late event
    // could still change the size. Jobs run before events, so that an event they post is handled
    // in the same round.
    for (int i = 0; i < 5; ++i) {
        root->jobManager->Update();
        root->eventManager->ProcessEvents();
    }
    EXPECT_EQ(c->size, Vec2(10, 20));
}

// In the editor an object whose size followed its picture is read at the
// size a picture read again while shown gives it: the pixels of one that
// decodes, 0 x 0 for one read that does not; a file gone (the placeholder)
// and a first load not done yet leave the size saved, as does a picture
// that no longer decodes to a size of the object's own (a sprite cell's).
TEST_F(ImageChunkTest, AFollowingSizeIsReadAsThePictureNowGivesIt) {
    enum Picture { kDecodes, kDoesNotDecode, kGone, kNotReadYet };
    const struct {
        const char* how;
        Picture picture;
        uint8_t follows;
        Vec2 size;
    } rows[] = {
        {"decodes", kDecodes, 1, {64, 32}},
        {"read, does not decode", kDoesNotDecode, 1, {0, 0}},
        {"read, does not decode, a size of its own", kDoesNotDecode, 0, {10, 20}},
        {"file gone", kGone, 1, {10, 20}},
        {"not read yet", kNotReadYet, 1, {10, 20}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        // The database finds images by name, so each row needs its own; with a shared name a row
        // would get the image in the state the row before left it.
        const std::string name = std::string(row.how) + ".png";
        Handle<ImageAsset> image = root->assetDatabase->FindOrAdd<ImageAsset>(name.c_str());
        uint8_t notAPicture[] = "not a picture";
        if (row.picture == kDecodes) image->SetPixels(AllocBytes(64 * 32 * 4), 64, 32, 4);
        // Bytes that are no picture mean the file was read but did not decode, while null with
        // length 0 in the next line means there was no file. The last row calls neither and leaves
        // the image unloaded.
        if (row.picture == kDoesNotDecode) image->Decode(notAPicture, sizeof notAPicture);
        if (row.picture == kGone) image->Decode(nullptr, 0);
        const int32_t chunk = archive->AddChunk(RenderImageComponent::kTypeCode, -1, "", 1, true);
        const float color[4] = {1, 1, 1, 1};
        archive->AddChunk(FourCC("COLR"), chunk, color, sizeof color, true);
        // All rows save the same size, so a result other than 10 x 20 can only come from the
        // picture.
        const float size[2] = {10, 20};
        archive->AddChunk(FourCC("SIZE"), chunk, size, sizeof size, true);
        archive->AddChunk(FourCC("SZMI"), chunk, &row.follows, 1, true);
        WriteCStringChunk(archive, FourCC("RIPI"), name.c_str(), chunk);
        EXPECT_EQ(ReadBack(chunk)->size, row.size);
    }
}

TEST_F(ImageChunkTest, BoundsComponentChunk) {
    Handle<GameObject> object = NewObject<GameObject>(0);
    Handle<RenderBoundsComponent> bounds = object->AddComponent<RenderBoundsComponent>();
    EXPECT_FLOAT_EQ(bounds->thickness, 1.0f);
    EXPECT_TRUE(ColorsEqual(bounds->color, {1, 1, 1, 1}));
    EXPECT_EQ(bounds->kind, 0);
    EXPECT_EQ(bounds->onlyWhenSelected, 1);
    // The component offers neither fields nor a descriptor, so code that walks over components
    // must accept null from both.
    EXPECT_EQ(bounds->GetFields(false), nullptr);
    EXPECT_EQ(bounds->GetDescriptor(), nullptr);
    bounds->kind = RenderBoundsComponent::kKindImage;
    EXPECT_EQ(bounds->Write(archive, -1, 1), -1); // exported games carry none
    EXPECT_EQ(archive->GetChunkCount(), 0);
    const int32_t chunk = bounds->Write(archive, -1, 0);
    ASSERT_EQ(archive->GetChunkSize(chunk), 1u);
    EXPECT_EQ(archive->GetChunkData(chunk)[0], 4);

    // Made from its type code, as a loader would do it; the cast then proves that the factory has
    // the right class registered.
    Handle<Object> made(CreateObject(RenderBoundsComponent::kTypeCode, 0));
    RenderBoundsComponent* read = dynamic_cast<RenderBoundsComponent*>(made.Get());
    ASSERT_NE(read, nullptr);
    read->Read(archive, chunk);
    EXPECT_EQ(read->kind, 4);
    const uint8_t negative = 0xFF;
    // The kind is stored as one signed byte: 0xFF has to become -1, not 255.
    read->Read(archive, archive->AddChunk(RenderBoundsComponent::kTypeCode, -1, &negative, 1, true));
    EXPECT_EQ(read->kind, -1); // sign-extended
    // Clears the -1 of the last read, so the check below shows that a chunk without data leaves
    // the field as it was.
    read->kind = 0;
    read->Read(archive, archive->AddChunk(RenderBoundsComponent::kTypeCode, -1, nullptr, 0, false));
    EXPECT_EQ(read->kind, 0);

    // Through the object's own chunk tree, and left out when exporting.
    Handle<Archive> file = NewObject<Archive>(0);
    // Both writes go into the same archive, so the count of 1 after the second also shows that the
    // export added nothing.
    object->Write(file, -1, 1);
    EXPECT_EQ(file->CountChunks(RenderBoundsComponent::kTypeCode), 0);
    object->Write(file, -1, 0);
    EXPECT_EQ(file->CountChunks(RenderBoundsComponent::kTypeCode), 1);
}

} // namespace
} // namespace PL

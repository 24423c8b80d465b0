// The snapshot commands on a real scene: the list, the thumbnails made from
// captures, and the undo steps of every change.
#include <gtest/gtest.h>

#include <vector>

#include <cstring>
#include <string>

#include "StageWorld.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/SnapshotCommands.h"
#include "support/TempDir.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/Asset.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/Snapshot.h"

namespace PL::test {
namespace {

// An RGBA capture in a new byte array: the first half of the rows red, the
// rest blue (the read-back gives the bottom row first).
uint8_t* Capture(int32_t width, int32_t height) {
    // The width is widened before multiplying, so the byte count is worked out in 64 bits. The
    // tests pass the returned buffer to a snapshot command and never free it themselves.
    uint8_t* pixels = AllocBytes(static_cast<uint64_t>(width) * height * 4);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Rows are packed without padding, four bytes a pixel: in a 64 wide capture, x = 3 and
            // y = 2 give byte (2 * 64 + 3) * 4 = 524.
            uint8_t* p = pixels + (static_cast<size_t>(y) * width + x) * 4;
            const bool firstHalf = y < height / 2;
            p[0] = firstHalf ? 255 : 0;
            p[1] = 0;
            p[2] = firstHalf ? 0 : 255;
            p[3] = 255;
        }
    return pixels;
}

// The starting values mark outputs that were never written: a null pointer and sizes of -1, which
// no real thumbnail has. The pixels are borrowed and are not freed here.
struct Thumbnail {
    uint8_t* pixels = nullptr;
    int32_t width = -1;
    int32_t height = -1;
};
Thumbnail ThumbnailOf(int32_t index) {
    Thumbnail t;
    Snapshot_get_thumbnail(index, &t.pixels, &t.width, &t.height);
    return t;
}

// 150 wide, and upright: the capture's last rows (blue) come first.
void ExpectUprightThumbnail(int32_t index, int32_t height) {
    const Thumbnail t = ThumbnailOf(index);
    // A failed ASSERT leaves this helper but not the test that called it. It is here to keep the
    // pixel reads below off a null pointer.
    ASSERT_NE(t.pixels, nullptr);
    EXPECT_EQ(t.width, 150);
    EXPECT_EQ(t.height, height);
    // Bytes 2 and 0 are the blue and red of the first pixel. A thumbnail left in the capture's row
    // order would start red and fail both checks.
    EXPECT_EQ(t.pixels[2], 255);
    EXPECT_EQ(t.pixels[0], 0);
}

class SnapshotCommandsTest : public StageWorld {
protected:
    // Tests compare this count before and after a command, so the steps pushed while setting up
    // don't matter.
    int32_t Steps() const { return root->undoManager->GetCheckpointCount(); }
    void RecordThree() {
        // New snapshots go to the end of the list, so the names match the indexes 0 to 2. Each
        // snapshot gets its own name because deleting shifts the indexes. The renames push undo
        // steps too, so take a step count after this call.
        for (int i = 0; i < 3; ++i) Snapshot_record(Capture(64, 48), 64, 48, true, 4);
        Snapshot_set_name(0, "zero");
        Snapshot_set_name(1, "one");
        Snapshot_set_name(2, "two");
    }
};

TEST_F(SnapshotCommandsTest, RecordAddsANamedSnapshotWithAThumbnailAsOneUndoStep) {
    // The object has to be on the stage before recording, or the snapshot would have no state of
    // it to look up further down.
    Handle<GameObject> a = Square("a", Vec2{10, 20});
    Snapshot_record(Capture(64, 48), 64, 48, true, 4);
    const int32_t steps = Steps();
    Snapshot_record(Capture(1024, 768), 1024, 768, true, 4);
    ASSERT_EQ(Snapshot_get_count(), 2);
    EXPECT_STREQ(Snapshot_get_name(1), "Untitled Snapshot");
    // The height follows the capture's shape, rounded down: 150 * 768 / 1024 = 112.5 gives 112. A
    // 64 x 48 capture has the same shape and gives 112 as well.
    ExpectUprightThumbnail(1, 112);
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_STREQ(Edit_get_undo_name(), "Record Snapshot");
    EXPECT_EQ(Hooks().undoLabels.back(), "Record Snapshot");

    // The id is kept because an index only tells a place in the list. After the undo the id is
    // looked up and gives -1, and after the redo the same id must be back at index 1.
    const uint64_t id = scene->GetSnapshotId(1);
    ASSERT_NE(scene->GetSnapshot(1)->GetObjectState(a->uniqueId).uniqueId, 0u);
    Edit_Undo();
    EXPECT_EQ(Snapshot_get_count(), 1);
    EXPECT_EQ(scene->FindSnapshot(id), -1);
    Edit_Redo();
    ASSERT_EQ(Snapshot_get_count(), 2);
    EXPECT_EQ(scene->GetSnapshotId(1), id);
    EXPECT_EQ(ThumbnailOf(1).width, 150) << "the thumbnail is found again under the same id";
}

// Captures of one to four channels all give an RGBA8 thumbnail of the same
// colours: the pane reads width x height x 4 bytes from it.
TEST_F(SnapshotCommandsTest, ThumbnailsAreRgba8WhateverTheCapturesChannels) {
    struct Row {
        int32_t channels;
        std::vector<uint8_t> pixel; // the capture's every pixel
        std::vector<uint8_t> rgba;  // the thumbnail's
    };
    // One channel is grey copied to red, green and blue; two are grey and alpha. Where the capture
    // has no alpha, the thumbnail gets 255.
    const Row rows[] = {
        {1, {90}, {90, 90, 90, 255}},
        {2, {90, 128}, {90, 90, 90, 128}},
        {3, {10, 20, 30}, {10, 20, 30, 255}},
        {4, {10, 20, 30, 40}, {10, 20, 30, 40}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.channels);
        const int32_t width = 64, height = 48;
        uint8_t* capture = AllocBytes(uint64_t(width) * height * uint64_t(row.channels));
        // Each pixel is the same, so scaling from 64 x 48 to 150 x 112 has nothing to blend and
        // the colours can be compared exactly.
        for (int32_t i = 0; i < width * height; ++i)
            std::memcpy(capture + size_t(i) * size_t(row.channels), row.pixel.data(), row.pixel.size());
        Snapshot_record(capture, width, height, false, row.channels);
        const int32_t index = Snapshot_get_count() - 1;
        Handle<ImageAsset> image = scene->GetSnapshotThumbnail(scene->GetSnapshotId(index));
        ASSERT_TRUE(image.IsValid());
        EXPECT_EQ(image->GetChannels(), 4);
        const Thumbnail t = ThumbnailOf(index);
        ASSERT_NE(t.pixels, nullptr);
        ASSERT_EQ(t.width, 150);
        // Byte offset of the last pixel: with 150 x 112 it is (16800 - 1) * 4 = 67196. Reading
        // there as well as at 0 checks that the buffer is filled to its end.
        const size_t last = (size_t(t.width) * size_t(t.height) - 1) * 4;
        for (size_t at : {size_t(0), last})
            EXPECT_EQ(std::vector<uint8_t>(t.pixels + at, t.pixels + at + 4), row.rgba);
    }
}

TEST_F(SnapshotCommandsTest, UpdateRecordsTheSceneAgainAndUndoBringsTheOldRecordsBack) {
    Handle<GameObject> a = Square("a", Vec2{0, 0});
    RecordThree();
    // The object is moved between recording and updating, so the old and the new records hold
    // different positions and the selects below can tell them apart.
    a->SetWorldPosition(Vec2{300, 40});
    // This capture has another shape on purpose: 150 * 100 / 300 = 50 rows, against 112 for the
    // recorded ones.
    Snapshot_update(2, Capture(300, 100), 300, 100);
    EXPECT_STREQ(Edit_get_undo_name(), "Update Snapshot");
    EXPECT_STREQ(Snapshot_get_name(2), "two") << "the name stays";
    // The same way up as a recorded thumbnail of the same capture.
    ExpectUprightThumbnail(2, 50);
    ExpectUprightThumbnail(0, 112);

    // Moved to a place that no snapshot holds, so the check passes only if the select really puts
    // the object back.
    a->SetWorldPosition(Vec2{-50, -50});
    Snapshot_select(2);
    ExpectNear(a->GetWorldPosition(), Vec2{300, 40}, 0.01f, "updated records");
    // This takes back the update itself: neither moving the object directly nor selecting a
    // snapshot has pushed a step in between.
    Edit_Undo();
    Snapshot_select(2);
    ExpectNear(a->GetWorldPosition(), Vec2{0, 0}, 0.01f, "records before the update");
    EXPECT_STREQ(Snapshot_get_name(2), "two");
    Edit_Redo();
    Snapshot_select(2);
    ExpectNear(a->GetWorldPosition(), Vec2{300, 40}, 0.01f, "redone");
}

TEST_F(SnapshotCommandsTest, UndoingAnUpdateBringsTheOldThumbnailBack) {
    RecordThree();
    const Thumbnail old = ThumbnailOf(2);
    ASSERT_EQ(old.height, 112);
    // The bytes are copied, 150 * 112 * 4 = 67200 of them, so the comparison after the undo
    // doesn't depend on what happens to the old buffer.
    const std::vector<uint8_t> oldPixels(old.pixels, old.pixels + size_t(old.width) * old.height * 4);
    Snapshot_update(2, Capture(300, 100), 300, 100);
    const Thumbnail updated = ThumbnailOf(2);
    EXPECT_EQ(updated.height, 50);
    EXPECT_NE(updated.pixels, old.pixels) << "a new image, not the old one written over";
    Edit_Undo();
    const Thumbnail undone = ThumbnailOf(2);
    ASSERT_EQ(undone.height, 112);
    EXPECT_EQ(std::vector<uint8_t>(undone.pixels, undone.pixels + oldPixels.size()), oldPixels);
    Edit_Redo();
    EXPECT_EQ(ThumbnailOf(2).height, 50);
    // The same address as before the undo: redo brings back the image made by the update instead
    // of making another.
    EXPECT_EQ(ThumbnailOf(2).pixels, updated.pixels);
}

// A solid RGBA capture in a new byte array.
uint8_t* SolidCapture(int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b) {
    // One flat colour keeps its value through scaling, and stays close to it through a picture
    // coding that loses detail, so it can still be recognised after saving and loading.
    uint8_t* pixels = AllocBytes(static_cast<uint64_t>(width) * height * 4);
    for (int32_t i = 0; i < width * height; ++i) {
        pixels[i * 4 + 0] = r;
        pixels[i * 4 + 1] = g;
        pixels[i * 4 + 2] = b;
        pixels[i * 4 + 3] = 255;
    }
    return pixels;
}

TEST_F(SnapshotCommandsTest, AnUpdatedThumbnailIsSavedAndUndoingItSavesTheOriginalBytes) {
    TempDir dir;
    // The base folder is where Load_scene finds a bare file name, so it must be the folder that
    // the saves below write to.
    root->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
    Square("a", Vec2{0, 0});
    RecordThree();
    ASSERT_TRUE(Scene_save((dir / "Room.pls").c_str(), 0));
    ASSERT_TRUE(Load_scene("Room.pls"));
    // Loading puts another scene in place, so the fixture's handle is taken again.
    scene = root->sceneManager->GetCurrentScene();
    ASSERT_EQ(Snapshot_get_count(), 3);
    // Saved as read: the kept picture bytes go out again.
    ASSERT_TRUE(Scene_save((dir / "Read.pls").c_str(), 0));
    // The baseline is a save made after loading, not Room.pls, so both sides of the later
    // comparison are written from the same loaded scene.
    const std::vector<uint8_t> asRead = ReadBytes(dir / "Read.pls");

    Snapshot_update(1, SolidCapture(300, 100, 0, 200, 0), 300, 100);
    ASSERT_STREQ(Edit_get_undo_name(), "Update Snapshot");
    ASSERT_TRUE(Scene_save((dir / "Updated.pls").c_str(), 0));
    Edit_Undo();
    ASSERT_TRUE(Scene_save((dir / "Undone.pls").c_str(), 0));
    EXPECT_EQ(ReadBytes(dir / "Undone.pls"), asRead) << "the original picture's bytes, written again";

    ASSERT_TRUE(Load_scene("Updated.pls"));
    scene = root->sceneManager->GetCurrentScene();
    const Thumbnail t = ThumbnailOf(1);
    ASSERT_NE(t.pixels, nullptr);
    ASSERT_EQ(t.width, 150);
    ASSERT_EQ(t.height, 50);
    // The first, a middle and the last pixel: 0, 3750 and 7499 of the 150 * 50 = 7500.
    for (int32_t i : {0, t.width * t.height / 2, t.width * t.height - 1}) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(t.pixels[i * 4 + 0], 0, 8) << "green, within the picture coding's error";
        EXPECT_NEAR(t.pixels[i * 4 + 1], 200, 8);
        EXPECT_NEAR(t.pixels[i * 4 + 2], 0, 8);
    }
    const Thumbnail other = ThumbnailOf(0); // the others as they were: blue rows first
    ASSERT_NE(other.pixels, nullptr);
    EXPECT_EQ(other.height, 112);
    EXPECT_GT(other.pixels[2], 240);
    EXPECT_LT(other.pixels[0], 16);
}

TEST_F(SnapshotCommandsTest, SelectingASnapshotMarksTheProjectUnsavedWithoutAStep) {
    RecordThree();
    // Recording has changed the project, so it is marked saved first; otherwise the check at the
    // end would pass without the select.
    Project_mark_saved();
    const int32_t steps = Steps();
    Snapshot_select(1);
    EXPECT_EQ(Steps(), steps);
    EXPECT_TRUE(Project_is_dirty());
}

TEST_F(SnapshotCommandsTest, UpdateWithoutAThumbnailStillRecordsAndPushes) {
    Handle<GameObject> a = Square("a", Vec2{0, 0});
    // A null capture of size 0 x 0 is accepted: the snapshot is recorded, just without a picture.
    Snapshot_record(nullptr, 0, 0, true, 4);
    ASSERT_EQ(Snapshot_get_count(), 1);
    EXPECT_EQ(ThumbnailOf(0).pixels, nullptr);
    const int32_t steps = Steps();
    a->SetWorldPosition(Vec2{70, 0});
    // A real capture is passed, yet the snapshot still has no thumbnail afterwards: an update
    // replaces a picture but doesn't add a first one.
    Snapshot_update(0, Capture(64, 48), 64, 48);
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(ThumbnailOf(0).pixels, nullptr);
    a->SetWorldPosition(Vec2{0, 0});
    Snapshot_select(0);
    ExpectNear(a->GetWorldPosition(), Vec2{70, 0}, 0.01f);
}

TEST_F(SnapshotCommandsTest, RenameAndDeleteAreUndoable) {
    RecordThree();
    // An empty string is a valid name and makes an undo step, unlike the null name further down.
    Snapshot_set_name(1, "");
    EXPECT_STREQ(Edit_get_undo_name(), "Rename Snapshot");
    EXPECT_STREQ(Snapshot_get_name(1), "");
    Edit_Undo();
    EXPECT_STREQ(Snapshot_get_name(1), "one");
    Edit_Redo();
    EXPECT_STREQ(Snapshot_get_name(1), "");
    const int32_t steps = Steps();
    Snapshot_set_name(1, nullptr);
    EXPECT_EQ(Steps(), steps) << "a null name changes nothing";

    const uint64_t first = scene->GetSnapshotId(0);
    Snapshot_delete(0);
    EXPECT_STREQ(Edit_get_undo_name(), "Delete Snapshot");
    ASSERT_EQ(Snapshot_get_count(), 2);
    // The later snapshots move down by one: the one renamed to an empty string goes from index 1
    // to 0, and "two" from 2 to 1.
    EXPECT_STREQ(Snapshot_get_name(0), "");
    EXPECT_STREQ(Snapshot_get_name(1), "two");
    EXPECT_NE(scene->GetSnapshotThumbnail(first).Get(), nullptr) << "the thumbnail stays for the undo";
    Edit_Undo();
    ASSERT_EQ(Snapshot_get_count(), 3);
    EXPECT_EQ(scene->GetSnapshotId(0), first);
    EXPECT_STREQ(Snapshot_get_name(0), "zero");
    EXPECT_NE(ThumbnailOf(0).pixels, nullptr);
    Edit_Redo();
    EXPECT_EQ(Snapshot_get_count(), 2);
    EXPECT_EQ(scene->FindSnapshot(first), -1);
}

TEST_F(SnapshotCommandsTest, SelectPlacesObjectsWithoutAnUndoStep) {
    Handle<GameObject> a = Square("a", Vec2{0, 0}, 1);
    Snapshot_record(Capture(64, 48), 64, 48, true, 4);
    a->SetWorldPosition(Vec2{120, -30});
    a->layer = 4;
    const int32_t steps = Steps();
    // The host's count of document changes is compared as well, since a select must not report one
    // even though it moves objects.
    const int documents = Hooks().documentChanged;
    Snapshot_select(0);
    ExpectNear(a->GetWorldPosition(), Vec2{0, 0}, 0.01f);
    EXPECT_EQ(a->layer, 1);
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(Hooks().documentChanged, documents);
}

TEST_F(SnapshotCommandsTest, IndexesOutsideTheListChangeNothing) {
    Handle<GameObject> a = Square("a", Vec2{0, 0});
    RecordThree();
    a->SetWorldPosition(Vec2{90, 90});
    const int32_t steps = Steps();
    // The list holds indexes 0 to 2, so -1 and 3 are the nearest values outside it on either side;
    // the other two are far out.
    for (int32_t index : {-1, 3, 1000, INT32_MIN}) {
        SCOPED_TRACE(index);
        Snapshot_update(index, Capture(8, 8), 8, 8);
        Snapshot_set_name(index, "x");
        Snapshot_delete(index);
        Snapshot_select(index);
        EXPECT_EQ(Snapshot_get_name(index), nullptr);
        Thumbnail t;
        // Neither the default -1 nor the 150 of a real thumbnail, so a write of either would be
        // noticed.
        t.width = 7;
        Snapshot_get_thumbnail(index, &t.pixels, &t.width, &t.height);
        EXPECT_EQ(t.width, 7) << "outputs left alone";
        EXPECT_EQ(Snapshot_get_count(), 3);
        EXPECT_EQ(Steps(), steps);
        // The snapshots hold the object at 0, 0, so a select that wrongly took effect would move
        // it away from 90, 90.
        ExpectNear(a->GetWorldPosition(), Vec2{90, 90}, 0.01f);
    }
    EXPECT_STREQ(Snapshot_get_name(2), "two");
}

TEST_F(SnapshotCommandsTest, WithoutASceneCommandsDoNothing) {
    // An empty asset handle leaves the manager with no current scene, which the next line confirms
    // before the commands run.
    root->sceneManager->SetScene(Handle<SceneAsset>());
    ASSERT_FALSE(root->sceneManager->GetCurrentScene().IsValid());
    Snapshot_record(Capture(64, 48), 64, 48, true, 4);
    Snapshot_update(0, Capture(64, 48), 64, 48);
    Snapshot_set_name(0, "x");
    Snapshot_delete(0);
    Snapshot_select(0);
    EXPECT_EQ(Snapshot_get_count(), 0);
    EXPECT_EQ(Snapshot_get_name(0), nullptr);
    EXPECT_EQ(ThumbnailOf(0).width, -1);
    // Compared with plain zero, not an earlier count: nothing in this test may have pushed a step.
    EXPECT_EQ(Steps(), 0);
}

} // namespace
} // namespace PL::test

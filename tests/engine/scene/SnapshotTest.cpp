/*
 * Exercises recorded scene layouts from capture to storage. The tests place objects in the
 * fixture's scene, record them with Capture or build records by hand with SetRecord, and then
 * check what applying, comparing, renumbering and archiving make of those records. Records are
 * keyed by an object's uniqueId, so applying one needs a live object with that id, while the tests
 * of the record list alone can use made-up ids. The scene also keeps an indexed list of snapshots
 * and, separately, thumbnails looked up by snapshot id.
 */
#include <vector>

#include "SceneTestSupport.h"
#include "engine/core/Archive.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/Snapshot.h"

namespace PL {
namespace {

class SnapshotTest : public SceneTest {
protected:
    Handle<GameObject> Add(Vec2 position, const Handle<GameObject>& parent = Handle<GameObject>(),
                           Vec2 scale = {1.0f, 1.0f}) {
        Handle<GameObject> object = Make(position, 0.0f, scale, parent);
        scene->AddObject(object);
        return object;
    }
};

TEST_F(SnapshotTest, AddSnapshotNamesItAndGivesFreshIds) {
    Add({1.0f, 2.0f});
    const uint64_t first = scene->AddSnapshot();
    const uint64_t second = scene->AddSnapshot();
    EXPECT_NE(first, second);
    ASSERT_EQ(scene->GetSnapshotCount(), 2);
    EXPECT_STREQ(scene->GetSnapshot(0)->GetName()->CStr(), "Untitled Snapshot");
    EXPECT_EQ(scene->GetSnapshotId(1), second);
    // GetSnapshotId goes from index to id and FindSnapshot from id to index. Their misses differ:
    // an unknown id gives -1, a bad index gives id 0 or an invalid handle.
    EXPECT_EQ(scene->FindSnapshot(second), 1);
    EXPECT_EQ(scene->FindSnapshot(77), -1);
    EXPECT_EQ(scene->GetSnapshotId(-1), 0u);
    EXPECT_FALSE(scene->GetSnapshot(2).IsValid());
}

TEST_F(SnapshotTest, CaptureAndApplyRestoreTheLayoutOfSavedObjects) {
    Handle<GameObject> a = Add({10.0f, 20.0f});
    Handle<GameObject> internal = Add({5.0f, 5.0f});
    // Capture passes over objects whose saved flag is 0, so two objects in the scene leave one
    // record.
    internal->saved = 0;
    const int32_t recordedLayer = a->layer;
    Handle<Snapshot> snapshot = NewObject<Snapshot>(0);
    snapshot->Capture(scene);
    EXPECT_EQ(snapshot->GetRecords().size(), 1u) << "unsaved objects are not recorded";

    // Position, layer and enabled all move away from the recorded values, so Apply has to write
    // each of them back for the checks to hold.
    a->SetWorldPosition({0.0f, 0.0f});
    a->layer = 9;
    a->enabled = 0;
    Handle<GameObject> later = Add({3.0f, 4.0f});
    scene->RemoveObject(internal);
    snapshot->Apply(scene);
    ExpectNear(a->GetWorldPosition(), {10.0f, 20.0f}, 1e-4f);
    EXPECT_EQ(a->layer, recordedLayer);
    EXPECT_EQ(a->enabled, 1);
    ExpectNear(later->GetWorldPosition(), {3.0f, 4.0f}, 1e-4f, "objects made later keep their state");
}

TEST_F(SnapshotTest, ApplyDividesScaleByTheParentsAndStopsAtUnsavedParents) {
    struct Case {
        Vec2 parentScale;
        Vec2 recorded;
        Vec2 expectedLocal;
    };
    // A recorded scale of 4 under a parent scaled 2 becomes a local 4 / 2 = 2. In the second case
    // the parent's x scale is 0, so x is not divided and stays 4, while y is still 4 / 2 = 2.
    const Case cases[] = {{{2.0f, 2.0f}, {4.0f, 4.0f}, {2.0f, 2.0f}}, {{0.0f, 2.0f}, {4.0f, 4.0f}, {4.0f, 2.0f}}};
    for (const Case& c : cases) {
        Handle<GameObject> parent = Add({}, Handle<GameObject>(), c.parentScale);
        Handle<GameObject> child = Add({}, parent);
        Handle<Snapshot> snapshot = NewObject<Snapshot>(0);
        // The values are id, x, y, rotation, scale x, scale y, layer and enabled, in that order.
        snapshot->SetRecord({child->uniqueId, 0.0f, 0.0f, 0.0f, c.recorded.x, c.recorded.y, 3, 1});
        snapshot->Apply(scene);
        ExpectNear(child->GetLocalScale(), c.expectedLocal, 1e-5f);
    }
    Handle<GameObject> hidden = Add({});
    hidden->saved = 0;
    Handle<GameObject> child = Add({}, hidden);
    // The child starts disabled and its record says enabled, so a 0 after Apply shows that the
    // record was not used.
    child->enabled = 0;
    Handle<Snapshot> snapshot = NewObject<Snapshot>(0);
    snapshot->SetRecord({child->uniqueId, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0, 1});
    snapshot->Apply(scene);
    EXPECT_EQ(child->enabled, 0) << "the walk stops at the unsaved parent";
}

TEST_F(SnapshotTest, ChangedObjectsUseTheTolerances) {
    Handle<GameObject> a = Add({10.0f, 10.0f});
    Handle<Snapshot> snapshot = NewObject<Snapshot>(0);
    snapshot->Capture(scene);
    // The list starts with three entries so that an empty result proves GetChangedObjects clears
    // what it is given.
    std::vector<ObjectState> changed(3);
    snapshot->GetChangedObjects(scene, changed);
    EXPECT_TRUE(changed.empty());
    a->SetWorldPosition({10.001f, 10.0f});
    snapshot->GetChangedObjects(scene, changed);
    EXPECT_TRUE(changed.empty()) << "squared distance 1e-6 is no change";
    // A move of 0.01 has a squared distance of 1e-4, which counts as a change, unlike the 1e-6 of
    // the step before.
    a->SetWorldPosition({10.01f, 10.0f});
    snapshot->GetChangedObjects(scene, changed);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_FLOAT_EQ(changed[0].x, 10.0f) << "the recorded state, not the current one";
}

TEST_F(SnapshotTest, InsertAndRemoveCheckTheirIndexes) {
    scene->AddSnapshot();
    Handle<Snapshot> extra = NewObject<Snapshot>(0);
    scene->InsertSnapshot(extra, 5);
    scene->InsertSnapshot(extra, -1);
    EXPECT_EQ(scene->GetSnapshotCount(), 1) << "out of range: nothing";
    scene->InsertSnapshot(extra, 0);
    EXPECT_EQ(scene->GetSnapshot(0), extra);
    // Index 1 is in range here, so it is the duplicate id alone that stops this insert.
    scene->InsertSnapshot(extra, 1);
    EXPECT_EQ(scene->GetSnapshotCount(), 2) << "an id already listed is not inserted again";
    scene->RemoveSnapshot(2);
    scene->RemoveSnapshot(-1);
    EXPECT_EQ(scene->GetSnapshotCount(), 2);
    // Thumbnails are kept by snapshot id and not with the list entry, so removing the snapshot
    // leaves its thumbnail until it is removed by a call of its own. The second such call finds
    // nothing and returns false.
    scene->SetSnapshotThumbnail(NewObject<ImageAsset>(0), extra->GetSnapshotId());
    scene->RemoveSnapshot(0);
    EXPECT_EQ(scene->GetSnapshotCount(), 1);
    EXPECT_TRUE(scene->GetSnapshotThumbnail(extra->GetSnapshotId()).IsValid()) << "the thumbnail stays";
    EXPECT_TRUE(scene->RemoveSnapshotThumbnail(extra->GetSnapshotId()));
    EXPECT_FALSE(scene->RemoveSnapshotThumbnail(extra->GetSnapshotId()));
}

TEST_F(SnapshotTest, NamesOffsetsCopiesAndRemaps) {
    Handle<Snapshot> a = NewObject<Snapshot>(0);
    a->SetName("Start");
    // A null name is ignored and the earlier one kept.
    a->SetName(nullptr);
    EXPECT_STREQ(a->GetName()->CStr(), "Start");
    a->SetRecord({5, 1.0f, 2.0f, 0.0f, 1.0f, 1.0f, 0, 1});
    a->SetRecord({6, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1, 1});
    a->Offset({10.0f, -2.0f});
    EXPECT_FLOAT_EQ(a->GetObjectState(5).x, 11.0f);
    EXPECT_FLOAT_EQ(a->GetObjectState(5).y, 0.0f);
    // A state with uniqueId 0 is the answer for an id without a record.
    EXPECT_EQ(a->GetObjectState(99).uniqueId, 0u);

    Handle<Snapshot> b = NewObject<Snapshot>(0);
    b->CopyFrom(a);
    EXPECT_EQ(b->GetSnapshotId(), a->GetSnapshotId());
    EXPECT_STREQ(b->GetName()->CStr(), "Start");
    EXPECT_NE(b->GetName(), a->GetName()) << "a name string of its own";
    EXPECT_EQ(b->GetRecords().size(), 2u);

    // The pairs form a chain, 5 to 6 and 6 to 7. They must be applied as one step: done one after
    // the other, 5's record could run on to 7 or collide with 6's. The layers 0 and 1 tell the two
    // records apart.
    b->RemapIds({{5, 6}, {6, 7}});
    EXPECT_EQ(b->GetObjectState(6).layer, 0) << "5's record moved to 6";
    EXPECT_EQ(b->GetObjectState(7).layer, 1);
    EXPECT_EQ(b->GetObjectState(5).uniqueId, 0u);
}

TEST_F(SnapshotTest, ReadTakesTheSecondRecordOfAnIdAndTreatsShortChunksAsMissing) {
    Handle<Archive> archive = NewObject<Archive>(0);
    const uint64_t id = 0x1234;
    const int32_t snap = archive->AddChunk(Snapshot::kChunkTag, -1, &id, sizeof(id), true);
    // The id takes bytes 0 to 7 and five floats bytes 8 to 27, so the layer starts at byte 28.
    // Setting just the first byte of each relies on little-endian order.
    uint8_t record[40] = {};
    record[0] = 7;
    record[28] = 1; // layer 1
    archive->AddChunk(Snapshot::kStateTag, snap, record, 40, true);
    record[28] = 2;
    archive->AddChunk(Snapshot::kStateTag, snap, record, 40, true);
    record[0] = 8;
    archive->AddChunk(Snapshot::kStateTag, snap, record, 20, true); // short: no record
    // The 12 bytes leave out the closing zero, so Read has to end the string itself.
    archive->AddChunk(Snapshot::kNameTag, snap, "Unterminated", 12, true);
    // Only 4 of the id's 8 bytes are stored. The state chunk below it is complete, yet it is not
    // read either.
    const int32_t shortSnap = archive->AddChunk(Snapshot::kChunkTag, -1, &id, 4, true);
    archive->AddChunk(Snapshot::kStateTag, shortSnap, record, 40, true);

    Handle<Snapshot> snapshot = NewObject<Snapshot>(0);
    snapshot->Read(archive, snap);
    EXPECT_EQ(snapshot->GetSnapshotId(), id);
    ASSERT_EQ(snapshot->GetRecords().size(), 1u);
    EXPECT_EQ(snapshot->GetObjectState(7).layer, 2);
    EXPECT_STREQ(snapshot->GetName()->CStr(), "Unterminated");

    Handle<Snapshot> fresh = NewObject<Snapshot>(0);
    const uint64_t ownId = fresh->GetSnapshotId();
    fresh->Read(archive, shortSnap);
    EXPECT_EQ(fresh->GetSnapshotId(), ownId) << "a 'SNAP' without its id keeps the fresh one";
    EXPECT_TRUE(fresh->GetRecords().empty());
}

TEST_F(SnapshotTest, WriteReadRoundTrip) {
    Handle<Snapshot> a = NewObject<Snapshot>(0);
    // The id needs more than 32 bits, so a narrowed id would not be found again after the read.
    a->SetRecord({0xFFFFFFFF00000001ull, 1.5f, -2.5f, 45.0f, 2.0f, 0.5f, 3, 0});
    a->SetRecord({2, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0, 1});
    a->SetName("Night");
    Handle<Archive> archive = NewObject<Archive>(0);
    a->Write(archive, -1);
    // Children 0 and 1 are the two records in 40 bytes each, and the name follows them as child 2.
    EXPECT_EQ(archive->GetChildTag(0, 0), Snapshot::kStateTag);
    EXPECT_EQ(archive->GetChunkSize(archive->GetChild(0, 0)), 40u);
    EXPECT_EQ(archive->GetChildTag(0, 2), Snapshot::kNameTag);
    Handle<Snapshot> b = NewObject<Snapshot>(0);
    b->Read(archive, 0);
    EXPECT_EQ(b->GetSnapshotId(), a->GetSnapshotId());
    const ObjectState s = b->GetObjectState(0xFFFFFFFF00000001ull);
    EXPECT_FLOAT_EQ(s.rotation, 45.0f);
    EXPECT_FLOAT_EQ(s.scaleY, 0.5f);
    EXPECT_EQ(s.layer, 3);
    EXPECT_EQ(s.enabled, 0);
    EXPECT_STREQ(b->GetName()->CStr(), "Night");
}

} // namespace
} // namespace PL

/*
 * Checks the scene file format from both sides: scenes built in memory are written and compared
 * byte for byte with files on disk, and images assembled chunk by chunk are read back and
 * inspected object by object. The builders and name tables feed two tests that rewrite those files
 * on request and one that checks the files still match the builders. Old, damaged and extreme
 * inputs each get an image of their own. The last group opens broken files through Load_scene and
 * checks that the editor's scene, selection and undo list stay as they were. Log lines gather in a
 * file-level list that the tests search.
 */
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "SceneFileSupport.h"
#include "SceneTestSupport.h"
#include "engine/core/EventManager.h"
#include "engine/core/Log.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/SnippetAsset.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/OutlineComponent.h"
#include "engine/scene/Project.h"
#include "engine/scene/SelectionManager.h"
#include "engine/scene/Snapshot.h"
#include "engine/scene/SnippetComponent.h"
#include "engine/scene/UndoManager.h"
#include "TestCheckpoint.h"
#include "engine/variables/ListDatabase.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {
namespace {

// Lines from both log callbacks, in the order they came. The callbacks capture nothing, so they
// need a list at file level. Tests that look for a line clear it just before the read, so an
// earlier message cannot satisfy the search.
std::vector<std::string> g_log;

std::vector<uint8_t> ReadFixture(const std::string& name) { return ReadBytes(SceneFixturePath(name)); }

// With exportFlag set the image is the one made for the game, which leaves out the 'SEFD' folder
// chunks; with it clear it is the editor's own save.
std::vector<uint8_t> WriteScene(const Handle<Scene>& scene, bool exportFlag) {
    Handle<Archive> archive = scene->Write(exportFlag);
    return ImageOf(*archive);
}

// A refused image fails the test through EXPECT, since ASSERT cannot be used in a function that
// returns a value. The archive is still returned then, so callers go on with whatever the reader
// left in it.
Handle<Archive> ArchiveOf(const std::vector<uint8_t>& bytes, int32_t pool = 0) {
    Handle<Archive> archive = NewObject<Archive>(pool);
    EXPECT_TRUE(ReadImage(*archive, bytes));
    return archive;
}

// Parent -1 stands for the top level of the chunk tree, so this lists the top-level tags in file
// order and leaves nested chunks out.
std::vector<uint32_t> RootTags(const Archive& archive) {
    std::vector<uint32_t> tags;
    for (int32_t i = 0; i < archive.GetChildCount(-1); ++i) tags.push_back(archive.GetChildTag(-1, i));
    return tags;
}

// Layer numbers run from 0 without gaps over objects and folders.
void ExpectConsecutiveLayers(const Scene& scene, const char* what) {
    std::vector<int32_t> layers;
    for (const Handle<GameObject>& o : scene.objects) layers.push_back(o->layer);
    for (const LayerFolder& f : scene.layerFolders) layers.push_back(f.layer);
    // After sorting, a repeated layer fails as a gap does: 0, 1, 1 holds 1 at index 2, where 2 is
    // expected.
    std::sort(layers.begin(), layers.end());
    for (size_t i = 0; i < layers.size(); ++i) EXPECT_EQ(layers[i], static_cast<int32_t>(i)) << what;
}

class SceneFileTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        g_log.clear();
        // Both callbacks append to the same list, so a test need not know through which one a
        // message comes.
        SetLogCallbacks([](const char* text) { g_log.push_back(text); }, [](const char* text) { g_log.push_back(text); });
        // A break function that does nothing stands in for the length of the test, as many of
        // these tests provoke errors on purpose. TearDown takes it away again with the log
        // callbacks.
        SetBreakFunction([] {});
    }
    void TearDown() override {
        SetLogCallbacks(nullptr, nullptr);
        SetBreakFunction(nullptr);
    }

    // Ids are given by the caller, as the tests compare whole files and look objects up by id. The
    // parent link is set twice, as a handle through Make and as an id in parentId, and the object
    // joins the scene last, with its id, parent and name in place.
    Handle<GameObject> Add(uint64_t id, const char* name, Vec2 position = {},
                           const Handle<GameObject>& parent = Handle<GameObject>()) {
        Handle<GameObject> object = Make(position, 0.0f, {1.0f, 1.0f}, parent);
        object->uniqueId = id;
        if (parent.IsValid()) object->parentId = parent->uniqueId;
        object->SetName(name);
        scene->AddObject(object);
        return object;
    }

    // Two saved objects, an internal one the file leaves out, and one folder.
    void BuildExample() {
        Add(0x1001, "Sky", {10.0f, 20.0f});
        Add(0x1002, "Tree", {30.0f, 40.0f});
        // Clearing saved keeps this object out of the file: the scene holds three objects, but the
        // image has two 'GOBJ' chunks.
        Add(0x1003, "__Handle")->saved = 0;
        scene->AddFolder("Backgrounds", 0);
    }

    // Fills the scene with one of nearly everything a file can hold: a three-level family,
    // components, folders, snapshots, a thumbnail, variables and lists. The result must match
    // full_scene.pls byte for byte, so a change here needs that fixture written again.
    void BuildFull() {
        Handle<GameObject> a = Add(0xA, "House", {100.0f, 50.0f});
        a->SetLayerPath("Backgrounds");
        a->SetLocalScale({2.0f, 2.0f});
        // Door hangs on House and Knob on Door. The reading test climbs from Knob through two
        // parents to reach id 0xA, so this chain must keep its depth.
        Handle<GameObject> b = Add(0xB, "Door", {10.0f, 5.0f}, a);
        Add(0xC, "Knob", {1.0f, 2.0f}, b);
        Handle<GameObject> d = Add(0xD, "Lamp", {300.0f, 80.0f});
        Handle<SnippetComponent> link = d->AddComponent<SnippetComponent>();
        link->sourceId = 0x5;
        link->snippet = root->assetDatabase->FindOrAdd<SnippetAsset>("Snippets/Lamp.snip");
        Handle<OutlineComponent> outline = d->AddComponent<OutlineComponent>();
        // The outline refers to House by its id, 0xA, stored as a value and not as a handle; the
        // test expects the same number after reading.
        outline->imageObject->SetValue(0xA);
        outline->width = 2.5f;
        outline->color = Color{1.0f, 0.5f, 0.25f, 1.0f};
        scene->AddFolder("Backgrounds", 0);
        scene->AddFolder("Empty", 5);

        // Both snapshots are captured after the four objects are in the scene. The first has a
        // name and no picture, the second a picture and no name, so each optional part is tried
        // present and absent.
        Handle<Snapshot> named = NewObject<Snapshot>(0);
        named->SetSnapshotId(0x51);
        named->Capture(scene);
        named->SetName("Evening");
        scene->snapshots.push_back(named);
        Handle<Snapshot> pictured = NewObject<Snapshot>(0);
        pictured->SetSnapshotId(0x52);
        pictured->Capture(scene);
        scene->snapshots.push_back(pictured);
        Handle<ImageAsset> thumbnail = NewObject<ImageAsset>(0);
        uint8_t* pixels = AllocBytes(8 * 8 * 4);
        // The cast keeps the low eight bits, so the pattern wraps: index 36 gives 252 and index 37
        // gives 259, stored as 3.
        for (int i = 0; i < 8 * 8 * 4; ++i) pixels[i] = static_cast<uint8_t>(i * 7);
        thumbnail->SetPixels(pixels, 8, 8, 4);
        scene->SetSnapshotThumbnail(thumbnail, 0x52);

        VariableDatabase& variables = *scene->GetVariables();
        variables.Create(0x71, "Score", 3.0);
        variables.Create(0x72, "Lives", 5.0);
        // The ids and names are parallel arrays, and the count passed with them must match the
        // length of both. The entry with id 0 carries a name of its own, while the variables pass
        // null, having been named when they were created.
        const uint64_t variableOrder[] = {0, 0x71, 0x72};
        const char* variableNames[] = {"Game", nullptr, nullptr};
        variables.SetOrder(variableOrder, variableNames, 3);

        ListDatabase& lists = *scene->GetLists();
        lists.AddList(0x81);
        lists.SetListName(0x81, "Inventory");
        ValueField entry;
        entry.constant = 4.0;
        lists.AppendRow(0x81, entry);
        const uint64_t listOrder[] = {0, 0x81};
        const char* listNames[] = {"Items", nullptr};
        lists.SetOrder(listOrder, listNames, 2);
    }

    // A fresh scene of the root's mode, read from the bytes.
    Handle<Scene> ReadScene(const std::vector<uint8_t>& bytes, int32_t pool = 0) {
        // The scene and the archive it reads from are made in the same pool, so a caller that
        // passes a play root's pool gets both there.
        Handle<Scene> fresh = NewObject<Scene>(pool);
        fresh->Read(ArchiveOf(bytes, pool));
        return fresh;
    }

    // Being set is enough: the value is not looked at, so a variable set to an empty string also
    // turns the rewriting on.
    static bool WantsFixtures() { return std::getenv("PL_WRITE_SCENE_FIXTURES") != nullptr; }
    // Writes the image and beside it a text dump under the same name ending in .txt. An ASSERT
    // that fails here returns from this function alone, so a loop in the caller goes on with the
    // next fixture.
    static void SaveFixture(const std::string& name, const std::vector<uint8_t>& bytes) {
        const uint8_t none = 0;
        // An empty vector may give a null data pointer, so a pointer to one spare byte is passed
        // instead, with a size of 0.
        ASSERT_TRUE(WriteBytes(SceneFixturePath(name), bytes.empty() ? &none : bytes.data(), bytes.size()));
        Handle<Archive> archive = NewObject<Archive>(0);
        // A damaged image has no chunks to list, so its dump is a fixed line that says it was
        // refused.
        std::string dump = ReadImage(*archive, bytes) ? DumpArchive(*archive) : "(refused by the archive reader)\n";
        const std::string txt = SceneFixturePath(name.substr(0, name.rfind('.')) + ".txt");
        ASSERT_TRUE(WriteBytes(txt, dump.data(), dump.size()));
    }
};

// Fixtures assembled chunk by chunk, independent of Scene::Write.
std::vector<uint8_t> BuildFixture(const std::string& name) {
    // The name picks the branch. A name that matches none falls through to the end and gives the
    // image of an archive without chunks, so a name added to kBuiltFixtures needs a branch here
    // too.
    Handle<Archive> archive = NewObject<Archive>(0);
    ChunkBuilder b(archive);
    // Stored in the project's own origin mode ("Center"), so reading moves
    // nothing unless the test says so.
    const int32_t one = 1;
    const int32_t zero = 0;
    if (name == "old_no_sver.pls" || name == "old_sver0.pls") {
        // The parent's scale is 2 across and 0 down, to try both sides of the conversion of a
        // child's position. The child's stored (100, 50) is read as (50, 50): 100 / 2 across,
        // while the 50 is kept because a scale of 0 cannot divide it.
        b.Object({.id = 0x21, .x = 100.0f, .y = 50.0f, .scaleX = 2.0f, .scaleY = 0.0f, .name = "Parent"});
        b.Object({.id = 0x22, .parentId = 0x21, .childIndex = 0, .layer = 1, .x = 100.0f, .y = 50.0f, .name = "Child"});
        b.Object({.id = 0x23, .layer = 2, .x = 100.0f, .y = 50.0f, .name = "Top"});
        b.Value(FourCC("SCND"), -1, one);
        // This one chunk is the whole difference between the two files. A missing 'SVER' and one
        // holding 0 must be read alike.
        if (name == "old_sver0.pls") b.Value(FourCC("SVER"), -1, zero);
    } else if (name == "old_no_scnd.pls") {
        // There is no 'SCND' here, so reading shifts the top-level object and its snapshot state
        // into the project's origin mode. 'SVER' is 1, which leaves the child's position relative
        // to its parent as stored.
        b.Object({.id = 0x31, .x = 400.0f, .y = 300.0f, .name = "Top"});
        b.Object({.id = 0x32, .parentId = 0x31, .childIndex = 0, .layer = 1, .x = 5.0f, .y = 6.0f, .name = "Child"});
        const int32_t snap = b.Snapshot(0x61);
        b.State(snap, 0x31, 400.0f, 300.0f, 0);
        b.Value(FourCC("SVER"), -1, one);
    } else if (name == "old_packed_gobj.pls") {
        // Both record sizes are tried. The fields lie within the first 114 bytes, so the eight
        // extra bytes of the longer record stay zero. The record has no place for a name or a
        // child index, so the second object is linked by its parent id alone.
        b.PackedObject({.id = 0x41, .layer = 0, .x = 7.0f, .y = 8.0f}, 120);
        b.PackedObject({.id = 0x42, .parentId = 0x41, .layer = 1, .x = 1.0f, .y = 1.0f}, 128);
        b.Value(FourCC("SCND"), -1, one);
        b.Value(FourCC("SVER"), -1, one);
    } else if (name == "three_sefd.pls") {
        b.Object({.id = 0x51, .name = "Only"});
        // A folder is two 'SEFD' chunks, first the layer and then the path. Here 4 and "Kept" make
        // a pair, and the 9 is left without a path, so reading gives one folder.
        b.Value(FourCC("SEFD"), -1, int32_t{4});
        b.Text(FourCC("SEFD"), -1, "Kept");
        b.Value(FourCC("SEFD"), -1, int32_t{9});
        b.Value(FourCC("SCND"), -1, one);
        b.Value(FourCC("SVER"), -1, one);
    } else if (name == "dup_gosp.pls") {
        b.Object({.id = 0x61, .name = "Moved"});
        const int32_t snap = b.Snapshot(0x62, "Twice");
        // Two records for the same object in one snapshot: the later one wins, so reading gives x
        // as 2.
        b.State(snap, 0x61, 1.0f, 1.0f, 0);
        b.State(snap, 0x61, 2.0f, 2.0f, 0);
        b.Value(FourCC("SCND"), -1, one);
        b.Value(FourCC("SVER"), -1, one);
    } else if (name == "short_chunks.pls") {
        const int32_t object = b.Object({.id = 0x71, .name = "Short"});
        const uint8_t five[5] = {1, 2, 3, 4, 5};
        // Five bytes are too few for the eight-byte source id, which therefore stays 0, but the
        // component itself is still made.
        const int32_t link = b.Raw(FourCC("SNIP"), object, five, 5);
        // The path has a doubled slash, a trailing .bak and no closing NUL. It is read as
        // Snippets/Short.snip.
        b.Text(FourCC("SAPI"), link, "Snippets//Short.snip.bak", false);
        // Two folder pairs follow. The first has a layer of 3 bytes instead of 4 and is dropped
        // with its path; the second is whole apart from its path's missing NUL and is kept.
        // Dropping the first must not shift the pairing of the second.
        b.Raw(FourCC("SEFD"), -1, five, 3);
        b.Text(FourCC("SEFD"), -1, "Unterminated", false);
        b.Value(FourCC("SEFD"), -1, int32_t{2});
        b.Text(FourCC("SEFD"), -1, "Whole", false);
        // Half an id: the snapshot is still made, with a fresh id that is not 0 and without
        // records.
        b.Raw(FourCC("SNAP"), -1, five, 4);
        const int32_t snap = b.Snapshot(0x72);
        // One byte short of the full 40. The last byte State fills is at offset 32, so the cut
        // takes away nothing but fill.
        b.State(snap, 0x71, 3.0f, 3.0f, 0, 39);
        b.Text(FourCC("SNNM"), snap, "No end", false);
        b.Raw(FourCC("SCND"), -1, five, 2);
        b.Raw(FourCC("SVER"), -1, five, 2);
    } else if (name == "child_gap.pls") {
        b.Object({.id = 0x81, .name = "Parent"});
        // Child index 3 with no siblings stored leaves places 0, 1 and 2 empty, so the parent ends
        // up with four places.
        b.Object({.id = 0x82, .parentId = 0x81, .childIndex = 3, .layer = 1, .x = 4.0f, .name = "Child"});
        const int32_t snap = b.Snapshot(0x83);
        b.State(snap, 0x82, 9.0f, 9.0f, 1);
        b.Value(FourCC("SCND"), -1, one);
        b.Value(FourCC("SVER"), -1, one);
    } else if (name == "parent_cycle.pls") {
        // Two kinds of cycle: an object that is its own parent, and a pair in which each names the
        // other.
        b.Object({.id = 0x91, .parentId = 0x91, .childIndex = 0, .name = "Self"});
        b.Object({.id = 0x92, .parentId = 0x93, .childIndex = 0, .name = "Ping"});
        b.Object({.id = 0x93, .parentId = 0x92, .childIndex = 0, .name = "Pong"});
        b.Value(FourCC("SCND"), -1, one);
        b.Value(FourCC("SVER"), -1, one);
    } else if (name == "huge_child_index.pls") {
        b.Object({.id = 0xA1, .name = "Parent"});
        // This is the largest int32, so even the number of places it asks for, index + 1, does not
        // fit the type.
        b.Object({.id = 0xA2, .parentId = 0xA1, .childIndex = 2147483647, .name = "Child"});
        b.Value(FourCC("SCND"), -1, one);
        b.Value(FourCC("SVER"), -1, one);
    } else if (name == "bad_parent.pls") {
        // A valid image whose second entry names the third as its parent.
        b.Object({.id = 0xB1, .name = "Object"});
        std::vector<uint8_t> bytes = ImageOf(*archive);
        const int32_t later = 5;
        // Overwrites the parent index of entry 1, eight bytes into the entry, with 5. The object
        // adds twelve chunks, so 5 lies inside the table; what makes it wrong is that a parent
        // must come before its child. The bytes are returned at once, as writing the archive again
        // would lose the change.
        std::memcpy(bytes.data() + Archive::kHeaderSize + Archive::kEntrySize * 1 + 8, &later, 4);
        return bytes;
    }
    return ImageOf(*archive);
}

// Damages a copy of a good file in one place: byte 0 for the magic, byte 4 for the version, the
// four bytes from 8 for the chunk count. Everything else stays valid, so a refusal can come from
// that field alone. The example must not be empty, as its bytes are indexed unchecked.
std::vector<uint8_t> RawFixture(const std::string& name, const std::vector<uint8_t>& example) {
    std::vector<uint8_t> bytes = example;
    if (name == "bad_magic.pls") {
        bytes[0] = 'X';
    } else if (name == "version2.pls") {
        bytes[4] = 2;
    } else if (name == "huge_count.pls") {
        // Still a positive int32, just 15 below the largest, so a check for negative counts does
        // not catch it; the reader has to hold the count against the file's size.
        const int32_t count = 0x7FFFFFF0;
        std::memcpy(bytes.data() + 8, &count, 4);
    } else if (name == "empty.pls") {
        bytes.clear();
    }
    return bytes;
}

// The names BuildFixture knows. The rewriting test and the comparing test both walk this table, so
// a name added here is written and checked alike.
const char* const kBuiltFixtures[] = {"old_no_sver.pls",  "old_sver0.pls",    "old_no_scnd.pls",
                                      "old_packed_gobj.pls", "three_sefd.pls",  "dup_gosp.pls",
                                      "short_chunks.pls", "child_gap.pls",    "parent_cycle.pls",
                                      "huge_child_index.pls", "bad_parent.pls"};
// Files made by RawFixture from example.pls. When the example changes, these change with it,
// except for the empty one.
const char* const kRawFixtures[] = {"bad_magic.pls", "version2.pls", "huge_count.pls", "empty.pls"};

TEST_F(SceneFileTest, WriteFixtures) {
    if (!WantsFixtures()) GTEST_SKIP() << "set PL_WRITE_SCENE_FIXTURES to rewrite the fixtures";
    BuildExample();
    // The damaged files are derived from these bytes in memory, not from the file on disk, so one
    // run leaves the example and its damaged copies in step.
    const std::vector<uint8_t> example = WriteScene(scene, false);
    SaveFixture("example.pls", example);
    for (const char* name : kBuiltFixtures) SaveFixture(name, BuildFixture(name));
    for (const char* name : kRawFixtures) SaveFixture(name, RawFixture(name, example));
}

// Kept apart from WriteFixtures because BuildFull adds to the current scene, which there already
// holds the example's objects.
TEST_F(SceneFileTest, WriteFullSceneFixture) {
    if (!WantsFixtures()) GTEST_SKIP() << "set PL_WRITE_SCENE_FIXTURES to rewrite the fixtures";
    BuildFull();
    SaveFixture("full_scene.pls", WriteScene(scene, false));
}

TEST_F(SceneFileTest, CommittedFixturesMatchTheirBuildersAndDumps) {
    const std::vector<uint8_t> example = ReadFixture("example.pls");
    // RawFixture writes into this image by index, so the test stops here when the file is missing
    // or empty.
    ASSERT_FALSE(example.empty());
    for (const char* name : kBuiltFixtures) EXPECT_EQ(ReadFixture(name), BuildFixture(name)) << name;
    for (const char* name : kRawFixtures) EXPECT_EQ(ReadFixture(name), RawFixture(name, example)) << name;
    for (const char* name : {"example.pls", "full_scene.pls", "child_gap.pls", "short_chunks.pls"}) {
        Handle<Archive> archive = NewObject<Archive>(0);
        ASSERT_TRUE(ReadImage(*archive, ReadFixture(name))) << name;
        // Taking four characters off the name removes ".pls", so child_gap.pls is compared with
        // child_gap.txt. A change in the dump's format shows up here even when the image bytes are
        // the same.
        const std::vector<uint8_t> dump = ReadFixture(std::string(name).substr(0, std::strlen(name) - 4) + ".txt");
        EXPECT_EQ(std::string(dump.begin(), dump.end()), DumpArchive(*archive)) << name;
    }
}

TEST_F(SceneFileTest, ExampleIsWrittenByteForByte) {
    BuildExample();
    const std::vector<uint8_t> bytes = WriteScene(scene, false);
    EXPECT_EQ(bytes, ReadFixture("example.pls"));
    Handle<Archive> archive = ArchiveOf(bytes);
    // Two objects, then the folder's layer and path, then the variables, the lists, the origin
    // mode and the version. The checks below rely on this order: child 2 is the folder's layer and
    // child 3 its path.
    EXPECT_EQ(RootTags(*archive), (std::vector<uint32_t>{FourCC("GOBJ"), FourCC("GOBJ"), FourCC("SEFD"),
                                                          FourCC("SEFD"), FourCC("VRDB"), FourCC("LIST"),
                                                          FourCC("SCND"), FourCC("SVER")}));
    int32_t layer = -1;
    ASSERT_TRUE(archive->ReadChunkValue(archive->GetChild(-1, 2), &layer));
    EXPECT_EQ(layer, 0);
    // Eleven letters and the closing NUL.
    EXPECT_EQ(archive->GetChunkSize(archive->GetChild(-1, 3)), 12u);
    EXPECT_EQ(archive->GetChunkText(archive->GetChild(-1, 3)), "Backgrounds");

    Handle<Archive> exported = ArchiveOf(WriteScene(scene, true));
    EXPECT_EQ(exported->CountChunks(FourCC("SEFD")), 0);
    // The eight top-level chunks less the two 'SEFD' of the folder.
    EXPECT_EQ(RootTags(*exported).size(), 6u);
}

TEST_F(SceneFileTest, EmptyFolderPathsAreNotWritten) {
    // A folder without a path writes neither of its two chunks, so no lone layer is left to upset
    // the pairing when the file is read.
    scene->AddFolder("", 3);
    EXPECT_EQ(ArchiveOf(WriteScene(scene, false))->CountChunks(FourCC("SEFD")), 0);
}

TEST_F(SceneFileTest, FullSceneRoundTripsThroughAnEditorRoot) {
    BuildFull();
    const std::vector<uint8_t> written = WriteScene(scene, false);
    EXPECT_EQ(written, ReadFixture("full_scene.pls"));

    // Reads the file on disk, not the bytes just written, so the checks below still say something
    // about the reader when the writer's comparison has failed.
    Handle<Scene> read = ReadScene(ReadFixture("full_scene.pls"));
    EXPECT_EQ(read->GetObjectCount(), 4);
    EXPECT_EQ(read->GetFolderCount(), 2);
    ASSERT_EQ(read->GetSnapshotCount(), 2);
    EXPECT_STREQ(read->GetSnapshot(0)->GetName()->CStr(), "Evening");
    Handle<ImageAsset> thumbnail = read->GetSnapshotThumbnail(0x52);
    ASSERT_TRUE(thumbnail.IsValid());
    EXPECT_EQ(thumbnail->GetWidth(), 8);
    Handle<GameObject> knob = read->FindObjectById(0xC);
    ASSERT_TRUE(knob.IsValid());
    ASSERT_TRUE(knob->GetParent().IsValid());
    EXPECT_EQ(knob->GetParent()->GetParent()->uniqueId, 0xAu);
    ExpectNear(knob->GetLocalPosition(), {1.0f, 2.0f}, 1e-6f, "version 1 keeps child positions");
    EXPECT_EQ(read->GetVariables()->GetValue(0x71), 3.0);
    EXPECT_STREQ(read->GetLists()->GetListName(0x81), "Inventory");
    Handle<GameObject> lamp = read->FindObjectById(0xD);
    Handle<SnippetComponent> link = lamp->GetComponent<SnippetComponent>();
    ASSERT_TRUE(link.IsValid());
    EXPECT_EQ(link->sourceId, 0x5u);
    ASSERT_TRUE(link->snippet.IsValid());
    EXPECT_STREQ(link->snippet->GetName(), "Snippets/Lamp.snip");
    Handle<OutlineComponent> outline = lamp->GetComponent<OutlineComponent>();
    ASSERT_TRUE(outline.IsValid());
    EXPECT_FLOAT_EQ(outline->width, 2.5f);
    EXPECT_EQ(outline->imageObject->GetValue(), 0xAu);
    ExpectConsecutiveLayers(*read, "full scene");

    // Here the scene that was read is the source, so a value lost or altered in reading shows as a
    // difference in the bytes.
    const std::vector<uint8_t> again = WriteScene(read, false);
    EXPECT_EQ(again, written) << "write, read and write again give the same bytes";


    // The export drops the folders, the thumbnails and the snippet links, which the same scene has
    // just written in its editor save.
    Handle<Archive> exported = read->Write(true);
    EXPECT_EQ(exported->CountChunks(FourCC("SEFD")), 0);
    EXPECT_EQ(exported->CountChunks(FourCC("SNID")), 0);
    EXPECT_EQ(exported->CountChunks(FourCC("SNIP")), 0);
    EXPECT_EQ(exported->CountChunks(FourCC("SNAP")), 2) << "snapshots are written for the game too";
}

// A scene file whose object holds an infinity or a NaN where the writer put
// its position, rotation or scale reads with that value finite (0 for a
// position or rotation, 1 for a scale) and a log line naming the object;
// saved again, it holds finite numbers.
TEST_F(SceneFileTest, NonFiniteTransformValuesReadFiniteAndAreLogged) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Each stored value must occur once in the file, or PatchDouble would change more than the
    // field meant. Each must also be exact as a float, since the writer widens floats to double:
    // 4.5 is found again, while 0.1f widened is not the double 0.1. 1e300 is finite as a double
    // but too large for a float. The last row expects no "nan" text, because a negative NaN is
    // printed differently across platforms.
    const struct {
        const char* what;
        double stored; // the value the writer wrote, patched
        double patched;
        const char* logged;
    } rows[] = {
        {"position x inf", 1234.5, kInf, "position x inf"},
        {"position y NaN", 2345.5, std::numeric_limits<double>::quiet_NaN(), "position y nan"},
        {"rotation -inf", 345.25, -kInf, "rotation -inf"},
        {"scale x past a float", 4.5, 1e300, "scale x 1e+300"},
        {"scale y NaN", 5.5, -std::numeric_limits<double>::quiet_NaN(), "scale y"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Replaces the test's current scene, which Add fills, so each row starts without the lamp
        // of the row before.
        scene = NewObject<Scene>(0);
        Handle<GameObject> lamp = Add(0xD, "Lamp", {1234.5f, 2345.5f});
        lamp->SetLocalRotation(345.25f);
        lamp->SetLocalScale({4.5f, 5.5f});
        std::vector<uint8_t> bytes = WriteScene(scene, false);
        ASSERT_EQ(PatchDouble(bytes, row.stored, row.patched), 1);
        g_log.clear();
        Handle<Scene> read = ReadScene(bytes);
        Handle<GameObject> object = read->FindObjectById(0xD);
        ASSERT_TRUE(object.IsValid());
        const float values[5] = {object->GetLocalPosition().x, object->GetLocalPosition().y,
                                 object->GetLocalRotation(), object->GetLocalScale().x, object->GetLocalScale().y};
        // The patched field takes its default and the other four must be untouched. For the first
        // row that gives 0, 2345.5, 345.25, 4.5 and 5.5.
        const float expected[5] = {row.stored == 1234.5 ? 0.0f : 1234.5f, row.stored == 2345.5 ? 0.0f : 2345.5f,
                                   row.stored == 345.25 ? 0.0f : 345.25f, row.stored == 4.5 ? 1.0f : 4.5f,
                                   row.stored == 5.5 ? 1.0f : 5.5f};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(values[i], expected[i]) << i;
        // The object's name and the value must stand in the same line; two lines with one part
        // each do not count.
        const bool logged = std::any_of(g_log.begin(), g_log.end(), [&](const std::string& line) {
            return line.find("\"Lamp\"") != std::string::npos && line.find(row.logged) != std::string::npos;
        });
        EXPECT_TRUE(logged) << (g_log.empty() ? std::string("no log line") : g_log.back());

        // A second trip through the file shows that the replaced values were saved, and not
        // repaired anew in memory alone.
        Handle<Scene> again = ReadScene(WriteScene(read, false));
        Handle<GameObject> saved = again->FindObjectById(0xD);
        ASSERT_TRUE(saved.IsValid());
        EXPECT_EQ(saved->GetLocalPosition().x, expected[0]);
        EXPECT_EQ(saved->GetLocalScale().y, expected[4]);
    }
}

TEST_F(SceneFileTest, PlayRootReadsSnapshotsButNoThumbnails) {
    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    Handle<Scene> read = ReadScene(ReadFixture("full_scene.pls"), play->GetPool());
    EXPECT_EQ(read->GetSnapshotCount(), 2);
    EXPECT_TRUE(read->snapshotThumbnails.empty());
    EXPECT_EQ(read->GetObjectCount(), 4);
    // The scene lives in the play root's pool, so its handle is let go before that root is
    // unregistered.
    read.Reset();
    UnregisterAppRoot(play->GetPool());
}

TEST_F(SceneFileTest, OldFilesAreConverted) {
    for (const char* name : {"old_no_sver.pls", "old_sver0.pls"}) {
        Handle<Scene> read = ReadScene(ReadFixture(name));
        // The stored (100, 50) was relative to the world, and the parent stands at the same point
        // with scale (2, 0). The object without a parent keeps its numbers, as the next check
        // shows.
        ExpectNear(read->FindObjectById(0x22)->GetLocalPosition(), {50.0f, 50.0f}, 1e-5f, name);
        ExpectNear(read->FindObjectById(0x23)->GetLocalPosition(), {100.0f, 50.0f}, 1e-5f, name);
        ExpectConsecutiveLayers(*read, name);
    }

    // Set after the loop above, so that the earlier reads still use the project's own settings.
    root->project->originLocation = 1;
    root->project->screenWidth = 800;
    root->project->screenHeight = 600;
    root->cameraManager->SetPosition({0.0f, 0.0f});
    Handle<Scene> centred = ReadScene(ReadFixture("old_no_scnd.pls"));
    EXPECT_EQ(centred->GetOriginMode(), 1);
    // The middle of an 800 by 600 screen is (400, 300), which becomes the origin, so the object
    // stored there lands on (0, 0). The child keeps (5, 6), as it moves along with its parent.
    ExpectNear(centred->FindObjectById(0x31)->GetWorldPosition(), {0.0f, 0.0f}, 1e-4f, "top level");
    ExpectNear(centred->FindObjectById(0x32)->GetLocalPosition(), {5.0f, 6.0f}, 1e-4f, "children follow");
    // The snapshot's state is shifted by the same 400; otherwise applying it would throw the
    // object back to the old place.
    EXPECT_FLOAT_EQ(centred->GetSnapshot(0)->GetObjectState(0x31).x, 0.0f);
    // Reading moves the root's camera too, from (0, 0) by the same amount, so the view of the
    // scene stays the same.
    ExpectNear(root->cameraManager->GetPosition(), {-400.0f, -300.0f}, 1e-4f, "camera");
}

TEST_F(SceneFileTest, PackedObjectsFoldersAndDuplicateRecords) {
    Handle<Scene> packed = ReadScene(ReadFixture("old_packed_gobj.pls"));
    ASSERT_EQ(packed->GetObjectCount(), 2);
    Handle<GameObject> child = packed->FindObjectById(0x42);
    ASSERT_TRUE(child.IsValid());
    EXPECT_EQ(child->GetParent(), packed->FindObjectById(0x41));
    ExpectNear(packed->FindObjectById(0x41)->GetLocalPosition(), {7.0f, 8.0f}, 1e-6f, "packed position");
    ExpectConsecutiveLayers(*packed, "packed");

    Handle<Scene> folders = ReadScene(ReadFixture("three_sefd.pls"));
    ASSERT_EQ(folders->GetFolderCount(), 1);
    EXPECT_STREQ(folders->GetFolderPath(0), "Kept");
    ExpectConsecutiveLayers(*folders, "folders");

    Handle<Archive> single = NewObject<Archive>(0);
    // A single layer with no path after it, the smallest unpaired case: no folder may come of it.
    ChunkBuilder(single).Value(FourCC("SEFD"), -1, int32_t{0});
    Handle<Scene> none = NewObject<Scene>(0);
    none->Read(single);
    EXPECT_EQ(none->GetFolderCount(), 0);

    Handle<Scene> dup = ReadScene(ReadFixture("dup_gosp.pls"));
    ASSERT_EQ(dup->GetSnapshotCount(), 1);
    EXPECT_FLOAT_EQ(dup->GetSnapshot(0)->GetObjectState(0x61).x, 2.0f);
}

TEST_F(SceneFileTest, ShortChunksReadWithTheirDefaults) {
    Handle<Scene> read = ReadScene(ReadFixture("short_chunks.pls"));
    ASSERT_EQ(read->GetObjectCount(), 1);
    Handle<GameObject> object = read->FindObjectById(0x71);
    Handle<SnippetComponent> link = object->GetComponent<SnippetComponent>();
    ASSERT_TRUE(link.IsValid());
    EXPECT_EQ(link->sourceId, 0u) << "a 5-byte 'SNIP' holds no source id";
    ASSERT_TRUE(link->snippet.IsValid());
    EXPECT_STREQ(link->snippet->GetName(), "Snippets/Short.snip");
    ASSERT_EQ(read->GetFolderCount(), 1) << "the pair with a 3-byte layer is dropped";
    EXPECT_STREQ(read->GetFolderPath(0), "Whole");
    ASSERT_EQ(read->GetSnapshotCount(), 2);
    EXPECT_TRUE(read->GetSnapshot(0)->GetRecords().empty()) << "a 4-byte 'SNAP' keeps its fresh id";
    EXPECT_NE(read->GetSnapshot(0)->GetSnapshotId(), 0u);
    EXPECT_EQ(read->GetSnapshot(1)->GetObjectState(0x71).uniqueId, 0x71u) << "39 bytes still hold every field";
    EXPECT_STREQ(read->GetSnapshot(1)->GetName()->CStr(), "No end");
    ExpectConsecutiveLayers(*read, "short chunks");
}

TEST_F(SceneFileTest, ChildGapParentCycleAndHugeChildIndexStillLoad) {
    Handle<Scene> gap = ReadScene(ReadFixture("child_gap.pls"));
    Handle<GameObject> parent = gap->FindObjectById(0x81);
    Handle<GameObject> child = gap->FindObjectById(0x82);
    ASSERT_EQ(child->GetParent(), parent);
    EXPECT_EQ(parent->GetChildren().size(), 4u);
    // A square reaching one unit to each side of the child. The child was stored at x 4, so the
    // point (4, 0) queried below is its centre.
    child->SetBoundsPoints({{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}});
    std::vector<Handle<GameObject>> hits;
    // The point search walks the parent's children and must pass the three empty places to reach
    // the real child.
    gap->GetObjectsAtPoint({4.0f, 0.0f}, hits);
    EXPECT_EQ(hits, std::vector<Handle<GameObject>>{child});
    gap->ApplySnapshot(0);
    ExpectNear(child->GetWorldPosition(), {9.0f, 9.0f}, 1e-5f, "snapshot apply passes the empty places");
    const SceneObjectRow* rows = nullptr;
    int32_t count = 0;
    gap->BuildObjectRows(&rows, &count);
    // One row for each object; the empty places give none.
    EXPECT_EQ(count, 2);
    gap->RemoveObject(parent);
    // Removing the parent takes its child out of the scene as well, again past the empty places.
    EXPECT_EQ(gap->GetObjectCount(), 0);

    Handle<Scene> cycle = ReadScene(ReadFixture("parent_cycle.pls"));
    EXPECT_EQ(cycle->GetObjectCount(), 3);
    for (uint64_t id : {0x91ull}) EXPECT_FALSE(cycle->FindObjectById(id)->GetParent().IsValid());
    // The test leaves open which of the two loses its parent. It is enough that one does, as the
    // pair would otherwise hang on each other and be reached from no top-level object.
    const bool pingTop = !cycle->FindObjectById(0x92)->GetParent().IsValid();
    const bool pongTop = !cycle->FindObjectById(0x93)->GetParent().IsValid();
    EXPECT_TRUE(pingTop || pongTop) << "a cycle is broken at the top level";

    Handle<Scene> huge = ReadScene(ReadFixture("huge_child_index.pls"));
    EXPECT_EQ(huge->FindObjectById(0xA1)->GetChildren().size(), 1u) << "appended, no huge allocation";
}

// Layers are stored as they are: one at the type's edge, on an internal
// object whose draw key lies above every layer, is still read and
// renumbered into the scene's range.
TEST_F(SceneFileTest, LayersAtTheTypesEdgeAreRenumbered) {
    Handle<Archive> archive = NewObject<Archive>(0);
    ChunkBuilder b(archive);
    b.Object({.id = 0x10, .layer = INT32_MAX, .name = "__Internal"});
    b.Object({.id = 0x11, .layer = INT32_MAX - 1, .name = "Top"});
    b.Object({.id = 0x12, .layer = INT32_MIN, .name = "Bottom"});
    Handle<Scene> read = NewObject<Scene>(0);
    read->Read(archive);
    // The order by stored layer is kept: the smallest int32 becomes 0, the largest less one
    // becomes 1 and the largest 2. Adding to or subtracting from such values while sorting could
    // overflow, which is what these extremes try.
    EXPECT_EQ(read->FindObjectById(0x10)->layer, 2);
    EXPECT_EQ(read->FindObjectById(0x11)->layer, 1);
    EXPECT_EQ(read->FindObjectById(0x12)->layer, 0);
}

// Empty places before a stored child index come from one allowance for the
// whole read, not one per parent: three parents asking for 40,000 each get
// them for the first only, and the others' children are appended.
TEST_F(SceneFileTest, EmptyChildPlacesAreBoundedForTheWholeRead) {
    Handle<Archive> archive = NewObject<Archive>(0);
    ChunkBuilder b(archive);
    // Each parent has an id that is a multiple of 16 and its child has the next one, so the checks
    // below can tell them apart by the remainder.
    for (uint64_t parent : {0x10u, 0x20u, 0x30u}) {
        b.Object({.id = parent});
        b.Object({.id = parent + 1, .parentId = parent, .childIndex = 40000});
    }
    std::vector<Handle<GameObject>> objects;
    Handle<Scene> scene = NewObject<Scene>(0);
    scene->Read(archive);
    objects.assign(scene->GetObjects().begin(), scene->GetObjects().end());
    std::vector<Handle<GameObject>> batch;
    // The same archive goes through the second way of reading, straight into a list without a
    // scene, which must keep to the same limit.
    ReadObjectsFromArchive(archive, batch, 0, 0);
    for (const auto* read : {&objects, &batch}) {
        std::vector<size_t> places(3);
        for (const Handle<GameObject>& object : *read)
            if (object->uniqueId % 16 == 0) places[object->uniqueId / 16 - 1] = object->GetChildren().size();
        // The first parent gets 40,000 empty places and its child. The other two hold just the
        // appended child, so what is left of the allowance after the first no longer covers
        // another 40,000.
        EXPECT_EQ(places, (std::vector<size_t>{40001, 1, 1}));
        for (const Handle<GameObject>& object : *read) {
            if (object->uniqueId % 16 == 1) {
                EXPECT_EQ(object->GetParent()->uniqueId, object->uniqueId - 1);
            }
        }
    }
    // These objects were read into a plain list and not into a scene, so the test releases them
    // itself.
    ReleaseObjects(batch);
}

// Children stored before or after their parent, appended or at stored
// places: the links and the child order are those of one pass over all the
// objects in file order.
TEST_F(SceneFileTest, ParentsLinkInFileOrderWhereverTheParentIsStored) {
    struct Case {
        const char* what;
        std::vector<ChunkBuilder::ObjectSpec> objects;
        std::vector<uint64_t> children; // of 0x10, in order
    };
    // The braces fill id, parent id, child index, layer and x in that order: {0x12, 0x10, 1} is
    // object 0x12 at place 1 under 0x10. In the last case the second 0x10 has x 5 and must get no
    // children.
    const Case cases[] = {
        {"parent first", {{0x10}, {0x11, 0x10}, {0x12, 0x10}}, {0x11, 0x12}},
        {"a child before its parent", {{0x11, 0x10}, {0x10}, {0x12, 0x10}}, {0x11, 0x12}},
        {"stored places", {{0x10}, {0x12, 0x10, 1}, {0x11, 0x10, 0}}, {0x11, 0x12}},
        {"grandchild before all", {{0x20, 0x11}, {0x10}, {0x11, 0x10}}, {0x11}},
        {"a repeated parent id: the first wins", {{0x10}, {0x10, 0, -1, 0, 5.0f}, {0x11, 0x10}}, {0x11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Handle<Archive> archive = NewObject<Archive>(0);
        ChunkBuilder b(archive);
        for (const ChunkBuilder::ObjectSpec& spec : c.objects) b.Object(spec);
        Handle<Scene> read = NewObject<Scene>(0);
        read->Read(archive);
        Handle<GameObject> parent; // the first read with the id
        for (const Handle<GameObject>& object : read->GetObjects()) {
            // Takes the first object with the id and ignores a repeat, matching the rule the last
            // case tests.
            if (object->uniqueId == 0x10 && !parent.IsValid()) parent = object;
            if (object->uniqueId == 0x20) {
                EXPECT_EQ(object->GetParent()->uniqueId, 0x11u);
            }
        }
        ASSERT_TRUE(parent.IsValid());
        std::vector<uint64_t> children;
        for (const Handle<GameObject>& child : parent->GetChildren())
            children.push_back(child.IsValid() ? child->uniqueId : 0);
        // An empty place was entered as 0, so a gap left among the children fails the comparison
        // instead of being passed over.
        EXPECT_EQ(children, c.children);
    }
}

TEST_F(SceneFileTest, ThumbnailsThatCannotBeDecodedAreEmptyImages) {
    Handle<Archive> archive = NewObject<Archive>(0);
    ChunkBuilder b(archive);
    b.Snapshot(0x90);
    // Width, height and then the snapshot's id across the last two numbers, the low half first.
    const int32_t record[4] = {8, 8, 0x90, 0};
    const int32_t id = b.Raw(FourCC("SNID"), -1, record, sizeof(record));
    b.Text(FourCC("SNDT"), id, "not a picture");
    // Twelve bytes hold the width, the height and half of the id, so the record cannot be tied to
    // a snapshot.
    const int32_t shortId = b.Raw(FourCC("SNID"), -1, record, 12);
    b.Text(FourCC("SNDT"), shortId, "not a picture either");
    Handle<Scene> read = NewObject<Scene>(0);
    read->Read(archive);
    Handle<ImageAsset> thumbnail = read->GetSnapshotThumbnail(0x90);
    // The picture's text cannot be decoded, yet the snapshot still has an image object, with a
    // width of 0. Callers therefore get a valid handle and must look at the size or at IsLoaded.
    ASSERT_TRUE(thumbnail.IsValid());
    EXPECT_EQ(thumbnail->GetWidth(), 0);
    EXPECT_EQ(read->snapshotThumbnails.size(), 1u) << "a short 'SNID' names no snapshot";
}

// A snapshot's thumbnail is decoded only when its picture is the size its
// record gives, and that is a thumbnail's size; else it is an empty image,
// as one that cannot be decoded is, and the picture's header alone is read.
TEST_F(SceneFileTest, ThumbnailsDecodeOnlyAtTheirRecordedThumbnailSize) {
    // Makes a plain grey picture of the given size, three bytes a pixel, encoded in memory. The
    // callback appends what it is handed, so it does not matter in how many pieces the encoder
    // delivers.
    auto png = [](int32_t width, int32_t height) {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3, 0x80), out;
        stbi_write_png_to_func(
            [](void* context, void* data, int size) {
                auto* bytes = static_cast<std::vector<uint8_t>*>(context);
                bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
            },
            &out, width, height, 3, pixels.data(), width * 3);
        return out;
    };
    // A header with no pixels after it. Decoding by its word alone would ask for 8192 * 8192 * 3
    // bytes, about 200 million, for a file of a few bytes.
    const std::string huge = "P6\n8192 8192\n255\n";
    struct Case {
        const char* what;
        int32_t recordWidth, recordHeight;
        std::vector<uint8_t> picture;
        int32_t decodedWidth; // 0: left empty
    };
    // The size must pass two tests, agreement with the record and the limit for a thumbnail. The
    // third and fourth cases show that the limit is not simply on the longer side: 150 by 6000 is
    // decoded, while 2048 by 1024 is not, although it matches its record.
    const Case cases[] = {
        {"as recorded", 150, 112, png(150, 112), 150},
        {"not the recorded size", 150, 112, png(112, 150), 0},
        {"tall, as a narrow stage gives", 150, 6000, png(150, 6000), 150},
        {"recorded at the size, larger than a thumbnail", 2048, 1024, png(2048, 1024), 0},
        {"a header declaring 8192 x 8192", 8192, 8192, std::vector<uint8_t>(huge.begin(), huge.end()), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Handle<Archive> archive = NewObject<Archive>(0);
        ChunkBuilder b(archive);
        b.Snapshot(0x90);
        const int32_t record[4] = {c.recordWidth, c.recordHeight, 0x90, 0};
        const int32_t id = b.Raw(FourCC("SNID"), -1, record, sizeof(record));
        b.Raw(FourCC("SNDT"), id, c.picture.data(), c.picture.size());
        Handle<Scene> read = NewObject<Scene>(0);
        read->Read(archive);
        Handle<ImageAsset> thumbnail = read->GetSnapshotThumbnail(0x90);
        ASSERT_TRUE(thumbnail.IsValid());
        EXPECT_EQ(thumbnail->GetWidth(), c.decodedWidth);
        EXPECT_EQ(thumbnail->IsLoaded(), c.decodedWidth != 0);

        // Saved again, decoded or not, it keeps its record and its bytes:
        // the next read finds the picture as the first did.
        Handle<Archive> again = ArchiveOf(WriteScene(read, false));
        const int32_t chunk = again->FindChunk(FourCC("SNID"), 0);
        int32_t kept[4] = {};
        ASSERT_TRUE(again->ReadChunkFixed(chunk, kept, sizeof(kept)));
        EXPECT_EQ(kept[0], c.recordWidth);
        EXPECT_EQ(kept[1], c.recordHeight);
        const int32_t data = again->FindChild(FourCC("SNDT"), chunk);
        ASSERT_GE(data, 0);
        // Compares the picture's bytes, not its pixels, so even one that was never decoded must be
        // carried through the save unchanged.
        EXPECT_EQ(std::vector<uint8_t>(again->GetChunkData(data), again->GetChunkData(data) + again->GetChunkSize(data)),
                  c.picture);
    }
}

// Thumbnails of a portrait, a landscape and a wide stage come back at their
// own sizes with their pixels, within the picture coding's error, and a
// second save writes the bytes read.
TEST_F(SceneFileTest, ThumbnailsOfEveryShapeKeepTheirSizeAndPixels) {
    const int32_t shapes[][2] = {{150, 182}, {150, 112}, {150, 84}};
    std::vector<Handle<ImageAsset>> written;
    uint64_t id = 0x100;
    for (const auto& shape : shapes) {
        const int32_t w = shape[0], h = shape[1];
        Handle<Snapshot> snapshot = NewObject<Snapshot>(0);
        // The id is raised before use, so the snapshots get 0x101, 0x102 and 0x103. The loop after
        // reading counts on that when it asks for 0x101 + k.
        snapshot->SetSnapshotId(++id);
        scene->snapshots.push_back(snapshot);
        // Smooth ramps: a flat picture would hide a stretched or cut one.
        uint8_t* pixels = AllocBytes(size_t(w) * h * 4);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* p = pixels + (size_t(y) * w + x) * 4;
                // Red grows from left to right and green from top to bottom, so each pixel tells
                // roughly where it belongs. At width 150 the last column gives 149 * 255 / 150,
                // which is 253, so the value never leaves a byte.
                p[0] = uint8_t(x * 255 / w);
                p[1] = uint8_t(y * 255 / h);
                p[2] = 128;
                p[3] = 255;
            }
        Handle<ImageAsset> thumbnail = NewObject<ImageAsset>(0);
        thumbnail->SetPixels(pixels, w, h, 4);
        scene->SetSnapshotThumbnail(thumbnail, id);
        written.push_back(thumbnail);
    }
    const std::vector<uint8_t> saved = WriteScene(scene, false);
    Handle<Scene> read = ReadScene(saved);
    for (size_t k = 0; k < written.size(); ++k) {
        SCOPED_TRACE(k);
        const ImageAsset& before = *written[k];
        Handle<ImageAsset> after = read->GetSnapshotThumbnail(0x101 + k);
        ASSERT_TRUE(after.IsValid());
        ASSERT_TRUE(after->IsLoaded());
        ASSERT_EQ(after->GetWidth(), before.GetWidth());
        ASSERT_EQ(after->GetHeight(), before.GetHeight());
        ASSERT_EQ(after->GetChannels(), 4);
        int worst = 0;
        for (size_t i = 0; i < size_t(before.GetWidth()) * before.GetHeight() * 4; ++i)
            worst = std::max(worst, std::abs(int(before.GetPixels()[i]) - int(after->GetPixels()[i])));
        // The largest difference over all pixels and channels. The coding is lossy, so equality
        // cannot be asked for, but a shifted or stretched ramp would soon go past 16.
        EXPECT_LE(worst, 16);
    }
    // Equal bytes after a lossy coding mean that the stored picture is written back; encoding the
    // decoded pixels again could change them a little with each save.
    EXPECT_EQ(WriteScene(read, false), saved) << "a save of what was read writes the same bytes";
}

// A thumbnail an older capture wrote with a black part reads as stored, and
// one whose picture ends early is left empty, its bytes written back as
// they came.
TEST_F(SceneFileTest, ThumbnailsWrittenWrongReadAsTheyWereStored) {
    uint8_t* pixels = AllocBytes(150 * 112 * 4);
    for (int32_t i = 0; i < 150 * 112; ++i) {
        // The remainder is the pixel's column, so the left 60 of 150 columns are red and the rest
        // black, all of them opaque.
        const bool drawn = i % 150 < 60;
        pixels[i * 4 + 0] = drawn ? 255 : 0;
        pixels[i * 4 + 1] = pixels[i * 4 + 2] = 0;
        pixels[i * 4 + 3] = 255;
    }
    Handle<ImageAsset> picture = NewObject<ImageAsset>(0);
    picture->SetPixels(pixels, 150, 112, 4);
    uint8_t* jpeg = nullptr;
    uint64_t size = 0;
    picture->EncodeJPEG(jpeg, size, 50);
    ASSERT_NE(jpeg, nullptr);
    const std::vector<uint8_t> whole(jpeg, jpeg + size);
    // The encoder handed over this buffer through its pointer argument. It is freed once the bytes
    // are copied, and the rest of the test works on the copy.
    FreeBytes(jpeg);
    Handle<Archive> archive = NewObject<Archive>(0);
    ChunkBuilder b(archive);
    // Half the bytes keep the start of the picture, so the file still looks like one when it is
    // opened, and the failure comes later, when its data runs out.
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    const std::vector<uint8_t>* stored[] = {&whole, &cut};
    for (int k = 0; k < 2; ++k) {
        b.Snapshot(0x90 + k);
        const int32_t record[4] = {150, 112, 0x90 + k, 0};
        const int32_t id = b.Raw(FourCC("SNID"), -1, record, sizeof(record));
        b.Raw(FourCC("SNDT"), id, stored[k]->data(), stored[k]->size());
    }
    Handle<Scene> read = NewObject<Scene>(0);
    read->Read(archive);
    Handle<ImageAsset> old = read->GetSnapshotThumbnail(0x90);
    ASSERT_TRUE(old.IsValid() && old->IsLoaded());
    EXPECT_EQ(old->GetWidth(), 150);
    EXPECT_EQ(old->GetHeight(), 112);
    // Row 56 is the middle of the height. Column 20 lies in the red part and column 120 in the
    // black one, and four bytes make a pixel. The limits of 200 and 16 leave room for the coding's
    // error.
    const uint8_t* left = old->GetPixels() + (56 * 150 + 20) * 4;
    const uint8_t* right = old->GetPixels() + (56 * 150 + 120) * 4;
    EXPECT_GT(left[0], 200);
    EXPECT_LT(right[0], 16) << "the black part as stored";
    Handle<ImageAsset> short_ = read->GetSnapshotThumbnail(0x91);
    ASSERT_TRUE(short_.IsValid());
    EXPECT_FALSE(short_->IsLoaded());
    Handle<Archive> again = read->Write(false);
    std::vector<std::vector<uint8_t>> pictures;
    // Goes over the whole chunk table instead of the top level, since 'SNDT' lies below 'SNID'.
    // The table is in file order, so the whole picture comes first and the cut one second.
    for (int32_t i = 0; i < again->GetChunkCount(); ++i)
        if (again->GetChunkTags()[i] == FourCC("SNDT"))
            pictures.emplace_back(again->GetChunkData(i), again->GetChunkData(i) + again->GetChunkSize(i));
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0], whole);
    EXPECT_EQ(pictures[1], cut);
}

TEST_F(SceneFileTest, ReadingFlagIsClearAfterEveryRead) {
    EXPECT_FALSE(Scene::IsReading());
    ReadScene(ReadFixture("example.pls"));
    EXPECT_FALSE(Scene::IsReading());
    Handle<Scene> empty = NewObject<Scene>(0);
    // A read from an empty handle gives up early, and this way out must leave the flag clear as
    // well.
    empty->Read(Handle<Archive>());
    EXPECT_FALSE(Scene::IsReading());
}

// Editor root with a scene A that has unsaved changes, a selection and undo
// checkpoints; bad files are opened with Load_scene.
class BadSceneFileTest : public SceneFileTest {
protected:
    // Counts the 'SCET' events it receives. A refused load must send none, so the count has to
    // stay at 0.
    class Counter : public EventManager::EventReceiver {
    public:
        int64_t GetEventType() const override { return EventTypeOf(FourCC("SCET")); }
        void OnEvent(const Handle<Event>&) override { ++count; }
        int count = 0;
    };

    void SetUp() override {
        SceneFileTest::SetUp();
        // Relative names are looked up below this folder, which lets a test write a file into the
        // temporary directory and open it by its bare name.
        root->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
        // Remembered before anything is loaded, so that ExpectRefused can tell whether the current
        // asset was replaced.
        current = root->sceneManager->GetCurrentAsset();
        object = Add(0xAA, "Unsaved");
        root->selectionManager->Select(object);
        root->undoManager->Push(MakeTestCheckpoint(0, "Edit"));
        // Added last, after the object, the selection and the checkpoint are in place, so the
        // count covers what happens in the test itself.
        scet = NewObject<Counter>(0);
        root->eventManager->AddReceiver(scet);
    }

    // Writes the bytes to the temporary folder, tries to open them and checks that nothing else
    // moved: the current asset, the unsaved object, the selection, the undo list and the event
    // count. It relies on the state SetUp left, so it has to be called before a load that
    // succeeds.
    void ExpectRefused(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir / name;
        const uint8_t none = 0;
        ASSERT_TRUE(WriteBytes(path, bytes.empty() ? &none : bytes.data(), bytes.size()));
        g_log.clear();
        EXPECT_FALSE(Load_scene(path.c_str())) << name;
        bool named = false;
        for (const std::string& line : g_log) named = named || line.find(path) != std::string::npos;
        EXPECT_TRUE(named) << "an error naming the file is logged: " << name;
        // The failed asset stays in the database under its path, marked as failed and without a
        // scene, and the checks below use it.
        Handle<SceneAsset> failed = root->assetDatabase->FindTyped<SceneAsset>(path.c_str());
        ASSERT_TRUE(failed.IsValid()) << name;
        EXPECT_TRUE(failed->HasLoadFailed()) << name;
        EXPECT_FALSE(failed->GetScene().IsValid()) << name;
        EXPECT_EQ(root->sceneManager->GetCurrentAsset(), current) << name;
        EXPECT_EQ(scene->GetObjects().count(object), 1u) << name;
        EXPECT_TRUE(root->selectionManager->IsSelected(object)) << name;
        EXPECT_EQ(root->undoManager->GetCheckpointCount(), 1) << name;
        EXPECT_EQ(scet->count, 0) << name;
        // Saving the failed asset must be refused, as it has no scene to write and would replace
        // the user's damaged but perhaps repairable file. The bytes are compared afterwards to
        // show that the file was not touched.
        EXPECT_FALSE(root->assetDatabase->WriteAsset(Handle<Asset>(failed), path.c_str(), false,
                                                     Handle<StorageInterface>()))
            << name;
        EXPECT_EQ(ReadBytes(path), bytes) << "the file is untouched: " << name;
    }

    TempDir dir;
    Handle<SceneAsset> current;
    Handle<GameObject> object;
    Handle<Counter> scet;
};

TEST_F(BadSceneFileTest, DamagedFilesAreRefusedAndLeaveTheCurrentSceneAlone) {
    const std::vector<uint8_t> example = ReadFixture("example.pls");
    Handle<Archive> parsed = ArchiveOf(example);
    const int32_t last = parsed->GetChunkCount() - 1;
    // The place in the file where the last chunk's own bytes end: header, entry table, the
    // distance from the first chunk's data to the last's, and the last one's size. The fill after
    // it is left out, since a file without its fill is still accepted.
    const size_t lastEnd = static_cast<size_t>(parsed->GetChunkData(last) - parsed->GetChunkData(0)) +
                           Archive::kHeaderSize + Archive::kEntrySize * parsed->GetChunkCount() +
                           parsed->GetChunkSize(last);
    struct Cut {
        const char* name;
        size_t length;
    };
    // Cuts inside the chunk count at bytes 8 to 11, five bytes into the third table entry, and one
    // byte before the end of the last chunk's data.
    const Cut cuts[] = {{"cut_header.pls", 10},
                        {"cut_table.pls", Archive::kHeaderSize + Archive::kEntrySize * 2 + 5},
                        {"cut_data.pls", lastEnd - 1}};
    for (const Cut& cut : cuts)
        ExpectRefused(cut.name, std::vector<uint8_t>(example.begin(), example.begin() + cut.length));
    for (const char* name : {"bad_magic.pls", "version2.pls", "bad_parent.pls", "huge_count.pls", "empty.pls"})
        ExpectRefused(name, ReadFixture(name));
    std::vector<uint8_t> negative = example;
    // The opposite of the huge count: below zero, it could pass a check that looks at the upper
    // limit alone.
    const int32_t count = -3;
    std::memcpy(negative.data() + 8, &count, 4);
    ExpectRefused("negative_count.pls", negative);
}

TEST_F(BadSceneFileTest, CuttingOnlyTheFillBytesStillReadsAndARepairedFileLoads) {
    const std::vector<uint8_t> example = ReadFixture("example.pls");
    const std::string path = dir / "repaired.pls";
    // The first attempt leaves a failed asset in the database under this path. The second must
    // read the file again and not answer from that record.
    ExpectRefused("repaired.pls", ReadFixture("bad_magic.pls"));
    ASSERT_TRUE(WriteBytes(path, example.data(), example.size()));
    EXPECT_TRUE(Load_scene(path.c_str())) << "opening the same path again after a repair loads it";
    Handle<SceneAsset> loaded = root->sceneManager->GetCurrentAsset();
    ASSERT_TRUE(loaded.IsValid());
    EXPECT_FALSE(loaded->HasLoadFailed());
    EXPECT_EQ(loaded->GetScene()->GetObjectCount(), 2);

    Handle<Archive> parsed = ArchiveOf(example);
    const int32_t last = parsed->GetChunkCount() - 1;
    const uint64_t fill = Archive::GetPadding(parsed->GetChunkSize(last));
    ASSERT_GT(fill, 0u) << "the fixture's last chunk is followed by fill bytes";
    Handle<Archive> trimmed = NewObject<Archive>(0);
    // Without the fill the last chunk is still complete, so the reader accepts the image. Together
    // with the cut one byte earlier, this fixes where the border lies.
    EXPECT_TRUE(ReadImage(*trimmed, std::vector<uint8_t>(example.begin(), example.end() - fill)));
}

TEST_F(BadSceneFileTest, APlayRootBuildsItsOwnSceneAndLeavesTheEditorsAlone) {
    const std::vector<uint8_t> example = ReadFixture("example.pls");
    ASSERT_TRUE(WriteBytes(dir / "Level.pls", example.data(), example.size()));
    ASSERT_TRUE(Load_scene("Level.pls"));
    Handle<SceneAsset> editorAsset = root->sceneManager->GetCurrentAsset();
    Handle<Scene> editorScene = editorAsset->GetScene();
    // Taken before the play root exists, so the number belongs to the editor's scene as it was
    // first loaded.
    const int32_t editorProcessors = editorScene->GetProcessorCount();

    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    // The same name as the editor opened. The play root must build an asset of its own, or changes
    // made during play would reach the scene being edited.
    Handle<SceneAsset> playAsset = play->sceneManager->RequestScene("Level.pls", true);
    ASSERT_TRUE(playAsset.IsValid());
    EXPECT_NE(playAsset, editorAsset) << "scene assets are never shared";
    ASSERT_TRUE(playAsset->IsLoaded());
    play->sceneManager->SetScene(playAsset);
    EXPECT_EQ(playAsset->GetScene()->GetPool(), play->GetPool());
    // The two counts are fixed numbers, 22 in play and 15 in the editor, so adding or removing a
    // processor on either side means changing them here.
    EXPECT_EQ(playAsset->GetScene()->GetProcessorCount(), 22) << "the play processors";
    EXPECT_EQ(editorProcessors, 15);
    EXPECT_EQ(root->sceneManager->GetCurrentAsset(), editorAsset);
    EXPECT_EQ(editorAsset->GetScene(), editorScene);
    EXPECT_EQ(editorScene->GetObjectCount(), 2);
    // The asset and its scene belong to the play root's pool, so the handle is dropped before the
    // root is unregistered.
    playAsset.Reset();
    UnregisterAppRoot(play->GetPool());
}

TEST_F(BadSceneFileTest, AnExistingEmptyFileIsAFailedLoadAndAMissingOneANewScene) {
    // The file exists with no bytes in it, which counts as damaged. A path with no file at all is
    // no error: it opens as a new scene without objects.
    ExpectRefused("empty_again.pls", {});
    const std::string missing = dir / "missing.pls";
    EXPECT_TRUE(Load_scene(missing.c_str()));
    EXPECT_EQ(root->sceneManager->GetCurrentScene()->GetObjectCount(), 0);
}

} // namespace
} // namespace PL

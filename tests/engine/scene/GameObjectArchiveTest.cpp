/*
 * Tests how game objects are saved to archives and come back. Some tests load stored fixture files
 * into an Archive and read one object through GameObject::Read, or all of them through
 * ReadObjectsFromArchive, which also links parents and children. Others build live objects with
 * Make, write them with WriteObjectsToArchive or WriteObjectTreeToArchive, and compare the copies
 * with the sources. The byte comparisons go through Image, so a change to the written form shows
 * against the stored fixture even when reading still works.
 */
#include "TestPaths.h"
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "TestComponents.h"
#include "engine/core/Archive.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/StorageInterface.h"
#include "engine/variables/ListDatabase.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {
namespace {

// Opened in binary mode and copied with stream buffer iterators, so no byte is translated or
// skipped as white space. A missing file is recorded as a failure but does not stop the test: the
// caller gets an empty vector and goes on.
std::vector<uint8_t> FixtureBytes(const char* name) {
    const std::string path = std::string(PL_SOURCE_DIR) + "/tests/engine/scene/fixtures/" + name;
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << path;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

Handle<Archive> LoadFixture(const char* name) {
    const std::vector<uint8_t> bytes = FixtureBytes(name);
    // The archive gets a heap copy, because the vector with the bytes is gone once this function
    // returns.
    uint8_t* buffer = new uint8_t[bytes.size()];
    std::memcpy(buffer, bytes.data(), bytes.size());
    Handle<Archive> archive = NewObject<Archive>(0);
    EXPECT_TRUE(archive->Read(buffer, bytes.size())) << name;
    return archive;
}

// Copies the written archive into a vector so that tests can compare images with a plain ==. The
// copy has to be made before FreeStorageBuffer, since Write hands out a raw buffer that the caller
// gives back.
std::vector<uint8_t> Image(const Handle<Archive>& archive) {
    uint64_t length = 0;
    uint8_t* image = archive->Write(&length);
    std::vector<uint8_t> out(image, image + length);
    FreeStorageBuffer(image);
    return out;
}

// ReadFirst reads a single object on its own and suits tests of its fields, while ReadAll also
// links the objects and suits tests of hierarchies. Both leave the objects outside the scene.
class ArchiveTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        RegisterTestTypes();
    }
    // Reads the first 'GOBJ' chunk of a fixture into a new object.
    Handle<GameObject> ReadFirst(const char* name) {
        Handle<Archive> archive = LoadFixture(name);
        Handle<GameObject> object = NewObject<GameObject>(0);
        object->Read(archive, archive->FindChunk(GameObject::kTypeCode, 0));
        return object;
    }
    // With newIds 0 the objects keep the ids stored in the fixture, which lets tests compare them
    // with fixed numbers; a nonzero value asks for fresh ids, as the paste test does through
    // ReadObjectsFromArchive.
    std::vector<Handle<GameObject>> ReadAll(const char* name, uint8_t newIds = 0) {
        std::vector<Handle<GameObject>> out;
        ReadObjectsFromArchive(LoadFixture(name), out, newIds, 0);
        return out;
    }
    // Returns the first object with this name, so names within one fixture need to differ. A name
    // that is not found records a failure and gives an empty handle, and the test runs on, so a
    // caller that uses the result at once relies on the name being there.
    static Handle<GameObject> Named(const std::vector<Handle<GameObject>>& objects, const char* name) {
        for (const Handle<GameObject>& o : objects) {
            if (o->GetName()->Equals(name)) return o;
        }
        ADD_FAILURE() << "no object named " << name;
        return Handle<GameObject>();
    }
};

TEST_F(ArchiveTest, CurrentFormMatchesTheFixtureByteForByte) {
    // The values differ from what a new object starts with, such as layer 7 instead of -1 and
    // enabled 0 instead of 1. A field dropped while writing or reading would otherwise come back
    // right by chance.
    Handle<GameObject> o = NewObject<GameObject>(0);
    o->uniqueId = 0x1122334455667788ull;
    o->x.Set(0, 0, 0, 12.5);
    // This field is bound to variable 7 of another owner instead of holding a constant. The owner
    // id has eight different bytes, so a wrong byte order or a cut to 32 bits changes the image.
    // The variable itself need not exist, because only the binding is checked.
    o->y.Set(7, 0x0102030405060708ull, 0, 0.0);
    o->rotation.Set(0, 0, 0, 30.0);
    o->scaleX.Set(0, 0, 0, 2.0);
    o->scaleY.Set(0, 0, 0, 0.5);
    o->layer = 7;
    o->enabled = 0;
    o->inheritRotation = 0;
    o->locked = 1;
    o->flags = 6;
    o->pivotOffset = {4, -2};
    o->SetBoundsPoints({{0, 0}, {10, 0}, {10, 5}});
    o->SetName("Door");
    o->SetLayerPath("Rooms/Hall");
    o->AddComponent<TestComponentA>();
    o->AddComponent<TestComponentB>();

    Handle<Archive> written = NewObject<Archive>(0);
    o->Write(written, -1, 0);
    const std::vector<uint8_t> fixture = FixtureBytes("gobj_current.bin");
    EXPECT_EQ(Image(written), fixture);

    // Read back, every field; written again, the same bytes.
    Handle<GameObject> r = ReadFirst("gobj_current.bin");
    EXPECT_EQ(r->uniqueId, 0x1122334455667788ull);
    EXPECT_DOUBLE_EQ(r->x.Evaluate(0), 12.5);
    EXPECT_EQ(r->y.variableId, 7u);
    EXPECT_EQ(r->y.GetOwnerId(), 0x0102030405060708ull);
    EXPECT_FLOAT_EQ(r->GetLocalRotation(), 30.0f);
    ExpectNear(r->GetLocalScale(), {2, 0.5f}, 0);
    EXPECT_EQ(r->layer, 7);
    EXPECT_EQ(r->enabled, 0);
    EXPECT_EQ(r->inheritRotation, 0);
    EXPECT_EQ(r->locked, 1);
    EXPECT_EQ(r->flags, 6u);
    ExpectNear(r->pivotOffset, {4, -2}, 0);
    ASSERT_EQ(r->GetBoundsPoints().size(), 3u);
    ExpectNear(r->GetBoundsPoints()[2], {10, 5}, 0);
    EXPECT_STREQ(r->GetName()->CStr(), "Door");
    EXPECT_STREQ(r->GetLayerPath()->CStr(), "Rooms/Hall");
    ASSERT_EQ(r->GetComponentCount(), 2);
    EXPECT_EQ(r->GetComponentAt(0)->GetTypeCode(), kTestA);
    EXPECT_EQ(r->GetComponentAt(1)->GetTypeCode(), kTestB);
    EXPECT_EQ(r->childIndex, -1);
    // The object was given another id when it was made, before the read replaced it. Its variable
    // database has to name the id that was read, or variables would be looked up under an owner
    // that no longer exists.
    EXPECT_EQ(r->GetVariables()->GetOwner()->GetValue(), r->uniqueId);
    // The second write catches what the field checks above do not look at: anything lost in the
    // read makes the bytes differ.
    Handle<Archive> again = NewObject<Archive>(0);
    r->Write(again, -1, 0);
    EXPECT_EQ(Image(again), fixture);
}

TEST_F(ArchiveTest, BareObjectAndSparseInfo) {
    Handle<GameObject> bare = ReadFirst("gobj_bare.bin");
    EXPECT_STREQ(bare->GetName()->CStr(), "Untitled Game Object");
    EXPECT_STREQ(bare->GetLayerPath()->CStr(), "");
    EXPECT_TRUE(bare->GetBoundsPoints().empty());
    ExpectNear(bare->GetLocalPosition(), {3, 4}, 0);

    // Writing such an object adds none of the optional chunks.
    Handle<GameObject> o = NewObject<GameObject>(0);
    // A new object already has a name, so it is emptied here to reach the case in which no name
    // chunk is written.
    o->SetName("");
    Handle<Archive> archive = NewObject<Archive>(0);
    o->Write(archive, -1, 0);
    for (const char* code : {"GCBN", "GCNM", "GCLM"}) {
        // The braces rebuild the five characters of a literal such as "GCBN", four letters and the
        // closing 0, because code is only a pointer here.
        EXPECT_EQ(archive->CountChunks(FourCC({code[0], code[1], code[2], code[3], 0})), 0) << code;
    }
    // The variables chunk is not optional: it is written even for an object whose variables nobody
    // has asked for.
    EXPECT_EQ(archive->CountChunks(FourCC("VRDB")), 1);

    Handle<GameObject> sparse = ReadFirst("gobj_info_sparse.bin");
    EXPECT_EQ(sparse->uniqueId, 0x5151u);
    // Scale and layer come back as 0 here, not as the 1 and -1 of a new object, while the two
    // switches below come back on. A reader that simply left the new object's values in place
    // would fail on scale and layer.
    ExpectNear(sparse->GetLocalScale(), {0, 0}, 0);
    EXPECT_EQ(sparse->layer, 0);
    EXPECT_EQ(sparse->enabled, 1);
    EXPECT_EQ(sparse->inheritRotation, 1);
    EXPECT_EQ(sparse->childIndex, -1);
    EXPECT_EQ(sparse->parentId, 0u);
    // The built-in variables are back with their ids.
    for (uint64_t id = 1; id <= 9; ++id) EXPECT_TRUE(sparse->GetVariables()->HasVariable(id)) << id;
}

TEST_F(ArchiveTest, OlderPackedRecords) {
    struct Row {
        const char* file;
        uint8_t inheritRotation;
        Vec2 pivot;
    };
    // Only inheritRotation and the pivot differ between the two fixtures, so only they are in the
    // row; the other values must be equal for both. The comparisons can use a tolerance of 0
    // because numbers such as 1.5 and 2.5 are exact in a float.
    for (Row row : {Row{"gobj_packed_128.bin", 0, {3, 4}}, Row{"gobj_packed_120.bin", 1, {0, 0}}}) {
        Handle<GameObject> o = ReadFirst(row.file);
        EXPECT_EQ(o->inheritRotation, row.inheritRotation) << row.file;
        ExpectNear(o->pivotOffset, row.pivot, 0, row.file);
        EXPECT_EQ(o->locked, 0) << row.file;
        EXPECT_EQ(o->flags, 0u) << row.file;
        EXPECT_EQ(o->childIndex, -1) << row.file;
        EXPECT_EQ(o->uniqueId, 0xAABBCCDDEEFF0011ull) << row.file;
        ExpectNear(o->GetLocalPosition(), {1, 2}, 0, row.file);
        EXPECT_FLOAT_EQ(o->GetLocalRotation(), 45.0f) << row.file;
        ExpectNear(o->GetLocalScale(), {1.5f, 2.5f}, 0, row.file);
        EXPECT_EQ(o->layer, 3) << row.file;
        EXPECT_EQ(o->GetBoundsPoints().size(), 2u) << row.file;
        EXPECT_STREQ(o->GetName()->CStr(), "Packed") << row.file;
    }

    // Here the object ends up with a new object's values, among them scale 1, layer -1 and an id
    // that is not 0. ReadUniqueId further down gives 0 for the same fixture, so a 0 from it means
    // that no id was found, not that the object will have id 0.
    Handle<GameObject> empty = ReadFirst("gobj_packed_empty.bin");
    EXPECT_EQ(empty->layer, -1);
    ExpectNear(empty->GetLocalScale(), {1, 1}, 0);
    EXPECT_NE(empty->uniqueId, 0u);
    EXPECT_TRUE(empty->GetBoundsPoints().empty()); // no count, so no points

    // Fields inside the record are still used when later ones are cut off: id and layer are read,
    // while parentId falls back to 0, meaning no parent, and enabled to 1.
    Handle<GameObject> shortRecord = ReadFirst("gobj_packed_100.bin");
    EXPECT_EQ(shortRecord->uniqueId, 0xAABBCCDDEEFF0011ull);
    EXPECT_EQ(shortRecord->layer, 3);
    EXPECT_EQ(shortRecord->parentId, 0u); // past the end of the record
    EXPECT_EQ(shortRecord->enabled, 1);

    // Looking the id up before reading.
    struct IdRow {
        const char* file;
        uint64_t id;
    };
    // The rows mix packed fixtures with the newer ones, since a caller of ReadUniqueId does not
    // say which form a chunk has.
    for (IdRow row : {IdRow{"gobj_packed_128.bin", 0xAABBCCDDEEFF0011ull}, IdRow{"gobj_packed_empty.bin", 0},
                      IdRow{"gobj_info_sparse.bin", 0x5151}, IdRow{"gobj_current.bin", 0x1122334455667788ull}}) {
        Handle<Archive> archive = LoadFixture(row.file);
        EXPECT_EQ(GameObject::ReadUniqueId(archive, archive->FindChunk(GameObject::kTypeCode, 0)), row.id) << row.file;
    }
    Handle<Archive> tiny = NewObject<Archive>(0);
    const uint8_t record[95] = {};
    EXPECT_EQ(GameObject::ReadUniqueId(tiny, tiny->AddChunk(GameObject::kTypeCode, -1, record, 95, true)), 0u);
}

TEST_F(ArchiveTest, HierarchiesComeBackInTheirWrittenOrder) {
    std::vector<Handle<GameObject>> objects = ReadAll("hier_out_of_order.bin");
    ASSERT_EQ(objects.size(), 3u);
    Handle<GameObject> parent = Named(objects, "Parent");
    ASSERT_EQ(parent->GetChildren().size(), 2u);
    // The place among the children comes from what was written for each child, not from the order
    // in which the objects turn up in the archive.
    EXPECT_STREQ(parent->GetChildren()[0]->GetName()->CStr(), "A");
    EXPECT_STREQ(parent->GetChildren()[1]->GetName()->CStr(), "B");
    EXPECT_EQ(Named(objects, "A")->GetParent().GetId(), parent.GetId());
    EXPECT_EQ(Named(objects, "B")->uniqueId, 102u); // no new ids asked for

    objects = ReadAll("hier_gap.bin");
    parent = Named(objects, "Parent");
    ASSERT_EQ(parent->GetChildren().size(), 4u);
    // Lone keeps its place 3, so places 0 to 2 are filled with empty handles and the list has four
    // entries for one child. Code that walks GetChildren therefore has to test each handle before
    // using it.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(parent->GetChildren()[static_cast<size_t>(i)].IsValid()) << i;
    EXPECT_EQ(parent->GetChildren()[3].GetId(), Named(objects, "Lone").GetId());
    EXPECT_EQ(parent->GetChildIndex(Named(objects, "Lone")), 3);
}

TEST_F(ArchiveTest, BadHierarchyReadsSafely) {
    std::vector<Handle<GameObject>> objects = ReadAll("hier_bad.bin");
    ASSERT_EQ(objects.size(), 8u);
    for (const Handle<GameObject>& o : objects) {
        // World values and the enabled state depend on the parents above an object, so a loop left
        // in the links would keep these calls from returning. That is also why the result of
        // IsEnabledInHierarchy is not looked at: coming back is the test.
        const Vec2 p = o->GetWorldPosition();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << o->GetName()->Str();
        EXPECT_TRUE(std::isfinite(o->GetWorldRotation()));
        o->IsEnabledInHierarchy();
    }
    // A refused link has to leave both records of it in agreement: no parent handle and a parentId
    // of 0. The same holds for M2 and Orphan below. A parentId left over would otherwise be
    // written out again with the next save.
    Handle<GameObject> self = Named(objects, "Self");
    EXPECT_FALSE(self->GetParent().IsValid());
    EXPECT_EQ(self->parentId, 0u);
    EXPECT_TRUE(self->GetChildren().empty());

    // Of two objects naming each other, the second to be linked stays on top.
    Handle<GameObject> m1 = Named(objects, "M1"), m2 = Named(objects, "M2");
    EXPECT_EQ(m1->GetParent().GetId(), m2.GetId());
    EXPECT_FALSE(m2->GetParent().IsValid());
    EXPECT_EQ(m2->parentId, 0u);

    Handle<GameObject> host = Named(objects, "Host");
    // In hier_gap the missing places were padded up to index 3. That cannot hold for every number
    // found in a file, since a single bad index would then decide how large the list grows.
    ASSERT_EQ(host->GetChildren().size(), 1u); // appended, not padded
    EXPECT_EQ(host->GetChildren()[0].GetId(), Named(objects, "Far").GetId());

    Handle<GameObject> orphan = Named(objects, "Orphan");
    EXPECT_FALSE(orphan->GetParent().IsValid());
    EXPECT_EQ(orphan->parentId, 0u);

    Handle<GameObject> mixed = Named(objects, "Mixed");
    ASSERT_EQ(mixed->GetComponentCount(), 2);
    EXPECT_EQ(mixed->GetComponentAt(0)->GetTypeCode(), kTestA);
    EXPECT_EQ(mixed->GetComponentAt(1)->GetTypeCode(), kTestB);

    // Fields are read independently of each other. The value for x is lost, yet y, both bounds
    // points and the layer path still arrive, so one damaged piece does not cost the whole object.
    Handle<GameObject> damaged = Named(objects, "NoTerminator");
    EXPECT_DOUBLE_EQ(damaged->x.Evaluate(0), 0.0); // short field chunk: missing
    EXPECT_DOUBLE_EQ(damaged->y.Evaluate(0), 6.0);
    EXPECT_EQ(damaged->layer, 0);
    ASSERT_EQ(damaged->GetBoundsPoints().size(), 2u);
    ExpectNear(damaged->GetBoundsPoints()[1], {3, 4}, 0);
    EXPECT_STREQ(damaged->GetLayerPath()->CStr(), "Short");
    EXPECT_FALSE(damaged->GetParent().IsValid());
}

TEST_F(ArchiveTest, AnObjectsOwnListsComeBackAndObjectsWithoutListsKeepTheirChunks) {
    Handle<GameObject> parent = Make({0, 0});
    Handle<GameObject> child = Make({5, 0}, 0, {1, 1}, parent);
    parent->SetName("Chest");
    child->SetName("Lid");
    Handle<ListDatabase> lists = parent->GetLists();
    const uint64_t loot = lists->CreateList();
    lists->SetListName(loot, "Loot");
    // AppendRow starts row 0 with the entry 3.0, and AppendEntry adds 7.5 to that same row. The
    // result is one row with two columns, and 7.5 is the entry at row 0, column 1 that is checked
    // on the copy.
    lists->AppendRow(loot, ListDatabase::Entry::Constant(3.0));
    lists->AppendEntry(loot, ListDatabase::Entry::Constant(7.5), 0);
    child->GetLists(); // made but empty: nothing to write

    Handle<Archive> archive = WriteObjectTreeToArchive(parent);
    ASSERT_TRUE(archive.IsValid());
    EXPECT_EQ(archive->CountChunks(FourCC("LIST")), 1);

    std::vector<Handle<GameObject>> copies;
    ReadObjectsFromArchive(archive, copies, 1, 0);
    ASSERT_EQ(copies.size(), 2u);
    Handle<GameObject> chest = Named(copies, "Chest");
    ASSERT_TRUE(chest.IsValid());
    EXPECT_EQ(chest->GetComponentCount(), parent->GetComponentCount()) << "the lists are no component";
    std::vector<uint64_t> keys;
    // The key is asked from the copy instead of reusing loot, so the test does not depend on lists
    // keeping their keys through a read with new ids.
    chest->GetLists()->GetKeys(keys);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_STREQ(chest->GetLists()->GetListName(keys[0]), "Loot");
    ASSERT_EQ(chest->GetLists()->GetRowCount(keys[0]), 1);
    ASSERT_EQ(chest->GetLists()->GetColumnCount(keys[0], 0), 2);
    EXPECT_DOUBLE_EQ(chest->GetLists()->GetEntry(keys[0], 0, 1).Evaluate(0), 7.5);
    // Emptied first so that the key found in Chest cannot be taken for one of Lid's.
    keys.clear();
    Named(copies, "Lid")->GetLists()->GetKeys(keys);
    EXPECT_TRUE(keys.empty());
}

TEST_F(ArchiveTest, CopyAndPasteWithNewIds) {
    Handle<GameObject> parent = Make({100, 50});
    Handle<GameObject> first = Make({10, 0}, 0, {1, 1}, parent);
    Handle<GameObject> second = Make({20, 0}, 0, {1, 1}, parent);
    first->SetName("First");
    second->SetName("Second");
    parent->SetName("Parent");
    for (const Handle<GameObject>& o : {parent, first, second}) scene->AddObject(o);
    const uint64_t speed = first->GetVariables()->SetValue("Speed", 42.0);
    // The x of one sibling is bound to a variable owned by the other. From now on it reads 42 and
    // not the 20 given to Make, and after a paste the owner id in this binding must have been
    // replaced as well.
    second->x.Set(speed, first->uniqueId, 0, 0.0);
    ASSERT_FLOAT_EQ(second->GetLocalPosition().x, 42.0f);

    Handle<Archive> archive = WriteObjectTreeToArchive(parent);
    ASSERT_TRUE(archive.IsValid());
    EXPECT_EQ(archive->CountChunks(GameObject::kTypeCode), 3);

    std::vector<Handle<GameObject>> copies;
    ReadObjectsFromArchive(archive, copies, 1, 0);
    ASSERT_EQ(copies.size(), 3u);
    // The set starts with the three source ids, so insert fails both when a copy kept its source's
    // id and when two copies share one.
    std::set<uint64_t> ids = {parent->uniqueId, first->uniqueId, second->uniqueId};
    for (const Handle<GameObject>& c : copies) EXPECT_TRUE(ids.insert(c->uniqueId).second);
    Handle<GameObject> p = Named(copies, "Parent"), f = Named(copies, "First"), s = Named(copies, "Second");
    EXPECT_EQ(f->parentId, p->uniqueId);
    EXPECT_EQ(s->parentId, p->uniqueId);
    EXPECT_EQ(s->x.GetOwnerId(), f->uniqueId); // bound to the copy, not the source
    for (const Handle<GameObject>& c : copies) {
        EXPECT_EQ(c->GetVariables()->GetOwner()->GetValue(), c->uniqueId);
        EXPECT_EQ(c->GetSceneObjectId(), -1); // reading binds nothing to a scene
        EXPECT_EQ(scene->GetObjects().count(c), 0u);
    }

    for (const Handle<GameObject>& c : copies) scene->AddObject(c);
    // Moving only the copied parent shows that the copies are linked to each other: each child's
    // built-in x variable has to follow along.
    p->SetLocalPosition({-300, 7});
    for (const Handle<GameObject>& c : copies) {
        EXPECT_NEAR(c->GetVariables()->GetValue(GameObject::kVarXPosition), c->GetWorldPosition().x, 1e-4)
            << c->GetName()->Str();
    }
    // The parent is at -300 and has scale 1 and no rotation, and x is still 42 through the Speed
    // variable of the copied First, which gives -258.
    EXPECT_NEAR(s->GetWorldPosition().x, -300 + 42, 1e-4);

    // Without new ids, every read gives the written ids.
    for (int read = 0; read < 2; ++read) {
        std::vector<Handle<GameObject>> same;
        ReadObjectsFromArchive(archive, same, 0, 0);
        EXPECT_EQ(Named(same, "Parent")->uniqueId, parent->uniqueId);
        EXPECT_EQ(Named(same, "Second")->uniqueId, second->uniqueId);
    }
}

// Most objects hold only the built-in variables: read, they make no variable
// database until asked, and write back the bytes they were read from. The
// database made later holds the built-ins and names the object's id, the
// new one after a paste.
TEST_F(ArchiveTest, ObjectsWithOnlyTheBuiltInsMakeTheirVariablesWhenAsked) {
    Handle<GameObject> plain = Make({5, 6});
    Handle<GameObject> own = Make({1, 2});
    Handle<GameObject> asked = Make({7, 8});
    plain->SetName("Plain");
    own->SetName("Own");
    asked->SetName("Asked");
    own->GetVariables()->SetValue("Speed", 3.0);
    ASSERT_TRUE(asked->GetVariables().IsValid()); // asked for, nothing added
    // The field is looked at directly, because GetVariables would make the database whose absence
    // is being checked.
    EXPECT_FALSE(plain->variables.IsValid());
    const std::vector<Handle<GameObject>> sources = {plain, own, asked};
    Handle<Archive> archive = WriteObjectsToArchive(sources, 0);
    const std::vector<uint8_t> bytes = Image(archive);
    EXPECT_EQ(archive->CountChunks(FourCC("VRDB")), 3);

    for (uint8_t newIds : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(newIds ? "new ids" : "same ids");
        std::vector<Handle<GameObject>> read;
        ReadObjectsFromArchive(archive, read, newIds, 0);
        ASSERT_EQ(read.size(), 3u);
        // Own needs its database at once, since it holds Speed. Asked had a database when it was
        // written, but only with the built-ins, so after the read it is treated just like Plain.
        EXPECT_FALSE(Named(read, "Plain")->variables.IsValid());
        EXPECT_TRUE(Named(read, "Own")->variables.IsValid());
        EXPECT_FALSE(Named(read, "Asked")->variables.IsValid());
        if (!newIds) {
            // Compared only for kept ids, because the ids are part of the bytes and new ones have
            // to change them.
            EXPECT_EQ(Image(WriteObjectsToArchive(read, 0)), bytes);
        }
        // The built-in variables read 0 for an object outside the scene, so the objects must be
        // added before the positions are compared.
        for (const Handle<GameObject>& r : read) scene->AddObject(r);
        for (const Handle<GameObject>& r : read) {
            const Handle<VariableDatabase>& variables = r->GetVariables();
            ASSERT_TRUE(variables.IsValid());
            EXPECT_EQ(variables->GetOwner()->GetValue(), r->uniqueId);
            EXPECT_NEAR(variables->GetValue(GameObject::kVarXPosition), r->GetWorldPosition().x, 1e-4);
        }
        EXPECT_EQ(Named(read, "Own")->GetVariables()->GetValueByName("Speed"), 3.0);
        for (const Handle<GameObject>& r : read) scene->RemoveObject(r);
    }
}

TEST_F(ArchiveTest, TopObjectsCarryWorldValuesAndTheLiveObjectStays) {
    // The parent turns and scales, so local and world values of o are far apart: (5, 0) doubles to
    // (10, 0), turns to (0, -10) and lands at (100, -10), with rotation 100 and scale (3, 2). The
    // copy has no parent and must hold these world values as its own.
    Handle<GameObject> parent = Make({100, 0}, 90, {2, 2});
    Handle<GameObject> sibling = Make({1, 1}, 0, {1, 1}, parent);
    Handle<GameObject> o = Make({5, 0}, 10, {1.5f, 1}, parent);
    for (const Handle<GameObject>& g : {parent, sibling, o}) scene->AddObject(g);
    VariableDatabase& vars = *o->GetVariables();
    const uint64_t vx = vars.SetValue("PX", 5.0);
    const uint64_t vr = vars.SetValue("Turn", 10.0);
    // With x and rotation bound to variables, storing world values in the live object for the time
    // of the write would also change PX and Turn. The checks on 5 and 10 after the write would
    // notice if they were not restored.
    o->x.Set(vx, o->uniqueId, 0, 0.0);
    o->rotation.Set(vr, o->uniqueId, 0, 0.0);
    const struct {
        Vec2 position;
        float rotation;
        Vec2 scale;
    } before{o->GetWorldPosition(), o->GetWorldRotation(), o->GetWorldScale()};
    const Vec2 localBefore = o->GetLocalPosition();

    Handle<Archive> archive = WriteObjectTreeToArchive(o);
    EXPECT_EQ(o->GetParent().GetId(), parent.GetId());
    EXPECT_EQ(parent->GetChildIndex(o), 1);
    ExpectNear(o->GetLocalPosition(), localBefore, 0);
    EXPECT_FLOAT_EQ(o->GetLocalRotation(), 10.0f);
    EXPECT_DOUBLE_EQ(vars.GetValue(vx), 5.0);
    EXPECT_DOUBLE_EQ(vars.GetValue(vr), 10.0);

    std::vector<Handle<GameObject>> copies;
    ReadObjectsFromArchive(archive, copies, 1, 0);
    ASSERT_EQ(copies.size(), 1u);
    Handle<GameObject> copy = copies[0];
    EXPECT_EQ(copy->parentId, 0u);
    EXPECT_EQ(copy->childIndex, -1);
    scene->AddObject(copy);
    // The copy is still bound to the variable instead of getting a constant, so its world x has to
    // reach it through the value stored for PX.
    EXPECT_EQ(copy->x.variableId, vx);
    ExpectNear(copy->GetWorldPosition(), before.position, 1e-4f);
    EXPECT_NEAR(copy->GetWorldRotation(), before.rotation, 1e-4f);
    ExpectNear(copy->GetWorldScale(), before.scale, 1e-5f);
}

TEST_F(ArchiveTest, ObjectInsideAListedTreeIsWrittenOnce) {
    Handle<GameObject> top = Make();
    Handle<GameObject> child = Make({1, 0}, 0, {1, 1}, top);
    Handle<GameObject> grandchild = Make({2, 0}, 0, {1, 1}, child);
    // The child is listed twice and the grandchild is already part of its tree. Writing each entry
    // with its subtree would give 2 + 1 + 2 = 5 objects; only 2 may be written, or a paste would
    // produce doubles.
    Handle<Archive> archive = WriteObjectsToArchive({child, grandchild, child}, 0);
    ASSERT_EQ(archive->CountChunks(GameObject::kTypeCode), 2);
    int held = 0;
    for (int32_t n = 0; n < 2; ++n) {
        // The comparison counts as 1 or 0, so held is the number of chunks with the grandchild's
        // id. Looking at both chunks avoids relying on which comes first.
        held += GameObject::ReadUniqueId(archive, archive->FindChunk(GameObject::kTypeCode, n)) ==
                grandchild->uniqueId;
    }
    EXPECT_EQ(held, 1);
    std::vector<Handle<GameObject>> copies;
    ReadObjectsFromArchive(archive, copies, 1, 0);
    std::set<uint64_t> ids;
    for (const Handle<GameObject>& c : copies) EXPECT_TRUE(ids.insert(c->uniqueId).second);
    // With nothing to write the result is an empty handle and not an empty archive, so callers
    // have to test it before use.
    EXPECT_FALSE(WriteObjectsToArchive({}, 0).IsValid());
}

} // namespace
} // namespace PL

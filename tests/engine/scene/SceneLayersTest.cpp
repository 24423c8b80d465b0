/*
 * Checks how a scene numbers, picks and lists its objects by layer, and how objects are found
 * again by unique id. The layer tests fill the empty scene of the SceneTest fixture with objects
 * on chosen layers, run a scene operation and compare the layers, hits or rows it leaves. Objects
 * and folders share one numbering, so an expected list of object layers can have a gap where a
 * folder sits. Two markers matter throughout: a name starting with two underscores changes the
 * draw order, while saved = 0 keeps an object out of rows and group moves. The last two tests
 * leave layers aside and cover the finders and the focus manager.
 */
#include <vector>

#include "SceneTestSupport.h"
#include "TestComponents.h"
#include "engine/scene/FocusManager.h"
#include "engine/scene/GameObjectFinder.h"
#include "engine/scene/RenderImageComponent.h"

namespace PL {
namespace {

class SceneLayersTest : public SceneTest {
protected:
    // The layer is taken as given and is not made unique or closed up, so a test can start from
    // gaps such as 3, 7, 9 or put a second object on layer 2. The object enters the scene at once
    // as long as scene->updating is 0.
    Handle<GameObject> Add(int32_t layer, const char* name = "Object") {
        Handle<GameObject> object = NewObject<GameObject>(0);
        object->SetName(name);
        object->layer = layer;
        scene->AddObject(object);
        return object;
    }
    // A square of side 2 around the origin of the object.
    static void GiveBounds(const Handle<GameObject>& object) {
        object->SetBoundsPoints({{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}});
    }
    // Reports layers in the order of the given handles, not in draw order. A result of {0, 2, 3}
    // means that the first object is on 0, the second on 2 and the third on 3.
    static std::vector<int32_t> Layers(const std::vector<Handle<GameObject>>& objects) {
        std::vector<int32_t> out;
        for (const Handle<GameObject>& o : objects) out.push_back(o->layer);
        return out;
    }
};

TEST_F(SceneLayersTest, EmptySceneHasMaxLayerZeroAndNoRows) {
    EXPECT_EQ(scene->GetMaxLayer(), 0);
    // A made-up address that is compared but not dereferenced. With no objects the count is
    // written as 0 while the row pointer keeps what the caller put there, so a caller has to test
    // the count before it reads a row.
    const SceneObjectRow* rows = reinterpret_cast<const SceneObjectRow*>(0x1);
    int32_t count = -1;
    scene->BuildObjectRows(&rows, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(rows, reinterpret_cast<const SceneObjectRow*>(0x1)) << "pointer untouched";
    Add(-1);
    Handle<GameObject> pending = NewObject<GameObject>(0);
    pending->layer = 12;
    // Raising updating by hand makes AddObject set the object aside, as it does during a frame.
    // Lowering it again does not carry out the deferred addition, so the 12 found below comes from
    // the waiting object; the one on layer -1 could not supply it.
    scene->updating = 1;
    scene->AddObject(pending);
    scene->updating = 0;
    EXPECT_EQ(scene->GetMaxLayer(), 12) << "pending additions count";
}

TEST_F(SceneLayersTest, RenumberingOrdersObjectsAndFoldersByDrawKey) {
    std::vector<Handle<GameObject>> objects = {Add(3), Add(7), Add(9)};
    scene->AddFolder("Folder", 5);
    // The draw keys 3, 5 (the folder), 7 and 9 close up to 0, 1, 2 and 3. The folder takes 1,
    // which is why the objects end on 0, 2 and 3.
    scene->RenumberLayers();
    EXPECT_EQ(Layers(objects), (std::vector<int32_t>{0, 2, 3}));
    EXPECT_EQ(scene->GetFolderLayer(0), 1);

    Handle<GameObject> pivot = Add(0, "__Pivot");
    Handle<GameObject> authored = Add(50, "Authored");
    GiveBounds(pivot);
    GiveBounds(authored);
    // The pivot starts on the lowest layer and the authored object on 50, yet the name prefix
    // outweighs the number. Three older objects and the folder keep 0 to 3, the authored object
    // gets 4 and the pivot 5.
    scene->RenumberLayers();
    EXPECT_GT(pivot->layer, authored->layer) << "internal objects hold the highest numbers";
    EXPECT_EQ(pivot->layer, 5);
    // The three older objects have no bounds and cannot be hit, so two hits are expected, with the
    // higher layer first.
    std::vector<Handle<GameObject>> hits;
    scene->GetObjectsAtPoint({0.0f, 0.0f}, hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0], pivot);
}

TEST_F(SceneLayersTest, RenumberingStampsOnlyChangedObjects) {
    Handle<GameObject> same = Add(0);
    Handle<GameObject> moved = Add(4);
    // The stamp -5 differs from the current frame number, so it shows whether renumbering wrote to
    // the object. Layer 0 stays 0 and keeps its stamp; layer 4 closes up to 1 and gets the frame
    // in which that happened.
    same->layerChanged = -5;
    moved->layerChanged = -5;
    NextFrame();
    scene->RenumberLayers();
    EXPECT_EQ(same->layerChanged, -5);
    EXPECT_EQ(moved->layer, 1);
    EXPECT_EQ(moved->layerChanged, Frame());
}

TEST_F(SceneLayersTest, PickingSkipsHiddenBranchesAndPutsTheTopmostFirst) {
    Handle<GameObject> low = Add(1);
    Handle<GameObject> high = Add(3);
    Handle<GameObject> parent = Add(5);
    Handle<GameObject> child = Make({}, 0.0f, {1.0f, 1.0f}, parent);
    child->layer = 6;
    scene->AddObject(child);
    // The squares reach from -1 to 1 around the origin, so (0.5, 0.5) lies in each of them and (5,
    // 5) in none.
    for (const auto& o : {low, high, parent, child}) GiveBounds(o);
    // The list starts with an entry to show that a query replaces the contents instead of
    // appending. If it appended, low would appear twice below.
    std::vector<Handle<GameObject>> hits = {low};
    scene->GetObjectsAtPoint({0.5f, 0.5f}, hits);
    EXPECT_EQ(hits, (std::vector<Handle<GameObject>>{child, parent, high, low}));
    // The child's own enabled flag is not touched. It drops out because picking takes the state of
    // its parent into account.
    parent->enabled = 0;
    scene->GetObjectsAtPoint({0.5f, 0.5f}, hits);
    EXPECT_EQ(hits, (std::vector<Handle<GameObject>>{high, low})) << "a hidden parent hides its child";
    // A miss must also clear the hits of the query before it, so the list can be reused between
    // calls.
    scene->GetObjectsAtPoint({5.0f, 5.0f}, hits);
    EXPECT_TRUE(hits.empty());
}

TEST_F(SceneLayersTest, MoveObjectsToLayerTable) {
    struct Case {
        int32_t moved;
        int32_t position;
        std::vector<int32_t> expected; // new layers of the objects formerly at 0..4
    };
    // The position is the place the moved object has afterwards, counted with the object itself
    // already lifted out. In the first row object 2 goes to 4, so 3 and 4 each drop by one to 2
    // and 3. Positions outside the range are clamped: 99 ends at 4 and -7 at 0.
    const Case cases[] = {
        {2, 4, {0, 1, 4, 2, 3}},
        {2, 0, {1, 2, 0, 3, 4}},
        {0, 2, {2, 0, 1, 3, 4}},
        {3, 99, {0, 1, 2, 4, 3}}, // past the end: inserted at the end
        {1, -7, {1, 0, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        // Empties the scene between cases so the layers 0 to 4 start afresh. The loop runs over a
        // copy because RemoveObject changes scene->objects, which would upset an iteration over
        // the set itself.
        for (const Handle<GameObject>& o : std::vector<Handle<GameObject>>(scene->objects.begin(), scene->objects.end()))
            scene->RemoveObject(o);
        std::vector<Handle<GameObject>> objects;
        for (int32_t i = 0; i < 5; ++i) objects.push_back(Add(i));
        scene->MoveObjectsToLayer({objects[c.moved]}, c.position);
        EXPECT_EQ(Layers(objects), c.expected) << "move " << c.moved << " to " << c.position;
    }
}

TEST_F(SceneLayersTest, MoveObjectsToLayerKeepsTheGroupTogetherAndSkipsUnsavedObjects) {
    std::vector<Handle<GameObject>> objects;
    for (int32_t i = 0; i < 5; ++i) objects.push_back(Add(i));
    Handle<GameObject> internal = Add(2, "__Handle");
    internal->saved = 0;
    // The placeholders keep their places: the group lands before the object
    // formerly at position + 1, directly in order.
    scene->MoveObjectsToLayer({objects[0], objects[1]}, 3);
    // Taking 0 and 1 out leaves 2, 3, 4. The group goes before the object formerly on 4, giving
    // the order 2, 3, 0, 1, 4, so objects 0 and 1 end on 2 and 3 in their old relative order.
    EXPECT_EQ(Layers(objects), (std::vector<int32_t>{2, 3, 0, 1, 4}));
    EXPECT_EQ(internal->layer, 2) << "unsaved objects keep their numbers";
    // An empty group has to leave the numbering as it is.
    scene->MoveObjectsToLayer({}, 0);
    EXPECT_EQ(Layers(objects), (std::vector<int32_t>{2, 3, 0, 1, 4}));
}

TEST_F(SceneLayersTest, SetObjectLayerShiftsTheOthersAndTheFolders) {
    std::vector<Handle<GameObject>> objects;
    for (int32_t i = 0; i < 7; ++i) objects.push_back(Add(i));
    scene->AddFolder("F", 3);
    Handle<StringObject> path = StringObject::Create(0, "Back");
    // Moving from 5 to 2 pushes up what lies on 2 to 4 by one, the folder on 3 included. Layers 0,
    // 1 and 6 are outside that range and stay.
    scene->SetObjectLayer(objects[5], 2, path);
    EXPECT_EQ(Layers(objects), (std::vector<int32_t>{0, 1, 3, 4, 5, 2, 6}));
    EXPECT_EQ(scene->GetFolderLayer(0), 4);
    EXPECT_STREQ(objects[5]->GetLayerPath()->CStr(), "Back");

    // The opposite direction: what lies on 3 to 5 moves down by one, which restores the starting
    // order.
    scene->SetObjectLayer(objects[5], 5, Handle<StringObject>());
    EXPECT_EQ(Layers(objects), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_STREQ(objects[5]->GetLayerPath()->CStr(), "") << "an invalid path empties it";

    // The object is already on layer 5, so the call changes nothing and the new path is not
    // applied. A path can therefore not be changed through this call without a change of layer.
    scene->SetObjectLayer(objects[5], 5, path);
    EXPECT_STREQ(objects[5]->GetLayerPath()->CStr(), "") << "same layer: the path stays";
    // No expectation follows; an empty object handle just has to be tolerated.
    scene->SetObjectLayer(Handle<GameObject>(), 1, path);
}

TEST_F(SceneLayersTest, FolderLookupsRefuseBadIndexes) {
    scene->AddFolder("Backgrounds", 0);
    EXPECT_STREQ(scene->GetFolderPath(0), "Backgrounds");
    // With one folder, index 0 is the valid one. Both sides of the range are tried, and the two
    // lookups report failure differently: a null path and a layer of -1.
    EXPECT_EQ(scene->GetFolderPath(-1), nullptr);
    EXPECT_EQ(scene->GetFolderPath(1), nullptr);
    EXPECT_EQ(scene->GetFolderLayer(-1), -1);
    EXPECT_EQ(scene->GetFolderLayer(1), -1);
}

TEST_F(SceneLayersTest, RowsDescribeSavedObjectsThenFolders) {
    RegisterTestTypes();
    Handle<GameObject> parent = Add(0, "Parent");
    Handle<GameObject> child = Make({}, 0.0f, {1.0f, 1.0f}, parent);
    child->SetName("Child");
    scene->AddObject(child);
    child->AddComponent<TestComponentA>();
    child->AddComponent<RenderImageComponent>();
    child->locked = 1;
    child->enabled = 0;
    Handle<GameObject> bounded = Add(2, "Bounded");
    GiveBounds(bounded);
    // Not saved, so it has to be missing from the rows: the four expected ones are three objects
    // and the folder.
    Add(3, "__Gizmo")->saved = 0;
    scene->AddFolder("Folder", 9);

    const SceneObjectRow* rows = nullptr;
    int32_t count = 0;
    scene->BuildLayerRows(&rows, &count);
    ASSERT_EQ(count, 4);
    EXPECT_STREQ(rows[0].name, "Parent");
    EXPECT_EQ(rows[0].parentId, 0u);
    // Neither a component nor bounds, which gives the plain kind 1.
    EXPECT_EQ(rows[0].iconKind, 1);
    EXPECT_STREQ(rows[1].name, "Child");
    EXPECT_EQ(rows[1].objectId, static_cast<uint64_t>(child.GetId()));
    EXPECT_EQ(rows[1].parentId, static_cast<uint64_t>(parent.GetId()));
    EXPECT_EQ(rows[1].iconKind, 2) << "the first recognised component decides";
    EXPECT_EQ(rows[1].locked, 1);
    EXPECT_EQ(rows[1].enabled, 0);
    EXPECT_EQ(rows[2].iconKind, 3) << "bounds without a recognised component";
    EXPECT_STREQ(rows[3].name, "Folder");
    // Compares the pointers, not the text: a folder row uses the same string for its name and its
    // path.
    EXPECT_EQ(rows[3].layerPath, rows[3].name);
    // Folders have no object id. All bits set marks such a row and cannot be confused with
    // parentId 0, which means an object without a parent.
    EXPECT_EQ(rows[3].objectId, ~uint64_t(0));
    EXPECT_EQ(rows[3].parentId, ~uint64_t(0));
    EXPECT_EQ(rows[3].layer, 9);

    // The same variables are filled again, now without the folder row: three saved objects remain.
    scene->BuildObjectRows(&rows, &count);
    EXPECT_EQ(count, 3);
}

TEST_F(SceneLayersTest, ChildListsWithEmptyPlacesArePickedListedAndRenumbered) {
    Handle<GameObject> parent = Add(0, "Parent");
    Handle<GameObject> child = NewObject<GameObject>(0);
    // Both directions of the link are set by hand, the child's parent and the parent's child list,
    // because a walk down the tree uses the list.
    child->parent = parent;
    parent->InsertChild(child, 3); // places 0 to 2 stay empty
    scene->AddObject(child);
    GiveBounds(child);
    std::vector<Handle<GameObject>> hits;
    scene->GetObjectsAtPoint({}, hits);
    // The parent has no bounds, so the child can be reached here just by getting past the three
    // empty places in the list.
    EXPECT_EQ(hits, std::vector<Handle<GameObject>>{child});
    scene->RenumberLayers();
    const SceneObjectRow* rows = nullptr;
    int32_t count = 0;
    scene->BuildObjectRows(&rows, &count);
    EXPECT_EQ(count, 2);
    // Removing the parent takes its child along, again across the empty places.
    scene->RemoveObject(parent);
    EXPECT_TRUE(scene->GetObjects().empty());
}

TEST_F(SceneLayersTest, FindersLookUpByUniqueId) {
    Handle<GameObject> a = Add(0);
    Handle<GameObject> zero = Add(1);
    zero->uniqueId = 0;
    SceneGameObjectFinder finder(scene);
    EXPECT_EQ(finder.Find(a->uniqueId), a);
    EXPECT_FALSE(finder.Find(0).IsValid()) << "id 0 finds nothing even when an object has it";
    EXPECT_FALSE(finder.Find(12345).IsValid());

    std::vector<Handle<GameObject>> batch;
    // The ids are given out of order, so the finder cannot rely on the order it receives. The last
    // one has its top bit set; compared as signed it would sort below 1 and a search could miss
    // it.
    for (uint64_t id : {5ull, 1ull, 9ull, 0x8000000000000001ull}) {
        Handle<GameObject> o = NewObject<GameObject>(0);
        o->uniqueId = id;
        batch.push_back(o);
    }
    ListGameObjectFinder list(batch);
    EXPECT_EQ(list.Find(9), batch[2]);
    EXPECT_EQ(list.Find(0x8000000000000001ull), batch[3]) << "compared unsigned";
    EXPECT_FALSE(list.Find(3).IsValid());

    // A repeated id finds the first given, also past an empty handle.
    Handle<GameObject> again = NewObject<GameObject>(0);
    again->uniqueId = 5;
    // Two objects carry id 5. The one given first must win, and the empty handle in front must
    // neither be read nor shift the result.
    std::vector<Handle<GameObject>> repeated = {Handle<GameObject>(), batch[0], again, batch[1]};
    ListGameObjectFinder first(repeated);
    EXPECT_EQ(first.Find(5), batch[0]);
    EXPECT_EQ(first.Find(1), batch[1]);

    // Growing ids, then one repeated and some out of order: every id finds
    // the first object given with it, before and after the order breaks.
    std::vector<Handle<GameObject>> many;
    // A hundred objects with the even ids 10 to 208. That leaves 11 as a gap between two entries
    // and 500 as an id past the last one.
    for (uint64_t id = 10; id < 210; id += 2) {
        many.push_back(NewObject<GameObject>(0));
        many.back()->uniqueId = id;
    }
    ListGameObjectFinder growing;
    for (const Handle<GameObject>& o : many) growing.Add(o);
    for (const Handle<GameObject>& o : many) EXPECT_EQ(growing.Find(o->uniqueId), o);
    EXPECT_FALSE(growing.Find(11).IsValid());
    EXPECT_FALSE(growing.Find(500).IsValid());
    Handle<GameObject> repeat = NewObject<GameObject>(0);
    repeat->uniqueId = 20;
    Handle<GameObject> lower = NewObject<GameObject>(0);
    lower->uniqueId = 3;
    // Id 20 already belongs to many[5], and 3 is below every id so far. The first must not replace
    // the older object; the second breaks the growing order and must still be found.
    growing.Add(repeat);
    growing.Add(lower);
    for (const Handle<GameObject>& o : many) EXPECT_EQ(growing.Find(o->uniqueId), o);
    EXPECT_EQ(growing.Find(3), lower);
}

TEST_F(SceneLayersTest, FocusManagerFollowsTheObjectByUniqueId) {
    Handle<FocusManager> focus = NewObject<FocusManager>(0);
    EXPECT_FALSE(focus->GetFocus().IsValid());
    Handle<GameObject> object = Add(0);
    focus->SetFocus(object);
    EXPECT_EQ(focus->GetFocus(), object);
    EXPECT_TRUE(focus->IsFocused(object));
    EXPECT_FALSE(focus->IsFocused(Handle<GameObject>()));
    // The test still holds a handle, so the object itself lives on. The focus is empty because the
    // id is looked up in the scene again on each request.
    scene->RemoveObject(object);
    EXPECT_FALSE(focus->GetFocus().IsValid()) << "gone from the scene";
    focus->SetFocus(Handle<GameObject>());
    EXPECT_EQ(focus->GetFocusedId(), 0u);
}

} // namespace
} // namespace PL

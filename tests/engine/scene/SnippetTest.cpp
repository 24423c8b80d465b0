/*
 * Checks how snippet content becomes instances in a scene and how those instances follow later
 * changes of that content. The fixture captures a small door hierarchy into a snippet, and
 * ReloadSnippet stands for a changed file by decoding an edited image of it. Most tests then place
 * copies with Instantiate, reload, and let the scene's SnippetProcessor, a direct RefreshInstances
 * or a scene switch bring the copies up to date. Instances are tied to their content by a
 * SnippetComponent holding the snippet and a sourceId, while every instance gets uniqueIds of its
 * own, so references and snapshot records have to be moved to the new ids whenever a copy is
 * rebuilt. Some tests also open a play-mode root, whose objects live in a separate pool.
 */
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "SceneFileSupport.h"
#include "SceneTestSupport.h"
#include "TestComponents.h"
#include "engine/core/Log.h"
#include "engine/core/StorageInterface.h"
#include "support/LogCapture.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/SnippetAsset.h"
#include "engine/scene/OutlineComponent.h"
#include "engine/scene/RenderBoundsComponent.h"
#include "engine/scene/SnippetComponent.h"
#include "engine/scene/SnippetProcessor.h"
#include "engine/scene/Snapshot.h"

namespace PL {
namespace {

// Runs of slashes shrink to one, and whatever follows ".snip" is cut off, so "Door.snip.bak" reads
// as "Door.snip". A path without that extension, or an empty one, comes back as it was.
TEST(SnippetComponentTest, PathsAreNormalised) {
    struct Case {
        const char* stored;
        const char* read;
    };
    const Case cases[] = {{"Snippets//Door.snip", "Snippets/Door.snip"},
                          {"a///b.snip", "a/b.snip"},
                          {"Door.snip.bak", "Door.snip"},
                          {"Door.snip", "Door.snip"},
                          {"Folder/Note.txt", "Folder/Note.txt"},
                          {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(SnippetComponent::NormalizePath(c.stored), c.read) << c.stored;
}

class SnippetTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // The snippet is registered in the editor's asset database under its path, which is how
        // links and log lines name it later.
        snippet = root->assetDatabase->FindOrAdd<SnippetAsset>("Snippets/Door.snip");
        // The snippet's own hierarchy: Door (layer 0) > Handle (1), Glass (2).
        Handle<GameObject> door = Loose("Door", {});
        door->layer = 0;
        Handle<GameObject> handle = Loose("Handle", {1.0f, 0.0f}, door);
        handle->layer = 1;
        Handle<GameObject> glass = Loose("Glass", {0.0f, 1.0f}, door);
        glass->layer = 2;
        // CaptureObject also links the captured objects to the snippet, with a sourceId for each,
        // so the later image already carries the ids by which copies are matched.
        snippet->CaptureObject(door);
        // An empty edit still sends the content through Decode, so every test starts from a
        // snippet read from bytes, as one from a file would be, and not from the live objects made
        // above.
        ReloadSnippet([](std::vector<Handle<GameObject>>&) {});
    }

    // An object that is in no scene.
    Handle<GameObject> Loose(const char* name, Vec2 position, const Handle<GameObject>& parent = Handle<GameObject>()) {
        Handle<GameObject> object = Make(position, 0.0f, {1.0f, 1.0f}, parent);
        object->SetName(name);
        return object;
    }

    // Changes the snippet's content as a reload of its file would: the same
    // objects (same source ids), edited, decoded from a new image.
    void ReloadSnippet(const std::function<void(std::vector<Handle<GameObject>>&)>& edit) {
        std::vector<Handle<GameObject>> objects;
        // The objects arrive parents first, so an edit finds Door at index 0, Handle at 1 and
        // Glass at 2. The first 0 keeps the stored ids; a paste passes 1 there to get new ones.
        ReadObjectsFromArchive(snippet->GetArchive(), objects, 0, 0);
        edit(objects);
        // Only the tree below the first object is written. An edit that takes a child out of that
        // tree therefore drops it from the snippet, even though the object is still in the list.
        std::vector<uint8_t> bytes = ImageOf(*WriteObjectTreeToArchive(objects.front()));
        // Decode is handed the buffer and nothing here frees it, so it gets a heap copy of its own
        // and not the vector's memory, which ends with this call.
        uint8_t* copy = new uint8_t[bytes.size()];
        std::memcpy(copy, bytes.data(), bytes.size());
        snippet->Decode(copy, static_cast<uint32_t>(bytes.size()));
    }

    // Looks at direct children only and returns the first with that name. Without a match the
    // handle is invalid, so callers that go on to use the child depend on the name being there.
    Handle<GameObject> Child(const Handle<GameObject>& parent, const char* name) {
        for (const Handle<GameObject>& child : parent->GetChildren())
            if (child.IsValid() && std::strcmp(child->GetName()->CStr(), name) == 0) return child;
        return Handle<GameObject>();
    }

    Handle<SnippetAsset> snippet;
};

TEST_F(SnippetTest, InstancesLandOnTopAndGetTheirOwnIds) {
    // Eight objects fill layers 0 to 7, so the next free layer is 8 and the snippet's own layers
    // 0, 1 and 2 become 8, 9 and 10.
    for (int32_t layer = 0; layer <= 7; ++layer) {
        Handle<GameObject> other = Loose("Other", {});
        other->layer = layer;
        scene->AddObject(other);
    }
    Handle<GameObject> first = snippet->Instantiate(scene);
    ASSERT_TRUE(first.IsValid());
    EXPECT_STREQ(first->GetName()->CStr(), "Door");
    EXPECT_FALSE(snippet->NeedsRefresh());
    EXPECT_EQ(first->layer, 8);
    EXPECT_EQ(Child(first, "Handle")->layer, 9);
    EXPECT_EQ(Child(first, "Glass")->layer, 10);

    Handle<GameObject> second = snippet->Instantiate(scene);
    // Two copies share no uniqueId, or a reference could not tell them apart. What they do share
    // is the sourceId, which names the object of the snippet that both were made from.
    EXPECT_NE(second->uniqueId, first->uniqueId);
    EXPECT_NE(Child(second, "Handle")->uniqueId, Child(first, "Handle")->uniqueId);
    EXPECT_EQ(Child(second, "Handle")->GetComponent<SnippetComponent>()->sourceId,
              Child(first, "Handle")->GetComponent<SnippetComponent>()->sourceId);
    EXPECT_EQ(second->GetComponent<SnippetComponent>()->snippet, snippet);
    // The second copy's lowest object lies above the first copy's highest, so copies do not
    // interleave.
    EXPECT_GT(second->layer, Child(first, "Glass")->layer);
    EXPECT_FALSE(snippet->Instantiate(Handle<Scene>()).IsValid());
}

// A snippet file holding an infinity or a NaN as its object's position,
// rotation or scale places an instance with that value finite (0 for a
// position or rotation, 1 for a scale), said in a log line naming it.
TEST_F(SnippetTest, NonFiniteTransformValuesInTheFileAreMadeFinite) {
    constexpr double kInf = std::numeric_limits<double>::infinity(), kNaN = std::numeric_limits<double>::quiet_NaN();
    // The five values differ from one another and are exact as floats, so each turns up once in
    // the image as a double and PatchDouble must report exactly one replacement.
    const double stored[5] = {1234.5, 2345.5, 345.25, 4.5, 5.5};
    // 1e300 is finite as a double but too large for a float, where it would become an infinity. It
    // has to be caught as well, and as a scale it ends up as 1.
    const double patched[5] = {kInf, kNaN, -kInf, kNaN, 1e300};
    const float finite[5] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f};
    Handle<GameObject> lamp = Loose("Lamp", {1234.5f, 2345.5f});
    lamp->SetLocalRotation(345.25f);
    lamp->SetLocalScale({4.5f, 5.5f});
    snippet->CaptureObject(lamp);
    uint8_t* image = nullptr;
    uint64_t size = 0;
    snippet->Encode(image, size, false);
    ASSERT_NE(image, nullptr);
    // The image is copied into a vector at once so that the encoder's buffer can be released
    // before any check in the loop can leave the test.
    const std::vector<uint8_t> written(image, image + size);
    FreeStorageBuffer(image);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Each round patches a fresh copy of the bytes as written, so exactly one of the five
        // values is bad at a time.
        std::vector<uint8_t> bytes = written;
        ASSERT_EQ(PatchDouble(bytes, stored[i], patched[i]), 1);
        uint8_t* copy = new uint8_t[bytes.size()];
        std::memcpy(copy, bytes.data(), bytes.size());
        test::LogCapture log;
        snippet->Decode(copy, static_cast<uint32_t>(bytes.size()));
        ASSERT_FALSE(snippet->HasLoadFailed());
        Handle<GameObject> placed = snippet->Instantiate(scene);
        ASSERT_TRUE(placed.IsValid());
        const float values[5] = {placed->GetLocalPosition().x, placed->GetLocalPosition().y,
                                 placed->GetLocalRotation(), placed->GetLocalScale().x, placed->GetLocalScale().y};
        // Only the patched value may change. For i = 1, y becomes 0 while x stays 1234.5 and the
        // rotation and both scales keep their stored values.
        for (int k = 0; k < 5; ++k) EXPECT_EQ(values[k], k == i ? finite[k] : static_cast<float>(stored[k])) << k;
        EXPECT_TRUE(test::LogCapture::Contains("Game object \"Lamp\"")) << "the log names the object";
    }
}

// Layers read from a snippet file may sit at the type's edge: the instance
// still lands on top, its objects in the snippet's order.
TEST_F(SnippetTest, LayersAtTheTypesEdgeStillLandOnTop) {
    // Handle and Glass take the two highest values an int32_t can hold. Adding even a small offset
    // to put them above the scene's objects would overflow, so they can't simply be shifted.
    ReloadSnippet([](std::vector<Handle<GameObject>>& objects) {
        for (const Handle<GameObject>& object : objects) {
            if (std::strcmp(object->GetName()->CStr(), "Handle") == 0) object->layer = INT32_MAX - 1;
            if (std::strcmp(object->GetName()->CStr(), "Glass") == 0) object->layer = INT32_MAX;
        }
    });
    Handle<GameObject> other = Loose("Other", {});
    scene->AddObject(other);
    Handle<GameObject> door = snippet->Instantiate(scene);
    ASSERT_TRUE(door.IsValid());
    EXPECT_EQ(other->layer, 0);
    // The other object holds layer 0, so the three objects of the instance fit into 1 to 3 with
    // the door lowest.
    EXPECT_EQ(door->layer, 1);
    EXPECT_GT(Child(door, "Handle")->layer, door->layer);
    EXPECT_GT(Child(door, "Glass")->layer, door->layer);
    EXPECT_LE(Child(door, "Glass")->layer, 3) << "renumbered into the scene's range";
}

TEST_F(SnippetTest, RefreshReplacesInstancesInPlaceAndRetargetsReferencesAndSnapshots) {
    Handle<GameObject> holder = Loose("Holder", {50.0f, 0.0f});
    scene->AddObject(holder);
    // This child is there so that the door's index 0 below holder means something: a replacement
    // merely appended would end up at index 1.
    Handle<GameObject> other = Loose("First child", {}, holder);
    scene->AddObject(other);
    Handle<GameObject> door = snippet->Instantiate(scene);
    // The parent is set first because the world position is worked out against it: below holder at
    // x 50, a world x of 70 is a local 20. Holder is neither turned nor scaled, so the local
    // rotation and scale set here are also the world values compared after the refresh.
    door->SetParent(holder, 0);
    door->SetWorldPosition({70.0f, 30.0f});
    door->SetLocalRotation(15.0f);
    door->SetLocalScale({2.0f, 3.0f});
    const int32_t doorLayer = door->layer;
    const uint64_t oldHandle = Child(door, "Handle")->uniqueId;
    Handle<GameObject> button = Loose("Button", {});
    scene->AddObject(button);
    Handle<OutlineComponent> target = button->AddComponent<OutlineComponent>();
    // The reference holds the old Handle's uniqueId. The rebuilt Handle has another id, so the
    // refresh must rewrite this value or the outline would point at an object that is gone.
    target->imageObject->SetValue(oldHandle);
    // Taken while the old instance is in the scene, so the snapshot holds records under its ids.
    scene->AddSnapshot();

    ReloadSnippet([](std::vector<Handle<GameObject>>& objects) {
        objects[1]->SetName("Handle"); // unchanged
        objects[2]->SetName("Pane");   // renamed glass
    });
    EXPECT_TRUE(snippet->NeedsRefresh());
    // Process finds the snippet marked by the reload, rebuilds its instances and clears the mark.
    scene->snippetProcessor->Process();
    EXPECT_FALSE(snippet->NeedsRefresh());

    // The handle still keeps the old object alive for this test, so being gone is judged by the
    // scene's set and not by the handle's validity.
    EXPECT_EQ(scene->GetObjects().count(door), 0u) << "the old instance is gone";
    ASSERT_EQ(holder->GetChildren().size(), 2u);
    Handle<GameObject> fresh = holder->GetChildren()[0];
    ASSERT_TRUE(fresh.IsValid());
    EXPECT_STREQ(fresh->GetName()->CStr(), "Door") << "at the old child position";
    ExpectNear(fresh->GetWorldPosition(), {70.0f, 30.0f}, 1e-3f, "world position");
    EXPECT_NEAR(fresh->GetWorldRotation(), 15.0f, 1e-3f);
    ExpectNear(fresh->GetWorldScale(), {2.0f, 3.0f}, 1e-4f, "world scale");
    ASSERT_TRUE(Child(fresh, "Pane").IsValid()) << "built from the new content";
    Handle<GameObject> newHandle = Child(fresh, "Handle");
    EXPECT_NE(newHandle->uniqueId, oldHandle);
    EXPECT_EQ(target->imageObject->GetValue(), newHandle->uniqueId) << "the reference follows the replacement";
    // A lookup without a record returns uniqueId 0, so getting the asked id back proves there is a
    // record under the new id. The next check shows that the old key was not left behind.
    EXPECT_EQ(scene->GetSnapshot(0)->GetObjectState(newHandle->uniqueId).uniqueId, newHandle->uniqueId)
        << "snapshot records are re-keyed too";
    EXPECT_EQ(scene->GetSnapshot(0)->GetObjectState(oldHandle).uniqueId, 0u);
    EXPECT_LE(doorLayer, static_cast<int32_t>(scene->GetObjectCount()));
}

TEST_F(SnippetTest, ObjectsMissingFromTheNewContentDisappear) {
    Handle<GameObject> door = snippet->Instantiate(scene);
    ReloadSnippet([](std::vector<Handle<GameObject>>& objects) {
        objects[0]->RemoveChild(objects[2]); // the glass is no longer in the snippet
    });
    const int32_t before = scene->GetObjectCount();
    scene->snippetProcessor->Process();
    // The door and its handle remain, so the scene loses just the glass.
    EXPECT_EQ(scene->GetObjectCount(), before - 1);
}

TEST_F(SnippetTest, OneRefreshPerChangedSnippetAndNestedObjectsGoWithTheirRoot) {
    for (int i = 0; i < 3; ++i) snippet->Instantiate(scene);
    // Three copies of three objects make nine. If children were handled as instances in their own
    // right as well as with their root, the count would not hold.
    const int32_t count = scene->GetObjectCount();
    ReloadSnippet([](std::vector<Handle<GameObject>>&) {});
    scene->snippetProcessor->Process();
    EXPECT_EQ(scene->GetObjectCount(), count) << "each instance rebuilt once, its children with it";
    std::vector<Handle<GameObject>> roots;
    scene->GetRootObjects(roots);
    EXPECT_EQ(roots.size(), 3u);
    const uint64_t id = roots[0]->uniqueId;
    // No reload came in between, so the second pass has to leave the very same object under the
    // same id.
    scene->snippetProcessor->Process();
    EXPECT_EQ(scene->FindObjectById(id), roots[0]) << "nothing changed: nothing rebuilt";
}

TEST_F(SnippetTest, AnInstanceInsideAnotherSnippetIsRefreshedWithItsOwnSnippet) {
    Handle<SnippetAsset> house = root->assetDatabase->FindOrAdd<SnippetAsset>("Snippets/House.snip");
    Handle<GameObject> top = Loose("House", {});
    // An instance can only be made in a scene, so the door is placed, taken out again and hung
    // below the loose top. This way the house captures a door that is still linked to its own
    // snippet.
    Handle<GameObject> door = snippet->Instantiate(scene);
    scene->RemoveObject(door);
    door->SetParent(top, -1);
    house->CaptureObject(top);

    Handle<GameObject> placed = house->Instantiate(scene);
    ASSERT_TRUE(placed.IsValid());
    // Only the door's content changes. The house is not reloaded, so its top object has to survive
    // while the door within it is replaced.
    ReloadSnippet([](std::vector<Handle<GameObject>>& objects) { objects[2]->SetName("Pane"); });
    scene->snippetProcessor->Process();
    EXPECT_EQ(scene->GetObjects().count(placed), 1u) << "the house did not change";
    // Looked up again by name because the refresh replaced the object that was the door before.
    Handle<GameObject> newDoor = Child(placed, "Door");
    ASSERT_TRUE(newDoor.IsValid());
    EXPECT_TRUE(Child(newDoor, "Pane").IsValid()) << "the door inside was rebuilt from its own snippet";
    EXPECT_EQ(Child(newDoor, "Handle")->GetParent(), newDoor);
}

TEST_F(SnippetTest, SwitchingToASceneRefreshesItsInstancesOnce) {
    Handle<GameObject> door = snippet->Instantiate(scene);
    const uint64_t id = door->uniqueId;
    ReloadSnippet([](std::vector<Handle<GameObject>>& objects) { objects[1]->SetName("Knob"); });
    // Setting the current asset again goes through a full scene switch. Process is not called
    // here, so the switch itself has to refresh the instances.
    root->sceneManager->SetScene(root->sceneManager->GetCurrentAsset());
    EXPECT_FALSE(scene->FindObjectById(id).IsValid());
    std::vector<Handle<GameObject>> roots;
    scene->GetRootObjects(roots);
    // One root shows that the old door was replaced and that the refresh did not add a second one
    // beside it.
    EXPECT_EQ(roots.size(), 1u);
}

// A copy that holds its snippet's content already is left as it is by a
// refresh, whether a scene switch or the snippet read again asks for it: its
// objects and their places in the scene's order (the Tools pane's, the next
// save's) stay. A changed snippet still rebuilds it.
TEST_F(SnippetTest, ARefreshLeavesACopyHoldingItsSnippetsContentInItsPlace) {
    const struct {
        const char* how;
        bool switchScene; // else the snippet's file read again
        bool changed;     // the snippet's Handle renamed
    } rows[] = {{"scene switch, same snippet", true, false},
                {"scene switch, changed snippet", true, true},
                {"snippet read again, same", false, false},
                {"snippet read again, changed", false, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        // The objects are copied out first because RemoveObject changes the set that would
        // otherwise be iterated.
        const std::vector<Handle<GameObject>> old(scene->GetObjects().begin(), scene->GetObjects().end());
        for (const Handle<GameObject>& object : old) scene->RemoveObject(object);
        // The snippet as it was made, the copies placed from it.
        ReloadSnippet([](std::vector<Handle<GameObject>>& objects) { objects[1]->SetName("Handle"); });
        Handle<GameObject> first = snippet->Instantiate(scene);
        Handle<GameObject> between = Loose("Between", {});
        // Plain objects between and after the copies make the order matter. A copy that was
        // removed and added again without need would move behind them and fail the comparison.
        scene->AddObject(between);
        Handle<GameObject> second = snippet->Instantiate(scene);
        Handle<GameObject> last = Loose("Last", {});
        scene->AddObject(last);
        const std::vector<Handle<GameObject>> before(scene->GetObjects().begin(), scene->GetObjects().end());

        ReloadSnippet([&](std::vector<Handle<GameObject>>& objects) {
            // Even with no edit the snippet is decoded anew, so the refresh is asked for in every
            // row and has to compare contents to see that nothing differs.
            if (row.changed) objects[1]->SetName("Knob");
        });
        if (row.switchScene) root->sceneManager->SetScene(root->sceneManager->GetCurrentAsset());
        else scene->snippetProcessor->Process();
        EXPECT_FALSE(snippet->NeedsRefresh());

        const std::vector<Handle<GameObject>> after(scene->GetObjects().begin(), scene->GetObjects().end());
        ASSERT_EQ(after.size(), before.size());
        if (!row.changed) {
            EXPECT_TRUE(after == before) << "the same objects in the same order";
            continue;
        }
        // The old copies are held by first and second, so their children can still be looked up
        // and checked against the scene's set.
        for (const Handle<GameObject>& copy : {first, second}) {
            EXPECT_EQ(scene->GetObjects().count(copy), 0u) << "rebuilt";
            EXPECT_EQ(scene->GetObjects().count(Child(copy, "Handle")), 0u);
        }
        std::vector<Handle<GameObject>> roots;
        scene->GetRootObjects(roots);
        // The four are two doors, Between and Last. Both doors must have a Knob, which rules out
        // that one copy was refreshed and the other missed.
        ASSERT_EQ(roots.size(), 4u);
        int32_t knobs = 0;
        for (const Handle<GameObject>& top : roots) knobs += Child(top, "Knob").IsValid() ? 1 : 0;
        EXPECT_EQ(knobs, 2) << "both copies follow their snippet";
    }
}

// A refresh tells of the instances that held other content than their
// snippet. What it keeps is no difference: the top object's place, rotation
// and scale, its parent, every layer, and the references into the copy,
// from outside or between its own objects (each copy has ids of its own).
TEST_F(SnippetTest, ARefreshTellsOfTheInstancesWhoseContentDiffered) {
    ReloadSnippet([](std::vector<Handle<GameObject>>& objects) {
        // The door gets a reference to its own Handle. In each copy that reference holds a
        // different uniqueId, so comparing raw ids would make every untouched copy look changed.
        objects[0]->AddComponent<OutlineComponent>()->imageObject->SetValue(objects[1]->uniqueId);
    });
    Handle<GameObject> holder = Loose("Holder", {30.0f, 0.0f});
    scene->AddObject(holder);
    const struct {
        const char* name;
        std::function<void(const Handle<GameObject>& door)> change;
        bool differs;
    } rows[] = {
        {"as placed", [](const Handle<GameObject>&) {}, false},
        {"moved, turned, scaled and layered",
         [this](const Handle<GameObject>& door) {
             door->SetWorldPosition({40.0f, -10.0f});
             door->SetLocalRotation(20.0f);
             door->SetLocalScale({2.0f, -1.0f});
             SetLayerStamped(*door, door->layer + 7);
             SetLayerStamped(*Child(door, "Glass"), 0);
         },
         false},
        {"put under another object",
         [&holder](const Handle<GameObject>& door) { door->SetParent(holder, 0); }, false},
        {"aimed at from outside",
         [this](const Handle<GameObject>& door) {
             Handle<GameObject> button = Loose("Button", {});
             scene->AddObject(button);
             button->AddComponent<OutlineComponent>()->imageObject->SetValue(Child(door, "Handle")->uniqueId);
         },
         false},
        {"given the editor's bounds component",
         [](const Handle<GameObject>& door) { door->AddComponent<RenderBoundsComponent>(); }, false},
        {"a child renamed", [this](const Handle<GameObject>& door) { Child(door, "Glass")->SetName("Pane"); },
         true},
        {"a child moved",
         [this](const Handle<GameObject>& door) { Child(door, "Handle")->SetLocalPosition({5.0f, 5.0f}); },
         true},
        {"the top renamed", [](const Handle<GameObject>& door) { door->SetName("Gate"); }, true},
        {"a component added",
         [this](const Handle<GameObject>& door) { Child(door, "Handle")->AddComponent<OutlineComponent>(); },
         true},
        {"its own reference aimed elsewhere",
         [this](const Handle<GameObject>& door) {
             // The reference stays within the copy but moves from Handle to Glass. That is a real
             // difference, unlike the different ids each copy has for the same target.
             door->GetComponent<OutlineComponent>()->imageObject->SetValue(Child(door, "Glass")->uniqueId);
         },
         true},
        {"a child of its own",
         [this](const Handle<GameObject>& door) { scene->AddObject(Loose("Extra", {}, door)); }, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The instances of earlier rows are as their snippet by now.
        Handle<GameObject> door = snippet->Instantiate(scene);
        ASSERT_TRUE(door.IsValid());
        row.change(door);
        // Read before the refresh because a differing door is replaced by it. In the row that
        // renames the top, the report has to say "Gate", the name the copy had, and not the
        // snippet's "Door".
        const std::string name = door->GetName()->Str();
        std::vector<RebuiltCopy> differed;
        snippet->RefreshInstances(scene, Handle<GameObject>(), &differed);
        // The list covers all instances in the scene, including those left by earlier rows. A
        // count of exactly 0 or 1 therefore also shows that a rebuilt copy is not reported a
        // second time.
        ASSERT_EQ(differed.size(), row.differs ? 1u : 0u);
        if (!row.differs) continue;
        EXPECT_EQ(differed[0].name, name);
        EXPECT_EQ(differed[0].snippet, "Snippets/Door.snip");
    }
}

// Only the editor keeps them, for the author. A copy holding objects an
// earlier rebuild of the same pass made is not the scene's to tell of: here
// the door inside the house is rebuilt first, from a door changed since the
// house was saved, and the house's own rebuild finds that door in it.
TEST_F(SnippetTest, SwitchingToASceneKeepsTheCopiesItRebuiltInTheEditorOnly) {
    Handle<SnippetAsset> house = root->assetDatabase->FindOrAdd<SnippetAsset>("Snippets/House.snip");
    Handle<GameObject> top = Loose("House", {});
    scene->AddObject(top);
    // The door is placed in the scene and then hung below the house, so the capture that follows
    // stores it in the house with its link to the door snippet.
    snippet->Instantiate(scene)->SetParent(top, -1);
    house->CaptureObject(top);
    ReloadSnippet([](std::vector<Handle<GameObject>>& objects) { objects[2]->SetName("Pane"); });
    root->sceneManager->SetScene(root->sceneManager->GetCurrentAsset());
    // Both the house and the door inside it are out of step with their snippets after the reload,
    // yet only the door is listed.
    ASSERT_EQ(scene->rebuiltCopies.size(), 1u);
    EXPECT_EQ(scene->rebuiltCopies[0].name, "Door");
    EXPECT_EQ(scene->rebuiltCopies[0].snippet, "Snippets/Door.snip");

    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    Handle<SceneAsset> asset = NewObject<SceneAsset>(play->GetPool());
    // Decoding no bytes still leaves the asset with an empty scene, which is all that is needed to
    // place an instance.
    asset->Decode(nullptr, 0);
    play->sceneManager->SetScene(asset);
    Handle<GameObject> played = snippet->Instantiate(asset->GetScene());
    // The copy is made to differ on purpose. Without this, an empty list would only show that
    // there was nothing to report.
    Child(played, "Pane")->SetName("Glass");
    play->sceneManager->SetScene(asset);
    EXPECT_TRUE(asset->GetScene()->rebuiltCopies.empty()) << "a game follows its snippets silently";
    // The handles to play-mode objects are released before the root of their pool is unregistered.
    played.Reset();
    asset.Reset();
    UnregisterAppRoot(play->GetPool());
}

TEST_F(SnippetTest, ADamagedSnippetFileLeavesEveryInstanceAlone) {
    // The damaged image may log errors, so both callbacks are swapped for ones that do nothing.
    // They are global, which is why the test's last line has to put the defaults back.
    SetLogCallbacks([](const char*) {}, [](const char*) {});
    Handle<GameObject> a = snippet->Instantiate(scene);
    Handle<GameObject> b = snippet->Instantiate(scene);
    uint8_t* image = nullptr;
    uint64_t size = 0;
    snippet->Encode(image, size, false);
    // Makes sure that half of the image is still a real piece of a file and not next to nothing.
    ASSERT_GT(size, 40u);
    uint8_t* truncated = new uint8_t[size / 2];
    std::memcpy(truncated, image, size / 2);
    FreeBytes(image);
    snippet->Decode(truncated, static_cast<uint32_t>(size / 2));
    EXPECT_FALSE(snippet->IsLoaded());
    EXPECT_TRUE(snippet->HasLoadFailed());
    // The refresh has no content to build from here. Removing the old instances first would lose
    // them, so both copies and their children must stay.
    scene->snippetProcessor->Process();
    EXPECT_EQ(scene->GetObjects().count(a), 1u);
    EXPECT_EQ(scene->GetObjects().count(b), 1u);
    EXPECT_EQ(a->GetChildren().size(), 2u);
    // A snippet whose load failed gives an invalid handle and not a partly built object.
    EXPECT_FALSE(snippet->Instantiate(scene).IsValid());
    SnippetProcessor::SnippetSet set;
    scene->snippetProcessor->CollectSnippets(set);
    EXPECT_EQ(set.size(), 1u) << "a snippet that is not loaded stays in the set";
    SetLogCallbacks(nullptr, nullptr);
}

TEST_F(SnippetTest, ASnippetWithoutObjectsLeavesItsInstancesAlone) {
    Handle<GameObject> door = snippet->Instantiate(scene);
    Handle<Archive> empty = NewObject<Archive>(0);
    // The archive is well formed but has a single chunk that is no object, so the load succeeds,
    // unlike that of a damaged file. Replacing instances by this content would delete them, so the
    // refresh has to treat having no objects as a reason to keep what is there.
    ChunkBuilder(empty).Value(FourCC("NOTE"), -1, int32_t{1});
    std::vector<uint8_t> bytes = ImageOf(*empty);
    uint8_t* copy = new uint8_t[bytes.size()];
    std::memcpy(copy, bytes.data(), bytes.size());
    snippet->Decode(copy, static_cast<uint32_t>(bytes.size()));
    EXPECT_TRUE(snippet->IsLoaded());
    scene->snippetProcessor->Process();
    EXPECT_EQ(scene->GetObjects().count(door), 1u);
}

TEST_F(SnippetTest, ARefreshDoesNotReplayAPastesMappings) {
    snippet->Instantiate(scene);
    Handle<GameObject> x = Loose("X", {});
    scene->AddObject(x);
    Handle<GameObject> button = Loose("Button", {});
    scene->AddObject(button);
    Handle<OutlineComponent> target = button->AddComponent<OutlineComponent>();
    target->imageObject->SetValue(x->uniqueId);
    // Paste: X copied and read back with new ids, its pairs merged into the
    // scene's monitor.
    std::vector<Handle<GameObject>> pasted;
    // The 1 asks for new ids. The pair of X's id and its copy's id is then in the reference
    // monitor's map, and the check below makes sure it is still there when the refresh runs.
    ReadObjectsFromArchive(WriteObjectsToArchive({x}, 0), pasted, 1, 0);
    ASSERT_EQ(pasted.size(), 1u);
    for (const Handle<GameObject>& o : pasted) scene->AddObject(o);
    ASSERT_NE(pasted[0]->uniqueId, x->uniqueId);
    EXPECT_TRUE(root->sceneManager->GetReferenceMonitor()->GetIdMap().Contains(x->uniqueId));

    ReloadSnippet([](std::vector<Handle<GameObject>>&) {});
    scene->snippetProcessor->Process();
    // The refresh retargets references through id pairs as well. If it used the paste's leftover
    // pair too, the button would jump from X to the pasted copy, although neither belongs to a
    // snippet.
    EXPECT_EQ(target->imageObject->GetValue(), x->uniqueId) << "the button still targets X";
}

TEST_F(SnippetTest, PlayRootRefreshBuildsInTheScenesOwnPool) {
    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    Handle<SceneAsset> asset = NewObject<SceneAsset>(play->GetPool());
    asset->Decode(nullptr, 0);
    play->sceneManager->SetScene(asset);
    Handle<Scene> playScene = asset->GetScene();
    // The snippet belongs to the editor's root while the scene belongs to the play root. Instances
    // have to be created in the scene's pool, both when first placed and when rebuilt.
    Handle<GameObject> door = snippet->Instantiate(playScene);
    ASSERT_TRUE(door.IsValid());
    EXPECT_EQ(door->GetPool(), play->GetPool());
    ReloadSnippet([](std::vector<Handle<GameObject>>& objects) { objects[1]->SetName("Knob"); });
    // Called directly on the play scene. The changed name makes the content differ, so the door is
    // really rebuilt and the pool of the new object can be checked.
    snippet->RefreshInstances(playScene);
    std::vector<Handle<GameObject>> roots;
    playScene->GetRootObjects(roots);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_NE(roots[0], door);
    EXPECT_EQ(roots[0]->GetPool(), play->GetPool());
    // Every handle into the play pool is dropped before its root is unregistered, including those
    // held by the vector.
    roots.clear();
    door.Reset();
    playScene.Reset();
    asset.Reset();
    UnregisterAppRoot(play->GetPool());
}

TEST_F(SnippetTest, CaptureKeepsLinksToOtherSnippets) {
    Handle<SnippetAsset> other = root->assetDatabase->FindOrAdd<SnippetAsset>("Snippets/Other.snip");
    Handle<GameObject> top = Loose("Top", {});
    Handle<GameObject> inner = Loose("Inner", {}, top);
    Handle<SnippetComponent> foreign = inner->AddComponent<SnippetComponent>();
    foreign->snippet = snippet;
    // A sourceId set by hand that matches no object here, so a capture that rewrote the foreign
    // link would show.
    foreign->sourceId = 99;
    Handle<GameObject> leaf = Loose("Leaf", {}, inner);
    other->CaptureObject(top);
    EXPECT_EQ(inner->GetComponent<SnippetComponent>(), foreign);
    EXPECT_EQ(foreign->sourceId, 99u);
    // The leaf has no link of its own, so it is linked to the snippet being captured even though
    // its parent belongs to another one.
    EXPECT_EQ(leaf->GetComponent<SnippetComponent>()->snippet, other);
    EXPECT_EQ(top->GetComponent<SnippetComponent>()->sourceId, top->uniqueId);
    // Capturing alone makes the snippet loaded; no Decode is needed before it can be used.
    EXPECT_TRUE(other->IsLoaded());
}

TEST_F(SnippetTest, EndToEndReferencesAndSnapshotsFollowTheLiveInstance) {
    TempDir dir;
    // The snippet is stored under a path with a folder in it, and that folder has to exist before
    // the file is written.
    ASSERT_EQ(std::system(("mkdir -p '" + dir.Path() + "/Snippets'").c_str()), 0);
    root->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
    uint8_t* image = nullptr;
    uint64_t size = 0;
    snippet->Encode(image, size, false);
    // Written to disk because the scene opened below finds its snippet through the database's base
    // folder.
    ASSERT_TRUE(WriteBytes(dir / "Snippets/Door.snip", image, size));
    FreeBytes(image);

    // The scene file: instance R > C, a button aiming at both, a snapshot of R.
    Handle<GameObject> r = snippet->Instantiate(scene);
    r->SetWorldPosition({10.0f, 10.0f});
    Handle<GameObject> button = Loose("Button", {});
    scene->AddObject(button);
    // The order matters to the check: component 0 aims at the door itself and component 1 at its
    // Handle.
    button->AddComponent<OutlineComponent>()->imageObject->SetValue(r->uniqueId);
    button->AddComponent<OutlineComponent>()->imageObject->SetValue(Child(r, "Handle")->uniqueId);
    scene->AddSnapshot();
    // Moved after the snapshot was taken, so the file holds the door at 99 and the snapshot holds
    // it at 10.
    r->SetWorldPosition({99.0f, 99.0f});
    const std::vector<uint8_t> file = ImageOf(*scene->Write(false));
    ASSERT_TRUE(WriteBytes(dir / "Level.pls", file.data(), file.size()));
    r.Reset();
    button.Reset();
    snippet.Reset();

    // Run after each way of opening the scene. It finds the objects by name because a refresh on
    // opening may have given the instance new ids, and those are the ids that references and
    // records must agree with.
    auto check = [&](const char* when) {
        Handle<Scene> live = root->sceneManager->GetCurrentScene();
        ASSERT_TRUE(live.IsValid()) << when;
        Handle<GameObject> liveR, liveButton;
        for (const Handle<GameObject>& o : live->objects) {
            if (std::strcmp(o->GetName()->CStr(), "Door") == 0) liveR = o;
            if (std::strcmp(o->GetName()->CStr(), "Button") == 0) liveButton = o;
        }
        ASSERT_TRUE(liveR.IsValid() && liveButton.IsValid()) << when;
        Handle<GameObject> liveC = Child(liveR, "Handle");
        ASSERT_EQ(liveButton->GetComponentCount(), 2) << when;
        auto targetOf = [&](int32_t i) {
            auto* outline = dynamic_cast<OutlineComponent*>(liveButton->GetComponentAt(i).Get());
            return GameObjectReference::GetTargetId(outline->imageObject, live->GetPool());
        };
        EXPECT_EQ(targetOf(0), liveR.GetId()) << when;
        EXPECT_EQ(targetOf(1), liveC.GetId()) << when;
        // The door is first moved to a third place, so reaching 10 again can only come from the
        // snapshot. A record still keyed by an id from the file would match no live object and
        // leave the door at 50.
        liveR->SetWorldPosition({50.0f, 50.0f});
        live->ApplySnapshot(0);
        ExpectNear(liveR->GetWorldPosition(), {10.0f, 10.0f}, 1e-3f, when);
    };

    ASSERT_TRUE(Load_scene("Level.pls"));
    check("opened");
    // Nothing here writes this scene. It only has to open so that the level is left and then
    // opened anew.
    ASSERT_TRUE(Load_scene("Other.pls"));
    ASSERT_TRUE(Load_scene("Level.pls"));
    check("switched back");
    // This saves the scene as it is after the refreshes, so the last check covers ids written from
    // a live instance and not just those of the first file.
    ASSERT_TRUE(root->assetDatabase->Save(Handle<Asset>(root->sceneManager->GetCurrentAsset())));
    ASSERT_TRUE(Load_scene("Other.pls"));
    ASSERT_TRUE(Load_scene("Level.pls"));
    check("saved and reopened");
}

// Snippet files the editor would not write but a hand or another tool might,
// each reloaded as the folder watch reloads a file it sees saved: the scene
// keeps the objects it had, however often.
TEST_F(SnippetTest, ReloadingASnippetWhoseObjectsLinkToItNeverMultipliesThem) {
    Handle<SnippetAsset> other = root->assetDatabase->FindOrAdd<SnippetAsset>("Snippets/Knob.snip");
    other->CaptureObject(Loose("Knob", {}));
    auto linked = [&](const char* name, const Handle<SnippetAsset>& to, const Handle<GameObject>& parent) {
        Handle<GameObject> object = Loose(name, {}, parent);
        // An invalid snippet handle makes a plain object without a link, as the shape with an
        // unlinked top needs. Otherwise the object links to the given snippet with its own id as
        // sourceId.
        if (to.IsValid()) {
            Handle<SnippetComponent> link = object->AddComponent<SnippetComponent>();
            link->snippet = to;
            link->sourceId = object->uniqueId;
        }
        return object;
    };
    const Handle<SnippetAsset> none;
    struct Case {
        const char* shape;
        std::function<std::vector<Handle<GameObject>>()> make;
        // The number of objects in the shape, expected after the first placement and again after
        // every reload.
        size_t objects;
    };
    const Case cases[] = {
        {"two top objects, each linked to the file",
         [&] { return std::vector<Handle<GameObject>>{linked("A", snippet, {}), linked("B", snippet, {})}; }, 2},
        {"a top object without a link over one linked to the file",
         [&] {
             Handle<GameObject> top = linked("Top", none, {});
             linked("Inner", snippet, top);
             return std::vector<Handle<GameObject>>{top};
         },
         2},
        {"a link to the file below a link to another snippet",
         [&] {
             Handle<GameObject> top = linked("Top", snippet, {});
             Handle<GameObject> knob = linked("Knob", other, top);
             linked("Inner", snippet, knob);
             return std::vector<Handle<GameObject>>{top};
         },
         3},
        {"a top object of another snippet over one linked to the file",
         [&] {
             Handle<GameObject> knob = linked("Knob", other, {});
             linked("Inner", snippet, knob);
             return std::vector<Handle<GameObject>>{knob};
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        // Writes all the top objects given, where ReloadSnippet would keep only the first tree.
        // The shape with two tops depends on this.
        std::vector<uint8_t> bytes = ImageOf(*WriteObjectsToArchive(c.make(), 0));
        for (Handle<GameObject> object : std::vector<Handle<GameObject>>(scene->objects.begin(), scene->objects.end()))
            scene->RemoveObject(object);
        auto decode = [&] {
            // The same bytes are decoded many times, so each Decode gets a buffer of its own.
            uint8_t* copy = new uint8_t[bytes.size()];
            std::memcpy(copy, bytes.data(), bytes.size());
            snippet->Decode(copy, static_cast<uint32_t>(bytes.size()));
        };
        decode();
        ASSERT_TRUE(snippet->IsLoaded());
        snippet->Instantiate(scene);
        EXPECT_EQ(scene->GetObjectCount(), static_cast<int32_t>(c.objects));
        // The hazard is a refresh that takes each linked object for an instance and puts the whole
        // content in its place. With two such objects, 2 would become 4, then 8, and after eight
        // reloads 512, so the loop stops at the first wrong count.
        for (int reload = 1; reload <= 8; ++reload) {
            decode();
            scene->snippetProcessor->Process();
            if (scene->GetObjectCount() != static_cast<int32_t>(c.objects)) {
                ADD_FAILURE() << scene->GetObjectCount() << " objects after reload " << reload;
                break;
            }
        }
    }
}

TEST_F(SnippetTest, ACycleThroughAnotherSnippetIsRefusedAtLoadAndNamed) {
    // Log callbacks are plain function pointers, so their lambdas can't capture a local and the
    // list has to be static. It is cleared because it would outlive a repeated run of the test.
    static std::vector<std::string> logged;
    logged.clear();
    SetLogCallbacks([](const char* text) { logged.push_back(text); }, [](const char* text) { logged.push_back(text); });
    auto decode = [](const Handle<SnippetAsset>& asset, const Handle<GameObject>& top) {
        std::vector<uint8_t> bytes = ImageOf(*WriteObjectTreeToArchive(top));
        uint8_t* copy = new uint8_t[bytes.size()];
        std::memcpy(copy, bytes.data(), bytes.size());
        asset->Decode(copy, static_cast<uint32_t>(bytes.size()));
    };
    // The knob holds a door; the door is placed in the scene.
    Handle<SnippetAsset> knob = root->assetDatabase->FindOrAdd<SnippetAsset>("Snippets/Knob.snip");
    Handle<GameObject> knobTop = Loose("Knob", {});
    // Again a door placed only to be taken out and hung below the knob, which gives the knob a
    // link to the door's snippet.
    Handle<GameObject> inner = snippet->Instantiate(scene);
    scene->RemoveObject(inner);
    inner->SetParent(knobTop, -1);
    knob->CaptureObject(knobTop);
    decode(knob, knobTop);
    ASSERT_TRUE(knob->IsLoaded()) << "a door inside a knob is no cycle";
    // The list of linked snippets is what ties one file to the next. The knob names the door here,
    // and so far the door names no one else.
    EXPECT_EQ(knob->GetLinkedSnippets(), std::vector<std::string>{"Snippets/Door.snip"});
    Handle<GameObject> door = snippet->Instantiate(scene);
    const int32_t count = scene->GetObjectCount();

    // The door's file, saved again with a knob inside it: door, knob, door ...
    Handle<GameObject> doorTop = Loose("Door", {});
    Handle<GameObject> placedKnob = knob->Instantiate(scene);
    scene->RemoveObject(placedKnob);
    placedKnob->SetParent(doorTop, -1);
    // This top is not captured, so its link to the door snippet is added by hand, as it would
    // stand in a saved file.
    Handle<SnippetComponent> own = doorTop->AddComponent<SnippetComponent>();
    own->snippet = snippet;
    own->sourceId = doorTop->uniqueId;
    // Drops what earlier steps logged, so the line looked for can only come from the decode that
    // follows.
    logged.clear();
    // The door now holds a knob, whose snippet links back to the door. Building either would never
    // end, so the load must fail and the log must spell out the whole path from door to knob to
    // door.
    decode(snippet, doorTop);
    EXPECT_FALSE(snippet->IsLoaded());
    EXPECT_TRUE(snippet->HasLoadFailed());
    const bool named = std::any_of(logged.begin(), logged.end(), [](const std::string& line) {
        return line.find("Snippets/Door.snip -> Snippets/Knob.snip -> Snippets/Door.snip") != std::string::npos;
    });
    EXPECT_TRUE(named) << (logged.empty() ? "nothing logged" : logged.back());
    scene->snippetProcessor->Process();
    // The failed load leaves nothing to build from, so the instance made from the earlier content
    // stays.
    EXPECT_EQ(scene->GetObjectCount(), count) << "the placed door is left as it was";
    EXPECT_EQ(scene->GetObjects().count(door), 1u);
    SetLogCallbacks(nullptr, nullptr);
}

TEST(ComponentChunkTest, SnippetLinksAreNotExportedAndOutlinesHaveTheirDefaults) {
    Handle<AppRoot> root = GetEditorAppRoot(true);
    Handle<Archive> archive = NewObject<Archive>(0);
    Handle<SnippetComponent> link = NewObject<SnippetComponent>(0);
    // A snippet link writes no chunk and returns -1 in place of a chunk index, so the archive
    // stays empty.
    EXPECT_EQ(link->Write(archive, -1, 1), -1);
    EXPECT_EQ(archive->GetChunkCount(), 0);

    Handle<OutlineComponent> fresh = NewObject<OutlineComponent>(0);
    EXPECT_FLOAT_EQ(fresh->width, 0.0f);
    EXPECT_FLOAT_EQ(fresh->color.g, 1.0f);
    FieldValue* values = fresh->GetFields(false);
    EXPECT_EQ(values[0].objectReferenceMode, 2);
    EXPECT_EQ(values[0].value.id, -1);
    // A chunk of one byte has no room for the stored fields, so Read falls back to defaults. These
    // differ from those of a new component: the width is 1 after such a read but 0 when freshly
    // made.
    const int32_t bare = archive->AddChunk(OutlineComponent::kTypeCode, -1, "\0", 1, true);
    Handle<OutlineComponent> read = NewObject<OutlineComponent>(0);
    read->Read(archive, bare);
    EXPECT_FLOAT_EQ(read->width, 1.0f);
    EXPECT_FLOAT_EQ(read->color.r, 0.0f);
    EXPECT_FLOAT_EQ(read->color.a, 1.0f);
    EXPECT_EQ(read->imageObject->GetValue(), 0u);

    Handle<TestComponent<FourCC("HTRG")>> hit = NewObject<TestComponent<FourCC("HTRG")>>(0);
    // The type code is stored twice, as the chunk's tag and as the first four bytes of its
    // content.
    const int32_t chunk = hit->Write(archive, -1, 0);
    uint32_t stored = 0;
    ASSERT_TRUE(archive->ReadChunkValue(chunk, &stored));
    EXPECT_EQ(stored, FourCC("HTRG"));
    EXPECT_EQ(archive->GetChunkTag(chunk), FourCC("HTRG"));
}

} // namespace
} // namespace PL

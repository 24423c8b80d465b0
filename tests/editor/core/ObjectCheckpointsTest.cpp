/*
 * Checks that the editor's undo steps bring scene objects back to what was recorded, and forward
 * again. Each test builds a small scene, captures the state, makes the change itself and hands the
 * finished step to the undo manager, or calls the step's own Undo and Redo where the history does
 * not matter. The capture has to come before the change, since afterwards old parents, child
 * positions and folders can no longer be read. Objects are compared by identity as well as by
 * value, because later steps refer to the same instances.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/core/Editor.h"
#include "editor/core/ObjectCheckpoints.h"
#include "engine/core/AppRoot.h"
#include "engine/core/TimeManager.h"
#include "engine/scene/SceneAsset.h"
#include "engine/sound/SoundManager.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/UndoManager.h"

using namespace PL;

namespace {

// Gives each test an editor root with an empty scene, on which the exact object counts below
// depend.
class ObjectCheckpointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Chosen before the root is built, so the tests run without a sound device.
        SoundManager::SetDeviceMode(SoundManager::DeviceMode::kNone);
        InstallEditorServiceFactories();
        // Drops the root a previous test left registered, so its scene and undo history do not
        // carry over. The factories are installed before the new root is requested.
        UnregisterAppRoot(0);
        root = GetEditorAppRoot(true);
        Handle<SceneAsset> asset = NewObject<SceneAsset>(0);
        // Decoding no data leaves a scene without objects.
        asset->Decode(nullptr, 0);
        root->sceneManager->SetScene(asset);
        scene = root->sceneManager->GetCurrentScene();
        undo = root->undoManager;
    }

    // The position is set while the object has no parent yet. Index -1 appends, so children stand
    // in the order they were added.
    Handle<GameObject> Add(const char* name, Vec2 position = {}, const Handle<GameObject>& parent = {}) {
        Handle<GameObject> object = NewObject<GameObject>(0);
        object->SetName(name);
        object->SetLocalPosition(position);
        scene->AddObject(object);
        if (parent.IsValid()) object->SetParent(parent, -1);
        return object;
    }
    bool InScene(const Handle<GameObject>& object) const { return scene->GetObjects().count(object) != 0; }
    std::vector<std::string> ChildNames(const Handle<GameObject>& object) const {
        std::vector<std::string> out;
        // A dead child handle shows up as a dash instead of being skipped, so it cannot go
        // unnoticed in a comparison.
        for (const Handle<GameObject>& c : object->GetChildren()) out.push_back(c.IsValid() ? c->GetName()->Str() : "-");
        return out;
    }

    Handle<AppRoot> root;
    Handle<Scene> scene;
    Handle<UndoManager> undo;
};

// Compares the object in world space with a captured state. Position, rotation and scale get a
// small tolerance, as they are worked out through the parent. The outline is told apart by its
// number of points alone, which suffices for the 3 against 2 used below.
void ExpectState(const Handle<GameObject>& object, const TransformState& s, const char* what) {
    SCOPED_TRACE(what);
    const Vec2 p = object->GetWorldPosition();
    const Vec2 k = object->GetWorldScale();
    EXPECT_NEAR(p.x, s.position.x, 1e-3f);
    EXPECT_NEAR(p.y, s.position.y, 1e-3f);
    EXPECT_NEAR(k.x, s.scale.x, 1e-4f);
    EXPECT_NEAR(k.y, s.scale.y, 1e-4f);
    EXPECT_NEAR(object->GetWorldRotation(), s.rotation, 1e-3f);
    EXPECT_EQ(object->pivotOffset.x, s.pivot.x);
    EXPECT_EQ(object->GetBoundsPoints().size(), s.bounds.size());
}

// The states hold world values while an object stores local ones, so undo has to convert through
// the parent. The parent is moved, turned by 30 degrees and scaled unevenly, so writing a world
// value straight into a local field would miss by far more than the tolerance.
TEST_F(ObjectCheckpointsTest, TransformsComeBackInWorldSpaceThroughTheParent) {
    Handle<GameObject> parent = Add("P", {100.0f, 50.0f});
    parent->SetLocalRotation(30.0f);
    parent->SetLocalScale({2.0f, 3.0f});
    Handle<GameObject> child = Add("C", {10.0f, 5.0f}, parent);
    child->SetBoundsPoints({{0, 0}, {10, 0}, {10, 10}});

    TransformState before, after;
    CaptureTransformState(before, child);
    child->SetWorldPosition({-40.0f, 70.0f});
    child->SetLocalRotation(15.0f);
    child->SetLocalScale({0.5f, 2.0f});
    child->SetPivotOffset({3.0f, 4.0f});
    child->SetBoundsPoints({{0, 0}, {1, 1}});
    CaptureTransformState(after, child);
    Handle<UndoChangeTransform> move = CreateUndoChangeTransform("Move", 0);
    move->AddObject(before, after, child);
    undo->Push(move);

    undo->Undo();
    ExpectState(child, before, "undo");
    undo->Redo();
    ExpectState(child, after, "redo");
}

// A world scale becomes local by dividing by the parent's, which has no answer for an axis of 0.
// With a parent of (0, 2) and a recorded (5, 4), x takes the 5 as it is and y becomes 4 / 2 = 2.
// In the second row y is 0 / 2 = 0.
TEST_F(ObjectCheckpointsTest, ZeroScaleAxesTakeTheRecordedValue) {
    Handle<GameObject> parent = Add("P");
    parent->SetLocalScale({0.0f, 2.0f});
    Handle<GameObject> child = Add("C", {}, parent);
    struct Row {
        Vec2 recorded;
        Vec2 local;
    };
    const Row rows[] = {
        {{5.0f, 4.0f}, {5.0f, 2.0f}}, // the parent's zero x: the world value as local
        {{3.0f, 0.0f}, {3.0f, 0.0f}}, // a recorded zero stays zero
    };
    for (const Row& row : rows) {
        TransformState state;
        CaptureTransformState(state, child);
        state.scale = row.recorded;
        Handle<UndoChangeTransform> move = CreateUndoChangeTransform("Scale", 0);
        // Before and after are the same state, as only the undo direction is run here.
        move->AddObject(state, state, child);
        move->Undo();
        EXPECT_FLOAT_EQ(child->GetLocalScale().x, row.local.x);
        EXPECT_FLOAT_EQ(child->GetLocalScale().y, row.local.y);
    }
}

// A deletion must keep the objects alive and put those very instances back; a copy would have
// another id.
TEST_F(ObjectCheckpointsTest, DeletedObjectsComeBackAsTheSameInstances) {
    Handle<GameObject> objects[3] = {Add("A"), Add("B"), Add("C")};
    const int64_t ids[3] = {objects[0].GetId(), objects[1].GetId(), objects[2].GetId()};
    Handle<UndoCreateDeleteObject> deletion = CreateUndoCreateDeleteObject("Delete", 0);
    // 1 marks a deletion; the creation test leaves the field alone and gets the opposite
    // directions.
    deletion->kind = 1;
    for (auto& o : objects) {
        deletion->AddObject(o);
        scene->RemoveObject(o);
    }
    undo->Push(deletion);
    // Lets go of the test's own handles, so that from here on the checkpoint must keep the objects
    // alive. The loop needs a reference, or it would reset copies.
    for (auto& o : objects) o.Reset();

    undo->Undo();
    ASSERT_EQ(scene->GetObjects().size(), 3u);
    int i = 0;
    for (const Handle<GameObject>& o : scene->GetObjects()) EXPECT_EQ(o.GetId(), ids[i++]);
    undo->Redo();
    EXPECT_TRUE(scene->GetObjects().empty());
    for (int64_t id : ids) EXPECT_TRUE(ObjectTable::Instance().IsValidId(id)) << "held by the checkpoint";
    undo->Undo();
    EXPECT_EQ(scene->GetObjects().size(), 3u);
}

// Deleting P takes its whole branch out of the scene, so the step must hold C1, C2 and G too, with
// their parents, order and placement. Top stays in the scene, and P has to be hung under it again.
TEST_F(ObjectCheckpointsTest, UndoingADeletionBringsBackChildrenAndParents) {
    Handle<GameObject> top = Add("Top", {5.0f, 5.0f});
    Handle<GameObject> p = Add("P", {100.0f, 0.0f}, top);
    p->SetLocalRotation(45.0f);
    p->SetLocalScale({2.0f, 2.0f});
    Handle<GameObject> c1 = Add("C1", {10.0f, 0.0f}, p);
    Handle<GameObject> c2 = Add("C2", {0.0f, 10.0f}, p);
    Handle<GameObject> g = Add("G", {1.0f, 2.0f}, c1);
    g->SetLocalRotation(10.0f);
    const Handle<GameObject> all[4] = {p, c1, c2, g};
    Vec2 world[4], scale[4];
    float turn[4];
    // Taken before the deletion as the measure for every round; rotation and scale are included
    // because they pass down from P to its children.
    for (int i = 0; i < 4; ++i) {
        world[i] = all[i]->GetWorldPosition();
        scale[i] = all[i]->GetWorldScale();
        turn[i] = all[i]->GetWorldRotation();
    }

    Handle<UndoCreateDeleteObject> deletion = CreateUndoCreateDeleteObject("Delete", 0);
    deletion->kind = 1;
    deletion->AddObject(p);
    deletion->AddObject(c2); // already recorded under P
    // P, C1, C2 and G make four records; adding C2 by itself must not produce a fifth.
    EXPECT_EQ(deletion->records.size(), 4u);
    scene->RemoveObject(p);
    undo->Push(deletion);
    ASSERT_FALSE(InScene(c1));

    // The second round works on objects that were already restored once, so links lost by the
    // first undo would show here.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        undo->Undo();
        for (const auto& o : {p, c1, c2, g}) EXPECT_TRUE(InScene(o)) << o->GetName()->Str();
        EXPECT_EQ(ChildNames(top), std::vector<std::string>{"P"});
        EXPECT_EQ(ChildNames(p), (std::vector<std::string>{"C1", "C2"}));
        EXPECT_EQ(ChildNames(c1), std::vector<std::string>{"G"});
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(all[i]->GetWorldPosition().x, world[i].x, 1e-4f) << i;
            EXPECT_NEAR(all[i]->GetWorldPosition().y, world[i].y, 1e-4f) << i;
            EXPECT_NEAR(all[i]->GetWorldScale().x, scale[i].x, 1e-4f) << i;
            EXPECT_NEAR(all[i]->GetWorldScale().y, scale[i].y, 1e-4f) << i;
            EXPECT_NEAR(all[i]->GetWorldRotation(), turn[i], 1e-4f) << i;
        }
        undo->Redo();
        for (const auto& o : {p, c1, c2, g}) EXPECT_FALSE(InScene(o)) << o->GetName()->Str();
        EXPECT_TRUE(top->GetChildren().empty());
    }

    // A child deleted alone returns under its parent at its old place.
    undo->Undo();
    Handle<UndoCreateDeleteObject> alone = CreateUndoCreateDeleteObject("Delete", 0);
    alone->kind = 1;
    alone->AddObject(c1);
    scene->RemoveObject(c1);
    undo->Push(alone);
    EXPECT_EQ(ChildNames(p), std::vector<std::string>{"C2"});
    undo->Undo();
    // C1 was the first child and has to return ahead of C2; being appended would give the reverse
    // order.
    EXPECT_EQ(ChildNames(p), (std::vector<std::string>{"C1", "C2"}));
    EXPECT_EQ(ChildNames(c1), std::vector<std::string>{"G"});
    EXPECT_TRUE(InScene(g));
}

// For a creation the directions are swapped: undo takes the object out of the scene and redo puts
// the same instance back.
TEST_F(ObjectCheckpointsTest, UndoingACreationRemovesTheSameObject) {
    Handle<GameObject> made = Add("New");
    Handle<UndoCreateDeleteObject> creation = CreateUndoCreateDeleteObject("Add Image", 0);
    creation->AddObject(made);
    undo->Push(creation);
    undo->Undo();
    EXPECT_FALSE(InScene(made));
    undo->Redo();
    EXPECT_TRUE(InScene(made));
    EXPECT_EQ(scene->GetObjects().size(), 1u) << "the same object, not a copy";
}

// Goes through the smaller steps one after another on the same scene, so each part builds on the
// objects the earlier ones left.
TEST_F(ObjectCheckpointsTest, FlagsParentsLayersFoldersAndNames) {
    // Enabled and locked: only a flag whose values differ is set.
    Handle<GameObject> a = Add("A");
    Handle<UndoEnableDisableObject> flags = CreateUndoEnableDisableObject(StringObject::Create(0, "Disable A"), 0);
    flags->object = a;
    flags->enabledBefore = 1;
    flags->enabledAfter = 0;
    // The record says 1 on both sides while the object is set to 0, so any write to the flag would
    // be visible.
    flags->lockedBefore = flags->lockedAfter = 1;
    a->enabled = 0;
    a->locked = 0;
    undo->Push(flags);
    undo->Undo();
    EXPECT_EQ(a->enabled, 1);
    EXPECT_EQ(a->locked, 0) << "equal values leave the flag";
    undo->Redo();
    EXPECT_EQ(a->enabled, 0);

    // Parent and old child index, world placement kept.
    Handle<GameObject> p = Add("P", {50.0f, 0.0f});
    Handle<GameObject> q = Add("Q", {-20.0f, 30.0f});
    Handle<GameObject> first = Add("First", {}, p);
    Handle<GameObject> b = Add("B", {7.0f, 8.0f}, p);
    Add("Last", {}, p);
    const Vec2 world = b->GetWorldPosition();
    Handle<UndoChangeGameObjectParent> reparent = CreateUndoChangeGameObjectParent("Set Parent", 0);
    reparent->object = b;
    reparent->oldParent = p;
    // Read before the move below, after which P no longer knows the child. B stands between First
    // and Last, so the index is 1.
    reparent->oldChildIndex = p->GetChildIndex(b);
    reparent->newParent = q;
    reparent->newChildIndex = 0;
    b->SetParent(q, 0);
    undo->Push(reparent);
    undo->Undo();
    EXPECT_EQ(ChildNames(p), (std::vector<std::string>{"First", "B", "Last"}));
    EXPECT_NEAR(b->GetWorldPosition().x, world.x, 1e-4f);
    EXPECT_NEAR(b->GetWorldPosition().y, world.y, 1e-4f);
    undo->Redo();
    EXPECT_EQ(ChildNames(q), std::vector<std::string>{"B"});

    // Layers: every object recorded, only changed ones stamped.
    for (const Handle<GameObject>& o : scene->GetObjects()) o->layerChanged = -5;
    Handle<UndoChangeGameObjectLayer> layers = CreateUndoChangeGameObjectLayer("Layer", 0);
    layers->CaptureBefore();
    EXPECT_EQ(layers->entries.size(), scene->GetObjects().size());
    const int32_t oldLayer = a->layer;
    a->layer = 99;
    layers->CaptureAfter();
    undo->Push(layers);
    // Moves the clock on, since the stamp expected is the frame in which the undo runs, not the
    // one of the capture.
    root->timeManager->Update();
    undo->Undo();
    EXPECT_EQ(a->layer, oldLayer);
    EXPECT_EQ(a->layerChanged, GetFrameNumber(0));
    EXPECT_EQ(first->layerChanged, -5) << "unchanged objects are not stamped";

    // Layer paths and folders, empty folders included, in recorded order.
    scene->ClearFolders();
    scene->AddFolder("Back", 1);
    // No object uses this folder, so it can come back only if the folder list itself is recorded.
    scene->AddFolder("Empty", 2);
    a->SetLayerPath("Back");
    Handle<UndoChangeGameObjectPath> paths = CreateUndoChangeGameObjectPath("Move to Folder", 0);
    paths->CaptureBefore();
    a->SetLayerPath("Front");
    // Replaces the whole list, so the undo has to remove Front as well as bring back the two old
    // folders.
    scene->ClearFolders();
    scene->AddFolder("Front", 3);
    paths->CaptureAfter();
    undo->Push(paths);
    undo->Undo();
    EXPECT_STREQ(a->GetLayerPath()->CStr(), "Back");
    ASSERT_EQ(scene->GetFolderCount(), 2);
    EXPECT_STREQ(scene->GetFolderPath(0), "Back");
    EXPECT_STREQ(scene->GetFolderPath(1), "Empty");
    EXPECT_EQ(scene->GetFolderLayer(1), 2);
    undo->Redo();
    EXPECT_STREQ(a->GetLayerPath()->CStr(), "Front");
    ASSERT_EQ(scene->GetFolderCount(), 1);

    // Inspector record: the name only when edited; the layer path never.
    struct Row {
        const char* what;
        // Null in the row that edits the position; newX is used only then.
        const char* newName;
        float newX;
    };
    const Row rows[] = {{"rename", "Renamed", 0.0f}, {"move", nullptr, 33.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        a->SetName("A");
        a->SetLayerPath("Kept");
        a->SetLocalPosition({1.0f, 2.0f});
        GameObjectInfo before{}, after{};
        a->GetInfo(before);
        a->GetInfo(after);
        if (row.newName) after.name = row.newName;
        else after.x = row.newX;
        // Differs from the object's path in both rows, yet neither Redo nor Undo may apply it.
        after.layerPath = "Elsewhere";
        Handle<UndoChangeObjectInfo> info = CreateUndoChangeObjectInfo(0);
        info->label = StringObject::Create(0, "Edit");
        info->object = a;
        info->SetRecords(before, after);
        // The old name is kept only when the edit changes it, which is how Undo knows whether to
        // touch the name.
        EXPECT_EQ(info->nameBefore.IsValid(), row.newName != nullptr);
        info->Redo();
        EXPECT_STREQ(a->GetName()->CStr(), row.newName ? row.newName : "A");
        EXPECT_FLOAT_EQ(a->GetLocalPosition().x, row.newName ? 1.0f : row.newX);
        EXPECT_STREQ(a->GetLayerPath()->CStr(), "Kept");
        // Stands for a rename made apart from this step. Undoing the move must leave it alone,
        // while undoing the rename puts back A.
        a->SetName("Changed elsewhere");
        info->Undo();
        EXPECT_STREQ(a->GetName()->CStr(), row.newName ? "A" : "Changed elsewhere");
        EXPECT_FLOAT_EQ(a->GetLocalPosition().x, 1.0f);
        EXPECT_STREQ(a->GetLayerPath()->CStr(), "Kept");
    }
}

} // namespace

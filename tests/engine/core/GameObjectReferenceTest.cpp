#include <gtest/gtest.h>

#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/StringObject.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

using namespace PL;

namespace {

// The new id recorded for an old one; 0 (never a new id) when none is.
uint64_t MappedTo(const Handle<ReferenceMonitor>& monitor, uint64_t oldId) {
    const uint64_t* newId = monitor->GetIdMap().Find(oldId);
    return newId ? *newId : 0;
}

// An editor root whose scene manager has a current, empty scene.
struct SceneFixture {
    Handle<AppRoot> root = GetEditorAppRoot(true);
    Handle<Scene> scene;

    SceneFixture() {
        Handle<SceneAsset> asset = NewObject<SceneAsset>(0);
        asset->Decode(nullptr, 0);
        root->sceneManager->SetScene(asset);
        scene = root->sceneManager->GetCurrentScene();
    }
    SceneManager& Manager() { return *root->sceneManager; }
    Handle<GameObject> AddObject() {
        Handle<GameObject> object = NewObject<GameObject>(0);
        scene->AddObject(object);
        return object;
    }
};

bool Holds(const Handle<ReferenceMonitor>& monitor, const Handle<GameObjectReference>& reference) {
    for (const auto& r : monitor->GetReferences()) {
        if (r == reference) return true;
    }
    return false;
}

} // namespace

TEST(GameObjectReferenceTest, SpecialIdsNeedNoScene) {
    // No root exists in this process.
    ASSERT_FALSE(HasAppRoot(0));
    Handle<GameObjectReference> ref = GameObjectReference::Create(77, 0);
    EXPECT_EQ(ref->GetValue(), 77u);
    EXPECT_EQ(GameObjectReference::GetTargetId(ref, 0), -1); // a unique id with no root

    struct Case {
        int64_t set;
        uint64_t stored;
        int64_t read;
    };
    const Case cases[] = {{-1, 0, -1}, {-2, 1, -2}, {-3, 2, -3}, {-4, 3, -4}, {-1, 0, -1}};
    for (const Case& c : cases) {
        GameObjectReference::SetTargetId(ref, c.set);
        EXPECT_EQ(ref->GetValue(), c.stored) << c.set;
        EXPECT_EQ(GameObjectReference::GetTargetId(ref, 0), c.read) << c.set;
    }
    EXPECT_EQ(GameObjectReference::GetTargetId(Handle<GameObjectReference>(), 0), -1);
}

TEST(GameObjectReferenceTest, LiveObjectRoundTripsUntilReleased) {
    SceneFixture f;
    Handle<GameObject> object = f.AddObject();
    Handle<GameObjectReference> ref = GameObjectReference::Create(0, 0);
    GameObjectReference::SetTargetId(ref, object.GetId());
    EXPECT_EQ(ref->GetValue(), object->GetUniqueId());
    EXPECT_EQ(GameObjectReference::GetTargetId(ref, 0), object.GetId());

    // A root-less pool cannot look anything up.
    const int32_t otherPool = ObjectTable::Instance().CreatePool();
    EXPECT_EQ(GameObjectReference::GetTargetId(ref, otherPool), -1);

    const int64_t oldId = object.GetId();
    f.scene->RemoveObject(object);
    object.Reset();
    EXPECT_FALSE(ObjectTable::Instance().IsValidId(oldId));
    EXPECT_EQ(GameObjectReference::GetTargetId(ref, 0), -1);
    // Setting the id of a released object stores no object.
    GameObjectReference::SetTargetId(ref, oldId);
    EXPECT_EQ(ref->GetValue(), 0u);
}

TEST(GameObjectReferenceTest, NoCurrentSceneReadsMinusOne) {
    SceneFixture f;
    Handle<GameObject> object = f.AddObject();
    Handle<GameObjectReference> ref = GameObjectReference::Create(0, 0);
    GameObjectReference::SetTargetId(ref, object.GetId());
    f.Manager().SetScene(Handle<SceneAsset>());
    EXPECT_EQ(GameObjectReference::GetTargetId(ref, 0), -1);
    EXPECT_EQ(ref->GetValue(), object->GetUniqueId());
}

TEST(GameObjectReferenceTest, NonGameObjectIdStoresNoObject) {
    SceneFixture f;
    Handle<StringObject> text = StringObject::Create(0, "not a game object");
    Handle<GameObjectReference> ref = GameObjectReference::Create(12345, 0);
    GameObjectReference::SetTargetId(ref, text.GetId());
    EXPECT_EQ(ref->GetValue(), 0u);
    EXPECT_EQ(GameObjectReference::GetTargetId(ref, 0), -1);
}

TEST(GameObjectReferenceTest, ReferencesRegisterWithTheTopMonitor) {
    // No root, a root without a scene manager, a scene manager without a
    // monitor: recorded nowhere, still usable.
    const int32_t bare = ObjectTable::Instance().CreatePool();
    Handle<GameObjectReference> loose = GameObjectReference::Create(1, bare);
    EXPECT_EQ(GameObjectReference::GetTargetId(loose, bare), -2);
    Handle<AppRoot> emptyRoot = NewObject<AppRoot>(bare);
    EXPECT_EQ(GameObjectReference::GetTargetId(GameObjectReference::Create(3, bare), bare), -4);

    Handle<AppRoot> root = GetEditorAppRoot(true);
    ASSERT_FALSE(root->sceneManager->GetReferenceMonitor().IsValid());
    Handle<GameObjectReference> early = GameObjectReference::Create(2, 0);
    EXPECT_EQ(GameObjectReference::GetTargetId(early, 0), -3);

    SceneFixture f;
    Handle<ReferenceMonitor> sceneMonitor = f.Manager().GetReferenceMonitor();
    ASSERT_TRUE(sceneMonitor.IsValid());
    EXPECT_TRUE(sceneMonitor->GetReferences().empty());
    Handle<GameObjectReference> a = GameObjectReference::Create(0, 0);
    EXPECT_TRUE(Holds(sceneMonitor, a));

    f.Manager().PushReferenceMonitor();
    Handle<ReferenceMonitor> pushed = f.Manager().GetReferenceMonitor();
    Handle<GameObjectReference> b = GameObjectReference::Create(0, 0);
    EXPECT_TRUE(Holds(pushed, b));
    EXPECT_FALSE(Holds(sceneMonitor, b));

    // A new scene drops the old scene's monitor without merging.
    f.Manager().PopReferenceMonitor(false);
    EXPECT_FALSE(Holds(sceneMonitor, b));
    SceneFixture g;
    EXPECT_EQ(g.Manager().GetReferenceMonitorCount(), 1u);
    EXPECT_NE(g.Manager().GetReferenceMonitor(), sceneMonitor);
}

TEST(GameObjectReferenceTest, IdMappingsAndMerge) {
    SceneFixture f;
    Handle<ReferenceMonitor> bottom = f.Manager().GetReferenceMonitor();
    bottom->AddIdMapping(5, 7);
    Handle<GameObjectReference> outside = GameObjectReference::Create(100, 0);

    f.Manager().PushReferenceMonitor();
    Handle<ReferenceMonitor> top = f.Manager().GetReferenceMonitor();
    Handle<GameObjectReference> r5 = GameObjectReference::Create(5, 0);
    Handle<GameObjectReference> r6 = GameObjectReference::Create(6, 0);
    Handle<GameObjectReference> r9 = GameObjectReference::Create(9, 0);
    Handle<GameObjectReference> r1 = GameObjectReference::Create(1, 0);
    top->AddIdMapping(5, 8);
    top->AddIdMapping(5, 9); // the second new id wins
    top->AddIdMapping(9, 11);
    top->AddIdMapping(1, 40);
    EXPECT_EQ(MappedTo(top, 5), 9u);

    top->ApplyIdMappings();
    // One pass, exact matches only: 5 becomes 9 and stays 9.
    EXPECT_EQ(r5->GetValue(), 9u);
    EXPECT_EQ(r6->GetValue(), 6u);
    EXPECT_EQ(r9->GetValue(), 11u);
    EXPECT_EQ(r1->GetValue(), 40u);
    EXPECT_EQ(outside->GetValue(), 100u); // not recorded in this monitor
    EXPECT_EQ(top->GetReferences().size(), 4u);
    EXPECT_EQ(top->GetIdMap().Size(), 3u);

    f.Manager().PopReferenceMonitor(true);
    EXPECT_EQ(f.Manager().GetReferenceMonitor(), bottom);
    const auto& refs = bottom->GetReferences();
    ASSERT_EQ(refs.size(), 5u);
    EXPECT_EQ(refs[0], outside);
    EXPECT_EQ(refs[1], r5);
    EXPECT_EQ(refs[4], r1);
    EXPECT_EQ(MappedTo(bottom, 5), 7u); // already present: kept
    EXPECT_EQ(MappedTo(bottom, 9), 11u);
    EXPECT_EQ(MappedTo(bottom, 1), 40u);

    // Popping the last monitor with merge has nowhere to merge to.
    f.Manager().PopReferenceMonitor(true);
    EXPECT_FALSE(f.Manager().GetReferenceMonitor().IsValid());
}

// A scene that spawns and drops objects for a long time must not keep every
// reference it ever made; the ones still held keep following new ids.
TEST(GameObjectReferenceTest, MonitorDropsReferencesNothingElseHolds) {
    SceneFixture f;
    Handle<ReferenceMonitor> monitor = f.Manager().GetReferenceMonitor();
    std::vector<Handle<GameObjectReference>> kept;
    for (uint64_t i = 0; i < 20000; ++i) {
        Handle<GameObjectReference> reference = GameObjectReference::Create(1000 + i, 0);
        if (i % 100 == 0) kept.push_back(reference);
    }
    EXPECT_LT(monitor->GetReferences().size(), 2100u);
    for (const auto& reference : kept) EXPECT_TRUE(Holds(monitor, reference));

    // Merging a popped monitor's references sweeps as well.
    f.Manager().PushReferenceMonitor();
    for (uint64_t i = 0; i < 5000; ++i) GameObjectReference::Create(50000 + i, 0);
    Handle<GameObjectReference> last = GameObjectReference::Create(1000, 0);
    f.Manager().PopReferenceMonitor(true);
    EXPECT_LT(monitor->GetReferences().size(), 2100u);
    EXPECT_TRUE(Holds(monitor, last));

    for (uint64_t i = 0; i < 20000; i += 100) monitor->AddIdMapping(1000 + i, 7000000 + i);
    monitor->ApplyIdMappings();
    for (size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(kept[k]->GetValue(), 7000000 + 100 * k);
    EXPECT_EQ(last->GetValue(), 7000000u);

    // A hold (as during a scene read) keeps the list whole; once released,
    // sweeping resumes within a doubling.
    monitor->HoldSweeps(true);
    for (uint64_t i = 0; i < 5000; ++i) GameObjectReference::Create(90000 + i, 0);
    EXPECT_GE(monitor->GetReferences().size(), 5000u);
    monitor->HoldSweeps(false);
    for (uint64_t i = 0; i < 20000; ++i) GameObjectReference::Create(200000 + i, 0);
    EXPECT_LT(monitor->GetReferences().size(), 12000u);
    for (const auto& reference : kept) EXPECT_TRUE(Holds(monitor, reference));
}

/*
 * Checks how the scene manager changes the current scene and what a change does to the rest of the
 * root: click captures, fades, undo, events, host callbacks, unused assets and reference monitors.
 * Outside a frame SetScene switches at once; called from a processor during Update it leaves a
 * pending request that is carried out at the end of that frame. The fixture records the effects
 * through an event receiver and through hooks that write to globals. The remaining tests cover the
 * stack of reference monitors, which collect id mappings and references, and how such mappings are
 * applied.
 */
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "TestComponents.h"
#include "engine/core/EventManager.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/ScreenEffects.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/UndoManager.h"
#include "TestCheckpoint.h"

namespace PL {
namespace {

// The new id recorded for an old one; 0 (never a new id) when none is.
uint64_t MappedTo(const Handle<ReferenceMonitor>& monitor, uint64_t oldId) {
    // Find gives a null pointer for an unknown id, so the result has to be tested before it is
    // read.
    const uint64_t* newId = monitor->GetIdMap().Find(oldId);
    return newId ? *newId : 0;
}

// Counts 'SCET' and keeps the scene each one carried.
class SceneEventLog : public EventManager::EventReceiver {
public:
    // The type decides which events reach this receiver, so the list holds one entry for each
    // scene change.
    int64_t GetEventType() const override { return EventTypeOf(SceneChangedEvent::kType); }
    void OnEvent(const Handle<Event>& event) override {
        auto* changed = dynamic_cast<SceneChangedEvent*>(event.Get());
        // Keeps three outcomes apart: the id of a real scene, -1 from an empty scene handle, and
        // -2 for an event that has the type but not the class SceneChangedEvent.
        scenes.push_back(changed ? changed->scene.GetId() : -2);
    }
    std::vector<int64_t> scenes;
};

// Runs a callback from inside a phase of the frame.
class CallbackProcessor : public ComponentProcessor {
public:
    // The callback may call back into the scene manager or the scene, which is how tests make
    // requests in the middle of a frame.
    CallbackProcessor(int32_t phase, std::function<void()> callback) : m_phase(phase), m_callback(std::move(callback)) {}
    void Process() override { m_callback(); }
    int32_t GetPhase() const override { return m_phase; }
    int32_t GetComponentType() const override { return -1; }
    const char* GetName() const override { return "Callback"; }

private:
    int32_t m_phase;
    std::function<void()> m_callback;
};

// The hooks used here are lambdas without captures, so they have to record into globals. SetUp
// resets the counter; the tests that fill the two lists clear them at their end.
int g_documentChanged = 0;
std::vector<std::string> g_requested;
std::vector<std::string> g_changed;

class SceneManagerTest : public ::testing::Test {
protected:
    // The tests count on a root that starts without a current scene and with an empty monitor
    // stack, and on the receiver being in place before the first switch.
    void SetUp() override {
        root = GetEditorAppRoot(true);
        manager = root->sceneManager;
        events = NewObject<SceneEventLog>(0);
        root->eventManager->AddReceiver(events);
        g_documentChanged = 0;
        SetDocumentChangedHook([] { ++g_documentChanged; });
    }
    // The hooks are not tied to the root, so they are taken out here; otherwise a later test would
    // still call them.
    void TearDown() override {
        SetDocumentChangedHook(nullptr);
        SetSceneCallbacks(nullptr, nullptr);
    }

    // Decoding no data gives a loaded, empty scene without a file. The asset is registered in the
    // database of the root that owns the pool, so a play scene must be made with the pool of the
    // play root.
    Handle<SceneAsset> MakeScene(const char* name, int32_t pool = 0) {
        Handle<SceneAsset> asset = NewObject<SceneAsset>(pool);
        asset->SetName(name);
        asset->Decode(nullptr, 0);
        GetAppRoot(pool)->assetDatabase->Register(Handle<Asset>(asset), name);
        return asset;
    }
    void AddCallback(const Handle<SceneAsset>& asset, int32_t phase, std::function<void()> callback) {
        Handle<Scene> scene = asset->GetScene();
        scene->AddProcessor(Handle<ComponentProcessor>(NewObject<CallbackProcessor>(scene->GetPool(), phase, callback)));
        // Processors run by phase, so the list is sorted again after each addition. Without it a
        // phase 1 callback added late could run after phase 5.
        scene->SortProcessors();
    }

    Handle<AppRoot> root;
    Handle<SceneManager> manager;
    Handle<SceneEventLog> events;
};

TEST_F(SceneManagerTest, SwitchAskedDuringTheFrameHappensAfterPhaseFiveAndTheDeferredChanges) {
    Handle<SceneAsset> a = MakeScene("A.pls");
    Handle<SceneAsset> b = MakeScene("B.pls");
    Handle<SceneAsset> c = MakeScene("C.pls");
    manager->SetScene(a);
    // Held separately because the switch unloads A. Through this handle the test can still look
    // into the old scene's objects afterwards.
    Handle<Scene> sceneA = a->GetScene();
    Handle<GameObject> added = NewObject<GameObject>(0);
    std::vector<std::string> log;
    AddCallback(a, 1, [&] {
        log.push_back("A1");
        // The current asset stays A for the rest of the frame, so the phase 5 callback still runs
        // on A. The second request overwrites the first, and B does not become current even for a
        // moment.
        manager->SetScene(b); // replaced by the next request
        manager->SetScene(c);
        sceneA->AddObject(added);
        EXPECT_EQ(manager->GetCurrentAsset(), a);
    });
    AddCallback(a, 5, [&] { log.push_back(manager->GetCurrentAsset() == a ? "A5 on A" : "A5 elsewhere"); });
    AddCallback(c, 1, [&] { log.push_back("C1"); });
    // Setting A has already sent an event, so the test compares against this count and not against
    // zero.
    const size_t before = events->scenes.size();

    manager->Update();
    // C's callback is missing from the log: the new scene is set at the end of this Update but
    // does not run in it.
    EXPECT_EQ(log, (std::vector<std::string>{"A1", "A5 on A"}));
    EXPECT_EQ(manager->GetCurrentAsset(), c);
    EXPECT_FALSE(manager->GetPendingAsset().IsValid());
    EXPECT_EQ(sceneA->GetObjects().count(added), 1u) << "deferred additions ran before the switch";
    ASSERT_EQ(events->scenes.size(), before + 1) << "only the last request is carried out";
    EXPECT_EQ(events->scenes.back(), c->GetScene().GetId());
    EXPECT_FALSE(b->IsLoaded() && manager->GetCurrentAsset() == b);

    manager->Update();
    EXPECT_EQ(log.back(), "C1") << "the next frame updates the new scene";
}

TEST_F(SceneManagerTest, SwitchResetsServicesUnloadsTheOldSceneAndTellsEveryone) {
    Handle<SceneAsset> a = MakeScene("A.pls");
    Handle<SceneAsset> b = MakeScene("B.pls");
    manager->SetScene(a);
    // Each of these leaves something behind that belongs to the old scene: a click capture by 42
    // that would shut out 7, a running fade of 2 seconds and one undo checkpoint.
    root->inputManager->AddClickCapture(42);
    root->screenEffects->StartFade(Handle<ImageAsset>(), 0, 0, Color{1.0f, 0.0f, 0.0f, 1.0f}, 2.0f);
    root->undoManager->Push(MakeTestCheckpoint(0, "Edit"));
    // Reset after the preparation, so that the count of 1 below belongs to the switch to B alone.
    g_documentChanged = 0;
    SetSceneCallbacks(nullptr, [](const char* name) { g_changed.push_back(name ? name : "(null)"); });

    manager->SetScene(b);
    EXPECT_FALSE(a->IsLoaded()) << "the old scene asset is unloaded";
    EXPECT_TRUE(b->IsLoaded());
    EXPECT_TRUE(root->inputManager->CanReceiveClick(7)) << "click captures do not carry over";
    EXPECT_FLOAT_EQ(root->screenEffects->GetDuration(), 0.0f) << "no fade carries over";
    EXPECT_EQ(root->undoManager->GetCheckpointCount(), 0);
    EXPECT_EQ(g_documentChanged, 1);
    EXPECT_EQ(events->scenes.back(), b->GetScene().GetId());
    ASSERT_FALSE(g_changed.empty());
    EXPECT_EQ(g_changed.back(), "B.pls");

    // An empty asset is a valid request and means no scene. The old scene is unloaded all the
    // same, and the host gets a null name, which its callback must be ready for.
    manager->SetScene(Handle<SceneAsset>());
    EXPECT_FALSE(b->IsLoaded());
    EXPECT_EQ(events->scenes.back(), -1) << "the event carries an empty scene";
    EXPECT_EQ(g_changed.back(), "(null)");
    // Three SetScene calls leave one monitor, not three: a switch replaces the monitor of the
    // scene before it.
    EXPECT_EQ(manager->GetReferenceMonitorCount(), 1u);
    g_changed.clear();
}

TEST_F(SceneManagerTest, SettingTheCurrentSceneAgainKeepsItLoadedAndItsMonitor) {
    Handle<SceneAsset> a = MakeScene("A.pls");
    manager->SetScene(a);
    Handle<ReferenceMonitor> monitor = manager->GetReferenceMonitor();
    Handle<Scene> scene = a->GetScene();
    root->undoManager->Push(MakeTestCheckpoint(0, "Edit"));
    const size_t before = events->scenes.size();

    // Goes through the steps of a real switch, with its event and the cleared undo list, but skips
    // the unloading. Unloading here would destroy the scene that is about to become current again.
    manager->SetScene(a);
    EXPECT_EQ(a->GetScene(), scene) << "not unloaded";
    EXPECT_EQ(events->scenes.size(), before + 1);
    EXPECT_EQ(root->undoManager->GetCheckpointCount(), 0);
    EXPECT_EQ(manager->GetReferenceMonitorCount(), 1u);
    EXPECT_EQ(manager->GetReferenceMonitor(), monitor) << "the scene's own monitor comes back";
    EXPECT_EQ(scene->referenceMonitor, monitor);
}

TEST_F(SceneManagerTest, SwitchCollectsTheAssetsOnlyTheOldSceneUsed) {
    Handle<SceneAsset> a = MakeScene("A.pls");
    Handle<SceneAsset> b = MakeScene("B.pls");
    manager->SetScene(a);
    AssetDatabase& database = *root->assetDatabase;
    Handle<ImageAsset> onlyA = database.FindOrAdd<ImageAsset>("onlyA.png");
    Handle<ImageAsset> shared = database.FindOrAdd<ImageAsset>("shared.png");
    // Gives the scene an object whose image component holds the image, so the scene itself becomes
    // an owner of the asset.
    auto place = [](const Handle<SceneAsset>& asset, const Handle<ImageAsset>& image) {
        Handle<GameObject> object = NewObject<GameObject>(0);
        asset->GetScene()->AddObject(object);
        object->AddComponent<RenderImageComponent>()->image = image;
    };
    place(a, onlyA);
    place(a, shared);
    place(b, shared);
    // The test's own handles would keep the assets alive and hide the result. Once they are gone,
    // onlyA.png is held by scene A alone, shared.png by both scenes, and A by the scene manager.
    onlyA.Reset();
    shared.Reset();
    a.Reset();

    manager->SetScene(b);
    // The database entry does not count as an owner: an asset that nothing else holds disappears
    // from it during the switch.
    EXPECT_FALSE(database.Find("onlyA.png").IsValid());
    EXPECT_TRUE(database.Find("shared.png").IsValid());
    EXPECT_FALSE(database.Find("A.pls").IsValid()) << "nothing holds the old scene asset any more";
}

TEST_F(SceneManagerTest, PlayRootSwitchesTouchNeitherUndoNorTheDocument) {
    // A second root with a pool and scene manager of its own, next to the editor root from SetUp.
    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    root->undoManager->Push(MakeTestCheckpoint(0, "Edit"));
    // Cleared after the push, so a count other than 0 at the end could come just from the play
    // root's switch.
    g_documentChanged = 0;
    Handle<SceneAsset> a = MakeScene("A.pls", play->GetPool());
    play->sceneManager->SetScene(a);
    EXPECT_EQ(play->sceneManager->GetCurrentScene(), a->GetScene());
    EXPECT_EQ(root->undoManager->GetCheckpointCount(), 1);
    EXPECT_EQ(g_documentChanged, 0);
    EXPECT_FALSE(manager->GetCurrentAsset().IsValid()) << "the editor's scene manager is untouched";
    // Takes the play root out again, so that later tests do not find one left over.
    UnregisterAppRoot(play->GetPool());
}

TEST_F(SceneManagerTest, RequestSceneAsksTheHostAndTheDatabaseButDoesNotSwitch) {
    SetSceneCallbacks([](const char* name) { g_requested.push_back(name); }, nullptr);
    // The host callback merely notes the name and supplies nothing, so the asset has to come from
    // the database. The caller still has to pass it to SetScene to make it current.
    Handle<SceneAsset> asset = manager->RequestScene("Missing.pls", true);
    ASSERT_TRUE(asset.IsValid());
    EXPECT_TRUE(asset->IsLoaded()) << "a missing file gives a new empty scene";
    EXPECT_FALSE(manager->GetCurrentAsset().IsValid());
    EXPECT_EQ(g_requested, std::vector<std::string>{"Missing.pls"});
    g_requested.clear();
}

TEST_F(SceneManagerTest, GetSceneByIdAnswersOnlyForTheCurrentScene) {
    Handle<SceneAsset> a = MakeScene("A.pls");
    Handle<SceneAsset> b = MakeScene("B.pls");
    manager->SetScene(a);
    EXPECT_EQ(manager->GetSceneById(a->GetScene().GetId()), a->GetScene());
    // B is loaded and its scene has a valid id, but a lookup does not reach beyond the current
    // scene.
    EXPECT_FALSE(manager->GetSceneById(b->GetScene().GetId()).IsValid());
    // The id -1 is what an empty handle reports, so it must not match anything.
    EXPECT_FALSE(manager->GetSceneById(-1).IsValid());
}

TEST_F(SceneManagerTest, MonitorStackPushPopAndMerge) {
    manager->PopReferenceMonitor(true); // empty at start: nothing happens
    EXPECT_EQ(manager->GetReferenceMonitorCount(), 0u);
    manager->PushReferenceMonitor();
    Handle<ReferenceMonitor> bottom = manager->GetReferenceMonitor();
    bottom->AddIdMapping(5, 7);
    manager->PushReferenceMonitor();
    manager->GetReferenceMonitor()->AddIdMapping(5, 9);
    manager->GetReferenceMonitor()->AddIdMapping(6, 8);
    // Made while the upper monitor is on top, so that monitor records the reference. The merge has
    // to hand it down.
    Handle<GameObjectReference> made = GameObjectReference::Create(5, 0);
    // Merging keeps pairs the lower monitor already has: 5 stays mapped to 7 and the upper 9 is
    // dropped, while the new pair 6 to 8 is added.
    manager->PopReferenceMonitor(true);
    EXPECT_EQ(manager->GetReferenceMonitor(), bottom);
    EXPECT_EQ(MappedTo(bottom, 5), 7u);
    EXPECT_EQ(MappedTo(bottom, 6), 8u);
    ASSERT_EQ(bottom->GetReferences().size(), 1u);
    EXPECT_EQ(bottom->GetReferences()[0], made);
    manager->PopReferenceMonitor(false);
    // By now the stack is empty, since the call before removed the last monitor. One pop too many
    // does no harm.
    manager->PopReferenceMonitor(false);
    EXPECT_EQ(manager->GetReferenceMonitorCount(), 0u);
}

TEST(ReferenceMonitorTest, ApplyIdMapUsesOnlyTheGivenPairs) {
    Handle<ReferenceMonitor> monitor = NewObject<ReferenceMonitor>(0);
    Handle<GameObjectReference> x = NewObject<GameObjectReference>(0);
    Handle<GameObjectReference> y = NewObject<GameObjectReference>(0);
    x->SetValue(100);
    y->SetValue(200);
    monitor->AddReference(x);
    monitor->AddReference(y);
    monitor->AddIdMapping(100, 101); // an older pair, as a paste leaves
    // Works with the pairs passed in and leaves the stored ones unused: y goes from 200 to 201
    // while x stays 100, although 100 to 101 is on record.
    monitor->ApplyIdMap({{200, 201}});
    EXPECT_EQ(x->GetValue(), 100u);
    EXPECT_EQ(y->GetValue(), 201u);
    // This call uses the stored pairs, so x now follows the older one.
    monitor->ApplyIdMappings();
    EXPECT_EQ(x->GetValue(), 101u);
}

} // namespace
} // namespace PL

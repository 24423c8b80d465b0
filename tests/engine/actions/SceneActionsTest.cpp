// Change Scene, Spawn Snippet, Destroy Object and Set Parent in a play root
// whose asset database reads a temporary project folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/actions/ChangeSceneAction.h"
#include "engine/core/Archive.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/SnippetAsset.h"
#include "support/ActionHarness.h"
#include "support/TempDir.h"
#include "tests/engine/scene/SceneFileSupport.h"

namespace PL {
namespace {

using test::Add;
using test::LogCapture;
using test::PlayHarness;

// The helpers write files into `dir`, and the database of `h` reads from the same folder, so a
// test uses one plain file name for both the file and the asset. Nothing is written up front: a
// test must create the files it names before the sequence runs, unless the absent file is the case
// it checks.
class SceneActionsTest : public ::testing::Test {
protected:
    // The folder is passed with its trailing slash, and the pointer is valid for this call only,
    // because the joined string is a temporary.
    void SetUp() override { h.root->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str()); }

    // An empty scene file.
    void WriteScene(const char* name) {
        // Decoding zero bytes comes first because GetScene() is dereferenced right after it to
        // write the image.
        Handle<SceneAsset> asset = NewObject<SceneAsset>(h.pool);
        asset->Decode(nullptr, 0);
        const std::vector<uint8_t> image = ImageOf(*asset->GetScene()->Write(false));
        // A fatal assertion in a helper leaves the helper only; the test itself runs on, already
        // marked as failed.
        ASSERT_TRUE(WriteBytes(dir / name, image.data(), image.size()));
    }
    // A snippet file whose root is named `rootName`, with one child.
    void WriteSnippet(const char* name, const char* rootName) {
        Handle<GameObject> top = NewObject<GameObject>(h.pool);
        top->SetName(rootName);
        Handle<GameObject> child = NewObject<GameObject>(h.pool);
        child->SetName("Part");
        child->SetParent(top, -1);
        Handle<SnippetAsset> content = NewObject<SnippetAsset>(h.pool);
        // The capture has to follow SetParent, or the child would not yet belong to the object
        // being captured.
        content->CaptureObject(top);
        uint8_t* bytes = nullptr;
        uint64_t size = 0;
        // Encode hands back a buffer through `bytes` and its length through `size`. The caller
        // owns that buffer and releases it with FreeBytes once the file is written.
        content->Encode(bytes, size, false);
        ASSERT_TRUE(WriteBytes(dir / name, bytes, size));
        FreeBytes(bytes);
    }
    // The file exists and can be opened, so the failure comes from its content. That differs from
    // Missing.snip below, which no test writes. `sizeof junk` counts the closing NUL: 21
    // characters make 22 bytes.
    void WriteGarbage(const char* name) {
        const char junk[] = "not an archive at all";
        ASSERT_TRUE(WriteBytes(dir / name, junk, sizeof junk));
    }
    Handle<ChangeSceneAction> AddChange(const Handle<ActionSequence>& s, const char* name, bool wait) {
        Handle<ChangeSceneAction> change = Add<ChangeSceneAction>(s);
        change->sceneName = StringObject::Create(h.pool, name);
        // Preload turns the name into `sceneAsset`, which the tests read as soon as this helper
        // returns, so the name must be set before it.
        change->Preload();
        change->waitFlag = wait ? 1 : 0;
        return change;
    }
    // The snippet is only registered under its name here. The file need not exist, which lets the
    // warning test pass Missing.snip through the same helper.
    Handle<SpawnSnippetAction> AddSpawn(const Handle<ActionSequence>& s, const char* name) {
        Handle<SpawnSnippetAction> spawn = Add<SpawnSnippetAction>(s);
        spawn->snippet = h.root->assetDatabase->FindOrAddEmpty<SnippetAsset>(name);
        return spawn;
    }
    // Runs the sequence in a context whose current object is `current`.
    void RunWithCurrent(const Handle<ActionSequence>& s, const Handle<GameObject>& owner,
                        const Handle<GameObject>& current) {
        // The context is popped before a frame runs, so whatever later actions resolve as the
        // current object comes from what the run itself kept, not from the monitor's stack.
        h.Monitor().PushContext({owner->GetUniqueId(), current->GetUniqueId(), 0});
        h.Monitor().RunInCurrentContext(s);
        h.Monitor().PopContext();
    }
    Handle<GameObject> Named(const char* name) const {
        // An object may have no name, so the handle is checked before its text is compared. The
        // first match wins, and an empty handle means there was none.
        for (const Handle<GameObject>& o : h.scene->objects)
            if (o->GetName().IsValid() && std::strcmp(o->GetName()->CStr(), name) == 0) return o;
        return {};
    }

    // Declared before the harness, so it is destroyed after it: the project folder outlives the
    // root whose database reads from it.
    TempDir dir;
    PlayHarness h;
};

TEST_F(SceneActionsTest, ChangeSceneWithWaitSwitchesInTheFirstFrameLoadedAndIdle) {
    WriteScene("Hall.pls");
    WriteSnippet("A.snip", "A");
    WriteSnippet("B.snip", "B");
    Handle<ActionSequence> s = h.NewSequence();
    Handle<ChangeSceneAction> change = AddChange(s, "Hall.pls", true);
    // The handle is kept so that the loop can watch the load and later compare it with the
    // manager's current asset.
    Handle<SceneAsset> hall = change->sceneAsset;
    ASSERT_TRUE(hall.IsValid());
    // Loads queued after the scene's: they are still going when it is in.
    Handle<AssetDatabase> db = h.root->assetDatabase;
    // These two loads keep the database busy after the scene itself is in. Without them `ready`
    // could turn true in the frame in which the hall loads, and waiting for the other loads would
    // not be tested.
    db->LoadTyped(db->FindOrAddEmpty<SnippetAsset>("A.snip"), false);
    db->LoadTyped(db->FindOrAddEmpty<SnippetAsset>("B.snip"), false);
    Handle<SceneAsset> room = h.root->sceneManager->GetCurrentAsset();
    h.Monitor().Run(s, h.AddObject());

    int busyFrames = 0;
    bool switched = false;
    // The loop stops at the switch. Twenty frames is the limit, so a switch that does not come
    // fails the check below instead of hanging the test.
    for (int frame = 0; frame < 20 && !switched; ++frame) {
        h.RootFrame();
        const bool ready = hall->IsLoaded() && !db->IsLoading();
        switched = h.root->sceneManager->GetCurrentAsset() == hall;
        // The equality catches both mistakes. With the hall loaded and B.snip still loading,
        // `ready` is false and a switch would be too early; once both are done, a frame without
        // the switch is too late.
        EXPECT_EQ(switched, ready) << "frame " << frame;
        // Adds 1 for a frame in which the hall is loaded while other loads are still going. The
        // total must end above 0, which proves that the loop saw the waiting state.
        busyFrames += hall->IsLoaded() && db->IsLoading();
    }
    EXPECT_TRUE(switched);
    EXPECT_GT(busyFrames, 0) << "the scene never waited for the other loads";
    EXPECT_NE(h.root->sceneManager->GetCurrentAsset(), room);
}

TEST_F(SceneActionsTest, ChangeSceneWithoutWaitSwitchesInStartAndTheSequenceGoesOn) {
    WriteScene("Hall.pls");
    Handle<ActionSequence> s = h.NewSequence();
    Handle<SceneAsset> hall = AddChange(s, "Hall.pls", false)->sceneAsset;
    PlayHarness::AddProbe(s, "after");
    h.Monitor().Run(s, h.AddObject());
    // A single frame has to cover both the switch and the start of the probe placed behind the
    // action.
    h.RootFrame();
    EXPECT_EQ(h.root->sceneManager->GetCurrentAsset(), hall);
    EXPECT_EQ(test::Starts("after"), 1u);
}

// What can never switch or spawn ends the action with one warning: the
// sequence finishes and the current scene stays.
TEST_F(SceneActionsTest, ActionsThatCanNeverFinishEndWithAWarning) {
    WriteGarbage("Broken.pls");
    WriteGarbage("Broken.snip");
    // `change` picks the action class and also the action title searched for in the log. `warning`
    // is a piece of the expected line: a phrase where nothing was chosen, the file name otherwise.
    const struct {
        const char* what;
        bool change;
        const char* name; // "" none
        const char* warning;
    } cases[] = {
        {"scene without a name", true, "", "no scene is chosen"},
        {"scene that fails to load", true, "Broken.pls", "Broken.pls"},
        {"no snippet", false, "", "no snippet is chosen"},
        {"snippet that is not there", false, "Missing.snip", "Missing.snip"},
        {"snippet that fails to load", false, "Broken.snip", "Broken.snip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The capture starts before the actions are built, so a warning logged while AddChange
        // preloads the scene is counted too.
        LogCapture log;
        Handle<SceneAsset> before = h.root->sceneManager->GetCurrentAsset();
        const size_t objectsBefore = h.scene->objects.size();
        Handle<ActionSequence> s = h.NewSequence();
        if (c.change) {
            Handle<ChangeSceneAction> change = AddChange(s, c.name, true);
            // AddChange stores a string object even for "", so the handle is cleared afterwards to
            // get an action that has no name at all.
            if (!*c.name) change->sceneName = Handle<StringObject>();
        } else if (*c.name) {
            AddSpawn(s, c.name);
        } else {
            Add<SpawnSnippetAction>(s);
        }
        // The probe carries the row's own text as its name, so Starts() counts this row's probe
        // and not that of an earlier row.
        PlayHarness::AddProbe(s, c.what);
        h.Monitor().Run(s, h.AddObject());
        for (int i = 0; i < 4; ++i) h.RootFrame();
        // An index of -1 is how a finished sequence reads.
        EXPECT_EQ(s->GetIndex(), -1);
        EXPECT_EQ(test::Starts(c.what), 1u);
        EXPECT_EQ(h.root->sceneManager->GetCurrentAsset(), before);
        // The one extra object is the owner made by AddObject in the Run call; a spawned copy
        // would raise the count further.
        EXPECT_EQ(h.scene->objects.size(), objectsBefore + 1);
        size_t warnings = 0;
        // A line counts when it holds both the expected text and the action's title. Exactly one
        // is allowed, so a warning repeated in each of the four frames fails as well.
        for (const std::string& line : LogCapture::Texts())
            warnings += line.find(c.warning) != std::string::npos && line.find(c.change ? "Change Scene" : "Spawn") !=
                                                                            std::string::npos;
        EXPECT_EQ(warnings, 1u);
    }
}

TEST_F(SceneActionsTest, SpawnedRootIsTheCurrentObjectOnlyForActionsOfTheSamePass) {
    WriteSnippet("Crate.snip", "Crate");
    const uint64_t xVar = h.scene->variables->SetValue("x", 5.0);
    Handle<GameObject> owner = h.AddObject();
    Handle<GameObject> before = h.AddObject();

    Handle<ActionSequence> s = h.NewSequence();
    Handle<SpawnSnippetAction> spawn = AddSpawn(s, "Crate.snip");
    // x is bound to the scene variable, with owner 0, while y is a constant, so a single spawn
    // exercises both kinds of coordinate.
    spawn->x.Set(xVar, 0, h.pool, 0.0);
    spawn->y = ValueField::Constant(-2.0);
    Handle<test::ProbeAction> same = PlayHarness::AddProbe(s, "same pass");
    same->target = GameObjectReference::Create(GameObjectReference::kCurrent, h.pool);
    // The wait splits the sequence: the first probe runs in the same pass as the spawn, the second
    // in a later frame.
    PlayHarness::AddWait(s, 0.15);
    Handle<test::ProbeAction> later = PlayHarness::AddProbe(s, "after a wait");
    later->target = GameObjectReference::Create(GameObjectReference::kCurrent, h.pool);

    RunWithCurrent(s, owner, before);
    // The variable changes between Start and the spawn: the spawn reads it.
    h.scene->variables->SetValueById(xVar, 7.0);
    for (int i = 0; i < 6; ++i) h.RootFrame();

    Handle<GameObject> copy = Named("Crate");
    ASSERT_TRUE(copy.IsValid());
    // 7 is the value set after Run; 5 would mean that the coordinate was read when the sequence
    // started.
    EXPECT_FLOAT_EQ(copy->GetWorldPosition().x, 7.0f);
    EXPECT_FLOAT_EQ(copy->GetWorldPosition().y, -2.0f);
    ASSERT_EQ(PlayHarness::EventsOf("same pass").size(), 1u);
    EXPECT_EQ(PlayHarness::EventsOf("same pass")[0].resolved, copy->GetUniqueId());
    ASSERT_EQ(PlayHarness::EventsOf("after a wait").size(), 1u);
    // After the wait, the current object is again the one RunWithCurrent pushed, not the copy.
    EXPECT_EQ(PlayHarness::EventsOf("after a wait")[0].resolved, before->GetUniqueId());
}

TEST_F(SceneActionsTest, AnEmptySnippetPlacesNothingAndKeepsTheCurrentObject) {
    Handle<ActionSequence> s = h.NewSequence();
    Handle<GameObject> before = h.AddObject();
    Handle<SpawnSnippetAction> spawn = Add<SpawnSnippetAction>(s);
    // Loaded, but holding no object.
    spawn->snippet = NewObject<SnippetAsset>(h.pool);
    uint64_t size = 0;
    // An archive without chunks still yields a buffer to decode. That makes the snippet count as
    // loaded while it holds nothing, unlike a snippet whose load failed.
    uint8_t* bytes = NewObject<Archive>(h.pool)->Write(&size);
    ASSERT_NE(bytes, nullptr);
    spawn->snippet->Decode(bytes, static_cast<uint32_t>(size));
    ASSERT_TRUE(spawn->snippet->IsLoaded());
    Handle<test::ProbeAction> probe = PlayHarness::AddProbe(s, "next");
    probe->target = GameObjectReference::Create(GameObjectReference::kCurrent, h.pool);
    // Counted after `before` exists but ahead of the owner created in the next line, hence the + 1
    // in the check.
    const size_t objects = h.scene->objects.size();
    RunWithCurrent(s, h.AddObject(), before);
    h.Frames(2);
    EXPECT_EQ(h.scene->objects.size(), objects + 1);
    ASSERT_EQ(PlayHarness::EventsOf("next").size(), 1u);
    EXPECT_EQ(PlayHarness::EventsOf("next")[0].resolved, before->GetUniqueId());
}

TEST_F(SceneActionsTest, DestroyingThisLetsThePassRunAndDropsTheSequenceAfter) {
    Handle<GameObject> doomed = h.AddObject();
    // The id is saved because the test gives up its handle before it looks the object up again.
    const uint64_t id = doomed->GetUniqueId();
    {
        Handle<ActionSequence> s = h.NewSequence();
        Add<DestroyObjectAction>(s)->target->SetValue(GameObjectReference::kThis);
        // The kNever probe does not finish by itself, so a running count of 0 at the end shows
        // that the sequence was dropped rather than completed.
        PlayHarness::AddProbe(s, "rest", test::ProbeAction::kNever);
        h.Monitor().Run(s, doomed);
    }
    // With the block closed and this handle reset, the test no longer keeps the sequence or the
    // object alive.
    doomed.Reset();
    h.Frame();
    EXPECT_EQ(test::Starts("rest"), 1u);
    EXPECT_FALSE(h.scene->FindObjectById(id).IsValid());
    h.Frames(3);
    size_t updates = 0;
    for (const test::ProbeEvent& e : PlayHarness::EventsOf("rest")) updates += e.what == 'U';
    // One update may still happen in the pass that destroys the object; a second would mean that
    // the sequence outlived its owner.
    EXPECT_LE(updates, 1u);
    EXPECT_EQ(h.Monitor().GetRunningCount(), 0u);
}

TEST_F(SceneActionsTest, SetParentMovesToTheLastPlaceKeepingTheTransformAndRefusesCycles) {
    Handle<GameObject> parent = h.AddObject();
    parent->SetWorldPosition({10.0f, 0.0f});
    // The parent is both moved and turned, so local and world values differ for its children.
    // Keeping the local transform by mistake would therefore show in the checks below.
    parent->SetLocalRotation(30.0f);
    Handle<GameObject> first = h.AddObject(0, parent);
    Handle<GameObject> second = h.AddObject(0, parent);
    first->SetWorldPosition({3.0f, 4.0f});
    // Read back after setting, so the later comparison starts from the value the engine reports
    // under a rotated parent.
    const Vec2 where = first->GetWorldPosition();
    const float turned = first->GetWorldRotation();

    // Builds a one-action sequence, runs it with the target as owner and steps one frame, which is
    // enough for the action to take effect.
    auto run = [&](const Handle<GameObject>& target, const Handle<GameObject>& newParent) {
        Handle<ActionSequence> s = h.NewSequence();
        Handle<SetParentAction> action = Add<SetParentAction>(s);
        action->target->SetValue(target->GetUniqueId());
        action->newParent->SetValue(newParent->GetUniqueId());
        h.Monitor().Run(s, target);
        h.Frame();
    };
    // The parent stays the same, yet the child still moves: the order goes from first, second to
    // second, first.
    run(first, parent);
    ASSERT_EQ(parent->children.size(), 2u);
    EXPECT_EQ(parent->children[0], second);
    EXPECT_EQ(parent->children[1], first);
    // The tolerance leaves room for float rounding when world values are computed through the 30
    // degree parent.
    EXPECT_NEAR(first->GetWorldPosition().x, where.x, 1e-4);
    EXPECT_NEAR(first->GetWorldPosition().y, where.y, 1e-4);
    EXPECT_NEAR(first->GetWorldRotation(), turned, 1e-4);

    // Onto a descendant: refused, nothing moves.
    run(parent, first);
    // Had the move been accepted, each of the two objects would be an ancestor of the other.
    EXPECT_FALSE(parent->parent.IsValid());
    EXPECT_EQ(first->parent, parent);
}

} // namespace
} // namespace PL

// Enable / Disable, Replace Image and Follow Path in a play root: which
// receivers run over a subtree, images that load late or never, and the
// follow-path component's life.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/actions/EventComponent.h"
#include "engine/actions/SetEnabledAction.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/JobManager.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/FollowPathComponent.h"
#include "engine/scene/PathComponent.h"
#include "engine/scene/RenderImageComponent.h"
#include "support/ActionHarness.h"
#include "support/ImageTestSupport.h"
#include "support/TempDir.h"

namespace PL {
namespace {

using test::Add;
using test::PlayHarness;
using test::ProbeLog;
using test::Starts;
using Names = std::vector<std::string>;

// Moves one object under another when it starts: what a receiver's instant
// Set Parent does to the hierarchy being walked.
class ReparentProbe : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("TRPA");
    // Has to run before AddAction is called with kTypeCode, which creates the probe through this
    // factory.
    static void Register() { RegisterFactory(kTypeCode, &CreateByIdiom<ReparentProbe>); }
    // The move happens inside Start, so it takes effect while the walk that started this receiver
    // is still under way. With no object set, nothing happens.
    void Start() override {
        if (moved.IsValid()) moved->SetParent(newParent, -1);
    }
    const ActionClassInfo* GetActionClassInfo() const override {
        static const ClassDescriptor descriptor = {kTypeCode, "Reparent", nullptr, 0, nullptr};
        static const ActionClassInfo info = {1, &descriptor};
        return &info;
    }
    Handle<GameObject> moved;
    Handle<GameObject> newParent;
};

// P > C > G, each with an Enabled ("<name>.on") and a Disabled ("<name>.off")
// receiver holding one instant probe.
class EnableWorld {
public:
    EnableWorld() {
        p = Named("P", {});
        c = Named("C", p);
        g = Named("G", c);
        h.Frame(); // the event processor sees the first state
        // Drops whatever the set-up frame logged, so that a test sees just the starts it causes.
        ProbeLog().clear();
    }
    // Adds both receivers and files them in the map under their probe's name, such as "C.off", so
    // a test can reach one directly. An empty parent handle puts the object at the top level.
    Handle<GameObject> Named(const char* name, const Handle<GameObject>& parent) {
        Handle<GameObject> object = h.AddObject(0, parent);
        object->SetName(name);
        for (int32_t type : {EventComponent::kEnabled, EventComponent::kDisabled}) {
            Handle<EventComponent> receiver = object->AddComponent<EventComponent>();
            receiver->eventType = type;
            const std::string probe = std::string(name) + (type == EventComponent::kEnabled ? ".on" : ".off");
            PlayHarness::AddProbe(receiver->actions, probe.c_str());
            receivers[probe] = receiver;
        }
        return object;
    }
    // Runs the action from a new sequence owned by a new object, so the target is found through
    // its id and not as the owner. The frame afterwards gives the event processor a chance to
    // react to the changed flag as well.
    void Send(const Handle<GameObject>& target, int32_t command) {
        Handle<ActionSequence> s = h.NewSequence();
        Handle<SetEnabledAction> action = Add<SetEnabledAction>(s);
        action->target->SetValue(target->GetUniqueId());
        action->command = command;
        h.Monitor().Run(s, h.AddObject());
        h.Frame();
    }
    // Keeps the start events in the order they were logged, so comparing with an expected list
    // checks the order of the walk as well as its members.
    Names Started() const {
        Names out;
        for (const test::ProbeEvent& e : ProbeLog())
            if (e.what == 'S') out.push_back(e.probe);
        return out;
    }

    PlayHarness h;
    Handle<GameObject> p, c, g;
    std::map<std::string, Handle<EventComponent>> receivers;
};

// Each case gets a fresh world, acts on it and is judged by the full ordered list of starts.
// Parents are expected before their children: P, then C, then G.
TEST(SetEnabledActionTest, ReceiversOverTheSubtree) {
    const struct {
        const char* name;
        std::function<void(EnableWorld&)> run;
        Names started;
    } cases[] = {
        {"toggle twice: Disabled, then Enabled",
         [](EnableWorld& w) {
             w.Send(w.p, SetEnabledAction::kToggle);
             w.Send(w.p, SetEnabledAction::kToggle);
         },
         {"P.off", "C.off", "G.off", "P.on", "C.on", "G.on"}},
        {"disabling a disabled object runs nothing",
         [](EnableWorld& w) {
             // Setting the flag directly leaves it to the event processor to notice in the next
             // frame. The log is cleared after that, so any start left over must come from the
             // Send.
             w.g->enabled = 0;
             w.h.Frame();
             ProbeLog().clear();
             w.Send(w.g, SetEnabledAction::kDisable);
         },
         {}},
        {"enabling under a disabled parent is silent until the parent is enabled",
         [](EnableWorld& w) {
             // C's own flag goes off and on again while P is disabled, and neither change starts a
             // receiver. Because C's flag is back at 1, enabling P then reaches C and G too.
             w.Send(w.p, SetEnabledAction::kDisable);
             w.Send(w.c, SetEnabledAction::kDisable);
             w.Send(w.c, SetEnabledAction::kEnable);
             EXPECT_EQ(w.c->enabled, 1);
             w.Send(w.p, SetEnabledAction::kEnable);
         },
         {"P.off", "C.off", "G.off", "P.on", "C.on", "G.on"}},
        {"a child whose own flag is off is skipped with its subtree",
         [](EnableWorld& w) {
             // With C's flag already off, C and G are inactive before P is disabled, so the
             // command changes nothing for them and P alone reports.
             w.c->enabled = 0;
             w.h.Frame();
             ProbeLog().clear();
             w.Send(w.p, SetEnabledAction::kDisable);
         },
         {"P.off"}},
        {"a running receiver is not restarted, but its flag is updated",
         [](EnableWorld& w) {
             Handle<EventComponent> off = w.receivers["C.off"];
             // A probe that never finishes keeps C's Disabled list running for the whole case. It
             // is started by hand before the Send, which is why "C.off" comes first in the
             // expected names and appears once.
             Handle<test::ProbeAction>(off->actions->GetAction(0))->updatesUntilDone = test::ProbeAction::kNever;
             // Set to 1 so that the 0 expected after the Send can be traced to the walk having
             // updated it.
             off->lastEnabled = 1;
             w.h.Monitor().Run(off->actions, w.c);
             w.Send(w.p, SetEnabledAction::kDisable);
             EXPECT_EQ(off->lastEnabled, 0);
         },
         {"C.off", "P.off", "G.off"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnableWorld w;
        c.run(w);
        // Later frames of the event processor run nothing a second time.
        w.h.Frames(3);
        EXPECT_EQ(w.Started(), c.started);
    }
}

TEST(SetEnabledActionTest, AReceiverThatReparentsASiblingDoesNotUpsetTheWalk) {
    // The factory must be known before the AddAction calls below ask for this type.
    ReparentProbe::Register();
    EnableWorld w;
    // A and B are added after C, so they are later children of P and still ahead of the walk when
    // C's receiver runs.
    Handle<GameObject> a = w.Named("A", w.p);
    Handle<GameObject> b = w.Named("B", w.p);
    Handle<GameObject> elsewhere = w.Named("E", {});
    // Lets the event processor see the new objects in their first state, as the world's
    // constructor does for P, C and G.
    w.h.Frame();
    ProbeLog().clear();
    // C's Disabled list moves B and A out from under P.
    Handle<ReparentProbe> move(w.receivers["C.off"]->actions->AddAction(ReparentProbe::kTypeCode));
    move->moved = b;
    move->newParent = elsewhere;
    Handle<ReparentProbe> move2(w.receivers["C.off"]->actions->AddAction(ReparentProbe::kTypeCode));
    move2->moved = a;
    move2->newParent = elsewhere;
    w.Send(w.p, SetEnabledAction::kDisable);
    w.h.Frames(2);
    // A and B left P before the walk reached them.
    EXPECT_EQ(w.Started(), (Names{"P.off", "C.off", "G.off"}));
    // C is the one child left, which confirms that both moves took place.
    EXPECT_EQ(w.p->GetChildren().size(), 1u);
}

// Each test starts with a target that shows a known 4 x 4 image. before keeps that image, so
// "nothing changed" can be checked by comparing ids.
class ReplaceImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        target = h.AddObject();
        shown = target->AddComponent<RenderImageComponent>();
        shown->SetImage(MakeSolidImage(h.pool, 4, 4));
        before = shown->image;
        h.root->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
    }
    // The probe is added behind the action in the same sequence, so its start shows when the
    // action let the list go on. Use a new sequence for each call, or the probes add up.
    Handle<ReplaceImageAction> Replace(const Handle<ActionSequence>& s, const Handle<ImageAsset>& image, bool wait) {
        Handle<ReplaceImageAction> replace = Add<ReplaceImageAction>(s);
        replace->target->SetValue(target->GetUniqueId());
        replace->image = image;
        replace->wait = wait ? 1 : 0;
        PlayHarness::AddProbe(s, "after");
        return replace;
    }
    // Ticks the job manager without running a frame, so a test can let a load finish while the
    // action has not yet been updated.
    void Jobs(int n) {
        for (int i = 0; i < n; ++i) h.root->jobManager->Tick();
    }
    // Written into the project folder; the asset name is relative to it.
    std::string Png(const char* name) {
        const uint8_t green[4] = {0, 255, 0, 255};
        // EXPECT is used because ASSERT cannot return from a function that has a result.
        EXPECT_TRUE(WriteSolidPng(dir / name, 8, 2, green));
        return name;
    }

    TempDir dir;
    PlayHarness h;
    Handle<GameObject> target;
    Handle<RenderImageComponent> shown;
    Handle<ImageAsset> before;
};

TEST_F(ReplaceImageTest, ALoadedImageIsAppliedInStart) {
    Handle<ActionSequence> s = h.NewSequence();
    Handle<ImageAsset> loaded = MakeSolidImage(h.pool, 2, 2);
    Handle<ReplaceImageAction> replace = Replace(s, loaded, true);
    h.Monitor().Run(s, h.AddObject());
    // No frame has run yet, so the image was applied during Run itself, and the action is done
    // despite its wait flag.
    EXPECT_EQ(shown->image.GetId(), loaded.GetId());
    EXPECT_TRUE(replace->IsDone());
    h.Frame();
    EXPECT_EQ(Starts("after"), 1u);
}

TEST_F(ReplaceImageTest, AnImageNotLoadedIsAppliedAfterItsLoadAndWaitHoldsTheListUntilThen) {
    Handle<ImageAsset> late = h.root->assetDatabase->FindOrAdd<ImageAsset>(Png("late.png").c_str());
    // FindOrAdd registers the asset without loading it, which the rest of the test depends on.
    ASSERT_FALSE(late->IsLoaded());
    Handle<ActionSequence> s = h.NewSequence();
    Replace(s, late, true);
    h.Monitor().Run(s, h.AddObject());
    // Frames pass without a call to Jobs, so the load is still pending and the action must neither
    // change the target nor release the list.
    h.Frames(3);
    EXPECT_EQ(shown->image.GetId(), before.GetId());
    EXPECT_EQ(Starts("after"), 0u);
    // Stops as soon as the image is loaded; the limit of 20 keeps a failed load from hanging the
    // test.
    for (int i = 0; i < 20 && !late->IsLoaded(); ++i) Jobs(1);
    ASSERT_TRUE(late->IsLoaded());
    // A finished load does not touch the target by itself. The action applies the image when the
    // next frame updates it.
    EXPECT_EQ(shown->image.GetId(), before.GetId());
    h.Frame();
    EXPECT_EQ(shown->image.GetId(), late.GetId());
    h.Frame();
    EXPECT_EQ(Starts("after"), 1u);
}

TEST_F(ReplaceImageTest, AnImageThatNeverLoadsEndsTheActionAndChangesNothing) {
    // The 13 bytes are the text without its terminating zero, so the file exists but cannot be
    // decoded. "missing.png" is not written at all, which covers the other way to fail.
    ASSERT_TRUE(WriteBytes(dir / "broken.png", "not a picture", 13));
    for (const std::string name : {"missing.png", "broken.png"}) {
        SCOPED_TRACE(name);
        // Starts counts over the whole log, so without this the second name would also count the
        // first one's probe.
        test::ProbeLog().clear();
        test::LogCapture log;
        Handle<ImageAsset> never = h.root->assetDatabase->FindOrAdd<ImageAsset>(name.c_str());
        Handle<ActionSequence> s = h.NewSequence();
        Replace(s, never, true);
        h.Monitor().Run(s, h.AddObject());
        // Jobs and frames alternate because the load has to fail first and the action then has to
        // notice it. The loop ends once the probe has started.
        for (int i = 0; i < 20 && Starts("after") == 0; ++i) {
            Jobs(1);
            h.Frame();
        }
        EXPECT_EQ(Starts("after"), 1u);
        EXPECT_EQ(shown->image.GetId(), before.GetId());
        EXPECT_TRUE(test::LogCapture::Contains(name));
    }
}

TEST_F(ReplaceImageTest, ATargetWithoutAnImageComponentIsLeftAlone) {
    Handle<GameObject> bare = h.AddObject();
    Handle<ActionSequence> s = h.NewSequence();
    Handle<ReplaceImageAction> replace = Replace(s, MakeSolidImage(h.pool, 2, 2), true);
    // Points the action at the bare object in place of the fixture's target, which does have an
    // image component.
    replace->target->SetValue(bare->GetUniqueId());
    h.Monitor().Run(s, h.AddObject());
    h.Frame();
    // The action must not add an image component of its own, and its wait must still end so that
    // the probe runs.
    EXPECT_EQ(bare->GetComponentCount(), 0);
    EXPECT_EQ(Starts("after"), 1u);
}

// A follower at (0, 0) and a straight path of 100 units.
class FollowPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        mover = h.AddObject();
        mover->SetName("Cart");
        track = h.AddObject();
        track->SetName("Track");
        Handle<PathComponent> spline = track->AddComponent<PathComponent>();
        for (float x : {0.0f, 50.0f, 100.0f}) spline->InsertPoint(track, spline->GetPointCount(), {x, 0.0f});
    }
    // Always waits, so the "after" probe starts when the action stops holding the list. The loop
    // type decides whether that can happen through reaching the end of the path.
    Handle<FollowPathAction> Follow(const Handle<ActionSequence>& s, int32_t loop) {
        Handle<FollowPathAction> follow = Add<FollowPathAction>(s);
        follow->target->SetValue(mover->GetUniqueId());
        follow->path->SetValue(track->GetUniqueId());
        follow->loopType = loop;
        follow->speed = ValueField::Constant(2.0);
        follow->wait = 1;
        PlayHarness::AddProbe(s, "after");
        return follow;
    }
    // Counts the follow-path components on the mover; the action adds one for each start.
    int32_t Followers() const {
        std::vector<Handle<GameComponent>> out;
        mover->GetComponentsOfType(FollowPathComponent::kTypeCode, out);
        return static_cast<int32_t>(out.size());
    }

    PlayHarness h;
    Handle<GameObject> mover, track;
};

TEST_F(FollowPathTest, OnceWithWaitHoldsUntilTheEndThenTheComponentIsGone) {
    Handle<ActionSequence> s = h.NewSequence();
    Handle<FollowPathAction> follow = Follow(s, FollowPathComponent::kOnce);
    // The text is built from the names behind the two references, the speed and the loop type,
    // which is why SetUp names both objects.
    EXPECT_STREQ(follow->Describe()->CStr(), "Make Cart follow the path: Track at 2 speed (Once)");
    h.Monitor().Run(s, h.AddObject());
    h.Frame();
    EXPECT_EQ(Followers(), 1);
    // After four frames in all the follower is still on its way. Six more bring the total to ten,
    // by which time it has arrived, its component has been removed and the list has moved on.
    h.Frames(3);
    EXPECT_EQ(Starts("after"), 0u);
    h.Frames(6);
    EXPECT_EQ(Starts("after"), 1u);
    EXPECT_EQ(Followers(), 0);
    EXPECT_NEAR(mover->GetWorldPosition().x, 100.0f, 1e-3f);
}

TEST_F(FollowPathTest, LoopHoldsUntilTheTargetGoes) {
    Handle<ActionSequence> s = h.NewSequence();
    Follow(s, FollowPathComponent::kLoop);
    h.Monitor().Run(s, h.AddObject());
    // Thirty frames are three times what a single pass needs above, so the wait is held by the
    // loop and not by an unfinished first pass.
    h.Frames(30);
    EXPECT_EQ(Starts("after"), 0u);
    EXPECT_EQ(Followers(), 1);
    // Removing the target is what ends the wait, since a looping follower does not finish.
    h.scene->RemoveObject(mover);
    h.Frames(3);
    EXPECT_EQ(Starts("after"), 1u);
}

TEST_F(FollowPathTest, ASecondStartAddsASecondComponentAndWatchesOnlyTheNewest) {
    Handle<ActionSequence> s = h.NewSequence();
    Handle<FollowPathAction> follow = Follow(s, FollowPathComponent::kOnce);
    h.Monitor().Run(s, h.AddObject());
    h.Frame();
    // Start replaces the action's follower handle, so the first component must be saved here to be
    // examined later.
    Handle<FollowPathComponent> first = follow->follower;
    follow->loopType = FollowPathComponent::kLoop;
    // Called directly, without the sequence, while the first follower is still running. The new
    // component takes the changed loop type; the first keeps kOnce.
    follow->Start();
    EXPECT_EQ(Followers(), 2);
    EXPECT_NE(follow->follower.GetId(), first.GetId());
    // The first one finishes and stays; the action waits on the looping one.
    h.Frames(10);
    EXPECT_FALSE(first->IsRunning());
    EXPECT_EQ(Followers(), 2);
    EXPECT_EQ(Starts("after"), 0u);
}

TEST_F(FollowPathTest, AResetSequenceLeavesItsComponentOnTheObject) {
    Handle<ActionSequence> s = h.NewSequence();
    Follow(s, FollowPathComponent::kPingPong);
    h.Monitor().Run(s, h.AddObject());
    h.Frames(2);
    // Resetting stops the list, so the probe does not start, but the component already belongs to
    // the object and stays there.
    s->Reset();
    h.Frames(10);
    EXPECT_EQ(Followers(), 1);
    EXPECT_EQ(Starts("after"), 0u);
}

} // namespace
} // namespace PL

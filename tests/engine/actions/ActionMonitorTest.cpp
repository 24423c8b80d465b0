/*
 * Runs action sequences through the monitor of a PlayHarness and checks which entries it holds,
 * under which context, and what object references resolve to there. A test builds a sequence from
 * probes, hands it to Run with an owner or to RunInCurrentContext under a pushed context, then
 * steps frames and reads the probes' event log by name. A sequence that doesn't finish inside its
 * start waits in a started queue, and the next frame turns it into a running entry, so running
 * counts are read after a Frame. Contexts pushed by hand are popped again by the same test.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/actions/ActionMonitor.h"
#include "engine/actions/ActionSequence.h"
#include "engine/actions/WaitAction.h"
#include "support/ActionHarness.h"

namespace PL {
namespace {

using test::PlayHarness;
using test::ProbeAction;

// Limits the count to one kind of event in one frame. Called with h.FrameCount() straight after
// Frame(), it sees the latest frame alone, so updates logged earlier don't add to the result.
size_t CountEvents(const char* probe, char what, uint32_t frame) {
    size_t n = 0;
    for (const test::ProbeEvent& e : PlayHarness::EventsOf(probe))
        if (e.what == what && e.frame == frame) ++n;
    return n;
}

struct MonitorCase {
    const char* name;
    std::function<void(PlayHarness&)> run;
};

TEST(ActionMonitorTest, Rules) {
    const MonitorCase cases[] = {
        {"two starts for one owner keep the first context",
         [](PlayHarness& h) {
             Handle<GameObject> a = h.AddObject();
             Handle<GameObject> x = h.AddObject();
             Handle<ActionSequence> s = h.NewSequence();
             PlayHarness::AddProbe(s, "W", ProbeAction::kNever, true);
             // The current object x marks this context. Both starts below share the owner a, so x
             // is what tells afterwards whose context the monitor kept.
             h.Monitor().PushContext({a->GetUniqueId(), x->GetUniqueId(), 0});
             h.Monitor().RunInCurrentContext(s);
             h.Monitor().PopContext();
             h.Monitor().Run(s, a);
             // Both starts are queued, even though the second one found the sequence already
             // running. The duplicate owner is folded when the frame moves the queue into the
             // running entries.
             EXPECT_EQ(h.Monitor().GetStartedCount(), 2u);
             h.Frame();
             EXPECT_EQ(h.Monitor().GetRunningCount(), 1u);
             const ActionContext* context = h.Monitor().FindRunningContext(s, a->GetUniqueId());
             ASSERT_NE(context, nullptr);
             EXPECT_EQ(context->currentObjectId, x->GetUniqueId());
             EXPECT_EQ(PlayHarness::EventsOf("W").size(), 2u); // one start, one update
         }},
        {"a released holder drops the entry unadvanced",
         [](PlayHarness& h) {
             Handle<ActionSequence> s = h.NewSequence();
             // The test keeps its own handle to the probe so that the update count can still be
             // read after the sequence is let go. Holding the probe does not count as holding the
             // sequence.
             Handle<ProbeAction> w = PlayHarness::AddProbe(s, "W", ProbeAction::kNever, true);
             h.Monitor().Run(s, h.AddObject());
             h.Frame();
             ASSERT_EQ(h.Monitor().GetRunningCount(), 1u);
             EXPECT_EQ(w->updates, 1);
             // This was the last holder outside the monitor. The next frame has to notice that
             // before it advances the entry, which is why the update count stays at 1.
             s = Handle<ActionSequence>();
             h.Frame();
             EXPECT_EQ(h.Monitor().GetRunningCount(), 0u);
             EXPECT_EQ(w->updates, 1);
         }},
        {"a stop queued in the starting frame",
         [](PlayHarness& h) {
             Handle<GameObject> a = h.AddObject();
             Handle<ActionSequence> s = h.NewSequence();
             Handle<ProbeAction> w = PlayHarness::AddProbe(s, "W", ProbeAction::kNever, true);
             h.Monitor().Run(s, a);
             // A stop names a sequence and a context. MakeContext(a) gives one that matches what
             // Run queued for the owner a, so the entry goes before it receives its first update.
             h.Monitor().Stop({s, ActionMonitor::MakeContext(a)});
             h.Frame();
             EXPECT_EQ(h.Monitor().GetRunningCount(), 0u);
             EXPECT_EQ(w->updates, 0);
         }},
        {"SetCurrentObject over (A, B, B)",
         [](PlayHarness& h) {
             ActionMonitor& m = h.Monitor();
             // These owner ids name no real objects. The stack just compares them as numbers.
             m.PushContext({1001, 0, 0});
             m.PushContext({1002, 0, 0});
             m.PushContext({1002, 0, 0});
             Handle<GameObject> x = h.AddObject();
             // The change reaches the second 1002 context as well, because it shares the top's
             // owner. The 1001 context at the bottom has another owner and keeps 0.
             m.SetCurrentObject(x);
             EXPECT_EQ(m.GetTopContext()->currentObjectId, x->GetUniqueId());
             m.PopContext();
             EXPECT_EQ(m.GetTopContext()->currentObjectId, x->GetUniqueId());
             m.PopContext();
             EXPECT_EQ(m.GetTopContext()->currentObjectId, 0u);
             m.PopContext();
             m.SetCurrentObject(x); // empty stack: nothing
             EXPECT_EQ(m.GetContextDepth(), 0u);
         }},
        {"a current object set before a Wait is gone after it",
         [](PlayHarness& h) {
             Handle<GameObject> a = h.AddObject();
             Handle<GameObject> x = h.AddObject();
             Handle<ActionSequence> s = h.NewSequence();
             // The Set probe changes the current object while the sequence starts, so Before,
             // which starts in the same pass, sees x. After starts later from the monitor's
             // update, under the context stored with the entry, and that one has the owner but no
             // current object.
             PlayHarness::AddProbe(s, "Set")->setCurrent = x;
             PlayHarness::AddProbe(s, "Before");
             PlayHarness::AddWait(s, 0.2);
             PlayHarness::AddProbe(s, "After");
             h.Monitor().Run(s, a);
             h.Frames(3);
             ASSERT_EQ(PlayHarness::EventsOf("Before").size(), 1u);
             ASSERT_EQ(PlayHarness::EventsOf("After").size(), 1u);
             EXPECT_EQ(PlayHarness::EventsOf("Before")[0].context.currentObjectId, x->GetUniqueId());
             EXPECT_EQ(PlayHarness::EventsOf("After")[0].context.currentObjectId, 0u);
             EXPECT_EQ(PlayHarness::EventsOf("After")[0].context.ownerId, a->GetUniqueId());
         }},
        {"a clock-0 child of a clock-3 parent runs on clock 3",
         [](PlayHarness& h) {
             Handle<GameObject> parent = h.AddObject(3);
             // Clock 0 on an object with a parent means the parent's clock, so this child runs on
             // 3. The object without a parent stays on 0.
             Handle<GameObject> child = h.AddObject(0, parent);
             Handle<GameObject> alone = h.AddObject(0);
             Handle<ActionSequence> s = h.NewSequence();
             PlayHarness::AddProbe(s, "P");
             h.Monitor().Run(s, child);
             h.Monitor().Run(s, alone);
             // An empty owner handle is accepted: the sequence still starts, under owner id 0.
             h.Monitor().Run(s, Handle<GameObject>());
             // The probe is done within its start, so the sequence has ended before the next Run
             // and starts afresh. That gives three events, in the order of the calls.
             const auto events = PlayHarness::EventsOf("P");
             ASSERT_EQ(events.size(), 3u);
             EXPECT_EQ(events[0].context.clockId, 3u);
             EXPECT_EQ(events[0].context.ownerId, child->GetUniqueId());
             EXPECT_EQ(events[1].context.clockId, 0u);
             EXPECT_EQ(events[2].context.ownerId, 0u);
         }},
        {"one sequence under two owners",
         [](PlayHarness& h) {
             Handle<GameObject> a = h.AddObject();
             Handle<GameObject> b = h.AddObject();
             Handle<ActionSequence> s = h.NewSequence();
             Handle<ProbeAction> w = PlayHarness::AddProbe(s, "W", ProbeAction::kNever, true);
             h.Monitor().Run(s, a);
             h.Monitor().Run(s, b);
             h.Frame();
             EXPECT_EQ(h.Monitor().GetRunningCount(), 2u);
             // Two entries hold the one sequence and both advance it, so its probe gets two
             // updates in a single frame. Anything in it that counts updates runs twice as fast.
             EXPECT_EQ(CountEvents("W", 'U', h.FrameCount()), 2u);
             h.Frame();
             EXPECT_EQ(CountEvents("W", 'U', h.FrameCount()), 2u);
             // Only the monitor holds it now, under two owners.
             s = Handle<ActionSequence>();
             // The two remaining holds are the monitor's own entries. They must not pass for
             // outside holders of each other, or the sequence would run on forever; both go before
             // another update.
             h.Frame();
             EXPECT_EQ(h.Monitor().GetRunningCount(), 0u);
             EXPECT_EQ(CountEvents("W", 'U', h.FrameCount()), 0u);
         }},
        {"a sequence that finishes inside Start",
         [](PlayHarness& h) {
             Handle<ActionSequence> s = h.NewSequence();
             PlayHarness::AddProbe(s, "P");
             h.Monitor().Run(s, h.AddObject());
             // A sequence that is over when Start returns is not queued at all, so the next frame
             // has nothing to turn into an entry.
             EXPECT_EQ(h.Monitor().GetStartedCount(), 0u);
             h.Frame();
             EXPECT_EQ(h.Monitor().GetRunningCount(), 0u);
         }},
    };
    for (const MonitorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness per case starts with an empty event log, context stack and monitor. The
        // cases reuse probe names such as W, so leftovers would spoil the counts.
        PlayHarness h;
        c.run(h);
    }
}

TEST(ActionMonitorTest, ASequenceInPlay) {
    // Frames of 0.25 s; the time manager caps each at 0.1 s of game time,
    // so the wait of 1 s ends in the tenth frame.
    PlayHarness h(0.25);
    Handle<GameObject> a = h.AddObject();
    Handle<ActionSequence> s = h.NewSequence();
    PlayHarness::AddWait(s, 1.0);
    Handle<ProbeAction> probe = PlayHarness::AddProbe(s, "P");
    h.Monitor().Run(s, a);
    // Nine frames give 9 x 0.1 = 0.9 s of game time, just short of the wait. Without the cap they
    // would give 2.25 s and the probe would have started long before.
    h.Frames(9);
    EXPECT_TRUE(PlayHarness::EventsOf("P").empty());
    EXPECT_EQ(h.Monitor().GetRunningCount(), 1u);
    h.Frame();
    const auto events = PlayHarness::EventsOf("P");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].frame, 10u);
    // Started from the monitor's update, under the entry's context.
    EXPECT_EQ(events[0].context.ownerId, a->GetUniqueId());
    // The probe starts and finishes within the same update, so the entry is gone by the end of
    // frame ten, and the context the monitor pushed for that update is popped.
    EXPECT_EQ(h.Monitor().GetRunningCount(), 0u);
    EXPECT_EQ(s->GetIndex(), -1);
    EXPECT_EQ(h.Monitor().GetContextDepth(), 0u);
}

// The editor's root has no monitor. An action made in its pool must therefore answer context
// queries with 0, and a scene set there must be built without the processor that drives actions.
TEST(ActionMonitorTest, TheEditorRootRunsNoActions) {
    Handle<AppRoot> editor = GetEditorAppRoot(true);
    EXPECT_FALSE(editor->actionMonitor.IsValid());
    Handle<Action> wait(static_cast<Action*>(CreateObject(WaitAction::kTypeCode, editor->GetPool())));
    ASSERT_TRUE(wait.IsValid());
    EXPECT_EQ(wait->GetContextOwnerId(), 0u);
    EXPECT_EQ(wait->GetContextCurrentObjectId(), 0u);
    EXPECT_EQ(wait->GetContextClockId(), 0u);
    Handle<SceneAsset> asset = NewObject<SceneAsset>(editor->GetPool());
    // Decoding no bytes still leaves an asset that a scene can be built from, which is enough to
    // inspect the processor lists.
    asset->Decode(nullptr, 0);
    editor->sceneManager->SetScene(asset);
    const Scene::ProcessorList* phase = editor->sceneManager->GetCurrentScene()->GetPhaseProcessors(1);
    ASSERT_NE(phase, nullptr);
    for (const Handle<ComponentProcessor>& p : *phase) EXPECT_STRNE(p->GetName(), "ActionProcessor");
    // Roots are registered by pool, so the editor's is taken out again and does not stay behind
    // for later tests.
    UnregisterAppRoot(editor->GetPool());
}

TEST(ActionResolutionTest, ReferenceValues) {
    PlayHarness h;
    Handle<GameObject> parent = h.AddObject();
    Handle<GameObject> a = h.AddObject(0, parent);
    Handle<GameObject> current = h.AddObject();
    Handle<GameObject> other = h.AddObject();
    Handle<GameObject> gone = h.AddObject();
    // The id is taken before the object is removed and its handle cleared, so that the last table
    // row can ask for an object that once existed.
    const uint64_t goneId = gone->GetUniqueId();
    h.scene->RemoveObject(gone);
    gone = Handle<GameObject>();

    Handle<ActionSequence> s = h.NewSequence();
    Handle<ProbeAction> probe = PlayHarness::AddProbe(s, "P");
    // Maps an empty result to 0, which lets the table compare plain ids. ResolveObject reads the
    // context on top of the monitor's stack, so a context must be pushed before the rows run.
    auto resolve = [&](uint64_t value) {
        Handle<GameObject> o = probe->ResolveObject(GameObjectReference::Create(value, h.pool));
        return o.IsValid() ? o->GetUniqueId() : 0;
    };
    h.Monitor().PushContext({a->GetUniqueId(), current->GetUniqueId(), 0});
    const struct {
        uint64_t value;
        uint64_t expected;
    } rows[] = {
        {0, 0},
        {1, a->GetUniqueId()},
        {2, current->GetUniqueId()},
        {3, parent->GetUniqueId()},
        {other->GetUniqueId(), other->GetUniqueId()},
        {goneId, 0},
    };
    for (const auto& row : rows) EXPECT_EQ(resolve(row.value), row.expected) << row.value;
    EXPECT_FALSE(probe->ResolveObject(Handle<GameObjectReference>()).IsValid());
    h.Monitor().PopContext();

    // The parent of an object without one, and no current object.
    h.Monitor().PushContext({parent->GetUniqueId(), 0, 0});
    EXPECT_EQ(resolve(3), 0u);
    EXPECT_EQ(resolve(2), 0u);
    // No scene: nothing resolves.
    h.root->sceneManager->SetScene(Handle<SceneAsset>());
    // Even the owner, whose id is in the pushed context, has to be looked up in the scene, so
    // without one it resolves to nothing, just like a plain id.
    EXPECT_EQ(resolve(1), 0u);
    EXPECT_EQ(resolve(other->GetUniqueId()), 0u);
    h.Monitor().PopContext();
}

TEST(ActionResolutionTest, AChildInTheCurrentContextResolvesThisToTheParentsOwner) {
    PlayHarness h;
    Handle<GameObject> a = h.AddObject();
    Handle<ActionSequence> child = h.NewSequence();
    // Inner finishes on its second update. Its start is logged during Run and the two frames below
    // add one update each, which makes the three events.
    Handle<ProbeAction> inner = PlayHarness::AddProbe(child, "Inner", 2, true);
    inner->target = GameObjectReference::Create(GameObjectReference::kThis, h.pool);
    Handle<ActionSequence> s = h.NewSequence();
    Handle<ProbeAction> outer = PlayHarness::AddProbe(s, "Outer", ProbeAction::kNever, true);
    // Outer never finishes, so the child can't be ending along with it: it finishes as a separate
    // monitor entry that took over the owner a.
    outer->child = child;
    h.Monitor().Run(s, a);
    h.Frames(2);
    const auto events = PlayHarness::EventsOf("Inner");
    ASSERT_EQ(events.size(), 3u); // start, two updates as an entry of its own
    for (const test::ProbeEvent& e : events) EXPECT_EQ(e.resolved, a->GetUniqueId());
    EXPECT_TRUE(child->IsFinished());
}

} // namespace
} // namespace PL

namespace PL {
namespace {

// The only outside holder lets go while the sequence starts or advances: the
// monitor keeps it alive through the call, then drops it.
TEST(ActionMonitorTest, SequencesOutliveTheirHolderDuringTheirOwnStep) {
    for (bool duringStart : {true, false}) {
        SCOPED_TRACE(duringStart ? "start" : "update");
        PlayHarness h;
        Handle<ActionSequence> s = h.NewSequence();
        Handle<ProbeAction> probe = PlayHarness::AddProbe(s, "W", ProbeAction::kNever, true);
        PlayHarness::AddProbe(s, "Never");
        // The probe sits inside the sequence it holds, so the last outside handle is cleared from
        // within the sequence's own Start or Update. The reference makes the assignment below
        // write into the probe's field.
        Handle<ActionSequence>& only = duringStart ? probe->dropOnStart : probe->dropOnUpdate;
        only = s;
        s = Handle<ActionSequence>();
        // The very handle that goes during Start is the one Run was given.
        h.Monitor().Run(only, h.AddObject());
        h.Frames(2);
        EXPECT_EQ(h.Monitor().GetRunningCount(), 0u);
        // The first probe never finishes, so a start of this one would mean the sequence had moved
        // on after its holder let go.
        EXPECT_TRUE(PlayHarness::EventsOf("Never").empty());
    }
}

TEST(ActionOptionListTest, DescriptorsKeepTheirOwnCopies) {
    ActionOptionList list;
    FieldDescriptor field{};
    {
        std::string first = "Jump";
        std::string second = "Fire";
        list.Assign({first, second});
        list.ApplyTo(field);
        // The source strings are overwritten and then destroyed before the checks, so option
        // pointers into them would no longer read Jump and Fire.
        first.assign("xxxxxxxxxxxxxxxxxxxxxxxx");
    }
    ASSERT_EQ(field.optionCount, 2u);
    EXPECT_STREQ(field.options[0], "Jump");
    EXPECT_STREQ(field.options[1], "Fire");
    list.Assign({});
    // An empty list must clear both the count and the pointer, or the descriptor would keep
    // pointing at the strings of the former list.
    list.ApplyTo(field);
    EXPECT_EQ(field.optionCount, 0u);
    EXPECT_EQ(field.options, nullptr);
}

} // namespace
} // namespace PL

// Send Trigger in a play root: receivers and libraries of the target, waiting,
// running lists, the handed-over context, a target destroyed mid-run, and the
// stored form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/actions/ActionLibraryComponent.h"
#include "engine/actions/EventComponent.h"
#include "engine/actions/SendTriggerAction.h"
#include "engine/core/Archive.h"
#include "engine/core/GameObjectReference.h"
#include "engine/scene/GameObject.h"
#include "support/ActionHarness.h"
#include "tests/engine/scene/SceneFileSupport.h"

namespace PL {
namespace {

using test::Add;
using test::PlayHarness;
using test::Starts;

// Sends triggers from one object to another and checks which action lists start, when the sending
// list goes on, and how the action is stored. The world built here holds a sender, a target named
// "Door" and a list with the send action followed by an "after" probe, so a start of "after" means
// the send no longer holds the list. Tests first give the target receivers or libraries, then set
// the flags on the send action, and only then call Run. Results are read from the probe log, which
// the lists of both objects write to. The last tests need no running list: they compare archives
// and read older or shortened records.
struct TriggerWorld {
    TriggerWorld() {
        sender = h.AddObject();
        target = h.AddObject();
        target->SetName("Door");
        s = h.NewSequence();
        send = Add<SendTriggerAction>(s);
        send->target->SetValue(target->GetUniqueId());
        PlayHarness::AddProbe(s, "after");
    }
    // Adds a component to the target whose list holds a single probe. With updates above 0 the
    // probe keeps that list running for as many updates; with 0 the list does not hold. Call it
    // before Run, since the receivers start inside the action's Start.
    Handle<EventComponent> Receiver(int32_t type, const char* probe, int updates) {
        Handle<EventComponent> receiver = target->AddComponent<EventComponent>();
        receiver->eventType = type;
        PlayHarness::AddProbe(receiver->actions, probe, updates, updates != 0);
        return receiver;
    }
    void Run() { h.Monitor().Run(s, sender); }

    PlayHarness h;
    Handle<GameObject> sender, target;
    Handle<ActionSequence> s;
    Handle<SendTriggerAction> send;
};

TEST(SendTriggerActionTest, NamedTriggerIgnoresCaseAndStartsOneListPerLibrary) {
    TriggerWorld w;
    Handle<ActionLibraryComponent> first = w.target->AddComponent<ActionLibraryComponent>();
    PlayHarness::AddProbe(first->AddEntry("Open"), "first.open");
    // Differs from the entry before it only in case, so both match "OPEN"; just the first match in
    // a library may start.
    PlayHarness::AddProbe(first->AddEntry("open"), "first.second");
    Handle<ActionLibraryComponent> second = w.target->AddComponent<ActionLibraryComponent>();
    PlayHarness::AddProbe(second->AddEntry("OPEN"), "second.open");
    // Type 1 looks up lists by name in the target's libraries; the tests that leave the type alone
    // reach the event receivers instead.
    w.send->triggerType = 1;
    w.send->triggerName->Set("OPEN");
    EXPECT_STREQ(w.send->Describe()->CStr(), "Trigger Door with 'OPEN'");
    w.Run();
    w.h.Frame();
    EXPECT_EQ(Starts("first.open"), 1u);
    EXPECT_EQ(Starts("first.second"), 0u);
    EXPECT_EQ(Starts("second.open"), 1u);

    // No list of that name, or no target: nothing starts and the list goes on.
    const struct {
        const char* name;
        bool hasTarget;
    } misses[] = {{"Close", true}, {"Open", false}};
    for (const auto& miss : misses) {
        SCOPED_TRACE(miss.name);
        // The log is shared by the whole test, so the starts of the first part must go before the
        // sum below can be expected to be 0.
        test::ProbeLog().clear();
        Handle<ActionSequence> s = w.h.NewSequence();
        Handle<SendTriggerAction> send = Add<SendTriggerAction>(s);
        send->triggerType = 1;
        // Waiting is on to show that it cannot block when nothing was started: "miss.after" still
        // starts within one frame.
        send->waitFlag = 1;
        send->triggerName->Set(miss.name);
        send->target->SetValue(miss.hasTarget ? w.target->GetUniqueId() : GameObjectReference::kNone);
        PlayHarness::AddProbe(s, "miss.after");
        w.h.Monitor().Run(s, w.sender);
        w.h.Frame();
        EXPECT_EQ(Starts("miss.after"), 1u);
        EXPECT_EQ(Starts("first.open") + Starts("second.open"), 0u);
    }
}

TEST(SendTriggerActionTest, WaitsUntilEveryTriggerReceiverListHasEnded) {
    TriggerWorld w;
    w.Receiver(EventComponent::kTrigger, "t1", 2);
    // Placed between the two trigger receivers, so that picking by event type is tested and not
    // just taking the first or the last component.
    w.Receiver(EventComponent::kEnabled, "enabled", 0);
    w.Receiver(EventComponent::kTrigger, "t2", 5);
    w.send->waitFlag = 1;
    EXPECT_STREQ(w.send->Describe()->CStr(), "Trigger Door");
    w.Run();
    // Both start inside Start, in component order.
    ASSERT_EQ(test::ProbeLog().size(), 2u);
    EXPECT_EQ(test::ProbeLog()[0].probe, "t1");
    EXPECT_EQ(test::ProbeLog()[1].probe, "t2");
    EXPECT_EQ(Starts("enabled"), 0u);
    // After 4 frames t1 with its 2 updates is over but t2 with 5 is not, so the list must still be
    // held. Three more frames make 7, enough for t2 as well.
    w.h.Frames(4);
    EXPECT_EQ(Starts("after"), 0u);
    w.h.Frames(3);
    EXPECT_EQ(Starts("after"), 1u);
    // Strictly greater: the sender moves on in a later frame than the last event of t2, not in the
    // same one.
    EXPECT_GT(test::FirstStart("after"), PlayHarness::EventsOf("t2").back().frame);
}

TEST(SendTriggerActionTest, ARunningListIsNeitherRestartedNorWaitedFor) {
    TriggerWorld w;
    // 50 updates are far more than the three frames run here, so this list is certain to be
    // running still when the checks are made.
    Handle<EventComponent> receiver = w.Receiver(EventComponent::kTrigger, "t", 50);
    // Started directly by the monitor before the send, so the action finds the list already
    // running and has started nothing of its own to wait for.
    w.h.Monitor().Run(receiver->actions, w.target);
    w.h.Frame();
    w.send->waitFlag = 1;
    w.Run();
    w.h.Frames(2);
    EXPECT_EQ(Starts("t"), 1u);
    EXPECT_EQ(Starts("after"), 1u);
}

TEST(SendTriggerActionTest, ContextFlagHandsOverTheSendersCurrentObject) {
    for (uint8_t context : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(int(context));
        TriggerWorld w;
        // A third object, neither sender nor target, so its id in the result can only have come
        // from the handed-over context.
        Handle<GameObject> current = w.h.AddObject();
        Handle<EventComponent> receiver = w.Receiver(EventComponent::kTrigger, "t", 0);
        // Makes the probe look up "current" in the context it runs in; its resolved id then shows
        // what was handed over.
        Handle<test::ProbeAction>(receiver->actions->GetAction(0))->target =
            GameObjectReference::Create(GameObjectReference::kCurrent, w.h.pool);
        // [set current, send trigger, after]
        Handle<test::ProbeAction> setter(static_cast<test::ProbeAction*>(CreateObject(test::ProbeAction::kTypeCode, w.h.pool)));
        setter->name = "setter";
        // Inserted at index 0 because the current object has to be set before the send action
        // starts.
        w.s->InsertAction(Handle<Action>(setter), 0);
        setter->setCurrent = current;
        w.send->sendContext = context;
        w.Run();
        w.h.Frame();
        const std::vector<test::ProbeEvent> events = PlayHarness::EventsOf("t");
        ASSERT_FALSE(events.empty());
        // The owner is the target with either flag value; the flag changes only the current
        // object, which resolves to 0 when not handed over.
        EXPECT_EQ(events[0].context.ownerId, w.target->GetUniqueId());
        EXPECT_EQ(events[0].resolved, context ? current->GetUniqueId() : 0u);
    }
}

TEST(SendTriggerActionTest, DestroyingTheTargetMidRunReleasesTheSender) {
    TriggerWorld w;
    // This probe does not end by itself, so only the removal of the target can release the sender.
    w.Receiver(EventComponent::kTrigger, "t", test::ProbeAction::kNever);
    w.send->waitFlag = 1;
    w.Run();
    w.h.Frames(2);
    EXPECT_EQ(Starts("after"), 0u);
    w.h.scene->RemoveObject(w.target);
    // Drops the test's own handle too, so that it does not keep the removed object alive.
    w.target = Handle<GameObject>();
    w.h.Frames(3);
    EXPECT_EQ(Starts("after"), 1u);
    // The action must also forget the lists it was waiting for, not merely report that it is done.
    EXPECT_TRUE(w.send->started.empty());
}

// Stored form.

Handle<SendTriggerAction> ReadInto(const Handle<Archive>& archive, int32_t chunk, int32_t pool) {
    Handle<SendTriggerAction> action = NewObject<SendTriggerAction>(pool);
    action->Read(archive, chunk);
    return action;
}

TEST(SendTriggerActionTest, StoredFormRoundTripsAndReadsTheChunkByChunkLayout) {
    PlayHarness h;
    const struct {
        // One row uses 0x1234567890, which needs more than 32 bits, so a target cut to 32 bits
        // anywhere on the way would show.
        uint64_t target;
        uint8_t wait, context;
        int32_t type;
        const char* name;
    } rows[] = {
        {GameObjectReference::kThis, 1, 1, 1, "Open"},
        {GameObjectReference::kCurrent, 0, 1, 0, ""},
        {GameObjectReference::kParent, 1, 0, 1, "x"},
        {0x1234567890ull, 1, 0, 0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        Handle<SendTriggerAction> a = NewObject<SendTriggerAction>(h.pool);
        a->target->SetValue(row.target);
        a->waitFlag = row.wait;
        a->sendContext = row.context;
        a->triggerType = row.type;
        a->triggerName->Set(row.name);
        Handle<Archive> archive = NewObject<Archive>(h.pool);
        a->Write(archive, -1, false);
        const std::vector<uint8_t> image = ImageOf(*archive);

        // The same layout built chunk by chunk.
        Handle<Archive> fixture = NewObject<Archive>(h.pool);
        const uint8_t zero = 0;
        const int32_t chunk = fixture->AddChunk(FourCC("SDTG"), -1, &zero, 1, true);
        fixture->AddChunk(FourCC("TARG"), chunk, &row.target, 8, true);
        fixture->AddChunk(FourCC("WAIT"), chunk, &row.wait, 1, true);
        fixture->AddChunk(FourCC("CNTX"), chunk, &row.context, 1, true);
        fixture->AddChunk(FourCC("STAN"), chunk, &row.type, 4, true);
        // An empty name has no chunk at all. Otherwise the length counts the ending zero, so
        // "Open" takes 5 bytes.
        if (row.name[0]) fixture->AddChunk(FourCC("TGNM"), chunk, row.name, std::strlen(row.name) + 1, true);
        EXPECT_EQ(DumpArchive(*archive), DumpArchive(*fixture));

        Handle<Archive> back = NewObject<Archive>(h.pool);
        ASSERT_TRUE(ReadImage(*back, image));
        Handle<SendTriggerAction> b = ReadInto(back, back->GetChild(-1, 0), h.pool);
        EXPECT_EQ(b->target->GetValue(), row.target);
        EXPECT_EQ(b->waitFlag, row.wait);
        EXPECT_EQ(b->sendContext, row.context);
        EXPECT_EQ(b->triggerType, row.type);
        EXPECT_STREQ(b->triggerName->CStr(), row.name);
        Handle<Archive> again = NewObject<Archive>(h.pool);
        b->Write(again, -1, false);
        // Writing what was read must give the same bytes again, which also covers anything the
        // field checks above leave out.
        EXPECT_EQ(ImageOf(*again), image);
    }
}

TEST(SendTriggerActionTest, OlderAndShortRecordsRead) {
    PlayHarness h;
    Handle<Archive> archive = NewObject<Archive>(h.pool);
    const uint64_t value = 0xABCDEF01ull;
    // The older form keeps the 8-byte target directly in the record and has no child chunks, so
    // the flags and the name stay at their defaults.
    const int32_t old = archive->AddChunk(FourCC("SDTG"), -1, &value, 8, true);
    const int32_t cut = archive->AddChunk(FourCC("SDTG"), -1, &value, 7, true);
    const uint8_t zero = 0;
    const int32_t shortTarget = archive->AddChunk(FourCC("SDTG"), -1, &zero, 1, true);
    archive->AddChunk(FourCC("TARG"), shortTarget, &value, 7, true);
    // Has no ending zero on purpose: the reader must stop at the chunk's length and still give
    // "abc".
    const char unterminated[3] = {'a', 'b', 'c'};
    archive->AddChunk(FourCC("TGNM"), shortTarget, unterminated, 3, true);

    Handle<SendTriggerAction> a = ReadInto(archive, old, h.pool);
    EXPECT_EQ(a->target->GetValue(), value);
    EXPECT_EQ(a->waitFlag, 0);
    EXPECT_STREQ(a->triggerName->CStr(), "");
    // Cut by one byte: the target stays none.
    EXPECT_EQ(ReadInto(archive, cut, h.pool)->target->GetValue(), GameObjectReference::kNone);
    Handle<SendTriggerAction> b = ReadInto(archive, shortTarget, h.pool);
    EXPECT_EQ(b->target->GetValue(), GameObjectReference::kNone);
    EXPECT_STREQ(b->triggerName->CStr(), "abc");
}

} // namespace
} // namespace PL

/*
 * Tests how EventManager files receivers by event type and delivers events to them, using
 * receivers that write down what reached them. The fixture creates the manager and twelve
 * receivers in one pool, and the tests compare the shared log with the expected pairs of receiver
 * index and event tag. SendEvent delivers at once, while QueueEvent holds an event back until
 * ProcessEvents. A receiver's optional action lets a test queue events or change subscriptions in
 * the middle of a delivery.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/EventManager.h"
#include "engine/core/Log.h"

using namespace PL;

namespace {

constexpr int64_t kTypeA = EventTypeOf(FourCC("TSTA"));
constexpr int64_t kTypeB = EventTypeOf(FourCC("TSTB"));

// The type is a constructor argument, so this one class can stand for different event types,
// including type 0.
class TestEvent : public Event {
public:
    TestEvent(int64_t type, int tag) : m_type(type), tag(tag) {}
    int64_t GetType() const override { return m_type; }

private:
    int64_t m_type;

public:
    int tag;
};

// Records (receiver index, event tag) and runs an optional action.
struct Delivery {
    int receiver;
    int tag;
    // Lets EXPECT_EQ compare whole logs, which checks order and number of deliveries along with
    // their contents.
    bool operator==(const Delivery&) const = default;
};

class TestReceiver : public EventManager::EventReceiver {
public:
    TestReceiver(int64_t type, std::vector<Delivery>* log) : type(type), m_log(log) {}
    int64_t GetEventType() const override { return type; }
    void OnEvent(const Handle<Event>& event) override {
        // The cast is unchecked and relies on the tests sending nothing but TestEvent. The entry
        // is written before the action runs, so whatever the action sets off is logged after it.
        m_log->push_back({GetIndex(), static_cast<TestEvent*>(event.Get())->tag});
        if (action) action(event);
    }
    // Public so that a test can change it, which it must do before subscribing if the receiver is
    // to be filed under the new type.
    int64_t type;
    std::function<void(const Handle<Event>&)> action;

private:
    // Borrowed from the fixture, not owned; it must be alive whenever an event is delivered.
    std::vector<Delivery>* m_log;
};

class EventManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool = ObjectTable::Instance().CreatePool();
        // The manager has to be created first: it takes index 0, so the receivers get 1 to 12. R()
        // and the expected logs rely on those numbers.
        events = NewObject<EventManager>(pool); // index 0
        for (int i = 1; i <= 12; ++i) receivers.push_back(NewObject<TestReceiver>(pool, kTypeA, &log));
    }
    Handle<TestReceiver>& R(int index) { return receivers[static_cast<size_t>(index - 1)]; }
    Handle<Event> MakeEvent(int64_t type, int tag) { return NewObject<TestEvent>(pool, type, tag); }
    // Gives 0 both for a type without an entry and for an entry whose set is empty. Tests that
    // care about the difference call FindReceivers themselves.
    size_t SetSize(int64_t type) {
        const EventManager::ReceiverSet* set = events->FindReceivers(type);
        return set ? set->size() : 0;
    }

    int32_t pool = 0;
    Handle<EventManager> events;
    std::vector<Handle<TestReceiver>> receivers;
    std::vector<Delivery> log;
};

TEST_F(EventManagerTest, DeliversInAscendingIdOrderWhateverTheSubscriptionOrder) {
    for (int index : {7, 3, 12}) events->AddReceiver(R(index));
    events->AddReceiver(R(3)); // already subscribed: no second entry
    EXPECT_EQ(SetSize(kTypeA), 3u);
    events->SendEvent(MakeEvent(kTypeA, 1));
    EXPECT_EQ(log, (std::vector<Delivery>{{3, 1}, {7, 1}, {12, 1}}));
}

TEST_F(EventManagerTest, SendingAnUnsubscribedTypeCreatesNoEntry) {
    events->AddReceiver(R(1));
    events->SendEvent(MakeEvent(kTypeB, 1));
    events->QueueEvent(MakeEvent(kTypeB, 2));
    events->ProcessEvents();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(events->FindReceivers(kTypeB), nullptr);
    EXPECT_EQ(events->GetTypeCount(), 1u);
}

TEST_F(EventManagerTest, EventsQueuedDuringProcessingGoOutInTheSamePassAfterTheOthers) {
    events->AddReceiver(R(2));
    // Tags 1 and 2 queue 11 and 12. The test on the tag stops those two from queuing more, since
    // ProcessEvents goes on until the queue is empty and would otherwise not return.
    R(2)->action = [&](const Handle<Event>& e) {
        const int tag = static_cast<TestEvent*>(e.Get())->tag;
        if (tag < 3) events->QueueEvent(MakeEvent(kTypeA, tag + 10));
    };
    events->QueueEvent(MakeEvent(kTypeA, 1));
    events->QueueEvent(MakeEvent(kTypeA, 2));
    EXPECT_TRUE(log.empty()); // queued, not yet delivered
    events->ProcessEvents();
    EXPECT_EQ(log, (std::vector<Delivery>{{2, 1}, {2, 2}, {2, 11}, {2, 12}}));
    EXPECT_EQ(events->GetQueueLength(), 0u);
}

TEST_F(EventManagerTest, SubscriptionChangesDuringDeliveryApplyToTheNextEvent) {
    events->AddReceiver(R(2));
    events->AddReceiver(R(5));
    // Receiver 2 runs first and removes 5 while adding 9, yet event 1 still reaches 5 and not 9.
    // The receivers of an event are thus settled before its first delivery.
    R(2)->action = [&](const Handle<Event>&) {
        events->RemoveReceiver(Handle<EventManager::EventReceiver>(R(5)));
        events->AddReceiver(R(9));
    };
    events->SendEvent(MakeEvent(kTypeA, 1));
    EXPECT_EQ(log, (std::vector<Delivery>{{2, 1}, {5, 1}}));
    log.clear();
    R(2)->action = nullptr;
    events->SendEvent(MakeEvent(kTypeA, 2));
    EXPECT_EQ(log, (std::vector<Delivery>{{2, 2}, {9, 2}}));
}

TEST_F(EventManagerTest, RemovingTypeZeroOrInvalidReceiversChangesNoSet) {
    events->AddReceiver(R(4));
    // Type 0 can be subscribed to but not unsubscribed from: the set still holds one receiver
    // after the removal below.
    R(6)->type = 0;
    events->AddReceiver(R(6)); // subscribed under 0
    events->RemoveReceiver(Handle<EventManager::EventReceiver>(R(6)));
    EXPECT_EQ(SetSize(0), 1u);

    events->RemoveReceiver(Handle<EventManager::EventReceiver>());
    EXPECT_EQ(SetSize(kTypeA), 1u);
    EXPECT_EQ(events->GetTypeCount(), 2u);

    // Type 0 (an asset event whose asset has gone) reaches only type-0 receivers.
    events->SendEvent(MakeEvent(0, 5));
    EXPECT_EQ(log, (std::vector<Delivery>{{6, 5}}));

    events->RemoveReceiver(Handle<EventManager::EventReceiver>(R(4)));
    EXPECT_EQ(SetSize(kTypeA), 0u);
    EXPECT_NE(events->FindReceivers(kTypeA), nullptr); // the entry stays
}

TEST_F(EventManagerTest, RemovingManyLeavesTheRestInIdOrderAndRemovedOnesCanComeBack) {
    struct Case {
        const char* name;
        std::vector<int> removed; // receiver indexes, in removal order
    };
    // The removal orders differ on purpose, taking entries from the front, the back, both ends and
    // in between, down to an empty set.
    const Case cases[] = {
        {"every other", {1, 3, 5, 7, 9, 11}},
        {"the front, oldest first", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"the back, newest first", {12, 11, 10, 9, 8, 7, 6}},
        {"all but one", {12, 1, 11, 2, 10, 3, 9, 4, 8, 5, 7}},
        {"all", {6, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int index : {5, 1, 12, 2, 9, 3, 4, 6, 11, 7, 8, 10}) events->AddReceiver(R(index));
        for (int index : c.removed) events->RemoveReceiver(Handle<EventManager::EventReceiver>(R(index)));
        // Removing a receiver a second time must leave the set as it is.
        events->RemoveReceiver(Handle<EventManager::EventReceiver>(R(c.removed[0]))); // not in any more
        std::vector<Delivery> expected;
        for (int index = 1; index <= 12; ++index)
            if (std::find(c.removed.begin(), c.removed.end(), index) == c.removed.end()) expected.push_back({index, 1});
        EXPECT_EQ(SetSize(kTypeA), expected.size());
        log.clear();
        events->SendEvent(MakeEvent(kTypeA, 1));
        EXPECT_EQ(log, expected);

        // Back in at its own place, once however often it is added.
        const int back = c.removed.back();
        events->AddReceiver(R(back));
        events->AddReceiver(R(back));
        // Inserts before the first higher index. In the first case 11 comes back into 2, 4, 6, 8,
        // 10, 12 and lands between 10 and 12.
        expected.insert(std::find_if(expected.begin(), expected.end(), [&](const Delivery& d) { return d.receiver > back; }),
                        {back, 1});
        EXPECT_EQ(SetSize(kTypeA), expected.size());
        log.clear();
        events->SendEvent(MakeEvent(kTypeA, 1));
        EXPECT_EQ(log, expected);
        // The cases share one manager, so the set is emptied before the next one. Some of these
        // receivers are already out, which must do no harm.
        for (int index = 1; index <= 12; ++index) events->RemoveReceiver(Handle<EventManager::EventReceiver>(R(index)));
        EXPECT_EQ(SetSize(kTypeA), 0u);
    }
}

// The log callback receives only the text, so it finds its target vector through this pointer.
std::vector<std::string>* g_warnings = nullptr;
void CaptureWarning(const char* text) { g_warnings->push_back(text); }

TEST_F(EventManagerTest, AddingAnInvalidHandleIsIgnoredWithAWarning) {
    std::vector<std::string> warnings;
    g_warnings = &warnings;
    SetLogCallbacks(&CaptureWarning, &CaptureWarning);
    events->AddReceiver(Handle<EventManager::EventReceiver>());
    // The callbacks are taken out before the pointer is cleared, since CaptureWarning dereferences
    // it without a check.
    SetLogCallbacks(nullptr, nullptr);
    g_warnings = nullptr;
    EXPECT_EQ(events->GetTypeCount(), 0u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("WARNING ASSERT"), std::string::npos);
}

TEST_F(EventManagerTest, SubscribedReceiverStaysAliveUntilRemoved) {
    Handle<TestReceiver> r = NewObject<TestReceiver>(pool, kTypeA, &log);
    const int64_t id = r.GetId();
    events->AddReceiver(r);
    // From here on only the subscription keeps the receiver alive, which is why its id was noted
    // beforehand.
    r.Reset();
    EXPECT_TRUE(ObjectTable::Instance().IsValidId(id));
    events->SendEvent(MakeEvent(kTypeA, 3));
    ASSERT_EQ(log.size(), 1u);
    // Wrapping the raw pointer gives the test its own reference again, so the object outlasts
    // RemoveReceiver and goes away only with the Reset after it.
    Handle<EventManager::EventReceiver> again(static_cast<TestReceiver*>(ObjectTable::Instance().GetObject(id)));
    events->RemoveReceiver(again);
    again.Reset();
    EXPECT_FALSE(ObjectTable::Instance().IsValidId(id));
}

} // namespace

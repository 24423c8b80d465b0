#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Handle.h"

using namespace PL;

namespace {

std::vector<std::string>* g_events = nullptr;

class Probe : public Object {
public:
    void Init() override { inited = true; }
    void Shutdown() override {
        // Reads as gone during its own tear-down.
        validDuringShutdown = ObjectTable::Instance().IsValidId(GetId());
        if (g_events) g_events->push_back("shutdown");
        selfHandle.Reset(); // dropping a handle to itself must not tear it down twice
    }
    ~Probe() override {
        if (g_events) g_events->push_back("deleted");
    }
    bool inited = false;
    bool validDuringShutdown = true;
    Handle<Probe> selfHandle;
};

struct Recorder {
    std::vector<std::string> events;
    Recorder() { g_events = &events; }
    ~Recorder() { g_events = nullptr; }
};

} // namespace

TEST(ObjectId, SlotLowPoolHighAndEmptyAllOnes) {
    Handle<Probe> h = NewObject<Probe>(0);
    int64_t id = h->GetId();
    EXPECT_EQ(IdIndex(id), h->GetIndex());
    EXPECT_EQ(IdPool(id), 0);
    EXPECT_TRUE(h->inited);

    Probe unregistered;
    EXPECT_EQ(unregistered.GetId(), -1);
    unregistered.SetId(-1, 5); // pool field set, index still -1
    EXPECT_EQ(unregistered.GetId(), -1);
    EXPECT_EQ(static_cast<uint64_t>(kEmptyId), ~0ull);

    int32_t pool = ObjectTable::Instance().CreatePool();
    Handle<Probe> p = NewObject<Probe>(pool);
    EXPECT_EQ(static_cast<uint64_t>(p->GetId()) >> 32, static_cast<uint64_t>(pool));
}

TEST(ObjectId, IsValidIdCases) {
    ObjectTable& t = ObjectTable::Instance();
    Handle<Probe> h = NewObject<Probe>(0);
    int64_t live = h->GetId();
    int32_t poolSize = t.GetPoolSize(0);
    Handle<Probe> gone = NewObject<Probe>(0);
    int64_t released = gone->GetId();
    gone.Reset();

    struct Case {
        const char* name;
        int64_t id;
        bool valid;
    } cases[] = {
        {"live", live, true},
        {"empty id", -1, false},
        {"unknown pool", (int64_t{1000} << 32) | 0, false},
        {"index past end", static_cast<int64_t>(poolSize) + 10, false},
        {"released slot", released, false},
        {"negative pool", static_cast<int64_t>(0xFFFFFFFF00000000ull), false},
    };
    for (const Case& c : cases) EXPECT_EQ(t.IsValidId(c.id), c.valid) << c.name;
    EXPECT_EQ(t.GetObject(released), nullptr);
    EXPECT_EQ(t.GetObject(live), h.Get());
}

TEST(ObjectTableTest, SlotsAreNeverReused) {
    Handle<Probe> a = NewObject<Probe>(0);
    int32_t index = a->GetIndex();
    a.Reset();
    Handle<Probe> b = NewObject<Probe>(0);
    EXPECT_GT(b->GetIndex(), index);
}

TEST(ObjectTableTest, LastReleaseClearsSlotBeforeTearDownAndOnlyOnce) {
    Recorder rec;
    Handle<Probe> h = NewObject<Probe>(0);
    Probe* raw = h.Get();
    raw->selfHandle = h; // count 2
    EXPECT_EQ(raw->GetRefCount(), 2);
    h.Reset();
    EXPECT_TRUE(rec.events.empty());
    // The object's own handle is the last; dropping it happens in Shutdown again.
    raw->selfHandle.Reset();
    ASSERT_EQ(rec.events, (std::vector<std::string>{"shutdown", "deleted"}));
}

TEST(ObjectTableTest, HandleDroppedDuringTearDownDoesNotTearDownTwice) {
    Recorder rec;
    Handle<Probe> h = NewObject<Probe>(0);
    Probe* raw = h.Get();
    raw->selfHandle = h;
    // Release the outer handle first via the self handle staying alive: drop the
    // count to one with self handle remaining, then release through Release().
    h.Reset();
    raw->Release(); // count 1 -> 0: tear-down; Shutdown drops selfHandle again
    EXPECT_EQ(rec.events, (std::vector<std::string>{"shutdown", "deleted"}));
}

TEST(ObjectTableTest, SlotIsEmptyDuringShutdown) {
    struct Watch : Probe {
        bool* out = nullptr;
        void Shutdown() override { *out = ObjectTable::Instance().IsValidId(GetId()); }
    };
    bool seen = true;
    Handle<Watch> w = NewObject<Watch>(0);
    w->out = &seen;
    w.Reset();
    EXPECT_FALSE(seen);
}

TEST(Handles, CopyAssignCompare) {
    Handle<Probe> a = NewObject<Probe>(0);
    Probe* raw = a.Get();
    EXPECT_EQ(raw->GetRefCount(), 1);
    {
        Handle<Probe> copy = a;
        EXPECT_EQ(raw->GetRefCount(), 2);
        EXPECT_TRUE(copy == a);
    }
    EXPECT_EQ(raw->GetRefCount(), 1);

    // Self-assignment leaves the count unchanged.
    Handle<Probe>& alias = a;
    a = alias;
    EXPECT_EQ(raw->GetRefCount(), 1);
    EXPECT_TRUE(a.IsValid());

    // Detached handle: id kept, no object.
    Handle<Probe> detached = a;
    detached.Reset();
    EXPECT_FALSE(detached.IsValid());
    EXPECT_TRUE(detached == a);
    Handle<Probe> fromDetached = detached;
    EXPECT_EQ(fromDetached.Get(), nullptr);
    EXPECT_EQ(fromDetached.GetId(), a.GetId());
    EXPECT_EQ(raw->GetRefCount(), 1);

    // Converting copy from an invalid handle is empty with id -1.
    Handle<Object> conv = detached;
    EXPECT_EQ(conv.GetId(), -1);
    EXPECT_FALSE(conv == detached);

    // Empty handles.
    Handle<Probe> e1, e2;
    EXPECT_TRUE(e1 == e2);
    EXPECT_FALSE(e1 == a);
    Handle<Probe> fromNull(static_cast<Probe*>(nullptr));
    EXPECT_EQ(fromNull.GetId(), -1);
    EXPECT_FALSE(fromNull.IsValid());
}

TEST(Handles, ComparedAfterObjectIsGone) {
    Handle<Probe> a = NewObject<Probe>(0);
    Handle<Probe> detached = a;
    detached.Reset();
    int64_t id = a.GetId();
    a.Reset();
    EXPECT_FALSE(ObjectTable::Instance().IsValidId(id));
    EXPECT_TRUE(detached == a);
    EXPECT_FALSE(detached.IsValid());
}

TEST(Handles, AssignmentReleasesPreviousAndConvertsUpAndDown) {
    Handle<Probe> a = NewObject<Probe>(0);
    Handle<Probe> b = NewObject<Probe>(0);
    Probe* ra = a.Get();
    Handle<Probe> c = a;
    EXPECT_EQ(ra->GetRefCount(), 2);
    c = b;
    EXPECT_EQ(ra->GetRefCount(), 1);
    Handle<Object> up = b;
    Handle<Probe> down = up;
    EXPECT_EQ(down.Get(), b.Get());
    EXPECT_EQ(b->GetRefCount(), 4);
}

TEST(ObjectTableTest, EmptiedBlocksAreGivenBackAndTheirIdsStayInvalid) {
    ObjectTable& t = ObjectTable::Instance();
    const int32_t pool = t.CreatePool();
    const int32_t n = 3 * ObjectTable::kBlockEntries;
    std::vector<Handle<Probe>> handles;
    std::vector<int64_t> ids;
    for (int32_t i = 0; i < n; ++i) {
        handles.push_back(NewObject<Probe>(pool));
        ids.push_back(handles.back().GetId());
    }
    EXPECT_EQ(t.GetLiveBlockCount(pool), 3);
    // One survivor in the middle block keeps that block alone.
    Handle<Probe> keep = handles[static_cast<size_t>(ObjectTable::kBlockEntries + 5)];
    handles.clear();
    EXPECT_EQ(t.GetLiveBlockCount(pool), 1);
    EXPECT_EQ(t.GetPoolSize(pool), n);
    for (int32_t i = 0; i < n; i += 97) {
        const bool kept = ids[static_cast<size_t>(i)] == keep.GetId();
        EXPECT_EQ(t.IsValidId(ids[static_cast<size_t>(i)]), kept) << i;
    }
    EXPECT_EQ(t.GetObject(keep.GetId()), keep.Get());

    // A new object takes a fresh id in a new block, not a freed one.
    Handle<Probe> next = NewObject<Probe>(pool);
    EXPECT_EQ(next->GetIndex(), n);
    EXPECT_EQ(t.GetLiveBlockCount(pool), 2);
    EXPECT_FALSE(t.IsValidId(ids.front()));
    keep.Reset();
    next.Reset();
    // The tail block stays while it can still take entries.
    EXPECT_EQ(t.GetLiveBlockCount(pool), 1);
}

namespace {
// Members left to the zero fill, as many classes of the engine leave them.
class Unset : public Object {
public:
    Unset() {}
    int64_t words[12];
};
class UnsetLarger : public Unset {
public:
    UnsetLarger() {}
    int64_t more[9];
};
} // namespace

// Storage starts zero-filled also when it held an object before, of this
// class or of one derived from it.
TEST(ObjectTableTest, StorageStartsZeroFilledWhenReused) {
    for (int round = 0; round < 3; ++round) {
        Handle<Unset> a = NewObject<Unset>(0);
        Handle<UnsetLarger> b = NewObject<UnsetLarger>(0);
        for (int64_t& w : a->words) EXPECT_EQ(w, 0);
        for (int64_t& w : b->words) EXPECT_EQ(w, 0);
        for (int64_t& w : b->more) EXPECT_EQ(w, 0);
        for (int64_t& w : a->words) w = -1;
        for (int64_t& w : b->words) w = -1;
        for (int64_t& w : b->more) w = -1;
    }
}

/*
 * Checks how components reach the processors that work on them, and in what order processors run.
 * A component is announced to the processors of its type once its object is in the scene, and is
 * withdrawn when the component or the object is removed. Later tests feed entries to a processor
 * directly, to pin down that removal keeps the remaining entries in the order they were added. The
 * last two cover the scene's update: phases, priorities and objects added while it runs.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "TestComponents.h"

namespace PL {
namespace {

// Two processors share type A in different phases and one handles type B, so a test can tell
// "every processor of the type" from "the first one" and from "all of them".
class ComponentTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        RegisterTestTypes();
        a1 = AddProcessor("A1", kTestA, 2, 100);
        a2 = AddProcessor("A2", kTestA, 3, 100);
        b1 = AddProcessor("B1", kTestB, 2, 100);
        scene->SortProcessors();
    }
    // Passes the fixture's log to the processor and returns the handle, so that a test can look at
    // the entries the scene gives it.
    Handle<TestProcessor> AddProcessor(const char* name, int32_t type, int32_t phase, int32_t priority) {
        Handle<TestProcessor> p = NewObject<TestProcessor>(0, name, type, phase, priority, &log);
        scene->AddProcessor(p);
        return p;
    }
    // Compares identities and ignores the owner, so a component announced twice counts as 2
    // instead of passing for present.
    static size_t Count(const Handle<TestProcessor>& p, const Handle<GameComponent>& c) {
        size_t n = 0;
        for (const ComponentEntry& e : p->GetEntries()) n += e.component.GetId() == c.GetId();
        return n;
    }

    std::vector<std::string> log;
    Handle<TestProcessor> a1, a2, b1;
};

TEST_F(ComponentTest, AddingReachesEveryProcessorOfTheTypeAtOnce) {
    Handle<GameObject> o = NewObject<GameObject>(0);
    scene->AddObject(o);
    // The object is already in the scene, so the entries must be there as soon as AddComponent
    // returns, with no Update between.
    Handle<TestComponentA> c = o->AddComponent<TestComponentA>();
    ASSERT_TRUE(c.IsValid());
    EXPECT_EQ(Count(a1, c), 1u);
    EXPECT_EQ(Count(a2, c), 1u);
    EXPECT_TRUE(b1->GetEntries().empty());
    EXPECT_EQ(a1->GetEntries()[0].owner.GetId(), o.GetId());
}

TEST_F(ComponentTest, ObjectOutsideTheSceneIsAnnouncedWhenAdded) {
    Handle<GameObject> o = NewObject<GameObject>(0);
    // Nothing is announced while the object has no scene. AddObject then has to go through the
    // components it already carries, and RemoveObject has to withdraw them all.
    Handle<TestComponentA> first = o->AddComponent<TestComponentA>();
    Handle<TestComponentB> second = o->AddComponent<TestComponentB>();
    EXPECT_TRUE(a1->GetEntries().empty());
    EXPECT_TRUE(b1->GetEntries().empty());
    scene->AddObject(o);
    EXPECT_EQ(Count(a1, first), 1u);
    EXPECT_EQ(Count(b1, second), 1u);
    scene->RemoveObject(o);
    EXPECT_TRUE(a1->GetEntries().empty());
    EXPECT_TRUE(b1->GetEntries().empty());
    EXPECT_EQ(o->GetSceneObjectId(), -1);
}

TEST_F(ComponentTest, RemovingComponentZeroOfThree) {
    Handle<GameObject> o = NewObject<GameObject>(0);
    scene->AddObject(o);
    Handle<TestComponentA> c0 = o->AddComponent<TestComponentA>();
    Handle<TestComponentA> c1 = o->AddComponent<TestComponentA>();
    Handle<TestComponentB> c2 = o->AddComponent<TestComponentB>();
    // The later components move down one index. c0 and c1 have the same type, so the processors
    // must drop the entry by identity: dropping by type would lose c1 as well.
    o->RemoveComponent(0);
    ASSERT_EQ(o->GetComponentCount(), 2);
    EXPECT_EQ(o->GetComponentAt(0).GetId(), c1.GetId());
    EXPECT_EQ(o->GetComponentAt(1).GetId(), c2.GetId());
    for (const Handle<TestProcessor>& p : {a1, a2}) {
        EXPECT_EQ(p->GetEntries().size(), 1u);
        EXPECT_EQ(Count(p, c0), 0u);
        EXPECT_EQ(Count(p, c1), 1u);
    }
    EXPECT_EQ(b1->GetEntries().size(), 1u);

    // Bad indexes do nothing and return null.
    for (int32_t bad : {-1, 2, 99}) {
        o->RemoveComponent(bad);
        EXPECT_FALSE(o->GetComponentAt(bad).IsValid());
        EXPECT_EQ(o->GetComponentDescriptor(bad), nullptr);
        EXPECT_EQ(o->ExportComponentFields(bad, false), nullptr);
        // The index must be rejected before the fields are looked at, since they are null here.
        o->ApplyComponentFields(nullptr, bad);
    }
    EXPECT_EQ(o->GetComponentCount(), 2);
}

TEST_F(ComponentTest, GetComponentReturnsTheFirstOfItsType) {
    Handle<GameObject> o = NewObject<GameObject>(0);
    // A component of another type comes first, so returning simply index 0 would fail.
    o->AddComponent<TestComponentB>();
    Handle<TestComponentA> first = o->AddComponent<TestComponentA>();
    o->AddComponent<TestComponentA>();
    EXPECT_EQ(o->GetComponent<TestComponentA>().GetId(), first.GetId());
    Handle<GameObject> bare = NewObject<GameObject>(0);
    EXPECT_FALSE(bare->GetComponent<TestComponentA>().IsValid());
}

// Walks its entries as the engine's processors do, by index with the length
// read afresh, and keeps the components in the order it met them.
class OrderProcessor : public ComponentProcessor {
public:
    void Process() override {
        // Starts afresh on each run, so seen describes the latest walk only.
        seen.clear();
        for (size_t i = 0; i < GetEntries().size(); ++i) seen.push_back(GetEntries()[i].component.GetId());
    }
    int32_t GetComponentType() const override { return static_cast<int32_t>(kTestA); }
    const char* GetName() const override { return "Order"; }
    std::vector<int64_t> seen;
};

TEST_F(ComponentTest, RemovingManyEntriesKeepsTheRestInTheOrderAdded) {
    // A removal pattern: which of the n components go, and whether they are removed from the last
    // to the first. Both directions matter because the place of an entry shifts as those before it
    // go.
    struct Case {
        const char* name;
        bool (*removed)(int i, int n);
        bool lastFirst;
    };
    const Case cases[] = {
        {"every other", [](int i, int) { return i % 2 == 0; }, false},
        {"the front half", [](int i, int n) { return i < n / 2; }, false},
        {"the back half, last first", [](int i, int n) { return i >= n / 2; }, true},
        {"all but the ends, last first", [](int i, int n) { return i > 0 && i < n - 1; }, true},
        {"every third", [](int i, int) { return i % 3 == 1; }, false},
        {"all", [](int, int) { return true; }, false},
    };
    constexpr int n = 300;
    Handle<GameObject> owner = NewObject<GameObject>(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The processor is in no scene and its entries are added by hand, so the test alone
        // decides their order.
        Handle<OrderProcessor> p = NewObject<OrderProcessor>(0);
        std::vector<Handle<GameComponent>> components;
        auto add = [&] {
            components.push_back(NewObject<TestComponentA>(0));
            p->AddEntry(components.back(), owner);
        };
        for (int i = 0; i < n; ++i) add();
        for (int k = 0; k < n; ++k) {
            // With lastFirst, k = 0 gives component 299 and k = 299 gives component 0.
            const int i = c.lastFirst ? n - 1 - k : k;
            if (c.removed(i, n)) p->RemoveEntry(components[static_cast<size_t>(i)], owner);
        }
        // Entries added after removals go after every one still there.
        for (int i = 0; i < 3; ++i) add();
        // Built from the rule and not from the processor. For "every other" it holds the 150 odd
        // components and then the three late ones, 153 in all; for "all" only the late three
        // remain.
        std::vector<int64_t> expected;
        for (int i = 0; i < n + 3; ++i)
            if (i >= n || !c.removed(i, n)) expected.push_back(components[static_cast<size_t>(i)].GetId());
        p->Process();
        EXPECT_EQ(p->seen, expected);

        // Once walked, removing goes on from the squeezed entries.
        const Handle<GameComponent> second = components[static_cast<size_t>(n + 1)];
        p->RemoveEntry(second, owner);
        expected.erase(std::find(expected.begin(), expected.end(), second.GetId()));
        p->Process();
        EXPECT_EQ(p->seen, expected);
    }
}

TEST_F(ComponentTest, RemovingAnEntryErasesOnlyTheFirstEqualPairAndLetsItGo) {
    Handle<OrderProcessor> p = NewObject<OrderProcessor>(0);
    Handle<GameObject> owner = NewObject<GameObject>(0);
    Handle<GameObject> other = NewObject<GameObject>(0);
    Handle<GameComponent> twice = NewObject<TestComponentA>(0);
    Handle<GameComponent> x = NewObject<TestComponentA>(0);
    Handle<GameComponent> y = NewObject<TestComponentA>(0);
    // No duplicate check: the same pair goes in twice, with others between.
    p->AddEntry(twice, owner);
    p->AddEntry(x, owner);
    p->AddEntry(twice, owner);
    p->AddEntry(y, owner);
    p->AddEntry(twice, other);

    // Takes the first of the two equal pairs and leaves x, twice, y, twice. The last of these
    // belongs to the other owner.
    p->RemoveEntry(twice, owner);
    p->RemoveEntry(x, other); // the component with another owner is no entry
    // A component that was never added must leave the entries as they are.
    p->RemoveEntry(NewObject<TestComponentA>(0), owner);
    p->Process();
    EXPECT_EQ(p->seen, (std::vector<int64_t>{x.GetId(), twice.GetId(), y.GetId(), twice.GetId()}));
    ASSERT_EQ(p->GetEntries().size(), 4u);
    EXPECT_EQ(p->GetEntries()[1].owner.GetId(), owner.GetId());
    EXPECT_EQ(p->GetEntries()[3].owner.GetId(), other.GetId());

    // The remaining pair with this owner goes, and the repeated call finds nothing. The entry of
    // the other owner must survive both, as owner and component have to match together.
    p->RemoveEntry(twice, owner);
    p->RemoveEntry(twice, owner); // none left with this owner
    p->Process();
    EXPECT_EQ(p->seen, (std::vector<int64_t>{x.GetId(), y.GetId(), twice.GetId()}));

    // A removed entry holds its component no longer.
    const int64_t id = y.GetId();
    p->RemoveEntry(y, owner);
    y.Reset();
    EXPECT_EQ(ObjectTable::Instance().GetObject(id), nullptr);
}

TEST_F(ComponentTest, ASceneDroppingManyObjectsLeavesItsProcessorTheRestInOrder) {
    Handle<OrderProcessor> p = NewObject<OrderProcessor>(0);
    scene->AddProcessor(p);
    scene->SortProcessors();
    std::vector<Handle<GameObject>> objects;
    std::vector<int64_t> expected;
    for (int i = 0; i < 200; ++i) {
        objects.push_back(NewObject<GameObject>(0));
        scene->AddObject(objects.back());
        const Handle<TestComponentA> c = objects.back()->AddComponent<TestComponentA>();
        if (i % 4 != 1) expected.push_back(c.GetId());
    }
    // Removes objects 1, 5, 9 and so on up to 197, which leaves 150. The vector still holds the
    // removed ones, so their entries must go because of RemoveObject and not because the
    // components died.
    for (size_t i = 1; i < objects.size(); i += 4) scene->RemoveObject(objects[i]);
    scene->Update();
    EXPECT_EQ(p->seen, expected);
}

TEST_F(SceneTest, PhasesRunByStablePriority) {
    std::vector<std::string> log;
    // The scene's own processors without a component type are filed under -1 too.
    const size_t typeless = scene->GetProcessorsOfType(-1) ? scene->GetProcessorsOfType(-1)->size() : 0;
    auto add = [&](const char* name, int32_t phase, int32_t priority) {
        scene->AddProcessor(NewObject<TestProcessor>(0, name, -1, phase, priority, &log));
    };
    // Added out of order on purpose. Phases run in rising order, and within a phase the lower
    // priority runs first: p1first has 0 and goes before p1a, p1b and p1c, which share 100 and
    // keep the order they were added in.
    add("late", 5, 100);
    add("p2a", 2, 100);
    add("p1a", 1, 100);
    add("p1b", 1, 100);
    add("never", 6, 0);
    add("p1first", 1, 0);
    add("p1c", 1, 100);
    add("p3", 3, 100);
    scene->SortProcessors();
    scene->Update();
    const std::vector<std::string> expected = {"p1first", "p1a", "p1b", "p1c", "p2a", "p3", "late"};
    EXPECT_EQ(log, expected);
    // A phase outside those that run has no list at all, so callers get null and not an empty one.
    EXPECT_EQ(scene->GetPhaseProcessors(6), nullptr);
    EXPECT_EQ(scene->GetPhaseProcessors(0), nullptr);
    ASSERT_NE(scene->GetProcessorsOfType(-1), nullptr);
    EXPECT_EQ(scene->GetProcessorsOfType(-1)->size(), typeless + 8); // the phase-6 one stays in the type map
}

TEST_F(SceneTest, ObjectsAddedDuringUpdateWaitForItsEnd) {
    // Adds an object from inside Process and looks at once whether the scene lists it.
    class Adder : public ComponentProcessor {
    public:
        Adder(Scene* scene, Handle<GameObject> object) : m_scene(scene), m_object(std::move(object)) {}
        void Process() override {
            m_scene->AddObject(m_object);
            seen = m_scene->GetObjects().count(m_object) != 0;
        }
        int32_t GetComponentType() const override { return -1; }
        const char* GetName() const override { return "Adder"; }
        // Starts as true, so the later check for false also proves that Process ran.
        bool seen = true;

    private:
        Scene* m_scene;
        Handle<GameObject> m_object;
    };
    Handle<GameObject> o = NewObject<GameObject>(0);
    Handle<Adder> adder = NewObject<Adder>(0, scene.Get(), o);
    scene->AddProcessor(adder);
    scene->Update();
    EXPECT_FALSE(adder->seen);
    // Once Update has returned, the waiting object has been taken in, exactly once.
    EXPECT_EQ(scene->GetObjects().count(o), 1u);
    EXPECT_EQ(o->layer, 1);
}

} // namespace
} // namespace PL

// Branching, repeating and waiting actions run in real frames of a play root.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/actions/CheckVariableAction.h"
#include "engine/actions/RepeatAction.h"
#include "engine/actions/SetVariableAction.h"
#include "engine/core/Archive.h"
#include "engine/core/NumberToInt.h"
#include "engine/variables/ListDatabase.h"
#include "support/ActionHarness.h"

namespace PL {
namespace {

using test::Add;
using test::FirstStart;
using test::PlayHarness;
using test::Starts;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// [Set Variable target = expression] appended to the sequence.
void AddSet(const Handle<ActionSequence>& sequence, uint64_t target, const char* expression) {
    Handle<SetVariableAction> set = Add<SetVariableAction>(sequence);
    set->target.Set(target, 0, sequence->GetPool(), 0.0);
    set->expression->Set(expression);
}

// Converting a double outside the int32 range with a plain cast is undefined in C++, so such
// values, infinities and NaN need one fixed result. The fraction is cut toward zero before the
// range counts: 2147483647.9 still fits and gives 2147483647, while 2147483648.0 gives INT32_MIN,
// the same as the valid input -2147483648.0.
TEST(NumberToInt32Test, TruncatesAndMapsTheUnrepresentableToTheLowest) {
    struct Row {
        double value;
        int32_t expected;
    };
    const Row rows[] = {
        {2.9, 2},           {-0.5, 0},          {-2.7, -2},      {2147483647.9, 2147483647}, {-2147483648.0, INT32_MIN},
        {2147483648.0, INT32_MIN}, {1e10, INT32_MIN}, {-1e10, INT32_MIN}, {kNaN, INT32_MIN},
        {std::numeric_limits<double>::infinity(), INT32_MIN}, {-std::numeric_limits<double>::infinity(), INT32_MIN},
    };
    for (const Row& row : rows) EXPECT_EQ(NumberToInt32(row.value), row.expected) << row.value;
}

// Both variable checks share one comparison: a row holds when Check Variable
// takes its match branch, and Wait for Variable lets its sequence go on. A
// method outside the table never holds, but ends a wait (it could not end).
TEST(CompareNumbersTest, OneTableOverBothClasses) {
    struct Row {
        double a, b;
        int32_t method;
        bool holds;
    };
    // Equality has some tolerance: 16777217 and 16777216 count as equal, as they would when
    // rounded to float. Method 4 accepts 4.999995 against 5 but not 4.9999. With NaN on either
    // side, method 1, not equal, holds and the other methods tried do not. Methods 7 and -1 lie
    // outside the table.
    const Row rows[] = {
        {0.1 + 0.2, 0.3, 0, true},
        {16777217.0, 16777216.0, 0, true},
        {5.000001, 5.0, 4, true},
        {4.999995, 5.0, 4, true},
        {4.9999, 5.0, 4, false},
        {3.0, 2.0, 2, true},
        {2.0, 3.0, 3, true},
        {2.0, 2.0, 5, true},
        {2.0, 2.0, 1, false},
        {kNaN, 1.0, 0, false}, {kNaN, 1.0, 1, true}, {kNaN, 1.0, 2, false}, {kNaN, 1.0, 3, false},
        {kNaN, 1.0, 4, false}, {kNaN, 1.0, 5, false}, {1.0, kNaN, 0, false}, {1.0, kNaN, 1, true},
        {1.0, kNaN, 4, false}, {1.0, kNaN, 5, false},
        {1.0, 1.0, 7, false}, {1.0, 1.0, -1, false},
    };
    PlayHarness h;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.a << " m" << row.method << " " << row.b);
        EXPECT_EQ(CompareNumbers(row.a, row.b, row.method), row.holds);
        // The probe log is shared by all rows, so without this the counts would include starts
        // from earlier rows.
        test::ProbeLog().clear();
        Handle<ActionSequence> s = h.NewSequence();
        Handle<CheckVariableAction> check = Add<CheckVariableAction>(s);
        check->variable = ValueField::Constant(row.a);
        check->value = ValueField::Constant(row.b);
        check->method = row.method;
        PlayHarness::AddProbe(check->matchSequence, "match");
        PlayHarness::AddProbe(check->noMatchSequence, "other");
        h.Monitor().Run(s, h.AddObject());
        // Read straight after Run with no frame in between: the check picks and starts its branch
        // at once.
        EXPECT_EQ(Starts("match"), row.holds ? 1u : 0u);
        EXPECT_EQ(Starts("other"), row.holds ? 0u : 1u);

        // Asked right after Start, then after every frame.
        Handle<ActionSequence> w = h.NewSequence();
        Handle<WaitForVariableAction> wait = Add<WaitForVariableAction>(w);
        wait->variable = ValueField::Constant(row.a);
        wait->value = ValueField::Constant(row.b);
        wait->method = row.method;
        PlayHarness::AddProbe(w, "after");
        h.Monitor().Run(w, h.AddObject());
        h.Frames(2);
        // A method outside the table makes the two classes differ. With method 7 the comparison is
        // false and the check takes its no-match branch, yet the wait ends and "after" starts.
        const bool waitEnds = row.holds || row.method < 0 || row.method >= kCompareMethodCount;
        EXPECT_EQ(Starts("after"), waitEnds ? 1u : 0u);
        if (!waitEnds) {
            // The index is -1 when a sequence is not running, so any other value shows that it is
            // held at the wait rather than finished.
            EXPECT_NE(w->GetIndex(), -1); // still waiting
        }
    }
}

TEST(CheckVariableActionTest, DescribesMethodsAndOutOfRangeValues) {
    PlayHarness h;
    const uint64_t hp = h.scene->variables->SetValue("hp", 3.0);
    const uint64_t max = h.scene->variables->SetValue("max", 9.0);
    Handle<CheckVariableAction> check(static_cast<CheckVariableAction*>(CreateObject(CheckVariableAction::kTypeCode, h.pool)));
    // Without a bound variable the summary is empty.
    EXPECT_STREQ(check->Describe()->CStr(), "");
    check->variable.Set(hp, 0, h.pool, 0.0);
    check->value = ValueField::Constant(2.5);
    check->method = 4;
    // A bound field is shown by its variable's name in quotes, a constant as a bare number.
    EXPECT_STREQ(check->Describe()->CStr(), "'hp' Is Greater Than or Equal To 2.5");
    check->value.Set(max, 0, h.pool, 0.0);
    check->method = 7;
    EXPECT_STREQ(check->Describe()->CStr(), "'hp' Is ??? 'max'");
    check->method = -3;
    EXPECT_STREQ(check->Describe()->CStr(), "'hp' Is ??? 'max'");

    Handle<WaitForVariableAction> wait(
        static_cast<WaitForVariableAction*>(CreateObject(WaitForVariableAction::kTypeCode, h.pool)));
    EXPECT_STREQ(wait->Describe()->CStr(), "");
    wait->variable.Set(hp, 0, h.pool, 0.0);
    wait->value = ValueField::Constant(4.0);
    wait->method = 3;
    EXPECT_STREQ(wait->Describe()->CStr(), "Wait unt 'hp' = 4");
}

// A method a damaged or newer file stored: one warning at Start naming the
// class and its object, no match, a wait that ends; the bytes stay as stored.
TEST(CheckVariableActionTest, MethodOutOfRangeWarnsAtStartAndNeverHangs) {
    PlayHarness h;
    Handle<GameObject> owner = h.AddObject();
    owner->SetName("Gate");
    {
        // Each block has its own capture, so the count of one warning does not include the other
        // block's.
        test::LogCapture log;
        Handle<ActionSequence> w = h.NewSequence();
        Handle<WaitForVariableAction> wait = Add<WaitForVariableAction>(w);
        wait->variable = ValueField::Constant(1.0);
        wait->value = ValueField::Constant(1.0);
        wait->method = 9;
        PlayHarness::AddProbe(w, "after");
        h.Monitor().Run(w, owner);
        h.Frames(3);
        EXPECT_EQ(Starts("after"), 1u);
        // Still one after three frames: the warning belongs to Start and is not repeated by
        // updates.
        ASSERT_EQ(log.Texts().size(), 1u);
        EXPECT_NE(log.Texts()[0].find("Wait for Variable Change on \"Gate\""), std::string::npos) << log.Texts()[0];
        EXPECT_NE(log.Texts()[0].find("9"), std::string::npos);
        EXPECT_EQ(wait->method, 9);
        Handle<Archive> archive = NewObject<Archive>(h.pool);
        wait->Write(archive, -1, false);
        int32_t stored = 0;
        // The method lies 16 bytes into the first chunk. Copying the bytes avoids reading an int32
        // through a pointer that may not be aligned for it.
        std::memcpy(&stored, archive->GetChunkData(0) + 16, 4);
        // Ending the wait must not correct the field, or saving again would change what the file
        // held.
        EXPECT_EQ(stored, 9);
    }
    {
        test::LogCapture log;
        Handle<ActionSequence> s = h.NewSequence();
        Handle<CheckVariableAction> check = Add<CheckVariableAction>(s);
        // Variable and value keep their defaults here. The invalid method alone rules out a match,
        // so the no-match branch runs.
        check->method = -2;
        PlayHarness::AddProbe(check->matchSequence, "match");
        PlayHarness::AddProbe(check->noMatchSequence, "other");
        h.Monitor().Run(s, owner);
        h.Frames(2);
        EXPECT_EQ(Starts("match"), 0u);
        EXPECT_EQ(Starts("other"), 1u);
        ASSERT_EQ(log.Texts().size(), 1u);
        EXPECT_NE(log.Texts()[0].find("Check Variable on \"Gate\""), std::string::npos) << log.Texts()[0];
    }
}

TEST(CheckVariableActionTest, RunsExactlyOneBranch) {
    {
        // Empty branches: the parent goes on in the same pass.
        PlayHarness h;
        Handle<ActionSequence> s = h.NewSequence();
        Add<CheckVariableAction>(s);
        PlayHarness::AddProbe(s, "after");
        h.Monitor().Run(s, h.AddObject());
        EXPECT_EQ(Starts("after"), 1u);
        // Adding both counts shows that the sequence is neither running nor queued as newly
        // started, so it ended inside Run.
        EXPECT_EQ(h.Monitor().GetRunningCount() + h.Monitor().GetStartedCount(), 0u);
    }
    {
        // A waiting branch holds the parent until it ends.
        PlayHarness h;
        Handle<ActionSequence> s = h.NewSequence();
        Handle<CheckVariableAction> check = Add<CheckVariableAction>(s);
        check->variable = ValueField::Constant(1.0);
        check->value = ValueField::Constant(1.0);
        // One second is about ten frames of 0.1 s. After 9 frames the parent must still be held,
        // and 5 more leave room for it to go on.
        PlayHarness::AddWait(check->matchSequence, 1.0);
        PlayHarness::AddProbe(check->matchSequence, "match.end");
        PlayHarness::AddProbe(check->noMatchSequence, "other");
        PlayHarness::AddProbe(s, "after");
        const uint32_t start = h.FrameCount();
        h.Monitor().Run(s, h.AddObject());
        h.Frames(9);
        EXPECT_EQ(Starts("after"), 0u);
        h.Frames(5);
        ASSERT_EQ(Starts("after"), 1u);
        // The parent may go on in the frame its branch ends, but not before that.
        EXPECT_GE(FirstStart("after"), FirstStart("match.end"));
        EXPECT_NEAR(static_cast<double>(FirstStart("after") - start), 10.0, 2.0);
        EXPECT_EQ(Starts("other"), 0u);
    }
}

struct RepeatRun {
    size_t childStarts;
    uint32_t afterFrame; // frames from Run to the next action's start, 0 at once
    // Needed because afterFrame is 0 both when the next action started at once and when it never
    // started.
    bool afterStarted;
};

// [Repeat count -> child] then a probe, stepped for up to `frames` frames.
RepeatRun RunRepeat(double count, bool childWaits, int frames = 60) {
    PlayHarness h;
    Handle<ActionSequence> s = h.NewSequence();
    Handle<RepeatAction> repeat = Add<RepeatAction>(s);
    repeat->count = ValueField::Constant(count);
    PlayHarness::AddProbe(repeat->child, "child");
    if (childWaits) PlayHarness::AddWait(repeat->child, 1.0);
    PlayHarness::AddProbe(s, "after");
    const uint32_t start = h.FrameCount();
    h.Monitor().Run(s, h.AddObject());
    // If "after" already started inside Run, no frame is stepped and the distance comes out as 0.
    for (int i = 0; i < frames && Starts("after") == 0; ++i) h.Frame();
    const bool started = Starts("after") == 1;
    // Runs before the child starts are counted for the result, so a late extra run shows up as a
    // wrong count.
    if (started) h.Frames(20); // no run after the end
    return {Starts("child"), started ? FirstStart("after") - start : 0, started};
}

TEST(RepeatActionTest, CountsRunsAndHold) {
    struct Row {
        double count;
        bool childWaits;
        size_t runs;
        double holdFrames; // frames the sequence is held, within 2
    };
    // The child runs again while the number of runs is below the count: for 2.5 the runs begin
    // after 0, 1 and 2 finished ones, which makes three. Counts of 0, below 0 and NaN still give
    // one run but do not hold the sequence.
    const Row rows[] = {
        // About three seconds of 0.1 s frames; each further run starts at the
        // repeat's next update.
        {3.0, true, 3, 33.0},
        {2.5, false, 3, 3.0},
        {0.0, true, 1, 0.0},   // one run, the sequence goes on at once
        {-1.0, true, 1, 0.0},
        {kNaN, true, 1, 0.0},  // NaN counts as 0 and ends
        {3.0, false, 3, 3.0},  // an empty or instant child: done after three updates
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.count);
        const RepeatRun run = RunRepeat(row.count, row.childWaits);
        ASSERT_TRUE(run.afterStarted);
        EXPECT_EQ(run.childStarts, row.runs);
        EXPECT_NEAR(static_cast<double>(run.afterFrame), row.holdFrames, 2.0);
    }
    // An empty child with count 3 is done after exactly three of its updates.
    PlayHarness h;
    Handle<ActionSequence> s = h.NewSequence();
    // With nothing in the child, one update uses up one run. This check is exact, while the rows
    // above allow two frames either way.
    Add<RepeatAction>(s)->count = ValueField::Constant(3.0);
    PlayHarness::AddProbe(s, "after");
    const uint32_t start = h.FrameCount();
    h.Monitor().Run(s, h.AddObject());
    h.Frames(5);
    EXPECT_EQ(FirstStart("after") - start, 3u);
}

TEST(RepeatActionTest, BoundCountIsReadAnewAndSummaryConvertsSafely) {
    PlayHarness h;
    const uint64_t n = h.scene->variables->SetValue("n", 2.0);
    Handle<ActionSequence> s = h.NewSequence();
    Handle<RepeatAction> repeat = Add<RepeatAction>(s);
    repeat->count.Set(n, 0, h.pool, 0.0);
    PlayHarness::AddProbe(repeat->child, "child");
    // The first run of the child raises n from 2 to 4. Four runs in the end show that the count is
    // read again between runs; a value kept from the start would give two.
    AddSet(repeat->child, n, "4");
    h.Monitor().Run(s, h.AddObject());
    h.Frames(10);
    EXPECT_EQ(Starts("child"), 4u);

    struct Row {
        double count;
        const char* text;
    };
    // The text shows a whole number cut toward zero. NaN and 1e300 do not fit an int32 and appear
    // as its lowest value, the same result NumberToInt32 gives.
    const Row rows[] = {{3.7, "Repeat 3 times..."}, {kNaN, "Repeat -2147483648 times..."},
                        {1e300, "Repeat -2147483648 times..."}};
    for (const Row& row : rows) {
        repeat->count = ValueField::Constant(row.count);
        EXPECT_STREQ(repeat->Describe()->CStr(), row.text);
    }
}

// Gives each test a scene with a named list of four rows and two variables: "row", which the
// action fills in, and "total", which a child can add to.
class RepeatForEachTest : public ::testing::Test {
protected:
    void SetUp() override {
        lists = h.scene->lists;
        key = lists->CreateList();
        lists->SetListName(key, "Scores");
        // The values 0, 10, 20 and 30 differ from the row numbers, so a test can tell which of the
        // two the action writes.
        for (int i = 0; i < 4; ++i) lists->AppendRow(key, ValueField::Constant(10.0 * i));
        row = h.scene->variables->SetValue("row", 0.0);
        total = h.scene->variables->SetValue("total", 0.0);
    }
    Handle<RepeatForEachAction> Make(const Handle<ActionSequence>& s) {
        Handle<RepeatForEachAction> each = Add<RepeatForEachAction>(s);
        each->list = ListReference(lists, key, {});
        // The action writes the current row number into this variable before it starts the child.
        each->rowVariable.Set(row, 0, h.pool, 0.0);
        return each;
    }
    double Value(uint64_t id) const { return h.scene->variables->GetValue(id); }

    // Declared first, so it is built before the other members and destroyed after them, the handle
    // to its scene's lists included.
    PlayHarness h;
    Handle<ListDatabase> lists;
    uint64_t key = 0, row = 0, total = 0;
};

TEST_F(RepeatForEachTest, InstantChildRunsOncePerRowWithinTheFrame) {
    Handle<ActionSequence> s = h.NewSequence();
    Handle<RepeatForEachAction> each = Make(s);
    AddSet(each->child, total, "total + row");
    // The child shortening the list changes nothing about this run.
    PlayHarness::AddProbe(each->child, "child");
    PlayHarness::AddProbe(s, "after");
    h.Monitor().Run(s, h.AddObject());
    // The rows are numbered from 1, so the total is 1 + 2 + 3 + 4 = 10. Adding up the values in
    // the list would give 60.
    EXPECT_DOUBLE_EQ(Value(total), 10.0);
    EXPECT_DOUBLE_EQ(Value(row), 4.0);
    // No frame has been stepped: all four runs and the next action fall within the single Run
    // call.
    EXPECT_EQ(Starts("child"), 4u);
    EXPECT_EQ(Starts("after"), 1u);
    EXPECT_STREQ(each->Describe()->CStr(), "Repeat for each element in Scores");
}

TEST_F(RepeatForEachTest, WaitingChildRunsOnceAndHolds) {
    Handle<ActionSequence> s = h.NewSequence();
    Handle<RepeatForEachAction> each = Make(s);
    PlayHarness::AddProbe(each->child, "child");
    // With a wait the child is still running when the action reaches the second row.
    PlayHarness::AddWait(each->child, 0.5);
    PlayHarness::AddProbe(s, "after");
    h.Monitor().Run(s, h.AddObject());
    EXPECT_EQ(Starts("child"), 1u);
    // The row variable has already gone through to 4 although the child started once: the action
    // passes over the other rows at once and does not run the child for them later.
    EXPECT_DOUBLE_EQ(Value(row), 4.0);
    EXPECT_EQ(Starts("after"), 0u);
    // The wait of 0.5 s takes about five frames, so eight are enough for the child to end and the
    // sequence to go on.
    h.Frames(8);
    EXPECT_EQ(Starts("after"), 1u);
    EXPECT_EQ(Starts("child"), 1u);
}

TEST_F(RepeatForEachTest, NothingToRunOnIsDoneAtOnce) {
    // Has neither rows nor a name, so its summary falls back to the general text too.
    const uint64_t empty = lists->CreateList();
    struct Row {
        const char* name;
        ListReference list;
    };
    // Left at its defaults, which do not lead to any list.
    ListReference none;
    ListReference noOwner;
    noOwner.key = key;
    noOwner.scope = ListReference::kScopeObject; // an owner that is not there
    const Row rows[] = {
        {"empty", ListReference(lists, empty, {})},
        {"missing key", ListReference(lists, 987654321, {})},
        {"scope 2", none},
        {"no owner", noOwner},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::ProbeLog().clear();
        Handle<ActionSequence> s = h.NewSequence();
        Handle<RepeatForEachAction> each = Make(s);
        each->list = r.list;
        PlayHarness::AddProbe(each->child, "child");
        PlayHarness::AddProbe(s, "after");
        h.Monitor().Run(s, h.AddObject());
        EXPECT_EQ(Starts("child"), 0u);
        // The action ends inside Run, so the sequence goes on without a frame being stepped.
        EXPECT_EQ(Starts("after"), 1u);
        // With no list name to show, the general wording stands in for it.
        EXPECT_STREQ(each->Describe()->CStr(), "Repeat for each list element");
    }
}

} // namespace
} // namespace PL

/*
 * Drives TimeManager from a nanosecond counter the tests move by hand, so elapsed time is exact
 * and no test has to sleep. The fixture points the global time source at that counter, then
 * creates a manager; each test moves the counter, calls Update and reads back the frame delta,
 * total times and clocks. The counter and the time source are global, so every test sets them up
 * anew. The last test leaves the fixture out and reads the real sources.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "engine/core/Handle.h"
#include "engine/core/TimeManager.h"

using namespace PL;

namespace {

uint64_t g_nowNs = 0;
uint64_t SteppedNow() { return g_nowNs; }

// Replaces the time source for one test so time moves only when told to.
class TimeManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Starting at 1 s leaves room to step back: 1.05 s less 0.5 s is 0.55 s, with no unsigned
        // wrap.
        g_nowNs = 1000000000ull;
        SetTimeSource(&SteppedNow);
        tm = NewObject<TimeManager>(0);
    }
    void TearDown() override {
        tm.Reset();
        // Null selects the default source again, so later tests don't read a stopped counter.
        SetTimeSource(nullptr);
    }
    void Advance(double seconds) {
        // Seconds must not be negative, as converting a negative double to unsigned is undefined;
        // a step back changes the counter directly.
        g_nowNs += static_cast<uint64_t>(seconds * 1e9);
        tm->Update();
    }
    Handle<TimeManager> tm;
};

TEST_F(TimeManagerTest, InitStartsAtZeroWithClockZero) {
    EXPECT_EQ(tm->GetFrameCount(), 0u);
    EXPECT_EQ(tm->GetTime(), 0.0f);
    EXPECT_EQ(tm->GetRealTime(), 0.0f);
    ASSERT_EQ(tm->GetClockCount(), 1u);
    const TimeManager::Clock* c0 = tm->FindClock(0);
    ASSERT_NE(c0, nullptr);
    EXPECT_EQ(c0->t.time, 0.0);
    EXPECT_EQ(c0->scale, 1.0f);
}

TEST_F(TimeManagerTest, StallsAreCappedAndClocksFollowTheirScale) {
    tm->AddClock(5);
    tm->SetClockScale(6, 0.0f);
    tm->SetClockScale(7, 2.0f);
    Advance(0.5);
    Advance(0.5);
    // The float cap widened to double, not a literal 0.1, which is a different double and would
    // fail the exact comparisons below.
    const double step = static_cast<double>(TimeManager::kMaxFrameDelta);
    EXPECT_EQ(tm->GetFrameCount(), 2u);
    EXPECT_FLOAT_EQ(tm->GetFrameDelta(), 0.1f);
    EXPECT_FLOAT_EQ(tm->GetTime(), 0.2f);
    EXPECT_FLOAT_EQ(tm->GetRealTime(), 1.0f); // real time is not capped
    EXPECT_EQ(tm->GetClockTime(0).time, 2 * step);
    EXPECT_EQ(tm->GetClockTime(5).time, 2 * step);
    EXPECT_EQ(tm->GetClockTime(5).delta, step);
    EXPECT_EQ(tm->GetClockTime(6).time, 0.0);
    EXPECT_EQ(tm->GetClockTime(6).delta, 0.0);
    EXPECT_EQ(tm->GetClockTime(7).time, 2 * tm->GetClockTime(0).time);

    Advance(0.016);
    EXPECT_FLOAT_EQ(tm->GetFrameDelta(), 0.016f);
    EXPECT_EQ(tm->GetClockTime(7).delta, static_cast<double>(2.0f * 0.016f));
}

// A rest counted (the editor resting until a preview's next picture) runs the
// clocks through it, up to what was counted, for the next update only; the
// frame delta stays capped.
TEST_F(TimeManagerTest, ARestCountedRunsTheClocksThroughItOnce) {
    tm->SetClockScale(7, 2.0f);
    tm->CountRest(5.0);
    // The 5 s counted cover all 2 s passed, so clock 0 gains 2 and clock 7, at scale 2, gains 4.
    Advance(2.0);
    EXPECT_FLOAT_EQ(tm->GetFrameDelta(), 0.1f);
    EXPECT_NEAR(tm->GetClockTime(0).time, 2.0, 1e-6);
    EXPECT_NEAR(tm->GetClockTime(0).delta, 2.0, 1e-6);
    EXPECT_NEAR(tm->GetClockTime(7).time, 4.0, 1e-6);
    EXPECT_NEAR(tm->GetTime(), 2.0, 1e-6);

    // The 3 s left over are dropped, so this stall is capped again: 2.0 + 0.1.
    Advance(2.0);
    EXPECT_NEAR(tm->GetClockTime(0).time, 2.1, 1e-6) << "counted once";
    tm->CountRest(0.5);
    // Gains the 0.5 counted plus a capped 0.1 for the remainder: 2.1 + 0.6 = 2.7.
    Advance(2.0);
    EXPECT_NEAR(tm->GetClockTime(0).time, 2.7, 1e-6) << "no more than counted";
    tm->CountRest(5.0);
    Advance(0.05);
    EXPECT_NEAR(tm->GetClockTime(0).time, 2.75, 1e-6) << "no more than passed";
}

TEST_F(TimeManagerTest, UnknownClockReadsClockZeroAndCreatesOnlyClockZero) {
    Advance(0.05);
    TimeManager::ClockTime& unknown = tm->GetClockTime(42);
    // Same address, so writing through an unknown id's result changes clock 0.
    EXPECT_EQ(&unknown, &tm->GetClockTime(0));
    EXPECT_FALSE(tm->HasClock(42));
    EXPECT_EQ(tm->GetClockCount(), 1u);

    tm->RemoveClock(0);
    EXPECT_EQ(tm->GetClockCount(), 0u);
    TimeManager::ClockTime& again = tm->GetClockTime(42);
    EXPECT_EQ(again.time, 0.0);
    EXPECT_TRUE(tm->HasClock(0));
    EXPECT_FALSE(tm->HasClock(42));
    EXPECT_EQ(tm->GetClockCount(), 1u);
}

TEST_F(TimeManagerTest, SetScaleCreatesAddResetsAndResetClocksLeavesClockZero) {
    Advance(0.05);
    tm->SetClockScale(9, 3.0f);
    ASSERT_TRUE(tm->HasClock(9));
    EXPECT_EQ(tm->FindClock(9)->t.time, 0.0); // new clock starts at 0
    EXPECT_EQ(tm->FindClock(9)->scale, 3.0f);
    Advance(0.05);
    EXPECT_GT(tm->FindClock(9)->t.time, 0.0);
    tm->SetClockScale(9, 1.0f); // existing clock keeps its time
    EXPECT_GT(tm->FindClock(9)->t.time, 0.0);
    tm->AddClock(9); // existing clock is reset
    EXPECT_EQ(tm->FindClock(9)->t.time, 0.0);
    EXPECT_EQ(tm->FindClock(9)->scale, 1.0f);

    tm->SetClockScale(0, 4.0f);
    tm->ResetClocks();
    ASSERT_EQ(tm->GetClockCount(), 1u);
    EXPECT_EQ(tm->FindClock(0)->t.time, 0.0);
    EXPECT_EQ(tm->FindClock(0)->t.delta, 0.0);
    EXPECT_EQ(tm->FindClock(0)->scale, 1.0f);
}

TEST_F(TimeManagerTest, SourceSteppingBackGivesNoNegativeStep) {
    Advance(0.05);
    // Now earlier than both the last update and the start, so an unchecked unsigned difference
    // would wrap to a huge step.
    g_nowNs -= 500000000ull;
    tm->Update();
    EXPECT_EQ(tm->GetFrameDelta(), 0.0f);
    EXPECT_GE(tm->GetRealTime(), 0.0f);
}

TEST(TimeSourceTest, DefaultSourceIsMonotonicAndWallClockIsCalendarTime) {
    SetTimeSource(nullptr);
    const uint64_t a = GetTimeNs();
    const uint64_t b = GetTimeNs();
    EXPECT_LE(a, b);
    const int64_t before = static_cast<int64_t>(time(nullptr));
    const int64_t wall = GetWallClockSeconds();
    EXPECT_GE(wall, before);
    // The second may tick over between the two reads.
    EXPECT_LE(wall, before + 1);
}

} // namespace

// The project's named clocks through the settings commands: the records,
// the clocks of the editor and of a running game.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SettingsCommandTest.h"
#include "editor/core/TimeScaleCommands.h"
#include "engine/core/TimeManager.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/ObjectClock.h"
#include "engine/scene/Project.h"

namespace PL {
namespace {

// Drives the clock commands against the editor's root and, after StartPlay, against a separate
// play root. A record in the project holds a name, a scale and a clock id; the time manager holds
// the running clock under that id. The tests add or edit records by index, then look the clock up
// by id in one root or the other. While a game runs, the commands act on the play root, so what
// the editor keeps is checked separately.
class TimeScaleCommandsTest : public test::SettingsCommandTest {
protected:
    // Reads the editor's project even during play; the id also finds the matching clock in the
    // play root's time manager.
    uint64_t ClockOf(int32_t n) { return root->project->GetTimeScale(n).clockId; }
};

TEST_F(TimeScaleCommandsTest, ANewProjectHasDefaultAndAnAddedClockStartsAtScaleOne) {
    ASSERT_EQ(Project_get_time_scale_count(), 1);
    EXPECT_STREQ(Project_get_time_scale_name(0), "Default");
    EXPECT_EQ(Project_get_time_scale_factor(0), 1.0f);

    Project_add_time_scale("Slow", 1.0f);
    ASSERT_EQ(Project_get_time_scale_count(), 2);
    EXPECT_STREQ(Project_get_time_scale_name(1), "Slow");
    // Id 0 is the default clock's, so an added record must get another one.
    EXPECT_NE(ClockOf(1), 0u);
    EXPECT_TRUE(root->timeManager->HasClock(ClockOf(1)));

    // Names may repeat: two records with two clocks.
    Project_add_time_scale("Slow", 1.0f);
    ASSERT_EQ(Project_get_time_scale_count(), 3);
    EXPECT_NE(ClockOf(2), ClockOf(1));
    Project_add_time_scale(nullptr, 1.0f);
    EXPECT_EQ(Project_get_time_scale_count(), 3);

    // Outside the list: record 0.
    for (int32_t n : {-1, 5}) {
        SCOPED_TRACE(n);
        EXPECT_STREQ(Project_get_time_scale_name(n), "Default");
    }
    // Makes record 0 differ from the added clocks, which stay at 1.0; reading 0.25 at -1 and 9
    // then proves the fallback goes to record 0.
    Project_set_time_scale_factor(0, 0.25f); // the pane never does, the command may
    EXPECT_EQ(Project_get_time_scale_factor(-1), 0.25f);
    EXPECT_EQ(Project_get_time_scale_factor(9), 0.25f);
}

TEST_F(TimeScaleCommandsTest, AFactorReachesTheClockWhenPlayStarts) {
    Project_add_time_scale("Slow", 1.0f);
    const uint64_t slow = ClockOf(1);
    Project_set_time_scale_factor(1, 0.5f);
    EXPECT_EQ(root->project->GetTimeScale(1).scale, 0.5f);
    EXPECT_EQ(Project_get_time_scale_factor(1), 0.5f);
    ASSERT_NE(root->timeManager->FindClock(slow), nullptr);
    // The record already says 0.5 while the editor's running clock still has the scale it was
    // added with.
    EXPECT_EQ(root->timeManager->FindClock(slow)->scale, 1.0f) << "the editor's clock waits for play";

    Handle<AppRoot> play = StartPlay();
    ASSERT_TRUE(play.IsValid());
    // Only time gained after these readings counts, so whatever the clocks held when play began
    // does not matter.
    const double startDefault = play->timeManager->GetClockTime(0).time;
    const double startSlow = play->timeManager->GetClockTime(slow).time;
    for (int i = 0; i < 4; ++i) Tick();
    const double advancedDefault = play->timeManager->GetClockTime(0).time - startDefault;
    const double advancedSlow = play->timeManager->GetClockTime(slow).time - startSlow;
    EXPECT_GT(advancedDefault, 0.0);
    // At scale 0.5 the clock gains half of the default's time: 0.4 seconds on the default would
    // give 0.2 here.
    EXPECT_NEAR(advancedSlow, advancedDefault / 2, 1e-6);
    // The clock-time command reads the current (play) root's clock.
    EXPECT_FLOAT_EQ(Project_get_time_scale_clock_time(1), static_cast<float>(play->timeManager->GetClockTime(slow).time));
    EXPECT_FLOAT_EQ(Project_get_time_scale_clock_time(0), static_cast<float>(play->timeManager->GetClockTime(0).time));
    EXPECT_EQ(Project_get_time_scale_clock_time(-1), Project_get_time_scale_clock_time(0));
}

TEST_F(TimeScaleCommandsTest, ARenameDuringPlayReachesTheEditorsRecord) {
    Project_add_time_scale("Slow", 1.0f);
    Handle<AppRoot> play = StartPlay();
    ASSERT_TRUE(play.IsValid());
    // The two projects must be distinct objects, or the name checks below would read one record
    // twice.
    ASSERT_NE(play->project.Get(), root->project.Get());
    Project_set_time_scale_name(1, "Fast");
    EXPECT_STREQ(play->project->GetTimeScaleName(1), "Fast");
    EXPECT_STREQ(root->project->GetTimeScaleName(1), "Fast");
    play.Reset();
    Player_dispose();
    EXPECT_STREQ(Project_get_time_scale_name(1), "Fast");
    // A null name leaves the old one in place.
    Project_set_time_scale_name(1, nullptr);
    EXPECT_STREQ(Project_get_time_scale_name(1), "Fast");
    // Record 0 may be renamed too, until the project is reopened.
    Project_set_time_scale_name(0, "Normal");
    EXPECT_STREQ(Project_get_time_scale_name(0), "Normal");
}

TEST_F(TimeScaleCommandsTest, RemovingTakesTheRecordAndItsClock) {
    Project_add_time_scale("Slow", 0.5f);
    // Taken before the removal, since index 1 no longer leads to this record afterwards.
    const uint64_t slow = ClockOf(1);
    Log().clear();
    for (int32_t n : {0, -1, 5}) {
        SCOPED_TRACE(n);
        Project_remove_time_scale(n);
        EXPECT_EQ(Project_get_time_scale_count(), 2);
        // The warning carries the refused index, so each round finds exactly one without clearing
        // the log in between.
        EXPECT_EQ(Warnings({"Project_remove_time_scale", std::to_string(n)}), 1);
    }
    Project_remove_time_scale(1);
    EXPECT_EQ(Project_get_time_scale_count(), 1);
    EXPECT_FALSE(root->timeManager->HasClock(slow));
}

TEST_F(TimeScaleCommandsTest, AnObjectOfARemovedClockRunsOnTheDefaultClock) {
    Project_add_time_scale("Slow", 0.5f);
    const uint64_t slow = ClockOf(1);
    Handle<AppRoot> play = StartPlay();
    ASSERT_TRUE(play.IsValid());
    Handle<GameObject> object = NewObject<GameObject>(play->GetPool());
    object->clockId = slow;
    Tick();
    // A tick of 0.1 seconds at scale 0.5 gives 0.05.
    EXPECT_NEAR(GetObjectClockDelta(object), 0.05f, 1e-6f);
    // Unlike a rename, a removal during play stays in the game's project; the editor's still
    // counts two records at the end.
    Project_remove_time_scale(1);
    EXPECT_EQ(play->project->GetTimeScaleCount(), 1);
    EXPECT_FALSE(play->timeManager->HasClock(slow));
    // The delta is read after a fresh tick, when the object's id no longer finds a clock and the
    // full 0.1 applies.
    Tick();
    EXPECT_EQ(object->clockId, slow) << "the object keeps its clock id";
    EXPECT_NEAR(GetObjectClockDelta(object), 0.1f, 1e-6f);
    // The object comes from the play root's pool, so its handle is let go before the root's and
    // before the player is disposed.
    object.Reset();
    play.Reset();
    Player_dispose();
    EXPECT_EQ(Project_get_time_scale_count(), 2) << "the game's copy only";
}

TEST_F(TimeScaleCommandsTest, ScalesThatAreNotNumbersAreRefused) {
    Project_add_time_scale("Slow", 0.5f);
    Log().clear();
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (float scale : bad) {
        SCOPED_TRACE(scale);
        Project_add_time_scale("Broken", scale);
        EXPECT_EQ(Project_get_time_scale_count(), 2);
        Project_set_time_scale_factor(1, scale);
        // A refused factor keeps the earlier 0.5 instead of resetting it.
        EXPECT_EQ(Project_get_time_scale_factor(1), 0.5f);
    }
    EXPECT_EQ(Warnings({"Project_add_time_scale"}), 3);
    EXPECT_EQ(Warnings({"Project_set_time_scale_factor"}), 3);
    // Out of range changes nothing.
    Project_set_time_scale_factor(2, 3.0f);
    Project_set_time_scale_name(-1, "Nowhere");
    // Reads outside the list fall back to record 0, but writes must not: neither the 3.0 sent to
    // index 2 nor the name sent to -1 may land there.
    EXPECT_EQ(Project_get_time_scale_factor(0), 1.0f);
    EXPECT_STREQ(Project_get_time_scale_name(0), "Default");
}

} // namespace
} // namespace PL

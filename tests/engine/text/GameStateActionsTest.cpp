// Save Game, Sync Achievements and Set Clock in a play root whose save slots
// live in a temporary folder.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Platform.h"
#include "engine/core/TimeManager.h"
#include "engine/core/TimeSource.h"
#include "engine/scene/Project.h"
#include "engine/text/SaveGameAction.h"
#include "engine/text/SaveGameManager.h"
#include "engine/variables/AchievementManager.h"
#include "engine/variables/VariableDatabase.h"
#include "support/ActionHarness.h"

namespace PL {
namespace {

using test::Add;
using test::PlayHarness;
using test::SaveSlots;
using test::Starts;

// Fixed result for the wall clock source, so the time read back from a slot's file can be compared
// exactly.
constexpr int64_t kWrittenAt = 1709629623;
int64_t FixedWallClock() { return kWrittenAt; }

class GameStateActionsTest : public ::testing::Test {
protected:
    // The source is set through a free function and would outlast the fixture, so the destructor
    // passes null rather than leave FixedWallClock installed for the tests that follow.
    GameStateActionsTest() : slots(h, "Title") { SetWallClockSource(&FixedWallClock); }
    ~GameStateActionsTest() override { SetWallClockSource(nullptr); }

    // Runs [Save Game (operation, slot bound to "slot"), probe "after"] and one frame.
    Handle<SaveGameAction> RunSave(int32_t operation, double slot) {
        // Written before GetId looks the name up below, so the field binds to a variable that
        // exists. Going through a double variable lets a test feed in fractions, huge values and
        // NaN.
        h.scene->variables->SetValue("slot", slot);
        Handle<ActionSequence> s = h.NewSequence();
        Handle<SaveGameAction> save = Add<SaveGameAction>(s);
        save->operation = operation;
        save->slot.Set(h.scene->variables->GetId("slot"), 0, h.pool, 0.0);
        PlayHarness::AddProbe(s, "after");
        // The log is shared between runs. Emptying it makes Starts("after") count this run alone,
        // which tests calling RunSave several times rely on.
        test::ProbeLog().clear();
        h.Monitor().Run(s, h.AddObject());
        h.Frame();
        return save;
    }

    // Declared before slots, which is built from it: members are constructed in this order and
    // destroyed in reverse.
    PlayHarness h;
    SaveSlots slots;
};

TEST_F(GameStateActionsTest, TheSlotFieldBecomesASlotNumber) {
    // Fractions are cut toward zero, so 2.9 gives 2 and -0.5 gives 0. 1e10 and NaN do not fit an
    // int32_t, and converting them directly is undefined in C++, so the last two rows pin one
    // definite result, INT_MIN.
    const struct {
        double value;
        int32_t slot;
    } cases[] = {
        {2.9, 2},
        {-0.5, 0},
        {1e10, INT_MIN},
        {std::numeric_limits<double>::quiet_NaN(), INT_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Handle<SaveGameAction> save = RunSave(SaveGameAction::kSave, c.value);
        EXPECT_EQ(save->SlotNumber(), c.slot);
        // Holds for INT_MIN too: an odd number still names a slot that gets written, it is not
        // refused.
        EXPECT_TRUE(slots.Exists(c.slot)) << slots.Path(c.slot);
        // Done in the frame it ran, wait or not.
        EXPECT_EQ(Starts("after"), 1u);
        EXPECT_EQ(save->Describe()->Str(), "Save game in slot " + std::to_string(c.slot));
    }
}

TEST_F(GameStateActionsTest, AWrittenSlotReadsBackThroughLoadMetaData) {
    RunSave(SaveGameAction::kSave, 2.0);
    ASSERT_TRUE(slots.Exists(2));
    EXPECT_EQ(slots.Path(2), slots.Folder() + "/Title Slot 2.save");
    // A manager that has never seen the slot reads it from the file.
    Handle<SaveGameManager> fresh = NewObject<SaveGameManager>(h.pool);
    // Same folder as the fixture's manager, or the file just written would not be found.
    fresh->SetFolder(slots.Folder());
    h.root->saveGameManager = fresh;
    // Type -1 means nothing is known of the slot. The file already exists here, so this also shows
    // that GetSlotInfo does not go to disk by itself.
    EXPECT_EQ(fresh->GetSlotInfo(2).type, -1);
    RunSave(SaveGameAction::kLoadMetaData, 2.0);
    EXPECT_EQ(fresh->GetSlotInfo(2).type, 0);
    EXPECT_EQ(fresh->GetSlotInfo(2).time, kWrittenAt);
    EXPECT_EQ(Starts("after"), 1u);
    h.root->saveGameManager = slots.manager;
}

TEST_F(GameStateActionsTest, RestoreBringsBackTheProjectVariablesAndDeleteEmptiesTheSlot) {
    Handle<VariableDatabase> variables = h.root->project->variables;
    // SetValue returns the variable's id, which the later write and read use. The value goes 12,
    // saved, then 3, and Restore must bring back 12.
    const uint64_t coins = variables->SetValue("coins", 12.0);
    RunSave(SaveGameAction::kSave, 1.0);
    variables->SetValueById(coins, 3.0);
    RunSave(SaveGameAction::kRestore, 1.0);
    EXPECT_EQ(variables->GetValue(coins), 12.0);
    RunSave(SaveGameAction::kDelete, 1.0);
    EXPECT_EQ(slots.manager->GetSlotInfo(1).type, -1);
    // A damaged operation does nothing and is done.
    Handle<SaveGameAction> odd = RunSave(7, 1.0);
    // An operation that never finished would hold up the sequence and keep the probe behind it
    // from starting.
    EXPECT_TRUE(odd->IsDone());
    EXPECT_EQ(Starts("after"), 1u);
    EXPECT_STREQ(odd->Describe()->CStr(), "???");
}

TEST_F(GameStateActionsTest, SetClockAtHalfMakesAWaitOnThatClockLastTwiceAsLong) {
    const int32_t index = h.root->project->AddTimeScale("Slow", 1.0f);
    const uint64_t clock = h.root->project->GetTimeScale(index).clockId;
    // The project entry only describes the clock. The time manager is given the same id so that
    // there is a running clock for the action to change.
    h.Time().AddClock(clock);
    Handle<ActionSequence> set = h.NewSequence();
    Handle<SetClockAction> action = Add<SetClockAction>(set);
    action->clock = clock;
    action->timeScale = ValueField::Constant(0.5);
    EXPECT_STREQ(action->Describe()->CStr(), "Set Slow clock's time scale to 0.5");
    h.Monitor().Run(set, h.AddObject());
    // This frame passes before the wait is started, so the new scale is in force for the whole of
    // the wait.
    h.Frame();
    Handle<ActionSequence> s = h.NewSequence();
    PlayHarness::AddWait(s, 1.0);
    PlayHarness::AddProbe(s, "after");
    // The object is placed on the slowed clock, and its wait counts that clock's time.
    h.Monitor().Run(s, h.AddObject(clock));
    const float start = h.Time().GetTime();
    while (Starts("after") == 0 && h.Time().GetTime() - start < 5.0f) h.Frame();
    // Elapsed time is read from the default GetTime, not the slowed clock: 1 second at scale 0.5
    // takes 1 / 0.5 = 2. The tolerance allows for whole frames, and the loop's 5 second limit ends
    // the test if the probe never starts.
    EXPECT_NEAR(h.Time().GetTime() - start, 2.0f, 0.15f);
    // The project's own scale is untouched.
    EXPECT_EQ(h.root->project->GetTimeScale(index).scale, 1.0f);
}

// A time scale that is no number (a bound 0/0) leaves the clock as it was,
// so what runs on it neither stops nor jumps; one warning says so.
TEST_F(GameStateActionsTest, SetClockToNoNumberKeepsTheScale) {
    const int32_t index = h.root->project->AddTimeScale("Slow", 1.0f);
    const uint64_t clock = h.root->project->GetTimeScale(index).clockId;
    h.Time().AddClock(clock);
    Handle<GameObject> owner = h.AddObject();
    owner->SetName("Timer");
    for (const double scale : {std::nan(""), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(scale);
        // Created anew for each value, so the single warning expected below belongs to this pass.
        test::LogCapture log;
        Handle<ActionSequence> set = h.NewSequence();
        Handle<SetClockAction> action = Add<SetClockAction>(set);
        action->clock = clock;
        action->timeScale = ValueField::Constant(scale);
        h.Monitor().Run(set, owner);
        // Checked with no frame in between: the action has already run by the time Run returns.
        ASSERT_EQ(log.Texts().size(), 1u);
        EXPECT_NE(log.Texts()[0].find("Set Clock Action on \"Timer\""), std::string::npos) << log.Texts()[0];
        // Without this the previous pass's "after" would still be counted and the loop below would
        // end at once.
        test::ProbeLog().clear();
        Handle<ActionSequence> s = h.NewSequence();
        PlayHarness::AddWait(s, 0.5);
        PlayHarness::AddProbe(s, "after");
        h.Monitor().Run(s, h.AddObject(clock));
        const float start = h.Time().GetTime();
        while (Starts("after") == 0 && h.Time().GetTime() - start < 3.0f) h.Frame();
        // At the kept scale of 1 the wait takes its plain 0.5 seconds. A stopped clock would run
        // into the 3 second limit, and a jumping one would finish too early.
        EXPECT_NEAR(h.Time().GetTime() - start, 0.5f, 0.15f);
    }
}

TEST_F(GameStateActionsTest, TheClockFieldOffersTheProjectClocks) {
    Handle<Project> project = h.root->project;
    project->AddTimeScale("Slow", 1.0f);
    project->AddTimeScale("Menu", 1.0f);
    // Index 0 is the default clock, so Slow is 1 and Menu is 2.
    const uint64_t menu = project->GetTimeScale(2).clockId;
    Handle<SetClockAction> action = NewObject<SetClockAction>(h.pool);
    // Asks for the descriptor on each call, because the options follow the project as it is at
    // that moment. The names are copied into strings, so lists from different calls stay
    // independent.
    auto options = [&] {
        const FieldDescriptor& field = action->GetDescriptor()->fields[0];
        std::vector<std::string> names;
        for (uint32_t i = 0; i < field.optionCount; ++i) names.emplace_back(field.options[i]);
        return names;
    };
    EXPECT_EQ(options(), (std::vector<std::string>{"Default", "Slow", "Menu"}));
    // Index and id both ways.
    FieldValue* fields = action->GetFields(true);
    EXPECT_EQ(fields[0].value.i, 0);
    // The field shows the clock as an index into the options, while the action stores the clock's
    // id. Setting 2 must therefore end up as Menu's id.
    fields[0].value.i = 2;
    ASSERT_TRUE(action->SetFields(fields));
    FreeFieldValues(fields, action->GetDescriptor());
    EXPECT_EQ(action->clock, menu);
    // A clock removed from the project reads as the first one; the id stays.
    project->RemoveTimeScale(2);
    EXPECT_EQ(action->GetFields(false)[0].value.i, 0);
    EXPECT_STREQ(action->Describe()->CStr(), "Set Default clock's time scale to 1");
    EXPECT_EQ(action->clock, menu);
    // Without a project there are no clocks to offer.
    h.root->project = Handle<Project>();
    EXPECT_EQ(options(), (std::vector<std::string>{"None"}));
    EXPECT_STREQ(action->Describe()->CStr(), "Set NONE clock's time scale to 1");
    h.root->project = project;
}

class ReportingPlatform : public Platform {
public:
    void ReportAchievement(const char* name, float progress) override {
        // A null name is recorded as empty, since a std::string cannot be built from null.
        reports.emplace_back(name ? name : "", progress);
    }
    std::vector<std::pair<std::string, float>> reports;
};

TEST_F(GameStateActionsTest, SyncAchievementsReportsThroughThePlatform) {
    // This handle keeps the concrete type, so the test can read the reports while the root sees
    // only a Platform.
    Handle<ReportingPlatform> platform = NewObject<ReportingPlatform>(h.pool);
    h.root->platform = Handle<Platform>(platform);
    h.root->achievementManager->AddAchievement("Boss Beaten", 0);
    Handle<ActionSequence> s = h.NewSequence();
    Add<SyncAchievementsAction>(s);
    PlayHarness::AddProbe(s, "after");
    h.Monitor().Run(s, h.AddObject());
    h.Frame();
    // Stops the test here if nothing was reported, before the first element is read.
    ASSERT_EQ(platform->reports.size(), 1u);
    EXPECT_EQ(platform->reports[0].first, "Boss Beaten");
    EXPECT_EQ(Starts("after"), 1u);
}

} // namespace
} // namespace PL

// The achievements pane's commands on the current root's achievement
// manager and the project variables that hold the progress.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SettingsCommandTest.h"
#include "editor/core/AchievementCommands.h"
#include "editor/core/InspectorCommands.h"
#include "engine/core/HostHooks.h"
#include "engine/scene/Project.h"
#include "engine/variables/AchievementManager.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {
namespace {

// Drives the achievement commands against the editor's root and, in one test, against a running
// game's. After each call the tests look at the achievement list, at the project variable that
// goes with the achievement, and at the warning or alert the command gives. An achievement and its
// variable share one id, which is why a test can remove the variable by the achievement's id.
// Alerts are caught by a hook that a test installs, reads through Alerts() and takes out again at
// its end.
class AchievementCommandsTest : public test::SettingsCommandTest {};

// Copies the names into strings of its own before the records go back to Variables_free, so the
// result stays valid afterwards. A record without a name gives an empty string, since a
// std::string must not be built from null.
std::vector<std::string> AllVariableNames() {
    int32_t count = 0;
    VariableRecord* records = Variable_get_all(0, &count);
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) names.push_back(records[i].name ? records[i].name : "");
    Variables_free(records, count);
    return names;
}

// Compares by exact case and prefix, so "Ach_Silver" and "Ach: Silver" count as two different
// variables. The rename checks rely on that.
bool HasVariable(const std::string& name) {
    for (const std::string& n : AllVariableNames())
        if (n == name) return true;
    return false;
}

// The steps build on one another and must run in this order: an early check stores the ids in gold
// and silver, and later steps read them through the captured references. A step moved ahead of the
// one that fills its id would work on id 0.
TEST_F(AchievementCommandsTest, AddRenameAndRemoveKeepTheProgressVariableInStep) {
    struct Step {
        const char* what;
        std::function<void()> run;
        std::function<void()> check;
    };
    uint64_t gold = 0;
    uint64_t silver = 0;
    const std::vector<Step> steps = {
        {"a new name returns 0 and makes Ach_Gold",
         [&] { EXPECT_EQ(Achievement_add("Gold"), 0u); },
         [&] {
             ASSERT_EQ(Achievement_get_count(), 1);
             gold = Achievement_get_id(0);
             EXPECT_NE(gold, 0u);
             EXPECT_STREQ(Achievement_get_name(gold), "Gold");
             // A new achievement starts as type 0.
             EXPECT_EQ(Achievement_get_type(gold), 0);
             EXPECT_STREQ(Achievement_get_variable_name(gold), "Ach_Gold");
             EXPECT_TRUE(HasVariable("Ach_Gold"));
         }},
        {"a name held in another case returns the holder and adds nothing",
         [&] { EXPECT_EQ(Achievement_add("gold"), gold); }, [&] { EXPECT_EQ(Achievement_get_count(), 1); }},
        {"a second achievement",
         [&] { EXPECT_EQ(Achievement_add("Silver"), 0u); },
         [&] {
             ASSERT_EQ(Achievement_get_count(), 2);
             silver = Achievement_get_id(1);
         }},
        {"renaming onto another's name, in any case, is refused",
         [&] { Achievement_set_name(silver, "gold"); },
         [&] {
             EXPECT_STREQ(Achievement_get_name(silver), "Silver");
             EXPECT_STREQ(Achievement_get_variable_name(silver), "Ach_Silver");
             EXPECT_EQ(Warnings({"Achievement_set_name", "gold"}), 1);
         }},
        {"a new spelling of its own name is taken",
         [&] { Achievement_set_name(gold, "GOLD"); },
         [&] {
             EXPECT_STREQ(Achievement_get_name(gold), "GOLD");
             // Adding and renaming build the variable's name differently: add made "Ach_Gold",
             // while the rename gives "Ach: " and the new name.
             EXPECT_STREQ(Achievement_get_variable_name(gold), "Ach: GOLD");
         }},
        {"a null name changes nothing",
         [&] { Achievement_set_name(gold, nullptr); }, [&] { EXPECT_STREQ(Achievement_get_name(gold), "GOLD"); }},
        {"Silver leaves; Gold is renamed to Silver and its variable follows",
         [&] {
             // Silver has to go first. While it is in the list, renaming Gold to "Silver" would be
             // refused like the rename onto "gold" above.
             Achievement_remove(silver);
             Achievement_set_name(gold, "Silver");
         },
         [&] {
             ASSERT_EQ(Achievement_get_count(), 1);
             EXPECT_FALSE(HasVariable("Ach_Silver")) << "the removed one's variable is gone";
             EXPECT_STREQ(Achievement_get_name(gold), "Silver");
             EXPECT_STREQ(Achievement_get_variable_name(gold), "Ach: Silver");
             EXPECT_TRUE(HasVariable("Ach: Silver"));
         }},
        {"types 0 to 2 are taken, others refused",
         [&] {
             // The valid 2 goes first, so the refused 3 and -1 have a value other than the default
             // 0 to leave in place.
             Achievement_set_type(gold, 2);
             Achievement_set_type(gold, 3);
             Achievement_set_type(gold, -1);
         },
         [&] {
             EXPECT_EQ(Achievement_get_type(gold), 2);
             EXPECT_EQ(Warnings({"Achievement_set_type", "3"}), 1);
             EXPECT_EQ(Warnings({"Achievement_set_type", "-1"}), 1);
         }},
        {"removing or typing an unknown id does nothing but warn",
         [&] {
             // Only gold is left in the list here, so gold + 1 is an id that no achievement has.
             Achievement_remove(gold + 1);
             Achievement_set_type(gold + 1, 1);
         },
         [&] {
             EXPECT_EQ(Achievement_get_count(), 1);
             EXPECT_EQ(Warnings({"Achievement_remove", std::to_string(gold + 1)}), 1);
             EXPECT_EQ(Warnings({"Achievement_set_type", std::to_string(gold + 1)}), 1);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        step.check();
    }
}

// The hook lambda captures nothing, so it reaches the list by calling this function. The list
// lives until the program ends, so a test clears it before reading what a command added.
std::vector<std::string>& Alerts() {
    static std::vector<std::string> alerts;
    return alerts;
}

// A rename the author typed and pressed Return on is never dropped or half
// taken untold: one onto another achievement's name is refused, one whose
// variable cannot follow (another variable holds "Ach: " and the name) is
// taken with its variable left as it was, and each says so in an alert.
TEST_F(AchievementCommandsTest, ARenameNotTakenWholeIsTold) {
    // Joins message and detail into one string, so a single comparison covers both. A null detail
    // leaves nothing after the separator.
    SetAlertHook([](const char* message, const char* detail) {
        Alerts().push_back(std::string(message) + " | " + (detail ? detail : ""));
    });
    Alerts().clear();
    Achievement_add("Gold");
    Achievement_add("Silver");
    const uint64_t gold = Achievement_get_id(0), silver = Achievement_get_id(1);
    // Occupies the variable name that the second row's rename would need. The value 7 shows at the
    // end that this variable was neither taken over nor reset.
    root->project->variables->SetValue("Ach: Champion", 7.0);
    // The rows run in order on the same two achievements. "CHAMPION" succeeds where "Champion"
    // could not, because "Ach: CHAMPION" differs in case from the author's "Ach: Champion" and is
    // therefore free. The last row repeats a name already held and must stay silent.
    const struct {
        uint64_t id;
        const char* name;
        const char* named;    // the achievement's name after
        const char* variable; // its variable's after
        const char* alert;    // none when empty
    } rows[] = {
        {silver, "GOLD", "Silver", "Ach_Silver",
         "\u201cGOLD\u201d is the name of another achievement. | This achievement keeps its name \u201cSilver\u201d."},
        {gold, "Champion", "Champion", "Ach_Gold",
         "The achievement is now named \u201cChampion\u201d, but its variable keeps the name \u201cAch_Gold\u201d. | "
         "Another variable is named \u201cAch: Champion\u201d."},
        {gold, "CHAMPION", "CHAMPION", "Ach: CHAMPION", ""},
        {gold, "CHAMPION", "CHAMPION", "Ach: CHAMPION", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Alerts().clear();
        Achievement_set_name(row.id, row.name);
        EXPECT_STREQ(Achievement_get_name(row.id), row.named);
        EXPECT_STREQ(Achievement_get_variable_name(row.id), row.variable);
        // An empty alert text means that no alert at all is expected, not one alert with empty
        // text.
        EXPECT_EQ(Alerts(), *row.alert ? std::vector<std::string>{row.alert} : std::vector<std::string>{});
    }
    EXPECT_EQ(root->project->variables->GetValueByName("Ach: Champion"), 7.0)
        << "the author's variable is left alone";

    // A progress variable removed some other way has nothing to follow.
    Alerts().clear();
    root->project->variables->Remove(gold);
    Achievement_set_name(gold, "Platinum");
    EXPECT_STREQ(Achievement_get_name(gold), "Platinum");
    EXPECT_EQ(Alerts(), std::vector<std::string>{});
    // Takes the hook out so that alerts from later tests do not land in this list.
    SetAlertHook(nullptr);
}

TEST_F(AchievementCommandsTest, BadPositionsAndUnknownIdsGiveEmptyValues) {
    Achievement_add("Gold");
    const uint64_t gold = Achievement_get_id(0);
    EXPECT_EQ(Achievement_get_id(-1), 0u);
    // Positions run from 0 to count - 1, so with one achievement the count itself, 1, is already
    // out of range.
    EXPECT_EQ(Achievement_get_id(Achievement_get_count()), 0u);
    // 0 is what Achievement_get_id gives for a bad position, so a caller may well pass it straight
    // on to the other commands.
    for (uint64_t id : {uint64_t{0}, gold + 1}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Achievement_get_name(id), nullptr);
        EXPECT_EQ(Achievement_get_type(id), 0);
        EXPECT_EQ(Achievement_get_variable_name(id), nullptr);
        Achievement_set_name(id, "Ghost");
        Achievement_set_type(id, 1);
    }
    EXPECT_EQ(Achievement_get_count(), 1);
    // 0 is also the result for a new name that was added, so the return value cannot show that
    // null was refused. The count below does.
    EXPECT_EQ(Achievement_add(nullptr), 0u);
    EXPECT_EQ(Achievement_get_count(), 1);

    // A progress variable removed some other way: no variable name, the rest works.
    root->project->variables->Remove(gold);
    EXPECT_EQ(Achievement_get_variable_name(gold), nullptr);
    // Type, name and removal must not depend on the variable, which is already gone here.
    Achievement_set_type(gold, 1);
    EXPECT_EQ(Achievement_get_type(gold), 1);
    Achievement_set_name(gold, "Platinum");
    EXPECT_STREQ(Achievement_get_name(gold), "Platinum");
    Achievement_remove(gold);
    EXPECT_EQ(Achievement_get_count(), 0);
}

TEST_F(AchievementCommandsTest, DuringPlayOnlyTheGamesCopyChanges) {
    Achievement_add("Gold");
    // Taken before play starts, to compare the whole set of editor variables after the game has
    // ended.
    const std::vector<std::string> editorVariables = AllVariableNames();
    Handle<AppRoot> play = StartPlay();
    ASSERT_TRUE(play.IsValid());
    EXPECT_EQ(Achievement_add("Bronze"), 0u);
    // The game's copy starts with Gold, so adding Bronze makes 2 there while the editor's manager
    // stays at 1.
    EXPECT_EQ(play->achievementManager->GetCount(), 2);
    EXPECT_NE(play->project->variables->GetId("Ach_Bronze"), 0u);
    EXPECT_EQ(root->achievementManager->GetCount(), 1);
    EXPECT_EQ(root->project->variables->GetId("Ach_Bronze"), 0u);
    // The test lets go of its own handle to the game's root before the player is disposed.
    play.Reset();
    Player_dispose();
    // With the player gone the commands work on the editor's root again, which still has just
    // Gold.
    EXPECT_EQ(Achievement_get_count(), 1);
    EXPECT_EQ(AllVariableNames(), editorVariables);
}

} // namespace
} // namespace PL

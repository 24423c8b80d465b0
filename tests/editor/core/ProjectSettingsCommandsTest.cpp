// The controller, time-scale and achievement commands together: none is
// undoable, every change leaves the project unsaved until its file is
// written, and a saved project opens again with all of it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SettingsCommandTest.h"
#include "editor/core/AchievementCommands.h"
#include "editor/core/Commands.h"
#include "editor/core/ControllerCommands.h"
#include "editor/core/TimeScaleCommands.h"
#include "engine/entry/EngineEntry.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/Project.h"
#include "engine/scene/UndoManager.h"
#include "engine/variables/AchievementManager.h"

namespace PL {
namespace {

// Checks one set of setting commands in three ways: against the undo list and the unsaved flags,
// during play, and through a saved file. Changes lists the commands as named functions, and
// MakeExisting gives them something to remove or edit by going straight to the managers. Both it
// and the commands act on the current root, which is the play root while a game runs. That is why
// the tests call MakeExisting anew whenever they have switched roots.
class ProjectSettingsCommandsTest : public test::SettingsCommandTest {
protected:
    // One of each, made on the current root without the commands.
    struct Existing {
        // Ids are only good in the root that MakeExisting ran on, so a set of them must not be
        // carried over to another root.
        uint64_t button = 0;
        uint64_t axis = 0;
        uint64_t achievement = 0;
    };
    // Skips the commands on purpose: they would mark the project unsaved before the command under
    // test has run.
    static Existing MakeExisting() {
        Handle<AppRoot> current = GetCurrentAppRoot();
        Existing e;
        e.button = current->inputManager->AddVirtualButton(VirtualButton());
        e.axis = current->inputManager->AddVirtualAxis(VirtualAxis());
        current->achievementManager->AddAchievement("Gold", 0);
        // The id is looked up by name, since the result of adding is not used here.
        e.achievement = current->achievementManager->FindByName("Gold");
        // Lands at index 1, the index the time-scale commands below use; a project already has one
        // at index 0.
        current->project->AddTimeScale("Slow", 1.0f);
        return e;
    }
    // The name labels failures in the trace, and run receives the ids of the current root's
    // objects.
    struct Change {
        const char* name;
        std::function<void(const Existing&)> run;
    };
    // Each entry must really change something, since the first test expects the project to be
    // unsaved after it. The values therefore differ from those of MakeExisting, such as "Fast" for
    // "Slow" or 0.5 for 1. A new setting command needs a line here to be covered by both loops.
    static std::vector<Change> Changes() {
        return {
            {"Controller_add_button", [](const Existing&) { Controller_add_button(); }},
            {"Controller_remove_button", [](const Existing& e) { Controller_remove_button(e.button); }},
            {"Controller_set_button_info", [](const Existing& e) { Controller_set_button_info(e.button, "Jump", 1, true); }},
            {"Controller_set_button_inputs", [](const Existing& e) { Controller_set_button_inputs(e.button, 1, 2, 4); }},
            {"Controller_add_axis", [](const Existing&) { Controller_add_axis(); }},
            {"Controller_remove_axis", [](const Existing& e) { Controller_remove_axis(e.axis); }},
            {"Controller_set_axis_info", [](const Existing& e) { Controller_set_axis_info(e.axis, "Steer", 1, 1, 3); }},
            {"Project_add_time_scale", [](const Existing&) { Project_add_time_scale("Fast", 2.0f); }},
            {"Project_remove_time_scale", [](const Existing&) { Project_remove_time_scale(1); }},
            {"Project_set_time_scale_name", [](const Existing&) { Project_set_time_scale_name(1, "Fast"); }},
            {"Project_set_time_scale_factor", [](const Existing&) { Project_set_time_scale_factor(1, 0.5f); }},
            {"Achievement_add", [](const Existing&) { Achievement_add("Silver"); }},
            {"Achievement_remove", [](const Existing& e) { Achievement_remove(e.achievement); }},
            {"Achievement_set_name", [](const Existing& e) { Achievement_set_name(e.achievement, "Platinum"); }},
            {"Achievement_set_type", [](const Existing& e) { Achievement_set_type(e.achievement, 2); }},
        };
    }
    // Calls the getters and drops their results; the caller then checks that the project still
    // counts as saved.
    static void ReadEverything(const Existing& e) {
        const char* name = nullptr;
        int32_t controller = 0;
        bool all = false;
        uint8_t flag = 0;
        uint64_t masks[3] = {};
        Controller_get_button_count();
        Controller_get_button_id(0);
        Controller_get_button_info(e.button, &name, &controller, &all);
        Controller_get_button_inputs(e.button, &masks[0], &masks[1], &masks[2]);
        Controller_get_axis_count();
        Controller_get_axis_id(0);
        Controller_get_axis_info(e.axis, &name, &controller, &flag, &masks[0]);
        Project_get_time_scale_count();
        Project_get_time_scale_name(1);
        Project_get_time_scale_factor(1);
        Project_get_time_scale_clock_time(1);
        Achievement_get_count();
        Achievement_get_id(0);
        Achievement_get_name(e.achievement);
        Achievement_get_type(e.achievement);
        Achievement_get_variable_name(e.achievement);
        // The held name is "Gold", so this counts as a duplicate only because names match without
        // regard to case.
        Achievement_add("gold"); // held already: adds nothing
    }
};

TEST_F(ProjectSettingsCommandsTest, ChangesAreNotUndoableYetMarkTheProjectUnsaved) {
    for (const Change& change : Changes()) {
        SCOPED_TRACE(change.name);
        // A new root for each change, so that no flag or setting of the previous one is carried
        // over.
        UnregisterAppRoot(0);
        root = GetEditorAppRoot(true);
        const Existing e = MakeExisting();
        // This does not clear unsaved settings, as the end of the loop shows. The project counts
        // as saved here only because MakeExisting bypassed the commands.
        Project_mark_saved();
        const int32_t checkpoints = root->undoManager->GetCheckpointCount();
        const int32_t serial = Edit_get_undo_serial();
        ReadEverything(e);
        EXPECT_FALSE(Project_is_dirty()) << "getters change nothing";
        change.run(e);
        EXPECT_TRUE(Project_is_dirty());
        // Two causes can leave a project unsaved, settings and undoable edits. These commands may
        // raise the first only, which is why the undo count, serial and name stay as they were.
        EXPECT_TRUE(Project_has_unsaved_settings());
        EXPECT_FALSE(Project_has_unsaved_edits());
        EXPECT_EQ(root->undoManager->GetCheckpointCount(), checkpoints);
        EXPECT_EQ(Edit_get_undo_serial(), serial);
        EXPECT_EQ(Edit_get_undo_name(), nullptr);
        // No step holds the change: it stays unsaved until the project file
        // is written, whatever else is given up.
        Project_mark_saved();
        EXPECT_TRUE(Project_is_dirty());
        // Writing the file is what clears the settings flag; the Project_mark_saved call above
        // could not.
        ASSERT_TRUE(Project_save((dir / "Game.plp").c_str()));
        EXPECT_FALSE(Project_is_dirty());
    }
}

TEST_F(ProjectSettingsCommandsTest, ChangesToARunningGameLeaveTheEditorsFlag) {
    MakeExisting();
    // Both starting values are needed: with false a command that sets the editor's flag is caught,
    // with true one that clears it.
    for (bool dirty : {false, true}) {
        for (const Change& change : Changes()) {
            SCOPED_TRACE(std::string(change.name) + (dirty ? " (dirty)" : " (saved)"));
            Handle<AppRoot> play = StartPlay();
            ASSERT_TRUE(play.IsValid());
            // Set after play has started, so whatever the start does to the flags can't affect the
            // comparison.
            root->project->dirty = root->project->settingsDirty = dirty ? 1 : 0;
            // The play root is current now, so the objects are made there and their ids fit the
            // command that follows.
            change.run(MakeExisting());
            EXPECT_EQ(root->project->dirty, dirty ? 1 : 0);
            EXPECT_EQ(root->project->settingsDirty, dirty ? 1 : 0);
            // The game's own project is not marked either, although it is the one that was
            // changed.
            EXPECT_EQ(play->project->dirty, 0);
            EXPECT_EQ(play->project->settingsDirty, 0);
            // The handle goes first, so that the test holds nothing of the play root when it is
            // disposed.
            play.Reset();
            Player_dispose();
        }
    }
}

TEST_F(ProjectSettingsCommandsTest, AProjectSavedAndOpenedAgainKeepsEverySetting) {
    const std::string path = dir / "Game.plp";
    ASSERT_TRUE(Project_save(path.c_str()));
    // A load can put a new root in place, so from here on the test uses the commands and not the
    // fixture's root handle.
    ASSERT_TRUE(Project_load(path.c_str()));

    const uint64_t jump = Controller_add_button();
    Controller_set_button_info(jump, "Jump", 1, true);
    // Each key takes the bit of its key code. Shifting a 64-bit one keeps codes from 32 to 63
    // valid, where a plain int would overflow.
    Controller_set_button_inputs(jump, uint64_t{1} << 0, (uint64_t{1} << kKeySpace) | (uint64_t{1} << kKeyShift), 0);
    const uint64_t fire = Controller_add_button();
    // Differs from the first button in controller, flag and masks, so mixed-up records or swapped
    // masks would show after loading.
    Controller_set_button_info(fire, "Fire", 0, false);
    Controller_set_button_inputs(fire, 0, 0, 1);
    const uint64_t steer = Controller_add_axis();
    Controller_set_axis_info(steer, "Steer", 2, 1, uint64_t{1} << 0);
    Project_add_time_scale("Slow", 1.0f);
    Project_set_time_scale_factor(1, 0.5f);
    Achievement_add("Explorer");
    Achievement_add("Collector");
    // Kept across the reload: ids are part of what the file must preserve, and achievements are
    // looked up by them below.
    const uint64_t explorer = Achievement_get_id(0);
    const uint64_t collector = Achievement_get_id(1);
    // Only the second one gets a type, so the first must still read 0 at the end.
    Achievement_set_type(collector, 2);
    ASSERT_TRUE(Project_is_dirty());
    ASSERT_TRUE(Project_save(path.c_str()));

    ASSERT_TRUE(Project_load(path.c_str()));
    EXPECT_FALSE(Project_is_dirty());
    ASSERT_EQ(Controller_get_button_count(), 2);
    EXPECT_EQ(Controller_get_button_id(0), jump);
    EXPECT_EQ(Controller_get_button_id(1), fire);
    const char* name = nullptr;
    int32_t controller = -1;
    bool all = false;
    uint64_t masks[3] = {};
    Controller_get_button_info(jump, &name, &controller, &all);
    Controller_get_button_inputs(jump, &masks[0], &masks[1], &masks[2]);
    EXPECT_STREQ(name, "Jump");
    EXPECT_EQ(controller, 1);
    EXPECT_TRUE(all);
    EXPECT_EQ(masks[0], 1u);
    EXPECT_EQ(masks[1], (uint64_t{1} << kKeySpace) | (uint64_t{1} << kKeyShift));
    EXPECT_EQ(masks[2], 0u);
    // The variables still hold 1 and true from the first button, so a call that wrote nothing
    // would fail the checks for 0 and false.
    Controller_get_button_info(fire, &name, &controller, &all);
    Controller_get_button_inputs(fire, &masks[0], &masks[1], &masks[2]);
    EXPECT_STREQ(name, "Fire");
    EXPECT_EQ(controller, 0);
    EXPECT_FALSE(all);
    EXPECT_EQ(masks[2], 1u);
    ASSERT_EQ(Controller_get_axis_count(), 1);
    uint8_t flag = 0;
    uint64_t axes = 0;
    Controller_get_axis_info(steer, &name, &controller, &flag, &axes);
    EXPECT_STREQ(name, "Steer");
    EXPECT_EQ(controller, 2);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(axes, 1u);
    // One was added, and the one at index 0 that each project has makes two.
    ASSERT_EQ(Project_get_time_scale_count(), 2);
    EXPECT_STREQ(Project_get_time_scale_name(1), "Slow");
    // 0.5 has an exact binary form, so plain equality is enough.
    EXPECT_EQ(Project_get_time_scale_factor(1), 0.5f);
    ASSERT_EQ(Achievement_get_count(), 2);
    EXPECT_EQ(Achievement_get_id(0), explorer);
    EXPECT_STREQ(Achievement_get_name(explorer), "Explorer");
    EXPECT_EQ(Achievement_get_type(explorer), 0);
    // The variable's name is "Ach_" followed by the achievement's name.
    EXPECT_STREQ(Achievement_get_variable_name(explorer), "Ach_Explorer");
    EXPECT_STREQ(Achievement_get_name(collector), "Collector");
    EXPECT_EQ(Achievement_get_type(collector), 2);
}

} // namespace
} // namespace PL

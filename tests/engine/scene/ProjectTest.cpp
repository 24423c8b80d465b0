/*
 * Checks a project's time scales, reset, import settings, origin modes and play-mode copy. The
 * fixture unregisters the roots of the player pool and pool 0, lets the base class set up, then
 * takes the project from the resulting root. A time scale record and a clock in the root's time
 * manager are tied by clock id, so the tests look at both sides. The clone test fills the project
 * first, then asks for a play root and compares handle ids to tell shared objects from copied
 * ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "engine/core/TimeManager.h"
#include "engine/media/ImageAssetImportSettings.h"
#include "engine/scene/Project.h"
#include "engine/variables/ListDatabase.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {
namespace {

class ProjectTest : public SceneTest {
protected:
    void SetUp() override {
        // The old roots go before the base SetUp runs, so settings changed by an earlier test
        // don't carry over; the tests count on finding the default time scale alone.
        UnregisterAppRoot(GetPlayerPool());
        UnregisterAppRoot(0);
        SceneTest::SetUp();
        project = root->project;
    }
    // The root of pool 0 stays registered here and is dropped at the start of the next SetUp.
    void TearDown() override { UnregisterAppRoot(GetPlayerPool()); }

    Handle<Project> project;
};

TEST_F(ProjectTest, SettingsEdgeCases) {
    // Time scales: record 0 is "Default"; reads out of range fall back to it.
    for (int32_t index : {-1, 0, 5}) {
        // With the default record alone, 0 is the valid index, and -1 and 5 lie on either side of
        // the range.
        const Project::TimeScale t = project->GetTimeScale(index);
        EXPECT_STREQ(t.name->CStr(), "Default") << index;
        EXPECT_EQ(t.clockId, 0u) << index;
        EXPECT_EQ(t.scale, 1.0f) << index;
    }

    // Adding a time scale: its index, and a clock at scale 1 until applied.
    const int32_t slow = project->AddTimeScale("Slow", 0.25f);
    // The new record goes at the end: with "Default" at 0, "Slow" gets index 1 and the count
    // becomes 2.
    EXPECT_EQ(slow, project->GetTimeScaleCount() - 1);
    const uint64_t slowId = project->GetTimeScale(slow).clockId;
    EXPECT_NE(slowId, 0u);
    ASSERT_NE(root->timeManager->FindClock(slowId), nullptr);
    EXPECT_EQ(root->timeManager->FindClock(slowId)->scale, 1.0f);
    // Applying copies the record's scale into its clock, which goes from 1.0 to 0.25. Clock 0 must
    // survive this.
    project->ApplyTimeScales();
    EXPECT_EQ(root->timeManager->FindClock(slowId)->scale, 0.25f);
    EXPECT_TRUE(root->timeManager->HasClock(0));

    // Indexes outside what the caller may pass change nothing.
    const Project::TimeScale other{StringObject::Create(0, "Other"), 99, 3.0f};
    // The count is 2, so 2 is the first index past the end. Index 0 is refused as well, because
    // the default record can't be removed; the loop for SetTimeScale leaves 0 out.
    for (int32_t index : {-1, 0, 2, 100}) project->RemoveTimeScale(index);
    for (int32_t index : {-1, 2, 100}) project->SetTimeScale(index, other);
    ASSERT_EQ(project->GetTimeScaleCount(), 2);
    EXPECT_STREQ(project->GetTimeScaleName(1), "Slow");
    project->RemoveTimeScale(1);
    EXPECT_EQ(project->GetTimeScaleCount(), 1);
    // Removing the record takes its clock along. The id was saved earlier because the record can
    // no longer supply it.
    EXPECT_FALSE(root->timeManager->HasClock(slowId));

    // Reset: statistics back on, grid and ruler visibility kept.
    project->usageStatistics = 0;
    project->showGrid = 1;
    project->showRulers = 1;
    project->steamAppId = 7;
    project->AddTimeScale("Gone", 2.0f);
    project->variables->SetValue("score", 1.0);
    // Reset drops "Gone", bringing the count from 2 back to 1, and empties the project's own
    // variables.
    project->Reset();
    EXPECT_EQ(project->usageStatistics, 1);
    EXPECT_EQ(project->showGrid, 1);
    EXPECT_EQ(project->showRulers, 1);
    EXPECT_EQ(project->steamAppId, 0);
    EXPECT_EQ(project->GetTimeScaleCount(), 1);
    EXPECT_EQ(project->variables->GetVariableCount(), 0u);
    EXPECT_EQ(project->systemVariables->GetVariableCount(), 5u) << "the system variables stay";

    // Import settings: the second for a path wins; letter case makes another key.
    Handle<AssetImportSettings> first(NewObject<ImageAssetImportSettings>(0).Get());
    Handle<AssetImportSettings> second(NewObject<ImageAssetImportSettings>(0).Get());
    project->AddImportSettings("a.png", first);
    project->AddImportSettings("a.png", second);
    project->AddImportSettings("A.png", first);
    EXPECT_EQ(project->FindImportSettings("a.png"), second);
    EXPECT_EQ(project->FindImportSettings("A.png"), first);
    // The case of the extension counts too, and a path that was never added gives an invalid
    // handle.
    EXPECT_FALSE(project->FindImportSettings("a.PNG").IsValid());
    // Three adds leave two entries, since the second "a.png" replaced the first.
    EXPECT_EQ(project->GetImportSettingsMap().size(), 2u);
}

TEST_F(ProjectTest, OriginChangesShiftTheSceneOnce) {
    Handle<GameObject> object = Make({10.0f, 20.0f});
    scene->AddObject(object);
    // Passing the current mode must do nothing, hence the zero tolerance in the check that
    // follows.
    project->SetOriginLocation(project->originLocation);
    ExpectNear(object->GetWorldPosition(), {10.0f, 20.0f}, 0.0f, "the same mode");
    project->SetOriginLocation(0);
    EXPECT_EQ(project->originLocation, 0);
    // Changing the mode to 0 adds (512, 384) to the object's position: (10, 20) becomes (522,
    // 404).
    ExpectNear(object->GetWorldPosition(), {10.0f + 512.0f, 20.0f + 384.0f}, 1e-3f, "shifted once");
    project->SetOriginLocation(0);
    // A repeated shift would put the object at (1034, 788).
    ExpectNear(object->GetWorldPosition(), {10.0f + 512.0f, 20.0f + 384.0f}, 1e-3f, "not again");
}

TEST_F(ProjectTest, ACloneSharesTheStringsAndClocksAndKeepsItsOwnDatabases) {
    project->SetTitle("Title");
    project->SetCompany("Company");
    project->SetCopyright("Copyright");
    project->SetFirstScene("Start.pls");
    project->AddTimeScale("Slow", 0.5f);
    // AddTimeScale returns the index, here 2, and the record at that index supplies the clock id.
    const uint64_t fastId = project->GetTimeScale(project->AddTimeScale("Fast", 2.0f)).clockId;
    const uint64_t score = project->variables->SetValue("score", 4.0);
    // These values are picked to tell copying from defaulting: the clone keeps loaded and
    // steamAppId, but starts with its own showGrid, usageStatistics and dirty.
    project->showGrid = 1;
    project->usageStatistics = 0;
    project->loaded = 1;
    project->steamAppId = 480;
    project->dirty = 1;

    // The play root gets its copy of the project here, so everything the clone should show has to
    // be set before this call.
    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    Handle<Project> clone = play->project;
    ASSERT_NE(clone.GetId(), project.GetId());
    EXPECT_EQ(clone->title.GetId(), project->title.GetId());
    EXPECT_EQ(clone->company.GetId(), project->company.GetId());
    EXPECT_EQ(clone->copyright.GetId(), project->copyright.GetId());
    EXPECT_EQ(clone->firstScene.GetId(), project->firstScene.GetId());
    EXPECT_EQ(clone->GetTimeScale(2).name.GetId(), project->GetTimeScale(2).name.GetId());
    EXPECT_NE(clone->variables.GetId(), project->variables.GetId());
    // The id handed out by the original database finds the same value in the copy, so ids survive
    // cloning.
    EXPECT_EQ(clone->variables->GetValue(score), 4.0);
    EXPECT_NE(clone->lists.GetId(), project->lists.GetId());
    EXPECT_EQ(clone->usageStatistics, 1);
    EXPECT_EQ(clone->showGrid, 0);
    EXPECT_EQ(clone->dirty, 0);
    EXPECT_EQ(clone->loaded, 1);
    EXPECT_EQ(clone->steamAppId, 480);
    ASSERT_NE(play->timeManager->FindClock(fastId), nullptr);
    // The play root's clock has the editor's id and already runs at 2.0, without a call to
    // ApplyTimeScales in this test.
    EXPECT_EQ(play->timeManager->FindClock(fastId)->scale, 2.0f);

    // Setting the title makes a new string: the clone keeps the old text;
    // changing the shared string changes both.
    project->SetTitle("New");
    EXPECT_STREQ(clone->GetTitle(), "Title");
    project->company->Set("Both");
    EXPECT_STREQ(clone->GetCompany(), "Both");

    // Names are read from the shared strings each time: no list dangles.
    std::vector<const char*> editorNames, playNames;
    project->GetTimeScaleNames(editorNames);
    // The pointers gathered before this change may no longer be valid, so the list is filled again
    // before it is read.
    project->GetTimeScale(1).name->Set("A much longer name than the one before, so the text moves");
    project->GetTimeScaleNames(editorNames);
    clone->GetTimeScaleNames(playNames);
    ASSERT_EQ(playNames.size(), 3u);
    // Finding the new text at index 1 relies on the second call replacing the entries of the first
    // instead of adding to them.
    EXPECT_STREQ(editorNames[1], "A much longer name than the one before, so the text moves");
    EXPECT_STREQ(playNames[1], "A much longer name than the one before, so the text moves");
    EXPECT_STREQ(playNames[0], "Default");
}

} // namespace
} // namespace PL

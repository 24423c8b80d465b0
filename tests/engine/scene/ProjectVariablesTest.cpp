/*
 * Checks that a project has its system variables and its own variable and list databases, that a
 * reset empties only the project's own, and that a play root works on separate copies. Variables
 * and lists are looked up in the copy by names and ids from the editor.
 */
#include <gtest/gtest.h>

#include "engine/core/AppRoot.h"
#include "engine/scene/Project.h"
#include "engine/variables/ListDatabase.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {
namespace {

TEST(ProjectVariablesTest, SystemVariablesExistAndCloneIntoPlay) {
    Handle<AppRoot> editor = GetEditorAppRoot(true);
    Handle<Project> project = editor->project;
    ASSERT_TRUE(project->variables.IsValid());
    ASSERT_TRUE(project->systemVariables.IsValid());
    EXPECT_EQ(project->variables->GetScope(), VariableDatabase::kScopeProject);
    EXPECT_EQ(project->systemVariables->GetScope(), VariableDatabase::kScopeSystem);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NE(project->systemVariableIds[i], 0u);
        // Names and ids run in parallel: the id at index i must be the one the database gives for
        // the name at index i.
        EXPECT_EQ(project->systemVariables->GetId(Project::kSystemVariableNames[i]), project->systemVariableIds[i]);
    }
    ASSERT_TRUE(project->lists.IsValid());
    EXPECT_EQ(project->lists->GetScope(), ListDatabase::kScopeProject);
    const uint64_t score = project->variables->SetValue("Score", 4.0);
    project->lists->CreateList();
    project->Reset(); // clears the project variables and lists, keeps the system variables
    EXPECT_FALSE(project->variables->HasVariable(score));
    EXPECT_EQ(project->lists->GetListCount(), 0u);
    EXPECT_EQ(project->systemVariables->GetVariableCount(), 5u);

    // The reset above removed the score, so it is set again before the play root makes its copy.
    project->variables->SetValue("Score", 4.0);
    const uint64_t list = project->lists->CreateList();
    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    ASSERT_TRUE(play->project->variables.IsValid());
    EXPECT_EQ(play->project->variables->GetPool(), play->GetPool());
    EXPECT_EQ(play->project->variables->GetValueByName("Score"), 4.0);
    EXPECT_EQ(play->project->systemVariableIds[1], project->systemVariableIds[1]);
    play->project->variables->SetValue("Score", 9.0);
    // Writing 9.0 during play must leave the editor's 4.0 alone.
    EXPECT_EQ(project->variables->GetValueByName("Score"), 4.0);
    ASSERT_TRUE(play->project->lists.IsValid());
    EXPECT_NE(play->project->lists->FindList(list), nullptr);
    EXPECT_EQ(play->project->lists->GetPool(), play->GetPool());
    // Unregistering keeps this play root from being found by later tests.
    UnregisterAppRoot(play->GetPool());
}

} // namespace
} // namespace PL

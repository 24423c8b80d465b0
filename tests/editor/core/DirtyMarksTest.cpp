// Edits that push no undo step still leave the project unsaved; the
// defaults made by looking, user data and queries do not, and nothing done
// while a game runs touches the editor's flag.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "StageWorld.h"
#include "editor/core/AssetCommands.h"
#include "editor/core/HierarchyCommands.h"
#include "editor/core/InspectorCommands.h"
#include "editor/core/ObjectCommands.h"
#include "editor/core/SelectionCommands.h"
#include "editor/core/SnapshotCommands.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/scene/SnippetComponent.h"

namespace PL::test {
namespace {

// Each test begins with a saved project, an empty undo list and one object, hero, that carries
// what the commands below act on.
class DirtyMarksTest : public StageWorld {
protected:
    void SetUp() override {
        StageWorld::SetUp();
        hero = Square("Hero", Vec2{10, 20}, 1);
        // An offset away from zero gives Object_pivot_center something to change; a change that
        // does nothing could not show the flag being set.
        hero->pivotOffset = Vec2{5.0f, 5.0f};
        hero->AddComponent<ClickableComponent>();
        hero->AddComponent<SnippetComponent>();
        // The rows need one recorded snapshot: index 0 is then a real choice, while index 5 is out
        // of range.
        Snapshot_record(nullptr, 0, 0, false, 4);
        // These two calls must stay last. The edits above may push steps or set the flag, and
        // every row has to start from zero checkpoints and a clean project.
        root->undoManager->Clear();
        Project_mark_saved();
    }
    // Read from hero at each call, not stored, because the table test rebuilds hero for each row
    // and the id taken earlier may no longer fit.
    uint64_t Id() const { return uint64_t(hero.GetId()); }
    Handle<GameObject> hero;
};

TEST_F(DirtyMarksTest, ChangesWithoutAStepMarkTheProjectAndLookingDoesNot) {
    struct Row {
        const char* name;
        std::function<void()> command;
        bool dirty;
    };
    // The lambdas capture this and ask for Id() only when they run, so they act on the hero of
    // their own row although the table is built once, before the first rebuild.
    const std::vector<Row> rows = {
        {"layer path through the record",
         [this] {
             GameObjectInfo info{};
             hero->GetInfo(info);
             info.layerPath = "Back";
             Object_set_info(Id(), info);
         },
         true},
        {"fields without a changed flag", [this] { Component_set_fields(Id(), 1, Component_get_fields(Id(), 1)); },
         true},
        {"pivot to centre", [this] { Object_pivot_center(Id()); }, true},
        {"flip horizontal", [this] { Object_flip_horizontal(Id()); }, true},
        {"flip vertical", [this] { Object_flip_vertical(Id()); }, true},
        {"break the snippet link", [this] { Object_break_snippet_connection(Id()); }, true},
        {"select a snapshot", [] { Snapshot_select(0); }, true},
        {"import settings made by looking", [] { Project_add_image_import_settings("Art/hero.png"); }, false},
        {"save games wiped", [] { SaveGame_delete_all(); }, false},
        {"queries",
         [this] {
             GameObjectInfo info{};
             Object_get_info(Id(), &info);
             Object_get_layer(Id());
             Object_get_layer_path(Id());
             Object_get_snippet_name(Id());
             Selection_contains(Id());
             const SceneObjectRow* rows = nullptr;
             int32_t count = 0;
             Scene_get_layers(&rows, &count);
             Snapshot_get_count();
         },
         false},
        {"an unknown id", [] { Object_flip_horizontal(uint64_t(-1)); }, false},
        {"the record unchanged",
         [this] {
             GameObjectInfo info{};
             hero->GetInfo(info);
             Object_set_info(Id(), info);
         },
         false},
        {"a snapshot index out of range", [] { Snapshot_select(5); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The world is rebuilt by hand so that no row inherits the flag set by the one before. The
        // order keeps the calls paired: the framework's own SetUp came before the first TearDown
        // here, and its own TearDown follows the last SetUp.
        TearDown();
        SetUp();
        ASSERT_FALSE(Project_is_dirty());
        row.command();
        EXPECT_EQ(Project_is_dirty(), row.dirty);
        // Holds for the dirty rows too: their mark has to come from the command itself and not
        // from a checkpoint.
        EXPECT_EQ(root->undoManager->GetCheckpointCount(), 0);
    }
}

TEST_F(DirtyMarksTest, DuringPlayTheEditorsFlagIsUntouched) {
    // From here the commands run with a play root registered, though hero belongs to the world
    // made in SetUp.
    GetPlayModeAppRoot(true);
    Object_flip_horizontal(Id());
    Object_pivot_center(Id());
    Object_break_snippet_connection(Id());
    EXPECT_EQ(hero->GetComponent<SnippetComponent>(), Handle<SnippetComponent>()) << "the change itself applies";
    // The play root goes before the flag is read, so the answer is about the editor's project and
    // not about a running game.
    UnregisterAppRoot(GetPlayerPool());
    EXPECT_FALSE(Project_is_dirty());
}

} // namespace
} // namespace PL::test

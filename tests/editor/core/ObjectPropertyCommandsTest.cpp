// The selection commands and the commands that read and change one object's
// record, flags and component fields: labels, what is recorded, what undo
// brings back, and what an unknown id or a play root leaves alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "StageWorld.h"
#include "editor/core/AssetCommands.h"
#include "editor/core/HierarchyCommands.h"
#include "editor/core/InspectorCommands.h"
#include "editor/core/ObjectCommands.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "editor/core/SelectionCommands.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/core/Fields.h"
#include "engine/scene/TagComponent.h"
#include "engine/variables/VariableDatabase.h"

namespace PL::test {
namespace {

// Checks the commands that take an object id: selection, the object's record, its component fields
// and its enabled and locked flags. The fixture builds a chain of Hero, Arm and Hand with Other
// beside it, then clears the undo list and marks the project saved, so a test can count steps and
// look for unsaved changes from zero. Tests with a table of cases mostly rebuild this world for
// each row, and their lambdas reach the objects through the fixture so that they see the new ones.
// The play tests register a second root in the player's pool and must unregister it before they
// end.
class ObjectPropertyTest : public StageWorld {
protected:
    void SetUp() override {
        StageWorld::SetUp();
        hero = Square("Hero", Vec2{10, 20}, 1);
        arm = Square("Arm", Vec2{30, 20}, 2, 10.0f, hero);
        hand = Square("Hand", Vec2{40, 20}, 3, 5.0f, arm);
        other = Square("Other", Vec2{-100, 0}, 4);
        clickable = hero->AddComponent<ClickableComponent>();
        // These two come last, so that nothing done while building the world counts as an undo
        // step or an unsaved change.
        root->undoManager->Clear();
        Project_mark_saved();
    }
    // Handles give a signed id while the commands take an unsigned one, so the cast is kept in one
    // place.
    static uint64_t Id(const Handle<GameObject>& object) { return uint64_t(object.GetId()); }
    GameObjectInfo Info(const Handle<GameObject>& object) const {
        GameObjectInfo info{};
        object->GetInfo(info);
        return info;
    }
    int Steps() const { return root->undoManager->GetCheckpointCount(); }
    // Puts a space after every event, the last one included, so expected strings end in a space.
    // The result is empty when nothing was sent since from.
    std::string NewEvents(size_t from) const {
        std::vector<std::string> all = Events();
        std::string out;
        for (size_t i = from; i < all.size(); ++i) out += all[i] + " ";
        return out;
    }

    Handle<GameObject> hero, arm, hand, other;
    Handle<ClickableComponent> clickable;
    // Stays 0 until the record test creates the variable. It is a member because a row's lambda
    // reads it when it is called, after the world has been rebuilt.
    uint64_t yVariable = 0;
};

// -------------------------------------------------------------- selection

TEST_F(ObjectPropertyTest, SelectionQueriesAndChanges) {
    // All bits set, used here as an id that belongs to no object.
    const uint64_t invalid = uint64_t(-1);
    selection->Select(hand);
    // One object is selected, so only index 0 is valid; both the index just past it and a negative
    // one give the invalid id.
    EXPECT_EQ(Selection_get_object(1), invalid);
    EXPECT_EQ(Selection_get_object(-1), invalid);
    EXPECT_EQ(Selection_get_object(0), Id(hand));
    EXPECT_TRUE(Selection_contains(Id(hand)));
    EXPECT_FALSE(Selection_contains(Id(arm)));
    EXPECT_FALSE(Selection_contains(invalid));
    // Ancestors of the selection, the selected object itself not counted.
    EXPECT_TRUE(Selection_contains_descendant_of(Id(arm)));
    EXPECT_TRUE(Selection_contains_descendant_of(Id(hero)));
    EXPECT_FALSE(Selection_contains_descendant_of(Id(hand)));
    EXPECT_FALSE(Selection_contains_descendant_of(Id(other)));
    EXPECT_FALSE(Selection_contains_descendant_of(invalid));
    // An id whose object is of another class counts as unknown.
    EXPECT_FALSE(Selection_contains(uint64_t(clickable.GetId())));

    const size_t events = Events().size();
    Selection_set(invalid);
    // This id belongs to a live component rather than a game object, so finding something under it
    // is not enough for the command to accept it.
    Selection_add(uint64_t(clickable.GetId()));
    EXPECT_EQ(SelectedIds(), std::vector<int64_t>{hand.GetId()}) << "unknown ids change nothing";
    Selection_set(Id(other));
    Selection_add(Id(hero));
    // Setting replaces the earlier selection of Hand, and adding appends, so the order is Other
    // and then Hero.
    EXPECT_EQ(SelectedIds(), (std::vector<int64_t>{other.GetId(), hero.GetId()}));
    Selection_clear();
    EXPECT_EQ(Selection_get_count(), 0);
    // The two calls that changed nothing still sent their events, while clearing sent none.
    EXPECT_EQ(NewEvents(events), "Selection_set Selection_add Selection_set Selection_add ");
    EXPECT_EQ(Steps(), 0);
}

// -------------------------------------------------------------- object record

TEST_F(ObjectPropertyTest, GettersGiveTheEmptyResultForAnUnknownId) {
    const uint64_t invalid = uint64_t(-1);
    hero->SetLayerPath("Characters");
    EXPECT_EQ(Object_get_layer(Id(hero)), 1);
    EXPECT_STREQ(Object_get_layer_path(Id(hero)), "Characters");
    EXPECT_STREQ(Object_get_name(Id(hero)), "Hero");
    // Both kinds of unknown id are tried: one that nothing has, and one that belongs to a
    // component.
    for (uint64_t id : {invalid, uint64_t(clickable.GetId())}) {
        EXPECT_EQ(Object_get_layer(id), -1);
        EXPECT_EQ(Object_get_layer_path(id), nullptr);
        EXPECT_EQ(Object_get_name(id), nullptr);
        EXPECT_EQ(Object_get_flags(id), 0u);
    }
    GameObjectInfo info;
    // Filled with a pattern other than zero, so that a getter which only cleared the buffer would
    // be noticed too.
    std::memset(&info, 0xAB, sizeof info);
    unsigned char copy[sizeof info];
    std::memcpy(copy, &info, sizeof info);
    Object_get_info(invalid, &info);
    EXPECT_EQ(std::memcmp(copy, &info, sizeof info), 0) << "the caller's buffer stays as it was";
    Object_get_info(Id(hero), nullptr); // writes nothing, does not crash
}

TEST_F(ObjectPropertyTest, SetInfoLabelsTheFirstChangedPartAndKeepsWhatItDoesNotChange) {
    struct Row {
        const char* name;
        std::function<void(GameObjectInfo&)> edit;
        const char* label; // null: nothing recorded
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // At x = 10 neighbouring floats are about 0.000001 apart, so both small edits really change
    // the value. The one of 0.000005 records nothing and the one of 0.00002 does, which places the
    // threshold between them.
    const std::vector<Row> rows = {
        {"layer path only", [](GameObjectInfo& e) { e.layerPath = "Back"; }, nullptr},
        {"x + 0.000005", [](GameObjectInfo& e) { e.x += 0.000005f; }, nullptr},
        {"x + 0.00002", [](GameObjectInfo& e) { e.x += 0.00002f; }, "Change Position"},
        {"y bound to a variable, same value", [this](GameObjectInfo& e) { e.variableIds[1] = yVariable; },
         "Change Position"},
        {"scale y", [](GameObjectInfo& e) { e.scaleY = 2.0f; }, "Change Scale"},
        {"rotation", [](GameObjectInfo& e) { e.rotation = 45.0f; }, "Change Rotation"},
        {"name and position",
         [](GameObjectInfo& e) {
             // The name and the position both change here, and the label goes to the name.
             e.name = "Villain";
             e.x = 500.0f;
         },
         "Change Name"},
        {"name pointer null, position",
         [](GameObjectInfo& e) {
             // A null name means the name is left alone, so the label falls to the position.
             e.name = nullptr;
             e.x = 500.0f;
         },
         "Change Position"},
        {"x NaN, y + 5",
         [nan](GameObjectInfo& e) {
             // The bad x is dropped on its own: x stays at 10 while y still goes from 20 to 25,
             // and the step is recorded for that.
             e.x = nan;
             e.y += 5.0f;
         },
         "Change Position"},
        {"x infinite only", [](GameObjectInfo& e) { e.x = std::numeric_limits<float>::infinity(); }, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        if (Handle<VariableDatabase> vars = scene->GetVariables()) {
            // The variable gets the y that Hero already has, so in the row that binds it only the
            // binding changes and the value does not. That row shows that a binding alone is
            // enough to record a step.
            yVariable = vars->SetValue("Height", Info(hero).y);
        }
        const GameObjectInfo start = Info(hero);
        // Starts from the current record, so whatever the row does not touch compares as
        // unchanged.
        GameObjectInfo edit = start;
        edit.layer = 9; // never applied
        row.edit(edit);
        Object_set_info(Id(hero), edit);
        const GameObjectInfo done = Info(hero);
        EXPECT_EQ(hero->layer, 1) << "the record's layer number is not applied";
        EXPECT_TRUE(std::isfinite(done.x) && std::isfinite(done.y));
        if (!row.label) {
            EXPECT_EQ(Steps(), 0);
            // A change below the threshold is still applied, so the document changed.
            EXPECT_EQ(Project_is_dirty(), std::string(row.name) != "x infinite only");
            continue;
        }
        ASSERT_EQ(Steps(), 1);
        EXPECT_STREQ(UndoName(), row.label);
        // In the NaN row this expects the starting 10. In the other recorded rows it expects
        // exactly the edited value, for example 500.
        EXPECT_EQ(done.x, std::isnan(edit.x) ? start.x : edit.x) << "a value that is not a number keeps the object's";
        // Copied into a string before the undo, because the record holds only a pointer to the
        // name.
        const std::string nameAfter = done.name ? done.name : "";
        Edit_Undo();
        const GameObjectInfo undone = Info(hero);
        EXPECT_STREQ(undone.name, "Hero");
        EXPECT_FLOAT_EQ(undone.x, start.x);
        EXPECT_FLOAT_EQ(undone.y, start.y);
        // The y value is the same with or without the binding, so undoing the binding shows only
        // in this id.
        EXPECT_EQ(undone.variableIds[1], start.variableIds[1]);
        Edit_Redo();
        EXPECT_STREQ(Info(hero).name, nameAfter.c_str()) << "redo gives the edited name, or keeps the old one";
        EXPECT_FLOAT_EQ(Info(hero).x, done.x);
    }
}

TEST_F(ObjectPropertyTest, SetInfoWithAnUnknownIdOrDuringPlayRecordsNothing) {
    GameObjectInfo edit = Info(hero);
    edit.x = 999.0f;
    Object_set_info(uint64_t(-1), edit);
    EXPECT_FLOAT_EQ(Info(hero).x, 10.0f);
    // Compares the whole list, so building the world must not have sent an event either.
    EXPECT_EQ(Events(), std::vector<std::string>{}) << "no usage event";

    // While a play root exists, the change to Hero is still applied, but it adds no step and does
    // not mark the project as changed.
    GetPlayModeAppRoot(true);
    Object_set_info(Id(hero), edit);
    EXPECT_FLOAT_EQ(Info(hero).x, 999.0f);
    EXPECT_EQ(Steps(), 0);
    UnregisterAppRoot(GetPlayerPool());
    EXPECT_FALSE(Project_is_dirty());
}

// -------------------------------------------------------------- fields

TEST_F(ObjectPropertyTest, ChangedFieldLabels) {
    const ClassDescriptor* d = clickable->GetDescriptor();
    ASSERT_NE(d, nullptr);
    ASSERT_GE(d->Count(), 2);
    // This array is released by FreeFieldValues at the end, which needs the same descriptor.
    FieldValue* values = clickable->GetFields(true);
    EXPECT_EQ(FindChangedFieldLabel(d, values), nullptr);
    // With one flag set the field's own label is returned; once a second is set there is no single
    // name to give, so it becomes "Object".
    values[1].changed = 1;
    EXPECT_STREQ(FindChangedFieldLabel(d, values), d->fields[1].label);
    values[0].changed = 1;
    EXPECT_STREQ(FindChangedFieldLabel(d, values), "Object");
    EXPECT_EQ(FindChangedFieldLabel(nullptr, values), nullptr);
    FreeFieldValues(values, d);
}

TEST_F(ObjectPropertyTest, SetFieldsRecordsByTheChangedFlagsAndAlwaysApplies) {
    // The descriptor, the index and the starting value are read once, before the rows rebuild the
    // world. The test relies on them holding for every newly made component.
    const ClassDescriptor* d = clickable->GetDescriptor();
    const int32_t type = FindFieldIndex(d, FourCC("CLTP"));
    ASSERT_GE(type, 0);
    const int32_t start = clickable->GetFields(false)[type].value.i;
    const int32_t index = 1; // after the bounds
    ASSERT_EQ(hero->GetComponentAt(index), Handle<GameComponent>(clickable.Get()));

    struct Row {
        const char* name;
        // Indices of the fields to mark as changed. They are chosen apart from the value that is
        // edited, and the row with two flags just takes another index, 1 or 0, that differs from
        // type.
        std::vector<int32_t> flagged;
        const char* label;
    };
    const std::vector<Row> rows = {
        {"one flag", {type}, nullptr /* "Change " + its label */},
        {"two flags", {type, type == 0 ? 1 : 0}, "Change Object"},
        {"no flag", {}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        FieldValue* values = Component_get_fields(Id(hero), index);
        ASSERT_NE(values, nullptr);
        // The value changes in every row, even the one without flags, so a difference between the
        // rows can only come from the flags.
        values[type].value.i = ClickableComponent::kDoubleClick;
        for (int32_t at : row.flagged) values[at].changed = 1;
        Component_set_fields(Id(hero), index, values);
        EXPECT_EQ(clickable->GetFields(false)[type].value.i, ClickableComponent::kDoubleClick) << "applied";
        // The command clears the flags in the caller's own array, so passing the same array again
        // would record nothing.
        EXPECT_EQ(FindChangedFieldLabel(d, values), nullptr) << "flags cleared";
        if (row.flagged.empty()) {
            EXPECT_EQ(Steps(), 0);
            // Without a flag there is no step to undo, yet the value was written, so the project
            // counts as changed.
            EXPECT_TRUE(Project_is_dirty());
            continue;
        }
        ASSERT_EQ(Steps(), 1);
        // A null label in a recorded row means the text is built from the field's label. The row
        // without flags also has null, but it has left the loop body by now.
        const std::string label = row.label ? row.label : std::string("Change ") + d->fields[type].label;
        EXPECT_EQ(UndoName(), label);
        Edit_Undo();
        EXPECT_EQ(clickable->GetFields(false)[type].value.i, start) << "undo writes back the values read before";
        Edit_Redo();
        EXPECT_EQ(clickable->GetFields(false)[type].value.i, ClickableComponent::kDoubleClick);
    }
    // A null array, an index past the last component and an unknown id must each pass without
    // sending an event.
    const size_t events = Events().size();
    Component_set_fields(Id(hero), index, nullptr);
    Component_set_fields(Id(hero), 99, clickable->GetFields(false));
    Component_set_fields(uint64_t(-1), index, clickable->GetFields(false));
    EXPECT_EQ(NewEvents(events), "");
}

// -------------------------------------------------------------- enabled and lock

TEST_F(ObjectPropertyTest, EnableAndLockRecordByTheObjectsOwnFlag) {
    struct Row {
        const char* name;
        uint8_t enabledBefore, lockedBefore;
        // Captures the fixture and not an id, so Id(hero) is worked out when the command runs and
        // names the Hero of the current row.
        std::function<void()> command;
        const char* event;
        const char* label; // null: nothing recorded
        uint8_t enabled, locked;
    };
    // The rows with 256 check that the argument is tested as a whole number: cut to one byte it
    // would be 0 and mean the opposite. The stored flag is 1, not the value passed.
    const std::vector<Row> rows = {
        {"disable", 1, 0, [this] { Object_setEnabled(Id(hero), 0); }, "Object_setDisabled", "Disable Hero", 0, 0},
        {"enable an enabled object", 1, 0, [this] { Object_setEnabled(Id(hero), 1); }, "Object_setEnabled", nullptr,
         1, 0},
        {"flag 256 enables", 0, 0, [this] { Object_setEnabled(Id(hero), 256); }, "Object_setEnabled", "Enable Hero",
         1, 0},
        {"lock", 1, 0, [this] { Object_setLocked(Id(hero), 1); }, "Object_setLocked", "Lock Hero", 1, 1},
        {"flag 256 locks", 1, 0, [this] { Object_setLocked(Id(hero), 256); }, "Object_setLocked", "Lock Hero", 1, 1},
        {"unlock", 1, 1, [this] { Object_setLocked(Id(hero), 0); }, "Object_setUnlocked", "Unlock Hero", 1, 0},
        {"lock a locked object", 1, 1, [this] { Object_setLocked(Id(hero), 1); }, "Object_setLocked", nullptr, 1, 1},
        {"unknown id", 1, 0, [] { Object_setEnabled(uint64_t(-1), 0); }, "Object_setDisabled", nullptr, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        // Written straight into the object, after the rebuild, so the starting state adds no step
        // and no event.
        hero->enabled = row.enabledBefore;
        hero->locked = row.lockedBefore;
        const size_t events = Events().size();
        row.command();
        // The event follows the value that was asked for, so it is sent even when the flag already
        // had that value or the id is unknown.
        EXPECT_EQ(NewEvents(events), std::string(row.event) + " ");
        EXPECT_EQ(hero->enabled, row.enabled);
        EXPECT_EQ(hero->locked, row.locked);
        if (!row.label) {
            EXPECT_EQ(Steps(), 0);
            continue;
        }
        ASSERT_EQ(Steps(), 1);
        EXPECT_STREQ(UndoName(), row.label);
        Edit_Undo();
        EXPECT_EQ(hero->enabled, row.enabledBefore);
        EXPECT_EQ(hero->locked, row.lockedBefore);
        Edit_Redo();
        EXPECT_EQ(hero->enabled, row.enabled);
        EXPECT_EQ(hero->locked, row.locked);
    }
}

TEST_F(ObjectPropertyTest, DisablingAChildOfADisabledParentRecords) {
    // Only the parent's flag is cleared. Arm's own flag is still set, so disabling Arm is a real
    // change and gets a step, although its parent was already disabled.
    hero->enabled = 0;
    Object_setEnabled(Id(arm), 0);
    EXPECT_STREQ(UndoName(), "Disable Arm");
}

TEST_F(ObjectPropertyTest, DuringPlayThePlayObjectChangesAndNothingIsRecorded) {
    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    Handle<SceneAsset> asset = NewObject<SceneAsset>(GetPlayerPool());
    // Decoding no bytes is enough here to give the play root a current scene, which AddObject
    // below needs.
    asset->Decode(nullptr, 0);
    play->sceneManager->SetScene(asset);
    Handle<GameObject> played = NewObject<GameObject>(GetPlayerPool());
    played->SetName("Played");
    play->sceneManager->GetCurrentScene()->AddObject(played);
    Object_setLocked(Id(played), 1);
    Object_setEnabled(Id(played), 0);
    EXPECT_EQ(played->locked, 1);
    EXPECT_EQ(played->enabled, 0);
    EXPECT_EQ(Steps(), 0);
    // The test lets go of its handles into the player's pool before the play root is unregistered.
    played.Reset();
    asset.Reset();
    play.Reset();
    UnregisterAppRoot(GetPlayerPool());
    EXPECT_FALSE(Project_is_dirty());
}

// -------------------------------------------------------------- usage events

TEST_F(ObjectPropertyTest, EachNamedEventIsSentOnceFirstAlsoForAnUnknownId) {
    const uint64_t bad = uint64_t(-1);
    // The commands get an unknown id or empty arguments, so an event can only come from the call
    // itself and not from a change it made.
    struct Row {
        const char* name;
        std::function<void()> command;
        const char* event; // "" for the silent ones
    };
    const std::vector<Row> rows = {
        {"set", [=] { Selection_set(bad); }, "Selection_set"},
        {"add", [=] { Selection_add(bad); }, "Selection_add"},
        {"enable", [=] { Object_setEnabled(bad, 1); }, "Object_setEnabled"},
        {"unlock", [=] { Object_setLocked(bad, 0); }, "Object_setUnlocked"},
        {"parent", [=] { Object_set_parent(bad, 0, 0); }, "Object_set_parent"},
        {"snippet", [=] { Object_save_to_snippet(bad, ""); }, "Object_save_to_snippet"},
        {"import settings", [] { Project_add_image_import_settings(nullptr); }, "Project_add_image_import_settings"},
        {"pivot", [=] { Object_pivot_center(bad); }, "Object_pivot_center"},
        {"set info", [=] { Object_set_info(bad, GameObjectInfo{}); }, ""},
        {"set flags", [=] { Object_set_flags(bad, 2); }, ""},
        {"set fields", [=] { Component_set_fields(bad, 0, nullptr); }, ""},
        {"clear", [] { Selection_clear(); }, ""},
        {"save games", [] { SaveGame_delete_all(); }, ""},
        {"move to layer", [=] { Objects_move_to_layer(&bad, 1, 0); }, ""},
        {"reorder", [] { Layer_reorder(nullptr, nullptr, 0, 0); }, ""},
        {"layer path", [=] { Object_set_layer_path(bad, "P"); }, ""},
        {"find sequence", [=] { ActionLibrary_find_sequence(bad, "x"); }, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t events = Events().size();
        row.command();
        // The whole string has to match, so an event sent twice, or a second one beside it, fails
        // as surely as a missing one. An empty name expects nothing at all.
        EXPECT_EQ(NewEvents(events), *row.event ? std::string(row.event) + " " : std::string());
    }
}

} // namespace
} // namespace PL::test

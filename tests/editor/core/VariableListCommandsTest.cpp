// The variable and list commands over a scene, the project, the system
// variables and one object's own databases, each filled under fixed ids.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DataCommandTable.h"
#include "editor/core/ListCommands.h"
#include "editor/core/UndoChangeList.h"
#include "editor/core/UndoChangeVariable.h"
#include "editor/core/VariableCommands.h"
#include "engine/core/GameObjectReference.h"
#include "engine/variables/ListDatabase.h"
#include "engine/variables/VariableDatabase.h"
#include "support/ActionHarness.h"

namespace PL::test {
namespace {

// A display order as the panes pass it.
struct Order {
    // The two vectors run in parallel, one element per row. An id of 0 marks a folder row, whose
    // text is the folder's name; for any other id the text is that variable's or list's name. Code
    // that moves, adds or drops a row has to touch both.
    std::vector<uint64_t> ids;
    std::vector<std::string> texts;
    // The pointers point into texts, so they hold only while this Order is alive and its texts are
    // unchanged. Take them after the last edit of the rows and keep the result in a local for the
    // length of the call that reads them.
    std::vector<const char*> Names() const {
        std::vector<const char*> out;
        for (const std::string& t : texts) out.push_back(t.c_str());
        return out;
    }
    int32_t Count() const { return int32_t(ids.size()); }
};

// Turns the database's own order into the form the reorder commands take. A variable's text comes
// from its id, while a folder has id 0 and carries its name in the entry; a folder entry without a
// valid name becomes an empty text.
Order OrderOf(const VariableDatabase& database) {
    Order order;
    for (const VariableDatabase::OrderEntry& e : database.GetOrder()) {
        order.ids.push_back(e.id);
        order.texts.push_back(e.id ? database.GetName(e.id) : (e.name.IsValid() ? e.name->CStr() : ""));
    }
    return order;
}

// The same for lists. A folder has key 0, so its name can't be looked up by key and is asked for
// by its position in the order instead.
Order OrderOf(const ListDatabase& database) {
    Order order;
    for (size_t i = 0; i < database.GetOrder().size(); ++i) {
        const uint64_t key = database.GetOrder()[i].key;
        const char* name = key ? database.GetListName(key) : database.GetOrderName(int32_t(i));
        order.ids.push_back(key);
        // A std::string can't be built from a null pointer, so a missing name becomes an empty
        // text.
        order.texts.push_back(name ? name : "");
    }
    return order;
}

// Takes the order by value, so the caller's stays whole and can still serve as the old order. Only
// the first row with this id goes, and an id that isn't there gives back an equal order. Calls can
// be nested to drop more than one row.
Order Without(Order order, uint64_t id) {
    for (size_t i = 0; i < order.ids.size(); ++i)
        if (order.ids[i] == id) {
            order.ids.erase(order.ids.begin() + std::ptrdiff_t(i));
            order.texts.erase(order.texts.begin() + std::ptrdiff_t(i));
            break;
        }
    return order;
}

// Calls the command with both orders as parallel arrays. The name arrays are kept in locals
// because the command reads through their data() pointers until it returns.
void Reorder(int32_t scope, const Order& before, const Order& after) {
    const std::vector<const char*> a = before.Names(), b = after.Names();
    Variable_reorder(scope, before.ids.data(), a.data(), before.Count(), after.ids.data(), b.data(), after.Count());
}

// As Reorder, but list commands also take the object that owns the lists, where the variable
// commands find it through the selection.
void ReorderLists(int32_t scope, uint64_t object, const Order& before, const Order& after) {
    const std::vector<const char*> a = before.Names(), b = after.Names();
    List_reorder(scope, object, before.ids.data(), a.data(), before.Count(), after.ids.data(), b.data(),
                 after.Count());
}

using Rows = std::vector<std::vector<double>>;

// Writes to the database itself rather than through a command, so a test can set up rows without
// leaving an undo step. The rows passed in become the list's whole content, also when the key was
// filled before, as ListEdgeCases does with 601.
void Fill(ListDatabase& lists, uint64_t key, const char* name, const Rows& rows) {
    lists.AddList(key);
    lists.SetListName(key, name);
    ListDatabase::Rows out;
    for (const std::vector<double>& row : rows) {
        // The row is added before its values are, so an empty input row stays an empty row instead
        // of vanishing.
        out.emplace_back();
        for (double v : row) out.back().push_back(ValueField::Constant(v));
    }
    lists.SetRows(key, out);
}

// Builds the same small world for each test, with ids that tell where a thing lives: variables 1xx
// are the scene's, 2xx the project's, 3xx the system's and 4xx the hero's, while lists are 5xx for
// the scene, 6xx for the project and 7xx for the hero. The commands name these places by scope: 0
// scene, 1 project, 2 system, 3 object. The row tables and the expected values in the tests rest
// on these ids and values, so a change in Prepare reaches nearly all of them.
class VariableListCommandsTest : public DataCommandWorld {
protected:
    // Scene: hp 5, folder Stats, Stats/mana 2, speed 1; lists Loot, folder
    // Chests, Doors. Project: gold 10, folder Stats, Stats/xp 3, lives 0;
    // lists Prices, folder Shop, Names. System: wind 1.5 beside the
    // built-ins. Hero (selected): charge 7, ammo 4; lists Bag, Keys.
    void Prepare() override {
        Handle<AppRoot> r = CurrentRoot();
        Handle<VariableDatabase> sceneVars = scene->GetVariables();
        sceneVars->Create(101, "hp", 5.0);
        sceneVars->Create(102, "Stats/mana", 2.0);
        sceneVars->Create(103, "speed", 1.0);
        // An id of 0 with a name places a folder row; a null name goes with a real id, whose name
        // the database already has. The folder stands right before the variable whose name starts
        // with it.
        SetOrder(*sceneVars, {101, 0, 102, 103}, {nullptr, "Stats", nullptr, nullptr});
        Handle<VariableDatabase> projectVars = r->project->variables;
        projectVars->Create(201, "gold", 10.0);
        projectVars->Create(202, "Stats/xp", 3.0);
        projectVars->Create(203, "lives", 0.0);
        SetOrder(*projectVars, {201, 0, 202, 203}, {nullptr, "Stats", nullptr, nullptr});
        r->project->systemVariables->Create(301, "wind", 1.5);
        hero = Square("Hero", Vec2{0, 0});
        hero->GetVariables()->Create(401, "charge", 7.0);
        hero->GetVariables()->Create(402, "ammo", 4.0);
        // Variable commands with scope 3 take no object and work on the selected one, so the hero
        // has to be selected for them. The check covers a root that has no selection manager.
        if (r->selectionManager.IsValid()) r->selectionManager->Select(hero);

        // The rows are uneven and out of order on purpose: the first holds eight entries and there
        // are eight rows, so a shuffle of either has 40320 possible orders and will hardly ever
        // give back the one it started from. A sort also finds something to move.
        const Rows wide = {{1, 2, 3, 4, 5, 6, 7, 8}, {3}, {5, 6}, {4}, {9}, {8}, {7}, {10}};
        for (ListDatabase* lists : {scene->GetLists().Get(), r->project->lists.Get(), hero->GetLists().Get()}) {
            // Gives each database its own hundred: scene 500, hero 700, project 600. The keys are
            // then base + 1 for First and base + 2 for Second, for example 601 and 602 in the
            // project.
            const uint64_t base = lists == scene->GetLists().Get() ? 500 : lists == hero->GetLists().Get() ? 700 : 600;
            Fill(*lists, base + 1, "First", wide);
            Fill(*lists, base + 2, "Second", {{1}});
            // All three databases get the same three rows: First, the folder Group, Second. Tests
            // that index rows 0 to 2 or swap row 1 with row 2 count on this length.
            const uint64_t keys[] = {base + 1, 0, base + 2};
            const char* names[] = {nullptr, "Group", nullptr};
            lists->SetOrder(keys, names, 3);
        }
    }
    // The fixture's handle is dropped first, so it holds no object of the world while the base
    // class tears that world down.
    void TearDown() override {
        hero.Reset();
        DataCommandWorld::TearDown();
    }
    // The count comes from ids alone, so names needs at least as many elements.
    static void SetOrder(VariableDatabase& database, std::vector<uint64_t> ids, std::vector<const char*> names) {
        database.SetOrder(ids.data(), names.data(), int32_t(ids.size()));
    }
    // This is the handle's id, which list commands take as their object. It isn't the unique id,
    // which is what the owner field of a variable record or list entry holds.
    uint64_t Hero() const { return uint64_t(hero.GetId()); }
    // Looks the database up in the current root on each call, so a stored row that calls this gets
    // the world it runs in, not the one it was built in.
    Handle<VariableDatabase> Vars(int32_t scope) const { return FindVariableDatabase(CurrentRoot(), scope); }
    Handle<ListDatabase> ListsOf(int32_t scope) const {
        return FindListDatabase(CurrentRoot(), scope, scope == 3 ? hero : Handle<GameObject>());
    }
    // Only scope 3 needs an object; for the others the value is a filler that names none.
    uint64_t Object(int32_t scope) const { return scope == 3 ? Hero() : uint64_t(-1); }

    // Fixed ids of each variable scope: the variable the rows act on, a
    // name it already holds and the bytes that keep it.
    struct VariableScope {
        int32_t scope;
        uint64_t id;
        const char* existing;
        // Picks which saved bytes a row compares. The hero's variables count as in the scene
        // because they are saved with the object, and the system variables are compared through
        // the project's bytes.
        bool inScene;
    };
    // Each existing name must belong to a variable that isn't 0. Creating a name that is taken
    // writes 0 to that variable, so hp 5, gold 10, wind 1.5 and ammo 4 show a change, while lives,
    // already 0, would record nothing.
    static constexpr VariableScope kVariableScopes[] = {
        {0, 102, "hp", true}, {1, 202, "gold", false}, {2, 301, "wind", false}, {3, 401, "ammo", true}};

    // Builds one row per command and scope: a name, the command, the undo label it should leave
    // and the function that gives the saved bytes. Nothing runs here; the harness runs the
    // commands later, so they must read the world themselves when called.
    std::vector<DataCommandRow> VariableRows(bool play) {
        std::vector<DataCommandRow> rows;
        for (const VariableScope& s : kVariableScopes) {
            if (play && s.scope == 3) continue; // nothing is selected in a game
            const auto save = s.inScene ? &DataCommandWorld::SceneBytes : &DataCommandWorld::ProjectBytes;
            const std::string in = " scope " + std::to_string(s.scope);
            // Plain local copies let the lambdas capture by value and stay valid after the loop
            // has moved on. The name is copied as a std::string for the same reason, so c_str()
            // points into the lambda's own copy.
            const int32_t scope = s.scope;
            const uint64_t id = s.id;
            const std::string existing = s.existing;
            rows.push_back({"set value" + in, [=] { Variable_set_value(id, scope, 42.5); }, "Change Value", save});
            rows.push_back({"create" + in, [=] { Variable_create("fresh", scope); }, "Add Variable", save});
            rows.push_back({"create an existing name" + in, [=] { Variable_create(existing.c_str(), scope); },
                            "Change Value", save});
            rows.push_back({"rename" + in, [=] { Variable_set_name(id, scope, "Other/renamed"); }, "Rename Variable",
                            save});
            rows.push_back({"remove" + in, [=] { Variable_remove(id, scope); }, "Delete Variable", save});
            rows.push_back({"reorder" + in,
                            [=, this] {
                                // The old order is read when the row runs, since the command
                                // refuses one that doesn't match the database at that moment.
                                const Order before = OrderOf(*Vars(scope));
                                Order after = before;
                                // Swaps the first and last rows, id and text together, so that
                                // each name stays with its id. In the scene {101, 0, 102, 103}
                                // becomes {103, 0, 102, 101}.
                                std::swap(after.ids.front(), after.ids.back());
                                std::swap(after.texts.front(), after.texts.back());
                                Reorder(scope, before, after);
                            },
                            "Change variables", save});
            rows.push_back({"regroup" + in,
                            [=, this] {
                                // Adds a folder and renames a variable in one command. For the
                                // scene the new ids are {0, 101, 0, 102, 103} with the texts
                                // Moved, hp, Stats, Moved/it, speed: the text given beside a known
                                // id becomes its new name, and the whole edit is one undo step.
                                const Order before = OrderOf(*Vars(scope));
                                Order after = before;
                                after.ids.insert(after.ids.begin(), 0);
                                after.texts.insert(after.texts.begin(), "Moved");
                                for (size_t i = 0; i < after.ids.size(); ++i)
                                    if (after.ids[i] == id) after.texts[i] = "Moved/it";
                                Reorder(scope, before, after);
                            },
                            "Change variables", save});
            rows.push_back({"delete by reorder" + in,
                            [=, this] {
                                // A new order that lacks exactly one id deletes that variable. The
                                // label "Delete variable" differs from the "Delete Variable" of
                                // Variable_remove by its small v, so the two rows can't share one.
                                const Order before = OrderOf(*Vars(scope));
                                Reorder(scope, before, Without(before, id));
                            },
                            "Delete variable", save});
        }
        return rows;
    }

    // The list counterpart of VariableRows. Scope 2 is left out because the system variables have
    // no lists beside them, and scope 3 is left out in play as it is there.
    std::vector<DataCommandRow> ListRows(bool play) {
        std::vector<DataCommandRow> rows;
        for (int32_t scope : {0, 1, 3}) {
            if (play && scope == 3) continue;
            // An object's lists are saved with it in the scene file.
            std::function<std::string()> save = scope == 1 ? &DataCommandWorld::ProjectBytes : &DataCommandWorld::SceneBytes;
            const std::string in = " scope " + std::to_string(scope);
            // The list named First of that scope, the one with eight rows; the commands below that
            // change an existing list act on it.
            const uint64_t first = scope == 0 ? 501 : scope == 1 ? 601 : 701;
            // The object is the current root's hero, looked up when the row runs.
            auto object = [this, scope] { return Object(scope); };
            rows.push_back({"create" + in, [=] { List_create("New", scope, object()); }, "Create list", save});
            rows.push_back({"create unnamed" + in, [=] { List_create(nullptr, scope, object()); }, "Create list",
                            save});
            rows.push_back({"rename" + in, [=] { List_set_name("Renamed", first, scope, object()); }, "Rename list",
                            save});
            // The target is a gap counted before the row is taken out, so moving row 0 to 2 puts
            // it behind the old row 1 and not behind row 2.
            rows.push_back({"move row" + in, [=] { List_move_row(0, 2, first, scope, object()); }, "Move list row",
                            save});
            // A row index of -1 appends, while the next row's index of 1 inserts before the
            // present row 1.
            rows.push_back({"append row" + in, [=] { List_insert_row(-1, first, scope, object(), 7); },
                            "Insert list row", save});
            rows.push_back({"insert row" + in, [=] { List_insert_row(1, first, scope, object(), 7); },
                            "Insert list row", save});
            rows.push_back({"insert column" + in, [=] { List_insert_column(first, scope, object()); },
                            "Insert list column", save});
            // Row 1 holds the single entry 3, so writing column 5 also has to fill the gap: the
            // row becomes 3, 0, 0, 0, 0, 9.5, and the undo has to shorten it again.
            rows.push_back({"set entry value" + in,
                            [=] { List_set_entry_value(1, 5, first, scope, object(), 9.5); }, "Set entry value",
                            save});
            rows.push_back({"set entry" + in,
                            [=, this] {
                                // An entry that stands for an object's variable needs the object's
                                // unique id as owner. The scene and project rows both point at the
                                // project's gold, 201, whose owner is 0.
                                const uint64_t owner = scope == 3 ? hero->GetUniqueId() : 0;
                                List_set_entry(0, 1, first, scope, object(), {nullptr, scope == 3 ? 401u : 201u, owner});
                            },
                            "Set list entry", save});
            rows.push_back({"remove entry" + in, [=] { List_remove_entry(0, 0, first, scope, object()); },
                            "Remove list entry", save});
            rows.push_back({"remove row" + in, [=] { List_remove_row(0, first, scope, object()); },
                            "Remove list row", save});
            rows.push_back({"sort" + in, [=] { List_sort_rows(-1, first, scope, object()); }, "Sort rows", save});
            rows.push_back({"shuffle rows" + in, [=] { List_shuffle_rows(first, scope, object()); }, "Shuffle rows",
                            save});
            // Row 0 is the only one with more than two entries, so it is the one where a shuffle
            // is likely to show.
            rows.push_back({"shuffle a row" + in, [=] { List_shuffle_row(0, first, scope, object()); },
                            "Shuffle row", save});
            rows.push_back({"remove" + in, [=] { List_remove(first, scope, object()); }, "Remove list", save});
            rows.push_back({"reorder" + in,
                            [=, this] {
                                const Order before = OrderOf(*ListsOf(scope));
                                Order after = before;
                                std::swap(after.ids.front(), after.ids.back());
                                std::swap(after.texts.front(), after.texts.back());
                                ReorderLists(scope, object(), before, after);
                            },
                            "Change lists", save});
            rows.push_back({"regroup" + in,
                            [=, this] {
                                // Renames the folder Group and moves it below Second in one
                                // command: {501, 0, 502} becomes {501, 502, 0} with the texts
                                // First, Second, Regrouped. The rename is done first, while the
                                // folder is still at index 1.
                                const Order before = OrderOf(*ListsOf(scope));
                                Order after = before;
                                after.texts[1] = "Regrouped";
                                std::swap(after.ids[1], after.ids[2]);
                                std::swap(after.texts[1], after.texts[2]);
                                ReorderLists(scope, object(), before, after);
                            },
                            "Change lists", save});
        }
        return rows;
    }

    // Set anew by each Prepare, so rows read it when they run instead of keeping a copy from when
    // the table was built.
    Handle<GameObject> hero;
};

TEST_F(VariableListCommandsTest, EveryVariableEditUndoesAndRedoesToTheSavedBytes) {
    ExpectRoundTrips(VariableRows(false));
}

TEST_F(VariableListCommandsTest, EveryListEditUndoesAndRedoesToTheSavedBytes) { ExpectRoundTrips(ListRows(false)); }

// Passes true to leave out the scope 3 rows, which need a selected hero.
TEST_F(VariableListCommandsTest, DuringPlayTheGameChangesAndTheEditorRecordsNothing) {
    ExpectRoundTripsInPlay(VariableRows(true));
    ExpectRoundTripsInPlay(ListRows(true));
}

TEST_F(VariableListCommandsTest, UsageEventsGoOutOnceBeforeTheArgumentsAreLookedAt) {
    // The last field lists the events a row should send. Create, rename and remove send theirs
    // even for scope 9, a null name or the unknown id 999. The two reorders differ: an accepted
    // order sends the event, even when nothing moves, and a refused one sends none. Setting a
    // value, the other list edits and the queries send nothing.
    const std::vector<DataEventRow> rows = {
        {"create", [] { Variable_create("fresh", 1); }, {"Variable_create"}},
        {"create without a database", [] { Variable_create("fresh", 9); }, {"Variable_create"}},
        {"create with a null name", [] { Variable_create(nullptr, 1); }, {"Variable_create"}},
        {"rename an unknown id", [] { Variable_set_name(999, 1, "x"); }, {"Variable_set_name"}},
        {"remove an unknown id", [] { Variable_remove(999, 1); }, {"Variable_remove"}},
        {"set a value", [] { Variable_set_value(201, 1, 3.0); }, {}},
        {"reorder",
         [this] {
             // Passing the same order twice is valid and changes nothing, which shows that the
             // event doesn't depend on a change.
             const Order before = OrderOf(*Vars(1));
             Reorder(1, before, before);
         },
         {"Variable_reorder"}},
        {"a refused reorder", [this] { Reorder(1, OrderOf(*Vars(1)), Order{}); }, {}},
        {"list reorder",
         [this] {
             const Order before = OrderOf(*ListsOf(1));
             ReorderLists(1, 0, before, before);
         },
         {"List_reorder"}},
        {"a refused list reorder", [this] { ReorderLists(1, 0, OrderOf(*ListsOf(1)), Without(OrderOf(*ListsOf(1)), 601)); },
         {}},
        {"list edits",
         [] {
             // The id that List_create returns is carried through the other edits, so they all act
             // on a list that exists.
             const uint64_t id = List_create("New", 1, 0);
             List_set_name("Other", id, 1, 0);
             List_insert_row(-1, id, 1, 0, 1.0);
             List_set_entry_value(0, 0, id, 1, 0, 2.0);
             List_remove(id, 1, 0);
         },
         {}},
        {"queries",
         [] {
             int32_t count = 0;
             Variables_free(Variable_get_all_with_folders(0, &count), count);
             Variable_get_value(201, 1);
             List_get_count(1, 0);
             List_get_name(601, 1, 0);
         },
         {}},
    };
    ExpectUsageEvents(rows);
}

TEST_F(VariableListCommandsTest, EditsWithoutAStepMarkTheProjectAndLookingDoesNot) {
    // The last field says whether the project ends up marked as changed. Writing 10.000001 over 10
    // is below the 1e-5 limit for an undo step but still changes the value, so it marks; writing
    // 10 over 10 doesn't. Creating "lives" again writes 0 over its 0, so it doesn't mark either,
    // and a rename to a taken name is turned down before anything changes.
    const std::vector<DataDirtyRow> rows = {
        {"a value change too small for a step", [] { Variable_set_value(201, 1, 10.000001); }, true},
        {"a value set to what it holds", [] { Variable_set_value(201, 1, 10.0); }, false},
        {"a value change", [] { Variable_set_value(201, 1, 11.0); }, true},
        {"create", [] { Variable_create("fresh", 0); }, true},
        {"create an existing name at 0", [] { Variable_create("lives", 1); }, false},
        {"rename to a taken name", [] { Variable_set_name(201, 1, "lives"); }, false},
        {"list edit", [] { List_insert_column(601, 1, 0); }, true},
        {"list reorder",
         [this] {
             Order after = OrderOf(*ListsOf(1));
             std::swap(after.ids.front(), after.ids.back());
             std::swap(after.texts.front(), after.texts.back());
             ReorderLists(1, 0, OrderOf(*ListsOf(1)), after);
         },
         true},
        {"queries",
         [] {
             int32_t count = 0;
             Variables_free(Variable_get_all(0, &count), count);
             ListInfoList lists{};
             Lists_get(&lists, 1, 0);
             Lists_free(lists);
             List_get_entry_value(0, 0, 601, 1, 0);
         },
         false},
    };
    ExpectDirtyMarks(rows);
}

// Each case starts from the prepared world, so its numbers are those of Prepare and not what the
// case before it left. Speed is 1.0 again for the NaN case although an earlier one set it to
// 1.0001.
TEST_F(VariableListCommandsTest, VariableEdgeCases) {
    Prepare();
    root->undoManager->Clear();
    struct Case {
        const char* name;
        std::function<void()> command;
        const char* label; // null: nothing pushed
        // Runs after the undo count and label have been compared, so it may call Edit_Undo itself.
        // It can be null when the label says enough.
        std::function<void()> check;
    };
    // Lives outside the cases because the first one's command fills it by reference.
    Handle<GameObject> other;
    const std::vector<Case> cases = {
        {"two objects selected: no object database",
         [&] {
             // With two objects selected scope 3 names no single database. Create then returns 0
             // and the read gives 0.0 although the hero's charge is 7, but the usage event still
             // goes out.
             other = Square("Other", Vec2{300, 0});
             selection->Add(other);
             EXPECT_EQ(Variable_create("hp", 3), 0u);
             EXPECT_EQ(Variable_get_value(401, 3), 0.0);
             EXPECT_EQ(Events().back(), "Variable_create");
         },
         nullptr, [&] { EXPECT_FALSE(hero->GetVariables()->HasVariableNamed("hp")); }},
        {"a change below 1e-5", [] { Variable_set_value(103, 0, 1.000001); }, nullptr,
         [] { EXPECT_EQ(Variable_get_value(103, 0), 1.000001); }},
        {"a change of 1e-4", [] { Variable_set_value(103, 0, 1.0001); }, "Change Value", nullptr},
        {"NaN is refused", [] { Variable_set_value(103, 0, std::nan("")); }, nullptr,
         [] { EXPECT_EQ(Variable_get_value(103, 0), 1.0); }},
        {"infinity is refused", [] { Variable_set_value(103, 0, -INFINITY); }, nullptr,
         [] { EXPECT_EQ(Variable_get_value(103, 0), 1.0); }},
        {"the largest double is kept", [] { Variable_set_value(103, 0, 1e308); }, "Change Value",
         [] { EXPECT_EQ(Variable_get_value(103, 0), 1e308); }},
        {"a folder keeps its place in a reorder",
         [this] {
             const Order before = OrderOf(*Vars(1)); // gold, Stats, Stats/xp, lives
             Order after = before;
             std::swap(after.ids[0], after.ids[3]);
             std::swap(after.texts[0], after.texts[3]);
             Reorder(1, before, after);
         },
         "Change variables",
         [this] {
             // Only gold and lives trade places; the folder row keeps index 1 and its text, and
             // Stats/xp stays below it.
             const Order now = OrderOf(*Vars(1));
             EXPECT_EQ(now.ids, (std::vector<uint64_t>{203, 0, 202, 201}));
             EXPECT_EQ(now.texts, (std::vector<std::string>{"lives", "Stats", "Stats/xp", "gold"}));
         }},
        {"a reorder that deletes one",
         [this] { Reorder(1, OrderOf(*Vars(1)), Without(OrderOf(*Vars(1)), 202)); }, "Delete variable",
         [this] {
             // Undo has to bring back the place in the order, the name and the value together. The
             // next case leaves out two ids, which is refused whole: one reorder may delete one
             // variable at most.
             EXPECT_FALSE(Vars(1)->HasVariable(202));
             Edit_Undo();
             EXPECT_EQ(OrderOf(*Vars(1)).ids, (std::vector<uint64_t>{201, 0, 202, 203}));
             EXPECT_STREQ(Vars(1)->GetName(202), "Stats/xp");
             EXPECT_EQ(Vars(1)->GetValue(202), 3.0);
         }},
        {"a reorder that deletes two",
         [this] { Reorder(1, OrderOf(*Vars(1)), Without(Without(OrderOf(*Vars(1)), 202), 203)); }, nullptr,
         [this] { EXPECT_EQ(OrderOf(*Vars(1)).ids, (std::vector<uint64_t>{201, 0, 202, 203})); }},
        {"an undone removal returns to its row",
         [] { Variable_remove(202, 1); }, "Delete Variable",
         [this] {
             Edit_Undo();
             EXPECT_EQ(OrderOf(*Vars(1)).ids, (std::vector<uint64_t>{201, 0, 202, 203}));
             EXPECT_EQ(Vars(1)->GetValue(202), 3.0);
         }},
        {"create an existing name at 5",
         [] { EXPECT_EQ(Variable_create("hp", 0), 101u); }, "Change Value",
         [this] {
             // Creating the taken name hp returns the id 101 it already has and sets its 5 to 0.
             // The step is a change of value, not a creation, so undoing it restores 5 and must
             // not remove the variable.
             EXPECT_EQ(Vars(0)->GetValue(101), 0.0);
             Edit_Undo();
             EXPECT_EQ(Vars(0)->GetValue(101), 5.0);
             EXPECT_TRUE(Vars(0)->HasVariable(101));
         }},
        {"a rename to a taken name", [] { Variable_set_name(101, 0, "speed"); }, nullptr,
         [this] { EXPECT_STREQ(Vars(0)->GetName(101), "hp"); }},
        {"an unknown scope", [] { Variable_set_value(101, 7, 9.0); }, nullptr,
         [this] { EXPECT_EQ(Vars(0)->GetValue(101), 5.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        c.command();
        // A label means exactly one step, so a command that pushed a second one would fail here
        // too. Without a label the undo list must stay empty.
        if (c.label) {
            EXPECT_EQ(root->undoManager->GetCheckpointCount(), 1);
            EXPECT_STREQ(UndoName(), c.label);
        } else {
            EXPECT_EQ(root->undoManager->GetCheckpointCount(), 0);
        }
        if (c.check) c.check();
    }
}

TEST_F(VariableListCommandsTest, ABrokenOrderIsRefusedAndTheFileKeepsEveryVariable) {
    struct Case {
        const char* name;
        // Gets both orders and may break either one, so the same cases serve variables and lists,
        // whose orders have four and three rows.
        std::function<void(Order& before, Order& after)> edit;
    };
    // For the scene's variables the first case gives {101, 0, 102, 101}, which has the right
    // length but lacks 103, so comparing counts wouldn't catch it. The fourth swaps ids 0 and 2 of
    // the old order to {102, 0, 101, 103}: the same set, but not the order the database holds.
    // Index 2 is also the last row of the list orders. Clearing the new ids is the mark for a
    // count of -1.
    const std::vector<Case> cases = {
        {"one entry twice", [](Order&, Order& after) { after.ids.back() = after.ids.front(); }},
        {"an unknown id", [](Order&, Order& after) { after.ids[0] = 999; }},
        {"a stale old order",
         [](Order& before, Order&) {
             before.ids.pop_back();
             before.texts.pop_back();
         }},
        {"an old order in another order", [](Order& before, Order&) { std::swap(before.ids[0], before.ids[2]); }},
        {"a negative count", [](Order&, Order& after) { after.ids.clear(); }},
    };
    for (int32_t scope : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " scope " + std::to_string(scope));
            Fresh();
            // Taken before the command, as the bytes the file must still have after it.
            const std::string file = scope == 0 ? SceneBytes() : ProjectBytes();
            Order before = OrderOf(*Vars(scope)), after = before;
            c.edit(before, after);
            LogCapture log;
            // Taken after the edit, because a case may have removed texts and older pointers would
            // dangle.
            const std::vector<const char*> a = before.Names(), b = after.Names();
            // Calls the command itself and not through Reorder, since Count() can't give the -1
            // that the last case needs.
            Variable_reorder(scope, before.ids.data(), a.data(), before.Count(), after.ids.data(), b.data(),
                             after.ids.empty() ? -1 : after.Count());
            EXPECT_EQ(LogCapture::Texts().size(), 1u);
            EXPECT_TRUE(LogCapture::Contains("Variable_reorder"));
            LogCapture::Texts().clear();
            // Comparing inside EXPECT_TRUE keeps a failure from printing two whole files.
            EXPECT_TRUE((scope == 0 ? SceneBytes() : ProjectBytes()) == file);
            EXPECT_EQ(root->undoManager->GetCheckpointCount(), 0);
            // The check for an empty list comes first because back() needs at least one element.
            EXPECT_TRUE(Events().empty() || Events().back() != "Variable_reorder");

            // Starts over with a new world, so the list part doesn't depend on what the variable
            // part did.
            Fresh();
            Order lists = OrderOf(*ListsOf(scope)), newLists = lists;
            c.edit(lists, newLists);
            const std::vector<const char*> la = lists.Names(), lb = newLists.Names();
            List_reorder(scope, 0, lists.ids.data(), la.data(), lists.Count(), newLists.ids.data(), lb.data(),
                         newLists.ids.empty() ? -1 : newLists.Count());
            EXPECT_EQ(OrderOf(*ListsOf(scope)).ids, (std::vector<uint64_t>{uint64_t(scope ? 601 : 501), 0, uint64_t(scope ? 602 : 502)}));
        }
    }
    // Null arrays with a count.
    Fresh();
    // The counts 4 and 3 are the real lengths of the project's two orders, so the null arrays
    // can't be turned away for a wrong length.
    Variable_reorder(1, nullptr, nullptr, 4, nullptr, nullptr, 4);
    List_reorder(1, 0, nullptr, nullptr, 3, nullptr, nullptr, 3);
    EXPECT_EQ(root->undoManager->GetCheckpointCount(), 0);
}

TEST_F(VariableListCommandsTest, AnObjectsVariableUndoFollowsTheObjectNotTheSelection) {
    Prepare();
    root->undoManager->Clear();
    Handle<GameObject> other = Square("Other", Vec2{300, 0});
    const uint64_t hp = Variable_create("hp", 3);
    ASSERT_NE(hp, 0u);
    // From here the selection points at the wrong object, so undo and redo must find the hero by
    // what the step itself stored. The redo must also create the variable under its old id.
    selection->Select(other);
    Edit_Undo();
    EXPECT_FALSE(hero->GetVariables()->HasVariable(hp));
    EXPECT_FALSE(other->GetVariables()->HasVariableNamed("hp"));
    Edit_Redo();
    EXPECT_TRUE(hero->GetVariables()->HasVariable(hp));
    EXPECT_FALSE(other->GetVariables()->HasVariableNamed("hp"));

    // Once the object left the scene its steps do nothing.
    Variable_set_value(401, 3, 1.0); // "other" is selected now: no database
    // Scope 3 goes by the selection, so only with the hero selected again does the call reach 401
    // and take it from 7 to 1.
    selection->Select(hero);
    Variable_set_value(401, 3, 1.0);
    scene->RemoveObject(hero);
    Edit_Undo();
    // Undoing would put 7 back if the step still acted on the removed object. The fixture's handle
    // keeps the hero reachable, so its value can still be read.
    EXPECT_EQ(hero->GetVariables()->GetValue(401), 1.0);
}

TEST_F(VariableListCommandsTest, ListingsPutTheObjectFirstAndFoldersWhereTheyStand) {
    Prepare();
    // A folder without a name lists nothing.
    const uint64_t ids[] = {101, 0, 0, 102, 103};
    const char* names[] = {nullptr, "Stats", "", nullptr, nullptr};
    // Replaces the order from Prepare with one that has a second, nameless folder right after
    // Stats.
    scene->GetVariables()->SetOrder(ids, names, 5);
    struct Row {
        std::string name;
        uint64_t id;
        uint64_t owner;
        int32_t scope;
        // Lets EXPECT_EQ compare a whole row at once.
        bool operator==(const Row&) const = default;
    };
    // Copies the names into strings before the records are freed, as the rows are compared
    // afterwards. upTo limits only what is copied; Variables_free still gets the full count of the
    // listing.
    auto rows = [](VariableRecord* records, int32_t count, int32_t upTo) {
        std::vector<Row> out;
        for (int32_t i = 0; i < count && i < upTo; ++i)
            out.push_back({records[i].name, records[i].id, records[i].ownerId, records[i].scope});
        Variables_free(records, count);
        return out;
    };
    int32_t count = 0;
    VariableRecord* all = Variable_get_all_with_folders(uint64_t(hero.GetId()), &count);
    const std::vector<Row> firstRows = rows(all, count, 16);
    const uint64_t owner = hero->GetUniqueId();
    // The nine built-ins come first, then the object's own.
    ASSERT_EQ(firstRows.size(), 16u);
    EXPECT_EQ(firstRows[9], (Row{"charge", 401, owner, 3}));
    EXPECT_EQ(firstRows[10], (Row{"ammo", 402, owner, 3}));
    EXPECT_EQ(firstRows[11], (Row{"hp", 101, 0, 0}));
    EXPECT_EQ(firstRows[12], (Row{"Stats", 0, 0, 0}));
    EXPECT_EQ(firstRows[13], (Row{"Stats/mana", 102, 0, 0}));
    // Row 15 also shows that the nameless folder is skipped: after charge and ammo at 9 and 10 the
    // scene takes 11 to 14, and one more folder row would push gold to 16.
    EXPECT_EQ(firstRows[15], (Row{"gold", 201, 0, 1}));

    // Without an object: scene, project, system; no folder rows at all.
    VariableRecord* plain = Variable_get_all(0, &count);
    std::vector<Row> listed = rows(plain, count, count);
    std::vector<std::string> order;
    for (const Row& r : listed) {
        // Folders are the rows with id 0, so this is the check that Variable_get_all leaves them
        // out.
        EXPECT_NE(r.id, 0u);
        order.push_back(r.name);
    }
    // Stops the test when there are too few rows, since begin() + 6 would otherwise run past the
    // end.
    ASSERT_GE(order.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 6),
              (std::vector<std::string>{"hp", "Stats/mana", "speed", "gold", "Stats/xp", "lives"}));
    EXPECT_EQ(listed.back().scope, 2);
    EXPECT_EQ(listed.back().name, "wind");
}

// Each row's values, constants as they read.
Rows ValuesOf(uint64_t id, int32_t scope) {
    // Reads through the list commands with object 0, so it serves the scene and project scopes but
    // not an object's lists. Rows keep their own lengths, and an entry that stands for a variable
    // gives that variable's present value.
    Rows out;
    for (int32_t r = 0; r < List_get_row_count(id, scope, 0); ++r) {
        out.emplace_back();
        for (int32_t c = 0; c < List_get_row_length(r, id, scope, 0); ++c)
            out.back().push_back(List_get_entry_value(r, c, id, scope, 0));
    }
    return out;
}

TEST_F(VariableListCommandsTest, ListEdgeCases) {
    struct Case {
        const char* name;
        Rows rows; // of the project list 601 before the command
        std::function<void()> command;
        Rows expected;
        // True for each edit that got as far as an existing list, even when a bad row or position
        // then left it unchanged. False when the value isn't finite, the name is null, or the list
        // or its database doesn't exist.
        bool pushed;
    };
    const Rows abc = {{1}, {2}, {3}};
    // Positions for a move are gaps counted before the row is taken out. With the rows 1, 2, 3,
    // moving 0 to 2 gives 2, 1, 3; moving 0 to 3, the last gap, gives 2, 3, 1; and 4 is past the
    // end and changes nothing. A new row is as wide as the widest one, and a new column adds a 0
    // to the end of each row without evening them out.
    const std::vector<Case> cases = {
        {"append a row as wide as the widest", {{1}, {1, 2, 3}, {1, 2}},
         [] {
             // The column count is the length of the longest row, here the middle one, and the
             // appended row takes its width from it: 7, 0, 0.
             EXPECT_EQ(List_get_column_count(601, 1, 0), 3);
             List_insert_row(-1, 601, 1, 0, 7);
         },
         {{1}, {1, 2, 3}, {1, 2}, {7, 0, 0}}, true},
        {"insert a column", {{1}, {1, 2, 3}, {1, 2}, {7, 0, 0}}, [] { List_insert_column(601, 1, 0); },
         {{1, 0}, {1, 2, 3, 0}, {1, 2, 0}, {7, 0, 0, 0}}, true},
        {"insert a row at the top", {{1, 2}}, [] { List_insert_row(0, 601, 1, 0, 5); }, {{5, 0}, {1, 2}}, true},
        {"insert a row past the end", abc, [] { List_insert_row(4, 601, 1, 0, 5); }, abc, true},
        {"insert a row at -2", abc, [] { List_insert_row(-2, 601, 1, 0, 5); }, abc, true},
        {"move 0 to 2", abc, [] { List_move_row(0, 2, 601, 1, 0); }, {{2}, {1}, {3}}, true},
        {"move 2 to 0", abc, [] { List_move_row(2, 0, 601, 1, 0); }, {{3}, {1}, {2}}, true},
        {"move 0 to the end", abc, [] { List_move_row(0, 3, 601, 1, 0); }, {{2}, {3}, {1}}, true},
        {"move past the end", abc, [] { List_move_row(0, 4, 601, 1, 0); }, abc, true},
        {"remove a row's only entry", abc, [] { List_remove_entry(1, 0, 601, 1, 0); }, {{1}, {3}}, true},
        {"set column 5 of a row of 2", {{1, 2}}, [] { List_set_entry_value(0, 5, 601, 1, 0, 9); },
         {{1, 2, 0, 0, 0, 9}}, true},
        {"set a bad row", {{1, 2}}, [] { List_set_entry_value(3, 0, 601, 1, 0, 9); }, {{1, 2}}, true},
        {"infinity is refused", {{1}}, [] { List_set_entry_value(0, 0, 601, 1, 0, INFINITY); }, {{1}}, false},
        {"NaN is refused", {{1}}, [] { List_set_entry_value(0, 0, 601, 1, 0, std::nan("")); }, {{1}}, false},
        {"a row of NaN is refused", {{1}}, [] { List_insert_row(-1, 601, 1, 0, std::nan("")); }, {{1}}, false},
        {"sort ascending", {{2}, {3}, {1}}, [] { List_sort_rows(1, 601, 1, 0); }, {{1}, {2}, {3}}, true},
        {"sort descending", {{2}, {3}, {1}}, [] { List_sort_rows(-1, 601, 1, 0); }, {{3}, {2}, {1}}, true},
        {"sort by direction 2", {{2}, {3}, {1}}, [] { List_sort_rows(2, 601, 1, 0); }, {{2}, {3}, {1}}, true},
        {"an edit of a list the database lacks records nothing", abc, [] { List_insert_column(999, 1, 0); }, abc,
         false},
        {"a scope without lists", abc,
         [] {
             // Scope 2 holds variables but no lists, so create has no id to give and returns 0.
             EXPECT_EQ(List_create("x", 2, 0), 0u);
             List_insert_column(601, 2, 0);
         },
         abc, false},
        {"a null name", abc, [] { List_set_name(nullptr, 601, 1, 0); }, abc, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        // Fills the list directly, so the undo count after the command is the command's own.
        Fill(*root->project->lists, 601, "First", c.rows);
        c.command();
        EXPECT_EQ(ValuesOf(601, 1), c.expected);
        EXPECT_EQ(root->undoManager->GetCheckpointCount(), c.pushed ? 1 : 0);
    }
}

TEST_F(VariableListCommandsTest, FoldersCountAsRowsButAreNoLists) {
    Prepare();
    // Project lists: First, folder Group, Second.
    EXPECT_EQ(List_get_count(1, 0), 3);
    EXPECT_EQ(List_get_list_count(1, 0), 2);
    EXPECT_EQ(List_get_id(0, 1, 0), 601u);
    // A folder gives the same 0 as an index past either end, so 0 alone doesn't tell a caller
    // which of the two it met.
    EXPECT_EQ(List_get_id(1, 1, 0), 0u);
    EXPECT_EQ(List_get_id(2, 1, 0), 602u);
    EXPECT_EQ(List_get_id(3, 1, 0), 0u);
    EXPECT_EQ(List_get_id(-1, 1, 0), 0u);
    EXPECT_EQ(List_get_count(2, 0), 0);
    EXPECT_EQ(List_get_count(3, uint64_t(-1)), 0);

    ListInfoList lists{};
    Lists_get(&lists, 1, 0);
    ASSERT_EQ(lists.count, 3);
    EXPECT_STREQ(lists.rows[0].name, "First");
    EXPECT_STREQ(lists.rows[1].name, "Group");
    EXPECT_EQ(lists.rows[1].id, 0u);
    EXPECT_EQ(lists.scope, 1);
    Lists_free(lists);
    Lists_get(&lists, 2, 0);
    EXPECT_EQ(lists.count, 0);
    // An empty listing still has a rows pointer and is freed like any other.
    EXPECT_NE(lists.rows, nullptr);
    Lists_free(lists);

    // An undone removal returns to its row, before the folder.
    List_remove(601, 1, 0);
    // Undoing restores both the place before the folder and the content: 601 is back at row 0 with
    // its eight rows.
    Edit_Undo();
    EXPECT_EQ(OrderOf(*root->project->lists).ids, (std::vector<uint64_t>{601, 0, 602}));
    EXPECT_EQ(ValuesOf(601, 1).size(), 8u);
}

TEST_F(VariableListCommandsTest, AnEntryNamesItsVariableWhileItExists) {
    Prepare();
    // The name passed in isn't stored: the entry is kept by id and owner, and reading it back
    // gives the variable's own name, charge. The next call leaves the name null with the same
    // effect.
    List_set_entry(0, 0, 701, 3, Hero(), {"ignored", 401, hero->GetUniqueId()});
    List_set_entry(0, 1, 601, 1, 0, {nullptr, 202, 0});
    ListEntryInfo info{};
    List_get_entry(&info, 0, 0, 701, 3, Hero());
    EXPECT_STREQ(info.variableName, "charge");
    EXPECT_EQ(info.variableId, 401u);
    EXPECT_EQ(info.owner, hero->GetUniqueId());
    EXPECT_TRUE(List_entry_is_variable(0, 0, 701, 3, Hero()));
    EXPECT_EQ(List_get_entry_value(0, 0, 701, 3, Hero()), 7.0);
    List_get_entry(&info, 0, 1, 601, 1, 0);
    EXPECT_STREQ(info.variableName, "Stats/xp");
    EXPECT_EQ(info.owner, 0u);

    // Removed in the database itself, without a command. The entry then has no name to show, but
    // it keeps the id 401 it refers to.
    hero->GetVariables()->Remove(401);
    List_get_entry(&info, 0, 0, 701, 3, Hero());
    EXPECT_EQ(info.variableName, nullptr);
    EXPECT_EQ(info.variableId, 401u);

    // A constant, and no database: the record stays as it was.
    List_get_entry(&info, 1, 0, 601, 1, 0);
    EXPECT_EQ(info.variableName, nullptr);
    EXPECT_EQ(info.variableId, 0u);
    // Filled with values no lookup would give, so the checks after the call can tell an untouched
    // record from one that was cleared.
    info = {"kept", 5, 6};
    List_get_entry(&info, 0, 0, 601, 2, 0);
    EXPECT_STREQ(info.variableName, "kept");
    EXPECT_EQ(info.variableId, 5u);
}

TEST_F(VariableListCommandsTest, AnImportedListFollowsItsFile) {
    Prepare();
    root->undoManager->Clear();
    // Clears the mark left by the setup, so the dirty check further down can only pass because of
    // the import.
    Project_mark_saved();
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    const std::string folder = ::testing::TempDir() + "list_import_project_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
    // Binary mode writes the line ends as given. The stream is a temporary that closes at the end
    // of the statement, so the whole text is on disk before anything reads it.
    auto write = [&](const char* name, const char* text) { std::ofstream(folder + name, std::ios::binary) << text; };
    write("prices.csv", "1,2\nhp,3\n");
    root->assetDatabase->SetBaseFolder(folder.c_str());

    List_import("prices.csv", "Prices", 0, 0, true);
    ASSERT_EQ(List_get_count(0, 0), 4);
    // The scene already has three rows, First, Group and Second, so the imported list is the
    // fourth, at index 3.
    const uint64_t id = List_get_id(3, 0, 0);
    EXPECT_STREQ(List_get_name(id, 0, 0), "Prices");
    // The text hp in the file matches the scene variable of that name and so reads as its value,
    // 5.
    EXPECT_EQ(ValuesOf(id, 0), (Rows{{1, 2}, {5, 3}}));
    EXPECT_TRUE(List_is_linked(id, 0, 0));
    // An import changes the project without leaving an undo step.
    EXPECT_EQ(root->undoManager->GetCheckpointCount(), 0);
    EXPECT_TRUE(Project_is_dirty());

    write("prices.csv", "4\n");
    root->assetDatabase->Reload("prices.csv");
    // The rows are compared only after the pending events have been handled, following the reload.
    root->eventManager->ProcessEvents();
    EXPECT_EQ(ValuesOf(id, 0), (Rows{{4}}));

    // Names that leave the project, or that no file answers, make no list.
    LogCapture log;
    // The cast gives the null the same type as the other two names; with a bare nullptr the loop's
    // list would have no single element type.
    for (const char* name : {"../x.csv", "missing.csv", static_cast<const char*>(nullptr)}) {
        List_import(name, "Nope", 0, 0, false);
        EXPECT_EQ(List_get_count(0, 0), 4) << (name ? name : "null");
    }
    EXPECT_TRUE(LogCapture::Contains("List_import"));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace PL::test

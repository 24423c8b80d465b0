// The action editor's commands over a door's click sequence: each change is
// one undo step whose undo and redo give back the saved bytes, the editor's
// lists are not changed while a game runs, and moves never let a sequence
// hold itself.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "StageWorld.h"
#include "editor/core/ActionCommands.h"
#include "engine/actions/ActionLibraryComponent.h"
#include "engine/actions/AnimateAction.h"
#include "engine/actions/CheckVariableAction.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/actions/RepeatAction.h"
#include "engine/actions/WaitAction.h"
#include "editor/core/InspectorCommands.h"
#include "engine/core/Archive.h"
#include "engine/scene/FrameAnimationComponent.h"
#include "engine/scene/PathComponent.h"
#include "support/ArchiveDump.h"
#include "support/LogCapture.h"

namespace PL::test {
namespace {

// Builds a door whose click and drag lists hold Wait and Repeat actions, then drives the editor's
// commands by sequence id and index. The scene is compared as written archives, and the undo
// steps, labels, saved state, alerts and usage events are checked beside it. Cases come as tables
// of lambdas, and several tests call TearDown and SetUp before each row so that no row sees the
// changes of the one before. Field edits take one path: get the view of a sequence, set a value
// and its changed flag, and hand the view back with the same sequence's id.
constexpr uint32_t kWait = WaitAction::kTypeCode;
constexpr uint32_t kRepeat = RepeatAction::kTypeCode;

// Public: the table rows below reach the fixture's sequences.
class ActionCommandsTest : public StageWorld {
public:
    // Builds the lists directly on the sequences, not through the commands under test. The indexes
    // used throughout follow from the order here: in main, 0 is Wait 1, 1 is the Repeat and 2 is
    // Wait 3.
    void SetUp() override {
        StageWorld::SetUp();
        door = Square("Door", Vec2{0, 0});
        Handle<ClickableComponent> click = door->AddComponent<ClickableComponent>();
        // On click: Wait 1, Repeat (holding Wait 7), Wait 3. On drag start: Wait 4.
        main = click->actions;
        other = click->dragStart;
        Wait(main, 1.0f);
        // AddAction returns a plain action, and the tests need the Repeat itself to reach its
        // child sequence.
        repeat = Handle<RepeatAction>(dynamic_cast<RepeatAction*>(main->AddAction(kRepeat).Get()));
        Wait(main, 3.0f);
        Wait(repeat->child, 7.0f);
        Wait(other, 4.0f);
        // These two calls come last, so that each test starts with no undo steps and a project
        // that counts as saved. Steps() and Project_is_dirty() then report just what the test did.
        root->undoManager->Clear();
        Project_mark_saved();
    }
    // Lets go of the fixture's handles before the world they belong to is taken down. Tests also
    // call this between rows, so it must leave the fixture ready for another SetUp.
    void TearDown() override {
        repeat.Reset();
        main.Reset();
        other.Reset();
        door.Reset();
        StageWorld::TearDown();
    }

    // Appends straight to the sequence without an editor command. Callers that need a clean start
    // clear the undo list afterwards.
    static Handle<Action> Wait(const Handle<ActionSequence>& sequence, float seconds) {
        Handle<Action> wait = sequence->AddAction(kWait);
        dynamic_cast<WaitAction*>(wait.Get())->seconds = ValueField::Constant(seconds);
        return wait;
    }
    // The commands take plain numbers for sequences. The tests use uint64_t(-1) as the id of no
    // sequence.
    static uint64_t Id(const Handle<ActionSequence>& sequence) { return uint64_t(sequence.GetId()); }
    // The sequence as summaries: "Wait 1 seconds", "Repeat 1 times...", ...
    static std::vector<std::string> Summary(const Handle<ActionSequence>& sequence) {
        std::vector<std::string> lines;
        for (int32_t i = 0; i < sequence->GetActionCount(); ++i) {
            Handle<StringObject> text = sequence->GetAction(i)->Describe();
            // An action without a description still gets an empty line, so a line's position
            // equals the action's index.
            lines.push_back(text.IsValid() ? text->CStr() : "");
        }
        return lines;
    }
    // Writes the whole scene rather than one list, so a change that strays into another sequence
    // shows up in the comparison as well.
    Handle<Archive> Bytes() const { return scene->Write(false); }
    int32_t Steps() const { return root->undoManager->GetCheckpointCount(); }
    // UndoName() gives null when there is nothing to undo, and a std::string cannot be built from
    // null. "(none)" stands for that state in the checks.
    std::string Label() const { return UndoName() ? UndoName() : "(none)"; }

    Handle<GameObject> door;
    Handle<ActionSequence> main;
    Handle<ActionSequence> other;
    Handle<RepeatAction> repeat;
};

// Sets the Wait at the index to the seconds through the view, flagged.
void EditWait(uint64_t sequenceId, int32_t index, float seconds) {
    ActionFieldSet* view = Action_get_fields(sequenceId);
    // A failed ASSERT leaves this helper only, and the calling test goes on.
    ASSERT_NE(view, nullptr);
    // The first index is the action's place in the sequence, the second the field within that
    // action. A Wait's field 0 is its seconds.
    view->fields[index][0].value.f = seconds;
    // The flag is what makes the edit an undo step. Without it the value is still applied, but
    // nothing is recorded.
    view->fields[index][0].changed = 1;
    Action_set_fields(view, sequenceId);
}

// One change and the undo label it must leave. The command gets the fixture as an argument and
// looks up the ids when it runs, because the sequences are built anew for each row and earlier ids
// would be out of date.
struct ChangeRow {
    const char* label;
    std::function<void(ActionCommandsTest&)> command;
    // Whether the change needs the editor's clipboard (nothing in play).
    bool needsEditor = false;
};

// Shared by two tests: one expects each row to make exactly one undo step, the other expects the
// same rows to change nothing while a game runs.
std::vector<ChangeRow> ChangeRows() {
    using T = ActionCommandsTest;
    // A destination index may equal the count, which means the end of the list: moving 0 to 3 in
    // the three actions of main puts Wait 1 last. The label names the class of the action that is
    // moved, removed or copied.
    return {
        {"Add Wait Action", [](T& t) { Action_add(kWait, T::Id(t.main)); }},
        {"Add Repeat Action", [](T& t) { Action_add(kRepeat, T::Id(t.other)); }},
        {"Move Wait Action", [](T& t) { Action_move(0, 1, T::Id(t.main)); }},
        {"Move Wait Action", [](T& t) { Action_move(0, 3, T::Id(t.main)); }},
        {"Move Wait Action", [](T& t) { Action_move(2, 0, T::Id(t.main)); }},
        {"Remove Repeat Action", [](T& t) { Action_delete(1, T::Id(t.main)); }},
        {"Move Wait Action", [](T& t) { Action_move_to_another_sequence(T::Id(t.main), 2, T::Id(t.other), 0); }},
        {"Move Wait Action", [](T& t) { Action_move_to_another_sequence(T::Id(t.main), 0, T::Id(t.other), 1); }},
        {"Move Wait Action",
         [](T& t) { Action_move_to_another_sequence(T::Id(t.main), 0, T::Id(t.repeat->child), 1); }},
        {"Move Wait Action",
         [](T& t) { Action_move_to_another_sequence(T::Id(t.repeat->child), 0, T::Id(t.other), 0); }},
        {"Move Repeat Action", [](T& t) { Action_move_to_another_sequence(T::Id(t.main), 1, T::Id(t.other), 1); }},
        {"Paste Repeat Action",
         [](T& t) {
             // The copy must not take an undo step of its own, since the whole row is expected to
             // leave exactly one.
             Action_copy(1, T::Id(t.main));
             Action_paste(0, T::Id(t.other));
         },
         true},
        {"Duplicate Repeat Action", [](T& t) { Action_duplicate(1, T::Id(t.main)); }, true},
        {"Change Seconds to wait", [](T& t) { EditWait(T::Id(t.main), 2, 9.5f); }},
    };
}

TEST_F(ActionCommandsTest, EachChangeIsOneStepThatUndoesAndRedoesToTheSavedBytes) {
    for (const ChangeRow& row : ChangeRows()) {
        SCOPED_TRACE(row.label);
        // Each row needs the original lists. The pair runs in this order because gtest has already
        // called SetUp once, and its own final TearDown then finds the fixture set up again.
        TearDown();
        SetUp();
        const Handle<Archive> before = Bytes();
        row.command(*this);
        const Handle<Archive> after = Bytes();
        // Without this a command that did nothing would pass the undo and redo comparisons below.
        EXPECT_NE(ArchiveDifference(*before, *after), "") << "the command changed nothing";
        EXPECT_EQ(Steps(), 1);
        EXPECT_EQ(Label(), row.label);
        EXPECT_TRUE(Project_is_dirty());

        Edit_Undo();
        EXPECT_EQ(ArchiveDifference(*before, *Bytes()), "") << "undo";
        Edit_Redo();
        EXPECT_EQ(ArchiveDifference(*after, *Bytes()), "") << "redo";
        // Undoing again after the redo shows that the redo left a step that can still be taken
        // back.
        Edit_Undo();
        EXPECT_EQ(ArchiveDifference(*before, *Bytes()), "") << "second undo";
        EXPECT_FALSE(Project_is_dirty()) << "back at the saved state";
    }
}

// The editor's lists are left alone while a game runs: a change would take
// no undo step and no edited mark, and Stop would not bring it back.
TEST_F(ActionCommandsTest, WhileAGameRunsTheEditorsListsAreNotChanged) {
    // Uses the same table as the test above, so a row added there is also checked during play.
    for (const ChangeRow& row : ChangeRows()) {
        SCOPED_TRACE(row.label);
        TearDown();
        SetUp();
        // A step already in the list, which play must leave as it is.
        Action_add(kWait, Id(other));
        // Marks the project saved with that one step in the list, so an edited mark found later
        // can only come from the time in play.
        Project_mark_saved();
        // Compared along with the count and the label, because one step replaced by another would
        // leave the count at 1.
        const int32_t serial = Edit_get_undo_serial();
        const Handle<Archive> before = Bytes();

        // From here until UnregisterAppRoot below there is a root for play, which the commands
        // take as a running game.
        GetPlayModeAppRoot(true);
        const LogCapture log;
        row.command(*this);
        EXPECT_EQ(ArchiveDifference(*before, *Bytes()), "") << "the editor's scene changed during play";
        // Paste and duplicate need the editor's clipboard, which holds nothing in play, so they
        // may end without logging this refusal. The comparison above still covers them.
        if (!row.needsEditor) {
            EXPECT_TRUE(LogCapture::Contains("a game is running; nothing changed")) << "the refusal is logged";
        }
        // Checked while the game still runs: the copy inside the paste row must not have filled
        // the clipboard.
        EXPECT_FALSE(Action_has_clipboard());
        // Play ends before the last checks, which look at what the editor is left with: the one
        // step added beforehand, still on top and still saved.
        UnregisterAppRoot(GetPlayerPool());

        EXPECT_EQ(Steps(), 1);
        EXPECT_EQ(Label(), "Add Wait Action");
        EXPECT_EQ(Edit_get_undo_serial(), serial);
        EXPECT_FALSE(Project_is_dirty());
    }
}

// The rows with a bad id still expect their event, so a command has to send it before it checks
// its arguments. An event sent after those checks would be missing here.
TEST_F(ActionCommandsTest, UsageEventsComeFirstAndOnlyFromTheChangingCommands) {
    struct Row {
        const char* event; // null: the command sends nothing
        std::function<void()> command;
    };
    const uint64_t bad = uint64_t(-1);
    const std::vector<Row> rows = {
        {"Action_add", [=] { Action_add(kWait, bad); }},
        {"Action_move", [=] { Action_move(0, 1, bad); }},
        {"Action_move", [this] { Action_move(0, 0, Id(main)); }},
        {"Action_delete", [=] { Action_delete(0, bad); }},
        {"Action_move_to_another_sequence", [=] { Action_move_to_another_sequence(bad, 0, bad, 0); }},
        {"Action_copy", [=] { Action_copy(0, bad); }},
        {"Action_paste", [=] { Action_paste(0, bad); }},
        {"Action_duplicate", [=] { Action_duplicate(0, bad); }},
        {nullptr, [this] { Action_get_fields(Id(main)); }},
        {nullptr, [this] { EditWait(Id(main), 0, 2.0f); }},
        {nullptr, [] { Action_has_clipboard(); }},
        {nullptr,
         [] {
             ActionMenuList list{};
             Action_get_menu_list(&list);
         }},
        {nullptr, [this] { Action_get_description(0, Id(main)); }},
        {nullptr, [this] { ActionLibrary_get_sequence_names(uint64_t(door.GetId())); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.event ? row.event : "silent");
        // The fixture is not rebuilt between these rows and the events pile up, so each row is
        // measured from the count before its command.
        const size_t sent = Events().size();
        row.command();
        const std::vector<std::string> events = Events();
        if (row.event) {
            // An ASSERT, because back() on an empty list would be undefined.
            ASSERT_EQ(events.size(), sent + 1);
            EXPECT_EQ(events.back(), row.event);
        } else {
            EXPECT_EQ(events.size(), sent);
        }
    }
}

// Each row states whether the project counts as edited after the command. Commands that are
// refused belong with the queries: they must leave the saved state alone.
TEST_F(ActionCommandsTest, ChangesLeaveTheProjectUnsavedAndQueriesDoNot) {
    struct Row {
        const char* name;
        std::function<void()> command;
        bool dirty;
    };
    const std::vector<Row> rows = {
        {"add", [this] { Action_add(kWait, Id(main)); }, true},
        {"move", [this] { Action_move(0, 2, Id(main)); }, true},
        {"delete", [this] { Action_delete(0, Id(main)); }, true},
        {"move to another", [this] { Action_move_to_another_sequence(Id(main), 0, Id(other), 0); }, true},
        {"duplicate", [this] { Action_duplicate(0, Id(main)); }, true},
        {"fields with a flag", [this] { EditWait(Id(main), 0, 2.0f); }, true},
        // The pane's wait toggle edits a value without a changed flag.
        {"fields without a flag",
         [this] {
             ActionFieldSet* view = Action_get_fields(Id(main));
             view->fields[0][0].value.f = 6.0f;
             // Handed back without a flag, the value still reaches the action. The project must
             // therefore count as edited although there is no undo step for it.
             Action_set_fields(view, Id(main));
         },
         true},
        {"copy", [this] { Action_copy(0, Id(main)); }, false},
        {"queries",
         [this] {
             ActionMenuList list{};
             Action_get_menu_list(&list);
             Action_get_fields(Id(main));
             Action_get_description(0, Id(main));
             Action_has_clipboard();
             ActionLibrary_get_sequence_names(uint64_t(door.GetId()));
         },
         false},
        {"refused move", [this] { Action_move(0, 4, Id(main)); }, false},
        {"paste with an empty clipboard", [this] { Action_paste(0, Id(main)); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        // If the project were already edited at this point, the rows that expect an edited project
        // would pass without their command doing anything.
        ASSERT_FALSE(Project_is_dirty());
        row.command();
        EXPECT_EQ(Project_is_dirty(), row.dirty);
    }
}

// The action editor's edge cases, each on a fresh door.
TEST_F(ActionCommandsTest, EdgeCases) {
    struct Row {
        const char* name;
        std::function<void()> check;
    };
    const std::vector<Row> rows = {
        {"Add Wait to an empty sequence, and a code without a class",
         [this] {
             // SetUp puts nothing into the drag end list, so the first action added there must
             // give a count of 1.
             Handle<ActionSequence> empty = door->GetComponent<ClickableComponent>()->dragEnd;
             ActionFieldSet* view = Action_add(kWait, Id(empty));
             ASSERT_NE(view, nullptr);
             EXPECT_EQ(view->count, 1);
             EXPECT_STREQ(view->classes[0]->descriptor->displayName, "Wait");
             EXPECT_EQ(Label(), "Add Wait Action");
             Edit_Undo();
             EXPECT_EQ(empty->GetActionCount(), 0);

             // A code without a class adds nothing and records nothing.
             view = Action_add(FourCC("NONE"), Id(empty));
             // An unknown class code still returns the view of the sequence, here with no actions.
             // An unknown sequence id, tried last, returns null.
             ASSERT_NE(view, nullptr);
             EXPECT_EQ(view->count, 0);
             EXPECT_EQ(Label(), "(none)");
             EXPECT_EQ(Action_add(kWait, uint64_t(-1)), nullptr);
         }},
        {"moves out of range or in place are refused",
         [this] {
             const std::vector<std::string> start = Summary(main);
             struct Move {
                 int32_t from, to;
             };
             // Same place, from past the end, to past the end, negatives, and the
             // last action "moved" to the end.
             for (const Move& move : std::vector<Move>{{0, 0}, {3, 0}, {0, 4}, {-1, 0}, {0, -1}, {2, 3}}) {
                 SCOPED_TRACE(std::to_string(move.from) + " to " + std::to_string(move.to));
                 // A refused move returns null instead of a view, and must leave both the order
                 // and the undo list as they were.
                 EXPECT_EQ(Action_move(move.from, move.to, Id(main)), nullptr);
                 EXPECT_EQ(Summary(main), start);
                 EXPECT_EQ(Steps(), 0);
             }
             EXPECT_EQ(Action_move(0, 1, uint64_t(-1)), nullptr);
         }},
        {"a move places the action and names it in the label",
         [this] {
             // Wait 1 goes from index 0 to 1 and the Repeat slides to the front: Wait 1, Repeat,
             // Wait 3 becomes Repeat, Wait 1, Wait 3.
             ActionFieldSet* view = Action_move(0, 1, Id(main));
             ASSERT_NE(view, nullptr);
             EXPECT_EQ(Summary(main),
                       (std::vector<std::string>{"Repeat 1 times...", "Wait 1 seconds", "Wait 3 seconds"}));
             EXPECT_EQ(Label(), "Move Wait Action");

             // Index 0 is the Repeat by now, and 3 is the count, so the Repeat goes to the end and
             // the label names it instead of a Wait.
             Action_move(0, 3, Id(main));
             EXPECT_EQ(Summary(main),
                       (std::vector<std::string>{"Wait 1 seconds", "Wait 3 seconds", "Repeat 1 times..."}));
             EXPECT_EQ(Label(), "Move Repeat Action");
             // Two moves made two steps, so it takes two undos to get back to the starting order.
             Edit_Undo();
             Edit_Undo();
             EXPECT_EQ(Summary(main),
                       (std::vector<std::string>{"Wait 1 seconds", "Repeat 1 times...", "Wait 3 seconds"}));
         }},
        {"delete records the action and undo puts the same object back",
         [this] {
             // Holding a handle to the action lets the test compare identity after the undo. An
             // equal copy put in its place would fail.
             const Handle<Action> removed = main->GetAction(1);
             ActionFieldSet* view = Action_delete(1, Id(main));
             ASSERT_NE(view, nullptr);
             // The returned view shows the sequence after the change: three actions less one.
             EXPECT_EQ(view->count, 2);
             EXPECT_EQ(Label(), "Remove Repeat Action");
             Edit_Undo();
             EXPECT_EQ(main->GetAction(1), removed);
             for (int32_t index : {-1, 3})
                 EXPECT_EQ(Action_delete(index, Id(main)), nullptr);
             EXPECT_EQ(main->GetActionCount(), 3);
         }},
        {"moving to another sequence moves the object itself",
         [this] {
             const Handle<Action> moved = main->GetAction(0);
             // The destination holds one action, so index 1 is its end and is allowed. Index 2,
             // tried below, is past the end and refused.
             ActionFieldSet* view = Action_move_to_another_sequence(Id(main), 0, Id(other), 1);
             ASSERT_NE(view, nullptr);
             EXPECT_EQ(view->count, 2) << "the source's view";
             EXPECT_EQ(other->GetAction(1), moved);
             EXPECT_EQ(Summary(other), (std::vector<std::string>{"Wait 4 seconds", "Wait 1 seconds"}));
             // A single undo has to restore both lists, as the removal and the insertion are one
             // step.
             Edit_Undo();
             EXPECT_EQ(main->GetAction(0), moved);
             EXPECT_EQ(other->GetActionCount(), 1);

             // Out of range on either side: nothing moves.
             EXPECT_EQ(Action_move_to_another_sequence(Id(main), 3, Id(other), 0), nullptr);
             EXPECT_EQ(Action_move_to_another_sequence(Id(main), 0, Id(other), 2), nullptr);
             EXPECT_EQ(Action_move_to_another_sequence(Id(main), 0, Id(other), -1), nullptr);
             EXPECT_EQ(Action_move_to_another_sequence(Id(main), 0, uint64_t(-1), 0), nullptr);
             EXPECT_EQ(main->GetActionCount(), 3);
             EXPECT_EQ(other->GetActionCount(), 1);
         }},
        {"clipboard: empty paste, copy, paste, duplicate before its source",
         [this] {
             // Holds only because the clipboard is empty again after each TearDown and SetUp.
             // Other rows copy too.
             EXPECT_FALSE(Action_has_clipboard());
             Action_paste(0, Id(main));
             EXPECT_EQ(main->GetActionCount(), 3) << "an empty clipboard pastes nothing";
             EXPECT_EQ(Steps(), 0);

             // main has three actions, so 3 is one past the last. A failed copy must not make the
             // clipboard count as filled.
             Action_copy(3, Id(main));
             EXPECT_FALSE(Action_has_clipboard()) << "no action at 3";
             Action_copy(2, Id(main));
             EXPECT_TRUE(Action_has_clipboard());
             for (int32_t index : {-1, 2})
                 Action_paste(index, Id(other));
             EXPECT_EQ(Summary(other), (std::vector<std::string>{"Wait 4 seconds"})) << "outside 0 .. count";
             // Pastes at the end first and then at the front, which puts Wait 4 between two copies
             // of Wait 3.
             Action_paste(1, Id(other));
             Action_paste(0, Id(other));
             EXPECT_EQ(Summary(other),
                       (std::vector<std::string>{"Wait 3 seconds", "Wait 4 seconds", "Wait 3 seconds"}));
             // Were one object pasted twice, editing either entry would change both.
             EXPECT_NE(other->GetAction(0), other->GetAction(2)) << "each paste is a new action";
             EXPECT_EQ(Label(), "Paste Wait Action");

             // The copy comes first, its source follows it.
             const Handle<Action> source = main->GetAction(2);
             Action_duplicate(2, Id(main));
             EXPECT_EQ(Summary(main), (std::vector<std::string>{"Wait 1 seconds", "Repeat 1 times...", "Wait 3 seconds",
                                                                "Wait 3 seconds"}));
             // The copy takes index 2 and pushes the source from 2 to 3.
             EXPECT_EQ(main->GetAction(3), source);
             EXPECT_NE(main->GetAction(2), source);
             EXPECT_EQ(Label(), "Duplicate Wait Action");

             // A duplicated Repeat holds its own child sequence.
             Action_duplicate(1, Id(main));
             // The copy goes in ahead of its source, so index 1 now holds the new Repeat and the
             // original has moved to 2.
             auto* copy = dynamic_cast<RepeatAction*>(main->GetAction(1).Get());
             ASSERT_NE(copy, nullptr);
             // With a shared child sequence, an edit inside one Repeat would show up in the other
             // as well.
             EXPECT_NE(copy->child, repeat->child);
             EXPECT_EQ(Summary(copy->child), Summary(repeat->child));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        row.check();
    }
}

TEST_F(ActionCommandsTest, MovesThatWouldCorruptASequenceAreRefused) {
    // The Repeat holds a Check Variable whose match sequence holds a Wait.
    Handle<Action> check = repeat->child->AddAction(CheckVariableAction::kTypeCode);
    // This gives a chain of lists: main holds the Repeat, its child holds the Check Variable at
    // index 1 after Wait 7, and the match sequence is nested inside that.
    Handle<ActionSequence> nested = dynamic_cast<CheckVariableAction*>(check.Get())->matchSequence;
    Wait(nested, 8.0f);
    // Drops whatever the building above recorded, so that Steps() must stay 0 through the refused
    // moves.
    root->undoManager->Clear();
    const Handle<Archive> before = Bytes();
    // Storing ids as plain numbers works here because the fixture is not rebuilt between these
    // rows.
    struct Row {
        const char* name;
        uint64_t source;
        int32_t index;
        uint64_t destination;
        int32_t at;
    };
    // The first two rows stay within one sequence. The other three would put an action into a list
    // it holds, directly or further down, which would cut that part off from the scene and leave
    // it holding itself.
    const std::vector<Row> rows = {
        {"within one sequence, to its end", Id(main), 0, Id(main), 3},
        {"within one sequence", Id(main), 2, Id(main), 0},
        {"a repeat into its own child", Id(main), 1, Id(repeat->child), 0},
        {"a repeat into a sequence nested in it", Id(main), 1, Id(nested), 1},
        {"a check into its own branch", Id(repeat->child), 1, Id(nested), 0},
    };
    // Static so that the hook lambda can use it without a capture. It keeps its contents between
    // runs, hence the clear.
    static std::vector<std::string> alerts;
    alerts.clear();
    SetAlertHook([](const char* message, const char*) { alerts.push_back(message); });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Action_move_to_another_sequence(row.source, row.index, row.destination, row.at), nullptr);
        EXPECT_EQ(ArchiveDifference(*before, *Bytes()), "");
        EXPECT_EQ(Steps(), 0);
    }
    SetAlertHook(nullptr);
    // The author's drops into the action's own lists are explained; the
    // pane never sends a move within one sequence here.
    EXPECT_EQ(alerts, std::vector<std::string>(3, "The action cannot be moved into a list it holds."));

    // The scene still reads back to the same bytes.
    Handle<Scene> reread = NewObject<Scene>(scene->GetPool());
    // Reading the archive into a new scene and writing it again shows that the lists still form a
    // tree that can be saved and loaded.
    reread->Read(before);
    EXPECT_EQ(ArchiveDifference(*before, *reread->Write(false)), "");
    // A Wait out of the nested branch into the top sequence is fine.
    EXPECT_NE(Action_move_to_another_sequence(Id(nested), 0, Id(main), 0), nullptr);
    EXPECT_EQ(Summary(main).front(), "Wait 8 seconds");
}

TEST_F(ActionCommandsTest, FieldsApplyOnlyFromTheSequencesOwnCurrentView) {
    // A view of another sequence: a Wait's values on the Repeat at index 1.
    ActionFieldSet* foreign = Action_get_fields(Id(repeat->child));
    Handle<Archive> before = Bytes();
    // Both sequences begin with a Wait, so a check of the action's class alone would let the
    // foreign view turn Wait 1 into 7 seconds. The refusal has to rest on which sequence the view
    // belongs to.
    Action_set_fields(foreign, Id(main));
    EXPECT_EQ(ArchiveDifference(*before, *Bytes()), "");

    // A view the sequence changed under: the Wait at 0 moved away.
    ActionFieldSet* stale = Action_get_fields(Id(main));
    // Moves the action directly on the sequence, so the view is not refreshed by a command. Its
    // entry 0 still describes the Wait, while index 0 of the sequence now holds the Repeat.
    main->MoveAction(0, 2);
    stale->fields[0][0].value.f = 5.0f;
    stale->fields[0][0].changed = 1;
    // Taken again after the move, since the move itself changed the scene. The comparison must
    // show just what the old view did.
    before = Bytes();
    Action_set_fields(stale, Id(main));
    EXPECT_EQ(ArchiveDifference(*before, *Bytes()), "");
    EXPECT_EQ(Steps(), 0);
    // A null view must simply be ignored.
    Action_set_fields(nullptr, Id(main));

    // The current view still applies.
    EditWait(Id(main), 2, 5.0f);
    EXPECT_EQ(Summary(main).back(), "Wait 5 seconds");
}

TEST_F(ActionCommandsTest, FieldEditsAreLabelledByTheirField) {
    // Flagged edit of a single field: the label uses that field's name.
    EditWait(Id(main), 0, 2.0f);
    EXPECT_EQ(Label(), "Change Seconds to wait");
    EXPECT_EQ(Summary(main)[0], "Wait 2 seconds");
    ActionFieldSet* view = Action_get_fields(Id(main));
    EXPECT_EQ(view->fields[0][0].changed, 0) << "flags are cleared";
    EXPECT_FLOAT_EQ(view->fields[0][0].value.f, 2.0f) << "the view shows the applied value";

    // Two fields of the Repeat: "Change Object".
    view->fields[1][0].value.b = 0;
    view->fields[1][0].changed = 1;
    // Field 2 of the Repeat is the number of times, as the summary below shows. Both flagged
    // fields go back in one call.
    view->fields[1][2].value.f = 4.0f;
    view->fields[1][2].changed = 1;
    Action_set_fields(view, Id(main));
    EXPECT_EQ(Label(), "Change Object");
    EXPECT_EQ(Summary(main)[1], "Repeat 4 times...");
    // One step for the Wait and one for the Repeat: two fields applied in a single call share a
    // step.
    EXPECT_EQ(Steps(), 2);

    // No flag: the values still apply, nothing is recorded.
    view = Action_get_fields(Id(main));
    view->fields[2][0].value.f = 6.0f;
    Action_set_fields(view, Id(main));
    EXPECT_EQ(Summary(main)[2], "Wait 6 seconds");
    EXPECT_EQ(Steps(), 2);

    // The first undo skips the unflagged edit to Wait 3, which has no step, and takes back both
    // Repeat fields. The second takes back the Wait.
    Edit_Undo();
    EXPECT_EQ(Summary(main)[1], "Repeat 1 times...");
    Edit_Undo();
    EXPECT_EQ(Summary(main)[0], "Wait 1 seconds");
}

TEST_F(ActionCommandsTest, MenuListIsSortedByDisplayName) {
    ActionMenuList list{};
    // The caller owns the list struct. The command fills it and returns the same pointer, or null
    // when given null.
    EXPECT_EQ(Action_get_menu_list(&list), &list);
    EXPECT_EQ(Action_get_menu_list(nullptr), nullptr);
    // The order check needs at least two entries to compare anything.
    ASSERT_GT(list.count, 1u);
    bool hasWait = false;
    for (uint64_t i = 0; i < list.count; ++i) {
        if (i > 0) {
            // Strictly less, so the same name listed twice fails as well. strcmp goes by bytes,
            // which puts capitals before small letters.
            EXPECT_LT(std::strcmp(list.names[i - 1], list.names[i]), 0) << list.names[i];
        }
        // names and codes run in parallel: the code at an index belongs to the name at that index.
        if (std::strcmp(list.names[i], "Wait") == 0) hasWait = list.codes[i] == kWait;
    }
    EXPECT_TRUE(hasWait) << "Wait with its own code";
}

TEST_F(ActionCommandsTest, DescriptionsOfActions) {
    EXPECT_STREQ(Action_get_description(0, Id(main)), "Wait 1 seconds");
    // A value with a fraction: 2.5 is shown as it is, while a whole number such as 1 appears
    // without decimals.
    dynamic_cast<WaitAction*>(main->GetAction(2).Get())->seconds = ValueField::Constant(2.5);
    EXPECT_STREQ(Action_get_description(2, Id(main)), "Wait 2.5 seconds");
    for (int32_t index : {-1, 3})
        EXPECT_EQ(Action_get_description(index, Id(main)), nullptr);
    EXPECT_EQ(Action_get_description(0, uint64_t(-1)), nullptr);
}

TEST_F(ActionCommandsTest, LibrarySequenceNamesInTheirOrder) {
    // An object without a library gives null names and a count of 0, so a caller must go by the
    // count before reading a name.
    const ActionSequenceNames none = ActionLibrary_get_sequence_names(uint64_t(door.GetId()));
    EXPECT_EQ(none.names, nullptr);
    EXPECT_EQ(none.count, 0);

    Handle<ActionLibraryComponent> library = door->AddComponent<ActionLibraryComponent>();
    // Chosen out of alphabetical order, so a sorted result would fail: the names have to come back
    // in the order they were added.
    for (const char* name : {"Open", "Close", "Knock"})
        library->AddEntry(name);
    const ActionSequenceNames names = ActionLibrary_get_sequence_names(uint64_t(door.GetId()));
    ASSERT_EQ(names.count, 3);
    EXPECT_STREQ(names.names[0], "Open");
    EXPECT_STREQ(names.names[1], "Close");
    EXPECT_STREQ(names.names[2], "Knock");

    EXPECT_EQ(ActionLibrary_get_sequence_names(uint64_t(-1)).count, 0);
}

TEST_F(ActionCommandsTest, PathPointsAreAddedAndRemovedOnPathsOnly) {
    Handle<GameObject> track = Square("Track", Vec2{30, 40});
    Handle<PathComponent> path = track->AddComponent<PathComponent>();
    const uint64_t id = uint64_t(track.GetId());
    // Kept to show at the end that none of the path commands sent a usage event.
    const size_t events = Events().size();

    // The commands address a component by the object's id and its index on that object. The path
    // was added after the object's first component, so it is at index 1.
    Path_add_point(id, 0);
    Path_add_point(id, 5);
    Path_add_point(uint64_t(-1), 1);
    EXPECT_EQ(path->GetPointCount(), 0) << "component 0 is no path, 5 none at all";

    Path_add_point(id, 1);
    // An ASSERT, because the next line reads point 0.
    ASSERT_EQ(path->GetPointCount(), 1);
    ExpectNear(path->GetPoint(0)->GetWorldPosition(), Vec2{30, 40}, 1e-3f, "the first point at the object");
    Path_add_point(id, 1);
    ASSERT_EQ(path->GetPointCount(), 2);
    // The first point is at the object, 30, 40, so the second lands at 30 + 100 = 130 with the
    // same height.
    ExpectNear(path->GetPoint(1)->GetWorldPosition(), Vec2{130, 40}, 1e-3f, "the next 100 to the right");

    Project_mark_saved();
    Path_remove_point(id, 1, 0);
    EXPECT_EQ(path->GetPointCount(), 2) << "a path keeps two points";
    // The third point follows at 230, which makes a removal possible again. The project is then
    // marked saved, so the refused removals are measured from a clean state.
    Path_add_point(id, 1);
    Project_mark_saved();
    for (int32_t point : {-1, 3})
        Path_remove_point(id, 1, point);
    EXPECT_EQ(path->GetPointCount(), 3);
    EXPECT_FALSE(Project_is_dirty()) << "a refused removal changes nothing";
    // Removing the middle point at 130 leaves those at 30 and 230, so index 1 now gives 230.
    Path_remove_point(id, 1, 1);
    EXPECT_EQ(path->GetPointCount(), 2);
    EXPECT_TRUE(Project_is_dirty());
    ExpectNear(path->GetPoint(1)->GetWorldPosition(), Vec2{230, 40}, 1e-3f);
    EXPECT_EQ(Events().size(), events) << "no usage events";
}

// A Control Animation's Clip field offers the clips of the object its target
// names where the editor knows it: (this object) is the object whose lists
// hold the action, at any depth, and (parent object) that object's parent;
// (current object) is known only in a game. A clip chosen by its name is
// that object's, and the step's undo and redo give each clip back.
TEST_F(ActionCommandsTest, AControlAnimationOffersTheClipsOfTheObjectItsListBelongsTo) {
    // Gives an object one clip for each name, each with a single frame on one shared rectangle.
    // The clips are numbered in the order of the names.
    auto addClips = [](const Handle<GameObject>& object, std::initializer_list<const char*> names) {
        Handle<FrameAnimationComponent> clips = object->AddComponent<FrameAnimationComponent>();
        const int32_t rect = clips->AddRect(FrameAnimationRect{0, 0, 0, 0, 1, 1});
        for (const char* name : names) clips->AddFrame(clips->CreateSequence(name), rect, 0.1f);
    };
    // The door gets two clips and the hand one, all with different names, so the options offered
    // show whose clips they are.
    addClips(door, {"Stand", "Walk"});
    Handle<GameObject> hand = Square("Hand", Vec2{10, 10});
    // Makes the door the hand's parent, so that (parent object) in the hand's list means the door.
    ASSERT_TRUE(hand->SetParent(door, 0));
    addClips(hand, {"Wave"});
    const Handle<ActionSequence> handList = hand->AddComponent<ClickableComponent>()->actions;
    constexpr int64_t kThis = -2, kCurrent = -3, kParent = -4; // the field's own list
    // Each case adds one action to a list, picks a target and states the clip names offered and
    // the resulting description. Actions from earlier cases stay in place, so a list used twice
    // grows.
    const struct {
        const char* name;
        Handle<ActionSequence> list;
        int64_t target;
        std::vector<std::string> clips;
        const char* described;
    } cases[] = {
        {"this object, the door's list", main, kThis, {"Stand", "Walk"}, "Play animation on Door"},
        {"this object, a list inside the door's Repeat", repeat->child, kThis, {"Stand", "Walk"}, "Play animation on Door"},
        {"this object, the hand's list", handList, kThis, {"Wave"}, "Play animation on Hand"},
        {"the parent object, the hand's list", handList, kParent, {"Stand", "Walk"}, "Play animation on Door"},
        {"the current object", main, kCurrent, {}, "Play animation on ???"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t list = Id(c.list);
        Action_add(SetAnimationFrameAction::kTypeCode, list);
        // The new action is added at the end. main holds three actions before the first case, so
        // the index is 3 there and 4 when main comes up again in the last case.
        const int32_t at = c.list->GetActionCount() - 1;
        auto* action = dynamic_cast<SetAnimationFrameAction*>(c.list->GetAction(at).Get());
        ASSERT_NE(action, nullptr);
        ActionFieldSet* view = Action_get_fields(list);
        view->fields[at][0].value.id = c.target;
        view->fields[at][0].changed = 1;
        Action_set_fields(view, list);

        // The view is fetched again because the clips offered depend on the target that was just
        // applied.
        view = Action_get_fields(list);
        const FieldDescriptor& clip = view->classes[at]->descriptor->fields[3];
        // Builds the list from a pointer and a count, so a count of 0 gives an empty list, as
        // expected for (current object).
        EXPECT_EQ(std::vector<std::string>(clip.options, clip.options + clip.optionCount), c.clips);
        EXPECT_STREQ(action->Describe()->CStr(), c.described);
        // With fewer than two clips there is no second one to pick, so choosing by name would
        // prove nothing.
        if (c.clips.size() < 2) continue;
        const int32_t before = action->clip;
        SetFieldText(view->fields[at][3], c.clips.back().c_str());
        view->fields[at][3].changed = 1;
        Action_set_fields(view, list);
        // The last name was chosen, so the stored clip must be its index: "Walk" out of "Stand"
        // and "Walk" gives 1.
        const int32_t chosen = int32_t(c.clips.size()) - 1;
        EXPECT_EQ(action->clip, chosen);
        // Undoes the choice of clip alone. Setting the target was an edit of its own before it.
        Edit_Undo();
        EXPECT_EQ(action->clip, before);
        Edit_Redo();
        EXPECT_EQ(action->clip, chosen);
    }

    // The hand's action moved into the door's list means the door from then
    // on, and nothing once no object in the scene holds it.
    Handle<Action> moved = handList->GetAction(0);
    ASSERT_TRUE(moved.IsValid());
    EXPECT_STREQ(moved->Describe()->CStr(), "Play animation on Hand");
    // The handle in moved keeps the action alive while no list holds it.
    handList->RemoveAction(0);
    // The target is not set again after the move. The description changes all the same, because
    // (this object) is worked out from the list that holds the action at that moment.
    main->InsertAction(moved, main->GetActionCount());
    EXPECT_STREQ(moved->Describe()->CStr(), "Play animation on Door");
    main->RemoveAction(main->GetActionCount() - 1);
    EXPECT_STREQ(moved->Describe()->CStr(), "Play animation on ???");
}

} // namespace
} // namespace PL::test

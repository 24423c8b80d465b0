// The action editor's table over the real editor core: every change made
// through the pane is undone and redone to the scene file's own bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "editor/core/ActionCommands.h"
#include "editor/core/Commands.h"
#include "editor/core/Editor.h"
#include "editor/core/PlayCommands.h"
#include "editor/ui/ActionEditorPane.h"
#include "editor/ui/EditorUI.h"
#include "engine/actions/ActionSequence.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/actions/RepeatAction.h"
#include "engine/actions/WaitAction.h"
#include "engine/core/AppRoot.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/UndoManager.h"
#include "CoreUiTest.h"

using namespace PL;

namespace {

// The codes serve twice: AddAction takes one to choose the type it makes, and Codes() returns them
// as the expected order of a list.
constexpr uint32_t kWait = WaitAction::kTypeCode;
constexpr uint32_t kRepeat = RepeatAction::kTypeCode;

// The pane, Action_get_fields and the row names all work with this number rather than with the
// handle.
uint64_t Id(const Handle<ActionSequence>& sequence) { return uint64_t(sequence.GetId()); }

// Public: the table rows below drive the fixture.
class ActionEditorEndToEnd : public test::CoreUiTest {
public:
    using UiDriver::CentreOf;
    using UiDriver::Click;
    using UiDriver::Frames;
    // Builds the same list for each run. The three Waits get different seconds because Codes()
    // sees types alone: two Waits that changed places would look the same there, but not in the
    // scene file's bytes.
    void SetUp() override {
        CoreUiTest::SetUp();
        Scene_new();
        object = NewObject<GameObject>(Scene()->GetPool());
        object->SetName("Button");
        Scene()->AddObject(object);
        Handle<ClickableComponent> click = object->AddComponent<ClickableComponent>();
        // On click: Wait 1, Repeat (holding Wait 7), Wait 3.
        main = click->actions;
        Wait(main, 1.0f);
        repeat = Handle<RepeatAction>(dynamic_cast<RepeatAction*>(main->AddAction(kRepeat).Get()));
        Wait(main, 3.0f);
        Wait(repeat->child, 7.0f);
        // Labels() is compared with the whole list of steps a row expects, so the history has to
        // start empty after the building above.
        root->undoManager->Clear();
        ui = std::make_unique<EditorUI>();
        pane = std::make_unique<ActionEditorPane>(Id(main), uint64_t(object.GetId()));
        // The type that "Add Action" adds, which is why the first table row expects a Wait at the
        // end.
        pane->addType = int32_t(kWait);
    }
    // The pane goes before the UI, and both go before the handles to the scene's objects they were
    // showing.
    void ReleasePanes() override {
        pane.reset();
        ui.reset();
        repeat.Reset();
        main.Reset();
        object.Reset();
    }
    // Appends a Wait with a constant time. The cast is not checked, so this relies on kWait giving
    // a WaitAction.
    static void Wait(const Handle<ActionSequence>& sequence, float seconds) {
        Handle<Action> wait = sequence->AddAction(kWait);
        dynamic_cast<WaitAction*>(wait.Get())->seconds = ValueField::Constant(seconds);
    }
    Handle<PL::Scene> Scene() const { return root->sceneManager->GetCurrentScene(); }
    // The lambda looks up the pane each time it runs, so a test may put another pane in its place
    // and go on using Body(). It must not run after pane.reset().
    std::function<void()> Body() {
        return [this] {
            pane->BeginPane(view);
            pane->UpdatePane(view);
            pane->EndPane(view);
        };
    }
    // Reads one level: a Repeat counts as one entry, whatever its child list holds.
    std::vector<uint32_t> Codes(const Handle<ActionSequence>& sequence) const {
        std::vector<uint32_t> codes;
        for (int32_t i = 0; i < sequence->GetActionCount(); ++i) codes.push_back(sequence->GetAction(i)->GetTypeCode());
        return codes;
    }
    // Opens the row's menu and picks an item by its shown name. The frames between let the menu be
    // drawn before the item is looked up. A failed ASSERT leaves this helper but not its caller,
    // so callers have to check HasFatalFailure().
    void RowMenu(int32_t row, const char* item) {
        Click(CentreOf("row#" + std::to_string(Id(main)) + "_" + std::to_string(row)), Body(), 1);
        Frames(2, Body());
        ASSERT_NE(Probe(item), nullptr) << item;
        Click(CentreOf(item), Body());
        Frames(2, Body());
    }
    // The target is a probe name, either another row's or that of the free area; the row number is
    // the one before the move.
    void DragRow(int32_t row, const std::string& onto) {
        Drag(CentreOf("row#" + std::to_string(Id(main)) + "_" + std::to_string(row)), CentreOf(onto), Body(), 8);
        Frames(2, Body());
    }
    std::string Row(int32_t row) const { return "row#" + std::to_string(Id(main)) + "_" + std::to_string(row); }

    Handle<GameObject> object;
    Handle<ActionSequence> main;
    Handle<RepeatAction> repeat;
    std::unique_ptr<ActionEditorPane> pane;
};

// Each row starts from a freshly built scene, takes the file's bytes before and after its change,
// then goes undo, redo, undo and compares the bytes at each stop.
TEST_F(ActionEditorEndToEnd, EachTableChangeUndoesAndRedoesToTheSceneFilesBytes) {
    using T = ActionEditorEndToEnd;
    struct Row {
        const char* what;
        // Takes the fixture as an argument because the loop rebuilds it for each row: the pane and
        // handles must be looked up when the change runs, not when the table is made.
        std::function<void(T&)> change;
        std::vector<std::string> labels; // the steps it records, oldest first
        // Types in the main list after the change; what happens to the child list is checked
        // inside the change itself or by the bytes.
        std::vector<uint32_t> mainAfter;
    };
    const Row rows[] = {
        {"Add Action, with a child list selected",
         [](T& t) {
             // The selection points into the Repeat's list, yet the new Wait must go to the list
             // the pane was opened on: main grows from 3 to 4 and the child keeps its 1.
             t.pane->selectedList = Id(t.repeat->child);
             t.pane->selectedIndex = 0;
             t.Click(t.CentreOf("Add Action"), t.Body());
             t.Frames(2, t.Body());
             EXPECT_EQ(t.repeat->child->GetActionCount(), 1) << "the child list is left alone";
         },
         {"Add Wait Action"},
         {kWait, kRepeat, kWait, kWait}},
        {"a field edit",
         [](T& t) {
             ActionFieldSet* view = Action_get_fields(Id(t.main));
             ASSERT_NE(view, nullptr);
             // Row 2, first field: the last Wait's seconds go from 3 to 9.5. The field carries its
             // own changed mark, and fieldsChanged below reports that the table has some.
             view->fields[2][0].value.f = 9.5f;
             view->fields[2][0].changed = 1;
             ActionEditorPane::TableChanges changes;
             changes.fieldsChanged = true;
             t.pane->ApplyTableChanges(view, Id(t.main), changes);
         },
         {"Change Seconds to wait"},
         {kWait, kRepeat, kWait}},
        {"two field edits in one frame",
         [](T& t) {
             ActionFieldSet* view = Action_get_fields(Id(t.main));
             ASSERT_NE(view, nullptr);
             // Rows 0 and 2 are the Waits, with the Repeat between them skipped. They become 4 and
             // 6, and each edit is its own undo step although both arrive in one call.
             for (int32_t i : {0, 2}) {
                 view->fields[i][0].value.f = 4.0f + float(i);
                 view->fields[i][0].changed = 1;
             }
             ActionEditorPane::TableChanges changes;
             changes.fieldsChanged = true;
             t.pane->ApplyTableChanges(view, Id(t.main), changes);
         },
         {"Change Seconds to wait", "Change Seconds to wait"},
         {kWait, kRepeat, kWait}},
        {"a row dropped on a row of its list",
         [](T& t) { t.DragRow(0, t.Row(2)); },
         {"Move Wait Action"},
         {kRepeat, kWait, kWait}},
        {"a row dropped on the free area",
         [](T& t) { t.DragRow(1, "free#" + std::to_string(Id(t.main))); },
         {"Move Repeat Action"},
         {kWait, kWait, kRepeat}},
        {"a row of another list dropped",
         [](T& t) {
             ActionEditorPane::TableChanges changes;
             changes.drop = true;
             // List and index of the dragged row: the Wait 7 in the Repeat. Dropped at 1 it lands
             // before the Repeat, giving Wait 1, Wait 7, Repeat, Wait 3. Leaving one list and
             // entering the other is a single step.
             changes.dropped = {Id(t.repeat->child), 0};
             changes.dropAt = 1;
             t.pane->ApplyTableChanges(Action_get_fields(Id(t.main)), Id(t.main), changes);
             EXPECT_EQ(t.repeat->child->GetActionCount(), 0);
         },
         {"Move Wait Action"},
         {kWait, kWait, kRepeat, kWait}},
        {"Copy, then Paste Action on row 1",
         [](T& t) {
             // Copying records no step, so the one label expected is the paste's.
             t.RowMenu(1, "Copy Action");
             t.RowMenu(1, "Paste Action");
         },
         {"Paste Repeat Action"},
         {kWait, kRepeat, kRepeat, kWait}},
        {"Duplicate Action on row 1",
         [](T& t) { t.RowMenu(1, "Duplicate Action"); },
         {"Duplicate Repeat Action"},
         {kWait, kRepeat, kRepeat, kWait}},
        {"a removed row",
         [](T& t) {
             ActionEditorPane::TableChanges changes;
             // Index of the row to remove. The Repeat takes its child list with it, so undo has to
             // bring back the Wait 7 as well for the bytes to match.
             changes.remove = 1;
             t.pane->ApplyTableChanges(Action_get_fields(Id(t.main)), Id(t.main), changes);
         },
         {"Remove Repeat Action"},
         {kWait, kWait}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The test framework has already run SetUp once and will run TearDown after the last row,
        // so closing first and opening again keeps the two paired.
        TearDown();
        SetUp();
        MoveMouse(5, 5);
        Frames(3, Body());
        // Taken after the pane has been drawn, so that the difference measured below comes from
        // the change alone.
        const std::string before = SceneFile();
        row.change(*this);
        // An ASSERT inside a change returns from that lambda only; this stops the test as well.
        ASSERT_FALSE(HasFatalFailure());
        const std::string after = SceneFile();
        // Without this, a change that did nothing would pass the undo and redo comparisons.
        EXPECT_NE(after, before) << "the change reached the file";
        EXPECT_EQ(Labels(), row.labels);
        EXPECT_EQ(Codes(main), row.mainAfter);

        // One undo for each expected label, so the row with two field edits takes two.
        for (size_t i = 0; i < row.labels.size(); ++i) Edit_Undo();
        EXPECT_EQ(SceneFile(), before) << "undo";
        for (size_t i = 0; i < row.labels.size(); ++i) Edit_Redo();
        EXPECT_EQ(SceneFile(), after) << "redo";
        // This undo works on what redo put back, which may differ from what the first undo met.
        for (size_t i = 0; i < row.labels.size(); ++i) Edit_Undo();
        EXPECT_EQ(SceneFile(), before) << "second undo";
        Frames(2, Body()); // the pane draws the restored sequence
    }
}

// Text typed into a Wait's seconds in the action editor (Ctrl+click makes
// the field a text field): what is no number a float holds is refused, the
// Wait keeps its seconds (nothing that is not finite reaches the action);
// a number is taken.
TEST_F(ActionEditorEndToEnd, TypedSecondsThatAreNoNumbersAreRefused) {
    // A list of one Wait, so that its field is the only one.
    Handle<GameObject> timer = NewObject<GameObject>(Scene()->GetPool());
    timer->SetName("Timer");
    Scene()->AddObject(timer);
    Handle<ActionSequence> list = timer->AddComponent<ClickableComponent>()->actions;
    Wait(list, 1.0f);
    auto* wait = dynamic_cast<WaitAction*>(list->GetAction(0).Get());
    ASSERT_NE(wait, nullptr);
    // Replaces the fixture's pane; Body() draws this one from here on.
    pane = std::make_unique<ActionEditorPane>(Id(list), uint64_t(timer.GetId()));
    // Refused ones first: each keeps the seconds of the case before.
    const struct {
        const char* typed;
        bool taken;
    } cases[] = {{"1e999", false}, {"-1e999", false}, {"inf", false}, {"nan", false},
                 {"1e308", false}, {"2.5", true},   {"1e999", false}};
    // The cases share one Wait, so order matters. 1e308 fits a double but is beyond a float's
    // largest value, about 3.4e38. The last 1e999 comes after 2.5 was taken, so it must leave 2.5
    // and not the first 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const double before = wait->seconds.constant;
        MoveMouse(5, 5);
        Frames(30, Body());
        ASSERT_NE(Probe("##_0_slider"), nullptr);
        SetCtrl(true);
        Click(CentreOf("##_0_slider"), Body());
        SetCtrl(false);
        // If the click had not opened the text field, the typing would go nowhere and each refused
        // case would pass untested.
        ASSERT_TRUE(ImGui::TempInputIsActive(Probe("##_0_slider")->id));
        for (const char* p = c.typed; *p; ++p) {
            const char one[2] = {*p, 0};
            TypeText(one);
            Frames(1, Body());
        }
        PressKey(SDL_SCANCODE_RETURN, Body());
        Frames(2, Body());
        // Exact comparison works because 2.5 has an exact binary form in float and double alike.
        EXPECT_EQ(wait->seconds.constant, c.taken ? std::atof(c.typed) : before);
        // The view the table is filled from must agree with the action, so a refused number does
        // not linger there.
        EXPECT_EQ(Action_get_fields(Id(list))->fields[0][0].value.f, float(wait->seconds.constant));
    }
    pane.reset();
}

} // namespace

namespace {

// Child lists are stored inline, so a list that holds its own ancestor lives
// only in memory (here the Repeat inside the click list repeats the click
// list itself). The node view shows its actions without following the loop,
// and saving neither hangs nor crashes: the loop is cut where it comes back,
// the same way every time, and the file reads back.
TEST_F(ActionEditorEndToEnd, AListHoldingItsOwnAncestorShowsItsNodesAndSaves) {
    // Set directly on the action, with no command and so no undo step. It replaces the child list
    // that held the Wait 7, leaving three actions in all.
    repeat->child = main;
    pane->nodeViewShown = true;
    MoveMouse(5, 5);
    Frames(4, Body());
    ASSERT_EQ(pane->nodeRecords.size(), 3u) << "each action once";
    for (const ActionNode& node : pane->nodeRecords) {
        EXPECT_EQ(node.sequence, Id(main));
        EXPECT_TRUE(node.listPins.empty()) << "the loop back up gets no pin";
    }
    // Rows count from 0, so "_2" is the last of the three.
    EXPECT_NE(Probe("row#" + std::to_string(Id(main)) + "_2"), nullptr) << "the table shows every row";

    const std::string path = dir / "project/Looping.pls";
    ASSERT_TRUE(Scene_save(path.c_str(), 0));
    std::ifstream in(path, std::ios::binary);
    const std::string saved(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(SceneFile(), saved) << "a second save writes the same bytes";
    pane.reset();
    // Has to come before repeat is reset, while the test still has a way to reach the link and
    // break it.
    repeat->child = Handle<ActionSequence>(); // the loop goes with the test's own handles
    repeat.Reset();
    main.Reset();
    object.Reset();
    // Empties the editor first, so the "Button" found below can come only from the file.
    Scene_new();
    ASSERT_TRUE(Load_scene(path.c_str()));
    Handle<GameObject> loaded = ObjectNamed("Button");
    ASSERT_TRUE(loaded.IsValid());
    Handle<ClickableComponent> click = loaded->GetComponent<ClickableComponent>();
    ASSERT_TRUE(click.IsValid());
    ASSERT_EQ(click->actions->GetActionCount(), 3);
    auto* cut = dynamic_cast<RepeatAction*>(click->actions->GetAction(1).Get());
    ASSERT_NE(cut, nullptr);
    ASSERT_TRUE(cut->child.IsValid());
    // The cut leaves a valid, empty list in the Repeat, not a missing one; the other actions of
    // the click list are all kept.
    EXPECT_EQ(cut->child->GetActionCount(), 0) << "the loop is cut where it comes back";
}

} // namespace

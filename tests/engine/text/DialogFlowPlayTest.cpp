// Dialog flows at play: advancing, jumps, assignments, and the processor's
// frames (text, actions, choices, pagination).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "DialogFlowTestSupport.h"
#include "TextTestSupport.h"
#include "engine/actions/ActionLibraryComponent.h"
#include "engine/actions/ComponentSequences.h"
#include "engine/actions/EventComponent.h"
#include "engine/scene/Project.h"
#include "engine/text/DialogFlowProcessor.h"
#include "engine/text/SetTextDatabaseAction.h"
#include "engine/variables/VariableDatabase.h"

namespace PLTest {
namespace {

using namespace PL;
using PL::test::LogCapture;
using PL::test::PlayHarness;

// Tests a dialogue on two levels. Parsed makes a bare component that a test steps by calling
// Advance and its fellow methods directly; MakeStage puts one in the scene with a text box and an
// action library, where setting running and calling Frame lets the processor drive it. On a stage,
// text waits for Return presses, choices clear running until ChooseOption is called, and probes in
// the shared log show which action lists ran. Block numbers in the expectations count from 0 in
// script order, and -1 stands for no block.
class DialogFlowPlayTest : public TextPlayTest {
public:
    using TextPlayTest::Frame;

    // The project's variables, a database apart from the scene's own; the assignment test looks in
    // both to see that no name was created.
    VariableDatabase& Variables() { return *root->project->variables; }
    double Value(const char* name) { return Variables().GetValueByName(name); }

    // The component is not added to a game object, so the tests step it themselves and pass an
    // empty handle where an owner would go.
    Handle<DialogFlowComponent> Parsed(const std::string& script) {
        Handle<DialogFlowComponent> dialog = NewObject<DialogFlowComponent>(pool);
        dialog->ParseScriptText(script);
        return dialog;
    }

    // Advances until the flow ends (at most 20 times); the blocks entered.
    std::vector<int32_t> Walk(DialogFlowComponent& dialog) {
        std::vector<int32_t> visited;
        // The block is recorded after Advance succeeds, so the failing call that ends the flow
        // adds nothing. With three blocks in a row this gives 0, 1, 2 and stops on the fourth
        // call. The bound catches a script that loops.
        for (int i = 0; i < 20 && dialog.Advance(Handle<GameObject>()); ++i) visited.push_back(dialog.currentBlock);
        return visited;
    }

    DialogFlowProcessor* Processor() {
        // The result is null when the scene has no such list, when the list is empty or when its
        // first entry is of another type.
        const Scene::ProcessorList* list = scene->GetProcessorsOfType(static_cast<int32_t>(FourCC("DGFL")));
        return list && !list->empty() ? dynamic_cast<DialogFlowProcessor*>(list->front().Get()) : nullptr;
    }

    // A dialog on its own object with a text box and an action library whose
    // lists are named; each list holds one probe of the same name.
    struct Stage {
        Handle<GameObject> owner;
        Handle<DialogFlowComponent> dialog;
        Handle<TextComponent> box;
        Handle<GameObject> library;
    };
    // The names in lists become entries of the library, so a script line such as [First] finds a
    // list to run and its probe logs under the same name. Without lists the library exists but is
    // empty.
    Stage MakeStage(const std::string& script, const std::vector<std::string>& lists = {}) {
        Stage stage;
        stage.box = Box(mono, 16, 400, 200);
        stage.library = AddObject();
        Handle<ActionLibraryComponent> library = stage.library->AddComponent<ActionLibraryComponent>();
        for (const std::string& name : lists) PlayHarness::AddProbe(library->AddEntry(name.c_str()), name.c_str());
        stage.owner = AddObject();
        stage.dialog = stage.owner->AddComponent<DialogFlowComponent>();
        // The dialogue refers to objects by id, not to components, hence the way back from the box
        // to the object that owns it.
        stage.dialog->textBox->SetValue(BoxObject(stage.box)->GetUniqueId());
        stage.dialog->actionLibrary->SetValue(stage.library->GetUniqueId());
        stage.dialog->ParseScriptText(script);
        return stage;
    }
    // Searches the fixture's object list for the owner of a box. The callers use the result at
    // once, so the box has to come from this fixture and its object has to be still in the list.
    Handle<GameObject> BoxObject(const Handle<TextComponent>& box) {
        for (const Handle<GameObject>& o : objects)
            if (o->GetComponent<TextComponent>() == box) return o;
        return {};
    }
    // A choice slot: a text box, and an object with a Trigger receiver
    // holding a probe of the name.
    void AddSlot(Stage& stage, const char* probe, Handle<TextComponent>* box = nullptr) {
        // Slots are matched to choices by position, so the first call serves choice 0. The probe
        // sits on a separate object from the text, which lets a test tell filling the box from
        // firing the trigger.
        Handle<TextComponent> text = Box(mono, 16, 300, 40);
        Handle<GameObject> object = AddObject();
        Handle<EventComponent> receiver = object->AddComponent<EventComponent>();
        receiver->eventType = EventComponent::kTrigger;
        PlayHarness::AddProbe(receiver->actions, probe);
        DialogFlowComponent::ChoiceSlot slot;
        slot.text = GameObjectReference::Create(BoxObject(text)->GetUniqueId(), pool);
        slot.object = GameObjectReference::Create(object->GetUniqueId(), pool);
        stage.dialog->choiceSlots.push_back(slot);
        if (box) *box = text;
    }
    // Counts events of one kind for a probe; the default 'S' marks a start. The log keeps growing
    // within a test, so counts add up over several plays unless the log is cleared.
    static size_t Count(const std::string& probe, char what = 'S') {
        size_t n = 0;
        for (const test::ProbeEvent& e : PlayHarness::EventsOf(probe)) n += e.what == what;
        return n;
    }
    // A text of one page takes two presses: the first reveals it in full, the second ends its
    // pagination.
    void PressReturn() { PressKey(PaginateTextAction::kReturnKey); }
};

TEST_F(DialogFlowPlayTest, AdvanceFollowsJumpsStopsAndTheEnd) {
    struct Case {
        const char* name;
        std::string script;
        double gold;
        std::vector<int32_t> visited;
    };
    // A :: header stops the block before it, while a bracketed name lets the flow run on into its
    // block. That is why the first script visits three blocks and the fourth, with :: B, stays at
    // one.
    const Case cases[] = {
        {"from none the first block, then on past the last", ":: A\none\n[B]\ntwo\n[C]\nthree", 0, {0, 1, 2}},
        {"the first of two holding jumps decides", ":: A\n[-> C]\n[-> B]\n:: B\nb\n:: C\nc", 0, {0, 2}},
        {"a jump to an unknown passage ends the flow", ":: A\n[-> Nowhere]\n:: B\nb", 0, {0}},
        {"stop without a jump ends the flow", ":: A\na\n:: B\nb", 0, {0}},
        {"a holding condition", ":: A\n[gold >= 10 -> Rich]\n[-> Poor]\n:: Rich\nr\n:: Poor\np", 12, {0, 1}},
        {"a failing condition", ":: A\n[gold >= 10 -> Rich]\n[-> Poor]\n:: Rich\nr\n:: Poor\np", 3, {0, 2}},
        {"a condition that does not compile holds", ":: A\n[gold >= 1+ -> B]\n:: C\nc\n:: B\nb", 0, {0, 2}},
        {"a choice to an unknown passage", ":: A\n[[Go|Nowhere]]", 0, {0}},
    };
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With 12 the condition gold >= 10 leads to Rich, block 1; with 3 it fails and the
        // unconditional jump leads to Poor, block 2.
        Variables().SetValue("gold", c.gold);
        Handle<DialogFlowComponent> dialog = Parsed(c.script);
        EXPECT_EQ(Walk(*dialog), c.visited);
        // However the flow ends, it leaves no current block and is not running.
        EXPECT_EQ(dialog->currentBlock, -1);
        EXPECT_EQ(dialog->running, 0);
    }
    // The condition that does not compile is named once per parse.
    size_t warnings = 0;
    // The broken condition occurs in one of the scripts, and that script is parsed once, so the
    // whole table may yield a single warning.
    for (const std::string& text : LogCapture::Texts()) warnings += text.find("gold >= 1+") != std::string::npos;
    EXPECT_EQ(warnings, 1u);
}

TEST_F(DialogFlowPlayTest, CheckJumpComparesAsSinglePrecision) {
    struct Case {
        const char* a;
        const char* b;
        int32_t op;
        bool holds;
    };
    // Rounding to float is not enough to make 1 equal 1.000001, as floats near 1 lie about
    // 0.00000012 apart. Equality therefore has to allow a small difference, yet 0.001 is too much.
    // The same allowance makes 1 >= 1.000001 hold and kNotEqual fail. An unknown operator, an
    // empty side or one that does not compile counts as holding.
    const Case cases[] = {
        {"1", "1.000001", DialogFlowComponent::kEqual, true},
        {"1", "1.001", DialogFlowComponent::kEqual, false},
        {"1", "1.000001", DialogFlowComponent::kNotEqual, false},
        {"1", "2", DialogFlowComponent::kNotEqual, true},
        {"1", "1.000001", DialogFlowComponent::kGreaterOrEqual, true},
        {"1.000001", "1", DialogFlowComponent::kLessOrEqual, true},
        {"1", "2", DialogFlowComponent::kGreaterOrEqual, false},
        {"2", "1", DialogFlowComponent::kLessOrEqual, false},
        {"2", "1", DialogFlowComponent::kGreater, true},
        {"1", "1", DialogFlowComponent::kGreater, false},
        {"1", "2", DialogFlowComponent::kLess, true},
        {"1", "2", 9, true},
        {"1+", "1", DialogFlowComponent::kEqual, true},
        {"1", "(", DialogFlowComponent::kEqual, true},
        {"", "1", DialogFlowComponent::kEqual, true},
        {"Score * 2", "score + 4", DialogFlowComponent::kEqual, true},
    };
    // With score at 4, Score * 2 and score + 4 both give 8; the capital letter also shows that
    // names match regardless of case.
    Variables().SetValue("score", 4);
    Handle<DialogFlowComponent> dialog = Parsed("");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + std::to_string(c.op) + " " + c.b);
        DialogFlowComponent::Jump jump;
        // The empty script has no passage T, so the result rests on the condition and not on
        // whether the target exists.
        jump.target = StringObject::Create(pool, "T");
        jump.variable = StringObject::Create(pool, c.a);
        jump.value = StringObject::Create(pool, c.b);
        jump.op = c.op;
        EXPECT_EQ(dialog->CheckJump(jump, Handle<GameObject>()), c.holds);
    }
}

TEST_F(DialogFlowPlayTest, AssignmentsSeeEarlierOnesAndCreateNothing) {
    Variables().SetValue("a", 0);
    Variables().SetValue("b", 0);
    Variables().SetValue("c", 7);
    Handle<DialogFlowComponent> dialog = Parsed(":: A\n[a = 1]\n[b = a + 1]\n[c = 1+]\n[nosuch = 5]");
    // Assignments belong to the current block, so A has to be entered before they can be applied.
    ASSERT_TRUE(dialog->Advance(Handle<GameObject>()));
    dialog->ApplyAssignments(Handle<GameObject>());
    EXPECT_EQ(Value("a"), 1.0);
    // b is worked out after a has become 1, so it is 1 + 1; with the old a it would have been 1.
    EXPECT_EQ(Value("b"), 2.0);
    EXPECT_EQ(Value("c"), 7.0); // did not compile: skipped
    EXPECT_FALSE(Variables().HasVariableNamed("nosuch"));
    EXPECT_FALSE(scene->variables->HasVariableNamed("nosuch"));
}

TEST_F(DialogFlowPlayTest, GoingToBlocksAndChoosing) {
    // A is block 0, B is 1 and C is 2. A's jump leads to C while its first choice leads to B, so
    // the block entered tells which of them decided.
    const std::string script = ":: A\nHi\n[-> C]\n[[One|B]]\n[[Two|Nowhere]]\n:: B\nb\n:: C\nc";
    {
        SCOPED_TRACE("a pending block wins over the jumps");
        Handle<DialogFlowComponent> dialog = Parsed(script);
        ASSERT_TRUE(dialog->Advance(Handle<GameObject>()));
        dialog->GoToBlock("B");
        EXPECT_EQ(dialog->running, 1);
        ASSERT_TRUE(dialog->Advance(Handle<GameObject>()));
        EXPECT_EQ(dialog->currentBlock, 1);
        // The pending block is used up by the Advance that enters it; otherwise the flow would be
        // sent there again.
        EXPECT_EQ(dialog->pendingBlock, -1);
    }
    {
        SCOPED_TRACE("an unknown passage clears running at once");
        Handle<DialogFlowComponent> dialog = Parsed(script);
        dialog->running = 1;
        dialog->GoToBlock("Nowhere");
        EXPECT_EQ(dialog->running, 0);
        EXPECT_EQ(dialog->pendingBlock, -1);
        // Set again so that the null name has something to clear.
        dialog->running = 1;
        dialog->GoToBlock(nullptr);
        EXPECT_EQ(dialog->running, 0);
    }
    {
        SCOPED_TRACE("choices");
        Handle<DialogFlowComponent> dialog = Parsed(script);
        dialog->ChooseOption(0); // no current block
        EXPECT_EQ(dialog->pendingBlock, -1);
        ASSERT_TRUE(dialog->Advance(Handle<GameObject>()));
        // Cleared first, so that a rejected choice which wrongly started the flow would be seen
        // below.
        dialog->running = 0;
        // A has two choices, numbered 0 and 1, so 2 is the first number past the end.
        for (int32_t bad : {-1, 2, 1000}) dialog->ChooseOption(bad);
        EXPECT_EQ(dialog->pendingBlock, -1);
        EXPECT_EQ(dialog->running, 0);
        dialog->ChooseOption(0);
        EXPECT_EQ(dialog->pendingBlock, 1);
        EXPECT_EQ(dialog->running, 1);
        // The valid choice before it left running at 1; a choice with no passage to go to ends the
        // flow instead of leaving it as it was.
        dialog->ChooseOption(1); // an unknown target
        EXPECT_EQ(dialog->running, 0);
        EXPECT_STREQ(dialog->GetChoice(0, 1).second->CStr(), "Two");
        // A choice number or a block number out of range gives an empty pair, so a caller can ask
        // without checking first.
        EXPECT_FALSE(dialog->GetChoice(0, 2).first.IsValid());
        EXPECT_FALSE(dialog->GetChoice(7, 0).first.IsValid());
    }
}

TEST_F(DialogFlowPlayTest, ReparsingKeepsTheIndexAndAnIndexPastTheEndIsNoBlock) {
    Handle<TextAsset> asset = ScriptAsset(root, "Talk.txt", "[a]\none\n[b]\ntwo\n[c]\nthree");
    Handle<DialogFlowComponent> dialog = NewObject<DialogFlowComponent>(pool);
    dialog->SetScript(asset);
    // Two calls enter blocks 0 and 1. The reload then swaps the texts but leaves the index alone,
    // so block 1 now reads "dos".
    dialog->Advance(Handle<GameObject>());
    dialog->Advance(Handle<GameObject>());
    ReloadScript(root, asset, "[x]\nuno\n[y]\ndos\n[z]\ntres");
    EXPECT_EQ(dialog->currentBlock, 1);
    EXPECT_EQ(dialog->GetCurrentText()->Str(), "dos");

    dialog->Advance(Handle<GameObject>());
    // The new script has a single block while the index stays at 2. The index is kept as it is,
    // but whatever reads the current block has to treat it as none.
    ReloadScript(root, asset, ":: A\n[[x|A]]");
    EXPECT_EQ(dialog->currentBlock, 2);
    EXPECT_FALSE(dialog->GetCurrentText().IsValid());
    EXPECT_FALSE(dialog->GetCurrentActionName().IsValid());
    EXPECT_EQ(dialog->GetCurrentBlock(), nullptr);
    // Block 0 of the new script does have a choice 0; it must not be taken on behalf of the
    // missing block 2.
    dialog->ChooseOption(0);
    EXPECT_EQ(dialog->pendingBlock, -1);
    dialog->ApplyAssignments(Handle<GameObject>());
    EXPECT_FALSE(dialog->Advance(Handle<GameObject>()));
    EXPECT_EQ(dialog->currentBlock, -1);
    EXPECT_EQ(dialog->running, 0);
}

TEST_F(DialogFlowPlayTest, TextlessBlocksAreEnteredInOneFrame) {
    Variables().SetValue("x", 0);
    Variables().SetValue("y", 0);
    // First and Second carry assignments but no text, so a single pass runs through both and halts
    // at Third, the first block with something to read. y becomes 2 only if x was set before
    // Second was applied.
    Stage stage = MakeStage("[First]\n[x = 1]\n[Second]\n[y = x + 1]\n[Third]\nHello there\n[Fourth]\nLater",
                            {"First", "Second", "Third", "Fourth"});
    stage.dialog->running = 1;
    Frame();
    EXPECT_EQ(stage.dialog->currentBlock, 2);
    EXPECT_EQ(Value("x"), 1.0);
    EXPECT_EQ(Value("y"), 2.0);
    for (const char* probe : {"First", "Second", "Third"}) {
        SCOPED_TRACE(probe);
        const std::vector<test::ProbeEvent> events = PlayHarness::EventsOf(probe);
        ASSERT_FALSE(events.empty());
        // A list runs with the library's object as its owner, not the object that holds the
        // dialogue.
        EXPECT_EQ(events.front().context.ownerId, stage.library->GetUniqueId());
    }
    EXPECT_TRUE(PlayHarness::EventsOf("Fourth").empty());
    EXPECT_EQ(stage.box->text, "Hello there");
    // Three blocks were entered but one has text, and one text box has one paginate sequence.
    ASSERT_EQ(Processor()->GetSequenceCount(), 1u);

    // The box's pages are read: the next pass enters the next block.
    Frames(3);
    EXPECT_EQ(stage.dialog->currentBlock, 2);
    PressReturn(); // reveals the page
    PressReturn(); // ends the pagination
    Frame();
    EXPECT_EQ(stage.dialog->currentBlock, 3);
    EXPECT_EQ(stage.box->text, "Later");
    EXPECT_EQ(Count("Fourth"), 1u);
}

TEST_F(DialogFlowPlayTest, ChoicesFillTheSlotsAndStopTheFlow) {
    struct Case {
        const char* name;
        int slots;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"three choices, two slots", 2, {"Red", "Green"}},
        {"no slots", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the same probe names, so starts logged by the first would be counted in
        // the second.
        test::ProbeLog().clear();
        Stage stage = MakeStage(":: A\nPick\n[[Red|R]]\n[[Green|G]]\n[[Blue|B]]\n:: R\nr\n:: G\ng\n:: B\nb");
        // The vector gets its full size before the loop, because AddSlot writes through pointers
        // to its elements.
        std::vector<Handle<TextComponent>> boxes(static_cast<size_t>(c.slots));
        for (int i = 0; i < c.slots; ++i) AddSlot(stage, ("slot" + std::to_string(i)).c_str(), &boxes[i]);
        stage.dialog->running = 1;
        Frame();
        EXPECT_EQ(stage.box->text, "Pick");
        // The triggers wait for the reader: while the text is still being paged, no slot may fire.
        for (int i = 0; i < c.slots; ++i) EXPECT_EQ(Count("slot" + std::to_string(i)), 0u);
        // Once the text is read, the choices show and the flow waits.
        PressReturn();
        PressReturn();
        Frame();
        EXPECT_EQ(stage.dialog->currentBlock, 0);
        EXPECT_EQ(stage.dialog->running, 0);
        for (int i = 0; i < c.slots; ++i) {
            EXPECT_EQ(boxes[i]->text, c.shown[static_cast<size_t>(i)]);
            EXPECT_EQ(Count("slot" + std::to_string(i)), 1u);
        }
        Frames(3);
        EXPECT_EQ(stage.dialog->currentBlock, 0);
        for (int i = 0; i < c.slots; ++i) EXPECT_EQ(Count("slot" + std::to_string(i)), 1u);
        // A choice restarts the flow at its passage.
        stage.dialog->ChooseOption(1);
        Frame();
        EXPECT_EQ(stage.dialog->currentBlock, 2);
        EXPECT_EQ(stage.box->text, "g");
    }
}

// The choice boxes show only the choices the dialogue waits on: leaving
// their block by a choice, a jump or the end empties them (text, text key
// and laid-out glyphs; the box stays in place), and the next block with
// choices fills them again.
TEST_F(DialogFlowPlayTest, ChoiceBoxesEmptyWhenTheDialogueLeavesTheirChoices) {
    // Start is block 0, Knock 1 and Leave 2. Start offers three choices for two slots, so "Break
    // in" has no box, yet it can be taken by its number.
    const std::string script =
        ":: Start\nThe door is locked.\n[[Knock|Knock]]\n[[Leave|Leave]]\n[[Break in|Nowhere]]\n"
        ":: Knock\nNobody answers.\n[[Wait|Leave]]\n:: Leave\nYou walk away.\n";
    using Leave = std::function<void(DialogFlowComponent&)>;
    struct Case {
        const char* name;
        Leave leave;
        const char* shownAfter;                // the main box's text once left
        std::vector<std::string> boxesLater;   // once that text is read
        bool ended;                            // the dialogue is then over
    };
    const Case cases[] = {
        {"a choice to a passage offering fewer",
         [](DialogFlowComponent& d) { d.ChooseOption(0); }, "Nobody answers.", {"Wait", ""}, false},
        {"a choice to a passage without choices, to its end",
         [](DialogFlowComponent& d) { d.ChooseOption(1); }, "You walk away.", {"", ""}, true},
        {"a jump", [](DialogFlowComponent& d) { d.GoToBlock("Leave"); }, "You walk away.", {"", ""}, true},
        {"a choice leading nowhere ends the dialogue",
         [](DialogFlowComponent& d) { d.ChooseOption(2); }, "The door is locked.", {"", ""}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage = MakeStage(script);
        std::vector<Handle<TextComponent>> boxes(2);
        AddSlot(stage, "knock", &boxes[0]);
        AddSlot(stage, "leave", &boxes[1]);
        // Taken before the first play, as the position an emptied box must still have at the end.
        const Vec2 where = BoxObject(boxes[1])->GetWorldPosition();
        auto texts = [&] { return std::vector<std::string>{boxes[0]->text, boxes[1]->text}; };

        // The second round reuses the same stage without resetting it, so anything the first one
        // left behind would show up here.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first time" : "started again after the end");
            stage.dialog->running = 1;
            Frame();
            PressReturn();
            PressReturn();
            Frame();
            ASSERT_EQ(texts(), (std::vector<std::string>{"Knock", "Leave"}));

            c.leave(*stage.dialog);
            Frame();
            // Where the choice leads nowhere no new text is shown, and the main box keeps the last
            // one even though the choice boxes are emptied.
            EXPECT_EQ(stage.box->text, c.shownAfter);
            EXPECT_EQ(texts(), (std::vector<std::string>{"", ""}));
            for (const Handle<TextComponent>& box : boxes) {
                EXPECT_TRUE(box->textKey.empty());
                EXPECT_TRUE(box->codes.empty()) << "nothing left to draw";
            }
            // An empty box has lost its content but is not disabled or moved, so it can be filled
            // again in place.
            EXPECT_EQ(BoxObject(boxes[1])->enabled, 1);
            EXPECT_EQ(BoxObject(boxes[1])->GetWorldPosition().x, where.x);
            EXPECT_EQ(BoxObject(boxes[1])->GetWorldPosition().y, where.y);

            PressReturn();
            PressReturn();
            Frames(2);
            EXPECT_EQ(texts(), c.boxesLater);
            // The first case now waits at Knock with the single choice "Wait", which leads to
            // Leave. Taking it and reading on brings this case to the same end state as the
            // others.
            if (!c.ended) {
                stage.dialog->ChooseOption(0);
                Frame();
                PressReturn();
                PressReturn();
                Frames(2);
                EXPECT_EQ(texts(), (std::vector<std::string>{"", ""}));
            }
            EXPECT_EQ(stage.dialog->currentBlock, -1);
            EXPECT_EQ(stage.dialog->running, 0);
        }
    }
}

// A block of choices alone (no text of its own) waits on them under the text
// shown before it, as a block with text does.
TEST_F(DialogFlowPlayTest, ChoicesWithoutTextWaitUnderThePreviousText) {
    // Menu has no text, but unlike other textless blocks it is not passed through: its choices
    // hold the flow there. A single slot is added, so "Leave" is taken by number alone.
    Stage stage = MakeStage(":: Start\nThe door is locked.\n[-> Menu]\n:: Menu\n[[Knock|Knock]]\n[[Leave|Leave]]\n"
                            ":: Knock\nNobody answers.\n:: Leave\nYou walk away.\n");
    Handle<TextComponent> knock;
    AddSlot(stage, "knock", &knock);
    stage.dialog->running = 1;
    Frame();
    PressReturn();
    PressReturn();
    // The extra frames show that the wait lasts and that the trigger is not fired again.
    Frames(3);
    EXPECT_EQ(stage.dialog->currentBlock, stage.dialog->FindBlock("Menu"));
    EXPECT_EQ(stage.dialog->running, 0);
    EXPECT_EQ(stage.box->text, "The door is locked.");
    EXPECT_EQ(knock->text, "Knock");
    EXPECT_EQ(Count("knock"), 1u);
    stage.dialog->ChooseOption(1);
    Frame();
    EXPECT_EQ(stage.box->text, "You walk away.");
    EXPECT_EQ(knock->text, "");
}

// A dialogue lacking a part it needs stays where it is, and says once which
// part, naming its object.
TEST_F(DialogFlowPlayTest, MissingPartsOrADisabledOwnerDoNotAdvance) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; the fixture
        // comes in as an argument for the case that needs BoxObject.
        void (*spoil)(Stage& stage, DialogFlowPlayTest& test);
        const char* warning; // null: nothing to say
    };
    const Case cases[] = {
        {"no text box", [](Stage& s, DialogFlowPlayTest&) { s.dialog->textBox->SetValue(0); },
         "its Target text box is not set"},
        {"an object without a text box",
         [](Stage& s, DialogFlowPlayTest&) { s.dialog->textBox->SetValue(s.library->GetUniqueId()); },
         "its Target text box \"Shelf\" has no Text Box component"},
        {"a text box gone from the scene", [](Stage& s, DialogFlowPlayTest&) { s.dialog->textBox->SetValue(0x7777); },
         "its Target text box names an object that is not in the scene"},
        {"no action library", [](Stage& s, DialogFlowPlayTest&) { s.dialog->actionLibrary->SetValue(0); },
         "its script runs action lists, and its Action library is not set"},
        {"an object without an action library",
         [](Stage& s, DialogFlowPlayTest& t) {
             s.dialog->actionLibrary->SetValue(t.BoxObject(s.box)->GetUniqueId());
         },
         "has no Action Library component"},
        {"a disabled owner", [](Stage& s, DialogFlowPlayTest&) { s.owner->enabled = 0; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Stage stage = MakeStage(":: A\n[Narrator]\nHello", {"Narrator"});
        stage.owner->SetName("Talker");
        stage.library->SetName("Shelf");
        // The stage is spoiled after it is named and before it runs, so the warning can quote the
        // names and the first pass already meets the missing part.
        c.spoil(stage, *this);
        stage.dialog->running = 1;
        Frames(3);
        // The dialogue has not entered its first block, and running stays set: a missing part
        // holds the flow back, it does not end it.
        EXPECT_EQ(stage.dialog->currentBlock, -1);
        EXPECT_EQ(stage.dialog->running, 1);
        EXPECT_TRUE(stage.box->text.empty());
        EXPECT_EQ(Count("Narrator"), 0u);
        size_t named = 0;
        // Counts the log lines that name the owner. With three frames run, a warning given once
        // per frame would make 3.
        for (const std::string& text : LogCapture::Texts()) named += text.find("\"Talker\"") != std::string::npos;
        EXPECT_EQ(named, c.warning ? 1u : 0u) << "one warning over three frames";
        if (c.warning) {
            EXPECT_TRUE(LogCapture::Contains(c.warning));
        }
    }
    EXPECT_EQ(Processor()->GetSequenceCount(), 0u);
}

// Only the action lists need the library: a dialogue that runs none plays
// without one, and one naming a list the library lacks plays on and says so.
TEST_F(DialogFlowPlayTest, ADialogueThatRunsNoActionPlaysWithoutALibrary) {
    LogCapture log;
    // The blank name in [ ] starts a new block without naming a list, so this script has two texts
    // and nothing that needs a library.
    Stage bare = MakeStage(":: A\nHello\n[ ]\nAgain");
    bare.owner->SetName("Bare");
    bare.dialog->actionLibrary->SetValue(0);
    // Wave is named twice and the library holds just Nod, so the dialogue meets the same missing
    // list in both of its blocks.
    Stage lacking = MakeStage("[Wave]\nHi\n[Wave]\nHi again", {"Nod"});
    lacking.owner->SetName("Lacking");
    lacking.library->SetName("Shelf");
    bare.dialog->running = 1;
    lacking.dialog->running = 1;
    Frame();
    EXPECT_EQ(bare.box->text, "Hello");
    EXPECT_EQ(lacking.box->text, "Hi");
    // Both dialogues are showing a page, and one pair of presses moves both on.
    PressReturn();
    PressReturn();
    Frame();
    EXPECT_EQ(bare.box->text, "Again");
    EXPECT_EQ(lacking.box->text, "Hi again");
    size_t warnings = 0;
    for (const std::string& text : LogCapture::Texts()) warnings += text.find("Warning") != std::string::npos;
    // One warning in total means that Bare gave none and that Lacking did not repeat its own at
    // the second Wave.
    EXPECT_EQ(warnings, 1u);
    EXPECT_TRUE(LogCapture::Contains("\"Lacking\" runs \"Wave\", which its action library \"Shelf\" does not hold"));
}

TEST_F(DialogFlowPlayTest, OnePaginateSequencePerTextBoxWhileItRuns) {
    Stage stage = MakeStage(":: A\nHello");
    DialogFlowProcessor* processor = Processor();
    ASSERT_NE(processor, nullptr);
    Handle<GameObject> boxObject = BoxObject(stage.box);
    // Asking creates the sequence if the box has none yet, and asking again before a pass gives
    // the same one. It was not started, so the next pass drops it.
    Handle<ActionSequence> first = processor->GetTextBoxSequence(boxObject);
    EXPECT_EQ(processor->GetTextBoxSequence(boxObject), first);
    Frame(); // stopped: dropped at the end of the pass
    EXPECT_EQ(processor->GetSequenceCount(), 0u);

    stage.dialog->running = 1;
    Frame();
    ASSERT_EQ(processor->GetSequenceCount(), 1u);
    Handle<ActionSequence> running = processor->GetTextBoxSequence(boxObject);
    EXPECT_FALSE(IsStopped(running));
    auto* paginate = dynamic_cast<PaginateTextAction*>(running->GetAction(0).Get());
    ASSERT_NE(paginate, nullptr);
    // The sequence is set up for this box: no object to click for continuing, a wait until the
    // text is read, and clicks blocked under a capture keyed by the box's id.
    EXPECT_EQ(paginate->textBox->GetValue(), boxObject->GetUniqueId());
    EXPECT_EQ(paginate->clickToContinue->GetValue(), 0u);
    EXPECT_EQ(paginate->waitFlag, 1);
    EXPECT_EQ(paginate->blockClicks, 1);
    EXPECT_EQ(paginate->GetCaptureKey(), boxObject->GetUniqueId());
    Frame();
    // A second pass must find the running sequence instead of making a new one, which would start
    // the page over.
    EXPECT_EQ(processor->GetTextBoxSequence(boxObject), running);

    // The box goes while its sequence runs: the entry goes once it stops,
    // and the capture with it.
    scene->RemoveObject(boxObject);
    // The fixture's own list has to let go of the object as well. BoxObject found it in that list,
    // so the search cannot come back empty.
    objects.erase(std::find(objects.begin(), objects.end(), boxObject));
    Frames(2);
    EXPECT_EQ(processor->GetSequenceCount(), 0u);
    EXPECT_FALSE(root->inputManager->HasClickCapture(boxObject->GetUniqueId()));
}

TEST_F(DialogFlowPlayTest, ATextlessCycleEndsEachFrameAndWarnsOnce) {
    LogCapture log;
    // A has no text and jumps to itself, so entering textless blocks within one frame would not
    // finish on its own. The pass has to give up, leave running set and let the other dialogue
    // have its turn.
    Stage cycle = MakeStage(":: A\n[-> A]");
    Stage other = MakeStage(":: A\nHi\n:: B\nThere");
    cycle.dialog->running = 1;
    other.dialog->running = 1;
    Frames(3);
    EXPECT_EQ(other.box->text, "Hi");
    EXPECT_EQ(cycle.dialog->running, 1);
    size_t warnings = 0;
    for (const std::string& text : LogCapture::Texts()) warnings += text.find("cycle") != std::string::npos;
    // The cycle is met again in each of the three frames, but it is reported once.
    EXPECT_EQ(warnings, 1u);
    // The other processors keep running: the box's reveal goes on.
    EXPECT_GT(root->timeManager->GetFrameCount(), 2u);
}

TEST_F(DialogFlowPlayTest, AFlowPastItsShortenedScriptEnds) {
    // The blocks are numbered 0 to 4. C and D have no text, so reading "one" and "two" takes four
    // presses and the flow then lands on E, block 4.
    Handle<TextAsset> asset = ScriptAsset(root, "Long.txt", ":: A\none\n[-> B]\n:: B\ntwo\n[-> C]\n:: C\n[-> D]\n:: D\n[-> E]\n:: E\nfive");
    Stage stage = MakeStage("");
    stage.dialog->SetScript(asset);
    ASSERT_EQ(stage.dialog->GetBlockCount(), 5);
    stage.dialog->running = 1;
    Frame();
    PressReturn();
    PressReturn();
    PressReturn();
    PressReturn();
    Frame();
    ASSERT_EQ(stage.dialog->currentBlock, 4);
    // Two blocks remain while the index is still 4. Once the text on screen is read, the next pass
    // finds no block there and ends the flow.
    ReloadScript(root, asset, ":: A\nuno\n:: B\ndos");
    PressReturn();
    PressReturn();
    Frames(2);
    EXPECT_EQ(stage.dialog->currentBlock, -1);
    EXPECT_EQ(stage.dialog->running, 0);
}

// Texts the processor shows, one Return-paced frame at a time, until the
// flow ends (choices are taken as the first one).
std::vector<std::string> PlayedTexts(DialogFlowPlayTest& t, DialogFlowComponent& dialog, TextComponent& box) {
    std::vector<std::string> shown;
    dialog.currentBlock = -1;
    dialog.pendingBlock = -1;
    dialog.running = 1;
    box.SetText("");
    auto note = [&] {
        // A text stays on screen for several looks, so it is added only when it differs from the
        // last one noted; an empty box adds nothing.
        if (!box.text.empty() && (shown.empty() || shown.back() != box.text)) shown.push_back(box.text);
    };
    // A dialogue waiting on choices has running at 0 but still has a current block, so both are
    // asked before the loop ends. The bound stops a script whose first choices lead in a circle.
    for (int step = 0; step < 30 && (dialog.running || dialog.GetCurrentBlock()); ++step) {
        t.Frame();
        note();
        if (!dialog.running && dialog.GetCurrentBlock() && !dialog.GetCurrentBlock()->choices.empty())
            dialog.ChooseOption(0);
        t.PressReturn();
        note();
        t.PressReturn();
        note();
    }
    return shown;
}

TEST_F(DialogFlowPlayTest, SavedEditsReadBackAndPlayTheSame) {
    TempDir dir;
    root->assetDatabase->SetBaseFolder(dir.Path().c_str());
    Handle<TextAsset> asset = ScriptAsset(root, "Talk.txt",
                                          ":: Start\nHello\n[gold = gold + 5]\n[Narrator]\nSays hi\n"
                                          "[gold >= 10 -> Rich]\n:: Next\nBye\n:: Rich\nRich!\n"
                                          "[[Again|Next]]\n[[Stop|Nowhere]]");
    Stage stage = MakeStage("", {"Narrator", "Announcer"});
    stage.dialog->SetScript(asset);
    ASSERT_EQ(stage.dialog->GetBlockCount(), 4);
    // The edits touch a text, an action name and a text of two lines. The two added blocks cover
    // the forms that do not read back the way they were entered.
    stage.dialog->SetBlockText(0, "Hello again");
    stage.dialog->SetActionName(1, "Announcer");
    stage.dialog->SetBlockText(2, "Bye now\nfor real");
    stage.dialog->AddBlock(nullptr, nullptr, "Unreached");
    stage.dialog->AddBlock("Act", "Both", "Two names");
    EXPECT_EQ(stage.dialog->edited, 1);
    // Dumped before playing and saving, as the state that the file has to bring back.
    const std::string edited = DumpBlocks(*stage.dialog);
    // 7 alone falls short of 10, so reaching Rich proves that the assignment ran: 7 + 5 is 12. The
    // first choice then leads back to Next, which is why its text comes last.
    Variables().SetValue("gold", 7);
    const std::vector<std::string> before = PlayedTexts(*this, *stage.dialog, *stage.box);
    EXPECT_EQ(before, (std::vector<std::string>{"Hello again", "Says hi", "Rich!", "Bye now\nfor real"}));
    EXPECT_EQ(Count("Announcer"), 1u);

    // Capture starts after the first play, so the check for warnings below covers saving, reading
    // back and the second play.
    LogCapture log;
    ASSERT_TRUE(stage.dialog->Save());
    // The pending events are handled before the edited flag and the blocks read back from the file
    // are looked at.
    root->eventManager->ProcessEvents();
    EXPECT_EQ(stage.dialog->edited, 0);
    std::ifstream file(dir.Path() + "/Talk.txt");
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(written.find("[gold >= 10 -> Rich]"), std::string::npos) << written;
    // A block without names comes back as one that runs nothing (stopped by
    // the header after it); one with both names as a header block, then the
    // action block.
    std::string expected = edited;
    const std::string unnamed = "#4 \"Unreached\"\n";
    const std::string both = "#5 ::Both [Act] \"Two names\"\n";
    // The search is asserted first, because replace throws when its position is npos.
    ASSERT_NE(expected.find(unnamed), std::string::npos) << expected;
    expected.replace(expected.find(unnamed), unnamed.size(), "#4 [] \"Unreached\" stop\n");
    ASSERT_NE(expected.find(both), std::string::npos) << expected;
    // The block with two names becomes two, numbered 5 and 6, so the reread script has one block
    // more than the edited one.
    expected.replace(expected.find(both), both.size(), "#5 ::Both \"\"\n#6 [Act] \"Two names\"\n");
    EXPECT_EQ(DumpBlocks(*stage.dialog), expected) << written;

    // The first play left gold at 12; putting it back gives the second play the same start.
    Variables().SetValue("gold", 7);
    EXPECT_EQ(PlayedTexts(*this, *stage.dialog, *stage.box), before);
    // The log was not cleared, so the second play brings the count from 1 to 2.
    EXPECT_EQ(Count("Announcer"), 2u);
    EXPECT_FALSE(LogCapture::Contains("Warning"));

    // A text line that would read back as a command is written and named.
    stage.dialog->SetBlockText(2, "Fine\n:: Sneaky");
    ASSERT_TRUE(stage.dialog->Save());
    EXPECT_TRUE(LogCapture::Contains("dialog block 2 (Next)"));
}

TEST_F(DialogFlowPlayTest, PaginationHoldsOneClickCaptureOnlyWhileItRuns) {
    Handle<TextComponent> box = Box(mono, 16, 400, 200, "Hi");
    Handle<GameObject> boxObject = BoxObject(box);
    Handle<GameObject> more = AddObject();
    Handle<ActionSequence> sequence = play->NewSequence();
    Handle<PaginateTextAction> paginate = NewObject<PaginateTextAction>(pool);
    paginate->Setup(boxObject, more, true, true);
    sequence->InsertAction(Handle<Action>(paginate), 0);
    InputManager& input = *root->inputManager;

    root->actionMonitor->Run(sequence, boxObject);
    paginate->Start(); // a second start holds no second entry
    // After two starts the capture must go with a single end, which is checked further down; a
    // second entry would keep it in place.
    EXPECT_TRUE(input.HasClickCapture(boxObject->GetUniqueId()));
    // The continue object stays disabled while the page is still being revealed.
    EXPECT_EQ(more->enabled, 0);
    PressReturn(); // reveals the page: the continue object shows
    EXPECT_FALSE(IsStopped(sequence));
    EXPECT_EQ(more->enabled, 1);
    PressReturn(); // ends
    Frame();
    EXPECT_TRUE(IsStopped(sequence));
    EXPECT_FALSE(input.HasClickCapture(boxObject->GetUniqueId()));
    // An id unrelated to the box stands for some other object, whose clicks get through again once
    // the capture is gone.
    EXPECT_TRUE(input.CanReceiveClick(12345));

    // A box that does not resolve takes no capture and ends at once.
    Handle<PaginateTextAction> lost = NewObject<PaginateTextAction>(pool);
    lost->Setup(Handle<GameObject>(), Handle<GameObject>(), true, true);
    lost->Start();
    // A key of 0 means that no capture was taken, so there is none to release when the action
    // ends.
    EXPECT_EQ(lost->GetCaptureKey(), 0u);
    // A single update has to finish the action, or a sequence holding it would wait for a text
    // that is not there.
    lost->Update();
    EXPECT_TRUE(lost->IsDone());
    EXPECT_TRUE(input.CanReceiveClick(12345));
}

} // namespace
} // namespace PLTest

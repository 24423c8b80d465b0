// The actions that act on text in a play root: Set Text, Control Dialog, Set
// Text Database, Paginate Text and Setup Save UI.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "TextTestSupport.h"
#include "engine/actions/ChangeSceneAction.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/GenericStorage.h"
#include "engine/scene/SnippetAsset.h"
#include "engine/text/DialogFlowComponent.h"
#include "engine/core/TimeSource.h"
#include "engine/text/SaveGameAction.h"
#include "engine/text/SaveGameManager.h"
#include "engine/text/SetTextAction.h"
#include "engine/text/SetTextDatabaseAction.h"
#include "engine/text/SetupSaveGameUIAction.h"
#include "engine/text/TextDatabase.h"
#include "engine/text/TextDatabaseAccess.h"
#include "engine/text/TextDatabaseManager.h"
#include "support/TempDir.h"

namespace PLTest {
namespace {

using namespace PL;
using PL::test::Add;
using PL::test::PlayHarness;

// Builds short action sequences in a play root, runs them through the action monitor and steps
// frames to see what they do to text boxes, dialog flows, text databases and save menus. Probes
// placed in a sequence count their starts, which shows when the action before them has let the
// sequence go on. Work that ends at once is checked right after Run, while waiting actions need
// frames and input. Two derived fixtures add what their actions need: one a paginating sequence on
// a typing box, the other slot files in a temporary folder and a fixed time zone.
class TextActionsTest : public TextPlayTest {
protected:
    // Searches the fixture's own object list, so a box on an object that is not in the list gives
    // an empty handle.
    Handle<GameObject> ObjectOf(const Handle<TextComponent>& box) {
        for (const Handle<GameObject>& o : objects)
            if (o->GetComponent<TextComponent>() == box) return o;
        return {};
    }
    // The database that is current at the time of the call; after a Set Text Database action it
    // can be another one.
    TextDatabase& Texts() { return *root->textDatabaseManager->GetCurrent(); }
    Handle<ActionSequence> NewSequence() { return play->NewSequence(); }
    ActionMonitor& Monitor() { return play->Monitor(); }
    uint32_t FrameCount() { return play->FrameCount(); }

    // Press and release fall in separate frames, and each is closed with EndFrame, so the sequence
    // gets an update for both. A call therefore steps two frames.
    void Click() {
        root->inputManager->OnPointerDown(5, 5, 0);
        Frame();
        root->inputManager->EndFrame();
        root->inputManager->OnPointerUp(5, 5, false, 0);
        Frame();
        root->inputManager->EndFrame();
    }
};

TEST_F(TextActionsTest, SetTextWaitsForTheWholeRevealAndNotForAMissingBox) {
    Texts().SetText("intro", "<delay=0.2>Hello there");
    Handle<TextComponent> box = Box(mono, 16, 400, 200);
    // Makes the box reveal its text over time; together with the delay code in the text it gives
    // the action something to wait for.
    box->typeOut = 1;
    Handle<GameObject> boxObject = ObjectOf(box);
    Handle<ActionSequence> s = NewSequence();
    Handle<SetTextAction> set = Add<SetTextAction>(s);
    set->target->SetValue(boxObject->GetUniqueId());
    set->textKey = "intro";
    set->waitFlag = 1;
    PlayHarness::AddProbe(s, "after");
    Monitor().Run(s, boxObject);
    EXPECT_EQ(box->text, "<delay=0.2>Hello there");
    int frames = 0;
    for (; frames < 200 && test::Starts("after") == 0; ++frames) {
        // Taken before the frame, because the action's update goes by what the frame before had
        // revealed. The probe may start in a frame only if the box was fully revealed when that
        // frame began.
        const bool revealed = box->IsFullyRevealed();
        Frame();
        if (!revealed) {
            EXPECT_EQ(test::Starts("after"), 0u) << "frame " << frames;
        }
    }
    EXPECT_EQ(test::Starts("after"), 1u);
    // Guards against a box that was revealed at once, with which the loop would prove nothing
    // about waiting.
    EXPECT_GT(frames, 10);

    // A target without a text box: done at once, the sequence goes on.
    Handle<ActionSequence> bare = NewSequence();
    Handle<SetTextAction> nothing = Add<SetTextAction>(bare);
    // Stands for the object passed to Run, here a bare one from AddObject. The probe has started
    // by the time Run returns, without a frame being stepped.
    nothing->target->SetValue(GameObjectReference::kThis);
    nothing->textKey = "intro";
    nothing->waitFlag = 1;
    PlayHarness::AddProbe(bare, "bare after");
    Monitor().Run(bare, AddObject());
    EXPECT_EQ(test::Starts("bare after"), 1u);
}

TEST_F(TextActionsTest, SpawnedCopyTakesTheTextOfTheNextActionInThePass) {
    Texts().SetText("label", "Crate");
    // A loaded snippet whose root carries a text box.
    Handle<GameObject> source = NewObject<GameObject>(pool);
    Handle<TextComponent> sourceBox = source->AddComponent<TextComponent>();
    // The source is not added to the scene, so it neither counts in scene->objects nor turns up in
    // the search below.
    sourceBox->SetFont(mono);
    Handle<SnippetAsset> snippet = NewObject<SnippetAsset>(pool);
    snippet->CaptureObject(source);

    Handle<ActionSequence> s = NewSequence();
    Add<SpawnSnippetAction>(s)->snippet = snippet;
    Handle<SetTextAction> set = Add<SetTextAction>(s);
    // Stands for the object the action before has just spawned, not for the owner the sequence
    // runs on. The owner has no text box, so a wrong target would leave the copy without the text.
    set->target->SetValue(GameObjectReference::kCurrent);
    set->textKey = "label";
    Handle<GameObject> owner = AddObject();
    const size_t before = scene->objects.size();
    Monitor().Run(s, owner);
    Frames(2);
    ASSERT_EQ(scene->objects.size(), before + 1);
    Handle<GameObject> copy;
    // The copy is the one object in this scene with a text box, so finding a box is enough to find
    // the copy.
    for (const Handle<GameObject>& o : scene->objects)
        if (o->GetComponent<TextComponent>().IsValid()) copy = o;
    ASSERT_TRUE(copy.IsValid());
    ASSERT_TRUE(copy->GetComponent<TextComponent>().IsValid());
    EXPECT_EQ(copy->GetComponent<TextComponent>()->text, "Crate");
    EXPECT_EQ(copy->GetComponent<TextComponent>()->textKey, "label");
    objects.push_back(copy);
}

// The inspector edits the database through the action: (key, text) as typed.
TEST_F(TextActionsTest, KeyAndTextEditsWriteThroughTheAction) {
    // Each row gives the key and text typed, then the action's key and both database texts
    // afterwards. The action starts on "a". In the second row the key moves to "b" and the text
    // "typed" reaches neither entry, as a text is written only when the key beside it is
    // unchanged.
    const struct {
        const char* what;
        const char* key;
        const char* text;
        const char* keyAfter;
        const char* aAfter;
        const char* bAfter;
    } cases[] = {
        {"the shown key with a text writes the text", "a", "new A", "a", "new A", "B"},
        {"a new key with a text takes only the key", "b", "typed", "b", "A", "B"},
        {"a key the database lacks is refused", "zzz", "typed", "a", "A", "B"},
        {"the shown key with no text writes nothing", "a", "", "a", "A", "B"},
    };
    for (const auto& c : cases) {
        for (bool paginate : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (paginate ? " (Paginate Text)" : " (Set Text)"));
            // Both texts are put back for each round, because the first row leaves "new A" in the
            // database that all rounds share.
            Texts().SetText("a", "A");
            Texts().SetText("b", "B");
            Handle<Action> action(dynamic_cast<Action*>(
                CreateObject(paginate ? PaginateTextAction::kTypeCode : SetTextAction::kTypeCode, pool)));
            ASSERT_TRUE(action.IsValid());
            // Refers to the action's own member, whichever of the two types it is, so it can be
            // set before the edit and read after it.
            std::string& key = paginate ? dynamic_cast<PaginateTextAction&>(*action).textKey
                                        : dynamic_cast<SetTextAction&>(*action).textKey;
            key = "a";
            FieldValue* fields = action->GetFields(true);
            // The key is field 3 of Paginate Text and field 2 of Set Text; in both, the text
            // follows directly after it. A field added before them shifts these numbers.
            const int32_t keyIndex = paginate ? 3 : 2;
            EXPECT_STREQ(FieldText(fields[keyIndex + 1]), "A");
            SetFieldText(fields[keyIndex], c.key);
            SetFieldText(fields[keyIndex + 1], c.text);
            EXPECT_TRUE(action->SetFields(fields));
            // The values are released before the checks, so what is compared below is what the
            // action and the database hold themselves.
            FreeFieldValues(fields, action->GetDescriptor());
            EXPECT_EQ(key, c.keyAfter);
            EXPECT_STREQ(Texts().GetText("a"), c.aAfter);
            EXPECT_STREQ(Texts().GetText("b"), c.bAfter);
        }
    }
}

TEST_F(TextActionsTest, ControlDialogSteersTheFlow) {
    const uint64_t pick = scene->variables->SetValue("pick", 1.9);
    Handle<GameObject> owner = AddObject();
    Handle<DialogFlowComponent> flow = owner->AddComponent<DialogFlowComponent>();
    flow->ParseScriptText(":: Start\nWhich one?\n[[First|One]]\n[[Second|Two]]\n:: One\none\n:: Two\ntwo");
    // Brings the flow to its first block, whose two links are the choices that can then be
    // selected.
    ASSERT_TRUE(flow->Advance(Handle<GameObject>()));
    ASSERT_EQ(flow->currentBlock, 0);

    // Runs one operation in a sequence of its own, on the object that carries the flow. The
    // results are checked without stepping a frame, so they must be in place when Run returns.
    auto run = [&](int32_t operation, const std::function<void(DialogAction&)>& set) {
        Handle<ActionSequence> s = NewSequence();
        Handle<DialogAction> action = Add<DialogAction>(s);
        action->target->SetValue(GameObjectReference::kThis);
        action->operation = operation;
        if (set) set(*action);
        Monitor().Run(s, owner);
    };
    // A bound choice of 1.9 is choice 1.
    run(DialogAction::kSelectChoice, [&](DialogAction& a) { a.choice.Set(pick, 0, pool, 0.0); });
    // Choices count from 0: 1.9 is cut to 1, which is the second link, and that one leads to block
    // Two.
    EXPECT_EQ(flow->pendingBlock, flow->FindBlock("Two"));
    EXPECT_EQ(flow->running, 1);
    run(DialogAction::kPause, nullptr);
    EXPECT_EQ(flow->running, 0);
    run(DialogAction::kStart, nullptr);
    EXPECT_EQ(flow->running, 1);
    // Jump to Label without a label stops the flow.
    run(DialogAction::kJumpToLabel, nullptr);
    EXPECT_EQ(flow->running, 0);
    run(DialogAction::kJumpToLabel, [&](DialogAction& a) { a.label = StringObject::Create(pool, "One"); });
    // The jump also sets the flow running again after the stop just before it.
    EXPECT_EQ(flow->pendingBlock, flow->FindBlock("One"));
    EXPECT_EQ(flow->running, 1);
}

TEST_F(TextActionsTest, PushedDatabasesFallBackToTheOneCurrentBefore) {
    TextDatabaseManager& manager = *root->textDatabaseManager;
    manager.GetDatabase("English")->SetText("only english", "E");
    manager.GetDatabase("English")->SetText("shared", "E shared");
    manager.GetDatabase("French")->SetText("shared", "F shared");
    manager.GetDatabase("Slang")->SetText("slang", "S");
    Handle<ActionSequence> s = NewSequence();
    // Type 0 makes English the current database, and type 1 puts French and then Slang on top of
    // it.
    const std::pair<const char*, int32_t> steps[] = {{"English", 0}, {"French", 1}, {"Slang", 1}};
    for (const auto& [name, type] : steps) {
        Handle<SetTextDatabaseAction> action = Add<SetTextDatabaseAction>(s);
        action->databaseName = name;
        action->setType = type;
    }
    PlayHarness::AddProbe(s, "after");
    Monitor().Run(s, AddObject());
    EXPECT_EQ(test::Starts("after"), 1u);
    EXPECT_EQ(LookUpText(pool, "slang"), "S");
    // Slang has no such key, so the search goes on to French and stops there; the English text for
    // the same key is not reached.
    EXPECT_EQ(LookUpText(pool, "shared"), "F shared");
    // Missing in both Slang and French, so it is found two steps down.
    EXPECT_EQ(LookUpText(pool, "only english"), "E");
    // Puts another database in place, so that the pushed chain does not stay current after the
    // test.
    manager.SetCurrent("Default");
}

// The handles are empty until SetUpPaging is called, which has to come before the sequence is run.
class PaginateTextTest : public TextActionsTest {
protected:
    // A paginating sequence on a typing box with a click-to-continue
    // object; the gate probe holds it two updates, so Paginate Text starts
    // inside the second frame as it does after a click.
    void SetUpPaging(const std::string& text, bool blockClicks, bool thisObject = false) {
        box = Box(mono, 16, 400, 200, text);
        box->typeOut = 1;
        boxObject = ObjectOf(box);
        more = AddObject();
        sequence = NewSequence();
        PlayHarness::AddProbe(sequence, "gate", 2, true);
        paginate = Add<PaginateTextAction>(sequence);
        paginate->Setup(boxObject, more, true, blockClicks);
        // Names the same box by another way: the tests run the sequence on boxObject, so that is
        // what the reference stands for.
        if (thisObject) paginate->textBox->SetValue(GameObjectReference::kThis);
    }
    // The index is -1 when no action is current. Paginate Text is the last action of the sequence,
    // so after a start this shows whether it has ended.
    bool Running() const { return sequence->GetIndex() != -1; }
    // Frames until the page is revealed (at most 200).
    void RevealByTime() {
        for (int i = 0; i < 200 && !box->IsPageRevealed(); ++i) Frame();
        // One frame more, because the action sees a revealed page in the update after the one that
        // revealed it.
        Frame();
    }

    Handle<TextComponent> box;
    Handle<GameObject> boxObject;
    Handle<GameObject> more;
    Handle<ActionSequence> sequence;
    Handle<PaginateTextAction> paginate;
};

TEST_F(PaginateTextTest, TheStartingClickDoesNothingAndSpaceOrReturnAdvance) {
    SetUpPaging("<delay=0.2>One<p>Two", false);
    // The button goes down before the sequence runs, so its release falls in the frame in which
    // Paginate Text starts.
    root->inputManager->OnPointerDown(5, 5, 0);
    Monitor().Run(sequence, boxObject);
    Frame();
    root->inputManager->EndFrame();
    // Released in the frame Paginate Text starts in: not taken.
    root->inputManager->OnPointerUp(5, 5, false, 0);
    Frame();
    root->inputManager->EndFrame();
    EXPECT_EQ(test::Starts("gate"), 1u);
    // A release that had been taken would have revealed page 0 at once.
    EXPECT_FALSE(box->IsPageRevealed());
    EXPECT_EQ(box->currentPage, 0);

    PressKey(PaginateTextAction::kSpaceKey); // reveals page 0 at once
    EXPECT_TRUE(box->IsPageRevealed());
    EXPECT_EQ(box->currentPage, 0);
    PressKey(PaginateTextAction::kReturnKey); // turns to page 1
    EXPECT_EQ(box->currentPage, 1);
    RevealByTime();
    PressKey(PaginateTextAction::kSpaceKey); // after the last page: done
    // Gives the sequence an update in which to move past the finished action before its index is
    // read.
    Frame();
    EXPECT_FALSE(Running());
}

// The action shows the object in its update from what the box had
// revealed by the frame before.
TEST_F(PaginateTextTest, TheContinueObjectShowsExactlyWhileARevealedPageWaits) {
    SetUpPaging("<delay=0.2>One<p>Two", false);
    Monitor().Run(sequence, boxObject);
    // Two frames take the sequence past the gate probe, so Paginate Text is at work when the loop
    // starts.
    Frames(2);
    int shownFrames = 0;
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        EXPECT_EQ(box->currentPage, page);
        // Goes on until the object has been shown for three frames, so the page is seen to wait
        // and not merely to flash. The limit of 200 keeps a page that is not revealed from hanging
        // the test.
        for (int i = 0; i < 200 && shownFrames < 3; ++i) {
            // Read before the frame and compared after it, as the object follows the reveal one
            // frame late.
            const bool revealed = box->IsPageRevealed();
            Frame();
            EXPECT_EQ(more->enabled != 0, revealed) << "frame " << i;
            shownFrames += more->enabled;
        }
        EXPECT_EQ(shownFrames, 3);
        shownFrames = 0;
        // Turns from page 0 to page 1 the first time and ends the action the second time.
        PressKey(PaginateTextAction::kReturnKey);
    }
    Frame();
    EXPECT_FALSE(Running());
    EXPECT_EQ(more->enabled, 0);
}

TEST_F(PaginateTextTest, APageEndingInTheClearCodeTurnsByItself) {
    SetUpPaging("<delay=0.2>One<c>Two", false);
    Monitor().Run(sequence, boxObject);
    Frames(2);
    // No key is pressed here, so a change of page can come only from the clear code.
    for (int i = 0; i < 200 && box->currentPage == 0; ++i) {
        Frame();
        EXPECT_EQ(more->enabled, 0) << "frame " << i;
    }
    EXPECT_EQ(box->currentPage, 1);
    EXPECT_EQ(more->enabled, 0);
    // The text after the code is a page of its own, and the action still has it to finish.
    EXPECT_TRUE(Running());
}

TEST_F(PaginateTextTest, BlockClicksHoldsOthersOffUntilTheEndAndTheBoxItselfAdvances) {
    // "this object" names the box: its clicks reach it, nobody else's do.
    SetUpPaging("<delay=0.2>Hello", true, true);
    // An object outside the dialog, used to ask whether clicks are held off from others.
    Handle<GameObject> other = AddObject();
    Monitor().Run(sequence, boxObject);
    Frames(2);
    InputManager& input = *root->inputManager;
    // With clicks blocked, the capture is held under the id of the box's object, which is what
    // lets clicks on the box through.
    EXPECT_EQ(paginate->GetCaptureKey(), boxObject->GetUniqueId());
    EXPECT_FALSE(input.CanReceiveClick(other->GetUniqueId()));
    Click(); // reveals the page
    EXPECT_TRUE(box->IsPageRevealed());
    EXPECT_TRUE(Running());
    // The first click has only revealed the page, so the others stay held off until the action
    // ends.
    EXPECT_FALSE(input.CanReceiveClick(other->GetUniqueId()));
    Click(); // ends
    Frame();
    EXPECT_FALSE(Running());
    EXPECT_TRUE(input.CanReceiveClick(other->GetUniqueId()));
    // A key of 0 means that the action holds no capture any more.
    EXPECT_EQ(paginate->GetCaptureKey(), 0u);
}

// Save slots in a temporary folder, read by a fresh manager of the root;
// local time in a fixed zone five hours behind UTC.
class SetupSaveUITest : public TextActionsTest {
protected:
    // The base class makes the root, so it goes first. The old manager and storage are kept and
    // put back in TearDown, since the manager is shared with the editor root.
    void SetUp() override {
        TextActionsTest::SetUp();
        const char* tz = std::getenv("TZ");
        // Copied into a string, because setenv may make the pointer from getenv invalid. hadTz
        // tells an unset variable from an empty one, so that TearDown can restore either.
        savedTz = tz ? tz : "";
        hadTz = tz != nullptr;
        setenv("TZ", "EST5", 1);
        // Makes the C library read the changed variable; without it a conversion could still use
        // the zone from before.
        tzset();
        savedManager = root->saveGameManager;
        savedStorage = root->userStorage;
        root->userStorage = Handle<StorageInterface>(NewObject<GenericStorage>(pool));
        root->saveGameManager = NewObject<SaveGameManager>(pool);
        root->saveGameManager->SetFolder(dir.Path());
    }
    // The root gets its manager and storage back while it still exists, so the base class is torn
    // down last.
    void TearDown() override {
        root->saveGameManager = savedManager;
        root->userStorage = savedStorage;
        if (hadTz) setenv("TZ", savedTz.c_str(), 1);
        else unsetenv("TZ");
        tzset();
        TextActionsTest::TearDown();
    }
    // A slot file with the chunks given (a negative type: no TYPE chunk).
    void WriteSlot(int32_t slot, int64_t time, int32_t type) {
        Handle<Archive> archive = NewObject<Archive>(pool);
        archive->AddChunk(FourCC("TIME"), -1, &time, sizeof time, true);
        if (type >= 0) archive->AddChunk(FourCC("TYPE"), -1, &type, sizeof type, true);
        uint64_t size = 0;
        uint8_t* bytes = archive->Write(&size);
        // Copied so that the buffer can be given back at once; it comes from the archive and is
        // released with FreeStorageBuffer.
        const std::vector<uint8_t> image(bytes, bytes + size);
        FreeStorageBuffer(bytes);
        WriteBytes(root->saveGameManager->SlotFileName(slot)->Str(), image);
        // Fills the manager's cache, from which the slot's type and time are served. A cached slot
        // is not read again, so a second call for the same number would leave the old state there.
        root->saveGameManager->LoadSlot(slot, pool);
    }
    // Runs Setup Save UI for the slot; the time-stamp text.
    std::string Run(double slotValue) {
        Handle<ActionSequence> s = NewSequence();
        // Kept in the fixture, so that a test can ask the action for its description after the
        // run. The filled, empty and stamp members must be set before Run is called.
        action = Add<SetupSaveGameUIAction>(s);
        action->slot = ValueField::Constant(slotValue);
        action->filledObject->SetValue(filled->GetUniqueId());
        action->emptyObject->SetValue(empty->GetUniqueId());
        action->timeStampBox->SetValue(ObjectOf(stamp)->GetUniqueId());
        Monitor().Run(s, AddObject());
        return stamp->text;
    }

    TempDir dir;
    Handle<SaveGameManager> savedManager;
    Handle<StorageInterface> savedStorage;
    std::string savedTz;
    bool hadTz = false;
    Handle<GameObject> filled, empty;
    Handle<TextComponent> stamp;
    Handle<SetupSaveGameUIAction> action;
};

TEST_F(SetupSaveUITest, ShowsTheSlotStateAndItsLocalSaveTime) {
    filled = AddObject();
    filled->SetName("Load");
    empty = AddObject();
    empty->SetName("New");
    stamp = Box(mono, 16, 300, 40);
    // Gives the box a text key that the action has to clear, which each row checks.
    stamp->SetTextKey("stale");
    // 5 March 2024 09:07:03 at five hours behind UTC.
    constexpr int64_t kSaved = 1709629623 + 5 * 3600;
    WriteSlot(2, kSaved, 0);
    WriteSlot(3, kSaved, -1);
    // The year for this time does not fit the C library's broken-down time, so the conversion
    // fails. The slot still has a type and counts as filled, but with an empty time stamp.
    WriteSlot(4, INT64_MAX, 1);

    // Slot values are cut to whole numbers, so 2.9 is slot 2, and 1e10 is beyond a 32-bit slot
    // number. The stamp has no leading zeros: 09:07:03 appears as 9:7:3.
    const struct {
        const char* what;
        double slot;
        bool filled;
        const char* stamp;
    } cases[] = {
        {"a saved slot", 2.9, true, "3/5/2024 9:7:3"},
        {"a time without a type counts as empty but shows", 3, false, "3/5/2024 9:7:3"},
        {"a time the C library cannot convert", 4, true, ""},
        {"a slot never loaded", 7, false, ""},
        {"a slot out of range", 1e10, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both flags start as the opposite of what the row expects, so the action has to change
        // each of them.
        filled->enabled = c.filled ? 0 : 1;
        empty->enabled = c.filled ? 1 : 0;
        EXPECT_EQ(Run(c.slot), c.stamp);
        EXPECT_EQ(filled->enabled, c.filled ? 1 : 0);
        EXPECT_EQ(empty->enabled, c.filled ? 0 : 1);
        EXPECT_EQ(stamp->textKey, "");
    }

    // The slot empties: running again swaps both flags back.
    Run(2);
    ASSERT_EQ(filled->enabled, 1);
    // This succeeds because WriteSlot above has loaded slot 2; a slot that is not cached would be
    // refused.
    ASSERT_TRUE(root->saveGameManager->ClearSlot(2, pool));
    EXPECT_EQ(Run(2), "");
    EXPECT_EQ(filled->enabled, 0);
    EXPECT_EQ(empty->enabled, 1);
    // The names are those given to the two objects above, and the space at the end belongs to the
    // text.
    EXPECT_STREQ(action->Describe()->CStr(), "Setup UI for slot 2 (enable Load, disable New) ");
}

// 5 March 2024 09:07:03 at five hours behind UTC.
int64_t SavedAtNineSevenThree() { return 1709629623 + 5 * 3600; }

TEST_F(SetupSaveUITest, AGameSavedInPlayFillsTheMenuOfALaterSession) {
    filled = AddObject();
    filled->SetName("Load");
    empty = AddObject();
    empty->SetName("New");
    stamp = Box(mono, 16, 300, 40);
    // Set for the save alone and taken away before the menu is run, so the time shown later has to
    // come from the file.
    SetWallClockSource(&SavedAtNineSevenThree);
    Handle<ActionSequence> save = NewSequence();
    Handle<SaveGameAction> saveGame = Add<SaveGameAction>(save);
    saveGame->operation = SaveGameAction::kSave;
    saveGame->slot = ValueField::Constant(2);
    Monitor().Run(save, AddObject());
    SetWallClockSource(nullptr);

    // A later session: a manager that has never seen the slot reads its meta
    // data, and the menu shows the slot as saved, with the time of the save.
    root->saveGameManager = NewObject<SaveGameManager>(pool);
    // A new manager has no folder set; it must be given the same one to find the slot file.
    root->saveGameManager->SetFolder(dir.Path());
    // Loading the meta data comes first in the sequence, as the menu action reads what the manager
    // has cached. The other way round, the slot would still be unknown and count as empty.
    Handle<ActionSequence> menu = NewSequence();
    Handle<SaveGameAction> load = Add<SaveGameAction>(menu);
    load->operation = SaveGameAction::kLoadMetaData;
    load->slot = ValueField::Constant(2);
    action = Add<SetupSaveGameUIAction>(menu);
    action->slot = ValueField::Constant(2);
    action->filledObject->SetValue(filled->GetUniqueId());
    action->emptyObject->SetValue(empty->GetUniqueId());
    action->timeStampBox->SetValue(ObjectOf(stamp)->GetUniqueId());
    // Starts from the empty-slot state, so both flags have to be swapped by the action.
    filled->enabled = 0;
    empty->enabled = 1;
    Monitor().Run(menu, AddObject());
    EXPECT_EQ(filled->enabled, 1);
    EXPECT_EQ(empty->enabled, 0);
    EXPECT_EQ(stamp->text, "3/5/2024 9:7:3");
}

} // namespace
} // namespace PLTest

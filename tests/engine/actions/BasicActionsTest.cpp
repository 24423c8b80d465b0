/*
 * Checks the wait, notes, click-blocking and set-variable actions, either run in a sequence on the
 * harness's monitor or started directly. A probe placed after an action logs the frame in which it
 * starts, which tells when the action before it finished. The same actions also go through
 * editing, where GetFields hands out values and SetFields applies them, and through storage, where
 * Write fills an Archive and Read loads a fresh object. Objects are made in the harness's pool, so
 * the harness comes first in each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/actions/SetVariableAction.h"
#include "engine/actions/WaitAction.h"
#include "engine/core/Archive.h"
#include "engine/scene/Project.h"
#include "support/ActionHarness.h"

namespace PL {
namespace {

using test::PlayHarness;
using test::ProbeAction;

// Creates the object through the class factory, so T must be registered under its own kTypeCode.
// The static_cast checks nothing: a code belonging to another class would give a wrongly typed
// handle.
template <class T>
Handle<T> Make(int32_t pool) {
    return Handle<T>(static_cast<T*>(CreateObject(T::kTypeCode, pool)));
}

// The frame in which the probe after the wait started, 0 when it has not.
uint32_t RunWaitFor(PlayHarness& h, const Handle<GameObject>& object, double seconds, int frames) {
    Handle<ActionSequence> s = h.NewSequence();
    PlayHarness::AddWait(s, seconds);
    PlayHarness::AddProbe(s, "After");
    h.Monitor().Run(s, object);
    // The loop ends on the frame in which the probe logs, and a wait that doesn't finish costs at
    // most the given number of frames.
    for (int i = 0; i < frames && PlayHarness::EventsOf("After").empty(); ++i) h.Frame();
    const auto events = PlayHarness::EventsOf("After");
    // A result of 0 has two meanings: no event yet, or a probe that started inside Run before the
    // first frame. Callers that care must also look at the number of events.
    return events.empty() ? 0 : events[0].frame;
}

TEST(WaitActionTest, RunsOnTheObjectsClock) {
    {
        // Frames of 0.1 s at half speed: 2 s of the clock take 4 s of frames.
        PlayHarness h;
        h.Time().SetClockScale(7, 0.5f);
        // 4 s at 0.1 s a frame is frame 40. The limit of 100 leaves room for a late end to show up
        // as a wrong number.
        EXPECT_EQ(RunWaitFor(h, h.AddObject(7), 2.0, 100), 40u);
    }
    {
        PlayHarness h;
        h.Time().SetClockScale(7, 0.0f);
        EXPECT_EQ(RunWaitFor(h, h.AddObject(7), 2.0, 100), 0u);
        // The sequence still counts as running, so the 0 above means the wait is held by the
        // stopped clock and not that the run was dropped.
        EXPECT_EQ(h.Monitor().GetRunningCount(), 1u);
    }
    {
        PlayHarness h;
        EXPECT_EQ(RunWaitFor(h, h.AddObject(), 0.0, 5), 0u); // done at once, inside Run
        EXPECT_EQ(PlayHarness::EventsOf("After").size(), 1u);
    }
}

// The wait reads its bound variable while it runs. After three frames of 0.1 s the limit of 5 s is
// far off; lowering the variable to 0.2 puts the end in the past, so the very next frame finishes
// the wait.
TEST(WaitActionTest, BoundSecondsMoveTheEnd) {
    PlayHarness h;
    const uint64_t id = h.root->project->variables->SetValue("Delay", 5.0);
    Handle<ActionSequence> s = h.NewSequence();
    Handle<WaitAction> wait = PlayHarness::AddWait(s, 0.0);
    // A non-zero variable id binds the field to that variable. Elsewhere in these tests an id of 0
    // stores the last argument as a plain constant.
    wait->seconds.Set(id, 0, h.pool, 0.0);
    PlayHarness::AddProbe(s, "After");
    h.Monitor().Run(s, h.AddObject());
    h.Frames(3);
    EXPECT_TRUE(PlayHarness::EventsOf("After").empty());
    h.root->project->variables->SetValueById(id, 0.2);
    h.Frame();
    EXPECT_EQ(PlayHarness::EventsOf("After").size(), 1u);
}

TEST(WaitActionTest, DescriptionFieldsAndStorage) {
    PlayHarness h;
    Handle<WaitAction> wait = Make<WaitAction>(h.pool);
    // A wait that has not been started holds -1 here, which no reading of a clock that starts at 0
    // can equal.
    EXPECT_FLOAT_EQ(wait->startTime, -1.0f);
    wait->seconds.Set(0, 0, h.pool, 1.5);
    Handle<StringObject> first = wait->Describe();
    EXPECT_STREQ(first->CStr(), "Wait 1.5 seconds");
    wait->seconds.Set(0, 0, h.pool, 2.0);
    Handle<StringObject> second = wait->Describe();
    // Describe refills one string object, so the handle taken earlier now shows the new text. A
    // caller that needs the old summary must copy it before calling again.
    EXPECT_EQ(first.GetId(), second.GetId());
    EXPECT_STREQ(first->CStr(), "Wait 2 seconds");

    Handle<Archive> archive = NewObject<Archive>(h.pool);
    wait->Write(archive, -1, true);
    Handle<WaitAction> back = Make<WaitAction>(h.pool);
    back->Read(archive, archive->FindChild(WaitAction::kTypeCode, -1));
    EXPECT_DOUBLE_EQ(back->seconds.Evaluate(h.pool), 2.0);

    // A 7-byte record is too short to hold the field: the action keeps it.
    const uint8_t shortRecord[7] = {1, 2, 3, 4, 5, 6, 7};
    const int32_t bad = archive->AddChunk(WaitAction::kTypeCode, -1, shortRecord, sizeof shortRecord, true);
    back->Read(archive, bad);
    EXPECT_DOUBLE_EQ(back->seconds.Evaluate(h.pool), 2.0);
    EXPECT_FALSE(back->seconds.IsBound());
    // An index of -1 stands for a record that was not found, as in the FindChunk check further
    // down. Read must accept it and leave the field alone.
    back->Read(archive, -1);
    EXPECT_DOUBLE_EQ(back->seconds.Evaluate(h.pool), 2.0);

    // Fields: export and apply, and another class's array applies nothing.
    FieldValue* own = back->GetFields(false);
    EXPECT_FLOAT_EQ(own[0].value.f, 2.0f);
    // The array asked for with true belongs to the caller: it can be edited, applied with
    // SetFields, and must be released with FreeFieldValues and the descriptor of the class that
    // made it.
    FieldValue* copy = back->GetFields(true);
    copy[0].value.f = 3.5f;
    EXPECT_TRUE(back->SetFields(copy));
    EXPECT_DOUBLE_EQ(back->seconds.Evaluate(h.pool), 3.5);
    Handle<BlockClicksAction> block = Make<BlockClicksAction>(h.pool);
    EXPECT_FALSE(block->SetFields(copy));
    EXPECT_EQ(block->block, 1);
    FreeFieldValues(copy, back->GetDescriptor());
}

TEST(NotesActionTest, NeverReachesAPackage) {
    PlayHarness h;
    Handle<ActionSequence> s = h.NewSequence();
    Handle<NotesAction> notes(s->AddAction(NotesAction::kTypeCode));
    PlayHarness::AddWait(s, 1.0);
    EXPECT_STREQ(notes->Describe()->CStr(), "");
    FieldValue* copy = notes->GetFields(true);
    SetFieldText(copy[0], "remember the key");
    EXPECT_TRUE(notes->SetFields(copy));
    // Once there is a note, Describe returns the note's own string object and not a copy, so
    // changing the returned text would change the note.
    EXPECT_EQ(notes->Describe().GetId(), notes->note.GetId());
    EXPECT_STREQ(notes->Describe()->CStr(), "remember the key");
    // An emptied note keeps its text.
    SetFieldText(copy[0], "");
    notes->SetFields(copy);
    EXPECT_STREQ(notes->note->CStr(), "remember the key");
    FreeFieldValues(copy, notes->GetDescriptor());

    // One sequence is written both ways. With the export flag the note is left out and the wait
    // moves from index 1 to index 0; without it both actions come back in order.
    for (bool exportFlag : {false, true}) {
        Handle<Archive> archive = NewObject<Archive>(h.pool);
        s->Write(archive, -1, exportFlag);
        Handle<ActionSequence> back = h.NewSequence();
        back->Read(archive, archive->FindChild(ActionSequence::kChunkTag, -1));
        if (exportFlag) {
            ASSERT_EQ(back->GetActionCount(), 1);
            EXPECT_EQ(back->GetAction(0)->GetTypeCode(), WaitAction::kTypeCode);
            // Looks at the archive itself, because a note that was written but skipped by Read
            // would still give the right action count.
            EXPECT_EQ(archive->FindChunk(NotesAction::kTypeCode, 0), -1);
        } else {
            ASSERT_EQ(back->GetActionCount(), 2);
            EXPECT_STREQ(Handle<NotesAction>(back->GetAction(0))->note->CStr(), "remember the key");
        }
    }
}

TEST(BlockClicksActionTest, BlocksStackAndYieldToOtherCaptures) {
    PlayHarness h;
    InputManager& input = h.Input();
    Handle<BlockClicksAction> block = Make<BlockClicksAction>(h.pool);
    Handle<BlockClicksAction> allow = Make<BlockClicksAction>(h.pool);
    allow->block = 0;
    EXPECT_STREQ(block->Describe()->CStr(), "Start Blocking Clicks");
    EXPECT_STREQ(allow->Describe()->CStr(), "Allow Clicks");

    allow->Start(); // nothing blocks: nothing happens
    EXPECT_TRUE(input.CanReceiveClick(42));
    // Blocks are counted. Two starts need two allows: after the first allow one block is left and
    // clicks are still refused, and the second lets them through.
    block->Start();
    block->Start();
    allow->Start();
    EXPECT_TRUE(input.HasClickCapture(BlockClicksAction::kBlocker));
    EXPECT_FALSE(input.CanReceiveClick(42));
    allow->Start();
    EXPECT_TRUE(input.CanReceiveClick(42));

    // With another capture already in place a block adds nothing, so the object holding that
    // capture keeps its clicks.
    input.AddClickCapture(42);
    block->Start();
    EXPECT_FALSE(input.HasClickCapture(BlockClicksAction::kBlocker));
    EXPECT_TRUE(input.CanReceiveClick(42));

    // The option index is the inverse of the flag; any other index allows.
    EXPECT_EQ(block->GetFields(false)[0].value.i, 0);
    EXPECT_EQ(allow->GetFields(false)[0].value.i, 1);
    FieldValue* copy = block->GetFields(true);
    // The list has indexes 0 (block) and 1 (allow). Index 5 lies outside it and must give a flag
    // of 0, since only index 0 blocks.
    copy[0].value.i = 5;
    block->SetFields(copy);
    EXPECT_EQ(block->block, 0);
    FreeFieldValues(copy, block->GetDescriptor());

    Handle<Archive> archive = NewObject<Archive>(h.pool);
    allow->Write(archive, -1, false);
    Handle<BlockClicksAction> back = Make<BlockClicksAction>(h.pool);
    back->Read(archive, archive->FindChild(BlockClicksAction::kTypeCode, -1));
    EXPECT_EQ(back->block, 0);
    // The read above left 0, so the flag is set to 1 first. An empty record that was taken as zero
    // would then show.
    back->block = 1;
    back->Read(archive, archive->AddChunk(BlockClicksAction::kTypeCode, -1, nullptr, 0, true));
    EXPECT_EQ(back->block, 1);
}

TEST(SetVariableActionTest, CompilesNormalisedTextAndWritesTheTarget) {
    PlayHarness h;
    VariableDatabase& project = *h.root->project->variables;
    const uint64_t score = project.SetValue("Stats/Score", 4.0);
    Handle<SetVariableAction> set = Make<SetVariableAction>(h.pool);
    EXPECT_STREQ(set->Describe()->CStr(), ""); // no target
    set->target.Set(score, 0, h.pool, 0.0);
    // The variable is stored as "Stats/Score", yet the expression finds it by its last part, and
    // the later "score*2" finds it in lower case too. Start compiles the text itself: 4 + 1 gives
    // 5.
    set->expression->Set("Score + 1");
    set->Start();
    EXPECT_DOUBLE_EQ(project.GetValue(score), 5.0);
    EXPECT_STREQ(set->Describe()->CStr(), "'Stats/Score' = Score + 1");

    // Unknown names do not compile, and Start then writes nothing.
    set->expression->Set("score + nobody");
    // A result above 0 reports failure. The score must stay at 5 afterwards, which the reloaded
    // action below depends on.
    EXPECT_GT(set->Compile(), 0);
    set->Start();
    EXPECT_FALSE(set->IsCompiled());
    EXPECT_DOUBLE_EQ(project.GetValue(score), 5.0);

    // Fields compile at once; the target is a variable-only entry.
    FieldValue* copy = set->GetFields(true);
    EXPECT_EQ(copy[0].constantOnly, 2);
    EXPECT_EQ(copy[0].boundVariable, score);
    SetFieldText(copy[1], "score*2");
    EXPECT_TRUE(set->SetFields(copy));
    EXPECT_TRUE(set->IsCompiled());
    FreeFieldValues(copy, set->GetDescriptor());

    // Storage: the target record, then the text.
    Handle<Archive> archive = NewObject<Archive>(h.pool);
    set->Write(archive, -1, false);
    Handle<SetVariableAction> back = Make<SetVariableAction>(h.pool);
    back->Read(archive, archive->FindChild(SetVariableAction::kTypeCode, -1));
    EXPECT_EQ(back->target.variableId, score);
    EXPECT_STREQ(back->expression->CStr(), "score*2");
    // Read restores the text but does not compile it; the first Start does. The score is still 5,
    // so "score*2" writes 10.
    EXPECT_FALSE(back->IsCompiled());
    back->Start();
    EXPECT_DOUBLE_EQ(project.GetValue(score), 10.0);

    // Summaries are cut at 16383 characters.
    set->expression->Set(std::string(20000, 'x').c_str());
    EXPECT_EQ(set->Describe()->Length(), 16383);
}

// Both objects own a variable called "hp" and share one action. Each run has to bind the name
// again to the object it was started on, giving 10 + 1 and 20 + 1; a binding kept from the first
// run would write 11 twice.
TEST(SetVariableActionTest, EachRunReadsItsOwnObject) {
    PlayHarness h;
    Handle<GameObject> a = h.AddObject();
    Handle<GameObject> b = h.AddObject();
    a->GetVariables()->SetValue("hp", 10.0);
    b->GetVariables()->SetValue("hp", 20.0);
    const uint64_t out = h.root->project->variables->SetValue("out", 0.0);
    Handle<ActionSequence> s = h.NewSequence();
    Handle<SetVariableAction> set(s->AddAction(SetVariableAction::kTypeCode));
    set->target.Set(out, 0, h.pool, 0.0);
    set->expression->Set("hp + 1");
    h.Monitor().Run(s, a);
    EXPECT_DOUBLE_EQ(h.root->project->variables->GetValue(out), 11.0);
    h.Monitor().Run(s, b);
    EXPECT_DOUBLE_EQ(h.root->project->variables->GetValue(out), 21.0);
    // Without an object the object's names are not bound.
    h.Monitor().Run(s, Handle<GameObject>());
    EXPECT_FALSE(set->IsCompiled());
}

} // namespace
} // namespace PL

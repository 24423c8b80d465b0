/*
 * Exercises a sequence without the monitor: the tests call Start, Update and Reset themselves and
 * check the index, the running actions and the order in which probes start. Index -1 means
 * stopped. Otherwise it is the position reached, and it can go past the last action while earlier
 * ones still run. The later tests cover editing, the archive form and the field records, where
 * reading and importing rebuild the actions and leave the sequence stopped. Probes write to one
 * shared log, so cases that reuse names each make a new harness.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/actions/ActionSequence.h"
#include "engine/actions/SetVariableAction.h"
#include "engine/actions/WaitAction.h"
#include "engine/core/Archive.h"
#include "support/ActionHarness.h"

namespace PL {
namespace {

using test::PlayHarness;
using test::ProbeAction;

// Joins the names of the started probes in log order, so a run can be checked as one word: A, then
// a wait, then B reads "AB" once the wait is over. Updates are left out, and the log isn't split
// by sequence.
std::string Starts() {
    std::string out;
    for (const test::ProbeEvent& e : test::ProbeLog())
        if (e.what == 'S') out += e.probe;
    return out;
}

// One row per run rule: build, then drive and check.
struct RunCase {
    const char* name;
    std::function<void(PlayHarness&, const Handle<ActionSequence>&)> check;
};

TEST(ActionSequenceTest, RunRules) {
    const RunCase cases[] = {
        {"empty",
         [](PlayHarness&, const Handle<ActionSequence>& s) {
             // With no actions the sequence counts as finished even before Start, and Start leaves
             // it stopped.
             EXPECT_TRUE(s->IsFinished());
             s->Start();
             EXPECT_EQ(s->GetIndex(), -1);
             EXPECT_TRUE(s->IsFinished());
         }},
        {"all instant",
         [](PlayHarness&, const Handle<ActionSequence>& s) {
             for (const char* n : {"A", "B", "C"}) PlayHarness::AddProbe(s, n);
             // Actions that are done within their start don't need an Update: one Start runs
             // through the three and puts the index back to -1.
             s->Start();
             EXPECT_EQ(Starts(), "ABC");
             EXPECT_EQ(s->GetIndex(), -1);
             EXPECT_TRUE(s->GetRunning().empty());
         }},
        {"A, Wait 1 s, B",
         [](PlayHarness& h, const Handle<ActionSequence>& s) {
             PlayHarness::AddProbe(s, "A");
             PlayHarness::AddWait(s, 1.0);
             PlayHarness::AddProbe(s, "B");
             s->Start();
             EXPECT_EQ(Starts(), "A");
             // The wait at index 1 has started and holds the sequence there, so B at index 2 has
             // not.
             EXPECT_EQ(s->GetIndex(), 1);
             // Frames of 0.1 s: the clock reaches 1 s in the tenth.
             for (int frame = 1; frame <= 9; ++frame) {
                 h.Frame();
                 // The sequence was started directly, so the monitor does not advance it. Frame
                 // moves the clock first, and Update then reads the new time; the other way round
                 // the wait would end one step late.
                 s->Update();
             }
             EXPECT_EQ(Starts(), "A");
             h.Frame();
             s->Update();
             EXPECT_EQ(Starts(), "AB");
             ASSERT_EQ(PlayHarness::EventsOf("B").size(), 1u);
             EXPECT_EQ(PlayHarness::EventsOf("B")[0].frame, 10u);
             EXPECT_EQ(s->GetIndex(), -1);
         }},
        {"non-waiting action last, three frames",
         [](PlayHarness&, const Handle<ActionSequence>& s) {
             PlayHarness::AddProbe(s, "A");
             // This probe is done on its third update and does not hold up the sequence, so Start
             // goes past it while it is still running.
             PlayHarness::AddProbe(s, "P", 3, false);
             s->Start();
             EXPECT_EQ(s->GetIndex(), 2);
             EXPECT_EQ(s->GetRunning().size(), 1u);
             s->Update();
             // The index keeps counting after the last action: 2 after Start, then 3 and 4. It
             // must be checked against the action count before it is used to fetch an action.
             EXPECT_EQ(s->GetIndex(), 3);
             EXPECT_FALSE(s->IsFinished());
             s->Update();
             EXPECT_EQ(s->GetIndex(), 4);
             EXPECT_FALSE(s->IsFinished());
             s->Update();
             EXPECT_TRUE(s->GetRunning().empty());
             // The sequence is finished as soon as nothing is running, yet the index stays past
             // the end until Reset. IsFinished is the test for the end, not an index of -1.
             EXPECT_TRUE(s->IsFinished());
             EXPECT_GT(s->GetIndex(), 2);
             s->Reset();
             EXPECT_EQ(s->GetIndex(), -1);
         }},
        {"Start while running",
         [](PlayHarness&, const Handle<ActionSequence>& s) {
             PlayHarness::AddProbe(s, "W", ProbeAction::kNever, true);
             s->Start();
             // A second Start on a running sequence is ignored; otherwise W would appear twice in
             // the log.
             s->Start();
             EXPECT_EQ(Starts(), "W");
             EXPECT_EQ(s->GetIndex(), 0);
         }},
        {"never-done waiting action holds",
         [](PlayHarness&, const Handle<ActionSequence>& s) {
             PlayHarness::AddProbe(s, "W", ProbeAction::kNever, true);
             PlayHarness::AddProbe(s, "B");
             s->Start();
             for (int i = 0; i < 5; ++i) s->Update();
             EXPECT_EQ(Starts(), "W");
             EXPECT_EQ(s->GetIndex(), 0);
             EXPECT_FALSE(s->IsFinished());
         }},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlayHarness h;
        c.check(h, h.NewSequence());
    }
}

TEST(ActionSequenceTest, AnActionThatStopsItsOwnSequenceEndsTheStart) {
    PlayHarness h;
    Handle<ActionSequence> s = h.NewSequence();
    // The probe resets its own sequence from inside Start's pass over the actions. Start has to
    // notice that it was stopped and must not go on to B.
    PlayHarness::AddProbe(s, "A")->resetOnStart = s;
    PlayHarness::AddProbe(s, "B");
    s->Start();
    EXPECT_EQ(Starts(), "A");
    EXPECT_EQ(s->GetIndex(), -1);
    EXPECT_TRUE(s->IsFinished());
}

TEST(ActionSequenceTest, MoveActionReordersAndStops) {
    struct Move {
        int from, to;
        const char* order;
        int result;
    };
    // The second number is the index the action has after the move, so 0 to 2 turns ABCD into
    // BCAD. A target of 4 is past the end and lands at 3, and the call returns the index really
    // used.
    const Move moves[] = {{0, 2, "BCAD", 2}, {0, 4, "BCDA", 3}, {1, 2, "ACBD", 2}, {2, 1, "ACBD", 1}};
    for (const Move& m : moves) {
        SCOPED_TRACE(testing::Message() << m.from << "->" << m.to);
        PlayHarness h;
        Handle<ActionSequence> s = h.NewSequence();
        // Probes that never finish keep the sequence at index 0, so the stop caused by the move
        // can be seen.
        for (const char* n : {"A", "B", "C", "D"}) PlayHarness::AddProbe(s, n, ProbeAction::kNever, true);
        s->Start();
        ASSERT_EQ(s->GetIndex(), 0);
        EXPECT_EQ(s->MoveAction(m.from, m.to), m.result);
        std::string order;
        for (int i = 0; i < s->GetActionCount(); ++i) order += Handle<ProbeAction>(s->GetAction(i))->name;
        EXPECT_EQ(order, m.order);
        EXPECT_EQ(s->GetIndex(), -1);
        EXPECT_TRUE(s->GetRunning().empty());
    }
}

TEST(ActionSequenceTest, RemoveActionTakesItOutOfRunningToo) {
    PlayHarness h;
    Handle<ActionSequence> s = h.NewSequence();
    // P does not hold the sequence, so W starts in the same pass and both are running when P is
    // removed.
    PlayHarness::AddProbe(s, "P", ProbeAction::kNever, false);
    PlayHarness::AddProbe(s, "W", ProbeAction::kNever, true);
    s->Start();
    ASSERT_EQ(s->GetRunning().size(), 2u);
    s->RemoveAction(0);
    EXPECT_EQ(s->GetActionCount(), 1);
    // Removing an action takes just that one out of the running list. Unlike a move, it leaves the
    // other action running.
    ASSERT_EQ(s->GetRunning().size(), 1u);
    EXPECT_EQ(Handle<ProbeAction>(s->GetRunning()[0])->name, "W");
    // A code without a registered class gives an empty handle and adds nothing, so callers have to
    // check the result.
    EXPECT_FALSE(s->AddAction(FourCC("NONE")).IsValid());
    EXPECT_EQ(s->GetActionCount(), 1);
}

// Type codes in order let two sequences be compared by class and position without looking at their
// fields.
std::vector<uint32_t> Codes(const Handle<ActionSequence>& s) {
    std::vector<uint32_t> out;
    for (int i = 0; i < s->GetActionCount(); ++i) out.push_back(s->GetAction(i)->GetTypeCode());
    return out;
}

TEST(ActionSequenceTest, ArchiveRoundTripAndDamagedChunks) {
    PlayHarness h;
    test::LogCapture log;
    Handle<ActionSequence> s = h.NewSequence();
    for (uint32_t code : {WaitAction::kTypeCode, NotesAction::kTypeCode, BlockClicksAction::kTypeCode,
                          SetVariableAction::kTypeCode, WaitAction::kTypeCode})
        ASSERT_TRUE(s->AddAction(code).IsValid());

    Handle<Archive> archive = NewObject<Archive>(h.pool);
    s->Write(archive, -1, false);
    const int32_t chunk = archive->FindChild(ActionSequence::kChunkTag, -1);
    ASSERT_GE(chunk, 0);
    uint32_t stored = 0;
    // The sequence chunk's own data is the number of actions as 32 bits; the actions follow as
    // child chunks.
    ASSERT_TRUE(archive->ReadChunkFixed(chunk, &stored, sizeof stored));
    EXPECT_EQ(stored, 5u);

    // Through the byte image, as from a file.
    uint64_t length = 0;
    uint8_t* image = archive->Write(&length);
    ASSERT_NE(image, nullptr);
    Handle<Archive> read = NewObject<Archive>(h.pool);
    uint8_t* copy = new uint8_t[length];
    std::memcpy(copy, image, length);
    // The image from Write belongs to the caller and is released with delete[]. The copy handed to
    // Read is not freed here.
    delete[] image;
    ASSERT_TRUE(read->Read(copy, length));
    Handle<ActionSequence> back = h.NewSequence();
    EXPECT_TRUE(back->Read(read, read->FindChild(ActionSequence::kChunkTag, -1)));
    EXPECT_EQ(Codes(back), Codes(s));
    EXPECT_EQ(back->GetIndex(), -1);

    // An unknown tag is skipped with a warning naming it, and a count that
    // disagrees with the children is ignored.
    Handle<Archive> odd = NewObject<Archive>(h.pool);
    // The chunk below gets two children, so 7 disagrees with them. Just the notes action is left
    // after the read, since the other tag has no class.
    const uint32_t wrongCount = 7;
    const int32_t sq = odd->AddChunk(ActionSequence::kChunkTag, -1, &wrongCount, 4, true);
    const uint8_t zero = 0;
    odd->AddChunk(FourCC("ZZZQ"), sq, &zero, 1, true);
    odd->AddChunk(NotesAction::kTypeCode, sq, &zero, 1, true);
    Handle<ActionSequence> partial = h.NewSequence();
    partial->Read(odd, sq);
    EXPECT_EQ(Codes(partial), std::vector<uint32_t>{NotesAction::kTypeCode});
    EXPECT_TRUE(test::LogCapture::Contains("ZZZQ"));

    // A missing chunk empties the sequence.
    partial->Read(odd, -1);
    EXPECT_EQ(partial->GetActionCount(), 0);
}

TEST(ActionSequenceTest, ReadRefusesNestingDeeperThan64) {
    PlayHarness h;
    test::LogCapture log;
    // A probe class that reads a child sequence from its chunk, as container
    // actions do.
    struct Nest : ProbeAction {
        void Read(const Handle<Archive>& archive, int32_t chunk) override {
            // The child exists before it is read, so a refused read leaves an empty sequence and
            // not an empty handle, and the walk below can stop there.
            child = NewObject<ActionSequence>(GetPool());
            ok = child->Read(archive, archive->FindChild(ActionSequence::kChunkTag, chunk));
        }
        // Hides the probe's own field of the same name, so the handle has to be of this class to
        // reach the sequence that was read.
        Handle<ActionSequence> child;
        bool ok = true;
    };
    RegisterFactory(FourCC("NEST"), &CreateByIdiom<Nest>);
    // Depth counts sequence chunks: the root is the first and the loop adds one action with one
    // sequence for each further level, so 64 takes 63 actions. The innermost count says 1 without
    // a child, which the reader tolerates.
    auto build = [&](int depth) {
        Handle<Archive> archive = NewObject<Archive>(h.pool);
        const uint32_t one = 1;
        const uint8_t zero = 0;
        int32_t parent = archive->AddChunk(ActionSequence::kChunkTag, -1, &one, 4, true);
        for (int i = 1; i < depth; ++i) {
            const int32_t action = archive->AddChunk(FourCC("NEST"), parent, &zero, 1, true);
            parent = archive->AddChunk(ActionSequence::kChunkTag, action, &one, 4, true);
        }
        return archive;
    };
    // Follows the first action of each level down to an empty sequence, counting levels and
    // remembering whether a nested read failed on the way.
    auto deepest = [](const Handle<ActionSequence>& top) {
        int depth = 1;
        Handle<ActionSequence> s = top;
        bool ok = true;
        while (s->GetActionCount() > 0) {
            Handle<Nest> nest(s->GetAction(0));
            ok = ok && nest->ok;
            s = nest->child;
            ++depth;
        }
        return std::make_pair(depth, ok);
    };
    Handle<ActionSequence> top = h.NewSequence();
    Handle<Archive> fits = build(64);
    EXPECT_TRUE(top->Read(fits, fits->FindChild(ActionSequence::kChunkTag, -1)));
    EXPECT_EQ(deepest(top), std::make_pair(64, true));
    Handle<Archive> deep = build(65);
    top->Read(deep, deep->FindChild(ActionSequence::kChunkTag, -1));
    // The refusal happens inside a nested action's read, so it is looked for in that action's flag
    // and not in the result of the outermost call.
    EXPECT_FALSE(deepest(top).second);
    EXPECT_TRUE(test::LogCapture::Contains("nested"));
}

TEST(ActionSequenceTest, FieldSets) {
    PlayHarness h;
    Handle<ActionSequence> s = h.NewSequence();
    Handle<WaitAction> wait = PlayHarness::AddWait(s, 2.5);
    s->AddAction(BlockClicksAction::kTypeCode);

    ActionFieldSet* first = s->ExportFields();
    ASSERT_EQ(first->count, 2);
    FieldValue** arrays = first->fields;
    const FieldValue* waitArray = arrays[0];
    ActionFieldSet* second = s->ExportFields();
    // While the actions are unchanged, an export reuses the same arrays, so pointers taken from
    // the first set still hold. The sets are not freed by the caller.
    EXPECT_EQ(second->fields, arrays);
    EXPECT_EQ(second->fields[0], waitArray);
    EXPECT_FLOAT_EQ(second->fields[0][0].value.f, 2.5f);
    EXPECT_EQ(second->classes[0]->descriptor->classCode, WaitAction::kTypeCode);

    // A new action makes the exported records out of date, so the next export has to build three
    // of them.
    s->AddAction(NotesAction::kTypeCode);
    ActionFieldSet* third = s->ExportFields();
    ASSERT_EQ(third->count, 3);
    EXPECT_EQ(third->classes[2]->descriptor->classCode, NotesAction::kTypeCode);

    // Apply takes edited values and clears the changed flags.
    third->fields[0][0].value.f = 4.0f;
    // The flag marks the value as edited. Applying copies 4 into the wait and sets the flag back
    // to 0, so the same edit is not taken twice.
    third->fields[0][0].changed = 1;
    s->ApplyFields(third);
    EXPECT_DOUBLE_EQ(wait->seconds.Evaluate(h.pool), 4.0);
    EXPECT_EQ(third->fields[0][0].changed, 0);
    // A null set is accepted.
    s->ApplyFields(nullptr);

    // Import rebuilds the actions from the records.
    Handle<ActionSequence> copy = h.NewSequence();
    copy->ImportFields(third);
    ASSERT_EQ(copy->GetActionCount(), 3);
    EXPECT_DOUBLE_EQ(Handle<WaitAction>(copy->GetAction(0))->seconds.Evaluate(h.pool), 4.0);
    EXPECT_EQ(copy->GetAction(2)->GetTypeCode(), NotesAction::kTypeCode);
    EXPECT_EQ(copy->GetIndex(), -1);
    // Right after an import no export is cached, shown as -1, so the export below builds new
    // records.
    EXPECT_EQ(copy->GetCachedCount(), -1);
    EXPECT_EQ(copy->ExportFields()->count, 3);
}

TEST(ActionSequenceTest, ImportSkipsRecordsOfClassesThatCannotBeCreated) {
    PlayHarness h;
    test::LogCapture log;
    Handle<ActionSequence> s = h.NewSequence();
    PlayHarness::AddWait(s, 1.0);
    PlayHarness::AddWait(s, 3.0);
    ActionFieldSet* set = s->ExportFields();
    static const ClassDescriptor unknownDescriptor = {FourCC("NONE"), "None", nullptr, 0, nullptr};
    static const ActionClassInfo unknown = {0, &unknownDescriptor};
    std::vector<const ActionClassInfo*> classes = {&unknown, set->classes[1]};
    // The skipped record carries the 1 s wait's values. If the import paired records with created
    // actions by count instead of by position, the new wait would read 1 instead of 3.
    std::vector<FieldValue*> fields = {set->fields[0], set->fields[1]};
    // The set just points into the two vectors, so they have to outlive the import.
    ActionFieldSet mixed{2, classes.data(), fields.data()};
    Handle<ActionSequence> copy = h.NewSequence();
    copy->ImportFields(&mixed);
    ASSERT_EQ(copy->GetActionCount(), 1);
    // The created action got its own record's array, not the skipped one's.
    EXPECT_DOUBLE_EQ(Handle<WaitAction>(copy->GetAction(0))->seconds.Evaluate(h.pool), 3.0);
    EXPECT_TRUE(test::LogCapture::Contains("NONE"));
}

} // namespace
} // namespace PL

// The stored forms of the flow, input, value, list, snapshot and overlap
// actions: round trips, byte layouts against chunk-by-chunk fixtures, older
// layouts, and short or missing records.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/actions/CheckObjectIntersectionAction.h"
#include "engine/actions/CheckVariableAction.h"
#include "engine/actions/ManipulateListAction.h"
#include "engine/actions/ManipulateVariablesAction.h"
#include "engine/actions/RepeatAction.h"
#include "engine/actions/SelectSnapshotAction.h"
#include "engine/actions/SetCurrentObjectAction.h"
#include "engine/actions/WaitForClickAction.h"
#include "engine/core/Archive.h"
#include "engine/core/GameObjectReference.h"
#include "engine/scene/Project.h"
#include "engine/scene/ReadSource.h"
#include "engine/variables/ListDatabase.h"
#include "support/ActionHarness.h"
#include "tests/engine/scene/SceneFileSupport.h"
#include "StoredFormSupport.h"

namespace PL {
namespace {

using test::As;
using test::Constant;
using test::Dump;
using test::ExpectSameFields;
using test::Field;
using test::MakeAction;
using test::PlayHarness;
using test::Put;
using test::ReadBack;
using test::Written;

// A scene with variables, an object with its own variable and list, a
// project list and a snapshot.
class StoredFormsTest : public ::testing::Test {
protected:
    // Keeps ids for the variables, lists and snapshot, because ids are what the stored records
    // hold. The fixtures below compare against these same numbers.
    void SetUp() override {
        hp = h.scene->variables->SetValue("hp", 3.0);
        max = h.scene->variables->SetValue("max", 9.0);
        object = h.AddObject();
        object->SetName("Crate");
        // This variable lives in the object and not in the scene, so a field bound to it must also
        // name the owner.
        own = object->GetVariables()->SetValue("own", 1.0);
        ownList = object->GetLists()->CreateList();
        projectList = h.root->project->lists->CreateList();
        snapshot = h.scene->AddSnapshot();
    }
    // An owner of 0 means a scene variable such as hp. For an object's variable the owner is that
    // object's id or a reference code such as kThis.
    ValueField Bound(uint64_t id, uint64_t owner = 0) const {
        ValueField field;
        field.Set(id, owner, h.pool, 0.0);
        return field;
    }
    // A list reference that carries its owning object. The fixtures below store it with 3 in the
    // scope field and the object's id after it.
    ListReference ObjectList() const { return ListReference(object->GetLists(), ownList, object); }
    Handle<GameObjectReference> Ref(uint64_t value) const { return GameObjectReference::Create(value, h.pool); }

    // Declared before the object handle, so it is destroyed after it and the pool outlives what
    // was made in it.
    PlayHarness h;
    Handle<GameObject> object;
    uint64_t hp = 0, max = 0, own = 0, ownList = 0, projectList = 0, snapshot = 0;
};

// A row fills an action with values that differ from its defaults. The action is written, read
// into a new one, compared field by field and written again, so a field lost in Write or in Read
// shows up. A field added to one of these classes needs a value in its row.
TEST_F(StoredFormsTest, EveryClassRoundTrips) {
    struct Row {
        uint32_t code;
        std::function<void(const Handle<Action>&)> set;
    };
    const uint64_t id = object->GetUniqueId();
    const Row rows[] = {
        {CheckVariableAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<CheckVariableAction>(a);
             x->variable = Bound(hp);
             x->method = 3;
             x->value = ValueField::Constant(2.5);
             x->waitFlag = 1;
             PlayHarness::AddProbe(x->matchSequence, "m");
             PlayHarness::AddProbe(x->noMatchSequence, "n");
         }},
        {WaitForVariableAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<WaitForVariableAction>(a);
             // One side is bound to the object's variable and the other to a scene variable, so
             // the owner has to survive for each field separately.
             x->variable = Bound(own, id);
             x->value = Bound(max);
             x->method = 5;
         }},
        {RepeatAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<RepeatAction>(a);
             x->count = Bound(hp);
             x->waitFlag = 0;
             PlayHarness::AddProbe(x->child, "c");
         }},
        {RepeatForEachAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<RepeatForEachAction>(a);
             x->list = ObjectList();
             // The owner is given as the code for the running object. It must be stored as that
             // code and not turned into the id it would resolve to.
             x->rowVariable = Bound(own, GameObjectReference::kThis);
             x->waitFlag = 0;
             PlayHarness::AddProbe(x->child, "c");
         }},
        {WaitForClickAction::kTypeCode, [&](const Handle<Action>& a) { As<WaitForClickAction>(a)->blockClicks = 0; }},
        {CheckKeyAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<CheckKeyAction>(a);
             x->key = 3;
             x->method = 2;
             x->waitFlag = 1;
             x->source = 1;
             x->buttonId = 77;
             PlayHarness::AddProbe(x->child, "c");
         }},
        {SetCurrentObjectAction::kTypeCode,
         [&](const Handle<Action>& a) { As<SetCurrentObjectAction>(a)->target->SetValue(id); }},
        {ManipulateVariablesAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<ManipulateVariablesAction>(a);
             // The numbers need to differ from a fresh action's; nothing is executed here.
             x->method = 2;
             x->operation = 1;
             x->axis = 0;
             x->startValue = ValueField::Constant(1.5);
             x->increment = Bound(hp);
             x->randomMin = ValueField::Constant(-2.0);
             x->randomMax = Bound(own, id);
             // The list mixes a bound variable with a plain constant. The current layout keeps
             // both kinds, while the older one below drops constants.
             x->variables = {Bound(hp), ValueField::Constant(4.0)};
             // Three codes and one real id, stored in this order. As the sequence is never run,
             // the codes need no context to resolve against.
             x->objects = {Ref(GameObjectReference::kThis), Ref(GameObjectReference::kCurrent),
                           Ref(GameObjectReference::kParent), Ref(id)};
         }},
        {ManipulateListAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<ManipulateListAction>(a);
             x->list = ObjectList();
             x->operation = 12;
             x->placement = 2;
             x->row = Bound(hp);
             x->column = ValueField::Constant(3.0);
             x->sortDirection = 1;
             x->value = Bound(max);
             x->copyValueOnly = 1;
             // A project list has no owning object, so the last argument stays empty. With the
             // object list above, the row covers both kinds of reference.
             x->copyTo = ListReference(h.root->project->lists, projectList, {});
             x->copyPlacement = 2;
             x->insertBefore = ValueField::Constant(4.0);
         }},
        {SelectSnapshotAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<SelectSnapshotAction>(a);
             x->curve = 2;
             x->duration = Bound(hp);
             x->snapshotId = snapshot;
             x->method = 1;
             x->wait = 0;
         }},
        {CheckObjectIntersectionAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<CheckObjectIntersectionAction>(a);
             x->first->SetValue(GameObjectReference::kThis);
             x->second->SetValue(id);
             // Set through the method because the action holds the tag twice, as entered and
             // normalized, and the two have to agree.
             x->SetTag("Enemy");
             x->waitFlag = 1;
             PlayHarness::AddProbe(x->overlapping, "y");
             PlayHarness::AddProbe(x->notOverlapping, "n");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(TagText(row.code));
        Handle<Action> action = MakeAction(row.code, h.pool);
        ASSERT_TRUE(action.IsValid());
        row.set(action);
        const std::vector<uint8_t> image = Written(action);
        Handle<Action> back = ReadBack(row.code, image, h.pool);
        ExpectSameFields(action, back);
        // Writing the copy again and comparing the bytes also catches what the field comparison
        // might not look at, such as the contents of nested sequences.
        const std::vector<uint8_t> again = Written(back);
        EXPECT_EQ(again, image) << Dump(image, h.pool) << "\n---\n" << Dump(again, h.pool);
        // A fresh action's fields differ: the row set every field.
        Handle<Action> fresh = MakeAction(row.code, h.pool);
        EXPECT_NE(Written(fresh), image);
    }
}

// A sequence holding one probe, under the parent.
void ProbeSequence(ChunkBuilder& b, int32_t parent) {
    // The sequence chunk holds the count 1, and the probe's chunk a single zero byte, which is
    // what a written sequence with one probe must look like.
    const int32_t sequence = b.Value(ActionSequence::kChunkTag, parent, uint32_t{1});
    b.Value(test::ProbeAction::kTypeCode, sequence, uint8_t{0});
}

class FixtureTest : public StoredFormsTest {
protected:
    // Builds the expected archive chunk by chunk and compares whole byte images. The order of the
    // chunks, their sizes and the zeroed gaps count as much as the values, so a reordered write
    // fails even if it could still be read.
    void ExpectLayout(const Handle<Action>& action, const std::function<void(ChunkBuilder&)>& build) {
        Handle<Archive> fixture = NewObject<Archive>(h.pool);
        ChunkBuilder b(fixture);
        build(b);
        const std::vector<uint8_t> expected = ImageOf(*fixture);
        const std::vector<uint8_t> written = Written(action);
        EXPECT_EQ(written, expected) << Dump(written, h.pool) << "\n--- expected\n" << Dump(expected, h.pool);
    }
};

TEST_F(FixtureTest, FlowAndInputLayouts) {
    // Chunks that serve just as parents carry one zero byte as their own data.
    const uint8_t zero = 0;
    {
        Handle<CheckVariableAction> a = As<CheckVariableAction>(MakeAction(CheckVariableAction::kTypeCode, h.pool));
        a->variable = Bound(hp);
        a->method = 4;
        a->value = ValueField::Constant(2.5);
        a->waitFlag = 1;
        PlayHarness::AddProbe(a->matchSequence, "m");
        PlayHarness::AddProbe(a->noMatchSequence, "n");
        ExpectLayout(a, [&](ChunkBuilder& b) {
            // The record is 48 bytes: the variable at 0, the method at 16, the value at 24 and the
            // wait flag at 40. The gaps at 20 to 23 and 41 to 47 are written as zeros, so leftover
            // memory must not reach the file.
            std::vector<uint8_t> record(48, 0);
            const auto v = Field(hp, 0), c = Constant(2.5);
            std::memcpy(record.data(), v.data(), 16);
            Put(record, 16, int32_t{4});
            std::memcpy(record.data() + 24, c.data(), 16);
            record[40] = 1;
            const int32_t chunk = b.Raw(FourCC("ATCV"), -1, record.data(), record.size());
            ProbeSequence(b, chunk);
            // The matching sequence sits directly under the action, while the other one has a
            // parent chunk of its own. That is how the reader can tell the two apart.
            ProbeSequence(b, b.Raw(FourCC("ELSE"), chunk, &zero, 1));
        });
    }
    {
        Handle<WaitForVariableAction> a = As<WaitForVariableAction>(MakeAction(WaitForVariableAction::kTypeCode, h.pool));
        a->variable = Bound(own, object->GetUniqueId());
        a->method = 2;
        a->value = Bound(max);
        ExpectLayout(a, [&](ChunkBuilder& b) {
            // The same order as in the previous record but without a flag, so it ends with the
            // value field: 24 + 16 = 40 bytes.
            std::vector<uint8_t> record(40, 0);
            const auto v = Field(own, object->GetUniqueId()), w = Field(max, 0);
            std::memcpy(record.data(), v.data(), 16);
            Put(record, 16, int32_t{2});
            std::memcpy(record.data() + 24, w.data(), 16);
            b.Raw(FourCC("ATWV"), -1, record.data(), record.size());
        });
    }
    {
        Handle<RepeatAction> a = As<RepeatAction>(MakeAction(RepeatAction::kTypeCode, h.pool));
        a->count = ValueField::Constant(3.0);
        PlayHarness::AddProbe(a->child, "c");
        ExpectLayout(a, [&](ChunkBuilder& b) {
            const int32_t chunk = b.Raw(FourCC("ATRP"), -1, &zero, 1);
            // The test leaves the wait flag alone, so the 1 here is the default of a new action.
            b.Value(FourCC("WAIT"), chunk, uint8_t{1});
            b.Number(FourCC("RCNT"), chunk, 3.0);
            ProbeSequence(b, b.Raw(FourCC("ACTN"), chunk, &zero, 1));
        });
    }
    {
        Handle<RepeatForEachAction> a = As<RepeatForEachAction>(MakeAction(RepeatForEachAction::kTypeCode, h.pool));
        a->list = ObjectList();
        a->rowVariable = Bound(hp);
        PlayHarness::AddProbe(a->child, "c");
        ExpectLayout(a, [&](ChunkBuilder& b) {
            const int32_t chunk = b.Raw(FourCC("ATRL"), -1, &zero, 1);
            b.Value(FourCC("WAIT"), chunk, uint8_t{1});
            const auto v = Field(hp, 0);
            b.Raw(FourCC("RPVA"), chunk, v.data(), 16);
            // A stored list reference takes 24 bytes: the list id at 0, the scope at 8 and the
            // owning object's id at 16, with four zero bytes between the scope and the owner.
            std::vector<uint8_t> list(24, 0);
            Put(list, 0, ownList);
            Put(list, 8, int32_t{3});
            Put(list, 16, object->GetUniqueId());
            b.Raw(FourCC("RPLT"), chunk, list.data(), 24);
            ProbeSequence(b, b.Raw(FourCC("ACTN"), chunk, &zero, 1));
        });
    }
    {
        Handle<WaitForClickAction> a = As<WaitForClickAction>(MakeAction(WaitForClickAction::kTypeCode, h.pool));
        // The single flag is the action chunk's own data, without children, and it is on by
        // default.
        ExpectLayout(a, [&](ChunkBuilder& b) { b.Value(FourCC("ATWC"), -1, uint8_t{1}); });
    }
    {
        Handle<CheckKeyAction> a = As<CheckKeyAction>(MakeAction(CheckKeyAction::kTypeCode, h.pool));
        a->key = 7;
        a->method = 1;
        a->source = 1;
        a->buttonId = 0x1234;
        PlayHarness::AddProbe(a->child, "c");
        ExpectLayout(a, [&](ChunkBuilder& b) {
            // One byte of own data marks the current layout, which keeps its values in children.
            // The older layout read further down packs key, method and flag into nine bytes here.
            const int32_t chunk = b.Raw(FourCC("ATCK"), -1, &zero, 1);
            b.Value(FourCC("WAIT"), chunk, uint8_t{0});
            b.Value(FourCC("CVIS"), chunk, int32_t{1});
            b.Value(FourCC("CVTV"), chunk, int32_t{7});
            b.Value(FourCC("CVVB"), chunk, uint64_t{0x1234});
            b.Value(FourCC("CVEQ"), chunk, int32_t{1});
            // The sequence hangs directly under the action, unlike in the two repeat actions,
            // which put a chunk in between.
            ProbeSequence(b, chunk);
        });
    }
    {
        Handle<SetCurrentObjectAction> a = As<SetCurrentObjectAction>(MakeAction(SetCurrentObjectAction::kTypeCode, h.pool));
        a->target->SetValue(GameObjectReference::kParent);
        ExpectLayout(a, [&](ChunkBuilder& b) {
            // The reference is stored as its code 3 and not as the id of some parent, so it is
            // resolved anew whenever the action runs.
            b.Value(FourCC("TARG"), b.Raw(FourCC("STCO"), -1, &zero, 1), uint64_t{3});
        });
    }
}

TEST_F(FixtureTest, ValueListSnapshotAndOverlapLayouts) {
    const uint8_t zero = 0;
    {
        Handle<ManipulateVariablesAction> a =
            As<ManipulateVariablesAction>(MakeAction(ManipulateVariablesAction::kTypeCode, h.pool));
        // Eleven entries go one past what a single digit can number. Even positions hold their own
        // index as a constant and odd ones are bound to hp, so a swapped pair would show.
        for (int i = 0; i < 11; ++i) a->variables.push_back(i % 2 ? Bound(hp) : ValueField::Constant(i));
        ExpectLayout(a, [&](ChunkBuilder& b) {
            const int32_t chunk = b.Raw(FourCC("ATMV"), -1, &zero, 1);
            // The test sets none of these fields, so the numbers here and in the loop below are a
            // new action's defaults. Changing a default breaks this fixture.
            b.Value(FourCC("MVFN"), chunk, int32_t{0});
            b.Value(FourCC("MVTP"), chunk, int32_t{0});
            b.Value(FourCC("MVAX"), chunk, int32_t{2});
            for (uint32_t tag : {FourCC("MVFS"), FourCC("MVFI"), FourCC("MVRM"), FourCC("MVRE")})
                b.Number(tag, chunk, 0.0);
            // The last character of the tag is '0' plus the position, with no carry into the next
            // digit. Position 10 therefore gives ':', the character after '9'. Files depend on
            // this, so the numbering can't be tidied up.
            const uint32_t tags[] = {FourCC("V000"), FourCC("V001"), FourCC("V002"), FourCC("V003"),
                                     FourCC("V004"), FourCC("V005"), FourCC("V006"), FourCC("V007"),
                                     FourCC("V008"), FourCC("V009"), FourCC("V00:")};
            for (int i = 0; i < 11; ++i) {
                const auto v = i % 2 ? Field(hp, 0) : Constant(i);
                b.Raw(tags[i], chunk, v.data(), 16);
            }
        });
    }
    {
        Handle<ManipulateListAction> a = As<ManipulateListAction>(MakeAction(ManipulateListAction::kTypeCode, h.pool));
        a->list = ListReference(h.root->project->lists, projectList, {});
        a->operation = 8;
        a->value = Bound(max);
        ExpectLayout(a, [&](ChunkBuilder& b) {
            const int32_t chunk = b.Raw(FourCC("ATML"), -1, &zero, 1);
            std::vector<uint8_t> list(24, 0);
            Put(list, 0, projectList);
            Put(list, 8, int32_t{1});
            // A reference without an owning object stores all ones as the owner id, not 0.
            Put(list, 16, ~uint64_t{0});
            b.Raw(FourCC("MLLR"), chunk, list.data(), 24);
            b.Value(FourCC("MLOP"), chunk, int32_t{8});
            b.Value(FourCC("MLPL"), chunk, int32_t{0});
            // Row and column default to 1 and not 0, and so does the position to insert before, at
            // the end of the chunk.
            b.Number(FourCC("MLIX"), chunk, 1.0);
            b.Number(FourCC("MLIC"), chunk, 1.0);
            b.Value(FourCC("MLSD"), chunk, int32_t{0});
            const auto v = Field(max, 0);
            b.Raw(FourCC("MLVL"), chunk, v.data(), 16);
            b.Value(FourCC("MLVO"), chunk, uint8_t{0});
            // The copy target was never set but is still written: list id 0, 2 in the scope field
            // and all ones as the owner.
            std::vector<uint8_t> none(24, 0);
            Put(none, 8, int32_t{2});
            Put(none, 16, ~uint64_t{0});
            b.Raw(FourCC("MLCL"), chunk, none.data(), 24);
            b.Value(FourCC("MLCT"), chunk, int32_t{0});
            b.Number(FourCC("MLCR"), chunk, 1.0);
        });
    }
    {
        Handle<SelectSnapshotAction> a = As<SelectSnapshotAction>(MakeAction(SelectSnapshotAction::kTypeCode, h.pool));
        a->curve = -1;
        a->duration = ValueField::Constant(1.5);
        a->snapshotId = snapshot;
        a->method = -2;
        ExpectLayout(a, [&](ChunkBuilder& b) {
            // The curve is the byte at 0, the duration starts at 8, the snapshot id at 24, and the
            // method and the wait flag are the bytes at 32 and 33. The rest of the 40 bytes are
            // zeros.
            std::vector<uint8_t> record(40, 0);
            record[0] = 0xFF;
            const auto d = Constant(1.5);
            std::memcpy(record.data() + 8, d.data(), 16);
            Put(record, 24, snapshot);
            // The method is stored as a signed byte, so -2 becomes 0xFE. The curve's -1 becomes
            // 0xFF in the same way.
            record[32] = 0xFE;
            record[33] = 1;
            b.Raw(FourCC("SLSP"), -1, record.data(), 40);
        });
        Handle<SelectSnapshotAction> back =
            As<SelectSnapshotAction>(ReadBack(SelectSnapshotAction::kTypeCode, Written(a), h.pool));
        // The bytes have to be widened with their sign. Read as unsigned they would come back as
        // 255 and 254.
        EXPECT_EQ(back->curve, -1);
        EXPECT_EQ(back->method, -2);
    }
    {
        Handle<CheckObjectIntersectionAction> a =
            As<CheckObjectIntersectionAction>(MakeAction(CheckObjectIntersectionAction::kTypeCode, h.pool));
        a->first->SetValue(GameObjectReference::kThis);
        a->second->SetValue(object->GetUniqueId());
        // The spaces and the capital letter are deliberate input: the stored text has to keep
        // them, and just the form used for matching drops them.
        a->SetTag(" Enemy ");
        PlayHarness::AddProbe(a->overlapping, "y");
        ExpectLayout(a, [&](ChunkBuilder& b) {
            const int32_t chunk = b.Raw(FourCC("ATCO"), -1, &zero, 1);
            b.Value(FourCC("WAIT"), chunk, uint8_t{0});
            b.Value(FourCC("OBJ1"), chunk, uint64_t{1});
            b.Value(FourCC("OBJ2"), chunk, object->GetUniqueId());
            b.Text(FourCC("CTAG"), chunk, " Enemy ");
            const int32_t actions = b.Raw(FourCC("ACTN"), chunk, &zero, 1);
            ProbeSequence(b, actions);
            // The second sequence is empty but still written, with a count of 0. The two share one
            // parent and are told apart by their order, so leaving one out would make the other
            // ambiguous.
            b.Value(ActionSequence::kChunkTag, actions, uint32_t{0});
        });
        // Read back, the tag stays as entered and matches normalized.
        Handle<CheckObjectIntersectionAction> back =
            As<CheckObjectIntersectionAction>(ReadBack(CheckObjectIntersectionAction::kTypeCode, Written(a), h.pool));
        EXPECT_STREQ(back->tag->CStr(), " Enemy ");
        EXPECT_STREQ(back->normalizedTag->CStr(), "enemy");
        EXPECT_EQ(back->overlapping->GetActionCount(), 1);
    }
}

TEST_F(StoredFormsTest, OlderLayoutsRead) {
    const uint8_t zero = 0;
    Handle<Archive> archive = NewObject<Archive>(h.pool);
    ChunkBuilder b(archive);

    // Check For Key: {key, method, wait} in the chunk's own data.
    std::vector<uint8_t> record(9, 0);
    Put(record, 0, int32_t{5});
    Put(record, 4, int32_t{1});
    record[8] = 1;
    const int32_t keyChunk = b.Raw(FourCC("ATCK"), -1, record.data(), record.size());
    ProbeSequence(b, keyChunk);
    Handle<CheckKeyAction> key = As<CheckKeyAction>(MakeAction(CheckKeyAction::kTypeCode, h.pool));
    key->Read(archive, keyChunk);
    EXPECT_EQ(key->key, 5);
    EXPECT_EQ(key->method, 1);
    EXPECT_EQ(key->waitFlag, 1);
    // The older record has no place for the source, so it reads as 0.
    EXPECT_EQ(key->source, 0);
    EXPECT_EQ(key->child->GetActionCount(), 1);

    // Manipulate Values: ten fixed slots; bound variables and set objects only.
    const int32_t values = b.Raw(FourCC("ATMV"), -1, &zero, 1);
    const auto first = Field(hp, 0), constant = Constant(8.0), last = Field(max, 0);
    b.Raw(FourCC("VAR0"), values, first.data(), 16);
    // Slot 1 holds a constant and is dropped, and slot 2 is missing. The reader must go on past
    // the gap to slot 3, so the result is two variables, hp and max, without holes.
    b.Raw(FourCC("VAR1"), values, constant.data(), 16);
    b.Raw(FourCC("VAR3"), values, last.data(), 16);
    // A stored 0 names no object and is dropped. The code 1 and the real id stay, in slot order,
    // even though slots 2 and 3 are missing.
    b.Value(FourCC("OBJ0"), values, uint64_t{0});
    b.Value(FourCC("OBJ1"), values, uint64_t{1});
    b.Value(FourCC("OBJ4"), values, object->GetUniqueId());
    Handle<ManipulateVariablesAction> manipulate =
        As<ManipulateVariablesAction>(MakeAction(ManipulateVariablesAction::kTypeCode, h.pool));
    manipulate->Read(archive, values);
    ASSERT_EQ(manipulate->variables.size(), 2u);
    EXPECT_EQ(manipulate->variables[0].variableId, hp);
    EXPECT_EQ(manipulate->variables[1].variableId, max);
    ASSERT_EQ(manipulate->objects.size(), 2u);
    EXPECT_EQ(manipulate->objects[0]->GetValue(), 1u);
    EXPECT_EQ(manipulate->objects[1]->GetValue(), object->GetUniqueId());

    // Overlap: {first, second, wait} and the sequences directly under it.
    std::vector<uint8_t> old(17, 0);
    Put(old, 0, uint64_t{2});
    Put(old, 8, object->GetUniqueId());
    old[16] = 1;
    const int32_t overlap = b.Raw(FourCC("ATCO"), -1, old.data(), old.size());
    ProbeSequence(b, overlap);
    ProbeSequence(b, overlap);
    Handle<CheckObjectIntersectionAction> check =
        As<CheckObjectIntersectionAction>(MakeAction(CheckObjectIntersectionAction::kTypeCode, h.pool));
    // The older layout has no tag. Setting one first shows that Read clears it and doesn't leave
    // the former value in place.
    check->SetTag("old");
    check->Read(archive, overlap);
    EXPECT_EQ(check->first->GetValue(), 2u);
    EXPECT_EQ(check->second->GetValue(), object->GetUniqueId());
    EXPECT_EQ(check->waitFlag, 1);
    EXPECT_EQ(check->tag->Length(), 0);
    // The first sequence under the chunk is the one for overlapping objects and the second the one
    // for the opposite case.
    EXPECT_EQ(check->overlapping->GetActionCount(), 1);
    EXPECT_EQ(check->notOverlapping->GetActionCount(), 1);
}

TEST_F(StoredFormsTest, MissingChildrenReadAsEachClassSays) {
    const uint8_t zero = 0;
    Handle<Archive> archive = NewObject<Archive>(h.pool);
    ChunkBuilder b(archive);
    // Manipulate List keeps the number fields' Init defaults.
    const int32_t list = b.Raw(FourCC("ATML"), -1, &zero, 1);
    b.Value(FourCC("MLOP"), list, int32_t{7});
    Handle<ManipulateListAction> manipulate = As<ManipulateListAction>(MakeAction(ManipulateListAction::kTypeCode, h.pool));
    // Filled in before the read so that the checks can tell fields that are reset when their chunk
    // is missing from fields that are left alone. The list and the copy flag are reset.
    manipulate->list = ObjectList();
    manipulate->copyValueOnly = 1;
    manipulate->Read(archive, list);
    EXPECT_EQ(manipulate->operation, 7);
    EXPECT_EQ(manipulate->row.Evaluate(h.pool), 1.0);
    EXPECT_EQ(manipulate->column.Evaluate(h.pool), 1.0);
    EXPECT_EQ(manipulate->insertBefore.Evaluate(h.pool), 1.0);
    EXPECT_EQ(manipulate->list.scope, ListReference::kScopeNone);
    EXPECT_EQ(manipulate->copyValueOnly, 0);

    // Repeat: the count becomes the constant 0, the flag stays on.
    const int32_t repeatChunk = b.Raw(FourCC("ATRP"), -1, &zero, 1);
    Handle<RepeatAction> repeat = As<RepeatAction>(MakeAction(RepeatAction::kTypeCode, h.pool));
    // The probe must be gone after the read: a missing sequence chunk empties the child and
    // doesn't keep the earlier actions.
    PlayHarness::AddProbe(repeat->child, "c");
    repeat->Read(archive, repeatChunk);
    EXPECT_EQ(repeat->count.Evaluate(h.pool), 0.0);
    EXPECT_EQ(repeat->waitFlag, 1);
    EXPECT_EQ(repeat->child->GetActionCount(), 0);

    // Check For Key of the current layout with only its key.
    const int32_t keyChunk = b.Raw(FourCC("ATCK"), -1, &zero, 1);
    b.Value(FourCC("CVTV"), keyChunk, int32_t{9});
    Handle<CheckKeyAction> key = As<CheckKeyAction>(MakeAction(CheckKeyAction::kTypeCode, h.pool));
    // Both start away from 0, so the zeros checked below must come from Read, which treats a
    // missing child as 0.
    key->source = 1;
    key->method = 2;
    key->Read(archive, keyChunk);
    EXPECT_EQ(key->key, 9);
    EXPECT_EQ(key->source, 0);
    EXPECT_EQ(key->method, 0);

    // Overlap of the current layout without 'ACTN': two empty sequences.
    const int32_t overlap = b.Raw(FourCC("ATCO"), -1, &zero, 1);
    b.Value(FourCC("OBJ1"), overlap, uint64_t{1});
    Handle<CheckObjectIntersectionAction> check =
        As<CheckObjectIntersectionAction>(MakeAction(CheckObjectIntersectionAction::kTypeCode, h.pool));
    PlayHarness::AddProbe(check->overlapping, "y");
    check->Read(archive, overlap);
    // Both handles must stay valid even with no sequences stored, so that code using the action
    // finds two empty sequences and not empty handles.
    ASSERT_TRUE(check->overlapping.IsValid() && check->notOverlapping.IsValid());
    EXPECT_EQ(check->overlapping->GetActionCount(), 0);
    EXPECT_EQ(check->second->GetValue(), 0u);
}

// Every fixed record one byte short counts as missing: the action keeps its
// defaults (clean under the address sanitizer).
TEST_F(StoredFormsTest, ShortRecordsKeepTheDefaults) {
    struct Row {
        uint32_t code;
        // The full size of the record, from which the test takes one byte away.
        size_t size;
        uint32_t child; // 0: the record is the action chunk's own data
    };
    const Row rows[] = {
        {CheckVariableAction::kTypeCode, 48, 0},   {WaitForVariableAction::kTypeCode, 40, 0},
        {CheckKeyAction::kTypeCode, 9, 0},         {SelectSnapshotAction::kTypeCode, 40, 0},
        {CheckObjectIntersectionAction::kTypeCode, 17, 0}, {SetCurrentObjectAction::kTypeCode, 8, FourCC("TARG")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(TagText(row.code));
        Handle<Archive> archive = NewObject<Archive>(h.pool);
        ChunkBuilder b(archive);
        // The filler is not zero, so a reader that copied part of a short record would leave
        // visible traces in fields whose default is 0.
        const std::vector<uint8_t> bytes(row.size - 1, 0xAB);
        int32_t chunk;
        if (row.child) {
            const uint8_t zero = 0;
            // This class keeps its id in a child chunk. The action's own chunk is therefore well
            // formed, and just the child is one byte short.
            chunk = b.Raw(row.code, -1, &zero, 1);
            b.Raw(row.child, chunk, bytes.data(), bytes.size());
        } else {
            chunk = b.Raw(row.code, -1, bytes.data(), bytes.size());
        }
        Handle<Action> read = MakeAction(row.code, h.pool);
        read->Read(archive, chunk);
        Handle<Action> fresh = MakeAction(row.code, h.pool);
        ExpectSameFields(read, fresh);
        // Comparing the written bytes with a fresh action's also covers the nested sequences and
        // flags.
        EXPECT_EQ(Written(read), Written(fresh));
    }
}

// A container record cut short loses its action lists; the reader says so
// once, naming the class and the scene or snippet being read. A short record
// without lists under it loses nothing worth a line.
TEST_F(StoredFormsTest, ShortContainerRecordsSayWhatTheyLose) {
    struct Row {
        uint32_t code;
        size_t size;
        const char* name;
    };
    const Row rows[] = {
        {CheckVariableAction::kTypeCode, 48, "Check Variable"},
        {CheckObjectIntersectionAction::kTypeCode, 17, "Check If Objects Overlap"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(TagText(row.code));
        // The same short record is read with and without a list under it, since the warning
        // depends on whether something is lost.
        for (const bool withLists : {true, false}) {
            Handle<Archive> archive = NewObject<Archive>(h.pool);
            ChunkBuilder b(archive);
            const uint32_t one = 1;
            const int32_t outer = b.Raw(ActionSequence::kChunkTag, -1, &one, sizeof one);
            const std::vector<uint8_t> bytes(row.size - 1, 0);
            const int32_t chunk = b.Raw(row.code, outer, bytes.data(), bytes.size());
            if (withLists) {
                const int32_t list = b.Raw(ActionSequence::kChunkTag, chunk, &one, sizeof one);
                // Writes a wait as the single action of the nested list. The sequence it was made
                // in is a throwaway; the returned handle keeps the action for the call.
                PlayHarness::AddWait(h.NewSequence(), 1.0)->Write(archive, list, false);
            }
            // The capture begins after the archive has been built, so its lines come from the read
            // alone and can be counted exactly.
            test::LogCapture log;
            Handle<ActionSequence> read = h.NewSequence();
            {
                // Names what is being read for the length of this block. The reader gets no such
                // name as an argument, so the scope must be open during the call for the warning
                // to contain it.
                const ReadSourceScope source("snippet", "Door");
                read->Read(archive, outer);
            }
            ASSERT_EQ(read->GetActionCount(), 1) << "the action itself is kept";
            if (!withLists) {
                EXPECT_TRUE(log.Texts().empty());
                continue;
            }
            // One line for the whole record, however many lists hang under it, so a damaged file
            // doesn't flood the log.
            ASSERT_EQ(log.Texts().size(), 1u);
            EXPECT_NE(log.Texts()[0].find(row.name), std::string::npos) << log.Texts()[0];
            EXPECT_NE(log.Texts()[0].find("snippet \"Door\""), std::string::npos) << log.Texts()[0];
        }
    }
    // With no scope open, the source falls back to this general text.
    EXPECT_STREQ(GetReadSource(), "a file") << "the scope ends with its read";
}

} // namespace
} // namespace PL

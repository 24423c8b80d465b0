/*
 * Exercises VariableDatabase, which keeps variables by id, finds them by name and holds an order
 * list in which id 0 marks a folder. The first tests cover values, the change hook, getters and
 * setters, renaming, cloning and the bindings that feed compiled expressions. The next ones write
 * 'VRDB' trees and read hand-built ones, whole and damaged, with and without merging. The last
 * part hands a database a table of variables that wait until needed, and compares it, largely
 * through byte images, with one where they were made at once. Hook, accessors and their recorded
 * values are global, so tests set them before use.
 */
#include "engine/variables/VariableDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/variables/ValueField.h"
#include "engine/core/Archive.h"
#include "engine/core/GameObjectReference.h"

namespace PL {
namespace {

// Ids in the order in which the hook reported them; emptied before every test of the fixture, so a
// test sees its own changes alone.
std::vector<uint64_t> g_changed;
void RecordChange(uint64_t id) { g_changed.push_back(id); }

class VariableDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_changed.clear();
        // Installed before the database exists, so that even the first variable created in a test
        // would be noticed if it called the hook.
        SetVariableChangedCallback(&RecordChange);
        db = NewObject<VariableDatabase>(0);
    }
    // The callback is global and would otherwise go on recording for tests outside this fixture.
    void TearDown() override { SetVariableChangedCallback(nullptr); }

    // Gives the order as text: folders in square brackets, variables by name, and "?" for an order
    // entry whose id has no record, so that one comparison shows rows, positions and gaps.
    std::vector<std::string> OrderNames() const {
        std::vector<std::string> out;
        for (const auto& e : db->GetOrder())
            out.push_back(e.id == 0 ? "[" + (e.name.IsValid() ? e.name->Str() : std::string()) + "]"
                                    : std::string(db->GetName(e.id) ? db->GetName(e.id) : "?"));
        return out;
    }

    Handle<VariableDatabase> db;
};

// The name for expressions is what follows the last slash, without white space and with ASCII
// letters in lower case. "Level 2/Key Count" is cut to "Key Count" and becomes "keycount"; a name
// that ends in a slash leaves nothing.
TEST_F(VariableDatabaseTest, ExpressionNames) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"This/X Position", "xposition"},
        {"Score", "score"},
        {"Level 2/Key Count", "keycount"},
        {"a/b/C d", "cd"},
        {"Tr\xC3\xA8s \xC3\x89t\xC3\xA9", "tr\xC3\xA8s\xC3\x89t\xC3\xA9"}, // non-ASCII letters stay as they are
        {" Tab\tand\r\nLines ", "tabandlines"},
        {"Trailing/", ""},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(VariableDatabase::MakeExpressionName(name), expected) << name;
}

TEST_F(VariableDatabaseTest, SetByNameCreatesThenNotifies) {
    const uint64_t id = db->SetValue("Score", 5.0);
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(g_changed.empty()); // creating calls no hook
    // The name is known by now, so the same record is changed, its id comes back again, and this
    // time the hook runs.
    EXPECT_EQ(db->SetValue("Score", 7.0), id);
    EXPECT_EQ(g_changed, std::vector<uint64_t>{id});
    EXPECT_EQ(db->GetValue(id), 7.0);
    EXPECT_EQ(db->GetValueByName("Score"), 7.0);
    EXPECT_STREQ(db->GetName(id), "Score");
    EXPECT_TRUE(db->HasVariableNamed("Score"));
    EXPECT_FALSE(db->HasVariableNamed("score")); // names compare byte for byte
}

TEST_F(VariableDatabaseTest, IdZeroAndUnknownIdsDoNothing) {
    db->Create(0, "Zero", 3.0); // only reachable through Create
    for (uint64_t id : {uint64_t{0}, uint64_t{12345}}) {
        EXPECT_EQ(db->GetValue(id), 0.0);
        EXPECT_EQ(db->GetName(id), nullptr);
        db->SetValueById(id, 9.0);
        db->Rename(id, "Other");
        db->SetAccessors(id, nullptr, nullptr);
    }
    EXPECT_TRUE(g_changed.empty());
    // Neither rename took hold, so the new name leads nowhere, and 0 is the answer for an unknown
    // name.
    EXPECT_EQ(db->GetId("Other"), 0u);
}

// ReentrantSetter is a plain function, so it needs this global to count its calls and to reach the
// database under test.
struct SetterLog {
    int calls = 0;
    Handle<VariableDatabase> db;
};
SetterLog g_setter;

void ReentrantSetter(uint64_t id, const Handle<GameObjectReference>&, int32_t, double value) {
    ++g_setter.calls;
    g_setter.db->SetValueById(id, value * 2); // writes its own variable back
}

// Setting 3 calls the setter, which sets 6 on the same id. That nested set stores and notifies but
// does not call the setter again, which would otherwise recurse without end. The 6 also has to
// outlast the outer call, so storing the outer value after the setter has returned would break
// this.
TEST_F(VariableDatabaseTest, SetterIsNotReentered) {
    g_setter = SetterLog{0, db};
    const uint64_t id = db->SetValue("Moved", 1.0);
    db->SetAccessors(id, nullptr, &ReentrantSetter);
    db->SetValueById(id, 3.0);
    EXPECT_EQ(g_setter.calls, 1);
    EXPECT_EQ(g_changed.size(), 2u); // nested and outer set
    EXPECT_EQ(db->GetValue(id), 6.0);
    db->SetValueById(id, 4.0); // the setter is back
    EXPECT_EQ(g_setter.calls, 2);
    // The global handle would keep the database alive after the test.
    g_setter.db.Reset();
}

double g_getterValue = 0.0;
double FixedGetter(uint64_t, const Handle<GameObjectReference>&, int32_t) { return g_getterValue; }

// A getter hides the stored value without changing it: reading gives 42 while the record still
// holds 1. Code that needs the stored number has to go through FindRecord.
TEST_F(VariableDatabaseTest, GetterReplacesTheStoredValue) {
    const uint64_t id = db->SetValue("This/X Position", 1.0);
    db->SetAccessors(id, &FixedGetter, nullptr);
    g_getterValue = 42.0;
    EXPECT_EQ(db->GetValue(id), 42.0);
    EXPECT_EQ(db->FindRecord(id)->value, 1.0);
    EXPECT_EQ(db->FindRecord(id)->accessorId, id);
}

TEST_F(VariableDatabaseTest, RenameKeepsOrderValueAndId) {
    const uint64_t score = db->SetValue("Score", 1.0);
    db->SetValue("Lives", 2.0);
    // A name held by any variable of the database is refused and the old one stays. That includes
    // the variable's own name, so renaming to the same name changes nothing.
    db->Rename(score, "Lives"); // taken
    EXPECT_STREQ(db->GetName(score), "Score");
    db->Rename(score, "Score"); // its own name counts as taken
    EXPECT_STREQ(db->GetName(score), "Score");
    // A successful rename moves the name lookup and the expression name along: the part after the
    // slash, "Lives Left", gives "livesleft".
    db->Rename(score, "Level/Lives Left");
    EXPECT_EQ(db->GetId("Level/Lives Left"), score);
    EXPECT_EQ(db->GetId("Score"), 0u);
    EXPECT_STREQ(db->GetExpressionName(score), "livesleft");
    EXPECT_EQ(db->GetValue(score), 1.0);
    // The renamed variable keeps its first place, and since no value changed, the hook stays
    // silent.
    EXPECT_EQ(OrderNames(), (std::vector<std::string>{"Level/Lives Left", "Lives"}));
    EXPECT_TRUE(g_changed.empty());
}

// Create does not refuse a name in use, unlike Rename. Both records live on under their ids, and
// the name leads to the one made last.
TEST_F(VariableDatabaseTest, DuplicateNamesLeadToTheLastRecord) {
    db->Create(10, "Twice", 1.0);
    db->Create(20, "Twice", 2.0);
    EXPECT_EQ(db->GetId("Twice"), 20u);
    EXPECT_EQ(db->GetValue(10), 1.0);
    // The record that the name led to goes; the other one must keep its value and its name.
    db->Remove(20);
    EXPECT_EQ(db->GetValue(10), 1.0);
    EXPECT_STREQ(db->GetName(10), "Twice");
}

TEST_F(VariableDatabaseTest, RemoveAndClear) {
    const uint64_t a = db->SetValue("A", 1.0);
    const uint64_t b = db->SetValue("B", 2.0);
    db->Remove(a);
    // An unknown id is ignored, so B is still there afterwards.
    db->Remove(999);
    EXPECT_FALSE(db->HasVariable(a));
    EXPECT_EQ(db->GetId("A"), 0u);
    EXPECT_EQ(OrderNames(), std::vector<std::string>{"B"});
    db->Clear();
    EXPECT_FALSE(db->HasVariable(b));
    EXPECT_TRUE(db->GetOrder().empty());
    EXPECT_EQ(db->GetVariableCount(), 0u);
}

// The order is a list of its own beside the records. Leaving a variable out drops its row but not
// the variable, and names given along rename the ones they can.
TEST_F(VariableDatabaseTest, SetOrderRenamesAndDropsRows) {
    const uint64_t a = db->SetValue("A", 1.0);
    const uint64_t b = db->SetValue("B", 2.0);
    const uint64_t c = db->SetValue("C", 3.0);
    const uint64_t ids[] = {0, c, a};
    // B is missing from the new order, yet its record still owns the name, and so the rename of A
    // is refused.
    const char* names[] = {"Folder", "C2", "B"}; // "B" is taken: a keeps its name
    db->SetOrder(ids, names, 3);
    EXPECT_EQ(OrderNames(), (std::vector<std::string>{"[Folder]", "C2", "A"}));
    EXPECT_EQ(db->GetValue(b), 2.0); // left out, still there

    std::vector<VariableInfo> infos;
    db->AppendVariableInfos(infos);
    // Two infos for three order rows: this call passes over the folder, while the one below
    // includes it with id 0.
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_STREQ(infos[0].name, "C2");
    EXPECT_EQ(infos[1].id, a);
    // Both calls append, so the vector is emptied before the second.
    infos.clear();
    db->SetScope(VariableDatabase::kScopeProject);
    db->AppendVariableInfosWithFolders(infos);
    ASSERT_EQ(infos.size(), 3u);
    EXPECT_STREQ(infos[0].name, "Folder");
    EXPECT_EQ(infos[0].id, 0u);
    EXPECT_EQ(infos[2].scope, VariableDatabase::kScopeProject);
}

// The database's owner travels with what it hands out: as an id in the infos, and as the same
// reference in a ValueField.
TEST_F(VariableDatabaseTest, InfosAndValueFieldsCarryTheOwner) {
    db->SetOwner(GameObjectReference::Create(0xABCDu, 0));
    const uint64_t hp = db->SetValue("Hit Points", 3.0);
    const ValueField field = db->MakeValueField("Hit Points");
    EXPECT_EQ(field.variableId, hp);
    EXPECT_EQ(field.owner, db->GetOwner());
    // An unknown name gives an unbound field, with id 0, instead of an error.
    EXPECT_EQ(db->MakeValueField("Missing").variableId, 0u);
    std::vector<VariableInfo> infos;
    db->AppendVariableInfos(infos);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].ownerId, 0xABCDu);
}

TEST_F(VariableDatabaseTest, CloneIsIndependent) {
    const uint64_t score = db->SetValue("Score", 4.0);
    const uint64_t ids[] = {0, score};
    const char* names[] = {"Folder", nullptr};
    db->SetOrder(ids, names, 2);
    db->SetScope(VariableDatabase::kScopeProject);
    db->SetOwner(GameObjectReference::Create(77, 0));
    const int32_t pool = ObjectTable::Instance().CreatePool();
    Handle<VariableDatabase> copy = VariableDatabase::Clone(db, pool);
    EXPECT_EQ(copy->GetPool(), pool);
    EXPECT_EQ(copy->GetScope(), VariableDatabase::kScopeProject);
    // Scope, values and order are taken over but the owner is not, so whoever clones has to set
    // one where it is needed.
    EXPECT_FALSE(copy->GetOwner().IsValid());
    EXPECT_EQ(copy->GetValue(score), 4.0);
    ASSERT_EQ(copy->GetOrder().size(), 2u);
    EXPECT_EQ(copy->GetOrder()[0].name->Str(), "Folder");

    // Name and value are changed in the copy alone. The checks that follow would fail if the two
    // shared a name index or a record.
    copy->Rename(score, "Points");
    copy->SetValueById(score, 9.0);
    EXPECT_EQ(db->GetId("Score"), score); // the source's index is untouched
    EXPECT_EQ(db->GetId("Points"), 0u);
    EXPECT_EQ(db->GetValue(score), 4.0);
    EXPECT_EQ(copy->GetId("Points"), score);
}

// A plain variable is bound by the address of its stored value, one with a getter by a closure
// that calls the getter. Either way a compiled expression follows later changes without a new
// compile.
TEST_F(VariableDatabaseTest, BindingsReadThroughStorageAndGetters) {
    const uint64_t score = db->SetValue("Score", 2.0);
    const uint64_t x = db->SetValue("This/X Position", 0.0);
    db->SetAccessors(x, &FixedGetter, nullptr);
    g_getterValue = 10.0;
    ExpressionBindings bindings;
    db->AppendBindings(bindings);
    ASSERT_EQ(bindings.size(), 2u);
    // Ascending id order; ids grow with creation.
    EXPECT_EQ(bindings[0].name, "score");
    EXPECT_EQ(bindings[0].type, ExpressionBindingType::Variable);
    EXPECT_EQ(bindings[1].name, "xposition");
    EXPECT_EQ(bindings[1].type, ExpressionBindingType::Closure0);

    auto expr = Expression::Compile("score * 100 + xposition", bindings);
    ASSERT_NE(expr, nullptr);
    // 2 * 100 + 10. After the changes below it is 3 * 100 + 20 = 320.
    EXPECT_EQ(expr->Evaluate(), 210.0);
    db->SetValueById(score, 3.0); // no rebuild: the address is the record's value
    g_getterValue = 20.0;
    EXPECT_EQ(expr->Evaluate(), 320.0);

    // A database that is gone reads as 0 through the getter closure.
    Handle<VariableDatabase> other = NewObject<VariableDatabase>(0);
    const uint64_t y = other->SetValue("Y", 0.0);
    // The stored value is 0 and the getter returns the 20 set above, so 21 shows that the getter
    // was called.
    other->SetAccessors(y, &FixedGetter, nullptr);
    ExpressionBindings otherBindings;
    other->AppendBindings(otherBindings);
    auto getterExpr = Expression::Compile("y + 1", otherBindings);
    ASSERT_NE(getterExpr, nullptr);
    EXPECT_EQ(getterExpr->Evaluate(), 21.0);
    other.Reset(); // the database goes; the compiled expression stays
    // The closure neither keeps the database alive nor fails without it: it yields 0, and the
    // expression gives 0 + 1.
    EXPECT_EQ(getterExpr->Evaluate(), 1.0);
}

TEST_F(VariableDatabaseTest, LazyBindingsMatchAnEagerRebuild) {
    const uint64_t a = db->SetValue("Alpha", 1.0);
    const uint64_t b = db->SetValue("Beta", 2.0);
    ExpressionBindings first;
    // Asking for the bindings once before the changes matters: the second request has to take up a
    // rename, a removal and a new variable, and not repeat the first answer.
    db->AppendBindings(first);
    db->Rename(a, "Group/Gamma");
    db->Remove(b);
    db->SetValue("Delta", 4.0);
    ExpressionBindings lazy;
    db->AppendBindings(lazy);
    Handle<VariableDatabase> fresh = VariableDatabase::Clone(db, 0); // rebuilt from nothing
    ExpressionBindings eager;
    fresh->AppendBindings(eager);
    ASSERT_EQ(lazy.size(), eager.size());
    for (size_t i = 0; i < lazy.size(); ++i) {
        EXPECT_EQ(lazy[i].name, eager[i].name);
        // The two databases own different records, so their addresses differ; what the addresses
        // point to must agree.
        EXPECT_EQ(*lazy[i].address, *eager[i].address);
    }
    // Alpha was created first and has the lowest id, so under its new name "Group/Gamma" it still
    // comes first.
    EXPECT_EQ(lazy[0].name, "gamma");
    // Appending adds to what the vector holds.
    db->AppendBindings(lazy);
    // Gamma and Delta are bound twice now, which makes four entries.
    EXPECT_EQ(lazy.size(), 2 * eager.size());
}

// Bindings hold addresses, so a clone that took them over would read the source's records. The
// same id is set to 5 in the copy and 7 in the source, and the expression must give 5.
TEST_F(VariableDatabaseTest, CloneBindsItsOwnRecords) {
    const uint64_t id = db->SetValue("Score", 1.0);
    Handle<VariableDatabase> copy = VariableDatabase::Clone(db, 0);
    ExpressionBindings bindings;
    copy->AppendBindings(bindings);
    auto expr = Expression::Compile("score", bindings);
    copy->SetValueById(id, 5.0);
    db->SetValueById(id, 7.0);
    EXPECT_EQ(expr->Evaluate(), 5.0);
}

// ---- Archive form ----

struct StoredEntry {
    // Value first, then id, 16 bytes in all. The layout has to match the payload of a 'VREN'
    // chunk, since the struct is added as raw memory.
    double value;
    uint64_t id;
};

// Builds 'VRDB' trees byte by byte, independent of the writer.
class VariableTreeBuilder {
public:
    // Db must be called before rows are added: it sets the parent for the name chunks, and until
    // then that parent is -1, the top level.
    VariableTreeBuilder() : archive(NewObject<Archive>(0)) {}
    // Takes raw bytes so that a test can store a count of the wrong size; the overload below
    // writes the regular 8-byte one.
    int32_t Db(const void* data, uint64_t size) { return db = archive->AddChunk(FourCC("VRDB"), -1, data, size, true); }
    int32_t Db(uint64_t count) { return Db(&count, sizeof(count)); }
    // Stores exactly the bytes given and adds no NUL, which lets a test leave it out, place it
    // early or pass an empty name.
    int32_t Name(const std::string& bytes) {
        return archive->AddChunk(FourCC("VRNM"), db, bytes.data(), bytes.size(), true);
    }
    // A smaller size cuts the payload short for the damaged cases. It must not exceed 16, because
    // the bytes are copied from the local struct.
    void Entry(int32_t row, double value, uint64_t id, uint64_t size = 16) {
        StoredEntry e{value, id};
        archive->AddChunk(FourCC("VREN"), row, &e, size, true);
    }
    // A well-formed row: the name with its closing NUL, and one full entry below it.
    void Row(const std::string& name, double value, uint64_t id) { Entry(Name(name + std::string(1, '\0')), value, id); }
    Handle<Archive> archive;
    int32_t db = -1;
};

TEST_F(VariableDatabaseTest, WritesFolderThenVariable) {
    const uint64_t ids[] = {0};
    const char* names[] = {"Enemies"};
    db->SetOrder(ids, names, 1);
    // Created after the order was set, so the variable is appended behind the folder.
    const uint64_t hp = db->SetValue("Hit Points", 3.0);
    Handle<Archive> archive = NewObject<Archive>(0);
    // A parent chunk shows that the tree is written below the given index and, further down,
    // looked up from there.
    const int32_t parent = archive->AddChunk(FourCC("ROOT"), -1, nullptr, 0, false);
    db->Write(archive, parent);

    const int32_t vrdb = archive->FindChild(FourCC("VRDB"), parent);
    ASSERT_GE(vrdb, 0);
    uint64_t count = 0;
    ASSERT_TRUE(archive->ReadChunkValue(vrdb, &count));
    // The folder is counted along with the variable.
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(archive->GetChildCount(vrdb), 2);
    // Values are compared bit for bit. The second pattern is 3.0; the first is what a folder row
    // carries in place of a value.
    const struct {
        const char* name;
        uint64_t valueBits;
        uint64_t id;
    } expected[] = {{"Enemies", 0x47EFFFFFE0000000ull, 0}, {"Hit Points", 0x4008000000000000ull, hp}};
    for (int n = 0; n < 2; ++n) {
        const int32_t row = archive->GetChild(vrdb, n);
        EXPECT_EQ(archive->GetChunkTag(row), FourCC("VRNM"));
        // The closing NUL is part of the stored name.
        EXPECT_EQ(archive->GetChunkSize(row), std::strlen(expected[n].name) + 1);
        EXPECT_STREQ(reinterpret_cast<const char*>(archive->GetChunkData(row)), expected[n].name);
        ASSERT_EQ(archive->GetChildCount(row), 1);
        const int32_t entry = archive->GetChild(row, 0);
        EXPECT_EQ(archive->GetChunkTag(entry), FourCC("VREN"));
        ASSERT_EQ(archive->GetChunkSize(entry), 16u);
        uint64_t words[2];
        std::memcpy(words, archive->GetChunkData(entry), 16);
        EXPECT_EQ(words[0], expected[n].valueBits);
        EXPECT_EQ(words[1], expected[n].id);
    }

    // Back through an image, without merge, into a database that held other things.
    uint64_t length = 0;
    uint8_t* image = archive->Write(&length);
    Handle<Archive> read = NewObject<Archive>(0);
    ASSERT_TRUE(read->Read(image, length));
    Handle<VariableDatabase> copy = NewObject<VariableDatabase>(0);
    // Has to be gone after the read, because reading without merge replaces the contents.
    copy->SetValue("Stale", 1.0);
    copy->Read(read, read->FindChild(FourCC("ROOT"), -1), false);
    ASSERT_EQ(copy->GetOrder().size(), 2u);
    EXPECT_EQ(copy->GetOrder()[0].id, 0u);
    EXPECT_EQ(copy->GetOrder()[0].name->Str(), "Enemies");
    EXPECT_EQ(copy->GetOrder()[1].id, hp);
    EXPECT_STREQ(copy->GetName(hp), "Hit Points");
    EXPECT_EQ(copy->GetValue(hp), 3.0);
    EXPECT_EQ(copy->GetId("Stale"), 0u);
    ExpressionBindings bindings;
    copy->AppendBindings(bindings);
    // A folder has no value and gives no binding, so one remains for the two rows.
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0].name, "hitpoints");
}

// A merge goes by id. For 100 it takes the value 7 and leaves the name "Health" alone, 200 is
// unknown and is appended as "Gold", and the folder that already exists is not added a second
// time.
TEST_F(VariableDatabaseTest, MergedReadChangesValuesAndAppends) {
    VariableTreeBuilder b;
    b.Db(3);
    b.Row("Enemies", VariableDatabase::kFolderValue, 0);
    b.Row("Hit Points", 7.0, 100);
    b.Row("Gold", 5.0, 200);

    db->Create(100, "Health", 3.0); // same id, other name
    const uint64_t ids[] = {0, 100};
    const char* names[] = {"Enemies", nullptr};
    db->SetOrder(ids, names, 2);
    db->Read(b.archive, -1, true);
    EXPECT_EQ(OrderNames(), (std::vector<std::string>{"[Enemies]", "Health", "Gold"}));
    EXPECT_EQ(db->GetValue(100), 7.0);
    EXPECT_EQ(db->GetValue(200), 5.0);
    EXPECT_TRUE(g_changed.empty()); // reading runs no hook
}

// The stored count is the length of the order, not the number of rows written. An id without a
// record, like 4242, is counted but gets no chunk, so a reader must cope with fewer rows than the
// count says.
TEST_F(VariableDatabaseTest, WriteSkipsOrderEntriesWithoutRecord) {
    const uint64_t a = db->SetValue("A", 1.0);
    db->SetValue("Left Out", 5.0);
    const uint64_t ids[] = {a, 4242};
    db->SetOrder(ids, nullptr, 2); // "Left Out" keeps its value but is not written
    // Creating appends to the order and removing takes that row out again, so the order is back at
    // two entries.
    const uint64_t kept = db->SetValue("Kept", 2.0);
    db->Remove(kept); // a removed variable leaves neither record nor row
    Handle<Archive> archive = NewObject<Archive>(0);
    db->Write(archive, -1);
    const int32_t vrdb = archive->FindChild(FourCC("VRDB"), -1);
    uint64_t count = 0;
    archive->ReadChunkValue(vrdb, &count);
    EXPECT_EQ(count, 2u);                       // counted ...
    EXPECT_EQ(archive->GetChildCount(vrdb), 1); // ... but no row
}

// A database that saves and loads again and again (save slots) writes after
// every change what a fresh copy of it writes, and a merge puts each stored
// value on its own id whatever the rows' order.
TEST_F(VariableDatabaseTest, RepeatedWritesFollowEveryChange) {
    // The caller owns the buffer that Archive::Write returns, so it is copied into a vector and
    // deleted here.
    auto image = [](const VariableDatabase& from) {
        Handle<Archive> archive = NewObject<Archive>(0);
        from.Write(archive, -1);
        uint64_t length = 0;
        uint8_t* bytes = archive->Write(&length);
        std::vector<uint8_t> out(bytes, bytes + length);
        delete[] bytes;
        return out;
    };
    const uint64_t a = db->SetValue("A", 1.0);
    const uint64_t b = db->SetValue("B", 2.0);
    const uint64_t c = db->SetValue("C", 3.0);
    // Filled in by the step "an addition" and used by later ones. The steps work on one database
    // in sequence and cannot be reordered or run alone.
    uint64_t d = 0;
    const struct {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"nothing", [] {}},
        {"a value", [&] { db->SetValueById(b, 20.0); }},
        {"a removal", [&] { db->Remove(b); }},
        {"an addition", [&] { d = db->SetValue("D", 4.0); }},
        {"a new order with a folder and an unknown id",
         [&] {
             // A mix on purpose: a folder, an id without a record and three variables, in an order
             // other than that of their creation.
             const uint64_t ids[] = {d, 0, 777, c, a};
             const char* names[] = {nullptr, "Folder", nullptr, nullptr, nullptr};
             db->SetOrder(ids, names, 5);
         }},
        {"a rename", [&] { db->Rename(a, "A longer name than sixteen bytes"); }},
        {"the same entries turned round",
         [&] {
             // Same entries and same number, so nothing but their positions tells this order from
             // the one before.
             const uint64_t ids[] = {a, c, 777, 0, d};
             const char* names[] = {nullptr, nullptr, nullptr, "Folder", nullptr};
             db->SetOrder(ids, names, 5);
         }},
        {"an id made again, which moves it last", [&] { db->Create(c, "C made again", 7.0); }},
        {"a merge of rows in another order",
         [&] {
             // The rows come in another order than the database's, with a new id between two known
             // ones. Matching by position would put 30 or 40 on the wrong variable; A has no row
             // and keeps its 1.
             VariableTreeBuilder rows;
             rows.Db(3);
             rows.Row("C", 30.0, c);
             rows.Row("E", 5.0, 900);
             rows.Row("D", 40.0, d);
             db->Read(rows.archive, -1, true);
             EXPECT_EQ(db->GetValue(c), 30.0);
             EXPECT_EQ(db->GetValue(d), 40.0);
             EXPECT_EQ(db->GetValue(900), 5.0);
             EXPECT_EQ(db->GetValue(a), 1.0);
         }},
        {"a merge of what it wrote",
         [&] {
             Handle<Archive> own = NewObject<Archive>(0);
             db->Write(own, -1);
             // Changed after the write, so that the merge has something to restore: C goes from
             // 0.5 back to the stored 30.
             db->SetValueById(c, 0.5);
             db->Read(own, -1, true);
             EXPECT_EQ(db->GetValue(c), 30.0);
         }},
        {"a plain read",
         [&] {
             VariableTreeBuilder rows;
             rows.Db(1);
             rows.Row("F", 6.0, 901);
             db->Read(rows.archive, -1, false);
         }},
        {"a clear", [&] { db->Clear(); }},
        {"a creation after the clear", [&] { db->Create(a, "A again", 9.0); }},
    };
    for (const auto& step : steps) {
        step.change();
        // A clone starts without anything the source may have kept from earlier writes, so equal
        // images after each step show that no old state gets into the output.
        EXPECT_EQ(image(*db), image(*VariableDatabase::Clone(db, 0))) << "after " << step.what;
    }
}

// A plain read over existing records, matching the rows or not, leaves
// exactly the state a rebuild gives: stored values, no accessors, the rows'
// order and nothing else.
TEST_F(VariableDatabaseTest, PlainReadOverTheSameRecordsMatchesARebuild) {
    // Returns 99 whatever is stored, so reading 1.0 later proves that the getter was dropped.
    auto getter = [](uint64_t, const Handle<GameObjectReference>&, int32_t) { return 99.0; };
    // Each case prepares a different earlier state for the same three rows A, B and C with ids 1
    // to 3. Id 3 is missing beforehand in all of them, so the read has to add at least that one.
    struct Case {
        const char* what;
        void (*prepare)(VariableDatabase&);
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        {"same rows",
         [](VariableDatabase& d) {
             d.Create(1, "A", 0.0);
             d.Create(2, "B", 0.0);
         },
         {"A", "B", "C"}},
        {"renamed record",
         [](VariableDatabase& d) {
             d.Create(1, "A", 0.0);
             d.Create(2, "Other", 0.0);
         },
         {"A", "B", "C"}},
        {"extra record",
         [](VariableDatabase& d) {
             d.Create(1, "A", 0.0);
             d.Create(2, "B", 0.0);
             d.Create(9, "Z", 0.0);
         },
         {"A", "B", "C"}},
        {"other order",
         [](VariableDatabase& d) {
             d.Create(2, "B", 0.0);
             d.Create(1, "A", 0.0);
         },
         {"A", "B", "C"}},
        {"row twice in the order",
         [](VariableDatabase& d) {
             d.Create(1, "A", 0.0);
             d.Create(2, "B", 0.0);
             // Id 1 is listed twice and id 2 not at all; the order after the read must still be
             // that of the rows.
             const uint64_t ids[] = {1, 1};
             d.SetOrder(ids, nullptr, 2);
         },
         {"A", "B", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VariableTreeBuilder b;
        b.Db(3);
        b.Row("A", 1.0, 1);
        b.Row("B", 2.0, 2);
        b.Row("C", 3.0, 3);
        Handle<VariableDatabase> d = NewObject<VariableDatabase>(0);
        c.prepare(*d);
        // Every prepare function creates id 1, so the getter always finds a record to sit on.
        d->SetAccessors(1, getter, nullptr);
        const uint64_t stamp = d->GetStructureStamp();
        d->Read(b.archive, -1, false);
        // OrderNames reads the fixture's own handle, so the database of this case is put there
        // first.
        db = d;
        EXPECT_EQ(OrderNames(), c.order);
        EXPECT_EQ(d->GetVariableCount(), 3u);
        EXPECT_EQ(d->GetValue(1), 1.0); // the getter is gone
        EXPECT_EQ(d->GetValue(2), 2.0);
        EXPECT_EQ(d->GetValue(3), 3.0);
        EXPECT_EQ(d->GetId("B"), 2u);
        EXPECT_EQ(d->GetId("Z"), 0u);
        EXPECT_EQ(d->GetId("Other"), 0u);
        // The stamp has to change with the read, or whoever compares stamps would take the old
        // records for current.
        EXPECT_NE(d->GetStructureStamp(), stamp);
        ExpressionBindings bindings;
        d->AppendBindings(bindings);
        ASSERT_EQ(bindings.size(), 3u);
        EXPECT_EQ(bindings[0].name, "a");
        EXPECT_EQ(bindings[0].type, ExpressionBindingType::Variable);
        // The address is dereferenced next, so a null one has to end the test here.
        ASSERT_NE(bindings[0].address, nullptr);
        EXPECT_EQ(*bindings[0].address, 1.0);
    }
}

TEST_F(VariableDatabaseTest, DuplicateNamesInAFile) {
    VariableTreeBuilder b;
    b.Db(2);
    b.Row("Twice", 1.0, 10);
    b.Row("Twice", 2.0, 20);
    db->Read(b.archive, -1, false);
    // Same outcome as creating two variables of one name: the later row wins the name, and the
    // earlier record stays reachable by its id.
    EXPECT_EQ(db->GetId("Twice"), 20u);
    EXPECT_EQ(db->GetValue(10), 1.0);
    EXPECT_STREQ(db->GetName(10), "Twice");
}

// Damaged trees: each gives exactly the rows that are whole.
TEST_F(VariableDatabaseTest, DamagedTreesReadTheWholeRows) {
    // The build functions capture nothing and so fit a plain function pointer. The rows list what
    // must survive, with folders in brackets.
    struct Case {
        const char* what;
        void (*build)(VariableTreeBuilder&);
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"count 0 reads nothing despite children",
         [](VariableTreeBuilder& b) {
             // One whole row follows, but the count of 0 is believed over the children.
             b.Db(0);
             b.Row("A", 1, 1);
         },
         {}},
        {"short count reads as 0",
         [](VariableTreeBuilder& b) {
             // Four bytes are too few for the 8-byte count, so it reads as 0 in spite of the 1
             // stored in it.
             const uint32_t four = 1;
             b.Db(&four, 4);
             b.Row("A", 1, 1);
         },
         {}},
        {"no VRDB", [](VariableTreeBuilder& b) { b.archive->AddChunk(FourCC("VRDX"), -1, "x", 1, true); }, {}},
        {"short VREN skips its row",
         [](VariableTreeBuilder& b) {
             b.Db(2);
             // One byte short of a full entry. The row is skipped and reading goes on with the
             // next, so B is still found.
             b.Entry(b.Name(std::string("Short", 6)), 1, 1, 15);
             b.Row("B", 2, 2);
         },
         {"B"}},
        {"name without NUL ends at the chunk's end",
         [](VariableTreeBuilder& b) {
             b.Db(1);
             b.Entry(b.Name("NoNul"), 1, 1);
         },
         {"NoNul"}},
        {"name ends at its first NUL",
         [](VariableTreeBuilder& b) {
             b.Db(1);
             // Eight bytes with a NUL after the third: the name ends there and "Tail" is ignored.
             b.Entry(b.Name(std::string("Cut\0Tail", 8)), 1, 1);
         },
         {"Cut"}},
        {"empty VRNM, missing VREN and other tags are skipped",
         [](VariableTreeBuilder& b) {
             b.Db(4);
             b.Entry(b.Name(""), 1, 1);
             // A name without any entry below it makes no row.
             b.Name(std::string("Lonely", 7));
             b.archive->AddChunk(FourCC("VRXX"), b.db, "X", 2, true);
             b.Row("Whole", 4, 4);
         },
         {"Whole"}},
        {"only the first VREN counts",
         [](VariableTreeBuilder& b) {
             b.Db(1);
             const int32_t row = b.Name(std::string("First", 6));
             // The first entry is cut to 8 bytes and spoils the row. The second is whole but is
             // not looked at, so neither id 5 nor id 6 appears.
             b.Entry(row, 1, 5, 8);
             b.Entry(row, 2, 6);
         },
         {}},
        {"id 0 with another value is no row",
         [](VariableTreeBuilder& b) {
             b.Db(2);
             // Id 0 alone does not make a folder; the row must carry the folder value as well.
             // With 1.0 it is dropped.
             b.Row("Zero", 1.0, 0);
             b.Row("Folder", VariableDatabase::kFolderValue, 0);
         },
         {"[Folder]"}},
    };
    for (const Case& c : cases) {
        VariableTreeBuilder b;
        c.build(b);
        Handle<VariableDatabase> d = NewObject<VariableDatabase>(0);
        d->Read(b.archive, -1, false);
        std::vector<std::string> rows;
        for (const auto& e : d->GetOrder())
            rows.push_back(e.id == 0 ? "[" + e.name->Str() + "]" : std::string(d->GetName(e.id)));
        EXPECT_EQ(rows, c.rows) << c.what;
        // Folders are in the order but not among the variables, so rows in brackets are left out
        // of the expected count.
        EXPECT_EQ(d->GetVariableCount(), static_cast<size_t>(std::count_if(rows.begin(), rows.end(), [](const std::string& r) { return r[0] != '['; }))) << c.what;
    }
}

} // namespace
} // namespace PL

namespace PL {
namespace {

// Shared by both deferred variables: the setter stores into it for either id, and the getter adds
// the id, so a result tells which variable was asked. With 100 here, id 11 reads as 111.
double g_deferredValue = 0.0;
double DeferredGetter(uint64_t id, const Handle<GameObjectReference>&, int32_t) { return g_deferredValue + double(id); }
void DeferredSetter(uint64_t, const Handle<GameObjectReference>&, int32_t, double value) { g_deferredValue = value; }

// The ids are fixed by the table, so tests can name them before any variable has been made. The
// second name is too long for the inline storage of common std::string implementations.
const VariableDatabase::DeferredVariable kDeferred[] = {
    {11, "This/First", &DeferredGetter, &DeferredSetter},
    {12, "This/A Name Longer Than Small Strings", &DeferredGetter, &DeferredSetter},
};

// Comparing the written bytes compares names, values, ids and order in one step. Accessors are not
// covered by it and are checked separately.
std::vector<uint8_t> Image(const Handle<VariableDatabase>& d) {
    Handle<Archive> archive = NewObject<Archive>(0);
    d->Write(archive, -1);
    uint64_t length = 0;
    uint8_t* bytes = archive->Write(&length);
    std::vector<uint8_t> out(bytes, bytes + length);
    delete[] bytes;
    return out;
}

Handle<Archive> ArchiveOf(const std::vector<uint8_t>& image) {
    Handle<Archive> archive = NewObject<Archive>(0);
    // Read is given a heap copy of its own, so the same image can be turned into an archive
    // several times.
    uint8_t* bytes = new uint8_t[image.size()];
    std::memcpy(bytes, image.data(), image.size());
    archive->Read(bytes, image.size());
    return archive;
}

// What the variables would be if made at once: the reference for every
// deferred case below.
Handle<VariableDatabase> MadeAtOnce() {
    Handle<VariableDatabase> d = NewObject<VariableDatabase>(0);
    d->Create(2, "Seed", 0.0); // not empty, so the table is applied at once
    d->SetDeferredVariables(kDeferred, 2);
    // Taking the seed out again leaves just the table's two variables, in the table's order.
    d->Remove(2);
    return d;
}

// Waiting variables behave, through every entry point, as if they had been
// made when the table was given.
TEST(DeferredVariablesTest, BehaveAsIfMadeAtOnce) {
    // The reference is checked first: were it empty, a waiting database that lost its variables
    // would still match it.
    ASSERT_EQ(MadeAtOnce()->GetVariableCount(), 2u);

    // Each check gets a new waiting database and a new reference. Its first call on the waiting
    // one goes through a different method, so no earlier call can have made the variables for it.
    struct Case {
        const char* what;
        void (*check)(const Handle<VariableDatabase>& d, const Handle<VariableDatabase>& reference);
    };
    const Case cases[] = {
        {"write", [](const Handle<VariableDatabase>& d, const Handle<VariableDatabase>& r) { EXPECT_EQ(Image(d), Image(r)); }},
        {"ids and names", [](const Handle<VariableDatabase>& d, const Handle<VariableDatabase>&) {
             // A lookup by name, then one by id: both must know the table's variables although
             // nothing was created explicitly.
             EXPECT_EQ(d->GetId("This/A Name Longer Than Small Strings"), 12u);
             EXPECT_STREQ(d->GetName(11), "This/First");
             EXPECT_TRUE(d->HasVariable(12));
         }},
        {"getter", [](const Handle<VariableDatabase>& d, const Handle<VariableDatabase>&) {
             g_deferredValue = 100.0;
             EXPECT_EQ(d->GetValue(11), 111.0);
         }},
        {"setter", [](const Handle<VariableDatabase>& d, const Handle<VariableDatabase>&) {
             d->SetValueById(12, 5.0);
             EXPECT_EQ(g_deferredValue, 5.0);
             // Setting goes both ways: the setter is called, and the record stores the 5 beneath
             // the getter.
             EXPECT_EQ(d->FindRecord(12)->value, 5.0);
             // The record notes the database that its accessors work for; here that is the waiting
             // database itself.
             EXPECT_EQ(d->FindRecord(12)->accessorDatabase, d.GetId());
         }},
        {"order", [](const Handle<VariableDatabase>& d, const Handle<VariableDatabase>&) {
             ASSERT_EQ(d->GetOrder().size(), 2u);
             EXPECT_EQ(d->GetOrder()[0].id, 11u);
             std::vector<VariableInfo> infos;
             d->AppendVariableInfos(infos);
             ASSERT_EQ(infos.size(), 2u);
             EXPECT_STREQ(infos[1].name, "This/A Name Longer Than Small Strings");
         }},
        {"bindings", [](const Handle<VariableDatabase>& d, const Handle<VariableDatabase>&) {
             ExpressionBindings bindings;
             d->AppendBindings(bindings);
             EXPECT_EQ(bindings.size(), 2u);
         }},
        {"clone", [](const Handle<VariableDatabase>& d, const Handle<VariableDatabase>& r) {
             Handle<VariableDatabase> copy = VariableDatabase::Clone(d, 0);
             EXPECT_EQ(Image(copy), Image(r));
             // In a clone the accessors must point to the copy. The source's id here would send
             // their calls to the wrong database.
             EXPECT_EQ(copy->FindRecord(11)->accessorDatabase, copy.GetId());
         }},
        {"user variable after", [](const Handle<VariableDatabase>& d, const Handle<VariableDatabase>& r) {
             d->SetValue("Score", 3.0);
             // Both get the same extra variable under different new ids, so the images cannot be
             // equal and just their sizes are compared.
             r->SetValue("Score", 3.0);
             std::vector<uint8_t> a = Image(d), b = Image(r);
             EXPECT_EQ(a.size(), b.size()); // the new ids differ; the rows line up
             EXPECT_EQ(d->GetOrder().size(), 3u);
             EXPECT_EQ(d->GetOrder()[2].id, d->GetId("Score"));
         }},
        {"table again keeps it waiting", [](const Handle<VariableDatabase>& d, const Handle<VariableDatabase>& r) {
             // Giving the same table twice must not make the variables twice.
             d->SetDeferredVariables(kDeferred, 2);
             EXPECT_EQ(Image(d), Image(r));
         }},
        {"clear", [](const Handle<VariableDatabase>& d, const Handle<VariableDatabase>&) {
             // Clearing must also drop variables that still wait; otherwise the next lookup would
             // bring them back.
             d->Clear();
             EXPECT_EQ(d->GetVariableCount(), 0u);
             EXPECT_EQ(d->GetId("This/First"), 0u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Handle<VariableDatabase> d = NewObject<VariableDatabase>(0);
        d->SetDeferredVariables(kDeferred, 2);
        Handle<VariableDatabase> r = MadeAtOnce();
        c.check(d, r);
    }
}

// Reading rows into a database whose built-ins wait, then giving the table
// again (as a game object's read does), ends as the records made at once
// would: the exact rows only give values, anything else rebuilds. Rows that
// leave a waiting database as it was (plain) are recognised without one, and
// the table's own rows, written without a database, are the bytes it writes.
TEST(DeferredVariablesTest, ReadMatchesMadeRecords) {
    // A case changes the reference records, and the result is what gets stored. The plain flag is
    // the answer expected from StoredRowsAreTable and is not checked for the merged case.
    struct Stored {
        const char* what;
        void (*fill)(const Handle<VariableDatabase>& d); // d starts as the made table
        bool merge;
        bool plain;
    };
    // Plain asks for the table's own rows with zero values, or for no rows at all. Minus zero is
    // not plain: it equals 0.0 in a comparison, but its stored bits differ and would be lost.
    const Stored cases[] = {
        {"exact rows, every value 0", [](const Handle<VariableDatabase>&) {}, false, true},
        {"exact rows", [](const Handle<VariableDatabase>& d) { d->SetValueById(11, 4.0), d->SetValueById(12, 6.0); }, false, false},
        {"exact rows, zero and minus zero", [](const Handle<VariableDatabase>& d) { d->SetValueById(12, -0.0); }, false, false},
        {"a user variable too", [](const Handle<VariableDatabase>& d) { d->SetValue("Score", 2.0); }, false, false},
        {"one missing", [](const Handle<VariableDatabase>& d) { d->Remove(11); }, false, false},
        {"renamed", [](const Handle<VariableDatabase>& d) { d->Rename(12, "This/Other"); }, false, false},
        {"reordered", [](const Handle<VariableDatabase>& d) {
             // Same rows, other sequence: the stored order must win over that of the table.
             const uint64_t ids[] = {12, 11};
             d->SetOrder(ids, nullptr, 2);
         }, false, false},
        {"a folder row", [](const Handle<VariableDatabase>& d) {
             const uint64_t ids[] = {0, 11, 12};
             const char* names[] = {"Folder", nullptr, nullptr};
             d->SetOrder(ids, names, 3);
         }, false, false},
        {"no rows", [](const Handle<VariableDatabase>& d) { d->Clear(); }, false, true},
        {"merged", [](const Handle<VariableDatabase>& d) { d->SetValueById(11, 9.0), d->SetValue("Score", 2.0); }, true, false},
    };
    for (const Stored& c : cases) {
        SCOPED_TRACE(c.what);
        Handle<VariableDatabase> source = MadeAtOnce();
        c.fill(source);
        const std::vector<uint8_t> image = Image(source);
        if (!c.merge) {
            EXPECT_EQ(VariableDatabase::StoredRowsAreTable(*ArchiveOf(image), -1, kDeferred, 2), c.plain);
        }

        // The path to match: the records exist when the rows are read, and the table is given once
        // more afterwards.
        Handle<VariableDatabase> made = MadeAtOnce();
        made->Read(ArchiveOf(image), -1, c.merge);
        made->SetDeferredVariables(kDeferred, 2);

        // Takes the same steps in the same order, except that the table's variables are still
        // waiting when the rows arrive.
        Handle<VariableDatabase> waiting = NewObject<VariableDatabase>(0);
        waiting->SetDeferredVariables(kDeferred, 2);
        waiting->Read(ArchiveOf(image), -1, c.merge);
        waiting->SetDeferredVariables(kDeferred, 2);

        EXPECT_EQ(Image(waiting), Image(made));
        if (c.plain) {
            Handle<Archive> table = NewObject<Archive>(0);
            // No database takes part here. For plain rows the table alone must yield the very
            // bytes that the made database writes.
            VariableDatabase::WriteTable(table, -1, kDeferred, 2);
            uint64_t length = 0;
            uint8_t* bytes = table->Write(&length);
            EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + length), Image(made));
            delete[] bytes;
        }
        // The loop indexes both orders with one counter, so different lengths have to stop the
        // test first.
        ASSERT_EQ(waiting->GetOrder().size(), made->GetOrder().size());
        for (size_t i = 0; i < made->GetOrder().size(); ++i) {
            const uint64_t id = made->GetOrder()[i].id;
            EXPECT_EQ(waiting->GetOrder()[i].id, id);
            // Folder rows have no record to look up.
            if (id == 0) continue;
            EXPECT_STREQ(waiting->GetName(id), made->GetName(id));
            // Stored values are compared through the records, because GetValue would ask the
            // getter and hide a difference.
            EXPECT_EQ(waiting->FindRecord(id)->value, made->FindRecord(id)->value);
            // Having a getter or not is what counts here, for example on a user variable that must
            // not gain one.
            EXPECT_EQ(waiting->FindRecord(id)->getter != nullptr, made->FindRecord(id)->getter != nullptr);
        }
    }
}

} // namespace
} // namespace PL

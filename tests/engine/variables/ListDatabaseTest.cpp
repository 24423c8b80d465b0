/*
 * Exercises ListDatabase, a keyed store of lists whose rows hold ValueField entries, from cell
 * edits and sorting to the form it takes in an archive. The fixture builds a list from a table of
 * numbers through the public calls and reads it back as evaluated numbers, so a test can compare
 * whole tables. The later tests write the database into an Archive, look at chunk tags, sizes and
 * bytes, pass the tree through a byte image and read it into a second database. Two things outlast
 * a single test: the editor root with its project variables, and the global random function, which
 * the teardown resets.
 */
#include "engine/variables/ListDatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/Random.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/TextAsset.h"
#include "engine/scene/Project.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {
namespace {

using Table = std::vector<std::vector<double>>;

// Variable id and owner stay as a new ValueField has them, so the field is unbound and Evaluate
// gives v back.
ValueField Constant(double v) {
    ValueField f;
    f.constant = v;
    return f;
}

class ListDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The root has to come first: the pool is taken from it, and the database is then created
        // in that pool.
        root = GetEditorAppRoot(true);
        pool = root->GetPool();
        db = NewObject<ListDatabase>(pool);
    }
    // The random function is global. Resetting it here works even when a test stops at a failed
    // ASSERT; otherwise ScriptedRand would go on serving the tests that follow.
    void TearDown() override { SetRandomFunction(nullptr); }

    // A row starts with its first entry, so every row in the table needs at least one number:
    // row[0] is read without a check. {{1, 2}, {3}} becomes AppendRow(1), AppendEntry(2) on row 0,
    // then AppendRow(3).
    uint64_t MakeList(const Table& rows, const char* name = nullptr) {
        const uint64_t key = db->CreateList();
        if (name) db->SetListName(key, name);
        for (const auto& row : rows) {
            db->AppendRow(key, Constant(row[0]));
            // The row just appended is the last one, hence the index row count minus one.
            for (size_t c = 1; c < row.size(); ++c) db->AppendEntry(key, Constant(row[c]), db->GetRowCount(key) - 1);
        }
        return key;
    }
    // Cells are evaluated rather than read as constants, so a bound cell shows its variable's
    // current value. The database is a parameter so that copies can be read the same way;
    // evaluation still uses the fixture's pool, which makes no difference to constant cells.
    Table Values(const Handle<ListDatabase>& d, uint64_t key) const {
        Table out;
        for (int32_t r = 0; r < d->GetRowCount(key); ++r) {
            out.emplace_back();
            // Rows may differ in length, so the column count is asked anew for each row.
            for (int32_t c = 0; c < d->GetColumnCount(key, r); ++c) out.back().push_back(d->GetEntry(key, r, c).Evaluate(pool));
        }
        return out;
    }
    Table Values(uint64_t key) const { return Values(db, key); }

    Handle<AppRoot> root;
    int32_t pool = 0;
    Handle<ListDatabase> db;
};

TEST_F(ListDatabaseTest, EntryOperations) {
    const uint64_t key = MakeList({{1}});
    // Column 3 lies past the end of the one-entry row, so columns 1 and 2 are filled with zero
    // entries: {1} becomes {1, 0, 0, 4}.
    db->SetEntry(key, Constant(4), 0, 3);
    EXPECT_EQ(Values(key), (Table{{1, 0, 0, 4}}));
    db->SetEntry(key, Constant(9), 1, 0);  // missing row
    db->SetEntry(key, Constant(9), 0, -1); // negative column
    // The three inserts build on one another: 5 goes behind the single row, 6 behind that, and 7
    // in front of all, giving 7, the old row, 5, 6.
    db->InsertRow(key, Constant(5), 1);    // at the row count: appends
    db->InsertRow(key, Constant(6), -1);   // negative: appends
    db->InsertRow(key, Constant(7), 0);    // at the top
    EXPECT_EQ(Values(key), (Table{{7}, {1, 0, 0, 4}, {5}, {6}}));
    db->RemoveEntry(key, 0, 0); // the only entry takes its row along
    EXPECT_EQ(Values(key), (Table{{1, 0, 0, 4}, {5}, {6}}));
    // PopRow takes the last row off the list and returns that row's first entry.
    EXPECT_EQ(db->PopRow(key).constant, 6.0);
    // Two rows are left, so index 5 is ignored, and index 1 then removes the row {5}.
    db->RemoveRow(key, 5);
    db->RemoveRow(key, 1);
    EXPECT_EQ(Values(key), (Table{{1, 0, 0, 4}}));
    EXPECT_EQ(db->GetColumnCount(key, -1), 0);
    // {1, 0, 0, 4} hands back its first entry, 1, and not its last. The second call finds no row
    // left and gives a zero entry instead of failing.
    EXPECT_EQ(db->PopRow(key).constant, 1.0);
    EXPECT_EQ(db->PopRow(key).constant, 0.0);
    EXPECT_EQ(db->GetRowCount(key), 0);
}

// Addresses are compared, not values: GetEntry must return a reference to the one shared entry,
// and an equal copy would fail here.
TEST_F(ListDatabaseTest, MissingCellsGiveTheSharedEmptyEntry) {
    const uint64_t key = MakeList({{1, 2}});
    const ListDatabase::Entry* empty = &ListDatabase::EmptyEntry();
    // With one row of two entries, the pairs probe just below and just past each range: row -1,
    // column -1, row 1 and column 2.
    for (auto [row, column] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {1, 0}, {0, 2}})
        EXPECT_EQ(&db->GetEntry(key, row, column), empty) << row << "," << column;
    // This database holds a single list, so key + 1 belongs to none, and an unknown key ends in
    // the same entry as a missing cell.
    EXPECT_EQ(&db->GetEntry(key + 1, 0, 0), empty);
    EXPECT_EQ(empty->variableId, 0u);
    EXPECT_EQ(empty->constant, 0.0);
    EXPECT_FALSE(empty->owner.IsValid());
}

// The target counts the gaps between rows as they stand before the move: 0 is in front of the
// first row, 3 behind the last. Moving row 0 to gap 2 therefore puts it between the second and
// third rows, at final index 1 and not 2.
TEST_F(ListDatabaseTest, MoveRow) {
    struct Case {
        int from, to;
        Table expected;
    };
    const std::vector<Case> cases = {
        {0, 2, {{2}, {1}, {3}}},  // B, A, C
        {0, 3, {{2}, {3}, {1}}},  // B, C, A
        {2, 0, {{3}, {1}, {2}}},  // C, A, B
        {1, 1, {{1}, {2}, {3}}},
        {3, 0, {{1}, {2}, {3}}},  // from the row count: nothing
        {0, 4, {{1}, {2}, {3}}},  // past the gap after the last row: nothing
        {-1, 0, {{1}, {2}, {3}}},
    };
    // A new list per case keeps one move from changing the starting order of the next.
    for (const Case& c : cases) {
        const uint64_t key = MakeList({{1}, {2}, {3}});
        db->MoveRow(key, c.from, c.to);
        EXPECT_EQ(Values(key), c.expected) << c.from << " -> " << c.to;
    }
}

// Rows are ordered by the value of their first entry at the moment of the sort. No order is kept
// up afterwards, so a changed variable shows its effect at the next sort call.
TEST_F(ListDatabaseTest, SortsFollowTheVariablesCurrentValues) {
    VariableDatabase& vars = *root->project->variables;
    const uint64_t a = vars.SetValue("A", 3.0);
    const uint64_t b = vars.SetValue("B", 1.0);
    const uint64_t key = db->CreateList();
    ValueField fa, fb;
    // An empty owner handle binds to a variable without an owning object; here that is the
    // project's variable.
    fa.SetVariable(a, Handle<GameObjectReference>());
    fb.SetVariable(b, Handle<GameObjectReference>());
    db->AppendRow(key, fa);
    db->AppendEntry(key, Constant(30), 0);
    db->AppendRow(key, fb);
    db->AppendEntry(key, Constant(10), 1);
    db->AppendRow(key, Constant(2));
    // First entries evaluate to A = 3, B = 1 and the constant 2, so the rows come out as 1, 2, 3.
    db->SortRows(key);
    EXPECT_EQ(Values(key), (Table{{1, 10}, {2}, {3, 30}})); // the rows' other entries follow
    // The entry stays bound to B and now evaluates to 5, which takes its row from the front to the
    // end.
    vars.SetValueById(b, 5.0);
    db->SortRows(key);
    EXPECT_EQ(Values(key), (Table{{2}, {3, 30}, {5, 10}}));
    db->SortRowsDescending(key);
    EXPECT_EQ(Values(key), (Table{{5, 10}, {3, 30}, {2}}));
    // Only row 1 is sorted within itself: {3, 30} turns into {30, 3} while its neighbours stay.
    db->SortEntriesDescending(key, 1);
    EXPECT_EQ(Values(key), (Table{{5, 10}, {30, 3}, {2}}));
    db->SortEntries(key, 1);
    EXPECT_EQ(Values(key), (Table{{5, 10}, {3, 30}, {2}}));
    db->SortEntries(key, 7); // out of range: nothing
}

// NaN compares false with every number, so a plain less-than is no valid ordering for a sort
// algorithm and may lead it out of range. The rule checked here keeps the ordering valid: NaN
// entries go behind the numbers, ascending and descending alike.
TEST_F(ListDatabaseTest, SortingWithNaNEndsInRange) {
    VariableDatabase& vars = *root->project->variables;
    const uint64_t nanVar = vars.SetValue("Broken", std::nan(""));
    ValueField bound;
    bound.SetVariable(nanVar, Handle<GameObjectReference>());
    const uint64_t key = db->CreateList();
    // The numbers 0 to 19, each once, out of order.
    const double values[] = {3, 0, 7, 1, 5, 2, 9, 4, 8, 6, 11, 10, 13, 12, 15, 14, 17, 16, 19, 18};
    db->AppendRow(key, bound);
    for (double v : values) {
        db->AppendEntry(key, Constant(v), 0);
        // A NaN follows 0, 3, 6, 9, 12, 15 and 18. With the one that begins the row that makes 8
        // NaNs among 28 entries.
        if (static_cast<int>(v) % 3 == 0) db->AppendEntry(key, bound, 0);
    }
    const int32_t count = db->GetColumnCount(key, 0);
    for (bool descending : {false, true}) {
        if (descending)
            db->SortEntriesDescending(key, 0);
        else
            db->SortEntries(key, 0);
        // The loop below indexes up to the old count, so a changed length has to end the test
        // here.
        ASSERT_EQ(db->GetColumnCount(key, 0), count);
        std::vector<double> numbers;
        int nans = 0;
        for (int32_t c = 0; c < count; ++c) {
            const double v = db->GetEntry(key, 0, c).Evaluate(pool);
            if (std::isnan(v)) {
                ++nans;
            } else {
                // Once a NaN has been met, another number means that the two groups are mixed.
                EXPECT_EQ(nans, 0) << "a number after a NaN";
                numbers.push_back(v);
            }
        }
        EXPECT_EQ(numbers.size(), 20u);
        // Read from the back, a descending run is an ascending one, which is why the reverse
        // iterators go with the same check.
        EXPECT_TRUE(descending ? std::is_sorted(numbers.rbegin(), numbers.rend())
                               : std::is_sorted(numbers.begin(), numbers.end()));
    }
}

// ScriptedRand is a plain function without state of its own, so the script and the position in it
// are globals that a test sets before shuffling.
std::vector<int32_t> g_draws;
size_t g_drawIndex = 0;
// The script repeats when it runs out and must not be empty. The index itself is not wrapped, so
// it doubles as a count of the draws made.
int32_t ScriptedRand() { return g_draws[g_drawIndex++ % g_draws.size()]; }

// A draw counts only below the limit, the largest multiple of m not above 2147483647, so that each
// remainder is equally likely. For m = 4, 2147483647 % 4 is 3, which gives 2147483644. A draw
// equal to the limit is rejected too, as the script's second value shows.
TEST_F(ListDatabaseTest, ShuffleRedrawsAboveTheLimit) {
    // Four rows: m = 4 (limit 2147483644), 3 (limit 2147483646), 2 (limit 2147483646).
    g_draws = {2147483645, 2147483644, 1, 2147483646, 5, 2147483647, 6};
    g_drawIndex = 0;
    SetRandomFunction(&ScriptedRand);
    const uint64_t key = MakeList({{10}, {20}, {30}, {40}});
    db->ShuffleRows(key);
    // m = 4: 2147483645 and 2147483644 are redrawn, 1 -> swap 3 and 1.
    // m = 3: 2147483646 redrawn, 5 % 3 = 2 -> swap 2 with itself.
    // m = 2: 2147483647 redrawn, 6 % 2 = 0 -> swap 1 and 0.
    EXPECT_EQ(Values(key), (Table{{40}, {10}, {30}, {20}}));
    // Three draws for m = 4 and two each for m = 3 and m = 2; a different total would mean a wrong
    // limit or a missing redraw.
    EXPECT_EQ(g_drawIndex, 7u);

    const uint64_t single = MakeList({{1, 2, 3}});
    g_drawIndex = 0;
    db->ShuffleRows(single); // one row: unchanged, nothing drawn
    EXPECT_EQ(g_drawIndex, 0u);
    g_draws = {0, 0};
    db->ShuffleEntries(single, 0); // m = 3: swap 2,0 -> 3 2 1; m = 2: swap 1,0 -> 2 3 1
    EXPECT_EQ(Values(single), (Table{{2, 3, 1}}));
}

TEST_F(ListDatabaseTest, KeysOrderAndRemoval) {
    const uint64_t first = MakeList({{1}}, "First");
    const uint64_t second = MakeList({{2}}, "Second");
    // Keys that name no list are ignored, and both existing lists must still be there below.
    db->RemoveList(~uint64_t{0});
    db->RemoveList(12345);
    // The 99 has to disappear, because GetKeys replaces the vector's contents instead of adding to
    // them.
    std::vector<uint64_t> keys = {99};
    db->GetKeys(keys);
    EXPECT_EQ(keys, (std::vector<uint64_t>{first, second}));
    // Key 0 makes a folder row that takes its name from the array. With a list's own key the name
    // renames the list, as happens to the second one.
    const uint64_t orderKeys[] = {second, 0, first};
    const char* names[] = {"Renamed", "Folder", nullptr};
    db->SetOrder(orderKeys, names, 3);
    EXPECT_STREQ(db->GetListName(second), "Renamed");
    EXPECT_STREQ(db->GetOrderName(1), "Folder");
    // Order names belong to folder rows. Row 0 is a list and index 3 is past the end, and both
    // give an empty string rather than null.
    EXPECT_STREQ(db->GetOrderName(0), "");
    EXPECT_STREQ(db->GetOrderName(3), "");
    // Removing a list takes its row out of the order as well, while the folder row remains.
    db->RemoveList(second);
    db->GetKeys(keys);
    EXPECT_EQ(keys, (std::vector<uint64_t>{0, first}));
    // Adding the removed key again starts an empty list without a name; neither the old row nor
    // "Renamed" comes back.
    db->AddList(second);
    EXPECT_EQ(db->GetRowCount(second), 0);
    EXPECT_EQ(db->GetListName(second), nullptr);
}

TEST_F(ListDatabaseTest, CopyAndClone) {
    const uint64_t source = MakeList({{1, 2}, {3}}, "Source");
    const uint64_t target = MakeList({{9}}, "Target");
    Handle<ListDatabase> other = NewObject<ListDatabase>(pool);
    const uint64_t foreign = other->CreateList();
    other->AppendRow(foreign, Constant(7));
    // Only the rows are taken over, here from another database: {9} gives way to {7} and the
    // target keeps its own name.
    db->CopyList(target, foreign, other);
    EXPECT_EQ(Values(target), (Table{{7}}));
    EXPECT_STREQ(db->GetListName(target), "Target");
    db->SetScope(ListDatabase::kScopeProject);

    const int32_t playPool = ObjectTable::Instance().CreatePool();
    Handle<ListDatabase> copy = ListDatabase::Clone(db, playPool);
    EXPECT_EQ(copy->GetPool(), playPool);
    EXPECT_EQ(copy->GetScope(), ListDatabase::kScopeProject);
    // Keys survive cloning, so the source's key finds the same list in the copy.
    EXPECT_EQ(Values(copy, source), (Table{{1, 2}, {3}}));
    // Rows and name are changed in the copy and then checked in the source, since sharing either
    // would let play alter the edited lists.
    copy->AppendRow(source, Constant(4));
    EXPECT_EQ(db->GetRowCount(source), 2);
    copy->SetListName(source, "Renamed in play");
    EXPECT_STREQ(db->GetListName(source), "Source");
}

// ---- Archive form ----

std::vector<std::string> ChildTags(const Archive& a, int32_t parent) {
    std::vector<std::string> tags;
    for (int32_t n = 0; n < a.GetChildCount(parent); ++n) {
        // Room for the four characters of a tag and the closing NUL that push_back relies on.
        char text[5];
        FourCCToString(a.GetChildTag(parent, n), text);
        tags.push_back(text);
    }
    return tags;
}

// Going through the byte image makes the following checks depend on the stored bytes and not on
// the tree still in memory.
Handle<Archive> RoundTrip(const Handle<Archive>& archive) {
    uint64_t length = 0;
    uint8_t* image = archive->Write(&length);
    Handle<Archive> read = NewObject<Archive>(0);
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(read->Read(image, length));
    return read;
}

// An 'LNFO' chunk carries the list's key and has the name and entries as children. 'LROW' follows
// the entries of its row and closes it, so {1, 2}, {3} is stored as value, value, row, value, row.
TEST_F(ListDatabaseTest, PricesWriteAndReadBack) {
    const uint64_t key = MakeList({{1, 2}, {3}}, "Prices");
    Handle<Archive> archive = NewObject<Archive>(0);
    db->Write(archive, -1);
    const int32_t list = archive->FindChild(FourCC("LIST"), -1);
    ASSERT_GE(list, 0);
    EXPECT_EQ(archive->GetChunkSize(list), 1u);
    ASSERT_EQ(ChildTags(*archive, list), std::vector<std::string>{"LNFO"});
    const int32_t info = archive->GetChild(list, 0);
    uint64_t storedKey = 0;
    ASSERT_TRUE(archive->ReadChunkValue(info, &storedKey));
    EXPECT_EQ(storedKey, key);
    EXPECT_EQ(ChildTags(*archive, info), (std::vector<std::string>{"LNAM", "LVAL", "LVAL", "LROW", "LVAL", "LROW"}));
    EXPECT_STREQ(reinterpret_cast<const char*>(archive->GetChunkData(archive->GetChild(info, 0))), "Prices");
    // Child 0 is the name and child 1 the entry 1, which makes child 2 the entry 2 checked below.
    const int32_t val = archive->GetChild(info, 2);
    // 48 bytes: 8 for the variable id, 8 for the constant from offset 8, and 32 for the owner slot
    // from offset 16.
    ASSERT_EQ(archive->GetChunkSize(val), 48u);
    uint8_t bytes[48];
    std::memcpy(bytes, archive->GetChunkData(val), 48);
    double constant;
    std::memcpy(&constant, bytes + 8, 8);
    EXPECT_EQ(constant, 2.0);
    for (int i = 16; i < 48; ++i) EXPECT_EQ(bytes[i], 0) << i; // no owner: 32 zero bytes

    Handle<ListDatabase> copy = NewObject<ListDatabase>(pool);
    copy->Read(RoundTrip(archive), -1, Handle<GameObject>());
    EXPECT_STREQ(copy->GetListName(key), "Prices");
    EXPECT_EQ(Values(copy, key), (Table{{1, 2}, {3}}));
}

TEST_F(ListDatabaseTest, FolderKeepsItsPlaceAndLinksAreKeptByName) {
    const uint64_t a = MakeList({{1}}, "A");
    const uint64_t b = MakeList({{2}}, "B");
    const uint64_t order[] = {a, 0, b};
    const char* names[] = {nullptr, "Shop", nullptr};
    db->SetOrder(order, names, 3);
    // The link is made to list b alone, so its extra chunks and its return can be told from list
    // a, which has none.
    db->FindList(b)->sourceText = root->assetDatabase->FindOrCreateTextAsset("Lists/Prices.csv");
    Handle<Archive> archive = NewObject<Archive>(0);
    db->Write(archive, -1);
    // Folder rows take a chunk too, so list b, third in the order, is child 2. The two chunks for
    // its link follow the last row.
    EXPECT_EQ(ChildTags(*archive, archive->GetChild(archive->FindChild(FourCC("LIST"), -1), 2)),
              (std::vector<std::string>{"LNAM", "LVAL", "LROW", "LAST", "LASV"}));

    Handle<ListDatabase> copy = NewObject<ListDatabase>(pool);
    copy->Read(RoundTrip(archive), -1, Handle<GameObject>());
    std::vector<uint64_t> keys;
    copy->GetKeys(keys);
    EXPECT_EQ(keys, (std::vector<uint64_t>{a, 0, b}));
    EXPECT_STREQ(copy->GetOrderName(1), "Shop");
    // The handle is dereferenced in the next check, so the test has to stop here if it is empty.
    ASSERT_TRUE(copy->FindList(b)->sourceText.IsValid());
    EXPECT_STREQ(copy->FindList(b)->sourceText->GetName(), "Lists/Prices.csv");
    EXPECT_FALSE(copy->FindList(a)->sourceText.IsValid());
}

TEST_F(ListDatabaseTest, ReadingWithoutListEmptiesTheDatabase) {
    MakeList({{1}}, "Old");
    Handle<Archive> archive = NewObject<Archive>(0);
    // The archive is not empty, yet it has no 'LIST'. Reading still drops the old list, because a
    // read replaces what the database held.
    archive->AddChunk(FourCC("VRDB"), -1, "\0\0\0\0\0\0\0\0", 8, true);
    db->Read(archive, -1, Handle<GameObject>());
    EXPECT_EQ(db->GetListCount(), 0u);
    EXPECT_TRUE(db->GetOrder().empty());
}

// Matches the stored entry byte for byte, 8 + 8 + 32 = 48, so it can be handed to AddChunk as raw
// memory.
struct StoredEntry {
    uint64_t variableId;
    double constant;
    uint8_t slot[32];
};

// Of the four 'LVAL' chunks a single one survives: the 1.5 in front of the first 'LROW'. The
// 47-byte one is too short, and the last two have no 'LROW' after them to close their row.
TEST_F(ListDatabaseTest, DamagedChunksAreSkipped) {
    Handle<Archive> archive = NewObject<Archive>(0);
    const int32_t list = archive->AddChunk(FourCC("LIST"), -1, "", 1, true);
    const uint32_t shortKey = 5;
    archive->AddChunk(FourCC("LNFO"), list, &shortKey, 4, true); // shorter than 8: skipped
    const uint64_t key = 77;
    const int32_t info = archive->AddChunk(FourCC("LNFO"), list, &key, 8, true);
    archive->AddChunk(FourCC("LNAM"), info, "Damaged", 7, true); // no NUL: ends at the chunk's end
    StoredEntry whole{0, 1.5, {}};
    // Older files hold arbitrary bytes in the owner slot: no owner.
    for (int i = 0; i < 32; ++i) whole.slot[i] = static_cast<uint8_t>(0xA5 ^ (i * 37));
    archive->AddChunk(FourCC("LVAL"), info, &whole, 48, true);
    archive->AddChunk(FourCC("LVAL"), info, &whole, 47, true); // short: skipped
    archive->AddChunk(FourCC("LROW"), info, "", 1, true);
    archive->AddChunk(FourCC("LROW"), info, "", 1, true); // an empty row is not kept
    StoredEntry tagged{9, 0, {}};
    std::memcpy(tagged.slot, "RNWO", 4); // 'OWNR' but target 0: no owner
    archive->AddChunk(FourCC("LVAL"), info, &tagged, 48, true);
    archive->AddChunk(FourCC("LVAL"), info, &whole, 48, true); // after the last 'LROW': dropped

    db->Read(RoundTrip(archive), -1, Handle<GameObject>());
    std::vector<uint64_t> keys;
    db->GetKeys(keys);
    EXPECT_EQ(keys, std::vector<uint64_t>{key});
    EXPECT_STREQ(db->GetListName(key), "Damaged");
    ASSERT_EQ(db->GetRowCount(key), 1);
    ASSERT_EQ(db->GetColumnCount(key, 0), 1);
    EXPECT_EQ(db->GetEntry(key, 0, 0).constant, 1.5);
    EXPECT_FALSE(db->GetEntry(key, 0, 0).owner.IsValid());
}

// In the 32-byte slot the tag takes bytes 16 to 19 of the entry and the owner's id bytes 24 to 31.
// The gap between them and the rest up to byte 47 are checked for zero at sample positions.
TEST_F(ListDatabaseTest, OwnerSlotCarriesTheOwnersUniqueId) {
    const uint64_t key = db->CreateList();
    ValueField bound;
    // No object with this id is created in the test; the reference and the stored slot carry the
    // bare id.
    bound.SetVariable(3, GameObjectReference::Create(0x1122334455667788ull, pool));
    db->AppendRow(key, bound);
    Handle<Archive> archive = NewObject<Archive>(0);
    db->Write(archive, -1);
    // The list has no name, so no 'LNAM' comes first and the entry is child 0 of its 'LNFO'.
    const int32_t val = archive->GetChild(archive->GetChild(archive->FindChild(FourCC("LIST"), -1), 0), 0);
    uint8_t bytes[48];
    std::memcpy(bytes, archive->GetChunkData(val), 48);
    EXPECT_EQ(std::memcmp(bytes + 16, "RNWO", 4), 0); // the tag 'OWNR', stored like every code
    uint64_t target;
    std::memcpy(&target, bytes + 24, 8);
    EXPECT_EQ(target, 0x1122334455667788ull);
    for (int i : {20, 21, 22, 23, 32, 40, 47}) EXPECT_EQ(bytes[i], 0) << i;

    Handle<ListDatabase> copy = NewObject<ListDatabase>(pool);
    copy->Read(RoundTrip(archive), -1, Handle<GameObject>());
    const ValueField& entry = copy->GetEntry(key, 0, 0);
    EXPECT_EQ(entry.variableId, 3u);
    ASSERT_TRUE(entry.owner.IsValid());
    EXPECT_EQ(entry.owner->GetValue(), 0x1122334455667788ull);
    EXPECT_EQ(entry.owner->GetPool(), pool);
}

} // namespace
} // namespace PL

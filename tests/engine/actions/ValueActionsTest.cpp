// Manipulate Values and Manipulate List, run through a play root against the
// scene's real variables and lists, with the random source fed by the test.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/actions/ManipulateListAction.h"
#include "engine/actions/ManipulateVariablesAction.h"
#include "engine/core/Archive.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/Random.h"
#include "engine/scene/Project.h"
#include "engine/variables/ListDatabase.h"
#include "support/ActionHarness.h"
#include "tests/engine/scene/SceneFileSupport.h"

namespace PL {
namespace {

using test::PlayHarness;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The random source is set as a plain function pointer, which can carry no state, so the draws and
// the counter have to be globals.
std::vector<int32_t> g_draws;
// Counts every draw, also those past the end of the list, so a test can compare it with the exact
// number of draws it expects.
size_t g_drawn = 0;
// The fed draws in turn, then the middle value.
int32_t Fed() { return g_drawn < g_draws.size() ? g_draws[g_drawn++] : (++g_drawn, 1073741824); }

// Feeds the random source for the length of a block. The draws and the counter are shared, so only
// one of these may be alive at a time. Each new one starts the counter again at 0.
struct FedRandom {
    explicit FedRandom(std::vector<int32_t> draws) {
        g_draws = std::move(draws);
        g_drawn = 0;
        // Installed last, when the list and the counter are ready for the first draw.
        SetRandomFunction(&Fed);
    }
    // Takes the fed source out again, so later tests do not draw from a used-up list.
    ~FedRandom() { SetRandomFunction(nullptr); }
};

template <class T>
Handle<T> Make(int32_t pool) {
    // Goes through the factory by type code. The cast is unchecked and relies on the factory
    // making a T for T's own code.
    return Handle<T>(static_cast<T*>(CreateObject(T::kTypeCode, pool)));
}

// Runs the action alone in a sequence of the object (none: owner 0).
void RunAlone(PlayHarness& h, const Handle<Action>& action, const Handle<GameObject>& owner = {}) {
    // No frame is run here and callers read the results straight away, so these actions must do
    // all their work while Run starts the sequence.
    Handle<ActionSequence> s = h.NewSequence();
    s->InsertAction(action, 0);
    h.Monitor().Run(s, owner);
}

class ManipulateValuesTest : public ::testing::Test {
protected:
    uint64_t Var(const char* name, double value) { return h.scene->variables->SetValue(name, value); }
    double Value(uint64_t id) const { return h.scene->variables->GetValue(id); }
    // Object id 0 marks a variable that belongs to no object, here one of the scene's.
    ValueField Bound(uint64_t id) const {
        ValueField field;
        field.Set(id, 0, h.pool, 0.0);
        return field;
    }
    Handle<GameObject> At(float x, float y) {
        Handle<GameObject> object = h.AddObject();
        object->SetWorldPosition({x, y});
        return object;
    }
    // Operation 1 works on object positions instead of variables. The objects are stored as
    // references by id, so an object can be removed between building the action and running it.
    Handle<ManipulateVariablesAction> Positions(int32_t method, int32_t axis,
                                                const std::vector<Handle<GameObject>>& objects) {
        Handle<ManipulateVariablesAction> action = Make<ManipulateVariablesAction>(h.pool);
        action->operation = 1;
        action->method = method;
        action->axis = axis;
        for (const Handle<GameObject>& object : objects)
            action->objects.push_back(GameObjectReference::Create(object->GetUniqueId(), h.pool));
        return action;
    }
    PlayHarness h;
};

TEST_F(ManipulateValuesTest, VariablesFillSortAndTwiceListedEntries) {
    const uint64_t a = Var("a", 0.0), b = Var("b", 0.0), c = Var("c", 0.0);
    Handle<ManipulateVariablesAction> fill = Make<ManipulateVariablesAction>(h.pool);
    // An action nobody has set up shuffles variables and has an empty list.
    EXPECT_STREQ(fill->Describe()->CStr(), "Shuffle 0 Variables");
    fill->method = ManipulateVariablesAction::kFill;
    fill->startValue = ValueField::Constant(10.0);
    fill->increment = ValueField::Constant(-2.5);
    // The constant is not a variable, so it is passed over and uses up no step: a gets 10, b 7.5
    // and c 5. The description still counts all four entries.
    fill->variables = {Bound(a), ValueField::Constant(99.0), Bound(b), Bound(c)};
    RunAlone(h, fill);
    EXPECT_EQ(Value(a), 10.0);
    EXPECT_EQ(Value(b), 7.5);
    EXPECT_EQ(Value(c), 5.0);
    EXPECT_STREQ(fill->Describe()->CStr(), "Fill 4 Variables");

    // Listed twice: written twice, the later write wins.
    fill->startValue = ValueField::Constant(1.0);
    fill->increment = ValueField::Constant(1.0);
    // The values go out as 1, 2, 3 to a, b, a. So a holds 1 for a moment and ends at 3, and b gets
    // 2.
    fill->variables = {Bound(a), Bound(b), Bound(a)};
    RunAlone(h, fill);
    EXPECT_EQ(Value(a), 3.0);
    EXPECT_EQ(Value(b), 2.0);

    // NaN sorts after every number.
    const double start[] = {3.0, kNaN, 1.0, kNaN, 2.0};
    std::vector<uint64_t> ids;
    Handle<ManipulateVariablesAction> sort = Make<ManipulateVariablesAction>(h.pool);
    sort->method = ManipulateVariablesAction::kSort;
    for (int i = 0; i < 5; ++i) {
        // The temporary string lives until the end of the whole statement, so the pointer is valid
        // for the call.
        ids.push_back(Var(("s" + std::to_string(i)).c_str(), start[i]));
        sort->variables.push_back(Bound(ids.back()));
    }
    RunAlone(h, sort);
    EXPECT_EQ(Value(ids[0]), 1.0);
    EXPECT_EQ(Value(ids[1]), 2.0);
    EXPECT_EQ(Value(ids[2]), 3.0);
    EXPECT_TRUE(std::isnan(Value(ids[3])));
    EXPECT_TRUE(std::isnan(Value(ids[4])));
}

TEST_F(ManipulateValuesTest, VariablesShuffleAndRandomizeDrawFromTheFedSource) {
    std::vector<uint64_t> ids;
    Handle<ManipulateVariablesAction> shuffle = Make<ManipulateVariablesAction>(h.pool);
    for (int i = 0; i < 4; ++i) {
        ids.push_back(Var(("v" + std::to_string(i)).c_str(), i + 1.0));
        shuffle->variables.push_back(Bound(ids.back()));
    }
    {
        // i = 4: j = 0; i = 3: j = 2; i = 2: j = 0.
        FedRandom feed({0, 2, 0});
        RunAlone(h, shuffle);
        // Four entries need three draws. The first slot is left over at the end and takes none.
        EXPECT_EQ(g_drawn, 3u);
    }
    // [1,2,3,4] -> swap(3,0) [4,2,3,1] -> swap(2,2) -> swap(1,0) [2,4,3,1]
    EXPECT_EQ(Value(ids[0]), 2.0);
    EXPECT_EQ(Value(ids[1]), 4.0);
    EXPECT_EQ(Value(ids[2]), 3.0);
    EXPECT_EQ(Value(ids[3]), 1.0);

    Handle<ManipulateVariablesAction> random = Make<ManipulateVariablesAction>(h.pool);
    random->method = ManipulateVariablesAction::kRandomize;
    random->randomMin = ValueField::Constant(0.0);
    random->randomMax = ValueField::Constant(1.0);
    // The same four variables again, now holding 2, 4, 3, 1. Their old values do not matter, as
    // each is overwritten.
    random->variables = shuffle->variables;
    {
        // The top draws reach hi; 0 never gives lo.
        FedRandom feed({2147483645, 0, 1073741824, 2147483647, 7});
        RunAlone(h, random);
        // Five draws for four variables, so one of them needs two. The last variable gets
        // 2147483647 and then 7.
        EXPECT_EQ(g_drawn, 5u);
    }
    EXPECT_EQ(Value(ids[0]), 1.0);
    // A draw of 0 must land just above the lower limit and not on it.
    EXPECT_GT(Value(ids[1]), 0.0);
    EXPECT_EQ(Value(ids[2]), 0.5);
    EXPECT_GT(Value(ids[3]), 0.0);
    // Fits a value made from the 7, about 7 / 2147483648 = 3.3e-9, and not from the 2147483647
    // drawn before it.
    EXPECT_LT(Value(ids[3]), 1e-8);
}

TEST_F(ManipulateValuesTest, PositionsSortFillAndRandomize) {
    Handle<GameObject> a = At(30, 1), b = At(10, 2), c = At(20, 3);
    // X decides the order, but whole positions move. Sorted they are (10, 2), (20, 3), (30, 1),
    // and a, b and c receive them in that order, so a also takes over the Y of b.
    RunAlone(h, Positions(ManipulateVariablesAction::kSort, ManipulateVariablesAction::kAxisX, {a, b, c}));
    EXPECT_EQ(a->GetWorldPosition().x, 10.0f);
    EXPECT_EQ(a->GetWorldPosition().y, 2.0f);
    EXPECT_EQ(b->GetWorldPosition().x, 20.0f);
    EXPECT_EQ(b->GetWorldPosition().y, 3.0f);
    EXPECT_EQ(c->GetWorldPosition().x, 30.0f);
    EXPECT_EQ(c->GetWorldPosition().y, 1.0f);

    // A NaN position (no setter takes one; the field holds it as a bound
    // variable's NaN would give it) sorts last, and the object it would go
    // to keeps its own.
    Handle<GameObject> n = At(0, 5), m = At(4, 6);
    n->x.constant = std::nan("");
    RunAlone(h, Positions(ManipulateVariablesAction::kSort, ManipulateVariablesAction::kAxisX, {n, m}));
    // Sorted, the 4 comes first and goes to n. The NaN falls to m, which refuses it and keeps its
    // own 4, so both objects end at the same X.
    EXPECT_EQ(n->GetWorldPosition().x, 4.0f);
    EXPECT_EQ(m->GetWorldPosition().x, 4.0f);

    // Fill along Y; a removed object is skipped and the next takes its number.
    Handle<GameObject> gone = At(0, 0);
    Handle<ManipulateVariablesAction> fill =
        Positions(ManipulateVariablesAction::kFill, ManipulateVariablesAction::kAxisY, {a, gone, b, c});
    // The action already holds a reference to this object. After the removal, and with the handle
    // dropped, the id leads to nothing, and the action has to pass over it.
    h.scene->RemoveObject(gone);
    gone = Handle<GameObject>();
    fill->startValue = ValueField::Constant(100.0);
    fill->increment = ValueField::Constant(50.0);
    RunAlone(h, fill);
    // Y takes the steps 100, 150, 200, with no gap for the removed object. X does not keep the 10,
    // 20, 30 left by the sort: a fill along Y sets it to the start value for every object.
    const Vec2 expected[] = {{100, 100}, {100, 150}, {100, 200}};
    const Handle<GameObject> filled[] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(filled[i]->GetWorldPosition().x, expected[i].x);
        EXPECT_EQ(filled[i]->GetWorldPosition().y, expected[i].y);
    }
    // Counts the references in the action, including the one to the removed object.
    EXPECT_STREQ(fill->Describe()->CStr(), "Fill 4 Y Position");

    // Along X: Y stays, and each object still takes two draws.
    Handle<ManipulateVariablesAction> random =
        Positions(ManipulateVariablesAction::kRandomize, ManipulateVariablesAction::kAxisX, {a, b});
    random->randomMin = ValueField::Constant(0.0);
    random->randomMax = ValueField::Constant(8.0);
    {
        // Two draws for each object, although only X is written. For a, 1073741824 is the middle
        // of 0 to 8 and gives 4, and the 0 is spent on the unused Y. For b, 2147483645 gives the
        // upper limit, 8.
        FedRandom feed({1073741824, 0, 2147483645, 0});
        RunAlone(h, random);
        EXPECT_EQ(g_drawn, 4u);
    }
    EXPECT_EQ(a->GetWorldPosition().x, 4.0f);
    // Unlike the fill above, randomizing along one axis leaves the other coordinate alone.
    EXPECT_EQ(a->GetWorldPosition().y, 100.0f);
    EXPECT_EQ(b->GetWorldPosition().x, 8.0f);
    EXPECT_EQ(b->GetWorldPosition().y, 150.0f);

    // Shuffle of both coordinates is a permutation of the positions.
    Handle<GameObject> p = At(1, 1), q = At(2, 2), r = At(3, 3);
    {
        // Trace for three positions, with i = 3: j = 1 and i = 2: j = 0. [1,2,3] -> swap(2,1)
        // [1,3,2] -> swap(1,0) [3,1,2], so p gets 3, q gets 1 and r gets 2.
        FedRandom feed({1, 0});
        RunAlone(h, Positions(ManipulateVariablesAction::kShuffle, ManipulateVariablesAction::kAxisBoth, {p, q, r}));
    }
    EXPECT_EQ(p->GetWorldPosition().x, 3.0f);
    EXPECT_EQ(q->GetWorldPosition().x, 1.0f);
    EXPECT_EQ(r->GetWorldPosition().y, 2.0f);
}

TEST_F(ManipulateValuesTest, UnknownOptionsDescribeAsUnknown) {
    Handle<ManipulateVariablesAction> action = Make<ManipulateVariablesAction>(h.pool);
    struct Row {
        int32_t operation, method, axis;
        const char* text;
    };
    const Row rows[] = {
        {0, 9, 0, "??? 0 Variables"},
        {1, 3, 7, "Randomize 0 ???"},
        {1, -1, 2, "??? 0 Both X and Y Positions"},
    };
    for (const Row& row : rows) {
        // One action is used for all rows, so all three options are set each time and nothing is
        // carried over from the row before.
        action->operation = row.operation;
        action->method = row.method;
        action->axis = row.axis;
        EXPECT_STREQ(action->Describe()->CStr(), row.text);
        RunAlone(h, action); // does nothing
    }
}

TEST_F(ManipulateValuesTest, ReadKeepsAtMostTheArrayCapacity) {
    // Must exist before Read, which is where the message about the dropped entries is logged.
    test::LogCapture log;
    Handle<Archive> archive = NewObject<Archive>(h.pool);
    ChunkBuilder b(archive);
    const uint8_t zero = 0;
    const int32_t chunk = b.Raw(ManipulateVariablesAction::kTypeCode, -1, &zero, 1);
    const uint64_t a = Var("a", 1.0);
    for (uint32_t i = 0; i < 300; ++i) {
        // A stored entry here is 16 bytes: the variable id in the first eight, zeros in the rest.
        uint8_t packed[16] = {};
        std::memcpy(packed, &a, 8);
        // Adding i to the tag as a number gives every one of the 300 entries its own tag.
        b.Raw(FourCC("V000") + i, chunk, packed, 16);
    }
    for (uint32_t i = 0; i < 3; ++i) b.Value(FourCC("O000") + i, chunk, uint64_t{0});
    Handle<ManipulateVariablesAction> action = Make<ManipulateVariablesAction>(h.pool);
    action->Read(archive, chunk);
    // 300 entries were stored and 256 are kept, so the message has to speak of the other 44. The
    // three objects are far below the limit and all stay.
    EXPECT_EQ(action->variables.size(), 256u);
    EXPECT_EQ(action->objects.size(), 3u);
    EXPECT_TRUE(test::LogCapture::Contains("44 entries"));
    FieldValue* fields = action->GetFields(false);
    // Field 7 exports the variables, and its count must agree with the shortened list.
    EXPECT_EQ(fields[7].elementCount, 256);
    EXPECT_STREQ(action->Describe()->CStr(), "Shuffle 256 Variables");

    // SetFields takes no more than the capacity either.
    FieldValue* copy = action->GetFields(true);
    // The count now claims 1000 entries, but the values were exported from 256. SetFields has to
    // limit the count before it reads, not after.
    copy[7].elementCount = 1000;
    EXPECT_TRUE(action->SetFields(copy));
    EXPECT_EQ(action->variables.size(), 256u);
    FreeFieldValues(copy, action->GetDescriptor());
}

// Manipulate List

// "1,2|3" for rows [1, 2] and [3].
std::string Dump(const Handle<ListDatabase>& lists, uint64_t key, int32_t pool) {
    // Separators go in front of every row and value but the first, so an empty first row shows as
    // a leading bar: rows [] and [3] give "|3". A missing list and an empty one both give an empty
    // string.
    std::string out;
    const int32_t rows = lists->GetRowCount(key);
    for (int32_t r = 0; r < rows; ++r) {
        if (r) out += "|";
        for (int32_t c = 0; c < lists->GetColumnCount(key, r); ++c) {
            if (c) out += ",";
            char number[32];
            // Evaluate gives the present value of a bound entry, so the text changes when its
            // variable does. %g writes whole numbers without a decimal point, which keeps the
            // expected texts short.
            std::snprintf(number, sizeof number, "%g", lists->GetEntry(key, r, c).Evaluate(pool));
            out += number;
        }
    }
    return out;
}

// Every test starts with three empty lists in the scene. The main one is named "L", and the
// variable out starts at -1, a number no tested operation writes, so an untouched variable can be
// told from one set to 0.
class ManipulateListTest : public ::testing::Test {
protected:
    void SetUp() override {
        lists = h.scene->lists;
        key = lists->CreateList();
        lists->SetListName(key, "L");
        empty = lists->CreateList();
        other = lists->CreateList();
        out = h.scene->variables->SetValue("out", -1.0);
    }
    // Replaces all rows of the list, so what an earlier case left behind is gone.
    void Fill(uint64_t list, const std::vector<std::vector<double>>& rows) {
        ListDatabase::Rows stored;
        for (const auto& row : rows) {
            ListDatabase::Row r;
            for (double v : row) r.push_back(ValueField::Constant(v));
            stored.push_back(r);
        }
        lists->SetRows(list, stored);
    }
    // The reference names no owner object, which makes it one of the scene's lists.
    Handle<ManipulateListAction> Action(uint64_t list, int32_t operation) {
        Handle<ManipulateListAction> action = Make<ManipulateListAction>(h.pool);
        action->list = ListReference(lists, list, {});
        action->operation = operation;
        return action;
    }
    // The member hides the function of the same name, so the call has to be qualified.
    std::string Dump(uint64_t list) const { return PL::Dump(lists, list, h.pool); }

    PlayHarness h;
    Handle<ListDatabase> lists;
    uint64_t key = 0, empty = 0, other = 0, out = 0;
};

TEST_F(ManipulateListTest, OperationsPlacementsRowsAndColumns) {
    using A = ManipulateListAction;
    // One case of the table. The rows and columns in it count from 1, and a placement of 0 means
    // the top, 1 the bottom and 2 the row given by number.
    struct Row {
        const char* name;
        int32_t operation, placement;
        double row, column;
        int32_t direction;
        double value;
        const char* list;  // after, starting from 1,2|3|5,6,7
        double out;        // the destination variable after (-1 untouched)
    };
    // Numbers out of range are treated differently by each operation. Adding appends the row,
    // while removing and setting leave the list alone. Fractions are cut off, so 2.7 means row 2.
    // 1e10 and NaN do not fit an int32, and converting them in C++ is undefined, so they must be
    // caught while still doubles. Reading past the end of a row gives 0, but a NaN row leaves the
    // variable at -1.
    const Row rows[] = {
        {"add top", A::kAddRow, 0, 1, 1, 0, 9, "9|1,2|3|5,6,7", -1},
        {"add bottom", A::kAddRow, 1, 1, 1, 0, 9, "1,2|3|5,6,7|9", -1},
        {"add at row 1", A::kAddRow, 2, 1, 1, 0, 9, "9|1,2|3|5,6,7", -1},
        {"add at row 2.7", A::kAddRow, 2, 2.7, 1, 0, 9, "1,2|9|3|5,6,7", -1},
        {"add at row 0 appends", A::kAddRow, 2, 0, 1, 0, 9, "1,2|3|5,6,7|9", -1},
        {"add at count + 1", A::kAddRow, 2, 4, 1, 0, 9, "1,2|3|5,6,7|9", -1},
        {"add at count + 5", A::kAddRow, 2, 8, 1, 0, 9, "1,2|3|5,6,7|9", -1},
        {"add at 1e10", A::kAddRow, 2, 1e10, 1, 0, 9, "1,2|3|5,6,7|9", -1},
        {"add at -1e10", A::kAddRow, 2, -1e10, 1, 0, 9, "1,2|3|5,6,7|9", -1},
        {"add at NaN", A::kAddRow, 2, kNaN, 1, 0, 9, "1,2|3|5,6,7|9", -1},
        {"remove top", A::kRemoveRow, 0, 1, 1, 0, 0, "3|5,6,7", -1},
        {"remove bottom", A::kRemoveRow, 1, 1, 1, 0, 0, "1,2|3", -1},
        {"remove row 2", A::kRemoveRow, 2, 2, 1, 0, 0, "1,2|5,6,7", -1},
        {"remove row 1e10", A::kRemoveRow, 2, 1e10, 1, 0, 0, "1,2|3|5,6,7", -1},
        {"remove row NaN", A::kRemoveRow, 2, kNaN, 1, 0, 0, "1,2|3|5,6,7", -1},
        {"sort down", A::kSortRows, 0, 1, 1, 1, 0, "5,6,7|3|1,2", -1},
        {"sort direction 2", A::kSortRows, 0, 1, 1, 2, 0, "1,2|3|5,6,7", -1},
        {"sort row 3 down", A::kSortColumns, 0, 3, 1, 1, 0, "1,2|3|7,6,5", -1},
        {"remove element", A::kRemoveElement, 0, 3, 2, 0, 0, "1,2|3|5,7", -1},
        {"remove last element drops the row", A::kRemoveElement, 0, 2, 1, 0, 0, "1,2|5,6,7", -1},
        {"read element", A::kSetVariableToElement, 0, 3, 3, 0, 0, "1,2|3|5,6,7", 7},
        {"read past the row", A::kSetVariableToElement, 0, 2, 5, 0, 0, "1,2|3|5,6,7", 0},
        {"read at NaN", A::kSetVariableToElement, 0, kNaN, 1, 0, 0, "1,2|3|5,6,7", -1},
        {"set element", A::kSetElement, 0, 1, 2, 0, 9, "1,9|3|5,6,7", -1},
        {"set three past the end", A::kSetElement, 0, 2, 4, 0, 9, "3,0,0,9", -1},
        {"set column 0", A::kSetElement, 0, 2, 0, 0, 9, "1,2|3|5,6,7", -1},
        {"set column 2e9", A::kSetElement, 0, 2, 2e9, 0, 9, "1,2|3|5,6,7", -1},
        {"set column 65537", A::kSetElement, 0, 2, 65537, 0, 9, "1,2|3|5,6,7", -1},
        {"set column -1e10", A::kSetElement, 0, 2, -1e10, 0, 9, "1,2|3|5,6,7", -1},
        {"set row NaN", A::kSetElement, 0, kNaN, 1, 0, 9, "1,2|3|5,6,7", -1},
        {"row count", A::kSetVariableToRowCount, 0, 1, 1, 0, 0, "1,2|3|5,6,7", 3},
        {"column count", A::kSetVariableToColumnCount, 0, 3, 1, 0, 0, "1,2|3|5,6,7", 3},
        {"column count of a missing row", A::kSetVariableToColumnCount, 0, 9, 1, 0, 0, "1,2|3|5,6,7", 0},
        {"operation 13", 13, 0, 1, 1, 0, 9, "1,2|3|5,6,7", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The list and the variable are shared by all cases, so both are reset before each one.
        Fill(key, {{1, 2}, {3}, {5, 6, 7}});
        h.scene->variables->SetValueById(out, -1.0);
        Handle<ManipulateListAction> action = Action(key, row.operation);
        action->placement = row.placement;
        action->row = ValueField::Constant(row.row);
        action->column = ValueField::Constant(row.column);
        action->sortDirection = row.direction;
        // The value field has two uses: the target variable for operations that read from the
        // list, and the number to store for the others. "read at NaN" expects -1 like the storing
        // cases, so the operation is tested as well, or it would not be bound to the variable.
        if (row.out >= 0 || row.operation == A::kSetVariableToElement) action->value.Set(out, 0, h.pool, 0.0);
        else action->value = ValueField::Constant(row.value);
        RunAlone(h, action);
        std::string list = Dump(key);
        // The expected text for this case is only the changed row. The full list is
        // 1,2|3,0,0,9|5,6,7, and the seven characters after the first bar are 3,0,0,9. The two
        // zeros fill the gap between column 1 and column 4.
        if (std::string(row.name) == "set three past the end") list = list.substr(list.find('|') + 1, 7);
        EXPECT_EQ(list, row.list);
        EXPECT_EQ(h.scene->variables->GetValue(out), row.out);
    }
}

TEST_F(ManipulateListTest, EmptyAndMissingLists) {
    Handle<ManipulateListAction> remove = Action(empty, ManipulateListAction::kRemoveRow);
    // Removing the bottom row of an empty list must not work out a last index of -1 and use it.
    remove->placement = 1;
    RunAlone(h, remove);
    EXPECT_EQ(lists->GetRowCount(empty), 0);

    // No list has this id. Counting its rows still writes a result, so the variable goes from -1
    // to 0.
    Handle<ManipulateListAction> count = Action(987654, ManipulateListAction::kSetVariableToRowCount);
    count->value.Set(out, 0, h.pool, 0.0);
    RunAlone(h, count);
    EXPECT_EQ(h.scene->variables->GetValue(out), 0.0);
    EXPECT_STREQ(count->Describe()->CStr(), "Set Variable to Number of Rows for list ???");

    Fill(key, {{1}, {2}});
    Handle<ManipulateListAction> duplicate = Action(key, ManipulateListAction::kDuplicateList);
    // The target does not exist. The copy must neither fail nor create a list under that id.
    duplicate->copyTo = ListReference(lists, 987654, {});
    RunAlone(h, duplicate);
    EXPECT_EQ(lists->GetRowCount(987654), 0);
    // The same action with a real target now copies both rows, so it was the missing target that
    // stopped the first run.
    duplicate->copyTo = ListReference(lists, other, {});
    RunAlone(h, duplicate);
    EXPECT_EQ(Dump(other), "1|2");

    Handle<ManipulateListAction> fresh = Make<ManipulateListAction>(h.pool);
    // A new action refers to no list, so running it must do nothing. Its default operation is
    // adding a row.
    RunAlone(h, fresh);
    EXPECT_STREQ(fresh->Describe()->CStr(), "Add Row for list ???");
    fresh->operation = 40;
    EXPECT_STREQ(fresh->Describe()->CStr(), "??? for list ???");
}

TEST_F(ManipulateListTest, CopyRowTakesTheSourceBeforeInserting) {
    // from and to use the placement numbers, 0 for the top, 1 for the bottom and 2 for a row
    // number. That number is given in before.
    struct Row {
        const char* name;
        bool sameList;
        int32_t from, to;
        double before;
        const char* source; // rows of the source list before
        const char* result; // the destination after
    };
    // In the cases with one list, source and destination are the same, and inserting moves the
    // rows. "bottom to top" copies [3] to the front and gives 3|1,2|3. Row 9 is past the end and
    // appends, but a NaN row copies nothing, unlike Add Row, which appends there. An empty source
    // row is not copied either.
    const Row rows[] = {
        {"top to bottom", false, 0, 1, 1, "1,2|3", "8|1,2"},
        {"top to top, same list", true, 0, 0, 1, "1,2|3", "1,2|1,2|3"},
        {"bottom to top, same list", true, 1, 0, 1, "1,2|3", "3|1,2|3"},
        {"top before row 2, same list", true, 0, 2, 2, "1,2|3", "1,2|1,2|3"},
        {"bottom before row 9 appends", false, 1, 2, 9, "1,2|3", "8|3"},
        {"before row NaN", false, 0, 2, kNaN, "1,2|3", "8"},
        {"empty first row", false, 0, 1, 1, "|3", "8"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The source text is not parsed. It only picks one of the two fixed lists, so a case with
        // another source needs its own branch here.
        if (std::string(row.source) == "|3") {
            Fill(key, {{}, {3}});
        } else {
            Fill(key, {{1, 2}, {3}});
        }
        // Filled for every case, also those that copy within one list, so no row from an earlier
        // case remains.
        Fill(other, {{8}});
        Handle<ManipulateListAction> copy = Action(key, ManipulateListAction::kCopyRowToList);
        copy->placement = row.from;
        copy->copyTo = ListReference(lists, row.sameList ? key : other, {});
        copy->copyPlacement = row.to;
        copy->insertBefore = ValueField::Constant(row.before);
        RunAlone(h, copy);
        EXPECT_EQ(Dump(row.sameList ? key : other), row.result);
    }
}

TEST_F(ManipulateListTest, EntriesReferToVariablesOnlyWhereTheListMayFollowThem) {
    // A project variable is reached with object id 0, as a scene variable is. The other one, hp,
    // belongs to an object and carries that object's id.
    const uint64_t score = h.root->project->variables->SetValue("Score", 5.0);
    Handle<GameObject> owner = h.AddObject();
    Handle<GameObject> stranger = h.AddObject();
    const uint64_t hp = stranger->GetVariables()->SetValue("hp", 7.0);

    Handle<ManipulateListAction> add = Action(key, ManipulateListAction::kAddRow);
    add->placement = 1;
    add->value.Set(score, 0, h.pool, 0.0);
    RunAlone(h, add);
    add->value.Set(hp, stranger->GetUniqueId(), h.pool, 0.0);
    RunAlone(h, add);
    // Both sources change after the rows were added, which tells a reference from a copy. The
    // first entry follows the score from 5 to 6, while the second keeps the 7 it was given,
    // although hp is now 8.
    h.root->project->variables->SetValueById(score, 6.0);
    stranger->GetVariables()->SetValueById(hp, 8.0);
    EXPECT_EQ(Dump(key), "6|7");
    EXPECT_TRUE(lists->GetEntry(key, 0, 0).IsBound());
    EXPECT_FALSE(lists->GetEntry(key, 1, 0).IsBound());

    // Copy value only stores the number even for a project variable.
    add->value.Set(score, 0, h.pool, 0.0);
    // The same project variable as in the first row, which was stored as a reference there. Only
    // the flag makes the difference.
    add->copyValueOnly = 1;
    RunAlone(h, add);
    EXPECT_FALSE(lists->GetEntry(key, 2, 0).IsBound());

    // An object's own list may follow that object's variable.
    ListReference own(owner->GetLists(), owner->GetLists()->CreateList(), owner);
    ValueField ownHp;
    // The owner has no variable with this id. The answer depends on the object id in the field
    // matching the owner of the list, not on finding the variable.
    ownHp.Set(hp, owner->GetUniqueId(), h.pool, 0.0);
    EXPECT_TRUE(ManipulateListAction::CanStoreReference(ownHp, own));
    ValueField strangerHp;
    strangerHp.Set(hp, stranger->GetUniqueId(), h.pool, 0.0);
    // The list could outlast the stranger or be used without it, so only the number may be stored.
    EXPECT_FALSE(ManipulateListAction::CanStoreReference(strangerHp, own));

    // Setting a foreign variable as an element switches copy value only on.
    Handle<ManipulateListAction> set = Action(key, ManipulateListAction::kSetElement);
    // Goes through the exported fields, because the flag is switched by SetFields. Assigning the
    // member directly would not show it.
    FieldValue* fields = set->GetFields(true);
    // Field 7 is the value. It now names the variable of an object, while the list is the scene's.
    strangerHp.ExportField(fields[7], set->GetDescriptor()->fields[7]);
    EXPECT_TRUE(set->SetFields(fields));
    FreeFieldValues(fields, set->GetDescriptor());
    EXPECT_EQ(set->copyValueOnly, 1);
    // The action keeps its link to the variable and reads it on each run. The flag only affects
    // what goes into the list.
    EXPECT_EQ(set->value.variableId, hp);
}

} // namespace
} // namespace PL

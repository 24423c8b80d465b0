/*
 * Carries out one of thirteen list operations when the action starts. Start finds the database
 * behind the chosen list, turns the author's one-based row and column into zero-based indexes and
 * branches on the operation; copying a row into another list is handed on to CopyRow. Single
 * values and copied rows pass through MakeEntry, which decides between a live variable reference
 * and a plain number. The same settings travel two more ways: Write and Read keep them in tagged
 * archive chunks, while WriteFields and SetFields exchange them with a table of field values laid
 * out in FieldIndex order.
 */
#include "engine/actions/ManipulateListAction.h"

#include <cstring>

#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/Log.h"
#include "engine/core/NumberToInt.h"
#include "engine/variables/ListDatabase.h"

namespace PL {

namespace {

// The position here is the stored operation number. Describe uses it as an index and the kShow
// arrays below name operations by it, so a reorder must also change the Operation enum and those
// arrays.
const char* const kOperationNames[] = {"Add Row",
                                       "Remove Row",
                                       "Sort Rows",
                                       "Sort Columns in a Row",
                                       "Shuffle Rows",
                                       "Shuffle Columns in a Row",
                                       "Remove Element",
                                       "Set Variable to Element",
                                       "Set Element to Variable/Value",
                                       "Set Variable to Number of Rows",
                                       "Set Variable to Number of Columns in Row",
                                       "Duplicate List",
                                       "Copy Row to List"};
const char* const kPlacementNames[] = {"Top of the list", "Bottom of the list", "Row index"};
const char* const kDirectionNames[] = {"Low to High", "High to Low"};

// Most of these tags serve twice, as child chunks in the archive and as field tags in kFields, so
// changing one cuts off archives already written with it. kRowOtherTag and kValueOtherTag occur
// only in kFields, because row and value are stored once, under kRowTag and kValueTag.
constexpr uint32_t kListTag = FourCC("MLLR");
constexpr uint32_t kOperationTag = FourCC("MLOP");
constexpr uint32_t kPlacementTag = FourCC("MLPL");
constexpr uint32_t kRowTag = FourCC("MLIX");
constexpr uint32_t kRowOtherTag = FourCC("MLIR");
constexpr uint32_t kColumnTag = FourCC("MLIC");
constexpr uint32_t kDirectionTag = FourCC("MLSD");
constexpr uint32_t kValueTag = FourCC("MLVL");
constexpr uint32_t kValueOtherTag = FourCC("MLVR");
constexpr uint32_t kCopyListTag = FourCC("MLCL");
constexpr uint32_t kCopyPlacementTag = FourCC("MLCT");
constexpr uint32_t kInsertTag = FourCC("MLCR");
constexpr uint32_t kValueOnlyTag = FourCC("MLVO");

// Each kShow array holds the values of a controlling field for which a dependent field applies.
// This one ties Placement to Add Row (0), Remove Row (1) and Copy Row to List (12).
const int32_t kShowPlacement[] = {0, 1, 12};
// Matched against a placement rather than an operation: 2 is "Row index". Both Placement and Copy
// to control a row number this way.
const int32_t kShowRowIndex[] = {2};
const int32_t kShowRow[] = {3, 5, 6, 7, 8, 10};
const int32_t kShowColumn[] = {6, 7, 8};
const int32_t kShowDirection[] = {2, 3};
const int32_t kShowValue[] = {0, 8};
const int32_t kShowDestination[] = {1, 6, 7, 9, 10};
const int32_t kShowCopyList[] = {11, 12};
const int32_t kShowCopyTo[] = {12};
const int32_t kShowValueOnly[] = {0, 8, 12};

// Positions in kFields and in the value arrays of WriteFields and SetFields. Two members appear
// twice: row as kRowIndexField and kRowField, value as kValueField and kDestinationField, since
// their label and visibility depend on the operation.
enum FieldIndex {
    kListField = 0,
    kOperationField,
    kPlacementField,
    kRowIndexField,
    kRowField,
    kColumnField,
    kDirectionField,
    kValueField,
    kDestinationField,
    kCopyListField,
    kCopyPlacementField,
    kInsertField,
    kValueOnlyField,
    kFieldCount,
};

// Expands to three initializers: controlling tag, value array and element count. The argument must
// be a real array, as sizeof on a pointer would give a wrong count.
#define PL_SHOWN(tag, values) tag, values, static_cast<uint32_t>(sizeof(values) / sizeof(values[0]))
const FieldDescriptor kFields[] = {
    {kListTag, "List", FieldKind::LIST_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kOperationTag, "Operation", FieldKind::STRINGLIST, kOperationNames, 13, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kPlacementTag, "Placement", FieldKind::STRINGLIST, kPlacementNames, 3, PL_SHOWN(kOperationTag, kShowPlacement), 0,
     0.0f, 0.0f, 0.0f},
    {kRowTag, "Row number", FieldKind::INTEGER, nullptr, 0, PL_SHOWN(kPlacementTag, kShowRowIndex), 0, 0.0f, 0.0f,
     0.0f},
    {kRowOtherTag, "Row number", FieldKind::INTEGER, nullptr, 0, PL_SHOWN(kOperationTag, kShowRow), 0, 0.0f, 0.0f,
     0.0f},
    {kColumnTag, "Column number", FieldKind::INTEGER, nullptr, 0, PL_SHOWN(kOperationTag, kShowColumn), 0, 0.0f, 0.0f,
     0.0f},
    {kDirectionTag, "Sort direction", FieldKind::STRINGLIST, kDirectionNames, 2,
     PL_SHOWN(kOperationTag, kShowDirection), 0, 0.0f, 0.0f, 0.0f},
    {kValueTag, "Value to insert", FieldKind::FLOAT, nullptr, 0, PL_SHOWN(kOperationTag, kShowValue), 0, 0.0f, 0.0f,
     0.0f},
    {kValueOtherTag, "Destination variable", FieldKind::FLOAT, nullptr, 0, PL_SHOWN(kOperationTag, kShowDestination),
     0, 0.0f, 0.0f, 0.0f},
    {kCopyListTag, "Copy to list", FieldKind::LIST_REFERENCE, nullptr, 0, PL_SHOWN(kOperationTag, kShowCopyList), 0,
     0.0f, 0.0f, 0.0f},
    {kCopyPlacementTag, "Copy to", FieldKind::STRINGLIST, kPlacementNames, 3, PL_SHOWN(kOperationTag, kShowCopyTo), 0,
     0.0f, 0.0f, 0.0f},
    {kInsertTag, "Insert before row", FieldKind::INTEGER, nullptr, 0, PL_SHOWN(kCopyPlacementTag, kShowRowIndex), 0,
     0.0f, 0.0f, 0.0f},
    {kValueOnlyTag, "Copy value only", FieldKind::BOOLEAN, nullptr, 0, PL_SHOWN(kOperationTag, kShowValueOnly), 0, 0.0f,
     0.0f, 0.0f},
};
#undef PL_SHOWN
// Catches a missing or extra descriptor only. Two swapped ones still compile, so the order has to
// be kept in step with FieldIndex by hand.
static_assert(sizeof(kFields) / sizeof(kFields[0]) == kFieldCount);
const ClassDescriptor kDescriptor = {ManipulateListAction::kTypeCode, "Manipulate List Action", "Changes a list.",
                                     kFieldCount, kFields};
const ActionClassInfo kInfo = {1, &kDescriptor};

// Numbers are stored as one packed block of kPackedSize bytes, the exact size ReadNumber asks for.
void AddNumber(const Handle<Archive>& archive, uint32_t tag, int32_t chunk, const ValueField& field) {
    uint8_t packed[ValueField::kPackedSize];
    field.Pack(packed);
    archive->AddChunk(tag, chunk, packed, sizeof packed, true);
}

void AddList(const Handle<Archive>& archive, uint32_t tag, int32_t chunk, const ListReference& reference) {
    uint8_t packed[ListReference::kPackedSize];
    reference.Pack(packed);
    archive->AddChunk(tag, chunk, packed, sizeof packed, true);
}

// A missing or short number keeps the constant the field had.
void ReadNumber(const Handle<Archive>& archive, uint32_t tag, int32_t chunk, ValueField& field, int32_t pool) {
    uint8_t packed[ValueField::kPackedSize];
    if (archive->ReadChunkFixed(archive->FindChild(tag, chunk), packed, sizeof packed)) {
        field.Unpack(packed, sizeof packed, pool);
    } else {
        // Rebuilding from the constant also drops a variable the field was bound to. Right after
        // Init, a missing row number therefore reads as 1, the first row.
        field = ValueField::Constant(field.constant);
    }
}

// Falls back to 0, the first choice in each name list: Add Row, Top of the list, Low to High.
int32_t ReadInt(const Handle<Archive>& archive, uint32_t tag, int32_t chunk) {
    int32_t value = 0;
    if (!archive->ReadChunkValue(archive->FindChild(tag, chunk), &value)) value = 0;
    return value;
}

// The column is zero-based, so 65535 passes as the author's column 65536, while 65536 is refused
// and logged as column 65537. Only the upper end is tested here.
bool IsUsableColumn(int32_t column) {
    if (column < ManipulateListAction::kMaxColumn) return true;
    PL_LOG("Manipulate List: column %d is past the last usable column %d; nothing changed", column + 1,
           ManipulateListAction::kMaxColumn);
    return false;
}

} // namespace

Object* ManipulateListAction::Factory(int32_t pool) { return CreateByIdiom<ManipulateListAction>(pool); }

void ManipulateListAction::Init() {
    list = ListReference();
    operation = 0;
    placement = 0;
    // Authors count rows and columns from 1 and Start subtracts 1, so this default means the first
    // row.
    row = ValueField::Constant(1.0);
    column = ValueField::Constant(1.0);
    sortDirection = 0;
    value = ValueField();
    copyValueOnly = 0;
    copyTo = ListReference();
    copyPlacement = 0;
    insertBefore = ValueField::Constant(1.0);
    Action::Init();
}

bool ManipulateListAction::CanStoreReference(const ValueField& field, const ListReference& target) {
    // Owners are compared by the value they hold, so two separate reference objects for the same
    // owner count as equal. A bound variable with an owner is refused when the target list has
    // none.
    if (!field.IsBound() || !field.owner.IsValid()) return true;
    return target.owner.IsValid() && target.owner->GetValue() == field.owner->GetValue();
}

ValueField ManipulateListAction::MakeEntry(const ValueField& field, const ListReference& target) const {
    // copyValueOnly wins even where a reference would be allowed. The constant made below is
    // frozen at this moment: later changes to the variable do not reach the list.
    if (!copyValueOnly && CanStoreReference(field, target)) return field;
    return ValueField::Constant(field.Evaluate(GetPool()));
}

void ManipulateListAction::Start() {
    const int32_t pool = GetPool();
    Handle<ListDatabase> database = list.GetDatabase(pool);
    if (!database.IsValid()) return;
    // Row and column are evaluated for each operation, even those that ignore them, and before the
    // list changes.
    const double rowValue = row.Evaluate(pool);
    const double columnValue = column.Evaluate(pool);
    if (operation < 0 || operation >= kOperationCount) return;
    // A number that is no row (NaN, beyond 32 bits) appends for Add Row and
    // does nothing elsewhere.
    const int32_t r = NumberToInt32(rowValue - 1.0);
    const int32_t c = NumberToInt32(columnValue - 1.0);
    const uint64_t key = list.key;
    // INT32_MIN is the mark for a number that could not be converted. Other negative results still
    // count as valid here: row 0 gives r = -1.
    const bool rowValid = r != INT32_MIN;
    const bool cellValid = rowValid && c != INT32_MIN;

    switch (operation) {
    case kAddRow: {
        // A negative insertion index means the bottom. That is why r goes in without a rowValid
        // test: INT32_MIN is negative too and appends. A placement outside 0 to 2 leaves the list
        // as it is.
        int32_t at;
        if (placement == 0) at = 0;
        else if (placement == 1) at = -1;
        else if (placement == 2) at = r;
        else return;
        database->InsertRow(key, MakeEntry(value, list), at);
        break;
    }
    case kRemoveRow:
        // Unlike insertion, removal names the bottom row by its real index: with 5 rows that is 4.
        if (placement == 0) database->RemoveRow(key, 0);
        else if (placement == 1) database->RemoveRow(key, database->GetRowCount(key) - 1);
        else if (placement == 2 && rowValid) database->RemoveRow(key, r);
        break;
    case kSortRows:
        // A direction other than 0 or 1 leaves the order alone.
        if (sortDirection == 0) database->SortRows(key);
        else if (sortDirection == 1) database->SortRowsDescending(key);
        break;
    case kSortColumns:
        if (!rowValid) break;
        if (sortDirection == 0) database->SortEntries(key, r);
        else if (sortDirection == 1) database->SortEntriesDescending(key, r);
        break;
    case kShuffleRows: database->ShuffleRows(key); break;
    case kShuffleColumns:
        if (rowValid) database->ShuffleEntries(key, r);
        break;
    case kRemoveElement:
        if (cellValid && IsUsableColumn(c)) database->RemoveEntry(key, r, c);
        break;
    case kSetVariableToElement:
        // Here value is the destination. The entry is evaluated first, so an entry that refers to
        // a variable hands over its current number, not the reference.
        if (cellValid && IsUsableColumn(c)) value.SetValue(pool, database->GetEntry(key, r, c).Evaluate(pool));
        break;
    case kSetElement:
        // The column test has to come before SetEntry, because writing is what makes a row grow.
        if (cellValid && IsUsableColumn(c)) database->SetEntry(key, MakeEntry(value, list), r, c);
        break;
    case kSetVariableToRowCount: value.SetValue(pool, database->GetRowCount(key)); break;
    case kSetVariableToColumnCount:
        if (rowValid) value.SetValue(pool, database->GetColumnCount(key, r));
        break;
    case kDuplicateList: {
        Handle<ListDatabase> destination = copyTo.GetDatabase(pool);
        // The source database goes along as an argument because copyTo may live in a different
        // database than list. The destination key comes first, the source key second.
        if (destination.IsValid()) destination->CopyList(copyTo.key, key, database);
        break;
    }
    case kCopyRowToList: {
        // The row is read, not inserted, so -1 cannot stand for the bottom and a bad row number
        // ends the action.
        int32_t source;
        if (placement == 0) source = 0;
        else if (placement == 1) source = database->GetRowCount(key) - 1;
        else if (placement == 2 && rowValid) source = r;
        else return;
        CopyRow(database, source);
        break;
    }
    default: break;
    }
}

// Adds one row to the copyTo list and fills it column by column. The destination list, the source
// row and the placement are all checked before the insert, so an early return leaves the
// destination untouched.
void ManipulateListAction::CopyRow(const Handle<ListDatabase>& source, int32_t sourceRow) const {
    const int32_t pool = GetPool();
    Handle<ListDatabase> destination = copyTo.GetDatabase(pool);
    if (!destination.IsValid() || !destination->FindList(copyTo.key)) return;
    const int32_t n = source->GetColumnCount(list.key, sourceRow);
    if (n <= 0) return;
    int32_t at;
    if (copyPlacement == 0) at = 0;
    else if (copyPlacement == 1) at = -1;
    else if (copyPlacement == 2) at = NumberToInt32(insertBefore.Evaluate(pool) - 1.0);
    else return;
    // Unlike Add Row, a position that is no number cancels the copy instead of appending. An
    // insertBefore of 0 gives -1, which passes and means the bottom.
    if (copyPlacement == 2 && at == INT32_MIN) return;
    // Taken before the insert: in the same list the new row may land above
    // the source and shift it down.
    std::vector<ValueField> entries;
    entries.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) entries.push_back(source->GetEntry(list.key, sourceRow, i));
    // The test below needs the size before the insert. With 3 rows, insertBefore 2 gives at = 1
    // and stays; insertBefore 9 gives at = 8, so the row landed at index 3, the new count 4 minus
    // 1.
    const int32_t before = destination->GetRowCount(copyTo.key);
    // The 0.0 only brings the row into being; the loop below overwrites it at column 0.
    destination->InsertRow(copyTo.key, ValueField::Constant(0.0), at);
    // Negative, or past the end: the row went to the bottom.
    if (at < 0 || at >= before) at = destination->GetRowCount(copyTo.key) - 1;
    // The reference rule is checked against copyTo, not the source list: a variable the source may
    // refer to can be out of reach for the destination, and then its number is stored.
    for (int32_t i = 0; i < n; ++i) destination->SetEntry(copyTo.key, MakeEntry(entries[static_cast<size_t>(i)], copyTo), at, i);
}

void ManipulateListAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    if (!archive.IsValid()) return;
    const uint8_t zero = 0;
    // The action's own chunk holds a single zero byte and the settings hang below it as children,
    // so without this parent nothing more can be written.
    const int32_t chunk = archive->AddChunk(kTypeCode, parentChunk, &zero, 1, true);
    if (chunk < 0) return;
    AddList(archive, kListTag, chunk, list);
    archive->AddChunk(kOperationTag, chunk, &operation, 4, true);
    archive->AddChunk(kPlacementTag, chunk, &placement, 4, true);
    AddNumber(archive, kRowTag, chunk, row);
    AddNumber(archive, kColumnTag, chunk, column);
    archive->AddChunk(kDirectionTag, chunk, &sortDirection, 4, true);
    AddNumber(archive, kValueTag, chunk, value);
    archive->AddChunk(kValueOnlyTag, chunk, &copyValueOnly, 1, true);
    AddList(archive, kCopyListTag, chunk, copyTo);
    archive->AddChunk(kCopyPlacementTag, chunk, &copyPlacement, 4, true);
    AddNumber(archive, kInsertTag, chunk, insertBefore);
}

// Children are looked up by tag, so their order in the archive does not matter. Missing choices
// become 0, while missing numbers keep the constant already in the field.
void ManipulateListAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    const int32_t pool = GetPool();
    const int32_t listChunk = archive->FindChild(kListTag, chunk);
    list.Unpack(archive->GetChunkData(listChunk), archive->GetChunkSize(listChunk), pool);
    operation = ReadInt(archive, kOperationTag, chunk);
    placement = ReadInt(archive, kPlacementTag, chunk);
    ReadNumber(archive, kRowTag, chunk, row, pool);
    ReadNumber(archive, kColumnTag, chunk, column, pool);
    sortDirection = ReadInt(archive, kDirectionTag, chunk);
    ReadNumber(archive, kValueTag, chunk, value, pool);
    // The result of the read below is not checked, so the default has to be in place beforehand.
    copyValueOnly = 0;
    archive->ReadChunkValue(archive->FindChild(kValueOnlyTag, chunk), &copyValueOnly);
    const int32_t copyChunk = archive->FindChild(kCopyListTag, chunk);
    copyTo.Unpack(archive->GetChunkData(copyChunk), archive->GetChunkSize(copyChunk), pool);
    copyPlacement = ReadInt(archive, kCopyPlacementTag, chunk);
    ReadNumber(archive, kInsertTag, chunk, insertBefore, pool);
}

const ActionClassInfo* ManipulateListAction::GetActionClassInfo() const { return &kInfo; }

Handle<StringObject> ManipulateListAction::Describe() {
    // The range test keeps a bad stored number from indexing past the names. Operation 2 on a list
    // called Scores gives "Sort Rows for list Scores".
    const char* operationName = operation >= 0 && operation < kOperationCount ? kOperationNames[operation] : "???";
    Handle<ListDatabase> database = list.GetDatabase(GetPool());
    const char* name = database.IsValid() ? database->GetListName(list.key) : nullptr;
    return SetDescription("%s for list %s", operationName, name ? name : "???");
}

void ManipulateListAction::WriteFields(FieldValue* values) {
    list.ExportField(values[kListField]);
    values[kOperationField].value.i = operation;
    values[kPlacementField].value.i = placement;
    // The one row goes out to both of its fields, as value does further down, so whichever field
    // the operation shows holds the current setting.
    row.ExportField(values[kRowIndexField], kFields[kRowIndexField]);
    row.ExportField(values[kRowField], kFields[kRowField]);
    column.ExportField(values[kColumnField], kFields[kColumnField]);
    values[kDirectionField].value.i = sortDirection;
    value.ExportField(values[kValueField], kFields[kValueField]);
    value.ExportField(values[kDestinationField], kFields[kDestinationField]);
    copyTo.ExportField(values[kCopyListField]);
    values[kCopyPlacementField].value.i = copyPlacement;
    insertBefore.ExportField(values[kInsertField], kFields[kInsertField]);
    values[kValueOnlyField].value.b = copyValueOnly;
}

// A mismatch in the field table is rejected before any member changes. The operation must be
// imported before row and value, because it decides which of their two fields counts.
bool ManipulateListAction::SetFields(const FieldValue* values) {
    if (!FieldValuesMatch(&kDescriptor, values)) return false;
    const int32_t pool = GetPool();
    list.ImportField(values[kListField], pool);
    operation = values[kOperationField].value.i;
    placement = values[kPlacementField].value.i;
    // These three operations take their row from the field tied to a placement. For Sort Columns
    // in a Row (3), kRowField is read instead and kRowIndexField is ignored.
    const bool rowFromIndex = operation == kAddRow || operation == kRemoveRow || operation == kCopyRowToList;
    const int32_t rowField = rowFromIndex ? kRowIndexField : kRowField;
    row.ImportField(values[rowField], kFields[rowField], pool);
    column.ImportField(values[kColumnField], kFields[kColumnField], pool);
    sortDirection = values[kDirectionField].value.i;
    const int32_t valueField = operation == kAddRow || operation == kSetElement ? kValueField : kDestinationField;
    value.ImportField(values[valueField], kFields[valueField], pool);
    copyTo.ImportField(values[kCopyListField], pool);
    copyPlacement = values[kCopyPlacementField].value.i;
    insertBefore.ImportField(values[kInsertField], kFields[kInsertField], pool);
    copyValueOnly = values[kValueOnlyField].value.b ? 1 : 0;
    // Needs list and value already imported. It makes the stored flag agree with what MakeEntry
    // would do at Start anyway, so the setting shows that only the number is copied.
    if (operation == kSetElement && !CanStoreReference(value, list)) copyValueOnly = 1;
    return true;
}

} // namespace PL

/*
 * Runs a child action sequence repeatedly, either a given number of times or once per row of a
 * list. The counted repeat spreads its runs over time: Start launches the first, and Update counts
 * each finished run and launches the next until the count is reached. The list repeat launches all
 * its runs from Start and has no Update. Init must come first in both, since it creates the child
 * sequence that the other methods use. Both save themselves through the same helpers, which nest
 * the child under an 'ACTN' chunk beside the action's own values.
 */
#include "engine/actions/RepeatAction.h"

#include <cmath>

#include "engine/actions/ActionSequence.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/NumberToInt.h"
#include "engine/variables/ListDatabase.h"

namespace PL {

namespace {

// The row order is a contract: WriteFields, ReadField and the m_fields[1] access in Init address
// these rows by number, and the 3 in kRepeatDescriptor is their count. A new row means changing
// all of them together.
const FieldDescriptor kRepeatFields[] = {
    {FourCC("WAIT"), nullptr, FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("RPAT"), "Action to run:", FieldKind::ACTION_OBJECT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("RPCT"), "Number of times to run:", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kRepeatDescriptor = {RepeatAction::kTypeCode, "Repeat", "Repeatedly runs an action.", 3,
                                           kRepeatFields};
const ActionClassInfo kRepeatInfo = {0, &kRepeatDescriptor};

// Here the child sits in row 3, not row 1 as in kRepeatFields, so the two classes use different
// indices for it.
const FieldDescriptor kEachFields[] = {
    {FourCC("WAIT"), nullptr, FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("RPLT"), "List to run on", FieldKind::LIST_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("RPVA"), "Variable to store current row", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f,
     0.0f},
    {FourCC("RPAT"), "Actions to run", FieldKind::ACTION_OBJECT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kEachDescriptor = {RepeatForEachAction::kTypeCode, "Repeat on List",
                                         "Repeats an action on every element of a list.", 4, kEachFields};
const ActionClassInfo kEachInfo = {0, &kEachDescriptor};

// Codes of the saved chunks. Read finds its data by them, so a changed code loses what was saved
// under the old one. Two differ from the field tables: the count is saved as 'RCNT' but edited as
// 'RPCT', and the child as 'ACTN' but edited as 'RPAT'.
constexpr uint32_t kWaitTag = FourCC("WAIT");
constexpr uint32_t kCountTag = FourCC("RCNT");
constexpr uint32_t kRowTag = FourCC("RPVA");
constexpr uint32_t kListTag = FourCC("RPLT");
constexpr uint32_t kActionsTag = FourCC("ACTN");

// The wait byte, then the caller's children, then 'ACTN' > the child.
int32_t WriteContainer(const Handle<Archive>& archive, uint32_t type, int32_t parent, uint8_t waitFlag) {
    const uint8_t zero = 0;
    const int32_t chunk = archive->AddChunk(type, parent, &zero, 1, true);
    // A negative chunk means the container could not be added. It is returned as it is, and the
    // callers stop there.
    if (chunk >= 0) archive->AddChunk(kWaitTag, chunk, &waitFlag, 1, true);
    return chunk;
}

void WriteChildUnder(const Handle<Archive>& archive, int32_t chunk, const Handle<ActionSequence>& child,
                     bool exportFlag) {
    const uint8_t zero = 0;
    const int32_t actions = archive->AddChunk(kActionsTag, chunk, &zero, 1, true);
    // The 'ACTN' chunk is written even for an invalid child; it then just has nothing beneath it.
    if (actions >= 0 && child.IsValid()) child->Write(archive, actions, exportFlag);
}

// The child from the first chunk under 'ACTN'; empty without one.
void ReadChildUnder(const Handle<Archive>& archive, int32_t chunk, const Handle<ActionSequence>& child) {
    const int32_t actions = archive->FindChild(kActionsTag, chunk);
    if (child.IsValid()) child->Read(archive, actions >= 0 ? archive->GetChild(actions, 0) : -1);
}

void UnpackNumber(const Handle<Archive>& archive, int32_t chunk, ValueField& field, int32_t pool) {
    field.Unpack(archive->GetChunkData(chunk), archive->GetChunkSize(chunk), pool);
}

} // namespace

// Repeat

Object* RepeatAction::Factory(int32_t pool) { return CreateByIdiom<RepeatAction>(pool); }

void RepeatAction::Init() {
    child = NewChildSequence();
    count = ValueField::Constant(1.0);
    waitFlag = 1;
    runs = 0;
    Action::Init();
    // Puts the new child's id in the cached field values, in the row of 'RPAT'. This comes after
    // Action::Init and only when there are cached values to fill.
    if (m_fields) m_fields[1].value.id = child.GetId();
}

double RepeatAction::CurrentCount() const {
    const double n = count.Evaluate(GetPool());
    return std::isnan(n) ? 0.0 : n;
}

// The first run starts before the count is looked at, so a count of 0 still launches the child
// once.
void RepeatAction::Start() {
    runs = 0;
    RunChild(child);
}

// A run is counted when it stops, not when it starts. The count is evaluated anew each time, so a
// variable behind it can lengthen or shorten the repeat midway. With a count of 2.5, runs goes to
// 1, 2 and 3; 2.5 > 2 launches a third run and 2.5 > 3 launches none.
void RepeatAction::Update() {
    if (!IsChildStopped(child)) return;
    ++runs;
    if (CurrentCount() > runs) RunChild(child);
}

// The complement of the test in Update: when no further run is launched, this is true.
bool RepeatAction::IsDone() const { return runs >= CurrentCount(); }

void RepeatAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    if (!archive.IsValid()) return;
    const int32_t chunk = WriteContainer(archive, kTypeCode, parentChunk, waitFlag);
    if (chunk < 0) return;
    uint8_t packed[ValueField::kPackedSize];
    count.Pack(packed);
    archive->AddChunk(kCountTag, chunk, packed, sizeof packed, true);
    WriteChildUnder(archive, chunk, child, exportFlag);
}

void RepeatAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    // Set before the read, so 1 stands when no 'WAIT' chunk supplies a value.
    waitFlag = 1;
    archive->ReadChunkValue(archive->FindChild(kWaitTag, chunk), &waitFlag);
    UnpackNumber(archive, archive->FindChild(kCountTag, chunk), count, GetPool());
    ReadChildUnder(archive, chunk, child);
}

const ActionClassInfo* RepeatAction::GetActionClassInfo() const { return &kRepeatInfo; }

Handle<StringObject> RepeatAction::Describe() {
    return SetDescription("Repeat %d times...", NumberToInt32(count.Evaluate(GetPool())));
}

void RepeatAction::WriteFields(FieldValue* values) {
    values[0].value.b = waitFlag;
    values[1].value.id = child.GetId();
    count.ExportField(values[2], kRepeatFields[2]);
}

// Row 1, the child, is left out on purpose of the assignments: the action keeps the sequence made
// in Init.
void RepeatAction::ReadField(int32_t index, const FieldValue& value) {
    if (index == 0) waitFlag = value.value.b ? 1 : 0;
    else if (index == 2) count.ImportField(value, kRepeatFields[2], GetPool());
}

// Repeat For Each in List

Object* RepeatForEachAction::Factory(int32_t pool) { return CreateByIdiom<RepeatForEachAction>(pool); }

void RepeatForEachAction::Init() {
    child = NewChildSequence();
    list = ListReference();
    rowVariable = ValueField();
    waitFlag = 1;
    Action::Init();
    if (m_fields) m_fields[3].value.id = child.GetId();
}

void RepeatForEachAction::Start() {
    const int32_t pool = GetPool();
    Handle<ListDatabase> database = list.GetDatabase(pool);
    if (!database.IsValid()) return;
    // Taken once: a child that changes the list does not change the runs.
    const int32_t rows = database->GetRowCount(list.key);
    // The row is stored before the child is launched, so the child's actions see it. Three rows
    // give 1, 2, 3, and the variable is not put back afterwards; an empty list launches nothing
    // and leaves the variable alone.
    for (int32_t row = 1; row <= rows; ++row) {
        rowVariable.SetValue(pool, row);
        RunChild(child);
    }
}

// Looks only at the child's present state; no row counter is kept after Start.
bool RepeatForEachAction::IsDone() const { return IsChildStopped(child); }

void RepeatForEachAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    if (!archive.IsValid()) return;
    const int32_t chunk = WriteContainer(archive, kTypeCode, parentChunk, waitFlag);
    if (chunk < 0) return;
    uint8_t packed[ValueField::kPackedSize];
    rowVariable.Pack(packed);
    archive->AddChunk(kRowTag, chunk, packed, sizeof packed, true);
    uint8_t reference[ListReference::kPackedSize];
    list.Pack(reference);
    archive->AddChunk(kListTag, chunk, reference, sizeof reference, true);
    WriteChildUnder(archive, chunk, child, exportFlag);
}

void RepeatForEachAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    waitFlag = 1;
    archive->ReadChunkValue(archive->FindChild(kWaitTag, chunk), &waitFlag);
    UnpackNumber(archive, archive->FindChild(kRowTag, chunk), rowVariable, GetPool());
    const int32_t reference = archive->FindChild(kListTag, chunk);
    list.Unpack(archive->GetChunkData(reference), archive->GetChunkSize(reference), GetPool());
    ReadChildUnder(archive, chunk, child);
}

const ActionClassInfo* RepeatForEachAction::GetActionClassInfo() const { return &kEachInfo; }

// The general text is set only when there is none yet. A list name replaces it, and if the name
// can't be found later, the text set last is returned.
Handle<StringObject> RepeatForEachAction::Describe() {
    if (!m_description.IsValid()) SetDescription("%s", "Repeat for each list element");
    Handle<ListDatabase> database = list.GetDatabase(GetPool());
    const char* name = database.IsValid() ? database->GetListName(list.key) : nullptr;
    if (name) return SetDescription("Repeat for each element in %s", name);
    return m_description;
}

void RepeatForEachAction::WriteFields(FieldValue* values) {
    values[0].value.b = waitFlag;
    list.ExportField(values[1]);
    rowVariable.ExportField(values[2], kEachFields[2]);
    values[3].value.id = child.GetId();
}

void RepeatForEachAction::ReadField(int32_t index, const FieldValue& value) {
    if (index == 0) waitFlag = value.value.b ? 1 : 0;
    else if (index == 1) list.ImportField(value, GetPool());
    else if (index == 2) rowVariable.ImportField(value, kEachFields[2], GetPool());
}

} // namespace PL

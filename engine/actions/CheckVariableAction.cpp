/*
 * Provides two actions built on one numeric comparison. The checking action evaluates both sides
 * once in Start and runs one of two child sequences; the waiting action repeats the comparison on
 * each IsDone call until it holds. They share the method numbers 0 to 5, the name table and the
 * leading layout of their archive records, so a change to any of these reaches both. A method
 * number outside the range is kept as loaded: Start warns about it, after which it counts as no
 * match in the one action and ends the wait in the other.
 */
#include "engine/actions/CheckVariableAction.h"

#include <cmath>
#include <cstring>

#include "engine/actions/ActionHelpers.h"
#include "engine/actions/ActionSequence.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"

namespace PL {

namespace {

// The position is the stored method number and must agree with the cases in CompareNumbers.
// Reordering the names would make saved actions show the wrong comparison.
const char* const kMethodNames[] = {"Equal",         "Not Equal", "Greater Than", "Less Than", "Greater Than or Equal To",
                                    "Less Than or Equal To"};

// WriteFields, ReadField and Init address these entries by bare position, so an inserted field
// means renumbering them there.
const FieldDescriptor kCheckFields[] = {
    {FourCC("WAIT"), nullptr, FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("CVTV"), "Variable", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("CVVL"), "Value", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("CVEQ"), "Method", FieldKind::STRINGLIST, kMethodNames, 6, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("CLAT"), "Action to run on match", FieldKind::ACTION_OBJECT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f,
     0.0f},
    {FourCC("CELS"), "Action to run if no match", FieldKind::ACTION_OBJECT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f,
     0.0f},
};
const ClassDescriptor kCheckDescriptor = {CheckVariableAction::kTypeCode, "Check Variable",
                                          "Compares two variables using the requested comparison method.", 6,
                                          kCheckFields};
const ActionClassInfo kCheckInfo = {0, &kCheckDescriptor};

const FieldDescriptor kWaitFields[] = {
    {FourCC("WTVR"), "Variable", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("WTVL"), "Value to wait for", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("WTEQ"), "Comparison", FieldKind::STRINGLIST, kMethodNames, 6, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kWaitDescriptor = {WaitForVariableAction::kTypeCode, "Wait for Variable Change",
                                         "Waits until a variable equals a specific value before continuing.", 3,
                                         kWaitFields};
const ActionClassInfo kWaitInfo = {0, &kWaitDescriptor};

constexpr uint32_t kElseTag = FourCC("ELSE");

// {variable, method, reserved, value} shared by both records.
void PackComparison(uint8_t* out, const ValueField& variable, int32_t method, const ValueField& value) {
    variable.Pack(out);
    // The method takes bytes 16 to 19. Bytes 20 to 23 are not touched and keep what the caller put
    // there, which is why both Write methods start from a zeroed record.
    std::memcpy(out + 16, &method, 4);
    value.Pack(out + 24);
}

// Mirrors PackComparison. The method is taken over unchecked; its range is tested in Start.
void UnpackComparison(const uint8_t* in, ValueField& variable, int32_t& method, ValueField& value, int32_t pool) {
    variable.Unpack(in, ValueField::kPackedSize, pool);
    std::memcpy(&method, in + 16, 4);
    value.Unpack(in + 24, ValueField::kPackedSize, pool);
}

} // namespace

// Compares as floats with an absolute tolerance. With 2.000001 and 2 the difference is about
// 0.000001, so Equal holds, and so does Greater Than, which is strict and ignores the tolerance.
// Once both sides are 128 or more, neighbouring floats lie further apart than the tolerance, so
// Equal then needs identical floats. A NaN on either side satisfies Not Equal alone.
bool CompareNumbers(double a, double b, int32_t method) {
    const float x = static_cast<float>(a);
    const float y = static_cast<float>(b);
    const bool equal = std::fabs(x - y) < 1e-5f;
    switch (method) {
    case 0: return equal;
    case 1: return !equal;
    case 2: return x > y;
    case 3: return x < y;
    case 4: return x > y || equal;
    case 5: return x < y || equal;
    default: return false;
    }
}

// The range check keeps a bad stored number from reading past the table; kCompareMethodCount must
// therefore not exceed the number of names.
const char* CompareMethodName(int32_t method) {
    return method >= 0 && method < kCompareMethodCount ? kMethodNames[method] : "???";
}

namespace {

// A stored method outside the table (a damaged or newer file) never holds.
bool WarnIfMethodOutOfRange(const Action& action, int32_t method, const char* outcome) {
    // True means out of range and already warned about. The stored number itself is left as it is.
    if (method >= 0 && method < kCompareMethodCount) return false;
    WarnActionNumber(action, "comparison method", method, outcome);
    return true;
}

} // namespace

// Check Variable

Object* CheckVariableAction::Factory(int32_t pool) { return CreateByIdiom<CheckVariableAction>(pool); }

void CheckVariableAction::Init() {
    matchSequence = NewChildSequence();
    noMatchSequence = NewChildSequence();
    variable = ValueField();
    method = 0;
    value = ValueField();
    waitFlag = 0;
    Action::Init();
    // The list entries carry the ids of the sequences just created; 4 and 5 are their positions in
    // kCheckFields.
    if (m_fields) {
        m_fields[4].value.id = matchSequence.GetId();
        m_fields[5].value.id = noMatchSequence.GetId();
    }
}

// The result of the range check is not needed here, because CompareNumbers already returns false
// for an unknown method and so selects noMatchSequence. Later changes of the variable do not
// switch the branch.
void CheckVariableAction::Start() {
    WarnIfMethodOutOfRange(*this, method, "it counts as no match");
    const bool match = CompareNumbers(variable.Evaluate(GetPool()), value.Evaluate(GetPool()), method);
    RunChild(match ? matchSequence : noMatchSequence);
}

// The chosen branch is not recorded, so both sequences have to be stopped.
bool CheckVariableAction::IsDone() const { return IsChildStopped(matchSequence) && IsChildStopped(noMatchSequence); }

void CheckVariableAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    if (!archive.IsValid()) return;
    uint8_t record[kRecordSize] = {};
    PackComparison(record, variable, method, value);
    // The flag follows the shared comparison part and exists only in this action's record.
    record[40] = waitFlag;
    const int32_t chunk = archive->AddChunk(kTypeCode, parentChunk, record, sizeof record, true);
    if (chunk < 0) return;
    if (matchSequence.IsValid()) matchSequence->Write(archive, chunk, exportFlag);
    const uint8_t zero = 0;
    // Both sequences are looked up by the same chunk tag, so the second one gets its own 'ELSE'
    // parent to keep them apart.
    const int32_t other = archive->AddChunk(kElseTag, chunk, &zero, 1, true);
    if (other >= 0 && noMatchSequence.IsValid()) noMatchSequence->Write(archive, other, exportFlag);
}

void CheckVariableAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid()) return;
    uint8_t record[kRecordSize];
    // A short record counts as missing: the defaults stay, children too.
    if (!archive->ReadChunkFixed(chunk, record, sizeof record)) {
        if (archive->GetChildCount(chunk) > 0) WarnShortRecord(*this, "its action lists are left out");
        return;
    }
    UnpackComparison(record, variable, method, value, GetPool());
    waitFlag = record[40];
    ReadChild(archive, archive->FindChild(ActionSequence::kChunkTag, chunk), matchSequence);
    const int32_t other = archive->FindChild(kElseTag, chunk);
    // Without an 'ELSE' chunk, noMatchSequence stays as it was.
    if (other >= 0) ReadChild(archive, archive->FindChild(ActionSequence::kChunkTag, other), noMatchSequence);
}

const ActionClassInfo* CheckVariableAction::GetActionClassInfo() const { return &kCheckInfo; }

Handle<StringObject> CheckVariableAction::Describe() {
    const int32_t pool = GetPool();
    const char* name = variable.IsBound() ? variable.GetVariableName(pool) : nullptr;
    if (!variable.IsBound()) return SetDescription("%s", "");
    if (!name) name = "???";
    if (value.IsBound()) {
        const char* valueName = value.GetVariableName(pool);
        return SetDescription("'%s' Is %s '%s'", name, CompareMethodName(method), valueName ? valueName : "???");
    }
    return SetDescription("'%s' Is %s %g", name, CompareMethodName(method), value.Evaluate(pool));
}

void CheckVariableAction::WriteFields(FieldValue* values) {
    // Reported as 1 whatever waitFlag holds. ReadField ignores index 0 in turn, so field edits do
    // not reach the flag.
    values[0].value.b = 1;
    variable.ExportField(values[1], kCheckFields[1]);
    value.ExportField(values[2], kCheckFields[2]);
    values[3].value.i = method;
    values[4].value.id = matchSequence.GetId();
    values[5].value.id = noMatchSequence.GetId();
}

// The sequences at 4 and 5 are not taken from here either. A method number is stored as given, and
// a bad one is noticed only when the action starts.
void CheckVariableAction::ReadField(int32_t index, const FieldValue& entry) {
    switch (index) {
    case 1: variable.ImportField(entry, kCheckFields[1], GetPool()); break;
    case 2: value.ImportField(entry, kCheckFields[2], GetPool()); break;
    case 3: method = entry.value.i; break;
    default: break;
    }
}

// Wait for Variable

Object* WaitForVariableAction::Factory(int32_t pool) { return CreateByIdiom<WaitForVariableAction>(pool); }

void WaitForVariableAction::Init() {
    variable = ValueField();
    value = ValueField();
    method = 0;
    Action::Init();
}

// Remembers the range check so that IsDone, which may be called many times, neither repeats the
// warning nor waits on a method that can never hold.
void WaitForVariableAction::Start() {
    m_methodOutOfRange = WarnIfMethodOutOfRange(*this, method, "the wait ends");
}

bool WaitForVariableAction::IsDone() const {
    // CompareNumbers returns false for an unknown method, so without this exit the wait would
    // never end.
    if (m_methodOutOfRange) return true;
    // Evaluates both sides afresh on each call. A value that matches only between two calls goes
    // unnoticed.
    return CompareNumbers(variable.Evaluate(GetPool()), value.Evaluate(GetPool()), method);
}

void WaitForVariableAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    if (!archive.IsValid()) return;
    uint8_t record[kRecordSize] = {};
    PackComparison(record, variable, method, value);
    archive->AddChunk(kTypeCode, parentChunk, record, sizeof record, true);
}

void WaitForVariableAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid()) return;
    uint8_t record[kRecordSize];
    // A short or missing record leaves the current values untouched. There are no child sequences
    // to lose, so no warning is given.
    if (archive->ReadChunkFixed(chunk, record, sizeof record)) UnpackComparison(record, variable, method, value, GetPool());
}

const ActionClassInfo* WaitForVariableAction::GetActionClassInfo() const { return &kWaitInfo; }

Handle<StringObject> WaitForVariableAction::Describe() {
    if (!variable.IsBound()) return SetDescription("%s", "");
    const char* name = variable.GetVariableName(GetPool());
    return SetDescription("Wait unt '%s' = %g", name ? name : "???", value.Evaluate(GetPool()));
}

// This table has no wait entry, so the positions are one lower than in the checking action:
// variable 0, value 1, method 2.
void WaitForVariableAction::WriteFields(FieldValue* values) {
    variable.ExportField(values[0], kWaitFields[0]);
    value.ExportField(values[1], kWaitFields[1]);
    values[2].value.i = method;
}

void WaitForVariableAction::ReadField(int32_t index, const FieldValue& entry) {
    switch (index) {
    case 0: variable.ImportField(entry, kWaitFields[0], GetPool()); break;
    case 1: value.ImportField(entry, kWaitFields[1], GetPool()); break;
    case 2: method = entry.value.i; break;
    default: break;
    }
}

} // namespace PL

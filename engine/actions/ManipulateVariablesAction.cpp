/*
 * Shuffles, sorts, fills or randomizes a set of numbers, which are either the values of bound
 * variables or the world positions of scene objects. Start picks the set by operation;
 * ApplyToVariables and ApplyToPositions then gather the usable entries, apply the method and write
 * the results back in list order. Both share the NaN-aware comparison and the shuffle helper.
 * Entries are archived under consecutive tags, one run per kind, and Read also accepts an older
 * layout with ten slots per kind.
 */
#include "engine/actions/ManipulateVariablesAction.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/scene/GameObject.h"

namespace PL {

namespace {

const char* const kOperationNames[] = {"Variables", "Object Positions"};
// Describe indexes this by method, and kShowFill and kShowRandom refer to the same positions, 2
// for Fill and 3 for Randomize.
const char* const kMethodNames[] = {"Shuffle", "Sort", "Fill", "Randomize"};
const char* const kAxisNames[] = {"X Position", "Y Position", "Both X and Y Positions"};
const int32_t kShowFill[] = {2};
const int32_t kShowRandom[] = {3};
const int32_t kShowVariables[] = {0};
const int32_t kShowObjects[] = {1};

constexpr uint32_t kOperationTag = FourCC("MVTP");
constexpr uint32_t kMethodTag = FourCC("MVFN");
constexpr uint32_t kStartTag = FourCC("MVFS");
constexpr uint32_t kIncrementTag = FourCC("MVFI");
constexpr uint32_t kMinTag = FourCC("MVRM");
constexpr uint32_t kMaxTag = FourCC("MVRE");
constexpr uint32_t kAxisTag = FourCC("MVAX");
// Base of a numbered run: entry i is stored under this tag plus i, and objects do the same from
// kObjectTag. Read walks each run from 0 upwards.
constexpr uint32_t kVariableTag = FourCC("V000");
constexpr uint32_t kObjectTag = FourCC("O000");
constexpr uint32_t kOldVariableTag = FourCC("VAR0");
constexpr uint32_t kOldObjectTag = FourCC("OBJ0");
constexpr uint32_t kCapacity = static_cast<uint32_t>(ManipulateVariablesAction::kMaxEntries);

// Has to follow the order of kFields, since these values index both the descriptors and the value
// arrays. The static_assert below compares only the count.
enum FieldIndex { kOperationField = 0, kMethodField, kStartField, kIncrementField, kMinField, kMaxField, kAxisField,
                  kVariablesField, kObjectsField, kFieldCount };

const FieldDescriptor kFields[] = {
    {kOperationTag, "Operation", FieldKind::STRINGLIST, kOperationNames, 2, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kMethodTag, "Method", FieldKind::STRINGLIST, kMethodNames, 4, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kStartTag, "Start Value", FieldKind::FLOAT, nullptr, 0, kMethodTag, kShowFill, 1, 0, 0.0f, 0.0f, 0.0f},
    {kIncrementTag, "Increment", FieldKind::FLOAT, nullptr, 0, kMethodTag, kShowFill, 1, 0, 0.0f, 0.0f, 0.0f},
    {kMinTag, "Random Min Value", FieldKind::FLOAT, nullptr, 0, kMethodTag, kShowRandom, 1, 0, 0.0f, 0.0f, 0.0f},
    {kMaxTag, "Random Max Value", FieldKind::FLOAT, nullptr, 0, kMethodTag, kShowRandom, 1, 0, 0.0f, 0.0f, 0.0f},
    {kAxisTag, "Axis", FieldKind::STRINGLIST, kAxisNames, 3, kOperationTag, kShowObjects, 1, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("VARS"), "Variables", FieldKind::FLOAT, nullptr, 0, kOperationTag, kShowVariables, 1, kCapacity, 0.0f,
     0.0f, 0.0f},
    {FourCC("OBJS"), "Objects", FieldKind::OBJECT_REFERENCE, nullptr, 0, kOperationTag, kShowObjects, 1, kCapacity,
     0.0f, 0.0f, 0.0f},
};
static_assert(sizeof(kFields) / sizeof(kFields[0]) == kFieldCount);
const ClassDescriptor kDescriptor = {ManipulateVariablesAction::kTypeCode, "Manipulate Values Action",
                                     "Applies a function to a collection of variables.", kFieldCount, kFields};
const ActionClassInfo kInfo = {1, &kDescriptor};

// Numbers first, every NaN after them: a strict weak order for std::sort.
template <class T>
bool NumberBefore(T a, T b) {
    // A plain a < b is false in both directions for NaN, which would make NaN look equal to each
    // number and break the ordering std::sort requires. With this test {3, NaN, 1} sorts to {1, 3,
    // NaN}.
    const bool aNaN = std::isnan(a), bNaN = std::isnan(b);
    // Two NaNs give false either way round, so they count as equal to each other.
    if (aNaN || bNaN) return !aNaN && bNaN;
    return a < b;
}

// Fisher-Yates from the top, one draw per step.
template <class Swap>
void Shuffle(size_t n, Swap swap) {
    // A draw for i has to lie in 0 to i - 1. Four entries take three draws, and zero or one entry
    // takes none. The draw may pick i - 1 itself, so swap must cope with two equal indexes.
    for (size_t i = n; i >= 2; --i) swap(i - 1, static_cast<size_t>(RandomIndex(static_cast<uint32_t>(i))));
}

// Number of array elements that may be read: none without an array or with a negative count, and
// no more than the capacity even if the count claims more.
int32_t UsedElements(const FieldValue& entry) {
    if (!entry.value.elements || entry.elementCount < 0) return 0;
    return std::min(entry.elementCount, entry.capacity);
}

void AddNumber(const Handle<Archive>& archive, uint32_t tag, int32_t chunk, const ValueField& field) {
    uint8_t packed[ValueField::kPackedSize];
    field.Pack(packed);
    archive->AddChunk(tag, chunk, packed, sizeof packed, true);
}

// Takes a chunk that was already looked up, so it serves both the fixed tags and the numbered
// entries. When the chunk cannot be read, the field gets an empty block and its Unpack settles the
// result.
void ReadNumber(const Handle<Archive>& archive, int32_t chunk, ValueField& field, int32_t pool) {
    uint8_t packed[ValueField::kPackedSize];
    if (archive->ReadChunkFixed(chunk, packed, sizeof packed)) field.Unpack(packed, sizeof packed, pool);
    else field.Unpack(nullptr, 0, pool);
}

// An unreadable target becomes 0, the same value Write stores for an invalid reference.
uint64_t ReadTarget(const Handle<Archive>& archive, int32_t chunk) {
    uint64_t value = 0;
    if (!archive->ReadChunkValue(chunk, &value)) value = 0;
    return value;
}

} // namespace

Object* ManipulateVariablesAction::Factory(int32_t pool) { return CreateByIdiom<ManipulateVariablesAction>(pool); }

void ManipulateVariablesAction::Init() {
    variables.clear();
    objects.clear();
    // Room for the largest set Read and SetFields accept, so filling the lists up to that limit
    // needs no reallocation.
    variables.reserve(kMaxEntries);
    objects.reserve(kMaxEntries);
    method = 0;
    operation = 0;
    axis = kAxisBoth;
    startValue = ValueField();
    increment = ValueField();
    randomMin = ValueField();
    randomMax = ValueField();
    Action::Init();
}

// An operation other than 0 or 1 does nothing.
void ManipulateVariablesAction::Start() {
    if (operation == 0) ApplyToVariables();
    else if (operation == 1) ApplyToPositions();
}

// Works on a copy of the numbers: all are read before the first is written, so no result depends
// on a variable this run has already changed.
void ManipulateVariablesAction::ApplyToVariables() {
    const int32_t pool = GetPool();
    std::vector<double> values;
    for (const ValueField& field : variables)
        if (field.IsBound()) values.push_back(field.Evaluate(pool));
    switch (method) {
    // Only the copied numbers trade places here; the variables get them in the write-back loop at
    // the end.
    case kShuffle: Shuffle(values.size(), [&](size_t a, size_t b) { std::swap(values[a], values[b]); }); break;
    case kSort: std::sort(values.begin(), values.end(), NumberBefore<double>); break;
    case kFill: {
        // Evaluated before the write-back, so a start value bound to one of the listed variables
        // uses its old number.
        const double s = startValue.Evaluate(pool);
        const double d = increment.Evaluate(pool);
        // Multiplying by i instead of adding up keeps rounding errors from building up along the
        // list. Start 10 and increment 5 give 10, 15, 20. Unbound entries have no place in values
        // and so use up no step.
        for (size_t i = 0; i < values.size(); ++i) values[i] = s + static_cast<double>(i) * d;
        break;
    }
    case kRandomize: {
        // The limits are narrowed to float before drawing, and each bound entry gets its own draw.
        const float lo = static_cast<float>(randomMin.Evaluate(pool));
        const float hi = static_cast<float>(randomMax.Evaluate(pool));
        for (double& v : values) v = RandomBetween(lo, hi);
        break;
    }
    default: break;
    }
    // Every bound entry is written, in order; an entry listed twice is
    // written twice.
    size_t k = 0;
    // k moves only on bound entries, so this loop must skip exactly what the gathering loop
    // skipped, or numbers would land in the wrong variables. For a variable listed twice the later
    // number stays. An unknown method writes the old values back.
    for (ValueField& field : variables)
        if (field.IsBound()) field.SetValue(pool, values[k++]);
}

// Resolves the references first and works only on the objects found. The methods count along that
// shortened list, so an object that cannot be resolved leaves no gap in a fill.
void ManipulateVariablesAction::ApplyToPositions() {
    const int32_t pool = GetPool();
    std::vector<Handle<GameObject>> found;
    found.reserve(objects.size());
    for (const Handle<GameObjectReference>& reference : objects) {
        Handle<GameObject> object = ResolveObject(reference);
        if (object.IsValid()) found.push_back(object);
    }
    const size_t n = found.size();
    switch (method) {
    case kShuffle:
        Shuffle(n, [&](size_t i, size_t j) {
            GameObject& a = *found[i];
            GameObject& b = *found[j];
            // Both positions are read before either is written, and read afresh for each swap
            // because earlier swaps may have moved these objects.
            const Vec2 pa = a.GetWorldPosition();
            const Vec2 pb = b.GetWorldPosition();
            if (axis == kAxisBoth) {
                a.SetWorldPosition(pb);
                b.SetWorldPosition(pa);
            } else if (axis == kAxisX) {
                // Only x changes hands and each object keeps its own y. An axis that matches none
                // of the three moves nothing.
                a.SetWorldPosition({pb.x, pa.y});
                b.SetWorldPosition({pa.x, pb.y});
            } else if (axis == kAxisY) {
                a.SetWorldPosition({pa.x, pb.y});
                b.SetWorldPosition({pb.x, pa.y});
            }
        });
        break;
    // Sorts the positions, not the objects: afterwards the first object in the list holds the
    // smallest position, the second the next one. Whole positions are handed out, so sorting by x
    // carries each y along.
    case kSort: {
        std::vector<Vec2> positions;
        positions.reserve(n);
        for (const Handle<GameObject>& object : found) positions.push_back(object->GetWorldPosition());
        // One sort for the three axis choices; key picks the number to compare, and NumberBefore
        // keeps NaN coordinates at the end.
        auto sortBy = [&](auto key) {
            std::sort(positions.begin(), positions.end(),
                      [&](const Vec2& a, const Vec2& b) { return NumberBefore<float>(key(a), key(b)); });
        };
        if (axis == kAxisX) sortBy([](const Vec2& p) { return p.x; });
        else if (axis == kAxisY) sortBy([](const Vec2& p) { return p.y; });
        else if (axis == kAxisBoth) sortBy([](const Vec2& p) { return p.x * p.x + p.y * p.y; });
        for (size_t i = 0; i < n; ++i) found[i]->SetWorldPosition(positions[i]);
        break;
    }
    case kFill: {
        const float s = static_cast<float>(startValue.Evaluate(pool));
        const float d = static_cast<float>(increment.Evaluate(pool));
        // The step is zero on the axis that was not chosen, so that coordinate becomes the start
        // value for each object instead of keeping its old one. With start 100, increment 20 and
        // the x axis, the objects go to (100, 100), (120, 100), (140, 100).
        const Vec2 step = axis == kAxisX ? Vec2{d, 0.0f} : axis == kAxisY ? Vec2{0.0f, d} : Vec2{d, d};
        for (size_t i = 0; i < n; ++i) {
            const float f = static_cast<float>(i);
            found[i]->SetWorldPosition({s + f * step.x, s + f * step.y});
        }
        break;
    }
    case kRandomize: {
        const float lo = static_cast<float>(randomMin.Evaluate(pool));
        const float hi = static_cast<float>(randomMax.Evaluate(pool));
        for (const Handle<GameObject>& object : found) {
            // Both numbers are drawn whatever the axis, so each object uses two draws and the
            // random sequence advances equally for all axis choices.
            const float x = static_cast<float>(RandomBetween(lo, hi));
            const float y = static_cast<float>(RandomBetween(lo, hi));
            const Vec2 p = object->GetWorldPosition();
            if (axis == kAxisX) object->SetWorldPosition({x, p.y});
            else if (axis == kAxisY) object->SetWorldPosition({p.x, y});
            else object->SetWorldPosition({x, y});
        }
        break;
    }
    default: break;
    }
}

// Entries are written without gaps, including unbound variables and empty references, because Read
// stops at the first missing tag.
void ManipulateVariablesAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    if (!archive.IsValid()) return;
    const uint8_t zero = 0;
    const int32_t chunk = archive->AddChunk(kTypeCode, parentChunk, &zero, 1, true);
    if (chunk < 0) return;
    archive->AddChunk(kMethodTag, chunk, &method, 4, true);
    archive->AddChunk(kOperationTag, chunk, &operation, 4, true);
    archive->AddChunk(kAxisTag, chunk, &axis, 4, true);
    AddNumber(archive, kStartTag, chunk, startValue);
    AddNumber(archive, kIncrementTag, chunk, increment);
    AddNumber(archive, kMinTag, chunk, randomMin);
    AddNumber(archive, kMaxTag, chunk, randomMax);
    for (size_t i = 0; i < variables.size(); ++i)
        AddNumber(archive, kVariableTag + static_cast<uint32_t>(i), chunk, variables[i]);
    for (size_t i = 0; i < objects.size(); ++i) {
        // An invalid reference is stored as target 0 rather than left out, since a hole would hide
        // the objects after it.
        const uint64_t target = objects[i].IsValid() ? objects[i]->GetValue() : 0;
        archive->AddChunk(kObjectTag + static_cast<uint32_t>(i), chunk, &target, 8, true);
    }
}

void ManipulateVariablesAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    const int32_t pool = GetPool();
    // The reads below are not checked for success, so the defaults have to be set first.
    method = 0;
    operation = 0;
    axis = kAxisBoth;
    archive->ReadChunkValue(archive->FindChild(kMethodTag, chunk), &method);
    archive->ReadChunkValue(archive->FindChild(kOperationTag, chunk), &operation);
    archive->ReadChunkValue(archive->FindChild(kAxisTag, chunk), &axis);
    ReadNumber(archive, archive->FindChild(kStartTag, chunk), startValue, pool);
    ReadNumber(archive, archive->FindChild(kIncrementTag, chunk), increment, pool);
    ReadNumber(archive, archive->FindChild(kMinTag, chunk), randomMin, pool);
    ReadNumber(archive, archive->FindChild(kMaxTag, chunk), randomMax, pool);

    // Either run is enough to choose this layout, and then both lists are rebuilt. If neither
    // layout is found, the lists stay as they were.
    if (archive->FindChild(kVariableTag, chunk) >= 0 || archive->FindChild(kObjectTag, chunk) >= 0) {
        // Entries run until the first missing tag; only the arrays' capacity
        // of each kind is kept.
        size_t dropped = 0;
        variables.clear();
        for (uint32_t i = 0;; ++i) {
            const int32_t entry = archive->FindChild(kVariableTag + i, chunk);
            if (entry < 0) break;
            // Past the limit the loop goes on only to count, so that the log line can tell how
            // many entries were lost over both kinds.
            if (variables.size() >= kMaxEntries) {
                ++dropped;
                continue;
            }
            // A fresh field per entry keeps anything from the previous one from carrying over.
            ValueField field;
            ReadNumber(archive, entry, field, pool);
            variables.push_back(field);
        }
        objects.clear();
        for (uint32_t i = 0;; ++i) {
            const int32_t entry = archive->FindChild(kObjectTag + i, chunk);
            if (entry < 0) break;
            if (objects.size() >= kMaxEntries) {
                ++dropped;
                continue;
            }
            // A target of 0 still becomes an entry here, which preserves the position of the
            // entries behind it.
            objects.push_back(GameObjectReference::Create(ReadTarget(archive, entry), pool));
        }
        if (dropped > 0) PL_LOG("Manipulate Values: %zu entries past the first %zu of a kind were dropped", dropped, kMaxEntries);
    } else if (archive->FindChild(kOldVariableTag, chunk) >= 0) {
        // The older ten fixed slots: bound variables and set objects only.
        variables.clear();
        // These slots may have holes, so a missing one is skipped instead of ending the loop.
        // Unbound variables and zero targets are left out, which closes the list up: slots 0, 3
        // and 7 become entries 0, 1 and 2.
        for (uint32_t i = 0; i < 10; ++i) {
            const int32_t entry = archive->FindChild(kOldVariableTag + i, chunk);
            if (entry < 0) continue;
            ValueField field;
            ReadNumber(archive, entry, field, pool);
            if (field.IsBound()) variables.push_back(field);
        }
        objects.clear();
        for (uint32_t i = 0; i < 10; ++i) {
            const int32_t entry = archive->FindChild(kOldObjectTag + i, chunk);
            if (entry < 0) continue;
            const uint64_t target = ReadTarget(archive, entry);
            if (target != 0) objects.push_back(GameObjectReference::Create(target, pool));
        }
    }
}

const ActionClassInfo* ManipulateVariablesAction::GetActionClassInfo() const { return &kInfo; }

// The count covers all listed entries, bound or resolvable or not. Shuffling three objects on the
// first axis gives "Shuffle 3 X Position". Operations other than 1 are described as variables.
Handle<StringObject> ManipulateVariablesAction::Describe() {
    const char* methodName = method >= 0 && method < 4 ? kMethodNames[method] : "???";
    if (operation == 1) {
        const char* axisName = axis >= 0 && axis < 3 ? kAxisNames[axis] : "???";
        return SetDescription("%s %d %s", methodName, static_cast<int>(objects.size()), axisName);
    }
    return SetDescription("%s %d %s", methodName, static_cast<int>(variables.size()), "Variables");
}

void ManipulateVariablesAction::WriteFields(FieldValue* values) {
    values[kOperationField].value.i = operation;
    values[kMethodField].value.i = method;
    startValue.ExportField(values[kStartField], kFields[kStartField]);
    increment.ExportField(values[kIncrementField], kFields[kIncrementField]);
    randomMin.ExportField(values[kMinField], kFields[kMinField]);
    randomMax.ExportField(values[kMaxField], kFields[kMaxField]);
    values[kAxisField].value.i = axis;
    FieldValue& vars = values[kVariablesField];
    // Without an element array neither elements nor count are touched. Otherwise the copy stops at
    // the array's capacity and elementCount reports how many were written.
    if (vars.value.elements) {
        const int32_t n = std::min(static_cast<int32_t>(variables.size()), vars.capacity);
        for (int32_t i = 0; i < n; ++i)
            variables[static_cast<size_t>(i)].ExportField(vars.value.elements[i], kFields[kVariablesField]);
        vars.elementCount = n;
    }
    FieldValue& objs = values[kObjectsField];
    if (objs.value.elements) {
        const int32_t n = std::min(static_cast<int32_t>(objects.size()), objs.capacity);
        for (int32_t i = 0; i < n; ++i)
            objs.value.elements[i].value.id = GameObjectReference::GetTargetId(objects[static_cast<size_t>(i)], GetPool());
        objs.elementCount = n;
    }
}

// The field table is checked before any member changes. Both arrays are imported whatever the
// operation is, and an array that is absent empties its list.
bool ManipulateVariablesAction::SetFields(const FieldValue* values) {
    if (!FieldValuesMatch(&kDescriptor, values)) return false;
    const int32_t pool = GetPool();
    operation = values[kOperationField].value.i;
    method = values[kMethodField].value.i;
    axis = values[kAxisField].value.i;
    startValue.ImportField(values[kStartField], kFields[kStartField], pool);
    increment.ImportField(values[kIncrementField], kFields[kIncrementField], pool);
    randomMin.ImportField(values[kMinField], kFields[kMinField], pool);
    randomMax.ImportField(values[kMaxField], kFields[kMaxField], pool);
    const FieldValue& vars = values[kVariablesField];
    // Limited twice: UsedElements keeps reads inside the given array, and kMaxEntries caps the
    // list as Read does.
    const int32_t variableCount = std::min(UsedElements(vars), static_cast<int32_t>(kMaxEntries));
    variables.resize(static_cast<size_t>(variableCount));
    for (int32_t i = 0; i < variableCount; ++i)
        variables[static_cast<size_t>(i)].ImportField(vars.value.elements[i], kFields[kVariablesField], pool);
    const FieldValue& objs = values[kObjectsField];
    const int32_t objectCount = std::min(UsedElements(objs), static_cast<int32_t>(kMaxEntries));
    // Taken before the resize, to tell old references from new slots. Going from 2 to 4 objects,
    // entries 0 and 1 keep their reference objects and only get a new target, while 2 and 3 are
    // created with kNone and then set.
    const size_t kept = objects.size();
    objects.resize(static_cast<size_t>(objectCount));
    for (int32_t i = 0; i < objectCount; ++i) {
        Handle<GameObjectReference>& reference = objects[static_cast<size_t>(i)];
        if (static_cast<size_t>(i) >= kept || !reference.IsValid())
            reference = GameObjectReference::Create(GameObjectReference::kNone, pool);
        GameObjectReference::SetTargetId(reference, objs.value.elements[i].value.id);
    }
    return true;
}

} // namespace PL

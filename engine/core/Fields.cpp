/*
 * Builds, copies, clamps, compares and frees arrays of field values laid out by a class
 * descriptor, where entry i of an array belongs to field i of the descriptor. DescribableObject
 * makes one such array for itself, refills it through WriteFields at each GetFields call, and
 * hands out either that array or a deep clone. Edited values come back through SetFields, which
 * checks the codes before it passes entries to ReadField. Two flags steer all memory handling: a
 * capacity of at least 1 means the value is an element array, and ownsText means the text belongs
 * to the entry. An array must be freed with the descriptor it was made from, since the array
 * itself does not store its length.
 */
#include "engine/core/Fields.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace PL {

namespace {

// Null stays null. The copy comes from new[], which is why the owners release it with delete[].
char* CopyText(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

bool IsTextKind(FieldKind kind) {
    switch (kind) {
    case FieldKind::LABEL:
    case FieldKind::STRING:
    case FieldKind::ASSET_REFERENCE:
    case FieldKind::AUTOCOMPLETE_STRING:
    case FieldKind::NOTE_TEXT:
        return true;
    default:
        return false;
    }
}

// An object reference holds either an id or a text in the same union, so the kind alone cannot
// tell; reading an id as a pointer would crash the copy.
bool HoldsText(const FieldDescriptor& field, const FieldValue& entry) {
    return IsTextKind(field.kind) || (field.kind == FieldKind::OBJECT_REFERENCE && entry.valueIsText != 0);
}

// Gives a copied entry its own copy of its text.
void TakeTextCopy(const FieldDescriptor& field, FieldValue& entry) {
    // Returns with ownsText as it was, so callers clear that flag first; a null text then leaves
    // an entry that owns nothing.
    if (!HoldsText(field, entry) || !entry.value.text) return;
    entry.value.text = CopyText(entry.value.text);
    entry.ownsText = 1;
}

// The pointer is touched only when ownsText is set, because the same bytes may hold a number or a
// colour. Clearing the flag makes a second call harmless.
void FreeOwnedText(FieldValue& entry) {
    if (entry.ownsText) delete[] entry.value.text;
    if (entry.ownsText) entry.value.text = nullptr;
    entry.ownsText = 0;
}

// Points entry i's controlling links at the first field carrying its
// controlling code within `values`; both stay null when no field has it.
void LinkControllingEntry(const ClassDescriptor* descriptor, FieldValue* values, int32_t i) {
    const FieldDescriptor& field = descriptor->fields[i];
    values[i].controllingEntry = nullptr;
    values[i].controllingDescriptor = nullptr;
    if (field.controllingCode == 0) return;
    const int32_t j = FindFieldIndex(descriptor, field.controllingCode);
    if (j < 0) return;
    // The links point into this very array, so a copied array has to be linked again or it would
    // refer to the source's entries.
    values[i].controllingEntry = &values[j];
    values[i].controllingDescriptor = &descriptor->fields[j];
}

// The number of used elements, kept within the allocation: with capacity 4, a count of 7 gives 4
// and a count of -2 gives 0.
int32_t ClampedCount(const FieldValue& entry) {
    if (entry.elementCount < 0) return 0;
    return entry.elementCount < entry.capacity ? entry.elementCount : entry.capacity;
}

} // namespace

FieldValue* CreateFieldValues(const ClassDescriptor* descriptor) {
    const int32_t count = descriptor ? descriptor->Count() : 0;
    // The trailing parentheses zero every entry, so the loop sets only what differs from zero.
    FieldValue* values = new FieldValue[static_cast<size_t>(count)]();
    for (int32_t i = 0; i < count; ++i) {
        const FieldDescriptor& field = descriptor->fields[i];
        FieldValue& entry = values[i];
        entry.code = field.code;
        entry.constantOnly = 1;
        LinkControllingEntry(descriptor, values, i);
        // The upper bound keeps the cast to a signed 32-bit capacity from overflowing; a field
        // outside the range stays a single value.
        if (field.arrayCapacity >= 1 && field.arrayCapacity <= static_cast<uint32_t>(INT32_MAX)) {
            const int32_t capacity = static_cast<int32_t>(field.arrayCapacity);
            FieldValue* elements = new FieldValue[static_cast<size_t>(capacity)];
            // The entry is copied while its capacity is still 0, so each element gets the code,
            // flags and links but counts as a single value. DestroyFieldValues relies on this to
            // end its recursion.
            for (int32_t k = 0; k < capacity; ++k) elements[k] = entry;
            entry.value.elements = elements;
            entry.elementCount = 0;
            entry.capacity = capacity;
        }
    }
    return values;
}

// Works in two passes: a flat copy of every entry first, then relinking and replacing each shared
// pointer by a private one.
FieldValue* CloneFieldValues(const FieldValue* values, const ClassDescriptor* descriptor) {
    if (!values || !descriptor || descriptor->Count() == 0) return nullptr;
    const int32_t count = descriptor->Count();
    FieldValue* copy = new FieldValue[static_cast<size_t>(count)];
    for (int32_t i = 0; i < count; ++i) {
        copy[i] = values[i];
        // The flat copy still points at the source's text, so it must not claim to own it;
        // otherwise both arrays would free the same memory.
        copy[i].ownsText = 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        const FieldDescriptor& field = descriptor->fields[i];
        FieldValue& entry = copy[i];
        LinkControllingEntry(descriptor, copy, i);
        if (entry.capacity >= 1 && entry.value.elements) {
            // Taken before entry.value.elements is replaced below, since the entry still points at
            // the source's elements here.
            const FieldValue* source = entry.value.elements;
            FieldValue* elements = new FieldValue[static_cast<size_t>(entry.capacity)];
            const int32_t used = ClampedCount(entry);
            for (int32_t k = 0; k < entry.capacity; ++k) {
                elements[k] = source[k];
                elements[k].ownsText = 0;
                // Elements share the links of their entry, which already point into the copy at
                // this point.
                elements[k].controllingEntry = entry.controllingEntry;
                elements[k].controllingDescriptor = entry.controllingDescriptor;
                // Unused slots hold nothing worth keeping; never share a pointer.
                if (k >= used && HoldsText(field, elements[k])) elements[k].value.text = nullptr;
                // A slot past the used count had its text set to null just above, so it takes no
                // copy. With capacity 4 and count 2, slots 0 and 1 get texts and slots 2 and 3
                // stay null.
                TakeTextCopy(field, elements[k]);
            }
            entry.value.elements = elements;
        } else if (entry.capacity < 1) {
            entry.capacity = 0;
            TakeTextCopy(field, entry);
        } else {
            // The source claims a capacity but has no elements. Capacity 0 turns the copy into an
            // empty single value, so nobody indexes a null array.
            entry.capacity = 0;
            entry.elementCount = 0;
        }
    }
    return copy;
}

// The capacity decides which member of the union is live, so it is tested before anything is
// freed. Array entries recurse once into their elements, single ones release their text.
void DestroyFieldValues(FieldValue& entry) {
    if (entry.capacity >= 1) {
        FieldValue* elements = entry.value.elements;
        if (elements) {
            // Every slot: a count lowered after cloning must not leak texts.
            for (int32_t k = 0; k < entry.capacity; ++k) DestroyFieldValues(elements[k]);
            delete[] elements;
        }
        // Resetting all three leaves an empty single value, so destroying the entry again does
        // nothing.
        entry.value.elements = nullptr;
        entry.capacity = 0;
        entry.elementCount = 0;
        return;
    }
    FreeOwnedText(entry);
}

void FreeFieldValues(FieldValue* values, const ClassDescriptor* descriptor) {
    if (!values) return;
    // With a null descriptor the count is 0, so only the top-level array is released and the
    // entries are not visited.
    const int32_t count = descriptor ? descriptor->Count() : 0;
    for (int32_t i = 0; i < count; ++i) DestroyFieldValues(values[i]);
    delete[] values;
}

void SetFieldText(FieldValue& entry, const char* text) {
    if (entry.ownsText) {
        const char* old = entry.value.text;
        // The new copy is made before the old text is freed, because the argument may point into
        // the old text, as when a caller passes the entry's own text back.
        entry.value.text = CopyText(text);
        delete[] old;
        // No text, nothing owned: the slot may take an object id next.
        if (!text) entry.ownsText = 0;
        return;
    }
    // An entry that owns nothing just borrows the pointer, so the text must live as long as the
    // entry uses it.
    entry.value.text = text;
}

namespace {

bool ClampEntry(const FieldDescriptor& field, FieldValue& entry) {
    if (entry.boundVariable != 0) return false;
    const float low = field.minimum, high = field.maximum;
    if (field.kind == FieldKind::FLOAT) {
        const float f = entry.value.f;
        // The first test is true only for NaN. In a range of 0 to 1, NaN and -2 give 0, 1.5 gives
        // 1 and 0.3 stays.
        const float clamped = f != f ? low : f < low ? low : f > high ? high : f;
        // A NaN never equals anything, so a replaced NaN passes this test and is reported as a
        // change.
        if (clamped == f) return false;
        entry.value.f = clamped;
        return true;
    }
    // The whole numbers inside the range; a range holding none is left alone.
    const double lowest = std::ceil(double(low)), highest = std::floor(double(high));
    // A range of 0.5 to 2.5 allows 1 to 2, while 0.2 to 0.8 gives 1 and 0 and is skipped. Bounds
    // outside the 32-bit integers are skipped too, as converting them would be undefined.
    if (lowest > highest || lowest < double(INT32_MIN) || highest > double(INT32_MAX)) return false;
    const int32_t i = entry.value.i;
    const int32_t clamped = i < lowest ? int32_t(lowest) : i > highest ? int32_t(highest) : i;
    if (clamped == i) return false;
    entry.value.i = clamped;
    return true;
}

} // namespace

bool ClampFieldValues(const ClassDescriptor* descriptor, FieldValue* values) {
    bool changed = false;
    const int32_t count = descriptor ? descriptor->Count() : 0;
    for (int32_t i = 0; values && i < count; ++i) {
        const FieldDescriptor& field = descriptor->fields[i];
        if (field.kind != FieldKind::FLOAT && field.kind != FieldKind::INTEGER) continue;
        // Written as a negation so that NaN limits are skipped along with equal and reversed ones.
        if (!(field.minimum < field.maximum)) continue;
        FieldValue& entry = values[i];
        if (entry.capacity >= 1) {
            for (int32_t k = 0; entry.value.elements && k < ClampedCount(entry); ++k)
                changed = ClampEntry(field, entry.value.elements[k]) || changed;
        } else {
            // The call stands left of the || on purpose: the other way round, clamping would stop
            // after the first changed value.
            changed = ClampEntry(field, entry) || changed;
        }
    }
    return changed;
}

namespace {

// How many floats an entry of the kind holds: a FLOAT's value, a colour's
// four channels, none for the other kinds.
int32_t FloatCount(FieldKind kind) {
    if (kind == FieldKind::FLOAT) return 1;
    return kind == FieldKind::COLOR || kind == FieldKind::COLOR_HSV ? 4 : 0;
}
// For kinds without floats this still returns the colour channels; FloatCount gives 0 for them, so
// nothing is read through the pointer.
float* FloatsOf(FieldKind kind, FieldValue& entry) { return kind == FieldKind::FLOAT ? &entry.value.f : entry.value.color; }
const float* FloatsOf(FieldKind kind, const FieldValue& entry) {
    return kind == FieldKind::FLOAT ? &entry.value.f : entry.value.color;
}

bool KeepFiniteEntry(FieldKind kind, FieldValue& entry, const FieldValue* current) {
    const int32_t n = FloatCount(kind);
    float* floats = FloatsOf(kind, entry);
    bool kept = false;
    for (int32_t k = 0; k < n; ++k) {
        if (std::isfinite(floats[k])) continue;
        // Each channel is replaced on its own: a colour whose second channel is NaN takes only the
        // second channel of the current colour and keeps the other three.
        const float old = current ? FloatsOf(kind, *current)[k] : 0.0f;
        // The previous value may itself be infinite or NaN, hence the second check before falling
        // back to 0.
        floats[k] = std::isfinite(old) ? old : 0.0f;
        kept = true;
    }
    return kept;
}

} // namespace

// When given, `current` must be laid out by the same descriptor, because entries are paired by
// index and not by code.
bool KeepFiniteFieldValues(const ClassDescriptor* descriptor, FieldValue* values, const FieldValue* current) {
    bool kept = false;
    const int32_t count = descriptor ? descriptor->Count() : 0;
    for (int32_t i = 0; values && i < count; ++i) {
        const FieldKind kind = descriptor->fields[i].kind;
        FieldValue& entry = values[i];
        const FieldValue* old = current ? &current[i] : nullptr;
        if (entry.capacity >= 1) {
            const bool oldElements = old && old->capacity >= 1 && old->value.elements;
            // Covers the whole capacity, not just the used count as ClampFieldValues does, so a
            // slot that comes into use later is finite too.
            for (int32_t k = 0; entry.value.elements && k < entry.capacity; ++k) {
                // The old array may be shorter: with an old capacity of 2, element 3 has no
                // counterpart and falls back to 0.
                const FieldValue* oldElement = oldElements && k < old->capacity ? &old->value.elements[k] : nullptr;
                kept = KeepFiniteEntry(kind, entry.value.elements[k], oldElement) || kept;
            }
        } else {
            kept = KeepFiniteEntry(kind, entry, old) || kept;
        }
    }
    return kept;
}

// A linear search that returns the first match, so the earlier field wins if a code appears twice,
// and -1 if there is none.
int32_t FindFieldIndex(const ClassDescriptor* descriptor, uint32_t code) {
    const int32_t count = descriptor ? descriptor->Count() : 0;
    for (int32_t i = 0; i < count; ++i) {
        if (descriptor->fields[i].code == code) return i;
    }
    return -1;
}

bool FieldValuesMatch(const ClassDescriptor* descriptor, const FieldValue* values) {
    const int32_t count = descriptor ? descriptor->Count() : 0;
    // A class without fields matches whatever it is given, even null. Otherwise the array must
    // hold at least count entries, as its length cannot be checked here.
    if (count == 0) return true;
    if (!values) return false;
    for (int32_t i = 0; i < count; ++i) {
        if (values[i].code != descriptor->fields[i].code) return false;
    }
    return true;
}

ChangedField FindChangedField(const FieldValue* values, int32_t count) {
    ChangedField result{-1, false};
    for (int32_t i = 0; values && i < count; ++i) {
        if (!values[i].changed) continue;
        // Stops at the second changed entry, since callers learn only that there are several:
        // flags 0, 1, 0, 1 give index 1 and several set.
        if (result.index >= 0) {
            result.several = true;
            break;
        }
        result.index = i;
    }
    return result;
}

void ClearChangedFlags(FieldValue* values, int32_t count) {
    // Clears the top-level flags only; flags inside element arrays are not visited.
    for (int32_t i = 0; values && i < count; ++i) values[i].changed = 0;
}

const char* GetFieldTypeName(int32_t kind) {
    switch (kind) {
    case 1: return "FLOAT";
    case 2: return "LABEL";
    case 3: return "STRING";
    case 4: return "COLOR";
    case 5: return "COLOR (HSV)";
    case 6: return "STRINGLIST";
    case 7: return "BOOLEAN";
    case 8: return "OBJECT_REFERENCE";
    case 9: return "ACTION_OBJECT";
    case 10: return "ASSET_REFERENCE";
    case 11: return "AUTOCOMPLETE_STRING";
    case 14: return "LIST_REFERENCE";
    default: return "INTEGER";
    }
}

int32_t ReadControllingValue(const FieldValue& entry, const FieldDescriptor& descriptor) {
    switch (descriptor.kind) {
    case FieldKind::INTEGER:
    case FieldKind::STRINGLIST:
        return entry.value.i;
    case FieldKind::FLOAT: {
        const float f = entry.value.f;
        // Out of range or NaN would be undefined to convert; none of them is
        // an accepted value anyway.
        if (!(f > -2147483648.0f && f < 2147483648.0f)) return -1;
        // The cast drops the fraction toward zero, so 2.9 reads as 2 and -0.5 as 0.
        return static_cast<int32_t>(f);
    }
    case FieldKind::BOOLEAN:
        return entry.value.b != 0 ? 1 : 0;
    case FieldKind::ASSET_REFERENCE:
        return entry.value.text ? 1 : 0;
    default:
        return -1;
    }
}

bool IsFieldVisible(const FieldDescriptor& field, const FieldValue& entry) {
    // A field is hidden only if it has a list of accepted values, a linked controlling entry, and
    // a value there that the list lacks. A missing link therefore shows the field.
    if (field.acceptedCount == 0 || !field.acceptedValues) return true;
    if (!entry.controllingEntry || !entry.controllingDescriptor) return true;
    const int32_t v = ReadControllingValue(*entry.controllingEntry, *entry.controllingDescriptor);
    for (uint32_t k = 0; k < field.acceptedCount; ++k) {
        if (field.acceptedValues[k] == v) return true;
    }
    return false;
}

// The array starts out null because the descriptor comes from a pure virtual method, which cannot
// be called during construction.
DescribableObject::DescribableObject() : m_fields(nullptr), m_fieldsDescriptor(nullptr) {}

// The descriptor getter cannot be called from here, hence the kept pointer.
DescribableObject::~DescribableObject() { FreeOwnFields(); }

void DescribableObject::EnsureOwnFields() {
    if (m_fields) return;
    // The descriptor is kept with the array so that freeing uses the same field count as creation
    // did.
    m_fieldsDescriptor = GetDescriptor();
    m_fields = CreateFieldValues(m_fieldsDescriptor);
}

void DescribableObject::FreeOwnFields() {
    FreeFieldValues(m_fields, m_fieldsDescriptor);
    // Nulling both lets Shutdown and the destructor run one after the other, and lets a later
    // GetFields build a fresh array.
    m_fields = nullptr;
    m_fieldsDescriptor = nullptr;
}

void DescribableObject::Init() {
    if (!m_fieldsWhenAsked) EnsureOwnFields();
}

void DescribableObject::Shutdown() { FreeOwnFields(); }

FieldValue* DescribableObject::GetFields(bool copy) {
    const ClassDescriptor* descriptor = GetDescriptor();
    EnsureOwnFields();
    // Values are refreshed on every call, so a pointer obtained without copy shows the newer
    // values after the next call and dies with Shutdown.
    WriteFields(m_fields);
    return copy ? CloneFieldValues(m_fields, descriptor) : m_fields;
}

bool DescribableObject::SetFields(const FieldValue* values) {
    const ClassDescriptor* descriptor = GetDescriptor();
    // Every code is compared before the first ReadField, so a wrong array cannot leave the object
    // half changed.
    if (!FieldValuesMatch(descriptor, values)) return false;
    const int32_t count = descriptor ? descriptor->Count() : 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = FindFieldIndex(descriptor, values[i].code);
        if (index >= 0) ReadField(index, values[index]);
    }
    return true;
}

uint32_t DescribableObject::GetTypeCode() const {
    const ClassDescriptor* descriptor = GetDescriptor();
    return descriptor ? descriptor->classCode : 0;
}

} // namespace PL

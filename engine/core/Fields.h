#pragma once
#include <cstdint>

#include "engine/core/Object.h"

namespace PL {

// Kinds of reflected fields. The numbers are stored in descriptors and in
// the action-list text format; never renumber.
enum class FieldKind : uint32_t {
    INTEGER = 0,
    FLOAT = 1,
    LABEL = 2,
    STRING = 3,
    COLOR = 4,
    COLOR_HSV = 5,
    STRINGLIST = 6,
    BOOLEAN = 7,
    OBJECT_REFERENCE = 8,
    ACTION_OBJECT = 9,
    ASSET_REFERENCE = 10,
    AUTOCOMPLETE_STRING = 11,
    NOTE_TEXT = 12,
    SEPARATOR = 13,
    LIST_REFERENCE = 14,
};

// Static description of one editable field.
struct FieldDescriptor {
    uint32_t code;
    const char* label;               // null: the standard field table skips it
    FieldKind kind;
    const char* const* options;      // STRINGLIST choices / autocomplete suggestions
    uint32_t optionCount;
    uint32_t controllingCode;        // 0: always shown
    const int32_t* acceptedValues;   // controlling values that show this field
    uint32_t acceptedCount;
    uint32_t arrayCapacity;          // 0: single value
    float minimum;
    float maximum;
    float step;
};

// Static description of one describable class.
struct ClassDescriptor {
    uint32_t classCode;
    const char* displayName;
    const char* description;         // may be null
    int64_t fieldCount;
    const FieldDescriptor* fields;   // null when fieldCount is 0

    // The count as a signed 32-bit number; 0 without a field table.
    int32_t Count() const {
        const int32_t n = static_cast<int32_t>(fieldCount);
        return fields && n > 0 ? n : 0;
    }
};

// One field's value. Text values are pointers: in an object's own array they
// point at texts the object owns; in a cloned array each text entry owns a
// private copy (ownsText set), freed by DestroyFieldValues.
struct FieldValue {
    uint32_t code;
    union Value {
        int32_t i;
        float f;
        float color[4];
        uint8_t b;
        int64_t id;
        const char* text;
        FieldValue* elements;
        uint8_t bytes[16];
    } value;
    FieldValue* controllingEntry;
    const FieldDescriptor* controllingDescriptor;
    uint64_t boundVariable;
    uint64_t boundVariableOwner;
    uint64_t listOwner;
    int32_t listScope;
    // 1: no variable binding; 0: binding allowed; 2: variable only.
    int32_t constantOnly;
    uint8_t valueIsText;             // readers test for non-zero
    int32_t objectReferenceMode;     // 2: only real objects
    uint8_t changed;
    int32_t elementCount;
    int32_t capacity;                // 0 for a single value
    uint8_t ownsText;                // value.text is this entry's own copy
};
static_assert(sizeof(FieldValue::Value) == 16);

// A zero-filled array with codes, flags, controlling links and element
// arrays set up. A class without fields gives an empty (non-null) array.
FieldValue* CreateFieldValues(const ClassDescriptor* descriptor);

// Deep copy owning its texts, with controlling links into the copy. Null for
// a null array or a class without fields. Free with FreeFieldValues.
FieldValue* CloneFieldValues(const FieldValue* values, const ClassDescriptor* descriptor);

// Frees one entry's element array (used elements destroyed the same way) and,
// for cloned entries, the texts they own.
void DestroyFieldValues(FieldValue& entry);

// Destroys every entry and frees the top-level array itself.
void FreeFieldValues(FieldValue* values, const ClassDescriptor* descriptor);

// Brings every constant INTEGER and FLOAT value (array elements too) of a
// field with a range (minimum below maximum) into it; NaN becomes the
// minimum. Values bound to a variable are left alone. True when one changed.
bool ClampFieldValues(const ClassDescriptor* descriptor, FieldValue* values);

// Refuses numbers that are not numbers: every FLOAT value and colour channel
// (array elements too, bound or not) that is not finite takes the one at the
// same place in `current` (the object's values before the edit), or 0 where
// `current` has none. True when one was put back.
bool KeepFiniteFieldValues(const ClassDescriptor* descriptor, FieldValue* values, const FieldValue* current);

int32_t FindFieldIndex(const ClassDescriptor* descriptor, uint32_t code);
bool FieldValuesMatch(const ClassDescriptor* descriptor, const FieldValue* values);

struct ChangedField {
    int32_t index;        // first changed entry, -1 for none
    bool several;         // a second one is changed too
};
ChangedField FindChangedField(const FieldValue* values, int32_t count);
void ClearChangedFlags(FieldValue* values, int32_t count);

const char* GetFieldTypeName(int32_t kind);
inline const char* GetFieldTypeName(FieldKind kind) { return GetFieldTypeName(static_cast<int32_t>(kind)); }

// The controlling value as the inspector reads it: INTEGER and STRINGLIST as
// stored, FLOAT truncated, BOOLEAN 0/1, ASSET_REFERENCE 1 when set, else -1.
int32_t ReadControllingValue(const FieldValue& entry, const FieldDescriptor& descriptor);

// Whether the inspector shows the field described by `field` whose entry is
// `entry`.
bool IsFieldVisible(const FieldDescriptor& field, const FieldValue& entry);

// The text of a text-valued entry, never null.
inline const char* FieldText(const FieldValue& entry) { return entry.value.text ? entry.value.text : ""; }
// Sets a text value; an entry that owns its text keeps owning a copy, and
// owns nothing once its text is null.
void SetFieldText(FieldValue& entry, const char* text);

// Base of components, actions and import settings: objects that export their
// values into a FieldValue array and take edited values back.
class DescribableObject : public Object {
public:
    DescribableObject();
    ~DescribableObject() override;
    void Init() override;
    void Shutdown() override;

    // Writes the current values into the object's own array and returns it;
    // with copy, returns a clone that the caller frees with FreeFieldValues.
    virtual FieldValue* GetFields(bool copy);
    // Takes every field's value when the array matches the class; otherwise
    // changes nothing and returns false.
    virtual bool SetFields(const FieldValue* values);
    virtual uint32_t GetTypeCode() const;
    virtual const ClassDescriptor* GetDescriptor() const = 0;

protected:
    // Write the object's values into `values` (its own array: texts may point
    // at the object's own storage).
    virtual void WriteFields(FieldValue* values) { (void)values; }
    // Take one field's value; texts the object keeps must be copied.
    virtual void ReadField(int32_t index, const FieldValue& value) {
        (void)index;
        (void)value;
    }

    // For a class that reaches its array only through GetFields: the array
    // is made there when first asked for, not at Init. Call from the
    // constructor.
    void MakeFieldsWhenAsked() { m_fieldsWhenAsked = true; }

    FieldValue* m_fields;

private:
    void EnsureOwnFields();
    void FreeOwnFields();
    const ClassDescriptor* m_fieldsDescriptor;
    bool m_fieldsWhenAsked = false;
};

} // namespace PL

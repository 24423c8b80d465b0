#pragma once
// Chunk forms shared by the component classes: a one-byte group chunk under
// the object's chunk, and children holding value fields, flags and numbers.
#include <cstdint>

#include "engine/variables/ValueField.h"
#include "engine/core/Archive.h"
#include "engine/core/Fields.h"
#include "engine/core/FourCC.h"

namespace PL {

// The component's group chunk: one byte 0.
int32_t WriteGroupChunk(const Handle<Archive>& archive, uint32_t tag, int32_t parent);
void WriteValueChunk(const Handle<Archive>& archive, uint32_t tag, const ValueField& field, int32_t parent);
void WriteByteChunk(const Handle<Archive>& archive, uint32_t tag, uint8_t value, int32_t parent);
void WriteInt32Chunk(const Handle<Archive>& archive, uint32_t tag, int32_t value, int32_t parent);

// A missing child, or one shorter than 16 bytes, gives the constant 0;
// longer ones give their first 16 bytes.
void ReadValueChunk(const Handle<Archive>& archive, int32_t parent, uint32_t tag, ValueField& field, int32_t pool);
// The fallback when the child is missing or too short.
uint8_t ReadByteChunk(const Handle<Archive>& archive, int32_t parent, uint32_t tag, uint8_t fallback);
int32_t ReadInt32Chunk(const Handle<Archive>& archive, int32_t parent, uint32_t tag, int32_t fallback);

// A field without options, visibility condition or array.
constexpr FieldDescriptor MakeField(uint32_t code, const char* label, FieldKind kind, float minimum = 0.0f,
                                    float maximum = 0.0f, float step = 0.0f) {
    return FieldDescriptor{code, label, kind, nullptr, 0, 0, nullptr, 0, 0, minimum, maximum, step};
}

// A field shown only while the controlling field holds one of the values.
constexpr FieldDescriptor ShownWhen(FieldDescriptor field, uint32_t controllingCode, const int32_t* values,
                                    uint32_t count) {
    field.controllingCode = controllingCode;
    field.acceptedValues = values;
    field.acceptedCount = count;
    return field;
}

constexpr FieldDescriptor WithOptions(FieldDescriptor field, const char* const* options, uint32_t count) {
    field.options = options;
    field.optionCount = count;
    return field;
}

} // namespace PL

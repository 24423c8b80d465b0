#pragma once
// Small pieces the action families share: their chunks, their clock and
// their descriptions.
#include <cstdint>
#include <string>

#include "engine/core/Handle.h"

namespace PL {

class Action;
class Archive;
class GameObject;
struct ValueField;

// The action's own chunk: the type code over a single byte 0.
int32_t AddActionChunk(const Handle<Archive>& archive, uint32_t code, int32_t parentChunk);

// An 8-byte reference child; missing or short reads as none (0).
uint64_t ReadReferenceChild(const Handle<Archive>& archive, int32_t chunk, uint32_t tag);
void WriteReferenceChild(const Handle<Archive>& archive, int32_t chunk, uint32_t tag, uint64_t value);

// A value field in its 16-byte stored form. Reading a missing or short child
// gives the constant fallback.
void WriteValueFieldChild(const Handle<Archive>& archive, int32_t chunk, uint32_t tag, const ValueField& field);
void ReadValueFieldChild(const Handle<Archive>& archive, int32_t chunk, uint32_t tag, ValueField& field,
                         int32_t pool, double fallback);

// A text child up to its NUL or the chunk's end; the fallback when missing.
std::string ReadTextChild(const Handle<Archive>& archive, int32_t chunk, uint32_t tag, const char* fallback);
// Writes the asset name, or "none" for no asset.
void WriteAssetNameChild(const Handle<Archive>& archive, int32_t chunk, uint32_t tag, const char* name);

// The current time and scale of the clock of the action's running context;
// an id without a clock reads clock 0. 0 and 1 without a root.
double ContextClockTime(const Action& action);
float ContextClockScale(const Action& action);

// The object's name for a description; "???" for no object.
const char* DescribedName(const Handle<GameObject>& object);
// The option's name; "???" outside the list.
const char* OptionName(const char* const* options, int32_t count, int32_t index);

} // namespace PL

#pragma once
// Small pieces the action families share beside those of
// ComponentSequences.h: value fields with a fallback, texts and asset names
// in chunks, the running context's clock and option names.
#include <cstdint>
#include <string>

#include "engine/core/Handle.h"

namespace PL {

class Action;
class Archive;
struct ValueField;

// A value field from its 16-byte child; the constant fallback when the child
// is missing or short.
void ReadValueFieldOr(const Handle<Archive>& archive, uint32_t tag, int32_t chunk, ValueField& field, int32_t pool,
                      double fallback);

// A text child up to its NUL or the chunk's end; the fallback when missing.
std::string ReadTextChild(const Handle<Archive>& archive, int32_t chunk, uint32_t tag, const char* fallback);
// Writes the asset name, or "none" for no asset.
void WriteAssetNameChild(const Handle<Archive>& archive, int32_t chunk, uint32_t tag, const char* name);

// The current time and scale of the clock of the action's running context;
// an id without a clock reads clock 0. 0 and 1 without a root.
double ContextClockTime(const Action& action);
float ContextClockScale(const Action& action);

// The option's name; "???" outside the list.
const char* OptionName(const char* const* options, int32_t count, int32_t index);

} // namespace PL

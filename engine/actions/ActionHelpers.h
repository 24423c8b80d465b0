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
class GameObject;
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

// The game object the action runs for (its context's owner) in the current
// scene; empty without one.
Handle<GameObject> ContextOwner(const Action& action);

// Logs one warning naming the action's class and the object it runs for:
// the <what> is <value>; <outcome>.
void WarnActionNumber(const Action& action, const char* what, double value, const char* outcome);

// The seconds when finite and not negative; else 0 (the effect ends at
// once) after one warning.
double CheckedSeconds(const Action& action, double seconds, const char* what);

// Logs one warning that the action's record is cut short and its child
// sequences are lost, naming the class and the scene or snippet being read.
void WarnShortRecord(const Action& action, const char* lost);

// The option's name; "???" outside the list.
const char* OptionName(const char* const* options, int32_t count, int32_t index);

} // namespace PL

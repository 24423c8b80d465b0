#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/actions/ActionSequence.h"
#include "engine/core/Handle.h"
#include "engine/core/StringObject.h"
#include "services/BoundedJson.h"

namespace PL {

using ActionJsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// The sequence as {"Actions":[...]}: one object per action with its class's
// name, description, code and fields, built from the reflection tables.
// Empty when the sequence handle is not valid.
Handle<StringObject> ActionListToJson(const Handle<ActionSequence>& sequence, int32_t pool);
// One action object. path holds the ids of the sequences being written, so a
// sequence that holds itself is written once and then as null.
void ActionToJson(const ActionClassInfo* info, const FieldValue* values, ActionJsonWriter& writer,
                  std::vector<int64_t>& path);

// Replaces the actions of the sequence (a new one in the pool when the handle
// is empty) with those of the document, a {"Actions":[...]} object or a bare
// array. A document that is not one of those, or nests deeper than
// kJsonMaxDepth, changes nothing and gives an empty handle. Actions and
// fields that do not fit are skipped, with a log line.
Handle<ActionSequence> ActionListFromJson(const Handle<StringObject>& json, const Handle<ActionSequence>& sequence,
                                          int32_t pool);
// One action object: the class's defaults overridden by the document. False
// (nothing to free) when the object names no action class. The values are a
// clone the caller frees with FreeFieldValues.
bool ActionFromJson(const rapidjson::Value& object, const ActionClassInfo** outInfo, FieldValue** outValues,
                    std::vector<Handle<ActionSequence>>& nested, int32_t pool, int depth);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string ValidUtf8(const char* text, size_t size);

} // namespace PL

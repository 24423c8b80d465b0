/*
 * Converts action lists to JSON text and back. Writing runs from ActionListToJson through
 * ActionToJson for an action to WriteValue for a field, which calls ActionToJson again for a
 * nested list; reading mirrors this with ActionListFromJson, ActionFromJson and ReadValue. The
 * writers pass along the path of sequence ids they are inside, which stops cycles; the readers
 * pass a depth and a vector of handles that keeps nested sequences alive until the outermost
 * import is done. An unusable action or field is skipped while the rest is still read.
 */
#include "services/ActionListJson.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/ClassFactory.h"
#include "engine/core/FourCC.h"
#include "engine/core/Log.h"

namespace PL {

namespace {

// The writer is given repaired text with its new length, because a repair can lengthen it: one bad
// byte becomes three. The text must not be null; callers test that first.
void WriteText(ActionJsonWriter& writer, const char* text) {
    const std::string valid = ValidUtf8(text, std::strlen(text));
    writer.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
}

void WriteCode(ActionJsonWriter& writer, uint32_t code) {
    char name[5];
    FourCCToString(code, name);
    WriteText(writer, name);
}

// Scales 0..1 to 0..255 and drops the fraction: 0.5 gives 127.5 and so 127, while 1.5 is held at
// 255 and -0.2 at 0. The clamp comes before the cast because converting a double outside int's
// range is undefined.
int ColorByte(float component) {
    if (!(component == component)) return 0; // NaN
    const double scaled = std::trunc(static_cast<double>(component) * 255.0);
    return static_cast<int>(std::clamp(scaled, 0.0, 255.0));
}

// An object of another class gives null here, which WriteValue then writes as a JSON null.
ActionSequence* LiveSequence(int64_t id) {
    return dynamic_cast<ActionSequence*>(ObjectTable::Instance().GetObject(id));
}

// Every path writes exactly one JSON value, since the caller has already written the "Value" key.
// A new kind that wrote nothing, or two values, would break the pairing of keys and values.
void WriteValue(const FieldDescriptor& field, const FieldValue& entry, ActionJsonWriter& writer,
                std::vector<int64_t>& path) {
    if (field.arrayCapacity > 0) { // element arrays have no written form
        writer.Null();
        return;
    }
    switch (field.kind) {
    case FieldKind::INTEGER:
        writer.Int(entry.value.i);
        break;
    case FieldKind::FLOAT:
        // A binding takes the place of the number: the float's own value does not appear in the
        // JSON.
        if (entry.boundVariable != 0) {
            writer.StartObject();
            writer.Key("Variable ID");
            writer.Uint64(entry.boundVariable);
            writer.Key("Variable Scope");
            writer.Uint64(entry.boundVariableOwner);
            writer.EndObject();
        } else if (std::isfinite(entry.value.f)) {
            writer.Double(static_cast<double>(entry.value.f));
        } else {
            writer.Null(); // JSON has no NaN or infinity
        }
        break;
    case FieldKind::STRING:
    case FieldKind::ASSET_REFERENCE:
    case FieldKind::AUTOCOMPLETE_STRING:
        if (entry.value.text)
            WriteText(writer, entry.value.text);
        else
            writer.Null();
        break;
    case FieldKind::COLOR:
        writer.StartArray();
        for (float component : entry.value.color)
            writer.Int(ColorByte(component));
        writer.EndArray();
        break;
    case FieldKind::STRINGLIST:
        if (field.options && field.optionCount > 0 && entry.value.i >= 0 &&
            static_cast<uint32_t>(entry.value.i) < field.optionCount && field.options[entry.value.i]) {
            // The option is written as its text, not its index, and ReadValue searches for that
            // text, so reordering the options does not change what a stored list means.
            WriteText(writer, field.options[entry.value.i]);
        } else {
            writer.Null(); // no options, or an index past them
        }
        break;
    case FieldKind::BOOLEAN:
        writer.Bool(entry.value.b != 0);
        break;
    case FieldKind::OBJECT_REFERENCE:
        // The id is signed in memory and unsigned in the JSON; ReadValue casts it back, so the
        // bits survive the round trip.
        writer.Uint64(static_cast<uint64_t>(entry.value.id));
        break;
    case FieldKind::ACTION_OBJECT: {
        ActionSequence* sequence = LiveSequence(entry.value.id);
        // The path holds only the lists that enclose this value. One found there contains itself
        // and is written as null, which ends the recursion; one used in two neighbouring fields is
        // written twice, as its id is popped after the first.
        const bool onPath = std::find(path.begin(), path.end(), entry.value.id) != path.end();
        // The path starts with the outermost list's id, so its size is the nesting level plus one.
        // Lists are therefore written down to kActionJsonMaxDepth levels below the outermost, the
        // same number ReadValue accepts; change the two tests together.
        if (!sequence || onPath || static_cast<int>(path.size()) > kActionJsonMaxDepth) {
            writer.Null();
            break;
        }
        // Holds the sequence for as long as its actions are being written.
        Handle<ActionSequence> keep(sequence);
        path.push_back(entry.value.id);
        const ActionFieldSet* set = sequence->ExportFields();
        // Copied out: writing a nested list may rebuild this sequence's cache.
        std::vector<const ActionClassInfo*> classes(set->classes, set->classes + set->count);
        std::vector<FieldValue*> fields(set->fields, set->fields + set->count);
        writer.StartArray();
        for (size_t i = 0; i < classes.size(); ++i)
            ActionToJson(classes[i], fields[i], writer, path);
        writer.EndArray();
        path.pop_back();
        break;
    }
    case FieldKind::LIST_REFERENCE:
        writer.StartObject();
        writer.Key("List Reference");
        writer.Uint64(static_cast<uint64_t>(entry.value.id));
        writer.Key("List Owner Object");
        writer.Uint64(entry.listOwner);
        writer.Key("List Scope");
        writer.Int(entry.listScope);
        writer.EndObject();
        break;
    default:
        writer.Null();
        break; // LABEL, COLOR (HSV), notes, separators
    }
}

// The first four characters of a string member as a code; 0 when there are fewer.
uint32_t CodeOf(const rapidjson::Value& object, const char* key) {
    auto it = object.FindMember(key);
    // The length is tested before four bytes are copied. A longer text counts by its first four
    // characters, so "ABCDE" reads as "ABCD".
    if (it == object.MemberEnd() || !it->value.IsString() || it->value.GetStringLength() < 4) return 0;
    char code[5] = {};
    std::memcpy(code, it->value.GetString(), 4);
    return StringToFourCC(code);
}

// Reads one JSON value into an entry that already holds the class's default. A refused value
// leaves that default in place, so a wrong type costs one field and not the action. Nested lists
// that are read are added to the vector, which the caller must keep until the entry has been
// imported.
void ReadValue(const FieldDescriptor& field, FieldValue& entry, const rapidjson::Value& value,
               std::vector<Handle<ActionSequence>>& nested, int32_t pool, int depth) {
    char name[5];
    FourCCToString(field.code, name);
    auto refuse = [&] { PL_LOG("Action list JSON: field '%s' has a value of the wrong type; skipped", name); };
    if (field.arrayCapacity > 0) return;
    switch (field.kind) {
    case FieldKind::INTEGER:
        // IsInt takes only whole numbers that fit 32 bits: 3.0 and 3000000000 are both refused.
        if (value.IsInt())
            entry.value.i = value.GetInt();
        else
            refuse();
        break;
    case FieldKind::FLOAT:
        if (value.IsObject()) {
            auto id = value.FindMember("Variable ID");
            auto scope = value.FindMember("Variable Scope");
            // Both members are checked before either is stored, so a binding is never left half
            // set.
            if (id != value.MemberEnd() && scope != value.MemberEnd() && id->value.IsUint64() &&
                scope->value.IsUint64()) {
                entry.boundVariable = id->value.GetUint64();
                entry.boundVariableOwner = scope->value.GetUint64();
            } else {
                refuse();
            }
        } else if (value.IsNumber()) {
            entry.value.f = static_cast<float>(value.GetDouble());
        } else {
            refuse();
        }
        break;
    case FieldKind::STRING:
    case FieldKind::ASSET_REFERENCE:
    case FieldKind::AUTOCOMPLETE_STRING:
        if (value.IsString())
            SetFieldText(entry, value.GetString());
        else
            refuse();
        break;
    case FieldKind::COLOR:
        if (!value.IsArray()) {
            refuse();
            break;
        }
        // Components past the fourth are ignored, and a missing or non-integer one keeps its
        // default. 300 is held at 255 and becomes 1.0; 51 becomes 0.2.
        for (rapidjson::SizeType i = 0; i < value.Size() && i < 4; ++i) {
            if (!value[i].IsInt64()) continue;
            const int64_t byte = std::clamp<int64_t>(value[i].GetInt64(), 0, 255);
            entry.value.color[i] = static_cast<float>(static_cast<double>(byte) / 255.0);
        }
        break;
    case FieldKind::STRINGLIST: {
        if (!value.IsString()) {
            refuse();
            break;
        }
        // A text that matches no option selects index 0 and logs nothing. The comparison ignores
        // case, and the first match wins.
        int32_t index = 0;
        for (uint32_t i = 0; field.options && i < field.optionCount; ++i) {
            if (field.options[i] && strcasecmp(field.options[i], value.GetString()) == 0) {
                index = static_cast<int32_t>(i);
                break;
            }
        }
        entry.value.i = index;
        break;
    }
    case FieldKind::BOOLEAN:
        if (value.IsBool())
            entry.value.b = value.GetBool() ? 1 : 0;
        else
            refuse();
        break;
    case FieldKind::OBJECT_REFERENCE:
        if (value.IsUint64())
            entry.value.id = static_cast<int64_t>(value.GetUint64());
        else
            refuse();
        break;
    case FieldKind::ACTION_OBJECT: {
        if (!value.IsArray()) {
            refuse();
            break;
        }
        // Bounds the recursion between ActionFromJson and ReadValue; only this field is dropped,
        // and its action is kept.
        if (depth >= kActionJsonMaxDepth) {
            PL_LOG("Action list JSON: action lists nested deeper than %d are not read", kActionJsonMaxDepth);
            break;
        }
        std::vector<const ActionClassInfo*> classes;
        std::vector<FieldValue*> fields;
        for (const rapidjson::Value& element : value.GetArray()) {
            const ActionClassInfo* info = nullptr;
            FieldValue* values = nullptr;
            // A skipped action adds to neither vector, which keeps classes[i] and fields[i]
            // describing the same action.
            if (!ActionFromJson(element, &info, &values, nested, pool, depth + 1)) continue;
            classes.push_back(info);
            fields.push_back(values);
        }
        // An empty array still makes a sequence, so the field then refers to an empty list.
        Handle<ActionSequence> sequence = NewObject<ActionSequence>(pool);
        ActionFieldSet set{static_cast<int32_t>(classes.size()), classes.data(), fields.data()};
        sequence->ImportFields(&set);
        // The values that ActionFromJson handed out belong to this code and are released only
        // after the import has read them. The descriptor is needed to free them, so it has to be
        // the one from the same index.
        for (size_t i = 0; i < fields.size(); ++i)
            FreeFieldValues(fields[i], classes[i]->descriptor);
        // The entry holds just an id, which keeps nothing alive; the handle added to the vector
        // does that until the enclosing list is imported.
        entry.value.id = sequence->GetId();
        nested.push_back(sequence);
        break;
    }
    case FieldKind::LIST_REFERENCE: {
        auto list = value.IsObject() ? value.FindMember("List Reference") : value.MemberEnd();
        auto owner = value.IsObject() ? value.FindMember("List Owner Object") : value.MemberEnd();
        auto scope = value.IsObject() ? value.FindMember("List Scope") : value.MemberEnd();
        if (!value.IsObject() || list == value.MemberEnd() || owner == value.MemberEnd() ||
            scope == value.MemberEnd() || !list->value.IsUint64() || !owner->value.IsUint64() ||
            !scope->value.IsInt()) {
            refuse();
            break;
        }
        entry.value.id = static_cast<int64_t>(list->value.GetUint64());
        entry.listOwner = owner->value.GetUint64();
        entry.listScope = scope->value.GetInt();
        break;
    }
    default:
        break; // no read form
    }
}

} // namespace

// Copies well-formed UTF-8 sequences as they are and puts U+FFFD in place of each byte that starts
// none. The bytes 41 C3 42 become 41 EF BF BD 42: C3 needs a continuation byte, 42 is not one, and
// 42 is then read afresh as a letter.
std::string ValidUtf8(const char* text, size_t size) {
    std::string out;
    out.reserve(size);
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < size) {
        const unsigned char c = s[i];
        // Stays 0 for a byte that cannot begin a sequence: a stray continuation byte, C0 or C1, or
        // F5 and above.
        size_t length = 0;
        // The smallest code that needs this many bytes; it exposes overlong forms, as E0 80 80
        // decodes to 0, below 0x800.
        uint32_t min = 0;
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            min = 0x10000;
        }
        // The size test comes before any continuation byte is read, so a sequence cut off at the
        // end of the text is not followed past it.
        bool valid = length > 0 && i + length <= size;
        // The mask strips the length bits from the first byte. For C3 A9 the length is 2 and the
        // mask 0x1F, leaving 3; the loop then adds six bits, (3 << 6) | 0x29 = 0xE9.
        uint32_t code = length ? (c & (0xFFu >> (length + 1))) : 0;
        for (size_t k = 1; valid && k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (s[i + k] & 0x3F);
        }
        // Besides overlong forms this turns away surrogates (ED A0 80 decodes to 0xD800) and codes
        // past Unicode's end (F4 90 80 80 decodes to 0x110000).
        valid = valid && code >= min && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (valid) {
            out.append(text + i, length);
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Steps over one byte only, so a valid character right after a broken start is not
            // lost.
            ++i;
        }
    }
    return out;
}

// Writes one action as an object, with values[i] belonging to descriptor->fields[i]. Without a
// descriptor or values the object is still complete, with an empty "Fields" array. The path is
// handed on unchanged; only WriteValue adds to it.
void ActionToJson(const ActionClassInfo* info, const FieldValue* values, ActionJsonWriter& writer,
                  std::vector<int64_t>& path) {
    const ClassDescriptor* descriptor = info ? info->descriptor : nullptr;
    writer.StartObject();
    writer.Key("Action");
    WriteText(writer, descriptor && descriptor->displayName ? descriptor->displayName : "");
    if (descriptor && descriptor->description && descriptor->description[0]) {
        writer.Key("Description");
        WriteText(writer, descriptor->description);
    }
    writer.Key("ActionID");
    WriteCode(writer, descriptor ? descriptor->classCode : 0);
    writer.Key("Fields");
    writer.StartArray();
    const int32_t count = descriptor ? descriptor->Count() : 0;
    for (int32_t i = 0; i < count && values; ++i) {
        const FieldDescriptor& field = descriptor->fields[i];
        writer.StartObject();
        writer.Key("FieldID");
        WriteCode(writer, field.code);
        if (field.label) {
            writer.Key("Name");
            WriteText(writer, field.label);
        }
        writer.Key("Type");
        WriteText(writer, GetFieldTypeName(field.kind));
        writer.Key("Value");
        WriteValue(field, values[i], writer, path);
        // The option texts are for whoever reads the JSON, such as the model that gets it as a
        // grammar; ActionFromJson takes only "FieldID" and "Value" from a field.
        if (field.kind == FieldKind::STRINGLIST && field.options && field.optionCount > 0 && field.arrayCapacity == 0) {
            writer.Key("Valid Values");
            writer.StartArray();
            for (uint32_t k = 0; k < field.optionCount; ++k)
                WriteText(writer, field.options[k] ? field.options[k] : "");
            writer.EndArray();
        }
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
}

Handle<StringObject> ActionListToJson(const Handle<ActionSequence>& sequence, int32_t pool) {
    if (!sequence.IsValid()) return {};
    rapidjson::StringBuffer buffer;
    ActionJsonWriter writer(buffer);
    // Seeded with the outermost list's own id, so a nested field that refers back to it is written
    // as null.
    std::vector<int64_t> path{sequence.GetId()};
    writer.StartObject();
    writer.Key("Actions");
    writer.StartArray();
    const ActionFieldSet* set = sequence->ExportFields();
    // Copied for the same reason as in WriteValue: writing a nested list may change what the set
    // points to.
    std::vector<const ActionClassInfo*> classes(set->classes, set->classes + set->count);
    std::vector<FieldValue*> fields(set->fields, set->fields + set->count);
    for (size_t i = 0; i < classes.size(); ++i)
        ActionToJson(classes[i], fields[i], writer, path);
    writer.EndArray();
    writer.EndObject();
    Handle<StringObject> text = StringObject::Create(pool, "");
    text->SetRange(buffer.GetString(), 0, buffer.GetSize());
    return text;
}

// Builds the field values of one action without keeping the action. On true the caller owns the
// values and must free them with the returned class's descriptor; on false the outputs are
// untouched and there is nothing to free.
bool ActionFromJson(const rapidjson::Value& object, const ActionClassInfo** outInfo, FieldValue** outValues,
                    std::vector<Handle<ActionSequence>>& nested, int32_t pool, int depth) {
    if (!object.IsObject()) {
        PL_LOG("Action list JSON: an action that is not an object is skipped");
        return false;
    }
    const uint32_t code = CodeOf(object, "ActionID");
    Object* created = code ? CreateObject(code, pool) : nullptr;
    // A code may name a class that is no action; the cast then gives null and the element is
    // skipped. The handle below takes the created object, not the cast result, so such an object
    // is released as well.
    Action* action = dynamic_cast<Action*>(created);
    Handle<Object> keep(created); // the temporary action goes at the end
    const ActionClassInfo* info = action ? action->GetActionClassInfo() : nullptr;
    if (!info || !info->descriptor) {
        PL_LOG("Action list JSON: an action whose \"ActionID\" names no action class is skipped");
        return false;
    }
    // Starts from the new action's own values, so a field the JSON leaves out keeps its default.
    FieldValue* values = action->GetFields(true);
    const ClassDescriptor* descriptor = info->descriptor;
    auto fields = object.FindMember("Fields");
    if (fields != object.MemberEnd() && fields->value.IsArray() && values) {
        for (const rapidjson::Value& element : fields->value.GetArray()) {
            if (!element.IsObject()) continue;
            // Fields are matched by code, so their order in the JSON does not matter, and a
            // repeated "FieldID" is read over the earlier one.
            const int32_t index = FindFieldIndex(descriptor, CodeOf(element, "FieldID"));
            if (index < 0 || index >= descriptor->Count()) {
                PL_LOG("Action list JSON: a field the class does not have is skipped");
                continue;
            }
            auto value = element.FindMember("Value");
            // WriteValue uses null for whatever it cannot express, so null means "keep the
            // default" and is not logged as a wrong type.
            if (value == element.MemberEnd() || value->value.IsNull()) continue;
            ReadValue(descriptor->fields[index], values[index], value->value, nested, pool, depth);
        }
    } else if (fields == object.MemberEnd() || !fields->value.IsArray()) {
        PL_LOG("Action list JSON: an action without a \"Fields\" array keeps its defaults");
    }
    *outInfo = info;
    *outValues = values;
    return true;
}

// An empty handle means that the text could not be used at all; an empty "Actions" array gives a
// valid, empty sequence. Without a target a new sequence is made, which lets a caller such as
// PlaceActions try a text before it creates anything in the scene.
Handle<ActionSequence> ActionListFromJson(const Handle<StringObject>& json, const Handle<ActionSequence>& sequence,
                                          int32_t pool) {
    if (!json.IsValid()) return {};
    rapidjson::Document document;
    const rapidjson::ParseResult parsed = ParseBoundedJson(json->Str(), document);
    if (parsed.IsError()) {
        PL_LOG("Action list JSON: the text is not JSON, or nests deeper than %d (offset %zu)", kJsonMaxDepth,
               parsed.Offset());
        return {};
    }
    const rapidjson::Value* list = nullptr;
    // A bare array is accepted as well as an object with an "Actions" member.
    if (document.IsArray()) {
        list = &document;
    } else if (document.IsObject()) {
        auto actions = document.FindMember("Actions");
        if (actions != document.MemberEnd() && actions->value.IsArray()) list = &actions->value;
    }
    if (!list) {
        PL_LOG("Action list JSON: no \"Actions\" array; nothing is read");
        return {};
    }
    // The values refer to nested lists by id alone, so these handles must last until ImportFields
    // below has run.
    std::vector<Handle<ActionSequence>> nested;
    std::vector<const ActionClassInfo*> classes;
    std::vector<FieldValue*> fields;
    for (const rapidjson::Value& element : list->GetArray()) {
        const ActionClassInfo* info = nullptr;
        FieldValue* values = nullptr;
        if (!ActionFromJson(element, &info, &values, nested, pool, 0)) continue;
        classes.push_back(info);
        fields.push_back(values);
    }
    // The target is first touched here, after the refusals above, so unusable text leaves a given
    // sequence as it was.
    Handle<ActionSequence> target = sequence.IsValid() ? sequence : NewObject<ActionSequence>(pool);
    ActionFieldSet set{static_cast<int32_t>(classes.size()), classes.data(), fields.data()};
    target->ImportFields(&set);
    for (size_t i = 0; i < fields.size(); ++i)
        FreeFieldValues(fields[i], classes[i]->descriptor);
    return target;
}

} // namespace PL

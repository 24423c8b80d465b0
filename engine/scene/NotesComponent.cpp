/*
 * Moves one piece of text between the inspector's field values, a string object and the archive.
 * SetFields and Read both store through SetText, while WriteFields and Write only read the string.
 */
#include "engine/scene/NotesComponent.h"

#include <string>

#include "engine/core/Archive.h"
#include "engine/scene/ComponentChunks.h"

namespace PL {

namespace {

// No label: the inspector edits it as a note, not in the field table.
const FieldDescriptor kFields[] = {MakeField(FourCC("NOTE"), nullptr, FieldKind::NOTE_TEXT)};
const ClassDescriptor kDescriptor = {NotesComponent::kTypeCode, "Notes", nullptr, 1, kFields};

} // namespace

const ClassDescriptor* NotesComponent::GetClassDescriptor() { return &kDescriptor; }

void NotesComponent::WriteFields(FieldValue* values) {
    if (values) SetFieldText(values[0], text.IsValid() ? text->CStr() : "");
}

bool NotesComponent::SetFields(const FieldValue* values) {
    if (!FieldValuesMatch(&kDescriptor, values)) return false;
    const char* value = values[0].value.text;
    if (value && *value) SetText(value);
    // True means the values matched the descriptor, even if an empty text was skipped.
    return true;
}

void NotesComponent::SetText(const char* value) {
    if (!value) return;
    // An existing string object is changed in place, so the handle stays the same. An empty string
    // gets through here; SetFields and Read filter it beforehand.
    if (text.IsValid()) text->Set(value);
    else text = StringObject::Create(GetPool(), value);
}

int32_t NotesComponent::Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const {
    // Tested before the group chunk is written, so an export doesn't get even an empty group.
    if (exportFlag) return -1;
    const int32_t chunk = WriteGroupChunk(archive, kTypeCode, parentChunk);
    // Without a string object the group has no text child, and Read then leaves the text alone.
    if (chunk >= 0 && text.IsValid()) WriteStringChunk(archive, kTextTag, text, chunk);
    return chunk;
}

void NotesComponent::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    const int32_t child = archive->FindChild(kTextTag, chunk);
    if (child < 0 || archive->GetChunkSize(child) == 0) return;
    SetText(std::string(archive->GetChunkText(child)).c_str());
}

} // namespace PL

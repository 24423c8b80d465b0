/*
 * Keeps a tag in two forms: the trimmed text for display and a trimmed, lower-cased copy for
 * matching. SetTag makes both, and field edits and archive reads go through it. Only the display
 * form is written to the archive; the other is derived again on reading.
 */
#include "engine/scene/TagComponent.h"

#include <cstring>

#include "engine/core/Archive.h"
#include "engine/scene/ComponentChunks.h"

namespace PL {

namespace {

constexpr uint32_t kNameField = FourCC("TAGS");
const FieldDescriptor kFields[] = {MakeField(kNameField, "Tag Name", FieldKind::STRING)};
const ClassDescriptor kDescriptor = {TagComponent::kTypeCode, "Tag", nullptr, 1, kFields};

} // namespace

void NormalizeTagName(const Handle<StringObject>& text) {
    if (!text.IsValid()) return;
    text->Trim();
    text->ToLower();
}

const ClassDescriptor* TagComponent::GetClassDescriptor() { return &kDescriptor; }

void TagComponent::WriteFields(FieldValue* values) {
    if (values) SetFieldText(values[0], tag.IsValid() ? tag->CStr() : "");
}

bool TagComponent::SetFields(const FieldValue* values) {
    if (!FieldValuesMatch(&kDescriptor, values)) return false;
    const char* text = values[0].value.text;
    if (text && *text) SetTag(text);
    return true;
}

void TagComponent::SetTag(const char* text) {
    if (!text) return;
    // The raw text is compared with the stored trimmed one: "Foe" after "Foe" returns here, while
    // " Foe " rebuilds both strings to equal content.
    if (tag.IsValid() && tag->Equals(text)) return;
    tag = StringObject::Create(GetPool(), text);
    tag->Trim();
    normalizedTag = StringObject::Create(GetPool(), text);
    NormalizeTagName(normalizedTag);
}

bool TagComponent::MatchesTag(const Handle<StringObject>& normalized) const {
    return normalized.IsValid() && MatchesTag(normalized->CStr());
}

bool TagComponent::MatchesTag(const char* normalized) const {
    // The argument is not normalized here: with " Boss " set, "boss" matches and "Boss" does not.
    return tag.IsValid() && normalizedTag.IsValid() && normalized && normalizedTag->Equals(normalized);
}

int32_t TagComponent::Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t) const {
    const int32_t chunk = WriteGroupChunk(archive, kTypeCode, parentChunk);
    if (chunk >= 0 && tag.IsValid()) WriteStringChunk(archive, kTextTag, tag, chunk);
    return chunk;
}

void TagComponent::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    const int32_t text = archive->FindChild(kTextTag, chunk);
    // A missing or empty chunk keeps the current tag.
    if (text < 0 || archive->GetChunkSize(text) == 0) return;
    SetTag(std::string(archive->GetChunkText(text)).c_str());
}

} // namespace PL

#pragma once
#include <cstdint>

#include "engine/core/FourCC.h"
#include "engine/core/StringObject.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Trims blanks at both ends, then lower-cases A-Z, in place.
void NormalizeTagName(const Handle<StringObject>& text);

// "Tag": a name by which actions address a group of objects. Matching
// ignores case (A-Z only) and surrounding blanks.
class TagComponent : public ComponentOf<TagComponent> {
public:
    static constexpr uint32_t kTypeCode = FourCC("TAGS");
    static constexpr uint32_t kTextTag = FourCC("TGST");

    static const ClassDescriptor* GetClassDescriptor();

    // An empty or missing name keeps the tag.
    bool SetFields(const FieldValue* values) override;
    int32_t Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;

    // The same text again keeps the string objects.
    void SetTag(const char* text);
    // `normalized` must already be normalized; an unset tag matches nothing.
    bool MatchesTag(const Handle<StringObject>& normalized) const;
    bool MatchesTag(const char* normalized) const;

    Handle<StringObject> tag;
    Handle<StringObject> normalizedTag;

protected:
    void WriteFields(FieldValue* values) override;
};

} // namespace PL

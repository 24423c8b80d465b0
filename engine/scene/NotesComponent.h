#pragma once
#include <cstdint>

#include "engine/core/FourCC.h"
#include "engine/core/StringObject.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// "Notes": the author's free text on an object. Editor only: never exported.
class NotesComponent : public ComponentOf<NotesComponent> {
public:
    static constexpr uint32_t kTypeCode = FourCC("NTSC");
    static constexpr uint32_t kTextTag = FourCC("NTID");

    static const ClassDescriptor* GetClassDescriptor();

    // An empty or missing text keeps the note.
    bool SetFields(const FieldValue* values) override;
    int32_t Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;

    void SetText(const char* value);

    Handle<StringObject> text;

protected:
    void WriteFields(FieldValue* values) override;
};

} // namespace PL

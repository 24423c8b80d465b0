#pragma once
#include <cstdint>
#include <vector>

#include "engine/actions/ActionSequence.h"
#include "engine/core/FourCC.h"
#include "engine/core/StringObject.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// The "Action Library" component: named sequences that triggers, frame
// events and dialog flows run by name. No processor.
class ActionLibraryComponent : public ComponentOf<ActionLibraryComponent> {
public:
    static constexpr uint32_t kTypeCode = FourCC("ACTL");
    static constexpr uint32_t kEntryTag = FourCC("ALNI");
    // The capacity of the two reflected arrays.
    static constexpr int32_t kMaxEntries = 256;

    static ActionLibraryComponent* Factory(int32_t pool);
    static const ClassDescriptor* GetClassDescriptor();

    // The inspector's edit of the rows; nothing unless a row array is
    // flagged changed.
    bool SetFields(const FieldValue* values) override;
    int32_t Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const override;
    // At most kMaxEntries entries; the rest are skipped and logged.
    void Read(const Handle<Archive>& archive, int32_t chunk) override;

    // First entry whose name equals the name, ASCII case ignored; empty
    // when none does.
    Handle<ActionSequence> FindSequence(const char* name) const;
    // -1 for a null name or when no entry matches.
    int32_t FindSequenceIndex(const char* name) const;
    int32_t GetEntryCount() const { return static_cast<int32_t>(names.size()); }
    // Appends an entry with a new empty sequence, which it returns; empty
    // when the library is full.
    Handle<ActionSequence> AddEntry(const char* name);

    std::vector<Handle<StringObject>> names;
    std::vector<Handle<ActionSequence>> sequences;

protected:
    void WriteFields(FieldValue* values) override;
};

} // namespace PL

/*
 * Holds two action sequences and a region reference for one object, and carries them between three
 * places: the live handles, the editor's field values and the archive. Init creates the handles
 * first, because field export, saving and loading work on them. Saving nests the sequences in a
 * chunk of their own beside the region; loading uses the region chunk to tell that layout from the
 * older one.
 */
#include "engine/actions/DraggableComponent.h"

#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/actions/ComponentSequences.h"

namespace PL {

namespace {

constexpr uint32_t kRegionTag = FourCC("DRCR");
constexpr uint32_t kSequencesTag = FourCC("DRAI");

// The row order is a contract: Init, WriteFields and ReadField address these rows as 0, 1 and 2,
// so a row that moves must move there too.
const FieldDescriptor kFields[] = {
    {FourCC("DRSA"), "Action when drag starts", FieldKind::ACTION_OBJECT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f,
     0.0f},
    {FourCC("DRSE"), "Action when drag ends", FieldKind::ACTION_OBJECT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f,
     0.0f},
    {kRegionTag, "Keep within region", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};

const ClassDescriptor kDescriptor = {DraggableComponent::kTypeCode, "Draggable", nullptr,
                                     static_cast<int64_t>(sizeof(kFields) / sizeof(kFields[0])), kFields};

} // namespace

const ClassDescriptor* DraggableComponent::GetClassDescriptor() { return &kDescriptor; }

DraggableComponent* DraggableComponent::Factory(int32_t pool) {
    return static_cast<DraggableComponent*>(CreateByIdiom<DraggableComponent>(pool));
}

// The handles are made before WriteFields copies their ids into the field values; in the other
// order the fields would not show the new objects.
void DraggableComponent::Init() {
    const int32_t pool = GetPool();
    dragStart = CreateComponentSequence(pool);
    dragEnd = CreateComponentSequence(pool);
    region = GameObjectReference::Create(GameObjectReference::kNone, pool);
    GameComponent::Init();
    if (m_fields) m_fields[2].objectReferenceMode = 2;
    WriteFields(m_fields);
}

void DraggableComponent::WriteFields(FieldValue* values) {
    if (!values) return;
    values[0].value.id = dragStart.GetId();
    values[1].value.id = dragEnd.GetId();
    values[2].value.id = GameObjectReference::GetTargetId(region, GetPool());
}

// Takes back the region alone. The ids in rows 0 and 1 are ignored, so the component keeps the
// sequences made in Init.
void DraggableComponent::ReadField(int32_t index, const FieldValue& value) {
    if (index == 2) GameObjectReference::SetTargetId(region, value.value.id);
}

int32_t DraggableComponent::Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const {
    const int32_t chunk = WriteMarkerChunk(archive, kTypeCode, parentChunk);
    if (chunk < 0) return -1;
    WriteReferenceChunk(archive, kRegionTag, chunk, region);
    // The start sequence goes in before the end sequence, because Read picks them by position: 0
    // is the start, 1 the end.
    const int32_t sequences = WriteMarkerChunk(archive, kSequencesTag, chunk);
    const bool exporting = exportFlag != 0;
    if (sequences >= 0) {
        if (dragStart.IsValid()) dragStart->Write(archive, sequences, exporting);
        if (dragEnd.IsValid()) dragEnd->Write(archive, sequences, exporting);
    }
    return chunk;
}

void DraggableComponent::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    // The region child marks the current form; without it (a 'DRAI' alone
    // included) the chunk is the older form and holds the sequences itself.
    int32_t holder = chunk;
    if (archive->FindChild(kRegionTag, chunk) >= 0) {
        uint64_t value = 0;
        // A region that cannot be read becomes 0, so a target set before loading does not survive.
        if (!ReadReferenceChunk(archive, kRegionTag, chunk, &value)) value = 0;
        if (region.IsValid()) region->SetValue(value);
        holder = archive->FindChild(kSequencesTag, chunk);
    }
    ReadSequenceFromChild(archive, holder, 0, dragStart);
    ReadSequenceFromChild(archive, holder, 1, dragEnd);
}

} // namespace PL

/*
 * Holds a gesture type with the sequences it runs, and carries them through the field array and
 * the archive. The actions sequence serves all the types, a drag using it as its Dragging Action,
 * while dragStart and dragEnd are for drags alone. The field array gives out sequences by id but
 * takes back only the type; sequence contents come in through Read.
 */
#include "engine/actions/ClickableComponent.h"

#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/actions/ComponentSequences.h"

namespace PL {

namespace {

// Indexed by the Type enum, so the order must follow it: 6 is Drag.
const char* const kTypeNames[] = {"Click", "Double Click", "Button Down", "Button Up", "Hover On", "Hover Off", "Drag"};
const int32_t kGestureTypes[] = {0, 1, 2, 3, 4, 5};
const int32_t kDragType[] = {6};

constexpr uint32_t kTypeField = FourCC("CLTP");
constexpr uint32_t kDragStartTag = FourCC("DRGS");
constexpr uint32_t kDragEndTag = FourCC("DRGE");

// WriteFields fills values by position, so the entries must keep this order. The counts 7, 6 and 1
// are the lengths of the arrays named before them and must change with those.
const FieldDescriptor kFields[] = {
    {kTypeField, "Type", FieldKind::STRINGLIST, kTypeNames, 7, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("CLAT"), "Actions", FieldKind::ACTION_OBJECT, nullptr, 0, kTypeField, kGestureTypes, 6, 0, 0.0f, 0.0f,
     0.0f},
    {FourCC("CLDS"), "Drag Start Action", FieldKind::ACTION_OBJECT, nullptr, 0, kTypeField, kDragType, 1, 0, 0.0f,
     0.0f, 0.0f},
    {FourCC("CLDI"), "Dragging Action", FieldKind::ACTION_OBJECT, nullptr, 0, kTypeField, kDragType, 1, 0, 0.0f,
     0.0f, 0.0f},
    {FourCC("CLDE"), "Drag End Action", FieldKind::ACTION_OBJECT, nullptr, 0, kTypeField, kDragType, 1, 0, 0.0f,
     0.0f, 0.0f},
};

const ClassDescriptor kDescriptor = {ClickableComponent::kTypeCode, "Clickable", nullptr,
                                     static_cast<int64_t>(sizeof(kFields) / sizeof(kFields[0])), kFields};

} // namespace

const ClassDescriptor* ClickableComponent::GetClassDescriptor() { return &kDescriptor; }

ClickableComponent* ClickableComponent::Factory(int32_t pool) {
    return static_cast<ClickableComponent*>(CreateByIdiom<ClickableComponent>(pool));
}

void ClickableComponent::Init() {
    const int32_t pool = GetPool();
    actions = CreateComponentSequence(pool);
    dragStart = CreateComponentSequence(pool);
    dragEnd = CreateComponentSequence(pool);
    type = kClick;
    GameComponent::Init();
    // Comes last because it copies the type and the sequence ids set above.
    WriteFields(m_fields);
}

void ClickableComponent::WriteFields(FieldValue* values) {
    if (!values) return;
    values[0].value.i = type;
    values[1].value.id = actions.GetId();
    values[2].value.id = dragStart.GetId();
    // Actions and Dragging Action are two entries for one sequence, so both carry the same id.
    values[3].value.id = actions.GetId();
    values[4].value.id = dragEnd.GetId();
}

bool ClickableComponent::SetFields(const FieldValue* values) {
    if (!values) return false;
    for (int32_t i = 0; i < kDescriptor.Count(); ++i) {
        // Matched by code, not position; the first entry with the code wins and the rest are not
        // looked at.
        if (values[i].code != kTypeField) continue;
        type = values[i].value.i;
        return true;
    }
    return false;
}

int32_t ClickableComponent::Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const {
    if (!archive.IsValid()) return -1;
    const int32_t chunk = archive->AddChunk(kTypeCode, parentChunk, &type, sizeof(type), true);
    if (chunk < 0) return -1;
    const bool exporting = exportFlag != 0;
    // Written directly under the chunk, while the drag sequences each get a marker chunk: three
    // children with the same sequence tag could not be told apart by FindChild.
    if (actions.IsValid()) actions->Write(archive, chunk, exporting);
    WriteWrappedSequence(archive, kDragStartTag, chunk, dragStart, exporting);
    WriteWrappedSequence(archive, kDragEndTag, chunk, dragEnd, exporting);
    return chunk;
}

void ClickableComponent::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    // The type is taken only when the chunk has it; else the type stays.
    int32_t stored = 0;
    if (archive->ReadChunkValue(chunk, &stored)) type = stored;
    const int32_t sequence = archive->FindChild(ActionSequence::kChunkTag, chunk);
    if (sequence >= 0 && actions.IsValid()) actions->Read(archive, sequence);
    // A missing marker needs no test here, since ReadSequenceFromChild refuses a negative chunk.
    // Child 0 is the wrapped sequence.
    ReadSequenceFromChild(archive, archive->FindChild(kDragStartTag, chunk), 0, dragStart);
    ReadSequenceFromChild(archive, archive->FindChild(kDragEndTag, chunk), 0, dragEnd);
}

} // namespace PL

#include "engine/actions/ComponentSequences.h"

#include "engine/actions/ActionMonitor.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/scene/GameObject.h"

namespace PL {

Handle<ActionSequence> CreateComponentSequence(int32_t pool) { return NewObject<ActionSequence>(pool); }

int32_t WriteMarkerChunk(const Handle<Archive>& archive, uint32_t tag, int32_t parent) {
    if (!archive.IsValid()) return -1;
    const uint8_t zero = 0;
    return archive->AddChunk(tag, parent, &zero, 1, true);
}

int32_t WriteWrappedSequence(const Handle<Archive>& archive, uint32_t tag, int32_t parent,
                             const Handle<ActionSequence>& sequence, bool exportFlag) {
    const int32_t chunk = WriteMarkerChunk(archive, tag, parent);
    if (chunk >= 0 && sequence.IsValid()) sequence->Write(archive, chunk, exportFlag);
    return chunk;
}

bool ReadSequenceFromChild(const Handle<Archive>& archive, int32_t chunk, int32_t n,
                           const Handle<ActionSequence>& sequence) {
    if (!archive.IsValid() || chunk < 0 || !sequence.IsValid()) return false;
    const int32_t child = archive->GetChild(chunk, n);
    if (child < 0) return false;
    sequence->Read(archive, child);
    return true;
}

void WriteReferenceChunk(const Handle<Archive>& archive, uint32_t tag, int32_t parent,
                         const Handle<GameObjectReference>& reference) {
    if (!archive.IsValid()) return;
    const uint64_t value = reference.IsValid() ? reference->GetValue() : 0;
    archive->AddChunk(tag, parent, &value, sizeof(value), true);
}

bool ReadReferenceChunk(const Handle<Archive>& archive, uint32_t tag, int32_t parent, uint64_t* value) {
    if (!archive.IsValid() || parent < 0) return false;
    return archive->ReadChunkValue(archive->FindChild(tag, parent), value);
}

void ReadReferenceInto(const Handle<Archive>& archive, uint32_t tag, int32_t parent,
                       Handle<GameObjectReference>& reference, int32_t pool) {
    uint64_t value = 0;
    if (!ReadReferenceChunk(archive, tag, parent, &value)) value = 0;
    if (!reference.IsValid()) reference = GameObjectReference::Create(value, pool);
    else reference->SetValue(value);
}

void WriteValueFieldChunk(const Handle<Archive>& archive, uint32_t tag, int32_t parent, const ValueField& field) {
    if (!archive.IsValid()) return;
    uint8_t packed[ValueField::kPackedSize];
    field.Pack(packed);
    archive->AddChunk(tag, parent, packed, sizeof packed, true);
}

bool ReadValueFieldChunk(const Handle<Archive>& archive, uint32_t tag, int32_t parent, ValueField& field,
                         int32_t pool) {
    if (!archive.IsValid() || parent < 0) return false;
    uint8_t packed[ValueField::kPackedSize];
    if (!archive->ReadChunkFixed(archive->FindChild(tag, parent), packed, sizeof packed)) return false;
    field.Unpack(packed, sizeof packed, pool);
    return true;
}

const char* DescribedName(const Handle<GameObject>& object) {
    if (!object.IsValid()) return "???";
    const Handle<StringObject>& name = object->GetName();
    return name.IsValid() ? name->CStr() : "";
}

void RunSequenceFor(const Handle<ActionSequence>& sequence, const Handle<GameObject>& object, int32_t pool) {
    if (!sequence.IsValid()) return;
    Handle<AppRoot> root = GetAppRoot(pool);
    if (!root.IsValid() || !root->actionMonitor.IsValid()) return;
    Handle<ActionMonitor> monitor = root->actionMonitor;
    monitor->Run(sequence, object);
}

} // namespace PL

/*
 * Holds what keyboard navigation needs from an object: two action sequences and six neighbour ids.
 * The neighbours exist in two forms, as unique ids in the component and its chunks, and as object
 * ids in the field values. WriteFields and SetFields convert between them, while Write and Read
 * store the unique ids unchanged. The neighbour enum, the tag array and the tail of the field
 * table share one order, so a new neighbour has to be added at the same place in each.
 */
#include "engine/actions/FocusableComponent.h"

#include "engine/core/Archive.h"
#include "engine/scene/ComponentChunks.h"
#include "engine/actions/ComponentSequences.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace PL {

namespace {

constexpr uint32_t kAcquiredTag = FourCC("FACQ");
constexpr uint32_t kLostTag = FourCC("FLST");
// Chunk tags of the neighbours, in the order of the Neighbour enum (which
// is also the order of the field table and of the chunks).
constexpr uint32_t kNeighbourTags[] = {FourCC("NFOC"), FourCC("PFOC"), FourCC("UFOC"),
                                       FourCC("DFOC"), FourCC("LFOC"), FourCC("RFOC")};

const FieldDescriptor kFields[] = {
    MakeField(kAcquiredTag, "Focus Acquired Action", FieldKind::ACTION_OBJECT),
    MakeField(kLostTag, "Focus Lost Action", FieldKind::ACTION_OBJECT),
    MakeField(FourCC("NFOC"), "Next Object", FieldKind::OBJECT_REFERENCE),
    MakeField(FourCC("PFOC"), "Previous Object", FieldKind::OBJECT_REFERENCE),
    MakeField(FourCC("UFOC"), "Object Up", FieldKind::OBJECT_REFERENCE),
    MakeField(FourCC("DFOC"), "Object Down", FieldKind::OBJECT_REFERENCE),
    MakeField(FourCC("LFOC"), "Object Left", FieldKind::OBJECT_REFERENCE),
    MakeField(FourCC("RFOC"), "Object Right", FieldKind::OBJECT_REFERENCE),
};
const ClassDescriptor kDescriptor = {FocusableComponent::kTypeCode, "Focusable", nullptr,
                                     static_cast<int64_t>(sizeof(kFields) / sizeof(kFields[0])), kFields};
// The two sequences take entries 0 and 1, so neighbour i sits at entry 2 + i; kUp, which is 2, is
// entry 4, "Object Up".
constexpr int32_t kFirstNeighbourField = 2;

} // namespace

const ClassDescriptor* FocusableComponent::GetClassDescriptor() { return &kDescriptor; }

void FocusableComponent::Init() {
    const int32_t pool = GetPool();
    focusAcquired = CreateComponentSequence(pool);
    focusLost = CreateComponentSequence(pool);
    // The array is declared without an initialiser, so it is cleared here before WriteFields reads
    // it.
    for (uint64_t& id : neighbours) id = 0;
    GameComponent::Init();
    if (m_fields) {
        for (int32_t i = 0; i < kNeighbourCount; ++i) m_fields[kFirstNeighbourField + i].objectReferenceMode = 2;
    }
    WriteFields(m_fields);
}

// A neighbour that is 0 or not found in the current scene is given as -1. The stored id is left as
// it is, so the neighbour shows again once its object can be found.
void FocusableComponent::WriteFields(FieldValue* values) {
    if (!values) return;
    values[0].value.id = focusAcquired.GetId();
    values[1].value.id = focusLost.GetId();
    const Handle<Scene> scene = GetCurrentScene(GetPool());
    for (int32_t i = 0; i < kNeighbourCount; ++i) {
        const Handle<GameObject> object =
            scene.IsValid() && neighbours[i] != 0 ? scene->FindObjectById(neighbours[i]) : Handle<GameObject>();
        values[kFirstNeighbourField + i].value.id = object.IsValid() ? object.GetId() : -1;
    }
}

bool FocusableComponent::SetFields(const FieldValue* values) {
    // An array that does not match is refused before any neighbour changes. Entries 0 and 1 are
    // not read: the sequences stay the component's own.
    if (!FieldValuesMatch(&kDescriptor, values)) return false;
    for (int32_t i = 0; i < kNeighbourCount; ++i) {
        // Only a live game object gives a unique id: an action sequence's
        // object id would otherwise be taken for one.
        auto* object = dynamic_cast<GameObject*>(
            ObjectTable::Instance().GetObject(values[kFirstNeighbourField + i].value.id));
        neighbours[i] = object ? object->GetUniqueId() : 0;
    }
    return true;
}

int32_t FocusableComponent::Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const {
    const int32_t chunk = WriteGroupChunk(archive, kTypeCode, parentChunk);
    // Without a group chunk there is no parent for the children, so nothing more is written and
    // the caller gets -1.
    if (chunk < 0) return -1;
    for (int32_t i = 0; i < kNeighbourCount; ++i)
        archive->AddChunk(kNeighbourTags[i], chunk, &neighbours[i], sizeof(uint64_t), true);
    WriteWrappedSequence(archive, kAcquiredTag, chunk, focusAcquired, exportFlag != 0);
    WriteWrappedSequence(archive, kLostTag, chunk, focusLost, exportFlag != 0);
    return chunk;
}

// Children are looked up by tag, so their order in the archive does not matter here. An invalid
// archive or a negative chunk leaves the component as it was.
void FocusableComponent::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    for (int32_t i = 0; i < kNeighbourCount; ++i) {
        uint64_t id = 0;
        // A neighbour that cannot be read becomes 0, so reading into a component already in use
        // does not keep an old link.
        if (!archive->ReadChunkValue(archive->FindChild(kNeighbourTags[i], chunk), &id)) id = 0;
        neighbours[i] = id;
    }
    ReadSequenceFromChild(archive, archive->FindChild(kAcquiredTag, chunk), 0, focusAcquired);
    ReadSequenceFromChild(archive, archive->FindChild(kLostTag, chunk), 0, focusLost);
}

} // namespace PL

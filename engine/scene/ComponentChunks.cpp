/*
 * Moves component settings in and out of archive chunks. The writers append a child under a given
 * parent index, and the readers look a child up by tag under that parent and fall back when it is
 * absent. A component needs its group chunk first, because the index returned for it is the parent
 * its children are written under.
 */
#include "engine/scene/ComponentChunks.h"

namespace PL {

int32_t WriteGroupChunk(const Handle<Archive>& archive, uint32_t tag, int32_t parent) {
    // The value, byte and number writers use the archive without this test, so they need a valid
    // one.
    if (!archive.IsValid()) return -1;
    const uint8_t zero = 0;
    return archive->AddChunk(tag, parent, &zero, 1, true);
}

void WriteValueChunk(const Handle<Archive>& archive, uint32_t tag, const ValueField& field, int32_t parent) {
    uint8_t packed[ValueField::kPackedSize];
    field.Pack(packed);
    archive->AddChunk(tag, parent, packed, sizeof(packed), true);
}

void WriteByteChunk(const Handle<Archive>& archive, uint32_t tag, uint8_t value, int32_t parent) {
    archive->AddChunk(tag, parent, &value, 1, true);
}

void WriteInt32Chunk(const Handle<Archive>& archive, uint32_t tag, int32_t value, int32_t parent) {
    archive->AddChunk(tag, parent, &value, sizeof(value), true);
}

void ReadValueChunk(const Handle<Archive>& archive, int32_t parent, uint32_t tag, ValueField& field, int32_t pool) {
    const int32_t child = archive->FindChild(tag, parent);
    if (child < 0) {
        // Unpacking no bytes resets the field, so a value held before the read does not outlive a
        // missing child.
        field.Unpack(nullptr, 0, pool);
        return;
    }
    field.Unpack(archive->GetChunkData(child), static_cast<size_t>(archive->GetChunkSize(child)), pool);
}

uint8_t ReadByteChunk(const Handle<Archive>& archive, int32_t parent, uint32_t tag, uint8_t fallback) {
    uint8_t value = fallback;
    const int32_t child = archive->FindChild(tag, parent);
    return child >= 0 && archive->ReadChunkValue(child, &value) ? value : fallback;
}

int32_t ReadInt32Chunk(const Handle<Archive>& archive, int32_t parent, uint32_t tag, int32_t fallback) {
    int32_t value = fallback;
    const int32_t child = archive->FindChild(tag, parent);
    return child >= 0 && archive->ReadChunkValue(child, &value) ? value : fallback;
}

} // namespace PL

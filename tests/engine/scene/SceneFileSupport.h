#pragma once
// Scene-file fixtures: a chunk-by-chunk builder that does not go through
// Scene::Write (the chunk dump is in support/ArchiveDump.h).
#include "TestPaths.h"
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/ArchiveDump.h"
#include "support/TempDir.h"
#include "engine/core/Archive.h"
#include "engine/core/FourCC.h"
#include "engine/core/StorageInterface.h"

namespace PL {

inline std::string SceneFixturePath(const std::string& name) {
    return std::string(PL_SOURCE_DIR) + "/tests/engine/scene/fixtures/" + name;
}

// Reads an image into a fresh archive; false when the reader refuses it.
inline bool ReadImage(Archive& archive, const std::vector<uint8_t>& bytes) {
    uint8_t* copy = new uint8_t[bytes.size() ? bytes.size() : 1];
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    return archive.Read(copy, bytes.size());
}

inline std::vector<uint8_t> ImageOf(const Archive& archive) {
    uint64_t length = 0;
    uint8_t* image = archive.Write(&length);
    std::vector<uint8_t> bytes(image, image + length);
    FreeStorageBuffer(image);
    return bytes;
}

// Replaces every stored double `from` in the file's bytes by `to`; the
// count replaced. A file the project's writer wrote, with one value made
// what no writer of it would write.
inline int PatchDouble(std::vector<uint8_t>& bytes, double from, double to) {
    int count = 0;
    for (size_t at = 0; at + sizeof(double) <= bytes.size(); ++at) {
        if (std::memcmp(bytes.data() + at, &from, sizeof(double)) != 0) continue;
        std::memcpy(bytes.data() + at, &to, sizeof(double));
        ++count;
    }
    return count;
}

// Builds scene files chunk by chunk in the forms older and newer writers
// left, including damaged ones.
class ChunkBuilder {
public:
    explicit ChunkBuilder(const Handle<Archive>& archive) : m_archive(archive) {}

    int32_t Raw(uint32_t tag, int32_t parent, const void* data, size_t size) {
        return m_archive->AddChunk(tag, parent, data, size, true);
    }
    template <class T>
    int32_t Value(uint32_t tag, int32_t parent, const T& value) {
        return Raw(tag, parent, &value, sizeof(T));
    }
    int32_t Text(uint32_t tag, int32_t parent, const char* text, bool withNul = true) {
        return Raw(tag, parent, text, std::strlen(text) + (withNul ? 1 : 0));
    }
    int32_t Number(uint32_t tag, int32_t parent, double constant) {
        uint8_t field[16] = {};
        std::memcpy(field + 8, &constant, 8);
        return Raw(tag, parent, field, 16);
    }

    struct ObjectSpec {
        uint64_t id;
        uint64_t parentId = 0;
        int32_t childIndex = -1;
        int32_t layer = 0;
        float x = 0.0f, y = 0.0f;
        float scaleX = 1.0f, scaleY = 1.0f;
        const char* name = nullptr;
    };
    // The current form: 'GOBJ' > 'INFO' > fields.
    int32_t Object(const ObjectSpec& spec) {
        const uint8_t zero = 0;
        const int32_t object = Raw(FourCC("GOBJ"), -1, &zero, 1);
        const int32_t info = Raw(FourCC("INFO"), object, &zero, 1);
        Number(FourCC("POSX"), info, spec.x);
        Number(FourCC("POSY"), info, spec.y);
        Number(FourCC("ROT!"), info, 0.0);
        Number(FourCC("SCLX"), info, spec.scaleX);
        Number(FourCC("SCLY"), info, spec.scaleY);
        Value(FourCC("LAYR"), info, spec.layer);
        Value(FourCC("IDNT"), info, spec.id);
        Value(FourCC("PNID"), info, spec.parentId);
        Value(FourCC("CDIX"), info, spec.childIndex);
        if (spec.name) Text(FourCC("GCNM"), object, spec.name);
        return object;
    }
    // The older packed record in the 'GOBJ' chunk itself, 120 or 128 bytes.
    int32_t PackedObject(const ObjectSpec& spec, size_t size) {
        std::vector<uint8_t> record(size, 0);
        const double fields[5] = {spec.x, spec.y, 0.0, spec.scaleX, spec.scaleY};
        for (int i = 0; i < 5; ++i) std::memcpy(record.data() + 16 * i + 8, &fields[i], 8);
        std::memcpy(record.data() + 80, &spec.layer, 4);
        std::memcpy(record.data() + 88, &spec.id, 8);
        std::memcpy(record.data() + 104, &spec.parentId, 8);
        record[112] = 1; // enabled
        if (size >= 114) record[113] = 1;
        return Raw(FourCC("GOBJ"), -1, record.data(), record.size());
    }
    int32_t Snapshot(uint64_t id, const char* name = nullptr) {
        const int32_t snap = Value(FourCC("SNAP"), -1, id);
        if (name) Text(FourCC("SNNM"), snap, name);
        return snap;
    }
    int32_t State(int32_t snap, uint64_t objectId, float x, float y, int32_t layer, size_t size = 40) {
        uint8_t record[40] = {};
        const float scale = 1.0f;
        std::memcpy(record, &objectId, 8);
        std::memcpy(record + 8, &x, 4);
        std::memcpy(record + 12, &y, 4);
        std::memcpy(record + 20, &scale, 4);
        std::memcpy(record + 24, &scale, 4);
        std::memcpy(record + 28, &layer, 4);
        record[32] = 1;
        return Raw(FourCC("GOSP"), snap, record, size);
    }

private:
    Handle<Archive> m_archive;
};

} // namespace PL

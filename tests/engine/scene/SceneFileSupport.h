#pragma once
// Scene-file fixtures: a chunk-by-chunk builder that does not go through
// Scene::Write, and a text dump of a chunk tree for reviewing fixtures.
#include "TestPaths.h"
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "engine/core/Archive.h"
#include "engine/core/FourCC.h"
#include "engine/core/StorageInterface.h"

namespace PL {

inline std::string SceneFixturePath(const std::string& name) {
    return std::string(PL_SOURCE_DIR) + "/tests/engine/scene/fixtures/" + name;
}

inline std::string TagText(uint32_t tag) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((tag >> (8 * (3 - i))) & 0xFF);
        text[i] = c >= 32 && c < 127 ? c : '?';
    }
    return text;
}

// One line per chunk: index, tag, parent, size and the decoded value of the
// scene file's own chunks (raw bytes for the others). A decoder, when given,
// is asked first and answers empty for chunks it does not know.
using ChunkDecoder = std::string (*)(const Archive& archive, int32_t index);
inline std::string DumpArchive(const Archive& archive, ChunkDecoder decoder = nullptr) {
    std::string out;
    char line[256];
    auto text = [&](int32_t i) { return "\"" + std::string(archive.GetChunkText(i)) + "\""; };
    for (int32_t i = 0; i < archive.GetChunkCount(); ++i) {
        const uint32_t tag = archive.GetChunkTag(i);
        const uint64_t size = archive.GetChunkSize(i);
        const uint8_t* data = archive.GetChunkData(i);
        std::string value = decoder ? decoder(archive, i) : std::string();
        int32_t i32 = 0;
        uint64_t u64 = 0;
        if (!value.empty()) {
        } else if ((tag == FourCC("SCND") || tag == FourCC("SVER") || tag == FourCC("LAYR") || tag == FourCC("CDIX")) &&
            archive.ReadChunkValue(i, &i32)) {
            value = std::to_string(i32);
        } else if (tag == FourCC("SEFD")) {
            value = size == 4 && archive.ReadChunkValue(i, &i32) ? "layer " + std::to_string(i32) : "path " + text(i);
        } else if ((tag == FourCC("SNAP") || tag == FourCC("IDNT") || tag == FourCC("PNID") || tag == FourCC("SNIP")) &&
                   archive.ReadChunkValue(i, &u64)) {
            std::snprintf(line, sizeof(line), "0x%016" PRIx64, u64);
            value = line;
        } else if (tag == FourCC("GOSP") && size >= 33) {
            float f[5];
            std::memcpy(&u64, data, 8);
            std::memcpy(f, data + 8, 20);
            std::memcpy(&i32, data + 28, 4);
            std::snprintf(line, sizeof(line), "id 0x%016" PRIx64 " pos (%g, %g) rot %g scale (%g, %g) layer %d on %d",
                          u64, f[0], f[1], f[2], f[3], f[4], i32, data[32]);
            value = line;
        } else if (tag == FourCC("SNID") && size >= 16) {
            int32_t wh[2];
            std::memcpy(wh, data, 8);
            std::memcpy(&u64, data + 8, 8);
            std::snprintf(line, sizeof(line), "%dx%d snapshot 0x%016" PRIx64, wh[0], wh[1], u64);
            value = line;
        } else if (tag == FourCC("SNNM") || tag == FourCC("GCNM") || tag == FourCC("GCLM") || tag == FourCC("SAPI") ||
                   tag == FourCC("VRNM") || tag == FourCC("LNAM")) {
            value = text(i);
        } else if (tag == FourCC("POSX") || tag == FourCC("POSY") || tag == FourCC("ROT!") || tag == FourCC("SCLX") ||
                   tag == FourCC("SCLY")) {
            double constant = 0.0;
            if (size >= 16) std::memcpy(&u64, data, 8), std::memcpy(&constant, data + 8, 8);
            value = u64 ? "variable " + std::to_string(u64) : "constant " + std::to_string(constant);
        } else if (tag == FourCC("SNDT")) {
            value = "JPEG";
        } else {
            for (uint64_t b = 0; b < size && b < 16; ++b) {
                std::snprintf(line, sizeof(line), "%02x", data[b]);
                value += line;
            }
            if (size > 16) value += "...";
        }
        std::snprintf(line, sizeof(line), "[%d] %s parent %d size %" PRIu64 ": ", i, TagText(tag).c_str(),
                      archive.GetChunkParent(i), size);
        out += line + value + "\n";
    }
    return out;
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

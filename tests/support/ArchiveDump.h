#pragma once
// A text dump of a chunk tree (for reviewing fixtures and for readable
// failures), and a comparison of two archives that allows the rounding of a
// local transform computed again from a world placement.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Archive.h"
#include "engine/core/FourCC.h"
#include "engine/core/StorageInterface.h"

namespace PL {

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

// The transform fields of an object record: a bound variable id, then the
// constant as a double.
inline bool IsTransformChunk(uint32_t tag) {
    return tag == FourCC("POSX") || tag == FourCC("POSY") || tag == FourCC("ROT!") || tag == FourCC("SCLX") ||
           tag == FourCC("SCLY");
}

// Empty when the archives hold the same chunks byte for byte, except that a
// transform constant may differ by the tolerance; otherwise the first
// differing chunk of each, as dump lines.
inline std::string ArchiveDifference(const Archive& expected, const Archive& actual, double tolerance = 1e-4) {
    const auto lineOf = [](const Archive& archive, int32_t index) {
        const std::string dump = DumpArchive(archive);
        const std::string key = "[" + std::to_string(index) + "] ";
        const size_t at = dump.find(key);
        return at == std::string::npos ? std::string("(none)\n") : dump.substr(at, dump.find('\n', at) - at + 1);
    };
    const int32_t count = std::max(expected.GetChunkCount(), actual.GetChunkCount());
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t tag = expected.GetChunkTag(i);
        const uint64_t size = expected.GetChunkSize(i);
        bool same = i < expected.GetChunkCount() && i < actual.GetChunkCount() && tag == actual.GetChunkTag(i) &&
                    expected.GetChunkParent(i) == actual.GetChunkParent(i) && size == actual.GetChunkSize(i);
        if (same && size > 0) {
            const uint8_t* a = expected.GetChunkData(i);
            const uint8_t* b = actual.GetChunkData(i);
            if (IsTransformChunk(tag) && size == 16) {
                double x = 0.0, y = 0.0;
                std::memcpy(&x, a + 8, 8);
                std::memcpy(&y, b + 8, 8);
                same = std::memcmp(a, b, 8) == 0 && std::fabs(x - y) <= tolerance;
            } else {
                same = std::memcmp(a, b, size) == 0;
            }
        }
        if (!same) return "expected " + lineOf(expected, i) + "actual   " + lineOf(actual, i);
    }
    return std::string();
}

// The constants of each named list a scene or project file holds, row by
// row, as its 'LIST' chunk stores them; empty for a file that does not read.
using ListRowsByName = std::map<std::string, std::vector<std::vector<double>>>;
inline ListRowsByName ListRowsInFile(const std::string& path) {
    ListRowsByName lists;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Archive archive;
    archive.Init();
    uint8_t* copy = AllocStorageBuffer(bytes.size());
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    const int32_t root = archive.Read(copy, bytes.size()) ? archive.FindChild(FourCC("LIST"), -1) : -1;
    for (int32_t i = 0; root >= 0 && i < archive.GetChildCount(root); ++i) {
        const int32_t info = archive.GetChild(root, i);
        std::string name;
        std::vector<std::vector<double>> rows(1);
        for (int32_t c = 0; c < archive.GetChildCount(info); ++c) {
            const int32_t chunk = archive.GetChild(info, c);
            const uint32_t tag = archive.GetChunkTag(chunk);
            if (tag == FourCC("LNAM")) name = archive.GetChunkText(chunk);
            if (tag == FourCC("LVAL") && archive.GetChunkSize(chunk) >= 16) {
                double value = 0.0;
                std::memcpy(&value, archive.GetChunkData(chunk) + 8, sizeof value);
                rows.back().push_back(value);
            }
            if (tag == FourCC("LROW")) rows.emplace_back();
        }
        rows.pop_back(); // entries after the last 'LROW' are not read
        lists[name] = rows;
    }
    archive.Shutdown();
    return lists;
}

} // namespace PL

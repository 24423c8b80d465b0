#pragma once
// Small picture files for the image reader's tests: the seeds its fuzz
// target starts from (one or more of every format it reads), and damaged
// files, each with what reading it must give.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestPaths.h"

namespace PL::pictures {

inline std::string SeedFolder() { return std::string(PL_SOURCE_DIR) + "/tests/fuzz/corpus/image/"; }

inline std::vector<uint8_t> Seed(const std::string& name) {
    std::ifstream in(SeedFolder() + name, std::ios::binary);
    return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names of every seed, sorted.
inline std::vector<std::string> SeedNames() {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(SeedFolder()))
        if (item.is_regular_file()) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<uint8_t> Text(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A binary grey ('5') or colour ('6') map of side x side, every sample the
// same; two bytes a sample, most significant first, when maxValue > 255.
inline std::vector<uint8_t> NetpbmMap(char kind, int side, uint32_t maxValue, uint32_t sample) {
    std::vector<uint8_t> out = Text(std::string("P") + kind + "\n" + std::to_string(side) + " " +
                                    std::to_string(side) + "\n" + std::to_string(maxValue) + "\n");
    const int samples = side * side * (kind == '6' ? 3 : 1);
    for (int i = 0; i < samples; ++i) {
        if (maxValue > 255) out.push_back(static_cast<uint8_t>(sample >> 8));
        out.push_back(static_cast<uint8_t>(sample));
    }
    return out;
}

// A Huffman table segment whose sixteen code counts add up to 510, with
// no code values after it.
inline std::vector<uint8_t> OverfullHuffmanTable() {
    std::vector<uint8_t> out = {0xFF, 0xC4, 0x00, 0x13, 0x10, 0xFF, 0xFF};
    out.resize(out.size() + 14, 0);
    return out;
}

// The seed JPEG with a segment put in after its start marker, or before its
// end marker (after the scan data).
inline std::vector<uint8_t> JpegWith(const std::vector<uint8_t>& segment, bool beforeEnd) {
    std::vector<uint8_t> jpeg = Seed("small.jpg");
    const auto at = beforeEnd ? jpeg.end() - 2 : jpeg.begin() + 2;
    jpeg.insert(at, segment.begin(), segment.end());
    return jpeg;
}

inline std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t keep) {
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

struct DamagedPicture {
    enum Expect { kRefused, kMidGrey, kAsSeed };
    const char* name;
    std::vector<uint8_t> bytes;
    Expect expect;
    const char* reason = nullptr; // with kRefused: words the refusal gives, if it must be the reader's own
    const char* seed = nullptr;   // with kAsSeed: the seed whose pixels it must have
};

// Each read as an asset or a thumbnail must give what its row says, and
// touch no byte outside its buffers (the sanitizer build checks).
inline std::vector<DamagedPicture> DamagedPictures() {
    using D = DamagedPicture;
    std::vector<uint8_t> comment = {0xFF, 0xFE, 0x00, 0x17};
    const std::vector<uint8_t> table = OverfullHuffmanTable();
    comment.insert(comment.end(), table.begin(), table.end());
    std::vector<D> rows = {
        // 16 bits a sample: the header alone, 19 bytes declaring 4096 x 4096.
        {"map16.png", Text("P5\n4096 4096\n65535\n"), D::kRefused, "ends before the pixels"},
        {"grey16.pgm", NetpbmMap('5', 8, 65535, 0x8080), D::kMidGrey},
        {"colour16.ppm", NetpbmMap('6', 8, 65535, 0x8080), D::kMidGrey},
        {"grey1000.pgm", NetpbmMap('5', 8, 1000, 500), D::kMidGrey},
        // Their headers are 13 bytes.
        {"grey16 one short.pgm", Cut(NetpbmMap('5', 8, 65535, 0x8080), 13 + 8 * 8 * 2 - 1), D::kRefused,
         "ends before the pixels"},
        {"colour16 half.ppm", Cut(NetpbmMap('6', 8, 65535, 0x8080), 13 + 8 * 8 * 3), D::kRefused,
         "ends before the pixels"},
        {"wide number.pgm", Text("P5\n99999999999 1\n255\n\x80"), D::kRefused, "number too large"},
        {"huge max.pgm", Text("P5\n1 1\n70000\n\x80\x80\x80"), D::kRefused},
        // A Huffman table over 256 codes: 12 bytes, and within a whole file
        // before and after its scan data.
        {"counts.jpg", {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x13, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, D::kRefused,
         "Huffman table"},
        {"table first.jpg", JpegWith(table, false), D::kRefused, "Huffman table"},
        {"table after scan.jpg", JpegWith(table, true), D::kRefused, "Huffman table"},
        // The same bytes inside a comment are no table.
        {"table in comment.jpg", JpegWith(comment, false), D::kAsSeed, nullptr, "small.jpg"},
    };
    // A run-coded Radiance row of 8 pixels whose counts are all 0, as many
    // bytes as the smallest such row takes: at their end, a count of 0
    // would be read for ever.
    std::vector<uint8_t> zeroCounts = Text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 8\n");
    zeroCounts.insert(zeroCounts.end(), {2, 2, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0});
    rows.push_back({"zero counts.hdr", zeroCounts, D::kRefused, "ends before the pixels"});
    // One of each other format, cut short in its pixels.
    for (const char* seed : {"small.gif", "small.tga", "small_rle.tga", "small.bmp", "small.psd", "small.pic",
                             "small.hdr", "small.png", "progressive.jpg", "small.pgm", "small16.ppm"}) {
        const std::vector<uint8_t> whole = Seed(seed);
        rows.push_back({seed, Cut(whole, whole.size() * 2 / 3), D::kRefused});
    }
    return rows;
}

} // namespace PL::pictures

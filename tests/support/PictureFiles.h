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
    std::vector<D> rows;
    // A run-coded Radiance row of 8 pixels whose counts are all 0, as many
    // bytes as the smallest such row takes: at their end, a count of 0
    // would be read for ever.
    std::vector<uint8_t> zeroCounts = Text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 8\n");
    zeroCounts.insert(zeroCounts.end(), {2, 2, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0});
    rows.push_back({"zero counts.hdr", zeroCounts, D::kRefused, "ends before the pixels"});
    // One of each other format, cut short in its pixels.
    for (const char* seed : {"small.gif", "small.tga", "small_rle.tga", "small.bmp", "small.psd", "small.pic",
                             "small.hdr", "small.png", "progressive.jpg", "small.pgm"}) {
        const std::vector<uint8_t> whole = Seed(seed);
        rows.push_back({seed, Cut(whole, whole.size() * 2 / 3), D::kRefused});
    }
    return rows;
}

} // namespace PL::pictures

/*
 * Gives tests a scratch folder that lasts as long as its object, whole-file reads and writes, and
 * an image whose every pixel can be computed for comparison with decoded output.
 */
#pragma once
// Helpers shared by the media tests: temporary folders, files and the
// known-colour fixture image.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace PLTest {

class TempDir {
public:
    TempDir() {
        // A writable array, because mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/pl_media_XXXXXX";
        const char* made = mkdtemp(pattern);
        m_path = made ? made : "/tmp";
    }
    ~TempDir() {
        // With an error code, a failed removal is ignored instead of throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }
    // The folder with a trailing separator.
    std::string Base() const { return m_path + "/"; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// A file that cannot be opened gives an empty vector, just as an empty file does.
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates missing parent folders first and replaces whatever the file held.
inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::string& path, const std::string& text) {
    WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// 16 x 16 RGBA in four 8 x 8 quadrants: opaque red, half-transparent green,
// fully transparent, opaque blue-grey. The fixture script draws the same.
constexpr int kQuadSide = 16;
// The quadrants split at 8, so (7, 7) is still red while (8, 7) is green.
inline std::vector<uint8_t> QuadColor(int x, int y) {
    const bool right = x >= kQuadSide / 2, bottom = y >= kQuadSide / 2;
    if (!right && !bottom) return {255, 0, 0, 255};
    if (right && !bottom) return {0, 255, 0, 128};
    if (!right && bottom) return {0, 0, 0, 0};
    return {40, 80, 200, 255};
}
// Rows from the top, four bytes a pixel, 1024 in all: pixel (x, y) starts at (y * 16 + x) * 4, so
// (8, 0) is at byte 32.
inline std::vector<uint8_t> QuadPixels() {
    std::vector<uint8_t> out;
    for (int y = 0; y < kQuadSide; ++y)
        for (int x = 0; x < kQuadSide; ++x) {
            std::vector<uint8_t> c = QuadColor(x, y);
            out.insert(out.end(), c.begin(), c.end());
        }
    return out;
}

inline std::string DejaVuSansPath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }
inline std::string DejaVuSansMonoPath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"; }

} // namespace PLTest

#pragma once
// The glyphs of a real font that take the most work to draw: those with the
// most points. Declarations only: the calls go to libstb.
#include <stb_truetype.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace PLTest::fonts {

// The code points of a font whose glyphs have the most points, at most
// `count`, the densest first; none when the glyph reader takes no font.
inline std::vector<uint32_t> DensestCodePoints(const std::vector<uint8_t>& bytes, size_t count) {
    stbtt_fontinfo info{};
    if (bytes.empty() || !stbtt_InitFont(&info, bytes.data(), 0)) return {};
    std::vector<std::pair<int, uint32_t>> dense;
    std::vector<bool> seen(size_t(info.numGlyphs), false);
    for (uint32_t c = 32; c < 0x30000; ++c) {
        const int glyph = stbtt_FindGlyphIndex(&info, int(c));
        if (glyph <= 0 || glyph >= info.numGlyphs || seen[size_t(glyph)]) continue;
        seen[size_t(glyph)] = true;
        stbtt_vertex* vertices = nullptr;
        dense.push_back({stbtt_GetGlyphShape(&info, glyph, &vertices), c});
        stbtt_FreeShape(&info, vertices);
    }
    std::sort(dense.rbegin(), dense.rend());
    dense.resize(std::min(dense.size(), count));
    std::vector<uint32_t> codePoints;
    for (const auto& d : dense) codePoints.push_back(d.second);
    return codePoints;
}

} // namespace PLTest::fonts

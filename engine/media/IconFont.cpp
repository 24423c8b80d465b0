/*
 * Serves a fixed table of icon glyphs in two forms: the array itself with its length, and a
 * compact list of glyph ranges worked out from it at each call. Both functions read the same
 * constexpr table, so a row added there reaches both without further change. Nothing here is
 * modified at run time.
 */
#include "engine/media/IconFont.h"

#include <algorithm>
#include <iterator>

namespace PL {

namespace {

// The code points are the icon font's own: each maps to the glyph of the same
// number. A code point whose glyph the font lacks would map to a stand-in here.
constexpr IconGlyph kGlyphs[] = {
    {0xE185, 0xE185, "folder closed"},
    {0xE4E2, 0xE4E2, "object kind 3"},
    {0xF002, 0xF002, "magnifier"},
    {0xF00A, 0xF00A, "grid (sprite split)"},
    {0xF00C, 0xF00C, "tick"},
    {0xF00D, 0xF00D, "cross (close)"},
    {0xF017, 0xF017, "clock (waits)"},
    {0xF023, 0xF023, "lock"},
    {0xF028, 0xF028, "speaker"},
    {0xF031, 0xF031, "letter (font)"},
    {0xF036, 0xF036, "align left"},
    {0xF037, 0xF037, "align centre"},
    {0xF038, 0xF038, "align right"},
    {0xF03E, 0xF03E, "image"},
    {0xF04B, 0xF04B, "play"},
    {0xF04C, 0xF04C, "pause"},
    {0xF04D, 0xF04D, "stop"},
    {0xF061, 0xF061, "arrow right"},
    {0xF062, 0xF062, "arrow up (top)"},
    {0xF063, 0xF063, "arrow down"},
    {0xF065, 0xF065, "expand"},
    {0xF071, 0xF071, "warning"},
    {0xF075, 0xF075, "comment"},
    {0xF07B, 0xF07B, "folder"},
    {0xF07C, 0xF07C, "folder open"},
    {0xF07D, 0xF07D, "arrows vertical (middle)"},
    {0xF0C1, 0xF0C1, "link"},
    {0xF0C8, 0xF0C8, "square"},
    {0xF0D7, 0xF0D7, "caret down"},
    {0xF126, 0xF126, "code branch"},
    {0xF141, 0xF141, "ellipsis"},
    {0xF14B, 0xF14B, "pen in a square"},
    {0xF15B, 0xF15B, "file"},
    {0xF15C, 0xF15C, "text file"},
    {0xF1C1, 0xF1C1, "pdf file"},
    {0xF1C2, 0xF1C2, "word file"},
    {0xF1C3, 0xF1C3, "spreadsheet file"},
    {0xF1C4, 0xF1C4, "presentation file"},
    {0xF1C7, 0xF1C7, "audio file"},
    {0xF1C8, 0xF1C8, "video file"},
    {0xF1F8, 0xF1F8, "trash"},
    {0xF245, 0xF245, "arrow pointer"},
    {0xF246, 0xF246, "text cursor"},
    {0xF247, 0xF247, "object group"},
    {0xF6DD, 0xF6DD, "csv file"},
    {0xF87C, 0xF87C, "object kind 4"},
};

} // namespace

// The pointer refers to static storage, so it stays valid for the whole run and must not be freed.
// The count is written unconditionally and must not be null.
const IconGlyph* IconGlyphs(size_t* count) {
    *count = std::size(kGlyphs);
    return kGlyphs;
}

std::vector<uint16_t> IconGlyphRanges() {
    std::vector<uint16_t> glyphs;
    // Ranges are 16-bit, so every fontGlyph in the table has to stay at or below 0xFFFF.
    for (const IconGlyph& g : kGlyphs) glyphs.push_back(uint16_t(g.fontGlyph));
    // The table is ordered by code point, not by glyph, and two rows may share a glyph. The
    // joining below needs ascending values without repeats.
    std::sort(glyphs.begin(), glyphs.end());
    glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());
    std::vector<uint16_t> ranges;
    for (uint16_t g : glyphs) {
        // The last element is the end of the open pair, so a direct successor just moves that end:
        // 0xF036, 0xF037 and 0xF038 become the one pair 0xF036, 0xF038. A lone glyph such as
        // 0xF002 is stored twice, as its own start and end.
        if (!ranges.empty() && ranges.back() + 1 == g) {
            ranges.back() = g;
        } else {
            ranges.push_back(g);
            ranges.push_back(g);
        }
    }
    ranges.push_back(0);
    return ranges;
}

} // namespace PL

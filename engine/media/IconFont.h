#pragma once
// The icon glyphs the editor draws. Each private-use code point the panes use
// maps to a glyph of the icon font (Font Awesome Free Solid); the UI fonts take
// exactly these glyphs from it.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace PL {

struct IconGlyph {
    uint32_t codepoint; // what the panes draw
    uint32_t fontGlyph; // the glyph of the icon font that shows it
    const char* name;
};

// Sorted by code point.
const IconGlyph* IconGlyphs(size_t* count);

// ImGui glyph ranges (pairs, zero-terminated) of every icon font glyph the
// table uses, adjacent code points joined.
std::vector<uint16_t> IconGlyphRanges();

// File name of the icon font in the UI font folder.
constexpr const char* kIconFontFile = "fa-solid-900.ttf";

} // namespace PL

#pragma once
// Checks of a font file before the glyph reader (stb_truetype, compiled into
// FontAsset.cpp) is given it. The reader follows the file's offsets and
// counts as they stand; each check below names, in a short phrase, the first
// thing in the file that would take it outside the file or the table it
// reads, make it stop the program, or make it run away, and gives an empty
// text when there is none. All but the first need a checked directory.
#include <cstdint>
#include <string>
#include <vector>

namespace PL {

// A table directory under a version tag of a single font (not a collection),
// whose tables all lie within the bytes, holding the tables the reader needs
// ('cmap', 'head', 'hhea', 'hmtx') at the lengths whose fields it reads.
std::string FontDirectoryFault(const uint8_t* bytes, uint64_t size);

// The outlines: TrueType ('glyf') outlines only; every 'loca' entry (short
// or long form) lies within 'glyf' in order; every glyph's contours, flags
// and points (or components) lie within its own bytes, and no contour makes
// the reader look past its points; components are placed by offsets, name
// glyphs of the font, never lead back to their own glyph, nest at most
// kMaxComponentDepth deep, and stay within the coordinates the reader holds;
// no glyph has more than kMaxGlyphPoints points, components included, nor
// makes the reader copy more than kMaxCopiedPoints gathering them.
std::string GlyphOutlineFault(const uint8_t* bytes, uint64_t size);
// The same, giving besides, for a font without fault, the points the reader
// gathers for every glyph (components included, at least one), and the
// points it copies and moves gathering them.
std::string GlyphOutlineFault(const uint8_t* bytes, uint64_t size, std::vector<uint32_t>& points);
std::string GlyphOutlineFault(const uint8_t* bytes, uint64_t size, std::vector<uint32_t>& points,
                              std::vector<uint32_t>& copied);

// The character map subtable the reader uses has a format it reads (0, 4,
// 6, 12, 13) and lies within 'cmap' with its search fields consistent;
// 'hmtx' covers every glyph that map can return, as 'hhea' counts them; and
// the ascender minus the descender is at least 1/kMinHeightPerEm of the em.
std::string GlyphMetricsFault(const uint8_t* bytes, uint64_t size);

// The kerning the reader looks up: with a 'GPOS' table, the pair
// adjustments of its lookups (coverage, pair sets, class definitions and
// class records) lie within it, and its lookups list at most
// kMaxKerningSubtables subtables in all; without one, the first 'kern'
// subtable holds the pairs it counts.
std::string KerningFault(const uint8_t* bytes, uint64_t size);

// The checks above in turn: the first fault found.
std::string FontFileFault(const uint8_t* bytes, uint64_t size);
std::string FontFileFault(const uint8_t* bytes, uint64_t size, std::vector<uint32_t>& glyphPoints);

// Far past the nesting of real fonts' composite glyphs (a few levels); the
// reader follows components by recursion.
constexpr uint32_t kMaxComponentDepth = 16;
// The points a glyph may have, or its components add up to (a component
// without points counting as one): the reader gathers them all for every
// drawing of the glyph, and draws at least a line for each. Real fonts stay
// below 1,500 (an icon font; DejaVu below 600).
constexpr uint32_t kMaxGlyphPoints = 1u << 14;
// The points the reader may copy and move gathering a composite's
// components: it copies those gathered so far for every component, so many
// parts cost the square of their count. Real fonts stay below 600.
constexpr uint32_t kMaxCopiedPoints = 1u << 16;
// The reader scales a font by its ascender minus its descender; real fonts
// make that one to one and a half em.
constexpr int64_t kMinHeightPerEm = 8;
// The reader walks every kerning subtable for every pair it is asked about.
constexpr uint32_t kMaxKerningSubtables = 1u << 14;

} // namespace PL

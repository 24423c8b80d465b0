#include "engine/media/FontFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace PL {

namespace {

uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
int16_t ReadS16(const uint8_t* p) { return static_cast<int16_t>(ReadU16(p)); }

std::string Num(uint64_t n) { return std::to_string(n); }

struct Table {
    const uint8_t* data = nullptr;
    uint64_t length = 0;
    // Whether count bytes from at lie within the table.
    bool Has(uint64_t at, uint64_t count) const { return at <= length && count <= length - at; }
};

// The first record of a tag, as the reader takes it: one at offset 0 it
// takes for no table at all. The directory has been checked.
Table FindTable(const uint8_t* bytes, const char tag[4]) {
    const uint16_t count = ReadU16(bytes + 4);
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* record = bytes + 12 + 16u * i;
        if (std::memcmp(record, tag, 4) != 0) continue;
        const uint32_t offset = ReadU32(record + 8);
        return offset == 0 ? Table{} : Table{bytes + offset, ReadU32(record + 12)};
    }
    return {};
}

} // namespace

std::string FontDirectoryFault(const uint8_t* bytes, uint64_t size) {
    if (!bytes || size < 12) return "it is shorter than a font's 12-byte header";
    // The version tags the reader takes for one font; with any other its
    // packer looks for a font at offset -1.
    static constexpr char kTags[][4] = {{'\0', '\1', '\0', '\0'}, {'1', '\0', '\0', '\0'}, {'t', 'r', 'u', 'e'},
                                        {'t', 'y', 'p', '1'},       {'O', 'T', 'T', 'O'}};
    if (std::none_of(std::begin(kTags), std::end(kTags), [&](const char* tag) { return std::memcmp(bytes, tag, 4) == 0; }))
        return "it does not begin with the version tag of a single font";
    const uint64_t count = ReadU16(bytes + 4);
    if (12 + 16 * count > size) return "its table directory runs past the end of the file";
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* record = bytes + 12 + 16 * i;
        const uint64_t offset = ReadU32(record + 8), length = ReadU32(record + 12);
        if (offset > size || length > size - offset)
            return "its table '" + std::string(reinterpret_cast<const char*>(record), 4) + "' runs past the end of the file";
    }
    static constexpr struct {
        const char* tag;
        uint64_t length;
    } kNeeded[] = {{"cmap", 4}, {"head", 54}, {"hhea", 36}, {"hmtx", 0}};
    for (const auto& needed : kNeeded) {
        const Table table = FindTable(bytes, needed.tag);
        if (!table.data) return std::string("it has no '") + needed.tag + "' table";
        if (table.length < needed.length)
            return std::string("its '") + needed.tag + "' table is shorter than " + Num(needed.length) + " bytes";
    }
    return {};
}

namespace {

// What the reader makes of one glyph: how many points (at least one, for
// the visit), how many it copies and moves gathering its components, how
// deep they nest, and the largest coordinate, in either direction, that it
// gives.
struct GlyphFacts {
    uint64_t points = 1;
    uint64_t copied = 0;
    uint32_t depth = 0;
    double extent = 0.0;
};

// One component of a composite glyph, with the transform the reader gives it.
struct Component {
    uint16_t glyph = 0;
    float matrix[6] = {1, 0, 0, 1, 0, 0};
};

// A simple glyph: end points strictly rising, then instructions, flags (with
// repeats) and coordinates, all within the glyph's bytes. Coordinates are
// summed as the reader sums them, into its 16-bit points.
std::string ReadSimpleGlyph(const uint8_t* glyph, uint64_t length, int32_t contours, GlyphFacts& facts) {
    uint64_t at = 10;
    if (at + 2u * static_cast<uint64_t>(contours) + 2 > length) return "its contour end points run past its bytes";
    std::vector<uint32_t> ends(static_cast<size_t>(contours));
    int32_t last = -1;
    for (int32_t c = 0; c < contours; ++c) {
        const int32_t end = ReadU16(glyph + at + 2u * static_cast<uint64_t>(c));
        if (end <= last) return "its contour end points do not rise";
        ends[static_cast<size_t>(c)] = static_cast<uint32_t>(end);
        last = end;
    }
    at += 2u * static_cast<uint64_t>(contours);
    const uint64_t instructions = ReadU16(glyph + at);
    at += 2 + instructions;
    if (at > length) return "its instructions run past its bytes";
    const uint32_t points = contours > 0 ? static_cast<uint32_t>(last) + 1 : 0;
    std::vector<uint8_t> flags(points);
    for (uint32_t point = 0; point < points;) {
        if (at >= length) return "its flags run past its bytes";
        const uint8_t flag = glyph[at++];
        uint32_t repeat = 1;
        if (flag & 8) {
            if (at >= length) return "its flags run past its bytes";
            repeat += glyph[at++];
        }
        for (; repeat > 0 && point < points; --repeat) flags[point++] = flag;
    }
    // x with flag bits 2 (one byte) and 16 (its sign, or: unchanged), then y with 4 and 32.
    for (const uint8_t shortBit : {uint8_t{2}, uint8_t{4}}) {
        const uint8_t sameBit = static_cast<uint8_t>(shortBit << 3);
        int32_t sum = 0;
        for (uint32_t point = 0; point < points; ++point) {
            const uint8_t flag = flags[point];
            if (flag & shortBit) {
                if (at >= length) return "its coordinates run past its bytes";
                const int32_t delta = glyph[at++];
                sum += (flag & sameBit) ? delta : -delta;
            } else if (!(flag & sameBit)) {
                if (at + 2 > length) return "its coordinates run past its bytes";
                sum += ReadS16(glyph + at);
                at += 2;
            }
            facts.extent = std::max(facts.extent, std::fabs(static_cast<double>(static_cast<int16_t>(sum))));
        }
    }
    // The reader starts each contour it meets at its first point; one that
    // starts off the curve makes it look at the next point too, past the
    // glyph's points when that was the last. (A contour it steps into that
    // way is not met as one.)
    uint32_t nextStart = 0, contour = 0;
    for (uint32_t point = 0; point < points && contour < ends.size(); ++point) {
        if (point != nextStart) continue;
        if (!(flags[point] & 1)) {
            if (point + 1 == points) return "its last contour is a single point off the curve";
            if (flags[point + 1] & 1) ++point;
        }
        nextStart = ends[contour++] + 1;
    }
    // The reader's own count: every point and two closing points a contour.
    facts.points = std::max<uint64_t>(1, points + 2u * static_cast<uint64_t>(contours));
    return {};
}

// A composite glyph: each component's record within the glyph's bytes, its
// offsets given as x/y values (the reader handles no other kind) and its
// glyph one of the font's.
std::string ReadCompositeGlyph(const uint8_t* glyph, uint64_t length, uint32_t glyphCount,
                               std::vector<Component>& parts) {
    uint64_t at = 10;
    for (;;) {
        if (at + 4 > length) return "its components run past its bytes";
        const uint16_t flags = ReadU16(glyph + at);
        Component part;
        part.glyph = ReadU16(glyph + at + 2);
        at += 4;
        if (!(flags & 2)) return "a component is placed by matching points, which the reader does not do";
        if (part.glyph >= glyphCount)
            return "a component names glyph " + Num(part.glyph) + " of " + Num(glyphCount);
        const uint64_t offsets = (flags & 1) ? 4 : 2;
        const uint64_t scales = (flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0;
        if (at + offsets + scales > length) return "its components run past its bytes";
        // The transform as the reader builds it, in single precision.
        float* m = part.matrix;
        if (flags & 1) {
            m[4] = ReadS16(glyph + at);
            m[5] = ReadS16(glyph + at + 2);
        } else {
            m[4] = static_cast<int8_t>(glyph[at]);
            m[5] = static_cast<int8_t>(glyph[at + 1]);
        }
        at += offsets;
        const uint8_t* s = glyph + at;
        if (flags & 8) {
            m[0] = m[3] = ReadS16(s) / 16384.0f;
        } else if (flags & 0x40) {
            m[0] = ReadS16(s) / 16384.0f;
            m[3] = ReadS16(s + 2) / 16384.0f;
        } else if (flags & 0x80) {
            m[0] = ReadS16(s) / 16384.0f;
            m[1] = ReadS16(s + 2) / 16384.0f;
            m[2] = ReadS16(s + 4) / 16384.0f;
            m[3] = ReadS16(s + 6) / 16384.0f;
        }
        at += scales;
        parts.push_back(part);
        if (!(flags & 0x20)) return {};
    }
}

// The reader keeps points in 16 bits and converts a component's scaled
// points back from floating point; past this it would convert a value out
// of range (a little below the limit, for the rounding of its arithmetic).
constexpr double kMaxCoordinate = 32766.0;

// Largest coordinate a component gives, from its glyph's: each point goes
// through the transform and is scaled by the length of its column, as the
// reader does.
double PlacedExtent(const Component& part, double extent) {
    const float* m = part.matrix;
    const double xScale = std::sqrt(double(m[0]) * m[0] + double(m[1]) * m[1]);
    const double yScale = std::sqrt(double(m[2]) * m[2] + double(m[3]) * m[3]);
    const double x = xScale * ((std::fabs(m[0]) + std::fabs(m[2])) * extent + std::fabs(m[4]));
    const double y = yScale * ((std::fabs(m[1]) + std::fabs(m[3])) * extent + std::fabs(m[5]));
    return std::max(x, y);
}

} // namespace

std::string GlyphOutlineFault(const uint8_t* bytes, uint64_t size) {
    std::vector<uint32_t> points;
    return GlyphOutlineFault(bytes, size, points);
}

std::string GlyphOutlineFault(const uint8_t* bytes, uint64_t size, std::vector<uint32_t>& points) {
    std::vector<uint32_t> copied;
    return GlyphOutlineFault(bytes, size, points, copied);
}

std::string GlyphOutlineFault(const uint8_t* bytes, uint64_t size, std::vector<uint32_t>& points,
                              std::vector<uint32_t>& copied) {
    points.clear();
    copied.clear();
    if (!bytes || size < 12) return "it has no outlines";
    const Table glyf = FindTable(bytes, "glyf");
    // Without 'glyf' the reader takes CFF outlines, and reads those through a
    // window of 512 MB from the table's start, not the table's length.
    if (!glyf.data) return "it has no 'glyf' table: only TrueType outlines are read";
    const Table head = FindTable(bytes, "head");
    const Table maxp = FindTable(bytes, "maxp");
    const Table loca = FindTable(bytes, "loca");
    if (head.length < 54) return "its 'head' table is shorter than 54 bytes";
    if (maxp.length < 6) return "its 'maxp' table is missing or shorter than 6 bytes";
    if (!loca.data) return "it has no 'loca' table";
    const int16_t format = ReadS16(head.data + 50);
    const uint32_t glyphCount = ReadU16(maxp.data + 4);
    const uint64_t entrySize = format == 0 ? 2 : format == 1 ? 4 : 0;
    if (entrySize == 0) return "its 'loca' form (" + std::to_string(format) + ") is neither short nor long";
    if (loca.length < entrySize * (glyphCount + 1u))
        return "its 'loca' table is shorter than its " + Num(glyphCount) + " glyphs need";
    auto entry = [&](uint32_t i) -> uint64_t {
        return format == 0 ? 2u * uint64_t{ReadU16(loca.data + 2u * i)} : uint64_t{ReadU32(loca.data + 4u * i)};
    };
    std::vector<GlyphFacts> facts(glyphCount);
    std::vector<std::vector<Component>> components(glyphCount);
    for (uint32_t i = 0; i < glyphCount; ++i) {
        const uint64_t start = entry(i), end = entry(i + 1);
        if (start > end) return "its 'loca' entries for glyph " + Num(i) + " run backwards";
        if (end > glyf.length) return "glyph " + Num(i) + " lies past the end of its 'glyf' table";
        if (start == end) continue;
        const uint8_t* glyph = glyf.data + start;
        const uint64_t length = end - start;
        if (length < 10) return "glyph " + Num(i) + " is shorter than a glyph's 10-byte header";
        const int16_t contours = ReadS16(glyph);
        const std::string fault = contours >= 0 ? ReadSimpleGlyph(glyph, length, contours, facts[i])
                                                : ReadCompositeGlyph(glyph, length, glyphCount, components[i]);
        if (!fault.empty()) return "glyph " + Num(i) + ": " + fault;
        if (facts[i].points > kMaxGlyphPoints)
            return "glyph " + Num(i) + " has more than " + Num(kMaxGlyphPoints) + " points";
    }
    // Composites in depth-first order, each after its components, without
    // recursion: a chain may run through every glyph. State 0 unvisited, 1 on
    // the current path, 2 done.
    std::vector<uint8_t> state(glyphCount, 0);
    std::vector<std::pair<uint32_t, size_t>> stack;
    for (uint32_t first = 0; first < glyphCount; ++first) {
        if (state[first] != 0 || components[first].empty()) continue;
        stack.push_back({first, 0});
        state[first] = 1;
        while (!stack.empty()) {
            auto& [glyph, next] = stack.back();
            if (next < components[glyph].size()) {
                const uint16_t part = components[glyph][next++].glyph;
                if (state[part] == 1) return "glyph " + Num(glyph) + " is made of itself through its components";
                if (state[part] == 0 && !components[part].empty()) {
                    state[part] = 1;
                    stack.push_back({part, 0});
                }
                continue;
            }
            GlyphFacts& whole = facts[glyph];
            whole.points = 0;
            for (const Component& part : components[glyph]) {
                const GlyphFacts& own = facts[part.glyph];
                whole.depth = std::max(whole.depth, own.depth + 1);
                // The reader gathers each component's points anew and copies
                // those gathered so far along with them.
                whole.copied = std::min<uint64_t>(whole.copied + own.copied + whole.points + own.points, uint64_t{1} << 40);
                whole.points = std::min<uint64_t>(whole.points + own.points, uint64_t{1} << 40);
                whole.extent = std::max(whole.extent, std::ceil(PlacedExtent(part, own.extent)));
            }
            if (whole.depth > kMaxComponentDepth)
                return "glyph " + Num(glyph) + " nests components deeper than " + Num(kMaxComponentDepth) + " levels";
            if (whole.points > kMaxGlyphPoints)
                return "glyph " + Num(glyph) + "'s components add up to more than " + Num(kMaxGlyphPoints) +
                       " points";
            if (whole.copied > kMaxCopiedPoints)
                return "glyph " + Num(glyph) + "'s components make the reader copy more than " +
                       Num(kMaxCopiedPoints) + " points";
            if (!(whole.extent <= kMaxCoordinate))
                return "glyph " + Num(glyph) + " places or scales a component past the coordinates the reader holds";
            state[glyph] = 2;
            stack.pop_back();
        }
    }
    points.resize(glyphCount);
    copied.resize(glyphCount);
    for (uint32_t i = 0; i < glyphCount; ++i) {
        points[i] = static_cast<uint32_t>(facts[i].points);
        copied[i] = static_cast<uint32_t>(facts[i].copied);
    }
    return {};
}

namespace {

constexpr uint32_t kMaxSearchSteps = 16;

// Largest glyph index the character-map subtable the reader chooses can
// return, or a fault when the reader would step outside 'cmap' (or meet a
// format it cannot read and would stop the program on).
std::string LargestMappedGlyph(const Table& cmap, int64_t& largest) {
    largest = 0;
    const uint32_t records = ReadU16(cmap.data + 2);
    if (!cmap.Has(4, 8ull * records)) return "its character map's records run past its 'cmap' table";
    // The last Unicode record, as the reader takes it.
    uint64_t offset = 0;
    bool chosen = false;
    for (uint32_t i = 0; i < records; ++i) {
        const uint8_t* record = cmap.data + 4 + 8u * i;
        const uint16_t platform = ReadU16(record), encoding = ReadU16(record + 2);
        if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) {
            offset = ReadU32(record + 4);
            chosen = true;
        }
    }
    if (!chosen) return "it has no Unicode character map";
    if (!cmap.Has(offset, 2)) return "its Unicode character map lies past its 'cmap' table";
    const Table sub{cmap.data + offset, cmap.length - offset};
    const uint16_t format = ReadU16(sub.data);
    const std::string past = "its character map (format " + Num(format) + ") runs past its 'cmap' table";
    switch (format) {
    case 0: {
        if (!sub.Has(0, 6)) return past;
        const uint64_t bytes = ReadU16(sub.data + 2);
        if (!sub.Has(0, bytes)) return past;
        for (uint64_t at = 6; at < bytes; ++at) largest = std::max<int64_t>(largest, sub.data[at]);
        return {};
    }
    case 6: {
        if (!sub.Has(0, 10)) return past;
        const uint64_t count = ReadU16(sub.data + 8);
        if (!sub.Has(10, 2 * count)) return past;
        for (uint64_t i = 0; i < count; ++i) largest = std::max<int64_t>(largest, ReadU16(sub.data + 10 + 2 * i));
        return {};
    }
    case 4: {
        if (!sub.Has(0, 14)) return past;
        const uint64_t segments = ReadU16(sub.data + 6) >> 1;
        uint32_t range = ReadU16(sub.data + 8) >> 1;
        const uint32_t selector = ReadU16(sub.data + 10);
        const uint64_t shift = ReadU16(sub.data + 12) >> 1;
        if (segments == 0) return "its character map (format 4) has no segments";
        // The reader halves its search range that many times for every code
        // point it looks up; 32767 segments need 14.
        if (selector > kMaxSearchSteps)
            return "its character map's search (format 4) takes " + Num(selector) + " steps, more than " +
                   Num(kMaxSearchSteps);
        if (!sub.Has(0, 16 + 8 * segments)) return past;
        // The binary search trusts these three fields: the segment it ends on
        // must exist whatever the code point.
        uint64_t reach = 0;
        for (uint32_t step = 0; step < selector && range > 0; ++step) reach += (range >>= 1);
        if (shift >= segments || shift + reach >= segments)
            return "its character map's search fields (format 4) lead past its segments";
        const uint64_t ends = 14, starts = 16 + 2 * segments, deltas = starts + 2 * segments,
                       rangeOffsets = deltas + 2 * segments;
        // Real maps read each glyph entry once; a map whose ranges overlap
        // beyond that is taken to reach every glyph index.
        uint64_t budget = sub.length;
        for (uint64_t i = 0; i < segments; ++i) {
            const uint32_t last = ReadU16(sub.data + ends + 2 * i), start = ReadU16(sub.data + starts + 2 * i);
            const uint32_t rangeOffset = ReadU16(sub.data + rangeOffsets + 2 * i);
            if (start > last) continue;
            const uint32_t span = last - start;
            if (rangeOffset == 0) {
                const uint32_t first = (start + ReadU16(sub.data + deltas + 2 * i)) & 0xFFFF;
                largest = std::max<int64_t>(largest, first + span > 0xFFFF ? 0xFFFF : first + span);
                continue;
            }
            const uint64_t at = rangeOffsets + 2 * i + rangeOffset;
            if (!sub.Has(at, 2ull * span + 2)) return past;
            if (span + 1 > budget) {
                largest = 0xFFFF;
                continue;
            }
            budget -= span + 1;
            for (uint32_t k = 0; k <= span; ++k) largest = std::max<int64_t>(largest, ReadU16(sub.data + at + 2 * k));
        }
        return {};
    }
    case 12:
    case 13: {
        if (!sub.Has(0, 16)) return past;
        const uint64_t groups = ReadU32(sub.data + 12);
        if (!sub.Has(16, 12 * groups)) return past;
        for (uint64_t i = 0; i < groups; ++i) {
            const uint8_t* group = sub.data + 16 + 12 * i;
            const uint64_t first = ReadU32(group), last = ReadU32(group + 4), glyph = ReadU32(group + 8);
            if (first > last) continue;
            largest = std::max<int64_t>(largest, static_cast<int64_t>(format == 12 ? glyph + (last - first) : glyph));
        }
        return {};
    }
    default:
        return "its character map has a format (" + Num(format) + ") the reader does not read";
    }
}

} // namespace

std::string GlyphMetricsFault(const uint8_t* bytes, uint64_t size) {
    if (!bytes || size < 12) return "it has no character map";
    const Table cmap = FindTable(bytes, "cmap");
    const Table hhea = FindTable(bytes, "hhea");
    const Table hmtx = FindTable(bytes, "hmtx");
    if (cmap.length < 4 || hhea.length < 36 || !hmtx.data) return "it lacks 'cmap', 'hhea' or 'hmtx'";
    int64_t largest = 0;
    if (std::string fault = LargestMappedGlyph(cmap, largest); !fault.empty()) return fault;
    // Metrics of any glyph the map returns: long entries, then bearings only.
    const uint64_t longMetrics = ReadU16(hhea.data + 34);
    if (longMetrics == 0) return "its 'hhea' table counts no horizontal metrics";
    const uint64_t glyph = static_cast<uint64_t>(largest);
    const uint64_t needed = glyph < longMetrics ? 4 * glyph + 4 : 4 * longMetrics + 2 * (glyph - longMetrics) + 2;
    if (needed > hmtx.length)
        return "its 'hmtx' table does not reach glyph " + Num(glyph) + ", which its character map gives";
    // The reader scales by the ascender minus the descender: a small one
    // makes every font unit many pixels.
    const Table head = FindTable(bytes, "head");
    const int64_t em = head.length >= 54 ? ReadU16(head.data + 18) : 0;
    const int64_t height = int64_t{ReadS16(hhea.data + 4)} - ReadS16(hhea.data + 6);
    if (height * kMinHeightPerEm < em)
        return "its ascender minus its descender (" + std::to_string(height) + ") is less than 1/" +
               Num(kMinHeightPerEm) + " of its em (" + Num(uint64_t(em)) + ")";
    return {};
}

namespace {

// Checks of the pair adjustments in 'GPOS' the reader looks kerning up in,
// counting the entries they look at so that a table of overlapping offsets
// cannot keep them busy.
class GposCheck {
public:
    explicit GposCheck(const Table& gpos) : m_gpos(gpos) {}

    std::string Run() {
        // The version is read word by word, whatever the table's length;
        // another version is not read further.
        if (!m_gpos.Has(0, 2)) return Past("version");
        if (ReadU16(m_gpos.data) != 1) return {};
        if (!m_gpos.Has(0, 4)) return Past("version");
        if (ReadU16(m_gpos.data + 2) != 0) return {};
        if (!m_gpos.Has(0, 10)) return Past("header");
        const uint64_t list = ReadU16(m_gpos.data + 8);
        if (!m_gpos.Has(list, 2)) return Past("lookup list");
        const uint64_t lookups = ReadU16(m_gpos.data + list);
        if (!m_gpos.Has(list + 2, 2 * lookups)) return Past("lookup list");
        uint64_t subtables = 0;
        for (uint64_t i = 0; i < lookups; ++i) {
            const uint64_t lookup = list + ReadU16(m_gpos.data + list + 2 + 2 * i);
            // Every lookup's type and subtable count are read; only pair
            // adjustments (type 2) further.
            if (!m_gpos.Has(lookup, 6)) return Past("lookup " + Num(i));
            if (ReadU16(m_gpos.data + lookup) != 2) continue;
            const uint64_t count = ReadU16(m_gpos.data + lookup + 4);
            if (!m_gpos.Has(lookup + 6, 2 * count)) return Past("lookup " + Num(i));
            subtables += count;
            if (subtables > kMaxKerningSubtables)
                return "its 'GPOS' lookups list more than " + Num(kMaxKerningSubtables) + " pair subtables";
            for (uint64_t k = 0; k < count; ++k) {
                const std::string fault = PairSubtable(lookup + ReadU16(m_gpos.data + lookup + 6 + 2 * k));
                if (!fault.empty()) return fault + " (lookup " + Num(i) + ", subtable " + Num(k) + ")";
            }
        }
        return {};
    }

private:
    static std::string Past(const std::string& what) { return "its 'GPOS' " + what + " runs past the table"; }

    bool Spend(uint64_t entries) {
        if (entries > m_budget) return false;
        m_budget -= entries;
        return true;
    }

    // The largest coverage index the table can give a glyph, -1 when it
    // gives none, or a fault.
    std::string Coverage(uint64_t at, int64_t& largest) {
        largest = -1;
        if (!m_gpos.Has(at, 2)) return Past("coverage");
        const uint16_t format = ReadU16(m_gpos.data + at);
        if (format != 1 && format != 2) return {};
        if (!m_gpos.Has(at, 4)) return Past("coverage");
        const uint64_t count = ReadU16(m_gpos.data + at + 2);
        if (format == 1) {
            if (!m_gpos.Has(at + 4, 2 * count)) return Past("coverage");
            largest = static_cast<int64_t>(count) - 1;
            return {};
        }
        if (!m_gpos.Has(at + 4, 6 * count)) return Past("coverage");
        if (!Spend(count)) return kBusy;
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* range = m_gpos.data + at + 4 + 6 * i;
            const int64_t first = ReadU16(range), last = ReadU16(range + 2), index = ReadU16(range + 4);
            if (first <= last) largest = std::max(largest, index + last - first);
        }
        return {};
    }

    // Class definitions are read for their header and values; a class past
    // the subtable's counts is refused by the reader itself.
    std::string ClassDefinition(uint64_t at) {
        if (!m_gpos.Has(at, 2)) return Past("class definition");
        const uint16_t format = ReadU16(m_gpos.data + at);
        if (format == 1) {
            if (!m_gpos.Has(at, 6) || !m_gpos.Has(at + 6, 2ull * ReadU16(m_gpos.data + at + 4)))
                return Past("class definition");
        } else if (format == 2) {
            if (!m_gpos.Has(at, 4) || !m_gpos.Has(at + 4, 6ull * ReadU16(m_gpos.data + at + 2)))
                return Past("class definition");
        }
        return {};
    }

    std::string PairSubtable(uint64_t at) {
        if (!m_gpos.Has(at, 4)) return Past("pair subtable");
        const uint16_t format = ReadU16(m_gpos.data + at);
        int64_t largest = -1;
        if (std::string fault = Coverage(at + ReadU16(m_gpos.data + at + 2), largest); !fault.empty()) return fault;
        if (largest < 0 || (format != 1 && format != 2)) return {};
        if (!m_gpos.Has(at, 8)) return Past("pair subtable");
        // Only horizontal advances of the first glyph are read.
        if (ReadU16(m_gpos.data + at + 4) != 4 || ReadU16(m_gpos.data + at + 6) != 0) return {};
        if (format == 1) {
            // The pair set of every coverage index is found, and its count
            // read, before the index is checked against the pair sets'.
            if (!m_gpos.Has(at, 10) || !m_gpos.Has(at + 10, 2 * (static_cast<uint64_t>(largest) + 1)))
                return Past("pair set list");
            const uint64_t sets = ReadU16(m_gpos.data + at + 8);
            if (!Spend(static_cast<uint64_t>(largest) + 1)) return kBusy;
            for (uint64_t i = 0; i <= static_cast<uint64_t>(largest); ++i) {
                const uint64_t set = at + ReadU16(m_gpos.data + at + 10 + 2 * i);
                if (!m_gpos.Has(set, 2)) return Past("pair set");
                if (i < sets && !m_gpos.Has(set + 2, 4ull * ReadU16(m_gpos.data + set))) return Past("pair set");
            }
            return {};
        }
        if (!m_gpos.Has(at, 16)) return Past("pair subtable");
        for (uint64_t field : {8u, 10u})
            if (std::string fault = ClassDefinition(at + ReadU16(m_gpos.data + at + field)); !fault.empty()) return fault;
        const uint64_t first = ReadU16(m_gpos.data + at + 12), second = ReadU16(m_gpos.data + at + 14);
        if (!m_gpos.Has(at + 16, 2 * first * second)) return Past("class records");
        return {};
    }

    static constexpr const char* kBusy = "its 'GPOS' pair adjustments are too many to look up";
    Table m_gpos;
    // Entries of coverage ranges and pair set lists looked at in all; real
    // fonts stay far below.
    uint64_t m_budget = uint64_t{1} << 22;
};

} // namespace

std::string KerningFault(const uint8_t* bytes, uint64_t size) {
    if (!bytes || size < 12) return {};
    // With 'GPOS' the reader never reads 'kern'.
    if (const Table gpos = FindTable(bytes, "GPOS"); gpos.data) return GposCheck(gpos).Run();
    const Table kern = FindTable(bytes, "kern");
    if (!kern.data) return {};
    // Only the first subtable, and only when it is horizontal (format word 1).
    if (!kern.Has(0, 4)) return "its 'kern' table is shorter than its header";
    if (ReadU16(kern.data + 2) == 0) return {};
    if (!kern.Has(0, 10)) return "its 'kern' table is shorter than its first subtable's header";
    if (ReadU16(kern.data + 8) != 1) return {};
    if (!kern.Has(0, 12) || !kern.Has(18, 6ull * ReadU16(kern.data + 10)))
        return "its 'kern' pairs run past the table";
    return {};
}

std::string FontFileFault(const uint8_t* bytes, uint64_t size) {
    std::vector<uint32_t> points;
    return FontFileFault(bytes, size, points);
}

std::string FontFileFault(const uint8_t* bytes, uint64_t size, std::vector<uint32_t>& glyphPoints) {
    std::string fault = FontDirectoryFault(bytes, size);
    if (fault.empty()) fault = GlyphOutlineFault(bytes, size, glyphPoints);
    if (fault.empty()) fault = GlyphMetricsFault(bytes, size);
    if (fault.empty()) fault = KerningFault(bytes, size);
    if (!fault.empty()) glyphPoints.clear();
    return fault;
}

} // namespace PL

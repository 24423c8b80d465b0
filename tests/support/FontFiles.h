#pragma once
// Small font files built byte by byte for the font reader's tests: whole
// fonts the reader takes, and the tables to damage them with.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace PLTest::fonts {

using Bytes = std::vector<uint8_t>;

inline void PutU16(Bytes& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v >> 8);
    out[at + 1] = uint8_t(v);
}
inline void PutU32(Bytes& out, size_t at, uint32_t v) {
    PutU16(out, at, v >> 16);
    PutU16(out, at + 2, v & 0xFFFF);
}
inline uint32_t GetU16(const Bytes& in, size_t at) { return uint32_t(in[at]) << 8 | in[at + 1]; }
inline uint32_t GetU32(const Bytes& in, size_t at) { return GetU16(in, at) << 16 | GetU16(in, at + 2); }
inline void AppendU16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

inline Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Table {
    const char* tag;
    Bytes bytes;
};

// A font file of the given tables, each 4-byte aligned after the directory.
inline Bytes FontOf(const std::vector<Table>& tables) {
    Bytes out(12 + 16 * tables.size(), 0);
    PutU32(out, 0, 0x00010000);
    PutU16(out, 4, uint32_t(tables.size()));
    for (size_t i = 0; i < tables.size(); ++i) {
        while (out.size() % 4) out.push_back(0);
        const size_t record = 12 + 16 * i;
        std::memcpy(&out[record], tables[i].tag, 4);
        PutU32(out, record + 8, uint32_t(out.size()));
        PutU32(out, record + 12, uint32_t(tables[i].bytes.size()));
        out.insert(out.end(), tables[i].bytes.begin(), tables[i].bytes.end());
    }
    return out;
}

// Offset of a table's record in a font file's directory, 0 when it has none.
inline size_t RecordOf(const Bytes& font, const char* tag) {
    for (uint32_t i = 0; i < GetU16(font, 4); ++i)
        if (std::memcmp(&font[12 + 16 * i], tag, 4) == 0) return 12 + 16 * i;
    return 0;
}
// Offset of a table in a font file, 0 when it has none.
inline size_t TableOffset(const Bytes& font, const char* tag) {
    const size_t record = RecordOf(font, tag);
    return record ? GetU32(font, record + 8) : 0;
}

inline Bytes Head(int16_t locaFormat) {
    Bytes head(54, 0);
    PutU16(head, 18, 1000); // units per em
    PutU16(head, 50, uint16_t(locaFormat));
    return head;
}
inline Bytes Maxp(uint32_t glyphs) {
    Bytes maxp(6, 0);
    PutU16(maxp, 4, glyphs);
    return maxp;
}
inline Bytes Loca(int16_t format, const std::vector<uint32_t>& offsets) {
    Bytes loca(offsets.size() * (format == 0 ? 2 : 4), 0);
    for (size_t i = 0; i < offsets.size(); ++i) {
        if (format == 0) PutU16(loca, 2 * i, offsets[i] / 2);
        else PutU32(loca, 4 * i, offsets[i]);
    }
    return loca;
}
inline Bytes Hhea(uint32_t longMetrics, int16_t ascender = 800, int16_t descender = -200) {
    Bytes hhea(36, 0);
    PutU16(hhea, 4, uint16_t(ascender));
    PutU16(hhea, 6, uint16_t(descender));
    PutU16(hhea, 34, longMetrics);
    return hhea;
}

// One contour of one point; flag 0x07 (on curve, one-byte x and y), or 0x01
// (two-byte x and y, which overruns the 18 bytes).
inline Bytes SimpleGlyph(uint8_t flag = 0x07) { return {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, flag, 5, 5, 0}; }
// A composite of one component at offsets given as byte x/y values.
inline Bytes CompositeGlyph(uint32_t part) {
    Bytes g = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0};
    PutU16(g, 12, part);
    return g;
}

struct Point {
    int16_t x, y;
    bool onCurve = true;
};
// A simple glyph of the given contours, its box taken from the points, every
// coordinate stored as a two-byte change.
inline Bytes GlyphOf(const std::vector<std::vector<Point>>& contours) {
    Bytes g(10, 0);
    PutU16(g, 0, uint32_t(contours.size()));
    int16_t box[4] = {32767, 32767, -32768, -32768};
    std::vector<Point> points;
    for (const auto& contour : contours) {
        points.insert(points.end(), contour.begin(), contour.end());
        AppendU16(g, uint32_t(points.size() - 1));
    }
    for (const Point& p : points) {
        box[0] = std::min(box[0], p.x);
        box[1] = std::min(box[1], p.y);
        box[2] = std::max(box[2], p.x);
        box[3] = std::max(box[3], p.y);
    }
    for (int i = 0; i < 4 && !points.empty(); ++i) PutU16(g, 2 + 2 * size_t(i), uint16_t(box[i]));
    AppendU16(g, 0); // no instructions
    for (const Point& p : points) g.push_back(p.onCurve ? 1 : 0);
    int16_t x = 0, y = 0;
    for (const Point& p : points) AppendU16(g, uint16_t(int16_t(p.x - x))), x = p.x;
    for (const Point& p : points) AppendU16(g, uint16_t(int16_t(p.y - y))), y = p.y;
    return g;
}
// A glyph's stored box, whatever its points.
inline Bytes WithBox(Bytes glyph, int16_t xMin, int16_t yMin, int16_t xMax, int16_t yMax) {
    const int16_t box[] = {xMin, yMin, xMax, yMax};
    for (size_t i = 0; i < 4; ++i) PutU16(glyph, 2 + 2 * i, uint16_t(box[i]));
    return glyph;
}
// One contour of count points off the curve, alternating between a and b:
// every curve the reader makes of it runs from their midpoint out to one of
// them and back, as far from its chord as a and b lie apart.
inline Bytes ZigzagGlyph(size_t count, Point a, Point b) {
    std::vector<Point> points;
    for (size_t i = 0; i < count; ++i) points.push_back(i % 2 ? Point{b.x, b.y, false} : Point{a.x, a.y, false});
    return GlyphOf({points});
}
// A square from (left, bottom) to (right, top), on the curve.
inline Bytes Square(int16_t left, int16_t bottom, int16_t right, int16_t top) {
    return GlyphOf({{{left, bottom}, {left, top}, {right, top}, {right, bottom}}});
}

// The ranks of the tops of n pairs of lines (a pair sharing its top, as
// the two slanted sides of a flat-bottomed triangle do) in the order that
// makes the glyph reader's sort of lines, a quicksort on the median of three
// finished by an insertion sort, compare the most: McIlroy's adversary, run
// against the same sort, settles a top only when the sort makes it.
inline std::vector<uint32_t> SortKillerRanks(uint32_t pairs) {
    const uint32_t n = 2 * pairs, gas = n;
    std::vector<uint32_t> rank(n, gas);
    uint32_t settled = 0, candidate = 0;
    auto less = [&](uint32_t a, uint32_t b) {
        if ((a ^ 1) == b || a == b) return false;
        if (rank[a] == gas && rank[b] == gas) {
            const uint32_t frozen = a == candidate ? a : b;
            rank[frozen] = rank[frozen ^ 1] = settled++;
        }
        if (rank[a] == gas) candidate = a;
        else if (rank[b] == gas) candidate = b;
        return rank[a] < rank[b];
    };
    std::vector<uint32_t> items(n);
    for (uint32_t i = 0; i < n; ++i) items[i] = i;
    auto quicksort = [&](auto& self, uint32_t* p, int count) -> void {
        while (count > 12) {
            const int m = count >> 1;
            const bool c01 = less(p[0], p[m]), c12 = less(p[m], p[count - 1]);
            if (c01 != c12) std::swap(p[less(p[0], p[count - 1]) == c12 ? 0 : count - 1], p[m]);
            std::swap(p[0], p[m]);
            int i = 1, j = count - 1;
            for (;;) {
                while (less(p[i], p[0])) ++i;
                while (less(p[0], p[j])) --j;
                if (i >= j) break;
                std::swap(p[i++], p[j--]);
            }
            if (j < count - i) {
                self(self, p, j);
                p += i;
                count -= i;
            } else {
                self(self, p + i, count - i);
                count = j;
            }
        }
    };
    quicksort(quicksort, items.data(), int(n));
    for (uint32_t i = 0; i < n; ++i)
        if (rank[i] == gas) rank[i] = rank[i ^ 1] = settled++;
    std::vector<uint32_t> ranks(pairs);
    for (uint32_t i = 0; i < pairs; ++i) ranks[i] = rank[2 * i];
    return ranks;
}

struct Part {
    uint16_t glyph;
    int16_t dx = 0, dy = 0;
    // A uniform scale in 2.14 fixed point, 0 for none.
    uint16_t scale = 0;
};
// A composite glyph of the given components, offsets as words.
inline Bytes CompositeOf(const std::vector<Part>& parts) {
    Bytes g(10, 0);
    PutU16(g, 0, 0xFFFF);
    for (size_t i = 0; i < parts.size(); ++i) {
        const Part& p = parts[i];
        const uint16_t flags = 0x0001 | 0x0002 | (p.scale ? 0x0008 : 0) | (i + 1 < parts.size() ? 0x0020 : 0);
        AppendU16(g, flags);
        AppendU16(g, p.glyph);
        AppendU16(g, uint16_t(p.dx));
        AppendU16(g, uint16_t(p.dy));
        if (p.scale) AppendU16(g, p.scale);
    }
    return g;
}

// A 'cmap' of one Windows Unicode record pointing at the given subtable.
inline Bytes CmapOf(const Bytes& subtable, uint32_t offset = 12) {
    Bytes cmap(12, 0);
    PutU16(cmap, 2, 1);
    PutU16(cmap, 4, 3);
    PutU16(cmap, 6, 1);
    PutU32(cmap, 8, offset);
    return Cat(cmap, subtable);
}
// Format 4 with the given segments (end, start, delta, range offset) and the
// binary-search fields worked out from the count unless given.
struct Segment {
    uint16_t end, start, delta, rangeOffset;
};
inline Bytes Format4(const std::vector<Segment>& segments, int shiftOverride = -1,
                     const std::vector<uint16_t>& glyphs = {}) {
    const uint32_t count = uint32_t(segments.size());
    uint32_t power = 1;
    while (power * 2 <= count) power *= 2;
    uint32_t selector = 0;
    while ((1u << selector) < power) ++selector;
    Bytes t(16 + 8 * count + 2 * glyphs.size(), 0);
    PutU16(t, 0, 4);
    PutU16(t, 2, uint32_t(t.size()));
    PutU16(t, 6, 2 * count);
    PutU16(t, 8, 2 * power);
    PutU16(t, 10, selector);
    PutU16(t, 12, shiftOverride >= 0 ? uint32_t(shiftOverride) : 2 * (count - power));
    for (uint32_t i = 0; i < count; ++i) {
        PutU16(t, 14 + 2 * i, segments[i].end);
        PutU16(t, 16 + 2 * count + 2 * i, segments[i].start);
        PutU16(t, 16 + 4 * count + 2 * i, segments[i].delta);
        PutU16(t, 16 + 6 * count + 2 * i, segments[i].rangeOffset);
    }
    for (size_t i = 0; i < glyphs.size(); ++i) PutU16(t, 16 + 8 * count + 2 * i, glyphs[i]);
    return t;
}
// Format 12 of one group: code points first..last from the given glyph on.
inline Bytes Format12(uint32_t first, uint32_t last, uint32_t glyph, uint32_t groups = 1) {
    Bytes t(28, 0);
    PutU16(t, 0, 12);
    PutU32(t, 4, 28);
    PutU32(t, 12, groups);
    PutU32(t, 16, first);
    PutU32(t, 20, last);
    PutU32(t, 24, glyph);
    return t;
}
// Format 13 of one group: code points first..last all to the one glyph.
inline Bytes Format13(uint32_t first, uint32_t last, uint32_t glyph) {
    Bytes t = Format12(first, last, glyph);
    PutU16(t, 0, 13);
    return t;
}
// Kerning of one horizontal format-0 subtable counting the given pairs but holding one.
inline Bytes Kern(uint32_t countedPairs) {
    Bytes kern(24, 0);
    PutU16(kern, 2, 1);
    PutU16(kern, 8, 1);
    PutU16(kern, 10, countedPairs);
    return kern;
}

// 'GPOS' version 1.0 of one pair-adjustment lookup (type 2) of the given
// subtables.
inline Bytes GposOf(const std::vector<Bytes>& subtables, uint16_t lookupType = 2) {
    Bytes g(10, 0);
    PutU32(g, 0, 0x00010000);
    PutU16(g, 8, 10); // the lookup list
    AppendU16(g, 1);
    AppendU16(g, 4); // the lookup, from the list
    Bytes lookup(6, 0);
    PutU16(lookup, 0, lookupType);
    PutU16(lookup, 4, uint32_t(subtables.size()));
    size_t at = 6 + 2 * subtables.size();
    for (const Bytes& s : subtables) AppendU16(lookup, uint32_t(at)), at += s.size();
    for (const Bytes& s : subtables) lookup = Cat(lookup, s);
    return Cat(g, lookup);
}
// Coverage of format 1 listing the glyphs.
inline Bytes CoverageOf(const std::vector<uint16_t>& glyphs) {
    Bytes c;
    AppendU16(c, 1);
    AppendU16(c, uint32_t(glyphs.size()));
    for (uint16_t g : glyphs) AppendU16(c, g);
    return c;
}
struct Pair {
    uint16_t second;
    int16_t advance;
};
// Pair adjustment format 1: for each covered first glyph its pairs; the
// pair set count as given, or one a covered glyph.
inline Bytes PairPos1(const std::vector<uint16_t>& firsts, const std::vector<std::vector<Pair>>& sets,
                      int setCount = -1) {
    Bytes t(10, 0);
    PutU16(t, 0, 1);
    PutU16(t, 4, 4);
    PutU16(t, 8, setCount >= 0 ? uint32_t(setCount) : uint32_t(sets.size()));
    size_t at = 10 + 2 * sets.size();
    Bytes body;
    for (const auto& set : sets) {
        AppendU16(t, uint32_t(at + body.size()));
        AppendU16(body, uint32_t(set.size()));
        for (const Pair& p : set) AppendU16(body, p.second), AppendU16(body, uint16_t(p.advance));
    }
    PutU16(t, 2, uint32_t(at + body.size()));
    return Cat(Cat(t, body), CoverageOf(firsts));
}
// Pair adjustment format 2: first glyphs in class 0 unless listed in classes
// of format 2, and second glyphs likewise; records[first class][second class].
inline Bytes PairPos2(const std::vector<uint16_t>& firsts, const std::vector<Segment>& firstClasses,
                      const std::vector<Segment>& secondClasses, uint32_t class1Count, uint32_t class2Count,
                      const std::vector<int16_t>& records) {
    auto classes = [](const std::vector<Segment>& ranges) {
        Bytes c;
        AppendU16(c, 2);
        AppendU16(c, uint32_t(ranges.size()));
        for (const Segment& r : ranges) AppendU16(c, r.start), AppendU16(c, r.end), AppendU16(c, r.delta);
        return c;
    };
    Bytes t(16, 0);
    PutU16(t, 0, 2);
    PutU16(t, 4, 4);
    PutU16(t, 12, class1Count);
    PutU16(t, 14, class2Count);
    for (int16_t r : records) AppendU16(t, uint16_t(r));
    PutU16(t, 2, uint32_t(t.size()));
    t = Cat(t, CoverageOf(firsts));
    PutU16(t, 8, uint32_t(t.size()));
    t = Cat(t, classes(firstClasses));
    PutU16(t, 10, uint32_t(t.size()));
    return Cat(t, classes(secondClasses));
}

struct VerticalMetrics {
    uint16_t em = 1000;
    int16_t ascender = 800, descender = -200;
};
// A whole font the reader takes: glyph 0 empty, then the given glyphs for
// 'A', 'B', ... in turn (or as the character map subtable given maps
// them), 1000 units to the em, ascender 800, descender -200 (or the
// metrics given), every advance 600; with extra tables (say 'GPOS') after
// the others.
inline Bytes ReadableFont(const std::vector<Bytes>& glyphs, const std::vector<Table>& extra = {},
                          VerticalMetrics metrics = {}, const Bytes& characterMap = {}) {
    const uint32_t count = uint32_t(glyphs.size()) + 1;
    Bytes glyf;
    std::vector<uint32_t> offsets = {0, 0};
    for (const Bytes& g : glyphs) {
        glyf = Cat(glyf, g);
        while (glyf.size() % 4) glyf.push_back(0);
        offsets.push_back(uint32_t(glyf.size()));
    }
    const std::vector<Segment> segments = {{uint16_t('A' + count - 2), 'A', uint16_t(1 - 'A'), 0},
                                           {0xFFFF, 0xFFFF, 1, 0}};
    Bytes hmtx;
    for (uint32_t i = 0; i < count; ++i) AppendU16(hmtx, 600), AppendU16(hmtx, 0);
    Bytes head = Head(1);
    PutU16(head, 18, metrics.em);
    std::vector<Table> tables = {{"cmap", CmapOf(characterMap.empty() ? Format4(segments) : characterMap)},
                                 {"glyf", glyf},
                                 {"head", head},
                                 {"hhea", Hhea(count, metrics.ascender, metrics.descender)},
                                 {"hmtx", hmtx},
                                 {"loca", Loca(1, offsets)},
                                 {"maxp", Maxp(count)}};
    tables.insert(tables.end(), extra.begin(), extra.end());
    return FontOf(tables);
}

// A font whose every character shows one triangle with a true box, its
// ascender minus descender the least the checks take (1/8 em), so that its
// glyph is `pixels` oversampled pixels square (twice the pixels across) at
// `at` px, or, `far`, its box only 10 units square and the triangle far
// outside it.
inline Bytes TriangleFont(int32_t pixels, int32_t at, bool far = false) {
    const auto side = int16_t(int64_t(pixels) * 125 / (2 * int64_t(at)));
    const int16_t x = far ? int16_t(32767 - side) : 0;
    Bytes glyph = GlyphOf({{{x, 0}, {int16_t(x + side / 2), side}, {int16_t(x + side), 0}}});
    if (far) glyph = WithBox(glyph, 0, 0, 10, 10);
    return ReadableFont({glyph}, {}, {1000, 100, -25}, Format13(0x20, 0xFFFF, 1));
}

} // namespace PLTest::fonts

#include "engine/media/FontAsset.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <stb_rect_pack.h> // before the glyph reader, which then packs with it
#include <stb_truetype.h>

#include "engine/core/AppRoot.h"
#include "engine/core/Log.h"
#include "engine/media/AssetDatabase.h"

namespace PL {

namespace {

constexpr int32_t kMaxAtlasSide = 8192;
constexpr int kPackPadding = 1;
constexpr int kOversample = 2;

uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
int16_t ReadS16(const uint8_t* p) { return static_cast<int16_t>(ReadU16(p)); }

// Offset of the 'hhea' table; the directory has been checked.
uint64_t FindHhea(const uint8_t* bytes) {
    const uint16_t count = ReadU16(bytes + 4);
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* record = bytes + 12 + 16u * i;
        if (std::memcmp(record, "hhea", 4) == 0) return ReadU32(record + 8);
    }
    return 0;
}

AssetDatabase* DatabaseOf(const Object& object) {
    if (!HasAppRoot(object.GetPool())) return nullptr;
    Handle<AppRoot> root = GetAppRoot(object.GetPool());
    return root->assetDatabase.IsValid() ? root->assetDatabase.Get() : nullptr;
}

} // namespace

bool IsValidFontDirectory(const uint8_t* bytes, uint64_t size) {
    if (!bytes || size < 12) return false;
    // The version tags the glyph reader takes for one font; with any other
    // its packer looks for a font at offset -1.
    static constexpr char kTags[][4] = {{'\0', '\1', '\0', '\0'}, {'1', '\0', '\0', '\0'}, {'t', 'r', 'u', 'e'},
                                        {'t', 'y', 'p', '1'},       {'O', 'T', 'T', 'O'}};
    if (std::none_of(std::begin(kTags), std::end(kTags), [&](const char* tag) { return std::memcmp(bytes, tag, 4) == 0; }))
        return false;
    const uint64_t count = ReadU16(bytes + 4);
    if (12 + 16 * count > size) return false;
    bool hasHhea = false;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* record = bytes + 12 + 16 * i;
        const uint64_t offset = ReadU32(record + 8), length = ReadU32(record + 12);
        if (offset > size || length > size - offset) return false;
        if (std::memcmp(record, "hhea", 4) == 0) hasHhea = length >= 36;
    }
    return hasHhea;
}

namespace {

struct TableSpan {
    const uint8_t* data = nullptr;
    uint64_t length = 0;
};

TableSpan FindTable(const uint8_t* bytes, const char tag[4]) {
    const uint16_t count = ReadU16(bytes + 4);
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* record = bytes + 12 + 16u * i;
        if (std::memcmp(record, tag, 4) == 0) return {bytes + ReadU32(record + 8), ReadU32(record + 12)};
    }
    return {};
}

// A simple glyph: end points strictly rising, then instructions, flags
// (with repeats) and coordinates, all within the glyph's bytes.
bool SimpleGlyphFits(const uint8_t* glyph, uint64_t length, int32_t contours) {
    uint64_t at = 10;
    if (at + 2u * static_cast<uint64_t>(contours) + 2 > length) return false;
    int32_t last = -1;
    for (int32_t c = 0; c < contours; ++c) {
        const int32_t end = ReadU16(glyph + at + 2u * static_cast<uint64_t>(c));
        if (end <= last) return false;
        last = end;
    }
    at += 2u * static_cast<uint64_t>(contours);
    const uint64_t instructions = ReadU16(glyph + at);
    at += 2 + instructions;
    if (at > length) return false;
    const int64_t points = contours > 0 ? last + 1 : 0;
    uint64_t coordinateBytes = 0;
    for (int64_t point = 0; point < points;) {
        if (at >= length) return false;
        const uint8_t flag = glyph[at++];
        int64_t repeat = 1;
        if (flag & 8) {
            if (at >= length) return false;
            repeat += glyph[at++];
        }
        const uint64_t x = (flag & 2) ? 1 : (flag & 16) ? 0 : 2;
        const uint64_t y = (flag & 4) ? 1 : (flag & 32) ? 0 : 2;
        const int64_t taken = std::min(repeat, points - point);
        coordinateBytes += static_cast<uint64_t>(taken) * (x + y);
        point += repeat;
    }
    return at + coordinateBytes <= length;
}

// A composite glyph: each component's record within the glyph's bytes, its
// offsets given as x/y values (the reader handles no other kind).
bool CompositeGlyphFits(const uint8_t* glyph, uint64_t length, uint32_t glyphCount, std::vector<uint16_t>& parts) {
    uint64_t at = 10;
    for (;;) {
        if (at + 4 > length) return false;
        const uint16_t flags = ReadU16(glyph + at);
        const uint16_t part = ReadU16(glyph + at + 2);
        at += 4;
        if (!(flags & 2) || part >= glyphCount) return false;
        at += (flags & 1) ? 4 : 2;
        at += (flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0;
        if (at > length) return false;
        parts.push_back(part);
        if (!(flags & 0x20)) return true;
    }
}

} // namespace

bool HasSafeGlyphOutlines(const uint8_t* bytes, uint64_t size) {
    if (!bytes || size < 12) return false;
    const TableSpan glyf = FindTable(bytes, "glyf");
    if (!glyf.data) return true;
    const TableSpan head = FindTable(bytes, "head");
    const TableSpan maxp = FindTable(bytes, "maxp");
    const TableSpan loca = FindTable(bytes, "loca");
    if (head.length < 54 || maxp.length < 6 || !loca.data) return false;
    const int16_t format = ReadS16(head.data + 50);
    const uint32_t glyphCount = ReadU16(maxp.data + 4);
    const uint64_t entrySize = format == 0 ? 2 : format == 1 ? 4 : 0;
    if (entrySize == 0 || loca.length < entrySize * (glyphCount + 1u)) return false;
    auto entry = [&](uint32_t i) -> uint64_t {
        return format == 0 ? 2u * uint64_t{ReadU16(loca.data + 2u * i)} : uint64_t{ReadU32(loca.data + 4u * i)};
    };
    // Components of each composite; a chain that comes back to a glyph is refused.
    std::vector<std::vector<uint16_t>> components(glyphCount);
    for (uint32_t i = 0; i < glyphCount; ++i) {
        const uint64_t start = entry(i), end = entry(i + 1);
        if (start > end || end > glyf.length) return false;
        if (start == end) continue;
        const uint8_t* glyph = glyf.data + start;
        const uint64_t length = end - start;
        if (length < 10) return false;
        const int16_t contours = ReadS16(glyph);
        const bool fits = contours >= 0 ? SimpleGlyphFits(glyph, length, contours)
                                        : CompositeGlyphFits(glyph, length, glyphCount, components[i]);
        if (!fits) return false;
    }
    // 0 unvisited, 1 on the current path, 2 done.
    std::vector<uint8_t> state(glyphCount, 0);
    std::vector<std::pair<uint32_t, size_t>> stack;
    for (uint32_t first = 0; first < glyphCount; ++first) {
        if (state[first] != 0 || components[first].empty()) continue;
        stack.push_back({first, 0});
        state[first] = 1;
        while (!stack.empty()) {
            auto& [glyph, next] = stack.back();
            if (next == components[glyph].size()) {
                state[glyph] = 2;
                stack.pop_back();
                continue;
            }
            const uint16_t part = components[glyph][next++];
            if (state[part] == 1) return false;
            if (state[part] == 0) {
                state[part] = 1;
                stack.push_back({part, 0});
            }
        }
    }
    return true;
}

namespace {

// Largest glyph index the character-map subtable the glyph reader chooses can
// return, or -1 when the reader would step outside 'cmap' (or the subtable's
// format is one it cannot read and would stop the program on).
int64_t LargestMappedGlyph(const TableSpan& cmap) {
    if (cmap.length < 4) return -1;
    const uint32_t records = ReadU16(cmap.data + 2);
    if (4 + 8ull * records > cmap.length) return -1;
    // The reader takes the last Unicode record, as it does.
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
    if (!chosen) return 0; // refused by the reader itself
    if (offset + 2 > cmap.length) return -1;
    const uint8_t* sub = cmap.data + offset;
    const uint64_t avail = cmap.length - offset;
    int64_t largest = 0;
    switch (ReadU16(sub)) {
    case 0: {
        if (avail < 6) return -1;
        const uint64_t bytes = ReadU16(sub + 2);
        if (bytes > avail) return -1;
        for (uint64_t at = 6; at < bytes; ++at) largest = std::max<int64_t>(largest, sub[at]);
        return largest;
    }
    case 6: {
        if (avail < 10) return -1;
        const uint64_t count = ReadU16(sub + 8);
        if (10 + 2 * count > avail) return -1;
        for (uint64_t i = 0; i < count; ++i) largest = std::max<int64_t>(largest, ReadU16(sub + 10 + 2 * i));
        return largest;
    }
    case 4: {
        if (avail < 14) return -1;
        const uint64_t segments = ReadU16(sub + 6) >> 1;
        uint32_t range = ReadU16(sub + 8) >> 1;
        const uint32_t selector = ReadU16(sub + 10);
        const uint64_t shift = ReadU16(sub + 12) >> 1;
        if (segments == 0 || 16 + 8 * segments > avail) return -1;
        // The binary search trusts these three fields: the segment it ends on
        // must exist whatever the code point.
        uint64_t reach = 0;
        for (uint32_t step = 0; step < selector && range > 0; ++step) reach += (range >>= 1);
        if (shift >= segments || shift + reach >= segments) return -1;
        const uint64_t ends = 14, starts = 16 + 2 * segments, deltas = starts + 2 * segments,
                       rangeOffsets = deltas + 2 * segments;
        // Real maps read each glyph entry once; a map whose ranges overlap
        // beyond that is taken to reach every glyph index.
        uint64_t budget = avail;
        for (uint64_t i = 0; i < segments; ++i) {
            const uint32_t last = ReadU16(sub + ends + 2 * i), start = ReadU16(sub + starts + 2 * i);
            const uint32_t rangeOffset = ReadU16(sub + rangeOffsets + 2 * i);
            if (start > last) continue;
            const uint32_t span = last - start;
            if (rangeOffset == 0) {
                const uint32_t first = (start + ReadU16(sub + deltas + 2 * i)) & 0xFFFF;
                largest = std::max<int64_t>(largest, first + span > 0xFFFF ? 0xFFFF : first + span);
                continue;
            }
            const uint64_t at = rangeOffsets + 2 * i + rangeOffset;
            if (at + 2ull * span + 2 > avail) return -1;
            if (span + 1 > budget) {
                largest = 0xFFFF;
                continue;
            }
            budget -= span + 1;
            for (uint32_t k = 0; k <= span; ++k) largest = std::max<int64_t>(largest, ReadU16(sub + at + 2 * k));
        }
        return largest;
    }
    case 12:
    case 13: {
        if (avail < 16) return -1;
        const uint64_t groups = ReadU32(sub + 12);
        if (16 + 12 * groups > avail) return -1;
        const bool ranged = ReadU16(sub) == 12;
        for (uint64_t i = 0; i < groups; ++i) {
            const uint8_t* group = sub + 16 + 12 * i;
            const uint64_t first = ReadU32(group), last = ReadU32(group + 4), glyph = ReadU32(group + 8);
            if (first > last) continue;
            largest = std::max<int64_t>(largest, static_cast<int64_t>(ranged ? glyph + (last - first) : glyph));
        }
        return largest;
    }
    default:
        return -1;
    }
}

} // namespace

bool HasSafeGlyphMetrics(const uint8_t* bytes, uint64_t size) {
    if (!bytes || size < 12) return false;
    const TableSpan cmap = FindTable(bytes, "cmap");
    const TableSpan hhea = FindTable(bytes, "hhea");
    const TableSpan hmtx = FindTable(bytes, "hmtx");
    if (!cmap.data || !hmtx.data) return true; // refused by the reader itself
    const int64_t largest = LargestMappedGlyph(cmap);
    if (largest < 0 || hhea.length < 36) return false;
    // Metrics of any glyph the map returns: long entries, then bearings only.
    const uint64_t longMetrics = ReadU16(hhea.data + 34);
    if (longMetrics == 0) return false;
    const uint64_t glyph = static_cast<uint64_t>(largest);
    const uint64_t needed = glyph < longMetrics ? 4 * glyph + 4 : 4 * longMetrics + 2 * (glyph - longMetrics) + 2;
    if (needed > hmtx.length) return false;
    // Kerning pairs: the first subtable's pair count is trusted too.
    const TableSpan kern = FindTable(bytes, "kern");
    if (kern.data) {
        if (kern.length < 4) return false;
        if (ReadU16(kern.data + 2) >= 1) {
            if (kern.length < 10) return false;
            if (ReadU16(kern.data + 8) == 1 && (kern.length < 12 || 18 + 6ull * ReadU16(kern.data + 10) > kern.length))
                return false;
        }
    }
    return true;
}

FontAsset::FontAsset() = default;
FontAsset::~FontAsset() {
    for (auto& entry : m_atlases) ReleaseAtlas(entry.second);
    delete m_info;
    if (m_bytes) FreeBytes(m_bytes);
}

void FontAsset::Init() {
    m_bytes = nullptr;
    m_size = 0;
    m_info = nullptr;
}

int FontAsset::Decode(uint8_t* bytes, uint32_t size) {
    if (m_bytes) Unload();
    if (!bytes) return 0;
    if (static_cast<int32_t>(size) > 0 && IsValidFontDirectory(bytes, size) && HasSafeGlyphOutlines(bytes, size) &&
        HasSafeGlyphMetrics(bytes, size)) {
        auto* info = new stbtt_fontinfo();
        if (stbtt_InitFont(info, bytes, 0)) {
            const uint8_t* hhea = bytes + FindHhea(bytes);
            const int16_t ascender = ReadS16(hhea + 4), descender = ReadS16(hhea + 6);
            // The glyph reader scales by ascender minus descender: at zero or
            // below every glyph box turns inside out and the packer fails.
            if (ascender > descender) {
                m_bytes = bytes;
                m_size = static_cast<int32_t>(size);
                m_info = info;
                m_ascender = ascender;
                m_descender = descender;
                m_lineGap = ReadS16(hhea + 8);
                return 0;
            }
            delete info;
            PL_LOG("Font \"%s\" is refused: its ascender (%d) is not above its descender (%d)", GetName(), ascender,
                   descender);
            FreeBytes(bytes);
            return 0;
        }
        delete info;
    }
    PL_LOG("Font \"%s\" is not a readable TrueType font", GetName());
    FreeBytes(bytes);
    return 0;
}

void FontAsset::ReleaseAtlas(FontAtlas& atlas) {
    if (atlas.pack) {
        stbtt_PackEnd(atlas.pack);
        delete atlas.pack;
        atlas.pack = nullptr;
    }
    atlas.chars.clear();
    atlas.glyphIndex.clear();
}

void FontAsset::Unload() {
    if (m_bytes) FreeBytes(m_bytes);
    m_bytes = nullptr;
    m_size = 0;
    delete m_info;
    m_info = nullptr;
    m_ascender = m_descender = m_lineGap = 0;
    AssetDatabase* database = DatabaseOf(*this);
    for (auto& [pixelSize, atlas] : m_atlases) {
        if (database) {
            Handle<ImageAsset> image = database->FindImage(GetAtlasName(pixelSize).c_str());
            if (image.IsValid()) image->Unload();
        }
        ReleaseAtlas(atlas);
    }
    m_atlases.clear();
}

bool FontAsset::Encode(uint8_t*& outBytes, uint64_t& outSize, bool /*forExport*/) {
    outBytes = m_bytes;
    outSize = m_bytes ? static_cast<uint64_t>(m_size) : 0;
    return true;
}

std::string FontAsset::GetAtlasName(int32_t pixelSize) const {
    return std::string(GetName()) + "_" + std::to_string(pixelSize);
}

int32_t FontAsset::AtlasSide(int32_t pixelSize, size_t count) {
    const double wanted = static_cast<double>(pixelSize) * std::sqrt(static_cast<double>(count)) * 2.0;
    if (!(wanted < kMaxAtlasSide)) return kMaxAtlasSide;
    int64_t side = wanted > 0.0 ? static_cast<int64_t>(wanted) : 0;
    if (side == 0 || (side & (side - 1)) != 0) {
        int64_t power = 1;
        while (power <= side) power <<= 1;
        side = power;
    }
    return side < 33 ? 32 : static_cast<int32_t>(side);
}

void FontAsset::BuildAtlas(int32_t pixelSize, const std::vector<uint32_t>& codePoints) {
    // No glyph taller than the largest atlas could fit, and larger sizes
    // would take the glyph boxes past the packer's coordinates.
    if (codePoints.empty() || !m_info || pixelSize <= 0 || pixelSize > kMaxAtlasSide) return;
    auto found = m_atlases.find(pixelSize);
    FontAtlas* atlas = nullptr;
    if (found != m_atlases.end() && found->second.image.IsValid() && found->second.image->GetPixels()) {
        // Rebuilt in place: the image and its size stay.
        atlas = &found->second;
        ImageAsset& image = *atlas->image;
        std::memset(image.GetPixels(), 0,
                    static_cast<size_t>(image.GetWidth()) * image.GetHeight() * image.GetChannels());
        ReleaseAtlas(*atlas);
        image.SetNeedsUpload();
        image.SetLevelsStale(true);
        atlas->width = image.GetWidth();
        atlas->height = image.GetHeight();
    } else {
        if (found != m_atlases.end()) {
            ReleaseAtlas(found->second);
            m_atlases.erase(found);
        }
        FontAtlas fresh;
        const std::string name = GetAtlasName(pixelSize);
        AssetDatabase* database = DatabaseOf(*this);
        Handle<ImageAsset> image = database ? database->FindImage(name.c_str()) : Handle<ImageAsset>();
        if (image.IsValid() && image->IsLoaded() && image->GetChannels() == 1) {
            image->SetNeedsUpload();
        } else {
            const int32_t side = AtlasSide(pixelSize, codePoints.size());
            uint8_t* pixels = AllocBytes(static_cast<uint64_t>(side) * side);
            std::memset(pixels, 0, static_cast<size_t>(side) * side);
            if (!image.IsValid() && database) image = database->FindOrAdd<ImageAsset>(name.c_str());
            if (!image.IsValid()) image = NewObject<ImageAsset>(GetPool()); // the name is taken by another class
            image->SetPixels(pixels, side, side, 1);
        }
        fresh.image = image;
        fresh.width = image->GetWidth();
        fresh.height = image->GetHeight();
        atlas = &(m_atlases[pixelSize] = std::move(fresh));
    }

    atlas->pack = new stbtt_pack_context();
    atlas->chars.assign(codePoints.size(), stbtt_packedchar{});
    if (!stbtt_PackBegin(atlas->pack, atlas->image->GetPixels(), atlas->width, atlas->height, atlas->width,
                         kPackPadding, nullptr)) {
        delete atlas->pack;
        atlas->pack = nullptr;
    } else {
        stbtt_PackSetOversampling(atlas->pack, kOversample, kOversample);
        std::vector<int> points(codePoints.begin(), codePoints.end());
        stbtt_pack_range range{};
        range.font_size = static_cast<float>(pixelSize);
        range.array_of_unicode_codepoints = points.data();
        range.num_chars = static_cast<int>(points.size());
        range.chardata_for_range = atlas->chars.data();
        // Packed in three steps so the boxes are checked before the packer
        // and the rasteriser see them: a glyph whose box is inside out (its
        // rectangle narrower than the padding and oversampling it adds) or
        // larger than the atlas stays empty, as a glyph that does not fit does.
        std::vector<stbrp_rect> rects(points.size());
        const int count = stbtt_PackFontRangesGatherRects(atlas->pack, m_info, &range, 1, rects.data());
        constexpr int kAdded = kPackPadding + kOversample - 1;
        for (int i = 0; i < count; ++i) {
            stbrp_rect& rect = rects[static_cast<size_t>(i)];
            if (rect.w < kAdded || rect.h < kAdded || rect.w > atlas->width || rect.h > atlas->height) rect.w = rect.h = 0;
        }
        stbtt_PackFontRangesPackRects(atlas->pack, rects.data(), count);
        stbtt_PackFontRangesRenderIntoRects(atlas->pack, m_info, &range, 1, rects.data());
    }
    for (size_t i = 0; i < codePoints.size(); ++i) atlas->glyphIndex[codePoints[i]] = static_cast<int32_t>(i);
}

Handle<ImageAsset> FontAsset::GetAtlasImage(int32_t pixelSize) const {
    auto it = m_atlases.find(pixelSize);
    return it == m_atlases.end() ? Handle<ImageAsset>() : it->second.image;
}

bool FontAsset::GetGlyphQuad(int32_t pixelSize, uint32_t codePoint, GlyphQuad& quad, float& penX,
                             float& penY) const {
    auto it = m_atlases.find(pixelSize);
    if (it == m_atlases.end() || it->second.chars.empty()) return false;
    const FontAtlas& atlas = it->second;
    auto glyph = atlas.glyphIndex.find(codePoint);
    const int index = glyph == atlas.glyphIndex.end() ? 0 : glyph->second;
    stbtt_aligned_quad q{};
    const float py = penY;
    float y = penY;
    stbtt_GetPackedQuad(atlas.chars.data(), atlas.width, atlas.height, index, &penX, &y, &q, 0);
    quad.s0 = q.s0;
    quad.t0 = q.t0;
    quad.s1 = q.s1;
    quad.t1 = q.t1;
    quad.ax = q.x0;
    quad.ay = 2.0f * py - q.y1;
    quad.bx = q.x1;
    quad.by = 2.0f * py - q.y0;
    return true;
}

float FontAsset::Scale(int32_t pixelSize) const {
    const int height = m_ascender - m_descender;
    return height != 0 ? static_cast<float>(pixelSize) / static_cast<float>(height) : 0.0f;
}

float FontAsset::GetKernedAdvance(int32_t pixelSize, uint32_t codePoint, uint32_t nextCodePoint) const {
    if (!m_info) return 0.0f;
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(m_info, static_cast<int>(codePoint), &advance, &bearing);
    const int kern = stbtt_GetCodepointKernAdvance(m_info, static_cast<int>(codePoint), static_cast<int>(nextCodePoint));
    return static_cast<float>(advance + kern) * Scale(pixelSize);
}

float FontAsset::GetLineHeight(int32_t pixelSize) const {
    if (!m_info) return 0.0f;
    return static_cast<float>(m_ascender - m_descender + m_lineGap) * Scale(pixelSize);
}

float FontAsset::GetCapHeight(int32_t pixelSize) const {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!m_info || !stbtt_GetCodepointBox(m_info, 'M', &x0, &y0, &x1, &y1)) return 0.0f;
    return static_cast<float>(y1 - y0) * Scale(pixelSize);
}

float FontAsset::GetCapWidth(int32_t pixelSize) const {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!m_info || !stbtt_GetCodepointBox(m_info, 'M', &x0, &y0, &x1, &y1)) return 0.0f;
    return static_cast<float>(x1 - x0) * Scale(pixelSize);
}

} // namespace PL

#include "engine/core/Utf8.h"

#include <iterator>

#include <utf8.h>

namespace PL {

uint32_t DecodeNextCodePoint(const char*& it, const char* end) {
    if (it >= end) return 0;
    const char* start = it;
    uint32_t cp = 0;
    if (utf8::internal::validate_next(it, end, cp) != utf8::internal::UTF8_OK) {
        it = start + 1;
        return 0xFFFD;
    }
    return cp;
}

std::vector<uint32_t> DecodeUtf8(const std::string& text) {
    std::vector<uint32_t> out;
    const char* it = text.data();
    const char* end = it + text.size();
    while (it < end) out.push_back(DecodeNextCodePoint(it, end));
    return out;
}

namespace {

// Ranges where capitals and small letters alternate, capital first.
bool InPairs(uint32_t c, uint32_t first, uint32_t last) { return c >= first && c <= last && (c - first) % 2 == 0; }

uint32_t FoldCodePoint(uint32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    if (InPairs(c, 0x100, 0x12E) || InPairs(c, 0x132, 0x136) || InPairs(c, 0x14A, 0x176)) return c + 1;
    if (InPairs(c, 0x139, 0x147) || InPairs(c, 0x179, 0x17D)) return c + 1;
    if (c == 0x178) return 0xFF;
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 63;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c == 0x3C2) return 0x3C3; // final sigma
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (InPairs(c, 0x460, 0x480) || InPairs(c, 0x48A, 0x4BE) || InPairs(c, 0x4D0, 0x52E)) return c + 1;
    if (c == 0x4C0) return 0x4CF;
    if (InPairs(c, 0x4C1, 0x4CD)) return c + 1;
    if (c >= 0x531 && c <= 0x556) return c + 48;
    if (InPairs(c, 0x1E00, 0x1E94) || InPairs(c, 0x1EA0, 0x1EFE)) return c + 1;
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;
    return c;
}

} // namespace

std::string FoldCase(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const char* it = text.data();
    const char* const end = it + text.size();
    while (it < end) {
        const char* start = it;
        const uint32_t c = DecodeNextCodePoint(it, end);
        const uint32_t folded = c == 0xFFFD ? c : FoldCodePoint(c);
        if (folded == c) {
            out.append(start, it);
        } else {
            AppendUtf8(out, folded);
        }
    }
    return out;
}

void AppendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) codePoint = 0xFFFD;
    utf8::append(codePoint, std::back_inserter(out));
}

} // namespace PL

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

void AppendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) codePoint = 0xFFFD;
    utf8::append(codePoint, std::back_inserter(out));
}

} // namespace PL

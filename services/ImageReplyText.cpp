#include "services/ImageReplyText.h"

#include <array>
#include <algorithm>
#include <cstring>

namespace PL {

namespace {

constexpr std::array<uint8_t, 256> MakeBase64Table() {
    std::array<uint8_t, 256> table{};
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = static_cast<uint8_t>(c - 'A');
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = static_cast<uint8_t>(c - 'a' + 26);
    for (int c = '0'; c <= '9'; ++c)
        table[c] = static_cast<uint8_t>(c - '0' + 52);
    table['+'] = table['-'] = table['.'] = 62;
    table['/'] = table['_'] = table[','] = 63;
    return table;
}
constexpr std::array<uint8_t, 256> kBase64 = MakeBase64Table();

constexpr std::string_view kErrorPattern = "\"error\": {";
constexpr std::string_view kMessagePattern = "\"message\": \"";
constexpr std::string_view kPicturePattern = "\"b64_json\": \"";

} // namespace

std::vector<uint8_t> Base64Decode(const char* text, size_t length) {
    std::vector<uint8_t> out;
    if (!text || length == 0)
        return out;
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    const bool isShort = length % 4 != 0 || in[length - 1] == '=';
    const size_t whole = isShort ? ((length + 3) / 4 - 1) * 4 : length;
    out.resize(whole / 4 * 3 + (isShort ? 2 : 0));
    uint8_t* o = out.data();
    for (size_t i = 0; i < whole; i += 4) {
        const uint32_t v = (uint32_t(kBase64[in[i]]) << 18) | (uint32_t(kBase64[in[i + 1]]) << 12) |
                           (uint32_t(kBase64[in[i + 2]]) << 6) | uint32_t(kBase64[in[i + 3]]);
        o[0] = static_cast<uint8_t>(v >> 16);
        o[1] = static_cast<uint8_t>(v >> 8);
        o[2] = static_cast<uint8_t>(v);
        o += 3;
    }
    if (isShort) {
        // A character past the end counts as 0 rather than being read.
        auto at = [&](size_t k) -> uint32_t { return k < length ? kBase64[in[k]] : 0; };
        *o++ = static_cast<uint8_t>((at(whole) << 2) | (at(whole + 1) >> 4));
        if (whole + 2 < length && in[whole + 2] != '=')
            *o++ = static_cast<uint8_t>(((at(whole + 1) & 0xF) << 4) | (at(whole + 2) >> 2));
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

long ExtractBetween(const char* text, size_t length, size_t start, const char* open, const char* close, char* dest,
                    size_t capacity) {
    if (!text || !open || !close || start > length)
        return -1;
    const std::string_view all(text, length);
    const size_t openAt = all.find(open, start);
    if (openAt == std::string_view::npos)
        return -1;
    const size_t from = openAt + std::strlen(open);
    const size_t closeAt = all.find(close, from);
    if (closeAt == std::string_view::npos)
        return -1;
    if (dest && capacity > 0) {
        const size_t n = std::min(closeAt - from, capacity - 1);
        std::memcpy(dest, text + from, n);
        dest[n] = '\0';
    }
    return static_cast<long>(closeAt + std::strlen(close));
}

ImagesReply ScanImagesReply(const char* text, size_t length) {
    ImagesReply reply;
    if (!text || length < 10)
        return reply;
    const std::string_view all(text, length);
    auto closingQuote = [&](size_t from) {
        const size_t q = all.find('"', from);
        return q == std::string_view::npos ? all.size() : q;
    };
    if (all.find(kErrorPattern) != std::string_view::npos) {
        reply.isError = true;
        const size_t at = all.find(kMessagePattern);
        if (at == std::string_view::npos) {
            reply.message = kImagesErrorWithoutMessage;
        } else {
            const size_t from = at + kMessagePattern.size();
            reply.message.assign(all.substr(from, closingQuote(from) - from));
        }
        return reply;
    }
    size_t pos = 0;
    while ((pos = all.find(kPicturePattern, pos)) != std::string_view::npos) {
        const size_t from = pos + kPicturePattern.size();
        const size_t end = closingQuote(from);
        if (end > from)
            reply.pictures.push_back(Base64Decode(text + from, end - from));
        pos = end < all.size() ? end + 1 : end;
    }
    return reply;
}

} // namespace PL

#include "services/ImageReplyText.h"

#include <array>
#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PL_BASE64_AVX2 1
#endif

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

#ifdef PL_BASE64_AVX2
__attribute__((target("avx2"))) inline __m256i InRange(__m256i c, char lo, char hi) {
    return _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8(static_cast<char>(lo - 1))),
                            _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(hi + 1)), c));
}
__attribute__((target("avx2"))) inline __m256i Is(__m256i c, char v) {
    return _mm256_cmpeq_epi8(c, _mm256_set1_epi8(v));
}

// 32 characters at a time into 24 bytes; the same mapping as the table,
// foreign characters (and every byte of 0x80 and above) counting as 0.
// Returns how many characters it took (a multiple of 32); writes up to 8
// bytes past the 24 of its last block, so it leaves `out` 8 bytes of room.
// With stopAtQuote it ends before the first block that holds a '"'.
__attribute__((target("avx2"))) size_t DecodeBlocksAvx2(const unsigned char* in, size_t length, uint8_t* out,
                                                        size_t outRoom, bool stopAtQuote = false) {
    size_t done = 0;
    const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4, 10,
                                          9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    // The usual alphabet by nibble look-ups; a block holding any other
    // character takes the slower mapping below.
    const __m256i lutLo = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B,
                                           0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                           0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i lutHi = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10,
                                           0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10,
                                           0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i lutRoll = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4, -65,
                                             -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    while (done + 32 <= length && (done / 4) * 3 + 32 <= outRoom) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + done));
        if (stopAtQuote) {
            const __m256i quote = Is(c, '"');
            if (!_mm256_testz_si256(quote, quote))
                break;
        }
        const __m256i hi = _mm256_and_si256(_mm256_srli_epi32(c, 4), nibble);
        const __m256i lo = _mm256_and_si256(c, nibble);
        const __m256i bad = _mm256_and_si256(_mm256_shuffle_epi8(lutLo, lo), _mm256_shuffle_epi8(lutHi, hi));
        __m256i v;
        if (_mm256_testz_si256(bad, bad)) {
            const __m256i roll = _mm256_shuffle_epi8(lutRoll, _mm256_add_epi8(Is(c, '/'), hi));
            v = _mm256_add_epi8(c, roll);
        } else {
            v = _mm256_and_si256(InRange(c, 'A', 'Z'), _mm256_sub_epi8(c, _mm256_set1_epi8(65)));
            v = _mm256_or_si256(v, _mm256_and_si256(InRange(c, 'a', 'z'), _mm256_sub_epi8(c, _mm256_set1_epi8(71))));
            v = _mm256_or_si256(v, _mm256_and_si256(InRange(c, '0', '9'), _mm256_add_epi8(c, _mm256_set1_epi8(4))));
            const __m256i s62 = _mm256_or_si256(_mm256_or_si256(Is(c, '+'), Is(c, '-')), Is(c, '.'));
            const __m256i s63 = _mm256_or_si256(_mm256_or_si256(Is(c, '/'), Is(c, '_')), Is(c, ','));
            v = _mm256_or_si256(v, _mm256_and_si256(s62, _mm256_set1_epi8(62)));
            v = _mm256_or_si256(v, _mm256_and_si256(s63, _mm256_set1_epi8(63)));
        }
        // Four 6-bit values into three bytes, per 32-bit group.
        const __m256i pairs = _mm256_maddubs_epi16(v, _mm256_set1_epi32(0x01400140));
        const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(groups, pack), lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done / 4 * 3), bytes);
        done += 32;
    }
    return done;
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

} // namespace

namespace {

// Appends the decoding of in[0, length). Only the last part of a text reads
// its final group as padding (a length not a multiple of 4, or a last '=');
// the others are whole groups. Reads no byte at or past `length`.
void AppendBase64(std::vector<uint8_t>& out, const unsigned char* in, size_t length, bool last) {
    if (length == 0)
        return;
    const bool isShort = last && (length % 4 != 0 || in[length - 1] == '=');
    const size_t whole = isShort ? ((length + 3) / 4 - 1) * 4 : length / 4 * 4;
    const size_t before = out.size();
    // Room for the wide path's last block, cut off below.
    out.resize(before + whole / 4 * 3 + (isShort ? 2 : 0) + 8);
    uint8_t* const begin = out.data() + before;
    uint8_t* o = begin;
    size_t i = 0;
#ifdef PL_BASE64_AVX2
    if (HasAvx2()) {
        i = DecodeBlocksAvx2(in, whole, o, out.size() - before);
        o += i / 4 * 3;
    }
#endif
    for (; i < whole; i += 4) {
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
    out.resize(before + static_cast<size_t>(o - begin));
}

// Whether an error member starts in [from, to): read only there (and the
// pattern's length past it), not through the picture values.
bool ErrorStartsIn(std::string_view all, size_t from, size_t to) {
    if (from >= to)
        return false;
    const size_t span = std::min(all.size() - from, to - from + kErrorPattern.size() - 1);
    return all.substr(from, span).find(kErrorPattern) != std::string_view::npos;
}

} // namespace

std::vector<uint8_t> Base64Decode(const char* text, size_t length) {
    std::vector<uint8_t> out;
    if (!text || length == 0)
        return out;
    AppendBase64(out, reinterpret_cast<const unsigned char*>(text), length, true);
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

// Appends each picture to the reply's one buffer.
struct ImagesReplyScanner {
    // Decodes the value from `from` up to the first quote (or the end); returns
    // the quote's offset, or length. The buffer is sized once, for the rest
    // of the reply, when the first picture is met.
    static size_t AddPicture(ImagePictures& pictures, const char* text, size_t length, size_t from) {
        std::vector<uint8_t>& out = pictures.bytes;
        // The decoded values never take more than this; the pages are written only as needed.
        if (out.capacity() == 0) out.reserve((length - from) / 4 * 3 + 16);
        const size_t start = out.size();
        const size_t end = DecodeQuotedValue(out, text, length, from);
        if (end > from) {
            pictures.ends.push_back(out.size());
        } else {
            out.resize(start);
        }
        return end;
    }

    // Appends the value from `from` up to the first quote (or the end),
    // decoded in one pass: the wide decoder looks for the quote as it goes,
    // and stops at the block that holds it; only what is left of a piece is
    // searched apart. Returns the quote's offset, or length.
    static size_t DecodeQuotedValue(std::vector<uint8_t>& out, const char* text, size_t length, size_t from) {
        // Pieces hold whole groups (multiples of 32). They start small, so a
        // short value makes room for little more than itself, and grow.
        constexpr size_t kFirstPiece = 256;
        constexpr size_t kPiece = 32 * 1024;
        const auto* in = reinterpret_cast<const unsigned char*>(text);
        for (size_t at = from, piece = kFirstPiece;; piece = std::min(piece * 2, kPiece)) {
            const size_t pieceEnd = std::min(length, at + piece);
            size_t rest = at; // the piece from here on is not decoded yet
#ifdef PL_BASE64_AVX2
            if (HasAvx2()) {
                const size_t before = out.size();
                out.resize(before + (pieceEnd - at) / 4 * 3 + 8);
                size_t wide = DecodeBlocksAvx2(in + at, pieceEnd - at, out.data() + before, out.size() - before, true);
                // Its last block may end the value (a quote or the reply's end
                // right after it), and then its last group may be padding: that
                // block is read again below, where the end is known.
                if (wide > 0)
                    wide -= 32;
                out.resize(before + wide / 4 * 3);
                rest = at + wide;
            }
#endif
            // One character more: a quote right after the piece makes it the last.
            const void* quote = std::memchr(in + rest, '"', std::min(length, pieceEnd + 1) - rest);
            if (quote || pieceEnd == length) {
                const size_t end = quote ? static_cast<size_t>(static_cast<const unsigned char*>(quote) - in) : length;
                AppendBase64(out, in + rest, end - rest, true);
                return end;
            }
            AppendBase64(out, in + rest, pieceEnd - rest, false);
            at = pieceEnd;
        }
    }
};

ImagesReply ScanImagesReply(const char* text, size_t length) {
    ImagesReply reply;
    if (!text || length < 10)
        return reply;
    const std::string_view all(text, length);
    // One pass: pictures are decoded as they are met, and the error member
    // is looked for only between them, since it begins with a quote and a
    // value holds none. An error anywhere wins.
    bool isError = false;
    size_t pos = 0;      // where the next picture is looked for
    size_t checked = 0;  // error starts before this are ruled out
    while (!isError) {
        const size_t at = all.find(kPicturePattern, pos);
        const size_t from = at == std::string_view::npos ? length : at + kPicturePattern.size();
        if (ErrorStartsIn(all, checked, from)) {
            isError = true;
            break;
        }
        if (at == std::string_view::npos)
            break;
        const size_t end = ImagesReplyScanner::AddPicture(reply.pictures, text, length, from);
        checked = end;
        pos = end < length ? end + 1 : end;
    }
    if (isError) {
        reply.pictures.clear();
        reply.isError = true;
        const size_t at = all.find(kMessagePattern);
        if (at == std::string_view::npos) {
            reply.message = kImagesErrorWithoutMessage;
        } else {
            const size_t from = at + kMessagePattern.size();
            const size_t q = all.find('"', from);
            reply.message.assign(all.substr(from, (q == std::string_view::npos ? length : q) - from));
        }
    }
    return reply;
}

} // namespace PL

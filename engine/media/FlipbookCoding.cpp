#include "engine/media/FlipbookCoding.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "engine/media/ImageAsset.h"

namespace PL {

namespace {

constexpr uint32_t kCountMask = 0x00FFFFFFu;
constexpr int32_t kShortest = 4; // runs and skips shorter than this are not worth a word

class RowCoder {
public:
    RowCoder(std::vector<uint32_t>& out, const uint32_t* row, const uint32_t* previousRow, int32_t width,
             float tolerance)
        : m_out(out), m_row(row), m_previous(previousRow), m_width(width), m_tolerance(tolerance) {}

    void Code() {
        int32_t lit = 0;
        int32_t run = -1;
        uint32_t prev = 0;
        int32_t x = 0;
        while (x < m_width) {
            const uint32_t cur = m_row[x];
            int32_t skip = 0;
            if (m_previous && Similar(cur, m_previous[x])) {
                skip = 1;
                while (x + skip < m_width && Similar(m_row[x + skip], m_previous[x + skip])) ++skip;
            }
            const bool skipping = skip >= kShortest;
            const bool last = x == m_width - 1;
            bool broke = false;
            bool writeRun = false;
            // Only pixels after the last written one may start or extend a
            // run: a run never covers a pixel that was not compared.
            if (x > lit && !skipping) {
                const bool m = Similar(prev, cur);
                if (run == -1 && m) run = x - 1;
                if (!m && run != -1) {
                    broke = true;
                    if (x - run >= kShortest) writeRun = true;
                    else run = -1;
                }
            }
            if (last && !skipping && run >= 0 && x - run >= kShortest) writeRun = true;
            if (writeRun) {
                if (run > lit) Literal(lit, run);
                const int32_t tail = last && !broke ? 1 : 0;
                m_out.push_back(kFlipbookRepeat | static_cast<uint32_t>(x - run + tail));
                m_out.push_back(prev);
                lit = x + tail;
                run = -1;
            }
            if (skipping) {
                if (x > lit) Literal(lit, x);
                m_out.push_back(kFlipbookSkip | static_cast<uint32_t>(skip));
                run = -1;
                lit = x + skip;
                // The pixel that ended the skip is compared next, as a
                // current pixel of its own.
                x += skip;
                prev = m_row[x - 1];
                continue;
            }
            if (last) {
                if (x >= lit) Literal(lit, x + 1);
                m_out.push_back(kFlipbookEndOfRow);
                break;
            }
            prev = cur;
            ++x;
        }
    }

private:
    bool Similar(uint32_t a, uint32_t b) const { return ColorsMatch(a, b, m_tolerance); }
    // Pixels [from, to) as one literal.
    void Literal(int32_t from, int32_t to) {
        m_out.push_back(kFlipbookLiteral | static_cast<uint32_t>(to - from));
        m_out.insert(m_out.end(), m_row + from, m_row + to);
    }

    std::vector<uint32_t>& m_out;
    const uint32_t* m_row;
    const uint32_t* m_previous;
    int32_t m_width;
    float m_tolerance;
};

} // namespace

std::vector<uint8_t> EncodeRunCodedFrame(const uint32_t* pixels, int32_t width, int32_t height,
                                         const uint32_t* previous, float tolerance) {
    if (tolerance < 0.0f) tolerance = 0.7f;
    std::vector<uint32_t> words;
    if (!pixels || width <= 0 || height <= 0) return {};
    words.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width);
        RowCoder(words, pixels + at, previous ? previous + at : nullptr, width, tolerance).Code();
    }
    std::vector<uint8_t> bytes(words.size() * 4);
    if (!words.empty()) std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

namespace {

// Copies n pixels (4 bytes each) from in to out, where in may be a block of
// four equal pixels read with a stride of 0. Whole 16-byte blocks, the
// later ones overlapping the earlier: no byte past out + n * 4 is written
// (a skipped pixel after the run keeps its colour), and runs of 4 to 16
// pixels, most of a frame, take four blocks with no branch on their length.
inline void PutPixels(uint8_t* out, const uint8_t* in, uint64_t stride, uint64_t n) {
    auto block = [&](uint64_t at) { std::memcpy(out + at * 4, in + at * stride, 16); };
    if (n >= 4 && n <= 16) {
        // [0, 8) and [n - 8, n), each as two blocks (for n < 8 the middle
        // two fall inside the outer ones).
        block(0);
        block(std::min<uint64_t>(4, n - 4));
        block(n >= 8 ? n - 8 : 0);
        block(n - 4);
    } else if (n > 16) {
        for (uint64_t at = 0; at + 4 < n; at += 4) block(at);
        block(n - 4);
    } else if (n > 0) {
        // 1, 2 or 3 pixels: first, middle and last cover them all.
        for (const uint64_t at : {uint64_t{0}, n / 2, n - 1}) std::memcpy(out + at * 4, in + at * stride, 4);
    }
}

} // namespace

bool DecodeFlipbookFramePlain(const uint8_t* data, uint64_t dataSize, uint8_t* pixels, uint64_t pixelBytes) {
    if (!data || !pixels || dataSize < 4 || pixelBytes < 4) return true;
    const uint64_t words = dataSize / 4;
    const uint64_t count = pixelBytes / 4;
    uint64_t i = 0;
    uint64_t j = 0;
    while (j < words && i < count) {
        uint32_t w;
        std::memcpy(&w, data + j * 4, 4);
        const uint64_t n = w & kCountMask;
        const uint32_t kind = w & ~kCountMask;
        if (kind == kFlipbookSkip) {
            i += n;
            ++j;
            continue;
        }
        if (kind != kFlipbookLiteral && kind != kFlipbookRepeat) {
            ++j; // end of row, or a word of no kind
            continue;
        }
        // A literal's pixels follow it, a repeat's one pixel: with no word
        // after it neither writes anything.
        if (j + 1 >= words) return true;
        const bool literal = kind == kFlipbookLiteral;
        uint32_t colour[4];
        std::memcpy(&colour[0], data + (j + 1) * 4, 4);
        colour[1] = colour[2] = colour[3] = colour[0];
        const uint64_t room = count - i;
        const uint64_t written = literal ? std::min({n, words - j - 1, room}) : std::min(n, room);
        const uint8_t* source = literal ? data + (j + 1) * 4 : reinterpret_cast<const uint8_t*>(colour);
        PutPixels(pixels + i * 4, source, literal ? 4 : 0, written);
        i += written;
        j += literal ? written + 1 : 2;
    }
    return true;
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// The same walk with 16-pixel masked loads and stores: a run or literal of
// up to 32 pixels is two masked stores that write exactly its pixels, with
// no branch on its length or kind (key frames change colour every few
// pixels, so such branches are mispredicted a third of the time).
__attribute__((target("avx512f"))) bool DecodeWide(const uint8_t* data, uint64_t words, uint8_t* pixels,
                                                   uint64_t count) {
    uint64_t i = 0;
    uint64_t j = 0;
    while (j < words && i < count) {
        uint32_t w;
        std::memcpy(&w, data + j * 4, 4);
        const uint64_t n = w & kCountMask;
        const uint32_t kind = w & ~kCountMask;
        if (kind != kFlipbookLiteral && kind != kFlipbookRepeat) [[unlikely]] {
            i += kind == kFlipbookSkip ? n : 0;
            ++j;
            continue;
        }
        if (j + 1 >= words) [[unlikely]]
            return true;
        const bool literal = kind == kFlipbookLiteral;
        const uint8_t* source = data + (j + 1) * 4;
        uint32_t first;
        std::memcpy(&first, source, 4);
        const uint64_t room = count - i;
        // A literal stops at the data's end.
        const uint64_t present = literal ? words - j - 1 : n;
        const uint64_t written = std::min({n, present, room});
        uint8_t* out = pixels + i * 4;
        const __m512i colour = _mm512_set1_epi32(static_cast<int>(first));
        // Lanes of a repeat keep the colour; a literal loads its pixels.
        const uint32_t loads = literal ? 0xFFFFFFFFu : 0u;
        uint64_t at = 0;
        while (written - at > 32)
            [[unlikely]] {
                _mm512_storeu_si512(out + at * 4,
                                    _mm512_mask_loadu_epi32(colour, static_cast<__mmask16>(loads), source + at * 4));
                at += 16;
            }
        const uint64_t left = written - at;
        const uint32_t mask = left >= 32 ? 0xFFFFFFFFu : (1u << left) - 1u;
        const __mmask16 low = static_cast<__mmask16>(mask);
        const __mmask16 high = static_cast<__mmask16>(mask >> 16);
        _mm512_mask_storeu_epi32(out + at * 4, low,
                                 _mm512_mask_loadu_epi32(colour, low & static_cast<__mmask16>(loads), source + at * 4));
        _mm512_mask_storeu_epi32(
            out + at * 4 + 64, high,
            _mm512_mask_loadu_epi32(colour, high & static_cast<__mmask16>(loads), source + at * 4 + 64));
        i += written;
        // When n was cut short the walk ends here either way: i reached the
        // end of the pixels, or j that of the data.
        j += literal ? n + 1 : 2;
    }
    return true;
}

bool HasWideDecoder() {
    static const bool wide = __builtin_cpu_supports("avx512f");
    return wide;
}

} // namespace
#endif

bool DecodeFlipbookFrame(const uint8_t* data, uint64_t dataSize, uint8_t* pixels, uint64_t pixelBytes) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (HasWideDecoder()) {
        if (!data || !pixels || dataSize < 4 || pixelBytes < 4) return true;
        return DecodeWide(data, dataSize / 4, pixels, pixelBytes / 4);
    }
#endif
    return DecodeFlipbookFramePlain(data, dataSize, pixels, pixelBytes);
}

} // namespace PL

#include "engine/media/FlipbookCoding.h"

#include <algorithm>
#include <cstring>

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

bool DecodeFlipbookFrame(const uint8_t* data, uint64_t dataSize, uint8_t* pixels, uint64_t pixelBytes) {
    if (!data || !pixels || dataSize < 4 || pixelBytes < 4) return true;
    const uint64_t words = dataSize / 4;
    const uint64_t count = pixelBytes / 4;
    auto word = [data](uint64_t j) {
        uint32_t w;
        std::memcpy(&w, data + j * 4, 4);
        return w;
    };
    uint64_t i = 0;
    for (uint64_t j = 0; j < words && i < count; ++j) {
        const uint32_t w = word(j);
        const uint64_t n = w & kCountMask;
        switch (w & ~kCountMask) {
        case kFlipbookLiteral: {
            const uint64_t copied = std::min({n, words - j - 1, count - i});
            std::memcpy(pixels + i * 4, data + (j + 1) * 4, copied * 4);
            i += copied;
            j += copied;
            break;
        }
        case kFlipbookRepeat: {
            if (j + 1 >= words) return true;
            const uint32_t colour = word(++j);
            const uint64_t end = std::min(count, i + n);
            for (; i < end; ++i) std::memcpy(pixels + i * 4, &colour, 4);
            break;
        }
        case kFlipbookSkip: i += n; break;
        default: break;
        }
    }
    return true;
}

} // namespace PL

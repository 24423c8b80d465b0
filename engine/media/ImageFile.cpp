// The image reader. stb_image is compiled into this file, its functions
// private to it, so that the sanitizer and fuzz builds check inside it and
// nothing reaches it but through the guards below: Debian's version (2.27)
// reads or writes outside its buffers on some files, reads one for ever, or
// makes pixels of memory the file never wrote, and those are refused, or
// decoded here, before it sees them. (libstb's own copy of it is linked,
// for the other stb libraries, but not called.)
#include "engine/media/ImageFile.h"
#include "engine/media/DecoderReasons.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

// A JPEG block's DC value is the running sum of the file's differences,
// scaled by the quantizer (or, in a progressive frame's first DC scan, by a
// shift). stb_image sums and scales in an int, which enough large
// differences overflow; nothing before the decoder sees those values and
// its header has no hook there, so the build compiles a copy of it whose
// few lines call this instead (cmake/StbImage.cmake): false, and the file
// is refused, where either leaves the int.
static bool PlJpegDc(int predicted, int difference, int scale, int* dc, short* coefficient) {
    const int64_t sum = int64_t{predicted} + difference;
    const int64_t scaled = sum * scale;
    if (sum < INT_MIN || sum > INT_MAX || scaled < INT_MIN || scaled > INT_MAX) return false;
    *dc = static_cast<int>(sum);
    *coefficient = static_cast<short>(scaled); // its coefficients are 16 bits, as they were
    return true;
}

// A BMP's or PNG's pixels are indices into a palette of 256 colours that
// stb_image keeps on the stack and fills only as far as the file's own
// colours go: the copy the build compiles fills it with this first, so an
// index past those colours shows opaque black, whatever was decoded before.
static void PlOpaqueBlackPalette(unsigned char* palette) {
    for (int i = 0; i < 256 * 4; ++i) palette[i] = (i & 3) == 3 ? 255 : 0;
}

// What it allocates starts zeroed: where a decoder leaves part of a picture
// unwritten (a JPEG scan that stops at a restart marker, say) the picture
// holds zeros, never what the allocator held before. (The buffers it grows,
// a PNG's compressed and inflated data, it fills before reading them.)
#define STBI_MALLOC(size) calloc(1, size)
#define STBI_REALLOC(pointer, size) realloc(pointer, size)
#define STBI_FREE(pointer) free(pointer)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include "engine/media/StbImageChecked.h"
#include <webp/decode.h>
#include <webp/demux.h>

namespace PL {

namespace {

// What was wrong with the file, in words rather than the decoder's codes.
const char* StbFailure() { return DecoderReasonInWords(stbi_failure_reason()); }

// Why stb_image's header reader does not take the file, in words. Asked of
// every format in turn, it ends with "unknown image type" whatever reason
// the format the file is gave, so that format, the first whose signature
// the file has, is asked alone.
const char* StbHeaderFailure(const uint8_t* bytes, uint64_t size) {
    stbi__context s;
    stbi__start_mem(&s, bytes, static_cast<int>(size));
    int x = 0, y = 0, comp = 0;
    using Test = int (*)(stbi__context*);
    using Info = int (*)(stbi__context*, int*, int*, int*);
    const std::pair<Test, Info> formats[] = {
        {stbi__jpeg_test, stbi__jpeg_info}, {stbi__png_test, stbi__png_info}, {stbi__gif_test, stbi__gif_info},
        {stbi__bmp_test, stbi__bmp_info},   {stbi__psd_test, nullptr},        {stbi__pic_test, stbi__pic_info},
        {stbi__hdr_test, stbi__hdr_info},   {stbi__tga_test, stbi__tga_info},
    };
    for (const auto& [test, info] : formats) {
        if (!test(&s)) continue;
        stbi__g_failure_reason = nullptr;
        if (info) {
            info(&s, &x, &y, &comp);
        } else {
            // A Photoshop picture's header reader gives no reason; its
            // loader checks the same fields first, and stops at one of them
            // before it allocates anything.
            stbi__result_info result{};
            stbi_image_free(stbi__psd_load(&s, &x, &y, &comp, 4, &result, 8));
        }
        return StbFailure();
    }
    return DecoderReasonInWords(nullptr);
}

// stb_image reads through these so that a read past the end of the file can
// be seen: the decoders fill what is missing with zeros, or leave it as the
// allocator gave it, and still report success.
struct StbSource {
    const uint8_t* bytes;
    uint64_t size;
    uint64_t at = 0;
    char* lookahead = nullptr; // the decoder's own read-ahead buffer, its first read's target
    bool pastEnd = false;
};

int StbRead(void* user, char* out, int wanted) {
    auto& source = *static_cast<StbSource*>(user);
    if (!source.lookahead) source.lookahead = out;
    const uint64_t left = source.size - source.at;
    const uint64_t given = std::min<uint64_t>(left, wanted > 0 ? static_cast<uint64_t>(wanted) : 0);
    // The read-ahead asks for a whole buffer whatever it needs, so only its
    // finding nothing at all is a read past the end; any other read asks
    // for exactly the bytes the decoder takes.
    if (wanted > 0 && (out == source.lookahead ? given == 0 : given < static_cast<uint64_t>(wanted)))
        source.pastEnd = true;
    if (given) std::memcpy(out, source.bytes + source.at, given);
    source.at += given;
    return static_cast<int>(given);
}

void StbSkip(void* user, int count) {
    auto& source = *static_cast<StbSource*>(user);
    if (count < 0) source.at -= std::min<uint64_t>(source.at, static_cast<uint64_t>(-int64_t{count}));
    else source.at += std::min<uint64_t>(source.size - source.at, static_cast<uint64_t>(count));
}

int StbAtEnd(void* user) {
    const auto& source = *static_cast<StbSource*>(user);
    return source.at >= source.size;
}

constexpr stbi_io_callbacks kStbCallbacks = {StbRead, StbSkip, StbAtEnd};

} // namespace
} // namespace PL

// The bytes the decoder has left to read: those in its buffer, and, read
// through the callbacks above, those the source has not given it yet.
static stbi__uint32 PlStbBytesLeft(stbi__context* s) {
    uint64_t left = static_cast<uint64_t>(s->img_buffer_end - s->img_buffer);
    if (s->io.read) {
        const auto& source = *static_cast<const PL::StbSource*>(s->io_user_data);
        left += source.size - source.at;
    }
    return static_cast<stbi__uint32>(std::min<uint64_t>(left, UINT32_MAX));
}

// A run-coded Photoshop channel of 16 bits a sample: its runs walk the
// samples' bytes, high byte first, as stb_image's own walk does those of a
// channel of 8 bits. 0 where a run passes the end of the channel.
static int PlPsdDecodeRle16(stbi__context* s, stbi__uint16* p, int pixelCount) {
    const int64_t bytes = int64_t{pixelCount} * 2;
    int64_t done = 0;
    const auto put = [&](stbi_uc value) {
        stbi__uint16& sample = p[done / 2 * 4];
        sample = static_cast<stbi__uint16>(done % 2 ? (sample | value) : (value << 8));
        ++done;
    };
    while (done < bytes) {
        const int count = stbi__get8(s);
        if (count == 128) continue; // no bytes
        const int64_t run = count < 128 ? count + 1 : 257 - count;
        if (run > bytes - done) return 0;
        if (count < 128) {
            for (int64_t i = 0; i < run; ++i) put(stbi__get8(s));
        } else {
            const stbi_uc value = stbi__get8(s);
            for (int64_t i = 0; i < run; ++i) put(value);
        }
    }
    return 1;
}

// A Photoshop picture's colour is stored over a white matte, c * a + max *
// (1 - a), which is taken off again: (stored - max + a) * max / a, rounded.
// A colour stored darker than that matte leaves (ImageMagick stores colour
// as it is) comes to less than 0, and is 0, as ImageMagick clamps it; none
// comes to more than max.
template <typename Sample, int64_t kMax>
static void PlPsdUnmatte(Sample* pixel) {
    const int64_t alpha = pixel[3];
    if (alpha == 0 || alpha == kMax) return;
    for (int c = 0; c < 3; ++c) {
        const int64_t above = int64_t{pixel[c]} + alpha - kMax;
        pixel[c] = above <= 0 ? Sample{0} : static_cast<Sample>((above * kMax + alpha / 2) / alpha);
    }
}
static void PlPsdUnmatte8(stbi_uc* pixel) { PlPsdUnmatte<stbi_uc, 255>(pixel); }
static void PlPsdUnmatte16(stbi__uint16* pixel) { PlPsdUnmatte<stbi__uint16, 65535>(pixel); }

namespace PL {
namespace {

// The file's bytes as stb_image's readers see them: zeros past the end.
struct ByteReader {
    const uint8_t* bytes;
    uint64_t size;
    uint64_t at = 0;

    bool AtEnd() const { return at >= size; }
    uint8_t Get8() { return at < size ? bytes[at++] : 0; }
    uint32_t Get16() {
        const uint32_t high = Get8();
        return high << 8 | Get8();
    }
    uint32_t Get32() {
        const uint32_t high = Get16();
        return high << 16 | Get16();
    }
    uint32_t Get16le() {
        const uint32_t low = Get8();
        return low | Get8() << 8;
    }
    uint32_t Get32le() {
        const uint32_t low = Get16le();
        return low | Get16le() << 16;
    }
    void Skip(uint64_t count) { at += std::min(count, size - std::min(at, size)); }
};

// --- Netpbm grey and colour maps (P5, P6) -------------------------------

struct PnmHeader {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    int32_t maxValue = 0;
    uint64_t pixelsAt = 0; // where the samples start
};

bool IsPnm(const uint8_t* bytes, uint64_t size) {
    return size >= 2 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '6');
}

enum class PnmRead { kRead, kNumberTooLarge, kMaxValueTooLarge, kMaxValueZero };

// The header read as stb_image reads it (comments, any run of white space
// between the numbers, one character after the largest sample value), but
// refusing a number past what an int holds, which stb_image overflows.
PnmRead ReadPnmHeader(const uint8_t* bytes, uint64_t size, PnmHeader& header) {
    ByteReader in{bytes, size, 2};
    header.channels = bytes[1] == '6' ? 3 : 1;
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    char c = static_cast<char>(in.Get8());
    const auto skipSpace = [&] {
        for (;;) {
            while (!in.AtEnd() && isSpace(c)) c = static_cast<char>(in.Get8());
            if (in.AtEnd() || c != '#') break;
            while (!in.AtEnd() && c != '\n' && c != '\r') c = static_cast<char>(in.Get8());
        }
    };
    bool tooLarge = false;
    const auto number = [&] {
        int32_t value = 0;
        while (!in.AtEnd() && c >= '0' && c <= '9') {
            if (value > (INT32_MAX - (c - '0')) / 10) tooLarge = true;
            else value = value * 10 + (c - '0');
            c = static_cast<char>(in.Get8());
        }
        return value;
    };
    skipSpace();
    header.width = number();
    skipSpace();
    header.height = number();
    skipSpace();
    header.maxValue = number();
    header.pixelsAt = in.at;
    if (tooLarge) return PnmRead::kNumberTooLarge;
    if (header.maxValue == 0) return PnmRead::kMaxValueZero;
    return header.maxValue > 65535 ? PnmRead::kMaxValueTooLarge : PnmRead::kRead;
}

// stb_image 2.27 passes a map's samples through as they are: one of more
// than 8 bits a sample it converts to four channels as if its samples were
// bytes, reading twice past its buffer, and one whose largest value is
// under 255 it leaves dark (white in a map whose largest value is 1 reads
// as 1). Those are decoded here: each sample one byte, or two, most
// significant first, when the largest value is over 255; each scaled from
// that value to 255, a sample over it taken as it.
const char* DecodeScaledPnm(const uint8_t* bytes, uint64_t size, const PnmHeader& header, DecodedImage& out) {
    const uint64_t pixels = static_cast<uint64_t>(header.width) * static_cast<uint64_t>(header.height);
    const uint64_t samples = pixels * static_cast<uint64_t>(header.channels);
    const uint32_t maxValue = static_cast<uint32_t>(header.maxValue);
    const uint64_t sampleBytes = maxValue > 255 ? 2 : 1;
    if (header.pixelsAt > size || (size - header.pixelsAt) / sampleBytes < samples)
        return "the file ends before the pixels it declares";
    uint8_t* rgba = AllocBytes(pixels * 4);
    const uint8_t* in = bytes + header.pixelsAt;
    for (uint64_t i = 0; i < pixels; ++i) {
        uint8_t* p = rgba + i * 4;
        for (int32_t c = 0; c < header.channels; ++c, in += sampleBytes) {
            const uint32_t read = sampleBytes == 2 ? static_cast<uint32_t>(in[0]) << 8 | in[1] : in[0];
            const uint32_t sample = std::min(read, maxValue);
            p[c] = static_cast<uint8_t>((sample * 255 + maxValue / 2) / maxValue);
        }
        if (header.channels == 1) p[1] = p[2] = p[0];
        p[3] = 0xFF;
    }
    out.pixels = rgba;
    out.owner = ImageLevel::kByteArray;
    return nullptr;
}

// --- JPEG ---------------------------------------------------------------

// stb_image 2.27 takes from a JPEG what the file never set: a frame
// component that no scan reads is made of what the allocator held (no scan
// at all: the whole picture), and a scan that names a Huffman table no DHT
// defined, or a component whose quantization table no DQT defined, decodes
// with its leftover memory. It also writes a Huffman table's code lengths
// into a 257-entry array before it checks them, so a table whose sixteen
// counts add up to more than 256 writes past it. The file is walked as its
// reader walks it: marker segments by their lengths, scan data up to the
// first marker that is neither a stuffed 0xFF nor a restart (where its
// decoder stops, or, stopping early, fails). Why it must not decode the
// file, or null: also where its reader gives up on the file by itself
// (a marker or segment it refuses, no end marker), which the walk does too,
// but that a scan the file ends in must hold its blocks: the decoder gives
// up only after decoding it.
const char* JpegRefusal(const uint8_t* bytes, uint64_t size) {
    ByteReader in{bytes, size};
    if (in.Get8() != 0xFF) return nullptr;
    uint8_t code = 0xFF;
    while (code == 0xFF && !in.AtEnd()) code = in.Get8();
    if (code != 0xD8) return nullptr; // not a JPEG to it
    bool huffman[2][4] = {};           // DC and AC tables defined so far
    bool quantization[4] = {};
    struct Component {
        uint8_t id, table;
        uint8_t across, down; // its blocks in a unit of the frame
        bool read;            // a scan has set every coefficient of it
    };
    Component components[4] = {};
    uint32_t componentCount = 0; // 0 until the frame header
    bool progressive = false;
    uint32_t frameWidth = 0, frameHeight = 0, mostAcross = 1, mostDown = 1;
    // The scan whose data is being walked: the bits its blocks take at the
    // least, and the bytes of it so far. Where its data ends before that,
    // the decoder makes up the rest, as zeros: a header and a byte of scan
    // data would make a picture of 64 M pixels.
    uint64_t scanBitsNeeded = 0, scanBytes = 0;
    // A progressive AC scan may pass over every block of the frame in a few
    // bytes, so the decoder's work is bounded by bounding the scans: far
    // past any encoder's dozen or so.
    constexpr uint32_t kMostScans = 500;
    uint32_t scans = 0;
    // And by bounding what they walk: a scan passes over each of its blocks
    // once, and a refinement AC scan walks every coefficient of its band in
    // each, whatever its bytes hold (63 in a few bytes). libjpeg's
    // progression walks some 130 a block of the frame in all; past eight
    // times that, the file is refused.
    constexpr uint64_t kMostWorkPerBlock = 1024;
    uint64_t frameBlocks = 0, work = 0;
    const char* const kShortScan = "a scan's data ends before the pixels it declares";
    const char* const kUndefinedHuffman = "a scan names a Huffman table no DHT defined";
    const char* const kUndefinedQuantization = "a component names a quantization table no DQT defined";
    while (!in.AtEnd()) {
        if (in.Get8() != 0xFF) {
            ++scanBytes;
            continue;
        }
        while (!in.AtEnd() && bytes[in.at] == 0xFF) ++in.at; // fill bytes
        if (in.AtEnd()) break;
        code = in.Get8();
        if (code == 0x00) ++scanBytes; // a stuffed 0xFF
        if (code == 0x00 || (code >= 0xD0 && code <= 0xD7)) continue; // inside scan data
        if (scanBytes < (scanBitsNeeded + 7) / 8) return kShortScan;
        scanBitsNeeded = 0;
        if (code == 0xD9) {
            if (componentCount == 0) return nullptr;
            for (uint32_t i = 0; i < componentCount; ++i) {
                if (!components[i].read) return "no scan reads all of its pixels";
                // A progressive frame is dequantized once its scans are done.
                if (progressive && !quantization[components[i].table]) return kUndefinedQuantization;
            }
            return nullptr;
        }
        const uint32_t length = in.Get16();
        if (length < 2) return nullptr;
        const uint64_t end = in.at + length - 2;
        if (code == 0xC4) {
            int64_t left = static_cast<int64_t>(length) - 2;
            while (left > 0) {
                const uint8_t kind = in.Get8();
                if ((kind >> 4) > 1 || (kind & 15) > 3) return nullptr;
                uint32_t codes = 0;
                for (int i = 0; i < 16; ++i) codes += in.Get8();
                if (codes > 256) return "a Huffman table holds more than 256 codes";
                huffman[kind >> 4][kind & 15] = true;
                in.Skip(codes);
                left -= 17 + static_cast<int64_t>(codes);
            }
            if (left != 0) return nullptr;
        } else if (code == 0xDB) {
            int64_t left = static_cast<int64_t>(length) - 2;
            while (left > 0) {
                const uint8_t kind = in.Get8();
                if ((kind >> 4) > 1 || (kind & 15) > 3) return nullptr;
                quantization[kind & 15] = true;
                in.Skip(kind >> 4 ? 128 : 64);
                left -= kind >> 4 ? 129 : 65;
            }
            if (left != 0) return nullptr;
        } else if (code == 0xC0 || code == 0xC1 || code == 0xC2) {
            if (componentCount != 0) return nullptr; // a second frame it refuses
            progressive = code == 0xC2;
            const uint8_t precision = static_cast<uint8_t>(in.Get8());
            const uint32_t height = in.Get16(), width = in.Get16(), count = in.Get8();
            frameWidth = width;
            frameHeight = height;
            if (precision != 8 || height == 0 || width == 0 || (count != 1 && count != 3 && count != 4) ||
                length != 8 + 3 * count)
                return nullptr;
            for (uint32_t i = 0; i < count; ++i) {
                components[i].id = in.Get8();
                const uint8_t sampling = in.Get8();
                components[i].across = sampling >> 4;
                components[i].down = sampling & 15;
                mostAcross = std::max<uint32_t>(mostAcross, sampling >> 4);
                mostDown = std::max<uint32_t>(mostDown, sampling & 15);
                components[i].table = in.Get8();
                if ((sampling >> 4) == 0 || (sampling >> 4) > 4 || (sampling & 15) == 0 || (sampling & 15) > 4 ||
                    components[i].table > 3)
                    return nullptr;
            }
            componentCount = count;
            for (uint32_t i = 0; i < count; ++i)
                frameBlocks += uint64_t{components[i].across} * components[i].down;
            frameBlocks *= ((uint64_t{width} + 8 * mostAcross - 1) / (8 * mostAcross)) *
                           ((uint64_t{height} + 8 * mostDown - 1) / (8 * mostDown));
        } else if (code == 0xDA) {
            if (++scans > kMostScans) return "it has more than 500 scans";
            const uint32_t count = in.Get8();
            if (componentCount == 0 || count < 1 || count > 4 || count > componentCount || length != 6 + 2 * count)
                return nullptr;
            uint32_t named[4] = {};
            uint8_t tables[4] = {};
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t id = in.Get8();
                tables[i] = in.Get8();
                // The first component of that id, as its reader matches them.
                uint32_t which = 0;
                while (which < componentCount && components[which].id != id) ++which;
                if (which == componentCount || (tables[i] >> 4) > 3 || (tables[i] & 15) > 3) return nullptr;
                named[i] = which;
            }
            const uint8_t start = in.Get8(), stop = in.Get8(), approximation = in.Get8();
            if (progressive ? start > 63 || stop > 63 || start > stop || (approximation >> 4) > 13 ||
                                  (approximation & 15) > 13
                            : start != 0 || approximation != 0)
                return nullptr;
            // Which tables the scan's blocks decode with, and whether it
            // sets every coefficient of its components: a baseline scan
            // does, and so does a progressive frame's first DC scan.
            const bool dc = !progressive || (start == 0 && (approximation >> 4) == 0);
            const bool ac = !progressive || start > 0;
            // Every block of a baseline scan takes a DC code and an AC code,
            // of a bit at least each; of a progressive DC scan, one code or
            // bit. (An AC scan may pass over thousands of blocks in a code.)
            const auto up = [](uint64_t value, uint64_t unit) { return (value + unit - 1) / unit; };
            uint64_t blocks = 0;
            if (count == 1) {
                const Component& only = components[named[0]];
                blocks = up(up(uint64_t{frameWidth} * only.across, mostAcross), 8) *
                         up(up(uint64_t{frameHeight} * only.down, mostDown), 8);
            } else {
                for (uint32_t i = 0; i < count; ++i)
                    blocks += uint64_t{components[named[i]].across} * components[named[i]].down;
                blocks *= up(frameWidth, 8 * mostAcross) * up(frameHeight, 8 * mostDown);
            }
            scanBitsNeeded = progressive ? (start == 0 ? blocks : 0) : 2 * blocks;
            scanBytes = 0;
            const bool refinesAc = progressive && start > 0 && (approximation >> 4) != 0;
            work += blocks * (refinesAc ? uint64_t{stop} - start + 1u : 1u);
            if (work > kMostWorkPerBlock * frameBlocks)
                return "its scans would walk its blocks more than 1024 times, far more than an encoder's do";
            for (uint32_t i = 0; i < count; ++i) {
                Component& component = components[named[i]];
                if ((dc && !huffman[0][tables[i] >> 4]) || (ac && !huffman[1][tables[i] & 15]))
                    return kUndefinedHuffman;
                if (!progressive && !quantization[component.table]) return kUndefinedQuantization;
                if (dc) component.read = true;
            }
        } else if (code == 0xDD || code == 0xDC || (code >= 0xE0 && code <= 0xEF) || code == 0xFE) {
            if (componentCount == 0 && code == 0xDC) return nullptr;
        } else if (code == 0xC3 || (code >= 0xC5 && code <= 0xCF && code != 0xC8)) {
            // The frames of the coding processes its reader has none for
            // (and arithmetic coding's conditioning), which it takes for
            // markers it does not know: the file is not damaged.
            if (code == 0xC3) return "it is stored in a form this program does not read (a lossless JPEG)";
            if (code <= 0xC7) return "it is stored in a form this program does not read (a hierarchical JPEG)";
            return "it is stored in a form this program does not read (an arithmetic-coded JPEG)";
        } else {
            return nullptr; // a marker it does not know ends its reading
        }
        in.at = std::max(in.at, std::min(end, size));
    }
    // The file ends with no marker after the scan, or in one: the decoder
    // decodes the whole scan all the same, of zeros, before it fails.
    if (scanBytes < (scanBitsNeeded + 7) / 8) return kShortScan;
    return nullptr;
}

// --- PNG ----------------------------------------------------------------

// The size a PNG's header declares, for one stb_image refuses before
// saying it: more bytes than it decodes.
bool ReadPngDeclaredSize(const uint8_t* bytes, uint64_t size, int32_t& width, int32_t& height) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 24 || std::memcmp(bytes, kSignature, 8) != 0 || std::memcmp(bytes + 12, "IHDR", 4) != 0) return false;
    const auto be32 = [](const uint8_t* p) {
        return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
               static_cast<uint32_t>(p[2]) << 8 | p[3];
    };
    const uint32_t w = be32(bytes + 16), h = be32(bytes + 20);
    if (w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX) return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

// --- Radiance and Truevision --------------------------------------------

// The fewest bytes a Radiance picture of w x h can be stored in: each row at
// least its run-coded form (a 4-byte start, then runs of at most 127 pixels
// in 2 bytes per channel) or its flat one (4 bytes a pixel). Its decoder
// allocates 16 bytes a pixel before reading any, so a header alone must not
// get that far.
uint64_t SmallestHdrFile(int32_t width, int32_t height) {
    const uint64_t w = static_cast<uint64_t>(width);
    uint64_t row = 4 * w;
    if (width >= 8 && width < 32768) row = std::min<uint64_t>(row, 4 + 8 * ((w + 126) / 127));
    return row * static_cast<uint64_t>(height);
}

// One line of a Radiance header as stb_image's token reader takes it: up
// to a newline or the end of the file (whose last byte it never keeps),
// keeping at most 1023 characters and skipping the rest of a longer line.
// True when the line reads as empty: nothing kept, or a NUL first, where
// the C string it makes of the line ends.
bool HdrLineIsEmpty(ByteReader& in) {
    size_t kept = 0;
    bool empty = true;
    uint8_t c = in.Get8();
    while (!in.AtEnd() && c != '\n') {
        if (kept == 0) empty = c == 0;
        if (++kept == 1023) { // its token buffer's length
            while (!in.AtEnd() && in.Get8() != '\n') {
            }
            break;
        }
        c = in.Get8();
    }
    return empty;
}

// Where a Radiance file's pixels start, as stb_image reads its header:
// lines up to an empty one, then the line that gives the size.
uint64_t HdrPixelsAt(const uint8_t* bytes, uint64_t size) {
    ByteReader in{bytes, size};
    while (!HdrLineIsEmpty(in)) {
    }
    HdrLineIsEmpty(in);
    return in.at;
}

// stb_image 2.27 reads a run-coded Radiance row by counts, and at the end
// of the file it reads a count of 0 again and again, for ever. False when
// the rows end before the pixels the file declares; where its reader would
// give up on the rows, or read them flat (4 bytes a pixel, which
// SmallestHdrFile counts), the walk stops with true.
bool HdrRowsComplete(const uint8_t* bytes, uint64_t size, int32_t width, int32_t height) {
    if (width < 8 || width >= 32768) return true;
    ByteReader in{bytes, size, HdrPixelsAt(bytes, size)};
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t c1 = in.Get8(), c2 = in.Get8(), high = in.Get8();
        if (c1 != 2 || c2 != 2 || (high & 0x80)) return true;
        if ((static_cast<int32_t>(high) << 8 | in.Get8()) != width) return true;
        for (int channel = 0; channel < 4; ++channel) {
            for (int32_t done = 0; done < width;) {
                if (in.AtEnd()) return false;
                int32_t count = in.Get8();
                if (count > 128) {
                    count -= 128;
                    in.Get8();
                } else {
                    in.Skip(static_cast<uint64_t>(count));
                }
                if (count > width - done) return true;
                done += count;
            }
        }
    }
    return true;
}

// Truevision files have no magic: stb_image takes a file as one when no
// other format's signature matches, a file shorter than its 18-byte header
// too (reading zeros past the end).
bool LooksLikeTga(const uint8_t* bytes, uint64_t size) {
    if (size < 3) return false;
    const auto starts = [&](const char* magic, size_t n) { return size >= n && std::memcmp(bytes, magic, n) == 0; };
    if (starts("\x89PNG", 4) || starts("\xFF\xD8", 2) || starts("BM", 2) || starts("GIF8", 4) ||
        starts("8BPS", 4) || starts("\x53\x80\xF6\x34", 4) || starts("#?", 2) || IsPnm(bytes, size))
        return false;
    const uint8_t type = bytes[2];
    return type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
}

// The fewest bytes a Truevision picture of w x h can be stored in: its
// pixels as they are, or run-coded in packets of at most 128 pixels. The
// decoder reads pixel by pixel, so a header alone would take seconds to
// find out that the pixels are missing.
uint64_t SmallestTgaFile(const uint8_t* bytes, uint64_t size, int32_t width, int32_t height) {
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const uint64_t bytesPerPixel = std::max<uint64_t>(1, ((size > 16 ? bytes[16] : 0) + 7u) / 8u);
    const uint64_t header = 18u + bytes[0];
    if (bytes[2] >= 9) return header + (pixels + 127) / 128 * (1 + bytesPerPixel);
    return header + pixels * bytesPerPixel;
}

// --- BMP and Photoshop ---------------------------------------------------

// What a check of the pixels a header declares against the bytes there are
// finds: the fewest bytes the file could hold them in (0: no bound, where
// stb_image refuses the file itself before it allocates the picture), or why
// it is refused outright.
struct PixelRoom {
    uint64_t smallestFile = 0;
    const char* refusal = nullptr;
};

// stb_image allocates a BMP's picture, then reads it pixel by pixel, zeros
// past the end of the file: a header alone declaring 64 M pixels costs a
// quarter of a gigabyte and seconds before it is refused. The fewest bytes
// that hold the pixels: the header, then every row as the decoder reads it,
// padded to four bytes but the last. Run-coded BMPs, which hold more
// pixels than bytes, it refuses before allocating, and so a header it
// cannot read; a depth under 16 bits other than 1, 4 or 8 it refuses only
// after, so that is refused here. (A negative compression it reads as none.)
PixelRoom BmpRoom(const uint8_t* bytes, uint64_t size, uint64_t width, uint64_t height) {
    if (size < 2 || bytes[0] != 'B' || bytes[1] != 'M') return {};
    ByteReader in{bytes, size, 14};
    const uint32_t headerSize = in.Get32le();
    if (headerSize != 12 && headerSize != 40 && headerSize != 56 && headerSize != 108 && headerSize != 124) return {};
    in.Skip(headerSize == 12 ? 4 : 8); // the size, which the caller has
    if (in.Get16le() != 1) return {};
    const uint32_t depth = in.Get16le();
    if (headerSize != 12) {
        // Read as its decoder reads it, as an int: only 1, 2 and 4 on are refused.
        const int32_t compression = static_cast<int32_t>(in.Get32le());
        if (compression == 1 || compression == 2 || compression >= 4) return {};
    }
    uint64_t rowBytes = 0, paddedFrom = 0; // the decoder pads rows by the second
    switch (depth) {
    case 1: rowBytes = paddedFrom = (width + 7) / 8; break;
    case 4: rowBytes = paddedFrom = (width + 1) / 2; break;
    case 8: rowBytes = paddedFrom = width; break;
    case 16: rowBytes = paddedFrom = 2 * width; break;
    case 24: rowBytes = paddedFrom = 3 * width; break;
    default:
        if (depth < 16) return {0, "its bits a pixel are not 1, 4, 8, 16, 24 or 32"};
        rowBytes = 4 * width; // read as 32 bits, unpadded
        break;
    }
    const uint64_t pad = (4 - paddedFrom % 4) % 4;
    return {14 + headerSize + (height - 1) * (rowBytes + pad) + rowBytes, nullptr};
}

// stb_image allocates a Photoshop picture, then reads each of its first four
// channels whole, zeros past the end of the file, as it does a channel's
// runs (a run of zeros is one literal byte): so the data the header
// declares must be in the file. Its three sections before the pixels, each
// skipped by its length, must be there too; flat channels take a byte or
// two a pixel, run-coded ones are walked as the decoder walks them, a byte
// or two a pixel too, since a two-byte run holds up to 128 bytes. A file
// with no channels at all would still cost the whole picture.
PixelRoom PsdRoom(const uint8_t* bytes, uint64_t size, uint64_t width, uint64_t height) {
    if (size < 4 || std::memcmp(bytes, "8BPS", 4) != 0) return {};
    ByteReader in{bytes, size, 4};
    if (in.Get16() != 1) return {};
    in.Skip(6);
    const uint32_t channels = in.Get16();
    in.Skip(8); // the size, which the caller has
    const uint32_t depth = in.Get16();
    if (channels > 16 || (depth != 8 && depth != 16) || in.Get16() != 3) return {};
    if (channels == 0) return {0, "it has no channels"};
    const PixelRoom noRoom{UINT64_MAX, nullptr};
    for (int section = 0; section < 3; ++section) {
        const uint32_t length = in.Get32();
        if (in.AtEnd() || length > size - in.at) return noRoom;
        in.Skip(length);
    }
    const uint32_t compression = in.Get16();
    if (compression > 1) return {};
    const uint64_t channelBytes = width * height * (depth / 8), decoded = std::min<uint32_t>(channels, 4);
    if (compression == 0) return {in.at + decoded * channelBytes, nullptr};
    in.Skip(height * channels * 2); // each row's byte count, which it does not read
    for (uint64_t channel = 0; channel < decoded; ++channel) {
        for (uint64_t done = 0; done < channelBytes;) {
            if (in.AtEnd()) return noRoom;
            const uint32_t count = in.Get8();
            if (count == 128) continue; // no bytes
            const uint64_t run = count < 128 ? count + 1 : 257 - count;
            if (run > channelBytes - done) return {0, "its run-coded pixels run past the picture"};
            const uint64_t runBytes = count < 128 ? run : 1;
            if (runBytes > size - in.at) return noRoom;
            in.Skip(runBytes);
            done += run;
        }
    }
    return {};
}

// stb_image allocates a GIF's whole screen, 9 bytes a pixel, and clears it
// before it reads the first block after the header: a header alone
// declaring 40 M pixels costs a third of a gigabyte before the file is
// refused for holding no picture. Its blocks are walked as its decoder
// walks them up to the first image descriptor, which must lie within the
// screen and have a colour table.
const char* GifRefusal(const uint8_t* bytes, uint64_t size) {
    if (size < 6 || std::memcmp(bytes, "GIF8", 4) != 0 || (bytes[4] != '7' && bytes[4] != '9') || bytes[5] != 'a')
        return nullptr;
    ByteReader in{bytes, size, 6};
    const uint32_t width = in.Get16le(), height = in.Get16le(), flags = in.Get8();
    in.Skip(2);
    if (flags & 0x80) in.Skip(3u * (2u << (flags & 7)));
    const char* const kNoPicture = "it holds no picture";
    for (;;) {
        if (in.AtEnd()) return kNoPicture;
        const uint8_t tag = in.Get8();
        if (tag == 0x2C) {
            const uint32_t x = in.Get16le(), y = in.Get16le(), w = in.Get16le(), h = in.Get16le(), local = in.Get8();
            if (in.AtEnd()) return kNoPicture;
            if (x + w > width || y + h > height) return "its picture lies outside its screen";
            if (!(local & 0x80) && !(flags & 0x80)) return "its picture has no colour table";
            return nullptr;
        }
        if (tag != 0x21) return kNoPicture; // the trailer, or a block it does not know
        // A graphic control extension of other than 4 bytes it skips
        // without reading sub-blocks after it.
        if (in.Get8() == 0xF9) {
            const uint32_t length = in.Get8();
            in.Skip(length);
            if (length != 4) continue;
        }
        for (uint32_t length = in.Get8(); length != 0 && !in.AtEnd(); length = in.Get8()) in.Skip(length);
    }
}

bool IsWebP(const uint8_t* bytes, uint64_t size) {
    return size > 12 && size <= UINT32_MAX && std::memcmp(bytes, "RIFF", 4) == 0 &&
           std::memcmp(bytes + 8, "WEBP", 4) == 0;
}

// The first frame of an animated WebP, as a GIF of several frames gives its
// first: libwebp's still-picture decoder has no reader for animation. Drawn
// where the file places it on a transparent canvas of the file's size, as
// libwebp's own animation decoder draws a first frame (the background
// colour the file may name is a hint that decoder does not follow either).
// Null, or why not.
const char* DecodeFirstWebPFrame(const uint8_t* bytes, uint64_t size, int32_t width, int32_t height,
                                 DecodedImage& out) {
    const WebPData data{bytes, static_cast<size_t>(size)};
    WebPDemuxer* demux = WebPDemux(&data);
    if (!demux) return "the WebP data is damaged";
    const char* failure = nullptr;
    WebPIterator frame{};
    int frameWidth = 0, frameHeight = 0;
    if (!WebPDemuxGetFrame(demux, 1, &frame)) {
        failure = "the animation holds no frame";
    } else if (!WebPGetInfo(frame.fragment.bytes, frame.fragment.size, &frameWidth, &frameHeight) ||
               frameWidth != frame.width || frameHeight != frame.height || frame.x_offset < 0 ||
               frame.y_offset < 0 || frame.width > width - frame.x_offset ||
               frame.height > height - frame.y_offset) {
        failure = "the WebP data is damaged";
    } else {
        const size_t stride = static_cast<size_t>(width) * 4;
        const size_t room = stride * static_cast<size_t>(height);
        uint8_t* canvas = AllocBytes(room);
        std::memset(canvas, 0, room);
        const size_t at = static_cast<size_t>(frame.y_offset) * stride + static_cast<size_t>(frame.x_offset) * 4;
        if (WebPDecodeRGBAInto(frame.fragment.bytes, frame.fragment.size, canvas + at, room - at,
                               static_cast<int>(stride))) {
            out.pixels = canvas;
            out.owner = ImageLevel::kByteArray;
        } else {
            FreeBytes(canvas);
            failure = "the WebP data is damaged";
        }
    }
    WebPDemuxReleaseIterator(&frame);
    WebPDemuxDelete(demux);
    return failure;
}

// Why stb_image must not be given these bytes at all, or null.
const char* StbRefusal(const uint8_t* bytes, uint64_t size) {
    if (IsPnm(bytes, size)) {
        PnmHeader header;
        switch (ReadPnmHeader(bytes, size, header)) {
        case PnmRead::kNumberTooLarge: return "its header holds a number too large for a picture";
        case PnmRead::kMaxValueTooLarge: return "its samples are wider than 16 bits";
        case PnmRead::kMaxValueZero: return "its largest sample value is 0";
        case PnmRead::kRead: break;
        }
    }
    if (const char* refusal = GifRefusal(bytes, size)) return refusal;
    return JpegRefusal(bytes, size);
}

// ReadImageFileSize once StbRefusal has passed the bytes.
bool ReadCheckedFileSize(const uint8_t* bytes, uint64_t size, int32_t& width, int32_t& height) {
    int w = 0, h = 0;
    bool known = false;
    if (IsWebP(bytes, size)) {
        known = WebPGetInfo(bytes, size, &w, &h) != 0;
    } else if (IsPnm(bytes, size)) {
        PnmHeader header;
        known = ReadPnmHeader(bytes, size, header) == PnmRead::kRead;
        w = header.width;
        h = header.height;
    } else {
        known = size <= static_cast<uint64_t>(INT_MAX) &&
                stbi_info_from_memory(bytes, static_cast<int>(size), &w, &h, nullptr) != 0;
        // A BMP stored top row first declares its height negative, and
        // stb_image says it as the file does. (Its decoder takes the height
        // as positive, which the least int has none of.)
        if (known && size >= 2 && bytes[0] == 'B' && bytes[1] == 'M' && h < 0) h = h == INT_MIN ? 0 : -h;
    }
    if (known) {
        width = w;
        height = h;
    }
    return known;
}

} // namespace

void FreeImagePixels(uint8_t* pixels, ImageLevel::Owner owner) {
    if (!pixels) return;
    switch (owner) {
    case ImageLevel::kStbImage: stbi_image_free(pixels); break;
    case ImageLevel::kWebP: WebPFree(pixels); break;
    default: FreeBytes(pixels); break;
    }
}

bool ReadImageFileSize(const uint8_t* bytes, uint64_t size, int32_t& width, int32_t& height) {
    width = height = 0;
    if (!bytes || size == 0 || (!IsWebP(bytes, size) && StbRefusal(bytes, size))) return false;
    return ReadCheckedFileSize(bytes, size, width, height);
}

DecodedImage DecodeImageFile(const uint8_t* bytes, uint64_t size) {
    DecodedImage out;
    const auto fail = [&out](std::string why) {
        out.failure = std::move(why);
        return std::move(out);
    };
    if (!bytes || size == 0) return fail("the file is empty");
    const bool webp = IsWebP(bytes, size);
    if (!webp && size > static_cast<uint64_t>(INT_MAX)) return fail("the file is too large");
    if (!webp) {
        if (const char* refusal = StbRefusal(bytes, size)) return fail(refusal);
    }
    int32_t width = 0, height = 0;
    if (!ReadCheckedFileSize(bytes, size, width, height)) {
        int32_t declaredWidth = 0, declaredHeight = 0;
        if (!webp && ReadPngDeclaredSize(bytes, size, declaredWidth, declaredHeight) &&
            (declaredWidth > ImageAsset::kMaxDecodeSide || declaredHeight > ImageAsset::kMaxDecodeSide ||
             int64_t{declaredWidth} * declaredHeight > ImageAsset::kMaxDecodePixels)) {
            out.width = declaredWidth;
            out.height = declaredHeight;
            out.status = DecodedImage::kTooLarge;
            return out;
        }
        return fail(webp ? "not a readable WebP image" : StbHeaderFailure(bytes, size));
    }
    out.width = width;
    out.height = height;
    if (width <= 0 || height <= 0) return fail("it declares no pixels");
    if (width > ImageAsset::kMaxDecodeSide || height > ImageAsset::kMaxDecodeSide ||
        int64_t{width} * int64_t{height} > ImageAsset::kMaxDecodePixels) {
        out.status = DecodedImage::kTooLarge;
        return out;
    }
    PnmHeader pnm;
    WebPBitstreamFeatures features{};
    if (webp && WebPGetFeatures(bytes, size, &features) == VP8_STATUS_OK && features.has_animation) {
        if (const char* failure = DecodeFirstWebPFrame(bytes, size, width, height, out)) return fail(failure);
    } else if (webp) {
        out.pixels = WebPDecodeRGBA(bytes, size, &width, &height);
        out.owner = ImageLevel::kWebP;
        if (!out.pixels) return fail("the WebP data is damaged");
    } else if (IsPnm(bytes, size) && ReadPnmHeader(bytes, size, pnm) == PnmRead::kRead && pnm.maxValue != 255) {
        if (const char* failure = DecodeScaledPnm(bytes, size, pnm, out)) return fail(failure);
    } else {
        const bool hdr = stbi_is_hdr_from_memory(bytes, static_cast<int>(size)) != 0;
        PixelRoom room;
        if (hdr) room.smallestFile = SmallestHdrFile(width, height);
        else if (LooksLikeTga(bytes, size)) room.smallestFile = SmallestTgaFile(bytes, size, width, height);
        else if (bytes[0] == 'B') room = BmpRoom(bytes, size, static_cast<uint64_t>(width), static_cast<uint64_t>(height));
        else if (bytes[0] == '8') room = PsdRoom(bytes, size, static_cast<uint64_t>(width), static_cast<uint64_t>(height));
        if (room.refusal) return fail(room.refusal);
        if (size < room.smallestFile)
            return fail("its " + std::to_string(size) + " bytes cannot hold the " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels it declares");
        if (hdr && !HdrRowsComplete(bytes, size, width, height))
            return fail("the file ends before the pixels it declares");
        StbSource source{bytes, size};
        int fileChannels = 0;
        out.pixels = stbi_load_from_callbacks(&kStbCallbacks, &source, &width, &height, &fileChannels, 4);
        out.owner = ImageLevel::kStbImage;
        if (!out.pixels) return fail(StbFailure());
        if (source.pastEnd) {
            FreeDecodedImage(out);
            return fail("the file ends before the pixels it declares");
        }
    }
    out.width = width;
    out.height = height;
    out.status = DecodedImage::kDecoded;
    return out;
}

void FreeDecodedImage(DecodedImage& image) {
    FreeImagePixels(image.pixels, image.owner);
    image.pixels = nullptr;
    image.owner = ImageLevel::kNone;
}

} // namespace PL

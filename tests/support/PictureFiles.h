#pragma once
// Small picture files for the image reader's tests: the seeds its fuzz
// target starts from (one or more of every format it reads), and damaged
// files, each with what reading it must give.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "TestPaths.h"

namespace PL::pictures {

inline std::string SeedFolder() { return std::string(PL_SOURCE_DIR) + "/tests/fuzz/corpus/image/"; }

inline std::vector<uint8_t> Seed(const std::string& name) {
    std::ifstream in(SeedFolder() + name, std::ios::binary);
    return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names of every seed, sorted.
inline std::vector<std::string> SeedNames() {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(SeedFolder()))
        if (item.is_regular_file()) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<uint8_t> Text(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A binary grey ('5') or colour ('6') map of side x side, every sample the
// same; two bytes a sample, most significant first, when maxValue > 255.
inline std::vector<uint8_t> NetpbmMap(char kind, int side, uint32_t maxValue, uint32_t sample) {
    std::vector<uint8_t> out = Text(std::string("P") + kind + "\n" + std::to_string(side) + " " +
                                    std::to_string(side) + "\n" + std::to_string(maxValue) + "\n");
    const int samples = side * side * (kind == '6' ? 3 : 1);
    for (int i = 0; i < samples; ++i) {
        if (maxValue > 255) out.push_back(static_cast<uint8_t>(sample >> 8));
        out.push_back(static_cast<uint8_t>(sample));
    }
    return out;
}

// A Huffman table segment whose sixteen code counts add up to 510, with
// no code values after it.
inline std::vector<uint8_t> OverfullHuffmanTable() {
    std::vector<uint8_t> out = {0xFF, 0xC4, 0x00, 0x13, 0x10, 0xFF, 0xFF};
    out.resize(out.size() + 14, 0);
    return out;
}

// The seed JPEG with a segment put in after its start marker, or before its
// end marker (after the scan data).
inline std::vector<uint8_t> JpegWith(const std::vector<uint8_t>& segment, bool beforeEnd) {
    std::vector<uint8_t> jpeg = Seed("small.jpg");
    const auto at = beforeEnd ? jpeg.end() - 2 : jpeg.begin() + 2;
    jpeg.insert(at, segment.begin(), segment.end());
    return jpeg;
}

// The seed PNG with an empty IDAT chunk before its own.
inline std::vector<uint8_t> PngWithEmptyDataChunkFirst() {
    std::vector<uint8_t> png = Seed("small.png");
    const std::vector<uint8_t> empty = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    for (size_t at = 8; at + 8 <= png.size();) {
        const size_t length = static_cast<size_t>(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        if (std::equal(empty.begin() + 4, empty.begin() + 8, png.begin() + static_cast<long>(at + 4))) {
            png.insert(png.begin() + static_cast<long>(at), empty.begin(), empty.end());
            break;
        }
        at += 12 + length;
    }
    return png;
}

inline std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t keep) {
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

// --- JPEGs made from their parts ------------------------------------------

// A marker segment: the marker, the length, the bytes.
inline std::vector<uint8_t> JpegSegment(uint8_t marker, const std::vector<uint8_t>& body) {
    const size_t length = body.size() + 2;
    std::vector<uint8_t> out(length + 2);
    out[0] = 0xFF;
    out[1] = marker;
    out[2] = static_cast<uint8_t>(length >> 8);
    out[3] = static_cast<uint8_t>(length);
    std::copy(body.begin(), body.end(), out.begin() + 4);
    return out;
}

// Quantization table `id`: every step 1 but the DC's; two bytes a step
// when `sixteen`.
inline std::vector<uint8_t> JpegQuantization(uint8_t id, uint16_t dcStep = 1, bool sixteen = false) {
    std::vector<uint8_t> body = {static_cast<uint8_t>((sixteen ? 0x10 : 0) | id)};
    for (int i = 0; i < 64; ++i) {
        const uint16_t step = i == 0 ? dcStep : 1;
        if (sixteen) body.push_back(static_cast<uint8_t>(step >> 8));
        body.push_back(static_cast<uint8_t>(step));
    }
    return JpegSegment(0xDB, body);
}

// A Huffman table of one class (0 DC, 1 AC) whose one code, the bit 0,
// stands for `symbol`: a DC difference's bit count, or an AC run and size
// (0, the end of the block).
inline std::vector<uint8_t> JpegOneCodeTable(uint8_t tableClass, uint8_t id, uint8_t symbol) {
    std::vector<uint8_t> body(18, 0);
    body[0] = static_cast<uint8_t>(tableClass << 4 | id);
    body[1] = 1;
    body[17] = symbol;
    return JpegSegment(0xC4, body);
}

struct JpegComponent {
    uint8_t id;
    uint8_t tables; // in a frame, its quantization table; in a scan, DC table << 4 | AC table
};

// A frame header, every component sampled 1 x 1.
inline std::vector<uint8_t> JpegFrame(bool progressive, uint16_t width, uint16_t height,
                                      const std::vector<JpegComponent>& components) {
    std::vector<uint8_t> body = {8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                                 static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width),
                                 static_cast<uint8_t>(components.size())};
    for (const JpegComponent& c : components) body.insert(body.end(), {c.id, 0x11, c.tables});
    return JpegSegment(progressive ? 0xC2 : 0xC0, body);
}

// A scan header, then `blocks` blocks of the given bits ('0' and '1') as
// scan data: a stuffed 0 after every 0xFF, the last byte filled with
// `fill` (1s, as encoders fill it).
inline std::vector<uint8_t> JpegScan(const std::vector<JpegComponent>& components, size_t blocks,
                                     const std::string& blockBits, uint8_t start = 0, uint8_t stop = 63,
                                     uint8_t approximation = 0, uint32_t fill = 1) {
    std::vector<uint8_t> body = {static_cast<uint8_t>(components.size())};
    for (const JpegComponent& c : components) body.insert(body.end(), {c.id, c.tables});
    body.insert(body.end(), {start, stop, approximation});
    std::vector<uint8_t> out = JpegSegment(0xDA, body);
    uint32_t byte = 0, bits = 0;
    const auto put = [&](uint32_t bit) {
        byte = byte << 1 | bit;
        if (++bits < 8) return;
        out.push_back(static_cast<uint8_t>(byte));
        if (byte == 0xFF) out.push_back(0);
        byte = bits = 0;
    };
    for (size_t i = 0; i < blocks; ++i)
        for (const char bit : blockBits) put(bit == '1');
    while (bits != 0) put(fill);
    return out;
}

// Start marker, the parts, end marker.
inline std::vector<uint8_t> Jpeg(const std::vector<std::vector<uint8_t>>& parts) {
    std::vector<uint8_t> out = {0xFF, 0xD8};
    for (const std::vector<uint8_t>& part : parts) out.insert(out.end(), part.begin(), part.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// The bits of a block whose DC difference is +32767 (bit count 15, all
// ones) after the one DC code, then, unless `dcOnly`, the AC table's code.
inline std::string LargestDcBlock(bool dcOnly) { return "0" + std::string(15, '1') + (dcOnly ? "" : "0"); }

// --- Radiance -------------------------------------------------------------

// An 8 x 1 run-coded Radiance picture whose header ends at `headerEnd` (a
// line of its own): each channel one run, but the last, two.
inline std::vector<uint8_t> Radiance(const std::string& headerEnd) {
    std::vector<uint8_t> out = Text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n" + headerEnd + "-Y 1 +X 8\n");
    out.insert(out.end(), {2, 2, 0, 8, 0x88, 0x80, 0x88, 0x40, 0x88, 0x20, 0x84, 0x81, 0x84, 0x81});
    return out;
}

// --- Declaring far more pixels than they hold ------------------------------

// The value in so many bytes, zeros past its four.
inline void PutLittle(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(i < 4 ? static_cast<uint8_t>(value >> (8 * i)) : 0);
}

inline void PutBig(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(i < 4 ? static_cast<uint8_t>(value >> (8 * i)) : 0);
}

// A BMP of width x height (negative: top row first) at `depth` bits a
// pixel, with a 16-colour palette under 16 bits, then `pixelBytes` bytes.
inline std::vector<uint8_t> BmpDeclaring(uint32_t width, int32_t height, uint16_t depth, size_t pixelBytes) {
    const uint32_t palette = depth < 16 ? 64 : 0;
    std::vector<uint8_t> out = {'B', 'M'};
    PutLittle(out, static_cast<uint32_t>(14 + 40 + palette + pixelBytes), 4);
    PutLittle(out, 0, 4);
    PutLittle(out, 14 + 40 + palette, 4);
    PutLittle(out, 40, 4);
    PutLittle(out, width, 4);
    PutLittle(out, static_cast<uint32_t>(height), 4);
    PutLittle(out, 1, 2);
    PutLittle(out, depth, 2);
    PutLittle(out, 0, 4 * 4);
    PutLittle(out, depth < 16 ? 16 : 0, 4);
    PutLittle(out, 0, 4);
    for (uint32_t i = 0; i < palette; ++i) out.push_back(static_cast<uint8_t>(i * 16));
    out.resize(out.size() + pixelBytes, 0x11);
    return out;
}

// A Photoshop picture of width x height, `channels` channels of 8 bits (or
// `depth`), flat or run-coded, then `data` as its pixel data.
inline std::vector<uint8_t> PsdDeclaring(uint32_t width, uint32_t height, uint16_t channels, bool runCoded,
                                         const std::vector<uint8_t>& data, uint16_t depth = 8) {
    std::vector<uint8_t> out = Text("8BPS");
    PutBig(out, 1, 2);
    PutBig(out, 0, 6);
    PutBig(out, channels, 2);
    PutBig(out, height, 4);
    PutBig(out, width, 4);
    PutBig(out, depth, 2);
    PutBig(out, 3, 2); // RGB
    PutBig(out, 0, 4 * 3);
    PutBig(out, runCoded ? 1 : 0, 2);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// --- PNG chunks -------------------------------------------------------------

inline uint32_t Crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

inline void PutBE(std::vector<uint8_t>& out, uint32_t v) { PutBig(out, v, 4); }

inline void PngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    PutBE(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBE(out, Crc32(out.data() + start, out.size() - start));
}

// --- Paletted pictures -------------------------------------------------------
// Each one row of pixels naming the palette indices given, its palette
// `colours` long, colour i being (40 + i, 80 + i, 120 + i): indices past it
// name colours the file does not hold.

inline uint8_t PaletteRed(uint32_t i) { return static_cast<uint8_t>(40 + i); }
inline uint8_t PaletteGreen(uint32_t i) { return static_cast<uint8_t>(80 + i); }
inline uint8_t PaletteBlue(uint32_t i) { return static_cast<uint8_t>(120 + i); }

// The indices, `depth` bits each, first in the high bits of a byte.
inline std::vector<uint8_t> PackedIndices(const std::vector<uint8_t>& indices, uint32_t depth) {
    std::vector<uint8_t> out((indices.size() * depth + 7) / 8, 0);
    for (size_t i = 0; i < indices.size(); ++i) {
        const size_t bit = i * depth;
        out[bit / 8] |= static_cast<uint8_t>((indices[i] & ((1u << depth) - 1)) << (8 - depth - bit % 8));
    }
    return out;
}

// A BMP at 1, 4 or 8 bits a pixel.
inline std::vector<uint8_t> PalettedBmp(uint16_t depth, uint32_t colours, const std::vector<uint8_t>& indices) {
    std::vector<uint8_t> row = PackedIndices(indices, depth);
    row.resize((row.size() + 3) / 4 * 4, 0);
    const uint32_t pixelsAt = 14 + 40 + 4 * colours;
    std::vector<uint8_t> out = {'B', 'M'};
    PutLittle(out, static_cast<uint32_t>(pixelsAt + row.size()), 4);
    PutLittle(out, 0, 4);
    PutLittle(out, pixelsAt, 4);
    PutLittle(out, 40, 4);
    PutLittle(out, static_cast<uint32_t>(indices.size()), 4);
    PutLittle(out, 1, 4);
    PutLittle(out, 1, 2);
    PutLittle(out, depth, 2);
    PutLittle(out, 0, 4 * 4);
    PutLittle(out, colours, 4);
    PutLittle(out, 0, 4);
    for (uint32_t i = 0; i < colours; ++i) out.insert(out.end(), {PaletteBlue(i), PaletteGreen(i), PaletteRed(i), 0});
    out.insert(out.end(), row.begin(), row.end());
    return out;
}

// A PNG of colour type 3 at `depth` bits a pixel (1, 2, 4 or 8), with a
// transparency chunk giving the first `alphas` colours alpha 100 + i, its
// data stored in a zlib stream without compression.
inline std::vector<uint8_t> PalettedPng(uint8_t depth, uint32_t colours, const std::vector<uint8_t>& indices,
                                        uint32_t alphas = 0) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBE(header, static_cast<uint32_t>(indices.size()));
    PutBE(header, 1);
    header.insert(header.end(), {depth, 3, 0, 0, 0});
    PngChunk(out, "IHDR", header);
    std::vector<uint8_t> palette;
    for (uint32_t i = 0; i < colours; ++i) palette.insert(palette.end(), {PaletteRed(i), PaletteGreen(i), PaletteBlue(i)});
    PngChunk(out, "PLTE", palette);
    if (alphas) {
        std::vector<uint8_t> alpha;
        for (uint32_t i = 0; i < alphas; ++i) alpha.push_back(static_cast<uint8_t>(100 + i));
        PngChunk(out, "tRNS", alpha);
    }
    std::vector<uint8_t> raw = {0}; // no filter
    const std::vector<uint8_t> row = PackedIndices(indices, depth);
    raw.insert(raw.end(), row.begin(), row.end());
    const auto size = static_cast<uint16_t>(raw.size());
    std::vector<uint8_t> zlib = {0x78, 0x01, 0x01, static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                                 static_cast<uint8_t>(~size), static_cast<uint8_t>(~size >> 8)};
    zlib.insert(zlib.end(), raw.begin(), raw.end());
    uint32_t a = 1, b = 0;
    for (const uint8_t byte : raw) a = (a + byte) % 65521, b = (b + a) % 65521;
    PutBE(zlib, b << 16 | a);
    PngChunk(out, "IDAT", zlib);
    PngChunk(out, "IEND", {});
    return out;
}

// A Truevision colour-mapped picture (type 1): 8-bit indices into a map of
// 24-bit colours.
inline std::vector<uint8_t> PalettedTga(uint32_t colours, const std::vector<uint8_t>& indices) {
    std::vector<uint8_t> out = {0, 1, 1, 0, 0};
    PutLittle(out, colours, 2);
    out.push_back(24);
    PutLittle(out, 0, 4); // the origin
    PutLittle(out, static_cast<uint32_t>(indices.size()), 2);
    PutLittle(out, 1, 2);
    out.insert(out.end(), {8, 0x20}); // 8 bits, top row first
    for (uint32_t i = 0; i < colours; ++i) out.insert(out.end(), {PaletteBlue(i), PaletteGreen(i), PaletteRed(i)});
    out.insert(out.end(), indices.begin(), indices.end());
    return out;
}

// A GIF whose global colour table holds `colours` colours (2, 4, ... 256),
// its one frame's codes 9 bits each with a clear code before every pixel,
// so that no code ever names a string.
inline std::vector<uint8_t> PalettedGif(uint32_t colours, const std::vector<uint8_t>& indices) {
    std::vector<uint8_t> out = Text("GIF89a");
    PutLittle(out, static_cast<uint32_t>(indices.size()), 2);
    PutLittle(out, 1, 2);
    uint32_t sizeBits = 0;
    while ((2u << sizeBits) < colours) ++sizeBits;
    out.insert(out.end(), {static_cast<uint8_t>(0x80 | sizeBits), 0, 0});
    for (uint32_t i = 0; i < (2u << sizeBits); ++i)
        out.insert(out.end(), {PaletteRed(i), PaletteGreen(i), PaletteBlue(i)});
    out.push_back(0x2C);
    PutLittle(out, 0, 4);
    PutLittle(out, static_cast<uint32_t>(indices.size()), 2);
    PutLittle(out, 1, 2);
    out.push_back(0);
    out.push_back(8); // the code size: 256 clears, 257 ends
    std::vector<uint8_t> codes;
    uint32_t bits = 0, held = 0;
    const auto put = [&](uint32_t code) {
        held |= code << bits;
        for (bits += 9; bits >= 8; bits -= 8, held >>= 8) codes.push_back(static_cast<uint8_t>(held));
    };
    for (const uint8_t index : indices) put(256), put(index);
    put(257);
    if (bits) codes.push_back(static_cast<uint8_t>(held));
    for (size_t at = 0; at < codes.size(); at += 255) {
        const size_t n = std::min<size_t>(255, codes.size() - at);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), codes.begin() + static_cast<long>(at), codes.begin() + static_cast<long>(at + n));
    }
    out.insert(out.end(), {0, 0x3B});
    return out;
}

struct DamagedPicture {
    enum Expect { kRefused, kMidGrey, kAsSeed };
    const char* name;
    std::vector<uint8_t> bytes;
    Expect expect;
    const char* reason = nullptr; // with kRefused: words the refusal gives, if it must be the reader's own
    const char* seed = nullptr;   // with kAsSeed: the seed whose pixels it must have
};

// Each read as an asset or a thumbnail must give what its row says, and
// touch no byte outside its buffers (the sanitizer build checks).
inline std::vector<DamagedPicture> DamagedPictures() {
    using D = DamagedPicture;
    std::vector<uint8_t> comment = {0xFF, 0xFE, 0x00, 0x17};
    const std::vector<uint8_t> table = OverfullHuffmanTable();
    comment.insert(comment.end(), table.begin(), table.end());
    std::vector<D> rows = {
        // 16 bits a sample: the header alone, 19 bytes declaring 4096 x 4096.
        {"map16.png", Text("P5\n4096 4096\n65535\n"), D::kRefused, "ends before the pixels"},
        {"grey16.pgm", NetpbmMap('5', 8, 65535, 0x8080), D::kMidGrey},
        {"colour16.ppm", NetpbmMap('6', 8, 65535, 0x8080), D::kMidGrey},
        {"grey1000.pgm", NetpbmMap('5', 8, 1000, 500), D::kMidGrey},
        // Their headers are 13 bytes.
        {"grey16 one short.pgm", Cut(NetpbmMap('5', 8, 65535, 0x8080), 13 + 8 * 8 * 2 - 1), D::kRefused,
         "ends before the pixels"},
        {"colour16 half.ppm", Cut(NetpbmMap('6', 8, 65535, 0x8080), 13 + 8 * 8 * 3), D::kRefused,
         "ends before the pixels"},
        {"wide number.pgm", Text("P5\n99999999999 1\n255\n\x80"), D::kRefused, "number too large"},
        {"huge max.pgm", Text("P5\n1 1\n70000\n\x80\x80\x80"), D::kRefused},
        // A Huffman table over 256 codes: 12 bytes, and within a whole file
        // before and after its scan data.
        {"counts.jpg", {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x13, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, D::kRefused,
         "Huffman table"},
        {"table first.jpg", JpegWith(table, false), D::kRefused, "Huffman table"},
        {"table after scan.jpg", JpegWith(table, true), D::kRefused, "Huffman table"},
        // The same bytes inside a comment are no table.
        {"table in comment.jpg", JpegWith(comment, false), D::kAsSeed, nullptr, "small.jpg"},
        // An empty image data chunk before the first that holds any.
        {"empty chunk first.png", PngWithEmptyDataChunkFirst(), D::kAsSeed, nullptr, "small.png"},
    };
    // A run-coded Radiance row of 8 pixels whose counts are all 0, as many
    // bytes as the smallest such row takes: at their end, a count of 0
    // would be read for ever.
    std::vector<uint8_t> zeroCounts = Text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 8\n");
    zeroCounts.insert(zeroCounts.end(), {2, 2, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0});
    rows.push_back({"zero counts.hdr", zeroCounts, D::kRefused, "ends before the pixels"});
    // A header line that is one NUL, or starts with one, ends the header
    // for the decoder: the rows after it, cut in the fourth channel (58
    // bytes in all, with the NUL line), read a count of 0 for ever.
    const std::pair<const char*, std::string> nulLines[] = {{"nul line.hdr", std::string("\0\n", 2)},
                                                            {"nul first.hdr", std::string("\0abc\n", 5)}};
    for (const auto& [name, line] : nulLines) {
        const std::vector<uint8_t> hdr = Radiance(line);
        rows.push_back({name, Cut(hdr, hdr.size() - 2), D::kRefused, "ends before the pixels"});
    }
    // JPEGs that leave pixels to whatever memory held: no scan (86 bytes),
    // a component no scan reads, a scan with no DC scan before its AC
    // scan, tables no segment defined. Beside them, grey pictures whose
    // tables come where a reader still finds them.
    const std::vector<uint8_t> quant = JpegQuantization(0), dc = JpegOneCodeTable(0, 0, 0), ac = JpegOneCodeTable(1, 0, 0);
    const std::vector<uint8_t> grey = JpegFrame(false, 8, 8, {{1, 0}});
    const std::vector<uint8_t> scan = JpegScan({{1, 0x00}}, 1, "00");
    rows.push_back({"grey.jpg", Jpeg({quant, dc, ac, grey, scan}), D::kMidGrey});
    rows.push_back({"scanless.jpg", Jpeg({quant, grey}), D::kRefused, "no scan"});
    // Its data, one block's, ends at the end marker: the decoder would make
    // the other seven of zeros.
    rows.push_back({"scan data short.jpg",
                    Jpeg({quant, dc, ac, JpegFrame(false, 64, 8, {{1, 0}}), JpegScan({{1, 0x00}}, 1, "00", 0, 63, 0, 0)}),
                    D::kRefused, "data ends before the pixels"});
    rows.push_back({"scanless progressive.jpg", Jpeg({quant, JpegFrame(true, 8, 8, {{1, 0}})}), D::kRefused, "no scan"});
    rows.push_back({"undefined dc table.jpg", Jpeg({quant, dc, ac, grey, JpegScan({{1, 0x10}}, 1, "00")}),
                    D::kRefused, "Huffman table no DHT defined"});
    rows.push_back({"undefined ac table.jpg", Jpeg({quant, dc, ac, grey, JpegScan({{1, 0x01}}, 1, "00")}),
                    D::kRefused, "Huffman table no DHT defined"});
    rows.push_back({"undefined quantization.jpg", Jpeg({JpegQuantization(1), dc, ac, grey, scan}), D::kRefused,
                    "quantization table no DQT defined"});
    const std::vector<uint8_t> colour = JpegFrame(false, 8, 8, {{1, 0}, {2, 0}, {3, 0}});
    rows.push_back({"colour.jpg", Jpeg({quant, colour, dc, ac, JpegScan({{1, 0}, {2, 0}, {3, 0}}, 1, "000000")}),
                    D::kMidGrey});
    rows.push_back({"colour one scan.jpg", Jpeg({quant, dc, ac, colour, JpegScan({{1, 0}}, 1, "00")}), D::kRefused,
                    "no scan"});
    rows.push_back({"colour scan each.jpg",
                    Jpeg({quant, dc, ac, colour, JpegScan({{1, 0}}, 1, "00"), JpegScan({{3, 0}}, 1, "00"),
                          JpegScan({{2, 0}}, 1, "00")}),
                    D::kMidGrey});
    const std::vector<uint8_t> progressive = JpegFrame(true, 8, 8, {{1, 0}});
    const std::vector<uint8_t> dcScan = JpegScan({{1, 0x00}}, 1, "0", 0, 0);
    rows.push_back({"grey progressive.jpg", Jpeg({quant, dc, ac, progressive, dcScan, JpegScan({{1, 0x00}}, 1, "0", 1, 63)}),
                    D::kMidGrey});
    // Dequantized once its scans are done: a table defined after them is in time.
    rows.push_back({"quantization last.jpg", Jpeg({dc, progressive, dcScan, quant}), D::kMidGrey});
    rows.push_back({"ac scan only.jpg", Jpeg({quant, ac, progressive, JpegScan({{1, 0x00}}, 1, "0", 1, 63)}),
                    D::kRefused, "no scan"});
    rows.push_back({"dc refinement only.jpg", Jpeg({quant, dc, progressive, JpegScan({{1, 0x00}}, 1, "0", 0, 0, 0x10)}),
                    D::kRefused, "no scan"});
    // The picture a header declares, not held by its bytes: 118 and 104
    // bytes for 16384 x 4096 pixels.
    rows.push_back({"huge.bmp", BmpDeclaring(16384, 4096, 4, 0), D::kRefused, "118 bytes cannot hold"});
    rows.push_back({"huge.psd", PsdDeclaring(16384, 4096, 3, false, std::vector<uint8_t>(64, 0x11)), D::kRefused,
                    "104 bytes cannot hold"});
    rows.push_back({"max 0.pgm", NetpbmMap('5', 2, 0, 0), D::kRefused, "largest sample value is 0"});
    // One of each other format, cut short in its pixels.
    for (const char* seed : {"small.gif", "small.tga", "small_rle.tga", "small.bmp", "small.psd", "small.pic",
                             "small.hdr", "small.png", "progressive.jpg", "small.pgm", "small16.ppm"}) {
        const std::vector<uint8_t> whole = Seed(seed);
        rows.push_back({seed, Cut(whole, whole.size() * 2 / 3), D::kRefused});
    }
    return rows;
}

} // namespace PL::pictures

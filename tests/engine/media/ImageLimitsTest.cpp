// Files whose headers declare more pixels than an image may have are refused
// from the header, before anything is allocated for them; every refusal and
// every failed decode is logged with the file's name and the reason.
#include "TestPaths.h"
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "engine/core/Log.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/ImageFile.h"
#include "support/MediaTestUtil.h"
#include "support/PictureFiles.h"

#include "support/Sanitizer.h"
#ifdef PL_TEST_ASAN
// The sanitizer's allocator calls these on every allocation (GCC ships no
// header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#endif

using namespace PL;

namespace {

std::vector<std::string> g_log;

class ImageLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        SetLogCallbacks([](const char* text) { g_log.push_back(text); }, [](const char* text) { g_log.push_back(text); });
    }
    void TearDown() override { SetLogCallbacks(nullptr, nullptr); }

    Handle<ImageAsset> Decode(const char* name, const std::vector<uint8_t>& file, bool mips = false) {
        Handle<ImageAsset> image = NewObject<ImageAsset>(0);
        image->SetName(name);
        image->SetBuildMips(mips);
        uint8_t* bytes = AllocBytes(file.size() + 1);
        std::memcpy(bytes, file.data(), file.size());
        EXPECT_EQ(image->Decode(bytes, static_cast<uint32_t>(file.size())), Asset::kCallerFrees);
        FreeBytes(bytes);
        return image;
    }
    std::string Logged() const {
        std::string all;
        for (const std::string& line : g_log) all += line + "\n";
        return all;
    }
};

using pictures::PngChunk;
using pictures::PutBE;

void PutLE16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// A well-formed PNG start (signature, IHDR with correct CRCs) declaring the
// size, then a little image data: what a bomb looks like to a header reader.
std::vector<uint8_t> PngDeclaring(uint32_t width, uint32_t height, uint8_t colorType) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutBE(ihdr, width);
    PutBE(ihdr, height);
    ihdr.insert(ihdr.end(), {8, colorType, 0, 0, 0});
    PngChunk(out, "IHDR", ihdr);
    PngChunk(out, "IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
    PngChunk(out, "IEND", {});
    return out;
}

// A GIF whose logical screen is the size given, with one 1 x 1 frame.
std::vector<uint8_t> GifDeclaring(uint32_t width, uint32_t height) {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    PutLE16(out, width);
    PutLE16(out, height);
    out.insert(out.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});       // 2-colour table
    out.insert(out.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0});             // image descriptor
    out.insert(out.end(), {0x02, 0x02, 0x44, 0x01, 0x00, 0x3B});           // LZW data, trailer
    return out;
}

// A lossless WebP header declaring the size (sides 1 to 16384).
std::vector<uint8_t> WebPDeclaring(uint32_t width, uint32_t height) {
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 18, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 5, 0, 0, 0, 0x2F};
    const uint32_t bits = (width - 1) | ((height - 1) << 14);
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(bits >> s));
    out.push_back(0);
    return out;
}

void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

} // namespace

TEST_F(ImageLimitsTest, HugeDeclaredSizesAreRefusedFromTheHeaderAndLogged) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* declared;
    };
    const Case cases[] = {
        {"bomb.png", PngDeclaring(16000, 16000, 6), "16000 x 16000"},
        {"grey.png", PngDeclaring(30000, 30000, 0), "30000 x 30000"},
        {"wide.png", PngDeclaring(ImageAsset::kMaxDecodeSide + 1, 1, 6), "16385 x 1"},
        {"tall.png", PngDeclaring(1, ImageAsset::kMaxDecodeSide + 1, 6), "1 x 16385"},
        // Both sides within the limit, one pixel row over the pixel count.
        {"count.png", PngDeclaring(8192, 8193, 2), "8192 x 8193"},
        // More bytes than stb_image decodes, or a side past its own limit:
        // it refuses them before saying their size.
        {"bytes.png", PngDeclaring(20000, 20000, 6), "20000 x 20000"},
        {"side.png", PngDeclaring(16777217, 1, 0), "16777217 x 1"},
        {"screen.gif", GifDeclaring(8224, 14848), "8224 x 14848"},
        {"square.webp", WebPDeclaring(16384, 16384), "16384 x 16384"},
        {"count.webp", WebPDeclaring(16384, 4097), "16384 x 4097"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.file.size(), 100u);
        g_log.clear();
        for (const bool mips : {false, true}) {
            Handle<ImageAsset> image = Decode(c.name, c.file, mips);
            EXPECT_FALSE(image->IsLoaded());
            EXPECT_EQ(image->GetWidth(), 0);
            EXPECT_EQ(image->GetLevels().size(), 1u);
        }
        ASSERT_EQ(g_log.size(), 2u) << Logged();
        EXPECT_NE(g_log[0].find(c.name), std::string::npos) << g_log[0];
        EXPECT_NE(g_log[0].find(c.declared), std::string::npos) << g_log[0];
    }
}

TEST_F(ImageLimitsTest, ImagesAtTheSideLimitStillDecode) {
    // 16384 x 2: every side within the limit, and far below the pixel count.
    const int width = ImageAsset::kMaxDecodeSide, height = 2;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0x7F);
    std::vector<uint8_t> png;
    ASSERT_TRUE(stbi_write_png_to_func(AppendBytes, &png, width, height, 4, pixels.data(), width * 4));
    Handle<ImageAsset> image = Decode("edge.png", png);
    ASSERT_TRUE(image->IsLoaded()) << Logged();
    EXPECT_EQ(image->GetWidth(), width);
    EXPECT_EQ(image->GetHeight(), height);
    EXPECT_TRUE(g_log.empty()) << Logged();
}

TEST_F(ImageLimitsTest, FailedDecodesNameTheFileAndTheDecodersReason) {
    std::vector<uint8_t> cut = PngDeclaring(4, 4, 6); // its image data is far too short for 4 x 4
    std::vector<uint8_t> webp = WebPDeclaring(4, 4);  // a header with no image data after it
    const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    struct Case {
        const char* name;
        const std::vector<uint8_t>* file;
    };
    for (const Case& c : {Case{"cut.png", &cut}, Case{"short.webp", &webp}, Case{"notes.png", &text}}) {
        SCOPED_TRACE(c.name);
        g_log.clear();
        EXPECT_FALSE(Decode(c.name, *c.file)->IsLoaded());
        ASSERT_EQ(g_log.size(), 1u) << Logged();
        EXPECT_NE(g_log[0].find(std::string("\"") + c.name + "\" cannot be decoded: "), std::string::npos) << g_log[0];
        // The reason follows the file's name.
        EXPECT_GT(g_log[0].size(), g_log[0].find("decoded: ") + 9) << g_log[0];
    }
}

namespace {

void PutLE16At(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

} // namespace

// A file that ends inside the pixel data its header declares is refused,
// never shown as a success with pixels it does not hold; whole, each loads.
TEST_F(ImageLimitsTest, FilesEndingBeforeTheirPixelsAreRefused) {
    const int w = 4, h = 4;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(37 * i + 11);
    std::vector<uint8_t> png, bmp, hdr;
    ASSERT_TRUE(stbi_write_png_to_func(AppendBytes, &png, w, h, 3, rgb.data(), w * 3));
    ASSERT_TRUE(stbi_write_bmp_to_func(AppendBytes, &bmp, w, h, 3, rgb.data()));
    std::vector<float> light(rgb.size(), 0.5f);
    ASSERT_TRUE(stbi_write_hdr_to_func(AppendBytes, &hdr, w, h, 3, light.data()));
    std::vector<uint8_t> tga(18, 0); // uncompressed true colour, rows top down
    tga[2] = 2;
    PutLE16At(tga, 12, w);
    PutLE16At(tga, 14, h);
    tga[16] = 24;
    tga[17] = 0x20;
    tga.resize(18 + rgb.size());
    std::copy(rgb.begin(), rgb.end(), tga.begin() + 18);
    std::vector<uint8_t> ppm = Bytes("P6\n4 4\n255\n");
    ppm.insert(ppm.end(), rgb.begin(), rgb.end());
    const std::vector<uint8_t> psd = PLTest::ReadBytes(std::string(PL_SOURCE_DIR) + "/tests/fuzz/corpus/image/small.psd");
    ASSERT_GT(psd.size(), 100u);
    // A Radiance header alone that declares 8192 x 8192: its decoder would
    // take 1 GB before reading a pixel.
    const std::vector<uint8_t> hdrHeader = Bytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8192 +X 8192\n");
    ASSERT_EQ(hdrHeader.size(), 51u);

    struct Case {
        const char* name;
        const std::vector<uint8_t>* whole;
        size_t keep; // the bytes left of it
    };
    const Case cases[] = {
        {"header.tga", &tga, 18},
        {"one short.tga", &tga, tga.size() - 1},
        {"header.ppm", &ppm, 12},
        {"ppm header.png", &ppm, 12},
        {"one short.ppm", &ppm, ppm.size() - 1},
        {"half.bmp", &bmp, bmp.size() / 2 + 10},
        {"one short.bmp", &bmp, bmp.size() - 1},
        {"half.psd", &psd, psd.size() / 2},
        {"one short.psd", &psd, psd.size() - 1},
        {"one short.hdr", &hdr, hdr.size() - 1},
        {"header.hdr", &hdrHeader, hdrHeader.size()},
        {"half.png", &png, png.size() - 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.whole != &hdrHeader) {
            Handle<ImageAsset> whole = Decode(c.name, *c.whole);
            ASSERT_TRUE(whole->IsLoaded()) << Logged();
        }
        g_log.clear();
        const std::vector<uint8_t> cut(c.whole->begin(), c.whole->begin() + static_cast<long>(c.keep));
        Handle<ImageAsset> image = Decode(c.name, cut);
        EXPECT_FALSE(image->IsLoaded());
        EXPECT_EQ(image->GetWidth(), 0);
        ASSERT_EQ(g_log.size(), 1u) << Logged();
        EXPECT_NE(g_log[0].find(std::string("\"") + c.name + "\" cannot be decoded: "), std::string::npos) << g_log[0];
        // What the same bytes make as a thumbnail comes from the same reader.
        DecodedImage decoded = DecodeImageFile(cut.data(), cut.size());
        EXPECT_EQ(decoded.status, DecodedImage::kUnreadable);
        EXPECT_EQ(decoded.pixels, nullptr);
        FreeDecodedImage(decoded);
    }
}

namespace {

std::atomic<bool> g_watchingAllocations{false};
std::atomic<size_t> g_largestAllocation{0};

// The largest single block allocated while the reader decodes the bytes,
// where the sanitizer's allocator reports them (nothing elsewhere).
std::optional<size_t> LargestAllocationDecoding(const std::vector<uint8_t>& file, DecodedImage& decoded) {
#ifdef PL_TEST_ASAN
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(
                                      [](const volatile void*, size_t size) {
                                          if (!g_watchingAllocations) return;
                                          size_t seen = g_largestAllocation;
                                          while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size)) {
                                          }
                                      },
                                      [](const volatile void*) {}) != 0;
#else
    const bool installed = false;
#endif
    g_largestAllocation = 0;
    g_watchingAllocations = installed;
    decoded = DecodeImageFile(file.data(), file.size());
    g_watchingAllocations = false;
    if (!installed) return std::nullopt;
    return g_largestAllocation.load();
}

// A Photoshop picture of side x side, one channel of one value, run-coded in
// runs of 128 bytes (two bytes each), `runs` of them: 128 pixels a run at
// 8 bits, 64 at 16.
std::vector<uint8_t> RunCodedPsd(uint32_t side, uint32_t runs, uint16_t depth = 8) {
    std::vector<uint8_t> data(side * 2, 0); // each row's byte count: not read
    for (uint32_t i = 0; i < runs; ++i) data.insert(data.end(), {0x81, 0x5A});
    return pictures::PsdDeclaring(side, side, 1, true, data, depth);
}

} // namespace

// A BMP, Photoshop, Truevision or JPEG header that declares more pixels
// than the bytes after it can hold is refused from the header: the picture
// is never allocated (the sanitizer build watches every allocation) nor
// read pixel by pixel. Run-coded pictures hold more pixels than bytes and
// are bounded by what their runs hold.
TEST_F(ImageLimitsTest, DeclaredPixelsTheBytesCannotHoldAreRefusedBeforeAllocating) {
    using pictures::BmpDeclaring;
    using pictures::PsdDeclaring;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* reason;
    };
    const std::vector<uint8_t> shortScan =
        pictures::Jpeg({pictures::JpegQuantization(0), pictures::JpegOneCodeTable(0, 0, 0),
                        pictures::JpegOneCodeTable(1, 0, 0), pictures::JpegFrame(false, 16384, 4096, {{1, 0}}),
                        pictures::JpegScan({{1, 0x00}}, 1, "00", 0, 63, 0, 0)});
    // A GIF of a 16384 x 4096 screen and a 2-colour table, then the blocks given.
    const auto gifHeader = [](std::vector<uint8_t> blocks) {
        std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0x00, 0x40, 0x00, 0x10, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF};
        gif.insert(gif.end(), blocks.begin(), blocks.end());
        return gif;
    };
    std::vector<Case> cases = {
        {"4-bit.bmp", BmpDeclaring(16384, 4096, 4, 0), "118 bytes cannot hold the 16384 x 4096 pixels"},
        {"24-bit.bmp", BmpDeclaring(16384, 4096, 24, 3 * 16384 * 2), "cannot hold the 16384 x 4096 pixels"},
        {"top down.bmp", BmpDeclaring(16384, -4096, 32, 64), "cannot hold the 16384 x 4096 pixels"},
        {"2-bit.bmp", BmpDeclaring(16384, 4096, 2, 64), "bits a pixel"},
        // A compression of 0xFF000000, negative as an int, is none to the decoder.
        {"negative compression.bmp",
         [] {
             std::vector<uint8_t> bmp = BmpDeclaring(16384, 4096, 4, 0);
             bmp[33] = 0xFF;
             return bmp;
         }(),
         "118 bytes cannot hold"},
        {"flat.psd", PsdDeclaring(16384, 4096, 3, false, std::vector<uint8_t>(64, 0x11)),
         "104 bytes cannot hold the 16384 x 4096 pixels"},
        {"run-coded.psd", PsdDeclaring(16384, 4096, 3, true, std::vector<uint8_t>(64, 0x81)), "cannot hold"},
        {"runs short.psd", RunCodedPsd(4096, 4096 * 4096 / 128 - 1), "cannot hold"},
        {"no channels.psd", PsdDeclaring(16384, 4096, 0, false, {}), "no channels"},
        // A Truevision header one byte short: the decoder reads a zero for it.
        {"short header.tga", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x40, 0x00, 0x10, 32}, "cannot hold"},
        // A JPEG's blocks take a bit or two each at the least.
        // A GIF's screen is allocated and cleared before its first block is read.
        {"no picture.gif", gifHeader({0x3B}), "holds no picture"},
        {"ends in an extension.gif", gifHeader({0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x21, 0xFE, 0x05}),
         "holds no picture"},
        {"picture outside its screen.gif",
         gifHeader({0x2C, 0x00, 0x40, 0, 0, 0x01, 0, 0x01, 0, 0, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B}),
         "outside its screen"},
        {"scan short.jpg", shortScan, "data ends before the pixels"},
        // A PNG data chunk declaring 1,962,934,540 bytes in a file of a few
        // hundred: the decoder grew its buffer to that before reading it.
        {"data chunk declaring 2 GB.png",
         [] {
             std::vector<uint8_t> png = PngDeclaring(64, 64, 2);
             png.resize(33);
             PutBE(png, 1962934540u);
             png.insert(png.end(), {'I', 'D', 'A', 'T', 0x78, 0x9C});
             png.resize(png.size() + 200, 0x11);
             return png;
         }(),
         "the file ends before its picture does"},
        // The same where the file ends in or after the scan, with no marker.
        {"scan short, no end marker.jpg", pictures::Cut(shortScan, shortScan.size() - 2),
         "data ends before the pixels"},
        {"scan short, half an end marker.jpg", pictures::Cut(shortScan, shortScan.size() - 1),
         "data ends before the pixels"},
    };
    // The kept fuzz finds of 149 bytes or so, a baseline and a progressive
    // frame of 16384 x 4096, without their end marker.
    for (const char* kept : {"jpeg-one-byte-of-scan-data-for-16384-by-4096",
                             "jpeg-progressive-one-byte-of-dc-scan-for-16384-by-4096"}) {
        const std::vector<uint8_t> whole =
            PLTest::ReadBytes(std::string(PL_SOURCE_DIR) + "/tests/fuzz/regressions/image/" + kept);
        ASSERT_GT(whole.size(), 2u) << kept;
        ASSERT_EQ(whole[whole.size() - 1], 0xD9) << kept;
        cases.push_back({kept, pictures::Cut(whole, whole.size() - 2), "data ends before the pixels"});
    }
    // 17 bytes declaring 15103 x 2701, then a block the decoder does not know.
    cases.push_back({"gif-17-bytes",
                     PLTest::ReadBytes(std::string(PL_SOURCE_DIR) +
                                       "/tests/fuzz/regressions/image/gif-17-bytes-declaring-15103-by-2701-holding-no-picture"),
                     "holds no picture"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedImage decoded;
        const std::optional<size_t> largest = LargestAllocationDecoding(c.file, decoded);
        EXPECT_EQ(decoded.status, DecodedImage::kUnreadable);
        EXPECT_EQ(decoded.pixels, nullptr);
        EXPECT_NE(decoded.failure.find(c.reason), std::string::npos) << decoded.failure;
        if (largest) {
            EXPECT_LT(*largest, size_t{1} << 20);
        }
        FreeDecodedImage(decoded);
        g_log.clear();
        EXPECT_FALSE(Decode(c.name, c.file)->IsLoaded());
        ASSERT_EQ(g_log.size(), 1u) << Logged();
        EXPECT_NE(g_log[0].find(c.reason), std::string::npos) << g_log[0];
    }

    // 64 K pixels in 1.5 K (2.5 K at 16 bits a sample, whose runs walk
    // two bytes a pixel): every run there, it decodes; one run short, it is
    // refused before the picture is allocated.
    for (const uint16_t depth : {8, 16}) {
        SCOPED_TRACE(depth);
        const uint32_t runs = 256 * 256 * (depth / 8) / 128;
        const std::vector<uint8_t> whole = RunCodedPsd(256, runs, depth);
        ASSERT_LT(whole.size(), 3000u);
        DecodedImage decoded = DecodeImageFile(whole.data(), whole.size());
        ASSERT_EQ(decoded.status, DecodedImage::kDecoded) << decoded.failure;
        ASSERT_EQ(decoded.width, 256);
        ASSERT_EQ(decoded.height, 256);
        for (size_t i = 0; i < size_t{256} * 256 * 4; i += 4) {
            ASSERT_EQ(decoded.pixels[i], 0x5A) << i / 4;
            ASSERT_EQ(decoded.pixels[i + 1], 0);
            ASSERT_EQ(decoded.pixels[i + 3], 255);
        }
        FreeDecodedImage(decoded);
        const std::vector<uint8_t> short1 = RunCodedPsd(256, runs - 1, depth);
        const std::optional<size_t> largest = LargestAllocationDecoding(short1, decoded);
        EXPECT_EQ(decoded.status, DecodedImage::kUnreadable);
        EXPECT_NE(decoded.failure.find("cannot hold"), std::string::npos) << decoded.failure;
        if (largest) {
            EXPECT_LT(*largest, size_t{256} * 256 * 4);
        }
        FreeDecodedImage(decoded);
    }
}

// A progressive AC scan passes over every block of its component in a few
// bytes (a run of empty blocks, up to 32767 of them a code), so a small
// file of many scans would cost a large frame's blocks again and again: a
// JPEG has at most 500 scans.
TEST_F(ImageLimitsTest, JpegsOfMoreScansThanAnyEncoderWritesAreRefused) {
    using namespace pictures;
    const auto progressive = [](size_t acScans) {
        std::vector<std::vector<uint8_t>> parts = {JpegQuantization(0), JpegOneCodeTable(0, 0, 0),
                                                   JpegOneCodeTable(1, 0, 0), JpegFrame(true, 8, 8, {{1, 0}}),
                                                   JpegScan({{1, 0x00}}, 1, "0", 0, 0)};
        for (size_t i = 0; i < acScans; ++i) parts.push_back(JpegScan({{1, 0x00}}, 1, "0", 1, 63));
        return Jpeg(parts);
    };
    const std::vector<uint8_t> most = progressive(499), tooMany = progressive(500);
    DecodedImage decoded = DecodeImageFile(most.data(), most.size());
    EXPECT_EQ(decoded.status, DecodedImage::kDecoded) << decoded.failure;
    FreeDecodedImage(decoded);
    decoded = DecodeImageFile(tooMany.data(), tooMany.size());
    EXPECT_EQ(decoded.status, DecodedImage::kUnreadable);
    EXPECT_NE(decoded.failure.find("more than 500 scans"), std::string::npos) << decoded.failure;
    FreeDecodedImage(decoded);
}

// A refinement AC scan walks every coefficient of its band in every block
// of its component, whatever its bytes hold: a file whose scans would walk
// the frame's blocks more than 1024 times in all is refused before it is
// decoded; one scan short of that, it decodes. A real encoder's
// progressive file, of refinement scans too, decodes.
TEST_F(ImageLimitsTest, JpegsWhoseScansWalkTheirBlocksFarMoreThanAnEncodersAreRefused) {
    using namespace pictures;
    const std::vector<uint8_t> quant = JpegQuantization(0), dc = JpegOneCodeTable(0, 0, 0);
    // An end-of-band code for a run of 32767 blocks (16384 and 14 more bits).
    std::string run(15, '1');
    run[0] = '0';
    const auto file = [&](uint16_t width, uint16_t height, const std::vector<JpegComponent>& components,
                          size_t refinements, uint8_t stop) {
        std::vector<std::vector<uint8_t>> parts = {quant, dc, JpegOneCodeTable(1, 0, 0xE0),
                                                   JpegFrame(true, width, height, components)};
        std::vector<JpegComponent> scanned;
        for (const JpegComponent& c : components) scanned.push_back({c.id, 0x00});
        const size_t blocks = size_t{width / 8u} * (height / 8u);
        parts.push_back(JpegScan(scanned, blocks * components.size(), "0", 0, 0));
        for (size_t i = 0; i < refinements; ++i)
            parts.push_back(JpegScan({{1, 0x00}}, (blocks + 32766) / 32767, run, 1, stop, 0x10));
        return Jpeg(parts);
    };
    const std::vector<JpegComponent> grey = {{1, 0}}, colour = {{1, 0}, {2, 0}, {3, 0}};
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool refused;
    };
    const Case cases[] = {
        // One block: the DC scan's pass and 16 of 63 coefficients, 1009.
        {"16 refinements", file(8, 8, grey, 16, 63), false},
        {"17 refinements", file(8, 8, grey, 17, 63), true},
        {"the same of one coefficient each", file(8, 8, grey, 499, 1), false},
        // Three blocks of the frame, one refined: 3 + 48 x 63 = 3027.
        {"colour, 48 refinements", file(8, 8, colour, 48, 63), false},
        {"colour, 49 refinements", file(8, 8, colour, 49, 63), true},
        // 16384 x 4096 in some 160 KB: 499 scans that would take half a
        // minute.
        {"16384 x 4096, 499 refinements", file(16384, 4096, grey, 499, 63), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedImage decoded;
        const std::optional<size_t> largest = LargestAllocationDecoding(c.file, decoded);
        if (c.refused) {
            EXPECT_EQ(decoded.status, DecodedImage::kUnreadable);
            EXPECT_NE(decoded.failure.find("walk its blocks more than 1024 times"), std::string::npos)
                << decoded.failure;
            if (largest) {
                EXPECT_LT(*largest, size_t{1} << 20);
            }
            g_log.clear();
            EXPECT_FALSE(Decode(c.name, c.file)->IsLoaded());
            ASSERT_EQ(g_log.size(), 1u) << Logged();
            EXPECT_NE(g_log[0].find("more than 1024 times"), std::string::npos) << g_log[0];
        } else {
            EXPECT_EQ(decoded.status, DecodedImage::kDecoded) << decoded.failure;
        }
        FreeDecodedImage(decoded);
    }
    const std::vector<uint8_t> real = PLTest::ReadBytes(std::string(PL_SOURCE_DIR) + "/tests/fuzz/corpus/image/progressive.jpg");
    ASSERT_FALSE(real.empty());
    DecodedImage decoded = DecodeImageFile(real.data(), real.size());
    EXPECT_EQ(decoded.status, DecodedImage::kDecoded) << decoded.failure;
    FreeDecodedImage(decoded);
}

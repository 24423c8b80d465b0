// Damaged and unusual picture files through the image reader, as assets and
// as the shell's thumbnails read them: each is refused or read as it should
// be, and in the sanitizer build none makes the reader touch memory outside
// its buffers.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "engine/media/ImageAsset.h"
#include "engine/media/ImageFile.h"
#include "support/LogCapture.h"
#include "support/PictureFiles.h"

using namespace PL;
using namespace PL::pictures;

namespace {

Handle<ImageAsset> Load(const char* name, const std::vector<uint8_t>& file) {
    Handle<ImageAsset> image = NewObject<ImageAsset>(0);
    image->SetName(name);
    image->SetBuildMips(true);
    image->SetRemoveAlphaFringing(true);
    // Exactly the file's bytes, so that a read past them is seen.
    uint8_t* bytes = AllocBytes(file.size());
    if (!file.empty()) std::memcpy(bytes, file.data(), file.size());
    EXPECT_EQ(image->Decode(bytes, static_cast<uint32_t>(file.size())), Asset::kCallerFrees);
    FreeBytes(bytes);
    return image;
}

std::string Logged() {
    std::string all;
    for (const std::string& line : test::LogCapture::Texts()) all += line + "\n";
    return all;
}

// The pixels the reader makes of the bytes; empty when it refuses them.
std::vector<uint8_t> Pixels(const std::vector<uint8_t>& file, int32_t* width = nullptr, int32_t* height = nullptr) {
    DecodedImage decoded = DecodeImageFile(file.data(), file.size());
    std::vector<uint8_t> out;
    if (decoded.pixels) {
        EXPECT_EQ(decoded.status, DecodedImage::kDecoded);
        out.assign(decoded.pixels, decoded.pixels + static_cast<size_t>(decoded.width) * decoded.height * 4);
    } else {
        EXPECT_NE(decoded.status, DecodedImage::kDecoded);
    }
    if (width) *width = decoded.width;
    if (height) *height = decoded.height;
    FreeDecodedImage(decoded);
    return out;
}

} // namespace

TEST(DamagedPictures, EachIsRefusedOrReadAsItsRowSays) {
    const test::LogCapture log;
    const std::vector<std::string>& logged = test::LogCapture::Texts();
    for (const DamagedPicture& row : DamagedPictures()) {
        SCOPED_TRACE(row.name);
        test::LogCapture::Texts().clear();
        Handle<ImageAsset> image = Load(row.name, row.bytes);
        int32_t width = 0, height = 0;
        const std::vector<uint8_t> pixels = Pixels(row.bytes, &width, &height);
        switch (row.expect) {
        case DamagedPicture::kRefused: {
            EXPECT_FALSE(image->IsLoaded());
            EXPECT_EQ(image->GetWidth(), 0);
            EXPECT_TRUE(pixels.empty());
            ASSERT_EQ(logged.size(), 1u) << Logged();
            EXPECT_NE(logged[0].find(std::string("\"") + row.name + "\" cannot be decoded: "), std::string::npos)
                << logged[0];
            if (row.reason) {
                EXPECT_NE(logged[0].find(row.reason), std::string::npos) << logged[0];
            }
            break;
        }
        case DamagedPicture::kMidGrey: {
            ASSERT_TRUE(image->IsLoaded()) << Logged();
            EXPECT_EQ(image->GetWidth(), 8);
            EXPECT_EQ(image->GetHeight(), 8);
            EXPECT_GT(image->GetLevels().size(), 1u) << "its mips were built";
            ASSERT_EQ(pixels.size(), 8u * 8u * 4u);
            const ImageLevel& level = image->GetLevel(0);
            ASSERT_EQ(level.channels, 4);
            EXPECT_EQ(std::vector<uint8_t>(level.pixels, level.pixels + pixels.size()), pixels);
            for (size_t i = 0; i < pixels.size(); i += 4) {
                SCOPED_TRACE(i / 4);
                ASSERT_EQ(pixels[i + 0], 128);
                ASSERT_EQ(pixels[i + 1], 128);
                ASSERT_EQ(pixels[i + 2], 128);
                ASSERT_EQ(pixels[i + 3], 255);
            }
            EXPECT_TRUE(logged.empty()) << Logged();
            break;
        }
        case DamagedPicture::kAsSeed: {
            ASSERT_TRUE(image->IsLoaded()) << Logged();
            const std::vector<uint8_t> seed = Pixels(Seed(row.seed));
            ASSERT_FALSE(seed.empty());
            EXPECT_EQ(pixels, seed);
            break;
        }
        }
    }
}

// However a file of any format is cut short, it is refused, or it loads
// with exactly the pixels of the whole file (where what was cut off held
// none): never with pixels it did not hold.
TEST(DamagedPictures, EveryCutOfEverySeedIsRefusedOrShowsOnlyTheWholeFilesPixels) {
    const std::vector<std::string> names = SeedNames();
    ASSERT_GE(names.size(), 10u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> whole = Seed(name);
        int32_t width = 0, height = 0;
        const std::vector<uint8_t> pixels = Pixels(whole, &width, &height);
        ASSERT_FALSE(pixels.empty()) << "every seed reads whole";
        size_t refused = 0;
        for (size_t keep = 1; keep < whole.size(); ++keep) {
            SCOPED_TRACE(keep);
            const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(keep));
            int32_t cutWidth = 0, cutHeight = 0;
            const std::vector<uint8_t> cutPixels = Pixels(cut, &cutWidth, &cutHeight);
            if (cutPixels.empty()) {
                ++refused;
                continue;
            }
            ASSERT_EQ(cutWidth, width);
            ASSERT_EQ(cutHeight, height);
            ASSERT_EQ(cutPixels, pixels);
        }
        // Most cuts lose pixels: all but the last few bytes are refused.
        EXPECT_GE(refused + 16, whole.size() - 1);
    }
}

// The decoder's header ends at a line that reads as empty to it, one that
// is a NUL or starts with one as well as a blank one: such a picture reads
// as its twin with a blank line, and every cut of it is refused (cut in its
// pixels, the decoder would read a count of 0 for ever).
TEST(DamagedPictures, RadianceHeadersEndWhereTheDecoderEndsThem) {
    const std::vector<uint8_t> blank = Pixels(Radiance("\n"));
    ASSERT_EQ(blank.size(), 8u * 4u);
    for (const std::string& end : {std::string("\0\n", 2), std::string("\0abc\n", 5), std::string(1500, '\0') + "\n"}) {
        SCOPED_TRACE(end.size());
        const std::vector<uint8_t> whole = Radiance(end);
        EXPECT_EQ(Pixels(whole), blank);
        for (size_t keep = 1; keep < whole.size(); ++keep) {
            SCOPED_TRACE(keep);
            ASSERT_TRUE(Pixels(Cut(whole, keep)).empty());
        }
    }
    EXPECT_EQ(Radiance(std::string("\0\n", 2)).size() - 2, 58u);
}

// A block's DC value is a running sum of differences, scaled by the DC
// quantizer or, in a progressive first scan, by a shift. Where the sum or
// the scaled value leaves an int the file is refused; one block short of
// that, it decodes.
TEST(DamagedPictures, JpegDcValuesPastAnIntAreRefused) {
    const std::vector<uint8_t> dc = JpegOneCodeTable(0, 0, 15), ac = JpegOneCodeTable(1, 0, 0);
    const auto baseline = [&](uint16_t dcStep, bool sixteen, uint16_t width, uint16_t height) {
        return Jpeg({JpegQuantization(0, dcStep, sixteen), dc, ac, JpegFrame(false, width, height, {{1, 0}}),
                     JpegScan({{1, 0x00}}, size_t{width / 8u} * (height / 8u), LargestDcBlock(false))});
    };
    // 13 bits of shift: 8 blocks of 32767 make 2147418112, 9 too many.
    const auto progressive = [&](uint16_t blocks) {
        return Jpeg({JpegQuantization(0), dc, JpegFrame(true, static_cast<uint16_t>(8 * blocks), 8, {{1, 0}}),
                     JpegScan({{1, 0x00}}, blocks, LargestDcBlock(true), 0, 0, 13)});
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool refused;
    };
    const Case cases[] = {
        // 32767 x 65535 fits an int; 65534 x 65535 does not.
        {"quantizer, one block", baseline(65535, true, 8, 8), false},
        {"quantizer, two blocks", baseline(65535, true, 16, 8), true},
        {"shift, eight blocks", progressive(8), false},
        {"shift, nine blocks", progressive(9), true},
        // A quantizer of 0 scales nothing: the 65540th block's sum leaves the int.
        {"sum", baseline(0, false, 2048, 2056), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedImage decoded = DecodeImageFile(c.file.data(), c.file.size());
        if (c.refused) {
            EXPECT_EQ(decoded.status, DecodedImage::kUnreadable);
            EXPECT_EQ(decoded.pixels, nullptr);
            EXPECT_NE(decoded.failure.find("out of range"), std::string::npos) << decoded.failure;
        } else {
            EXPECT_EQ(decoded.status, DecodedImage::kDecoded) << decoded.failure;
        }
        FreeDecodedImage(decoded);
    }
}

// A BMP stored top row first (its height negative) reads as the same
// picture stored bottom row first, with rows of every padding.
TEST(DamagedPictures, TopDownBmpsReadAsTheirBottomUpTwins) {
    for (const int channels : {3, 4}) {
        for (const int width : {1, 2, 3, 4, 5}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << width << " wide");
            const int height = 3;
            std::vector<uint8_t> source(static_cast<size_t>(width * height * channels));
            for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(29 * i + 7);
            std::vector<uint8_t> bottomUp;
            ASSERT_TRUE(stbi_write_bmp_to_func(
                [](void* context, void* data, int size) {
                    auto* out = static_cast<std::vector<uint8_t>*>(context);
                    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
                },
                &bottomUp, width, height, channels, source.data()));
            const uint32_t pixelsAt = bottomUp[10] | bottomUp[11] << 8;
            const uint32_t depth = bottomUp[28] | bottomUp[29] << 8;
            const size_t stride = (width * depth + 31) / 32 * 4;
            ASSERT_EQ(bottomUp.size(), pixelsAt + stride * height);
            std::vector<uint8_t> topDown(bottomUp.begin(), bottomUp.begin() + pixelsAt);
            for (int row = height - 1; row >= 0; --row) {
                const auto from = bottomUp.begin() + static_cast<long>(pixelsAt + stride * row);
                topDown.insert(topDown.end(), from, from + static_cast<long>(stride));
            }
            const uint32_t negative = static_cast<uint32_t>(-height);
            for (int i = 0; i < 4; ++i) topDown[22 + i] = static_cast<uint8_t>(negative >> (8 * i));

            int32_t declaredWidth = 0, declaredHeight = 0;
            ASSERT_TRUE(ReadImageFileSize(topDown.data(), topDown.size(), declaredWidth, declaredHeight));
            EXPECT_EQ(declaredWidth, width);
            EXPECT_EQ(declaredHeight, height);
            const std::vector<uint8_t> expected = Pixels(bottomUp);
            ASSERT_EQ(expected.size(), static_cast<size_t>(width * height * 4));
            EXPECT_EQ(expected[0], source[0]) << "the top row comes first";
            int32_t readWidth = 0, readHeight = 0;
            EXPECT_EQ(Pixels(topDown, &readWidth, &readHeight), expected);
            EXPECT_EQ(readHeight, height);
            // A row short, it is refused as its twin is.
            EXPECT_TRUE(Pixels(Cut(topDown, topDown.size() - stride)).empty());
            EXPECT_TRUE(Pixels(Cut(bottomUp, bottomUp.size() - stride)).empty());
        }
    }
}

// A binary map's samples are scaled from its largest value to 255, rounded
// to the nearest, a sample over it taken as it; a largest value of 0 is no
// picture.
TEST(DamagedPictures, NetpbmSamplesAreScaledByTheirLargestValue) {
    const struct {
        uint32_t maxValue, sample;
        int expected; // -1: refused
    } rows[] = {
        {1, 0, 0},       {1, 1, 255},     {15, 15, 255},   {15, 8, 136},    {15, 7, 119},  {100, 50, 128},
        {254, 127, 128}, {254, 254, 255}, {15, 200, 255},  {255, 200, 200}, {0, 0, -1},
    };
    for (const char kind : {'5', '6'}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(testing::Message() << "P" << kind << ", largest " << row.maxValue << ", sample " << row.sample);
            const std::vector<uint8_t> file = NetpbmMap(kind, 3, row.maxValue, row.sample);
            const std::vector<uint8_t> pixels = Pixels(file);
            if (row.expected < 0) {
                EXPECT_TRUE(pixels.empty());
                int32_t width = 0, height = 0;
                EXPECT_FALSE(ReadImageFileSize(file.data(), file.size(), width, height));
                continue;
            }
            ASSERT_EQ(pixels.size(), 3u * 3u * 4u);
            for (size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(pixels[i], i % 4 == 3 ? 255 : row.expected) << i;
            // One sample short, it is refused.
            EXPECT_TRUE(Pixels(Cut(file, file.size() - 1)).empty());
        }
    }
}

namespace {

// Leaves a pattern on the stack where the next call's locals will lie.
__attribute__((noinline)) void FillStack(uint8_t pattern) {
    volatile uint8_t junk[128 * 1024];
    for (size_t i = 0; i < sizeof(junk); ++i) junk[i] = pattern;
}

std::vector<uint8_t> Counting(size_t count, size_t step = 1) {
    std::vector<uint8_t> indices;
    for (size_t i = 0; i < count; ++i) indices.push_back(static_cast<uint8_t>(i * step));
    return indices;
}

} // namespace

// Pixels that name a colour past their palette show one colour, the same
// however the stack was left by what ran before: opaque black in a BMP or
// PNG, the first colour in a Truevision map, nothing (transparent) in a GIF.
TEST(DamagedPictures, IndicesPastThePaletteShowOneColourWhateverRanBefore) {
    enum Format { kBmp, kPng, kTga, kGif };
    struct Case {
        const char* name;
        Format format;
        uint8_t depth;
        uint32_t colours;
        std::vector<uint8_t> indices;
        std::array<uint8_t, 4> past; // what an index past the palette shows
        uint32_t alphas = 0;
        std::vector<uint8_t> file = {};
    };
    const std::array<uint8_t, 4> black = {0, 0, 0, 255};
    std::vector<Case> cases = {
        {"1-bit.bmp", kBmp, 1, 1, {0, 1, 1, 0, 1, 0, 0, 1, 1}, black},
        {"4-bit.bmp", kBmp, 4, 1, Counting(16), black},
        {"8-bit.bmp", kBmp, 8, 1, Counting(256), black},
        {"8-bit, 3 colours.bmp", kBmp, 8, 3, Counting(256, 7), black},
        {"8-bit.png", kPng, 8, 1, Counting(256), black},
        {"4-bit.png", kPng, 4, 2, Counting(16), black},
        {"8-bit with alphas.png", kPng, 8, 3, Counting(256), black, 2},
        {"colour-mapped.tga", kTga, 8, 1, Counting(256), {PaletteRed(0), PaletteGreen(0), PaletteBlue(0), 255}},
        {"two colours.gif", kGif, 8, 2, Counting(256), {0, 0, 0, 0}},
    };
    for (Case& c : cases) {
        switch (c.format) {
        case kBmp: c.file = PalettedBmp(c.depth, c.colours, c.indices); break;
        case kPng: c.file = PalettedPng(c.depth, c.colours, c.indices, c.alphas); break;
        case kTga: c.file = PalettedTga(c.colours, c.indices); break;
        case kGif: c.file = PalettedGif(c.colours, c.indices); break;
        }
    }
    EXPECT_EQ(cases[2].file.size(), 314u);
    const std::vector<std::string> seeds = SeedNames();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t width = 0, height = 0;
        const std::vector<uint8_t> first = Pixels(c.file, &width, &height);
        ASSERT_EQ(width, static_cast<int32_t>(c.indices.size()));
        ASSERT_EQ(height, 1);
        ASSERT_EQ(first.size(), c.indices.size() * 4);
        for (size_t i = 0; i < c.indices.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "pixel " << i << ", index " << int(c.indices[i]));
            const uint32_t index = c.indices[i];
            const uint8_t own[4] = {PaletteRed(index), PaletteGreen(index), PaletteBlue(index),
                                    static_cast<uint8_t>(index < c.alphas ? 100 + index : 255)};
            const uint8_t* expected = index < c.colours ? own : c.past.data();
            ASSERT_EQ(std::vector<uint8_t>(first.begin() + static_cast<long>(4 * i), first.begin() + static_cast<long>(4 * i + 4)),
                      std::vector<uint8_t>(expected, expected + 4));
        }
        // After every other picture, and after the stack holds a pattern.
        for (const std::string& seed : seeds) {
            Pixels(Seed(seed));
            ASSERT_EQ(Pixels(c.file), first) << "after " << seed;
        }
        for (const uint8_t pattern : {0xA5, 0x5A, 0xFF}) {
            FillStack(pattern);
            ASSERT_EQ(Pixels(c.file), first) << "after a stack of " << int(pattern);
        }
    }
}

// A picture the decoder refuses is told in words a person reads, never in
// the decoder's own codes ("outofdata").
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "engine/media/DecoderReasons.h"
#include "engine/media/ImageFile.h"
#include "support/PictureFiles.h"

using namespace PL;
using namespace PL::pictures;

namespace {

// Every reason the installed stb_image can give, read from its header, and
// the reason of the build's own JPEG check.
std::set<std::string> DecoderCodes() {
    std::ifstream in("/usr/include/stb/stb_image.h");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::set<std::string> codes = {"DC value out of range"};
    const std::regex call(R"re(stbi__err[a-z]*\(\s*"([^"]*)")re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it)
        codes.insert((*it)[1].str());
    return codes;
}

TEST(DecoderReasonsTest, EveryCodeOfTheDecoderHasItsOwnWords) {
    const std::set<std::string> codes = DecoderCodes();
    ASSERT_GT(codes.size(), 80u) << "the header was read";
    const std::string unknown = DecoderReasonInWords("a reason no decoder gives");
    EXPECT_EQ(unknown.find("a reason"), std::string::npos);
    for (const std::string& code : codes) {
        const std::string words = DecoderReasonInWords(code.c_str());
        if (code != "unknown image type") {
            EXPECT_NE(words, unknown) << code << " has no words of its own";
        }
        EXPECT_EQ(words.find(code), std::string::npos) << code;
    }
    EXPECT_STREQ(DecoderReasonInWords("outofdata"), "the file ends before its picture does");
    EXPECT_STREQ(DecoderReasonInWords(""), DecoderReasonInWords("unknown image type"));
    EXPECT_STREQ(DecoderReasonInWords(nullptr), DecoderReasonInWords("unknown image type"));
}

// Damaged copies of every seed picture: whatever the decoder says of them
// reaches the reader's failure only in words.
TEST(DecoderReasonsTest, DamagedFilesAreToldInWords) {
    const std::set<std::string> codes = DecoderCodes();
    struct Case {
        std::string name;
        std::vector<uint8_t> file;
        const char* words; // nullptr: any words
    };
    // A picture as most programs write it: RGBA, one data chunk.
    std::vector<uint8_t> png;
    const std::vector<uint8_t> red(32 * 32 * 4, 200);
    stbi_write_png_to_func([](void* into, void* data, int size) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(into);
        bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    }, &png, 32, 32, 4, red.data(), 32 * 4);
    std::vector<uint8_t> scrambled = png;
    for (size_t i = scrambled.size() - 30; i < scrambled.size() - 16; ++i) scrambled[i] ^= 0x5A;
    std::vector<Case> cases = {
        {"png cut to 60 bytes", Cut(png, 60), "the file ends before its picture does"},
        {"png data scrambled", scrambled, nullptr},
        {"text", Text("not a picture\r\nat all\n"), "it is damaged, or not a picture this program reads"},
    };
    for (const std::string& name : SeedNames()) {
        const std::vector<uint8_t> seed = Seed(name);
        for (size_t keep : {size_t{8}, size_t{20}, size_t{40}, seed.size() / 2, seed.size() - 2})
            cases.push_back({name, Cut(seed, keep), nullptr});
    }
    std::set<std::string> told;
    for (const Case& c : cases) {
        DecodedImage decoded = DecodeImageFile(c.file.data(), c.file.size());
        if (decoded.status == DecodedImage::kDecoded) {
            FreeDecodedImage(decoded);
            ASSERT_EQ(c.words, nullptr) << c.name << " decoded";
            continue;
        }
        if (decoded.status != DecodedImage::kUnreadable) continue;
        SCOPED_TRACE(c.name + " of " + std::to_string(c.file.size()) + " bytes: " + decoded.failure);
        told.insert(decoded.failure);
        EXPECT_EQ(codes.count(decoded.failure), 0u) << "a decoder code";
        EXPECT_NE(decoded.failure.find(' '), std::string::npos);
        if (c.words) {
            EXPECT_EQ(decoded.failure, c.words);
        }
    }
    EXPECT_GT(told.size(), 4u) << "the damaged files meet several reasons";
}

} // namespace

namespace {

// A PNG of 4 x 4 whose header gives the bit depth, colour type and
// interlace method given, then a little data.
std::vector<uint8_t> PngOf(uint8_t depth, uint8_t colourType, uint8_t interlace) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBE(header, 4);
    PutBE(header, 4);
    header.insert(header.end(), {depth, colourType, 0, 0, interlace});
    PngChunk(out, "IHDR", header);
    PngChunk(out, "IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
    PngChunk(out, "IEND", {});
    return out;
}

// The seed JPEG with its frame marker (baseline) made another, or its
// sample precision changed.
std::vector<uint8_t> SeedJpegWithFrame(uint8_t marker, uint8_t precision = 8) {
    std::vector<uint8_t> jpeg = Seed("small.jpg");
    for (size_t i = 2; i + 4 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 1] = marker;
            jpeg[i + 4] = precision;
            break;
        }
    }
    return jpeg;
}

} // namespace

// A picture stored in a form the decoder has no reader for is told so, from
// the header of the format it is, where every such file was told as damaged
// or not a picture (the header reader, asked of every format in turn,
// ended on "unknown image type"); a run-length coded BMP, ImageMagick's
// choice for a palette of 100 to 256 colours, with what to do about it.
TEST(DecoderReasonsTest, FormsTheDecoderDoesNotReadAreToldByTheirOwnFormat) {
    const std::string notRead = "it is stored in a form this program does not read";
    const std::string runLength = "it is stored compressed in a form this program does not read: save it uncompressed";
    // An 8-bit BMP of 4 x 1 run-length coded (compression 1) or 4-bit (2).
    const auto runLengthBmp = [](uint16_t depth, uint32_t compression) {
        std::vector<uint8_t> bmp = PalettedBmp(depth, 16, {1, 1, 2, 2});
        bmp[30] = uint8_t(compression);
        bmp.erase(bmp.end() - 4, bmp.end()); // its flat row of pixels, for runs
        bmp.insert(bmp.end(), {2, 1, 2, 2, 0, 0, 0, 1});
        return bmp;
    };
    // A Photoshop picture in grey (colour mode 1), as ImageMagick writes one.
    std::vector<uint8_t> greyPsd = PsdDeclaring(2, 2, 1, false, {10, 20, 30, 40});
    greyPsd[25] = 1;
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        std::string words;
    } cases[] = {
        {"run-length coded 8-bit BMP", runLengthBmp(8, 1), runLength},
        {"run-length coded 4-bit BMP", runLengthBmp(4, 2), runLength},
        {"grey PSD", greyPsd, notRead},
        {"PNG of interlace method 2", PngOf(8, 2, 2), notRead},
        {"PNG of 3 bits a sample", PngOf(3, 0, 0), notRead},
        {"PNG of colour type 5", PngOf(8, 5, 0), notRead},
        {"JPEG of 12 bits a sample", SeedJpegWithFrame(0xC1, 12), notRead},
        {"arithmetic-coded JPEG", SeedJpegWithFrame(0xC9), notRead + " (an arithmetic-coded JPEG)"},
        {"progressive arithmetic-coded JPEG", SeedJpegWithFrame(0xCA), notRead + " (an arithmetic-coded JPEG)"},
        {"lossless JPEG", SeedJpegWithFrame(0xC3), notRead + " (a lossless JPEG)"},
        // A damaged header is still told as damaged, and a file no format's
        // signature matches as unknown.
        {"PNG whose first chunk is not its header",
         [] {
             std::vector<uint8_t> png = PngOf(8, 2, 0);
             png[15] = 'X';
             return png;
         }(),
         "the part of the file that describes its picture is damaged"},
        {"BMP of an unknown header size",
         [] {
             std::vector<uint8_t> bmp = PalettedBmp(8, 16, {1, 2});
             bmp[14] = 41;
             return bmp;
         }(),
         "it is damaged, or not a picture this program reads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedImage decoded = DecodeImageFile(c.file.data(), c.file.size());
        EXPECT_EQ(decoded.status, DecodedImage::kUnreadable);
        EXPECT_EQ(decoded.failure, c.words);
        FreeDecodedImage(decoded);
    }
}

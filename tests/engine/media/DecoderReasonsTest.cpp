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

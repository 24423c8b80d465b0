/*
 * Checks the decoding and scanning of image replies and the building of image request bodies, by
 * comparing results with literal values, with a plain second decoder and with a JSON parser.
 * Decoder and scanner input mostly goes through helpers that copy it into a heap block of its
 * exact length, so a sanitizer build also catches reads past the end. The scanner tests take the
 * decoder as their yardstick for long values, so a decoder failure should be looked at first.
 * Random input comes from generators with fixed seeds, so each run sees the same bytes. The seed
 * test swaps in a process-wide random function and must take it out again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "support/Sanitizer.h"
#ifdef PL_TEST_ASAN
// The allocator's own count (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "engine/core/Random.h"
#include "engine/core/StringObject.h"
#include "services/ImageReplyText.h"
#include "services/ImageRequestBody.h"

using namespace PL;

namespace {

// Built from the byte range, not from a C string, so a zero byte in the decoded data is kept and
// counts in comparisons.
std::string AsText(std::span<const uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// The text in a heap block of exactly its length, so ASan sees any read past it.
std::vector<uint8_t> DecodeExact(const std::string& text) {
    // An empty text still gets a one-byte block, while the length passed on stays 0.
    std::unique_ptr<char[]> exact(new char[text.size() ? text.size() : 1]);
    std::memcpy(exact.get(), text.data(), text.size());
    return Base64Decode(exact.get(), text.size());
}

// Both members are C strings, so an expected result containing a zero byte cannot be written in
// this table: the string built from it would end there.
struct DecodeCase {
    const char* text;
    const char* expected;
};

// A tail of two characters gives one byte and a tail of three gives two, with or without '='. In
// "Q!==" the values are 16 and 0, so the single byte is 16 << 2 = 64, which is '@'. The values 62,
// 63, 62, 63 of "-_-_" join to the bits of fb ff bf.
TEST(Base64DecodeTest, PaddingShortTextsAndForeignCharacters) {
    const DecodeCase cases[] = {
        {"QUJD", "ABC"},       {"QUI=", "AB"},          {"QQ==", "A"},     {"QUI", "AB"},
        {"", ""},              {"QUJDQUI=", "ABCAB"},   {"QUJDQQ", "ABCA"},
        // '-' and '_' stand for '+' and '/', as do '.' and ','.
        {"-_-_", "\xfb\xff\xbf"}, {".,.,", "\xfb\xff\xbf"}, {"+/+/", "\xfb\xff\xbf"},
        // Foreign characters count as 0.
        {"Q!==", "@"},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(AsText(DecodeExact(c.text)), std::string(c.expected)) << c.text;
}

TEST(Base64DecodeTest, ReadsNothingPastTheLength) {
    // Length 5: the second character of the tail is missing and counts as 0.
    EXPECT_EQ(DecodeExact("QUJDQ").size(), 4u);
    // Only the three bytes of the whole group are compared by value; for the lone fifth character
    // the test fixes just that it yields one byte.
    EXPECT_EQ(AsText(DecodeExact("QUJDQ")).substr(0, 3), "ABC");
    // A null pointer is accepted as long as the length is 0.
    EXPECT_TRUE(Base64Decode(nullptr, 0).empty());
}

TEST(Base64DecodeTest, RandomBytesRoundTripThroughTheEncoder) {
    std::mt19937 rng(52);
    // Sizes 0 to 5 go through each remainder modulo 3, and so each form of padding. 255 divides by
    // 3 and needs none, while 4096 leaves one byte over and ends in "==".
    for (size_t size : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(4), size_t(5), size_t(255), size_t(4096)}) {
        std::vector<uint8_t> bytes(size);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(rng());
        const std::string encoded = Base64Encode(bytes.data(), bytes.size());
        EXPECT_EQ(DecodeExact(encoded), bytes) << size;
    }
}

// The mapping character by character, as a plain reading of the rules.
std::vector<uint8_t> ReferenceDecode(const std::string& text) {
    // The parameter is unsigned so that bytes from 0x80 up stay positive. Whatever matches no
    // range, '=' included, gives 0.
    auto value = [](unsigned char c) -> uint32_t {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+' || c == '-' || c == '.') return 62;
        if (c == '/' || c == '_' || c == ',') return 63;
        return 0;
    };
    std::vector<uint8_t> out;
    // Only whole groups of four are decoded and a shorter tail is dropped, so callers must pass
    // lengths that are multiples of 4. Padding is not recognised either: a final '=' would add a
    // zero byte here.
    for (size_t i = 0; i + 4 <= text.size(); i += 4) {
        // Four 6-bit values form one 24-bit number, first character highest. "QUJD" gives 16, 20,
        // 9, 3, which join to 0x414243, the bytes of "ABC".
        const uint32_t v = value(text[i]) << 18 | value(text[i + 1]) << 12 | value(text[i + 2]) << 6 | value(text[i + 3]);
        out.push_back(uint8_t(v >> 16));
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    }
    return out;
}

TEST(Base64DecodeTest, LongTextsOfEveryByteMatchThePlainReading) {
    // Long enough for the wide path: texts of the usual alphabet, of every
    // alphabet, of any bytes (0x80 and above too), and lengths that end mid-block.
    std::mt19937 rng(7);
    const std::string usual = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string every = usual + "-_.,";
    // Each size is a multiple of 4, as ReferenceDecode needs. A new size that is not would fail
    // through the reference, not through the decoder.
    for (size_t size : {size_t(32), size_t(64), size_t(96), size_t(128), size_t(200), size_t(1024), size_t(4100)}) {
        for (int round = 0; round < 6; ++round) {
            std::string text(size, 'A');
            for (char& c : text) {
                // The round picks the alphabet, so six rounds give two texts of each kind per
                // size.
                if (round % 3 == 0) c = usual[rng() % usual.size()];
                else if (round % 3 == 1) c = every[rng() % every.size()];
                else c = static_cast<char>(rng());
            }
            if (text.back() == '=') text.back() = 'A'; // a final '=' is padding, read apart
            EXPECT_EQ(DecodeExact(text), ReferenceDecode(text)) << size << " round " << round;
        }
    }
    // One byte of each value among characters of the usual alphabet.
    std::string text(96, 'A');
    for (int value = 0; value < 256; ++value) {
        for (char& c : text) c = usual[rng() % usual.size()];
        // The position moves through the first 64 characters as the value grows, so each place is
        // hit by four different values. '=' is 61 and lands at index 61 of 96, never last, so it
        // cannot be taken for padding here.
        text[size_t(value) % 64] = static_cast<char>(value);
        ASSERT_EQ(DecodeExact(text), ReferenceDecode(text)) << "byte " << value;
    }
}

TEST(ExtractBetweenTest, CopiesBetweenPatternsAndContinues) {
    const std::string text = R"({"voice_id": "abc", "voice_id": "defgh"})";
    char buffer[16];
    long next = ExtractBetween(text.data(), text.size(), 0, "\"voice_id\": \"", "\"", buffer, sizeof buffer);
    // A failure must stop the test: -1 cast to size_t below would index far outside the text.
    ASSERT_GT(next, 0);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(text[static_cast<size_t>(next)], ',');
    // The search resumes at the returned position, just past the first closing quote. Cutting the
    // copy to the buffer does not change the return value, which still lies behind the whole
    // "defgh" and its quote.
    next = ExtractBetween(text.data(), text.size(), static_cast<size_t>(next), "\"voice_id\": \"", "\"", buffer, 4);
    EXPECT_STREQ(buffer, "def"); // cut to capacity - 1
    EXPECT_EQ(text.substr(static_cast<size_t>(next)), "}");
    EXPECT_EQ(ExtractBetween(text.data(), text.size(), static_cast<size_t>(next), "\"voice_id\": \"", "\"", buffer, 4),
              -1);
}

TEST(ExtractBetweenTest, CapacityOneWritesOnlyTheTerminator) {
    const std::string text = "<a>xyz</a>tail";
    // The '#' filling makes a stray write visible: with capacity 1 only the first byte may change.
    char buffer[4] = {'#', '#', '#', '#'};
    // 10 is 3 for the opening pattern, 3 for "xyz" and 4 for the closing pattern, so the result
    // does not depend on how much was copied.
    EXPECT_EQ(ExtractBetween(text.data(), text.size(), 0, "<a>", "</a>", buffer, 1), 10);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '#');
}

TEST(ExtractBetweenTest, MissingPatternsAndPatternsPastTheLength) {
    const std::string text = "<a>xyz</a>";
    char buffer[8];
    EXPECT_EQ(ExtractBetween(text.data(), text.size(), 0, "<b>", "</a>", buffer, 8), -1);
    EXPECT_EQ(ExtractBetween(text.data(), text.size(), 0, "<a>", "</b>", buffer, 8), -1);
    // The closing pattern lies beyond the given length.
    EXPECT_EQ(ExtractBetween(text.data(), 8, 0, "<a>", "</a>", buffer, 8), -1);
    // A start beyond the end of the text reports "not found" like a missing pattern.
    EXPECT_EQ(ExtractBetween(text.data(), text.size(), 99, "<a>", "</a>", buffer, 8), -1);
}

TEST(ScanImagesReplyTest, EveryPictureValueInReplyOrder) {
    const std::string reply = R"({"created": 1, "data": [{"b64_json": "QUJD"}, {"b64_json": "QUI="}, )"
                              R"({"b64_json": ""}, {"b64_json": "QQ=="}]})";
    const ImagesReply scanned = ScanImagesReply(reply.data(), reply.size());
    EXPECT_FALSE(scanned.isError);
    // The empty value leaves no gap in the indices: the picture of the fourth entry, "QQ==", sits
    // at index 2.
    ASSERT_EQ(scanned.pictures.size(), 3u); // the empty value gives none
    EXPECT_EQ(AsText(scanned.pictures[0]), "ABC");
    EXPECT_EQ(AsText(scanned.pictures[1]), "AB");
    EXPECT_EQ(AsText(scanned.pictures[2]), "A");
}

// One row of the scanner tables. The rows expecting an error also expect 0 pictures, and the rows
// without one expect an empty message.
struct ReplyCase {
    const char* name;
    std::string reply;
    bool isError;
    const char* message;
    size_t pictures;
};

TEST(ScanImagesReplyTest, ErrorsShortRepliesAndCutValues) {
    const ReplyCase cases[] = {
        {"error with message", R"({"error": {"code": null, "message": "Billing hard limit", "type": "x"}})", true,
         "Billing hard limit", 0},
        {"error without the blank is not one", R"({"error":{"message": "Billing hard limit"}})", false, "", 0},
        {"error without a message", R"({"error": {"code": 400}})", true, kImagesErrorWithoutMessage, 0},
        {"message cut at the end", R"({"error": {"message": "Bill)", true, "Bill", 0},
        {"error wins over pictures", R"({"error": {"message": "no"}, "b64_json": "QUJD"})", true, "no", 0},
        {"ten characters are scanned", R"("b64_json": "QUJD)", false, "", 1},
        {"nine are not", std::string("\"error\": {", 9), false, "", 0},
        {"value without a closing quote", R"({"b64_json": "QUJDQUJD)", false, "", 1},
        {"neither pattern", R"({"data": []})", false, "", 0},
        {"empty", "", false, "", 0},
    };
    for (const ReplyCase& c : cases) {
        const ImagesReply scanned = ScanImagesReply(c.reply.data(), c.reply.size());
        EXPECT_EQ(scanned.isError, c.isError) << c.name;
        EXPECT_EQ(scanned.message, c.message) << c.name;
        EXPECT_EQ(scanned.pictures.size(), c.pictures) << c.name;
    }
    // With no closing quote the value runs to the end of the reply, so both groups are decoded and
    // nothing is lost.
    const std::string cut = R"({"b64_json": "QUJDQUJD)";
    EXPECT_EQ(AsText(ScanImagesReply(cut.data(), cut.size()).pictures.Copy(0)), "ABCABC");
}

// The reply in a heap block of exactly its length, so ASan sees any read past it.
ImagesReply ScanExact(const std::string& reply) {
    std::unique_ptr<char[]> exact(new char[reply.size() ? reply.size() : 1]);
    std::memcpy(exact.get(), reply.data(), reply.size());
    return ScanImagesReply(exact.get(), reply.size());
}

TEST(ScanImagesReplyTest, LongValuesDecodeAsTheirOwnTextWhereverTheyEnd) {
    // Long values are read piece by piece: around the pieces' ends, and with
    // a '=' in the middle (no padding there) or last, each value gives what
    // decoding its own text gives.
    std::mt19937 rng(53);
    const std::string usual = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    auto randomText = [&](size_t size) {
        std::string text(size, 'A');
        for (char& c : text) c = usual[rng() % usual.size()];
        return text;
    };
    // The pieces grow from 256 characters to 32 KiB: their ends lie at 256,
    // 768, ..., 32512, 65280, 98048 and so on.
    for (size_t size : {size_t(32767), size_t(32768), size_t(32769), size_t(32770), size_t(65279), size_t(65280),
                        size_t(65281), size_t(65536), size_t(65539), size_t(100001)}) {
        std::string padded = randomText(size);
        // These two are the last characters of the piece ending at 32512. Decoded as a text of its
        // own, that piece would treat them as padding and come out two bytes short, shifting the
        // rest of the picture.
        padded[32510] = '=';
        padded[32511] = '=';
        padded[32766] = '=';
        padded[32767] = '=';
        padded.back() = '=';
        // The third value is a third as long, so a long value is followed by one that ends in an
        // earlier, smaller piece.
        const std::string values[] = {randomText(size), padded, randomText(size / 3)};
        std::string reply = R"({"data": [)";
        for (const std::string& value : values) reply += R"({"b64_json": ")" + value + R"("}, )";
        reply += R"({"b64_json": ")" + values[0]; // the last one cut: it runs to the end
        const ImagesReply scanned = ScanExact(reply);
        EXPECT_FALSE(scanned.isError);
        ASSERT_EQ(scanned.pictures.size(), 4u) << size;
        for (size_t i = 0; i < 4; ++i) {
            // Index 3 wraps round to values[0], the text repeated without its closing quote.
            const std::string& value = values[i % 3];
            EXPECT_EQ(scanned.pictures.Copy(i), Base64Decode(value.data(), value.size())) << size << " value " << i;
        }
    }
}

TEST(ScanImagesReplyTest, AnErrorBetweenOrAfterLongValuesWins) {
    // 70000 characters reach past the piece end at 65280, so the scanner is several pieces into a
    // value before it meets the error. Even then the pictures already read must not be in the
    // result.
    const std::string value(70000, 'Q');
    const std::string picture = R"({"b64_json": ")" + value + R"("})";
    const ReplyCase cases[] = {
        {"right at a value's closing quote", R"({"b64_json": ")" + value + R"("error": {"message": "late"}})", true,
         "late", 0},
        {"between two values", picture + R"(, "error": {"code": 1}, )" + picture, true, kImagesErrorWithoutMessage, 0},
        {"after the last value", picture + ", " + picture + R"(, "error": {"message": "end"})", true, "end", 0},
        {"cut in the last gap", picture + R"(, "error": )", false, "", 1},
        {"no error, two values", picture + ", " + picture, false, "", 2},
    };
    for (const ReplyCase& c : cases) {
        const ImagesReply scanned = ScanExact(c.reply);
        EXPECT_EQ(scanned.isError, c.isError) << c.name;
        EXPECT_EQ(scanned.message, c.message) << c.name;
        EXPECT_EQ(scanned.pictures.size(), c.pictures) << c.name;
    }
}

// Under ASan its own allocator serves the heap, so the malloc statistics would not show these
// blocks.
size_t AllocatedBytes() {
#ifdef PL_TEST_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    // glibc counts blocks that it maps directly, as it does with large ones, in hblkhd and not in
    // uordblks; without the sum a big buffer would go unseen.
    return info.uordblks + info.hblkhd;
#endif
}

TEST(ScanImagesReplyTest, ManyTinyPicturesHoldMemoryInProportionToTheReply) {
    // Every value one character long: each picture once held room for the
    // rest of the reply, so this reply took gigabytes.
    const std::string picture = R"({"b64_json": "Q"}, )";
    std::string reply = R"({"data": [)";
    while (reply.size() < 256 * 1024)
        reply += picture;
    reply += "]}";
    // Taken after the reply is built, and compared after ScanExact has freed its copy, so the
    // difference is what the result itself keeps.
    const size_t before = AllocatedBytes();
    const ImagesReply scanned = ScanExact(reply);
    const size_t held = AllocatedBytes() - before;
    // An entry is 19 characters long, so the limit leaves about 38 bytes for each picture, its
    // decoded byte and any bookkeeping together.
    EXPECT_LE(held, 2 * reply.size());
    // 12 is the 10 characters of the opening plus the 2 of "]}"; what remains is a whole number of
    // entries.
    ASSERT_EQ(scanned.pictures.size(), (reply.size() - 12) / picture.size());
    const std::vector<uint8_t> one = Base64Decode("Q", 1);
    for (const size_t i : {size_t(0), scanned.pictures.size() / 2, scanned.pictures.size() - 1})
        EXPECT_EQ(scanned.pictures.Copy(i), one) << i;
}

TEST(ImagesRequestBodyTest, MembersInOrderAndThePromptEscaped) {
    EXPECT_EQ(BuildImagesRequestBody("a cat", 2, 512),
              R"({"prompt":"a cat","n":2,"size":"512x512","response_format":"b64_json"})");
    // Holds a quote, a backslash, a newline and a two-byte UTF-8 character. The body is parsed
    // back instead of compared as text, so any valid way of escaping them passes.
    const std::string prompt = "say \"hi\" \\ then\nnext \xc3\xa9";
    const std::string body = BuildImagesRequestBody(prompt, 4, 256);
    rapidjson::Document document;
    document.Parse(body.data(), body.size());
    ASSERT_FALSE(document.HasParseError()) << body;
    EXPECT_EQ(std::string(document["prompt"].GetString(), document["prompt"].GetStringLength()), prompt);
    EXPECT_EQ(document["n"].GetInt(), 4);
    EXPECT_STREQ(document["size"].GetString(), "256x256");
}

TEST(TextToImageBodyTest, FormFieldsEncodedAndTheDefaultModel) {
    // An empty negative prompt still writes its field with no value, while a null one, as in the
    // next call, leaves the field out. A null model selects the default id.
    const std::string body = BuildTextToImageBaseBody(1, 768, 512, "dreamshaper", "red car", "");
    EXPECT_EQ(body, "steps=30&sampler=euler_a&guidance=8&upscale=1&width=768&height=512&model=dreamshaper"
                    "&prompt=red+car&negative_prompt=");
    EXPECT_EQ(BuildTextToImageBaseBody(1, 512, 512, nullptr, "x", nullptr),
              "steps=30&sampler=euler_a&guidance=8&upscale=1&width=512&height=512"
              "&model=stablediffusion_2_1_768px&prompt=x");
    // A model id cannot add or change form fields.
    EXPECT_NE(BuildTextToImageBaseBody(1, 8, 8, "m&prompt=evil", "p", nullptr).find("model=m%26prompt%3devil&"),
              std::string::npos);
    // '_', '.' and '-' stay as they are in a model id. Other bytes are escaped one by one with
    // lowercase hex digits, so the two-byte character becomes %c3%a9.
    EXPECT_NE(BuildTextToImageBaseBody(1, 8, 8, "sd_1.5-x", "a&b=c", "no\xc3\xa9").find(
                  "model=sd_1.5-x&prompt=a%26b%3dc&negative_prompt=no%c3%a9"),
              std::string::npos);
}

// FixedDraw takes no arguments, so the value it should return is handed over through this
// variable, set before each call.
int32_t gDraw = 0;
int32_t FixedDraw() { return gDraw; }

TEST(TextToImageSeedTest, DrawnSeedFollowsTheSinglePrecisionFormula) {
    // The replacement outlives this test unless it is reset below. The loop uses EXPECT, which
    // carries on after a mismatch, so the reset is still reached; an ASSERT there would return
    // early.
    SetRandomFunction(&FixedDraw);
    struct {
        int32_t draw;
        uint32_t seed;
    } const cases[] = {
        {1, 2}, {0, 2}, // r = 0 counts as 1
        {12345, 24690},
        {1073741824, 2147483648u},
        {2147483645, 0}, // rounds to 2^31 in single precision, so 2^32 wraps to 0
    };
    for (const auto& c : cases) {
        gDraw = c.draw;
        EXPECT_EQ(PickTextToImageSeed(0), c.seed) << c.draw;
    }
    SetRandomFunction(nullptr);
    // A seed other than 0 is returned unchanged and without the single-precision step: 4294967295
    // has no exact float and would be rounded to 2^32.
    EXPECT_EQ(PickTextToImageSeed(5), 5u);
    EXPECT_EQ(PickTextToImageSeed(4294967295u), 4294967295u);
}

} // namespace

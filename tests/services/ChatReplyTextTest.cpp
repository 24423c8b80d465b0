#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/ChatReplyText.h"

using namespace PL;

TEST(ChatReplyTextTest, UnescapesJsonStringsAndKeepsWhatIsNotAnEscape) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {R"(a\nb\tc\rd\fe)", "a\nb\tc\rd\fe"},
        {R"(\"q\" \\ \/ \b)", "\"q\" \\ / \b"},
        {R"(\u00e4\u00C4)", "\xC3\xA4\xC3\x84"},
        {R"(\u20ac)", "\xE2\x82\xAC"},
        {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"}, // a surrogate pair is one character
        {R"(\ud83d x)", R"(\ud83d x)"},           // a lone high surrogate stays as written
        {R"(\ude00)", R"(\ude00)"},
        {R"(\u12)", R"(\u12)"},
        {R"(\uzzzz)", R"(\uzzzz)"},
        {R"(\q)", R"(\q)"},
        {"end\\", "end\\"},
        {R"(\\n)", "\\n"}, // an escaped backslash, then a plain n
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnescapeJsonText(c.in), c.out) << c.in;
}

TEST(ChatReplyTextTest, TsvBlocksInOrderAndAnUnclosedOneIsNotTaken) {
    EXPECT_EQ(FindTsvBlocks("x```tsv\na\tb\tc\n```y```tsv\nd\te\tf\n```"),
              (std::vector<std::string>{"a\tb\tc\n", "d\te\tf\n"}));
    EXPECT_EQ(FindTsvBlocks("```tsv\none\n``` and ```tsv\nnever closed"), (std::vector<std::string>{"one\n"}));
    EXPECT_TRUE(FindTsvBlocks("{\"error\":{\"message\":\"bad key\"}}").empty());
    EXPECT_TRUE(FindTsvBlocks("").empty());
    EXPECT_TRUE(FindTsvBlocks("```tsv").empty());
}

TEST(ChatReplyTextTest, ContentValuesEndAtAQuoteNoOddRunOfBackslashesEscapes) {
    struct {
        const char* reply;
        std::vector<std::string> values;
    } cases[] = {
        {R"({"content":"a"},{"content":"b"})", {"a", "b"}},
        {"{\"content\": \n \"pretty\"}", {"pretty"}},
        {R"({"content":"say \"hi\" now"})", {R"(say \"hi\" now)"}},
        {R"({"content":"ends in \\"})", {R"(ends in \\)"}},
        {R"({"content":"odd \\\" run"})", {R"(odd \\\" run)"}},
        {R"({"content":""})", {""}},
        {R"({"content": 5, "content":"x"})", {"x"}},
        {R"({"content":"unterminated)", {"unterminated"}},
        {R"({"message":"no content"})", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (std::string_view v : FindContentValues(c.reply))
            got.emplace_back(v);
        EXPECT_EQ(got, c.values) << c.reply;
    }
}

TEST(ChatReplyTextTest, VoiceListPairsEachIdWithTheNameAfterIt) {
    const std::string reply = R"({"voices":[{"voice_id":"v1","name":"Anna"},{"voice_id":"v2","name":"Ben"},)"
                              R"({"voice_id":"v3","name":"Anna"},{"voice_id":"v4"}]})";
    const auto voices = ReadVoiceList(reply.data(), reply.size());
    ASSERT_EQ(voices.size(), 3u);
    EXPECT_EQ(voices[0], (std::pair<std::string, std::string>{"v1", "Anna"}));
    EXPECT_EQ(voices[1], (std::pair<std::string, std::string>{"v2", "Ben"}));
    EXPECT_EQ(voices[2], (std::pair<std::string, std::string>{"v3", "Anna"}));

    const std::string longName(2000, 'n');
    const std::string cut = "{\"voice_id\":\"" + std::string(1500, 'i') + "\",\"name\":\"" + longName + "\"}";
    const auto one = ReadVoiceList(cut.data(), cut.size());
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].first.size(), 1023u);
    EXPECT_EQ(one[0].second.size(), 1023u);
    EXPECT_TRUE(ReadVoiceList(nullptr, 10).empty());
    EXPECT_TRUE(ReadVoiceList("", 0).empty());
}

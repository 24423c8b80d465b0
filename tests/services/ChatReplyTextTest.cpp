#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "services/ChatReplyText.h"

using namespace PL;

// A chat reply with one choice whose content is written as it stands.
std::string OneContent(const std::string& written) {
    return R"({"choices":[{"index":0,"message":{"role":"assistant","content":")" + written + R"("}}]})";
}

TEST(ChatReplyTextTest, ContentsAreReadByNameAndUnescapedAsJson) {
    struct {
        std::string reply;
        std::vector<std::string> contents;
        const char* why;
    } const cases[] = {
        {OneContent(R"(a\nb\tc\rd\fe)"), {"a\nb\tc\rd\fe"}, ""},
        {OneContent(R"(\"q\" \\ \/ \b)"), {"\"q\" \\ / \b"}, ""},
        {OneContent(R"(\u00e4\u00C4 \u20ac)"), {"\xC3\xA4\xC3\x84 \xE2\x82\xAC"}, ""},
        {OneContent(R"(\ud83d\ude00)"), {"\xF0\x9F\x98\x80"}, ""}, // a surrogate pair is one character
        {OneContent(R"(\\n)"), {"\\n"}, ""},                        // an escaped backslash, then a plain n
        {OneContent(""), {""}, ""},
        {"{\n  \"choices\" : [ { \"message\" : { \"content\" : \"pretty\" } } ]\n}", {"pretty"}, ""},
        {R"({"choices":[{"message":{"content":"a"}},{"message":{"content":5}},{"message":{"content":"b"}}]})",
         {"a", "b"}, ""},
        {OneContent(R"(\q)"), {}, "the reply is not whole JSON"},     // not an escape
        {OneContent(R"(\u12)"), {}, "the reply is not whole JSON"},
        {R"({"choices":[{"message":{"content":"unterminated)", {}, "the reply is not whole JSON"},
        {R"({"content":"not in a choice"})", {}, "the reply holds no message content"},
        {R"({"choices":[{"text":"no message"}]})", {}, "the reply holds no message content"},
        {R"({"error":{"message":"Incorrect API key","type":"invalid_request_error"}})", {}, "Incorrect API key"},
        {R"({"error":{"code":500}})", {}, "the service reported an error"},
        {R"(["choices"])", {}, "the reply is not a JSON object"},
        {"<html>\"content\":\"x\"</html>", {}, "the reply is not whole JSON"},
        {"", {}, "the reply was empty"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> contents;
        std::string why;
        // Exact bytes on the heap, so a read past the reply is seen.
        std::vector<char> exact(c.reply.begin(), c.reply.end());
        EXPECT_EQ(ReadChatContents(std::string_view(exact.data(), exact.size()), contents, why), c.why[0] == 0)
            << c.reply;
        EXPECT_EQ(contents, c.contents) << c.reply;
        EXPECT_EQ(why, c.why) << c.reply;
    }
    EXPECT_EQ(ReplyErrorText(R"({"error":{"message":"Rate limit"}})"), "Rate limit");
    EXPECT_EQ(ReplyErrorText(R"({"error":"Forbidden"})"), "Forbidden");
    EXPECT_EQ(ReplyErrorText(R"({"message":"down"})"), "down");
    EXPECT_EQ(ReplyErrorText(R"({"detail":"x"})"), "");
    EXPECT_EQ(ReplyErrorText("<html>error</html>"), "");
    EXPECT_EQ(ReplyErrorText("{\"error\":\"" + std::string(300, 'e') + "\"}"), std::string(160, 'e') + "...");
}

TEST(ChatReplyTextTest, TsvBlocksInOrderAndAnUnclosedOneIsNotTaken) {
    EXPECT_EQ(FindTsvBlocks("x```tsv\na\tb\tc\n```y```tsv\nd\te\tf\n```"),
              (std::vector<std::string>{"a\tb\tc\n", "d\te\tf\n"}));
    EXPECT_EQ(FindTsvBlocks("```tsv\none\n``` and ```tsv\nnever closed"), (std::vector<std::string>{"one\n"}));
    // Opened with CRLF: recognised, and its lines read with plain line ends.
    EXPECT_EQ(FindTsvBlocks("```tsv\r\nk\tK\tc\r\nl\tL\t\r\n```"), (std::vector<std::string>{"k\tK\tc\nl\tL\t\n"}));
    EXPECT_EQ(FindTsvBlocks("```tsvx\nno``` ```tsv\nyes```"), (std::vector<std::string>{"yes"}));
    EXPECT_EQ(FindTsvBlocks("```tsv\ra lone CR stays\r```"), (std::vector<std::string>{}));
    EXPECT_EQ(FindTsvBlocks("```tsv\nlone\rCR\r```"), (std::vector<std::string>{"lone\rCR\r"}));
    EXPECT_TRUE(FindTsvBlocks("{\"error\":{\"message\":\"bad key\"}}").empty());
    EXPECT_TRUE(FindTsvBlocks("").empty());
    EXPECT_TRUE(FindTsvBlocks("```tsv").empty());
    EXPECT_TRUE(FindTsvBlocks("```tsv\r").empty());
}

TEST(ChatReplyTextTest, VoiceListPairsEachIdWithTheNameAfterItReadWithItsEscapes) {
    using Voices = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* reply;
        Voices voices;
    } cases[] = {
        {R"({"voices":[{"voice_id":"v1","name":"Anna"},{"voice_id":"v2","name":"Ben"},)"
         R"({"voice_id":"v3","name":"Anna"},{"voice_id":"v4"}]})",
         {{"v1", "Anna"}, {"v2", "Ben"}, {"v3", "Anna"}}},
        // A voice without a name is left out; the next keeps its own name.
        {R"({"voices":[{"voice_id":"v1","labels":{}},{"voice_id":"v2","name":"Ben"},{"voice_id":"v3","name":"Cy"}]})",
         {{"v2", "Ben"}, {"v3", "Cy"}}},
        {R"({"voices":[{"voice_id":"v1","name":"Anna"},{"voice_id":"v2"},{"voice_id":"v3","name":"Cy"}]})",
         {{"v1", "Anna"}, {"v3", "Cy"}}},
        {R"({"voice_id":"v1","name":"Anna)", {}},  // the name never closes
        {R"({"voice_id":"v1)", {}},                // nor the id
        {R"({"voice_id": "v1", "name": "Anna"})", {}}, // another spacing need not read
        // Escapes are read, so a quote or backslash never ends a value early.
        {R"({"voice_id":"v1","name":"Bob \"the\" voice"}, {"voice_id":"v2","name":"Cy"})",
         {{"v1", "Bob \"the\" voice"}, {"v2", "Cy"}}},
        {R"({"voice_id":"v\/1\"","name":"Bo\\"},{"voice_id":"v2","name":"caf\u00e9 \ud83d\ude00\t"})",
         {{"v/1\"", "Bo\\"}, {"v2", "caf\xC3\xA9 \xF0\x9F\x98\x80\t"}}},
        // An escape JSON does not have, a NUL, a lone surrogate: that voice is
        // left out, and the next is read.
        {R"({"voice_id":"v1","name":"A\q"},{"voice_id":"v2","name":"B\u0000"},)"
         R"({"voice_id":"v3","name":"C\ud800"},{"voice_id":"v\x","name":"D"},{"voice_id":"v5","name":"E"})",
         {{"v5", "E"}}},
    };
    for (const auto& c : cases) {
        const std::vector<char> exact(c.reply, c.reply + std::strlen(c.reply));
        EXPECT_EQ(ReadVoiceList(exact.data(), exact.size()), c.voices) << c.reply;
    }

    // Names that differ only after what a cut, or a cut at the backslash,
    // keeps stay two voices: none is cut, and a value too long is left out.
    const std::string same(1023, 'n');
    auto voice = [](const std::string& id, const std::string& name) {
        return "{\"voice_id\":\"" + id + "\",\"name\":\"" + name + "\"},";
    };
    const std::string list = "{\"voices\":[" + voice("v1", same) + voice("v2", same + "A") + voice("v3", same + "B") +
                             voice(std::string(1024, 'i'), "Long id") + voice("v5", R"(Ann \"A\")") +
                             voice("v6", R"(Ann \"B\")") + "]}";
    EXPECT_EQ(ReadVoiceList(list.data(), list.size()),
              (Voices{{"v1", same}, {"v5", "Ann \"A\""}, {"v6", "Ann \"B\""}}));
    EXPECT_TRUE(ReadVoiceList(nullptr, 10).empty());
    EXPECT_TRUE(ReadVoiceList("", 0).empty());
}

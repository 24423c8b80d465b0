// Replies nested far past any real one. Every reader of outside JSON refuses
// them as not whole JSON without recursing (200 KB of '[' once overflowed
// the main thread's stack), and reads a reply nested to the limit as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeepJson.h"
#include "services/AccountManager.h"
#include "services/BoundedJson.h"
#include "services/ChatReplyText.h"
#include "services/ImageReplyText.h"

using namespace PL;
using test::Repeat;

namespace {

// A chat reply whose "pad" member nests arrays until the whole reply is
// `depth` deep; its content stays readable.
std::string ChatReplyNested(int depth) {
    const int pad = depth - 1; // the reply's own object is the first level
    return R"({"choices":[{"message":{"content":"ok"}}],"pad":)" + Repeat("[", size_t(pad)) +
           Repeat("]", size_t(pad)) + "}";
}

} // namespace

TEST(DeepReplyTest, EveryReaderRefusesNestingPastTheLimitAsNotWholeJson) {
    constexpr size_t kLevels = test::kDeepLevels;
    const struct {
        const char* name;
        std::string reply;
    } rows[] = {
        {"'[' never closed", R"({"choices":)" + Repeat("[", kLevels)},
        {"'[' closed", R"({"choices":)" + Repeat("[", kLevels) + Repeat("]", kLevels) + "}"},
        {"objects never closed", Repeat(R"({"a":)", kLevels)},
        {"objects closed", Repeat(R"({"a":)", kLevels) + "1" + Repeat("}", kLevels)},
        {"an error nested deep", test::DeepErrorReply()},
        {"one past the limit", ChatReplyNested(kJsonMaxDepth + 1)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Exact bytes on the heap, so a read past the reply is seen.
        const std::vector<char> exact(row.reply.begin(), row.reply.end());
        const std::string_view reply(exact.data(), exact.size());

        std::vector<std::string> contents;
        std::string why;
        EXPECT_FALSE(ReadChatContents(reply, contents, why));
        EXPECT_EQ(why, "the reply is not whole JSON");
        EXPECT_TRUE(contents.empty());
        EXPECT_EQ(ReplyErrorText(reply), "");

        const AccountReply::Login login = AccountReply::ReadLogin(reply);
        EXPECT_FALSE(login.ok);
        EXPECT_FALSE(login.rejected);
        EXPECT_EQ(login.message, "the reply is not whole JSON");
        const AccountReply::Credit credit = AccountReply::ReadCredit(reply);
        EXPECT_EQ(credit.kind, AccountReply::Credit::kFailed);
        EXPECT_EQ(credit.message, "the reply is not whole JSON");
        const AccountReply::Refresh refresh = AccountReply::ReadRefresh(reply);
        EXPECT_FALSE(refresh.ok);
        EXPECT_EQ(refresh.message, "the reply is not whole JSON");

        // The plain-text scanners hold no stack of their own either.
        EXPECT_TRUE(ReadVoiceList(exact.data(), exact.size()).empty());
        const ImagesReply images = ScanImagesReply(exact.data(), exact.size());
        EXPECT_FALSE(images.isError);
        EXPECT_TRUE(images.pictures.empty());
    }
}

TEST(DeepReplyTest, AReplyNestedToTheLimitIsReadWhole) {
    const std::string reply = ChatReplyNested(kJsonMaxDepth);
    std::vector<std::string> contents;
    std::string why;
    EXPECT_TRUE(ReadChatContents(reply, contents, why)) << why;
    EXPECT_EQ(contents, std::vector<std::string>{"ok"});

    const std::string error = R"({"error":{"message":"Rate limit"},"pad":)" + Repeat("[", kJsonMaxDepth - 1) +
                              Repeat("]", kJsonMaxDepth - 1) + "}";
    EXPECT_EQ(ReplyErrorText(error), "Rate limit");
}

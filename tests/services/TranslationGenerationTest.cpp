/*
 * Drives the translation manager against a loopback HTTP server and checks what it sends, what it
 * applies and what status text it leaves. A test sets the canned reply first, then requests a
 * translation and ticks until its id counts as handled. Blocks taken from the reply reach the
 * tests through the apply hook, which stores them in one process-wide list. The status text is the
 * other result: a leading % while a request runs, empty after success, a reason after failure.
 */
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "ChatServiceTest.h"
#include "DeepJson.h"
#include "services/TranslationGenerationManager.h"

using namespace PL;
using namespace PL::test;

namespace {

using Reply = LoopbackHttpServer::Reply;

// hasFilter keeps a null filter apart from an empty one, since both are stored as an empty string.
// The defaulted comparison lets a whole list of records be checked in one EXPECT_EQ.
struct Applied {
    std::string language, block, filter;
    bool hasFilter;
    bool operator==(const Applied&) const = default;
};
// The hook is a plain function with no user data, so its records need static storage. They outlive
// a test and must be cleared before each use.
std::vector<Applied>& AppliedBlocks() {
    static std::vector<Applied> blocks;
    return blocks;
}
void RecordApply(const char* language, const char* block, const char* filter) {
    AppliedBlocks().push_back({language, block, filter ? filter : "", filter != nullptr});
}

class TranslationTest : public ChatServiceTest {
protected:
    void SetUp() override {
        // Clearing and hooking come before the base SetUp, so nothing applied from then on is
        // missed or mixed with an earlier test's records.
        AppliedBlocks().clear();
        TranslationGenerationManager::SetApplyHook(&RecordApply);
        ChatServiceTest::SetUp();
        translation = root->translationGenerationManager;
        ASSERT_TRUE(translation.IsValid());
    }
    void TearDown() override {
        // The handle is dropped before the base tears down what it set up, so the fixture doesn't
        // hold the manager past that point.
        translation = Handle<TranslationGenerationManager>();
        TranslationGenerationManager::SetApplyHook(nullptr);
        ChatServiceTest::TearDown();
    }
    void Answer(const Reply& reply) { server.SetReply("POST", "/v1/chat/completions", reply); }
    void Answer(const std::string& body, int status = 200) {
        Reply reply;
        reply.status = status;
        reply.body = body;
        Answer(reply);
    }
    // The table is a single row of key, value and an empty comment, hence the trailing tab.
    int32_t Translate(const char* filter = nullptr) {
        return translation->RequestTranslation("German", "Hello\tHi\t", filter);
    }
    // The assertions return from this helper only; after a failure here the calling test still
    // runs on.
    void WaitHandled(int32_t id) {
        ASSERT_GE(id, 0);
        ASSERT_TRUE(TickUntil([&] { return translation->IsHandled(id); }));
    }
    Handle<TranslationGenerationManager> translation;
};

TEST_F(TranslationTest, TheRequestIsValidJsonWithTheInstructionAndTheEscapedTable) {
    Answer(ChatReply({"```tsv\nHello\tHallo\t\n```"}));
    // Quotes, tabs, a newline and a two-byte UTF-8 character: the request body parses back to this
    // exact text only if each is escaped or passed through correctly.
    const std::string table = "say\t\"Hi\"\tcaf\xC3\xA9\nnext\tline\t";
    const int32_t id = translation->RequestTranslation("Swedish", table.c_str(), nullptr);
    ASSERT_GE(id, 0);
    // Must be read before the first tick, because handling the reply replaces this text.
    EXPECT_STREQ(translation->GetStatusText(), "%Translation request sent.");
    WaitHandled(id);

    const auto sent = On("/v1/chat/completions");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].Header("Authorization"), "Bearer " + settings.openaiTranslationKey);
    EXPECT_EQ(sent[0].Header("Content-Type"), "application/json");
    rapidjson::Document body;
    ASSERT_FALSE(body.Parse(sent[0].body.c_str()).HasParseError()) << sent[0].body;
    EXPECT_STREQ(body["model"].GetString(), "gpt-3.5-turbo");
    EXPECT_DOUBLE_EQ(body["top_p"].GetDouble(), 0.95);
    const auto& messages = body["messages"];
    ASSERT_EQ(messages.Size(), 2u);
    EXPECT_STREQ(messages[0]["role"].GetString(), "system");
    EXPECT_STREQ(messages[0]["content"].GetString(), TranslationInstruction());
    EXPECT_NE(std::string(TranslationInstruction()).find("T\xC3\xA4m\xC3\xA4 on tarina karhusta.\tshown"),
              std::string::npos);
    EXPECT_STREQ(messages[1]["role"].GetString(), "user");
    // The manager puts the column header row before the table and a newline before the closing
    // fence; the table itself arrives unchanged.
    EXPECT_EQ(std::string(messages[1]["content"].GetString()),
              "Translate to Swedish\n```tsv\nkey\tvalue\tcomment\n" + table + "\n```");
    EXPECT_STREQ(translation->GetStatusText(), "");
}

TEST_F(TranslationTest, OnlyDeliveredRepliesAreAppliedAndFailuresSayWhy) {
    Reply timesOut;
    timesOut.noAnswer = true;
    Reply cut;
    cut.body = ChatReply({"```tsv\na\tA\t\n```"});
    // Stops halfway through the body, so the transfer itself fails and the text received is never
    // searched for blocks.
    cut.cutAfter = static_cast<long>(cut.body.size() / 2);
    // Differs from the "empty body" case: ten bytes are due and none come, which is a transfer
    // error rather than an empty reply.
    Reply empty;
    empty.cutAfter = 0;
    empty.body = "0123456789";
    // blocks lists what must be applied, in order; an empty status stands for success.
    struct Case {
        const char* what;
        Reply reply;
        std::vector<std::string> blocks;
        const char* status;
    };
    auto body = [](const std::string& text, int status = 200, const char* type = "application/json") {
        Reply r;
        r.status = status;
        r.body = text;
        r.headers = {{"Content-Type", type}};
        return r;
    };
    // A good reply with one complete block, reused where it must not be applied: with its last
    // three characters missing, and under status 500.
    const std::string table = ChatReply({"```tsv\nz\tZ\t\n```"});
    const std::string deepError = test::DeepErrorReply();
    // An unclosed block is dropped silently if a closed one came before it, but is a failure when
    // alone. CRLF line ends reach the hook as LF. A fence inside an error message is shown as
    // text, not applied.
    const std::vector<Case> cases = {
        {"200 good, two blocks", body(ChatReply({"```tsv\na\tA\t\n``` then ```tsv\nb\tB\t\n```"})),
         {"a\tA\t\n", "b\tB\t\n"}, ""},
        {"a block in each of two choices", body(ChatReply({"```tsv\na\tA\t\n```", "```tsv\nb\tB\t\n```"})),
         {"a\tA\t\n", "b\tB\t\n"}, ""},
        {"unclosed block", body(ChatReply({"```tsv\na\tA\t\n``` and ```tsv\nb\tB\t\n"})), {"a\tA\t\n"}, ""},
        {"only an unclosed block", body(ChatReply({"```tsv\nb\tB\t\n"})), {}, "Translation failed"},
        {"block opened with CRLF", body(ChatReply({"```tsv\r\nk\tK\tc\r\nl\tL\t\r\n```"})), {"k\tK\tc\nl\tL\t\n"}, ""},
        {"unicode escape", body(R"({"choices":[{"message":{"content":"```tsv\nk\t\u00e4\t\n```"}}]})"),
         {"k\t\xC3\xA4\t\n"}, ""},
        {"200 cut in transfer", cut, {}, "Translation failed (Transferred a partial file)."},
        {"200 cut short", body(table.substr(0, table.size() - 3)), {},
         "Translation failed (the reply is not whole JSON)."},
        {"200 error reply", body("{\"error\":{\"message\":\"```tsv\\nx\\tX\\t\\n```\"}}"), {},
         "Translation failed (```tsv\nx\tX\t\n```)."},
        {"4xx JSON error", body("{\"error\":{\"message\":\"Incorrect API key\"}}", 401), {},
         "Translation failed (HTTP 401: Incorrect API key)."},
        {"4xx HTML page holding a block", body("<html>```tsv\nz\tZ\t\n```</html>", 429, "text/html"), {},
         "Translation failed (HTTP 429)."},
        {"5xx JSON error holding a block", body(table, 500), {}, "Translation failed (HTTP 500)."},
        {"5xx HTML page", body("<html><body>Bad gateway</body></html>", 502, "text/html"), {},
         "Translation failed (HTTP 502)."},
        {"200 HTML page holding a block", body("<html>```tsv\nz\tZ\t\n```</html>", 200, "text/html"), {},
         "Translation failed (the reply is not whole JSON)."},
        {"200 nested 200 KB deep", body("{\"choices\":" + std::string(test::kDeepLevels, '[')), {},
         "Translation failed (the reply is not whole JSON)."},
        {"4xx error nested 200 KB deep", body(deepError, 400), {}, "Translation failed (HTTP 400)."},
        {"empty body", body(""), {}, "Translation failed (the reply was empty)."},
        {"closed before a byte", empty, {}, "Translation failed (Transferred a partial file)."},
        {"time-out", timesOut, {}, "Translation failed (Timeout was reached)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppliedBlocks().clear();
        Answer(c.reply);
        const int32_t id = Translate("Intro");
        WaitHandled(id);
        std::vector<Applied> expected;
        for (const std::string& block : c.blocks)
            expected.push_back({"German", block, "Intro", true});
        EXPECT_EQ(AppliedBlocks(), expected);
        EXPECT_STREQ(translation->GetStatusText(), c.status);
        EXPECT_FALSE(translation->IsPending(id));
        // For an empty status this reads the terminating null, so the check holds for successes
        // too.
        EXPECT_NE(translation->GetStatusText()[0], '%') << "no spinner once it settled";
    }
}

TEST_F(TranslationTest, ResendSendsTheSameBodyAgainUnderANewId) {
    Answer(ChatReply({"```tsv\nHello\tHallo\t\n```"}));
    // No request has been made yet, so the id is unknown and nothing may be sent; the count of two
    // below relies on that.
    EXPECT_EQ(translation->Resend(12345), -1);
    const int32_t first = Translate();
    WaitHandled(first);
    const int32_t again = translation->Resend(first);
    ASSERT_GE(again, 0);
    EXPECT_NE(again, first);
    WaitHandled(again);
    const auto sent = On("/v1/chat/completions");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].body, sent[1].body);
    ASSERT_EQ(AppliedBlocks().size(), 2u);
    EXPECT_EQ(AppliedBlocks()[1].language, "German");
    // The resent request keeps the null filter of the first, not an empty string in its place.
    EXPECT_FALSE(AppliedBlocks()[1].hasFilter);
}

class TranslationNotSetUpTest : public TranslationTest {
protected:
    void Configure(OnlineServiceSettings& s) override { s.openaiTranslationKey.clear(); }
};

TEST_F(TranslationNotSetUpTest, SendsNothingAndSaysSo) {
    EXPECT_EQ(Translate(), -1);
    EXPECT_STREQ(translation->GetStatusText(), "Translation is not set up.");
    EXPECT_EQ(translation->GetStatusText()[0], 'T'); // no spinner
    EXPECT_NE(ServiceLog().find("openai.translation_key"), std::string::npos);
    // Gives a request queued by mistake the chance to reach the server before the check that none
    // did.
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_TRUE(On("/v1/chat/completions").empty());
}

} // namespace

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ServiceTestRoot.h"
#include "engine/core/Log.h"
#include "services/AccountManager.h"

using namespace PL;
using namespace PL::test;

namespace {

using Reply = LoopbackHttpServer::Reply;

Reply Json(const std::string& body) {
    Reply reply;
    reply.body = body;
    reply.headers = {{"Content-Type", "application/json"}};
    return reply;
}

// Fresh secrets for each run, so no real-looking one sits in a test file.
std::string RandomSecret(const char* prefix) {
    static std::mt19937_64 generator(std::random_device{}());
    return std::string(prefix) + std::to_string(generator());
}

std::string& CapturedLog() {
    static std::string text;
    return text;
}
void CaptureLog(const char* text) { CapturedLog() += text ? text : ""; }

// Exact bytes with nothing after them, so a scanner reading past the end
// trips AddressSanitizer.
class ExactBytes {
public:
    explicit ExactBytes(const std::string& text)
        : m_data(new char[text.size() ? text.size() : 1]), m_size(text.size()) {
        std::memcpy(m_data.get(), text.data(), text.size());
    }
    std::string_view View() const { return {m_data.get(), m_size}; }
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(m_data.get()); }
    size_t Size() const { return m_size; }

private:
    std::unique_ptr<char[]> m_data;
    size_t m_size;
};

class AccountTest : public ServiceRootTest {
protected:
    void ConfigureSettings(OnlineServiceSettings& s) override {
        s.accountLoginUrl = server.Url("/login");
        s.accountRefreshUrl = server.Url("/refresh");
        s.accountApiBase = server.Url("/api");
    }
    void SetUp() override {
        CapturedLog().clear();
        SetLogCallbacks(&CaptureLog, &CaptureLog);
        ServiceRootTest::SetUp();
        account = root->accountManager;
        ASSERT_TRUE(account.IsValid());
        idToken = RandomSecret("id-");
        refreshToken = RandomSecret("refresh-");
        password = RandomSecret("pw-");
    }
    void TearDown() override {
        for (const std::string& secret : {idToken, refreshToken, password, newToken}) {
            if (secret.empty()) continue;
            EXPECT_EQ(CapturedLog().find(secret), std::string::npos) << "a secret reached the log";
        }
        SetLogCallbacks(nullptr, nullptr);
        account = Handle<AccountManager>();
        ServiceRootTest::TearDown();
    }

    std::string LoginReply(const std::string& extra = "") {
        return "{\"kind\":\"identitytoolkit#VerifyPasswordResponse\",\"localId\":\"user 1/x\",\"email\":\"a@b.c\","
               "\"displayName\":\"\",\"idToken\":\"" +
               idToken + "\",\"registered\":true,\"refreshToken\":\"" + refreshToken + "\",\"expiresIn\":\"3600\"" +
               extra + "}";
    }
    void LogIn() {
        server.SetReply("POST", "/login", Json(LoginReply()));
        server.SetReply("GET", "/api/view-credit", Json("{\"Credit\":5,\"Used\":1}"));
        account->Login("a@b.c", password.c_str());
        ASSERT_TRUE(TickUntil([&] { return account->IsLoggedIn() && !account->IsBusy(); }));
    }
    void Settle() {
        ASSERT_TRUE(
            TickUntil([&] { return network->GetJob()->GetFinishedCount() >= network->GetJob()->GetAddedCount(); }));
        for (int i = 0; i < 3; ++i)
            Tick();
    }
    size_t CountPath(const std::string& path) {
        size_t n = 0;
        for (const auto& r : server.Requests())
            n += r.path == path;
        return n;
    }
    AccountLoader& Loader() { return *account->GetLoader(); }

    Handle<AccountManager> account;
    std::string idToken, refreshToken, password, newToken;
};

} // namespace

TEST(AccountReplyScanner, ReadsOnlyTheReplysBytes) {
    struct Row {
        const char* reply;
        const char* key;
        const char* text;
    };
    const Row strings[] = {
        {"{\"idToken\": \"abc\",", "idToken", "abc"},
        {"{\"idToken\":\"abc\"}", "idToken", "abc"},
        {"{\"idToken\"", "idToken", ""},       // key at the very end
        {"{\"idToken\":abc}", "idToken", ""},  // no quote after the key
        {"{\"idToken\":\"abc", "idToken", ""}, // no closing quote
        {"{\"other\":\"x\"}", "idToken", ""},
        {"", "idToken", ""},
    };
    for (const Row& row : strings) {
        ExactBytes bytes(row.reply);
        EXPECT_EQ(AccountReply::StringAfterKey(bytes.View(), row.key), row.text) << row.reply;
    }
    struct Number {
        const char* reply;
        int32_t value;
        bool found;
    };
    const Number numbers[] = {
        {"{\"Credit\":7,\"Used\":3}", 7, true},
        {"{\"Credit\": -12}", -12, true},
        {"{\"Credit\":\"42\"}", 42, true},
        {"{\"Credit\":1234567890123456789012345678901234567890}", 2147483647, true},
        {"{\"Credit\":-1234567890123456789012345678901234567890}", -2147483647 - 1, true},
        {"{\"Credit\":,\"Used\":3}", 0, false},
        {"{\"Credit\":", 0, false},
        {"{\"Credit\":\"12", 0, false},
        {"{\"Credit\"", 0, false},
        {"{\"Credit\":5", 0, false}, // neither comma nor brace after it
        {"Credit", 0, false},
    };
    for (const Number& row : numbers) {
        ExactBytes bytes(row.reply);
        bool found = true;
        EXPECT_EQ(AccountReply::NumberAfterKey(bytes.View(), "Credit", &found), row.value) << row.reply;
        EXPECT_EQ(found, row.found) << row.reply;
    }
}

TEST_F(AccountTest, ReplyHandlersFollowTheServicesShapes) {
    AccountLoader& loader = Loader();
    server.SetReply("GET", "/api/view-credit", Json("{\"Credit\":9,\"Used\":0}"));

    ExactBytes spaced("{\"error\": {\"code\":400,\"message\":\"INVALID_PASSWORD\"}}");
    loader.HandleLoginReply(spaced.Data(), spaced.Size());
    EXPECT_FALSE(account->IsLoggedIn());
    EXPECT_TRUE(account->HasLoginFailed());
    EXPECT_EQ(account->loginStatus, 1);
    EXPECT_TRUE(loader.GetTemplate(AccountLoader::kCreditView).pending.empty()) << "no credit view after \"error\": {";

    ExactBytes tight("{\"error\":{\"code\":400}}");
    loader.HandleLoginReply(tight.Data(), tight.Size());
    EXPECT_EQ(account->loginStatus, 1);
    EXPECT_FALSE(account->IsLoggedIn());
    EXPECT_EQ(loader.GetTemplate(AccountLoader::kCreditView).pending.size(), 1u) << "\"error\":{ still sends one";
    Settle();
    EXPECT_EQ(CountPath("/api/view-credit"), 1u);

    ExactBytes noRefresh("{\"localId\":\"u\",\"email\":\"a@b.c\",\"idToken\":\"" + idToken + "\"}");
    loader.HandleLoginReply(noRefresh.Data(), noRefresh.Size());
    EXPECT_TRUE(account->IsLoggedIn());
    EXPECT_EQ(AccountText(account->refreshToken), "");
    EXPECT_EQ(AccountText(account->idToken), idToken);
    Settle();

    struct CreditRow {
        const char* reply;
        int32_t credits, used;
        bool subscribed;
    };
    const CreditRow credits[] = {
        {"{\"Credit\":7,\"Used\":3}", 7, 3, true},
        {"{\"message\":\"User is not Subscribed\"}", 0, 3, false},
        {"{\"Balance\":7}", -1, -1, true},
        {"{\"Credit\":,\"Used\":}", -1, -1, true},
        {"{\"message\":\"Internal error\"}", -1, -1, true},
    };
    for (const CreditRow& row : credits) {
        account->usedCredits = 3;
        ExactBytes bytes(row.reply);
        loader.HandleCreditReply(bytes.Data(), bytes.Size());
        EXPECT_EQ(account->GetCredits(), row.credits) << row.reply;
        EXPECT_EQ(account->GetUsedCredits(), row.used) << row.reply;
        EXPECT_EQ(account->IsSubscribed(), row.subscribed) << row.reply;
        EXPECT_FALSE(account->IsBusy());
    }
    EXPECT_NE(CapturedLog().find("credit reply without a balance"), std::string::npos);

    loader.HandleSpendReply(nullptr, 0);
    EXPECT_FALSE(account->IsLoggedIn()) << "an empty spend reply logs out";
    EXPECT_TRUE(account->HasConnectionError());
}

TEST_F(AccountTest, RestoredAccountRebuildsTheTemplatesAndAHalfRecordIsLoggedOut) {
    server.SetReply("GET", "/api/view-credit", Json("{\"Credit\":4,\"Used\":2}"));
    AccountInfo info;
    info.loggedIn = 1;
    info.userId = StringObject::Create(0, "me");
    info.idToken = StringObject::CreateFromString(0, idToken);
    info.refreshToken = StringObject::CreateFromString(0, refreshToken);
    info.credits = 10;
    account->SetAccountInfo(info);
    EXPECT_TRUE(account->IsLoggedIn());
    account->RequestCredit();
    Settle();
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].Header("Authorization"), "Bearer " + idToken);
    EXPECT_EQ(server.Requests()[0].target, "/api/view-credit?userId=me");
    EXPECT_EQ(account->GetCredits(), 4);

    for (bool dropId : {true, false}) {
        AccountInfo half = info;
        (dropId ? half.idToken : half.refreshToken) = StringObject::Create(0, "");
        account->SetAccountInfo(half);
        EXPECT_FALSE(account->IsLoggedIn()) << (dropId ? "no id token" : "no refresh token");
    }
}

TEST_F(AccountTest, LogInViewSpendAndRefreshEndToEnd) {
    LogIn();
    const auto requests = server.Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/login");
    EXPECT_EQ(requests[0].body, "{\"email\":\"a@b.c\",\"password\":\"" + password + "\"}");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, "/api/view-credit?userId=user+1%2fx") << "the user id is form-encoded";
    EXPECT_EQ(requests[1].Header("Authorization"), "Bearer " + idToken);
    EXPECT_EQ(account->GetCredits(), 5);
    EXPECT_EQ(account->GetUsedCredits(), 1);
    EXPECT_EQ(AccountText(account->email), "a@b.c");
    EXPECT_EQ(AccountText(account->expiresIn), "3600");

    server.SetReply("POST", "/api/spent-credit", Json("{\"Credit\":4,\"Used\":2}"));
    EXPECT_GE(account->SpendCredits(1), 0);
    Settle();
    EXPECT_EQ(server.Requests().back().body, "{\"userId\":\"user 1/x\",\"credit\":1}");
    EXPECT_EQ(account->GetCredits(), 4);
    EXPECT_EQ(account->GetUsedCredits(), 2);

    newToken = RandomSecret("new-");
    server.SetReply("GET", "/api/view-credit", Json("{\"error\":\"Unauthorized\"}"));
    server.SetReply("POST", "/refresh", Json("{\"token\":\"" + newToken + "\"}"));
    account->RequestCredit();
    ASSERT_TRUE(TickUntil([&] { return CountPath("/refresh") == 1 && AccountText(account->idToken) == newToken; }))
        << CapturedLog();
    Settle();
    const auto refresh = server.Requests().back();
    EXPECT_EQ(refresh.path, "/refresh");
    EXPECT_EQ(refresh.Header("refreshToken"), refreshToken);
    EXPECT_EQ(refresh.body, "{\"refreshToken\":\"" + refreshToken + "\"}");
    EXPECT_EQ(AccountText(account->idToken), newToken);
    EXPECT_EQ(account->GetCredits(), 4) << "an unauthorised view leaves the balance";

    EXPECT_GE(account->SpendCredits(1), 0);
    Settle();
    EXPECT_EQ(server.Requests().back().path, "/api/spent-credit");
    EXPECT_EQ(server.Requests().back().Header("Authorization"), "Bearer " + newToken);
}

TEST_F(AccountTest, APasswordWithQuotesAndControlsStaysOneJsonValue) {
    server.SetReply("POST", "/login", Json("{\"error\": {\"code\":400}}"));
    const std::string tricky = password + "\"\\\t\xc3\xa9\",\"admin\":true";
    password = tricky;
    account->Login("a@b.c", tricky.c_str());
    Settle();
    ASSERT_EQ(server.RequestCount(), 1u);
    rapidjson::Document document;
    const std::string body = server.Requests()[0].body;
    document.Parse(body.c_str(), body.size());
    ASSERT_FALSE(document.HasParseError()) << body;
    ASSERT_TRUE(document.IsObject());
    EXPECT_EQ(document.MemberCount(), 2u);
    ASSERT_TRUE(document["password"].IsString());
    EXPECT_EQ(std::string(document["password"].GetString(), document["password"].GetStringLength()), tricky);
    EXPECT_EQ(account->loginStatus, 1);
}

TEST_F(AccountTest, RequestBodiesAreZeroedBeforeTheyAreFreed) {
    static std::vector<std::string>* seen = nullptr;
    std::vector<std::string> bodies;
    seen = &bodies;
    NetworkRequestJob::SetFreeHook([](const NetworkRequest& request) {
        if (request.body.IsValid()) seen->push_back(request.body->Str());
    });
    LogIn();
    Settle();
    NetworkRequestJob::SetFreeHook(nullptr);
    ASSERT_FALSE(bodies.empty());
    for (const std::string& body : bodies) {
        EXPECT_EQ(body.find_first_not_of('\0'), std::string::npos) << "a body was freed with its text";
        EXPECT_EQ(body.find(password), std::string::npos);
    }
}

TEST_F(AccountTest, NoAnswerToALoginIsAConnectionError) {
    server.SetReply("POST", "/login", Json(""));
    account->Login("a@b.c", password.c_str());
    EXPECT_TRUE(account->IsBusy());
    ASSERT_TRUE(TickUntil([&] { return !account->IsBusy(); }));
    EXPECT_TRUE(account->HasConnectionError());
    EXPECT_FALSE(account->IsLoggedIn());
}

namespace {

class AccountWithoutAddressTest : public AccountTest {
protected:
    void ConfigureSettings(OnlineServiceSettings&) override {} // a default record: nothing set up
};

} // namespace

TEST_F(AccountWithoutAddressTest, LoginAndSpendSendNothing) {
    account->Login("a@b.c", password.c_str());
    EXPECT_FALSE(account->IsBusy()) << "nothing went out, so nothing to wait for";
    EXPECT_TRUE(account->HasLoginFailed());
    EXPECT_EQ(account->loginStatus, 2);
    EXPECT_NE(CapturedLog().find("account service address not set"), std::string::npos);
    EXPECT_EQ(account->SpendCredits(1), -1);
    Tick();
    EXPECT_EQ(network->GetJob()->GetAddedCount(), 0) << "no socket was opened";
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(AccountTest, SpendBeforeAnyLoginSendsNothing) {
    EXPECT_EQ(account->SpendCredits(1), -1);
    EXPECT_EQ(network->GetJob()->GetAddedCount(), 0);
}

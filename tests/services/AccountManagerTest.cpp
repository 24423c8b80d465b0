/*
 * Drives account log-in, credit view, spending and token refresh against a loopback HTTP server
 * whose replies are set per method and path. The reader test hands raw bytes straight to the
 * parsing functions. The handler test feeds replies to the loader, and the remaining tests go
 * through the account object and tick until the network job has nothing outstanding. All fixture
 * tests share one captured log text and random secrets made in SetUp, and TearDown fails a test if
 * one of those secrets appears in that log. Replies must be set before the call that triggers
 * them, since a successful log-in starts a credit view by itself.
 */
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DeepJson.h"
#include "ServiceTestRoot.h"
#include "engine/core/Log.h"
#include "services/AccountManager.h"

using namespace PL;
using namespace PL::test;

namespace {

using Reply = LoopbackHttpServer::Reply;

// The status is independent of the body, so a JSON error can be sent with 200 as well as with 4xx
// or 5xx.
Reply Json(const std::string& body, int status = 200) {
    Reply reply;
    reply.status = status;
    reply.body = body;
    reply.headers = {{"Content-Type", "application/json"}};
    return reply;
}

// Neither body is JSON, so an error message for such a reply has to come from the status code. The
// heading text stays the same for each status; only the number in it changes.
Reply Page(int status, const char* type = "text/html") {
    Reply reply;
    reply.status = status;
    reply.body = std::string("<html><body><h1>") + std::to_string(status) + " Bad Gateway</h1></body></html>";
    if (std::string(type) == "text/plain") reply.body = "upstream connect error";
    reply.headers = {{"Content-Type", type}};
    return reply;
}

// The whole length announced, part of the body sent, the connection closed.
Reply CutInTransfer(const std::string& body) {
    Reply reply = Json(body);
    // Integer division: the 21-byte body {"Credit":7,"Used":3} is cut after 10 bytes. The client
    // therefore sees a broken transfer, not a short reply that arrived whole.
    reply.cutAfter = static_cast<long>(body.size() / 2);
    return reply;
}

// The request ends only through the client's own time-out, which the fixture sets to 1.5 seconds,
// so each use costs a test about that long.
Reply NoAnswer() {
    Reply reply;
    reply.noAnswer = true;
    return reply;
}

// Fresh secrets for each run, so no real-looking one sits in a test file.
std::string RandomSecret(const char* prefix) {
    // Static, so it is seeded once per process and successive calls draw successive numbers.
    static std::mt19937_64 generator(std::random_device{}());
    return std::string(prefix) + std::to_string(generator());
}

// The log callback is a plain function and cannot capture a fixture, so the text lives in a
// function-local static. It outlasts each test, which is why SetUp clears it.
std::string& CapturedLog() {
    static std::string text;
    return text;
}
// A null text adds nothing, because appending a null pointer to a std::string is undefined
// behaviour.
void CaptureLog(const char* text) { CapturedLog() += text ? text : ""; }

// Exact bytes with nothing after them, so a scanner reading past the end
// trips AddressSanitizer.
class ExactBytes {
public:
    // Empty text still gets a one-byte allocation, while Size reports 0.
    explicit ExactBytes(const std::string& text)
        : m_data(new char[text.size() ? text.size() : 1]), m_size(text.size()) {
        std::memcpy(m_data.get(), text.data(), text.size());
    }
    // The view borrows the buffer, so the object must outlive whatever reads through it. The tests
    // keep it in a local for the whole loop pass.
    std::string_view View() const { return {m_data.get(), m_size}; }
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(m_data.get()); }
    size_t Size() const { return m_size; }

private:
    std::unique_ptr<char[]> m_data;
    size_t m_size;
};

// Base for the tests that need a running account object. It owns the secrets used in the replies
// and does the log check for each derived test.
class AccountTest : public ServiceRootTest {
protected:
    // Log-in and refresh get full addresses, while the API entry is a base: the view and spend
    // requests arrive at /api/view-credit and /api/spent-credit.
    void ConfigureSettings(OnlineServiceSettings& s) override {
        s.accountLoginUrl = server.Url("/login");
        s.accountRefreshUrl = server.Url("/refresh");
        s.accountApiBase = server.Url("/api");
        s.timeout = 1.5; // the time-out cases wait for it
    }
    void SetUp() override {
        // The text is cleared and the callbacks are set before the base SetUp, so messages logged
        // while the services start are captured too.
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
            // newToken stays empty in tests without a refresh. Searching for an empty string finds
            // a match at position 0, so without this skip the check below would fail for no
            // reason.
            if (secret.empty()) continue;
            EXPECT_EQ(CapturedLog().find(secret), std::string::npos) << "a secret reached the log";
        }
        SetLogCallbacks(nullptr, nullptr);
        // Lets go of the fixture's handle before the base class tears down the root it was taken
        // from.
        account = Handle<AccountManager>();
        ServiceRootTest::TearDown();
    }

    // Uses the tokens made in SetUp, so the reply can be matched against them later. The user id
    // holds a space and a slash on purpose, to show how it is encoded in a query. Text passed as
    // extra lands just before the closing brace and must bring its own leading comma.
    std::string LoginReply(const std::string& extra = "") {
        return "{\"kind\":\"identitytoolkit#VerifyPasswordResponse\",\"localId\":\"user 1/x\",\"email\":\"a@b.c\","
               "\"displayName\":\"\",\"idToken\":\"" +
               idToken + "\",\"registered\":true,\"refreshToken\":\"" + refreshToken + "\",\"expiresIn\":\"3600\"" +
               extra + "}";
    }
    // Sets both replies first, because the log-in is followed by a credit view without a further
    // call. Waiting for logged in and not busy covers both, leaving 5 credits and 1 used. A failed
    // assertion here returns from this helper, not from the calling test.
    void LogIn() {
        server.SetReply("POST", "/login", Json(LoginReply()));
        server.SetReply("GET", "/api/view-credit", Json("{\"Credit\":5,\"Used\":1}"));
        account->Login("a@b.c", password.c_str());
        ASSERT_TRUE(TickUntil([&] { return account->IsLoggedIn() && !account->IsBusy(); }));
    }
    // Waits until as many requests have finished as were added. With none added, 0 >= 0 holds at
    // once, so it is fine to call when nothing was sent. The three further ticks leave room for
    // work that follows a finished request.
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
    // Gives access to the reply handlers, so a test can pass them bytes without any network
    // traffic.
    AccountLoader& Loader() { return *account->GetLoader(); }

    Handle<AccountManager> account;
    // A test that swaps password or sets newToken must store the value here, as TearDown searches
    // the log for these members.
    std::string idToken, refreshToken, password, newToken;
};

} // namespace

TEST(AccountReplyReader, MembersAreReadByNameFromTheReplysBytesOnly) {
    // The two flags give three outcomes: ok for a usable log-in, rejected for a refusal by the
    // service, and neither for a reply that could not be used.
    struct LoginRow {
        const char* reply;
        bool ok, rejected;
        const char* email;
        const char* expiresIn;
        const char* message;
    };
    const std::string tokens = R"("localId":"u1","idToken":"i","refreshToken":"r")";
    // The word "error" counts only as a member name: as part of an email or as the value of "kind"
    // it changes nothing. expiresIn yields the text 3600 from a string or a number, and is empty
    // when absent. An error without a message gets a stock text, and an empty refreshToken is
    // treated like a missing one.
    const LoginRow logins[] = {
        {R"({"email":"error@x.org",)" "\"expiresIn\":\"3600\"," R"("localId":"u1","idToken":"i","refreshToken":"r"})",
         true, false, "error@x.org", "3600", ""},
        {R"({"expiresIn": 3600, "localId":"u1","idToken":"i","refreshToken":"r"})", true, false, "", "3600", ""},
        {R"({"idToken":"i","localId":"u1","refreshToken":"r","email":"a@b.c","kind":"error"})", true, false, "a@b.c",
         "", ""},
        {R"({"error": {"code":400,"message":"INVALID_PASSWORD"}})", false, true, "", "", "INVALID_PASSWORD"},
        {R"({"error":{"code":400}})", false, true, "", "", "the log-in was refused"},
        {R"({"localId":"u1","idToken":"i","refreshToken":"")" "}", false, false, "", "", "the reply has no refreshToken"},
        {R"({"localId":"u1","idToken":"i","refr)", false, false, "", "", "the reply is not whole JSON"},
        {R"(["localId","idToken","refreshToken"])", false, false, "", "", "the reply is not a JSON object"},
        {"<html>refreshToken</html>", false, false, "", "", "the reply is not whole JSON"},
        {"", false, false, "", "", "the reply was empty"},
    };
    for (const LoginRow& row : logins) {
        ExactBytes bytes(row.reply);
        const AccountReply::Login login = AccountReply::ReadLogin(bytes.View());
        EXPECT_EQ(login.ok, row.ok) << row.reply;
        EXPECT_EQ(login.rejected, row.rejected) << row.reply;
        EXPECT_EQ(login.email, row.email) << row.reply;
        EXPECT_EQ(login.expiresIn, row.expiresIn) << row.reply;
        EXPECT_EQ(login.message, row.message) << row.reply;
        if (row.ok) {
            // Joins three fields into one comparison: "u1" + "i" + "r" gives "u1ir". A new ok row
            // must use the same three values.
            EXPECT_EQ(login.userId + login.idToken + login.refreshToken, "u1ir");
        }
    }

    using Kind = AccountReply::Credit::Kind;
    struct CreditRow {
        const char* reply;
        Kind kind;
        int32_t credits, used;
    };
    // Balances may be numbers or numeric strings with blanks around them. Values outside 32 bits
    // are clamped: 1e40 becomes 2147483647 and -99999999999 becomes -2147483648. "7x", 7.5 or a
    // missing member fails the whole reply, and an error member wins over a balance sent beside
    // it.
    const CreditRow credits[] = {
        {R"({"Credit":7,"Used":3})", Kind::kBalance, 7, 3},
        {R"({"Credit":"42","Used":" 0 "})", Kind::kBalance, 42, 0},
        {R"({"Credit":-12,"Used":1e40})", Kind::kBalance, -12, 2147483647},
        {R"({"Credit":1234567890123456789012,"Used":-99999999999})", Kind::kBalance, 2147483647, -2147483647 - 1},
        {R"({"Credit":7,"Used":3,"note":"no error here"})", Kind::kBalance, 7, 3},
        {R"({"message":"User is not Subscribed"})", Kind::kNotSubscribed, 0, 0},
        {R"({"error":"Unauthorized"})", Kind::kUnauthorized, 0, 0},
        {R"({"error":{"message":"Internal error"},"Credit":7,"Used":3})", Kind::kFailed, 0, 0},
        {R"({"message":"Internal error"})", Kind::kFailed, 0, 0},
        {R"({"Credit":"7x","Used":3})", Kind::kFailed, 0, 0},
        {R"({"Credit":7.5,"Used":3})", Kind::kFailed, 0, 0},
        {R"({"Credit":7})", Kind::kFailed, 0, 0},
        {R"({"Credit":7,"Used":3)", Kind::kFailed, 0, 0},
    };
    for (const CreditRow& row : credits) {
        ExactBytes bytes(row.reply);
        const AccountReply::Credit credit = AccountReply::ReadCredit(bytes.View());
        EXPECT_EQ(credit.kind, row.kind) << row.reply;
        // The zeros in rows of another kind are fillers and are not compared.
        if (row.kind == Kind::kBalance) {
            EXPECT_EQ(credit.credits, row.credits) << row.reply;
            EXPECT_EQ(credit.used, row.used) << row.reply;
        }
    }

    // The second value is the expected token, and an empty one also means the read must fail. A
    // numeric token is not accepted, and an error member overrides a token that is present.
    const std::pair<const char*, const char*> refreshes[] = {
        {R"({"token":"t2"})", "t2"},
        {R"({"token":""})", ""},
        {R"({"message":"Failed","token":7})", ""},
        {R"({"error":"Unauthorized","token":"t2"})", ""},
    };
    for (const auto& [reply, token] : refreshes) {
        ExactBytes bytes(reply);
        const AccountReply::Refresh refresh = AccountReply::ReadRefresh(bytes.View());
        // Derives the expected flag from the token: "t2" starts with a non-zero character, so ok
        // must be true, while "" starts with its terminator, so ok must be false.
        EXPECT_EQ(refresh.ok, token[0] != 0) << reply;
        EXPECT_EQ(refresh.token, token) << reply;
    }
}

TEST_F(AccountTest, ReplyHandlersFollowTheServicesShapes) {
    AccountLoader& loader = Loader();
    // Answers the view that the good log-in further down sets off; the refusals before it must
    // leave no such request pending.
    server.SetReply("GET", "/api/view-credit", Json("{\"Credit\":9,\"Used\":0}"));

    for (const char* refusal : {"{\"error\": {\"code\":400,\"message\":\"INVALID_PASSWORD\"}}",
                                "{\"error\":{\"code\":400}}"}) {
        ExactBytes bytes(refusal);
        loader.HandleLoginReply(bytes.Data(), bytes.Size());
        EXPECT_FALSE(account->IsLoggedIn()) << refusal;
        EXPECT_TRUE(account->HasLoginFailed()) << refusal;
        EXPECT_EQ(account->loginStatus, 1) << refusal;
        EXPECT_TRUE(loader.GetTemplate(AccountLoader::kCreditView).pending.empty()) << "no credit view after a refusal";
    }

    // Valid JSON but without a refresh token. This counts as an unusable reply, status 3, as
    // opposed to status 1 for a refusal.
    ExactBytes noRefresh("{\"localId\":\"u\",\"email\":\"a@b.c\",\"idToken\":\"" + idToken + "\"}");
    loader.HandleLoginReply(noRefresh.Data(), noRefresh.Size());
    EXPECT_FALSE(account->IsLoggedIn()) << "a reply without a refresh token is no log-in";
    EXPECT_EQ(account->loginStatus, 3);
    EXPECT_EQ(account->GetError(), "Sign-in failed: the reply has no refreshToken.");

    ExactBytes good(LoginReply());
    loader.HandleLoginReply(good.Data(), good.Size());
    EXPECT_TRUE(account->IsLoggedIn());
    EXPECT_EQ(AccountText(account->refreshToken), refreshToken);
    EXPECT_EQ(AccountText(account->idToken), idToken);
    // The handler was called directly, but the credit view it starts is a real request, so the 9
    // credits arrive only after the network settles.
    Settle();
    EXPECT_EQ(account->GetCredits(), 9);

    struct CreditRow {
        const char* reply;
        int32_t credits, used;
        bool subscribed;
        const char* error;
    };
    // The rows run in order on one account and depend on each other. The first sets 7 and 3; the
    // following replies without a balance set credits to 0 but leave used at 3. The last row shows
    // that a good reply restores the subscription and clears the error text.
    const CreditRow credits[] = {
        {"{\"Credit\":7,\"Used\":3}", 7, 3, true, ""},
        {"{\"message\":\"User is not Subscribed\"}", 0, 3, false, ""},
        {"{\"Balance\":7}", 0, 3, false, "Reading the credits failed: the reply holds no balance."},
        {"{\"Credit\":,\"Used\":}", 0, 3, false, "Reading the credits failed: the reply is not whole JSON."},
        {"{\"message\":\"Internal error\"}", 0, 3, false, "Reading the credits failed: the reply holds no balance."},
        {"{\"Credit\":4,\"Used\":3}", 4, 3, true, ""},
    };
    for (const CreditRow& row : credits) {
        // No request was sent, so the flag is raised by hand; otherwise the check that the handler
        // lowers it would pass without proving anything.
        account->busy = 1;
        ExactBytes bytes(row.reply);
        loader.HandleCreditReply(bytes.Data(), bytes.Size());
        EXPECT_EQ(account->GetCredits(), row.credits) << row.reply;
        EXPECT_EQ(account->GetUsedCredits(), row.used) << row.reply;
        EXPECT_EQ(account->IsSubscribed(), row.subscribed) << row.reply;
        EXPECT_EQ(account->GetError(), row.error) << row.reply;
        EXPECT_FALSE(account->IsBusy()) << row.reply;
    }
    EXPECT_NE(CapturedLog().find("the reply holds no balance"), std::string::npos);

    // An empty reply is passed as a null pointer with size 0, and the handler has to accept that
    // pair.
    loader.HandleSpendReply(nullptr, 0);
    EXPECT_FALSE(account->IsLoggedIn()) << "an empty spend reply logs out";
    EXPECT_TRUE(account->HasConnectionError());
}

namespace {

// What the author sees once a request has settled: signed in or not, the
// failure the Sign-in pane names, the balance, and no wait left.
struct Seen {
    bool loggedIn;
    int32_t loginStatus; // 0 none, 1 refused, 2 no connection, 3 unusable reply
    int32_t credits;
    const char* error; // a part of the error text; "" for none at all
};

// One table row: the reply to the request under test and the state expected once everything has
// settled. The name is added to failure messages through SCOPED_TRACE.
struct ServiceCase {
    const char* name;
    Reply reply;
    Seen seen;
};

} // namespace

// Adds a common check and a common start for the tables, so each test lists just replies and
// expected outcomes.
class AccountReplyTableTest : public AccountTest {
protected:
    // Settles first, so callers need not wait. Status 2 is the one value that must also show as a
    // connection error. An empty expected text means there must be no error text, not that the
    // text is ignored; a refused log-in, status 1, is such a case. The reply in the row is not
    // sent from here.
    void Expect(const ServiceCase& c) {
        SCOPED_TRACE(c.name);
        Settle();
        EXPECT_FALSE(account->IsBusy());
        EXPECT_EQ(account->IsLoggedIn(), c.seen.loggedIn);
        EXPECT_EQ(account->HasLoginFailed(), c.seen.loginStatus != 0);
        EXPECT_EQ(account->loginStatus, c.seen.loginStatus);
        EXPECT_EQ(account->HasConnectionError(), c.seen.loginStatus == 2);
        EXPECT_EQ(account->GetCredits(), c.seen.credits);
        if (c.seen.error[0]) {
            EXPECT_NE(account->GetError().find(c.seen.error), std::string::npos) << account->GetError();
        } else {
            EXPECT_EQ(account->GetError(), "");
        }
        // Staying logged in must mean both tokens are still held, even when the view or the spend
        // after the log-in failed.
        if (c.seen.loggedIn) {
            EXPECT_FALSE(AccountText(account->idToken).empty());
            EXPECT_FALSE(AccountText(account->refreshToken).empty());
        }
    }
    // Logs out first, so a row does not inherit the session of the row before it. The busy check
    // comes before any tick, so the flag must be raised inside Login itself.
    void StartLogIn(const Reply& login, const Reply& credit) {
        account->Logout();
        server.SetReply("POST", "/login", login);
        server.SetReply("GET", "/api/view-credit", credit);
        account->Login("a@b.c", password.c_str());
        EXPECT_TRUE(account->IsBusy());
    }
    // Keeps the text up to the refreshToken key, ending in "registered":true and a comma. The
    // server sends it as a complete body, so the transfer succeeds and only the JSON is broken.
    std::string Cut(const std::string& json) { return json.substr(0, json.find("\"refreshToken\"")); }
};

TEST_F(AccountReplyTableTest, LogIn) {
    const Reply credit = Json("{\"Credit\":5,\"Used\":1}");
    // Where the reply breaks decides the status. A cut transfer, a time-out or an empty 200 is 2,
    // no connection. Unreadable JSON or an error page is 3, and an empty 502 is also 3 because its
    // code can be named. Only a readable JSON refusal gives 1; the deeply nested 400 falls under
    // 3.
    const ServiceCase cases[] = {
        {"200 good", Json(LoginReply()), {true, 0, 5, ""}},
        {"200 cut in transfer", CutInTransfer(LoginReply()), {false, 2, 0, "no connection"}},
        {"200 cut before refreshToken", Json(Cut(LoginReply())), {false, 3, 0, "not whole JSON"}},
        {"200 nested 200 KB deep", Json("{\"localId\":" + std::string(test::kDeepLevels, '[')), {false, 3, 0, "not whole JSON"}},
        {"4xx error nested 200 KB deep", Json(test::DeepErrorReply(), 400), {false, 3, 0, "HTTP 400"}},
        {"4xx JSON error", Json("{\"error\":{\"code\":400,\"message\":\"INVALID_PASSWORD\"}}", 400), {false, 1, 0, ""}},
        {"5xx HTML page", Page(502), {false, 3, 0, "HTTP 502"}},
        {"5xx plain text", Page(503, "text/plain"), {false, 3, 0, "HTTP 503"}},
        {"empty body", Json(""), {false, 2, 0, "sent nothing"}},
        {"empty 5xx", Json("", 502), {false, 3, 0, "HTTP 502"}},
        {"time-out", NoAnswer(), {false, 2, 0, "no connection"}},
    };
    for (const ServiceCase& c : cases) {
        StartLogIn(c.reply, credit);
        Expect(c);
    }
    // Read by name: an email holding "error" is an email, and a number is a number.
    std::string reply = LoginReply();
    reply.replace(reply.find("a@b.c"), 5, "error@b.c");
    // Replaces six characters, the quotes included, so the member turns from a string into a
    // number.
    reply.replace(reply.find("\"3600\""), 6, "3600");
    StartLogIn(Json(reply), credit);
    Expect({"email holding error, expiresIn a number", Json(reply), {true, 0, 5, ""}});
    EXPECT_EQ(AccountText(account->email), "error@b.c");
    EXPECT_EQ(AccountText(account->expiresIn), "3600");
}

// A failed view leaves loginStatus at 0 and reports through the error text alone. The balance is 0
// in the failing rows, so the 7 from the first row must not carry over into the next.
TEST_F(AccountReplyTableTest, CreditViewAfterALogIn) {
    // The log-in succeeded, so the pane offers Sign Out whatever the view gives.
    const ServiceCase cases[] = {
        {"200 good", Json("{\"Credit\":7,\"Used\":3}"), {true, 0, 7, ""}},
        {"200 cut in transfer", CutInTransfer("{\"Credit\":7,\"Used\":3}"), {true, 0, 0, "no connection"}},
        {"200 cut short", Json("{\"Credit\":7,"), {true, 0, 0, "not whole JSON"}},
        {"200 error reply", Json("{\"message\":\"Internal error\"}"), {true, 0, 0, "no balance"}},
        {"4xx JSON error", Json("{\"error\":\"Forbidden\"}", 403), {true, 0, 0, "HTTP 403 (Forbidden)"}},
        {"5xx HTML page", Page(500), {true, 0, 0, "HTTP 500"}},
        {"empty body", Json(""), {true, 0, 0, "sent nothing"}},
        {"empty 5xx", Json("", 502), {true, 0, 0, "HTTP 502"}},
        {"time-out", NoAnswer(), {true, 0, 0, "no connection"}},
    };
    for (const ServiceCase& c : cases) {
        StartLogIn(Json(LoginReply()), c.reply);
        Expect(c);
    }
}

TEST_F(AccountReplyTableTest, RefreshAfterAnUnauthorisedView) {
    // Kept in the member rather than a local, so TearDown also checks the log for the refreshed
    // token.
    newToken = RandomSecret("new-");
    const ServiceCase cases[] = {
        {"200 good", Json("{\"token\":\"" + newToken + "\"}"), {true, 0, 0, ""}},
        {"200 cut in transfer", CutInTransfer("{\"token\":\"" + newToken + "\"}"), {false, 2, 0, "no connection"}},
        {"200 without a token", Json("{\"message\":\"Failed\"}"), {false, 3, 0, "no token"}},
        {"4xx JSON error", Json("{\"error\":\"Unauthorized\"}", 401), {false, 3, 0, "HTTP 401 (Unauthorized)"}},
        {"5xx HTML page", Page(502), {false, 3, 0, "HTTP 502"}},
        {"empty body", Json(""), {false, 2, 0, "sent nothing"}},
        {"time-out", NoAnswer(), {false, 2, 0, "no connection"}},
    };
    for (const ServiceCase& c : cases) {
        server.SetReply("POST", "/refresh", c.reply);
        // The view answers Unauthorized in each row, and that is what triggers the refresh. A good
        // refresh keeps the session with 0 credits, while a failed one ends it with status 2 or 3.
        StartLogIn(Json(LoginReply()), Json("{\"error\":\"Unauthorized\"}"));
        Expect(c);
    }
    // Exactly one refresh per row, seven in all. As the view would still answer Unauthorized after
    // a good refresh, this also shows that no refresh loop starts.
    EXPECT_EQ(CountPath("/refresh"), std::size(cases));
}

TEST_F(AccountReplyTableTest, SpendAfterALogIn) {
    // An error the service states, in JSON or by status code, keeps the session and the 5 credits.
    // When the outcome is unknown, through a cut transfer, an empty body or a time-out, the
    // account is logged out and shows 0.
    const ServiceCase cases[] = {
        {"200 good", Json("{\"Credit\":4,\"Used\":2}"), {true, 0, 4, ""}},
        {"200 cut in transfer", CutInTransfer("{\"Credit\":4,\"Used\":2}"), {false, 2, 0, "no connection"}},
        {"200 error reply", Json("{\"error\":\"insufficient credit\"}"), {true, 0, 5, "insufficient credit"}},
        {"4xx JSON error", Json("{\"error\":{\"message\":\"Bad request\"}}", 400), {true, 0, 5, "HTTP 400"}},
        {"5xx HTML page", Page(500), {true, 0, 5, "HTTP 500"}},
        {"empty body", Json(""), {false, 2, 0, "sent nothing"}},
        {"time-out", NoAnswer(), {false, 2, 0, "no connection"}},
    };
    for (const ServiceCase& c : cases) {
        StartLogIn(Json(LoginReply()), Json("{\"Credit\":5,\"Used\":1}"));
        // Lets the view deliver its 5 credits before the spend, so a late view cannot overwrite
        // the balance the row checks.
        Settle();
        server.SetReply("POST", "/api/spent-credit", c.reply);
        // A negative result means that no request was sent, and the row would then test nothing.
        ASSERT_GE(account->SpendCredits(1), 0);
        Expect(c);
    }
}

TEST_F(AccountTest, RestoredAccountRebuildsTheTemplatesAndAHalfRecordIsLoggedOut) {
    server.SetReply("GET", "/api/view-credit", Json("{\"Credit\":4,\"Used\":2}"));
    AccountInfo info;
    info.loggedIn = 1;
    info.userId = StringObject::Create(0, "me");
    info.idToken = StringObject::CreateFromString(0, idToken);
    info.refreshToken = StringObject::CreateFromString(0, refreshToken);
    info.credits = 10;
    // Restores a session without a log-in request. The single request counted below is the view,
    // and its header and query show that they were built from the restored record. The stored 10
    // credits give way to the 4 from the service.
    account->SetAccountInfo(info);
    EXPECT_TRUE(account->IsLoggedIn());
    account->RequestCredit();
    Settle();
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].Header("Authorization"), "Bearer " + idToken);
    EXPECT_EQ(server.Requests()[0].target, "/api/view-credit?userId=me");
    EXPECT_EQ(account->GetCredits(), 4);

    for (bool dropId : {true, false}) {
        // Each pass starts from a fresh copy of the full record, so just one token is missing at a
        // time.
        AccountInfo half = info;
        (dropId ? half.idToken : half.refreshToken) = StringObject::Create(0, "");
        account->SetAccountInfo(half);
        EXPECT_FALSE(account->IsLoggedIn()) << (dropId ? "no id token" : "no refresh token");
    }
}

TEST_F(AccountTest, LogInViewSpendAndRefreshEndToEnd) {
    LogIn();
    const auto requests = server.Requests();
    // Stops the test before the indexing below could run past the end.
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
    // The same user id goes unencoded into the JSON body, while the query above carried it as
    // user+1%2fx.
    EXPECT_EQ(server.Requests().back().body, "{\"userId\":\"user 1/x\",\"credit\":1}");
    // The spend reply carries the new balance itself, 5 and 1 becoming 4 and 2; the spend is still
    // the last request, so no view followed it.
    EXPECT_EQ(account->GetCredits(), 4);
    EXPECT_EQ(account->GetUsedCredits(), 2);

    newToken = RandomSecret("new-");
    server.SetReply("GET", "/api/view-credit", Json("{\"error\":\"Unauthorized\"}"));
    server.SetReply("POST", "/refresh", Json("{\"token\":\"" + newToken + "\"}"));
    account->RequestCredit();
    // Waits for the stored token as well as the request, since the server can record the refresh
    // before the client has handled its reply.
    ASSERT_TRUE(TickUntil([&] { return CountPath("/refresh") == 1 && AccountText(account->idToken) == newToken; }))
        << CapturedLog();
    Settle();
    const auto refresh = server.Requests().back();
    EXPECT_EQ(refresh.path, "/refresh");
    EXPECT_EQ(refresh.Header("refreshToken"), refreshToken);
    EXPECT_EQ(refresh.body, "{\"refreshToken\":\"" + refreshToken + "\"}");
    EXPECT_EQ(AccountText(account->idToken), newToken);
    EXPECT_EQ(account->GetCredits(), 4) << "an unauthorised view leaves the balance";

    // Spending again shows that requests built after the refresh carry the new token, not the one
    // from the log-in.
    EXPECT_GE(account->SpendCredits(1), 0);
    Settle();
    EXPECT_EQ(server.Requests().back().path, "/api/spent-credit");
    EXPECT_EQ(server.Requests().back().Header("Authorization"), "Bearer " + newToken);
}

TEST_F(AccountTest, APasswordWithQuotesAndControlsStaysOneJsonValue) {
    server.SetReply("POST", "/login", Json("{\"error\": {\"code\":400}}"));
    // Adds a quote, a backslash, a tab, a two-byte UTF-8 character and text shaped like another
    // member. Without escaping, the quote would end the value and "admin" would become a third
    // member; the count of 2 below rules that out.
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
    // Compares by the parsed length rather than up to a terminator, so the whole value has to
    // match.
    EXPECT_EQ(std::string(document["password"].GetString(), document["password"].GetStringLength()), tricky);
    EXPECT_EQ(account->loginStatus, 1);
}

TEST_F(AccountTest, RequestBodiesAreZeroedBeforeTheyAreFreed) {
    // The hook is a lambda without captures, so it reaches the local vector through this static
    // pointer. The hook must be removed before the vector goes out of scope.
    static std::vector<std::string>* seen = nullptr;
    std::vector<std::string> bodies;
    seen = &bodies;
    NetworkRequestJob::SetFreeHook([](const NetworkRequest& request) {
        // Copies the body as it stands at the moment the request is freed, which is the state
        // under test.
        if (request.body.IsValid()) seen->push_back(request.body->Str());
    });
    LogIn();
    Settle();
    NetworkRequestJob::SetFreeHook(nullptr);
    // Without this the loop could pass over an empty list and prove nothing.
    ASSERT_FALSE(bodies.empty());
    for (const std::string& body : bodies) {
        // A result of npos means that no byte differs from zero, so the body was overwritten in
        // place up to its full length.
        EXPECT_EQ(body.find_first_not_of('\0'), std::string::npos) << "a body was freed with its text";
        EXPECT_EQ(body.find(password), std::string::npos);
    }
}

TEST_F(AccountTest, NoAnswerToALoginIsAConnectionError) {
    // The request completes with status 200 but no bytes, and the account treats that like a lost
    // connection, not like a refusal.
    server.SetReply("POST", "/login", Json(""));
    account->Login("a@b.c", password.c_str());
    EXPECT_TRUE(account->IsBusy());
    ASSERT_TRUE(TickUntil([&] { return !account->IsBusy(); }));
    EXPECT_TRUE(account->HasConnectionError());
    EXPECT_FALSE(account->IsLoggedIn());
}

namespace {

// Keeps the loopback server and the rest of the fixture but leaves the addresses unset, so the
// server's request count can show that nothing was sent.
class AccountWithoutAddressTest : public AccountTest {
protected:
    void ConfigureSettings(OnlineServiceSettings&) override {} // a default record: nothing set up
};

} // namespace

TEST_F(AccountWithoutAddressTest, LoginAndSpendSendNothing) {
    // Login fails within the call: the account is not busy and already has status 2 before the
    // first tick.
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

// The addresses are configured here, so it is the missing session, not a missing address, that
// makes the spend return -1 and add no request.
TEST_F(AccountTest, SpendBeforeAnyLoginSendsNothing) {
    EXPECT_EQ(account->SpendCredits(1), -1);
    EXPECT_EQ(network->GetJob()->GetAddedCount(), 0);
}

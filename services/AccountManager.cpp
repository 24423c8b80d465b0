/*
 * Signs a user in to an account service over HTTP, keeps the tokens and credit balance, and turns
 * JSON replies into account state. The manager asks; the loader sends the request and records its
 * id as pending. When a completion event brings that id back, the loader reads the reply and calls
 * one of the manager's On... methods. The credit and refresh templates hold copies of the tokens,
 * so SetupRequests has to follow a token change before the next send. A log-in raises `busy`,
 * which a balance, a renewed token, a failure or a log-out lowers.
 */
#include "services/AccountManager.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/core/AppRoot.h"
#include "engine/core/Log.h"
#include "services/ChatReplyText.h"
#include "services/NetworkManager.h"
#include "services/OnlineServiceSettings.h"

namespace PL {

std::string AccountText(const Handle<StringObject>& text) { return text.IsValid() ? text->Str() : std::string(); }

// ---- reply readers -------------------------------------------------------------

namespace {

using JsonValue = rapidjson::Value;

// Null means the name is absent; a member whose value is JSON null still gives a pointer. The
// pointer is good while the document it came from lives.
const JsonValue* Member(const JsonValue& object, const char* name) {
    const auto found = object.FindMember(name);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

// A non-empty text member.
bool ReadText(const JsonValue& object, const char* name, std::string& out) {
    const JsonValue* value = Member(object, name);
    // `out` is written on success alone, so a caller's earlier value survives a member that is
    // missing, empty or not a text.
    if (!value || !value->IsString() || value->GetStringLength() == 0) return false;
    out.assign(value->GetString(), value->GetStringLength());
    return true;
}

// The service's words, cut to a line's length at a character boundary.
std::string Words(const char* text, size_t size) {
    constexpr size_t kMost = 160;
    if (size <= kMost) return std::string(text, size);
    // The mask finds UTF-8 continuation bytes (10xxxxxx). If a two-byte character starts at byte
    // 159, byte 160 is its second half: the cut steps back to 159 and the character is left out
    // whole.
    size_t cut = kMost;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text, cut) + "...";
}

// Whether the object holds an "error" member; its words (a text, or the
// text of its "message") go to `text`, empty when it has none.
bool ReadError(const JsonValue& object, std::string& text) {
    // Presence decides the result: an error holding null or a number still returns true, with
    // empty text, and the readers below then put in words of their own.
    const JsonValue* error = Member(object, "error");
    if (!error) return false;
    text.clear();
    if (error->IsString()) {
        text = Words(error->GetString(), error->GetStringLength());
    } else if (error->IsObject()) {
        const JsonValue* message = Member(*error, "message");
        if (message && message->IsString()) text = Words(message->GetString(), message->GetStringLength());
    }
    return true;
}

// A whole number, or the text of one (blanks around it allowed), clamped to
// 32 bits.
bool ReadCount(const JsonValue& object, const char* name, int32_t& out) {
    const JsonValue* value = Member(object, name);
    if (!value) return false;
    long long number = 0;
    if (value->IsInt64()) {
        number = value->GetInt64();
    } else if (value->IsUint64()) {
        number = LLONG_MAX;
    } else if (value->IsDouble()) {
        // Whole doubles pass and fractions don't: 12.0 gives 12, 12.5 is refused. The 9.2e18
        // bounds lie just inside the range of long long, since casting a double from outside it is
        // undefined.
        const double d = value->GetDouble();
        if (!std::isfinite(d) || d != std::trunc(d)) return false;
        number = d >= 9.2e18 ? LLONG_MAX : d <= -9.2e18 ? LLONG_MIN : static_cast<long long>(d);
    } else if (value->IsString()) {
        const std::string text(value->GetString(), value->GetStringLength());
        size_t i = text.find_first_not_of(" \t");
        if (i == std::string::npos) return false;
        const bool negative = text[i] == '-';
        if (text[i] == '-' || text[i] == '+') ++i;
        const size_t digits = i;
        // Past INT_MAX further digits are walked over but not added, so a long text can't
        // overflow. "3000000000123" stops growing at 3000000000, and the clamp gives 2147483647.
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            if (number <= INT_MAX) number = number * 10 + (text[i] - '0');
        // At least one digit is needed and nothing but blanks may follow: " -7 " gives -7, while
        // "-" and "7x" are refused.
        if (i == digits || text.find_first_not_of(" \t", i) != std::string::npos) return false;
        if (negative) number = -number;
    } else {
        return false;
    }
    out = static_cast<int32_t>(std::clamp<long long>(number, INT_MIN, INT_MAX));
    return true;
}

// Whether any text member of the object holds the words.
bool AnyTextHolds(const JsonValue& object, std::string_view words) {
    for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member) {
        if (!member->value.IsString()) continue;
        const std::string_view text(member->value.GetString(), member->value.GetStringLength());
        if (text.find(words) != std::string_view::npos) return true;
    }
    return false;
}

} // namespace

namespace AccountReply {

// Sets `ok` at the very end, once the user id and both tokens have been read as non-empty text.
// `rejected` marks the service's own refusal, apart from a reply that can't be used;
// HandleLoginReply turns the two into status 1 and 3.
Login ReadLogin(std::string_view reply) {
    Login login;
    rapidjson::Document document;
    if (!ParseReplyObject(reply, document, login.message)) return login;
    std::string words;
    if (ReadError(document, words)) {
        login.rejected = true;
        login.message = words.empty() ? "the log-in was refused" : words;
        return login;
    }
    for (const auto& [name, field] : {std::pair<const char*, std::string*>{"localId", &login.userId},
                                      {"idToken", &login.idToken},
                                      {"refreshToken", &login.refreshToken}}) {
        if (!ReadText(document, name, *field)) {
            login.message = std::string("the reply has no ") + name;
            return login;
        }
    }
    ReadText(document, "email", login.email);
    // Kept as text whatever JSON type it comes in: "3600", 3600 and 3600.0 all give "3600".
    // Neither a missing expiry nor a missing email fails the log-in.
    if (const JsonValue* expires = Member(document, "expiresIn")) {
        if (expires->IsString())
            login.expiresIn.assign(expires->GetString(), expires->GetStringLength());
        else if (expires->IsInt64())
            login.expiresIn = std::to_string(expires->GetInt64());
        else if (expires->IsUint64())
            login.expiresIn = std::to_string(expires->GetUint64());
        else if (expires->IsDouble())
            login.expiresIn = std::to_string(static_cast<long long>(std::clamp(expires->GetDouble(), -9.2e18, 9.2e18)));
    }
    login.ok = true;
    return login;
}

Credit ReadCredit(std::string_view reply) {
    Credit credit;
    rapidjson::Document document;
    if (!ParseReplyObject(reply, document, credit.message)) return credit;
    // Tested before the error member, because these words may be the text of "error" itself. The
    // other way round, an account without a subscription would be reported as a failed request.
    if (AnyTextHolds(document, "User is not Subscribed")) {
        credit.kind = Credit::kNotSubscribed;
        return credit;
    }
    std::string words;
    if (ReadError(document, words)) {
        credit.kind = words.find("Unauthorized") != std::string::npos ? Credit::kUnauthorized : Credit::kFailed;
        credit.message = words.empty() ? "the service reported an error" : words;
        return credit;
    }
    // Both numbers are needed before the reply counts as a balance; one alone gets the message
    // below.
    if (!ReadCount(document, "Credit", credit.credits) || !ReadCount(document, "Used", credit.used)) {
        credit.message = "the reply holds no balance";
        return credit;
    }
    credit.kind = Credit::kBalance;
    return credit;
}

Refresh ReadRefresh(std::string_view reply) {
    Refresh refresh;
    rapidjson::Document document;
    if (!ParseReplyObject(reply, document, refresh.message)) return refresh;
    std::string words;
    if (ReadError(document, words)) {
        refresh.message = words.empty() ? "the service reported an error" : words;
        return refresh;
    }
    if (!ReadText(document, "token", refresh.token)) {
        refresh.message = "the reply has no token";
        return refresh;
    }
    refresh.ok = true;
    return refresh;
}

} // namespace AccountReply

namespace {

// Compact JSON through RapidJSON's writer, so a quote or backslash in a value
// stays inside its string. The buffer is wiped: it may hold a password.
class JsonBody {
public:
    JsonBody() : writer(buffer) { writer.StartObject(); }
    // explicit_bzero rather than memset, which may be optimized away when the memory is freed
    // right after.
    ~JsonBody() { explicit_bzero(const_cast<char*>(buffer.GetString()), buffer.GetSize()); }
    void String(const char* key, const std::string& value) {
        writer.Key(key);
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    }
    void Int(const char* key, int32_t value) {
        writer.Key(key);
        writer.Int(value);
    }
    Handle<StringObject> Finish(int32_t pool) {
        writer.EndObject();
        Handle<StringObject> text = StringObject::Create(pool, "");
        text->SetRange(buffer.GetString(), 0, buffer.GetSize());
        return text;
    }

private:
    // Must stay declared before the writer: members are built in this order, and the writer is
    // constructed on the buffer and writes into it.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer;
};

std::string_view View(const uint8_t* data, size_t size) {
    return data ? std::string_view(reinterpret_cast<const char*>(data), size) : std::string_view();
}

// Looked up anew for each use; the handle is invalid when the pool has no root, so callers test
// it.
Handle<NetworkManager> NetworkOf(int32_t pool) {
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() ? root->networkManager : Handle<NetworkManager>();
}

} // namespace

// ---- the loader ----------------------------------------------------------------

void AccountLoader::Init() {
    // The log-in template alone is filled here, as it needs no token. The other three wait for
    // SetupRequests.
    for (AccountRequestTemplate& t : templates)
        t = AccountRequestTemplate();
    // Headers are a flat list in which names and values alternate.
    templates[kLogin].headers = {StringObject::Create(GetPool(), "Content-Type"),
                                 StringObject::Create(GetPool(), "application/json")};
    const std::string& login = GetOnlineServiceSettings().accountLoginUrl;
    if (!login.empty()) templates[kLogin].url = StringObject::CreateFromString(GetPool(), login);
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (root.IsValid() && root->eventManager.IsValid()) {
        root->eventManager->AddReceiver(Handle<EventManager::EventReceiver>(this));
        registered = true;
    }
}

// Reached from both the manager's Shutdown and the loader's own. `registered` is set only when a
// receiver was added and is cleared first, so a second call does nothing.
void AccountLoader::Detach() {
    if (!registered) return;
    registered = false;
    if (!HasAppRoot(GetPool())) return;
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (root->eventManager.IsValid()) root->eventManager->RemoveReceiver(Handle<EventManager::EventReceiver>(this));
}

void AccountLoader::Shutdown() { Detach(); }

int64_t AccountLoader::GetEventType() const { return EventTypeOf(NetworkRequestCompletedEvent::kType); }

void AccountLoader::OnEvent(const Handle<Event>& event) {
    if (!event.IsValid() || event->GetType() != GetEventType()) return;
    HandleEvent(static_cast<NetworkRequestCompletedEvent*>(event.Get())->requestId);
}

// Looks for the id among the pending ones of all four kinds; an id found in none isn't this
// loader's and is passed over. A match is handled by its kind, then finished.
void AccountLoader::HandleEvent(int32_t requestId) {
    Handle<NetworkManager> network = NetworkOf(GetPool());
    for (int kind = kLogin; kind <= kRefresh; ++kind) {
        std::vector<int32_t>& pending = templates[kind].pending;
        if (std::find(pending.begin(), pending.end(), requestId) == pending.end()) continue;
        Outcome outcome;
        // With no network manager the status stays 0, which NoAnswer takes for a transfer that
        // brought nothing, so the manager still hears of a failure.
        outcome.status = 0;
        if (network.IsValid()) {
            const uint8_t* data = network->GetResponseData(requestId);
            outcome.body = View(data, data ? network->GetResponseSize(requestId) : 0);
            outcome.status = network->GetResponseCode(requestId);
            outcome.transferError = network->GetTransferError(requestId);
        }
        switch (kind) {
        case kLogin:
            HandleLoginReply(outcome);
            break;
        case kCreditView:
            HandleCreditReply(outcome);
            break;
        case kSpend:
            HandleSpendReply(outcome);
            break;
        default:
            HandleRefreshReply(outcome);
            break;
        }
        // Must come after the handler: the outcome's body is a view of the network's response
        // bytes, and Finish frees the request that holds them.
        Finish(static_cast<Kind>(kind), requestId);
    }
}

void AccountLoader::Finish(Kind kind, int32_t id) {
    std::vector<int32_t>& pending = templates[kind].pending;
    pending.erase(std::remove(pending.begin(), pending.end(), id), pending.end());
    Handle<NetworkManager> network = NetworkOf(GetPool());
    if (network.IsValid()) network->FreeRequest(id);
    templates[kind].handled.push_back(id);
}

// Rebuilds the three templates that depend on the account, leaving the log-in's as Init made it.
// An address left empty in the settings gives its template no URL here, and Send refuses a
// template without one.
void AccountLoader::SetupRequests() {
    if (!manager) return;
    const int32_t pool = GetPool();
    const OnlineServiceSettings& settings = GetOnlineServiceSettings();
    const std::string bearer = "Bearer " + AccountText(manager->idToken);
    for (Kind kind : {kCreditView, kSpend, kRefresh})
        templates[kind].Clear();
    if (!settings.accountApiBase.empty()) {
        // The user id is encoded because it sits in a query string, where an "&" inside it would
        // begin another parameter.
        templates[kCreditView].url = StringObject::CreateFromString(
            pool, settings.accountApiBase + "/view-credit?userId=" + FormEncodeText(AccountText(manager->userId)));
        templates[kSpend].url = StringObject::CreateFromString(pool, settings.accountApiBase + "/spent-credit");
    }
    if (!settings.accountRefreshUrl.empty())
        templates[kRefresh].url = StringObject::CreateFromString(pool, settings.accountRefreshUrl);
    for (Kind kind : {kCreditView, kSpend}) {
        templates[kind].headers = {
            StringObject::Create(pool, "Content-Type"), StringObject::Create(pool, "application/json"),
            StringObject::Create(pool, "Authorization"), StringObject::CreateFromString(pool, bearer)};
    }
    // The refresh token goes out both in this header and in the body RefreshToken builds. No
    // Authorization header is set, so the renewal doesn't lean on the id token it replaces.
    templates[kRefresh].headers = {StringObject::Create(pool, "Content-Type"),
                                   StringObject::Create(pool, "application/json"),
                                   StringObject::Create(pool, "refreshToken"),
                                   StringObject::CreateFromString(pool, AccountText(manager->refreshToken))};
}

int32_t AccountLoader::Send(Kind kind, const Handle<StringObject>& body) {
    static const char* const kNames[] = {"log-in", "credit view", "credit spend", "token refresh"};
    Handle<NetworkManager> network = NetworkOf(GetPool());
    // A negative result means no request went out and no reply will come, so a caller that raised
    // `busy` has to lower it itself.
    if (!network.IsValid()) return -1;
    const AccountRequestTemplate& t = templates[kind];
    if (!t.url.IsValid() || t.url->Str().empty()) {
        PL_LOG("Account: account service address not set; no %s request is sent", kNames[kind]);
        return -1;
    }
    const int32_t id = network->SendRequest(t.url, t.headers, body);
    // HandleEvent knows a reply as its own by this entry; a failed send leaves none.
    if (id >= 0) templates[kind].pending.push_back(id);
    return id;
}

int32_t AccountLoader::Login(const char* email, const char* password) {
    JsonBody body;
    body.String("email", email ? email : "");
    body.String("password", password ? password : "");
    return Send(kLogin, body.Finish(GetPool()));
}

int32_t AccountLoader::RequestCredit() { return Send(kCreditView, Handle<StringObject>()); }

int32_t AccountLoader::SpendCredit(int32_t count) {
    if (!manager) return -1;
    JsonBody body;
    body.String("userId", AccountText(manager->userId));
    body.Int("credit", count);
    return Send(kSpend, body.Finish(GetPool()));
}

int32_t AccountLoader::RefreshToken() {
    if (!manager) return -1;
    JsonBody body;
    body.String("refreshToken", AccountText(manager->refreshToken));
    return Send(kRefresh, body.Finish(GetPool()));
}

// True once the reply has been dealt with, whether the log-in succeeded or not. Finish adds the id
// after the handler has run, so the manager's fields are already up to date by then.
bool AccountLoader::IsLoginHandled(int32_t id) const {
    const std::vector<int32_t>& handled = templates[kLogin].handled;
    return std::find(handled.begin(), handled.end(), id) != handled.end();
}

namespace {

bool IsSuccess(long status) { return status >= 200 && status < 300; }

// A transfer that brought no answer: nothing came, or it broke off.
bool NoAnswer(const AccountLoader::Outcome& outcome) {
    // An empty body counts as no answer only with a success status: an empty 500 reply is still an
    // answer, told by its status.
    return outcome.transferError != 0 || outcome.status == 0 || (IsSuccess(outcome.status) && outcome.body.empty());
}

} // namespace

// Builds the failure text, testing in the order transfer, status, body. A 503 without readable
// words gives "Sign-in failed: the account service answered HTTP 503."; a reply with nothing wrong
// at this level gives an empty string.
std::string AccountLoader::Undelivered(const Outcome& outcome, const char* what) const {
    if (outcome.transferError != 0 || outcome.status == 0) {
        Handle<NetworkManager> network = NetworkOf(GetPool());
        const std::string words = outcome.transferError == 0 ? "no answer"
                                  : network.IsValid()         ? network->DescribeTransferError(outcome.transferError)
                                                              : "transfer failed";
        return std::string(what) + " failed: no connection to the account service (" + words + ").";
    }
    if (!IsSuccess(outcome.status)) {
        const std::string words = ReplyErrorText(outcome.body);
        return std::string(what) + " failed: the account service answered HTTP " + std::to_string(outcome.status) +
               (words.empty() ? "" : " (" + words + ")") + ".";
    }
    if (outcome.body.empty()) return std::string(what) + " failed: the account service sent nothing.";
    return std::string();
}

// Sorts failures into three statuses: 1 for a refusal, 2 for no answer, 3 for a reply that can't
// be used. A 400 with error words gives 1, a 400 without them 3, and a 500 gives 3 either way.
void AccountLoader::HandleLoginReply(const Outcome& outcome) {
    if (!manager) return;
    static const char* const kWhat = "Sign-in";
    if (NoAnswer(outcome)) {
        manager->OnLoginFailed(2, Undelivered(outcome, kWhat));
        return;
    }
    if (!IsSuccess(outcome.status)) {
        // The service's own error for a client status is a refusal; anything else is its fault.
        const bool refused = outcome.status >= 400 && outcome.status < 500 &&
                             !ReplyErrorText(outcome.body).empty();
        manager->OnLoginFailed(refused ? 1 : 3, Undelivered(outcome, kWhat));
        return;
    }
    const AccountReply::Login reply = AccountReply::ReadLogin(outcome.body);
    if (!reply.ok) {
        manager->OnLoginFailed(reply.rejected ? 1 : 3, std::string(kWhat) + " failed: " + reply.message + ".");
        return;
    }
    // The order matters: the manager stores the new tokens, SetupRequests copies them into the
    // templates, and the credit request goes out with them. Asking sooner would send the previous
    // user id and token.
    manager->OnLoginReply(reply);
    SetupRequests();
    // The balance ends the log-in's wait; without a request there is none to wait for.
    if (RequestCredit() < 0) manager->OnCreditFailed("Reading the credits failed: the request could not be sent.");
}

void AccountLoader::HandleCreditReply(const Outcome& outcome) {
    if (!manager) return;
    static const char* const kWhat = "Reading the credits";
    bool unauthorized = false;
    std::string failure;
    if (NoAnswer(outcome) || !IsSuccess(outcome.status)) {
        failure = Undelivered(outcome, kWhat);
        // Status 401 or the word in the error text both ask for a renewal here; a success reply
        // can ask for one too, through kUnauthorized below.
        unauthorized = outcome.status == 401 ||
                       ReplyErrorText(outcome.body).find("Unauthorized") != std::string::npos;
    } else {
        const AccountReply::Credit reply = AccountReply::ReadCredit(outcome.body);
        if (reply.kind == AccountReply::Credit::kBalance || reply.kind == AccountReply::Credit::kNotSubscribed) {
            manager->OnCreditReply(reply);
            return;
        }
        unauthorized = reply.kind == AccountReply::Credit::kUnauthorized;
        failure = std::string(kWhat) + " failed: " + reply.message + ".";
    }
    // An expired id token is renewed; the renewal's reply ends the wait.
    if (unauthorized && RefreshToken() >= 0) return;
    // Also reached when a renewal was called for but couldn't be sent, so `busy` is lowered and
    // the first failure is the one shown.
    manager->OnCreditFailed(failure);
}

void AccountLoader::HandleSpendReply(const Outcome& outcome) {
    if (!manager) return;
    static const char* const kWhat = "Spending credits";
    if (NoAnswer(outcome)) {
        // No answer to a spend logs the user out, as OnLoginFailed begins with Logout. The
        // failures below go to OnCreditFailed, which keeps the sign-in and the last balance.
        manager->OnLoginFailed(2, Undelivered(outcome, kWhat));
        return;
    }
    if (!IsSuccess(outcome.status)) {
        manager->OnCreditFailed(Undelivered(outcome, kWhat));
        return;
    }
    const AccountReply::Credit reply = AccountReply::ReadCredit(outcome.body);
    if (reply.kind == AccountReply::Credit::kBalance || reply.kind == AccountReply::Credit::kNotSubscribed)
        manager->OnCreditReply(reply);
    else
        manager->OnCreditFailed(std::string(kWhat) + " failed: " + reply.message + ".");
}

void AccountLoader::HandleRefreshReply(const Outcome& outcome) {
    if (!manager) return;
    static const char* const kWhat = "Renewing the sign-in";
    if (NoAnswer(outcome)) {
        manager->OnRefreshFailed(2, Undelivered(outcome, kWhat));
        return;
    }
    if (!IsSuccess(outcome.status)) {
        manager->OnRefreshFailed(3, Undelivered(outcome, kWhat));
        return;
    }
    const AccountReply::Refresh reply = AccountReply::ReadRefresh(outcome.body);
    if (!reply.ok) {
        manager->OnRefreshFailed(3, std::string(kWhat) + " failed: " + reply.message + ".");
        return;
    }
    // The token is stored first, since SetupRequests builds the bearer header from the manager's
    // copy.
    manager->OnRefreshReply(reply.token);
    SetupRequests();
}

// These overloads take bare bytes and treat them as a 200 reply with no transfer error. Null or
// empty data therefore counts as no answer and, for a log-in, ends with status 2.
void AccountLoader::HandleLoginReply(const uint8_t* data, size_t size) {
    HandleLoginReply(Outcome{View(data, size), 200, 0});
}
void AccountLoader::HandleCreditReply(const uint8_t* data, size_t size) {
    HandleCreditReply(Outcome{View(data, size), 200, 0});
}
void AccountLoader::HandleSpendReply(const uint8_t* data, size_t size) {
    HandleSpendReply(Outcome{View(data, size), 200, 0});
}
void AccountLoader::HandleRefreshReply(const uint8_t* data, size_t size) {
    HandleRefreshReply(Outcome{View(data, size), 200, 0});
}

// ---- the manager ---------------------------------------------------------------

void AccountManager::Init() {
    loader = NewObject<AccountLoader>(GetPool());
    loader->manager = this;
    // Gives the starting state: valid, empty text objects and cleared flags.
    Logout();
}

void AccountManager::Shutdown() {
    if (loader.IsValid()) {
        // The loader holds a plain pointer back to the manager. Clearing it makes the reply
        // handlers return early, should a completion still arrive after this.
        loader->manager = nullptr;
        loader->Detach();
    }
}

void AccountManager::SetText(Handle<StringObject>& field, const std::string& text) {
    // Puts a new object in the field instead of changing the old one, so an AccountInfo handed out
    // earlier keeps the text it had.
    field = StringObject::CreateFromString(GetPool(), text);
}

int32_t AccountManager::Login(const char* email, const char* password) {
    busy = 1;
    loginFailed = 0;
    error.clear();
    // The returned id is the one IsLoginHandled takes; `busy` is already up by the time the
    // request goes out.
    const int32_t id = loader.IsValid() ? loader->Login(email, password) : -1;
    if (id < 0) {
        // Nothing went out: the log-in pane must not wait for a reply.
        busy = 0;
        loginFailed = 1;
        loginStatus = 2;
        error = "Sign-in failed: the request could not be sent.";
    }
    return id;
}

// Also clears the failure fields, so OnLoginFailed has to call it before setting its own.
// `subscribed` goes back to 1 and stays so until a reply says otherwise.
void AccountManager::Logout() {
    for (Handle<StringObject>* field : {&email, &userId, &idToken, &expiresIn, &refreshToken})
        SetText(*field, "");
    loggedIn = 0;
    credits = 0;
    usedCredits = 0;
    busy = 0;
    loginFailed = 0;
    subscribed = 1;
    loginStatus = 0;
    error.clear();
}

void AccountManager::RequestCredit() {
    if (loggedIn && loader.IsValid()) loader->RequestCredit();
}

void AccountManager::RefreshToken() {
    if (loggedIn && loader.IsValid()) loader->RefreshToken();
}

// The balance isn't lowered here; the numbers in the reply replace it.
int32_t AccountManager::SpendCredits(int32_t count) { return loader.IsValid() ? loader->SpendCredit(count) : -1; }

// The text fields share the manager's string objects, and the error message isn't part of the
// record.
AccountInfo AccountManager::GetAccountInfo() const {
    AccountInfo info;
    info.loggedIn = loggedIn;
    info.email = email;
    info.userId = userId;
    info.idToken = idToken;
    info.expiresIn = expiresIn;
    info.refreshToken = refreshToken;
    info.credits = credits;
    info.usedCredits = usedCredits;
    info.busy = busy;
    info.loginFailed = loginFailed;
    info.subscribed = subscribed;
    info.loginStatus = loginStatus;
    return info;
}

void AccountManager::SetAccountInfo(const AccountInfo& info) {
    // Own copies: the record may come from another root's manager.
    SetText(email, AccountText(info.email));
    SetText(userId, AccountText(info.userId));
    SetText(idToken, AccountText(info.idToken));
    SetText(expiresIn, AccountText(info.expiresIn));
    SetText(refreshToken, AccountText(info.refreshToken));
    loggedIn = info.loggedIn;
    credits = info.credits;
    usedCredits = info.usedCredits;
    busy = info.busy;
    loginFailed = info.loginFailed;
    subscribed = info.subscribed;
    loginStatus = info.loginStatus;
    // A signed-in record that lacks either token can't make or renew requests, so it becomes a
    // log-out. SetupRequests comes last, to copy the tokens as they finally stand.
    if (loggedIn && (idToken->Str().empty() || refreshToken->Str().empty())) Logout();
    if (loader.IsValid()) loader->SetupRequests();
}

void AccountManager::OnLoginReply(const AccountReply::Login& reply) {
    SetText(userId, reply.userId);
    SetText(email, reply.email);
    SetText(idToken, reply.idToken);
    SetText(expiresIn, reply.expiresIn);
    SetText(refreshToken, reply.refreshToken);
    loggedIn = 1;
    loginFailed = 0;
    loginStatus = 0;
    error.clear();
    // busy stays set until the balance arrives.
}

void AccountManager::OnLoginFailed(int32_t status, const std::string& message) {
    // Comes first because it resets the flags and the message set below; run later, it would wipe
    // the failure.
    Logout();
    loginFailed = 1;
    loginStatus = status;
    // A refusal has the pane's own words; the service's are only logged.
    if (status != 1) error = message;
    PL_LOG("Account: %s", message.c_str());
}

void AccountManager::OnCreditReply(const AccountReply::Credit& reply) {
    if (reply.kind == AccountReply::Credit::kNotSubscribed) {
        // `usedCredits` keeps its last value here, as this kind of reply is returned before its
        // numbers are read.
        credits = 0;
        subscribed = 0;
    } else {
        credits = reply.credits;
        usedCredits = reply.used;
        subscribed = 1;
    }
    error.clear();
    busy = 0;
}

// Leaves the sign-in, tokens and last known balance alone; the wait ends and the message is shown.
void AccountManager::OnCreditFailed(const std::string& message) {
    error = message;
    busy = 0;
    PL_LOG("Account: %s", message.c_str());
}

void AccountManager::OnRefreshReply(const std::string& token) {
    subscribed = 1;
    // Only the id token is replaced; the refresh token and expiry stay as the log-in gave them.
    SetText(idToken, token);
    error.clear();
    busy = 0;
}

void AccountManager::OnRefreshFailed(int32_t status, const std::string& message) {
    // Without a fresh id token nothing more can be asked: the author signs in again.
    OnLoginFailed(status, message);
}

} // namespace PL

#include "services/AccountManager.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/core/AppRoot.h"
#include "engine/core/Log.h"
#include "services/NetworkManager.h"
#include "services/OnlineServiceSettings.h"

namespace PL {

std::string AccountText(const Handle<StringObject>& text) { return text.IsValid() ? text->Str() : std::string(); }

// ---- reply scanners ------------------------------------------------------------

namespace AccountReply {

bool Contains(std::string_view reply, std::string_view text) { return reply.find(text) != std::string_view::npos; }

std::string StringAfterKey(std::string_view reply, std::string_view key) {
    const size_t at = reply.find(key);
    if (at == std::string_view::npos) return {};
    const size_t from = at + key.size() + 1; // past the quote that closes the key
    if (from >= reply.size()) return {};
    const size_t open = reply.find('"', from);
    if (open == std::string_view::npos) return {};
    const size_t close = reply.find('"', open + 1);
    if (close == std::string_view::npos) return {};
    return std::string(reply.substr(open + 1, close - open - 1));
}

int32_t NumberAfterKey(std::string_view reply, std::string_view key, bool* found) {
    if (found) *found = false;
    const size_t at = reply.find(key);
    if (at == std::string_view::npos) return 0;
    const size_t colon = reply.find(':', at + key.size());
    if (colon == std::string_view::npos) return 0;
    std::string_view value;
    if (colon + 1 < reply.size() && reply[colon + 1] == '"') {
        const size_t close = reply.find('"', colon + 2);
        if (close == std::string_view::npos) return 0;
        value = reply.substr(colon + 2, close - colon - 2);
    } else {
        size_t end = reply.find(',', colon + 1);
        if (end == std::string_view::npos) end = reply.find('}', colon + 1);
        if (end == std::string_view::npos) return 0;
        value = reply.substr(colon + 1, end - colon - 1);
    }
    size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t' || value[i] == '\n' || value[i] == '\r'))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    long long number = 0;
    bool digits = false;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        digits = true;
        if (number <= INT_MAX) number = number * 10 + (value[i] - '0');
    }
    if (!digits) return 0;
    if (found) *found = true;
    if (negative) number = -number;
    return static_cast<int32_t>(std::clamp<long long>(number, INT_MIN, INT_MAX));
}

} // namespace AccountReply

namespace {

// Compact JSON through RapidJSON's writer, so a quote or backslash in a value
// stays inside its string. The buffer is wiped: it may hold a password.
class JsonBody {
public:
    JsonBody() : writer(buffer) { writer.StartObject(); }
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
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer;
};

std::string_view View(const uint8_t* data, size_t size) {
    return data ? std::string_view(reinterpret_cast<const char*>(data), size) : std::string_view();
}

Handle<NetworkManager> NetworkOf(int32_t pool) {
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() ? root->networkManager : Handle<NetworkManager>();
}

} // namespace

// ---- the loader ----------------------------------------------------------------

void AccountLoader::Init() {
    for (AccountRequestTemplate& t : templates)
        t = AccountRequestTemplate();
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

void AccountLoader::HandleEvent(int32_t requestId) {
    Handle<NetworkManager> network = NetworkOf(GetPool());
    for (int kind = kLogin; kind <= kRefresh; ++kind) {
        std::vector<int32_t>& pending = templates[kind].pending;
        if (std::find(pending.begin(), pending.end(), requestId) == pending.end()) continue;
        const uint8_t* data = network.IsValid() ? network->GetResponseData(requestId) : nullptr;
        const size_t size = network.IsValid() ? network->GetResponseSize(requestId) : 0;
        switch (kind) {
        case kLogin:
            HandleLoginReply(data, size);
            break;
        case kCreditView:
            HandleCreditReply(data, size);
            break;
        case kSpend:
            HandleSpendReply(data, size);
            break;
        default:
            HandleRefreshReply(data, size);
            break;
        }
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

void AccountLoader::SetupRequests() {
    if (!manager) return;
    const int32_t pool = GetPool();
    const OnlineServiceSettings& settings = GetOnlineServiceSettings();
    const std::string bearer = "Bearer " + AccountText(manager->idToken);
    for (Kind kind : {kCreditView, kSpend, kRefresh})
        templates[kind].Clear();
    if (!settings.accountApiBase.empty()) {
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
    templates[kRefresh].headers = {StringObject::Create(pool, "Content-Type"),
                                   StringObject::Create(pool, "application/json"),
                                   StringObject::Create(pool, "refreshToken"),
                                   StringObject::CreateFromString(pool, AccountText(manager->refreshToken))};
}

int32_t AccountLoader::Send(Kind kind, const Handle<StringObject>& body) {
    static const char* const kNames[] = {"log-in", "credit view", "credit spend", "token refresh"};
    Handle<NetworkManager> network = NetworkOf(GetPool());
    if (!network.IsValid()) return -1;
    const AccountRequestTemplate& t = templates[kind];
    if (!t.url.IsValid() || t.url->Str().empty()) {
        PL_LOG("Account: account service address not set; no %s request is sent", kNames[kind]);
        return -1;
    }
    const int32_t id = network->SendRequest(t.url, t.headers, body);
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

bool AccountLoader::IsLoginHandled(int32_t id) const {
    const std::vector<int32_t>& handled = templates[kLogin].handled;
    return std::find(handled.begin(), handled.end(), id) != handled.end();
}

void AccountLoader::HandleLoginReply(const uint8_t* data, size_t size) {
    if (!manager) return;
    const std::string_view reply = View(data, size);
    if (reply.empty()) {
        manager->OnLoginReply("disconnect");
        return;
    }
    manager->OnLoginReply(reply);
    if (!AccountReply::Contains(reply, "\"error\": {")) {
        SetupRequests();
        RequestCredit();
    }
}

void AccountLoader::HandleCreditReply(const uint8_t* data, size_t size) {
    if (!manager) return;
    const std::string_view reply = View(data, size);
    if (AccountReply::Contains(reply, "\"error\":")) {
        if (AccountReply::Contains(reply, "Unauthorized")) RefreshToken();
        return;
    }
    if (!reply.empty()) manager->OnCreditReply(reply);
}

void AccountLoader::HandleSpendReply(const uint8_t* data, size_t size) {
    if (!manager) return;
    const std::string_view reply = View(data, size);
    if (reply.empty()) {
        manager->OnLoginReply("disconnect");
        return;
    }
    if (AccountReply::Contains(reply, "rror")) return;
    manager->OnCreditReply(reply);
}

void AccountLoader::HandleRefreshReply(const uint8_t* data, size_t size) {
    if (!manager) return;
    const std::string_view reply = View(data, size);
    if (reply.empty()) {
        manager->OnLoginReply("disconnect");
        return;
    }
    if (AccountReply::Contains(reply, "Unauthorized")) return;
    manager->OnRefreshReply(reply);
    SetupRequests();
}

// ---- the manager ---------------------------------------------------------------

void AccountManager::Init() {
    loader = NewObject<AccountLoader>(GetPool());
    loader->manager = this;
    Logout();
}

void AccountManager::Shutdown() {
    if (loader.IsValid()) {
        loader->manager = nullptr;
        loader->Detach();
    }
}

void AccountManager::SetText(Handle<StringObject>& field, const std::string& text) {
    field = StringObject::CreateFromString(GetPool(), text);
}

int32_t AccountManager::Login(const char* email, const char* password) {
    busy = 1;
    loginFailed = 0;
    const int32_t id = loader.IsValid() ? loader->Login(email, password) : -1;
    if (id < 0) {
        // Nothing went out: the log-in pane must not wait for a reply.
        busy = 0;
        loginFailed = 1;
        loginStatus = 2;
    }
    return id;
}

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
}

void AccountManager::RequestCredit() {
    if (loggedIn && loader.IsValid()) loader->RequestCredit();
}

void AccountManager::RefreshToken() {
    if (loggedIn && loader.IsValid()) loader->RefreshToken();
}

int32_t AccountManager::SpendCredits(int32_t count) { return loader.IsValid() ? loader->SpendCredit(count) : -1; }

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
    if (loggedIn && (idToken->Str().empty() || refreshToken->Str().empty())) Logout();
    if (loader.IsValid()) loader->SetupRequests();
}

void AccountManager::OnLoginReply(std::string_view text) {
    if (AccountReply::Contains(text, "disconnect")) {
        Logout();
        loginFailed = 1;
        loginStatus = 2;
        return;
    }
    if (AccountReply::Contains(text, "error")) {
        Logout();
        loginFailed = 1;
        loginStatus = 1;
        return;
    }
    SetText(userId, AccountReply::StringAfterKey(text, "localId"));
    SetText(email, AccountReply::StringAfterKey(text, "email"));
    SetText(idToken, AccountReply::StringAfterKey(text, "idToken"));
    SetText(expiresIn, AccountReply::StringAfterKey(text, "expiresIn"));
    SetText(refreshToken, AccountReply::StringAfterKey(text, "refreshToken"));
    loggedIn = 1;
    loginFailed = 0;
    loginStatus = 0;
}

void AccountManager::OnCreditReply(std::string_view text) {
    subscribed = 1;
    if (AccountReply::Contains(text, "rror")) {
        credits = -1;
        usedCredits = -1;
    } else if (AccountReply::Contains(text, "User is not Subscribed")) {
        credits = 0;
        subscribed = 0;
    } else {
        bool hasCredit = false, hasUsed = false;
        const int32_t credit = AccountReply::NumberAfterKey(text, "Credit", &hasCredit);
        const int32_t used = AccountReply::NumberAfterKey(text, "Used", &hasUsed);
        if (hasCredit && hasUsed) {
            credits = credit;
            usedCredits = used;
        } else {
            PL_LOG("Account: credit reply without a balance");
            credits = -1;
            usedCredits = -1;
        }
    }
    busy = 0;
}

void AccountManager::OnRefreshReply(std::string_view text) {
    subscribed = 1;
    if (!AccountReply::Contains(text, "Failed") && AccountReply::Contains(text, "token"))
        SetText(idToken, AccountReply::StringAfterKey(text, "token"));
    busy = 0;
}

} // namespace PL

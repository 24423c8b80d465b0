#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/EventManager.h"
#include "engine/core/Handle.h"
#include "engine/core/StringObject.h"

namespace PL {

class AccountManager;

// A value copy of the account state; the texts share the manager's objects.
struct AccountInfo {
    uint8_t loggedIn = 0;
    Handle<StringObject> email;
    Handle<StringObject> userId;
    Handle<StringObject> idToken;
    Handle<StringObject> expiresIn;
    Handle<StringObject> refreshToken;
    int32_t credits = 0;
    int32_t usedCredits = 0;
    uint8_t busy = 0;
    uint8_t loginFailed = 0;
    uint8_t subscribed = 1;
    int32_t loginStatus = 0; // 0 no failure, 1 rejected, 2 no connection, 3 the service's reply was unusable
};

// The text of a handle, empty for an empty handle.
std::string AccountText(const Handle<StringObject>& text);

// The replies are JSON objects whose members are read by name; nothing is
// read past a reply's end. Each reader says what the reply held, or why it
// cannot be used.
namespace AccountReply {
// A good log-in reply: localId, idToken and refreshToken as non-empty texts,
// email a text when present, expiresIn a text or a number.
struct Login {
    bool ok = false;
    bool rejected = false; // the reply is the service's error: the log-in was refused
    std::string message;   // why it is not ok
    std::string userId, email, idToken, expiresIn, refreshToken;
};
Login ReadLogin(std::string_view reply);

// A credit reply: the balance ("Credit" and "Used", numbers or texts of
// one), "User is not Subscribed", or an error.
struct Credit {
    enum Kind { kBalance, kNotSubscribed, kUnauthorized, kFailed };
    Kind kind = kFailed;
    int32_t credits = 0, used = 0;
    std::string message;
};
Credit ReadCredit(std::string_view reply);

// A refresh reply: the new id token in "token".
struct Refresh {
    bool ok = false;
    std::string token;
    std::string message;
};
Refresh ReadRefresh(std::string_view reply);
} // namespace AccountReply

// One of the four requests: its address, header list and the ids in flight.
struct AccountRequestTemplate {
    std::vector<int32_t> pending;
    std::vector<int32_t> handled;
    std::vector<Handle<StringObject>> headers;
    Handle<StringObject> url;
    void Clear() {
        headers.clear();
        url = Handle<StringObject>();
    }
};

// Sends the account requests through the root's network manager and hands
// the replies to its manager.
class AccountLoader : public EventManager::EventReceiver {
public:
    enum Kind { kLogin = 0, kCreditView = 1, kSpend = 2, kRefresh = 3 };

    void Init() override;
    void Shutdown() override;
    int64_t GetEventType() const override;
    void OnEvent(const Handle<Event>& event) override;
    void HandleEvent(int32_t requestId);

    void SetupRequests();
    // Each returns the request id, or -1 with nothing sent (no network
    // manager, no address, or a value a header may not carry).
    int32_t Login(const char* email, const char* password);
    int32_t RequestCredit();
    int32_t SpendCredit(int32_t count);
    int32_t RefreshToken();
    bool IsLoginHandled(int32_t id) const;

    // A finished request: its body (empty for none), HTTP status (0 when
    // none came) and transfer error (0, or the transport's code).
    struct Outcome {
        std::string_view body;
        long status = 200;
        int transferError = 0;
    };
    // The reply handlers. Only a delivered 2xx body is read; any other
    // outcome is a failure with its message, and every outcome ends the
    // request's wait.
    void HandleLoginReply(const Outcome& outcome);
    void HandleCreditReply(const Outcome& outcome);
    void HandleSpendReply(const Outcome& outcome);
    void HandleRefreshReply(const Outcome& outcome);
    // The same for a delivered 200 body (null and 0 for none).
    void HandleLoginReply(const uint8_t* data, size_t size);
    void HandleCreditReply(const uint8_t* data, size_t size);
    void HandleSpendReply(const uint8_t* data, size_t size);
    void HandleRefreshReply(const uint8_t* data, size_t size);

    const AccountRequestTemplate& GetTemplate(Kind kind) const { return templates[kind]; }
    void Detach();

    AccountManager* manager = nullptr; // the owner; cleared when it shuts down

private:
    int32_t Send(Kind kind, const Handle<StringObject>& body);
    void Finish(Kind kind, int32_t id);
    // Why an outcome is no delivered reply ("" when it is one).
    std::string Undelivered(const Outcome& outcome, const char* what) const;

    AccountRequestTemplate templates[4];
    bool registered = false;
};

// The author's account at the online service: log-in, tokens and the credit
// balance. A service of the editor root only.
class AccountManager : public Object {
public:
    void Init() override;
    void Shutdown() override;

    // The log-in request's id, or -1 when nothing went out.
    int32_t Login(const char* email, const char* password);
    void Logout();
    void RequestCredit();
    void RefreshToken();
    // -1 without a request when no spend address exists yet (no log-in).
    int32_t SpendCredits(int32_t count);

    bool IsBusy() const { return busy != 0; }
    int32_t GetCredits() const { return credits; }
    int32_t GetUsedCredits() const { return usedCredits; }
    bool IsLoggedIn() const { return loggedIn != 0; }
    bool IsSubscribed() const { return subscribed != 0; }
    bool HasLoginFailed() const { return loginFailed != 0; }
    bool HasConnectionError() const { return loginFailed != 0 && loginStatus == 2; }
    // The last failure's words (a log-in the service could not answer
    // properly, a failed credit view, spend or refresh); empty after a
    // success, a new log-in, or a log-in the service refused.
    const std::string& GetError() const { return error; }

    AccountInfo GetAccountInfo() const;
    // Takes every field; a logged-in record without an id token or a refresh
    // token counts as logged out. Rebuilds the request templates.
    void SetAccountInfo(const AccountInfo& info);

    // What the replies change. A failed log-in or refresh leaves the account
    // logged out with that status (1 rejected, 2 no connection, 3 unusable);
    // a failed credit view or spend keeps the balance and says why.
    void OnLoginReply(const AccountReply::Login& reply);
    void OnLoginFailed(int32_t status, const std::string& message);
    void OnCreditReply(const AccountReply::Credit& reply);
    void OnCreditFailed(const std::string& message);
    void OnRefreshReply(const std::string& token);
    void OnRefreshFailed(int32_t status, const std::string& message);

    Handle<AccountLoader> GetLoader() const { return loader; }

    Handle<AccountLoader> loader;
    uint8_t loggedIn = 0;
    Handle<StringObject> email;
    Handle<StringObject> userId;
    Handle<StringObject> idToken;
    Handle<StringObject> expiresIn;
    Handle<StringObject> refreshToken;
    int32_t credits = 0;
    int32_t usedCredits = 0;
    uint8_t busy = 0;
    uint8_t loginFailed = 0;
    uint8_t subscribed = 1;
    int32_t loginStatus = 0;
    std::string error;

private:
    void SetText(Handle<StringObject>& field, const std::string& text);
};

// The current root's account manager; empty when it has none.
Handle<AccountManager> CurrentAccount();

} // namespace PL

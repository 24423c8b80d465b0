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
    int32_t loginStatus = 0; // 0 no failure, 1 rejected, 2 no connection
};

// The text of a handle, empty for an empty handle.
std::string AccountText(const Handle<StringObject>& text);

// The replies are read by plain substring tests over their exact bytes,
// never as JSON and never past their end.
namespace AccountReply {
bool Contains(std::string_view reply, std::string_view text);
// The quoted value after the first occurrence of the key: skips one
// character after the key (the quote that closes it), then takes the next
// quoted text. Empty when any step finds nothing.
std::string StringAfterKey(std::string_view reply, std::string_view key);
// The number after the first colon after the key: quoted, or up to the next
// comma (or closing brace). Leading blanks and a sign are accepted, the value
// is clamped to 32 bits; found is false when there is no digit.
int32_t NumberAfterKey(std::string_view reply, std::string_view key, bool* found);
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

    // The reply handlers, given the reply bytes (null and 0 for none).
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

    AccountInfo GetAccountInfo() const;
    // Takes every field; a logged-in record without an id token or a refresh
    // token counts as logged out. Rebuilds the request templates.
    void SetAccountInfo(const AccountInfo& info);

    void OnLoginReply(std::string_view text);
    void OnCreditReply(std::string_view text);
    void OnRefreshReply(std::string_view text);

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

private:
    void SetText(Handle<StringObject>& field, const std::string& text);
};

// The current root's account manager; empty when it has none.
Handle<AccountManager> CurrentAccount();

} // namespace PL

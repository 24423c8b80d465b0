#pragma once
#include <cstdint>
#include <string>

#include "engine/core/Object.h"

namespace PL {

// The author's sign-in as the account manager keeps it.
struct AccountInfo {
    std::string accessToken;
    std::string refreshToken;
    std::string userName; // the user id
    // Kept as the editor's preferences restore them; never logged.
    int32_t status = 0;
    bool loggedIn = false;
    std::string email;
    std::string expiry;
    int32_t credits = 0;
    int32_t usedCredits = 0;
    uint8_t flags[3] = {0, 0, 0};
    bool IsLoggedIn() const { return !accessToken.empty(); }
};

// Service of the root for the author's log-in and credit balance. Created with empty
// containers and handles; its late callbacks test HasAppRoot before they
// touch another service.
class AccountManager : public Object {
public:
    void Init() override;

    const AccountInfo& GetAccountInfo() const { return m_info; }
    void SetAccountInfo(const AccountInfo& info) { m_info = info; }
    // Asks the server for the credit balance; counted until the network lands.
    void RequestCredits() { ++m_creditRequests; }
    int32_t GetCreditRequests() const { return m_creditRequests; }

private:
    AccountInfo m_info;
    int32_t m_creditRequests = 0;
};

} // namespace PL

// The current root's account manager; empty when it has none.
namespace PL {
Handle<AccountManager> CurrentAccount();
}
// The current root's account.
bool Account_is_logged_in();
void Account_request_credits();

// Replies of the account service, read as JSON by member name: the readers
// and the four reply handlers on any bytes under several statuses, with no
// network manager in the root, never read past the reply and never leave a
// log-in half made or waiting.
#include <cstring>
#include <memory>
#include <string_view>

#include "FuzzSupport.h"
#include "engine/core/AppRoot.h"
#include "services/AccountManager.h"

using namespace PL;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzQuietLog();
    Handle<AppRoot> root = FuzzEditorRoot();
    // Exact bytes on the heap, so a read past them is seen.
    std::unique_ptr<uint8_t[]> reply(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(reply.get(), data, size);
    const std::string_view text(reinterpret_cast<const char*>(reply.get()), size);

    const AccountReply::Login login = AccountReply::ReadLogin(text);
    if (login.ok && (login.userId.empty() || login.idToken.empty() || login.refreshToken.empty()))
        FuzzFail("a log-in read without its id or tokens");
    if (!login.ok && login.message.empty()) FuzzFail("a failed log-in without a reason");
    const AccountReply::Credit credit = AccountReply::ReadCredit(text);
    if (credit.kind == AccountReply::Credit::kFailed && credit.message.empty()) FuzzFail("a failed credit reply without a reason");
    (void)AccountReply::ReadRefresh(text);

    Handle<AccountManager> account = NewObject<AccountManager>(root->GetPool());
    Handle<AccountLoader> loader = account->GetLoader();
    for (const long status : {200L, 401L, 502L}) {
        const AccountLoader::Outcome outcome{text, status, 0};
        account->busy = 1;
        loader->HandleLoginReply(outcome);
        if (account->IsBusy()) FuzzFail("a log-in reply left the account waiting");
        if (account->IsLoggedIn() && account->loginStatus != 0) FuzzFail("logged in with a failure status");
        if (account->IsLoggedIn() && (AccountText(account->idToken).empty() || AccountText(account->refreshToken).empty()))
            FuzzFail("logged in without both tokens");
        if (account->IsLoggedIn() && status != 200) FuzzFail("logged in on an error status");
        using Handler = void (AccountLoader::*)(const AccountLoader::Outcome&);
        const Handler handlers[] = {&AccountLoader::HandleCreditReply, &AccountLoader::HandleSpendReply,
                                    &AccountLoader::HandleRefreshReply};
        for (const Handler handle : handlers) {
            account->busy = 1;
            ((*loader).*handle)(outcome);
            if (account->IsBusy()) FuzzFail("a reply left the account waiting");
        }
    }
    return 0;
}

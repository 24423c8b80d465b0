// Replies of the account service, read by substring scans: the four reply
// handlers and both scanners on any bytes, with no network manager in the
// root, never read past the reply.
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
    for (const char* key : {"localId", "email", "idToken", "expiresIn", "refreshToken", "token"})
        (void)AccountReply::StringAfterKey(text, key);
    bool found = false;
    const int32_t credit = AccountReply::NumberAfterKey(text, "Credit", &found);
    if (!found && credit != 0) FuzzFail("a number without digits read as non-zero");

    Handle<AccountManager> account = NewObject<AccountManager>(root->GetPool());
    Handle<AccountLoader> loader = account->GetLoader();
    loader->HandleLoginReply(reply.get(), size);
    loader->HandleCreditReply(reply.get(), size);
    loader->HandleSpendReply(reply.get(), size);
    loader->HandleRefreshReply(reply.get(), size);
    if (account->IsLoggedIn() && account->loginStatus != 0) FuzzFail("logged in with a failure status");
    return 0;
}

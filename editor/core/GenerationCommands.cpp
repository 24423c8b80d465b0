#include "editor/core/GenerationCommands.h"

#include "editor/core/Commands.h"
#include "engine/core/AppRoot.h"
#include "services/AccountManager.h"
#include "services/ImageGenerationManager.h"
#include "services/OnlineServiceSettings.h"

namespace {

PL::Handle<PL::ImageGenerationManager> CurrentImages() {
    PL::Handle<PL::AppRoot> root = PL::GetCurrentAppRoot();
    return root.IsValid() ? root->imageGenerationManager : PL::Handle<PL::ImageGenerationManager>();
}

} // namespace

int32_t Generate_image(const char* prompt, int32_t count, int32_t size) {
    ReportEditorCommand("Generate_image");
    PL::Handle<PL::ImageGenerationManager> images = CurrentImages();
    return images.IsValid() ? images->StartImages(prompt, count, size) : -1;
}

int32_t Generate_dezgo(const char* model, const char* prompt, const char* negativePrompt, const char* name,
                       int32_t sizeKind, uint32_t seed) {
    ReportEditorCommand("Generate_dezgo");
    PL::Handle<PL::ImageGenerationManager> images = CurrentImages();
    return images.IsValid() ? images->StartTextToImage(model, prompt, negativePrompt, name, sizeKind, seed) : -1;
}

int32_t Generate_repeat(int32_t requestId, int32_t count) {
    PL::Handle<PL::ImageGenerationManager> images = CurrentImages();
    return images.IsValid() ? images->Repeat(requestId, count) : -1;
}

bool Generate_is_pending(int32_t requestId) {
    PL::Handle<PL::ImageGenerationManager> images = CurrentImages();
    return images.IsValid() && images->IsPending(requestId);
}

bool Generate_has_error(int32_t requestId) {
    PL::Handle<PL::ImageGenerationManager> images = CurrentImages();
    return images.IsValid() && images->HasMessage(requestId);
}

const char* Generate_get_error(int32_t requestId) {
    PL::Handle<PL::ImageGenerationManager> images = CurrentImages();
    return images.IsValid() ? images->GetMessageText(requestId) : "";
}

void Generate_get_image(int32_t requestId, int32_t index, const uint8_t** outPixels, int32_t* outWidth,
                        int32_t* outHeight) {
    if (outPixels) *outPixels = nullptr;
    if (outWidth) *outWidth = 0;
    if (outHeight) *outHeight = 0;
    PL::Handle<PL::ImageGenerationManager> images = CurrentImages();
    if (images.IsValid()) images->GetResultPixels(requestId, index, outPixels, outWidth, outHeight);
}

int32_t Account_request_login(const char* email, const char* password) {
    ReportEditorCommand("Account_request_login");
    PL::Handle<PL::AccountManager> account = PL::CurrentAccount();
    return account.IsValid() ? account->Login(email, password) : -1;
}

void Account_request_logout() {
    ReportEditorCommand("Account_request_logout");
    PL::Handle<PL::AccountManager> account = PL::CurrentAccount();
    if (account.IsValid()) account->Logout();
}

void Account_spend_credits(int32_t amount) {
    ReportEditorCommandValue("Account_spend_credits", amount);
    PL::Handle<PL::AccountManager> account = PL::CurrentAccount();
    if (account.IsValid()) account->SpendCredits(amount);
}

void Account_refresh_token() {
    PL::Handle<PL::AccountManager> account = PL::CurrentAccount();
    if (account.IsValid()) account->RefreshToken();
}

void Account_request_credits() {
    PL::Handle<PL::AccountManager> account = PL::CurrentAccount();
    if (account.IsValid()) account->RequestCredit();
}

bool Account_is_logged_in() {
    PL::Handle<PL::AccountManager> account = PL::CurrentAccount();
    return account.IsValid() && account->IsLoggedIn();
}

bool Account_is_logging_in() {
    PL::Handle<PL::AccountManager> account = PL::CurrentAccount();
    return account.IsValid() && account->IsBusy();
}

bool Account_has_login_error() {
    PL::Handle<PL::AccountManager> account = PL::CurrentAccount();
    return account.IsValid() && account->HasLoginFailed();
}

bool Account_has_connection_error() {
    PL::Handle<PL::AccountManager> account = PL::CurrentAccount();
    return account.IsValid() && account->HasConnectionError();
}

bool Account_has_subscription() {
    PL::Handle<PL::AccountManager> account = PL::CurrentAccount();
    return account.IsValid() && account->IsSubscribed();
}

int32_t Account_get_credits() {
    PL::Handle<PL::AccountManager> account = PL::CurrentAccount();
    return account.IsValid() ? account->GetCredits() : 0;
}

int32_t Account_get_used_credits() {
    PL::Handle<PL::AccountManager> account = PL::CurrentAccount();
    return account.IsValid() ? account->GetUsedCredits() : 0;
}

bool Account_is_available() { return true; }

const char* Account_get_site(const char* setting) {
    if (!setting) return "";
    const PL::OnlineServiceSettings& settings = PL::GetOnlineServiceSettings();
    const std::string name = setting;
    if (name == "account.site") return settings.accountSite.c_str();
    if (name == "about.maker_site") return settings.aboutMakerSite.c_str();
    if (name == "about.product_site") return settings.aboutProductSite.c_str();
    return "";
}

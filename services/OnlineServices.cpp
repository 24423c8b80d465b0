#include "services/OnlineServices.h"

#include "engine/core/AppRoot.h"
#include "engine/core/ClassFactory.h"
#include "engine/entry/EngineEntry.h"
#include "services/NetworkManager.h"
#include "services/AccountManager.h"
#include "services/AnalyticsManager.h"
#include "services/ImageGenerationManager.h"
#include "services/ActionGenerationManager.h"
#include "services/TranslationGenerationManager.h"
#include "services/AudioGenerationManager.h"

namespace PL {

namespace {
// Project_load keeps the author signed in across the fresh root it makes.
AccountRestore SaveAccount(AppRoot& current) {
    if (!current.accountManager.IsValid()) return nullptr;
    AccountInfo info = current.accountManager->GetAccountInfo();
    return [info](AppRoot& fresh) {
        if (fresh.accountManager.IsValid()) fresh.accountManager->SetAccountInfo(info);
    };
}
// The editor root's jobs and scene stand still under a game; its requests
// do not: the transfers go on and their answers reach the editor's services.
void StepEditorRequests(AppRoot& editor) {
    if (editor.networkManager.IsValid()) {
        Handle<NetworkRequestJob> job = editor.networkManager->GetJob();
        if (job.IsValid() && job->IsRunning() && !job->IsDoneOrStopped()) job->Step();
    }
    if (editor.eventManager.IsValid()) editor.eventManager->ProcessEvents();
}
} // namespace

Handle<AccountManager> CurrentAccount() {
    Handle<AppRoot> root = GetCurrentAppRoot();
    return root.IsValid() ? root->accountManager : Handle<AccountManager>();
}

void InstallOnlineServiceFactories() {
    NetworkManager::SetJobFactory(&CreateCurlRequestJob);
    Engine_setAccountHook(&SaveAccount);
    Engine_setEditorUnderPlayHook(&StepEditorRequests);
    AppRoot::SetServiceFactory(14, &CreateByIdiom<AccountManager>);
    AppRoot::SetServiceFactory(15, &CreateByIdiom<AnalyticsManager>);
    AppRoot::SetServiceFactory(22, &CreateByIdiom<NetworkManager>);
    AppRoot::SetServiceFactory(24, &CreateByIdiom<ImageGenerationManager>);
    AppRoot::SetServiceFactory(25, &CreateByIdiom<ActionGenerationManager>);
    AppRoot::SetServiceFactory(26, &CreateByIdiom<TranslationGenerationManager>);
    AppRoot::SetServiceFactory(27, &CreateByIdiom<AudioGenerationManager>);
}

} // namespace PL

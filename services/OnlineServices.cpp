#include "services/OnlineServices.h"

#include "engine/core/AppRoot.h"
#include "engine/core/ClassFactory.h"
#include "services/NetworkManager.h"
#include "services/AccountManager.h"
#include "services/AnalyticsManager.h"
#include "services/ImageGenerationManager.h"
#include "services/ActionGenerationManager.h"
#include "services/TranslationGenerationManager.h"
#include "services/AudioGenerationManager.h"

namespace PL {

void NetworkManager::Init() {}
void AccountManager::Init() {}
void ImageGenerationManager::Init() {}
void ActionGenerationManager::Init() {}
void TranslationGenerationManager::Init() {}
void AudioGenerationManager::Init() {}

void InstallOnlineServiceFactories() {
    AppRoot::SetServiceFactory(14, &CreateByIdiom<AccountManager>);
    AppRoot::SetServiceFactory(15, &CreateByIdiom<AnalyticsManager>);
    AppRoot::SetServiceFactory(22, &CreateByIdiom<NetworkManager>);
    AppRoot::SetServiceFactory(24, &CreateByIdiom<ImageGenerationManager>);
    AppRoot::SetServiceFactory(25, &CreateByIdiom<ActionGenerationManager>);
    AppRoot::SetServiceFactory(26, &CreateByIdiom<TranslationGenerationManager>);
    AppRoot::SetServiceFactory(27, &CreateByIdiom<AudioGenerationManager>);
}

} // namespace PL

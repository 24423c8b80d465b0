#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace PL {

// Where the online services send and what they may spend doing it. Set once
// per process; each service reads it when its root is built. An empty
// address (or "off") means that service is not set up and sends nothing, so a
// default-constructed record keeps every request on the machine.
struct OnlineServiceSettings {
    double connectTimeout = 10.0;     // seconds
    double timeout = 60.0;            // seconds, whole transfer
    double generationTimeout = 180.0; // seconds, for image and speech generation
    double blockingWait = 2.0;        // seconds a blocking send may hold the caller
    uint64_t maxReplyBytes = 64ull << 20;

    std::string accountLoginUrl;
    std::string accountRefreshUrl;
    std::string accountApiBase;
    std::string accountSite;
    // The About pane's links: the maker's and the product's web sites.
    std::string aboutMakerSite;
    std::string aboutProductSite;

    std::string statisticsCollector;
    std::string statisticsOrigin = "http://localhost";

    std::string textToImageBase;
    std::string textToImageKey;
    std::string openaiBase;
    std::string openaiImagesKey;
    std::string openaiTranslationKey;
    std::string openaiActionsKey;
    std::string ttsBase;
    std::string ttsKey;
    std::string textToImageAnimeModel;
    std::string textToImageClassicAnimeModel;
};

// The editor executable's built-in defaults (public service addresses, no keys).
OnlineServiceSettings BuiltInOnlineServiceSettings();

// Sets one value by its settings-store name ("network.timeout", ...). An
// unknown name is ignored (false). A time-out of 0 or below, or a reply cap
// below 1 MiB, keeps the default and logs the setting's name.
bool ApplyOnlineServiceSetting(OnlineServiceSettings& settings, const std::string& name, const std::string& value);
// Applies every known name that the lookup gives a non-empty value for.
void ReadOnlineServiceSettings(OnlineServiceSettings& settings,
                               const std::function<std::string(const std::string& name)>& lookup);
// Every name ApplyOnlineServiceSetting knows, null-terminated.
const char* const* OnlineServiceSettingNames();

// Installs the record for this process. Addresses are checked here, once:
// "off" clears one, and one that is neither https:// nor http:// to a
// loopback host is cleared with a log line naming the setting (never the value).
void SetOnlineServiceSettings(const OnlineServiceSettings& settings);
const OnlineServiceSettings& GetOnlineServiceSettings();

// https://..., or http:// to 127.0.0.1, ::1 or localhost, with no user part.
bool IsAcceptedServiceAddress(const std::string& address);

} // namespace PL

/*
 * Turns named text values into an online-service settings record and keeps one installed record
 * for the process. A caller starts from a default or built-in record, fills it through
 * ReadOnlineServiceSettings, which feeds each non-empty lookup result to
 * ApplyOnlineServiceSetting, and then installs it. Numbers are checked as they are applied, but
 * text is stored as given, so until SetOnlineServiceSettings has run a record may still hold "off"
 * or an address that will be refused. Tables tie each name to its member.
 */
#include "services/OnlineServiceSettings.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/Log.h"

namespace PL {

namespace {

// The static is made on the first call, so a read before anything is installed sees the struct's
// defaults. Installing assigns into this same object: a reference obtained earlier then shows the
// new values.
OnlineServiceSettings& Installed() {
    static OnlineServiceSettings settings;
    return settings;
}

struct TextSetting {
    const char* name;
    std::string OnlineServiceSettings::*member;
    // True sends the value through IsAcceptedServiceAddress at installation. Rows with false skip
    // that check, though "off" still clears them.
    bool address;
};

// A new row also needs its name in kAllNames: without it ApplyOnlineServiceSetting would take the
// name, but ReadOnlineServiceSettings would not look it up.
constexpr TextSetting kTextSettings[] = {
    {"account.login_url", &OnlineServiceSettings::accountLoginUrl, true},
    {"account.refresh_url", &OnlineServiceSettings::accountRefreshUrl, true},
    {"account.api_base", &OnlineServiceSettings::accountApiBase, true},
    {"account.site", &OnlineServiceSettings::accountSite, true},
    {"about.maker_site", &OnlineServiceSettings::aboutMakerSite, true},
    {"about.product_site", &OnlineServiceSettings::aboutProductSite, true},
    {"statistics.collector", &OnlineServiceSettings::statisticsCollector, true},
    {"statistics.origin", &OnlineServiceSettings::statisticsOrigin, false},
    {"text_to_image.base", &OnlineServiceSettings::textToImageBase, true},
    {"text_to_image.key", &OnlineServiceSettings::textToImageKey, false},
    {"openai.base", &OnlineServiceSettings::openaiBase, true},
    {"openai.images_key", &OnlineServiceSettings::openaiImagesKey, false},
    {"openai.translation_key", &OnlineServiceSettings::openaiTranslationKey, false},
    {"openai.actions_key", &OnlineServiceSettings::openaiActionsKey, false},
    {"tts.base", &OnlineServiceSettings::ttsBase, true},
    {"tts.key", &OnlineServiceSettings::ttsKey, false},
    {"text_to_image.anime_model", &OnlineServiceSettings::textToImageAnimeModel, false},
    {"text_to_image.classic_anime_model", &OnlineServiceSettings::textToImageClassicAnimeModel, false},
};

struct SecondsSetting {
    const char* name;
    double OnlineServiceSettings::*member;
};

constexpr SecondsSetting kSecondsSettings[] = {
    {"network.connect_timeout", &OnlineServiceSettings::connectTimeout},
    {"network.timeout", &OnlineServiceSettings::timeout},
    {"network.generation_timeout", &OnlineServiceSettings::generationTimeout},
    {"network.blocking_wait", &OnlineServiceSettings::blockingWait},
};

// The closing nullptr ends the loop in ReadOnlineServiceSettings. network.max_reply_bytes is in
// neither table because it is an integer with its own range, handled by a branch of its own.
constexpr const char* kAllNames[] = {"network.connect_timeout",
                                     "network.timeout",
                                     "network.generation_timeout",
                                     "network.max_reply_bytes",
                                     "network.blocking_wait",
                                     "account.login_url",
                                     "account.refresh_url",
                                     "account.api_base",
                                     "account.site",
                                     "about.maker_site",
                                     "about.product_site",
                                     "statistics.collector",
                                     "statistics.origin",
                                     "text_to_image.base",
                                     "text_to_image.key",
                                     "openai.base",
                                     "openai.images_key",
                                     "openai.translation_key",
                                     "openai.actions_key",
                                     "tts.base",
                                     "tts.key",
                                     "text_to_image.anime_model",
                                     "text_to_image.classic_anime_model",
                                     nullptr};

bool ParseNumber(const std::string& text, double* out) {
    if (text.empty()) return false;
    // strtod sets errno on a range error but does not clear it, so a stale value would make a good
    // number fail.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must be one finite number: "10s" stops at the s, "1e999" sets errno, and
    // "inf" parses but is not finite. On failure *out is left alone.
    if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(value)) return false;
    *out = value;
    return true;
}

} // namespace

OnlineServiceSettings BuiltInOnlineServiceSettings() {
    OnlineServiceSettings settings;
    // No keys are set here, so MakeChatEndpoint still gives an empty endpoint until a key is
    // supplied.
    settings.openaiBase = "https://api.openai.com";
    settings.ttsBase = "https://api.elevenlabs.io";
    return settings;
}

const char* const* OnlineServiceSettingNames() { return kAllNames; }

bool ApplyOnlineServiceSetting(OnlineServiceSettings& settings, const std::string& name, const std::string& value) {
    // Bad numbers fall back to the struct's initial values, not to what the record held: with
    // timeout at 30, applying "abc" gives 60.
    const OnlineServiceSettings defaults;
    for (const SecondsSetting& s : kSecondsSettings) {
        if (name != s.name) continue;
        double seconds = 0;
        if (ParseNumber(value, &seconds) && seconds > 0) {
            settings.*s.member = seconds;
        } else {
            settings.*s.member = defaults.*s.member;
            PL_LOG("Online services: setting %s is not a time above 0; the default is used", s.name);
        }
        return true;
    }
    if (name == "network.max_reply_bytes") {
        double bytes = 0;
        // The range is checked before the cast because converting a double that does not fit
        // uint64_t is undefined. The upper bound lies below 2^53, where a double still holds each
        // whole number exactly. "1e6" is less than 1048576 and so gives the default of 64 MiB; a
        // fraction is cut off.
        if (ParseNumber(value, &bytes) && bytes >= double(1u << 20) && bytes <= 9.0e15) {
            settings.maxReplyBytes = static_cast<uint64_t>(bytes);
        } else {
            settings.maxReplyBytes = defaults.maxReplyBytes;
            PL_LOG("Online services: setting network.max_reply_bytes is below 1 MiB or not a number; the default "
                   "is used");
        }
        return true;
    }
    for (const TextSetting& s : kTextSettings) {
        if (name != s.name) continue;
        // True means the name was known, not that the value will survive: addresses are judged at
        // installation.
        settings.*s.member = value;
        return true;
    }
    return false;
}

void ReadOnlineServiceSettings(OnlineServiceSettings& settings,
                               const std::function<std::string(const std::string& name)>& lookup) {
    for (const char* const* name = kAllNames; *name; ++name) {
        const std::string value = lookup(*name);
        // An empty answer counts as "not given" and keeps what the record has, so a built-in
        // address is dropped by giving "off".
        if (!value.empty()) ApplyOnlineServiceSetting(settings, *name, value);
    }
}

bool IsAcceptedServiceAddress(const std::string& address) {
    for (char c : address) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative and be
        // refused as control characters.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    }
    if (address.rfind("https://", 0) == 0) return address.size() > 8;
    if (address.rfind("http://", 0) != 0) return false;
    const std::string rest = address.substr(7);
    const size_t end = rest.find_first_of("/?#");
    const std::string authority = rest.substr(0, end);
    if (authority.find('@') != std::string::npos) return false;
    std::string host = authority;
    // An IPv6 host has colons of its own, so its end is the closing bracket. In "[::1]:8080" the
    // bracket is at 4, ":8080" is left as the port, and the brackets stay for the comparison
    // below.
    if (!host.empty() && host[0] == '[') {
        const size_t close = host.find(']');
        if (close == std::string::npos) return false;
        const std::string port = host.substr(close + 1);
        if (!port.empty() && port[0] != ':') return false;
        host = host.substr(0, close + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    // The whole host must match, so "localhost.example.com" is refused.
    return host == "127.0.0.1" || host == "[::1]" || host == "localhost";
}

void SetOnlineServiceSettings(const OnlineServiceSettings& settings) {
    // Works on a copy, so the caller's record stays as it was and the installed one changes only
    // after each text row has been checked.
    OnlineServiceSettings checked = settings;
    for (const TextSetting& s : kTextSettings) {
        std::string& value = checked.*s.member;
        // Tested before the address check, which would otherwise refuse "off" and log it. It
        // clears keys and model names as well as addresses.
        if (value == "off") {
            value.clear();
            continue;
        }
        if (s.address && !value.empty() && !IsAcceptedServiceAddress(value)) {
            PL_LOG("Online services: setting %s is refused (an address must be https://, or http:// to a "
                   "loopback host); that service is not set up",
                   s.name);
            value.clear();
        }
    }
    Installed() = checked;
}

const OnlineServiceSettings& GetOnlineServiceSettings() { return Installed(); }

} // namespace PL

// The editor's settings file: what it reads it writes back the same (its
// comments and damaged lines as they were), and a value it stores reads back
// unchanged.
#include <string>

#include "FuzzSupport.h"
#include "platform/os/PlatformLayer.h"
#include "services/OnlineServiceSettings.h"

using namespace PL;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzQuietLog();
    const std::string text(reinterpret_cast<const char*>(data), size);
    SettingsFile read;
    read.Parse(text); // a damaged line costs only itself
    for (const auto& [key, value] : read.Values())
        if (read.Get(key) != value) FuzzFail("a key reads back another value");
    // Damaged lines are written back as they were, so they read as damaged again.
    SettingsFile again;
    again.Parse(read.Format());
    if (again.Values() != read.Values()) FuzzFail("settings changed through a write and a read");
    if (again.Format() != read.Format()) FuzzFail("a second write differs");
    // The online services take their record from what was read.
    OnlineServiceSettings online;
    ReadOnlineServiceSettings(online, [&read](const std::string& name) { return read.Get(name); });
    if (online.timeout <= 0 || online.connectTimeout <= 0 || online.maxReplyBytes < (1u << 20))
        FuzzFail("a time-out or reply cap out of range was taken");
    SetOnlineServiceSettings(online);
    for (const std::string* address : {&GetOnlineServiceSettings().accountLoginUrl,
                                       &GetOnlineServiceSettings().statisticsCollector,
                                       &GetOnlineServiceSettings().openaiBase}) {
        if (!address->empty() && !IsAcceptedServiceAddress(*address)) FuzzFail("a refused address was kept");
    }
    // The same bytes as a stored value (a folder path, say).
    SettingsFile stored;
    stored.Set("project bookmark", text);
    if (!stored.Values().empty()) {
        SettingsFile again;
        if (!again.Parse(stored.Format()) || again.Get("project bookmark") != text)
            FuzzFail("a stored value changed through a write and a read");
    }
    return 0;
}

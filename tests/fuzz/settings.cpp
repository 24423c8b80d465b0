// The editor shell's settings file: parsed, and what a save would write must
// read back to the same values.
#include <map>
#include <string>

#include "FuzzSupport.h"
#include "platform/os/PlatformLayer.h"

using namespace PL;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzQuietLog();
    SettingsFile settings;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!settings.Parse(text)) {
        if (!settings.Values().empty()) FuzzFail("a refused settings text kept values");
        return 0;
    }
    const std::map<std::string, std::string> values = settings.Values();
    for (const auto& [key, value] : values)
        if (settings.Get(key) != value) FuzzFail("a key reads back another value");
    SettingsFile again;
    if (!again.Parse(settings.Format())) FuzzFail("the saved text of parsed settings is refused");
    if (again.Values() != values) FuzzFail("settings changed through a save and a read");
    return 0;
}

// The editor's settings file: what it reads (every sound line) it writes back
// the same, and a value it stores reads back unchanged.
#include <string>

#include "FuzzSupport.h"
#include "platform/os/PlatformLayer.h"

using namespace PL;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzQuietLog();
    const std::string text(reinterpret_cast<const char*>(data), size);
    SettingsFile read;
    read.Parse(text); // a damaged line costs only itself
    for (const auto& [key, value] : read.Values())
        if (read.Get(key) != value) FuzzFail("a key reads back another value");
    SettingsFile again;
    if (!again.Parse(read.Format()) || again.Values() != read.Values())
        FuzzFail("settings changed through a write and a read");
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

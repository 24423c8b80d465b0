#include "platform/os/PlatformLayer_Fake.h"

namespace PL {

bool PlatformLayer_Fake::Start(std::string* error) {
    calls.push_back("start");
    if (startFails && error) *error = startError;
    return !startFails;
}

bool PlatformLayer_Fake::CreateMainWindow(const char* t, int32_t x, int32_t y, int32_t width, int32_t height,
                                          std::string*) {
    title = t ? t : "";
    windowWidth = width;
    windowHeight = height;
    calls.push_back("window " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" +
                    std::to_string(height));
    return true;
}

void PlatformLayer_Fake::GetWindowSize(int32_t* width, int32_t* height) {
    *width = windowWidth;
    *height = windowHeight;
}

void PlatformLayer_Fake::GetDrawableSize(int32_t* width, int32_t* height) {
    *width = int32_t(float(windowWidth) * backingScale);
    *height = int32_t(float(windowHeight) * backingScale);
}

bool PlatformLayer_Fake::GetScreenSize(int32_t* width, int32_t* height) {
    *width = hasScreen ? screenWidth : 0;
    *height = hasScreen ? screenHeight : 0;
    return hasScreen;
}

void PlatformLayer_Fake::Sleep(double seconds) {
    sleeps.push_back(seconds);
    now += seconds;
}

std::string PlatformLayer_Fake::ApplicationSupportFolder(std::string* error) {
    if (!applicationSupportError.empty() && error) *error = applicationSupportError;
    return applicationSupport;
}

std::string PlatformLayer_Fake::GetSetting(const std::string& key) {
    auto it = settings.find(key);
    return it == settings.end() ? std::string() : it->second;
}

void PlatformLayer_Fake::SetSetting(const std::string& key, const std::string& value) { settings[key] = value; }

bool PlatformLayer_Fake::Spawn(const std::vector<std::string>& argv) {
    spawned.push_back(argv);
    return true;
}

void PlatformLayer_Fake::Push(PlatformEvent event) { m_events.push_back(event); }

void PlatformLayer_Fake::PumpSystemEvents(std::vector<PlatformEvent>& events) {
    while (!m_events.empty()) {
        const PlatformEvent event = m_events.front();
        m_events.pop_front();
        if (event.kind == PlatformEvent::kResize) {
            windowWidth = event.width;
            windowHeight = event.height;
        }
        events.push_back(event);
    }
}

} // namespace PL

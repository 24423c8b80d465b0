/*
 * Stands in for a desktop with plain members: a test sets fields and queues events, the code under
 * test calls the layer, and the test reads back what was recorded. Events go in through Push, wait
 * in m_events and leave in order through PumpSystemEvents. Time is the field now, which Sleep and
 * WaitForEvent move on. Wake may come from another thread, so its flag is atomic and paired with a
 * mutex and condition variable; the queue and the other fields have no lock.
 */
#include "platform/os/PlatformLayer_Fake.h"

#include <chrono>

#include "engine/core/Platform.h"

namespace PL {

// Watcher threads wake the shell's platform through the hook; a test's fake
// goes before the folder whose removal they would wake it for.
PlatformLayer_Fake::~PlatformLayer_Fake() { SetWakeHook(nullptr); }

bool PlatformLayer_Fake::Start(std::string* error) {
    calls.push_back("start");
    // The text is written only on a scripted failure; on success the caller's string stays as it
    // was.
    if (startFails && error) *error = startError;
    return !startFails;
}

bool PlatformLayer_Fake::CreateMainWindow(const char* t, int32_t x, int32_t y, int32_t width, int32_t height,
                                          std::string*) {
    title = t ? t : "";
    windowWidth = width;
    windowHeight = height;
    // The position is kept nowhere else: 800x600 at 10,20 is recorded as "window 10,20 800x600".
    calls.push_back("window " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" +
                    std::to_string(height));
    return true;
}

void PlatformLayer_Fake::GetWindowSize(int32_t* width, int32_t* height) {
    *width = windowWidth;
    *height = windowHeight;
}

// The cast cuts the fraction off: a width of 801 at a scale of 1.5 gives 1201.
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

bool PlatformLayer_Fake::WaitForEvent(double seconds) {
    waits.push_back(seconds);
    // A queued event is tested first and stays queued, so a pending wake is not used up by it. The
    // exchange reads and clears the flag in one step, so one wake ends one wait.
    if (!m_events.empty() || woken.exchange(false)) return true;
    if (!realWaits) {
        // A negative time means no limit, which the clock cannot move on by; such a wait returns
        // false at once.
        if (seconds > 0.0) now += seconds;
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(m_waitMutex);
    const double most = seconds < 0.0 ? kLongestRealWait : seconds;
    // The condition is tested before blocking, so a wake that came since the check above is still
    // seen, and a spurious wakeup goes back to waiting.
    const bool wake =
        m_waitChanged.wait_for(lock, std::chrono::duration<double>(most), [this] { return woken.load(); });
    now += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return wake && woken.exchange(false);
}

void PlatformLayer_Fake::Wake() {
    {
        // Without the lock, the flag could be set between a waiter's test and its block, and the
        // notification would be lost.
        std::lock_guard<std::mutex> lock(m_waitMutex);
        woken = true;
    }
    m_waitChanged.notify_all();
}

std::string PlatformLayer_Fake::ApplicationSupportFolder(std::string* error) {
    // The folder is returned even when an error is scripted, so a caller learns of the failure
    // only from the error text.
    if (!applicationSupportError.empty() && error) *error = applicationSupportError;
    return applicationSupport;
}

std::string PlatformLayer_Fake::GetSetting(const std::string& key) {
    if (settingsFile) return settingsFile->Get(key);
    // Looked up with find, as operator[] would add an empty entry for each missing key read.
    auto it = settings.find(key);
    return it == settings.end() ? std::string() : it->second;
}

bool PlatformLayer_Fake::SetSetting(const std::string& key, const std::string& value, std::string* why) {
    if (settingsFile) return settingsFile->SetAndSave(key, value, why);
    settings[key] = value;
    return true;
}

bool PlatformLayer_Fake::Spawn(const std::vector<std::string>& argv) {
    spawned.push_back(argv);
    return true;
}

void PlatformLayer_Fake::Push(PlatformEvent event) { m_events.push_back(std::move(event)); }

bool PlatformLayer_Fake::SetClipboardText(const char* text) {
    clipboard = text ? text : "";
    // Null and empty text both leave the clipboard without text, and GetClipboardText then returns
    // false.
    hasClipboard = !clipboard.empty();
    return true;
}

bool PlatformLayer_Fake::GetClipboardText(std::string* text) {
    if (!hasClipboard) return false;
    *text = clipboard;
    return true;
}

PlatformEvent PlatformLayer_Fake::Simple(PlatformEvent::Kind kind) {
    PlatformEvent e;
    e.kind = kind;
    return e;
}

PlatformEvent PlatformLayer_Fake::KeyDown(int32_t scancode, uint16_t mods, bool repeat) {
    PlatformEvent e = Simple(PlatformEvent::kKeyDown);
    e.code = scancode;
    e.mods = mods;
    e.repeat = repeat;
    e.down = true;
    return e;
}

PlatformEvent PlatformLayer_Fake::KeyUp(int32_t scancode, uint16_t mods) {
    PlatformEvent e = Simple(PlatformEvent::kKeyUp);
    e.code = scancode;
    e.mods = mods;
    return e;
}

PlatformEvent PlatformLayer_Fake::Text(const std::string& utf8) {
    PlatformEvent e = Simple(PlatformEvent::kTextInput);
    e.text = utf8;
    return e;
}

PlatformEvent PlatformLayer_Fake::MouseMove(float x, float y) {
    PlatformEvent e = Simple(PlatformEvent::kMouseMove);
    e.x = x;
    e.y = y;
    return e;
}

PlatformEvent PlatformLayer_Fake::MouseDown(int32_t button, float x, float y, int32_t clicks) {
    PlatformEvent e = Simple(PlatformEvent::kMouseDown);
    e.code = button;
    e.x = x;
    e.y = y;
    e.clicks = clicks;
    e.down = true;
    return e;
}

PlatformEvent PlatformLayer_Fake::MouseUp(int32_t button, float x, float y) {
    PlatformEvent e = Simple(PlatformEvent::kMouseUp);
    e.code = button;
    e.x = x;
    e.y = y;
    return e;
}

PlatformEvent PlatformLayer_Fake::Wheel(float dx, float dy) {
    PlatformEvent e = Simple(PlatformEvent::kMouseWheel);
    e.dx = dx;
    e.dy = dy;
    return e;
}

PlatformEvent PlatformLayer_Fake::Drop(PlatformEvent::Kind kind, const std::string& path) {
    PlatformEvent e = Simple(kind);
    e.text = path;
    return e;
}

PlatformEvent PlatformLayer_Fake::ControllerAdded(int32_t id) {
    PlatformEvent e = Simple(PlatformEvent::kControllerAdded);
    e.id = id;
    return e;
}

PlatformEvent PlatformLayer_Fake::ControllerRemoved(int32_t id) {
    PlatformEvent e = Simple(PlatformEvent::kControllerRemoved);
    e.id = id;
    return e;
}

PlatformEvent PlatformLayer_Fake::ControllerButtonEvent(int32_t id, ControllerButton button, bool down) {
    PlatformEvent e = Simple(PlatformEvent::kControllerButton);
    e.id = id;
    e.code = int32_t(button);
    e.down = down;
    return e;
}

// The value is passed on as given, without the scaling and the Y flip that ControllerAxisValue
// does for SDL's raw numbers.
PlatformEvent PlatformLayer_Fake::ControllerAxisEvent(int32_t id, ControllerAxis axis, float value) {
    PlatformEvent e = Simple(PlatformEvent::kControllerAxis);
    e.id = id;
    e.code = int32_t(axis);
    e.value = value;
    return e;
}

void PlatformLayer_Fake::PumpSystemEvents(std::vector<PlatformEvent>& events) {
    // As SDL's queue does with its wake event.
    woken = false;
    while (!m_events.empty()) {
        PlatformEvent event = std::move(m_events.front());
        m_events.pop_front();
        // The size changes here and not in Push, so GetWindowSize gives the old one until the
        // pump. Of two queued resizes both are delivered and the last one's size stays.
        if (event.kind == PlatformEvent::kResize) {
            windowWidth = event.width;
            windowHeight = event.height;
        }
        events.push_back(std::move(event));
    }
}

} // namespace PL

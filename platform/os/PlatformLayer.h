#pragma once
// The desktop services the shell needs (start-up, the main window, events,
// sleeping, folders, settings, opening web pages), behind one interface with
// an SDL2 implementation and a scriptable fake for tests.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/RegularFile.h"

namespace PL {

struct PlatformEvent {
    // kAppearanceChanged: the desktop switched between light and dark. SDL2
    // reports no such change on X11, so only the fake sends it today.
    enum Kind : int32_t {
        kClose,
        kResize,
        kFocusGained,
        kFocusLost,
        kQuit,
        kAppearanceChanged,
        kKeyDown,           // code: scancode; repeat; mods
        kKeyUp,             // code: scancode; mods
        kTextInput,         // text: UTF-8 typed with text input on
        kMouseMove,         // x, y
        kMouseDown,         // code: button; clicks; x, y
        kMouseUp,           // code: button; x, y
        kMouseWheel,        // dx, dy: steps, positive up and right (natural scrolling undone)
        kMouseLeave,        // the pointer left the window
        kDropBegin,         // a drop onto the window starts
        kDropFile,          // text: one dropped path, exactly as given
        kDropComplete,      // the drop is over
        kControllerAdded,   // id
        kControllerRemoved, // id
        kControllerButton,  // id; code: ControllerButton; down
        kControllerAxis,    // id; code: ControllerAxis; value
    };
    // Modifier bits of key events.
    static constexpr uint16_t kModShift = 1, kModCtrl = 2, kModAlt = 4, kModSuper = 8;
    // Mouse buttons.
    static constexpr int32_t kButtonLeft = 0, kButtonRight = 1, kButtonMiddle = 2, kButtonX1 = 3, kButtonX2 = 4;

    PlatformEvent() = default;
    PlatformEvent(Kind kind, int32_t width = 0, int32_t height = 0, bool dark = false)
        : kind(kind), width(width), height(height), dark(dark) {}

    Kind kind = kQuit;
    int32_t width = 0; // kResize: the new window size
    int32_t height = 0;
    bool dark = false; // kAppearanceChanged: the new appearance
    int32_t code = 0;
    int32_t id = 0;
    int32_t clicks = 0;
    uint16_t mods = 0;
    bool repeat = false;
    bool down = false;
    // Mouse position in window points from the top left.
    float x = 0, y = 0;
    float dx = 0, dy = 0;
    float value = 0;
    std::string text;
};

// The editor's double click, the one SDL's count, the X server's count and
// the UI's all take: a second press within this time (seconds) and within
// this distance (pixels, across and down) of the first.
constexpr uint32_t kDoubleClickMs = 400;
constexpr float kDoubleClickInterval = float(kDoubleClickMs) / 1000.0f;
constexpr float kDoubleClickMaxDistance = 20.0f;

// Game-controller buttons in the engine's order, START as menu and BACK as options.
enum class ControllerButton : int32_t {
    A, B, X, Y, LeftStick, RightStick, LeftShoulder, RightShoulder,
    DpadUp, DpadDown, DpadLeft, DpadRight, Menu, Options, Count
};
// Sticks run -1 to 1 with up positive; triggers 0 to 1.
enum class ControllerAxis : int32_t { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };

// The system's pointer shapes.
enum class SystemCursor : int32_t { Arrow, IBeam, SizeAll, Hand, NotAllowed, SizeNS, SizeWE, SizeNESW, SizeNWSE };

class PlatformLayer {
public:
    virtual ~PlatformLayer() = default;

    // ---- start and window
    // False with a message when there is no display.
    virtual bool Start(std::string* error) = 0;
    virtual void Stop() = 0;
    // The main window, resizable and high-DPI, ready for a 3.3 core GL context.
    virtual bool CreateMainWindow(const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
                                  std::string* error) = 0;
    virtual void DestroyMainWindow() = 0;
    // What the GPU layer takes as its native window (an SDL_Window*); null
    // selects its headless backend.
    virtual void* GetNativeWindow() = 0;
    virtual void SetTitle(const char* title) = 0;
    virtual void RaiseWindow() = 0;
    virtual void GetWindowSize(int32_t* width, int32_t* height) = 0;
    virtual void GetDrawableSize(int32_t* width, int32_t* height) = 0;
    // False when there is no screen.
    virtual bool GetScreenSize(int32_t* width, int32_t* height) = 0;
    // Drawable width over window width; 1 without a window.
    float GetBackingScale();
    // 1 when the swap interval is vertical sync.
    virtual int32_t GetSwapInterval() = 0;
    // The pointer in window points from the desktop's own position (a drop
    // carries none, and no motion came during the drag); false when unknown.
    virtual bool GetPointerInWindow(float* x, float* y) {
        (void)x;
        (void)y;
        return false;
    }

    // ---- events and the main queue
    // Every pending event, without waiting; main-queue work runs here too.
    std::vector<PlatformEvent> PumpEvents();
    // Work for the main thread, from any thread.
    void PostToMainQueue(std::function<void()> work);

    // Runs the work posted to the main queue (PumpEvents does too).
    void RunMainQueue();
    bool HasMainQueueWork();
    // Waits until an event is pending (it stays for PumpEvents) or the time
    // is up (kNoTimeLimit: never); true when one is. Wake ends the wait early
    // from any thread, and posting to the main queue wakes it too.
    static constexpr double kNoTimeLimit = -1.0;
    virtual bool WaitForEvent(double seconds) = 0;
    virtual void Wake() = 0;

    // ---- input services
    // Typed text arrives as kTextInput only while text input is on.
    virtual void StartTextInput() = 0;
    // False when the text could not be set.
    virtual bool SetClipboardText(const char* text) = 0;
    // False when the clipboard holds no text.
    virtual bool GetClipboardText(std::string* text) = 0;
    virtual void SetSystemCursor(SystemCursor cursor) = 0;
    virtual void ShowSystemCursor(bool visible) = 0;
    // Whether a press holds the pointer to the window until its release, so
    // that a drag past the window's edge goes on moving outside it (on by
    // default). Each such press costs round trips to the X server.
    virtual void SetPressesHoldThePointer(bool hold) { (void)hold; }

    // ---- time
    virtual void Sleep(double seconds) = 0;
    virtual double Now() = 0;

    // ---- folders, each ending in "/"; "" when it cannot be made
    virtual std::string ResourcesFolder() = 0;
    // The application-support folder; *error says why it could not be made
    // (the path is returned all the same).
    virtual std::string ApplicationSupportFolder(std::string* error) = 0;
    virtual std::string UserDataFolder() = 0;

    // ---- settings in place of user defaults ("" when unset)
    virtual std::string GetSetting(const std::string& key) = 0;
    // Holds the value for this run; false when it could not be kept for the
    // next one, with why as a sentence naming the settings file.
    virtual bool SetSetting(const std::string& key, const std::string& value, std::string* why = nullptr) = 0;

    // ---- web pages
    // Opens an http or https address with xdg-open; other addresses are refused.
    bool OpenWebPage(const char* address);
    // Starts a program with exactly these arguments, no shell; false when it
    // could not start.
    virtual bool Spawn(const std::vector<std::string>& argv) = 0;

protected:
    virtual void PumpSystemEvents(std::vector<PlatformEvent>& events) = 0;

private:
    std::mutex m_queueLock;
    std::vector<std::function<void()>> m_mainQueue;
};

// Whether an address may be handed to the system's opener: http or https,
// no control characters, blanks or DEL.
bool IsOpenableWebAddress(const char* address);

// The XDG folders, created with their parents (mode 0700); "" when that fails.
std::string HomeFolder();
std::string ConfigFolder(); // $XDG_CONFIG_HOME/plotloom/ or ~/.config/plotloom/
std::string DataFolder();   // $XDG_DATA_HOME/plotloom/ or ~/.local/share/plotloom/
// Creates the folder and its parents; false with errno's text.
bool MakeFolders(const std::string& path, std::string* error);
// The folder of the running executable, ending in "/".
std::string ExecutableFolder();

// A small key = value file, written to a temporary file and renamed.
class SettingsFile {
public:
    // Far above any real settings file: a larger one is not read.
    static constexpr uint64_t kMaxFileSize = 1u << 20;

    // A missing file reads as empty; a damaged line is skipped with a
    // warning naming it, and the other lines keep their values. A file over
    // kMaxFileSize, one that is not a regular file, or one that cannot be
    // read, is refused with a warning: the defaults are used and Save leaves
    // the file alone. Another program may be writing the file in place, and
    // a file cut after a line looks whole: what it holds counts as its own
    // only once nothing has written it for kQuietSeconds. Until then it is
    // read again (150 ms in all), the values of the last read are used, and
    // Save leaves the file alone but when it finds the file still as that
    // read found it, and quiet by then.
    void Load(const std::string& path);
    // False, with why as a sentence naming the file, when it was not written
    // (never over kMaxFileSize, which the next start would refuse).
    bool Save(std::string* why = nullptr);
    // Set, then Save; false, with why (also logged, without the value), when
    // the value holds for this run only.
    bool SetAndSave(const std::string& key, const std::string& value, std::string* why);
    bool IsRefused() const { return m_refused; }
    std::string Get(const std::string& key) const;
    // A key that could not read back as itself (blank, a comment, holding
    // "=", a line break or a zero byte) or a value with a zero byte is refused.
    void Set(const std::string& key, const std::string& value);
    const std::map<std::string, std::string>& Values() const { return m_values; }
    // The parsed text's values. A line that is not key = value (no "=", a
    // blank key, an unknown escape, a zero byte) is skipped and its number,
    // from 1, added to `damagedLines`; false when any was. The text's lines
    // are kept for Format.
    bool Parse(const std::string& text, std::vector<int>* damagedLines = nullptr);
    // Whether the bytes read as a whole settings file: every line parses,
    // and the last one is ended.
    static bool ReadsWhole(const std::vector<uint8_t>& bytes);
    // The text read, each line as it was (comments, blank and damaged lines
    // included) but for the lines of values set since, then the keys that
    // had no line.
    std::string Format() const;

    // Tests stand in another program writing the file, and move the clock.
    WholeFileReader reader;
    WallClock clock;

private:
    // One line of the text read; key is empty for a line kept as written.
    struct Line {
        std::string text;
        std::string key;
        std::string value; // as read, to tell whether it changed
    };
    // Whether the file may be written over: it is as this run last read or
    // wrote it, and that was its own (else, for a load not settled, it is
    // quiet by now). A file another program changed since is never written
    // over in this run.
    bool MayWrite();
    // Whether the file is as this run last read or wrote it (`now`: what
    // was found); when it is not, it is never written over in this run.
    bool StillAsRead(FileRead* now);

    std::string m_path;
    std::map<std::string, std::string> m_values;
    std::vector<Line> m_lines;
    bool m_refused = false;
    // The file as this run last read or wrote it; kChanged: never written.
    FileRead m_read;
    bool m_settled = true; // m_read is the file's own
    // Why the file is not written over, as said after its path.
    std::string m_unwritten;
};

} // namespace PL

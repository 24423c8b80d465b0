#pragma once
#include <cstdint>

#include "engine/core/Geometry.h"
#include "engine/core/Object.h"

namespace PL {

class AppRoot;

// The project's design-screen settings as the device reads them.
struct ScreenSettings {
    enum Origin : int32_t { kBottomLeft = 0, kCenter = 1 };
    enum Resize : int32_t {
        kDontResize = 0,
        kStretchToFill = 1,
        kGrowToFit = 2,
        kPreserveAspect = 3,
        kMatchWindow = 4,
    };
    Vec2 designSize{1024.0f, 768.0f};
    int32_t origin = kCenter;
    int32_t resize = kPreserveAspect;
};

// Knows the game window's size and maps the project's design screen into it.
class Device : public Object {
public:
    void Init() override { m_windowChangeFrame = 0; }

    // The design size, or the window size when the game matches the window.
    Vec2 GetScreenSize() const;
    Vec2 GetScreenCenter() const;
    Vec2 GetScreenMinCorner() const;
    Vec2 GetScreenMaxCorner() const;
    Vec2 GetWindowCenter() const;
    Vec2 GetWindowMinCorner() const;
    Vec2 GetWindowMaxCorner() const;

    // Changes below 1e-5 (squared) are ignored; a change stamps the frame.
    void SetWindowSize(Vec2 size);
    Vec2 GetWindowSize() const { return m_windowSize; }
    int32_t GetWindowChangeFrame() const { return m_windowChangeFrame; }

    // Design units to window units.
    void ComputeViewport(Vec2& scale, Vec2& offset) const;

    // The settings of this device's root (its project); a new project's
    // defaults when nothing supplies them.
    ScreenSettings GetScreenSettings() const;

    // Installed by the module that owns the project.
    using ScreenSettingsFn = bool (*)(AppRoot& root, ScreenSettings& out);
    static void SetScreenSettingsSource(ScreenSettingsFn fn);

private:
    Vec2 m_windowSize;
    int32_t m_windowChangeFrame;
};

} // namespace PL

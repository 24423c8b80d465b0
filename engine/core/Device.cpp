/*
 * Works out where the design screen and the window lie in project coordinates, and how design
 * units map to window units. The settings come from one process-wide function, asked again on each
 * query with the device's own root, so a changed project takes effect at once. SetWindowSize
 * stores the window size and stamps the frame; the corner queries and ComputeViewport read that
 * size.
 */
#include "engine/core/Device.h"

#include <algorithm>

#include "engine/core/AppRoot.h"
#include "engine/core/TimeManager.h"

namespace PL {

namespace {

Device::ScreenSettingsFn g_screenSettings = nullptr;

// In these three helpers the origin setting decides where zero lies. For a 1024x768 size with a
// centre origin, the min corner is (-512, -384) and the max corner (512, 384).
Vec2 CenterOf(Vec2 size, int32_t origin) { return origin == ScreenSettings::kBottomLeft ? size * 0.5f : Vec2(); }
Vec2 MinCornerOf(Vec2 size, int32_t origin) { return origin == ScreenSettings::kCenter ? size * -0.5f : Vec2(); }
Vec2 MaxCornerOf(Vec2 size, int32_t origin) {
    if (origin == ScreenSettings::kBottomLeft) return size;
    if (origin == ScreenSettings::kCenter) return size * 0.5f;
    return {};
}

// A zero design component (a damaged project) divides by 1.
float Ratio(float window, float design) { return window / (design != 0.0f ? design : 1.0f); }

} // namespace

void Device::SetScreenSettingsSource(ScreenSettingsFn fn) { g_screenSettings = fn; }

ScreenSettings Device::GetScreenSettings() const {
    ScreenSettings settings;
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (root.IsValid() && g_screenSettings) {
        // Read into a separate copy, so a source that returns false after writing some fields
        // leaves the defaults untouched.
        ScreenSettings read;
        if (g_screenSettings(*root, read)) settings = read;
    }
    return settings;
}

Vec2 Device::GetScreenSize() const {
    const ScreenSettings s = GetScreenSettings();
    return s.resize == ScreenSettings::kMatchWindow ? m_windowSize : s.designSize;
}

Vec2 Device::GetScreenCenter() const { return CenterOf(GetScreenSize(), GetScreenSettings().origin); }
Vec2 Device::GetScreenMinCorner() const { return MinCornerOf(GetScreenSize(), GetScreenSettings().origin); }
Vec2 Device::GetScreenMaxCorner() const { return MaxCornerOf(GetScreenSize(), GetScreenSettings().origin); }
Vec2 Device::GetWindowCenter() const { return CenterOf(m_windowSize, GetScreenSettings().origin); }
Vec2 Device::GetWindowMinCorner() const { return MinCornerOf(m_windowSize, GetScreenSettings().origin); }
Vec2 Device::GetWindowMaxCorner() const { return MaxCornerOf(m_windowSize, GetScreenSettings().origin); }

void Device::SetWindowSize(Vec2 size) {
    // Measured against the stored size, so small steps that are each ignored still add up until
    // one passes.
    if (LengthSquared(size - m_windowSize) < 1e-5f) return;
    m_windowSize = size;
    Handle<AppRoot> root = GetAppRoot(GetPool());
    const bool hasClock = root.IsValid() && root->timeManager.IsValid();
    m_windowChangeFrame = hasClock ? static_cast<int32_t>(root->timeManager->GetFrameCount()) : 0;
}

void Device::ComputeViewport(Vec2& scale, Vec2& offset) const {
    const ScreenSettings s = GetScreenSettings();
    Handle<AppRoot> root = GetAppRoot(GetPool());
    const bool running = root.IsValid() && root->mode == AppRoot::kModePlayer;
    const Vec2 window = m_windowSize;
    const Vec2 design = s.designSize;

    scale = Vec2(1.0f, 1.0f);
    if (running) {
        // For a 1920x1080 window and a 1024x768 design, rx is 1.875 and ry 1.40625. Preserve
        // Aspect takes the smaller, giving a 1440x1080 screen; with a bottom-left origin offset.x
        // is then (1920 - 1440) / 2 = 240.
        const float rx = Ratio(window.x, design.x);
        const float ry = Ratio(window.y, design.y);
        switch (s.resize) {
        case ScreenSettings::kStretchToFill: scale = Vec2(rx, ry); break;
        case ScreenSettings::kGrowToFit: scale = Vec2(std::max(rx, ry), std::max(rx, ry)); break;
        case ScreenSettings::kPreserveAspect: scale = Vec2(std::min(rx, ry), std::min(rx, ry)); break;
        default: break;
        }
    }

    offset = Vec2();
    if (s.origin == ScreenSettings::kCenter) {
        offset = window * 0.5f;
    } else if (s.origin == ScreenSettings::kBottomLeft && running) {
        // The screen size, not the design size: with Match Window the game's
        // screen is the window and sits at its corner.
        const Vec2 scaled = Mul(scale, GetScreenSize());
        // A scaled screen larger than the window keeps offset 0, so the excess runs past the far
        // edge.
        offset.x = scaled.x < window.x ? (window.x - scaled.x) * 0.5f : 0.0f;
        offset.y = scaled.y < window.y ? (window.y - scaled.y) * 0.5f : 0.0f;
    }
}

} // namespace PL

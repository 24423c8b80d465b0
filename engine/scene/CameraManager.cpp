/*
 * Holds the camera's position and zoom and converts points between world and screen with them.
 * Zoom changes go through StoreZoom and position or shake changes through ReportOffset, which pass
 * the result on to the installed callbacks. Stage zooming has bounds of its own and can keep a
 * chosen world point in place on the screen.
 */
#include "engine/scene/CameraManager.h"

#include <algorithm>
#include <cmath>

#include "engine/core/AppRoot.h"
#include "engine/core/Device.h"

namespace PL {

namespace {
// Both callbacks are shared by every manager in the process, so managers of different pools report
// to the same receiver.
CameraManager::ZoomCallback g_zoomCallback = nullptr;
CameraManager::OffsetCallback g_offsetCallback = nullptr;
} // namespace

void CameraManager::SetZoomCallback(ZoomCallback callback) { g_zoomCallback = callback; }
void CameraManager::SetOffsetCallback(OffsetCallback callback) { g_offsetCallback = callback; }

void CameraManager::Init() {
    StoreZoom(1.0f);
    ResetPosition();
}

const Device* CameraManager::GetDevice() const {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    return root.IsValid() && root->device.IsValid() ? root->device.Get() : nullptr;
}

Vec2 CameraManager::ScreenCenter() const {
    const Device* device = GetDevice();
    return device ? device->GetScreenCenter() : Vec2();
}

void CameraManager::StoreZoom(float zoom) {
    m_zoom = zoom;
    if (g_zoomCallback) g_zoomCallback(m_zoom);
}

void CameraManager::ResetZoom() { StoreZoom(1.0f); }

void CameraManager::ResetPosition() {
    m_position = ScreenCenter();
    ReportOffset();
}

void CameraManager::SetZoom(float zoom) {
    if (zoom == 0.0f || std::isnan(zoom)) return;
    // Clamping works on the size alone and the sign is put back, so a negative zoom stays
    // negative.
    StoreZoom(std::copysign(std::clamp(std::fabs(zoom), kMinZoom, kMaxZoom), zoom));
}

float CameraManager::GetMinStageZoom() const {
    const Device* device = GetDevice();
    if (!device) return kMinStageZoom;
    const Vec2 design = device->GetScreenSize();
    float floor = kMinStageZoom;
    if (design.x > 0.0f) floor = std::min(floor, kFloorSpanX / design.x);
    if (design.y > 0.0f) floor = std::min(floor, kFloorSpanY / design.y);
    // A design no setting takes (a damaged project) stops where any camera does.
    return std::max(floor, kMinZoom);
}

void CameraManager::SetStageZoom(float zoom) {
    if (zoom == 0.0f || std::isnan(zoom)) return;
    StoreZoom(std::clamp(zoom, GetMinStageZoom(), kMaxStageZoom));
}

void CameraManager::SetPosition(Vec2 position) {
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) return;
    m_position = position;
    ReportOffset();
}

void CameraManager::SetShakeOffset(Vec2 offset) {
    m_shakeOffset = offset;
    ReportOffset();
}

void CameraManager::ReportOffset() const {
    if (!g_offsetCallback) return;
    // With the screen centre at (400, 300) and the camera at (500, 300) the offset is (-100, 0):
    // the world shifts against the camera. The shake enters here only, and WorldToScreen leaves it
    // out.
    const Vec2 offset = m_shakeOffset - (m_position - ScreenCenter());
    g_offsetCallback(offset.x, offset.y);
}

Vec2 CameraManager::WorldToScreen(Vec2 world) const { return (world - (m_position - ScreenCenter())) * m_zoom; }

Vec2 CameraManager::ScreenToWorld(Vec2 screen) const {
    const Vec2 origin = m_position - ScreenCenter();
    return Vec2{(screen.x == 0.0f ? screen.x : screen.x / m_zoom) + origin.x,
                (screen.y == 0.0f ? screen.y : screen.y / m_zoom) + origin.y};
}

Vec2 CameraManager::GetViewCentre() const {
    const Device* device = GetDevice();
    // The input's stage points are measured from the view's origin: its
    // middle for a Center origin, its lower left corner for a Bottom Left one.
    return ScreenToWorld(device ? device->GetWindowCenter() : Vec2());
}

void CameraManager::ZoomAt(Vec2 world, float factor) {
    const float zoom = factor * m_zoom;
    const float held = std::clamp(zoom, GetMinStageZoom(), kMaxStageZoom);
    // Clamping can turn a request round: a zoom already below the stage minimum would grow when
    // zooming out, so it is left alone.
    if ((factor < 1.0f && held > m_zoom) || (factor > 1.0f && held < m_zoom)) return;
    SetStageZoomAt(world, zoom);
}

void CameraManager::SetStageZoomAt(Vec2 world, float zoom) {
    const float before = m_zoom;
    const Vec2 screen = WorldToScreen(world);
    SetStageZoom(zoom);
    // A zoom held at its bound leaves the view where it is, so a key held
    // there gathers no rounding.
    if (m_zoom == before) return;
    // The screen place was taken with the old zoom and is mapped back with the new one. With
    // centre and position at 0, world x 10 and a zoom from 1 to 2, screen x 10 maps back to 5, the
    // position becomes 5, and (10 - 5) * 2 is 10 again.
    const Vec2 moved = ScreenToWorld(screen);
    SetPosition(m_position - (moved - world));
}

} // namespace PL

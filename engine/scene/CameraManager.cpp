#include "engine/scene/CameraManager.h"

#include "engine/core/AppRoot.h"
#include "engine/core/Device.h"

namespace PL {

void CameraManager::Init() {
    m_zoom = 1.0f;
    ResetPosition();
}

Vec2 CameraManager::ScreenCenter() const {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    return root.IsValid() && root->device.IsValid() ? root->device->GetScreenCenter() : Vec2();
}

void CameraManager::ResetPosition() { m_position = ScreenCenter(); }

void CameraManager::SetZoom(float zoom) {
    if (zoom == 0.0f) return;
    m_zoom = zoom;
}

Vec2 CameraManager::WorldToScreen(Vec2 world) const { return (world - (m_position - ScreenCenter())) * m_zoom; }

Vec2 CameraManager::ScreenToWorld(Vec2 screen) const {
    const Vec2 origin = m_position - ScreenCenter();
    return Vec2{(screen.x == 0.0f ? screen.x : screen.x / m_zoom) + origin.x,
                (screen.y == 0.0f ? screen.y : screen.y / m_zoom) + origin.y};
}

} // namespace PL

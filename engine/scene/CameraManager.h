#pragma once
#include "engine/core/Geometry.h"
#include "engine/core/Object.h"

namespace PL {

// The camera of one root: where the view looks, its zoom and the shake
// offset, and the conversion between screen and world points.
class CameraManager : public Object {
public:
    void Init() override;

    void ResetZoom() { SetZoom(1.0f); }
    void ResetPosition();
    void SetZoom(float zoom);
    float GetZoom() const { return m_zoom; }
    void SetPosition(Vec2 position) { m_position = position; }
    Vec2 GetPosition() const { return m_position; }
    void SetShakeOffset(Vec2 offset) { m_shakeOffset = offset; }
    Vec2 GetShakeOffset() const { return m_shakeOffset; }

    Vec2 WorldToScreen(Vec2 world) const;
    // Per axis screen / zoom + (position - centre); a zero coordinate is
    // divided by 1, so it maps to position - centre even at zoom 0.
    Vec2 ScreenToWorld(Vec2 screen) const;

private:
    Vec2 ScreenCenter() const;

    Vec2 m_position;
    Vec2 m_shakeOffset;
    float m_zoom = 0.0f;
};

} // namespace PL

#pragma once
#include "engine/core/Geometry.h"
#include "engine/core/Object.h"

namespace PL {

class Device;

// The camera of one root: where the view looks, its zoom and the shake
// offset, and the conversion between screen and world points. Every change
// reaches the renderer through two process-wide callbacks.
class CameraManager : public Object {
public:
    // The stage's bounds, held by the author's keys, wheel, zoom tool and
    // digits: below a tenth the stage shows no ruler label, and past them a
    // held key or the wheel would run the zoom to 0 or infinity, and a point
    // under the pointer with it.
    static constexpr float kMinStageZoom = 0.1f, kMaxStageZoom = 10.0f;
    // At its smallest zoom the stage shows the whole design within this many
    // stage pixels: a design larger than ten times it (the settings take up
    // to 16384 square) takes the floor below kMinStageZoom.
    static constexpr float kFloorSpanX = 320.0f, kFloorSpanY = 240.0f;
    // Any camera's, a game's included: wide, only so that every point it
    // maps stays finite. The sign is the caller's.
    static constexpr float kMinZoom = 1e-4f, kMaxZoom = 1e4f;

    using ZoomCallback = void (*)(float zoom);
    using OffsetCallback = void (*)(float x, float y);
    // Shared by every camera manager of the process; the last change of any
    // of them wins.
    static void SetZoomCallback(ZoomCallback callback);
    static void SetOffsetCallback(OffsetCallback callback);

    void Init() override;

    void ResetZoom();
    void ResetPosition();
    // A zoom of 0, or one that is not a number, is ignored: nothing is
    // stored or reported. Any other is held within kMinZoom..kMaxZoom
    // (its size; the sign stays).
    void SetZoom(float zoom);
    // The same within the stage's bounds.
    void SetStageZoom(float zoom);
    // The stage's lower bound: kMinStageZoom, or less for a design too large
    // to show whole there.
    float GetMinStageZoom() const;
    float GetZoom() const { return m_zoom; }
    // A position that is not finite is ignored.
    void SetPosition(Vec2 position);
    Vec2 GetPosition() const { return m_position; }
    void SetShakeOffset(Vec2 offset);
    Vec2 GetShakeOffset() const { return m_shakeOffset; }
    // Reports shake offset - (position - screen centre) to the offset callback.
    void ReportOffset() const;

    // (world - (position - centre)) x zoom; the shake takes no part.
    Vec2 WorldToScreen(Vec2 world) const;
    // Per axis screen / zoom + (position - centre); a zero coordinate is
    // divided by 1, so it maps to position - centre even at zoom 0.
    Vec2 ScreenToWorld(Vec2 screen) const;
    // The world point at the middle of the view (in the editor, the stage's
    // centre, wherever the project puts its origin).
    Vec2 GetViewCentre() const;
    // Zooms by factor, within the stage's bounds, while the world point
    // keeps its place on the screen. A zoom already outside them (a game's
    // camera, a design made smaller since) is never stepped the other way.
    void ZoomAt(Vec2 world, float factor);
    // SetStageZoom, the world point keeping its place on the screen.
    void SetStageZoomAt(Vec2 world, float zoom);

private:
    const Device* GetDevice() const;
    Vec2 ScreenCenter() const;
    void StoreZoom(float zoom);

    Vec2 m_position;
    Vec2 m_shakeOffset;
    float m_zoom = 0.0f;
};

} // namespace PL

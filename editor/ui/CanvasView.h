#pragma once
// The zoomable, pannable area the animation editor shows its sprite sheet
// on, with a grid and a rubber band.
#include <cstdint>

namespace PL {

class CanvasView {
public:
    static constexpr float kMinZoom = 0.1f;

    void HandleInput();
    void Begin();
    void DrawBackground(uint32_t fill, uint32_t border, float gridStep);
    void ToScreen(float px, float py, float& sx, float& sy) const {
        sx = position[0] + pan[0] + zoom * px;
        sy = position[1] + pan[1] + zoom * py;
    }
    // The image point under a screen point.
    void ToImage(float sx, float sy, float& px, float& py) const {
        px = (sx - position[0] - pan[0]) / zoom;
        py = (sy - position[1] - pan[1]) / zoom;
    }
    void DrawSelectionRect(uint32_t fill, uint32_t border) const;
    void End();
    // One wheel step of `wheel` notches, never below the least zoom.
    void ApplyWheel(float wheel);

    float pan[2] = {0, 0};
    float lastMouse[2] = {0, 0};
    float zoom = 1.0f;
    float selectionStart[2] = {0, 0};
    float selectionEnd[2] = {0, 0};
    bool wasSelecting = false;
    bool selecting = false;
    float position[2] = {0, 0};
    float size[2] = {0, 0};
    bool hovered = false;
    bool active = false;
};

} // namespace PL

#pragma once
#include <cstdint>

// The flat entry functions through which the shell and the render system
// drive and read the engine. Each works on the current root: the play root
// while a game plays, else the editor root.

// One engine frame of the current root.
void Engine_tick();
// Loads the scene of that asset name (a leading "/" makes it an absolute
// path) and makes it current, resetting the camera. False, with the current
// scene left as it was, when the scene cannot be found or its file cannot be
// read.
bool Load_scene(const char* name);

// The project summary the shell and the settings pane exchange with the
// engine; strings point into the project and are null when empty.
struct ProjectInfo {
    const char* title = nullptr;
    const char* company = nullptr;
    const char* copyright = nullptr;
    const char* firstScene = nullptr;
    int32_t originLocation = 0;
    int32_t resizeBehaviour = 0;
    uint8_t windowResizable = 0;
    int32_t rulerUnits = 0;
    int32_t gridUnits = 0;
    uint8_t antiAliasing = 0;
    uint8_t allowUsageStatistics = 0;
    int32_t steamAppId = 0;
};

void Engine_getWindowSize(int32_t* width, int32_t* height);
// Callers preset 1, 1, 0, 0; left as they are when there is no device.
void Engine_getViewport(float* scaleX, float* scaleY, float* offsetX, float* offsetY);
void Engine_getResolution(int32_t* width, int32_t* height);
void Engine_getScreenBounds(float* left, float* top, float* right, float* bottom);
ProjectInfo* Engine_getProjectInfo(ProjectInfo* info);
float Engine_getTime();
void Engine_resetRenderContext();
// The render system's draw-list callbacks and the camera manager's, as the
// shell installs them at start-up.
void Engine_installRenderCallbacks();

#pragma once
#include <cstdint>
#include <functional>

// The flat entry functions through which the shell and the panes drive and
// read the engine. Each works on the current root: the play root while a game
// plays, else the editor root, which the first such call creates.

namespace PL {
class AppRoot;
struct DrawItem;
struct RenderVertex;
class RenderContext;
} // namespace PL

// ---- Project, scene and frame ----------------------------------------------

// Reads the project file into a fresh editor root (a player program: into its
// player root). False when the file cannot be read, and while a game plays in
// the editor (nothing then changes).
bool Project_load(const char* path);
// Loads the scene of that asset name (a leading "/" makes it an absolute
// path) and makes it current, resetting the camera. False, with the current
// scene left as it was, when the scene cannot be found or its file cannot be
// read. The scene-loaded notification runs either way.
bool Load_scene(const char* name);
// One engine frame of the current root.
void Engine_tick();
// Removes the current root from the root map.
void Engine_shutdown();
void Engine_resetRenderContext();

// ---- Window, viewport and project queries -----------------------------------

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

void Engine_setWindowSize(int32_t width, int32_t height);
void Engine_getWindowSize(int32_t* width, int32_t* height);
// Callers preset 1, 1, 0, 0; left as they are when there is no device.
void Engine_getViewport(float* scaleX, float* scaleY, float* offsetX, float* offsetY);
void Engine_getResolution(int32_t* width, int32_t* height);
void Engine_getScreenBounds(float* left, float* top, float* right, float* bottom);
ProjectInfo* Engine_getProjectInfo(ProjectInfo* info);
float Engine_getTime();
void Engine_setInternalAssetsRoot(const char* folder);
void Engine_setSaveFolder(const char* folder);
// Sets the current scene's mouse-position display.
void Engine_setSceneFlag(int32_t showMousePosition);
void Open_URL(const char* address);
// The render system's draw-list callbacks and the camera manager's, as the
// shell installs them at start-up.
void Engine_installRenderCallbacks();

// ---- Input (nothing when the current root has no input manager) -------------

void Engine_pointerDown(int32_t x, int32_t y, int32_t button);
void Engine_pointerUp(int32_t x, int32_t y, int32_t doubleClick, int32_t button);
void Engine_pointerDrag(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t button);
void Engine_pointerMove(int32_t x, int32_t y, int32_t dx, int32_t dy);
void Engine_scroll(float amount);
void Engine_keyDown(uint64_t keys);
void Engine_keyUp(uint64_t keys);
void Engine_textInput(const char* text);
// A controller button held: sent every frame while it is, and its release
// once when it no longer counts (let go, or its input goes elsewhere).
void Engine_controllerButton(int32_t controller, int32_t button);
void Engine_controllerButtonUp(int32_t controller, int32_t button);
void Engine_controllerAxis(int32_t controller, int32_t axis, float value);
uint8_t Engine_isCursorVisible();
void Engine_setViewFocused(int32_t focused);
// Which root's input the input entries reach now (an id that changes with
// Play, Stop and a project opened; -1 for none). The root left behind has
// let go of all it held by the time this returns.
int64_t Engine_inputTarget();
// Nothing when the current root has no sound manager (the editor root).
void Engine_suspendAudio();
void Engine_resumeAudio();

// ---- Host callbacks ----------------------------------------------------------
// Each setter stores its pointer in the module that calls it. The shell runs
// them all before the first Engine_setWindowSize.

void Engine_setLogCallbacks(void (*info)(const char* text), void (*fatal)(const char* text));
void Engine_setCreateTextureCallback(int32_t (*callback)(const uint8_t* pixels, int32_t width, int32_t height,
                                                         int32_t channels, bool hasMips));
void Engine_setUpdateTextureCallback(void (*callback)(int32_t id, int32_t level, const uint8_t* pixels,
                                                      int32_t width, int32_t height, int32_t channels, bool flag));
void Engine_setSubmitCallback(void (*callback)(const PL::DrawItem* items, int32_t count,
                                               const PL::RenderVertex* vertices, int32_t vertexBytes));
void Engine_setUploadVerticesCallback(void (*callback)(const PL::RenderVertex* vertices, int32_t bytes));
void Engine_setResetCallback(void (*callback)(PL::RenderContext* context));
void Engine_setCameraZoomCallback(void (*callback)(float zoom));
void Engine_setCameraOffsetCallback(void (*callback)(float x, float y));
void Engine_setOpenURLCallback(void (*callback)(const char* address));
void Engine_setQuitCallback(void (*callback)());
void Engine_setAdjustWindowCallback(void (*callback)(int32_t mode));

// ---- Hooks the libraries above the engine install at start-up ---------------

// Reports a usage event (sent only when the project allows statistics).
using UsageEventHook = void (*)(const char* name);
// Copies the account state aside; the result puts it into a fresh root.
using AccountRestore = std::function<void(PL::AppRoot& fresh)>;
using AccountSaveHook = AccountRestore (*)(PL::AppRoot& current);

// Steps the editor root's web requests and hands out their answers while a
// game plays in the editor (the rest of the editor root stands still then).
using EditorUnderPlayHook = void (*)(PL::AppRoot& editorRoot);

void Engine_setUsageEventHook(UsageEventHook hook);
void Engine_setAccountHook(AccountSaveHook hook);
void Engine_setEditorUnderPlayHook(EditorUnderPlayHook hook);

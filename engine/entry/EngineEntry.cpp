/*
 * Lets a host drive the engine through plain functions that load projects and scenes, step frames,
 * pass on input and answer queries. Most of them look up the current root afresh, check that the
 * service they need exists and forward the call, so they follow the switch between editor and game
 * without keeping a root of their own. Input goes through CurrentInput, which remembers the last
 * manager used and makes it release its held input when another takes over. Project_load swaps the
 * old root for a fresh one, and Engine_tick runs one frame in a fixed order.
 */
#include "engine/entry/EngineEntry.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "engine/core/AppRoot.h"
#include "engine/core/Device.h"
#include "engine/core/EventManager.h"
#include "engine/core/HostHooks.h"
#include "engine/core/JobManager.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/TimeManager.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/RenderContext.h"
#include "engine/media/RenderSystem.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/StageEditorInterface.h"
#include "engine/sound/SoundManager.h"
#include "engine/text/SaveGameManager.h"
#include "engine/variables/ListDatabase.h"

using namespace PL;

namespace {
// A null hook simply turns its feature off: no usage events, no account carried over a project
// load, no editor step under a running game.
UsageEventHook g_usageEvent = nullptr;
AccountSaveHook g_accountSave = nullptr;
EditorUnderPlayHook g_editorUnderPlay = nullptr;

// Sent only when the current root's project allows usage statistics.
void ReportUsage(const char* name) {
    // The permission is read from the project that is current at the time of the call, so the
    // answer can change from one call to the next.
    Handle<AppRoot> root = GetCurrentAppRoot();
    if (!g_usageEvent || !root.IsValid() || !root->project.IsValid() || !root->project->usageStatistics) return;
    g_usageEvent(name);
}

// The input manager that took the last input. Ids are never reused, so a
// manager gone since is simply not found.
int64_t g_inputTaker = -1;

// The current root's input manager. When it is not the one that took the
// last input (Play, Stop or a project opened since), the one left behind
// lets go of all it holds first: the editor keeps no key the game saw
// released, and a game's held keys end with it.
Handle<InputManager> CurrentInput() {
    // Suppose the editor's manager has id 12 and the play root's has id 40. The first input after
    // Play finds 40 against a stored 12, stores 40 and makes manager 12 release. Later calls find
    // 40 on both sides and go straight through.
    Handle<AppRoot> root = GetCurrentAppRoot();
    Handle<InputManager> input = root.IsValid() ? root->inputManager : Handle<InputManager>();
    // With no input manager the id is -1, which counts as a change too, so the last manager still
    // lets go.
    const int64_t id = input.IsValid() ? input.GetId() : -1;
    if (id != g_inputTaker) {
        const int64_t left = g_inputTaker;
        // The new id is stored before ReleaseAll runs. If a release led back into an input
        // function, the ids would already match and nothing would be released twice.
        g_inputTaker = id;
        // Keeping an id and not a handle means this file does not hold an old manager alive. The
        // cast relies on g_inputTaker only ever being given the id of an input manager, or -1.
        if (Object* object = ObjectTable::Instance().GetObject(left)) static_cast<InputManager*>(object)->ReleaseAll();
    }
    return input;
}
} // namespace

void Engine_setUsageEventHook(UsageEventHook hook) { g_usageEvent = hook; }
void Engine_setAccountHook(AccountSaveHook hook) { g_accountSave = hook; }
void Engine_setEditorUnderPlayHook(EditorUnderPlayHook hook) { g_editorUnderPlay = hook; }

// ---- Project, scene and frame ----------------------------------------------

bool Project_load(const char* path) {
    // Runs while the old root is still current, so the outgoing project's setting decides whether
    // the event is sent, not that of the project about to load.
    ReportUsage("Project_load");
    Handle<AppRoot> current = GetCurrentAppRoot();
    Handle<AppRoot> editorRoot = GetEditorAppRoot(false);
    // A game playing in the editor: its root would take the project while the
    // editor root (its scene, its undo history) went. Stop the game first.
    if (current.IsValid() && current->GetPool() != 0 && editorRoot.IsValid() && editorRoot->editor.IsValid()) {
        // The refusal comes before anything is released, so the game and the editor carry on as
        // they were.
        PL_LOG("Project_load: a game is playing; stop it before loading a project");
        return false;
    }
    // Checked before the old root is dropped, so a null path does not cost the user the open
    // project.
    if (!path || !current.IsValid()) return false;
    // The account state must be taken while the old root still exists. Without a hook the function
    // is empty, which is tested before it is called below.
    AccountRestore restoreAccount = g_accountSave ? g_accountSave(*current) : AccountRestore();
    // The released editor root takes its text databases with it.
    current.Reset();
    editorRoot.Reset();
    // Both handles above are dropped first, so that nothing held here keeps the old root alive
    // beside the one that replaces it.
    UnregisterAppRoot(0);
    // The seed counts whole seconds, so two loads within the same second start the same random
    // sequence.
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    // The old root has left the map, so this lookup provides the fresh one. The old handles must
    // not be used from here on.
    Handle<AppRoot> root = GetCurrentAppRoot();
    if (!root.IsValid() || !root->project.IsValid()) return false;
    const std::string text = path;
    const size_t separator = text.find_last_of("/\\");
    // The separator stays in the folder: "/games/demo/main" gives "/games/demo/". A bare file name
    // has no separator and leaves the base folder alone. This comes before Load so that the new
    // folder is already in place while the project is read.
    if (separator != std::string::npos && root->assetDatabase.IsValid())
        root->assetDatabase->SetBaseFolder(text.substr(0, separator + 1).c_str());
    // A failed load does not return here. The old project is already gone, so the steps below
    // still run on the fresh root and the failure is only reported at the end.
    const bool loaded = root->project->Load(path, root->contentStorage);
    // The editor's project lists take what their files hold now, as a
    // scene's do when it opens; the editor tells of them with the first
    // scene it opens.
    if (loaded && root->mode == AppRoot::kModeEditor && root->project->lists.IsValid())
        root->project->lists->TakeChangedSources();
    // A player starts its platform only after the project has been read; a root in another mode
    // gets the saved account state back.
    if (root->mode == AppRoot::kModePlayer) {
        if (root->platform.IsValid()) root->platform->Start();
    } else if (restoreAccount) {
        restoreAccount(*root);
    }
    return loaded;
}


// The root is taken once and held for the whole frame, so if a step makes another root current,
// the rest of this frame still finishes on the one it began with.
void Engine_tick() {
    Handle<AppRoot> root = GetCurrentAppRoot();
    if (!root.IsValid()) return;
    if (StageEditorInterface* editor = GetStageEditor(*root)) editor->Update();
    // Play mode's pause lives in the editor root's editor, read without
    // making the root; a pending step is taken every frame.
    bool paused = false, step = false;
    Handle<AppRoot> editorRoot = GetEditorAppRoot(false);
    if (StageEditorInterface* editor = editorRoot.IsValid() ? GetStageEditor(*editorRoot) : nullptr) {
        paused = editor->IsPaused();
        // Taken even when not paused, so a step requested while the game runs is used up at once
        // and does not advance a later pause by a frame.
        step = editor->ConsumeStepFrame();
    }
    // Platform, jobs and events run whether paused or not. They come before the scene, so its
    // update follows whatever they delivered this frame.
    if (root->platform.IsValid()) root->platform->Update();
    if (root->jobManager.IsValid()) root->jobManager->Tick();
    if (root->eventManager.IsValid()) root->eventManager->ProcessEvents();
    // Under a game playing in the editor the editor's web requests go on: a
    // paid answer neither times out unread nor waits for Stop.
    if (g_editorUnderPlay && editorRoot.IsValid() && editorRoot.GetId() != root.GetId()) g_editorUnderPlay(*editorRoot);
    // When paused with a step pending, the scene updates once. On the next frame the step is gone
    // and the draw list is only shown again.
    if (!paused || step) {
        if (root->sceneManager.IsValid()) root->sceneManager->Update();
    } else if (root->renderContext.IsValid()) {
        // The last draw list again, so the paused game stays on screen.
        root->renderContext->Flush();
    }
    // Comes last so that the input of this frame stays open until the scene has updated. It is
    // reached on paused frames too.
    if (root->inputManager.IsValid()) root->inputManager->EndFrame();
}

bool Load_scene(const char* name) {
    ReportUsage("Load_scene");
    Handle<AppRoot> root = GetCurrentAppRoot();
    bool found = false;
    // Only scene files: the asset database would make any other name a new
    // empty scene.
    const size_t length = name ? std::strlen(name) : 0;
    // The length test asks for at least one character before the extension: ".pls" is refused,
    // "a.pls" and "A.PLS" pass. A null name has length 0, so the comparison that would read it is
    // never reached.
    const bool sceneName = length > 4 && strcasecmp(name + length - 4, ".pls") == 0;
    if (sceneName && root.IsValid() && root->sceneManager.IsValid()) {
        Handle<SceneAsset> asset = root->sceneManager->RequestScene(name, true);
        // A scene file that could not be read counts as not found: switching to
        // it would leave an empty scene that the next save writes over the file.
        found = asset.IsValid() && asset->IsLoaded();
        if (found) {
            root->sceneManager->SetScene(asset);
            // The camera is reset only after a successful switch, so a failed load keeps the view
            // along with the scene.
            if (root->cameraManager.IsValid()) {
                root->cameraManager->ResetZoom();
                root->cameraManager->ResetPosition();
            }
        }
    }
    // Does not depend on found, but only a root that holds an editor sends it.
    if (root.IsValid() && root->editor.IsValid()) NotifySceneLoaded();
    return found;
}

void Engine_shutdown() {
    Handle<AppRoot> root = GetCurrentAppRoot();
    if (!root.IsValid()) return;
    // The pool has to be read before the handle is dropped, as it is the only thing left to name
    // the root by. While a game plays this is the play root, and the editor root stays registered.
    const int32_t pool = root->GetPool();
    root.Reset();
    UnregisterAppRoot(pool);
}

void Engine_resetRenderContext() {
    Handle<AppRoot> root = GetCurrentAppRoot();
    if (root.IsValid() && root->renderContext.IsValid()) root->renderContext->Reset();
}

// ---- Window, viewport and project queries -----------------------------------

void Engine_setWindowSize(int32_t width, int32_t height) {
    // Reaches the current root's device only. A play root begins with the editor's size, copied in
    // InitPlayMode.
    Handle<AppRoot> root = GetCurrentAppRoot();
    if (root.IsValid() && root->device.IsValid()) root->device->SetWindowSize(Vec2{float(width), float(height)});
}

void Engine_getWindowSize(int32_t* width, int32_t* height) {
    Handle<AppRoot> root = GetCurrentAppRoot();
    Vec2 size;
    if (root.IsValid() && root->device.IsValid()) size = root->device->GetWindowSize();
    // The cast cuts off any fraction. A caller may pass null for a value it does not want, here
    // and in the queries below.
    if (width) *width = static_cast<int32_t>(size.x);
    if (height) *height = static_cast<int32_t>(size.y);
}

void Engine_getViewport(float* scaleX, float* scaleY, float* offsetX, float* offsetY) {
    Handle<AppRoot> root = GetCurrentAppRoot();
    if (!root.IsValid() || !root->device.IsValid()) return;
    Vec2 scale, offset;
    root->device->ComputeViewport(scale, offset);
    if (scaleX) *scaleX = scale.x;
    if (scaleY) *scaleY = scale.y;
    if (offsetX) *offsetX = offset.x;
    if (offsetY) *offsetY = offset.y;
}

void Engine_getResolution(int32_t* width, int32_t* height) {
    Handle<AppRoot> root = GetCurrentAppRoot();
    // Unlike the viewport query, this one writes its outputs even when there is no project, as 0
    // by 0.
    const bool has = root.IsValid() && root->project.IsValid();
    if (width) *width = has ? root->project->screenWidth : 0;
    if (height) *height = has ? root->project->screenHeight : 0;
}

void Engine_getScreenBounds(float* left, float* top, float* right, float* bottom) {
    Handle<AppRoot> root = GetCurrentAppRoot();
    Vec2 lo, hi;
    if (root.IsValid() && root->device.IsValid()) {
        lo = root->device->GetScreenMinCorner();
        hi = root->device->GetScreenMaxCorner();
    }
    if (left) *left = lo.x;
    // Top takes the larger y, since y grows upwards here. Corners (-8, -4.5) and (8, 4.5) give
    // left -8, top 4.5, right 8 and bottom -4.5.
    if (top) *top = hi.y;
    if (right) *right = hi.x;
    if (bottom) *bottom = lo.y;
}

ProjectInfo* Engine_getProjectInfo(ProjectInfo* info) {
    if (!info) return info;
    *info = ProjectInfo();
    // The structure has been cleared by now, so without a project the caller gets defaults and not
    // the values of an earlier call.
    Handle<AppRoot> root = GetCurrentAppRoot();
    if (!root.IsValid() || !root->project.IsValid()) return info;
    const Project& p = *root->project;
    auto text = [](const char* t) { return t && *t ? t : nullptr; };
    // The four pointers are not copies. A caller that needs the text after Project_load replaces
    // the project has to copy it first.
    info->title = text(p.GetTitle());
    info->company = text(p.GetCompany());
    info->copyright = text(p.GetCopyright());
    info->firstScene = text(p.GetFirstScene());
    info->originLocation = p.originLocation;
    info->resizeBehaviour = p.resizeBehaviour;
    // The project keeps no window-resizable setting.
    info->windowResizable = 0;
    info->rulerUnits = p.rulerUnits;
    info->gridUnits = p.gridUnits;
    info->antiAliasing = p.antiAliasing;
    info->allowUsageStatistics = p.usageStatistics;
    info->steamAppId = p.steamAppId;
    return info;
}

float Engine_getTime() {
    Handle<AppRoot> root = GetCurrentAppRoot();
    return root.IsValid() && root->timeManager.IsValid() ? root->timeManager->GetTime() : 0.0f;
}

void Engine_setInternalAssetsRoot(const char* folder) { SetInternalAssetsRoot(folder); }

void Engine_setSaveFolder(const char* folder) {
    Handle<AppRoot> root = GetCurrentAppRoot();
    if (!folder || !root.IsValid() || !root->saveGameManager.IsValid()) return;
    std::string path = folder;
    // "/data/saves" becomes "/data/saves/", and a path that already ends in a slash is left alone.
    // The empty test must come first, because back() on an empty string is undefined.
    if (path.empty() || path.back() != '/') path += '/';
    root->saveGameManager->SetFolder(path);
}

void Engine_installRenderCallbacks() {
    RenderSystem_Linux::InstallCallbacks();
    // The zoom and offset callbacks go to the same setters as Engine_setCameraZoomCallback and
    // Engine_setCameraOffsetCallback, so whichever is called last wins.
    CameraManager::SetZoomCallback(&RenderSystem_Linux::OnCameraZoom);
    CameraManager::SetOffsetCallback(&RenderSystem_Linux::OnCameraOffset);
}
void Engine_setSceneFlag(int32_t showMousePosition) {
    Handle<AppRoot> root = GetCurrentAppRoot();
    if (!root.IsValid() || !root->sceneManager.IsValid()) return;
    Handle<Scene> scene = root->sceneManager->GetCurrentScene();
    // Any non-zero value is stored as 1. The flag sits on the scene object, so another scene keeps
    // its own.
    if (scene.IsValid()) scene->showMousePosition = showMousePosition ? 1 : 0;
}

void Open_URL(const char* address) {
    // The event carries only the function's name; the address is not part of it.
    ReportUsage("Open_URL");
    CallOpenUrlHook(address);
}

// ---- Input ------------------------------------------------------------------

void Engine_pointerDown(int32_t x, int32_t y, int32_t button) {
    // As in the other input functions, CurrentInput may first make the previous manager release,
    // before this press is delivered to the new one.
    if (Handle<InputManager> input = CurrentInput(); input.IsValid()) input->OnPointerDown(x, y, button);
}
void Engine_pointerUp(int32_t x, int32_t y, int32_t doubleClick, int32_t button) {
    if (Handle<InputManager> input = CurrentInput(); input.IsValid()) input->OnPointerUp(x, y, doubleClick != 0, button);
}
// The button comes last here but before the deltas in OnPointerDrag, so keep the order in mind
// when changing either.
void Engine_pointerDrag(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t button) {
    if (Handle<InputManager> input = CurrentInput(); input.IsValid())
        input->OnPointerDrag(x, y, button, float(dx), float(dy));
}
void Engine_pointerMove(int32_t x, int32_t y, int32_t dx, int32_t dy) {
    if (Handle<InputManager> input = CurrentInput(); input.IsValid()) input->OnPointerMove(x, y, float(dx), float(dy));
}
void Engine_scroll(float amount) {
    if (Handle<InputManager> input = CurrentInput(); input.IsValid()) input->OnScroll(amount);
}
void Engine_keyDown(uint64_t keys) {
    if (Handle<InputManager> input = CurrentInput(); input.IsValid()) input->OnKeyDown(keys);
}
void Engine_keyUp(uint64_t keys) {
    if (Handle<InputManager> input = CurrentInput(); input.IsValid()) input->OnKeyUp(keys);
}
void Engine_textInput(const char* text) {
    // The text is tested only after CurrentInput has run, so a null text still completes a change
    // of input manager.
    if (Handle<InputManager> input = CurrentInput(); input.IsValid() && text) input->AppendText(text);
}
void Engine_controllerButton(int32_t controller, int32_t button) {
    // A negative index must be dropped before the cast: -1 would turn into 4294967295. The early
    // return also leaves the input manager unchanged.
    if (controller < 0 || button < 0) return;
    if (Handle<InputManager> input = CurrentInput(); input.IsValid())
        input->SetControllerButton(uint32_t(controller), uint32_t(button), true);
}
void Engine_controllerButtonUp(int32_t controller, int32_t button) {
    // The same guard as for the press, so a press that was refused has no release either.
    if (controller < 0 || button < 0) return;
    if (Handle<InputManager> input = CurrentInput(); input.IsValid())
        input->SetControllerButton(uint32_t(controller), uint32_t(button), false);
}
void Engine_controllerAxis(int32_t controller, int32_t axis, float value) {
    if (controller < 0 || axis < 0) return;
    if (Handle<InputManager> input = CurrentInput(); input.IsValid())
        input->SetControllerAxis(uint32_t(controller), uint32_t(axis), value);
}
uint8_t Engine_isCursorVisible() {
    // Even this query goes through CurrentInput, so asking about the cursor can make the previous
    // manager release. With no manager the answer is 0.
    Handle<InputManager> input = CurrentInput();
    return input.IsValid() && input->IsMouseVisible() ? 1 : 0;
}
int64_t Engine_inputTarget() {
    Handle<InputManager> input = CurrentInput();
    // After the call this equals g_inputTaker, so a host can compare it with an earlier value to
    // notice that input has moved.
    return input.IsValid() ? input.GetId() : -1;
}
void Engine_setViewFocused(int32_t focused) {
    // Only the manager that is current now is told; one that takes over later does not learn the
    // focus from this call.
    if (Handle<InputManager> input = CurrentInput(); input.IsValid()) input->SetViewFocused(focused != 0);
}
void Engine_suspendAudio() {
    // Takes the root directly and not through CurrentInput, so suspending audio releases no input.
    Handle<AppRoot> root = GetCurrentAppRoot();
    if (root.IsValid() && root->soundManager.IsValid()) root->soundManager->SuspendDevice();
}
void Engine_resumeAudio() {
    Handle<AppRoot> root = GetCurrentAppRoot();
    if (root.IsValid() && root->soundManager.IsValid()) root->soundManager->ResumeDevice();
}

// ---- Host callbacks ----------------------------------------------------------

void Engine_setLogCallbacks(void (*info)(const char*), void (*fatal)(const char*)) { SetLogCallbacks(info, fatal); }
// The render callbacks are set on the class and not on a context, so they need no new installation
// when Play or Project_load brings in another root.
void Engine_setCreateTextureCallback(int32_t (*callback)(const uint8_t*, int32_t, int32_t, int32_t, bool)) {
    RenderContext::SetCreateTextureCallback(callback);
}
void Engine_setUpdateTextureCallback(void (*callback)(int32_t, int32_t, const uint8_t*, int32_t, int32_t, int32_t,
                                                      bool)) {
    RenderContext::SetUpdateTextureCallback(callback);
}
void Engine_setSubmitCallback(void (*callback)(const DrawItem*, int32_t, const RenderVertex*, int32_t)) {
    RenderContext::SetSubmitCallback(callback);
}
void Engine_setUploadVerticesCallback(void (*callback)(const RenderVertex*, int32_t)) {
    RenderContext::SetUploadVerticesCallback(callback);
}
void Engine_setResetCallback(void (*callback)(RenderContext*)) { RenderContext::SetResetCallback(callback); }
void Engine_setCameraZoomCallback(void (*callback)(float)) { CameraManager::SetZoomCallback(callback); }
void Engine_setCameraOffsetCallback(void (*callback)(float, float)) { CameraManager::SetOffsetCallback(callback); }
// This is the hook that Open_URL ends up calling.
void Engine_setOpenURLCallback(void (*callback)(const char*)) { SetOpenUrlHook(callback); }
void Engine_setQuitCallback(void (*callback)()) { SetQuitHook(callback); }
void Engine_setAdjustWindowCallback(void (*callback)(int32_t)) { SetWindowModeHook(callback); }

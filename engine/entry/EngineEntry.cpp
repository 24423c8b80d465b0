#include "engine/entry/EngineEntry.h"

#include "engine/core/AppRoot.h"
#include "engine/core/EventManager.h"
#include "engine/core/JobManager.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/SceneManager.h"
#include "engine/core/Device.h"
#include "engine/core/TimeManager.h"
#include "engine/media/RenderContext.h"
#include "engine/media/RenderSystem.h"
#include "engine/scene/Project.h"

using namespace PL;

void Engine_tick() {
    Handle<AppRoot> root = GetCurrentAppRoot();
    if (!root.IsValid()) return;
    if (root->jobManager.IsValid()) root->jobManager->Tick();
    if (root->eventManager.IsValid()) root->eventManager->ProcessEvents();
    if (root->sceneManager.IsValid()) root->sceneManager->Update();
    if (root->inputManager.IsValid()) root->inputManager->EndFrame();
}

bool Load_scene(const char* name) {
    Handle<AppRoot> root = GetCurrentAppRoot();
    if (!name || !root.IsValid() || !root->sceneManager.IsValid()) return false;
    Handle<SceneAsset> asset = root->sceneManager->RequestScene(name, true);
    // A scene file that could not be read counts as not found: switching to
    // it would leave an empty scene that the next save writes over the file.
    if (!asset.IsValid() || !asset->IsLoaded()) return false;
    root->sceneManager->SetScene(asset);
    if (root->cameraManager.IsValid()) {
        root->cameraManager->ResetZoom();
        root->cameraManager->ResetPosition();
    }
    return true;
}

void Engine_getWindowSize(int32_t* width, int32_t* height) {
    Handle<AppRoot> root = GetCurrentAppRoot();
    Vec2 size;
    if (root.IsValid() && root->device.IsValid()) size = root->device->GetWindowSize();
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
    if (top) *top = hi.y;
    if (right) *right = hi.x;
    if (bottom) *bottom = lo.y;
}

ProjectInfo* Engine_getProjectInfo(ProjectInfo* info) {
    if (!info) return info;
    *info = ProjectInfo();
    Handle<AppRoot> root = GetCurrentAppRoot();
    if (!root.IsValid() || !root->project.IsValid()) return info;
    const Project& p = *root->project;
    info->originLocation = p.originLocation;
    info->resizeBehaviour = p.resizeBehaviour;
    info->antiAliasing = p.antiAliasing;
    return info;
}

float Engine_getTime() {
    Handle<AppRoot> root = GetCurrentAppRoot();
    return root.IsValid() && root->timeManager.IsValid() ? root->timeManager->GetTime() : 0.0f;
}

void Engine_resetRenderContext() {
    Handle<AppRoot> root = GetCurrentAppRoot();
    if (root.IsValid() && root->renderContext.IsValid()) root->renderContext->Reset();
}

void Engine_installRenderCallbacks() {
    RenderSystem_Linux::InstallCallbacks();
    CameraManager::SetZoomCallback(&RenderSystem_Linux::OnCameraZoom);
    CameraManager::SetOffsetCallback(&RenderSystem_Linux::OnCameraOffset);
}

/*
 * Answers plain-typed queries about the current root: window, viewport, design resolution, project
 * settings and time, plus a reset of the render context. Each call fetches the root anew and tests
 * the part it needs, so nothing is cached between calls. Null output pointers are skipped.
 */
#include "engine/scene/EngineEntries.h"

#include "engine/core/AppRoot.h"
#include "engine/core/Device.h"
#include "engine/core/TimeManager.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/Project.h"

using namespace PL;

void Engine_getWindowSize(int32_t* width, int32_t* height) {
    Handle<AppRoot> root = GetCurrentAppRoot();
    Vec2 size;
    if (root.IsValid() && root->device.IsValid()) size = root->device->GetWindowSize();
    // The casts drop the fraction: 1279.6 becomes 1279.
    if (width) *width = static_cast<int32_t>(size.x);
    if (height) *height = static_cast<int32_t>(size.y);
}

void Engine_getViewport(float* scaleX, float* scaleY, float* offsetX, float* offsetY) {
    Handle<AppRoot> root = GetCurrentAppRoot();
    // Unlike the size and bounds queries, this one leaves the outputs untouched without a device,
    // so the caller has to set them beforehand.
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
    // Y grows upwards, so the top is the larger y: corners (-640, -360) and (640, 360) give top
    // 360 and bottom -360.
    if (top) *top = hi.y;
    if (right) *right = hi.x;
    if (bottom) *bottom = lo.y;
}

ProjectInfo* Engine_getProjectInfo(ProjectInfo* info) {
    if (!info) return info;
    *info = ProjectInfo();
    // The defaults are already in place here, so without a project the caller reads those and not
    // its old contents.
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

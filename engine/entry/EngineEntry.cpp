#include "engine/entry/EngineEntry.h"

#include "engine/core/AppRoot.h"
#include "engine/core/EventManager.h"
#include "engine/core/JobManager.h"
#include "engine/media/SceneAsset.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/SceneManager.h"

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

#include "editor/core/PlayCommands.h"

#include <cstdio>

#include "editor/core/Editor.h"
#include "engine/core/AppRoot.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/SceneAsset.h"
#include "engine/sound/SoundManager.h"
#include "engine/scene/SceneManager.h"

using namespace PL;

namespace {
int g_newSceneCount = 0;

void ClearPause() {
    Handle<AppRoot> editorRoot = GetEditorAppRoot(false);
    if (editorRoot.IsValid() && editorRoot->editor.IsValid()) {
        editorRoot->editor->paused = 0;
        editorRoot->editor->stepFrame = 0;
    }
}
} // namespace

void Scene_new() {
    Handle<AppRoot> root = GetCurrentAppRoot();
    if (!root.IsValid() || !root->assetDatabase.IsValid() || !root->sceneManager.IsValid()) return;
    char name[255];
    std::snprintf(name, sizeof name, "New Scene %d", ++g_newSceneCount);
    Handle<SceneAsset> asset = root->assetDatabase->FindOrAddEmpty<SceneAsset>(name);
    if (!asset.IsValid()) return;
    // No file by that name: decoding without bytes gives an empty scene.
    if (!asset->IsLoaded()) asset->Decode(nullptr, 0);
    root->sceneManager->SetScene(asset);
}

bool Scene_save(const char* path, int exportFlag) {
    Handle<AppRoot> root = GetCurrentAppRoot();
    if (!path || !root.IsValid() || !root->sceneManager.IsValid() || !root->assetDatabase.IsValid()) return false;
    Handle<SceneAsset> asset = root->sceneManager->GetCurrentAsset();
    if (!asset.IsValid()) return false;
    return root->assetDatabase->WriteAsset(Handle<Asset>(asset), path, exportFlag != 0,
                                           Handle<StorageInterface>());
}

void Player_start(const char* path) {
    if (!path || Player_is_running()) return;
    Scene_save(path, 1);
    ClearPause();
    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    if (play->renderContext.IsValid()) play->renderContext->Reset();
    Load_scene(path);
}

bool Player_is_running() {
    Handle<AppRoot> root = GetCurrentAppRoot();
    return root.IsValid() && root->mode == AppRoot::kModePlayer;
}

void Player_stop_sounds() {
    Handle<AppRoot> play = GetAppRoot(GetPlayerPool());
    if (play.IsValid() && play->soundManager.IsValid()) play->soundManager->StopAll();
}

void Player_dispose() {
    Player_stop_sounds();
    UnregisterAppRoot(GetPlayerPool());
    Handle<AppRoot> editorRoot = GetEditorAppRoot(false);
    if (editorRoot.IsValid()) {
        if (editorRoot->assetDatabase.IsValid()) editorRoot->assetDatabase->CollectUnused();
        if (editorRoot->renderContext.IsValid()) editorRoot->renderContext->Reset();
    }
    ClearPause();
}

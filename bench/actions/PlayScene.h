/*
 * Sets up the play root and a scene from an asset decoded from no bytes, and takes both down again
 * at the end of the benchmark.
 */
#pragma once
// A play root with an empty current scene, for the action benchmarks.
#include "engine/core/AppRoot.h"
#include "engine/core/ClassFactory.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"

namespace PL::bench {

struct PlayScene {
    PlayScene() {
        root = GetPlayModeAppRoot(true);
        pool = root->GetPool();
        Handle<SceneAsset> asset = NewObject<SceneAsset>(pool);
        asset->Decode(nullptr, 0);
        root->sceneManager->SetScene(asset);
        scene = root->sceneManager->GetCurrentScene();
    }
    // The scene goes first, then the root, and only then is their pool unregistered.
    ~PlayScene() {
        scene = Handle<Scene>();
        root = Handle<AppRoot>();
        UnregisterAppRoot(pool);
    }
    // A copy would unregister the same pool a second time.
    PlayScene(const PlayScene&) = delete;
    PlayScene& operator=(const PlayScene&) = delete;

    Handle<AppRoot> root;
    Handle<Scene> scene;
    int32_t pool = 0;
};

} // namespace PL::bench

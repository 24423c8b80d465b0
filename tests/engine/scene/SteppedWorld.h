#pragma once
// A root with a current, empty scene whose frames run on a clock the test
// steps, and the draw items each frame submits.
#include <cstdint>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/TimeManager.h"
#include "engine/core/TimeSource.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace PL {

inline uint64_t& SteppedNowNs() {
    static uint64_t now = 0;
    return now;
}
inline uint64_t SteppedClock() { return SteppedNowNs(); }

inline std::vector<DrawItem>& SubmittedItems() {
    static std::vector<DrawItem> items;
    return items;
}
inline void CaptureSubmit(const DrawItem* items, int32_t count, const RenderVertex*, int32_t) {
    SubmittedItems().assign(items, items + count);
}

struct SteppedWorld {
    // The editor root always exists; a play-mode root is built over it.
    void Start(bool play) {
        SteppedNowNs() = 1'000'000'000;
        SetTimeSource(&SteppedClock);
        RenderContext::SetSubmitCallback(&CaptureSubmit);
        Handle<AppRoot> editor = GetEditorAppRoot(true);
        root = play ? GetPlayModeAppRoot(true) : editor;
        root->timeManager->Init();
        Handle<SceneAsset> asset = NewObject<SceneAsset>(root->GetPool());
        asset->Decode(nullptr, 0);
        root->sceneManager->SetScene(asset);
        scene = root->sceneManager->GetCurrentScene();
    }
    void Stop() {
        RenderContext::SetSubmitCallback(nullptr);
        SetTimeSource(nullptr);
    }
    // One scene update dt seconds after the last (the frame's step is capped
    // at 0.1 s); the items it submitted are in SubmittedItems().
    void Step(double dt) {
        SteppedNowNs() += static_cast<uint64_t>(dt * 1e9 + 0.5);
        SubmittedItems().clear();
        scene->Update();
    }
    Handle<AppRoot> root;
    Handle<Scene> scene;
};

} // namespace PL

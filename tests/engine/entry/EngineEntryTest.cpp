#include <gtest/gtest.h>

#include "engine/core/AppRoot.h"
#include "engine/core/TimeManager.h"
#include "engine/entry/EngineEntry.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace PL {
namespace {

TEST(EngineEntryTest, LoadSceneSwitchesAndResetsTheCamera) {
    Handle<AppRoot> root = GetCurrentAppRoot();
    root->cameraManager->SetZoom(3.0f);
    root->cameraManager->SetPosition({500.0f, 500.0f});
    EXPECT_TRUE(Load_scene("Nowhere/New Scene.pls")) << "a missing file gives a new empty scene";
    ASSERT_TRUE(root->sceneManager->GetCurrentScene().IsValid());
    EXPECT_STREQ(root->sceneManager->GetCurrentAsset()->GetName(), "Nowhere/New Scene.pls");
    EXPECT_FLOAT_EQ(root->cameraManager->GetZoom(), 1.0f);
    Vec2 centre = root->cameraManager->GetPosition();
    root->cameraManager->ResetPosition();
    EXPECT_FLOAT_EQ(centre.x, root->cameraManager->GetPosition().x);
    EXPECT_FALSE(Load_scene(nullptr));
}

TEST(EngineEntryTest, TickUpdatesTheSceneThenEndsTheInputFrame) {
    Handle<AppRoot> root = GetCurrentAppRoot();
    ASSERT_TRUE(Load_scene("Tick.pls"));
    const uint64_t frames = root->timeManager->GetFrameCount();
    root->inputManager->OnKeyDown(1ull << 4);
    EXPECT_TRUE(root->inputManager->WasKeyPressed(4));
    Engine_tick();
    EXPECT_EQ(root->timeManager->GetFrameCount(), frames + 1);
    EXPECT_FALSE(root->inputManager->WasKeyPressed(4)) << "the frame's key state became the previous one";
}

} // namespace
} // namespace PL

/*
 * Checks, against a fresh editor root and an empty scene, that inserting a path point records one
 * undo checkpoint and that undoing it removes the point from both the scene and its parent path.
 */
#include <gtest/gtest.h>

#include "editor/core/Editor.h"
#include "engine/core/AppRoot.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/PathComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/UndoManager.h"
#include "engine/sound/SoundManager.h"

using namespace PL;

namespace {

TEST(PathPointUndoTest, InsertingAPointIsOneUndoableCreation) {
    SoundManager::SetDeviceMode(SoundManager::DeviceMode::kNone);
    InstallEditorServiceFactories();
    // Drops any root left in pool 0 by an earlier test, so the call below starts from a new one.
    UnregisterAppRoot(0);
    Handle<AppRoot> root = GetEditorAppRoot(true);
    Handle<SceneAsset> asset = NewObject<SceneAsset>(0);
    asset->Decode(nullptr, 0);
    root->sceneManager->SetScene(asset);
    Handle<Scene> scene = root->sceneManager->GetCurrentScene();
    Handle<UndoManager> undo = root->undoManager;
    undo->Clear();

    Handle<GameObject> path = NewObject<GameObject>(0);
    scene->AddObject(path);
    Handle<PathComponent> spline = path->AddComponent<PathComponent>();
    spline->InsertPoint(path, 0, {10, 20});
    // The undo list was cleared before the path was added, so a count of 1 also shows that
    // AddObject and AddComponent recorded no checkpoint.
    ASSERT_EQ(undo->GetCheckpointCount(), 1);
    EXPECT_STREQ(undo->GetUndoName(), "Create Path Point Object");
    // Taken before the undo, because afterwards the path has no child to fetch it from.
    const Handle<GameObject> point = path->GetChildren()[0];
    EXPECT_EQ(scene->objects.count(point), 1u);
    undo->Undo();
    EXPECT_EQ(scene->objects.count(point), 0u) << "undo takes the point object away";
    EXPECT_TRUE(path->GetChildren().empty());

    scene->RemoveObject(path);
    // The recorder is global, so it is reset here rather than left set for later tests.
    SetCreatedObjectRecorder(nullptr);
    UnregisterAppRoot(0);
}

} // namespace

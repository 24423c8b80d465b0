/*
 * Gives the scene tests a common fixture: an editor root with an empty current scene, helpers to
 * build objects and to advance the frame, and a comparison of two vectors with a tolerance. A
 * derived fixture that overrides SetUp must call this one first.
 */
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/AppRoot.h"
#include "engine/core/TimeManager.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace PL {

// An editor root whose scene manager holds a current, empty scene.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed seed makes anything drawn from std::rand repeat from run to run.
        std::srand(4242);
        root = GetEditorAppRoot(true);
        Handle<SceneAsset> asset = NewObject<SceneAsset>(0);
        // Creates the empty scene, which has to exist before the asset is made current.
        asset->Decode(nullptr, 0);
        root->sceneManager->SetScene(asset);
        scene = root->sceneManager->GetCurrentScene();
        ASSERT_TRUE(scene.IsValid());
    }

    // Links child and parent both ways but does not add the object to the scene; callers do that
    // with AddObject when they need it.
    Handle<GameObject> Make(Vec2 position = {}, float rotation = 0.0f, Vec2 scale = {1.0f, 1.0f},
                            const Handle<GameObject>& parent = Handle<GameObject>(), bool inheritRotation = true) {
        Handle<GameObject> object = NewObject<GameObject>(0);
        object->inheritRotation = inheritRotation ? 1 : 0;
        if (parent.IsValid()) {
            object->parent = parent;
            object->parentId = parent->uniqueId;
            parent->InsertChild(object, -1);
        }
        // Set after the parent is linked, because the values are relative to it.
        object->SetLocalPosition(position);
        object->SetLocalRotation(rotation);
        object->SetLocalScale(scale);
        return object;
    }

    void NextFrame() { root->timeManager->Update(); }
    int32_t Frame() const { return static_cast<int32_t>(root->timeManager->GetFrameCount()); }

    Handle<AppRoot> root;
    Handle<Scene> scene;
};

inline void ExpectNear(Vec2 actual, Vec2 expected, float tolerance, const char* what = "") {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
}

} // namespace PL

/*
 * Pins down the starting state of a scene, an input manager and an image component. The scene is
 * built with its bare constructor, while the others come from the object factory or from a game
 * object. One helper checks the image component for both an editor root and a player root, with a
 * flag for the single expected difference.
 */
#include <gtest/gtest.h>

#include "engine/core/AppRoot.h"
#include "engine/core/ClassFactory.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"

namespace PL {
namespace {

TEST(RecordsTest, NewSceneIsEmpty) {
    Scene* scene = new Scene();
    EXPECT_TRUE(scene->GetObjects().empty());
    EXPECT_TRUE(scene->GetPendingAdditions().empty());
    EXPECT_TRUE(scene->GetPendingRemovals().empty());
    EXPECT_TRUE(scene->processorsByType.empty());
    // Phases are numbered from 1 up to and including kPhaseCount, so the loop doesn't start at 0.
    for (int32_t phase = 1; phase <= Scene::kPhaseCount; ++phase) {
        ASSERT_NE(scene->GetPhaseProcessors(phase), nullptr);
        EXPECT_TRUE(scene->GetPhaseProcessors(phase)->empty()) << phase;
    }
    EXPECT_TRUE(scene->snapshots.empty());
    EXPECT_TRUE(scene->layerFolders.empty());
    EXPECT_TRUE(scene->snapshotThumbnails.empty());
    EXPECT_TRUE(scene->rowsBuffer.empty());
    // The constructor alone makes no databases; both handles stay invalid.
    EXPECT_FALSE(scene->GetVariables().IsValid());
    EXPECT_FALSE(scene->GetLists().IsValid());
    EXPECT_FALSE(scene->snippetProcessor.IsValid());
    EXPECT_FALSE(scene->IsUpdating());
    EXPECT_EQ(scene->showMousePosition, 0);
    delete scene;
}

TEST(RecordsTest, NewInputManagerAfterInit) {
    Handle<InputManager> input = NewObject<InputManager>(0);
    for (uint32_t key = 0; key < 64; ++key) {
        EXPECT_FALSE(input->IsKeyDown(key)) << key;
        EXPECT_FALSE(input->WasKeyReleased(key)) << key; // not down in the previous frame either
    }
    for (uint32_t button = 0; button < kMouseButtonCount; ++button) {
        EXPECT_FALSE(input->IsMouseButtonDown(button)) << button;
        // The release time starts at -1, which can't be mistaken for a release at time 0.
        EXPECT_FLOAT_EQ(input->GetReleaseTime(button), -1.0f) << button;
    }
    EXPECT_FALSE(input->WasClickedFor(0)); // button 0 was not down in the previous frame
    EXPECT_EQ(input->GetVirtualButtonCount(), 0);
    EXPECT_EQ(input->GetVirtualAxisCount(), 0);
    EXPECT_TRUE(input->IsMouseVisible());
    EXPECT_FALSE(input->IsViewFocused());
    EXPECT_STREQ(input->GetTypedText(), "");
}

// Expects a component nobody has changed yet. The editor flag affects only infoText, which must
// exist in the editor and be absent in a player root.
void ExpectFreshImage(const Handle<RenderImageComponent>& image, bool editor) {
    // The pool comes from the component itself, so the expressions below are evaluated in the root
    // it belongs to.
    const int32_t pool = image->GetPool();
    EXPECT_FALSE(image->image.IsValid());
    EXPECT_TRUE(ColorsEqual(image->tint, {1, 1, 1, 1}));
    EXPECT_FLOAT_EQ(image->opacity, 1.0f);
    EXPECT_EQ(image->blendMode, RenderImageComponent::kBlendAlpha);
    EXPECT_EQ(image->nineSlice, 0);
    EXPECT_EQ(image->customMapping, 0);
    EXPECT_DOUBLE_EQ(image->textureScaleX.Evaluate(pool), 1.0);
    EXPECT_DOUBLE_EQ(image->textureScaleY.Evaluate(pool), 1.0);
    EXPECT_DOUBLE_EQ(image->textureOffsetX.Evaluate(pool), 0.0);
    EXPECT_DOUBLE_EQ(image->currentCell.Evaluate(pool), -1.0);
    // The mesh and slice frames start at -1 but the size frame at 0, so the three can't share one
    // starting value.
    EXPECT_EQ(image->meshFrame, -1);
    EXPECT_EQ(image->sliceFrame, -1);
    EXPECT_EQ(image->sizeFrame, 0);
    // A fatal check, because the next line reads through this handle.
    ASSERT_TRUE(image->imageReceiver.IsValid()) << "a game follows its pictures too";
    EXPECT_EQ(image->imageReceiver->GetEventType(), 0);
    EXPECT_EQ(image->infoText.IsValid(), editor);
}

TEST(RecordsTest, FreshImageComponentInTheEditor) {
    Handle<AppRoot> root = GetEditorAppRoot(true);
    Handle<GameObject> object = NewObject<GameObject>(0);
    Handle<RenderImageComponent> image = object->AddComponent<RenderImageComponent>();
    ExpectFreshImage(image, true);
    // Equal ids show that the lookup by type returns the very component that was added, not
    // another one.
    EXPECT_EQ(object->GetComponent<RenderImageComponent>().GetId(), image.GetId());

    const ClassDescriptor* d = image->GetDescriptor();
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->displayName, "Image");
    // The field count is checked fatally before indexing; the highest index used below is 18, the
    // last of 19.
    ASSERT_EQ(d->Count(), 19);
    EXPECT_EQ(d->fields[15].code, FourCC("HZRL"));
    EXPECT_EQ(d->fields[15].kind, FieldKind::SEPARATOR);
    // The slices show with Nine Slice, the mapping fields with Custom Mapping.
    EXPECT_EQ(d->fields[6].controllingCode, FourCC("RDNP"));
    EXPECT_EQ(d->fields[18].controllingCode, FourCC("RDCM"));
    EXPECT_EQ(d->fields[4].optionCount, 3u);
    // The registry makes it from its chunk tag.
    Handle<Object> made(CreateObject(RenderImageComponent::kTypeCode, 0));
    // The registry returns a plain Object handle, so the cast gives null if the tag is tied to
    // another class.
    EXPECT_NE(dynamic_cast<RenderImageComponent*>(made.Get()), nullptr);
}

TEST(RecordsTest, FreshImageComponentInAPlayRoot) {
    Handle<AppRoot> root = GetPlayerAppRoot(true);
    // The object is made in the player root's pool, not pool 0, which is what makes the component
    // come up without its info text.
    Handle<GameObject> object = NewObject<GameObject>(root->GetPool());
    ExpectFreshImage(object->AddComponent<RenderImageComponent>(), false);
}

} // namespace
} // namespace PL

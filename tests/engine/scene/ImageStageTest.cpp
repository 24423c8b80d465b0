/*
 * Follows one image from request to screen through the engine's own loop: a PNG is written to a
 * temporary folder, requested from the asset database, loaded over some ticks and then found as a
 * single draw item. A tick runs jobs, then events, then the scene, so what the loader finishes can
 * reach the component before the scene draws. The submit callback copies what is drawn into a
 * global list that the test reads after an update.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/MediaTestUtil.h"
#include "support/ImageTestSupport.h"
#include "SceneTestSupport.h"
#include "engine/core/EventManager.h"
#include "engine/core/JobManager.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/RenderBoundsComponent.h"
#include "engine/scene/RenderImageComponent.h"

namespace PL {
namespace {

std::vector<DrawItem> g_stageItems;
// The scene's own items, without the editor's stage overlays above them.
void CaptureItems(const DrawItem* items, int32_t count, const RenderVertex*, int32_t) {
    // Each submission replaces the one before, so the list must be read before the next update.
    g_stageItems.clear();
    for (int32_t i = 0; i < count; ++i)
        if (items[i].sortKey < 2100000000) g_stageItems.push_back(items[i]);
}

class ImageStageTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        root->assetDatabase->SetBaseFolder(folder.Base().c_str());
        RenderContext::SetSubmitCallback(&CaptureItems);
    }
    void TearDown() override { RenderContext::SetSubmitCallback(nullptr); }
    // One engine tick: jobs, the event drain, the scene.
    void Tick() {
        root->jobManager->Update();
        root->eventManager->ProcessEvents();
        scene->Update();
    }
    PLTest::TempDir folder;
};

TEST_F(ImageStageTest, AnImagePlacedInASceneIsDrawnOnceItArrives) {
    const uint8_t red[4] = {255, 0, 0, 255};
    ASSERT_TRUE(WriteSolidPng(folder.File("door.png"), 64, 32, red));
    Handle<GameObject> o = NewObject<GameObject>(0);
    o->SetLocalPosition({30, 40});
    scene->AddObject(o);
    Handle<RenderImageComponent> image = o->AddComponent<RenderImageComponent>();
    o->AddComponent<RenderBoundsComponent>();
    image->SetImage(root->assetDatabase->FindOrCreate<ImageAsset>("door.png", false));
    ASSERT_TRUE(image->image.IsValid());
    EXPECT_FALSE(image->image->IsLoaded());
    EXPECT_EQ(image->size, Vec2(0, 0));
    EXPECT_EQ(image->sizeFollowsImage, 1);
    EXPECT_STREQ(image->infoText->CStr(), "0 x 0");

    // Until the loader has run, nothing with an area is drawn.
    scene->Update();
    for (const DrawItem& item : g_stageItems) EXPECT_EQ(item.sortKey, o->layer);
    EXPECT_EQ(o->boundsPoints, (PointList{{0, 0}, {0, 0}, {0, 0}, {0, 0}}));

    // The number of ticks a load takes is not fixed, so poll, but stop after 20 so that a failed
    // load ends in the assert below and not in a hang.
    for (int frame = 0; frame < 20 && !(image->image->IsLoaded() && image->size.x > 0); ++frame) Tick();
    ASSERT_TRUE(image->image->IsLoaded());
    EXPECT_EQ(image->size, Vec2(64, 32));
    EXPECT_STREQ(image->infoText->CStr(), "64 x 32");
    Tick();
    // Half of 64 x 32 gives corners at 32 and 16 around the object's origin. The position {30, 40}
    // is not part of them and shows only in the draw item.
    EXPECT_EQ(o->boundsPoints, (PointList{{-32, -16}, {-32, 16}, {32, 16}, {32, -16}}));
    ASSERT_EQ(g_stageItems.size(), 1u);
    EXPECT_FLOAT_EQ(g_stageItems[0].position[0], 30.0f);
    EXPECT_FLOAT_EQ(g_stageItems[0].position[1], 40.0f);
    EXPECT_EQ(g_stageItems[0].textureId, root->renderContext->GetTexture(image->image));
}

} // namespace
} // namespace PL

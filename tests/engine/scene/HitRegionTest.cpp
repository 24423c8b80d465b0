// Hit regions: filled on the editor's stage, never in play, mesh rebuilt
// only when the points change.
#include <gtest/gtest.h>

#include <vector>

#include "support/ComponentFixtures.h"
#include "SceneTestSupport.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/HitRegionComponent.h"

namespace PL {
namespace {

// The draw items of the latest submit. The list sits outside the fixture because the submit
// callback is a plain function and has no fixture to write to.
std::vector<DrawItem> g_items;

void CaptureSubmit(const DrawItem* items, int32_t count, const RenderVertex*, int32_t) {
    // Copies the items so they can be examined after the callback returns. The assignment drops
    // the earlier list, so the tests see one submit and not a sum.
    g_items.assign(items, items + count);
}

class HitRegionTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        RenderContext::SetSubmitCallback(&CaptureSubmit);
        g_items.clear();
    }
    void TearDown() override {
        RenderContext::SetSubmitCallback(nullptr);
        // The editor root outlives the test: leave it no regions.
        for (const Handle<GameObject>& object : added) scene->RemoveObject(object);
        region.Reset();
        added.clear();
    }

    // The corners form a 400 x 400 square around the object's origin. The region handle follows
    // the newest call, while the added list keeps each object for TearDown to remove.
    Handle<GameObject> AddRegion(Vec2 at = {}) {
        Handle<GameObject> object = Make(at);
        object->SetBoundsPoints({{-200, -200}, {-200, 200}, {200, 200}, {200, -200}});
        scene->AddObject(object);
        region = object->AddComponent<HitRegionComponent>();
        added.push_back(object);
        return object;
    }
    void Step() {
        NextFrame();
        scene->Update();
    }
    // Regions are told from other items by blue 1 and alpha 0.2, compared exactly, so a change of
    // the region's colour has to be made here too.
    std::vector<DrawItem> RegionItems() const {
        std::vector<DrawItem> out;
        for (const DrawItem& item : g_items)
            if (item.tint[2] == 1.0f && item.tint[3] == 0.2f) out.push_back(item);
        return out;
    }
    Handle<HitRegionComponent> region;
    std::vector<Handle<GameObject>> added;
};

TEST_F(HitRegionTest, FilledInTheEditorWithoutRebuildingOnMoves) {
    Handle<GameObject> o = AddRegion({10, 20});
    o->layer = 3;
    Step();
    std::vector<DrawItem> items = RegionItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].blendMode, 1);
    EXPECT_EQ(items[0].sortKey, 3);
    EXPECT_FLOAT_EQ(items[0].tint[0], 0.0f);
    EXPECT_FLOAT_EQ(items[0].position[0], 10.0f);
    // Four corners give two triangles of three vertices. The three points set further down give
    // one triangle, hence 3.
    EXPECT_EQ(items[0].vertexCount, 6);
    const int32_t built = region->meshStamp;
    EXPECT_EQ(built, Frame());

    o->SetLocalPosition({50, 60});
    o->SetLocalRotation(30);
    o->SetLocalScale({2, 3});
    Step();
    EXPECT_EQ(region->meshStamp, built) << "moves, turns and scales go through the item";
    items = RegionItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FLOAT_EQ(items[0].position[0], 50.0f);
    EXPECT_FLOAT_EQ(items[0].scale[1], 3.0f);
    EXPECT_FLOAT_EQ(items[0].rotation, 30.0f);

    o->SetBoundsPoints({{-100, -100}, {-100, 100}, {100, 100}});
    Step();
    const int32_t rebuilt = region->meshStamp;
    EXPECT_GT(rebuilt, built);
    EXPECT_EQ(RegionItems()[0].vertexCount, 3);
    Step();
    EXPECT_EQ(region->meshStamp, rebuilt) << "once";

    // Disabled: nothing drawn, the mesh stays.
    o->enabled = 0;
    Step();
    EXPECT_TRUE(RegionItems().empty());
    EXPECT_NE(root->renderContext->GetMeshStart(region.GetId()), -1);

    // Shutdown frees the mesh.
    const int64_t id = region.GetId();
    ASSERT_NE(root->renderContext->GetMeshStart(id), -1);
    // The component shuts down only when its last handle goes: the fixture's here, and the one in
    // the component list, which must be cleared by hand because o still keeps the object alive.
    region.Reset();
    scene->RemoveObject(o);
    o->components.clear();
    EXPECT_EQ(root->renderContext->GetMeshStart(id), -1);

    // A polygon without triangles draws nothing, not its last mesh.
    Handle<GameObject> flat = AddRegion();
    Step();
    ASSERT_EQ(RegionItems().size(), 1u);
    // Two points span no triangle, and the mesh built in the step before must not be drawn in its
    // place.
    flat->SetBoundsPoints({{0, 0}, {1, 1}});
    Step();
    EXPECT_TRUE(RegionItems().empty());
}

TEST_F(HitRegionTest, NeverDrawnInPlayAndNeverExported) {
    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    Handle<SceneAsset> asset = NewObject<SceneAsset>(play->GetPool());
    asset->Decode(nullptr, 0);
    play->sceneManager->SetScene(asset);
    Handle<Scene> playScene = play->sceneManager->GetCurrentScene();
    // A play scene has no processor list for this type, so the lookup gives null and not an empty
    // list.
    EXPECT_EQ(playScene->GetProcessorsOfType(static_cast<int32_t>(HitRegionComponent::kTypeCode)), nullptr);
    UnregisterAppRoot(play->GetPool());

    AddRegion();
    EXPECT_EQ(region->color.b, 1.0f);
    EXPECT_EQ(test::WrittenBytes(Handle<GameComponent>(region)), test::ComponentFixtureBytes("htrg.bin"));
    Handle<Archive> exported = NewObject<Archive>(0);
    // The last argument, 1, asks for an exported game: the result is negative and no chunk is left
    // behind.
    EXPECT_LT(region->Write(exported, -1, 1), 0);
    EXPECT_EQ(exported->GetChunkCount(), 0);
}

} // namespace
} // namespace PL

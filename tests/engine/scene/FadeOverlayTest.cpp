/*
 * Checks the full-screen overlay that a running fade draws above the game. The tests start fades
 * on the root's screen effects, step the world in frames and pick the overlay out of the submitted
 * items by its sort key. From the item they read the colour, the progress as alpha, the mask flag
 * and the quad. The last test watches the build stamp to see when that quad is made again after a
 * resize.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/Device.h"
#include "engine/core/TimeManager.h"
#include "engine/core/TimeSource.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/SceneAsset.h"
#include "engine/media/ScreenEffects.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/FadeScreenProcessor.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "SteppedWorld.h"

namespace PL {
namespace {

class FadeOverlayTest : public ::testing::Test, protected SteppedWorld {
protected:
    // Resets the screen effects so that no fade is running when a test begins. The processor is
    // one the scene made itself, so it is looked up by name in phase 2; the name has to match
    // before the cast, which checks nothing by itself.
    void SetUp() override {
        Start(false);
        root->screenEffects->Reset();
        for (const Handle<ComponentProcessor>& p : *scene->GetPhaseProcessors(2)) {
            if (std::strcmp(p->GetName(), "FadeScreenProcessor") == 0)
                fade = Handle<FadeScreenProcessor>(static_cast<FadeScreenProcessor*>(p.Get()));
        }
        ASSERT_TRUE(fade.IsValid());
    }
    void TearDown() override { Stop(); }
    // The overlay items of one frame of dt seconds.
    std::vector<DrawItem> Frame(double dt) {
        // An empty result means that the overlay was not drawn in this frame.
        Step(dt);
        std::vector<DrawItem> out;
        for (const DrawItem& i : SubmittedItems())
            if (i.sortKey == FadeScreenProcessor::kSortKey) out.push_back(i);
        return out;
    }
    // Frames of 0.1 s (a frame's step is capped there); the last one's items.
    std::vector<DrawItem> Run(double seconds) {
        std::vector<DrawItem> last;
        // Adding 0.5 rounds to the nearest whole number of frames, so a product just under a whole
        // number does not lose one: 1.0 s gives 10 frames.
        for (int n = static_cast<int>(seconds * 10 + 0.5); n > 0; --n) last = Frame(0.1);
        return last;
    }
    Handle<FadeScreenProcessor> fade;
};

} // namespace

TEST_F(FadeOverlayTest, NoFadeDrawsNothing) {
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Frame(0.1).empty());
    // Without a fade the processor has not even registered a mesh, which shows as a start of -1.
    EXPECT_EQ(root->renderContext->GetMeshStart(fade.GetId()), -1);
}

TEST_F(FadeOverlayTest, FadeToBlackIsOneItemOverTheGameIgnoringTheCamera) {
    Frame(0.1);
    root->screenEffects->StartFade(Handle<ImageAsset>(), 0, 0, Color{0, 0, 0, 1}, 2.0f);
    // The camera is zoomed and moved away so that an overlay following it would miss the screen
    // centre checked below.
    root->cameraManager->SetZoom(3.0f);
    root->cameraManager->SetPosition({500.0f, 500.0f});
    std::vector<DrawItem> items = Run(1.0);
    ASSERT_EQ(items.size(), 1u);
    const DrawItem& i = items[0];
    EXPECT_EQ(i.sortKey, 999);
    EXPECT_EQ(i.ignoreCameraZoom, 1);
    EXPECT_EQ(i.ignoreCameraOffset, 1);
    EXPECT_EQ(i.masked, 0);
    EXPECT_EQ(i.vertexCount, 6);
    EXPECT_EQ(i.firstVertex, root->renderContext->GetMeshStart(fade.GetId()));
    // One second of a two-second fade is half the way, so the alpha is 0.5.
    EXPECT_NEAR(i.tint[3], 0.5f, 1e-5f);
    EXPECT_EQ(i.tint[0], 0.0f);
    const Vec2 centre = root->device->GetScreenCenter();
    EXPECT_EQ(i.position[0], centre.x);
    EXPECT_EQ(i.position[1], centre.y);
    EXPECT_EQ(i.textureId, root->renderContext->GetTexture(root->renderContext->whiteImage));
    // The quad is the design screen.
    const RenderVertex* v = root->renderContext->GetVertexData() + i.firstVertex;
    // The corners are relative to the item's position, the screen centre, so the right edge lies
    // at half the design width.
    float maxX = 0;
    for (int k = 0; k < 6; ++k) maxX = std::max(maxX, v[k].x);
    EXPECT_EQ(maxX, static_cast<float>(root->project->screenWidth) / 2);
}

TEST_F(FadeOverlayTest, MaskedFadeShowsTheTargetWithProgressAsAlpha) {
    Handle<ImageAsset> mask = root->assetDatabase->FindOrAdd<ImageAsset>("mask.png");
    Frame(0.1);
    root->screenEffects->StartFade(mask, 0, 0, Color{0.2f, 0.4f, 0.6f, 1.0f}, 4.0f);
    std::vector<DrawItem> items = Run(1.0);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].masked, 1);
    EXPECT_NEAR(items[0].tint[0], 0.2f, 1e-6f);
    EXPECT_NEAR(items[0].tint[1], 0.4f, 1e-6f);
    // The tint keeps the target colour throughout and only the alpha tells the progress: 1 s of 4
    // s is 0.25.
    EXPECT_NEAR(items[0].tint[3], 0.25f, 1e-5f);
    EXPECT_EQ(fade->image.GetId(), mask.GetId());

    // With 1 as the second argument the alpha runs down instead, so after the same second it is 1
    // - 0.25 = 0.75.
    root->screenEffects->StartFade(mask, 1, 0, Color{0.2f, 0.4f, 0.6f, 1.0f}, 4.0f);
    items = Run(1.0);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_NEAR(items[0].tint[3], 0.75f, 1e-5f);
}

TEST_F(FadeOverlayTest, ResizeRebuildsTheQuadOnceInTheNextDrawingFrame) {
    // A fade of zero length is enough to have the overlay drawn in the next frame, which builds
    // the quad.
    root->screenEffects->StartFade(Handle<ImageAsset>(), 0, 0, Color{0, 0, 0, 1}, 0.0f);
    Frame(0.1);
    const int32_t firstBuild = fade->builtStamp;
    ASSERT_GE(firstBuild, 0);
    Frame(0.1);
    EXPECT_EQ(fade->builtStamp, firstBuild);
    // The fade is ended before the resize, so the window changes while there is no overlay to
    // draw.
    root->screenEffects->Reset();
    Frame(0.1);
    root->device->SetWindowSize({1500.0f, 900.0f});
    Frame(0.1); // nothing drawn: nothing rebuilt
    EXPECT_EQ(fade->builtStamp, firstBuild);
    root->screenEffects->StartFade(Handle<ImageAsset>(), 0, 0, Color{0, 0, 0, 1}, 0.0f);
    Frame(0.1);
    const int32_t rebuilt = fade->builtStamp;
    // The stamp grows with the rebuild and then stands still, so one resize costs one build and
    // not one per frame.
    EXPECT_GT(rebuilt, firstBuild);
    Frame(0.1);
    EXPECT_EQ(fade->builtStamp, rebuilt);
}

} // namespace PL

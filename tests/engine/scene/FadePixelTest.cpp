/*
 * Draws a white quad with a red fade over it and reads back the centre pixel, once with the camera
 * at rest and once zoomed and moved. The fade runs on a stepped clock, so its progress is exact:
 * the clock is installed before the time manager's Init, and an Update follows each step. Red at
 * half strength over white gives 1.0 in red and 0.5 in green and blue, hence 255, 128, 128.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/media/ScreenEffects.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/FadeScreenProcessor.h"
#include "support/RenderTestUtil.h"
#include "SteppedWorld.h"

namespace PL {
namespace {

class FadePixelTest : public PLTest::RenderTest {
protected:
    void TearDown() override {
        // The time source is set globally, not on the fixture's root, so it is taken out here
        // before the next test runs.
        SetTimeSource(nullptr);
        PLTest::RenderTest::TearDown();
    }
};

} // namespace

TEST_F(FadePixelTest, HalfFadeToRedOverWhiteReadsPinkAtTheCentreWhateverTheCamera) {
    if (HasFatalFailure() || !root.IsValid()) return;
    SteppedNowNs() = 1'000'000'000;
    SetTimeSource(&SteppedClock);
    root->timeManager->Init();
    Handle<SceneAsset> asset = NewObject<SceneAsset>(0);
    asset->Decode(nullptr, 0);
    root->sceneManager->SetScene(asset);
    Handle<FadeScreenProcessor> fade;
    for (const Handle<ComponentProcessor>& p : *root->sceneManager->GetCurrentScene()->GetPhaseProcessors(2)) {
        if (std::strcmp(p->GetName(), "FadeScreenProcessor") == 0)
            fade = Handle<FadeScreenProcessor>(static_cast<FadeScreenProcessor*>(p.Get()));
    }
    ASSERT_TRUE(fade.IsValid());
    root->cameraManager->ResetPosition();
    root->cameraManager->ResetZoom();

    root->screenEffects->StartFade(Handle<ImageAsset>(), 0, 0, Color{1.0f, 0.0f, 0.0f, 1.0f}, 2.0f);
    for (int i = 0; i < 10; ++i) { // half of the fade's two seconds
        SteppedNowNs() += 100'000'000;
        root->timeManager->Update();
    }

    RenderContext& ctx = *root->renderContext;
    const float w = static_cast<float>(m_stageW), h = static_cast<float>(m_stageH);
    // Four stage sizes each way around the stage's centre, a wide margin for the camera change
    // below.
    const int32_t quad = ctx.BuildQuad(4 * w, 4 * h);
    ctx.verticesDirty = true;
    const DrawItem white = Sprite(quad, ctx.GetTexture(ctx.whiteImage), w / 2, h / 2);
    auto frame = [&] {
        ctx.ClearDrawList();
        ctx.AddDrawItem(white);
        fade->Process();
        return FrameFlushing();
    };
    const uint32_t cx = m_stageW / 2, cy = m_stageH / 2;
    EXPECT_TRUE(PLTest::Near(frame().At(cx, cy), {255, 128, 128, 255}));

    root->cameraManager->SetZoom(2.0f);
    root->cameraManager->SetPosition({50.0f, 10.0f});
    EXPECT_TRUE(PLTest::Near(frame().At(cx, cy), {255, 128, 128, 255}));
}

} // namespace PL

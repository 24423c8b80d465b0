// Hit regions, sprite clips and flipbooks drawn through the real render
// system into the stage and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/MediaTestUtil.h"
#include "support/RenderTestUtil.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/FlipbookComponent.h"
#include "engine/scene/FrameAnimationComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/HitRegionComponent.h"
#include "engine/scene/PathComponent.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"

using namespace PL;
using namespace PLTest;

namespace {

const Pixel kRed{255, 0, 0, 255};
const Pixel kGreen{0, 255, 0, 255};
const Pixel kBlack{0, 0, 0, 255};

// Left half one colour, right half the other, RGBA rows.
Handle<ImageAsset> TwoCells(int32_t w, int32_t h, Pixel left, Pixel right) {
    Handle<ImageAsset> image = NewObject<ImageAsset>(0);
    uint8_t* pixels = AllocBytes(static_cast<uint64_t>(w * h * 4));
    // The left colour covers the columns below w / 2. In a 64 wide image, pixel (33, 1) starts at
    // byte (1 * 64 + 33) * 4 = 388 and takes the right colour, since 33 is not below 32.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) pixels[(y * w + x) * 4 + c] = uint8_t((x < w / 2 ? left : right)[c]);
    image->SetPixels(pixels, w, h, 4);
    return image;
}

// Each test places objects over a black backdrop, draws the scene and compares single pixels,
// addressed by world position, with expected colours.
class MotionPixelTest : public RenderTest {
protected:
    void SetUp() override {
        // The stage size is set ahead of the base SetUp so that it is in place when the stage is
        // made.
        m_stageW = 320;
        m_stageH = 200;
        RenderTest::SetUp();
        // A fatal assertion returns only from the function it stands in, so without this check a
        // failed base SetUp would be followed by uses of root.
        if (HasFatalFailure()) return;
        Handle<SceneAsset> asset = NewObject<SceneAsset>(0);
        asset->Decode(nullptr, 0);
        root->sceneManager->SetScene(asset);
        scene = root->sceneManager->GetCurrentScene();
        ASSERT_TRUE(scene.IsValid());
        // The camera is reset before the first call of Centre, whose result depends on it.
        root->cameraManager->ResetPosition();
        root->cameraManager->ResetZoom();
        // A black stage under everything.
        Handle<GameObject> back = Place(Centre(), 0);
        Handle<RenderImageComponent> image = back->AddComponent<RenderImageComponent>();
        image->SetImage(TwoCells(4, 4, kBlack, kBlack));
        image->SetSize({1000, 1000});
    }
    void TearDown() override {
        // The scene is emptied and the handles are dropped while the root still exists; the base
        // TearDown comes last.
        for (const Handle<GameObject>& o : objects) scene->RemoveObject(o);
        objects.clear();
        scene = Handle<Scene>();
        RenderTest::TearDown();
    }
    // Records the object so that TearDown can take it out of the scene again. The backdrop uses
    // layer 0, so tests place their objects on layer 1 and up to be drawn over it.
    Handle<GameObject> Place(Vec2 position, int32_t layer) {
        Handle<GameObject> o = NewObject<GameObject>(0);
        o->SetLocalPosition(position);
        scene->AddObject(o);
        o->layer = layer;
        objects.push_back(o);
        return o;
    }
    Vec2 Centre() const { return root->cameraManager->ScreenToWorld({float(m_stageW) / 2, float(m_stageH) / 2}); }
    // The scene updates with no submit callback set; the engine's own callbacks are installed
    // before the frame is flushed and read back.
    StageImage Draw() {
        RenderContext::SetSubmitCallback(nullptr);
        scene->Update();
        Engine_installRenderCallbacks();
        return FrameFlushing();
    }
    Pixel At(const StageImage& img, Vec2 world) const {
        const Vec2 s = root->cameraManager->WorldToScreen(world);
        // Screen y runs against the image rows, so it is flipped, and the half turns a pixel
        // centre into an index. Screen (160, 100) on the 320 by 200 stage gives lround(159.5) =
        // 160 and lround(99.5) = 100. The point must lie on the stage, because a negative result
        // would wrap to a huge index.
        return img.At(uint32_t(std::lround(s.x - 0.5f)), uint32_t(std::lround(float(m_stageH) - s.y - 0.5f)));
    }

    Handle<Scene> scene;
    std::vector<Handle<GameObject>> objects;
};

TEST_F(MotionPixelTest, AHitRegionIsATranslucentBlueArea) {
    const Vec2 at = Centre();
    Handle<GameObject> region = Place(at, 1);
    region->SetBoundsPoints({{-40, -30}, {-40, 30}, {40, 30}, {40, -30}});
    region->AddComponent<HitRegionComponent>();
    const StageImage img = Draw();
    // Full blue at one fifth opacity over black leaves 0.2 * 255 = 51 in the blue channel.
    EXPECT_TRUE(Near(At(img, at), Pixel{0, 0, 51, 255}, 3));
    // The region reaches 40 units sideways and 30 up and down, so (35, 25) is still inside near a
    // corner, while (60, 0) is 20 units outside.
    EXPECT_TRUE(Near(At(img, at + Vec2(35, 25)), Pixel{0, 0, 51, 255}, 3));
    EXPECT_TRUE(Near(At(img, at + Vec2(60, 0)), kBlack, 3));
}

TEST_F(MotionPixelTest, ASpriteShowsItsNextCellAfterAFrameChange) {
    const Vec2 at = Centre();
    Handle<GameObject> sprite = Place(at, 1);
    sprite->AddComponent<RenderImageComponent>()->SetImage(TwoCells(64, 32, kRed, kGreen));
    Handle<FrameAnimationComponent> clip = sprite->AddComponent<FrameAnimationComponent>();
    // The first two numbers are the centre of the cell given by the last four: 0 to 32 has its
    // middle at 16, and 32 to 64 in the next rectangle at 48.
    clip->AddRect({16, 16, 0, 0, 32, 32});
    clip->AddRect({48, 16, 32, 0, 64, 32});
    const int32_t run = clip->CreateSequence("Run");
    clip->AddFrame(run, 0, 0.25f);
    clip->AddFrame(run, 1, 0.25f);
    clip->SetFrame(0);
    // The first result is thrown away and the second is checked, so a change of frame has one
    // extra draw to reach the stage.
    Draw();
    StageImage img = Draw();
    EXPECT_TRUE(Near(At(img, at), kRed, 3));
    clip->SetFrame(1);
    Draw();
    img = Draw();
    EXPECT_TRUE(Near(At(img, at), kGreen, 3));
    EXPECT_TRUE(Near(At(img, at + Vec2(12, 12)), kGreen, 3)) << "the whole cell, not the sheet";
}

TEST_F(MotionPixelTest, AFlipbookShowsGreenAfterOneInterval) {
    const Vec2 at = Centre();
    Handle<GameObject> book = Place(at, 1);
    book->AddComponent<RenderImageComponent>();
    Handle<FlipbookComponent> flipbook = book->AddComponent<FlipbookComponent>();
    // Red sits in the lowest byte, so on a little-endian machine 0xFF0000FF is stored as FF 00 00
    // FF, the RGBA order of the image.
    const uint32_t red = 0xFF0000FFu, green = 0xFF00FF00u;
    const std::vector<uint32_t> first(32 * 32, red), second(32 * 32, green);
    flipbook->frames.push_back({EncodeRunCodedFrame(first.data(), 32, 32, nullptr, 0.0f)});
    // The first frame is encoded with no predecessor and this one with the first as its
    // predecessor, so the test also covers a frame that follows on from another.
    flipbook->frames.push_back({EncodeRunCodedFrame(second.data(), 32, 32, first.data(), 0.0f)});
    flipbook->displayImage = NewObject<ImageAsset>(0);
    flipbook->displayImage->SetPixels(AllocBytes(32 * 32 * 4), 32, 32, 4);
    flipbook->framesPerSecond = 4.0f;
    flipbook->ShowFirstFrame();
    flipbook->Play(0.0f);
    // Selected, so the editor previews it instead of resting it on frame 0.
    root->selectionManager->Select(book);
    Draw();
    StageImage img = Draw();
    EXPECT_TRUE(Near(At(img, at), kRed, 3));
    // At 4 frames per second one interval is 1 / 4 = 0.25 seconds, so this step moves on by
    // exactly one frame.
    flipbook->Update(0.25f);
    Draw();
    img = Draw();
    EXPECT_TRUE(Near(At(img, at), kGreen, 3));
}

TEST_F(MotionPixelTest, AHorizontalPathDarkensItsLine) {
    const Vec2 at = Centre();
    Handle<ImageAsset> white = TwoCells(4, 4, Pixel{255, 255, 255, 255}, Pixel{255, 255, 255, 255});
    Handle<GameObject> paper = Place(at, 1);
    Handle<RenderImageComponent> image = paper->AddComponent<RenderImageComponent>();
    image->SetImage(white);
    image->SetSize({300, 150});
    Handle<GameObject> path = Place(at, 2);
    Handle<PathComponent> spline = path->AddComponent<PathComponent>();
    spline->InsertPoint(path, 0, at + Vec2(-100, 0.5f));
    spline->InsertPoint(path, 1, at + Vec2(100, 0.5f));
    Draw();
    const StageImage img = Draw();
    int darkened = 0;
    // Samples the rows at 0.5 below, on and 1 above the line's own height of 0.5 shifted by dy,
    // that is at -0.5, 0.5 and 1.5, because rounding may put a thin line in a neighbouring row.
    for (float dy : {-1.0f, 0.0f, 1.0f})
        if (At(img, at + Vec2(0, 0.5f + dy))[0] < 128) ++darkened;
    EXPECT_GE(darkened, 1) << "a pixel within one row of the line";
    // The line lies at y 0.5, so 5.5 and -4.5 are both five units away and must still show white
    // paper.
    EXPECT_TRUE(Near(At(img, at + Vec2(0, 5.5f)), Pixel{255, 255, 255, 255}, 3));
    EXPECT_TRUE(Near(At(img, at + Vec2(0, -4.5f)), Pixel{255, 255, 255, 255}, 3));
}

} // namespace

// Images drawn through the real render system into the stage and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/ImageTestSupport.h"
#include "support/MediaTestUtil.h"
#include "support/RenderTestUtil.h"
#include "engine/entry/EngineEntry.h"
#include "engine/core/EventManager.h"
#include "engine/core/JobManager.h"
#include "engine/core/TimeManager.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/FrameAnimationComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RenderBoundsComponent.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"

using namespace PL;
using namespace PLTest;

namespace {

const Pixel kRed{255, 0, 0, 255};
const Pixel kGreen{0, 255, 0, 255};
const Pixel kBlack{0, 0, 0, 255};
const Pixel kWhite{255, 255, 255, 255};

// Rows top to bottom, RGBA.
Handle<ImageAsset> MakeImage(int32_t width, int32_t height, const std::vector<uint8_t>& rgba) {
    // The vector must hold width * height * 4 bytes, which nothing here checks; a 2 x 2 image
    // needs 16. SetPixels receives a separate buffer from AllocBytes that is not freed here, so
    // the caller's vector may go afterwards.
    Handle<ImageAsset> image = NewObject<ImageAsset>(0);
    uint8_t* pixels = AllocBytes(rgba.size());
    std::copy(rgba.begin(), rgba.end(), pixels);
    image->SetPixels(pixels, width, height, 4);
    return image;
}

Handle<ImageAsset> SolidImage(int32_t side, Pixel c) {
    std::vector<uint8_t> px;
    for (int i = 0; i < side * side; ++i)
        px.insert(px.end(), {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(c[3])});
    return MakeImage(side, side, px);
}

// Fixture for reading back drawn pixels: Place puts an image object into the scene, Draw renders
// it, and At looks up a world position in the result. Tests work with offsets from Centre, so they
// don't depend on where the camera puts the world origin.
class ImagePixelTest : public RenderTest {
protected:
    void SetUp() override {
        m_stageW = 320;
        m_stageH = 200;
        RenderTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone; without this check
        // the lines below would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        Handle<SceneAsset> asset = NewObject<SceneAsset>(0);
        asset->Decode(nullptr, 0);
        root->sceneManager->SetScene(asset);
        scene = root->sceneManager->GetCurrentScene();
        ASSERT_TRUE(scene.IsValid());
        // The camera reports its offset and zoom to the render system.
        root->cameraManager->ResetPosition();
        root->cameraManager->ResetZoom();
    }
    void TearDown() override {
        // Objects leave the scene while its handle is still held. If SetUp stopped early the list
        // is empty, so the unset scene is not touched.
        for (const Handle<GameObject>& o : objects) scene->RemoveObject(o);
        objects.clear();
        scene = Handle<Scene>();
        RenderTest::TearDown();
    }
    // With the default size SetSize is skipped, and the component takes its size from the image or
    // the sprite cell.
    Handle<GameObject> Place(const Handle<ImageAsset>& image, Vec2 position, int32_t layer, Vec2 size = {}) {
        Handle<GameObject> o = NewObject<GameObject>(0);
        o->SetLocalPosition(position);
        scene->AddObject(o);
        o->layer = layer;
        Handle<RenderImageComponent> c = o->AddComponent<RenderImageComponent>();
        c->SetImage(image);
        if (size.x > 0) c->SetSize(size);
        objects.push_back(o);
        return o;
    }
    // A backdrop of one colour over the whole stage at layer 0.
    void Backdrop(Pixel c) { Place(SolidImage(4, c), Centre(), 0, {1000, 1000}); }
    Vec2 Centre() const { return root->cameraManager->ScreenToWorld({float(m_stageW) / 2, float(m_stageH) / 2}); }
    // A scene update whose draw list the render system then draws.
    StageImage Draw() {
        // The submit callback is null while the scene updates, and the engine's own callbacks are
        // back in place before FrameFlushing, whose image is returned.
        RenderContext::SetSubmitCallback(nullptr);
        scene->Update();
        Engine_installRenderCallbacks();
        return FrameFlushing();
    }
    Pixel At(const StageImage& img, Vec2 world) const {
        // Screen y runs opposite to the image rows, hence the subtraction from the stage height.
        // Half a pixel comes off because pixel i has its centre at i + 0.5: screen point (160.5,
        // 120.5) gives column 160 and row 79. The point must lie on the stage, since a negative
        // result would wrap in the cast.
        const Vec2 s = root->cameraManager->WorldToScreen(world);
        return img.At(uint32_t(std::lround(s.x - 0.5f)), uint32_t(std::lround(float(m_stageH) - s.y - 0.5f)));
    }

    Handle<Scene> scene;
    // Objects placed and not yet removed. A test that removes one itself must also take it off
    // this list, or TearDown would remove it again.
    std::vector<Handle<GameObject>> objects;
};

TEST_F(ImagePixelTest, AQueuedImageAppearsAtItsWorldPosition) {
    PLTest::TempDir folder;
    root->assetDatabase->SetBaseFolder(folder.Base().c_str());
    const uint8_t red[4] = {255, 0, 0, 255};
    ASSERT_TRUE(WriteSolidPng(folder.File("door.png"), 64, 32, red));
    const Vec2 where = Centre() + Vec2(40, -20);
    Handle<GameObject> o = Place(root->assetDatabase->FindOrCreate<ImageAsset>("door.png", false), where, 1);
    o->AddComponent<RenderBoundsComponent>();
    // No job has been run by this test yet, so this draw yields the bare stage colour, kept for
    // the check beyond the image's edge.
    const Pixel background = At(Draw(), where);
    EXPECT_FALSE(Near(background, kRed));
    Handle<RenderImageComponent> c = o->GetComponent<RenderImageComponent>();
    // A size of zero means the image has not arrived. The limit of 20 passes turns a load that
    // never finishes into a failed assertion rather than a hang.
    for (int frame = 0; frame < 20 && c->size.x == 0; ++frame) {
        root->jobManager->Update();
        root->eventManager->ProcessEvents();
        Draw();
    }
    ASSERT_EQ(c->size, Vec2(64, 32));
    StageImage img = Draw();
    EXPECT_TRUE(Near(At(img, where), kRed));
    // The image reaches 32 and 16 from its centre, so (28, 12) is 4 pixels inside the corner on
    // both axes and (36, 0) is 4 pixels past the right edge.
    EXPECT_TRUE(Near(At(img, where + Vec2(28, 12)), kRed));
    EXPECT_TRUE(Near(At(img, where + Vec2(36, 0)), background));
}

TEST_F(ImagePixelTest, TintMultipliesTheTexture) {
    Backdrop(kBlack);
    Handle<GameObject> o = Place(SolidImage(16, kWhite), Centre(), 1, {40, 40});
    o->GetComponent<RenderImageComponent>()->tint = {1.0f, 0.5f, 0.25f, 1.0f};
    StageImage img = Draw();
    // White times the tint gives 255, 127.5 and 63.75 before rounding.
    EXPECT_TRUE(Near(At(img, Centre()), {255, 128, 64, 255}));
}

TEST_F(ImagePixelTest, BlendModesAndOpacityOverGreen) {
    struct Case {
        int32_t blend;
        Pixel source;
        float opacity;
        Pixel want;
    };
    // Alpha 128 is about one half. Mode 1 weights the source by alpha and the green by the rest:
    // 128 and 127. Mode 0 adds the source unweighted, so red stays 255. Mode 2 weights the source
    // but keeps the whole backdrop, so green stays 255. In the last row opacity halves an opaque
    // source, which gives the first row's result.
    const Case cases[] = {
        {1, {255, 0, 0, 128}, 1.0f, {128, 127, 0, 255}},
        {0, {255, 0, 0, 128}, 1.0f, {255, 127, 0, 255}},
        {2, {255, 0, 0, 128}, 1.0f, {128, 255, 0, 255}},
        {1, {255, 0, 0, 255}, 0.5f, {128, 127, 0, 255}},
    };
    for (const Case& k : cases) {
        Backdrop(kGreen);
        Handle<GameObject> o = Place(SolidImage(16, k.source), Centre(), 1, {40, 40});
        Handle<RenderImageComponent> c = o->GetComponent<RenderImageComponent>();
        c->blendMode = k.blend;
        c->opacity = k.opacity;
        StageImage img = Draw();
        EXPECT_TRUE(Near(At(img, Centre()), k.want)) << "blend " << k.blend << " opacity " << k.opacity;
        // The backdrop goes too: the next case places its own, and leftovers of this one would
        // still be drawn.
        for (const Handle<GameObject>& gone : objects) scene->RemoveObject(gone);
        objects.clear();
    }
}

// A 30 x 30 image is drawn at 120 x 60. Plain stretching makes the frame 40 pixels wide, so a
// point 15 pixels in is still red; nine-slice keeps it at 10, and the same point is green.
TEST_F(ImagePixelTest, NineSliceKeepsTheFrameInPixels) {
    // A 10-pixel red frame around a green centre.
    std::vector<uint8_t> px;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool frame = x < 10 || x >= 20 || y < 10 || y >= 20;
            px.insert(px.end(), {uint8_t(frame ? 255 : 0), uint8_t(frame ? 0 : 255), 0, 255});
        }
    Handle<ImageAsset> image = MakeImage(30, 30, px);
    struct Case {
        bool nineSlice;
        float scale;
        // Distance in pixels from the drawn image's left edge; it does not grow with the scale.
        float inside;
        Pixel want;
    };
    // Samples sit on texel centres: filtering blurs the band edge over half a
    // texel, which at scale 2 (22 pixels a texel in the middle band) reaches
    // past 15 pixels; the first green texel's centre is then 21 pixels in.
    const Case cases[] = {
        {true, 1, 5, kRed}, {true, 1, 15, kGreen}, {false, 1, 15, kRed}, {true, 2, 21, kGreen}};
    for (const Case& k : cases) {
        Handle<GameObject> o = Place(image, Centre(), 1, {120, 60});
        Handle<RenderImageComponent> c = o->GetComponent<RenderImageComponent>();
        for (ValueField* inset : {&c->leftInset, &c->rightInset, &c->topInset, &c->bottomInset})
            inset->SetValue(0, 10);
        c->SetNineSlice(k.nineSlice);
        // The insets are written straight into their fields, so this call comes after them and
        // after the size.
        c->UpdateSliceCoordinates();
        o->SetLocalScale({k.scale, k.scale});
        StageImage img = Draw();
        const Vec2 left = Centre() - Vec2(60 * k.scale, 0);
        EXPECT_TRUE(Near(At(img, left + Vec2(k.inside, 0)), k.want))
            << "nine-slice " << k.nineSlice << " scale " << k.scale << " inside " << k.inside;
        scene->RemoveObject(o);
        objects.clear();
    }
}

// No two cells share a colour, so the colour names the cell. Cell 5 is row 1, column 1; were rows
// counted from the bottom, it would show the green of cell 1.
TEST_F(ImagePixelTest, SpriteCellsCountRowsFromTheTopLeft) {
    const Pixel colours[8] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},   {255, 255, 0, 255},
                              {255, 0, 255, 255}, {0, 255, 255, 255}, {255, 255, 255, 255}, {128, 64, 0, 255}};
    std::vector<uint8_t> px;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            const Pixel& c = colours[(y / 32) * 4 + x / 32];
            px.insert(px.end(), {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), 255});
        }
    Handle<ImageAsset> sheet = MakeImage(128, 64, px);
    for (int cell : {0, 5, 7}) {
        // No size is passed, so the 32 x 32 expected below has to come from the cell and not from
        // the 128 x 64 sheet.
        Handle<GameObject> o = Place(sheet, Centre(), 1);
        Handle<RenderImageComponent> c = o->GetComponent<RenderImageComponent>();
        c->cellWidth.SetValue(0, 32);
        c->cellHeight.SetValue(0, 32);
        c->currentCell.SetValue(0, cell);
        Draw(); // the cell's size reaches the bounds in the next frame
        StageImage img = Draw();
        EXPECT_EQ(c->size, Vec2(32, 32));
        EXPECT_TRUE(Near(At(img, Centre()), colours[cell])) << cell;
        scene->RemoveObject(o);
        objects.clear();
    }
}

// A sheet whose two cells differ in size, each anchored at its bottom
// centre: whichever frame shows, the anchor stays on the object's position.
TEST_F(ImagePixelTest, FramePivotsKeepTheAnchorWhileTheFrameChanges) {
    // 64 x 32: cell A = x 0..16 (red, 16 x 32), cell B = x 16..64, y 0..16
    // (green, 48 x 16); the rest blue.
    std::vector<uint8_t> px;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const Pixel& c = x < 16 ? kRed : (y < 16 ? kGreen : Pixel{0, 0, 255, 255});
            px.insert(px.end(), {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), 255});
        }
    Backdrop(kWhite);
    const Vec2 anchor = Centre();
    Handle<GameObject> o = Place(MakeImage(64, 32, px), anchor, 1);
    Handle<FrameAnimationComponent> clip = o->AddComponent<FrameAnimationComponent>();
    // A rect lists the pivot, then left, top, right and bottom, in sheet pixels. The pivot is not
    // relative to its cell: cell B runs from x 16 to 64, so its bottom centre is (40, 16).
    clip->AddRect({8, 32, 0, 0, 16, 32});
    clip->AddRect({40, 16, 16, 0, 64, 16});
    const int32_t run = clip->CreateSequence("Run");
    clip->AddFrame(run, 0, 0.1f);
    clip->AddFrame(run, 1, 0.1f);

    struct Probe {
        Vec2 offset;
        bool inside;
    };
    struct Frame {
        int32_t index;
        Pixel colour;
        std::vector<Probe> probes;
    };
    // Measured from the anchor with y upwards, cell A covers x -8 to 8 and y 0 to 32, cell B x -24
    // to 24 and y 0 to 16. So (12, 4) misses A while (20, 4) hits B. The return to frame 0 shows
    // that B's offset does not linger.
    const Frame frames[] = {
        {0, kRed, {{{0, 4}, true}, {{0, 28}, true}, {{0, -4}, false}, {{12, 4}, false}, {{0, 36}, false}}},
        {1, kGreen, {{{0, 4}, true}, {{20, 4}, true}, {{-20, 12}, true}, {{0, -4}, false}, {{0, 20}, false}}},
        {0, kRed, {{{0, 4}, true}, {{0, -4}, false}}},
    };
    for (const Frame& frame : frames) {
        SCOPED_TRACE(frame.index);
        clip->SetFrame(frame.index);
        Draw(); // the frame's size reaches the bounds in the next frame
        StageImage img = Draw();
        for (const Probe& probe : frame.probes) {
            EXPECT_TRUE(Near(At(img, anchor + probe.offset), probe.inside ? frame.colour : kWhite))
                << probe.offset.x << ", " << probe.offset.y;
        }
    }
}

// A cell anchored at its bottom centre draws above the object; once its clip
// is gone the cell draws centred on the object again.
TEST_F(ImagePixelTest, AClipThatGoesTakesItsPivotAlong) {
    // 64 x 32: cell x 0..16 red, the rest blue.
    std::vector<uint8_t> px;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            px.insert(px.end(), {uint8_t(x < 16 ? 255 : 0), 0, uint8_t(x < 16 ? 0 : 255), 255});
    const Handle<ImageAsset> sheet = MakeImage(64, 32, px);
    Backdrop(kWhite);
    const Vec2 anchor = Centre();
    struct Way {
        const char* name;
        bool disabledFirst; // a pass with the object disabled before the clip goes
        bool removed;
    } const ways[] = {
        {"removed", false, true},
        {"removed while its object is disabled", true, true},
        {"its object disabled and enabled again, the clip kept", true, false},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        Handle<GameObject> o = Place(sheet, anchor, 1);
        Handle<FrameAnimationComponent> clip = o->AddComponent<FrameAnimationComponent>();
        clip->AddRect({8, 32, 0, 0, 16, 32});
        clip->AddFrame(clip->CreateSequence("Stand"), 0, 0.1f);
        clip->SetFrame(0);
        Draw();
        StageImage img = Draw();
        // These must hold first, or the checks after the removal could not show a change.
        ASSERT_TRUE(Near(At(img, anchor + Vec2(0, 28)), kRed));
        ASSERT_TRUE(Near(At(img, anchor + Vec2(0, -8)), kWhite));

        if (way.disabledFirst) {
            o->enabled = 0;
            Draw();
        }
        if (way.removed) o->RemoveComponentByHandle(Handle<GameComponent>(clip));
        o->enabled = 1;
        const bool kept = !way.removed;
        // One draw, unlike the two above: the change has to show in the first frame after it.
        img = Draw();
        // With the clip kept the pivot holds; without it the 16 x 32 cell is centred.
        EXPECT_TRUE(Near(At(img, anchor + Vec2(0, 28)), kept ? kRed : kWhite));
        // Anchored, the cell covers y 0 to 32; centred, it covers -16 to 16. Offsets 28 and -8
        // therefore swap colours, while 12 is inside both ways.
        EXPECT_TRUE(Near(At(img, anchor + Vec2(0, -8)), kept ? kWhite : kRed));
        EXPECT_TRUE(Near(At(img, anchor + Vec2(0, 12)), kRed));
        scene->RemoveObject(o);
        // The first entry is the backdrop, which the next way still needs, so the list is not
        // cleared.
        objects.pop_back();
    }
}

// Red spans x -30 to 30 and green -10 to 50 around the centre. Swapping the layers without adding
// the objects again shows that the layer decides, not the order of insertion.
TEST_F(ImagePixelTest, HigherLayersDrawOnTop) {
    Handle<GameObject> red = Place(SolidImage(8, kRed), Centre(), 1, {60, 60});
    Handle<GameObject> green = Place(SolidImage(8, kGreen), Centre() + Vec2(20, 0), 2, {60, 60});
    const Vec2 overlap = Centre() + Vec2(10, 0);
    EXPECT_TRUE(Near(At(Draw(), overlap), kGreen));
    red->layer = 2;
    green->layer = 1;
    EXPECT_TRUE(Near(At(Draw(), overlap), kRed));
}

// The image's right edge lies at x 30 and the scan runs from 24 to 36, expecting image, black
// shadow, white outline, black shadow and background in turn.
TEST_F(ImagePixelTest, OutlineScanAcrossTheRightEdge) {
    Handle<GameObject> o = Place(SolidImage(8, kRed), Centre(), 1, {60, 40});
    o->AddComponent<RenderBoundsComponent>();
    root->selectionManager->Select(o);
    StageImage img = Draw();
    const Pixel background = At(img, Centre() + Vec2(0, 60));
    // Classify each pixel along the scan and collapse runs.
    auto classify = [&](Pixel p) {
        // A colour that matches none of the four becomes '?', which breaks the expected string
        // instead of being skipped.
        if (Near(p, kRed)) return 'r';
        if (Near(p, kBlack)) return 'k';
        if (Near(p, kWhite)) return 'w';
        if (Near(p, background)) return 'b';
        return '?';
    };
    std::string runs;
    int firstChange = -1, lastChange = -1;
    for (int dx = -6; dx <= 6; ++dx) {
        const char c = classify(At(img, Centre() + Vec2(30.0f + float(dx), 0)));
        if (runs.empty() || runs.back() != c) {
            // The first run is no change, so firstChange is where the red ends and lastChange
            // where the background begins.
            if (!runs.empty()) {
                if (firstChange < 0) firstChange = dx;
                lastChange = dx;
            }
            runs.push_back(c);
        }
    }
    EXPECT_EQ(runs, "rkwkb");
    // The difference is the width of the three bands together: one pixel apiece gives 3, and 4
    // leaves one to spare.
    EXPECT_LE(lastChange - firstChange, 4);
}

} // namespace

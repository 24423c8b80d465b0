/*
 * Runs scene updates without drawing and checks the draw items and vertices they submit. SetUp
 * installs CaptureSubmit as the submit callback, so a call to Step leaves its output in two
 * globals, which the tests read directly or by layer through ItemsAt. A later submission replaces
 * that output, so values must be read before the next Step. The image tests look at bounds,
 * meshes, placement and tint; the outline tests look at the items a bounds component adds on the
 * layers above its object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/ImageTestSupport.h"
#include "SceneTestSupport.h"
#include "engine/core/Archive.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/RenderBoundsComponent.h"
#include "engine/scene/RenderBoundsProcessor.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/SelectionManager.h"

namespace PL {
namespace {

// What the last flush handed to the platform.
std::vector<DrawItem> g_items;
// The whole submitted buffer, including vertices of items left out of g_items, so that a kept
// item's firstVertex is a valid index into it.
std::vector<RenderVertex> g_vertices;

// The scene's own items: the editor's stage overlays (screen outline, ruler,
// grid) lie above every scene object and are left out.
void CaptureSubmit(const DrawItem* items, int32_t count, const RenderVertex* vertices, int32_t vertexBytes) {
    g_items.clear();
    for (int32_t i = 0; i < count; ++i)
        if (items[i].sortKey < 2100000000) g_items.push_back(items[i]);
    // The callback gets the vertex data's length in bytes, not as a count.
    const size_t n = static_cast<size_t>(vertexBytes) / sizeof(RenderVertex);
    g_vertices.assign(vertices, vertices + n);
}

// Fixture whose helpers read root and scene at the time of the call, so after UsePlayRoot they
// work on the play-mode scene.
class ImageProcessorTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        RenderContext::SetSubmitCallback(&CaptureSubmit);
        g_items.clear();
        g_vertices.clear();
    }
    // Without this the callback would stay pointed at CaptureSubmit after the test.
    void TearDown() override { RenderContext::SetSubmitCallback(nullptr); }

    // Switches the fixture to a play-mode root with a current scene.
    void UsePlayRoot() {
        // Objects made earlier stay in the old scene; those a test needs in play mode must be
        // added after this call.
        root = GetPlayModeAppRoot(true);
        Handle<SceneAsset> asset = NewObject<SceneAsset>(root->GetPool());
        asset->Decode(nullptr, 0);
        root->sceneManager->SetScene(asset);
        scene = root->sceneManager->GetCurrentScene();
        ASSERT_TRUE(scene.IsValid());
    }
    // No size is set on the component, so its bounds come from the image's width and height at the
    // first Step.
    Handle<GameObject> AddImageObject(int32_t width, int32_t height, Vec2 position = {}) {
        Handle<GameObject> object = NewObject<GameObject>(root->GetPool());
        object->SetLocalPosition(position);
        scene->AddObject(object);
        Handle<RenderImageComponent> image = object->AddComponent<RenderImageComponent>();
        image->SetImage(MakeSolidImage(root->GetPool(), width, height));
        return object;
    }
    static Handle<RenderImageComponent> ImageOf(const Handle<GameObject>& object) {
        return object->GetComponent<RenderImageComponent>();
    }
    void Step() { scene->Update(); }
    // The captured items of this object's layer (images draw at the layer).
    std::vector<DrawItem> ItemsAt(int32_t key) const {
        std::vector<DrawItem> out;
        for (const DrawItem& item : g_items)
            if (item.sortKey == key) out.push_back(item);
        return out;
    }
};

TEST_F(ImageProcessorTest, FirstFrameGivesBoundsAndOneItem) {
    Handle<GameObject> o = AddImageObject(40, 20, {5, 6});
    Step();
    // Half of 40 x 20 on either side of the origin, going from bottom left to top left, top right
    // and bottom right. The points are local: the position (5, 6) is not in them.
    const PointList expected = {{-20, -10}, {-20, 10}, {20, 10}, {20, -10}};
    EXPECT_EQ(o->boundsPoints, expected);
    ASSERT_EQ(g_items.size(), 1u);
    const DrawItem& item = g_items[0];
    EXPECT_EQ(item.sortKey, o->layer);
    // Two triangles.
    EXPECT_EQ(item.vertexCount, 6);
    // The mesh is registered under the component's handle id, and the item points at its first
    // vertex.
    EXPECT_EQ(item.firstVertex, root->renderContext->GetMeshStart(ImageOf(o).GetId()));
    EXPECT_FLOAT_EQ(item.position[0], 5);
    EXPECT_FLOAT_EQ(item.position[1], 6);
    EXPECT_FLOAT_EQ(item.scale[0], 1);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(item.tint[i], 1.0f);
    const float mapping[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(item.uvOffsetScale[i], mapping[i]);
    EXPECT_EQ(item.blendMode, 1);
    EXPECT_EQ(item.masked, 0);
    EXPECT_GE(item.textureId, -1);
    // The mesh covers the bounds.
    ASSERT_GE(g_vertices.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        const RenderVertex& v = g_vertices[static_cast<size_t>(item.firstVertex + i)];
        // The vertices are local as well, and with absolute values each of the six must sit on a
        // corner at (20, 10); the position travels in the item.
        EXPECT_FLOAT_EQ(std::fabs(v.x), 20.0f);
        EXPECT_FLOAT_EQ(std::fabs(v.y), 10.0f);
    }
}

// A change that the draw item can carry, such as position, rotation, tint or plain scale, must
// leave the mesh alone. Size changes the vertices, and so does the scale of a nine-slice image,
// whose mesh is built in world size.
TEST_F(ImageProcessorTest, MeshRebuildsOnlyWhenItsShapeChanges) {
    struct Case {
        const char* what;
        bool nineSlice;
        // Applied before each update with the frame number 1 to 10, so the value differs every
        // time and a rebuild can't be missed for lack of a change.
        void (*change)(GameObject&, RenderImageComponent&, int frame);
        bool rebuilds;
    };
    const Case cases[] = {
        {"move", false, [](GameObject& o, RenderImageComponent&, int f) { o.SetLocalPosition({float(f), 0}); },
         false},
        {"rotate", false, [](GameObject& o, RenderImageComponent&, int f) { o.SetLocalRotation(float(f) * 9); },
         false},
        {"recolour", false,
         [](GameObject&, RenderImageComponent& c, int f) { c.tint = {1, float(f) / 10, 0, 1}; }, false},
        {"scale", false, [](GameObject& o, RenderImageComponent&, int f) { o.SetLocalScale({1.0f + f, 1}); }, false},
        {"scale nine-slice", true,
         [](GameObject& o, RenderImageComponent&, int f) { o.SetLocalScale({1.0f + f, 1}); }, true},
        {"size", false, [](GameObject&, RenderImageComponent& c, int f) { c.SetSize({10.0f + f, 10}); }, true},
    };
    for (const Case& k : cases) {
        Handle<GameObject> o = AddImageObject(16, 16);
        Handle<RenderImageComponent> c = ImageOf(o);
        c->SetNineSlice(k.nineSlice);
        Step();
        // The frame of the first build; cases that don't rebuild must still report it after ten
        // changes.
        const int32_t built = c->meshFrame;
        ASSERT_EQ(built, Frame()) << k.what;
        // Changes between updates, in consecutive frames.
        for (int f = 1; f <= 10; ++f) {
            k.change(*o, *c, f);
            Step();
            EXPECT_EQ(c->meshFrame, k.rebuilds ? Frame() : built) << k.what << " frame " << f;
        }
        scene->RemoveObject(o);
    }
}

// Positive rotation turns clockwise with y up: at 90 degrees the pivot (10, 0) becomes (0, -10),
// which moves the item from (100, 50) to (100, 40).
TEST_F(ImageProcessorTest, PivotOffsetTurnsWithTheObject) {
    Handle<GameObject> o = AddImageObject(10, 10, {100, 50});
    o->pivotOffset = {10, 0};
    o->SetLocalRotation(90);
    Step();
    ASSERT_EQ(g_items.size(), 1u);
    EXPECT_NEAR(g_items[0].position[0], 100.0f, 1e-4f);
    EXPECT_NEAR(g_items[0].position[1], 40.0f, 1e-4f);
    EXPECT_FLOAT_EQ(g_items[0].rotation, 90.0f);
    // The frame offset of an animation frame adds to the pivot, turned alike.
    o->frameOffset = {1, 2};
    Step();
    // Pivot and frame offset sum to (11, 2), which turns to (2, -11) and gives (102, 39).
    EXPECT_NEAR(g_items[0].position[0], 102.0f, 1e-4f);
    EXPECT_NEAR(g_items[0].position[1], 39.0f, 1e-4f);
}

TEST_F(ImageProcessorTest, CameraFlagsOnlyInPlay) {
    // The editor case has to come first, as UsePlayRoot replaces the root for the rest of the
    // test.
    for (bool play : {false, true}) {
        if (play) UsePlayRoot();
        Handle<GameObject> o = AddImageObject(8, 8);
        // Two bits, 2 and 4; with both set, both camera fields of the item are expected in play
        // mode and neither in the editor.
        o->flags = 6;
        Step();
        ASSERT_EQ(g_items.size(), 1u) << play;
        EXPECT_EQ(g_items[0].ignoreCameraZoom, play ? 1 : 0);
        EXPECT_EQ(g_items[0].ignoreCameraOffset, play ? 1 : 0);
        scene->RemoveObject(o);
    }
}

TEST_F(ImageProcessorTest, DraggedSelectionDrawsAtHalfAlpha) {
    Handle<GameObject> o = AddImageObject(8, 8);
    Handle<GameObject> other = AddImageObject(8, 8);
    ImageOf(o)->tint.a = 0.8f;
    ImageOf(o)->opacity = 0.5f;
    root->selectionManager->Select(o);
    root->selectionManager->dragging = 1;
    Step();
    // Tint alpha 0.8 times opacity 0.5 is 0.4, halved to 0.2 by the drag. The other object is not
    // selected and keeps 1.
    EXPECT_FLOAT_EQ(ItemsAt(o->layer).at(0).tint[3], 0.2f);
    EXPECT_FLOAT_EQ(ItemsAt(other->layer).at(0).tint[3], 1.0f);
    root->selectionManager->EndDrag();
    Step();
    // The object is still selected here, so it is the end of the drag that brings back 0.4.
    EXPECT_FLOAT_EQ(ItemsAt(o->layer).at(0).tint[3], 0.4f);
}

// A disabled object draws nothing but still has its bounds kept up to date, while an object
// without an image draws nothing and keeps the bounds it was given.
TEST_F(ImageProcessorTest, DisabledOrImagelessObjects) {
    Handle<GameObject> off = AddImageObject(30, 10);
    off->enabled = 0;
    Handle<GameObject> bare = AddImageObject(30, 10);
    ImageOf(bare)->SetImage(Handle<ImageAsset>());
    const PointList drawn = {{0, 0}, {0, 5}, {5, 5}};
    bare->SetBoundsPoints(drawn);
    Step();
    EXPECT_TRUE(g_items.empty());
    EXPECT_EQ(off->boundsPoints.size(), 4u);
    EXPECT_EQ(bare->boundsPoints, drawn);
    NextFrame();
    ImageOf(off)->SetSize({50, 50});
    Step();
    // Point 2 is the top right corner, half of the new 50 x 50 size, though the object is
    // disabled.
    EXPECT_EQ(off->boundsPoints[2], Vec2(25, 25));
    EXPECT_TRUE(g_items.empty());
}

TEST_F(ImageProcessorTest, BoundsComponentsOfImagesBecomeKindFour) {
    for (int32_t kind : {1, 2, 0}) {
        Handle<GameObject> o = AddImageObject(8, 8);
        Handle<RenderBoundsComponent> bounds = o->AddComponent<RenderBoundsComponent>();
        bounds->kind = kind;
        Step();
        EXPECT_EQ(bounds->kind, 4) << kind;
    }
}

// The two-triangle mesh serves the plain rectangle; other quads are split into 64 small ones, and
// 64 * 6 vertices make 384.
TEST_F(ImageProcessorTest, GeneralQuadsDrawAsAGrid) {
    Handle<GameObject> o = AddImageObject(20, 20);
    Step();
    ASSERT_EQ(g_items.size(), 1u);
    EXPECT_EQ(g_items[0].vertexCount, 6);
    NextFrame();
    // One corner moved from x -10 to -12, enough to make the quad no longer a parallelogram. The
    // image's size has not changed, so the update leaves these points in place.
    o->SetBoundsPoints({{-10, -10}, {-12, 10}, {10, 10}, {10, -10}});
    Step();
    EXPECT_EQ(g_items[0].vertexCount, 384);
    // Fewer than four points draw with the missing ones at the origin.
    NextFrame();
    o->SetBoundsPoints({{-10, -10}, {-10, 10}});
    Step();
    EXPECT_EQ(g_items[0].vertexCount, 384);
    for (const RenderVertex& v : g_vertices) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
}

// Zero image size, zero scale and a non-zero inset come together here, where a division by size or
// scale would give NaN or infinity.
TEST_F(ImageProcessorTest, ALoadingImageDrawsAZeroAreaQuadWithoutNaN) {
    Handle<GameObject> o = NewObject<GameObject>(0);
    scene->AddObject(o);
    Handle<RenderImageComponent> c = o->AddComponent<RenderImageComponent>();
    c->SetNineSlice(true);
    c->leftInset.SetValue(0, 4);
    c->SetImage(NewObject<ImageAsset>(0)); // not loaded
    o->SetLocalScale({0, 0});
    Step();
    EXPECT_EQ(o->boundsPoints, (PointList{{0, 0}, {0, 0}, {0, 0}, {0, 0}}));
    // The scene's items' vertices (the editor's screen outline has its own).
    for (const DrawItem& item : g_items) {
        // An item without a mesh has a negative firstVertex; the test on k then skips it instead
        // of reading before the buffer.
        for (int32_t k = item.firstVertex; k >= 0 && k < item.firstVertex + item.vertexCount; ++k) {
            ASSERT_LT(static_cast<size_t>(k), g_vertices.size());
            const RenderVertex& v = g_vertices[static_cast<size_t>(k)];
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.u) && std::isfinite(v.v));
            EXPECT_EQ(v.x, 0.0f);
            EXPECT_EQ(v.y, 0.0f);
        }
    }
    for (const Vec2& p : o->GetWorldBounds()) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

// A first draw normally sets the bounds from the image, here to 20 and 10 either side. A component
// read from an archive must leave the saved 10 x 10 rectangle alone.
TEST_F(ImageProcessorTest, SavedBoundsSurviveTheFirstDraw) {
    Handle<GameObject> o = AddImageObject(40, 20);
    Handle<Archive> archive = NewObject<Archive>(0);
    const int32_t chunk = ImageOf(o)->Write(archive, -1, 0);
    Handle<GameObject> copy = NewObject<GameObject>(0);
    const PointList saved = {{-5, -5}, {-5, 5}, {5, 5}, {5, -5}};
    copy->SetBoundsPoints(saved);
    Handle<RenderImageComponent> c = copy->AddComponent<RenderImageComponent>();
    // The image is set after Read, so the copy draws with the very image of the original.
    c->Read(archive, chunk);
    c->SetImage(ImageOf(o)->image);
    scene->AddObject(copy);
    Step();
    EXPECT_EQ(copy->boundsPoints, saved);
    EXPECT_EQ(ItemsAt(copy->layer).size(), 1u);
}

TEST_F(ImageProcessorTest, NineSliceMeshIsInWorldSize) {
    Handle<GameObject> o = AddImageObject(30, 30);
    Handle<RenderImageComponent> c = ImageOf(o);
    for (ValueField* inset : {&c->leftInset, &c->rightInset, &c->topInset, &c->bottomInset}) inset->SetValue(0, 10);
    c->SetNineSlice(true);
    c->SetSize({120, 60});
    c->UpdateSliceCoordinates();
    o->SetLocalScale({2, 1});
    Step();
    ASSERT_EQ(g_items.size(), 1u);
    // Nine quads of six vertices.
    EXPECT_EQ(g_items[0].vertexCount, 54);
    // The mesh already holds the scale: 120 wide times 2 reaches from -120 to 120. An item scale
    // of 2 would apply it twice.
    EXPECT_FLOAT_EQ(g_items[0].scale[0], 1.0f);
    float minX = 1e9f, maxX = -1e9f;
    for (int i = 0; i < 54; ++i) {
        const RenderVertex& v = g_vertices[static_cast<size_t>(g_items[0].firstVertex + i)];
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
    }
    EXPECT_FLOAT_EQ(minX, -120.0f);
    EXPECT_FLOAT_EQ(maxX, 120.0f);
}

TEST_F(ImageProcessorTest, WorldBoundsExampleAndPicking) {
    Handle<GameObject> o = Make({100, 50}, 0, {2, 1});
    o->SetBoundsPoints({{-10, -10}, {-10, 10}, {10, 10}, {10, -10}});
    // Scale comes before position: x is 100 plus or minus 10 * 2, y is 50 plus or minus 10.
    const PointList expected = {{80, 40}, {80, 60}, {120, 60}, {120, 40}};
    const PointList world = o->GetWorldBounds();
    ASSERT_EQ(world.size(), 4u);
    for (size_t i = 0; i < 4; ++i) ExpectNear(world[i], expected[i], 1e-4f);

    Handle<GameObject> image = AddImageObject(40, 20);
    Step();
    std::vector<Handle<GameObject>> found;
    // The 40 x 20 image reaches 20 across and 10 up. Unrotated it holds (15, 0) but not (0, 15);
    // at 90 degrees it is the other way round. The same vector is passed each time, so a lookup
    // that finds nothing must also empty it.
    for (float rotation : {90.0f, 0.0f}) {
        image->SetLocalRotation(rotation);
        scene->GetObjectsAtPoint({0, 15}, found);
        EXPECT_EQ(found.size(), rotation == 90.0f ? 1u : 0u) << rotation;
        scene->GetObjectsAtPoint({15, 0}, found);
        EXPECT_EQ(found.size(), rotation == 90.0f ? 0u : 1u) << rotation;
    }
    // Bounds off the object's centre turn about their own centroid.
    Handle<GameObject> off = Make({0, 0}, 90);
    // The centroid is (11, 0), so a quarter turn about it still covers that point; a turn about
    // the object's origin would carry the square away to the y axis.
    off->SetBoundsPoints({{10, -1}, {10, 1}, {12, 1}, {12, -1}});
    EXPECT_TRUE(off->ContainsPoint({11, 0}));
    // Two points enclose no area, so even their midpoint is not inside.
    off->SetBoundsPoints({{0, 0}, {1, 1}});
    EXPECT_FALSE(off->ContainsPoint({0.5f, 0.5f}));
}

// Adds nothing to the fixture; it groups the outline tests under a name of their own.
class BoundsOutlineTest : public ImageProcessorTest {};

TEST_F(BoundsOutlineTest, ShadowsThenTheInvertingOutline) {
    for (float zoom : {1.0f, 2.0f}) {
        root->cameraManager->SetZoom(zoom);
        Handle<GameObject> o = AddImageObject(20, 20, {10, 20});
        o->layer = 7;
        Handle<RenderBoundsComponent> bounds = o->AddComponent<RenderBoundsComponent>();
        root->selectionManager->Select(o);
        Step();
        // Shadows lie one layer above the object at 7, and the outline one above them, so it
        // inverts the black they have drawn.
        const std::vector<DrawItem> shadows = ItemsAt(8);
        const std::vector<DrawItem> outline = ItemsAt(9);
        ASSERT_EQ(shadows.size(), 4u) << zoom;
        ASSERT_EQ(outline.size(), 1u);
        // One screen pixel in world units: 1 at zoom 1, 0.5 at zoom 2.
        const float d = 1.0f / zoom;
        std::vector<Vec2> offsets;
        for (const DrawItem& s : shadows) {
            EXPECT_EQ(s.blendMode, 0);
            EXPECT_FLOAT_EQ(s.tint[0], 0.0f);
            EXPECT_FLOAT_EQ(s.tint[3], 1.0f);
            // These positions and differences are exact in float, so the search below can compare
            // with plain equality.
            offsets.push_back({s.position[0] - 10, s.position[1] - 20});
        }
        // The sort is not stable, so compare as a set.
        for (Vec2 want : {Vec2(-d, 0), Vec2(0, -d), Vec2(d, 0), Vec2(0, d)})
            EXPECT_NE(std::find(offsets.begin(), offsets.end(), want), offsets.end()) << zoom;
        EXPECT_EQ(outline[0].blendMode, 3);
        EXPECT_FLOAT_EQ(outline[0].tint[0], 1.0f);
        EXPECT_FLOAT_EQ(outline[0].position[0], 10.0f);
        // Four edges of two triangles.
        EXPECT_EQ(outline[0].vertexCount, 24);
        // The mitred outer corner lies the thickness out on both axes.
        float maxX = -1e9f;
        for (int i = 0; i < 24; ++i)
            maxX = std::max(maxX, g_vertices[static_cast<size_t>(outline[0].firstVertex + i)].x);
        EXPECT_NEAR(maxX, 10.0f + d, 1e-4f) << zoom;
        scene->RemoveObject(o);
        // The selection is emptied along with the scene, so the next zoom starts without the
        // removed object.
        root->selectionManager->Clear();
        Step();
    }
    const Handle<ComponentProcessor>& processor = scene->GetProcessorsOfType(FourCC("RBND"))->back();
    // The loop ended at zoom 2, and the processor must have noted that value to know when its
    // outlines need rebuilding.
    EXPECT_FLOAT_EQ(static_cast<RenderBoundsProcessor*>(processor.Get())->lastZoom, 2.0f);
}

TEST_F(BoundsOutlineTest, WhoIsOutlined) {
    Handle<GameObject> plain = AddImageObject(8, 8);
    plain->layer = 10;
    Handle<RenderBoundsComponent> plainBounds = plain->AddComponent<RenderBoundsComponent>();
    Handle<GameObject> gizmo = AddImageObject(8, 8);
    gizmo->layer = 20;
    // With this flag at zero the outline shows without a selection. Layers 10 and 20 keep the two
    // objects' outline layers apart.
    gizmo->AddComponent<RenderBoundsComponent>()->onlyWhenSelected = 0;
    Step();
    EXPECT_TRUE(ItemsAt(11).empty());
    EXPECT_EQ(ItemsAt(21).size(), 4u);
    root->selectionManager->Select(plain);
    Step();
    EXPECT_EQ(ItemsAt(11).size(), 4u);
    EXPECT_EQ(ItemsAt(12).size(), 1u);
    // Disabled: the mesh is rebuilt, nothing is drawn.
    plain->enabled = 0;
    plain->SetBoundsPoints({{0, 0}, {0, 4}, {4, 4}});
    Step();
    EXPECT_TRUE(ItemsAt(11).empty());
    // Three points give three edges of six vertices; an update that skipped disabled objects would
    // leave the 24 of the old square.
    EXPECT_EQ(root->renderContext->GetMeshCount(plainBounds.GetId()), 18);
}

TEST_F(BoundsOutlineTest, AnObjectWithNoBoundsShowsASquareAtItsPositionOnlyWhileSelected) {
    for (float zoom : {1.0f, 2.0f}) {
        root->cameraManager->SetZoom(zoom);
        Handle<GameObject> empty = NewObject<GameObject>(root->GetPool());
        empty->layer = 30;
        empty->pivotOffset = {50, 50}; // not where the square goes
        scene->AddObject(empty);
        empty->SetWorldPosition({-40, 70});
        Handle<RenderBoundsComponent> bounds = empty->AddComponent<RenderBoundsComponent>();
        bounds->onlyWhenSelected = 0; // a shown outline still waits for the selection
        Step();
        EXPECT_TRUE(ItemsAt(31).empty()) << zoom;
        // The selection is the one change between the two updates, so it alone must bring up the
        // square.
        root->selectionManager->Select(empty);
        Step();
        ASSERT_EQ(ItemsAt(31).size(), 4u) << zoom;
        const std::vector<DrawItem> square = ItemsAt(32);
        ASSERT_EQ(square.size(), 1u);
        EXPECT_FLOAT_EQ(square[0].position[0], -40.0f);
        EXPECT_FLOAT_EQ(square[0].position[1], 70.0f);
        // Six screen pixels each side, whatever the zoom.
        float maxX = -1e9f, minX = 1e9f;
        for (int i = 0; i < square[0].vertexCount; ++i) {
            const float x = g_vertices[static_cast<size_t>(square[0].firstVertex + i)].x;
            maxX = std::max(maxX, x);
            minX = std::min(minX, x);
        }
        // Multiplying by the zoom turns world width into screen pixels. On each side the square
        // adds its half size and one pixel of outline thickness.
        EXPECT_NEAR((maxX - minX) * zoom, 2 * (RenderBoundsProcessor::kMarkerHalfSize + 1), 1e-3f) << zoom;
        scene->RemoveObject(empty);
        root->selectionManager->Clear();
        Step();
    }
}

TEST_F(BoundsOutlineTest, ShutdownFreesTheMeshes) {
    Handle<GameObject> o = AddImageObject(8, 8);
    Handle<RenderBoundsComponent> bounds = o->AddComponent<RenderBoundsComponent>();
    Step();
    // The ids are taken while the handles are valid, since the meshes have to be looked up after
    // the components are gone.
    const int64_t imageId = ImageOf(o).GetId();
    const int64_t boundsId = bounds.GetId();
    EXPECT_NE(root->renderContext->GetMeshStart(imageId), -1);
    EXPECT_NE(root->renderContext->GetMeshStart(boundsId), -1);
    // The test's own handle goes before the component list is cleared, so that it does not hold on
    // to the bounds component. A mesh start of -1 then means that no mesh is registered under the
    // id.
    bounds.Reset();
    scene->RemoveObject(o);
    o->components.clear();
    EXPECT_EQ(root->renderContext->GetMeshStart(imageId), -1);
    EXPECT_EQ(root->renderContext->GetMeshStart(boundsId), -1);
}

} // namespace
} // namespace PL

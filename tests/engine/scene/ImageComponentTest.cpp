/*
 * Checks how an image component keeps its size, event subscription, slice coordinates and cell
 * mapping in step with the picture it shows. The tests call the component directly and do not
 * update the scene. A picture that arrives late reaches the component through an event whose type
 * is the image's id, which has to be posted and then processed. Changes are recognised by frame
 * stamps, so tests advance the frame first to tell a new stamp from an old one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/EventManager.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/RenderImageComponent.h"
#include "support/ImageTestSupport.h"
#include "SceneTestSupport.h"

namespace PL {
namespace {

class ImageComponentTest : public SceneTest {
protected:
    // Without a root the component goes to the editor's. Its object is always appended last, which
    // lets a test fetch it from the end of the list.
    Handle<RenderImageComponent> MakeComponent(const Handle<AppRoot>& in = Handle<AppRoot>()) {
        const int32_t pool = in.IsValid() ? in->GetPool() : root->GetPool();
        Handle<GameObject> object = NewObject<GameObject>(pool);
        objects.push_back(object);
        return object->AddComponent<RenderImageComponent>();
    }
    // An id that nobody listens to may have no receiver set at all, which counts as zero.
    size_t Subscribers(const Handle<AppRoot>& in, const Handle<ImageAsset>& image) const {
        const EventManager::ReceiverSet* set = in->eventManager->FindReceivers(image.GetId());
        return set ? set->size() : 0;
    }
    // Queues the asset-changed event and drains the queue.
    void Announce(const Handle<AppRoot>& in, const Handle<ImageAsset>& image) {
        in->assetDatabase->PostAssetChanged(Handle<Asset>(image));
        in->eventManager->ProcessEvents();
    }
    // Keeps the owners of the components alive; clearing it is also how a test lets a component
    // shut down.
    std::vector<Handle<GameObject>> objects;
};

TEST_F(ImageComponentTest, SettingTheSameImageTwiceChangesNothing) {
    Handle<RenderImageComponent> c = MakeComponent();
    Handle<ImageAsset> image = MakeSolidImage(0, 100, 50);
    c->SetImage(image);
    EXPECT_EQ(c->size, Vec2(100, 50));
    EXPECT_EQ(c->sizeFollowsImage, 1);
    EXPECT_STREQ(c->infoText->CStr(), "100 x 50");
    EXPECT_EQ(Subscribers(root, image), 1u);
    EXPECT_EQ(c->imageReceiver->GetEventType(), image.GetId());

    NextFrame();
    // Written straight to the field, past SetSize, so the stamp stays old. If the second SetImage
    // did its work again, it would bring back 100 x 50 and a new stamp.
    c->size = {7, 7};
    const int32_t stamp = c->sizeFrame;
    c->SetImage(image);
    EXPECT_EQ(c->size, Vec2(7, 7));
    EXPECT_EQ(c->sizeFrame, stamp);
    EXPECT_EQ(Subscribers(root, image), 1u);
}

TEST_F(ImageComponentTest, ReplacingAnImageTakesItsSizeAndMovesTheSubscription) {
    Handle<RenderImageComponent> c = MakeComponent();
    Handle<ImageAsset> wide = MakeSolidImage(0, 100, 50);
    Handle<ImageAsset> tall = MakeSolidImage(0, 50, 100);
    c->SetImage(wide);
    NextFrame();
    c->SetImage(tall);
    EXPECT_EQ(c->size, Vec2(50, 100));
    EXPECT_EQ(c->sizeFrame, Frame() + 1); // a change between updates belongs to the coming frame
    // A subscription left on the old picture would let later changes of it resize a component that
    // no longer shows it.
    EXPECT_EQ(Subscribers(root, wide), 0u);
    EXPECT_EQ(Subscribers(root, tall), 1u);
    // An empty handle unsubscribes and keeps the size.
    c->SetImage(Handle<ImageAsset>());
    EXPECT_EQ(Subscribers(root, tall), 0u);
    EXPECT_EQ(c->size, Vec2(50, 100));
}

TEST_F(ImageComponentTest, SetSizeComparesEachComponent) {
    Handle<RenderImageComponent> c = MakeComponent();
    c->SetImage(MakeSolidImage(0, 100, 50));
    NextFrame();
    // 50 x 100 and 100 x 50 both have the squared length 12500, so a comparison by length would
    // miss this change.
    c->SetSize({50, 100}); // same squared length, still a change
    EXPECT_EQ(c->size, Vec2(50, 100));
    EXPECT_EQ(c->sizeFrame, Frame() + 1);
    EXPECT_EQ(c->sizeFollowsImage, 0);
    NextFrame();
    // Floats near 50 lie about 0.0000038 apart, so this literal rounds to exactly 50 and the call
    // brings no change.
    c->SetSize({50.000001f, 100});
    EXPECT_NE(c->sizeFrame, Frame() + 1);
    // Setting exactly the picture's pixel size turns following on again, although the size came
    // from the caller.
    c->SetSize({100, 50});
    EXPECT_EQ(c->sizeFollowsImage, 1);
}

TEST_F(ImageComponentTest, ImageArrivingLaterResizesAFollowerInTheEditorAndInAGame) {
    struct Case {
        bool play;
        bool placeholder;
        Vec2 expected;
    };
    const Case cases[] = {
        {false, false, {64, 32}},
        {false, true, {0, 0}}, // a picture that failed to decode resizes nothing
        {true, false, {64, 32}}, // a game follows its pictures too
        {true, true, {0, 0}},
    };
    for (const Case& k : cases) {
        Handle<AppRoot> in = k.play ? GetPlayModeAppRoot(true) : root;
        const int32_t pool = in->GetPool();
        Handle<RenderImageComponent> c = MakeComponent(in);
        Handle<ImageAsset> image = NewObject<ImageAsset>(pool); // still loading
        c->SetImage(image);
        EXPECT_EQ(c->size, Vec2(0, 0));
        // Following is on even at 0 x 0, before the pixels are known; this is what lets the later
        // event resize the component.
        EXPECT_EQ(c->sizeFollowsImage, 1);
        if (!k.play) {
            EXPECT_STREQ(c->infoText->CStr(), "0 x 0");
        }
        if (k.placeholder) {
            image->Decode(nullptr, 0);
        } else {
            const uint8_t red[4] = {255, 0, 0, 255};
            // Encodes a real PNG and decodes it into the waiting image, so the same image object
            // goes from empty to loaded while the component is subscribed to it.
            Handle<ImageAsset> source = MakeSolidImage(pool, 64, 32, red);
            uint8_t* png = nullptr;
            uint64_t n = 0;
            source->EncodePNG(png, n);
            ASSERT_NE(png, nullptr);
            // The result of Decode tells who owns the buffer. It may be freed here only when the
            // caller is named, or memory that the image still holds would be released.
            if (image->Decode(png, static_cast<uint32_t>(n)) == Asset::kCallerFrees) FreeBytes(png);
        }
        Announce(in, image);
        EXPECT_EQ(c->size, k.expected) << k.play << k.placeholder;
        if (!k.play && !k.placeholder) {
            EXPECT_STREQ(c->infoText->CStr(), "64 x 32");
        }
    }
}

TEST_F(ImageComponentTest, APlaceholderImageDoesNotResizeOnSetImage) {
    Handle<RenderImageComponent> c = MakeComponent();
    // Chosen before the image is set, so any size taken from the placeholder would overwrite 30 x
    // 20 and show.
    c->SetSize({30, 20});
    Handle<ImageAsset> broken = NewObject<ImageAsset>(0);
    broken->Decode(nullptr, 0);
    ASSERT_TRUE(broken->IsPlaceholder());
    c->SetImage(broken);
    EXPECT_EQ(c->size, Vec2(30, 20));
}

TEST_F(ImageComponentTest, AReceiverWithoutItsComponentDoesNothing) {
    Handle<RenderImageComponent> c = MakeComponent();
    Handle<ImageAsset> image = MakeSolidImage(0, 10, 10);
    c->SetImage(image);
    // A second handle keeps the receiver alive beyond its component, as could happen while an
    // event is being delivered.
    Handle<RenderImageComponent::ImageChangedEventReceiver> receiver = c->imageReceiver;
    const int64_t componentId = c.GetId();
    // The object's component list and the local handle both hold the component, so both have to go
    // before it shuts down.
    objects.clear();
    c.Reset(); // the component shuts down and unsubscribes
    EXPECT_EQ(Subscribers(root, image), 0u);
    EXPECT_EQ(receiver->GetEventType(), 0);
    receiver->ownerId = static_cast<uint64_t>(componentId); // names no live component any more
    // Nothing is compared after this: the test passes if looking up the dead owner and handling an
    // empty event do no harm.
    receiver->OnEvent(Handle<Event>());
    Announce(root, image);
}

TEST_F(ImageComponentTest, SliceCoordinatesFollowTheInsets) {
    Handle<RenderImageComponent> c = MakeComponent();
    c->SetImage(MakeSolidImage(0, 100, 50));
    c->leftInset.SetValue(0, 10);
    c->rightInset.SetValue(0, 20);
    c->topInset.SetValue(0, 5);
    c->bottomInset.SetValue(0, 15);
    NextFrame();
    c->UpdateSliceCoordinates();
    // The picture is 100 x 50. Index 0 is the left inset, 10 / 100; 1 the width of the middle,
    // (100 - 10 - 20) / 100; 2 where the right part begins, (100 - 20) / 100; 3 the top inset, 5 /
    // 50.
    EXPECT_FLOAT_EQ(c->sliceCoordinates[0], 0.1f);
    EXPECT_FLOAT_EQ(c->sliceCoordinates[1], 0.7f);
    EXPECT_FLOAT_EQ(c->sliceCoordinates[2], 0.8f);
    EXPECT_FLOAT_EQ(c->sliceCoordinates[3], 0.1f);
    EXPECT_EQ(c->sliceFrame, Frame() + 1);
    NextFrame();
    // Half a pixel moves the coordinate from 0.1 to 0.105. So small a step keeps both the old
    // value and the old stamp.
    c->leftInset.SetValue(0, 10.5); // below the threshold
    c->UpdateSliceCoordinates();
    EXPECT_FLOAT_EQ(c->sliceCoordinates[0], 0.1f);
    EXPECT_NE(c->sliceFrame, Frame() + 1);
}

TEST_F(ImageComponentTest, SliceCoordinatesStayFiniteWhileTheImageLoads) {
    Handle<RenderImageComponent> c = MakeComponent();
    Handle<ImageAsset> image = NewObject<ImageAsset>(0);
    c->SetNineSlice(true);
    c->SetImage(image);
    c->leftInset.SetValue(0, 10);
    c->rightInset.SetValue(0, 10);
    c->topInset.SetValue(0, 10);
    c->bottomInset.SetValue(0, 10);
    // The picture still has width and height 0, so dividing the insets by them unguarded would
    // give infinities.
    c->UpdateSliceCoordinates();
    for (float v : c->sliceCoordinates) EXPECT_TRUE(std::isfinite(v));
    image->SetPixels(AllocBytes(40 * 20 * 4), 40, 20, 4);
    // The event alone must resize the component and compute the slices again, with no further
    // call: 10 / 40, (40 - 20) / 40, 30 / 40 and 10 / 20.
    Announce(root, image);
    EXPECT_EQ(c->size, Vec2(40, 20));
    EXPECT_FLOAT_EQ(c->sliceCoordinates[0], 0.25f);
    EXPECT_FLOAT_EQ(c->sliceCoordinates[1], 0.5f);
    EXPECT_FLOAT_EQ(c->sliceCoordinates[2], 0.75f);
    EXPECT_FLOAT_EQ(c->sliceCoordinates[3], 0.5f);
}

TEST_F(ImageComponentTest, CellMapping) {
    // Every ordered comparison with NaN is false, so a guard that only rejects values too small or
    // too large would let it through.
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double cellWidth, cellHeight, cell;
        bool maps;
        float offsetX, offsetY, scaleX, scaleY;
    };
    // The sheet is 128 x 64, so cells of 32 give 4 columns and 2 rows. Cell 5 is column 1, row 1:
    // offsets 32 / 128 = 0.25 and 32 / 64 = 0.5, with the same two fractions as scale. Converting
    // a double outside the int32 range is undefined in C++, so 1e300 and 2147483648, one above the
    // largest int32, must be refused before the cast.
    const Case cases[] = {
        {32, 32, 5, true, 0.25f, 0.5f, 0.25f, 0.5f},
        {32, 32, 0, true, 0.0f, 0.0f, 0.25f, 0.5f},
        {32, 32, 7.9, true, 0.75f, 0.5f, 0.25f, 0.5f}, // truncated to 7
        {32, 32, -1, false, 0, 0, 0, 0},
        {0, 32, 1, false, 0, 0, 0, 0},
        {200, 32, 0, false, 0, 0, 0, 0}, // no whole column fits
        {kNaN, 32, 0, false, 0, 0, 0, 0},
        {32, kNaN, 0, false, 0, 0, 0, 0},
        {32, 32, kNaN, false, 0, 0, 0, 0},
        {1e300, 32, 0, false, 0, 0, 0, 0},
        {32, 32, 1e300, false, 0, 0, 0, 0},
        {32, 32, 2147483648.0, false, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        Handle<RenderImageComponent> c = MakeComponent();
        c->SetImage(MakeSolidImage(0, 128, 64));
        c->cellWidth.SetValue(0, k.cellWidth);
        c->cellHeight.SetValue(0, k.cellHeight);
        c->currentCell.SetValue(0, k.cell);
        c->UpdateCellMapping();
        const char* what = "case";
        if (k.maps) {
            EXPECT_FLOAT_EQ(c->textureOffsetX.Evaluate(0), k.offsetX) << k.cell;
            EXPECT_FLOAT_EQ(c->textureOffsetY.Evaluate(0), k.offsetY) << k.cell;
            EXPECT_FLOAT_EQ(c->textureScaleX.Evaluate(0), k.scaleX) << k.cell;
            EXPECT_FLOAT_EQ(c->textureScaleY.Evaluate(0), k.scaleY) << k.cell;
            EXPECT_EQ(c->size, Vec2(32, 32)) << what;
        } else {
            // A refused cell leaves the identity mapping, offset 0 and scale 1, and the component
            // keeps the size of the whole picture.
            EXPECT_EQ(c->textureOffsetX.Evaluate(0), 0.0) << k.cellWidth << " " << k.cell;
            EXPECT_EQ(c->textureOffsetY.Evaluate(0), 0.0);
            EXPECT_EQ(c->textureScaleX.Evaluate(0), 1.0);
            EXPECT_EQ(c->textureScaleY.Evaluate(0), 1.0);
            EXPECT_EQ(c->size, Vec2(128, 64)) << k.cellWidth << " " << k.cell;
        }
    }
}

TEST_F(ImageComponentTest, SwitchingTheCellOffResetsTheMapping) {
    for (bool throughCustomMapping : {false, true}) {
        Handle<RenderImageComponent> c = MakeComponent();
        Handle<ImageAsset> sheet = root->assetDatabase->FindOrAdd<ImageAsset>("sheet.png");
        // Both passes find the same sheet by name, so only the first one fills in its pixels.
        if (!sheet->IsLoaded()) sheet->SetPixels(AllocBytes(128 * 64 * 4), 128, 64, 4);
        // The values are passed by position, so these indices depend on the order of the
        // descriptor. The array belongs to the caller and is freed with that descriptor after use.
        FieldValue* values = c->GetFields(true);
        SetFieldText(values[0], "sheet.png");
        values[10].value.b = 1;     // Custom Mapping
        values[16].value.f = 32.0f; // cell size
        values[17].value.f = 32.0f;
        values[18].value.f = 3.0f; // current cell
        ASSERT_TRUE(c->SetFields(values));
        FreeFieldValues(values, c->GetDescriptor());
        EXPECT_EQ(c->image.GetId(), sheet.GetId());
        EXPECT_EQ(c->size, Vec2(32, 32));
        // Cell 3 is the last column of the first row: 96 / 128 = 0.75.
        EXPECT_FLOAT_EQ(c->textureOffsetX.Evaluate(0), 0.75f);

        values = c->GetFields(true);
        EXPECT_STREQ(FieldText(values[0]), "sheet.png");
        // The text gives the pixels of the whole sheet, although the component is now only as
        // large as one cell.
        EXPECT_STREQ(FieldText(values[1]), "128 x 64");
        EXPECT_FLOAT_EQ(values[18].value.f, 3.0f);
        EXPECT_FLOAT_EQ(values[13].value.f, 0.25f);
        // Either switch alone must undo everything: turning custom mapping off also sets the cell
        // to -1, and the size returns from the cell's to the sheet's.
        if (throughCustomMapping) {
            values[10].value.b = 0;
        } else {
            values[18].value.f = -1.0f;
        }
        ASSERT_TRUE(c->SetFields(values));
        FreeFieldValues(values, c->GetDescriptor());
        EXPECT_EQ(c->currentCell.Evaluate(0), -1.0) << throughCustomMapping;
        EXPECT_EQ(c->textureOffsetX.Evaluate(0), 0.0);
        EXPECT_EQ(c->textureOffsetY.Evaluate(0), 0.0);
        EXPECT_EQ(c->textureScaleX.Evaluate(0), 1.0);
        EXPECT_EQ(c->textureScaleY.Evaluate(0), 1.0);
        EXPECT_EQ(c->size, Vec2(128, 64)) << throughCustomMapping;
    }
    // An array of another class changes nothing.
    Handle<RenderImageComponent> c = MakeComponent();
    FieldValue other[1] = {};
    // The code of an entry tells whose fields they are; a foreign one makes SetFields refuse the
    // array.
    other[0].code = FourCC("XXXX");
    EXPECT_FALSE(c->SetFields(other));
}

TEST_F(ImageComponentTest, ObjectTintAndOpacityReachTheImage) {
    Handle<RenderImageComponent> c = MakeComponent();
    Handle<GameObject> object = objects.back();
    SetObjectTint(object, {0.5f, 0.25f, 1.0f, 0.75f});
    EXPECT_TRUE(ColorsEqual(c->tint, {0.5f, 0.25f, 1.0f, 0.75f}));
    SetObjectOpacity(object, 1.5f); // not clamped
    EXPECT_FLOAT_EQ(c->opacity, 1.5f);
    // Objects without an image are left alone.
    Handle<GameObject> bare = NewObject<GameObject>(0);
    // Neither an object without an image component nor an empty handle may cause a failure, so
    // callers need not check first.
    SetObjectTint(bare, {0, 0, 0, 0});
    SetObjectOpacity(Handle<GameObject>(), 0.5f);
}

} // namespace
} // namespace PL

// The stage's mask tool, frame by frame: which pixels a click clears, how
// the tolerance follows the pointer, what the release records and writes
// and under which name, presses that do nothing, and leaving mid-drag.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "StageWorld.h"
#include "editor/core/Commands.h"
#include "editor/core/StageCommands.h"
#include "engine/core/GenericStorage.h"
#include "engine/core/HostHooks.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/RenderImageComponent.h"
#include "support/ImageTestSupport.h"
#include "support/TempDir.h"

namespace PL::test {
namespace {

// The fixture image, 8 x 6, row 0 at the top: white (W), one near-white
// pixel (N), a red block (R), a white island cut off by red (I) and a light
// grey border pixel (B) within 4 x 8 of white.
constexpr const char* kLayout[6] = {
    "WWWWWRRR",
    "WNWWBRIR",
    "WWWWRRRR",
    "WWWRRRRR",
    "WWWRRRRR",
    "WWWRRRRR",
};
// The alpha every pixel has after a click on the white: 0 cleared, 4 for
// 0x44 (a border pixel too far from white), F untouched.
constexpr const char* kAlphaAfterClick[6] = {
    "000004FF",
    "00000FFF",
    "00004FFF",
    "0004FFFF",
    "0004FFFF",
    "0004FFFF",
};

std::vector<uint8_t> FixturePixels() {
    std::vector<uint8_t> pixels;
    for (const char* row : kLayout) {
        for (const char* p = row; *p; ++p) {
            uint8_t rgb[3] = {255, 255, 255};
            if (*p == 'N') rgb[0] = rgb[1] = rgb[2] = 250;
            if (*p == 'R') rgb[1] = rgb[2] = 0;
            if (*p == 'B') rgb[0] = rgb[1] = rgb[2] = 200;
            pixels.insert(pixels.end(), {rgb[0], rgb[1], rgb[2], 255});
        }
    }
    return pixels;
}

// The row stride is width * 4, so the vector must hold at least width * height * 4 bytes; nothing
// here checks that. Returns false when the file cannot be written, for instance because its folder
// does not exist.
bool WritePng(const std::string& path, const std::vector<uint8_t>& pixels, int width, int height) {
    return stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4) != 0;
}

// The RGBA pixels of a PNG file; empty when it cannot be read.
std::vector<uint8_t> ReadPng(const std::string& path) { return ReadPictureFile(path).rgba; }

// Asks the disk itself rather than the asset database, so a registered asset without a file counts
// as absent.
bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A content storage whose writes all fail, as a full or read-only disk.
class RefusingStorage : public GenericStorage {
public:
    // Notes the path before refusing, so a test can count the tries as well as see them fail. A
    // null path is stored as an empty string, since a std::string cannot be built from null.
    bool WriteFile(const char* path, const void*, uint64_t) override {
        attempts.push_back(path ? path : "");
        return false;
    }
    std::vector<std::string> attempts;
};

// The log callback is a lambda without captures and cannot reach the fixture, so the messages go
// into this function's static vector. It outlives a single test, which is why SetUp empties it.
std::vector<std::string>& Errors() {
    static std::vector<std::string> errors;
    return errors;
}

// Adds to the stage world a temporary content folder and one selected image object at the origin
// with the mask tool active, so a test can begin with a press. Images are real files under that
// folder, loaded through the asset database, which lets the tests compare the pixels in memory
// with those on disk.
class MaskToolTest : public StageWorld {
protected:
    void SetUp() override {
        // Must come first: root, scene and selection, all used below, belong to the base fixture.
        StageWorld::SetUp();
        Errors().clear();
        SetLogCallbacks(nullptr, [](const char* text) { Errors().push_back(text ? text : ""); });
        // Asset names are relative to this folder, so it has to be set before ImageObject looks
        // the first one up. The slash is added because the names do not begin with one.
        root->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
        cat = ImageObject("Images/cat.jpg", Vec2{0, 0});
        selection->Select(cat);
        Tool_set_mask();
    }
    void TearDown() override {
        // Unhooked before the base is torn down, so messages logged during the teardown are no
        // longer collected.
        SetLogCallbacks(nullptr, nullptr);
        StageWorld::TearDown();
    }

    // Writes the fixture under the name and puts an object showing it at
    // the point, scale 1, component size 8 x 6.
    Handle<GameObject> ImageObject(const char* name, Vec2 at, const std::vector<uint8_t>& pixels = FixturePixels(),
                                   int width = 8, int height = 6) {
        // The bytes are PNG whatever extension the name carries, so Images/cat.jpg is a PNG file
        // too.
        const std::string path = dir.Path() + "/" + name;
        // Creates one folder level, the part before the last slash. The result is ignored because
        // the folder exists already from the second image on; a name with two new levels would
        // fail at the write below.
        mkdir(path.substr(0, path.find_last_of('/')).c_str(), 0755);
        EXPECT_TRUE(WritePng(path, pixels, width, height));
        // The file has to be on disk by now, because the next line expects the asset to be loaded
        // already.
        Handle<ImageAsset> image = root->assetDatabase->FindOrCreate<ImageAsset>(name, true);
        EXPECT_TRUE(image.IsValid() && image->IsLoaded()) << name;
        Handle<GameObject> object = NewObject<GameObject>(scene->GetPool());
        object->SetName(name);
        Handle<RenderImageComponent> component = object->AddComponent<RenderImageComponent>();
        component->SetImage(image);
        scene->AddObject(object);
        object->SetWorldPosition(at);
        // The outline is centred on the object: for 8 x 6 it runs from -4 to 4 and from -3 to 3,
        // which is what At relies on.
        const float w = float(width) / 2.0f, h = float(height) / 2.0f;
        object->SetBoundsPoints({{-w, -h}, {-w, h}, {w, h}, {w, -h}});
        return object;
    }
    Handle<ImageAsset> Image(const Handle<GameObject>& object) const {
        return object->GetComponent<RenderImageComponent>()->image;
    }
    // Returns a copy, so a before taken here keeps its values while the tool changes the image in
    // place. The image must be loaded, as its pixel pointer is read without a check.
    std::vector<uint8_t> Pixels(const Handle<GameObject>& object) const {
        Handle<ImageAsset> image = Image(object);
        const size_t n = size_t(image->GetWidth()) * size_t(image->GetHeight()) * size_t(image->GetChannels());
        return std::vector<uint8_t>(image->GetPixels(), image->GetPixels() + n);
    }
    std::string File(const std::string& name) const { return dir.Path() + "/" + name; }
    int32_t Steps() const { return root->undoManager->GetCheckpointCount(); }
    // The top left corner of pixel (column, row) of the fixture object at
    // the origin: integral, as pointer positions reach the tool (column and
    // row 0 lie on the object's edge).
    static Vec2 At(int column, int row) { return Vec2{float(column - 4), float(3 - row)}; }

    TempDir dir;
    Handle<GameObject> cat;
};

// Compares each pixel with kAlphaAfterClick. The grey pixel at column 4, row 1 is cleared with the
// white, yet the red to its right keeps its full alpha, whereas the red at column 5, row 0, beside
// real white, drops to 0x44. The island at column 6, row 1 stays opaque because the fill never
// reaches it.
TEST_F(MaskToolTest, AClickClearsTheConnectedWhiteAndNearWhite) {
    const std::vector<uint8_t> before = Pixels(cat);
    Click(At(2, 1));
    Frame();
    const std::vector<uint8_t> after = Pixels(cat);
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 8; ++column) {
            SCOPED_TRACE(testing::Message() << "pixel " << column << ", " << row);
            // Four bytes a pixel with alpha last: column 5, row 0 starts at byte 20 and has its
            // alpha at byte 23.
            const size_t i = size_t(row * 8 + column) * 4;
            const char code = kAlphaAfterClick[row][column];
            EXPECT_EQ(after[i + 3], code == '0' ? 0 : code == '4' ? 0x44 : 0xFF);
            EXPECT_EQ(std::memcmp(&after[i], &before[i], 3), 0) << "the colour is kept";
        }
    }
}

// Follows one mask from release through undo and redo. The handle is taken before the click, so
// the later checks prove that the same asset was renamed in place instead of being replaced by a
// new one.
TEST_F(MaskToolTest, TheReleaseRecordsRenamesAndWritesAndUndoRewritesTheFile) {
    const std::vector<uint8_t> before = Pixels(cat);
    Handle<ImageAsset> image = Image(cat);
    Click(At(2, 1));
    EXPECT_EQ(editor->tool, Editor::kToolMask) << "the tool stays for the next press";
    const std::vector<uint8_t> masked = Pixels(cat);
    // Without a change in the pixels, the comparisons of undo and redo further down would hold
    // trivially.
    ASSERT_NE(masked, before);
    EXPECT_STREQ(image->GetName(), "Images/cat_transparentMask.png");
    EXPECT_EQ(root->assetDatabase->Find("Images/cat_transparentMask.png"), Handle<Asset>(image));
    EXPECT_EQ(Image(cat), image) << "the component holds the renamed asset";
    EXPECT_EQ(ReadPng(File("Images/cat_transparentMask.png")), masked);
    EXPECT_TRUE(FileExists(File("Images/cat.jpg"))) << "the original stays";
    EXPECT_STREQ(Edit_get_undo_name(), "Remove Image Color");
    // Backup and image handle exist only for the length of a drag; left behind, they would tie the
    // next press to this one.
    EXPECT_TRUE(editor->maskBackup.empty());
    EXPECT_FALSE(editor->maskImage.IsValid());

    // The second round shows that a redo leaves the step fit to be undone again. The file is
    // rewritten with the old pixels and not deleted, so disk and memory agree after each move.
    for (int round = 0; round < 2; ++round) {
        Edit_Undo();
        EXPECT_EQ(Pixels(cat), before);
        EXPECT_EQ(ReadPng(File("Images/cat_transparentMask.png")), before) << "undo rewrites the file";
        Edit_Redo();
        EXPECT_EQ(Pixels(cat), masked);
        EXPECT_EQ(ReadPng(File("Images/cat_transparentMask.png")), masked);
    }
}

// Runs the naming rule over one name per row.
TEST_F(MaskToolTest, MaskNamesNeverLeaveTheFolderNorTakeAnotherAssetsName) {
    // Each row loads an image under its own name, clicks, and checks the name on the asset, in the
    // database and on disk. A missing extension simply gains the suffix, a dot in the folder name
    // is not taken for an extension, and a name that already ends in the suffix is kept. A taken
    // name gets a 2 before the suffix.
    struct Row {
        const char* name;
        // Sets up the name clash after the image is loaded and before the click; null when the row
        // needs none.
        std::function<void()> prepare;
        const char* expected;
    };
    const std::vector<Row> rows = {
        {"Images/ant", nullptr, "Images/ant_transparentMask.png"},
        {"Art.v2/bee", nullptr, "Art.v2/bee_transparentMask.png"},
        {"Images/cow_transparentMask.png", nullptr, "Images/cow_transparentMask.png"},
        {"Images/dog.jpg",
         [this] {
             // Here the name is taken in the database alone, with no file behind it.
             Handle<ImageAsset> other = NewObject<ImageAsset>(root->GetPool());
             root->assetDatabase->Register(Handle<Asset>(other), "Images/dog_transparentMask.png");
         },
         "Images/dog 2_transparentMask.png"},
        {"Images/owl.jpg",
         [this] {
             // Here it is taken on disk alone, with no asset registered. A failed ASSERT leaves
             // just this lambda, not the test.
             ASSERT_TRUE(WritePng(File("Images/owl_transparentMask.png"), FixturePixels(), 8, 6));
         },
         "Images/owl 2_transparentMask.png"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The previous row's object goes first, so that a single object lies at the origin under
        // the press.
        scene->RemoveObject(cat);
        cat = ImageObject(row.name, Vec2{0, 0});
        if (row.prepare) row.prepare();
        selection->Select(cat);
        Click(At(2, 1));
        EXPECT_STREQ(Image(cat)->GetName(), row.expected);
        EXPECT_EQ(ReadPng(File(row.expected)), Pixels(cat)) << "written under that name";
        EXPECT_EQ(root->assetDatabase->Find(row.expected), Handle<Asset>(Image(cat)));
    }
}

// Images/cat.jpg and Images/cat.png both lead to the same mask name. The first one masked gets it,
// the second has to step aside to cat 2, and neither file may hold the other's pixels.
TEST_F(MaskToolTest, TwoImagesOfOneStemKeepTheirOwnMasks) {
    std::vector<uint8_t> red = FixturePixels();
    for (size_t i = 0; i < red.size(); i += 4) red[i + 1] = red[i + 2] = 0; // all red: all cleared
    Handle<GameObject> png = ImageObject("Images/cat.png", Vec2{100, 0}, red);
    Click(At(2, 1));
    selection->Select(png);
    // The second object is centred on x = 100, so the fixture point is shifted along with it.
    Click(At(1, 1) + Vec2{100, 0});
    EXPECT_STREQ(Image(cat)->GetName(), "Images/cat_transparentMask.png");
    EXPECT_STREQ(Image(png)->GetName(), "Images/cat 2_transparentMask.png");
    EXPECT_EQ(ReadPng(File("Images/cat_transparentMask.png")), Pixels(cat));
    EXPECT_EQ(ReadPng(File("Images/cat 2_transparentMask.png")), Pixels(png));
    // The two masks must differ, or the file comparisons above could not reveal a mix-up.
    EXPECT_NE(Pixels(cat), Pixels(png));
    EXPECT_EQ(root->assetDatabase->Find("Images/cat_transparentMask.png"), Handle<Asset>(Image(cat)));
    EXPECT_EQ(root->assetDatabase->Find("Images/cat 2_transparentMask.png"), Handle<Asset>(Image(png)));
}

// The mask and the new name go to the asset, not to the component that was clicked, so an object
// that was never selected follows as well.
TEST_F(MaskToolTest, TwoObjectsSharingTheImageBothShowTheMask) {
    Handle<GameObject> twin = NewObject<GameObject>(scene->GetPool());
    twin->AddComponent<RenderImageComponent>()->SetImage(Image(cat));
    scene->AddObject(twin);
    twin->SetWorldPosition(Vec2{200, 0});
    Click(At(2, 1));
    EXPECT_EQ(Image(twin), Image(cat));
    EXPECT_STREQ(Image(twin)->GetName(), "Images/cat_transparentMask.png");
}

// The tolerance heads for the dragged distance in world units, rising by at most 1 a frame and
// falling by at most 2. At zoom 2 a drag of 50 units covers 100 pixels and still ends at 50, so
// the zoom does not count.
TEST_F(MaskToolTest, TheToleranceFollowsThePointerAtItsOwnPace) {
    camera->SetZoom(2.0f);
    // Pointer positions arrive as whole pixels, so a step that fell between two pixels would be
    // rounded and spoil the exact values below. Zoom 2 makes 2.5 units exactly 5 pixels.
    ASSERT_EQ(Screen(Vec2{2.5f, 0}).x - Screen(Vec2{0, 0}).x, 5.0f) << "2.5 units land on whole pixels";
    const std::vector<uint8_t> before = Pixels(cat);
    const Vec2 press = At(2, 1);
    Down(press);
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(editor->maskTolerance, 0.0f);
    EXPECT_EQ(Pixels(cat), before) << "no clear without a drag";
    for (int frame = 1; frame <= 20; ++frame) {
        // The pointer moves 2.5 units a frame and outruns the tolerance: in frame 20 it is 50
        // units away, the tolerance only at 20.
        DragTo(press + Vec2{2.5f * float(frame), 0});
        Frame();
        EXPECT_FLOAT_EQ(editor->maskTolerance, float(frame)) << "frame " << frame;
    }
    // With the pointer at rest the tolerance keeps climbing to 50, then holds for the last ten
    // frames.
    for (int frame = 21; frame <= 60; ++frame) {
        Frame();
        EXPECT_FLOAT_EQ(editor->maskTolerance, float(std::min(frame, 50))) << "frame " << frame;
    }
    DragTo(press + Vec2{10.0f, 0});
    // The pointer jumps back to 10 units, and the way down from 50 takes 20 frames of 2 each.
    for (float expected = 48.0f; expected >= 10.0f; expected -= 2.0f) {
        Frame();
        EXPECT_FLOAT_EQ(editor->maskTolerance, expected);
    }
    // One more frame shows that it stops at the target and does not swing below it.
    Frame();
    EXPECT_FLOAT_EQ(editor->maskTolerance, 10.0f);
    EXPECT_NE(Pixels(cat), before);
}

// Each row makes a full press, drag and release in a state the tool must refuse, and checks that
// the tool stays active without taking hold of an image or recording a step. The closing part
// differs: a press outside the selected object does switch the tool.
TEST_F(MaskToolTest, PressesThatDoNothing) {
    Handle<GameObject> square = Square("Plain", Vec2{-300, 0});
    Handle<ImageAsset> rgb = NewObject<ImageAsset>(root->GetPool());
    // 8 x 6 at three bytes a pixel: with no alpha channel there is nothing a mask could clear.
    rgb->SetPixels(AllocBytes(8 * 6 * 3), 8, 6, 3);
    Handle<GameObject> flat = NewObject<GameObject>(scene->GetPool());
    flat->AddComponent<RenderImageComponent>()->SetImage(rgb);
    scene->AddObject(flat);
    flat->SetWorldPosition(Vec2{300, 0});
    struct Row {
        const char* name;
        std::function<void()> select;
        Vec2 press;
    };
    const std::vector<Row> rows = {
        {"nothing selected", [this] { selection->Clear(); }, At(2, 1)},
        {"two selected",
         [this, square] {
             // The press lands on the cat, which could be masked if it were selected alone; the
             // second object is what blocks it.
             selection->Select(cat);
             selection->Add(square);
         },
         At(2, 1)},
        {"no image component", [this, square] { selection->Select(square); }, Vec2{-300, 0}},
        {"a 3-channel image", [this, flat] { selection->Select(flat); }, Vec2{300, 0}},
    };
    const std::vector<uint8_t> before = Pixels(cat);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.select();
        Down(row.press);
        Frame();
        DragTo(row.press + Vec2{0, -2});
        Frame();
        Up(row.press + Vec2{0, -2});
        EXPECT_EQ(editor->tool, Editor::kToolMask);
        EXPECT_FALSE(editor->maskImage.IsValid());
        EXPECT_EQ(Steps(), 0);
        EXPECT_EQ(Pixels(cat), before);
    }

    // Beside the selected object: back to the selection tool, nothing else.
    selection->Select(cat);
    Down(Vec2{100, 100});
    EXPECT_EQ(editor->tool, Editor::kToolSelection);
    Up(Vec2{100, 100});
    EXPECT_EQ(Steps(), 0);
    EXPECT_EQ(Pixels(cat), before);
}

// Takes away, one at a time, what is needed to turn a point into a pixel: width, height, component
// size and the pixels themselves. The press must then take no image, and the release after it must
// record nothing.
TEST_F(MaskToolTest, DegenerateObjectsAreNeverMapped) {
    const std::vector<uint8_t> before = Pixels(cat);
    Handle<RenderImageComponent> component = cat->GetComponent<RenderImageComponent>();
    struct Row {
        const char* name;
        std::function<void()> spoil;
        std::function<void()> mend;
    };
    const std::vector<Row> rows = {
        {"no width", [&] { cat->SetWorldScale(Vec2{0, 1}); }, [&] { cat->SetWorldScale(Vec2{1, 1}); }},
        {"no height", [&] { cat->SetWorldScale(Vec2{1, 0}); }, [&] { cat->SetWorldScale(Vec2{1, 1}); }},
        {"a component of size 0", [&] { component->size = Vec2{0, 6}; }, [&] { component->size = Vec2{8, 6}; }},
        {"pixels not loaded", [&] { Image(cat)->Unload(); }, [] {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tool_set_mask();
        row.spoil();
        // Sets the press point and calls the handlers directly, so the case reaches the tool even
        // though an object without width or height offers the pointer nothing to hit.
        editor->pressPoint = At(2, 1);
        editor->MaskPress();
        EXPECT_FALSE(editor->maskImage.IsValid());
        editor->MaskRelease(At(2, 1));
        EXPECT_EQ(Steps(), 0);
        row.mend();
        // After the unloading row there are no pixels to read, and Pixels must not be called.
        if (Image(cat)->IsLoaded()) {
            EXPECT_EQ(Pixels(cat), before);
        }
    }
}

// The press has to go back through rotation, scale and flip before it names a pixel. For the
// turned row, world (3, 5) means 2y = 3 and -2x = 5, so local is (-2.5, 1.5) and the pixel (-2.5 +
// 4, 3 - 1.5) = (1.5, 1.5). The flipped and plain rows press the same point and get columns 6 and
// 2.
TEST_F(MaskToolTest, TurnedAndFlippedObjectsMapThePressToThePixelUnderIt) {
    struct Row {
        const char* name;
        float rotation;
        Vec2 scale;
        Vec2 press;
        Vec2 pixel;
    };
    // Turned 90 degrees clockwise at scale 2: local (x, y) shows at world
    // (2y, -2x). Flipped: local x shows at world -x.
    const std::vector<Row> rows = {
        {"turned", 90.0f, Vec2{2, 2}, Vec2{3, 5}, Vec2{1.5f, 1.5f}},
        {"flipped", 0.0f, Vec2{-1, 1}, Vec2{-2, 2}, Vec2{6.0f, 1.0f}},
        {"plain", 0.0f, Vec2{1, 1}, Vec2{-2, 2}, Vec2{2.0f, 1.0f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        cat->SetWorldRotation(row.rotation);
        cat->SetWorldScale(row.scale);
        Down(row.press);
        // Checked between press and release, because the release lets go of the image.
        ASSERT_TRUE(editor->maskImage.IsValid());
        EXPECT_NEAR(editor->maskPixel.x, row.pixel.x, 1e-4f);
        EXPECT_NEAR(editor->maskPixel.y, row.pixel.y, 1e-4f);
        Up(row.press);
        // Puts the pixels back, so the next row again presses an unmasked image.
        Edit_Undo();
    }
}

// The preview is drawn into the image's own pixels, so leaving the tool has to restore them from
// the backup. Renaming belongs to the release, hence the name is still the original one at the
// end.
TEST_F(MaskToolTest, EscapeMidDragPutsThePixelsBackAndRecordsNothing) {
    const std::vector<uint8_t> before = Pixels(cat);
    Down(At(2, 1));
    DragTo(At(2, 1) + Vec2{30, 0});
    for (int i = 0; i < 30; ++i) Frame();
    ASSERT_NE(Pixels(cat), before) << "the preview shows";
    Frame(Key(kKeyEscape));
    EXPECT_EQ(editor->tool, Editor::kToolSelection);
    EXPECT_EQ(Pixels(cat), before);
    EXPECT_FALSE(editor->maskImage.IsValid());
    EXPECT_TRUE(editor->maskBackup.empty());
    Frame();
    // The button is still down when Escape is pressed, so its release arrives afterwards and must
    // not finish the abandoned mask.
    Up(At(2, 1) + Vec2{30, 0});
    EXPECT_EQ(Steps(), 0);
    EXPECT_STREQ(Image(cat)->GetName(), "Images/cat.jpg");
}

// A backup of the fixture holds 192 bytes. Copied into a 4 x 4 image of 64 bytes it would run past
// the end, and in a larger one it would fill only the first part, so a change of size must make
// the tool and its undo step stand back.
TEST_F(MaskToolTest, AnImageReloadedAtAnotherSizeIsNeverOverrun) {
    // Between press and release: the release records and restores nothing.
    Down(At(2, 1));
    DragTo(At(2, 1) + Vec2{20, 0});
    Frame();
    // 16 x 16 x 4 = 1024 bytes, all 90, so a single byte written by the release would show in the
    // comparison.
    std::vector<uint8_t> big(16 * 16 * 4, 90);
    ASSERT_TRUE(WritePng(File("Images/cat.jpg"), big, 16, 16));
    root->assetDatabase->Reload("Images/cat.jpg");
    ASSERT_EQ(Image(cat)->GetWidth(), 16);
    Frame();
    Up(At(2, 1) + Vec2{20, 0});
    EXPECT_EQ(Steps(), 0);
    EXPECT_EQ(Pixels(cat), big);
    EXPECT_TRUE(editor->maskBackup.empty());
    EXPECT_FALSE(editor->maskImage.IsValid());

    // After the release: undo and redo leave a larger or smaller image alone.
    for (const int side : {32, 4}) {
        SCOPED_TRACE(side);
        // Back to 8 x 6 under the name the image has now: cat.jpg in the first round, the mask
        // name in the second.
        ASSERT_TRUE(WritePng(File(Image(cat)->GetName()), FixturePixels(), 8, 6));
        root->assetDatabase->Reload(Image(cat)->GetName());
        Click(At(2, 1));
        const int32_t steps = Steps();
        ASSERT_GT(steps, 0);
        std::vector<uint8_t> other(size_t(side * side * 4), 60);
        ASSERT_TRUE(WritePng(File(Image(cat)->GetName()), other, side, side));
        root->assetDatabase->Reload(Image(cat)->GetName());
        Edit_Undo();
        EXPECT_EQ(Pixels(cat), other);
        Edit_Redo();
        EXPECT_EQ(Pixels(cat), other);
        EXPECT_EQ(ReadPng(File(Image(cat)->GetName())), other) << "nothing written over it";
    }
}

// When the storage refuses the file, the mask stays in memory and can be undone, but the image
// keeps its old name. That name still belongs to the original picture, so a step that wrote under
// the image's name would overwrite it; undo and redo must therefore not write at all.
TEST_F(MaskToolTest, AFailedWriteKeepsTheNameAndNeverWritesOnUndo) {
    Handle<RefusingStorage> storage = NewObject<RefusingStorage>(root->GetPool());
    root->contentStorage = Handle<StorageInterface>(storage);
    // Static because the alert hook is a lambda without captures; cleared because it survives a
    // repeated run of the test.
    static std::vector<std::string> alerts;
    alerts.clear();
    SetAlertHook([](const char* message, const char* detail) { alerts.push_back(std::string(message) + " | " + detail); });
    const std::vector<uint8_t> before = Pixels(cat);
    Click(At(2, 1));
    // Removed before the first ASSERT, so an early return cannot leave the hook installed for
    // later tests.
    SetAlertHook(nullptr);
    ASSERT_EQ(alerts.size(), 1u) << "the author is told, once";
    // A search from the back limited to position 0 finds the text only at the very start.
    EXPECT_EQ(alerts[0].rfind("The mask could not be saved. | ", 0), 0u) << alerts[0];
    EXPECT_NE(alerts[0].find("cat_transparentMask.png"), std::string::npos) << alerts[0];
    EXPECT_STREQ(Image(cat)->GetName(), "Images/cat.jpg");
    EXPECT_NE(Pixels(cat), before) << "the pixels stay masked";
    EXPECT_STREQ(Edit_get_undo_name(), "Remove Image Color") << "and the step is kept";
    ASSERT_EQ(storage->attempts.size(), 1u);
    bool named = false;
    for (const std::string& error : Errors()) named = named || error.find("cat_transparentMask.png") != std::string::npos;
    EXPECT_TRUE(named) << "the log names the file";
    Edit_Undo();
    EXPECT_EQ(Pixels(cat), before);
    Edit_Redo();
    // Still the single try made by the release.
    EXPECT_EQ(storage->attempts.size(), 1u) << "undo and redo write nothing";
    EXPECT_FALSE(FileExists(File("Images/cat_transparentMask.png")));
}

// The first click clears the white and leaves 0x44 on the red along its edge. In the second, that
// white is itself the border of the red, and setting it to 0x44 would make it visible again: a
// border pixel's alpha may only go down.
TEST_F(MaskToolTest, ASecondMaskNeverBringsBackTheFirstOnesOutline) {
    Click(At(2, 1));
    // The red next to the cleared white: the white border stays clear.
    Click(At(5, 3));
    const std::vector<uint8_t> after = Pixels(cat);
    EXPECT_EQ(after[(1 * 8 + 2) * 4 + 3], 0) << "the white stays clear";
    EXPECT_EQ(after[(3 * 8 + 2) * 4 + 3], 0) << "white next to the red";
    EXPECT_EQ(after[(3 * 8 + 3) * 4 + 3], 0) << "the red itself is cleared";
    // Column 6, row 1 was out of reach for the first click and still opaque, so here the border
    // value does apply.
    EXPECT_EQ(after[(1 * 8 + 6) * 4 + 3], 0x44) << "the island borders the red";
}

} // namespace
} // namespace PL::test

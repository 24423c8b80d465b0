// Files another program damages and repairs under the objects that show
// them, read back from the stage and from the game: a picture cut short and
// written whole again, a font cut short and written whole again, and a font
// replaced while the game plays.
#include "TestPaths.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/core/AssetCommands.h"
#include "editor/core/Editor.h"
#include "editor/core/FrameAnimationCommands.h"
#include "editor/core/ObjectCommands.h"
#include "editor/core/InspectorCommands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/SelectionCommands.h"
#include "editor/core/StageCommands.h"
#include "editor/core/TextDBCommands.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Fields.h"
#include "engine/core/TimeSource.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"
#include "support/ImageTestSupport.h"
#include "support/LogCapture.h"
#include "support/RenderTestUtil.h"
#include "support/TempDir.h"

namespace PL {
namespace {

using PLTest::Near;
using PLTest::Pixel;
using PLTest::StageImage;

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
const uint8_t kRedBytes[4] = {255, 0, 0, 255};
const uint8_t kBlueBytes[4] = {0, 0, 255, 255};
const Pixel kRed{255, 0, 0, 255};
const Pixel kBlue{0, 0, 255, 255};

std::vector<uint8_t> FirstHalf(std::vector<uint8_t> bytes) {
    bytes.resize(bytes.size() / 2);
    return bytes;
}

// Pixels of two stage images that differ by more than a little.
int Differing(const StageImage& a, const StageImage& b) {
    int count = 0;
    for (uint32_t y = 0; y < a.height; ++y)
        for (uint32_t x = 0; x < a.width; ++x)
            if (!Near(a.At(x, y), b.At(x, y), 24)) ++count;
    return count;
}

uint64_t& NowNs() {
    static uint64_t now = 0;
    return now;
}
uint64_t FakeClock() { return NowNs(); }

int Count(const std::string& part) {
    int count = 0;
    for (const std::string& text : test::LogCapture::Texts())
        if (text.find(part) != std::string::npos) ++count;
    return count;
}

class RepairedAssetsPixelTest : public PLTest::RenderTest {
protected:
    void SetUp() override {
        InstallEditorServiceFactories();
        NowNs() = 1'000'000'000;
        SetTimeSource(&FakeClock);
        m_stageW = 480;
        m_stageH = 240;
        RenderTest::SetUp();
        if (HasFatalFailure()) return;
        m_internalRoot = GetInternalAssetsRoot();
        SetInternalAssetsRoot(PL_SOURCE_DIR "/Assets/");
        root->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
        scene = OpenEmptyScene();
        ASSERT_TRUE(scene.IsValid());
    }
    void TearDown() override {
        if (Player_is_running()) Player_dispose();
        scene = Handle<Scene>();
        SetInternalAssetsRoot(m_internalRoot.c_str());
        RenderTest::TearDown();
        SetTimeSource(nullptr);
    }

    // Another program's save: written beside the file, then renamed over it.
    void Replace(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string beside = dir / ("." + name + ".new");
        ASSERT_TRUE(WriteBytes(beside, bytes.data(), bytes.size()));
        ASSERT_EQ(std::rename(beside.c_str(), (dir / name).c_str()), 0);
        // What the folder watch does with the change.
        Asset_reload((dir / name).c_str());
    }

    // Another program writing the file over where it stands.
    void WriteInPlace(const std::string& name, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(WriteBytes(dir / name, bytes.data(), bytes.size()));
        Asset_reload((dir / name).c_str());
    }

    // One engine frame of the current root (the game's while it plays),
    // 0.1 s after the last, drawn by the render system.
    StageImage Tick() {
        NowNs() += 100'000'000;
        RenderContext::SetSubmitCallback(nullptr);
        Engine_tick();
        Engine_installRenderCallbacks();
        return FrameFlushing();
    }
    // Long enough for a short text to type out.
    StageImage Settle(int frames = 16) {
        StageImage image;
        for (int i = 0; i < frames; ++i) image = Tick();
        return image;
    }
    // The game started on the scene as it stands, its text typed out.
    StageImage Game(int frames = 30) {
        Player_start((dir / "playerScene.pls").c_str());
        EXPECT_TRUE(Player_is_running());
        return Settle(frames);
    }

    Pixel AtWorld(const StageImage& image, Vec2 world) const {
        const Vec2 s = GetCurrentAppRoot()->cameraManager->WorldToScreen(world);
        return image.At(uint32_t(s.x), uint32_t(float(m_stageH) - s.y - 1.0f));
    }
    std::string Info(uint64_t id) const {
        FieldValue* values = Component_get_fields(id, 0);
        return values ? FieldText(values[1]) : "";
    }
    // Blue with a red square of 32 x 32 at its top-left corner: a picture
    // drawn squeezed or stretched, or any other part of it than that
    // square, shows other colours there.
    std::vector<uint8_t> CorneredPng(int width, int height) const {
        std::vector<uint8_t> pixels(size_t(width * height * 4));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                std::memcpy(&pixels[size_t((y * width + x) * 4)], x < 32 && y < 32 ? kRedBytes : kBlueBytes, 4);
        const std::string scratch = dir / ".scratch.png";
        EXPECT_NE(stbi_write_png(scratch.c_str(), width, height, 4, pixels.data(), width * 4), 0);
        return ReadBytes(scratch);
    }
    std::vector<uint8_t> SolidPng(int width, int height, const uint8_t rgba[4]) const {
        const std::string scratch = dir / ".scratch.png";
        EXPECT_TRUE(WriteSolidPng(scratch, width, height, rgba));
        return ReadBytes(scratch);
    }
    Handle<GameObject> Selected() const { return root->selectionManager->GetSelected(0); }
    // DejaVu Sans as the project's "Font.ttf"; its bytes.
    std::vector<uint8_t> WriteDejaVu() {
        const std::vector<uint8_t> dejaVu = ReadBytes(kDejaVu);
        EXPECT_FALSE(dejaVu.empty());
        EXPECT_TRUE(WriteBytes(dir / "Font.ttf", dejaVu.data(), dejaVu.size()));
        return dejaVu;
    }
    // A text box dropped with the font, showing the text of its key, sized
    // in the Inspector; left unselected, so the stage shows only what it draws.
    void AddTextBox() {
        TextDB_set_value("Default", "Lorem Ipsum", "Hamburg 42");
        Scene_add_font((dir / "Font.ttf").c_str(), 240, 120);
        const uint64_t id = uint64_t(Selected().GetId());
        const ClassDescriptor* descriptor = Component_get_descriptor(id, 0);
        FieldValue* values = Component_get_fields(id, 0);
        ASSERT_TRUE(descriptor && values);
        for (int64_t i = 0; i < descriptor->Count(); ++i) {
            const std::string label = descriptor->fields[i].label ? descriptor->fields[i].label : "";
            if (label == "Text Box Width") values[i].value.f = 400.0f;
            if (label == "Text Box Height") values[i].value.f = 100.0f;
        }
        Component_set_fields(id, 0, values);
        Selection_clear();
    }

    TempDir dir;
    Handle<Scene> scene;
    std::string m_internalRoot;
};

// Cut short, the picture's object shows nothing and the log says why, once
// per version; written whole, every object that shows it draws it again at
// its new size, on the stage (copies of a snippet saved meanwhile too) and
// in the game, and the Inspector gives the new size.
TEST_F(RepairedAssetsPixelTest, APictureCutThenRepairedIsDrawnAgainEverywhere) {
    test::LogCapture log;
    const std::vector<uint8_t> red = SolidPng(40, 30, kRedBytes);
    ASSERT_TRUE(WriteBytes(dir / "pic.png", red.data(), red.size()));
    const StageImage empty = Settle();
    Scene_add_image((dir / "pic.png").c_str(), 120, 120);
    Handle<GameObject> object = Selected();
    ASSERT_TRUE(object.IsValid());
    const uint64_t id = uint64_t(object.GetId());
    const Vec2 at = object->GetWorldPosition();
    Selection_clear();
    StageImage stage = Settle();
    EXPECT_TRUE(Near(AtWorld(stage, at), kRed, 10));
    EXPECT_EQ(Info(id), "40 x 30");

    Replace("pic.png", FirstHalf(red));
    stage = Settle();
    EXPECT_EQ(Differing(stage, empty), 0) << "the object shows nothing";
    EXPECT_EQ(Info(id), "0 x 0");
    EXPECT_EQ(Count("cannot be decoded"), 1);

    // A snippet saved while the picture is cut, and two copies of it.
    ASSERT_TRUE(Object_save_to_snippet(id, dir.Path().c_str(), "Stuck"));
    Scene_add_snippet((dir / "Stuck.snip").c_str(), 360, 60);
    const Vec2 first = Selected()->GetWorldPosition();
    Scene_add_snippet((dir / "Stuck.snip").c_str(), 360, 180);
    const Vec2 second = Selected()->GetWorldPosition();
    Selection_clear();
    EXPECT_EQ(Differing(Settle(), empty), 0) << "nor do the copies";
    const int told = Count("cannot be decoded");

    const std::vector<uint8_t> otherCut = FirstHalf(SolidPng(40, 30, kBlueBytes));
    Replace("pic.png", otherCut);
    stage = Settle();
    EXPECT_EQ(Differing(stage, empty), 0) << "still cut: still nothing";
    EXPECT_EQ(Count("cannot be decoded"), told + 1) << "told again";

    Replace("pic.png", SolidPng(60, 20, kBlueBytes));
    stage = Settle();
    EXPECT_EQ(Info(id), "60 x 20");
    for (const Vec2& point : {at, first, second}) EXPECT_TRUE(Near(AtWorld(stage, point), kBlue, 10));
    EXPECT_TRUE(Near(AtWorld(stage, at + Vec2{26, 0}), kBlue, 10)) << "as wide as the new picture";
    EXPECT_TRUE(Near(AtWorld(stage, at + Vec2{0, 13}), AtWorld(empty, at + Vec2{0, 13}), 10))
        << "as high as the new picture";

    const StageImage game = Game();
    for (const Vec2& point : {at, first, second}) EXPECT_TRUE(Near(AtWorld(game, point), kBlue, 10));
}

// A picture another program removes is drawn as the magenta placeholder
// over its object, which keeps its size, on the stage and in a game; the
// Inspector's size line keeps the picture's size, also in the scene opened
// again meanwhile, and one log line names it, however often it is read
// while gone. Put back, the object shows the picture again at its size.
TEST_F(RepairedAssetsPixelTest, APictureWhoseFileIsGoneIsDrawnAsThePlaceholderAtItsSize) {
    test::LogCapture log;
    const Pixel kMagenta{255, 0, 255, 255};
    const std::vector<uint8_t> red = SolidPng(40, 30, kRedBytes);
    ASSERT_TRUE(WriteBytes(dir / "pic.png", red.data(), red.size()));
    const StageImage empty = Settle();
    Scene_add_image((dir / "pic.png").c_str(), 120, 120);
    uint64_t id = uint64_t(Selected().GetId());
    const Vec2 at = Selected()->GetWorldPosition();
    Selection_clear();
    EXPECT_TRUE(Near(AtWorld(Settle(), at), kRed, 10));
    EXPECT_EQ(Info(id), "40 x 30");
    ASSERT_TRUE(Scene_save((dir / "Room.pls").c_str(), 0));
    const auto told = [] { return Count("Image \"pic.png\" cannot be read: its file is gone"); };
    // The placeholder fills the object's 40 x 30 and nothing beyond.
    const auto drawnGone = [&](const StageImage& image) {
        for (const Vec2& d : {Vec2{0, 0}, Vec2{-18, -13}, Vec2{18, -13}, Vec2{-18, 13}, Vec2{18, 13}})
            EXPECT_TRUE(Near(AtWorld(image, at + d), kMagenta, 10)) << "at " << d.x << ", " << d.y;
        for (const Vec2& d : {Vec2{24, 0}, Vec2{-24, 0}, Vec2{0, 18}, Vec2{0, -18}})
            EXPECT_TRUE(Near(AtWorld(image, at + d), AtWorld(empty, at + d), 10)) << "at " << d.x << ", " << d.y;
    };

    ASSERT_TRUE(std::filesystem::remove(dir / "pic.png"));
    Asset_reload((dir / "pic.png").c_str());
    drawnGone(Settle());
    EXPECT_EQ(Info(id), "40 x 30");
    EXPECT_EQ(told(), 1);
    Asset_reload((dir / "pic.png").c_str()); // another event on the same file
    drawnGone(Game());
    Player_dispose();
    EXPECT_EQ(told(), 1);

    ASSERT_TRUE(Load_scene((dir / "Room.pls").c_str()));
    id = 0;
    for (const Handle<GameObject>& object : GetCurrentAppRoot()->sceneManager->GetCurrentScene()->GetObjects())
        if (object->GetComponent<RenderImageComponent>().IsValid()) id = uint64_t(object.GetId());
    ASSERT_NE(id, 0u);
    drawnGone(Settle());
    EXPECT_EQ(Info(id), "40 x 30");
    EXPECT_EQ(told(), 1);

    ASSERT_TRUE(WriteBytes(dir / "pic.png", red.data(), red.size()));
    Asset_reload((dir / "pic.png").c_str());
    const StageImage back = Settle();
    EXPECT_TRUE(Near(AtWorld(back, at), kRed, 10));
    EXPECT_TRUE(Near(AtWorld(back, at + Vec2{18, 13}), kRed, 10));
    EXPECT_TRUE(Near(AtWorld(back, at + Vec2{24, 0}), AtWorld(empty, at + Vec2{24, 0}), 10));
    EXPECT_EQ(Info(id), "40 x 30");
}

// A font cut short leaves its text box blank (no blocks) and is told; written
// whole again, the box draws as it did, on the stage and in the game.
TEST_F(RepairedAssetsPixelTest, AFontCutThenRepairedDrawsItsTextAgain) {
    test::LogCapture log;
    const std::vector<uint8_t> dejaVu = WriteDejaVu();
    const StageImage empty = Settle();
    AddTextBox();
    const StageImage whole = Settle();
    ASSERT_GT(Differing(whole, empty), 200) << "the text is drawn";
    const StageImage wholeGame = Game();
    ASSERT_GT(Differing(wholeGame, empty), 200) << "the game draws it too";
    Player_dispose();
    ASSERT_LE(Differing(Settle(), whole), 8) << "the stage draws it again after Stop";

    Replace("Font.ttf", FirstHalf(dejaVu));
    EXPECT_EQ(Count("is refused"), 1);
    EXPECT_EQ(Differing(Settle(), empty), 0) << "nothing drawn, no blocks";

    Replace("Font.ttf", dejaVu);
    EXPECT_LE(Differing(Settle(), whole), 8);
    EXPECT_LE(Differing(Game(), wholeGame), 8);
}

// Another font renamed over the text box's while the game plays: the game
// draws the new font's glyphs at once, as a game started on it does.
TEST_F(RepairedAssetsPixelTest, AFontReplacedDuringPlayDrawsAsAGameStartedOnIt) {
    const std::vector<uint8_t> dejaVu = ReadBytes(kDejaVu);
    const std::vector<uint8_t> liberation = ReadBytes(kLiberation);
    ASSERT_FALSE(dejaVu.empty());
    ASSERT_FALSE(liberation.empty());
    ASSERT_TRUE(WriteBytes(dir / "Font.ttf", dejaVu.data(), dejaVu.size()));
    const StageImage empty = Settle();
    AddTextBox();
    Settle();

    const StageImage before = Game();
    ASSERT_GT(Differing(before, empty), 200) << "the game draws the text";
    Replace("Font.ttf", liberation);
    const StageImage replaced = Tick();
    EXPECT_EQ(replaced.rgba, Settle().rgba) << "drawn so from the first frame on";
    Player_dispose();
    Settle();

    const StageImage started = Game();
    EXPECT_GT(Differing(before, started), 200) << "the two fonts draw differently";
    EXPECT_LE(Differing(replaced, started), 8);
}

// Another program changes the picture while the game plays: every object
// showing it in the game (an image, two copies of a snippet, a Frame
// Animation showing a cell of it) draws the new picture from the next frame
// on as a game started on it does, at its new size; one cut short draws
// nothing, and the log says why once.
TEST_F(RepairedAssetsPixelTest, APictureChangedDuringPlayIsDrawnAsAGameStartedOnIt) {
    test::LogCapture log;
    const int kFrames = 4;
    const std::vector<uint8_t> square = CorneredPng(64, 64), wide = CorneredPng(200, 50);
    const struct {
        const char* what;
        const std::vector<uint8_t>& from;
        std::vector<uint8_t> to;
        bool inPlace;
        bool cut;
    } cases[] = {
        {"64 x 64 renamed over by 200 x 50", square, wide, false, false},
        {"64 x 64 written over in place by 200 x 50", square, wide, true, false},
        {"200 x 50 written over in place by 64 x 64", wide, square, true, false},
        {"64 x 64 cut to half its bytes", square, FirstHalf(square), true, true},
        {"200 x 50 renamed over by its first half", wide, FirstHalf(wide), false, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scene = OpenEmptyScene();
        ASSERT_TRUE(WriteBytes(dir / "pic.png", c.from.data(), c.from.size()));
        const StageImage emptyStage = Settle(kFrames);
        const StageImage empty = Game(kFrames);
        Player_dispose();
        Scene_add_image((dir / "pic.png").c_str(), 120, 40);
        const uint64_t cell = uint64_t(Selected().GetId());
        const Vec2 corner = Selected()->GetWorldPosition();
        Object_add_frame_animation();
        FrameAnimation_create(cell, "Corner");
        FrameAnimation_sequence_addFrame(cell, 0, FrameAnimation_addRect(cell, {16, 16, 0, 0, 32, 32}), 0.5f);
        Scene_add_image((dir / "pic.png").c_str(), 120, 150);
        const std::string snippet = "Copy" + std::to_string(n++);
        ASSERT_TRUE(Object_save_to_snippet(uint64_t(Selected().GetId()), dir.Path().c_str(), snippet.c_str()));
        for (int y : {60, 180}) Scene_add_snippet((dir / (snippet + ".snip")).c_str(), 360, y);
        Selection_clear();
        Settle(kFrames);

        const StageImage before = Game(kFrames);
        ASSERT_GT(Differing(before, empty), 3 * 32 * 32) << "the game draws the objects";
        const int told = Count("cannot be decoded");
        if (c.inPlace) WriteInPlace("pic.png", c.to);
        else Replace("pic.png", c.to);
        const StageImage changed = Tick();
        EXPECT_EQ(changed.rgba, Settle(kFrames).rgba) << "drawn so from the first frame on";
        if (c.cut) {
            EXPECT_EQ(Differing(changed, empty), 0) << "a picture that no longer reads leaves its objects blank";
            EXPECT_EQ(Count("cannot be decoded"), told + 1) << "and is told once";
        }
        Player_dispose();

        // The stage too: the frame animation shows its red corner whole.
        const StageImage stage = Settle(kFrames);
        if (c.cut) {
            EXPECT_EQ(Differing(stage, emptyStage), 0);
        } else {
            for (const Vec2& d : {Vec2{-13, -13}, Vec2{13, -13}, Vec2{-13, 13}, Vec2{13, 13}, Vec2{0, 0}})
                EXPECT_TRUE(Near(AtWorld(stage, corner + d), kRed, 10)) << "at " << d.x << ", " << d.y;
        }

        const StageImage started = Game(kFrames);
        EXPECT_GT(Differing(before, started), 32 * 32) << "the two pictures draw differently";
        EXPECT_LE(Differing(changed, started), 8);
        Player_dispose();
    }
}

// A picture only the game has read (put on an object by the game, as a
// Replace Image action does) follows its file while the game plays too.
TEST_F(RepairedAssetsPixelTest, APictureOnlyTheGameReadFollowsItsFile) {
    test::LogCapture log;
    const std::vector<uint8_t> red = SolidPng(64, 64, kRedBytes);
    ASSERT_TRUE(WriteBytes(dir / "pic.png", red.data(), red.size()));
    ASSERT_TRUE(WriteBytes(dir / "own.png", red.data(), red.size()));
    const StageImage empty = Game(4);
    Player_dispose();
    Scene_add_image((dir / "pic.png").c_str(), 120, 120);
    const Vec2 at = Selected()->GetWorldPosition();
    Selection_clear();
    Settle(4);
    Game(4);
    const Handle<AppRoot> game = GetPlayModeAppRoot(false);
    ASSERT_TRUE(game.IsValid());
    ASSERT_FALSE(root->assetDatabase->Find("own.png").IsValid()) << "the editor never read it";
    const Handle<Scene> played = game->sceneManager->GetCurrentScene();
    ASSERT_TRUE(played.IsValid());
    for (const Handle<GameObject>& object : played->GetObjects())
        if (Handle<RenderImageComponent> image = object->GetComponent<RenderImageComponent>())
            image->SetImage(game->assetDatabase->FindOrCreate<ImageAsset>("own.png", true));
    Settle(4);

    Replace("own.png", SolidPng(200, 50, kBlueBytes));
    const StageImage wide = Tick();
    for (const Vec2& d : {Vec2{0, 0}, Vec2{-90, 0}, Vec2{90, 0}}) EXPECT_TRUE(Near(AtWorld(wide, at + d), kBlue, 10));
    EXPECT_TRUE(Near(AtWorld(wide, at + Vec2{0, 28}), AtWorld(empty, at + Vec2{0, 28}), 10)) << "50 high";

    const int told = Count("cannot be decoded");
    Replace("own.png", FirstHalf(red));
    EXPECT_EQ(Differing(Tick(), empty), 0) << "one that no longer reads draws nothing";
    EXPECT_EQ(Count("cannot be decoded"), told + 1);
}

// The extremes of a picture changed while the game plays: one pixel, one
// smaller than the Frame Animation's cell (the cell outside it whole), one
// wider than a texture may be, and the file removed then put back byte for
// byte. Each draws, from the next frame on, as a game started on it does;
// the picture put back draws as before its removal.
TEST_F(RepairedAssetsPixelTest, APictureChangedDuringPlayToItsExtremesDrawsAsAGameStartedOnIt) {
    test::LogCapture log;
    const int kFrames = 4;
    const std::vector<uint8_t> square = CorneredPng(64, 64);
    const struct {
        const char* what;
        std::vector<uint8_t> to; // empty: removed, then put back
    } cases[] = {
        {"1 x 1", CorneredPng(1, 1)},
        {"16 x 16, the cell outside it", CorneredPng(16, 16)},
        {"17000 x 2", CorneredPng(17000, 2)},
        {"removed and put back", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scene = OpenEmptyScene();
        ASSERT_TRUE(WriteBytes(dir / "pic.png", square.data(), square.size()));
        Settle(kFrames);
        const StageImage empty = Game(kFrames);
        Player_dispose();
        Scene_add_image((dir / "pic.png").c_str(), 120, 40);
        const uint64_t cell = uint64_t(Selected().GetId());
        Object_add_frame_animation();
        FrameAnimation_create(cell, "Corner");
        FrameAnimation_sequence_addFrame(cell, 0, FrameAnimation_addRect(cell, {16, 16, 0, 0, 32, 32}), 0.5f);
        Scene_add_image((dir / "pic.png").c_str(), 300, 120);
        Selection_clear();
        Settle(kFrames);

        const StageImage before = Game(kFrames);
        ASSERT_GT(Differing(before, empty), 32 * 32) << "the game draws the objects";
        if (c.to.empty()) {
            ASSERT_EQ(std::remove((dir / "pic.png").c_str()), 0);
            Asset_reload((dir / "pic.png").c_str());
            const StageImage removed = Tick();
            Player_dispose();
            Settle(kFrames);
            const StageImage started = Game(kFrames);
            EXPECT_LE(Differing(removed, started), 8) << "removed, as a game started without it";
            WriteInPlace("pic.png", square);
            const StageImage back = Tick();
            EXPECT_LE(Differing(back, before), 8) << "put back byte for byte, it draws as before";
            EXPECT_EQ(back.rgba, Settle(kFrames).rgba);
            Player_dispose();
            continue;
        }
        WriteInPlace("pic.png", c.to);
        const StageImage changed = Tick();
        EXPECT_EQ(changed.rgba, Settle(kFrames).rgba) << "drawn so from the first frame on";
        Player_dispose();
        Settle(kFrames);
        const StageImage started = Game(kFrames);
        EXPECT_LE(Differing(changed, started), 8);
        Player_dispose();
    }
}


// A font another program removes leaves its text boxes blank, on the stage
// and in a game, and one log line names it, once for the removal however
// often the file is read while gone; put back, the text is drawn again.
TEST_F(RepairedAssetsPixelTest, AFontWhoseFileIsRemovedIsNamedOnceAndItsBoxesDrawAgainWhenItIsBack) {
    test::LogCapture log;
    const std::vector<uint8_t> dejaVu = WriteDejaVu();
    const StageImage empty = Settle();
    const StageImage emptyGame = Game(); // a game draws its own background
    Player_dispose();
    AddTextBox();
    const StageImage whole = Settle();
    ASSERT_GT(Differing(whole, empty), 200) << "the text is drawn";
    const auto told = [] { return Count("Font \"Font.ttf\" cannot be read: its file is gone; its text boxes show no text"); };

    ASSERT_TRUE(std::filesystem::remove(dir / "Font.ttf"));
    Asset_reload((dir / "Font.ttf").c_str());
    EXPECT_EQ(Differing(Settle(), empty), 0) << "the box is blank";
    EXPECT_EQ(told(), 1);
    Asset_reload((dir / "Font.ttf").c_str()); // another event on the same file
    EXPECT_EQ(Differing(Game(), emptyGame), 0) << "a game started meanwhile draws no text either";
    Player_dispose();
    EXPECT_EQ(told(), 1) << "told once for the removal";

    ASSERT_TRUE(WriteBytes(dir / "Font.ttf", dejaVu.data(), dejaVu.size()));
    Asset_reload((dir / "Font.ttf").c_str());
    EXPECT_LE(Differing(Settle(), whole), 8) << "put back, the text is drawn again";

    // Removed while the game plays: the game's box goes blank and is told.
    const StageImage game = Game();
    ASSERT_GT(Differing(game, emptyGame), 200);
    ASSERT_TRUE(std::filesystem::remove(dir / "Font.ttf"));
    Asset_reload((dir / "Font.ttf").c_str());
    EXPECT_EQ(Differing(Settle(), emptyGame), 0) << "the game's box is blank";
    EXPECT_GE(told(), 2) << "the removal during play is told";
}

} // namespace
} // namespace PL

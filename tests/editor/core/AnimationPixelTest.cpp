// A clip made as the animation editor makes it ("Use Uniform Size", "Find
// Sprites", the cells added to a clip), drawn through the real render system
// and read back: each shown frame lies in the object's selection box, and a
// frame whose pivot was moved moves off the object's position with its box.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "editor/core/FrameAnimationCommands.h"
#include "editor/core/Commands.h"
#include "editor/core/ObjectCommands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/StageCommands.h"
#include "editor/ui/AnimationEditorPane.h"
#include "engine/core/EventManager.h"
#include "engine/core/JobManager.h"
#include "engine/core/AppRoot.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"
#include "support/RenderTestUtil.h"
#include "support/TempDir.h"

namespace PL {
namespace {

using PLTest::Pixel;
using PLTest::StageImage;

// The four cells of the 256 x 64 walk, left to right.
const Pixel kCellColours[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};

struct ScreenRect {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // inclusive, rows from the top
    bool Empty() const { return x1 < x0 || y1 < y0; }
};

class AnimationPixelTest : public PLTest::RenderTest {
protected:
    void SetUp() override {
        m_stageW = 320;
        m_stageH = 240;
        RenderTest::SetUp();
        if (HasFatalFailure()) return;
        std::vector<uint8_t> walk(size_t(256 * 64 * 4));
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 256; ++x)
                for (int c = 0; c < 4; ++c) walk[size_t((y * 256 + x) * 4 + c)] = uint8_t(kCellColours[x / 64][size_t(c)]);
        path = dir.Path() + "/walk.png";
        ASSERT_NE(stbi_write_png(path.c_str(), 256, 64, 4, walk.data(), 256 * 4), 0);
        root->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
        scene = OpenEmptyScene();
        ASSERT_TRUE(scene.IsValid());
    }
    void TearDown() override {
        pane.reset();
        object = Handle<GameObject>();
        scene = Handle<Scene>();
        RenderTest::TearDown();
    }
    StageImage Draw() { return DrawScene(*scene); }

    // The walk dropped on the stage, loaded and selected.
    void DropWalk() {
        Scene_add_image(path.c_str(), int32_t(m_stageW / 2), int32_t(m_stageH / 2));
        ASSERT_EQ(root->selectionManager->GetCount(), 1);
        object = root->selectionManager->GetSelected(0);
        id = uint64_t(object.GetId());
        Handle<RenderImageComponent> image = object->GetComponent<RenderImageComponent>();
        for (int i = 0; i < 50 && image->size.x == 0; ++i) {
            root->jobManager->Update();
            root->eventManager->ProcessEvents();
            Draw();
        }
        ASSERT_EQ(image->size, Vec2(256, 64));
    }
    // The walk dropped on the stage, given a Frame Animation, cut into 64 x
    // 64 cells and made into one clip of the four, in the animation editor.
    void MakeWalk() {
        DropWalk();
        ASSERT_FALSE(HasFatalFailure());
        CutWalk();
    }
    // The dropped walk given the Frame Animation and its clip.
    void CutWalk() {
        Object_add_frame_animation();
        pane = std::make_unique<AnimationEditorPane>(nullptr, id);
        pane->useUniformSize = true;
        pane->cellSize[0] = pane->cellSize[1] = 64;
        pane->RecalculateSheet(); // "Find Sprites"
        ASSERT_EQ(pane->sheet.cells.size(), 4u);
        for (int32_t cell = 0; cell < 4; ++cell) pane->ClickCell(cell);
        pane->AddClip("Walk");
        pane->AddSelectedAsFrames();
        ASSERT_EQ(FrameAnimation_get_frame_count(id, 0), 4);
        FrameAnimation_sequence_setPlayMode(id, 0, FrameAnimationComponent::kLoop);
        FrameAnimation_stop(id);
    }
    // Scrubbed to the middle of the frame.
    void ShowFrame(int32_t frame) {
        const float seconds = (float(frame) + 0.5f) * FrameAnimation_get_frame_duration(id, 0, frame);
        FrameAnimation_set_time(id, seconds);
    }

    int ScreenX(float worldX) const { return int(std::lround(root->cameraManager->WorldToScreen({worldX, 0}).x)); }
    int ScreenRow(float worldY) const {
        return int(m_stageH) - int(std::lround(root->cameraManager->WorldToScreen({0, worldY}).y));
    }
    // The selection box (the object's world bounds) in stage pixels: the
    // pixels whose centres it holds.
    ScreenRect Box() const {
        ScreenRect r{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
        for (const Vec2& p : object->GetWorldBounds()) {
            r.x0 = std::min(r.x0, ScreenX(p.x));
            r.x1 = std::max(r.x1, ScreenX(p.x) - 1);
            r.y0 = std::min(r.y0, ScreenRow(p.y));
            r.y1 = std::max(r.y1, ScreenRow(p.y) - 1);
        }
        return r;
    }
    static bool Close(const Pixel& a, const Pixel& b) {
        return std::abs(a[0] - b[0]) <= 8 && std::abs(a[1] - b[1]) <= 8 && std::abs(a[2] - b[2]) <= 8;
    }
    // The pixels of the colour inside (or outside) the rectangle, bounded.
    static ScreenRect Where(const StageImage& img, Pixel colour, const ScreenRect& within, bool inside, int* count) {
        ScreenRect r{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
        *count = 0;
        for (uint32_t y = 0; y < img.height; ++y)
            for (uint32_t x = 0; x < img.width; ++x) {
                const bool in = int(x) >= within.x0 && int(x) <= within.x1 && int(y) >= within.y0 && int(y) <= within.y1;
                if (in != inside || !Close(img.At(x, y), colour)) continue;
                ++*count;
                r.x0 = std::min(r.x0, int(x));
                r.x1 = std::max(r.x1, int(x));
                r.y0 = std::min(r.y0, int(y));
                r.y1 = std::max(r.y1, int(y));
            }
        return r;
    }
    // The frame's pixels fill the box and none shows outside it. The outline
    // over the box's edge may cover up to two pixels of the frame there, and
    // the grips on its corners turn a little of each corner to the inverse
    // colour; nothing else.
    void ExpectFrameFillsTheBox(const StageImage& img, int32_t cell) {
        const ScreenRect box = Box();
        EXPECT_EQ(box.x1 - box.x0 + 1, 64);
        EXPECT_EQ(box.y1 - box.y0 + 1, 64);
        int count = 0;
        const ScreenRect frame = Where(img, kCellColours[cell], box, true, &count);
        ASSERT_FALSE(frame.Empty()) << "cell " << cell << " is drawn in its box";
        EXPECT_LE(frame.x0 - box.x0, 2);
        EXPECT_LE(frame.y0 - box.y0, 2);
        EXPECT_LE(box.x1 - frame.x1, 2);
        EXPECT_LE(box.y1 - frame.y1, 2);
        EXPECT_GT(count, 3000) << "of 64 x 64";
        // Outside the box no cell shows at all: one frame, in one place.
        for (int32_t any = 0; any < 4; ++any) {
            int outside = 0;
            Where(img, kCellColours[any], box, false, &outside);
            EXPECT_EQ(outside, 0) << "cell " << any << " outside the box while " << cell << " shows";
        }
    }

    // The scene played in a game of its own, as Play plays it, drawn once
    // its pictures are in.
    StageImage DrawGame() {
        Player_start((dir.Path() + "/play.pls").c_str());
        EXPECT_TRUE(Player_is_running()) << Player_start_refusal();
        const Handle<AppRoot> editor = root;
        root = GetPlayModeAppRoot(false);
        StageImage img;
        if (root.IsValid()) {
            for (int i = 0; i < 5 || (i < 100 && root->assetDatabase->IsLoading()); ++i) {
                root->jobManager->Update();
                root->eventManager->ProcessEvents();
                img = DrawScene(*root->sceneManager->GetCurrentScene());
            }
        }
        root = editor;
        Player_dispose();
        return img;
    }
    // How many pixels of each cell's colour the picture shows.
    static std::array<int, 4> Shown(const StageImage& img) {
        std::array<int, 4> counts{};
        const ScreenRect all{0, 0, int(img.width) - 1, int(img.height) - 1};
        for (size_t cell = 0; cell < 4; ++cell) Where(img, kCellColours[cell], all, true, &counts[cell]);
        return counts;
    }

    TempDir dir;
    std::string path;
    Handle<Scene> scene;
    Handle<GameObject> object;
    uint64_t id = 0;
    std::unique_ptr<AnimationEditorPane> pane;
};

TEST_F(AnimationPixelTest, EveryFrameOfAFoundSheetLiesInTheSelectionBox) {
    MakeWalk();
    ASSERT_FALSE(HasFatalFailure());
    const Vec2 position = object->GetWorldPosition();
    for (int32_t frame : {0, 1, 2, 3, 0}) {
        SCOPED_TRACE(frame);
        ShowFrame(frame);
        const StageImage img = Draw();
        ExpectFrameFillsTheBox(img, frame);
        // Centred on the object, as the whole picture was.
        const ScreenRect box = Box();
        EXPECT_EQ(box.x0, ScreenX(position.x - 32));
        EXPECT_EQ(box.y0, ScreenRow(position.y + 32));
    }
}

// The pivot moved to a cell's bottom centre (or its top-left corner) puts
// that point of the frame on the object's position; the box goes with the
// frame, the object turned or not.
TEST_F(AnimationPixelTest, AMovedPivotMovesTheFrameAndItsBoxTogether) {
    MakeWalk();
    ASSERT_FALSE(HasFatalFailure());
    const Vec2 position = object->GetWorldPosition();
    const struct {
        const char* name;
        float pivotX, pivotY; // from the cell's top-left corner, image pixels
        float rotation;
        Vec2 frameCentre; // from the object's position, world units
    } cases[] = {
        {"bottom centre", 32, 64, 0, {0, 32}},
        {"top-left corner", 0, 0, 0, {32, -32}},
        {"bottom centre, turned a quarter", 32, 64, 90, {32, 0}},
    };
    const int32_t frame = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameAnimationRect rect{0, 0, 0, 0, 0, 0};
        FrameAnimation_get_frame_rect(&rect, id, 0, frame);
        rect.pivotX = rect.minX + c.pivotX;
        rect.pivotY = rect.minY + c.pivotY;
        FrameAnimation_set_frame_rect(id, 0, frame, rect);
        object->SetLocalRotation(c.rotation);
        ShowFrame(frame);
        const StageImage img = Draw();
        ExpectFrameFillsTheBox(img, frame);
        const ScreenRect box = Box();
        EXPECT_EQ(box.x0, ScreenX(position.x + c.frameCentre.x - 32));
        EXPECT_EQ(box.y0, ScreenRow(position.y + c.frameCentre.y + 32));
    }
    // Another frame keeps its own, centred pivot.
    object->SetLocalRotation(0);
    ShowFrame(1);
    const StageImage img = Draw();
    ExpectFrameFillsTheBox(img, 1);
    EXPECT_EQ(Box().x0, ScreenX(position.x - 32));
}

// A component added to the picture, undone and redone: after each step the
// stage and the game draw the picture as it was at that step, whether it
// has a Frame Animation, without clips or showing a clip's frame, or none.
TEST_F(AnimationPixelTest, UndoAndRedoOfAComponentDrawThePictureAsItWasAtEachStep) {
    const std::array<int, 4> kWhole{1, 1, 1, 1}, kRed{1, 0, 0, 0}, kBlue{0, 0, 1, 0}, kHalf{0, 0, 1, 1};
    const struct {
        const char* what;
        std::function<void()> before; // what the picture has before the add
        void (*add)();
        std::array<int, 4> added; // the cells the stage shows after the add
    } cases[] = {
        {"a Frame Animation on a picture", [] {}, &Object_add_frame_animation, kWhole},
        {"a Clickable on a picture", [] {}, &Object_add_clickable, kWhole},
        {"a Clickable on a picture whose Frame Animation has no clip", [] { Object_add_frame_animation(); },
         &Object_add_clickable, kWhole},
        {"a Clickable on a picture whose Frame Animation shows a clip's frame",
         [this] {
             CutWalk();
             ShowFrame(2);
         },
         &Object_add_clickable, kBlue},
        {"a Frame Animation on a picture showing a cell of its own",
         [this] {
             Handle<RenderImageComponent> image = object->GetComponent<RenderImageComponent>();
             image->cellWidth.SetValue(0, 128);
             image->cellHeight.SetValue(0, 64);
             image->currentCell.SetValue(0, 1);
             image->customMapping = 1;
         },
         &Object_add_frame_animation, kHalf},
    };
    const auto cells = [](const std::array<int, 4>& counts) {
        std::array<int, 4> shown{};
        for (size_t i = 0; i < 4; ++i) shown[i] = counts[i] > 1000 ? 1 : 0;
        return shown;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pane.reset();
        scene = OpenEmptyScene();
        DropWalk();
        ASSERT_FALSE(HasFatalFailure());
        c.before();
        ASSERT_FALSE(HasFatalFailure());
        // Drawn unselected: the outline and grips would cover a little of it.
        root->selectionManager->Clear();
        Draw();
        const std::array<int, 4> stageBefore = Shown(Draw()), gameBefore = Shown(DrawGame());

        root->selectionManager->Select(object);
        c.add();
        root->selectionManager->Clear();
        Draw();
        const std::array<int, 4> stageAdded = Shown(Draw()), gameAdded = Shown(DrawGame());
        EXPECT_EQ(cells(stageAdded), c.added);
        // The game starts the clip at its first frame.
        const std::array<int, 4> gameShows = c.added == kBlue ? kRed : c.added;
        EXPECT_EQ(cells(gameAdded), gameShows);

        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first round" : "second round");
            Edit_Undo();
            Draw();
            EXPECT_EQ(Shown(Draw()), stageBefore) << "undone, on the stage";
            EXPECT_EQ(Shown(DrawGame()), gameBefore) << "undone, in the game";
            Edit_Redo();
            Draw();
            EXPECT_EQ(Shown(Draw()), stageAdded) << "redone, on the stage";
            EXPECT_EQ(Shown(DrawGame()), gameAdded) << "redone, in the game";
        }
    }
}

// "Delete" of the walk's only clip in the animation editor leaves the
// component without clips: the stage and the game draw the whole picture
// again, at its own size.
TEST_F(AnimationPixelTest, DeletingTheOnlyClipShowsTheWholePictureAgain) {
    MakeWalk();
    ASSERT_FALSE(HasFatalFailure());
    ShowFrame(2);
    root->selectionManager->Clear();
    Draw();
    ASSERT_EQ(Shown(Draw()), (std::array<int, 4>{0, 0, 64 * 64, 0}));
    pane->DeleteClip();
    ASSERT_EQ(FrameAnimation_get_rect_count(id), 0);
    Draw();
    const std::array<int, 4> whole{64 * 64, 64 * 64, 64 * 64, 64 * 64};
    EXPECT_EQ(Shown(Draw()), whole) << "on the stage";
    EXPECT_EQ(Shown(DrawGame()), whole) << "in the game";
    EXPECT_EQ(object->GetComponent<RenderImageComponent>()->size, Vec2(256, 64));
}

} // namespace
} // namespace PL

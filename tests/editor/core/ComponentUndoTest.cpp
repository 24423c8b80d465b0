// Undo of a component add gives back the object as it was before the add,
// also what the component changed on the object's picture afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "editor/core/Commands.h"
#include "editor/core/FrameAnimationCommands.h"
#include "editor/core/InspectorCommands.h"
#include "editor/core/ObjectCommands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/StageCommands.h"
#include "editor/ui/AnimationEditorPane.h"
#include "engine/core/Archive.h"
#include "engine/core/EventManager.h"
#include "engine/core/JobManager.h"
#include "engine/entry/EngineEntry.h"
#include "engine/scene/FrameAnimationComponent.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/SelectionManager.h"
#include "support/ArchiveDump.h"
#include "CoreUiTest.h"

namespace PL {
namespace {

class ComponentUndo : public test::CoreUiTest {
protected:
    // A new scene with the 256 x 64 sheet dropped on it, loaded, and an
    // empty undo list.
    void SetUpPicture() {
        ReleasePanes();
        Scene_new();
        Scene_add_image(png.c_str(), 200, 150);
        ASSERT_EQ(root->selectionManager->GetCount(), 1);
        object = root->selectionManager->GetSelected(0);
        image = object->GetComponent<RenderImageComponent>();
        ASSERT_TRUE(image.IsValid());
        for (int i = 0; i < 50 && image->size.x == 0; ++i) Update();
        ASSERT_EQ(image->size, Vec2(256, 64));
        Update();
        root->undoManager->Clear();
    }
    void SetUp() override {
        CoreUiTest::SetUp();
        std::vector<uint8_t> sheet(size_t(256 * 64 * 4));
        for (size_t i = 0; i < sheet.size(); i += 4) {
            const size_t x = (i / 4) % 256;
            sheet[i] = uint8_t(x);
            sheet[i + 1] = uint8_t(255 - x);
            sheet[i + 3] = 255;
        }
        png = dir / "project/walk.png";
        ASSERT_NE(stbi_write_png(png.c_str(), 256, 64, 4, sheet.data(), 256 * 4), 0);
    }
    void ReleasePanes() override {
        image.Reset();
        object.Reset();
    }
    // One editor frame of the scene.
    void Update() {
        root->jobManager->Update();
        root->eventManager->ProcessEvents();
        root->sceneManager->GetCurrentScene()->Update();
    }
    // A clip of the four 64 x 64 cells, made as the animation editor makes it.
    void MakeClip() {
        AnimationEditorPane pane(nullptr, uint64_t(object.GetId()));
        pane.useUniformSize = true;
        pane.cellSize[0] = pane.cellSize[1] = 64;
        pane.RecalculateSheet();
        ASSERT_EQ(pane.sheet.cells.size(), 4u);
        for (int32_t cell = 0; cell < 4; ++cell) pane.ClickCell(cell);
        pane.AddClip("Walk");
        pane.AddSelectedAsFrames();
    }
    // The scene file opened as the current scene and saved again; the
    // object and image are the opened ones.
    std::string Reopened(const std::string& bytes) {
        const std::string path = dir / "project/Reopened.pls";
        {
            std::ofstream out(path, std::ios::binary);
            out << bytes;
        }
        ReleasePanes();
        Scene_new();
        EXPECT_TRUE(Load_scene(path.c_str()));
        object = ObjectNamed("walk");
        EXPECT_TRUE(object.IsValid());
        if (!object.IsValid()) return {};
        image = object->GetComponent<RenderImageComponent>();
        Update();
        return SceneFile();
    }
    std::string Dump(const std::string& bytes) {
        uint8_t* buffer = new uint8_t[bytes.size()];
        std::memcpy(buffer, bytes.data(), bytes.size());
        Handle<Archive> archive = NewObject<Archive>(0);
        EXPECT_TRUE(archive->Read(buffer, bytes.size()));
        return DumpArchive(*archive);
    }

    std::string png;
    Handle<GameObject> object;
    Handle<RenderImageComponent> image;
};

// The bytes of two scene files, shown as chunk dumps when they differ.
#define EXPECT_SAME_SCENE(a, b)                                                                                        \
    do {                                                                                                               \
        const std::string sceneA = (a), sceneB = (b);                                                                  \
        EXPECT_TRUE(sceneA == sceneB) << Dump(sceneA) << "\n-- against --\n" << Dump(sceneB);                         \
    } while (0)

// Whatever the picture showed before the add (the whole picture, a cell of
// its own, bounds warped by hand), undo past the clip gives it back, in the
// file and after reopening it; redo cuts it to the clip's frame again.
TEST_F(ComponentUndo, UndoingAddFrameAnimationPastItsClipGivesThePictureBack) {
    const struct {
        const char* what;
        std::function<void()> setUp;
    } cases[] = {
        {"whole picture", [] {}},
        {"a cell of its own",
         [this] {
             image->cellWidth.SetValue(0, 128);
             image->cellHeight.SetValue(0, 64);
             image->currentCell.SetValue(0, 1);
             image->customMapping = 1;
             image->UpdateCellMapping();
         }},
        {"warped bounds", [this] { object->SetBoundsPoints({{-140, -40}, {-120, 30}, {128, 32}, {110, -32}}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUpPicture();
        ASSERT_FALSE(HasFatalFailure());
        c.setUp();
        Update();
        const PointList bounds = object->GetBoundsPoints();
        const Vec2 size = image->size;
        const std::string before = SceneFile();

        Object_add_frame_animation();
        MakeClip();
        ASSERT_FALSE(HasFatalFailure());
        for (int i = 0; i < 3; ++i) Update();
        ASSERT_EQ(image->size, Vec2(64, 64)) << "the clip's first frame is shown";
        EXPECT_FLOAT_EQ(float(image->textureScaleX.Evaluate(0)), 0.25f);
        const std::string cut = SceneFile();

        // The clip edits are no steps: the next undo is the add.
        ASSERT_STREQ(Edit_get_undo_name(), "Add Frame Animation");
        Edit_Undo();
        EXPECT_FALSE(object->GetComponent<FrameAnimationComponent>().IsValid());
        EXPECT_EQ(image->size, size);
        EXPECT_EQ(object->GetBoundsPoints(), bounds);
        Update();
        EXPECT_EQ(object->GetBoundsPoints(), bounds) << "an update leaves the bounds given back";
        EXPECT_SAME_SCENE(SceneFile(), before);

        Edit_Redo();
        Update();
        Handle<FrameAnimationComponent> animation = object->GetComponent<FrameAnimationComponent>();
        ASSERT_TRUE(animation.IsValid());
        EXPECT_EQ(animation->GetSequenceCount(), 1);
        EXPECT_EQ(image->size, Vec2(64, 64));
        EXPECT_SAME_SCENE(SceneFile(), cut);

        Edit_Undo();
        Update();
        EXPECT_SAME_SCENE(SceneFile(), before);
        // Reopened, the saved scene reads as the one saved before the add
        // (both saved again: a load numbers the layers afresh).
        const std::string undone = SceneFile();
        const std::string beforeReopened = Reopened(before);
        const std::string undoneReopened = Reopened(undone);
        EXPECT_EQ(image->customMapping, std::string(c.what) == "a cell of its own" ? 1 : 0)
            << "the reopened picture is cut only as it was before the add";
        EXPECT_EQ(image->size, size);
        EXPECT_SAME_SCENE(undoneReopened, beforeReopened);
    }
}

// Deleted after its clip was made, then both steps undone one by one: the
// delete's undo shows the frame again, the add's the whole picture; redone,
// the picture is as the delete left it.
TEST_F(ComponentUndo, UndoingTheDeleteThenTheAddGivesEachLookBack) {
    SetUpPicture();
    ASSERT_FALSE(HasFatalFailure());
    const std::string before = SceneFile();
    Object_add_frame_animation();
    MakeClip();
    ASSERT_FALSE(HasFatalFailure());
    FrameAnimation_set_time(uint64_t(object.GetId()), 0.7f); // the second frame
    for (int i = 0; i < 3; ++i) Update();
    ASSERT_FLOAT_EQ(float(image->textureOffsetX.Evaluate(0)), 0.25f);
    const std::string animated = SceneFile();
    Component_delete(uint64_t(object.GetId()), object->GetComponentCount() - 1);
    Update();
    const std::string deleted = SceneFile();

    Edit_Undo();
    Update();
    EXPECT_TRUE(object->GetComponent<FrameAnimationComponent>().IsValid());
    EXPECT_SAME_SCENE(SceneFile(), animated);
    Edit_Undo();
    Update();
    EXPECT_SAME_SCENE(SceneFile(), before);
    Edit_Redo();
    Edit_Redo();
    Update();
    EXPECT_SAME_SCENE(SceneFile(), deleted);
}

} // namespace
} // namespace PL

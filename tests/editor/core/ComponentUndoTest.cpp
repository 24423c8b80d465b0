// Undo of a component add gives back the object as it was before the add,
// also what the component changed on the object's picture afterwards.
#include <gtest/gtest.h>

#include <array>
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
#include "editor/ui/EditorUI.h"
#include "editor/ui/UiProbe.h"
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

        // The cut into cells is a step that no file holds; the clip edits
        // are none: the undo after the cut's is the add's.
        ASSERT_EQ(Labels(), (std::vector<std::string>{"Add Frame Animation", "Find Sprites"}));
        Edit_Undo();
        EXPECT_SAME_SCENE(SceneFile(), cut);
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
    Edit_Undo(); // the cut into cells, which no file holds
    Update();
    EXPECT_SAME_SCENE(SceneFile(), animated);
    Edit_Undo();
    Update();
    EXPECT_SAME_SCENE(SceneFile(), before);
    for (int i = 0; i < 3; ++i) Edit_Redo();
    Update();
    EXPECT_SAME_SCENE(SceneFile(), deleted);
}

// Each cut of the picture into cells the animation editor makes, pressed
// as a person does, is one undo step named for itself that leaves the
// project as saved: undo gives the cells back as they were, redo the cut.
// Undoing the Frame Animation away closes the editor; redone, the editor
// opened again shows the cells of the cuts redone with it.
TEST_F(ComponentUndo, EveryCutIntoCellsIsAnUndoStepOfItsOwn) {
    SetUpPicture();
    ASSERT_FALSE(HasFatalFailure());
    Object_add_frame_animation();
    Project_mark_saved();
    const uint64_t id = uint64_t(object.GetId());
    ui = std::make_unique<EditorUI>();
    ui->CreatePanes();
    const auto body = [this] {
        ui->BeginFrame(view);
        ui->DrawPanes(view);
        ui->EndFrame();
    };
    const auto open = [&] {
        EXPECT_TRUE(ui->OpenEditorPane(MakePaneCode("ANED"), id, 0, id));
        Frame(body);
        AnimationEditorPane* pane = AnimationEditorPane::Find(id);
        if (pane) ImGui::SetWindowSize(pane->title.c_str(), ImVec2(1280, 700));
        Frames(3, body);
        return pane;
    };
    AnimationEditorPane* pane = open();
    ASSERT_NE(pane, nullptr);
    // Read from the open editor, none when it closed.
    const auto cells = [id] {
        std::vector<std::array<int32_t, 4>> out;
        if (const AnimationEditorPane* open = AnimationEditorPane::Find(id))
            for (const SpriteCell& c : open->sheet.cells) out.push_back({c.x, c.y, c.w, c.h});
        return out;
    };
    const auto onCanvas = [&pane](float x, float y) {
        ImVec2 p;
        pane->canvas.ToScreen(x, y, p.x, p.y);
        return p;
    };
    const auto found = cells();
    ASSERT_FALSE(found.empty()) << "the picture's sprites, found as the editor opened";

    const struct {
        const char* label;
        std::function<void()> cut;
        size_t count; // cells after it
    } cuts[] = {
        {"Find Sprites",
         [&] {
             Click(CentreOf("Use Uniform Size"), body);
             const UiProbeItem* size = Probe("##_CellSize");
             ASSERT_NE(size, nullptr);
             Click(ImVec2(size->rect.Min.x + size->rect.GetWidth() * 0.25f, size->rect.GetCenter().y), body);
             TypeText("64");
             PressKey(SDL_SCANCODE_TAB, body);
             TypeText("64");
             PressKey(SDL_SCANCODE_RETURN, body);
             ASSERT_EQ(pane->cellSize[0], 64);
             ASSERT_EQ(pane->cellSize[1], 64);
             ClickLabel("Find Sprites", body);
         },
         4},
        {"Combine Sprites",
         [&] {
             Click(onCanvas(32, 32), body);
             Click(onCanvas(96, 32), body);
             ASSERT_EQ(pane->selection.size(), 2u);
             ClickLabel("Combine Sprites", body);
         },
         3},
        {"Split Sprite",
         [&] {
             ClickLabel("Sprite Split Mode", body);
             ASSERT_TRUE(pane->splitMode);
             Click(onCanvas(64, 32), body);
         },
         4},
        {"Change Cell Properties",
         [&] {
             Click(onCanvas(224, 32), body);
             ASSERT_GE(pane->lastSelectedCell, 0);
             Frames(2, body);
             const ImVec2 x = CentreOf("X:");
             Drag(x, ImVec2(x.x + 12, x.y), body);
         },
         4},
    };
    std::vector<std::vector<std::array<int32_t, 4>>> made;
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.label);
        const auto before = cells();
        c.cut();
        ASSERT_FALSE(HasFatalFailure());
        Frames(2, body);
        const auto after = cells();
        EXPECT_EQ(after.size(), c.count);
        EXPECT_NE(after, before);
        EXPECT_STREQ(Edit_get_undo_name(), c.label);
        EXPECT_FALSE(Project_is_dirty()) << "no file holds the cut";
        Edit_Undo();
        Frames(2, body);
        ASSERT_EQ(AnimationEditorPane::Find(id), pane) << "the undo leaves the editor open";
        EXPECT_EQ(cells(), before) << "undone";
        Edit_Redo();
        Frames(2, body);
        EXPECT_EQ(cells(), after) << "redone";
        made.push_back(after);
    }
    ASSERT_EQ(Labels(), (std::vector<std::string>{"Add Frame Animation", "Find Sprites", "Combine Sprites",
                                                  "Split Sprite", "Change Cell Properties"}));

    // Back past the add: the editor closes with the component it edits.
    for (int i = 0; i < 5; ++i) Edit_Undo();
    Frames(2, body);
    EXPECT_EQ(AnimationEditorPane::Find(id), nullptr);
    EXPECT_TRUE(Project_is_dirty());
    Edit_Redo();
    pane = open();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(cells(), found) << "no cut redone yet";
    Edit_Redo();
    Edit_Redo();
    Frames(2, body);
    EXPECT_EQ(cells(), made[1]) << "the open editor follows the redo";
    Edit_Redo();
    Edit_Redo();
    pane->open = false;
    Frames(2, body);
    pane = open();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(cells(), made[3]) << "opened again after every redo";
    EXPECT_FALSE(Project_is_dirty());
}

} // namespace
} // namespace PL

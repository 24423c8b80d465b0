// Panes bound to one object over the real editor core: the animation editor
// reads its picture at the moment of use (a reloaded or collected image is
// never read through an old pointer), and the action, dialog-flow and
// animation editors close once their object leaves the open scene.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/core/Commands.h"
#include "editor/core/Editor.h"
#include "editor/core/ObjectCommands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/SelectionCommands.h"
#include "editor/ui/AnimationEditorPane.h"
#include "editor/ui/EditorUI.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/core/AppRoot.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/FrameAnimationComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"
#include "engine/scene/UndoManager.h"
#include "engine/text/DialogFlowComponent.h"
#include "CoreUiTest.h"

using namespace PL;

namespace {

// A sheet `count` sprites wide: 8 x 8 opaque squares 16 pixels apart on a
// transparent 16-pixel-high strip.
bool WriteSheet(const std::string& path, int count) {
    const int width = 16 * count, height = 16;
    std::vector<uint8_t> rgba(size_t(width * height * 4), 0);
    for (int y = 4; y < 12; ++y)
        for (int x = 0; x < width; ++x)
            if (x % 16 >= 4 && x % 16 < 12)
                for (int c = 0; c < 4; ++c) rgba[size_t((y * width + x) * 4 + c)] = 255;
    return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

class BoundPanesEndToEnd : public test::CoreUiTest {
protected:
    void SetUp() override {
        CoreUiTest::SetUp();
        root->assetDatabase->SetSynchronous(true);
        Scene_new();
        ASSERT_TRUE(WriteSheet(dir / "project/sheet.png", 2));
        object = NewObject<GameObject>(OpenScene()->GetPool());
        object->SetName("Hero");
        Handle<ImageAsset> image = root->assetDatabase->FindOrCreate<ImageAsset>("sheet.png", true);
        ASSERT_TRUE(image.IsValid() && image->IsLoaded());
        object->AddComponent<RenderImageComponent>()->SetImage(image);
        object->AddComponent<FrameAnimationComponent>();
        sequence = uint64_t(object->AddComponent<ClickableComponent>()->actions.GetId());
        object->AddComponent<DialogFlowComponent>();
        OpenScene()->AddObject(object);
        root->undoManager->Clear();
    }
    void ReleasePanes() override { object.Reset(); }
    Handle<Scene> OpenScene() const { return root->sceneManager->GetCurrentScene(); }
    uint64_t Id() const { return uint64_t(object.GetId()); }
    std::function<void()> Body() {
        return [this] {
            ui->BeginFrame(view);
            ui->DrawPanes(view);
            ui->EndFrame();
        };
    }
    // The pane host with the three editors of the object open.
    void OpenEditors() {
        ui = std::make_unique<EditorUI>();
        ui->CreatePanes();
        ASSERT_TRUE(ui->OpenEditorPane(MakePaneCode("ACTN"), sequence, 0, Id()));
        ASSERT_TRUE(ui->OpenEditorPane(MakePaneCode("DGFL"), Id(), 0, Id()));
        ASSERT_TRUE(ui->OpenEditorPane(MakePaneCode("ANED"), Id(), 0, Id()));
        Frames(2, Body());
        ASSERT_EQ(ui->GetDynamicPanes().size(), 3u);
    }

    Handle<GameObject> object;
    uint64_t sequence = 0;
};

// "Find Sprites" after the picture changed under the pane: a reload gives the
// new picture's cells, a scene switch (the image collected) none, and
// neither reads the pixels the pane first saw (AddressSanitizer would say).
TEST_F(BoundPanesEndToEnd, FindSpritesReadsThePictureAsItIsNow) {
    struct Case {
        const char* name;
        std::function<void()> change;
        size_t cells;
        int32_t width;
    };
    const Case cases[] = {
        {"the file reloaded with three sprites",
         [this] {
             ASSERT_TRUE(WriteSheet(dir / "project/sheet.png", 3));
             root->assetDatabase->Reload("sheet.png");
         },
         3, 48},
        {"another scene opened",
         [this] {
             object.Reset();
             Scene_new();
             root->assetDatabase->CollectUnused();
         },
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const uint64_t id = Id();
        AnimationEditorPane pane(nullptr, id);
        ASSERT_EQ(pane.sheet.cells.size(), 2u) << "the first picture's sprites";
        ASSERT_EQ(pane.sheet.width, 32);
        c.change();
        pane.RecalculateSheet();
        EXPECT_EQ(pane.sheet.cells.size(), c.cells);
        EXPECT_EQ(pane.sheet.width, c.width) << "the sheet follows the picture";
        EXPECT_EQ(pane.HasLeftScene(), c.cells == 0);
    }
}

// The three editors of an object close once it leaves the open scene, in
// the frame after, and opening one again for an object of the new scene
// gives that one pane only.
TEST_F(BoundPanesEndToEnd, EditorsCloseWhenTheirObjectLeavesTheScene) {
    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"New Scene", [] { Scene_new(); }},
        {"another scene opened",
         [this] {
             ASSERT_TRUE(Scene_save((dir / "project/Other.pls").c_str(), 0));
             ASSERT_TRUE(Load_scene((dir / "project/Other.pls").c_str()));
         }},
        {"the object deleted",
         [this] {
             root->selectionManager->Select(object);
             Selection_delete();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        OpenEditors();
        c.leave();
        Frame(Body());
        EXPECT_TRUE(ui->GetDynamicPanes().empty());

        // An object of the scene now open: its editor, once, however often asked.
        Handle<GameObject> other = NewObject<GameObject>(OpenScene()->GetPool());
        other->SetName("Hero");
        other->AddComponent<FrameAnimationComponent>();
        OpenScene()->AddObject(other);
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(ui->OpenEditorPane(MakePaneCode("ANED"), uint64_t(other.GetId()), 0, uint64_t(other.GetId())));
            Frame(Body());
        }
        EXPECT_EQ(ui->GetDynamicPanes().size(), 1u);
    }
}

TEST_F(BoundPanesEndToEnd, EditorsStayWhileTheirObjectStays) {
    OpenEditors();
    Frames(3, Body());
    EXPECT_EQ(ui->GetDynamicPanes().size(), 3u) << "nothing left the scene";
    EXPECT_TRUE(Object_is_in_open_scene(Id()));
    EXPECT_FALSE(Object_is_in_open_scene(0));
    EXPECT_FALSE(Object_is_in_open_scene(sequence)) << "a sequence is no object";
}

} // namespace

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

#include "editor/core/ActionCommands.h"
#include "editor/core/CommandFrame.h"
#include "editor/core/Commands.h"
#include "editor/core/InspectorCommands.h"
#include "editor/core/ObjectClipboardCommands.h"
#include "editor/core/Editor.h"
#include "editor/core/ObjectCommands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/SelectionCommands.h"
#include "editor/core/StageCommands.h"
#include "editor/ui/AnimationEditorPane.h"
#include "editor/ui/EditorUI.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/actions/WaitAction.h"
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
        dialogIndex = object->GetComponentCount() - 1;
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
        ASSERT_TRUE(ui->OpenEditorPane(MakePaneCode("DGFL"), Id(), dialogIndex, Id()));
        ASSERT_TRUE(ui->OpenEditorPane(MakePaneCode("ANED"), Id(), 0, Id()));
        Frames(2, Body());
        ASSERT_EQ(ui->GetDynamicPanes().size(), 3u);
    }

    Handle<GameObject> object;
    uint64_t sequence = 0;
    int32_t dialogIndex = 0;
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

// The object as the author builds it, one undo step each: "Add Image", then
// a frame animation, a dialog flow and a Clickable with one action, with the
// Inspector, the Action Editor, the Dialog Flow and the Animation Editor open
// on them. Each way of taking something away lets go of every pane on it; an
// edit sent to what is gone changes nothing and keeps the redo steps; what
// comes back may be edited again.
TEST_F(BoundPanesEndToEnd, EveryPaneLetsGoOfWhatARemovalTookAway) {
    enum : uint32_t { kAction = 1, kDialog = 2, kAnimation = 4, kAll = 7 };
    struct Case {
        const char* name;
        std::function<void()> remove;
        uint32_t panesLeft;
        bool objectStays;     // in the scene and selected, so in the Inspector
        std::function<void()> bringBack;  // null: nothing brings it back
    };
    auto undo = [](int n) { return [n] { for (int i = 0; i < n; ++i) Edit_Undo(); }; };
    auto redo = [](int n) { return [n] { for (int i = 0; i < n; ++i) Edit_Redo(); }; };
    const Case cases[] = {
        {"undo of the action, then of the Clickable that holds its list", undo(2), kDialog | kAnimation, true, redo(2)},
        {"undo back past the dialog flow", undo(3), kAnimation, true, redo(3)},
        {"undo back past the frame animation", undo(4), 0, true, redo(4)},
        {"undo of the added object", undo(5), 0, false, redo(5)},
        {"the object deleted", [] { Selection_delete(); }, 0, false, undo(1)},
        {"the object cut", [] { Objects_cut(); }, 0, false, undo(1)},
        {"another scene", [] { Scene_new(); }, 0, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        OpenScene()->RemoveObject(object);
        object.Reset();
        root->undoManager->Clear();
        Scene_add_image((dir / "project/sheet.png").c_str(), 100, 100);
        ASSERT_EQ(Selection_get_count(), 1);
        const uint64_t id = Selection_get_object(0);
        Object_add_frame_animation();
        Object_add_dialog_flow();
        Object_add_clickable();
        const Handle<GameObject> built = ResolveSceneObject(id);
        ASSERT_TRUE(built.IsValid());
        const uint64_t list = uint64_t(built->GetComponent<ClickableComponent>()->actions.GetId());
        const int32_t dialogIndex = built->GetComponentCount() - 2;
        ASSERT_NE(Action_add(WaitAction::kTypeCode, list), nullptr);
        ASSERT_EQ(root->undoManager->GetCheckpointCount(), 5);

        ui = std::make_unique<EditorUI>();
        ui->CreatePanes();
        auto open = [&] {
            ASSERT_TRUE(ui->OpenEditorPane(MakePaneCode("ACTN"), list, 0, id));
            ASSERT_TRUE(ui->OpenEditorPane(MakePaneCode("DGFL"), id, dialogIndex, id));
            ASSERT_TRUE(ui->OpenEditorPane(MakePaneCode("ANED"), id, 0, id));
            Frames(2, Body());
        };
        auto panes = [&] {
            uint32_t left = 0;
            for (const Pane* pane : ui->GetDynamicPanes()) {
                if (pane->code == MakePaneCode("ACTN")) left |= kAction;
                if (pane->code == MakePaneCode("DGFL")) left |= kDialog;
                if (pane->code == MakePaneCode("ANED")) left |= kAnimation;
            }
            return left;
        };
        open();
        ASSERT_EQ(panes(), uint32_t(kAll));

        c.remove();
        Frames(2, Body());
        EXPECT_EQ(panes(), c.panesLeft);
        EXPECT_EQ(Selection_get_object(0), c.objectStays ? id : uint64_t(-1)) << "the Inspector's object";
        EXPECT_EQ(Object_is_in_open_scene(id), c.objectStays);

        // Edits sent to what is gone, as a pane left open would send them.
        const int32_t steps = root->undoManager->GetCheckpointCount();
        const std::string redoName = Edit_get_redo_name() ? Edit_get_redo_name() : "";
        EXPECT_EQ(Action_add(WaitAction::kTypeCode, list), nullptr) << "the list is in no object of the scene";
        if (!c.objectStays) {
            GameObjectInfo info{};
            Object_get_info(id, &info);
            EXPECT_EQ(info.name, nullptr) << "nothing to show";
            EXPECT_EQ(Component_get_fields(id, 0), nullptr);
            Object_setEnabled(id, 0);
            EXPECT_TRUE(built->enabled) << "a removed object is not edited";
        }
        EXPECT_EQ(root->undoManager->GetCheckpointCount(), steps);
        EXPECT_EQ(Edit_get_redo_name() ? Edit_get_redo_name() : "", redoName) << "the redo steps stay";

        if (!c.bringBack) continue;
        c.bringBack();
        Frames(2, Body());
        ASSERT_TRUE(Object_is_in_open_scene(id));
        EXPECT_TRUE(Action_sequence_is_in_open_scene(list, id));
        for (Pane* pane : std::vector<Pane*>(ui->GetDynamicPanes())) ui->RemovePane(pane);
        open();
        EXPECT_EQ(panes(), uint32_t(kAll)) << "each editor opens again on what came back";
        ASSERT_NE(Action_add(WaitAction::kTypeCode, list), nullptr);
        EXPECT_EQ(built->GetComponent<ClickableComponent>()->actions->GetActionCount(), 2);
    }
}

} // namespace

// The Inspector in the real window: "Button" of the sample's Main.pls,
// clicked on the stage, shows its name and its image and Clickable sections;
// a click on "Nine Slice" is one undo step that Ctrl+Z takes back.
#include "EditorWindow.h"

#include "editor/core/Commands.h"
#include "editor/core/AssetCommands.h"
#include "editor/core/ObjectCommands.h"
#include "editor/ui/ModalDialog.h"
#include "engine/scene/SelectionManager.h"
#include "engine/core/FourCC.h"
#include "engine/scene/UndoManager.h"
#include "support/DrawnText.h"

namespace PL {
namespace {

using namespace window_test;

class InspectorWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "InspectorWindow"; }
    // The sample's Main.pls on the stage, the Inspector given the whole
    // column, and its one object named Button.
    Handle<GameObject> MainScenesButton() {
        if (!Load_scene("Main.pls")) return {};
        WholeColumnForTheInspector();
        std::vector<Handle<GameObject>> buttons = Named(GetEditorAppRoot(false), "Button");
        EXPECT_EQ(buttons.size(), 1u);
        return buttons.size() == 1 ? buttons[0] : Handle<GameObject>();
    }
};

TEST_F(InspectorWindow, SelectedButtonNineSliceAndUndo) {
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    ASSERT_TRUE(editor.IsValid());
    const Handle<GameObject> button = MainScenesButton();
    ASSERT_TRUE(button.IsValid());
    Handle<RenderImageComponent> image = button->GetComponent<RenderImageComponent>();
    ASSERT_TRUE(image.IsValid());
    ASSERT_EQ(image->nineSlice, 0);

    // Where the stage shows the button's middle, in window pixels.
    const ImRect stage = Stage();
    const PointList bounds = button->GetWorldBounds();
    ASSERT_FALSE(bounds.empty());
    Vec2 middle{0, 0};
    for (const Vec2& p : bounds) middle = Vec2{middle.x + p.x / float(bounds.size()), middle.y + p.y / float(bounds.size())};
    const Vec2 screen = editor->cameraManager->WorldToScreen(middle);
    float sx = 1, sy = 1, ox = 0, oy = 0;
    Engine_getViewport(&sx, &sy, &ox, &oy);
    const ImVec2 at(stage.Min.x + ox + screen.x * sx, stage.Max.y - (oy + screen.y * sy));
    Click(at);
    Shot("1-selected");
    ASSERT_TRUE(editor->selectionManager->IsSelected(button));
    EXPECT_NE(UiProbe::Find("##_Name"), nullptr);
    EXPECT_NE(DrawnTextOf("Inspector").find("Button"), std::string::npos) << DrawnTextOf("Inspector");
    EXPECT_NE(UiProbe::Find("Image"), nullptr) << "the image section's header";
    EXPECT_NE(UiProbe::Find("Clickable"), nullptr) << "the Clickable section's header";

    const int32_t nine = FindFieldIndex(image->GetDescriptor(), FourCC("RDNP"));
    const int32_t before = editor->undoManager->GetCheckpointCount();
    Click(Probed("##_" + std::to_string(nine) + "_text"));
    Shot("2-nine-slice-on");
    EXPECT_EQ(image->nineSlice, 1);
    ASSERT_EQ(editor->undoManager->GetCheckpointCount(), before + 1);
    EXPECT_STREQ(Edit_get_undo_name(), "Change Nine Slice");
    EXPECT_NE(UiProbe::Find("##_" + std::to_string(nine + 1) + "_slider"), nullptr) << "Left Slice shows";

    Chord(SDL_SCANCODE_Z, false);
    Shot("3-undone");
    EXPECT_EQ(image->nineSlice, 0);
}

// Each component added in turn to the sample's button: its section shows,
// with no label cut or run into a field (the PNGs show every section).
TEST_F(InspectorWindow, EveryComponentSection) {
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    const Handle<GameObject> button = MainScenesButton();
    ASSERT_TRUE(button.IsValid());
    editor->selectionManager->Select(button);
    Frames(2);
    const struct {
        const char* name;
        void (*add)();
    } adds[] = {{"animation", &Object_add_animation}, {"clickable", &Object_add_clickable},
                {"draggable", &Object_add_draggable}, {"event", &Object_add_event},
                {"frame-animation", &Object_add_frame_animation}, {"tag", &Object_add_tag},
                {"dialog-flow", &Object_add_dialog_flow}, {"action-library", &Object_add_action_library},
                {"time-scale", &Object_add_time_scale}, {"camera", &Object_add_camera},
                {"notes", &Object_add_notes}, {"path", &Object_add_path},
                {"focusable", &Object_add_focusable}, {"follow-path", &Object_add_follow_path}};
    const Pane* inspector = EditorUI::Get().GetPane(EditorUI::kInspectorPane);
    for (const auto& add : adds) {
        SCOPED_TRACE(add.name);
        const int32_t count = button->GetComponentCount();
        add.add();
        ASSERT_EQ(button->GetComponentCount(), count + 1);
        const ClassDescriptor* added = button->GetComponentAt(count)->GetDescriptor();
        UiProbe::Clear();
        Shot(std::string("section-") + add.name);
        if (added && added->Count() > 0) {
            EXPECT_NE(UiProbe::Find(added->displayName), nullptr) << "its section";
        }
        // No label runs into a field or past the pane.
        const std::vector<const UiProbeItem*> items = UiProbe::Items();
        for (const UiProbeItem* label : items) {
            if (label->kind != "label") continue;
            EXPECT_LE(label->rect.Max.x, inspector->x + inspector->width) << label->label;
            for (const UiProbeItem* item : items) {
                if (item->kind == "label" || item->kind == "header" || item->label.rfind("##Menu", 0) == 0) continue;
                EXPECT_FALSE(label->rect.Overlaps(item->rect)) << label->label << " runs into " << item->label;
            }
        }
        Edit_Undo();
        Frames(2);
    }
}

// The Name field: Ctrl+A takes its whole text, and what is typed until
// Enter is one undo step, "Change Name", that one Ctrl+Z takes back.
TEST_F(InspectorWindow, NameEditIsOneUndoStep) {
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    const Handle<GameObject> button = MainScenesButton();
    ASSERT_TRUE(button.IsValid());
    // A second object, which a Ctrl+A that reached the stage would select.
    EditorUI::Get().MenuCreateEmptyGameObject();
    editor->selectionManager->Select(button);
    Frames(2);
    ASSERT_EQ(editor->selectionManager->GetCount(), 1);
    const int32_t before = editor->undoManager->GetCheckpointCount();

    Click(Probed("##_Name"));
    Chord(SDL_SCANCODE_A, false);
    EXPECT_EQ(editor->selectionManager->GetCount(), 1) << "Ctrl+A in a field selects no objects";
    for (const char* c : {"S", "t", "a", "r", "t"}) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", c);
        Push(e);
        Frames(1);
    }
    Shot("4-name-typed");
    EXPECT_STREQ(button->GetName()->CStr(), "Start") << "the whole old name was selected";
    Key(SDL_SCANCODE_RETURN);
    ASSERT_EQ(editor->undoManager->GetCheckpointCount(), before + 1) << "one step for the whole name";
    EXPECT_STREQ(Edit_get_undo_name(), "Change Name");

    Chord(SDL_SCANCODE_Z, false);
    Shot("5-name-undone");
    EXPECT_STREQ(button->GetName()->CStr(), "Button");
    EXPECT_EQ(editor->undoManager->GetCurrentIndex(), before - 1);
}

// The sample's button saved as Button.snip is a linked copy: renamed in the
// Inspector, it would be rebuilt with its old name when the scene opens
// again. The rename breaks its link in the rename's own step, and once the
// field lets go an alert names the copy and the snippet; Ctrl+Z takes back
// both.
TEST_F(InspectorWindow, RenamingALinkedCopyBreaksItsLinkAndSaysSo) {
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    const Handle<GameObject> button = MainScenesButton();
    ASSERT_TRUE(button.IsValid());
    const uint64_t id = uint64_t(button.GetId());
    ASSERT_TRUE(Object_save_to_snippet(id, ""));
    ASSERT_STREQ(Object_get_snippet_name(id), "Button.snip");
    editor->selectionManager->Select(button);
    Frames(2);
    const int32_t before = editor->undoManager->GetCheckpointCount();

    Click(Probed("##_Name"));
    Chord(SDL_SCANCODE_A, false);
    Type("Start");
    const ModalDialog* alert = EditorUI::Get().GetModalDialog();
    ASSERT_NE(alert, nullptr);
    EXPECT_FALSE(alert->open) << "no alert while the name is being typed";
    Key(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(FramesUntil([&] { return alert->open && UiProbe::Find("Alert/OK") != nullptr; })) << "told once typed";
    Shot("6-linked-copy-renamed");
    EXPECT_EQ(alert->GetMessage(), "\xE2\x80\x9CStart\xE2\x80\x9D no longer follows the snippet \xE2\x80\x9C"
                                   "Button.snip\xE2\x80\x9D.");
    EXPECT_NE(DrawnTextWithin("Alert").find("Button.snip"), std::string::npos) << DrawnTextWithin("Alert");
    EXPECT_STREQ(button->GetName()->CStr(), "Start");
    EXPECT_EQ(Object_get_snippet_name(id), nullptr) << "the copy no longer follows the snippet";
    EXPECT_EQ(editor->undoManager->GetCheckpointCount(), before + 1) << "one step for the name and the link";
    Click(Probed("Alert/OK"));
    Frames(2);
    EXPECT_FALSE(alert->open);

    Chord(SDL_SCANCODE_Z, false);
    Shot("7-rename-undone");
    EXPECT_STREQ(button->GetName()->CStr(), "Button");
    EXPECT_STREQ(Object_get_snippet_name(id), "Button.snip") << "undo gives the link back with the name";
    EXPECT_FALSE(alert->open) << "undo tells nothing";
}

} // namespace
} // namespace PL

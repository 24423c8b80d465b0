// The Inspector in the real window: "Button" of the sample's Main.pls,
// clicked on the stage, shows its name and its image and Clickable sections;
// a click on "Nine Slice" is one undo step that Ctrl+Z takes back.
#include "EditorWindow.h"

#include "editor/core/Commands.h"
#include "engine/core/FourCC.h"
#include "engine/scene/UndoManager.h"
#include "support/DrawnText.h"

namespace PL {
namespace {

using namespace window_test;

class InspectorWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "InspectorWindow"; }
};

TEST_F(InspectorWindow, SelectedButtonNineSliceAndUndo) {
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    ASSERT_TRUE(editor.IsValid());
    ASSERT_TRUE(Load_scene("Main.pls"));
    Frames(2);
    std::vector<Handle<GameObject>> buttons = Named(editor, "Button");
    ASSERT_EQ(buttons.size(), 1u);
    const Handle<GameObject> button = buttons[0];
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

} // namespace
} // namespace PL

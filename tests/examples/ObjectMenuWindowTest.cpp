// The Edit and Object menus in the real window: the sample's button, clicked
// on the stage, flipped with Edit > Flip Horizontal shows mirrored and marks
// the title unsaved; Object > Add Path shows the path's two point handles to
// the button's right, and one Ctrl+Z takes the path and both points away.
#include "EditorWindow.h"

#include "editor/core/Commands.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/PathComponent.h"
#include "engine/scene/UndoManager.h"

namespace PL {
namespace {

using namespace window_test;

class ObjectMenuWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "ObjectMenuWindow"; }
    // A world point in window pixels.
    ImVec2 ToWindow(const Handle<AppRoot>& editor, Vec2 world) const {
        const Vec2 screen = editor->cameraManager->WorldToScreen(world);
        float sx = 1, sy = 1, ox = 0, oy = 0;
        Engine_getViewport(&sx, &sy, &ox, &oy);
        const ImRect stage = Stage();
        return ImVec2(std::floor(stage.Min.x + ox + screen.x * sx), std::floor(stage.Max.y - (oy + screen.y * sy)));
    }
    // Whether a pixel within `radius` of p differs clearly from the earlier shot.
    bool ChangedNear(const std::vector<uint8_t>& before, ImVec2 p, int radius) const {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                const size_t i = (size_t(int(p.y) + dy) * width + size_t(int(p.x) + dx)) * 4;
                int diff = 0;
                for (int c = 0; c < 3; ++c)
                    diff += std::abs(int(before[i + size_t(c)]) - int(pixels[i + size_t(c)]));
                if (diff > 90) return true;
            }
        return false;
    }
    bool Unsaved() const { return client.MakeTitle().rfind("* ", 0) == 0; }
};

TEST_F(ObjectMenuWindow, FlipHorizontalThenAddPathUndoAndRedo) {
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    ASSERT_TRUE(editor.IsValid());
    // A project opens with no scene: the sample's, as the Project pane's
    // double click opens it.
    EditorUI::Get().MenuOpenScene((project + "/Main.pls").c_str());
    Frames(2);
    const std::vector<Handle<GameObject>> buttons = Named(editor, "Button");
    ASSERT_EQ(buttons.size(), 1u);
    const Handle<GameObject> button = buttons[0];
    Handle<RenderImageComponent> image = button->GetComponent<RenderImageComponent>();
    ASSERT_TRUE(image.IsValid() && image->image.IsValid() && image->image->GetPixels());

    // The sample's picture is the same both ways round: its left quarter is
    // painted blue, so a mirrored button shows the blue on its right.
    {
        ImageAsset& picture = *image->image;
        const int32_t w = picture.GetWidth(), h = picture.GetHeight(), n = picture.GetChannels();
        ASSERT_GE(n, 3);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w / 4; ++x) {
                uint8_t* p = picture.GetPixels() + (size_t(y) * size_t(w) + size_t(x)) * size_t(n);
                p[0] = 0;
                p[1] = 0;
                p[2] = 255;
            }
        picture.SetNeedsUpload();
    }
    const PointList bounds = button->GetWorldBounds();
    ASSERT_FALSE(bounds.empty());
    float left = bounds[0].x, right = bounds[0].x, bottom = bounds[0].y, top = bounds[0].y;
    for (const Vec2& p : bounds) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        bottom = std::min(bottom, p.y);
        top = std::max(top, p.y);
    }
    const float span = right - left, lower = bottom + (top - bottom) * 0.3f, middleY = (bottom + top) * 0.5f;
    const ImVec2 leftSide = ToWindow(editor, Vec2{left + span * 0.12f, lower});
    const ImVec2 rightSide = ToWindow(editor, Vec2{right - span * 0.12f, lower});
    const Rgb blue{0, 0, 255};

    Frames(2);
    EXPECT_FALSE(Unsaved()) << client.MakeTitle();
    Click(ToWindow(editor, Vec2{(left + right) * 0.5f, middleY}));
    Shot("1-selected");
    ASSERT_TRUE(editor->selectionManager->IsSelected(button));
    EXPECT_TRUE(Near(At(leftSide), blue, 40));
    EXPECT_FALSE(Near(At(rightSide), blue, 40));

    ChooseMenu("Edit", "Flip Horizontal");
    Shot("2-flipped");
    EXPECT_LT(button->GetWorldScale().x, 0.0f);
    EXPECT_TRUE(Near(At(rightSide), blue, 40)) << "mirrored: the blue quarter on the right";
    EXPECT_FALSE(Near(At(leftSide), blue, 40));
    EXPECT_TRUE(Unsaved()) << client.MakeTitle();

    // The second point lands 100 units right of the button's position, past its edge.
    const Vec2 origin = button->GetWorldPosition();
    const ImVec2 secondPoint = ToWindow(editor, Vec2{origin.x + 100.0f, origin.y});
    ASSERT_GT(origin.x + 100.0f, right) << "outside the button";
    const std::vector<uint8_t> withoutPath = pixels;
    const int32_t steps = editor->undoManager->GetCheckpointCount();
    ChooseMenu("Object", "Add Path");
    Shot("3-path-added");
    ASSERT_TRUE(button->GetComponent<PathComponent>().IsValid());
    EXPECT_EQ(button->GetChildren().size(), 2u);
    EXPECT_EQ(editor->undoManager->GetCheckpointCount(), steps + 1);
    EXPECT_STREQ(Edit_get_undo_name(), "Add Path");
    EXPECT_TRUE(ChangedNear(withoutPath, secondPoint, 4)) << "the second point's handle shows";

    Chord(SDL_SCANCODE_Z, false);
    Shot("4-undone");
    EXPECT_FALSE(button->GetComponent<PathComponent>().IsValid());
    EXPECT_TRUE(button->GetChildren().empty()) << "the points go with the path";
    EXPECT_FALSE(ChangedNear(withoutPath, secondPoint, 4)) << "no handle left behind";

    Chord(SDL_SCANCODE_Z, true);
    Shot("5-redone");
    EXPECT_TRUE(button->GetComponent<PathComponent>().IsValid());
    EXPECT_EQ(button->GetChildren().size(), 2u);
    EXPECT_TRUE(ChangedNear(withoutPath, secondPoint, 4)) << "the handle is back";
}

} // namespace
} // namespace PL

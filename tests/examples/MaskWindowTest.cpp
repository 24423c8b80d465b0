// The mask tool in the real window: a white card with a blue disc, added to
// the sample's scene, loses its white to a click after "Remove Background...";
// the mask file lands beside the card, Ctrl+Z brings the white back, and a
// cut card comes back with Ctrl+Z where it was.
#include "EditorWindow.h"

#include <sys/stat.h>

#include "editor/core/Commands.h"
#include "editor/core/StageCommands.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/UndoManager.h"

namespace PL {
namespace {

using namespace window_test;

// The two helpers chain to turn a place on a card into a window pixel: Inside picks a world point
// within the card's bounds and OnStage maps it through the camera and the viewport. Clicks and
// colour checks use the same pixels.
class MaskWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "MaskWindow"; }

    // Window pixels of a world point on the stage.
    ImVec2 OnStage(const Handle<AppRoot>& editor, Vec2 world) const {
        const ImRect stage = Stage();
        const Vec2 screen = editor->cameraManager->WorldToScreen(world);
        float sx = 1, sy = 1, ox = 0, oy = 0;
        Engine_getViewport(&sx, &sy, &ox, &oy);
        // The viewport's scale and offset count from the stage's bottom left, while window y grows
        // downwards, hence the subtraction from Max.y. With Max.y 700, oy 10, sy 2 and screen.y
        // 50, the result is 700 - 110 = 590.
        return ImVec2(stage.Min.x + ox + screen.x * sx, stage.Max.y - (oy + screen.y * sy));
    }
    // u and v are fractions of the card's upright bounding box, from its top left: v is taken off
    // maxY because world y grows upwards. The bounds must hold at least one point, as bounds[0]
    // seeds the minimum and maximum.
    ImVec2 Inside(const Handle<AppRoot>& editor, const Handle<GameObject>& card, float u, float v) const {
        const PointList bounds = card->GetWorldBounds();
        float minX = bounds[0].x, maxX = bounds[0].x, minY = bounds[0].y, maxY = bounds[0].y;
        for (const Vec2& p : bounds) {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
        return OnStage(editor, Vec2{minX + u * (maxX - minX), maxY - v * (maxY - minY)});
    }
};

// 128 x 128: white, a blue disc of radius 40 in the middle.
bool WriteCard(const std::string& path) {
    // Filling with 255 also makes each pixel opaque; the loop below sets only the three colour
    // bytes, so the disc keeps its alpha.
    std::vector<uint8_t> pixels(128 * 128 * 4, 255);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            if ((x - 64) * (x - 64) + (y - 64) * (y - 64) <= 40 * 40) {
                uint8_t* p = &pixels[size_t(y * 128 + x) * 4];
                p[0] = 30, p[1] = 60, p[2] = 220;
            }
    return stbi_write_png(path.c_str(), 128, 128, 4, pixels.data(), 128 * 4) != 0;
}

TEST_F(MaskWindow, RemoveBackgroundClearsTheWhiteAndCutComesBack) {
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    ASSERT_TRUE(editor.IsValid());
    ASSERT_TRUE(Load_scene("Main.pls"));
    WholeColumnForTheInspector();
    ::mkdir((project + "/Art").c_str(), 0755);
    const std::string cardPath = project + "/Art/Card.png";
    ASSERT_TRUE(WriteCard(cardPath));
    const ImRect stage = Stage();
    Scene_add_image(cardPath.c_str(), int32_t(stage.GetWidth() * 0.3f), int32_t(stage.GetHeight() * 0.3f));
    Frames(3);
    ASSERT_EQ(editor->selectionManager->GetCount(), 1) << "the added card is selected";
    Handle<GameObject> card = editor->selectionManager->GetSelected(0);
    Handle<RenderImageComponent> image = card->GetComponent<RenderImageComponent>();
    ASSERT_TRUE(image.IsValid());
    ASSERT_STREQ(image->image->GetName(), "Art/Card.png");
    Shot("1-card-added");
    // 0.18 of 128 is about pixel 23, some 41 from the centre on both axes. 41² + 41² is well over
    // 40², so this point is on white though not at the card's very edge.
    const ImVec2 corner = Inside(editor, card, 0.18f, 0.18f);
    const ImVec2 middle = Inside(editor, card, 0.5f, 0.5f);
    ASSERT_TRUE(Near(At(corner), {255, 255, 255}, 12)) << "the card's white corner shows";
    ASSERT_TRUE(Near(At(middle), {30, 60, 220}, 20)) << "the disc shows";

    // The background behind the card, seen with the card out of the way.
    card->enabled = 0;
    Shot("2-without-card");
    // Sampled while the card is disabled and kept as a value, since later checks compare against
    // it once the card is back.
    const Rgb behind = At(corner);
    card->enabled = 1;
    // Were the stage white here too, the check after masking could pass with nothing cleared.
    ASSERT_FALSE(Near(behind, {255, 255, 255}, 12)) << "the stage behind is not white";

    const UiProbeItem* button = nullptr;
    // The number after ## is part of the label, so the first eight are tried and the first one
    // drawn is taken.
    for (int i = 0; i < 8 && !button; ++i) button = UiProbe::Find("Remove Background...##" + std::to_string(i));
    ASSERT_NE(button, nullptr) << "the Image section's button";
    Click(button->rect.GetCenter());
    EXPECT_EQ(Tool_get_current(), 4) << "the mask tool is chosen";
    Click(corner);
    Shot("3-masked");
    EXPECT_TRUE(Near(At(corner), behind, 12)) << "the stage shows through the cleared white";
    EXPECT_TRUE(Near(At(middle), {30, 60, 220}, 20)) << "the disc stays";
    struct stat st;
    EXPECT_EQ(::stat((project + "/Art/Card_transparentMask.png").c_str(), &st), 0) << "the mask file is written";
    // The component now refers to the mask file's image, so the name is read through it again.
    EXPECT_STREQ(image->image->GetName(), "Art/Card_transparentMask.png");
    EXPECT_STREQ(Edit_get_undo_name(), "Remove Image Color");

    Chord(SDL_SCANCODE_Z, false);
    Shot("4-undone");
    EXPECT_TRUE(Near(At(corner), {255, 255, 255}, 12)) << "the white is back";

    // The mask tool is still current after the undo, so selection is restored before the cut.
    Tool_set_selection();
    Frames(1);
    const Vec2 placed = card->GetWorldPosition();
    Chord(SDL_SCANCODE_X, false);
    Shot("5-cut");
    EXPECT_TRUE(Named(editor, "Card").empty()) << "the card is gone";
    // The colour behind was sampled at the corner, so this relies on the stage looking alike at
    // both points.
    EXPECT_TRUE(Near(At(middle), behind, 12)) << "the stage shows where the disc was";
    Chord(SDL_SCANCODE_Z, false);
    Shot("6-cut-undone");
    ASSERT_EQ(Named(editor, "Card").size(), 1u) << "back in the scene";
    EXPECT_NEAR(card->GetWorldPosition().x, placed.x, 1e-3f);
    EXPECT_NEAR(card->GetWorldPosition().y, placed.y, 1e-3f);
    EXPECT_TRUE(Near(At(middle), {30, 60, 220}, 20)) << "the disc shows again";
}

} // namespace
} // namespace PL

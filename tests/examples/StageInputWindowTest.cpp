// Keys in the real window go to the pane in front: with the Text Database
// Editor's tab over the Stage, Backspace, the digits and a name typed leave
// the scene and its zoom alone, and a playing game hears nothing; with the
// Stage focused again, Backspace deletes the selected object. Ctrl chords of
// the menus work from any pane, and a command chosen from a menu leaves the
// keyboard where it was. A pointer that jumps and presses at once (a touch, a
// tablet) clicks what it lands on, and nothing where it came from. "-" and
// "=" held keep the stage's centre in place whatever the project's origin,
// and the zoom tool zooms one step a click however quick the clicks.
#include "EditorWindow.h"

#include "editor/core/Commands.h"
#include "editor/core/Editor.h"
#include "engine/core/Device.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/Project.h"

namespace PL {
namespace {

using namespace window_test;

class StageInputWindow : public ButtonWindow {
protected:
    const char* StepsFolder() const override { return "StageInputWindow"; }
    bool ButtonInScene() const { return !Named(editor, "Button").empty(); }
};

TEST_F(StageInputWindow, KeysGoToTheStageOnlyWhileItIsTheFocusedPane) {
    ClickButton();
    ASSERT_TRUE(editor->selectionManager->IsSelected(button));
    const float zoom = editor->cameraManager->GetZoom();

    ChooseMenu("Window", "Text Database Editor");
    Frames(3);
    Shot("1-text-database-editor-in-front");
    ASSERT_TRUE(EditorUI::Get().GetPane(EditorUI::kTextDBEditorPane)->focused);
    Key(SDL_SCANCODE_BACKSPACE);
    Key(SDL_SCANCODE_DELETE);
    Key(SDL_SCANCODE_1);
    Key(SDL_SCANCODE_3);
    TypeName("Hero 2");
    Shot("2-keys-typed-elsewhere");
    EXPECT_TRUE(ButtonInScene()) << "deleted from behind another pane";
    EXPECT_TRUE(editor->selectionManager->IsSelected(button));
    EXPECT_EQ(editor->cameraManager->GetZoom(), zoom) << "zoomed from behind another pane";

    // A Ctrl chord of a menu still works there.
    Chord(SDL_SCANCODE_2, false);
    EXPECT_EQ(editor->cameraManager->GetZoom(), 2.0f) << "View > Zoom to 200%";
    Chord(SDL_SCANCODE_0, false);

    // The Stage's tab clicked: its keys are back.
    Click(Probed("Stage"));
    Frames(2);
    ASSERT_TRUE(EditorUI::Get().GetStagePane()->focused);
    Key(SDL_SCANCODE_BACKSPACE);
    Frames(2);
    Shot("3-deleted-on-the-stage");
    EXPECT_FALSE(ButtonInScene());
    Chord(SDL_SCANCODE_Z, false);
    ASSERT_TRUE(ButtonInScene());
}

TEST_F(StageInputWindow, AMenuCommandLeavesTheKeyboardWithTheStage) {
    ClickButton();
    ASSERT_TRUE(editor->selectionManager->IsSelected(button));
    ChooseMenu("View", "Show Grid");
    Frames(2);
    Key(SDL_SCANCODE_BACKSPACE);
    Frames(2);
    Shot("1-deleted-after-a-menu");
    EXPECT_FALSE(ButtonInScene()) << "the menu took the keyboard from the Stage";
}

TEST_F(StageInputWindow, APressThatComesWithAJumpClicksWhereItLands) {
    // Motion and press in one frame, as a touch gives them.
    auto jumpAndClick = [&](ImVec2 p) {
        Push(MoveEvent(p));
        Push(ButtonEvent(true, p));
        Frames(1);
        Push(ButtonEvent(false, p));
        Frames(3);
    };
    const Pane* inspector = EditorUI::Get().GetPane(EditorUI::kInspectorPane);
    const ImVec2 offStage(std::floor(inspector->x + inspector->width * 0.5f), std::floor(inspector->y + inspector->height - 20));
    Move(offStage);
    jumpAndClick(ButtonPoint());
    Shot("1-jumped-onto-the-button");
    EXPECT_TRUE(editor->selectionManager->IsSelected(button)) << "the press landed on the stage";
    jumpAndClick(offStage);
    Shot("2-jumped-off-the-stage");
    EXPECT_TRUE(editor->selectionManager->IsSelected(button)) << "the stage took a press made on the Inspector";
}

TEST_F(StageInputWindow, APlayingGameHearsKeysOnlyWhileTheStageIsInFront) {
    ChooseMenu("Window", "Text Database Editor");
    Frames(2);
    ChooseMenu("Run", "Play");
    Frames(3);
    ASSERT_TRUE(Player_is_running());
    const Handle<AppRoot> play = GetPlayModeAppRoot(false);
    ASSERT_TRUE(play.IsValid());
    ASSERT_TRUE(EditorUI::Get().GetStagePane()->focused) << "Play brings the Stage forward";
    HoldKey(SDL_SCANCODE_A, true);
    Frames(1);
    EXPECT_TRUE(play->inputManager->IsKeyDown(kKeyA));
    HoldKey(SDL_SCANCODE_A, false);
    Frames(1);
    EXPECT_FALSE(play->inputManager->IsKeyDown(kKeyA));

    Click(Probed("Text Database Editor"));
    Frames(2);
    Shot("1-playing-behind-another-pane");
    HoldKey(SDL_SCANCODE_A, true);
    Frames(1);
    EXPECT_FALSE(play->inputManager->IsKeyDown(kKeyA)) << "the game heard a key typed into another pane";
    Click(Probed("Stage"));
    Frames(2);
    EXPECT_TRUE(play->inputManager->IsKeyDown(kKeyA)) << "held when the Stage came to the front";
    HoldKey(SDL_SCANCODE_A, false);
    ChooseMenu("Run", "Stop");
    Frames(2);
}

// The Stage focused by a click on an empty spot of it, "=" then "-" each held
// for eight frames: the world point at the stage's middle pixel stays there,
// with either origin.
TEST_F(StageInputWindow, TheZoomKeysKeepTheStagesCentreWhateverTheOrigin) {
    const ImRect stage = Stage();
    const ImVec2 empty(std::floor(stage.Min.x + 40.0f), std::floor(stage.Max.y - 40.0f));
    for (const int32_t origin : {ScreenSettings::kBottomLeft, ScreenSettings::kCenter}) {
        SCOPED_TRACE(origin == ScreenSettings::kBottomLeft ? "Bottom Left" : "Center");
        editor->project->SetOriginLocation(origin);
        editor->cameraManager->ResetZoom();
        editor->cameraManager->ResetPosition();
        // Away from the camera's home, so the camera's position is not the
        // stage's centre by chance.
        editor->cameraManager->SetPosition(editor->cameraManager->GetPosition() + Vec2{130.0f, -90.0f});
        Click(empty);
        Frames(2);
        ASSERT_TRUE(EditorUI::Get().GetStagePane()->focused);
        const ImVec2 middle(std::floor(Stage().GetCenter().x), std::floor(Stage().GetCenter().y));
        const Vec2 centre = ToWorld(middle);
        for (const SDL_Scancode key : {SDL_SCANCODE_EQUALS, SDL_SCANCODE_MINUS}) {
            SCOPED_TRACE(key == SDL_SCANCODE_EQUALS ? "Equals" : "Minus");
            const float zoom = editor->cameraManager->GetZoom();
            Push(KeyEvent(true, key));
            Frames(8);
            Push(KeyEvent(false, key));
            Frames(2);
            EXPECT_NE(editor->cameraManager->GetZoom(), zoom) << "the key zoomed nothing";
            const Vec2 now = ToWorld(middle);
            const float pixel = 1.0f / editor->cameraManager->GetZoom();
            EXPECT_NEAR(now.x, centre.x, pixel);
            EXPECT_NEAR(now.y, centre.y, pixel);
        }
        Shot(std::string("1-zoomed-about-the-centre-") + (origin == ScreenSettings::kBottomLeft ? "bottom-left" : "center"));
    }
}

// The Tools pane's zoom tool: a double click, however its events reach the
// editor between frames, and two clicks apart zoom two steps, about the
// pointer.
TEST_F(StageInputWindow, TheZoomToolZoomsOneStepAClick) {
    Click(Probed("ToolBox/\xef\x80\x82"));
    Frames(1);
    ASSERT_EQ(editor->editor->tool, Editor::kToolZoom);
    const ImRect stage = Stage();
    const ImVec2 p(std::floor(stage.Min.x + stage.GetWidth() * 0.3f), std::floor(stage.Min.y + stage.GetHeight() * 0.6f));
    const struct {
        const char* what;
        std::function<void()> clicks;
    } rows[] = {
        {"a double click", [&] { DoubleClick(p); }},
        {"a double click between two frames", [&] { ClicksInBatches(p, 2, 0); }},
        {"a double click, a frame for each event", [&] { ClicksInBatches(p, 2, 0b111); }},
        {"two clicks too far apart for a double click", [&] { DoubleClick(p, 1); }},
        {"two clicks held as a hand holds them", [&] { Click(p); Click(p); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        editor->cameraManager->ResetZoom();
        Move(p);
        const Vec2 under = ToWorld(p);
        row.clicks();
        Frames(2);
        EXPECT_FLOAT_EQ(editor->cameraManager->GetZoom(), 1.1f * 1.1f);
        const ImVec2 back = ToWindow(under);
        EXPECT_NEAR(back.x, p.x, 1.0f);
        EXPECT_NEAR(back.y, p.y, 1.0f);
    }
    Shot("1-zoomed-two-steps");
}

} // namespace
} // namespace PL

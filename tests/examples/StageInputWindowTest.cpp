// Keys in the real window go to the pane in front: with the Text Database
// Editor's tab over the Stage, Backspace, the digits and a name typed leave
// the scene and its zoom alone, and a playing game hears nothing; with the
// Stage focused again, Backspace deletes the selected object. Ctrl chords of
// the menus work from any pane, and a command chosen from a menu leaves the
// keyboard where it was. A pointer that jumps and presses at once (a touch, a
// tablet) clicks what it lands on, and nothing where it came from.
#include "EditorWindow.h"

#include "editor/core/Commands.h"
#include "engine/scene/InputManager.h"

namespace PL {
namespace {

using namespace window_test;

class StageInputWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "StageInputWindow"; }
    void SetUp() override {
        EditorWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        editor = GetEditorAppRoot(false);
        ASSERT_TRUE(editor.IsValid());
        button = OpenMainScenesButton();
        ASSERT_TRUE(button.IsValid());
    }
    // The middle of the sample's button in window pixels.
    ImVec2 ButtonPoint() const {
        const Vec2 screen = editor->cameraManager->WorldToScreen(button->GetWorldPosition());
        float sx = 1, sy = 1, ox = 0, oy = 0;
        Engine_getViewport(&sx, &sy, &ox, &oy);
        const ImRect stage = Stage();
        return ImVec2(std::floor(stage.Min.x + ox + screen.x * sx), std::floor(stage.Max.y - (oy + screen.y * sy)));
    }
    // The sample's button clicked on the stage: selected, the Stage focused.
    void ClickButton() {
        Click(ButtonPoint());
        Frames(1);
    }
    bool ButtonInScene() const { return !Named(editor, "Button").empty(); }

    Handle<AppRoot> editor;
    Handle<GameObject> button;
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

} // namespace
} // namespace PL

// Input passing between a game playing and the editor in the real window:
// however Play starts and stops (the menu, Ctrl+P, Ctrl+.), and across Pause,
// Advance, an alert and the window left and come back to, a modifier held
// counts only while it is, so a drag on the stage after Stop moves the object,
// not its pivot; a press held as Play starts or stops stays with the side it
// began on.
#include "EditorWindow.h"

#include "editor/core/Commands.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/UndoManager.h"

namespace PL {
namespace {

using namespace window_test;

class PlayInputWindow : public ButtonWindow {
protected:
    const char* StepsFolder() const override { return "PlayInputWindow"; }
    // A key held or let go as a hand does, with the modifiers it gives.
    void Hold(SDL_Scancode code, bool down, uint16_t mods = 0) {
        Push(KeyEvent(down, code, mods));
        Frames(1);
    }
    // Ctrl held, the key pressed and let go, Ctrl held on (let go by the caller).
    void CtrlDownWith(SDL_Scancode key) {
        Hold(SDL_SCANCODE_LCTRL, true, KMOD_LCTRL);
        Hold(key, true, KMOD_LCTRL);
        Hold(key, false, KMOD_LCTRL);
    }
    // The desktop takes the window's keyboard away, or gives it back.
    void WindowFocus(bool gained) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        e.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(desktop.GetNativeWindow()));
        Push(e);
        ASSERT_TRUE(FramesUntil([&] { return client.IsWindowKey() == gained; }));
        Frames(2);
    }
    // No key the stage tools read counts as held in the editor.
    void ExpectNoModifierHeld(const char* when) {
        for (const uint32_t key : {uint32_t(kKeyControl), uint32_t(kKeyShift), uint32_t(kKeyOption)})
            EXPECT_FALSE(editor->inputManager->IsKeyDown(key)) << GetKeyNames()[key] << " " << when;
        EXPECT_FALSE(editor->inputManager->IsMouseButtonDown(0)) << when;
    }
    // The button dragged slowly from its middle, 100 pixels right and 80
    // down: it moves (its pivot with it), and the step is a drag. Undone after.
    void ExpectADragMovesTheButton() {
        const Vec2 before = button->GetWorldPosition();
        const Vec2 pivot = button->pivotOffset;
        const ImVec2 from = ButtonPoint();
        Drag(from, ImVec2(from.x + 100.0f, from.y + 80.0f));
        const float zoom = editor->cameraManager->GetZoom();
        const Vec2 moved = button->GetWorldPosition() - before;
        EXPECT_NEAR(moved.x, 100.0f / zoom, 2.0f) << "the button did not follow the drag";
        EXPECT_NEAR(moved.y, -80.0f / zoom, 2.0f);
        EXPECT_EQ(button->pivotOffset, pivot) << "the drag moved the pivot";
        EXPECT_STREQ(editor->undoManager->GetUndoName(), "Drag");
        Chord(SDL_SCANCODE_Z, false);
        EXPECT_EQ(button->GetWorldPosition(), before);
    }
};

// However Play starts and stops, and whenever input passes between the game
// and the editor (Pause, Advance, an alert, the window left and come back
// to), a modifier held across it counts as held only while it is: once it
// is let go, a drag on the sample's button moves the button, not its pivot.
TEST_F(PlayInputWindow, NoModifierStaysHeldAcrossPlayStopOrAnythingBetween) {
    ClickButton();
    ASSERT_TRUE(editor->selectionManager->IsSelected(button));
    const ImVec2 onButton = ButtonPoint();
    auto stopWithTheMouse = [&] {
        ChooseMenu("Run", "Stop");
        Frames(2);
    };
    auto alertAnsweredWithCtrlHeld = [&] {
        Hold(SDL_SCANCODE_LCTRL, true, KMOD_LCTRL);
        EditorUI::Get().ShowModal("An alert shown while Ctrl is held.", "OK", nullptr);
        Frames(3);
        Hold(SDL_SCANCODE_LCTRL, false);
        Click(Probed("Alert/OK"));
        Frames(2);
        EXPECT_TRUE(ModalsDrawn().empty());
    };
    auto windowLeftWithCtrlHeld = [&] {
        Hold(SDL_SCANCODE_LCTRL, true, KMOD_LCTRL);
        // Ctrl is let go over another window: this one never hears it.
        WindowFocus(false);
        WindowFocus(true);
    };
    const struct {
        const char* road;
        std::function<void()> play;  // from the editor, a game playing after (none: no game)
        std::function<void()> after; // then back to the editor
    } roads[] = {
        {"Ctrl+P, Run > Stop with the mouse", [&] { Chord(SDL_SCANCODE_P, false); }, stopWithTheMouse},
        {"Ctrl+P, the game's button clicked, Run > Stop with the mouse",
         [&] {
             Chord(SDL_SCANCODE_P, false);
             Click(onButton);
         },
         stopWithTheMouse},
        {"Run > Play with Ctrl held, let go in the game, Run > Stop with the mouse",
         [&] {
             Hold(SDL_SCANCODE_LCTRL, true, KMOD_LCTRL);
             ChooseMenu("Run", "Play");
             Frames(2);
             Hold(SDL_SCANCODE_LCTRL, false);
         },
         stopWithTheMouse},
        {"Ctrl+P held on into the game, then Ctrl+.",
         [&] { CtrlDownWith(SDL_SCANCODE_P); },
         [&] {
             Hold(SDL_SCANCODE_PERIOD, true, KMOD_LCTRL);
             Hold(SDL_SCANCODE_PERIOD, false, KMOD_LCTRL);
             Frames(2);
             EXPECT_FALSE(Player_is_running());
             EXPECT_TRUE(editor->inputManager->IsKeyDown(kKeyControl)) << "Ctrl is still held";
             Hold(SDL_SCANCODE_LCTRL, false);
         }},
        {"Ctrl+Shift+P (Pause) and Ctrl+] (Advance), Run > Stop with the mouse",
         [&] {
             Chord(SDL_SCANCODE_P, false);
             Chord(SDL_SCANCODE_P, true);
             Chord(SDL_SCANCODE_RIGHTBRACKET, false);
             EXPECT_TRUE(Player_is_paused());
             const Handle<AppRoot> play = GetPlayModeAppRoot(false);
             ASSERT_TRUE(play.IsValid());
             EXPECT_FALSE(play->inputManager->IsKeyDown(kKeyControl)) << "the paused game";
             EXPECT_FALSE(play->inputManager->IsKeyDown(kKeyShift)) << "the paused game";
         },
         stopWithTheMouse},
        {"an alert over the game, Ctrl held across it",
         [&] {
             Chord(SDL_SCANCODE_P, false);
             alertAnsweredWithCtrlHeld();
         },
         stopWithTheMouse},
        {"an alert over the editor, Ctrl held across it", nullptr, alertAnsweredWithCtrlHeld},
        {"the window left with Ctrl+P held, and come back to, Run > Stop with the mouse",
         [&] {
             CtrlDownWith(SDL_SCANCODE_P);
             WindowFocus(false);
             WindowFocus(true);
         },
         stopWithTheMouse},
        {"the window left with Ctrl held in the editor, and come back to", nullptr, windowLeftWithCtrlHeld},
    };
    int step = 0;
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        ++step;
        if (r.play) {
            r.play();
            Frames(2);
            ASSERT_TRUE(Player_is_running());
        }
        r.after();
        Frames(2);
        ASSERT_FALSE(Player_is_running());
        Shot(std::to_string(step) + "-back-in-the-editor");
        ExpectNoModifierHeld("back in the editor");
        ExpectADragMovesTheButton();
    }
}

// A press held while input passes to the other side stays with the side it
// began on: a drag begun on the stage ends as one step when Play starts, and
// a press begun in the game moves nothing in the editor after Stop.
TEST_F(PlayInputWindow, APressHeldAcrossPlaysStartOrStopMovesNothingOnTheOtherSide) {
    ClickButton();
    const Vec2 start = button->GetWorldPosition();
    const ImVec2 from = ButtonPoint();
    Move(from);
    Button(true, from);
    for (int i = 1; i <= 4; ++i) Move(ImVec2(from.x + 10.0f * float(i), from.y));
    const Vec2 draggedTo = button->GetWorldPosition();
    ASSERT_GT(draggedTo.x, start.x) << "the drag began";
    Chord(SDL_SCANCODE_P, false);
    Frames(2);
    ASSERT_TRUE(Player_is_running());
    for (int i = 1; i <= 4; ++i) Move(ImVec2(from.x + 40.0f + 20.0f * float(i), from.y + 10.0f * float(i)));
    Button(false, ImVec2(from.x + 120.0f, from.y + 40.0f));
    ChooseMenu("Run", "Stop");
    Frames(2);
    ASSERT_FALSE(Player_is_running());
    Shot("1-a-drag-cut-by-play");
    EXPECT_EQ(button->GetWorldPosition(), draggedTo) << "the game's moves reached the editor";
    EXPECT_STREQ(editor->undoManager->GetUndoName(), "Drag") << "the drag up to Play is a step";
    Chord(SDL_SCANCODE_Z, false);
    EXPECT_EQ(button->GetWorldPosition(), start);

    // Pressed in the game, still held after Ctrl+.
    ClickButton();
    const char* undoName = editor->undoManager->GetUndoName();
    const std::string undo = undoName ? undoName : "";
    Chord(SDL_SCANCODE_P, false);
    Frames(2);
    ASSERT_TRUE(Player_is_running());
    Move(from);
    Button(true, from);
    Chord(SDL_SCANCODE_PERIOD, false);
    Frames(2);
    ASSERT_FALSE(Player_is_running());
    for (int i = 1; i <= 4; ++i) Move(ImVec2(from.x + 20.0f * float(i), from.y + 15.0f * float(i)));
    Button(false, ImVec2(from.x + 80.0f, from.y + 60.0f));
    Frames(2);
    Shot("2-a-press-from-the-game");
    EXPECT_EQ(button->GetWorldPosition(), start) << "a press made in the game dragged the button";
    undoName = editor->undoManager->GetUndoName();
    EXPECT_EQ(undoName ? undoName : "", undo) << "a step from a press made in the game";
    EXPECT_TRUE(editor->selectionManager->IsSelected(button));
    ExpectNoModifierHeld("after the press from the game");
}

} // namespace
} // namespace PL

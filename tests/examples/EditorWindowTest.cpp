// The editor in a real window: a picture dragged from the Project pane onto
// the stage becomes an object under the pointer, goes with Ctrl+Z and comes
// back with Ctrl+Shift+Z, and Run > Play and Run > Stop show the game and the
// edited scene again.
#include "EditorWindow.h"
#include "engine/scene/FlipbookComponent.h"
#include "support/ComponentFixtures.h"
#include "editor/ui/ModalDialog.h"
#include "engine/scene/Project.h"

namespace PL {
namespace {

using namespace window_test;

TEST_F(EditorWindow, DropUndoRedoPlayAndStop) {
    MainMenu_Linux& menu = MainMenu_Linux::Shared();
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    ASSERT_TRUE(editor.IsValid());
    Shot("1-opened");
    // The picture's own colour at its middle, which lands under the pointer.
    const PictureFile picture = ReadPictureFile(PL_SOURCE_DIR "/examples/button.png");
    ASSERT_FALSE(picture.rgba.empty());
    const uint8_t* middle = picture.At(picture.width / 2, picture.height / 2);
    const Rgb pictureColour{middle[0], middle[1], middle[2]};

    // Drag: press on the row, past the drag threshold in steps, then over a
    // point in the stage's upper-left quarter, and let go there.
    const ImRect stage = Stage();
    ASSERT_GT(stage.GetWidth(), 200.0f);
    const ImVec2 to(std::floor(stage.Min.x + stage.GetWidth() * 0.25f), std::floor(stage.Min.y + stage.GetHeight() * 0.3f));
    DragFromProject("button.png", to);
    Shot("2-dropped");

    std::vector<Handle<GameObject>> buttons = Named(editor, "button");
    ASSERT_EQ(buttons.size(), 1u);
    const Handle<GameObject> button = buttons[0];
    EXPECT_TRUE(button->GetComponent<RenderImageComponent>().IsValid());
    EXPECT_TRUE(button->GetComponent<RenderBoundsComponent>().IsValid());
    EXPECT_TRUE(editor->selectionManager->IsSelected(button));
    // The stage point: pixels from the stage's bottom-left corner, through
    // the stage's viewport, truncated.
    float sx = 1, sy = 1, ox = 0, oy = 0;
    Engine_getViewport(&sx, &sy, &ox, &oy);
    const Vec2 stagePoint(std::trunc((to.x - stage.Min.x - ox) / sx), std::trunc((stage.Max.y - to.y - oy) / sy));
    const Vec2 expected = editor->cameraManager->ScreenToWorld(stagePoint);
    EXPECT_NEAR(button->GetWorldPosition().x, expected.x, 1.0f);
    EXPECT_NEAR(button->GetWorldPosition().y, expected.y, 1.0f);
    EXPECT_EQ(menu.TitleOf(*menu.Find("Edit", "Undo")), "Undo Add Image");
    EXPECT_TRUE(Near(At(to), pictureColour, 2)) << "the picture is under the pointer";

    const Rgb grey{0x96, 0x96, 0x96};
    Chord(SDL_SCANCODE_Z, false);
    Shot("3-undone");
    EXPECT_TRUE(Named(editor, "button").empty());
    EXPECT_TRUE(Near(At(to), grey, 2));
    EXPECT_EQ(menu.TitleOf(*menu.Find("Edit", "Redo")), "Redo Add Image");
    Chord(SDL_SCANCODE_Z, true);
    Shot("4-redone");
    ASSERT_EQ(Named(editor, "button").size(), 1u);
    EXPECT_TRUE(Near(At(to), pictureColour, 2));

    // Run > Play: the game on black, the picture where the play camera puts it.
    ChooseMenu("Run", "Play");
    Shot("5-playing");
    ASSERT_TRUE(Player_is_running());
    EXPECT_FALSE(menu.IsEnabled(*menu.Find("Run", "Play")));
    EXPECT_TRUE(menu.IsEnabled(*menu.Find("Run", "Stop")));
    Handle<AppRoot> play = GetPlayModeAppRoot(false);
    std::vector<Handle<GameObject>> played = Named(play, "button");
    ASSERT_EQ(played.size(), 1u);
    const Vec2 screen = play->cameraManager->WorldToScreen(played[0]->GetWorldPosition());
    Engine_getViewport(&sx, &sy, &ox, &oy);
    const ImVec2 shown(stage.Min.x + ox + screen.x * sx, stage.Max.y - (oy + screen.y * sy));
    EXPECT_TRUE(Near(At(shown), pictureColour, 2)) << "at " << shown.x << "," << shown.y;
    EXPECT_TRUE(Near(At(ImVec2(stage.Min.x + 2, stage.Max.y - 3)), Rgb{0, 0, 0}, 2)) << "the stage is black";

    // Run > Stop: one frame later the edited scene is back, unchanged.
    ChooseMenu("Run", "Stop");
    Shot("6-stopped");
    EXPECT_FALSE(Player_is_running());
    ASSERT_EQ(Named(editor, "button").size(), 1u);
    EXPECT_TRUE(Near(At(to), pictureColour, 2));
    EXPECT_TRUE(Near(At(ImVec2(stage.Max.x - 5, stage.Max.y - 5)), grey, 2));
    EXPECT_EQ(menu.TitleOf(*menu.Find("Edit", "Undo")), "Undo Add Image");
    EXPECT_EQ(ReadAll(project + "/Sample.plp"), projectFile) << "the project file is untouched";
}

// File > Export on a project without a first scene says so in the editor,
// with the way to set one, and asks for no package path.
TEST_F(EditorWindow, ExportWithoutAFirstSceneShowsAnAlert) {
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    ASSERT_TRUE(editor.IsValid());
    editor->project->SetFirstScene("");
    ChooseMenu("File", "Export...");
    Frames(2);
    Shot("export-no-first-scene");
    ModalDialog* alert = EditorUI::Get().GetModalDialog();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->open);
    EXPECT_EQ(alert->GetMessage(), "The project has no first scene.");
    EXPECT_NE(alert->GetDetail().find("Project Settings"), std::string::npos);
    ASSERT_NE(UiProbe::Find("Alert/OK"), nullptr) << "the alert is on the screen";
    Click(Probed("Alert/OK"));
    Frames(2);
    EXPECT_FALSE(alert->open);
}

// A question naming a path of 3,000 bytes, in the window made small (640 x
// 400, then 320 x 100, smaller than the question's least size), lies inside
// the window with its buttons, its words scroll under the wheel, and Return,
// Escape and a click on either button answer it: it grew as tall as its
// words, its buttons below the window, and nothing answered it.
TEST_F(EditorWindow, AQuestionLongerThanTheWindowIsAnsweredByKeyAndClick) {
    SDL_Window* window = static_cast<SDL_Window*>(desktop.GetNativeWindow());
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    std::string path = project;
    for (int i = 1; path.size() < 3000; ++i) path += "/Scenes of chapter " + std::to_string(i);
    path += "/Main.pls";
    const ModalDialog* alert = EditorUI::Get().GetModalDialog();
    const struct {
        int width, height;
        const char* press; // a key, or the button clicked
        int32_t answer;
        const char* shot;
    } steps[] = {{640, 400, "Return", 0, "640x400-Return"},
                 {640, 400, "Alert/Cancel", 1, "640x400-Cancel"},
                 {320, 100, "Escape", 1, "320x100-Escape"},
                 {320, 100, "Alert/Replace", 0, "320x100-Replace"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.shot);
        SDL_SetWindowSize(window, step.width, step.height);
        ASSERT_TRUE(FramesUntil([&] {
            const ImVec2 display = ImGui::GetIO().DisplaySize;
            return int(display.x) == step.width && int(display.y) == step.height;
        }));
        std::vector<int32_t> answers;
        EditorUI::Get().ShowModal(("Unable to save the scene " + Quoted(path) + ".").c_str(), "Replace",
                                  [&](int32_t i) { answers.push_back(i); });
        EditorUI::Get().SetModalDetail(("The folder " + Quoted(path) + " is gone.").c_str());
        EditorUI::Get().AddModalButton("Cancel");
        ASSERT_TRUE(FramesUntil([] { return ModalsDrawn() == std::vector<std::string>{"Alert"}; }));
        Frames(2);
        const ImGuiWindow* popup = ImGui::FindWindowByName("Alert");
        ASSERT_NE(popup, nullptr);
        const ImRect screen(ImVec2(0, 0), ImGui::GetIO().DisplaySize);
        EXPECT_TRUE(screen.Contains(popup->Rect())) << popup->Pos.y << " to " << popup->Pos.y + popup->Size.y;
        for (const char* button : {"Alert/Replace", "Alert/Cancel"}) {
            const UiProbeItem* item = UiProbe::Find(button);
            ASSERT_NE(item, nullptr) << button;
            EXPECT_TRUE(screen.Contains(item->rect)) << button << " at " << item->rect.Min.y;
        }
        // The wheel over the words scrolls them.
        ASSERT_FALSE(popup->DC.ChildWindows.empty());
        const ImGuiWindow* words = popup->DC.ChildWindows[0];
        EXPECT_EQ(words->Scroll.y, 0.0f);
        Move(ImVec2(popup->Pos.x + 20.0f, popup->Pos.y + 12.0f));
        for (int i = 0; i < 3; ++i) {
            SDL_Event e{};
            e.type = SDL_MOUSEWHEEL;
            e.wheel.y = -1;
            Push(e);
            Frames(2);
        }
        EXPECT_GT(words->Scroll.y, 0.0f) << "the words scroll";
        Shot(std::string("long-question-") + step.shot);
        if (std::string(step.press) == "Return") Key(SDL_SCANCODE_RETURN);
        else if (std::string(step.press) == "Escape") Key(SDL_SCANCODE_ESCAPE);
        else Click(Probed(step.press));
        EXPECT_TRUE(FramesUntil([&] { return !alert->open; }));
        EXPECT_EQ(answers, std::vector<int32_t>{step.answer});
    }
    SDL_SetWindowSize(window, width, height);
    Frames(2);
}

// A press, release, press and release on a scene's row in the Project pane
// while the frames come a quarter of a second apart, as on a slow machine,
// however they fall between the frames: counted by the desktop as two clicks
// they open nothing; as a double click, the scene.
TEST_F(EditorWindow, AProjectRowTakesTheDesktopsDoubleClickWhateverTheFrameTime) {
    ASSERT_NE(client.GetSceneFile(), project + "/Main.pls") << "no scene is open yet";
    for (const uint8_t second : {uint8_t(1), uint8_t(2)}) {
        for (unsigned cuts = 0; cuts < 8; ++cuts) {
            SCOPED_TRACE(Batches(second, cuts));
            const std::string before = client.GetSceneFile();
            const ImVec2 row = Probed("Project/Main.pls");
            SpaceFrames(0.25);
            ClicksInBatches(row, second, cuts);
            SpaceFrames(0.0);
            EXPECT_EQ(client.GetSceneFile(), second == 2 ? project + "/Main.pls" : before);
            if (second == 2 && cuts == 5) Shot("double-clicked-scene");
            // Back to no scene for the next case.
            ASSERT_TRUE(client.NewSceneCommand());
            Frames(2);
            ASSERT_NE(client.GetSceneFile(), project + "/Main.pls");
        }
    }
}

// A selected flipbook at half a picture a second, with nothing else
// happening, by the real clock: the resting editor draws about a frame for
// each picture due, not ten a second.
TEST_F(EditorWindow, ASlowFlipbookPreviewDrawsAFrameForEachPictureDue) {
    Handle<AppRoot> root = GetEditorAppRoot(false);
    Scene_new();
    Frames(2);
    Handle<GameObject> object = NewObject<GameObject>(root->GetPool());
    root->sceneManager->GetCurrentScene()->AddObject(object);
    object->AddComponent<RenderImageComponent>();
    Handle<FlipbookComponent> flipbook = test::ReadComponentFixture<FlipbookComponent>("flip.bin", root->GetPool());
    ASSERT_EQ(flipbook->GetFrameCount(), 2);
    flipbook->framesPerSecond = 0.5f;
    object->AppendComponent(Handle<GameComponent>(flipbook));
    root->selectionManager->Select(object);
    Move(ImVec2(5, 5));
    const uint64_t start = client.GetFramesDrawn();
    int32_t changes = 0, shown = flipbook->currentFrame;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (std::chrono::steady_clock::now() < end) {
        ASSERT_TRUE(client.Step());
        changes += flipbook->currentFrame != shown;
        shown = flipbook->currentFrame;
    }
    const uint64_t frames = client.GetFramesDrawn() - start;
    EXPECT_GE(changes, 1);
    EXPECT_LE(changes, 2);
    EXPECT_LE(frames, uint64_t(changes + EditorClient_Linux::kSettleFrames + 3)) << "not ten frames a second";
    root->selectionManager->Clear();
    root->sceneManager->GetCurrentScene()->RemoveObject(object);
}

} // namespace
} // namespace PL

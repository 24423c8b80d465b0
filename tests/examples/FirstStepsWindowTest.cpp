// A newcomer's first steps in the real window: a number field's variable
// arrow answers where it is drawn, opening the action editor from the
// Inspector leaves the scene saved, Play and an opened scene bring the Stage
// to the front, and the text popup shows what is typed at once, inside the
// window, and text ended with a click shows in its field at once.
#include "EditorWindow.h"

#include "editor/core/Commands.h"
#include "engine/scene/TagComponent.h"
#include "engine/scene/UndoManager.h"

namespace PL {
namespace {

using namespace window_test;

class FirstStepsWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "FirstStepsWindow"; }
    void SetUp() override {
        EditorWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        editor = GetEditorAppRoot(false);
        ASSERT_TRUE(editor.IsValid());
    }
    // The sample's scene opened, its button selected, the Inspector in view.
    Handle<GameObject> SelectSampleButton() {
        EditorUI::Get().MenuOpenScene((project + "/Main.pls").c_str());
        WholeColumnForTheInspector();
        const std::vector<Handle<GameObject>> buttons = Named(editor, "Button");
        EXPECT_EQ(buttons.size(), 1u);
        if (buttons.empty()) return {};
        editor->selectionManager->Select(buttons[0]);
        Frames(3);
        return buttons[0];
    }
    static const UiProbeItem* ProbedPrefix(const std::string& prefix) {
        for (const UiProbeItem* item : UiProbe::Items())
            if (item->label.rfind(prefix, 0) == 0) return item;
        return nullptr;
    }
    // The tab in front of the Stage's strip.
    static std::string FrontTab() {
        const dock::Node* leaf = EditorUI::Get().Dock().Layout().LeafOf("Stage");
        if (!leaf || leaf->active < 0 || size_t(leaf->active) >= leaf->tabs.size()) return {};
        return leaf->tabs[size_t(leaf->active)];
    }
    // The editor's own loop, which rests when nothing asks for a frame. A
    // rest lasts until something wakes it; here it also ends after
    // kIdleWait, so time passes at rest without any input.
    void Steps(int n) {
        client.SetLongestRest(EditorClient_Linux::kIdleWait);
        for (int i = 0; i < n; ++i)
            client.Step();
        client.SetLongestRest(PlatformLayer::kNoTimeLimit);
    }
    // The same loop until it rests, for as long as a busy machine may need;
    // whether it rests.
    bool StepsUntilRest() {
        client.SetLongestRest(EditorClient_Linux::kIdleWait);
        const auto end = std::chrono::steady_clock::now() + test::kPatience;
        do {
            client.Step();
        } while (client.NeedsFrame() && std::chrono::steady_clock::now() < end);
        client.SetLongestRest(PlatformLayer::kNoTimeLimit);
        return !client.NeedsFrame();
    }
    bool ReadScreen(std::vector<uint8_t>& into) {
        uint32_t w = 0, h = 0;
        return gpu::test::readBackBuffer(into, w, h) && w == width && h == height;
    }
    // How many pixels inside the rectangle differ between two screens.
    size_t Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const ImRect& r) const {
        size_t n = 0;
        for (int y = int(r.Min.y); y < int(r.Max.y); ++y)
            for (int x = int(r.Min.x); x < int(r.Max.x); ++x) {
                const size_t i = (size_t(y) * width + size_t(x)) * 4;
                if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++n;
            }
        return n;
    }

    void EndTextEditAtRest(ImVec2 at, ImVec2 away, const ImRect& field, const char* typed);

    Handle<AppRoot> editor;
};

TEST_F(FirstStepsWindow, TheVariableArrowOpensItsListWhereItIsDrawn) {
    ASSERT_TRUE(SelectSampleButton().IsValid());
    // The sample's scene has the variable "Clicks": number fields offer it.
    const UiProbeItem* arrow = nullptr;
    for (const UiProbeItem* item : UiProbe::Items())
        if (item->kind == "combo" && item->label.size() > 8 &&
            item->label.compare(item->label.size() - 8, 8, "_0_combo") == 0)
            arrow = item;
    ASSERT_NE(arrow, nullptr) << "a number field's variable arrow";
    const ImRect drawn = arrow->rect;
    EXPECT_LE(drawn.GetWidth(), ImGui::GetFrameHeight() + 1.0f) << "the chevron's square alone";
    Click(drawn.GetCenter());
    Frames(2);
    Shot("1-variable-list");
    EXPECT_GT(GImGui->OpenPopupStack.Size, 0) << "the click on the drawn chevron opens the list";
    Key(SDL_SCANCODE_ESCAPE);
    Frames(2);
}

TEST_F(FirstStepsWindow, OpeningTheActionEditorChangesNothing) {
    ASSERT_TRUE(SelectSampleButton().IsValid());
    Project_mark_saved();
    Frames(2);
    const int32_t steps = editor->undoManager->GetCheckpointCount();
    const std::string undoName = Edit_get_undo_name() ? Edit_get_undo_name() : "";
    const UiProbeItem* edit = ProbedPrefix("Edit...##");
    ASSERT_NE(edit, nullptr) << "the Clickable's action list";
    Click(edit->rect.GetCenter());
    Frames(3);
    Shot("1-action-editor");
    std::vector<Pane*> panes;
    EditorUI::Get().FindPanes(MakePaneCode("ACTN"), panes);
    EXPECT_EQ(panes.size(), 1u);
    EXPECT_FALSE(Project_is_dirty()) << "the scene is still saved";
    EXPECT_EQ(editor->undoManager->GetCheckpointCount(), steps) << "no undo step";
    EXPECT_EQ(std::string(Edit_get_undo_name() ? Edit_get_undo_name() : ""), undoName);
}

TEST_F(FirstStepsWindow, PlayAndAnOpenedSceneBringTheStageForward) {
    // Another pane's tab in front of the Stage.
    ChooseMenu("Window", "Snapshots");
    Frames(3);
    ASSERT_EQ(FrontTab(), "Snapshots") << "opened beside the Stage, in front";
    ChooseMenu("Run", "Play");
    Frames(3);
    Shot("1-playing");
    ASSERT_TRUE(Player_is_running());
    EXPECT_EQ(FrontTab(), "Stage");
    ChooseMenu("Run", "Stop");
    Frames(3);
    ASSERT_FALSE(Player_is_running());

    EditorUI::Get().Dock().FocusWindow("Snapshots");
    Frames(2);
    ASSERT_EQ(FrontTab(), "Snapshots");
    // As the Project pane's double click on a scene does.
    EditorUI::Get().MenuOpenScene((project + "/Main.pls").c_str());
    Frames(3);
    Shot("2-scene-opened");
    EXPECT_EQ(FrontTab(), "Stage");
}

TEST_F(FirstStepsWindow, TheTextPopupShowsTypingAtOnceInsideTheWindow) {
    const Handle<GameObject> button = SelectSampleButton();
    ASSERT_TRUE(button.IsValid());
    button->AddComponent<TagComponent>();
    Frames(3);
    // The Inspector sits at the window's right edge: so does the field.
    const UiProbeItem* label = UiProbe::Find("label:Tag Name");
    ASSERT_NE(label, nullptr);
    Click(ImVec2(label->rect.Max.x + 40.0f, label->rect.GetCenter().y));
    Frames(3);
    ImGuiWindow* popup = ImGui::FindWindowByName("Edit Text##TextEdit");
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->Active);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    EXPECT_GE(popup->Pos.x, 0.0f);
    EXPECT_LE(popup->Pos.x + popup->Size.x, display.x) << "inside the window's right edge";
    EXPECT_LE(popup->Pos.y + popup->Size.y, display.y);
    const ImRect area(popup->Pos, ImVec2(popup->Pos.x + popup->Size.x, popup->Pos.y + popup->Size.y));
    Shot("1-popup");

    // The editor's own loop from here: typing shows without any other input.
    Steps(10);
    std::vector<uint8_t> before, after;
    ASSERT_TRUE(ReadScreen(before));
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, "WWWW", sizeof e.text.text);
    Push(e);
    Steps(10);
    ASSERT_TRUE(ReadScreen(after));
    EXPECT_GT(Differing(before, after, area), 20u) << "the typed text is on the screen";
    Shot("2-typed");
}

// The sample's button sits in the middle of the stage, where an alert, a
// question and Project Settings all opened, so each hid it whole. The stage
// shows it under each of them (dimmed behind the modal two) when the
// editor's own loop has come to rest.
TEST_F(FirstStepsWindow, TheStageShowsTheSceneUnderAnAlertAQuestionAndProjectSettings) {
    const Handle<GameObject> button = SelectSampleButton();
    ASSERT_TRUE(button.IsValid());
    EditorUI::Get().GetPane(EditorUI::kToolsPane)->open = true;
    const ImRect stage = Stage();
    // Dragged a little down, still in the middle: a change, so Export asks first.
    const ImVec2 middle = ToWindow(button->GetWorldPosition());
    Drag(middle, ImVec2(middle.x, middle.y + 12.0f));
    ASSERT_TRUE(StepsUntilRest());
    Shot("5-button-moved");
    ASSERT_TRUE(Project_is_dirty());
    const ImVec2 face = ToWindow(button->GetWorldPosition() + Vec2{0.0f, 20.0f});
    ASSERT_TRUE(stage.Contains(face));
    const Rgb shown = At(face), ground = At(ImVec2(stage.Min.x + 10.0f, stage.Max.y - 10.0f));
    ASSERT_GT(shown.r - shown.b, 120) << "the button's yellow";
    ASSERT_LT(std::abs(ground.r - ground.b), 8) << "the stage's grey";

    const struct {
        const char* name;
        bool modal;
        std::function<void()> raise;
        const char* answer; // the button pressed after, or null to close the window
    } rows[] = {
        {"6-project-settings", false, [&] { ChooseMenu("Window", "Project Settings"); }, nullptr},
        {"7-refused-drop", true, [&] { DragFromProject("Sample.plp", stage.GetCenter()); }, "Alert/OK"},
        {"8-save-question", true, [&] { Chord(SDL_SCANCODE_E, false); }, "sheet:Cancel"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.raise();
        ASSERT_TRUE(StepsUntilRest());
        ASSERT_EQ(client.IsAsking(), row.modal);
        if (!row.modal) {
            ASSERT_TRUE(EditorUI::Get().GetPane(EditorUI::kProjectSettingsPane)->open);
        }
        // The screen as the resting editor left it.
        ASSERT_TRUE(ReadScreen(pixels));
        const Rgb under = At(face), bare = At(ImVec2(stage.Min.x + 10.0f, stage.Max.y - 10.0f));
        Shot(row.name);
        if (row.modal) {
            EXPECT_GT(under.r - under.b, 60) << "the button, dimmed";
            EXPECT_LT(under.r, shown.r) << "dimmed";
            EXPECT_LT(std::abs(bare.r - bare.b), 8);
            EXPECT_LT(bare.r, ground.r);
        } else {
            EXPECT_TRUE(Near(under, shown, 2)) << "the button as it was";
            EXPECT_TRUE(Near(bare, ground, 2));
        }
        if (row.answer) {
            PressWhenShown(row.answer);
        } else {
            EditorUI::Get().GetPane(EditorUI::kProjectSettingsPane)->open = false;
        }
        ASSERT_TRUE(StepsUntilRest());
        ASSERT_FALSE(client.IsAsking());
    }
}

// Text typed into the popup of the field at `at`, then a quick click (down
// and up in one batch) on `away` and the editor's own loop until it rests.
// Whatever shows in `field` then must not change when a later move wakes the
// loop: the rest held nothing back.
void FirstStepsWindow::EndTextEditAtRest(ImVec2 at, ImVec2 away, const ImRect& field, const char* typed) {
    Click(at);
    Frames(3);
    ImGuiWindow* popup = ImGui::FindWindowByName("Edit Text##TextEdit");
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->Active);
    Shot("3-popup");
    Type(typed);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = int(away.x);
    e.motion.y = int(away.y);
    Push(e);
    for (bool down : {true, false}) {
        e = SDL_Event{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = int(away.x);
        e.button.y = int(away.y);
        Push(e);
    }
    ASSERT_TRUE(StepsUntilRest()) << "the editor rests";
    EXPECT_FALSE(popup->Active) << "the click ended the edit";
    std::vector<uint8_t> rested, woken;
    ASSERT_TRUE(ReadScreen(rested));
    e = SDL_Event{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = int(away.x) + 1;
    e.motion.y = int(away.y);
    Push(e);
    ASSERT_TRUE(StepsUntilRest());
    ASSERT_TRUE(ReadScreen(woken));
    EXPECT_EQ(Differing(rested, woken, field), 0u) << "the field showed its new text only after another input";
    Shot("4-committed");
}

TEST_F(FirstStepsWindow, TextFromThePopupShowsInItsFieldWithoutAnotherInput) {
    const Handle<GameObject> button = SelectSampleButton();
    ASSERT_TRUE(button.IsValid());
    const Handle<TagComponent> tag = button->AddComponent<TagComponent>();
    Frames(3);
    Shot("1-tag");
    const UiProbeItem* label = UiProbe::Find("label:Tag Name");
    ASSERT_NE(label, nullptr);
    const ImRect field(ImVec2(label->rect.Max.x + 4.0f, label->rect.Min.y),
                       ImVec2(float(width) - 8.0f, label->rect.Max.y));
    // Below the Project pane's files: a click there only ends the edit.
    const Pane* files = EditorUI::Get().GetPane(EditorUI::kProjectPane);
    ASSERT_NE(files, nullptr);
    const ImVec2 away(files->x + files->width * 0.5f, files->y + files->height - 20.0f);
    EndTextEditAtRest(ImVec2(label->rect.Max.x + 40.0f, label->rect.GetCenter().y), away, field, "WWWW");
    EXPECT_TRUE(tag->MatchesTag("wwww")) << "the typed text is the tag";
}

TEST_F(FirstStepsWindow, AnActionsTextShowsInItsFieldWithoutAnotherInput) {
    ASSERT_TRUE(SelectSampleButton().IsValid());
    const UiProbeItem* edit = ProbedPrefix("Edit...##");
    ASSERT_NE(edit, nullptr) << "the Clickable's action list";
    Click(edit->rect.GetCenter());
    Frames(3);
    std::vector<Pane*> panes;
    EditorUI::Get().FindPanes(MakePaneCode("ACTN"), panes);
    ASSERT_EQ(panes.size(), 1u);
    const Pane* actions = panes[0];
    const ImRect pane(actions->x, actions->y, actions->x + actions->width, actions->y + actions->height);
    // The sample's Set Variable: its expression is its only text box.
    const UiProbeItem* expression = nullptr;
    for (const UiProbeItem* item : UiProbe::Items())
        if (item->label == "##_1_text" && pane.Contains(item->rect)) expression = item;
    ASSERT_NE(expression, nullptr);
    const ImRect field = expression->rect;
    // The action list's empty lower part: a click there only ends the edit.
    const ImVec2 away(pane.GetCenter().x, pane.Max.y - 120.0f);
    EndTextEditAtRest(ImVec2(field.Min.x + 30.0f, field.GetCenter().y), away, field, "WWWW");
}

} // namespace
} // namespace PL

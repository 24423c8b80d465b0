// A newcomer's road through the real editor: a new scene saved under a name
// of its own, exported, and still whole afterwards; a Set Text action made in
// the action editor, played, saved, and the editor left by New Scene and
// Quit. The file panels are answered by a script.
#include "EditorWindow.h"

#include <algorithm>

#include "editor/core/Commands.h"
#include "editor/core/TextDBCommands.h"
#include "editor/ui/ModalDialog.h"
#include "engine/actions/ActionSequence.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/core/GameObjectReference.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/PackageBuilder.h"
#include "engine/text/SetTextAction.h"
#include "engine/text/TextComponent.h"
#include "engine/variables/VariableDatabase.h"
#include "platform/os/Panels.h"
#include "platform/shell/MainMenu_Linux.h"

namespace PL {
namespace {

using namespace window_test;

class NewcomerWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "NewcomerWindow"; }
    void SetUp() override {
        EditorWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        client.SetPanels(&panels);
    }
    void TearDown() override {
        EditorWindow::TearDown();
        // The client outlives the test: it makes its own panels again.
        client.SetPanels(nullptr);
    }
    void DismissAlert() {
        if (UiProbe::Find("Alert/OK")) Click(Probed("Alert/OK"));
        Frames(2);
    }
    static const UiProbeItem* ProbedPrefix(const std::string& prefix) {
        for (const UiProbeItem* item : UiProbe::Items())
            if (item->label.rfind(prefix, 0) == 0) return item;
        return nullptr;
    }
    static const UiProbeItem* ProbedSuffix(const std::string& suffix) {
        for (const UiProbeItem* item : UiProbe::Items())
            if (item->label.size() >= suffix.size() &&
                item->label.compare(item->label.size() - suffix.size(), suffix.size(), suffix) == 0)
                return item;
        return nullptr;
    }
    // The wheel turned over a point until the item shows, as an author
    // scrolls a pane or a list down to it.
    template <class Find> const UiProbeItem* ScrollTo(ImVec2 over, Find find) {
        Move(over);
        UiProbe::Clear(); // only what this frame and the next draw
        Frames(1);
        for (int i = 0; i < 30 && !find(); ++i) {
            SDL_Event e{};
            e.type = SDL_MOUSEWHEEL;
            e.wheel.y = -1;
            Push(e);
            Frames(2);
        }
        return find();
    }
    // A point at fractions of the stage's width and height from its top left.
    ImVec2 OnStage(float across, float down) const {
        const ImRect stage = Stage();
        return ImVec2(std::floor(stage.Min.x + stage.GetWidth() * across),
                      std::floor(stage.Min.y + stage.GetHeight() * down));
    }
    // Where a world point of a root's scene shows in the window.
    ImVec2 OnScreen(const Handle<AppRoot>& root, Vec2 world) const {
        const ImRect stage = Stage();
        float sx = 1, sy = 1, ox = 0, oy = 0;
        Engine_getViewport(&sx, &sy, &ox, &oy);
        const Vec2 screen = root->cameraManager->WorldToScreen(world);
        return ImVec2(stage.Min.x + ox + screen.x * sx, stage.Max.y - (oy + screen.y * sy));
    }

    // The road up to a saved scene: the sample's scene opened, a text box
    // drawn, the button's Clickable given a Set Text action in the action
    // editor, its target dropped from the Tools pane and its key picked, the
    // game played and the button clicked, stopped, and Ctrl+S.
    void SetTextRoad() {
        Handle<AppRoot> editor = GetEditorAppRoot(false);
        ASSERT_TRUE(editor.IsValid());
        UiProbe::Clear(); // an earlier test's items
        Frames(2);
        // File > Open Scene..., the panel answered with the sample's scene.
        panels.panelAnswers.push_back({Panels::kOK, project + "/Main.pls"});
        ChooseMenu("File", "Open Scene...");
        Frames(3);
        ASSERT_EQ(Named(editor, "Button").size(), 1u) << "the sample's scene is open";
        // A line of the text database to show (as the Text Database Editor writes it).
        TextDB_set_value("Default", "greeting", "Hello from the button");
        Frames(2);

        // The text tool, a box drawn on an empty part of the stage.
        const ImRect stage = Stage();
        textBox = DrawTextBox(ImVec2(std::floor(stage.Min.x + stage.GetWidth() * 0.15f),
                                     std::floor(stage.Min.y + stage.GetHeight() * 0.15f)));
        ASSERT_TRUE(textBox.IsValid() && textBox->GetComponent<TextComponent>().IsValid()) << "a text box was drawn";
        Shot("set-text-1-text-box");

        // The button chosen by its Tools row; its Clickable's "Edit...".
        const Handle<GameObject> button = Named(editor, "Button")[0];
        const UiProbeItem* row = ProbedSuffix("##_i_" + std::to_string(button.GetId()));
        ASSERT_NE(row, nullptr) << "the button's Tools row";
        Click(row->rect.GetCenter());
        Frames(2);
        ASSERT_TRUE(editor->selectionManager->IsSelected(button));
        const Pane* inspector = EditorUI::Get().GetPane(EditorUI::kInspectorPane);
        const UiProbeItem* edit = ScrollTo(ImVec2(float(inspector->x + inspector->width * 0.5f),
                                                  float(inspector->y + inspector->height * 0.5f)),
                                           [] { return ProbedPrefix("Edit...##"); });
        ASSERT_NE(edit, nullptr) << "the Clickable's action list";
        Click(edit->rect.GetCenter());
        Frames(3);
        std::vector<Pane*> panes;
        EditorUI::Get().FindPanes(MakePaneCode("ACTN"), panes);
        ASSERT_EQ(panes.size(), 1u) << "the action editor";

        // "Set Text" from the action list, then "Add Action".
        Click(Probed("##_actions_combo"));
        Frames(2);
        const UiProbeItem* first = ProbedSuffix("Animate");
        ASSERT_NE(first, nullptr) << "the action list is open";
        const UiProbeItem* setText = ScrollTo(first->rect.GetCenter(), [] { return ProbedSuffix(" Set Text"); });
        ASSERT_NE(setText, nullptr) << "Set Text in the action list";
        Click(setText->rect.GetCenter());
        Frames(2);
        Click(Probed("Add Action"));
        Frames(3);
        Handle<ClickableComponent> clickable = button->GetComponent<ClickableComponent>();
        ASSERT_EQ(clickable->actions->GetActionCount(), 2);
        ASSERT_EQ(clickable->actions->GetAction(1)->GetTypeCode(), SetTextAction::kTypeCode);
        Shot("set-text-2-added");

        // The text box's Tools row dropped on the target field.
        const UiProbeItem* targetLabel = UiProbe::Find("label:Target text box");
        ASSERT_NE(targetLabel, nullptr);
        // A field's middle: halfway from its label to the pane's right edge.
        const Pane* actionEditor = panes[0];
        auto fieldBeside = [&](const UiProbeItem* label) {
            return ImVec2(std::floor((label->rect.Max.x + float(actionEditor->x + actionEditor->width)) * 0.5f),
                          label->rect.GetCenter().y);
        };
        const ImVec2 targetField = fieldBeside(targetLabel);
        const UiProbeItem* boxRow = ProbedSuffix("##_i_" + std::to_string(textBox.GetId()));
        ASSERT_NE(boxRow, nullptr) << "the text box's Tools row";
        Drag(boxRow->rect.GetCenter(), targetField);
        Frames(2);
        auto* action = static_cast<SetTextAction*>(clickable->actions->GetAction(1).Get());
        ASSERT_EQ(GameObjectReference::GetTargetId(action->target, editor->GetPool()), int64_t(textBox.GetId()))
            << "the drop set the target";

        // The key picked by typing into the key list and Enter.
        const UiProbeItem* keyLabel = UiProbe::Find("label:Text key");
        ASSERT_NE(keyLabel, nullptr);
        Click(fieldBeside(keyLabel));
        Frames(2);
        Shot("set-text-3-key-list");
        Type("greeting");
        Key(SDL_SCANCODE_RETURN);
        Frames(3);
        action = static_cast<SetTextAction*>(clickable->actions->GetAction(1).Get());
        ASSERT_EQ(action->textKey, "greeting");
        Shot("set-text-4-key");

        // Played: the button clicked in the game counts and sets the text.
        ChooseMenu("Run", "Play");
        Frames(3);
        ASSERT_TRUE(Player_is_running());
        Handle<AppRoot> play = GetPlayModeAppRoot(false);
        const std::vector<Handle<GameObject>> played = Named(play, "Button");
        ASSERT_EQ(played.size(), 1u);
        Click(OnScreen(play, played[0]->GetWorldPosition()));
        Frames(5);
        Shot("set-text-5-clicked");
        Handle<Scene> playScene = play->sceneManager->GetCurrentScene();
        EXPECT_EQ(playScene->variables->GetValueByName("Clicks"), 1.0) << "the click reached the button";
        for (const Handle<GameObject>& object : playScene->GetObjects()) {
            const Handle<TextComponent> text = object.IsValid() ? object->GetComponent<TextComponent>() : Handle<TextComponent>();
            if (text.IsValid()) {
                EXPECT_EQ(text->textKey, "greeting") << "the text box shows the key's line";
            }
        }
        ChooseMenu("Run", "Stop");
        Frames(3);
        ASSERT_FALSE(Player_is_running());

        Chord(SDL_SCANCODE_S, false);
        Frames(3);
        EXPECT_FALSE(Project_is_dirty()) << "saved";
        EXPECT_NE(ReadAll(project + "/Main.pls").find("greeting"), std::string::npos) << "with the key";
    }
    // File > Quit, and the shutdown that follows it.
    void Quit() {
        ChooseMenu("File", "Quit");
        ASSERT_TRUE(FramesUntil([&] { return client.IsTerminated(); })) << "nothing unsaved held the quit";
        UiProbe::Enable(false);
        gpu::test::setCaptureBackBuffer(false);
        AppDelegate::Shared().WillTerminate();
        started = false;
    }
    // The saved scene read again on a fresh root: the Set Text action with
    // its key and its target, the text box.
    void ExpectSavedSetText() {
        Handle<AppRoot> root = GetEditorAppRoot(true);
        root->assetDatabase->SetBaseFolder((project + "/").c_str());
        ASSERT_TRUE(Load_scene("Main.pls"));
        const std::vector<Handle<GameObject>> buttons = Named(root, "Button");
        ASSERT_EQ(buttons.size(), 1u);
        Handle<ClickableComponent> clickable = buttons[0]->GetComponent<ClickableComponent>();
        ASSERT_TRUE(clickable.IsValid());
        ASSERT_EQ(clickable->actions->GetActionCount(), 2);
        Handle<Action> action = clickable->actions->GetAction(1);
        ASSERT_EQ(action->GetTypeCode(), SetTextAction::kTypeCode);
        auto* setText = static_cast<SetTextAction*>(action.Get());
        EXPECT_EQ(setText->textKey, "greeting");
        Handle<GameObject> target;
        for (const Handle<GameObject>& object : root->sceneManager->GetCurrentScene()->GetObjects())
            if (object.IsValid() && object->GetComponent<TextComponent>().IsValid()) target = object;
        ASSERT_TRUE(target.IsValid()) << "the text box was saved";
        EXPECT_EQ(GameObjectReference::GetTargetId(setText->target, root->GetPool()), int64_t(target.GetId()));
    }

    Handle<GameObject> textBox;

    Panels_Fake panels;
};

TEST_F(NewcomerWindow, ANewSceneSavedAsLevelIsWholeAfterAnExport) {
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    ASSERT_TRUE(editor.IsValid());
    ChooseMenu("File", "New Scene");
    Frames(3);

    // A picture dragged from the Project pane onto the stage.
    DragFromProject("button.png", OnStage(0.3f, 0.3f));
    ASSERT_EQ(Named(editor, "button").size(), 1u);

    const std::string level = project + "/Level.pls";
    panels.panelAnswers.push_back({Panels::kOK, level});
    Chord(SDL_SCANCODE_S, false);
    Frames(3);
    const std::string saved = ReadAll(level);
    ASSERT_FALSE(saved.empty());
    Shot("1-saved-as-level");

    const std::string package = dir / "Game.plk";
    panels.panelAnswers.push_back({Panels::kOK, package});
    ChooseMenu("File", "Export...");
    EXPECT_TRUE(FramesUntil([&] { return !editor->packageBuilder->busy && !panels.IsOpen(); }));
    Frames(3);
    Shot("2-exported");
    ASSERT_FALSE(editor->packageBuilder->busy);
    EXPECT_FALSE(ReadAll(package).empty());
    DismissAlert();
    EXPECT_EQ(Named(editor, "button").size(), 1u) << "the stage keeps its picture";

    // Saved again (Save As onto the same file): the same bytes.
    panels.panelAnswers.push_back({Panels::kOK, level});
    Chord(SDL_SCANCODE_S, true);
    Frames(3);
    // Reading a scene may move an object onto a layer the scene has, so the
    // bytes are compared by size and content, not one by one.
    const std::string again = ReadAll(level);
    EXPECT_EQ(again.size(), saved.size()) << "the next save wrote another scene";
    EXPECT_NE(again.find("button.png"), std::string::npos) << "with its picture";
    Shot("3-saved-again");
}

// A new scene never saved: two pictures dropped, a Clickable and a scene
// variable added; File > Export..., "Don't Save" (the question says the
// changes stay in the editor): the package is written and the stage is as
// it was, still untitled and unsaved, nothing to undo and nothing selected,
// as a saved scene is after an export; Quit, "Save" writes it whole.
TEST_F(NewcomerWindow, ANeverSavedSceneGivenUpAtAnExportStaysInTheEditor) {
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    ASSERT_TRUE(editor.IsValid());
    ChooseMenu("File", "New Scene");
    Frames(3);
    DragFromProject("button.png", OnStage(0.3f, 0.3f));
    DragFromProject("button.png", OnStage(0.6f, 0.5f));
    ASSERT_EQ(Named(editor, "button").size(), 2u);
    // The picture dropped last is selected: it gets the Clickable.
    ChooseMenu("Object", "Add Clickable");
    Frames(2);
    ASSERT_EQ(editor->selectionManager->GetCount(), 1);
    const Handle<GameObject> clicked = editor->selectionManager->GetSelected(0);
    ASSERT_TRUE(clicked->GetComponent<ClickableComponent>().IsValid());
    ChooseMenu("Window", "Variables");
    Frames(3);
    Click(Probed("add:0:"));
    Frames(2);
    Type("coins");
    Key(SDL_SCANCODE_RETURN);
    Frames(3);
    ASSERT_NE(editor->sceneManager->GetCurrentScene()->variables->GetId("coins"), 0u) << "a scene variable";
    const Vec2 place = clicked->GetWorldPosition();
    ASSERT_EQ(Title().rfind("* ", 0), 0u) << Title();
    ASSERT_NE(Title().find("Untitled Scene"), std::string::npos) << Title();
    Shot("never-saved-1-made");

    const std::string package = dir / "Game.plk";
    panels.sheetAnswers.push_back(Panels::kFirstButton + 2); // "Don't Save"
    panels.panelAnswers.push_back({Panels::kOK, package});
    ChooseMenu("File", "Export...");
    EXPECT_TRUE(FramesUntil([&] { return !editor->packageBuilder->busy && !panels.IsOpen(); }));
    Frames(3);
    ASSERT_EQ(panels.sheets.size(), 1u);
    EXPECT_EQ(panels.sheets[0].informative, "If you don't save, the package holds the game as last saved, and your "
                                            "changes stay in the editor, unsaved.");
    Shot("never-saved-2-exported");
    EXPECT_FALSE(ReadAll(package).empty());
    DismissAlert();

    const std::vector<Handle<GameObject>> buttons = Named(editor, "button");
    EXPECT_EQ(buttons.size(), 2u) << "the stage keeps its pictures";
    size_t clickables = 0;
    for (const Handle<GameObject>& button : buttons) {
        if (!button->GetComponent<ClickableComponent>().IsValid()) continue;
        ++clickables;
        EXPECT_NEAR(button->GetWorldPosition().x, place.x, 0.01f);
        EXPECT_NEAR(button->GetWorldPosition().y, place.y, 0.01f);
    }
    EXPECT_EQ(clickables, 1u);
    EXPECT_NE(editor->sceneManager->GetCurrentScene()->variables->GetId("coins"), 0u) << "its variable";
    EXPECT_NE(UiProbe::Find("name:0:coins"), nullptr) << "the Variables pane shows it";
    EXPECT_EQ(Title().rfind("* ", 0), 0u) << Title();
    EXPECT_NE(Title().find("Untitled Scene"), std::string::npos) << Title();
    EXPECT_EQ(client.GetSceneFile(), "");
    EXPECT_TRUE(Project_is_dirty());
    MainMenu_Linux& menu = MainMenu_Linux::Shared();
    EXPECT_FALSE(menu.IsEnabled(*menu.Find("Edit", "Undo"))) << "an export leaves nothing to undo";
    EXPECT_EQ(editor->selectionManager->GetCount(), 0);

    const std::string drafted = project + "/Drafted.pls";
    panels.sheetAnswers.push_back(Panels::kFirstButton); // "Save"
    panels.panelAnswers.push_back({Panels::kOK, drafted});
    Quit();
    ASSERT_EQ(panels.sheets.size(), 2u) << "Quit asked";
    Handle<AppRoot> root = GetEditorAppRoot(true);
    root->assetDatabase->SetBaseFolder((project + "/").c_str());
    ASSERT_TRUE(Load_scene("Drafted.pls"));
    const std::vector<Handle<GameObject>> saved = Named(root, "button");
    EXPECT_EQ(saved.size(), 2u);
    EXPECT_EQ(std::count_if(saved.begin(), saved.end(),
                            [](const Handle<GameObject>& button) {
                                return button->GetComponent<ClickableComponent>().IsValid();
                            }),
              1);
    EXPECT_NE(root->sceneManager->GetCurrentScene()->variables->GetId("coins"), 0u);
}

// The steps that once freed text the action did not own: after New Scene
// (which empties the undo list) and at Quit nothing crashes, and the saved
// scene holds the action with its key.
TEST_F(NewcomerWindow, ASetTextActionSurvivesNewSceneAndQuit) {
    SetTextRoad();
    if (HasFatalFailure()) return;
    ChooseMenu("File", "New Scene");
    Frames(3);
    Shot("set-text-6-new-scene");
    EXPECT_TRUE(Named(GetEditorAppRoot(false), "Button").empty()) << "a new, empty scene";
    Quit();
    ExpectSavedSetText();
}

// Quit straight after the save: the undo list still holds the action's edits.
TEST_F(NewcomerWindow, ASetTextActionSurvivesQuit) {
    SetTextRoad();
    if (HasFatalFailure()) return;
    Quit();
    ExpectSavedSetText();
}

} // namespace
} // namespace PL

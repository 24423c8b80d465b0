// The action editor, the dialog flow and the animation editor in the real
// window, each opened by its "Edit..." or "Edit Clips..." button in the
// Inspector, with a PNG of each.
#include "EditorWindow.h"

#include "editor/core/ActionCommands.h"
#include "editor/core/AssetCommands.h"
#include "editor/core/Commands.h"
#include "editor/core/DialogCommands.h"
#include "editor/core/FrameAnimationCommands.h"
#include "editor/core/ObjectCommands.h"
#include "editor/core/StageCommands.h"
#include "editor/ui/ActionEditorPane.h"
#include "editor/ui/AnimationEditorPane.h"
#include "editor/ui/DialogFlowPane.h"
#include "editor/ui/ModalDialog.h"
#include "engine/actions/CheckVariableAction.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/actions/EventComponent.h"
#include "engine/actions/SetVariableAction.h"
#include "engine/actions/WaitAction.h"
#include "engine/media/AssetDatabase.h"
#include "engine/text/DialogFlowComponent.h"
#include "engine/text/SetTextAction.h"
#include "engine/text/TextComponent.h"
#include "platform/shell/TextEditWindow.h"

namespace PL {
namespace {

using namespace window_test;

class EditorPanesWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "EditorPanesWindow"; }

    // The first probed item whose label starts with the text.
    static const UiProbeItem* ProbedPrefix(const std::string& prefix) {
        for (const UiProbeItem* item : UiProbe::Items())
            if (item->label.rfind(prefix, 0) == 0) return item;
        return nullptr;
    }
    // The pane's window and the probed items lie on the screen.
    void ExpectOnScreen(const Pane* pane, const std::vector<std::string>& items) {
        ImGuiWindow* window = ImGui::FindWindowByName(pane->title.c_str());
        ASSERT_NE(window, nullptr) << pane->title;
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        EXPECT_GE(window->Pos.x, 0.0f);
        EXPECT_GE(window->Pos.y, 0.0f);
        EXPECT_LE(window->Pos.x + window->Size.x, display.x + 1);
        EXPECT_LE(window->Pos.y + window->Size.y, display.y + 1);
        for (const std::string& label : items) {
            const UiProbeItem* item = UiProbe::Find(label);
            ASSERT_NE(item, nullptr) << label;
            EXPECT_GE(item->rect.Min.x, 0.0f) << label;
            EXPECT_GE(item->rect.Min.y, 0.0f) << label;
            EXPECT_LE(item->rect.Max.x, display.x) << label;
            EXPECT_LE(item->rect.Max.y, display.y) << label;
        }
    }
    // An action of the type put at the end of the sample button's action list.
    struct Added {
        Handle<GameObject> button;
        Handle<Action> action;
        int32_t at = -1;
    };
    static Added AddToTheButtonsList(uint32_t type) {
        Added added;
        std::vector<Handle<GameObject>> buttons = Named(GetEditorAppRoot(false), "Button");
        EXPECT_EQ(buttons.size(), 1u);
        if (buttons.size() != 1) return added;
        added.button = buttons[0];
        Handle<ClickableComponent> clickable = added.button->GetComponent<ClickableComponent>();
        EXPECT_TRUE(clickable.IsValid());
        if (!clickable.IsValid()) return added;
        const uint64_t list = uint64_t(clickable->actions.GetId());
        added.at = Action_get_fields(list)->count;
        Action_add(type, list);
        added.action = clickable->actions->GetAction(added.at);
        EXPECT_TRUE(added.action.IsValid());
        return added;
    }
    // The object selected, then its Clickable's "Edit..." pressed in the
    // Inspector: the action editor it opened, or null.
    ActionEditorPane* OpenActionEditorOf(const Handle<GameObject>& object) {
        GetEditorAppRoot(false)->selectionManager->Select(object);
        Frames(3);
        const UiProbeItem* edit = ProbedPrefix("Edit...##");
        EXPECT_NE(edit, nullptr) << "the clickable's action list";
        if (!edit) return nullptr;
        Click(edit->rect.GetCenter());
        Frames(3);
        return OnlyPane<ActionEditorPane>("ACTN");
    }
    // Talk.txt written with the source, Main.pls opened and a text box
    // "Box" drawn; the dialogue's object with the script and the box, on
    // the box an Event Receiver whose Control Dialog starts it when the game
    // starts. The dialogue's object, or an invalid handle.
    Handle<GameObject> OpenWithADialogue(const std::string& source, int32_t* index) {
        std::ofstream(project + "/Talk.txt", std::ios::binary) << source;
        EditorUI::Get().MenuOpenScene((project + "/Main.pls").c_str());
        Frames(3);
        const ImRect stage = Stage();
        Handle<GameObject> box = DrawTextBox(ImVec2(std::floor(stage.Min.x + stage.GetWidth() * 0.15f),
                                                    std::floor(stage.Min.y + stage.GetHeight() * 0.15f)));
        EXPECT_TRUE(box.IsValid() && box->GetComponent<TextComponent>().IsValid()) << "a text box was drawn";
        if (!box.IsValid() || !box->GetComponent<TextComponent>().IsValid()) return {};
        box->SetName("Box");
        WholeColumnForTheInspector();
        Handle<GameObject> talker = AddDialogueStartedBy(box, "Talk.txt", index);
        EXPECT_TRUE(talker.IsValid()) << "the dialogue's object";
        return talker;
    }
    template <class T> T* OnlyPane(const char (&code)[5]) {
        std::vector<Pane*> panes;
        EditorUI::Get().FindPanes(MakePaneCode(code), panes);
        EXPECT_EQ(panes.size(), 1u) << code;
        return panes.empty() ? nullptr : static_cast<T*>(panes[0]);
    }
};

// 4 x 2 sprites of 32 x 32 on a 64 px pitch, each a coloured square.
bool WriteSheet(const std::string& path) {
    const int w = 256, h = 128;
    std::vector<uint8_t> pixels(size_t(w * h * 4), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x % 64 >= 16 && x % 64 < 48 && y % 64 >= 16 && y % 64 < 48) {
                uint8_t* p = &pixels[size_t(y * w + x) * 4];
                const int cell = (y / 64) * 4 + x / 64;
                p[0] = uint8_t(40 + cell * 25), p[1] = uint8_t(200 - cell * 20), p[2] = 120, p[3] = 255;
            }
    return stbi_write_png(path.c_str(), w, h, 4, pixels.data(), w * 4) != 0;
}

TEST_F(EditorPanesWindow, ActionEditorWithTheNodeView) {
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    ASSERT_TRUE(Load_scene("Main.pls"));
    WholeColumnForTheInspector();
    // A "Check Variable" with a wait in each of its two lists.
    const Added check = AddToTheButtonsList(CheckVariableAction::kTypeCode);
    ASSERT_TRUE(check.action.IsValid());
    const int32_t at = check.at;
    auto* checkVariable = static_cast<CheckVariableAction*>(check.action.Get());
    Action_add(WaitAction::kTypeCode, uint64_t(checkVariable->matchSequence.GetId()));
    Action_add(WaitAction::kTypeCode, uint64_t(checkVariable->matchSequence.GetId()));
    Action_add(WaitAction::kTypeCode, uint64_t(checkVariable->noMatchSequence.GetId()));
    ActionEditorPane* pane = OpenActionEditorOf(check.button);
    ASSERT_NE(pane, nullptr);
    Click(Probed("Node View"));
    Frames(4);
    ASSERT_TRUE(pane->nodeViewShown);
    EXPECT_EQ(pane->nodeRecords.size(), size_t(at + 4));
    Shot("1-action-editor");
    ExpectOnScreen(pane, {"Add Action", "Node View"});
    // Pressed again, it focuses the same pane.
    Click(ProbedPrefix("Edit...##")->rect.GetCenter());
    Frames(2);
    EXPECT_EQ(OnlyPane<ActionEditorPane>("ACTN"), pane);
}

// File > New Scene takes the button away, and its action editor's tab with
// it: no tab is left whose "Add Action" would act on a sequence that is gone.
// Opened again on the scene's button, the editor is one tab, however often asked.
TEST_F(EditorPanesWindow, ActionEditorTabLeavesWithItsScene) {
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    ASSERT_TRUE(Load_scene("Main.pls"));
    WholeColumnForTheInspector();
    auto openOnButton = [&] {
        std::vector<Handle<GameObject>> buttons = Named(editor, "Button");
        ASSERT_EQ(buttons.size(), 1u);
        OpenActionEditorOf(buttons[0]);
    };
    openOnButton();
    ActionEditorPane* first = OnlyPane<ActionEditorPane>("ACTN");
    ASSERT_NE(first, nullptr);
    const std::string title = first->title;
    Shot("4-action-editor-before-new-scene");
    Project_mark_saved(); // the author saved: New Scene asks nothing
    ChooseMenu("File", "New Scene");
    Frames(3);
    Shot("5-after-new-scene");
    EXPECT_TRUE(EditorUI::Get().GetDynamicPanes().empty());
    const ImGuiWindow* stale = ImGui::FindWindowByName(title.c_str());
    EXPECT_TRUE(!stale || (!stale->Active && !stale->WasActive)) << "a stale tab: " << title;

    ASSERT_TRUE(Load_scene("Main.pls"));
    Frames(2);
    openOnButton();
    openOnButton();
    ActionEditorPane* pane = OnlyPane<ActionEditorPane>("ACTN");
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(Object_is_in_open_scene(pane->object));
}

// The sample's button saved as a snippet is a linked copy. "Add Action" in
// its action list's editor breaks the link, and the alert that says so is
// drawn with nothing more from the author: the editor, resting after the
// click, draws until the alert is on the screen, then rests again.
TEST_F(EditorPanesWindow, AddActionOnALinkedCopyShowsItsAlertWhileTheEditorRests) {
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    ASSERT_TRUE(Load_scene("Main.pls"));
    WholeColumnForTheInspector();
    const std::vector<Handle<GameObject>> buttons = Named(editor, "Button");
    ASSERT_EQ(buttons.size(), 1u);
    const uint64_t id = uint64_t(buttons[0].GetId());
    ASSERT_TRUE(Object_save_to_snippet(id, ""));
    // The folder watch lists the new snippet before anything else: its
    // frames would show the alert that is looked for below.
    ASSERT_TRUE(FramesUntil([] { return UiProbe::Find("Project/Button.snip") != nullptr; }));
    ASSERT_NE(OpenActionEditorOf(buttons[0]), nullptr);
    ASSERT_TRUE(FramesUntil([&] { return client.GetFolderWatch().SecondsUntilDue() < 0; }));
    const ModalDialog* alert = EditorUI::Get().GetModalDialog();
    ASSERT_FALSE(alert->open);

    Click(Probed("Add Action"));
    ASSERT_EQ(Object_get_snippet_name(id), nullptr) << "the link broke";
    // From here the editor is left alone: only its own wish to draw moves it,
    // until it rests (a rest here ends after a while, as no input comes).
    const uint64_t start = client.GetFramesDrawn();
    client.SetLongestRest(EditorClient_Linux::kIdleWait);
    const auto end = std::chrono::steady_clock::now() + test::kPatience;
    do {
        ASSERT_TRUE(client.Step());
    } while (client.NeedsFrame() && std::chrono::steady_clock::now() < end);
    client.SetLongestRest(PlatformLayer::kNoTimeLimit);
    const uint64_t frames = client.GetFramesDrawn() - start;
    EXPECT_FALSE(client.NeedsFrame()) << "the editor never rests";
    // What the screen shows as the editor rests: the alert's OK button, its
    // word drawn in dark pixels where the pane below is bare.
    const UiProbeItem* ok = UiProbe::Find("Alert/OK");
    ASSERT_NE(ok, nullptr) << "the alert was never drawn; " << frames << " frames";
    ASSERT_TRUE(gpu::test::readBackBuffer(pixels, width, height));
    int dark = 0;
    for (int y = int(ok->rect.Min.y) + 2; y < int(ok->rect.Max.y) - 2; ++y)
        for (int x = int(ok->rect.Min.x) + 2; x < int(ok->rect.Max.x) - 2; ++x) {
            const Rgb p = At(ImVec2(float(x), float(y)));
            dark += p.r + p.g + p.b < 200;
        }
    EXPECT_GT(dark, 10) << "the editor rested with the alert not on the screen; " << frames << " frames";
    Shot("6-linked-copy-told");
    EXPECT_EQ(alert->GetMessage(), "\xE2\x80\x9C" "Button\xE2\x80\x9D no longer follows the snippet \xE2\x80\x9C"
                                   "Button.snip\xE2\x80\x9D.");
    Click(Probed("Alert/OK"));
    Frames(2);
    EXPECT_FALSE(alert->open);
}

TEST_F(EditorPanesWindow, DialogFlowOfTwoPassages) {
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    ASSERT_TRUE(Load_scene("Main.pls"));
    WholeColumnForTheInspector();
    EditorUI::Get().MenuCreateEmptyGameObject();
    Frames(2);
    ASSERT_EQ(editor->selectionManager->GetCount(), 1);
    Handle<GameObject> object = editor->selectionManager->GetSelected(0);
    Object_add_dialog_flow();
    const int32_t index = object->GetComponentCount() - 1;
    Handle<DialogFlowComponent> flow = Dialog_get_component(uint64_t(object.GetId()), index);
    ASSERT_TRUE(flow.IsValid());
    flow->ParseScriptText(":: Start\nWhere now?\n[[Go north|North]]\n[[Stay|Start]]\n:: North\nIt is cold here.");
    Frames(3);

    Click(Probed("Edit...##" + std::to_string(index)));
    Frames(3);
    DialogFlowPane* pane = OnlyPane<DialogFlowPane>("DGFL");
    ASSERT_NE(pane, nullptr);
    Shot("2-dialog-flow");
    ExpectOnScreen(pane, {"##dftext_0", "##dftext_1", "North"});
}

// A line edited in the Dialog Flow pane is what Play shows at once, and
// Ctrl+S writes it into the script's file while the pane stays open.
TEST_F(EditorPanesWindow, ADialogueLineEditedInThePanePlaysAndIsSavedWithThePaneOpen) {
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    const std::string script = project + "/Talk.txt";
    const std::string source = ":: Start\nHello there.\n:: End\nGoodbye.\n";
    int32_t index = -1;
    Handle<GameObject> talker = OpenWithADialogue(source, &index);
    if (!talker.IsValid()) return;
    const uint64_t id = uint64_t(talker.GetId());
    Chord(SDL_SCANCODE_S, false);
    Frames(3);
    ASSERT_FALSE(Project_is_dirty()) << "the scene is saved before the edit";
    Shot("4-dialogue-set-up");

    Click(Probed("Edit...##" + std::to_string(index)));
    Frames(3);
    DialogFlowPane* pane = OnlyPane<DialogFlowPane>("DGFL");
    ASSERT_NE(pane, nullptr);
    Click(Probed("##dftext_0"));
    Frames(3);
    ImGuiWindow* popup = ImGui::FindWindowByName("Edit Text##TextEdit");
    ASSERT_TRUE(popup && popup->Active) << "the text popup";
    Chord(SDL_SCANCODE_A, false);
    Type("Welcome back.");
    Click(ImVec2(float(pane->x + pane->width / 2), float(pane->y + pane->height - 30)));
    Frames(3);
    EXPECT_FALSE(popup->Active) << "the click ended the edit";
    EXPECT_STREQ(Dialog_block_get_text(id, index, 0), "Welcome back.");
    EXPECT_TRUE(Project_is_dirty());
    EXPECT_EQ(ReadAll(script), source) << "not saved yet";
    Shot("5-dialogue-edited");

    ChooseMenu("Run", "Play");
    Frames(5);
    ASSERT_TRUE(Player_is_running());
    const std::vector<Handle<GameObject>> played = Named(GetPlayModeAppRoot(false), "Box");
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0]->GetComponent<TextComponent>()->text, "Welcome back.") << "the edited line plays";
    Shot("6-dialogue-played");
    ChooseMenu("Run", "Stop");
    Frames(3);
    ASSERT_FALSE(Player_is_running());
    ASSERT_EQ(DialogFlowPane::Find(id, index), pane) << "the pane stays open";

    Chord(SDL_SCANCODE_S, false);
    Frames(3);
    EXPECT_FALSE(Project_is_dirty());
    EXPECT_EQ(ReadAll(script), ":: Start\nWelcome back.\n:: End\nGoodbye.\n");
    EXPECT_EQ(DialogFlowPane::Find(id, index), pane);
}

// The README's dialogue, a line changed in the Dialog Flow pane and ended by
// Return, as an author ends a line: the script is written with the lines
// the pane shows and no other. A line of dialogue is one line: Return ends
// its edit. A text of several lines (written so in the file) is edited with
// its lines; a Return after the last adds no line to the file.
TEST_F(EditorPanesWindow, ALineEndedByReturnInTheDialogFlowIsWrittenAsThePaneShowsIt) {
    const std::string script = project + "/Talk.txt";
    const std::string source = ":: Start\nThe door is locked.\n[[Knock|Knock]]\n[[Leave|Leave]]\n"
                               ":: Knock\nNobody answers.\nThe house is dark.\n:: Leave\nYou walk away.\n";
    int32_t index = -1;
    Handle<GameObject> talker = OpenWithADialogue(source, &index);
    if (!talker.IsValid()) return;
    const uint64_t id = uint64_t(talker.GetId());
    Frames(3);
    Click(Probed("Edit...##" + std::to_string(index)));
    Frames(3);
    DialogFlowPane* pane = OnlyPane<DialogFlowPane>("DGFL");
    ASSERT_NE(pane, nullptr);
    TextEditWindow* window = client.GetTextEditWindow();

    const struct {
        const char* name;
        int32_t block;
        bool oneLine;
        const char* typed; // over the whole text; null: Return at its end
        const char* shown; // what the pane then shows
        std::string saved; // Talk.txt after Ctrl+S
    } cases[] = {
        {"the README's line, changed", 0, true, "The door is shut.", "The door is shut.",
         ":: Start\nThe door is shut.\n[[Knock|Knock]]\n[[Leave|Leave]]\n"
         ":: Knock\nNobody answers.\nThe house is dark.\n:: Leave\nYou walk away.\n"},
        {"a text of two lines, Return after the last", 1, false, nullptr, "Nobody answers.\nThe house is dark.",
         ":: Start\nThe door is shut.\n[[Knock|Knock]]\n[[Leave|Leave]]\n"
         ":: Knock\nNobody answers.\nThe house is dark.\n:: Leave\nYou walk away.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string label = "##dftext_" + std::to_string(c.block);
        ASSERT_NE(UiProbe::Find(label), nullptr);
        Click(Probed(label));
        Frames(3);
        ASSERT_TRUE(window->IsFocused()) << "the text window";
        EXPECT_EQ(window->IsOneLine(), c.oneLine);
        if (c.typed) {
            Chord(SDL_SCANCODE_A, false);
            Type(c.typed);
        } else {
            Chord(SDL_SCANCODE_END, false);
        }
        Key(SDL_SCANCODE_RETURN);
        Frames(2);
        Shot(std::string("8-return-in-block-") + std::to_string(c.block));
        EXPECT_EQ(window->IsVisible(), !c.oneLine) << "Return ends the edit of one line";
        // Closed as the author closes it: a click elsewhere in the pane.
        Click(ImVec2(float(pane->x + pane->width / 2), float(pane->y + pane->height - 30)));
        Frames(3);
        EXPECT_FALSE(window->IsVisible());
        EXPECT_STREQ(Dialog_block_get_text(id, index, c.block), c.shown);
        Chord(SDL_SCANCODE_S, false);
        Frames(3);
        EXPECT_FALSE(Project_is_dirty());
        EXPECT_EQ(ReadAll(script), c.saved);
    }
}

// The Expression of a Set Variable in the action editor: typed into the
// text window's one-line form and ended by Return, it is stored and saved
// as typed, without a line end.
TEST_F(EditorPanesWindow, AnExpressionEndedByReturnIsStoredWithoutALineEnd) {
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    EditorUI::Get().MenuOpenScene((project + "/Main.pls").c_str());
    Frames(2);
    WholeColumnForTheInspector();
    const Added added = AddToTheButtonsList(SetVariableAction::kTypeCode);
    ASSERT_TRUE(added.action.IsValid());
    const std::vector<Handle<GameObject>> buttons = {added.button};
    const auto* setVariable = static_cast<const SetVariableAction*>(added.action.Get());
    editor->selectionManager->Select(buttons[0]);
    Frames(3);
    Click(ProbedPrefix("Edit...##")->rect.GetCenter());
    Frames(3);
    ASSERT_NE(OnlyPane<ActionEditorPane>("ACTN"), nullptr);
    // The last expression field is the new action's.
    const UiProbeItem* field = nullptr;
    for (const UiProbeItem* item : UiProbe::Items())
        if (item->label == "##_1_text" && item->kind == "text box") field = item;
    ASSERT_NE(field, nullptr);
    Click(field->rect.GetCenter());
    Frames(2);
    ImGuiWindow* line = ImGui::FindWindowByName(client.GetTextEditWindow()->GetWindowName());
    ASSERT_TRUE(line && line->Active);
    ASSERT_TRUE(client.GetTextEditWindow()->IsOneLine());
    Type("Score + 1");
    Shot("7-expression-typed");
    Key(SDL_SCANCODE_RETURN);
    Frames(2);
    EXPECT_FALSE(line->Active) << "Return ended the edit";
    EXPECT_FALSE(client.GetTextEditWindow()->IsVisible());
    EXPECT_STREQ(setVariable->expression->CStr(), "Score + 1");

    Chord(SDL_SCANCODE_S, false);
    Frames(3);
    ASSERT_FALSE(Project_is_dirty());
    const std::string saved = ReadAll(project + "/Main.pls");
    EXPECT_NE(saved.find("Score + 1"), std::string::npos);
    EXPECT_EQ(saved.find("Score + 1\n"), std::string::npos);
}

TEST_F(EditorPanesWindow, AnimationEditorOnASpriteSheet) {
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    ASSERT_TRUE(Load_scene("Main.pls"));
    WholeColumnForTheInspector();
    ::mkdir((project + "/Art").c_str(), 0755);
    const std::string sheetPath = project + "/Art/Sheet.png";
    ASSERT_TRUE(WriteSheet(sheetPath));
    const ImRect stage = Stage();
    Scene_add_image(sheetPath.c_str(), int32_t(stage.GetWidth() * 0.3f), int32_t(stage.GetHeight() * 0.3f));
    Frames(3);
    ASSERT_EQ(editor->selectionManager->GetCount(), 1);
    Handle<GameObject> object = editor->selectionManager->GetSelected(0);
    const uint64_t id = uint64_t(object.GetId());
    Object_add_frame_animation();
    const int32_t clip = FrameAnimation_create(id, "Walk");
    ASSERT_EQ(clip, 0);
    for (int i = 0; i < 4; ++i) {
        const float x = float(i * 64 + 16);
        const int32_t rect = FrameAnimation_addRect(id, FrameAnimationRect{0, 0, x, 16, x + 32, 48});
        FrameAnimation_sequence_addFrame(id, clip, rect, 0.25f);
    }
    FrameAnimation_sequence_addEvent(id, clip, 0, 0.5f);
    FrameAnimation_sequence_play(id, clip);
    FrameAnimation_stop(id);
    Frames(3);

    const UiProbeItem* edit = ProbedPrefix("Edit Clips...##");
    ASSERT_NE(edit, nullptr);
    Click(edit->rect.GetCenter());
    Frames(4);
    AnimationEditorPane* pane = OnlyPane<AnimationEditorPane>("ANED");
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->sheet.width, 256);
    EXPECT_EQ(pane->sheet.cells.size(), 4u) << "the clip's rects";
    ASSERT_EQ(pane->timeline.tracks.size(), 1u);
    // Room for the keys on this screen: the splitter above the timeline
    // dragged up, as an author would.
    ImGuiWindow* timeline = ImGui::FindWindowByName(pane->InnerTitle("Timeline").c_str());
    ASSERT_NE(timeline, nullptr);
    const float split = timeline->Pos.y - 2;
    const ImVec2 from(timeline->Pos.x + 200, split), to(timeline->Pos.x + 200, split - 200);
    Move(from);
    Button(true, from);
    Move(ImVec2(from.x, split - 100));
    Move(to);
    Button(false, to);
    Frames(20);
    EXPECT_LT(timeline->Pos.y, split - 150) << "the timeline grew";
    Shot("3-animation-editor");
    // The floating pane's shadow is the editor's grey picture laid over its
    // frame, not the sprite sheet that once took the picture's texture.
    const Rgb frame = At(ImVec2(float(pane->x) + 12.0f, float(pane->y) + 6.0f));
    EXPECT_LE(std::abs(frame.r - frame.g) + std::abs(frame.g - frame.b), 12)
        << "title bar " << frame.r << ", " << frame.g << ", " << frame.b;
    ExpectOnScreen(pane, {"canvas", "Find Sprites", "Add New Clip", "##indicator"});
}

} // namespace
} // namespace PL

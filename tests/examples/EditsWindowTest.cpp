// An edit reaches the scene it was made for, once and as typed, in the real
// window: the Action Editor refuses edits while a game runs; Play, Save and
// a scene switch take the text still being typed in the Dialog Flow pane,
// an expression and the Inspector's Text; the Inspector's text popup ended
// by a click on the stage; characters past U+FFFF through the Text Database
// Editor, the Inspector's Text and Name and an expression, the bytes on
// disk compared; Edit > Undo, Redo and Delete with the Animation Editor open.
// Quit, too, saves the text being typed.
#include "EditorWindow.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>

#include "editor/core/ActionCommands.h"
#include "editor/core/Commands.h"
#include "editor/core/DialogCommands.h"
#include "editor/core/FrameAnimationCommands.h"
#include "editor/core/ObjectCommands.h"
#include "editor/core/StageCommands.h"
#include "editor/core/TextDBCommands.h"
#include "editor/ui/ActionEditorPane.h"
#include "editor/ui/AnimationEditorPane.h"
#include "editor/ui/DialogFlowPane.h"
#include "editor/ui/ModalDialog.h"
#include "engine/actions/ChangeSceneAction.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/actions/EventComponent.h"
#include "engine/actions/SetVariableAction.h"
#include "engine/actions/WaitAction.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/UndoManager.h"
#include "engine/text/DialogFlowComponent.h"
#include "engine/text/SetTextAction.h"
#include "engine/text/TextComponent.h"
#include "engine/variables/VariableDatabase.h"
#include "platform/os/Panels.h"

namespace PL {
namespace {

using namespace window_test;

const std::string kGrin = "\xF0\x9F\x98\x80";    // U+1F600
const std::string kParty = "\xF0\x9F\x8E\x89";   // U+1F389
const std::string kShikaru = "\xF0\xA0\xAE\x9F"; // U+20B9F, a common kanji of CJK Extension B
const std::string kRu = "\xE3\x82\x8B";          // U+308B
const std::string kReplacement = "\xEF\xBF\xBD"; // U+FFFD

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class EditsWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "EditsWindow"; }
    // The project's texts and dialogue, as an author wrote them before.
    void ConfigureDesktop() override {
        sampleScene = ReadAll(project + "/Main.pls");
        std::ofstream(project + "/Text Database.txt", std::ios::binary)
            << "emoji = " << kGrin << kParty << "\nkanji = " << kShikaru << kRu << "\ngreeting = Hello\n";
        std::ofstream(project + "/Talk.txt", std::ios::binary) << ":: Start\nNobody answers.\n";
    }
    void SetUp() override {
        EditorWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        client.SetPanels(&panels);
        BuildScene();
    }
    void TearDown() override {
        EditorWindow::TearDown();
        client.SetPanels(nullptr);
    }

    // The sample's scene with a sign showing the "greeting" line, and a
    // dialogue played into a box when the game starts; saved.
    void BuildScene() {
        Handle<AppRoot> editor = GetEditorAppRoot(false);
        EditorUI::Get().MenuOpenScene((project + "/Main.pls").c_str());
        Frames(3);
        const ImRect stage = Stage();
        Handle<GameObject> sign = DrawTextBox(ImVec2(std::floor(stage.Min.x + stage.GetWidth() * 0.1f),
                                                     std::floor(stage.Min.y + stage.GetHeight() * 0.1f)));
        ASSERT_TRUE(sign.IsValid() && sign->GetComponent<TextComponent>().IsValid()) << "a text box was drawn";
        sign->SetName("Sign");
        // Its Text Name chosen, as the Inspector's list does.
        sign->GetComponent<TextComponent>()->textKey = "greeting";
        sign->GetComponent<TextComponent>()->text = "Hello";
        Handle<GameObject> box = DrawTextBox(ImVec2(std::floor(stage.Min.x + stage.GetWidth() * 0.1f),
                                                    std::floor(stage.Min.y + stage.GetHeight() * 0.6f)));
        ASSERT_TRUE(box.IsValid()) << "a second text box was drawn";
        box->SetName("Box");
        WholeColumnForTheInspector();

        int32_t index = -1;
        Handle<GameObject> talker = AddDialogueStartedBy(box, "Talk.txt", &index);
        ASSERT_TRUE(talker.IsValid()) << "the dialogue's object";
        talker->SetName("Talker");
        editor->selectionManager->Clear();
        Chord(SDL_SCANCODE_S, false);
        Frames(3);
        ASSERT_FALSE(Project_is_dirty()) << "saved before the edits";
    }

    static Handle<GameObject> One(const char* name, const Handle<AppRoot>& root = GetEditorAppRoot(false)) {
        const std::vector<Handle<GameObject>> found = Named(root, name);
        return found.size() == 1 ? found[0] : Handle<GameObject>();
    }
    static int32_t Steps() { return GetEditorAppRoot(false)->undoManager->GetCheckpointCount(); }
    static const UiProbeItem* ProbedPrefix(const std::string& prefix) {
        for (const UiProbeItem* item : UiProbe::Items())
            if (item->label.rfind(prefix, 0) == 0) return item;
        return nullptr;
    }
    // The item as drawn in the last frame.
    static const UiProbeItem* Drawn(const std::string& label) {
        const UiProbeItem* item = UiProbe::Find(label);
        return item && item->frame == ImGui::GetFrameCount() ? item : nullptr;
    }
    // The object chosen by its row in the Tools pane.
    void Select(const char* name) {
        Handle<GameObject> object = One(name);
        ASSERT_TRUE(object.IsValid()) << name;
        GetEditorAppRoot(false)->selectionManager->Select(object);
        Frames(3);
    }
    // A point of the stage with no object under it.
    ImVec2 EmptyStage() const {
        const ImRect stage = Stage();
        return ImVec2(std::floor(stage.Min.x + stage.GetWidth() * 0.85f), std::floor(stage.Min.y + stage.GetHeight() * 0.85f));
    }

    // The places an author types a text into the text window: each opens it
    // with the caret at the end of the text.
    void OpenDialogueLine() {
        Select("Talker");
        const UiProbeItem* edit = ProbedPrefix("Edit...##");
        ASSERT_NE(edit, nullptr) << "the Dialog Flow's Edit...";
        Click(edit->rect.GetCenter());
        Frames(3);
        ASSERT_NE(Drawn("##dftext_0"), nullptr) << "the dialogue's first line";
        Click(Probed("##dftext_0"));
        Frames(3);
        ASSERT_TRUE(TextWindowOpen());
        Chord(SDL_SCANCODE_END, false);
    }
    ActionEditorPane* OpenButtonsActions() {
        Select("Button");
        const UiProbeItem* edit = ProbedPrefix("Edit...##");
        EXPECT_NE(edit, nullptr) << "the Clickable's Edit...";
        if (!edit) return nullptr;
        Click(edit->rect.GetCenter());
        Frames(3);
        std::vector<Pane*> panes;
        EditorUI::Get().FindPanes(MakePaneCode("ACTN"), panes);
        EXPECT_EQ(panes.size(), 1u);
        return panes.empty() ? nullptr : static_cast<ActionEditorPane*>(panes[0]);
    }
    // The sample's Set Variable: its expression is the list's only text box.
    void OpenExpression() {
        const ActionEditorPane* pane = OpenButtonsActions();
        ASSERT_NE(pane, nullptr);
        const ImRect area(pane->x, pane->y, pane->x + pane->width, pane->y + pane->height);
        const UiProbeItem* expression = nullptr;
        for (const UiProbeItem* item : UiProbe::Items())
            if (item->label == "##_1_text" && item->kind == "text box" && area.Contains(item->rect)) expression = item;
        ASSERT_NE(expression, nullptr);
        Click(expression->rect.GetCenter());
        Frames(2);
        ASSERT_TRUE(TextWindowOpen());
        Chord(SDL_SCANCODE_END, false);
    }
    // The sign's Text in the Inspector.
    void OpenSignText() {
        Select("Sign");
        OpenInspectorText();
    }
    std::string Greeting() const {
        const char* text = TextDB_get_text("Default", "greeting");
        return text ? text : "";
    }
    std::string Expression() const {
        Handle<GameObject> button = One("Button");
        if (!button.IsValid()) return {};
        auto* set = dynamic_cast<SetVariableAction*>(button->GetComponent<ClickableComponent>()->actions->GetAction(0).Get());
        return set ? set->expression->CStr() : "";
    }

    // The places of the table below: each opened, and where its text shows.
    enum Kind { kDialogue, kExpression, kText };
    struct Place {
        const char* name;
        Kind kind;
        void (EditsWindow::*open)();
        const char* typed;
        bool sceneStep; // a step of the scene's undo list (a script's edit is none)
        const char* file;   // where a save writes it
        std::string saved;  // what that file then holds
    };
    static std::vector<Place> Places() {
        return {
            {"the Dialog Flow's line", kDialogue, &EditsWindow::OpenDialogueLine, " Really", false, "Talk.txt", "Nobody answers. Really"},
            {"an expression", kExpression, &EditsWindow::OpenExpression, " + 10", true, "Main.pls", "clicks + 1 + 10"},
            {"the Inspector's Text", kText, &EditsWindow::OpenSignText, " there", true, "Text Database.txt", "Hello there"},
        };
    }
    // Whether the game played shows what was typed at the place.
    void ExpectPlayed(const Place& place) {
        Handle<AppRoot> play = GetPlayModeAppRoot(false);
        ASSERT_TRUE(play.IsValid());
        if (place.kind == kDialogue) {
            Handle<GameObject> box = One("Box", play);
            ASSERT_TRUE(box.IsValid());
            EXPECT_EQ(box->GetComponent<TextComponent>()->text, "Nobody answers. Really");
        } else if (place.kind == kText) {
            Handle<GameObject> sign = One("Sign", play);
            ASSERT_TRUE(sign.IsValid());
            EXPECT_EQ(sign->GetComponent<TextComponent>()->text, "Hello there");
        } else {
            Handle<GameObject> button = One("Button", play);
            ASSERT_TRUE(button.IsValid());
            auto* set = dynamic_cast<SetVariableAction*>(
                button->GetComponent<ClickableComponent>()->actions->GetAction(0).Get());
            ASSERT_NE(set, nullptr);
            EXPECT_STREQ(set->expression->CStr(), "clicks + 1 + 10") << "the game's own list";
        }
    }

    // The open alert's message; empty when none is open.
    static std::string Alert() {
        const ModalDialog* dialog = EditorUI::Get().GetModalDialog();
        return dialog && dialog->open ? dialog->GetMessage() : std::string();
    }
    // Frames until an alert opens, for at most the time given.
    std::string AwaitAlert(std::chrono::seconds limit = std::chrono::seconds(10)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (Alert().empty() && std::chrono::steady_clock::now() < until) Frames(1);
        return Alert();
    }

    Panels_Fake panels;
    std::string sampleScene; // Main.pls as the sample wrote it, before the scene was built
};

// What is typed and not yet ended by a click elsewhere goes into its scene
// before Play: the game plays it, and it is one step of the editor's list.
TEST_F(EditsWindow, PlayTakesTheTextBeingTyped) {
    for (const Place& place : Places()) {
        SCOPED_TRACE(place.name);
        const int32_t steps = Steps();
        (this->*place.open)();
        if (HasFatalFailure()) return;
        Type(place.typed);
        Chord(SDL_SCANCODE_P, false);
        Frames(5);
        ASSERT_TRUE(Player_is_running());
        EXPECT_FALSE(TextWindowOpen());
        ExpectPlayed(place);
        Shot(std::string("play-") + (place.sceneStep ? "step" : "text"));
        ChooseMenu("Run", "Stop");
        Frames(3);
        ASSERT_FALSE(Player_is_running());
        EXPECT_EQ(Steps(), steps + (place.sceneStep ? 1 : 0));
        EXPECT_TRUE(Project_is_dirty());
        // Played again, the same: nothing typed landed twice or later.
        Chord(SDL_SCANCODE_P, false);
        Frames(5);
        ASSERT_TRUE(Player_is_running());
        if (place.kind != kExpression) ExpectPlayed(place);
        ChooseMenu("Run", "Stop");
        Frames(3);
        EXPECT_EQ(Steps(), steps + (place.sceneStep ? 1 : 0));
    }
    EXPECT_EQ(Expression(), "clicks + 1 + 10");
    EXPECT_EQ(Greeting(), "Hello there");
}

// Ctrl+S with the text window open saves what it holds.
TEST_F(EditsWindow, SaveTakesTheTextBeingTyped) {
    for (const Place& place : Places()) {
        SCOPED_TRACE(place.name);
        (this->*place.open)();
        if (HasFatalFailure()) return;
        Type(place.typed);
        Chord(SDL_SCANCODE_S, false);
        Frames(3);
        EXPECT_FALSE(TextWindowOpen());
        EXPECT_FALSE(Project_is_dirty()) << "saved";
        const std::string saved = ReadAll(project + "/" + place.file);
        EXPECT_EQ(Occurrences(saved, place.saved), 1u) << saved;
    }
}

// File > Close (Ctrl+W) with the text window open over a pane's field: the
// text goes in and the pane closes, with one press.
TEST_F(EditsWindow, CloseTakesTheTextBeingTypedAndClosesItsPane) {
    for (const Place& place : Places()) {
        if (place.kind == kText) continue; // the Inspector is no pane to close
        SCOPED_TRACE(place.name);
        (this->*place.open)();
        if (HasFatalFailure()) return;
        Type(place.typed);
        Chord(SDL_SCANCODE_W, false);
        Frames(3);
        EXPECT_FALSE(TextWindowOpen());
        if (place.kind == kDialogue) {
            // The pane writes its script as it closes.
            EXPECT_EQ(Occurrences(ReadAll(project + "/Talk.txt"), place.saved), 1u);
        } else {
            EXPECT_EQ(Expression(), place.saved);
        }
        std::vector<Pane*> panes;
        EditorUI::Get().FindPanes(MakePaneCode(place.kind == kDialogue ? "DGFL" : "ACTN"), panes);
        EXPECT_TRUE(panes.empty()) << "the pane closed";
    }
}

// A scene switch with the text window open: the text goes into the scene it
// was typed for, which the save question then writes; the next scene gets
// none of it.
TEST_F(EditsWindow, ASceneSwitchTakesTheTextBeingTypedIntoItsOwnScene) {
    for (const Place& place : Places()) {
        SCOPED_TRACE(place.name);
        (this->*place.open)();
        if (HasFatalFailure()) return;
        Type(place.typed);
        panels.sheetAnswers.push_back(Panels::kFirstButton); // "Save"
        Chord(SDL_SCANCODE_N, false);
        Frames(4);
        ASSERT_EQ(panels.sheets.size(), 1u) << "asked to save first";
        panels.sheets.clear();
        EXPECT_FALSE(TextWindowOpen());
        EXPECT_FALSE(One("Button").IsValid()) << "the new scene is open";
        EXPECT_FALSE(Project_is_dirty()) << "nothing typed landed in the new scene";
        const std::string saved = ReadAll(project + "/" + place.file);
        EXPECT_EQ(Occurrences(saved, place.saved), 1u) << saved;
        EditorUI::Get().MenuOpenScene((project + "/Main.pls").c_str());
        Frames(3);
        ASSERT_TRUE(One("Button").IsValid());
    }
}

// The desktop asks the editor to quit (its window closed) while the text
// window is open: the quit asks to save what was typed, and the save writes
// it. (Ctrl+Q goes through the menus, as Ctrl+S does.)
TEST_F(EditsWindow, QuitTakesTheTextBeingTyped) {
    OpenSignText();
    if (HasFatalFailure()) return;
    Type(" there");
    panels.sheetAnswers.push_back(Panels::kFirstButton); // "Save"
    PushWindowClose();
    FramesUntil([&] { return client.IsTerminated(); });
    ASSERT_EQ(panels.sheets.size(), 1u) << "asked to save first";
    ASSERT_TRUE(client.IsTerminated());
    UiProbe::Enable(false);
    gpu::test::setCaptureBackBuffer(false);
    AppDelegate::Shared().WillTerminate();
    started = false;
    EXPECT_EQ(Occurrences(ReadAll(project + "/Text Database.txt"), "Hello there"), 1u);
}

// More input between two frames than SDL's own queue holds (65,535 events):
// 25,000 keys typed into the sign's text window, then the window's close or
// Ctrl+Q. The close or Quit asks within a bounded count of frames, with every
// character in the text, and no key or button is left down. SDL dropped what
// did not fit, the close and Ctrl+Q among it, and a release lost left a key
// held.
TEST_F(EditsWindow, AFloodLargerThanTheSystemsQueueIsTypedWholeBeforeTheCloseAsks) {
    std::string greeting = Greeting();
    const struct {
        const char* what;
        std::vector<SDL_Event> closer;
    } closers[] = {
        {"the window's close", {[this] {
             SDL_Event close{};
             close.type = SDL_WINDOWEVENT;
             close.window.event = SDL_WINDOWEVENT_CLOSE;
             close.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(desktop.GetNativeWindow()));
             return close;
         }()}},
        {"Ctrl+Q",
         {KeyEvent(true, SDL_SCANCODE_LCTRL, KMOD_LCTRL), KeyEvent(true, SDL_SCANCODE_Q, KMOD_LCTRL),
          KeyEvent(false, SDL_SCANCODE_Q, KMOD_LCTRL), KeyEvent(false, SDL_SCANCODE_LCTRL)}},
    };
    for (const auto& c : closers) {
        SCOPED_TRACE(c.what);
        OpenSignText();
        if (HasFatalFailure()) return;
        int refused = 0;
        const auto push = [&refused](SDL_Event e) {
            if (SDL_PushEvent(&e) < 0) ++refused;
        };
        std::string typed;
        for (int i = 0; i < 25000; ++i) {
            const char ch = char('a' + i % 26);
            typed += ch;
            SDL_Event text{};
            text.type = SDL_TEXTINPUT;
            text.text.text[0] = ch;
            push(KeyEvent(true, SDL_Scancode(SDL_SCANCODE_A + i % 26)));
            push(text);
            push(KeyEvent(false, SDL_Scancode(SDL_SCANCODE_A + i % 26)));
        }
        for (const SDL_Event& e : c.closer) push(e);
        EXPECT_EQ(refused, 0);
        panels.sheets.clear();
        panels.sheetAnswers.push_back(Panels::kFirstButton + 1); // "Cancel"
        const uint64_t start = client.GetFramesDrawn();
        ASSERT_TRUE(FramesUntil([&] { return !panels.sheets.empty(); })) << "never asked";
        EXPECT_LE(client.GetFramesDrawn() - start, uint64_t(UIGlue::kMostFramesWaiting + 3));
        greeting += typed;
        EXPECT_EQ(Greeting().size(), greeting.size());
        EXPECT_TRUE(Greeting() == greeting) << "every character, in order";
        Frames(3);
        const ImGuiIO& io = ImGui::GetIO();
        EXPECT_EQ(std::count(std::begin(io.KeysDown), std::end(io.KeysDown), true), 0) << "a key left down";
        EXPECT_EQ(std::count(std::begin(io.MouseDown), std::end(io.MouseDown), true), 0) << "a button left down";
        EXPECT_FALSE(client.IsTerminated());
    }
}

// Text typed, then Play and Stop: the game shows it, Play wrote it for the
// game, and the file is back as last saved once the game stops, the title
// still marked. "Don't Save" at New Scene, at a scene switch and at the
// window's close leaves the file as it was, and the editor without the
// text (the restarted editor too).
TEST_F(EditsWindow, PlayThenDontSaveLeavesTheTextsAsLastSaved) {
    const std::string file = project + "/Text Database.txt";
    const std::string saved = ReadAll(file);
    const struct {
        const char* road;
        std::function<void()> go;
    } roads[] = {
        {"New Scene", [this] { Chord(SDL_SCANCODE_N, false); }},
        {"a scene switch",
         [this] {
             panels.panelAnswers.push_back({Panels::kOK, project + "/Main.pls"});
             Chord(SDL_SCANCODE_O, false);
         }},
        {"the window's close",
         [this] { PushWindowClose(); }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        OpenSignText();
        if (HasFatalFailure()) return;
        Type(" D3");
        Chord(SDL_SCANCODE_P, false);
        Frames(5);
        ASSERT_TRUE(Player_is_running());
        Handle<GameObject> sign = One("Sign", GetPlayModeAppRoot(false));
        ASSERT_TRUE(sign.IsValid());
        EXPECT_EQ(sign->GetComponent<TextComponent>()->text, "Hello D3");
        EXPECT_EQ(Occurrences(ReadAll(file), "Hello D3"), 1u) << "written for the game";
        ChooseMenu("Run", "Stop");
        Frames(3);
        ASSERT_FALSE(Player_is_running());
        EXPECT_EQ(ReadAll(file), saved) << "back as last saved";
        EXPECT_EQ(Greeting(), "Hello D3");
        EXPECT_EQ(client.MakeTitle().rfind("* ", 0), 0u) << client.MakeTitle();

        panels.sheetAnswers.push_back(Panels::kFirstButton + 2); // "Don't Save"
        road.go();
        FramesUntil([&] { return client.IsTerminated() || (!panels.sheets.empty() && !Project_is_dirty()); });
        ASSERT_EQ(panels.sheets.size(), 1u) << "asked first";
        panels.sheets.clear();
        EXPECT_EQ(ReadAll(file), saved);
        if (client.IsTerminated()) {
            UiProbe::Enable(false);
            gpu::test::setCaptureBackBuffer(false);
            AppDelegate::Shared().WillTerminate();
            AppDelegate::Shared().Reset();
            ASSERT_TRUE(client.Init(nullptr, nullptr)) << "restarted";
            UiProbe::Enable(true);
            gpu::test::setCaptureBackBuffer(true);
            Frames(4);
        }
        EXPECT_EQ(Greeting(), "Hello");
        EXPECT_FALSE(Project_is_dirty());
        EditorUI::Get().MenuOpenScene((project + "/Main.pls").c_str());
        Frames(3);
        ASSERT_TRUE(One("Sign").IsValid());
        EXPECT_EQ(One("Sign")->GetComponent<TextComponent>()->text, "Hello");
    }
}

// The text window is open over the sign's text when another program writes
// the open scene: the offer to reload takes the keys, so the text goes in.
// Reload can then no longer be carried out without dropping it: an alert
// says so, the stage and the text stay, and the save asks about the scene.
TEST_F(EditsWindow, AReloadAnsweredAfterTheTypedTextWentInIsTold) {
    OpenSignText();
    if (HasFatalFailure()) return;
    Type("X");
    std::ofstream(project + "/Main.pls", std::ios::binary) << sampleScene;
    ASSERT_EQ(AwaitAlert(), "\xE2\x80\x9CMain.pls\xE2\x80\x9D was changed by another program.");
    Frames(3);
    EXPECT_FALSE(TextWindowOpen());
    EXPECT_EQ(Greeting(), "HelloX") << "the text went in";
    Click(Probed("Alert/Reload"));
    Frames(3);
    Shot("reload-after-commit");
    EXPECT_EQ(Alert().rfind("\xE2\x80\x9CMain.pls\xE2\x80\x9D was not reloaded: the editor holds changes made after "
                            "the question",
                            0),
              0u)
        << Alert();
    EXPECT_TRUE(One("Sign").IsValid()) << "the stage keeps the editor's version";
    EXPECT_EQ(Greeting(), "HelloX");
    EXPECT_EQ(ReadAll(project + "/Main.pls"), sampleScene);
    Click(Probed("Alert/OK"));
    Frames(2);

    Chord(SDL_SCANCODE_S, false);
    Frames(3);
    ASSERT_EQ(Alert(), "The scene \xE2\x80\x9CMain.pls\xE2\x80\x9D was changed by another program.");
    Click(Probed("Alert/Reload"));
    Frames(3);
    EXPECT_EQ(Alert(), "");
    EXPECT_FALSE(One("Sign").IsValid()) << "the other version on the stage";
    EXPECT_EQ(ReadAll(project + "/Main.pls"), sampleScene);
    EXPECT_EQ(Occurrences(ReadAll(project + "/Text Database.txt"), "HelloX"), 1u) << "the typed text saved";
    EXPECT_FALSE(Project_is_dirty());
}

// The Inspector's text popup ended by a click on an empty spot of the stage
// (which takes the selection away) puts its text in at once, once; typed
// again later, nothing comes back twice.
TEST_F(EditsWindow, TheTextPopupEndedByAClickOnTheStageCommitsOnce) {
    const int32_t steps = Steps();
    OpenSignText();
    if (HasFatalFailure()) return;
    Type(" ZZZ");
    Click(EmptyStage());
    Frames(3);
    EXPECT_FALSE(TextWindowOpen());
    EXPECT_EQ(GetEditorAppRoot(false)->selectionManager->GetCount(), 0) << "the click took the selection away";
    EXPECT_EQ(Greeting(), "Hello ZZZ") << "in at once";
    EXPECT_EQ(Steps(), steps + 1);
    Shot("popup-committed");

    OpenSignText();
    if (HasFatalFailure()) return;
    Type(" QQQ");
    Click(EmptyStage());
    Frames(3);
    EXPECT_EQ(Greeting(), "Hello ZZZ QQQ");
    EXPECT_EQ(Steps(), steps + 2);
    Chord(SDL_SCANCODE_S, false);
    Frames(3);
    const std::string saved = ReadAll(project + "/Text Database.txt");
    EXPECT_EQ(Occurrences(saved, "ZZZ"), 1u) << saved;
    EXPECT_EQ(Occurrences(saved, "Hello ZZZ QQQ"), 1u) << saved;
}

// An Action Editor edit tried while a game runs changes nothing: the field
// is read-only, the scene file stays as saved and no step is recorded.
TEST_F(EditsWindow, AnActionEditorEditDuringPlayIsRefused) {
    Handle<GameObject> button = One("Button");
    ASSERT_TRUE(button.IsValid());
    Handle<ActionSequence> list = button->GetComponent<ClickableComponent>()->actions;
    Action_add(WaitAction::kTypeCode, uint64_t(list.GetId()));
    auto* wait = dynamic_cast<WaitAction*>(list->GetAction(1).Get());
    ASSERT_NE(wait, nullptr);
    Chord(SDL_SCANCODE_S, false);
    Frames(3);
    ASSERT_FALSE(Project_is_dirty());
    const std::string file = ReadAll(project + "/Main.pls");
    const double seconds = wait->seconds.constant;
    const int32_t steps = Steps();
    ActionEditorPane* pane = OpenButtonsActions();
    ASSERT_NE(pane, nullptr);
    const std::string title = pane->title;

    Chord(SDL_SCANCODE_P, false);
    Frames(5);
    ASSERT_TRUE(Player_is_running());
    // Its tab, clicked to bring it in front of the game.
    ASSERT_NE(UiProbe::Find(title), nullptr) << "the Action Editor's tab";
    Click(Probed(title));
    Frames(3);
    Shot("play-action-editor");
    // The seconds typed as an author types a number: Ctrl+click, 5, Return.
    const UiProbeItem* field = nullptr;
    for (const UiProbeItem* item : UiProbe::Items())
        if (item->label == "##_0_slider" && item->frame == ImGui::GetFrameCount()) field = item;
    ASSERT_NE(field, nullptr) << "the Wait's seconds";
    Push(KeyEvent(true, SDL_SCANCODE_LCTRL, KMOD_LCTRL));
    Frames(1);
    Click(field->rect.GetCenter());
    Push(KeyEvent(false, SDL_SCANCODE_LCTRL, 0));
    Frames(1);
    Type("5");
    Key(SDL_SCANCODE_RETURN);
    Frames(3);
    // The expression's box does not open either.
    for (const UiProbeItem* item : UiProbe::Items())
        if (item->label == "##_1_text" && item->kind == "text box" && item->frame == ImGui::GetFrameCount())
            Click(item->rect.GetCenter());
    Frames(2);
    EXPECT_FALSE(TextWindowOpen());
    EXPECT_EQ(wait->seconds.constant, seconds);
    EXPECT_EQ(Steps(), steps);
    ChooseMenu("Run", "Stop");
    Frames(3);
    ASSERT_FALSE(Player_is_running());
    EXPECT_EQ(wait->seconds.constant, seconds) << "the field shows the list's own value";
    EXPECT_EQ(Steps(), steps);
    EXPECT_FALSE(Project_is_dirty());
    EXPECT_EQ(client.MakeTitle().rfind("* ", 0), std::string::npos) << "no edited mark";
    EXPECT_EQ(ReadAll(project + "/Main.pls"), file);
}

// A scene dropped during Play on Change Scene's greyed New Scene changes
// nothing and leaves no mark: after Stop one edit of the list is one undo
// step, and one undo takes it back.
TEST_F(EditsWindow, ADropOnAGreyedFieldDuringPlayLeavesNoMark) {
    Handle<GameObject> button = One("Button");
    ASSERT_TRUE(button.IsValid());
    Handle<ActionSequence> list = button->GetComponent<ClickableComponent>()->actions;
    Action_add(ChangeSceneAction::kTypeCode, uint64_t(list.GetId()));
    auto* change = dynamic_cast<ChangeSceneAction*>(list->GetAction(1).Get());
    ASSERT_NE(change, nullptr);
    const auto scene = [&] { return std::string(change->sceneName.IsValid() ? change->sceneName->CStr() : ""); };
    Chord(SDL_SCANCODE_S, false);
    Frames(3);
    ASSERT_FALSE(Project_is_dirty());
    const std::string file = ReadAll(project + "/Main.pls");
    const int32_t steps = Steps();
    ActionEditorPane* pane = OpenButtonsActions();
    ASSERT_NE(pane, nullptr);
    const std::string title = pane->title;
    // The field's middle: halfway from its label to the pane's right edge.
    const auto field = [&] {
        const UiProbeItem* label = UiProbe::Find("label:New Scene");
        EXPECT_NE(label, nullptr) << "Change Scene's New Scene";
        return label ? ImVec2(std::floor((label->rect.Max.x + float(pane->x + pane->width)) * 0.5f),
                              label->rect.GetCenter().y)
                     : ImVec2(-1, -1);
    };

    Chord(SDL_SCANCODE_P, false);
    Frames(5);
    ASSERT_TRUE(Player_is_running());
    Click(Probed(title));
    Frames(3);
    Drag(Probed("Project/Main.pls"), field());
    Frames(3);
    Shot("greyed-drop");
    EXPECT_EQ(scene(), "") << "the greyed field took nothing";
    ChooseMenu("Run", "Stop");
    Frames(3);
    ASSERT_FALSE(Player_is_running());
    EXPECT_EQ(Steps(), steps);
    EXPECT_FALSE(Project_is_dirty());
    EXPECT_EQ(ReadAll(project + "/Main.pls"), file);

    // One edit, one step; one undo takes it back.
    Drag(Probed("Project/Main.pls"), field());
    Frames(3);
    EXPECT_EQ(scene(), "Main.pls");
    EXPECT_EQ(Steps(), steps + 1) << "one edit is one step";
    Chord(SDL_SCANCODE_Z, false);
    Frames(3);
    EXPECT_EQ(scene(), "") << "the one undo undoes the edit";
}

// Characters past U+FFFF through every kind of text field, bytes on disk
// compared: the Text Database Editor's cell, the Inspector's Text and Name,
// an expression.
TEST_F(EditsWindow, CharactersPastUFFFFSurviveEveryField) {
    const struct {
        const char* what;
        std::function<void()> open;
        std::vector<std::string> typed;
        const char* file;
        std::string saved;
    } rows[] = {
        {"the emoji line's cell, x typed",
         [this] {
             EditorUI::Get().MenuShowTextDBEditor();
             Frames(3);
             Click(Probed("text:emoji"));
             Frames(2);
             ASSERT_TRUE(TextWindowOpen());
             Chord(SDL_SCANCODE_END, false);
         },
         {"x"}, "Text Database.txt", kGrin + kParty + "x\n"},
        {"the kanji line's cell, an emoji typed",
         [this] {
             Click(Probed("text:kanji"));
             Frames(2);
             ASSERT_TRUE(TextWindowOpen());
             Chord(SDL_SCANCODE_END, false);
         },
         {kGrin}, "Text Database.txt", kShikaru + kRu + kGrin + "\n"},
        {"the Inspector's Text", [this] { OpenSignText(); }, {kShikaru, kParty}, "Text Database.txt",
         "Hello" + kShikaru + kParty + "\n"},
        {"the Inspector's Name",
         [this] {
             Select("Sign");
             Click(Probed("##_Name"));
             Frames(1);
             Key(SDL_SCANCODE_END);
         },
         {kGrin, kShikaru}, "Main.pls", "Sign" + kGrin + kShikaru},
        {"an expression", [this] { OpenExpression(); }, {kShikaru}, "Main.pls", "clicks + 1" + kShikaru},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.open();
        if (HasFatalFailure()) return;
        for (const std::string& typed : row.typed) Type(typed.c_str());
        Click(Away());
        Frames(3);
        Chord(SDL_SCANCODE_S, false);
        Frames(3);
        EXPECT_FALSE(Project_is_dirty());
        const std::string saved = ReadAll(project + "/" + row.file);
        EXPECT_EQ(Occurrences(saved, row.saved), 1u) << saved;
        EXPECT_EQ(saved.find(kReplacement), std::string::npos) << "no character replaced";
    }
    Shot("wide-characters");
}

// Edit > Undo, Redo and Delete act with the Animation Editor open, chosen
// from the menu or by their keys, wherever the pointer is.
TEST_F(EditsWindow, TheEditMenuActsWithTheAnimationEditorOpen) {
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    Handle<GameObject> button = One("Button");
    ASSERT_TRUE(button.IsValid());
    const uint64_t id = uint64_t(button.GetId());
    editor->selectionManager->Select(button);
    Object_add_frame_animation();
    const int32_t clip = FrameAnimation_create(id, "Walk");
    ASSERT_EQ(clip, 0);
    // Each frame the whole picture about its middle: the button the stage
    // draws is the one it showed before, and its middle no grip.
    for (int i = 0; i < 4; ++i) {
        const int32_t rect = FrameAnimation_addRect(id, FrameAnimationRect{80, 32, 0, 0, 160, 64});
        FrameAnimation_sequence_addFrame(id, clip, rect, 0.25f);
    }
    Frames(3);
    const UiProbeItem* edit = ProbedPrefix("Edit Clips...##");
    ASSERT_NE(edit, nullptr);
    Click(edit->rect.GetCenter());
    Frames(4);
    std::vector<Pane*> panes;
    EditorUI::Get().FindPanes(MakePaneCode("ANED"), panes);
    ASSERT_EQ(panes.size(), 1u);
    const Pane* animation = panes[0];
    // Moved aside by its title bar, slowly, so that the stage shows.
    const ImVec2 grip(animation->x + 200.0f, animation->y + 8.0f);
    Move(grip);
    Button(true, grip);
    for (int i = 1; i <= 6; ++i) Move(ImVec2(grip.x + 150.0f * float(i), grip.y));
    Button(false, ImVec2(grip.x + 900.0f, grip.y));
    Frames(3);
    const ImRect over(animation->x, animation->y, animation->x + animation->width, animation->y + animation->height);

    // The button dragged on the stage.
    const Vec2 before = button->GetWorldPosition();
    const ImVec2 from = ToWindow(before);
    ASSERT_FALSE(over.Contains(from)) << "the button shows beside the Animation Editor";
    Move(from);
    Button(true, from);
    for (int i = 1; i <= 5; ++i) Move(ImVec2(from.x + 8.0f * float(i), from.y + 4.0f * float(i)));
    Button(false, ImVec2(from.x + 40.0f, from.y + 20.0f));
    Frames(3);
    const Vec2 dragged = button->GetWorldPosition();
    ASSERT_NE(dragged.x, before.x) << "the drag moved it";
    MainMenu_Linux& menu = MainMenu_Linux::Shared();
    EXPECT_EQ(menu.TitleOf(*menu.Find("Edit", "Undo")), "Undo Drag");
    Shot("animation-editor-open");

    const Pane* project = EditorUI::Get().GetPane(EditorUI::kProjectPane);
    const ImVec2 overProject(project->x + project->width * 0.5f, project->y + project->height * 0.5f);
    const ImVec2 overAnimation(over.GetCenter());
    const struct {
        const char* what;
        std::function<void()> act;
        bool moved; // where the button is afterwards: dragged, or back
    } steps[] = {
        {"Edit > Undo", [&] { ChooseMenu("Edit", "Undo"); }, false},
        {"Edit > Redo", [&] { ChooseMenu("Edit", "Redo"); }, true},
        {"Ctrl+Z over the Project pane",
         [&] {
             Move(overProject);
             Chord(SDL_SCANCODE_Z, false);
         },
         false},
        {"Ctrl+Shift+Z over the Project pane",
         [&] {
             Move(overProject);
             Chord(SDL_SCANCODE_Z, true);
         },
         true},
        {"Ctrl+Z over the Animation Editor",
         [&] {
             Move(overAnimation);
             Chord(SDL_SCANCODE_Z, false);
         },
         false},
        {"Ctrl+Shift+Z over the Animation Editor",
         [&] {
             Move(overAnimation);
             Chord(SDL_SCANCODE_Z, true);
         },
         true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        Frames(3);
        EXPECT_EQ(button->GetWorldPosition().x, step.moved ? dragged.x : before.x);
    }
    editor->selectionManager->Select(button);
    Frames(2);
    ChooseMenu("Edit", "Delete");
    Frames(3);
    EXPECT_FALSE(One("Button").IsValid()) << "Edit > Delete took the selected button";
    EXPECT_EQ(menu.TitleOf(*menu.Find("Edit", "Undo")), "Undo Delete Object");
}

} // namespace
} // namespace PL

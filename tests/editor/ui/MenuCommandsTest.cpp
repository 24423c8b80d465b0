// The menu commands of the pane host: play mode, undo and the text field that
// owns the keyboard, the text-database choice, pane showing and closing.
#include <gtest/gtest.h>

#include <cstring>

#include "HostFixture.h"
#include "editor/ui/ModalDialog.h"

using namespace PL;

namespace {
// Returns a copy, so a later reset of the recorder does not change what was read.
std::vector<std::string> Calls() { return fake::Recorded().calls; }
// The calls logged since the mark.
std::vector<std::string> CallsSince(size_t mark) {
    // The mark is a position in the recorded list. It holds only until the list is cleared, so do
    // not call fake::Reset() between taking a mark and using it.
    const auto& calls = fake::Recorded().calls;
    return std::vector<std::string>(calls.begin() + std::ptrdiff_t(mark), calls.end());
}
} // namespace

// Works on a host with its preferences set up and two frames drawn, so the panes have been laid
// out before a command runs.
class MenuTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ui->InitPrefs();
        HostFrame();
        HostFrame();
    }
    size_t Mark() const { return fake::Recorded().calls.size(); }
};

TEST_F(MenuTest, PlayStartsTheSceneFromTheUserDataFolderInTheActiveLanguage) {
    // The folder and the scene name are joined with exactly one slash: "/data/" gives
    // "/data/playerScene.pls", as a folder without the slash would. With an empty folder there is
    // nothing to start, and not even the language is set.
    const struct {
        const char* folder;
        std::vector<std::string> calls;
        bool playing;
    } rows[] = {
        {"/home/a/.local/share/plotloom",
         {"Player_start(\"/home/a/.local/share/plotloom/playerScene.pls\")", "Player_set_language(\"Default\")"},
         true},
        {"/data/", {"Player_start(\"/data/playerScene.pls\")", "Player_set_language(\"Default\")"}, true},
        {"", {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.folder);
        // Each row starts with an empty call log and a stopped player, so the calls compared below
        // come from its own MenuPlay.
        fake::Reset();
        ui->playing = false;
        ui->userDataTree->path = row.folder;
        ui->MenuPlay();
        // The full list is compared, which also fixes the order: the player is started before it
        // is told the language.
        EXPECT_EQ(Calls(), row.calls);
        EXPECT_EQ(ui->playing, row.playing);
    }
    fake::Reset();
    ui->MenuStop();
    EXPECT_FALSE(ui->playing);
}

// A refused Play says why in an alert, not only in the log.
TEST_F(MenuTest, ARefusedPlayShowsWhy) {
    // The two refusals come from different places. The empty folder is turned down with no refusal
    // set in the fake, while the second row has a usable folder and is refused by the command,
    // whose text has to turn up in the alert.
    const struct {
        const char* folder;
        const char* refusal;
        const char* detail;
    } rows[] = {
        {"", "", "no user data folder"},
        {"/u", "A package is being exported.", "A package is being exported."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.folder);
        fake::Reset();
        fake::Recorded().playRefusal = row.refusal;
        ui->playing = false;
        ui->userDataTree->path = row.folder;
        ui->MenuPlay();
        EXPECT_FALSE(ui->playing);
        ModalDialog* alert = ui->GetModalDialog();
        // Stops here when there is no alert, since the checks that follow read through the
        // pointer.
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->open);
        EXPECT_EQ(alert->GetMessage(), "The game could not be played.");
        EXPECT_NE(alert->GetDetail().find(row.detail), std::string::npos) << alert->GetDetail();
        // Closed by hand, so that finding it open in the next row means that row opened it.
        alert->open = false;
    }
}

// A game that starts without what Play could not do for it plays, and the
// author is told what it went without.
TEST_F(MenuTest, APlayThatStartsWithoutTheUnsavedTextsSaysSo) {
    fake::Reset();
    // A warning, unlike a refusal, lets the game start. The alert then has to appear together with
    // playing being true.
    fake::Recorded().playWarning = "The text database could not be written for the game.";
    ui->playing = false;
    ui->userDataTree->path = "/u";
    ui->MenuPlay();
    EXPECT_TRUE(ui->playing);
    ModalDialog* alert = ui->GetModalDialog();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->open);
    EXPECT_EQ(alert->GetMessage(), "The game plays without your unsaved texts.");
    // Has to come before the reset below, which would empty the warning it is compared with.
    EXPECT_EQ(alert->GetDetail(), fake::Recorded().playWarning);
    alert->open = false;
    fake::Reset();
    ui->MenuStop();
}

TEST_F(MenuTest, PauseTogglesOnlyWhilePlayingAndAdvanceOnlyWhilePaused) {
    // Marks are used here because drawing the frames of SetUp may already have logged calls.
    size_t mark = Mark();
    ui->MenuPause();
    ui->MenuAdvance();
    EXPECT_TRUE(CallsSince(mark).empty()) << "not playing";
    ui->userDataTree->path = "/u";
    ui->MenuPlay();
    // Taken again after Play so that the calls which start the game are left out.
    mark = Mark();
    // Six commands give four calls. The first Advance is ignored because the game is running,
    // Pause stops it, two Advances step one frame each, the second Pause resumes, and the last
    // Advance is ignored again.
    ui->MenuAdvance();
    ui->MenuPause();
    ui->MenuAdvance();
    ui->MenuAdvance();
    ui->MenuPause();
    ui->MenuAdvance();
    EXPECT_EQ(CallsSince(mark),
              (std::vector<std::string>{"Player_pause()", "Player_step_frame()", "Player_step_frame()", "Player_resume()"}));
}

// Undoing turns the old undo title into the redo title and takes the new undo title from undoName;
// redoing works the other way round. From "Add Image / -", an undo with "Move" next gives "Move /
// Add Image", and another with nothing left gives "- / Move". The redo brings "Move" back as the
// undo title and takes "Add Image" from redoName.
TEST_F(MenuTest, UndoAndRedoPassTheTitlesAlong) {
    std::vector<std::string> titles;
    ui->callbacks.undoRedoTitles = [&](const char* undo, const char* redo) {
        // A null title means there is nothing to undo or redo, and is written as "-".
        titles.push_back(std::string(undo ? undo : "-") + " / " + (redo ? redo : "-"));
    };
    fake::Recorded().hooks.undoChanged("Add Image");
    fake::Recorded().undoName = "Move";
    ui->MenuUndo();
    fake::Recorded().undoName = nullptr;
    ui->MenuUndo();
    fake::Recorded().redoName = "Add Image";
    ui->MenuRedo();
    EXPECT_EQ(fake::Count("Edit_Undo()"), 2);
    EXPECT_EQ(fake::Count("Edit_Redo()"), 1);
    EXPECT_EQ(titles, (std::vector<std::string>{"Add Image / -", "Move / Add Image", "- / Move", "Move / Add Image"}));
    EXPECT_STREQ(ui->undoTitle, "Move");
    EXPECT_STREQ(ui->redoTitle, "Add Image");
}

// An inspector-style text field has the keyboard: the edit and zoom commands
// leave it its own keys, the document commands still run.
class TextFieldMenuTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        std::strcpy(buffer, "");
        ui->callbacks.saveScene = [this] { ++saves; };
        ui->callbacks.undoRedoTitles = [this](const char*, const char*) { ++titleUpdates; };
        // Gives the editor an undo title of its own, so a test can see that it stays untouched.
        // This calls the title callback, so the counter is set back to zero afterwards.
        fake::Recorded().hooks.undoChanged("Add Image");
        titleUpdates = 0;
        Frame(body);
        Frame(body);
        for (const char* c : {"a", "b"}) {
            TypeText(c);
            Frame(body);
        }
        // The tests below depend on this start: "ab" in the field, the caret at its end and the
        // keyboard held by ImGui.
        ASSERT_STREQ(buffer, "ab");
        ASSERT_TRUE(ImGui::GetIO().WantCaptureKeyboard);
    }
    char buffer[64] = "";
    // Asks for the focus once. Asking in every frame would pull the field back after the click
    // that is meant to leave it.
    bool focus = true;
    int saves = 0, titleUpdates = 0;
    // Draws the host's panes and then a window with the text field, all within one host frame.
    // Tests that choose a command call this between NewFrame and EndFrame and run the command
    // after it, when the field has already been handled for that frame.
    std::function<void()> body = [this] {
        ui->BeginFrame(view);
        ui->DrawPanes(view);
        ImGui::SetNextWindowPos(ImVec2(500, 500));
        ImGui::Begin("Typing", nullptr, ImGuiWindowFlags_NoSavedSettings);
        if (focus) {
            ImGui::SetKeyboardFocusHere();
            focus = false;
        }
        ImGui::InputText("##field", buffer, sizeof buffer);
        ImGui::End();
        ui->EndFrame();
    };
};

TEST_F(TextFieldMenuTest, CtrlZUndoesInTheFieldNotTheEditor) {
    // The user's own chord: the keys are down, and the shortcut table runs
    // the Undo command in the same frame.
    SetCtrl(true);
    KeyDown(kKeyLeftCtrl);
    KeyDown(SDL_SCANCODE_Z);
    NewFrame();
    body();
    // The field sees Ctrl+Z from the held keys, so the command must not press the chord again: one
    // undo turns "ab" into "a", and a second would take the "a" as well.
    ui->MenuUndo();
    EndFrame();
    SetCtrl(false);
    KeyUp(kKeyLeftCtrl);
    KeyUp(SDL_SCANCODE_Z);
    Frame(body);
    Frame(body);
    EXPECT_STREQ(buffer, "a");
    EXPECT_EQ(fake::Count("Edit_Undo()"), 0);
    // Neither the editor's undo nor its titles moved; "Add Image" is still the one set in SetUp.
    EXPECT_EQ(titleUpdates, 0);
    EXPECT_STREQ(ui->undoTitle, "Add Image");
}

TEST_F(TextFieldMenuTest, RedoChosenWithoutKeysPressesTheChordForTheField) {
    SetCtrl(true);
    // Real keys undo the "b" first, so that the field has something to redo.
    PressKey(SDL_SCANCODE_Z, body);
    SetCtrl(false);
    ASSERT_STREQ(buffer, "a");
    // Chosen from the menu: nothing is down, so the chord is pressed for it
    // (ImGui 1.86's text fields redo on Ctrl+Y).
    NewFrame();
    body();
    ui->MenuRedo();
    EndFrame();
    // The command ran after the field was drawn, so the field can only see the pressed chord in a
    // later frame. The result is read after these frames, when the modifiers must be up again too.
    Frame(body);
    Frame(body);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(fake::Count("Edit_Redo()"), 0);
    EXPECT_FALSE(ImGui::GetIO().KeyCtrl || ImGui::GetIO().KeyShift) << "no modifier left held";
}

TEST_F(TextFieldMenuTest, SaveStillRunsAndZoomDoesNothing) {
    NewFrame();
    body();
    ui->MenuSaveScene();
    ui->MenuZoomTo50();
    ui->MenuRecenterView();
    ui->MenuZoomTo200();
    EndFrame();
    // Saving works on the document and not on the text, so it does not wait for the field to lose
    // the keyboard.
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(fake::Count("View_set_zoom("), 0);
    // With the field let go, the zoom commands work.
    Click(ImVec2(5, kHeight - 5), body);
    // ImGui works out WantCaptureKeyboard at the start of a frame, so it takes another frame after
    // the click for the flag to drop.
    Frame(body);
    ASSERT_FALSE(ImGui::GetIO().WantCaptureKeyboard);
    NewFrame();
    body();
    ui->MenuZoomTo50();
    EndFrame();
    // The text is matched up to "0.5" with no closing bracket, so the check does not depend on how
    // the rest of the call is written.
    EXPECT_EQ(fake::Count("View_set_zoom(0.5"), 1);
}

TEST_F(TextFieldMenuTest, CutCopyAndPasteActOnTheFieldNotTheObjects) {
    // Chosen from the menu with nothing pressed: the chords go to the field.
    for (void (EditorUI::*item)() : {&EditorUI::MenuCopy, &EditorUI::MenuPaste}) {
        // Each command gets its own frame and two more for the chord to arrive. Paste therefore
        // finds what Copy put on the clipboard.
        NewFrame();
        body();
        ((*ui).*item)();
        EndFrame();
        Frame(body);
        Frame(body);
    }
    EXPECT_STREQ(buffer, "abab") << "the whole line copied, then pasted at the caret";
    // Nothing is selected, so Cut takes the entire line "abab" and not just the last "ab".
    NewFrame();
    body();
    ui->MenuCut();
    EndFrame();
    Frame(body);
    Frame(body);
    EXPECT_STREQ(buffer, "") << "the whole line cut";
    EXPECT_FALSE(ImGui::GetIO().KeyCtrl) << "no modifier left held";
    // All three object commands stay uncalled, though their menu items were the ones chosen.
    EXPECT_EQ(fake::Count("Objects_copy()"), 0);
    EXPECT_EQ(fake::Count("Objects_cut()"), 0);
    EXPECT_EQ(fake::Count("Object_paste()"), 0);
}

TEST_F(TextFieldMenuTest, DeleteActsInTheFieldNotOnTheObjects) {
    // With an object selected the editor would have something to delete, so the zero count at the
    // end shows that the field came first.
    fake::Recorded().selectionCount = 1;
    // Home moves the caret in front of the "a". At the end of the line Delete would have nothing
    // to remove.
    PressKey(SDL_SCANCODE_HOME, body);
    NewFrame();
    body();
    EXPECT_TRUE(ui->CanDelete());
    ui->MenuDelete();
    EndFrame();
    Frame(body);
    Frame(body);
    EXPECT_STREQ(buffer, "b") << "the character after the caret, as the Delete key";
    EXPECT_EQ(fake::Count("Selection_delete()"), 0);
}

// A pane with a selection of its own, as the Snapshots rows or the timeline's keys.
class DeletingPane : public RecordingPane {
public:
    using RecordingPane::RecordingPane;
    // Turns false once the rows are gone, which is what makes the host go on to the selected
    // objects.
    bool CanDeleteSelected() const override { return rows > 0; }
    // Returning true tells the host that the deletion has been dealt with here.
    bool DeleteSelected() override {
        rows = 0;
        return true;
    }
    int rows = 1;
};

TEST_F(MenuTest, DeleteTakesTheFocusedPanesSelectionElseTheSelectedObjects) {
    // The host owns the pane once it is added and deletes it; the pointer is kept only to look at
    // its state.
    auto* pane = new DeletingPane(MakePaneCode("SNAP"), "Rows##1");
    ui->AddPane(pane);
    HostFrame();
    ImGui::SetWindowFocus("Rows##1");
    // The focus is set between frames, and the pane's focused flag follows when the next frame is
    // drawn.
    HostFrame();
    ASSERT_TRUE(pane->focused);
    // Both the pane and the scene now have something to delete, so the first MenuDelete has to
    // choose.
    fake::Recorded().selectionCount = 1;
    EXPECT_TRUE(ui->CanDelete());
    ui->MenuDelete();
    EXPECT_EQ(pane->rows, 0);
    EXPECT_EQ(fake::Count("Selection_delete()"), 0) << "the pane's rows went, not the objects";
    // Its rows gone: the selected objects, while there are any.
    EXPECT_TRUE(ui->CanDelete());
    ui->MenuDelete();
    EXPECT_EQ(fake::Count("Selection_delete()"), 1);
    // The pane has no rows and the scene no selection, so Delete must be offered by neither.
    fake::Recorded().selectionCount = 0;
    EXPECT_FALSE(ui->CanDelete()) << "an enabled item that does nothing";
}

// A window that asks ImGui for the keyboard (as the animation editor once
// did whenever anything was hovered), or a button held down, is no text
// field being edited: the Edit menu's commands run their own.
TEST_F(MenuTest, TheEditCommandsRunWhileTheKeyboardIsClaimedWithoutATextField) {
    // Captured by reference: changing it between rounds changes what the next frames draw.
    bool claim = false;
    auto body = [&] {
        ui->BeginFrame(view);
        ui->DrawPanes(view);
        ImGui::SetNextWindowPos(ImVec2(500, 400));
        ImGui::SetNextWindowSize(ImVec2(200, 200));
        ImGui::Begin("Claiming", nullptr, ImGuiWindowFlags_NoSavedSettings);
        ImGui::Button("held", ImVec2(100, 100));
        // ImGui applies this request to the following frame, so it is repeated in every frame for
        // as long as the claim should last.
        if (claim) ImGui::CaptureKeyboardFromApp(true);
        ImGui::End();
        ui->EndFrame();
    };
    const struct {
        void (EditorUI::*command)();
        const char* call;
    } commands[] = {
        {&EditorUI::MenuUndo, "Edit_Undo()"},          {&EditorUI::MenuRedo, "Edit_Redo()"},
        {&EditorUI::MenuDelete, "Selection_delete()"}, {&EditorUI::MenuCut, "Objects_cut()"},
        {&EditorUI::MenuCopy, "Objects_copy()"},       {&EditorUI::MenuPaste, "Object_paste()"},
        {&EditorUI::MenuSelectAll, "Selection_select_all()"},
    };
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "a button held" : "a window claiming the keyboard");
        // Exactly one cause is active per round: the claim in the first, the held button in the
        // second.
        claim = !held;
        // The window starts at (500, 400), so this point is 50 to the right and 50 down, on the
        // 100 x 100 button below the title bar.
        MoveMouse(550, 450);
        if (held) MouseDown();
        Frames(2, body);
        // Shows that the flag alone is not what decides: ImGui wants the keyboard in both rounds,
        // and UIOwnsKeyboard still has to say no.
        ASSERT_TRUE(ImGui::GetIO().WantCaptureKeyboard);
        EXPECT_FALSE(ui->UIOwnsKeyboard());
        for (const auto& row : commands) {
            SCOPED_TRACE(row.call);
            // The log is not cleared between the rounds, so each command is measured against the
            // count just before it.
            const int before = fake::Count(row.call);
            NewFrame();
            body();
            ((*ui).*row.command)();
            // Looked at before EndFrame, while a key queued by the command would still be waiting.
            EXPECT_TRUE(ui->injectedKeys.empty()) << "no key pressed for a field";
            EndFrame();
            EXPECT_EQ(fake::Count(row.call), before + 1);
        }
        MouseUp();
        Frames(2, body);
    }
}

TEST_F(MenuTest, CutCopyPasteAndDuplicateRunTheObjectCommands) {
    // With no text field in the way, the commands below must go to the objects.
    ASSERT_FALSE(ImGui::GetIO().WantCaptureKeyboard);
    const size_t mark = Mark();
    ui->MenuCut();
    ui->MenuCopy();
    ui->MenuPaste();
    ui->MenuDuplicateSelected();
    EXPECT_EQ(CallsSince(mark),
              (std::vector<std::string>{"Objects_cut()", "Objects_copy()", "Object_paste()", "Objects_duplicate()"}));
}

TEST_F(MenuTest, TextDatabaseChoiceIgnoresAnIndexOutsideTheList) {
    int menuChanges = 0;
    ui->callbacks.textDBMenuChanged = [&] { ++menuChanges; };
    fake::Recorded().textDatabases = {"Default", "French"};
    // The list has two entries, so 0 and 1 are valid. The rejected values are one far beyond the
    // end, a negative one, and 2, the first past the end.
    for (int32_t index : {5, -1, 2}) {
        SCOPED_TRACE(index);
        fake::Recorded().calls.clear();
        ui->MenuSelectTextDB(index);
        EXPECT_TRUE(Calls().empty()) << "nothing read, nothing set";
        EXPECT_EQ(ui->activeTextDatabase, "Default");
    }
    // Rejected choices must not have the menu rebuilt either; only the valid choice below raises
    // the count to 1.
    EXPECT_EQ(menuChanges, 0);
    ui->MenuSelectTextDB(1);
    EXPECT_EQ(ui->activeTextDatabase, "French");
    EXPECT_EQ(fake::Count("TextDB_set_current(\"French\")"), 1);
    EXPECT_EQ(menuChanges, 1);
    // The next Play speaks French.
    ui->userDataTree->path = "/u";
    // The chosen database is kept by the host and passed on by Play, where the tests above saw
    // "Default".
    ui->MenuPlay();
    EXPECT_EQ(fake::Count("Player_set_language(\"French\")"), 1);
}

TEST_F(MenuTest, CloseDeletesTheFocusedDynamicPaneButNeverTheStage) {
    std::vector<std::string> log;
    ui->AddPane(new RecordingPane(MakePaneCode("ACTN"), "Action Editor -  Door##1", &log));
    HostFrame();
    // The stage has the focus: nothing closes.
    ui->MenuShowStage();
    HostFrame();
    HostFrame();
    // Makes sure the stage really has the focus; otherwise the close that follows would prove
    // nothing about it.
    ASSERT_TRUE(ui->GetStagePane()->focused);
    ui->MenuPerformClose();
    // The action editor is open but not focused, so it has to survive the command as well.
    EXPECT_EQ(ui->GetDynamicPanes().size(), 1u);
    EXPECT_TRUE(ui->GetStagePane()->open);
    // The action editor has it: it goes.
    ImGui::SetWindowFocus("Action Editor -  Door##1");
    HostFrame();
    ASSERT_TRUE(ui->GetDynamicPanes()[0]->focused);
    ui->MenuPerformClose();
    EXPECT_TRUE(ui->GetDynamicPanes().empty());
    // The pane logs its own deletion, which shows that the host destroyed it and did not merely
    // hide it.
    EXPECT_EQ(log.back(), "Action Editor -  Door##1 deleted");
}

TEST_F(MenuTest, ShowListsOpensActivatesAndFocusesItsTab) {
    Pane* lists = ui->GetPane(EditorUI::kListsPane);
    // Starts from a closed pane, so the command has to open it as well as bring it forward.
    lists->open = false;
    HostFrame();
    ui->MenuShowLists();
    EXPECT_TRUE(lists->open);
    HostFrame();
    HostFrame();
    EXPECT_TRUE(lists->focused);
    const dock::Node* leaf = Layout().LeafOf("Lists");
    ASSERT_NE(leaf, nullptr);
    // The active member is an index into the leaf's tabs; being docked in the leaf is not enough,
    // the Lists tab must be the one in front.
    EXPECT_EQ(leaf->tabs[size_t(leaf->active)], "Lists");
}

TEST_F(MenuTest, DocumentCommandsGoToTheShellCallbacks) {
    std::vector<std::string> log;
    ui->callbacks.newProject = [&] { log.push_back("new project"); };
    ui->callbacks.openProject = [&] { log.push_back("open project"); };
    ui->callbacks.newScene = [&] { log.push_back("new scene"); return true; };
    ui->callbacks.openScene = [&](const char* path) {
        // A null path asks the shell to let the user pick the file; the log writes it as
        // "(panel)".
        log.push_back(std::string("open scene ") + (path ? path : "(panel)"));
        return true;
    };
    ui->callbacks.saveSceneAs = [&] { log.push_back("save as"); };
    // One callback serves both export commands and tells them apart by the number: 0 from
    // MenuExportPackage, 1 from MenuExportPackageWeb.
    ui->callbacks.exportPackage = [&](int32_t target) { log.push_back("export " + std::to_string(target)); };
    ui->MenuNewProject();
    ui->MenuOpenProject();
    ui->MenuNewScene();
    ui->MenuOpenScene(nullptr);
    ui->MenuSaveScene(); // no callback: nothing
    ui->MenuSaveSceneAs();
    ui->MenuExportPackage();
    ui->MenuExportPackageWeb();
    // Seven entries from eight commands, in the order they were chosen: the save without a
    // callback leaves no trace.
    EXPECT_EQ(log, (std::vector<std::string>{"new project", "open project", "new scene", "open scene (panel)", "save as",
                                             "export 0", "export 1"}));
}

// The pane host: its fixed and dynamic panes, the project refresh, the shell
// callbacks and the editor core's hooks, the icons and injected keys.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "HostFixture.h"
#include "editor/ui/ModalDialog.h"
#include "editor/ui/ProgressBar.h"
#include "editor/ui/dock/DockSpace.h"

using namespace PL;

// Runs the editor's pane host through whole ImGui frames and checks what reaches its panes, the
// shell's callbacks and the editor core. Each test fills the callback slots it needs, triggers the
// host by a direct call, a hook or a frame, and then compares what was recorded. The fake core
// behind fake::Recorded() is the shared state: it holds the hooks the host installed, the script
// calls it made, and the playing and loading values it reads. Order matters throughout, because
// some requests are served inside a later frame while others must take effect before the call
// returns.
TEST_F(HostTest, FixedPanesInIndexOrderWithTheirCodesAndOpenFlags) {
    const struct {
        const char* code;
        const char* title;
        bool open;
        bool transient;
    } expected[EditorUI::kPaneCount] = {
        {"STAG", "Stage", true, false},
        {"INSP", "Inspector", true, false},
        {"PROJ", "Project", true, false},
        {"SNAP", "Snapshots", true, false},
        {"TOOL", "Tools", true, false},
        {"VARS", "Variables", true, false},
        {"PSET", "Project Settings", false, false},
        {"GENS", "Generate Images", true, false},
        {"ACHE", "Achievements", false, false},
        {"LGIN", "Sign in to Plotloom", false, true},
        {"PROG", "Progress", false, true},
        {"TXDB", "Text Database Editor", true, false},
        {"MODL", "Alert", false, true},
        {"ABOT", "About Plotloom", false, true},
        {"CNTL", "Controller Setup", false, false},
        {"LIST", "Lists", true, false},
    };
    // The loop index is both the table row and the pane id, so rows must stand in the order of the
    // host's pane constants. If kPaneCount grows without a new row, the last row is zero-filled
    // and c[0] below reads through a null pointer.
    for (int i = 0; i < EditorUI::kPaneCount; ++i) {
        SCOPED_TRACE(expected[i].title);
        const Pane* pane = ui->GetPane(i);
        ASSERT_NE(pane, nullptr);
        const char* c = expected[i].code;
        // The code is packed with its first letter in the top byte: "STAG" is 0x53, 0x54, 0x41,
        // 0x47 and so gives 0x53544147.
        EXPECT_EQ(pane->code, uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | uint32_t(c[3]));
        EXPECT_EQ(pane->title, expected[i].title);
        EXPECT_EQ(pane->open, expected[i].open);
        EXPECT_EQ(pane->IsTransient(), expected[i].transient);
    }
    // One past the end and one before the start must both give null, so an id from outside can be
    // tested instead of indexing past the panes.
    EXPECT_EQ(ui->GetPane(EditorUI::kPaneCount), nullptr);
    EXPECT_EQ(ui->GetPane(-1), nullptr);
    // The editor core's hooks are in place.
    const fake::Hooks& hooks = fake::Recorded().hooks;
    EXPECT_NE(hooks.progressBegin, nullptr);
    EXPECT_NE(hooks.undoChanged, nullptr);
    EXPECT_NE(hooks.documentChanged, nullptr);
    EXPECT_NE(hooks.objectsChanged, nullptr);
    EXPECT_NE(hooks.objectCreated, nullptr);
    EXPECT_NE(hooks.variableChanged, nullptr);
    EXPECT_NE(hooks.sceneLoaded, nullptr);
}

TEST_F(HostTest, ClosedFixedPaneGetsNoCalls) {
    MakeAllAvailable();
    HostFrame();
    HostFrame();
    // The default layout closed Snapshots: its window was never begun.
    EXPECT_FALSE(ui->GetPane(EditorUI::kSnapshotsPane)->open);
    // ImGui makes a window at its first Begin, so a null result shows that no frame so far began
    // it, not even the first.
    EXPECT_EQ(ImGui::FindWindowByName("Snapshots"), nullptr);
    ImGuiWindow* tools = ImGui::FindWindowByName("Tools");
    ASSERT_NE(tools, nullptr);
    ui->GetPane(EditorUI::kToolsPane)->open = false;
    // LastFrameActive is the frame number ImGui stamps on a window at Begin. If it stays the same
    // over the next two frames, the closed pane was not begun in either of them.
    const int before = tools->LastFrameActive;
    HostFrame();
    HostFrame();
    EXPECT_EQ(tools->LastFrameActive, before);
}

TEST_F(HostTest, ClosedDynamicPaneGoesAtTheEndOfThatFramesLoopAndTheNextIsStillDrawn) {
    std::vector<std::string> log;
    // The panes are made with new and handed over: the host deletes them, which the log shows as a
    // "deleted" entry.
    auto* first = new RecordingPane(MakePaneCode("ACTN"), "Action Editor -  A##1", &log);
    auto* second = new RecordingPane(MakePaneCode("ACTN"), "Action Editor -  B##2", &log);
    ui->AddPane(first);
    ui->AddPane(second);
    std::vector<Pane*> found;
    ui->FindPanes(MakePaneCode("ACTN"), found);
    EXPECT_EQ(found, (std::vector<Pane*>{first, second}));
    HostFrame();
    // Closing by the flag alone deletes nothing yet; the host acts on it during the next frame.
    first->open = false;
    // The first frame has already logged both panes' begins, so the log is emptied to leave just
    // the closing frame.
    log.clear();
    HostFrame();
    // The closed pane still gets its begin in this frame, is deleted after its own turn, and the
    // pane behind it is begun all the same. A loop that skipped an element after erasing one would
    // lose the "B##2 begin" entry.
    EXPECT_EQ(log, (std::vector<std::string>{"Action Editor -  A##1 begin", "Action Editor -  A##1 deleted",
                                             "Action Editor -  B##2 begin"}));
    // The vector still holds both panes from the first search. Getting exactly one back shows that
    // FindPanes replaces the contents rather than appending to them.
    ui->FindPanes(MakePaneCode("ACTN"), found);
    EXPECT_EQ(found, (std::vector<Pane*>{second}));
    // A pane that is not in the list is left alone.
    RecordingPane stranger(MakePaneCode("ACTN"), "Action Editor -  C##3");
    // This pane lives on the stack, so RemovePane must not delete a pane it doesn't find in its
    // list.
    ui->RemovePane(&stranger);
    EXPECT_EQ(ui->GetDynamicPanes().size(), 1u);
    second->log = nullptr; // the host outlives the log
}

TEST_F(HostTest, ProjectRefreshRunsOnceAtTheNextBeginFrameWithTheRootsTextDatabases) {
    auto& calls = fake::Recorded().calls;
    // Both callbacks write into the list where the fake core records its script calls, so a single
    // comparison checks the order across shell and core.
    ui->callbacks.refreshProjectListing = [&] { calls.push_back("refresh listing"); };
    ui->callbacks.textDBMenuChanged = [&] { calls.push_back("menu changed"); };
    auto file = [](const char* name, const char* ext) {
        auto f = std::make_shared<FileDesc>();
        f->name = name;
        f->extension = ext;
        f->kind = DirectoryItem::kFile;
        return f;
    };
    auto folder = std::make_shared<FolderDescription>();
    folder->name = "Texts";
    folder->kind = DirectoryItem::kFolder;
    // A matching name inside a folder: it must not be registered, since the refresh looks at the
    // root's own children.
    folder->children.push_back(file("Text Database (French).txt", "txt"));
    // Of these five children two qualify. "notes.txt" fails by its name, the folder is not
    // searched, and "Text Database.png" fails by its extension.
    ui->projectTree->children = {file("Text Database.txt", "txt"), file("notes.txt", "txt"), folder,
                                 file("Text Database (German).txt", "txt"), file("Text Database.png", "png")};
    HostFrame();
    calls.clear();
    // Three requests before a frame must collapse into one refresh, because the request is a
    // pending state and not a queue.
    ui->RequestProjectRefresh();
    ui->RequestProjectRefresh();
    ui->RequestProjectRefresh();
    EXPECT_TRUE(calls.empty()) << "nothing before the next frame";
    HostFrame();
    // Missing databases are removed before the present ones are registered, and the names are read
    // after both, so the menu is told of a change once the list is complete.
    EXPECT_EQ(calls, (std::vector<std::string>{"refresh listing", "TextDB_remove_missing()",
                                               "TextDB_register_file(\"Text Database.txt\")",
                                               "TextDB_register_file(\"Text Database (German).txt\")",
                                               "TextDB_get_names()", "menu changed"}));
    calls.clear();
    HostFrame();
    EXPECT_TRUE(calls.empty());
}

TEST_F(HostTest, CheckpointLabelGoesToTheTitlesCallback) {
    std::vector<std::pair<std::string, std::string>> seen;
    // A null title is turned into a visible word, because building a std::string from a null
    // pointer is undefined.
    ui->callbacks.undoRedoTitles = [&](const char* undo, const char* redo) {
        seen.emplace_back(undo ? undo : "(null)", redo ? redo : "(null)");
    };
    // Through the hook the editor core calls.
    std::string label = "Add Image";
    fake::Recorded().hooks.undoChanged(label.c_str());
    // Overwrites the string that was passed in. The title checked below must still read "Add
    // Image", so the host can't be leaning on the caller's buffer.
    label = "changed after the call";
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(std::string("Add Image"), std::string("(null)")));
    EXPECT_STREQ(ui->undoTitle, "Add Image");
    // A new checkpoint leaves nothing to redo, so the redo title is null both here and in the
    // callback.
    EXPECT_EQ(ui->redoTitle, nullptr);
}

TEST_F(HostTest, DocumentChangedRunsEveryFrameExceptWhilePlaying) {
    int changed = 0;
    ui->callbacks.documentChanged = [&] { ++changed; };
    HostFrame();
    HostFrame();
    EXPECT_EQ(changed, 2);
    // While the player runs, all four ways to report a change are tried: a frame, the two hooks
    // and the direct call. The count must stay at 2.
    fake::Recorded().playerRunning = true;
    HostFrame();
    fake::Recorded().hooks.documentChanged();
    fake::Recorded().hooks.objectsChanged();
    ui->NotifyDocumentChanged();
    EXPECT_EQ(changed, 2);
    fake::Recorded().playerRunning = false;
    fake::Recorded().hooks.documentChanged();
    fake::Recorded().hooks.objectsChanged();
    ui->NotifyDocumentChanged();
    // No frame has run since playing stopped, so the rise from 2 to 5 comes from the two hooks and
    // the direct call, one each.
    EXPECT_EQ(changed, 5);
}

TEST_F(HostTest, EmptyCallbackSlotsGiveNeutralResults) {
    // Every shell service with no callback: nothing happens, nothing breaks.
    auto item = std::make_shared<FileDesc>();
    const struct {
        const char* name;
        std::function<bool()> neutral;
    } cases[] = {
        {"LoadPicture", [&] { return ui->LoadPicture(item, 10, 10).texture == TextureRecord::kNone; }},
        {"TakeCommittedText", [&] { return ui->TakeCommittedText("key") == nullptr; }},
        {"IsTextCommitted", [&] { return !ui->IsTextCommitted(); }},
        {"ClearCommittedText", [&] { ui->ClearCommittedText(); return true; }},
        {"ShowTextEditor", [&] { ui->ShowTextEditor("t", 1, 2, "key"); return ui->textEditKey.empty(); }},
        {"SaveProject", [&] { ui->SaveProject(); return true; }},
        {"NotifyDocumentChanged", [&] { ui->NotifyDocumentChanged(); return true; }},
        {"OnCheckpointAdded", [&] { ui->OnCheckpointAdded("x"); return true; }},
        {"LoadIcons", [&] { ui->LoadIcons(); return ui->GetIcon(0).texture == TextureRecord::kNone; }},
    };
    // Rows that end in "return true" pass as soon as their call comes back; the others also check
    // the neutral value. ShowTextEditor must leave its key empty, or the host would take an edit
    // to be open that no window shows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.neutral());
    }
    // And a whole frame with every slot empty, a project refresh included.
    ui->RequestProjectRefresh();
    HostFrame();
}

// A missing picture is asked for once, not every frame, and again only when
// the host is told to retry (a project opened, or the file appeared).
TEST_F(HostTest, MissingIconIsAskedForOnceUntilARetry) {
    std::map<std::string, int> asked;
    bool shadowReady = false;
    ui->callbacks.loadPicture = [&](const std::shared_ptr<FileDesc>& item, int32_t w, int32_t h) {
        // Icons are requested with -1 for both sizes.
        EXPECT_EQ(w, -1);
        EXPECT_EQ(h, -1);
        ++asked[item->name];
        TextureRecord record;
        // Until the flag is set, the default record goes back, which the host takes as a missing
        // picture.
        if (item->name == "shadow.png" && shadowReady) record = TextureRecord{5, 0, 96, 96};
        return record;
    };
    HostFrame();
    HostFrame();
    HostFrame();
    EXPECT_EQ(asked["shadow.png"], 1);
    EXPECT_EQ(asked["controller.png"], 1);
    EXPECT_TRUE(ui->IsMissingIcon("shadow.png"));
    EXPECT_FALSE(ui->IsMissingIcon("other.png"));
    // The picture could be loaded from here on, but the host doesn't poll for it: the count stays
    // at 1 until a retry is requested.
    shadowReady = true;
    HostFrame();
    EXPECT_EQ(asked["shadow.png"], 1) << "no retry without a reason";
    ui->RetryMissingIcons();
    HostFrame();
    HostFrame();
    // One retry asks once more for each missing icon, from 1 to 2. Two frames have run since, so
    // controller.png, which failed again, was remembered as missing again.
    EXPECT_EQ(asked["shadow.png"], 2);
    EXPECT_EQ(asked["controller.png"], 2);
    EXPECT_EQ(ui->GetIcon(0).texture, 5);
    EXPECT_FALSE(ui->IsMissingIcon("shadow.png"));
    // A retry covers the missing icons alone; shadow.png has its texture by now, so its count
    // stays at 2.
    ui->RetryMissingIcons();
    HostFrame();
    EXPECT_EQ(asked["shadow.png"], 2) << "a loaded icon is never asked for again";
}

TEST_F(HostTest, CommittedTextOnlyForTheSameKey) {
    bool committed = false;
    // The callback does nothing but has to be there: with an empty slot ShowTextEditor doesn't
    // record the key, and no key could match later.
    ui->callbacks.showTextEditor = [](const char*, int32_t, int32_t) {};
    ui->callbacks.isTextCommitted = [&] { return committed; };
    ui->callbacks.getCommittedText = [] { return "new text"; };
    ui->ShowTextEditor("old", 0, 0, "field-1");
    EXPECT_EQ(ui->TakeCommittedText("field-1"), nullptr) << "not committed yet";
    committed = true;
    // The keys must match as a whole. "field-10" extends the open field's key and "field-" is cut
    // short, so a comparison by prefix in either direction would fail here; the empty and null
    // keys get nothing either.
    const struct {
        const char* key;
        bool gets;
    } cases[] = {{"field-1", true}, {"field-10", false}, {"field-", false}, {"", false}, {nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key ? c.key : "(null)");
        const char* text = ui->TakeCommittedText(c.key);
        EXPECT_EQ(text != nullptr, c.gets);
        if (c.gets) {
            EXPECT_STREQ(text, "new text");
        }
    }
}

// The shell's text window as a stand-in: open or not, and what it commits.
struct FakeTextWindow {
    // At most one of the two flags is set: opening sets open and clears committed, ending does the
    // reverse, and taking the text clears both.
    bool open = false, committed = false;
    std::string text;
    int forced = 0;
    // The callbacks keep this object's address, so it must stay alive and in place for as long as
    // the host may call them.
    void Install(EditorUI& ui) {
        // Opening starts from the shown text, so an edit that ends without typing commits the same
        // text it was given.
        ui.callbacks.showTextEditor = [this](const char* shown, int32_t, int32_t) {
            open = true;
            committed = false;
            text = shown ? shown : "";
        };
        ui.callbacks.showLineEditor = ui.callbacks.showTextEditor;
        ui.callbacks.isTextCommitted = [this] { return committed; };
        // The pointer leads into this object's string and holds until the text is next changed,
        // for instance by opening another field.
        ui.callbacks.getCommittedText = [this] { return text.c_str(); };
        // Clears the flag and keeps the text, so tests can read from the flag whether the host
        // took or dropped an edit.
        ui.callbacks.clearCommittedText = [this] { committed = false; };
        ui.callbacks.commitTextEditor = [this] {
            ++forced;
            // With no edit open, a forced commit must not raise the flag, or the host would be
            // handed the text of an earlier edit.
            if (open) committed = true;
            open = false;
        };
    }
    // The edit ends as a click elsewhere ends it, with the text typed.
    void End(const std::string& typed) {
        text = typed;
        committed = true;
        open = false;
    }
};

// A text field opened with a place for its text gets it once, as soon as
// its edit ends, whatever is drawn by then; an edit that changed nothing
// gives nothing; a command commits the open edit first.
TEST_F(HostTest, AnEndedEditReachesItsFieldsPlaceOnceAtItsEnd) {
    FakeTextWindow window;
    window.Install(*ui);
    std::vector<std::string> applied;
    // Makes the place a field's text goes to. It records the field's name with the text, so a text
    // delivered to the wrong field shows up.
    auto into = [&](const char* name) {
        return [&applied, name](const char* text) { applied.push_back(std::string(name) + ": " + text); };
    };
    const struct {
        const char* what;
        std::function<void()> steps;
        std::vector<std::string> applied;
    } rows[] = {
        {"ended by a click elsewhere",
         [&] {
             // The fifth argument marks a one-line value, the sixth is the place for the text.
             ui->ShowTextEditor("old", 0, 0, "a", false, into("a"));
             window.End("new");
         },
         {"a: new"}},
        {"ended with nothing changed", [&] {
             // The committed text equals the one shown at opening, so nothing is handed on, which
             // spares the document an empty change.
             ui->ShowTextEditor("same", 0, 0, "a", false, into("a"));
             window.End("same");
         },
         {}},
        {"a line end in a one-line value", [&] {
             // Opened as a one-line value, so the text is cut at its first line end: "Score +
             // 1\nBonus" arrives as "Score + 1".
             ui->ShowTextEditor("x", 0, 0, "a", true, into("a"));
             window.End("Score + 1\nBonus");
         },
         {"a: Score + 1"}},
        {"committed by a command", [&] {
             ui->ShowTextEditor("Nobody answers.", 0, 0, "a", false, into("a"));
             window.text = "Nobody answers. Really";
             // No frame runs between this call and the check, so the text has to be delivered
             // inside CommitTextEdit. The two frames after the row must not deliver it a second
             // time.
             ui->CommitTextEdit();
             EXPECT_EQ(applied.size(), 1u) << "at once, before the command acts";
         },
         {"a: Nobody answers. Really"}},
        {"another field opened while one is open", [&] {
             ui->ShowTextEditor("one", 0, 0, "a", false, into("a"));
             window.text = "one typed";
             ui->ShowTextEditor("two", 0, 0, "b", false, into("b"));
             window.End("two typed");
         },
         {"a: one typed", "b: two typed"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        applied.clear();
        row.steps();
        HostFrame();
        // The second frame would show a repeated delivery as an extra entry in the list.
        HostFrame();
        EXPECT_EQ(applied, row.applied);
        // Holds for the unchanged edit too: the host clears the commit even when it hands nothing
        // on.
        EXPECT_FALSE(window.committed) << "taken";
    }
    applied.clear();
    ui->CommitTextEdit();
    EXPECT_TRUE(applied.empty()) << "nothing open: nothing handed on";
}

// Without a place for it, a field takes its text as it is drawn; one that is
// not drawn in the frame after the edit ended (its object deselected) never
// gets it later.
TEST_F(HostTest, ATextNoFieldTakesIsDroppedAfterAFrame) {
    FakeTextWindow window;
    window.Install(*ui);
    // No place is passed, so the text waits for a field that asks for it by key. Nothing drawn in
    // this test does.
    ui->ShowTextEditor("old", 0, 0, "field");
    window.End(" ZZZ");
    HostFrame();
    EXPECT_TRUE(window.committed) << "the field may still take it";
    // The first frame after the end leaves the commit for a field drawn in it; the second finds it
    // untaken and clears it.
    HostFrame();
    EXPECT_FALSE(window.committed);
    EXPECT_EQ(ui->TakeCommittedText("field"), nullptr);
}

TEST_F(HostTest, InjectedCtrlZReachesAnActiveTextFieldAsOneUndo) {
    static char buffer[64] = "";
    // The buffer is static and keeps its text if the test is repeated in one process, so it is
    // emptied first.
    std::strcpy(buffer, "");
    bool focus = true;
    // The field is drawn between the host's BeginFrame and EndFrame, as the injected keys are held
    // and released by the host's own frame steps.
    auto body = [&] {
        ui->BeginFrame(view);
        ui->DrawPanes(view);
        ImGui::SetNextWindowPos(ImVec2(500, 500));
        ImGui::Begin("Typing", nullptr, ImGuiWindowFlags_NoSavedSettings);
        // Focus is requested once. ImGui grants it in a following frame, which is why two frames
        // run before any typing.
        if (focus) {
            ImGui::SetKeyboardFocusHere();
            focus = false;
        }
        ImGui::InputText("##field", buffer, sizeof buffer);
        ImGui::End();
        ui->EndFrame();
    };
    Frame(body);
    Frame(body);
    // Typed one letter a frame; each letter becomes an undo step of its own in the text field.
    for (const char* c : {"a", "b", "c"}) {
        TypeText(c);
        Frame(body);
    }
    ASSERT_STREQ(buffer, "abc");
    // A menu command presses Ctrl+Z inside a frame, between two NewFrames.
    NewFrame();
    ui->BeginFrame(view);
    ui->DrawPanes(view);
    ImGui::Begin("Typing");
    ImGui::InputText("##field", buffer, sizeof buffer);
    ImGui::End();
    // The field has already been handled in this frame, so the keys must stay down past the
    // frame's end for it to see them in the next one.
    ui->InjectKey(kKeyLeftCtrl);
    ui->InjectKey(SDL_SCANCODE_Z);
    ui->EndFrame();
    EndFrame();
    EXPECT_TRUE(ImGui::GetIO().KeysDown[SDL_SCANCODE_Z]) << "held through the next NewFrame";
    Frame(body);
    EXPECT_FALSE(ImGui::GetIO().KeysDown[SDL_SCANCODE_Z]) << "released by that frame's EndFrame";
    EXPECT_FALSE(ImGui::GetIO().KeyCtrl);
    // Two more frames give a key that was still down the chance to act again; a second undo would
    // leave "a" instead of "ab".
    Frame(body);
    Frame(body);
    EXPECT_STREQ(buffer, "ab") << "one undo step, not two";
}

TEST_F(HostTest, ProgressCallbacksDriveThePopupAndFractionOneClosesIt) {
    const fake::Hooks hooks = fake::Recorded().hooks;
    ProgressBar* bar = ui->GetProgressBar();
    // The bar opens in the hook itself, before any frame is drawn.
    hooks.progressBegin("Exporting");
    EXPECT_TRUE(bar->open);
    hooks.progressUpdate("Packing images", 0.5f);
    HostFrame();
    HostFrame();
    // The popup's window is named after the task's title, not after the pane's own title,
    // "Progress".
    ImGuiWindow* popup = ImGui::FindWindowByName("Exporting");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->Active);
    EXPECT_FLOAT_EQ(popup->Size.x, ProgressBar::kWidth);
    EXPECT_FLOAT_EQ(popup->Size.y, ProgressBar::kHeight);
    EXPECT_FLOAT_EQ(popup->Pos.x, (kWidth - ProgressBar::kWidth) / 2);
    EXPECT_FLOAT_EQ(popup->Pos.y, (kHeight - ProgressBar::kHeight) / 2);
    hooks.progressUpdate("Done", 1.0f);
    // The full fraction is acted on when the bar is next drawn, so a frame is needed before it
    // counts as closed.
    HostFrame();
    EXPECT_FALSE(bar->open) << "closed before end was called";
    // ImGui drops a window's Active flag in a frame that doesn't begin it, hence one more frame
    // after the closing one.
    HostFrame();
    EXPECT_FALSE(popup->Active);
    // The end still arrives after the bar has closed itself, and must change nothing.
    hooks.progressEnd();
    EXPECT_FALSE(bar->open);
}

// A task that ends between frames, short of its last step (a flipbook
// import stopped, an export's last scene), takes its popup with it: nothing
// modal is left in ImGui's list, unseen, holding the editor's input; and a
// new task starts its bar at nothing done.
TEST_F(HostTest, AProgressEndedBetweenFramesLeavesNoModalBehind) {
    const fake::Hooks hooks = fake::Recorded().hooks;
    ProgressBar* bar = ui->GetProgressBar();
    // The second run checks that the first one's end leaves nothing that would close a later
    // task's bar. It draws its first frames before any update, on the begin call alone.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        hooks.progressBegin("Importing Flipbook");
        if (run == 0) hooks.progressUpdate("frame 1", 0.25f);
        HostFrame();
        HostFrame();
        ImGuiWindow* popup = ImGui::FindWindowByName("Importing Flipbook");
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(popup->Active) << "a new task's bar is not closed by the last one's end";
        EXPECT_NE(ImGui::GetTopMostPopupModal(), nullptr);
        hooks.progressUpdate("frame 2", 0.5f);
        // No frame runs between the end and the checks below, so the hook itself must take the
        // popup off ImGui's list; the pane is no longer drawn and couldn't do it later.
        hooks.progressEnd();
        EXPECT_FALSE(bar->open);
        EXPECT_EQ(ImGui::GetTopMostPopupModal(), nullptr) << "the ended task's popup still blocks the editor";
        EXPECT_FALSE(ui->IsAsking());
        // Unlike the popup list, the window's Active flag needs a frame to change.
        HostFrame();
        EXPECT_FALSE(popup->Active);
    }
}

TEST_F(HostTest, HostWorkAreaKeepsTheMenuBarClearFromTheFirstFrame) {
    ui->InitPrefs();
    std::vector<std::pair<int32_t, int32_t>> sizes;
    for (int i = 0; i < 4; ++i) {
        // The frame is written out step by step so that the menu bar can be drawn between ImGui's
        // NewFrame and the host's BeginFrame.
        NewFrame();
        // The shell draws its menu bar before the host's frame begins.
        if (ImGui::BeginMainMenuBar()) {
            if (ImGui::BeginMenu("File")) ImGui::EndMenu();
            ImGui::EndMainMenuBar();
        }
        ui->BeginFrame(gpu::TextureHandle(), nullptr, nullptr);
        ui->DrawPanes();
        ui->EndFrame();
        EndFrame();
        // The view size is kept for every frame, the first included, as a layout made before the
        // menu bar's height is known would show up as a differing first entry.
        sizes.emplace_back(ui->GetStagePane()->GetViewWidth(), ui->GetStagePane()->GetViewHeight());
    }
    // The stage view has its final size in the first frame: the shell resizes
    // the stage's frame buffer once, not twice.
    for (const auto& size : sizes) EXPECT_EQ(size, sizes[0]);
    ImGuiWindow* menu = ImGui::FindWindowByName("##MainMenuBar");
    ASSERT_NE(menu, nullptr);
    // The leaf's rectangle includes its tab strip, so it may touch the menu bar, within half a
    // pixel of rounding; the pane itself must lie wholly below the bar.
    EXPECT_GE(Layout().LeafOf("Stage")->rect.y, menu->Pos.y + menu->Size.y - 0.5f);
    EXPECT_GE(ui->GetStagePane()->y, menu->Pos.y + menu->Size.y);
}

TEST_F(HostTest, AShutDownHostLeavesTheLayoutToWhateverUiDrawsNext) {
    HostFrame();
    EXPECT_EQ(PL::DockSpace::Current(), &ui->Dock());
    // Panes find the dock through DockSpace::Current() as they begin, so a pointer left behind
    // would send another UI's windows into this host's layout.
    ui->Shutdown();
    // A pane of another UI in this process now draws as a window of its own.
    EXPECT_EQ(PL::DockSpace::Current(), nullptr);
}

TEST_F(HostTest, LoadingBarAndRefreshAll) {
    // The asset loading bar: a line across the top for the share loaded.
    fake::Recorded().assetsProgress = 0.5f;
    ImDrawData* data = HostFrameData();
    const ImDrawList* foreground = ImGui::GetForegroundDrawList();
    ASSERT_GT(foreground->VtxBuffer.Size, 0);
    // The bar's length is read from its right-most vertex: with half the assets loaded it must end
    // near the middle of the window.
    float right = 0.0f;
    for (const ImDrawVert& v : foreground->VtxBuffer) right = std::max(right, v.pos.x);
    EXPECT_NEAR(right, kWidth * 0.5f, 6.0f);
    (void)data;
    // Once everything is loaded no bar is drawn at all, so the foreground list has no vertices.
    fake::Recorded().assetsProgress = 1.0f;
    HostFrameData();
    EXPECT_EQ(ImGui::GetForegroundDrawList()->VtxBuffer.Size, 0);

    // Refresh all reaches the fixed panes, then the dynamic ones, at the end
    // of the frame; scene changes only the fixed ones.
    struct Counting : RecordingPane {
        using RecordingPane::RecordingPane;
        void OnRefresh() override { ++refreshes; }
        void OnSceneChanged() override { ++scenes; }
        int refreshes = 0, scenes = 0;
    };
    auto* pane = new Counting(MakePaneCode("ACTN"), "Action Editor -  A##1");
    ui->AddPane(pane);
    ui->RequestRefreshAll();
    HostFrame();
    EXPECT_EQ(pane->refreshes, 1);
    HostFrame();
    // The request was used up by the frame before; a second frame must not refresh again.
    EXPECT_EQ(pane->refreshes, 1);
    ui->NotifySceneChanged();
    // The notification goes out without a frame, and the dynamic pane's count stays at 0 because
    // it isn't among those told of scene changes.
    EXPECT_EQ(pane->scenes, 0);
}

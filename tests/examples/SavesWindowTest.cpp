// Saves in the real window, with the real folder watch: the open scene whose
// file another program removed (while the reload offer was open, and at
// another time) counts as unsaved, Ctrl+S writes it back and Quit and the
// window's close ask first; a named pipe in place of the open scene or of an
// edited text database is never written over, and the alert says so; while
// a game plays, a snapshot and a save are refused with words.
#include "EditorWindow.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "editor/core/Commands.h"
#include "editor/core/SnapshotCommands.h"
#include "editor/core/TextDBCommands.h"
#include "editor/ui/ModalDialog.h"
#include "platform/os/Panels.h"
#include "support/PipeDeadline.h"

namespace PL {
namespace {

using namespace window_test;

const std::string kMain = "\xE2\x80\x9CMain.pls\xE2\x80\x9D";

class SavesWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "SavesWindow"; }
    void SetUp() override {
        EditorWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        client.SetPanels(&panels);
        scene = project + "/Main.pls";
        EditorUI::Get().MenuOpenScene(scene.c_str());
        Frames(3);
        ASSERT_EQ(client.GetSceneFile(), scene);
        ASSERT_FALSE(Project_is_dirty());
    }
    void TearDown() override {
        EditorWindow::TearDown();
        client.SetPanels(nullptr);
    }
    static std::string Detail() {
        const ModalDialog* dialog = EditorUI::Get().GetModalDialog();
        return dialog && dialog->open ? dialog->GetDetail() : std::string();
    }
    static mode_t KindAt(const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
    }
    void CloseWindow() {
        PushWindowClose();
        Frames(2);
    }

    Panels_Fake panels;
    std::string scene;
};

// As the author met it: another program writes over Main.pls (the offer
// comes), then removes it, and Reload is answered. The alert says the file
// is gone, the title is marked, Ctrl+S writes the stage's scene back. Then
// the file is removed with nothing open: the watch tells of it, and Ctrl+Q
// and the window's close ask first; "Don't Save" leaves no file.
TEST_F(SavesWindow, AnOpenSceneWhoseFileWentIsWrittenBackOrAskedAbout) {
    const size_t buttons = Named(GetEditorAppRoot(false), "Button").size();
    ASSERT_GT(buttons, 0u);
    const std::string sample = ReadAll(scene);
    std::ofstream(scene, std::ios::binary | std::ios::trunc) << sample << "written by another program";
    ASSERT_EQ(AwaitAlert(), kMain + " was changed by another program.");
    ASSERT_EQ(std::remove(scene.c_str()), 0);
    Click(Probed("Alert/Reload"));
    Frames(3);
    Shot("reload-of-a-removed-scene");
    EXPECT_EQ(Alert(), kMain + " is gone: another program removed it.");
    EXPECT_NE(Detail().find("saving writes its file again"), std::string::npos) << Detail();
    EXPECT_TRUE(Marked()) << Title();
    EXPECT_EQ(Named(GetEditorAppRoot(false), "Button").size(), buttons) << "the stage keeps the scene";
    Click(Probed("Alert/OK"));
    Frames(2);

    Chord(SDL_SCANCODE_S, false);
    EXPECT_TRUE(FramesUntil([&] { return KindAt(scene) == S_IFREG && !Marked(); })) << Title();
    EXPECT_EQ(Alert(), "");
    EXPECT_FALSE(Project_is_dirty());
    EXPECT_GT(ReadAll(scene).size(), 0u);
    // The removal's batch, and the save's own write, come back through the
    // watch: neither is told.
    Frames(2);
    EXPECT_TRUE(FramesUntil([&] { return client.GetFolderWatch().SecondsUntilDue() < 0; }));
    Frames(2);
    EXPECT_EQ(Alert(), "");

    ASSERT_EQ(std::remove(scene.c_str()), 0);
    ASSERT_EQ(AwaitAlert(), kMain + " was removed by another program.");
    Frames(2);
    Shot("scene-removed");
    EXPECT_TRUE(Marked()) << Title();
    Click(Probed("Alert/OK"));
    Frames(2);

    panels.sheetAnswers.push_back(Panels::kFirstButton + 1); // "Cancel"
    Chord(SDL_SCANCODE_Q, false);
    Frames(3);
    ASSERT_EQ(panels.sheets.size(), 1u) << "Quit asks";
    EXPECT_FALSE(client.IsTerminated());
    panels.sheetAnswers.push_back(Panels::kFirstButton + 2); // "Don't Save"
    CloseWindow();
    EXPECT_TRUE(FramesUntil([&] { return client.IsTerminated(); }));
    EXPECT_EQ(panels.sheets.size(), 2u) << "the window's close asks";
    EXPECT_FALSE(std::filesystem::exists(scene)) << "Don't Save writes nothing";
}

// A named pipe another program put where the open scene's file was, then
// where an edited text database's was (told as its removal, once): Ctrl+S
// writes nothing there and does not wait on it, the alert names the file and
// says it is a named pipe, and the title keeps its mark. Each change the test makes is reported by the
// watch before the test goes on, as on a busy machine it may come late.
TEST_F(SavesWindow, APipeInPlaceOfAFileIsNotWrittenOver) {
    TextDB_set_value("Default", "greeting", "Hello");
    Chord(SDL_SCANCODE_S, false);
    Frames(3);
    const std::string texts = project + "/Text Database.txt";
    ASSERT_EQ(KindAt(texts), mode_t(S_IFREG));
    ASSERT_FALSE(Project_is_dirty());
    const struct {
        const char* name;
        std::string file;
        std::string alert;
        std::string pipeTold; // what the watch tells of the pipe, and of its removal
        std::string goneTold;
    } cases[] = {
        {"the scene", scene, "Unable to save the scene \xE2\x80\x9C" + scene + "\xE2\x80\x9D",
         kMain + " was removed by another program.", ""},
        {"the text database", texts, "Unable to save the text database \xE2\x80\x9CText Database.txt\xE2\x80\x9D",
         "\xE2\x80\x9CText Database.txt\xE2\x80\x9D was removed by another program.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.file == texts) TextDB_set_value("Default", "greeting", "Typed in the editor");
        else EditorUI::Get().MenuCreateEmptyGameObject();
        Frames(2);
        ASSERT_TRUE(Marked()) << Title();
        ASSERT_EQ(std::remove(c.file.c_str()), 0);
        ASSERT_TRUE(test::MakeOtherKind(c.file, test::OtherKind::kPipe));
        AwaitWatch();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(Alert(), c.pipeTold) << Detail();
        if (!c.pipeTold.empty()) {
            // A pipe offers no texts: the database's file counts as removed.
            EXPECT_NE(Detail().find(c.file == scene ? "A named pipe stands in its place" : "keeps your unsaved changes"),
                      std::string::npos)
                << Detail();
            Click(Probed("Alert/OK"));
            Frames(2);
        }
        const bool ended = test::EndsWithin({c.file}, [&] {
            Chord(SDL_SCANCODE_S, false);
            FramesUntil([] { return !Alert().empty(); });
        });
        ASSERT_TRUE(ended) << "the save waited on the pipe";
        Shot(std::string("pipe-") + (c.file == texts ? "texts" : "scene"));
        EXPECT_EQ(Alert(), c.alert + ": it is a named pipe, not a regular file.");
        EXPECT_EQ(Detail(), "Nothing was saved, and nothing was written over it: your changes stay unsaved.");
        EXPECT_EQ(KindAt(c.file), mode_t(S_IFIFO)) << "the pipe is left as it is";
        EXPECT_TRUE(Marked()) << Title();
        EXPECT_TRUE(Project_is_dirty());
        Click(Probed("Alert/OK"));
        Frames(2);
        // The pipe gone, the next save writes the file.
        ASSERT_EQ(std::remove(c.file.c_str()), 0);
        AwaitWatch();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(Alert(), c.goneTold) << Detail();
        if (!c.goneTold.empty()) {
            Click(Probed("Alert/OK"));
            Frames(2);
        }
        Chord(SDL_SCANCODE_S, false);
        EXPECT_TRUE(FramesUntil([&] { return KindAt(c.file) == S_IFREG && !Marked(); })) << Title();
        EXPECT_EQ(Alert(), "");
    }
    EXPECT_NE(ReadAll(texts).find("Typed in the editor"), std::string::npos);
}

// While the game plays, the Snapshots pane's "+" is greyed and takes no
// click, the menu's Capture Snapshot and Ctrl+S say why nothing is done;
// after Stop the editor's snapshots are as they were and the save writes.
TEST_F(SavesWindow, DuringPlayASnapshotAndASaveAreRefusedWithWords) {
    ChooseMenu("Window", "Snapshots");
    Frames(3);
    const int32_t snapshots = Snapshot_get_count();
    EditorUI::Get().MenuCreateEmptyGameObject();
    Frames(2);
    const std::string saved = ReadAll(scene);
    ChooseMenu("Run", "Play");
    ASSERT_TRUE(FramesUntil([] { return Player_is_running(); }));
    // The pane's tab in front again, as the author clicks it.
    EditorUI::Get().Dock().FocusWindow("Snapshots");
    Frames(3);

    Click(Probed("+"));
    Frames(4);
    EXPECT_EQ(Alert(), "") << "a greyed button";
    EXPECT_EQ(Snapshot_get_count(), snapshots);
    Move(Probed("+"));
    Frames(2);
    Shot("greyed-snapshot-button");

    // The menu bar's "Snapshots", between Run and Window: the pane's tab
    // has its title.
    const UiProbeItem* run = UiProbe::Find("Run");
    const UiProbeItem* window = UiProbe::Find("Window");
    ASSERT_TRUE(run && window);
    Click(ImVec2((run->rect.Max.x + window->rect.Min.x) / 2, run->rect.GetCenter().y));
    Frames(1);
    Click(Probed("Snapshots/Capture Snapshot"));
    Frames(3);
    EXPECT_EQ(Alert(), "The snapshot cannot be taken while the game plays.");
    Shot("snapshot-refused");
    Click(Probed("Alert/OK"));
    Frames(2);
    EXPECT_EQ(Snapshot_get_count(), snapshots);

    Chord(SDL_SCANCODE_S, false);
    Frames(3);
    EXPECT_EQ(Alert(), "The scene cannot be saved while the game plays.");
    Shot("save-refused");
    Click(Probed("Alert/OK"));
    Frames(2);
    EXPECT_EQ(ReadAll(scene), saved);
    EXPECT_TRUE(Player_is_running());

    ChooseMenu("Run", "Stop");
    ASSERT_TRUE(FramesUntil([] { return !Player_is_running(); }));
    EXPECT_EQ(Snapshot_get_count(), snapshots);
    EXPECT_TRUE(Marked()) << Title();
    Chord(SDL_SCANCODE_S, false);
    EXPECT_TRUE(FramesUntil([&] { return !Marked(); })) << Title();
    EXPECT_NE(ReadAll(scene), saved);
}

} // namespace
} // namespace PL

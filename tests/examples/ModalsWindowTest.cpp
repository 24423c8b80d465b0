// Modal windows in the real window, with the real file panels: an alert
// (another program's change to the open scene), a question ("Save changes
// ...?" of New Scene), a file panel (Save As) and, during Play, the alert
// about another program's change to a text database; each up when the
// window's close, Ctrl+Q, a shortcut (Ctrl+S) or another alert comes. At
// every frame one modal window is drawn while any holds the editor's input,
// the one up first until it is answered, then what came behind it; a close
// or a quit asks then, and its "Save" writes the author's files.
#include "EditorWindow.h"

#include <filesystem>
#include <fstream>

#include "editor/core/Commands.h"
#include "editor/core/TextDBCommands.h"
#include "editor/ui/ModalDialog.h"
#include "engine/core/HostHooks.h"
#include "engine/core/StorageInterface.h"

namespace PL {
namespace {

using namespace window_test;

enum class First { kAlert, kQuestion, kPanel, kPlayAlert };
enum class Then { kClose, kQuit, kShortcut, kAlert };

struct Pair {
    First first;
    Then then;
};

std::string NameOf(First first) {
    switch (first) {
    case First::kAlert: return "Alert";
    case First::kQuestion: return "Question";
    case First::kPanel: return "Panel";
    case First::kPlayAlert: return "PlayAlert";
    }
    return "";
}

std::string NameOf(Then then) {
    switch (then) {
    case Then::kClose: return "Close";
    case Then::kQuit: return "Quit";
    case Then::kShortcut: return "Shortcut";
    case Then::kAlert: return "Alert";
    }
    return "";
}

class ModalsWindow : public EditorWindow, public ::testing::WithParamInterface<Pair> {
protected:
    const char* StepsFolder() const override { return "ModalsWindow"; }
    // A text database as the author saved it before.
    void ConfigureDesktop() override {
        std::ofstream(project + "/Text Database.txt", std::ios::binary) << "greeting = Hello\n";
    }
    void SetUp() override {
        EditorWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        scene = project + "/Main.pls";
        texts = project + "/Text Database.txt";
        EditorUI::Get().MenuOpenScene(scene.c_str());
        Frames(3);
        ASSERT_EQ(client.GetSceneFile(), scene);
        objects = ObjectsIn(scene);
        ASSERT_GT(objects, 0u);
        // The author's edit: an object more.
        ChooseMenu("Object", "Create Empty Game Object");
        Frames(2);
        ASSERT_TRUE(Project_is_dirty());
    }

    // Frames, each looked at: while anything holds the editor's input, one
    // modal window is drawn, `shown` (a frame between two may show none).
    void FramesShowing(int n, const std::string& shown) {
        int blank = 0;
        for (int i = 0; i < n; ++i) {
            Frames(1);
            if (!client.IsAsking()) {
                ADD_FAILURE() << "nothing asks at frame " << i << ", " << shown << " expected";
                return;
            }
            const std::vector<std::string> drawn = ModalsDrawn();
            ASSERT_LE(drawn.size(), 1u) << "two modal windows at frame " << i;
            blank = drawn.empty() ? blank + 1 : 0;
            ASSERT_LE(blank, 1) << "input held with nothing drawn at frame " << i;
            if (!drawn.empty()) {
                EXPECT_EQ(drawn[0], shown) << "at frame " << i;
            }
        }
    }
    void PressClose() {
        PushWindowClose();
        Frames(1);
    }
    void Answer(const std::string& button) {
        PressWhenShown(button);
        Frames(2);
    }
    std::string AlertMessage() const {
        const ModalDialog* dialog = EditorUI::Get().GetModalDialog();
        return dialog && dialog->open ? dialog->GetMessage() : std::string();
    }

    // Opens the first modal window; its name, and the button that answers it.
    void OpenFirst(First first, std::string* window, std::string* answer) {
        switch (first) {
        case First::kAlert: {
            const std::string other = ReadAll(scene) + "written by another program";
            std::ofstream(scene, std::ios::binary | std::ios::trunc) << other;
            ASSERT_TRUE(FramesUntil([&] { return !AlertMessage().empty(); }));
            ASSERT_EQ(AlertMessage(), "\xE2\x80\x9CMain.pls\xE2\x80\x9D was changed by another program.");
            *window = "Alert";
            *answer = "Alert/OK";
            break;
        }
        case First::kQuestion:
            Chord(SDL_SCANCODE_N, false);
            *window = "##SaveChangesSheet";
            *answer = "sheet:Cancel";
            break;
        case First::kPanel:
            Chord(SDL_SCANCODE_S, true);
            *window = "##FilePanel";
            *answer = "panel:Cancel";
            break;
        case First::kPlayAlert: {
            TextDB_set_value("Default", "greeting", "Typed before play");
            Chord(SDL_SCANCODE_P, false);
            ASSERT_TRUE(Player_is_running()) << AlertMessage();
            std::ofstream(texts, std::ios::binary | std::ios::app) << "outside = added by another program\n";
            ASSERT_TRUE(FramesUntil([&] { return !AlertMessage().empty(); }));
            ASSERT_EQ(AlertMessage(), "\xE2\x80\x9CText Database.txt\xE2\x80\x9D was changed by another program.");
            *window = "Alert";
            *answer = "Alert/OK";
            break;
        }
        }
        ASSERT_TRUE(FramesUntil([&] { return ModalsDrawn() == std::vector<std::string>{*window}; })) << *window;
    }

    std::string scene, texts;
    size_t objects = 0;
};

TEST_P(ModalsWindow, OneIsDrawnAtATimeAndEachAnswerActs) {
    const Pair pair = GetParam();
    const std::string step = NameOf(pair.first) + "-then-" + NameOf(pair.then);
    std::string window, answer;
    OpenFirst(pair.first, &window, &answer);
    const std::string before = ReadAll(scene);

    switch (pair.then) {
    case Then::kClose: PressClose(); break;
    case Then::kQuit: Chord(SDL_SCANCODE_Q, false); break;
    case Then::kShortcut: Chord(SDL_SCANCODE_S, false); break;
    case Then::kAlert: ShowAlert("Raised while another window asks.", "It waits its turn."); break;
    }
    FramesShowing(8, window);
    Shot(step + "-1-first-still-drawn");
    EXPECT_FALSE(client.IsTerminated());
    EXPECT_EQ(ReadAll(scene), before) << "nothing runs behind a question";

    Answer(answer);
    if (pair.then == Then::kAlert) {
        FramesShowing(4, "Alert");
        EXPECT_EQ(AlertMessage(), "Raised while another window asks.");
        Shot(step + "-2-the-alert-behind");
        Answer("Alert/OK");
    }
    if (pair.then == Then::kShortcut || pair.then == Then::kAlert) {
        EXPECT_EQ(ReadAll(scene), before) << "the shortcut behind the question did nothing";
        PressClose();
    }
    // The close or quit asks now, about what stands.
    FramesShowing(4, "##SaveChangesSheet");
    EXPECT_FALSE(Player_is_running()) << "the game stops before the question";
    Shot(step + "-3-asked-to-save");
    Answer("sheet:Save");
    // Each file another program changed is asked about before it is written.
    ASSERT_TRUE(FramesUntil([&] {
        if (client.IsTerminated()) return true;
        UiProbe::Clear();
        Frames(1);
        if (UiProbe::Find("Alert/Replace")) Answer("Alert/Replace");
        return client.IsTerminated();
    })) << AlertMessage();
    EXPECT_EQ(ObjectsIn(scene), objects + 1) << "the author's edit is saved";
    if (pair.first == First::kPlayAlert) {
        const std::string saved = ReadAll(texts);
        EXPECT_NE(saved.find("Typed before play"), std::string::npos) << saved;
    }
}

std::vector<Pair> AllPairs() {
    std::vector<Pair> pairs;
    for (const First first : {First::kAlert, First::kQuestion, First::kPanel, First::kPlayAlert})
        for (const Then then : {Then::kClose, Then::kQuit, Then::kShortcut, Then::kAlert})
            pairs.push_back({first, then});
    return pairs;
}

INSTANTIATE_TEST_SUITE_P(Pairs, ModalsWindow, ::testing::ValuesIn(AllPairs()),
                         [](const ::testing::TestParamInfo<Pair>& info) {
                             return NameOf(info.param.first) + "Then" + NameOf(info.param.then);
                         });

} // namespace
} // namespace PL

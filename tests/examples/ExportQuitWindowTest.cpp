// A close or a quit while an export runs, in the real window with the real
// file panels: the author has an unsaved object, answers "Don't Save" at
// Export..., names the package, and the window's close or Ctrl+Q comes while
// the Export panel is open, as the export starts, or while its progress is
// drawn. The export runs to its end and its alert comes first; only then is
// the author asked about their scene, and "Save" writes their object, never
// the export's copy of the scene.
#include "EditorWindow.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <tuple>

#include "editor/core/Commands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/StageCommands.h"
#include "editor/ui/ModalDialog.h"
#include "engine/core/tar/Tar.h"
#include "support/AnotherUser.h"

namespace PL {
namespace {

using namespace window_test;

enum class When { kAtThePanel, kAsItStarts, kWhileItRuns };
enum class How { kClose, kQuit };
enum class Answer { kSave, kDontSave, kCancel };

struct Timing {
    How how;
    When when;
    Answer answer;
};

std::string NameOf(const Timing& t) {
    const char* how = t.how == How::kClose ? "Close" : "Quit";
    const char* when = t.when == When::kAtThePanel ? "AtThePanel" : t.when == When::kAsItStarts ? "AsItStarts" : "WhileItRuns";
    const char* answer = t.answer == Answer::kSave ? "Save" : t.answer == Answer::kDontSave ? "DontSave" : "Cancel";
    return std::string(how) + when + "Then" + answer;
}

const char* ButtonOf(Answer answer) {
    return answer == Answer::kSave ? "sheet:Save" : answer == Answer::kDontSave ? "sheet:Don't Save" : "sheet:Cancel";
}

class ExportQuitWindow : public EditorWindow, public ::testing::WithParamInterface<Timing> {
protected:
    const char* StepsFolder() const override { return "ExportQuitWindow"; }
    // Pictures of their own, each a package entry of its own: the export
    // writes one a frame, so it runs for frames.
    static constexpr int kPictures = 24;
    void ConfigureDesktop() override {
        for (int i = 0; i < kPictures; ++i)
            std::filesystem::copy_file(PL_SOURCE_DIR "/examples/button.png",
                                       project + "/picture" + std::to_string(i) + ".png");
    }
    void SetUp() override {
        EditorWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        scene = project + "/Main.pls";
        package = project + "/Game.plk";
        EditorUI::Get().MenuOpenScene(scene.c_str());
        Frames(3);
        ASSERT_EQ(client.GetSceneFile(), scene);
        for (int i = 0; i < kPictures; ++i)
            Scene_add_image((project + "/picture" + std::to_string(i) + ".png").c_str(), 10 * i, -100);
        Chord(SDL_SCANCODE_S, false);
        Frames(3);
        ASSERT_FALSE(Project_is_dirty());
        saved = ReadAll(scene);
        objects = ObjectsIn(scene);
        ASSERT_GT(objects, size_t(kPictures));
        // The author's edit: an object more, unsaved.
        ChooseMenu("Object", "Create Empty Game Object");
        Frames(2);
        ASSERT_TRUE(Project_is_dirty());
        onStage = StageObjects();
    }
    // The scene's objects but the editor's own (a selection's pivot and grips).
    static size_t StageObjects() {
        const auto& objects = GetEditorAppRoot(false)->sceneManager->GetCurrentScene()->GetObjects();
        return size_t(std::count_if(objects.begin(), objects.end(), [](const Handle<GameObject>& object) {
            return std::string(object->GetName()->CStr()).rfind("__", 0) != 0;
        }));
    }

    bool Drawn(const std::string& name) {
        const std::vector<std::string> drawn = ModalsDrawn();
        return std::find(drawn.begin(), drawn.end(), name) != drawn.end();
    }
    std::string AlertMessage() const {
        const ModalDialog* dialog = EditorUI::Get().GetModalDialog();
        return dialog && dialog->open ? dialog->GetMessage() : std::string();
    }
    void CloseOrQuit(How how) {
        if (how == How::kClose) PushWindowClose();
        else Chord(SDL_SCANCODE_Q, false);
    }

    std::string scene, package, saved;
    size_t objects = 0, onStage = 0;
};

TEST_P(ExportQuitWindow, WaitsForTheExportThenAsksAboutTheAuthorsScene) {
    const Timing t = GetParam();
    const std::string step = NameOf(t);
    Chord(SDL_SCANCODE_E, false);
    PressWhenShown("sheet:Don't Save");
    Frames(2);
    ASSERT_TRUE(FramesUntil([&] { return Drawn("##FilePanel"); }));
    Click(Probed("panel:name"));
    TypeName("Game");
    Frames(2);
    if (t.when == When::kAtThePanel) {
        CloseOrQuit(t.how);
        Frames(4);
        EXPECT_TRUE(Drawn("##FilePanel")) << "the panel stays";
        Shot(step + "-1-panel-stays");
    }
    // The panel's Save, held as a hand holds it; the close or quit comes in
    // the frame the export starts, right behind the release.
    UiProbe::Clear();
    Frames(1);
    const ImVec2 save = Probed("panel:Save");
    Move(save);
    Button(true, save);
    Frames(kHeldFrames);
    Push(ButtonEvent(false, save));
    if (t.when == When::kAsItStarts) CloseOrQuit(t.how);
    Frames(1);
    bool progressDrawn = false;
    if (t.when == When::kWhileItRuns) {
        ASSERT_TRUE(FramesUntil([&] {
            progressDrawn |= Package_is_exporting() && !ModalsDrawn().empty() && !Drawn("##FilePanel");
            return progressDrawn || !Package_is_exporting();
        }));
        ASSERT_TRUE(progressDrawn && Package_is_exporting()) << "the export ended before its progress was drawn";
        Shot(step + "-2-progress");
        CloseOrQuit(t.how);
    }
    // Every frame until the export's alert: nothing asked, nothing ended.
    bool asked = false;
    ASSERT_TRUE(FramesUntil([&] {
        asked |= Drawn("##SaveChangesSheet");
        return asked || client.IsTerminated() || !AlertMessage().empty();
    }));
    ASSERT_FALSE(asked) << "asked during the export";
    ASSERT_FALSE(client.IsTerminated()) << "ended during the export";
    EXPECT_FALSE(Package_is_exporting());
    EXPECT_EQ(AlertMessage(), "The package was exported to \xE2\x80\x9C" + package + "\xE2\x80\x9D.");
    ASSERT_TRUE(FramesUntil([&] { return Drawn("Alert"); }));
    Shot(step + "-3-exported");
    EXPECT_GT(ReadAll(package).size(), 0u) << "the package was written";
    EXPECT_EQ(ReadAll(scene), saved) << "nothing saved yet";
    PressWhenShown("Alert/OK");
    ASSERT_TRUE(FramesUntil([&] { return Drawn("##SaveChangesSheet"); })) << "the close or quit asks now";
    Shot(step + "-4-asked");
    PressWhenShown(ButtonOf(t.answer));
    Frames(3);
    EXPECT_EQ(client.IsTerminated(), t.answer != Answer::kCancel);
    switch (t.answer) {
    case Answer::kSave: EXPECT_EQ(ObjectsIn(scene), objects + 1) << "the author's object was saved"; break;
    case Answer::kDontSave: EXPECT_EQ(ReadAll(scene), saved); break;
    case Answer::kCancel:
        EXPECT_EQ(ReadAll(scene), saved);
        EXPECT_TRUE(Project_is_dirty());
        EXPECT_EQ(StageObjects(), onStage) << "the stage holds the author's scene";
        break;
    }
}

std::vector<Timing> AllTimings() {
    std::vector<Timing> timings;
    for (const How how : {How::kClose, How::kQuit})
        for (const When when : {When::kAtThePanel, When::kAsItStarts, When::kWhileItRuns})
            for (const Answer answer : {Answer::kSave, Answer::kDontSave, Answer::kCancel})
                timings.push_back({how, when, answer});
    return timings;
}

// Two exports to one name through the real panel: the second asks whether
// to replace the package, and the earlier one stands at the path byte for
// byte, every frame, until the new one is whole and takes its place.
class ExportReplaceWindow : public ExportQuitWindow {};

TEST_F(ExportReplaceWindow, TheEarlierPackageStaysUntilTheNewOneIsWhole) {
    const auto pressSave = [this] {
        UiProbe::Clear();
        Frames(1);
        Click(Probed("panel:Save"));
        Frames(1);
    };
    const auto hidden = [this] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(project))
            if (entry.path().filename().string()[0] == '.') names.push_back(entry.path().filename());
        return names;
    };
    Chord(SDL_SCANCODE_E, false);
    PressWhenShown("sheet:Don't Save");
    ASSERT_TRUE(FramesUntil([&] { return Drawn("##FilePanel"); }));
    Click(Probed("panel:name"));
    TypeName("Game");
    Frames(2);
    pressSave();
    ASSERT_TRUE(FramesUntil([&] { return !AlertMessage().empty(); }));
    PressWhenShown("Alert/OK");
    const std::string first = ReadAll(package);
    ASSERT_GT(first.size(), 0u);

    // The author's object saved: the next package differs.
    Chord(SDL_SCANCODE_S, false);
    Frames(3);
    ASSERT_FALSE(Project_is_dirty());
    Chord(SDL_SCANCODE_E, false);
    ASSERT_TRUE(FramesUntil([&] { return Drawn("##FilePanel"); }));
    PressWhenShown("panel:Game.plk");
    Frames(2);
    pressSave();
    Frames(3);
    EXPECT_TRUE(Drawn("##FilePanel")) << "the replace question";
    EXPECT_FALSE(Package_is_exporting());
    Shot("Replace-1-question");
    // The earlier package's file, untouched while the export runs: neither
    // written (its size and time) nor replaced (its inode).
    const auto identity = [this] {
        struct stat st {};
        stat(package.c_str(), &st);
        return std::make_tuple(st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    };
    const auto before = identity();
    pressSave();
    ASSERT_TRUE(Package_is_exporting());
    bool progressDrawn = false;
    ASSERT_TRUE(FramesUntil([&] {
        if (!AlertMessage().empty()) return true;
        EXPECT_EQ(identity(), before) << "the earlier package while the export runs";
        if (!progressDrawn && Package_is_exporting() && !ModalsDrawn().empty()) {
            progressDrawn = true;
            EXPECT_EQ(ReadAll(package), first);
            Shot("Replace-2-progress");
        }
        return false;
    }));
    EXPECT_TRUE(progressDrawn);
    EXPECT_EQ(AlertMessage(), "The package was exported to \xE2\x80\x9C" + package + "\xE2\x80\x9D.");
    Shot("Replace-3-exported");
    const std::string second = ReadAll(package);
    EXPECT_NE(second, first);
    TarReader tar;
    ASSERT_EQ(tar.OpenFile(package.c_str()), kTarOk);
    EXPECT_NE(tar.Find("project.plp"), nullptr);
    EXPECT_EQ(hidden(), std::vector<std::string>{});
}

// The sample's folder root's and sticky, its scene, project file and an
// earlier package root's and writable by anyone, the editor another user's:
// Ctrl+S is refused at once with the sticky folder's words, and so is
// Ctrl+E over the package, through the real panel and its replace question,
// before anything is written. Root's files stay byte for byte, and nothing
// is left beside them.
class ExportRefusedWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "ExportRefusedWindow"; }
    void SetUp() override {
        nobody = test::NobodyUser();
        if (!nobody) GTEST_SKIP() << "only root can act as another user";
        EditorWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        EditorUI::Get().MenuOpenScene((project + "/Main.pls").c_str());
        Frames(3);
        ASSERT_EQ(client.GetSceneFile(), project + "/Main.pls");
        package = project + "/pkg.plk";
        const std::string earlier = "root's earlier package";
        ASSERT_TRUE(WriteBytes(package, earlier.data(), earlier.size()));
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(project.c_str(), 01777), 0);
        for (const std::string& file : {project + "/Main.pls", project + "/Sample.plp", package})
            ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
        for (const auto& entry : std::filesystem::directory_iterator(project))
            before[entry.path().filename()] = ReadAll(entry.path());
        // The editor's settings and data folders are the other user's, as
        // their own home's are, and so are the steps' pictures.
        std::filesystem::create_directories(dir / "data/plotloom/" + EditorClient_Linux::kExportNotes);
        for (const std::string& own : {dir / "config", dir / "data"}) {
            ASSERT_EQ(::chown(own.c_str(), nobody->uid, nobody->gid), 0);
            for (const auto& entry : std::filesystem::recursive_directory_iterator(own))
                ASSERT_EQ(::lchown(entry.path().c_str(), nobody->uid, nobody->gid), 0);
        }
        ASSERT_EQ(::chown(artefacts.c_str(), nobody->uid, nobody->gid), 0);
        acting.emplace(*nobody);
        ASSERT_TRUE(acting->Acting());
    }
    void TearDown() override {
        acting.reset();
        EditorWindow::TearDown();
    }
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(project))
            files[entry.path().filename()] = ReadAll(entry.path());
        return files;
    }
    static std::string Detail() {
        const ModalDialog* dialog = EditorUI::Get().GetModalDialog();
        return dialog && dialog->open ? dialog->GetDetail() : std::string();
    }

    std::optional<test::OtherUser> nobody;
    std::optional<test::ActingAs> acting;
    std::string package;
    std::map<std::string, std::string> before;
};

TEST_F(ExportRefusedWindow, AnExportOverRootsPackageInAStickyFolderIsRefusedAsTheSaveIs) {
    const std::string q1 = "\xE2\x80\x9C", q2 = "\xE2\x80\x9D";
    const std::string why = ": its folder lets only the file's owner, root, replace it.";
    ChooseMenu("Object", "Create Empty Game Object");
    Frames(2);
    ASSERT_TRUE(Project_is_dirty());
    Chord(SDL_SCANCODE_S, false);
    EXPECT_EQ(AwaitAlert(), "Unable to save the project file " + q1 + project + "/Sample.plp" + q2 + why);
    ASSERT_TRUE(FramesUntil([] { return ModalsDrawn() == std::vector<std::string>{"Alert"}; }));
    Shot("1-save-refused");
    PressWhenShown("Alert/OK");
    ASSERT_TRUE(FramesUntil([] { return Alert().empty(); }));

    Chord(SDL_SCANCODE_E, false);
    PressWhenShown("sheet:Don't Save");
    ASSERT_TRUE(FramesUntil([] { return ModalsDrawn() == std::vector<std::string>{"##FilePanel"}; }));
    PressWhenShown("panel:pkg.plk");
    Frames(2);
    PressWhenShown("panel:Save");
    Frames(3);
    EXPECT_EQ(ModalsDrawn(), std::vector<std::string>{"##FilePanel"}) << "the replace question";
    Shot("2-replace-question");
    // The replace question's Save: the export is refused at once, and no
    // frame ever shows it running.
    PressWhenShown("panel:Save");
    bool exported = false;
    ASSERT_TRUE(FramesUntil([&] {
        exported |= Package_is_exporting();
        return !Alert().empty();
    }));
    EXPECT_FALSE(exported) << "the export started";
    EXPECT_EQ(Alert(), "Unable to write the package " + q1 + package + q2 + why);
    EXPECT_EQ(Detail(), "Nothing was written there.");
    ASSERT_TRUE(FramesUntil([] { return ModalsDrawn() == std::vector<std::string>{"Alert"}; }));
    Shot("3-export-refused");
    EXPECT_EQ(Files(), before) << "root's files as they were, and nothing beside them";
    PressWhenShown("Alert/OK");
    Frames(2);
    EXPECT_TRUE(Project_is_dirty()) << "the author's object stays unsaved";
}

INSTANTIATE_TEST_SUITE_P(Timings, ExportQuitWindow, ::testing::ValuesIn(AllTimings()),
                         [](const ::testing::TestParamInfo<Timing>& info) { return NameOf(info.param); });

} // namespace
} // namespace PL

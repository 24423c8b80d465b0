// The document commands with the real editor core, temporary folders, the
// fake desktop and scripted panels.
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/AnotherUser.h"
#include "support/ArchiveDump.h"
#include "support/ChildProcess.h"
#include "support/FolderChange.h"
#include "support/ImageTestSupport.h"
#include "support/Immutable.h"
#include "support/KilledChild.h"
#include "support/Patience.h"
#include "support/PipeDeadline.h"
#include "support/RefusingDisk.h"
#include "support/SnippetCopyRows.h"
#include "support/TempDir.h"
#include "FakeDesktop.h"
#include "TestPaths.h"
#include "editor/core/CommandFrame.h"
#include "editor/core/Commands.h"
#include "editor/core/AchievementCommands.h"
#include "editor/core/AssetCommands.h"
#include "editor/core/ControllerCommands.h"
#include "editor/core/DialogCommands.h"
#include "editor/core/ListCommands.h"
#include "editor/core/ObjectCommands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/SnapshotCommands.h"
#include "editor/core/StageCommands.h"
#include "editor/core/TextDBCommands.h"
#include "editor/core/TimeScaleCommands.h"
#include "editor/core/VariableCommands.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/ModalDialog.h"
#include "editor/ui/SnapshotsPane.h"
#include "editor/ui/UiProbe.h"
#include "engine/core/AppRoot.h"
#include "engine/core/FileSystem_Base.h"
#include "engine/core/Log.h"
#include "engine/core/PackageStorage.h"
#include "engine/entry/EngineEntry.h"
#include "engine/gpu/GpuTestHooks.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/RenderSystem.h"
#include "engine/media/TextAsset.h"
#include "engine/scene/FlipbookComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RenderBoundsComponent.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/PackageBuilder.h"
#include "engine/scene/Project.h"
#include "engine/text/DialogFlowComponent.h"
#include "engine/text/TextDatabase.h"
#include "engine/text/TextDatabaseManager.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"
#include "platform/os/Panels.h"
#include "platform/os/PlatformLayer_Fake.h"
#include "platform/shell/AppDelegate.h"
#include "platform/shell/EditorClient_Linux.h"
#include "platform/shell/MainMenu_Linux.h"

namespace PL {
namespace {

std::vector<std::string>& Logged() {
    static std::vector<std::string> lines;
    return lines;
}

std::string Bytes(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// A link put in place of another at once, as `ln -sfn` does.
void PointLink(const std::filesystem::path& link, const std::filesystem::path& to) {
    const std::filesystem::path fresh = link.string() + ".new";
    std::filesystem::create_symlink(to, fresh);
    std::filesystem::rename(fresh, link);
}

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::PrepareFakeDesktop(fake, dir / "config/plotloom/", dir / "data/plotloom/");
        client.SetPlatform(&fake);
        client.SetPanels(&panels);
        client.packageExport = [this](const char* path, int32_t web) {
            exported.push_back(std::string(path) + " " + std::to_string(web));
        };
        ASSERT_TRUE(client.Init(nullptr, nullptr));
        Logged().clear();
        SetLogCallbacks([](const char* text) { Logged().push_back(text); },
                        [](const char* text) { Logged().push_back(text); });
    }
    void TearDown() override {
        if (Player_is_running()) Player_dispose();
        AppDelegate::Shared().WillTerminate();
        SetLogCallbacks(nullptr, nullptr);
        client.SetPanels(nullptr);
        client.packageExport = nullptr;
        UnregisterAppRoot(GetPlayerPool());
        UnregisterAppRoot(0);
        AppDelegate::Shared().Reset();
    }
    // Frames until the scripted answers are taken.
    void Frames(int count = 2) {
        for (int i = 0; i < count; ++i) client.Frame();
    }
    // "Demo" made through New Project.
    std::string NewProject(const std::string& name = "Demo") {
        const std::string folder = dir / name;
        std::filesystem::create_directories(folder);
        panels.panelAnswers.push_back({Panels::kOK, folder});
        client.NewProjectCommand();
        Frames();
        return folder;
    }
    std::string Alert() {
        ModalDialog* dialog = EditorUI::Get().GetModalDialog();
        return dialog && dialog->open ? dialog->GetMessage() : "";
    }
    // Presses the open alert's button as a person does: the pointer goes
    // there, then the button is held for a frame and let go.
    void Answer(const std::string& button) {
        UiProbe::Enable(true);
        UiProbe::Clear();
        Frames();
        const UiProbeItem* item = UiProbe::Find("Alert/" + button);
        ASSERT_NE(item, nullptr) << button << " in " << Alert();
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = item->rect.GetCenter();
        client.Frame();
        io.MouseDown[0] = true;
        client.Frame();
        client.Frame();
        io.MouseDown[0] = false;
        client.Frame();
        UiProbe::Enable(false);
    }
    // The folder watch's batch delivered.
    void WatchBatch() {
        client.Frame();
        fake.now += FolderWatch::kLatency;
        client.Frame();
    }
    bool Quit() {
        AppDelegate::Shared().RequestQuit();
        return AppDelegate::Shared().HasTerminated();
    }
    bool Terminated() const { return AppDelegate::Shared().HasTerminated(); }
    // What the author does about an unsaved edit at Quit.
    enum class Then { kDontSave, kSave, kUndo };
    // Quit: Save or Don't Save at the question about the project file, whose
    // edit it is, or the edit undone first, so that nothing is asked.
    void QuitAfter(Then then) {
        AppDelegate::Shared().Reset();
        AppDelegate::Shared().confirmQuit = [this] { return client.ConfirmQuit(); };
        panels.sheets.clear();
        if (then == Then::kUndo) {
            Edit_Undo();
            EXPECT_FALSE(Project_is_dirty());
            EXPECT_TRUE(Quit()) << "nothing unsaved: no question";
            return;
        }
        EXPECT_FALSE(Quit());
        ASSERT_EQ(panels.sheets.size(), 1u);
        const std::string project = std::filesystem::path(client.GetProjectFile()).filename();
        EXPECT_EQ(panels.sheets[0].message, "Save changes to \xE2\x80\x9C" + project + "\xE2\x80\x9D before closing?");
        panels.sheetAnswers.push_back(then == Then::kSave ? 1000 : 1002);
        Frames(3);
        EXPECT_TRUE(Terminated());
    }
    // The editor started again on the project folder.
    bool Reopen(const std::string& folder) {
        AppDelegate::Shared().WillTerminate();
        AppDelegate::Shared().Reset();
        if (!client.Init(nullptr, nullptr)) return false;
        client.OpenProjectFolder(folder);
        Frames();
        return true;
    }
    // The scene on the stage saved to the file, and made the project's first
    // scene, which the Project Settings pane saves at once.
    void SaveAsTheFirstScene(const std::string& file) {
        panels.panelAnswers.push_back({Panels::kOK, file});
        client.SaveSceneCommand();
        Frames();
        GetCurrentAppRoot()->project->SetFirstScene(file.substr(file.rfind('/') + 1).c_str());
        EditorUI::Get().SaveProject();
        Frames();
    }
    // A project whose first scene, "Intro.pls", is saved with eight pictures,
    // so that its export takes frames, and one more picture ("extra.png")
    // added since and unsaved: an export's copy of the scene never holds it.
    std::string ExportableProject(const std::string& name) {
        const std::string folder = NewProject(name);
        const std::vector<uint8_t> picture = ReadBytes(PL_SOURCE_DIR "/examples/button.png");
        for (int i = 0; i <= 8; ++i) {
            const std::string file = i < 8 ? "pic" + std::to_string(i) + ".png" : "extra.png";
            EXPECT_TRUE(WriteBytes(folder + "/" + file, picture.data(), picture.size()));
        }
        for (int i = 0; i < 8; ++i) Scene_add_image((folder + "/pic" + std::to_string(i) + ".png").c_str(), 20 * i, 0);
        SaveAsTheFirstScene(folder + "/Intro.pls");
        EXPECT_FALSE(Project_is_dirty());
        Scene_add_image((folder + "/extra.png").c_str(), 0, 100);
        Frames();
        EXPECT_TRUE(Project_is_dirty());
        return folder;
    }
    // The same with "extra.png" saved too: nothing is left unsaved.
    std::string SavedExportableProject(const std::string& name) {
        const std::string folder = ExportableProject(name);
        client.SaveSceneCommand();
        Frames();
        EXPECT_FALSE(Project_is_dirty());
        return folder;
    }
    // The real export to the package, an unsaved-changes question answered
    // so when given; the alert at its end.
    std::string ExportTo(const std::string& package, int32_t answer = 0) {
        client.packageExport = nullptr;
        if (answer) panels.sheetAnswers.push_back(answer);
        panels.panelAnswers.push_back({Panels::kOK, package});
        client.ExportCommand(0);
        const auto end = std::chrono::steady_clock::now() + test::kPatience;
        while (Alert().empty() && std::chrono::steady_clock::now() < end) Frames(1);
        return Alert();
    }
    // The scene's objects but the editor's own (a selection's pivot and grips).
    size_t AuthorsObjects() {
        Handle<Scene> scene = GetCurrentAppRoot()->sceneManager->GetCurrentScene();
        if (!scene.IsValid()) return 0;
        return size_t(std::count_if(scene->GetObjects().begin(), scene->GetObjects().end(),
                                    [](const Handle<GameObject>& o) { return std::string(o->GetName()->CStr()).rfind("__", 0) != 0; }));
    }
    size_t CurrentObjects() {
        Handle<Scene> scene = GetCurrentAppRoot()->sceneManager->GetCurrentScene();
        return scene.IsValid() ? scene->GetObjects().size() : 0;
    }

    TempDir dir;
    PlatformLayer_Fake fake;
    Panels_Fake panels;
    EditorClient_Linux& client = EditorClient_Linux::Get();
    std::vector<std::string> exported;
};

TEST_F(DocumentTest, NewProjectInAnEmptyFolderWritesAndOpensIt) {
    const std::string folder = NewProject();
    ASSERT_EQ(panels.panels.size(), 1u);
    EXPECT_EQ(panels.panels[0].message, "Choose project folder.");
    EXPECT_EQ(panels.panels[0].prompt, "Choose");
    EXPECT_TRUE(panels.panels[0].chooseFolders);
    EXPECT_TRUE(panels.panels[0].allowNewFolders);
    EXPECT_TRUE(std::filesystem::exists(folder + "/Demo.plp"));
    EXPECT_EQ(client.GetProjectFile(), folder + "/Demo.plp");
    EXPECT_EQ(client.GetSceneFile(), "");
    EXPECT_FALSE(Project_is_dirty());
    EXPECT_EQ(CurrentObjects(), 0u);
    const auto& tree = EditorUI::Get().projectTree->children;
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0]->name, "Demo.plp");
    EXPECT_EQ(client.GetFolderWatch().GetFolder(), folder);
    EXPECT_EQ(fake.settings["project bookmark"], folder);
    EXPECT_EQ(FileSystem_Base::Get().GetProjectFolder(), folder);
    EXPECT_EQ(Alert(), "");
}

// New Project after a project with achievements, virtual buttons and axes
// and a clock: the new project's file and the editor hold none of them.
TEST_F(DocumentTest, ANewProjectHoldsNothingOfThePreviousProjectsSettings) {
    NewProject("First");
    Achievement_add("Finale");
    Controller_set_button_info(Controller_add_button(), "JumpButton", 0, false);
    Controller_set_axis_info(Controller_add_axis(), "SteerAxis", 0, 0, 1);
    Project_add_time_scale("SlowClock", 0.5f);
    EditorUI::Get().SaveProject();
    Frames();
    ASSERT_NE(Bytes(dir / "First/First.plp").find("JumpButton"), std::string::npos);

    const std::string folder = NewProject("Second");
    const std::string file = Bytes(folder + "/Second.plp");
    for (const char* name : {"Finale", "JumpButton", "SteerAxis", "SlowClock"})
        EXPECT_EQ(file.find(name), std::string::npos) << name;
    EXPECT_EQ(Achievement_get_count(), 0);
    EXPECT_EQ(Controller_get_button_count(), 0);
    EXPECT_EQ(Controller_get_axis_count(), 0);
    EXPECT_EQ(Project_get_time_scale_count(), 1);
    EXPECT_FALSE(GetCurrentAppRoot()->project->variables->HasVariableNamed("Ach_Finale"));
    EXPECT_FALSE(Project_is_dirty());
}

TEST_F(DocumentTest, NewProjectOverAnExistingOneWritesNothing) {
    const std::string folder = NewProject();
    ASSERT_TRUE(WriteBytes(folder + "/Demo.plp", "precious", 8));
    fake.settings["project bookmark"] = "elsewhere";
    panels.panelAnswers.push_back({Panels::kOK, folder + "/"});
    client.NewProjectCommand();
    Frames();
    EXPECT_EQ(Bytes(folder + "/Demo.plp"), "precious");
    EXPECT_NE(Alert().find("already holds a project"), std::string::npos) << Alert();
    EXPECT_EQ(fake.settings["project bookmark"], "elsewhere");
}

// The bookmark a project's open saves for the next start is told when the
// settings file cannot take it, and the file is left as it was: one written
// just before the start (another program may still be writing it), or one
// on a full disk. The project opens all the same.
TEST_F(DocumentTest, ABookmarkTheSettingsFileCannotTakeIsToldAndTheFileLeftAsItWas) {
    const std::string path = dir / "config/plotloom/settings.conf";
    const std::string theirs = "# by hand\ntts.voice = Ada\n";
    NewProject("Demo");
    NewProject("Other");
    const struct {
        const char* name;
        bool quiet;
        int diskError;
        const char* project; // opened, or made when new
        bool made;
        const char* why; // in the alert's detail; null: no alert
    } rows[] = {
        {"written long ago", true, 0, "Demo", false, nullptr},
        {"written just before the start", false, 0, "Other", false, "was written in the last 10 seconds"},
        {"on a full disk", true, ENOSPC, "Made", true, "its disk is full"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(WriteBytes(path, theirs.data(), theirs.size()) && (!row.quiet || SetModified(path, -3600)));
        SettingsFile settings;
        settings.Load(path); // as the start reads it
        fake.settingsFile = &settings;
        const std::string folder = dir / row.project;
        {
            std::optional<test::RefusingDisk> refusing;
            if (row.diskError) refusing.emplace(row.diskError, 0, "settings.conf");
            if (row.made) {
                NewProject(row.project);
            } else {
                panels.panelAnswers.push_back({Panels::kOK, folder});
                client.OpenProjectCommand();
                Frames();
            }
        }
        fake.settingsFile = nullptr;
        EXPECT_EQ(client.GetProjectFile(), folder + "/" + row.project + ".plp");
        if (!row.why) {
            EXPECT_EQ(Alert(), "");
            EXPECT_EQ(Bytes(path), theirs + "project bookmark = " + folder + "\n");
            continue;
        }
        EXPECT_EQ(Alert(), "The project \xE2\x80\x9C" + std::string(row.project) +
                               "\xE2\x80\x9D is open, but the next start will not reopen it.");
        const std::string detail = EditorUI::Get().GetModalDialog()->GetDetail();
        EXPECT_NE(detail.find(path), std::string::npos) << detail;
        EXPECT_NE(detail.find(row.why), std::string::npos) << detail;
        EXPECT_EQ(Bytes(path), theirs);
        EXPECT_EQ(settings.Get("project bookmark"), folder) << "held for this run";
        Answer("OK");
        EXPECT_EQ(Alert(), "");
    }
}

TEST_F(DocumentTest, OpenProjectOnAFolderWithoutItsProjectFileChangesNothing) {
    const std::string folder = NewProject();
    std::filesystem::create_directories(dir / "Other");
    ASSERT_TRUE(WriteBytes(dir / "Other/Demo.plp", "x", 1)); // named after another folder
    panels.panelAnswers.push_back({Panels::kOK, dir / "Other"});
    client.OpenProjectCommand();
    Frames();
    ASSERT_EQ(panels.panels.back().message, "Select project folder.");
    EXPECT_EQ(panels.panels.back().types, (std::vector<std::string>{"plp", "PLP"}));
    EXPECT_EQ(client.GetProjectFile(), folder + "/Demo.plp");
    EXPECT_NE(Alert().find(dir / "Other/Other.plp"), std::string::npos) << "names the file looked for: " << Alert();
    EXPECT_EQ(fake.settings["project bookmark"], folder);
    EXPECT_EQ(client.GetFolderWatch().GetFolder(), folder);
    EXPECT_EQ(EditorUI::Get().projectTree->children.size(), 1u);
}

TEST_F(DocumentTest, AFailedProjectLoadLeavesNoSaveTarget) {
    const std::string first = NewProject("First");
    const std::string before = Bytes(first + "/First.plp");
    std::filesystem::create_directories(dir / "Demo");
    ASSERT_TRUE(WriteBytes(dir / "Demo/Demo.plp", "damaged", 7));
    panels.panelAnswers.push_back({Panels::kOK, dir / "Demo"});
    client.OpenProjectCommand();
    Frames();
    EXPECT_EQ(client.GetProjectFile(), "");
    EXPECT_NE(Alert().find("Demo.plp"), std::string::npos) << Alert();
    EXPECT_EQ(client.GetFolderWatch().GetFolder(), dir / "Demo") << "the tree and watch are set up all the same";

    MarkProjectDirty();
    const size_t asked = panels.panels.size();
    client.SaveSceneCommand();
    EditorUI::Get().SaveProject();
    Frames();
    EXPECT_EQ(panels.panels.size(), asked) << "no project: nothing to save into";
    EXPECT_EQ(Bytes(first + "/First.plp"), before);
    EXPECT_EQ(Bytes(dir / "Demo/Demo.plp"), "damaged");
}

// Quit with unsaved changes: the sheet's text, then what each answer does.
TEST_F(DocumentTest, QuitAsksAboutUnsavedChanges) {
    const std::string folder = NewProject();
    EXPECT_TRUE(Quit()) << "no unsaved changes: no sheet";
    EXPECT_TRUE(panels.sheets.empty());

    const struct {
        const char* sceneFile; // "" for an untitled scene
        int32_t sheet;
        int32_t panel; // -1: no panel expected
        bool terminated;
    } rows[] = {
        {"", 1001, -1, false},          // Cancel
        {"", 1002, -1, true},           // Don't Save
        {"", 1000, Panels::kCancel, false},
        {"", 1000, Panels::kOK, true},
        {"Intro.pls", 1000, -1, true},  // saved to its file, no panel
        {"Intro.pls", 1001, -1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.sceneFile) + " " + std::to_string(row.sheet));
        AppDelegate::Shared().Reset();
        AppDelegate::Shared().confirmQuit = [this] { return client.ConfirmQuit(); };
        client.SetSceneFile(*row.sceneFile ? folder + "/" + row.sceneFile : "");
        std::filesystem::remove(folder + "/Saved.pls");
        std::filesystem::remove(folder + "/Intro.pls");
        MarkProjectDirty();
        panels.sheets.clear();
        const size_t asked = panels.panels.size();
        EXPECT_FALSE(Quit());
        ASSERT_EQ(panels.sheets.size(), 1u);
        const std::string name = *row.sceneFile ? row.sceneFile : "Untitled Scene";
        EXPECT_EQ(panels.sheets[0].message, "Save changes to \xE2\x80\x9C" + name + "\xE2\x80\x9D before closing?");
        EXPECT_EQ(panels.sheets[0].informative, "If you don't save, your changes will be lost.");
        EXPECT_EQ(panels.sheets[0].buttons, (std::vector<std::string>{"Save", "Cancel", "Don't Save"}));
        panels.sheetAnswers.push_back(row.sheet);
        if (row.panel >= 0) panels.panelAnswers.push_back({row.panel, folder + "/Saved.pls"});
        Frames(3);
        EXPECT_EQ(panels.panels.size(), asked + (row.panel >= 0 ? 1 : 0));
        if (row.panel >= 0) {
            EXPECT_EQ(panels.panels.back().message, "Save scene");
        }
        EXPECT_EQ(Terminated(), row.terminated);
        const bool saved = row.sheet == 1000 && (row.panel == Panels::kOK || *row.sceneFile);
        EXPECT_EQ(std::filesystem::exists(folder + (*row.sceneFile ? "/Intro.pls" : "/Saved.pls")), saved);
        EXPECT_EQ(Project_is_dirty(), !saved) << "Don't Save keeps the changes unsaved";
    }
}

// Settings the project file lacks (its immediate write failed) are asked
// about as the project file: alone they name it, and "Save" writes it
// alone, asking for no scene name; with unsaved edits the question names
// the scene and the project file.
TEST_F(DocumentTest, UnsavedSettingsAreAskedAboutAsTheProjectFile) {
    const std::string folder = NewProject();
    const std::string project = folder + "/Demo.plp";
    const struct {
        const char* sceneFile; // "" for an untitled scene
        bool edits;
        int32_t sheet;
        const char* named;
        bool terminated, projectWritten, sceneWritten;
    } rows[] = {
        {"", false, 1000, "\xE2\x80\x9C" "Demo.plp\xE2\x80\x9D", true, true, false},
        {"Intro.pls", false, 1000, "\xE2\x80\x9C" "Demo.plp\xE2\x80\x9D", true, true, false},
        {"Intro.pls", false, 1002, "\xE2\x80\x9C" "Demo.plp\xE2\x80\x9D", true, false, false},
        {"Intro.pls", false, 1001, "\xE2\x80\x9C" "Demo.plp\xE2\x80\x9D", false, false, false},
        {"Intro.pls", true, 1000, "\xE2\x80\x9CIntro.pls\xE2\x80\x9D and \xE2\x80\x9C" "Demo.plp\xE2\x80\x9D", true,
         true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.sceneFile) + (row.edits ? " with edits " : " ") + std::to_string(row.sheet));
        AppDelegate::Shared().Reset();
        AppDelegate::Shared().confirmQuit = [this] { return client.ConfirmQuit(); };
        // Everything saved, then the scene untitled again where the row says so.
        const std::string scene = folder + "/Intro.pls";
        client.SetSceneFile(scene);
        MarkProjectDirty();
        client.SaveSceneCommand();
        Frames();
        ASSERT_FALSE(Project_is_dirty());
        client.SetSceneFile(*row.sceneFile ? scene : "");
        const std::string before = Bytes(project);
        // A write puts a new file in its place.
        const auto inode = [&] {
            struct stat st {};
            return ::stat(scene.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
        };
        const ino_t sceneBefore = inode();
        Controller_add_button();
        if (row.edits) MarkProjectDirty();
        ASSERT_TRUE(Project_has_unsaved_settings());
        panels.sheets.clear();
        const size_t asked = panels.panels.size();
        EXPECT_FALSE(Quit());
        ASSERT_EQ(panels.sheets.size(), 1u);
        EXPECT_EQ(panels.sheets[0].message, std::string("Save changes to ") + row.named + " before closing?");
        panels.sheetAnswers.push_back(row.sheet);
        Frames(3);
        EXPECT_EQ(panels.panels.size(), asked) << "no scene name asked for";
        EXPECT_EQ(Terminated(), row.terminated);
        EXPECT_EQ(Bytes(project) != before, row.projectWritten);
        EXPECT_EQ(inode() != sceneBefore, row.sceneWritten);
        EXPECT_EQ(Project_has_unsaved_settings(), !row.projectWritten) << "unsaved until the file takes them";
    }
    // A scene file gone counts as unsaved, though nothing has told of it
    // yet: a save with unsaved settings writes it back too.
    AppDelegate::Shared().Reset();
    const std::string scene = folder + "/Intro.pls";
    client.SetSceneFile(scene);
    Controller_add_button();
    std::filesystem::remove(scene);
    client.SaveSceneCommand();
    Frames();
    EXPECT_TRUE(std::filesystem::exists(scene));
    EXPECT_FALSE(Project_is_dirty());
}

// Project Settings, Achievements and Controller Setup write the project
// file at each change, which also holds project variables and lists: their
// unsaved edits stay out of it, as the question before closing says they
// are unsaved. "Don't Save" leaves the file with the pane's change alone,
// and the project opens again with it (an achievement with its variable);
// "Save" writes the edit too; an edit undone leaves nothing unsaved and
// nothing of it in the file.
TEST_F(DocumentTest, APanesSaveWritesNoUnsavedEditOfTheProjectFile) {
    enum class Edit { kVariable, kList };
    const struct {
        const char* name;
        Edit edit;
        bool achievement; // the pane's change: an achievement added, else a virtual button
        Then then;
    } rows[] = {
        {"a project variable, then Don't Save", Edit::kVariable, false, Then::kDontSave},
        {"a project list, then Don't Save", Edit::kList, false, Then::kDontSave},
        {"a project variable and an achievement, then Don't Save", Edit::kVariable, true, Then::kDontSave},
        {"a project variable, then Save", Edit::kVariable, false, Then::kSave},
        {"a project variable undone", Edit::kVariable, false, Then::kUndo},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AppDelegate::Shared().WillTerminate();
        AppDelegate::Shared().Reset();
        ASSERT_TRUE(client.Init(nullptr, nullptr));
        const std::string folder = NewProject("Demo" + std::to_string(++n));
        panels.panelAnswers.push_back({Panels::kOK, folder + "/Intro.pls"});
        client.SaveSceneCommand();
        Frames();
        ASSERT_FALSE(Project_is_dirty());
        const std::string project = client.GetProjectFile();
        const char* const edited = row.edit == Edit::kVariable ? "ProjectWideCount" : "ProjectWideList";
        if (row.edit == Edit::kVariable) {
            ASSERT_NE(Variable_create(edited, 1), 0u);
        } else {
            ASSERT_NE(List_create(edited, 1, 0), 0u);
        }
        ASSERT_TRUE(Project_has_unsaved_edits());
        // The pane's change, saved at once.
        const char* const changed = row.achievement ? "FinaleReached" : "JumpButton";
        if (row.achievement) {
            Achievement_add(changed);
        } else {
            Controller_set_button_info(Controller_add_button(), changed, 0, false);
        }
        EditorUI::Get().SaveProject();
        Frames();
        EXPECT_EQ(Alert(), "");
        EXPECT_NE(Bytes(project).find(changed), std::string::npos) << "the pane's change is saved";
        EXPECT_EQ(Bytes(project).find(edited), std::string::npos) << "the unsaved edit is not";
        EXPECT_FALSE(Project_has_unsaved_settings());
        EXPECT_TRUE(Project_has_unsaved_edits());
        QuitAfter(row.then);
        EXPECT_NE(Bytes(project).find(changed), std::string::npos);
        EXPECT_EQ(Bytes(project).find(edited) != std::string::npos, row.then == Then::kSave);
        if (!row.achievement) continue;
        // The next start: the achievement is there, counting on a variable.
        ASSERT_TRUE(Reopen(folder));
        ASSERT_EQ(Achievement_get_count(), 1);
        const char* variable = Achievement_get_variable_name(Achievement_get_id(0));
        EXPECT_TRUE(variable && *variable);
        EXPECT_FALSE(Project_is_dirty());
    }
}

// An achievement added, removed or renamed while project variables or lists
// have unsaved edits: the pane's write carries the achievement's own
// variable into the project file (in, out, or under the name the rename
// gave it), and nothing of the other edits, not even an unsaved value of
// that variable. After "Don't Save", or with the edit undone (no question
// then), the file and the project opened again hold the achievements and
// their variables as the editor held them; "Save" writes the edit too.
TEST_F(DocumentTest, AnAchievementsOwnVariableGoesWithItIntoAPanesWrite) {
    enum class Change { kAdd, kRemove, kRename };
    enum class Edit { kVariable, kList, kOwnValue };
    struct Row {
        Change change;
        Edit edit;
        Then then;
    };
    std::vector<Row> rows;
    for (const Change change : {Change::kAdd, Change::kRemove, Change::kRename})
        for (const Edit edit : {Edit::kVariable, Edit::kList, Edit::kOwnValue})
            for (const Then then : {Then::kDontSave, Then::kSave, Then::kUndo})
                // Only a rename keeps the variable whose value was edited.
                if (edit != Edit::kOwnValue || change == Change::kRename) rows.push_back({change, edit, then});
    const char* const changes[] = {"added", "removed", "renamed"};
    const char* const edits[] = {"a project variable", "a project list", "the achievement's own value"};
    const char* const thens[] = {"Don't Save", "Save", "the edit undone"};
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("an achievement ") + changes[int(row.change)] + " over an unsaved edit of " +
                     edits[int(row.edit)] + ", then " + thens[int(row.then)]);
        AppDelegate::Shared().WillTerminate();
        AppDelegate::Shared().Reset();
        ASSERT_TRUE(client.Init(nullptr, nullptr));
        const std::string folder = NewProject("Ach" + std::to_string(++n));
        const std::string project = client.GetProjectFile();
        const auto fileHolds = [&](const char* text) { return Bytes(project).find(text) != std::string::npos; };
        if (row.change != Change::kAdd) {
            Achievement_add("Finale");
            EditorUI::Get().SaveProject();
            Frames();
        }
        panels.panelAnswers.push_back({Panels::kOK, folder + "/Intro.pls"});
        client.SaveSceneCommand();
        Frames();
        ASSERT_FALSE(Project_is_dirty());
        ASSERT_EQ(fileHolds("Ach_Finale"), row.change != Change::kAdd);
        const uint64_t finale = Achievement_get_id(0); // 0: none yet
        const char* const edited = row.edit == Edit::kVariable ? "ProjectWideCount"
                                   : row.edit == Edit::kList   ? "ProjectWideList"
                                                               : nullptr;
        switch (row.edit) {
        case Edit::kVariable: ASSERT_NE(Variable_create(edited, 1), 0u); break;
        case Edit::kList: ASSERT_NE(List_create(edited, 1, 0), 0u); break;
        case Edit::kOwnValue: Variable_set_value(finale, 1, 0.5); break;
        }
        ASSERT_TRUE(Project_has_unsaved_edits());

        // The pane's change, written at once.
        switch (row.change) {
        case Change::kAdd: EXPECT_EQ(Achievement_add("Finale"), 0u); break;
        case Change::kRemove: Achievement_remove(finale); break;
        case Change::kRename: Achievement_set_name(finale, "Encore"); break;
        }
        EditorUI::Get().SaveProject();
        Frames();
        EXPECT_EQ(Alert(), "");
        EXPECT_FALSE(Project_has_unsaved_settings());
        EXPECT_TRUE(Project_has_unsaved_edits()) << "the other edit stays unsaved";
        // An achievement's id is its variable's, which the file keeps.
        const uint64_t held = Achievement_get_id(0);
        // The achievement's variable as the editor holds it, the edit left out.
        const auto expectFile = [&](bool withEdit) {
            EXPECT_EQ(fileHolds("Ach_Finale"), row.change == Change::kAdd);
            EXPECT_EQ(fileHolds("Ach: Encore"), row.change == Change::kRename);
            if (edited) {
                EXPECT_EQ(fileHolds(edited), withEdit);
            }
        };
        expectFile(false);

        QuitAfter(row.then);
        expectFile(row.then == Then::kSave);

        // The next start holds what the editor held.
        ASSERT_TRUE(Reopen(folder));
        EXPECT_FALSE(Project_is_dirty());
        const Handle<VariableDatabase> variables = GetCurrentAppRoot()->project->variables;
        EXPECT_EQ(variables->HasVariableNamed("Ach_Finale"), row.change == Change::kAdd);
        if (row.change == Change::kRemove) {
            EXPECT_EQ(Achievement_get_count(), 0);
        } else {
            ASSERT_EQ(Achievement_get_count(), 1);
            const uint64_t id = Achievement_get_id(0);
            EXPECT_EQ(id, held) << "bound to the variable the file holds, not one made again";
            const auto text = [](const char* t) { return std::string(t ? t : "(null)"); };
            EXPECT_EQ(text(Achievement_get_name(id)), row.change == Change::kRename ? "Encore" : "Finale");
            EXPECT_EQ(text(Achievement_get_variable_name(id)),
                      row.change == Change::kRename ? "Ach: Encore" : "Ach_Finale");
        }
        if (row.edit == Edit::kOwnValue) {
            EXPECT_EQ(variables->GetValueByName("Ach: Encore"), row.then == Then::kSave ? 0.5 : 0.0);
        }
        if (row.edit == Edit::kVariable) {
            EXPECT_EQ(variables->HasVariableNamed(edited), row.then == Then::kSave);
        }
    }
}

namespace {
// A file's inode: a write puts a new file in its place.
ino_t Inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
}
} // namespace

// Another program removes the project file (or puts a folder in its place),
// then Project Settings, Achievements or Controller Setup writes it at a
// change. A file written again whole leaves nothing unsaved, as a save's
// write would: no mark, no question, and the scene's file stays as it was.
// With a project variable's edit unsaved, the file takes the settings and
// the variables as last saved, and the edit alone is asked about, naming
// the project file, which alone its Save writes. A folder is not written
// over: told, and the project file stays unsaved, the question naming it.
TEST_F(DocumentTest, AProjectFileAPaneWritesAgainLeavesNothingOfItsRemovalUnsaved) {
    enum class Pane { kSettings, kAchievements, kController };
    const struct {
        const char* name;
        Pane pane;
        bool folderInPlace;
        bool edit; // a project variable's edit unsaved
    } rows[] = {
        {"Project Settings", Pane::kSettings, false, false},
        {"Achievements", Pane::kAchievements, false, false},
        {"Controller Setup", Pane::kController, false, false},
        {"Project Settings, a variable unsaved", Pane::kSettings, false, true},
        {"Achievements, a variable unsaved", Pane::kAchievements, false, true},
        {"Controller Setup over a folder", Pane::kController, true, false},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AppDelegate::Shared().WillTerminate();
        AppDelegate::Shared().Reset();
        ASSERT_TRUE(client.Init(nullptr, nullptr));
        const std::string folder = NewProject("Gone" + std::to_string(++n));
        const std::string scene = folder + "/Intro.pls";
        panels.panelAnswers.push_back({Panels::kOK, scene});
        client.SaveSceneCommand();
        Frames();
        ASSERT_FALSE(Project_is_dirty());
        const std::string project = client.GetProjectFile();
        const std::string named = "\xE2\x80\x9C" + std::filesystem::path(project).filename().string() + "\xE2\x80\x9D";
        const std::string sceneBytes = Bytes(scene);
        const ino_t sceneInode = Inode(scene);
        if (row.edit) {
            ASSERT_NE(Variable_create("ProjectWideCount", 1), 0u);
        }
        std::filesystem::remove(project);
        if (row.folderInPlace) std::filesystem::create_directory(project);
        WatchBatch();
        Frames();
        EXPECT_EQ(Alert(), named + " was removed by another program.");
        Answer("OK");
        client.Frame();
        EXPECT_EQ(fake.title.rfind("* ", 0), 0u) << fake.title;

        // The pane's change, written at once.
        const char* changed = nullptr;
        switch (row.pane) {
        case Pane::kSettings: {
            changed = "Acme";
            ProjectInfo info;
            Engine_getProjectInfo(&info);
            info.company = changed;
            Project_set_info(&info);
            break;
        }
        case Pane::kAchievements:
            changed = "Finale";
            Achievement_add(changed);
            break;
        case Pane::kController:
            changed = "JumpButton";
            Controller_set_button_info(Controller_add_button(), changed, 0, false);
            break;
        }
        EditorUI::Get().SaveProject();
        Frames();
        AppDelegate::Shared().Reset();
        AppDelegate::Shared().confirmQuit = [this] { return client.ConfirmQuit(); };
        panels.sheets.clear();
        if (row.folderInPlace) {
            EXPECT_EQ(Alert().rfind("Unable to save the project file", 0), 0u) << Alert();
            while (!Alert().empty()) Answer("OK");
            EXPECT_TRUE(std::filesystem::is_directory(project)) << "nothing written over it";
            client.Frame();
            EXPECT_EQ(fake.title.rfind("* ", 0), 0u) << fake.title;
            EXPECT_FALSE(Quit());
            ASSERT_EQ(panels.sheets.size(), 1u);
            EXPECT_EQ(panels.sheets[0].message, "Save changes to " + named + " before closing?");
            panels.sheetAnswers.push_back(1001);
            Frames();
            EXPECT_FALSE(Terminated());
            std::filesystem::remove_all(project);
            continue;
        }
        EXPECT_EQ(Alert(), "");
        EXPECT_NE(Bytes(project).find(changed), std::string::npos) << "written again";
        EXPECT_EQ(Bytes(project).find("ProjectWideCount"), std::string::npos) << "the unsaved edit is not";
        WatchBatch();
        EXPECT_EQ(Alert(), "") << "the editor's own write";
        client.Frame();
        EXPECT_EQ(fake.title.rfind("* ", 0) == 0, row.edit) << fake.title;
        EXPECT_FALSE(Project_has_unsaved_settings());
        if (!row.edit) {
            EXPECT_FALSE(Project_is_dirty());
            EXPECT_TRUE(Quit()) << "nothing unsaved: no question";
        } else {
            EXPECT_FALSE(Quit());
            ASSERT_EQ(panels.sheets.size(), 1u);
            EXPECT_EQ(panels.sheets[0].message, "Save changes to " + named + " before closing?");
            panels.sheetAnswers.push_back(1000);
            Frames(3);
            EXPECT_TRUE(Terminated());
            EXPECT_NE(Bytes(project).find("ProjectWideCount"), std::string::npos) << "saved";
        }
        EXPECT_EQ(Inode(scene), sceneInode) << "the scene, which no question named, is not written";
        EXPECT_EQ(Bytes(scene), sceneBytes);
    }
}

// Every question names what is unsaved, whichever file another program
// removed: the project file gone counts as settings it lacks (named alone,
// and "Save" writes it alone), the scene's file gone as the scene's edits,
// and both are named when both are unsaved. Quit, a scene switch, New Scene
// and Export ask alike; Save then writes what was named.
TEST_F(DocumentTest, EachQuestionNamesTheFilesThatAreUnsaved) {
    const std::string folder = NewProject();
    const std::string scene = folder + "/Intro.pls", other = folder + "/Other.pls";
    SaveAsTheFirstScene(scene);
    ASSERT_FALSE(Project_is_dirty());
    std::filesystem::copy_file(scene, other);
    const std::string project = client.GetProjectFile();
    const std::string q1 = "\xE2\x80\x9C", q2 = "\xE2\x80\x9D";
    enum class State { kProjectGone, kProjectGoneSceneEdited, kSceneGone };
    const struct {
        State state;
        const char* name;
        std::string named;
    } states[] = {
        {State::kProjectGone, "the project file gone", q1 + "Demo.plp" + q2},
        {State::kProjectGoneSceneEdited, "the project file gone and the scene edited",
         q1 + "Intro.pls" + q2 + " and " + q1 + "Demo.plp" + q2},
        {State::kSceneGone, "the scene's file gone", q1 + "Intro.pls" + q2},
    };
    const struct {
        const char* name;
        const char* doing;
        std::function<void()> take;
    } roads[] = {
        {"Quit", "closing", [&] { Quit(); }},
        {"Open Scene", "closing", [&] { client.OpenSceneCommand(other.c_str()); }},
        {"New Scene", "closing", [&] { client.NewSceneCommand(); }},
        {"Export", "exporting", [&] { client.ExportCommand(0); }},
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.name);
        const bool sceneWritten = state.state != State::kProjectGone;
        if (state.state == State::kProjectGoneSceneEdited) EditorUI::Get().MenuCreateEmptyGameObject();
        std::filesystem::remove(state.state == State::kSceneGone ? scene : project);
        WatchBatch();
        Frames();
        while (!Alert().empty()) Answer("OK");
        for (const auto& road : roads) {
            SCOPED_TRACE(road.name);
            AppDelegate::Shared().Reset();
            AppDelegate::Shared().confirmQuit = [this] { return client.ConfirmQuit(); };
            panels.sheets.clear();
            road.take();
            Frames();
            ASSERT_EQ(panels.sheets.size(), 1u);
            EXPECT_EQ(panels.sheets[0].message, "Save changes to " + state.named + " before " + road.doing + "?");
            panels.sheetAnswers.push_back(1001);
            Frames();
            EXPECT_FALSE(Terminated());
            EXPECT_EQ(client.GetSceneFile(), scene);
        }
        const ino_t sceneInode = Inode(scene);
        client.SaveSceneCommand();
        Frames();
        EXPECT_EQ(Alert(), "");
        EXPECT_TRUE(std::filesystem::is_regular_file(project));
        EXPECT_TRUE(std::filesystem::is_regular_file(scene));
        EXPECT_EQ(Inode(scene) != sceneInode, sceneWritten) << "the scene is written when it was named";
        EXPECT_FALSE(Project_is_dirty());
        client.Frame();
        EXPECT_EQ(fake.title.rfind("* ", 0), std::string::npos) << fake.title;
        WatchBatch();
        EXPECT_EQ(Alert(), "");
    }
}

// A dialogue edit is the only unsaved change: every road out of the scene
// asks first. Save writes the script; Don't Save leaves its file as it was
// and the edit is gone from the editor too, even with the Dialog Flow pane
// still open when the editor shuts down.
TEST_F(DocumentTest, AnUnsavedDialogueEditAloneAsksOnEveryRoadOut) {
    const std::string folder = NewProject();
    const std::string script = folder + "/Talk.txt";
    const std::string source = ":: Start\nHello\n";
    ASSERT_TRUE(WriteBytes(script, source.data(), source.size()));
    EditorUI::Get().MenuCreateEmptyGameObject();
    Object_add_dialog_flow();
    // The scene's dialogue, found again after each road: its object and
    // component index.
    struct Found {
        uint64_t object = 0;
        int32_t index = -1;
    };
    auto find = [] {
        Handle<Scene> scene = GetCurrentAppRoot()->sceneManager->GetCurrentScene();
        for (const Handle<GameObject>& object : scene->GetObjects())
            for (int32_t i = 0; i < object->GetComponentCount(); ++i)
                if (object->GetComponentAt(i)->GetTypeCode() == DialogFlowComponent::kTypeCode)
                    return Found{uint64_t(object.GetId()), i};
        return Found{};
    };
    auto dialogue = [&] {
        const Found found = find();
        return Dialog_get_component(found.object, found.index);
    };
    auto edit = [&](const char* text) {
        const Found found = find();
        ASSERT_FALSE(Project_is_dirty()) << "nothing else is unsaved";
        Dialog_block_set_text(text, found.object, found.index, 0);
        ASSERT_TRUE(Project_is_dirty());
        panels.sheets.clear();
    };
    dialogue()->SetScript(GetCurrentAppRoot()->assetDatabase->GetTextAsset("Talk.txt", true));
    panels.panelAnswers.push_back({Panels::kOK, folder + "/Intro.pls"});
    client.SaveSceneCommand();
    Frames();
    ASSERT_FALSE(Project_is_dirty());

    // New Scene, cancelled, then saved.
    edit("Hello again");
    EXPECT_TRUE(client.NewSceneCommand());
    Frames();
    ASSERT_EQ(panels.sheets.size(), 1u) << "New Scene asks";
    panels.sheetAnswers.push_back(1001);
    Frames();
    EXPECT_TRUE(Project_is_dirty());
    EXPECT_EQ(Bytes(script), source);
    EXPECT_TRUE(dialogue().IsValid()) << "the scene stays";
    client.NewSceneCommand();
    panels.sheetAnswers.push_back(1000);
    Frames(3);
    EXPECT_EQ(Bytes(script), ":: Start\nHello again\n");
    EXPECT_FALSE(dialogue().IsValid()) << "a new scene";

    // Open Scene, not saved: the file and the dialogue read back as they were.
    EXPECT_TRUE(client.OpenSceneCommand((folder + "/Intro.pls").c_str()));
    Frames();
    edit("Not kept");
    client.OpenSceneCommand((folder + "/Intro.pls").c_str());
    Frames();
    ASSERT_EQ(panels.sheets.size(), 1u) << "Open Scene asks";
    panels.sheetAnswers.push_back(1002);
    Frames(3);
    EXPECT_EQ(Bytes(script), ":: Start\nHello again\n");
    EXPECT_EQ(dialogue()->GetBlock(0)->text->Str(), "Hello again");
    EXPECT_FALSE(dialogue()->GetScript()->IsUnsaved());

    // Quit with the pane open, not saved: nothing is written at shutdown.
    edit("Not kept either");
    const Found found = find();
    ASSERT_TRUE(EditorUI::Get().OpenEditorPane(MakePaneCode("DGFL"), found.object, found.index, found.object));
    Frames();
    AppDelegate::Shared().confirmQuit = [this] { return client.ConfirmQuit(); };
    EXPECT_FALSE(Quit());
    ASSERT_EQ(panels.sheets.size(), 1u) << "Quit asks";
    panels.sheetAnswers.push_back(1002);
    Frames();
    ASSERT_TRUE(Terminated());
    AppDelegate::Shared().WillTerminate();
    EXPECT_EQ(Bytes(script), ":: Start\nHello again\n");
}

// A project whose editor holds a text database read from its file, a
// dialogue over a script, and the open scene saved as "Intro.pls" with one
// object, "Base"; the other program's version of the scene holds that
// object under the name "Outside object".
struct EditedProject {
    std::string folder;
    std::string outsideScene; // the bytes of the other program's scene
};

std::string Str(const char* text) { return text ? text : "(null)"; }

// The scene's dialogue: its object and component index.
std::pair<uint64_t, int32_t> FindDialogue() {
    Handle<Scene> scene = GetCurrentAppRoot()->sceneManager->GetCurrentScene();
    for (const Handle<GameObject>& object : scene->GetObjects())
        for (int32_t i = 0; i < object->GetComponentCount(); ++i)
            if (object->GetComponentAt(i)->GetTypeCode() == DialogFlowComponent::kTypeCode)
                return {uint64_t(object.GetId()), i};
    return {0, -1};
}

Handle<GameObject> NewestObject() {
    Handle<GameObject> newest;
    for (const Handle<GameObject>& object : GetCurrentAppRoot()->sceneManager->GetCurrentScene()->GetObjects())
        if (!newest.IsValid() || object.GetId() > newest.GetId()) newest = object;
    return newest;
}

bool SceneHolds(const std::string& name) {
    for (const Handle<GameObject>& object : GetCurrentAppRoot()->sceneManager->GetCurrentScene()->GetObjects())
        if (object.IsValid() && object->GetName().IsValid() && object->GetName()->Str() == name) return true;
    return false;
}

class OutsideChangeTest : public DocumentTest {
protected:
    // Edits left unsaved are given up before the next project, which would
    // ask about them.
    void GiveUpEdits() {
        TextDB_drop_unsaved_edits();
        Dialog_revert_edited_scripts();
        Project_mark_saved();
    }
    // Quit asks about the unsaved changes; the answer is Cancel.
    void QuitAsksAndIsCancelled() {
        AppDelegate::Shared().confirmQuit = [this] { return client.ConfirmQuit(); };
        panels.sheets.clear();
        EXPECT_FALSE(Quit()) << "Quit asks first";
        EXPECT_EQ(panels.sheets.size(), 1u);
        panels.sheetAnswers.push_back(1001); // Cancel
        Frames();
        AppDelegate::Shared().Reset();
        panels.sheets.clear();
    }
    // Another program makes a French text database beside the project's.
    std::string MakeFrenchDatabase(const EditedProject& project) {
        const std::string french = project.folder + "/Text Database (French).txt";
        const std::string made = "Greeting=Bonjour\n";
        WriteBytes(french, made.data(), made.size());
        WatchBatch();
        Frames();
        return french;
    }
    static std::vector<std::string> DatabaseNames() {
        std::vector<std::string> list;
        const char* const* all = TextDB_get_names();
        for (int32_t i = 0; i < TextDB_get_count(); ++i) list.emplace_back(all[i]);
        return list;
    }
    EditedProject MakeProject(const std::string& name) {
        EditedProject made;
        made.folder = dir / name;
        std::filesystem::create_directories(made.folder);
        const std::string texts = "Outside1=First outside line\n";
        const std::string script = ":: Start\nHello\n";
        WriteBytes(made.folder + "/Text Database.txt", texts.data(), texts.size());
        WriteBytes(made.folder + "/Talk.txt", script.data(), script.size());
        NewProject(name);
        EditorUI::Get().MenuCreateEmptyGameObject();
        Object_add_dialog_flow();
        const auto [object, index] = FindDialogue();
        Handle<AssetDatabase> assets = GetCurrentAppRoot()->assetDatabase;
        Dialog_get_component(object, index)->SetScript(assets->GetTextAsset("Talk.txt", true));
        NewestObject()->SetName("Base");
        panels.panelAnswers.push_back({Panels::kOK, made.folder + "/Intro.pls"});
        client.SaveSceneCommand();
        Frames();
        // The other program's version: one more object, written elsewhere
        // and undone here.
        EditorUI::Get().MenuCreateEmptyGameObject();
        NewestObject()->SetName("Outside object");
        EXPECT_TRUE(Scene_save((made.folder + "/Outside.pls").c_str(), 0));
        made.outsideScene = Bytes(made.folder + "/Outside.pls");
        std::filesystem::remove(made.folder + "/Outside.pls");
        Edit_Undo();
        EXPECT_FALSE(SceneHolds("Outside object"));
        MarkProjectDirty(); // the file the scene is saved in is Intro.pls again
        client.SaveSceneCommand();
        Frames();
        EXPECT_NE(Bytes(made.folder + "/Intro.pls"), made.outsideScene);
        WatchBatch(); // the editor's own writes come back: nothing to tell
        EXPECT_EQ(Alert(), "");
        EXPECT_FALSE(Project_is_dirty());
        EXPECT_STREQ(TextDB_get_text("Default", "Outside1"), "First outside line");
        return made;
    }
};

// Unsaved edits to a text database, a dialogue script or the open scene,
// then another program writes the file: the editor keeps the edits and says
// so at once, naming the file, and the save asks. Cancel writes nothing,
// Reload takes the other version and drops the edits, Replace writes the
// editor's; files the editor wrote come back through the watch untold.
TEST_F(OutsideChangeTest, UnsavedEditsStayAndTheSaveAsksBeforeReplacingTheOtherVersion) {
    struct Kind {
        const char* what;
        const char* file;
        const char* typed;   // what the edit puts in the file
        const char* outside; // what the other program's version holds
    };
    const Kind kinds[] = {
        {"text database", "Text Database.txt", "Typed in editor", "Third outside line"},
        {"dialogue script", "Talk.txt", "Typed in editor", "From elsewhere"},
        {"scene", "Intro.pls", "Typed in editor", "Outside object"},
    };
    // Whether the editor holds the text: a database entry, the dialogue's
    // first block, an object's name.
    auto holds = [](const Kind& kind, const std::string& text) {
        if (kind.file == std::string("Text Database.txt"))
            return TextDB_has_key("Default", text == kind.typed ? "New key 1" : "Outside3");
        if (kind.file == std::string("Talk.txt")) {
            const auto [object, index] = FindDialogue();
            return Str(Dialog_block_get_text(object, index, 0)) == text;
        }
        return SceneHolds(text);
    };
    int projects = 0;
    for (const Kind& kind : kinds)
        for (const std::string answer : {"Cancel", "Reload", "Replace"}) {
            SCOPED_TRACE(std::string(kind.what) + ", " + answer);
            const EditedProject project = MakeProject(std::string("P").append(std::to_string(++projects)));
            const std::string file = project.folder + "/" + kind.file;
            if (kind.file == std::string("Text Database.txt")) {
                TextDB_set_value("Default", "New key 1", kind.typed);
            } else if (kind.file == std::string("Talk.txt")) {
                const auto [object, index] = FindDialogue();
                Dialog_block_set_text(kind.typed, object, index, 0);
            } else {
                EditorUI::Get().MenuCreateEmptyGameObject();
                NewestObject()->SetName(kind.typed);
            }
            ASSERT_TRUE(Project_is_dirty());
            ASSERT_TRUE(holds(kind, kind.typed));
            std::string outside = project.outsideScene;
            if (kind.file == std::string("Text Database.txt")) outside = Bytes(file) + "Outside3=Third outside line\n";
            if (kind.file == std::string("Talk.txt")) outside = ":: Start\nFrom elsewhere\n";
            WriteBytes(file, outside.data(), outside.size());
            WatchBatch();
            EXPECT_EQ(Alert(), Quoted(kind.file) + " was changed by another program.");
            Answer("OK");
            EXPECT_TRUE(holds(kind, kind.typed)) << "the edits are kept";
            EXPECT_EQ(Bytes(file), outside);

            client.SaveSceneCommand();
            Frames();
            const std::string question = "The " + std::string(kind.what) + " \xE2\x80\x9C" + kind.file +
                                         "\xE2\x80\x9D was changed by another program.";
            ASSERT_EQ(Alert(), question);
            EXPECT_EQ(EditorUI::Get().GetModalDialog()->GetButtons(),
                      (std::vector<std::string>{"Replace", "Reload", "Cancel"}));
            EXPECT_EQ(Bytes(file), outside) << "nothing is written before the answer";
            Answer(answer);
            Frames();
            const std::string after = Bytes(file);
            if (answer == "Cancel") {
                EXPECT_EQ(after, outside);
                EXPECT_TRUE(holds(kind, kind.typed));
                EXPECT_TRUE(Project_is_dirty());
            } else if (answer == "Reload") {
                EXPECT_EQ(after, outside) << "not written again";
                EXPECT_FALSE(holds(kind, kind.typed)) << "the edits are dropped";
                EXPECT_TRUE(holds(kind, kind.outside));
                EXPECT_FALSE(Project_is_dirty());
            } else {
                EXPECT_NE(after.find(kind.typed), std::string::npos);
                EXPECT_EQ(after.find(kind.outside), std::string::npos);
                EXPECT_TRUE(holds(kind, kind.typed));
                EXPECT_FALSE(Project_is_dirty());
            }
            EXPECT_EQ(Alert(), "");
            WatchBatch();
            EXPECT_EQ(Alert(), "") << "the editor's own write is not another program's";
            // The next save asks again only while the other version stands.
            MarkProjectDirty();
            client.SaveSceneCommand();
            Frames();
            if (answer == "Cancel") {
                EXPECT_EQ(Alert(), question);
                Answer("Cancel");
                EXPECT_EQ(Bytes(file), outside);
            }
            EXPECT_EQ(Alert(), "");
            GiveUpEdits();
        }
}

// With nothing unsaved, a text database and a dialogue script changed
// outside are read again untold. The open scene is not: the alert offers
// its other version at once, as no save would ask. Keep leaves the stage,
// and a save after an edit asks; Reload puts the other version on the stage
// and writes nothing. The files read stay byte for byte as the other
// program wrote them.
TEST_F(OutsideChangeTest, WithoutUnsavedEditsTheOtherVersionIsReadAndTheOpenSceneIsOffered) {
    for (const std::string answer : {"Keep", "Reload"}) {
        SCOPED_TRACE(answer);
        const EditedProject project = MakeProject("Clean" + answer);
        const std::string texts = "Outside1 = Changed outside\r\n# its comment\r\n";
        const std::string script = ":: Start\nFrom elsewhere\n";
        WriteBytes(project.folder + "/Text Database.txt", texts.data(), texts.size());
        WriteBytes(project.folder + "/Talk.txt", script.data(), script.size());
        WatchBatch();
        EXPECT_EQ(Alert(), "");
        EXPECT_STREQ(TextDB_get_text("Default", "Outside1"), "Changed outside");
        const auto [object, index] = FindDialogue();
        EXPECT_EQ(Str(Dialog_block_get_text(object, index, 0)), "From elsewhere");

        const std::string scene = project.folder + "/Intro.pls";
        WriteBytes(scene, project.outsideScene.data(), project.outsideScene.size());
        WatchBatch();
        ASSERT_EQ(Alert(), "\xE2\x80\x9CIntro.pls\xE2\x80\x9D was changed by another program.");
        EXPECT_EQ(EditorUI::Get().GetModalDialog()->GetButtons(), (std::vector<std::string>{"Reload", "Keep"}));
        EXPECT_EQ(EditorUI::Get().GetModalDialog()->GetDetail().find("Saving asks"), std::string::npos);
        Answer(answer);
        Frames();
        EXPECT_EQ(Alert(), "");
        EXPECT_EQ(SceneHolds("Outside object"), answer == "Reload");
        EXPECT_TRUE(SceneHolds("Base"));
        EXPECT_FALSE(Project_is_dirty());
        EXPECT_EQ(Bytes(scene), project.outsideScene) << "nothing written";
        client.SaveSceneCommand();
        Frames();
        EXPECT_EQ(Alert(), "") << "nothing to save";

        EditorUI::Get().MenuCreateEmptyGameObject();
        NewestObject()->SetName("Typed in editor");
        client.SaveSceneCommand();
        Frames();
        if (answer == "Keep") {
            ASSERT_EQ(Alert(), "The scene \xE2\x80\x9CIntro.pls\xE2\x80\x9D was changed by another program.");
            Answer("Replace");
            Frames();
        }
        EXPECT_EQ(Alert(), "");
        EXPECT_FALSE(Project_is_dirty());
        EXPECT_NE(Bytes(scene), project.outsideScene);
        EXPECT_EQ(Bytes(project.folder + "/Text Database.txt"), texts) << "read, never written";
        EXPECT_EQ(Bytes(project.folder + "/Talk.txt"), script);
        WatchBatch();
        EXPECT_EQ(Alert(), "");
    }
}

// Several files at once are told in one alert; one told while a question
// is open waits for its answer instead of replacing it.
TEST_F(OutsideChangeTest, OneAlertForABatchAndNoneOverAnOpenQuestion) {
    const EditedProject project = MakeProject("Batch");
    TextDB_set_value("Default", "New key 1", "Typed in editor");
    const auto [object, index] = FindDialogue();
    Dialog_block_set_text("Typed in editor", object, index, 0);
    const std::string texts = "Outside1=Changed outside\n";
    const std::string script = ":: Start\nFrom elsewhere\n";
    WriteBytes(project.folder + "/Text Database.txt", texts.data(), texts.size());
    WriteBytes(project.folder + "/Talk.txt", script.data(), script.size());
    EditorUI::Get().ShowModal("An open question", "Yes", nullptr);
    EditorUI::Get().AddModalButton("No");
    WatchBatch();
    EXPECT_EQ(Alert(), "An open question");
    Answer("No");
    Frames();
    const std::string told = Alert();
    EXPECT_EQ(told.rfind("2 files were changed by another program: ", 0), 0u) << told;
    EXPECT_NE(told.find("\xE2\x80\x9CText Database.txt\xE2\x80\x9D"), std::string::npos) << told;
    EXPECT_NE(told.find("\xE2\x80\x9CTalk.txt\xE2\x80\x9D"), std::string::npos) << told;
    Answer("OK");
    EXPECT_EQ(Alert(), "");
}

// The project file, which every save writes too, changed by another program:
// the save asks, Cancel writes nothing at all, Replace writes the editor's
// version, and its own write is not asked about again.
TEST_F(OutsideChangeTest, AProjectFileChangedOutsideIsNotReplacedWithoutAsking) {
    const EditedProject project = MakeProject("Proj");
    std::string projectFile;
    for (const auto& entry : std::filesystem::directory_iterator(project.folder))
        if (entry.path().extension() == ".plp") projectFile = entry.path();
    ASSERT_FALSE(projectFile.empty());
    const std::string scene = Bytes(project.folder + "/Intro.pls");
    const std::string outside = Bytes(projectFile) + "another program's bytes";
    WriteBytes(projectFile, outside.data(), outside.size());
    WatchBatch();
    EditorUI::Get().MenuCreateEmptyGameObject();
    NewestObject()->SetName("Typed in editor");
    const std::string question =
        "The project file \xE2\x80\x9C" + std::filesystem::path(projectFile).filename().string() +
        "\xE2\x80\x9D was changed by another program.";
    for (const std::string answer : {"Cancel", "Replace"}) {
        SCOPED_TRACE(answer);
        client.SaveSceneCommand();
        Frames();
        ASSERT_EQ(Alert(), question);
        EXPECT_EQ(EditorUI::Get().GetModalDialog()->GetButtons(), (std::vector<std::string>{"Replace", "Cancel"}));
        EXPECT_EQ(Bytes(projectFile), outside) << "nothing is written before the answer";
        Answer(answer);
        Frames();
        if (answer == "Cancel") {
            EXPECT_EQ(Bytes(projectFile), outside);
            EXPECT_EQ(Bytes(project.folder + "/Intro.pls"), scene) << "nor the scene";
            EXPECT_TRUE(Project_is_dirty());
        } else {
            EXPECT_NE(Bytes(projectFile), outside);
            EXPECT_TRUE(SceneHolds("Typed in editor"));
            EXPECT_NE(Bytes(project.folder + "/Intro.pls"), scene);
            EXPECT_FALSE(Project_is_dirty());
        }
    }
    WatchBatch();
    MarkProjectDirty();
    client.SaveSceneCommand();
    Frames();
    EXPECT_EQ(Alert(), "") << "the editor's own write is not another program's";
    EXPECT_FALSE(Project_is_dirty());
}

// Reload drops a typed entry and keeps the other program's file, while
// the steps that typed it stay on the undo list: redone, the entry is an
// unsaved change again. The title marks it, Quit asks, and a save writes it.
TEST_F(OutsideChangeTest, AnEntryRedoneAfterAReloadIsUnsavedAgain) {
    const EditedProject project = MakeProject("Redo");
    const std::string file = project.folder + "/Text Database.txt";
    TextDB_set_value("Default", "New key 1", "");
    TextDB_set_value("Default", "New key 1", "Typed value A");
    const std::string outside = Bytes(file) + "Outside3=Third outside line\n";
    WriteBytes(file, outside.data(), outside.size());
    WatchBatch();
    Answer("OK");
    client.SaveSceneCommand();
    Frames();
    ASSERT_EQ(Alert(), "The text database \xE2\x80\x9CText Database.txt\xE2\x80\x9D was changed by another program.");
    Answer("Reload");
    Frames();
    EXPECT_EQ(Alert(), "");
    EXPECT_EQ(Bytes(file), outside);
    EXPECT_FALSE(TextDB_has_key("Default", "New key 1"));
    EXPECT_FALSE(Project_is_dirty());
    EXPECT_EQ(fake.title.rfind("* ", 0), std::string::npos) << fake.title;

    Edit_Undo();
    Edit_Undo();
    Edit_Redo();
    Edit_Redo();
    Frames();
    EXPECT_STREQ(TextDB_get_text("Default", "New key 1"), "Typed value A");
    EXPECT_EQ(fake.title.rfind("* ", 0), 0u) << fake.title;
    AppDelegate::Shared().confirmQuit = [this] { return client.ConfirmQuit(); };
    EXPECT_FALSE(Quit());
    ASSERT_EQ(panels.sheets.size(), 1u) << "Quit asks";
    panels.sheetAnswers.push_back(1001);
    Frames();
    EXPECT_FALSE(Terminated());
    client.SaveSceneCommand();
    Frames();
    EXPECT_EQ(Alert(), "");
    EXPECT_EQ(Bytes(file), outside + "New key 1=Typed value A\n");
    EXPECT_FALSE(Project_is_dirty());
}

// "Don't Save" at the question of a road out of an untitled scene, which
// names the text database, drops the text typed into it with the scene:
// the entry leaves the editor, nothing counts as unsaved, and a later save
// leaves the file as it was.
TEST_F(OutsideChangeTest, DontSaveDropsTheTextDatabaseEditsWithTheScene) {
    const struct {
        const char* road;
        std::function<void(EditorClient_Linux&, const std::string& folder)> go;
    } roads[] = {
        {"Open Scene", [](EditorClient_Linux& c, const std::string& folder) {
             c.OpenSceneCommand((folder + "/Intro.pls").c_str());
         }},
        {"New Scene", [](EditorClient_Linux& c, const std::string&) { c.NewSceneCommand(); }},
    };
    int projects = 0;
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        const EditedProject project = MakeProject("DontSave" + std::to_string(++projects));
        const std::string file = project.folder + "/Text Database.txt";
        const std::string before = Bytes(file);
        const size_t asked = panels.sheets.size();
        ASSERT_TRUE(client.NewSceneCommand());
        Frames();
        ASSERT_EQ(panels.sheets.size(), asked) << "nothing unsaved yet";
        TextDB_set_value("Default", "New key 1", "Typed value B");
        road.go(client, project.folder);
        Frames();
        ASSERT_EQ(panels.sheets.size(), asked + 1);
        EXPECT_EQ(panels.sheets.back().message,
                  "Save changes to \xE2\x80\x9CText Database.txt\xE2\x80\x9D before closing?");
        panels.sheetAnswers.push_back(1002);
        Frames(3);
        EXPECT_FALSE(TextDB_has_key("Default", "New key 1"));
        EXPECT_FALSE(Project_is_dirty());
        EXPECT_EQ(Bytes(file), before);

        EditorUI::Get().MenuCreateEmptyGameObject();
        panels.panelAnswers.push_back({Panels::kOK, project.folder + "/Later.pls"});
        client.SaveSceneAsCommand();
        Frames();
        EXPECT_TRUE(std::filesystem::exists(project.folder + "/Later.pls"));
        EXPECT_EQ(Bytes(file), before) << "the dropped entry is not written";
        EXPECT_FALSE(Project_is_dirty());
    }
}

// Text typed into the database, then Play and Stop: the game showed the
// text, Play wrote it for the game, and the file is back as last saved with
// the edit still unsaved. "Don't Save" on each road out then leaves the
// file as it was, and the editor, or the project opened again after a
// quit, without the typed text.
TEST_F(OutsideChangeTest, PlayThenDontSaveLeavesTheTextDatabaseAsLastSaved) {
    const struct {
        const char* road;
        std::function<void(const std::string& folder)> go;
    } roads[] = {
        {"New Scene", [this](const std::string&) { client.NewSceneCommand(); }},
        {"a scene switch", [this](const std::string& folder) { client.OpenSceneCommand((folder + "/Intro.pls").c_str()); }},
        {"Open Project",
         [this](const std::string& folder) {
             panels.panelAnswers.push_back({Panels::kOK, folder});
             client.OpenProjectCommand();
         }},
        {"New Project",
         [this](const std::string& folder) {
             std::filesystem::create_directories(folder + " next");
             panels.panelAnswers.push_back({Panels::kOK, folder + " next"});
             client.NewProjectCommand();
         }},
        {"Quit", [this](const std::string&) { EXPECT_FALSE(Quit()); }},
    };
    int projects = 0;
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        const EditedProject project = MakeProject("Played" + std::to_string(++projects));
        const std::string file = project.folder + "/Text Database.txt";
        const std::string before = Bytes(file);
        TextDB_set_value("Default", "Outside1", "Typed D3");
        EditorUI::Get().MenuPlay();
        ASSERT_TRUE(Player_is_running()) << Alert();
        EXPECT_STREQ(GetCurrentAppRoot()->GetTextDatabase()->GetText("Outside1"), "Typed D3");
        EXPECT_NE(Bytes(file).find("Typed D3"), std::string::npos) << "written for the game";
        EditorUI::Get().MenuStop();
        Frames();
        EXPECT_EQ(Bytes(file), before) << "back as last saved";
        EXPECT_STREQ(TextDB_get_text("Default", "Outside1"), "Typed D3");
        EXPECT_TRUE(Project_is_dirty());
        EXPECT_EQ(fake.title.rfind("* ", 0), 0u) << fake.title;
        WatchBatch();
        EXPECT_EQ(Alert(), "") << "the editor's own writes";

        const size_t asked = panels.sheets.size();
        panels.sheetAnswers.push_back(1002); // "Don't Save"
        road.go(project.folder);
        Frames(3);
        ASSERT_EQ(panels.sheets.size(), asked + 1);
        EXPECT_EQ(Bytes(file), before);
        if (road.road == std::string("Quit")) {
            // The editor started again opens the project it quit.
            ASSERT_TRUE(Terminated());
            AppDelegate::Shared().WillTerminate();
            AppDelegate::Shared().Reset();
            ASSERT_TRUE(client.Init(nullptr, nullptr));
            Frames();
        }
        if (road.road != std::string("New Project")) {
            EXPECT_STREQ(TextDB_get_text("Default", "Outside1"), "First outside line");
            EXPECT_FALSE(Project_is_dirty());
        }
        EXPECT_EQ(Alert(), "");
        GiveUpEdits();
    }
}

// " KILL1" typed into the database, Play, and the editor killed: the file
// holds the text written for the game. The editor started again puts the
// file back as last saved before it reads it, and says so: the entry shows
// as saved, without the text, and no kept copy is left.
TEST_F(OutsideChangeTest, AnEditorKilledDuringPlayLeavesTheTextDatabaseAsLastSavedOnceStartedAgain) {
    const EditedProject project = MakeProject("Killed");
    const std::string file = project.folder + "/Text Database.txt";
    const std::string before = Bytes(file);
    auto kept = [&project] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(project.folder))
            if (entry.path().filename().string().find(".saved") != std::string::npos)
                names.push_back(entry.path().filename());
        return names;
    };
    const pid_t child = test::KilledAfter([] {
        TextDB_set_value("Default", "Outside1", "First outside line KILL1");
        EditorUI::Get().MenuPlay();
        return Player_is_running();
    });
    ASSERT_GT(child, 0) << "the game did not start, or was not killed";
    EXPECT_NE(Bytes(file).find("KILL1"), std::string::npos) << "written for the game";
    ASSERT_EQ(kept().size(), 1u);

    // The editor started again opens the project it had.
    AppDelegate::Shared().WillTerminate();
    AppDelegate::Shared().Reset();
    ASSERT_TRUE(client.Init(nullptr, nullptr));
    Frames();
    EXPECT_EQ(client.GetProjectFile(), project.folder + "/Killed.plp");
    EXPECT_EQ(Alert(), "The text database \xE2\x80\x9CText Database.txt\xE2\x80\x9D was put back as last saved.");
    EXPECT_NE(EditorUI::Get().GetModalDialog()->GetDetail().find("The editor ended while the game played"),
              std::string::npos);
    EXPECT_EQ(Bytes(file), before);
    EXPECT_EQ(kept(), std::vector<std::string>{});
    EXPECT_STREQ(TextDB_get_text("Default", "Outside1"), "First outside line");
    EXPECT_FALSE(Project_is_dirty());
    Answer("OK");
    EXPECT_EQ(Alert(), "");
}

// Another program changes the database while the game plays it with the
// author's typed texts: it adds a line (Play's write stays), copies or
// renames over it the saved version or another one, truncates or removes
// it, or writes a version holding some of what was typed. The alert that
// tells of it, during the game or after it, says what the file now holds,
// entry by entry: an edited entry is held where the file has its key with
// the typed text, a removed one where the file lacks it. What stays in it
// "Don't Save" does not take out, what it lost is in the editor alone, and
// where it holds some the entries are named. Stop leaves the other
// program's version, and after "Don't Save" the file holds what the alert
// said.
TEST_F(OutsideChangeTest, AnotherProgramsChangeDuringPlayIsToldAsWhatTheFileNowHolds) {
    const std::string q1 = "\xE2\x80\x9C", q2 = "\xE2\x80\x9D";
    const std::string dontSave = q1 + "Don't Save" + q2;
    const std::string holds = "The file holds your unsaved changes as Play wrote them for the game: it is not put back "
                              "as last saved when the game stops, and " +
                              dontSave + " does not take them out of it.";
    const std::string holdsNone =
        "The file no longer holds the unsaved changes Play wrote for the game: the other program's version replaced "
        "them. They are in the editor alone, where a save that replaces the other version keeps them and " +
        dontSave + " drops them.";
    auto holdsSome = [&](const std::string& held, const std::string& lost) {
        return "The file holds only some of the unsaved changes Play wrote for the game, those to " + held +
               ", which " + dontSave + " does not take out; the others, to " + lost +
               ", are in the editor alone, where a save that replaces the other version keeps them and " + dontSave +
               " drops them.";
    };
    auto named = [&](const char* key) { return q1 + key + q2; };
    const std::string someAdded = holdsSome(named("Added"), named("Outside1")),
                      someSecond = holdsSome(named("Outside2"), named("Outside1")),
                      someOfMany = holdsSome(named("A1"), named("Outside1") + ", " + named("A2") + ", " + named("A3") +
                                                              ", " + named("A4") + " and 2 others");
    const std::string removed = "The editor keeps your unsaved changes to it, and saving writes it again.";
    const std::string saved = "Outside1=First outside line\nOutside2=Second outside line\n";
    const std::string other = "Outside1=Their first line\nOutside2=Second outside line\n";
    const auto typeOne = [] { TextDB_set_value("Default", "Outside1", "First outside line E1"); };
    const auto typeTwo = [] {
        TextDB_set_value("Default", "Outside1", "First outside line E1");
        TextDB_set_value("Default", "Outside2", "Second outside line E2");
    };
    const auto typeAndAdd = [] {
        TextDB_set_value("Default", "Outside1", "First outside line E1");
        TextDB_set_value("Default", "Added", "Typed too");
    };
    const auto typeAndAddSix = [] {
        TextDB_set_value("Default", "Outside1", "First outside line E1");
        for (const char* key : {"A1", "A2", "A3", "A4", "A5", "A6"}) TextDB_set_value("Default", key, "Typed too");
    };
    const auto removeSecond = [] { TextDB_remove_value("Default", "Outside2"); };
    const auto add = [] { TextDB_set_value("Default", "Added", "Typed too"); };
    const auto move = [] {
        const int32_t undoOrder[] = {0, 1}, newOrder[] = {1, 0};
        const char* const folders[] = {"", ""};
        TextDB_update_textdatabase(undoOrder, folders, newOrder, folders, 2);
    };
    enum class How { kWrite, kRenameOver, kTruncate, kRemove };
    const struct {
        const char* name;
        std::function<void()> edit;
        How how;
        std::function<std::string(const std::string& played)> theirs;
        const std::string& said;
    } rows[] = {
        {"a line appended", typeOne, How::kWrite, [](const std::string& played) { return played + "Outside3=Third\n"; },
         holds},
        {"the saved version copied over", typeOne, How::kWrite,
         [&](const std::string&) { return saved + "Outside3=Third\n"; }, holdsNone},
        {"another version copied over", typeOne, How::kWrite, [&](const std::string&) { return other; }, holdsNone},
        {"another version renamed over", typeOne, How::kRenameOver, [&](const std::string&) { return other; },
         holdsNone},
        {"truncated to 0 bytes", typeOne, How::kTruncate, [](const std::string&) { return ""; }, holdsNone},
        {"removed", typeOne, How::kRemove, [](const std::string&) { return ""; }, removed},
        {"two entries typed in, one of them kept", typeTwo, How::kWrite,
         [](const std::string&) { return "Outside1=Their first line\nOutside2=Second outside line E2\n"; },
         someSecond},
        {"an entry typed in and one added, the added one kept", typeAndAdd, How::kWrite,
         [&](const std::string&) { return saved + "Added=Typed too\n"; }, someAdded},
        {"an entry typed in and six added, one of them kept: the first few named", typeAndAddSix, How::kWrite,
         [&](const std::string&) { return saved + "A1=Typed too\n"; }, someOfMany},
        {"a removed entry the file lacks", removeSecond, How::kWrite,
         [](const std::string&) { return "Outside1=First outside line\nOutside3=Third\n"; }, holds},
        {"a removed entry the file has", removeSecond, How::kWrite, [&](const std::string&) { return other; },
         holdsNone},
        {"an added entry the file has", add, How::kWrite,
         [&](const std::string&) { return other + "Added=Typed too\n"; }, holds},
        {"an added entry the file has with another text", add, How::kWrite,
         [&](const std::string&) { return saved + "Added=Their text\n"; }, holdsNone},
        {"a moved entry in Play's order", move, How::kWrite,
         [](const std::string& played) { return played + "Outside3=Third\n"; }, holds},
        {"a moved entry in the saved order", move, How::kWrite,
         [&](const std::string&) { return saved + "Outside3=Third\n"; }, holdsNone},
    };
    const std::string* const told[] = {&holds, &holdsNone, &someAdded, &someSecond, &someOfMany, &removed};
    int projects = 0;
    for (const auto& row : rows) {
        for (const bool toldDuringPlay : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (toldDuringPlay ? ", told while the game plays" : ", told once it stopped"));
            const EditedProject project = MakeProject("PlayedOver" + std::to_string(++projects));
            const std::string file = project.folder + "/Text Database.txt";
            TextDB_set_value("Default", "Outside2", "Second outside line");
            client.SaveSceneCommand();
            Frames();
            WatchBatch();
            ASSERT_EQ(Alert(), "");
            ASSERT_EQ(Bytes(file), saved);
            row.edit();
            EditorUI::Get().MenuPlay();
            ASSERT_TRUE(Player_is_running()) << Alert();
            const std::string played = Bytes(file);
            ASSERT_NE(played, saved) << "Play wrote the edit";
            const std::string theirs = row.theirs(played);
            switch (row.how) {
            case How::kWrite: ASSERT_TRUE(WriteBytes(file, theirs.data(), theirs.size())); break;
            case How::kRenameOver: {
                const std::string aside = project.folder + "/.Text Database.txt.other";
                ASSERT_TRUE(WriteBytes(aside, theirs.data(), theirs.size()));
                ASSERT_EQ(std::rename(aside.c_str(), file.c_str()), 0);
                break;
            }
            case How::kTruncate: ASSERT_EQ(truncate(file.c_str(), 0), 0); break;
            case How::kRemove: ASSERT_TRUE(std::filesystem::remove(file)); break;
            }
            auto tell = [&] {
                WatchBatch();
                EXPECT_EQ(Alert(), q1 + "Text Database.txt" + q2 + " was " +
                                       (row.how == How::kRemove ? "removed" : "changed") + " by another program.");
                const std::string detail = EditorUI::Get().GetModalDialog()->GetDetail();
                EXPECT_NE(detail.find(row.said), std::string::npos) << detail;
                for (const std::string* other : told) {
                    if (*other != row.said) {
                        EXPECT_EQ(detail.find(*other), std::string::npos) << detail;
                    }
                }
                EXPECT_EQ(detail.find("only some") != std::string::npos,
                          &row.said == &someAdded || &row.said == &someSecond || &row.said == &someOfMany)
                    << detail;
                Answer("OK");
            };
            if (toldDuringPlay) tell();
            EditorUI::Get().MenuStop();
            Frames();
            if (!toldDuringPlay) tell();
            EXPECT_EQ(std::filesystem::exists(file), row.how != How::kRemove);
            if (row.how != How::kRemove) {
                EXPECT_EQ(Bytes(file), theirs) << "the other program's version is not put back";
            }
            WatchBatch();
            EXPECT_EQ(Alert(), "") << "told once";

            panels.sheetAnswers.push_back(1002); // "Don't Save"
            client.NewSceneCommand();
            Frames(3);
            if (row.how == How::kRemove) {
                EXPECT_FALSE(std::filesystem::exists(file));
            } else {
                EXPECT_EQ(Bytes(file), theirs);
            }
            GiveUpEdits();
        }
    }
}

// Two databases Play wrote, changed in one go by another program: the one
// alert names each file with what it holds, the keys of the one holding
// some among them.
TEST_F(OutsideChangeTest, TwoFilesChangedDuringPlayAreEachToldWhatTheyHold) {
    const std::string q1 = "\xE2\x80\x9C", q2 = "\xE2\x80\x9D";
    const EditedProject project = MakeProject("PlayedTwo");
    const std::string file = project.folder + "/Text Database.txt";
    const std::string french = MakeFrenchDatabase(project);
    const std::string saved = Bytes(file);
    TextDB_set_value("Default", "Outside1", "First outside line E1");
    TextDB_set_value("Default", "Added", "Typed too");
    TextDB_set_value("French", "Greeting", "Bonjour E1");
    EditorUI::Get().MenuPlay();
    ASSERT_TRUE(Player_is_running()) << Alert();
    ASSERT_NE(Bytes(french).find("Bonjour E1"), std::string::npos) << "Play wrote both";
    const std::string theirs = saved + "Added=Typed too\n", theirFrench = "Greeting=Salut\n";
    ASSERT_TRUE(WriteBytes(file, theirs.data(), theirs.size()));
    ASSERT_TRUE(WriteBytes(french, theirFrench.data(), theirFrench.size()));
    WatchBatch();
    EXPECT_EQ(Alert(), "2 files were changed by another program: " + q1 + "Text Database.txt" + q2 + ", " + q1 +
                           "Text Database (French).txt" + q2 + ".");
    const std::string detail = EditorUI::Get().GetModalDialog()->GetDetail();
    for (const std::string& said :
         {q1 + "Text Database.txt" + q2 + " holds only some of the unsaved changes Play wrote for the game, those to " +
              q1 + "Added" + q2 + ", which " + q1 + "Don't Save" + q2 + " does not take out; the others, to " + q1 +
              "Outside1" + q2 + ", are in the editor alone",
          q1 + "Text Database (French).txt" + q2 +
              " no longer holds the unsaved changes Play wrote for the game: the other program's version replaced "
              "them."}) {
        EXPECT_NE(detail.find(said), std::string::npos) << detail;
    }
    Answer("OK");
    EditorUI::Get().MenuStop();
    Frames();
    EXPECT_EQ(Bytes(file), theirs);
    EXPECT_EQ(Bytes(french), theirFrench);
    GiveUpEdits();
}

// The unsaved edit only moved an entry, and Play wrote it so: another
// program's version holds the move where its lines stand in Play's order.
// It was told as holding the unsaved changes whatever that version held.
TEST_F(OutsideChangeTest, AMoveOfAnEntryPlayWroteIsToldAsWhatTheFileNowHolds) {
    const std::string holds = "The file holds your unsaved changes as Play wrote them";
    const std::string holdsNone = "The file no longer holds the unsaved changes Play wrote";
    const struct {
        const char* name;
        bool fromPlayed;     // their version is Play's write, else the saved one
        const char* appended; // with this line after it
        const std::string& said;
    } rows[] = {
        {"Play's write with a line appended", true, "Outside2=Second outside line\n", holds},
        {"the saved version with a line appended", false, "Outside2=Second outside line\n", holdsNone},
        {"another text altogether", false, nullptr, holdsNone},
    };
    int projects = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const EditedProject project = MakeProject("Moved" + std::to_string(++projects));
        const std::string file = project.folder + "/Text Database.txt";
        TextDB_set_value("Default", "Added", "Second line");
        client.SaveSceneCommand();
        Frames();
        WatchBatch();
        ASSERT_EQ(Alert(), "");
        const std::string saved = Bytes(file);
        ASSERT_EQ(GetCurrentAppRoot()->GetTextDatabase()->GetEntryCount(), 2);
        const int32_t undoOrder[] = {0, 1}, newOrder[] = {1, 0};
        const char* const folders[] = {"", ""};
        TextDB_update_textdatabase(undoOrder, folders, newOrder, folders, 2);
        EditorUI::Get().MenuPlay();
        ASSERT_TRUE(Player_is_running()) << Alert();
        const std::string played = Bytes(file);
        ASSERT_NE(played, saved) << "Play wrote the moved entry";
        const std::string theirs =
            row.appended ? (row.fromPlayed ? played : saved) + row.appended : std::string("Outside1=Something else\n");
        ASSERT_TRUE(WriteBytes(file, theirs.data(), theirs.size()));
        WatchBatch();
        const std::string detail = EditorUI::Get().GetModalDialog()->GetDetail();
        EXPECT_NE(detail.find(row.said), std::string::npos) << detail;
        for (const std::string* other : {&holds, &holdsNone}) {
            if (other != &row.said) {
                EXPECT_EQ(detail.find(*other), std::string::npos) << detail;
            }
        }
        Answer("OK");
        EditorUI::Get().MenuStop();
        Frames();
        panels.sheetAnswers.push_back(1002); // "Don't Save"
        client.NewSceneCommand();
        Frames(3);
        EXPECT_EQ(Bytes(file), theirs);
        GiveUpEdits();
    }
}

// The French database holds typed text when another program removes its
// file: the text is kept and told, and Play leaves the file alone. Given
// up with "Don't Save", French keeps the entries as last saved, stays in the
// list and the menu's choice, and no save or Play brings its file back.
// "Default" given up the same way keeps its saved entries too, and no save
// writes its file back.
TEST_F(OutsideChangeTest, ADatabaseGivenUpWhoseFileIsGoneKeepsItsSavedEntriesAndIsNotWrittenBack) {
    const EditedProject project = MakeProject("GivenUp");
    const std::string french = MakeFrenchDatabase(project);
    ASSERT_EQ(DatabaseNames(), (std::vector<std::string>{"Default", "French"}));
    EditorUI::Get().MenuSelectTextDB(1);
    TextDB_set_value("French", "Greeting", "Salut from the author");
    std::filesystem::remove(french);
    WatchBatch();
    ASSERT_EQ(Alert(), "\xE2\x80\x9CText Database (French).txt\xE2\x80\x9D was removed by another program.");
    Answer("OK");
    EditorUI::Get().MenuPlay();
    ASSERT_TRUE(Player_is_running()) << Alert();
    EXPECT_STREQ(GetCurrentAppRoot()->GetTextDatabase()->GetText("Greeting"), "Salut from the author");
    EXPECT_FALSE(std::filesystem::exists(french)) << "Play leaves it for the save";
    EditorUI::Get().MenuStop();
    WatchBatch();
    EXPECT_EQ(Alert(), "");

    panels.sheetAnswers.push_back(1002); // "Don't Save"
    client.NewSceneCommand();
    Frames(3);
    EXPECT_EQ(DatabaseNames(), (std::vector<std::string>{"Default", "French"}));
    EXPECT_STREQ(GetCurrentAppRoot()->textDatabaseManager->GetCurrentName()->CStr(), "French");
    EXPECT_EQ(EditorUI::Get().activeTextDatabase, "French");
    EXPECT_STREQ(TextDB_get_text("French", "Greeting"), "Bonjour") << "as last saved";
    EXPECT_FALSE(Project_is_dirty());
    EditorUI::Get().MenuCreateEmptyGameObject();
    panels.panelAnswers.push_back({Panels::kOK, project.folder + "/Later.pls"});
    client.SaveSceneAsCommand();
    Frames();
    EXPECT_TRUE(std::filesystem::exists(project.folder + "/Later.pls"));
    EditorUI::Get().MenuPlay();
    ASSERT_TRUE(Player_is_running()) << Alert();
    EXPECT_STREQ(GetCurrentAppRoot()->GetTextDatabase()->GetText("Greeting"), "Bonjour");
    EditorUI::Get().MenuStop();
    EXPECT_FALSE(std::filesystem::exists(french));
    EXPECT_EQ(DatabaseNames(), (std::vector<std::string>{"Default", "French"}));

    const std::string defaults = project.folder + "/Text Database.txt";
    TextDB_set_value("Default", "Outside1", "Typed in editor");
    std::filesystem::remove(defaults);
    WatchBatch();
    Answer("OK");
    panels.sheetAnswers.push_back(1002);
    client.NewSceneCommand();
    Frames(3);
    EXPECT_EQ(DatabaseNames(), (std::vector<std::string>{"Default", "French"}));
    EXPECT_STREQ(TextDB_get_text("Default", "Outside1"), "First outside line") << "as last saved";
    EditorUI::Get().MenuCreateEmptyGameObject();
    panels.panelAnswers.push_back({Panels::kOK, project.folder + "/Last.pls"});
    client.SaveSceneAsCommand();
    Frames();
    EXPECT_TRUE(std::filesystem::exists(project.folder + "/Last.pls"));
    EXPECT_FALSE(std::filesystem::exists(defaults));
    EXPECT_FALSE(std::filesystem::exists(french));
    EXPECT_FALSE(Project_is_dirty());
}

// Another program removes the script of a Dialog Flow while nothing in it is
// unsaved: a file gone offers no passages, so the dialogue keeps its own,
// told once under a clean title, and a game started then plays them; the
// file put back as it was changes nothing. Removed again, an edit is
// unsaved and the save writes every passage, the edit with them; removed
// once more, "Don't Save" keeps the passages as saved. Put back changed,
// the file is read again.
TEST_F(OutsideChangeTest, ADialogueWhoseScriptWentKeepsItsPassagesUntilTheFileIsBack) {
    const EditedProject project = MakeProject("Talked");
    const std::string talk = project.folder + "/Talk.txt";
    const std::string scene = project.folder + "/Intro.pls";
    const std::string saved = Bytes(talk);
    // The passages' texts of the dialogue in the root's scene.
    auto passages = [](const Handle<AppRoot>& root) {
        std::vector<std::string> texts;
        for (const Handle<GameObject>& object : root->sceneManager->GetCurrentScene()->GetObjects())
            for (int32_t i = 0; i < object->GetComponentCount(); ++i)
                if (const auto* dialogue = dynamic_cast<const DialogFlowComponent*>(object->GetComponentAt(i).Get()))
                    for (int32_t b = 0; b < dialogue->GetBlockCount(); ++b)
                        texts.push_back(dialogue->GetBlock(b)->text.IsValid() ? dialogue->GetBlock(b)->text->CStr() : "");
        return texts;
    };
    auto remove = [&] {
        std::filesystem::remove(talk);
        WatchBatch();
        EXPECT_EQ(Alert(), "\xE2\x80\x9CTalk.txt\xE2\x80\x9D was removed by another program.");
        EXPECT_NE(EditorUI::Get().GetModalDialog()->GetDetail().find("keep their passages"), std::string::npos)
            << EditorUI::Get().GetModalDialog()->GetDetail();
        Answer("OK");
        WatchBatch();
        EXPECT_EQ(Alert(), "") << "told once";
    };
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    ASSERT_EQ(passages(editor), std::vector<std::string>{"Hello"});

    remove();
    EXPECT_EQ(passages(editor), std::vector<std::string>{"Hello"});
    EXPECT_FALSE(Project_is_dirty());
    client.Frame();
    EXPECT_NE(fake.title.rfind("* ", 0), 0u) << fake.title;
    EditorUI::Get().MenuPlay();
    ASSERT_TRUE(Player_is_running()) << Alert();
    Frames(2);
    EXPECT_EQ(passages(GetPlayModeAppRoot(false)), std::vector<std::string>{"Hello"}) << "the game plays them";
    EditorUI::Get().MenuStop();
    Frames(2);
    EXPECT_FALSE(std::filesystem::exists(talk)) << "Play writes nothing for it";
    WriteBytes(talk, saved.data(), saved.size());
    WatchBatch();
    EXPECT_EQ(Alert(), "") << "put back as it was: nothing to tell";
    EXPECT_EQ(passages(editor), std::vector<std::string>{"Hello"});
    EXPECT_FALSE(Project_is_dirty());

    remove();
    const auto [object, index] = FindDialogue();
    const int32_t added = Dialog_block_add(object, index);
    Dialog_block_set_text("Goodbye", object, index, added);
    EXPECT_TRUE(Project_is_dirty());
    EXPECT_FALSE(std::filesystem::exists(talk)) << "nothing written at the edit";
    client.SaveSceneCommand();
    Frames();
    EXPECT_EQ(Alert(), "");
    const std::string written = Bytes(talk);
    EXPECT_NE(written.find("Hello"), std::string::npos) << written;
    EXPECT_NE(written.find("Goodbye"), std::string::npos) << written;

    remove();
    Dialog_block_set_text("Changed", object, index, 0);
    panels.sheetAnswers.push_back(1002); // "Don't Save"
    client.NewSceneCommand();
    Frames(3);
    EXPECT_FALSE(Project_is_dirty());
    EXPECT_FALSE(std::filesystem::exists(talk));
    EditorUI::Get().MenuOpenScene(scene.c_str());
    Frames(3);
    EXPECT_EQ(passages(editor), (std::vector<std::string>{"Hello", "Goodbye"})) << "as last saved";
    const std::string theirs = ":: Start\nFrom elsewhere\n";
    WriteBytes(talk, theirs.data(), theirs.size());
    WatchBatch();
    EXPECT_EQ(passages(editor), std::vector<std::string>{"From elsewhere"});
    EXPECT_FALSE(Project_is_dirty());
}

// Another program removes a dialogue's script, or the text database's file,
// and puts a folder in its place: that is a removal, told as one, and the
// texts stay, with or without an unsaved edit given up meanwhile; the file
// put back as it was changes nothing, and a save after an edit writes every
// text. A picture read from the folder is blank, and reads the file put
// back as it was.
TEST_F(OutsideChangeTest, AFolderInPlaceOfAFileIsARemovalAndTheFileBackAsItWasServesAgain) {
    const EditedProject project = MakeProject("Foldered");
    const std::string talk = project.folder + "/Talk.txt";
    const std::string texts = project.folder + "/Text Database.txt";
    const std::string savedTalk = Bytes(talk), savedTexts = Bytes(texts);
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    const auto passages = [&] {
        std::vector<std::string> shown;
        for (const Handle<GameObject>& object : editor->sceneManager->GetCurrentScene()->GetObjects())
            for (int32_t i = 0; i < object->GetComponentCount(); ++i)
                if (const auto* dialogue = dynamic_cast<const DialogFlowComponent*>(object->GetComponentAt(i).Get()))
                    for (int32_t b = 0; b < dialogue->GetBlockCount(); ++b)
                        shown.push_back(dialogue->GetBlock(b)->text.IsValid() ? dialogue->GetBlock(b)->text->CStr() : "");
        return shown;
    };
    const auto foldered = [&](const std::string& file, const char* told) {
        std::filesystem::remove(file);
        std::filesystem::create_directory(file);
        WatchBatch();
        EXPECT_EQ(Alert(), told);
        if (!Alert().empty()) Answer("OK");
    };
    const auto putBack = [&](const std::string& file, const std::string& bytes) {
        std::filesystem::remove(file);
        ASSERT_TRUE(WriteBytes(file, bytes.data(), bytes.size()));
        WatchBatch();
        EXPECT_EQ(Alert(), "");
    };
    const auto [object, index] = FindDialogue();
    ASSERT_EQ(passages(), std::vector<std::string>{"Hello"});

    foldered(talk, "\xE2\x80\x9CTalk.txt\xE2\x80\x9D was removed by another program.");
    EXPECT_EQ(passages(), std::vector<std::string>{"Hello"}) << "a folder offers no passages";
    putBack(talk, savedTalk);
    EXPECT_EQ(passages(), std::vector<std::string>{"Hello"});

    Dialog_block_set_text("Changed", object, index, 0);
    foldered(talk, "\xE2\x80\x9CTalk.txt\xE2\x80\x9D was removed by another program.");
    EXPECT_EQ(passages(), std::vector<std::string>{"Changed"});
    Dialog_revert_edited_scripts(); // "Don't Save"
    Frames();
    EXPECT_EQ(passages(), std::vector<std::string>{"Hello"}) << "as last saved";
    putBack(talk, savedTalk);
    EXPECT_EQ(passages(), std::vector<std::string>{"Hello"});
    EXPECT_EQ(Bytes(talk), savedTalk);

    // A picture read from the folder (blank) reads the file put back as it was.
    const std::vector<uint8_t> picture = ReadBytes(PL_SOURCE_DIR "/examples/button.png");
    const std::string pic = project.folder + "/pic.png";
    ASSERT_TRUE(WriteBytes(pic, picture.data(), picture.size()));
    WatchBatch();
    Scene_add_image(pic.c_str(), 0, 0);
    Frames();
    const Handle<ImageAsset> image = editor->assetDatabase->FindImage("pic.png");
    ASSERT_TRUE(image.IsValid() && image->IsLoaded() && !image->IsPlaceholder());
    const int32_t width = image->GetWidth();
    foldered(pic, "");
    EXPECT_TRUE(image->IsPlaceholder());
    std::filesystem::remove(pic);
    ASSERT_TRUE(WriteBytes(pic, picture.data(), picture.size()));
    WatchBatch();
    Frames();
    EXPECT_TRUE(image->IsLoaded() && !image->IsPlaceholder()) << "read again";
    EXPECT_EQ(image->GetWidth(), width);
    Project_mark_saved();

    foldered(texts, "\xE2\x80\x9CText Database.txt\xE2\x80\x9D was removed by another program.");
    EXPECT_STREQ(TextDB_get_text("Default", "Outside1"), "First outside line");
    putBack(texts, savedTexts);
    EXPECT_FALSE(editor->GetTextDatabase()->IsFailed());
    TextDB_set_value("Default", "Added", "New words");
    client.SaveSceneCommand();
    Frames();
    EXPECT_EQ(Alert(), "");
    EXPECT_EQ(Bytes(texts), "Outside1=First outside line\nAdded=New words\n");
}

// A dialogue whose script the editor made (no file when it was named) and
// saved keeps its passages when another program removes that file, told,
// as one read from its file does.
TEST_F(OutsideChangeTest, ADialogueWhoseScriptTheEditorMadeKeepsItsPassagesWhenItsFileGoes) {
    const EditedProject project = MakeProject("MadeHere");
    const std::string fresh = project.folder + "/Fresh.txt";
    const auto [object, index] = FindDialogue();
    Handle<DialogFlowComponent> dialogue = Dialog_get_component(object, index);
    dialogue->SetScript(GetCurrentAppRoot()->assetDatabase->GetTextAsset("Fresh.txt", true));
    Dialog_block_set_text("Made here", object, index, Dialog_block_add(object, index));
    client.SaveSceneCommand();
    Frames();
    WatchBatch();
    ASSERT_EQ(Alert(), "");
    const std::string saved = Bytes(fresh);
    ASSERT_NE(saved.find("Made here"), std::string::npos) << saved;
    const int32_t blocks = dialogue->GetBlockCount();

    std::filesystem::remove(fresh);
    WatchBatch();
    EXPECT_EQ(Alert(), "\xE2\x80\x9C" "Fresh.txt\xE2\x80\x9D was removed by another program.");
    Answer("OK");
    ASSERT_EQ(dialogue->GetBlockCount(), blocks);
    EXPECT_STREQ(dialogue->GetBlock(blocks - 1)->text->CStr(), "Made here");
    EXPECT_FALSE(Project_is_dirty());
    ASSERT_TRUE(WriteBytes(fresh, saved.data(), saved.size()));
    WatchBatch();
    EXPECT_EQ(Alert(), "");
    EXPECT_EQ(dialogue->GetBlockCount(), blocks);
}

// The open scene's offer is answered Reload only after something changed:
// an edit went in, another scene is on the stage, or a game started. The
// answer can no longer be carried out: an alert says why, the stage keeps
// what it has, and the next save of that scene still asks.
TEST_F(OutsideChangeTest, AReloadThatCanNoLongerBeCarriedOutSaysWhy) {
    const struct {
        const char* change;
        std::function<void()> make;
        const char* told;
    } rows[] = {
        {"an edit", [] { TextDB_set_value("Default", "Outside1", "Typed meanwhile"); },
         " was not reloaded: the editor holds changes made after the question"},
        {"a scene switch", [this] { client.NewSceneCommand(); }, " was not reloaded: another scene is on the stage now."},
        {"a game", [this] { Player_start((dir / "data/plotloom/play.pls").c_str()); },
         " was not reloaded, as the game started before the answer."},
    };
    int projects = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.change);
        const EditedProject project = MakeProject("Late" + std::to_string(++projects));
        const std::string scene = project.folder + "/Intro.pls";
        WriteBytes(scene, project.outsideScene.data(), project.outsideScene.size());
        WatchBatch();
        ASSERT_EQ(Alert(), "\xE2\x80\x9CIntro.pls\xE2\x80\x9D was changed by another program.");
        row.make();
        Answer("Reload");
        Frames();
        EXPECT_EQ(Alert().rfind("\xE2\x80\x9CIntro.pls\xE2\x80\x9D" + std::string(row.told), 0), 0u) << Alert();
        EXPECT_FALSE(SceneHolds("Outside object"));
        EXPECT_EQ(Bytes(scene), project.outsideScene);
        Answer("OK");
        if (Player_is_running()) EditorUI::Get().MenuStop();
        if (row.change == std::string("an edit")) {
            EXPECT_STREQ(TextDB_get_text("Default", "Outside1"), "Typed meanwhile");
            client.SaveSceneCommand();
            Frames();
            EXPECT_EQ(Alert(), "The scene \xE2\x80\x9CIntro.pls\xE2\x80\x9D was changed by another program.");
            Answer("Cancel");
        }
        GiveUpEdits();
    }
}

// Save As onto another scene file that another program changed since the
// editor wrote it: the question offers Replace or Cancel only, as nothing
// on the stage stands for that file.
TEST_F(OutsideChangeTest, ASaveAsOntoAnotherSceneChangedOutsideOffersNoReload) {
    for (const std::string answer : {"Cancel", "Replace"}) {
        SCOPED_TRACE(answer);
        const EditedProject project = MakeProject("SaveAs" + answer);
        const std::string intro = project.folder + "/Intro.pls";
        const std::string name = answer + ".pls";
        const std::string other = project.folder + "/" + name;
        panels.panelAnswers.push_back({Panels::kOK, other});
        client.SaveSceneAsCommand();
        Frames();
        client.OpenSceneCommand(intro.c_str());
        Frames();
        ASSERT_TRUE(SceneHolds("Base"));
        WriteBytes(other, project.outsideScene.data(), project.outsideScene.size());
        WatchBatch();
        EXPECT_EQ(Alert(), "") << "not the scene on the stage";
        panels.panelAnswers.push_back({Panels::kOK, other});
        client.SaveSceneAsCommand();
        Frames();
        ASSERT_EQ(Alert(), "The scene \xE2\x80\x9C" + name + "\xE2\x80\x9D was changed by another program.");
        EXPECT_EQ(EditorUI::Get().GetModalDialog()->GetButtons(), (std::vector<std::string>{"Replace", "Cancel"}));
        EXPECT_NE(EditorUI::Get().GetModalDialog()->GetDetail().find("not the scene on the stage"), std::string::npos);
        Answer(answer);
        Frames();
        EXPECT_EQ(Alert(), "");
        EXPECT_EQ(Bytes(other) == project.outsideScene, answer == "Cancel");
        EXPECT_TRUE(SceneHolds("Base"));
        EXPECT_FALSE(SceneHolds("Outside object"));
    }
}

// Another program changes a second file while the save's question about
// the scene is open: once answered, the save asks about that file as well,
// and again when it changes while its own question is open. Cancel writes
// nothing at all, Replace the editor's version, and no alert follows about
// a file already asked about. A dialogue script without unsaved edits is
// read again instead, and left as the other program wrote it.
TEST_F(OutsideChangeTest, AFileChangedWhileAQuestionIsOpenIsAskedAboutBeforeItIsWritten) {
    const struct {
        const char* file; // "" for the project file
        const char* what; // null: no question
        const char* answer;
    } rows[] = {
        {"Text Database.txt", "text database", "Replace"},
        {"Text Database.txt", "text database", "Cancel"},
        {"", "project file", "Replace"},
        {"", "project file", "Cancel"},
        {"Talk.txt", nullptr, nullptr},
    };
    int projects = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(*row.file ? row.file : "project file") + ", " + (row.answer ? row.answer : "-"));
        const std::string name = "Asking" + std::to_string(++projects);
        const EditedProject project = MakeProject(name);
        const std::string scene = project.folder + "/Intro.pls";
        const std::string file = project.folder + "/" + (*row.file ? std::string(row.file) : name + ".plp");
        TextDB_set_value("Default", "New key 1", "Typed in editor");
        EditorUI::Get().MenuCreateEmptyGameObject();
        NewestObject()->SetName("Typed in editor");
        WriteBytes(scene, project.outsideScene.data(), project.outsideScene.size());
        WatchBatch();
        Answer("OK");
        client.SaveSceneCommand();
        Frames();
        const std::string sceneQuestion = "The scene \xE2\x80\x9CIntro.pls\xE2\x80\x9D was changed by another program.";
        ASSERT_EQ(Alert(), sceneQuestion);

        const bool texts = row.file == std::string("Text Database.txt");
        const std::string outside = row.what ? Bytes(file) + (texts ? "OutsideWhileAsking=1\n" : "\r\n")
                                             : std::string(":: Start\nWhile asking\n");
        WriteBytes(file, outside.data(), outside.size());
        WatchBatch();
        ASSERT_EQ(Alert(), sceneQuestion) << "the open question stays";
        Answer("Replace");
        Frames();
        if (!row.what) {
            EXPECT_EQ(Alert(), "");
            EXPECT_EQ(Bytes(file), outside);
            const auto [object, index] = FindDialogue();
            EXPECT_EQ(Str(Dialog_block_get_text(object, index, 0)), "While asking");
            EXPECT_NE(Bytes(scene), project.outsideScene);
            EXPECT_FALSE(Project_is_dirty());
            continue;
        }
        const std::string question = "The " + std::string(row.what) + " \xE2\x80\x9C" +
                                     std::filesystem::path(file).filename().string() +
                                     "\xE2\x80\x9D was changed by another program.";
        ASSERT_EQ(Alert(), question);
        EXPECT_EQ(Bytes(file), outside) << "nothing is written before the answer";
        EXPECT_EQ(Bytes(scene), project.outsideScene);
        const std::string again = outside + (texts ? "Again=2\n" : "\r\n");
        WriteBytes(file, again.data(), again.size());
        WatchBatch();
        Answer(row.answer);
        Frames();
        if (row.answer == std::string("Cancel")) {
            EXPECT_EQ(Alert(), "");
            EXPECT_EQ(Bytes(file), again);
            EXPECT_EQ(Bytes(scene), project.outsideScene) << "nothing at all is written";
            EXPECT_TRUE(Project_is_dirty());
            GiveUpEdits();
            continue;
        }
        ASSERT_EQ(Alert(), question) << "its version changed after the question was put";
        EXPECT_EQ(Bytes(file), again);
        Answer("Replace");
        Frames();
        EXPECT_EQ(Alert(), "");
        const std::string written = Bytes(file);
        EXPECT_NE(written, again);
        if (texts) {
            EXPECT_NE(written.find("New key 1=Typed in editor\n"), std::string::npos) << written;
            EXPECT_EQ(written.find("OutsideWhileAsking"), std::string::npos) << written;
        }
        EXPECT_NE(Bytes(scene), project.outsideScene);
        EXPECT_TRUE(SceneHolds("Typed in editor"));
        EXPECT_FALSE(Project_is_dirty());
        WatchBatch();
        EXPECT_EQ(Alert(), "") << "the editor's own writes";
    }
}

// The file the save asks about is removed before the answer, and the
// author answers Reload: nothing can be read, so the edits stay, the author
// is told so, and nothing is written; the next save writes the file anew.
TEST_F(OutsideChangeTest, ReloadOfAFileRemovedWhileAskingKeepsTheEditsAndWritesNothing) {
    const struct {
        const char* what;
        const char* file;
    } kinds[] = {
        {"text database", "Text Database.txt"},
        {"dialogue script", "Talk.txt"},
        {"scene", "Intro.pls"},
    };
    auto typed = [](const std::string& file) {
        if (file == "Text Database.txt") return Str(TextDB_get_text("Default", "New key 1")) == "Typed in editor";
        if (file == "Talk.txt") {
            const auto [object, index] = FindDialogue();
            return Str(Dialog_block_get_text(object, index, 0)) == "Typed in editor";
        }
        return SceneHolds("Typed in editor");
    };
    int projects = 0;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        const EditedProject project = MakeProject("Gone" + std::to_string(++projects));
        const std::string file = project.folder + "/" + kind.file;
        if (kind.file == std::string("Text Database.txt")) {
            TextDB_set_value("Default", "New key 1", "Typed in editor");
        } else if (kind.file == std::string("Talk.txt")) {
            const auto [object, index] = FindDialogue();
            Dialog_block_set_text("Typed in editor", object, index, 0);
        } else {
            EditorUI::Get().MenuCreateEmptyGameObject();
            NewestObject()->SetName("Typed in editor");
        }
        const std::string outside = kind.file == std::string("Intro.pls") ? project.outsideScene
                                                                           : Bytes(file) + "\n";
        WriteBytes(file, outside.data(), outside.size());
        WatchBatch();
        Answer("OK");
        client.SaveSceneCommand();
        Frames();
        ASSERT_EQ(Alert(), "The " + std::string(kind.what) + " \xE2\x80\x9C" + kind.file +
                               "\xE2\x80\x9D was changed by another program.");
        std::filesystem::remove(file);
        WatchBatch();
        Answer("Reload");
        Frames();
        EXPECT_EQ(Alert(), "The " + std::string(kind.what) + " \xE2\x80\x9C" + kind.file +
                               "\xE2\x80\x9D is gone: another program removed it.");
        EXPECT_NE(EditorUI::Get().GetModalDialog()->GetDetail().find("Your changes to it are kept"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(file)) << "nothing is written";
        EXPECT_TRUE(typed(kind.file));
        EXPECT_TRUE(Project_is_dirty());
        Answer("OK");
        Frames();
        EXPECT_EQ(Alert(), "") << "the removal was told already";

        client.SaveSceneCommand();
        Frames();
        EXPECT_EQ(Alert(), "");
        ASSERT_TRUE(std::filesystem::exists(file)) << "written anew";
        if (kind.file != std::string("Intro.pls")) {
            EXPECT_NE(Bytes(file).find("Typed in editor"), std::string::npos);
        }
        EXPECT_TRUE(typed(kind.file));
        EXPECT_FALSE(Project_is_dirty());
    }
}

// The open scene, nothing unsaved, and another program removes its file:
// after writing over it while the reload offer is open (the watch seeing
// the removal before the answer, or not yet), at any other time (seen by
// the watch), or seen only when the author acts. The stage's scene counts
// as unsaved: the title marks it, the author is told once that the file is
// gone, Save writes the stage's version back, and Quit and a scene switch
// ask first, "Don't Save" leaving no file.
TEST_F(OutsideChangeTest, AnOpenSceneWhoseFileWentCountsAsUnsavedOnEveryRoad) {
    enum class Went { kOfferReloadWatched, kOfferReloadUnwatched, kOfferKept, kWatched, kUnseen };
    const struct {
        Went went;
        const char* name;
    } ways[] = {
        {Went::kOfferReloadWatched, "Reload answered after the watch saw the removal"},
        {Went::kOfferReloadUnwatched, "Reload answered before the watch saw the removal"},
        {Went::kOfferKept, "Keep answered"},
        {Went::kWatched, "seen by the watch"},
        {Went::kUnseen, "seen only by the road out"},
    };
    const std::string gone = "\xE2\x80\x9CIntro.pls\xE2\x80\x9D is gone: another program removed it.";
    const std::string removed = "\xE2\x80\x9CIntro.pls\xE2\x80\x9D was removed by another program.";
    int projects = 0;
    for (const auto& way : ways)
        for (const char* road : {"Save", "Quit", "a scene switch"}) {
            SCOPED_TRACE(std::string(way.name) + ", then " + road);
            const EditedProject project = MakeProject("Went" + std::to_string(++projects));
            const std::string scene = project.folder + "/Intro.pls";
            const std::string editors = Bytes(scene);
            const bool offered = way.went == Went::kOfferReloadWatched || way.went == Went::kOfferReloadUnwatched ||
                                 way.went == Went::kOfferKept;
            if (offered) {
                WriteBytes(scene, project.outsideScene.data(), project.outsideScene.size());
                WatchBatch();
                ASSERT_EQ(Alert(), "\xE2\x80\x9CIntro.pls\xE2\x80\x9D was changed by another program.");
            }
            std::filesystem::remove(scene);
            if (way.went != Went::kOfferReloadUnwatched && way.went != Went::kUnseen) WatchBatch();
            if (offered) Answer(way.went == Went::kOfferKept ? "Keep" : "Reload");
            Frames();
            if (way.went == Went::kUnseen) {
                EXPECT_EQ(Alert(), "");
            } else {
                ASSERT_EQ(Alert(), way.went == Went::kOfferKept || way.went == Went::kWatched ? removed : gone);
                EXPECT_NE(EditorUI::Get().GetModalDialog()->GetDetail().find("saving writes its file again"),
                          std::string::npos)
                    << EditorUI::Get().GetModalDialog()->GetDetail();
                client.Frame();
                EXPECT_EQ(fake.title.rfind("* ", 0), 0u) << fake.title;
                EXPECT_TRUE(Project_is_dirty());
                Answer("OK");
                WatchBatch();
                Frames();
                EXPECT_EQ(Alert(), "") << "told once";
            }
            EXPECT_TRUE(SceneHolds("Base"));
            EXPECT_FALSE(SceneHolds("Outside object")) << "the stage keeps the editor's version";
            EXPECT_FALSE(std::filesystem::exists(scene));

            if (road == std::string("Save")) {
                client.SaveSceneCommand();
                Frames();
                EXPECT_EQ(Alert(), "");
                ASSERT_TRUE(std::filesystem::exists(scene)) << "written back";
                EXPECT_EQ(Bytes(scene), editors) << "the stage's version";
                EXPECT_FALSE(Project_is_dirty());
                WatchBatch();
                EXPECT_EQ(Alert(), "") << "the editor's own write";
                client.Frame();
                EXPECT_EQ(fake.title.rfind("* ", 0), std::string::npos) << fake.title;
            } else if (road == std::string("Quit")) {
                AppDelegate::Shared().confirmQuit = [this] { return client.ConfirmQuit(); };
                panels.sheets.clear();
                EXPECT_FALSE(Quit()) << "not at once";
                ASSERT_EQ(panels.sheets.size(), 1u) << "Quit asks";
                EXPECT_EQ(panels.sheets[0].message,
                          "Save changes to \xE2\x80\x9CIntro.pls\xE2\x80\x9D before closing?");
                panels.sheetAnswers.push_back(1002);
                Frames();
                EXPECT_TRUE(Terminated());
                EXPECT_FALSE(std::filesystem::exists(scene)) << "Don't Save writes nothing";
                AppDelegate::Shared().Reset();
            } else {
                const std::string other = project.folder + "/Other.pls";
                WriteBytes(other, project.outsideScene.data(), project.outsideScene.size());
                panels.sheets.clear();
                client.OpenSceneCommand(other.c_str());
                Frames();
                ASSERT_EQ(panels.sheets.size(), 1u) << "the switch asks";
                panels.sheetAnswers.push_back(1002);
                Frames(3);
                EXPECT_TRUE(SceneHolds("Outside object")) << "the other scene is open";
                EXPECT_FALSE(std::filesystem::exists(scene)) << "Don't Save writes nothing";
                EXPECT_FALSE(Project_is_dirty());
            }
            panels.sheets.clear();
            client.SetSceneFile("");
            GiveUpEdits();
        }
}

// Another program puts a named pipe or a folder where the open scene's file
// was: the file is gone as much as when nothing is left there. The author
// is told, the stage's scene counts as unsaved and Quit asks; a save says
// what lies there and writes nothing over it.
TEST_F(OutsideChangeTest, AnOpenSceneWhoseFileAnotherKindReplacedCountsAsUnsaved) {
    int projects = 0;
    for (const test::OtherKind kind : {test::OtherKind::kPipe, test::OtherKind::kFolder}) {
        SCOPED_TRACE(test::NameOf(kind));
        const EditedProject project = MakeProject("Replaced" + std::to_string(++projects));
        const std::string scene = project.folder + "/Intro.pls";
        ASSERT_FALSE(Project_is_dirty());
        std::filesystem::remove(scene);
        ASSERT_TRUE(test::MakeOtherKind(scene, kind));
        WatchBatch();
        Frames();
        EXPECT_EQ(Alert(), "\xE2\x80\x9CIntro.pls\xE2\x80\x9D was removed by another program.");
        if (!Alert().empty()) Answer("OK");
        EXPECT_TRUE(SceneHolds("Base")) << "the stage keeps the scene";
        EXPECT_TRUE(Project_is_dirty()) << "its only copy is on the stage";

        const bool ended = test::EndsWithin({scene}, [&] {
            client.SaveSceneCommand();
            Frames();
        });
        EXPECT_TRUE(ended) << "the save waited on the pipe";
        EXPECT_EQ(Alert().rfind("Unable to save the scene \xE2\x80\x9C" + scene + "\xE2\x80\x9D: it is " +
                                    (kind == test::OtherKind::kPipe ? "a named pipe" : "a folder"),
                                0),
                  0u)
            << Alert();
        if (!Alert().empty()) Answer("OK");
        EXPECT_EQ(std::filesystem::is_fifo(scene), kind == test::OtherKind::kPipe) << "nothing written over it";
        EXPECT_TRUE(Project_is_dirty());

        QuitAsksAndIsCancelled();
        std::filesystem::remove_all(scene);
        client.SetSceneFile("");
        GiveUpEdits();
    }
}

// A pipe or a folder put where the scene's or the project's file was stays
// there, and a save writes nothing over it: the notice does not promise
// that saving writes the file again.
TEST_F(OutsideChangeTest, APipeOrFolderInAFilesPlaceIsNotToldASaveWritesTheFileAgain) {
    int projects = 0;
    for (const bool sceneFile : {true, false})
        for (const test::OtherKind kind : {test::OtherKind::kPipe, test::OtherKind::kFolder}) {
            if (!sceneFile && kind == test::OtherKind::kFolder) continue; // one kind is enough for the project
            SCOPED_TRACE(std::string(sceneFile ? "scene, " : "project, ") + test::NameOf(kind));
            const EditedProject project = MakeProject("OtherKind" + std::to_string(++projects));
            const std::string file = sceneFile ? project.folder + "/Intro.pls" : client.GetProjectFile();
            std::filesystem::remove(file);
            ASSERT_TRUE(test::MakeOtherKind(file, kind));
            WatchBatch();
            Frames();
            ASSERT_NE(EditorUI::Get().GetModalDialog(), nullptr);
            const std::string told = Alert() + " " + EditorUI::Get().GetModalDialog()->GetDetail();
            EXPECT_EQ(told.find("saving writes its file again"), std::string::npos) << told;
            EXPECT_NE(told.find(" stands in its place, which a save does not write over"), std::string::npos) << told;
            EXPECT_EQ(told.find("File > Save As") != std::string::npos, sceneFile) << told; // the scene's way out
            while (!Alert().empty()) Answer("OK");
            // What it would have promised: the save writes nothing over it.
            const bool ended = test::EndsWithin({file}, [&] {
                client.SaveSceneCommand();
                Frames();
            });
            EXPECT_TRUE(ended);
            EXPECT_NE(Alert().find("not a regular file"), std::string::npos) << Alert();
            EXPECT_FALSE(std::filesystem::is_regular_file(file));
            while (!Alert().empty()) Answer("OK");
            std::filesystem::remove_all(file);
            client.SetSceneFile("");
            GiveUpEdits();
        }
}

// Another program removes the project file, or puts a pipe in its place,
// while nothing is unsaved: the editor holds the project's only copy. It
// counts as unsaved, so Quit asks, and a save writes the file again.
TEST_F(OutsideChangeTest, AProjectWhoseFileWentCountsAsUnsaved) {
    int projects = 0;
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "a pipe in its place" : "removed");
        const EditedProject project = MakeProject("ProjectWent" + std::to_string(++projects));
        const std::string file = client.GetProjectFile();
        const std::string saved = Bytes(file);
        ASSERT_FALSE(Project_is_dirty());
        std::filesystem::remove(file);
        if (pipe) {
            ASSERT_TRUE(test::MakeOtherKind(file, test::OtherKind::kPipe));
        }
        WatchBatch();
        Frames();
        EXPECT_TRUE(Project_is_dirty());
        // Told at once, and once.
        EXPECT_EQ(Alert(), "\xE2\x80\x9C" + std::filesystem::path(file).filename().string() +
                               "\xE2\x80\x9D was removed by another program.");
        if (EditorUI::Get().GetModalDialog()) {
            // A pipe in its place is not written over: no write is promised.
            EXPECT_NE(EditorUI::Get().GetModalDialog()->GetDetail().find(
                          pipe ? "A named pipe stands in its place, which a save does not write over"
                               : "saving writes its file again"),
                      std::string::npos)
                << EditorUI::Get().GetModalDialog()->GetDetail();
        }
        Answer("OK");
        WatchBatch();
        Frames();
        EXPECT_EQ(Alert(), "");
        client.Frame();
        EXPECT_EQ(fake.title.rfind("* ", 0), 0u) << fake.title;

        QuitAsksAndIsCancelled();
        if (pipe) {
            while (!Alert().empty()) Answer("OK");
            GiveUpEdits();
            std::filesystem::remove(file);
            continue;
        }
        client.SaveSceneCommand();
        Frames();
        EXPECT_EQ(Alert(), "");
        EXPECT_EQ(Bytes(file), saved) << "written again";
        EXPECT_FALSE(Project_is_dirty());
    }
}

// Another program makes a French text database, the author types into it,
// and the program removes its file: the database stays, current, with the
// author's text; the author is told at once; the save writes the file again.
TEST_F(OutsideChangeTest, ADatabaseRemovedUnderUnsavedEditsIsKeptToldAndWrittenAgain) {
    const EditedProject project = MakeProject("French");
    const std::string french = MakeFrenchDatabase(project);
    ASSERT_EQ(DatabaseNames(), (std::vector<std::string>{"Default", "French"}));
    TextDB_set_current("French");
    TextDB_set_value("French", "Greeting", "Salut from the author");
    std::filesystem::remove(french);
    WatchBatch();
    EXPECT_EQ(Alert(), "\xE2\x80\x9CText Database (French).txt\xE2\x80\x9D was removed by another program.");
    EXPECT_NE(EditorUI::Get().GetModalDialog()->GetDetail().find("saving writes it again"), std::string::npos)
        << EditorUI::Get().GetModalDialog()->GetDetail();
    Answer("OK");
    Frames(3);
    EXPECT_EQ(DatabaseNames(), (std::vector<std::string>{"Default", "French"}));
    Handle<AppRoot> root = GetCurrentAppRoot();
    EXPECT_STREQ(root->textDatabaseManager->GetCurrentName()->CStr(), "French");
    EXPECT_STREQ(root->GetTextDatabase()->GetText("Greeting"), "Salut from the author");
    client.SaveSceneCommand();
    Frames();
    EXPECT_EQ(Alert(), "");
    EXPECT_EQ(Bytes(french), "Greeting=Salut from the author\n");
    EXPECT_FALSE(Project_is_dirty());
    WatchBatch();
    EXPECT_EQ(Alert(), "");
}

// A list linked to "items.txt" (Link Asset) in the scene or the project.
class LinkedListTest : public OutsideChangeTest {
protected:
    using Rows = std::vector<std::vector<double>>;
    // The list's rows as the Lists pane reads them, in the current root.
    Rows ListRows() const { return RowsOf(id); }
    Rows RowsOf(uint64_t list) const {
        Rows rows(size_t(List_get_row_count(list, scope, 0)));
        for (int32_t r = 0; r < int32_t(rows.size()); ++r)
            for (int32_t c = 0; c < List_get_row_length(r, list, scope, 0); ++c)
                rows[size_t(r)].push_back(List_get_entry_value(r, c, list, scope, 0));
        return rows;
    }
    // A project whose saved list follows "items.txt" (apple,1 / pear,2).
    void MakeLinkedList(const std::string& name, int32_t listScope) {
        scope = listScope;
        folder = MakeProject(name).folder;
        file = folder + "/items.txt";
        Write("apple,1\npear,2\n", false);
        List_import("items.txt", "items", scope, 0, true);
        id = List_get_id(List_get_count(scope, 0) - 1, scope, 0);
        ASSERT_TRUE(List_is_linked(id, scope, 0));
        Shortcut(SDL_SCANCODE_S);
        ASSERT_EQ(Alert(), "");
        ASSERT_FALSE(Project_is_dirty());
    }
    // Another program writes the file, in place or renamed over it, and the
    // watch reports it.
    void Write(const std::string& bytes, bool renamed) {
        const std::string written = renamed ? file + ".new" : file;
        ASSERT_TRUE(WriteBytes(written, bytes.data(), bytes.size()));
        if (renamed) std::filesystem::rename(written, file);
        WatchBatch();
        Frames();
    }
    void Shortcut(int32_t key, bool shift = false) {
        MainMenu_Linux::Shared().HandleShortcut(key, shift);
        Frames();
    }
    bool TitleMarked() const { return fake.title.rfind("* ", 0) == 0; }
    // The editor ended and started again: it opens the project it last had.
    void Restart() {
        AppDelegate::Shared().WillTerminate();
        AppDelegate::Shared().Reset();
        UnregisterAppRoot(GetPlayerPool());
        UnregisterAppRoot(0);
        ASSERT_TRUE(client.Init(nullptr, nullptr));
        Frames();
    }

    int32_t scope = 0;
    uint64_t id = 0;
    std::string folder, file;
};

// Without an edit the list follows its file untold. With one, another
// program's version (written in place or renamed over it) leaves the edit
// as it is and the author is told at once; Play plays the rows the editor
// shows; undone, the edit leaves nothing to keep and the list takes the
// file's rows under a clean title; redone, it is unsaved again, and kept
// from the next version. The save asks: Keep writes the list's rows and
// leaves the file, whose next version the list follows; Reload takes the
// file's rows, after which Undo brings back the older rows as an unsaved
// change. The file is never written.
TEST_F(LinkedListTest, AnUnsavedEditIsKeptAndTheSaveAsksWhetherToTakeTheFilesRows) {
    const struct {
        const char* what;
        int32_t scope;
        bool renamed;
        const char* answer;
    } cases[] = {
        {"scene list, renamed over, Keep", 0, true, "Keep"},
        {"scene list, in place, Reload", 0, false, "Reload"},
        {"project list, in place, Keep", 1, false, "Keep"},
        {"project list, renamed over, Reload", 1, true, "Reload"},
    };
    const std::string changed = "\xE2\x80\x9Citems.txt\xE2\x80\x9D was changed by another program.";
    int projects = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeLinkedList("Linked" + std::to_string(++projects), c.scope);
        Write("apple,1\npear,2\nplum,3\n", c.renamed);
        EXPECT_EQ(Alert(), "");
        EXPECT_EQ(ListRows(), (Rows{{0, 1}, {0, 2}, {0, 3}})) << "followed";
        EXPECT_FALSE(Project_is_dirty());

        List_set_entry_value(0, 1, id, scope, 0, 9.0);
        Frames();
        const Rows edited{{0, 9}, {0, 2}, {0, 3}};
        ASSERT_TRUE(TitleMarked()) << fake.title;
        Write("fig,4\nkiwi,5\n", c.renamed);
        ASSERT_EQ(Alert(), changed);
        const std::string detail = EditorUI::Get().GetModalDialog()->GetDetail();
        EXPECT_NE(detail.find("The lists linked to it keep your unsaved changes. Saving asks whether to keep them or "
                              "take the file's rows."),
                  std::string::npos)
            << detail;
        EXPECT_EQ(detail.find("replace"), std::string::npos) << detail;
        Answer("OK");
        EXPECT_EQ(ListRows(), edited) << "the edit is kept";
        EXPECT_TRUE(TitleMarked()) << fake.title;

        EditorUI::Get().MenuPlay();
        ASSERT_TRUE(Player_is_running()) << Alert();
        EXPECT_EQ(ListRows(), edited) << "Play plays the rows the editor shows";
        EditorUI::Get().MenuStop();
        Frames();
        ASSERT_FALSE(Player_is_running());

        Shortcut(SDL_SCANCODE_Z);
        EXPECT_EQ(ListRows(), (Rows{{0, 4}, {0, 5}})) << "nothing of the author's left: the file's rows";
        EXPECT_FALSE(TitleMarked()) << fake.title;
        Shortcut(SDL_SCANCODE_Z, true);
        EXPECT_EQ(ListRows(), edited);
        EXPECT_TRUE(TitleMarked()) << fake.title;
        const std::string outside = "fig,4\nkiwi,5\ndate,6\n";
        const Rows outsideRows{{0, 4}, {0, 5}, {0, 6}};
        Write(outside, c.renamed);
        ASSERT_EQ(Alert(), changed);
        Answer("OK");
        EXPECT_EQ(ListRows(), edited);

        Shortcut(SDL_SCANCODE_S);
        ASSERT_EQ(Alert(), "The list file \xE2\x80\x9Citems.txt\xE2\x80\x9D was changed by another program.");
        EXPECT_EQ(EditorUI::Get().GetModalDialog()->GetButtons(),
                  (std::vector<std::string>{"Keep", "Reload", "Cancel"}));
        Answer(c.answer);
        Frames();
        EXPECT_EQ(Alert(), "");
        EXPECT_FALSE(TitleMarked()) << fake.title;
        EXPECT_EQ(Bytes(file), outside) << "a list's file is never written";
        if (c.answer == std::string("Keep")) {
            EXPECT_EQ(ListRows(), edited);
            MarkProjectDirty();
            Shortcut(SDL_SCANCODE_S);
            EXPECT_EQ(Alert(), "") << "that version was answered";
            Write("plum,7\n", c.renamed);
            EXPECT_EQ(Alert(), "");
            EXPECT_EQ(ListRows(), (Rows{{0, 7}})) << "the next version is followed";
            EXPECT_FALSE(TitleMarked()) << fake.title;
        } else {
            EXPECT_EQ(ListRows(), outsideRows);
            Shortcut(SDL_SCANCODE_Z);
            EXPECT_EQ(ListRows(), (Rows{{0, 1}, {0, 2}, {0, 3}}));
            EXPECT_TRUE(TitleMarked()) << "older rows than the file's are unsaved";
        }
        GiveUpEdits();
    }
}

// A project list edited, and its file changed: "Don't Save" at the next
// scene takes the file's rows. Its file removed under another edit: the edit
// is kept and told, and the save asks nothing, as a removed file has no rows
// to offer; the file written again is followed.
TEST_F(LinkedListTest, AnEditGivenUpTakesTheFilesRowsAndARemovedFileOffersNone) {
    MakeLinkedList("GivenUp", 1);
    List_set_entry_value(0, 1, id, scope, 0, 9.0);
    Write("fig,4\n", false);
    ASSERT_EQ(Alert(), "\xE2\x80\x9Citems.txt\xE2\x80\x9D was changed by another program.");
    Answer("OK");
    panels.sheetAnswers.push_back(1002); // "Don't Save"
    ASSERT_TRUE(client.NewSceneCommand());
    Frames(3);
    EXPECT_EQ(ListRows(), (Rows{{0, 4}}));
    EXPECT_FALSE(Project_is_dirty());

    List_set_entry_value(0, 1, id, scope, 0, 7.0);
    std::filesystem::remove(file);
    WatchBatch();
    Frames();
    ASSERT_EQ(Alert(), "\xE2\x80\x9Citems.txt\xE2\x80\x9D was removed by another program.");
    EXPECT_EQ(EditorUI::Get().GetModalDialog()->GetDetail(), "The lists linked to it keep your unsaved changes.");
    Answer("OK");
    EXPECT_EQ(ListRows(), (Rows{{0, 7}}));
    panels.panelAnswers.push_back({Panels::kOK, folder + "/Next.pls"});
    Shortcut(SDL_SCANCODE_S);
    EXPECT_EQ(Alert(), "");
    EXPECT_FALSE(Project_is_dirty());
    EXPECT_FALSE(std::filesystem::exists(file));
    Write("plum,6\n", false);
    EXPECT_EQ(Alert(), "");
    EXPECT_EQ(ListRows(), (Rows{{0, 6}}));
}

// Another version written while the save's question is open is asked about
// in turn: Keep answers only the version it was asked about.
TEST_F(LinkedListTest, AVersionWrittenWhileTheQuestionIsOpenIsAskedAboutInTurn) {
    MakeLinkedList("Asked", 0);
    List_set_entry_value(0, 1, id, scope, 0, 9.0);
    Write("fig,4\n", false);
    Answer("OK");
    const std::string question = "The list file \xE2\x80\x9Citems.txt\xE2\x80\x9D was changed by another program.";
    Shortcut(SDL_SCANCODE_S);
    ASSERT_EQ(Alert(), question);
    Write("kiwi,5\n", true);
    EXPECT_EQ(Alert(), question);
    Answer("Keep");
    Frames();
    ASSERT_EQ(Alert(), question) << "asked about the version written meanwhile";
    EXPECT_TRUE(Project_is_dirty()) << "nothing saved yet";
    Answer("Reload");
    Frames();
    EXPECT_EQ(Alert(), "");
    EXPECT_EQ(ListRows(), (Rows{{0, 5}}));
    EXPECT_FALSE(Project_is_dirty());
}

// Two lists linked to one file, A edited and B never, saved, then the file
// changed by each road, and their scene (or project) opened again, by a
// double-click or a new start. A list without unsaved edits shows its
// file's rows as they are now: taken at the open and told in one alert
// naming both lists, with the title marked and Quit asking, while the file
// holds what was saved until a save writes the rows shown; then it opens
// untold. An edit brought back by Redo over a file changed since is asked
// about at the save; kept, it opens as saved. Play plays the rows shown.
class ReopenedListTest : public LinkedListTest {
protected:
    void OpenAgainByEveryRoad(int32_t listScope);
};

void ReopenedListTest::OpenAgainByEveryRoad(int32_t listScope) {
    const std::string v1 = "1,2\n3,4\n", v2 = "5,6\n7,8\n", v3 = "3,3\n4,4\n";
    const Rows rows1{{1, 2}, {3, 4}}, rows2{{5, 6}, {7, 8}}, rows3{{3, 3}, {4, 4}}, edited{{9, 2}, {3, 4}};
    uint64_t a = 0;
    const std::string changed = "\xE2\x80\x9CRows.txt\xE2\x80\x9D was changed by another program.";
    const std::string question = "The list file \xE2\x80\x9CRows.txt\xE2\x80\x9D was changed by another program.";
    auto edit = [&] {
        List_set_entry_value(0, 0, a, scope, 0, 9.0);
        Frames();
        ASSERT_TRUE(TitleMarked());
    };
    // The file another program wrote while the edit stood: the edit is kept, and told.
    auto changedUnderTheEdit = [&](const std::string& bytes) {
        Write(bytes, true);
        ASSERT_EQ(Alert(), changed);
        Answer("OK");
        ASSERT_EQ(RowsOf(a), edited);
    };
    auto saveAnswering = [&](const char* answer) {
        Shortcut(SDL_SCANCODE_S);
        ASSERT_EQ(Alert(), question);
        Answer(answer);
        Frames();
        ASSERT_EQ(Alert(), "");
        ASSERT_FALSE(TitleMarked()) << fake.title;
    };
    const struct {
        const char* road;
        std::function<void()> go;
        bool restart;       // the editor quits first; else the scene is opened again
        const char* closed; // what another program writes while the editor is closed
        Rows a, b;          // shown once opened again
        bool told;
    } roads[] = {
        {"a change while the editor was closed",
         [&] {
             edit();
             changedUnderTheEdit(v2);
             saveAnswering("Keep");
         },
         true, v3.c_str(), rows3, rows3, true},
        {"a follow",
         [&] {
             Write(v2, false);
             ASSERT_EQ(Alert(), "");
             ASSERT_EQ(RowsOf(a), rows2);
             ASSERT_FALSE(TitleMarked());
         },
         false, nullptr, rows2, rows2, true},
        {"Keep, then a later change",
         [&] {
             edit();
             changedUnderTheEdit(v2);
             saveAnswering("Keep");
             Write(v3, false);
             ASSERT_EQ(Alert(), "");
             ASSERT_EQ(RowsOf(a), rows3) << "kept rows follow the next version";
             ASSERT_FALSE(TitleMarked());
         },
         false, nullptr, rows3, rows3, true},
        {"Undo back to no edit",
         [&] {
             edit();
             changedUnderTheEdit(v2);
             Shortcut(SDL_SCANCODE_Z);
             ASSERT_EQ(RowsOf(a), rows2);
             ASSERT_FALSE(TitleMarked());
         },
         false, nullptr, rows2, rows2, true},
        {"Don't Save at the quit",
         [&] {
             edit();
             changedUnderTheEdit(v2);
             AppDelegate::Shared().confirmQuit = [this] { return client.ConfirmQuit(); };
             panels.sheets.clear();
             ASSERT_FALSE(Quit());
             ASSERT_EQ(panels.sheets.size(), 1u);
             panels.sheetAnswers.push_back(1002); // "Don't Save"
             Frames(3);
             ASSERT_TRUE(Terminated());
         },
         true, nullptr, rows2, rows2, true},
        {"Redo over a changed file, then a save",
         [&] {
             edit();
             changedUnderTheEdit(v2);
             Shortcut(SDL_SCANCODE_Z);
             ASSERT_EQ(RowsOf(a), rows2);
             Shortcut(SDL_SCANCODE_Z, true);
             ASSERT_EQ(RowsOf(a), edited);
             ASSERT_TRUE(TitleMarked());
             saveAnswering("Keep"); // asked: the edit stood over the file's first rows
         },
         false, nullptr, edited, rows2, false},
    };
    int projects = 0;
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        scope = listScope;
        folder = MakeProject("Reopened" + std::to_string(listScope) + std::to_string(++projects)).folder;
        file = folder + "/Rows.txt";
        const std::string scene = folder + "/Intro.pls";
        const std::string saved =
            scope ? folder + "/Reopened" + std::to_string(listScope) + std::to_string(projects) + ".plp" : scene;
        ASSERT_TRUE(WriteBytes(file, v1.data(), v1.size()));
        List_import("Rows.txt", "A", scope, 0, true);
        List_import("Rows.txt", "B", scope, 0, true);
        a = List_get_id(List_get_count(scope, 0) - 2, scope, 0);
        const uint64_t b = List_get_id(List_get_count(scope, 0) - 1, scope, 0);
        Shortcut(SDL_SCANCODE_S);
        ASSERT_EQ(ListRowsInFile(saved), (ListRowsByName{{"A", rows1}, {"B", rows1}}));

        road.go();
        if (HasFatalFailure()) return;
        const std::string before = Bytes(saved);
        // A project's lists are read as it opens: only a new start reads them again.
        if (road.restart || scope == 1) {
            if (!Terminated()) {
                ASSERT_TRUE(Quit()) << "nothing unsaved: no question";
            }
            if (road.closed) {
                ASSERT_TRUE(WriteBytes(file, road.closed, std::strlen(road.closed)));
            }
            Restart();
        }
        client.OpenSceneCommand(scene.c_str());
        Frames();
        EXPECT_EQ(RowsOf(a), road.a);
        EXPECT_EQ(RowsOf(b), road.b);
        if (road.told) {
            ASSERT_EQ(Alert(), "2 lists took the rows of their files.");
            const std::string detail = EditorUI::Get().GetModalDialog()->GetDetail();
            const std::string where = scope ? "project" : "scene";
            auto quoted = [](const char* text) { return "\xE2\x80\x9C" + std::string(text) + "\xE2\x80\x9D"; };
            const std::string named = quoted("A") + " (" + quoted("Rows.txt") + "), " + quoted("B") + " (" +
                                      quoted("Rows.txt") + "). The " + where + " file holds other rows for them";
            EXPECT_EQ(detail.rfind(named, 0), 0u) << detail;
            EXPECT_NE(detail.find("closing without saving leaves the " + where + " file as it was."), std::string::npos)
                << detail;
            Answer("OK");
        }
        EXPECT_EQ(Alert(), "");
        EXPECT_EQ(TitleMarked(), road.told) << fake.title;
        EXPECT_EQ(Bytes(saved), before) << "nothing written by the open";

        EditorUI::Get().MenuPlay();
        ASSERT_TRUE(Player_is_running()) << Alert();
        EXPECT_EQ(RowsOf(a), road.a) << "Play plays the rows shown";
        EditorUI::Get().MenuStop();
        Frames();
        ASSERT_FALSE(Player_is_running());

        if (road.told) QuitAsksAndIsCancelled();
        Shortcut(SDL_SCANCODE_S);
        EXPECT_EQ(Alert(), "") << "nothing to ask";
        EXPECT_FALSE(TitleMarked()) << fake.title;
        EXPECT_EQ(ListRowsInFile(saved), (ListRowsByName{{"A", road.a}, {"B", road.b}}));
        client.OpenSceneCommand(scene.c_str());
        Frames();
        EXPECT_EQ(Alert(), "") << "written as shown: opened untold";
        EXPECT_EQ(RowsOf(a), road.a);
        EXPECT_FALSE(TitleMarked()) << fake.title;
        GiveUpEdits();
    }
}

TEST_F(ReopenedListTest, ASceneListOpenedAgainShowsItsFilesRowsByEveryRoad) { OpenAgainByEveryRoad(0); }

// A project's lists are read again at a new start only; they are told with
// the first scene opened.
TEST_F(ReopenedListTest, AProjectListOpenedAgainShowsItsFilesRowsByEveryRoad) { OpenAgainByEveryRoad(1); }

// A text database another program wrote in its own style (spaces round
// '=', comments without "##", blank lines, CRLF, a byte-order mark, no last
// line end) is read, and a save of something else leaves it byte for byte.
TEST_F(OutsideChangeTest, AnUntouchedDatabaseKeepsItsBytesThroughASaveOfSomethingElse) {
    const std::string styles[] = {
        "A = spaced value\r\n# hash comment\r\n\r\nplain text line\r\nB=x\r\n",
        "\xEF\xBB\xBF" "A=with a mark\n\n## its comment\nB = x",
    };
    int projects = 0;
    for (const std::string& texts : styles) {
        SCOPED_TRACE(projects);
        const EditedProject project = MakeProject("Style" + std::to_string(++projects));
        const std::string file = project.folder + "/Text Database.txt";
        WriteBytes(file, texts.data(), texts.size());
        WatchBatch();
        EXPECT_EQ(Alert(), "");
        EXPECT_STREQ(TextDB_get_text("Default", "B"), "x");
        EditorUI::Get().MenuCreateEmptyGameObject();
        client.SaveSceneCommand();
        Frames();
        EXPECT_EQ(Alert(), "");
        EXPECT_FALSE(Project_is_dirty());
        EXPECT_EQ(Bytes(file), texts);
    }
}

// A save the system kills between its temporary and its rename leaves the
// old project file whole and a hidden temporary; opening the project again
// removes it, and its note, while a temporary of a running editor stays.
TEST_F(DocumentTest, ASaveKilledMidwayLeavesNoTemporaryOnceTheProjectOpensAgain) {
    const std::string folder = NewProject();
    const std::string projectFile = folder + "/Demo.plp";
    const std::string before = Bytes(projectFile);
    const std::string notes = dir / "data/plotloom/" + EditorClient_Linux::kExportNotes;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Killed as its bytes go into the temporary, once its note is
        // written: the note lies outside the project, whose size limit
        // would kill the note's own write first.
        SetReplaceStepHookForTests([](ReplaceStep step, const char*) {
            if (step == ReplaceStep::kWrite) ::raise(SIGKILL);
        });
        Project_save(projectFile.c_str());
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was to be killed midway";
    EXPECT_EQ(Bytes(projectFile), before);
    auto hidden = [&folder] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string()[0] == '.') names.push_back(entry.path().filename());
        return names;
    };
    const std::vector<std::string> left = hidden();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(".Demo.plp.tmp" + std::to_string(child) + ".", 0), 0u) << left[0];
    const std::string running = ".Main.pls.tmp" + std::to_string(getpid()) + ".0bee";
    ASSERT_TRUE(WriteBytes(folder + "/" + running, "x", 1));

    panels.panelAnswers.push_back({Panels::kOK, folder});
    client.OpenProjectCommand();
    Frames();
    EXPECT_EQ(client.GetProjectFile(), projectFile);
    EXPECT_EQ(hidden(), std::vector<std::string>{running});
    EXPECT_EQ(Bytes(projectFile), before);
    EXPECT_TRUE(std::filesystem::is_empty(notes)) << "the killed save's note goes with its temporary";
}

TEST_F(DocumentTest, SavingANewSceneAsksForAFileOnce) {
    const std::string folder = NewProject();
    MarkProjectDirty();
    client.Frame();
    EXPECT_EQ(fake.title.rfind("* ", 0), 0u) << fake.title;
    panels.panelAnswers.push_back({Panels::kOK, folder + "/Intro.pls"});
    client.SaveSceneCommand();
    Frames();
    ASSERT_EQ(panels.panels.size(), 2u);
    EXPECT_EQ(panels.panels[1].kind, PanelRequest::kSave);
    EXPECT_EQ(panels.panels[1].types, std::vector<std::string>{"pls"});
    EXPECT_EQ(client.GetSceneFile(), folder + "/Intro.pls");
    EXPECT_TRUE(std::filesystem::exists(folder + "/Intro.pls"));
    EXPECT_FALSE(Project_is_dirty());
    EXPECT_EQ(fake.title.rfind("* ", 0), std::string::npos) << fake.title;

    MarkProjectDirty();
    client.SaveSceneCommand();
    Frames();
    EXPECT_EQ(panels.panels.size(), 2u) << "the scene has its file now";
    EXPECT_FALSE(Project_is_dirty());
    EXPECT_TRUE(Quit());
    EXPECT_TRUE(panels.sheets.empty());
}

// Each panel opens where its file belongs: a scene's save panel in the
// scene's folder (the project's for a scene never saved), an export and the
// scene opener in the project's, a new or another project beside this one.
TEST_F(DocumentTest, EachPanelOpensWhereItsFileBelongs) {
    const std::string folder = NewProject();
    std::filesystem::create_directories(folder + "/levels");
    ASSERT_TRUE(Scene_save((folder + "/levels/One.pls").c_str(), 0)); // a scene whose file is there
    GetCurrentAppRoot()->project->SetFirstScene("Intro.pls");
    const struct {
        const char* name;
        std::string sceneFile;
        std::function<void()> command;
        std::string opensIn;
    } rows[] = {
        {"Save Scene As, never saved", "", [this] { client.SaveSceneAsCommand(); }, folder},
        {"Save Scene As, saved in levels", folder + "/levels/One.pls", [this] { client.SaveSceneAsCommand(); },
         folder + "/levels"},
        {"Save Scene, never saved", "", [this] { client.SaveSceneCommand(); }, folder},
        {"Export", folder + "/levels/One.pls", [this] { client.ExportCommand(0); }, folder},
        {"Open Scene", folder + "/levels/One.pls", [this] { client.OpenSceneCommand(nullptr); }, folder},
        {"New Project", "", [this] { client.NewProjectCommand(); }, dir.Path()},
        {"Open Project", "", [this] { client.OpenProjectCommand(); }, dir.Path()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        client.SetSceneFile(row.sceneFile);
        Project_mark_saved();
        const size_t asked = panels.panels.size();
        panels.panelAnswers.push_back({Panels::kCancel, ""});
        row.command();
        Frames();
        ASSERT_EQ(panels.panels.size(), asked + 1);
        EXPECT_EQ(panels.panels.back().folder, row.opensIn);
    }
}

TEST_F(DocumentTest, AFailedSaveIsNotCountedAsSaved) {
    const std::string folder = NewProject();
    ASSERT_TRUE(WriteBytes(folder + "/plain", "file", 4)); // a file where a folder should be
    MarkProjectDirty();
    panels.panelAnswers.push_back({Panels::kOK, folder + "/plain/Intro.pls"});
    client.SaveSceneCommand();
    Frames();
    EXPECT_TRUE(Project_is_dirty());
    EXPECT_EQ(client.GetSceneFile(), "");
    EXPECT_NE(Alert().find("Intro.pls"), std::string::npos) << Alert();
    client.Frame();
    EXPECT_EQ(fake.title.rfind("* ", 0), 0u) << fake.title;

    // Quit, "Save", the same bad place: the application keeps running.
    EXPECT_FALSE(Quit());
    panels.sheetAnswers.push_back(1000);
    panels.panelAnswers.push_back({Panels::kOK, folder + "/plain/Intro.pls"});
    Frames(3);
    EXPECT_FALSE(Terminated());
    EXPECT_TRUE(Project_is_dirty());
}

TEST_F(DocumentTest, SavingOverAReadOnlySceneOrProjectFailsAndReplacesNothing) {
    const std::string folder = NewProject();
    panels.panelAnswers.push_back({Panels::kOK, folder + "/Intro.pls"});
    client.SaveSceneCommand();
    Frames();
    ASSERT_EQ(client.GetSceneFile(), folder + "/Intro.pls");
    const std::string project = client.GetProjectFile();
    for (const std::string& file : {folder + "/Intro.pls", project}) {
        SCOPED_TRACE(file);
        const std::string before = Bytes(file);
        ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        const ino_t inode = st.st_ino;
        MarkProjectDirty();
        client.SaveSceneCommand();
        Frames();
        EXPECT_TRUE(Project_is_dirty());
        EXPECT_NE(Alert().find(file), std::string::npos) << Alert();
        EXPECT_NE(Alert().find("read-only"), std::string::npos) << Alert();
        EXPECT_EQ(Bytes(file), before);
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_ino, inode) << "not replaced by another file";
        EXPECT_EQ(st.st_mode & 0777, 0444u);
        ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
        EditorUI::Get().GetModalDialog()->open = false;
    }
}

// The files a save writes, each with an edit of its own waiting for it.
class SaveTargetTest : public DocumentTest {
protected:
    enum class Target { kScene, kTextDatabase, kScript, kProject, kSaveAs };
    struct TargetRow {
        Target target;
        const char* name;
        const char* alert; // how the alert begins
    };
    static constexpr TargetRow kTargets[] = {
        {Target::kScene, "the open scene", "Unable to save the scene \xE2\x80\x9C"},
        {Target::kTextDatabase, "an edited text database", "Unable to save the text database \xE2\x80\x9C"},
        {Target::kScript, "an edited dialogue script", "Unable to save the dialogue script \xE2\x80\x9C"},
        {Target::kProject, "the project file", "Unable to save the project file \xE2\x80\x9C"},
        {Target::kSaveAs, "a Save As target", "Unable to save the scene \xE2\x80\x9C"},
    };
    // A new project whose scene Intro.pls, text database and dialogue script
    // Talk.txt are saved, then an edit a save of the target writes: the file
    // it goes to.
    std::string EditWaitingFor(Target target, const std::string& name) {
        folder = NewProject(name);
        const std::string talk = folder + "/Talk.txt";
        EXPECT_TRUE(WriteBytes(talk, ":: Start\nHello\n", 15));
        EditorUI::Get().MenuCreateEmptyGameObject();
        Object_add_dialog_flow();
        const auto [object, index] = FindDialogue();
        Dialog_get_component(object, index)->SetScript(GetCurrentAppRoot()->assetDatabase->GetTextAsset("Talk.txt", true));
        TextDB_set_value("Default", "greeting", "Hello");
        panels.panelAnswers.push_back({Panels::kOK, folder + "/Intro.pls"});
        client.SaveSceneCommand();
        Frames();
        EXPECT_FALSE(Project_is_dirty());
        EXPECT_EQ(Alert(), "");
        if (target == Target::kTextDatabase) TextDB_set_value("Default", "greeting", "Typed");
        else if (target == Target::kScript) Dialog_block_set_text("Typed", object, index, 0);
        else MarkProjectDirty();
        EXPECT_TRUE(Project_is_dirty());
        switch (target) {
        case Target::kScene: return folder + "/Intro.pls";
        case Target::kTextDatabase: return folder + "/Text Database.txt";
        case Target::kScript: return talk;
        case Target::kProject: return client.GetProjectFile();
        case Target::kSaveAs: return folder + "/Elsewhere.pls";
        }
        return std::string();
    }
    // The save that writes the target: Save As for its own, Save otherwise.
    void SaveInto(Target target, const std::string& file) {
        if (target == Target::kSaveAs) {
            panels.panelAnswers.push_back({Panels::kOK, file});
            client.SaveSceneAsCommand();
        } else {
            client.SaveSceneCommand();
        }
        Frames();
    }
    // As the alert names it: a text database as the project names it.
    static std::string Shown(Target target, const std::string& file) {
        return target == Target::kTextDatabase ? "Text Database.txt" : file;
    }
    // After the failed save: the edit held, the title marked, a Save As
    // target not taken for the scene's file.
    void ExpectEditKept(Target target) {
        EXPECT_TRUE(Project_is_dirty());
        client.Frame();
        EXPECT_EQ(fake.title.rfind("* ", 0), 0u) << fake.title;
        if (target == Target::kTextDatabase) {
            EXPECT_STREQ(TextDB_get_text("Default", "greeting"), "Typed");
        }
        if (target == Target::kSaveAs) {
            EXPECT_EQ(client.GetSceneFile(), folder + "/Intro.pls");
        }
    }
    // The next save, with nothing in its way, writes the edit.
    void ExpectSavedOnceWritable(Target target, const std::string& file) {
        if (EditorUI::Get().GetModalDialog()) EditorUI::Get().GetModalDialog()->open = false;
        SaveInto(target, file);
        EXPECT_EQ(Alert(), "");
        EXPECT_FALSE(Project_is_dirty());
        struct stat now {};
        ASSERT_EQ(::lstat(file.c_str(), &now), 0);
        EXPECT_TRUE(S_ISREG(now.st_mode));
        if (target == Target::kTextDatabase) {
            EXPECT_NE(Bytes(file).find("Typed"), std::string::npos);
        }
        if (target == Target::kScript) {
            EXPECT_EQ(Bytes(file), ":: Start\nTyped\n");
        }
    }

    std::string folder;
};

// What another program put where a saved file was (a named pipe, a socket,
// a folder, a link to a pipe), or what Save As is pointed at: the save
// writes nothing there and never waits on it, the alert names the file and
// its kind, and the changes stay unsaved, the title marked.
TEST_F(SaveTargetTest, ASaveNeverWritesOverWhatIsNotARegularFile) {
    const struct {
        test::OtherKind kind;
        bool throughLink;
        const char* words;
        mode_t type;
    } kinds[] = {
        {test::OtherKind::kPipe, false, "a named pipe", S_IFIFO},
        {test::OtherKind::kSocket, false, "a socket", S_IFSOCK},
        {test::OtherKind::kFolder, false, "a folder", S_IFDIR},
        {test::OtherKind::kPipe, true, "a named pipe", S_IFIFO},
    };
    int projects = 0;
    for (const auto& target : kTargets)
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(target.name) + ", " + test::NameOf(kind.kind) + (kind.throughLink ? " by a link" : ""));
            const std::string file = EditWaitingFor(target.target, "Kinds" + std::to_string(++projects));
            if (HasFailure()) return;
            // Another program puts the other kind where the file is.
            std::filesystem::remove(file);
            const std::string made = kind.throughLink ? folder + "/.made elsewhere" : file;
            ASSERT_TRUE(test::MakeOtherKind(made, kind.kind));
            if (kind.throughLink) {
                ASSERT_EQ(::symlink(made.c_str(), file.c_str()), 0);
            }
            struct stat was {};
            ASSERT_EQ(::stat(file.c_str(), &was), 0);

            const bool ended = test::EndsWithin({made}, [&] {
                WatchBatch();
                Frames();
                // The author answers what the watch told before saving.
                if (!Alert().empty()) Answer("OK");
                SaveInto(target.target, file);
            });
            ASSERT_TRUE(ended) << "the save waited on the pipe";
            const std::string alert = Alert();
            EXPECT_EQ(alert.rfind(target.alert + Shown(target.target, file) + "\xE2\x80\x9D: it is " + kind.words +
                                      ", not a regular file.",
                                  0),
                      0u)
                << alert;
            if (!alert.empty()) {
                EXPECT_EQ(EditorUI::Get().GetModalDialog()->GetDetail(),
                          "Nothing was saved, and nothing was written over it: your changes stay unsaved.");
            }
            struct stat now {};
            ASSERT_EQ(::stat(file.c_str(), &now), 0);
            EXPECT_EQ(now.st_mode & S_IFMT, kind.type) << "left as it is";
            EXPECT_EQ(now.st_ino, was.st_ino);
            if (kind.throughLink) {
                ASSERT_EQ(::lstat(file.c_str(), &now), 0);
                EXPECT_TRUE(S_ISLNK(now.st_mode)) << "the link stays";
            }
            ExpectEditKept(target.target);

            // Once a file is there again, the save writes it.
            std::filesystem::remove(file);
            if (kind.throughLink) std::filesystem::remove(made);
            ExpectSavedOnceWritable(target.target, file);
        }
}

// A save the system refuses (a full disk, a read-only disk, no permission)
// as it writes says why in the system's words, and what it wrote before
// (the project file first, then the scene, then the texts) and that the
// changes to the file it could not write stay unsaved, for every file a
// save writes; only the files it says it saved were written, the title is
// marked, and the next save once the disk takes bytes again writes it.
TEST_F(SaveTargetTest, ASaveTheSystemRefusesSaysWhyAndKeepsTheChanges) {
    const struct {
        int error;
        const char* words;
    } disks[] = {
        {ENOSPC, ": its disk is full (No space left on device)."},
        {EROFS, ": its disk is read-only (Read-only file system)."},
        {EACCES, ": writing there is not permitted (Permission denied)."},
    };
    const std::string q1 = "\xE2\x80\x9C", q2 = "\xE2\x80\x9D";
    int projects = 0;
    for (const auto& target : kTargets)
        for (const auto& disk : disks) {
            SCOPED_TRACE(std::string(target.name) + ", " + disk.words);
            const std::string name = "Disk" + std::to_string(++projects);
            const std::string file = EditWaitingFor(target.target, name);
            if (HasFailure()) return;
            const std::string before = Bytes(file);
            // Which files the save replaced: a replaced one has a new inode.
            const std::string project = client.GetProjectFile(), scene = folder + "/Intro.pls";
            const auto inode = [](const std::string& path) {
                struct stat st {};
                return ::stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
            };
            const ino_t projectWas = inode(project), sceneWas = inode(scene);
            {
                const test::RefusingDisk refusing(disk.error, 0, std::filesystem::path(file).filename().string());
                SaveInto(target.target, file);
            }
            EXPECT_EQ(Alert(), target.alert + Shown(target.target, file) + "\xE2\x80\x9D" + disk.words);
            const bool projectFirst = target.target == Target::kProject;
            const bool afterScene = target.target == Target::kTextDatabase || target.target == Target::kScript;
            const std::string what = target.target == Target::kTextDatabase ? "text database"
                                     : target.target == Target::kScript     ? "dialogue script"
                                                                            : "scene";
            EXPECT_EQ(EditorUI::Get().GetModalDialog()->GetDetail(),
                      projectFirst ? std::string("Nothing was saved: your changes stay unsaved in the editor, and the "
                                                 "files are as they were. Save again once it can be written.")
                                   : "The project file " + q1 + name + ".plp" + q2 +
                                         (afterScene ? " and the scene " + q1 + "Intro.pls" + q2 + " were saved"
                                                     : " was saved") +
                                         ", but your changes to the " + what +
                                         " stay unsaved in the editor, and its file is as it was. Save again once it "
                                         "can be written.");
            EXPECT_EQ(Bytes(file), before);
            EXPECT_EQ(inode(project) != projectWas, !projectFirst) << "the project file written as told";
            EXPECT_EQ(inode(scene) != sceneWas, afterScene) << "the scene written as told";
            ExpectEditKept(target.target);
            ExpectSavedOnceWritable(target.target, file);
        }
}

// A saved project whose scene, project file and text database each have an
// edit waiting: a scene variable, a project variable and a text. What a
// save leaves of every file is read, and the question Quit asks.
class SceneSaveTest : public DocumentTest {
protected:
    static constexpr const char* kProjectVariable = "ProjectWideCount";
    // With `objects` more on the stage, saved with it.
    void SavedThenEdited(const std::string& name, int objects = 0) {
        folder = NewProject(name);
        for (int i = 0; i < objects; ++i) EditorUI::Get().MenuCreateEmptyGameObject();
        TextDB_set_value("Default", "greeting", "Saved");
        panels.panelAnswers.push_back({Panels::kOK, folder + "/Intro.pls"});
        client.SaveSceneCommand();
        Frames();
        ASSERT_EQ(Alert(), "");
        ASSERT_FALSE(Project_is_dirty());
        ASSERT_NE(Variable_create("SceneCount", 0), 0u);
        ASSERT_NE(Variable_create(kProjectVariable, 1), 0u);
        TextDB_set_value("Default", "greeting", "Unsaved");
        ASSERT_TRUE(Project_is_dirty());
        ASSERT_EQ(Bytes(client.GetProjectFile()).find(kProjectVariable), std::string::npos);
    }
    // Each entry of the project folder by name, with its bytes (or what it
    // is, when it is no regular file): a temporary left shows too.
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files[entry.path().filename()] = entry.is_regular_file() ? Bytes(entry.path()) : "<not a regular file>";
        return files;
    }
    static std::string Detail() {
        const ModalDialog* dialog = EditorUI::Get().GetModalDialog();
        return dialog && dialog->open ? dialog->GetDetail() : std::string();
    }
    // Quit asks about the files named (quoted and joined); "Don't Save"
    // ends the editor.
    void QuitWithoutSaving(const std::string& named) {
        AppDelegate::Shared().Reset();
        AppDelegate::Shared().confirmQuit = [this] { return client.ConfirmQuit(); };
        panels.sheets.clear();
        EXPECT_FALSE(Quit());
        ASSERT_EQ(panels.sheets.size(), 1u);
        EXPECT_EQ(panels.sheets[0].message, "Save changes to " + named + " before closing?");
        panels.sheetAnswers.push_back(1002);
        Frames(3);
        EXPECT_TRUE(Terminated());
    }

    std::string folder;
};

// A save whose scene (or text database) cannot be written, as the system
// tells before anything is: another user's file in a folder anyone may
// write, a sticky one, one anyone may write in a sticky folder (only its
// owner may replace it), one in a folder only its owner may write (where
// the project file is the first the save cannot write), a Save As over
// another user's scene, a read-only scene, a pipe in its place. Nothing is
// written, the project file neither: the alert says so, the edits stay
// unsaved, and after the quit's "Don't Save" every file is as it was.
enum class Obstacle { kRoots, kRootsWritable, kSaveAsOverRoots, kRootsTexts, kReadOnly, kPipe };
struct RefusedSave {
    const char* name;
    Obstacle obstacle;
    mode_t folderMode; // not 0: the folder is root's with that mode, and the save is another user's
    const char* what;
    const char* why;
};

void PrintTo(const RefusedSave& row, std::ostream* out) { *out << row.name; }

class RefusedSaveTest : public SceneSaveTest, public ::testing::WithParamInterface<RefusedSave> {};

TEST_P(RefusedSaveTest, WritesNothing) {
    const RefusedSave& row = GetParam();
    const std::optional<test::OtherUser> nobody = test::NobodyUser();
    const bool asNobody = row.folderMode != 0;
    if (asNobody && !nobody) GTEST_SKIP() << "only root can act as another user";
    const std::string q1 = "\xE2\x80\x9C", q2 = "\xE2\x80\x9D";
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    SavedThenEdited("Refused");
    if (HasFatalFailure()) return;
    const std::string scene = folder + "/Intro.pls", texts = folder + "/Text Database.txt";
    std::string target = row.obstacle == Obstacle::kRootsTexts ? texts : scene;
    if (row.obstacle == Obstacle::kSaveAsOverRoots) {
        target = folder + "/Other.pls";
        ASSERT_TRUE(WriteBytes(target, "root's scene", 12));
    }
    if (asNobody) {
        // The folder is root's; every file is the other user's but the target.
        ASSERT_EQ(::chmod(folder.c_str(), row.folderMode), 0);
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path() != target) {
                ASSERT_EQ(::chown(entry.path().c_str(), nobody->uid, nobody->gid), 0);
            }
        ASSERT_EQ(::chmod(target.c_str(), row.obstacle == Obstacle::kRootsWritable ? 0666 : 0644), 0);
    } else if (row.obstacle == Obstacle::kReadOnly) {
        ASSERT_EQ(::chmod(scene.c_str(), 0444), 0);
    } else {
        ASSERT_TRUE(std::filesystem::remove(scene));
        ASSERT_TRUE(test::MakeOtherKind(scene, test::OtherKind::kPipe));
        // The author answers what the watch told of it first.
        WatchBatch();
        Frames();
        if (!Alert().empty()) Answer("OK");
    }
    const std::map<std::string, std::string> before = Files();
    {
        std::optional<test::ActingAs> acting;
        if (asNobody) acting.emplace(*nobody);
        ASSERT_TRUE(!acting || acting->Acting());
        if (row.obstacle == Obstacle::kSaveAsOverRoots) {
            panels.panelAnswers.push_back({Panels::kOK, target});
            client.SaveSceneAsCommand();
        } else {
            client.SaveSceneCommand();
        }
        Frames();
    }
    // In a folder it may not write, the first file the save finds it cannot
    // write is the project file.
    const std::string shown = std::string(row.what) == "project file"   ? client.GetProjectFile()
                              : row.obstacle == Obstacle::kRootsTexts ? "Text Database.txt"
                                                                      : target;
    EXPECT_EQ(Alert(), "Unable to save the " + std::string(row.what) + " " + q1 + shown + q2 + ": " + row.why + ".");
    EXPECT_EQ(Detail(), row.obstacle == Obstacle::kPipe
                            ? "Nothing was saved, and nothing was written over it: your changes stay unsaved."
                            : "Nothing was saved: your changes stay unsaved in the editor, and the files are as "
                              "they were. Save again once it can be written.");
    EXPECT_EQ(Files(), before) << "nothing was written, and nothing left beside the files";
    EXPECT_TRUE(Project_is_dirty());
    EXPECT_EQ(client.GetSceneFile(), scene);
    client.Frame();
    EXPECT_EQ(fake.title.rfind("* ", 0), 0u) << fake.title;
    Answer("OK");
    const std::string project = std::filesystem::path(client.GetProjectFile()).filename();
    QuitWithoutSaving(q1 + "Intro.pls" + q2 + ", " + q1 + project + q2 + " and " + q1 + "Text Database.txt" + q2);
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(Bytes(client.GetProjectFile()).find(kProjectVariable), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, RefusedSaveTest,
    ::testing::Values(
        RefusedSave{"RootsSceneInAFolderAnyoneMayWrite", Obstacle::kRoots, 0777, "scene",
                    "you may not write the file, which belongs to root"},
        RefusedSave{"RootsSceneInAStickyFolder", Obstacle::kRoots, 01777, "scene",
                    "you may not write the file, which belongs to root"},
        RefusedSave{"RootsSceneAnyoneMayWriteInAStickyFolder", Obstacle::kRootsWritable, 01777, "scene",
                    "its folder lets only the file's owner, root, replace it"},
        RefusedSave{"RootsSceneInAFolderOnlyRootMayWrite", Obstacle::kRoots, 0755, "project file",
                    "writing there is not permitted (Permission denied)"},
        RefusedSave{"SaveAsOverRootsScene", Obstacle::kSaveAsOverRoots, 0777, "scene",
                    "you may not write the file, which belongs to root"},
        RefusedSave{"RootsTextDatabase", Obstacle::kRootsTexts, 0777, "text database",
                    "you may not write the file, which belongs to root"},
        RefusedSave{"AReadOnlyScene", Obstacle::kReadOnly, 0, "scene", "the file is read-only"},
        RefusedSave{"APipeInTheScenesPlace", Obstacle::kPipe, 0, "scene", "it is a named pipe, not a regular file"}),
    [](const ::testing::TestParamInfo<RefusedSave>& info) { return std::string(info.param.name); });

// A disk that fills as the save writes (a tmpfs with room for the project
// file alone): the project file is saved, and the alert says so and that
// the scene's changes stay unsaved, its file as it was; nothing is left
// beside it. Quit asks about the scene and the text database, not the
// project file saved, and after "Don't Save" the project file holds what
// the alert said it does.
TEST_F(SceneSaveTest, ASceneMeetingAFullDiskIsToldWithWhatWasSaved) {
    const std::string disk = dir / "disk";
    ASSERT_TRUE(std::filesystem::create_directory(disk));
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};
    // A scene of some pages, a project file of less than one.
    SavedThenEdited("disk/Demo", 60);
    if (HasFatalFailure()) return;
    const std::string scene = folder + "/Intro.pls", project = client.GetProjectFile();
    ASSERT_GT(Bytes(scene).size(), 3u * 4096);
    ASSERT_LT(Bytes(project).size(), 3000u);
    // The disk filled, then one page given back.
    const std::string filler = disk + "/filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::vector<char> page(4096, 'x');
    while (::write(fd, page.data(), page.size()) > 0) {
    }
    const off_t filled = ::lseek(fd, 0, SEEK_END);
    ASSERT_EQ(::ftruncate(fd, (filled / 4096 - 1) * 4096), 0);
    ::close(fd);
    struct statvfs room {};
    ASSERT_EQ(::statvfs(disk.c_str(), &room), 0);
    ASSERT_EQ(room.f_bavail * room.f_frsize, 4096u);
    const std::map<std::string, std::string> before = Files();

    client.SaveSceneCommand();
    Frames();
    EXPECT_EQ(Alert(), "Unable to save the scene \xE2\x80\x9C" + scene +
                           "\xE2\x80\x9D: its disk is full (No space left on device).");
    EXPECT_EQ(Detail(), "The project file \xE2\x80\x9C" "Demo.plp\xE2\x80\x9D was saved, but your changes to the "
                        "scene stay unsaved in the editor, and its file is as it was. Save again once it can be "
                        "written.");
    std::map<std::string, std::string> after = Files();
    EXPECT_NE(after["Demo.plp"].find(kProjectVariable), std::string::npos) << "the project file was saved";
    after["Demo.plp"] = before.at("Demo.plp");
    EXPECT_EQ(after, before) << "the scene and the texts are as they were, and nothing is left beside them";
    EXPECT_TRUE(Project_is_dirty());
    client.Frame();
    EXPECT_EQ(fake.title.rfind("* ", 0), 0u) << fake.title;
    Answer("OK");
    QuitWithoutSaving("\xE2\x80\x9CIntro.pls\xE2\x80\x9D and \xE2\x80\x9CText Database.txt\xE2\x80\x9D");
    EXPECT_NE(Bytes(project).find(kProjectVariable), std::string::npos);
    EXPECT_EQ(Bytes(scene), before.at("Intro.pls"));
    Project_mark_saved();
}

TEST_F(DocumentTest, ASceneThatFailsToOpenIsNotTheSaveTarget) {
    const std::string folder = NewProject();
    panels.panelAnswers.push_back({Panels::kOK, folder + "/Intro.pls"});
    client.SaveSceneCommand();
    Frames();
    ASSERT_EQ(client.GetSceneFile(), folder + "/Intro.pls");
    const std::string good = Bytes(folder + "/Intro.pls");
    ASSERT_GT(good.size(), 8u);
    const std::string truncated = good.substr(0, good.size() / 2);
    ASSERT_TRUE(WriteBytes(folder + "/bad.pls", truncated.data(), truncated.size()));

    EXPECT_TRUE(client.OpenSceneCommand((folder + "/bad.pls").c_str()));
    EXPECT_EQ(client.GetSceneFile(), folder + "/Intro.pls");
    EXPECT_NE(Alert().find("bad.pls"), std::string::npos) << Alert();
    MarkProjectDirty();
    client.SaveSceneCommand();
    Frames();
    EXPECT_EQ(Bytes(folder + "/bad.pls"), truncated);
    EXPECT_FALSE(Project_is_dirty()) << "saved to the scene that was open";
}

TEST_F(DocumentTest, AnOpenedSceneGivesObjectsWithoutBoundsTheirsAndStaysSaved) {
    const std::string folder = NewProject();
    // A scene written without bounds components, as older files are.
    Handle<Scene> scene = GetCurrentAppRoot()->sceneManager->GetCurrentScene();
    Handle<GameObject> bare = NewObject<GameObject>(0);
    bare->SetName("Bare");
    scene->AddObject(bare);
    ASSERT_TRUE(Scene_save((folder + "/Old.pls").c_str(), 0));
    ASSERT_FALSE(bare->GetComponent<RenderBoundsComponent>().IsValid());
    Project_mark_saved();

    EXPECT_TRUE(client.OpenSceneCommand((folder + "/Old.pls").c_str()));
    Frames();
    ASSERT_EQ(client.GetSceneFile(), folder + "/Old.pls");
    Handle<GameObject> opened;
    for (const Handle<GameObject>& object : GetCurrentAppRoot()->sceneManager->GetCurrentScene()->GetObjects())
        if (object.IsValid() && std::string(object->GetName()->CStr()) == "Bare") opened = object;
    ASSERT_TRUE(opened.IsValid());
    EXPECT_TRUE(opened->GetComponent<RenderBoundsComponent>().IsValid()) << "selected, it shows where it is";
    EXPECT_FALSE(Project_is_dirty()) << "only the editor reads that component";
}

// "Don't Save" exports the game as saved and saves nothing: the question
// says so. A first scene chosen but not saved (the project's save failed,
// say) is not the saved game's, so without a saved one the export says why
// once the panel is answered.
TEST_F(DocumentTest, ExportWithUnsavedChangesAndDontSaveExportsWithoutSaving) {
    for (const bool savedFirstScene : {true, false}) {
        SCOPED_TRACE(savedFirstScene ? "the first scene saved" : "the first scene chosen since the last save");
        const std::string folder = NewProject(savedFirstScene ? "Saved" : "Chosen");
        panels.sheets.clear();
        exported.clear();
        if (savedFirstScene) {
            SaveAsTheFirstScene(folder + "/Intro.pls");
            MarkProjectDirty();
        } else {
            GetCurrentAppRoot()->project->SetFirstScene("Intro.pls");
            MarkProjectDirty();
        }
        const std::string project = Bytes(client.GetProjectFile());
        client.ExportCommand(1);
        Frames();
        ASSERT_EQ(panels.sheets.size(), 1u);
        EXPECT_EQ(panels.sheets[0].message, "Save changes to \xE2\x80\x9C" +
                                                std::string(savedFirstScene ? "Intro.pls" : "Untitled Scene") +
                                                "\xE2\x80\x9D before exporting?");
        EXPECT_EQ(panels.sheets[0].informative, "If you don't save, the package holds the game as last saved, and "
                                                "your changes stay in the editor, unsaved.");
        EXPECT_EQ(panels.sheets[0].buttons, (std::vector<std::string>{"Save", "Cancel", "Don't Save"}));
        panels.sheetAnswers.push_back(1002);
        panels.panelAnswers.push_back({Panels::kOK, dir / "Game.plk"});
        Frames(3);
        EXPECT_EQ(panels.panels.back().message, "Export package");
        if (savedFirstScene) {
            EXPECT_EQ(exported, std::vector<std::string>{dir / "Game.plk 1"});
            EXPECT_EQ(Alert(), "");
        } else {
            EXPECT_TRUE(exported.empty());
            EXPECT_EQ(Alert(), "The project as last saved has no first scene.");
            EXPECT_NE(EditorUI::Get().GetModalDialog()->GetDetail().find("and save, then export again"),
                      std::string::npos)
                << EditorUI::Get().GetModalDialog()->GetDetail();
            Answer("OK");
        }
        EXPECT_TRUE(Project_is_dirty());
        EXPECT_EQ(Bytes(client.GetProjectFile()), project);
        Project_mark_saved();
    }
}

namespace {
// A package's entries in their order: name and bytes.
std::vector<std::pair<std::string, std::string>> PackageEntries(const std::string& path) {
    Handle<PackageStorage> package = NewObject<PackageStorage>(0);
    std::vector<std::pair<std::string, std::string>> entries;
    if (!package->OpenRead(path.c_str())) return entries;
    for (const TarEntry& entry : package->GetReader().GetEntries()) {
        std::string bytes(entry.size, '\0');
        if (package->GetReader().Read(entry, bytes.data()) != kTarOk) bytes = "<unread>";
        entries.emplace_back(entry.name, bytes);
    }
    return entries;
}
std::vector<std::string> Names(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.first);
    return names;
}
} // namespace

// An export packs the game as saved. A first export with nothing unsaved
// writes the game on the stage. Then the scene, a text database (a text
// changed, a key added) and the project file (a controller button) are
// edited and left unsaved: after "Don't Save" each entry of the package is
// the first export's, byte for byte, and the editor keeps the edits, unsaved,
// the files as they were. After "Save" the package holds the edits: its
// texts and project file are the files as saved, its scene holds the
// picture the stage shows, and that picture is in it too.
TEST_F(DocumentTest, AnExportPacksTheGameAsSaved) {
    const std::string folder = NewProject();
    const std::vector<uint8_t> picture = ReadBytes(PL_SOURCE_DIR "/examples/button.png");
    for (const char* file : {"pic0.png", "pic1.png", "extra.png"})
        ASSERT_TRUE(WriteBytes(folder + "/" + file, picture.data(), picture.size()));
    Scene_add_image((folder + "/pic0.png").c_str(), 0, 0);
    Scene_add_image((folder + "/pic1.png").c_str(), 40, 0);
    TextDB_set_value("Default", "Greeting", "Saved words");
    // A dialogue over its script.
    const std::string talk = ":: Start\nHello\n";
    ASSERT_TRUE(WriteBytes(folder + "/Talk.txt", talk.data(), talk.size()));
    EditorUI::Get().MenuCreateEmptyGameObject();
    Object_add_dialog_flow();
    const auto dialogue = [] {
        for (const Handle<GameObject>& object : GetCurrentAppRoot()->sceneManager->GetCurrentScene()->GetObjects())
            for (int32_t i = 0; i < object->GetComponentCount(); ++i)
                if (object->GetComponentAt(i)->GetTypeCode() == DialogFlowComponent::kTypeCode)
                    return std::make_pair(uint64_t(object.GetId()), i);
        return std::make_pair(uint64_t(0), -1);
    };
    Dialog_get_component(dialogue().first, dialogue().second)
        ->SetScript(GetCurrentAppRoot()->assetDatabase->GetTextAsset("Talk.txt", true));
    SaveAsTheFirstScene(folder + "/Intro.pls");
    ASSERT_FALSE(Project_is_dirty());
    client.packageExport = nullptr;
    const auto exportTo = [&](const std::string& package, int32_t answer) {
        EXPECT_EQ(ExportTo(package, answer), "The package was exported to \xE2\x80\x9C" + package + "\xE2\x80\x9D.");
        Answer("OK");
        return PackageEntries(package);
    };
    const auto saved = exportTo(dir / "saved.plk", 0);
    ASSERT_TRUE(panels.sheets.empty());
    const std::vector<std::string> names = Names(saved);
    for (const char* entry : {"Intro.pls", "pic0.png", "pic1.png", "Text Database.txt", "Talk.txt", "project.plp"})
        EXPECT_NE(std::find(names.begin(), names.end(), entry), names.end()) << entry;
    EXPECT_EQ(std::find(names.begin(), names.end(), "extra.png"), names.end());

    Scene_add_image((folder + "/extra.png").c_str(), 80, 0);
    TextDB_set_value("Default", "Greeting", "Unsaved words");
    TextDB_set_value("Default", "New key 1", "O=<var=OV> S=<var=Clicks>");
    Controller_add_button();
    Dialog_block_set_text("Hello, unsaved", dialogue().first, dialogue().second, 0);
    Frames();
    ASSERT_TRUE(Project_is_dirty());
    const size_t objects = AuthorsObjects();
    const std::string texts = Bytes(folder + "/Text Database.txt"), project = Bytes(folder + "/Demo.plp"),
                      scene = Bytes(folder + "/Intro.pls");
    ASSERT_EQ(Bytes(folder + "/Talk.txt"), talk);

    const auto dontSave = exportTo(dir / "dont-save.plk", 1002);
    ASSERT_EQ(panels.sheets.size(), 1u);
    EXPECT_EQ(Names(dontSave), names);
    for (size_t i = 0; i < dontSave.size() && i < saved.size(); ++i)
        EXPECT_TRUE(dontSave[i].second == saved[i].second) << dontSave[i].first << " is not the game as saved";
    EXPECT_TRUE(Project_is_dirty()) << "the edits stay in the editor";
    EXPECT_EQ(AuthorsObjects(), objects);
    EXPECT_STREQ(TextDB_get_text("Default", "Greeting"), "Unsaved words");
    EXPECT_STREQ(TextDB_get_text("Default", "New key 1"), "O=<var=OV> S=<var=Clicks>");
    EXPECT_EQ(Controller_get_button_count(), 1);
    EXPECT_EQ(Bytes(folder + "/Text Database.txt"), texts);
    EXPECT_EQ(Bytes(folder + "/Demo.plp"), project);
    EXPECT_EQ(Bytes(folder + "/Intro.pls"), scene);
    EXPECT_EQ(Bytes(folder + "/Talk.txt"), talk);

    const auto save = exportTo(dir / "save.plk", 1000);
    ASSERT_EQ(panels.sheets.size(), 2u);
    EXPECT_FALSE(Project_is_dirty());
    EXPECT_EQ(AuthorsObjects(), objects);
    std::vector<std::string> withExtra = names;
    withExtra.insert(std::find(withExtra.begin(), withExtra.end(), "pic0.png"), "extra.png");
    EXPECT_EQ(Names(save), withExtra);
    for (const auto& [name, bytes] : save) {
        SCOPED_TRACE(name);
        if (name == "Text Database.txt" || name == "Talk.txt" || name == "project.plp") {
            EXPECT_EQ(bytes, Bytes(folder + "/" + (name == "project.plp" ? "Demo.plp" : name)));
        } else if (name == "Intro.pls") {
            EXPECT_NE(bytes.find("extra.png"), std::string::npos) << "the picture the stage shows";
        } else {
            const auto before = std::find_if(saved.begin(), saved.end(), [&](const auto& e) { return e.first == name; });
            if (before != saved.end()) {
                EXPECT_TRUE(before->second == bytes);
            }
        }
    }
    const std::string savedTexts = Bytes(folder + "/Text Database.txt");
    EXPECT_NE(savedTexts.find("Greeting=Unsaved words"), std::string::npos) << savedTexts;
    EXPECT_NE(savedTexts.find("New key 1=O=<var=OV> S=<var=Clicks>"), std::string::npos) << savedTexts;
    EXPECT_EQ(Bytes(folder + "/Talk.txt"), ":: Start\nHello, unsaved\n");
}

// Another program removes the text database's file, or puts a folder in its
// place, while nothing is unsaved; then the author types an entry. The entry
// is an unsaved edit like any other: nothing is written at the edit; a save
// writes the file anew (a folder is not written over, and the edit stays
// unsaved); "Don't Save" drops it; an export after "Don't Save" packs the
// game as last saved, which has no text database, and says so, the edit
// staying in the editor.
TEST_F(OutsideChangeTest, AnEditToADatabaseWhoseFileWentIsUnsavedLikeAnyOther) {
    enum Road { kSave, kDontSave, kExportAfterDontSave };
    const char* const roads[] = {"Save", "Don't Save", "export after Don't Save"};
    int projects = 0;
    for (const bool folder : {false, true})
        for (const Road road : {kSave, kDontSave, kExportAfterDontSave}) {
            SCOPED_TRACE(std::string(folder ? "a folder in its place, " : "removed, ") + roads[road]);
            const EditedProject project = MakeProject("Went" + std::to_string(++projects));
            GetCurrentAppRoot()->project->SetFirstScene("Intro.pls");
            EditorUI::Get().SaveProject();
            Frames();
            ASSERT_FALSE(Project_is_dirty());
            const std::string file = project.folder + "/Text Database.txt";
            std::filesystem::remove(file);
            if (folder) {
                ASSERT_TRUE(test::MakeOtherKind(file, test::OtherKind::kFolder));
            }
            WatchBatch();
            Frames();
            while (!Alert().empty()) Answer("OK");

            TextDB_set_value("Default", "Outside1", "Unsaved words");
            Frames();
            EXPECT_EQ(std::filesystem::exists(file), folder) << "nothing written at the edit";
            EXPECT_EQ(std::filesystem::is_directory(file), folder);
            EXPECT_TRUE(Project_is_dirty());
            EXPECT_TRUE(TextDB_has_unsaved_edits());
            client.Frame();
            EXPECT_EQ(fake.title.rfind("* ", 0), 0u) << fake.title;

            if (road == kSave) {
                client.SaveSceneCommand();
                Frames();
                if (folder) {
                    EXPECT_NE(Alert().find("not a regular file"), std::string::npos) << Alert();
                    while (!Alert().empty()) Answer("OK");
                    EXPECT_TRUE(std::filesystem::is_directory(file));
                    EXPECT_TRUE(Project_is_dirty()) << "the edit stays unsaved";
                } else {
                    EXPECT_EQ(Alert(), "");
                    EXPECT_EQ(Bytes(file), "Outside1=Unsaved words\n");
                    EXPECT_FALSE(Project_is_dirty());
                }
            } else if (road == kDontSave) {
                panels.sheetAnswers.push_back(1002);
                client.NewSceneCommand();
                Frames(3);
                EXPECT_FALSE(Project_is_dirty());
                EXPECT_FALSE(TextDB_has_unsaved_edits());
                EXPECT_STRNE(TextDB_get_text("Default", "Outside1"), "Unsaved words");
                // A later save has nothing of the database to write.
                EditorUI::Get().MenuCreateEmptyGameObject();
                panels.panelAnswers.push_back({Panels::kOK, project.folder + "/Later.pls"});
                client.SaveSceneAsCommand();
                Frames();
                EXPECT_TRUE(std::filesystem::exists(project.folder + "/Later.pls"));
                EXPECT_EQ(std::filesystem::exists(file), folder);
                EXPECT_EQ(std::filesystem::is_directory(file), folder);
            } else {
                client.packageExport = nullptr;
                const std::string package = dir / ("went" + std::to_string(projects) + ".plk");
                Logged().clear();
                panels.sheetAnswers.push_back(1002);
                panels.panelAnswers.push_back({Panels::kOK, package});
                client.ExportCommand(0);
                const auto end = std::chrono::steady_clock::now() + test::kPatience;
                while (Alert().empty() && std::chrono::steady_clock::now() < end) Frames(1);
                EXPECT_EQ(Alert().rfind("The package was exported to \xE2\x80\x9C" + package + "\xE2\x80\x9D", 0), 0u)
                    << Alert();
                // The alert names the database the package lacks, not only the log.
                const std::string told = Alert() + " " + EditorUI::Get().GetModalDialog()->GetDetail();
                EXPECT_NE(told.find("\xE2\x80\x9CText Database.txt\xE2\x80\x9D"), std::string::npos) << told;
                Answer("OK");
                const std::vector<std::string> entries = Names(PackageEntries(package));
                ASSERT_NE(std::find(entries.begin(), entries.end(), "Intro.pls"), entries.end());
                EXPECT_EQ(std::find(entries.begin(), entries.end(), "Text Database.txt"), entries.end())
                    << "the game as last saved has no text database";
                const bool logged = std::any_of(Logged().begin(), Logged().end(), [](const std::string& line) {
                    return line.find("\"Text Database.txt\" is not in") != std::string::npos ||
                           line.find("\"Text Database.txt\" is missing from") != std::string::npos;
                });
                EXPECT_TRUE(logged) << "the log names the database the package lacks";
                EXPECT_STREQ(TextDB_get_text("Default", "Outside1"), "Unsaved words") << "the edit stays";
                EXPECT_TRUE(Project_is_dirty());
                EXPECT_EQ(std::filesystem::exists(file), folder);
                EXPECT_EQ(std::filesystem::is_directory(file), folder);
            }
            GiveUpEdits();
            if (folder) std::filesystem::remove_all(file);
        }
}

// A new project has no first scene: Export says so, with the way to set one,
// before it asks anything.
TEST_F(DocumentTest, ExportWithoutAFirstSceneSaysWhy) {
    NewProject();
    const size_t asked = panels.panels.size();
    client.ExportCommand(0);
    Frames();
    EXPECT_EQ(panels.panels.size(), asked) << "no export panel";
    EXPECT_TRUE(exported.empty());
    EXPECT_EQ(Alert(), "The project has no first scene.");
    EXPECT_NE(EditorUI::Get().GetModalDialog()->GetDetail().find("Project Settings"), std::string::npos);
}

// A real export ends with an alert that says where the package went.
TEST_F(DocumentTest, AFinishedExportSaysWhereThePackageWent) {
    const std::string folder = NewProject();
    SaveAsTheFirstScene(folder + "/Intro.pls");
    ASSERT_FALSE(Project_is_dirty());
    client.packageExport = nullptr;
    const std::string package = dir / "Game.plk";
    panels.panelAnswers.push_back({Panels::kOK, package});
    client.ExportCommand(0);
    const auto end = std::chrono::steady_clock::now() + test::kPatience;
    while (Alert().empty() && std::chrono::steady_clock::now() < end) Frames(1);
    EXPECT_EQ(Alert(), "The package was exported to \xE2\x80\x9C" + package + "\xE2\x80\x9D.");
    EXPECT_TRUE(std::filesystem::exists(package));

    // A package that cannot be opened is refused at once, with an alert.
    EditorUI::Get().GetModalDialog()->open = false;
    panels.panelAnswers.push_back({Panels::kOK, dir / "missing/Game.plk"});
    client.ExportCommand(0);
    Frames();
    EXPECT_NE(Alert().find("Unable to write the package"), std::string::npos) << Alert();
    EXPECT_FALSE(GetCurrentAppRoot()->packageBuilder->onFinished) << "no report waits for an export that never ran";
}

// An export over a package it may not replace, found before anything is
// written, as a save finds it: another user's package in a folder anyone may
// write, a sticky one and one only root may write; one anyone may write in a
// sticky folder (only its owner may replace it), also through a link; a
// package where the folder takes none; a read-only package of the author's
// own, a pipe or a folder in its place. The alert gives the save's reason,
// no export starts, and nothing is written: no temporary, no note. Where
// nothing stops it, in each kind of folder, the package is written.
enum class PackageThere { kNone, kRoots, kRootsWritable, kOwn, kOwnReadOnly, kPipe, kFolder, kLinkLoop };
struct RefusedExport {
    const char* name;
    PackageThere there;
    mode_t folderMode; // not 0: the package's folder is root's with that mode, and the export another user's
    bool throughLink;  // the path is a link, in a folder of the exporter's own, to the package
    const char* why;   // empty: exported
};

void PrintTo(const RefusedExport& row, std::ostream* out) { *out << row.name; }

class RefusedExportTest : public DocumentTest, public ::testing::WithParamInterface<RefusedExport> {
protected:
    // Each entry of the folders by name, with its bytes, or what it is.
    static std::map<std::string, std::string> Entries(const std::vector<std::string>& folders) {
        std::map<std::string, std::string> entries;
        for (const std::string& folder : folders)
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                entries[entry.path()] = entry.is_symlink()        ? "<link>"
                                        : entry.is_regular_file() ? Bytes(entry.path())
                                                                  : "<not a regular file>";
        return entries;
    }
};

TEST_P(RefusedExportTest, IsToldBeforeAnythingIsWritten) {
    const RefusedExport& row = GetParam();
    const std::optional<test::OtherUser> nobody = test::NobodyUser();
    const bool asNobody = row.folderMode != 0;
    if (asNobody && !nobody) GTEST_SKIP() << "only root can act as another user";
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    SavedExportableProject("Demo");
    if (HasFatalFailure()) return;
    client.packageExport = nullptr;
    const std::string q1 = "\xE2\x80\x9C", q2 = "\xE2\x80\x9D";
    const std::string folder = dir / "out", package = folder + "/pkg.plk", links = dir / "links";
    const std::string path = row.throughLink ? links + "/pkg.plk" : package;
    const std::string notes = dir / "data/plotloom/" + EditorClient_Linux::kExportNotes;
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    // Made already when a save noted its files.
    std::filesystem::create_directories(notes);
    ASSERT_TRUE(std::filesystem::is_directory(notes));
    ASSERT_TRUE(std::filesystem::create_directory(links));
    const std::string earlier = "the earlier package";
    switch (row.there) {
    case PackageThere::kNone: break;
    case PackageThere::kRoots:
    case PackageThere::kRootsWritable:
    case PackageThere::kOwn:
    case PackageThere::kOwnReadOnly:
        ASSERT_TRUE(WriteBytes(package, earlier.data(), earlier.size()));
        ASSERT_EQ(::chmod(package.c_str(), row.there == PackageThere::kRootsWritable ? 0666
                                           : row.there == PackageThere::kOwnReadOnly ? 0444
                                                                                      : 0644),
                  0);
        break;
    case PackageThere::kPipe: ASSERT_TRUE(test::MakeOtherKind(package, test::OtherKind::kPipe)); break;
    case PackageThere::kFolder: ASSERT_TRUE(std::filesystem::create_directory(package)); break;
    case PackageThere::kLinkLoop: ASSERT_EQ(::symlink("pkg.plk", package.c_str()), 0); break;
    }
    if (row.throughLink) {
        ASSERT_EQ(::symlink(package.c_str(), path.c_str()), 0);
    }
    if (asNobody) {
        // The package and the folder root's, all else the exporter's.
        ASSERT_EQ(::chmod(folder.c_str(), row.folderMode), 0);
        for (const std::string& own : {links, notes}) {
            ASSERT_EQ(::chown(own.c_str(), nobody->uid, nobody->gid), 0);
        }
        if (row.throughLink) {
            ASSERT_EQ(::lchown(path.c_str(), nobody->uid, nobody->gid), 0);
        }
        if (row.there == PackageThere::kOwn || row.there == PackageThere::kOwnReadOnly) {
            ASSERT_EQ(::chown(package.c_str(), nobody->uid, nobody->gid), 0);
        }
    }
    const std::map<std::string, std::string> before = Entries({folder, links, notes});
    bool started = false;
    {
        std::optional<test::ActingAs> acting;
        if (asNobody) acting.emplace(*nobody);
        ASSERT_TRUE(!acting || acting->Acting());
        panels.panelAnswers.push_back({Panels::kOK, path});
        client.ExportCommand(0);
        Frames(1);
        started = Package_is_exporting();
        const auto end = std::chrono::steady_clock::now() + test::kPatience;
        while (Alert().empty() && std::chrono::steady_clock::now() < end) Frames(1);
    }
    const std::string where =
        q1 + package + q2 + (row.throughLink ? " (through the link " + q1 + path + q2 + ")" : std::string());
    if (!*row.why) {
        EXPECT_EQ(Alert(), "The package was exported to " + where + ".");
        const std::vector<std::string> entries = Names(PackageEntries(package));
        EXPECT_NE(std::find(entries.begin(), entries.end(), "project.plp"), entries.end());
        struct stat st {};
        ASSERT_EQ(::lstat(package.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, asNobody ? nobody->uid : 0u);
        std::vector<std::string> left;
        for (const auto& [name, bytes] : Entries({folder, notes}))
            if (name != package) left.push_back(name);
        EXPECT_EQ(left, std::vector<std::string>{}) << "a temporary or a note left";
        return;
    }
    EXPECT_FALSE(started) << "the export started";
    EXPECT_EQ(Alert(), "Unable to write the package " + where + ": " + row.why + ".");
    EXPECT_EQ(EditorUI::Get().GetModalDialog()->GetDetail(), "Nothing was written there.");
    EXPECT_EQ(Entries({folder, links, notes}), before) << "nothing written, nothing left beside the package";
    struct stat st {};
    if (row.there != PackageThere::kNone) {
        ASSERT_EQ(::lstat(package.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, asNobody && row.there != PackageThere::kOwn ? 0u : st.st_uid);
    }
    // The scene on the stage is the author's, never left for an export's.
    EXPECT_EQ(client.GetSceneFile(), dir / "Demo/Intro.pls");
}

INSTANTIATE_TEST_SUITE_P(
    Packages, RefusedExportTest,
    ::testing::Values(
        RefusedExport{"RootsPackageInAFolderAnyoneMayWrite", PackageThere::kRoots, 0777, false,
                      "you may not write the file, which belongs to root"},
        RefusedExport{"RootsPackageInAStickyFolder", PackageThere::kRoots, 01777, false,
                      "you may not write the file, which belongs to root"},
        RefusedExport{"RootsPackageInAFolderOnlyRootMayWrite", PackageThere::kRoots, 0755, false,
                      "you may not write the file, which belongs to root"},
        RefusedExport{"RootsPackageAnyoneMayWriteInAStickyFolder", PackageThere::kRootsWritable, 01777, false,
                      "its folder lets only the file's owner, root, replace it"},
        RefusedExport{"ALinkToRootsPackageAnyoneMayWriteInAStickyFolder", PackageThere::kRootsWritable, 01777, true,
                      "its folder lets only the file's owner, root, replace it"},
        RefusedExport{"ItsOwnPackageInAFolderOnlyRootMayWrite", PackageThere::kOwn, 0755, false,
                      "writing there is not permitted (Permission denied)"},
        RefusedExport{"ANewPackageInAFolderOnlyRootMayWrite", PackageThere::kNone, 0755, false,
                      "writing there is not permitted (Permission denied)"},
        RefusedExport{"ALinkToANewPackageInAFolderOnlyRootMayWrite", PackageThere::kNone, 0755, true,
                      "writing there is not permitted (Permission denied)"},
        RefusedExport{"ItsOwnReadOnlyPackage", PackageThere::kOwnReadOnly, 0, false, "the file is read-only"},
        RefusedExport{"APipeInThePackagesPlace", PackageThere::kPipe, 0, false,
                      "it is a named pipe, not a regular file"},
        RefusedExport{"AFolderInThePackagesPlace", PackageThere::kFolder, 0, false,
                      "it is a folder, not a regular file"},
        RefusedExport{"ALinkToItselfInThePackagesPlace", PackageThere::kLinkLoop, 0, false,
                      "it is a chain of symbolic links that never ends (a loop), not a regular file"},
        RefusedExport{"ANewPackageInAFolderAnyoneMayWrite", PackageThere::kNone, 0777, false, ""},
        RefusedExport{"ANewPackageInAStickyFolder", PackageThere::kNone, 01777, false, ""},
        RefusedExport{"ALinkToANewPackageInAStickyFolder", PackageThere::kNone, 01777, true, ""},
        RefusedExport{"ItsOwnPackageInAStickyFolder", PackageThere::kOwn, 01777, false, ""},
        RefusedExport{"RootsPackageAnyoneMayWriteInAFolderAnyoneMayWrite", PackageThere::kRootsWritable, 0777,
                      false, ""}),
    [](const ::testing::TestParamInfo<RefusedExport>& info) { return std::string(info.param.name); });

// Root's package put where an export goes while it runs, in a sticky
// folder: where there was none, and over the exporter's own earlier
// package. Let through as it starts, the export is refused just before its
// rename, and its alert gives the reason a check before it would have given;
// root's package stays, and no temporary is left.
TEST_F(DocumentTest, AnotherUsersPackagePutThereWhileTheExportRunsIsToldWhy) {
    const std::optional<test::OtherUser> nobody = test::NobodyUser();
    if (!nobody) GTEST_SKIP() << "only root can act as another user";
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    SavedExportableProject("Demo");
    client.packageExport = nullptr;
    const std::string sticky = dir / "sticky";
    const std::string notes = dir / "data/plotloom/" + EditorClient_Linux::kExportNotes;
    ASSERT_TRUE(std::filesystem::create_directory(sticky));
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    // Made already when a save noted its files.
    std::filesystem::create_directories(notes);
    ASSERT_TRUE(std::filesystem::is_directory(notes));
    ASSERT_EQ(::chown(notes.c_str(), nobody->uid, nobody->gid), 0);
    static std::string package;
    static bool put = false;
    // Root puts its package there: the test, acting as the other user, is
    // root again for that while.
    SetReplaceStepHookForTests([](ReplaceStep step, const char* at) {
        if (step != ReplaceStep::kRename || package != at) return;
        const uid_t user = ::geteuid();
        if (::setresuid(uid_t(-1), 0, uid_t(-1)) != 0) return;
        const std::string made = package + ".root";
        put = WriteBytes(made, "root's", 6) && ::chmod(made.c_str(), 0666) == 0 &&
              ::rename(made.c_str(), package.c_str()) == 0;
        (void)!::setresuid(uid_t(-1), user, uid_t(-1));
    });
    const std::string q1 = "\xE2\x80\x9C", q2 = "\xE2\x80\x9D";
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "over its own package" : "where there was none");
        package = sticky + (own ? "/own.plk" : "/new.plk");
        put = false;
        {
            test::ActingAs acting(*nobody);
            ASSERT_TRUE(acting.Acting());
            if (own) {
                ASSERT_TRUE(WriteBytes(package, "its own", 7));
            }
            panels.panelAnswers.push_back({Panels::kOK, package});
            client.ExportCommand(0);
            Frames(1);
            EXPECT_TRUE(Package_is_exporting()) << "let through as it starts";
            const auto end = std::chrono::steady_clock::now() + test::kPatience;
            while (Alert().empty() && std::chrono::steady_clock::now() < end) Frames(1);
        }
        EXPECT_TRUE(put);
        EXPECT_EQ(Alert(), "The export to " + q1 + package + q2 +
                               " failed: its folder lets only the file's owner, root, replace it.");
        EXPECT_EQ(EditorUI::Get().GetModalDialog()->GetDetail(),
                  "The package already there is kept as it was. Export again once the package can be written there.");
        Answer("OK");
        EXPECT_EQ(Bytes(package), "root's");
        struct stat st {};
        ASSERT_EQ(::stat(package.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
    }
    SetReplaceStepHookForTests(nullptr);
    std::vector<std::string> left;
    for (const std::string& folder : {sticky, notes})
        for (const auto& entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{sticky + "/new.plk", sticky + "/own.plk"})) << "a temporary or a note left";
}

// A text database with no file (removed by another program, or never
// saved) is not in a package of the game as saved: the alert names it and
// says why, as the log does.
TEST_F(DocumentTest, AnExportWithoutATextsFileSaysWhatThePackageLacks) {
    const std::string folder = NewProject();
    TextDB_set_value("Default", "greeting", "Hello");
    SaveAsTheFirstScene(folder + "/Intro.pls");
    ASSERT_FALSE(Project_is_dirty());
    ASSERT_TRUE(std::filesystem::remove(folder + "/Text Database.txt"));
    WatchBatch();
    Frames();
    if (!Alert().empty()) Answer("OK");
    client.packageExport = nullptr;
    const std::string package = dir / "Game.plk";
    panels.sheetAnswers.push_back(1002); // "Don't Save", should it ask
    panels.panelAnswers.push_back({Panels::kOK, package});
    client.ExportCommand(0);
    const auto end = std::chrono::steady_clock::now() + test::kPatience;
    while (Alert().empty() && std::chrono::steady_clock::now() < end) Frames(1);
    const std::string q1 = "\xE2\x80\x9C", q2 = "\xE2\x80\x9D";
    EXPECT_EQ(Alert(), "The package was exported to " + q1 + package + q2 + " without " + q1 + "Text Database.txt" +
                           q2 + ".");
    EXPECT_EQ(EditorUI::Get().GetModalDialog()->GetDetail(),
              q1 + "Text Database.txt" + q2 + " has no file, so the game as saved has none: it is not in the "
              "package. A text goes in as its file holds it.");
    const std::vector<std::string> names = Names(PackageEntries(package));
    EXPECT_NE(std::find(names.begin(), names.end(), "Intro.pls"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "Text Database.txt"), names.end());
}

// A picture another program removes from under the open scene is drawn as
// the placeholder, told once in the log; the export then leaves it out of
// the package and names it in its alert, as it does a sound, where the
// package held an 8 x 8 magenta stand-in and the alert said all went well.
// A linked list whose file went too is nothing the game lacks: its rows
// are in the scene, and the alert says nothing of its file.
TEST_F(DocumentTest, AnExportNamesAPictureWhoseFileIsGoneAndPacksNoStandIn) {
    const std::string folder = NewProject();
    const std::vector<uint8_t> picture = ReadBytes(PL_SOURCE_DIR "/examples/button.png");
    ASSERT_TRUE(WriteBytes(folder + "/button.png", picture.data(), picture.size()));
    ASSERT_TRUE(WriteBytes(folder + "/rows.csv", "1,2\n", 4));
    Scene_add_image((folder + "/button.png").c_str(), 0, 0);
    List_import("rows.csv", "Rows", 0, 0, true);
    SaveAsTheFirstScene(folder + "/Intro.pls");
    ASSERT_FALSE(Project_is_dirty());
    const Handle<ImageAsset> image = GetEditorAppRoot(false)->assetDatabase->FindImage("button.png");
    ASSERT_TRUE(image.IsValid() && image->IsLoaded() && !image->IsPlaceholder());

    Logged().clear();
    ASSERT_TRUE(std::filesystem::remove(folder + "/button.png"));
    ASSERT_TRUE(std::filesystem::remove(folder + "/rows.csv"));
    WatchBatch();
    if (!Alert().empty()) Answer("OK"); // the list keeps its rows
    EXPECT_TRUE(image->IsPlaceholder());
    const auto told = [] {
        return std::count_if(Logged().begin(), Logged().end(), [](const std::string& line) {
            return line.find("Image \"button.png\" cannot be read: its file is gone") != std::string::npos;
        });
    };
    EXPECT_EQ(told(), 1);

    client.packageExport = nullptr;
    const std::string package = dir / "Game.plk";
    panels.panelAnswers.push_back({Panels::kOK, package});
    client.ExportCommand(0);
    const auto end = std::chrono::steady_clock::now() + test::kPatience;
    while (Alert().empty() && std::chrono::steady_clock::now() < end) Frames(1);
    const std::string q1 = "\xE2\x80\x9C", q2 = "\xE2\x80\x9D";
    EXPECT_EQ(Alert(), "The package was exported to " + q1 + package + q2 + " with 1 entry missing.");
    const std::string detail = EditorUI::Get().GetModalDialog()->GetDetail();
    EXPECT_EQ(detail, "Missing: " + q1 + "button.png" + q2 +
                          ". The log says why each could not be written; the game will lack them.");
    EXPECT_EQ(std::count_if(Logged().begin(), Logged().end(),
                            [&](const std::string& line) {
                                return line.find("Export: \"button.png\" is missing from " + package +
                                                 ": its file is gone") != std::string::npos;
                            }),
              1);
    EXPECT_EQ(told(), 1) << "once for the removal, however often the export reads it";
    const std::vector<std::string> names = Names(PackageEntries(package));
    EXPECT_NE(std::find(names.begin(), names.end(), "Intro.pls"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "button.png"), names.end()) << "no stand-in";
    EXPECT_EQ(std::find(names.begin(), names.end(), "rows.csv"), names.end());
    Answer("OK");
    EXPECT_TRUE(GetEditorAppRoot(false)->assetDatabase->FindImage("button.png")->IsPlaceholder())
        << "the stage still draws the placeholder";
}

// A folder another program moves out of the project (or within it, or
// removes) counts as the removal of every file below it the editor reads:
// a picture in it is drawn as the placeholder at its object's size, the
// Inspector's size line keeps the picture's size, and the log names it
// once; a flipbook made from the folder keeps its frames. Moved back (or
// put back), the folder's pictures are read again from their files.
TEST_F(DocumentTest, AFolderMovedAwayCountsAsTheRemovalOfTheFilesBelowIt) {
    const std::string folder = NewProject();
    const std::vector<uint8_t> picture = ReadBytes(PL_SOURCE_DIR "/examples/button.png");
    std::filesystem::create_directories(folder + "/flip");
    for (const char* file : {"flip/f1.png", "flip/f2.png", "top.png"})
        ASSERT_TRUE(WriteBytes(folder + "/" + file, picture.data(), picture.size()));
    WatchBatch();
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    Scene_add_image((folder + "/flip/f1.png").c_str(), 0, 0);
    Frames();
    const Handle<GameObject> object = editor->selectionManager->GetSelected(0);
    ASSERT_TRUE(object.IsValid());
    const Handle<RenderImageComponent> shown = object->GetComponent<RenderImageComponent>();
    ASSERT_TRUE(shown.IsValid() && shown->image.IsValid() && shown->infoText.IsValid());
    const Handle<ImageAsset> image = shown->image;
    ASSERT_TRUE(image->IsLoaded() && !image->IsPlaceholder());
    const Vec2 size = shown->size;
    const std::string info = shown->infoText->CStr();
    EXPECT_EQ(info, std::to_string(image->GetWidth()) + " x " + std::to_string(image->GetHeight()));
    Scene_add_image((folder + "/top.png").c_str(), 100, 0);
    const Handle<ImageAsset> top = editor->assetDatabase->FindImage("top.png");
    const std::string frames[] = {folder + "/flip/f1.png", folder + "/flip/f2.png"};
    const char* framePaths[] = {frames[0].c_str(), frames[1].c_str()};
    Scene_add_flipbook(framePaths, 2, 200, 0);
    for (int i = 0; i < 20; ++i) Frames(1);
    const Handle<GameObject> flipObject = editor->selectionManager->GetSelected(0);
    ASSERT_TRUE(flipObject.IsValid() && flipObject->GetComponent<FlipbookComponent>().IsValid());
    ASSERT_EQ(flipObject->GetComponent<FlipbookComponent>()->GetFrameCount(), 2);

    const auto told = [] {
        return std::count_if(Logged().begin(), Logged().end(), [](const std::string& line) {
            return line.find("Image \"flip/f1.png\" cannot be read: its file is gone") != std::string::npos;
        });
    };
    const struct {
        const char* how;
        std::string to; // where the folder goes; empty: removed
    } rows[] = {
        {"moved out of the project", dir / "away"},
        {"renamed within the project", folder + "/flop"},
        {"removed", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        Logged().clear();
        if (row.to.empty()) std::filesystem::remove_all(folder + "/flip");
        else std::filesystem::rename(folder + "/flip", row.to);
        WatchBatch();
        Frames();
        EXPECT_TRUE(image->IsPlaceholder());
        EXPECT_EQ(told(), 1);
        EXPECT_TRUE(std::any_of(Logged().begin(), Logged().end(), [&](const std::string& line) {
            return line.find("Refresh asset: " + folder + "/flip/f1.png") != std::string::npos;
        }));
        EXPECT_TRUE(shown->size == size) << "the object keeps its size";
        EXPECT_EQ(std::string(shown->infoText->CStr()), info) << "the size line keeps the picture's";
        EXPECT_TRUE(top->IsLoaded() && !top->IsPlaceholder()) << "a picture elsewhere stays";
        EXPECT_EQ(flipObject->GetComponent<FlipbookComponent>()->GetFrameCount(), 2) << "the flipbook keeps its frames";
        EXPECT_EQ(Alert(), "");
        WatchBatch();
        EXPECT_EQ(told(), 1) << "told once for the removal";

        if (row.to.empty()) {
            std::filesystem::create_directories(folder + "/flip");
            for (const char* file : {"flip/f1.png", "flip/f2.png"})
                ASSERT_TRUE(WriteBytes(folder + "/" + file, picture.data(), picture.size()));
        } else {
            std::filesystem::rename(row.to, folder + "/flip");
        }
        WatchBatch();
        Frames();
        EXPECT_TRUE(image->IsLoaded() && !image->IsPlaceholder()) << "read again from its file";
        EXPECT_TRUE(shown->size == size);
        EXPECT_EQ(std::string(shown->infoText->CStr()), info);
    }
}

// An export over an earlier package that does not finish, outside the
// project: a disk that takes half of it says why, and an editor killed
// while it writes the package leaves only its hidden temporary, gone once
// the editor, started again, opens the project. The package stays as the
// first export wrote it.
TEST_F(DocumentTest, AnExportThatDoesNotFinishKeepsTheEarlierPackage) {
    const std::string folder = SavedExportableProject("Demo");
    ASSERT_FALSE(Project_is_dirty());
    const std::string package = dir / "Game.plk";
    client.packageExport = nullptr;
    const auto startExport = [&] {
        panels.panelAnswers.push_back({Panels::kOK, package});
        client.ExportCommand(0);
        Frames(1);
    };
    const auto finishExport = [&] {
        const auto end = std::chrono::steady_clock::now() + test::kPatience;
        while (Alert().empty() && std::chrono::steady_clock::now() < end) Frames(1);
    };
    const auto hidden = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            if (entry.path().filename().string()[0] == '.') names.push_back(entry.path().filename());
        return names;
    };
    startExport();
    finishExport();
    EXPECT_EQ(Alert(), "The package was exported to \xE2\x80\x9C" + package + "\xE2\x80\x9D.");
    Answer("OK");
    const std::vector<uint8_t> first = ReadBytes(package);
    ASSERT_GT(first.size(), 2048u);

    {
        const test::RefusingDisk full(ENOSPC, first.size() / 2, "Game.plk");
        startExport();
        finishExport();
    }
    EXPECT_EQ(Alert(), "The export to \xE2\x80\x9C" + package +
                           "\xE2\x80\x9D failed: its disk is full (No space left on device).");
    Answer("OK");
    EXPECT_EQ(ReadBytes(package), first);
    EXPECT_TRUE(hidden().empty());

    // Held until the kill: the writer is never let go of.
    Handle<PackageStorage> writer;
    const pid_t child = test::KilledAfter([&] {
        writer = NewObject<PackageStorage>(0);
        return writer->OpenWrite(package.c_str()) && writer->WriteFile("Intro.pls", first.data(), 1000);
    });
    ASSERT_GT(child, 0) << "the package was not written, or its writer was not killed";
    EXPECT_EQ(ReadBytes(package), first);
    ASSERT_EQ(hidden().size(), 1u);
    EXPECT_EQ(hidden()[0].rfind(".Game.plk.tmp" + std::to_string(child) + ".", 0), 0u) << hidden()[0];

    AppDelegate::Shared().WillTerminate();
    AppDelegate::Shared().Reset();
    ASSERT_TRUE(client.Init(nullptr, nullptr));
    Frames();
    EXPECT_EQ(client.GetProjectFile(), folder + "/Demo.plp");
    EXPECT_TRUE(hidden().empty()) << hidden()[0];
    EXPECT_EQ(ReadBytes(package), first);
}

// An export the editor cannot note (its data folder unwritable, something
// else where the notes folder goes, no data folder at all) is asked about
// before it writes anything: a kill later would leave its temporary for
// good. Cancel writes nothing; Export writes the package, and the alert at
// its end says only that.
TEST_F(DocumentTest, AnExportThatCannotBeNotedIsAskedAboutBeforeItWrites) {
    const std::string folder = SavedExportableProject("Demo");
    const std::string package = dir / "Game.plk", earlier = "earlier";
    ASSERT_TRUE(WriteBytes(package, earlier.data(), earlier.size()));
    client.packageExport = nullptr;
    const std::string data = dir / "data/plotloom", notes = data + "/" + EditorClient_Linux::kExportNotes;
    const auto hidden = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            if (entry.path().filename().string()[0] == '.') names.push_back(entry.path().filename());
        return names;
    };
    enum class Unnoted { kImmutable, kFileThere, kNoDataFolder };
    const struct {
        const char* name;
        Unnoted how;
        std::string message;
    } rows[] = {
        {"the data folder unwritable", Unnoted::kImmutable,
         "writing there is not permitted (Operation not permitted) in \xE2\x80\x9C" + notes + "\xE2\x80\x9D"},
        {"a file where the notes folder goes", Unnoted::kFileThere,
         "a part of its folder's path is not a folder (Not a directory) in \xE2\x80\x9C" + notes + "\xE2\x80\x9D"},
        {"no data folder", Unnoted::kNoDataFolder, "it has no data folder to keep the note in"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(notes);
        if (row.how == Unnoted::kImmutable && !test::SetImmutable(data, true)) {
            ADD_FAILURE() << "the data folder could not be made immutable";
            continue;
        }
        if (row.how == Unnoted::kFileThere) {
            ASSERT_TRUE(WriteBytes(notes, "x", 1));
        }
        if (row.how == Unnoted::kNoDataFolder) {
            // The next start, without a data folder.
            AppDelegate::Shared().WillTerminate();
            AppDelegate::Shared().Reset();
            fake.userData.clear();
            ASSERT_TRUE(client.Init(nullptr, nullptr));
            client.OpenProjectFolder(folder);
            Frames();
            client.packageExport = nullptr;
        }
        for (const std::string answer : {"Cancel", "Export"}) {
            panels.panelAnswers.push_back({Panels::kOK, package});
            client.ExportCommand(0);
            Frames();
            EXPECT_EQ(Alert(), "The editor cannot note where this export writes: " + row.message + ".");
            EXPECT_FALSE(Package_is_exporting()) << "asked before it starts";
            EXPECT_TRUE(hidden().empty()) << hidden()[0];
            Answer(answer);
            const auto end = std::chrono::steady_clock::now() + test::kPatience;
            while (answer == "Export" && Alert().empty() && std::chrono::steady_clock::now() < end) Frames(1);
            if (answer == "Export") {
                EXPECT_EQ(Alert(), "The package was exported to \xE2\x80\x9C" + package + "\xE2\x80\x9D.");
                Answer("OK");
                EXPECT_NE(Bytes(package), earlier);
            } else {
                EXPECT_EQ(Alert(), "");
                EXPECT_EQ(Bytes(package), earlier) << "Cancel writes nothing";
            }
            EXPECT_TRUE(hidden().empty()) << hidden()[0];
        }
        if (row.how == Unnoted::kImmutable) test::SetImmutable(data, false);
        ASSERT_TRUE(WriteBytes(package, earlier.data(), earlier.size()));
    }
}

// An export to a link writes the file the link leads to, in another folder,
// and its alert names that file. A writer killed there, at several sizes,
// with the settings file changed by another program (so that it keeps
// nothing), leaves the earlier package byte for byte and a hidden temporary
// beside it, which the next open of the project removes: through a relative
// link, one onto another filesystem, and when the killed writer's pid has
// been taken since by a running program of another kind.
TEST_F(DocumentTest, WhatAnExportThroughALinkLeavesIsClearedAtTheNextOpen) {
    const std::string folder = SavedExportableProject("Demo");
    const std::string settingsPath = dir / "config/plotloom/settings.conf";
    ASSERT_TRUE(WriteBytes(settingsPath, "# by hand\n", 10) && SetModified(settingsPath, -3600));
    SettingsFile settings;
    settings.Load(settingsPath);
    fake.settingsFile = &settings;
    const std::string theirs = "# by hand\ntts.voice = Ada\n";
    ASSERT_TRUE(WriteBytes(settingsPath, theirs.data(), theirs.size()));

    const std::string out = dir / "out", other = dir / "else";
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(other);
    char shmPattern[] = "/dev/shm/pltest-XXXXXX";
    ASSERT_NE(mkdtemp(shmPattern), nullptr);
    const std::string shm = shmPattern;
    const std::string notes = EditorUI::Get().userDataFolder + "/" + EditorClient_Linux::kExportNotes;

    // Through the editor, to the end.
    const std::string link = out + "/link.plk", real = other + "/real.plk";
    ASSERT_EQ(symlink("../else/real.plk", link.c_str()), 0);
    client.packageExport = nullptr;
    panels.panelAnswers.push_back({Panels::kOK, link});
    client.ExportCommand(0);
    const auto end = std::chrono::steady_clock::now() + test::kPatience;
    while (Alert().empty() && std::chrono::steady_clock::now() < end) Frames(1);
    EXPECT_EQ(Alert(), "The package was exported to \xE2\x80\x9C" + real +
                           "\xE2\x80\x9D (through the link \xE2\x80\x9C" + link + "\xE2\x80\x9D).");
    Answer("OK");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    const std::vector<uint8_t> earlier = ReadBytes(real);
    ASSERT_GT(earlier.size(), 4096u);
    EXPECT_TRUE(std::filesystem::is_empty(notes)) << "a finished export leaves no note";

    const std::string shmReal = shm + "/real.plk", shmLink = out + "/shm.plk";
    ASSERT_TRUE(WriteBytes(shmReal, earlier.data(), earlier.size()));
    ASSERT_EQ(symlink(shmReal.c_str(), shmLink.c_str()), 0);
    const struct {
        const char* name;
        std::string link, real;
        size_t written; // bytes before the kill
        bool pidTaken;
    } rows[] = {
        {"a relative link, killed at the start", link, real, 1, false},
        {"a relative link, killed halfway", link, real, earlier.size() / 2, false},
        {"a link onto another filesystem", shmLink, shmReal, earlier.size() / 2, false},
        {"the killed writer's pid taken by another program", link, real, 4096, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string beside = row.real.substr(0, row.real.rfind('/'));
        Handle<PackageStorage> writer;
        const pid_t child = test::KilledAfter([&] {
            writer = NewObject<PackageStorage>(0);
            return writer->OpenWrite(row.link.c_str()) &&
                   writer->WriteFile("Intro.pls", earlier.data(), std::min(row.written, earlier.size()));
        });
        ASSERT_GT(child, 0);
        EXPECT_EQ(ReadBytes(row.real), earlier);
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(beside))
            if (entry.path().filename().string()[0] == '.') left.push_back(entry.path().filename());
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].rfind(".real.plk.tmp" + std::to_string(child) + ".", 0), 0u) << left[0];
        test::Child taken(row.pidTaken ? test::StartAnotherProgram() : -1);
        if (row.pidTaken) {
            ASSERT_TRUE(taken.Started());
            const std::string pid = std::to_string(taken.Pid());
            std::filesystem::rename(beside + "/" + left[0],
                                    beside + "/.real.plk.tmp" + pid + left[0].substr(left[0].rfind('.')));
            for (const auto& note : std::filesystem::directory_iterator(notes)) {
                const std::string name = note.path().filename();
                std::filesystem::rename(note.path(), notes + "/" + pid + name.substr(name.find('.')));
            }
        }

        // The next start, with the settings file as the other program left it.
        AppDelegate::Shared().WillTerminate();
        AppDelegate::Shared().Reset();
        SettingsFile next;
        next.Load(settingsPath);
        fake.settingsFile = &next;
        ASSERT_TRUE(client.Init(nullptr, nullptr));
        client.OpenProjectFolder(folder);
        Frames();
        fake.settingsFile = nullptr;
        std::vector<std::string> after;
        for (const auto& entry : std::filesystem::directory_iterator(beside))
            after.push_back(entry.path().filename());
        EXPECT_EQ(after, std::vector<std::string>{"real.plk"}) << "the folder as the next open leaves it";
        EXPECT_TRUE(std::filesystem::is_empty(notes));
        EXPECT_EQ(ReadBytes(row.real), earlier);
        EXPECT_EQ(Bytes(settingsPath), theirs) << "nothing was kept in the settings file";
    }
    std::filesystem::remove_all(shm);
}

// An export holds the stage for frames: its scenes are current until it
// gives the author's back. A quit that comes while its panel is open, as it
// starts or while it runs waits for it and for its alert, then asks about
// the author's scene: "Save" writes the unsaved picture, never the export's
// copy, and the package is written whatever the answer.
TEST_F(DocumentTest, AQuitDuringAnExportWaitsForItThenAsksAboutTheAuthorsScene) {
    enum When { kAtThePanel, kAsItStarts, kWhileItRuns };
    const struct {
        When when;
        int32_t answer;
    } rows[] = {
        {kAtThePanel, 1000},  {kAtThePanel, 1002},  {kAtThePanel, 1001},
        {kAsItStarts, 1000},  {kAsItStarts, 1002},  {kAsItStarts, 1001},
        {kWhileItRuns, 1000}, {kWhileItRuns, 1002}, {kWhileItRuns, 1001},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE("when " + std::to_string(row.when) + ", answer " + std::to_string(row.answer));
        AppDelegate::Shared().Reset();
        AppDelegate::Shared().confirmQuit = [this] { return client.ConfirmQuit(); };
        Project_mark_saved(); // the last row's Cancel left its project unsaved
        const std::string folder = ExportableProject("Row" + std::to_string(n++));
        const std::string scene = folder + "/Intro.pls", package = folder + ".plk";
        const std::string saved = Bytes(scene);
        const size_t objects = AuthorsObjects();
        panels.sheets.clear();
        client.packageExport = nullptr;
        panels.sheetAnswers.push_back(1002); // the export's question: "Don't Save"
        client.ExportCommand(0);
        Frames(1);
        ASSERT_TRUE(panels.IsOpen()) << "the Export panel";
        if (row.when == kAtThePanel) {
            EXPECT_FALSE(Quit());
        }
        panels.panelAnswers.push_back({Panels::kOK, package});
        client.Frame();
        ASSERT_TRUE(Package_is_exporting());
        if (row.when == kAsItStarts) {
            EXPECT_FALSE(Quit());
        }
        if (row.when == kWhileItRuns) {
            Frames(2);
            ASSERT_TRUE(Package_is_exporting()) << "the export takes frames";
            EXPECT_FALSE(Quit());
        }
        const auto end = std::chrono::steady_clock::now() + test::kPatience;
        while (Alert().empty() && !Terminated() && std::chrono::steady_clock::now() < end) {
            ASSERT_EQ(panels.sheets.size(), 1u) << "asked during the export";
            Frames(1);
        }
        ASSERT_FALSE(Terminated()) << "quit before the export ended";
        EXPECT_FALSE(Package_is_exporting());
        EXPECT_EQ(Alert(), "The package was exported to \xE2\x80\x9C" + package + "\xE2\x80\x9D.");
        EXPECT_EQ(panels.sheets.size(), 1u) << "the export's alert comes first";
        EXPECT_EQ(AuthorsObjects(), objects) << "the stage is the author's again";
        panels.sheetAnswers.push_back(row.answer);
        Answer("OK");
        Frames(2);
        ASSERT_EQ(panels.sheets.size(), 2u) << "the quit asked once the alert was answered";
        EXPECT_EQ(panels.sheets[1].message, "Save changes to \xE2\x80\x9CIntro.pls\xE2\x80\x9D before closing?");
        EXPECT_EQ(Terminated(), row.answer != 1001);
        EXPECT_GT(Bytes(package).size(), 0u) << "the package was written";
        if (row.answer == 1000) {
            EXPECT_NE(Bytes(scene).find("extra.png"), std::string::npos) << "Save wrote the author's scene";
        } else {
            EXPECT_EQ(Bytes(scene), saved);
        }
        if (row.answer == 1001) {
            EXPECT_EQ(AuthorsObjects(), objects);
            EXPECT_TRUE(Project_is_dirty());
        }
    }
}

// With nothing unsaved a quit during an export still waits for it: the
// package is finished and its alert answered before the editor ends.
TEST_F(DocumentTest, AQuitWithNothingUnsavedWaitsForTheExport) {
    AppDelegate::Shared().confirmQuit = [this] { return client.ConfirmQuit(); };
    const std::string folder = SavedExportableProject("Demo");
    ASSERT_FALSE(Project_is_dirty());
    const std::string package = dir / "Game.plk";
    client.packageExport = nullptr;
    panels.panelAnswers.push_back({Panels::kOK, package});
    client.ExportCommand(0);
    Frames(1);
    ASSERT_TRUE(Package_is_exporting());
    EXPECT_FALSE(Quit());
    const auto end = std::chrono::steady_clock::now() + test::kPatience;
    while (Alert().empty() && !Terminated() && std::chrono::steady_clock::now() < end) Frames(1);
    ASSERT_FALSE(Terminated()) << "quit before the export ended";
    EXPECT_EQ(Alert(), "The package was exported to \xE2\x80\x9C" + package + "\xE2\x80\x9D.");
    Answer("OK");
    Frames(2);
    EXPECT_TRUE(Terminated());
    EXPECT_TRUE(panels.sheets.empty()) << "nothing to ask about";
    EXPECT_GT(Bytes(package).size(), 0u);
}

// While an export runs the stage holds its scenes: the commands that would
// save them over the author's scene, or switch it away, do nothing and say
// so, whichever way they come (a pane's button, a menu's shortcut).
TEST_F(DocumentTest, CommandsThatWouldActOnTheExportsSceneWaitForIt) {
    const std::string folder = ExportableProject("Demo");
    const std::string scene = folder + "/Intro.pls", project = folder + "/Demo.plp";
    const std::string saved = Bytes(scene), savedProject = Bytes(project);
    const size_t objects = AuthorsObjects();
    client.packageExport = nullptr;
    panels.sheetAnswers.push_back(1002);
    panels.panelAnswers.push_back({Panels::kOK, dir / "Game.plk"});
    client.ExportCommand(0);
    Frames(2);
    ASSERT_TRUE(Package_is_exporting());
    const size_t asked = panels.panels.size() + panels.sheets.size();
    const struct {
        const char* name;
        std::function<void()> command;
        bool told; // the menu runs nothing behind the export's progress
    } commands[] = {
        {"Save", [this] { client.SaveSceneCommand(); }, true},
        {"Save As", [this] { client.SaveSceneAsCommand(); }, true},
        {"the project's save", [] { EditorUI::Get().SaveProject(); }, true},
        {"Open Scene of a file", [this, scene] { client.OpenSceneCommand(scene.c_str()); }, true},
        {"Open Scene", [this] { client.OpenSceneCommand(nullptr); }, true},
        {"New Scene", [this] { client.NewSceneCommand(); }, true},
        {"Open Project", [this] { client.OpenProjectCommand(); }, true},
        {"New Project", [this] { client.NewProjectCommand(); }, true},
        {"Capture", [this] { client.CaptureSnapshotCommand(); }, true},
        {"Export", [this] { client.ExportCommand(0); }, true},
        {"Ctrl+S", [] { MainMenu_Linux::Shared().HandleShortcut(SDL_SCANCODE_S, false); }, false},
        {"Ctrl+N", [] { MainMenu_Linux::Shared().HandleShortcut(SDL_SCANCODE_N, false); }, false},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.name);
        EditorUI::Get().GetModalDialog()->open = false;
        command.command();
        ASSERT_TRUE(Package_is_exporting()) << "the export is still running";
        EXPECT_EQ(Alert(), command.told ? "A package is being exported." : "");
    }
    EditorUI::Get().GetModalDialog()->open = false;
    EXPECT_EQ(panels.panels.size() + panels.sheets.size(), asked) << "nothing asked";
    EXPECT_EQ(Bytes(scene), saved);
    EXPECT_EQ(Bytes(project), savedProject);
    const auto end = std::chrono::steady_clock::now() + test::kPatience;
    while (Package_is_exporting() && std::chrono::steady_clock::now() < end) Frames(1);
    EXPECT_EQ(client.GetSceneFile(), scene);
    EXPECT_EQ(AuthorsObjects(), objects) << "the author's scene, unsaved picture and all";
    EXPECT_TRUE(Project_is_dirty());
    EXPECT_EQ(Bytes(scene), saved);
}

// The export reads the scenes from their files. Another program's version of
// the open scene, read so, does not become the editor's own: the next save
// still asks before writing over it, whether the other program wrote before
// the export or while it ran.
TEST_F(DocumentTest, AnExportDoesNotTakeAnotherProgramsVersionOfTheSceneForTheEditors) {
    for (const bool duringExport : {false, true}) {
        SCOPED_TRACE(duringExport ? "written while the export ran" : "written before the export");
        Project_mark_saved();
        const std::string folder = ExportableProject(duringExport ? "During" : "Before");
        const std::string scene = folder + "/Intro.pls";
        const std::string other = Bytes(scene) + std::string(16, '\0');
        auto writeOther = [&] { ASSERT_TRUE(WriteBytes(scene, other.data(), other.size())); };
        if (!duringExport) {
            writeOther();
            WatchBatch();
            ASSERT_NE(Alert().find("Intro.pls"), std::string::npos) << "told at once: " << Alert();
            Answer("OK");
        }
        client.packageExport = nullptr;
        panels.sheetAnswers.push_back(1002);
        panels.panelAnswers.push_back({Panels::kOK, folder + ".plk"});
        client.ExportCommand(0);
        Frames(2); // the question, then the panel: the export starts, and reads its scenes from the next frame
        ASSERT_TRUE(Package_is_exporting());
        if (duringExport) writeOther();
        const auto end = std::chrono::steady_clock::now() + test::kPatience;
        while (Alert().rfind("The package was exported", 0) != 0 && std::chrono::steady_clock::now() < end) {
            fake.now += FolderWatch::kLatency;
            Frames(1);
        }
        Answer("OK");
        WatchBatch();
        if (duringExport) {
            EXPECT_NE(Alert().find("Intro.pls"), std::string::npos) << "told once the export ended: " << Alert();
            Answer("OK");
        }
        const size_t asked = panels.panels.size();
        client.SaveSceneCommand();
        Frames(1);
        EXPECT_EQ(Alert(), "The scene \xE2\x80\x9CIntro.pls\xE2\x80\x9D was changed by another program.");
        EXPECT_EQ(Bytes(scene), other) << "nothing written before the answer";
        EXPECT_EQ(panels.panels.size(), asked);
        Answer("Cancel");
        EXPECT_EQ(Bytes(scene), other);
    }
}


// The end of an export with entries missing: the count and the first few
// keys. Through a link, the file it leads to is named, as the one written.
// A text left out as it has no file is named, with why, and a path that
// refused the package at its end gives its reason.
TEST_F(DocumentTest, AnExportWithMissingEntriesSaysHowManyAndWhich) {
    const std::string q1 = "\xE2\x80\x9C", q2 = "\xE2\x80\x9D";
    const std::string throughLink = q1 + "/real/Game.plk" + q2 + " (through the link " + q1 + "/p/Game.plk" + q2 + ")";
    const struct {
        bool usable;
        std::vector<std::string> missing;
        int writeError;
        bool kept;
        std::string message, detail;
        std::string linkTarget;
        std::vector<std::string> withoutFile = {};
        std::string refusal = {};
    } rows[] = {
        {true, {}, 0, false, "The package was exported to " + throughLink + ".", "", "/real/Game.plk"},
        {false, {"b.png", "project.plp"}, ENOSPC, true,
         "The export to " + throughLink + " failed: its disk is full (No space left on device).",
         "The package already there is kept as it was.", "/real/Game.plk"},
        {true, {"Text Database.txt"}, 0, false,
         "The package was exported to " + q1 + "/p/Game.plk" + q2 + " with 1 entry missing.",
         "Missing: " + q1 + "Text Database.txt" + q2 + ".", ""},
        {true, {"a.png", "b.wav", "c.png", "d.png", "e.png"}, 0, false,
         "The package was exported to " + q1 + "/p/Game.plk" + q2 + " with 5 entries missing.",
         "Missing: " + q1 + "a.png" + q2 + ", " + q1 + "b.wav" + q2 + ", " + q1 + "c.png" + q2 + " and 2 more.", ""},
        {false, {"project.plp"}, 0, false,
         "The export to " + q1 + "/p/Game.plk" + q2 +
             " failed: 1 entry missing, without which the package cannot be played.",
         "Missing: " + q1 + "project.plp" + q2 + ". The log says why each could not be written. Nothing was written "
         "there.", ""},
        // The entries after a refused write are all missing: the system's reason says why.
        {false, {"b.png", "project.plp"}, ENOSPC, true,
         "The export to " + q1 + "/p/Game.plk" + q2 + " failed: its disk is full (No space left on device).",
         "The package already there is kept as it was. Export again once the package can be written there.", ""},
        // The path refused the whole package as it was to be put there: why, as a save says it.
        {false, {}, EPERM, true,
         "The export to " + q1 + "/p/Game.plk" + q2 + " failed: its folder lets only the file's owner, root, replace "
         "it.",
         "The package already there is kept as it was. Export again once the package can be written there.", "", {},
         "its folder lets only the file's owner, root, replace it"},
        // Texts the game as saved has no file for are named, with why.
        {true, {}, 0, false, "The package was exported to " + q1 + "/p/Game.plk" + q2 + " without " + q1 +
             "Text Database.txt" + q2 + ".",
         q1 + "Text Database.txt" + q2 + " has no file, so the game as saved has none: it is not in the package. "
         "A text goes in as its file holds it.", "", {"Text Database.txt"}},
        {true, {}, 0, false, "The package was exported to " + q1 + "/p/Game.plk" + q2 + " without 2 texts.",
         q1 + "Text Database.txt" + q2 + ", " + q1 + "Spanish.txt" + q2 +
             " have no file, so the game as saved has none of them: they are not in the package. A text goes in as "
             "its file holds it.", "", {"Text Database.txt", "Spanish.txt"}},
        {true, {"a.png"}, 0, false,
         "The package was exported to " + q1 + "/p/Game.plk" + q2 + " with 1 entry missing.",
         "Missing: " + q1 + "a.png" + q2 + ". The log says why each could not be written; the game will lack them. " +
             q1 + "Text Database.txt" + q2 + " has no file, so the game as saved has none: it is not in the package. "
             "A text goes in as its file holds it.", "", {"Text Database.txt"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        client.ReportExport(ExportOutcome{"/p/Game.plk", row.usable, row.missing, row.writeError, row.kept,
                                          row.linkTarget, row.withoutFile, row.refusal, {}});
        EXPECT_EQ(Alert(), row.message);
        EXPECT_EQ(EditorUI::Get().GetModalDialog()->GetDetail().rfind(row.detail, 0), 0u)
            << EditorUI::Get().GetModalDialog()->GetDetail();
        if (!row.withoutFile.empty()) {
            EXPECT_EQ(EditorUI::Get().GetModalDialog()->GetDetail(), row.detail);
        }
        Answer("OK");
    }
}

// A text database that cannot be written fails the save: the alert names it
// and the document stays unsaved.
TEST_F(DocumentTest, ASaveWhoseTextDatabaseFailsStaysUnsaved) {
    const std::string folder = NewProject();
    panels.panelAnswers.push_back({Panels::kOK, folder + "/Intro.pls"});
    client.SaveSceneCommand();
    Frames();
    ASSERT_EQ(Alert(), "");
    GetCurrentAppRoot()->textDatabaseManager->GetCurrent()->SetText("greeting", "Hello");
    std::filesystem::remove(folder + "/Text Database.txt");
    std::filesystem::create_directories(folder + "/Text Database.txt"); // nothing can be renamed over it
    MarkProjectDirty();
    client.SaveSceneCommand();
    Frames();
    EXPECT_NE(Alert().find("Text Database.txt"), std::string::npos) << Alert();
    EXPECT_TRUE(Project_is_dirty());
    EXPECT_EQ(client.GetSceneFile(), folder + "/Intro.pls");
}

// While a game plays the commands would act on the play root: Open Project
// and Open Scene do nothing, and Quit first ends play and then asks.
TEST_F(DocumentTest, WhilePlayingTheDocumentIsLeftAlone) {
    const std::string folder = NewProject();
    panels.panelAnswers.push_back({Panels::kOK, folder + "/Intro.pls"});
    client.SaveSceneCommand();
    Frames();
    const std::string project = Bytes(folder + "/Demo.plp");
    const std::string scene = Bytes(folder + "/Intro.pls");
    std::filesystem::create_directories(dir / "Other");
    GetEditorAppRoot(false); // another project to open
    MarkProjectDirty();      // unsaved edits
    Player_start((dir / "data/plotloom/play.pls").c_str());
    ASSERT_TRUE(Player_is_running());
    const size_t asked = panels.panels.size();

    client.OpenProjectCommand();
    client.OpenProjectFolder(folder);
    EXPECT_TRUE(client.OpenSceneCommand((folder + "/Intro.pls").c_str()));
    EXPECT_TRUE(client.OpenSceneCommand(nullptr));
    client.NewProjectCommand();
    Frames();
    EXPECT_EQ(panels.panels.size(), asked);
    EXPECT_TRUE(panels.sheets.empty());
    EXPECT_EQ(Bytes(folder + "/Demo.plp"), project);
    EXPECT_EQ(Bytes(folder + "/Intro.pls"), scene);
    EXPECT_TRUE(Player_is_running());

    EXPECT_FALSE(Quit());
    EXPECT_FALSE(Player_is_running()) << "play ends before the question";
    ASSERT_EQ(panels.sheets.size(), 1u);
    panels.sheetAnswers.push_back(1000);
    Frames();
    EXPECT_TRUE(Terminated());
    EXPECT_FALSE(Project_is_dirty());
    EXPECT_TRUE(Load_scene((folder + "/Intro.pls").c_str())) << "the editor's scene was saved";
}

// Ctrl+S and Ctrl+Shift+S while a game plays save nothing, and say so:
// the menu items stay greyed, the files as they were, the changes unsaved.
// After Stop the same keys save.
TEST_F(DocumentTest, ASaveAskedForDuringPlayIsRefusedWithWords) {
    const std::string folder = NewProject();
    panels.panelAnswers.push_back({Panels::kOK, folder + "/Intro.pls"});
    client.SaveSceneCommand();
    Frames();
    const std::string project = Bytes(client.GetProjectFile());
    const std::string scene = Bytes(folder + "/Intro.pls");
    EditorUI::Get().MenuCreateEmptyGameObject();
    ASSERT_TRUE(Project_is_dirty());
    Player_start((dir / "data/plotloom/play.pls").c_str());
    ASSERT_TRUE(Player_is_running());
    MainMenu_Linux& menu = MainMenu_Linux::Shared();
    const size_t asked = panels.panels.size();
    for (const bool shift : {false, true}) {
        SCOPED_TRACE(shift ? "Ctrl+Shift+S" : "Ctrl+S");
        EXPECT_FALSE(menu.IsEnabled(*menu.Find("File", shift ? "Save Scene As..." : "Save Scene")));
        EXPECT_TRUE(menu.HandleShortcut(SDL_SCANCODE_S, shift));
        Frames();
        EXPECT_EQ(Alert(), "The scene cannot be saved while the game plays.");
        EXPECT_NE(EditorUI::Get().GetModalDialog()->GetDetail().find("Stop the game (Run > Stop), then save."),
                  std::string::npos);
        Answer("OK");
        EXPECT_EQ(panels.panels.size(), asked) << "no save panel";
        EXPECT_EQ(Bytes(client.GetProjectFile()), project);
        EXPECT_EQ(Bytes(folder + "/Intro.pls"), scene);
        EXPECT_TRUE(Project_is_dirty());
        EXPECT_TRUE(Player_is_running());
    }
    Player_dispose();
    EXPECT_TRUE(menu.HandleShortcut(SDL_SCANCODE_S, false));
    Frames();
    EXPECT_EQ(Alert(), "");
    EXPECT_FALSE(Project_is_dirty());
    EXPECT_NE(Bytes(folder + "/Intro.pls"), scene) << "saved once the game stopped";
}

TEST_F(DocumentTest, TheWatchRescansAndReloadsEachChangedFileOnce) {
    const std::string folder = NewProject();
    WriteBytes(folder + "/a.txt", "1", 1);
    WriteBytes(folder + "/a.txt", "2", 1);
    std::filesystem::create_directories(folder + "/Art");
    WriteBytes(folder + "/Art/b.txt", "b", 1);
    client.Frame();
    EXPECT_EQ(EditorUI::Get().projectTree->children.size(), 1u) << "not before the batch is due";
    fake.now += FolderWatch::kLatency;
    EditorUI::Get().projectRefreshRequested = false;
    client.Frame();
    EXPECT_EQ(EditorUI::Get().projectTree->children.size(), 3u);
    std::vector<std::string> refreshed;
    for (const std::string& line : Logged())
        if (line.find("Refresh asset: ") != std::string::npos) refreshed.push_back(line.substr(line.find("Refresh")));
    EXPECT_EQ(refreshed,
              (std::vector<std::string>{"Refresh asset: " + folder + "/a.txt", "Refresh asset: " + folder + "/Art/b.txt"}));

    // Another project: the old folder's events are not delivered.
    const std::string other = NewProject("Other");
    Logged().clear();
    WriteBytes(folder + "/c.txt", "c", 1);
    client.Frame();
    fake.now += 10.0;
    client.Frame();
    for (const std::string& line : Logged()) EXPECT_EQ(line.find("Refresh asset: "), std::string::npos) << line;
    EXPECT_EQ(EditorUI::Get().projectTree->children.size(), 1u);
    EXPECT_EQ(client.GetFolderWatch().GetFolder(), other);
}

// The resting editor waits with no time limit, yet a file copied into the
// project folder is listed within the watch's delay: the watch wakes it, and
// no input comes at all. Real time passes in the desktop's waits; a busy
// machine may add to the delay, but never as much as a rest nothing woke.
TEST_F(DocumentTest, TheRestingEditorListsAFileCopiedInWithoutInput) {
    const std::string folder = NewProject();
    for (int i = 0; i < 50 && client.NeedsFrame(); ++i) client.Step();
    ASSERT_FALSE(client.NeedsFrame()) << "at rest";
    fake.realWaits = true;
    auto listed = [] {
        for (const auto& child : EditorUI::Get().projectTree->children)
            if (child->name == "copied.txt") return true;
        return false;
    };
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto copyAfter = std::chrono::milliseconds(800);
    std::thread copier([&] {
        std::this_thread::sleep_for(copyAfter);
        WriteBytes(folder + "/copied.txt.part", "x", 1);
        std::filesystem::rename(folder + "/copied.txt.part", folder + "/copied.txt");
    });
    ASSERT_TRUE(client.Step());
    const auto firstRest = Clock::now() - start;
    while (!listed() && Clock::now() - start < test::kPatience) ASSERT_TRUE(client.Step());
    const auto took = Clock::now() - start;
    copier.join();
    EXPECT_GE(firstRest, copyAfter) << "the rest lasted until the change woke it";
    ASSERT_TRUE(listed());
    EXPECT_LT(took, std::chrono::duration<double>(PlatformLayer_Fake::kLongestRealWait / 2));
    fake.realWaits = false;
}

// The system's end (a SIGTERM or SIGINT, a quit from SDL) ends the editor
// in the next frame whatever is on the screen: an alert, the question to
// save, a file panel. It asks nothing and writes nothing: unsaved changes
// are left unsaved, and said so in the log.
enum class OnScreen { kNothing, kAlert, kSaveQuestion, kFilePanel };
struct EndCase {
    const char* name;
    OnScreen shown;
    bool unsaved;
};

class SystemsEndTest : public DocumentTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SystemsEndTest, EndsInTheNextFrameAskingAndWritingNothing) {
    const EndCase& c = GetParam();
    const std::string folder = NewProject();
    panels.panelAnswers.push_back({Panels::kOK, folder + "/Intro.pls"});
    client.SaveSceneCommand();
    Frames();
    ASSERT_EQ(client.GetSceneFile(), folder + "/Intro.pls");
    const std::string scene = Bytes(folder + "/Intro.pls"), project = Bytes(folder + "/Demo.plp");
    if (c.unsaved) {
        Handle<Scene> current = GetCurrentAppRoot()->sceneManager->GetCurrentScene();
        current->AddObject(NewObject<GameObject>(current->GetPool()));
        MarkProjectDirty();
    }
    switch (c.shown) {
    case OnScreen::kNothing: break;
    case OnScreen::kAlert: EditorUI::Get().ShowModal("Something to read.", "OK", nullptr); break;
    case OnScreen::kSaveQuestion: fake.Push({PlatformEvent::kClose, 0, 0}); break;
    case OnScreen::kFilePanel:
        if (c.unsaved) panels.sheetAnswers.push_back(1002); // "Don't Save": the panel follows
        client.OpenProjectCommand();
        break;
    }
    Frames();
    if (c.shown == OnScreen::kAlert) {
        ASSERT_NE(Alert(), "");
    }
    if (c.shown == OnScreen::kSaveQuestion || c.shown == OnScreen::kFilePanel) {
        ASSERT_TRUE(panels.IsOpen());
    }
    const size_t asked = panels.sheets.size() + panels.panels.size();
    testing::internal::CaptureStderr();
    fake.Push({PlatformEvent::kQuit, 0, 0});
    client.Frame();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Terminated()) << "ended in the frame the quit came";
    EXPECT_EQ(panels.sheets.size() + panels.panels.size(), asked) << "nothing more asked";
    EXPECT_EQ(said.find("the unsaved changes to \u201cIntro.pls\u201d were not saved") != std::string::npos, c.unsaved)
        << said;
    AppDelegate::Shared().WillTerminate();
    EXPECT_EQ(Bytes(folder + "/Intro.pls"), scene) << "nothing written on the way out";
    EXPECT_EQ(Bytes(folder + "/Demo.plp"), project);
}

INSTANTIATE_TEST_SUITE_P(
    OnScreen, SystemsEndTest,
    ::testing::Values(EndCase{"Nothing", OnScreen::kNothing, false}, EndCase{"NothingUnsaved", OnScreen::kNothing, true},
                      EndCase{"Alert", OnScreen::kAlert, false}, EndCase{"AlertUnsaved", OnScreen::kAlert, true},
                      EndCase{"SaveQuestion", OnScreen::kSaveQuestion, true},
                      EndCase{"FilePanel", OnScreen::kFilePanel, false},
                      EndCase{"FilePanelUnsaved", OnScreen::kFilePanel, true}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// The system's end cannot wait for an export: the export ends unfinished,
// the earlier package at its path stays as it was, with no temporary beside
// it, and standard error says so; the author's scene is neither asked about
// nor written.
TEST_F(DocumentTest, TheSystemsEndDuringAnExportKeepsTheEarlierPackage) {
    const std::string folder = ExportableProject("Demo");
    const std::string scene = Bytes(folder + "/Intro.pls");
    const std::string package = dir / "Game.plk";
    const std::string earlier(3000, 'E');
    ASSERT_TRUE(WriteBytes(package, earlier.data(), earlier.size()));
    client.packageExport = nullptr;
    panels.sheetAnswers.push_back(1002);
    panels.panelAnswers.push_back({Panels::kOK, package});
    client.ExportCommand(0);
    Frames(3);
    ASSERT_TRUE(Package_is_exporting());
    EXPECT_EQ(Bytes(package), earlier);
    testing::internal::CaptureStderr();
    fake.Push({PlatformEvent::kQuit, 0, 0});
    client.Frame();
    EXPECT_TRUE(Terminated());
    AppDelegate::Shared().WillTerminate();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Bytes(package), earlier);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary left: " << entry.path();
    EXPECT_TRUE(std::any_of(Logged().begin(), Logged().end(), [&package](const std::string& line) {
        return line.find("Export of " + package +
                         " cancelled before it was finished: the package already there is kept as it was") !=
               std::string::npos;
    })) << "the engine's log, standard error in the editor";
    EXPECT_NE(said.find("were not saved"), std::string::npos) << said;
    EXPECT_EQ(panels.sheets.size(), 1u) << "only the export's question";
    EXPECT_EQ(Bytes(folder + "/Intro.pls"), scene);
}

// Another program makes a named pipe called like a text database in the
// open project: the watch's look at it does not wait on it, and a save
// afterwards writes the scene and leaves the pipe as it is.
TEST_F(DocumentTest, APipeNamedLikeADatabaseAppearingInTheProjectDoesNotHoldTheEditor) {
    const std::string folder = NewProject();
    panels.panelAnswers.push_back({Panels::kOK, folder + "/Intro.pls"});
    client.SaveSceneCommand();
    Frames();
    ASSERT_EQ(client.GetSceneFile(), folder + "/Intro.pls");
    const std::string saved = Bytes(folder + "/Intro.pls");
    const std::string pipe = folder + "/Text Database (Pipe).txt";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    Logged().clear();
    const bool ended = test::EndsWithin({pipe}, [&] {
        WatchBatch();
        Frames(4);
        // An edit, then the save that Ctrl+S gives.
        Handle<Scene> scene = GetCurrentAppRoot()->sceneManager->GetCurrentScene();
        Handle<GameObject> hero = NewObject<GameObject>(scene->GetPool());
        hero->SetName("Hero");
        scene->AddObject(hero);
        MarkProjectDirty();
        client.SaveSceneCommand();
        Frames();
    });
    ASSERT_TRUE(ended) << "the editor waited on the pipe";
    bool refreshed = false;
    size_t refusals = 0;
    for (const std::string& line : Logged()) {
        refreshed |= line.find("Refresh asset: " + pipe) != std::string::npos;
        if (line.find(pipe) != std::string::npos && line.find("not a regular file") != std::string::npos) ++refusals;
    }
    EXPECT_TRUE(refreshed) << "the watch saw the pipe";
    EXPECT_EQ(refusals, 1u);
    EXPECT_FALSE(Project_is_dirty());
    EXPECT_NE(Bytes(folder + "/Intro.pls"), saved) << "the save wrote the scene";
    struct stat st {};
    ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe is left as it is";
}

TEST_F(DocumentTest, ASavedSnippetSeenByTheWatchReloadsWithoutDoubling) {
    const std::string folder = NewProject();
    Handle<Scene> scene = GetCurrentAppRoot()->sceneManager->GetCurrentScene();
    ASSERT_TRUE(scene.IsValid());
    Handle<GameObject> hero = NewObject<GameObject>(scene->GetPool());
    hero->SetName("Hero");
    scene->AddObject(hero);
    Handle<GameObject> arm = NewObject<GameObject>(scene->GetPool());
    arm->SetName("Arm");
    arm->SetParent(hero, -1);
    scene->AddObject(arm);
    const auto names = [] {
        std::vector<std::string> out;
        for (const Handle<GameObject>& object : GetCurrentAppRoot()->sceneManager->GetCurrentScene()->GetObjects())
            if (object.IsValid() && object->saved) out.push_back(object->GetName()->Str());
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> before = names();
    ASSERT_EQ(before, (std::vector<std::string>{"Arm", "Hero"}));

    ASSERT_TRUE(Object_save_to_snippet(uint64_t(hero.GetId()), ""));
    ASSERT_TRUE(std::filesystem::exists(folder + "/Hero.snip"));
    Logged().clear();
    client.Frame();
    fake.now += FolderWatch::kLatency;
    client.Frame();
    bool refreshed = false;
    for (const std::string& line : Logged()) refreshed |= line.find("Refresh asset: " + folder + "/Hero.snip") != std::string::npos;
    EXPECT_TRUE(refreshed) << "the watch saw the new file";
    EXPECT_EQ(names(), before) << "nothing doubles";
    for (const Handle<GameObject>& object : GetCurrentAppRoot()->sceneManager->GetCurrentScene()->GetObjects())
        if (object.IsValid() && object->saved) {
            SCOPED_TRACE(object->GetName()->Str());
            EXPECT_STREQ(Object_get_snippet_name(uint64_t(object.GetId())), "Hero.snip") << "still linked";
        }
    // The editor's own write is not read back: the objects are the ones
    // saved, so what names them (a Tools row, a dragged id) still does, and
    // a second save of the hero writes again.
    const Handle<Scene> now = GetCurrentAppRoot()->sceneManager->GetCurrentScene();
    EXPECT_EQ(now->GetObjects().count(hero), 1u) << "not rebuilt under new ids";
    EXPECT_EQ(now->GetObjects().count(arm), 1u);
    std::string why;
    EXPECT_TRUE(Object_save_to_snippet(uint64_t(hero.GetId()), "", nullptr, &why)) << why;
}

} // namespace
} // namespace PL

namespace PL {
namespace {

// A blank capture of that size for the stand-in render systems below.
ScreenshotRequest BlankCapture(uint16_t width, uint16_t height, ScreenshotCallback callback, int64_t userData) {
    ScreenshotRequest r;
    r.info.width = width;
    r.info.height = height;
    r.pixels = new uint8_t[size_t{width} * height * 4]();
    r.callback = callback;
    r.userData = userData;
    return r;
}

// The menu's captures through a stand-in render system that completes each
// request at once, or holds them and completes them together in reverse
// order as the real one does within a frame.
TEST_F(DocumentTest, EachSnapshotCaptureLandsOnItsOwnSnapshot) {
    NewProject();
    ASSERT_TRUE(GetCurrentAppRoot()->sceneManager->GetCurrentScene().IsValid());
    std::vector<ScreenshotRequest> held;
    bool atOnce = true;
    uint16_t width = 0, height = 0;
    client.captureScreenshot = [&](ScreenshotCallback callback, int64_t userData) {
        ScreenshotRequest r = BlankCapture(width, height, callback, userData);
        if (!atOnce) {
            held.push_back(r);
            return;
        }
        r.callback(r);
        delete[] r.pixels;
    };
    auto thumbnailHeight = [](int32_t index) {
        int32_t w = -1, h = -1;
        uint8_t* pixels = nullptr;
        Snapshot_get_thumbnail(index, &pixels, &w, &h);
        return w == 150 ? h : -1;
    };

    width = 300, height = 200;
    EditorUI::Get().MenuCaptureSnapshot();
    ASSERT_EQ(Snapshot_get_count(), 1);
    EXPECT_EQ(thumbnailHeight(0), 100);
    width = 300, height = 100;
    EditorUI::Get().MenuUpdateSnapshot(0);
    EXPECT_EQ(Snapshot_get_count(), 1) << "an update that completes at once is no new snapshot";
    EXPECT_EQ(thumbnailHeight(0), 50);
    EXPECT_STREQ(Edit_get_undo_name(), "Update Snapshot");

    atOnce = false;
    width = 600, height = 100;
    EditorUI::Get().MenuUpdateSnapshot(0);
    width = 300, height = 300;
    EditorUI::Get().MenuCaptureSnapshot();
    ASSERT_EQ(held.size(), 2u);
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        it->callback(*it);
        delete[] it->pixels;
    }
    ASSERT_EQ(Snapshot_get_count(), 2);
    EXPECT_EQ(thumbnailHeight(0), 25) << "the update";
    EXPECT_EQ(thumbnailHeight(1), 150) << "the new snapshot";
    client.captureScreenshot = nullptr;
}

// A snapshot asked for while a game plays would be recorded in the game's
// scene and gone at Stop: the Snapshots pane's "+", Update and Delete, and
// the menu's, are refused with an alert, nothing asked of the renderer. One
// asked for before Play and read back after it started is refused too. The
// editor's snapshots are as they were after Stop, where recording works.
TEST_F(DocumentTest, ASnapshotAskedForDuringPlayIsRefusedWithWords) {
    const std::string folder = NewProject();
    int asked = 0;
    std::vector<ScreenshotRequest> held;
    client.captureScreenshot = [&](ScreenshotCallback callback, int64_t userData) {
        ++asked;
        held.push_back(BlankCapture(300, 200, callback, userData));
    };
    auto deliver = [&] {
        for (ScreenshotRequest& r : held) {
            r.callback(r);
            delete[] r.pixels;
        }
        held.clear();
    };
    EditorUI::Get().MenuCaptureSnapshot();
    deliver();
    ASSERT_EQ(Snapshot_get_count(), 1);
    panels.panelAnswers.push_back({Panels::kOK, folder + "/Intro.pls"});
    client.SaveSceneCommand();
    Frames();
    ASSERT_FALSE(Project_is_dirty());
    auto* pane = static_cast<SnapshotsPane*>(EditorUI::Get().GetPane(EditorUI::kSnapshotsPane));
    ASSERT_NE(pane, nullptr);
    pane->SetSelected(0);
    MainMenu_Linux& menu = MainMenu_Linux::Shared();

    // Asked for before Play, read back after it started.
    EditorUI::Get().MenuCaptureSnapshot();
    ASSERT_EQ(held.size(), 1u);
    Player_start((dir / "data/plotloom/play.pls").c_str());
    ASSERT_TRUE(Player_is_running());
    const int32_t playing = Snapshot_get_count();
    ASSERT_EQ(playing, 1) << "the game's copy of the scene";
    deliver();
    EXPECT_EQ(Snapshot_get_count(), playing);
    EXPECT_EQ(Alert(), "The snapshot was not taken, as the game started before the stage was captured.");
    Answer("OK");

    const struct {
        const char* name;
        std::function<void()> ask;
        const char* alert;
    } asks[] = {
        {"+", [] { EditorUI::Get().MenuCaptureSnapshot(); }, "The snapshot cannot be taken while the game plays."},
        {"Update", [&] { MainMenu_Linux::updateSnapshot(menu); }, "The snapshot cannot be taken while the game plays."},
        {"Delete", [&] { MainMenu_Linux::deleteSnapshot(menu); }, "The snapshot cannot be deleted while the game plays."},
    };
    for (const auto& ask : asks) {
        SCOPED_TRACE(ask.name);
        ask.ask();
        Frames();
        EXPECT_EQ(Alert(), ask.alert);
        EXPECT_NE(EditorUI::Get().GetModalDialog()->GetDetail().find("Stop the game (Run > Stop)"), std::string::npos)
            << EditorUI::Get().GetModalDialog()->GetDetail();
        Answer("OK");
        EXPECT_TRUE(held.empty()) << "nothing asked of the renderer";
        EXPECT_EQ(Snapshot_get_count(), playing);
    }
    EXPECT_EQ(asked, 2);

    Player_dispose();
    EXPECT_EQ(Snapshot_get_count(), 1) << "the editor's snapshots as they were";
    EXPECT_FALSE(Project_is_dirty());
    EditorUI::Get().MenuCaptureSnapshot();
    deliver();
    EXPECT_EQ(Snapshot_get_count(), 2) << "recorded after Stop";
    EXPECT_EQ(Alert(), "");
    client.captureScreenshot = nullptr;
}

// A capture the GPU cannot hold (the largest designs Project Settings takes,
// with a GPU of 8192 pixels a side) is refused with an alert that says why,
// before anything is asked of the renderer: the snapshots, the scene and its
// unsaved edits stay as they were, and the editor goes on, a capture at a
// size it holds included. The menu's Update alike.
TEST_F(DocumentTest, ASnapshotTheGpuCannotHoldIsRefusedWithAnAlert) {
    NewProject();
    int asked = 0;
    client.captureScreenshot = [&](ScreenshotCallback callback, int64_t userData) {
        ++asked;
        int32_t width = 0, height = 0;
        Engine_getResolution(&width, &height);
        ScreenshotRequest r = BlankCapture(uint16_t(width), uint16_t(height), callback, userData);
        r.callback(r);
        delete[] r.pixels;
    };
    Project_set_resolution(300, 200);
    EditorUI::Get().MenuCaptureSnapshot();
    ASSERT_EQ(Snapshot_get_count(), 1);
    Scene_add_empty_game_object();
    Frames(); // the object joins the scene at its update
    Handle<Scene> scene = GetCurrentAppRoot()->sceneManager->GetCurrentScene();
    const size_t objects = scene->GetObjects().size();
    const std::string undo = Edit_get_undo_name();
    const uint32_t gpuSide = gpu::getCaps()->maxTextureSize;
    gpu::test::setMaxTextureSize(8192);
    const struct {
        int32_t width, height;
        std::function<void()> command;
    } cases[] = {
        {16384, 8192, [] { EditorUI::Get().MenuCaptureSnapshot(); }},
        {16384, 16384, [] { EditorUI::Get().MenuUpdateSnapshot(0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        Project_set_resolution(c.width, c.height);
        c.command();
        EXPECT_EQ(asked, 1) << "nothing was asked of the renderer";
        EXPECT_EQ(RenderSystem_Linux::Get().GetPendingScreenshots(), 0u);
        EXPECT_EQ(Alert(), "The snapshot was not taken.");
        const std::string detail = EditorUI::Get().GetModalDialog()->GetDetail();
        EXPECT_NE(detail.find("at most 8192 pixels a side"), std::string::npos) << detail;
        EXPECT_NE(detail.find("Project Settings"), std::string::npos) << detail;
        Answer("OK");
        EXPECT_EQ(Alert(), "");
        EXPECT_EQ(Snapshot_get_count(), 1);
        EXPECT_EQ(scene->GetObjects().size(), objects);
        EXPECT_EQ(Edit_get_undo_name(), undo);
    }
    gpu::test::setMaxTextureSize(gpuSide);
    EXPECT_TRUE(Project_is_dirty()) << "the unsaved edit is still to be saved";
    Project_set_resolution(400, 100);
    EditorUI::Get().MenuCaptureSnapshot();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Snapshot_get_count(), 2);
    EXPECT_EQ(Alert(), "");
    client.captureScreenshot = nullptr;
}

// A tall design's thumbnail keeps its shape, fits what the GPU takes on both
// sides and holds no more pixels than a scene file reads back: 150 pixels
// wide, 100 x 16384 gave 150 x 24576, which no texture holds, and the pane
// showed a grey box. Under the GPU's own limit and a smaller one; saved and
// read again, it is the same picture.
TEST_F(DocumentTest, ATallDesignsThumbnailFitsWhatTheGpuTakes) {
    const std::string folder = NewProject();
    client.captureScreenshot = [](ScreenshotCallback callback, int64_t userData) {
        ScreenshotRequest r = BlankCapture(100, 16384, callback, userData);
        r.callback(r);
        delete[] r.pixels;
    };
    auto* pane = static_cast<SnapshotsPane*>(EditorUI::Get().GetPane(EditorUI::kSnapshotsPane));
    ASSERT_NE(pane, nullptr);
    const uint32_t gpuSide = gpu::getCaps()->maxTextureSize;
    const struct {
        uint32_t gpuSide;
        int32_t width, height;
    } cases[] = {{16384, 79, 13107}, {4096, 25, 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "GPU side " << c.gpuSide);
        if (c.gpuSide > gpuSide) continue; // this driver takes less
        gpu::test::setMaxTextureSize(c.gpuSide);
        EditorUI::Get().MenuCaptureSnapshot();
        const int32_t index = Snapshot_get_count() - 1;
        uint8_t* pixels = nullptr;
        int32_t w = 0, h = 0;
        Snapshot_get_thumbnail(index, &pixels, &w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        pane->RebuildList();
        ASSERT_EQ(pane->Rows().size(), size_t(index + 1));
        const SnapshotsPane::Row& row = pane->Rows()[size_t(index)];
        EXPECT_TRUE(gpu::isValid(row.texture)) << "its picture, not the grey box";
        EXPECT_EQ(row.width, c.width);
        EXPECT_EQ(row.height, c.height);
    }
    gpu::test::setMaxTextureSize(gpuSide);
    client.captureScreenshot = nullptr;
    const int32_t count = Snapshot_get_count();
    panels.panelAnswers.push_back({Panels::kOK, folder + "/Tall.pls"});
    client.SaveSceneCommand();
    Frames();
    ASSERT_TRUE(client.OpenSceneCommand((folder + "/Tall.pls").c_str()));
    Frames();
    ASSERT_EQ(Snapshot_get_count(), count);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* pixels = nullptr;
        int32_t w = 0, h = 0;
        Snapshot_get_thumbnail(i, &pixels, &w, &h);
        EXPECT_NE(pixels, nullptr) << "snapshot " << i << " read back";
        EXPECT_EQ(w, cases[i].width) << "snapshot " << i;
        EXPECT_EQ(h, cases[i].height) << "snapshot " << i;
    }
}

// A capture's read-back lands after the frame that asked for it, when the
// editor may already rest: the Snapshots pane lists the new snapshot in the
// frames that follow, with no input.
TEST_F(DocumentTest, TheRestingEditorShowsACapturedSnapshotWithoutInput) {
    NewProject();
    std::vector<ScreenshotRequest> held;
    client.captureScreenshot = [&](ScreenshotCallback callback, int64_t userData) {
        held.push_back(BlankCapture(200, 240, callback, userData));
    };
    auto* pane = static_cast<SnapshotsPane*>(EditorUI::Get().GetPane(EditorUI::kSnapshotsPane));
    ASSERT_NE(pane, nullptr);
    pane->open = true;
    Frames(3);
    ASSERT_TRUE(pane->Rows().empty());
    EditorUI::Get().MenuCaptureSnapshot();
    for (int i = 0; i < 50 && client.NeedsFrame(); ++i) client.Step();
    ASSERT_FALSE(client.NeedsFrame()) << "at rest, the capture still out";
    ASSERT_EQ(held.size(), 1u);
    const uint64_t drawn = client.GetFramesDrawn();
    held[0].callback(held[0]);
    delete[] held[0].pixels;
    ASSERT_EQ(Snapshot_get_count(), 1);
    EXPECT_TRUE(client.NeedsFrame()) << "the landed capture is drawn";
    ASSERT_TRUE(client.Step());
    EXPECT_EQ(client.GetFramesDrawn(), drawn + 1);
    ASSERT_EQ(pane->Rows().size(), 1u) << "in the frame after the read-back";
    EXPECT_EQ(pane->Rows()[0].width, 150);
    EXPECT_EQ(pane->Rows()[0].height, 180);
    for (int i = 0; i < 50 && client.NeedsFrame(); ++i) client.Step();
    EXPECT_FALSE(client.NeedsFrame()) << "and rests again";
    client.captureScreenshot = nullptr;
}

// A stop the game asks for ends play after the frame's panes: the editor's
// stage and panes are drawn in the frames after it, with no input.
TEST_F(DocumentTest, AStopTheGameAsksForIsDrawnWithoutInput) {
    const std::string folder = NewProject();
    panels.panelAnswers.push_back({Panels::kOK, folder + "/Intro.pls"});
    client.SaveSceneCommand();
    Frames();
    Player_start((dir / "data/plotloom/play.pls").c_str());
    ASSERT_TRUE(Player_is_running());
    Frames(EditorClient_Linux::kSettleFrames + 1);
    client.RequestStop();
    ASSERT_TRUE(client.Step());
    ASSERT_FALSE(Player_is_running());
    EXPECT_TRUE(client.NeedsFrame());
}

// The Snapshots menu works on the pane's selection; Update without one
// records a new snapshot, Delete is one undo step, Apply moves no snapshot.
TEST_F(DocumentTest, SnapshotMenuActsOnThePaneSelection) {
    NewProject();
    client.captureScreenshot = [](ScreenshotCallback callback, int64_t userData) {
        ScreenshotRequest r = BlankCapture(300, 200, callback, userData);
        r.callback(r);
        delete[] r.pixels;
    };
    auto* pane = static_cast<SnapshotsPane*>(EditorUI::Get().GetPane(EditorUI::kSnapshotsPane));
    ASSERT_NE(pane, nullptr);
    MainMenu_Linux& menu = MainMenu_Linux::Shared();
    MainMenu_Linux::updateSnapshot(menu);
    ASSERT_EQ(Snapshot_get_count(), 1) << "no selection: a new snapshot";
    EXPECT_TRUE(pane->focusRequested) << "the capture asks the pane to rebuild";
    pane->SetSelected(0);
    MainMenu_Linux::updateSnapshot(menu);
    EXPECT_EQ(Snapshot_get_count(), 1);
    EXPECT_STREQ(Edit_get_undo_name(), "Update Snapshot");
    MainMenu_Linux::applySnapshot(menu);
    EXPECT_EQ(Snapshot_get_count(), 1);
    MainMenu_Linux::deleteSnapshot(menu);
    EXPECT_EQ(Snapshot_get_count(), 0);
    EXPECT_STREQ(Edit_get_undo_name(), "Delete Snapshot");
    Edit_Undo();
    EXPECT_EQ(Snapshot_get_count(), 1);
    client.captureScreenshot = nullptr;
}


// The Inspector's size line of a picture whose file is gone keeps the
// picture's size however the editor finds it gone: removed while shown, the
// scene opened again, and the editor started again with the file gone, where
// the picture is read by a queued load that finds nothing. Put back, it is
// read again at that size.
TEST_F(DocumentTest, APicturesSizeLineKeepsItsSizeHoweverItsFileIsFoundGone) {
    const std::string folder = NewProject();
    const std::vector<uint8_t> picture = ReadBytes(PL_SOURCE_DIR "/examples/button.png");
    ASSERT_TRUE(WriteBytes(folder + "/button.png", picture.data(), picture.size()));
    WatchBatch();
    Scene_add_image((folder + "/button.png").c_str(), 0, 0);
    SaveAsTheFirstScene(folder + "/Intro.pls");
    const auto line = [] {
        Handle<Scene> scene = GetCurrentAppRoot()->sceneManager->GetCurrentScene();
        for (const Handle<GameObject>& object : scene->GetObjects())
            if (Handle<RenderImageComponent> image = object->GetComponent<RenderImageComponent>())
                return std::make_pair(std::string(image->infoText->CStr()),
                                      image->image.IsValid() && image->image->IsPlaceholder());
        return std::make_pair(std::string("no picture"), false);
    };
    ASSERT_EQ(line(), std::make_pair(std::string("160 x 64"), false));
    const std::string away = dir / "button.png";
    const auto remove = [&] { ASSERT_EQ(std::rename((folder + "/button.png").c_str(), away.c_str()), 0); };
    const auto putBack = [&] { ASSERT_EQ(std::rename(away.c_str(), (folder + "/button.png").c_str()), 0); };

    const struct {
        const char* road;
        std::function<void()> findGone;
    } roads[] = {
        {"removed while the scene shows it", [&] { remove(); WatchBatch(); }},
        {"the scene opened again while it is gone",
         [&] {
             remove();
             WatchBatch();
             ASSERT_TRUE(client.OpenSceneCommand((folder + "/Intro.pls").c_str()));
         }},
        {"the editor started again with the file gone",
         [&] {
             remove();
             ASSERT_TRUE(Reopen(folder));
             ASSERT_TRUE(client.OpenSceneCommand((folder + "/Intro.pls").c_str()));
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        road.findGone();
        for (int i = 0; i < 10; ++i) Frames(1); // the queued load and its report
        EXPECT_EQ(line(), std::make_pair(std::string("160 x 64"), true));
        putBack();
        WatchBatch();
        Frames();
        EXPECT_EQ(line(), std::make_pair(std::string("160 x 64"), false)) << "read again";
    }
}

// ---- A package's or a scene's folder changed while it is written, and the
// words for a path that cannot be written

// The whole test folder given to the user "nobody", and the test acting as
// that user from then on (root writes in any folder, unwritable or not);
// the user running the test, when that is not root. False when root cannot
// act as another user.
bool ActAsAnotherUser(const std::string& folder, std::optional<test::ActingAs>& acting) {
    if (::geteuid() != 0) return true;
    const std::optional<test::OtherUser> nobody = test::NobodyUser();
    if (!nobody) return false;
    if (::lchown(folder.c_str(), nobody->uid, nobody->gid) != 0) return false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (::lchown(entry.path().c_str(), nobody->uid, nobody->gid) != 0) return false;
    acting.emplace(*nobody);
    return acting->Acting();
}

class FolderChangedTest : public DocumentTest {
protected:
    // The project opened again; in an editor started again when the last
    // one ended, the test hearing its log and exporting for real.
    bool OpenedAgain(const std::string& project) {
        if (!Terminated()) {
            client.OpenProjectFolder(project);
            Frames();
            return true;
        }
        if (!Reopen(project)) return false;
        SetLogCallbacks([](const char* text) { Logged().push_back(text); },
                        [](const char* text) { Logged().push_back(text); });
        client.packageExport = nullptr;
        return true;
    }
    // The alert up names the one hidden temporary left in the folder, and
    // says the editor leaves it (outside the project) or removes it at the
    // project's next open (in it); answered, the folder writable again and
    // the project opened again, the temporary is gone or stays, as said.
    void ExpectTheTemporaryLeftAsSaid(const std::string& project, const std::string& folder, bool outside);
    // "Demo" with its first scene, saved, showing one picture: an export of
    // it is short, and each of its steps comes. Exported for real.
    std::string ShortExportProject() {
        EXPECT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
        const std::string project = NewProject("Demo");
        const std::vector<uint8_t> picture = ReadBytes(PL_SOURCE_DIR "/examples/button.png");
        EXPECT_TRUE(WriteBytes(project + "/pic.png", picture.data(), picture.size()));
        Scene_add_image((project + "/pic.png").c_str(), 0, 0);
        SaveAsTheFirstScene(project + "/Intro.pls");
        EXPECT_FALSE(Project_is_dirty());
        client.packageExport = nullptr;
        return project;
    }
};

// The hidden files in the folder.
std::vector<std::string> HiddenIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().filename().string()[0] == '.') names.push_back(entry.path().filename());
    return names;
}

void FolderChangedTest::ExpectTheTemporaryLeftAsSaid(const std::string& project, const std::string& folder,
                                                     bool outside) {
    const std::vector<std::string> hidden = HiddenIn(folder);
    ASSERT_EQ(hidden.size(), 1u);
    const std::string q1 = "\xE2\x80\x9C", q2 = "\xE2\x80\x9D";
    const std::string said =
        "Its hidden temporary " + q1 + hidden[0] + q2 + " stays in " + q1 + folder + q2 +
        (outside ? ", and the editor will not remove it: remove it once that folder can be written."
                 : ": it is removed when the project is next opened, once that folder can be written.");
    const std::string detail = EditorUI::Get().GetModalDialog()->GetDetail();
    EXPECT_NE(detail.find(said), std::string::npos) << detail;
    Answer("OK");
    ASSERT_TRUE(test::PutTheFolderBack());
    ASSERT_TRUE(OpenedAgain(project));
    while (!Alert().empty()) Answer("OK");
    EXPECT_EQ(HiddenIn(folder), outside ? hidden : std::vector<std::string>{}) << "as the alert said";
}

// The package's folder, outside the project, moved into another folder,
// renamed, renamed and made again, or made unwritable by another program:
// right after the export's checks, while it writes, and at the check just
// before its rename. The export ends by the failure that follows, by the
// desktop's end (a SIGTERM or SIGINT: the end asked for, then the quit), or
// its writer is killed. The package never lands where it was not meant to
// go and the earlier one stays byte for byte; the alert (the log, at the
// desktop's end) says what happened, "nothing was written" only when nothing
// was left, and where a temporary the folder keeps stays. Its note is kept,
// and the project opened again, the folder back, removes it.
TEST_F(FolderChangedTest, AnExportWhosePackagesFolderChangesLeavesNothingForGoodAndSaysWhy) {
    const std::string project = ShortExportProject();
    if (HasFatalFailure()) return;
    const std::string out = dir / "out";
    const std::string notes = dir / "data/plotloom/" + EditorClient_Linux::kExportNotes;
    ASSERT_TRUE(std::filesystem::create_directory(out));
    // Made already when a save noted its files.
    std::filesystem::create_directories(notes);
    ASSERT_TRUE(std::filesystem::is_directory(notes));
    std::optional<test::ActingAs> acting;
    if (!ActAsAnotherUser(dir.Path(), acting)) GTEST_SKIP() << "root cannot act as another user here";
    const std::string q1 = "\xE2\x80\x9C", q2 = "\xE2\x80\x9D";
    const std::string earlier = "the earlier package";
    const std::string moved = "its folder was moved or renamed while it was being written";
    using test::FolderChange;
    using test::WriterEnd;
    int n = 0;
    for (const ReplaceStep step : {ReplaceStep::kTemporary, ReplaceStep::kWrite, ReplaceStep::kRename})
        for (const FolderChange change :
             {FolderChange::kMoved, FolderChange::kRenamed, FolderChange::kMadeAgain, FolderChange::kMadeUnwritable})
            for (const WriterEnd end : {WriterEnd::kItsOwnFailure, WriterEnd::kAskedToEnd, WriterEnd::kKilled}) {
                SCOPED_TRACE(std::string("its folder ") + test::ChangeInWords(change) + " " + test::StepInWords(step) +
                             ", " + test::EndInWords(end));
                const std::string here = out + "/case" + std::to_string(++n), folder = here + "/dir";
                const std::string package = folder + "/pkg.plk";
                ASSERT_TRUE(std::filesystem::create_directories(folder));
                ASSERT_TRUE(std::filesystem::create_directories(here + "/elsewhere"));
                ASSERT_TRUE(WriteBytes(package, earlier.data(), earlier.size()));
                const std::string meant = std::filesystem::canonical(folder).string() + "/pkg.plk";
                test::ChangeFolderAt(step, change, end, package, here + "/elsewhere");
                Logged().clear();
                if (end == WriterEnd::kKilled) {
                    const pid_t child = ::fork();
                    ASSERT_GE(child, 0);
                    if (child == 0) {
                        Handle<PackageStorage> writer = NewObject<PackageStorage>(0);
                        if (writer->OpenWrite(package.c_str())) {
                            writer->WriteFile("Intro.pls", earlier.data(), earlier.size());
                            writer->Finish();
                        }
                        _exit(0);
                    }
                    int status = 0;
                    ASSERT_EQ(::waitpid(child, &status, 0), child);
                    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed at the step";
                } else {
                    panels.panelAnswers.push_back({Panels::kOK, package});
                    client.ExportCommand(0);
                    const auto until = std::chrono::steady_clock::now() + test::kPatience;
                    while (Alert().empty() && !ProcessEndAsked() && std::chrono::steady_clock::now() < until)
                        Frames(1);
                    EXPECT_TRUE(test::FolderChangeNow().done) << "the step was reached";
                }
                const bool early = step == ReplaceStep::kTemporary;
                const bool refused = early && change != FolderChange::kMadeAgain;
                const bool left = end == WriterEnd::kKilled ? !early
                                                            : !early && change == FolderChange::kMadeUnwritable;
                // What the author is told; at the desktop's end, the editor
                // ends in the next frame, and only its log tells.
                const std::string alert = Alert();
                const std::string detail = alert.empty() ? "" : EditorUI::Get().GetModalDialog()->GetDetail();
                if (!alert.empty()) Answer("OK");
                if (end == WriterEnd::kAskedToEnd) {
                    fake.Push({PlatformEvent::kQuit, 0, 0});
                    client.Frame();
                    EXPECT_TRUE(Terminated());
                    AppDelegate::Shared().WillTerminate();
                }
                const std::string now = test::FolderNow();
                const std::vector<std::string> hidden = HiddenIn(now);
                ASSERT_EQ(hidden.size(), left ? 1u : 0u)
                    << "the temporary, only where the folder keeps it: " << (hidden.empty() ? "" : hidden[0]);
                const std::string temporary = left ? std::filesystem::canonical(now).string() + "/" + hidden[0] : "";
                const std::string leftWords = left ? "the package already there is kept as it was, and its temporary " +
                                                         temporary + " could not be removed"
                                                   : "nothing was written there";
                const auto logged = [](const std::string& words) {
                    return std::any_of(Logged().begin(), Logged().end(),
                                       [&](const std::string& line) { return line.find(words) != std::string::npos; });
                };
                if (refused && end != WriterEnd::kKilled) {
                    EXPECT_EQ(alert, "Unable to write the package " + q1 + package + q2 + ": " +
                                         (change == FolderChange::kMadeUnwritable
                                              ? "writing there is not permitted (Permission denied)"
                                              : "its folder does not exist (No such file or directory)") +
                                         ".");
                    EXPECT_EQ(detail, "Nothing was written there.");
                } else if (end == WriterEnd::kItsOwnFailure && early) {
                    EXPECT_EQ(alert, "The package was exported to " + q1 + package + q2 + ".")
                        << "in the folder made at its path";
                } else if (end == WriterEnd::kItsOwnFailure) {
                    const std::string why =
                        change == FolderChange::kMadeUnwritable ? "writing there is not permitted (Permission denied)"
                        : change == FolderChange::kMadeAgain    ? moved + ", and another folder now stands in its place"
                                                                : moved;
                    EXPECT_EQ(alert, "The export to " + q1 + package + q2 + " failed: " + why + ".");
                    EXPECT_EQ(detail,
                              (left ? "The package already there is kept as it was. Its hidden temporary " + q1 +
                                          hidden[0] + q2 + " stays in " + q1 +
                                          std::filesystem::canonical(now).string() + q2 +
                                          ": it is removed when a project is next opened, once that folder can be "
                                          "written."
                                    : std::string("Nothing was written there.")) +
                                  " Export again once the package can be written there.");
                    const std::string words = "Export of " + package + " failed: " + why + ", and " + leftWords;
                    EXPECT_TRUE(logged(words)) << words;
                } else if (end == WriterEnd::kAskedToEnd) {
                    EXPECT_EQ(alert, "") << "no one is left to tell";
                    const std::string words = "Export of " + package + " cancelled before it was finished: " + leftWords;
                    EXPECT_TRUE(logged(words)) << words;
                }
                // The note, kept only with the temporary, names the package.
                std::vector<std::string> noted;
                for (const auto& entry : std::filesystem::directory_iterator(notes)) noted.push_back(entry.path());
                ASSERT_EQ(noted.size(), left ? 1u : 0u);
                if (left) {
                    const std::string text = Bytes(noted[0]);
                    EXPECT_EQ(text.substr(0, text.find('\n')), meant);
                }
                // The project opened again: while the folder is not back,
                // what was left stays; once it is, it goes, note and all.
                if (left && !(end == WriterEnd::kKilled && change == FolderChange::kMadeAgain)) {
                    ASSERT_TRUE(OpenedAgain(project));
                    EXPECT_EQ(HiddenIn(now), hidden);
                    EXPECT_TRUE(std::filesystem::exists(noted[0])) << "the note is kept";
                }
                ASSERT_TRUE(test::PutTheFolderBack());
                if (left || Terminated()) {
                    ASSERT_TRUE(OpenedAgain(project));
                    if (!Alert().empty()) Answer("OK");
                }
                EXPECT_EQ(HiddenIn(folder), std::vector<std::string>{});
                EXPECT_TRUE(std::filesystem::is_empty(notes));
                EXPECT_EQ(Bytes(package), earlier) << "the earlier package";
            }
    SetReplaceStepHookForTests(nullptr);
}

// A scene's folder, in the project or outside it (a Save As elsewhere),
// moved, renamed, renamed and made again or made unwritable by another
// program while the scene is saved: while it is written, at the check
// before its rename, at the rename itself. The alert says what happened
// (not that the folder is gone when one stands there), the changes stay
// unsaved and the scene's file as it was; a temporary the folder keeps is
// named, with where it stays, and the project opened again removes it once
// the folder can be written, wherever it is.
TEST_F(FolderChangedTest, ASceneWhoseFolderChangesWhileItIsSavedSaysWhyAndWhereItsTemporaryStays) {
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const std::string project = NewProject();
    std::optional<test::ActingAs> acting;
    const std::string q1 = "\xE2\x80\x9C", q2 = "\xE2\x80\x9D";
    const std::string moved = "its folder was moved or renamed while it was being written";
    using test::FolderChange;
    for (const bool outside : {false, true}) {
        const std::string home = outside ? dir / "Outside" : project;
        ASSERT_TRUE(std::filesystem::create_directories(home + "/Scenes"));
        ASSERT_TRUE(std::filesystem::create_directories(home + "/Elsewhere"));
        const std::string scene = home + "/Scenes/Intro.pls";
        MarkProjectDirty();
        panels.panelAnswers.push_back({Panels::kOK, scene});
        client.SaveSceneAsCommand();
        Frames();
        ASSERT_EQ(client.GetSceneFile(), scene);
        const std::string saved = Bytes(scene);
        if (!acting && !ActAsAnotherUser(dir.Path(), acting)) GTEST_SKIP() << "root cannot act as another user here";
        for (const ReplaceStep step : {ReplaceStep::kWrite, ReplaceStep::kRename, ReplaceStep::kRenameItself})
            for (const FolderChange change : {FolderChange::kMoved, FolderChange::kRenamed, FolderChange::kMadeAgain,
                                              FolderChange::kMadeUnwritable}) {
                SCOPED_TRACE(std::string(outside ? "outside the project, " : "") + "its folder " +
                             test::ChangeInWords(change) + " " + test::StepInWords(step));
                ASSERT_TRUE(client.OpenSceneCommand(scene.c_str()));
                Frames();
                Handle<Scene> current = GetCurrentAppRoot()->sceneManager->GetCurrentScene();
                current->AddObject(NewObject<GameObject>(current->GetPool()));
                MarkProjectDirty();
                test::ChangeFolderAt(step, change, test::WriterEnd::kItsOwnFailure, scene, home + "/Elsewhere");
                client.SaveSceneCommand();
                Frames();
                EXPECT_TRUE(test::FolderChangeNow().done) << "the step was reached";
                const bool left = change == FolderChange::kMadeUnwritable;
                const std::string now = test::FolderNow();
                const std::vector<std::string> hidden = HiddenIn(now);
                ASSERT_EQ(hidden.size(), left ? 1u : 0u) << "the temporary, only where the folder keeps it";
                const std::string why = left ? "writing there is not permitted (Permission denied)"
                                        : change == FolderChange::kMadeAgain
                                            ? moved + ", and another folder now stands in its place"
                                            : moved;
                EXPECT_EQ(Alert(), "Unable to save the scene " + q1 + scene + q2 + ": " + why + ".");
                EXPECT_EQ(EditorUI::Get().GetModalDialog()->GetDetail(),
                          "The project file " + q1 + "Demo.plp" + q2 +
                              " was saved, but your changes to the scene stay unsaved in the editor, and its file is "
                              "as it was. Save again once it can be written." +
                              (left ? " Its hidden temporary " + q1 + hidden[0] + q2 + " stays in " + q1 +
                                          std::filesystem::canonical(now).string() + q2 +
                                          ": it is removed when the project is next opened, once that folder can be "
                                          "written."
                                    : std::string()));
                Answer("OK");
                EXPECT_TRUE(Project_is_dirty()) << "the changes stay unsaved";
                EXPECT_EQ(Bytes(now + "/Intro.pls"), saved) << "the scene's file as it was";
                if (change == FolderChange::kMadeAgain) {
                    EXPECT_TRUE(std::filesystem::is_empty(home + "/Scenes")) << "nothing in the folder made again";
                }
                if (left) {
                    ASSERT_TRUE(OpenedAgain(project));
                    EXPECT_EQ(HiddenIn(now), hidden) << "kept while the folder cannot be written";
                }
                ASSERT_TRUE(test::PutTheFolderBack());
                ASSERT_TRUE(OpenedAgain(project));
                if (!Alert().empty()) Answer("OK");
                EXPECT_EQ(HiddenIn(home + "/Scenes"), std::vector<std::string>{}) << "removed as the alert said";
                EXPECT_EQ(Bytes(scene), saved);
            }
    }
    SetReplaceStepHookForTests(nullptr);
}

// A scene whose folder another program makes unwritable while it is saved,
// when the save's note cannot be written (a file where the notes folder
// goes): its temporary in the project is still removed at the next open,
// which walks the project, as the alert says; one outside the project,
// which nothing will find, is said to be left for the author, and is.
TEST_F(FolderChangedTest, ATemporaryNothingWillFindIsSaidToBeLeftForTheAuthor) {
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const std::string project = NewProject();
    const std::string notes = dir / "data/plotloom/" + EditorClient_Linux::kExportNotes;
    std::filesystem::remove_all(notes);
    ASSERT_TRUE(WriteBytes(notes, "x", 1));
    std::optional<test::ActingAs> acting;
    const std::string q1 = "\xE2\x80\x9C", q2 = "\xE2\x80\x9D";
    for (const bool outside : {false, true}) {
        SCOPED_TRACE(outside ? "outside the project" : "in the project");
        const std::string folder = (outside ? dir / "Outside" : project) + "/Scenes", scene = folder + "/Intro.pls";
        ASSERT_TRUE(std::filesystem::create_directories(folder));
        MarkProjectDirty();
        panels.panelAnswers.push_back({Panels::kOK, scene});
        client.SaveSceneAsCommand();
        Frames();
        ASSERT_EQ(client.GetSceneFile(), scene);
        if (!acting && !ActAsAnotherUser(dir.Path(), acting)) GTEST_SKIP() << "root cannot act as another user here";
        MarkProjectDirty();
        test::ChangeFolderAt(ReplaceStep::kWrite, test::FolderChange::kMadeUnwritable, test::WriterEnd::kItsOwnFailure,
                             scene);
        client.SaveSceneCommand();
        Frames();
        ExpectTheTemporaryLeftAsSaid(project, folder, outside);
        if (HasFatalFailure()) return;
    }
    SetReplaceStepHookForTests(nullptr);
}

// An export the editor could not note, made all the same, whose package's
// folder is made unwritable while it writes: its temporary outside the
// project is said to be left for the author, and is; one in the project is
// removed at the project's next open, as said.
TEST_F(FolderChangedTest, AnUnnotedExportsTemporaryIsSaidToBeLeftForTheAuthor) {
    const std::string project = ShortExportProject();
    if (HasFatalFailure()) return;
    const std::string notes = dir / "data/plotloom/" + EditorClient_Linux::kExportNotes;
    std::filesystem::remove_all(notes);
    ASSERT_TRUE(WriteBytes(notes, "x", 1));
    std::optional<test::ActingAs> acting;
    if (!ActAsAnotherUser(dir.Path(), acting)) GTEST_SKIP() << "root cannot act as another user here";
    const std::string q1 = "\xE2\x80\x9C", q2 = "\xE2\x80\x9D";
    for (const bool outside : {true, false}) {
        SCOPED_TRACE(outside ? "outside the project" : "in the project");
        const std::string folder = (outside ? dir / "Outside" : project) + "/Packages";
        const std::string package = folder + "/Game.plk";
        ASSERT_TRUE(std::filesystem::create_directories(folder));
        test::ChangeFolderAt(ReplaceStep::kWrite, test::FolderChange::kMadeUnwritable, test::WriterEnd::kItsOwnFailure,
                             package);
        Logged().clear();
        panels.panelAnswers.push_back({Panels::kOK, package});
        client.ExportCommand(0);
        Frames();
        ASSERT_EQ(Alert().rfind("The editor cannot note where this export writes", 0), 0u) << Alert();
        Answer("Export");
        const auto until = std::chrono::steady_clock::now() + test::kPatience;
        while (Alert().empty() && std::chrono::steady_clock::now() < until) Frames(1);
        ASSERT_EQ(Alert().rfind("The export to " + q1 + package + q2 + " failed", 0), 0u) << Alert();
        const std::string logged = "only the next open of a project it lies in removes it";
        EXPECT_TRUE(std::any_of(Logged().begin(), Logged().end(),
                                [&](const std::string& line) { return line.find(logged) != std::string::npos; }));
        ExpectTheTemporaryLeftAsSaid(project, folder, outside);
        if (HasFatalFailure()) return;
    }
    SetReplaceStepHookForTests(nullptr);
}

// A noted export whose package's path is a link leading through a linked
// folder (`pkg.plk` -> `alias/Packages/Game.plk`, `alias` -> `Outside`),
// the package's folder made unwritable while it writes: the temporary it
// leaves outside the project is noted, so the alert says the next open
// removes it, as that open does; it does not tell the author the editor
// leaves it to them.
TEST_F(FolderChangedTest, ANotedExportThroughALinkedFoldersTemporaryIsSaidToGoAtTheNextOpen) {
    const std::string project = ShortExportProject();
    if (HasFatalFailure()) return;
    const std::string notes = dir / "data/plotloom/" + EditorClient_Linux::kExportNotes;
    std::filesystem::create_directories(notes);
    ASSERT_TRUE(std::filesystem::is_directory(notes));
    std::optional<test::ActingAs> acting;
    if (!ActAsAnotherUser(dir.Path(), acting)) GTEST_SKIP() << "root cannot act as another user here";
    const std::string outside = dir / "Outside", folder = outside + "/Packages";
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    ASSERT_TRUE(std::filesystem::create_directories(dir / "links"));
    std::filesystem::create_directory_symlink(outside, dir / "alias");
    const std::string link = dir / "links/pkg.plk";
    std::filesystem::create_symlink(dir / "alias/Packages/Game.plk", link);
    test::ChangeFolderAt(ReplaceStep::kWrite, test::FolderChange::kMadeUnwritable, test::WriterEnd::kItsOwnFailure,
                         dir / "alias/Packages/Game.plk");
    panels.panelAnswers.push_back({Panels::kOK, link});
    client.ExportCommand(0);
    const auto until = std::chrono::steady_clock::now() + test::kPatience;
    while (Alert().empty() && std::chrono::steady_clock::now() < until) Frames(1);
    EXPECT_TRUE(test::FolderChangeNow().done) << "the step was reached";
    ASSERT_NE(Alert(), "");
    const std::string detail = EditorUI::Get().GetModalDialog()->GetDetail();
    const std::vector<std::string> hidden = HiddenIn(folder);
    ASSERT_EQ(hidden.size(), 1u) << detail;
    EXPECT_EQ(detail.find("the editor will not remove it"), std::string::npos) << detail;
    EXPECT_NE(detail.find("it is removed when a project is next opened"), std::string::npos) << detail;
    while (!Alert().empty()) Answer("OK");
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_TRUE(OpenedAgain(project));
    while (!Alert().empty()) Answer("OK");
    EXPECT_EQ(HiddenIn(folder), std::vector<std::string>{}) << "the next open removes it";
    SetReplaceStepHookForTests(nullptr);
}

// The project folder moved, moved with another made in its place, or
// removed by another program at each step of each file a save writes (the
// project file, the scene, a text database; the scene also saved outside
// the project with Save As): the files before that step are in the folder
// wherever it went, that file and those after it are not written, nothing
// lands in the folder made in its place, and the alert names the file the
// save stopped at, what became of the folder and what was written where. A
// scene outside the project is written all the same. The changes stay
// unsaved.
TEST_F(FolderChangedTest, ASaveWhoseProjectFolderGoesBetweenItsFilesSaysWhatWentWhere) {
    const std::string project = NewProject("Sample");
    TextDB_set_value("Default", "greeting", "Hello");
    SaveAsTheFirstScene(project + "/Main.pls");
    ASSERT_EQ(Alert(), "");
    const std::string pristine = dir / "pristine", away = project + ".away", outside = dir / "Outside";
    std::filesystem::copy(project, pristine, std::filesystem::copy_options::recursive);
    ASSERT_TRUE(std::filesystem::create_directories(outside));
    const std::string q1 = "\xE2\x80\x9C", q2 = "\xE2\x80\x9D";
    const std::vector<std::string> names = {"Sample.plp", "Main.pls", "Text Database.txt"};
    const struct At {
        size_t file;  // of names, whose step the folder goes at
        bool outside; // the scene saved with Save As outside the project
    } ats[] = {{0, false}, {1, false}, {1, true}, {2, false}};
    using test::FolderChange;
    for (const FolderChange change : {FolderChange::kMoved, FolderChange::kMadeAgain, FolderChange::kRemoved})
        for (const At at : ats)
            for (const ReplaceStep step :
                 {ReplaceStep::kTemporary, ReplaceStep::kWrite, ReplaceStep::kRename, ReplaceStep::kRenameItself}) {
                SCOPED_TRACE(std::string("the project folder ") + test::ChangeInWords(change) + " " +
                             test::StepInWords(step) + " of " + names[at.file] +
                             (at.outside ? ", the scene saved outside the project" : ""));
                // The project as saved, opened, and edited in each file.
                std::filesystem::remove_all(project);
                std::filesystem::remove_all(away);
                std::filesystem::remove_all(outside + "/Main.pls");
                std::filesystem::copy(pristine, project, std::filesystem::copy_options::recursive);
                client.OpenProjectFolder(project);
                Frames();
                ASSERT_TRUE(client.OpenSceneCommand((project + "/Main.pls").c_str()));
                Frames();
                while (!Alert().empty()) Answer("OK");
                EditorUI::Get().MenuCreateEmptyGameObject();
                TextDB_set_value("Default", "greeting", "Hello again");
                std::map<std::string, ino_t> before;
                for (const std::string& name : names) before[name] = Inode(project + "/" + name);
                const std::string scene = at.outside ? outside + "/Main.pls" : project + "/Main.pls";
                const std::string target = at.file == 1 ? scene : project + "/" + names[at.file];
                test::ChangeFolderAboveAt(project, step, change, target);
                if (at.outside) {
                    panels.panelAnswers.push_back({Panels::kOK, scene});
                    client.SaveSceneAsCommand();
                } else {
                    client.SaveSceneCommand();
                }
                Frames();
                EXPECT_TRUE(test::FolderChangeNow().done) << "the step was reached";

                // The save stops at the first file in the project folder
                // from that step on.
                const size_t stopped = at.outside && at.file == 1 ? 2 : at.file;
                const std::string why = test::ProjectFolderGoneInWords(change);
                const std::string file[] = {"project file " + q1 + project + "/Sample.plp" + q2,
                                            "scene " + q1 + scene + q2, "text database " + q1 + names[2] + q2};
                EXPECT_EQ(Alert(), "Unable to save the " + file[stopped] + ": " + why + ".");
                const std::string went = change == FolderChange::kRemoved ? "another program removed it"
                                                                          : "another program moved it to " + q1 +
                                                                                away + q2;
                const std::string inFolder[] = {
                    "Nothing was saved into the project folder: " + went + " before any file was written into it.",
                    "The project file " + q1 + "Sample.plp" + q2 + " was saved into the project folder before " +
                        went + ".",
                    at.outside ? "The project file " + q1 + "Sample.plp" + q2 +
                                     " was saved into the project folder before " + went + ". The scene " + q1 +
                                     scene + q2 + " was saved."
                               : "The project file " + q1 + "Sample.plp" + q2 + " and the scene " + q1 +
                                     "Main.pls" + q2 + " were saved into the project folder before " + went + "."};
                EXPECT_EQ(EditorUI::Get().GetModalDialog()->GetDetail(),
                          inFolder[stopped] +
                              (change == FolderChange::kMadeAgain
                                   ? " Nothing was written into the folder that now stands at " + q1 + project + q2 +
                                         "."
                                   : "") +
                              " Your changes stay unsaved in the editor.");
                while (!Alert().empty()) Answer("OK");
                EXPECT_TRUE(Project_is_dirty()) << "the changes stay unsaved";

                // Every file listed: those before the stop written into the
                // folder where it went, the rest as they were, none elsewhere.
                if (change == FolderChange::kRemoved) {
                    EXPECT_FALSE(std::filesystem::exists(project));
                    EXPECT_FALSE(std::filesystem::exists(away));
                } else {
                    for (size_t i = 0; i < names.size(); ++i) {
                        const bool written = i < stopped && !(i == 1 && at.outside);
                        EXPECT_EQ(Inode(away + "/" + names[i]) != before[names[i]], written) << names[i];
                    }
                    EXPECT_EQ(HiddenIn(away), std::vector<std::string>{}) << "no temporary left";
                }
                if (change == FolderChange::kMadeAgain) {
                    EXPECT_TRUE(std::filesystem::is_empty(project)) << "nothing in the folder made in its place";
                }
                EXPECT_EQ(std::filesystem::exists(outside + "/Main.pls"), at.outside)
                    << "outside, written all the same";
                EXPECT_EQ(HiddenIn(outside), std::vector<std::string>{});
            }
    SetReplaceStepHookForTests(nullptr);
}

// A save stopped because another program moved the project folder away
// and made another of its name (its alert saying nothing went into that
// one, and the changes stay unsaved), then the author saving again: the
// project (its pictures, its other scenes) is in the folder moved away, so
// the save asks before it puts the project's files into the folder made in
// its place. Cancel writes nothing; Save Here writes them there, and that
// folder is the project's from then on. A Project Settings change, which
// saves the project file at once, asks the same.
TEST_F(FolderChangedTest, SavingAgainAfterTheProjectFolderWasReplacedAsksFirst) {
    const std::string project = NewProject("Sample");
    const std::vector<uint8_t> picture = ReadBytes(PL_SOURCE_DIR "/examples/button.png");
    ASSERT_TRUE(WriteBytes(project + "/pic.png", picture.data(), picture.size()));
    Scene_add_image((project + "/pic.png").c_str(), 0, 0);
    TextDB_set_value("Default", "greeting", "Hello");
    SaveAsTheFirstScene(project + "/Main.pls");
    ASSERT_EQ(Alert(), "");
    const std::string away = project + ".away";
    EditorUI::Get().MenuCreateEmptyGameObject();
    TextDB_set_value("Default", "greeting", "Hello again");
    test::ChangeFolderAboveAt(project, ReplaceStep::kWrite, test::FolderChange::kMadeAgain, project + "/Main.pls");
    client.SaveSceneCommand();
    Frames();
    ASSERT_TRUE(test::FolderChangeNow().done);
    SetReplaceStepHookForTests(nullptr);
    ASSERT_NE(Alert().find("the project folder was moved while the project was being saved"), std::string::npos)
        << Alert();
    while (!Alert().empty()) Answer("OK");
    ASSERT_TRUE(std::filesystem::is_empty(project));
    ASSERT_TRUE(std::filesystem::exists(away + "/pic.png"));
    const auto inNew = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(project))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::string asked = "The folder \xE2\x80\x9C" + project +
                              "\xE2\x80\x9D is not the project folder the project was opened from.";

    // Saved again, and again by a settings change: asked, and cancelled.
    for (const bool settings : {false, true}) {
        SCOPED_TRACE(settings ? "a settings change" : "Save");
        if (settings) EditorUI::Get().callbacks.saveProject();
        else client.SaveSceneCommand();
        Frames();
        ASSERT_EQ(Alert(), asked);
        EXPECT_EQ(EditorUI::Get().GetModalDialog()->GetButtons(), (std::vector<std::string>{"Save Here", "Cancel"}));
        Answer("Cancel");
        EXPECT_EQ(inNew(), std::vector<std::string>{}) << "nothing was written";
        EXPECT_TRUE(Project_is_dirty());
    }
    // Save Here: the project's files go there, and the next save asks nothing.
    client.SaveSceneCommand();
    Frames();
    ASSERT_EQ(Alert(), asked);
    Answer("Save Here");
    EXPECT_EQ(Alert(), "");
    EXPECT_EQ(inNew(), (std::vector<std::string>{"Main.pls", "Sample.plp", "Text Database.txt"}));
    EXPECT_FALSE(Project_is_dirty());
    EditorUI::Get().MenuCreateEmptyGameObject();
    client.SaveSceneCommand();
    Frames();
    EXPECT_EQ(Alert(), "");
    EXPECT_FALSE(Project_is_dirty());
}

// A package or a scene named under a regular file ("notes.txt/Game.plk"),
// nearest or further up, or in a folder that is gone, is refused for what
// stands in the way, as root too, before anything is written: the export's
// own check finds it even where the export could not be noted, which it
// would otherwise ask about first, and Save As keeps the edit unsaved.
TEST_F(FolderChangedTest, APathUnderAFileOrAMissingFolderIsRefusedForWhatStandsInTheWay) {
    const std::string project = SavedExportableProject("Demo");
    if (HasFatalFailure()) return;
    client.packageExport = nullptr;
    ASSERT_TRUE(WriteBytes(dir / "notes.txt", "notes", 5));
    ASSERT_TRUE(WriteBytes(project + "/notes.txt", "notes", 5));
    const std::string notes = dir / "data/plotloom/" + EditorClient_Linux::kExportNotes;
    const std::string q1 = "\xE2\x80\x9C", q2 = "\xE2\x80\x9D";
    const std::string notFolder = "a part of its folder's path is not a folder (Not a directory)";
    const std::string gone = "its folder does not exist (No such file or directory)";
    const struct {
        std::string path, why;
    } rows[] = {
        {dir / "notes.txt/Game.plk", notFolder},
        {dir / "notes.txt/deeper/Game.plk", notFolder},
        {dir / "gone/Game.plk", gone},
    };
    for (const bool noted : {true, false}) {
        // A file where the notes folder goes: the export cannot be noted.
        std::filesystem::remove_all(notes);
        if (!noted) {
            ASSERT_TRUE(WriteBytes(notes, "x", 1));
        }
        for (const auto& row : rows) {
            SCOPED_TRACE(row.path + (noted ? "" : ", the export not to be noted"));
            Logged().clear();
            panels.panelAnswers.push_back({Panels::kOK, row.path});
            client.ExportCommand(0);
            Frames();
            EXPECT_FALSE(Package_is_exporting());
            EXPECT_EQ(Alert(), "Unable to write the package " + q1 + row.path + q2 + ": " + row.why + ".");
            EXPECT_EQ(EditorUI::Get().GetModalDialog()->GetDetail(), "Nothing was written there.");
            EXPECT_FALSE(std::any_of(Logged().begin(), Logged().end(), [](const std::string& line) {
                return line.find("cannot be opened for writing") != std::string::npos;
            })) << "found before the export starts";
            Answer("OK");
            EXPECT_EQ(std::filesystem::exists(notes), !noted) << "the notes folder untouched";
        }
    }
    MarkProjectDirty();
    const std::string scene = project + "/notes.txt/Intro.pls";
    panels.panelAnswers.push_back({Panels::kOK, scene});
    client.SaveSceneAsCommand();
    Frames();
    EXPECT_EQ(Alert(), "Unable to save the scene " + q1 + scene + q2 + ": " + notFolder + ".");
    Answer("OK");
    EXPECT_TRUE(Project_is_dirty()) << "the edit stays unsaved";
    EXPECT_EQ(client.GetSceneFile(), project + "/Intro.pls");
}

// ---- The folder watch: links, and events the system dropped

// A folder of pictures on the stage, one a link to a picture outside the
// project, moved out of the project and back: what the move out counts as
// removed, the link too, the move back reads again, and an export packs
// both. Each move out after an export is the removal of both again, told
// once each, also after an export that read the link's picture again when
// its target came back unseen (the export noted its file as still gone).
TEST_F(DocumentTest, APictureThatIsALinkComesBackWithItsFolder) {
    const std::string folder = SavedExportableProject("Demo");
    const std::vector<uint8_t> picture = ReadBytes(PL_SOURCE_DIR "/examples/button.png");
    const std::string target = dir / "elsewhere/pic.png";
    std::filesystem::create_directories(dir / "elsewhere");
    std::filesystem::create_directories(folder + "/art");
    ASSERT_TRUE(WriteBytes(target, picture.data(), picture.size()));
    ASSERT_TRUE(WriteBytes(folder + "/art/same.png", picture.data(), picture.size()));
    std::filesystem::create_symlink(target, folder + "/art/linked.png");
    WatchBatch();
    Scene_add_image((folder + "/art/linked.png").c_str(), 0, 100);
    Scene_add_image((folder + "/art/same.png").c_str(), 100, 100);
    client.SaveSceneCommand();
    Frames();
    ASSERT_FALSE(Project_is_dirty());
    const Handle<AssetDatabase> assets = GetEditorAppRoot(false)->assetDatabase;
    const Handle<ImageAsset> images[] = {assets->FindImage("art/linked.png"), assets->FindImage("art/same.png")};
    for (const Handle<ImageAsset>& image : images) ASSERT_TRUE(image.IsValid() && !image->IsPlaceholder());

    const auto moveOut = [&] {
        Logged().clear();
        std::filesystem::rename(folder + "/art", dir / "away");
        WatchBatch();
        Frames();
        for (const Handle<ImageAsset>& image : images) {
            EXPECT_TRUE(image->IsPlaceholder()) << image->GetName();
            EXPECT_EQ(std::count_if(Logged().begin(), Logged().end(),
                                    [&](const std::string& line) {
                                        return line.find("Image \"" + std::string(image->GetName()) +
                                                         "\" cannot be read: its file is gone") != std::string::npos;
                                    }),
                      1)
                << image->GetName();
        }
    };
    const auto moveBack = [&] {
        std::filesystem::rename(dir / "away", folder + "/art");
        WatchBatch();
        Frames();
    };
    const auto exportBoth = [&] {
        const std::string package = dir / "Game.plk";
        EXPECT_EQ(ExportTo(package), "The package was exported to \xE2\x80\x9C" + package + "\xE2\x80\x9D.");
        Answer("OK");
        const std::vector<std::string> names = Names(PackageEntries(package));
        for (const char* name : {"art/linked.png", "art/same.png"})
            EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
        WatchBatch();
        for (const Handle<ImageAsset>& image : images) EXPECT_FALSE(image->IsPlaceholder()) << image->GetName();
    };

    moveOut();
    moveBack();
    for (const Handle<ImageAsset>& image : images)
        EXPECT_TRUE(image->IsLoaded() && !image->IsPlaceholder()) << image->GetName() << " read again";
    exportBoth();
    {
        SCOPED_TRACE("moved out after the export");
        moveOut();
    }

    // The link's target goes while the folder is away: moved back, the
    // link leads nowhere; the target put back is heard, and packed.
    ASSERT_TRUE(std::filesystem::remove(target));
    moveBack();
    EXPECT_TRUE(images[0]->IsPlaceholder()) << "its link leads nowhere";
    ASSERT_TRUE(WriteBytes(target, picture.data(), picture.size()));
    exportBoth();
    SCOPED_TRACE("moved out after an export that read the link's picture again");
    moveOut();
}

// Pictures on the stage reached through links: a link to a picture outside
// the project, a picture in a linked folder, a link to another picture of
// the project, and a link to a link outside that leads to the picture.
// Another program changes each file they lead to, however it goes about it
// (written over, replaced by a rename, removed and put back, a link on the
// way pointed at another picture, changes made while the system drops
// events): the stage shows each change, as it shows one of a picture of the
// project itself, and no alert is raised.
TEST_F(DocumentTest, APictureReachedThroughALinkIsDrawnAgainAsTheFileItLeadsToChanges) {
    const std::string folder = NewProject();
    const std::filesystem::path away = dir / "elsewhere";
    const uint8_t kRed[4] = {255, 0, 0, 255};
    std::filesystem::create_directories(away / "folder");
    std::filesystem::create_directories(away / "folder2");
    std::filesystem::create_directories(folder + "/Art");
    std::filesystem::create_directories(folder + "/many");
    const std::string targets[] = {away / "out.png", away / "folder/in.png", folder + "/Art/own.png",
                                   away / "end.png"};
    for (const std::string& target : targets) ASSERT_TRUE(WriteSolidPng(target, 24, 16, kRed));
    std::filesystem::create_symlink(away / "out.png", folder + "/out.png");
    std::filesystem::create_directory_symlink(away / "folder", folder + "/Linked");
    std::filesystem::create_symlink("Art/own.png", folder + "/alias.png");
    std::filesystem::create_symlink("end.png", away / "hop.png");
    std::filesystem::create_symlink(away / "hop.png", folder + "/chain.png");
    WatchBatch();
    const char* shown[] = {"out.png", "Linked/in.png", "alias.png", "chain.png"};
    for (const char* name : shown) Scene_add_image((folder + "/" + name).c_str(), 0, 0);
    SaveAsTheFirstScene(folder + "/Intro.pls");
    WatchBatch();
    const Handle<AssetDatabase> assets = GetEditorAppRoot(false)->assetDatabase;
    const auto logged = [](const std::string& text) {
        return std::count_if(Logged().begin(), Logged().end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    // Each picture shown at the width given (0: the placeholder), read
    // again once since the log was cleared.
    const auto drawnAt = [&](int32_t width) {
        for (const char* name : shown) {
            const Handle<ImageAsset> image = assets->FindImage(name);
            ASSERT_TRUE(image.IsValid()) << name;
            EXPECT_EQ(image->IsPlaceholder(), width == 0) << name;
            if (width) {
                EXPECT_EQ(image->GetWidth(), width) << name;
            }
            const std::string refreshed = "Refresh asset: " + folder + "/" + name;
            EXPECT_EQ(std::count_if(Logged().begin(), Logged().end(),
                                    [&](const std::string& line) {
                                        return line.size() >= refreshed.size() &&
                                               line.compare(line.size() - refreshed.size(), refreshed.size(),
                                                            refreshed) == 0;
                                    }),
                      1)
                << name;
        }
        EXPECT_EQ(Alert(), "");
    };
    const auto written = [&](int32_t width) {
        for (const std::string& target : targets) ASSERT_TRUE(WriteSolidPng(target, width, 16, kRed));
    };
    for (const char* name : shown) ASSERT_EQ(assets->FindImage(name)->GetWidth(), 24) << name;

    const struct {
        const char* how;
        std::function<void()> change;
        int32_t width; // drawn at; 0: the placeholder
    } steps[] = {
        {"written over", [&] { written(30); }, 30},
        {"replaced by a rename",
         [&] {
             for (const std::string& target : targets) {
                 ASSERT_TRUE(WriteSolidPng(target + ".tmp", 36, 16, kRed));
                 std::filesystem::rename(target + ".tmp", target);
             }
         },
         36},
        {"removed", [&] { for (const std::string& target : targets) std::filesystem::remove(target); }, 0},
        {"put back", [&] { written(42); }, 42},
        {"a link on the way pointed at another picture",
         [&] {
             for (const std::string& other : {std::string(away / "out2.png"), std::string(away / "folder2/in.png"),
                                              folder + "/Art/other.png", std::string(away / "end2.png")})
                 ASSERT_TRUE(WriteSolidPng(other, 48, 16, kRed));
             PointLink(folder + "/out.png", away / "out2.png");
             PointLink(folder + "/Linked", away / "folder2");
             PointLink(folder + "/alias.png", "Art/other.png");
             PointLink(away / "hop.png", "end2.png");
         },
         48},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.how);
        Logged().clear();
        step.change();
        WatchBatch();
        Frames();
        drawnAt(step.width);
    }

    // The pictures they lead to now, changed while the system drops events.
    const std::string now[] = {away / "out2.png", away / "folder2/in.png", folder + "/Art/other.png",
                               away / "end2.png"};
    client.GetFolderWatch().SetQueueLimit(64);
    Logged().clear();
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(WriteBytes(folder + "/many/f" + std::to_string(i), "x", 1));
    for (const std::string& target : now) ASSERT_TRUE(WriteSolidPng(target, 54, 16, kRed));
    WatchBatch();
    Frames();
    EXPECT_EQ(logged("looked again at every file the editor holds, 4 of them changed"), 1);
    drawnAt(54);
}

// A picture on the stage that is a link to a file not there (its target
// removed, say into /tmp): other programs' files coming and going in the
// target's folder concern no picture, and the resting editor draws nothing
// for them.
TEST_F(DocumentTest, TheRestingEditorDrawsNothingForFilesBesideALinkedPicturesMissingTarget) {
    const std::string folder = NewProject();
    const std::filesystem::path busy = dir / "busy";
    std::filesystem::create_directories(busy);
    std::filesystem::create_symlink(busy / "gone.png", folder + "/linked.png");
    WatchBatch();
    Scene_add_image((folder + "/linked.png").c_str(), 0, 0);
    SaveAsTheFirstScene(folder + "/Intro.pls");
    WatchBatch();
    Frames();
    for (int i = 0; i < 50 && client.NeedsFrame(); ++i) client.Step();
    ASSERT_FALSE(client.NeedsFrame()) << "at rest";
    ASSERT_GT(client.GetFolderWatch().GetFollowWatchCount(), 0u) << "the link's way is followed";
    const uint64_t rested = client.GetFramesDrawn();
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(WriteBytes((busy / ("download" + std::to_string(i) + ".part")).string(), "x", 1));
        // The watch's own thread wakes the loop, if anything does.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (int j = 0; j < 10; ++j) ASSERT_TRUE(client.Step());
    }
    EXPECT_EQ(client.GetFramesDrawn(), rested) << "frames drawn for files no picture is";
}

// Events the system dropped while the editor read none (an export running,
// or a checkout's thousands of changes at once; a small queue limit stands
// in for the system's here) name nothing of what changed meanwhile: the
// editor looks again at every file it and a game playing hold. What went
// counts as removed and what changed is read again, as the events naming
// them would have had it; a file that did not change is not read again.
// The log says it looked again, and the folders made meanwhile are watched
// from then on.
TEST_F(DocumentTest, AfterLostEventsTheEditorLooksAgainAtEveryFileItHolds) {
    const std::string folder = NewProject();
    const uint8_t kRed[4] = {255, 0, 0, 255};
    const char* shown[] = {"pics/a/p0.png", "pics/a/p1.png", "pics/b/p2.png", "kept.png", "replaced.png"};
    std::filesystem::create_directories(folder + "/pics/a");
    std::filesystem::create_directories(folder + "/pics/b");
    std::filesystem::create_directories(folder + "/many");
    for (const char* name : shown) ASSERT_TRUE(WriteSolidPng(folder + "/" + name, 24, 16, kRed));
    ASSERT_TRUE(WriteSolidPng(folder + "/own.png", 24, 16, kRed));
    WatchBatch();
    for (const char* name : shown) Scene_add_image((folder + "/" + name).c_str(), 0, 0);
    SaveAsTheFirstScene(folder + "/Intro.pls");
    const Handle<AssetDatabase> assets = GetEditorAppRoot(false)->assetDatabase;
    EditorUI::Get().MenuPlay();
    ASSERT_TRUE(Player_is_running()) << Alert();
    const Handle<ImageAsset> own = GetPlayModeAppRoot(false)->assetDatabase->FindOrCreate<ImageAsset>("own.png", true);
    ASSERT_TRUE(own.IsValid() && own->GetWidth() == 24);
    ASSERT_FALSE(assets->Find("own.png").IsValid()) << "only the game read it";
    WatchBatch(); // the saves' own writes

    client.GetFolderWatch().SetQueueLimit(64);
    Logged().clear();
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(WriteBytes(folder + "/many/f" + std::to_string(i), "x", 1));
    std::filesystem::create_directories(folder + "/made/deeper");
    std::filesystem::rename(folder + "/pics/a", dir / "away");
    ASSERT_TRUE(WriteSolidPng(folder + "/replaced.png", 48, 8, kRed));
    ASSERT_TRUE(WriteSolidPng(folder + "/own.png", 40, 10, kRed));
    WatchBatch();
    Frames();
    const auto logged = [](const std::string& text) {
        return std::count_if(Logged().begin(), Logged().end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_EQ(logged("The system dropped events of the project folder's watch: looked again at every file the "
                     "editor holds, 4 of them changed"),
              1);
    for (const char* name : {"pics/a/p0.png", "pics/a/p1.png"}) {
        EXPECT_TRUE(assets->FindImage(name)->IsPlaceholder()) << name;
        EXPECT_EQ(logged("Image \"" + std::string(name) + "\" cannot be read: its file is gone"), 1) << name;
    }
    const Handle<ImageAsset> replaced = assets->FindImage("replaced.png");
    EXPECT_EQ(replaced->GetWidth(), 48);
    EXPECT_EQ(replaced->GetHeight(), 8);
    EXPECT_EQ(own->GetWidth(), 40) << "the game's own picture";
    for (const char* name : {"pics/b/p2.png", "kept.png"}) EXPECT_FALSE(assets->FindImage(name)->IsPlaceholder());
    for (const char* name : {"pics/a/p0.png", "pics/a/p1.png", "replaced.png", "own.png"})
        EXPECT_EQ(logged("Refresh asset: " + folder + "/" + name), 1) << name;
    for (const char* name : {"pics/b/p2.png", "kept.png", "Intro.pls"})
        EXPECT_EQ(logged("Refresh asset: " + folder + "/" + name), 0) << name << " is as it was";
    EXPECT_EQ(Alert(), "");

    Logged().clear();
    ASSERT_TRUE(WriteBytes(folder + "/made/deeper/late.png", "x", 1));
    WatchBatch();
    EXPECT_EQ(logged("Refresh asset: " + folder + "/made/deeper/late.png"), 1) << "a folder made meanwhile is watched";
    EXPECT_EQ(logged("looked again"), 0);
}

// What stands at a picture's path (nothing, a folder, a pipe, a picture)
// replaced by another kind of thing, or by another picture, or left as it
// was, while the editor hears every event or while the system drops them:
// either way each picture whose path holds something other than what its
// last read found there is read again (a picture put where a folder or a
// pipe stood is drawn), and one that stands as it was is not. After lost
// events the log counts those read again, no more and no fewer.
TEST_F(DocumentTest, EachKindOfThingComingOrGoingAtAPicturesPathIsReadAgainThoughEventsWereLost) {
    enum class Stands { kNothing, kFolder, kPipe, kPicture, kWider };
    const struct {
        const char* name;
        Stands before, after;
    } rows[] = {
        {"none.png", Stands::kNothing, Stands::kWider},     {"folder.png", Stands::kFolder, Stands::kWider},
        {"pipe.png", Stands::kPipe, Stands::kWider},        {"gone.png", Stands::kPicture, Stands::kNothing},
        {"foldered.png", Stands::kPicture, Stands::kFolder}, {"piped.png", Stands::kPicture, Stands::kPipe},
        {"repiped.png", Stands::kFolder, Stands::kPipe},    {"rewritten.png", Stands::kPicture, Stands::kWider},
        {"kept.png", Stands::kPicture, Stands::kPicture},   {"keptfolder.png", Stands::kFolder, Stands::kFolder},
        {"keptpipe.png", Stands::kPipe, Stands::kPipe},     {"keptnone.png", Stands::kNothing, Stands::kNothing},
    };
    const uint8_t kRed[4] = {255, 0, 0, 255};
    const std::string folder = NewProject();
    const auto put = [&](const std::string& path, Stands what) {
        std::filesystem::remove_all(path);
        switch (what) {
        case Stands::kNothing: break;
        case Stands::kFolder: ASSERT_TRUE(std::filesystem::create_directory(path)); break;
        case Stands::kPipe: ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); break;
        case Stands::kPicture: ASSERT_TRUE(WriteSolidPng(path, 24, 16, kRed)); break;
        case Stands::kWider: ASSERT_TRUE(WriteSolidPng(path, 48, 8, kRed)); break;
        }
    };
    for (const auto& row : rows) put(folder + "/" + row.name, Stands::kPicture);
    std::filesystem::create_directories(folder + "/many");
    WatchBatch();
    for (const auto& row : rows) Scene_add_image((folder + "/" + row.name).c_str(), 0, 0);
    SaveAsTheFirstScene(folder + "/Intro.pls");
    const auto logged = [](const std::string& text) {
        return std::count_if(Logged().begin(), Logged().end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };

    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "events lost" : "every event heard");
        // The editor started again on what stands before: each picture's
        // first read finds it.
        for (const auto& row : rows) put(folder + "/" + row.name, row.before);
        ASSERT_TRUE(Reopen(folder));
        SetLogCallbacks([](const char* text) { Logged().push_back(text); },
                        [](const char* text) { Logged().push_back(text); });
        ASSERT_TRUE(client.OpenSceneCommand((folder + "/Intro.pls").c_str()));
        for (int i = 0; i < 10 && Assets_get_progress() < 1.0f; ++i) Frames(std::size(rows)); // a read a frame
        const Handle<AssetDatabase> assets = GetEditorAppRoot(false)->assetDatabase;
        for (const auto& row : rows)
            ASSERT_EQ(assets->FindImage(row.name)->IsPlaceholder(), row.before != Stands::kPicture) << row.name;

        client.GetFolderWatch().SetQueueLimit(lost ? 64 : 0);
        Logged().clear();
        for (int i = 0; lost && i < 200; ++i) ASSERT_TRUE(WriteBytes(folder + "/many/f" + std::to_string(i), "x", 1));
        for (const auto& row : rows)
            if (row.after != row.before) put(folder + "/" + row.name, row.after);
        WatchBatch();
        Frames();
        size_t changed = 0;
        for (const auto& row : rows) {
            const Handle<ImageAsset> image = assets->FindImage(row.name);
            const bool drawn = row.after == Stands::kPicture || row.after == Stands::kWider;
            EXPECT_EQ(image->IsPlaceholder(), !drawn) << row.name;
            if (drawn) {
                EXPECT_EQ(image->GetWidth(), row.after == Stands::kWider ? 48 : 24) << row.name;
            }
            changed += row.after != row.before;
            EXPECT_EQ(logged("Refresh asset: " + folder + "/" + row.name), row.after != row.before ? 1 : 0)
                << row.name;
        }
        EXPECT_EQ(logged("The system dropped events of the project folder's watch: looked again at every file "
                         "the editor holds, " +
                         std::to_string(changed) + " of them changed"),
                  lost ? 1 : 0);
        EXPECT_EQ(Alert(), "");
    }
}

// A solid picture, as PNG bytes.
std::vector<uint8_t> SolidPng(int32_t width, int32_t height, uint8_t red, uint8_t blue) {
    Handle<ImageAsset> image = NewObject<ImageAsset>(0);
    uint8_t* pixels = AllocBytes(uint64_t(width) * uint64_t(height) * 4);
    for (int64_t i = 0; i < int64_t(width) * height; ++i) {
        pixels[i * 4] = red;
        pixels[i * 4 + 1] = 20;
        pixels[i * 4 + 2] = blue;
        pixels[i * 4 + 3] = 255;
    }
    image->SetPixels(pixels, width, height, 4);
    uint8_t* png = nullptr;
    uint64_t size = 0;
    image->EncodePNG(png, size);
    std::vector<uint8_t> bytes(png, png + size);
    if (png) FreeBytes(png);
    return bytes;
}

// Ctrl+E, and while the export runs, once it has read the scene's pictures,
// another program copies a blue 96 x 48 picture over the red 64 x 64
// "wall.png": the alert says the package was exported, and it was, with
// the picture as it was at its turn. Once the export is over the folder
// watch shows the new picture on the stage, and tells the author nothing.
TEST_F(DocumentTest, APictureReplacedWhileTheExportRunsGoesInAsItIsAtItsTurn) {
    const std::string folder = SavedExportableProject("Demo");
    // Named to come after the eight pictures.
    const std::vector<uint8_t> red = SolidPng(64, 64, 220, 20), blue = SolidPng(96, 48, 20, 220);
    ASSERT_TRUE(WriteBytes(folder + "/wall.png", red.data(), red.size()));
    Scene_add_image((folder + "/wall.png").c_str(), 0, 200);
    client.SaveSceneCommand();
    Frames();
    ASSERT_FALSE(Project_is_dirty());
    client.packageExport = nullptr;
    const std::string package = dir / "Game.plk";
    panels.panelAnswers.push_back({Panels::kOK, package});
    client.ExportCommand(0);
    Handle<AssetDatabase> assets = GetCurrentAppRoot()->assetDatabase;
    const auto read = [&] {
        const Handle<ImageAsset> wall = assets->FindImage("wall.png");
        return Package_is_exporting() && GetCurrentAppRoot()->sceneManager->GetCurrentAsset().IsValid() &&
               wall.IsValid() && wall->IsLoaded();
    };
    auto end = std::chrono::steady_clock::now() + test::kPatience;
    while (!read() && std::chrono::steady_clock::now() < end) Frames(1);
    ASSERT_TRUE(read()) << "the export never read the scene";
    ASSERT_EQ(assets->FindImage("wall.png")->GetWidth(), 64);
    ASSERT_TRUE(WriteBytes(folder + "/wall.png", blue.data(), blue.size()));
    end = std::chrono::steady_clock::now() + test::kPatience;
    while (Alert().empty() && std::chrono::steady_clock::now() < end) Frames(1);
    EXPECT_EQ(Alert(), "The package was exported to \xE2\x80\x9C" + package + "\xE2\x80\x9D.");

    Handle<PackageStorage> packed = NewObject<PackageStorage>(0);
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    ASSERT_TRUE(packed->OpenRead(package.c_str()) && packed->ReadFile("wall.png", &bytes, &size));
    Handle<ImageAsset> entry = NewObject<ImageAsset>(0);
    if (entry->Decode(bytes, uint32_t(size)) == Asset::kCallerFrees) FreeStorageBuffer(bytes);
    ASSERT_TRUE(entry->IsLoaded());
    EXPECT_EQ(std::make_pair(entry->GetWidth(), entry->GetHeight()), std::make_pair(96, 48));
    EXPECT_GT(entry->GetPixels()[2], 150) << "blue";

    EditorUI::Get().GetModalDialog()->open = false;
    WatchBatch();
    Frames();
    EXPECT_EQ(Alert(), "") << "told of the picture";
    const Handle<ImageAsset> shown = assets->FindImage("wall.png");
    ASSERT_TRUE(shown.IsValid());
    EXPECT_EQ(std::make_pair(shown->GetWidth(), shown->GetHeight()), std::make_pair(96, 48));
    EXPECT_FALSE(Project_is_dirty());
}

} // namespace
} // namespace PL

namespace PL {
namespace {

// A project whose first scene, "Main.pls", holds two linked copies of
// "pic.snip", an object showing "pic.png" (64 x 64), and an empty object
// after them, all saved.
class SnippetPictureExportTest : public DocumentTest {
protected:
    std::string SnippetProject(const std::string& name) {
        const std::string folder = NewProject(name);
        EXPECT_TRUE(WriteSolidPng(folder + "/pic.png", 64, 64, kRed));
        WatchBatch();
        Scene_add_image((folder + "/pic.png").c_str(), 0, 0);
        Frames();
        const Handle<GameObject> picture = GetCurrentAppRoot()->selectionManager->GetSelected(0);
        EXPECT_TRUE(picture.IsValid() && Object_save_to_snippet(uint64_t(picture.GetId()), ""));
        Scene_add_snippet((folder + "/pic.snip").c_str(), 200, 0);
        EditorUI::Get().MenuCreateEmptyGameObject();
        WatchBatch();
        SaveAsTheFirstScene(folder + "/Main.pls");
        EXPECT_FALSE(Project_is_dirty());
        return folder;
    }
    // Ctrl+E to "Game.plk" beside the projects, until its alert shows.
    std::string Export() {
        client.packageExport = nullptr;
        panels.panelAnswers.push_back({Panels::kOK, Package()});
        client.ExportCommand(0);
        const auto end = std::chrono::steady_clock::now() + test::kPatience;
        while (Alert().empty() && std::chrono::steady_clock::now() < end) Frames(1);
        return Alert();
    }
    std::string Package() const { return dir / "Game.plk"; }
    bool TitleMarked() {
        client.Frame();
        return fake.title.rfind("* ", 0) == 0;
    }
    // Quit as the window's close asks it; true when it asked nothing.
    bool QuitUnasked() {
        AppDelegate::Shared().Reset();
        AppDelegate::Shared().confirmQuit = [this] { return client.ConfirmQuit(); };
        panels.sheets.clear();
        return Quit() && panels.sheets.empty();
    }

    static constexpr uint8_t kRed[4] = {255, 0, 0, 255};
    const std::string q1 = "\xE2\x80\x9C", q2 = "\xE2\x80\x9D";
};

// The copies follow their picture written again at another size, gone
// during an export before or not: the next export gives them back as they
// are, in their places in the Tools pane, and says only where the package
// went; the title stays clean and Quit asks nothing.
TEST_F(SnippetPictureExportTest, AnExportAfterTheSnippetsPictureChangedSizeLeavesTheCopiesAsTheyAre) {
    const struct {
        const char* name;
        bool goneDuringAnExport; // else written again in place
    } rows[] = {{"gone during an export, then back", true}, {"written again", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string folder = SnippetProject(row.goneDuringAnExport ? "Gone" : "Written");
        if (row.goneDuringAnExport) {
            ASSERT_TRUE(std::filesystem::remove(folder + "/pic.png"));
            WatchBatch();
            EXPECT_EQ(Export(), "The package was exported to " + q1 + Package() + q2 + " with 1 entry missing.");
            EXPECT_EQ(EditorUI::Get().GetModalDialog()->GetDetail(),
                      "Missing: " + q1 + "pic.png" + q2 +
                          ". The log says why each could not be written; the game will lack them.");
            Answer("OK");
            EXPECT_EQ(Alert(), "");
        }
        ASSERT_TRUE(WriteSolidPng(folder + "/pic.png", 96, 48, kRed));
        WatchBatch();
        Frames();
        const std::vector<std::string> shown = {"pic (linked) 96 x 48", "pic (linked) 96 x 48", "Untitled Game Object"};
        ASSERT_EQ(test::SnippetCopyRows(), shown) << "drawn again at the new size";
        EXPECT_FALSE(TitleMarked()) << fake.title;

        EXPECT_EQ(Export(), "The package was exported to " + q1 + Package() + q2 + ".");
        Answer("OK");
        EXPECT_EQ(Alert(), "") << "nothing else to tell";
        EXPECT_EQ(test::SnippetCopyRows(), shown) << "as they were, in their places";
        EXPECT_FALSE(TitleMarked()) << fake.title;
        EXPECT_TRUE(QuitUnasked());
        AppDelegate::Shared().WillTerminate();
        AppDelegate::Shared().Reset();
        ASSERT_TRUE(client.Init(nullptr, nullptr));
    }
}

// Another program renames the object in "pic.snip" as Ctrl+E is pressed,
// before the folder watch tells of it: the export gives the scene back with
// its copies rebuilt from the file as it is now, which the author is told
// of, as at an open, after the export's own alert. The scene counts as
// unsaved: Quit asks about it, and "Don't Save" leaves its file as it was.
TEST_F(SnippetPictureExportTest, CopiesAnExportGivesBackRebuiltAreToldAndUnsaved) {
    const std::string folder = SnippetProject("Demo");
    const std::vector<uint8_t> saved = ReadBytes(folder + "/Main.pls");
    std::vector<uint8_t> snippet = ReadBytes(folder + "/pic.snip");
    const std::string name("pic\0", 4), renamed("pix\0", 4);
    const auto at = std::search(snippet.begin(), snippet.end(), name.begin(), name.end());
    ASSERT_NE(at, snippet.end());
    ASSERT_EQ(std::search(at + 1, snippet.end(), name.begin(), name.end()), snippet.end()) << "the name alone";
    std::copy(renamed.begin(), renamed.end(), at);
    ASSERT_TRUE(WriteBytes(folder + "/pic.snip", snippet.data(), snippet.size()));

    EXPECT_EQ(Export(), "The package was exported to " + q1 + Package() + q2 + ".");
    Answer("OK");
    EXPECT_EQ(Alert(), "2 copies were rebuilt from their snippets.");
    EXPECT_EQ(EditorUI::Get().GetModalDialog()->GetDetail().rfind(
                  q1 + "pic" + q2 + " (" + q1 + "pic.snip" + q2 + "), " + q1 + "pic" + q2 + " (" + q1 + "pic.snip" +
                      q2 + ").",
                  0),
              0u)
        << EditorUI::Get().GetModalDialog()->GetDetail();
    Answer("OK");
    EXPECT_EQ(test::SnippetCopyRows(),
              (std::vector<std::string>{"Untitled Game Object", "pix (linked) 64 x 64", "pix (linked) 64 x 64"}));
    WatchBatch();
    EXPECT_EQ(Alert(), "") << "the change heard later is the one shown";
    EXPECT_TRUE(TitleMarked()) << fake.title;

    AppDelegate::Shared().Reset();
    AppDelegate::Shared().confirmQuit = [this] { return client.ConfirmQuit(); };
    panels.sheets.clear();
    EXPECT_FALSE(Quit());
    ASSERT_EQ(panels.sheets.size(), 1u);
    EXPECT_EQ(panels.sheets[0].message, "Save changes to " + q1 + "Main.pls" + q2 + " before closing?");
    panels.sheetAnswers.push_back(1002); // Don't Save
    Frames(3);
    EXPECT_TRUE(Terminated());
    EXPECT_EQ(ReadBytes(folder + "/Main.pls"), saved);
}

// Another program writes over "pic.snip" while the export runs, before the
// snippet's turn, a version showing "cya.png", which nothing else shows:
// the package holds that version and the picture it now shows, and the
// alert names nothing missing. The copies follow the new version once the
// export is over and the folder watch reads it, as at any change another
// program makes to a snippet's file: untold, the scene not counted unsaved.
TEST_F(SnippetPictureExportTest, ASnippetChangedWhileTheExportRunsGoesInWithThePictureItNowShows) {
    const std::string folder = SnippetProject("Demo");
    ASSERT_TRUE(WriteSolidPng(folder + "/cya.png", 24, 24, kRed));
    WatchBatch();
    std::vector<uint8_t> snippet = ReadBytes(folder + "/pic.snip");
    const std::string from = "pic.png", to = "cya.png";
    for (auto at = std::search(snippet.begin(), snippet.end(), from.begin(), from.end()); at != snippet.end();
         at = std::search(at, snippet.end(), from.begin(), from.end()))
        at = std::copy(to.begin(), to.end(), at);
    ASSERT_EQ(std::search(snippet.begin(), snippet.end(), from.begin(), from.end()), snippet.end());
    Handle<AssetDatabase> assets = GetCurrentAppRoot()->assetDatabase;
    ASSERT_FALSE(assets->Find("cya.png").IsValid()) << "held before the export";

    client.packageExport = nullptr;
    panels.panelAnswers.push_back({Panels::kOK, Package()});
    client.ExportCommand(0);
    // Written once the export has read the scene: the snippet's turn comes
    // after the scene's other assets (the built-in font among them).
    const auto read = [&] {
        return Package_is_exporting() && GetCurrentAppRoot()->sceneManager->GetCurrentAsset().IsValid();
    };
    auto end = std::chrono::steady_clock::now() + test::kPatience;
    while (!read() && std::chrono::steady_clock::now() < end) Frames(1);
    ASSERT_TRUE(read()) << "the export never read the scene";
    ASSERT_TRUE(WriteBytes(folder + "/pic.snip", snippet.data(), snippet.size()));
    end = std::chrono::steady_clock::now() + test::kPatience;
    while (Alert().empty() && std::chrono::steady_clock::now() < end) Frames(1);
    EXPECT_EQ(Alert(), "The package was exported to " + q1 + Package() + q2 + ".");

    Handle<PackageStorage> packed = NewObject<PackageStorage>(0);
    ASSERT_TRUE(packed->OpenRead(Package().c_str()));
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    ASSERT_TRUE(packed->ReadFile("pic.snip", &bytes, &size));
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), snippet) << "the version at its turn";
    FreeStorageBuffer(bytes);
    ASSERT_TRUE(packed->ReadFile("cya.png", &bytes, &size)) << "the picture it now shows";
    Handle<ImageAsset> entry = NewObject<ImageAsset>(0);
    if (entry->Decode(bytes, uint32_t(size)) == Asset::kCallerFrees) FreeStorageBuffer(bytes);
    EXPECT_EQ(std::make_pair(entry->GetWidth(), entry->GetHeight()), std::make_pair(24, 24));

    Answer("OK");
    WatchBatch();
    Frames();
    EXPECT_EQ(Alert(), "");
    // Rebuilt, they come last in the list.
    EXPECT_EQ(test::SnippetCopyRows(),
              (std::vector<std::string>{"Untitled Game Object", "pic (linked) 24 x 24", "pic (linked) 24 x 24"}));
    EXPECT_FALSE(TitleMarked()) << fake.title;
}

// ---- The files each question names

// What the author does after the save, in order.
enum class Step {
    kUntitled, // a new scene, never saved, before the edits
    kObject,
    kSceneVariable,
    kProjectVariable,
    kProjectList,
    kProjectValue, // the saved project variable's value
    kText,
    kOtherText,
    kDialogue,
    kSettingsRefused, // Controller Setup's write meets a full disk
    kProjectRemoved,
    kUndo,
    kRedo,
    kSave,     // File > Save
    kExported, // "Don't Save" at an export's question: it gives the stage back
    // "Text Database.txt" gone and the project opened again, "Main.pls" on
    // the stage: the database "Default" has no file yet, as in a project
    // whose texts were never edited.
    kNoTextFile,
};
struct UnsavedCase {
    const char* name;
    std::vector<Step> steps;
    std::string named; // as each question names the files; empty: nothing is asked
    // The files "Save" writes: those named, and no other.
    std::vector<std::string> saved;
};

void PrintTo(const UnsavedCase& row, std::ostream* out) { *out << row.name; }

std::string Q(const std::string& name) { return "\xE2\x80\x9C" + name + "\xE2\x80\x9D"; }
const std::string kMain = "Main.pls", kText = "Text Database.txt", kOther = "Text Database (Spanish).txt",
                  kTalk = "Talk.txt", kProject = "Sample.plp";

// The editor on a saved project "Sample" whose first scene "Main.pls"
// holds a dialogue over "Talk.txt", with the project variable "Score" and
// the text databases "Default" and "Spanish"; "Other.pls" is a second
// scene.
class UnsavedFilesQuestionTest : public DocumentTest, public ::testing::WithParamInterface<UnsavedCase> {
protected:
    void SavedSample() {
        folder = NewProject("Sample");
        const std::string talk = ":: Start\nHello\n";
        ASSERT_TRUE(WriteBytes(folder + "/" + kTalk, talk.data(), talk.size()));
        EditorUI::Get().MenuCreateEmptyGameObject();
        Object_add_dialog_flow();
        const auto [object, index] = FindDialogue();
        Dialog_get_component(object, index)
            ->SetScript(GetCurrentAppRoot()->assetDatabase->GetTextAsset(kTalk.c_str(), true));
        score = Variable_create("Score", 1);
        ASSERT_NE(score, 0u);
        TextDB_set_value("Default", "greeting", "Hello");
        TextDB_set_value("Spanish", "greeting", "Hola");
        SaveAsTheFirstScene(folder + "/" + kMain);
        ASSERT_EQ(Alert(), "");
        ASSERT_FALSE(Project_is_dirty());
        std::filesystem::copy_file(folder + "/" + kMain, folder + "/Other.pls");
    }
    std::string folder;
    uint64_t score = 0;
};

// Each question (Quit, Open Scene, New Scene, Export) names exactly the
// files whose unsaved edits it is about, scene first, then the project
// file, the text databases and the dialogue scripts, whatever the edit
// (undone ones count for nothing). "Save" then writes the files named and
// no other (not the scene or the project file unnamed, nor a file for a
// text database that has none), asking a name for a scene never saved only
// when the question named it.
TEST_P(UnsavedFilesQuestionTest, EachQuestionNamesTheFilesItIsAbout) {
    const UnsavedCase& row = GetParam();
    const struct {
        const char* name;
        const char* doing;
        std::function<void()> take;
    } roads[] = {
        {"Export", "exporting", [&] { client.ExportCommand(0); }},
        {"Open Scene", "closing", [&] { client.OpenSceneCommand((folder + "/Other.pls").c_str()); }},
        {"New Scene", "closing", [&] { client.NewSceneCommand(); }},
        {"Quit", "closing", [&] { Quit(); }},
    };
    SavedSample();
    if (HasFatalFailure()) return;
    bool untitled = false;
    for (const Step step : row.steps) {
        switch (step) {
        case Step::kUntitled:
            ASSERT_TRUE(client.NewSceneCommand());
            Frames();
            untitled = true;
            break;
        case Step::kObject: EditorUI::Get().MenuCreateEmptyGameObject(); break;
        case Step::kSceneVariable: ASSERT_NE(Variable_create("SceneCount", 0), 0u); break;
        case Step::kProjectVariable: ASSERT_NE(Variable_create("Gold", 1), 0u); break;
        case Step::kProjectList: ASSERT_NE(List_create("Inventory", 1, 0), 0u); break;
        case Step::kProjectValue: Variable_set_value(score, 1, 5.0); break;
        case Step::kText: TextDB_set_value("Default", "greeting", "Hello again"); break;
        case Step::kOtherText: TextDB_set_value("Spanish", "greeting", "Hola otra vez"); break;
        case Step::kDialogue: {
            const auto [object, index] = FindDialogue();
            Dialog_block_set_text("Hello again", object, index, 0);
            break;
        }
        case Step::kSettingsRefused: {
            const test::RefusingDisk full(ENOSPC, 0, kProject);
            Controller_add_button();
            EditorUI::Get().SaveProject();
            Frames();
            EXPECT_EQ(Alert().rfind("Unable to save the project file", 0), 0u) << Alert();
            break;
        }
        case Step::kProjectRemoved:
            std::filesystem::remove(client.GetProjectFile());
            WatchBatch();
            Frames();
            EXPECT_EQ(Alert(), Q(kProject) + " was removed by another program.");
            break;
        case Step::kUndo: Edit_Undo(); break;
        case Step::kRedo: Edit_Redo(); break;
        case Step::kSave:
            client.SaveSceneCommand();
            Frames();
            break;
        case Step::kNoTextFile:
            std::filesystem::remove(folder + "/" + kText);
            WatchBatch();
            while (!Alert().empty()) Answer("OK");
            client.OpenProjectFolder(folder);
            Frames();
            ASSERT_TRUE(client.OpenSceneCommand((folder + "/" + kMain).c_str()));
            Frames();
            ASSERT_FALSE(Project_is_dirty());
            break;
        case Step::kExported: {
            auto fake = std::move(client.packageExport);
            client.packageExport = nullptr;
            panels.sheetAnswers.push_back(1002);
            panels.panelAnswers.push_back({Panels::kOK, folder + ".plk"});
            client.ExportCommand(0);
            const auto end = std::chrono::steady_clock::now() + test::kPatience;
            while (Alert().empty() && std::chrono::steady_clock::now() < end) Frames(1);
            EXPECT_EQ(Alert(), "The package was exported to " + Q(folder + ".plk") + ".");
            client.packageExport = std::move(fake);
            break;
        }
        }
        while (!Alert().empty()) Answer("OK");
    }
    EXPECT_EQ(Project_is_dirty(), !row.named.empty());
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        AppDelegate::Shared().Reset();
        AppDelegate::Shared().confirmQuit = [this] { return client.ConfirmQuit(); };
        panels.sheets.clear();
        const size_t asked = panels.panels.size();
        // Nothing asked, the export's panel opens.
        const bool exporting = std::string(road.doing) == "exporting";
        if (row.named.empty() && exporting) panels.panelAnswers.push_back({Panels::kCancel, ""});
        road.take();
        Frames();
        if (row.named.empty()) {
            EXPECT_TRUE(panels.sheets.empty()) << "nothing to ask about";
            continue;
        }
        ASSERT_EQ(panels.sheets.size(), 1u);
        EXPECT_EQ(panels.sheets[0].message, "Save changes to " + row.named + " before " + road.doing + "?");
        panels.sheetAnswers.push_back(1001);
        Frames();
        EXPECT_FALSE(Terminated());
        EXPECT_EQ(panels.panels.size(), asked);
        EXPECT_EQ(client.GetSceneFile(), untitled ? "" : folder + "/" + kMain);
    }
    if (row.named.empty()) {
        EXPECT_TRUE(Terminated());
        return;
    }
    // "Save" at the quit's question writes the files named, and no other
    // (a text database without a file gets none), and asks a name for the
    // scene only when it names it.
    const std::vector<std::string> files = {kProject, kMain, kText, kOther, kTalk, "Saved.pls"};
    std::map<std::string, ino_t> inodes;
    for (const std::string& file : files) inodes[file] = Inode(folder + "/" + file);
    const bool sceneNamed = untitled && row.named.find(Q("Untitled Scene")) != std::string::npos;
    const size_t asked = panels.panels.size();
    if (sceneNamed) panels.panelAnswers.push_back({Panels::kOK, folder + "/Saved.pls"});
    panels.sheets.clear();
    Quit();
    Frames();
    ASSERT_EQ(panels.sheets.size(), 1u);
    panels.sheetAnswers.push_back(1000);
    Frames(3);
    EXPECT_EQ(Alert(), "");
    EXPECT_TRUE(Terminated());
    EXPECT_FALSE(Project_is_dirty());
    EXPECT_EQ(panels.panels.size(), asked + (sceneNamed ? 1 : 0));
    for (const std::string& file : files) {
        const bool saved = std::find(row.saved.begin(), row.saved.end(), file) != row.saved.end();
        EXPECT_EQ(Inode(folder + "/" + file) != inodes[file], saved) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Edits, UnsavedFilesQuestionTest,
    ::testing::Values(
        UnsavedCase{"ASceneObject", {Step::kObject}, Q(kMain), {kMain}},
        UnsavedCase{"ASceneVariable", {Step::kSceneVariable}, Q(kMain), {kMain}},
        UnsavedCase{"AProjectVariable", {Step::kProjectVariable}, Q(kProject), {kProject}},
        UnsavedCase{"AProjectList", {Step::kProjectList}, Q(kProject), {kProject}},
        UnsavedCase{"AProjectVariablesValue", {Step::kProjectValue}, Q(kProject), {kProject}},
        UnsavedCase{"ATextDatabaseEntry", {Step::kText}, Q(kText), {kText}},
        UnsavedCase{"AnotherTextDatabasesEntry", {Step::kOtherText}, Q(kOther), {kOther}},
        UnsavedCase{"ADialogueScript", {Step::kDialogue}, Q(kTalk), {kTalk}},
        UnsavedCase{"SettingsTheProjectFileCouldNotTake", {Step::kSettingsRefused}, Q(kProject), {kProject}},
        UnsavedCase{"TheProjectFileRemoved", {Step::kProjectRemoved}, Q(kProject), {kProject}},
        UnsavedCase{"ASceneObjectAndAProjectVariable", {Step::kObject, Step::kProjectVariable},
                    Q(kMain) + " and " + Q(kProject), {kProject, kMain}},
        UnsavedCase{"TheProjectFileRemovedAndASceneObject", {Step::kProjectRemoved, Step::kObject},
                    Q(kMain) + " and " + Q(kProject), {kProject, kMain}},
        UnsavedCase{"AProjectVariableThenASceneObjectUndone", {Step::kProjectVariable, Step::kObject, Step::kUndo},
                    Q(kProject), {kProject}},
        UnsavedCase{"ASceneObjectThenAProjectVariableUndone", {Step::kObject, Step::kProjectVariable, Step::kUndo},
                    Q(kMain), {kMain}},
        UnsavedCase{"BothUndone", {Step::kObject, Step::kProjectVariable, Step::kUndo, Step::kUndo}, "", {}},
        UnsavedCase{"ASceneObjectSavedUndoneAndRedone", {Step::kObject, Step::kSave, Step::kUndo, Step::kRedo}, "",
                    {}},
        UnsavedCase{"AProjectVariableSavedThenUndone", {Step::kProjectVariable, Step::kSave, Step::kUndo}, Q(kProject),
                    {kProject}},
        UnsavedCase{"AProjectVariableAndATextDatabaseEntry", {Step::kProjectVariable, Step::kText},
                    Q(kProject) + " and " + Q(kText), {kProject, kText}},
        UnsavedCase{"AProjectVariableAndATextDatabaseEntryThroughAnExport",
                    {Step::kProjectVariable, Step::kText, Step::kExported}, Q(kProject) + " and " + Q(kText),
                    {kProject, kText}},
        UnsavedCase{"ASceneObjectAProjectVariableAndADialogueScript",
                    {Step::kObject, Step::kProjectVariable, Step::kDialogue},
                    Q(kMain) + ", " + Q(kProject) + " and " + Q(kTalk), {kProject, kMain, kTalk}},
        UnsavedCase{"FourFiles", {Step::kObject, Step::kProjectVariable, Step::kText, Step::kDialogue},
                    Q(kMain) + ", " + Q(kProject) + ", " + Q(kText) + " and " + Q(kTalk),
                    {kProject, kMain, kText, kTalk}},
        UnsavedCase{"EveryFile",
                    {Step::kObject, Step::kProjectVariable, Step::kText, Step::kOtherText, Step::kDialogue},
                    Q(kMain) + ", " + Q(kProject) + ", " + Q(kText) + " and 2 more files",
                    {kProject, kMain, kText, kOther, kTalk}},
        UnsavedCase{"ASceneObjectInASceneNeverSaved", {Step::kUntitled, Step::kObject}, Q("Untitled Scene"),
                    {"Saved.pls"}},
        UnsavedCase{"AProjectVariableBesideASceneNeverSaved", {Step::kUntitled, Step::kProjectVariable},
                    Q(kProject), {kProject}},
        UnsavedCase{"ATextDatabaseEntryBesideASceneNeverSaved", {Step::kUntitled, Step::kText}, Q(kText),
                    {kText}},
        UnsavedCase{"AProjectVariableBesideADatabaseWithoutAFile", {Step::kNoTextFile, Step::kProjectVariable},
                    Q(kProject), {kProject}},
        UnsavedCase{"ASceneObjectBesideADatabaseWithoutAFile", {Step::kNoTextFile, Step::kObject}, Q(kMain),
                    {kMain}},
        UnsavedCase{"AnotherTextDatabasesEntryBesideADatabaseWithoutAFile", {Step::kNoTextFile, Step::kOtherText},
                    Q(kOther), {kOther}}),
    [](const ::testing::TestParamInfo<UnsavedCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace PL

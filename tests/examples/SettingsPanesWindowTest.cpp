// The settings panes in the real window: each opened by its menu item or
// button, drawn inside the screen with its items inside its window, and kept
// as a PNG for a look.
#include "EditorWindow.h"

#include <sys/stat.h>

#include "editor/core/AchievementCommands.h"
#include "editor/core/Commands.h"
#include "editor/core/ControllerCommands.h"
#include "editor/core/GenerationCommands.h"
#include "editor/core/SnapshotCommands.h"
#include "editor/core/StageCommands.h"
#include "editor/ui/SnapshotsPane.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/Project.h"
#include "engine/variables/AchievementManager.h"
#include "platform/os/Panels_ImGui.h"
#include "services/OnlineServiceSettings.h"
#include "support/LoopbackHttpServer.h"

namespace PL {
namespace {

using namespace window_test;

class SettingsPanesWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "SettingsPanesWindow"; }
    void SetUp() override {
        EditorWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        EditorUI::Get().MenuOpenScene((project + "/Main.pls").c_str());
        Frames(2);
    }
    // The probed picture shows the file's own opaque pixels: an icon handle
    // kept from an earlier start once drew whatever texture took its place.
    void ExpectPicture(const char* label, const char* file) {
        const UiProbeItem* item = UiProbe::Find(label);
        ASSERT_NE(item, nullptr) << label;
        const PictureFile picture = ReadPictureFile(file);
        ASSERT_FALSE(picture.rgba.empty()) << file;
        const int w = picture.width, h = picture.height;
        int compared = 0;
        for (int y = h / 8; y < h; y += h / 4)
            for (int x = w / 8; x < w; x += w / 4) {
                const uint8_t* p = picture.At(x, y);
                if (p[3] != 255) continue;
                ++compared;
                EXPECT_TRUE(Near(At(ImVec2(item->rect.Min.x + float(x), item->rect.Min.y + float(y))),
                                 Rgb{p[0], p[1], p[2]}, 16))
                    << label << " at " << x << ", " << y;
            }
        EXPECT_GT(compared, 3) << file;
    }
    // The wheel turned over Project Settings, as an author turns it, until
    // the item shows whole; its middle.
    ImVec2 ShowInSettings(const std::string& label) {
        const Pane* pane = EditorUI::Get().GetPane(EditorUI::kProjectSettingsPane);
        EXPECT_TRUE(pane && pane->open);
        if (!pane || !pane->open) return ImVec2(-1, -1);
        Move(ImVec2(pane->x + pane->width * 0.5f, pane->y + pane->height * 0.5f));
        for (int i = 0; i < 30; ++i) {
            UiProbe::Clear();
            Frames(1);
            const UiProbeItem* item = UiProbe::Find(label);
            if (!item) break;
            const float top = pane->y + ImGui::GetFrameHeight(), bottom = pane->y + pane->height - 4.0f;
            if (item->rect.Min.y >= top && item->rect.Max.y <= bottom) break;
            SDL_Event e{};
            e.type = SDL_MOUSEWHEEL;
            e.wheel.y = item->rect.Min.y < top ? 1 : -1;
            Push(e);
            Frames(2);
        }
        return Probed(label);
    }
    void PressInSettings(const std::string& label) {
        Click(ShowInSettings(label));
        Frames(3);
    }
    // Project Settings closed with its title bar's close button, baring
    // what it floats over.
    void CloseProjectSettings() {
        const ImGuiWindow* window = ImGui::FindWindowByName("Project Settings");
        ASSERT_NE(window, nullptr);
        const ImRect bar = window->TitleBarRect();
        const ImGuiStyle& style = ImGui::GetStyle();
        const float half = ImGui::GetFontSize() * 0.5f;
        Click(ImVec2(bar.Max.x - style.FramePadding.x - half, bar.Min.y + style.FramePadding.y + half));
        Frames(2);
        ASSERT_FALSE(EditorUI::Get().GetPane(EditorUI::kProjectSettingsPane)->open);
    }
    // A new Title typed over the old, then Return unless told not to.
    void TypeTitle(const char* title, bool enter = true) {
        Click(ShowInSettings("##pset_title"));
        Chord(SDL_SCANCODE_A, false);
        TypeName(title);
        if (enter) Key(SDL_SCANCODE_RETURN);
        Frames(2);
    }
    // Each pane's change as an author makes it, from Project Settings open:
    // a Title typed, an achievement added, a virtual button added and named.
    enum class Edit { kTitle, kAchievement, kButton };
    struct PaneEdit {
        Edit edit;
        const char* name;
        const char* inFile; // what the project file holds once it is saved
    };
    static constexpr PaneEdit kEdits[] = {
        {Edit::kTitle, "Project Settings' Title", "Acme Quest"},
        {Edit::kAchievement, "Achievements' Add Achievement", "New Achievement 1"},
        {Edit::kButton, "Controller Setup's Add Virtual Button", "Jump"},
    };
    void Make(Edit edit) {
        switch (edit) {
        case Edit::kTitle: TypeTitle("Acme Quest"); break;
        case Edit::kAchievement:
            PressInSettings("Edit Achievements...");
            CloseProjectSettings();
            PressWhenShown("Add Achievement");
            Frames(2);
            break;
        case Edit::kButton:
            PressInSettings("Configure Controller...");
            CloseProjectSettings();
            PressWhenShown("Add Virtual Button");
            Frames(2);
            // The new button's name field has the keys.
            TypeName("Jump");
            Key(SDL_SCANCODE_RETURN);
            Frames(2);
            break;
        }
        // Project Settings again, on top, for the next.
        ChooseMenu("Window", "Project Settings");
        Frames(3);
    }
    // The editor's project as the panes would have changed it.
    static std::string EditorTitle() { return GetEditorAppRoot(false)->project->GetTitle(); }
    static int32_t EditorAchievements() { return GetEditorAppRoot(false)->achievementManager->GetCount(); }
    static int32_t EditorButtons() { return GetEditorAppRoot(false)->inputManager->GetVirtualButtonCount(); }
    const SheetRequest* Sheet() const {
        const auto* panels = dynamic_cast<const Panels_ImGui*>(client.GetPanels());
        return panels ? panels->GetSheet() : nullptr;
    }
    // Edit's first item as the menu shows it: its title and whether it can be chosen.
    static std::string FirstEditItem() {
        const MainMenu_Linux& menu = MainMenu_Linux::Shared();
        const MenuEntry* undo = menu.Find("Edit", "Undo");
        return undo ? menu.TitleOf(*undo) + (menu.IsEnabled(*undo) ? "" : " (greyed)") : "";
    }
};

TEST_F(SettingsPanesWindow, ProjectSettingsAndControllerSetup) {
    ChooseMenu("Window", "Project Settings");
    Frames(3);
    ExpectInside(EditorUI::kProjectSettingsPane, {"##pset_title", "##pset_wPixels", "##pset_resizeBehav"});
    Shot("project-settings");

    // Its button, when the window shows it; scrolled down otherwise.
    const UiProbeItem* configure = UiProbe::Find("Configure Controller...");
    const Pane* settings = EditorUI::Get().GetPane(EditorUI::kProjectSettingsPane);
    if (configure && configure->rect.Max.y < settings->y + settings->height) {
        Click(configure->rect.GetCenter());
    } else {
        EditorUI::Get().MenuShowControllerSetup();
    }
    Frames(3);
    EditorUI::Get().GetPane(EditorUI::kProjectSettingsPane)->open = false;
    const uint64_t button = Controller_add_button();
    Controller_set_button_info(button, "Jump", 0, false);
    Controller_set_button_inputs(button, 1ULL << 0, 1ULL << 41, 0);
    Frames(3);
    ExpectInside(EditorUI::kControllerSetupPane, {"##pset_title_0", "##_buttons_menu_0", "##_keys_menu_0"});
    Shot("controller-setup");
}

// Project Settings, Achievements and Controller Setup write the project file
// at each change: the change is saved, so nothing counts as unsaved, no mark,
// no step to undo, and neither Export nor Quit asks about it.
TEST_F(SettingsPanesWindow, AChangeThePanesSaveAtOnceCountsAsSaved) {
    const std::string file = project + "/Sample.plp", scene = ReadAll(project + "/Main.pls");
    ASSERT_FALSE(Marked()) << Title();
    ChooseMenu("Window", "Project Settings");
    Frames(3);
    for (const PaneEdit& edit : kEdits) {
        SCOPED_TRACE(edit.name);
        const std::string before = ReadAll(file);
        Make(edit.edit);
        Shot(std::string("saved-at-once-") + edit.inFile);
        EXPECT_TRUE(ReadAll(file) != before) << "written at once";
        EXPECT_NE(ReadAll(file).find(edit.inFile), std::string::npos);
        EXPECT_FALSE(Marked()) << Title();
        EXPECT_EQ(FirstEditItem(), "Undo (greyed)");
    }
    EXPECT_EQ(EditorTitle(), "Acme Quest");
    EXPECT_EQ(EditorAchievements(), 1);
    EXPECT_EQ(EditorButtons(), 1);
    // Export goes straight to its panel.
    Chord(SDL_SCANCODE_E, false);
    Frames(3);
    EXPECT_FALSE(UiProbe::Find("sheet:Save")) << "Export asked: " << (Sheet() ? Sheet()->message : "");
    PressWhenShown("panel:Cancel");
    Frames(2);
    // Quit ends at once, leaving the files as the panes wrote them.
    const std::string saved = ReadAll(file);
    Chord(SDL_SCANCODE_Q, false);
    Frames(3);
    EXPECT_EQ(Sheet(), nullptr) << "Quit asked: " << Sheet()->message;
    EXPECT_TRUE(client.IsTerminated());
    EXPECT_TRUE(ReadAll(file) == saved);
    EXPECT_TRUE(ReadAll(project + "/Main.pls") == scene);
}

// Another program removes the project file: told, the title marked, and
// Quit asks about the project file. A Company typed and entered writes it
// again whole: the mark goes, Quit asks nothing and ends, and the scene's
// file is left as it was.
TEST_F(SettingsPanesWindow, TheProjectFileAPaneWritesAgainAfterItsRemovalCountsAsSaved) {
    const std::string file = project + "/Sample.plp", sceneFile = project + "/Main.pls";
    const std::string scene = ReadAll(sceneFile), title = EditorTitle();
    struct stat before {};
    ASSERT_EQ(::stat(sceneFile.c_str(), &before), 0);
    ASSERT_FALSE(Marked()) << Title();
    ChooseMenu("Window", "Project Settings");
    Frames(3);
    ASSERT_EQ(::unlink(file.c_str()), 0);
    EXPECT_EQ(AwaitAlert(), "\xE2\x80\x9CSample.plp\xE2\x80\x9D was removed by another program.");
    Shot("project-file-removed-1-told");
    PressWhenShown("Alert/OK");
    Frames(2);
    EXPECT_TRUE(Marked()) << Title();
    Chord(SDL_SCANCODE_Q, false);
    ASSERT_TRUE(FramesUntil([&] { return Sheet() != nullptr; }));
    EXPECT_EQ(Sheet()->message, "Save changes to \xE2\x80\x9CSample.plp\xE2\x80\x9D before closing?");
    PressWhenShown("sheet:Cancel");
    Frames(2);
    ASSERT_FALSE(client.IsTerminated());

    Click(ShowInSettings("##pset_company"));
    TypeName("Acme");
    Key(SDL_SCANCODE_RETURN);
    Frames(3);
    Shot("project-file-removed-2-written-again");
    EXPECT_EQ(Alert(), "");
    const std::string written = ReadAll(file);
    EXPECT_NE(written.find("Acme"), std::string::npos);
    EXPECT_NE(written.find(title), std::string::npos) << "written whole";
    EXPECT_FALSE(Marked()) << Title();
    AwaitWatch();
    EXPECT_EQ(Alert(), "") << "the editor's own write";
    EXPECT_FALSE(Marked()) << Title();
    Chord(SDL_SCANCODE_Q, false);
    Frames(3);
    EXPECT_EQ(Sheet(), nullptr) << "Quit asked: " << Sheet()->message;
    EXPECT_TRUE(client.IsTerminated());
    EXPECT_TRUE(ReadAll(file) == written);
    struct stat after {};
    ASSERT_EQ(::stat(sceneFile.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the scene was not written";
    EXPECT_TRUE(ReadAll(sceneFile) == scene);
}

// With the scene edited too, the questions ask about the scene alone, and
// "Don't Save" leaves the project file as the pane wrote it.
TEST_F(SettingsPanesWindow, WithTheSceneEditedTooTheQuestionsAskAboutTheSceneAlone) {
    const std::string file = project + "/Sample.plp", scene = ReadAll(project + "/Main.pls");
    ChooseMenu("Object", "Create Empty Game Object");
    Frames(2);
    ASSERT_TRUE(Marked());
    ChooseMenu("Window", "Project Settings");
    Frames(3);
    TypeTitle("Acme Quest");
    EXPECT_NE(ReadAll(file).find("Acme Quest"), std::string::npos);
    EXPECT_TRUE(Marked()) << "the scene's edit";
    EXPECT_EQ(FirstEditItem(), "Undo Create Empty Object");
    Chord(SDL_SCANCODE_E, false);
    ASSERT_TRUE(FramesUntil([&] { return Sheet() != nullptr; }));
    EXPECT_EQ(Sheet()->message, "Save changes to \xE2\x80\x9CMain.pls\xE2\x80\x9D before exporting?");
    PressWhenShown("sheet:Cancel");
    Frames(2);
    const std::string saved = ReadAll(file);
    Chord(SDL_SCANCODE_Q, false);
    ASSERT_TRUE(FramesUntil([&] { return Sheet() != nullptr; }));
    Shot("scene-edited-quit");
    EXPECT_EQ(Sheet()->message, "Save changes to \xE2\x80\x9CMain.pls\xE2\x80\x9D before closing?");
    EXPECT_EQ(Sheet()->informative, "If you don't save, your changes will be lost.");
    PressWhenShown("sheet:Don't Save");
    Frames(3);
    EXPECT_TRUE(client.IsTerminated());
    EXPECT_TRUE(ReadAll(file) == saved) << "the title stays, as saved";
    EXPECT_TRUE(ReadAll(project + "/Main.pls") == scene);
}

// A change the project file refuses (made read-only) is told at once and
// counts as unsaved: the title is marked, the questions name the project
// file alone, a "Save" that is refused again keeps the editor open, and,
// once the file can be written, "Save" writes the project file alone while
// "Don't Save" leaves it as it was.
class RefusedSettingsWindow : public SettingsPanesWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(RefusedSettingsWindow, AChangeTheProjectFileRefusesIsToldAndCountsAsUnsaved) {
    const bool save = GetParam();
    const std::string file = project + "/Sample.plp", scene = ReadAll(project + "/Main.pls");
    const std::string before = ReadAll(file);
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    ChooseMenu("Window", "Project Settings");
    Frames(3);
    TypeTitle("Acme Quest");
    ASSERT_TRUE(FramesUntil([] { return !Alert().empty(); }));
    EXPECT_EQ(Alert().rfind("Unable to save the project file \xE2\x80\x9C" + file + "\xE2\x80\x9D", 0), 0u) << Alert();
    Shot(std::string("refused-") + (save ? "save" : "dont-save") + "-1-told");
    PressWhenShown("Alert/OK");
    Frames(2);
    EXPECT_TRUE(ReadAll(file) == before);
    EXPECT_EQ(EditorTitle(), "Acme Quest") << "kept in the editor";
    EXPECT_TRUE(Marked()) << Title();
    EXPECT_EQ(FirstEditItem(), "Undo (greyed)");

    Chord(SDL_SCANCODE_E, false);
    ASSERT_TRUE(FramesUntil([&] { return Sheet() != nullptr; }));
    EXPECT_EQ(Sheet()->message, "Save changes to \xE2\x80\x9CSample.plp\xE2\x80\x9D before exporting?");
    PressWhenShown("sheet:Cancel");
    Frames(2);
    // Saved while the file is still read-only: refused and told again.
    Chord(SDL_SCANCODE_Q, false);
    ASSERT_TRUE(FramesUntil([&] { return Sheet() != nullptr; }));
    EXPECT_EQ(Sheet()->message, "Save changes to \xE2\x80\x9CSample.plp\xE2\x80\x9D before closing?");
    EXPECT_EQ(Sheet()->informative, "If you don't save, your changes will be lost.");
    PressWhenShown("sheet:Save");
    ASSERT_TRUE(FramesUntil([] { return !Alert().empty(); }));
    EXPECT_NE(Alert().find("project file"), std::string::npos) << Alert();
    PressWhenShown("Alert/OK");
    Frames(2);
    EXPECT_FALSE(client.IsTerminated());
    EXPECT_TRUE(Marked());

    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    Chord(SDL_SCANCODE_Q, false);
    ASSERT_TRUE(FramesUntil([&] { return Sheet() != nullptr; }));
    EXPECT_EQ(Sheet()->message, "Save changes to \xE2\x80\x9CSample.plp\xE2\x80\x9D before closing?");
    Shot(std::string("refused-") + (save ? "save" : "dont-save") + "-2-asked");
    PressWhenShown(save ? "sheet:Save" : "sheet:Don't Save");
    Frames(3);
    EXPECT_TRUE(client.IsTerminated());
    EXPECT_EQ(ReadAll(file).find("Acme Quest") != std::string::npos, save);
    if (!save) {
        EXPECT_TRUE(ReadAll(file) == before);
    }
    EXPECT_TRUE(ReadAll(project + "/Main.pls") == scene);
}

INSTANTIATE_TEST_SUITE_P(Answers, RefusedSettingsWindow, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Save" : "DontSave");
                         });

// While the game plays, Project Settings, Achievements and Controller Setup
// show the settings without taking an edit: a Title typed before Play and
// entered after it, one typed and entered during Play, Add Achievement and
// Add Virtual Button change nothing in the editor, in the game or on the
// disk, and after Stop the panes edit again.
TEST_F(SettingsPanesWindow, DuringPlayTheSettingsPanesTakeNoEdit) {
    const std::string file = project + "/Sample.plp", before = ReadAll(file);
    const std::string title = EditorTitle();
    ChooseMenu("Window", "Project Settings");
    Frames(3);
    TypeTitle("Half", false);
    Chord(SDL_SCANCODE_P, false);
    Frames(3);
    ASSERT_TRUE(Player_is_running());
    Handle<AppRoot> game = GetPlayModeAppRoot(false);
    ASSERT_TRUE(game.IsValid());
    Key(SDL_SCANCODE_RETURN);
    Frames(2);
    if (!EditorUI::Get().GetPane(EditorUI::kProjectSettingsPane)->open) {
        ChooseMenu("Window", "Project Settings");
        Frames(3);
    }
    TypeTitle("PlayTitle");
    // The usage statistics toggle: greyed, and a click on it changes nothing.
    const char* const statistics = "Allow Quorvane to collect anonymous usage statistics.";
    const uint8_t allowed = GetEditorAppRoot(false)->project->usageStatistics;
    // Its frame's colour at the side the knob leaves.
    const auto frameSide = [&] {
        const ImVec2 middle = ShowInSettings(statistics);
        const ImRect frame = UiProbe::Find(statistics)->rect;
        return ImVec2(allowed ? frame.Min.x + 3.0f : frame.Max.x - 3.0f, middle.y);
    };
    const ImVec2 toggle = ShowInSettings(statistics);
    const ImVec2 side = frameSide();
    Shot("play-1-project-settings");
    const Rgb greyed = At(side);
    Click(toggle);
    Frames(2);
    EXPECT_EQ(GetEditorAppRoot(false)->project->usageStatistics, allowed);
    EXPECT_EQ(game->project->usageStatistics, allowed);
    PressInSettings("Edit Achievements...");
    EXPECT_TRUE(EditorUI::Get().GetPane(EditorUI::kAchievementsPane)->open) << "shown during Play";
    CloseProjectSettings();
    PressWhenShown("Add Achievement");
    Frames(2);
    Shot("play-2-achievements");
    ChooseMenu("Window", "Project Settings");
    Frames(3);
    PressInSettings("Configure Controller...");
    EXPECT_TRUE(EditorUI::Get().GetPane(EditorUI::kControllerSetupPane)->open) << "shown during Play";
    CloseProjectSettings();
    PressWhenShown("Add Virtual Button");
    Frames(2);
    Shot("play-3-controller-setup");
    EXPECT_EQ(EditorTitle(), title);
    EXPECT_EQ(std::string(game->project->GetTitle()), title) << "nor the game's";
    EXPECT_EQ(EditorAchievements(), 0);
    EXPECT_EQ(game->achievementManager->GetCount(), 0);
    EXPECT_EQ(EditorButtons(), 0);
    EXPECT_EQ(game->inputManager->GetVirtualButtonCount(), 0);
    EXPECT_FALSE(Marked()) << Title();
    EXPECT_TRUE(ReadAll(file) == before);

    ChooseMenu("Run", "Stop");
    Frames(3);
    ASSERT_FALSE(Player_is_running());
    EXPECT_EQ(EditorTitle(), title);
    EXPECT_FALSE(Marked()) << Title();
    EXPECT_TRUE(ReadAll(file) == before);
    // The panes edit again once the game has stopped.
    ChooseMenu("Window", "Project Settings");
    Frames(3);
    const ImVec2 sideAfter = frameSide();
    Shot("play-4-stopped");
    EXPECT_FALSE(Near(At(sideAfter), greyed, 8)) << "the toggle was greyed during Play";
    TypeTitle("After Stop");
    EXPECT_EQ(EditorTitle(), "After Stop");
    EXPECT_NE(ReadAll(file).find("After Stop"), std::string::npos);
    EXPECT_FALSE(Marked()) << Title();
}

TEST_F(SettingsPanesWindow, LoginAfterAFailedLogIn) {
    test::LoopbackHttpServer server;
    test::LoopbackHttpServer::Reply refused;
    refused.status = 400;
    refused.body = "{\"error\":{\"message\":\"INVALID_PASSWORD\"}}";
    server.SetReply("POST", "/login", refused);
    OnlineServiceSettings online = GetOnlineServiceSettings();
    online.accountLoginUrl = server.Url("/login");
    SetOnlineServiceSettings(online);
    ChooseMenu("Window", "Sign In...");
    Frames(3);
    Click(Probed("Sign In"));
    Frames(2);
    EXPECT_TRUE(FramesUntil([] { return !Account_is_logging_in(); }));
    Frames(3);
    EXPECT_FALSE(Account_is_logged_in());
    EXPECT_TRUE(Account_has_login_error());
    ExpectInside(EditorUI::kLoginPane, {"##_Username", "##_Password", "Sign In", "Cancel"});
    Shot("login-failed");
    ExpectPicture("popup picture", PL_SOURCE_DIR "/Assets/monkey_a.png");
    SetOnlineServiceSettings(OnlineServiceSettings());
}

TEST_F(SettingsPanesWindow, SnapshotsWithTwo) {
    // A red picture in the middle of the stage: its snapshot must show red,
    // not blue, whatever byte order the capture and the upload use.
    const std::string red = project + "/Red.png";
    std::vector<uint8_t> pixels(size_t(200) * 120 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 230;
        pixels[i + 1] = 20;
        pixels[i + 2] = 20;
        pixels[i + 3] = 255;
    }
    ASSERT_NE(stbi_write_png(red.c_str(), 200, 120, 4, pixels.data(), 200 * 4), 0);
    const ImRect stage = Stage();
    Scene_add_image(red.c_str(), int32_t(stage.GetWidth() * 0.5f), int32_t(stage.GetHeight() * 0.5f));
    Frames(3);
    ChooseMenu("Window", "Snapshots");
    Frames(3);
    Click(Probed("+"));
    Frames(3);
    Click(Probed("+"));
    Frames(4);
    EXPECT_EQ(Snapshot_get_count(), 2);
    const auto* pane = static_cast<const SnapshotsPane*>(EditorUI::Get().GetPane(EditorUI::kSnapshotsPane));
    EXPECT_EQ(pane->Rows().size(), 2u);

    ExpectInside(EditorUI::kSnapshotsPane, {"+", "-", "Apply", "Update", "##snapshotimg_0"});
    Shot("snapshots");
    // The pictures are the pane's only saturated pixels.
    int redPixels = 0, bluePixels = 0;
    const int x0 = int(pane->x), y0 = int(pane->y);
    const int x1 = std::min(int(pane->x + pane->width), int(width)), y1 = std::min(int(pane->y + pane->height), int(height));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Rgb c = At(ImVec2(float(x), float(y)));
            redPixels += c.r > 180 && c.g < 80 && c.b < 80;
            bluePixels += c.b > 180 && c.g < 80 && c.r < 80;
        }
    EXPECT_GT(redPixels, 20);
    EXPECT_EQ(bluePixels, 0);
}

} // namespace
} // namespace PL

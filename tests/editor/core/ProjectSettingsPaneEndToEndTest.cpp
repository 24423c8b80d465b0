// The Project Settings pane over the real editor core: the project file on
// disk after each step, read back as a project.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <SDL_scancode.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "editor/core/Commands.h"
#include "editor/core/Editor.h"
#include "editor/core/StageCommands.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/ProjectSettingsPane.h"
#include "editor/ui/UiProbe.h"
#include "engine/core/AppRoot.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/Project.h"
#include "CoreUiTest.h"

using namespace PL;

namespace {

// Works the Project Settings pane with simulated mouse and keyboard and judges the result by the
// project file on disk. SetUp saves a project, builds the UI and connects the pane's save callback
// to Project_save, so a committed field ends up in that file. Type fills a field without
// committing it, the test presses Return, and Reread loads the file into a separate project. Body
// draws the pane and has to run in each simulated frame, as input is only handled while the pane
// is drawn.
class ProjectSettingsPaneEndToEnd : public test::CoreUiTest {
protected:
    void SetUp() override {
        CoreUiTest::SetUp();
        path = dir / "project/Game.plp";
        ASSERT_TRUE(Project_save(path.c_str()));
        ui = std::make_unique<EditorUI>();
        ui->CreatePanes();
        // As the shell does: the pane's save writes the open project's file.
        ui->callbacks.saveProject = [this] { EXPECT_TRUE(Project_save(path.c_str())); };
        pane = ui->GetPane(EditorUI::kProjectSettingsPane);
        pane->available = true;
        pane->open = true;
        MoveMouse(5, 5);
        // The window can be found by name only after it has been drawn, so these frames come
        // before the lookup.
        Frames(3, Body());
        // Undocked, the pane keeps the place it picks for itself: all of it on the screen.
        if (ImGuiWindow* window = ImGui::FindWindowByName("Project Settings")) {
            ImGui::SetWindowPos(window, ImVec2(0, 0));
            ImGui::SetWindowSize(window, ImVec2(600, 1000));
        }
        Frames(2, Body());
    }
    // Captures this, so the returned function must not outlive the fixture. Position and size are
    // set before BeginPane because they apply to the next window begun.
    std::function<void()> Body() {
        return [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 1000));
            pane->BeginPane(view);
            pane->UpdatePane(view);
            pane->EndPane(view);
        };
    }
    std::string File() const { return ReadFile(path); }
    // A new project object, so the checks see what was written to the file and not what the open
    // project holds in memory.
    Handle<Project> Reread() const {
        Handle<Project> project = NewObject<Project>(0);
        EXPECT_TRUE(project->Load(path.c_str(), root->contentStorage));
        return project;
    }
    // Selects the old text with Ctrl+A so that the typed text replaces it. Return is left to the
    // caller, which lets a test look at the file before the commit.
    void Type(const std::string& field, const char* text) {
        const UiProbeItem* item = Probe(field);
        ASSERT_NE(item, nullptr) << field;
        Click(item->rect.GetCenter(), Body());
        SetCtrl(true);
        PressKey(SDL_SCANCODE_A, Body());
        // Ctrl has to be up again before typing, or the letters could be taken as shortcuts.
        SetCtrl(false);
        TypeText(text);
        Frame(Body());
    }

    std::string path;
    // Borrowed from ui, so it is valid only as long as ui keeps its panes.
    Pane* pane = nullptr;
};

TEST_F(ProjectSettingsPaneEndToEnd, TheFileChangesOnEnterAndReadsBackWithTheTitleAndWidth) {
    const std::string before = File();
    Type("##pset_title", "My Game");
    Frames(2, Body());
    EXPECT_EQ(File(), before) << "typing alone changes nothing";

    PressKey(SDL_SCANCODE_RETURN, Body());
    Frames(2, Body());
    const std::string titled = File();
    EXPECT_NE(titled.find("My Game"), std::string::npos) << "the title chunk holds the text";
    EXPECT_EQ(Reread()->GetTitle(), std::string("My Game"));

    Type("##pset_wPixels", "800");
    PressKey(SDL_SCANCODE_RETURN, Body());
    Frames(2, Body());

    const Handle<Project> reread = Reread();
    EXPECT_EQ(reread->screenWidth, 800);
    // Saving the width must not bring back the title from before the first commit.
    EXPECT_EQ(reread->GetTitle(), std::string("My Game"));
}

// A text committed in one field keeps the others: the record the pane
// holds pointed at texts its own commit replaced.
TEST_F(ProjectSettingsPaneEndToEnd, ATextCommittedInOneFieldKeepsTheOthers) {
    // Each row names the field to type into and all three texts expected in the file afterwards;
    // only that field's column differs from the starting values.
    const struct {
        const char* field;
        const char* title;
        const char* company;
        const char* copyright;
    } cases[] = {
        {"##pset_title", "New Title", "Acme Studio", "(c) Acme"},
        {"##pset_company", "Old Title", "New Company", "(c) Acme"},
        {"##pset_copyright", "Old Title", "Acme Studio", "New Copyright"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        ProjectInfo info;
        // Starts from the current record so that the settings not named here keep their values.
        Engine_getProjectInfo(&info);
        info.title = "Old Title";
        info.company = "Acme Studio";
        info.copyright = "(c) Acme";
        info.firstScene = "Levels/Start.pls";
        Project_set_info(&info);
        // Gives the pane frames to take up the new record before a field is edited.
        Frames(2, Body());
        // The std::string makes this compare characters; two const char pointers would be compared
        // by address.
        Type(c.field, c.field == std::string("##pset_title")     ? "New Title"
                      : c.field == std::string("##pset_company") ? "New Company"
                                                                 : "New Copyright");
        PressKey(SDL_SCANCODE_RETURN, Body());
        Frames(2, Body());
        const Handle<Project> reread = Reread();
        EXPECT_EQ(reread->GetTitle(), std::string(c.title));
        EXPECT_EQ(reread->GetCompany(), std::string(c.company));
        EXPECT_EQ(reread->GetCopyright(), std::string(c.copyright));
        // Never typed into, so it shows that a commit also keeps texts outside the three edited
        // fields.
        EXPECT_EQ(reread->GetFirstScene(), std::string("Levels/Start.pls"));
    }
}

} // namespace

// The file panels in the real window, driven with the pointer and keys: New
// Project makes the folder it is given; a save panel opens in the project,
// keeps its buttons where they are while its hint comes and goes, takes
// Enter in the folder field as going there only, and takes a name typed as
// it opens, or after going up and into a folder, Enter saving it.
#include "EditorWindow.h"

#include <filesystem>

#include "editor/ui/ModalDialog.h"
#include "platform/os/Panels_ImGui.h"

namespace PL {
namespace {

using namespace window_test;

class PanelsWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "PanelsWindow"; }
    // The panel's items as drawn in the last frame.
    const UiProbeItem* Item(const std::string& label) {
        UiProbe::Clear();
        Frames(1);
        return UiProbe::Find(label);
    }
    std::string Alert() {
        const ModalDialog* alert = EditorUI::Get().GetModalDialog();
        return alert && alert->open ? alert->GetMessage() : std::string();
    }
    void CloseAlert() {
        EditorUI::Get().GetModalDialog()->open = false;
        Frames(2);
    }
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }
};

TEST_F(PanelsWindow, NewProjectMakesTheFolderItIsGiven) {
    // "Choose" right after typing the new folder's name, and Enter first
    // (which makes the folder) then "Choose": both make the project there.
    const struct {
        const char* name;
        bool enterFirst;
    } rows[] = {{"Quest", false}, {"Voyage", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string open = client.GetProjectFile();
        ChooseMenu("File", "New Project...");
        Frames(2);
        ASSERT_NE(Item("panel:Sample"), nullptr) << "opens beside the open project";
        Click(Probed("panel:New Folder"));
        Frames(2); // the name field takes the keys
        Type(row.name);
        const std::string folder = dir / row.name;
        if (row.enterFirst) {
            Key(SDL_SCANCODE_RETURN);
            Frames(1);
            EXPECT_TRUE(Exists(folder)) << "Enter makes the folder";
            EXPECT_EQ(client.GetProjectFile(), open) << "and chooses nothing yet";
            EXPECT_EQ(Alert(), "");
        }
        Shot(std::string("1-named-") + row.name);
        Click(Probed("panel:Choose"));
        Frames(3);
        Shot(std::string("2-chosen-") + row.name);
        EXPECT_EQ(Alert(), "");
        const std::string made = folder + "/" + row.name + ".plp";
        EXPECT_TRUE(Exists(made));
        EXPECT_EQ(client.GetProjectFile(), made);
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            EXPECT_NE(entry.path().extension(), ".plp") << "the parent is never the project: " << entry.path();
    }
    // A folder that holds a project is refused, with its message.
    const std::string before = client.GetProjectFile();
    ChooseMenu("File", "New Project...");
    Frames(2);
    Click(Probed("panel:Sample"));
    Click(Probed("panel:Choose"));
    Frames(3);
    Shot("3-refused");
    EXPECT_NE(Alert().find("already holds a project"), std::string::npos) << Alert();
    EXPECT_EQ(client.GetProjectFile(), before);
    EXPECT_EQ(ReadAll(project + "/Sample.plp"), projectFile);
    CloseAlert();
}

TEST_F(PanelsWindow, ASavePanelOpensInTheProjectAndKeepsItsButtons) {
    std::filesystem::create_directories(project + "/levels");
    EditorUI::Get().MenuOpenScene((project + "/Main.pls").c_str());
    Frames(2);
    const std::string mainScene = ReadAll(project + "/Main.pls");
    ChooseMenu("File", "Save Scene As...");
    Frames(2);
    ASSERT_NE(Item("panel:Main.pls"), nullptr) << "opens in the scene's folder, the project";
    const ImRect save = Item("panel:Save")->rect;
    const ImRect cancel = Item("panel:Cancel")->rect;
    // Save with no name: the hint shows, and the buttons stay put.
    Click(save.GetCenter());
    Frames(1);
    Shot("1-hint");
    EXPECT_EQ(Item("panel:Save")->rect.Min.x, save.Min.x);
    EXPECT_EQ(Item("panel:Save")->rect.Min.y, save.Min.y);
    EXPECT_EQ(Item("panel:Cancel")->rect.Min.y, cancel.Min.y);
    // A name typed clears it; the buttons still stay.
    Click(Probed("panel:name"));
    Type("Quest");
    Frames(1);
    Shot("2-named");
    EXPECT_EQ(Item("panel:Save")->rect.Min.x, save.Min.x);
    EXPECT_EQ(Item("panel:Save")->rect.Min.y, save.Min.y);

    // Enter in the folder field goes to the folder typed, and saves nothing.
    Click(Probed("panel:folder"));
    Key(SDL_SCANCODE_END);
    Type("/levels");
    Key(SDL_SCANCODE_RETURN);
    Frames(2);
    Shot("3-folder-entered");
    EXPECT_NE(Item("panel:Save"), nullptr) << "the panel stays open";
    EXPECT_FALSE(Exists(project + "/levels/Quest.pls"));
    EXPECT_FALSE(Exists(project + "/Quest.pls"));
    EXPECT_EQ(client.GetSceneFile(), project + "/Main.pls");
    // Save then saves there, under the name typed.
    Click(Probed("panel:Save"));
    Frames(3);
    EXPECT_TRUE(Exists(project + "/levels/Quest.pls"));
    EXPECT_EQ(client.GetSceneFile(), project + "/levels/Quest.pls");
    EXPECT_EQ(ReadAll(project + "/Main.pls"), mainScene);

    // The next Save Scene As opens where that scene is.
    ChooseMenu("File", "Save Scene As...");
    Frames(2);
    EXPECT_NE(Item("panel:Quest.pls"), nullptr) << "opens in the folder of the scene being saved";
    Click(Probed("panel:Cancel"));
    Frames(2);
}

TEST_F(PanelsWindow, ASavePanelTakesANameTypedAtOnceAndEnterSaves) {
    EditorUI::Get().MenuOpenScene((project + "/Main.pls").c_str());
    Frames(2);
    ChooseMenu("File", "Save Scene As...");
    Frames(2);
    // No click on the field first: the name field has the keys as it opens.
    Type("Level");
    Key(SDL_SCANCODE_RETURN);
    Frames(3);
    Shot("1-typed-and-entered");
    EXPECT_EQ(Item("panel:Save"), nullptr) << "Enter in the name field saves and closes the panel";
    EXPECT_TRUE(Exists(project + "/Level.pls"));
    EXPECT_EQ(client.GetSceneFile(), project + "/Level.pls");
}

// The author goes up a folder and back down into another by the pointer; the
// name typed then is still the file's, with no click on the field.
TEST_F(PanelsWindow, AfterGoingUpAndIntoAFolderANameTypedIsTheFiles) {
    std::filesystem::create_directory(project + "/Levels");
    EditorUI::Get().MenuOpenScene((project + "/Main.pls").c_str());
    Frames(2);
    ChooseMenu("File", "Save Scene As...");
    Frames(2);
    Click(Probed("panel:Up"));
    Frames(2);
    const std::string folder = std::filesystem::path(project).filename().string();
    for (const std::string& row : {folder, std::string("Levels")}) {
        DoubleClick(Probed("panel:" + row));
        Frames(2);
    }
    Type("Level");
    Key(SDL_SCANCODE_RETURN);
    Frames(3);
    Shot("1-typed-after-going-up-and-down");
    EXPECT_EQ(Item("panel:Save"), nullptr) << "Enter in the name field saves and closes the panel";
    EXPECT_TRUE(Exists(project + "/Levels/Level.pls"));
}

// A press, release, press and release on a folder's row while the frames
// come a quarter of a second apart, as on a slow machine, however they fall
// between the frames: counted by the desktop as two clicks they leave the
// panel where it is; as a double click, it goes in.
TEST_F(PanelsWindow, AFolderRowTakesTheDesktopsDoubleClickWhateverTheFrameTime) {
    std::filesystem::create_directory(project + "/Levels");
    EditorUI::Get().MenuOpenScene((project + "/Main.pls").c_str());
    Frames(2);
    const auto* panels = dynamic_cast<const Panels_ImGui*>(client.GetPanels());
    ASSERT_NE(panels, nullptr);
    for (const uint8_t second : {uint8_t(1), uint8_t(2)}) {
        for (unsigned cuts = 0; cuts < 8; ++cuts) {
            SCOPED_TRACE(Batches(second, cuts));
            ChooseMenu("File", "Save Scene As...");
            Frames(2);
            ASSERT_NE(Item("panel:Levels"), nullptr);
            const std::string folder = panels->GetFolder();
            SpaceFrames(0.25);
            ClicksInBatches(Probed("panel:Levels"), second, cuts);
            SpaceFrames(0.0);
            EXPECT_EQ(panels->GetFolder(), second == 2 ? folder + "/Levels" : folder);
            Click(Probed("panel:Cancel"));
            Frames(2);
            ASSERT_EQ(Item("panel:Cancel"), nullptr) << "the panel is closed";
        }
    }
}

} // namespace
} // namespace PL

// The file browser's listing and names, and the scripted panels.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "platform/os/Panels.h"
#include "platform/os/Panels_ImGui.h"

namespace PL {
namespace {

PanelRequest SceneSave() {
    PanelRequest request;
    request.kind = PanelRequest::kSave;
    request.types = {"pls"};
    request.allowOtherTypes = false;
    return request;
}

TEST(PanelNames, TheSavePanelForcesItsExtensionExactly) {
    const struct {
        const char* typed;
        const char* chosen;
    } rows[] = {{"Intro", "Intro.pls"},         {"Intro.pls", "Intro.pls"}, {"Intro.PLS", "Intro.PLS.pls"},
                {"v1.2", "v1.2.pls"},           {"", ""},                   {"Intro.", "Intro..pls"},
                {".pls", ".pls.pls"}};
    for (const auto& row : rows) EXPECT_EQ(AddForcedExtension(row.typed, SceneSave()), row.chosen) << row.typed;
    PanelRequest any;
    any.kind = PanelRequest::kSave;
    EXPECT_EQ(AddForcedExtension("notes", any), "notes");
}

TEST(PanelNames, ListingSkipsHiddenEntriesFiltersExactlyAndSortsNaturally) {
    TempDir dir;
    for (const char* name : {"Scene 10.pls", "Scene 9.pls", "b.PLS", ".hidden.pls", "notes.txt", "a.pls"})
        ASSERT_TRUE(WriteBytes(dir / name, "x", 1));
    std::filesystem::create_directories(dir / "Folder 2");
    std::filesystem::create_directories(dir / ".git");
    PanelRequest open;
    open.types = {"pls"};
    std::vector<std::string> names;
    for (const auto& entry : Panels_ImGui::List(dir.Path(), open)) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a.pls", "Folder 2", "Scene 9.pls", "Scene 10.pls"}));

    PanelRequest folders;
    folders.chooseFolders = true;
    folders.types = {"plp", "PLP"};
    names.clear();
    for (const auto& entry : Panels_ImGui::List(dir.Path(), folders)) names.push_back(entry.name);
    EXPECT_EQ(names, std::vector<std::string>{"Folder 2"});
    EXPECT_TRUE(Panels_ImGui::List(dir / "missing", open).empty());
}

TEST(PanelsFake, AnswersInALaterUpdateAndRefusesASecondPanel) {
    Panels_Fake panels;
    std::vector<std::string> answers;
    panels.RunPanel(SceneSave(), [&](int32_t response, const std::string& path) {
        answers.push_back(std::to_string(response) + " " + path);
    });
    panels.RunPanel(SceneSave(), [&](int32_t response, const std::string&) {
        answers.push_back("second " + std::to_string(response));
    });
    EXPECT_EQ(answers, std::vector<std::string>{"second 0"});
    panels.Update();
    EXPECT_TRUE(panels.IsOpen()) << "no answer scripted yet";
    panels.panelAnswers.push_back({Panels::kOK, "/p/Intro.pls"});
    panels.Update();
    EXPECT_EQ(answers, (std::vector<std::string>{"second 0", "1 /p/Intro.pls"}));
    EXPECT_FALSE(panels.IsOpen());
}

} // namespace
} // namespace PL

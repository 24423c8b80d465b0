// Run > Text Database in the real window follows the project folder: files
// written beside the project's scene appear in the submenu once the folder
// watch has refreshed the project, one another program removes keeps its
// texts and its place, told, and the database the author chose stays chosen.
#include "EditorWindow.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "editor/core/TextDBCommands.h"
#include "engine/text/TextDatabaseManager.h"

namespace PL {
namespace {

using namespace window_test;

class TextDatabaseWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "TextDatabaseWindow"; }

    std::vector<std::string> MenuTitles() const {
        std::vector<std::string> titles;
        for (const auto& item : MainMenu_Linux::Shared().GetTextDBItems()) titles.push_back(item.title);
        return titles;
    }
    bool Checked(const std::string& title) const {
        for (const auto& item : MainMenu_Linux::Shared().GetTextDBItems())
            if (item.title == title) return item.checked;
        return false;
    }
    // Frames until the submenu lists exactly these (the watch settles a
    // batch before the refresh runs).
    bool WaitForTitles(std::vector<std::string> wanted) {
        std::sort(wanted.begin(), wanted.end());
        return FramesUntil([&] {
            std::vector<std::string> titles = MenuTitles();
            std::sort(titles.begin(), titles.end());
            return titles == wanted;
        });
    }
    void OpenSubmenu() {
        Click(Probed("Run"));
        Frames(1);
        Move(Probed("Run/Text Database"));
        Frames(3);
    }
    std::string CurrentDatabase() const {
        Handle<AppRoot> editor = GetEditorAppRoot(false);
        return editor->textDatabaseManager->GetCurrentName()->CStr();
    }
};

TEST_F(TextDatabaseWindow, TheSubmenuFollowsTheFolderAndKeepsTheChoice) {
    std::ofstream(project + "/Text Database (German).txt") << "start=Anfangen\n";
    std::ofstream(project + "/Text Database (French).txt") << "start=Commencer\n";
    ASSERT_TRUE(WaitForTitles({"Default", "French", "German"}));
    EXPECT_EQ(MenuTitles().front(), "Default");

    OpenSubmenu();
    Shot("1-three-databases");
    ASSERT_NE(UiProbe::Find("Run/Text Database/German"), nullptr);
    Click(Probed("Run/Text Database/German"));
    Frames(2);
    EXPECT_EQ(EditorUI::Get().activeTextDatabase, "German");
    EXPECT_TRUE(Checked("German"));
    EXPECT_EQ(CurrentDatabase(), "German");

    // Another program removes French's file: a file gone offers no texts,
    // so French keeps its own and its place in the submenu, told once.
    ASSERT_EQ(std::remove((project + "/Text Database (French).txt").c_str()), 0);
    ASSERT_TRUE(FramesUntil([] { return !Alert().empty(); }));
    EXPECT_EQ(Alert(), "\xE2\x80\x9CText Database (French).txt\xE2\x80\x9D was removed by another program.");
    PressWhenShown("Alert/OK");
    Frames(3);
    std::vector<std::string> titles = MenuTitles();
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Default", "French", "German"}));
    EXPECT_TRUE(Checked("German"));
    EXPECT_FALSE(Checked("Default"));
    EXPECT_EQ(CurrentDatabase(), "German") << "a refresh is not a reset";
    EXPECT_STREQ(GetEditorAppRoot(false)->GetTextDatabase()->GetText("start"), "Anfangen");
    EXPECT_STREQ(TextDB_get_text("French", "start"), "Commencer");

    UiProbe::Clear(); // the first opening's items
    Frames(1);
    OpenSubmenu();
    Shot("2-french-removed");
    EXPECT_NE(UiProbe::Find("Run/Text Database/French"), nullptr);
    Key(SDL_SCANCODE_ESCAPE);
    Shot("3-closed");
}

} // namespace
} // namespace PL

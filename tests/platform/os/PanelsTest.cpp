// The file browser's listing and names, its fields, and the scripted panels.
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "editor/ui/WideText.h"
#include "support/TempDir.h"
#include "support/UiDriver.h"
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

// What a save panel's OK takes from its fields, Enter pressed or not: the
// same rule for the export and the scene panels.
TEST(PanelNames, TheSavePanelTakesAFolderPathAsTyped) {
    TempDir dir;
    const std::string home = std::filesystem::canonical(dir.Path()).string();
    std::filesystem::create_directories(home + "/out/deep");
    std::filesystem::create_directories(home + "/Game.pls");
    using K = SaveTarget::Kind;
    const std::string parent = std::filesystem::path(home).parent_path().string();
    // "~" stands for the folder shown.
    const struct {
        std::string folderField;
        std::string name;
        K kind;
        std::string path; // the file or folder; the message of a refusal
    } rows[] = {
        {"~", "Intro", K::kFile, "~/Intro.pls"},
        {"~", "out/Intro", K::kFile, "~/out/Intro.pls"},
        {"~", "~/out/deep/Intro.pls", K::kFile, "~/out/deep/Intro.pls"},
        {"~", "out/../Intro", K::kFile, "~/Intro.pls"},
        {"~", "out", K::kFolder, "~/out"},
        {"~", "out/", K::kFolder, "~/out"},
        {"~", "..", K::kFolder, parent},
        {"~", "Game", K::kFolder, "~/Game.pls"}, // the forced name is a folder: shown, not written
        {"~", "", K::kRefused, "Type a file name."},
        {"~", "missing/Intro", K::kRefused, "No folder \xE2\x80\x9Cmissing\xE2\x80\x9D."},
        {"", "Intro", K::kFile, "~/Intro.pls"},
        // A folder typed above without Enter is where the file goes.
        {"out", "Intro", K::kFile, "~/out/Intro.pls"},
        {"~/out/deep", "Intro", K::kFile, "~/out/deep/Intro.pls"},
        {"out", "", K::kFolder, "~/out"},
        {"nowhere", "Intro", K::kRefused, "No folder \xE2\x80\x9Cnowhere\xE2\x80\x9D."},
    };
    auto expand = [&](const std::string& text) { return text.rfind('~', 0) == 0 ? home + text.substr(1) : text; };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.folderField + " | " + row.name);
        const SaveTarget target = ResolveSaveTarget(home, expand(row.folderField), expand(row.name), SceneSave());
        EXPECT_EQ(target.kind, row.kind);
        EXPECT_EQ(row.kind == K::kRefused ? target.message : target.path, expand(row.path));
    }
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

// A folder or file name may hold characters past U+FFFF (an emoji, a kanji
// of CJK Extension B): each field of the panel, edited at the end of such a
// name, takes it byte for byte.
class PanelFieldsTest : public UiDriver {
protected:
    std::function<void()> Body() {
        return [this] { panels.Update(); };
    }
    Panels_ImGui panels;
};

TEST_F(PanelFieldsTest, ANameHoldingCharactersPastUFFFFIsTakenByteForByte) {
    const std::string wide = "a\xF0\x9F\x98\x80\xF0\xA0\xAE\x9F"; // a, U+1F600, U+20B9F
    const struct {
        const char* what;
        std::vector<std::string> folders, files; // made first
        std::string start;                       // the folder shown
        std::string before;                      // clicked first, if any
        const char* field;
        bool holdsName; // the field starts with the name, else it is typed
    } rows[] = {
        {"the folder field", {wide, wide + "x"}, {}, wide, "", "panel:folder", true},
        {"the name field", {}, {wide}, "", "panel:" + wide, "panel:name", true},
        {"the new folder's name", {}, {}, "", "panel:New Folder", "panel:new folder name", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const std::string home = std::filesystem::canonical(dir.Path()).string();
        for (const std::string& folder : row.folders)
            std::filesystem::create_directories(home + "/" + folder);
        for (const std::string& file : row.files)
            ASSERT_TRUE(WriteBytes(home + "/" + file, "x", 1));
        PanelRequest request;
        request.kind = PanelRequest::kSave;
        request.allowNewFolders = true;
        request.folder = row.start.empty() ? home : home + "/" + row.start;
        std::string chosen;
        panels.RunPanel(request, [&](int32_t response, const std::string& path) {
            if (response == Panels::kOK) chosen = path;
        });
        if (!row.before.empty()) ClickLabel(row.before, Body());
        ClickLabel(row.field, Body());
        PressKey(SDL_SCANCODE_END, Body());
        // Typed as the shell gives typed text to the fields.
        for (const std::string& piece : {row.holdsName ? std::string() : wide, std::string("x")}) {
            AddTypedText(piece.c_str());
            Frame(Body());
        }
        PressKey(SDL_SCANCODE_RETURN, Body());
        Frames(2, Body());
        // The folder typed and the one made are shown; a file name is chosen.
        const std::string expected = home + "/" + wide + "x";
        EXPECT_EQ(chosen.empty() ? panels.GetFolder() : chosen, expected);
        if (chosen.empty()) {
            EXPECT_TRUE(std::filesystem::is_directory(expected));
        }
        panels.Reset();
        Frames(2, Body());
    }
}

// A save panel given a file that exists asks before replacing it, naming the
// button to press again; pressed again, it gives that file.
TEST_F(PanelFieldsTest, ASavePanelAsksBeforeReplacingAFileNamingItsButton) {
    TempDir dir;
    const std::string home = std::filesystem::canonical(dir.Path()).string();
    ASSERT_TRUE(WriteBytes(home + "/Main.pls", "x", 1));
    PanelRequest request = SceneSave();
    request.folder = home;
    std::vector<std::string> chosen;
    panels.RunPanel(request, [&](int32_t response, const std::string& path) {
        chosen.push_back(std::to_string(response) + " " + path);
    });
    Frames(2, Body());
    ClickLabel("panel:Main.pls", Body());
    ClickLabel("panel:Save", Body());
    Frames(2, Body());
    EXPECT_TRUE(chosen.empty()) << "asked first";
    // Blanks draw nothing; the curly quotes are no ASCII.
    const std::string drawn = DrawnText("##FilePanel");
    EXPECT_NE(drawn.find("alreadyexists.PressSaveagaintoreplaceit."), std::string::npos) << drawn;
    ClickLabel("panel:Save", Body());
    Frames(2, Body());
    EXPECT_EQ(chosen, std::vector<std::string>{std::to_string(Panels::kOK) + " " + home + "/Main.pls"});
}

// However long its words and however small the window (down to one smaller
// than the question's least size), the question about unsaved changes lies
// inside the window, its words scroll above its buttons, and each button is
// on the screen and answers, clicked or by Escape: it grew as tall as its
// words, its buttons below the window.
TEST_F(PanelFieldsTest, TheSaveChangesQuestionFitsTheWindowItsWordsScrollAndItIsAnswered) {
    // Three file names of the longest a folder takes, no blank among them.
    std::string names;
    for (const char c : {'a', 'b', 'c'}) names += (names.empty() ? "" : ", ") + std::string(251, c) + ".pls";
    const struct {
        const char* what;
        std::string message;
    } questions[] = {{"one line", "Save changes to Main.pls before closing?"},
                     {"three names of 255 bytes", "Save changes to " + names + " before closing?"}};
    const ImVec2 windows[] = {{1280, 720}, {640, 400}, {320, 100}, {200, 60}};
    for (size_t w = 0; w < std::size(windows); ++w) {
        displaySize = windows[w];
        for (size_t q = 0; q < std::size(questions); ++q) {
            const bool escape = (w + q) % 2 == 1;
            SCOPED_TRACE(std::to_string(int(displaySize.x)) + " x " + std::to_string(int(displaySize.y)) + ", " +
                         questions[q].what + (escape ? ", answered by Escape" : ", answered by a click"));
            SheetRequest sheet;
            sheet.message = questions[q].message;
            sheet.informative = "If you don't save, your changes will be lost. TheEnd";
            sheet.buttons = {"Save", "Cancel", "Don't Save"};
            sheet.cancelResponse = Panels::kCancel;
            std::vector<int32_t> answers;
            panels.RunSheet(sheet, [&](int32_t response) { answers.push_back(response); });
            Frames(3, Body());
            ImGuiWindow* popup = ImGui::FindWindowByName("##SaveChangesSheet");
            ASSERT_NE(popup, nullptr);
            const ImRect screen(ImVec2(0, 0), displaySize);
            EXPECT_TRUE(screen.Contains(popup->Rect()))
                << "the question spans " << popup->Pos.y << " to " << popup->Pos.y + popup->Size.y;
            for (const char* button : {"sheet:Save", "sheet:Cancel", "sheet:Don't Save"}) {
                const UiProbeItem* item = Probe(button);
                ASSERT_NE(item, nullptr) << button;
                EXPECT_TRUE(popup->Rect().Contains(item->rect) && screen.Contains(item->rect))
                    << button << " lies off the screen: " << item->rect.Min.y << " to " << item->rect.Max.y;
            }
            EXPECT_NE(DrawnTextWithin("##SaveChangesSheet").find("Savechangesto"), std::string::npos);
            const ImVec2 padding = ImGui::GetStyle().WindowPadding;
            MoveMouse(popup->Pos.x + padding.x + 4.0f, popup->Pos.y + padding.y + 4.0f);
            ImGui::GetIO().MouseWheel = -100000.0f;
            Frames(2, Body());
            EXPECT_NE(DrawnTextWithin("##SaveChangesSheet").find("TheEnd"), std::string::npos)
                << DrawnTextWithin("##SaveChangesSheet");
            if (escape) PressKey(SDL_SCANCODE_ESCAPE, Body());
            else Click(CentreOf("sheet:Don't Save"), Body());
            EXPECT_EQ(answers, std::vector<int32_t>{escape ? Panels::kCancel : Panels::kFirstButton + 2});
            EXPECT_FALSE(panels.IsOpen());
            Frames(2, Body());
        }
    }
}

} // namespace
} // namespace PL

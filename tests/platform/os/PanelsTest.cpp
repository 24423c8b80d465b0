// The file browser's listing and names, its fields, and the scripted panels.
#include <SDL_scancode.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "editor/ui/WideText.h"
#include "engine/core/GenericStorage.h"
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

// Folders of ordinary names under `base` down to a path of exactly `length`
// bytes, the last of them named `last` when given. Each is made from its
// parent's own descriptor, so the path may be longer than the system takes.
std::string MakeFoldersDownTo(const std::string& base, size_t length, const std::string& last = {}) {
    std::vector<std::string> names;
    size_t left = length - base.size() - (last.empty() ? 0 : last.size() + 1);
    for (int i = 1; left > 0; ++i) {
        // A "/" and a name of at most 100 bytes, never leaving a lone "/".
        size_t take = std::min<size_t>(left, 101);
        if (left - take == 1) --take;
        std::string name = "Chapter " + std::to_string(i) + " draft of the scenes";
        while (name.size() < take - 1) name += " and more";
        name.resize(take - 1);
        if (name.back() == ' ') name.back() = 's';
        names.push_back(name);
        left -= take;
    }
    if (!last.empty()) names.push_back(last);
    std::string path = base;
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
    for (const std::string& name : names) {
        EXPECT_TRUE(::mkdirat(fd, name.c_str(), 0755) == 0 || errno == EEXIST) << name;
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        path += "/" + name;
    }
    ::close(fd);
    EXPECT_EQ(path.size(), length);
    return path;
}

std::string WithoutBlanks(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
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

// A path is taken while the system takes it, and refused in words that say
// why once it does not: never cut, nor told as no folder.
TEST(PanelNames, TheSavePanelTakesWhatTheSystemTakesAndSaysWhyItRefusesTheRest) {
    TempDir dir;
    const std::string home = std::filesystem::canonical(dir.Path()).string();
    // A link to a folder whose own path the system takes, into folders whose
    // own paths it does not, reached through the link by one it does.
    const std::string deep = MakeFoldersDownTo(home, 4060);
    const std::string deeper = MakeFoldersDownTo(deep, 4300);
    ASSERT_EQ(::symlink(deep.c_str(), (home + "/Short").c_str()), 0);
    const std::string throughLink = "Short" + deeper.substr(deep.size());
    const std::string past = MakeFoldersDownTo(home, 5000);
    // A file of 90 bytes here has a path of 4,095.
    const std::string edge = MakeFoldersDownTo(home, 4000);
    const std::string fromHome = edge.substr(home.size() + 1);
    using K = SaveTarget::Kind;
    const std::string longest(255, 'n'), tooLong(256, 'n');
    const std::string open = " \xE2\x80\x9C", close = "\xE2\x80\x9D.";
    const struct {
        std::string what, folderField, name;
        K kind;
        std::string path; // the file; the start of a refusal's message
    } rows[] = {
        {"through a link", "", throughLink + "/Game", K::kFile, home + "/" + throughLink + "/Game.pls"},
        {"a file path of 4,095 bytes", "", fromHome + "/" + std::string(90, 'g'), K::kFile,
         edge + "/" + std::string(90, 'g') + ".pls"},
        {"a file path of 4,096 bytes", "", fromHome + "/" + std::string(91, 'g'), K::kRefused,
         "This path is 4,096 bytes long; the system takes at most 4,095:" + open + edge + "/ggg"},
        {"a folder typed past the system's limit", past, "Game", K::kRefused,
         "This path is 5,000 bytes long; the system takes at most 4,095:" + open + past + close},
        {"a name of 255 bytes", "", longest.substr(4) + ".pls", K::kFile, home + "/" + longest.substr(4) + ".pls"},
        {"a name of 256 bytes", "", tooLong.substr(4), K::kRefused,
         "This name is 256 bytes long; the system takes at most 255:" + open + tooLong.substr(4) + ".pls" + close},
        {"a folder name of 256 bytes", "", tooLong + "/Game", K::kRefused,
         "This name is 256 bytes long; the system takes at most 255:" + open + tooLong + close},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const SaveTarget target = ResolveSaveTarget(home, row.folderField, row.name, SceneSave());
        EXPECT_EQ(target.kind, row.kind);
        if (row.kind == K::kRefused)
            EXPECT_EQ(target.message.substr(0, row.path.size()), row.path);
        else
            EXPECT_EQ(target.path, row.path);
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
    // A panel left open by a failed test would keep the next one's waiting.
    void TearDown() override {
        panels.Reset();
        UiDriver::TearDown();
    }
    std::function<void()> Body() {
        return [this] { panels.Update(); };
    }
    // A panel for packages (a save panel unless asked) opened in `folder`;
    // what it answers goes to `chosen`.
    void OpenPanel(const std::string& folder, PanelRequest::Kind kind = PanelRequest::kSave) {
        PanelRequest request;
        request.kind = kind;
        request.allowNewFolders = true;
        request.types = {"plk"};
        request.allowOtherTypes = false;
        request.folder = folder;
        chosen.clear();
        panels.RunPanel(request, [this](int32_t response, const std::string& path) {
            chosen = std::to_string(response) + " " + path;
        });
        Frames(3, Body());
    }
    // The field's text replaced by `text`, typed as the shell gives it.
    void TypeInto(const std::string& field, const std::string& text) {
        ClickLabel(field, Body());
        SetCtrl(true);
        PressKey(SDL_SCANCODE_A, Body());
        SetCtrl(false);
        AddTypedText(text.c_str());
        Frames(2, Body());
    }
    void DoubleClickLabel(const std::string& label) {
        Frames(3, Body());
        ASSERT_NE(Probe(label), nullptr) << label;
        MoveMouse(CentreOf(label));
        Frame(Body());
        DoubleClick(Body());
        Frames(3, Body());
    }
    static ImGuiWindow* MessageBox() {
        for (ImGuiWindow* window : GImGui->Windows)
            if (window->Active && std::string(window->Name).rfind("##FilePanel/##message", 0) == 0) return window;
        return nullptr;
    }
    // What the panel's message box drew, blanks left out: its lines out of
    // sight too, which the box clips.
    static std::string Message() {
        const ImGuiWindow* box = MessageBox();
        return box ? DrawnTextOf(box->Name) : std::string();
    }
    Panels_ImGui panels;
    std::string chosen;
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
// button to press again and the file whole, however long its path; pressed
// again, it gives that file. The question's lines scroll, and the buttons
// stay where they were.
TEST_F(PanelFieldsTest, ASavePanelAsksBeforeReplacingAFileNamingItsButtonAndItsPath) {
    for (const size_t depth : {size_t(0), size_t(3000)}) {
        SCOPED_TRACE(depth);
        TempDir dir;
        const std::string home = std::filesystem::canonical(dir.Path()).string();
        const std::string folder = depth ? MakeFoldersDownTo(home, depth) : home;
        ASSERT_TRUE(WriteBytes(folder + "/Main.plk", "x", 1));
        OpenPanel(folder);
        const ImRect save = Probe("panel:Save")->rect;
        ClickLabel("panel:Main.plk", Body());
        ClickLabel("panel:Save", Body());
        Frames(2, Body());
        EXPECT_EQ(chosen, "") << "asked first";
        // Blanks draw nothing; the curly quotes are no ASCII.
        EXPECT_EQ(Message(), "PressSaveagaintoreplacetheexistingfile" + WithoutBlanks(folder) + "/Main.plk.");
        // A few lines at most, which scroll to the question's end.
        ImGuiWindow* box = MessageBox();
        ASSERT_NE(box, nullptr);
        EXPECT_LE(Probe("panel:message")->rect.GetHeight(), 4 * ImGui::GetTextLineHeight() + 1.0f);
        if (depth > 0) {
            EXPECT_GT(box->ScrollMax.y, 0.0f);
            MoveMouse(CentreOf("panel:message"));
            ImGui::GetIO().MouseWheel = -100.0f;
            Frames(2, Body());
            EXPECT_GT(box->Scroll.y, 0.0f);
            EXPECT_EQ(box->Scroll.y, box->ScrollMax.y);
        }
        const ImRect now = Probe("panel:Save")->rect;
        EXPECT_EQ(now.Min.x, save.Min.x);
        EXPECT_EQ(now.Min.y, save.Min.y);
        ClickLabel("panel:Save", Body());
        EXPECT_EQ(chosen, std::to_string(Panels::kOK) + " " + folder + "/Main.plk");
        panels.Reset();
        Frames(2, Body());
    }
}

// The replace question is about the file the panel shows: once the author
// goes elsewhere or picks another file, it is gone, as Save would no longer
// replace that file.
TEST_F(PanelFieldsTest, TheReplaceQuestionGoesOnceThePanelShowsAnotherFile) {
    enum Then { kGoneInto, kGoneUp, kOtherFile };
    for (const Then then : {kGoneInto, kGoneUp, kOtherFile}) {
        SCOPED_TRACE(then);
        TempDir dir;
        const std::string home = std::filesystem::canonical(dir.Path()).string();
        std::filesystem::create_directories(home + "/Game/Levels");
        for (const char* file : {"/Game/Main.plk", "/Game/Other.plk"}) ASSERT_TRUE(WriteBytes(home + file, "x", 1));
        OpenPanel(home + "/Game");
        ClickLabel("panel:Main.plk", Body());
        ClickLabel("panel:Save", Body());
        ASSERT_NE(Message(), "");
        if (then == kGoneInto) DoubleClickLabel("panel:Levels");
        if (then == kGoneUp) ClickLabel("panel:Up", Body());
        if (then == kOtherFile) ClickLabel("panel:Other.plk", Body());
        Frames(2, Body());
        EXPECT_EQ(Message(), "");
        EXPECT_EQ(chosen, "");
        panels.Reset();
        Frames(2, Body());
    }
}

// Wherever the author stands, opened there or gone into by a double click,
// the panel holds the folder's path whole and Save gives the file in it: a
// path cut to fit a field named an ancestor, or a folder that is not there.
TEST_F(PanelFieldsTest, ASavePanelSavesInTheFolderItShowsAtAnyDepthTheSystemTakes) {
    const struct {
        const char* what;
        size_t length;    // the folder's path, in bytes
        std::string last; // its own name, when it matters
        bool goneInto;    // from its parent, else opened there
    } rows[] = {
        {"1,023 bytes", 1023, "", false},
        {"1,024 bytes, a name of one byte last", 1024, "x", false},
        // The 1,024th byte is the second of 日's three.
        {"1,028 bytes, a cut falling inside a name", 1028, "Ab\xE6\x97\xA5\xE6\x9C\xAC", false},
        {"3,000 bytes, gone into", 3000, "Deepest", true},
        {"a file path of 4,095 bytes", 4095 - 9, "", false},
        {"4,095 bytes less a name, gone into", 4095 - 9, "Last", true},
        // Each U+1F600 stands in the field as a character of three bytes.
        {"names past U+FFFF, a file path of 4,095 bytes", 4095 - 9, [] {
             std::string name;
             for (int i = 0; i < 60; ++i) name += "\xF0\x9F\x98\x80";
             return name;
         }(), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const std::string home = std::filesystem::canonical(dir.Path()).string();
        const std::string folder = MakeFoldersDownTo(home, row.length, row.last);
        if (row.goneInto) {
            OpenPanel(folder.substr(0, folder.rfind('/')));
            DoubleClickLabel("panel:" + row.last);
        } else {
            OpenPanel(folder);
        }
        EXPECT_EQ(panels.GetFolder(), folder);
        TypeInto("panel:name", "Game");
        ClickLabel("panel:Save", Body());
        EXPECT_EQ(Message(), "");
        EXPECT_EQ(chosen, std::to_string(Panels::kOK) + " " + folder + "/Game.plk");
        panels.Reset();
        Frames(2, Body());
    }
}

// A path longer than the system takes, however the author comes to it, is
// refused with words that say so, the panel staying where it is; it is never
// cut to fit and used, nor told as no folder.
TEST_F(PanelFieldsTest, APathLongerThanTheSystemTakesIsRefusedInWords) {
    enum How { kSaved, kGoneInto, kFolderTyped, kFolderPasted, kFolderMade, kFileOpened };
    const std::string words = "Thispathis";
    const struct {
        const char* what;
        size_t length; // the folder the panel opens in
        How how;
        size_t past;       // for kGoneInto and kFolderTyped, the folder's path beyond it
        std::string typed; // the name saved or the folder made
        std::string said;  // the message's start
    } rows[] = {
        {"a file path of 4,096 bytes", 4095 - 8, kSaved, 0, "Game", words + "4,096byteslong;thesystemtakesatmost4,095:"},
        {"a folder of 4,095 bytes", 4095, kSaved, 0, "Game", words + "4,104byteslong;thesystemtakesatmost4,095:"},
        {"going into a folder of 4,096 bytes", 4094, kGoneInto, 4096, "",
         words + "4,096byteslong;thesystemtakesatmost4,095:"},
        {"a folder typed past the limit", 3000, kFolderTyped, 5000, "",
         words + "5,000byteslong;thesystemtakesatmost4,095:"},
        // The field leaves out what it has no room for, and holds more than
        // the system takes all the same.
        {"a folder of 5,000 bytes pasted", 3000, kFolderPasted, 5000, "", words + "4,099byteslong;"},
        {"a new folder of 4,096 bytes", 4094, kFolderMade, 0, "z", words + "4,096byteslong;thesystemtakesatmost4,095:"},
        {"a new folder's name of 300 bytes", 1000, kFolderMade, 0, std::string(300, 'f'),
         "Thisnameis259byteslong;thesystemtakesatmost255:"},
        {"opening a file of 4,096 bytes", 4096 - 6, kFileOpened, 0, "a.plk",
         words + "4,096byteslong;thesystemtakesatmost4,095:"},
        {"a name of 256 bytes", 1000, kSaved, 0, std::string(252, 'n'),
         "Thisnameis256byteslong;thesystemtakesatmost255:nnnn"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const std::string home = std::filesystem::canonical(dir.Path()).string();
        const std::string folder = MakeFoldersDownTo(home, row.length);
        const std::string beyond = row.past ? MakeFoldersDownTo(folder, row.past) : std::string();
        if (row.how == kFileOpened) {
            // Made from the folder: its path is past what the system takes.
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
            const int file = ::openat(fd, row.typed.c_str(), O_WRONLY | O_CREAT, 0644);
            EXPECT_GE(file, 0);
            ::close(file);
            ::close(fd);
        }
        OpenPanel(folder, row.how == kFileOpened ? PanelRequest::kOpen : PanelRequest::kSave);
        ASSERT_EQ(panels.GetFolder(), folder);
        switch (row.how) {
        case kSaved:
            TypeInto("panel:name", row.typed);
            ClickLabel("panel:Save", Body());
            break;
        case kGoneInto:
            DoubleClickLabel("panel:" + beyond.substr(folder.size() + 1));
            break;
        case kFileOpened:
            DoubleClickLabel("panel:" + row.typed);
            break;
        case kFolderTyped:
            TypeInto("panel:folder", beyond.substr(folder.size() + 1));
            PressKey(SDL_SCANCODE_RETURN, Body());
            Frames(2, Body());
            break;
        case kFolderPasted:
            ClickLabel("panel:folder", Body());
            SetCtrl(true);
            PressKey(SDL_SCANCODE_A, Body());
            ImGui::SetClipboardText(beyond.c_str());
            PressKey(SDL_SCANCODE_V, Body());
            SetCtrl(false);
            PressKey(SDL_SCANCODE_RETURN, Body());
            Frames(2, Body());
            // Said once the edit has ended (the log stands in for the alert).
            SayWhatWasLeftOut();
            EXPECT_TRUE(LogMentions("Characters left out of a text field"));
            break;
        case kFolderMade:
            ClickLabel("panel:New Folder", Body());
            AddTypedText(row.typed.c_str());
            Frame(Body());
            PressKey(SDL_SCANCODE_RETURN, Body());
            Frames(2, Body());
            break;
        }
        EXPECT_EQ(Message().rfind(row.said, 0), 0u) << Message();
        EXPECT_EQ(chosen, "");
        EXPECT_TRUE(panels.IsOpen());
        EXPECT_EQ(panels.GetFolder(), folder) << "stays where it was";
        if (row.how == kFolderMade) {
            EXPECT_TRUE(std::filesystem::is_empty(folder)) << "nothing made";
        }
        SayWhatWasLeftOut();
        panels.Reset();
        Frames(2, Body());
    }
}

// What Save gives at the longest path the panel takes is a path a save or
// an export can write: the package lands there, and nothing is refused
// after the panel has closed. The write's hidden temporary beside it has a
// longer path than the file's own.
TEST_F(PanelFieldsTest, APathThePanelTakesIsOneTheWriteOfAPackageTakes) {
    for (const size_t length : {size_t(4000), size_t(4090), size_t(4095)}) {
        SCOPED_TRACE("a file path of " + std::to_string(length) + " bytes");
        TempDir dir;
        const std::string home = std::filesystem::canonical(dir.Path()).string();
        const std::string folder = MakeFoldersDownTo(home, length - 9);
        OpenPanel(folder);
        TypeInto("panel:name", "Game");
        ClickLabel("panel:Save", Body());
        const std::string path = folder + "/Game.plk";
        ASSERT_EQ(chosen, std::to_string(Panels::kOK) + " " + path) << Message();
        EXPECT_EQ(GenericStorage::ReplaceRefusal(path.c_str()), "");
        GenericStorage storage;
        EXPECT_TRUE(storage.WriteFile(path.c_str(), "package", 7))
            << GenericStorage::WriteFailure(path.c_str());
        EXPECT_TRUE(std::filesystem::is_regular_file(path)) << "nothing was put where the panel said";
        panels.Reset();
        Frames(2, Body());
    }
}

// The file panel asks for an answer as an alert does: in a small window
// (the sizes the alerts and the question about unsaved changes are met at)
// it lies inside the window and its buttons are on the screen.
TEST_F(PanelFieldsTest, TheFilePanelsButtonsAreOnTheScreenInASmallWindow) {
    TempDir dir;
    const std::string home = std::filesystem::canonical(dir.Path()).string();
    for (const ImVec2 window : {ImVec2(640, 400), ImVec2(320, 100), ImVec2(200, 60)}) {
        SCOPED_TRACE(std::to_string(int(window.x)) + " x " + std::to_string(int(window.y)));
        displaySize = window;
        OpenPanel(home);
        ImGuiWindow* popup = ImGui::FindWindowByName("##FilePanel");
        ASSERT_NE(popup, nullptr);
        const ImRect screen(ImVec2(0, 0), window);
        EXPECT_TRUE(screen.Contains(popup->Rect()));
        for (const char* button : {"panel:Save", "panel:Cancel"}) {
            const UiProbeItem* item = Probe(button);
            ASSERT_NE(item, nullptr) << button;
            EXPECT_TRUE(screen.Contains(item->rect) && popup->Rect().Contains(item->rect))
                << button << " lies at " << item->rect.Min.y << " to " << item->rect.Max.y << ", the panel at "
                << popup->Pos.y << " to " << popup->Pos.y + popup->Size.y;
        }
        panels.Reset();
        Frames(2, Body());
    }
}

// A folder whose name ends in a dot is a folder like any other: the panel
// goes into the folders in it and saves there, never into another folder
// whose name is the two names run together.
TEST_F(PanelFieldsTest, AFolderWhoseNameEndsInADotIsGoneIntoAsItIs) {
    TempDir dir;
    const std::string home = std::filesystem::canonical(dir.Path()).string();
    std::filesystem::create_directories(home + "/Drafts v2./Levels");
    std::filesystem::create_directories(home + "/Drafts v2Levels");
    // Opened there, and gone into from its parent.
    OpenPanel(home + "/Drafts v2./Levels");
    EXPECT_EQ(panels.GetFolder(), home + "/Drafts v2./Levels");
    panels.Reset();
    Frames(2, Body());
    OpenPanel(home + "/Drafts v2.");
    DoubleClickLabel("panel:Levels");
    EXPECT_EQ(panels.GetFolder(), home + "/Drafts v2./Levels");
    TypeInto("panel:name", "Game");
    ClickLabel("panel:Save", Body());
    EXPECT_EQ(chosen, std::to_string(Panels::kOK) + " " + home + "/Drafts v2./Levels/Game.plk");
}

// A package that is a link to a file in another folder: Save writes that
// file (through the link), so the question before it names that file, the
// one replaced, and not only the link.
TEST_F(PanelFieldsTest, TheReplaceQuestionNamesTheFileALinkLeadsTo) {
    TempDir dir;
    const std::string home = std::filesystem::canonical(dir.Path()).string();
    std::filesystem::create_directories(home + "/Game");
    std::filesystem::create_directories(home + "/Builds/2024");
    ASSERT_TRUE(WriteBytes(home + "/Builds/2024/Release.plk", "x", 1));
    std::filesystem::create_symlink(home + "/Builds/2024/Release.plk", home + "/Game/Main.plk");
    OpenPanel(home + "/Game");
    ClickLabel("panel:Main.plk", Body());
    ClickLabel("panel:Save", Body());
    Frames(2, Body());
    ASSERT_EQ(chosen, "") << "asked first";
    EXPECT_NE(Message().find(WithoutBlanks(home) + "/Builds/2024/Release.plk"), std::string::npos) << Message();
}

// In a window shorter than a row of buttons with its margins (dragged down
// to its title, a large interface scale), the question about unsaved
// changes and the file panel still lie inside it, their buttons on the
// screen and answering a click.
TEST_F(PanelFieldsTest, InAWindowShorterThanTheirRowTheQuestionsAndThePanelsButtonsArePressed) {
    TempDir dir;
    const std::string home = std::filesystem::canonical(dir.Path()).string();
    for (const ImVec2 window : {ImVec2(640, 30), ImVec2(200, 24), ImVec2(320, 16), ImVec2(640, 2), ImVec2(640, 1)}) {
        SCOPED_TRACE(std::to_string(int(window.x)) + " x " + std::to_string(int(window.y)));
        displaySize = window;
        const ImRect screen(ImVec2(0, 0), window);
        const auto onScreen = [&](const char* popupName, const char* button) {
            const ImGuiWindow* popup = ImGui::FindWindowByName(popupName);
            const UiProbeItem* item = Probe(button);
            ASSERT_TRUE(popup && item) << button;
            EXPECT_TRUE(screen.Contains(popup->Rect()))
                << popupName << " spans " << popup->Pos.y << " to " << popup->Pos.y + popup->Size.y;
            EXPECT_TRUE(screen.Contains(item->rect) && popup->Rect().Contains(item->rect))
                << button << " lies at " << item->rect.Min.x << ", " << item->rect.Min.y << " to " << item->rect.Max.x
                << ", " << item->rect.Max.y;
        };
        SheetRequest sheet;
        sheet.message = "Save changes to Main.pls before closing?";
        sheet.buttons = {"Save", "Cancel", "Don't Save"};
        sheet.cancelResponse = Panels::kCancel;
        std::vector<int32_t> answers;
        panels.RunSheet(sheet, [&](int32_t response) { answers.push_back(response); });
        Frames(3, Body());
        for (const char* button : {"sheet:Save", "sheet:Cancel", "sheet:Don't Save"})
            onScreen("##SaveChangesSheet", button);
        ClickLabel("sheet:Don't Save", Body());
        EXPECT_EQ(answers, std::vector<int32_t>{Panels::kFirstButton + 2});

        OpenPanel(home);
        for (const char* button : {"panel:Save", "panel:Cancel"})
            onScreen("##FilePanel", button);
        ClickLabel("panel:Cancel", Body());
        EXPECT_EQ(chosen, std::to_string(Panels::kCancel) + " ");
        EXPECT_FALSE(panels.IsOpen());
        Frames(2, Body());
    }
}

// Save again replaces a file only once the panel's question about it has
// been on the screen: in a window too small to show it, a second Save
// replaces nothing, and once the window shows it, Save replaces.
TEST_F(PanelFieldsTest, SaveReplacesAFileOnlyOnceTheQuestionHasBeenSeen) {
    TempDir dir;
    const std::string home = std::filesystem::canonical(dir.Path()).string();
    ASSERT_TRUE(WriteBytes(home + "/Main.plk", "x", 1));
    OpenPanel(home);
    ClickLabel("panel:Main.plk", Body());
    displaySize = ImVec2(320, 60);
    ClickLabel("panel:Save", Body());
    ClickLabel("panel:Save", Body());
    EXPECT_EQ(chosen, "") << "replaced, the question cut off in a window too small to show it";
    displaySize = ImVec2(1280, 720);
    Frames(2, Body());
    EXPECT_EQ(Message(), "PressSaveagaintoreplacetheexistingfile" + WithoutBlanks(home) + "/Main.plk.");
    ClickLabel("panel:Save", Body());
    EXPECT_EQ(chosen, std::to_string(Panels::kOK) + " " + home + "/Main.plk");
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

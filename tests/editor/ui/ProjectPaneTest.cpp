// The Project pane through real frames over a listed temporary folder, with
// the recording stand-in of the core's commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "HostFixture.h"
#include "editor/ui/ModalDialog.h"
#include "support/ImageTestSupport.h"
#include "support/TempDir.h"
#include "editor/ui/GetFileKind.h"
#include "editor/ui/ProjectPane.h"
#include "engine/core/FileSystem_Base.h"

namespace PL {
namespace {

// Checks the byte structure only: each lead byte must be followed by as many continuation bytes as
// it announces. A label cut through the middle of a character breaks exactly that. An empty text
// passes.
bool IsValidUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The top bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4
        // is 14, so three. A stray continuation byte such as 0xA9 matches no case and gives 0,
        // which fails below.
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The second test catches a character whose tail was cut off at the end of the text, and
        // keeps the loop below from reading past it.
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

TEST(ProjectPaneTables, KindsAndIconsAreExactAndCaseSensitive) {
    // The glyph expected where the extension has none of its own. Matching is by exact case, so
    // "X.PLS" gets this one while "x.pls" does not.
    const char* plain = "\xef\x85\x9b";
    const struct {
        const char* name;
        int kind;
        const char* glyph;
    } rows[] = {
        {"Text Database.txt", kFileKindTextDatabase, "\xef\x85\x9c"},
        {"Text Database (French).txt", kFileKindTextDatabase, "\xef\x85\x9c"},
        {"notes.txt", kFileKindOther, "\xef\x85\x9c"},
        {"Text Database.TXT", kFileKindOther, plain},
        {"a.flac", kFileKindSound, plain},
        {"a.wav", kFileKindSound, "\xef\x87\x87"},
        {"img.png", kFileKindImage, plain},
        {"IMG.PNG", kFileKindOther, plain},
        {"f.ttf", kFileKindFont, "\xef\x80\xb1"},
        {"f.otf", kFileKindOther, "\xef\x80\xb1"},
        {"x.pls", kFileKindScene, "\xef\x87\x88"},
        {"X.PLS", kFileKindOther, plain},
        {"p.plp", kFileKindProject, "\xef\x87\x84"},
        {"s.snip", kFileKindSnippet, plain},
        {"t.csv", kFileKindOther, "\xef\x9b\x9d"},
    };
    // Kind and glyph are checked apart because neither follows from the other: "a.flac" is a sound
    // with the plain glyph, "t.csv" is of the kind Other with a glyph of its own, and "notes.txt"
    // shares its glyph with the text database but not its kind.
    for (const auto& row : rows) {
        FileDesc file;
        file.name = row.name;
        // These items do not come from a directory listing, so the extension has to be filled in
        // by hand from the name.
        file.extension = GetExtension(file.name);
        file.kind = DirectoryItem::kFile;
        EXPECT_EQ(GetFileKind(file), row.kind) << row.name;
        EXPECT_STREQ(GetFileIcon(file), row.glyph) << row.name;
    }
    FolderDescription folder;
    // The name ends like an image on purpose: a folder must get the folder glyph whatever its name
    // looks like.
    folder.name = "Art.png";
    folder.kind = DirectoryItem::kFolder;
    EXPECT_STREQ(GetFileIcon(folder), "\xef\x81\xbb");
}

TEST(ProjectPaneTables, ReplaceAll) {
    // The rows cover the cases where a simple loop goes wrong. "aaa" with "a" to "aa" must give
    // six letters, so replaced text is not searched again; an empty pattern leaves the text alone
    // instead of matching everywhere; and an empty replacement may leave nothing.
    const struct {
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* result;
    } rows[] = {{"C:\\\\p\\\\Art", "\\\\", "\\", "C:\\p\\Art"}, {"aaa", "a", "aa", "aaaaaa"},
                {"abc", "", "x", "abc"},                      {"", "a", "b", ""},
                {"abab", "ab", "", ""},                       {"x%sy", "%s", "%%s", "x%%sy"}};
    for (const auto& row : rows) EXPECT_EQ(ReplaceAll(row.text, row.pattern, row.replacement), row.result) << row.text;
}

TEST(ProjectPaneTables, FitLabelMiddleCutsWholeCharactersInTheMiddle) {
    // One unit per byte: a label of n bytes is n wide.
    auto bytes = [](const std::string& text) { return float(text.size()); };
    std::string fits = "short name";
    // Ten bytes plus the 4 reserved make 14, within 20. The return value tells whether the label
    // was cut, and a label that fits must stay as it was.
    EXPECT_FALSE(FitLabelMiddle(fits, 20.0f, 4.0f, bytes));
    EXPECT_EQ(fits, "short name");

    std::string ascii = "abcdefghijklmnopqrstuvwxyz0123456789";
    // 36 bytes do not fit in 24, and the 2 reserved units count against the width, so the label
    // with its dots may take at most 22. Both ends must survive, since the end of a file name
    // holds its extension.
    EXPECT_TRUE(FitLabelMiddle(ascii, 24.0f, 2.0f, bytes));
    EXPECT_LE(ascii.size() + 2, 24u) << ascii;
    EXPECT_EQ(ascii.rfind("abcdef", 0), 0u) << ascii;
    EXPECT_EQ(ascii.substr(ascii.size() - 4), "6789") << ascii;
    EXPECT_NE(ascii.find("..."), std::string::npos);

    // Two- and three-byte characters, cut at every width.
    const std::string mixed = "\xc3\xa9t\xc3\xa9-\xe2\x82\xac\xe2\x82\xac\xc3\xa9\xe2\x82\xac-\xc3\xa9\xc3\xa9\xe2\x82\xac"
                              "\xe2\x82\xac\xc3\xa9\xc3\xa9\xe2\x82\xac.png";
    // The text is 39 bytes long, so each width from 8 to 38 forces a cut. Stepping by one byte
    // makes the limit fall inside characters as well as between them; the result must still be
    // whole characters around the dots.
    for (float width = 8.0f; width < float(mixed.size()); width += 1.0f) {
        std::string label = mixed;
        EXPECT_TRUE(FitLabelMiddle(label, width, 0.0f, bytes));
        EXPECT_TRUE(IsValidUtf8(label)) << width;
        EXPECT_NE(label.find("..."), std::string::npos) << width;
    }
}

// The host with the pane over a listed folder:
//   Art/hero.png, Intro.pls, X.PLS, Text Database (French).txt, notes.txt,
//   img.png, song.wav, Sounds/a.flac
class ProjectPaneTest : public HostTest {
protected:
    // Keeps just the copy commands, in the order they were made, so other commands the pane issues
    // while frames run do not disturb the comparison.
    static std::vector<std::string> Copies() {
        std::vector<std::string> copies;
        for (const std::string& call : fake::Recorded().calls)
            if (call.rfind("CopyFileToFolder(", 0) == 0) copies.push_back(call);
        return copies;
    }
    // The order matters: the files must exist and the project folder be set before the listing,
    // and the callbacks must be in place before the first frames, because those frames already ask
    // for thumbnails that a test looks up in the log.
    void SetUp() override {
        HostTest::SetUp();
        std::filesystem::create_directories(dir / "Art");
        std::filesystem::create_directories(dir / "Sounds");
        const uint8_t red[4] = {255, 0, 0, 255};
        ASSERT_TRUE(WriteSolidPng(dir / "img.png", 4, 4, red));
        ASSERT_TRUE(WriteSolidPng(dir / "Art/hero.png", 4, 4, red));
        for (const char* name : {"Intro.pls", "X.PLS", "Text Database (French).txt", "notes.txt", "song.wav",
                                 "Sounds/a.flac"})
            ASSERT_TRUE(WriteBytes(dir / name, "x", 1));
        // The project folder belongs to a global object that outlives the test, so the old value
        // is kept here and put back in TearDown.
        m_oldProject = FileSystem_Base::Get().GetProjectFolder();
        FileSystem_Base::Get().SetProjectFolder(dir.Path());
        List();
        ui->callbacks.documentChanged = [this] { log.push_back("document changed"); };
        ui->callbacks.openScene = [this](const char* path) {
            log.push_back(std::string("open scene ") + path);
            return true;
        };
        ui->callbacks.loadThumbnail = [this](const std::shared_ptr<FileDesc>& item, int32_t w, int32_t h) {
            log.push_back("thumbnail " + item->name + " " + std::to_string(w) + "x" + std::to_string(h));
            // Leaves the request marked as under way. A test that wants the picture to arrive sets
            // this back to 0 and supplies a texture itself.
            item->thumbnailLoading = 1;
        };
        // Rows can be found by Probe only once they have been drawn, so the tests start with the
        // pane already laid out.
        Frames(3, Body());
    }
    void TearDown() override {
        FileSystem_Base::Get().SetProjectFolder(m_oldProject);
        HostTest::TearDown();
    }
    // Fills the tree the pane already shows. Calling it again after changing the disk plays the
    // part of a rescan, which the pane meets in its next frame.
    void List() { FileSystem_Base::Get().ListDirectory(dir.Path() + "/", *ui->projectTree); }
    ProjectPane& Project() { return *static_cast<ProjectPane*>(ui->GetPane(EditorUI::kProjectPane)); }
    // Keys are paths relative to the project, and a folder's key ends in a slash, as in "Art/".
    ImVec2 Row(const std::string& key) { return CentreOf("Project/" + key); }
    // The row must have been drawn in the latest frame, since its place is read from the probe.
    void ClickRow(const std::string& key) {
        ImVec2 at = Row(key);
        at.x = Probe("Project/" + key)->rect.Min.x + 40.0f; // on the label, away from the arrow
        Click(at, Body());
    }
    std::shared_ptr<DirectoryItem> Selected() { return Project().GetSelected(); }
    // A desktop drop pending, with the pointer at p.
    void DropFiles(const ImVec2& p, std::vector<std::string> files) {
        // Sets the state a desktop drop leaves behind rather than going through the window system.
        // The pane clears filesDropped once it has taken the files.
        ui->droppedFiles = std::move(files);
        ui->filesDropped = true;
        MoveMouse(p);
        Frames(3, Body());
    }

    // The pane's frame with a stand-in for the Tools pane at (1160, 675)
    // whose button drags objects 41 and 42.
    static std::function<void()> WithObjectsSource(std::function<void()> body) {
        // The body is captured by value, as the returned function runs long after this call has
        // ended.
        return [body] {
            // Static because the payload carries a pointer to these ids. ImGui copies the bytes of
            // DraggedObjects, not the array it points at, so the array must live until the drop is
            // handled.
            static const uint64_t ids[2] = {41, 42};
            body();
            ImGui::SetNextWindowPos(ImVec2(1100, 650));
            ImGui::SetNextWindowSize(ImVec2(120, 50));
            ImGui::Begin("Tools source", nullptr, ImGuiWindowFlags_NoDecoration);
            ImGui::Button("objects");
            // Refers to the item submitted just before it, so it has to stay directly after the
            // button. It is true only while that button is being dragged.
            if (ImGui::BeginDragDropSource()) {
                const DraggedObjects objects{ids, 2};
                ImGui::SetDragDropPayload(kObjectPayloadType, &objects, sizeof(objects));
                ImGui::EndDragDropSource();
            }
            ImGui::End();
        };
    }
    // The middle of the 120 x 50 window placed at (1100, 650) above. The two must change together,
    // or the drag starts beside the button.
    static ImVec2 ObjectsSource() { return ImVec2(1160, 675); }
    // TextDB_remove_missing() is the mark a project refresh leaves among the commands. Keeping it
    // in one list with the saves lets a test check that the refresh comes after them.
    static std::vector<std::string> SnippetSaves() {
        std::vector<std::string> seen;
        for (const std::string& call : fake::Recorded().calls)
            if (call.rfind("Object_save", 0) == 0 || call == "TextDB_remove_missing()") seen.push_back(call);
        return seen;
    }

    // A member of the fixture, so the folder is there before SetUp runs and goes only after
    // TearDown has pointed the project elsewhere.
    TempDir dir;
    // What the callbacks were asked, in order. Tests clear it to forget the requests made by the
    // frames of SetUp.
    std::vector<std::string> log;
    std::string m_oldProject;
};

TEST_F(ProjectPaneTest, RowsShowEveryTopLevelItemAndAskForPngPreviewsOnce) {
    for (const char* key : {"Art/", "Intro.pls", "X.PLS", "Text Database (French).txt", "notes.txt", "img.png",
                            "song.wav", "Sounds/"})
        EXPECT_NE(Probe(std::string("Project/") + key), nullptr) << key;
    EXPECT_EQ(Probe("Project/Art/hero.png"), nullptr) << "closed folders hide their rows";
    std::vector<std::string> asked;
    for (const std::string& line : log)
        if (line.rfind("thumbnail", 0) == 0) asked.push_back(line);
    // Several frames have run by now, yet there is one request. Art/hero.png is missing from the
    // list because its folder is closed.
    EXPECT_EQ(asked, std::vector<std::string>{"thumbnail img.png 128x128"});

    // The thumbnail arrives: the row shows the 15 x 15 picture at its start.
    std::shared_ptr<FileDesc> img;
    // The pane draws from the items in the tree, so the test must change that very item and not a
    // copy.
    for (const auto& child : ui->projectTree->children)
        if (child->name == "img.png") img = std::dynamic_pointer_cast<FileDesc>(child);
    ASSERT_NE(img, nullptr);
    // Plays the loader's part: the request is over and a texture is set. The frame after it draws
    // the picture.
    img->thumbnailLoading = 0;
    img->thumbnailTexture = 7;
    HostFrame();
    const UiProbeItem* picture = Probe("Project/img.png#preview");
    ASSERT_NE(picture, nullptr);
    EXPECT_FLOAT_EQ(picture->rect.GetWidth(), ProjectPane::kPreviewSize);
    EXPECT_FLOAT_EQ(picture->rect.GetHeight(), ProjectPane::kPreviewSize);
    EXPECT_GE(picture->rect.Min.x, Probe("Project/img.png")->rect.Min.x);
}

TEST_F(ProjectPaneTest, ADesktopDropLandsInTheFolderUnderThePointerOrTheRoot) {
    // The row under the pointer is a folder, so its path, with the closing slash, is the
    // destination for every file of the drop.
    DropFiles(Row("Art/"), {"/home/u/a.png", "/home/u/b.wav"});
    EXPECT_EQ(Copies(),
              (std::vector<std::string>{"CopyFileToFolder(\"/home/u/a.png\", \"" + dir.Path() + "/Art/\")",
                                        "CopyFileToFolder(\"/home/u/b.wav\", \"" + dir.Path() + "/Art/\")"}));
    // Left set, the flag would make the same files drop again in a later frame.
    EXPECT_FALSE(ui->filesDropped);

    // Below the last row: the project root.
    fake::Reset();
    const ImRect area = Probe("Project/root")->rect;
    DropFiles(area.GetCenter(), {"/home/u/c.png"});
    EXPECT_EQ(Copies(),
              std::vector<std::string>{"CopyFileToFolder(\"/home/u/c.png\", \"" + dir.Path() + "/\")"});
    EXPECT_FALSE(ui->filesDropped);

    // An empty project shows no rows and still takes the drop.
    fake::Reset();
    // The folders go first with everything in them, because std::filesystem::remove refuses a
    // folder that is not empty. What remains for the loop is plain files.
    std::filesystem::remove_all(dir / "Art");
    std::filesystem::remove_all(dir / "Sounds");
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) std::filesystem::remove(entry.path());
    List();
    Frames(2, Body());
    EXPECT_EQ(Probe("Project/Intro.pls"), nullptr);
    DropFiles(Probe("Project/tree")->rect.GetCenter(), {"/home/u/d.png"});
    EXPECT_EQ(Copies(),
              std::vector<std::string>{"CopyFileToFolder(\"/home/u/d.png\", \"" + dir.Path() + "/\")"});
}

// A dropped file whose name is taken in the folder asks before anything is
// replaced: once per such file, the others copied in order around it.
TEST_F(ProjectPaneTest, ADropOntoATakenNameAsksFirst) {
    const std::string root = dir.Path() + "/";
    // Builds the text of a recorded copy command. With a name it has a third argument, the new
    // name in the folder; without one the file keeps its own.
    auto copy = [&](const char* source, const char* name = nullptr) {
        return "CopyFileToFolder(\"" + std::string(source) + "\", \"" + root + "\"" +
               (name ? ", \"" + std::string(name) + "\"" : std::string()) + ")";
    };
    ASSERT_TRUE(WriteBytes(dir / "img 2.png", "x", 1)); // the next free name is "img 3.png"
    // What should be recorded up to and including the file in question. The copy of x.wav is the
    // same for each answer and is added below.
    const struct {
        const char* answer;
        std::vector<std::string> copies;
    } rows[] = {
        {"Replace", {copy("/home/u/new.png"), copy("/home/u/img.png")}},
        {"Keep Both", {copy("/home/u/new.png"), copy("/home/u/img.png", "img 3.png")}},
        {"Cancel", {copy("/home/u/new.png")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer);
        fake::Reset();
        DropFiles(Probe("Project/root")->rect.GetCenter(), {"/home/u/new.png", "/home/u/img.png", "/home/u/x.wav"});
        EXPECT_EQ(Copies(), std::vector<std::string>{copy("/home/u/new.png")}) << "nothing replaced before the answer";
        ModalDialog* alert = ui->GetModalDialog();
        ASSERT_TRUE(alert->open);
        EXPECT_EQ(alert->GetMessage(), "\xE2\x80\x9Cimg.png\xE2\x80\x9D already exists in this folder.");
        EXPECT_NE(alert->GetDetail().find("\xE2\x80\x9Cimg 3.png\xE2\x80\x9D"), std::string::npos);
        EXPECT_EQ(alert->GetButtons(), (std::vector<std::string>{"Replace", "Keep Both", "Cancel"}));
        // The buttons need to be drawn before their positions can be looked up.
        Frames(2, Body());
        Click(CentreOf(std::string("Alert/") + row.answer), Body());
        std::vector<std::string> expected = row.copies;
        // Cancel turns down one file, not the rest of the drop, so x.wav is expected after that
        // answer too.
        expected.push_back(copy("/home/u/x.wav"));
        EXPECT_EQ(Copies(), expected);
        EXPECT_FALSE(alert->open);
    }
}

// Copies that fail are told in one alert for the drop, each with its cause.
TEST_F(ProjectPaneTest, FailedCopiesOfADropAreShownOnce) {
    fake::Recorded().copyFailure = "Permission denied";
    DropFiles(Probe("Project/root")->rect.GetCenter(), {"/home/u/a.png", "/home/u/b.wav"});
    ModalDialog* alert = ui->GetModalDialog();
    ASSERT_TRUE(alert->open);
    EXPECT_EQ(alert->GetMessage(), "2 dropped files could not be copied into the project.");
    // The literals are split because a hex escape takes in as many hex digits as follow: "\x9Ca"
    // would read the "a" of the file name as part of the number. The "b" of the second name needs
    // the same.
    EXPECT_EQ(alert->GetDetail(), "\xE2\x80\x9C" "a.png\xE2\x80\x9D: Permission denied\n"
                                  "\xE2\x80\x9C" "b.wav\xE2\x80\x9D: Permission denied");
}

TEST_F(ProjectPaneTest, DraggedObjectsBecomeSnippetsWhereTheyAreDropped) {
    const auto body = WithObjectsSource(Body());
    // The source window must have been drawn once before the pointer can hit its button.
    Frame(body);
    const ImVec2 source = ObjectsSource();
    // A drop on a folder row passes the folder's path, a drop on a file row passes the file's own
    // path without a slash, and a drop below the rows passes the project root.
    const struct {
        std::string target;
        std::string path;
    } rows[] = {{"Project/Art/", dir.Path() + "/Art/"},
                {"Project/notes.txt", dir.Path() + "/notes.txt"},
                {"Project/root", dir.Path() + "/"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        fake::Reset();
        ASSERT_NE(Probe(row.target), nullptr);
        Drag(source, Probe(row.target)->rect.GetCenter(), body);
        // One more frame for the refresh that follows the saves.
        Frame(body);
        EXPECT_EQ(fake::Count("Object_save_to_snippet("), 2);
        const std::vector<std::string> expected = {"Object_save_to_snippet(41, \"" + row.path + "\")",
                                                   "Object_save_to_snippet(42, \"" + row.path + "\")",
                                                   "TextDB_remove_missing()"};
        EXPECT_EQ(SnippetSaves(), expected) << "then the project refresh";
        EXPECT_FALSE(ui->GetModalDialog()->open);
    }

    // A save that fails is told to the author, once for the whole drop.
    fake::Reset();
    fake::Recorded().snippetSaveFails = true;
    Drag(source, Probe("Project/Art/")->rect.GetCenter(), body);
    Frame(body);
    ModalDialog* alert = ui->GetModalDialog();
    ASSERT_TRUE(alert->open);
    EXPECT_EQ(alert->GetMessage(), "2 objects could not be saved as snippets.");
    // Each with the cause the save gave, not a guess about the folder.
    EXPECT_EQ(alert->GetDetail(), "\xE2\x80\x9CObject\xE2\x80\x9D: the file could not be written: Permission denied.\n"
                                  "\xE2\x80\x9CObject\xE2\x80\x9D: the file could not be written: Permission denied.");
}

// An object dropped where a snippet of its name lies asks as a dropped file
// does, before anything is written: Replace saves over it, Keep Both under
// the next free name, Cancel not at all; the other object of the drag is
// saved after the answer, then the project is listed again.
TEST_F(ProjectPaneTest, ASnippetOverAnExistingOneAsksFirst) {
    ASSERT_TRUE(WriteBytes(dir / "Art/Object 41.snip", "x", 1));
    ASSERT_TRUE(WriteBytes(dir / "Art/Object 41 2.snip", "x", 1)); // the next free name is "Object 41 3.snip"
    // Object 41 clashes with a file on disk and 42 does not. As 41 is first in the drag, the
    // question comes before anything at all is saved.
    const auto body = WithObjectsSource(Body());
    Frame(body);
    const std::string path = "\"" + dir.Path() + "/Art/\"";
    // Holds what becomes of object 41 alone. Object 42 and the refresh are expected after each
    // answer, Cancel included, and are added below.
    const struct {
        const char* answer;
        std::vector<std::string> saves;
    } rows[] = {
        {"Replace", {"Object_save_to_snippet(41, " + path + ")"}},
        {"Keep Both", {"Object_save_to_snippet(41, " + path + ", \"Object 41 3.snip\")"}},
        {"Cancel", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer);
        fake::Reset();
        Drag(ObjectsSource(), Probe("Project/Art/")->rect.GetCenter(), body);
        Frame(body);
        EXPECT_EQ(SnippetSaves(), std::vector<std::string>{}) << "nothing saved before the answer";
        ModalDialog* alert = ui->GetModalDialog();
        ASSERT_TRUE(alert->open);
        EXPECT_EQ(alert->GetMessage(), "\xE2\x80\x9CObject 41.snip\xE2\x80\x9D already exists in this folder.");
        EXPECT_NE(alert->GetDetail().find("\xE2\x80\x9CObject 41 3.snip\xE2\x80\x9D"), std::string::npos);
        EXPECT_EQ(alert->GetButtons(), (std::vector<std::string>{"Replace", "Keep Both", "Cancel"}));
        Frames(2, body);
        Click(CentreOf(std::string("Alert/") + row.answer), body);
        Frame(body); // the refresh asked for as the queue ended
        std::vector<std::string> expected = row.saves;
        expected.push_back("Object_save_to_snippet(42, " + path + ")");
        expected.push_back("TextDB_remove_missing()");
        EXPECT_EQ(SnippetSaves(), expected);
        EXPECT_FALSE(alert->open);
    }
}

TEST_F(ProjectPaneTest, DoubleClicksOpenScenesAndTheTextDatabaseEditorOnly) {
    Pane* textEditor = ui->GetPane(EditorUI::kTextDBEditorPane);
    const struct {
        const char* row;
        bool opensScene;
        bool textEditor;
    } rows[] = {{"Intro.pls", true, false},
                {"X.PLS", false, false},
                {"Text Database (French).txt", false, true},
                {"notes.txt", false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        log.clear();
        // Closed again for each row, so an editor opened by an earlier row cannot count for this
        // one.
        textEditor->open = false;
        // DoubleClick acts where the pointer already is, so the pointer is moved first and a frame
        // run to let the row become hovered.
        MoveMouse(Row(row.row));
        Frame(Body());
        DoubleClick(Body());
        const auto opened = std::find_if(log.begin(), log.end(),
                                         [](const std::string& line) { return line.rfind("open scene ", 0) == 0; });
        // Must stop the test on a mismatch, because the iterator is read below when a scene is
        // expected.
        ASSERT_EQ(opened != log.end(), row.opensScene);
        if (row.opensScene) {
            EXPECT_EQ(*opened, "open scene " + dir.Path() + "/Intro.pls");
            // Guards the step back to the entry before, which would be out of range if the scene
            // came first in the log.
            ASSERT_NE(opened, log.begin());
            EXPECT_EQ(*(opened - 1), "document changed") << "the edited mark is refreshed first";
            // A double click holds two presses; the scene must open once, not once for each.
            EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                    [](const std::string& line) { return line.rfind("open scene ", 0) == 0; }),
                      1);
        }
        EXPECT_EQ(textEditor->open, row.textEditor);
    }
}

TEST_F(ProjectPaneTest, ASelectedImageShowsItsImportSettingsAndEditsGoToTheProject) {
    ClickRow("img.png");
    ASSERT_NE(Selected(), nullptr);
    EXPECT_EQ(Selected()->name, "img.png");
    EXPECT_TRUE(Project().IsShowingSettings());
    // At least one, since the test does not fix how often the pane may ask for the settings while
    // it draws them.
    EXPECT_GE(fake::Count("Project_add_image_import_settings(\"img.png\")"), 1);
    HostFrame();
    const UiProbeItem* smooth = Probe("Smooth Scaling");
    ASSERT_NE(smooth, nullptr) << "the field table shows the settings";
    EXPECT_NE(Probe("Remove Alpha Fringing"), nullptr);
    Click(smooth->rect.GetCenter(), Body());
    // An edit sends both values together: the one clicked has turned to 1, the other stays 0.
    EXPECT_EQ(fake::Count("Project_set_image_import_settings_values(\"img.png\", 1, 0)"), 1);

    ClickRow("song.wav");
    EXPECT_EQ(Selected()->name, "song.wav");
    EXPECT_FALSE(Project().IsShowingSettings());
}

TEST_F(ProjectPaneTest, AnOpenFoldersLabelClearsTheSelectionAClosedOnesDoesNot) {
    // Something must be selected first, or the checks on clearing would have nothing to show.
    ClickRow("notes.txt");
    ASSERT_NE(Selected(), nullptr);
    ClickRow("Sounds/"); // closed: only the arrow would open it
    EXPECT_NE(Selected(), nullptr);
    MoveMouse(Row("Sounds/"));
    DoubleClick(Body()); // open it
    HostFrame();
    // Proves the folder is open before its label is clicked again. The same click that left the
    // selection alone above must now clear it.
    ASSERT_NE(Probe("Project/Sounds/a.flac"), nullptr);
    ClickRow("Sounds/");
    EXPECT_EQ(Selected(), nullptr);
}

TEST_F(ProjectPaneTest, TheSelectionFollowsARescanByRelativePath) {
    ClickRow("notes.txt");
    // Holding the old item keeps its memory in use, so the new item cannot land at the same
    // address and the comparison of pointers below is sound.
    const std::shared_ptr<DirectoryItem> before = Selected();
    ASSERT_NE(before, nullptr);
    List(); // a rescan: new items
    HostFrame();
    ASSERT_NE(Selected(), nullptr);
    EXPECT_NE(Selected().get(), before.get());
    EXPECT_EQ(Selected()->relativePath, "notes.txt");

    // With no item left at the remembered path, the selection must become empty instead of staying
    // on the item from the old listing.
    std::filesystem::remove(dir / "notes.txt");
    List();
    HostFrame();
    EXPECT_EQ(Selected(), nullptr) << "gone from the folder";
}

} // namespace
} // namespace PL

namespace PL {
namespace {

TEST_F(ProjectPaneTest, RowsOutOfViewAreNotDrawnAndAskNoPreviews) {
    // One byte is enough, though it is no real image: the thumbnail callback of the fixture logs
    // the request and never opens the file.
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(WriteBytes(dir / ("many " + std::to_string(i) + ".png"), "x", 1));
    List();
    // Drops the entries from SetUp, so that the requests counted below come from this listing.
    log.clear();
    Frames(3, Body());
    EXPECT_NE(Probe("Project/many 0.png"), nullptr);
    EXPECT_EQ(Probe("Project/many 299.png"), nullptr) << "far below the pane's bottom";
    size_t asked = 0;
    for (const std::string& line : log) asked += line.rfind("thumbnail many", 0) == 0;
    // Bounds rather than an exact count, as the number of rows in view depends on the height of
    // the pane and of a row.
    EXPECT_GT(asked, 0u);
    EXPECT_LT(asked, 100u);
    // Scrolled to the end, the last rows are there.
    ImGuiWindow* region = nullptr;
    // ImGui builds a child window's name from its parent's name and an id, so the region is found
    // by a part of its name.
    for (ImGuiWindow* window : GImGui->Windows)
        if (std::string(window->Name).find("project_child_region") != std::string::npos) region = window;
    ASSERT_NE(region, nullptr);
    // ImGui applies a new scroll position when the window next begins, so frames must run before
    // the rows are looked up.
    ImGui::SetScrollY(region, region->ScrollMax.y);
    Frames(2, Body());
    EXPECT_NE(Probe("Project/many 299.png"), nullptr);
    EXPECT_EQ(Probe("Project/many 0.png"), nullptr);
}

} // namespace
} // namespace PL

namespace PL {
namespace {

TEST_F(ProjectPaneTest, TenThousandRowsDrawOnlyThoseInViewAndTheLastOpensOnceScrolledTo) {
    char name[32];
    for (int i = 0; i < 10000; ++i) {
        // Padding to five digits makes the order by name the same as the order by number. The
        // longest result, 13 characters and the end mark, fits the buffer.
        std::snprintf(name, sizeof name, "row %05d.txt", i);
        ASSERT_TRUE(WriteBytes(dir / name, "x", 1));
    }
    ASSERT_TRUE(WriteBytes(dir / "zz last.pls", "x", 1)); // sorts last
    List();
    Frames(3, Body());
    // Counts the rows the latest frame drew, whichever files they belong to, so it measures the
    // work of a frame and not just the presence of single rows.
    const auto drawnRows = [] {
        size_t n = 0;
        for (const UiProbeItem* item : UiProbe::Items()) n += item->kind == "row";
        return n;
    };
    EXPECT_NE(Probe("Project/Art/"), nullptr);
    EXPECT_EQ(Probe("Project/zz last.pls"), nullptr);
    EXPECT_LT(drawnRows(), 100u) << "only the rows in view are drawn";

    ImGuiWindow* region = nullptr;
    for (ImGuiWindow* window : GImGui->Windows)
        if (std::string(window->Name).find("project_child_region") != std::string::npos) region = window;
    ASSERT_NE(region, nullptr);
    // The request takes effect in the frame after it. The second round reaches the end again
    // should the first frame have moved it.
    for (int i = 0; i < 2; ++i) {
        ImGui::SetScrollY(region, 1e9f); // clamped to the end
        Frame(Body());
    }
    const UiProbeItem* last = Probe("Project/zz last.pls");
    ASSERT_NE(last, nullptr) << "the last row is in view";
    // The last row must lie wholly inside the region, not just touch it, or the scroll range would
    // be too short. The half unit below allows for rounding.
    EXPECT_GE(last->rect.Min.y, region->InnerRect.Min.y);
    EXPECT_LE(last->rect.Max.y, region->InnerRect.Max.y + 0.5f);
    EXPECT_LT(drawnRows(), 100u);
    log.clear();
    MoveMouse(Row("zz last.pls"));
    DoubleClick(Body());
    // The row found after scrolling must act on its own file: exactly one request, with the full
    // path, and the selection on the same item.
    EXPECT_EQ(std::count(log.begin(), log.end(), "open scene " + dir.Path() + "/zz last.pls"), 1);
    EXPECT_EQ(Selected()->relativePath, "zz last.pls");
}

} // namespace
} // namespace PL

// Another program's change to the text database reaches the real window at
// once: two boxes on the stage draw their keys' new texts as boxes given
// them from the start draw them, every letter there; the Inspector's Text
// shows the new text, an edit there starts from it, and the save writes what
// was typed, no older text of either key. A text typed after another program
// removed the file is unsaved: an export after "Don't Save" lacks the file,
// and only the save writes it.
#include "EditorWindow.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "editor/core/Commands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/TextDBCommands.h"
#include "engine/core/PackageStorage.h"
#include "engine/scene/SelectionManager.h"
#include "engine/text/TextComponent.h"
#include "support/DrawnText.h"

namespace PL {
namespace {

using namespace window_test;

constexpr const char* kSaved = "Hi=Original words\nBye=Alpha beta gamma\n";
constexpr const char* kTheirs = "Hi=Words from the writer\nBye=Zebra quiz\n";

// The two boxes each test draws, one key each.
const struct BoxRow {
    const char* name;
    const char* key;
    const char* saved;
    const char* theirs;
    float middle; // of the stage's height, from its top
} kBoxes[] = {{"Greeter", "Hi", "Original words", "Words from the writer", 0.3f},
              {"Parter", "Bye", "Alpha beta gamma", "Zebra quiz", 0.6f}};

class TextReachWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "TextReachWindow"; }
    void ConfigureDesktop() override { std::ofstream(project + "/Text Database.txt", std::ios::binary) << kSaved; }

    static Handle<GameObject> One(const char* name) {
        const std::vector<Handle<GameObject>> found = Named(GetEditorAppRoot(false), name);
        return found.size() == 1 ? found[0] : Handle<GameObject>();
    }
    static std::string Text(const char* name) {
        const Handle<GameObject> box = One(name);
        return box.IsValid() ? box->GetComponent<TextComponent>()->text : "(no box)";
    }
    // The box's rectangle on the screen, as window pixels within the stage.
    ImRect Rect(const char* name) const {
        ImRect r(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
        const Handle<GameObject> box = One(name);
        if (box.IsValid())
            for (const Vec2& p : box->GetWorldBounds()) r.Add(ToWindow(p));
        r.ClipWithFull(Stage());
        return r;
    }
    // The pixels of the rectangle in the last shot.
    std::vector<int> Pixels(const ImRect& r) const {
        std::vector<int> out;
        for (int y = int(r.Min.y); y < int(r.Max.y); ++y)
            for (int x = int(r.Min.x); x < int(r.Max.x); ++x) {
                const Rgb c = At(ImVec2(float(x), float(y)));
                out.insert(out.end(), {c.r, c.g, c.b});
            }
        return out;
    }
    // How many of the pixels differ by more than a rounding.
    static size_t Differing(const std::vector<int>& a, const std::vector<int>& b) {
        if (a.size() != b.size()) return SIZE_MAX;
        size_t n = 0;
        for (size_t i = 0; i < a.size(); i += 3)
            n += std::abs(a[i] - b[i]) > 24 || std::abs(a[i + 1] - b[i + 1]) > 24 || std::abs(a[i + 2] - b[i + 2]) > 24;
        return n;
    }
    // The two boxes drawn with the text tool, each given its Text Name as
    // the Inspector's list does, with room for the texts across the stage.
    void DrawBoxes() {
        const ImRect stage = Stage();
        for (const BoxRow& b : kBoxes) {
            Handle<GameObject> box = DrawTextBox(ImVec2(std::floor(stage.Min.x + stage.GetWidth() * 0.1f),
                                                        std::floor(stage.Min.y + stage.GetHeight() * b.middle)));
            ASSERT_TRUE(box.IsValid() && box->GetComponent<TextComponent>().IsValid()) << "a text box was drawn";
            box->SetName(b.name);
            Handle<TextComponent> text = box->GetComponent<TextComponent>();
            text->SetTextKey(b.key);
            const Vec2 left =
                ToWorld(ImVec2(stage.Min.x + stage.GetWidth() * 0.05f, stage.Min.y + stage.GetHeight() * b.middle));
            const Vec2 right =
                ToWorld(ImVec2(stage.Max.x - stage.GetWidth() * 0.05f, stage.Min.y + stage.GetHeight() * b.middle));
            box->SetWorldPosition(Vec2{(left.x + right.x) * 0.5f, left.y});
            text->SetBoxSize(right.x - left.x, 130.0f);
            ASSERT_EQ(text->text, b.saved);
        }
    }
    // Main.pls opened, the two boxes drawn and the scene saved, nothing chosen.
    void OpenTheBoxesSaved() {
        EditorUI::Get().MenuOpenScene((project + "/Main.pls").c_str());
        Frames(3);
        DrawBoxes();
        if (HasFatalFailure()) return;
        WholeColumnForTheInspector();
        GetEditorAppRoot(false)->selectionManager->Clear();
        Chord(SDL_SCANCODE_S, false);
        Frames(3);
        ASSERT_FALSE(Project_is_dirty());
    }
};

TEST_F(TextReachWindow, AnotherProgramsTextsReachTheStageAndTheInspectorAndAnEditKeepsThem) {
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    const auto& boxes = kBoxes;
    OpenTheBoxesSaved();
    if (HasFatalFailure()) return;
    Shot("1-saved");
    std::vector<int> before[2];
    for (int i = 0; i < 2; ++i) before[i] = Pixels(Rect(boxes[i].name));

    // Another program writes the file; the folder watch reads it again.
    std::ofstream(project + "/Text Database.txt", std::ios::binary) << kTheirs;
    ASSERT_TRUE(FramesUntil([] { return std::string(TextDB_get_text("Default", "Bye")) == "Zebra quiz"; }));
    Frames(3);
    Shot("2-changed-by-another-program");
    std::vector<int> changed[2];
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(boxes[i].name);
        EXPECT_EQ(Text(boxes[i].name), boxes[i].theirs);
        changed[i] = Pixels(Rect(boxes[i].name));
        EXPECT_GT(Differing(changed[i], before[i]), 100u) << "the stage shows another text";
    }
    editor->selectionManager->Select(One("Greeter"));
    Frames(3);
    const std::string inspector = DrawnTextOf("Inspector");
    EXPECT_NE(inspector.find("Wordsfromthewriter"), std::string::npos) << inspector;
    EXPECT_EQ(inspector.find("Originalwords"), std::string::npos) << inspector;

    // The same boxes given the new texts from the start: the scene read again.
    editor->selectionManager->Clear();
    EditorUI::Get().MenuOpenScene((project + "/Main.pls").c_str());
    Frames(3);
    ASSERT_EQ(Text("Greeter"), "Words from the writer");
    Shot("3-opened-again");
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(boxes[i].name);
        const std::vector<int> fresh = Pixels(Rect(boxes[i].name));
        // Every letter drawn where a box laid out afresh draws it.
        EXPECT_LE(Differing(changed[i], fresh), fresh.size() / 3 / 200);
    }

    // The Inspector's Text offers the writer's words; "!" typed, a save.
    editor->selectionManager->Select(One("Greeter"));
    Frames(3);
    OpenInspectorText();
    if (HasFatalFailure()) return;
    Type("!");
    Click(Away());
    Frames(3);
    EXPECT_FALSE(TextWindowOpen());
    EXPECT_EQ(Text("Greeter"), "Words from the writer!");
    Chord(SDL_SCANCODE_S, false);
    Frames(3);
    EXPECT_TRUE(ModalsDrawn().empty()) << "nothing to ask: the editor holds the file's version";
    EXPECT_EQ(ReadAll(project + "/Text Database.txt"), "Hi=Words from the writer!\nBye=Zebra quiz\n");
    Shot("4-typed-and-saved");
}

// Another program removes the text database's file; the author adds a Text
// Name with the Text Database Editor's + and types its text. The file stays
// gone and the title marked; Ctrl+E, "Don't Save" exports the game as last
// saved, which has no text database, the typed text staying in the editor;
// Ctrl+S writes it.
TEST_F(TextReachWindow, ATextTypedAfterTheFileWentIsUnsavedUntilTheSave) {
    const std::string file = project + "/Text Database.txt";
    const std::string package = project + "/Game.plk";
    EditorUI::Get().MenuOpenScene((project + "/Main.pls").c_str());
    Frames(3);
    ASSERT_FALSE(Project_is_dirty());

    ASSERT_EQ(std::remove(file.c_str()), 0);
    AwaitWatch();
    if (HasFatalFailure()) return;
    while (!Alert().empty()) PressWhenShown("Alert/OK");
    ChooseMenu("Window", "Text Database Editor");
    Frames(3);
    PressWhenShown("##addNewKeyButton");
    Frames(3);
    ASSERT_TRUE(TextDB_has_key("Default", "New key 1"));
    Click(Probed("text:New key 1"));
    Frames(2);
    ASSERT_TRUE(TextWindowOpen());
    Type("Typed words");
    Click(Away());
    Frames(3);
    ASSERT_STREQ(TextDB_get_text("Default", "New key 1"), "Typed words");
    EXPECT_FALSE(std::filesystem::exists(file)) << "nothing written at the edit";
    EXPECT_TRUE(Marked()) << Title();
    Shot("5-typed-after-the-file-went");

    Chord(SDL_SCANCODE_E, false);
    PressWhenShown("sheet:Don't Save");
    Frames(2);
    NameInFilePanel("Game");
    PressWhenShown("panel:Save");
    ASSERT_TRUE(FramesUntil([] { return !Alert().empty() && !Package_is_exporting(); }));
    EXPECT_EQ(Alert().rfind("The package was exported to \xE2\x80\x9C" + package + "\xE2\x80\x9D", 0), 0u) << Alert();
    Shot("6-exported-after-dont-save");
    PressWhenShown("Alert/OK");
    Frames(3);
    Handle<PackageStorage> written = NewObject<PackageStorage>(0);
    ASSERT_TRUE(written->OpenRead(package.c_str()));
    EXPECT_TRUE(written->Exists("Main.pls"));
    EXPECT_FALSE(written->Exists("Text Database.txt")) << "the game as last saved has no text database";
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_STREQ(TextDB_get_text("Default", "New key 1"), "Typed words") << "the edit stays in the editor";
    EXPECT_TRUE(Marked()) << Title();

    Chord(SDL_SCANCODE_S, false);
    Frames(3);
    EXPECT_TRUE(ModalsDrawn().empty());
    EXPECT_NE(ReadAll(file).find("New key 1=Typed words\n"), std::string::npos) << ReadAll(file);
    EXPECT_FALSE(Marked()) << Title();
    Shot("7-saved");
}

// Another program removes the text database's file while two boxes show its
// keys, one in the Inspector, and the Text Database Editor is open. A file
// gone offers no text: one alert tells of it, and every box, the Inspector,
// the editor's entries and a game started then keep the texts, under a clean
// title; the file put back as it was changes nothing. Removed again, an
// edit is unsaved, and the file put back as it was leaves it so; the save
// writes every text, the edit with them. Removed once more, an edit given
// up with "Don't Save" leaves the texts as saved; the file put back changed
// is read again.
TEST_F(TextReachWindow, ATextDatabaseWhoseFileWentKeepsItsTextsUntilTheFileIsBack) {
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    const std::string file = project + "/Text Database.txt";
    const std::string gone = "\xE2\x80\x9CText Database.txt\xE2\x80\x9D was removed by another program.";
    OpenTheBoxesSaved();
    if (HasFatalFailure()) return;
    editor->selectionManager->Select(One("Greeter"));
    Shot("8-saved-before-the-removal");
    std::vector<int> saved[2];
    for (int i = 0; i < 2; ++i) saved[i] = Pixels(Rect(kBoxes[i].name));
    // What each view shows of the texts: the stage (shot as the step), the
    // Inspector of "Greeter", and the Text Database Editor's entries.
    auto expectShown = [&](const char* step, const char* hi, const char* bye, const std::vector<int>* drawn) {
        editor->selectionManager->Select(One("Greeter"));
        Shot(step);
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(kBoxes[i].name);
            EXPECT_EQ(Text(kBoxes[i].name), i == 0 ? hi : bye);
            if (drawn) {
                EXPECT_LE(Differing(Pixels(Rect(kBoxes[i].name)), drawn[i]), drawn[i].size() / 3 / 200) << "as before";
            }
        }
        auto squeezed = [](std::string text) {
            text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
            return text;
        };
        const std::string inspector = DrawnTextOf("Inspector");
        EXPECT_NE(inspector.find("Text:" + squeezed(hi)), std::string::npos) << inspector;
        ChooseMenu("Window", "Text Database Editor");
        Frames(3);
        for (const char* key : {"text:Hi", "text:Bye"}) EXPECT_NE(UiProbe::Find(key), nullptr) << key;
        std::string entries; // the pane's window and the child windows its rows are drawn in
        for (const ImGuiWindow* window : GImGui->Windows)
            if (std::string(window->Name).rfind("Text Database Editor", 0) == 0) entries += DrawnTextOf(window->Name);
        for (const char* text : {hi, bye}) EXPECT_NE(entries.find(squeezed(text)), std::string::npos) << entries;
        Click(Probed("Stage"));
        Frames(3);
    };
    // The file removed: one alert, whatever number of boxes show its keys.
    auto remove = [&] {
        ASSERT_EQ(std::remove(file.c_str()), 0);
        AwaitWatch();
        if (HasFatalFailure()) return;
        ASSERT_EQ(Alert(), gone);
        PressWhenShown("Alert/OK");
        Frames(5);
        EXPECT_EQ(Alert(), "") << "told once";
    };

    remove();
    if (HasFatalFailure()) return;
    expectShown("9-removed", "Original words", "Alpha beta gamma", saved);
    EXPECT_FALSE(Marked()) << Title();
    EXPECT_FALSE(Project_is_dirty());
    ChooseMenu("Run", "Play");
    Frames(5);
    ASSERT_TRUE(Player_is_running());
    for (const BoxRow& b : kBoxes) {
        const std::vector<Handle<GameObject>> played = Named(GetPlayModeAppRoot(false), b.name);
        ASSERT_EQ(played.size(), 1u);
        EXPECT_EQ(played[0]->GetComponent<TextComponent>()->text, b.saved) << "the game plays the texts kept";
    }
    Shot("10-played-while-gone");
    ChooseMenu("Run", "Stop");
    Frames(3);
    ASSERT_FALSE(Player_is_running());
    EXPECT_FALSE(std::filesystem::exists(file)) << "Play writes nothing for it";
    std::ofstream(file, std::ios::binary) << kSaved;
    AwaitWatch();
    if (HasFatalFailure()) return;
    EXPECT_EQ(Alert(), "") << "put back as it was: nothing to tell";
    expectShown("11-put-back-as-it-was", "Original words", "Alpha beta gamma", saved);
    EXPECT_FALSE(Marked()) << Title();

    // Removed again: an edit is unsaved, and stays so over the file put back
    // as it was; the save writes every text.
    remove();
    if (HasFatalFailure()) return;
    editor->selectionManager->Select(One("Greeter"));
    Frames(2);
    OpenInspectorText();
    if (HasFatalFailure()) return;
    Type("!");
    Click(Away());
    Frames(3);
    EXPECT_EQ(Text("Greeter"), "Original words!");
    EXPECT_TRUE(Marked()) << Title();
    EXPECT_FALSE(std::filesystem::exists(file)) << "nothing written at the edit";
    std::ofstream(file, std::ios::binary) << kSaved;
    AwaitWatch();
    if (HasFatalFailure()) return;
    EXPECT_EQ(Alert(), "");
    EXPECT_EQ(Text("Greeter"), "Original words!");
    EXPECT_TRUE(Marked()) << Title();
    Chord(SDL_SCANCODE_S, false);
    Frames(3);
    EXPECT_TRUE(ModalsDrawn().empty()) << "nothing to ask: the file is the version the edit was made over";
    EXPECT_EQ(ReadAll(file), "Hi=Original words!\nBye=Alpha beta gamma\n");
    EXPECT_FALSE(Marked()) << Title();
    Shot("12-saved-over-the-file-put-back");

    // Removed once more: an edit given up keeps the texts as saved, and the
    // file put back changed is read again.
    remove();
    if (HasFatalFailure()) return;
    editor->selectionManager->Select(One("Greeter"));
    Shot("13-removed-after-the-save");
    std::vector<int> savedAgain[2];
    for (int i = 0; i < 2; ++i) savedAgain[i] = Pixels(Rect(kBoxes[i].name));
    OpenInspectorText();
    if (HasFatalFailure()) return;
    Type("?");
    Click(Away());
    Frames(3);
    ASSERT_EQ(Text("Greeter"), "Original words!?");
    DoubleClick(Probed("Project/Main.pls"));
    Frames(2);
    PressWhenShown("sheet:Don't Save");
    Frames(5);
    expectShown("14-dont-save-while-gone", "Original words!", "Alpha beta gamma", savedAgain);
    EXPECT_FALSE(Marked()) << Title();
    EXPECT_FALSE(std::filesystem::exists(file));
    std::ofstream(file, std::ios::binary) << kTheirs;
    AwaitWatch();
    if (HasFatalFailure()) return;
    expectShown("15-put-back-changed", "Words from the writer", "Zebra quiz", nullptr);
    for (int i = 0; i < 2; ++i) EXPECT_GT(Differing(Pixels(Rect(kBoxes[i].name)), savedAgain[i]), 100u);
    EXPECT_FALSE(Marked()) << Title();
    EXPECT_EQ(ReadAll(file), kTheirs);
}

} // namespace
} // namespace PL

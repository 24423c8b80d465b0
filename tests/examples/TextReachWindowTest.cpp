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
};

TEST_F(TextReachWindow, AnotherProgramsTextsReachTheStageAndTheInspectorAndAnEditKeepsThem) {
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    EditorUI::Get().MenuOpenScene((project + "/Main.pls").c_str());
    Frames(3);
    const struct {
        const char* name;
        const char* key;
        const char* saved;
        const char* theirs;
        float middle; // of the stage's height, from its top
    } boxes[] = {{"Greeter", "Hi", "Original words", "Words from the writer", 0.3f},
                 {"Parter", "Bye", "Alpha beta gamma", "Zebra quiz", 0.6f}};
    const ImRect stage = Stage();
    for (const auto& b : boxes) {
        Handle<GameObject> box = DrawTextBox(
            ImVec2(std::floor(stage.Min.x + stage.GetWidth() * 0.1f), std::floor(stage.Min.y + stage.GetHeight() * b.middle)));
        ASSERT_TRUE(box.IsValid() && box->GetComponent<TextComponent>().IsValid()) << "a text box was drawn";
        box->SetName(b.name);
        // Its Text Name chosen, as the Inspector's list does, and room for the
        // texts across the stage.
        Handle<TextComponent> text = box->GetComponent<TextComponent>();
        text->SetTextKey(b.key);
        const Vec2 left = ToWorld(ImVec2(stage.Min.x + stage.GetWidth() * 0.05f, stage.Min.y + stage.GetHeight() * b.middle));
        const Vec2 right = ToWorld(ImVec2(stage.Max.x - stage.GetWidth() * 0.05f, stage.Min.y + stage.GetHeight() * b.middle));
        box->SetWorldPosition(Vec2{(left.x + right.x) * 0.5f, left.y});
        text->SetBoxSize(right.x - left.x, 130.0f);
        ASSERT_EQ(text->text, b.saved);
    }
    WholeColumnForTheInspector();
    editor->selectionManager->Clear();
    Chord(SDL_SCANCODE_S, false);
    Frames(3);
    ASSERT_FALSE(Project_is_dirty());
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
    ASSERT_TRUE(FramesUntil([] {
        const std::vector<std::string> drawn = ModalsDrawn();
        return std::find(drawn.begin(), drawn.end(), "##FilePanel") != drawn.end();
    }));
    Click(Probed("panel:name"));
    TypeName("Game");
    Frames(2);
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

} // namespace
} // namespace PL

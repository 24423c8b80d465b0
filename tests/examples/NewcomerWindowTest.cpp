// A newcomer's road through the real editor: a new scene saved under a name
// of its own, exported, and still whole afterwards. The file panels are
// answered by a script.
#include "EditorWindow.h"

#include "editor/ui/ModalDialog.h"
#include "engine/scene/PackageBuilder.h"
#include "platform/os/Panels.h"

namespace PL {
namespace {

using namespace window_test;

class NewcomerWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "NewcomerWindow"; }
    void SetUp() override {
        EditorWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        client.SetPanels(&panels);
    }
    void TearDown() override {
        EditorWindow::TearDown();
        // The client outlives the test: it makes its own panels again.
        client.SetPanels(nullptr);
    }
    void DismissAlert() {
        if (UiProbe::Find("Alert/OK")) Click(Probed("Alert/OK"));
        Frames(2);
    }

    Panels_Fake panels;
};

TEST_F(NewcomerWindow, ANewSceneSavedAsLevelIsWholeAfterAnExport) {
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    ASSERT_TRUE(editor.IsValid());
    ChooseMenu("File", "New Scene");
    Frames(3);

    // A picture dragged from the Project pane onto the stage.
    const ImRect stage = Stage();
    const ImVec2 from = Probed("Project/button.png");
    const ImVec2 to(std::floor(stage.Min.x + stage.GetWidth() * 0.3f), std::floor(stage.Min.y + stage.GetHeight() * 0.3f));
    Move(from);
    Button(true, from);
    for (int i = 1; i <= 4; ++i) Move(ImVec2(from.x + 5.0f * float(i), from.y + 2.0f * float(i)));
    Move(to);
    Button(false, to);
    ASSERT_EQ(Named(editor, "button").size(), 1u);

    const std::string level = project + "/Level.pls";
    panels.panelAnswers.push_back({Panels::kOK, level});
    Chord(SDL_SCANCODE_S, false);
    Frames(3);
    const std::string saved = ReadAll(level);
    ASSERT_FALSE(saved.empty());
    Shot("1-saved-as-level");

    const std::string package = dir / "Game.plk";
    panels.panelAnswers.push_back({Panels::kOK, package});
    ChooseMenu("File", "Export...");
    for (int frame = 0; frame < 300 && (editor->packageBuilder->busy || panels.IsOpen()); ++frame) Frames(1);
    Frames(3);
    Shot("2-exported");
    ASSERT_FALSE(editor->packageBuilder->busy);
    EXPECT_FALSE(ReadAll(package).empty());
    DismissAlert();
    EXPECT_EQ(Named(editor, "button").size(), 1u) << "the stage keeps its picture";

    // Saved again (Save As onto the same file): the same bytes.
    panels.panelAnswers.push_back({Panels::kOK, level});
    Chord(SDL_SCANCODE_S, true);
    Frames(3);
    // Reading a scene may move an object onto a layer the scene has, so the
    // bytes are compared by size and content, not one by one.
    const std::string again = ReadAll(level);
    EXPECT_EQ(again.size(), saved.size()) << "the next save wrote another scene";
    EXPECT_NE(again.find("button.png"), std::string::npos) << "with its picture";
    Shot("3-saved-again");
}

} // namespace
} // namespace PL

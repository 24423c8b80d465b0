// Pictures whose files another program takes away, in the real window with
// the real folder watch and file panels: the sample's button.png removed
// under the open scene is drawn as the magenta placeholder at the button's
// size, the Inspector keeps its size, and Ctrl+E writes a package without it
// whose alert names it; a subfolder's picture whose folder is moved out of
// the project is drawn so too, and drawn again when the folder comes back.
#include "EditorWindow.h"

#include <cstdio>
#include <filesystem>

#include "editor/core/Commands.h"
#include "editor/core/SelectionCommands.h"
#include "editor/core/StageCommands.h"
#include "editor/ui/ModalDialog.h"
#include "engine/media/ImageAsset.h"
#include "support/LogCapture.h"

namespace PL {
namespace {

using namespace window_test;

const Rgb kMagenta{255, 0, 255};

class PicturesWindow : public ButtonWindow {
protected:
    const char* StepsFolder() const override { return "PicturesWindow"; }
    void ConfigureDesktop() override {
        std::filesystem::create_directories(project + "/flip");
        std::filesystem::copy_file(PL_SOURCE_DIR "/examples/button.png", project + "/flip/f1.png");
    }
    static std::string Detail() {
        const ModalDialog* dialog = EditorUI::Get().GetModalDialog();
        return dialog && dialog->open ? dialog->GetDetail() : std::string();
    }
    // A quarter of the way from the object's middle to its upper right
    // corner, where the selection draws nothing of its own.
    ImVec2 InsideOf(const Handle<GameObject>& object) const {
        const Handle<RenderImageComponent> image = object->GetComponent<RenderImageComponent>();
        return ToWindow(object->GetWorldPosition() + Vec2(image->size.x / 4.0f, image->size.y / 4.0f));
    }
    static int Told(const std::string& what) {
        int count = 0;
        for (const std::string& line : test::LogCapture::Texts())
            if (line.find(what) != std::string::npos) ++count;
        return count;
    }
};

TEST_F(PicturesWindow, ARemovedPictureIsDrawnAsThePlaceholderAndTheExportNamesIt) {
    test::LogCapture log;
    const Handle<RenderImageComponent> shown = button->GetComponent<RenderImageComponent>();
    ASSERT_TRUE(shown.IsValid() && shown->image.IsValid() && shown->infoText.IsValid());
    ClickButton();
    const Vec2 size = shown->size;
    const std::string info = shown->infoText->CStr();
    Shot("1-the-button");
    const Rgb before = At(InsideOf(button));
    EXPECT_FALSE(Near(before, kMagenta, 40));

    ASSERT_EQ(std::remove((project + "/button.png").c_str()), 0);
    AwaitWatch();
    ASSERT_TRUE(FramesUntil([&] { return shown->image->IsPlaceholder(); }));
    Shot("2-button-png-removed");
    EXPECT_TRUE(Near(At(InsideOf(button)), kMagenta, 8)) << "the placeholder";
    EXPECT_TRUE(shown->size == size) << "the button keeps its size";
    EXPECT_EQ(std::string(shown->infoText->CStr()), info) << "so does the Inspector's size line";
    EXPECT_EQ(Told("Image \"button.png\" cannot be read: its file is gone"), 1);
    EXPECT_EQ(Alert(), "");

    // Ctrl+E, the panel's name and its Save, as a hand gives them.
    Chord(SDL_SCANCODE_E, false);
    NameInFilePanel("Game");
    Click(Probed("panel:Save"));
    const std::string package = project + "/Game.plk";
    EXPECT_EQ(AwaitAlert(), "The package was exported to \xE2\x80\x9C" + package + "\xE2\x80\x9D with 1 entry missing.");
    EXPECT_EQ(Detail().rfind("Missing: \xE2\x80\x9C" "button.png\xE2\x80\x9D.", 0), 0u) << Detail();
    Shot("3-the-export-names-it");
    Click(Probed("Alert/OK"));
    Frames(2);
    int status = -1;
    const std::string listed = RunCommand("tar -tf '" + package + "'", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(listed.find("Main.pls\n"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("button.png"), std::string::npos) << "no stand-in: " << listed;
    EXPECT_EQ(Told("Image \"button.png\" cannot be read"), 1) << "once for the removal";

    // The stage draws the placeholder again after the export.
    Shot("4-after-the-export");
    const Handle<GameObject> after = Named(GetEditorAppRoot(false), "Button").at(0);
    EXPECT_TRUE(Near(At(InsideOf(after)), kMagenta, 8));
}

TEST_F(PicturesWindow, APictureWhoseFolderIsMovedAwayIsDrawnAsThePlaceholderUntilItIsBack) {
    test::LogCapture log;
    Scene_add_image((project + "/flip/f1.png").c_str(), -200, 0);
    Frames(2);
    const std::vector<Handle<GameObject>> found = Named(editor, "f1");
    ASSERT_EQ(found.size(), 1u);
    const Handle<GameObject> object = found[0];
    const Handle<RenderImageComponent> shown = object->GetComponent<RenderImageComponent>();
    ASSERT_TRUE(shown.IsValid() && shown->image.IsValid());
    Selection_clear();
    Frames(2);
    Shot("1-f1-on-the-stage");
    const Rgb drawn = At(InsideOf(object));
    EXPECT_FALSE(Near(drawn, kMagenta, 40));
    const Vec2 size = shown->size;

    std::filesystem::rename(project + "/flip", dir / "flip");
    AwaitWatch();
    ASSERT_TRUE(FramesUntil([&] { return shown->image->IsPlaceholder(); })) << "the folder's removal is heard";
    Shot("2-flip-moved-away");
    EXPECT_TRUE(Near(At(InsideOf(object)), kMagenta, 8));
    EXPECT_TRUE(shown->size == size);
    EXPECT_EQ(Told("Image \"flip/f1.png\" cannot be read: its file is gone"), 1);
    EXPECT_FALSE(button->GetComponent<RenderImageComponent>()->image->IsPlaceholder()) << "a picture elsewhere stays";

    std::filesystem::rename(dir / "flip", project + "/flip");
    AwaitWatch();
    ASSERT_TRUE(FramesUntil([&] { return !shown->image->IsPlaceholder() && shown->image->IsLoaded(); }));
    Shot("3-flip-moved-back");
    EXPECT_TRUE(Near(At(InsideOf(object)), drawn, 8)) << "drawn from its file again";
    EXPECT_TRUE(shown->size == size);
}

} // namespace
} // namespace PL

// The Project pane in a real window: a red picture dropped from the desktop
// over the pane's empty region is copied into the project root, the folder
// watch lists it, and its preview shows red beside its name.
#include <filesystem>

#include "EditorWindow.h"

#include "editor/core/Commands.h"
#include "editor/ui/ModalDialog.h"
#include "engine/scene/SnippetComponent.h"

namespace PL {
namespace {

using namespace window_test;

class ProjectDropWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "ProjectDropWindow"; }
    // The Tools pane's row of the object.
    static const UiProbeItem* RowOf(const Handle<GameObject>& object) {
        const std::string suffix = "##_i_" + std::to_string(object.GetId());
        for (const UiProbeItem* item : UiProbe::Items())
            if (item->label.size() >= suffix.size() &&
                item->label.compare(item->label.size() - suffix.size(), suffix.size(), suffix) == 0)
                return item;
        return nullptr;
    }
    const ModalDialog* Alert() const {
        const ModalDialog* alert = EditorUI::Get().GetModalDialog();
        return alert && alert->open ? alert : nullptr;
    }
};

TEST_F(ProjectDropWindow, ADesktopDropIsCopiedListedAndPreviewed) {
    std::filesystem::create_directories(dir / "desk");
    std::vector<uint8_t> red(64 * 64 * 4);
    for (size_t i = 0; i < red.size(); i += 4) red[i] = 255, red[i + 3] = 255;
    ASSERT_NE(stbi_write_png((dir / "desk/red.png").c_str(), 64, 64, 4, red.data(), 64 * 4), 0);

    // SDL's drop carries no position: the pointer is where the desktop's is.
    const ImVec2 at = Probed("Project/root");
    SDL_WarpMouseInWindow(static_cast<SDL_Window*>(desktop.GetNativeWindow()), int(at.x), int(at.y));
    SDL_Event e{};
    e.type = SDL_DROPBEGIN;
    Push(e);
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup((dir / "desk/red.png").c_str());
    Push(e);
    e = SDL_Event{};
    e.type = SDL_DROPCOMPLETE;
    Push(e);
    Frames(4);
    EXPECT_TRUE(std::filesystem::exists(project + "/red.png")) << "copied without a click";

    // The watch's batch is due 3 s after its first event; then the row and
    // its preview come, one upload a frame.
    ASSERT_TRUE(FramesUntil([] { return UiProbe::Find("Project/red.png#preview") != nullptr; }))
        << "the row with its preview";
    const ImVec2 preview = Probed("Project/red.png#preview");
    Shot("1-dropped");
    EXPECT_TRUE(Near(At(preview), Rgb{255, 0, 0}, 8)) << "red at the row's 15 x 15 preview";
}

// A desktop file named as one in the project asks before anything is
// replaced: Keep Both copies it beside under the next free name, Replace puts
// it in the place of the old one.
TEST_F(ProjectDropWindow, ADropOntoATakenNameAsksBeforeReplacing) {
    std::filesystem::create_directories(dir / "desk");
    std::vector<uint8_t> red(32 * 32 * 4);
    for (size_t i = 0; i < red.size(); i += 4) red[i] = 255, red[i + 3] = 255;
    ASSERT_NE(stbi_write_png((dir / "desk/button.png").c_str(), 32, 32, 4, red.data(), 32 * 4), 0);
    const std::string dropped = ReadAll(dir / "desk/button.png");
    const std::string original = ReadAll(project + "/button.png");
    ASSERT_FALSE(original.empty());
    ASSERT_NE(dropped, original);

    auto drop = [&] {
        const ImVec2 at = Probed("Project/root");
        SDL_WarpMouseInWindow(static_cast<SDL_Window*>(desktop.GetNativeWindow()), int(at.x), int(at.y));
        SDL_Event e{};
        e.type = SDL_DROPBEGIN;
        Push(e);
        e.type = SDL_DROPFILE;
        e.drop.file = SDL_strdup((dir / "desk/button.png").c_str());
        Push(e);
        e = SDL_Event{};
        e.type = SDL_DROPCOMPLETE;
        Push(e);
        Frames(4);
    };

    drop();
    Shot("2-asked");
    ASSERT_NE(UiProbe::Find("Alert/Replace"), nullptr) << "the question is shown";
    ASSERT_NE(UiProbe::Find("Alert/Keep Both"), nullptr);
    ASSERT_NE(UiProbe::Find("Alert/Cancel"), nullptr);
    EXPECT_EQ(ReadAll(project + "/button.png"), original) << "replaced before the answer";
    Click(Probed("Alert/Keep Both"));
    Frames(2);
    EXPECT_EQ(ReadAll(project + "/button.png"), original);
    EXPECT_EQ(ReadAll(project + "/button 2.png"), dropped);
    Shot("3-kept-both");

    drop();
    ASSERT_NE(UiProbe::Find("Alert/Cancel"), nullptr);
    Click(Probed("Alert/Cancel"));
    Frames(2);
    EXPECT_EQ(ReadAll(project + "/button.png"), original);
    EXPECT_FALSE(std::filesystem::exists(project + "/button 3.png"));

    drop();
    ASSERT_NE(UiProbe::Find("Alert/Replace"), nullptr);
    Click(Probed("Alert/Replace"));
    Frames(2);
    EXPECT_EQ(ReadAll(project + "/button.png"), dropped);
    Shot("4-replaced");
    for (const auto& entry : std::filesystem::directory_iterator(project))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary file is left: " << entry.path();
}

// The Button row dragged onto the Project pane twice, the folder watch's
// report of the first snippet between them: the object stays the one the
// row names and stays linked, so the second drag asks before replacing, and
// the answers write what they say.
TEST_F(ProjectDropWindow, ARowDraggedTwiceIntoSnippetsAsksTheSecondTime) {
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    ASSERT_TRUE(Load_scene("Main.pls"));
    Frames(3);
    ASSERT_EQ(Named(editor, "Button").size(), 1u);
    const Handle<GameObject> button = Named(editor, "Button")[0];
    const std::string file = project + "/Button.snip";
    ASSERT_FALSE(std::filesystem::exists(file));

    const UiProbeItem* row = RowOf(button);
    ASSERT_NE(row, nullptr) << "the button's Tools row";
    Drag(row->rect.GetCenter(), Probed("Project/root"));
    ASSERT_EQ(Alert(), nullptr) << Alert()->GetMessage() << " " << Alert()->GetDetail();
    ASSERT_TRUE(std::filesystem::exists(file)) << "the first drag writes the snippet";
    const std::string first = ReadAll(file);
    AwaitWatch();
    Shot("5-snippet-watched");

    const std::vector<Handle<GameObject>> buttons = Named(editor, "Button");
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].GetId(), button.GetId()) << "the object the row names is still there";
    EXPECT_STREQ(Object_get_snippet_name(uint64_t(button.GetId())), "Button.snip") << "and still linked";

    // Each answer in turn, the watch's batch of what it wrote between them.
    const struct {
        const char* answer;
        const char* written; // the file the answer writes, or null
    } answers[] = {{"Replace", "Button.snip"}, {"Cancel", nullptr}, {"Keep Both", "Button 2.snip"}};
    for (const auto& step : answers) {
        SCOPED_TRACE(step.answer);
        row = RowOf(button);
        ASSERT_NE(row, nullptr);
        Drag(row->rect.GetCenter(), Probed("Project/root"));
        const ModalDialog* asked = Alert();
        ASSERT_NE(asked, nullptr) << "a question";
        EXPECT_EQ(asked->GetMessage(), "\xE2\x80\x9C" "Button.snip\xE2\x80\x9D already exists in this folder.");
        ASSERT_NE(UiProbe::Find(std::string("Alert/") + step.answer), nullptr);
        const auto before = std::filesystem::last_write_time(file);
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a later time stamp for a new write
        Click(Probed(std::string("Alert/") + step.answer));
        Frames(2);
        EXPECT_EQ(Alert(), nullptr) << "no failure told";
        EXPECT_EQ(std::filesystem::last_write_time(file) != before, std::string(step.answer) == "Replace");
        if (step.written) {
            EXPECT_EQ(ReadAll(project + "/" + step.written), first) << "the same object written";
            AwaitWatch();
        }
        EXPECT_STREQ(Object_get_snippet_name(uint64_t(button.GetId())), "Button.snip");
    }
    Shot("6-snippet-asked-again");
}

} // namespace
} // namespace PL

// The Project pane in a real window: a red picture dropped from the desktop
// over the pane's empty region is copied into the project root, the folder
// watch lists it, and its preview shows red beside its name.
#include <filesystem>

#include "EditorWindow.h"

namespace PL {
namespace {

using namespace window_test;

class ProjectDropWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "ProjectDropWindow"; }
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

} // namespace
} // namespace PL

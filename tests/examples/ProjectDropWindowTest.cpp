// The Project pane in a real window: a red picture dropped from the desktop
// over the pane's empty region is copied into the project root, the folder
// watch lists it, and its preview shows red beside its name.
#include <chrono>
#include <filesystem>
#include <thread>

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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!UiProbe::Find("Project/red.png#preview") && std::chrono::steady_clock::now() < deadline) {
        Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(UiProbe::Find("Project/red.png#preview"), nullptr) << "the row with its preview";
    const ImVec2 preview = Probed("Project/red.png#preview");
    Shot("1-dropped");
    EXPECT_TRUE(Near(At(preview), Rgb{255, 0, 0}, 8)) << "red at the row's 15 x 15 preview";
}

} // namespace
} // namespace PL

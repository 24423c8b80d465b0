// The editor in a real window (under xvfb-run, see tests/CMakeLists.txt): a
// picture dragged from the Project pane onto the stage becomes an object
// under the pointer, goes with Ctrl+Z and comes back with Ctrl+Shift+Z, and
// Run > Play and Run > Stop show the game and the edited scene again. Every
// event goes through SDL's queue; a PNG of each step is kept in
// artefacts/EditorWindow/ of the test's working folder.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SampleProject.h"
#include "TestPaths.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/UiProbe.h"
#include "engine/core/AppRoot.h"
#include "engine/entry/EngineEntry.h"
#include "engine/gpu/GpuTestHooks.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RenderBoundsComponent.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"
#include "editor/core/PlayCommands.h"
#include "platform/os/PlatformLayer_SDL.h"
#include "platform/shell/AppDelegate.h"
#include "platform/shell/EditorClient_Linux.h"
#include "platform/shell/MainMenu_Linux.h"
#include "support/TempDir.h"

namespace PL {
namespace {

// The real desktop, with the assets the build put beside the editor.
class BuildDesktop : public PlatformLayer_SDL {
public:
    std::string ResourcesFolder() override { return PL_BUILD_ASSETS_DIR "/.."; }
};

// The GL driver's libraries stay loaded to the end: the leak checker then
// still knows its allocations (and lsan.supp skips them) after SDL has let go.
void HoldGlDriver() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            for (const char* driver : {"_dri.so", "libGLX_mesa", "libgallium", "libLLVM", "libEGL_mesa"})
                if (name.find(driver) != std::string::npos) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
            return 0;
        },
        nullptr);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Rgb {
    int r = 0, g = 0, b = 0;
};
::testing::AssertionResult Near(Rgb got, Rgb want, int tolerance) {
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got.r << "," << got.g << "," << got.b << " wanted " << want.r
                                         << "," << want.g << "," << want.b;
}

std::vector<Handle<GameObject>> Named(const Handle<AppRoot>& root, const char* name) {
    std::vector<Handle<GameObject>> found;
    Handle<Scene> scene = root.IsValid() ? root->sceneManager->GetCurrentScene() : Handle<Scene>();
    if (!scene.IsValid()) return found;
    for (const Handle<GameObject>& object : scene->GetObjects())
        if (object.IsValid() && std::string(object->GetName()->CStr()) == name) found.push_back(object);
    return found;
}

class EditorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        project = dir / "Sample";
        ASSERT_TRUE(MakeSampleProject(project, PL_SOURCE_DIR "/examples/button.png"));
        UnregisterAppRoot(0); // the generator's root
        projectFile = ReadAll(project + "/Sample.plp");
        desktop.SetSetting("project bookmark", project);
        artefacts = "artefacts/EditorWindow";
        ::mkdir("artefacts", 0755);
        ::mkdir(artefacts.c_str(), 0755);
        AppDelegate::Shared().Reset();
        client.SetPlatform(&desktop);
        ASSERT_TRUE(client.Init(nullptr, nullptr));
        started = true;
        gpu::test::setCaptureBackBuffer(true);
        UiProbe::Enable(true);
        Frames(4);
        HoldGlDriver();
    }
    void TearDown() override {
        UiProbe::Enable(false);
        if (started) {
            gpu::test::setCaptureBackBuffer(false);
            AppDelegate::Shared().RequestQuit();
            AppDelegate::Shared().WillTerminate();
        }
        AppDelegate::Shared().Reset();
        UnregisterAppRoot(GetPlayerPool());
        UnregisterAppRoot(0);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) client.Frame();
    }
    static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    // One frame per event, as a user's hand would give them.
    void Move(ImVec2 p) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = int(p.x);
        e.motion.y = int(p.y);
        Push(e);
        Frames(1);
    }
    void Button(bool down, ImVec2 p) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = int(p.x);
        e.button.y = int(p.y);
        Push(e);
        Frames(1);
    }
    void Click(ImVec2 p) {
        Move(p);
        Button(true, p);
        Button(false, p);
    }
    // A chord: Ctrl (and Shift) held, the key pressed and everything let go.
    void Chord(SDL_Scancode key, bool shift) {
        const uint16_t mod = KMOD_LCTRL | (shift ? KMOD_LSHIFT : 0);
        auto keyEvent = [&](bool down, SDL_Scancode code, uint16_t mods) {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = code;
            e.key.keysym.sym = SDL_GetKeyFromScancode(code);
            e.key.keysym.mod = mods;
            Push(e);
        };
        keyEvent(true, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
        if (shift) keyEvent(true, SDL_SCANCODE_LSHIFT, mod);
        Frames(1);
        keyEvent(true, key, mod);
        Frames(1);
        keyEvent(false, key, mod);
        if (shift) keyEvent(false, SDL_SCANCODE_LSHIFT, KMOD_LCTRL);
        keyEvent(false, SDL_SCANCODE_LCTRL, 0);
        Frames(1);
    }
    ImVec2 Probed(const std::string& label) {
        const UiProbeItem* item = UiProbe::Find(label);
        EXPECT_NE(item, nullptr) << label;
        return item ? item->rect.GetCenter() : ImVec2(-1, -1);
    }
    void ChooseMenu(const char* menu, const char* item) {
        Click(Probed(menu));
        Frames(1);
        Click(Probed(std::string(menu) + "/" + item));
    }
    // The window as shown now (the UI of a frame reaches the screen with the
    // next one), kept as a PNG under the step's name.
    void Shot(const std::string& step) {
        Frames(2);
        ASSERT_TRUE(gpu::test::readBackBuffer(pixels, width, height));
        const std::string path = artefacts + "/" + step + ".png";
        EXPECT_NE(stbi_write_png(path.c_str(), int(width), int(height), 4, pixels.data(), int(width) * 4), 0) << path;
    }
    Rgb At(ImVec2 p) const {
        const size_t i = (size_t(p.y) * width + size_t(p.x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    // The stage image's rectangle in window pixels.
    ImRect Stage() const {
        const StagePane* stage = EditorUI::Get().GetStagePane();
        return ImRect(stage->x, stage->y, stage->x + stage->width, stage->y + stage->height);
    }

    TempDir dir;
    std::string project, projectFile, artefacts;
    BuildDesktop desktop;
    EditorClient_Linux& client = EditorClient_Linux::Get();
    bool started = false;
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0;
};

TEST_F(EditorWindow, DropUndoRedoPlayAndStop) {
    MainMenu_Linux& menu = MainMenu_Linux::Shared();
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    ASSERT_TRUE(editor.IsValid());
    Shot("1-opened");
    // The picture's own colour at its middle, which lands under the pointer.
    int pw = 0, ph = 0, channels = 0;
    stbi_uc* picture = stbi_load(PL_SOURCE_DIR "/examples/button.png", &pw, &ph, &channels, 4);
    ASSERT_NE(picture, nullptr);
    const stbi_uc* middle = picture + (size_t(ph / 2) * size_t(pw) + size_t(pw / 2)) * 4;
    const Rgb pictureColour{middle[0], middle[1], middle[2]};
    stbi_image_free(picture);

    // Drag: press on the row, past the drag threshold in steps, then over a
    // point in the stage's upper-left quarter, and let go there.
    const ImRect stage = Stage();
    ASSERT_GT(stage.GetWidth(), 200.0f);
    const ImVec2 from = Probed("Project/button.png");
    const ImVec2 to(std::floor(stage.Min.x + stage.GetWidth() * 0.25f), std::floor(stage.Min.y + stage.GetHeight() * 0.3f));
    Move(from);
    Button(true, from);
    for (int i = 1; i <= 4; ++i) Move(ImVec2(from.x + 5.0f * float(i), from.y + 2.0f * float(i)));
    Move(ImVec2((from.x + to.x) / 2, (from.y + to.y) / 2));
    Move(to);
    Button(false, to);
    Shot("2-dropped");

    std::vector<Handle<GameObject>> buttons = Named(editor, "button");
    ASSERT_EQ(buttons.size(), 1u);
    const Handle<GameObject> button = buttons[0];
    EXPECT_TRUE(button->GetComponent<RenderImageComponent>().IsValid());
    EXPECT_TRUE(button->GetComponent<RenderBoundsComponent>().IsValid());
    EXPECT_TRUE(editor->selectionManager->IsSelected(button));
    // The stage point: pixels from the stage's bottom-left corner, through
    // the stage's viewport, truncated.
    float sx = 1, sy = 1, ox = 0, oy = 0;
    Engine_getViewport(&sx, &sy, &ox, &oy);
    const Vec2 stagePoint(std::trunc((to.x - stage.Min.x - ox) / sx), std::trunc((stage.Max.y - to.y - oy) / sy));
    const Vec2 expected = editor->cameraManager->ScreenToWorld(stagePoint);
    EXPECT_NEAR(button->GetWorldPosition().x, expected.x, 1.0f);
    EXPECT_NEAR(button->GetWorldPosition().y, expected.y, 1.0f);
    EXPECT_EQ(menu.TitleOf(*menu.Find("Edit", "Undo")), "Undo Add Image");
    EXPECT_TRUE(Near(At(to), pictureColour, 2)) << "the picture is under the pointer";

    const Rgb grey{0x96, 0x96, 0x96};
    Chord(SDL_SCANCODE_Z, false);
    Shot("3-undone");
    EXPECT_TRUE(Named(editor, "button").empty());
    EXPECT_TRUE(Near(At(to), grey, 2));
    EXPECT_EQ(menu.TitleOf(*menu.Find("Edit", "Redo")), "Redo Add Image");
    Chord(SDL_SCANCODE_Z, true);
    Shot("4-redone");
    ASSERT_EQ(Named(editor, "button").size(), 1u);
    EXPECT_TRUE(Near(At(to), pictureColour, 2));

    // Run > Play: the game on black, the picture where the play camera puts it.
    ChooseMenu("Run", "Play");
    Shot("5-playing");
    ASSERT_TRUE(Player_is_running());
    EXPECT_FALSE(menu.IsEnabled(*menu.Find("Run", "Play")));
    EXPECT_TRUE(menu.IsEnabled(*menu.Find("Run", "Stop")));
    Handle<AppRoot> play = GetPlayModeAppRoot(false);
    std::vector<Handle<GameObject>> played = Named(play, "button");
    ASSERT_EQ(played.size(), 1u);
    const Vec2 screen = play->cameraManager->WorldToScreen(played[0]->GetWorldPosition());
    Engine_getViewport(&sx, &sy, &ox, &oy);
    const ImVec2 shown(stage.Min.x + ox + screen.x * sx, stage.Max.y - (oy + screen.y * sy));
    EXPECT_TRUE(Near(At(shown), pictureColour, 2)) << "at " << shown.x << "," << shown.y;
    EXPECT_TRUE(Near(At(ImVec2(stage.Min.x + 2, stage.Max.y - 3)), Rgb{0, 0, 0}, 2)) << "the stage is black";

    // Run > Stop: one frame later the edited scene is back, unchanged.
    ChooseMenu("Run", "Stop");
    Shot("6-stopped");
    EXPECT_FALSE(Player_is_running());
    ASSERT_EQ(Named(editor, "button").size(), 1u);
    EXPECT_TRUE(Near(At(to), pictureColour, 2));
    EXPECT_TRUE(Near(At(ImVec2(stage.Max.x - 5, stage.Max.y - 5)), grey, 2));
    EXPECT_EQ(menu.TitleOf(*menu.Find("Edit", "Undo")), "Undo Add Image");
    EXPECT_EQ(ReadAll(project + "/Sample.plp"), projectFile) << "the project file is untouched";
}

} // namespace
} // namespace PL

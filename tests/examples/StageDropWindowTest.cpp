// Every kind the stage takes, dragged from the Project pane onto a panned and
// zoomed stage in a real window: a picture, a folder (a flipbook), a sound,
// a font (a text box) and a snippet each land under the pointer.
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "EditorWindow.h"
#include "editor/core/AssetCommands.h"
#include "editor/core/StageCommands.h"
#include "engine/scene/FlipbookComponent.h"
#include "engine/scene/SoundComponent.h"
#include "engine/text/TextComponent.h"

namespace PL {
namespace {

using namespace window_test;

bool WriteTinyWav(const std::string& path) {
    const uint32_t frames = 4800, dataSize = frames * 2;
    std::vector<uint8_t> wav(44 + dataSize, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(wav.data() + at, &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(wav.data() + at, &v, 2); };
    std::memcpy(wav.data(), "RIFF", 4);
    put32(4, 36 + dataSize);
    std::memcpy(wav.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, 48000);
    put32(28, 96000);
    put16(32, 2);
    put16(34, 16);
    std::memcpy(wav.data() + 36, "data", 4);
    put32(40, dataSize);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    return bool(out);
}

class StageDropWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "StageDropWindow"; }
    // The files of every kind beside the sample's picture, there before the
    // editor lists the folder.
    void ConfigureDesktop() override {
        std::filesystem::create_directories(project + "/walk");
        std::vector<uint8_t> green(16 * 16 * 4);
        for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = 255, green[i + 3] = 255;
        for (const char* frame : {"/walk/1.png", "/walk/2.png"})
            ASSERT_NE(stbi_write_png((project + frame).c_str(), 16, 16, 4, green.data(), 16 * 4), 0);
        ASSERT_TRUE(WriteTinyWav(project + "/beep.wav"));
        std::filesystem::copy_file(PL_SOURCE_DIR "/Assets/KleeOne-SemiBold.ttf", project + "/Hand.ttf");
    }
    // The selection once it is the named object, waiting for an import
    // (a flipbook's) with a deadline.
    Handle<GameObject> Placed(const char* name) {
        Handle<AppRoot> editor = GetEditorAppRoot(false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            if (editor->selectionManager->GetCount() == 1) {
                Handle<GameObject> selected = editor->selectionManager->GetSelected(0);
                if (std::string(selected->GetName()->CStr()) == name) return selected;
            }
            if (std::chrono::steady_clock::now() > deadline) return {};
            Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
};

TEST_F(StageDropWindow, EveryKindLandsUnderThePointerOnAPannedAndZoomedStage) {
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    ASSERT_TRUE(editor.IsValid());
    // The sample's scene, and a snippet made of its button.
    EditorUI::Get().MenuOpenScene((project + "/Main.pls").c_str());
    Frames(3);
    const std::vector<Handle<GameObject>> buttons = Named(editor, "Button");
    ASSERT_EQ(buttons.size(), 1u);
    ASSERT_TRUE(Object_save_to_snippet(uint64_t(buttons[0].GetId()), ""));
    ASSERT_TRUE(std::filesystem::exists(project + "/Button.snip"));
    // The watch's listing of the new file comes a few seconds later; a drag
    // under way then would lose its row.
    const auto seen = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    bool gathering = false;
    while (std::chrono::steady_clock::now() < deadline) {
        Frames(1);
        const bool due = client.GetFolderWatch().SecondsUntilDue() >= 0.0;
        if (gathering && !due) break;
        gathering |= due;
        if (!gathering && std::chrono::steady_clock::now() > seen) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(UiProbe::Find("Project/Button.snip"), nullptr) << "the snippet is listed";

    View_set_zoom(2.0f);
    editor->cameraManager->SetPosition(editor->cameraManager->GetPosition() + Vec2(150.0f, -80.0f));
    Frames(2);
    Shot("1-panned-and-zoomed");

    struct Drop {
        const char* row;
        const char* object; // the name the new object has
        float across, down; // the drop point, as parts of the stage
    };
    const std::vector<Drop> drops = {
        {"button.png", "button", 0.2f, 0.3f},
        {"walk/", "1", 0.7f, 0.25f},
        {"beep.wav", "beep", 0.3f, 0.7f},
        {"Hand.ttf", "Untitled Game Object", 0.6f, 0.65f},
        {"Button.snip", "Button", 0.85f, 0.8f},
    };
    const ImRect stage = Stage();
    for (const Drop& drop : drops) {
        SCOPED_TRACE(drop.row);
        const ImVec2 to(std::floor(stage.Min.x + stage.GetWidth() * drop.across),
                        std::floor(stage.Min.y + stage.GetHeight() * drop.down));
        DragFromProject(drop.row, to);
        const Handle<GameObject> placed = Placed(drop.object);
        if (!placed.IsValid()) Shot(std::string("failed-") + drop.row);
        ASSERT_TRUE(placed.IsValid()) << "nothing placed";
        // One stage pixel is half a world unit at this zoom; the pointer's
        // place is taken in whole stage pixels.
        const Vec2 under = ToWorld(to);
        EXPECT_NEAR(placed->GetWorldPosition().x, under.x, 1.0f);
        EXPECT_NEAR(placed->GetWorldPosition().y, under.y, 1.0f);
        const ImVec2 shown = ToWindow(placed->GetWorldPosition());
        EXPECT_NEAR(shown.x, to.x, 2.0f);
        EXPECT_NEAR(shown.y, to.y, 2.0f);
    }
    Shot("2-dropped");
    EXPECT_TRUE(Named(editor, "1")[0]->GetComponent<FlipbookComponent>().IsValid());
    EXPECT_TRUE(Named(editor, "beep")[0]->GetComponent<SoundComponent>().IsValid());
    EXPECT_TRUE(Named(editor, "Untitled Game Object")[0]->GetComponent<TextComponent>().IsValid());
    EXPECT_NEAR(editor->cameraManager->GetZoom(), 2.0f, 1e-6f) << "the drops left the view as it was";
}

} // namespace
} // namespace PL

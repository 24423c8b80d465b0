// The settings panes in the real window: each opened by its menu item or
// button, drawn inside the screen with its items inside its window, and kept
// as a PNG for a look.
#include "EditorWindow.h"

#include "editor/core/ControllerCommands.h"
#include "editor/core/GenerationCommands.h"
#include "editor/core/SnapshotCommands.h"
#include "editor/core/StageCommands.h"
#include "editor/ui/SnapshotsPane.h"
#include "services/OnlineServiceSettings.h"
#include "support/LoopbackHttpServer.h"

namespace PL {
namespace {

using namespace window_test;

class SettingsPanesWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "SettingsPanesWindow"; }
    void SetUp() override {
        EditorWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        EditorUI::Get().MenuOpenScene((project + "/Main.pls").c_str());
        Frames(2);
    }
    // The probed picture shows the file's own opaque pixels: an icon handle
    // kept from an earlier start once drew whatever texture took its place.
    void ExpectPicture(const char* label, const char* file) {
        const UiProbeItem* item = UiProbe::Find(label);
        ASSERT_NE(item, nullptr) << label;
        const PictureFile picture = ReadPictureFile(file);
        ASSERT_FALSE(picture.rgba.empty()) << file;
        const int w = picture.width, h = picture.height;
        int compared = 0;
        for (int y = h / 8; y < h; y += h / 4)
            for (int x = w / 8; x < w; x += w / 4) {
                const uint8_t* p = picture.At(x, y);
                if (p[3] != 255) continue;
                ++compared;
                EXPECT_TRUE(Near(At(ImVec2(item->rect.Min.x + float(x), item->rect.Min.y + float(y))),
                                 Rgb{p[0], p[1], p[2]}, 16))
                    << label << " at " << x << ", " << y;
            }
        EXPECT_GT(compared, 3) << file;
    }
};

TEST_F(SettingsPanesWindow, ProjectSettingsAndControllerSetup) {
    ChooseMenu("Window", "Project Settings");
    Frames(3);
    ExpectInside(EditorUI::kProjectSettingsPane, {"##pset_title", "##pset_wPixels", "##pset_resizeBehav"});
    Shot("project-settings");

    // Its button, when the window shows it; scrolled down otherwise.
    const UiProbeItem* configure = UiProbe::Find("Configure Controller...");
    const Pane* settings = EditorUI::Get().GetPane(EditorUI::kProjectSettingsPane);
    if (configure && configure->rect.Max.y < settings->y + settings->height) {
        Click(configure->rect.GetCenter());
    } else {
        EditorUI::Get().MenuShowControllerSetup();
    }
    Frames(3);
    EditorUI::Get().GetPane(EditorUI::kProjectSettingsPane)->open = false;
    const uint64_t button = Controller_add_button();
    Controller_set_button_info(button, "Jump", 0, false);
    Controller_set_button_inputs(button, 1ULL << 0, 1ULL << 41, 0);
    Frames(3);
    ExpectInside(EditorUI::kControllerSetupPane, {"##pset_title_0", "##_buttons_menu_0", "##_keys_menu_0"});
    Shot("controller-setup");
}

TEST_F(SettingsPanesWindow, LoginAfterAFailedLogIn) {
    test::LoopbackHttpServer server;
    test::LoopbackHttpServer::Reply refused;
    refused.status = 400;
    refused.body = "{\"error\":{\"message\":\"INVALID_PASSWORD\"}}";
    server.SetReply("POST", "/login", refused);
    OnlineServiceSettings online = GetOnlineServiceSettings();
    online.accountLoginUrl = server.Url("/login");
    SetOnlineServiceSettings(online);
    ChooseMenu("Window", "Sign In...");
    Frames(3);
    Click(Probed("Sign In"));
    Frames(2);
    EXPECT_TRUE(FramesUntil([] { return !Account_is_logging_in(); }));
    Frames(3);
    EXPECT_FALSE(Account_is_logged_in());
    EXPECT_TRUE(Account_has_login_error());
    ExpectInside(EditorUI::kLoginPane, {"##_Username", "##_Password", "Sign In", "Cancel"});
    Shot("login-failed");
    ExpectPicture("popup picture", PL_SOURCE_DIR "/Assets/monkey_a.png");
    SetOnlineServiceSettings(OnlineServiceSettings());
}

TEST_F(SettingsPanesWindow, SnapshotsWithTwo) {
    // A red picture in the middle of the stage: its snapshot must show red,
    // not blue, whatever byte order the capture and the upload use.
    const std::string red = project + "/Red.png";
    std::vector<uint8_t> pixels(size_t(200) * 120 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 230;
        pixels[i + 1] = 20;
        pixels[i + 2] = 20;
        pixels[i + 3] = 255;
    }
    ASSERT_NE(stbi_write_png(red.c_str(), 200, 120, 4, pixels.data(), 200 * 4), 0);
    const ImRect stage = Stage();
    Scene_add_image(red.c_str(), int32_t(stage.GetWidth() * 0.5f), int32_t(stage.GetHeight() * 0.5f));
    Frames(3);
    ChooseMenu("Window", "Snapshots");
    Frames(3);
    Click(Probed("+"));
    Frames(3);
    Click(Probed("+"));
    Frames(4);
    EXPECT_EQ(Snapshot_get_count(), 2);
    const auto* pane = static_cast<const SnapshotsPane*>(EditorUI::Get().GetPane(EditorUI::kSnapshotsPane));
    EXPECT_EQ(pane->Rows().size(), 2u);

    ExpectInside(EditorUI::kSnapshotsPane, {"+", "-", "Apply", "Update", "##snapshotimg_0"});
    Shot("snapshots");
    // The pictures are the pane's only saturated pixels.
    int redPixels = 0, bluePixels = 0;
    const int x0 = int(pane->x), y0 = int(pane->y);
    const int x1 = std::min(int(pane->x + pane->width), int(width)), y1 = std::min(int(pane->y + pane->height), int(height));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Rgb c = At(ImVec2(float(x), float(y)));
            redPixels += c.r > 180 && c.g < 80 && c.b < 80;
            bluePixels += c.b > 180 && c.g < 80 && c.r < 80;
        }
    EXPECT_GT(redPixels, 20);
    EXPECT_EQ(bluePixels, 0);
}

} // namespace
} // namespace PL

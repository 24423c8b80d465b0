// Snapshots in the real window: a capture is the design screen as the game
// shows it, whatever the Stage pane shows, and the pane's pictures stay in
// view while selected or under the pointer, in the light and the dark theme.
#include "EditorWindow.h"

#include <functional>

#include "editor/core/Commands.h"
#include "editor/core/Editor.h"
#include "editor/core/SnapshotCommands.h"
#include "editor/core/StageCommands.h"
#include "editor/ui/SnapshotsPane.h"
#include "engine/core/Device.h"
#include "engine/media/RenderSystem.h"
#include "platform/shell/SystemTheme.h"

namespace PL {
namespace {

using namespace window_test;

// The whole picture a capture handed over, kept on its way to the snapshot.
struct KeptCapture {
    std::vector<uint8_t> pixels; // RGBA, bottom row first
    int width = 0, height = 0;
    ScreenshotCallback next = nullptr;
};
KeptCapture g_kept;

void KeepCapture(ScreenshotRequest& request) {
    g_kept.width = request.info.width;
    g_kept.height = request.info.height;
    g_kept.pixels.assign(request.pixels, request.pixels + request.info.storageSize);
    if (g_kept.next) g_kept.next(request);
}

class SnapshotsWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "SnapshotsWindow"; }
    void SetUp() override {
        EditorWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        editor = GetEditorAppRoot(false);
        EditorUI::Get().MenuOpenScene((project + "/Main.pls").c_str());
        Frames(2);
        ChooseMenu("Window", "Snapshots");
        Frames(3);
    }
    void TearDown() override {
        client.captureScreenshot = nullptr;
        g_kept = KeptCapture();
        SetSystemAppearance(Appearance::Light);
        EditorWindow::TearDown();
    }
    // A picture file of one colour, w x h.
    std::string SolidPicture(const char* name, int w, int h, Rgb colour) {
        const std::string path = project + "/" + name;
        std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = uint8_t(colour.r);
            pixels[i + 1] = uint8_t(colour.g);
            pixels[i + 2] = uint8_t(colour.b);
            pixels[i + 3] = 255;
        }
        EXPECT_NE(stbi_write_png(path.c_str(), w, h, 4, pixels.data(), w * 4), 0) << path;
        return path;
    }
    // The picture placed (and so selected, with its grips) in the middle of
    // the design screen.
    Handle<GameObject> PlaceInTheMiddle(const std::string& path) {
        Scene_add_image(path.c_str(), 10, 10);
        if (editor->selectionManager->GetCount() != 1) return {};
        Handle<GameObject> object = editor->selectionManager->GetSelected(0);
        object->SetWorldPosition(editor->device->GetScreenCenter());
        Frames(3);
        return object;
    }
    // "+" pressed, or Update, and frames until its capture has landed.
    void PressAndWait(const char* button) {
        WaitForCapture([&] { Click(Probed(button)); });
    }
    void WaitForCapture(const std::function<void()>& ask) {
        const int32_t serial = Edit_get_undo_serial();
        ask();
        EXPECT_TRUE(FramesUntil([&] { return Edit_get_undo_serial() != serial; })) << "the capture landed";
        Frames(3);
    }
    void KeepCaptures() {
        client.captureScreenshot = [](ScreenshotCallback callback, int64_t userData) {
            g_kept.next = callback;
            RenderSystem_Linux::Get().CaptureScreenshot(&KeepCapture, userData);
        };
    }
    Handle<AppRoot> editor;
};

// The design screen, portrait and landscape, larger and smaller than the
// Stage pane, with the author's camera moved: the capture is the whole
// screen at the project's resolution and holds the red picture in its
// middle, and none of the grips and the outline the stage shows around it.
TEST_F(SnapshotsWindow, ACaptureIsTheDesignScreenWithoutTheEditorsMarks) {
    KeepCaptures();
    // Only the red picture and the editor's marks around it: the sample's
    // button rests. The Stage in front, as the author sees it.
    for (const Handle<GameObject>& button : Named(editor, "Button")) button->enabled = 0;
    EditorUI::Get().Dock().FocusWindow("Stage");
    Frames(3);
    const ImRect stage = Stage();
    struct Case {
        int32_t width, height, thumbnailHeight;
    };
    const Case cases[] = {{720, 1280, 266}, {1280, 720, 84}, {320, 180, 84}};
    int32_t count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " in a stage of " << stage.GetWidth()
                                          << " x " << stage.GetHeight());
        Project_set_resolution(c.width, c.height);
        // A file of its own each time: the asset database keeps what it read.
        const std::string name = "Red" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png";
        const std::string path = SolidPicture(name.c_str(), c.width / 4, c.height / 4, {230, 20, 20});
        Handle<GameObject> red = PlaceInTheMiddle(path);
        ASSERT_TRUE(red.IsValid());
        View_set_zoom(1.7f);
        editor->cameraManager->SetPosition(Vec2(35.0f, -20.0f));
        Frames(3);
        const float zoom = editor->cameraManager->GetZoom();
        Shot(std::to_string(c.width) + "x" + std::to_string(c.height) + "-stage");
        g_kept = KeptCapture();
        // The menu's command (the pane's tab shares the menu's title).
        WaitForCapture([] { EditorUI::Get().MenuCaptureSnapshot(); });
        ++count;
        ASSERT_EQ(Snapshot_get_count(), count);
        ASSERT_EQ(g_kept.width, c.width);
        ASSERT_EQ(g_kept.height, c.height);
        // Red in the middle quarter, the game's black around it; anything
        // else is a mark of the editor's. A pixel row on the picture's
        // edges may blend the two.
        int marks = 0, redInside = 0;
        const double halfW = c.width / 8.0, halfH = c.height / 8.0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const uint8_t* p = g_kept.pixels.data() + (size_t(y) * size_t(c.width) + size_t(x)) * 4;
                const double dx = std::abs(x + 0.5 - c.width / 2.0), dy = std::abs(y + 0.5 - c.height / 2.0);
                const bool inside = dx < halfW - 1.5 && dy < halfH - 1.5;
                const bool outside = dx > halfW + 1.5 || dy > halfH + 1.5;
                const bool isRed = p[0] > 200 && p[1] < 50 && p[2] < 50, isBlack = p[0] + p[1] + p[2] < 30;
                redInside += inside && isRed;
                marks += (inside && !isRed) || (outside && !isBlack);
            }
        EXPECT_GT(redInside, 0);
        EXPECT_EQ(marks, 0) << "no grip, pivot or outline";
        uint8_t* thumbnail = nullptr;
        int32_t tw = 0, th = 0;
        Snapshot_get_thumbnail(count - 1, &thumbnail, &tw, &th);
        EXPECT_EQ(tw, 150);
        EXPECT_EQ(th, c.thumbnailHeight) << "the design's shape";
        EXPECT_FLOAT_EQ(editor->cameraManager->GetZoom(), zoom) << "the author's camera stays";
        editor->editor->DeleteSelection();
        Frames(2);
    }
    EditorUI::Get().Dock().FocusWindow("Snapshots");
    Shot("pane");
}

// In both themes: the selected picture and the one under the pointer keep
// showing their pixels, each framed; an Update shows its new picture at once.
TEST_F(SnapshotsWindow, SelectedAndHoveredPicturesStayInViewInBothThemes) {
    Project_set_resolution(1280, 720);
    ASSERT_TRUE(PlaceInTheMiddle(SolidPicture("Red.png", 1280, 720, {230, 20, 20})).IsValid());
    PressAndWait("+");
    PressAndWait("+");
    ASSERT_EQ(Snapshot_get_count(), 2);
    const auto* pane = static_cast<const SnapshotsPane*>(EditorUI::Get().GetPane(EditorUI::kSnapshotsPane));
    // The share of the picture's pixels that show its red, and of the ring
    // just outside it that differs from the pane's background.
    auto redShare = [&](const ImRect& r) {
        int red = 0, all = 0;
        for (int y = int(r.Min.y) + 1; y < int(r.Max.y) - 1; ++y)
            for (int x = int(r.Min.x) + 1; x < int(r.Max.x) - 1; ++x, ++all) {
                const Rgb c = At(ImVec2(float(x), float(y)));
                red += c.r > 180 && c.g < 70 && c.b < 70;
            }
        return all ? double(red) / all : 0.0;
    };
    auto framed = [&](const ImRect& r, Rgb background) {
        int differs = 0, all = 0;
        for (int x = int(r.Min.x); x < int(r.Max.x); x += 3)
            for (int y : {int(r.Min.y) - 2, int(r.Max.y) + 1}) {
                ++all;
                differs += Near(At(ImVec2(float(x), float(y))), background, 12) ? 0 : 1;
            }
        return all ? double(differs) / all : 0.0;
    };
    for (Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        const char* theme = appearance == Appearance::Light ? "light" : "dark";
        SCOPED_TRACE(theme);
        SetSystemAppearance(appearance);
        ApplySystemTheme();
        Frames(3);
        const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_ChildBg];
        const Rgb background{int(bg.x * 255.0f + 0.5f), int(bg.y * 255.0f + 0.5f), int(bg.z * 255.0f + 0.5f)};
        Click(Probed("##snapshot_0"));
        Move(Probed("##snapshot_1"));
        Frames(2);
        Shot(std::string("selected-and-hovered-") + theme);
        ASSERT_EQ(pane->GetSelected(), 0);
        for (const char* picture : {"##snapshotimg_0", "##snapshotimg_1"}) {
            const UiProbeItem* item = UiProbe::Find(picture);
            ASSERT_NE(item, nullptr) << picture;
            EXPECT_GT(redShare(item->rect), 0.97) << picture << " shows its picture";
            EXPECT_GT(framed(item->rect, background), 0.8) << picture << " is framed";
        }
        // Off the pictures: the unselected one has no frame.
        Move(ImVec2(float(pane->x) + 4.0f, float(pane->y) + float(pane->height) - 4.0f));
        Frames(2);
        Shot(std::string("selected-") + theme);
        EXPECT_LT(framed(UiProbe::Find("##snapshotimg_1")->rect, background), 0.1);
        EXPECT_GT(framed(UiProbe::Find("##snapshotimg_0")->rect, background), 0.8);
    }
    // The selected snapshot updated with the picture moved off the screen:
    // its row shows the screen without it straight away.
    const std::vector<Handle<GameObject>> reds = Named(editor, "Red");
    ASSERT_EQ(reds.size(), 1u);
    reds[0]->SetWorldPosition(Vec2(-5000.0f, -5000.0f));
    Frames(2);
    PressAndWait("Update");
    Shot("updated");
    const UiProbeItem* updated = UiProbe::Find("##snapshotimg_0");
    ASSERT_NE(updated, nullptr);
    EXPECT_LT(redShare(updated->rect), 0.05);
    EXPECT_GT(redShare(UiProbe::Find("##snapshotimg_1")->rect), 0.97) << "the other keeps its picture";
}

} // namespace
} // namespace PL

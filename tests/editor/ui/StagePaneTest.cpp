// The Stage pane: the stage size it reports, the engine calls it makes every
// frame, and project items dropped on it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "HostFixture.h"
#include "editor/ui/ModalDialog.h"
#include "engine/core/AppRoot.h"
#include "engine/entry/EngineEntry.h"
#include "engine/scene/InputManager.h"

using namespace PL;

namespace {
std::shared_ptr<DirectoryItem> ProjectFile(const std::string& name, const std::string& folder = "/p/") {
    auto file = std::make_shared<FileDesc>();
    file->name = name;
    file->kind = DirectoryItem::kFile;
    file->path = folder + name;
    file->relativePath = file->path.substr(3);
    const size_t dot = name.rfind('.');
    file->extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    return file;
}
std::shared_ptr<DirectoryItem> ProjectFolder(const std::string& name, std::vector<std::shared_ptr<DirectoryItem>> children) {
    auto folder = std::make_shared<FolderDescription>();
    folder->name = name;
    folder->kind = DirectoryItem::kFolder;
    folder->path = "/p/" + name + "/";
    folder->relativePath = name;
    folder->children = std::move(children);
    return folder;
}
} // namespace

// One pane alone in a plain window, for exact content sizes.
class StageSizeTest : public UiDriver {
protected:
    void SetUp() override {
        UiDriver::SetUp();
        fake::Reset();
        ui = std::make_unique<EditorUI>();
    }
    void TearDown() override {
        if (m_inFrame) EndFrame();
        UIRenderer::Shutdown();
        ui.reset();
        UiDriver::TearDown();
    }
    // A frame with the pane's content region at that size in points; `after`
    // runs once the pane has ended.
    void FrameAt(float w, float h, const std::function<void()>& after = nullptr) {
        Frame([&] {
            const ImGuiStyle& style = ImGui::GetStyle();
            const float title = ImGui::GetFontSize() + style.FramePadding.y * 2.0f;
            ImGui::SetNextWindowPos(ImVec2(10, 10));
            ImGui::SetNextWindowSize(ImVec2(w, h + title));
            pane.BeginPane(view);
            pane.UpdatePane(view);
            pane.EndPane(view);
            if (after) after();
        });
    }
    std::unique_ptr<EditorUI> ui;
    StagePane pane;
    StageView view;
};

TEST_F(StageSizeTest, PixelSizeAtTheFrameBufferScaleAndChangeFlag) {
    ImGui::GetIO().DisplayFramebufferScale = ImVec2(2.0f, 2.0f);
    ImGui::GetStyle().WindowMinSize = ImVec2(1, 1); // down to an empty region
    // ImGui keeps window sizes whole: half a point of title bar leaves a
    // content region with half a point in it.
    ImGui::GetStyle().FramePadding.y = std::floor(ImGui::GetStyle().FramePadding.y) + 0.25f;
    struct Step {
        float w, h;
        int32_t pixelsW, pixelsH;
        bool changed;
    } steps[] = {
        {1, 0, 2, 0, true}, // the first frame reports, even an empty region
        {1, 0, 2, 0, false},
        {640, 360.5f, 1280, 721, true},
        {640, 360.5f, 1280, 721, false},
        {640, 359.5f, 1280, 719, true},
        {1, 0, 2, 0, true},
        {640, 361.5f, 1280, 723, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.w) + " x " + std::to_string(step.h));
        view = StageView{};
        FrameAt(step.w, step.h);
        EXPECT_EQ(view.width, step.pixelsW);
        EXPECT_EQ(view.height, step.pixelsH);
        EXPECT_EQ(view.flag, step.changed ? 1 : 0);
        EXPECT_EQ(pane.TakeSizeChange(), step.changed);
        EXPECT_EQ(pane.GetViewWidth(), step.pixelsW);
        int32_t engineW = -1, engineH = -1;
        Engine_getWindowSize(&engineW, &engineH);
        EXPECT_EQ(engineW, step.pixelsW);
        EXPECT_EQ(engineH, step.pixelsH);
    }
}

TEST_F(StageSizeTest, WindowSizeAndKeyboardFocusReachTheEngineEveryFrame) {
    Handle<AppRoot> root = GetEditorAppRoot(true);
    ASSERT_TRUE(root.IsValid() && root->inputManager.IsValid());
    MoveMouse(100, 100);
    const auto unfocus = [] { ImGui::FocusWindow(nullptr); };
    FrameAt(300, 200, unfocus);
    FrameAt(300, 200);
    EXPECT_TRUE(pane.hovered);
    EXPECT_FALSE(root->inputManager->IsViewFocused()) << "the pointer over it gives it no keys";
    MouseDown();
    FrameAt(300, 200);
    MouseUp();
    FrameAt(300, 200);
    EXPECT_TRUE(pane.focused);
    EXPECT_TRUE(root->inputManager->IsViewFocused()) << "a click gives it the keyboard";
    for (int i = 0; i < 2; ++i) {
        // Someone else changes them: the next frame puts them back.
        Engine_setWindowSize(1, 1);
        root->inputManager->SetViewFocused(false);
        FrameAt(300, 200);
        int32_t w = 0, h = 0;
        Engine_getWindowSize(&w, &h);
        EXPECT_EQ(w, 300);
        EXPECT_EQ(h, 200);
        EXPECT_TRUE(root->inputManager->IsViewFocused());
    }
    MoveMouse(900, 600);
    FrameAt(300, 200);
    EXPECT_FALSE(pane.hovered);
    EXPECT_TRUE(root->inputManager->IsViewFocused()) << "the keyboard stays when the pointer leaves";
    FrameAt(300, 200, unfocus);
    FrameAt(300, 200);
    EXPECT_FALSE(root->inputManager->IsViewFocused());
}

// The whole host: the Project pane's rows are the drag sources.
class StageDropTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ui->InitPrefs();
        ui->projectTree->children.clear();
        HostFrame();
        HostFrame();
    }
    // Drags the Project pane's row onto the stage's centre.
    void DropRow(const std::string& row) {
        HostFrame();
        const ImVec2 from = CentreOf("Project/" + row);
        ASSERT_GE(from.x, 0.0f) << row << " is not shown";
        const StagePane* stage = ui->GetStagePane();
        const ImVec2 to(stage->x + stage->width * 0.5f, stage->y + stage->height * 0.5f);
        Drag(from, to, Body(), 6);
        HostFrame();
    }
    std::vector<std::string> SceneCalls() const {
        std::vector<std::string> out;
        for (const std::string& call : fake::Recorded().calls)
            if (call.rfind("Scene_add_", 0) == 0) out.push_back(call);
        return out;
    }
};

// A file the stage makes no object of (a font it does not read among them)
// and an empty folder are told in an alert naming them and why; the
// others go to their commands.
TEST_F(StageDropTest, EachKindOfItemGivesItsCommandAtTheStageMousePositionOrIsTold) {
    auto sub = ProjectFolder("sub", {});
    auto tree = ui->projectTree;
    tree->children = {
        ProjectFile("button.png"),
        ProjectFile("door.wav"),
        ProjectFile("Hand Writing.ttf"),
        ProjectFile("chest.snip"),
        ProjectFolder("walk", {ProjectFile("1.png", "/p/walk/"), sub, ProjectFile("notes.txt", "/p/walk/")}),
        ProjectFolder("empty", {}),
        ProjectFile("Icons.otf"),
        ProjectFile("readme.xyz"),
        ProjectFile("room.pls"),
        ProjectFile("game.plp"),
        ProjectFile("Text Database (French).txt"),
    };
    const std::string takes =
        "The stage takes a picture (.png, .jpg, .jpeg, .gif, .bmp, .tga, .psd or .webp), a sound (.wav, .flac or "
        ".mp3), a font (.ttf), a snippet (.snip) or a folder of pictures (a flipbook). Nothing was added to the scene.";
    const struct {
        const char* row;
        std::vector<std::string> calls;
        std::string detail; // of the alert, none when empty
    } rows[] = {
        {"button.png", {"Scene_add_image(\"/p/button.png\", 120, 45)"}, ""},
        {"door.wav", {"Scene_add_sound(\"/p/door.wav\", 120, 45)"}, ""},
        {"Hand Writing.ttf", {"Scene_add_font(\"/p/Hand Writing.ttf\", 120, 45)"}, ""},
        {"chest.snip", {"Scene_add_snippet(\"/p/chest.snip\", 120, 45)"}, ""},
        {"walk", {"Scene_add_flipbook([\"/p/walk/1.png\", \"/p/sub/\", \"/p/walk/notes.txt\"], 3, 120, 45)"}, ""},
        {"empty", {}, "The folder is empty: a flipbook is made of the files in a folder. Nothing was added to the scene."},
        {"Icons.otf", {}, takes},
        {"readme.xyz", {}, takes},
        {"room.pls", {}, takes},
        {"game.plp", {}, takes},
        {"Text Database (French).txt", {}, takes},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        fake::Recorded().calls.clear();
        // Where the input system put the pointer on the stage (truncated).
        ui->stageMouseX = 120.9f;
        ui->stageMouseY = 45.2f;
        DropRow(row.row);
        EXPECT_EQ(SceneCalls(), row.calls);
        ModalDialog* alert = ui->GetModalDialog();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->open, !row.detail.empty()) << alert->GetMessage();
        if (!alert->open) continue;
        EXPECT_EQ(alert->GetMessage(), "\xE2\x80\x9C" + std::string(row.row) + "\xE2\x80\x9D cannot be placed on the stage.");
        EXPECT_EQ(alert->GetDetail(), row.detail);
        EXPECT_EQ(alert->GetWaitingCount(), 1u);
        Click(CentreOf("Alert/OK"), Body());
        HostFrame();
        EXPECT_FALSE(alert->open);
    }
}

TEST_F(StageDropTest, ANullItemDoesNothing) {
    StagePane::DropItem(nullptr, 1, 2);
    auto unset = std::make_shared<DirectoryItem>();
    StagePane::DropItem(unset.get(), 1, 2);
    EXPECT_TRUE(SceneCalls().empty());
}

TEST_F(StageDropTest, AnUnfocusedStageTakesTheDropAndAPlayingGameNone) {
    ui->projectTree->children = {ProjectFile("button.png")};
    ui->MenuShowVariables(); // the focus goes elsewhere
    HostFrame();
    HostFrame();
    ASSERT_FALSE(ui->GetStagePane()->focused);
    ui->stageMouseX = 7;
    ui->stageMouseY = 9;
    DropRow("button.png");
    EXPECT_EQ(SceneCalls(), std::vector<std::string>{"Scene_add_image(\"/p/button.png\", 7, 9)"});
    EXPECT_TRUE(ui->GetStagePane()->focused) << "the keys go with the new object";
    fake::Recorded().calls.clear();
    fake::Recorded().playerRunning = true;
    DropRow("button.png");
    EXPECT_TRUE(SceneCalls().empty()) << "the play scene would lose it at Stop";
}

TEST_F(StageDropTest, AClosedStageStopsReportingTheView) {
    Handle<AppRoot> root = GetEditorAppRoot(true);
    ui->Dock().FocusWindow("Stage");
    HostFrame();
    HostFrame();
    ASSERT_TRUE(root->inputManager->IsViewFocused());
    ui->GetStagePane()->open = false;
    Engine_setWindowSize(11, 12);
    HostFrame();
    EXPECT_FALSE(root->inputManager->IsViewFocused());
    int32_t w = 0, h = 0;
    Engine_getWindowSize(&w, &h);
    EXPECT_EQ(w, 11) << "no size reported while closed";
    EXPECT_EQ(h, 12);
}

// The input system asks between NewFrame and the panes, before the stage has
// recorded where the pointer is: a pointer that jumps onto the stage and
// presses at once counts as over it, one that jumps off it as not.
TEST_F(StageDropTest, TheStageIsUnderThePointerAsSoonAsTheFrameBegins) {
    StagePane* stage = ui->GetStagePane();
    const Pane* variables = ui->GetPane(EditorUI::kVariablesPane);
    const ImVec2 onStage(stage->x + stage->width * 0.5f, stage->y + stage->height * 0.5f);
    const ImVec2 offStage(variables->x + variables->width * 0.5f, variables->y + variables->height * 0.5f);
    // Where the pointer goes, then whether the stage is under it now and
    // whether the last frame had it there.
    auto jumpTo = [&](ImVec2 p) {
        MoveMouse(p);
        NewFrame();
        const std::pair<bool, bool> seen(stage->IsUnderPointerNow(), stage->hovered);
        Body()();
        EndFrame();
        return seen;
    };
    jumpTo(offStage);
    EXPECT_EQ(jumpTo(onStage), std::make_pair(true, false));
    EXPECT_EQ(jumpTo(onStage), std::make_pair(true, true));
    EXPECT_EQ(jumpTo(offStage), std::make_pair(false, true));

    // An alert takes the press wherever it lands.
    jumpTo(onStage);
    ui->ShowModal("Something went wrong.", "OK", nullptr);
    HostFrame();
    HostFrame();
    EXPECT_FALSE(jumpTo(onStage).first);
    ui->GetModalDialog()->open = false;
    HostFrame();
    HostFrame();
    EXPECT_TRUE(jumpTo(onStage).first);
    stage->open = false;
    EXPECT_FALSE(jumpTo(onStage).first) << "closed";
}

// The engine's game view has the keyboard exactly while the Stage is the
// focused pane and its tab is in front.
TEST_F(StageDropTest, TheGameViewHasTheKeyboardOnlyWhileTheStageIsFocusedInFront) {
    Handle<AppRoot> root = GetEditorAppRoot(true);
    ui->GetPane(EditorUI::kTextDBEditorPane)->available = true;
    ui->MenuShowTextDBEditor();
    HostFrame();
    HostFrame();
    ASSERT_EQ(Layout().LeafOf("Text Database Editor"), Layout().LeafOf("Stage")) << "a tab beside the Stage";
    const struct {
        const char* step;
        std::function<void()> act;
        bool keyboard;
    } steps[] = {
        {"the Text Database Editor in front", [] {}, false},
        {"the Stage's tab clicked", [&] { Click(CentreOf("Stage"), Body()); }, true},
        {"the editor's tab clicked", [&] { Click(CentreOf("Text Database Editor"), Body()); }, false},
        {"the Stage shown from the Window menu", [&] { ui->MenuShowStage(); }, true},
        {"another pane focused", [&] { ui->Dock().FocusWindow("Variables"); }, false},
        {"a click on the stage image", [&] {
             const StagePane* stage = ui->GetStagePane();
             Click(ImVec2(stage->x + stage->width * 0.5f, stage->y + stage->height * 0.5f), Body());
         }, true},
        // Still focused, as ImGui goes, but behind the other tab.
        {"the other tab brought forward alone", [&] { ui->Dock().Layout().Activate("Text Database Editor"); }, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        step.act();
        HostFrame();
        HostFrame();
        EXPECT_EQ(root->inputManager->IsViewFocused(), step.keyboard);
    }
}

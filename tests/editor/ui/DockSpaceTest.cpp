// The dock layer through real frames: the first start's layout, tabs,
// splitters, floating and docking again, and a restart from layout.ini.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "HostFixture.h"
#include "editor/ui/EditorPalette.h"
#include "engine/media/UIRenderer.h"

using namespace PL;

namespace {
constexpr float kSplit = dock::DockLayout::kSplitterWidth;
constexpr uint16_t kShadowTexture = 7;

ImTextureID ShadowId() {
    gpu::TextureHandle handle;
    handle.idx = kShadowTexture;
    return ToImTextureID(MakeUITextureId(handle, true));
}

void ExpectRect(const dock::Rect& r, float x0, float x1, float y0, float y1, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(r.x, x0, kSplit);
    EXPECT_NEAR(r.Right(), x1, kSplit);
    EXPECT_NEAR(r.y, y0, kSplit);
    EXPECT_NEAR(r.Bottom(), y1, kSplit);
}
} // namespace

// A pane opened by an "Edit..." button, begun as those panes begin.
class EditorPaneStandIn : public Pane {
public:
    EditorPaneStandIn(const char* title, std::vector<std::string>* log) : Pane(MakePaneCode("ACTN"), title, true), log(log) {}
    ~EditorPaneStandIn() override { log->push_back(title + " deleted"); }
    void BeginPane(StageView&) override {
        DockSpace* dock = DockSpace::Current();
        if (dock) dock->SetNextWindowDock(DockSpace::NextDock::FirstUse);
        BeginEditorWindow(dock, ImGuiWindowFlags_NoSavedSettings);
    }
    std::vector<std::string>* log;
};

class DockTest : public HostTest {
protected:
    // The room a tab gives its close button.
    static float CloseRoom() { return ImGui::GetStyle().ItemInnerSpacing.x + ImGui::GetFontSize(); }
    static std::string CloseOf(const std::string& title) { return "##DockTabClose" + title; }
    // Outlives the panes the host still holds when the test ends.
    std::vector<std::string> log;
    bool HasPane(const std::string& title) const {
        for (const Pane* pane : ui->GetDynamicPanes())
            if (pane->title == title) return true;
        return false;
    }

    void SetUp() override {
        HostTest::SetUp();
        ui->callbacks.loadPicture = [](const std::shared_ptr<FileDesc>& item, int32_t, int32_t) {
            TextureRecord record;
            if (item->name == "shadow.png") record = TextureRecord{kShadowTexture, 0, 96, 96};
            return record;
        };
        ui->LoadIcons();
    }
};

TEST_F(DockTest, FirstStartBuildsTheDefaultLayoutOnce) {
    MakeAllAvailable();
    ui->InitPrefs();
    ASSERT_TRUE(ui->WillBuildDefaultLayout());
    HostFrame();
    HostFrame();
    HostFrame();
    EXPECT_EQ(ui->GetDefaultLayoutBuilds(), 1);
    ExpectRect(Layout().LeafOf("Project")->rect, 0, 384, 0, 360, "Project");
    ExpectRect(Layout().LeafOf("Variables")->rect, 0, 384, 360, 720, "Variables and Lists");
    ExpectRect(Layout().LeafOf("Stage")->rect, 384, 896, 0, 720, "Stage");
    ExpectRect(Layout().LeafOf("Inspector")->rect, 896, 1280, 0, 360, "Inspector");
    ExpectRect(Layout().LeafOf("Tools")->rect, 896, 1280, 360, 720, "Tools");
    EXPECT_EQ(Layout().LeafOf("Variables"), Layout().LeafOf("Lists"));
    EXPECT_TRUE(Layout().IsActiveTab("Variables"));
    ASSERT_NE(GImGui->NavWindow, nullptr);
    EXPECT_STREQ(GImGui->NavWindow->Name, "Variables");
    for (int id : {EditorUI::kSnapshotsPane, EditorUI::kGenerateImagesPane, EditorUI::kLoginPane,
                   EditorUI::kTextDBEditorPane})
        EXPECT_FALSE(ui->GetPane(id)->open) << ui->GetPane(id)->title;
    // The panes' windows fill their leaves below the tab strips.
    const Pane* project = ui->GetPane(EditorUI::kProjectPane);
    EXPECT_NEAR(project->x, 0.0f, kSplit);
    EXPECT_NEAR(project->x + project->width, 384.0f, kSplit);
    EXPECT_GT(project->y, 0.0f);
    EXPECT_NEAR(project->y + project->height, 360.0f, kSplit);
}

TEST_F(DockTest, UnbuiltPanesStayInTheTreeButClosed) {
    // Panes the layout names but that are not offered yet: these three, as
    // if their windows were still empty.
    for (int id : {EditorUI::kToolsPane, EditorUI::kVariablesPane, EditorUI::kListsPane})
        ui->GetPane(id)->available = false;
    ui->InitPrefs();
    HostFrame();
    HostFrame();
    for (const char* title : {"Inspector", "Tools", "Variables", "Lists", "Project", "Stage"})
        EXPECT_NE(Layout().LeafOf(title), nullptr) << title;
    EXPECT_FALSE(ui->GetPane(EditorUI::kListsPane)->open);
    EXPECT_FALSE(ui->GetPane(EditorUI::kToolsPane)->open);
    EXPECT_FALSE(ui->GetPane(EditorUI::kVariablesPane)->open);
    EXPECT_TRUE(ui->GetPane(EditorUI::kProjectPane)->open);
    // Of the right column only the Inspector is built: it takes the column,
    // and the Stage reaches it.
    EXPECT_TRUE(ui->GetPane(EditorUI::kInspectorPane)->open);
    EXPECT_NEAR(Layout().LeafOf("Inspector")->rect.Right(), 1280.0f, 0.01f);
    EXPECT_NEAR(Layout().LeafOf("Inspector")->rect.Bottom(), 720.0f, 0.01f);
    EXPECT_LE(Layout().LeafOf("Stage")->rect.Right(), Layout().LeafOf("Inspector")->rect.x);
    EXPECT_NEAR(Layout().LeafOf("Project")->rect.Bottom(), 720.0f, 0.01f);
}

TEST_F(DockTest, PaneOpenedLaterWithNoSavedPlaceIsATabBesideTheStage) {
    MakeAllAvailable();
    HostFrame();
    EXPECT_EQ(Layout().LeafOf("Achievements"), nullptr);
    ui->GetPane(EditorUI::kAchievementsPane)->open = true;
    HostFrame();
    HostFrame();
    ASSERT_NE(Layout().LeafOf("Achievements"), nullptr);
    EXPECT_EQ(Layout().LeafOf("Achievements"), Layout().LeafOf("Stage"));
    EXPECT_TRUE(ui->Dock().IsDocked("Achievements"));
}

TEST_F(DockTest, DraggingASplitterMovesTheBorderAndKeepsMinimumSizes) {
    MakeAllAvailable();
    HostFrame();
    HostFrame();
    const std::string splitter = "##DockSplitter" + std::to_string(Layout().Root());
    ASSERT_NE(Probe(splitter), nullptr);
    const float before = Layout().LeafOf("Project")->rect.Right();
    const ImVec2 at = CentreOf(splitter);
    Drag(at, ImVec2(at.x + 64, at.y), Body());
    EXPECT_NEAR(Layout().LeafOf("Project")->rect.Right() - before, 64.0f, 0.5f);
    EXPECT_NEAR(ui->GetPane(EditorUI::kProjectPane)->width, before + 64.0f, kSplit);
    const ImVec2 again = CentreOf(splitter);
    Drag(again, ImVec2(-400, again.y), Body());
    EXPECT_NEAR(Layout().LeafOf("Project")->rect.w, dock::DockLayout::kMinSize, kSplit);
}

TEST_F(DockTest, DockedPaneClosesByItsTabAndFloatingByItsTitleBarWithAShadow) {
    MakeAllAvailable();
    HostFrame();
    ImDrawData* data = HostFrameData();
    EXPECT_EQ(CountDrawsOfTexture(data, ShadowId()), 0) << "no floating pane yet";
    ImGuiWindow* tools = ImGui::FindWindowByName("Tools");
    ASSERT_NE(tools, nullptr);

    // Drag its tab out past the threshold, and let go in the middle.
    const ImVec2 tab = CentreOf("Tools");
    MoveMouse(tab);
    HostFrame();
    MouseDown();
    HostFrame();
    MoveMouse(600, 300);
    HostFrame();
    MoveMouse(620, 320);
    HostFrame();
    MouseUp();
    HostFrame();
    EXPECT_EQ(Layout().LeafOf("Tools"), nullptr);
    ASSERT_NE(Layout().FindFloating("Tools"), nullptr);
    data = HostFrameData();
    EXPECT_TRUE(tools->HasCloseButton);
    EXPECT_EQ(tools->Flags & ImGuiWindowFlags_NoTitleBar, 0);
    EXPECT_GE(CountDrawsOfTexture(data, ShadowId()), 1);
    EXPECT_FALSE(ui->Dock().IsDocked("Tools"));
    // It kept its docked size.
    EXPECT_NEAR(tools->Size.x, 384.0f, kSplit);

    // Dragged by its title bar onto the Inspector's tab strip, it docks there.
    const ImVec2 titleBar(tools->Pos.x + 30, tools->Pos.y + tools->TitleBarHeight() * 0.5f);
    const ImVec2 target = CentreOf("Inspector");
    Drag(titleBar, ImVec2(target.x + 40, target.y), Body());
    HostFrame();
    ASSERT_NE(Layout().LeafOf("Tools"), nullptr);
    EXPECT_EQ(Layout().LeafOf("Tools"), Layout().LeafOf("Inspector"));
    // Docked again, the close button is on its tab, and the title bar is gone.
    HostFrame();
    EXPECT_NE(Probe(CloseOf("Tools")), nullptr);
    data = HostFrameData();
    EXPECT_EQ(CountDrawsOfTexture(data, ShadowId()), 0);
    EXPECT_NE(tools->Flags & ImGuiWindowFlags_NoTitleBar, 0);
}

// The Action Editor and Dialog Flow tabs beside the Stage close by the X on
// their tab (or a middle click), as a floating one does by its title bar's X;
// a fixed pane's tab closes it the same way, and the Window menu brings it back.
TEST_F(DockTest, EveryDockedPaneClosesByItsTab) {
    MakeAllAvailable();
    HostFrame();
    // Titled as the real ones: the part after "###" keeps them apart.
    auto* a = new EditorPaneStandIn("Action Editor -  A##1###ActionEditor_1", &log);
    auto* b = new EditorPaneStandIn("Dialog Flow -  B##2###DialogFlow_2_0", &log);
    auto* c = new EditorPaneStandIn("Action Editor -  C##3###ActionEditor_3", &log);
    for (Pane* pane : {static_cast<Pane*>(a), static_cast<Pane*>(b), static_cast<Pane*>(c)}) ui->AddPane(pane);
    HostFrame();
    HostFrame();
    ASSERT_EQ(Layout().LeafOf(a->title), Layout().LeafOf("Stage"));
    ASSERT_EQ(Layout().LeafOf(b->title), Layout().LeafOf("Stage"));
    ui->Dock().FocusWindow(b->title);
    HostFrame();
    HostFrame();

    // The active tab shows its close button inside the tab; an inactive one
    // only under the mouse.
    ASSERT_NE(Probe(CloseOf(b->title)), nullptr);
    EXPECT_TRUE(Probe(b->title)->rect.Contains(Probe(CloseOf(b->title))->rect));
    EXPECT_EQ(Probe(CloseOf(a->title)), nullptr);
    MoveMouse(CentreOf(a->title));
    HostFrame();
    HostFrame();
    EXPECT_NE(Probe(CloseOf(a->title)), nullptr);
    // A fixed pane's tab has one too: a click on it closes the pane, which
    // stays made, and the Window menu brings it back to its place.
    const struct {
        const char* title;
        int32_t pane;
        void (EditorUI::*show)();
    } fixed[] = {{"Inspector", EditorUI::kInspectorPane, &EditorUI::MenuShowInspector},
                 {"Tools", EditorUI::kToolsPane, &EditorUI::MenuShowTools},
                 {"Project", EditorUI::kProjectPane, &EditorUI::MenuShowProject},
                 {"Variables", EditorUI::kVariablesPane, &EditorUI::MenuShowVariables},
                 {"Lists", EditorUI::kListsPane, &EditorUI::MenuShowLists}};
    for (const auto& f : fixed) {
        SCOPED_TRACE(f.title);
        const auto* leaf = Layout().LeafOf(f.title);
        ui->Dock().FocusWindow(f.title);
        HostFrame();
        HostFrame();
        ASSERT_NE(Probe(CloseOf(f.title)), nullptr);
        Click(CentreOf(CloseOf(f.title)), Body());
        HostFrame();
        HostFrame();
        EXPECT_FALSE(ui->GetPane(f.pane)->open);
        EXPECT_EQ(Probe(f.title), nullptr) << "its tab is gone";
        (ui.get()->*f.show)();
        HostFrame();
        HostFrame();
        EXPECT_TRUE(ui->GetPane(f.pane)->open);
        EXPECT_EQ(Layout().LeafOf(f.title), leaf);
    }

    // A click on the X closes that pane (the host deletes it) and no other.
    ui->Dock().FocusWindow(b->title);
    HostFrame();
    HostFrame();
    Click(CentreOf(CloseOf(b->title)), Body());
    HostFrame();
    EXPECT_FALSE(HasPane("Dialog Flow -  B##2###DialogFlow_2_0"));
    EXPECT_EQ(log, std::vector<std::string>{"Dialog Flow -  B##2###DialogFlow_2_0 deleted"});
    EXPECT_TRUE(HasPane(a->title));
    EXPECT_EQ(Probe("Dialog Flow -  B##2###DialogFlow_2_0"), nullptr) << "its tab is gone";
    EXPECT_TRUE(ui->GetStagePane()->open);

    // A middle click on a tab closes it too.
    ASSERT_NE(Probe(a->title), nullptr);
    Click(CentreOf(a->title), Body(), ImGuiMouseButton_Middle);
    HostFrame();
    EXPECT_FALSE(HasPane("Action Editor -  A##1###ActionEditor_1"));
    // ... and a fixed pane's tab.
    Click(CentreOf("Stage"), Body(), ImGuiMouseButton_Middle);
    HostFrame();
    EXPECT_FALSE(ui->GetStagePane()->open);
    ui->MenuShowStage();
    HostFrame();

    // Floating, the same pane closes by its title bar's X.
    ui->Dock().Layout().Float(c->title, dock::Rect{300, 200, 400, 300});
    HostFrame();
    HostFrame();
    ImGuiWindow* window = ImGui::FindWindowByName(c->title.c_str());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->HasCloseButton);
    const ImGuiStyle& style = ImGui::GetStyle();
    Click(ImVec2(window->Pos.x + window->Size.x - style.FramePadding.x - ImGui::GetFontSize() * 0.5f,
                 window->Pos.y + window->TitleBarHeight() * 0.5f),
          Body());
    HostFrame();
    EXPECT_TRUE(ui->GetDynamicPanes().empty());
    EXPECT_EQ(log.size(), 3u);
}

// A hand starts a drag with moves of a pixel or so a frame: the tab's press
// lasts the frames until the drag passes the threshold, and the pane floats.
TEST_F(DockTest, ATabDraggedOutSlowlyFloatsItsPane) {
    MakeAllAvailable();
    auto* pane = new EditorPaneStandIn("Action Editor -  A##1###ActionEditor_1", &log);
    ui->AddPane(pane);
    HostFrame();
    HostFrame();
    for (const std::string& title : {pane->title, std::string("Inspector")}) {
        SCOPED_TRACE(title);
        ASSERT_NE(Layout().LeafOf(title), nullptr);
        const UiProbeItem* tab = Probe(title);
        ASSERT_NE(tab, nullptr);
        const ImVec2 from(tab->rect.Min.x + 8, tab->rect.GetCenter().y);
        // A pixel a frame across and down, past the 6 px threshold at the fifth.
        Drag(from, ImVec2(from.x + 40, from.y + 40), Body(), 40);
        HostFrame();
        EXPECT_EQ(Layout().LeafOf(title), nullptr);
        const dock::Floating* floating = Layout().FindFloating(title);
        ASSERT_NE(floating, nullptr);
        EXPECT_TRUE(floating->rect.Contains(from.x + 40, from.y + 40)) << "under the mouse";
        const ImGuiWindow* window = ImGui::FindWindowByName(title.c_str());
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->Active) << "still shown";
    }
}

// A tab's close button shows a frame after its pane docks: the host asks
// for that frame, so that a resting editor shows it without waiting for input.
TEST_F(DockTest, ATabGainingItsCloseButtonAsksForTheFrameThatShowsIt) {
    MakeAllAvailable();
    Frames(4, Body());
    ASSERT_FALSE(ui->WantsFrames()) << "at rest";
    auto* pane = new EditorPaneStandIn("Action Editor -  A##1###ActionEditor_1", &log);
    ui->AddPane(pane);
    const std::string close = CloseOf(pane->title);
    int frames = 0;
    while (!Probe(close) && frames < 5) {
        HostFrame();
        ++frames;
        if (!Probe(close)) {
            EXPECT_TRUE(ui->WantsFrames()) << "frame " << frames;
        }
    }
    EXPECT_NE(Probe(close), nullptr);
    Frames(2, Body());
    EXPECT_FALSE(ui->WantsFrames()) << "at rest again";
}

// Tabs that no longer fit the strip give way, so every one (and its close
// button) stays on the strip instead of running past its end.
TEST_F(DockTest, ManyTabsShrinkToTheStripAndKeepTheirCloseButtons) {
    MakeAllAvailable();
    std::vector<Pane*> panes;
    for (int i = 0; i < 14; ++i) {
        const std::string title = "Action Editor -  A button with a long name " + std::to_string(i) + "##" +
                                  std::to_string(100 + i);
        panes.push_back(new EditorPaneStandIn(title.c_str(), &log));
        ui->AddPane(panes.back());
    }
    HostFrame();
    HostFrame();
    const dock::Node* leaf = Layout().LeafOf("Stage");
    ASSERT_NE(leaf, nullptr);
    const float stripEnd = leaf->tabStrip.Right();
    float x = leaf->tabStrip.x;
    for (const std::string& title : leaf->tabs) {
        SCOPED_TRACE(title);
        const UiProbeItem* tab = Probe(title);
        ASSERT_NE(tab, nullptr);
        EXPECT_GE(tab->rect.Min.x, x - 0.5f) << "in order, not overlapping";
        EXPECT_LE(tab->rect.Max.x, stripEnd + 0.5f);
        EXPECT_GE(tab->rect.GetWidth(), ImGui::GetFontSize());
        x = tab->rect.Max.x;
    }
    // The last one's close button works.
    Pane* last = panes.back();
    ui->Dock().FocusWindow(last->title);
    HostFrame();
    HostFrame();
    const std::string title = last->title;
    ASSERT_NE(Probe(CloseOf(title)), nullptr);
    EXPECT_LE(Probe(CloseOf(title))->rect.Max.x, stripEnd + 0.5f);
    Click(CentreOf(CloseOf(title)), Body());
    EXPECT_FALSE(HasPane(title));
    EXPECT_EQ(ui->GetDynamicPanes().size(), 13u);
}

TEST_F(DockTest, FocusByNameActivatesTheTab) {
    MakeAllAvailable();
    HostFrame();
    HostFrame();
    ASSERT_TRUE(Layout().IsActiveTab("Variables"));
    ui->Dock().FocusWindow("Lists");
    HostFrame();
    EXPECT_TRUE(Layout().IsActiveTab("Lists"));
    EXPECT_STREQ(GImGui->NavWindow->Name, "Lists");
    // And a click on a tab does the same.
    Click(CentreOf("Variables"), Body());
    EXPECT_TRUE(Layout().IsActiveTab("Variables"));
}

TEST_F(DockTest, InactiveTabGetsItsCallsDrawsNothingAndIsNotVisible) {
    auto* a = new RecordingPane(MakePaneCode("ACTN"), "Action Editor -  A##1");
    auto* b = new RecordingPane(MakePaneCode("ACTN"), "Action Editor -  B##2");
    ui->AddPane(a);
    ui->AddPane(b);
    HostFrame();
    HostFrame();
    // Both first-use tabs of the Stage's leaf; the later one is active.
    ASSERT_EQ(Layout().LeafOf(a->title), Layout().LeafOf(b->title));
    ui->Dock().FocusWindow(b->title);
    HostFrame();
    const int begins = a->begins;
    ImDrawData* data = HostFrameData();
    EXPECT_EQ(a->begins, begins + 1);
    EXPECT_EQ(a->updates, a->begins);
    EXPECT_EQ(a->ends, a->begins);
    EXPECT_FALSE(a->visible);
    EXPECT_TRUE(b->visible);
    EXPECT_FALSE(WindowDrawn(data, a->title.c_str()));
    EXPECT_TRUE(WindowDrawn(data, b->title.c_str()));
    // The tab shows the title without its id, and room for its close button.
    const UiProbeItem* tab = Probe(a->title);
    ASSERT_NE(tab, nullptr);
    EXPECT_LT(tab->rect.GetWidth(), ImGui::CalcTextSize("Action Editor -  A##1").x + CloseRoom());
    EXPECT_NEAR(tab->rect.GetWidth(),
                ImGui::CalcTextSize("Action Editor -  A").x + 2 * ImGui::GetStyle().FramePadding.x + CloseRoom(), 0.5f);
    // Activated, it shows in the same frame.
    ui->Dock().FocusWindow(a->title);
    data = HostFrameData();
    EXPECT_TRUE(a->visible);
    EXPECT_TRUE(WindowDrawn(data, a->title.c_str()));
}

TEST_F(DockTest, TwoPanesWithTheSameVisibleTitleKeepTheirOwnPlaces) {
    auto* a = new RecordingPane(MakePaneCode("DGFL"), "Dialog Flow -  A##3");
    auto* b = new RecordingPane(MakePaneCode("DGFL"), "Dialog Flow -  A##4");
    ui->AddPane(a);
    ui->AddPane(b);
    HostFrame();
    HostFrame();
    ASSERT_NE(Probe(a->title), nullptr);
    ASSERT_NE(Probe(b->title), nullptr);
    EXPECT_NE(Probe(a->title)->rect.Min.x, Probe(b->title)->rect.Min.x);
    ui->Dock().Layout().Float(a->title, dock::Rect{100, 100, 300, 200});
    HostFrame();
    EXPECT_NE(Layout().FindFloating(a->title), nullptr);
    EXPECT_NE(Layout().LeafOf(b->title), nullptr);
}

TEST_F(DockTest, NoDockingPanesFloat) {
    MakeAllAvailable();
    HostFrame();
    ui->GetPane(EditorUI::kProjectSettingsPane)->open = true;
    HostFrame();
    HostFrame();
    EXPECT_EQ(Layout().LeafOf("Project Settings"), nullptr);
    EXPECT_FALSE(ui->Dock().IsDocked("Project Settings"));
    ImGuiWindow* window = ImGui::FindWindowByName("Project Settings");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Flags & ImGuiWindowFlags_NoTitleBar, 0);
    EXPECT_TRUE(window->HasCloseButton);
}

TEST_F(DockTest, FloatingWindowDraggedOffScreenKeepsItsTitleBarReachable) {
    MakeAllAvailable();
    HostFrame();
    ui->Dock().Layout().Float("Tools", dock::Rect{400, 300, 300, 200});
    HostFrame();
    HostFrame();
    ImGuiWindow* tools = ImGui::FindWindowByName("Tools");
    ASSERT_NE(tools, nullptr);
    const ImVec2 titleBar(tools->Pos.x + 100, tools->Pos.y + tools->TitleBarHeight() * 0.5f);
    Drag(titleBar, ImVec2(titleBar.x + 2000, titleBar.y + 2000), Body());
    HostFrame();
    EXPECT_LE(tools->Pos.x, kWidth - 20);
    EXPECT_LE(tools->Pos.y + tools->TitleBarHeight(), kHeight + 0.5f);
    Drag(ImVec2(tools->Pos.x + 10, tools->Pos.y + 5), ImVec2(-3000, -3000), Body());
    HostFrame();
    EXPECT_GE(tools->Pos.y, 0.0f);
    EXPECT_GE(tools->Pos.x + tools->Size.x, 20.0f);
}

// A restart: ImGui writes layout.ini with our section when its context goes;
// the next start reads it back and builds no default layout.
class DockRestartTest : public DockTest {
protected:
    void SetUp() override {
        DockTest::SetUp();
        // Tests run in parallel processes: a file of each test's own.
        m_ini = ::testing::TempDir() + "dock_layout_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + std::to_string(getpid()) +
                ".ini";
        std::remove(m_ini.c_str());
        ImGui::GetIO().IniFilename = m_ini.c_str();
    }
    void TearDown() override {
        DockTest::TearDown();
        std::remove(m_ini.c_str());
    }
    // Ends the context (writing the file) and starts a new one with a new
    // host; `replace` stands in for the file in between.
    void Restart(const char* replace = nullptr) {
        PL::UIRenderer::Shutdown();
        ui.reset();
        if (replace) {
            std::ofstream out(m_ini, std::ios::binary);
            out << replace;
        }
        NewContext();
        ui = std::make_unique<EditorUI>();
        StartHost();
    }
    // The same host shut down and started again, as the shell does at each
    // start in one process, on a configuration without the file.
    void RestartTheSameHostWithoutTheFile() {
        PL::UIRenderer::Shutdown();
        ui->Shutdown();
        std::remove(m_ini.c_str());
        NewContext();
        StartHost();
    }
    void NewContext() {
        ASSERT_TRUE(PL::UIRenderer::Init(1.0f));
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = m_ini.c_str();
        io.DisplaySize = ImVec2(kWidth, kHeight);
        MapImGuiKeysToScancodes(io);
    }
    void StartHost() {
        ui->CreatePanes();
        MakeAllAvailable();
        // What the preferences file keeps: the panes that were closed.
        for (int id : m_closed) ui->GetPane(id)->open = false;
        ui->InitPrefs();
    }
    std::vector<int> m_closed = {EditorUI::kSnapshotsPane, EditorUI::kGenerateImagesPane, EditorUI::kLoginPane,
                                 EditorUI::kTextDBEditorPane};
    std::string ReadIni() const {
        std::ifstream in(m_ini);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string m_ini;
};

TEST_F(DockRestartTest, TreeRatiosTabsAndFloatingRectanglesComeBack) {
    MakeAllAvailable();
    ui->InitPrefs();
    HostFrame();
    HostFrame();
    const ImVec2 at = CentreOf("##DockSplitter" + std::to_string(Layout().Root()));
    Drag(at, ImVec2(at.x + 64, at.y), Body());
    ui->Dock().FocusWindow("Lists");
    ui->Dock().Layout().Float("Tools", dock::Rect{300, 200, 320, 240});
    HostFrame();
    HostFrame();
    const std::string before = ui->Dock().WriteSettings();
    const float border = Layout().LeafOf("Project")->rect.Right();
    Restart();
    EXPECT_NE(ReadIni().find("[Dock][Layout]"), std::string::npos);
    EXPECT_FALSE(ui->WillBuildDefaultLayout());
    HostFrame();
    HostFrame();
    EXPECT_EQ(ui->GetDefaultLayoutBuilds(), 0);
    EXPECT_EQ(ui->Dock().WriteSettings(), before);
    EXPECT_NEAR(Layout().LeafOf("Project")->rect.Right(), border, 0.5f);
    EXPECT_TRUE(Layout().IsActiveTab("Lists"));
    ImGuiWindow* tools = ImGui::FindWindowByName("Tools");
    ASSERT_NE(tools, nullptr);
    EXPECT_FLOAT_EQ(tools->Pos.x, 300.0f);
    EXPECT_FLOAT_EQ(tools->Pos.y, 200.0f);
    EXPECT_FLOAT_EQ(tools->Size.x, 320.0f);
}

TEST_F(DockRestartTest, DamagedFileGivesTheDefaultLayoutAndIsRewritten) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"binary garbage", "\x7f\x45\x4c\x46\x02\x01\x01\x00\xff\xfe[[[]]]\n\x01\x02"},
        {"our section damaged", "[Window][Debug##Default]\nPos=60,60\nSize=400,400\n\n[Dock][Layout]\nRoot=1\nLeaf=1 0 1 "
                                "0\nTab=1 Stage\nSplit=1 0 0 nan 2 3\n"},
        {"a cut file", "[Dock][Layout]\nRoot=5\nSplit=5 0 0 0.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(c.text);
        EXPECT_TRUE(ui->WillBuildDefaultLayout());
        HostFrame();
        HostFrame();
        EXPECT_EQ(ui->GetDefaultLayoutBuilds(), 1);
        EXPECT_NE(Layout().LeafOf("Project"), nullptr);
        const std::string layout = ui->Dock().WriteSettings();
        Restart();
        EXPECT_NE(ReadIni().find("[Dock][Layout]"), std::string::npos) << "rewritten at exit";
        EXPECT_FALSE(ui->WillBuildDefaultLayout());
        EXPECT_EQ(ui->Dock().WriteSettings(), layout);
    }
}

TEST_F(DockRestartTest, SavedTitleOfAPaneThatIsGoneStaysHarmless) {
    MakeAllAvailable();
    ui->InitPrefs();
    HostFrame();
    HostFrame();
    // The Stage's leaf also held an action editor that is not open now.
    std::string section = ui->Dock().WriteSettings();
    const uint32_t central = Layout().Central()->id;
    section += "Tab=" + std::to_string(central) + " Action Editor -  Gone##7\n";
    Restart(("[Dock][Layout]\n" + section).c_str());
    EXPECT_FALSE(ui->WillBuildDefaultLayout());
    HostFrame();
    HostFrame();
    EXPECT_EQ(Layout().LeafOf("Action Editor -  Gone##7"), Layout().Central());
    EXPECT_EQ(Probe("Action Editor -  Gone##7"), nullptr) << "no tab for a pane that is not there";
    ASSERT_NE(Probe("Stage"), nullptr);
    EXPECT_TRUE(ui->GetStagePane()->width > 0);
    // The Stage still shows: an absent active tab gives way to a present one.
    ui->Dock().Layout().Activate("Action Editor -  Gone##7");
    HostFrame();
    EXPECT_TRUE(WindowDrawn(HostFrameData(), "Stage"));
}

// A start after a shutdown in the same process (the window tests start the
// editor test after test) takes nothing of the earlier start's layout: the
// earlier one had read its file and floated the Text Database Editor over the
// Stage's tab; the new one, without a file, builds the default layout, the
// editor opens as a tab beside the Stage, and a click on the Stage's tab
// gives the Stage the keyboard.
TEST_F(DockRestartTest, AStartAfterAShutdownTakesNothingOfTheEarlierLayout) {
    MakeAllAvailable();
    ui->InitPrefs();
    HostFrame();
    HostFrame();
    Restart();
    ASSERT_FALSE(ui->WillBuildDefaultLayout()) << "the earlier start read its file";
    const std::string editor = ui->GetPane(EditorUI::kTextDBEditorPane)->title;
    ui->GetPane(EditorUI::kTextDBEditorPane)->open = true;
    HostFrame();
    HostFrame();
    const dock::Rect overTheStagesTab{0, 0, 768, 510};
    ASSERT_NE(Probe("Stage"), nullptr);
    ASSERT_TRUE(overTheStagesTab.Contains(CentreOf("Stage").x, CentreOf("Stage").y));
    ui->Dock().Layout().Float(editor, overTheStagesTab);
    HostFrame();
    ASSERT_NE(Layout().FindFloating(editor), nullptr);

    RestartTheSameHostWithoutTheFile();
    EXPECT_TRUE(ui->WillBuildDefaultLayout());
    HostFrame();
    HostFrame();
    EXPECT_TRUE(Layout().FloatingWindows().empty());
    ui->GetPane(EditorUI::kTextDBEditorPane)->open = true;
    ui->Dock().FocusWindow(editor);
    HostFrame();
    HostFrame();
    EXPECT_EQ(Layout().LeafOf(editor), Layout().LeafOf("Stage")) << "a tab beside the Stage";
    EXPECT_TRUE(ui->GetPane(EditorUI::kTextDBEditorPane)->focused);
    ClickLabel("Stage", Body());
    EXPECT_TRUE(Layout().IsActiveTab("Stage"));
    EXPECT_TRUE(ui->GetStagePane()->focused);
}

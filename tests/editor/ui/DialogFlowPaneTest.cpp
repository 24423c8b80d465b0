#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostFixture.h"
#include "editor/ui/DialogFlowPane.h"
#include "editor/ui/ModalDialog.h"
#include "support/fake/InspectorFake.h"
#include "support/fake/PaneFakes.h"

using namespace PL;
using fake::DialogBlock;

namespace {

DialogBlock Text(const char* text) {
    DialogBlock b;
    b.text = text;
    return b;
}

DialogBlock Passage(const char* name, const char* text) {
    DialogBlock b = Text(text);
    b.hasName = true;
    b.name = name;
    b.hasActionName = true;
    b.actionName = std::string("act_") + name;
    return b;
}

class DialogFlowPaneTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        fake::ResetWorld();
        fake::AddObject(7, "Narrator", {});
        StandInForTheTextWindow(editorOpened, committed, committedText);
    }
    void TearDown() override {
        HostTest::TearDown();
        fake::ResetWorld();
    }
    std::vector<DialogBlock>& Blocks(uint64_t object = 7, int32_t index = 2) { return fake::Dialogs()[{object, index}]; }
    DialogFlowPane* Open(uint64_t object = 7, int32_t index = 2) {
        EXPECT_TRUE(ui->OpenEditorPane(MakePaneCode("DGFL"), object, index, object));
        return DialogFlowPane::Find(object, index);
    }
    ImGuiWindow* Window(const Pane* pane) { return ImGui::FindWindowByName(pane->title.c_str()); }
    static void ExpectRect(const ImGuiWindow* w, float x, float y, float width, float height) {
        EXPECT_EQ(w->Pos.x, x);
        EXPECT_EQ(w->Pos.y, y);
        EXPECT_EQ(w->Size.x, width);
        EXPECT_EQ(w->Size.y, height);
    }
    void Commit(const char* text) {
        committedText = text;
        committed = true;
    }

    std::vector<std::string> editorOpened;
    bool committed = false;
    std::string committedText;
};

TEST_F(DialogFlowPaneTest, EditButtonFactoryOpensOnePanePerObjectAndComponent) {
    Blocks().push_back(Text("Hello"));
    DialogFlowPane* pane = Open();
    ASSERT_NE(pane, nullptr);
    HostFrame();
    EXPECT_EQ(pane->opener, ui->GetPane(EditorUI::kInspectorPane));
    EXPECT_EQ(pane->title.rfind("Dialog Flow -  Narrator##2", 0), 0u) << pane->title;

    EXPECT_EQ(Open(), pane) << "the same key focuses the open pane";
    EXPECT_EQ(ui->GetDynamicPanes().size(), 1u);
    // Another object of the same name, or another component, is another pane
    // with a window of its own.
    fake::AddObject(8, "Narrator", {});
    DialogFlowPane* other = Open(8, 2);
    DialogFlowPane* third = Open(7, 3);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(third, nullptr);
    HostFrame();
    EXPECT_EQ(ui->GetDynamicPanes().size(), 3u);
    EXPECT_NE(Window(pane), Window(other));
    EXPECT_NE(Window(pane), Window(third));
}

TEST_F(DialogFlowPaneTest, BlockRedGrowsPerBlockAndRestartsAtEachPassage) {
    const struct {
        int32_t block, passageStart;
        float red;
    } cases[] = {{0, 0, 0.0f}, {1, 0, 10 / 255.0f}, {5, 2, 30 / 255.0f}, {26, 0, 260 / 255.0f}};
    for (const auto& c : cases) {
        const ImVec4 colour = DialogFlowPane::BlockColour(c.block, c.passageStart);
        EXPECT_FLOAT_EQ(colour.x, c.red) << c.block;
        EXPECT_FLOAT_EQ(colour.y, 20 / 255.0f);
        EXPECT_FLOAT_EQ(colour.z, 80 / 255.0f);
    }
    // Drawn: the third block after a passage start is two steps redder than
    // that start, and the 27th is full red.
    for (int i = 0; i < 30; ++i) Blocks().push_back(i == 3 ? Passage("Mid", "x") : Text("line"));
    DialogFlowPane* pane = Open();
    Frames(2, Body());
    const ImGuiWindow* window = Window(pane);
    ASSERT_NE(window, nullptr);
    auto drawn = [&](const ImVec4& c) {
        const ImU32 u = ImGui::ColorConvertFloat4ToU32(c);
        int n = 0;
        for (const ImDrawVert& v : window->DrawList->VtxBuffer) n += v.col == u;
        return n;
    };
    EXPECT_GT(drawn(DialogFlowPane::BlockColour(5, 3)), 0);
    EXPECT_GT(drawn(ImVec4(1.0f, 20 / 255.0f, 80 / 255.0f, 1)), 0) << "block 29 is clamped to full red";
}

TEST_F(DialogFlowPaneTest, ChoiceLinkScrollsOnTheNextFrameToTwoFontSizesAboveTheBlock) {
    DialogBlock start = Passage("Start", "Where now?");
    start.choices = {{"Go north", "North"}, {"Go nowhere", "Nowhere"}};
    Blocks().push_back(start);
    for (int i = 0; i < 40; ++i) Blocks().push_back(Text("filler line"));
    Blocks().push_back(Passage("North", "It is cold."));
    for (int i = 0; i < 40; ++i) Blocks().push_back(Text("more filler"));
    DialogFlowPane* pane = Open();
    Frames(3, Body());
    ImGuiWindow* window = Window(pane);
    ASSERT_NE(window, nullptr);
    ASSERT_GT(window->ScrollMax.y, 0.0f) << "the fixture must scroll ";

    // An unknown passage scrolls nothing.
    Click(CentreOf("Nowhere"), Body());
    Frames(2, Body());
    EXPECT_EQ(window->Scroll.y, 0.0f);

    // The link answers the press; the frame after it scrolls.
    MoveMouse(CentreOf("North"));
    Frame(Body());
    MouseDown();
    Frame(Body());
    Frame(Body());
    EXPECT_EQ(window->Scroll.y, 0.0f) << "the click's own frame does not scroll";
    Frames(2, Body());
    MouseUp();
    Frame(Body());
    const UiProbeItem* box = Probe("##dfname_41");
    ASSERT_NE(box, nullptr);
    EXPECT_NEAR(box->rect.Min.y - window->Pos.y, 2 * ImGui::GetFontSize(), 1.0f);
    EXPECT_EQ(pane->scrollTarget, -1);
}

TEST_F(DialogFlowPaneTest, InPlaceEditsGoToTheirOwnBoxOnly) {
    Blocks().push_back(Passage("Start", "Hello there."));
    Blocks().push_back(Text("Second line."));
    Open();
    Frames(2, Body());

    Click(CentreOf("##dftext_1"), Body());
    ASSERT_EQ(editorOpened, std::vector<std::string>{"Second line."});
    Commit("Changed line.");
    Frames(2, Body());
    EXPECT_EQ(fake::Count("Dialog_block_set_text("), 1);
    EXPECT_EQ(fake::Count("Dialog_block_set_text(Changed line., 7, 2, 1)"), 1);
    EXPECT_EQ(fake::Count("Dialog_block_set_action_name("), 0);
    EXPECT_FALSE(committed) << "the edit is ended";

    // An edit begun elsewhere (another pane's field) goes there, not here.
    std::string elsewhere;
    ui->ShowTextEditor("elsewhere", 0, 0, "some-other-box", false, [&](const char* text) { elsewhere = text; });
    Commit("Not mine");
    Frames(2, Body());
    EXPECT_EQ(fake::Count("Dialog_block_set_"), 1);
    EXPECT_EQ(elsewhere, "Not mine");

    Click(CentreOf("##dfname_0"), Body());
    EXPECT_EQ(editorOpened.back(), "act_Start");
    Commit("greet");
    HostFrame();
    EXPECT_EQ(fake::Count("Dialog_block_set_action_name(greet, 7, 2, 0)"), 1);
}

// An action name and a line of the dialogue are one line each: their boxes
// edit in the shell's one-line form (Return ends it), and a line end in what
// comes back all the same is not stored. A text of several lines, written so
// in the file, is edited in the many-line form and keeps its line ends.
TEST_F(DialogFlowPaneTest, AnActionNameAndALineAreOneLineAndATextOfLinesKeepsThem) {
    std::vector<std::string> lineOpened;
    ui->callbacks.showLineEditor = [&](const char* text, int32_t, int32_t) { lineOpened.push_back(text ? text : ""); };
    Blocks().push_back(Passage("Start", "Hello there."));
    Blocks().push_back(Text("Nobody answers.\nThe house is dark."));
    Open();
    Frames(2, Body());
    Click(CentreOf("##dfname_0"), Body());
    EXPECT_EQ(lineOpened, std::vector<std::string>{"act_Start"});
    EXPECT_TRUE(editorOpened.empty());
    Commit("greet\r\nwave");
    Frames(2, Body());
    EXPECT_EQ(fake::Count("Dialog_block_set_action_name(greet, 7, 2, 0)"), 1);

    Click(CentreOf("##dftext_0"), Body());
    EXPECT_EQ(lineOpened, (std::vector<std::string>{"act_Start", "Hello there."}));
    EXPECT_TRUE(editorOpened.empty());
    Commit("The door is shut.\n");
    Frames(2, Body());
    EXPECT_EQ(fake::Count("Dialog_block_set_text(The door is shut., 7, 2, 0)"), 1);

    Click(CentreOf("##dftext_1"), Body());
    EXPECT_EQ(editorOpened.size(), 1u);
    EXPECT_EQ(lineOpened.size(), 2u);
    Commit("Nobody answers.\nThe house is dark.\nStill.");
    Frames(2, Body());
    EXPECT_EQ(fake::Count("Dialog_block_set_text(Nobody answers.\nThe house is dark.\nStill., 7, 2, 1)"), 1);
}

// Storing a commit replaces the block's strings: the box is drawn, in that
// same frame, from what the block holds now, never from the text read
// before (a longer text moves it, so a stale pointer would read freed bytes).
TEST_F(DialogFlowPaneTest, ACommitIsDrawnFromTheStoredBlockInItsOwnFrame) {
    Blocks().push_back(Passage("Start", "Hi."));
    DialogFlowPane* pane = Open();
    Frames(2, Body());
    const struct {
        const char* box;
        const char* committed;
        const char* drawn; // as the glyphs show it, without spaces
    } rows[] = {
        {"##dftext_0", "A much longer line than the one it replaces, far past any short-string buffer",
         "Amuchlongerlinethantheoneitreplaces"},
        {"##dfname_0", "An action name long enough to need a buffer of its own", "Anactionnamelongenough"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.box);
        Click(CentreOf(row.box), Body());
        Commit(row.committed);
        HostFrame();
        EXPECT_FALSE(committed) << "stored";
        const std::string drawn = DrawnText(pane->title.c_str());
        EXPECT_NE(drawn.find(row.drawn), std::string::npos) << drawn;
    }
}

// A line typed while its script was read again goes nowhere else: not into
// the block that took its place, and never without a word: the alert says
// why and shows the text.
TEST_F(DialogFlowPaneTest, ACommitWhoseLineChangedOrVanishedIsToldAndStoredNowhere) {
    const struct {
        const char* what;
        void (*change)(std::vector<DialogBlock>&);
    } rows[] = {
        {"the block gone", [](std::vector<DialogBlock>& blocks) { blocks.pop_back(); }},
        {"the line read again with other words", [](std::vector<DialogBlock>& blocks) { blocks[1].text = "deux"; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fake::Reset();
        Blocks() = {Text("one"), Text("two")};
        Open();
        Frames(2, Body());
        Click(CentreOf("##dftext_1"), Body());
        row.change(Blocks());
        Commit("late");
        Frames(2, Body());
        EXPECT_EQ(fake::Count("Dialog_block_set_"), 0);
        EXPECT_FALSE(committed) << "the stale edit is ended";
        const ModalDialog* alert = ui->GetModalDialog();
        ASSERT_TRUE(alert && alert->open) << "told";
        EXPECT_EQ(alert->GetMessage(), "The text you typed could not be stored.");
        EXPECT_NE(alert->GetDetail().find("read again"), std::string::npos) << alert->GetDetail();
        EXPECT_EQ(alert->GetText(), "late") << "given back";
        ui->GetModalDialog()->open = false;
        Frames(2, Body());
    }
}

TEST_F(DialogFlowPaneTest, BareBlocksStillShowAssignmentsChoicesAndJumps) {
    DialogBlock bare;
    bare.hasText = true; // an empty text: no box
    bare.assignments = {{"gold", "5"}};
    bare.choices = {{"Leave", "End"}};
    DialogBlock::Jump plain;
    plain.hasVariable = plain.hasValue = false;
    plain.target = "Plain";
    DialogBlock::Jump conditional;
    conditional.variable = "gold";
    conditional.op = ">";
    conditional.value = "3";
    conditional.target = "Rich";
    bare.jumps = {plain, conditional};
    Blocks().push_back(bare);
    DialogFlowPane* pane = Open();
    Frames(2, Body());
    EXPECT_EQ(Probe("##dftext_0"), nullptr) << "an empty text has no box";
    EXPECT_EQ(Probe("##dfname_0"), nullptr);
    for (const char* link : {"End", "Plain", "Rich"}) EXPECT_NE(Probe(link), nullptr) << link;
    const std::string text = DrawnText(pane->title.c_str());
    EXPECT_NE(text.find("gold=5"), std::string::npos) << text;
    EXPECT_NE(text.find("gold>3"), std::string::npos) << text;
    // The plain jump's line holds the link only: nothing between the choice's
    // target and it but the arrow glyph (not ASCII).
    EXPECT_NE(text.find("EndPlain"), std::string::npos) << text;
}

TEST_F(DialogFlowPaneTest, FocusRequestDocksAndSizesThePaneAgain) {
    Blocks().push_back(Text("Hello"));
    // Without a dock space: placed at (0, 0), 512 x 768, however it was moved.
    DialogFlowPane pane(nullptr, 7, 2);
    auto alone = [&] {
        pane.BeginPane(view);
        pane.UpdatePane(view);
        pane.EndPane(view);
    };
    Frames(2, alone);
    ImGuiWindow* window = ImGui::FindWindowByName(pane.title.c_str());
    ASSERT_NE(window, nullptr);
    ExpectRect(window, 0, 0, 512, 768);
    ImGui::SetWindowPos(pane.title.c_str(), ImVec2(300, 200));
    ImGui::SetWindowSize(pane.title.c_str(), ImVec2(200, 100));
    Frame(alone);
    ExpectRect(window, 300, 200, 200, 100);
    pane.RequestFocus();
    Frame(alone);
    ExpectRect(window, 0, 0, 512, 768);

    // In the host: floated out by the author, docked again by a focus request.
    DialogFlowPane* hosted = Open();
    Frames(2, Body());
    ASSERT_NE(ui->Dock().Layout().LeafOf(hosted->title), nullptr);
    ui->Dock().Layout().Float(hosted->title, dock::Rect{400, 300, 200, 150});
    Frames(2, Body());
    ASSERT_EQ(ui->Dock().Layout().LeafOf(hosted->title), nullptr);
    EXPECT_TRUE(ui->OpenEditorPane(MakePaneCode("DGFL"), 7, 2, 7));
    Frames(2, Body());
    EXPECT_NE(ui->Dock().Layout().LeafOf(hosted->title), nullptr);
}

TEST_F(DialogFlowPaneTest, ClosingSavesOnceAndAGoneComponentShowsNothing) {
    DialogFlowPane* pane = Open(7, 5); // no dialog there
    Frames(2, Body());
    EXPECT_EQ(Probe("##dftext_0"), nullptr);
    pane->open = false;
    HostFrame();
    EXPECT_TRUE(ui->GetDynamicPanes().empty());
    EXPECT_EQ(fake::Count("Dialog_save("), 1);
    EXPECT_EQ(fake::Count("Dialog_save(7, 5)"), 1);

    // At quit the host's shutdown deletes the pane while the core still
    // runs, not the host's destructor after it.
    Open(7, 2);
    HostFrame();
    ui->Shutdown();
    EXPECT_TRUE(ui->GetDynamicPanes().empty());
    EXPECT_EQ(fake::Count("Dialog_save(7, 2)"), 1);
}

} // namespace

// The Project Settings pane over the recording commands: what each field
// sends, what it refuses, and that a frame with changes saves the project once.
#include <SDL_scancode.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "HostFixture.h"
#include "editor/ui/ModalDialog.h"
#include "editor/ui/ProjectSettingsPane.h"
#include "engine/entry/EngineEntry.h"

using namespace PL;

// Drives the pane with simulated clicks and keys, then looks for the expected command texts in the
// log that the fake engine keeps. A test normally calls Enter, which reveals the field, replaces
// its text and may press Enter. It then compares the log with a text built by InfoWith or
// Resolution from the project's current settings. Save requests are counted apart from that log,
// in saves.
class ProjectSettingsPaneTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        MakeAllAvailable();
        ui->callbacks.saveProject = [this] { ++saves; };
        ui->MenuShowProjectSettings();
        Frames(3, Body());
        // Drops what opening the pane may have logged, so that a test's counts start from zero.
        fake::Recorded().calls.clear();
    }
    // The window is shorter than its content: scroll the item into view.
    void Reveal(const std::string& label) {
        ImGuiWindow* window = ImGui::FindWindowByName("Project Settings");
        ASSERT_NE(window, nullptr);
        // Starting from scroll 0 makes the measured position usable as a scroll offset below. The
        // scroll takes effect when the window is next drawn, so frames must run before the item is
        // probed.
        ImGui::SetScrollY(window, 0.0f);
        Frames(2, Body());
        const UiProbeItem* item = Probe(label);
        ASSERT_NE(item, nullptr) << label;
        // Keeps 40 pixels clear at the window's lower edge. With the window at y 100 and 500 high,
        // bottom is 560; an item ending at 700 then needs a scroll of 140.
        const float bottom = window->Pos.y + window->Size.y - 40.0f;
        if (item->rect.Max.y > bottom) {
            ImGui::SetScrollY(window, item->rect.Max.y - bottom);
            Frames(2, Body());
        }
    }
    // Clicks into the field, selects all, types and (unless told not to) presses Enter.
    void Enter(const std::string& field, const char* text, bool enter = true) {
        Reveal(field);
        Click(CentreOf(field), Body());
        // Ctrl is held for the A alone: ImGui text fields ignore typed characters while it is
        // down.
        SetCtrl(true);
        PressKey(SDL_SCANCODE_A, Body());
        SetCtrl(false);
        TypeText(text);
        Frame(Body());
        if (enter) PressKey(SDL_SCANCODE_RETURN, Body());
    }
    // The call that sends the project's settings with one change.
    static std::string InfoWith(const std::function<void(ProjectInfo&)>& change) {
        // Every setting but the changed one keeps its current value, so a match also shows that
        // the pane sent the others unaltered.
        ProjectInfo info;
        Engine_getProjectInfo(&info);
        change(info);
        return fake::InfoCall(&info);
    }
    // A zero stands for the current size on that axis: with a height of 600, Resolution(800, 0)
    // expects "Project_set_resolution(800, 600)".
    static std::string Resolution(int32_t w, int32_t h) {
        int32_t width = 0, height = 0;
        Engine_getResolution(&width, &height);
        return "Project_set_resolution(" + std::to_string(w ? w : width) + ", " + std::to_string(h ? h : height) + ")";
    }
    // Ends an edit by leaving the field, so the fixed point must lie outside the field being
    // edited.
    void ClickAway() { Click(ImVec2(1200, 700), Body()); }
    int saves = 0;
};

TEST_F(ProjectSettingsPaneTest, ATitleIsSentOnEnterOnlyAndSavedOnce) {
    Enter("##pset_title", "My Game", false);
    EXPECT_EQ(fake::Count("Project_set_info("), 0);
    EXPECT_EQ(saves, 0);
    PressKey(SDL_SCANCODE_RETURN, Body());
    EXPECT_EQ(fake::Count(InfoWith([](ProjectInfo& i) { i.title = "My Game"; })), 1)
        << ::testing::PrintToString(fake::Recorded().calls);
    EXPECT_EQ(saves, 1);
    // Idle frames after the change: a pane that kept asking for a save would raise the count here.
    Frames(3, Body());
    EXPECT_EQ(saves, 1);
}

TEST_F(ProjectSettingsPaneTest, ALongPastedTitleIsCutAtACharacterBoundary) {
    // Two bytes a character, so the loop stops at exactly 300 bytes, or 150 characters.
    std::string title;
    while (title.size() < 300) title += "é";
    Enter("##pset_title", title.c_str());
    ASSERT_EQ(fake::Count("Project_set_info("), 1);
    const std::string call = fake::Recorded().calls.back();
    // Takes the text between the first two quotes of the logged call, which relies on the title
    // being its first quoted argument.
    const std::string sent = call.substr(call.find('"') + 1, call.find('"', call.find('"') + 1) - call.find('"') - 1);
    EXPECT_LT(sent.size(), 256u);
    EXPECT_EQ(sent.size() % 2, 0u) << "no half character";
}

// Ctrl+A, Ctrl+V of a clipboard longer than the 256-byte field: the part
// that fits, cut at a character, replaces the selection (Dear ImGui alone
// would delete the selection and insert nothing), and the rest is told
// once the edit has ended.
TEST_F(ProjectSettingsPaneTest, APasteThatDoesNotFitIsCutNotLost) {
    struct Row {
        const char* what;
        std::string clipboard;
        std::string title;
        const char* leftOut; // the first character told, or null: none
    };
    std::string accents;
    while (accents.size() < 300) accents += "\xC3\xA9";
    // The 256-byte field holds 255 bytes and a terminator. Of the accents 127 fit, which is 254
    // bytes; the byte left over cannot hold half a character.
    const std::vector<Row> rows = {
        {"300 ASCII bytes", std::string(300, 'a'), std::string(255, 'a'), "U+0061"},
        {"two-byte characters across the end", accents, accents.substr(0, 254), "U+00E9"},
        {"a text that fits", "Short", "Short", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fake::Recorded().calls.clear();
        // Gives the field a known text to be selected and replaced by the paste; the log is then
        // cleared so that this title is not counted.
        Enter("##pset_title", "Old title");
        fake::Recorded().calls.clear();
        ImGui::SetClipboardText(row.clipboard.c_str());
        Click(CentreOf("##pset_title"), Body());
        SetCtrl(true);
        PressKey(SDL_SCANCODE_A, Body());
        PressKey(SDL_SCANCODE_V, Body());
        SetCtrl(false);
        PressKey(SDL_SCANCODE_RETURN, Body());
        EXPECT_EQ(fake::Count(InfoWith([&](ProjectInfo& i) { i.title = row.title.c_str(); })), 1)
            << ::testing::PrintToString(fake::Recorded().calls);
        ModalDialog* alert = ui->GetModalDialog();
        EXPECT_EQ(alert->open, row.leftOut != nullptr);
        if (!row.leftOut) continue;
        EXPECT_EQ(alert->GetMessage(), "Characters were left out of the field.");
        EXPECT_NE(alert->GetDetail().find(std::string("no room for these characters (") + row.leftOut),
                  std::string::npos)
            << alert->GetDetail();
        // Closed by hand, or the next row would find the dialog still open and its own check would
        // mean nothing.
        alert->open = false;
        Frames(2, Body());
    }
}

TEST_F(ProjectSettingsPaneTest, SizesAndUnitsOutOfRangeAreNotSent) {
    struct Row {
        const char* field;
        const char* typed;
        std::string call; // empty: nothing sent
    };
    // The expected calls are built before the first edit, so they carry the settings as they were
    // at the start. The sizes probe both sides of the limit: 16384 is sent, 16385 is not.
    const std::vector<Row> rows = {
        {"##pset_wPixels", "800", Resolution(800, 0)},
        {"##pset_wPixels", "0", ""},
        {"##pset_wPixels", "-5", ""},
        {"##pset_wPixels", "16385", ""},
        {"##pset_hPixels", "16384", Resolution(0, 16384)},
        {"##pset_grUnits", "0", ""},
        {"##pset_grUnits", "32", InfoWith([](ProjectInfo& i) { i.gridUnits = 32; })},
        {"##pset_rulUnits", "-1", ""},
        {"##pset_rulUnits", "10", InfoWith([](ProjectInfo& i) { i.rulerUnits = 10; })},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.field) + " " + row.typed);
        fake::Recorded().calls.clear();
        Enter(row.field, row.typed);
        // Leaving the field after Enter gives a refused value a second chance to be sent, and it
        // must still not be.
        ClickAway();
        if (!row.call.empty()) {
            EXPECT_GE(fake::Count(row.call), 1) << ::testing::PrintToString(fake::Recorded().calls);
        } else {
            EXPECT_EQ(fake::Count("Project_set_resolution("), 0);
            EXPECT_EQ(fake::Count("Project_set_info("), 0);
        }
    }
}

TEST_F(ProjectSettingsPaneTest, ClocksTheFirstIsFixedAndNamesAddOnEnterOrLeaving) {
    // Adds a clock at index 1, since clock 0 has no delete button.
    fake::Recorded().timeScales.push_back({"Fast", 2.0f});
    Frames(2, Body());
    Reveal("##_delete_1");
    EXPECT_EQ(Probe("##_delete_0"), nullptr);
    // Clock 0 is disabled: typing into it changes nothing.
    Reveal("##_clockName_0");
    Click(CentreOf("##_clockName_0"), Body());
    TypeText("x");
    Frame(Body());
    EXPECT_EQ(fake::Count("Project_set_time_scale_name("), 0);

    Enter("##_clock_blank", "Slow", false);
    ClickAway();
    EXPECT_EQ(fake::Count("Project_add_time_scale(\"Slow\", 1.000000)"), 1);
    Enter("##_clock_blank", "Walk");
    EXPECT_EQ(fake::Count("Project_add_time_scale(\"Walk\", 1.000000)"), 1);
    Enter("##_clock_blank", "   ", false);
    ClickAway();
    EXPECT_EQ(fake::Count("Project_add_time_scale("), 2) << "a blank name adds nothing";

    Reveal("##_delete_1");
    Click(CentreOf("##_delete_1"), Body());
    EXPECT_EQ(fake::Count("Project_remove_time_scale(1)"), 1);
    // Two clocks added and one removed: at least one save for each.
    EXPECT_GE(saves, 3);

    // Forgets the items noted so far, so that the null probes below speak of frames drawn while
    // the player runs.
    UiProbe::Clear();
    fake::Recorded().playerRunning = true;
    Frames(2, Body());
    EXPECT_EQ(Probe("##_clock_blank"), nullptr);
    EXPECT_EQ(Probe("##_delete_1"), nullptr);
}

TEST_F(ProjectSettingsPaneTest, TheButtonsOpenAndFocusTheirPanes) {
    // Buttons and panes pair by index.
    const char* buttons[] = {"Edit Achievements...", "Configure Controller..."};
    const int panes[] = {EditorUI::kAchievementsPane, EditorUI::kControllerSetupPane};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(buttons[i]);
        // The pane opened in the round before may lie over the settings window, so it is brought
        // forward again.
        ImGui::SetWindowFocus("Project Settings");
        Reveal(buttons[i]);
        Click(CentreOf(buttons[i]), Body());
        EXPECT_TRUE(ui->GetPane(panes[i])->open);
    }
}

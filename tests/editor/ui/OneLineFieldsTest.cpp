// The editor's fields of one line (names, titles), in their panes: what is
// typed reaches the command without a line end once Return ends the edit,
// and a paste with line ends (LF or CR LF) gives its first line.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "HostFixture.h"
#include "editor/ui/AnimationEditorPane.h"
#include "editor/ui/UiKeys.h"
#include "support/fake/InspectorFake.h"
#include "support/fake/PaneFakes.h"

using namespace PL;

namespace {

// Enters names into the fields of four panes and checks the calls the fake records. One table says
// how to bring up a field and how its call begins, the other what is typed or pasted. The test
// runs every pairing in one host, so panes opened by an earlier row are still there for the later
// ones. The fake world is shared state, hence the reset on both sides of a test.
class OneLineFieldsTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        MakeAllAvailable();
        fake::ResetWorld();
        fake::AddObject(5, "Hero", {});
        fake::Animations()[5];
        AnimationEditorPane::addAfterCreate = false;
        Frames(2, Body());
    }
    void TearDown() override {
        HostTest::TearDown();
        fake::ResetWorld();
    }
    // A pane brought forward and floated whole on the screen, at a place of
    // its own.
    void ShowFloating(void (EditorUI::*show)(), const char* title, float x) {
        (ui.get()->*show)();
        Frames(2, Body());
        // At 420 wide, a pane placed at 0 ends before the one placed at 430, so the two do not
        // cover each other.
        ui->Dock().Layout().Float(title, dock::Rect{x, 20, 420, 690});
        Frames(3, Body());
    }
    // The item scrolled into the view of its window.
    void Reveal(const char* window, const char* label) {
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        // A failed assertion leaves only this helper; the test has to look at HasFatalFailure to
        // stop as well.
        ASSERT_NE(w, nullptr) << window;
        ImGui::SetScrollY(w, 0.0f);
        Frames(2, Body());
        const UiProbeItem* item = Probe(label);
        ASSERT_NE(item, nullptr) << label;
        // The item's rectangle was taken with the window scrolled to the top, so the overshoot is
        // the scroll itself. With a window at 20 and 690 high, bottom is 670, and an item ending
        // at 900 scrolls it by 230.
        const float bottom = w->Pos.y + w->Size.y - 40.0f;
        if (item->rect.Max.y > bottom) {
            ImGui::SetScrollY(w, item->rect.Max.y - bottom);
            Frames(2, Body());
        }
    }
    static bool AnyCallHolds(const char* text) {
        for (const std::string& call : fake::Recorded().calls)
            if (call.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(OneLineFieldsTest, ReturnEndsTheEditAndNoLineEndIsStored) {
    const struct {
        const char* what;
        std::function<void()> open; // before each entry
        const char* field;
        const char* made;           // the call, up to the name
    } rows[] = {
        {"a variable's name", [&] { ShowFloating(&EditorUI::MenuShowVariables, "Variables", 0); }, "add:1:",
         "Variable_create(\""},
        {"a list's name", [&] { ShowFloating(&EditorUI::MenuShowLists, "Lists", 430); }, "##_name_blank_1",
         "List_create(\""},
        {"a clock's name",
         [&] {
             ui->MenuShowProjectSettings();
             Frames(3, Body());
             Reveal("Project Settings", "##_clock_blank");
         },
         "##_clock_blank", "Project_add_time_scale(\""},
        {"a clip's name",
         [&] {
             // The pane is opened for the first entry and found again for the others; the click
             // after this block runs every time, since each entry makes another clip.
             if (AnimationEditorPane* pane = AnimationEditorPane::Find(5); !pane) {
                 // Opened by the rows before this one, these would lie over the clip editor.
                 for (int covering : {EditorUI::kProjectSettingsPane, EditorUI::kVariablesPane, EditorUI::kListsPane})
                     ui->GetPane(covering)->open = false;
                 ASSERT_TRUE(ui->OpenEditorPane(MakePaneCode("ANED"), 5, 0, 5));
                 // ImGui sizes a window by name only if it exists already, so a frame has to
                 // create it first.
                 HostFrame();
                 ImGui::SetWindowSize(AnimationEditorPane::Find(5)->title.c_str(), ImVec2(1280, 700));
                 Frames(3, Body());
             }
             ClickLabel("Add New Clip", Body());
         },
         "##_animName", "FrameAnimation_create(5, "},
    };
    // Typed, with Return pressed or held; pasted over what the field held.
    const struct {
        const char* how;
        const char* typed;
        const char* clipboard;
        int returnFrames;
        const char* stored;
        const char* left; // what must not reach the command
    } entries[] = {
        {"typed", "Walk", nullptr, 1, "Walk", "\n"},
        {"typed, Return held", "Hop", nullptr, 5, "Hop", "\n"},
        {"pasted with LF", nullptr, "Run\nJump\n", 1, "Run", "Jump"},
        {"pasted with CR LF", nullptr, "Swim\r\nDive\r\n", 1, "Swim", "Dive"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        for (const auto& entry : entries) {
            SCOPED_TRACE(entry.how);
            row.open();
            if (HasFatalFailure()) return;
            // Cleared after opening, so that calls made while bringing up the field are not
            // counted.
            fake::Recorded().calls.clear();
            ASSERT_NE(Probe(row.field), nullptr);
            Click(CentreOf(row.field), Body());
            SetCtrl(true);
            PressKey(SDL_SCANCODE_A, Body());
            if (entry.clipboard) {
                ImGui::SetClipboardText(entry.clipboard);
                PressKey(SDL_SCANCODE_V, Body());
            }
            SetCtrl(false);
            if (entry.typed) TypeText(entry.typed);
            Frame(Body());
            KeyDown(SDL_SCANCODE_RETURN);
            for (int i = 0; i < entry.returnFrames; ++i) Frame(Body());
            KeyUp(SDL_SCANCODE_RETURN);
            Frames(2, Body());
            const std::string made = std::string(row.made) + entry.stored;
            // The text sought has no closing quote, so "Run" followed by a second line could match
            // too; the searches below rule that out. One call is expected even when Return is held
            // for five frames.
            EXPECT_EQ(fake::Count(made), 1) << ::testing::PrintToString(fake::Recorded().calls);
            EXPECT_FALSE(AnyCallHolds(entry.left));
            // A CR LF paste cut at the LF alone would leave "Swim" with a CR at its end.
            EXPECT_FALSE(AnyCallHolds("\r"));
            EXPECT_EQ(GImGui->ActiveId, 0u) << "the edit ended";
        }
    }
}

} // namespace

// The Controller Setup pane over the recording commands.
#include <SDL_scancode.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "HostFixture.h"
#include "editor/ui/ControllerSetupPane.h"
#include "engine/scene/InputManager.h"

using namespace PL;

// Drives the controller pane through simulated clicks, typing and keys, then checks both what it
// draws and which commands it sends. The bindings live in the fake's recorder, so a test can plant
// one there directly, let a few frames draw it, and read the result back from the same place.
// Saves are counted through the host's callback, which tells an edit made in the pane from one
// planted by the test. Frames must run between a change and a probe, since items are found by what
// was last drawn.
class ControllerSetupPaneTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        MakeAllAvailable();
        // Planting a binding through AddButton does not pass here, so the count covers only what
        // the pane itself asks to save.
        ui->callbacks.saveProject = [this] { ++saves; };
        ui->MenuShowControllerSetup();
        Frames(3, Body());
    }
    // Puts a button straight into the recorder, bypassing the pane. A null name leaves named
    // false, which differs from a button whose name is an empty string. The reference points into
    // a vector, so another AddButton may invalidate it.
    fake::Binding& AddButton(const char* name, uint64_t buttons = 0, uint64_t keys = 0) {
        fake::Commands& r = fake::Recorded();
        fake::Binding b;
        b.id = r.nextId++;
        b.name = name ? name : "";
        b.named = name != nullptr;
        b.masks[0] = buttons;
        b.masks[1] = keys;
        r.buttons.push_back(b);
        return r.buttons.back();
    }
    int saves = 0;
};

// Both bits lie above 31, so a mask cut to 32 bits anywhere on the way would lose them.
constexpr uint32_t kReturnBit = 41, kBackspaceBit = 59;

TEST_F(ControllerSetupPaneTest, MaskLabelsNameOneEntryAndSayMultipleForMore) {
    const char* const* keys = GetKeyNames();
    ASSERT_STREQ(keys[kReturnBit], "Return");
    ASSERT_STREQ(keys[kBackspaceBit], "Backspace");
    struct Row {
        uint64_t mask;
        const char* label;
    };
    // The last row has a bit set that stands for no listed key: a mask that isn't zero must still
    // read "None" when no name matches.
    const Row rows[] = {{0, "None"},
                        {1ULL << kReturnBit, "Return"},
                        {1ULL << kBackspaceBit, "Backspace"},
                        {(1ULL << kReturnBit) | (1ULL << kBackspaceBit), "Multiple"},
                        {1ULL << 63, "None"}};
    for (const Row& row : rows)
        EXPECT_STREQ(ControllerSetupPane::MaskLabel(row.mask, keys, kKeyCount), row.label) << row.mask;
}

TEST_F(ControllerSetupPaneTest, AddingAButtonSavesAndFocusesItsNameNextFrame) {
    Click(CentreOf("Add Virtual Button"), Body());
    EXPECT_EQ(fake::Count("Controller_add_button()"), 1);
    EXPECT_EQ(saves, 1);
    // The list asks for the focus in the next frame; ImGui hands it over as
    // that field is drawn again.
    Frames(2, Body());
    const UiProbeItem* name = Probe("##pset_title_0");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(ImGui::GetActiveID(), name->id);
    TypeText("Jump");
    Frame(Body());
    PressKey(SDL_SCANCODE_RETURN, Body());
    EXPECT_EQ(fake::Recorded().buttons[0].name, "Jump");
    // One save came from adding the button, the second from Return committing the name.
    EXPECT_EQ(saves, 2);
}

TEST_F(ControllerSetupPaneTest, BindingsShowTheirNamesAndAStrayControllerShowsOne) {
    // Controller 7 is out of the pane's range: it is drawn as 1, but the stored value must survive
    // the later edit of the keys.
    AddButton("Fire", 1ULL << 0, 1ULL << kReturnBit).controller = 7;
    Frames(2, Body());
    const std::string drawn = DrawnText("Controller Setup");
    EXPECT_NE(drawn.find("ControllerButtons:A"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("KeyboardKeys:Return"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("UseController:1"), std::string::npos) << drawn;
    // Checking a second key in the list shows "Multiple" and sends a 64-bit mask.
    Click(CentreOf("##_keys_menu_0"), Body());
    Frames(2, Body());
    ASSERT_NE(Probe("       B"), nullptr);
    Click(CentreOf("       B"), Body());
    ASSERT_EQ(fake::Count("Controller_set_button_inputs("), 1);
    // The new key is merged into the mask: bit 41 stays and bit 1 joins it.
    EXPECT_EQ(fake::Recorded().buttons[0].masks[1], (1ULL << kReturnBit) | (1ULL << 1));
    EXPECT_EQ(fake::Recorded().buttons[0].controller, 7) << "the stored controller is kept";
    EXPECT_EQ(saves, 1);
}

TEST_F(ControllerSetupPaneTest, MouseTogglesSetTheirBits) {
    AddButton("Click");
    Frames(2, Body());
    const char* toggles[] = {"Left##_left_0", "Right##_right_0", "Middle##_middle_0"};
    for (int bit = 0; bit < 3; ++bit) {
        SCOPED_TRACE(toggles[bit]);
        ASSERT_NE(Probe(toggles[bit]), nullptr);
        Frames(30, Body());
        // The switch is at the left; the label beside it does not take clicks.
        const ImRect rect = Probe(toggles[bit])->rect;
        Click(ImVec2(rect.Min.x + 6.0f, rect.GetCenter().y), Body());
        // Earlier toggles stay on, so the mask grows as 1, 3, 7 for bits 0, 1 and 2.
        EXPECT_EQ(fake::Recorded().buttons[0].masks[2], (2ULL << bit) - 1);
    }
}

TEST_F(ControllerSetupPaneTest, AnUnnamedButtonShowsThePlaceholderAndTypingNamesIt) {
    AddButton(nullptr);
    Frames(2, Body());
    EXPECT_NE(DrawnText("Controller Setup").find("VirtualButtonName"), std::string::npos);
    Click(CentreOf("##pset_title_0"), Body());
    // Ctrl+A selects whatever the field holds, so the typed name replaces it instead of being
    // added to it.
    SetCtrl(true);
    PressKey(SDL_SCANCODE_A, Body());
    SetCtrl(false);
    TypeText("Run");
    Frame(Body());
    PressKey(SDL_SCANCODE_RETURN, Body());
    // 1000 is the id the recorder gave the first binding; the command addresses the button by id,
    // not by its row.
    EXPECT_EQ(fake::Count("Controller_set_button_info(1000, \"Run\", 0, 0)"), 1);
}

TEST_F(ControllerSetupPaneTest, DeletingOneWhileAnothersNameIsTypedRemovesOnlyIt) {
    AddButton("One");
    AddButton("Two");
    Frames(2, Body());
    Click(CentreOf("##pset_title_0"), Body());
    TypeText("xyz");
    Frame(Body());
    // The label carries the row index, 1, while the command expected below carries the id, 1001.
    // The text typed into row 0 is still uncommitted at this click.
    Click(CentreOf("X##1"), Body());
    ASSERT_EQ(fake::Recorded().buttons.size(), 1u);
    EXPECT_EQ(fake::Recorded().buttons[0].name, "One");
    EXPECT_EQ(fake::Count("Controller_remove_button(1001)"), 1);
}

TEST_F(ControllerSetupPaneTest, AxesKeepTheirFlagAndRemovingTheFocusItemFocusesNothing) {
    Click(CentreOf("Axes"), Body());
    Frames(2, Body());
    fake::Commands& r = fake::Recorded();
    fake::Binding axis;
    axis.id = r.nextId++;
    axis.name = "Walk";
    axis.named = true;
    // A pattern of mixed bits shows up any rewrite of the flag to 0 or 1 when the axis input is
    // changed.
    axis.flag = 0xA5;
    r.axes.push_back(axis);
    Frames(2, Body());
    Click(CentreOf("##_axis_menu_0"), Body());
    Frames(2, Body());
    ASSERT_NE(Probe("       Mouse X"), nullptr);
    Click(CentreOf("       Mouse X"), Body());
    EXPECT_EQ(fake::Count("Controller_set_axis_info("), 1);
    EXPECT_EQ(r.axes[0].flag, 0xA5);
    EXPECT_EQ(r.axes[0].masks[0], 1ULL << 6);

    // Added, then gone before the frame that would focus it.
    Frames(30, Body());
    Click(CentreOf("Add Virtual Axis"), Body());
    // Takes away the axis just added, leaving "Walk", while the pane's request to focus the new
    // row is still pending. ImGui's active id of 0 means no item has the focus.
    r.axes.pop_back();
    Frame(Body());
    EXPECT_EQ(ImGui::GetActiveID(), 0u);
}

// The editor's own widgets and palette, through real frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "editor/ui/EditorPalette.h"
#include "editor/ui/imgui_plotloom.h"
#include "engine/media/UIRenderer.h"
#include "support/UiDriver.h"

using namespace PL;

namespace {
// Each channel gets its own tolerance of 1e-4, because the expected values are decimals rounded to
// a few places. The checks do not stop at the first miss, so one failure lists all wrong channels,
// with the trace text telling which case they belong to.
void ExpectColour(const ImVec4& c, float r, float g, float b, float a, const char* what = "") {
    SCOPED_TRACE(what);
    EXPECT_NEAR(c.x, r, 1e-4f);
    EXPECT_NEAR(c.y, g, 1e-4f);
    EXPECT_NEAR(c.z, b, 1e-4f);
    EXPECT_NEAR(c.w, a, 1e-4f);
}
} // namespace

// Tests pass the function from InWindow to the driver calls, which draw it again in each frame of
// an interaction. ImGui keeps no widget tree, so a widget that is not submitted in a frame cannot
// take that frame's input.
class WidgetTest : public UiDriver {
protected:
    // Draws the body in a window of its own at a fixed place.
    std::function<void()> InWindow(std::function<void()> body, ImVec2 pos = ImVec2(100, 100),
                                   ImVec2 size = ImVec2(400, 300)) {
        // The body is held by copy, so the returned function may outlive the arguments. Locals
        // that the body captured by reference still belong to the test and must live as long as it
        // is drawn.
        return [body, pos, size] {
            // Position and size act on the next Begin, so both calls must come first. They carry
            // no condition and apply every frame, which keeps a rectangle probed in one frame
            // valid as a click target in the next.
            ImGui::SetNextWindowPos(pos);
            ImGui::SetNextWindowSize(size);
            ImGui::Begin("Widgets", nullptr, ImGuiWindowFlags_NoSavedSettings);
            body();
            ImGui::End();
        };
    }
};

TEST(EditorPalette, SixteenDefaults) {
    // Entry 3 is spoilt first, so a Reset that did nothing would be caught: it has to come back as
    // 0.961, 0.765, 0.745, 1.
    EditorPalette::SetColor(3, ImVec4(0, 0, 0, 0));
    EditorPalette::Reset();
    // The row count is tied to kColorCount. A seventeenth colour without a row here would be
    // expected as all zeros, and a smaller count would not compile.
    const float expected[EditorPalette::kColorCount][4] = {
        {0.996f, 0.996f, 0.996f, 1}, {0.941f, 0.941f, 0.941f, 1}, {0.306f, 0.49f, 0.933f, 1},
        {0.961f, 0.765f, 0.745f, 1}, {0.961f, 0.667f, 0.094f, 1}, {0, 0.5f, 1, 0.5f},
        {0, 0.8f, 0, 1},             {1, 1, 1, 1},                {1, 1, 1, 1},
        {1, 1, 1, 1},                {0.7f, 0.7f, 1, 1},          {0, 0, 0.933f, 1},
        {0.933f, 0, 0, 1},           {1, 1, 1, 1},                {0, 0.8f, 0, 1},
        {0, 0.5f, 1, 1},
    };
    for (int i = 0; i < EditorPalette::kColorCount; ++i) {
        const ImVec4 c = EditorPalette::GetColor(i);
        EXPECT_EQ(c.x, expected[i][0]) << i;
        EXPECT_EQ(c.y, expected[i][1]) << i;
        EXPECT_EQ(c.z, expected[i][2]) << i;
        EXPECT_EQ(c.w, expected[i][3]) << i;
    }
    float size = 0;
    uint8_t alpha = 0;
    EditorPalette::GetShadow(&size, &alpha);
    EXPECT_EQ(size, 50.0f);
    EXPECT_EQ(alpha, 128);
}

TEST_F(WidgetTest, ApplyThemeSetsTheTogglesFromTheStyle) {
    ImGui::StyleColorsLight();
    // This must follow StyleColorsLight, which would overwrite it, and precede ApplyTheme, which
    // reads it. The alpha of 0.5 shows that the knob takes only the colour: it is expected as 0.2,
    // 0.3, 0.4 with alpha 1.
    ImGui::GetStyle().Colors[ImGuiCol_Button] = ImVec4(0.2f, 0.3f, 0.4f, 0.5f);
    EditorPalette::ApplyTheme(true);
    ToggleConfig light = EditorPalette::GetToggleConfig();
    EXPECT_EQ(light.flags, 25);
    ExpectColour(light.off.palette.frame, 0.91f, 0.91f, 0.92f, 1, "light off frame");
    ExpectColour(light.on.palette.knob, 0.2f, 0.3f, 0.4f, 1, "on knob: button colour, opaque");
    ExpectColour(light.on.palette.frame, ImGui::GetStyle().Colors[ImGuiCol_HeaderHovered].x,
                 ImGui::GetStyle().Colors[ImGuiCol_HeaderHovered].y, ImGui::GetStyle().Colors[ImGuiCol_HeaderHovered].z,
                 ImGui::GetStyle().Colors[ImGuiCol_HeaderHovered].w, "on frame");
    EXPECT_EQ(light.off.palette.knob.w, 0.0f) << "left to the style's default";
    EXPECT_FLOAT_EQ(light.animationDuration, 0.1f);
    EXPECT_FLOAT_EQ(light.size.x, 38.25f);
    EXPECT_FLOAT_EQ(light.size.y, 23.25f);
    EXPECT_FLOAT_EQ(light.on.knobInset.x, 1.5f);
    ImGui::StyleColorsDark();
    EditorPalette::ApplyTheme(false);
    ToggleConfig dark = EditorPalette::GetToggleConfig();
    // The light theme's 25 is 16 + 8 + 1, so both themes share the lowest bit and the light one
    // adds two more.
    EXPECT_EQ(dark.flags, 1);
    ExpectColour(dark.off.palette.frame, 0.22f, 0.22f, 0.24f, 1, "dark off frame");
    ExpectColour(dark.on.palette.frameHover, ImGui::GetStyle().Colors[ImGuiCol_CheckMark].x,
                 ImGui::GetStyle().Colors[ImGuiCol_CheckMark].y, ImGui::GetStyle().Colors[ImGuiCol_CheckMark].z,
                 ImGui::GetStyle().Colors[ImGuiCol_CheckMark].w, "on frame hover follows the new style");
    EXPECT_FALSE(EditorPalette::IsLightTheme());
    // The palette is reached through static calls, so its theme outlasts this test. The last call
    // leaves later tests in the same process with the light theme instead of the dark one.
    EditorPalette::ApplyTheme(true);
}

TEST(Spinner, ThirtyPointsOverTime) {
    // Centre (100, 100), radius 10. The gap follows |trunc(sin(1.8 t) * 25)|:
    // at t = 2.0414 that is -12.7, so 12 (not 13).
    const struct {
        float t;
        // First, middle and last point. At t = 0 they lie at 0, 162 and 313.2 degrees, which is
        // 10.8 degrees a step: the 324-degree arc is divided by 30, not 29, so the last point
        // stops one step short of its end.
        ImVec2 p0, p15, p29;
    } cases[] = {
        {0.0f, {110.0f, 100.0f}, {90.4894f, 103.0902f}, {106.8455f, 92.7103f}},
        {0.8726646f, {109.3969f, 96.5798f}, {109.9027f, 98.6083f}, {109.9844f, 100.5582f}},
        {0.5f, {98.7496f, 109.9215f}, {91.7902f, 105.7096f}, {90.1514f, 98.2664f}},
        {1.9f, {92.6741f, 93.1933f}, {109.8128f, 98.0741f}, {97.1605f, 109.5884f}},
        {2.0414f, {109.9999f, 99.9492f}, {100.0508f, 109.9999f}, {90.0602f, 101.0958f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        ImVec2 points[30];
        // For t = 0.8726646 the sine is 1, so the arc starts 25 steps of 12 degrees in, at 300,
        // and has 24 degrees left before 324. Everything is then turned by 8t radians, here 400
        // degrees, which puts point 0 at 340 degrees: (109.3969, 96.5798).
        SpinnerPoints(c.t, ImVec2(100, 100), 10.0f, points);
        for (const auto& [index, expected] : {std::pair{0, c.p0}, std::pair{15, c.p15}, std::pair{29, c.p29}}) {
            // The tolerance is far below one gap step. Rounding to 13 instead of truncating to 12
            // would move point 0 by 12 degrees, about 2.1 units at this radius.
            EXPECT_NEAR(points[index].x, expected.x, 2e-3f) << "point " << index;
            EXPECT_NEAR(points[index].y, expected.y, 2e-3f) << "point " << index;
        }
    }
}

TEST(GradientButton, HoveredAndHeldColours) {
    const struct {
        const char* name;
        ImVec4 top, bottom;
        bool held;
        ImVec4 wantTop, wantBottom;
    } cases[] = {
        {"hovered", {0.5f, 0.2f, 0.2f, 0.8f}, {0.3f, 0.1f, 0.1f, 0.6f}, false, {0.57f, 0.26904f, 0.228f, 0.8f},
         {0.39f, 0.1612f, 0.13f, 0.6f}},
        {"held", {0.5f, 0.2f, 0.2f, 1}, {0.3f, 0.1f, 0.1f, 1}, true, {0.7f, 0.3304f, 0.28f, 1},
         {0.52f, 0.21493f, 0.17333f, 1}},
        {"value capped at 1, one colour", {0.9f, 0.95f, 0.98f, 1}, {0.9f, 0.95f, 0.98f, 1}, true,
         {0.91837f, 0.95959f, 1.0f, 1}, {0.91837f, 0.95959f, 1.0f, 1}},
    };
    for (const auto& c : cases) {
        ImVec4 top, bottom;
        // The expected colours are shifts in HSV with alpha untouched. Hue rises by 0.02; value
        // rises by 0.07 at the top and 0.09 at the bottom when hovered, or 0.2 and 0.22 when held.
        // The hovered top goes from value 0.5 to 0.57 at saturation 0.6, so its lowest channel is
        // 0.57 * 0.4 = 0.228. In the last case 0.98 + 0.2 is cut to 1.
        GradientButtonColours(c.top, c.bottom, c.held, &top, &bottom);
        ExpectColour(top, c.wantTop.x, c.wantTop.y, c.wantTop.z, c.wantTop.w, c.name);
        ExpectColour(bottom, c.wantBottom.x, c.wantBottom.y, c.wantBottom.z, c.wantBottom.w, c.name);
    }
}

TEST_F(WidgetTest, EditableSelectableSelectsEditsCommitsAndCancels) {
    static char buffer[32];
    // The buffer is static and keeps its text if the test is repeated in one process, so it is
    // filled afresh here.
    std::strcpy(buffer, "Start");
    bool selected = false;
    bool result = false;
    auto body = InWindow([&] { result = EditableSelectable("row", &selected, 0, buffer, sizeof buffer); });
    Frame(body);
    const UiProbeItem* row = Probe("##Selectable");
    ASSERT_NE(row, nullptr);
    const ImVec2 at = row->rect.GetCenter();
    // A single click selects.
    Click(at, body);
    EXPECT_TRUE(selected);
    EXPECT_EQ(Probe("row/##Input"), nullptr);

    // A quick double click (hover under 0.3 s) does not edit.
    MoveMouse(600, 600);
    Frame(body);
    MoveMouse(at);
    Frame(body);
    DoubleClick(body);
    EXPECT_EQ(Probe("row/##Input"), nullptr) << "hovered only 6 frames";

    // Hovered for more than 0.3 s, a double click starts the edit.
    Frames(20, body);
    DoubleClick(body);
    ASSERT_NE(Probe("row/##Input"), nullptr);
    // End puts the caret behind the existing text, so the typing appends to "Start" wherever the
    // caret or selection was when the edit began.
    KeyDown(SDL_SCANCODE_END);
    Frame(body);
    KeyUp(SDL_SCANCODE_END);
    TypeText("ed");
    Frame(body);
    EXPECT_FALSE(result);
    // The body overwrites result in every frame, so Enter is pressed by hand and result is read
    // before the release frame is drawn.
    KeyDown(SDL_SCANCODE_RETURN);
    Frame(body);
    EXPECT_TRUE(result) << "Enter commits";
    KeyUp(SDL_SCANCODE_RETURN);
    Frame(body);
    EXPECT_STREQ(buffer, "Started");
    EXPECT_EQ(Probe("row/##Input"), nullptr);

    // Escape leaves the buffer as it was.
    Frames(20, body);
    DoubleClick(body);
    ASSERT_NE(Probe("row/##Input"), nullptr);
    TypeText("xyz");
    Frame(body);
    PressKey(SDL_SCANCODE_ESCAPE, body);
    EXPECT_STREQ(buffer, "Started");
    EXPECT_EQ(Probe("row/##Input"), nullptr);
}

TEST_F(WidgetTest, ToggleFlipsOncePerClickAndAnimatesOverATenthOfASecond) {
    EditorPalette::ApplyTheme(true);
    const ToggleConfig config = EditorPalette::GetToggleConfig();
    bool value = false;
    int flips = 0;
    float knob = -1.0f;
    auto body = InWindow([&] {
        if (Toggle("Loop##t", &value, config)) ++flips;
        // GetItemID refers to the last item submitted, so this must stay directly after Toggle.
        knob = ToggleKnobPosition(ImGui::GetItemID());
    });
    Frame(body);
    const UiProbeItem* toggle = Probe("Loop##t");
    ASSERT_NE(toggle, nullptr);
    EXPECT_FLOAT_EQ(toggle->rect.GetWidth(), 38.25f);
    EXPECT_FLOAT_EQ(toggle->rect.GetHeight(), 23.25f);
    const ImVec2 at = toggle->rect.GetCenter();
    MoveMouse(at);
    Frame(body);
    // Press and release are stepped by hand so that exactly one frame has run since the release
    // when the knob is read.
    MouseDown();
    Frame(body);
    MouseUp();
    Frame(body); // released: flipped, knob 1/6 of the way
    EXPECT_TRUE(value);
    EXPECT_EQ(flips, 1);
    EXPECT_NEAR(knob, 1.0f / 6.0f, 1e-3f);
    Frames(2, body);
    EXPECT_NEAR(knob, 0.5f, 1e-3f);
    // One frame gives 1/6 and two more give 3/6. These four would reach 7/6, so the knob must stop
    // at 1.
    Frames(4, body);
    EXPECT_FLOAT_EQ(knob, 1.0f);
    EXPECT_EQ(flips, 1) << "true once per click";
    // Space while it has the focus flips it back.
    PressKey(SDL_SCANCODE_SPACE, body);
    EXPECT_FALSE(value);
    EXPECT_EQ(flips, 2);
    // The label after "##" is not drawn: the item is only the switch and "Loop".
    EXPECT_LT(toggle->rect.GetWidth(), 38.25f + ImGui::CalcTextSize("Loop##t").x);
}

TEST_F(WidgetTest, CloseButtonDrawsTheCrossGlyph) {
    if (!HasIconFont()) GTEST_SKIP() << "the icon font was not fetched at set-up";
    bool pressed = false;
    auto body = InWindow([&] { pressed = CloseButton("X##1", false); });
    NewFrame();
    body();
    ImDrawData* data = EndFrame();
    EXPECT_TRUE(DrawsGlyph(data, GetFont(Font::Regular), 0xF00D));
    Click(CentreOf("X##1"), body);
    Frame(body);
    EXPECT_FALSE(pressed);
    // The click is repeated by hand so that the frame that sees the release is the last one drawn.
    // In the check above, a further frame had already set pressed back to false.
    MoveMouse(CentreOf("X##1"));
    Frame(body);
    MouseDown();
    Frame(body);
    MouseUp();
    NewFrame();
    body();
    EndFrame();
    EXPECT_TRUE(pressed);
}

TEST_F(WidgetTest, ToolStripLinkMultiComboAndTreeNodeReportTheirClicks) {
    int tool = 0;
    bool toolPressed = false, linkClicked = false, treeOpen = false, multiChanged = false;
    const char* const tools[] = {"Select", "Region", "Text"};
    const char* const items[] = {"Red", "Green", "Blue"};
    uint8_t checked[3] = {0, 1, 0};
    int multiCurrent = 1;
    const ImVec4 white(1, 1, 1, 1);
    auto body = InWindow(
        [&] {
            toolPressed = ToolBox("tools", &tool, tools, 3, true, ImVec2(0, 0), 4.0f, 8.0f, 3.0f);
            linkClicked = TextLink("Open the manual", false, false, EditorPalette::GetColor(11));
            treeOpen = TreeNodeExColored("Layers", white, white, white);
            // TreePop is due only when the node reported open; calling it for a closed node would
            // unbalance ImGui's stack.
            if (treeOpen) ImGui::TreePop();
            multiChanged = ModernMultiCombo("Colours", "Some", &multiCurrent, checked, items, 3, false, white, white,
                                            white);
        },
        ImVec2(100, 100), ImVec2(500, 400));
    Frame(body);
    // Outer buttons get the end extra, inner ones the middle extra.
    const float region = Probe("tools/Region")->rect.GetWidth(), select = Probe("tools/Select")->rect.GetWidth();
    // Taking off the label widths leaves the padding alone. The inner button's is 4 less than the
    // outer one's, the difference between the 4 and 8 passed to ToolBox.
    EXPECT_NEAR(region - ImGui::CalcTextSize("Region").x, select - ImGui::CalcTextSize("Select").x - 4.0f, 0.01f);
    // The check inside the body wants the new index in the same frame that reports the press. It
    // would be silent if no press were reported, so tool is checked again afterwards.
    Click(CentreOf("tools/Text"), [&] {
        body();
        if (toolPressed) {
            EXPECT_EQ(tool, 2);
        }
    });
    EXPECT_EQ(tool, 2);
    bool sawLink = false;
    Click(CentreOf("Open the manual"), [&] {
        body();
        // linkClicked is overwritten each frame, so the reports are gathered with |= and a later
        // frame cannot erase the hit.
        sawLink |= linkClicked;
    });
    EXPECT_TRUE(sawLink);
    EXPECT_FALSE(treeOpen);
    Click(CentreOf("Layers"), body);
    EXPECT_TRUE(treeOpen);
    // The multi combo flips the clicked item's own check flag.
    Click(CentreOf("Colours"), body);
    // Gives the opened popup time to lay out its items before one is probed by name.
    Frames(2, body);
    const std::string blue = "       Blue";
    ASSERT_NE(Probe(blue), nullptr);
    bool sawChange = false;
    Click(CentreOf(blue), [&] {
        body();
        sawChange |= multiChanged;
    });
    EXPECT_TRUE(sawChange);
    EXPECT_EQ(checked[2], 1);
    EXPECT_EQ(checked[1], 1) << "the others keep theirs";
    EXPECT_EQ(multiCurrent, 2);
}

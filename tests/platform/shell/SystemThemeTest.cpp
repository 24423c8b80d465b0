/*
 * Checks how the desktop's light or dark appearance becomes the editor's ImGui style and palette.
 * A theme name is first mapped to an appearance; SetSystemAppearance then chooses it, and
 * ApplySystemTheme writes its metrics, timings and colours into the ImGui state and the palette.
 * Setting the appearance has to come before applying the theme. The last test draws real frames
 * and reads the pixels back, to show that a change reaches the screen.
 */
#include "platform/shell/SystemTheme.h"

#include <cmath>

#include "support/UITest.h"
#include "editor/ui/EditorPalette.h"

using namespace PL;

namespace {

// The appearance and the palette are shared by the whole process, so the fixture remembers the one
// and resets the other. Both are put back before the base class takes down what it set up.
class SystemThemeTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        ASSERT_TRUE(UIRenderer::Init(1.0f));
        m_saved = GetSystemAppearance();
    }
    void TearDown() override {
        SetSystemAppearance(m_saved);
        EditorPalette::Reset();
        UITest::TearDown();
    }
    // One frame with a plain window over most of the back buffer and a line
    // of text in it; returns after the GPU frame ran and was read back.
    void DrawWindowFrame() {
        // The window set up below covers x 10 to 230 and y 10 to 150. The pixel checks in the last
        // test depend on these numbers.
        UIRenderer::BeginFrame(int32_t(m_width), int32_t(m_height), 0);
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(220, 140));
        // Without decoration there is no title bar, so the text starts near the top of the window,
        // inside the rows that CountNear scans.
        ImGui::Begin("theme", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        // Larger letters have thicker strokes, which leaves more pixels in the full text colour
        // rather than blended at the edges.
        ImGui::SetWindowFontScale(2.0f);
        ImGui::Text("MMMM");
        ImGui::End();
        // The order matters: ImGui's output is finished first, then the GPU frame runs, and only
        // then can its pixels be read back.
        UIRenderer::EndFrame();
        gpu::frame();
        gl->ReadBack();
    }
    // Pixels of the text line within `tolerance` of the colour (alpha ignored).
    int CountNear(std::array<int, 4> colour, int tolerance) const {
        int n = 0;
        // The scan starts 4 pixels inside the window's corner at 10, 10, past the border. It
        // covers x 14 to 199 and y 14 to 59, which is 186 by 46 pixels.
        for (uint32_t y = 14; y < 60; ++y)
            for (uint32_t x = 14; x < 200; ++x) {
                const auto p = gl->Pixel(x, y);
                if (std::abs(p[0] - colour[0]) <= tolerance && std::abs(p[1] - colour[1]) <= tolerance &&
                    std::abs(p[2] - colour[2]) <= tolerance)
                    ++n;
            }
        return n;
    }
    // Scales channels from 0..1 to 0..255 and rounds, so 0.5 becomes 128. The colour's own alpha
    // is dropped and the result is opaque.
    static std::array<int, 4> Rgb(ImVec4 c) {
        return {int(std::lround(c.x * 255)), int(std::lround(c.y * 255)), int(std::lround(c.z * 255)), 255};
    }
    // The colour text of `c` (with its alpha) makes over the window background.
    static std::array<int, 4> Over(ImVec4 c, ImVec4 bg) {
        // Weights the text colour by its alpha and the background by the rest. For example, black
        // at alpha 0.85 over white gives 0.15 * 255 = 38.25, so 38.
        const auto mix = [&](float f, float b) { return int(std::lround((f * c.w + b * (1 - c.w)) * 255)); };
        return {mix(c.x, bg.x), mix(c.y, bg.y), mix(c.z, bg.z), 255};
    }

    // If the renderer fails to start, SetUp ends before reading the appearance; TearDown still
    // runs and then sets this value.
    Appearance m_saved = Appearance::Light;
};

// Dark needs a theme name that ends in ":dark". The bare word "dark" and the longer ":darker" both
// count as light, as do an unset and an empty value.
TEST(SystemAppearance, GtkThemeSelectsDarkOnlyForADarkVariant) {
    const struct {
        const char* value;
        Appearance expected;
    } kCases[] = {
        {"Adwaita:dark", Appearance::Dark}, {"HighContrast:dark", Appearance::Dark},
        {"Adwaita", Appearance::Light},     {nullptr, Appearance::Light},
        {"", Appearance::Light},            {"dark", Appearance::Light},
        {"Adwaita:darker", Appearance::Light},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(AppearanceFromGtkTheme(c.value), c.expected) << (c.value ? c.value : "(unset)");
}

TEST_F(SystemThemeTest, MetricsAndInputTimingsFollowTheDesktop) {
    ImGui::GetStyle().WindowRounding = 99.0f; // reset first, whatever was set before
    // The theme must start from the library's defaults: this 0.5 has to be back at 1 in the alpha
    // row below.
    ImGui::GetStyle().Alpha = 0.5f;
    ApplySystemTheme();
    const ImGuiStyle& s = ImGui::GetStyle();
    const struct {
        const char* name;
        float got, expected;
    } kMetrics[] = {
        {"window rounding", s.WindowRounding, 4},     {"title align x", s.WindowTitleAlign.x, 0.5f},
        {"title align y", s.WindowTitleAlign.y, 0.5f}, {"popup rounding", s.PopupRounding, 4},
        {"popup border", s.PopupBorderSize, 1},        {"frame padding x", s.FramePadding.x, 8},
        {"frame padding y", s.FramePadding.y, 4},      {"frame rounding", s.FrameRounding, 4},
        {"frame border", s.FrameBorderSize, 1},        {"inner spacing x", s.ItemInnerSpacing.x, 2},
        {"inner spacing y", s.ItemInnerSpacing.y, 4},  {"indent", s.IndentSpacing, 6},
        {"column minimum", s.ColumnsMinSpacing, 50},   {"scrollbar", s.ScrollbarSize, 12},
        {"scrollbar rounding", s.ScrollbarRounding, 16}, {"grab", s.GrabMinSize, 14},
        {"grab rounding", s.GrabRounding, 16},         {"alpha (library default)", s.Alpha, 1},
        {"double-click distance", ImGui::GetIO().MouseDoubleClickMaxDist, 20},
        {"double-click time", ImGui::GetIO().MouseDoubleClickTime, kDoubleClickInterval},
        {"key-repeat delay", ImGui::GetIO().KeyRepeatDelay, kKeyRepeatDelay},
        {"key-repeat rate", ImGui::GetIO().KeyRepeatRate, kKeyRepeatInterval},
    };
    for (const auto& m : kMetrics) EXPECT_FLOAT_EQ(m.got, m.expected) << m.name;
    EXPECT_EQ(s.WindowMenuButtonPosition, ImGuiDir_None);
}

TEST_F(SystemThemeTest, ColoursAndPaletteComeFromTheAppearancesNamedColours) {
    for (Appearance a : {Appearance::Light, Appearance::Dark}) {
        SCOPED_TRACE(a == Appearance::Dark ? "dark" : "light");
        // Puts a colour no theme would use into slot 3 before each round, so the palette check
        // below passes only if applying the theme resets that slot.
        EditorPalette::SetColor(3, ImVec4(9, 9, 9, 9));
        SetSystemAppearance(a);
        ApplySystemTheme();
        const ImVec4* c = ImGui::GetStyle().Colors;
        // Exact comparison works here because the colours are expected to be copied, not computed.
        const auto same = [](ImVec4 x, ImVec4 y) { return x.x == y.x && x.y == y.y && x.z == y.z && x.w == y.w; };
        const struct {
            ImGuiCol col;
            ImVec4 expected;
        } kColours[] = {
            {ImGuiCol_Text, GetSystemColor(a, SystemColor::ControlText)},
            {ImGuiCol_Border, GetSystemColor(a, SystemColor::DisabledControlText)},
            {ImGuiCol_WindowBg, GetSystemColor(a, SystemColor::WindowBackground)},
            {ImGuiCol_TabActive, GetSystemColor(a, SystemColor::WindowBackground)},
            {ImGuiCol_FrameBg, GetSystemColor(a, SystemColor::ControlBackground)},
            {ImGuiCol_Header, GetSystemColor(a, SystemColor::ControlBackground)},
            {ImGuiCol_ButtonActive, GetSystemColor(a, SystemColor::SelectedControl)},
            {ImGuiCol_TitleBgActive, GetSystemColor(a, SystemColor::UnemphasizedSelectedTextBackground)},
            {ImGuiCol_ResizeGripActive, GetSystemColor(a, SystemColor::UnderPageBackground)},
            {ImGuiCol_CheckMark, GetSystemColor(a, SystemColor::ControlAccent)},
            {ImGuiCol_NavHighlight, GetSystemColor(a, SystemColor::ControlAccent)},
            {ImGuiCol_Button, GetSystemColor(a, SystemColor::Control)},
            {ImGuiCol_SeparatorActive, GetSystemColor(a, SystemColor::Separator)},
            {ImGuiCol_ResizeGrip, GetSystemColor(a, SystemColor::WindowBackground)},
            {ImGuiCol_TableBorderStrong, GetSystemColor(a, SystemColor::SelectedContentBackground)},
            {ImGuiCol_TableRowBgAlt, GetSystemColor(a, SystemColor::AlternatingContentBackground1)},
            {ImGuiCol_DragDropTarget, GetSystemColor(a, SystemColor::KeyboardFocusIndicator)},
            {ImGuiCol_BorderShadow, ImVec4(1, 1, 1, 0)},
            {ImGuiCol_PlotHistogram, ImVec4(0.9f, 0.7f, 0.0f, 1.0f)},
            {ImGuiCol_ModalWindowDimBg, ImVec4(0.2f, 0.2f, 0.2f, 0.35f)},
        };
        for (const auto& k : kColours) EXPECT_TRUE(same(c[k.col], k.expected)) << ImGui::GetStyleColorName(k.col);

        // Some slots follow the ImGui colours just applied and others the system colours, so this
        // table is built after ApplySystemTheme has run.
        const struct {
            int index;
            ImVec4 expected;
        } kPalette[] = {
            {0, c[ImGuiCol_TableRowBg]},
            {1, c[ImGuiCol_TableRowBgAlt]},
            {2, c[ImGuiCol_TextDisabled]},
            {3, ImVec4(0.961f, 0.765f, 0.745f, 1.0f)}, // reset to its default
            {7, GetSystemColor(a, SystemColor::ControlText)},
            {8, GetSystemColor(a, SystemColor::SelectedMenuItemText)},
            {9, GetSystemColor(a, SystemColor::ControlText)},
            {11, GetSystemColor(a, SystemColor::Link)},
        };
        for (const auto& p : kPalette) EXPECT_TRUE(same(EditorPalette::GetColor(p.index), p.expected)) << p.index;
        EXPECT_EQ(EditorPalette::IsLightTheme(), a == Appearance::Light);
    }
    // The expected values above come from GetSystemColor itself, so they would still match if both
    // appearances returned the same colours. This check rules that out for the window background.
    EXPECT_FALSE(GetSystemColor(Appearance::Light, SystemColor::WindowBackground).x ==
                 GetSystemColor(Appearance::Dark, SystemColor::WindowBackground).x);
}

TEST_F(SystemThemeTest, ADarkChangeShowsOnTheNextFrame) {
    SetSystemAppearance(Appearance::Light);
    ApplySystemTheme();
    DrawWindowFrame();
    const ImVec4 lightBg = GetSystemColor(Appearance::Light, SystemColor::WindowBackground);
    const ImVec4 darkBg = GetSystemColor(Appearance::Dark, SystemColor::WindowBackground);
    // The point 120, 140 lies inside the window and well below the line of text, so it shows plain
    // background.
    ExpectPixel(120, 140, Rgb(lightBg), "light window background");
    const auto lightText = Over(GetSystemColor(Appearance::Light, SystemColor::ControlText), lightBg);
    // The text colour is blended over the background before comparing, as it may be translucent.
    // More than 30 pixels must be within 12 of it in red, green and blue.
    EXPECT_GT(CountNear(lightText, 12), 30) << "dark text on the light window";

    SetSystemAppearance(Appearance::Dark);
    // Choosing the appearance and applying it are separate steps; the style is written here,
    // before the next frame is drawn.
    ApplySystemTheme();
    DrawWindowFrame();
    ExpectPixel(120, 140, Rgb(darkBg), "dark window background");
    const auto darkText = Over(GetSystemColor(Appearance::Dark, SystemColor::ControlText), darkBg);
    EXPECT_GT(CountNear(darkText, 12), 30) << "light text on the dark window";
    EXPECT_EQ(CountNear(Rgb(lightBg), 12), 0) << "nothing of the light window is left";
}

} // namespace

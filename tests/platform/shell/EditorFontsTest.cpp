/*
 * Checks which fonts the shell's editor font loading leaves behind for each kind. Each test starts
 * the UI renderer first, then loads fonts from the system, from a missing system folder, or with
 * the built-in folder missing too. The two loads expected to succeed share one set of checks on
 * size, weight, default font and icons; the last expects the earlier fonts to stay usable.
 */
#include "platform/shell/EditorFonts.h"

#include "support/UITest.h"
#include "engine/media/IconFont.h"

using namespace PL;

namespace {

class EditorFontsTest : public UITest {};

// Width of the glyph itself, without ImGui's fallback; a missing one counts as 0, so a bold face
// lacking 'm' fails the comparison.
float Advance(int32_t kind, ImWchar c) {
    const ImFontGlyph* g = GetFont(kind)->FindGlyphNoFallback(c);
    return g ? g->AdvanceX : 0.0f;
}

void ExpectEditorFonts(float scale) {
    const struct {
        int32_t kind;
        float size;
    } kSizes[] = {{0, 15.0f}, {1, 20.0f}, {2, 13.0f}, {3, 13.0f}, {4, 19.5f}, {5, 20.0f}};
    // Sizes are unscaled: at scale 2, kind 4 must measure 19.5 * 2 = 39.
    for (const auto& c : kSizes) {
        // A fatal failure leaves only this helper; the calling test runs on.
        ASSERT_NE(GetFont(c.kind), nullptr);
        EXPECT_FLOAT_EQ(GetFont(c.kind)->FontSize, c.size * scale) << "kind " << c.kind;
    }
    EXPECT_NE(GetFont(Font::SmallBold), GetFont(Font::Small));
    EXPECT_GT(Advance(Font::SmallBold, 'm'), Advance(Font::Small, 'm')) << "kind 3 is the bold face";
    EXPECT_EQ(ImGui::GetIO().FontDefault, GetFont(Font::Regular));
    size_t count = 0;
    const IconGlyph* icons = IconGlyphs(&count);
    // Every kind must carry every icon; a lookup with fallback would hide a missing one behind a
    // substitute glyph.
    for (int32_t kind = 0; kind < Font::Count; ++kind)
        for (size_t i = 0; i < count; ++i)
            EXPECT_NE(GetFont(kind)->FindGlyphNoFallback(ImWchar(icons[i].codepoint)), nullptr)
                << "kind " << kind << " U+" << std::hex << icons[i].codepoint;
}

TEST_F(EditorFontsTest, TheSystemFacesAtTheSystemSizesTimesTheScale) {
    if (!HasIconFont()) GTEST_SKIP() << "no icon font in the build: scripts/setup could not fetch it";
    ASSERT_TRUE(UIRenderer::Init(2.0f));
    LoadEditorFonts(2.0f);
    ExpectEditorFonts(2.0f);
}

TEST_F(EditorFontsTest, WithoutTheSystemFilesTheBuiltInCopiesServeAtTheSameSizes) {
    if (!HasIconFont()) GTEST_SKIP() << "no icon font in the build: scripts/setup could not fetch it";
    ASSERT_TRUE(UIRenderer::Init(1.0f));
    LoadEditorFontsFrom("/nonexistent/fonts", 1.0f);
    ExpectEditorFonts(1.0f);
    // Falling back must be silent, so any logged line fails the test.
    for (const auto& line : Log()) ADD_FAILURE() << "unexpected log: " << line;
}

TEST_F(EditorFontsTest, FacesFoundNowhereLeaveTheKindsAsTheyWere) {
    ASSERT_TRUE(UIRenderer::Init(1.0f));
    UIRenderer::SetFontFolder("/nonexistent/built-in/");
    LoadEditorFontsFrom("/nonexistent/fonts", 1.0f);
    EXPECT_FLOAT_EQ(GetFont(Font::Regular)->FontSize, 20.0f);
    // 26 is in no row of the editor size table, so this size shows the failed load replaced
    // nothing here.
    EXPECT_FLOAT_EQ(GetFont(Font::Large)->FontSize, 26.0f);
    EXPECT_FALSE(Log().empty());
    UIRenderer::BeginFrame(240, 160, 0);
    ImGui::Text("still draws");
    UIRenderer::EndFrame();
}

} // namespace

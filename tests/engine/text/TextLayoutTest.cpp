// Line wrapping, pages and the typewriter, in DejaVu Sans Mono whose glyphs
// share one advance.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TextTestSupport.h"
#include "engine/text/TextComponent.h"
#include "engine/variables/VariableDatabase.h"

using namespace PL;
using namespace PLTest;

namespace {

constexpr int32_t kSize = 20;

class TextLayoutTest : public TextPlayTest {
protected:
    // A box wide enough for the given number of glyphs (and a half).
    Handle<TextComponent> MonoBox(float glyphs, float height, const std::string& text) {
        // The spare half glyph keeps rounding down from costing a whole one. With an advance of
        // 12, five glyphs give a width of 66, which holds 60 but not 72.
        return Box(mono, kSize, std::floor((glyphs + 0.5f) * MonoAdvance(kSize)), height, text);
    }
    static std::vector<size_t> LinesPerPage(const TextComponent& box) {
        std::vector<size_t> out;
        for (const auto& lines : box.pageLines) out.push_back(lines.size());
        return out;
    }
    float Cap() const { return mono->GetCapHeight(kSize); }
    float LineHeight() const { return mono->GetLineHeight(kSize); }
};

} // namespace

// The expected streams write line breaks as <LF>, page breaks as <FF> and style changes as numbers
// in brackets. A space at which a line wraps is replaced by the break. In "ab cdefghij" the long
// word first moves to a line of its own and is cut there after five glyphs, although "cd" would
// have fitted behind "ab".
TEST_F(TextLayoutTest, LinesBreakAtSpacesOrInsideWordsThatDoNotFit) {
    struct Case {
        float glyphs;
        std::string text;
        std::string stream;
    };
    const Case cases[] = {
        {9, "Hello world", "Hello<LF>world"},
        {5, "abcdefghijklmnop", "abcde<LF>fghij<LF>klmno<LF>p"},
        {5, "ab cdefghij", "ab<LF>cdefg<LF>hij"},
        // The space that overflows is the break itself.
        {5, "abcde fg", "abcde<LF>fg"},
        {20, "one\ntwo", "one<LF>two"},
        // A glyph wider than the box keeps its line; the next glyph breaks it.
        {2, "<size=3>W</size>ab", "[1]W[2]<LF>ab"},
        // Page and clear codes start a new line too.
        {5, "abc<p>defgh", "abc<FF>defgh"},
    };
    for (const Case& k : cases) {
        Handle<TextComponent> box = MonoBox(k.glyphs, 1000, k.text);
        EXPECT_EQ(StreamText(box->codes), k.stream) << k.text;
    }
}

TEST_F(TextLayoutTest, LinesMeasureTheirGlyphs) {
    Handle<TextComponent> box = MonoBox(9, 1000, "Hello world");
    ASSERT_EQ(box->pageLines.size(), 1u);
    ASSERT_EQ(box->pageLines[0].size(), 2u);
    const float advance = MonoAdvance(kSize);
    // Both words have five glyphs; the space lost to the break adds no width.
    EXPECT_NEAR(box->pageLines[0][0].width, 5 * advance, 1e-3);
    EXPECT_NEAR(box->pageLines[0][1].width, 5 * advance, 1e-3);
    // The first line counts with its cap height and the second lies one line height further down,
    // so the page height is their sum, cut to a whole number.
    EXPECT_FLOAT_EQ(box->pageLines[0][0].height, Cap());
    EXPECT_FLOAT_EQ(box->pageLineOffsets[0][1], LineHeight());
    EXPECT_EQ(box->pageHeights[0], static_cast<int32_t>(Cap() + LineHeight()));
}

TEST_F(TextLayoutTest, PagesHoldTheLinesThatFit) {
    // One line taller than the box: one page.
    Handle<TextComponent> tall = MonoBox(20, 5, "abc");
    EXPECT_EQ(LinesPerPage(*tall), std::vector<size_t>{1});

    // Room for two lines: pages of 2, 2 and 1, each but the last ending in its line break.
    Handle<TextComponent> five = MonoBox(20, std::floor(Cap() + 1.5f * LineHeight()), "a\nb\nc\nd\ne");
    EXPECT_EQ(LinesPerPage(*five), (std::vector<size_t>{2, 2, 1}));
    EXPECT_EQ(five->pageStarts, (std::vector<int32_t>{0, 4, 8}));
    EXPECT_EQ(five->codes[3], 0x0A);
    EXPECT_EQ(five->codes[7], 0x0A);

    Handle<TextComponent> breaks = MonoBox(20, 1000, "a<p>b<c>c");
    EXPECT_EQ(breaks->pageStarts, (std::vector<int32_t>{0, 2, 4}));
    // Page 1 is "b" with the clear code behind it at index 3, which is not reported until the page
    // has been revealed.
    breaks->SetPage(1);
    EXPECT_FALSE(breaks->IsAtClearCode());
    breaks->RevealPage();
    EXPECT_TRUE(breaks->IsAtClearCode());

    // Padding that leaves no area: codes and styles, no pages.
    Handle<TextComponent> padded = Box(mono, kSize, 100, 100);
    // Taken from both sides, 60 leaves less than nothing of 100. It is set before SetText, which
    // does the layout.
    padded->padding = 60;
    padded->SetText("<b>ab cd");
    EXPECT_EQ(StreamText(padded->codes), "[1]ab cd");
    EXPECT_EQ(padded->styles.size(), 1u);
    EXPECT_TRUE(padded->pageStarts.empty());

    // Nothing to lay out: no codes, no pages.
    for (Handle<TextComponent> empty : {Box(mono, 0, 100, 100, "abc"), Box(mono, kSize, 0, 0, "abc")}) {
        EXPECT_TRUE(empty->codes.empty());
        EXPECT_TRUE(empty->pageStarts.empty());
    }
}

// The box is one line high, so each line gets a page. A start style is the negated style number:
// -1 is the voice style, not a mark for none, and -2 is the bold one that began in the middle of
// page 1.
TEST_F(TextLayoutTest, APageStartedByOverflowInheritsTheStyleInForce) {
    Handle<TextComponent> box = MonoBox(20, 5, "<p 'vo=Hello'>a\nb<b>c\nd");
    EXPECT_EQ(box->pageStartStyles, (std::vector<int32_t>{-1, -1, -2}));
    box->SetPage(1);
    ASSERT_TRUE(box->GetPageStartStyle().voiceOver.IsValid());
    EXPECT_STREQ(box->GetPageStartStyle().voiceOver->GetName(), "Hello");
    box->SetPage(2);
    EXPECT_EQ(box->GetPageStartStyle().bold, 1);
    // Page 1 inherits the voice style without adding its sound a second time.
    EXPECT_EQ(box->voiceOverSounds.size(), 1u);
}

TEST_F(TextLayoutTest, AFontThatIsNotLoadedLeavesTheLayout) {
    Handle<TextComponent> box = MonoBox(20, 100, "abc");
    // An asset with a name but no loaded font; neither call below may throw away the layout made
    // with the earlier font.
    Handle<FontAsset> empty = db->FindOrAdd<FontAsset>("missing.ttf");
    box->SetFont(empty);
    box->SetText("something else");
    EXPECT_EQ(StreamText(box->codes), "abc");
}

TEST_F(TextLayoutTest, VariablesLayOutAgainOnlyWhenTheirValueMoves) {
    VariableDatabase& vars = *scene->variables;
    vars.SetValue("gold", 7.0);
    Handle<TextComponent> box = MonoBox(20, 100, "<var=gold>");
    Handle<GameObject> owner = objects.back();
    box->RefreshVariables(owner);
    EXPECT_EQ(StreamText(box->codes), "7");
    ASSERT_EQ(box->cachedValues.size(), 1u);
    struct Case {
        double value;
        bool rebuilds;
    };
    // Values are compared with the one last laid out, not the one last seen: 7.000009 is too close
    // to 7 to count and leaves 7 cached, so 7.00001 is still measured from 7 and rebuilds.
    // Repeating it then changes nothing.
    const Case cases[] = {{7.000009, false}, {7.00001, true}, {7.00001, false}, {1000.0, true}};
    for (const Case& k : cases) {
        vars.SetValue("gold", k.value);
        // Marks the last change as handled, so that IsTextChanged answers for the refresh below
        // alone.
        box->processedFrame = box->textChangedFrame;
        box->RefreshVariables(owner);
        EXPECT_EQ(box->IsTextChanged(), k.rebuilds) << k.value;
    }
    EXPECT_EQ(StreamText(box->codes), "1000");
    // The owner serves as context during the refresh and is not held afterwards.
    EXPECT_FALSE(box->variableContext.IsValid());
}

TEST_F(TextLayoutTest, RevealTakesOneGlyphAfterItsDelay) {
    Handle<TextComponent> ab = MonoBox(20, 100, "");
    ab->keystrokeDelay = ValueField::Constant(0.125);
    ab->SetText("ab");
    std::vector<int32_t> shown;
    for (int frame = 1; frame <= 4; ++frame) {
        Frame();
        shown.push_back(ab->revealedGlyphs);
    }
    // A frame lasts 0.0625 s. The first shows "a" and starts the timer at 0.125; the next two
    // bring it down to exactly 0, which is not yet below 0, so "b" waits for the fourth.
    EXPECT_EQ(shown, (std::vector<int32_t>{1, 1, 1, 2}));

    Handle<TextComponent> spaced = MonoBox(20, 100, "a b");
    Frame();
    // The position also moves past the space and stops at "b", but a space is not counted as a
    // glyph.
    EXPECT_EQ(spaced->revealPosition, 2);
    EXPECT_EQ(spaced->revealedGlyphs, 1);
}

TEST_F(TextLayoutTest, AWaitHoldsTheNextGlyph) {
    Handle<TextComponent> box = MonoBox(20, 100, "");
    box->keystrokeDelay = ValueField::Constant(0.125);
    box->SetText("<wait=1>Hi");
    Frame();
    // The wait does not delay "H", the glyph right behind it. Its second is added to the keystroke
    // delay that follows, 1 + 0.125, and so holds back "i".
    EXPECT_EQ(box->revealedGlyphs, 1);
    EXPECT_FLOAT_EQ(box->revealTimerStart, 1.125f);
    // 1.125 s is 18 frames; the timer must drop below 0.
    Frames(18);
    EXPECT_EQ(box->revealedGlyphs, 1);
    Frame();
    EXPECT_EQ(box->revealedGlyphs, 2);
}

TEST_F(TextLayoutTest, SetPageKeepsTheRevealPosition) {
    Handle<TextComponent> box = MonoBox(20, 1000, "ab<p>cd");
    box->RevealPage();
    EXPECT_TRUE(box->IsPageRevealed());
    // The codes are a, b, the page break, c and d. Revealing page 0 also passes the break at 2, so
    // the position is already the start of page 1.
    EXPECT_EQ(box->revealPosition, 3);
    box->SetPage(1);
    EXPECT_EQ(box->revealedGlyphs, 0);
    EXPECT_FALSE(box->IsPageRevealed());
    EXPECT_TRUE(box->RevealNextCharacter());
    EXPECT_EQ(box->revealPosition, 4);
    EXPECT_EQ(box->revealedGlyphs, 1);
    // The position stays at 4, beyond the end of page 0, so that page counts as revealed and has
    // nothing left to show.
    box->SetPage(0);
    EXPECT_TRUE(box->IsPageRevealed());
    EXPECT_FALSE(box->RevealNextCharacter());
    // A page past the last ends at the end of the text.
    box->SetPage(7);
    EXPECT_EQ(box->GetPageEnd(), static_cast<int32_t>(box->codes.size()));
    EXPECT_EQ(box->GetPageStart(7), static_cast<int32_t>(box->codes.size()));
    EXPECT_FLOAT_EQ(box->GetPageHeight(7), 0.0f);
}

// Bold glyphs are part of the total as well as having their own count: four in all, two of them
// bold. Style codes count in neither.
TEST_F(TextLayoutTest, BoldGlyphsAreCountedApart) {
    Handle<TextComponent> box = MonoBox(20, 100, "a<b>bc</b>d");
    box->RevealPage();
    EXPECT_EQ(box->revealedGlyphs, 4);
    EXPECT_EQ(box->revealedBoldGlyphs, 2);
    EXPECT_TRUE(box->IsFullyRevealed());
}

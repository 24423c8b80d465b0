// The text work behind translation and voice-over results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/core/TranslationText.h"
#include "engine/media/SoundAsset.h"
#include "engine/text/TextTags.h"
#include "engine/text/TextTestSupport.h"

using namespace PL;

namespace {

using Strings = std::vector<std::string>;

// Parts are added to the end of the output, which is why it starts with "kept". "a,,b," gives four
// parts when empty ones are kept, the last from behind the final comma, and two when they are not.
TEST(SplitStringTest, KeepsEmptyPartsOnlyWhenAsked) {
    struct {
        const char* text;
        bool keep;
        Strings parts;
    } cases[] = {
        {"a,,b,", false, {"a", "b"}},
        {"a,,b,", true, {"a", "", "b", ""}},
        {"", false, {}},
        {"", true, {""}},
        {",", true, {"", ""}},
        {"abc", false, {"abc"}},
    };
    for (const auto& c : cases) {
        Strings out{"kept"};
        SplitString(out, c.text, ',', c.keep);
        Strings expected{"kept"};
        expected.insert(expected.end(), c.parts.begin(), c.parts.end());
        EXPECT_EQ(out, expected) << c.text << " keep " << c.keep;
    }
}

// Reads a tagged text back through the real tag parser, so a result has to mean the right thing to
// the reader and not just look right as a string.
class SetPageAttributeTest : public PLTest::TextPlayTest {
protected:
    // The sound each page's voice-over names, as the tag reader sees it; ""
    // for a page without one.
    Strings VoicesByPage(const std::string& text) {
        std::vector<int32_t> codes = PLTest::Decoded(text);
        std::vector<TextStyle> styles;
        std::vector<ValueField> fields;
        ParseTextTags(codes, styles, fields, Handle<GameObject>(), TextStyle(), pool);
        // A page tag's style code comes just before its page break.
        Strings voices{""};
        // A voice waits here until the next code tells whose it is. A page break means it belongs
        // to the page that starts there; ordinary text means it belongs to the page already open,
        // as with a tag at the very start. For "Hi", a tag naming v1 and "There", the break after
        // the style code yields {"", v1}.
        std::string pending;
        for (int32_t code : codes) {
            if (code == kTextPageBreak) {
                voices.push_back(pending);
                pending.clear();
            } else if (code < 0) {
                // Negative codes name styles counting from -1, so -1 is styles[0] and -3 is
                // styles[2].
                const TextStyle& style = styles[static_cast<size_t>(-code - 1)];
                if (style.voiceOver.IsValid()) pending = style.voiceOver->GetName();
            } else if (!pending.empty()) {
                voices.back() = pending;
                pending.clear();
            }
        }
        // A tag with neither text nor a page break behind it still counts for the last page.
        if (!pending.empty()) voices.back() = pending;
        return voices;
    }
};

TEST_F(SetPageAttributeTest, TagsTheRightPageInTheFormTheReaderTakes) {
    const std::string v0 = "VO_Default_Hello_0.mp3";
    const std::string v1 = "VO_Default_Hello_1.mp3";
    struct Case {
        const char* what;
        std::string text;
        int32_t page;
        std::string result;
        Strings voices; // empty: not checked (the text is unchanged)
    };
    // Pages count from 0, and each further p tag starts the next one. An attribute is replaced in
    // the new form, "vo=x", as well as in the old, vo="x", and comes out in the new. The bravo
    // rows guard against a plain search for "vo=", which would also match the end of that name. A
    // page that cannot be found leaves the text as it was.
    const std::vector<Case> cases = {
        {"untagged first page", "Hi", 0, "<p \"vo=" + v0 + "\">Hi", {v0}},
        {"second page", "Hi<p>There", 1, "Hi<p \"vo=" + v1 + "\">There", {"", v1}},
        {"applied twice", "Hi<p \"vo=old.mp3\">There", 1, "Hi<p \"vo=" + v1 + "\">There", {"", v1}},
        {"other attribute kept", "<p \"speed=2\">Hi", 0, "<p \"speed=2\" \"vo=" + v0 + "\">Hi", {v0}},
        {"old form rewritten", "<p vo=\"old.mp3\">Hi", 0, "<p \"vo=" + v0 + "\">Hi", {v0}},
        {"single quotes", "<p 'vo=old.mp3'>Hi", 0, "<p \"vo=" + v0 + "\">Hi", {v0}},
        {"bravo= untouched", "<p \"bravo=x\">Hi", 0, "<p \"bravo=x\" \"vo=" + v0 + "\">Hi", {v0}},
        {"bravo= old form untouched", "<p bravo=\"x\">Hi", 0, "<p bravo=\"x\" \"vo=" + v0 + "\">Hi", {}},
        {"empty page keeps its number", "A<p><p>B", 2, "A<p><p \"vo=VO_x.mp3\">B", {"", "", "VO_x.mp3"}},
        {"other tags are no pages", "A<pre>B<p>C", 1, "A<pre>B<p \"vo=" + v1 + "\">C", {}},
        {"'<' without '>'", "Hi<b", 1, "Hi<b", {}},
        {"past the last page", "Hi<p>There", 5, "Hi<p>There", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Unlike SplitString, this call replaces what the output held, even when the text comes
        // back unchanged.
        std::string out = "stale";
        // The comparison goes through std::string because two const char* would be compared by
        // address.
        const std::string value = c.what == std::string("empty page keeps its number") ? "VO_x.mp3"
                                  : c.page == 0                                       ? v0
                                                                                      : v1;
        SetPageAttribute(out, c.text, c.page, "vo", value);
        EXPECT_EQ(out, c.result);
        if (!c.voices.empty()) {
            EXPECT_EQ(VoicesByPage(out), c.voices);
        }
    }
}

// Key, text and comment are separated by tabs, and a line counts with two or three fields.
// "Intro/Hello" is read as the key "Hello", so "Intro/" has no key left and is dropped. Escapes
// are resolved in the fields, and a key that then holds a line break is refused.
TEST(TranslationLinesTest, OnlyUsableLinesAreRead) {
    struct Case {
        const char* what;
        std::string block;
        const char* filter;
        std::vector<TranslationLine> lines;
    };
    const std::vector<Case> cases = {
        {"folder path", "Intro/Hello\tHallo\t\n", nullptr, {{"Hello", "Hallo", "", true}}},
        {"filter skips others", "Intro/Hello\tHallo\t\nBye\tTschuess\t\n", "Bye", {{"Bye", "Tschuess", "", true}}},
        {"two fields", "Hello\tHallo\n", nullptr, {{"Hello", "Hallo", "", false}}},
        {"escaped comment", "Hello\tHallo\ta\\nb\n", nullptr, {{"Hello", "Hallo", "a\nb", true}}},
        {"escaped text", "Hello\tzwei\\tSpalten\t\n", nullptr, {{"Hello", "zwei\tSpalten", "", true}}},
        {"one and four fields", "Hello\nA\tB\tC\tD\n", nullptr, {}},
        {"header line", "key\tvalue\tcomment\nHello\tHallo\t\n", nullptr, {{"Hello", "Hallo", "", true}}},
        {"empty key", "Intro/\tx\t\n\tonly a comment\t\n", nullptr, {}},
        {"control character", "a\\nb\tx\t\nok\ty\t\n", nullptr, {{"ok", "y", "", true}}},
        {"empty lines dropped", "\n\nHello\tHallo\t\n\n", nullptr, {{"Hello", "Hallo", "", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lines = ReadTranslationLines(c.block, c.filter);
        // Stops here on a wrong count, as the loop below indexes both lists by the same number.
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].key, c.lines[i].key);
            EXPECT_EQ(lines[i].text, c.lines[i].text);
            EXPECT_EQ(lines[i].comment, c.lines[i].comment);
            // Tells a missing comment from an empty one: "Hello\tHallo" has none, while a further
            // tab at the end makes it present but empty.
            EXPECT_EQ(lines[i].hasComment, c.lines[i].hasComment);
        }
    }
}

} // namespace

// Inline tags turned into the code stream and the style list.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TextTestSupport.h"
#include "engine/media/SoundAsset.h"
#include "engine/text/TextTags.h"
#include "engine/variables/VariableDatabase.h"

using namespace PL;
using namespace PLTest;

namespace {

// The fixture keeps the output of the last parse in codes, styles and fields, so a test has to
// check one parse before it runs the next. Parse clears only the fields itself. The table test
// expects exact style counts from one shared list, so ParseTextTags has to start that list anew on
// each call.
class TextTagsTest : public TextPlayTest {
protected:
    void SetUp() override {
        TextPlayTest::SetUp();
        // A failed ASSERT in the base class only leaves the function it stands in, so this SetUp
        // would go on and use a half-built scene without the check.
        if (HasFatalFailure()) return;
        scene->variables->SetValue("gold", 7.0);
        // Unlike red, green and white, so a closing tag that falls back to the default cannot be
        // mistaken for one that gives a named colour.
        defaultStyle.color = {0.2f, 0.4f, 0.6f, 1.0f};
        defaultStyle.delay = 0.1f;
    }
    // Returns the readable stream for comparison and leaves the rest in the members. The null
    // object handle means that variables come from the scene, where gold is 7.
    std::string Parse(const std::string& text) {
        codes = Decoded(text);
        fields.clear();
        ParseTextTags(codes, styles, fields, Handle<GameObject>(), defaultStyle, pool);
        return StreamText(codes);
    }

    TextStyle defaultStyle;
    // Signed, because a style is written into the stream as a negative code: -1 shows as [1] and
    // stands for styles[0].
    std::vector<int32_t> codes;
    std::vector<TextStyle> styles;
    std::vector<ValueField> fields;
};

// Compares with a tolerance because hex channels are divided by 255: 0x80 gives 128 / 255 =
// 0.50196.
void ExpectColor(const Color& got, const Color& want, const std::string& what) {
    EXPECT_NEAR(got.r, want.r, 1e-4) << what;
    EXPECT_NEAR(got.g, want.g, 1e-4) << what;
    EXPECT_NEAR(got.b, want.b, 1e-4) << what;
    EXPECT_NEAR(got.a, want.a, 1e-4) << what;
}

const Color kRed{1, 0, 0, 1};
const Color kGreen{0, 1, 0, 1};
const Color kWhite{1, 1, 1, 1};
const Color kDefault{0.2f, 0.4f, 0.6f, 1.0f};

} // namespace

TEST_F(TextTagsTest, TextsGiveTheirStreamAndStyles) {
    using Styles = std::vector<TextStyle>;
    // One input with its expected stream and a check of the styles. The check may be null, in
    // which case only the stream is compared.
    struct Case {
        std::string text;
        std::string stream;
        std::function<void(const Styles&, const std::string&)> check;
    };
    // The wanted list is captured by value since the returned check outlives this call. The size
    // is asserted first, which keeps s[i] in range; a failure leaves only this check, and the loop
    // over the cases goes on.
    auto colors = [](std::vector<Color> want) {
        return [want](const Styles& s, const std::string& what) {
            ASSERT_EQ(s.size(), want.size()) << what;
            for (size_t i = 0; i < want.size(); ++i) ExpectColor(s[i].color, want[i], what);
        };
    };
    auto wait = [](float want) {
        return [want](const Styles& s, const std::string& what) {
            ASSERT_EQ(s.size(), 1u) << what;
            EXPECT_FLOAT_EQ(s[0].wait, want) << what;
        };
    };
    auto bold = [](const Styles& s, const std::string& what) {
        ASSERT_EQ(s.size(), 1u) << what;
        EXPECT_EQ(s[0].bold, 1) << what;
        EXPECT_EQ(s[0].italic, 0) << what;
    };
    // The tag names a sound without loading it, so the handle is valid while IsLoaded is false.
    // Looking the name up again must give the same id, not a second asset.
    auto voiceOver = [this](const Styles& s, const std::string& what) {
        ASSERT_EQ(s.size(), 1u) << what;
        ASSERT_TRUE(s[0].voiceOver.IsValid()) << what;
        EXPECT_STREQ(s[0].voiceOver->GetName(), "Hello") << what;
        EXPECT_FALSE(s[0].voiceOver->IsLoaded()) << what;
        EXPECT_EQ(FindSoundAsset(*db, "Hello").GetId(), s[0].voiceOver.GetId()) << what;
    };
    auto none = [](const Styles& s, const std::string& what) { EXPECT_TRUE(s.empty()) << what; };
    // Styles count from 1 in the stream. In a number format the zeros before the point give the
    // least total width, padded with spaces: '0000.0' turns 7 into " 7.0", four characters with
    // the point and the decimal. The two long wait values sit on either side of the limit: "0.5"
    // and 29 zeros are 32 codes and read as 0, while 28 zeros make 31 codes and still read as 0.5.
    // A page break with no text before it leaves no <FF>.
    const std::vector<Case> cases = {
        {"<color=#FF000080>Hi</color> there", "[1]Hi[2] there", colors({{1, 0, 0, 0.50196f}, kDefault})},
        {"<color=#00ff00>x", "[1]x", colors({kGreen})},
        {"<color=blue>x", "[1]x", colors({kWhite})},
        {"<COLOR=Red>x", "[1]x", colors({kRed})},
        {"<color = red>x", "[1]x", colors({kRed})},
        {"<color=green>x", "[1]x", colors({kGreen})},
        {"<color=>x", "[1]x", colors({kRed})},
        // A short '#' value reads its missing pairs as 0.
        {"<color=#FF>x", "[1]x", colors({kRed})},
        {"<color=#>x", "[1]x", colors({{0, 0, 0, 1}})},
        {"<c>x", "<CLR>x", none},
        {"<color>x", "<CLR>x", none},
        {"<clear>x", "<CLR>x", none},
        {"a<p>b", "a<FF>b", none},
        {"<p>b", "b", none},
        {"<p><b>x", "[1]x", bold},
        {"a<p 'vo=Hello'>Text", "a[1]<FF>Text", voiceOver},
        {"a<p \u201Cvo=Hello\u201D>Text", "a[1]<FF>Text", voiceOver},
        {"a<p vo='Hello'>Text", "a<FF>Text", none},
        {"<p 'vo=Hello'>Text", "[1]Text", voiceOver},
        {"a<p 'speed=2' \"vo=Hello\">Text", "a[1]<FF>Text", voiceOver},
        {"a<p \"bravo=Hello\">Text", "a<FF>Text", none},
        {"a<p \"volume=Hello\">Text", "a<FF>Text", none},
        {"<var='gold' format='000'>", "  7", none},
        {"<var='gold' format='0.00'>", "7.00", none},
        {"<var='gold' format='0000.0'>", " 7.0", none},
        {"<var='gold' format='#'>", "7", none},
        {"<var='gold'>", "7", none},
        {"<var='nothing'>", "0", none},
        {"<wait=0.5>x", "[1]x", wait(0.5f)},
        {"<wait=abc>x", "[1]x", wait(0.0f)},
        {"<wait=-2>x", "[1]x", wait(0.0f)},
        // A number followed by 32 codes or more reads as 0.
        {"<wait=0.5" + std::string(29, '0') + ">x", "[1]x", wait(0.0f)},
        {"<wait=0.5" + std::string(28, '0') + ">x", "[1]x", wait(0.5f)},
        {"</color>x", "[1]x", colors({kDefault})},
        {"</>x", "[1]x", colors({kDefault})},
        {"a<br>b", "a[1]b", bold},
        {"a<pause>b", "a<FF>b", none},
        {"<x>", "<x>", none},
        {"a < b", "a < b", none},
        {"<delay=0.2", "<delay=0.2", none},
        {"<b>", "[1]", bold},
        // A '<' inside a tag that is not one may start a tag.
        {"<<b>x", "<[1]x", bold},
        {"<b><i></i></b>", "[1][2][3][4]", nullptr},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Parse(k.text), k.stream) << k.text;
        // An empty std::function throws when called, so the null check of the last case has to be
        // skipped.
        if (k.check) k.check(styles, k.text);
    }
}

TEST_F(TextTagsTest, StylesAreSnapshotsOfTheOpenTags) {
    // Each opening and closing tag adds a full style, four of each here. The tags close in another
    // order than they opened, so a closing tag has to reset its own property and not go back to
    // the previous style: [5] drops italic but keeps bold.
    EXPECT_EQ(Parse("<b><i><size=2><delay=0.3>a</i>b</b></size></delay>c"), "[1][2][3][4]a[5]b[6][7][8]c");
    ASSERT_EQ(styles.size(), 8u);
    EXPECT_EQ(styles[3].bold, 1);
    EXPECT_EQ(styles[3].italic, 1);
    EXPECT_FLOAT_EQ(styles[3].size, 2.0f);
    EXPECT_FLOAT_EQ(styles[3].delay, 0.3f);
    EXPECT_EQ(styles[4].italic, 0);
    EXPECT_EQ(styles[4].bold, 1);
    EXPECT_EQ(styles[5].bold, 0);
    EXPECT_FLOAT_EQ(styles[6].size, 1.0f);
    EXPECT_FLOAT_EQ(styles[7].delay, 0.1f);
    ExpectColor(styles[7].color, kDefault, "closed");
}

TEST_F(TextTagsTest, TokensQuotesAndTheirLimit) {
    std::vector<TagToken> tokens;
    // Gives the index of the closing '>' together with the tokens as text. The 0 is where the '<'
    // is expected and 255 is the most tokens allowed.
    auto read = [&](const std::string& text) {
        const std::vector<int32_t> c = Decoded(text);
        const int32_t close = ReadTagTokens(c, 0, tokens, 255);
        std::vector<std::string> out;
        for (const TagToken& t : tokens) out.push_back(StreamText(t));
        return std::make_pair(close, out);
    };
    using Tokens = std::vector<std::string>;
    // The '>' is the 13th character, so its index is 12. Spaces outside quotes are dropped.
    EXPECT_EQ(read("<color = red>"), std::make_pair(12, Tokens{"color=red"}));
    EXPECT_EQ(read("<var='score' format='0.00'>"), std::make_pair(26, Tokens{"var=score", "format=0.00"}));
    // Without quotes a space does not part two tokens, so both attributes run together into one.
    // With quotes, as in the line above, they stay two.
    EXPECT_EQ(read("<var=score format=0.00>"), std::make_pair(22, Tokens{"var=scoreformat=0.00"}));
    EXPECT_EQ(read("<var='a b'>").second, Tokens{"var=a b"});
    // -1 stands for no tag, both when the '>' is missing and when the text does not start with
    // '<'.
    EXPECT_EQ(read("<b").first, -1);
    EXPECT_EQ(read("b>").first, -1);

    // 255 tokens are read; one more, and the tag stays as text.
    std::string tag = "<b";
    // The leading b is one token and each repeat adds one, so 254 repeats reach exactly 255.
    for (int i = 0; i < 254; ++i) tag += "'x";
    EXPECT_EQ(Parse(tag + ">y"), "[1]y");
    EXPECT_EQ(Parse(tag + "'x>y"), tag + "'x>y");

    EXPECT_TRUE(TagTokenMatches(Decoded("c"), "color", 0));
    // Either side may be the longer one: "c" matches "color" and so does "colorful". This is why
    // <c> and <clear> act alike in the table, and why <br> turns on bold.
    EXPECT_TRUE(TagTokenMatches(Decoded("colorful"), "color", 0));
    EXPECT_TRUE(TagTokenMatches(Decoded("ab"), "x", 5));
    EXPECT_FALSE(TagTokenMatches(Decoded(""), "color", 0));
    EXPECT_FALSE(TagTokenMatches(Decoded("cx"), "color", 0));
    // Compared on the low byte: U+0142 folds to 'B'.
    EXPECT_TRUE(TagTokenMatches(Decoded("\u0142"), "b", 0));
}

TEST_F(TextTagsTest, FormatsAreBoundedAndWrittenInTheCLocale) {
    // The 7 is the length of "format=", where the value starts. Two zeros before the point and one
    // after it give width 2 and one decimal.
    EXPECT_EQ(MakeTagNumberFormat(Decoded("format=00.0"), 7), "%2.1f");
    EXPECT_EQ(MakeTagNumberFormat(Decoded("format=##"), 7), "%g");
    EXPECT_EQ(FormatTagNumber("%g", 0.5), "0.5");
    // The width is only a minimum: "2.50" already has four characters and is not cut to three.
    EXPECT_EQ(FormatTagNumber("%3.2f", 2.5), "2.50");
    const std::string zeros(20000, '0');
    // A width of 20000 here, and 20000 decimals in the next line, must both stop at 16383
    // characters.
    EXPECT_EQ(Parse("<var='gold' format='" + zeros + "'>").size(), 16383u);
    EXPECT_EQ(Parse("<var='gold' format='0." + zeros + "'>").size(), 16383u);
    EXPECT_FLOAT_EQ(ParseTagNumber(Decoded("wait=1.25"), 5), 1.25f);
    EXPECT_FLOAT_EQ(ParseTagNumber(Decoded("wait="), 5), 0.0f);
}

TEST_F(TextTagsTest, VarTagsKeepTheirFieldsInTextOrder) {
    scene->variables->SetValue("silver", 3.0);
    // The unknown name shows 0 and still takes a place in the fields, so the index of a field
    // matches the position of its tag.
    EXPECT_EQ(Parse("<var=gold>/<var=silver>/<var=none>"), "7/3/0");
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_TRUE(fields[0].IsBound());
    EXPECT_TRUE(fields[1].IsBound());
    EXPECT_FALSE(fields[2].IsBound());
    // The field reads the variable again when evaluated, so it gives 9 although the text was
    // parsed with 7.
    scene->variables->SetValue("gold", 9.0);
    EXPECT_DOUBLE_EQ(fields[0].Evaluate(pool), 9.0);
}

TEST_F(TextTagsTest, AnObjectsOwnVariableComesBeforeTheScenes) {
    Handle<GameObject> o = AddObject();
    o->GetVariables()->SetValue("gold", 42.0);
    codes = Decoded("<var=gold>");
    // Called directly because Parse passes a null object. With o given, its 42 has to win over the
    // scene's 7.
    ParseTextTags(codes, styles, fields, o, defaultStyle, pool);
    EXPECT_EQ(StreamText(codes), "42");
}

TEST_F(TextTagsTest, InvalidUtf8ReadsAsReplacementCharacters) {
    // 0xFF cannot occur in UTF-8, and 0xC3 starts a two-byte sequence that the end of the text
    // cuts off. Each becomes one U+FFFD, and the tag between them is still found.
    EXPECT_EQ(Parse(std::string("a\xff<b>\xc3")), "a\uFFFD[1]\uFFFD");
}

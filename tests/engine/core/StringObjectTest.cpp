#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/StringObject.h"
#include "engine/core/Utf8.h"

using namespace PL;

namespace {
Handle<StringObject> S(const char* t) { return StringObject::Create(0, t); }

std::vector<std::string> Texts(const std::vector<Handle<StringObject>>& v) {
    std::vector<std::string> out;
    for (auto& h : v) out.push_back(h->CStr());
    return out;
}
} // namespace

TEST(StringObjectTest, Queries) {
    struct Case {
        const char* text;
        const char* arg;
        int find, findLast;
        bool contains, starts, ends;
    } cases[] = {
        {"hello", "", 0, 5, true, true, true},
        {"hello", nullptr, -1, -1, false, false, false},
        {"hello", "hello!", -1, -1, false, false, false},
        {"hello", "l", 2, 3, true, false, false},
        {"hello", "he", 0, 0, true, true, false},
        {"hello", "lo", 3, 3, true, false, true},
        {"", "", 0, 0, true, true, true},
        {"abab", "ab", 0, 2, true, true, true},
    };
    for (const Case& c : cases) {
        auto s = S(c.text);
        SCOPED_TRACE(std::string(c.text) + " / " + (c.arg ? c.arg : "(null)"));
        EXPECT_EQ(s->Find(c.arg), c.find);
        EXPECT_EQ(s->FindLast(c.arg), c.findLast);
        EXPECT_EQ(s->Contains(c.arg), c.contains);
        EXPECT_EQ(s->StartsWith(c.arg), c.starts);
        EXPECT_EQ(s->EndsWith(c.arg), c.ends);
    }
    Handle<StringObject> invalid;
    EXPECT_FALSE(S("x")->ContainsObject(invalid));
    EXPECT_FALSE(S("x")->EqualsObject(invalid));
    EXPECT_EQ(S("x")->Compare(invalid), 0);
    EXPECT_TRUE(S("HeLLo")->EqualsIgnoreCase("hello"));
    EXPECT_FALSE(S("x")->Equals(nullptr));
}

TEST(StringObjectTest, Transforms) {
    struct Case {
        const char* name;
        const char* text;
        void (*op)(StringObject&);
        const char* expected;
    } cases[] = {
        {"trim blanks only", " \t\n\r\f\v", [](StringObject& s) { s.Trim(); }, ""},
        {"trim keeps inner", "\f a b \v", [](StringObject& s) { s.Trim(); }, "a b"},
        {"remove whitespace keeps ff/vt", " a\tb\nc\rd\f\v", [](StringObject& s) { s.RemoveWhitespace(); },
         "abcd\f\v"},
        {"escape", "a\n\"b\\\t\r\f", [](StringObject& s) { s.Escape(); }, "a\\n\\\"b\\\\\\t\\r\\f"},
        {"unescape unknown and trailing stay", "\\q\\n\\", [](StringObject& s) { s.Unescape(); }, "\\q\n\\"},
        {"replace restarts", "aabb", [](StringObject& s) { s.ReplaceAll("ab", ""); }, ""},
        {"replace holding pattern ends", "aXa", [](StringObject& s) { s.ReplaceAll("a", "aa"); }, "aaXaa"},
        {"replace empty pattern", "abc", [](StringObject& s) { s.ReplaceAll("", "x"); }, "abc"},
        {"replace simple", "a.b.c", [](StringObject& s) { s.ReplaceAll(".", "/"); }, "a/b/c"},
        {"upper leaves accents", "héllo wörld", [](StringObject& s) { s.ToUpper(); }, "HéLLO WöRLD"},
        {"lower leaves accents", "ÀBC", [](StringObject& s) { s.ToLower(); }, "Àbc"},
        {"upper empty", "", [](StringObject& s) { s.ToUpper(); }, ""},
        {"upper invalid utf8", "a\xff\xc3", [](StringObject& s) { s.ToUpper(); }, "A\xff\xc3"},
        {"erase clamps", "abcdef", [](StringObject& s) { s.Erase(2, 100); }, "ab"},
        {"format", "", [](StringObject& s) { s.Format("%d-%s", 7, "x"); }, "7-x"},
        {"format empty", "old", [](StringObject& s) { s.Format("%s", ""); }, ""},
        {"append null", "a", [](StringObject& s) { s.Append(nullptr); }, "a"},
        {"prepend", "b", [](StringObject& s) { s.Prepend("a"); }, "ab"},
        {"set null", "a", [](StringObject& s) { s.Set(nullptr); }, ""},
    };
    for (const Case& c : cases) {
        auto s = S(c.text);
        c.op(*s);
        EXPECT_STREQ(s->CStr(), c.expected) << c.name;
    }
}

TEST(StringObjectTest, EscapeRoundTrip) {
    auto s = S("line\nwith \"quote\" and \\ slash\ttab");
    std::string original = s->CStr();
    s->Escape();
    s->Unescape();
    EXPECT_EQ(original, s->CStr());
}

TEST(StringObjectTest, TokenizeKeepsDelimiters) {
    struct Case {
        const char* text;
        const char* delims;
        std::vector<std::string> expected;
    } cases[] = {
        {"a, b", ", ", {"a", ",", " ", "b"}},
        {",,", ",", {",", ","}},
        {"a,,b", ",", {"a", ",", ",", "b"}},
        {"", ",", {}},
        {"abc", ",", {"abc"}},
        {"x→y", "→", {"x", "→", "y"}},
        {"a\xff,b", ",", {"a\xff", ",", "b"}},
        {"\xe2\x86", ",", {"\xe2\x86"}}, // truncated sequence: no read past the end
    };
    for (const Case& c : cases) {
        std::vector<Handle<StringObject>> out;
        StringObject::Tokenize(S(c.text), c.delims, out);
        EXPECT_EQ(Texts(out), c.expected) << c.text;
    }
    std::vector<Handle<StringObject>> out;
    StringObject::Tokenize(S("a,b"), nullptr, out);
    EXPECT_TRUE(out.empty());
}

TEST(StringObjectTest, SubstringAndPools) {
    int32_t pool = ObjectTable::Instance().CreatePool();
    auto s = StringObject::Create(pool, "abcdef");
    auto sub = StringObject::Substring(s, 1, 4);
    EXPECT_STREQ(sub->CStr(), "bcd");
    EXPECT_EQ(sub->GetPool(), pool);
    EXPECT_STREQ(StringObject::Substring(s, 4, 100)->CStr(), "ef");
    EXPECT_STREQ(StringObject::Create(0, nullptr)->CStr(), "");
}

TEST(StringObjectTest, HandleMapKeysByText) {
    std::map<Handle<StringObject>, int, StringObjectLess> m;
    m[S("b")] = 1;
    m[S("a")] = 2;
    m[S("b")] = 3;
    ASSERT_EQ(m.size(), 2u);
    EXPECT_STREQ(m.begin()->first->CStr(), "a");
    EXPECT_EQ(m[S("b")], 3);
}

TEST(FormattedStringTest, CutsAtLimit) {
    std::string big(20000, 'x');
    FormattedString f("%s", big.c_str());
    EXPECT_EQ(std::strlen(f.CStr()), 16382u);
    FormattedString g("%d", 42);
    EXPECT_STREQ(g, "42");
}

TEST(Base64Test, Padding) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"}, {"\xff\xfe\xfd\xfc", "//79/A=="}};
    for (const Case& c : cases) EXPECT_EQ(Base64Encode(c.in, std::strlen(c.in)), c.out) << c.in;
    EXPECT_EQ(Base64Encode(nullptr, 3), "");
}

// As a volume that ignores letter case compares file names: each capital
// its small letter, other letters and invalid bytes as they are.
TEST(FoldCaseTest, CapitalsBecomeTheirSmallLetters) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"Hero HERO hero", "hero hero hero"},
        {"Fran\xC3\x87" "AIS \xC3\x89T\xC3\x89", "fran\xC3\xA7" "ais \xC3\xA9t\xC3\xA9"}, // Latin-1
        {"\xC3\x97\xC3\x9F\xC3\xBF", "\xC3\x97ss\xC3\xBF"},                               // sign, sharp s, y diaeresis
        {"\xC5\x81\xC3\x93" "D\xC5\xB9", "\xC5\x82\xC3\xB3" "d\xC5\xBA"},                  // Latin Extended-A, odd and even pairs
        {"\xC5\xB8", "\xC3\xBF"},                                                        // Y diaeresis
        {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91 \xCF\x82", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1 \xCF\x83"}, // Greek, final sigma
        {"\xD0\x81\xD0\x96\xD0\xAF", "\xD1\x91\xD0\xB6\xD1\x8F"},                       // Cyrillic
        {"\xD4\xB1", "\xD5\xA1"},                                                        // Armenian
        {"\xE1\xBA\xA0", "\xE1\xBA\xA1"},                                                // Vietnamese A with dot below
        {"\xEF\xBC\xA1", "\xEF\xBD\x81"},                                                // full-width A
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},                       // no letter case
        {"A\xFF" "B\xC3", "a\xFF" "b\xC3"},                                              // invalid bytes stay
    };
    for (const Case& c : cases) EXPECT_EQ(FoldCase(c.in), c.out) << c.in;
}

// Two names a user reads as one: a capital beside its small letter in any
// script, a sign beside the letter it stands for, and a letter typed with
// its accent apart (or its marks in another order) beside the letter with
// it. Each pair folds to one text, the small composed one.
TEST(FoldCaseTest, EachFormOfANameFoldsAlike) {
    struct Case {
        const char* what;
        const char* one;
        const char* other;
        const char* folded;
    } cases[] = {
        {"O horn", "\xC6\xA0N", "\xC6\xA1n", "\xC6\xA1n"},
        {"U horn", "\xC6\xAF" "A", "\xC6\xB0" "a", "\xC6\xB0" "a"},
        {"S comma", "\xC8\x98tiri", "\xC8\x99tiri", "\xC8\x99tiri"},
        {"T comma", "\xC8\x9A" "ar\xC4\x83", "\xC8\x9B" "ar\xC4\x83", "\xC8\x9B" "ar\xC4\x83"},
        {"schwa", "\xC6\x8F", "\xC9\x99", "\xC9\x99"},
        {"A caron", "\xC7\x8D", "\xC7\x8E", "\xC7\x8E"},
        {"B hook", "\xC6\x81", "\xC9\x93", "\xC9\x93"},
        {"capital sharp s", "GRO\xE1\xBA\x9E", "gro\xC3\x9F", "gross"},
        {"sharp s and ss", "GROSS", "gro\xC3\x9F", "gross"},
        {"long s", "Ga\xC5\xBFt", "Gast", "gast"},
        {"micro sign", "\xC2\xB5", "\xCE\xBC", "\xCE\xBC"},
        {"Kelvin sign", "\xE2\x84\xAA", "k", "k"},
        {"Angstrom sign", "\xE2\x84\xAB", "\xC3\xA5", "\xC3\xA5"},
        {"Georgian Asomtavruli", "\xE1\x82\xA0", "\xE2\xB4\x80", "\xE2\xB4\x80"},
        {"Georgian Mtavruli", "\xE1\xB2\x90", "\xE1\x83\x90", "\xE1\x83\x90"},
        {"e acute, NFD", "e\xCC\x81", "\xC3\xA9", "\xC3\xA9"},
        {"E acute, NFD capital", "E\xCC\x81", "\xC3\xA9", "\xC3\xA9"},
        {"A caron, NFD capital", "A\xCC\x8C", "\xC7\x8E", "\xC7\x8E"},
        {"marks out of order", "E\xCC\x82\xCC\xA3", "\xE1\xBB\x87", "\xE1\xBB\x87"},
        // U+0345 folds to iota: the marks are ordered before it is folded.
        {"ypogegrammeni", "\xCE\xB1\xCD\x85\xCC\x81", "\xCE\xB1\xCC\x81\xCD\x85", "\xCE\xAC\xCE\xB9"},
        {"Hangul jamo", "\xE1\x84\x80\xE1\x85\xA1", "\xEA\xB0\x80", "\xEA\xB0\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FoldCase(c.one), c.folded);
        EXPECT_EQ(FoldCase(c.other), c.folded);
    }
}

// Names that only look alike stay apart: every volume keeps them apart.
TEST(FoldCaseTest, CompatibilityFormsAndOtherLettersStayApart) {
    struct Case {
        const char* what;
        const char* one;
        const char* other;
    } cases[] = {
        {"full-width A", "\xEF\xBC\xA1", "a"},
        {"superscript two", "x\xC2\xB2", "x2"},
        {"circled one", "\xE2\x91\xA0", "1"},
        {"accent", "\xC3\xA9", "e"},
        {"dotless i", "\xC4\xB1", "i"},
        {"S cedilla and S comma", "\xC5\x9E", "\xC8\x98"},
    };
    for (const Case& c : cases) EXPECT_NE(FoldCase(c.one), FoldCase(c.other)) << c.what;
}

// Invalid bytes stay where they are, and the valid text on each side folds
// as it would alone: a mark after an invalid byte joins no letter.
TEST(FoldCaseTest, InvalidBytesStayAndTheTextAroundThemFolds) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"\xC8\x98\xFF", "\xC8\x99\xFF"},
        {"\xC3", "\xC3"},                                  // cut short
        {"A\xC3", "a\xC3"},
        {"\xED\xA0\x80" "A", "\xED\xA0\x80" "a"},          // a surrogate
        {"\xC0\xAF" "B", "\xC0\xAF" "b"},                  // overlong
        {"\x80\x80\x80", "\x80\x80\x80"},                  // lone continuation bytes
        {"\xC3\x89\xEF\xBF\xBD", "\xC3\xA9\xEF\xBF\xBD"},  // U+FFFD written out is valid
        {"E\xCC\x81\xFF", "\xC3\xA9\xFF"},
        {"E\xFF\xCC\x81", "e\xFF\xCC\x81"},
        {std::string("A\0\xC3\x89", 4), std::string("a\0\xC3\xA9", 4)},
    };
    for (const Case& c : cases) EXPECT_EQ(FoldCase(c.in), c.out) << c.in;
}

// A name far past any typed one folds whole, and in time: a run of marks
// alone, classes alternating, is ordered by a sort, not by swaps (a swap
// sort took minutes over this one).
TEST(FoldCaseTest, ANameFarPastItsUsualSizeFoldsWhole) {
    std::string words, folded;
    while (words.size() < (1u << 20)) {
        words += "\xC8\x98TIRI E\xCC\x81 ";
        folded += "\xC8\x99tiri \xC3\xA9 ";
    }
    EXPECT_EQ(FoldCase(words), folded);

    // Canonical order puts every mark below before the marks above; the
    // first acute then joins the letter.
    const size_t pairs = 250000;
    std::string marks = "A", ordered = "\xC3\xA1";
    for (size_t i = 0; i < pairs; ++i) marks += "\xCC\x81\xCC\x96"; // acute, grave below
    for (size_t i = 0; i < pairs; ++i) ordered += "\xCC\x96";
    for (size_t i = 1; i < pairs; ++i) ordered += "\xCC\x81";
    EXPECT_EQ(FoldCase(marks), ordered);
}

TEST(ListInWordsTest, ItemsReadAsASentenceNamesThem) {
    const struct {
        std::vector<std::string> items;
        const char* words;
    } rows[] = {{{}, ""}, {{"a"}, "a"}, {{"a", "b"}, "a and b"}, {{"a", "b", "c", "d"}, "a, b, c and d"}};
    for (const auto& row : rows) EXPECT_EQ(ListInWords(row.items), row.words);
}

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/StringObject.h"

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

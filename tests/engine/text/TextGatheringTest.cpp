/*
 * Checks how text database entries are cut into pages, gathered by key, exported as rows and
 * escaped. The fixture writes one small database file and takes the manager's current database,
 * which the gathering and export tests read without changing its entries. The page tests call
 * static functions on literal strings, so their tables stand apart from that file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextDatabaseTestSupport.h"

namespace PL {
namespace {

using Strings = std::vector<std::string>;

class TextGatheringTest : public TextRootTest {
protected:
    // The base SetUp must come first, since it sets the manager, and the file must exist before
    // GetCurrent is asked for the database.
    void SetUp() override {
        TextRootTest::SetUp();
        // The first three keys stand before any ### line and so belong to no folder. "Chapter 1"
        // is also the start of "Chapter 10", which tells prefix filters from exact ones. In the
        // last folder the file holds a backslash and a t, not a real tab.
        WriteFile("Text Database.txt",
                  "top=Top<p>Two\n"
                  "blank=\n"
                  "nothing= ## has an empty value\n"
                  "### Chapter 1\n"
                  "one=One ## c1\n"
                  "x.wav=y.wav\n"
                  "### Chapter 10\n"
                  "ten=Ten\n"
                  "### Chapter 2\n"
                  "two=Two\n"
                  "### Tab\\there\n"
                  "tabbed=a\\tb ## q\\\"x\n");
        db = manager->GetCurrent();
    }
    Handle<TextDatabase> db;
};

// SplitPages returns display text: tags are stripped and empty pages dropped, so "A<p><p>B" gives
// two pages where ForEachPage reports three. A tag such as <pre> only shares the first letter and
// starts no page.
TEST_F(TextGatheringTest, SplitPages) {
    struct Case {
        const char* text;
        Strings pages;
    };
    const std::vector<Case> cases = {
        {"Hello<p>World", {"Hello", "World"}},
        {"<p vo=line1>Hi<b>!</b>", {"Hi!"}},
        {"A<p>B<p>", {"A", "B"}},
        {"", {}},
        {"No tags <i>here</i>", {"No tags here"}},
        // A page tag without '>' ends the walk inside the page it is in, cut at the '<'.
        {"First<p second", {"First"}},
        {"A<p><p>B", {"A", "B"}},
        {"<p>X<p>Y", {"X", "Y"}},
        {"Cut <b here", {"Cut "}},
        {"<pre>not a page</pre>", {"not a page"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextDatabase::SplitPages(c.text), c.pages);
    }
}

// ForEachPage reports raw ranges, with other tags left in. Text before a leading <p> is not
// reported as an empty page, yet an empty string still gives one. A <p without its '>' stays part
// of the text, where SplitPages would cut it off.
TEST_F(TextGatheringTest, ForEachPageNumbersEmptyPagesToo) {
    struct Case {
        const char* text;
        Strings pages;    // raw page texts, by index
        std::vector<bool> tagged;
    };
    const std::vector<Case> cases = {
        {"Hi", {"Hi"}, {false}},
        {"", {""}, {false}},
        {"A<p><p>B", {"A", "", "B"}, {false, true, true}},
        {"<p>X<p>Y", {"X", "Y"}, {true, true}},
        {"<p \"vo=a.mp3\">X<b>y</b>", {"X<b>y</b>"}, {true}},
        {"A<pre>B<p>C", {"A<pre>B", "C"}, {false, true}},
        {"A<p>B<p C", {"A", "B<p C"}, {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        Strings pages;
        std::vector<bool> tagged;
        int32_t expected = 0;
        TextDatabase::ForEachPage(text, [&](const TextDatabase::Page& page) {
            EXPECT_EQ(page.index, expected++);
            pages.push_back(text.substr(page.textBegin, page.textEnd - page.textBegin));
            // A page that no tag opened has an empty tag range. In "A<p>B" the second page's tag
            // runs from 1 to 4, the end being one past the '>'.
            tagged.push_back(page.tagEnd > page.tagBegin);
            if (page.tagEnd > page.tagBegin) {
                EXPECT_EQ(text.compare(page.tagBegin, 2, "<p"), 0);
                EXPECT_EQ(text[page.tagEnd - 1], '>');
            }
        });
        EXPECT_EQ(pages, c.pages);
        EXPECT_EQ(tagged, c.tagged);
    }
}

// The filter is matched as a prefix of "folder/key", so "Chapter 1" also takes "Chapter 10/ten",
// while "Chapter 1/o" leaves just "one". Keys come back without their folder. "blank" and
// "nothing" are missing even without a filter, as an empty value has no pages.
TEST_F(TextGatheringTest, GatherTextsTakesFolderPrefixes) {
    struct Case {
        const char* filter;
        Strings keys;
    };
    const std::vector<Case> cases = {
        {nullptr, {"top", "one", "x.wav", "ten", "two", "tabbed"}},
        {"", {"top", "one", "x.wav", "ten", "two", "tabbed"}},
        {"Chapter 1", {"one", "x.wav", "ten"}},
        {"Chapter 1/o", {"one"}},
        {"Chapter 3", {}},
        {"top", {"top"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter ? c.filter : "null");
        std::vector<Strings> pages;
        Strings keys;
        db->GatherTexts(c.filter, pages, keys);
        EXPECT_EQ(keys, c.keys);
        // Both lists run in parallel: the pages at an index belong to the key at that index.
        EXPECT_EQ(pages.size(), keys.size());
    }
    std::vector<Strings> pages;
    Strings keys;
    db->GatherTexts("top", pages, keys);
    EXPECT_EQ(pages, (std::vector<Strings>{{"Top", "Two"}}));
}

// Unlike GatherTexts, the filter must equal the folder name, so "Chapter 1" leaves out "Chapter
// 10". Each row is path, value and comment parted by tabs. Values keep their page tags, and empty
// ones still get a row.
TEST_F(TextGatheringTest, ExportTextsTakesOneFolderExactly) {
    struct Case {
        const char* filter;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"Chapter 1", "Chapter 1/one\tOne\tc1\nChapter 1/x.wav\ty.wav\t\n"},
        {"Chapter 3", ""},
        {"Tab\\there", "Tab\\there/tabbed\ta\\tb\tq\\\"x\n"},
        {"", "top\tTop<p>Two\t\nblank\t\t\nnothing\t\thas an empty value\nChapter 1/one\tOne\tc1\n"
             "Chapter 1/x.wav\ty.wav\t\nChapter 10/ten\tTen\t\nChapter 2/two\tTwo\t\n"
             "Tab\\there/tabbed\ta\\tb\tq\\\"x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(db->ExportTexts(c.filter), c.text);
    }
    EXPECT_EQ(db->ExportTexts(nullptr), db->ExportTexts(""));
}

TEST_F(TextGatheringTest, EscapedAndUnescapedCopiesUseTheSixEscapes) {
    Handle<StringObject> text = StringObject::Create(pool, "a\tb\"c\\d=e##f");
    Handle<StringObject> escaped = db->EscapedCopy(text);
    // Tab, quote and backslash gain a backslash; '=' and '#' pass through unchanged.
    EXPECT_EQ(escaped->Str(), "a\\tb\\\"c\\\\d=e##f");
    EXPECT_EQ(escaped->GetPool(), db->GetPool());
    EXPECT_EQ(db->UnescapedCopy(escaped->CStr())->Str(), text->Str());
    // A backslash before a character that is no known escape is kept, along with that character.
    EXPECT_EQ(db->UnescapedCopy("\\= \\# \\q")->Str(), "\\= \\# \\q");
}

} // namespace
} // namespace PL

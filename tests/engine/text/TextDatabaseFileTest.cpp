/*
 * Checks the text database's file format in both directions, and when files are read, written or
 * left alone. Rows turns entries into plain values that can be compared and printed, and
 * SaveAndReload writes the file, drops the loaded databases and reads the file afresh into the
 * caller's handle. The central rule is that a file the database has written saves to the same
 * bytes until an edit; fixtures, hand-written lines, scripted edits and random edits are put
 * through it. Other tests follow revisions and unsaved edits, and files that are missing, removed,
 * unreadable or not writable. A reload reaches an open database when its event is delivered, so
 * tests call Drain before they look at the new entries.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "TestPaths.h"
#include "TextDatabaseTestSupport.h"
#include "engine/text/TextDatabaseFormat.h"

namespace PL {
namespace {

using K = TextEntryKind;
using Opt = std::optional<std::string>;

// One entry as plain values. The optional fields keep a missing text apart from an empty one, a
// difference the file format makes too: "empty=" has no value at all.
struct Row {
    K kind;
    std::string folder;
    Opt key, value, comment;
    bool operator==(const Row&) const = default;
};

// The quotes show an empty text as "" where a missing one prints the bare word none.
std::ostream& operator<<(std::ostream& out, const Opt& o) { return out << (o ? "\"" + *o + "\"" : "none"); }
// GoogleTest finds this when a comparison of rows fails; without it the message would show the raw
// bytes of the objects.
std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << "{" << static_cast<int>(r.kind) << ", \"" << r.folder << "\", " << r.key << ", " << r.value << ", "
               << r.comment << "}";
}

// An invalid handle becomes no value, while a valid handle to an empty string stays an empty text.
Opt Of(const Handle<StringObject>& s) { return s.IsValid() ? Opt(s->Str()) : std::nullopt; }

// Keeps the order of the entries, so a comparison also catches lines that changed places. A
// missing folder handle is written as "", the same as the top level.
std::vector<Row> Rows(const TextDatabase& db) {
    std::vector<Row> out;
    for (const TextEntry& e : db.GetEntries())
        out.push_back({e.kind, e.folder.IsValid() ? e.folder->Str() : "", Of(e.key), Of(e.value), Of(e.comment)});
    return out;
}

// Reads the fixture as bytes from the source tree, so line ends and broken UTF-8 reach the test
// unchanged.
std::string Fixture(const std::string& name) {
    std::vector<uint8_t> bytes = ReadBytes(std::string(PL_SOURCE_DIR) + "/tests/engine/text/fixtures/" + name);
    return std::string(bytes.begin(), bytes.end());
}

const Opt none = std::nullopt;

// Every example line of the file format, as the reader takes it.
const std::vector<Row> kBasicRows = {
    {K::Text, "", "hello", "world", "greeting"},
    {K::Text, "", "a", "b=c", none},
    {K::Comment, "", none, none, "a##b=c"},
    {K::Text, "", "key", "va lue", none},
    {K::Text, "", "line", "line1\nline2", none},
    {K::Text, "", "tabbed", "ends in tab\t", none},
    {K::Text, "", "q", "\\q", none},
    {K::Folder, "Chapter 1", none, none, none},
    {K::Text, "Chapter 1", "intro", "Hi", none},
    {K::FileReference, "Chapter 1", "sfx/door.wav", "sfx/door_fr.wav", none},
    {K::Text, "Chapter 1", "sfx/door.wav", "sfx/door_fr.wav", "comment"},
    {K::Text, "Chapter 1", "dup", "first", none},
    {K::Text, "Chapter 1", "dup", "second", none},
    {K::Folder, "a\\nb", none, none, none},
    {K::Text, "a\\nb", "under", "x", none},
    {K::Comment, "a\\nb", none, none, "## note"},
    {K::Comment, "a\\nb", none, none, "hello world"},
    {K::Text, "a\\nb", "empty", none, none},
    {K::Text, "a\\nb", "empty2", none, "only a comment"},
};

class TextDatabaseFileTest : public TextRootTest {
protected:
    // Loads the fixture as the default database's file, then saves it twice:
    // the first save's bytes, and the check that the second gives them again.
    Handle<TextDatabase> LoadFixture(const std::string& name) {
        WriteFile("Text Database.txt", Fixture(name));
        // Reset makes the manager build its database anew, and Reload makes the asset take the
        // text just written; with either left out GetCurrent could answer from the previous case.
        manager->Reset();
        assets->Reload("Text Database.txt");
        return manager->GetCurrent();
    }
    // Returns the bytes of the save and replaces the caller's handle, since the old one refers to
    // a database the manager has dropped. Calling it twice compares the save of the edited entries
    // with the save of those read back.
    std::string SaveAndReload(Handle<TextDatabase>& db) {
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(db->SaveToFile());
        const std::string saved = ReadFile("Text Database.txt");
        manager->Reset();
        assets->Reload("Text Database.txt");
        db = manager->GetCurrent();
        return saved;
    }
};

TEST_F(TextDatabaseFileTest, GoldenFilesReadAsTheirTablesAndSaveStably) {
    struct Case {
        const char* fixture;
        std::vector<Row> rows;
        // When null, the first save is compared with no fixture, just with the second save.
        const char* savedFixture; // expected bytes of the first save
        bool crlf = false;        // saved with CR LF line ends, as it was read
    };
    const std::vector<Case> cases = {
        {"basic.txt", kBasicRows, "basic.saved.txt"},
        // "empty=" CR LF has no value, as "empty=" LF: the CR ends the line.
        {"crlf.txt", kBasicRows, "basic.saved.txt", true},
        {"no_final_lf.txt", {{K::Text, "", "first", "1", none}, {K::Text, "", "last", "the end", none}}, nullptr},
        // The mark is no part of the first key, and the saves keep it.
        {"bom.txt", {{K::Text, "", "key", "value", none}, {K::Text, "", "other", "x", none}}, "bom.txt"},
        {"bad_utf8.txt",
         {{K::Text, "", "bad", "\xFF\xFE ok", none},
          {K::Text, "", "name\xC3", "v\xE9", none},
          {K::Comment, "", none, none, "## \xC0 comment"}},
         "bad_utf8.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        Handle<TextDatabase> db = LoadFixture(c.fixture);
        ASSERT_TRUE(db.IsValid());
        EXPECT_EQ(Rows(*db), c.rows);
        const std::string first = SaveAndReload(db);
        if (c.savedFixture) {
            std::string expected = Fixture(c.savedFixture);
            if (c.crlf) {
                std::string lines;
                // The saved fixture is kept with plain LF ends, so the expected bytes for the CR
                // LF case are made here by putting a CR before each LF.
                for (char ch : expected) lines += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
                expected = lines;
            }
            EXPECT_EQ(first, expected);
        }
        // Once written, the file is the database's own: saves without an edit keep its bytes.
        EXPECT_EQ(SaveAndReload(db), first);
        manager->Reset();
    }
    EXPECT_EQ(Fixture("no_final_lf.txt").back(), 'd'); // the fixture really lacks its LF
}

// A line reads alike whatever ends it: an LF, a CR before the LF (at a key
// without text too), or the end of the file; and so does the database.
TEST_F(TextDatabaseFileTest, ALineReadsAlikeWhateverItsLineEnd) {
    const std::vector<std::string> lines = {"hero=",          "hero= ",       "hero=Ann", "hero=## a note",
                                            "hero=Ann ## a note", "path=C:\\",  "### Names ## a note",
                                            "## a note",      "a.wav=b.wav",  "plain words"};
    // Puts the parsed fields into one string, with brackets around what is there and a dash for
    // what is missing. "hero=" gives "0  | [hero]--": kind 0, an empty folder between the two
    // blanks, the key, and neither value nor comment.
    auto read = [](const std::string& line) {
        const TextLine l = ParseTextLine(line.data(), line.data() + line.size());
        return std::to_string(static_cast<int>(l.kind)) + " " + l.folder + " | " +
               (l.hasKey ? "[" + l.key + "]" : "-") + (l.hasValue ? "[" + l.value + "]" : "-") +
               (l.hasComment ? "[" + l.comment + "]" : "-");
    };
    // The parser gets the line without its LF, so in a CR LF file the CR is the last character it
    // sees and must not end up in the value or comment.
    for (const std::string& line : lines) EXPECT_EQ(read(line + "\r"), read(line)) << line;
    EXPECT_EQ(read("hero="), "0  | [hero]--") << "no value at all";
    EXPECT_EQ(read("path=C:\\"), "0  | [path][C:\\]-") << "a backslash that ends a field stays";

    std::vector<Row> first;
    // The empty string stands for a file whose last line has no line end; the lines before it
    // still get an LF, or they would run together.
    for (const char* lineEnd : {"\n", "\r\n", ""}) {
        SCOPED_TRACE(*lineEnd == '\r' ? "CR LF" : *lineEnd ? "LF" : "no final line end");
        std::string text;
        for (size_t i = 0; i < lines.size(); ++i)
            text += lines[i] + (*lineEnd ? lineEnd : i + 1 < lines.size() ? "\n" : "");
        WriteFile("Text Database.txt", text);
        manager->Reset();
        assets->Reload("Text Database.txt");
        const std::vector<Row> rows = Rows(*manager->GetCurrent());
        // Fatal, because the next check reads rows[0].
        ASSERT_EQ(rows.size(), lines.size());
        EXPECT_EQ(rows[0], (Row{K::Text, "", "hero", none, none}));
        // The LF pass sets the rows that the later passes are compared with.
        if (first.empty()) first = rows;
        EXPECT_EQ(rows, first);
    }
}

TEST_F(TextDatabaseFileTest, BasicFileLookupsFollowTheFormat) {
    Handle<TextDatabase> db = LoadFixture("basic.txt");
    // Both lines of dup stay as entries and as key choices, but the look-up answers with the later
    // one.
    EXPECT_STREQ(db->GetText("dup"), "second");
    EXPECT_STREQ(db->GetText("tabbed"), "ends in tab\t");
    // The file reference adds no choice of its own; its commented twin is a text.
    EXPECT_EQ(db->GetFileReferenceIndexes(), (std::vector<uint32_t>{9}));
    // Copied into strings so that the comparison goes by text and not by pointer.
    std::vector<std::string> choices(db->GetKeyChoices().begin(), db->GetKeyChoices().end());
    EXPECT_EQ(choices, (std::vector<std::string>{"hello", "a", "key", "line", "tabbed", "q", "intro", "sfx/door.wav",
                                                 "dup", "dup", "under", "empty", "empty2"}));
    // Row keys are null for lines without a key.
    EXPECT_EQ(db->GetRowKeys()[2], nullptr);
    EXPECT_STREQ(db->GetRowFolders()[8], "Chapter 1");
}

TEST_F(TextDatabaseFileTest, BadUtf8CollectsReplacementCharacters) {
    Handle<TextDatabase> db = LoadFixture("bad_utf8.txt");
    // Bytes that form no character are counted as U+FFFD. The k comes from "ok", which stands
    // after two such bytes, so the collecting has to go on behind them; c occurs in the comment
    // line alone.
    const std::vector<uint32_t> used = db->GetUsedCharacters();
    EXPECT_TRUE(std::count(used.begin(), used.end(), 0xFFFDu));
    EXPECT_TRUE(std::count(used.begin(), used.end(), uint32_t('k')));
    // The comment line adds nothing.
    EXPECT_FALSE(std::count(used.begin(), used.end(), uint32_t('c')));
}

// Values, keys, folders and comments with everything the syntax gives a
// meaning to come back as they were.
TEST_F(TextDatabaseFileTest, RoundTripKeepsEveryField) {
    struct Item {
        std::string folder, key;
        Opt value, comment;
    };
    // These texts would be taken for syntax if they were written as they are: an = in a key, ## in
    // a value, a backslash at the end, line breaks, blanks the reader trims. The writer has to
    // escape them so that the reader gets the same text back.
    const std::vector<Item> items = {
        {"", "plain", "value", none},
        {"", "eq=key", "a=b", "c=d"},
        {"", "hash#key", "#one", "# two"},
        {"", "two##hashes", "C## rocks", "a ## b"},
        {"", "###three", "### not a folder", "x ### y"},
        {"", "back\\slash\\", "ends in backslash\\", "\\"},
        {"", "esc\\=aped", "\\=\\#\\n", "\\#"},
        {"F## one", "lf\nkey", "line1\nline2", "c\nd"},
        {"F## one", "cr\rkey", "cr\rvalue", "e\rf"},
        {"Tab\tfolder", "tab\t", "tab at end\t", "tab\tinside"},
        {"Tab\tfolder", "quote\"", "\"quoted\"", "say \"hi\""},
        {"Fran\xC3\xA7" "ais", "caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", "na\xC3\xAFve"},
        {"Fran\xC3\xA7" "ais", "no value", none, none},
        {"", "only comment", none, "just this"},
        {"##", "hash#", "#", "#"},
        {"a=b", "ends#", "ends#", none},
        // Blanks and vertical tabs at the ends, which the reader trims.
        {"", " lead", " Yes", " note"},
        {"", "trail ", "Yes ", "note "},
        {" Blank folder ", "\vvt\v", "   ", "\v"},
        {" Blank folder ", "vt value", "ends in VT\v", none},
        {"\v", "inner  spaces", "a \v b", "x \v y"},
        {"\v", "blank comment", "x", "  "},
    };
    Handle<TextDatabase> db = manager->GetCurrent();
    for (const Item& item : items) {
        // An item without a value or comment skips both calls, so its key must come back as a key
        // with no value rather than with an empty one.
        if (item.value) db->SetText(item.key.c_str(), item.value->c_str());
        if (item.comment) db->SetComment(item.key.c_str(), item.comment->c_str());
        db->SetFolder(item.key.c_str(), item.folder.c_str());
        if (!item.value && !item.comment) db->InsertKey(item.key.c_str(), db->GetEntryCount());
    }
    ASSERT_TRUE(db->SaveToFile());
    // The first round reads what the edits wrote, the second what was written from entries that
    // had been read. An escape that is lost or doubled on the way shows up in one of them.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        manager->Reset();
        assets->Reload("Text Database.txt");
        db = manager->GetCurrent();
        for (const Item& item : items) {
            SCOPED_TRACE(item.key);
            const int at = db->FindEntry(item.key.c_str());
            // Fatal, because a -1 cast to size_t below would index far outside the entries.
            ASSERT_GE(at, 0);
            const TextEntry& entry = db->GetEntries()[static_cast<size_t>(at)];
            EXPECT_EQ(Of(entry.value), item.value);
            EXPECT_EQ(Of(entry.comment), item.comment);
            EXPECT_STREQ(db->GetFolder(item.key.c_str()), item.folder.c_str());
        }
        ASSERT_TRUE(db->SaveToFile());
    }
}

// Hand-written lines whose text sits at the edges of the syntax read back,
// after a save, as the same entries, and a second save writes the same bytes.
TEST_F(TextDatabaseFileTest, AuthoredLinesSurviveASave) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<Row> rows;
    };
    // In the last case the bare blanks at both ends of the value are trimmed and the escaped ones
    // stay: what remains is a blank, a vertical tab, the letter v, a vertical tab and a blank. An
    // escape the writer forgot would be trimmed away at the next reading.
    const std::vector<Case> cases = {
        {"an escaped tab ends a comment", "k=v ## note\\t\n", {{K::Text, "", "k", "v", "note\t"}}},
        {"an escaped tab ends a comment line", "## note\\t\n", {{K::Comment, "", none, none, "## note\t"}}},
        {"an escaped tab ends a folder name",
         "### Folder\\t\nk=v\n",
         {{K::Folder, "Folder\t", none, none, none}, {K::Text, "Folder\t", "k", "v", none}}},
        {"an indented folder mark is a comment",
         "a=1\n  ### Notes\nb=2\n",
         {{K::Text, "", "a", "1", none}, {K::Comment, "", none, none, "### Notes"}, {K::Text, "", "b", "2", none}}},
        {"a key's comment that begins with ##", "k=v ## ## note\n", {{K::Text, "", "k", "v", "## note"}}},
        {"a keyless entry's comment that begins with ##", "k=## ## ## note\n", {{K::Text, "", "k", none, "## ## note"}}},
        {"a comment line of two marks", "## ## note\n", {{K::Comment, "", none, none, "## ## note"}}},
        {"an escaped blank ends a comment line", "## note\\ \\v \n", {{K::Comment, "", none, none, "## note \v"}}},
        {"a first key that begins with the bytes of a byte-order mark",
         "\v\xEF\xBB\xBF" "k=v\n",
         {{K::Text, "", "\xEF\xBB\xBF" "k", "v", none}}},
        {"escaped blanks at the ends of a value",
         "k= \\ \\vv\\v\\  \n",
         {{K::Text, "", "k", " \vv\v ", none}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("Text Database.txt", c.file);
        manager->Reset();
        assets->Reload("Text Database.txt");
        Handle<TextDatabase> db = manager->GetCurrent();
        ASSERT_TRUE(db.IsValid());
        // Checked before the save as well, so that a wrong reading is not blamed on the writer.
        ASSERT_EQ(Rows(*db), c.rows);
        const std::string first = SaveAndReload(db);
        EXPECT_EQ(Rows(*db), c.rows) << "saved as:\n" << first;
        EXPECT_EQ(SaveAndReload(db), first);
        manager->Reset();
    }
}

// A file the database wrote reads back as entries that write the very same
// bytes: a save without an edit changes nothing, folders and comments
// included, with either line end.
TEST_F(TextDatabaseFileTest, AFileTheDatabaseWroteSavesToTheSameBytes) {
    struct Case {
        const char* what;
        std::function<void(TextDatabase&)> build;
    };
    // The cases build entries by edits, in orders a hand-written file would not suggest, such as a
    // folder heading that appears twice or holds nothing. The last one reads a file first and so
    // mixes read entries with an added key.
    const std::vector<Case> cases = {
        {"keys moved into folders",
         [](TextDatabase& db) {
             db.SetText("a", "1");
             db.SetText("b", "2");
             db.SetText("c", "3");
             db.SetFolder("a", "Menu");
             db.SetFolder("b", "Menu");
             db.SetFolder("c", "Story");
         }},
        {"folders added, one empty, one twice, a key back at the top level",
         [](TextDatabase& db) {
             db.InsertFolder("Menu", 0);
             db.SetText("start", "Start");
             db.SetFolder("start", "Menu");
             db.InsertFolder("Menu", db.GetEntryCount());
             db.InsertFolder("Empty", db.GetEntryCount());
             db.SetText("top", "level");
             db.InsertFolder("Menu/Deep", db.GetEntryCount());
             db.SetText("deep", "x");
             db.SetFolder("deep", "Menu/Deep");
         }},
        {"empty comments, keys without text, comments of marks",
         [](TextDatabase& db) {
             db.SetText("translated", "Trois");
             // An empty comment is still a comment and has to be told from none after the file is
             // read again.
             db.SetComment("translated", "");
             db.InsertKey("bare", db.GetEntryCount());
             db.SetComment("note only", "");
             db.SetText("marks", "a ## b");
             db.SetComment("marks", "## c =");
             db.SetText("cleared", "x");
             db.SetComment("cleared", "gone");
             db.ClearComment("cleared");
             db.SetFolder("marks", " spaced ");
         }},
        {"a read file's folder comments and comment lines",
         [this](TextDatabase& db) {
             // "### G ##" is a folder whose comment is empty, and the indented ### line is a
             // comment and no folder; both have to come back from the save as they were.
             WriteFile("Text Database.txt", "## head\n### F ## about F\nk=v\n  ### indented\nplain words\n### G ##\n");
             assets->Reload("Text Database.txt");
             // The reload reaches the database here; without it the key below would be added to
             // the entries from before the file was written.
             Drain();
             db.SetText("added", "later");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("Text Database.txt", "");
        manager->Reset();
        assets->Reload("Text Database.txt");
        Handle<TextDatabase> db = manager->GetCurrent();
        c.build(*db);
        // From here on db is a database read from the file, no longer the one that was built.
        const std::string written = SaveAndReload(db);
        EXPECT_EQ(SaveAndReload(db), written) << "the first save without an edit changed the file";
        for (const char* lineEnd : {"\n", "\r\n"}) {
            SCOPED_TRACE(lineEnd[0] == '\r' ? "CR LF" : "LF");
            std::string file;
            // Writes the same lines with the other line end, so the check below shows that a save
            // keeps the ends it found and does not settle on one kind.
            for (char ch : written) file += ch == '\n' ? std::string(lineEnd) : std::string(1, ch);
            WriteFile("Text Database.txt", file);
            manager->Reset();
            assets->Reload("Text Database.txt");
            db = manager->GetCurrent();
            EXPECT_EQ(SaveAndReload(db), file);
            // An edit keeps the file's line ends.
            db->SetText("one more", "x");
            const std::string edited = SaveAndReload(db);
            EXPECT_NE(edited.find(std::string("one more=x") + lineEnd), std::string::npos) << edited;
            // Counts an LF that follows a CR apart from a bare one. After the edit the file must
            // hold one kind alone: a single bare LF in a CR LF file makes lf 1 and fails.
            size_t crlf = 0, lf = 0;
            for (size_t i = 0; i < edited.size(); ++i)
                if (edited[i] == '\n') ++(i > 0 && edited[i - 1] == '\r' ? crlf : lf);
            EXPECT_EQ(lineEnd[0] == '\r' ? lf : crlf, 0u) << edited;
        }
    }
}

// Many databases made by random edits, of texts full of the marks, escapes
// and blanks the syntax gives a meaning to: each file, read back, saves to
// its very bytes.
TEST_F(TextDatabaseFileTest, RandomlyEditedDatabasesSaveToTheBytesTheyWrote) {
    // A fixed seed gives the same edits on each run, so the round named in a failure can be run
    // again.
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after a few steps, so they are shifted out
        // before the remainder is taken. n must not be 0.
        return (seed >> 8) % n;
    };
    const std::vector<std::string> pieces = {"a", "B", " ", "\v", "\t", "#", "##", "###", "=", "\\", "\"", "\n",
                                             "\r", "/", ".", "x.y", "\xC3\xA9", "\\n", "\\ ", ""};
    auto text = [&] {
        std::string out;
        // Joins none to four pieces, so marks can meet: "#" and "##" together give "###", and a
        // lone backslash can land before a blank or an =.
        for (uint32_t i = 0, n = next(5); i < n; ++i) out += pieces[next(uint32_t(pieces.size()))];
        return out;
    };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        WriteFile("Text Database.txt", "");
        manager->Reset();
        assets->Reload("Text Database.txt");
        Handle<TextDatabase> db = manager->GetCurrent();
        std::vector<std::string> keys;
        // Between 4 and 15 edits in a round.
        for (uint32_t step = 0, steps = 4 + next(12); step < steps; ++step) {
            // About a third of the keys are fresh and the rest were used before, so that edits
            // also meet entries that exist. The test for an empty list comes first and keeps next
            // from being called with 0.
            const std::string key = keys.empty() || next(3) == 0 ? text() : keys[next(uint32_t(keys.size()))];
            switch (next(7)) {
            case 0: db->SetText(key.c_str(), text().c_str()); break;
            case 1: db->SetComment(key.c_str(), text().c_str()); break;
            case 2: db->SetFolder(key.c_str(), text().c_str()); break;
            // The position runs from 0 up to the entry count, so it can be the very end; the added
            // 1 also keeps next from getting 0 while the database is empty.
            case 3: db->InsertFolder(text().c_str(), int(next(uint32_t(db->GetEntryCount() + 1)))); break;
            case 4: db->InsertKey(key.c_str(), int(next(uint32_t(db->GetEntryCount() + 1)))); break;
            case 5: db->ClearComment(key.c_str()); break;
            default: db->RemoveKey(key.c_str()); break;
            }
            // The key is remembered even after its removal, so later edits also address keys that
            // are gone.
            keys.push_back(key);
        }
        const std::string written = SaveAndReload(db);
        EXPECT_EQ(SaveAndReload(db), written);
    }
}

// The revision moves with every change of the entries and with a reload of
// the file, also one that keeps the number of keys; a look-up leaves it.
TEST_F(TextDatabaseFileTest, TheRevisionMovesWithEveryChangeAndReload) {
    WriteFile("Text Database.txt", "a=1\nb=2\n");
    Handle<TextDatabase> db = manager->GetCurrent();
    // The changes run in this order on one database, and each has to move the numbers past those
    // noted after the one before.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"a text", [&] { db->SetText("a", "one"); }},
        {"a comment", [&] { db->SetComment("a", "c"); }},
        {"a folder", [&] { db->SetFolder("a", "F"); }},
        {"a rename", [&] { db->RenameKey("b", "bee"); }},
        {"an order", [&] {
             const int order[] = {1, 0};
             const char* folders[] = {"", "F"};
             db->SetOrder(order, folders, 2);
         }},
        {"the file read again with as many keys", [&] {
             // Two keys replace two keys, so whoever compares counts to notice a change would miss
             // this one; the revision must tell.
             WriteFile("Text Database.txt", "x=1\ny=2\n");
             assets->Reload("Text Database.txt");
             Drain();
         }},
        {"a removal", [&] { db->RemoveKey("x"); }},
    };
    uint64_t revision = db->GetRevision();
    uint64_t listRevision = manager->GetRevision();
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        change();
        EXPECT_GT(db->GetRevision(), revision);
        // The manager's number moves with an edit inside one of its databases, so a reader that
        // shows several can watch this one alone.
        EXPECT_GT(manager->GetRevision(), listRevision);
        revision = db->GetRevision();
        listRevision = manager->GetRevision();
        // The second key exists and the first no longer does after the reload; neither look-up may
        // count as a change.
        db->GetText("a");
        db->HasKey("y");
        EXPECT_EQ(db->GetRevision(), revision);
    }
    EXPECT_STREQ(db->GetRowKeys()[0], "y");
    // A database added or dropped moves the manager's.
    manager->GetDatabase("German");
    EXPECT_GT(manager->GetRevision(), listRevision);
}

// The unsaved mark is what the entries hold against the file as last read
// or written: an edit put back by hand counts no more, and a write or a
// reading of the file clears it.
TEST_F(TextDatabaseFileTest, UnsavedEditsAreTheEntriesAgainstTheFile) {
    WriteFile("Text Database.txt", "a=1\nb=2\n");
    Handle<TextDatabase> db = manager->GetCurrent();
    // Swapping two entries is its own reverse: the first use of this order gives b, a and the
    // second gives a, b again. That is how the later step undoes it.
    const int order[] = {1, 0};
    const char* folders[] = {"", ""};
    const struct {
        const char* what;
        std::function<void()> change;
        bool unsaved;
    } steps[] = {
        {"as read", [] {}, false},
        {"a text changed", [&] { db->SetText("a", "one"); }, true},
        {"and changed back", [&] { db->SetText("a", "1"); }, false},
        {"a key added", [&] { db->SetText("c", "3"); }, true},
        {"and removed", [&] { db->RemoveKey("c"); }, false},
        {"an empty comment", [&] { db->SetComment("a", ""); }, true},
        {"written", [&] { ASSERT_TRUE(db->SaveToFile()); }, false},
        {"an order", [&] { db->SetOrder(order, folders, 2); }, true},
        // Written for a game to read: the file holds the order, but the
        // edits are still measured against the file as last saved.
        {"written for a game",
         [&] {
             ASSERT_TRUE(db->SaveToFile(true));
             EXPECT_EQ(ReadFile("Text Database.txt").rfind("b=2", 0), 0u) << ReadFile("Text Database.txt");
         },
         true},
        {"the order undone", [&] { db->SetOrder(order, folders, 2); }, false},
        {"the file read again",
         [&] {
             WriteFile("Text Database.txt", "x=9\n");
             assets->Reload("Text Database.txt");
             Drain();
         },
         false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(db->HasUnsavedEdits(), step.unsaved);
        // In these steps the two answers agree, because the file stays in place; a removed file is
        // looked at in the next test.
        EXPECT_EQ(db->NeedsWriting(), step.unsaved);
    }
    EXPECT_STREQ(db->GetText("x"), "9");
}

// A file another program removed offers no entries: the unsaved entries
// stay through its reload and a save writes them again. Without unsaved
// edits the database keeps the entries last read or written, and no save
// writes them back until an edit, which writes them all; Revert drops the
// edits, back to those entries while the file is gone, else to the file's.
TEST_F(TextDatabaseFileTest, AFileRemovedKeepsTheEntriesAndOnlyAnEditWritesThemAgain) {
    const std::string file = "Text Database (French).txt";
    WriteFile(file, "a=un\n");
    Handle<TextDatabase> db = manager->GetDatabase("French");
    // This edit is not saved when the file goes, so both the read key a and the added b have to
    // survive the reload.
    db->SetText("b", "deux");
    std::filesystem::remove(dir / file);
    assets->Reload(file.c_str());
    Drain();
    EXPECT_STREQ(db->GetOwnText("a"), "un");
    EXPECT_STREQ(db->GetOwnText("b"), "deux");
    EXPECT_TRUE(db->HasUnsavedEdits());
    EXPECT_TRUE(Logged("is gone"));
    ASSERT_TRUE(db->SaveToFile());
    EXPECT_EQ(ReadFile(file), "a=un\nb=deux\n");

    // Now the file goes while nothing is unsaved. The entries stay for look-ups, but SaveAll
    // succeeds without making the file again, so a deletion by hand is respected.
    std::filesystem::remove(dir / file);
    assets->Reload(file.c_str());
    Drain();
    EXPECT_STREQ(db->GetOwnText("a"), "un");
    EXPECT_STREQ(db->GetOwnText("b"), "deux");
    EXPECT_FALSE(db->HasUnsavedEdits());
    EXPECT_FALSE(db->NeedsWriting()) << "its file went";
    EXPECT_TRUE(manager->SaveAll());
    EXPECT_FALSE(std::filesystem::exists(dir / file));

    // One new key is enough to make the whole database due for writing again, although its file is
    // still gone.
    db->SetText("c", "trois");
    EXPECT_TRUE(db->NeedsWriting());
    assets->Reload(file.c_str());
    // No Drain stands between the reload and this call, so Revert has to take the state of the
    // asset itself. With no file to go back to, it returns to a and b as last written and drops c.
    db->Revert(db->GetTextAsset());
    EXPECT_EQ(db->BuildFileText(), "a=un\nb=deux\n") << "as last written";
    EXPECT_FALSE(db->HasUnsavedEdits());
    EXPECT_FALSE(db->NeedsWriting()) << "the edits given up";
    EXPECT_TRUE(manager->SaveAll());
    EXPECT_FALSE(std::filesystem::exists(dir / file));
    db->SetText("c", "trois");
    EXPECT_TRUE(manager->SaveAll());
    EXPECT_EQ(ReadFile(file), "a=un\nb=deux\nc=trois\n") << "every entry, the edit with them";
    // The file is back with other contents, so this Revert takes the file's entries: d comes in,
    // and the keys held before go together with the unsaved e.
    WriteFile(file, "d=quatre\n");
    db->SetText("e", "cinq");
    assets->Reload(file.c_str());
    db->Revert(db->GetTextAsset());
    EXPECT_FALSE(db->HasKey("e"));
    EXPECT_FALSE(db->HasKey("c"));
    EXPECT_STREQ(db->GetOwnText("d"), "quatre");
    EXPECT_FALSE(db->HasUnsavedEdits());
}

// Files that the plain writer wrote (every backslash doubled) read as before.
TEST_F(TextDatabaseFileTest, NewEscapesLeaveFilesOfThePlainWriterAlone) {
    WriteFile("Text Database.txt", "k\\\\=v\\\\#x\nc=C\\\\## note\n");
    Handle<TextDatabase> db = manager->GetCurrent();
    EXPECT_STREQ(db->GetText("k\\"), "v\\#x");
    EXPECT_STREQ(db->GetText("c"), "C\\");
    EXPECT_STREQ(db->GetOwnComment("c"), "note");
}

// The blank escapes mean blanks only at a field's ends, where the writer puts
// them: a backslash before a space or a 'v' inside a text reads as it did.
TEST_F(TextDatabaseFileTest, BlankEscapesInsideATextStayAsWritten) {
    // In the second value the escapes at the front become a vertical tab and a blank and the one
    // at the back a vertical tab, while the backslash between x and y stays. Reading them inside a
    // text as well would break the path C:\videos.
    WriteFile("Text Database.txt", "path=C:\\videos\\ new\nk\\ ey=\\v\\ x\\ y\\v\n");
    Handle<TextDatabase> db = manager->GetCurrent();
    EXPECT_STREQ(db->GetText("path"), "C:\\videos\\ new");
    EXPECT_STREQ(db->GetText("k\\ ey"), "\v x\\ y\v");
}

TEST_F(TextDatabaseFileTest, LinesOfOnlyBlanksAndVeryLongLinesLoad) {
    // One line of 200000 characters shows that no fixed line buffer cuts a value; the lines of
    // blanks around it, the last one without a line end, make no entries.
    const std::string longValue(200000, 'x');
    WriteFile("Text Database.txt", " \t \n\f\v\nlong=" + longValue + "\n   ");
    Handle<TextDatabase> db = manager->GetCurrent();
    EXPECT_EQ(db->GetEntryCount(), 1);
    EXPECT_EQ(std::string(db->GetText("long")), longValue);
}

// The file could not be read: it is never replaced by the empty database.
class FailingStorage : public StorageInterface {
public:
    explicit FailingStorage(Handle<StorageInterface> inner) : m_inner(std::move(inner)) {}
    // Part of a path; reads of paths that contain it fail. While it is empty no read is made to
    // fail.
    std::string failing;
    bool WriteFile(const char* path, const void* data, uint64_t size) override {
        return m_inner->WriteFile(path, data, size);
    }
    bool ReadFile(const char* path, uint8_t** out, uint64_t* size) override {
        // An empty string is found in every path, so without the test for it the storage would
        // refuse all reads.
        if (path && !failing.empty() && std::string(path).find(failing) != std::string::npos) return false;
        return m_inner->ReadFile(path, out, size);
    }
    bool Exists(const char* path) override { return m_inner->Exists(path); }
    void Load(const char* path) override { m_inner->Load(path); }
    bool GetCached(const char* path, uint8_t** data, uint64_t* size) override {
        return m_inner->GetCached(path, data, size);
    }
    bool IsFailed(const char* path) override { return m_inner->IsFailed(path); }
    void Unload(const char* path, bool freeData) override { m_inner->Unload(path, freeData); }
    void Finish() override {}

private:
    Handle<StorageInterface> m_inner;
};

TEST_F(TextDatabaseFileTest, UnreadableFileIsNeverWrittenOver) {
    Handle<FailingStorage> storage = NewObject<FailingStorage>(pool, root->contentStorage);
    // Set before the database is first asked for, because the failure has to meet its first
    // reading.
    storage->failing = "Text Database (French).txt";
    assets->SetStorage(Handle<StorageInterface>(storage));
    const std::string french = "bonjour=Bonjour\n";
    WriteFile("Text Database (French).txt", french);
    WriteFile("Text Database (Empty).txt", "");

    Handle<TextDatabase> fr = manager->GetDatabase("French");
    EXPECT_TRUE(fr->IsFailed());
    EXPECT_TRUE(Logged("Text Database (French).txt"));
    // The edit is accepted in memory, which would give SaveAll something to write if the failure
    // did not hold it back.
    fr->SetText("new", "key");
    // The failed read has logged the file name already; with the log cleared, the check after
    // SaveAll can be met just by a message from the save.
    CapturedLog().clear();
    manager->GetDatabase("Empty")->SetText("e", "1");
    manager->SaveAll();
    EXPECT_EQ(ReadFile("Text Database (French).txt"), french);
    EXPECT_TRUE(Logged("Text Database (French).txt"));
    EXPECT_EQ(ReadFile("Text Database.txt"), "");       // the empty default writes nothing yet
    EXPECT_EQ(ReadFile("Text Database (Empty).txt"), "e=1\n"); // an empty file is an ordinary database

    // A later successful read ends the refusal.
    storage->failing.clear();
    // The failed state ends with this reading. The file's entries replace what was edited
    // meanwhile, so the key new is missing from the text expected at the end.
    assets->Reload("Text Database (French).txt");
    Drain();
    EXPECT_FALSE(fr->IsFailed());
    EXPECT_STREQ(fr->GetText("bonjour"), "Bonjour");
    fr->SetText("merci", "Merci");
    EXPECT_TRUE(fr->SaveToFile());
    EXPECT_EQ(ReadFile("Text Database (French).txt"), "bonjour=Bonjour\nmerci=Merci\n");
}

TEST_F(TextDatabaseFileTest, MissingFileIsCreatedOnFirstSave) {
    // A file that does not exist is no failed read: the database starts empty and may be saved,
    // unlike one whose file is there but cannot be read.
    Handle<TextDatabase> db = manager->GetDatabase("German");
    EXPECT_FALSE(db->IsFailed());
    EXPECT_EQ(db->GetEntryCount(), 0);
    db->SetText("hallo", "Hallo");
    EXPECT_TRUE(db->SaveToFile());
    EXPECT_EQ(ReadFile("Text Database (German).txt"), "hallo=Hallo\n");
}

// A database without entries is an empty file: deleted keys stay deleted,
// and a new empty database gets its file at the first save.
TEST_F(TextDatabaseFileTest, AnEmptyDatabaseIsSavedAsAnEmptyFile) {
    WriteFile("Text Database.txt", "a=1\nb=2\n");
    Handle<TextDatabase> db = manager->GetCurrent();
    ASSERT_EQ(db->GetEntryCount(), 2);
    db->RemoveKey("a");
    db->RemoveKey("b");
    EXPECT_TRUE(db->SaveToFile());
    // Asked for separately, since empty contents alone would not prove that there is a file.
    EXPECT_TRUE(std::filesystem::exists(dir / "Text Database.txt"));
    EXPECT_EQ(ReadFile("Text Database.txt"), "");
    manager->Reset();
    assets->Reload("Text Database.txt");
    EXPECT_EQ(manager->GetCurrent()->GetEntryCount(), 0) << "the keys came back";
    EXPECT_FALSE(manager->GetCurrent()->IsFailed());

    manager->GetDatabase("German");
    EXPECT_TRUE(manager->SaveAll());
    EXPECT_TRUE(std::filesystem::exists(dir / "Text Database (German).txt"));
    EXPECT_EQ(ReadFile("Text Database (German).txt"), "");
    // Collects names that begin with a dot, as a save that leaves its temporary file behind would
    // show.
    std::vector<std::string> hidden;
    for (const auto& item : std::filesystem::directory_iterator(dir.Path()))
        if (item.path().filename().string()[0] == '.') hidden.push_back(item.path().filename());
    // The message is built on failure alone, so front is not called on an empty list.
    EXPECT_TRUE(hidden.empty()) << "a temporary file is left: " << hidden.front();
}

// A write that fails is logged with the file and the cause, and SaveAll says
// which databases were not written.
TEST_F(TextDatabaseFileTest, AFailedWriteIsLoggedAndReportedBySaveAll) {
    Handle<TextDatabase> db = manager->GetCurrent();
    db->SetText("greeting", "hi");
    manager->GetDatabase("German")->SetText("hallo", "Hallo");
    // Points at a folder that does not exist, which makes the writes fail while the edits in
    // memory stay valid.
    assets->SetBaseFolder((dir / "missing/").c_str());
    CapturedLog().clear();
    EXPECT_FALSE(db->SaveToFile());
    EXPECT_TRUE(Logged("Text Database.txt"));
    EXPECT_TRUE(Logged("No such file or directory"));

    std::vector<std::string> failed;
    EXPECT_FALSE(manager->SaveAll(&failed));
    EXPECT_EQ(failed, (std::vector<std::string>{"Text Database.txt", "Text Database (German).txt"}));
    assets->SetBaseFolder(base.c_str());
    failed.clear();
    // A failed write must leave the edits unsaved; if it had cleared the mark, this call would
    // have nothing to write and the greeting would be lost.
    EXPECT_TRUE(manager->SaveAll(&failed));
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(ReadFile("Text Database.txt"), "greeting=hi\n");
}

TEST_F(TextDatabaseFileTest, KeysWithoutValueSurviveTwoRounds) {
    // Two spellings of a key without a value, one bare and one with a comment; the calls below
    // make two more such keys by adding a comment or a folder to an unknown key.
    WriteFile("Text Database.txt", "empty=\nempty2=## only a comment\n");
    Handle<TextDatabase> db = manager->GetCurrent();
    db->SetComment("made", "by SetComment");
    db->SetFolder("moved", "Elsewhere");
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(db->SaveToFile());
        manager->Reset();
        assets->Reload("Text Database.txt");
        db = manager->GetCurrent();
        for (const char* key : {"empty", "empty2", "made", "moved"}) {
            SCOPED_TRACE(key);
            EXPECT_TRUE(db->HasKey(key));
            // The key is there while its value handle is invalid. An empty string in its place
            // would be another entry.
            EXPECT_FALSE(db->GetEntries()[static_cast<size_t>(db->FindEntry(key))].value.IsValid());
        }
        EXPECT_STREQ(db->GetOwnComment("made"), "by SetComment");
        EXPECT_STREQ(db->GetFolder("moved"), "Elsewhere");
    }
    // Keys at the top level come first and a folder heading follows after a blank line, so made
    // stays outside Elsewhere.
    EXPECT_EQ(ReadFile("Text Database.txt"), "empty=\nempty2=## only a comment\nmade=## by SetComment\n\n### Elsewhere\nmoved=\n");
}

TEST_F(TextDatabaseFileTest, HotReloadInTheEditorOnly) {
    WriteFile("Text Database.txt", "k=old\n");
    Handle<TextDatabase> db = manager->GetCurrent();
    ASSERT_TRUE(db->GetReceiver().IsValid());
    WriteFile("Text Database.txt", "k=new\n");
    assets->Reload("Text Database.txt");
    // Reload alone does not touch the entries; the database takes the new text when the event is
    // delivered by Drain.
    EXPECT_STREQ(db->GetText("k"), "old");
    // Every box reads its text again, in the same pass.
    EXPECT_EQ(Drain(), std::vector<std::string>{"*"});
    EXPECT_STREQ(db->GetText("k"), "new");
    assets->Reload("Text Database.txt");
    EXPECT_TRUE(Drain().empty()) << "the same entries: no box has anything to read again";

    // Once the database is gone its receiver stays quiet.
    const int64_t assetId = db->GetTextAsset().GetId();
    manager->Reset();
    // The test's own handle would keep the database alive after Reset, and its receiver with it.
    db = Handle<TextDatabase>();
    const EventManager::ReceiverSet* set = root->eventManager->FindReceivers(assetId);
    // No set and an empty set both mean that nobody listens for this asset.
    EXPECT_TRUE(!set || set->empty());
    assets->Reload("Text Database.txt");
    Drain();
}

TEST_F(TextDatabaseFileTest, PlayRootDatabaseHasNoReceiver) {
    manager->Reset();
    UnregisterAppRoot(pool);
    MakeRoot(AppRoot::kModePlayer);
    WriteFile("Text Database.txt", "k=old\n");
    Handle<TextDatabase> db = manager->GetCurrent();
    // Without a receiver the reload below has no way to the entries, so a running game keeps the
    // texts it started with.
    EXPECT_FALSE(db->GetReceiver().IsValid());
    WriteFile("Text Database.txt", "k=new\n");
    assets->Reload("Text Database.txt");
    Drain();
    EXPECT_STREQ(db->GetText("k"), "old");
}

// One pass over a large file: the index is built once, not once per line.
TEST_F(TextDatabaseFileTest, TwentyThousandLinesLoad) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "key" + std::to_string(i) + "=value " + std::to_string(i) + "\n";
    WriteFile("Text Database.txt", text);
    Handle<TextDatabase> db = manager->GetCurrent();
    EXPECT_EQ(db->GetEntryCount(), 20000);
    EXPECT_STREQ(db->GetText("key19999"), "value 19999");
    EXPECT_TRUE(db->SaveToFile());
    // Nothing in these lines needs an escape, so the save has to give back the text in its order,
    // byte for byte.
    EXPECT_EQ(ReadFile("Text Database.txt"), text);
}

TEST_F(TextDatabaseFileTest, WithoutAProjectFolderNothingLandsInTheWorkingFolder) {
    // With an empty base folder a path would be the bare file name, which the system takes
    // relative to the working folder; the save has to refuse instead.
    assets->SetBaseFolder("");
    Handle<TextDatabase> db = manager->GetCurrent();
    db->SetText("greeting", "hi");
    EXPECT_FALSE(db->SaveToFile());
    manager->SaveAll();
    // Looks for the bare name in the working folder; access returns 0 when the file is there.
    EXPECT_NE(::access(db->GetFileName(), F_OK), 0) << "written relative to the working folder";
}

} // namespace
} // namespace PL

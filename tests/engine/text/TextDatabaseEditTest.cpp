/*
 * Checks how a text database answers look-ups, takes edits and tells the text boxes about them. A
 * test writes a database file or edits an empty one, works through the database's methods and
 * compares entries, row keys or file text with what it expects. Drain delivers the queued events
 * and returns their keys, with "*" for one that makes every box read again, so tests that compare
 * events first drain those of the loading. Look-ups go from the current database down a chain to
 * the default one, while the GetOwn methods answer from one database. Some tables of cases run on
 * one database in order, so their rows cannot be moved freely.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "TextDatabaseTestSupport.h"
#include "engine/core/TimeManager.h"

namespace PL {
namespace {

using Keys = std::vector<std::string>;

class TextDatabaseEditTest : public TextRootTest {
protected:
    // Loads the text as the default database and drains, so that what a test drains later comes
    // from its own edits.
    Handle<TextDatabase> Make(const std::string& file) {
        WriteFile("Text Database.txt", file);
        Handle<TextDatabase> db = manager->GetCurrent();
        Drain();
        return db;
    }
    // Folder and comment lines have a null key, shown here as "-" because a std::string cannot be
    // made from null.
    static Keys RowKeys(const TextDatabase& db) {
        Keys out;
        for (const char* k : db.GetRowKeys()) out.push_back(k ? k : "-");
        return out;
    }
};

// French has the key bare without a value, and having the key is enough to end the look-up: the
// text is empty, not "def value". A missing comment does not end it, so both gives the French text
// "fr" together with the default's "def note".
TEST_F(TextDatabaseEditTest, FallbackChainStopsAtAKeyWithoutValueButCommentsGoOn) {
    WriteFile("Text Database.txt", "both=def ## def note\nbare=def value ## def bare note\nonlydef=D\n");
    WriteFile("Text Database (French).txt", "both=fr\nbare=\nnocomment=x\n");
    manager->SetCurrent("French");
    Handle<TextDatabase> fr = manager->GetCurrent();
    struct Case {
        const char* key;
        const char* text;
        const char* own;
        const char* comment;
    };
    for (const Case& c : std::vector<Case>{{"both", "fr", "fr", "def note"},
                                           {"bare", "", "", "def bare note"},
                                           {"onlydef", "D", "", ""},
                                           {"missing", "", "", ""}}) {
        SCOPED_TRACE(c.key);
        EXPECT_STREQ(fr->GetText(c.key), c.text);
        EXPECT_STREQ(fr->GetOwnText(c.key), c.own);
        EXPECT_STREQ(fr->GetComment(c.key), c.comment);
    }
    EXPECT_STREQ(fr->GetOwnComment("both"), "");
    EXPECT_STREQ(fr->GetText(nullptr), "");
}

TEST_F(TextDatabaseEditTest, FindEntryKeyChoicesAndHasKey) {
    // The entries are numbered 0 to 5 with the comment line as 0, so a is entry 1, although its
    // text comes from entry 4. Key choices leave out the comment, the file reference and the empty
    // key, which makes b choice 1. The empty key can be found as entry 5, yet HasKey denies it.
    Handle<TextDatabase> db = Make("## c\na=1\nsnd.wav=snd_fr.wav\nb=2\na=3\n=empty key\n");
    struct Case {
        const char* key;
        int entry, choice;
        bool has;
    };
    for (const Case& c : std::vector<Case>{{"a", 1, 0, true},
                                           {"b", 3, 1, true},
                                           {"snd.wav", 2, -1, true},
                                           {"", 5, -1, false},
                                           {"zzz", -1, -1, false}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(db->FindEntry(c.key), c.entry);
        EXPECT_EQ(db->IndexOfKeyChoice(c.key), c.choice);
        EXPECT_EQ(db->HasKey(c.key), c.has);
    }
    EXPECT_STREQ(db->GetText("a"), "3"); // the last of duplicates
    EXPECT_STREQ(db->GetCommentAt(0), "## c");
    // With six entries, 6 is the first index past the end; indexes outside the list give an empty
    // answer instead of a read out of bounds.
    for (int index : {-1, 6, 1000}) {
        EXPECT_STREQ(db->GetCommentAt(index), "");
        EXPECT_FALSE(db->IsFolderAt(index));
    }
}

TEST_F(TextDatabaseEditTest, SetTextOfNewKnownAndFileReferenceKeys) {
    Handle<TextDatabase> db = Make("dup=first\ndup=second\nbare=\nsfx/a.wav=sfx/a_fr.wav\n");
    struct Case {
        const char* key;
        const char* value;
        int entry;          // the entry whose kind is looked at
        TextEntryKind kind; // after the call
    };
    // New keys are appended, so new becomes entry 4 and newfile.png entry 5. The kind is worked
    // out again at each SetText from both key and value: sfx/a.wav becomes Text with plain words
    // and a file reference again with a file name.
    const std::vector<Case> cases = {
        {"new", "N", 4, TextEntryKind::Text},
        {"newfile.png", "other.qqq", 5, TextEntryKind::FileReference},
        {"dup", "changed", 0, TextEntryKind::Text},
        {"bare", "now set", 2, TextEntryKind::Text},
        {"sfx/a.wav", "plain words", 3, TextEntryKind::Text},
        {"sfx/a.wav", "sfx/a_de.wav", 3, TextEntryKind::FileReference},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        db->SetText(c.key, c.value);
        EXPECT_STREQ(db->GetText(c.key), c.value);
        EXPECT_EQ(db->GetEntries()[static_cast<size_t>(c.entry)].kind, c.kind);
    }
    // The duplicate's second value changed; the first kept its text.
    EXPECT_EQ(db->GetEntries()[0].value->Str(), "first");
    EXPECT_EQ(db->GetEntries()[1].value->Str(), "changed");
    // File references are not key choices and add no characters.
    EXPECT_EQ(db->IndexOfKeyChoice("newfile.png"), -1);
    // The letter q occurs in "other.qqq" and nowhere else, so finding it would mean that a file
    // reference was counted.
    const std::vector<uint32_t> used = db->GetUsedCharacters();
    EXPECT_FALSE(std::count(used.begin(), used.end(), uint32_t('q')));
    // The asset's text follows every SetText.
    EXPECT_NE(db->GetTextAsset()->GetText()->Str().find("bare=now set\n"), std::string::npos);
}

TEST_F(TextDatabaseEditTest, ArgumentsPointingIntoTheDatabaseStayValid) {
    Handle<TextDatabase> db = Make("a=1\nb=2\n");
    // Both arguments point into the storage this call changes, so it must not use them after it
    // has freed or moved what they point at. Here a takes the text of b and becomes "2".
    db->SetText(db->GetRowKeys()[0], db->GetText("b"));
    EXPECT_STREQ(db->GetText("a"), "2");
    EXPECT_TRUE(db->RenameKey(db->GetRowKeys()[1], "c"));
    db->RemoveKey(db->GetRowKeys()[0]);
    EXPECT_EQ(RowKeys(*db), (Keys{"c"}));
    // One event comes from SetText, two from the rename (old and new name) and one from the
    // removal.
    EXPECT_EQ(Drain(), (Keys{"a", "b", "c", "a"}));
}

TEST_F(TextDatabaseEditTest, SetCommentAndSetFolder) {
    Handle<TextDatabase> db = Make("a=1 ## old\nb=2\n### F\nc=3\n");
    db->SetComment("a", "new");
    db->SetComment("b", "given");
    // d is not in the file, and neither is e below: giving a comment or a folder to an unknown key
    // adds the key, without a value.
    db->SetComment("d", "fresh");
    db->SetFolder("c", "G");
    db->SetFolder("a", "H");
    db->SetFolder("e", "I");
    struct Case {
        const char* key;
        const char* comment;
        const char* folder;
    };
    for (const Case& c : std::vector<Case>{
             {"a", "new", "H"}, {"b", "given", ""}, {"c", "", "G"}, {"d", "fresh", ""}, {"e", "", "I"}}) {
        SCOPED_TRACE(c.key);
        EXPECT_STREQ(db->GetOwnComment(c.key), c.comment);
        EXPECT_STREQ(db->GetFolder(c.key), c.folder);
    }
    // Moving one key leaves its neighbours where they were.
    EXPECT_STREQ(db->GetFolder("b"), "");
    EXPECT_FALSE(db->GetEntries()[4].value.IsValid());
}

TEST_F(TextDatabaseEditTest, RenameKeyAndItsRefusals) {
    Handle<TextDatabase> db = Make("a=1\nb=2\nx.wav=y.wav\n");
    // Three refusals: the name it already has, a key that is not there, and a name that is taken.
    // The last protects b, which would otherwise end up as a duplicate.
    EXPECT_FALSE(db->RenameKey("a", "a"));
    EXPECT_FALSE(db->RenameKey("missing", "z"));
    EXPECT_FALSE(db->RenameKey("a", "b"));
    EXPECT_TRUE(db->RenameKey("a", "z"));
    EXPECT_STREQ(db->GetText("z"), "1");
    EXPECT_FALSE(db->HasKey("a"));
    // The kind follows the new name.
    EXPECT_TRUE(db->RenameKey("x.wav", "plain"));
    EXPECT_EQ(db->GetEntries()[2].kind, TextEntryKind::Text);
    // q stays Text although its value looks like a file name, because the key does not; the rename
    // to q.wav then completes the pair.
    db->SetText("q", "r.wav");
    EXPECT_TRUE(db->RenameKey("q", "q.wav"));
    EXPECT_EQ(db->GetEntries()[3].kind, TextEntryKind::FileReference);
    // A box of either name reads its text again; the refusals tell none.
    EXPECT_EQ(Drain(), (Keys{"a", "z", "x.wav", "plain", "q", "q", "q.wav"}));
}

TEST_F(TextDatabaseEditTest, RemoveInsertAndOrder) {
    Handle<TextDatabase> db = Make("a=1\nb=2\na=3\nc=4\n");
    // Removal takes every entry of the key, so both a=1 and a=3 go and no older duplicate comes to
    // light.
    db->RemoveKey("a");
    EXPECT_EQ(RowKeys(*db), (Keys{"b", "c"}));
    db->InsertKey("k", 1);
    db->InsertKey("b", 0); // present already: nothing
    db->InsertFolder("F", 0);
    EXPECT_EQ(RowKeys(*db), (Keys{"-", "b", "k", "c"}));
    EXPECT_TRUE(db->IsFolderAt(0));

    struct Case {
        std::vector<int> indexes;
        std::vector<const char*> folders;
        Keys expected;
    };
    // The indexes refer to the order the previous case left, and an entry that is not listed is
    // dropped. From F, b, k, c the list {3, 1} keeps c and b; two entries remain, so index 2 is
    // out of range afterwards. A refused list changes nothing, while an empty one is accepted and
    // clears the database.
    const std::vector<Case> cases = {
        {{3, 1}, {"X", "Y"}, {"c", "b"}},
        {{0, 0}, {"", ""}, {"c", "b"}}, // repeated: refused whole
        {{0, 2}, {"", ""}, {"c", "b"}}, // out of range: refused whole
        {{-1}, {""}, {"c", "b"}},
        {{1, 0}, {"Z", nullptr}, {"b", "c"}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        db->SetOrder(c.indexes.data(), c.folders.data(), static_cast<int>(c.indexes.size()));
        EXPECT_EQ(RowKeys(*db), c.expected);
    }
    EXPECT_EQ(db->GetEntryCount(), 0);
}

TEST_F(TextDatabaseEditTest, SetOrderGivesFolders) {
    Handle<TextDatabase> db = Make("a=1\n### F\nb=2\nc=3\n");
    // Index 1 is the line of folder F and is left out. The folder headings in the file text come
    // from the names given per key, with one heading for neighbours that share a name.
    const int order[] = {3, 0, 2};
    const char* folders[] = {"New", "New", "F"};
    db->SetOrder(order, folders, 3);
    EXPECT_EQ(RowKeys(*db), (Keys{"c", "a", "b"}));
    EXPECT_STREQ(db->GetFolder("a"), "New");
    EXPECT_STREQ(db->GetFolder("b"), "F");
    EXPECT_EQ(db->BuildFileText(), "\n### New\nc=3\na=1\n\n### F\nb=2\n");
}

TEST_F(TextDatabaseEditTest, UsedCharactersAndChangeFrame) {
    Handle<TextDatabase> db = Make("k=ab\n");
    EXPECT_GE(db->GetChangeFrame(), 0); // stamped by the load
    // Two updates move the frame count on, so the stamp expected below can be told from the one
    // the load left.
    root->timeManager->Update();
    root->timeManager->Update();
    const int32_t frame = static_cast<int32_t>(root->timeManager->GetFrameCount());
    // A value no frame has, so that a new stamp, or its absence, can be seen.
    db->SetChangeFrame(-1);
    EXPECT_FALSE(db->AddUsedCharacters("ba"));
    EXPECT_EQ(db->GetChangeFrame(), -1);
    EXPECT_TRUE(db->AddUsedCharacters("\xC3\xA9z"));
    EXPECT_EQ(db->GetChangeFrame(), frame);
    char* utf8 = db->GetUsedCharactersUtf8();
    // Characters of the key count as well as those of the value, and they come in code point order
    // without repeats. The buffer belongs to the caller, who frees it with std::free.
    EXPECT_STREQ(utf8, "abkz\xC3\xA9");
    std::free(utf8);
    // The chain's characters are merged in.
    WriteFile("Text Database (Fr).txt", "k=\xE2\x82\xAC\n");
    manager->SetCurrent("Fr");
    utf8 = manager->GetCurrent()->GetUsedCharactersUtf8();
    EXPECT_STREQ(utf8, "abkz\xC3\xA9\xE2\x82\xAC");
    std::free(utf8);
}

TEST_F(TextDatabaseEditTest, SetTextWithNewCharactersStillSavesAndTellsTheBoxes) {
    Handle<TextDatabase> db = Make("greet=Hello\n");
    // The result tells whether the text brought characters not used before, not whether the edit
    // worked: the o with dots is new and gives true, while "Hall" below gives false and is still
    // stored and told to the boxes.
    EXPECT_TRUE(db->SetText("greet", "Hall\xC3\xB6"));
    EXPECT_EQ(db->GetTextAsset()->GetText()->Str(), "greet=Hall\xC3\xB6\n");
    EXPECT_EQ(Drain(), (Keys{"greet"}));
    EXPECT_FALSE(db->SetText("greet", "Hall"));
    EXPECT_EQ(Drain(), (Keys{"greet"}));
}

TEST_F(TextDatabaseEditTest, FileNamesFollowTheNameRule) {
    struct Case {
        const char* name;
        const char* file;
    };
    // Default gets the bare file name and other names go into brackets. A slash or question mark
    // becomes an underscore, so "../up/x" turns into ".._up_x" and cannot lead out of the folder;
    // dots, blanks and the bytes of UTF-8 letters stay.
    for (const Case& c : std::vector<Case>{{"Default", "Text Database.txt"},
                                           {"Fran\xC3\xA7" "ais", "Text Database (Fran\xC3\xA7" "ais).txt"},
                                           {"../up/x", "Text Database (.._up_x).txt"},
                                           {"fr?", "Text Database (fr_).txt"},
                                           {"A-b_c 9", "Text Database (A-b_c 9).txt"}}) {
        SCOPED_TRACE(c.name);
        Handle<TextDatabase> db = manager->GetDatabase(c.name);
        EXPECT_STREQ(db->GetName(), c.name);
        EXPECT_STREQ(db->GetFileName(), c.file);
    }
}

// Which occasions queue a 'TKCE' on the owning root, and with which key.
TEST_F(TextDatabaseEditTest, TextKeyEventsInTheEditorRoot) {
    WriteFile("Text Database.txt", "a=1\nb=2\n");
    WriteFile("Text Database (French).txt", "a=un\n");
    Handle<TextDatabase> db = manager->GetCurrent();
    Drain();
    struct Case {
        const char* what;
        std::function<void()> run;
        Keys events;
    };
    // Each case starts from what the earlier ones left: the key c that is added here is renamed
    // later. Push stays silent for a database already in the chain, whereas SetCurrent tells the
    // boxes even when the database is current already.
    const std::vector<Case> cases = {
        {"SetText of a changed value", [&] { db->SetText("a", "one"); }, {"a"}},
        {"SetText of the same value", [&] { db->SetText("a", "one"); }, {}},
        // A key new to the database stops the look-up down the chain.
        {"SetText of a new key", [&] { db->SetText("c", "3"); }, {"c"}},
        {"SetText giving a bare key its value", [&] {
             // The bare key already ends the look-up down the chain, so inserting it changes what
             // a box reads and queues d; giving it a value queues d once more.
             db->InsertKey("d", 0);
             db->SetText("d", "4");
         }, {"d", "d"}},
        {"SetComment", [&] { db->SetComment("a", "note"); }, {}},
        {"SetFolder", [&] { db->SetFolder("a", "F"); }, {}},
        {"RenameKey", [&] { db->RenameKey("c", "cc"); }, {"c", "cc"}},
        {"SetOrder", [&] { const int o[] = {1, 0, 2, 3}; db->SetOrder(o, nullptr, 4); }, {}},
        {"SetComment of a new key", [&] { db->SetComment("e", "note"); }, {"e"}},
        {"RemoveKey", [&] { db->RemoveKey("b"); }, {"b"}},
        {"RemoveKey of nothing", [&] { db->RemoveKey("b"); }, {}},
        {"reload of the file that holds the entries", [&] { assets->Reload("Text Database.txt"); }, {}},
        {"reload of a file another program changed",
         [&] {
             WriteFile("Text Database.txt", "a=1\n");
             assets->Reload("Text Database.txt");
         },
         {"*"}},
        {"SetCurrent to another", [&] { manager->SetCurrent("French"); }, {"*"}},
        {"Push", [&] { manager->Push("Slang"); }, {"*"}},
        {"Push of one in the chain", [&] { manager->Push("French"); }, {}},
        {"Push of the current", [&] { manager->Push("Slang"); }, {}},
        {"SetCurrent to Default", [&] { manager->SetCurrent("Default"); }, {"*"}},
        {"SetCurrent to the current", [&] { manager->SetCurrent("Default"); }, {"*"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.run();
        EXPECT_EQ(Drain(), c.events);
    }
}

TEST_F(TextDatabaseEditTest, SetTextPostsNothingOutsideTheEditor) {
    // The editor root's databases are dropped before the root goes, and a root in player mode
    // takes its place.
    manager->Reset();
    UnregisterAppRoot(pool);
    MakeRoot(AppRoot::kModePlayer);
    WriteFile("Text Database.txt", "a=1\n");
    Handle<TextDatabase> db = manager->GetCurrent();
    db->SetText("a", "2");
    EXPECT_STREQ(db->GetText("a"), "2");
    EXPECT_TRUE(Drain().empty());
    // Removal still queues its event in this mode, unlike SetText.
    db->RemoveKey("a");
    EXPECT_EQ(Drain(), (Keys{"a"}));
}

} // namespace
} // namespace PL

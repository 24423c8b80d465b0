#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "TextDatabaseTestSupport.h"
#include "engine/core/TimeManager.h"
#include "engine/core/Utf8.h"

namespace PL {
namespace {

using Names = std::vector<std::string>;

class TextDatabaseManagerTest : public TextRootTest {
protected:
    Names AllNames() {
        Names out;
        const char* const* names = manager->GetNames();
        for (int i = 0; names && i < manager->GetCount(); ++i) out.push_back(names[i]);
        return out;
    }
    Names Chain() {
        Names out;
        for (Handle<TextDatabase> d = manager->GetCurrent(); d.IsValid(); d = d->GetFallback()) out.push_back(d->GetName());
        return out;
    }
};

TEST_F(TextDatabaseManagerTest, FreshRootStartsOnDefaultReadFromItsFile) {
    WriteFile("Text Database.txt", "hello=Hello\n");
    EXPECT_EQ(manager->GetCount(), 0);
    EXPECT_EQ(manager->GetSwitchFrame(), -1);
    Handle<TextDatabase> db = root->GetTextDatabase();
    ASSERT_TRUE(db.IsValid());
    EXPECT_STREQ(db->GetName(), "Default");
    EXPECT_STREQ(db->GetFileName(), "Text Database.txt");
    EXPECT_STREQ(db->GetText("hello"), "Hello");
    EXPECT_EQ(AllNames(), (Names{"Default"}));
}

TEST_F(TextDatabaseManagerTest, ChainLooksKeysUpThroughPushedDatabases) {
    WriteFile("Text Database.txt", "k1=d1\nk2=d2\nk3=d3\n");
    WriteFile("Text Database (French).txt", "k1=f1\nk2=f2\n");
    WriteFile("Text Database (Slang).txt", "k1=s1\n");
    manager->SetCurrent("French");
    EXPECT_EQ(Chain(), (Names{"French", "Default"}));
    manager->Push("Slang");
    EXPECT_EQ(Chain(), (Names{"Slang", "French", "Default"}));
    Handle<TextDatabase> top = root->GetTextDatabase();
    EXPECT_STREQ(top->GetText("k1"), "s1");
    EXPECT_STREQ(top->GetText("k2"), "f2");
    EXPECT_STREQ(top->GetText("k3"), "d3");
    // A push of one already in the chain changes nothing and posts nothing.
    Drain();
    manager->Push("French");
    manager->Push("Default");
    EXPECT_EQ(Chain(), (Names{"Slang", "French", "Default"}));
    EXPECT_TRUE(Drain().empty());
    // Set replaces the chain.
    manager->SetCurrent("Slang");
    EXPECT_EQ(Chain(), (Names{"Slang", "Default"}));
    EXPECT_STREQ(root->GetTextDatabase()->GetText("k2"), "d2");
}

TEST_F(TextDatabaseManagerTest, ListOrderNamesAndLookups) {
    manager->GetDatabase("French");
    EXPECT_EQ(AllNames(), (Names{"Default", "French"}));
    manager->Create("German");
    manager->Create("French"); // present: nothing
    EXPECT_EQ(AllNames(), (Names{"Default", "French", "German"}));
    EXPECT_EQ(manager->IndexOf("German"), 2);
    EXPECT_EQ(manager->IndexOf("german"), -1); // case counts
    EXPECT_TRUE(manager->Exists("French"));
    EXPECT_EQ(manager->GetDatabase("French")->GetFallback(), manager->GetDatabase("Default"));
    EXPECT_FALSE(manager->GetDatabase("Default")->GetFallback().IsValid());
    manager->Reset();
    EXPECT_EQ(manager->GetNames(), nullptr);
    EXPECT_STREQ(manager->GetCurrentName()->CStr(), "Default");
}

// One file, one database: a name whose file (its own, letter case ignored,
// or the one an older version wrote for it) another database reads gives
// that database, in whichever order the names are asked for.
TEST_F(TextDatabaseManagerTest, AFileIsReadByOneDatabaseWhicheverNameAsksFirst) {
    struct Lookup {
        const char* name;
        const char* database; // the one given
        const char* file;     // the file it reads
    };
    struct Case {
        const char* what;
        std::vector<std::string> files;
        const char* registered; // a file registered first, as the editor does at open; null: none
        std::vector<Lookup> lookups;
    };
    const Case cases[] = {
        {"two names of one older file", {"fr_"}, nullptr,
         {{"fr?", "fr?", "fr_"}, {"fr!", "fr?", "fr_"}}},
        {"the older name first", {"pt_BR"}, nullptr,
         {{"pt.BR", "pt.BR", "pt_BR"}, {"pt_BR", "pt.BR", "pt_BR"}}},
        {"the file's own name first", {"pt_BR"}, nullptr,
         {{"pt_BR", "pt_BR", "pt_BR"}, {"pt.BR", "pt_BR", "pt_BR"}}},
        {"each has a file of its own", {"pt_BR", "pt.BR"}, nullptr,
         {{"pt.BR", "pt.BR", "pt.BR"}, {"pt_BR", "pt_BR", "pt_BR"}}},
        {"an older file registered under its own name", {"Fran__ais"}, "Fran__ais",
         {{"Fran\xC3\xA7" "ais", "Fran__ais", "Fran__ais"}}},
        {"letter case", {"Hero"}, nullptr,
         {{"Hero", "Hero", "Hero"}, {"hero", "Hero", "Hero"}, {"HERO", "Hero", "Hero"}}},
        {"letter case beyond ASCII", {"Fran\xC3\xA7" "ais"}, nullptr,
         {{"Fran\xC3\xA7" "ais", "Fran\xC3\xA7" "ais", "Fran\xC3\xA7" "ais"},
          {"FRAN\xC3\x87" "AIS", "Fran\xC3\xA7" "ais", "Fran\xC3\xA7" "ais"}}},
        // Each file by its own name, then by another form: a capital of
        // another script, a sign for a letter, an accent typed apart.
        {"other scripts, signs and composition",
         {"\xC6\xA0n", "\xC6\xAF" "a", "\xC8\x98tiri", "\xC8\x9A" "ar\xC4\x83", "\xC6\x8F", "\xC7\x8D", "\xC6\x81",
          "Gro\xC3\x9F", "Ga\xC5\xBFt", "\xC2\xB5m", "kg", "\xC3\xA5", "\xE1\x82\xA0", "\xE1\xB2\x90", "Caf\xC3\xA9",
          "Tha\xCC\x80nh"},
         nullptr,
         {{"\xC6\xA0n", "\xC6\xA0n", "\xC6\xA0n"}, {"\xC6\xA1n", "\xC6\xA0n", "\xC6\xA0n"},
          {"\xC6\xAF" "a", "\xC6\xAF" "a", "\xC6\xAF" "a"}, {"\xC6\xB0" "A", "\xC6\xAF" "a", "\xC6\xAF" "a"},
          {"\xC8\x98tiri", "\xC8\x98tiri", "\xC8\x98tiri"}, {"\xC8\x99tiri", "\xC8\x98tiri", "\xC8\x98tiri"},
          {"\xC8\x9A" "ar\xC4\x83", "\xC8\x9A" "ar\xC4\x83", "\xC8\x9A" "ar\xC4\x83"},
          {"\xC8\x9B" "AR\xC4\x82", "\xC8\x9A" "ar\xC4\x83", "\xC8\x9A" "ar\xC4\x83"},
          {"\xC6\x8F", "\xC6\x8F", "\xC6\x8F"}, {"\xC9\x99", "\xC6\x8F", "\xC6\x8F"},
          {"\xC7\x8D", "\xC7\x8D", "\xC7\x8D"}, {"\xC7\x8E", "\xC7\x8D", "\xC7\x8D"},
          {"\xC6\x81", "\xC6\x81", "\xC6\x81"}, {"\xC9\x93", "\xC6\x81", "\xC6\x81"},
          {"Gro\xC3\x9F", "Gro\xC3\x9F", "Gro\xC3\x9F"}, {"GRO\xE1\xBA\x9E", "Gro\xC3\x9F", "Gro\xC3\x9F"},
          {"GROSS", "Gro\xC3\x9F", "Gro\xC3\x9F"},
          {"Ga\xC5\xBFt", "Ga\xC5\xBFt", "Ga\xC5\xBFt"}, {"Gast", "Ga\xC5\xBFt", "Ga\xC5\xBFt"},
          {"\xC2\xB5m", "\xC2\xB5m", "\xC2\xB5m"}, {"\xCE\xBCm", "\xC2\xB5m", "\xC2\xB5m"},
          {"kg", "kg", "kg"}, {"\xE2\x84\xAAg", "kg", "kg"},
          {"\xC3\xA5", "\xC3\xA5", "\xC3\xA5"}, {"\xE2\x84\xAB", "\xC3\xA5", "\xC3\xA5"},
          {"\xE1\x82\xA0", "\xE1\x82\xA0", "\xE1\x82\xA0"}, {"\xE2\xB4\x80", "\xE1\x82\xA0", "\xE1\x82\xA0"},
          {"\xE1\xB2\x90", "\xE1\xB2\x90", "\xE1\xB2\x90"}, {"\xE1\x83\x90", "\xE1\xB2\x90", "\xE1\xB2\x90"},
          {"Caf\xC3\xA9", "Caf\xC3\xA9", "Caf\xC3\xA9"}, {"Cafe\xCC\x81", "Caf\xC3\xA9", "Caf\xC3\xA9"},
          {"Tha\xCC\x80nh", "Tha\xCC\x80nh", "Tha\xCC\x80nh"}, {"TH\xC3\x80NH", "Tha\xCC\x80nh", "Tha\xCC\x80nh"}}},
        {"invalid bytes", {"Hero\xFF"}, nullptr,
         {{"Hero\xFF", "Hero\xFF", "Hero\xFF"}, {"HERO\xFF", "Hero\xFF", "Hero\xFF"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        manager->Reset();
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directories(dir.Path());
        for (const std::string& file : c.files) {
            const std::string name = "Text Database (" + file + ").txt";
            WriteFile(name, "k=" + file + "\n");
            assets->Reload(name.c_str()); // a name an earlier case read
        }
        if (c.registered)
            manager->Create(c.registered, ("Text Database (" + std::string(c.registered) + ").txt").c_str());
        for (const Lookup& lookup : c.lookups) {
            SCOPED_TRACE(lookup.name);
            Handle<TextDatabase> database = manager->GetDatabase(lookup.name);
            ASSERT_TRUE(database.IsValid());
            EXPECT_STREQ(database->GetName(), lookup.database);
            EXPECT_EQ(database->GetFileName(), "Text Database (" + std::string(lookup.file) + ").txt");
            EXPECT_EQ(std::string(database->GetText("k")), lookup.file);
        }
        // No two databases read one file, letter case ignored.
        std::set<std::string> files;
        for (const Handle<TextDatabase>& database : manager->GetDatabases())
            EXPECT_TRUE(files.insert(FoldCase(database->GetFileName())).second) << database->GetFileName();
        // An edit by any name lands in the one file, and the files keep their own keys.
        for (const Lookup& lookup : c.lookups) manager->GetDatabase(lookup.name)->SetText(lookup.name, "edited");
        EXPECT_TRUE(manager->SaveAll());
        for (const std::string& file : c.files) {
            const std::string text = ReadFile("Text Database (" + file + ").txt");
            EXPECT_NE(text.find("k=" + file + "\n"), std::string::npos) << file << ":\n" << text;
            for (const Lookup& lookup : c.lookups)
                EXPECT_EQ(text.find(std::string(lookup.name) + "=edited") != std::string::npos, lookup.file == file)
                    << file << " / " << lookup.name << ":\n" << text;
        }
    }
}

// A name far past any file name still stands for the database made under
// another form of it, and a new name is refused beside one, with the reason
// that comes first: up to the longest file name, the shared file; past it,
// the length.
TEST_F(TextDatabaseManagerTest, ANameFarPastItsUsualSizeFindsTheDatabaseOfItsOtherForm) {
    std::string upper, lower;
    while (upper.size() < (1u << 18)) {
        upper += "\xC8\x98TIRI E\xCC\x81 ";
        lower += "\xC8\x99tiri \xC3\xA9 ";
    }
    Handle<TextDatabase> made = manager->GetDatabase(upper.c_str());
    ASSERT_TRUE(made.IsValid());
    EXPECT_EQ(manager->GetDatabase(lower.c_str()), made);
    EXPECT_EQ(manager->GetCount(), 2);
    EXPECT_EQ(manager->NameRefusal(lower.c_str()), "Not a valid database name: it is too long for a file name.");

    // "Text Database (" and ").txt" take 20 bytes of the 255.
    const std::string longest = std::string(233, 'a') + "\xC8\x98", tooLong = longest + "a";
    const std::string longestOther = std::string(233, 'A') + "\xC8\x99";
    const std::vector<std::pair<std::string, std::string>> present = {
        {longest, TextDatabase::FileNameFor(longest.c_str())}};
    EXPECT_NE(TextDatabaseManager::NameRefusal(longestOther.c_str(), present).find("would share its file"),
              std::string::npos);
    EXPECT_EQ(TextDatabaseManager::NameRefusal(longest.c_str(), {}), "");
    EXPECT_EQ(TextDatabaseManager::NameRefusal(tooLong.c_str(), {}),
              "Not a valid database name: it is too long for a file name.");
}

// A file named outright (the editor's registration) is not read by a second
// database when another reads it under another letter case.
TEST_F(TextDatabaseManagerTest, AFileNamedOutrightIsNotReadTwice) {
    WriteFile("Text Database (Hero).txt", "k=hero\n");
    WriteFile("Text Database (hero).txt", "k=other\n");
    manager->Create("Hero", "Text Database (Hero).txt");
    manager->Create("hero", "Text Database (hero).txt");
    EXPECT_EQ(AllNames(), (Names{"Default", "Hero"}));
    EXPECT_TRUE(Logged("Text Database (hero).txt"));
    EXPECT_EQ(manager->FileOwner("TEXT DATABASE (HERO).TXT"), manager->GetDatabase("Hero"));
    EXPECT_FALSE(manager->FileOwner("Text Database (Villain).txt").IsValid());
}

// A name that stands for a database already in the chain changes nothing:
// no database becomes its own fallback.
TEST_F(TextDatabaseManagerTest, ANameOfADatabaseInTheChainPushesNothing) {
    WriteFile("Text Database.txt", "k=default\nd=only default\n");
    WriteFile("Text Database (Hero).txt", "k=hero\n");
    manager->SetCurrent("Hero");
    manager->Push("hero");
    manager->Push("HERO");
    EXPECT_EQ(Chain(), (Names{"Hero", "Default"}));
    EXPECT_STREQ(root->GetTextDatabase()->GetText("d"), "only default");
    manager->SetCurrent("hero");
    EXPECT_EQ(Chain(), (Names{"Hero", "Default"}));
    EXPECT_STREQ(manager->GetCurrentName()->CStr(), "Hero");
}

// A database read from its file keeps its entries when another program
// removes the file: a file gone offers none. Only one that never had a file
// (made by a look-up) goes, unless it holds unsaved edits.
TEST_F(TextDatabaseManagerTest, RemoveMissingDropsOnlyDatabasesThatNeverHadAFile) {
    WriteFile("Text Database.txt", "a=1\n");
    WriteFile("Text Database (French).txt", "a=un\n");
    Handle<TextDatabase> french = manager->GetDatabase("French");
    manager->GetDatabase("German");
    std::remove((dir / "Text Database (French).txt").c_str());
    assets->Reload("Text Database (French).txt");
    manager->RemoveMissing();
    EXPECT_EQ(AllNames(), (Names{"Default", "French"})) << "German never had a file";
    EXPECT_STREQ(french->GetText("a"), "un");
    // "Default" is the end of every chain: it stays without its file.
    std::remove((dir / "Text Database.txt").c_str());
    manager->RemoveMissing();
    EXPECT_EQ(AllNames(), (Names{"Default", "French"}));
    EXPECT_EQ(french->GetFallback(), manager->GetDatabase("Default"));
    // Unsaved edits keep a database without a file, for the next save to
    // write; put back as they were, it goes.
    Handle<TextDatabase> dutch = manager->GetDatabase("Dutch");
    dutch->SetText("b", "twee");
    manager->RemoveMissing();
    EXPECT_EQ(AllNames(), (Names{"Default", "French", "Dutch"}));
    dutch->RemoveKey("b");
    manager->RemoveMissing();
    EXPECT_EQ(AllNames(), (Names{"Default", "French"}));
}

TEST_F(TextDatabaseManagerTest, SaveAllWritesEveryDatabase) {
    manager->GetDatabase("French")->SetText("a", "un");
    manager->GetCurrent()->SetText("a", "one");
    manager->SaveAll();
    EXPECT_EQ(ReadFile("Text Database.txt"), "a=one\n");
    EXPECT_EQ(ReadFile("Text Database (French).txt"), "a=un\n");
}

// A save writes only what it must: a database with unsaved edits, or one
// without a file yet. A file no edit touched, in whatever style another
// program wrote it, stays byte for byte, and so does one read again.
TEST_F(TextDatabaseManagerTest, SaveAllWritesOnlyEditedDatabasesAndThoseWithoutAFile) {
    const std::string untouched = "A = spaced value\r\n# hash comment\r\n\r\nplain text line\r\nB=x\r\n";
    WriteFile("Text Database.txt", untouched);
    WriteFile("Text Database (French).txt", "a = un\n");
    WriteFile("Text Database (Italian).txt", "a = uno\n");
    manager->GetCurrent();
    Handle<TextDatabase> french = manager->GetDatabase("French");
    Handle<TextDatabase> italian = manager->GetDatabase("Italian");
    manager->GetDatabase("German");
    french->SetText("b", "deux");
    italian->SetText("b", "due");
    italian->RemoveKey("b");
    std::vector<std::string> failed;
    ASSERT_TRUE(manager->SaveAll(&failed));
    EXPECT_EQ(ReadFile("Text Database.txt"), untouched);
    EXPECT_EQ(ReadFile("Text Database (French).txt"), "a=un\nb=deux\n");
    EXPECT_EQ(ReadFile("Text Database (Italian).txt"), "a = uno\n") << "edited back to its file";
    EXPECT_TRUE(std::filesystem::exists(dir / "Text Database (German).txt"));

    const std::string outside = "# another program's\r\nA = changed\r\n";
    WriteFile("Text Database.txt", outside);
    assets->Reload("Text Database.txt");
    ASSERT_TRUE(manager->SaveAll());
    EXPECT_EQ(ReadFile("Text Database.txt"), outside);
    EXPECT_TRUE(failed.empty());
}

TEST_F(TextDatabaseManagerTest, SwitchFrameAndChangeFrameAreStamped) {
    WriteFile("Text Database (French).txt", "a=un\n");
    for (int i = 0; i < 3; ++i) root->timeManager->Update();
    const int32_t frame = static_cast<int32_t>(root->timeManager->GetFrameCount());
    manager->SetCurrent("French");
    EXPECT_EQ(manager->GetSwitchFrame(), frame);
    EXPECT_EQ(manager->GetCurrent()->GetChangeFrame(), -1);
    EXPECT_EQ(manager->GetDatabase("Default")->GetChangeFrame(), -1);
    root->timeManager->Update();
    manager->Push("Slang");
    EXPECT_EQ(manager->GetSwitchFrame(), frame + 1);
    root->timeManager->Update();
    manager->Reset();
    EXPECT_EQ(manager->GetSwitchFrame(), frame + 1); // Reset keeps it
}

class TextPathOverrideTest : public TextDatabaseManagerTest {
protected:
    void SetUp() override {
        TextDatabaseManagerTest::SetUp();
        for (const char* name : {"a.txt", "a_fr.txt", "a_de.txt", "b.txt", "b_fr.txt", "b_sl.txt"}) {
            std::string contents = name;
            WriteFile(name, contents.substr(0, contents.size() - 4));
        }
        WriteFile("Text Database (French).txt", "a.txt=a_fr.txt\nb.txt=b_fr.txt\n");
        WriteFile("Text Database (German).txt", "a.txt=a_de.txt\n");
        WriteFile("Text Database (Slang).txt", "b.txt=b_sl.txt\n");
        a = assets->GetTextAsset("a.txt", true);
        b = assets->GetTextAsset("b.txt", true);
    }
    std::string Read(const Handle<TextAsset>& asset) { return asset->GetText()->Str(); }
    std::string Override(const char* name) { return assets->ResolveOverride(name); }

    Handle<TextAsset> a, b;
};

TEST_F(TextPathOverrideTest, EachSwitchLoadsTheFilesOfTheCurrentChain) {
    struct Step {
        const char* what;
        void (TextDatabaseManager::*op)(const char*);
        const char* name;
        const char* a;
        const char* b;
    };
    const std::vector<Step> steps = {
        {"set French", &TextDatabaseManager::SetCurrent, "French", "a_fr", "b_fr"},
        {"push Slang", &TextDatabaseManager::Push, "Slang", "a_fr", "b_sl"},
        // Neither French's nor Slang's overrides stay under German.
        {"set German", &TextDatabaseManager::SetCurrent, "German", "a_de", "b"},
        {"set German again", &TextDatabaseManager::SetCurrent, "German", "a_de", "b"},
        {"set Slang", &TextDatabaseManager::SetCurrent, "Slang", "a", "b_sl"},
        {"set Default", &TextDatabaseManager::SetCurrent, "Default", "a", "b"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        (manager.Get()->*step.op)(step.name);
        EXPECT_EQ(Read(a), step.a);
        EXPECT_EQ(Read(b), step.b);
    }
    EXPECT_EQ(Override("a.txt"), "a.txt");
    EXPECT_EQ(Override("b.txt"), "b.txt");
}

TEST_F(TextPathOverrideTest, RestoreLeavesExactlyTheCurrentOverrides) {
    manager->SetCurrent("French");
    manager->Push("German");
    // Play mode's own root may have changed the shared asset names meanwhile.
    assets->ClearPathOverrides();
    assets->SetPathOverride("b.txt", "b_sl.txt");
    manager->Restore();
    EXPECT_EQ(Override("a.txt"), "a_de.txt");
    EXPECT_EQ(Override("b.txt"), "b.txt");
    EXPECT_EQ(Read(a), "a_de");
}

TEST_F(TextPathOverrideTest, SetCurrentOfTheCurrentReappliesItsOverrides) {
    manager->SetCurrent("French");
    assets->RemovePathOverride("a.txt");
    assets->Reload("a.txt");
    EXPECT_EQ(Read(a), "a");
    Drain();
    manager->SetCurrent("French");
    EXPECT_EQ(Read(a), "a_fr");
    EXPECT_EQ(Drain(), (Names{"*"}));
}

TEST_F(TextPathOverrideTest, ShutdownClearsTheOverrides) {
    Handle<TextDatabaseManager> other = NewObject<TextDatabaseManager>(pool);
    other->SetCurrent("French");
    EXPECT_EQ(Override("a.txt"), "a_fr.txt");
    other = Handle<TextDatabaseManager>();
    EXPECT_EQ(Override("a.txt"), "a.txt");
    EXPECT_EQ(Override("b.txt"), "b.txt");
}

} // namespace
} // namespace PL

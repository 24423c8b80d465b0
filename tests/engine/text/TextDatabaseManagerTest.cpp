#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TextDatabaseTestSupport.h"
#include "engine/core/TimeManager.h"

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

TEST_F(TextDatabaseManagerTest, TwoNamesOverOneFileAreTwoDatabasesAndTheLastSaveWins) {
    WriteFile("Text Database (fr_).txt", "k=v\n");
    Handle<TextDatabase> a = manager->GetDatabase("fr?");
    Handle<TextDatabase> b = manager->GetDatabase("fr!");
    EXPECT_NE(a, b);
    EXPECT_STREQ(a->GetText("k"), "v");
    EXPECT_STREQ(b->GetText("k"), "v");
    a->SetText("k", "from a");
    b->SetText("k", "from b");
    manager->SaveAll();
    EXPECT_EQ(ReadFile("Text Database (fr_).txt"), "k=from b\n");
}

TEST_F(TextDatabaseManagerTest, RemoveMissingDropsDatabasesWhoseFileIsGone) {
    WriteFile("Text Database.txt", "a=1\n");
    WriteFile("Text Database (French).txt", "a=un\n");
    WriteFile("Text Database (German).txt", "a=eins\n");
    manager->GetDatabase("French");
    Handle<TextDatabase> german = manager->GetDatabase("German");
    std::remove((dir / "Text Database (French).txt").c_str());
    manager->RemoveMissing();
    EXPECT_EQ(AllNames(), (Names{"Default", "German"}));
    EXPECT_STREQ(german->GetText("a"), "eins");
    // "Default" is the end of every chain: it stays without its file.
    std::remove((dir / "Text Database.txt").c_str());
    manager->RemoveMissing();
    EXPECT_EQ(AllNames(), (Names{"Default", "German"}));
    EXPECT_EQ(german->GetFallback(), manager->GetDatabase("Default"));
}

TEST_F(TextDatabaseManagerTest, SaveAllWritesEveryDatabase) {
    manager->GetDatabase("French")->SetText("a", "un");
    manager->GetCurrent()->SetText("a", "one");
    manager->SaveAll();
    EXPECT_EQ(ReadFile("Text Database.txt"), "a=one\n");
    EXPECT_EQ(ReadFile("Text Database (French).txt"), "a=un\n");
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

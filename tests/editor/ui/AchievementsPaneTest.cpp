// The Achievements pane over the recording commands.
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <set>

#include "HostFixture.h"
#include "editor/ui/AchievementsPane.h"

using namespace PL;

// Fixture that works the pane with simulated clicks and keys, then checks the achievements held by
// the fake commands, the number of saves, and the text the pane draws. Model and drawing are
// checked apart: a click changes the recorded list at once, while a new label needs another frame
// before DrawnText can find it.
class AchievementsPaneTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        MakeAllAvailable();
        ui->callbacks.saveProject = [this] { ++saves; };
        ui->MenuShowAchievements();
        Frames(3, Body());
    }
    // Writes straight into the recorded list instead of going through the pane, so saves stays 0
    // and a test can expect exactly 1 after its own first edit.
    void Add(const char* name, int32_t type = 0) {
        fake::Commands& r = fake::Recorded();
        r.achievements.push_back({r.nextId++, name, type, std::string("Ach_") + name});
    }
    // Ctrl+A selects the old text so that what is typed replaces it. With enter false the field is
    // left in the middle of an edit, and the caller can press Return later.
    void Type(const std::string& field, const char* text, bool enter) {
        Click(CentreOf(field), Body());
        SetCtrl(true);
        PressKey(SDL_SCANCODE_A, Body());
        SetCtrl(false);
        TypeText(text);
        Frame(Body());
        if (enter) PressKey(SDL_SCANCODE_RETURN, Body());
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& a : fake::Recorded().achievements) names.push_back(a.name);
        return names;
    }
    // Clicks far enough apart not to make a double click.
    void ClickAlone(const std::string& label) {
        Frames(30, Body());
        Click(CentreOf(label), Body());
    }
    int saves = 0;
};

TEST_F(AchievementsPaneTest, WithNoneOnlyAddShowsAndAddingSaves) {
    EXPECT_EQ(Probe("X##0"), nullptr);
    EXPECT_EQ(Probe("##pset_title_0"), nullptr);
    Click(CentreOf("Add Achievement"), Body());
    EXPECT_EQ(Names(), std::vector<std::string>{"New Achievement 1"});
    EXPECT_EQ(saves, 1);
    Frame(Body());
    // Labels count from 1 while widget ids count from 0, so row "X##0" belongs to "Achievement#1".
    EXPECT_NE(DrawnText("Achievements").find("Achievement#1"), std::string::npos);
}

TEST_F(AchievementsPaneTest, DeletingTheSecondOfThreeRenumbersAndSavesOnce) {
    Add("One");
    Add("Two");
    Add("Three");
    Frames(2, Body());
    Click(CentreOf("X##1"), Body());
    EXPECT_EQ(Names(), (std::vector<std::string>{"One", "Three"}));
    EXPECT_EQ(saves, 1);
    Frame(Body());
    const std::string drawn = DrawnText("Achievements");
    // "Three" moves up to the second row and takes its number, so no third label may remain.
    EXPECT_NE(drawn.find("Achievement#2"), std::string::npos);
    EXPECT_EQ(drawn.find("Achievement#3"), std::string::npos);
}

TEST_F(AchievementsPaneTest, AddingAfterADeletionFindsAFreeName) {
    // After three adds and a deletion of the first, two remain. A name numbered from the count
    // alone would be 2 + 1 = 3 and could clash with the third one added.
    for (int i = 0; i < 3; ++i) ClickAlone("Add Achievement");
    ClickAlone("X##0");
    ClickAlone("Add Achievement");
    const std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), 3u);
    std::set<std::string> distinctNames(names.begin(), names.end()), variables;
    for (const auto& a : fake::Recorded().achievements) variables.insert(a.variable);
    // A set drops duplicates, so a size of 3 proves that all three differ. Variables are checked
    // as well because they are stored apart from the names.
    EXPECT_EQ(distinctNames.size(), 3u);
    EXPECT_EQ(variables.size(), 3u);
}

TEST_F(AchievementsPaneTest, RenamesApplyOnEnterAndBadNamesKeepTheOld) {
    Add("One");
    Add("Two");
    Frames(2, Body());
    Type("##pset_title_0", "First", false);
    EXPECT_EQ(Names()[0], "One") << "no Enter, no rename";
    PressKey(SDL_SCANCODE_RETURN, Body());
    EXPECT_EQ(Names()[0], "First");
    EXPECT_EQ(saves, 1);

    struct Row {
        const char* typed;
        const char* why;
    };
    // "TWO" must clash with the existing "Two", so names are compared without regard to case.
    for (const Row& row : {Row{"", "an empty name"}, Row{"TWO", "another's name"}}) {
        SCOPED_TRACE(row.why);
        Type("##pset_title_0", row.typed, true);
        Frames(2, Body());
        EXPECT_EQ(Names()[0], "First");
        const std::string drawn = DrawnText("Achievements");
        EXPECT_NE(drawn.find("First"), std::string::npos) << "the field shows the old name again";
    }
}

TEST_F(AchievementsPaneTest, TheTypeComboSetsTheTypeAndAGoneVariableShowsNone) {
    Add("One");
    Frames(2, Body());
    Click(CentreOf("##pset_type_0"), Body());
    Frames(2, Body());
    // The leading spaces are part of the item's label, and the probe must match them exactly.
    ASSERT_NE(Probe("       Incremental"), nullptr);
    Click(CentreOf("       Incremental"), Body());
    EXPECT_EQ(fake::Recorded().achievements[0].type, 2);
    EXPECT_EQ(saves, 1);

    // Clears the link behind the pane's back, leaving an achievement without a variable.
    fake::Recorded().achievements[0].variable.clear();
    Frames(2, Body());
    EXPECT_NE(DrawnText("Achievements").find("(none)"), std::string::npos);
}

// The Text Database Editor over the recording commands: the filter, adding
// keys and folders, the text-edit window relay, renames, drops, sorting, the
// per-database rows, new databases, generation and the status line; and the
// pane's pure rules (names, filter, sort, the write-back arrays).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GivenBackText.h"
#include "HostFixture.h"
#include "editor/ui/DataPaneModel.h"
#include "editor/ui/EditorPalette.h"
#include "editor/ui/ModalDialog.h"
#include "editor/ui/TextDBEditorPane.h"
#include "engine/media/UIRenderer.h"

using namespace PL;

namespace {

// ---- The pure rules

TEST(TextDBModel, FilterIsACaseBlindPrefixOfTheFullName) {
    // One row: folder and key make the full name, and shown is whether that name passes the
    // filter. A null key stands for an entry without a key.
    struct Case {
        const char* folder;
        const char* key;
        const char* filter;
        bool shown;
    };
    // The full name is what gets compared: "Menu" and "start" give "Menu/start", so "MENU/ST" fits
    // and "start" does not. A top-level key has no slash before it, or "key" would not find "key".
    // The slash in "Menu/" keeps out "Menus/a", and the name "menu" is shorter than the filter
    // "menu/".
    const Case cases[] = {
        {"Menu", "start", "", true},         {"Menu", "start", "menu/", true},
        {"Menu/Sub", "volume", "Menu/", true}, {"Menu", "start", "MENU/ST", true},
        {"Story", "start", "menu/", false},  {"Menu", "start", "start", false}, // the beginning only
        {"", "menu", "menu/", false},        {"", nullptr, "x", false}, // an entry without key
        {"Menus", "a", "Menu/", false},      {"", "key", "key", true},
    };
    // The message replaces a null key with "(none)", because streaming a null const char* is
    // undefined.
    for (const Case& c : cases)
        EXPECT_EQ(TextDBFilterShows(TextDBFullName(c.folder, c.key), c.filter), c.shown)
            << c.folder << " " << (c.key ? c.key : "(none)") << " / " << c.filter;
}

// Checks the sort first as a property over several inputs, where neighbours must never be out of
// order, then with one exact result. The sort does not return sorted names but a list of swaps,
// which the caller applies to its own rows.
TEST(TextDBModel, SortOrdersNamesCaseBlindWithFoldersAndKeysMixed) {
    // Covers no name, a single name, an empty name, a fully reversed list and names that are equal
    // but for their case.
    const std::vector<std::vector<std::string>> inputs = {
        {"b", "C", "a", "B2"}, {"z"}, {}, {"", "Options", "quit", "start"}, {"d", "c", "b", "a"}, {"x", "X", "x"}};
    for (const std::vector<std::string>& input : inputs) {
        std::vector<std::string> names = input;
        // The pairs are positions at the moment of the swap, so they must be applied one after
        // another and in the order given.
        for (const auto& [m, k] : TextDBSortSwaps(input)) std::swap(names[size_t(m)], names[size_t(k)]);
        for (size_t i = 1; i < names.size(); ++i)
            EXPECT_LE(TextDBCompareNames(names[i - 1], names[i]), 0) << names[i - 1] << " before " << names[i];
    }
    std::vector<std::string> names = {"b", "C", "a", "B2"};
    for (const auto& [m, k] : TextDBSortSwaps(names)) std::swap(names[size_t(m)], names[size_t(k)]);
    // Without case the order is a, b, b2, c, so "B2" lands between "b" and "C". A plain byte
    // comparison would have put the capitals "B2" and "C" first.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "B2", "C"}));
    EXPECT_TRUE(TextDBSortSwaps({"a", "B", "c"}).empty()) << "sorted children are left alone";
}

TEST(TextDBModel, NewKeyAndFolderNamesTakeTheFirstFreeNumber) {
    std::vector<std::string> keys = {"New key 1", "New key 3"};
    // The lambda holds keys by reference, so clearing the list below changes its answer without
    // making a new one.
    auto taken = [&](const std::string& name) { return std::find(keys.begin(), keys.end(), name) != keys.end(); };
    // 1 and 3 are in use, so the gap at 2 is filled rather than counting on to 4.
    EXPECT_EQ(TextDBNewKeyName(taken), "New key 2");
    keys.clear();
    EXPECT_EQ(TextDBNewKeyName(taken), "New key 1");

    EXPECT_EQ(TextDBNewFolderName({}), "New folder 1");
    EXPECT_EQ(TextDBNewFolderName({"", "Menu", "New folder 1"}), "New folder 2");
    EXPECT_EQ(TextDBNewFolderName({"New folder 1/Deep"}), "New folder 2") << "a folder that begins with it";
    // "New folder 10" and "New folder 1x" begin with the same characters but are other folders.
    // Only an equal name or one that goes on with a slash, as "New folder 1/Deep" above, uses the
    // number up.
    EXPECT_EQ(TextDBNewFolderName({"New folder 10", "New folder 1x"}), "New folder 1");
}

// A name is refused when its file, under the current mapping or the older
// one and with letter case ignored, would be a present database's; the
// reason names that database.
TEST(TextDBModel, DatabaseNamesThatShareAFileAreRefused) {
    // Some of these names are picked for their older file name, which has an underscore for a byte
    // it cannot hold. "Fran__ais" is what the two bytes of the c with cedilla become, and the last
    // name is three characters of three bytes, so nine underscores.
    const std::vector<std::string> present = {"Default", "French", "a_b",   "pt_BR",
                                              "en.US",   "Fran__ais", "Hero", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"};
    struct Case {
        const char* name;
        const char* refusal; // null: taken; else a part of the reason
    };
    // Several literals are split in two, as in "\x9C" "en.US": a hex escape takes in as many hex
    // digits as follow, so an "e", "a" or "F" right after it would become part of the number.
    // "Hero" needs no split, since H is no hex digit.
    const Case cases[] = {
        {"German", nullptr},
        {"a b", nullptr},
        {"pt-BR", nullptr},
        {"\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", nullptr}, // an older name as long as Japanese's: neither reads it
        {"", "Not a valid database name."},
        {"   ", "Not a valid database name."},
        {"Fr\tench", "Not a valid database name."},
        {nullptr, "Not a valid database name."},
        {"a/b", "a file name cannot hold"},
        {"../x", "a file name cannot hold"},
        {"a?b", "a file name cannot hold"},
        {"French", "is there already"},
        {"Default", "is there already"},
        {"pt.BR", "with the database \xE2\x80\x9Cpt_BR\xE2\x80\x9D"},
        {"en_US", "with the database \xE2\x80\x9C" "en.US\xE2\x80\x9D"},
        {"Fran\xC3\xA7" "ais", "with the database \xE2\x80\x9C" "Fran__ais\xE2\x80\x9D"},
        {"hero", "with the database \xE2\x80\x9CHero\xE2\x80\x9D"},
        {"HERO", "with the database \xE2\x80\x9CHero\xE2\x80\x9D"},
        {"FRENCH", "with the database \xE2\x80\x9C" "French\xE2\x80\x9D"},
        {"A_B", "with the database \xE2\x80\x9C" "a_b\xE2\x80\x9D"},
        {"_________", "with the database \xE2\x80\x9C\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE2\x80\x9D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        const std::string refusal = TextDatabaseNameRefusal(c.name, present);
        // The yes-or-no check and the reason must agree for the same name: valid exactly when the
        // reason is empty. The null name goes through both calls as well.
        EXPECT_EQ(IsValidTextDatabaseName(c.name, present), refusal.empty());
        if (!c.refusal) {
            EXPECT_EQ(refusal, "");
        } else {
            // Only a part of the reason is compared, so the wording around it may change, but the
            // database it names may not.
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
        }
    }
    // Capitals beyond ASCII: a volume that ignores case takes them for the small ones.
    EXPECT_FALSE(IsValidTextDatabaseName("FRAN\xC3\x87" "AIS", {"fran\xC3\xA7" "ais"}));
    // The small letters differ from the capitals in the first byte too (D0 A0 becomes D1 80), so
    // folding byte by byte would not match them; whole characters have to be folded.
    EXPECT_FALSE(IsValidTextDatabaseName("\xD0\xA0\xD0\xA3\xD0\xA1", {"\xD1\x80\xD1\x83\xD1\x81"})); // Cyrillic
    // Full case folding, as ext4's case-blind folders do: "SS" is the capital of both.
    EXPECT_FALSE(IsValidTextDatabaseName("\xC3\x9F", {"ss"}));
}

// The arguments are the entries in their old order with their folders, then the entries in their
// new order with their new folders, then the number of entries. The result is refused unless both
// orders cover the whole database, because a write-back from part of it would lose the rest.
TEST(TextDBModel, WriteBackArraysNeedEveryEntryOnce) {
    // Entry 2 moves to the top, into "Menu".
    TextDBOrder order;
    ASSERT_TRUE(TextDBMakeOrder({0, 1, 2}, {"", "Menu", "Story"}, {2, 0, 1}, {"Menu", "", "Menu"}, 3, order));
    // newOrder lists by new place which old entry stands there: the old entry 2 comes first, then
    // 0, then 1.
    EXPECT_EQ(order.newOrder, (std::vector<int32_t>{2, 0, 1}));
    // positions is the inverse, listing by old entry where it went: 0 is now at place 1, 1 at
    // place 2 and 2 at place 0. So positions[newOrder[i]] is i.
    EXPECT_EQ(order.positions, (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(order.folders, (std::vector<std::string>{"", "Menu", "Story"}));
    // Listed by new place like newOrder, while folders above is listed by old entry. Entry 2 was
    // in "Story" and is now first with "Menu".
    EXPECT_EQ(order.newFolders, (std::vector<std::string>{"Menu", "", "Menu"}));
    // A tree of the filtered entries only, a repeated or a foreign entry.
    EXPECT_FALSE(TextDBMakeOrder({0, 2}, {"", ""}, {2, 0}, {"", ""}, 3, order));
    EXPECT_FALSE(TextDBMakeOrder({0, 1, 2}, {"", "", ""}, {0, 0, 1}, {"", "", ""}, 3, order));
    // With three entries the valid numbers are 0 to 2, so 3 belongs to no entry.
    EXPECT_FALSE(TextDBMakeOrder({0, 1, 2}, {"", "", ""}, {0, 1, 3}, {"", "", ""}, 3, order));
    // An empty database is refused too: there is no order to write.
    EXPECT_FALSE(TextDBMakeOrder({}, {}, {}, {}, 0, order));
}

// ---- The pane

class TextDBEditorPaneTest : public HostTest {
protected:
    // Stands in for the shell's text-edit window and fills the recorded commands before the pane
    // is shown, so that its first frames already read this data. Tests that need other data change
    // the recorder afterwards and call Settle.
    void SetUp() override {
        HostTest::SetUp();
        MakeAllAvailable();
        // Opening the window starts a new edit: nothing is committed yet.
        ui->callbacks.showTextEditor = [this](const char* text, int32_t, int32_t) {
            opened.push_back(text ? text : "");
            committed = false;
        };
        ui->callbacks.isTextCommitted = [this] { return committed; };
        // Hands out a pointer into the fixture's own string, which is valid until the next Commit
        // assigns to it.
        ui->callbacks.getCommittedText = [this] { return committedText.c_str(); };
        // Only the flag is reset; the text itself stays. The counter lets a test prove that a
        // commit was consumed exactly once.
        ui->callbacks.clearCommittedText = [this] {
            committed = false;
            ++clears;
        };
        fake::Commands& r = fake::Recorded();
        r.textDatabases = {"Default", "French"};
        // The members are key, has-key, folder, folder row and comment. The order matters, since
        // tests compare it after drops and sorts. The first entry has neither key nor folder and
        // shows as a comment row; the other keyless ones stand for their folder.
        r.textEntries = {
            {"", false, "", false, "The game's texts"},
            {"", false, "Menu", true, ""},
            {"start", true, "Menu", false, ""},
            {"quit", true, "Menu", false, ""},
            {"", false, "Menu/Options", true, ""},
            {"volume", true, "Menu/Options", false, ""},
            {"", false, "Story", true, ""},
            {"intro", true, "Story", false, ""},
            {"end", true, "Story", false, ""},
        };
        // Each key maps to a pair: the text first, the comment second.
        r.texts["Default"] = {{"start", {"Start", "on the title"}},
                              {"quit", {"Quit", ""}},
                              {"volume", {"Volume", ""}},
                              {"intro", {"Once upon a time", ""}},
                              {"end", {"The end", ""}}};
        // "quit" is left out here on purpose: the tests for the warning mark and for the coloured
        // row rely on French lacking it.
        r.texts["French"] = {{"start", {"Commencer", ""}}, {"intro", {"Il était une fois", ""}}, {"volume", {"Volume", ""}},
                             {"end", {"Fin", ""}}};
        pane = static_cast<TextDBEditorPane*>(ui->GetPane(EditorUI::kTextDBEditorPane));
        Frames(2, Body());
        ui->MenuShowTextDBEditor();
        Frames(3, Body());
    }

    // Runs three frames, so that changed data or input is taken up and the rows are drawn again
    // before a test probes them.
    void Settle() { Frames(3, Body()); }
    // Clicks the item drawn under that label, so the item must be in view. Button 1 is ImGui's
    // right button, which opens a row's menu.
    void ClickOn(const std::string& label, int button = 0) { ClickLabel(label, Body(), button); }
    // A click on the table's empty end closes an open menu.
    void CloseMenu() {
        // An ASSERT in a helper leaves only the helper, not the test that called it.
        ImGuiWindow* upper = UpperPart();
        ASSERT_NE(upper, nullptr);
        // The point lies 10 pixels above the table's lower edge, which is empty only while the
        // rows do not fill the table.
        Click(ImVec2(upper->Pos.x + 20.0f, upper->Pos.y + upper->Size.y - 10.0f), Body());
        Settle();
    }
    void OpenFolder(const std::string& path) {
        // The arrow is clicked only when the folder is closed, so calling this for an open folder
        // leaves it open. Looking up an unknown path adds it to the map as closed. Open a parent
        // before its subfolder, whose row is drawn inside it.
        if (!pane->openFolders[path]) ClickOn("folderArrow:" + path);
        ASSERT_TRUE(pane->openFolders[path]) << path;
    }
    // The shell's text-edit window gives back a text.
    void Commit(const std::string& text) {
        // Both values are set before the next frame runs; the pane then sees the flag, fetches the
        // text and clears the flag. A cell must have been opened first, or no cell is waiting for
        // the text.
        committedText = text;
        committed = true;
        Settle();
    }
    // The last call that is not a read.
    static std::string LastEdit() {
        // Walks back from the newest call and passes over the reading of the database names, which
        // would otherwise hide the edit. With no other call recorded the result is empty.
        const auto& calls = fake::Recorded().calls;
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (*it != "TextDB_get_names()") return *it;
        return "";
    }
    // Writes the recorded entries in order as key@folder, with "-" for an entry without a key. The
    // start of the fixture's data reads "-@ -@Menu start@Menu quit@Menu", so one string comparison
    // checks order and folders together.
    std::string Keys() const {
        std::string keys;
        for (const auto& entry : fake::Recorded().textEntries)
            keys += (keys.empty() ? "" : " ") + (entry.hasKey ? entry.key : "-") + "@" + entry.folder;
        return keys;
    }
    // Whether the table drew anything in that colour (row backgrounds).
    static bool DrawsColour(const ImVec4& colour) {
        // Looks for a vertex of exactly this packed colour in the table's draw list. GetColorU32
        // applies the current style's alpha, so the style must be the one the rows were drawn
        // with.
        const ImU32 wanted = ImGui::GetColorU32(colour);
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            if (std::string(w->Name).find("UpperPart") == std::string::npos || !w->DrawList) continue;
            for (const ImDrawVert& v : w->DrawList->VtxBuffer)
                if (v.col == wanted) return true;
        }
        return false;
    }
    // What the pane and its child regions drew, blanks left out.
    static std::string PaneText() {
        std::string text;
        // rfind with position 0 is a test for a prefix. ImGui puts the parent's name at the front
        // of a child region's name, so this takes in the pane and its regions.
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (std::string(w->Name).rfind("Text Database Editor", 0) == 0) text += DrawnTextOf(w->Name);
        return text;
    }
    static bool Shows(const std::string& text) {
        // The drawn text comes without blanks, so they are taken out of the wanted text as well:
        // "Generating speech" is looked for as "Generatingspeech".
        std::string packed;
        for (char c : text)
            if (c != ' ') packed += c;
        return PaneText().find(packed) != std::string::npos;
    }
    // Finds the table's scrolling region by a part of its name, since ImGui adds to the names of
    // child regions. Returns null when there is none.
    static ImGuiWindow* UpperPart() {
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (std::string(w->Name).find("UpperPart") != std::string::npos) return w;
        return nullptr;
    }

    // Borrowed from ui, which hands it out; the fixture does not delete it.
    TextDBEditorPane* pane = nullptr;
    // The texts the edit window was opened with, oldest first. Tests use it to see both that a
    // cell opened the window and what it offered for editing.
    std::vector<std::string> opened;
    bool committed = false;
    std::string committedText;
    int clears = 0;
};

TEST_F(TextDBEditorPaneTest, TheFilterShowsOneFolderAndItsSubfoldersAndNothingDrags) {
    for (const char* folder : {"Menu", "Menu/Options", "Story"}) OpenFolder(folder);
    Settle();
    for (const char* key : {"key:start", "key:quit", "key:volume", "key:intro"}) EXPECT_NE(Probe(key), nullptr) << key;
    // The comment row: its own text after the glyph.
    ASSERT_NE(Probe("comment#0"), nullptr);
    // The item must be wider than its text alone, which leaves room for the glyph before it.
    EXPECT_GT(Probe("comment#0")->rect.GetWidth(), ImGui::CalcTextSize("The game's texts").x);

    ClickOn("##filterKeys");
    TypeText("menu/");
    Settle();
    EXPECT_STREQ(pane->quickFilter, "menu/");
    // "volume" stays because its full name is "Menu/Options/volume", which begins with the filter
    // as well.
    for (const char* key : {"key:start", "key:quit", "key:volume"}) EXPECT_NE(Probe(key), nullptr) << key;
    for (const char* key : {"key:intro", "key:end"}) EXPECT_EQ(Probe(key), nullptr) << key;

    const std::string before = Keys();
    // The same movement reorders the keys when there is no filter, as the drop test shows, so it
    // is the filter that stops it here.
    Drag(CentreOf("key:quit"), ImVec2(CentreOf("key:start").x, Probe("key:start")->rect.Min.y - 2.0f), Body(), 6);
    Settle();
    EXPECT_EQ(fake::Count("TextDB_update_textdatabase("), 0);
    EXPECT_EQ(Keys(), before);
}

TEST_F(TextDBEditorPaneTest, AddingTwoKeysTakesTheNextNumbersAndScrollsToTheEnd) {
    // Sixty more keys make the table longer than its view; without them there would be nothing to
    // scroll and the check at the end would prove nothing.
    for (int i = 0; i < 60; ++i) {
        std::string key = "k";
        key += std::to_string(i);
        fake::Recorded().textEntries.push_back({key, true, "", false, ""});
        fake::Recorded().texts["Default"][key] = {"", ""};
    }
    Settle();
    ASSERT_NE(UpperPart(), nullptr);
    EXPECT_EQ(UpperPart()->Scroll.y, 0.0f);
    ClickOn("##addNewKeyButton");
    // The second click must see the key that the first one added, or it would ask for "New key 1"
    // again.
    ClickOn("##addNewKeyButton");
    EXPECT_EQ(fake::Count("TextDB_set_value(\"Default\", \"New key 1\", \"\")"), 1);
    EXPECT_EQ(fake::Count("TextDB_set_value(\"Default\", \"New key 2\", \"\")"), 1);
    EXPECT_EQ(fake::Count("TextDB_set_value("), 2);
    // Guards the next line: with nothing to scroll both values would be 0 and compare equal.
    ASSERT_GT(UpperPart()->ScrollMax.y, 0.0f);
    EXPECT_FLOAT_EQ(UpperPart()->Scroll.y, UpperPart()->ScrollMax.y);
    EXPECT_NE(Probe("key:New key 2"), nullptr);

    ClickOn("##addNewFolderButton");
    EXPECT_EQ(fake::Count("TextDB_add_folder(\"Default\", \"New folder 1\")"), 1);
    ClickOn("##addNewFolderButton");
    EXPECT_EQ(fake::Count("TextDB_add_folder(\"Default\", \"New folder 2\")"), 1);
}

TEST_F(TextDBEditorPaneTest, ACommittedTextReachesOnlyTheCellThatOpenedTheWindow) {
    OpenFolder("Menu");
    ClickOn("text:quit");
    // The window opens with the cell's present text, not empty.
    ASSERT_EQ(opened, std::vector<std::string>{"Quit"});
    Settle();
    EXPECT_EQ(fake::Count("TextDB_set_value("), 0) << "nothing until the window gives its text back";
    Commit("Leave");
    EXPECT_EQ(LastEdit(), "TextDB_set_value(\"Default\", \"quit\", \"Leave\")");
    EXPECT_EQ(fake::Count("TextDB_set_value("), 1);
    // The text is taken once. Were the flag left set, later frames would find the same text again.
    EXPECT_EQ(clears, 1);

    ClickOn("comment:start");
    Commit("big");
    EXPECT_EQ(fake::Count("TextDB_set_comment(\"Default\", \"start\", \"big\")"), 1);
    // Still 1: the second commit went to the comment, and the cell edited before did not receive
    // it.
    EXPECT_EQ(fake::Count("TextDB_set_value("), 1);
}

// Another program's change to an entry while its cell is edited (the
// database read again) is kept: what was typed over the earlier text is told,
// not written over it. Typing the text it now holds changes nothing.
TEST_F(TextDBEditorPaneTest, AnEntryChangedWhileItsCellIsEditedKeepsTheNewText) {
    OpenFolder("Menu");
    // now is what the other program stores while the cell is open, typed is what the user gives
    // back, and told is whether the alert must appear. In the last row both are "Exit", so nothing
    // is lost and there is nothing to tell.
    const struct {
        const char* cell;
        const char* key;
        bool comment;
        const char* now;
        const char* typed;
        bool told;
    } cases[] = {
        {"text:start", "start", false, "Begin \xF0\x9F\x8E\xAE", "Start!", true},
        {"comment:start", "start", true, "on every title", "on the title page", true},
        {"text:quit", "quit", false, "Exit", "Exit", false},
    };
    ModalDialog* alert = ui->GetModalDialog();
    ASSERT_NE(alert, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        // Remembers where this row's calls begin, so that only calls made from here on are
        // searched.
        const size_t calls = fake::Recorded().calls.size();
        ClickOn(c.cell);
        ASSERT_FALSE(opened.empty());
        // Changes the recorded data directly, after the click: the pane has already opened the
        // cell with the earlier text and has to notice the difference at the commit. Changing it
        // before the click would only open the cell with the new text.
        auto& entry = fake::Recorded().texts["Default"][c.key];
        (c.comment ? entry.second : entry.first) = c.now;
        Commit(c.typed);
        for (size_t i = calls; i < fake::Recorded().calls.size(); ++i) {
            // The common beginning covers both TextDB_set_value and TextDB_set_comment.
            const std::string& call = fake::Recorded().calls[i];
            EXPECT_EQ(call.find("TextDB_set_"), std::string::npos) << call;
        }
        EXPECT_EQ(c.comment ? entry.second : entry.first, c.now);
        ASSERT_EQ(alert->open, c.told);
        if (!c.told) continue;
        const std::string detail = alert->GetDetail();
        EXPECT_NE(detail.find("changed while you typed (another program changed its file, say)"), std::string::npos)
            << detail;
        EXPECT_NE(detail.find(std::string("\xE2\x80\x9C") + c.now + "\xE2\x80\x9D"), std::string::npos) << detail;
        EXPECT_EQ(alert->GetText(), c.typed) << "given back";
        // Closes the alert by hand, so that the next row starts without one and its check of open
        // tells about that row alone.
        alert->open = false;
        Settle();
    }
}

// A long paragraph typed into a cell while another program changed its
// entry is given back whole: the alert's box from the first word to the
// last, Copy with every byte (characters past U+FFFF included), the log.
TEST_F(TextDBEditorPaneTest, ALongTextTypedOverAnEntryChangedMeanwhileIsGivenBackWhole) {
    OpenFolder("Menu");
    ModalDialog* alert = ui->GetModalDialog();
    ASSERT_NE(alert, nullptr);
    // Gives the shared check for returned text its two means of working the alert: running a frame
    // and clicking at a point.
    const AlertDriver driver{[&] { HostFrame(); }, [&](const ImVec2& at) { Click(at, Body()); }};
    auto& entry = fake::Recorded().texts["Default"]["start"];
    for (const size_t length : {size_t(2000), size_t(20000)}) {
        SCOPED_TRACE(length);
        Settle();
        // The log is part of what is checked, so the first round's text must not still be there in
        // the second.
        Log().clear();
        const size_t calls = fake::Recorded().calls.size();
        ClickOn("text:start");
        ASSERT_FALSE(opened.empty());
        // The length makes the text differ in each round. The first round leaves its own in the
        // entry, so the same words again would be no change while the cell is open, and the typed
        // text would simply be stored.
        const std::string other = std::string("Begin the game ") + std::to_string(length);
        entry.first = other;
        // The typed text starts with what the cell offered: "Start" in the first round, "Begin the
        // game 2000" in the second.
        const std::string typed = opened.back() + LongTypedText(length);
        Commit(typed);
        for (size_t i = calls; i < fake::Recorded().calls.size(); ++i)
            EXPECT_EQ(fake::Recorded().calls[i].find("TextDB_set_"), std::string::npos) << fake::Recorded().calls[i];
        EXPECT_EQ(entry.first, other) << "the other program's text is kept";
        ExpectTypedTextGivenBackWhole(*alert, typed, driver, Log());
        Click(CentreOf("Alert/OK"), Body());
        EXPECT_FALSE(alert->open);
    }
}

// A Japanese value draws in its cell once the fonts are rebuilt from the
// texts (as the shell does when they change): from the fallback face, not
// as "?".
TEST_F(TextDBEditorPaneTest, AJapaneseValueShowsInItsCell) {
    if (!HasTextFallbackFont()) GTEST_SKIP() << "no Klee One in the build: scripts/setup installs fonts-klee";
    const std::string japanese = "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\xE4\xB8\x96\xE7\x95\x8C"; // こんにちは世界
    fake::Recorded().texts["Default"]["intro"].first = japanese;
    OpenFolder("Story");
    Settle();
    // Collects the characters drawn by the pane and its regions. It is a lambda because it is
    // asked again after the fonts change.
    const auto drawn = [] {
        std::string all;
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (std::string(w->Name).rfind("Text Database Editor", 0) == 0) all += DrawnCharacters(w->Name);
        return all;
    };
    EXPECT_EQ(drawn().find(japanese), std::string::npos) << "the interface face has no such characters";
    // The fonts are rebuilt with the Latin text as well as the Japanese one. The checks below then
    // show that the new characters arrive and the old ones stay.
    UIRenderer::RebuildFonts(("Once upon a time" + japanese).c_str(), 1.0f);
    // Dark ink on the light rows, as the light theme draws them.
    ImGui::GetStyle().Colors[ImGuiCol_Text] = ImVec4(0, 0, 0, 1);
    Settle();
    NewFrame();
    Body()();
    EndFrame(true);
    EXPECT_NE(drawn().find(japanese), std::string::npos) << drawn();
    // Drawn characters are compared without the blank, so "The end" reads "Theend".
    EXPECT_NE(drawn().find("Theend"), std::string::npos) << "the other texts stay";
    // On the screen: ink in the cell, about as wide as the seven characters.
    const UiProbeItem* cell = Probe("text:intro");
    ASSERT_NE(cell, nullptr);
    gl->ReadBack();
    const ImRect r = cell->rect;
    const float width = ImGui::CalcTextSize(japanese.c_str()).x;
    // The ink must cover 80 percent of the expected width. If the text is wider than its cell, the
    // cell less 4 pixels counts: text of 100 in a cell of 80 gives 76, so the ink must be wider
    // than 60.8.
    EXPECT_GT(float(InkWidth(r)), std::min(width, r.GetWidth() - 4.0f) * 0.8f);
}

TEST_F(TextDBEditorPaneTest, ATextForARemovedKeyIsDroppedNotGivenToTheRowInItsPlace) {
    OpenFolder("Menu");
    ClickOn("text:start");
    ASSERT_EQ(opened.size(), 1u);
    // While the window is open the key goes; "quit" now has its index and place.
    ClickOn("remove:start");
    EXPECT_EQ(fake::Count("TextDB_remove_key_from_all(\"start\")"), 1);
    Commit("Begin");
    EXPECT_EQ(fake::Count("TextDB_set_value("), 0);
    EXPECT_FALSE(committed) << "the orphan text is cleared";
    EXPECT_EQ(fake::Recorded().texts["Default"]["quit"].first, "Quit");
}

TEST_F(TextDBEditorPaneTest, AKeyRenameAppliesOnceAsItsEditEnds) {
    OpenFolder("Menu");
    struct Case {
        const char* typed;
        bool renamed;
    };
    // Refused are an empty part between slashes, an empty name, a leading slash and the name it
    // already has. The valid rename has to be last, since after it there is no "key:quit" row to
    // click.
    const Case cases[] = {{"a//b", false}, {"", false}, {"/x", false}, {"quit", false}, {"Menu/exit", true}};
    for (const Case& c : cases) {
        // Clearing the calls makes the count belong to this row alone. The last row's call is left
        // for the checks after the loop.
        fake::Recorded().calls.clear();
        ClickOn("key:quit");
        Commit(c.typed);
        EXPECT_EQ(fake::Count("TextDB_rename_key("), c.renamed ? 1 : 0) << c.typed;
    }
    EXPECT_EQ(LastEdit(), "TextDB_rename_key(\"Default\", \"quit\", \"Menu/exit\")");
    Settle();
    // More frames without a new commit must not send the rename again.
    EXPECT_EQ(fake::Count("TextDB_rename_key("), 1) << "once";
}

// A key and a folder name are one line: their cells edit in the shell's
// one-line form, and a line end in what comes back all the same is not
// stored. A text and a comment keep their line ends.
TEST_F(TextDBEditorPaneTest, KeysAndFolderNamesAreOneLineTextsAndCommentsKeepTheirLines) {
    std::vector<std::string> lineOpened;
    // Separates the two kinds of window, so the test can tell which one a cell asked for. Like the
    // fixture's callback it resets committed, so that an earlier text is not taken for the new
    // edit.
    ui->callbacks.showLineEditor = [&](const char* text, int32_t, int32_t) {
        lineOpened.push_back(text ? text : "");
        committed = false;
    };
    OpenFolder("Menu");
    const struct {
        const char* cell;
        bool oneLine;
        const char* back;
    } rows[] = {
        {"key:quit", true, "leave\r\n"},
        {"folder:Story", true, "Tales\nTold"},
        {"text:start", false, "Start\r\nthe game\n"},
        {"comment:start", false, "on the\ntitle"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.cell);
        opened.clear();
        lineOpened.clear();
        ClickOn(row.cell);
        // The two counts are checked together: a cell opens one form of the window and not the
        // other.
        EXPECT_EQ(lineOpened.size(), row.oneLine ? 1u : 0u);
        EXPECT_EQ(opened.size(), row.oneLine ? 0u : 1u);
        Commit(row.back);
    }
    EXPECT_EQ(fake::Count("TextDB_rename_key(\"Default\", \"quit\", \"leave\")"), 1);
    // Only the beginning of the folder's new name is compared, which leaves open what becomes of
    // the words after the line end; the next check makes sure the line end itself is gone.
    EXPECT_NE(Keys().find("intro@Tales"), std::string::npos) << Keys();
    EXPECT_EQ(Keys().find('\n'), std::string::npos) << Keys();
    // The value is compared whole, so the carriage return and the line end at its close must both
    // have survived.
    EXPECT_EQ(fake::Recorded().texts["Default"]["start"].first, "Start\r\nthe game\n");
    EXPECT_EQ(fake::Recorded().texts["Default"]["start"].second, "on the\ntitle");
}

TEST_F(TextDBEditorPaneTest, DropsOnAFoldersTopOrOnTheLineAboveAKey) {
    OpenFolder("Menu");
    OpenFolder("Story");
    // "end" onto the top of "Menu": first in that folder.
    Drag(CentreOf("key:end"), ImVec2(CentreOf("folder:Menu").x, Probe("folder:Menu")->rect.Min.y + 4.0f), Body(), 6);
    Settle();
    ASSERT_EQ(fake::Count("TextDB_update_textdatabase("), 1);
    // The dropped key stands even before the folder's own entry, and it has taken the folder
    // "Menu" in place of "Story". The other entries keep their order.
    EXPECT_EQ(Keys(), "-@ end@Menu -@Menu start@Menu quit@Menu -@Menu/Options volume@Menu/Options -@Story intro@Story");
    EXPECT_EQ(LastEdit().find("bad undo"), std::string::npos) << LastEdit();

    // "quit" onto the line above "start".
    const ImVec2 above(CentreOf("key:start").x, Probe("key:start")->rect.Min.y - 2.0f);
    Drag(CentreOf("key:quit"), above, Body(), 6);
    Settle();
    ASSERT_EQ(fake::Count("TextDB_update_textdatabase("), 2);
    EXPECT_EQ(Keys(), "-@ end@Menu -@Menu quit@Menu start@Menu -@Menu/Options volume@Menu/Options -@Story intro@Story");
    EXPECT_EQ(LastEdit().find("bad undo"), std::string::npos) << LastEdit();

    // The comment row is no drag source.
    const std::string before = Keys();
    // The point is reckoned from the folder row just below: 14 pixels above its top edge lies in
    // the comment row.
    const ImVec2 comment(Probe("folder:Menu")->rect.Min.x + 40.0f, Probe("folder:Menu")->rect.Min.y - 14.0f);
    Drag(comment, above, Body(), 6);
    Settle();
    EXPECT_EQ(fake::Count("TextDB_update_textdatabase("), 2);
    EXPECT_EQ(Keys(), before);
}

TEST_F(TextDBEditorPaneTest, SortAlphabeticallyMixesFoldersAndKeysCaseBlind) {
    fake::Commands& r = fake::Recorded();
    // Folder "S" holds the keys b, C and a and the subfolder "B2", which exists here only through
    // its key x. "top" lies outside the sorted folder.
    r.textEntries = {{"b", true, "S", false, ""},
                     {"C", true, "S", false, ""},
                     {"x", true, "S/B2", false, ""},
                     {"a", true, "S", false, ""},
                     {"top", true, "", false, ""}};
    r.texts["Default"] = {{"b", {}}, {"C", {}}, {"x", {}}, {"a", {}}, {"top", {}}};
    r.texts["French"].clear();
    Settle();
    ClickOn("folder:S", 1);
    ClickOn("Sort alphabetically");
    ASSERT_EQ(fake::Count("TextDB_update_textdatabase("), 1);
    // The subfolder is sorted by its own name, between b and C, and its key moves along with it.
    // "top" keeps its place.
    EXPECT_EQ(Keys(), "a@S b@S x@S/B2 C@S top@");
    EXPECT_EQ(LastEdit().find("bad undo"), std::string::npos);

    // Sorting again changes nothing and records nothing.
    ClickOn("folder:S", 1);
    ClickOn("Sort alphabetically");
    // The count of 1 is from the first sort: an order that is already right must not leave an
    // empty step to undo.
    EXPECT_EQ(fake::Count("TextDB_update_textdatabase("), 1);
}

TEST_F(TextDBEditorPaneTest, WhileFilteringFolderEditsAreNotOfferedAndHiddenEntriesStay) {
    OpenFolder("Menu");
    const std::string before = Keys();
    ClickOn("##filterKeys");
    TypeText("menu/");
    Settle();
    ASSERT_NE(Probe("folder:Menu/Options"), nullptr);
    ClickOn("folder:Menu/Options", 1);
    // Sorting would have to work on the visible rows only, so the menu leaves it out while the
    // filter is set.
    EXPECT_EQ(Probe("Sort alphabetically"), nullptr);
    EXPECT_NE(Probe("Translate.."), nullptr) << "the rest of the menu is there";
    CloseMenu();

    // The folder's name does not open the text-edit window while filtering.
    ClickOn("folder:Menu");
    EXPECT_TRUE(opened.empty());
    // No cell is waiting, so the text must go nowhere. It cannot slip into the rename below
    // either, because opening the window there resets the flag.
    Commit("Titles");
    EXPECT_EQ(fake::Count("TextDB_update_textdatabase("), 0);

    ClickOn("##filterKeys");
    // Five presses, one for each character of "menu/".
    for (int i = 0; i < 5; ++i) PressKey(SDL_SCANCODE_BACKSPACE, Body());
    Settle();
    EXPECT_STREQ(pane->quickFilter, "");
    EXPECT_EQ(Keys(), before) << "every hidden entry in its old place";
    EXPECT_NE(Probe("folder:Story"), nullptr);

    // Without the filter the rename goes through, as one write-back.
    ClickOn("folder:Menu");
    ASSERT_EQ(opened.size(), 1u);
    Commit("Titles");
    EXPECT_EQ(fake::Count("TextDB_update_textdatabase("), 1);
    // The subfolder goes with its parent: "Menu/Options" becomes "Titles/Options", and the entries
    // in both get their new folder in the same write-back.
    EXPECT_EQ(Keys(), "-@ -@Titles start@Titles quit@Titles -@Titles/Options volume@Titles/Options -@Story intro@Story "
                      "end@Story");
}

TEST_F(TextDBEditorPaneTest, ADatabaseLackingTheKeyIsMarkedAndAddNewCreatesOne) {
    OpenFolder("Menu");
    EXPECT_NE(Probe("warning:quit"), nullptr);
    EXPECT_EQ(Probe("warning:start"), nullptr);
    const ImVec4 lacking = EditorPalette::GetColor(3);
    // Checked before a key is unfolded, and again after unfolding "start", which both databases
    // have. So the colour seen later can only come from the row for "quit".
    EXPECT_FALSE(DrawsColour(lacking));

    ClickOn("arrow:start");
    EXPECT_NE(Probe("dbtext:Default/start"), nullptr) << "a row for \"Default\" too";
    EXPECT_NE(Probe("dbtext:French/start"), nullptr);
    EXPECT_FALSE(DrawsColour(lacking));
    ClickOn("arrow:quit");
    EXPECT_TRUE(DrawsColour(lacking)) << "French lacks \"quit\"";

    ClickOn("dbtext:French/start");
    ASSERT_EQ(opened.back(), "Commencer");
    Commit("Jouer");
    // The edit goes to the database of the row that was clicked, not to "Default".
    EXPECT_EQ(fake::Count("TextDB_set_value(\"French\", \"start\", \"Jouer\")"), 1);
    // This button takes the key out of one database only, unlike the key's own remove button,
    // which calls TextDB_remove_key_from_all.
    ClickOn("dbremove:French/start");
    EXPECT_EQ(fake::Count("TextDB_remove_value(\"French\", \"start\")"), 1);

    ClickOn("addDatabase:quit");
    ASSERT_NE(Probe("##inputNewTextDB"), nullptr);
    ClickOn("##inputNewTextDB");
    TypeText("German");
    PressKey(SDL_SCANCODE_RETURN, Body());
    Settle();
    EXPECT_EQ(fake::Count("TextDB_create(\"German\")"), 1);
    // -1 means that no row is asking for a new database's name, so the input field is gone.
    EXPECT_EQ(pane->newDatabaseRow, -1);
    EXPECT_EQ(Probe("##inputNewTextDB"), nullptr);
}

TEST_F(TextDBEditorPaneTest, ANameSharingADatabasesFileIsRefusedUntilTheTextChanges) {
    fake::Recorded().textDatabases.push_back("a_b");
    OpenFolder("Menu");
    ClickOn("arrow:start");
    ClickOn("addDatabase:start");
    for (const char* typed : {"a/b", "   ", ""}) {
        // The name is put straight into the pane's buffer, replacing what the last round left
        // there; the click and Return then submit it.
        std::snprintf(pane->newDatabaseName, sizeof pane->newDatabaseName, "%s", typed);
        ClickOn("##inputNewTextDB");
        PressKey(SDL_SCANCODE_RETURN, Body());
        Settle();
        EXPECT_EQ(fake::Count("TextDB_create("), 0) << typed;
        // The expected message comes from the same rule the pane should use, so the test follows
        // changes in its wording. The assertion below keeps an empty reason from being looked up
        // as a label.
        const std::string refusal = TextDatabaseNameRefusal(typed, fake::Recorded().textDatabases);
        ASSERT_FALSE(refusal.empty()) << typed;
        EXPECT_NE(Probe(refusal), nullptr) << typed;
        EXPECT_TRUE(DrawsColour(EditorPalette::GetColor(12))) << "in the alert colour";
    }
    // The reason names the database whose file the name would share.
    const std::string shared = "\xE2\x80\x9C" "A_B\xE2\x80\x9D would share its file with the database \xE2\x80\x9C" "a_b\xE2\x80\x9D.";
    std::snprintf(pane->newDatabaseName, sizeof pane->newDatabaseName, "%s", "A_B");
    ClickOn("##inputNewTextDB");
    PressKey(SDL_SCANCODE_RETURN, Body());
    Settle();
    EXPECT_NE(Probe(shared), nullptr);
    EXPECT_EQ(fake::Count("TextDB_create("), 0);
    // Emptying the buffer this way is no typing, so the refusal may still stand. The "x" typed
    // next is the change that must remove it.
    std::snprintf(pane->newDatabaseName, sizeof pane->newDatabaseName, "%s", "");
    ClickOn("##inputNewTextDB");
    TypeText("x");
    Settle();
    EXPECT_STREQ(pane->newDatabaseName, "x");
    EXPECT_EQ(Probe(shared), nullptr) << "gone once the text changes";
    PressKey(SDL_SCANCODE_RETURN, Body());
    Settle();
    EXPECT_EQ(fake::Count("TextDB_create(\"x\")"), 1);
    EXPECT_EQ(fake::Count("TextDB_create("), 1);
}

TEST_F(TextDBEditorPaneTest, TranslateAndVoiceOverFromAFolderAndFromAKey) {
    OpenFolder("Menu");
    // Opens the row's menu and rests the mouse on "Translate..", whose list of languages is a
    // submenu that opens on hovering. A failed ASSERT in here ends only the lambda.
    const auto translate = [&](const std::string& row) {
        ClickOn(row, 1);
        ASSERT_NE(Probe("Translate.."), nullptr);
        MoveMouse(CentreOf("Translate.."));
        Settle();
        ASSERT_NE(Probe("translate:French"), nullptr);
        EXPECT_EQ(Probe("translate:Default"), nullptr) << "no translation into the source";
        ClickOn("translate:French");
    };
    translate("folder:Menu");
    // A null key asks for the whole folder; the call for a single key below names the folder and
    // the key apart.
    EXPECT_EQ(fake::Count("Generate_translations(\"French\", \"Menu\", null)"), 1);
    translate("key:quit");
    EXPECT_EQ(fake::Count("Generate_translations(\"French\", \"Menu\", \"quit\")"), 1);

    // No voice chosen: nothing.
    ClickOn("folder:Menu", 1);
    ClickOn("Generate VO");
    EXPECT_EQ(fake::Count("Generate_vo("), 0);
    fake::Recorded().voices = {"Alice", "Bob"};
    // The voices count from 0, so index 1 is "Bob".
    pane->voiceIndex = 1;
    ClickOn("folder:Menu", 1);
    ClickOn("Generate VO");
    ClickOn("key:quit", 1);
    ClickOn("Generate VO");
    EXPECT_EQ(fake::Count("Generate_vo(\"Bob\", null, \"Menu\")"), 1);
    // Here a key is given as one path, "Menu/quit", where a translation takes folder and key as
    // two arguments.
    EXPECT_EQ(fake::Count("Generate_vo(\"Bob\", null, \"Menu/quit\")"), 1);
    EXPECT_TRUE(Shows("Bob")) << "the combo shows the voice";
}

TEST_F(TextDBEditorPaneTest, TheStatusLineShowsTheSpinnerOnlyWhileBusy) {
    struct Case {
        const char* speech;
        const char* translation;
        const char* shown;
        bool spinner;
    };
    // A leading "%" marks a status as busy: it brings up the spinner and is cut off before the
    // text is shown. In the third row both lines have something to say, and the speech status is
    // the one shown.
    const Case cases[] = {
        {"", "%Translation request sent.", "Translation request sent.", true},
        {"", "Translation failed", "Translation failed", false},
        {"%Generating speech", "Translation failed", "Generating speech", true},
        {"", "", "", false},
    };
    for (const Case& c : cases) {
        fake::Recorded().speechStatus = c.speech;
        fake::Recorded().translationStatus = c.translation;
        Settle();
        EXPECT_EQ(Probe("##spinner") != nullptr, c.spinner) << c.shown;
        if (*c.shown) {
            EXPECT_TRUE(Shows(c.shown)) << c.shown;
        }
        EXPECT_EQ(PaneText().find('%'), std::string::npos) << c.shown;
        // The status item exists only while there is a text, so an empty status leaves no blank
        // item behind.
        EXPECT_EQ(Probe("status") != nullptr, *c.shown != 0) << c.shown;
    }
}

TEST_F(TextDBEditorPaneTest, TenThousandKeysOfManyHeightsDrawOnlyThoseInViewAndTheLastTakesAnEditOnceScrolledTo) {
    fake::Commands& r = fake::Recorded();
    r.textEntries.clear();
    r.texts["Default"].clear();
    r.texts["French"].clear();
    for (int i = 0; i < 10000; ++i) {
        std::string key = "k";
        key += std::to_string(i);
        r.textEntries.push_back({key, true, "", false, ""});
        // Texts of one to three lines: rows of three heights.
        std::string text = "T";
        text += std::to_string(i);
        // The number of added lines follows i % 3: remainder 0 adds two, 1 adds one and 2 adds
        // none. 9999 divides by 3, so the last key has three lines, the tallest kind of row.
        for (int line = 0; line < 2 - i % 3; ++line) text += "\nmore";
        r.texts["Default"][key] = {text, ""};
    }
    r.dataRevision = 1; // the entries stay as they are: read once
    Settle();
    // Counts the key cells the last frame reported. It stands for the cost of a frame, which must
    // depend on the size of the view and not on the ten thousand entries.
    const auto drawnRows = [] {
        size_t n = 0;
        for (const UiProbeItem* item : UiProbe::Items()) n += item->label.rfind("key:", 0) == 0;
        return n;
    };
    EXPECT_NE(Probe("key:k0"), nullptr);
    EXPECT_EQ(Probe("key:k9999"), nullptr);
    EXPECT_LT(drawnRows(), 100u) << "only the rows in view are drawn";

    ImGuiWindow* upper = UpperPart();
    ASSERT_NE(upper, nullptr);
    // SetScrollY only notes a target that a following frame applies. The second pass asks again
    // from the table as the first one laid it out, in case its end has moved.
    for (int i = 0; i < 2; ++i) {
        ImGui::SetScrollY(upper, 1e9f); // clamped to the end
        Frame(Body());
    }
    const UiProbeItem* last = Probe("text:k9999");
    ASSERT_NE(last, nullptr) << "the last row is in view";
    EXPECT_GE(last->rect.Min.y, upper->InnerRect.Min.y);
    // The half pixel allows for rounding. A wrong sum of the row heights above would push the last
    // row partly out of view here.
    EXPECT_LE(last->rect.Max.y, upper->InnerRect.Max.y + 0.5f) << "all of its three lines";
    EXPECT_LT(drawnRows(), 100u);
    ClickOn("text:k9999");
    ASSERT_EQ(opened, std::vector<std::string>{"T9999\nmore\nmore"});
    Commit("Last");
    // The edit must reach the entry by its true place in the list, not by its place among the few
    // rows drawn.
    EXPECT_EQ(LastEdit(), "TextDB_set_value(\"Default\", \"k9999\", \"Last\")");
}

} // namespace


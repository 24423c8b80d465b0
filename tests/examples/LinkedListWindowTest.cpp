// Two lists linked to one file in the real window, made as an author makes
// them: the file dragged from the Project pane onto the Scene's "Add new
// list" twice, Link Asset each time. Another program then writes the file
// around an edit, its undo and its redo, and the scene is opened again by a
// double-click: the save asks about the redone edit, and the lists show
// the file's rows as it is at each open, told, with the scene file as last
// saved until a save writes them.
#include "EditorWindow.h"

#include <cstdio>
#include <fstream>

#include "editor/core/ListCommands.h"
#include "engine/scene/Project.h"
#include "engine/variables/ListDatabase.h"

namespace PL {
namespace {

using namespace window_test;

using Rows = std::vector<std::vector<double>>;

class LinkedListWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "LinkedListWindow"; }
    void ConfigureDesktop() override { std::ofstream(project + "/Rows.txt", std::ios::binary) << "1,2\n3,4\n"; }

    // Another program writes the file and renames it over the list's, and
    // the folder watch reports it.
    void WriteRows(const std::string& bytes) {
        const std::string written = project + "/.Rows.txt.new";
        std::ofstream(written, std::ios::binary) << bytes;
        ASSERT_EQ(std::rename(written.c_str(), (project + "/Rows.txt").c_str()), 0);
    }
    static Rows RowsOf(uint64_t list) {
        Rows rows(size_t(List_get_row_count(list, 0, 0)));
        for (int32_t r = 0; r < int32_t(rows.size()); ++r)
            for (int32_t c = 0; c < List_get_row_length(r, list, 0, 0); ++c)
                rows[size_t(r)].push_back(List_get_entry_value(r, c, list, 0, 0));
        return rows;
    }
    // The scene's lists, A then B, as the file holds them.
    std::vector<Rows> InFile() const {
        std::vector<Rows> rows;
        for (const auto& [name, list] : ListRowsInFile(project + "/Main.pls")) rows.push_back(list);
        return rows;
    }
    void DoubleClickMain() {
        ASSERT_TRUE(FramesUntil([] { return UiProbe::Find("Project/Main.pls") != nullptr; }));
        DoubleClick(Probed("Project/Main.pls"));
        Frames(3);
    }
    void Press(const char* button) {
        PressWhenShown(std::string("Alert/") + button);
        Frames(2);
    }
    // The file dragged from the Project pane onto a section's "Add new
    // list" (0 the scene's, 1 the project's), linked, and named.
    uint64_t AddLinkedList(int32_t scope, const char* name) {
        const std::string add = "##_name_blank_" + std::to_string(scope);
        EXPECT_TRUE(FramesUntil([&] { return UiProbe::Find("Project/Rows.txt") && UiProbe::Find(add); }));
        const int32_t before = List_get_count(scope, 0);
        DragFromProject("Rows.txt", Probed(add));
        EXPECT_EQ(AwaitAlert(), "Do you want to link this asset or just copy the data once?");
        Press("Link Asset");
        if (List_get_count(scope, 0) != before + 1) return 0;
        const uint64_t list = List_get_id(before, scope, 0);
        EXPECT_TRUE(List_is_linked(list, scope, 0));
        List_set_name(name, list, scope, 0);
        return list;
    }
    // A list's first cell typed over, with Ctrl held over the click as a
    // field takes typing.
    void TypeFirstCell(uint64_t list, const char* typed) {
        Click(Probed("..._" + std::to_string(list)));
        Frames(3);
        HoldKey(SDL_SCANCODE_LCTRL, true);
        Click(Probed("cell_0_1"));
        HoldKey(SDL_SCANCODE_LCTRL, false);
        TypeName(typed);
        Key(SDL_SCANCODE_RETURN);
        Key(SDL_SCANCODE_ESCAPE);
        Frames(2);
    }
    // Another program removes the file; the folder watch reports it.
    void RemoveRows() { ASSERT_EQ(std::remove((project + "/Rows.txt").c_str()), 0); }
    // The rows a game playing holds for a list of the scene (0) or project (1).
    static Rows PlayedRows(int32_t scope, uint64_t list) {
        Handle<AppRoot> play = GetPlayModeAppRoot(false);
        if (!play.IsValid()) return {};
        Handle<ListDatabase> lists = scope == 0 ? play->sceneManager->GetCurrentScene()->GetLists() : play->project->lists;
        Rows rows(size_t(lists->GetRowCount(list)));
        for (int32_t r = 0; r < int32_t(rows.size()); ++r)
            for (int32_t c = 0; c < lists->GetColumnCount(list, r); ++c)
                rows[size_t(r)].push_back(lists->GetEntry(list, r, c).Evaluate(play->GetPool()));
        return rows;
    }
};

TEST_F(LinkedListWindow, AListShowsItsFilesRowsAfterARedoASaveAndAnOpen) {
    DoubleClickMain();
    ASSERT_EQ(client.GetSceneFile(), project + "/Main.pls");
    ChooseMenu("Window", "Lists");
    Frames(3);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(FramesUntil([] { return UiProbe::Find("Project/Rows.txt") != nullptr; }));
        DragFromProject("Rows.txt", Probed("##_name_blank_0"));
        ASSERT_EQ(AwaitAlert(), "Do you want to link this asset or just copy the data once?");
        Press("Link Asset");
    }
    ASSERT_EQ(List_get_count(0, 0), 2);
    const uint64_t a = List_get_id(0, 0, 0), b = List_get_id(1, 0, 0);
    ASSERT_TRUE(List_is_linked(a, 0, 0) && List_is_linked(b, 0, 0));
    List_set_name("A", a, 0, 0);
    List_set_name("B", b, 0, 0);
    Chord(SDL_SCANCODE_S, false);
    Frames(2);
    const Rows first{{1, 2}, {3, 4}}, theirs{{5, 6}, {7, 8}}, edited{{9, 2}, {3, 4}}, later{{3, 3}, {4, 4}};
    ASSERT_EQ(InFile(), (std::vector<Rows>{first, first}));
    ASSERT_FALSE(Marked()) << Title();

    // A's first cell typed as 9, with Ctrl held over the click as a field takes typing.
    Click(Probed("..._" + std::to_string(a)));
    Frames(3);
    HoldKey(SDL_SCANCODE_LCTRL, true);
    Click(Probed("cell_0_1"));
    HoldKey(SDL_SCANCODE_LCTRL, false);
    TypeName("9");
    Key(SDL_SCANCODE_RETURN);
    Key(SDL_SCANCODE_ESCAPE);
    Frames(2);
    ASSERT_EQ(RowsOf(a), edited);
    ASSERT_TRUE(Marked()) << Title();

    WriteRows("5,6\n7,8\n");
    ASSERT_EQ(AwaitAlert(), "\xE2\x80\x9CRows.txt\xE2\x80\x9D was changed by another program.");
    Shot("1-changed-under-the-edit");
    Press("OK");
    EXPECT_EQ(RowsOf(a), edited);
    EXPECT_EQ(RowsOf(b), theirs);

    Chord(SDL_SCANCODE_Z, false);
    EXPECT_EQ(RowsOf(a), theirs) << "no edit left: the file's rows";
    EXPECT_FALSE(Marked()) << Title();
    Chord(SDL_SCANCODE_Z, true);
    EXPECT_EQ(RowsOf(a), edited);
    EXPECT_TRUE(Marked()) << Title();
    Chord(SDL_SCANCODE_S, false);
    ASSERT_EQ(AwaitAlert(), "The list file \xE2\x80\x9CRows.txt\xE2\x80\x9D was changed by another program.")
        << "the redone edit stood over the file's first rows";
    Shot("2-asked-at-the-save");
    Press("Keep");
    EXPECT_EQ(Alert(), "");
    EXPECT_FALSE(Marked()) << Title();
    EXPECT_EQ(InFile(), (std::vector<Rows>{edited, theirs}));
    DoubleClickMain();
    EXPECT_EQ(Alert(), "") << "kept: opened as saved";
    EXPECT_EQ(RowsOf(a), edited);

    WriteRows("3,3\n4,4\n");
    ASSERT_TRUE(FramesUntil([&] { return RowsOf(b) == later; })) << "followed";
    EXPECT_EQ(RowsOf(a), later);
    EXPECT_FALSE(Marked()) << Title();
    const std::string saved = ReadAll(project + "/Main.pls");
    DoubleClickMain();
    ASSERT_EQ(AwaitAlert(), "2 lists took the rows of their files.");
    Shot("3-opened-after-the-change");
    Press("OK");
    EXPECT_EQ(RowsOf(a), later);
    EXPECT_EQ(RowsOf(b), later);
    EXPECT_TRUE(Marked()) << Title();
    EXPECT_EQ(ReadAll(project + "/Main.pls"), saved) << "the open wrote nothing";
    Chord(SDL_SCANCODE_S, false);
    Frames(2);
    EXPECT_EQ(Alert(), "");
    EXPECT_FALSE(Marked()) << Title();
    EXPECT_EQ(InFile(), (std::vector<Rows>{later, later}));
    DoubleClickMain();
    EXPECT_EQ(Alert(), "") << "written as shown: opened untold";
}

// The steps in the real window: lists of the scene (A, B) and of
// the project (P) linked to one file, which another program removes and
// puts back, as a checkout or a sync does, with the scene open and saved
// between. A file gone offers no rows: the lists keep theirs on the Lists
// pane, in the game and in the scene file, an edit saved meanwhile stays
// when the file comes back as it was, so do rows kept with Keep, and a file
// put back changed is followed.
TEST_F(LinkedListWindow, AListKeepsItsRowsWhileItsFileIsGoneAndUntilItIsBackChanged) {
    DoubleClickMain();
    ASSERT_EQ(client.GetSceneFile(), project + "/Main.pls");
    ChooseMenu("Window", "Lists");
    Frames(3);
    const uint64_t a = AddLinkedList(0, "A"), b = AddLinkedList(0, "B"), p = AddLinkedList(1, "P");
    ASSERT_TRUE(a && b && p);
    Chord(SDL_SCANCODE_S, false);
    Frames(2);
    const Rows first{{1, 2}, {3, 4}}, edited{{9, 2}, {3, 4}}, three{{1, 2}, {3, 4}, {5, 6}}, kept{{7, 2}, {3, 4}},
        later{{8, 8}};
    ASSERT_EQ(InFile(), (std::vector<Rows>{first, first}));
    ASSERT_FALSE(Marked()) << Title();
    const std::string removed = "\xE2\x80\x9CRows.txt\xE2\x80\x9D was removed by another program.";
    auto expectRows = [&](const Rows& ra, const Rows& rb, const Rows& rp, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(RowsOf(a), ra);
        EXPECT_EQ(RowsOf(b), rb);
        Rows rowsP(size_t(List_get_row_count(p, 1, 0)));
        for (int32_t r = 0; r < int32_t(rowsP.size()); ++r)
            for (int32_t c = 0; c < List_get_row_length(r, p, 1, 0); ++c)
                rowsP[size_t(r)].push_back(List_get_entry_value(r, c, p, 1, 0));
        EXPECT_EQ(rowsP, rp);
    };
    auto expectPlayed = [&](const Rows& ra, const Rows& rp) {
        Chord(SDL_SCANCODE_P, false);
        ASSERT_TRUE(FramesUntil([] { return Player_is_running(); }));
        Frames(3);
        EXPECT_EQ(PlayedRows(0, a), ra);
        EXPECT_EQ(PlayedRows(1, p), rp);
        ChooseMenu("Run", "Stop");
        ASSERT_TRUE(FramesUntil([] { return !Player_is_running(); }));
        Frames(2);
    };

    // Removed with the scene open: told once, nothing emptied, nothing marked.
    RemoveRows();
    ASSERT_EQ(AwaitAlert(), removed);
    EXPECT_NE(EditorUI::Get().GetModalDialog()->GetDetail().find("keep their rows"), std::string::npos)
        << EditorUI::Get().GetModalDialog()->GetDetail();
    Shot("4-removed-under-the-open-scene");
    Press("OK");
    expectRows(first, first, first, "the file removed");
    EXPECT_FALSE(Marked()) << Title();
    expectPlayed(first, first);
    // An edit saved while the file is gone: no question, the rows written as shown.
    TypeFirstCell(b, "9");
    ASSERT_EQ(RowsOf(b), edited);
    ASSERT_TRUE(Marked()) << Title();
    Chord(SDL_SCANCODE_S, false);
    Frames(2);
    EXPECT_EQ(Alert(), "") << "a file gone offers no rows to ask about";
    EXPECT_FALSE(Marked()) << Title();
    EXPECT_EQ(InFile(), (std::vector<Rows>{first, edited}));
    // Put back as it was: every list stands as it did, untold, the edit saved with it.
    WriteRows("1,2\n3,4\n");
    AwaitWatch();
    EXPECT_EQ(Alert(), "");
    expectRows(first, edited, first, "the file put back as it was");
    EXPECT_FALSE(Marked()) << Title();
    DoubleClickMain();
    EXPECT_EQ(Alert(), "") << "opened as the open scene showed it";
    expectRows(first, edited, first, "opened again");

    // Rows kept with Keep over a changed file, then the file removed and put back byte for byte.
    TypeFirstCell(a, "7");
    WriteRows("1,2\n3,4\n5,6\n");
    ASSERT_EQ(AwaitAlert(), "\xE2\x80\x9CRows.txt\xE2\x80\x9D was changed by another program.");
    Press("OK");
    expectRows(kept, three, three, "changed under the edit");
    Chord(SDL_SCANCODE_S, false);
    ASSERT_EQ(AwaitAlert(), "The list file \xE2\x80\x9CRows.txt\xE2\x80\x9D was changed by another program.");
    Press("Keep");
    EXPECT_FALSE(Marked()) << Title();
    ASSERT_EQ(InFile(), (std::vector<Rows>{kept, three}));
    RemoveRows();
    ASSERT_EQ(AwaitAlert(), removed);
    Press("OK");
    expectRows(kept, three, three, "kept, the file removed");
    WriteRows("1,2\n3,4\n5,6\n");
    AwaitWatch();
    EXPECT_EQ(Alert(), "");
    Shot("5-kept-rows-over-the-file-put-back");
    expectRows(kept, three, three, "kept, the file put back as it was");
    EXPECT_FALSE(Marked()) << Title();
    expectPlayed(kept, three);
    Chord(SDL_SCANCODE_S, false);
    Frames(2);
    EXPECT_EQ(Alert(), "");
    EXPECT_EQ(InFile(), (std::vector<Rows>{kept, three})) << "the kept rows written again";
    DoubleClickMain();
    EXPECT_EQ(Alert(), "");
    expectRows(kept, three, three, "kept, opened again");

    // Removed, then put back changed: followed as any change is.
    RemoveRows();
    ASSERT_EQ(AwaitAlert(), removed);
    Press("OK");
    WriteRows("8,8\n");
    ASSERT_TRUE(FramesUntil([&] { return RowsOf(a) == later; })) << "followed";
    expectRows(later, later, later, "put back changed");
    expectPlayed(later, later);
}

} // namespace
} // namespace PL

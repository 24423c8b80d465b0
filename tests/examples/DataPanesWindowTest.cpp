// The data panes in the real window: each opened from the Window menu, drawn
// inside the screen with its probed rows inside its window, and kept as a
// PNG for a look.
#include "EditorWindow.h"
#include "editor/core/GenerationCommands.h"
#include "editor/core/TextDBCommands.h"

namespace PL {
namespace {

using namespace window_test;

class DataPanesWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "DataPanesWindow"; }
    void SetUp() override {
        EditorWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        EditorUI::Get().MenuOpenScene((project + "/Main.pls").c_str());
        Frames(2);
    }
    // The pane's window lies on the screen and every probed item inside it.
    void ExpectInside(int paneId, std::initializer_list<const char*> items) {
        const Pane* pane = EditorUI::Get().GetPane(paneId);
        ASSERT_NE(pane, nullptr);
        EXPECT_TRUE(pane->open) << pane->title;
        const ImRect window(pane->x, pane->y, pane->x + pane->width, pane->y + pane->height);
        EXPECT_GT(window.GetWidth(), 0.0f) << pane->title;
        EXPECT_GE(window.Min.x, 0.0f);
        EXPECT_GE(window.Min.y, 0.0f);
        EXPECT_LE(window.Max.x, float(width ? width : 1920));
        EXPECT_LE(window.Max.y, float(height ? height : 1080));
        for (const char* label : items) {
            const UiProbeItem* item = UiProbe::Find(label);
            ASSERT_NE(item, nullptr) << label;
            EXPECT_TRUE(window.Contains(item->rect)) << label << " in " << pane->title;
        }
    }
};

// ---- Tools pane: objects tab ----

// ---- Tools pane: layers tab ----

// ---- Variables pane ----

// ---- Lists pane ----

// ---- Text Database Editor ----

TEST_F(DataPanesWindow, TextDatabaseEditorWithAKeysDatabaseRowsOpen) {
    // "German" lacks "start": its row is marked and the key row warns.
    TextDB_create("French");
    TextDB_create("German");
    TextDB_set_value("Default", "start", "Start the game");
    TextDB_set_comment("Default", "start", "on the title screen");
    TextDB_set_folder("Default", "start", "Menu");
    TextDB_set_value("Default", "quit", "Quit");
    TextDB_set_folder("Default", "quit", "Menu");
    TextDB_set_value("Default", "intro", "Once upon a time");
    TextDB_set_folder("Default", "intro", "Story");
    TextDB_set_value("French", "start", "Commencer");
    TextDB_set_value("German", "quit", "Beenden");
    Frames(2);
    ChooseMenu("Window", "Text Database Editor");
    Frames(3);
    ASSERT_NE(UiProbe::Find("folderArrow:Menu"), nullptr);
    Click(Probed("folderArrow:Menu"));
    Frames(2);
    Click(Probed("arrow:start"));
    Frames(2);
    ExpectInside(EditorUI::kTextDBEditorPane, {"key:start", "text:start", "comment:start", "warning:start",
                                               "dbtext:Default/start", "dbtext:French/start", "dbtext:German/start",
                                               "addDatabase:start", "key:quit", "##addNewKeyButton", "##filterKeys"});
    Shot("5-text-database-editor");
}

} // namespace
} // namespace PL

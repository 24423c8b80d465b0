// The data panes in the real window: each opened from the Window menu, drawn
// inside the screen with its probed rows inside its window, and kept as a
// PNG for a look.
#include "EditorWindow.h"
#include "editor/core/ListCommands.h"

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

TEST_F(DataPanesWindow, ListsPaneWithACellTableOpen) {
    const uint64_t prices = List_create("Shop/Prices", 1, 0);
    ASSERT_NE(prices, 0u);
    for (int r = 0; r < 4; ++r) List_insert_row(-1, prices, 1, 0, 10.0 * (r + 1));
    List_insert_column(prices, 1, 0);
    List_insert_column(prices, 1, 0);
    List_set_entry_value(1, 1, prices, 1, 0, 2.5);
    List_create("Names", 1, 0);
    ChooseMenu("Window", "Lists");
    Frames(3);
    // Open the folder, then the list's cell table.
    const UiProbeItem* folder = nullptr;
    for (const UiProbeItem* item : UiProbe::Items())
        if (item->label.rfind("1:##folderBtn", 0) == 0) folder = item;
    ASSERT_NE(folder, nullptr);
    Click(folder->rect.GetCenter());
    Frames(3);
    const std::string more = "..._" + std::to_string(prices);
    ExpectInside(EditorUI::kListsPane, {"##_name_blank_3", "##_name_blank_0", more.c_str()});
    Click(Probed(more));
    Frames(3);
    for (const char* label : {"row_1", "row_4", "cell_1_2", "Add Row##AddNewBtn"}) {
        const UiProbeItem* item = UiProbe::Find(label);
        ASSERT_NE(item, nullptr) << label;
        EXPECT_TRUE(ImRect(0, 0, float(width ? width : 1920), float(height ? height : 1080)).Contains(item->rect))
            << label;
    }
    Shot("lists");
}

// ---- Text Database Editor ----

} // namespace
} // namespace PL

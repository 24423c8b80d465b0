// The data panes in the real window: each opened from the Window menu, drawn
// inside the screen with its probed rows inside its window, and kept as a
// PNG for a look.
#include "EditorWindow.h"
#include "editor/core/VariableCommands.h"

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

TEST_F(DataPanesWindow, VariablesWithAFolderInTheProjectScope) {
    for (const char* name : {"gold", "Stats/xp", "Stats/hp", "lives"}) Variable_create(name, 1);
    Variable_create("weather", 0);
    ChooseMenu("Window", "Variables");
    Frames(3);
    // The project's table lies below the pane's fold: the wheel brings it up.
    const Pane* pane = EditorUI::Get().GetPane(EditorUI::kVariablesPane);
    Move(Probed("add:0:"));
    for (int i = 0; i < 20; ++i) {
        const UiProbeItem* add = UiProbe::Find("add:1:");
        if (add && add->rect.Max.y < pane->y + pane->height - 8) break;
        SDL_Event wheel{};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.y = -1;
        Push(wheel);
        Frames(2);
    }
    Click(Probed("arrow:1:Stats"));
    Frames(3);
    ExpectInside(EditorUI::kVariablesPane, {"folder:1:Stats", "name:1:Stats/xp", "name:1:Stats/hp", "value:1:gold"});
    Shot("variables");
}

// ---- Lists pane ----

// ---- Text Database Editor ----

} // namespace
} // namespace PL

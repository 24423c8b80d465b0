// The data panes in the real window: each opened from the Window menu, drawn
// inside the screen with its probed rows inside its window, and kept as a
// PNG for a look.
#include "EditorWindow.h"
#include "editor/core/HierarchyCommands.h"
#include "editor/core/InspectorCommands.h"
#include "editor/core/ObjectClipboardCommands.h"
#include "editor/core/SelectionCommands.h"
#include "editor/ui/ToolsPane.h"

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

// The sample's button and two copies, the copies in the layer group "Props",
// shown open in the layers tab.
TEST_F(DataPanesWindow, LayersTabWithOneGroupOpen) {
    const SceneObjectRow* rows = nullptr;
    int32_t count = 0;
    Scene_get_objects(&rows, &count);
    ASSERT_EQ(count, 1);
    const uint64_t button = rows[0].objectId;
    Selection_set(button);
    Objects_duplicate();
    Selection_set(button);
    Objects_duplicate();
    Scene_get_objects(&rows, &count);
    ASSERT_EQ(count, 3);
    std::vector<uint64_t> ids;
    for (int32_t i = 0; i < count; ++i) ids.push_back(rows[i].objectId);
    const char* names[] = {"Button", "Tree", "Lamp"};
    for (size_t i = 1; i < ids.size(); ++i) {
        GameObjectInfo info{};
        Object_get_info(ids[i], &info);
        info.name = names[i];
        Object_set_info(ids[i], info);
    }
    // Bottom first: the button, then the two copies and their group above it.
    const uint64_t order[] = {ids[0], ids[1], ids[2], ~uint64_t(0)};
    const char* paths[] = {"", "Props", "Props", "Props"};
    Layer_reorder(order, paths, 4, 0);
    Selection_set(ids[2]);

    ChooseMenu("Window", "Tools");
    auto* tools = static_cast<ToolsPane*>(EditorUI::Get().GetPane(EditorUI::kToolsPane));
    tools->mode = 0;
    tools->openFolders["Props"] = 1;
    Frames(3);

    std::vector<std::string> labels = {"\xef\x81\xbc  Props##"};
    Scene_get_layers(&rows, &count);
    for (int32_t i = 0; i < count; ++i) {
        if (rows[i].objectId == ~uint64_t(0)) continue;
        labels.push_back(std::string(ToolsPane::GetRowIcon(rows[i], nullptr)) + "   " + rows[i].name + "##_i_" +
                         std::to_string(rows[i].objectId));
    }
    ASSERT_EQ(labels.size(), 4u);
    ExpectInside(EditorUI::kToolsPane, {labels[0].c_str(), labels[1].c_str(), labels[2].c_str(), labels[3].c_str()});
    // Topmost first: the group, its two rows (Lamp above Tree), the button.
    float lastY = -1.0f;
    for (const std::string& label : {labels[0], labels[3], labels[2], labels[1]}) {
        const UiProbeItem* item = UiProbe::Find(label);
        ASSERT_NE(item, nullptr) << label;
        EXPECT_GT(item->rect.Min.y, lastY) << label;
        lastY = item->rect.Min.y;
    }
    Shot("tools-layers");
}

// ---- Variables pane ----

// ---- Lists pane ----

// ---- Text Database Editor ----

} // namespace
} // namespace PL

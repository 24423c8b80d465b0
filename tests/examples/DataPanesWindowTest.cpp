// The data panes in the real window: each opened from the Window menu, drawn
// inside the screen with its probed rows inside its window, and kept as a
// PNG for a look.
#include "EditorWindow.h"
#include "editor/core/ListCommands.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "editor/core/GenerationCommands.h"
#include "editor/core/HierarchyCommands.h"
#include "editor/core/InspectorCommands.h"
#include "editor/core/ObjectClipboardCommands.h"
#include "editor/core/SelectionCommands.h"
#include "editor/core/StageCommands.h"
#include "editor/core/TextDBCommands.h"
#include "editor/core/VariableCommands.h"
#include "editor/ui/ToolsPane.h"
#include "engine/media/UIRenderer.h"
#include "platform/shell/TextEditWindow.h"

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
};

// ---- Tools pane: objects tab ----

// A fresh start shows the data panes where the default layout puts them, and
// the Window menu offers all four.
TEST_F(DataPanesWindow, FreshLayoutShowsTheDataPanesAndTheWindowMenuOffersThem) {
    EditorUI& ui = EditorUI::Get();
    Frames(2);
    for (int id : {EditorUI::kToolsPane, EditorUI::kVariablesPane, EditorUI::kListsPane})
        EXPECT_TRUE(ui.GetPane(id)->open) << ui.GetPane(id)->title;
    const dock::DockLayout& layout = ui.Dock().Layout();
    EXPECT_TRUE(layout.IsActiveTab("Variables"));
    EXPECT_TRUE(layout.IsActiveTab("Tools"));
    EXPECT_EQ(layout.LeafOf("Variables"), layout.LeafOf("Lists"));
    const Pane* project = ui.GetPane(EditorUI::kProjectPane);
    const Pane* variables = ui.GetPane(EditorUI::kVariablesPane);
    const Pane* inspector = ui.GetPane(EditorUI::kInspectorPane);
    const Pane* tools = ui.GetPane(EditorUI::kToolsPane);
    EXPECT_GE(variables->y, project->y + project->height - 1.0f) << "under the Project pane";
    EXPECT_GE(tools->y, inspector->y + inspector->height - 1.0f) << "under the Inspector";
    EXPECT_NEAR(tools->x, inspector->x, 1.0f);
    // The scene opened in SetUp brought the Stage forward.
    EXPECT_TRUE(ui.GetPane(EditorUI::kStagePane)->focused);
    EXPECT_FALSE(ui.GetPane(EditorUI::kTextDBEditorPane)->open);

    MainMenu_Linux& menu = MainMenu_Linux::Shared();
    for (const char* item : {"Tools", "Variables", "Lists", "Text Database Editor"}) {
        const auto* entry = menu.Find("Window", item);
        ASSERT_NE(entry, nullptr) << item;
        EXPECT_TRUE(menu.IsEnabled(*entry)) << item;
    }
    Shot("0-fresh-layout");
    ChooseMenu("Window", "Text Database Editor");
    Frames(3);
    EXPECT_TRUE(ui.GetPane(EditorUI::kTextDBEditorPane)->open);
    EXPECT_TRUE(layout.IsActiveTab("Text Database Editor") || !ui.GetPane(EditorUI::kTextDBEditorPane)->docked);
    Shot("0-text-database-editor-opened");
}

TEST_F(DataPanesWindow, ToolsObjectsTabWithAParentAndTwoChildrenOneLocked) {
    const char* const names[] = {"Room", "Lamp", "Table"};
    uint64_t ids[3] = {};
    for (int i = 0; i < 3; ++i) {
        Scene_add_empty_game_object();
        ASSERT_EQ(Selection_get_count(), 1);
        ids[i] = Selection_get_object(0);
        GameObjectInfo info{};
        Object_get_info(ids[i], &info);
        info.name = names[i];
        Object_set_info(ids[i], info);
    }
    ASSERT_TRUE(Object_set_parent(ids[1], ids[0], 0));
    ASSERT_TRUE(Object_set_parent(ids[2], ids[0], 0));
    Object_setLocked(ids[2], 1);
    Selection_set(ids[1]); // a selected child shows its parent's children
    ChooseMenu("Window", "Tools");
    Frames(3);
    std::vector<std::string> rows;
    for (int i = 0; i < 3; ++i) rows.push_back(std::string(names[i]) + "##_i_" + std::to_string(ids[i]));
    ExpectInside(EditorUI::kToolsPane, {rows[0].c_str(), rows[1].c_str(), rows[2].c_str(), "##filterlayerstext",
                                        "tools_tabBar/Objects", "tools_tabBar/Layers"});
    // The parent's row above its children, each child indented.
    const UiProbeItem* room = UiProbe::Find(rows[0]);
    const UiProbeItem* lamp = UiProbe::Find(rows[1]);
    const UiProbeItem* table = UiProbe::Find(rows[2]);
    ASSERT_TRUE(room && lamp && table);
    EXPECT_LT(room->rect.Min.y, lamp->rect.Min.y);
    EXPECT_LT(lamp->rect.Min.y, table->rect.Min.y);
    EXPECT_GT(lamp->rect.Min.x, room->rect.Min.x);
    Shot("1-tools-objects");

    // The selected row dragged onto the Project pane's root folder is saved
    // there as a snippet.
    std::vector<std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(project)) before.push_back(entry.path().filename());
    const ImVec2 from = Probed(rows[1]);
    const ImVec2 to = Probed("Project/root");
    Move(from);
    Button(true, from);
    for (int i = 1; i <= 4; ++i) Move(ImVec2(from.x - 5.0f * float(i), from.y));
    Move(ImVec2((from.x + to.x) / 2, (from.y + to.y) / 2));
    Move(to);
    Button(false, to);
    Frames(3);
    std::vector<std::string> added;
    for (const auto& entry : std::filesystem::directory_iterator(project)) {
        const std::string name = entry.path().filename();
        if (std::find(before.begin(), before.end(), name) == before.end()) added.push_back(name);
    }
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].rfind("Lamp", 0), 0u) << added[0];
    Shot("2-tools-row-saved-as-snippet");
}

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


// A key renamed in its cell: the text window opens in its one-line form over
// the cell, and Return, pressed or the keypad's, ends the edit with the key
// as typed, without a line end.
TEST_F(DataPanesWindow, AKeyTypedInItsCellEndsOnReturnWithoutALineEnd) {
    TextDB_set_value("Default", "start", "Start the game");
    TextDB_set_value("Default", "quit", "Quit");
    Frames(2);
    ChooseMenu("Window", "Text Database Editor");
    Frames(3);
    const struct {
        const char* key;
        SDL_Scancode enter;
        const char* typed;
    } rows[] = {{"start", SDL_SCANCODE_RETURN, "begin"}, {"quit", SDL_SCANCODE_KP_ENTER, "leave"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        Click(Probed(std::string("key:") + row.key));
        Frames(2);
        TextEditWindow* edit = client.GetTextEditWindow();
        ASSERT_TRUE(edit->IsVisible() && edit->IsOneLine());
        Chord(SDL_SCANCODE_A, false);
        Type(row.typed);
        Key(row.enter);
        Frames(3);
        EXPECT_FALSE(edit->IsVisible()) << "the edit ended";
        EXPECT_TRUE(TextDB_has_key("Default", row.typed));
        EXPECT_FALSE(TextDB_has_key("Default", row.key));
    }
    Shot("6-keys-renamed");
}

// A character typed into a text's cell draws as it is typed, before the
// edit ends: a kanji no text held yet draws in the frame it is typed as it
// draws once known, and not as a character no face has (Hangul), which
// shows the replacement.
TEST_F(DataPanesWindow, AKanjiTypedIntoATextCellDrawsBeforeTheEditEnds) {
    if (access(PL_BUILD_ASSETS_DIR "/fonts/KleeOne-Regular.ttf", R_OK) != 0)
        GTEST_SKIP() << "no Klee One in the build: scripts/setup installs fonts-klee";
    TextDB_set_value("Default", "intro", "Once upon a time");
    Frames(2);
    ChooseMenu("Window", "Text Database Editor");
    Frames(3);
    Click(Probed("text:intro"));
    Frames(2);
    TextEditWindow* edit = client.GetTextEditWindow();
    ASSERT_TRUE(edit->IsVisible());
    const ImGuiWindow* window = ImGui::FindWindowByName(edit->GetWindowName());
    ASSERT_NE(window, nullptr);
    const ImRect field = window->InnerRect;
    ImGui::GetIO().ConfigInputTextCursorBlink = false;
    // The field's pixels with only this typed into it.
    auto typedAlone = [&](const char* typed) {
        Chord(SDL_SCANCODE_A, false);
        Type(typed);
        EXPECT_TRUE(edit->IsVisible()) << "still being edited";
        EXPECT_STREQ(TextDB_get_text("Default", "intro"), "Once upon a time") << "nothing committed";
        Frames(1); // the frame that typed it reaches the screen
        std::vector<uint8_t> seen;
        EXPECT_TRUE(gpu::test::readBackBuffer(pixels, width, height));
        for (int y = int(field.Min.y); y < int(field.Max.y); ++y)
            for (int x = int(field.Min.x); x < int(field.Max.x); ++x)
                for (int c = 0; c < 3; ++c) seen.push_back(pixels[(size_t(y) * width + size_t(x)) * 4 + c]);
        return seen;
    };
    auto inkDiffers = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        size_t n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += std::abs(int(a[i]) - int(b[i])) > 24;
        return n;
    };
    ASSERT_EQ(GetFont(Font::Regular)->FindGlyphNoFallback(0x6F22), nullptr) << "no text holds it yet";
    const std::vector<uint8_t> first = typedAlone("\xE6\xBC\xA2"); // 漢, new
    EXPECT_NE(GetFont(Font::Regular)->FindGlyphNoFallback(0x6F22), nullptr);
    Shot("7-kanji-typed");
    const std::vector<uint8_t> empty = typedAlone(" ");
    const std::vector<uint8_t> again = typedAlone("\xE6\xBC\xA2"); // known now
    const std::vector<uint8_t> hangul = typedAlone("\xED\x95\x9C"); // 한
    EXPECT_GT(inkDiffers(first, empty), 40u) << "the kanji shows";
    EXPECT_EQ(inkDiffers(first, again), 0u) << "as it draws once known";
    EXPECT_GT(inkDiffers(first, hangul), 40u) << "not as the replacement";
    EXPECT_GT(inkDiffers(hangul, empty), 20u) << "the replacement shows too";
    ImGui::GetIO().ConfigInputTextCursorBlink = true;
}

} // namespace
} // namespace PL

// The menu bar and the stage in the real window: Escape closes an open menu,
// the click that chooses an item or closes a menu reaches nothing under it,
// Edit > Delete removes the selected objects; the selected sample button
// shows its outline and grips, an empty object its marker, and a right click
// finishes a region drawn with clicks.
#include "EditorWindow.h"

#include <algorithm>
#include <filesystem>

#include "editor/core/Commands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/StageCommands.h"
#include "editor/ui/ProjectPane.h"
#include "editor/ui/VariablesPane.h"
#include "engine/scene/AnimationComponent.h"
#include "engine/scene/HitRegionComponent.h"
#include "engine/scene/RenderBoundsProcessor.h"

namespace PL {
namespace {

using namespace window_test;

class MenuWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "MenuWindow"; }
    void SetUp() override {
        EditorWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        editor = GetEditorAppRoot(false);
        ASSERT_TRUE(editor.IsValid());
    }
    // The sample's scene, opened as the Project pane's double click does.
    Handle<GameObject> OpenSampleButton() {
        EditorUI::Get().MenuOpenScene((project + "/Main.pls").c_str());
        WholeColumnForTheInspector();
        const std::vector<Handle<GameObject>> buttons = Named(editor, "Button");
        EXPECT_EQ(buttons.size(), 1u);
        return buttons.empty() ? Handle<GameObject>() : buttons[0];
    }
    void RightClick(ImVec2 p) { Click(p, kHeldFrames, SDL_BUTTON_RIGHT); }
    // A row of the sample's Project pane under the menu item, and a point on both.
    static const UiProbeItem* ProjectRowUnder(const ImRect& item, ImVec2* over) {
        const UiProbeItem* row = nullptr;
        for (const char* name : {"Project/button.png", "Project/Main.pls", "Project/Sample.plp"})
            if (const UiProbeItem* r = UiProbe::Find(name); r && r->rect.Overlaps(item)) row = r;
        if (row)
            *over = ImVec2(std::floor(std::max(item.Min.x, row->rect.Min.x) + 10),
                           std::floor((std::max(item.Min.y, row->rect.Min.y) + std::min(item.Max.y, row->rect.Max.y)) / 2));
        return row;
    }
    // Whether the items of that menu were drawn in the next frame.
    bool MenuOpen(const char* item) {
        UiProbe::Clear();
        Frames(1);
        return UiProbe::Find(item) != nullptr;
    }
    static Vec2 Middle(const PointList& points) {
        Vec2 sum{0, 0};
        for (const Vec2& p : points) sum = Vec2{sum.x + p.x, sum.y + p.y};
        const float n = points.empty() ? 1.0f : float(points.size());
        return Vec2{sum.x / n, sum.y / n};
    }
    // Whether a pixel within `radius` of p differs clearly from the earlier shot.
    bool ChangedNear(const std::vector<uint8_t>& before, ImVec2 p, int radius) const {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                const size_t i = (size_t(int(p.y) + dy) * width + size_t(int(p.x) + dx)) * 4;
                int diff = 0;
                for (int c = 0; c < 3; ++c) diff += std::abs(int(before[i + size_t(c)]) - int(pixels[i + size_t(c)]));
                if (diff > 90) return true;
            }
        return false;
    }

    Handle<AppRoot> editor;
};

TEST_F(MenuWindow, EscapeClosesAnOpenMenuAndTheNextClickOpensItAgain) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Click(Probed("Window"));
        EXPECT_TRUE(MenuOpen("Window/Project"));
        Shot("1-open");
        Key(SDL_SCANCODE_ESCAPE);
        EXPECT_FALSE(MenuOpen("Window/Project"));
        Shot("2-escaped");
    }
}

TEST_F(MenuWindow, AClickThatChoosesOrClosesAMenuReachesNothingUnderIt) {
    const Handle<GameObject> button = OpenSampleButton();
    ASSERT_TRUE(button.IsValid());
    // The button moved under the Window menu's "Inspector" item, over the stage.
    Click(Probed("Window"));
    ASSERT_TRUE(MenuOpen("Window/Inspector"));
    const ImVec2 item = Probed("Window/Inspector");
    ASSERT_TRUE(Stage().Contains(item));
    button->SetWorldPosition(ToWorld(item));
    Frames(2);
    Click(item);
    Shot("1-chosen-over-the-button");
    EXPECT_FALSE(MenuOpen("Window/Inspector"));
    EXPECT_EQ(editor->selectionManager->GetCount(), 0) << "the choosing click selected the button";

    // A click on the button while a menu is open only closes the menu.
    Click(Probed("Edit"));
    ASSERT_TRUE(MenuOpen("Edit/Copy"));
    const ImVec2 onButton = ToWindow(Middle(button->GetWorldBounds()));
    Click(onButton);
    Shot("2-closing-click");
    EXPECT_FALSE(MenuOpen("Edit/Copy"));
    EXPECT_EQ(editor->selectionManager->GetCount(), 0) << "the closing click selected the button";

    // Edit > Copy over a row of the Project pane leaves the row unselected.
    const auto* pane = static_cast<const ProjectPane*>(EditorUI::Get().GetPane(EditorUI::kProjectPane));
    Click(Probed("Edit"));
    ASSERT_TRUE(MenuOpen("Edit/Copy"));
    const ImRect copy = UiProbe::Find("Edit/Copy")->rect;
    ImVec2 over;
    ASSERT_NE(ProjectRowUnder(copy, &over), nullptr) << "a row under the item";
    Click(over);
    Shot("3-copy-over-a-row");
    EXPECT_EQ(pane->GetSelected(), nullptr);

    // The same clicks without a menu do select.
    Click(onButton);
    EXPECT_TRUE(editor->selectionManager->IsSelected(button));
    Click(over);
    EXPECT_NE(pane->GetSelected(), nullptr);

    // The Inspector's section menu open, a click on empty stage only closes it.
    RightClick(Probed("Image"));
    Frames(1);
    Shot("4-section-menu");
    ASSERT_GT(GImGui->OpenPopupStack.Size, 0) << "the section's menu";
    const ImRect stage = Stage();
    Click(ImVec2(std::floor(stage.Min.x + 20), std::floor(stage.Max.y - 20)));
    Frames(1);
    Shot("5-section-menu-closed");
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
    EXPECT_TRUE(editor->selectionManager->IsSelected(button)) << "the closing click cleared the selection";
}

// The pointer rests where the chosen item was: the Project row under it is
// drawn as before, neither selected nor lit, until the pointer moves.
TEST_F(MenuWindow, ACommandChosenOverAProjectRowLeavesTheRowAsItWas) {
    ASSERT_TRUE(OpenSampleButton().IsValid());
    const auto* pane = static_cast<const ProjectPane*>(EditorUI::Get().GetPane(EditorUI::kProjectPane));
    const struct {
        const char* menu;
        const char* item;
        bool playing; // the item is chosen while the game plays
    } cases[] = {{"Run", "Stop", true}, {"Object", "Create Empty Game Object", false}};
    const ImVec2 away(std::floor(Stage().Max.x - 10), std::floor(Stage().Max.y - 10));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        if (c.playing) {
            ChooseMenu("Run", "Play");
            Frames(3);
            ASSERT_TRUE(Player_is_running());
        }
        Move(away);
        Shot(std::string("1-before-") + c.item);
        const std::vector<uint8_t> before = pixels;
        Click(Probed(c.menu));
        ASSERT_TRUE(MenuOpen((std::string(c.menu) + "/" + c.item).c_str()));
        const ImRect item = UiProbe::Find(std::string(c.menu) + "/" + c.item)->rect;
        ImVec2 over;
        const UiProbeItem* row = ProjectRowUnder(item, &over);
        ASSERT_NE(row, nullptr) << "a row under the item";
        // The row's own ground, left of the menu.
        const ImVec2 ground(std::floor(row->rect.Min.x + 3), std::floor(row->rect.GetCenter().y));
        ASSERT_LT(ground.x, item.Min.x);
        Click(over);
        Frames(3);
        Shot(std::string("2-chosen-") + c.item);
        if (c.playing) EXPECT_FALSE(Player_is_running());
        else EXPECT_EQ(Named(editor, "Untitled Game Object").size(), 1u);
        EXPECT_EQ(pane->GetSelected(), nullptr);
        const size_t i = (size_t(ground.y) * width + size_t(ground.x)) * 4;
        EXPECT_TRUE(Near(At(ground), Rgb{before[i], before[i + 1], before[i + 2]}, 3)) << "the row is not lit";

        // Moved, the pointer lights the row it is over.
        Move(ImVec2(over.x + 1, over.y));
        Shot(std::string("3-moved-") + c.item);
        EXPECT_FALSE(Near(At(ground), Rgb{before[i], before[i + 1], before[i + 2]}, 3));
        EXPECT_EQ(pane->GetSelected(), nullptr);
    }
}

// A cell of the Variables pane opens for editing when a click on it is let
// go: not when that click closes a menu.
TEST_F(MenuWindow, TheClickThatClosesAMenuOpensNoCellUnderIt) {
    ASSERT_TRUE(OpenSampleButton().IsValid());
    const auto* variables = static_cast<const VariablesPane*>(EditorUI::Get().GetPane(EditorUI::kVariablesPane));
    const UiProbeItem* cell = nullptr;
    for (const UiProbeItem* item : UiProbe::Items())
        if (item->label.rfind("name:", 0) == 0 && item->label.size() > 7 &&
            item->label.compare(item->label.size() - 7, 7, ":Clicks") == 0)
            cell = item;
    ASSERT_NE(cell, nullptr) << "the sample's variable Clicks";
    const ImVec2 name = cell->rect.GetCenter();
    for (const char* menu : {"Help", "Edit"}) {
        SCOPED_TRACE(menu);
        Click(Probed(menu));
        ASSERT_TRUE(MenuOpen(menu));
        Click(name);
        Frames(2);
        Shot(std::string("1-closed-") + menu);
        EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
        EXPECT_EQ(variables->editingCell, 0u) << "the cell opened";
    }
    Click(name);
    Frames(2);
    Shot("2-cell-clicked");
    EXPECT_NE(variables->editingCell, 0u) << "a click of its own opens it";
    Key(SDL_SCANCODE_ESCAPE);
}

TEST_F(MenuWindow, AddAnimationThenEditDeleteActOnTheSelectedButton) {
    MainMenu_Linux& menu = MainMenu_Linux::Shared();
    const Handle<GameObject> button = OpenSampleButton();
    ASSERT_TRUE(button.IsValid());
    EXPECT_FALSE(menu.IsEnabled(*menu.Find("Edit", "Delete"))) << "nothing selected";
    Click(ToWindow(Middle(button->GetWorldBounds())));
    ASSERT_TRUE(editor->selectionManager->IsSelected(button));

    ChooseMenu("Object", "Add Animation");
    UiProbe::Clear();
    Shot("1-animation-added");
    EXPECT_TRUE(button->GetComponent<AnimationComponent>().IsValid());
    EXPECT_NE(UiProbe::Find("Animation"), nullptr) << "the Inspector's Animation section";
    EXPECT_EQ(menu.TitleOf(*menu.Find("Edit", "Undo")), "Undo Add Animation");

    EXPECT_TRUE(menu.IsEnabled(*menu.Find("Edit", "Delete")));
    ChooseMenu("Edit", "Delete");
    Shot("2-deleted");
    EXPECT_TRUE(Named(editor, "Button").empty());
    EXPECT_EQ(menu.TitleOf(*menu.Find("Edit", "Undo")), "Undo Delete Object");
    Chord(SDL_SCANCODE_Z, false);
    EXPECT_EQ(Named(editor, "Button").size(), 1u);
}

// A scene asked for by a double click in the Project pane while the open one
// has an edit: behind "Save changes ..." the shortcuts of Play, Save and Open
// do nothing, each answer then does what it says, and the question is asked
// again every time after.
TEST_F(MenuWindow, AnOpenQuestionHoldsTheShortcutsAndItsAnswerDoesWhatItSays) {
    const std::string mainPath = project + "/Main.pls", otherPath = project + "/Other.pls";
    std::filesystem::copy_file(mainPath, otherPath);
    const std::string mainBytes = ReadAll(mainPath), otherBytes = ReadAll(otherPath);
    ASSERT_TRUE(OpenSampleButton().IsValid());
    // The folder watch lists Other.pls: its batch is due 3 s after the copy.
    ASSERT_TRUE(FramesUntil([] { return UiProbe::Find("Project/Other.pls") != nullptr; }));
    // The scene's own objects, without the editor's grips.
    auto count = [&] {
        const auto& objects = editor->sceneManager->GetCurrentScene()->GetObjects();
        return size_t(std::count_if(objects.begin(), objects.end(), [](const auto& o) { return o->saved != 0; }));
    };
    const size_t clean = count();
    auto edit = [&] {
        ChooseMenu("Object", "Create Empty Game Object");
        ASSERT_EQ(count(), clean + 1);
        ASSERT_TRUE(Project_is_dirty());
    };
    auto doubleClick = [&](const std::string& row) {
        DoubleClick(Probed(row));
        Frames(2);
    };
    auto asking = [&] {
        UiProbe::Clear();
        Frames(1);
        return UiProbe::Find("sheet:Don't Save") != nullptr;
    };
    auto answer = [&](const char* button) {
        Click(Probed(std::string("sheet:") + button));
        Frames(3);
        EXPECT_FALSE(asking()) << button << " closes the question";
    };

    edit();
    doubleClick("Project/Other.pls");
    ASSERT_TRUE(asking()) << "the unsaved edit is asked about";
    Shot("question-1");
    Chord(SDL_SCANCODE_P, false);
    EXPECT_FALSE(Player_is_running()) << "no game plays behind the question";
    Chord(SDL_SCANCODE_S, false);
    Chord(SDL_SCANCODE_O, false);
    EXPECT_EQ(UiProbe::Find("panel:Cancel"), nullptr) << "no open panel over the question";
    EXPECT_TRUE(asking()) << "the question waits for its answer";
    EXPECT_EQ(ReadAll(mainPath), mainBytes) << "nothing saved";

    answer("Cancel");
    EXPECT_EQ(client.GetSceneFile(), mainPath) << "Cancel keeps everything";
    EXPECT_EQ(count(), clean + 1);
    EXPECT_TRUE(Project_is_dirty());

    doubleClick("Project/Other.pls");
    ASSERT_TRUE(asking()) << "asked again";
    Chord(SDL_SCANCODE_P, false);
    EXPECT_FALSE(Player_is_running());
    answer("Don't Save");
    EXPECT_EQ(client.GetSceneFile(), otherPath) << "Don't Save opens the chosen scene";
    EXPECT_EQ(count(), clean);
    EXPECT_FALSE(Project_is_dirty());
    EXPECT_EQ(ReadAll(mainPath), mainBytes);
    EXPECT_EQ(ReadAll(otherPath), otherBytes);

    edit();
    doubleClick("Project/Main.pls");
    ASSERT_TRUE(asking()) << "asked every time";
    answer("Save");
    EXPECT_EQ(client.GetSceneFile(), mainPath) << "Save writes the edit, then opens the chosen scene";
    EXPECT_EQ(count(), clean);
    EXPECT_NE(ReadAll(otherPath), otherBytes) << "the edit is in the file it was made in";
    EXPECT_EQ(ReadAll(mainPath), mainBytes);

    edit();
    doubleClick("Project/Other.pls");
    EXPECT_TRUE(asking()) << "and again after a save";
    answer("Cancel");
    EXPECT_EQ(client.GetSceneFile(), mainPath);
}

TEST_F(MenuWindow, TheSelectedSampleButtonShowsItsOutlineAndGrips) {
    const Handle<GameObject> button = OpenSampleButton();
    ASSERT_TRUE(button.IsValid());
    const PointList corners = button->GetWorldBounds();
    ASSERT_EQ(corners.size(), 4u);
    Shot("1-unselected");
    const std::vector<uint8_t> before = pixels;
    Click(ToWindow(Middle(corners)));
    Shot("2-selected");
    ASSERT_TRUE(editor->selectionManager->IsSelected(button));
    for (size_t i = 0; i < corners.size(); ++i) {
        const Vec2 a = corners[i], b = corners[(i + 1) % corners.size()];
        EXPECT_TRUE(ChangedNear(before, ToWindow(a), 2)) << "a grip at corner " << i;
        EXPECT_TRUE(ChangedNear(before, ToWindow(Vec2((a.x + b.x) / 2, (a.y + b.y) / 2)), 1)) << "the outline on edge " << i;
    }
}

TEST_F(MenuWindow, AnObjectWithNothingToDrawShowsAMarkerWhileSelected) {
    ASSERT_TRUE(OpenSampleButton().IsValid());
    Shot("1-before");
    const std::vector<uint8_t> before = pixels;
    ChooseMenu("Object", "Create Empty Game Object");
    Shot("2-empty-object");
    ASSERT_EQ(editor->selectionManager->GetCount(), 1);
    const Handle<GameObject> empty = editor->selectionManager->GetSelected(0);
    ASSERT_TRUE(empty->GetBoundsPoints().empty());
    const ImVec2 at = ToWindow(empty->GetWorldPosition());
    const float half = RenderBoundsProcessor::kMarkerHalfSize;
    EXPECT_TRUE(ChangedNear(before, ImVec2(at.x + half, at.y), 2)) << "the square's right side";
    EXPECT_TRUE(ChangedNear(before, ImVec2(at.x, at.y - half), 2)) << "the square's top";
    editor->selectionManager->Clear();
    Shot("3-deselected");
    EXPECT_FALSE(ChangedNear(before, ImVec2(at.x + half, at.y), 2)) << "gone with the selection";
}

TEST_F(MenuWindow, ARegionDrawnWithClicksIsFinishedWithARightClick) {
    ASSERT_TRUE(OpenSampleButton().IsValid());
    const ImRect stage = Stage();
    // Clear of the button in the middle.
    const ImVec2 corners[3] = {
        {std::floor(stage.Min.x + stage.GetWidth() * 0.15f), std::floor(stage.Min.y + stage.GetHeight() * 0.15f)},
        {std::floor(stage.Min.x + stage.GetWidth() * 0.35f), std::floor(stage.Min.y + stage.GetHeight() * 0.15f)},
        {std::floor(stage.Min.x + stage.GetWidth() * 0.35f), std::floor(stage.Min.y + stage.GetHeight() * 0.3f)},
    };
    Tool_set_region();
    for (const ImVec2& p : corners) Click(p);
    RightClick(corners[2]);
    Shot("1-region");
    EXPECT_EQ(Tool_get_current(), 0) << "back to the selection tool";
    ASSERT_EQ(editor->selectionManager->GetCount(), 1);
    const Handle<GameObject> region = editor->selectionManager->GetSelected(0);
    EXPECT_TRUE(region->GetComponent<HitRegionComponent>().IsValid());
    const PointList points = region->GetWorldBounds();
    ASSERT_EQ(points.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const ImVec2 shown = ToWindow(points[i]);
        EXPECT_NEAR(shown.x, corners[i].x, 2.0f) << i;
        EXPECT_NEAR(shown.y, corners[i].y, 2.0f) << i;
    }
    EXPECT_STREQ(Edit_get_undo_name(), "Create Region");
}

} // namespace
} // namespace PL

// The menu bar and the stage in the real window: Escape closes an open menu,
// the click that chooses an item or closes a menu reaches nothing under it,
// Edit > Delete removes the selected objects; the selected sample button
// shows its outline and grips, an empty object its marker, and a right click
// finishes a region drawn with clicks.
#include "EditorWindow.h"

#include <algorithm>

#include "editor/core/Commands.h"
#include "editor/core/StageCommands.h"
#include "editor/ui/ProjectPane.h"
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
    void Key(SDL_Scancode code) {
        for (bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = code;
            e.key.keysym.sym = SDL_GetKeyFromScancode(code);
            Push(e);
            Frames(1);
        }
    }
    void RightClick(ImVec2 p) {
        Move(p);
        for (bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.button = SDL_BUTTON_RIGHT;
            e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = int(p.x);
            e.button.y = int(p.y);
            Push(e);
            Frames(1);
        }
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
    const UiProbeItem* row = nullptr;
    for (const char* name : {"Project/button.png", "Project/Main.pls", "Project/Sample.plp"})
        if (const UiProbeItem* r = UiProbe::Find(name); r && r->rect.Overlaps(copy)) row = r;
    ASSERT_NE(row, nullptr) << "a row under the item";
    const ImVec2 over(std::floor(std::max(copy.Min.x, row->rect.Min.x) + 10),
                      std::floor((std::max(copy.Min.y, row->rect.Min.y) + std::min(copy.Max.y, row->rect.Max.y)) / 2));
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

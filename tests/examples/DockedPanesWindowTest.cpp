// Docked panes in the real window: an action editor opened from the
// Inspector's "Edit..." docks as a tab beside the Stage with a close button
// on its tab, which closes it; a number typed into its Wait's seconds that is
// no number is refused. A PNG of each step.
#include "EditorWindow.h"

#include "editor/core/ActionCommands.h"
#include "editor/ui/ActionEditorPane.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/actions/WaitAction.h"

namespace PL {
namespace {

using namespace window_test;

class DockedPanesWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "DockedPanesWindow"; }

    // The button's action list opened by the Inspector's "Edit...".
    ActionEditorPane* OpenButtonsActions() {
        Handle<AppRoot> editor = GetEditorAppRoot(false);
        std::vector<Handle<GameObject>> buttons = Named(editor, "Button");
        EXPECT_EQ(buttons.size(), 1u);
        if (buttons.empty()) return nullptr;
        editor->selectionManager->Select(buttons[0]);
        Frames(3);
        for (const UiProbeItem* item : UiProbe::Items())
            if (item->label.rfind("Edit...##", 0) == 0) {
                Click(item->rect.GetCenter());
                break;
            }
        Frames(3);
        std::vector<Pane*> panes;
        EditorUI::Get().FindPanes(MakePaneCode("ACTN"), panes);
        EXPECT_EQ(panes.size(), 1u);
        return panes.empty() ? nullptr : static_cast<ActionEditorPane*>(panes[0]);
    }
    // The item as drawn in the last frame; null when it was not (the probe
    // keeps what earlier frames recorded).
    static const UiProbeItem* Drawn(const std::string& label) {
        const UiProbeItem* item = UiProbe::Find(label);
        return item && item->frame == ImGui::GetFrameCount() ? item : nullptr;
    }
    void CtrlKey(bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = SDL_SCANCODE_LCTRL;
        e.key.keysym.sym = SDLK_LCTRL;
        e.key.keysym.mod = down ? KMOD_LCTRL : 0;
        Push(e);
        Frames(1);
    }
};

TEST_F(DockedPanesWindow, TheActionEditorsTabClosesByItsCloseButton) {
    ASSERT_TRUE(Load_scene("Main.pls"));
    WholeColumnForTheInspector();
    ActionEditorPane* pane = OpenButtonsActions();
    ASSERT_NE(pane, nullptr);
    const std::string title = pane->title;
    ASSERT_TRUE(EditorUI::Get().Dock().IsDocked(title)) << "a tab beside the Stage";
    EXPECT_EQ(EditorUI::Get().Dock().Layout().LeafOf(title), EditorUI::Get().Dock().Layout().LeafOf("Stage"));
    Frames(2);
    const UiProbeItem* close = Drawn("##DockTabClose" + title);
    ASSERT_NE(close, nullptr) << "the active tab shows its close button";
    const UiProbeItem* tab = Drawn(title);
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->rect.Contains(close->rect));
    ASSERT_NE(Drawn("Stage"), nullptr);
    EXPECT_EQ(Drawn("##DockTabCloseStage"), nullptr) << "an inactive tab not under the mouse shows none";
    const ImVec2 at = close->rect.GetCenter();
    Shot("1-action-editor-tab");
    // The cross is drawn: pixels of the button's middle stand out from its
    // corner, where only the tab shows.
    const Rgb corner = At(ImVec2(close->rect.Min.x + 1, close->rect.Max.y - 2));
    int crossPixels = 0;
    for (float y = at.y - 4; y <= at.y + 4; ++y)
        for (float x = at.x - 4; x <= at.x + 4; ++x) crossPixels += !Near(At(ImVec2(x, y)), corner, 40);
    EXPECT_GE(crossPixels, 5) << "no cross on the tab";

    Click(at);
    Frames(3);
    Shot("2-after-close");
    EXPECT_TRUE(EditorUI::Get().GetDynamicPanes().empty());
    EXPECT_EQ(Drawn(title), nullptr) << "its tab is gone";
    EXPECT_NE(Drawn("Stage"), nullptr);
    EXPECT_TRUE(EditorUI::Get().GetStagePane()->open);
    EXPECT_GT(EditorUI::Get().GetStagePane()->width, 0.0f);
}

TEST_F(DockedPanesWindow, SecondsTypedPastWhatAFloatHoldsAreRefused) {
    ASSERT_TRUE(Load_scene("Main.pls"));
    WholeColumnForTheInspector();
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    std::vector<Handle<GameObject>> buttons = Named(editor, "Button");
    ASSERT_EQ(buttons.size(), 1u);
    Handle<ActionSequence> list = buttons[0]->GetComponent<ClickableComponent>()->actions;
    const int32_t row = list->GetActionCount();
    Action_add(WaitAction::kTypeCode, uint64_t(list.GetId()));
    auto* wait = dynamic_cast<WaitAction*>(list->GetAction(row).Get());
    ASSERT_NE(wait, nullptr);
    const double before = wait->seconds.constant;
    ASSERT_NE(OpenButtonsActions(), nullptr);
    Frames(2);
    const ImVec2 field = Probed("##_0_slider");
    CtrlKey(true);
    Click(field);
    CtrlKey(false);
    for (const char* c : {"1", "e", "9", "9", "9"}) Type(c);
    Shot("3-typed-1e999");
    Key(SDL_SCANCODE_RETURN);
    Frames(2);
    Shot("4-refused");
    EXPECT_EQ(wait->seconds.constant, before);
    // A number is taken.
    Frames(30);
    CtrlKey(true);
    Click(field);
    CtrlKey(false);
    for (const char* c : {"2", ".", "5"}) Type(c);
    Key(SDL_SCANCODE_RETURN);
    Frames(2);
    EXPECT_EQ(wait->seconds.constant, 2.5);
}

} // namespace
} // namespace PL

// Docked panes in the real window: an action editor opened from the
// Inspector's "Edit..." docks as a tab beside the Stage with a close button
// on its tab, which closes it; a number typed into its Wait's seconds that is
// no number is refused. The tabs of the Action Editor, the Text Database
// Editor and the Dialog Flow take a press held as a hand holds it: on the X
// it closes the pane, on the tab it selects it, and dragged slowly it floats
// the pane. A PNG of each step.
#include "EditorWindow.h"

#include "editor/core/ActionCommands.h"
#include "editor/core/DialogCommands.h"
#include "editor/core/ObjectCommands.h"
#include "editor/ui/ActionEditorPane.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/actions/WaitAction.h"
#include "engine/text/DialogFlowComponent.h"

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
    // The panes whose tabs the held-press tests use, each opened as an
    // author opens it; the pane's title, or empty.
    std::string OpenActionEditor() {
        const ActionEditorPane* pane = OpenButtonsActions();
        return pane ? pane->title : std::string();
    }
    std::string OpenTextDatabaseEditor() {
        EditorUI::Get().MenuShowTextDBEditor();
        Frames(3);
        return EditorUI::Get().GetPane(EditorUI::kTextDBEditorPane)->title;
    }
    // A dialogue's object, made the first time, and its Dialog Flow opened
    // by the Inspector's "Edit...".
    std::string OpenDialogFlow() {
        Handle<AppRoot> editor = GetEditorAppRoot(false);
        if (!talker.IsValid()) {
            EditorUI::Get().MenuCreateEmptyGameObject();
            Frames(2);
            if (editor->selectionManager->GetCount() != 1) return {};
            talker = editor->selectionManager->GetSelected(0);
            Object_add_dialog_flow();
            const int32_t index = talker->GetComponentCount() - 1;
            Handle<DialogFlowComponent> flow = Dialog_get_component(uint64_t(talker.GetId()), index);
            if (!flow.IsValid()) return {};
            flow->ParseScriptText(":: Start\nWhere now?\n[[Go north|North]]\n:: North\nIt is cold here.");
        }
        editor->selectionManager->Select(talker);
        Frames(3);
        Click(Probed("Edit...##" + std::to_string(talker->GetComponentCount() - 1)));
        Frames(3);
        std::vector<Pane*> panes;
        EditorUI::Get().FindPanes(MakePaneCode("DGFL"), panes);
        EXPECT_EQ(panes.size(), 1u);
        return panes.empty() ? std::string() : panes[0]->title;
    }
    struct Docked {
        const char* name;
        const char* step; // in the PNGs' names
        std::string (DockedPanesWindow::*open)();
    };
    static constexpr Docked kDocked[] = {
        {"Action Editor", "action-editor", &DockedPanesWindow::OpenActionEditor},
        {"Text Database Editor", "text-database-editor", &DockedPanesWindow::OpenTextDatabaseEditor},
        {"Dialog Flow", "dialog-flow", &DockedPanesWindow::OpenDialogFlow}};
    // Opens the pane and brings its tab to the front; its title, or empty
    // when it is not a tab beside the Stage.
    std::string OpenDocked(const Docked& docked) {
        const std::string title = (this->*docked.open)();
        EXPECT_FALSE(title.empty()) << docked.name;
        if (title.empty()) return title;
        DockSpace& dock = EditorUI::Get().Dock();
        EXPECT_TRUE(dock.IsDocked(title)) << title;
        EXPECT_EQ(dock.Layout().LeafOf(title), dock.Layout().LeafOf("Stage")) << title;
        if (!dock.IsDocked(title)) return {};
        dock.FocusWindow(title);
        Frames(3);
        return title;
    }

    // The pane of that title, fixed or opened by an editor's button; null
    // when there is none.
    static Pane* Titled(const std::string& title) {
        for (Pane* pane : EditorUI::Get().GetDynamicPanes())
            if (pane->title == title) return pane;
        for (int id = 0; id < EditorUI::kPaneCount; ++id)
            if (Pane* pane = EditorUI::Get().GetPane(id); pane && pane->title == title) return pane;
        return nullptr;
    }
    static bool IsOpen(const std::string& title) {
        const Pane* pane = Titled(title);
        return pane && pane->open;
    }

    Handle<GameObject> talker;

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
    CtrlKey(true);
    Click(field);
    CtrlKey(false);
    for (const char* c : {"2", ".", "5"}) Type(c);
    Key(SDL_SCANCODE_RETURN);
    Frames(2);
    EXPECT_EQ(wait->seconds.constant, 2.5);
}

// A hand holds the button 50 to 200 ms, three to twelve frames at the
// editor's rate; a press of a single frame closes too.
TEST_F(DockedPanesWindow, APressHeldOnATabsCloseButtonClosesItsPane) {
    ASSERT_TRUE(Load_scene("Main.pls"));
    WholeColumnForTheInspector();
    for (const Docked& docked : kDocked) {
        for (const int heldFrames : {3, 6, 12}) {
            SCOPED_TRACE(testing::Message() << docked.name << ", held " << heldFrames << " frames");
            const std::string title = OpenDocked(docked);
            ASSERT_FALSE(title.empty());
            const UiProbeItem* close = Drawn("##DockTabClose" + title);
            ASSERT_NE(close, nullptr) << "the active tab shows its close button";
            const ImVec2 at = close->rect.GetCenter();
            // The longest hold ends with a picture, whose two frames count in it.
            const bool shot = heldFrames == 12;
            Move(at);
            Button(true, at);
            Frames(heldFrames - 1 - (shot ? 2 : 0));
            if (shot) Shot(std::string("5-held-on-the-x-of-") + docked.step);
            EXPECT_TRUE(IsOpen(title)) << "not before the release";
            Button(false, at);
            Frames(3);
            EXPECT_FALSE(IsOpen(title));
            EXPECT_EQ(Drawn(title), nullptr) << "its tab is gone";
            EXPECT_TRUE(EditorUI::Get().GetStagePane()->open);
        }
    }
    EXPECT_TRUE(EditorUI::Get().GetDynamicPanes().empty());
    for (const Docked& docked : kDocked) {
        SCOPED_TRACE(testing::Message() << docked.name << ", an instant press");
        const std::string title = OpenDocked(docked);
        ASSERT_FALSE(title.empty());
        ASSERT_NE(Drawn("##DockTabClose" + title), nullptr);
        InstantClick(Drawn("##DockTabClose" + title)->rect.GetCenter());
        Frames(3);
        EXPECT_FALSE(IsOpen(title));
    }

    // Let go off the X, the held press closes nothing.
    const std::string title = OpenDocked(kDocked[0]);
    ASSERT_FALSE(title.empty());
    const UiProbeItem* close = Drawn("##DockTabClose" + title);
    ASSERT_NE(close, nullptr);
    const ImVec2 at = close->rect.GetCenter();
    Move(at);
    Button(true, at);
    Frames(3);
    const ImRect stage = Stage();
    Move(ImVec2(stage.GetCenter().x, stage.Max.y - 40));
    Button(false, ImVec2(stage.GetCenter().x, stage.Max.y - 40));
    Frames(3);
    EXPECT_TRUE(IsOpen(title));
    EXPECT_TRUE(EditorUI::Get().Dock().IsDocked(title)) << "a press on the X never drags the tab";
}

// A press held on a tab without moving selects it and leaves it docked.
TEST_F(DockedPanesWindow, APressHeldOnATabSelectsIt) {
    ASSERT_TRUE(Load_scene("Main.pls"));
    WholeColumnForTheInspector();
    const std::string title = OpenDocked(kDocked[0]);
    ASSERT_FALSE(title.empty());
    const dock::DockLayout& layout = EditorUI::Get().Dock().Layout();
    for (const int heldFrames : {3, 12}) {
        for (const std::string& tab : {std::string("Stage"), title}) {
            SCOPED_TRACE(testing::Message() << tab << ", held " << heldFrames << " frames");
            const UiProbeItem* item = Drawn(tab);
            ASSERT_NE(item, nullptr);
            // Left of the middle, clear of a close button at its right end.
            Click(ImVec2(item->rect.Min.x + item->rect.GetWidth() * 0.25f, item->rect.GetCenter().y), heldFrames);
            Frames(2);
            EXPECT_TRUE(layout.IsActiveTab(tab));
            EXPECT_EQ(layout.LeafOf(tab), layout.LeafOf(title)) << "docked still";
            EXPECT_EQ(layout.FindFloating(tab), nullptr);
        }
    }
    EXPECT_TRUE(IsOpen(title));
}

// A hand starts a drag with moves of a pixel or two a frame: the press must
// last until the drag passes the threshold, and then the pane floats.
TEST_F(DockedPanesWindow, ATabDraggedOutSlowlyFloatsItsPane) {
    ASSERT_TRUE(Load_scene("Main.pls"));
    WholeColumnForTheInspector();
    const dock::DockLayout& layout = EditorUI::Get().Dock().Layout();
    for (const Docked& docked : kDocked) {
        SCOPED_TRACE(docked.name);
        const std::string title = OpenDocked(docked);
        ASSERT_FALSE(title.empty());
        const UiProbeItem* tab = Drawn(title);
        ASSERT_NE(tab, nullptr);
        const ImVec2 from(tab->rect.Min.x + tab->rect.GetWidth() * 0.25f, tab->rect.GetCenter().y);
        Move(from);
        Button(true, from);
        // A pixel a frame, then two: past the library's 6 px only after several frames.
        ImVec2 at = from;
        for (int i = 0; i < 10; ++i) {
            at = ImVec2(at.x + (i < 5 ? 1.0f : 2.0f), at.y + 1.0f);
            Move(at);
        }
        EXPECT_EQ(layout.LeafOf(title), nullptr) << "floated once past the threshold";
        // On into the Stage, and let go there.
        const ImRect stage = Stage();
        const ImVec2 to(stage.GetCenter().x, stage.Min.y + 120.0f);
        for (int i = 1; i <= 6; ++i)
            Move(ImVec2(at.x + (to.x - at.x) * float(i) / 6.0f, at.y + (to.y - at.y) * float(i) / 6.0f));
        Button(false, to);
        Frames(3);
        Shot(std::string("6-dragged-out-") + docked.step);
        EXPECT_EQ(layout.LeafOf(title), nullptr);
        const dock::Floating* floating = layout.FindFloating(title);
        ASSERT_NE(floating, nullptr);
        EXPECT_FALSE(EditorUI::Get().Dock().IsDocked(title));
        EXPECT_TRUE(IsOpen(title));
        // It followed the mouse: the point let go lies on it.
        EXPECT_TRUE(floating->rect.Contains(to.x, to.y)) << floating->rect.x << "," << floating->rect.y;
        // Closed, so that it covers nothing the next pane's opening clicks.
        Titled(title)->open = false;
        Frames(3);
    }
}

} // namespace
} // namespace PL

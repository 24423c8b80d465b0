// Floods of clicks on the dimmed stage beside a modal window in the real
// window (the alert telling a typed text could not be stored, the question
// of New Scene, the Save As panel), or on the alert's own blank parts, sent
// through the X server all at once as an auto-clicker or a remote-control
// tool sends them, then a held click on the modal's button: it acts within a
// few drawn frames, the stage took none of the clicks, and the editor comes
// to rest. The alert stayed up for two drawn frames a click of the flood, 42
// minutes after 50,000; SDL then still grabbed the pointer at each press of
// the flood, seconds of round trips to the server for 50,000.
#include "EditorWindow.h"

#include <string>

#include "editor/core/Commands.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <SDL2/SDL_syswm.h>

#include "support/XPointerEvents.h"

namespace PL {
namespace {

using namespace window_test;

// The alert giving back a line, or a text long enough for its box to scroll.
enum class Surface { kAlert, kLongAlert, kQuestion, kPanel };
// Where the flood lands: the stage beside the modal, the alert's row of
// buttons between Copy and OK, the lines of its text box, the foot of that
// box's scroll bar.
enum class Spot { kBeside, kBetweenButtons, kTextBox, kScrollBarFoot };

class ModalFloodWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "ModalFloodWindow"; }
    void SetUp() override {
        EditorWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(OpenMainScenesButton().IsValid());
        // The author's edit, which New Scene asks about.
        ChooseMenu("Object", "Create Empty Game Object");
        Frames(2);
        ASSERT_TRUE(Project_is_dirty());
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(static_cast<SDL_Window*>(desktop.GetNativeWindow()), &info)) << SDL_GetError();
        m_window = info.info.x11.window;
        m_editorDisplay = info.info.x11.display;
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
    }
    void TearDown() override {
        if (m_display) XCloseDisplay(m_display);
        EditorWindow::TearDown();
    }

    // Opens the modal window; its name and the button that answers it.
    void Open(Surface surface, std::string* window, std::string* answer) {
        switch (surface) {
        case Surface::kAlert:
        case Surface::kLongAlert: {
            std::string text = "A line typed too long";
            if (surface == Surface::kLongAlert)
                for (int i = 0; i < 400; ++i) text += " word" + std::to_string(i);
            EditorUI::Get().SayTextNotStored("The field holds at most 64 characters.", text.c_str());
            *window = "Alert";
            *answer = "Alert/OK";
            break;
        }
        case Surface::kQuestion:
            Chord(SDL_SCANCODE_N, false);
            *window = "##SaveChangesSheet";
            *answer = "sheet:Cancel";
            break;
        case Surface::kPanel:
            Chord(SDL_SCANCODE_S, true);
            *window = "##FilePanel";
            *answer = "panel:Cancel";
            break;
        }
        ASSERT_TRUE(FramesUntil([&] { return ModalsDrawn() == std::vector<std::string>{*window}; })) << *window;
        ASSERT_TRUE(FramesUntil([&] {
            UiProbe::Clear();
            Frames(1);
            return UiProbe::Find(*answer) != nullptr;
        })) << *answer;
    }

    // The server's time of the next event sent, ahead of all sent before.
    Time Next(Time span = 1) {
        const Time now = m_time;
        m_time += span;
        return now;
    }
    void SendMotion(ImVec2 p) { test::SendXMotion(m_display, m_window, int(p.x), int(p.y), Next()); }
    void SendButton(bool press, ImVec2 p) { test::SendXButton(m_display, m_window, press, int(p.x), int(p.y), Next()); }

    Display* m_display = nullptr;
    Display* m_editorDisplay = nullptr; // SDL's own connection
    ::Window m_window = 0;
    Time m_time = 100000;
};

TEST_F(ModalFloodWindow, ItsButtonActsAtOnceAfterAFloodOfClicksThatNothingTakes) {
    const Handle<AppRoot> editor = GetEditorAppRoot(false);
    const struct {
        const char* what;
        Surface surface;
        Spot spot;
        int clicks;
        const char* shot;
    } cases[] = {
        {"the alert, 2,000 clicks beside it", Surface::kAlert, Spot::kBeside, 2000, "alert-2000"},
        {"the alert, 50,000 clicks beside it", Surface::kAlert, Spot::kBeside, 50000, "alert-50000"},
        {"New Scene's question, 2,000 clicks beside it", Surface::kQuestion, Spot::kBeside, 2000, "question-2000"},
        {"the Save As panel, 2,000 clicks beside it", Surface::kPanel, Spot::kBeside, 2000, "panel-2000"},
        {"the alert, 2,000 clicks on its row of buttons", Surface::kAlert, Spot::kBetweenButtons, 2000,
         "alert-row-2000"},
        {"the alert, 50,000 clicks on its row of buttons", Surface::kAlert, Spot::kBetweenButtons, 50000,
         "alert-row-50000"},
        {"the alert, 50,000 clicks on its text box's lines", Surface::kAlert, Spot::kTextBox, 50000,
         "alert-box-50000"},
        {"the alert, 2,000 clicks on the foot of its text box's scroll bar", Surface::kLongAlert,
         Spot::kScrollBarFoot, 2000, "alert-bar-2000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string window, answer;
        Open(c.surface, &window, &answer);
        if (HasFatalFailure()) return;
        editor->selectionManager->Clear();
        Frames(2);
        const ImGuiWindow* modal = ImGui::FindWindowByName(window.c_str());
        ASSERT_NE(modal, nullptr);
        // A point of the stage clear of the modal window, in a corner.
        const ImRect stage = Stage();
        ImRect clear = modal->Rect();
        clear.Expand(20.0f);
        ImVec2 beside(-1, -1);
        for (const ImVec2 corner : {ImVec2(stage.Max.x - 60.0f, stage.Max.y - 60.0f), ImVec2(stage.Min.x + 60.0f, stage.Min.y + 60.0f),
                                    ImVec2(stage.Min.x + 60.0f, stage.Max.y - 60.0f)})
            if (!clear.Contains(corner)) beside = corner;
        ASSERT_GE(beside.x, 0.0f) << "no corner of the stage is clear of the modal window";
        const ImVec2 button = Probed(answer);
        ImVec2 spot = beside;
        if (c.spot == Spot::kBetweenButtons) {
            const UiProbeItem* copy = UiProbe::Find("Alert/Copy");
            const UiProbeItem* ok = UiProbe::Find(answer);
            ASSERT_TRUE(copy && ok);
            spot = ImVec2((copy->rect.Max.x + ok->rect.Min.x) * 0.5f, button.y);
        } else if (c.spot == Spot::kTextBox) {
            const UiProbeItem* box = UiProbe::Find("Alert/Text");
            ASSERT_NE(box, nullptr);
            spot = ImVec2(box->rect.Min.x + 20.0f, box->rect.Min.y + 14.0f);
        } else if (c.spot == Spot::kScrollBarFoot) {
            const UiProbeItem* box = UiProbe::Find("Alert/Text");
            ASSERT_NE(box, nullptr);
            spot = ImVec2(std::floor(box->rect.Max.x - ImGui::GetStyle().ScrollbarSize * 0.5f),
                          std::floor(box->rect.Max.y - 8.0f));
        }
        // The alert's text box, scrolled by the clicks on its scroll bar.
        const ImGuiWindow* box = nullptr;
        if (const UiProbeItem* drawn = UiProbe::Find("Alert/Text"))
            for (const ImGuiWindow* w : GImGui->Windows)
                if (w->ChildId == drawn->id && w->Active) box = w;
        if (c.spot == Spot::kScrollBarFoot) {
            ASSERT_TRUE(box && box->ScrollMax.y > 0.0f) << "the text box scrolls";
            ASSERT_EQ(box->Scroll.y, 0.0f);
        }
        if (c.spot != Spot::kBeside) {
            ASSERT_TRUE(modal->Rect().Contains(spot)) << "the spot lies on the alert";
        }

        // The flood and the answer's press, at once; the answer held for
        // three frames.
        const uint64_t start = client.GetFramesDrawn();
        const unsigned long firstRequest = NextRequest(m_editorDisplay);
        SendMotion(spot);
        test::SendXClicks(m_display, m_window, c.clicks, int(spot.x), int(spot.y), Next(Time(2 * c.clicks)));
        SendMotion(button);
        SendButton(true, button);
        Frames(3);
        SendButton(false, button);
        // Twenty drawn frames are a third of a second at the display's rate.
        for (int i = 0; i < 200 && client.IsAsking(); ++i) Frames(1);
        const uint64_t frames = client.GetFramesDrawn() - start;
        EXPECT_FALSE(client.IsAsking()) << "still up after " << frames << " frames";
        EXPECT_LE(frames, 20u);
        // Read without a grab of the pointer at each press: eight requests
        // a click, some of them round trips to the server.
        const unsigned long requests = NextRequest(m_editorDisplay) - firstRequest;
        EXPECT_LT(requests, 2ul * unsigned(c.clicks)) << "X requests";
        EXPECT_FALSE(UIGlue::Get().HasWaitingEvents());
        if (c.spot == Spot::kScrollBarFoot) {
            EXPECT_EQ(box->Scroll.y, box->ScrollMax.y) << "the grip went to the foot";
        }
        EXPECT_EQ(editor->selectionManager->GetCount(), 0) << "the stage took a click of the flood";
        EXPECT_TRUE(Project_is_dirty()) << "each answer leaves the edit as it was";
        // At rest: the frames after the answer show it, then none.
        const uint64_t answered = client.GetFramesDrawn();
        ASSERT_TRUE(FramesUntil([&] { return !client.NeedsFrame(); })) << "the editor never rests";
        EXPECT_LE(client.GetFramesDrawn() - answered, 20u);
        EXPECT_TRUE(ModalsDrawn().empty());
        Shot(std::string(c.shot) + "-answered");
    }
    // With no modal window up a press holds the pointer to the window again,
    // so that a drag past its edge goes on moving.
    SDL_Window* window = static_cast<SDL_Window*>(desktop.GetNativeWindow());
    const auto holds = [window] { return (SDL_GetWindowFlags(window) & SDL_WINDOW_MOUSE_CAPTURE) != 0; };
    const ImVec2 stage = Stage().GetCenter();
    SendMotion(stage);
    SendButton(true, stage);
    EXPECT_TRUE(FramesUntil(holds));
    SendButton(false, stage);
    EXPECT_TRUE(FramesUntil([&] { return !holds(); }));
}

} // namespace
} // namespace PL

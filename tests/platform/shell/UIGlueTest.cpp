#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/os/Panels_ImGui.h"
#include "platform/os/PlatformLayer_Fake.h"
#include "platform/shell/InputSystem_Linux.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/ModalDialog.h"
#include "editor/ui/TextFieldPaste.h"
#include "editor/ui/WideText.h"
#include "editor/ui/imgui_plotloom.h"
#include "engine/media/UIRenderer.h"
#include "platform/shell/TextEditWindow.h"
#include "platform/shell/UIGlue.h"
#include "platform/shell/Window.h"
#include "support/TempDir.h"
#include "support/UiDriver.h"

namespace PL {
namespace {

bool g_gameShowsCursor = true;
bool g_gameViewFocused = false;
std::vector<std::string> g_engineCalls;

EngineInput QuietEngine() {
    EngineInput e = EngineInput::Real();
    e.pointerDown = [](int32_t, int32_t, int32_t) { g_engineCalls.push_back("down"); };
    e.pointerUp = [](int32_t, int32_t, int32_t, int32_t) { g_engineCalls.push_back("up"); };
    e.pointerDrag = [](int32_t, int32_t, int32_t, int32_t, int32_t) {};
    e.pointerMove = [](int32_t, int32_t, int32_t, int32_t) {};
    e.scroll = [](float) {};
    e.keyDown = [](uint64_t k) { g_engineCalls.push_back("keyDown " + std::to_string(k)); };
    e.keyUp = [](uint64_t k) { g_engineCalls.push_back("keyUp " + std::to_string(k)); };
    e.textInput = [](const char* t) { g_engineCalls.push_back(std::string("text ") + t); };
    e.controllerButton = [](int32_t, int32_t) {};
    e.controllerAxis = [](int32_t, int32_t, float) {};
    e.getViewport = [](float* sx, float* sy, float* ox, float* oy) {
        *sx = *sy = 1.0f;
        *ox = *oy = 0.0f;
    };
    e.isCursorVisible = []() -> uint8_t { return g_gameShowsCursor ? 1 : 0; };
    e.isGameViewFocused = [] { return g_gameViewFocused; };
    return e;
}

using F = PlatformLayer_Fake;

// The glue on the headless UI driver's context, over the fake desktop.
class UIGlueTest : public UiDriver {
protected:
    void SetUp() override {
        UiDriver::SetUp();
        g_gameShowsCursor = true;
        g_gameViewFocused = false;
        g_engineCalls.clear();
        fake.windowWidth = 1280;
        fake.windowHeight = 720;
        UIGlue::Get().Init(&fake, 1.0f);
        InputSystem_Linux::Get().Reset();
        InputSystem_Linux::Get().SetPlatform(&fake);
        InputSystem_Linux::Get().SetEngine(QuietEngine());
    }
    void TearDown() override {
        Window::Shared().SetShortcutHook(nullptr);
        UIGlue::Get().Shutdown();
        InputSystem_Linux::Get().Reset();
        InputSystem_Linux::Get().SetPlatform(nullptr);
        UiDriver::TearDown();
    }
    // Events between two frames, as the shell's pump hands them on.
    static void Events(const std::vector<PlatformEvent>& events) {
        InputSystem_Linux::Get().BeginFrame();
        UIGlue::Get().BeginEvents();
        for (const PlatformEvent& e : events) UIGlue::Get().HandleEvent(e);
    }
    // The batches, each between two frames, then frames until every event
    // has been shown, and one more so that the UI acts on the last.
    void Batches(const std::vector<std::vector<PlatformEvent>>& batches, const std::function<void()>& body) {
        for (const std::vector<PlatformEvent>& batch : batches) {
            Events(batch);
            Frame(body);
        }
        for (int i = 0; i < 100 && UIGlue::Get().HasWaitingEvents(); ++i) {
            Events({});
            Frame(body);
        }
        EXPECT_FALSE(UIGlue::Get().HasWaitingEvents());
        Events({});
        Frame(body);
    }
    // The field over fieldText, given the keyboard: its frames' body.
    std::function<void()> FocusedField() {
        fieldFocus = true;
        std::function<void()> field = Field(fieldText, fieldFocus);
        Frames(3, field);
        EXPECT_TRUE(ImGui::GetIO().WantCaptureKeyboard);
        return field;
    }
    std::string fieldText;
    bool fieldFocus = false;
    // The events between two frames, then frames until none waits: how
    // many frames that took (at most `most` and one), and how many of them
    // the shell draws (those not hurried).
    int FramesToShow(const std::vector<PlatformEvent>& events, const std::function<void()>& body, int most,
                     int* drawn = nullptr) {
        Events(events);
        int frames = 0;
        do {
            if (frames > 0) Events({});
            if (drawn) *drawn += !UIGlue::Get().Hurried();
            Frame(body);
            ++frames;
        } while (frames <= most && UIGlue::Get().HasWaitingEvents());
        return frames;
    }
    // The events cut into batches where `cuts` has a bit set: bit i for a
    // frame between event i and event i + 1.
    static std::vector<std::vector<PlatformEvent>> Grouped(const std::vector<PlatformEvent>& events, unsigned cuts) {
        std::vector<std::vector<PlatformEvent>> batches(1);
        for (size_t i = 0; i < events.size(); ++i) {
            batches.back().push_back(events[i]);
            if (i + 1 < events.size() && (cuts & (1u << i))) batches.emplace_back();
        }
        return batches;
    }
    // How the grouping reads: "[down 1] [up, down 2] [up]".
    static std::string Describe(const std::vector<std::vector<PlatformEvent>>& batches) {
        std::string text;
        for (const auto& batch : batches) {
            text += text.empty() ? "[" : " [";
            for (size_t i = 0; i < batch.size(); ++i) {
                const PlatformEvent& e = batch[i];
                const bool down = e.kind == PlatformEvent::kMouseDown || e.kind == PlatformEvent::kKeyDown;
                text += i ? ", " : "";
                text += down ? "down" : "up";
                if (e.kind == PlatformEvent::kMouseDown) text += ' ' + std::to_string(e.clicks);
            }
            text += "]";
        }
        return text;
    }

    // A window at (100, 100) holding one text field over the text, taking
    // the keyboard in the next frame when focus is set; `at`, when given,
    // gets the field's top left.
    static std::function<void()> Field(std::string& text, bool& focus, ImVec2* at = nullptr) {
        return [&text, &focus, at] {
            ImGui::SetNextWindowPos(ImVec2(100, 100));
            ImGui::Begin("Field", nullptr, ImGuiWindowFlags_NoSavedSettings);
            if (focus) ImGui::SetKeyboardFocusHere();
            focus = false;
            ImGui::InputText("##field", &text);
            if (at) *at = ImGui::GetItemRectMin();
            ImGui::End();
        };
    }

    PlatformLayer_Fake fake;
};

TEST_F(UIGlueTest, APressAndReleaseBetweenTwoFramesClicksAButton) {
    int clicks = 0;
    ImVec2 centre;
    auto body = [&] {
        ImGui::SetNextWindowPos(ImVec2(100, 100));
        ImGui::Begin("Buttons", nullptr, ImGuiWindowFlags_NoSavedSettings);
        if (ImGui::Button("Press me")) ++clicks;
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        centre = ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
        ImGui::End();
    };
    Frame(body);
    Events({F::MouseMove(centre.x, centre.y)});
    Frame(body);
    Events({F::MouseDown(0, centre.x, centre.y), F::MouseUp(0, centre.x, centre.y)});
    Frame(body);
    EXPECT_TRUE(ImGui::GetIO().MouseDown[0]) << "the press is held through the frame that saw it";
    Events({});
    Frame(body);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(ImGui::GetIO().MouseDown[0]);

    // The wheel goes over as it came, times the wheel factor.
    Events({F::Wheel(1, -1)});
    EXPECT_EQ(ImGui::GetIO().MouseWheel, -1.0f);
    EXPECT_EQ(ImGui::GetIO().MouseWheelH, 1.0f);
    Frame(body);

    // A pointer that left the window is over no pane, so no stage stays hovered.
    Events({PlatformEvent(PlatformEvent::kMouseLeave)});
    EXPECT_FALSE(ImGui::IsMousePosValid());
}

TEST_F(UIGlueTest, TheSystemCursorHidesOnlyWhileTheGameHidesItOverTheStage) {
    // Over the stage or not, as the last key frame found it; the keyboard's
    // place does not matter.
    auto overStage = [](bool over) {
        InputSystem_Linux::Get().Update(StageArea{true, over, true, 0, 0, 1280, 720, 720});
    };
    g_gameShowsCursor = false;
    g_gameViewFocused = false;
    overStage(true);
    Events({F::MouseMove(10, 10)});
    EXPECT_FALSE(fake.cursorVisible);
    Events({F::MouseMove(12, 10)});
    EXPECT_FALSE(fake.cursorVisible);
    overStage(false);
    g_gameViewFocused = true;
    Events({F::MouseMove(14, 10)});
    EXPECT_TRUE(fake.cursorVisible);
    overStage(true);
    g_gameShowsCursor = true;
    Events({F::MouseMove(16, 10)});
    EXPECT_TRUE(fake.cursorVisible);
}

TEST_F(UIGlueTest, CursorKindsMapByNameAndNoneHidesTheCursor) {
    const struct {
        ImGuiMouseCursor ui;
        SystemCursor system;
    } cases[] = {
        {ImGuiMouseCursor_TextInput, SystemCursor::IBeam},     {ImGuiMouseCursor_ResizeAll, SystemCursor::SizeAll},
        {ImGuiMouseCursor_ResizeNS, SystemCursor::SizeNS},     {ImGuiMouseCursor_ResizeEW, SystemCursor::SizeWE},
        {ImGuiMouseCursor_ResizeNESW, SystemCursor::SizeNESW}, {ImGuiMouseCursor_ResizeNWSE, SystemCursor::SizeNWSE},
        {ImGuiMouseCursor_Hand, SystemCursor::Hand},           {ImGuiMouseCursor_NotAllowed, SystemCursor::NotAllowed},
        {ImGuiMouseCursor_Arrow, SystemCursor::Arrow},
    };
    for (const auto& c : cases) {
        Frame([&] { ImGui::SetMouseCursor(c.ui); });
        UIGlue::Get().UpdateCursor();
        EXPECT_EQ(fake.cursor, c.system) << c.ui;
        EXPECT_TRUE(fake.cursorVisible) << c.ui;
    }
    Frame([] { ImGui::SetMouseCursor(ImGuiMouseCursor_None); });
    UIGlue::Get().UpdateCursor();
    EXPECT_FALSE(fake.cursorVisible);
    Frame([] { ImGui::SetMouseCursor(ImGuiMouseCursor_Hand); });
    UIGlue::Get().UpdateCursor();
    EXPECT_TRUE(fake.cursorVisible);
    EXPECT_EQ(fake.cursor, SystemCursor::Hand);
}

TEST_F(UIGlueTest, TheClipboardRoundTripsAndHandsOnlyValidText) {
    ImGui::SetClipboardText("h\xC3\xA9llo \xE2\x98\x83");
    EXPECT_EQ(fake.clipboard, "h\xC3\xA9llo \xE2\x98\x83");
    ASSERT_NE(ImGui::GetClipboardText(), nullptr);
    EXPECT_STREQ(ImGui::GetClipboardText(), "h\xC3\xA9llo \xE2\x98\x83");

    const struct {
        const char* name;
        bool has;
        std::string text;
        const char* expected; // null: no text
    } cases[] = {
        {"none", false, "", nullptr},
        {"empty", true, "", nullptr},
        {"cut in a character", true, "ab\xC3", "ab"},
        {"not UTF-8 at all", true, "\xFF\xFE", nullptr},
        {"overlong", true, "ok\xC0\xAF", "ok"},
        {"surrogate", true, "\xED\xA0\x80x", nullptr},
        {"past Unicode", true, "z\xF4\x90\x80\x80", "z"},
        {"four bytes", true, "a\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        fake.hasClipboard = c.has;
        fake.clipboard = c.text;
        const char* got = ImGui::GetClipboardText();
        if (c.expected) {
            ASSERT_NE(got, nullptr) << c.name;
            EXPECT_STREQ(got, c.expected) << c.name;
        } else {
            EXPECT_EQ(got, nullptr) << c.name;
        }
    }
}

TEST_F(UIGlueTest, LosingFocusWithCtrlHeldLeavesNoCtrlDown) {
    Events({F::KeyDown(SDL_SCANCODE_LCTRL, PlatformEvent::kModCtrl), F::MouseDown(0, 5, 5)});
    Frame(nullptr);
    EXPECT_TRUE(ImGui::GetIO().KeyCtrl);
    EXPECT_TRUE(ImGui::IsKeyDown(SDL_SCANCODE_LCTRL));
    Events({PlatformEvent(PlatformEvent::kFocusLost)});
    Frame(nullptr);
    EXPECT_FALSE(ImGui::GetIO().KeyCtrl);
    EXPECT_FALSE(ImGui::IsKeyDown(SDL_SCANCODE_LCTRL));
    EXPECT_FALSE(ImGui::GetIO().MouseDown[0]);
}

TEST_F(UIGlueTest, AFocusedTextFieldTakesTheKeysButNotCtrlChords) {
    std::vector<std::string> shortcuts;
    Window::Shared().SetShortcutHook([&](int32_t scancode, uint16_t mods) {
        shortcuts.push_back(std::to_string(scancode) + "/" + std::to_string(mods));
        return true;
    });
    std::string text;
    bool focus = true;
    auto body = Field(text, focus);
    Frames(3, body);
    ASSERT_TRUE(ImGui::GetIO().WantCaptureKeyboard);
    // What the field captures stays out of the engine even with the keyboard
    // given to the game view.
    g_gameViewFocused = true;

    InputSystem_Linux& input = InputSystem_Linux::Get();
    // A key held gives one key event but its text every time.
    Events({F::KeyDown(SDL_SCANCODE_A), F::Text("a"), F::KeyDown(SDL_SCANCODE_A, 0, true), F::Text("a")});
    EXPECT_TRUE(input.GetTypedText().empty());
    Frame(body);
    Events({F::KeyUp(SDL_SCANCODE_A), F::KeyDown(SDL_SCANCODE_BACKSPACE)});
    EXPECT_TRUE(input.GetTypedText().empty());
    Frame(body);
    Events({F::KeyUp(SDL_SCANCODE_BACKSPACE)});
    Frame(body);
    EXPECT_EQ(text, "a");
    input.Update(StageArea{true, true, 0, 0, 1280, 720, 720});
    EXPECT_TRUE(g_engineCalls.empty()) << "nothing of the field's keys reached the engine";
    EXPECT_TRUE(shortcuts.empty());

    // Ctrl+S: the shortcuts hear it once, held or not, and it is not captured.
    Events({F::KeyDown(SDL_SCANCODE_LCTRL, PlatformEvent::kModCtrl),
            F::KeyDown(SDL_SCANCODE_S, PlatformEvent::kModCtrl),
            F::KeyDown(SDL_SCANCODE_S, PlatformEvent::kModCtrl, true)});
    EXPECT_EQ(shortcuts, (std::vector<std::string>{std::to_string(SDL_SCANCODE_LCTRL) + "/2",
                                                   std::to_string(SDL_SCANCODE_S) + "/2"}));
    Frame(body);
    input.Update(StageArea{true, true, 0, 0, 1280, 720, 720});
    EXPECT_EQ(g_engineCalls, (std::vector<std::string>{"keyDown 262144", "keyDown 70368744177664"}));
}

// A pane with a row over which a popup menu opens: what the row heard.
struct PopupOverRow {
    bool openMenu = false;
    bool menuOverRow = true;
    ImVec2 row, item;
    int chosen = 0, rowClicks = 0, releases = 0, doubles = 0;
    bool lit = false, menuOpen = false;
    void operator()() {
        UIGlue::Get().AfterNewFrame();
        ImGui::SetNextWindowPos(ImVec2(100, 100));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("Pane", nullptr, ImGuiWindowFlags_NoSavedSettings);
        if (ImGui::Button("Row", ImVec2(380, 40))) ++rowClicks;
        row = ImGui::GetItemRectMin();
        row.x += 40;
        row.y += 20;
        // What a row drawn by the panes shows and does: lit while the pointer
        // is over it; a cell that opens for editing on a release; a double click.
        lit = GImGui->HoveredId == ImGui::GetItemID();
        if (ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Left)) ++releases;
        if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) ++doubles;
        if (openMenu) ImGui::OpenPopup("Menu");
        openMenu = false;
        ImGui::SetNextWindowPos(menuOverRow ? ImVec2(row.x - 10, row.y - 10) : ImVec2(700, 500));
        menuOpen = ImGui::BeginPopup("Menu");
        if (menuOpen) {
            if (ImGui::MenuItem("Item")) ++chosen;
            item = ImGui::GetItemRectMin();
            item.x += 10;
            item.y += 5;
            ImGui::EndPopup();
        }
        ImGui::End();
    }
};

TEST_F(UIGlueTest, AMenuItemChosenOverARowLeavesTheRowAloneUntilThePointerMoves) {
    PopupOverRow ui;
    auto body = [&] { ui(); };
    Frame(body);
    ui.openMenu = true;
    Frames(3, body);
    ASSERT_TRUE(ui.menuOpen);
    const ImVec2 at = ui.item;
    ASSERT_TRUE(ImRect(ui.row.x - 40, ui.row.y - 20, ui.row.x + 340, ui.row.y + 20).Contains(at)) << "over the row";
    Events({F::MouseMove(at.x, at.y)});
    Frame(body);
    Events({F::MouseDown(0, at.x, at.y)});
    Frame(body);
    Events({F::MouseUp(0, at.x, at.y)});
    Frame(body);
    EXPECT_EQ(ui.chosen, 1);
    for (int i = 0; i < 4; ++i) {
        Events({});
        Frame(body);
        EXPECT_FALSE(ui.menuOpen);
        EXPECT_FALSE(ui.lit) << "frame " << i << ": the row under the pointer is not lit";
    }
    EXPECT_EQ(ui.rowClicks + ui.releases + ui.doubles, 0);

    // A press on the row, where the pointer rests, is the row's own, though
    // the desktop counts it as the second of two.
    Events({F::MouseDown(0, at.x, at.y, 2)});
    Frame(body);
    Events({F::MouseUp(0, at.x, at.y)});
    Frame(body);
    EXPECT_EQ(ui.rowClicks, 1);
    EXPECT_EQ(ui.releases, 1);
    EXPECT_EQ(ui.doubles, 0) << "the click on the menu item was not the first of two";

    // Chosen again, then the pointer moves: the row lights up.
    ui.openMenu = true;
    Frames(3, body);
    for (const bool down : {true, false}) {
        Events({down ? F::MouseDown(0, at.x, at.y) : F::MouseUp(0, at.x, at.y)});
        Frame(body);
    }
    EXPECT_EQ(ui.chosen, 2);
    Events({});
    Frame(body);
    EXPECT_FALSE(ui.lit);
    Events({F::MouseMove(at.x + 1, at.y)});
    Frame(body);
    EXPECT_TRUE(ui.lit);
}

TEST_F(UIGlueTest, TheClickThatClosesAPopupGivesTheRowUnderItNoReleaseNorDoubleClick) {
    PopupOverRow ui;
    ui.menuOverRow = false;
    auto body = [&] { ui(); };
    const struct {
        const char* name;
        int heldFrames; // frames the closing press is held after the one that sees it
    } cases[] = {{"a quick click", 0}, {"a held press", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.rowClicks = ui.releases = ui.doubles = 0;
        Frame(body);
        ui.openMenu = true;
        Frames(3, body);
        ASSERT_TRUE(ui.menuOpen);
        const ImVec2 at = ui.row;
        Events({F::MouseMove(at.x, at.y)});
        Frame(body);
        Events({F::MouseDown(0, at.x, at.y)});
        Frame(body);
        for (int i = 0; i < c.heldFrames; ++i) {
            Events({});
            Frame(body);
        }
        Events({F::MouseUp(0, at.x, at.y)});
        Frame(body);
        Events({});
        Frame(body);
        EXPECT_FALSE(ui.menuOpen);
        EXPECT_EQ(ui.rowClicks, 0);
        EXPECT_EQ(ui.releases, 0) << "the release of the popup's press";

        // Two more clicks at once, the desktop's second and third after the
        // one that closed the popup: the first is a single click, the second
        // makes a double click with it.
        for (const int expectedDoubles : {0, 1}) {
            for (const bool down : {true, false}) {
                Events({down ? F::MouseDown(0, at.x, at.y, expectedDoubles + 2) : F::MouseUp(0, at.x, at.y)});
                Frame(body);
            }
            EXPECT_EQ(ui.doubles, expectedDoubles);
        }
        EXPECT_EQ(ui.rowClicks, 2);
        EXPECT_EQ(ui.releases, 2);
        // Past the double-click time before the next case.
        Events({F::MouseMove(at.x + 5, at.y)});
        Frames(30, body);
    }
}

// A file panel is a popup that stays open: two quick clicks on one of its
// rows are a double click (which goes into a folder), however the clicks
// before them went.
TEST_F(UIGlueTest, TwoClicksOnARowOfAPopupStillOpenAreADoubleClick) {
    int doubles = 0;
    ImVec2 row;
    bool open = true;
    auto body = [&] {
        UIGlue::Get().AfterNewFrame();
        if (open && !ImGui::IsPopupOpen("Panel")) ImGui::OpenPopup("Panel");
        ImGui::SetNextWindowPos(ImVec2(200, 200));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        if (ImGui::BeginPopupModal("Panel", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings)) {
            // The panel's rows sit in a list of their own, so a click on one
            // leaves the popup open.
            ImGui::BeginChild("##entries", ImVec2(0, 100), true);
            if (ImGui::Selectable("[Levels]", false, ImGuiSelectableFlags_AllowDoubleClick) &&
                ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
                ++doubles;
            row = ImVec2(ImGui::GetItemRectMin().x + 20, ImGui::GetItemRectMin().y + 5);
            ImGui::EndChild();
            ImGui::EndPopup();
        }
    };
    Frames(3, body);
    Events({F::MouseMove(row.x, row.y)});
    Frame(body);
    for (int click = 1; click <= 2; ++click) {
        for (const bool down : {true, false}) {
            Events({down ? F::MouseDown(0, row.x, row.y, click) : F::MouseUp(0, row.x, row.y)});
            Frame(body);
        }
    }
    EXPECT_EQ(doubles, 1);
    open = false;
}

// A file panel's folder row: how often it was pressed (a click's release or
// a double click's press) and double-clicked, and a point on it.
void FolderRow(int& doubles, int& pressed, ImVec2& row) {
    UIGlue::Get().AfterNewFrame();
    ImGui::SetNextWindowPos(ImVec2(100, 100));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("Files", nullptr, ImGuiWindowFlags_NoSavedSettings);
    if (ImGui::Selectable("[Levels]", false, ImGuiSelectableFlags_AllowDoubleClick)) {
        ++pressed;
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) ++doubles;
    }
    row = ImVec2(ImGui::GetItemRectMin().x + 20, ImGui::GetItemRectMin().y + 5);
    ImGui::End();
}

// The desktop counts a quick second press as a double click by the times of
// the presses: its count is the UI's, whether the frames that carry them are
// half a second apart (too far for the UI's own timing), a sixtieth apart (so
// near that the UI alone would count any two presses), or one frame holds both.
TEST_F(UIGlueTest, ADoubleClickIsWhatTheDesktopCountedWhateverTheFrameTime) {
    int doubles = 0, pressed = 0;
    ImVec2 row;
    auto body = [&] { FolderRow(doubles, pressed, row); };
    const struct {
        const char* name;
        float frameSeconds;
        std::vector<int32_t> clicks; // the desktop's count of each press
        bool oneFrame;               // every press and release between two frames
        int doubles;
    } cases[] = {
        {"slow frames, a double click", 0.5f, {1, 2}, false, 1},
        {"slow frames, two clicks", 0.5f, {1, 1}, false, 0},
        {"quick frames, two clicks", kDelta, {1, 1}, false, 0},
        {"quick frames, a double click", kDelta, {1, 2}, false, 1},
        {"a triple click", kDelta, {1, 2, 3}, false, 1},
        {"a double click within one slow frame", 0.5f, {1, 2}, true, 1},
        {"one click the desktop did not count", kDelta, {0}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frameSeconds = c.frameSeconds;
        Frames(2, body);
        Events({F::MouseMove(row.x, row.y)});
        Frame(body);
        doubles = pressed = 0;
        std::vector<PlatformEvent> batch;
        for (const int32_t clicks : c.clicks) {
            for (const bool down : {true, false}) {
                batch.push_back(down ? F::MouseDown(0, row.x, row.y, clicks) : F::MouseUp(0, row.x, row.y));
                if (c.oneFrame) continue;
                Events(batch);
                batch.clear();
                Frame(body);
            }
        }
        Batches({batch}, body);
        EXPECT_EQ(doubles, c.doubles);
        EXPECT_GE(pressed, 1);
        EXPECT_FALSE(ImGui::GetIO().MouseDown[0]);
    }
}

// A press, release, press and release that come between frames however
// they fall (a slow machine's frames, a quick hand): every change reaches the
// UI as one of its own, with the desktop's count, so a double click is one
// and two single clicks are two, at any frame time.
TEST_F(UIGlueTest, PressesAndReleasesBetweenFramesReachTheUIOneByOneInEveryGrouping) {
    int doubles = 0, pressed = 0;
    ImVec2 row;
    auto body = [&] { FolderRow(doubles, pressed, row); };
    Frames(2, body);
    for (const float seconds : {0.25f, kDelta}) {
        for (const int32_t second : {1, 2}) {
            for (unsigned cuts = 0; cuts < 8; ++cuts) {
                const auto batches = Grouped({F::MouseDown(0, row.x, row.y, 1), F::MouseUp(0, row.x, row.y),
                                              F::MouseDown(0, row.x, row.y, second), F::MouseUp(0, row.x, row.y)},
                                             cuts);
                SCOPED_TRACE(testing::Message() << Describe(batches) << ", frames " << seconds << " s apart");
                frameSeconds = seconds;
                Events({F::MouseMove(row.x, row.y)});
                Frames(2, body);
                doubles = pressed = 0;
                Batches(batches, body);
                EXPECT_EQ(doubles, second == 2 ? 1 : 0);
                // A click's release, and the double click's press or the
                // second click's release.
                EXPECT_EQ(pressed, 2);
                EXPECT_FALSE(ImGui::GetIO().MouseDown[0]);
                // Past the UI's own double-click time before the next case.
                frameSeconds = 1.0f;
                Frames(2, body);
            }
        }
    }
}

// The keys too: a key pressed, let go and pressed again between two frames
// is two presses, in every grouping, with the modifiers each came with.
TEST_F(UIGlueTest, KeyPressesBetweenFramesReachTheUIOneByOneInEveryGrouping) {
    int presses = 0, shifted = 0;
    auto body = [&] {
        if (ImGui::IsKeyPressed(SDL_SCANCODE_DOWN, false)) {
            ++presses;
            shifted += ImGui::GetIO().KeyShift;
        }
    };
    for (const float seconds : {0.25f, kDelta}) {
        for (unsigned cuts = 0; cuts < 32; ++cuts) {
            // Shift goes down with the second press.
            const auto batches =
                Grouped({F::KeyDown(SDL_SCANCODE_DOWN), F::KeyUp(SDL_SCANCODE_DOWN),
                         F::KeyDown(SDL_SCANCODE_LSHIFT, PlatformEvent::kModShift),
                         F::KeyDown(SDL_SCANCODE_DOWN, PlatformEvent::kModShift),
                         F::KeyUp(SDL_SCANCODE_DOWN, PlatformEvent::kModShift), F::KeyUp(SDL_SCANCODE_LSHIFT)},
                        cuts);
            SCOPED_TRACE(testing::Message() << Describe(batches) << ", frames " << seconds << " s apart");
            frameSeconds = seconds;
            presses = shifted = 0;
            Batches(batches, body);
            EXPECT_EQ(presses, 2);
            EXPECT_EQ(shifted, 1) << "the second press with Shift, the first without";
            EXPECT_FALSE(ImGui::IsKeyDown(SDL_SCANCODE_DOWN));
            EXPECT_FALSE(ImGui::GetIO().KeyShift);
        }
    }
}

// Typing between two frames edits as typed: text and the keys between it
// (Backspace, Ctrl+A) reach the field in the order they came, and a click
// takes the place the pointer had when it was pressed.
TEST_F(UIGlueTest, TypingAndClicksBetweenTwoFramesActInTheOrderTheyCame) {
    std::string text;
    bool focus = false;
    auto field = Field(text, focus);
    const uint16_t ctrl = PlatformEvent::kModCtrl;
    const struct {
        const char* what;
        const char* before;
        std::vector<PlatformEvent> events;
        const char* after;
    } typing[] = {
        {"a, Backspace, b",
         "",
         {F::KeyDown(SDL_SCANCODE_A), F::Text("a"), F::KeyUp(SDL_SCANCODE_A), F::KeyDown(SDL_SCANCODE_BACKSPACE),
          F::KeyUp(SDL_SCANCODE_BACKSPACE), F::KeyDown(SDL_SCANCODE_B), F::Text("b"), F::KeyUp(SDL_SCANCODE_B)},
         "b"},
        {"Ctrl+A, then x over all",
         "old",
         {F::KeyDown(SDL_SCANCODE_LCTRL, ctrl), F::KeyDown(SDL_SCANCODE_A, ctrl), F::KeyUp(SDL_SCANCODE_A, ctrl),
          F::KeyUp(SDL_SCANCODE_LCTRL), F::KeyDown(SDL_SCANCODE_X), F::Text("x"), F::KeyUp(SDL_SCANCODE_X)},
         "x"},
        {"x, then the left arrow and y before it",
         "",
         {F::Text("x"), F::KeyDown(SDL_SCANCODE_LEFT), F::KeyUp(SDL_SCANCODE_LEFT), F::Text("y")},
         "yx"},
    };
    for (const auto& c : typing) {
        SCOPED_TRACE(c.what);
        ImGui::ClearActiveID(); // the field takes its text anew
        text = c.before;
        focus = true;
        Frames(3, field);
        ASSERT_TRUE(ImGui::GetIO().WantCaptureKeyboard);
        PressKey(SDL_SCANCODE_END, field);
        Batches({c.events}, field);
        EXPECT_EQ(text, c.after);
    }

    // Pressed on one button and let go over another: a drag off the first,
    // no click of either.
    int first = 0, second = 0;
    ImVec2 a, b;
    auto buttons = [&] {
        ImGui::SetNextWindowPos(ImVec2(500, 100));
        ImGui::Begin("Buttons", nullptr, ImGuiWindowFlags_NoSavedSettings);
        first += ImGui::Button("First");
        a = ImVec2(ImGui::GetItemRectMin().x + 5, ImGui::GetItemRectMin().y + 5);
        second += ImGui::Button("Second");
        b = ImVec2(ImGui::GetItemRectMin().x + 5, ImGui::GetItemRectMin().y + 5);
        ImGui::End();
    };
    Frames(2, buttons);
    Batches({{F::MouseMove(a.x, a.y), F::MouseDown(0, a.x, a.y), F::MouseMove(b.x, b.y), F::MouseUp(0, b.x, b.y)}},
            buttons);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    Batches({{F::MouseDown(0, b.x, b.y), F::MouseUp(0, b.x, b.y)}}, buttons);
    EXPECT_EQ(second, 1);
}

// A flood between two frames: 2,000 characters typed by a program (a key's
// press, its text, its release each; Shift down for the capitals, keypad
// digits, spaces) reach the field whole and in order, together in a frame:
// the keys that only type are no change the field reads. It took a frame a
// character. Keys the field reads still take a frame for each change, in
// their place: a Backspace or the left arrow every 200 characters edits
// where it came.
// A key held through slow frames repeats without the waiting input growing,
// so nothing acts on after it is let go.
TEST_F(UIGlueTest, AFloodOfTypingArrivesWholeAndAHeldKeyLeavesNothingWaiting) {
    std::string& text = fieldText;
    const uint16_t shift = PlatformEvent::kModShift;
    const struct {
        const char* what;
        int32_t key; // typed every 200 characters; 0 for none
        int mostFrames;
    } floods[] = {{"typing alone", 0, 1}, {"a Backspace every 200", SDL_SCANCODE_BACKSPACE, 21},
                  {"the left arrow every 200", SDL_SCANCODE_LEFT, 21}};
    for (const auto& flood : floods) {
        SCOPED_TRACE(flood.what);
        ImGui::ClearActiveID();
        text.clear();
        const std::function<void()> field = FocusedField();
        std::vector<PlatformEvent> events;
        std::string typed;
        size_t caret = 0;
        for (int i = 0; i < 2000; ++i) {
            // Lower case, then a capital, a keypad digit and a space.
            const int kind = i % 29;
            const char c = kind < 26 ? char('a' + kind) : kind == 26 ? 'Q' : kind == 27 ? char('1' + i % 9) : ' ';
            const int32_t key = kind < 26  ? SDL_SCANCODE_A + kind
                                : kind == 26 ? SDL_SCANCODE_Q
                                : kind == 27 ? SDL_SCANCODE_KP_1 + i % 9
                                             : SDL_SCANCODE_SPACE;
            const uint16_t mods = kind == 26 ? shift : 0;
            if (mods) events.push_back(F::KeyDown(SDL_SCANCODE_LSHIFT, mods));
            events.push_back(F::KeyDown(key, mods));
            events.push_back(F::Text(std::string(1, c)));
            events.push_back(F::KeyUp(key, mods));
            if (mods) events.push_back(F::KeyUp(SDL_SCANCODE_LSHIFT));
            typed.insert(caret++, 1, c);
            if (flood.key && i % 200 == 199) {
                events.push_back(F::KeyDown(flood.key));
                events.push_back(F::KeyUp(flood.key));
                if (caret > 0) {
                    --caret;
                    if (flood.key == SDL_SCANCODE_BACKSPACE) typed.erase(caret, 1);
                }
            }
        }
        EXPECT_LE(FramesToShow(events, field, 2100), flood.mostFrames);
        Events({});
        Frame(field);
        EXPECT_EQ(text, typed);
    }

    // Held for ten frames of a second each, 30 repeats a second.
    ImGui::ClearActiveID();
    text.clear();
    const std::function<void()> field = FocusedField();
    frameSeconds = 1.0f;
    Events({F::KeyDown(SDL_SCANCODE_X), F::Text("x")});
    Frame(field);
    for (int second = 0; second < 10; ++second) {
        std::vector<PlatformEvent> repeats;
        for (int i = 0; i < 30; ++i) {
            repeats.push_back(F::KeyDown(SDL_SCANCODE_X, 0, true));
            repeats.push_back(F::Text("x"));
        }
        Events(repeats);
        Frame(field);
    }
    Events({F::KeyUp(SDL_SCANCODE_X)});
    Frame(field);
    EXPECT_FALSE(UIGlue::Get().HasWaitingEvents()) << "input acts on after the key is let go";
    EXPECT_EQ(text, std::string(301, 'x'));
    EXPECT_FALSE(ImGui::IsKeyDown(SDL_SCANCODE_X));
}

// A key that types reaches what has the keyboard once the field lets go: "="
// after Return in the same batch is a press of its own for the pane, as it
// is while no field edits; after a click that gives a field the keyboard,
// text waits for the field to take it.
TEST_F(UIGlueTest, KeysThatTypeArePressesOfTheirOwnOnceNoFieldEdits) {
    std::string text;
    bool focus = true;
    int equals = 0;
    ImVec2 at;
    const auto field = Field(text, focus, &at);
    auto body = [&] {
        field();
        if (GImGui->ActiveId == 0 && ImGui::IsKeyPressed(SDL_SCANCODE_EQUALS, false)) ++equals;
    };
    Frames(3, body);
    ASSERT_TRUE(ImGui::GetIO().WantCaptureKeyboard);
    const auto equalsTyped = {F::KeyDown(SDL_SCANCODE_EQUALS), F::Text("="), F::KeyUp(SDL_SCANCODE_EQUALS)};
    std::vector<PlatformEvent> events = {F::KeyDown(SDL_SCANCODE_RETURN), F::KeyUp(SDL_SCANCODE_RETURN)};
    events.insert(events.end(), equalsTyped);
    events.insert(events.end(), equalsTyped);
    Batches({events}, body);
    EXPECT_EQ(text, "");
    EXPECT_EQ(equals, 2) << "each \"=\" a press the pane saw";
    EXPECT_FALSE(ImGui::GetIO().WantCaptureKeyboard);

    // Clicked into, then typed at once: the field takes it all.
    events = {F::MouseMove(at.x + 5, at.y + 5), F::MouseDown(0, at.x + 5, at.y + 5), F::MouseUp(0, at.x + 5, at.y + 5)};
    for (int i = 0; i < 3; ++i) events.insert(events.end(), equalsTyped);
    Batches({events}, body);
    EXPECT_EQ(text, "===");
    EXPECT_EQ(equals, 2);
}

// More input between two frames than frames should show, 50,000 presses of
// a key the field does not read, with text typed between them, and the
// window's close behind it: what has waited kMostFramesWaiting frames goes in
// together, the typed text whole, each piece after the keys before it. It
// took two frames a press.
TEST_F(UIGlueTest, InputWaitingPastItsFramesGoesInTogetherWithTheTextWhole) {
    UIGlue::Get().SetCloseWaiting(true);
    const std::function<void()> field = FocusedField();
    std::vector<PlatformEvent> events;
    for (const char* piece : {"ab", "cd", "ef"}) {
        for (int i = 0; i < 25000; ++i) {
            events.push_back(F::KeyDown(SDL_SCANCODE_DOWN));
            events.push_back(F::KeyUp(SDL_SCANCODE_DOWN));
        }
        for (const char* c = piece; *c; ++c) {
            events.push_back(F::KeyDown(SDL_SCANCODE_A + (*c - 'a')));
            events.push_back(F::Text(std::string(1, *c)));
            events.push_back(F::KeyUp(SDL_SCANCODE_A + (*c - 'a')));
        }
    }
    EXPECT_LE(FramesToShow(events, field, 1000), UIGlue::kMostFramesWaiting + 4);
    Events({});
    Frame(field);
    EXPECT_EQ(fieldText, "abcdef");
    EXPECT_FALSE(ImGui::IsKeyDown(SDL_SCANCODE_DOWN));
}

// Keys a field reads that come faster than the frames each act where they
// came however long they wait: forty taps of the left arrow, or forty
// characters each taken back with Backspace, between two frames, then text.
// Past kMostFramesWaiting frames they went in together, a press and its
// release in one frame, which the field never saw while the text after them
// went in: "X" landed 25 places off, 25 "x" stayed. With the window's close
// behind them they are hurried: still a frame a change, but past
// kMostFramesWaiting frames none that the shell draws.
TEST_F(UIGlueTest, KeysAFieldReadsKeepTheirFramesHoweverLongTheyWait) {
    const std::string digits = "01234567890123456789012345678901234567890123456789012345678";
    const struct {
        const char* what;
        int32_t key;
        bool typeEach; // a character before each press of the key
        std::string before, after;
    } cases[] = {{"forty left arrows, then X", SDL_SCANCODE_LEFT, false, digits,
                  digits.substr(0, digits.size() - 40) + "X" + digits.substr(digits.size() - 40)},
                 {"forty x each taken back, then ok", SDL_SCANCODE_BACKSPACE, true, "", "ok"}};
    for (const bool closeWaiting : {false, true})
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (closeWaiting ? ", the close behind" : ""));
        UIGlue::Get().SetCloseWaiting(closeWaiting);
        ImGui::ClearActiveID();
        fieldText = c.before;
        const std::function<void()> field = FocusedField();
        PressKey(SDL_SCANCODE_END, field);
        std::vector<PlatformEvent> events;
        for (int i = 0; i < 40; ++i) {
            if (c.typeEach) events.insert(events.end(), {F::KeyDown(SDL_SCANCODE_X), F::Text("x"), F::KeyUp(SDL_SCANCODE_X)});
            events.insert(events.end(), {F::KeyDown(c.key), F::KeyUp(c.key)});
        }
        for (const char t : std::string(c.typeEach ? "ok" : "X")) {
            const int32_t key = t == 'X' ? SDL_SCANCODE_X : SDL_SCANCODE_A + (t - 'a');
            events.insert(events.end(), {F::KeyDown(key), F::Text(std::string(1, t)), F::KeyUp(key)});
        }
        int drawn = 0;
        EXPECT_GT(FramesToShow(events, field, 1000, &drawn), UIGlue::kMostFramesWaiting);
        if (closeWaiting) {
            EXPECT_LE(drawn, UIGlue::kMostFramesWaiting + 1);
        }
        Events({});
        Frame(field);
        EXPECT_EQ(fieldText, c.after);
    }
}

// A click, the wheel and keys between two frames act in the order they
// came, whichever a pane reads first: a Ctrl let go before the button or
// after the wheel still holds for them, a key after a click acts on what it
// selected (one pressed before it, on what was selected), and a chord's
// command runs after the click before it.
TEST_F(UIGlueTest, ClicksTheWheelAndKeysBetweenTwoFramesActInTheOrderTheyCame) {
    int selected = 0, deleted = -1, clicks = 0, ctrlClicks = 0, selectedAtChord = -1;
    float wheel = 0.0f, ctrlWheel = 0.0f;
    bool keysFirst = true;
    ImGuiSelectableFlags rowFlags = 0;
    ImVec2 a, b;
    auto body = [&] {
        ImGui::SetNextWindowPos(ImVec2(100, 100));
        ImGui::Begin("Rows", nullptr, ImGuiWindowFlags_NoSavedSettings);
        const auto keys = [&] {
            if (ImGui::IsKeyPressed(SDL_SCANCODE_DELETE, false)) deleted = selected;
        };
        if (keysFirst) keys();
        if (ImGui::Selectable("A", selected == 1, rowFlags)) selected = 1;
        a = ImVec2(ImGui::GetItemRectMin().x + 5, ImGui::GetItemRectMin().y + 3);
        if (ImGui::Selectable("B", selected == 2, rowFlags)) selected = 2;
        b = ImVec2(ImGui::GetItemRectMin().x + 5, ImGui::GetItemRectMin().y + 3);
        if (!keysFirst) keys();
        const ImGuiIO& io = ImGui::GetIO();
        if (ImGui::IsMouseClicked(0)) {
            ++clicks;
            ctrlClicks += io.KeyCtrl;
        }
        (io.KeyCtrl ? ctrlWheel : wheel) += io.MouseWheel;
        ImGui::End();
    };
    Window::Shared().SetShortcutHook([&](int32_t, uint16_t) {
        selectedAtChord = selected;
        return true;
    });
    Frames(2, body);
    const uint16_t ctrl = PlatformEvent::kModCtrl;
    const auto click = [](const ImVec2& p) {
        return std::vector<PlatformEvent>{F::MouseDown(0, p.x, p.y), F::MouseUp(0, p.x, p.y)};
    };
    const auto join = [](std::vector<PlatformEvent> first, const std::vector<PlatformEvent>& then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };
    const std::vector<PlatformEvent> del = {F::KeyDown(SDL_SCANCODE_DELETE), F::KeyUp(SDL_SCANCODE_DELETE)};
    const struct {
        const char* what;
        bool keysFirst;
        bool selectOnPress; // as the stage's objects are; else on release, as rows are
        bool ctrlHeld;      // Ctrl down in a frame before
        std::function<std::vector<PlatformEvent>()> events;
        int clicks, ctrlClicks;
        float wheel, ctrlWheel;
        int deleted, selectedAtChord;
    } cases[] = {
        {"Ctrl let go before the button", true, false, true,
         [&] {
             return std::vector<PlatformEvent>{F::MouseDown(0, a.x, a.y), F::KeyUp(SDL_SCANCODE_LCTRL),
                                               F::MouseUp(0, a.x, a.y)};
         },
         1, 1, 0, 0, -1, -1},
        {"Ctrl let go after the wheel", true, false, true,
         [&] {
             return std::vector<PlatformEvent>{F::Wheel(0, 1), F::KeyUp(SDL_SCANCODE_LCTRL)};
         },
         0, 0, 0, 1, -1, -1},
        {"B clicked, then Delete, keys read first", true, false, false, [&] { return join(click(b), del); }, 1, 0, 0, 0,
         2, -1},
        {"Delete held while B is clicked, keys read last", false, true, false,
         [&] { return join(join({del[0]}, click(b)), {del[1]}); }, 1, 0, 0, 0, 1, -1},
        {"B clicked, then Ctrl+C", true, false, false,
         [&] {
             return join(click(b), {F::KeyDown(SDL_SCANCODE_LCTRL, ctrl), F::KeyDown(SDL_SCANCODE_C, ctrl),
                                    F::KeyUp(SDL_SCANCODE_C, ctrl), F::KeyUp(SDL_SCANCODE_LCTRL)});
         },
         1, 0, 0, 0, -1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        keysFirst = c.keysFirst;
        rowFlags = c.selectOnPress ? ImGuiSelectableFlags_SelectOnClick : 0;
        selected = 1;
        Events({F::MouseMove(a.x, a.y)});
        Frames(2, body);
        if (c.ctrlHeld) {
            Events({F::KeyDown(SDL_SCANCODE_LCTRL, ctrl)});
            Frame(body);
        }
        clicks = ctrlClicks = 0;
        wheel = ctrlWheel = 0.0f;
        deleted = selectedAtChord = -1;
        Batches({c.events()}, body);
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(ctrlClicks, c.ctrlClicks);
        EXPECT_EQ(wheel, c.wheel);
        EXPECT_EQ(ctrlWheel, c.ctrlWheel);
        EXPECT_EQ(deleted, c.deleted);
        EXPECT_EQ(selectedAtChord, c.selectedAtChord);
        EXPECT_FALSE(ImGui::GetIO().KeyCtrl);
        // Past the UI's double-click time before the next case.
        frameSeconds = 1.0f;
        Frames(2, body);
        frameSeconds = kDelta;
    }
}

// A modal window over a pane, as an alert stands over the editor: its "+"
// counts, its OK answers it; the pane's big button lies beside it, where a
// press reaches it only once the modal has gone. Right of its buttons lies
// a blank part, where nothing takes a press; below them a box of text
// lines with a scroll bar, as the alert giving back a typed text has. A
// field in the modal, a menu over it and a title bar on the test's word;
// it stands where the test puts it or, movable, where a drag on its blank
// part takes it, or at the next place once the Y key is typed. OK or the
// N key answer it; modals may wait behind it, each shown in its window once
// the one before is answered.
struct ModalOverPane {
    bool open = true, withField = false, focusField = false, openMenu = false, menuOpen = false, shown = false;
    bool titled = false, movable = false, scrollBoxToTop = false;
    std::string fieldText;
    int answered = 0, counted = 0, behind = 0, waiting = 0;
    ImVec2 ok, plus, field, blank, boxLine, title, pos;
    ImRect box;
    ImVec2 barTop, barBottom; // the ends of the text box's scroll bar
    float boxScroll = 0.0f, boxScrollMax = 0.0f;
    ImVec2 place{kLeft, kTop}, next{kLeft, kTop};
    static constexpr float kLeft = 700.0f, kTop = 300.0f, kWidth = 400.0f, kHeight = 260.0f;
    void operator()() {
        UIGlue::Get().AfterNewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1280, 720));
        ImGui::Begin("Pane", nullptr, ImGuiWindowFlags_NoSavedSettings);
        if (ImGui::Button("Behind", ImVec2(600, 600))) ++behind;
        ImGui::End();
        if (open && !ImGui::IsPopupOpen("Modal")) ImGui::OpenPopup("Modal");
        ImGui::SetNextWindowPos(place, movable ? ImGuiCond_Appearing : ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
        shown = ImGui::BeginPopupModal("Modal", nullptr,
                                       (titled ? 0 : ImGuiWindowFlags_NoTitleBar) | ImGuiWindowFlags_NoResize |
                                           ImGuiWindowFlags_NoSavedSettings);
        if (shown) {
            pos = ImGui::GetWindowPos();
            title = ImVec2(std::floor(pos.x + kWidth * 0.5f), std::floor(pos.y + ImGui::GetFrameHeight() * 0.5f));
            const auto centre = [] {
                return ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) * 0.5f,
                              (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) * 0.5f);
            };
            if (withField) {
                if (focusField) ImGui::SetKeyboardFocusHere();
                focusField = false;
                ImGui::InputText("##field", &fieldText);
                field = centre();
            }
            if (ImGui::Button("+", ImVec2(60, 0))) ++counted;
            plus = centre();
            ImGui::SameLine();
            if (ImGui::Button("OK", ImVec2(100, 0)) || ImGui::IsKeyPressed(SDL_SCANCODE_N, false)) {
                ++answered;
                open = waiting > 0;
                waiting -= open;
                ImGui::CloseCurrentPopup();
            }
            if (ImGui::IsKeyPressed(SDL_SCANCODE_Y, false)) place = next;
            ok = centre();
            blank = ImVec2(std::floor(pos.x + kWidth - 60.0f), std::floor(ok.y));
            ImGui::BeginChild("##box", ImVec2(300, 100), true);
            for (int i = 0; i < 40; ++i) ImGui::Text("Line %d", i);
            if (scrollBoxToTop) ImGui::SetScrollY(0.0f);
            scrollBoxToTop = false;
            if (ImGuiWindow* inner = ImGui::GetCurrentWindow(); inner->ScrollbarY) {
                const ImRect bar = ImGui::GetWindowScrollbarRect(inner, ImGuiAxis_Y);
                barTop = ImVec2(std::floor(bar.GetCenter().x), std::floor(bar.Min.y + 4.0f));
                barBottom = ImVec2(barTop.x, std::floor(bar.Max.y - 4.0f));
            }
            boxScroll = ImGui::GetScrollY();
            boxScrollMax = ImGui::GetScrollMaxY();
            ImGui::EndChild();
            box = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            boxLine = ImVec2(std::floor(box.Min.x + 30.0f), std::floor(box.Min.y + 40.0f));
            if (openMenu) ImGui::OpenPopup("Menu");
            openMenu = false;
            ImGui::SetNextWindowPos(ImVec2(kLeft + 20, kTop + 100));
            menuOpen = ImGui::BeginPopup("Menu");
            if (menuOpen) {
                ImGui::MenuItem("Item");
                ImGui::EndPopup();
            }
            ImGui::EndPopup();
        }
    }
};

// n clicks at p, counted by the desktop as runs of three.
std::vector<PlatformEvent> Clicks(int n, ImVec2 p, int button = 0) {
    std::vector<PlatformEvent> events;
    for (int i = 0; i < n; ++i) {
        events.push_back(F::MouseDown(button, p.x, p.y, 1 + i % 3));
        events.push_back(F::MouseUp(button, p.x, p.y));
    }
    return events;
}

std::vector<PlatformEvent> Join(std::initializer_list<std::vector<PlatformEvent>> parts) {
    std::vector<PlatformEvent> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A flood of clicks that nothing takes while a modal window is up, then a
// click on its OK: the OK acts within a few frames whatever the flood's
// size, with any button, the pointer still or moving. Beside the modal (on
// what it dims) or on its blank parts (right of its buttons, the lines of
// its text box, its title bar, where a double click does nothing), where
// the first click keeps its frames and shows that; at the foot of its text
// box's scroll bar, where the first brings the grip and the second shows
// that the rest do nothing. A click on the modal's
// + still acts, each; one behind it once it has gone reaches the pane. The
// flood took two frames a click before the OK.
TEST_F(UIGlueTest, ClicksThatNothingTakesUnderAModalWindowGoInTogetherSoItsAnswerActsAtOnce) {
    ModalOverPane ui;
    auto body = [&] { ui(); };
    Frames(3, body);
    const ImVec2 beside(300, 300);
    const struct {
        const char* what;
        std::function<std::vector<PlatformEvent>()> events;
        int counted, behind;
        int mostFrames;
        bool titled = false;
        bool boxAtEnd = false; // the text box scrolled to its end
    } cases[] = {
        {"2,000 clicks beside it", [&] { return Join({Clicks(2000, beside), Clicks(1, ui.ok)}); }, 0, 0, 6},
        {"50,000 clicks beside it", [&] { return Join({Clicks(50000, beside), Clicks(1, ui.ok)}); }, 0, 0, 6},
        {"50,000 right-button clicks beside it",
         [&] { return Join({Clicks(50000, beside, 1), Clicks(1, ui.ok)}); }, 0, 0, 6},
        {"2,000 clicks beside it, the pointer moving during and between them",
         [&] {
             std::vector<PlatformEvent> events;
             for (int i = 0; i < 2000; ++i) {
                 const float x = float(20 + i % 600), y = float(20 + (i * 7) % 600);
                 events.insert(events.end(), {F::MouseMove(x, y), F::MouseDown(0, x, y), F::MouseMove(x + 40, y),
                                              F::MouseUp(0, x + 40, y)});
             }
             events.push_back(F::MouseMove(ui.ok.x, ui.ok.y));
             return Join({events, Clicks(1, ui.ok)});
         },
         0, 0, 6},
        {"its own + clicked three times among clicks beside it",
         [&] { return Join({Clicks(1000, beside), Clicks(3, ui.plus), Clicks(1000, beside), Clicks(1, ui.ok)}); }, 3,
         0, 14},
        {"OK, then a click behind it", [&] { return Join({Clicks(1, ui.ok), Clicks(1, beside)}); }, 0, 1, 6},
        {"clicks beside it, OK, then three clicks behind it",
         [&] { return Join({Clicks(2000, beside), Clicks(1, ui.ok), Clicks(3, beside)}); }, 0, 3, 12},
        {"2,000 clicks on its blank part", [&] { return Join({Clicks(2000, ui.blank), Clicks(1, ui.ok)}); }, 0, 0, 6},
        {"50,000 clicks on its blank part", [&] { return Join({Clicks(50000, ui.blank), Clicks(1, ui.ok)}); }, 0, 0,
         6},
        {"50,000 right-button clicks on its blank part",
         [&] { return Join({Clicks(50000, ui.blank, 1), Clicks(1, ui.ok)}); }, 0, 0, 6},
        {"50,000 clicks on the lines of its text box",
         [&] { return Join({Clicks(50000, ui.boxLine), Clicks(1, ui.ok)}); }, 0, 0, 6},
        {"50,000 clicks on its title bar", [&] { return Join({Clicks(50000, ui.title), Clicks(1, ui.ok)}); }, 0, 0, 6,
         true},
        {"50,000 clicks on the foot of its text box's scroll bar",
         [&] { return Join({Clicks(50000, ui.barBottom), Clicks(1, ui.ok)}); }, 0, 0, 8, false, true},
        {"its own + clicked three times among clicks on its blank part",
         [&] { return Join({Clicks(1000, ui.blank), Clicks(3, ui.plus), Clicks(1000, ui.blank), Clicks(1, ui.ok)}); },
         3, 0, 16},
        {"clicks beside it and on its blank part by turns",
         [&] {
             std::vector<PlatformEvent> events;
             for (int i = 0; i < 2000; ++i) {
                 const ImVec2 p = i % 2 ? ui.blank : beside;
                 events.insert(events.end(), {F::MouseDown(0, p.x, p.y), F::MouseUp(0, p.x, p.y)});
             }
             return Join({events, Clicks(1, ui.ok)});
         },
         0, 0, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui.open = true;
        ui.titled = c.titled;
        ui.answered = ui.counted = ui.behind = 0;
        ui.scrollBoxToTop = true;
        Frames(3, body);
        ASSERT_TRUE(ui.shown);
        const float scrollMax = ui.boxScrollMax;
        EXPECT_LE(FramesToShow(c.events(), body, c.mostFrames), c.mostFrames);
        EXPECT_EQ(ui.boxScroll, c.boxAtEnd ? scrollMax : 0.0f);
        Events({});
        Frame(body);
        EXPECT_EQ(ui.answered, 1);
        EXPECT_EQ(ui.counted, c.counted);
        EXPECT_EQ(ui.behind, c.behind);
        EXPECT_FALSE(ImGui::GetIO().MouseDown[0] || ImGui::GetIO().MouseDown[1]) << "a button left down";
        // Past the double-click time before the next case.
        frameSeconds = 1.0f;
        Frames(2, body);
        frameSeconds = kDelta;
    }
}

// Clicks beside a modal window or on its blank part, one or a flood, after
// a key typed: each does what one click there does, within a few frames.
// With the left button it ends the edit of the modal's field (the key typed
// before went in, the one after goes nowhere); beside the modal it leaves a
// menu open over it, on it it closes the menu; with the right button it
// closes that menu.
TEST_F(UIGlueTest, AFloodBesideOrOnAModalWindowDoesWhatOneClickThereDoes) {
    ModalOverPane ui;
    ui.withField = true;
    auto body = [&] { ui(); };
    const struct {
        const char* what;
        int button;
        bool onIt;
        bool field, menu;
        bool editing, menuOpen;
        const char* text;
    } cases[] = {
        {"the modal's field edited, left clicks beside it", 0, false, true, false, false, false, "a"},
        {"a menu over the modal, left clicks beside it", 0, false, false, true, false, true, ""},
        {"a menu over the modal, right clicks beside it", 1, false, false, true, false, false, ""},
        {"the modal's field edited, left clicks on its blank part", 0, true, true, false, false, false, "a"},
        {"a menu over the modal, left clicks on its blank part", 0, true, false, true, false, false, ""},
        {"a menu over the modal, right clicks on its blank part", 1, true, false, true, false, false, ""},
    };
    for (const auto& c : cases) {
        for (const int clicks : {1, 2000}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << clicks);
            ui.fieldText.clear();
            ImGui::ClearActiveID();
            ui.focusField = c.field;
            ui.openMenu = c.menu;
            Frames(3, body);
            ASSERT_EQ(EditorUI::UIOwnsKeyboard(), c.field);
            ASSERT_EQ(ui.menuOpen, c.menu);
            const ImVec2 at = c.onIt ? ui.blank : ImVec2(300, 300);
            std::vector<PlatformEvent> events = {F::KeyDown(SDL_SCANCODE_A), F::Text("a"), F::KeyUp(SDL_SCANCODE_A)};
            for (int i = 0; i < clicks; ++i)
                events.insert(events.end(), {F::MouseDown(c.button, at.x, at.y), F::MouseUp(c.button, at.x, at.y)});
            events.insert(events.end(), {F::KeyDown(SDL_SCANCODE_X), F::Text("x"), F::KeyUp(SDL_SCANCODE_X)});
            EXPECT_LE(FramesToShow(events, body, 10), 10);
            Events({});
            Frame(body);
            EXPECT_EQ(EditorUI::UIOwnsKeyboard(), c.editing);
            EXPECT_EQ(ui.menuOpen, c.menuOpen);
            EXPECT_EQ(ui.fieldText, c.text);
            EXPECT_TRUE(ui.shown);
            EXPECT_EQ(ui.behind, 0);
            // The menu closed by a click on the modal's "+", past the
            // double-click time.
            Batches({{F::MouseDown(0, ui.plus.x, ui.plus.y), F::MouseUp(0, ui.plus.x, ui.plus.y)}}, body);
            ImGui::ClearActiveID();
            frameSeconds = 1.0f;
            Frames(2, body);
            frameSeconds = kDelta;
        }
    }
}

// Clicks on a modal window where one may act keep their frames, each
// acting as one click there does, also after a flood that did nothing at
// the same point: its + counts every click of a flood, also once a key
// typed amid the flood has moved the modal so that its + lies under that
// point; a press held there drags the modal. Clicks on OK after a key
// that answered the modal before answer the next: a modal is hidden in the
// frame it opens in, where the clicks were taken for clicks beside it.
TEST_F(UIGlueTest, ClicksOnAModalWindowWhereTheyMayActKeepTheirFrames) {
    ModalOverPane ui;
    auto body = [&] { ui(); };
    Frames(3, body);
    ui.waiting = 1;
    const std::vector<PlatformEvent> answer = {F::KeyDown(SDL_SCANCODE_N), F::Text("n"), F::KeyUp(SDL_SCANCODE_N)};
    FramesToShow(Join({answer, Clicks(5, ui.ok)}), body, 100);
    EXPECT_EQ(ui.answered, 2);
    EXPECT_FALSE(ui.open);
    EXPECT_EQ(ui.behind, 0);
    ui.answered = 0;
    ui.open = true;
    Frames(3, body);
    ASSERT_TRUE(ui.shown);

    EXPECT_GE(FramesToShow(Join({Clicks(2000, ui.blank), Clicks(300, ui.plus)}), body, 1000), 600);
    EXPECT_EQ(ui.counted, 300);

    // By turns at the top and the foot of its text box's scroll bar, after
    // clicks at its foot that did nothing: each brings the grip there.
    std::vector<PlatformEvent> byTurns = Clicks(2000, ui.barBottom);
    for (int i = 0; i < 300; ++i) {
        const ImVec2 p = i % 2 ? ui.barBottom : ui.barTop;
        byTurns.insert(byTurns.end(), {F::MouseDown(0, p.x, p.y), F::MouseUp(0, p.x, p.y)});
    }
    EXPECT_GE(FramesToShow(byTurns, body, 1000), 600);
    Events({});
    Frame(body);
    EXPECT_EQ(ui.boxScroll, ui.boxScrollMax);
    Batches({Clicks(1, ui.barTop)}, body);
    EXPECT_EQ(ui.boxScroll, 0.0f);

    const ImVec2 point = ui.blank, start = ui.pos;
    const float shift = point.x - ui.plus.x;
    ui.next = ImVec2(start.x + shift, start.y);
    const std::vector<PlatformEvent> moveIt = {F::KeyDown(SDL_SCANCODE_Y), F::Text("y"), F::KeyUp(SDL_SCANCODE_Y)};
    EXPECT_GE(FramesToShow(Join({Clicks(2000, point), moveIt, Clicks(300, point)}), body, 1000), 600);
    Events({});
    Frame(body);
    ASSERT_EQ(ui.plus.x, point.x);
    EXPECT_EQ(ui.counted, 600);

    ui.place = start;
    Frames(2, body);
    ui.movable = true;
    EXPECT_LE(FramesToShow(Clicks(2000, point), body, 10), 4);
    Batches({{F::MouseDown(0, point.x, point.y)},
             {F::MouseMove(point.x + shift, point.y)},
             {F::MouseUp(0, point.x + shift, point.y)}},
            body);
    EXPECT_EQ(ui.pos.x, start.x + shift) << "the drag moved the modal";
    EXPECT_EQ(ui.pos.y, start.y);
    EXPECT_EQ(ui.counted, 600);
    EXPECT_EQ(ui.answered, 0);
    EXPECT_EQ(ui.behind, 0);
}

// A drag that leaves the window while its button is held, as one does
// where the desktop does not hold the pointer to the window during a press:
// the pointer stays where it left, at the window's edge, until the release.
// The scroll bar of the modal's text box dragged down past the window's
// bottom stays at the end; the leave had put the pointer nowhere, which the
// held scroll bar read as its top.
TEST_F(UIGlueTest, ADragThatLeavesTheWindowHoldsAtItsEdgeUntilTheRelease) {
    ModalOverPane ui;
    auto body = [&] { ui(); };
    Frames(3, body);
    ASSERT_TRUE(ui.shown);
    ASSERT_GT(ui.boxScrollMax, 0.0f);
    const ImVec2 thumb(std::floor(ui.box.Max.x - ImGui::GetStyle().ScrollbarSize * 0.5f), ui.box.Min.y + 6.0f);
    const float edge = 719.0f;
    Batches({{F::MouseMove(thumb.x, thumb.y), F::MouseDown(0, thumb.x, thumb.y)}, {F::MouseMove(thumb.x, edge)}}, body);
    ASSERT_EQ(ui.boxScroll, ui.boxScrollMax) << "the drag reached the end";
    Batches({{PlatformEvent(PlatformEvent::kMouseLeave)}}, body);
    EXPECT_EQ(ui.boxScroll, ui.boxScrollMax) << "the held scroll bar stays where the pointer left";
    EXPECT_TRUE(ImGui::IsMousePosValid());
    Batches({{F::MouseUp(0, thumb.x, edge)}}, body);
    EXPECT_EQ(ui.boxScroll, ui.boxScrollMax);
    EXPECT_FALSE(ImGui::IsMousePosValid()) << "let go, the pointer is off the window";
    EXPECT_EQ(ui.behind, 0);
}

// A link on a modal window (the About and Login windows have them) acts at
// each press on it, as a button does: clicks on it that come at once each
// open its site, and a flood of them keeps a frame for each. A link is text,
// which the UI gives no item of its own: the first click on it was taken
// for one on the window's blank part, and those after it went in together
// unseen.
TEST_F(UIGlueTest, EachClickOnALinkOnAModalWindowActs) {
    int opened = 0;
    ImVec2 link;
    auto body = [&] {
        UIGlue::Get().AfterNewFrame();
        if (!ImGui::IsPopupOpen("Modal")) ImGui::OpenPopup("Modal");
        ImGui::SetNextWindowPos(ImVec2(400, 200));
        ImGui::SetNextWindowSize(ImVec2(400, 200));
        if (ImGui::BeginPopupModal("Modal", nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings)) {
            if (TextLink("the web site", false, false, ImVec4(0.3f, 0.5f, 1.0f, 1.0f))) ++opened;
            link = ImFloor(ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) * 0.5f,
                                  (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) * 0.5f));
            ImGui::EndPopup();
        }
    };
    Frames(3, body);
    ASSERT_GT(link.x, 400.0f);
    for (const int clicks : {2, 5, 300}) {
        SCOPED_TRACE(clicks);
        opened = 0;
        std::vector<PlatformEvent> events;
        for (int i = 0; i < clicks; ++i)
            events.insert(events.end(), {F::MouseDown(0, link.x, link.y), F::MouseUp(0, link.x, link.y)});
        EXPECT_GE(FramesToShow(events, body, 4 * clicks), 2 * clicks - 1);
        Events({});
        Frame(body);
        EXPECT_EQ(opened, clicks);
        frameSeconds = 1.0f;
        Frames(2, body);
        frameSeconds = kDelta;
    }
}

// The text-edit window between a main window it sits over and the driver.
class TextEditWindowTest : public UiDriver {
protected:
    void Body() {
        ImGui::SetNextWindowPos(ImVec2(600, 400));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("Main", nullptr, ImGuiWindowFlags_NoSavedSettings);
        ImGui::End();
        window.Draw();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            Frame([this] { Body(); });
    }
    TextEditWindow window{"TextEdit"};
};

TEST_F(TextEditWindowTest, ShowTakesTheFocusAndShowingAgainKeepsTheEdit) {
    window.Show("abc", 100, 50);
    Frames(2);
    ASSERT_TRUE(window.IsFocused());
    const ImGuiWindow* w = ImGui::FindWindowByName(window.GetWindowName());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Pos.x, 100.0f);
    EXPECT_EQ(w->Pos.y, 50.0f);
    TypeText("d");
    Frames(1);
    const std::string edited = window.GetText();
    EXPECT_NE(edited, "abc");
    EXPECT_NE(edited.find('d'), std::string::npos);

    window.Show("xyz", 300, 300);
    Frames(1);
    EXPECT_EQ(window.GetText(), edited);
    EXPECT_TRUE(window.IsFocused());
    EXPECT_FALSE(window.isTextComitted());
}

// Shown over a field near the main window's edge (the Inspector's, at the
// right), the window moves in just so far that all of it is inside.
TEST_F(TextEditWindowTest, ItStaysInsideTheMainWindow) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const struct {
        const char* name;
        ImVec2 field, shown;
    } rows[] = {
        {"room enough", {100, 50}, {100, 50}},
        {"at the right edge", {display.x - 50, 50}, {display.x - 360, 50}},
        {"at the bottom", {100, display.y - 20}, {100, display.y - 200}},
        {"in the corner", {display.x - 1, display.y - 1}, {display.x - 360, display.y - 200}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TextEditWindow edit{"TextEdit"};
        edit.Show("text", row.field.x, row.field.y);
        for (int i = 0; i < 2; ++i)
            Frame([&] { edit.Draw(); });
        const ImGuiWindow* w = ImGui::FindWindowByName(edit.GetWindowName());
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->Pos.x, row.shown.x);
        EXPECT_EQ(w->Pos.y, row.shown.y);
        EXPECT_LE(w->Pos.x + w->Size.x, display.x);
        EXPECT_LE(w->Pos.y + w->Size.y, display.y);
    }
}

TEST_F(TextEditWindowTest, AClickElsewhereCommitsOnceAndShowDropsAnUncollectedCommit) {
    window.Show("first text", 100, 50);
    Frames(2);
    Click(ImVec2(750, 500), [this] { Body(); });
    EXPECT_FALSE(window.IsVisible());
    EXPECT_TRUE(window.isTextComitted());
    Frames(2);
    EXPECT_TRUE(window.isTextComitted()) << "until it is collected";
    const char* text = window.getCommittedText();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "first text");
    EXPECT_FALSE(window.isTextComitted());
    EXPECT_EQ(window.getCommittedText(), nullptr);

    window.Show("second", 100, 50);
    Frames(2);
    Click(ImVec2(750, 500), [this] { Body(); });
    ASSERT_TRUE(window.isTextComitted());
    window.Show("third", 100, 50);
    EXPECT_FALSE(window.isTextComitted()) << "showing drops what was never collected";
    Frames(1);
    window.clearComittedText();
    EXPECT_EQ(window.getCommittedText(), nullptr);
    EXPECT_TRUE(window.IsFocused());
}

// A command that comes while the window is open (Ctrl+P, Ctrl+S) ends the
// edit as a click elsewhere would, at once: what was typed is committed,
// the window hides and the keys go back to the window they came from.
TEST_F(TextEditWindowTest, ACommandCommitsTheOpenEditAtOnce) {
    Click(ImVec2(750, 500), [this] { Body(); }); // the main window has the keys
    window.Show("Nobody answers.", 100, 50);
    Frames(2);
    ASSERT_TRUE(window.IsFocused());
    PressKey(SDL_SCANCODE_END, [this] { Body(); });
    TypeText(" Really");
    Frames(1);
    window.Commit(); // between frames, where a shortcut runs
    EXPECT_FALSE(window.IsVisible());
    ASSERT_TRUE(window.isTextComitted());
    EXPECT_STREQ(window.getCommittedText(), "Nobody answers. Really");
    Frames(2);
    ASSERT_NE(GImGui->NavWindow, nullptr);
    EXPECT_STREQ(GImGui->NavWindow->Name, "Main");
    window.Commit();
    EXPECT_FALSE(window.isTextComitted()) << "nothing open, nothing committed";
}

// Characters past U+FFFF, in the text shown and typed at its end, come back
// byte for byte from either form.
TEST_F(TextEditWindowTest, CharactersPastUFFFFComeBackByteForByte) {
    const std::string grin = "\xF0\x9F\x98\x80", party = "\xF0\x9F\x8E\x89", shikaru = "\xF0\xA0\xAE\x9F";
    const struct {
        const char* what;
        bool oneLine;
        std::string shown;
        std::vector<std::string> typed;
        std::string committed;
    } rows[] = {
        {"the emoji line, x typed", false, "emoji = " + grin + party, {"x"}, "emoji = " + grin + party + "x"},
        {"an emoji typed", false, "", {grin}, grin},
        {"a kanji of Extension B, one line",
         true,
         shikaru + "\xE3\x82\x8B",
         {"!", shikaru},
         shikaru + "\xE3\x82\x8B!" + shikaru},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TextEditWindow edit{"TextEdit"};
        auto body = [&] { edit.Draw(); };
        edit.Show(row.shown.c_str(), 100, 50, row.oneLine);
        for (int i = 0; i < 2; ++i)
            Frame(body);
        ASSERT_TRUE(edit.IsFocused());
        PressKey(SDL_SCANCODE_END, body);
        for (const std::string& typed : row.typed) {
            AddTypedText(typed.c_str()); // as the glue gives typed text to the UI
            Frame(body);
        }
        Click(ImVec2(900, 600), body); // elsewhere: the edit ends
        ASSERT_TRUE(edit.isTextComitted());
        EXPECT_EQ(std::string(edit.getCommittedText()), row.committed);
    }
}

// The one-line form, over a name, a key or an expression: Return or the
// keypad's Enter, pressed or held, ends the edit and commits what was typed
// without a line end; Escape drops it. Either gives the keys back to the
// window they came from. The many-line form takes Return as a line end and
// goes on.
TEST_F(TextEditWindowTest, AOneLineEditEndsOnReturnAndTakesNoLineEnd) {
    const struct {
        const char* what;
        bool oneLine;
        int key;
        int heldFrames;
        bool committed;   // and the window hidden
        const char* text; // committed, or held by the field
    } rows[] = {
        {"Return", true, SDL_SCANCODE_RETURN, 1, true, "Score + 1"},
        {"keypad Enter", true, SDL_SCANCODE_KP_ENTER, 1, true, "Score + 1"},
        {"Return held", true, SDL_SCANCODE_RETURN, 6, true, "Score + 1"},
        {"Escape", true, SDL_SCANCODE_ESCAPE, 1, false, nullptr},
        {"Return in many lines", false, SDL_SCANCODE_RETURN, 1, false, "Score + 1\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TextEditWindow edit{"TextEdit"};
        auto body = [&] {
            Body();
            edit.Draw();
        };
        Click(ImVec2(750, 500), body); // the main window has the keys
        edit.Show("", 100, 50, row.oneLine);
        for (int i = 0; i < 2; ++i)
            Frame(body);
        ASSERT_TRUE(edit.IsFocused());
        TypeText("Score + 1");
        Frame(body);
        KeyDown(row.key);
        for (int i = 0; i < row.heldFrames; ++i)
            Frame(body);
        KeyUp(row.key);
        Frame(body);
        EXPECT_EQ(edit.IsVisible(), !row.committed && !row.oneLine);
        ASSERT_EQ(edit.isTextComitted(), row.committed);
        if (row.committed) {
            EXPECT_STREQ(edit.getCommittedText(), row.text);
        } else if (row.text) {
            EXPECT_EQ(edit.GetText(), row.text);
        }
        EXPECT_EQ(edit.getCommittedText(), nullptr) << "committed once";
        if (row.oneLine) {
            ASSERT_NE(GImGui->NavWindow, nullptr);
            EXPECT_STREQ(GImGui->NavWindow->Name, "Main");
        }
    }
}

// A value holding a line end all the same shows and goes back as its first
// line in the one-line form; a paste there takes the clipboard's first line,
// whichever line ends it has. The many-line form keeps the line ends.
TEST_F(TextEditWindowTest, OneLineValuesAndPastesKeepTheirFirstLine) {
    InstallFittingPaste();
    const struct {
        const char* what;
        bool oneLine;
        const char* shown;
        const char* clipboard; // pasted over the whole text; null: none
        const char* committed;
    } rows[] = {
        {"stored with LF", true, "Score + 1\n", nullptr, "Score + 1"},
        {"stored with CR LF", true, "Score + 1\r\nBonus", nullptr, "Score + 1"},
        {"pasted with LF", true, "old", "Score + 1\nBonus\n", "Score + 1"},
        {"pasted with CR LF", true, "old", "Score + 1\r\nBonus\r\n", "Score + 1"},
        {"pasted after a line end", true, "old", "\r\nScore + 1", "Score + 1"},
        {"pasted into many lines", false, "old", "Score + 1\nBonus", "Score + 1\nBonus"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TextEditWindow edit{"TextEdit"};
        auto body = [&] { edit.Draw(); };
        edit.Show(row.shown, 100, 50, row.oneLine);
        for (int i = 0; i < 2; ++i)
            Frame(body);
        ASSERT_TRUE(edit.IsFocused());
        if (row.clipboard) {
            ImGui::SetClipboardText(row.clipboard);
            SetCtrl(true);
            PressKey(SDL_SCANCODE_A, body);
            PressKey(SDL_SCANCODE_V, body);
            SetCtrl(false);
        }
        Click(ImVec2(900, 600), body); // elsewhere: the edit ends
        ASSERT_TRUE(edit.isTextComitted());
        EXPECT_STREQ(edit.getCommittedText(), row.committed);
    }
}

// A Return pressed twice quickly, the second before the question the first
// raised was on the screen (both came between two frames): the second was
// meant for what the author saw then, and answers no alert, least of all
// with the button that replaces a file.
TEST_F(UIGlueTest, AKeyThatCameBeforeAnAlertWasDrawnAnswersNothing) {
    auto ui = std::make_unique<EditorUI>();
    ui->CreatePanes();
    StageView view;
    std::vector<int32_t> answers;
    bool asked = false;
    auto body = [&] {
        UIGlue::Get().AfterNewFrame();
        // What a field's Return does when the name it commits is taken.
        if (!asked && ImGui::IsKeyPressed(SDL_SCANCODE_RETURN, false)) {
            asked = true;
            ui->ShowModal("\xE2\x80\x9CIntro.pls\xE2\x80\x9D already exists in this folder.", "Replace",
                          [&](int32_t i) { answers.push_back(i); });
            ui->AddModalButton("Keep Both");
            ui->AddModalButton("Cancel");
        }
        ui->BeginFrame(view);
        ui->DrawPanes(view);
        ui->EndFrame();
    };
    Frames(3, body);
    Batches({{F::KeyDown(SDL_SCANCODE_RETURN), F::KeyUp(SDL_SCANCODE_RETURN), F::KeyDown(SDL_SCANCODE_RETURN),
              F::KeyUp(SDL_SCANCODE_RETURN)}},
            body);
    Frames(3, body);
    EXPECT_TRUE(asked);
    EXPECT_EQ(answers, std::vector<int32_t>{}) << "answered by a key pressed before the alert was drawn";
    EXPECT_TRUE(ui->GetModalDialog()->open);
    // The interface's context goes before the host, as the shell has it.
    UIRenderer::Shutdown();
    ui.reset();
}

// A double-click whose first click raises an alert (a button that asks
// before it deletes or replaces), its second landing where the alert's
// first button comes to lie: the second click came before the alert was on
// the screen, and answers it no more than a key that came then does.
TEST_F(UIGlueTest, AClickThatCameBeforeAnAlertWasDrawnAnswersNothing) {
    auto ui = std::make_unique<EditorUI>();
    ui->CreatePanes();
    StageView view;
    std::vector<int32_t> answers;
    bool asked = false, clicksAsk = false;
    const auto alert = [&] {
        ui->ShowModal("\xE2\x80\x9CIntro.pls\xE2\x80\x9D already exists in this folder.", "Replace",
                      [&](int32_t i) { answers.push_back(i); });
        ui->AddModalButton("Keep Both");
        ui->AddModalButton("Cancel");
    };
    auto body = [&] {
        UIGlue::Get().AfterNewFrame();
        if (clicksAsk && !asked && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            asked = true;
            alert();
        }
        ui->BeginFrame(view);
        ui->DrawPanes(view);
        ui->EndFrame();
    };
    // Where Replace lies, from the alert shown once and let go by Escape.
    Frames(3, body);
    alert();
    Frames(3, body);
    const ImVec2 at = CentreOf("Alert/Replace");
    ASSERT_GE(at.x, 0.0f);
    Batches({{F::KeyDown(SDL_SCANCODE_ESCAPE), F::KeyUp(SDL_SCANCODE_ESCAPE)}}, body);
    ASSERT_EQ(answers, std::vector<int32_t>{2});
    ASSERT_FALSE(ui->GetModalDialog()->open);
    Frames(3, body);

    answers.clear();
    clicksAsk = true;
    Batches({{F::MouseMove(at.x, at.y), F::MouseDown(0, at.x, at.y), F::MouseUp(0, at.x, at.y),
              F::MouseDown(0, at.x, at.y, 2), F::MouseUp(0, at.x, at.y)}},
            body);
    Frames(3, body);
    EXPECT_TRUE(asked);
    EXPECT_EQ(answers, std::vector<int32_t>{}) << "answered by a click that came before the alert was drawn";
    EXPECT_TRUE(ui->GetModalDialog()->open);
    UIRenderer::Shutdown();
    ui.reset();
}

// Each modal that answers to keys (the alert, the question about unsaved
// changes, the file panel) takes only a key that came after it was on the
// screen: one that came with the Return that raised it, or a Return held
// down (repeating) across its appearance, answers nothing. The same key
// pressed once the modal is seen answers it, on slow frames too.
TEST_F(UIGlueTest, OnlyAKeyThatCameAfterAModalWasDrawnAnswersIt) {
    TempDir dir;
    const std::string home = std::filesystem::canonical(dir.Path()).string();
    auto ui = std::make_unique<EditorUI>();
    ui->CreatePanes();
    Panels_ImGui panels;
    std::vector<std::string> answers;
    const auto alert = [&] {
        ui->ShowModal("\xE2\x80\x9CIntro.pls\xE2\x80\x9D already exists in this folder.", "Replace",
                      [&](int32_t i) { answers.push_back("alert " + std::to_string(i)); });
        ui->AddModalButton("Keep Both");
        ui->AddModalButton("Cancel");
    };
    const auto sheet = [&] {
        SheetRequest request;
        request.message = "Save changes to the scene?";
        request.buttons = {"Save", "Don't Save", "Cancel"};
        request.cancelResponse = Panels::kFirstButton + 2;
        panels.RunSheet(request, [&](int32_t i) { answers.push_back("sheet " + std::to_string(i)); });
    };
    const auto panel = [&] {
        PanelRequest request;
        request.chooseFolders = true;
        request.folder = home;
        panels.RunPanel(request, [&](int32_t i, const std::string& path) {
            answers.push_back("panel " + std::to_string(i) + " " + path);
        });
    };
    const auto press = [](int key) { return std::vector<PlatformEvent>{F::KeyDown(key), F::KeyUp(key)}; };
    const auto with = [](std::vector<PlatformEvent> a, const std::vector<PlatformEvent>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const int kReturn = SDL_SCANCODE_RETURN, kEnter = SDL_SCANCODE_KP_ENTER, kEscape = SDL_SCANCODE_ESCAPE;
    using Batched = std::vector<std::vector<PlatformEvent>>;
    // The key typed with the Return, both between two frames.
    const auto together = [&](int key) { return Batched{with(press(kReturn), press(key))}; };
    // Return held down, repeating, over several frames.
    const PlatformEvent repeat = F::KeyDown(kReturn, 0, true);
    const Batched held = {{F::KeyDown(kReturn)}, {repeat}, {repeat, repeat}, {repeat}, {F::KeyUp(kReturn)}};
    const struct {
        const char* what;
        std::function<void()> ask;
        Batched before; // its first press raises the modal
        int key;
        std::string answer;
    } rows[] = {
        {"the alert, Return held", alert, held, kReturn, "alert 0"},
        {"the alert, the keypad's Enter", alert, together(kEnter), kEnter, "alert 0"},
        {"the alert, Escape", alert, together(kEscape), kEscape, "alert 2"},
        {"the question about unsaved changes, Escape", sheet, together(kEscape), kEscape, "sheet 1002"},
        {"the file panel, Return", panel, together(kReturn), kReturn, "panel 1 " + home},
        {"the file panel, Return held", panel, held, kReturn, "panel 1 " + home},
        {"the file panel, Escape", panel, together(kEscape), kEscape, "panel 0 "},
    };
    StageView view;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        answers.clear();
        frameSeconds = kDelta;
        bool asked = false;
        auto body = [&] {
            UIGlue::Get().AfterNewFrame();
            // What a field's Return does when the name it commits is taken.
            if (!asked && ImGui::IsKeyPressed(kReturn, false)) {
                asked = true;
                row.ask();
            }
            ui->BeginFrame(view);
            ui->DrawPanes(view);
            panels.Update();
            ui->EndFrame();
        };
        Frames(3, body);
        Batches(row.before, body);
        Frames(3, body);
        EXPECT_TRUE(asked);
        EXPECT_EQ(answers, std::vector<std::string>{}) << "answered by a key that came before it was drawn";
        // A machine busy elsewhere: a frame every half second.
        frameSeconds = 0.5f;
        Batches({press(row.key)}, body);
        EXPECT_EQ(answers, std::vector<std::string>{row.answer});
        EXPECT_FALSE(ui->IsAsking() || panels.IsOpen());
        Frames(2, body);
    }
    UIRenderer::Shutdown();
    ui.reset();
}

// The save panel's own question (the name typed is a file that exists:
// Save again replaces it) is answered only by a press that came after it
// was on the screen: a second Return typed with the first, which asked it,
// or the second click of Save double-clicked, replaces nothing; the next
// press once it is on the screen replaces.
TEST_F(UIGlueTest, TheSavePanelsReplaceQuestionTakesOnlyAPressThatCameAfterIt) {
    const int kReturn = SDL_SCANCODE_RETURN;
    for (const bool click : {false, true}) {
        SCOPED_TRACE(click ? "Save double-clicked" : "a second Return typed with the first");
        TempDir dir;
        const std::string home = std::filesystem::canonical(dir.Path()).string();
        ASSERT_TRUE(WriteBytes(home + "/Intro.pls", "scene", 5));
        auto ui = std::make_unique<EditorUI>();
        ui->CreatePanes();
        Panels_ImGui panels;
        std::vector<std::string> chosen;
        PanelRequest request;
        request.kind = PanelRequest::kSave;
        request.types = {"pls"};
        request.allowOtherTypes = false;
        request.folder = home;
        panels.RunPanel(request,
                        [&](int32_t i, const std::string& path) { chosen.push_back(std::to_string(i) + " " + path); });
        StageView view;
        auto body = [&] {
            UIGlue::Get().AfterNewFrame();
            ui->BeginFrame(view);
            ui->DrawPanes(view);
            panels.Update();
            ui->EndFrame();
        };
        Frames(3, body);
        Batches({{F::Text("Intro")}}, body);
        const ImVec2 at = CentreOf("panel:Save");
        ASSERT_GE(at.x, 0.0f);
        const std::vector<PlatformEvent> once =
            click ? std::vector<PlatformEvent>{F::MouseMove(at.x, at.y), F::MouseDown(0, at.x, at.y),
                                               F::MouseUp(0, at.x, at.y)}
                  : std::vector<PlatformEvent>{F::KeyDown(kReturn), F::KeyUp(kReturn)};
        std::vector<PlatformEvent> twice = once;
        if (click) {
            twice.push_back(F::MouseDown(0, at.x, at.y, 2));
            twice.push_back(F::MouseUp(0, at.x, at.y));
        } else {
            twice.insert(twice.end(), once.begin(), once.end());
        }
        Batches({twice}, body);
        Frames(3, body);
        EXPECT_EQ(chosen, std::vector<std::string>{}) << "replaced by a press that came before the question";
        ASSERT_TRUE(panels.IsOpen());
        Batches({once}, body);
        EXPECT_EQ(chosen, std::vector<std::string>{"1 " + home + "/Intro.pls"});
        ui.reset();
    }
    UIRenderer::Shutdown();
}

// The wheel turned while the pointer moves, on frames slower than the gap
// between its notches (three a frame): every notch scrolls, and the scroll
// keeps up with the frames, so that nothing the author did waits long once
// the hand stops (nor a close behind it).
TEST_F(UIGlueTest, TheWheelTurnedWhileThePointerMovesKeepsUpWithSlowFrames) {
    float wheel = 0.0f;
    auto body = [&] {
        ImGui::SetNextWindowPos(ImVec2(100, 100));
        ImGui::Begin("Wheel", nullptr, ImGuiWindowFlags_NoSavedSettings);
        wheel += ImGui::GetIO().MouseWheel;
        ImGui::End();
    };
    Frames(2, body);
    float x = 150.0f;
    for (int frame = 0; frame < 50; ++frame) {
        std::vector<PlatformEvent> batch;
        for (int i = 0; i < 3; ++i) {
            batch.push_back(F::Wheel(0, 1));
            x += 1.0f;
            batch.push_back(F::MouseMove(x, 150.0f));
        }
        Events(batch);
        Frame(body);
    }
    int frames = 0;
    for (; frames < 1000 && UIGlue::Get().HasWaitingEvents(); ++frames) {
        Events({});
        Frame(body);
    }
    EXPECT_LE(frames, 2) << "frames still scrolling after the last notch";
    EXPECT_EQ(wheel, 150.0f);

    // A move onto another window still waits: each step scrolls the window
    // it was turned over.
    float left = 0.0f, right = 0.0f;
    auto two = [&] {
        for (auto [name, x, wheeled] : {std::tuple{"Left", 100.0f, &left}, std::tuple{"Right", 400.0f, &right}}) {
            ImGui::SetNextWindowPos(ImVec2(x, 100));
            ImGui::SetNextWindowSize(ImVec2(200, 200));
            ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoSavedSettings);
            if (ImGui::IsWindowHovered()) *wheeled += ImGui::GetIO().MouseWheel;
            ImGui::End();
        }
    };
    Batches({{F::MouseMove(150, 150)}, {F::Wheel(0, 1), F::MouseMove(160, 150), F::Wheel(0, 1),
                                        F::MouseMove(450, 150), F::Wheel(0, 1)}},
            two);
    EXPECT_EQ(left, 2.0f);
    EXPECT_EQ(right, 1.0f);
}

} // namespace
} // namespace PL

// The keyboard leaves the real window and comes back without a click, as
// Alt+Tab takes it to another window and back, or as the window is hidden
// and shown: the Stage still has it ("=" zooms at once), and so does the
// Inspector's Name field being edited, so the name typed before and after
// is the one a save writes. The window in the back ran UI frames that drew
// no pane, after which the UI had forgotten both until the stage was clicked.
#include "EditorWindow.h"

#include "engine/scene/InputManager.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <SDL2/SDL_syswm.h>

namespace PL {
namespace {

using namespace window_test;

enum class Road { kAnotherWindow, kHiddenAndShown };

class KeyboardReturnWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "KeyboardReturnWindow"; }
    void SetUp() override {
        EditorWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(static_cast<SDL_Window*>(desktop.GetNativeWindow()), &info)) << SDL_GetError();
        m_editorWindow = info.info.x11.window;
        // The other window, as another program's; then the keyboard to the
        // editor's as a window manager gives it, so that leaving it is told.
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
        m_other = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 200, 100, 0, 0, 0);
        XMapWindow(m_display, m_other);
        XSync(m_display, False);
        GiveKeyboardTo(m_editorWindow);
        Frames(3);
        ASSERT_TRUE(client.IsWindowKey());
    }
    void TearDown() override {
        if (m_display) {
            if (m_other) XDestroyWindow(m_display, m_other);
            XCloseDisplay(m_display);
        }
        EditorWindow::TearDown();
    }
    void GiveKeyboardTo(::Window window) {
        XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
        XSync(m_display, False);
    }
    // Away by the road, a while in the back, and back without a click.
    void LeaveAndComeBack(Road road) {
        if (road == Road::kAnotherWindow) GiveKeyboardTo(m_other);
        else XUnmapWindow(m_display, m_editorWindow);
        XSync(m_display, False);
        ASSERT_TRUE(FramesUntil([&] { return !client.IsWindowKey(); })) << "the editor was not told it was left";
        Frames(10);
        if (road == Road::kHiddenAndShown) {
            XMapWindow(m_display, m_editorWindow);
            XSync(m_display, False);
            ASSERT_TRUE(FramesUntil([&] {
                XWindowAttributes attributes;
                return XGetWindowAttributes(m_display, m_editorWindow, &attributes) &&
                       attributes.map_state == IsViewable;
            }));
        }
        GiveKeyboardTo(m_editorWindow);
        ASSERT_TRUE(FramesUntil([&] { return client.IsWindowKey(); })) << "the editor was not told it came back";
        Frames(2);
    }
    Display* m_display = nullptr;
    ::Window m_other = 0, m_editorWindow = 0;
};

TEST_F(KeyboardReturnWindow, TheStageAndTheFieldKeepTheKeyboardWhileTheWindowIsAway) {
    const Handle<AppRoot> editor = GetEditorAppRoot(false);
    Handle<GameObject> button = OpenMainScenesButton();
    ASSERT_TRUE(button.IsValid());
    for (const Road road : {Road::kAnotherWindow, Road::kHiddenAndShown}) {
        const std::string by = road == Road::kAnotherWindow ? "another-window" : "hidden-and-shown";
        SCOPED_TRACE(by);
        // The Stage clicked, "=" held a moment: it zooms; then away and back.
        Click(ToWindow(button->GetWorldPosition()));
        Frames(1);
        ASSERT_TRUE(EditorUI::Get().GetStagePane()->focused);
        const float zoom = editor->cameraManager->GetZoom();
        LeaveAndComeBack(road);
        ASSERT_FALSE(HasFatalFailure());
        Shot(by + "-1-stage-back");
        EXPECT_TRUE(EditorUI::Get().GetStagePane()->focused);
        HoldKey(SDL_SCANCODE_EQUALS, true);
        Type("=");
        Frames(2);
        HoldKey(SDL_SCANCODE_EQUALS, false);
        EXPECT_GT(editor->cameraManager->GetZoom(), zoom) << "\"=\" after the return zoomed nothing";
        Key(SDL_SCANCODE_2); // back to 100 %, the button where it was
        Frames(2);

        // The Name field: "abc" typed over the name, away and back, "def",
        // Return and Ctrl+S; the scene read again holds "abcdef".
        ASSERT_TRUE(editor->selectionManager->IsSelected(button));
        Click(Probed("##_Name"));
        Chord(SDL_SCANCODE_A, false);
        TypeName("abc");
        ASSERT_STREQ(button->GetName()->CStr(), "abc");
        LeaveAndComeBack(road);
        ASSERT_FALSE(HasFatalFailure());
        TypeName("def");
        Shot(by + "-2-name-typed-after-the-return");
        Key(SDL_SCANCODE_RETURN);
        Chord(SDL_SCANCODE_S, false);
        Frames(2);
        EditorUI::Get().MenuOpenScene((project + "/Main.pls").c_str());
        Frames(3);
        const std::vector<Handle<GameObject>> saved = Named(editor, "abcdef");
        ASSERT_EQ(saved.size(), 1u) << "the saved name is not \"abcdef\"";
        button = saved[0];
        // The name back for the next road.
        editor->selectionManager->Select(button);
        Frames(2);
        Click(Probed("##_Name"));
        Chord(SDL_SCANCODE_A, false);
        TypeName("button");
        Key(SDL_SCANCODE_RETURN);
        Chord(SDL_SCANCODE_S, false);
        Frames(2);
    }
}

} // namespace
} // namespace PL

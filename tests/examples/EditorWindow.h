#pragma once
// The editor in a real window, for the tests run under xvfb-run (see
// tests/CMakeLists.txt): the editor client on a fresh sample project, events
// pushed through SDL's queue one frame each, the probe of the interface's
// items, and a PNG of each step kept in artefacts/<name>/ of the test's
// working folder. Waits are for a condition, with a deadline in time wide
// enough for a busy machine; a frame's time never decides what a press is.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <imgui_internal.h>
#include <stb_image_write.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "SampleProject.h"
#include "TestPaths.h"
#include "editor/core/DialogCommands.h"
#include "editor/core/ObjectCommands.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/ModalDialog.h"
#include "editor/ui/UiProbe.h"
#include "engine/actions/EventComponent.h"
#include "engine/core/AppRoot.h"
#include "engine/core/StorageInterface.h"
#include "engine/core/TimeSource.h"
#include "engine/entry/EngineEntry.h"
#include "engine/gpu/GpuTestHooks.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RenderBoundsComponent.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"
#include "engine/text/DialogFlowComponent.h"
#include "engine/text/SetTextAction.h"
#include "editor/core/PlayCommands.h"
#include "platform/os/PlatformLayer_SDL.h"
#include "platform/shell/AppDelegate.h"
#include "platform/shell/EditorClient_Linux.h"
#include "platform/shell/MainMenu_Linux.h"
#include "platform/shell/UIGlue.h"
#include "support/ArchiveDump.h"
#include "support/ImageTestSupport.h"
#include "support/Patience.h"
#include "support/TempDir.h"

namespace PL::window_test {


// The real desktop, with the assets the build put beside the editor.
class BuildDesktop : public PlatformLayer_SDL {
public:
    std::string ResourcesFolder() override { return PL_BUILD_ASSETS_DIR "/.."; }
};

// The GL driver's libraries stay loaded to the end: the leak checker then
// still knows its allocations (and lsan.supp skips them) after SDL has let go.
inline void HoldGlDriver() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            for (const char* driver : {"_dri.so", "libGLX_mesa", "libgallium", "libLLVM", "libEGL_mesa"})
                if (name.find(driver) != std::string::npos) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
            return 0;
        },
        nullptr);
}

// The monotonic clock, ahead by what a test has added: frames the test
// spaces out are that far apart for the editor whatever the machine's speed.
inline std::atomic<uint64_t> g_clockLead{0};
inline uint64_t LeadingClock() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec) + g_clockLead.load();
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Rgb {
    int r = 0, g = 0, b = 0;
};
inline ::testing::AssertionResult Near(Rgb got, Rgb want, int tolerance) {
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got.r << "," << got.g << "," << got.b << " wanted " << want.r
                                         << "," << want.g << "," << want.b;
}

// The scene objects a scene file holds.
inline size_t ObjectsIn(const std::string& path) {
    const std::string bytes = ReadAll(path);
    Archive archive;
    archive.Init();
    uint8_t* copy = AllocStorageBuffer(bytes.size());
    std::memcpy(copy, bytes.data(), bytes.size());
    size_t objects = 0;
    if (archive.Read(copy, bytes.size())) {
        const std::string dump = DumpArchive(archive);
        for (size_t at = dump.find("] GOBJ "); at != std::string::npos; at = dump.find("] GOBJ ", at + 1)) ++objects;
    }
    archive.Shutdown();
    return objects;
}

// The names of the modal windows on the screen in the last frame (a
// window's first frame only measures it).
inline std::vector<std::string> ModalsDrawn() {
    std::vector<std::string> names;
    for (const ImGuiWindow* window : GImGui->Windows)
        if ((window->Flags & ImGuiWindowFlags_Modal) && window->Active && !window->Hidden)
            names.push_back(window->Name);
    return names;
}

inline std::vector<Handle<GameObject>> Named(const Handle<AppRoot>& root, const char* name) {
    std::vector<Handle<GameObject>> found;
    Handle<Scene> scene = root.IsValid() ? root->sceneManager->GetCurrentScene() : Handle<Scene>();
    if (!scene.IsValid()) return found;
    for (const Handle<GameObject>& object : scene->GetObjects())
        if (object.IsValid() && std::string(object->GetName()->CStr()) == name) found.push_back(object);
    return found;
}

class EditorWindow : public ::testing::Test {
protected:
    // Where the PNG of each step goes, below artefacts/.
    virtual const char* StepsFolder() const { return "EditorWindow"; }
    // Settings a suite gives the desktop before the editor starts.
    virtual void ConfigureDesktop() {}
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        project = dir / "Sample";
        ASSERT_TRUE(MakeSampleProject(project, PL_SOURCE_DIR "/examples/button.png"));
        UnregisterAppRoot(0); // the generator's root
        projectFile = ReadAll(project + "/Sample.plp");
        desktop.SetSetting("project bookmark", project);
        ConfigureDesktop();
        artefacts = std::string("artefacts/") + StepsFolder();
        ::mkdir("artefacts", 0755);
        ::mkdir(artefacts.c_str(), 0755);
        AppDelegate::Shared().Reset();
        client.SetPlatform(&desktop);
        ASSERT_TRUE(client.Init(nullptr, nullptr));
        started = true;
        gpu::test::setCaptureBackBuffer(true);
        // Nothing an earlier test in this process drew counts as drawn now.
        UiProbe::Clear();
        UiProbe::Enable(true);
        Frames(4);
        HoldGlDriver();
    }
    void TearDown() override {
        UiProbe::Enable(false);
        if (started) {
            gpu::test::setCaptureBackBuffer(false);
            AppDelegate::Shared().RequestQuit();
            AppDelegate::Shared().WillTerminate();
        }
        AppDelegate::Shared().Reset();
        UnregisterAppRoot(GetPlayerPool());
        UnregisterAppRoot(0);
        SpaceFrames(0.0);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            if (m_frameGap > 0.0) g_clockLead += uint64_t(m_frameGap * 1e9);
            client.Frame();
        }
    }
    // From now on frames are at least `seconds` apart for the editor's
    // clock, as a slow machine draws them; 0 gives back the real clock.
    void SpaceFrames(double seconds) {
        m_frameGap = seconds;
        SetTimeSource(seconds > 0.0 ? &LeadingClock : nullptr);
    }
    // Frames until `done` holds, for as long as a busy machine may need
    // (test::kPatience); whether it came to hold.
    bool FramesUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + test::kPatience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    // The desktop asks the window to close (its close button, WM_DELETE_WINDOW).
    void PushWindowClose() {
        SDL_Event close{};
        close.type = SDL_WINDOWEVENT;
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        close.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(desktop.GetNativeWindow()));
        Push(close);
    }
    static SDL_Event MoveEvent(ImVec2 p) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = int(p.x);
        e.motion.y = int(p.y);
        return e;
    }
    // `clicks` is the desktop's count of the press: 2 for the second of a
    // double click.
    static SDL_Event ButtonEvent(bool down, ImVec2 p, uint8_t button = SDL_BUTTON_LEFT, uint8_t clicks = 1) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = clicks;
        e.button.x = int(p.x);
        e.button.y = int(p.y);
        return e;
    }
    static SDL_Event KeyEvent(bool down, SDL_Scancode code, uint16_t mods = 0) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        e.key.keysym.mod = mods;
        return e;
    }
    // One frame per event, as a user's hand would give them.
    void Move(ImVec2 p) {
        Push(MoveEvent(p));
        Frames(1);
    }
    void Button(bool down, ImVec2 p, uint8_t button = SDL_BUTTON_LEFT) {
        Push(ButtonEvent(down, p, button));
        Frames(1);
    }
    // A click as a hand gives it: the button stays down 50 to 200 ms, three
    // frames or more at the editor's rate, before it is let go.
    static constexpr int kHeldFrames = 3;
    void Click(ImVec2 p, int heldFrames = kHeldFrames, uint8_t button = SDL_BUTTON_LEFT) {
        Move(p);
        Button(true, p, button);
        Frames(heldFrames - 1);
        Button(false, p, button);
    }
    // Pressed, moved past the drag threshold in steps, let go over the target.
    void Drag(ImVec2 from, ImVec2 to) {
        Move(from);
        Button(true, from);
        for (int i = 1; i <= 4; ++i) Move(ImVec2(from.x + 4.0f * float(i), from.y + 2.0f * float(i)));
        Move(ImVec2((from.x + to.x) / 2, (from.y + to.y) / 2));
        Move(to);
        Move(to);
        Button(false, to);
        Frames(2);
    }
    // Down and up on consecutive frames, as no hand does: only for a test of
    // the quickest press a widget must still take.
    void InstantClick(ImVec2 p) { Click(p, 1); }
    // Two quick clicks, a frame for each press and release, as the desktop
    // reports them: the second press counted 2, a double click, or 1 where
    // the desktop found the presses too far apart in time or place.
    void DoubleClick(ImVec2 p, uint8_t secondCount = 2) {
        Move(p);
        for (const uint8_t count : {uint8_t(1), secondCount}) {
            Push(ButtonEvent(true, p, SDL_BUTTON_LEFT, count));
            Frames(1);
            Button(false, p);
        }
    }
    // Press, release, press and release as the desktop reports a quick
    // second click (counted `secondCount`), reaching the editor in batches
    // between frames: a frame after the event i where bit i of `cuts` is set,
    // and after the last. Then frames until the editor has shown them all.
    void ClicksInBatches(ImVec2 p, uint8_t secondCount, unsigned cuts) {
        Move(p);
        const SDL_Event events[] = {ButtonEvent(true, p, SDL_BUTTON_LEFT, 1), ButtonEvent(false, p),
                                    ButtonEvent(true, p, SDL_BUTTON_LEFT, secondCount), ButtonEvent(false, p)};
        for (unsigned i = 0; i < 4; ++i) {
            Push(events[i]);
            if (i == 3 || (cuts & (1u << i))) Frames(1);
        }
        EXPECT_TRUE(FramesUntil([] { return !UIGlue::Get().HasWaitingEvents(); }));
        Frames(2);
    }
    // How the batches read: "[down 1] [up, down 2] [up]".
    static std::string Batches(uint8_t secondCount, unsigned cuts) {
        const std::string names[] = {"down 1", "up", "down " + std::to_string(secondCount), "up"};
        std::string text = "[";
        for (unsigned i = 0; i < 4; ++i) {
            text += names[i];
            if (i < 3) text += (cuts & (1u << i)) ? "] [" : ", ";
        }
        return text + "]";
    }
    // A chord: Ctrl (and Shift) held, the key pressed and everything let go.
    void Chord(SDL_Scancode key, bool shift) {
        const uint16_t mod = KMOD_LCTRL | (shift ? KMOD_LSHIFT : 0);
        auto keyEvent = [&](bool down, SDL_Scancode code, uint16_t mods) { Push(KeyEvent(down, code, mods)); };
        keyEvent(true, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
        if (shift) keyEvent(true, SDL_SCANCODE_LSHIFT, mod);
        Frames(1);
        keyEvent(true, key, mod);
        Frames(1);
        keyEvent(false, key, mod);
        if (shift) keyEvent(false, SDL_SCANCODE_LSHIFT, KMOD_LCTRL);
        keyEvent(false, SDL_SCANCODE_LCTRL, 0);
        Frames(1);
    }
    // Text typed into the focused field.
    void Type(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
        Push(e);
        Frames(1);
    }
    // Keys as a hand types a name: each key down with its text, then up.
    void TypeName(const char* name) {
        for (const char* c = name; *c; ++c) {
            const SDL_Scancode code = *c == ' '                ? SDL_SCANCODE_SPACE
                                      : *c >= '1' && *c <= '9' ? SDL_Scancode(SDL_SCANCODE_1 + (*c - '1'))
                                                               : SDL_GetScancodeFromKey(SDL_Keycode(*c | 0x20));
            HoldKey(code, true);
            const char text[2] = {*c, 0};
            Type(text);
            HoldKey(code, false);
        }
    }
    // Once the file panel is drawn, its name field clicked and the name
    // typed in it as a hand types it.
    void NameInFilePanel(const char* name) {
        ASSERT_TRUE(FramesUntil([] {
            const std::vector<std::string> drawn = ModalsDrawn();
            return std::find(drawn.begin(), drawn.end(), "##FilePanel") != drawn.end();
        }));
        Click(Probed("panel:name"));
        TypeName(name);
        Frames(2);
    }
    void HoldKey(SDL_Scancode code, bool down) {
        Push(KeyEvent(down, code));
        Frames(1);
    }
    // The sample's Main.pls opened on the stage: its one object named
    // Button, or empty.
    Handle<GameObject> OpenMainScenesButton() {
        EditorUI::Get().MenuOpenScene((project + "/Main.pls").c_str());
        Frames(3);
        const std::vector<Handle<GameObject>> buttons = Named(GetEditorAppRoot(false), "Button");
        EXPECT_EQ(buttons.size(), 1u);
        return buttons.size() == 1 ? buttons[0] : Handle<GameObject>();
    }
    // A key pressed and let go, no modifiers.
    void Key(SDL_Scancode key) {
        for (bool down : {true, false}) {
            Push(KeyEvent(down, key));
            Frames(1);
        }
    }
    ImVec2 Probed(const std::string& label) {
        const UiProbeItem* item = UiProbe::Find(label);
        EXPECT_NE(item, nullptr) << label;
        return item ? item->rect.GetCenter() : ImVec2(-1, -1);
    }
    // Presses a probed button as a hand does, once it is drawn.
    void PressWhenShown(const std::string& button) {
        ASSERT_TRUE(FramesUntil([&] {
            UiProbe::Clear();
            Frames(1);
            return UiProbe::Find(button) != nullptr;
        })) << button << " is not shown";
        Click(Probed(button));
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
    // The Tools pane shares the Inspector's column; closed, it leaves the
    // whole column to the Inspector, so its lower sections are in view.
    void WholeColumnForTheInspector() {
        EditorUI::Get().GetPane(EditorUI::kToolsPane)->open = false;
        Frames(2);
    }
    // A Project pane row dragged onto a window point as an author drags it:
    // pressed, moved past the drag threshold in steps, then over the point
    // by way of the middle, held there and let go.
    void DragFromProject(const std::string& file, ImVec2 to) {
        const ImVec2 from = Probed("Project/" + file);
        Move(from);
        Button(true, from);
        for (int i = 1; i <= 4; ++i) Move(ImVec2(from.x + 5.0f * float(i), from.y + 2.0f * float(i)));
        Move(ImVec2((from.x + to.x) / 2, (from.y + to.y) / 2));
        Move(to);
        Frames(2);
        Button(false, to);
    }
    bool TextWindowOpen() const { return client.GetTextEditWindow() && client.GetTextEditWindow()->IsVisible(); }
    // The selected text box's Text in the Inspector, opened in the text
    // window with the caret at the end of the text.
    void OpenInspectorText() {
        const UiProbeItem* label = UiProbe::Find("label:Text");
        ASSERT_NE(label, nullptr) << "the text box's Text";
        // The field's middle: halfway from its label to the pane's right edge.
        const Pane* inspector = EditorUI::Get().GetPane(EditorUI::kInspectorPane);
        Click(ImVec2(std::floor((label->rect.Max.x + inspector->x + inspector->width) * 0.5f), label->rect.GetCenter().y));
        Frames(2);
        ASSERT_TRUE(TextWindowOpen());
        Chord(SDL_SCANCODE_END, false);
    }
    // Below the Project pane's files: a click there only ends an edit.
    ImVec2 Away() const {
        const Pane* files = EditorUI::Get().GetPane(EditorUI::kProjectPane);
        return ImVec2(files->x + files->width * 0.5f, files->y + files->height - 20.0f);
    }
    // The window's title on the desktop, as the last frame set it.
    std::string Title() {
        const char* title = SDL_GetWindowTitle(static_cast<SDL_Window*>(desktop.GetNativeWindow()));
        return title ? title : "";
    }
    // The title marks unsaved changes.
    bool Marked() { return Title().rfind("* ", 0) == 0; }
    // The open alert's message; empty when none is open.
    static std::string Alert() {
        const ModalDialog* dialog = EditorUI::Get().GetModalDialog();
        return dialog && dialog->open ? dialog->GetMessage() : std::string();
    }
    // Frames until an alert opens (the folder watch gathers its batch for
    // some seconds first); its message.
    std::string AwaitAlert() {
        FramesUntil([] { return !Alert().empty(); });
        return Alert();
    }
    // Frames until the folder watch has gathered and handed on the batch
    // that holds what the test itself just did to the files: it gathers for
    // seconds, longer on a busy machine, and what it tells must not meet the
    // test's next keys.
    void AwaitWatch() {
        ASSERT_TRUE(FramesUntil([this] { return client.GetFolderWatch().SecondsUntilDue() >= 0; }))
            << "the watch saw the change";
        ASSERT_TRUE(FramesUntil([this] { return client.GetFolderWatch().SecondsUntilDue() < 0; }))
            << "the batch was handed on";
        Frames(3);
    }
    void ChooseMenu(const char* menu, const char* item) {
        Click(Probed(menu));
        Frames(1);
        Click(Probed(std::string(menu) + "/" + item));
    }
    // The window as shown now (the UI of a frame reaches the screen with the
    // next one), kept as a PNG under the step's name.
    void Shot(const std::string& step) {
        Frames(2);
        ASSERT_TRUE(gpu::test::readBackBuffer(pixels, width, height));
        const std::string path = artefacts + "/" + step + ".png";
        EXPECT_NE(stbi_write_png(path.c_str(), int(width), int(height), 4, pixels.data(), int(width) * 4), 0) << path;
    }
    Rgb At(ImVec2 p) const {
        const size_t i = (size_t(p.y) * width + size_t(p.x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    // A text box drawn with the Tools pane's text tool from the corner down
    // and right, then the arrow tool again; the new box (selected), or empty.
    Handle<GameObject> DrawTextBox(ImVec2 corner) {
        Click(Probed("ToolBox/\xef\x89\x86"));
        Move(corner);
        Button(true, corner);
        for (int i = 1; i <= 4; ++i) Move(ImVec2(corner.x + 60.0f * float(i), corner.y + 20.0f * float(i)));
        Button(false, ImVec2(corner.x + 240.0f, corner.y + 80.0f));
        Frames(2);
        Click(Probed("ToolBox/\xef\x89\x85"));
        Handle<AppRoot> editor = GetEditorAppRoot(false);
        if (!editor.IsValid() || editor->selectionManager->GetCount() != 1) return {};
        return editor->selectionManager->GetSelected(0);
    }
    // A new empty object given a Dialog Flow over `script` that shows in
    // `box`, and on the box an Event Receiver whose Control Dialog starts it
    // when the game starts. The dialogue's object (and the Dialog Flow's
    // component index), or empty when a step did not take.
    Handle<GameObject> AddDialogueStartedBy(const Handle<GameObject>& box, const char* script, int32_t* index) {
        Handle<AppRoot> editor = GetEditorAppRoot(false);
        EditorUI::Get().MenuCreateEmptyGameObject();
        Frames(2);
        if (editor->selectionManager->GetCount() != 1) return {};
        Handle<GameObject> talker = editor->selectionManager->GetSelected(0);
        Object_add_dialog_flow();
        *index = talker->GetComponentCount() - 1;
        Handle<DialogFlowComponent> flow = Dialog_get_component(uint64_t(talker.GetId()), *index);
        if (!flow.IsValid()) return {};
        flow->SetScript(editor->assetDatabase->GetTextAsset(script, true));
        flow->textBox->SetValue(box->GetUniqueId());
        Handle<EventComponent> start = box->AddComponent<EventComponent>();
        Handle<DialogAction> begin(start->actions->AddAction(DialogAction::kTypeCode));
        begin->operation = DialogAction::kStart;
        begin->target->SetValue(talker->GetUniqueId());
        return talker;
    }
    // The stage image's rectangle in window pixels.
    ImRect Stage() const {
        const StagePane* stage = EditorUI::Get().GetStagePane();
        return ImRect(stage->x, stage->y, stage->x + stage->width, stage->y + stage->height);
    }

    // A world point of the editor's scene in window pixels, and back.
    ImVec2 ToWindow(Vec2 world) const {
        const Vec2 screen = GetEditorAppRoot(false)->cameraManager->WorldToScreen(world);
        float sx = 1, sy = 1, ox = 0, oy = 0;
        Engine_getViewport(&sx, &sy, &ox, &oy);
        const ImRect stage = Stage();
        return ImVec2(std::floor(stage.Min.x + ox + screen.x * sx), std::floor(stage.Max.y - (oy + screen.y * sy)));
    }
    Vec2 ToWorld(ImVec2 p) const {
        float sx = 1, sy = 1, ox = 0, oy = 0;
        Engine_getViewport(&sx, &sy, &ox, &oy);
        const ImRect stage = Stage();
        return GetEditorAppRoot(false)->cameraManager->ScreenToWorld(
            Vec2((p.x - stage.Min.x - ox) / sx, (stage.Max.y - p.y - oy) / sy));
    }

    TempDir dir;
    std::string project, projectFile, artefacts;
    BuildDesktop desktop;
    EditorClient_Linux& client = EditorClient_Linux::Get();
    bool started = false;
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0;

private:
    double m_frameGap = 0.0;
};

// The editor with the sample's Main.pls open on the stage, and its button.
class ButtonWindow : public EditorWindow {
protected:
    void SetUp() override {
        EditorWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        editor = GetEditorAppRoot(false);
        ASSERT_TRUE(editor.IsValid());
        button = OpenMainScenesButton();
        ASSERT_TRUE(button.IsValid());
    }
    // The middle of the sample's button in window pixels.
    ImVec2 ButtonPoint() const { return ToWindow(button->GetWorldPosition()); }
    // The sample's button clicked on the stage: selected, the Stage focused.
    void ClickButton() {
        Click(ButtonPoint());
        Frames(1);
    }

    Handle<AppRoot> editor;
    Handle<GameObject> button;
};

} // namespace PL::window_test

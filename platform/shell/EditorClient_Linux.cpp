#include "platform/shell/EditorClient_Linux.h"

#include <curl/curl.h>
#include <imgui.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "services/OnlineServiceSettings.h"
#include "editor/core/Commands.h"
#include "editor/core/GenerationCommands.h"
#include "editor/core/Editor.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/TextDBCommands.h"
#include "editor/ui/EditorUI.h"
#include "engine/core/AppRoot.h"
#include "engine/core/GenericStorage.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/RegularFile.h"
#include "engine/core/TimeManager.h"
#include "engine/entry/EngineEntry.h"
#include "engine/gpu/Gpu.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/RenderProgram.h"
#include "engine/media/RenderSystem.h"
#include "engine/media/UIRenderer.h"
#include "platform/os/PlatformLayer.h"
#include "platform/os/PlatformLayer_SDL.h"
#include "platform/os/Panels_ImGui.h"
#include "platform/shell/AppDelegate.h"
#include "platform/shell/EditorFonts.h"
#include "platform/shell/FileSystem_Linux.h"
#include "platform/shell/InputSystem_Linux.h"
#include "platform/shell/Log.h"
#include "platform/shell/MainMenu_Linux.h"
#include "platform/shell/SystemTheme.h"
#include "platform/shell/Thumbnails.h"
#include "platform/shell/UIGlue.h"
#include "platform/shell/Window.h"
#include "services/AccountManager.h"
#include "services/OnlineServiceSettings.h"
#include "services/OnlineServices.h"

namespace PL {

namespace {
constexpr double kInactiveSleep = 0.1;
constexpr double kPacedFrame = 1.0 / 60.0;
// How long after a flipbook's picture or a caret's blink is due its frame is
// drawn: the clock that decides it, in single precision, must have passed the
// due time, or the frame shows nothing new and another follows at once.
constexpr double kChangeLate = 0.001;

void OpenUrl(const char* address) {
    if (PlatformLayer* platform = EditorClient_Linux::Get().GetPlatform()) platform->OpenWebPage(address);
}
void QuitPlay() { Window::Shared().StopPlayMode(); }
// From any thread: a reply or a ready socket ends the loop's rest.
void WakeMainLoop() {
    if (PlatformLayer* platform = EditorClient_Linux::Get().GetPlatform()) platform->Wake();
}

// The editor's own pictures (the window shadow and the pane icons), read
// from the built-in assets beside the program.
TextureRecord LoadEditorPicture(const std::shared_ptr<FileDesc>& item, int32_t width, int32_t height) {
    if (!item || item->name.empty() || item->name.find('/') != std::string::npos) return TextureRecord();
    auto builtIn = std::make_shared<FileDesc>();
    builtIn->name = item->name;
    builtIn->path = FileSystem_Linux::Get().GetSearchFolder() + item->name;
    return LoadPicture(builtIn, width, height);
}

// A listing replaced during a frame (a project switch) may have drawn it.
void ReleaseThumbnailTexture(uint16_t texture) { UIRenderer::ReleaseTexture(gpu::TextureHandle{texture}); }

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}
} // namespace

EditorClient_Linux& EditorClient_Linux::Get() {
    static EditorClient_Linux client;
    return client;
}

void EditorClient_Linux::Trace(const std::string& line) {
    if (trace) trace->push_back(line);
}

bool EditorClient_Linux::Init(const StartConfig*, const float*) {
    // 1. The desktop, and the delegate that every quit goes through.
    m_firstFrame = 1;
    m_textFontStamp = -1;
    // Nothing of a document an earlier session left open (one that ended
    // without its shutdown) is asked about or saved.
    m_projectFile.clear();
    m_sceneFile.clear();
    m_outsideChanges.clear();
    m_sceneGone = {};
    m_projectGone = {};
    m_windowEventsWaiting.clear();
    m_textFontPlaying = false;
    m_textFontCharacters.clear();
    if (!m_platform) {
        static PlatformLayer_SDL sdl;
        m_platform = &sdl;
    }
    if (!m_panels) {
        static Panels_ImGui panels;
        m_panels = &panels;
    }
    // A sheet left open by an earlier session (one that quit with it up)
    // would block the new one's window.
    m_panels->Reset();
    m_quitAllowed = m_quitAsked = m_quitWaiting = false;
    AppDelegate& delegate = AppDelegate::Shared();
    // What is being typed is part of what a quit asks to save.
    delegate.confirmQuit = [this] {
        EditorUI::Get().CommitTextEdit();
        return ConfirmQuit();
    };
    delegate.endUnasked = [this] {
        EditorUI::Get().CommitTextEdit();
        EndUnasked();
    };
    delegate.shutdown = [this] { Shutdown(); };
    std::string error;
    if (!m_platform->Start(&error)) {
        std::fprintf(stderr, "%s: cannot open a display: %s\n", kProcessName, error.c_str());
        return false;
    }
    Trace("1 start");

    // 2. The file system over the built-in assets beside the executable.
    m_resources = WithoutTrailingSlash(m_platform->ResourcesFolder());
    FileSystem_Linux& fs = FileSystem_Linux::Get();
    fs.SetPlatform(m_platform);
    fs.Init((m_resources + "/").c_str(), "Assets/");
    FileSystem_Base::Install(&fs);
    Trace("2 file system " + fs.GetSearchFolder());

    // 3.
    m_curlStarted = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Trace("3 curl");

    // 4. Engine hooks, then the factories, all before the first root.
    Log::Install();
    // An error is logged and the editor goes on: no debugger break, whose
    // SIGINT would read as a quit.
    SetBreakFunction([] {});
    Trace("4 Engine_setLogCallbacks");
    Engine_setCreateTextureCallback(&RenderSystem_Linux::OnCreateTexture);
    Trace("4 Engine_setCreateTextureCallback");
    Engine_setUpdateTextureCallback(&RenderSystem_Linux::OnUpdateTexture);
    Trace("4 Engine_setUpdateTextureCallback");
    Engine_setSubmitCallback(&RenderSystem_Linux::OnSubmit);
    Trace("4 Engine_setSubmitCallback");
    Engine_setUploadVerticesCallback(&RenderSystem_Linux::OnUploadVertices);
    Trace("4 Engine_setUploadVerticesCallback");
    Engine_setResetCallback(&RenderSystem_Linux::OnReset);
    Trace("4 Engine_setResetCallback");
    Engine_setCameraZoomCallback(&RenderSystem_Linux::OnCameraZoom);
    Trace("4 Engine_setCameraZoomCallback");
    Engine_setCameraOffsetCallback(&RenderSystem_Linux::OnCameraOffset);
    Trace("4 Engine_setCameraOffsetCallback");
    Engine_setOpenURLCallback(&OpenUrl);
    SetWakeHook(&WakeMainLoop);
    Trace("4 Engine_setOpenURLCallback");
    Engine_setQuitCallback(&QuitPlay);
    Trace("4 Engine_setQuitCallback");
    InstallEditorServiceFactories(); // the online services' too
    Trace("4 InstallEditorServiceFactories");

    // 5. The thumbnail lock is a member.
    Trace("5 thumbnail lock");

    // 6. The main window, centred on the screen.
    int32_t screenW = 0, screenH = 0;
    if (!m_platform->GetScreenSize(&screenW, &screenH)) screenW = screenH = 0;
    const float originX = (float(screenW) - float(kWindowWidth)) / 2.0f;
    const float originY = (float(screenH) - float(kWindowHeight)) / 2.0f;
    m_windowX = int32_t(originX);
    m_windowY = int32_t(originY);
    if (!m_platform->CreateMainWindow(kProcessName, m_windowX, m_windowY, kWindowWidth, kWindowHeight, &error)) {
        std::fprintf(stderr, "%s: cannot open the main window: %s\n", kProcessName, error.c_str());
        m_platform->Stop();
        return false;
    }
    m_backingScale = m_platform->GetBackingScale();
    m_backBufferWidth = int32_t(float(kWindowWidth) * m_backingScale);
    m_backBufferHeight = int32_t(float(kWindowHeight) * m_backingScale);
    Trace("6 window " + std::to_string(m_windowX) + "," + std::to_string(m_windowY) + " back buffer " +
          std::to_string(m_backBufferWidth) + "x" + std::to_string(m_backBufferHeight));

    // The online services read their settings when the root is built: the
    // settings store goes over what the process installed (the executable's
    // built-in addresses, or a test's loopback server).
    OnlineServiceSettings online = GetOnlineServiceSettings();
    ReadOnlineServiceSettings(online, [this](const std::string& name) { return m_platform->GetSetting(name); });
    SetOnlineServiceSettings(online);

    // 7. The first call that needs a root: the editor root is made here.
    Engine_setWindowSize(m_backBufferWidth, m_backBufferHeight);
    Trace("7 Engine_setWindowSize " + std::to_string(m_backBufferWidth) + "x" + std::to_string(m_backBufferHeight));

    // 8.
    m_platform->SetTitle(kProcessName);
    m_platform->RaiseWindow();
    Window::Shared().WindowCreated(this);
    Trace(std::string("8 title ") + kProcessName);

    // 9. The renderer in the window (the fake has none: headless).
    GetRenderProgramManager().shaderFolder = "shaders/Compiled/glsl/";
    gpu::Init init;
    init.type = gpu::RendererType::OpenGL;
    init.nativeWindow = m_platform->GetNativeWindow();
    init.width = uint32_t(m_backBufferWidth);
    init.height = uint32_t(m_backBufferHeight);
    init.reset = gpu::RESET_VSYNC | gpu::RESET_HIDPI;
    if (!RenderSystem_Linux::Get().Init(init)) {
        std::fprintf(stderr, "%s: cannot make an OpenGL 3.3 core context (see the line above)\n", kProcessName);
        Window::Shared().WindowClosed();
        m_platform->DestroyMainWindow();
        m_platform->Stop();
        return false;
    }
    Trace("9 render system OpenGL shaders/Compiled/glsl/");

    // 10.
    Engine_setInternalAssetsRoot((m_resources + "/Assets/").c_str());
    Trace("10 Engine_setInternalAssetsRoot " + m_resources + "/Assets/");

    // 11. The editor keeps going without it; its writes then fail quietly.
    error.clear();
    m_applicationSupport = m_platform->ApplicationSupportFolder(&error);
    if (!error.empty())
        LogError("Unable to find or create application support directory:\n%s", error.c_str());
    if (m_applicationSupport.empty() || m_applicationSupport.back() != '/') m_applicationSupport += '/';
    Trace("11 application support " + m_applicationSupport);

    // 12.
    UIRenderer::Init(m_backingScale);
    m_layoutFile = m_applicationSupport + "layout.ini";
    if (ImGui::GetCurrentContext()) ImGui::GetIO().IniFilename = m_layoutFile.c_str();
    Trace("12 UI " + m_layoutFile);

    // 13. The UI platform glue.
    UIGlue::Get().Init(m_platform, m_wheelFactor);
    InputSystem_Linux::Get().Reset();
    InputSystem_Linux::Get().SetPlatform(m_platform);
    Trace("13 UI glue");

    // 14-15.
    EditorUI& ui = EditorUI::Get();
    ui.SetPrefsFolder(m_applicationSupport);
    Trace("14 preferences folder");
    ui.CreatePanes();
    ui.callbacks.quit = [] { AppDelegate::Shared().RequestQuit(); };
    ui.callbacks.loadPicture = &LoadEditorPicture;
    ui.callbacks.loadThumbnail = &LoadThumbnailAsync;
    m_thumbnailPool.Restart();
    FileDesc::SetTextureReleaser(&ReleaseThumbnailTexture);
    InstallDocumentCallbacks();
    MainMenu_Linux::Shared().Reset();
    ui.callbacks.undoRedoTitles = [](const char* undo, const char* redo) {
        MainMenu_Linux::Shared().UpdateUndoRedo(undo, redo);
    };
    ui.callbacks.textDBMenuChanged = [] { MainMenu_Linux::Shared().TextDBMenuChanged(); };
    Window::Shared().SetShortcutHook([](int32_t scancode, uint16_t mods) {
        return MainMenu_Linux::Shared().HandleShortcut(scancode, (mods & PlatformEvent::kModShift) != 0);
    });
    Trace("15 panes");

    // 16.
    LoadEditorFonts(m_backingScale);
    ui.LoadIcons();
    ui.InitPrefs();
    ApplySystemTheme();
    Trace("16 fonts, icons, preferences, theme");

    // 17.
    ui.userDataFolder = fs.UserDataFolder();
    if (!ui.userDataFolder.empty()) fs.ListDirectory(ui.userDataFolder, *ui.userDataTree);
    // Beside the user data, which no settings file decides: where each
    // export notes the package it writes until it ends.
    SetWriteNotesFolder(ui.userDataFolder.empty() ? nullptr : (ui.userDataFolder + "/" + kExportNotes).c_str());
    Trace("17 user data " + ui.userDataFolder);

    // 18.
    m_textEditWindow = std::make_unique<TextEditWindow>("TextEdit");
    // The editor gives device pixels from the window's top left; the window
    // is placed in UI points.
    ui.callbacks.showTextEditor = [this](const char* text, int32_t x, int32_t y) {
        if (m_textEditWindow)
            m_textEditWindow->Show(text, float(x) / m_backingScale, float(y) / m_backingScale);
    };
    ui.callbacks.showLineEditor = [this](const char* text, int32_t x, int32_t y) {
        if (m_textEditWindow)
            m_textEditWindow->Show(text, float(x) / m_backingScale, float(y) / m_backingScale, true);
    };
    ui.callbacks.getCommittedText = [this]() -> const char* {
        return m_textEditWindow ? m_textEditWindow->getCommittedText() : nullptr;
    };
    ui.callbacks.clearCommittedText = [this] {
        if (m_textEditWindow) m_textEditWindow->clearComittedText();
    };
    ui.callbacks.isTextCommitted = [this] { return m_textEditWindow && m_textEditWindow->isTextComitted(); };
    ui.callbacks.commitTextEditor = [this] {
        if (m_textEditWindow) m_textEditWindow->Commit();
    };
    Trace("18 text edit window");

    // 19. The last project, remembered by path.
    const std::string bookmark = m_platform->GetSetting("project bookmark");
    if (!bookmark.empty()) {
        OpenProjectFolder(bookmark);
    }
    Trace("19 project " + bookmark);

    // 20. Nothing to write. 21.
    m_windowIsKey = 1;
    m_snapshotToUpdate = -1;
    Trace("21 key");
    m_initialised = true;
    m_lastFrameTime = m_platform->Now();
    m_slowFrames = 0.0;
    if (const char* slow = std::getenv("PLOTLOOM_SLOW_FRAMES"); slow && *slow) {
        const double seconds = std::strtod(slow, nullptr);
        if (seconds > 0.0 && seconds <= 10.0) m_slowFrames = seconds;
    }
    return true;
}

std::string EditorClient_Linux::MakeTitle() const {
    if (m_projectFile.empty()) return "NO PROJECT OPEN.  PLEASE OPEN OR CREATE A PROJECT TO PROCEED";
    return std::string(Project_is_dirty() ? "* " : "") + kProcessName + " - " +
           (m_sceneFile.empty() ? std::string("Untitled Scene") : m_sceneFile);
}

void EditorClient_Linux::OnResize() {
    int32_t w = 0, h = 0;
    m_platform->GetDrawableSize(&w, &h);
    m_backBufferWidth = w;
    m_backBufferHeight = h;
    const Pane* stage = EditorUI::Get().GetStagePane();
    if (stage) Engine_setWindowSize(int32_t(stage->width), int32_t(stage->height));
    else Engine_setWindowSize(w, h);
    gpu::reset(uint32_t(w > 0 ? w : 0), uint32_t(h > 0 ? h : 0), gpu::RESET_VSYNC | gpu::RESET_HIDPI);
    m_resizePending = 1;
    Trace("resize " + std::to_string(w) + "x" + std::to_string(h));
}

void EditorClient_Linux::OnKeyChanged(bool key) {
    m_windowIsKey = key ? 1 : 0;
    if (key) Engine_resumeAudio();
    else Engine_suspendAudio();
    Trace(key ? "Engine_resumeAudio" : "Engine_suspendAudio");
}

void EditorClient_Linux::PushThumbnail(FinishedThumbnail record) {
    {
        std::lock_guard<std::mutex> lock(m_thumbnailLock);
        m_finishedThumbnails.push_back(std::move(record));
    }
    // A resting main loop shows it at once.
    if (m_platform) m_platform->Wake();
}

void EditorClient_Linux::OnWindowEvent(const PlatformEvent& event) {
    Window& window = Window::Shared();
    if (event.kind == PlatformEvent::kClose) window.OnClose();
    else window.OnKeyChanged(event.kind == PlatformEvent::kFocusGained);
}

bool EditorClient_Linux::HandleEvents() {
    UIGlue& glue = UIGlue::Get();
    // Leaving or closing the window after input not yet shown acts as a
    // frame begins once that input has been shown: what was typed before is
    // in the document by then.
    while (!m_windowEventsWaiting.empty() && glue.Shown() >= m_windowEventsWaiting.front().after) {
        const PlatformEvent event = m_windowEventsWaiting.front().event;
        m_windowEventsWaiting.erase(m_windowEventsWaiting.begin());
        OnWindowEvent(event);
    }
    // Input that waited for this frame first; hurried behind a close or a
    // Quit chord, which then act within a bounded count of frames.
    const bool closeWaiting =
        std::any_of(m_windowEventsWaiting.begin(), m_windowEventsWaiting.end(),
                    [](const WindowEventWaiting& w) { return w.event.kind == PlatformEvent::kClose; }) ||
        glue.Waits([](const PlatformEvent& e) {
            return e.kind == PlatformEvent::kKeyDown && (e.mods & PlatformEvent::kModCtrl) &&
                   MainMenu_Linux::Shared().IsQuitShortcut(e.code, (e.mods & PlatformEvent::kModShift) != 0);
        });
    glue.SetCloseWaiting(closeWaiting);
    bool active = glue.BeginEvents();
    Window& window = Window::Shared();
    active |= m_platform->HasMainQueueWork();
    const std::vector<PlatformEvent> events = m_platform->PumpEvents();
    active |= !events.empty();
    for (const PlatformEvent& event : events) {
        // The UI first, then the input system; every kind goes through, so
        // that focus loss releases what both hold.
        const uint64_t before = glue.Received();
        glue.HandleEvent(event);
        switch (event.kind) {
        // Leaving or closing waits for the input before it to be shown. In
        // the back no UI frame shows anything, and nothing typed comes: it
        // acts at once.
        case PlatformEvent::kClose:
        case PlatformEvent::kFocusLost:
            if (m_windowEventsWaiting.empty() && (!m_windowIsKey || glue.Shown() >= before)) OnWindowEvent(event);
            else m_windowEventsWaiting.push_back({event, before});
            break;
        // Coming back acts at once, so that the click that brought the window
        // forward (which SDL tells first) is drawn; a leave that waits is
        // taken back.
        case PlatformEvent::kFocusGained:
            std::erase_if(m_windowEventsWaiting, [](const WindowEventWaiting& waiting) {
                return waiting.event.kind == PlatformEvent::kFocusLost;
            });
            OnWindowEvent(event);
            break;
        // Only a signal comes as a quit: the desktop ends the editor.
        case PlatformEvent::kQuit: AppDelegate::Shared().EndUnasked(); break;
        case PlatformEvent::kResize: window.OnResize(); break;
        case PlatformEvent::kAppearanceChanged:
            window.OnAppearanceChanged(m_platform, event.dark);
            Trace(event.dark ? "appearance dark" : "appearance light");
            break;
        case PlatformEvent::kDropBegin: window.OnDropBegin(); break;
        case PlatformEvent::kDropFile: window.OnDropFile(event.text); break;
        case PlatformEvent::kDropComplete: window.OnDropComplete(); break;
        default: break;
        }
    }
    // The work the events queued, in this frame.
    active |= m_platform->HasMainQueueWork();
    m_platform->RunMainQueue();
    InputSystem_Linux::Get().PollGameController();
    glue.UpdateCursor();
    return active;
}

bool EditorClient_Linux::UploadOneThumbnail() {
    FinishedThumbnail record;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_thumbnailLock);
            if (m_finishedThumbnails.empty()) return false;
            record = std::move(m_finishedThumbnails.back());
            m_finishedThumbnails.pop_back();
        }
        // Only the record holds an item of a replaced listing: nothing shows
        // it, so it gets no texture.
        if (!record.target || record.target.use_count() > 1) break;
    }
    const uint16_t texture = CreateThumbnailTexture(record);
    if (record.target) {
        record.target->thumbnailTexture = texture;
        record.target->thumbnailLoading = 0;
    }
    return record.target != nullptr;
}

void EditorClient_Linux::TakeTextCharacters(bool playing) {
    // The play root and a newly loaded project's root count frames from 0, so
    // a stamp of another root's frame would hide their characters.
    if (playing != m_textFontPlaying) {
        m_textFontPlaying = playing;
        m_textFontStamp = -1;
    }
    // A change in the stamp's own frame counts too: the clock stands still
    // while no scene runs, and the panes edit texts after this step. The
    // characters are compared, so such a frame rebuilds nothing twice.
    if (!TextDB_changed_since(m_textFontStamp > 0 ? m_textFontStamp - 1 : -1)) return;
    char* characters = TextDB_get_used_characters();
    if (m_textFontCharacters != characters) {
        m_textFontCharacters = characters;
        // Only the characters the atlas lacks cost anything.
        UIRenderer::AddCharacters(characters);
    }
    delete[] characters;
    m_textFontStamp = Time_get_frame();
}

void EditorClient_Linux::PaceFrame() {
    // Without vertical sync (Xvfb, software GL) the loop would spin.
    const double now = m_platform->Now();
    if (m_platform->GetSwapInterval() != 1 && m_lastFrameTime >= 0.0) {
        const double wait = m_lastFrameTime + kPacedFrame - now;
        if (wait > 0.0) m_platform->Sleep(wait);
    }
    m_lastFrameTime = m_platform->Now();
}

bool EditorClient_Linux::Frame() {
    if (!m_initialised) return false;
    EditorUI& ui = EditorUI::Get();
    RenderSystem_Linux& render = RenderSystem_Linux::Get();
    // 1.
    if (m_firstFrame) {
        if (Account_is_logged_in()) {
            Account_request_credits();
            Trace("Account_request_credits");
        }
        m_firstFrame = 0;
    }
    // 2.
    if (m_filesDropped) {
        ui.filesDropped = true;
        ui.droppedFiles = m_droppedFiles;
        m_droppedFiles.clear();
        m_filesDropped = 0;
    }
    // 3-5.
    render.BeginFrame(ui.IsPlaying());
    InputSystem_Linux::Get().BeginFrame();
    bool active = HandleEvents();
    active |= PollFolderWatch();
    if (m_settleFrames > 0) --m_settleFrames;
    if (active) m_settleFrames = kSettleFrames;
    // 8.
    m_platform->SetTitle(MakeTitle().c_str());
    // 9.
    TakeTextCharacters(ui.IsPlaying());
    // Input hurried behind the window's close or a Quit goes in through
    // frames of the UI alone, neither drawn nor paced, so the close acts
    // within a bounded count of drawn frames while each key a field reads
    // still has a frame of its own.
    const bool drawn = !UIGlue::Get().Hurried();
    if (m_windowIsKey) {
        // 10.
        const double uiTime = m_platform->Now();
        UIRenderer::BeginFrame(m_backBufferWidth, m_backBufferHeight, 0);
        UIGlue::Get().AfterNewFrame();
        Trace("UI begin");
        // 11.
        InputSystem_Linux::Get().Update();
        if (drawn) {
            const double lastTick = m_tickTime;
            m_tickTime = m_platform->Now();
            // The editor rested for a flipbook's next picture: the flipbook's
            // clock runs through the rest, so the picture is there however
            // slow its rate.
            if (m_stageChangeDue >= 0.0 && !ui.IsPlaying()) {
                if (Handle<AppRoot> root = GetEditorAppRoot(false); root.IsValid() && root->timeManager.IsValid())
                    root->timeManager->CountRest(m_tickTime - lastTick);
            }
            Engine_tick();
            Trace("Engine_tick");
        }
        gpu::setViewFrameBuffer(0, gpu::FrameBufferHandle());
        const gpu::FrameBufferHandle stage = render.GetStageFrameBuffer();
        int32_t stageW = 0, stageH = 0;
        MainMenu_Linux::Shared().Draw();
        const bool stageChanged = ui.BeginFrame(gpu::isValid(stage) ? gpu::getTexture(stage) : gpu::TextureHandle(),
                                                &stageW, &stageH);
        ui.DrawPanes();
        m_panels->Update();
        if (m_textEditWindow) m_textEditWindow->Draw();
        ui.EndFrame();
        // This frame's interface reaches the screen with the next one: a
        // frame drawn because something was under way (a job, a held
        // button, a progress bar) is followed by a few more, so the change
        // that ended it is shown too.
        if (ui.WantsFrames()) m_settleFrames = kSettleFrames;
        // A flipbook previewing moves on at its own rate: a frame when its
        // next picture is due (a little after, so its clock has passed it).
        const double stageChange = ui.SecondsToStageChange();
        m_stageChangeDue = stageChange >= 0.0 ? m_tickTime + stageChange + kChangeLate : -1.0;
        // An edited field's caret, which the UI's own clock blinks: a frame
        // when it shows or hides.
        const double caretBlink = ui.SecondsToCaretBlink();
        m_caretBlinkDue = caretBlink >= 0.0 ? uiTime + caretBlink + kChangeLate : -1.0;
        Trace("panes");
        if (drawn) render.EndFrame();
        if (m_stopRequested) {
            ui.MenuStop();
            m_stopRequested = 0;
            ShowDeliveredWork();
            Trace("stop");
        }
        if (stageChanged || m_resizePending) {
            if (StagePane* pane = ui.GetStagePane()) {
                stageW = pane->GetViewWidth();
                stageH = pane->GetViewHeight();
                Engine_setWindowSize(stageW, stageH);
            }
            render.Resize(uint32_t(stageW > 0 ? stageW : 0), uint32_t(stageH > 0 ? stageH : 0));
            m_resizePending = 0;
            Trace("render resize " + std::to_string(stageW) + "x" + std::to_string(stageH));
        }
        // A preview made after this frame's panes shows in the frames after it.
        if (UploadOneThumbnail()) ShowDeliveredWork();
        // A quit asked for behind a question or an alert asks now, about
        // what stands after its answer.
        if (m_quitWaiting && !IsAsking()) {
            m_quitWaiting = false;
            AppDelegate::Shared().RequestQuit();
        }
        // 13.
        UIRenderer::EndFrame(drawn);
        Trace("UI end");
        if (drawn) {
            ++m_framesDrawn;
            ReportFrameCount();
            PaceFrame();
        }
    } else {
        // 12. Not the key window: wait for the user to come back. No UI
        // frame either: one that draws no pane makes the UI forget the
        // focused pane and the field being edited, whose keys and text then
        // went nowhere after the return.
        m_stageChangeDue = m_caretBlinkDue = -1.0;
        m_platform->Sleep(kInactiveSleep);
    }
    if (m_slowFrames > 0.0 && drawn) m_platform->Sleep(m_slowFrames);
    // 14.
    m_terminated = AppDelegate::Shared().HasTerminated() ? 1 : 0;
    return !m_terminated;
}

bool EditorClient_Linux::NeedsFrame() {
    if (!m_initialised) return false;
    if (m_settleFrames > 0 || m_firstFrame || m_filesDropped || m_resizePending || m_stopRequested) return true;
    if (m_quitWaiting && m_windowIsKey && !IsAsking()) return true;
    // Presses and keys that came too close together for one frame, and the
    // window's events after them; in the back they wait for its return.
    if ((m_windowIsKey && UIGlue::Get().HasWaitingEvents()) || !m_windowEventsWaiting.empty()) return true;
    // A game plays at the display's rate.
    if (Player_is_running()) return true;
    if (m_platform->HasMainQueueWork()) return true;
    {
        std::lock_guard<std::mutex> lock(m_thumbnailLock);
        if (!m_finishedThumbnails.empty()) return true;
    }
    if (RenderSystem_Linux::Get().GetPendingScreenshots() > 0) return true;
    if (const double due = NextChangeDue(); due >= 0.0 && m_platform->Now() >= due) return true;
    return EditorUI::Get().WantsFrames();
}

bool EditorClient_Linux::Step() {
    if (!m_initialised) return false;
    if (NeedsFrame()) return Frame();
    // Nothing may have changed: draw nothing until an event comes. What
    // changes off the frame wakes the wait (a reply, a thumbnail, posted work,
    // the folder watch at a change on disk); only a batch of changes the watch
    // is gathering falls due by time, and it is read meanwhile as it grows.
    if (m_platform->WaitForEvent(RestWait()) || PollFolderWatch()) m_settleFrames = kSettleFrames;
    // The frame after a rest measures its time from now, not from the last frame.
    m_lastFrameTime = -1.0;
    return !m_terminated;
}

double EditorClient_Linux::RestWait() const {
    double wait = m_longestRest;
    const double due = m_folderWatch.SecondsUntilDue();
    if (due >= 0.0) wait = std::min(kIdleWait, due);
    // A watch that cannot wake the loop is looked at now and then.
    else if (!m_folderWatch.GetFolder().empty() && !m_folderWatch.WakesTheLoop()) wait = kIdleWait;
    if (const double due = NextChangeDue(); due >= 0.0) {
        const double change = std::max(0.0, due - m_platform->Now());
        wait = wait < 0.0 ? change : std::min(wait, change);
    }
    return wait;
}

double EditorClient_Linux::NextChangeDue() const {
    if (m_stageChangeDue < 0.0) return m_caretBlinkDue;
    if (m_caretBlinkDue < 0.0) return m_stageChangeDue;
    return std::min(m_stageChangeDue, m_caretBlinkDue);
}

void EditorClient_Linux::ReportFrameCount() {
    if (m_frameCounterFd == -1) {
        const char* path = std::getenv("PLOTLOOM_FRAME_COUNTER");
        m_frameCounterFd = path && *path ? OpenRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0600) : -2;
    }
    if (m_frameCounterFd < 0) return;
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%llu\n", static_cast<unsigned long long>(m_framesDrawn));
    if (n > 0 && ::pwrite(m_frameCounterFd, text, size_t(n), 0) < 0) {
        ::close(m_frameCounterFd);
        m_frameCounterFd = -2;
    }
}

void EditorClient_Linux::Run() {
    while (Step()) {
    }
    AppDelegate::Shared().WillTerminate();
}

void EditorClient_Linux::Shutdown() {
    if (!m_initialised) return;
    m_initialised = false;
    SetWakeHook(nullptr);
    m_firstFrame = 0;
    // Play mode ends first, while the renderer still has its context.
    if (Player_is_running()) {
        Player_dispose();
        Trace("Player_dispose");
    }
    // The play root has no statistics, so this goes after play ends; it waits
    // at most the blocking wait of the settings.
    ReportEditorEventNow("App_shutdown");
    Trace("App_shutdown");
    // The workers stop before anything they hand back to goes.
    m_thumbnailPool.Shutdown();
    {
        std::lock_guard<std::mutex> lock(m_thumbnailLock);
        m_finishedThumbnails.clear();
    }
    UIGlue::Get().Shutdown();
    UIRenderer::Shutdown();
    Trace("UI destroy");
    EditorUI::Get().Shutdown();
    Trace("EditorUI::Shutdown");
    // The listings' thumbnail textures go while the GPU layer is there.
    EditorUI::Get().projectTree->children.clear();
    FileDesc::SetTextureReleaser(nullptr);
    RenderSystem_Linux::Get().Shutdown();
    Trace("render system shutdown");
    m_folderWatch.Stop();
    FileSystem_Linux::Get().Shutdown();
    Trace("file system shutdown");
    Engine_shutdown();
    Trace("Engine_shutdown");
    if (m_curlStarted) curl_global_cleanup();
    m_curlStarted = false;
    Trace("curl cleanup");
    Window::Shared().WindowClosed();
    m_platform->DestroyMainWindow();
    m_platform->Stop();
    {
        std::lock_guard<std::mutex> lock(m_thumbnailLock);
        m_finishedThumbnails.clear();
    }
    m_textEditWindow.reset();
    m_projectFile.clear();
    m_sceneFile.clear();
    if (m_frameCounterFd >= 0) ::close(m_frameCounterFd);
    m_frameCounterFd = -1;
    m_settleFrames = 0;
}

} // namespace PL

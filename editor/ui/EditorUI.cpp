#include "editor/ui/EditorUI.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/core/AssetCommands.h"
#include "editor/core/InspectorCommands.h"
#include "editor/core/Commands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/StageCommands.h"
#include "editor/core/TextDBCommands.h"
#include "editor/ui/AIGenerationPane.h"
#include "editor/ui/AboutPane.h"
#include "editor/ui/AchievementsPane.h"
#include "editor/ui/ActionEditorPane.h"
#include "editor/ui/AnimationEditorPane.h"
#include "editor/ui/ControllerSetupPane.h"
#include "editor/ui/DialogFlowPane.h"
#include "editor/ui/GetFileKind.h"
#include "editor/ui/InspectorPane.h"
#include "editor/ui/ListsPane.h"
#include "editor/ui/LoginPane.h"
#include "editor/ui/ModalDialog.h"
#include "editor/ui/ProgressBar.h"
#include "editor/ui/ProjectPane.h"
#include "editor/ui/ProjectSettingsPane.h"
#include "editor/ui/SnapshotsPane.h"
#include "editor/ui/TextDBEditorPane.h"
#include "editor/ui/TextFieldPaste.h"
#include "editor/ui/ToolsPane.h"
#include "editor/ui/UiKeys.h"
#include "editor/ui/VariablesPane.h"
#include "editor/ui/WideText.h"
#include "editor/ui/imgui_plotloom.h"
#include "engine/core/AppRoot.h"
#include "engine/core/JobManager.h"
#include "engine/core/Log.h"
#include "engine/entry/EngineEntry.h"
#include "engine/gpu/Gpu.h"
#include "engine/media/UIRenderer.h"

namespace PL {

namespace {
EditorUI* g_current = nullptr;

// The editor core's hooks: plain functions, reaching whichever host is current.
void OnDocumentOrObjectsChanged() {
    if (!Player_is_running()) {
        EditorUI& ui = EditorUI::Get();
        if (ui.callbacks.documentChanged) ui.callbacks.documentChanged();
        // A scene switch empties the undo list without a checkpoint.
        ui.RefreshUndoTitles();
    }
}
void IgnoreObjectCreated() {}
void IgnoreVariableChanged(uint64_t) {}
void IgnoreSceneLoaded() {}
void OnUndoChanged(const char* label) { EditorUI::Get().OnCheckpointAdded(label); }
void OnProgressBegin(const char* text) {
    if (ProgressBar* bar = EditorUI::Get().GetProgressBar()) bar->Begin(text);
}
void OnProgressUpdate(const char* text, float fraction) {
    if (ProgressBar* bar = EditorUI::Get().GetProgressBar()) bar->Update(text, fraction);
}
void OnProgressEnd() {
    if (ProgressBar* bar = EditorUI::Get().GetProgressBar()) bar->End();
}
void OnAlert(const char* message, const char* detail) {
    EditorUI& ui = EditorUI::Get();
    ui.ShowModal(message, "OK", nullptr);
    if (detail && *detail) ui.SetModalDetail(detail);
}

bool IsModifier(int32_t key, bool* ctrl, bool* shift, bool* alt, bool* super) {
    *ctrl = key == kKeyLeftCtrl || key == kKeyRightCtrl;
    *shift = key == kKeyLeftShift || key == kKeyRightShift;
    *alt = key == kKeyLeftAlt || key == kKeyRightAlt;
    *super = key == kKeyLeftSuper || key == kKeyRightSuper;
    return *ctrl || *shift || *alt || *super;
}
// ImGui 1.86 shows the caret of the field being edited while the field's
// clock (put back to -0.3 s at each edit) is at most 0, or within the first
// 0.8 s of every 1.2 s: the seconds until it next shows or hides.
constexpr double kCaretPeriod = 1.2, kCaretShown = 0.8;
double CaretBlinkIn() {
    const ImGuiContext& g = *GImGui;
    if (!EditorUI::UIOwnsKeyboard() || !g.IO.ConfigInputTextCursorBlink) return -1.0;
    const double clock = g.InputTextState.CursorAnim;
    if (clock <= 0.0) return kCaretShown - clock;
    const double phase = std::fmod(clock, kCaretPeriod);
    return phase <= kCaretShown ? kCaretShown - phase : kCaretPeriod - phase;
}

// ImGui checks at the end of a frame that the merged flags match the keys.
void SyncKeyMods(ImGuiIO& io) {
    io.KeyMods = (io.KeyCtrl ? ImGuiKeyModFlags_Ctrl : 0) | (io.KeyShift ? ImGuiKeyModFlags_Shift : 0) |
                 (io.KeyAlt ? ImGuiKeyModFlags_Alt : 0) | (io.KeySuper ? ImGuiKeyModFlags_Super : 0);
}

// A text long enough to know it by in an alert, cut before a whole character.
std::string CutForAlert(const std::string& text) {
    constexpr size_t kShown = 400;
    if (text.size() <= kShown) return text;
    size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut) + "\xE2\x80\xA6";
}

} // namespace

const char* const EditorUI::kIconNames[kIconCount] = {
    "shadow.png",           "ai_module_face.png",    "ai_module_outfit.png", "ai_module_exterior.png",
    "ai_module_interior.png", "ai_module_vehicle.png", "ai_module_open.png",   "monkey_a.png",
    "monkey_b.png",         "controller.png"};

// ---------------------------------------------------------------- Pane

void Pane::RecordWindow() {
    if (!ImGui::GetCurrentContext()) return;
    hovered = ImGui::IsWindowHovered();
    focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows);
    windowId = ImGui::GetCurrentWindow()->ID;
    const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    x = pos.x * scale.x;
    y = pos.y * scale.y;
    width = size.x * scale.x;
    height = size.y * scale.y;
}

void Pane::EndPane(StageView&) {
    if (!ImGui::GetCurrentContext()) return;
    RecordWindow();
    ImGui::End();
}

bool Pane::BeginDockedWindow(int flags) {
    DockSpace* dock = DockSpace::Current();
    if (dock) dock->SetNextWindowDock(DockSpace::NextDock::FirstUse);
    if (focusRequested) ImGui::SetNextWindowFocus();
    // Docked or floating, it closes: a docked one by the X on its tab.
    const bool visible = BeginPaneWindow(title.c_str(), &open, flags);
    if (visible) focusRequested = false;
    docked = dock ? dock->IsCurrentWindowDocked() : false;
    return visible;
}

bool Pane::BeginEditorWindow(DockSpace* dock, int flags) {
    if (focusRequested) {
        ImGui::SetNextWindowFocus();
        if (dock) dock->FocusWindow(title);
    }
    // Docked or floating, it closes: a docked one by the X on its tab.
    const bool visible = BeginPaneWindow(title.c_str(), &open, flags);
    if (visible) focusRequested = false;
    docked = dock ? dock->IsCurrentWindowDocked() : false;
    return visible;
}

// ---------------------------------------------------------------- Host

EditorUI::EditorUI() {
    m_previous = g_current;
    g_current = this;
    m_dock.SetKnownTitles([this](const std::string& t) { return IsTitleKnown(t); });
    m_dock.SetShownTitles([this](const std::string& t) { return IsTitleOpen(t); });
}

EditorUI::~EditorUI() {
    for (Pane* pane : m_dynamicPanes) delete pane;
    m_dynamicPanes.clear();
    if (g_current == this) g_current = m_previous;
    if (DockSpace::Current() == &m_dock) DockSpace::SetCurrent(nullptr);
}

EditorUI& EditorUI::Get() {
    if (g_current) return *g_current;
    static EditorUI ui;
    return ui;
}

void EditorUI::CreatePanes() {
    m_modalTurns.Clear();
    // The panes take their places from this start's layout file or the
    // default layout, never from an earlier start in this process: a pane
    // that start had floated opened floating over the Stage's tab.
    m_dock.Reset();
    m_panes[kStagePane] = std::make_unique<StagePane>();
    m_panes[kInspectorPane] = std::make_unique<InspectorPane>();
    m_panes[kProjectPane] = std::make_unique<ProjectPane>();
    m_panes[kSnapshotsPane] = std::make_unique<SnapshotsPane>();
    m_panes[kToolsPane] = std::make_unique<ToolsPane>();
    m_panes[kVariablesPane] = std::make_unique<VariablesPane>();
    m_panes[kProjectSettingsPane] = std::make_unique<ProjectSettingsPane>();
    m_panes[kGenerateImagesPane] = std::make_unique<AIGenerationPane>();
    m_panes[kAchievementsPane] = std::make_unique<AchievementsPane>();
    m_panes[kLoginPane] = std::make_unique<LoginPane>();
    m_panes[kProgressPane] = std::make_unique<ProgressBar>();
    m_panes[kTextDBEditorPane] = std::make_unique<TextDBEditorPane>();
    m_panes[kModalPane] = std::make_unique<ModalDialog>();
    m_panes[kAboutPane] = std::make_unique<AboutPane>();
    m_panes[kControllerSetupPane] = std::make_unique<ControllerSetupPane>();
    m_panes[kListsPane] = std::make_unique<ListsPane>();
    RegisterEditorPaneFactory(MakePaneCode("DGFL"), [this](uint64_t object, int32_t index, uint64_t) -> Pane* {
        return new DialogFlowPane(GetPane(kInspectorPane), object, index);
    });
    RegisterEditorPaneFactory(MakePaneCode("ACTN"), [](uint64_t sequence, int32_t, uint64_t owner) -> Pane* {
        return new ActionEditorPane(sequence, owner);
    });
    RegisterEditorPaneFactory(MakePaneCode("ANED"), [this](uint64_t object, int32_t, uint64_t) -> Pane* {
        return new AnimationEditorPane(GetPane(kInspectorPane), object);
    });
    callbacks = ShellCallbacks();
    undoTitle = redoTitle = nullptr;
    injectedKeys.clear();
    Edit_set_objects_changed_callback(&OnDocumentOrObjectsChanged);
    Edit_set_document_changed_callback(&OnDocumentOrObjectsChanged);
    Edit_set_object_created_callback(&IgnoreObjectCreated);
    Variable_set_changed_callback(&IgnoreVariableChanged);
    Scene_set_loaded_callback(&IgnoreSceneLoaded);
    Progress_set_callbacks(&OnProgressBegin, &OnProgressUpdate, &OnProgressEnd);
    Edit_set_alert_callback(&OnAlert);
    Edit_set_undo_changed_callback(&OnUndoChanged);
}

void EditorUI::LoadIcons() {
    for (int i = 0; i < kIconCount; ++i) {
        // A missing picture is not looked for again every frame.
        if (m_icons[i].texture != TextureRecord::kNone || m_iconTried[i]) continue;
        m_iconTried[i] = true;
        auto item = std::make_shared<FileDesc>();
        item->name = kIconNames[i];
        item->kind = DirectoryItem::kFile;
        item->extension = "png";
        m_icons[i] = callbacks.loadPicture ? callbacks.loadPicture(item, -1, -1) : TextureRecord{};
    }
}

void EditorUI::RetryMissingIcons() {
    for (int i = 0; i < kIconCount; ++i)
        if (m_icons[i].texture == TextureRecord::kNone) m_iconTried[i] = false;
}

bool EditorUI::IsMissingIcon(const std::string& name) const {
    for (int i = 0; i < kIconCount; ++i)
        if (m_icons[i].texture == TextureRecord::kNone && name == kIconNames[i]) return true;
    return false;
}

void EditorUI::ReleaseIcons() {
    for (int i = 0; i < kIconCount; ++i) {
        if (m_icons[i].texture != TextureRecord::kNone) UIRenderer::ReleaseTexture(gpu::TextureHandle{m_icons[i].texture});
        m_icons[i] = TextureRecord();
        m_iconTried[i] = false;
    }
}

void EditorUI::Shutdown() {
    if (m_panes[kStagePane]) SavePrefs();
    if (m_textEditField) Edit_end_text_edit();
    m_textEditField = 0;
    m_textApply = nullptr;
    // Dynamic panes go while the engine still runs: their destructors may
    // call commands (the dialog flow saves its script).
    for (Pane* pane : m_dynamicPanes) delete pane;
    m_dynamicPanes.clear();
    for (auto& pane : m_panes) pane.reset();
    // The icons' textures go with this GPU context; a later start loads
    // them again instead of drawing whatever took their places.
    ReleaseIcons();
    m_modalTurns.Clear();
    Progress_set_callbacks(nullptr, nullptr, nullptr);
    Edit_set_alert_callback(nullptr);
    Edit_set_undo_changed_callback(nullptr);
    Edit_set_objects_changed_callback(nullptr);
    Edit_set_document_changed_callback(nullptr);
    callbacks = ShellCallbacks();
    projectTree = std::make_shared<FolderDescription>();
    userDataTree = std::make_shared<FolderDescription>();
    // A pane drawn after this, by another UI, must not take this layout.
    if (DockSpace::Current() == &m_dock) DockSpace::SetCurrent(nullptr);
}

Pane* EditorUI::GetPane(int32_t id) const { return id >= 0 && id < kPaneCount ? m_panes[id].get() : nullptr; }
StagePane* EditorUI::GetStagePane() const { return static_cast<StagePane*>(m_panes[kStagePane].get()); }
ModalDialog* EditorUI::GetModalDialog() const { return static_cast<ModalDialog*>(m_panes[kModalPane].get()); }
ProgressBar* EditorUI::GetProgressBar() const { return static_cast<ProgressBar*>(m_panes[kProgressPane].get()); }
bool EditorUI::IsPlaying() const { return Player_is_running(); }

float EditorUI::FitSheetWidth(float width) const {
    const float display = ImGui::GetIO().DisplaySize.x;
    return std::max(1.0f, std::min(width, display - 2.0f * kSheetMargin));
}

EditorUI::SheetPlace EditorUI::PlaceSheet(ImVec2 size, float leastHeight) const {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float width = FitSheetWidth(size.x);
    const float height = std::max(std::min(size.y, display.y - kSheetMargin - m_hostTopLeft.y), leastHeight);
    const float x = std::clamp(m_hostCentre.x - width * 0.5f, 0.0f, std::max(0.0f, display.x - width));
    // The menu waits for the answer anyway: covering it is better than
    // buttons below the window.
    const float y = std::max(0.0f, std::min(m_hostTopLeft.y, display.y - kSheetMargin - height));
    return {ImVec2(x, y), ImVec2(width, height)};
}

EditorUI::SheetRow EditorUI::FitSheetRow() const {
    const float room = ImGui::GetIO().DisplaySize.y;
    const float padding = ImGui::GetStyle().WindowPadding.y, button = ImGui::GetFrameHeight();
    if (padding * 2.0f + button <= room) return {padding, button};
    const float height = std::max(1.0f, std::min(button, room));
    return {std::max(0.0f, (room - height) * 0.5f), height};
}

float EditorUI::FitButtonWidth(float most, int count) {
    const float room = ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x * float(count - 1);
    return std::max(1.0f, std::min(most, room / float(std::max(count, 1))));
}

bool EditorUI::BeginSheetPopup(const char* title, const SheetRow& row, ImGuiWindowFlags flags) {
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(style.WindowPadding.x, row.padding));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
    // ImGui clips a window's content inside its border: in a window of a
    // pixel or two, the row would be clipped away, and take no click.
    const float border = row.padding >= style.WindowBorderSize ? style.WindowBorderSize : 0.0f;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, border);
    const bool open = ImGui::BeginPopupModal(title, nullptr, flags);
    ImGui::PopStyleVar(3);
    return open;
}

bool EditorUI::IsAsking() const {
    if (const ModalDialog* modal = GetModalDialog(); modal && modal->open) return true;
    return ImGui::GetCurrentContext() && ImGui::GetTopMostPopupModal() != nullptr;
}

bool EditorUI::IsTitleOpen(const std::string& title) const {
    for (const auto& pane : m_panes)
        if (pane && pane->open && pane->title == title) return true;
    for (const Pane* pane : m_dynamicPanes)
        if (pane->open && pane->title == title) return true;
    return false;
}

bool EditorUI::IsTitleKnown(const std::string& title) const {
    if (title.empty()) return false;
    for (const auto& pane : m_panes)
        if (pane && pane->title == title) return true;
    // Dynamic panes come and go; their titles carry an id after "##".
    static const char* const kDynamic[] = {"Dialog Flow -  ", "Action Editor -  ", "Animation Editor"};
    for (const char* prefix : kDynamic)
        if (title.rfind(prefix, 0) == 0) return true;
    for (const Pane* pane : m_dynamicPanes)
        if (pane->title == title) return true;
    return false;
}

bool EditorUI::BeginFrame(gpu::TextureHandle stageTexture, int32_t* width, int32_t* height) {
    StagePane* stage = GetStagePane();
    m_stageView = StageView{};
    m_stageView.texture = gpu::isValid(stageTexture) ? stageTexture.idx : TextureRecord::kNone;
    if (stage) stage->SetStageTexture(stageTexture);
    BeginFrame(m_stageView);
    if (!stage) return false;
    const bool changed = stage->TakeSizeChange();
    if (width) *width = stage->GetViewWidth();
    if (height) *height = stage->GetViewHeight();
    return changed;
}

void EditorUI::BeginFrame(StageView&) {
    LoadIcons();
    TakeAnimationRequest(); // only this frame's widgets count
    InstallFittingPaste();
    if (ImGui::GetCurrentContext()) {
        // The shell's menu bar, drawn before this, keeps the host below it.
        const float menuHeight = MainMenuBarHeight();
        DockSpace::SetCurrent(&m_dock);
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        // ImGui moves the work area below a menu bar only from the next frame:
        // take this frame's bar into account at once, so the panes do not
        // change size in the second frame.
        ImVec2 workPos = viewport->WorkPos, workSize = viewport->WorkSize;
        if (viewport->Pos.y + menuHeight > workPos.y) {
            const float cut = viewport->Pos.y + menuHeight - workPos.y;
            workPos.y += cut;
            workSize.y = std::max(0.0f, workSize.y - cut);
        }
        m_hostCentre = ImVec2(workPos.x + workSize.x * 0.5f, workPos.y + workSize.y * 0.5f);
        m_hostTopLeft = workPos;
        ImGui::SetNextWindowPos(workPos);
        ImGui::SetNextWindowSize(workSize);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
        static bool hostOpen = true;
        const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                       ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                       ImGuiWindowFlags_NoNavFocus | ImGuiWindowFlags_NoSavedSettings |
                                       ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
        ImGui::Begin("Editor DockSpace", &hostOpen, flags);
        ImGui::PopStyleVar();
        ImGui::PopStyleVar(2);
        if (buildDefaultLayout) {
            BuildDefaultLayout();
            buildDefaultLayout = false;
        }
        m_dock.BeginFrame(workPos, workSize);
    }
    if (projectRefreshRequested) {
        if (callbacks.refreshProjectListing) callbacks.refreshProjectListing();
        // Not a reset: that would drop every database, edits and the current
        // choice with it, whenever any file of the project folder changed.
        TextDB_remove_missing();
        LoadTextDatabases();
        // A database that left the list is no longer the one Play shows.
        const char* const* names = TextDB_get_names();
        const int32_t count = TextDB_get_count();
        if (!Player_is_running() && std::none_of(names, names ? names + count : names,
                         [this](const char* name) { return name && activeTextDatabase == name; }))
            activeTextDatabase = "Default";
        if (callbacks.textDBMenuChanged) callbacks.textDBMenuChanged();
        projectRefreshRequested = false;
    }
}

float EditorUI::MainMenuBarHeight() {
    ImGuiWindow* bar = ImGui::FindWindowByName("##MainMenuBar");
    return bar && bar->Active && bar->LastFrameActive == ImGui::GetFrameCount() ? bar->Size.y : 0.0f;
}

void EditorUI::LoadTextDatabases() {
    if (!projectTree) return;
    for (const auto& child : projectTree->children) {
        if (!child || child->kind != DirectoryItem::kFile) continue;
        if (GetFileKind(*child) == kFileKindTextDatabase) TextDB_register_file(child->name.c_str());
    }
}

void EditorUI::BuildDefaultLayout() {
    dock::DockLayout& layout = m_dock.Layout();
    const uint32_t n = DockSpace::RootId();
    layout.RemoveNode(n);
    layout.AddNode(n);
    if (const StagePane* stage = GetStagePane()) layout.SetNodeSize(n, stage->width, stage->height);
    auto titleOf = [this](int32_t id) { return m_panes[id] ? m_panes[id]->title : std::string(); };
    layout.DockWindow(titleOf(kStagePane), n);
    uint32_t left = 0, rest = 0, right = 0, centre = 0;
    layout.SplitNode(n, dock::Dir::Left, 0.3f, &left, &rest);
    layout.SplitNode(rest, dock::Dir::Right, 3.0f / 7.0f, &right, &centre);
    uint32_t leftTop = 0, leftBottom = 0, rightTop = 0, rightBottom = 0;
    layout.SplitNode(left, dock::Dir::Up, 0.5f, &leftTop, &leftBottom);
    layout.DockWindow(titleOf(kProjectPane), leftTop);
    layout.DockWindow(titleOf(kVariablesPane), leftBottom);
    layout.DockWindow(titleOf(kListsPane), leftBottom);
    layout.SplitNode(right, dock::Dir::Up, 0.5f, &rightTop, &rightBottom);
    layout.DockWindow(titleOf(kInspectorPane), rightTop);
    layout.DockWindow(titleOf(kToolsPane), rightBottom);
    layout.Finish();
    if (Pane* variables = m_panes[kVariablesPane].get()) variables->open = true;
    m_dock.FocusWindow(titleOf(kVariablesPane));
    for (int32_t id : kClosedUntilOpened)
        if (m_panes[id]) m_panes[id]->open = false;
    // Panes with nothing to show yet stay closed until they are built.
    for (auto& pane : m_panes)
        if (pane && !pane->available) pane->open = false;
    ++m_defaultLayoutBuilds;
    if (ImGui::GetCurrentContext()) ImGui::MarkIniSettingsDirty();
}

void EditorUI::DrawPanes(StageView& view) {
    // A text committed since the last frame reaches its field's record
    // before anything is drawn from it.
    DeliverCommittedText(true);
    if (!Player_is_running() && callbacks.documentChanged) callbacks.documentChanged();
    const bool haveContext = ImGui::GetCurrentContext() != nullptr;
    if (haveContext) {
        for (auto& pane : m_panes) {
            if (!pane || !pane->open) continue;
            pane->BeginPane(view);
            pane->UpdatePane(view);
            pane->EndPane(view);
        }
        const float progress = Assets_get_progress();
        if (progress < 1.0f) {
            const ImGuiViewport* viewport = ImGui::GetMainViewport();
            ImGui::GetForegroundDrawList()->AddLine(ImVec2(0, 0), ImVec2(progress * viewport->Size.x, 0),
                                                    ImGui::GetColorU32(ImGuiCol_PlotHistogram), 10.0f);
        }
        // A closed stage hears no pointer: the engine learns it once.
        if (StagePane* stage = GetStagePane(); stage && !stage->open && (stage->hovered || stage->focused)) {
            stage->hovered = stage->focused = false;
            Engine_setViewFocused(0);
        }
        // Index by position: a pane's calls may add panes to the list.
        for (size_t i = 0; i < m_dynamicPanes.size();) {
            Pane* pane = m_dynamicPanes[i];
            if (pane->HasLeftScene()) {
                RemovePane(pane);
                continue;
            }
            pane->BeginPane(view);
            pane->UpdatePane(view);
            pane->EndPane(view);
            if (!pane->open) {
                RemovePane(pane);
                continue;
            }
            ++i;
        }
        m_dock.EndFrame();
        ImGui::End(); // the host window
    }
}

void EditorUI::EndFrame() {
    // The text window draws after the panes: its commit goes on at once.
    DeliverCommittedText(false);
    SayWhatWasLeftOut();
    if (refreshAllRequested) {
        for (auto& pane : m_panes)
            if (pane) pane->OnRefresh();
        for (size_t i = 0; i < m_dynamicPanes.size(); ++i) m_dynamicPanes[i]->OnRefresh();
        refreshAllRequested = false;
    }
    TrackTextEditStep();
    m_wantsFrames = TakeAnimationRequest() || Assets_get_progress() < 1.0f || FrameAnimation_any_playing();
    if (const ProgressBar* bar = GetProgressBar(); bar && bar->open) m_wantsFrames = true;
    m_caretBlinkIn = -1.0;
    if (ImGui::GetCurrentContext()) {
        const ImGuiIO& io = ImGui::GetIO();
        for (bool down : io.MouseDown) m_wantsFrames |= down;
        // A field repeats a key held (Backspace, an arrow) at the UI's own rate.
        if (m_textEditField != 0)
            for (int key = 0; key < IM_ARRAYSIZE(io.KeysDown); ++key)
                m_wantsFrames |= io.KeysDown[key] && !IsModifierKey(key);
        m_caretBlinkIn = CaretBlinkIn();
    }
    // Jobs that only frames move on; a web request awaiting its answer wakes the loop itself.
    if (Handle<AppRoot> root = GetEditorAppRoot(false); root.IsValid() && root->jobManager.IsValid())
        m_wantsFrames |= root->jobManager->GetFrameBoundJobCount() > 0;
    // Text the popup hands over is taken by its field in the next frame and
    // drawn in the one after, and a frame's interface reaches the screen with
    // the frame that follows it: the editor rests only once all three ran.
    const bool committed = IsTextCommitted();
    m_stageChangeIn = Flipbook_seconds_to_next_frame();
    if (committed && !m_textCommitSeen) m_textCommitFrames = 3;
    m_textCommitSeen = committed;
    if (m_textCommitFrames > 0) {
        --m_textCommitFrames;
        m_wantsFrames = true;
    }
    ReleaseHeldKeys();
    m_heldKeys = injectedKeys;
    injectedKeys.clear();
    m_modalTurns.EndFrame();
}

void EditorUI::TrackTextEditStep() {
    // The edits of one text field, from taking the keyboard until losing it
    // (Enter too), are one undo step, as a drag of an object is.
    ImGuiID field = 0;
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (g && g->ActiveId != 0 && g->InputTextState.ID == g->ActiveId) field = g->ActiveId;
    if (field == m_textEditField) return;
    if (m_textEditField) {
        Edit_end_text_edit();
        // ImGui keeps a field's own undo steps for its next edit, which may
        // open on another text (the next object's name in the same field):
        // Ctrl+Z there would act on that text at the old places.
        if (g && g->InputTextState.ID == m_textEditField) {
            ImStb::StbUndoState& undo = g->InputTextState.Stb.undostate;
            undo.undo_point = 0;
            undo.undo_char_point = 0;
            undo.redo_point = STB_TEXTEDIT_UNDOSTATECOUNT;
            undo.redo_char_point = STB_TEXTEDIT_UNDOCHARCOUNT;
        }
    }
    if (field) Edit_begin_text_edit();
    m_textEditField = field;
}

void EditorUI::InjectKey(int32_t key) {
    if (!ImGui::GetCurrentContext() || key < 0 || key >= int32_t(IM_ARRAYSIZE(ImGui::GetIO().KeysDown))) return;
    ImGuiIO& io = ImGui::GetIO();
    if (io.KeysDown[key]) return;
    io.KeysDown[key] = true;
    bool ctrl, shift, alt, super;
    if (IsModifier(key, &ctrl, &shift, &alt, &super)) {
        io.KeyCtrl |= ctrl;
        io.KeyShift |= shift;
        io.KeyAlt |= alt;
        io.KeySuper |= super;
        SyncKeyMods(io);
    }
    injectedKeys.push_back(key);
}

void EditorUI::ReleaseHeldKeys() {
    if (!ImGui::GetCurrentContext()) {
        m_heldKeys.clear();
        return;
    }
    ImGuiIO& io = ImGui::GetIO();
    for (int32_t key : m_heldKeys) {
        io.KeysDown[key] = false;
        bool ctrl, shift, alt, super;
        if (IsModifier(key, &ctrl, &shift, &alt, &super)) {
            if (ctrl) io.KeyCtrl = false;
            if (shift) io.KeyShift = false;
            if (alt) io.KeyAlt = false;
            if (super) io.KeySuper = false;
            SyncKeyMods(io);
        }
    }
    m_heldKeys.clear();
}

void EditorUI::AddPane(Pane* pane) {
    if (pane && std::find(m_dynamicPanes.begin(), m_dynamicPanes.end(), pane) == m_dynamicPanes.end())
        m_dynamicPanes.push_back(pane);
}

void EditorUI::FindPanes(uint32_t code, std::vector<Pane*>& out) const {
    out.clear();
    for (Pane* pane : m_dynamicPanes)
        if (pane->code == code) out.push_back(pane);
}

void EditorUI::RemovePane(Pane* pane) {
    auto it = std::find(m_dynamicPanes.begin(), m_dynamicPanes.end(), pane);
    if (it == m_dynamicPanes.end()) return;
    m_dynamicPanes.erase(it);
    delete pane;
}

void EditorUI::NotifySceneChanged() {
    for (auto& pane : m_panes)
        if (pane) pane->OnSceneChanged();
}

void EditorUI::NotifyDocumentChanged() {
    if (!Player_is_running() && callbacks.documentChanged) callbacks.documentChanged();
}

void EditorUI::OnCheckpointAdded(const char* label) {
    // A step of the game's own root: the menu keeps the editor's list.
    if (Player_is_running()) return;
    SetUndoTitles(label, nullptr);
}

void EditorUI::SetUndoTitles(const char* undo, const char* redo) {
    // Kept in our own strings: the labels' owner may go before the menu reads them.
    m_undoTitle = undo ? undo : "";
    m_redoTitle = redo ? redo : "";
    undoTitle = undo ? m_undoTitle.c_str() : nullptr;
    redoTitle = redo ? m_redoTitle.c_str() : nullptr;
    if (callbacks.undoRedoTitles) callbacks.undoRedoTitles(undoTitle, redoTitle);
}

void EditorUI::RefreshUndoTitles() {
    if (Player_is_running()) return;
    SetUndoTitles(Edit_get_undo_name(), Edit_get_redo_name());
}

TextureRecord EditorUI::LoadPicture(const std::shared_ptr<FileDesc>& item, int32_t width, int32_t height) {
    return callbacks.loadPicture ? callbacks.loadPicture(item, width, height) : TextureRecord{};
}

void EditorUI::RegisterEditorPaneFactory(uint32_t code, EditorPaneFactory factory) {
    if (factory) m_editorPaneFactories[code] = std::move(factory);
    else m_editorPaneFactories.erase(code);
}

bool EditorUI::HasEditorPaneFactory(uint32_t code) const { return m_editorPaneFactories.count(code) != 0; }

bool EditorUI::OpenEditorPane(uint32_t code, uint64_t key, int32_t subKey, uint64_t owner) {
    for (Pane* pane : m_dynamicPanes) {
        if (pane->code != code || pane->editKey != key || pane->editSubKey != subKey) continue;
        pane->open = true;
        pane->RequestFocus();
        return true;
    }
    auto it = m_editorPaneFactories.find(code);
    if (it == m_editorPaneFactories.end()) return false;
    Pane* pane = it->second(key, subKey, owner);
    if (!pane) return false;
    pane->editKey = key;
    pane->editSubKey = subKey;
    AddPane(pane);
    pane->RequestFocus();
    return true;
}

void EditorUI::ShowTextEditor(const char* text, int32_t x, int32_t y, const char* editKey, bool oneLine,
                              TextCommit apply, TextHeld held) {
    const auto& show = oneLine && callbacks.showLineEditor ? callbacks.showLineEditor : callbacks.showTextEditor;
    if (!show) return;
    // The edit still open (a quick click on another field while the window
    // had the keys) or committed and not yet handed on goes first, to its
    // own field: the window's next edit would take its place.
    CommitTextEdit();
    show(text, x, y);
    textEditKey = editKey ? editKey : "";
    textEditOneLine = oneLine;
    m_textApply = std::move(apply);
    m_textHeld = std::move(held);
    // What the window shows: a value of one line shows its first line.
    m_textShown = oneLine ? FirstLine(text) : std::string(text ? text : "");
    m_uncollectedSeen = false;
}

void EditorUI::CommitTextEdit() {
    if (callbacks.commitTextEditor) callbacks.commitTextEditor();
    DeliverCommittedText(false);
}

void EditorUI::DeliverCommittedText(bool dropUncollected) {
    if (!IsTextCommitted()) {
        m_uncollectedSeen = false;
        return;
    }
    if (!m_textApply) {
        // Collected by its field as it is drawn; one that is not drawn any
        // more (its object deselected, its pane closed) never gets it later,
        // where it would be an edit nobody made then.
        if (!dropUncollected) return;
        if (m_uncollectedSeen) {
            const char* committed = callbacks.getCommittedText ? callbacks.getCommittedText() : nullptr;
            std::string text = committed ? committed : "";
            if (textEditOneLine) text = FirstLine(text.c_str());
            ClearCommittedText();
            m_uncollectedSeen = false;
            if (committed && !textEditKey.empty() && text != m_textShown)
                SayTextNotStored("Its field was no longer shown, or shows another text now.", text.c_str());
        } else {
            m_uncollectedSeen = true;
        }
        return;
    }
    const char* committed = callbacks.getCommittedText ? callbacks.getCommittedText() : nullptr;
    std::string text = committed ? committed : "";
    ClearCommittedText();
    const TextCommit apply = std::move(m_textApply);
    const TextHeld held = std::move(m_textHeld);
    m_textApply = nullptr;
    m_textHeld = nullptr;
    if (!committed) return;
    if (textEditOneLine) text = FirstLine(text.c_str());
    if (text == m_textShown) return;
    // Typed over a text that is no longer there: handing it on would write
    // the earlier text back under what was typed.
    if (const std::optional<std::string> now = held ? held() : std::nullopt) {
        const std::string shown = textEditOneLine ? FirstLine(now->c_str()) : *now;
        if (shown != m_textShown) {
            if (shown != text)
                SayTextNotStored(
                    "Its text changed while you typed (another program changed its file, say), and now reads " +
                        Quoted(CutForAlert(shown)) + ": that text is kept.",
                    text.c_str());
            return;
        }
    }
    apply(text.c_str());
    // The text reaches the panes in the next frame, and the screen in the one
    // after: the editor does not rest before.
    m_textCommitFrames = 3;
}

const char* EditorUI::TakeCommittedText(const char* editKey) {
    if (!callbacks.isTextCommitted || !callbacks.isTextCommitted()) return nullptr;
    if (!editKey || textEditKey != editKey) return nullptr;
    const char* text = callbacks.getCommittedText ? callbacks.getCommittedText() : nullptr;
    if (!text || !textEditOneLine) return text;
    m_committedLine = FirstLine(text);
    return m_committedLine.c_str();
}

bool EditorUI::IsTextCommitted() { return callbacks.isTextCommitted ? callbacks.isTextCommitted() : false; }

void EditorUI::ClearCommittedText() {
    if (callbacks.clearCommittedText) callbacks.clearCommittedText();
}

void EditorUI::SaveProject() {
    if (callbacks.saveProject) callbacks.saveProject();
}

void EditorUI::SayTextNotStored(const std::string& reason, const char* typed) {
    const std::string text = typed ? typed : "";
    PL_LOG("A typed text could not be stored: %s The text was: %s", reason.c_str(), text.c_str());
    ShowModal("The text you typed could not be stored.", "OK", nullptr);
    // An emptied text has no box and no Copy button to point to.
    SetModalDetail(text.empty() ? reason.c_str()
                                : (reason + " What you typed is below, all of it: Copy puts it on the clipboard.").c_str());
    SetModalText(text.c_str());
}

void EditorUI::ShowModal(const char* message, const char* firstButton, std::function<void(int32_t)> callback) {
    ModalDialog* dialog = GetModalDialog();
    if (!dialog) return;
    dialog->Setup(message, std::move(callback));
    dialog->AddButton(firstButton);
    dialog->open = true;
}

void EditorUI::SetModalDetail(const char* text) {
    if (ModalDialog* dialog = GetModalDialog()) dialog->SetDetail(text);
}

void EditorUI::SetModalText(const char* text) {
    if (ModalDialog* dialog = GetModalDialog()) dialog->SetText(text);
}

void EditorUI::AddModalButton(const char* label) {
    if (ModalDialog* dialog = GetModalDialog()) dialog->AddButton(label);
}

} // namespace PL

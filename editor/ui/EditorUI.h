#pragma once
// The pane host: the fixed and dynamic editor panes, the folder trees they
// show, the shell callbacks they call, the dock space they live in, and the
// per-frame begin, draw and end.
#include <imgui.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/ui/ModalTurns.h"
#include "editor/ui/dock/DockSpace.h"
#include "engine/core/FileSystem_Base.h"
#include "engine/core/RegularFile.h"
#include "engine/gpu/Gpu.h"

namespace PL {

constexpr uint32_t MakePaneCode(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}

// A texture with its size: the editor icons, and the stage view record the
// shell hands to every pane each frame (the Stage pane writes back its size
// and sets the flag when it changed).
struct TextureRecord {
    static constexpr uint16_t kNone = 0xFFFF;
    uint16_t texture = kNone;
    uint8_t flag = 0;
    int32_t width = 0;
    int32_t height = 0;
};
using StageView = TextureRecord;

class Pane {
public:
    Pane(uint32_t code, const char* title, bool open) : open(open), title(title), code(code) {}
    virtual ~Pane() = default;
    virtual void OnSceneChanged() {}
    virtual void OnRefresh() {}
    virtual void RequestFocus() { focusRequested = true; }
    virtual void BeginPane(StageView&) {}
    virtual void UpdatePane(StageView&) {}
    // Records hover, focus and the window rectangle, and ends the window.
    virtual void EndPane(StageView&);
    // Modal and passing windows: never kept open across runs.
    virtual bool IsTransient() const { return false; }
    // Edit > Delete while the pane has the focus: what its own Delete key
    // removes (its selected rows or keys). The first says whether there is
    // any; the second removes it and says whether it did.
    virtual bool CanDeleteSelected() const { return false; }
    virtual bool DeleteSelected() { return false; }
    // A pane bound to one object: true once that object is no longer in the
    // open scene (another scene or project opened, the object deleted), and
    // the host closes the pane before it draws again.
    virtual bool HasLeftScene() const { return false; }

    const char* GetName() const { return title.c_str(); }

    bool open = true;
    bool hovered = false;
    bool focused = false;
    // The pane's window as ImGui knows it, from the last frame (0: none yet).
    ImGuiID windowId = 0;
    // The window rectangle in frame-buffer pixels, from the last frame.
    float x = 0, y = 0, width = 0, height = 0;
    bool focusRequested = false;
    bool docked = false;
    std::string title;
    uint32_t code = 0;
    // False for panes whose window has nothing in it yet: the default layout
    // closes them and the menu shows them disabled.
    bool available = true;
    // What a pane opened by an "Edit..." button edits (EditorUI::OpenEditorPane).
    uint64_t editKey = 0;
    int32_t editSubKey = 0;

protected:
    // The usual begin: docked beside the Stage on first use, the open flag as
    // the close button (on the tab while docked), a pending focus request
    // honoured.
    bool BeginDockedWindow(int flags = 0);
    // The begin of a pane opened by an "Edit..." button: a focus request also
    // brings its dock tab forward, and it has a close button docked (on its
    // tab) as well as floating.
    bool BeginEditorWindow(DockSpace* dock, int flags);
    // EndPane's records without ending a window (for popups ended earlier).
    void RecordWindow();
};

// What every "DND_Payload" drag carries: the dragged project-tree item,
// which may be null. Its size is checked where it is accepted.
struct AssetDNDPayload {
    DirectoryItem* item = nullptr;
};
constexpr const char* kAssetPayloadType = "DND_Payload";
// The library copies payloads byte for byte: one pointer.
static_assert(sizeof(AssetDNDPayload) == 8);

// Shows the stage's frame-buffer texture filling its window, reports the
// stage's pixel size and whether the pointer is over it, and turns project
// items dropped on it into new objects at the drop point.
class StagePane : public Pane {
public:
    StagePane() : Pane(MakePaneCode("STAG"), "Stage", true) {}
    void BeginPane(StageView& view) override;
    void UpdatePane(StageView& view) override;
    // Records the stage image's rectangle as the pane's (frame-buffer pixels).
    void EndPane(StageView& view) override;
    void SetStageTexture(gpu::TextureHandle texture) { m_texture = texture; }
    // The stage's size in frame-buffer pixels, as of the last frame.
    int32_t GetViewWidth() const { return m_viewWidth; }
    int32_t GetViewHeight() const { return m_viewHeight; }
    // True once after the view changed size.
    bool TakeSizeChange();
    // Runs the command for an item dropped at the stage point (x, y).
    static void DropItem(const DirectoryItem* item, int32_t x, int32_t y);
    // Between NewFrame and the panes: whether the pointer is over the stage
    // now, with no popup open and no item of another window held. The
    // `hovered` of the last frame is of where the pointer was then, which a
    // pointer that jumps and presses at once has left.
    bool IsUnderPointerNow() const;

private:
    bool m_visible = false;
    gpu::TextureHandle m_texture;
    // Not a number until the first frame, so that one always reports a change.
    float m_stageWidth = std::numeric_limits<float>::quiet_NaN();
    float m_stageHeight = std::numeric_limits<float>::quiet_NaN();
    int32_t m_viewWidth = 0, m_viewHeight = 0;
    bool m_sizeChanged = false;
    ImVec2 m_imagePos, m_imageSize;
};

// What the shell lets the panes ask of it; an empty slot does nothing and
// gives a neutral result.
struct ShellCallbacks {
    std::function<void()> documentChanged;
    std::function<void()> openProject;
    std::function<bool(const char* path)> openScene;
    std::function<void()> newProject;
    std::function<bool()> newScene;
    std::function<void()> saveScene;
    std::function<void()> saveSceneAs;
    std::function<void(int32_t target)> exportPackage;
    std::function<void()> captureSnapshot;
    std::function<void(int32_t index)> updateSnapshot;
    std::function<void()> refreshProjectListing;
    std::function<TextureRecord(const std::shared_ptr<FileDesc>&, int32_t, int32_t)> loadPicture;
    std::function<void(const std::shared_ptr<FileDesc>&, int32_t, int32_t)> loadThumbnail;
    std::function<void(const char* undoTitle, const char* redoTitle)> undoRedoTitles;
    std::function<void(const char* text, int32_t x, int32_t y)> showTextEditor;
    // The same window over a value of one line: Return commits it, and no
    // line end gets in. Without it such a value is edited in the window of
    // many lines and cut at its first line end when it comes back.
    std::function<void(const char* text, int32_t x, int32_t y)> showLineEditor;
    std::function<const char*()> getCommittedText;
    std::function<void()> clearCommittedText;
    std::function<bool()> isTextCommitted;
    // Ends the open text window's edit as a click elsewhere would: its text
    // is committed and the window hides. Nothing while none is open.
    std::function<void()> commitTextEditor;
    std::function<void()> textDBMenuChanged;
    std::function<void()> saveProject;
    std::function<void()> quit;
};

class ModalDialog;
class ProgressBar;

class EditorUI {
public:
    enum PaneId : int32_t {
        kStagePane = 0,
        kInspectorPane = 1,
        kProjectPane = 2,
        kSnapshotsPane = 3,
        kToolsPane = 4,
        kVariablesPane = 5,
        kProjectSettingsPane = 6,
        kGenerateImagesPane = 7,
        kAchievementsPane = 8,
        kLoginPane = 9,
        kProgressPane = 10,
        kTextDBEditorPane = 11,
        kModalPane = 12,
        kAboutPane = 13,
        kControllerSetupPane = 14,
        kListsPane = 15,
        kPaneCount = 16
    };
    static constexpr int kIconCount = 10;
    static const char* const kIconNames[kIconCount];

    // The one the shell uses; a test makes its own, which is current (what
    // Get returns) for as long as it lives.
    EditorUI();
    ~EditorUI();
    EditorUI(const EditorUI&) = delete;
    EditorUI& operator=(const EditorUI&) = delete;
    static EditorUI& Get();

    void SetPrefsFolder(const std::string& folder) { m_prefsFolder = folder; }
    const std::string& GetPrefsFolder() const { return m_prefsFolder; }
    // The 16 fixed panes, empty callbacks, and the editor core's hooks.
    void CreatePanes();
    // Asks the shell for every icon not yet tried; one that failed is asked
    // for again only after RetryMissingIcons (a project opened, or the
    // folder watch reported the file).
    void LoadIcons();
    void RetryMissingIcons();
    // Destroys the icons' textures; the next LoadIcons reads them again.
    void ReleaseIcons();
    // Whether the file name is one of the icons' that failed to load.
    bool IsMissingIcon(const std::string& name) const;
    // Reads layout.ini through ImGui (the dock layout is a section of it)
    // and the preferences file; without both the default layout is built in
    // the first frame. A preferences file that did not read is written anew,
    // unless it could not be moved aside first, or was not read at all (it
    // changed each time it was read, read as damaged but was written too
    // lately to tell damage from another program's pause mid-file, or is no
    // regular file).
    void InitPrefs();
    // The preferences file in the preferences folder: pane flags, colour
    // scheme, last project, client id and account. True when it was read.
    bool LoadPrefs();
    void SavePrefs();
    // Saves the preferences and deletes the fixed panes.
    void Shutdown();
    // Writes a file whole or not at all (tests put a failing one here).
    std::function<bool(const char* path, const void* data, uint64_t size)> prefsWriter;
    // Renames without replacing an existing file, as renameat2 with
    // RENAME_NOREPLACE: 0, or -1 with errno (tests stand in a file system
    // without it here).
    std::function<int(const char* from, const char* to)> prefsRenameNoReplace;
    // Reads a file whole, as ReadWholeRegularFile (tests stand in another
    // program writing the file here).
    std::function<WholeFile(const char* path, std::vector<uint8_t>* out, uint64_t maxSize)> prefsReader;
    // The wall clock a damaged file's times are told against, as
    // clock_gettime's CLOCK_REALTIME (tests move it here).
    std::function<timespec()> prefsClock;

    // Per frame.
    void BeginFrame(StageView& view);
    void DrawPanes(StageView& view);
    void EndFrame();
    // Whether the next frame may differ although no input came: a widget
    // animating, a button held (a key in a field being edited), a progress
    // bar, assets loading or jobs running, an alert not on the screen yet.
    // Read after EndFrame.
    bool WantsFrames() const { return m_wantsFrames || m_modalTurns.WantsFrames(); }
    // Seconds from this frame's UI time until the caret of the field being
    // edited shows or hides, so that the shell draws a frame then and rests
    // meanwhile; negative when no caret blinks. Read after EndFrame.
    double SecondsToCaretBlink() const { return m_caretBlinkIn; }
    // Seconds from this frame's engine tick until the stage changes by
    // itself at a rate of its own (a flipbook previewing), so that the shell
    // draws a frame then rather than every frame; negative when nothing will.
    // Read after EndFrame.
    double SecondsToStageChange() const { return m_stageChangeIn; }
    // The shell's form: the stage texture in, the stage view's size out;
    // true when that size changed. DrawPanes() then uses the same record.
    bool BeginFrame(gpu::TextureHandle stageTexture, int32_t* width, int32_t* height);
    void DrawPanes() { DrawPanes(m_stageView); }

    // Dynamic panes (owned once added).
    void AddPane(Pane* pane);
    void FindPanes(uint32_t code, std::vector<Pane*>& out) const;
    void RemovePane(Pane* pane);
    const std::vector<Pane*>& GetDynamicPanes() const { return m_dynamicPanes; }

    // Panes that edit one thing, opened by "Edit..." buttons: the action
    // editor ('ACTN', keyed by sequence id), the dialog flow ('DGFL', object
    // id and component index) and the animation editor ('ANED', object id).
    // Each pane registers its factory; an empty one removes it.
    using EditorPaneFactory = std::function<Pane*(uint64_t key, int32_t subKey, uint64_t owner)>;
    void RegisterEditorPaneFactory(uint32_t code, EditorPaneFactory factory);
    bool HasEditorPaneFactory(uint32_t code) const;
    // Opens and focuses the dynamic pane of that code and key, made through
    // the factory and added when none is open. False without a factory.
    bool OpenEditorPane(uint32_t code, uint64_t key, int32_t subKey, uint64_t owner);

    // Notifications.
    void NotifySceneChanged();
    void RequestProjectRefresh() { projectRefreshRequested = true; }
    void RequestRefreshAll() { refreshAllRequested = true; }
    void NotifyDocumentChanged();
    void OnCheckpointAdded(const char* label);
    // The Undo and Redo titles from the editor's own list again (after Stop
    // or a scene switch); nothing while a game plays.
    void RefreshUndoTitles();

    // Shell services.
    TextureRecord LoadPicture(const std::shared_ptr<FileDesc>& item, int32_t width, int32_t height);
    // Opens the shell's text window over a field. With `apply`, the text is
    // handed to it once, as soon as the edit is committed (a click elsewhere,
    // Return, or a command that commits it first), whatever is drawn by
    // then: it goes into what the field was opened for. An edit that changed
    // nothing is not handed on. Without `apply` the field collects the text
    // under its key (TakeCommittedText) in the frame after the commit; a
    // changed text no field takes then is told (SayTextNotStored). With
    // `held`, the text is handed on only while what it was opened for still
    // holds the text it showed: one that changed meanwhile (another program
    // changed its file) is kept, and what was typed is told.
    using TextCommit = std::function<void(const char* text)>;
    using TextHeld = std::function<std::optional<std::string>()>; // none: gone
    void ShowTextEditor(const char* text, int32_t x, int32_t y, const char* editKey, bool oneLine = false,
                        TextCommit apply = {}, TextHeld held = {});
    // Commits the open text window's edit now and hands it on. Every command
    // of the menus, their shortcuts, Quit and a scene switch run this first,
    // so that what was typed is in the scene it was typed for before they act.
    void CommitTextEdit();
    // The committed text of the edit under that key; an edit of one line
    // gives only the first line, whichever window edited it.
    const char* TakeCommittedText(const char* editKey);
    bool IsTextCommitted();
    void ClearCommittedText();
    void SaveProject();

    // Alerts.
    // A text typed in the text window that cannot go where it was typed:
    // logged whole, and told in an alert that gives the reason and gives the
    // whole text back, to read and to copy.
    void SayTextNotStored(const std::string& reason, const char* typed);
    void ShowModal(const char* message, const char* firstButton, std::function<void(int32_t)> callback);
    void SetModalDetail(const char* text);
    // A text the alert gives back whole (ModalDialog::SetText).
    void SetModalText(const char* text);
    void AddModalButton(const char* label);

    // A key a menu command presses: held down through the next NewFrame, so
    // ImGui 1.86 (no event queue) sees it, and released by the next EndFrame.
    // Ctrl, Shift, Alt and Super scancodes also set the modifier. A key
    // already down (the user's own chord) is left alone.
    void InjectKey(int32_t key);

    // The menu commands: each forwards to a shell callback, an editor
    // command or a pane. Those that act on the keyboard leave a focused text
    // field its own keys.
    void MenuNewProject();
    void MenuOpenProject();
    void MenuNewScene();
    void MenuOpenScene(const char* path);
    void MenuSaveScene();
    void MenuSaveSceneAs();
    void MenuExportPackage();
    void MenuExportPackageWeb();
    void MenuUndo();
    void MenuRedo();
    void MenuSelectAll();
    void MenuCut();
    void MenuCopy();
    void MenuPaste();
    void MenuDuplicateSelected();
    // What the Delete key removes where the focus is: the text field's
    // selection, else the focused pane's own, else the selected objects.
    void MenuDelete();
    bool CanDelete() const;
    // Each runs its command on every selected object.
    void MenuResetPivot();
    void MenuFlipHorizontal();
    void MenuFlipVertical();
    void MenuBreakSnippetConnection();
    void MenuCreateRegion();
    void MenuAddAnimation();
    void MenuAddClickable();
    void MenuAddDragable();
    void MenuAddEventReceiver();
    void MenuAddFrameAnimation();
    void MenuAddTag();
    void MenuAddDialogFlow();
    void MenuAddActionLibrary();
    void MenuAddTimeScale();
    void MenuAddCamera();
    void MenuAddNote();
    void MenuAddPath();
    void MenuAddFocusable();
    void MenuAddFollowPath();
    void MenuAddRenderEffect();
    void MenuAddButton();
    void MenuCreateEmptyGameObject();
    // Plays the edited scene from the user-data folder; nothing without one.
    void MenuPlay();
    void MenuPause();
    void MenuAdvance();
    // Ends play mode (the shell runs it on the key frame after Stop is chosen).
    void MenuStop();
    // The index-th text database becomes the active one; an index outside
    // the current list (a menu older than the last refresh) is ignored.
    void MenuSelectTextDB(int32_t index);
    void MenuDeleteSaveData();
    void MenuCaptureSnapshot();
    // -1 (no snapshot chosen) records a new one.
    void MenuUpdateSnapshot(int32_t index);
    // The Snapshots pane's selected snapshot: deleted, or applied.
    void MenuDeleteSnapshot();
    void MenuApplySnapshot();
    void MenuToggleRulers(bool visible);
    void MenuToggleGrid(bool visible);
    void MenuZoomTo50();
    void MenuRecenterView();
    void MenuZoomTo200();
    void MenuShowStage() { ShowPane(kStagePane); }
    void MenuShowProject() { ShowPane(kProjectPane); }
    void MenuShowInspector() { ShowPane(kInspectorPane); }
    void MenuShowTools() { ShowPane(kToolsPane); }
    void MenuShowSnapshots() { ShowPane(kSnapshotsPane); }
    void MenuShowVariables() { ShowPane(kVariablesPane); }
    void MenuShowAIGeneration() { ShowPane(kGenerateImagesPane); }
    void MenuShowTextDBEditor() { ShowPane(kTextDBEditorPane); }
    void MenuShowLists() { ShowPane(kListsPane); }
    void MenuShowLogin() { ShowPane(kLoginPane); }
    void MenuShowAchievements() { ShowPane(kAchievementsPane); }
    void MenuShowControllerSetup() { ShowPane(kControllerSetupPane); }
    void MenuShowProjectSettings() { ShowPane(kProjectSettingsPane, false); }
    void MenuShowAbout() { ShowPane(kAboutPane, false); }
    void MenuToggleImGuiWindow() {}
    // Closes and deletes the first focused dynamic pane; never a fixed one.
    // The pane the keys went back to as a command ended the text window's
    // edit counts as focused.
    void MenuPerformClose();
    // Opens the pane and, unless told not to, focuses its window by title.
    void ShowPane(int32_t id, bool focus = true);
    // Whether a text field is being edited: it then takes the editing
    // chords (undo, cut, copy, paste, select all, delete) itself.
    static bool UIOwnsKeyboard();

    Pane* GetPane(int32_t id) const;
    StagePane* GetStagePane() const;
    ModalDialog* GetModalDialog() const;
    // The line the modal windows (alerts, questions, file panels, progress)
    // wait in, so that only one is drawn at a time.
    ModalTurns& GetModalTurns() { return m_modalTurns; }
    // An alert or any other modal question is up: the menus' shortcuts and
    // Play wait for its answer, which then acts on what it asked about.
    bool IsAsking() const;
    ProgressBar* GetProgressBar() const;
    bool IsPlaying() const;
    const TextureRecord& GetIcon(int index) const { return m_icons[index]; }
    DockSpace& Dock() { return m_dock; }
    // The middle of the host window, where the progress popup goes.
    ImVec2 GetHostCentre() const { return m_hostCentre; }
    // The host window's top left, under the menu bar.
    ImVec2 GetHostTopLeft() const { return m_hostTopLeft; }
    // Alerts and questions hang from the middle of the host window's top
    // edge, under the menu bar, clear of the stage's middle, so the scene
    // they are about stays in sight behind them.
    // Where a modal hung from there goes, `size` wanted: no wider
    // and no taller than the window less a margin, however long its words,
    // so its buttons are always on the screen; at least `leastHeight` tall
    // (its row of buttons), up over the menu bar when the window is too
    // short for that below it.
    static constexpr float kSheetMargin = 8.0f;
    struct SheetPlace {
        ImVec2 pos, size;
    };
    float FitSheetWidth(float width) const;
    SheetPlace PlaceSheet(ImVec2 size, float leastHeight) const;
    // A sheet's row of buttons with the padding above and below it: in a
    // window shorter than that the padding gives way first, then the
    // buttons' height (their labels cut), so the row is on the screen and
    // pressable in a window of any height.
    struct SheetRow {
        float padding = 0.0f; // the sheet's, above its words and below the row
        float buttonHeight = 0.0f;
        float Height() const { return padding * 2.0f + buttonHeight; }
    };
    SheetRow FitSheetRow() const;
    // The width of each of `count` buttons side by side in the room left on
    // the line: `most`, narrower only where the row would not fit.
    static float FitButtonWidth(float most, int count);
    // BeginPopupModal with the row's padding, and without ImGui's least
    // window size, which is taller than such a window.
    static bool BeginSheetPopup(const char* title, const SheetRow& row, ImGuiWindowFlags flags);
    bool WillBuildDefaultLayout() const { return buildDefaultLayout; }
    int GetDefaultLayoutBuilds() const { return m_defaultLayoutBuilds; }

    ShellCallbacks callbacks;
    std::shared_ptr<FolderDescription> projectTree = std::make_shared<FolderDescription>();
    std::shared_ptr<FolderDescription> userDataTree = std::make_shared<FolderDescription>();
    std::string userDataFolder;
    bool filesDropped = false;
    std::vector<std::string> droppedFiles;
    bool refreshAllRequested = false;
    bool projectRefreshRequested = false;
    bool playing = false;
    std::string activeTextDatabase = "Default";
    float stageMouseX = 0, stageMouseY = 0;
    const char* undoTitle = nullptr;
    const char* redoTitle = nullptr;
    std::vector<int32_t> injectedKeys;
    bool buildDefaultLayout = true;
    std::string lastProject;
    int32_t colourScheme = 2;
    std::string textEditKey;
    bool textEditOneLine = false; // the edit under textEditKey is of one line
    // Panes that stay closed until the author opens them.
    static constexpr int32_t kClosedUntilOpened[] = {kSnapshotsPane, kLoginPane, kGenerateImagesPane,
                                                     kTextDBEditorPane};

private:
    void LoadTextDatabases();
    // The height of a main menu bar drawn this frame before BeginFrame.
    static float MainMenuBarHeight();
    void BuildDefaultLayout();
    bool IsTitleOpen(const std::string& title) const;
    bool IsTitleKnown(const std::string& title) const;
    void ReleaseHeldKeys();
    void SetUndoTitles(const char* undo, const char* redo);
    // Opens and closes the undo step of the text field that has the keyboard.
    void TrackTextEditStep();
    // Hands a committed text to the field's `apply`; drops one that no field
    // collected in the frame after its commit.
    void DeliverCommittedText(bool dropUncollected);

    std::unique_ptr<Pane> m_panes[kPaneCount];
    std::vector<Pane*> m_dynamicPanes;
    std::map<uint32_t, EditorPaneFactory> m_editorPaneFactories;
    std::string m_prefsFolder;
    bool m_prefsFolderFailed = false; // said once in the log
    // A file not read as this run's own (changing, being written, no regular
    // file), or damaged and not moved aside: it is never written over, and
    // this run's preferences stay in memory.
    bool m_prefsKeptInMemory = false;
    // A pane not yet built is kept closed; its file flag is kept as read.
    bool m_storedOpen[kPaneCount] = {};
    // The client id as made or read, for a root without usage statistics.
    std::string m_clientId;
    TextureRecord m_icons[kIconCount];
    bool m_iconTried[kIconCount] = {};
    bool m_wantsFrames = false;
    double m_stageChangeIn = -1.0;
    ModalTurns m_modalTurns;
    double m_caretBlinkIn = -1.0;
    // A popup's text handed over and not yet on the screen.
    bool m_textCommitSeen = false;
    int32_t m_textCommitFrames = 0;
    std::string m_committedLine; // a one-line edit's text, cut at its first line end
    // Where the open text window's edit goes, and the text it opened with.
    TextCommit m_textApply;
    TextHeld m_textHeld;
    std::string m_textShown;
    bool m_uncollectedSeen = false; // a text waits for its field since the last frame
    StageView m_stageView;
    DockSpace m_dock;
    ImVec2 m_hostCentre;
    ImVec2 m_hostTopLeft;
    std::string m_undoTitle;
    std::string m_redoTitle;
    std::vector<int32_t> m_heldKeys;
    int m_defaultLayoutBuilds = 0;
    // The text field whose edits make the open undo step; 0 when none.
    ImGuiID m_textEditField = 0;
    EditorUI* m_previous = nullptr;
};

} // namespace PL

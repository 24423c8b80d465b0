#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/core/AssetCommands.h"
#include "engine/media/RenderSystem.h"
#include "platform/os/FolderWatch.h"
#include "platform/os/Panels.h"
#include "platform/os/PlatformLayer.h"
#include "platform/os/WorkerPool.h"
#include "platform/shell/ClientCommon_Linux.h"
#include "platform/shell/TextEditWindow.h"
#include "platform/shell/Thumbnails.h"

struct UnsavedFiles;

namespace PL {
class PlatformLayer;
struct ExportOutcome;

// The editor application: one window with the stage, the panes and the
// engine, one frame per loop iteration on the main thread.
class EditorClient_Linux : public ClientCommon_Linux {
public:
    static constexpr const char* kProcessName = "plotloom";
    static constexpr int32_t kWindowWidth = 1280;
    static constexpr int32_t kWindowHeight = 720;

    static EditorClient_Linux& Get();

    // The desktop to run on; the SDL one unless a test sets a fake first.
    void SetPlatform(PlatformLayer* platform) { m_platform = platform; }
    PlatformLayer* GetPlatform() const { return m_platform; }

    bool Init(const StartConfig* config, const float* scale) override;
    // Frames until the application terminates, then its shutdown.
    void Run() override;
    // One loop iteration; false once terminated.
    bool Frame();
    // What Run repeats: a frame when something may have changed, else a
    // wait for an event or a wake (RestWait), then the folder watch is read.
    // False once terminated.
    bool Step();
    // How long a resting Step waits: with no time limit, as every change
    // wakes it, while the folder watch gathers no batch; else until the
    // batch is due, reading it at least every kIdleWait. No longer than until
    // the stage changes by itself (a flipbook's next frame) or an edited
    // field's caret blinks.
    double RestWait() const;
    // The longest rest while nothing gathers (PlatformLayer::kNoTimeLimit
    // unless set): for tests that let time pass at rest without any input.
    void SetLongestRest(double seconds) { m_longestRest = seconds; }
    // Whether the next frame may show something new without further input.
    bool NeedsFrame();
    static constexpr double kIdleWait = 0.25;
    // Frames drawn after any input or delivered work, so that what it
    // changed (and ImGui's settling a frame later) reaches the screen.
    static constexpr int32_t kSettleFrames = 3;
    // Work that lands after its command (a capture read back once the panes
    // were drawn, a stop the game asked for) changed what the editor shows:
    // the frames after it draw that, input or not.
    void ShowDeliveredWork() { m_settleFrames = kSettleFrames; }
    uint64_t GetFramesDrawn() const { return m_framesDrawn; }
    void Shutdown() override;

    // The panels and sheet to ask through; the ImGui ones unless a test sets
    // a fake first.
    void SetPanels(Panels* panels) { m_panels = panels; }
    Panels* GetPanels() const { return m_panels; }
    // A panel, the save-changes sheet or an alert waits for an answer, or
    // an export holds the stage until it ends.
    bool IsAsking() const;

    // ---- the document: project folder, scene file, unsaved changes
    void OpenProjectFolder(const std::string& folder);
    // May the application quit now? With unsaved changes this asks, answers
    // no, and quits later when the answer allows it.
    bool ConfirmQuit();
    // Before an end the system asked for: what is unsaved stays unsaved.
    void EndUnasked();
    void OpenProjectCommand();
    void NewProjectCommand();
    // False without a project; true while playing (nothing happens then).
    bool OpenSceneCommand(const char* path);
    bool NewSceneCommand();
    // While a game plays these save nothing and say why in an alert.
    void SaveSceneCommand();
    void SaveSceneAsCommand();
    void ExportCommand(int32_t target);
    // The alert at an export's end: where the package went, or how many
    // entries are missing and the first few of them.
    void ReportExport(const ExportOutcome& outcome);
    // Replaces every watch of the previous project.
    void WatchProjectFolder(const std::string& folder);
    // A delivered batch: rescan when due, then each changed file reloads.
    void OnProjectFolderChanged(const FolderWatch::Batch& batch);
    const FolderWatch& GetFolderWatch() const { return m_folderWatch; }
    // Tests set its stand-in limits here.
    FolderWatch& GetFolderWatch() { return m_folderWatch; }
    // Writes the package; Package_Export unless a test records it instead.
    std::function<void(const char* path, int32_t web)> packageExport;
    // The folder in the user data folder where each export notes its
    // package until it ends (SetWriteNotesFolder).
    static constexpr const char* kExportNotes = ".unfinished-exports";
    // Stage captures for the Snapshots pane: a new snapshot, or snapshot n
    // recorded again once the read-back arrives. Each request carries its
    // own index, so captures that overlap or complete at once land on theirs.
    void CaptureSnapshotCommand();
    void UpdateSnapshotCommand(int32_t index);
    static void OnSnapshotCaptured(ScreenshotRequest& request);
    // Asks for the capture a snapshot command lands on (-1: a new snapshot),
    // or says in an alert why none can be made.
    void RequestSnapshotCapture(int64_t userData);
    // Queues a capture the render system has not refused; the render
    // system's own unless a test completes it.
    std::function<void(ScreenshotCallback callback, int64_t userData)> captureScreenshot;

    // From the window delegate.
    void OnResize();
    void OnKeyChanged(bool key);
    void RequestStop() { m_stopRequested = 1; }
    // From the window's drops; the next frame hands the list to the editor.
    void ClearDroppedFiles() { m_droppedFiles.clear(); }
    void AddDroppedFile(const std::string& path) { m_droppedFiles.push_back(path); }
    void SetFilesDropped() { m_filesDropped = 1; }
    // The UI pointer goes where the files were dropped: the pending drop is
    // then delivered to the target there without a further click.
    void PlaceUIPointerAtDrop();
    const std::vector<std::string>& GetDroppedFiles() const { return m_droppedFiles; }
    bool HasFilesDropped() const { return m_filesDropped != 0; }
    TextEditWindow* GetTextEditWindow() const { return m_textEditWindow.get(); }
    // From the thumbnail workers, any thread.
    void PushThumbnail(FinishedThumbnail record);
    // A decode for the thumbnail workers (at most 8 at once, in order).
    void QueueThumbnail(std::function<void()> task) { m_thumbnailPool.Post(std::move(task)); }
    WorkerPool& GetThumbnailPool() { return m_thumbnailPool; }

    // The window title this frame set.
    std::string MakeTitle() const;

    int32_t GetBackBufferWidth() const { return m_backBufferWidth; }
    int32_t GetBackBufferHeight() const { return m_backBufferHeight; }
    int32_t GetWindowX() const { return m_windowX; }
    int32_t GetWindowY() const { return m_windowY; }
    float GetBackingScale() const { return m_backingScale; }
    bool IsWindowKey() const { return m_windowIsKey != 0; }
    bool IsTerminated() const { return m_terminated != 0; }
    const std::string& GetProjectFile() const { return m_projectFile; }
    const std::string& GetApplicationSupportFolder() const { return m_applicationSupport; }
    const std::string& GetSceneFile() const { return m_sceneFile; }
    void SetSceneFile(const std::string& path) { m_sceneFile = path; }

    // Steps and calls as they happen, for tests; null records nothing.
    std::vector<std::string>* trace = nullptr;

private:
    void Trace(const std::string& line);
    // True when an event came or posted work ran.
    bool HandleEvents();
    // One finished preview to its row's texture; true when a row got one.
    bool UploadOneThumbnail();
    // Adds the current text database's characters to the UI fonts when they
    // changed since the text-font stamp.
    void TakeTextCharacters(bool playing);
    void PaceFrame();
    void InstallDocumentCallbacks();
    // Runs the action at once without unsaved changes, else after the
    // save-changes sheet, which asks to save before doing that ("closing",
    // "exporting"); fromSheet tells the action which way it ran.
    void Guarded(std::function<void(bool fromSheet)> action, const char* doing = "closing");
    void ShowSaveChangesSheet(Panels::SheetCompletion completion, const char* doing = "closing");
    // `asNamed`: the Save of a question about unsaved changes, which writes
    // the files it named and no other.
    void SaveProjectAndScene(std::function<void()> onSaved, std::function<void(int32_t)> onCancelled,
                             bool asNamed = false);
    // Project_save and Scene_save to the path, all into the project folder
    // as it stands at the start (SaveFolder); marked saved only when both
    // succeed, else an alert names the file, and what was written where.
    // The scene file is left as it is when it was just read again; the
    // project file without `withProject`; with `editedTextsOnly`, only the
    // texts with unsaved edits are written (Scene_save_edited).
    bool WriteProjectAndScene(const std::string& scenePath, bool sceneAsRead = false, bool withProject = true,
                              bool editedTextsOnly = false);
    void RunSaveScenePanel(std::function<void()> onSaved, std::function<void(int32_t)> onCancelled,
                           bool asNamed = false);
    // WriteProjectAndScene once the author answered for each file it would
    // write over that another program changed since the editor read it.
    void WriteAfterAsking(const std::string& scenePath, std::function<void()> onSaved,
                          std::function<void(int32_t)> onCancelled, bool sceneAsRead = false, bool asNamed = false);
    // The project file as last read or written counts as the editor's own
    // version, to tell another program's write from it.
    void NoteProjectFile();
    // One save on its way through its questions (DocumentCommands.cpp).
    struct SaveRun;
    // The files are checked against the disk again after every answer, and
    // each other program's version not yet answered for is asked about:
    // Replace (the save goes on), Reload (the file is read again, its edits
    // dropped, and the save goes on without writing it) or Cancel. Once
    // none is left, all is written at once.
    void ContinueSave(std::shared_ptr<SaveRun> run);
    void AskAboutOutsideVersion(std::shared_ptr<SaveRun> run, const OutsideVersion& version);
    // The folder standing at the project's path is noted as the project's
    // (when it is opened or made, or a save is let into another one).
    void NoteProjectFolder();
    // Another folder than the one noted stands at the project's path:
    // another program moved or removed the project's and made this one.
    bool ProjectFolderReplaced() const;
    // Whether the save may put the project's files into that other folder:
    // Save Here (noted as the project's from then on, and the save goes on)
    // or Cancel.
    void AskAboutReplacedFolder(std::shared_ptr<SaveRun> run);
    // A file asked about is told of by no later alert.
    void ForgetOutsideChange(const std::string& file);
    // The open scene another program changed while nothing is unsaved:
    // Reload puts that version on the stage, Keep leaves the stage as it is.
    void OfferSceneReload(const std::string& file);
    // The files another program changed while the editor holds unsaved
    // edits to them (or has them open on the stage), told in one alert as
    // soon as no other question is open.
    void TellOutsideChanges();
    void OnProjectFolderChosen(const std::string& folder);
    void OnNewProjectFolderChosen(const std::string& folder);
    void OpenSceneFile(const std::string& path);
    void SetUpProjectFolder(const std::string& folder);
    // Also true once the open scene's file or the project file is gone
    // (SceneFileGone, ProjectFileGone).
    bool HasUnsavedChanges();
    // The files the unsaved changes belong to (Project_get_unsaved_files),
    // the scene's also when its file is gone; and their names, quoted and
    // joined as each question and the log say them.
    UnsavedFiles Unsaved();
    std::string UnsavedNames();
    // True, with an alert saying why, while a game plays.
    bool SaveRefusedForPlay();
    // True, with an alert saying so and when to try again, while an export runs.
    bool RefusedForExport(const char* again);
    // A document file another program removed, or put a pipe or a folder
    // in place of: the editor holds its only copy, so it counts as unsaved,
    // every road out asks and the next save writes the file. The project
    // file counts as unsaved settings do: until any write of it, a settings
    // pane's too.
    struct GoneFile {
        bool tell = false; // gone, not told yet
        std::string told;  // the file whose removal was told, while it stays gone
    };
    bool FileGone(const std::string& file, GoneFile& gone);
    // Gone, and not told while it stays gone.
    bool GoneUntold(const std::string& file, GoneFile& gone) { return FileGone(file, gone) && gone.told != file; }
    // Its removal was told: no later alert tells it again while it stays gone.
    static void GoneTold(GoneFile& gone, const std::string& file) {
        gone.tell = false;
        gone.told = file;
    }
    // The open scene's file (removed, or its folder moved away), and the
    // project file.
    bool SceneFileGone() { return FileGone(m_sceneFile, m_sceneGone); }
    bool ProjectFileGone() { return FileGone(m_projectFile, m_projectGone); }
    void ListProjectFolder();
    // An alert for the author, with the same words in the log.
    void Present(const std::string& message, const std::string& detail = {});
    // A project folder without the project file it should hold.
    void PresentNoProjectFile(const std::string& projectFile);
    // The folder kept for the next start to reopen; an alert when it cannot be.
    void RememberProject(const std::string& folder);
    // Play, a missing first scene and a running export refuse an export:
    // each with an alert that says what to do. Once the question is
    // answered the first scene is the one of the game as saved.
    bool CanExport(bool asSaved = false);
    // Starts the export, once the author has heard that a kill would leave
    // its temporary for good when its note cannot be written.
    void ExportOnceNoted(const std::string& path, int32_t target);
    // An alert naming the package and why it cannot be put at the path (what
    // stops a save there), when something does, or when `always`; true then.
    bool PackageRefused(const std::string& path, bool always = false);
    // Package_Export to the path chosen, the game as saved, reported by an
    // alert when it ends; one at once when it cannot start.
    void StartExport(const std::string& path, int32_t target);
    // True when a batch was delivered.
    bool PollFolderWatch();
    // The folder watch follows the files the editor and a game playing hold
    // now, those reached through links along their ways.
    void FollowHeldFiles();
    // Writes the frame count to $PLOTLOOM_FRAME_COUNTER, when set (for
    // scripts/idle-cpu).
    void ReportFrameCount();

    PlatformLayer* m_platform = nullptr;
    int32_t m_backBufferWidth = 0, m_backBufferHeight = 0;
    int32_t m_windowX = 0, m_windowY = 0;
    float m_backingScale = 1.0f;
    std::string m_projectFile;
    // The project folder as noted (device and inode): see NoteProjectFolder.
    std::optional<std::pair<uint64_t, uint64_t>> m_projectFolder;
    std::string m_sceneFile;
    std::string m_resources;
    std::string m_applicationSupport;
    std::string m_layoutFile; // ImGui keeps a pointer to it for the whole run
    uint8_t m_terminated = 0;
    uint8_t m_windowIsKey = 0;
    Panels* m_panels = nullptr;
    bool m_quitAllowed = false; // the quit sheet answered: quit now
    bool m_quitAsked = false;   // the quit's own question is up
    bool m_unnotedTold = false; // the export starting was asked about, unnoted
    bool m_quitWaiting = false; // a quit asked for behind another question or an alert
    std::vector<std::pair<std::string, OutsideChange>> m_outsideChanges; // not told yet
    GoneFile m_sceneGone, m_projectGone;
    // The platform's clock, which the fake lets tests step.
    static double WatchClock();
    FolderWatch m_folderWatch{&WatchClock};
    // The asset registries' generation the watch's held files were taken
    // at; none since the folder was last watched.
    std::optional<uint64_t> m_heldGeneration;
    double m_longestRest = PlatformLayer::kNoTimeLimit;
    std::mutex m_thumbnailLock;
    std::vector<FinishedThumbnail> m_finishedThumbnails;
    WorkerPool m_thumbnailPool{8};
    std::unique_ptr<TextEditWindow> m_textEditWindow;
    int32_t m_textFontStamp = -1;
    bool m_textFontPlaying = false;
    std::string m_textFontCharacters; // what the fonts were last built with
    std::vector<std::string> m_droppedFiles;
    uint8_t m_filesDropped = 0;
    uint8_t m_firstFrame = 0;
    uint8_t m_stopRequested = 0;
    uint8_t m_resizePending = 0;
    int32_t m_snapshotToUpdate = -1;
    bool m_curlStarted = false;
    bool m_initialised = false;
    double m_lastFrameTime = -1.0;
    // On the platform's clock: when the engine last ticked, when the stage
    // next changes by itself and when the caret of the field being edited
    // next shows or hides (negative: it will not).
    double m_tickTime = 0.0;
    double m_stageChangeDue = -1.0;
    double m_caretBlinkDue = -1.0;
    // The earliest of the two; negative when neither comes.
    double NextChangeDue() const;
    int32_t m_settleFrames = 0;
    uint64_t m_framesDrawn = 0;
    int m_frameCounterFd = -1;
    // Closing or leaving the window after input not yet shown (UIGlue):
    // it acts once the input before it has been, in a frame begun since.
    struct WindowEventWaiting {
        PlatformEvent event;
        uint64_t after = 0; // the events the glue had received before it
    };
    std::vector<WindowEventWaiting> m_windowEventsWaiting;
    void OnWindowEvent(const PlatformEvent& event);
    // Each frame takes this much longer, from $PLOTLOOM_SLOW_FRAMES (seconds,
    // at most 10): for tests of a slow machine's frames.
    double m_slowFrames = 0.0;
};

} // namespace PL

// The editor client's side of the document: which project folder is open,
// which scene file is edited, the panels and the save-changes sheet through
// which the author opens, creates, saves and exports, and the folder watch.
#include <imgui.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <unordered_set>

#include "editor/core/AssetCommands.h"
#include "editor/core/CommandFrame.h"
#include "editor/core/Commands.h"
#include "editor/core/DialogCommands.h"
#include "editor/core/ListCommands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/SnapshotCommands.h"
#include "editor/core/SnippetCopies.h"
#include "editor/core/StageCommands.h"
#include "editor/core/TextDBCommands.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/ModalDialog.h"
#include "engine/core/FileSystem_Base.h"
#include "engine/core/GenericStorage.h"
#include "engine/core/Log.h"
#include "engine/core/PackageStorage.h"
#include "engine/core/StringObject.h"
#include "engine/entry/EngineEntry.h"
#include "engine/core/AppRoot.h"
#include "engine/media/Asset.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/PackageBuilder.h"
#include "engine/scene/Project.h"
#include "platform/os/PlatformLayer.h"
#include "platform/shell/AppDelegate.h"
#include "platform/shell/EditorClient_Linux.h"
#include "platform/shell/FileSystem_Linux.h"

namespace PL {

namespace {
constexpr const char* kBookmark = "project bookmark";
// Where earlier versions remembered the folder of the last package exported
// outside the project; each export notes its own package now.
constexpr const char* kExportFolder = "export folder";

constexpr int32_t kSave = Panels::kFirstButton;         // 1000
constexpr int32_t kCancel = Panels::kFirstButton + 1;   // 1001
constexpr int32_t kDontSave = Panels::kFirstButton + 2; // 1002

constexpr const char* kSaveAfterExport = "Save again when it has finished. Your changes stay in the editor meanwhile.";

// What the author is told of the open scene's or the project's file gone:
// saving writes it again, unless another kind (a pipe, a folder) stands in
// its place, which no save writes over.
std::string GoneDetail(const std::string& file, bool scene) {
    const std::string kept = scene ? "The stage keeps the scene, which counts as unsaved now"
                                   : "The editor keeps the project's settings, which count as unsaved now";
    const char* kind = GenericStorage::NonRegularKind(file.c_str());
    if (!kind) return kept + ": saving writes its file again.";
    std::string other = kind;
    if (!other.empty()) other[0] = char(std::toupper(static_cast<unsigned char>(other[0])));
    return kept + ". " + other + " stands in its place, which a save does not write over" +
           (scene ? ": File > Save As writes the scene under another name." : ".");
}

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string LastComponent(const std::string& path) {
    const std::string trimmed = WithoutTrailingSlash(path);
    const size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// The absolute form of a folder path, remembered across launches.
std::string AbsolutePath(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) return resolved;
    if (!path.empty() && path[0] == '/') return WithoutTrailingSlash(path);
    char cwd[PATH_MAX];
    return ::getcwd(cwd, sizeof cwd) ? WithoutTrailingSlash(std::string(cwd) + "/" + path) : path;
}

// "<folder>/<folder name>.plp"
std::string ProjectFileOf(const std::string& folder) { return folder + "/" + LastComponent(folder) + ".plp"; }

// The folder a path is in ("" for a bare name).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : path.substr(0, slash);
}

PanelRequest ProjectFolderPanel(const std::string& startFolder) {
    PanelRequest request;
    request.folder = startFolder;
    request.chooseFolders = true;
    request.message = "Select project folder.";
    request.types = {"plp", "PLP"};
    return request;
}

PanelRequest NewProjectFolderPanel(const std::string& startFolder) {
    PanelRequest request;
    request.folder = startFolder;
    request.chooseFolders = true;
    request.allowNewFolders = true;
    request.message = "Choose project folder.";
    request.prompt = "Choose";
    request.types = {"none"};
    request.allowOtherTypes = false;
    return request;
}

PanelRequest OpenScenePanel(const std::string& startFolder) {
    PanelRequest request;
    request.folder = startFolder;
    request.message = "Open Scene";
    request.types = {"pls", "PLS"};
    return request;
}

// The edits of dialogue scripts and text databases the author chose not
// to save, read again from their files.
void DropUnsavedTexts() {
    Dialog_revert_edited_scripts();
    TextDB_drop_unsaved_edits();
    Lists_drop_unsaved_edits();
    // A database that left the list leaves the menus too.
    EditorUI::Get().RequestProjectRefresh();
}

// The editor root's database keeps what it last read or wrote of each file.
Handle<AssetDatabase> EditorAssets() {
    Handle<AppRoot> root = GetEditorAppRoot(false);
    return root.IsValid() ? root->assetDatabase : Handle<AssetDatabase>();
}

// ": its disk is full (No space left on device)." after the file a save
// could not write, or "." when nothing tells why.
std::string WhyUnsaved(const std::string& file) {
    const std::string why = GenericStorage::WriteFailure(file.c_str());
    return why.empty() ? std::string(".") : ": " + why + ".";
}

// Whether the path lies below the folder, by their words.
bool Below(const std::string& folder, const std::string& path) {
    const std::string normal = std::filesystem::path(folder).lexically_normal().string();
    return PathIsBelow(std::filesystem::path(path).lexically_normal().string(), WithoutTrailingSlash(normal));
}

// Where a save's or an export's hidden temporary that could not be removed
// stays, and when it goes: the cleanup at the next open of a project
// ("the project" for a save's) takes it from the folder the file was to go
// in, once that folder may be written, and is back there if it was moved
// away; found by its note, or by the walk of the project it lies in. One
// neither finds (its note could not be written) is left for the author.
std::string LeftTemporaryInWords(const std::string& temporary, const std::string& target, const char* project,
                                 bool found = true) {
    const std::string folder = FolderOf(temporary), meant = FolderOf(target);
    std::error_code error;
    const bool moved = std::filesystem::weakly_canonical(meant, error).string() != folder;
    const std::string stays =
        "Its hidden temporary " + Quoted(LastComponent(temporary)) + " stays in " + Quoted(folder);
    if (!found) return stays + ", and the editor will not remove it: remove it once that folder can be written.";
    return stays + ": it is removed when " + project + " is next opened, once " +
           (moved ? "that folder is back at " + Quoted(meant) + " and can be written." : "that folder can be written.");
}

// ": it is gone." or what stands in its place, after a file that cannot be
// read; "." when neither tells.
std::string WhyUnread(const std::string& file) {
    if (const char* kind = GenericStorage::NonRegularKind(file.c_str()))
        return std::string(": it is ") + kind + ", not a regular file.";
    return FileSystem_Linux::Get().Exists(file) ? "." : ": it is gone.";
}

// A failed save's alert: the file named as shown (a text database as the
// project names it), why, and what the save wrote before it failed ("The
// project file “X” was saved"; empty: nothing) while the changes stay
// unsaved; or, given, what became of the project folder instead. What
// stands in place of a file (a pipe, a folder) is never written over.
struct SaveFailure {
    std::string message, detail;
};
SaveFailure SaveFailed(const std::string& what, const std::string& shown, const std::string& file,
                       const std::string& written = std::string(), const std::string& why = std::string(),
                       const std::string& projectFolder = std::string(),
                       const std::string& folderWent = std::string()) {
    SaveFailure failure{"Unable to save the " + what + " " + Quoted(shown) +
                            (why.empty() ? WhyUnsaved(file) : ": " + why + "."),
                        std::string()};
    const bool other = GenericStorage::NonRegularKind(file.c_str()) != nullptr;
    if (!folderWent.empty()) {
        failure.detail = folderWent;
    } else if (written.empty()) {
        failure.detail = other ? "Nothing was saved, and nothing was written over it: your changes stay unsaved."
                               : "Nothing was saved: your changes stay unsaved in the editor, and the files are as "
                                 "they were. Save again once it can be written.";
    } else {
        failure.detail = written + ", but your changes to the " + what + " stay unsaved in the editor" +
                         (other ? ", and nothing was written over it." : ", and its file is as it was.") +
                         " Save again once it can be written.";
    }
    bool noted = false;
    const std::string left = GenericStorage::LeftTemporary(file.c_str(), &noted);
    // Found at the next open by its note, or by the walk of the project.
    const bool found = noted || (!projectFolder.empty() && Below(projectFolder, FollowLinks(file)));
    if (!left.empty()) failure.detail += " " + LeftTemporaryInWords(left, FollowLinks(file), "the project", found);
    return failure;
}

// "The project file “A” and the scene “B”": the files named as said.
std::string FilesInWords(const std::vector<std::string>& files) {
    std::string words;
    for (size_t i = 0; i < files.size(); ++i)
        words += (i == 0 ? "" : i + 1 == files.size() ? " and " : ", ") + files[i];
    if (!words.empty()) words[0] = char(std::toupper(static_cast<unsigned char>(words[0])));
    return words;
}

// What a save the project folder stopped tells of it: the files it wrote
// into that folder before another program moved, replaced or removed it,
// and where the folder is now; those it wrote elsewhere (a scene saved
// outside the project); and that nothing went into a folder put in its
// place.
std::string FolderWentInWords(const SaveFolder& folder, const std::vector<std::string>& inFolder,
                              const std::vector<std::string>& elsewhere) {
    const SaveFolder::Fate fate = folder.Now();
    const std::string now = folder.PathNow();
    const std::string what = fate == SaveFolder::Fate::kRemoved ? "removed it"
                             : now.empty() ? "moved it to a folder whose path is longer than the system takes"
                                           : "moved it to " + Quoted(now);
    std::string words = inFolder.empty()
                            ? "Nothing was saved into the project folder: another program " + what +
                                  " before any file was written into it."
                            : FilesInWords(inFolder) + (inFolder.size() == 1 ? " was" : " were") +
                                  " saved into the project folder before another program " + what + ".";
    if (!elsewhere.empty())
        words += " " + FilesInWords(elsewhere) + (elsewhere.size() == 1 ? " was saved." : " were saved.");
    if (fate == SaveFolder::Fate::kReplaced)
        words += " Nothing was written into the folder that now stands at " + Quoted(folder.Path()) + ".";
    return words + " Your changes stay unsaved in the editor.";
}

PanelRequest SavePanel(const char* message, const char* type, const std::string& startFolder) {
    PanelRequest request;
    request.folder = startFolder;
    request.kind = PanelRequest::kSave;
    request.allowNewFolders = true;
    request.message = message;
    request.types = {type};
    request.allowOtherTypes = false;
    return request;
}
} // namespace

struct EditorClient_Linux::SaveRun {
    std::string scenePath;   // empty: the project file alone
    bool projectOnly = false;
    // The scene was read again (its file stays as it is), or, never saved,
    // holds nothing unsaved (it gets no file), or a question's Save did not
    // name it (its file stays as it is).
    bool sceneRead = false;
    // A question's Save writes the project file only when it named it, and
    // of the texts only those with unsaved edits, which it named.
    bool withProject = true;
    bool editedTextsOnly = false;
    // The other program's version of each file that the author chose to
    // replace; a file changed again since is asked about again.
    std::map<std::string, uint64_t> replacing;
    std::function<void()> onSaved;
    std::function<void(int32_t)> onCancelled;

    void Cancel() const {
        if (onCancelled) onCancelled(Panels::kCancel);
    }
};

double EditorClient_Linux::WatchClock() {
    PlatformLayer* platform = Get().GetPlatform();
    return platform ? platform->Now() : 0.0;
}

void EditorClient_Linux::InstallDocumentCallbacks() {
    ShellCallbacks& callbacks = EditorUI::Get().callbacks;
    // The title shows the edited mark from the same state each frame.
    callbacks.documentChanged = [] {};
    callbacks.openProject = [this] { OpenProjectCommand(); };
    callbacks.openScene = [this](const char* path) { return OpenSceneCommand(path); };
    callbacks.newProject = [this] { NewProjectCommand(); };
    callbacks.newScene = [this] { return NewSceneCommand(); };
    callbacks.saveScene = [this] { SaveSceneCommand(); };
    callbacks.saveSceneAs = [this] { SaveSceneAsCommand(); };
    callbacks.exportPackage = [this](int32_t target) { ExportCommand(target); };
    callbacks.refreshProjectListing = [this] { ListProjectFolder(); };
    callbacks.captureSnapshot = [this] { CaptureSnapshotCommand(); };
    callbacks.updateSnapshot = [this](int32_t index) { UpdateSnapshotCommand(index); };
    callbacks.saveProject = [this] {
        if (m_projectFile.empty() || RefusedForExport(kSaveAfterExport)) return;
        auto run = std::make_shared<SaveRun>();
        run->projectOnly = true;
        ContinueSave(run);
    };
}

void EditorClient_Linux::CaptureSnapshotCommand() { RequestSnapshotCapture(-1); }

// A position that names no snapshot records a new one.
void EditorClient_Linux::UpdateSnapshotCommand(int32_t index) { RequestSnapshotCapture(index < 0 ? -1 : index); }

namespace {
// While a game plays the current scene is the game's: a snapshot recorded
// in it would be gone at Stop.
constexpr const char* kSnapshotPlayDetail =
    "Snapshots are recorded in the scene you edit, which the game stands in for until it stops. Stop the game "
    "(Run > Stop), then record it.";
} // namespace

void EditorClient_Linux::RequestSnapshotCapture(int64_t userData) {
    if (Player_is_running()) {
        Present("The snapshot cannot be taken while the game plays.", kSnapshotPlayDetail);
        return;
    }
    if (RefusedForExport("Take the snapshot again when it has finished.")) return;
    RenderSystem_Linux& render = RenderSystem_Linux::Get();
    std::string why = render.CaptureRefusal();
    if (why.empty()) {
        if (captureScreenshot) captureScreenshot(&OnSnapshotCaptured, userData);
        else render.CaptureScreenshot(&OnSnapshotCaptured, userData, &why);
    }
    if (!why.empty()) Present("The snapshot was not taken.", why);
}

void EditorClient_Linux::OnSnapshotCaptured(ScreenshotRequest& request) {
    // The snapshot command takes the buffer; the render system frees none.
    uint8_t* pixels = request.pixels;
    request.pixels = nullptr;
    const int32_t width = request.info.width;
    const int32_t height = request.info.height;
    // Asked for before Play, read back after it started.
    if (Player_is_running()) {
        FreeBytes(pixels);
        Get().Present("The snapshot was not taken, as the game started before the stage was captured.",
                      kSnapshotPlayDetail);
        Get().ShowDeliveredWork();
        return;
    }
    if (request.userData < 0) Snapshot_record(pixels, width, height, true, 4);
    else Snapshot_update(static_cast<int32_t>(request.userData), pixels, width, height);
    if (Pane* pane = EditorUI::Get().GetPane(EditorUI::kSnapshotsPane)) pane->RequestFocus();
    // The read-back lands after the frame's panes, or at rest.
    Get().ShowDeliveredWork();
}

void EditorClient_Linux::Present(const std::string& message, const std::string& detail) {
    LogError("%s%s%s", message.c_str(), detail.empty() ? "" : " ", detail.c_str());
    EditorUI::Get().ShowModal(message.c_str(), "OK", nullptr);
    if (!detail.empty()) EditorUI::Get().SetModalDetail(detail.c_str());
}

void EditorClient_Linux::RememberProject(const std::string& folder) {
    std::string why;
    if (!m_platform->SetSetting(kBookmark, folder, &why))
        Present("The project " + Quoted(LastComponent(folder)) + " is open, but the next start will not reopen it.",
                why);
}

void EditorClient_Linux::PresentNoProjectFile(const std::string& projectFile) {
    const std::string name = LastComponent(projectFile);
    Present("No project file " + Quoted(projectFile) + " was found.",
            "A project's file is named after its folder (" + name +
                "): a project folder copied or renamed opens once its .plp file is renamed to match.");
}

bool EditorClient_Linux::IsAsking() const {
    return (m_panels && m_panels->IsOpen()) || EditorUI::Get().IsAsking() || Package_is_exporting();
}

bool EditorClient_Linux::RefusedForExport(const char* again) {
    // The stage holds the export's scenes until it ends: a save would write
    // one of them over the author's scene, a switch would be undone.
    if (!Package_is_exporting()) return false;
    Present("A package is being exported.", again);
    return true;
}

namespace {
// A pipe or a folder put in its place holds no document either.
bool FileThere(const std::string& file) {
    return FileSystem_Linux::Get().Exists(file) && !GenericStorage::NonRegularKind(file.c_str());
}
} // namespace

bool EditorClient_Linux::HasUnsavedChanges() {
    if (m_projectFile.empty()) return false;
    SceneFileGone();
    ProjectFileGone();
    return Project_is_dirty();
}

bool EditorClient_Linux::FileGone(const std::string& file, GoneFile& gone) {
    if (m_projectFile.empty() || file.empty()) return false;
    if (FileThere(file)) {
        gone.told.clear();
        return false;
    }
    // The scene's only copy is the stage's, which the scene's save writes.
    // The project file's is the editor's project: unsaved as its settings
    // are, so the questions name that file, and any write that puts it
    // back (a settings pane's too) leaves nothing unsaved.
    if (&gone == &m_projectGone) MarkEditorProjectSettingsDirty();
    else MarkEditorProjectDirty();
    return true;
}

// ---- opening and creating projects

void EditorClient_Linux::OpenProjectFolder(const std::string& folderPath) {
    // Project_load refuses during play, but the steps after it would still
    // act on the play root.
    if (Player_is_running()) {
        LogError("A project cannot be opened while the game plays");
        return;
    }
    const std::string folder = WithoutTrailingSlash(folderPath);
    const std::string projectFile = ProjectFileOf(folder);
    if (!FileSystem_Linux::Get().Exists(projectFile)) {
        PresentNoProjectFile(projectFile);
        return;
    }
    m_sceneFile.clear();
    Dialog_revert_edited_scripts();
    // What an editor killed during play left goes back before the texts are read.
    Project_put_back_played_texts(folder.c_str());
    // A failed load has already replaced the editor root with default
    // settings: saving them over the previous project's file would lose it.
    if (Project_load(projectFile.c_str())) {
        m_projectFile = projectFile;
        NoteProjectFile();
    } else {
        m_projectFile.clear();
        Present("Unable to open the project file " + Quoted(projectFile) + ".");
    }
    m_textFontStamp = -1; // a new root with its own databases and frame count
    SetUpProjectFolder(folder);
}

void EditorClient_Linux::SetUpProjectFolder(const std::string& folder) {
    NoteProjectFolder();
    // What saves and exports killed before their rename left, here and
    // wherever an export noted its package; a running editor's stay.
    size_t removed = RemoveLeftoverTemporaries(folder.c_str()) + RemoveNotedTemporaries();
    const std::string exports = m_platform ? m_platform->GetSetting(kExportFolder) : std::string();
    if (!exports.empty()) removed += RemoveLeftoverTemporaries(exports.c_str(), "plk");
    if (removed)
        LogInfo("Removed %zu temporary file%s of unfinished saves and exports", removed, removed == 1 ? "" : "s");
    FileSystem_Linux::Get().SetProjectFolder(folder);
    EditorUI::Get().RetryMissingIcons();
    Scene_new();
    EditorUI& ui = EditorUI::Get();
    Engine_setSaveFolder(ui.userDataFolder.c_str());
    // The play scene is written there, outside the project.
    SetAllowedUserFolder(ui.userDataFolder.c_str());
    Project_mark_saved();
    ListProjectFolder();
    WatchProjectFolder(folder);
    ui.RequestProjectRefresh();
}

void EditorClient_Linux::OpenProjectCommand() {
    if (Player_is_running() || RefusedForExport("Open the project again when it has finished.")) return;
    Guarded([this](bool) {
        m_panels->RunPanel(ProjectFolderPanel(FolderOf(FolderOf(m_projectFile))),
                           [this](int32_t response, const std::string& path) {
                               if (response == Panels::kOK) OnProjectFolderChosen(path);
                           });
    });
}

void EditorClient_Linux::OnProjectFolderChosen(const std::string& chosen) {
    if (Player_is_running()) return;
    const std::string folder = AbsolutePath(chosen);
    const std::string projectFile = ProjectFileOf(folder);
    if (!FileSystem_Linux::Get().Exists(projectFile)) {
        PresentNoProjectFile(projectFile);
        return;
    }
    RememberProject(folder);
    OpenProjectFolder(folder);
    m_sceneFile.clear();
    Project_mark_saved();
}

void EditorClient_Linux::NewProjectCommand() {
    if (Player_is_running() || RefusedForExport("Make the project again when it has finished.")) return;
    Guarded([this](bool) {
        if (Player_is_running()) return;
        m_panels->RunPanel(NewProjectFolderPanel(FolderOf(FolderOf(m_projectFile))),
                           [this](int32_t response, const std::string& path) {
                               if (response == Panels::kOK) OnNewProjectFolderChosen(path);
                           });
    });
}

void EditorClient_Linux::OnNewProjectFolderChosen(const std::string& chosen) {
    if (Player_is_running()) return;
    const std::string folder = AbsolutePath(chosen);
    const std::string projectFile = ProjectFileOf(folder);
    if (FileSystem_Linux::Get().Exists(projectFile)) {
        Present("The folder " + Quoted(LastComponent(folder)) +
                " already holds a project. Use Open Project to open it.");
        return;
    }
    Dialog_revert_edited_scripts();
    Project_new();
    if (!Project_save(projectFile.c_str())) {
        // The reset project must not be saved over the previous one later.
        m_projectFile.clear();
        m_sceneFile.clear();
        Present("Unable to write the project file " + Quoted(projectFile) + WhyUnsaved(projectFile));
        return;
    }
    RememberProject(folder);
    if (Project_load(projectFile.c_str())) {
        m_projectFile = projectFile;
        NoteProjectFile();
    } else {
        m_projectFile.clear();
        Present("Unable to open the project file " + Quoted(projectFile) + ".");
    }
    m_textFontStamp = -1;
    m_sceneFile.clear();
    SetUpProjectFolder(folder);
}

// ---- scenes

bool EditorClient_Linux::OpenSceneCommand(const char* path) {
    if (Player_is_running()) return true;
    if (m_projectFile.empty()) return false;
    if (RefusedForExport("Open the scene again when it has finished.")) return true;
    if (path) {
        OpenSceneFile(path);
    } else {
        m_panels->RunPanel(OpenScenePanel(FolderOf(m_projectFile)),
                           [this](int32_t response, const std::string& chosen) {
                               if (response == Panels::kOK) OpenSceneFile(chosen);
                           });
    }
    return true;
}

void EditorClient_Linux::OpenSceneFile(const std::string& path) {
    if (Player_is_running()) return;
    Guarded([this, path](bool fromSheet) {
        // The path becomes the save target only once the scene loaded: a
        // damaged file must not be overwritten by the previous scene.
        // Read from its file: what the editor held of it is what the author
        // saved or chose not to save.
        if (!Scene_open_file(path.c_str())) {
            Present("Unable to open the scene " + Quoted(LastComponent(path)) + ".");
            return;
        }
        m_sceneFile = path;
        // Dialogue and text edits not saved count as the scene's changes:
        // dropped with the scene (and with the project, and at a quit
        // without save).
        DropUnsavedTexts();
        // Objects written without a bounds component (by older files or other
        // writers) would show no outline or grips when selected. Only the
        // editor reads that component, so the scene is not unsaved for it.
        const bool wasDirty = Project_is_dirty();
        Scene_add_missing_bounds();
        if (!wasDirty) Project_mark_saved();
        // Unsaved as it opened (copies rebuilt, lists refilled): those are
        // told apart from the scene as read.
        else Scene_note_saved();
        EditorUI::Get().NotifySceneChanged();
        // The scene opened is shown: the Stage's tab comes to the front.
        EditorUI::Get().MenuShowStage();
        if (fromSheet) Project_mark_saved();
    });
}

bool EditorClient_Linux::NewSceneCommand() {
    if (Player_is_running()) return true;
    if (m_projectFile.empty()) return false;
    if (RefusedForExport("Make the new scene again when it has finished.")) return true;
    Guarded([this](bool fromSheet) {
        m_sceneFile.clear();
        Scene_new();
        DropUnsavedTexts();
        // Saved or given up at the question: nothing is unsaved any more.
        // Else nothing was, and the new scene stands as made.
        if (fromSheet) Project_mark_saved();
        else Scene_note_saved();
    });
    return true;
}

bool EditorClient_Linux::WriteProjectAndScene(const std::string& scenePath, bool sceneAsRead, bool withProject,
                                              bool editedTextsOnly) {
    // The files of one save go into the one project folder as it stands at
    // the save's start: once another program moves, replaces or removes it,
    // the next file is refused and the save stops, rather than put the rest
    // into another folder of its name.
    const std::string projectFolder = FolderOf(m_projectFile);
    const SaveFolder folder(projectFolder);
    // A file the save could not write is found before any is: the project
    // file saved without its scene would hold what the author was told
    // stays unsaved.
    std::vector<FileToSave> files = Scene_files_to_save(scenePath.c_str(), !sceneAsRead, editedTextsOnly);
    if (withProject) files.insert(files.begin(), {m_projectFile, m_projectFile, "project file"});
    // Where the files before the one at `stopped` went, when the folder
    // stopped the save.
    const auto folderWent = [&](size_t stopped) {
        if (!folder.RefusedAFile()) return std::string();
        std::vector<std::string> inFolder, elsewhere;
        for (size_t i = 0; i < stopped && i < files.size(); ++i) {
            const bool in = Below(projectFolder, files[i].file);
            (in ? inFolder : elsewhere)
                .push_back("the " + files[i].what + " " + Quoted(in ? LastComponent(files[i].shown) : files[i].file));
        }
        return FolderWentInWords(folder, inFolder, elsewhere);
    };
    for (const FileToSave& file : files) {
        const std::string why = GenericStorage::ReplaceRefusal(file.file.c_str());
        if (why.empty()) continue;
        const SaveFailure failure =
            SaveFailed(file.what, file.shown, file.file, std::string(), why, projectFolder, folderWent(0));
        Present(failure.message, failure.detail);
        return false;
    }
    if (withProject && !Project_save(m_projectFile.c_str())) {
        const SaveFailure failure = SaveFailed("project file", m_projectFile, m_projectFile, std::string(),
                                               std::string(), projectFolder, folderWent(0));
        Present(failure.message, failure.detail);
        return false;
    }
    if (withProject) NoteProjectFile();
    const bool allSaved = editedTextsOnly ? Scene_save_edited(scenePath.c_str(), !sceneAsRead)
                          : sceneAsRead   ? Scene_save_texts(scenePath.c_str())
                                          : Scene_save(scenePath.c_str(), 0);
    // A text database that failed leaves the scene written: it is the file
    // to save to from now on, but the document stays unsaved.
    const std::string failed = allSaved ? std::string() : std::string(Scene_save_failed_file());
    const bool sceneSaved = allSaved || (!failed.empty() && failed != scenePath);
    if (sceneSaved) m_sceneFile = scenePath;
    if (allSaved) {
        Project_mark_saved();
        return true;
    }
    // Found only while writing (a full disk): what was written is told.
    const bool withScene = sceneSaved && !sceneAsRead;
    std::vector<std::string> saved;
    if (withProject) saved.push_back("the project file " + Quoted(LastComponent(m_projectFile)));
    if (withScene) saved.push_back("the scene " + Quoted(LastComponent(scenePath)));
    const std::string written =
        saved.empty() ? std::string() : FilesInWords(saved) + (saved.size() == 1 ? " was saved" : " were saved");
    // Those before the file that failed were written (in their order).
    size_t stopped = 0;
    while (stopped < files.size() && files[stopped].file != failed && files[stopped].shown != failed) ++stopped;
    if (stopped == files.size()) stopped = saved.size();
    SaveFailure failure;
    if (!sceneSaved) {
        failure = SaveFailed("scene", scenePath, scenePath, written, std::string(), projectFolder, folderWent(stopped));
    } else {
        // A text database is named as the project names it, relative to its folder.
        Handle<AssetDatabase> assets = EditorAssets();
        const std::string path = assets.IsValid() ? assets->ResolvePath(failed.c_str()) : failed;
        failure = SaveFailed(Scene_save_failed_what(), failed, path, written, std::string(), projectFolder,
                             folderWent(stopped));
    }
    Present(failure.message, failure.detail);
    return false;
}

void EditorClient_Linux::RunSaveScenePanel(std::function<void()> onSaved, std::function<void(int32_t)> onCancelled,
                                           bool asNamed) {
    m_panels->RunPanel(SavePanel("Save scene", "pls", FolderOf(m_sceneFile.empty() ? m_projectFile : m_sceneFile)),
                       [this, onSaved, onCancelled, asNamed](int32_t response, const std::string& path) {
                           if (response != Panels::kOK) {
                               if (onCancelled) onCancelled(response);
                           } else {
                               WriteAfterAsking(path, onSaved, onCancelled, false, asNamed);
                           }
                       });
}

void EditorClient_Linux::WriteAfterAsking(const std::string& scenePath, std::function<void()> onSaved,
                                          std::function<void(int32_t)> onCancelled, bool sceneAsRead, bool asNamed) {
    auto run = std::make_shared<SaveRun>();
    run->scenePath = scenePath;
    run->sceneRead = sceneAsRead;
    if (asNamed) {
        run->withProject = Unsaved().project;
        run->editedTextsOnly = true;
    }
    run->onSaved = std::move(onSaved);
    run->onCancelled = std::move(onCancelled);
    ContinueSave(run);
}

void EditorClient_Linux::NoteProjectFile() {
    if (Handle<AssetDatabase> assets = EditorAssets(); assets.IsValid() && !m_projectFile.empty())
        assets->NoteDiskVersion(m_projectFile.c_str());
}

void EditorClient_Linux::ContinueSave(std::shared_ptr<SaveRun> run) {
    if (m_projectFile.empty() || Player_is_running()) {
        run->Cancel();
        return;
    }
    // Asked first, and again after every answer: the files of a save go
    // into the one project folder, and another program may have put another
    // in its place meanwhile.
    if (ProjectFolderReplaced()) {
        AskAboutReplacedFolder(run);
        return;
    }
    // Every file is compared with the disk now, after whatever the last
    // question let another program do meanwhile.
    auto answered = [&run](const OutsideVersion& version) {
        const auto it = run->replacing.find(version.file);
        return it != run->replacing.end() && it->second == version.disk;
    };
    std::optional<OutsideVersion> next;
    Handle<AssetDatabase> assets = EditorAssets();
    uint64_t disk = 0;
    // Only the files the save writes are asked about.
    if (run->withProject && assets.IsValid() && assets->ChangedOnDisk(m_projectFile.c_str(), &disk)) {
        OutsideVersion version{m_projectFile, "project file", disk};
        if (!answered(version)) next = version;
    }
    if (!next && !run->projectOnly)
        for (const OutsideVersion& version : Scene_outside_versions(run->scenePath.c_str()))
            if (!answered(version) && !(run->sceneRead && version.what == "scene")) {
                next = version;
                break;
            }
    if (next) {
        // The question tells of the file: no later alert about it.
        ForgetOutsideChange(next->file);
        AskAboutOutsideVersion(run, *next);
        return;
    }
    if (run->projectOnly) {
        // The settings alone: the question before closing still counts the
        // project's unsaved edits as unsaved.
        if (Project_save_settings(m_projectFile.c_str())) {
            NoteProjectFile();
            if (run->onSaved) run->onSaved();
        } else {
            const SaveFailure failure = SaveFailed("project file", m_projectFile, m_projectFile);
            Present(failure.message, failure.detail);
            run->Cancel();
        }
        return;
    }
    if (WriteProjectAndScene(run->scenePath, run->sceneRead, run->withProject, run->editedTextsOnly)) {
        if (run->onSaved) run->onSaved();
    } else {
        run->Cancel();
    }
}

namespace {
std::optional<std::pair<uint64_t, uint64_t>> FolderIdentity(const std::string& folder) {
    struct stat st {};
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return std::make_pair(uint64_t(st.st_dev), uint64_t(st.st_ino));
}
} // namespace

void EditorClient_Linux::NoteProjectFolder() {
    m_projectFolder = FolderIdentity(FolderOf(m_projectFile));
}

bool EditorClient_Linux::ProjectFolderReplaced() const {
    if (!m_projectFolder || m_projectFile.empty()) return false;
    // None there: the save itself says its folder does not exist.
    const auto now = FolderIdentity(FolderOf(m_projectFile));
    return now && *now != *m_projectFolder;
}

void EditorClient_Linux::AskAboutReplacedFolder(std::shared_ptr<SaveRun> run) {
    const std::string folder = FolderOf(m_projectFile);
    EditorUI& ui = EditorUI::Get();
    ui.ShowModal(("The folder " + Quoted(folder) + " is not the project folder the project was opened from.").c_str(),
                 "Save Here", [this, run, asked = FolderIdentity(folder)](int32_t button) {
                     if (button != 0) {
                         run->Cancel();
                         return;
                     }
                     // The folder answered for: one put there since is asked about again.
                     m_projectFolder = asked;
                     ContinueSave(run);
                 });
    ui.SetModalDetail("Another program moved or removed the project folder and made this one in its place, so the "
                      "project's other files (its pictures and sounds among them) are not in it. Save Here saves the "
                      "project into this folder; Cancel saves nothing, and your changes stay unsaved in the editor.");
    ui.AddModalButton("Cancel");
}

void EditorClient_Linux::ForgetOutsideChange(const std::string& file) {
    m_outsideChanges.erase(std::remove_if(m_outsideChanges.begin(), m_outsideChanges.end(),
                                          [&](const auto& entry) { return entry.first == file; }),
                           m_outsideChanges.end());
}

void EditorClient_Linux::AskAboutOutsideVersion(std::shared_ptr<SaveRun> run, const OutsideVersion& version) {
    const std::string message =
        "The " + version.what + " " + Quoted(LastComponent(version.file)) + " was changed by another program.";
    EditorUI& ui = EditorUI::Get();
    // No reload is offered for the project file: reading it again would
    // reopen the project; nor for a scene not on the stage, which nothing
    // would be read into.
    const bool project = version.what == "project file";
    const bool reloadable = !project && version.onStage;
    // A list's file is never written: the save keeps the lists' own rows.
    const bool list = version.what == "list file";
    ui.ShowModal(message.c_str(), list ? "Keep" : "Replace", [this, run, version, reloadable, list](int32_t button) {
        const bool scene = version.what == "scene";
        // Answered: no later alert tells of the file (a version changed
        // since is asked about again, or at the next save).
        ForgetOutsideChange(version.file);
        if (button == 0) {
            run->replacing[version.file] = version.disk;
            if (scene) run->sceneRead = false;
        } else if (button == 1 && reloadable) {
            if (!Asset_drop_edits(version.file.c_str())) {
                const std::string name = Quoted(LastComponent(version.file));
                if (!FileSystem_Linux::Get().Exists(version.file)) {
                    // Told here: the watch's report of the removal tells nothing more.
                    if (scene && version.onStage && SceneFileGone()) GoneTold(m_sceneGone, m_sceneFile);
                    Present("The " + version.what + " " + name + " is gone: another program removed it.",
                            list ? "Your changes to the lists linked to it are kept, and nothing was saved."
                                 : "Your changes to it are kept, and nothing was saved. Saving again writes the file "
                                   "anew.");
                } else {
                    Present("Unable to read the " + version.what + " " + Quoted(version.file) + " again.",
                            list ? "Your changes to the lists linked to it are kept, and nothing was saved."
                                 : "Your changes to it are kept, and nothing was saved.");
                }
                run->Cancel();
                return;
            }
            run->replacing.erase(version.file);
            if (scene) {
                run->sceneRead = true;
                // The bounds go only into the next save after another edit.
                Scene_add_missing_bounds();
                // The stage holds what the file does.
                Scene_note_saved();
                EditorUI::Get().NotifySceneChanged();
            }
        } else {
            run->Cancel();
            return;
        }
        ContinueSave(run);
    });
    if (project) {
        ui.SetModalDetail("Replace it with the editor's version, or cancel: nothing is saved, and the other "
                          "program's version stays.");
    } else if (list) {
        ui.SetModalDetail("Keep your rows in the lists linked to it (the save writes them, and the file stays as the "
                          "other program left it), or reload the file's rows and drop your unsaved changes to those "
                          "lists.");
        ui.AddModalButton("Reload");
    } else if (!reloadable) {
        ui.SetModalDetail("It is not the scene on the stage. Replace it with the scene on the stage, or cancel: "
                          "nothing is saved, and the other program's version stays.");
    } else {
        ui.SetModalDetail("Replace it with the editor's version, or reload it and drop your unsaved changes to it.");
        ui.AddModalButton("Reload");
    }
    ui.AddModalButton("Cancel");
}

void EditorClient_Linux::SaveProjectAndScene(std::function<void()> onSaved, std::function<void(int32_t)> onCancelled,
                                             bool asNamed) {
    // Settings the project file lacks, and nothing else (a scene file gone
    // counts as an edit): that file alone is written, as the question named
    // it alone.
    if (HasUnsavedChanges() && !Project_has_unsaved_edits()) {
        auto run = std::make_shared<SaveRun>();
        run->projectOnly = true;
        run->onSaved = std::move(onSaved);
        run->onCancelled = std::move(onCancelled);
        ContinueSave(run);
        return;
    }
    if (asNamed) {
        // Nothing left to save since the question: what it was asked for
        // goes on.
        if (!HasUnsavedChanges()) {
            if (onSaved) onSaved();
            return;
        }
        // The files the question named, and no other: the scene only when
        // named (found in no file, the changes are the scene's), and a name
        // asked for it only then, when it was never saved.
        const UnsavedFiles unsaved = Unsaved();
        const bool scene = unsaved.scene || (!unsaved.project && unsaved.texts.empty());
        if (scene && m_sceneFile.empty()) RunSaveScenePanel(std::move(onSaved), std::move(onCancelled), true);
        else WriteAfterAsking(m_sceneFile, std::move(onSaved), std::move(onCancelled), !scene, true);
        return;
    }
    if (m_sceneFile.empty()) {
        RunSaveScenePanel(std::move(onSaved), std::move(onCancelled));
        return;
    }
    if (!HasUnsavedChanges()) return;
    WriteAfterAsking(m_sceneFile, std::move(onSaved), std::move(onCancelled));
}

bool EditorClient_Linux::SaveRefusedForPlay() {
    // While a game plays the commands act on the play root: its scene,
    // decoded from an export-encoded file, would go over the author's.
    if (!Player_is_running()) return false;
    Present("The scene cannot be saved while the game plays.",
            "Stop the game (Run > Stop), then save. Your changes stay in the editor meanwhile.");
    return true;
}

void EditorClient_Linux::SaveSceneCommand() {
    if (m_projectFile.empty() || SaveRefusedForPlay() || RefusedForExport(kSaveAfterExport)) return;
    if (!m_sceneFile.empty()) SaveProjectAndScene(nullptr, nullptr);
    else RunSaveScenePanel(nullptr, nullptr);
}

void EditorClient_Linux::SaveSceneAsCommand() {
    if (m_projectFile.empty() || SaveRefusedForPlay() || RefusedForExport(kSaveAfterExport)) return;
    RunSaveScenePanel(nullptr, nullptr);
}

bool EditorClient_Linux::CanExport(bool asSaved) {
    // Package_Export refuses these without a word: the author hears why here.
    if (Player_is_running()) {
        Present("The package cannot be exported while the game plays.", "Stop the game (Run > Stop), then export.");
        return false;
    }
    Handle<AppRoot> root = GetCurrentAppRoot();
    const char* firstScene = root.IsValid() && root->project.IsValid() ? Project_get_first_scene(root->project.Get())
                                                                       : nullptr;
    // The package holds the game as saved: after "Don't Save" its project
    // file may say otherwise than the editor.
    SavedGame saved;
    if (asSaved && !m_projectFile.empty()) {
        if (!Project_read_saved_game(m_projectFile.c_str(), &saved)) {
            Present("The project file " + Quoted(m_projectFile) + " cannot be read" + WhyUnread(m_projectFile),
                    "The package holds the game as last saved, which starts from its project file. Save (File > "
                    "Save), then export again.");
            return false;
        }
        firstScene = saved.firstScene.c_str();
    }
    if (!firstScene || !*firstScene) {
        Present(asSaved && !m_projectFile.empty() ? "The project as last saved has no first scene."
                                                  : "The project has no first scene.",
                "The package starts with the project's first scene. Choose it as First Scene in Window > "
                "Project Settings" +
                    std::string(asSaved && !m_projectFile.empty() ? " and save" : "") + ", then export again.");
        return false;
    }
    return !RefusedForExport("Export again when it has finished.");
}

void EditorClient_Linux::ExportCommand(int32_t target) {
    if (!CanExport()) return;
    Guarded([this, target](bool) {
        m_panels->RunPanel(SavePanel("Export package", "plk", FolderOf(m_projectFile)),
                           [this, target](int32_t response, const std::string& path) {
                               if (response != Panels::kOK || !CanExport(true)) return;
                               ExportOnceNoted(path, target);
                           });
    }, "exporting");
}

void EditorClient_Linux::ExportOnceNoted(const std::string& path, int32_t target) {
    // Found before anything is written, the note neither, as a save finds
    // it: the whole package written, its rename would be refused.
    if (PackageRefused(path)) return;
    const auto start = [this, path, target] {
        if (packageExport) packageExport(path.c_str(), target);
        else StartExport(path, target);
    };
    const int noteError = CheckWriteNotes();
    if (noteError == 0) {
        start();
        return;
    }
    // Unnoted, a killed export's temporary would stay for good: the author
    // hears it before anything is written, and may leave the export be.
    EditorUI& ui = EditorUI::Get();
    const std::string notes = ui.userDataFolder.empty() ? std::string() : ui.userDataFolder + "/" + kExportNotes;
    const std::string message =
        "The editor cannot note where this export writes: " +
        (notes.empty() ? std::string("it has no data folder to keep the note in")
                       : GenericStorage::DescribeWriteError(noteError) + " in " + Quoted(notes)) +
        ".";
    const std::string detail =
        "If the export is cut off (the editor killed, the power lost), its hidden temporary stays beside the package "
        "until you remove it by hand; the package already there is kept either way.";
    LogError("%s %s", message.c_str(), detail.c_str());
    ui.ShowModal(message.c_str(), "Export", [this, start](int32_t button) {
        if (button != 0 || !CanExport(true)) return;
        m_unnotedTold = true;
        start();
        m_unnotedTold = false;
    });
    ui.SetModalDetail(detail.c_str());
    ui.AddModalButton("Cancel");
}

namespace {
// The package as the author named it, and the file it leads to when that is
// a link: that file is the one replaced.
std::string PackageInWords(const std::string& path, const std::string& linkTarget) {
    return linkTarget.empty() ? Quoted(path) : Quoted(linkTarget) + " (through the link " + Quoted(path) + ")";
}
} // namespace

bool EditorClient_Linux::PackageRefused(const std::string& path, bool always) {
    // The check a save makes of each of its files.
    const std::string why = GenericStorage::ReplaceRefusal(path.c_str());
    if (why.empty() && !always) return false;
    const std::string followed = FollowLinks(path);
    Present("Unable to write the package " +
                PackageInWords(path, followed == path ? std::string() : AbsolutePath(followed)) +
                (why.empty() ? "." : ": " + why + "."),
            why.empty() ? "Check that its folder exists and can be written." : "Nothing was written there.");
    return true;
}

void EditorClient_Linux::StartExport(const std::string& path, int32_t target) {
    Handle<AppRoot> root = GetCurrentAppRoot();
    Handle<PackageBuilder> builder = root.IsValid() ? root->packageBuilder : Handle<PackageBuilder>();
    // The stage comes back from the scene's bytes, read again, which numbers
    // its objects' layers anew: a scene unchanged since saved stays so.
    const bool asSaved = !Scene_changed_since_saved();
    if (builder.IsValid())
        builder->onFinished = [this, asSaved](const ExportOutcome& outcome) {
            if (asSaved) Scene_note_saved();
            ReportExport(outcome);
            // The scene given back is read from its bytes as an open reads
            // it: a copy rebuilt from its snippet then (the snippet's file
            // changed meanwhile) is told as at an open, and unsaved.
            TellRebuiltAtOpen(GetEditorAppRoot(false));
        };
    Package_Export(path.c_str(), target, m_projectFile.empty() ? nullptr : m_projectFile.c_str());
    if (builder.IsValid() && !builder->busy && builder->onFinished) {
        builder->onFinished = nullptr;
        // Refused as it opened (what stands there changed since the export
        // was asked for).
        PackageRefused(path, true);
        return;
    }
    // The notes folder took the check before the export, but not the note
    // itself (its disk filled meanwhile): told now, though shown once the
    // export has ended.
    if (!m_unnotedTold && builder.IsValid() && builder->package.IsValid() && builder->package->GetNoteError() != 0)
        Present("The editor could not note where this export writes: " +
                    GenericStorage::DescribeWriteError(builder->package->GetNoteError()) + ".",
                "Had it been cut off (the editor killed, the power lost), its hidden temporary would have stayed "
                "beside the package until removed by hand. The notes are kept in " +
                    Quoted(EditorUI::Get().userDataFolder + "/" + kExportNotes) + ".");
}

namespace {
// The first few keys, quoted: "“a.png”, “b.wav”, “c.png” and 2 more".
std::string KeysInWords(const std::vector<std::string>& keys) {
    constexpr size_t kShown = 3;
    std::string words;
    for (size_t i = 0; i < keys.size() && i < kShown; ++i) words += (i ? ", " : "") + Quoted(keys[i]);
    if (keys.size() > kShown) words += " and " + std::to_string(keys.size() - kShown) + " more";
    return words;
}

// What the package lacks as the game as saved lacks it: the texts that have
// no file.
std::string WithoutFileInWords(const std::vector<std::string>& keys) {
    if (keys.empty()) return std::string();
    const bool one = keys.size() == 1;
    return KeysInWords(keys) + (one ? " has no file, so the game as saved has none: it is not in the package."
                                    : " have no file, so the game as saved has none of them: they are not in the "
                                      "package.") +
           " A text goes in as its file holds it.";
}
} // namespace

void EditorClient_Linux::ReportExport(const ExportOutcome& outcome) {
    const std::string where = PackageInWords(outcome.path, outcome.linkTarget);
    const std::string withoutFile = WithoutFileInWords(outcome.keysWithoutFile);
    if (outcome.usable && outcome.missingKeys.empty()) {
        LogInfo("The package was exported to %s", outcome.path.c_str());
        if (withoutFile.empty()) {
            EditorUI::Get().ShowModal(("The package was exported to " + where + ".").c_str(), "OK", nullptr);
        } else {
            const size_t count = outcome.keysWithoutFile.size();
            EditorUI::Get().ShowModal(("The package was exported to " + where + " without " +
                                       (count == 1 ? Quoted(outcome.keysWithoutFile[0])
                                                   : std::to_string(count) + " texts") +
                                       ".")
                                          .c_str(),
                                      "OK", nullptr);
            EditorUI::Get().SetModalDetail(withoutFile.c_str());
        }
        return;
    }
    // The count and the first few keys; the log says why each is missing.
    const size_t count = outcome.missingKeys.size();
    const std::string keys = KeysInWords(outcome.missingKeys);
    const std::string entries = std::to_string(count) + (count == 1 ? " entry" : " entries");
    // Nothing was written only when nothing was left: a temporary that could
    // not be removed is named, with where it stays.
    std::string left = outcome.kept                    ? "The package already there is kept as it was."
                       : outcome.leftTemporary.empty() ? "Nothing was written there."
                                                       : "No package was put there.";
    if (!outcome.leftTemporary.empty()) {
        // Unnoted (the author exported all the same), only the walk of the
        // project it lies in finds it.
        const std::string target = outcome.linkTarget.empty() ? outcome.path : outcome.linkTarget;
        bool noted = false;
        // Looked up by the path written, as the write keeps its record.
        GenericStorage::LeftTemporary(outcome.path.c_str(), &noted);
        const bool inProject = !m_projectFile.empty() && Below(FolderOf(m_projectFile), FollowLinks(target));
        left += " " + LeftTemporaryInWords(outcome.leftTemporary, target, noted ? "a project" : "the project",
                                           noted || inProject);
    }
    if (!outcome.usable && outcome.writeError != 0)
        Present("The export to " + where + " failed: " +
                    (outcome.refusal.empty() ? GenericStorage::DescribeWriteError(outcome.writeError)
                                             : outcome.refusal) +
                    ".",
                left + " Export again once the package can be written there.");
    else if (!outcome.usable)
        Present("The export to " + where + " failed: " + entries + " missing, without which the package cannot be "
                "played.",
                "Missing: " + keys + ". The log says why each could not be written. " + left);
    else
        Present("The package was exported to " + where + " with " + entries + " missing.",
                "Missing: " + keys + ". The log says why each could not be written; the game will lack them." +
                    (withoutFile.empty() ? "" : " " + withoutFile));
}

// ---- the sheet and quitting

namespace {
// Names, quoted and joined as said: "“A”", "“A” and “B”", "“A”, “B” and
// “C”"; past four, the first three and how many more.
std::string NamesInWords(const std::vector<std::string>& names) {
    constexpr size_t kAll = 4, kShown = 3;
    const size_t shown = names.size() > kAll ? kShown : names.size();
    std::string words;
    for (size_t i = 0; i < shown; ++i)
        words += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + Quoted(names[i]);
    if (shown < names.size()) words += " and " + std::to_string(names.size() - shown) + " more files";
    return words;
}
} // namespace

UnsavedFiles EditorClient_Linux::Unsaved() {
    UnsavedFiles files = Project_get_unsaved_files();
    // The stage's copy is the scene's only one.
    if (SceneFileGone()) files.scene = true;
    return files;
}

std::string EditorClient_Linux::UnsavedNames() {
    // In that order: the scene (or "Untitled Scene"), the project file (its
    // variables, lists and import settings; its settings only when a write of
    // Project Settings, Achievements or Controller Setup failed, or the file
    // is gone), the text databases and dialogue scripts. Unsaved, but found
    // in none, the changes are the scene's.
    const UnsavedFiles unsaved = Unsaved();
    std::vector<std::string> names;
    if (unsaved.scene || (!unsaved.project && unsaved.texts.empty()))
        names.push_back(m_sceneFile.empty() ? "Untitled Scene" : LastComponent(m_sceneFile));
    if (unsaved.project) names.push_back(LastComponent(m_projectFile));
    for (const std::string& text : unsaved.texts) names.push_back(LastComponent(text));
    return NamesInWords(names);
}

void EditorClient_Linux::ShowSaveChangesSheet(Panels::SheetCompletion completion, const char* doing) {
    SheetRequest sheet;
    const bool closing = std::string(doing) == "closing";
    sheet.message = "Save changes to " + UnsavedNames() + " before " + doing + "?";
    // Only closing loses the changes; anything else leaves them unsaved. An
    // export packs the game as saved either way.
    sheet.informative = closing ? "If you don't save, your changes will be lost."
                        : std::string(doing) == "exporting"
                            ? "If you don't save, the package holds the game as last saved, and your changes stay in "
                              "the editor, unsaved."
                            : "If you don't save, your changes stay in the editor, unsaved.";
    sheet.buttons = {"Save", "Cancel", "Don't Save"};
    sheet.cancelResponse = kCancel;
    m_panels->RunSheet(sheet, std::move(completion));
}

void EditorClient_Linux::Guarded(std::function<void(bool fromSheet)> action, const char* doing) {
    if (!HasUnsavedChanges()) {
        action(false);
        return;
    }
    ShowSaveChangesSheet([this, action](int32_t response) {
        // Asked about the editor's document: a game started since would take
        // the answer's save and open, and the editor would count its edits saved.
        if (Player_is_running()) {
            if (response != kCancel)
                Present("Nothing was saved or opened, as the game started before the answer.",
                        "Stop the game (Run > Stop), then try again.");
            return;
        }
        if (response == kDontSave) action(true);
        else if (response == kSave) SaveProjectAndScene([action] { action(true); }, nullptr, true);
    }, doing);
}

bool EditorClient_Linux::ConfirmQuit() {
    if (m_quitAllowed) {
        m_quitAllowed = false;
        return true;
    }
    // Asked once: a second close while the question is up adds nothing.
    if (m_quitAsked) return false;
    // Behind an alert, another question or an export (which holds the
    // stage, and whose package a quit would drop) the quit waits for it to
    // end, then asks about what stands: one question drawn over another hid
    // both, and the answer's save would write the export's scene.
    if (IsAsking()) {
        m_quitWaiting = true;
        return false;
    }
    if (!HasUnsavedChanges()) return true;
    // The sheet's "Save" must write the editor's scene, not the game's.
    if (Player_is_running()) EditorUI::Get().MenuStop();
    auto quit = [this] {
        m_quitAllowed = true;
        AppDelegate::Shared().RequestQuit();
    };
    m_quitAsked = true;
    ShowSaveChangesSheet([this, quit](int32_t response) {
        m_quitAsked = false;
        if (response == kDontSave) {
            // Nothing is written on the way out, not even by a closing pane.
            Dialog_revert_edited_scripts();
            quit();
        } else if (response == kSave) {
            SaveProjectAndScene(quit, nullptr, true);
        }
    });
    return false;
}

void EditorClient_Linux::EndUnasked() {
    if (!HasUnsavedChanges()) return;
    // No one is there to answer a question, and the end may not wait: the
    // changes are left unsaved, as "Don't Save" leaves them, and nothing is
    // written on the way out.
    LogError("Ending at the system's request, without a question: the unsaved changes to %s were not saved",
             UnsavedNames().c_str());
    Dialog_revert_edited_scripts();
}

void EditorClient_Linux::PlaceUIPointerAtDrop() {
    float x = 0.0f, y = 0.0f;
    if (!m_platform || !m_platform->GetPointerInWindow(&x, &y) || !ImGui::GetCurrentContext()) return;
    ImGui::GetIO().MousePos = ImVec2(x, y);
}

// ---- the project folder's listing and watch

void EditorClient_Linux::ListProjectFolder() {
    const std::string folder = FileSystem_Linux::Get().GetProjectFolder();
    if (folder.empty()) return;
    // Decodes for the items about to be replaced are not worth finishing.
    m_thumbnailPool.DropPending();
    FileSystem_Linux::Get().ListDirectory(folder + "/", *EditorUI::Get().projectTree);
}

void EditorClient_Linux::WatchProjectFolder(const std::string& folder) {
    m_folderWatch.Watch(folder);
    m_heldGeneration.reset();
}

void EditorClient_Linux::FollowHeldFiles() {
    if (m_folderWatch.GetFolder().empty()) return;
    // Looked at only when an asset came or went: a frame of a game playing
    // lists nothing.
    const uint64_t generation = AssetDatabase::GetRegistryGeneration();
    if (m_heldGeneration == generation) return;
    m_heldGeneration = generation;
    m_folderWatch.FollowHeldFiles(Assets_files_below({m_folderWatch.GetFolder()}));
}

bool EditorClient_Linux::PollFolderWatch() {
    // What changed on disk is read once the export gives the stage back:
    // until then the open scene is the export's, and a reload or an alert
    // would take it for the author's.
    if (Package_is_exporting()) return false;
    TellOutsideChanges();
    FollowHeldFiles();
    FolderWatch::Batch batch;
    if (!m_folderWatch.Poll(&batch)) return false;
    OnProjectFolderChanged(batch);
    return true;
}

void EditorClient_Linux::OnProjectFolderChanged(const FolderWatch::Batch& batch) {
    // The refresh lists the folder again (the refresh-listing callback) at
    // the start of this frame's UI.
    if (batch.rescan) EditorUI::Get().RequestProjectRefresh();
    // A folder moved away or removed names none of its files: those the
    // editor holds below it count as removed, as a file removed alone does.
    std::vector<std::string> files = batch.files;
    std::vector<std::string> unnamed;
    if (!batch.foldersGone.empty()) unnamed = Assets_files_below(batch.foldersGone);
    if (batch.overflowed) {
        // Events the system dropped name nothing that changed meanwhile:
        // every file held is looked at again, and those that changed, went
        // or came back count as a batch naming them would.
        const std::vector<std::string> changed = Assets_files_changed_below({m_folderWatch.GetFolder()});
        PL_LOG("The system dropped events of the project folder's watch: looked again at every file the editor "
               "holds, %zu of them changed",
               changed.size());
        unnamed.insert(unnamed.end(), changed.begin(), changed.end());
        EditorUI::Get().RetryMissingIcons();
    }
    if (!unnamed.empty()) {
        std::unordered_set<std::string> named(files.begin(), files.end());
        for (std::string& file : unnamed)
            if (named.insert(file).second) files.push_back(std::move(file));
    }
    for (const std::string& path : files) {
        // A missing editor picture that appeared is tried once more.
        if (EditorUI::Get().IsMissingIcon(path.substr(path.rfind('/') + 1))) EditorUI::Get().RetryMissingIcons();
        PL_LOG("Refresh asset: %s", path.c_str());
        const OutsideChange change = Asset_reload(path.c_str());
        // Every other outcome is one the author hears of.
        if (change == OutsideChange::kNone || change == OutsideChange::kReloaded) continue;
        auto told = std::find_if(m_outsideChanges.begin(), m_outsideChanges.end(),
                                 [&](const auto& entry) { return entry.first == path; });
        if (told == m_outsideChanges.end()) m_outsideChanges.emplace_back(path, change);
        else told->second = change; // the latest: a file changed, then removed
    }
    // Looked at after every batch: a folder moved away names none of its files.
    if (GoneUntold(m_sceneFile, m_sceneGone)) m_sceneGone.tell = true;
    if (GoneUntold(m_projectFile, m_projectGone)) m_projectGone.tell = true;
    TellOutsideChanges();
}

namespace {
// A list, a text database or a dialogue script that keeps what it holds
// while its file is gone.
bool KeptOverGoneFile(OutsideChange change) {
    return change == OutsideChange::kListFileGone || change == OutsideChange::kTextFileGone ||
           change == OutsideChange::kScriptFileGone;
}
} // namespace

void EditorClient_Linux::TellOutsideChanges() {
    if (m_outsideChanges.empty() && !m_sceneGone.tell && !m_projectGone.tell) return;
    EditorUI& ui = EditorUI::Get();
    const ModalDialog* dialog = ui.GetModalDialog();
    if ((dialog && dialog->open) || (m_panels && m_panels->IsOpen())) return;
    // Only what still stands: a save or a reload since may have settled it.
    Handle<AssetDatabase> assets = EditorAssets();
    m_outsideChanges.erase(
        std::remove_if(m_outsideChanges.begin(), m_outsideChanges.end(),
                       [&](const auto& entry) {
                           if (!assets.IsValid()) return false;
                           // Back as a file: the lists follow it again, and
                           // the database reads it.
                           if (entry.second == OutsideChange::kRemovedEditsKept || KeptOverGoneFile(entry.second))
                               return FileSystem_Linux::Get().Exists(entry.first) &&
                                      !GenericStorage::NonRegularKind(entry.first.c_str());
                           if (entry.second == OutsideChange::kListEditsKept)
                               return !Lists_keep_edits_over(entry.first.c_str());
                           return !assets->ChangedOnDisk(entry.first.c_str());
                       }),
        m_outsideChanges.end());
    const bool sceneGone = m_sceneGone.tell && GoneUntold(m_sceneFile, m_sceneGone);
    const bool projectGone = m_projectGone.tell && GoneUntold(m_projectFile, m_projectGone);
    m_sceneGone.tell = m_projectGone.tell = false;
    if (m_outsideChanges.empty() && !sceneGone && !projectGone) return;
    bool edits = false, scene = false;
    size_t removed = 0, keptOverGone = 0;
    bool listsChanged = false;
    std::vector<std::string> listFiles, listFilesGone, textFilesGone, scriptFilesGone;
    std::string names = sceneGone ? Quoted(LastComponent(m_sceneFile)) : std::string();
    if (projectGone) names += (names.empty() ? "" : ", ") + Quoted(LastComponent(m_projectFile));
    // Files Play wrote the unsaved edits into for the game, by how much of
    // them the other program's version still holds; where it holds some,
    // the keys it holds and lacks.
    struct SomeHeld {
        std::string file;
        std::vector<std::string> held, lost;
    };
    std::vector<std::string> heldAll, heldNone;
    std::vector<SomeHeld> heldSome;
    for (const auto& [path, change] : m_outsideChanges) {
        names += (names.empty() ? "" : ", ") + Quoted(LastComponent(path));
        if (change == OutsideChange::kOpenScene) scene = true;
        else if (change == OutsideChange::kRemovedEditsKept) ++removed;
        else if (KeptOverGoneFile(change))
            ++keptOverGone;
        else if (change != OutsideChange::kListEditsKept) edits = true;
        else if (FileSystem_Linux::Get().Exists(path)) listsChanged = true;
        else ++keptOverGone;
        if (change == OutsideChange::kListEditsKept) listFiles.push_back(Quoted(LastComponent(path)));
        if (change == OutsideChange::kListFileGone) listFilesGone.push_back(Quoted(LastComponent(path)));
        if (change == OutsideChange::kTextFileGone) textFilesGone.push_back(Quoted(LastComponent(path)));
        if (change == OutsideChange::kScriptFileGone) scriptFilesGone.push_back(Quoted(LastComponent(path)));
        if (change != OutsideChange::kEditsKept) continue;
        std::vector<std::string> held, lost;
        switch (Player_changed_file_holds(path.c_str(), &held, &lost)) {
        case PlayedEdits::kAllHeld: heldAll.push_back(Quoted(LastComponent(path))); break;
        case PlayedEdits::kSomeHeld:
            heldSome.push_back({Quoted(LastComponent(path)), std::move(held), std::move(lost)});
            break;
        case PlayedEdits::kNoneHeld: heldNone.push_back(Quoted(LastComponent(path))); break;
        case PlayedEdits::kNotPlayed: break;
        }
    }
    // With nothing unsaved no save will come to ask: the other version is
    // offered now.
    if (m_outsideChanges.size() == 1 && scene && !sceneGone && !projectGone && !HasUnsavedChanges()) {
        const std::string file = m_outsideChanges.front().first;
        m_outsideChanges.clear();
        OfferSceneReload(file);
        return;
    }
    const size_t count = m_outsideChanges.size() + (sceneGone ? 1 : 0) + (projectGone ? 1 : 0);
    const size_t gone = removed + keptOverGone + (sceneGone ? 1 : 0) + (projectGone ? 1 : 0);
    const std::string how = gone == count ? "removed" : gone ? "changed or removed" : "changed";
    const std::string message = count == 1 ? names + " was " + how + " by another program."
                                           : std::to_string(count) + " files were " + how +
                                                 " by another program: " + names + ".";
    std::string detail;
    if (sceneGone) {
        GoneTold(m_sceneGone, m_sceneFile);
        detail = GoneDetail(m_sceneFile, true) + " ";
    }
    if (projectGone) {
        GoneTold(m_projectGone, m_projectFile);
        detail += GoneDetail(m_projectFile, false) + " ";
    }
    if (removed)
        detail += std::string("The editor keeps your unsaved changes to ") +
                  (count == 1 ? "it" : removed == 1 ? "the file removed" : "the files removed") +
                  ", and saving writes " + (removed == 1 ? "it" : "them") + " again. ";
    if (edits) detail += "The editor keeps your unsaved changes. ";
    if (scene) detail += "The stage keeps the scene as the editor has it. ";
    if (edits || scene)
        detail += "Saving asks whether to replace the other program's version or reload it and drop your changes. ";
    // The file of a linked list is never written: its rows are the question.
    if (!listFiles.empty())
        detail += "The lists linked to " + (count == 1 ? std::string("it") : ListInWords(listFiles)) +
                  " keep your unsaved changes. ";
    if (listsChanged) detail += "Saving asks whether to keep them or take the file's rows. ";
    // A file gone offers no rows: the lists keep theirs.
    if (!listFilesGone.empty())
        detail += "The lists linked to " + (count == 1 ? std::string("it") : ListInWords(listFilesGone)) +
                  " keep their rows, and follow " + (listFilesGone.size() == 1 ? "the file" : "each file") +
                  " again once it is back. ";
    // A file gone offers no entries: the databases keep theirs.
    if (!textFilesGone.empty()) {
        const bool one = textFilesGone.size() == 1;
        detail += (count == 1 ? std::string("The text database")
                   : one      ? "The text database of " + textFilesGone[0]
                              : "The text databases of " + ListInWords(textFilesGone)) +
                  (one ? " keeps its texts and reads the file" : " keep their texts and read each file") +
                  " again once it is back; only a save after an edit writes " + (one ? "it" : "one") +
                  " anew, with all its texts. ";
    }
    if (!scriptFilesGone.empty()) {
        const bool one = scriptFilesGone.size() == 1;
        detail += "The dialogues over " + (count == 1 ? std::string("it") : ListInWords(scriptFilesGone)) +
                  " keep their passages and read " + (one ? "the file" : "each file") +
                  " again once it is back; only a save after an edit writes " + (one ? "it" : "one") +
                  " anew, with all its passages. ";
    }
    // Play had written the edits into the file for the game, and the other
    // program's change is not undone: what its version holds of them stays
    // in it whatever the answer to "Save changes?"; the rest is in the
    // editor alone.
    auto subject = [count](const std::vector<std::string>& files) {
        return count == 1 ? std::string("The file") : ListInWords(files);
    };
    const std::string dontSave = Quoted("Don't Save");
    if (!heldAll.empty())
        detail += subject(heldAll) + (heldAll.size() == 1 ? " holds" : " hold") +
                  " your unsaved changes as Play wrote them for the game: " +
                  (heldAll.size() == 1 ? "it is" : "they are") +
                  " not put back as last saved when the game stops, and " + dontSave +
                  " does not take them out of " + (heldAll.size() == 1 ? "it" : "them") + ". ";
    // The keys, the first few of a long list.
    auto keys = [](const std::vector<std::string>& names) {
        constexpr size_t kNamed = 5;
        std::vector<std::string> words;
        for (size_t i = 0; i < names.size() && (names.size() <= kNamed || i + 1 < kNamed); ++i)
            words.push_back(Quoted(names[i]));
        if (words.size() < names.size()) words.push_back(std::to_string(names.size() - words.size()) + " others");
        return ListInWords(words);
    };
    // A change without a key (a folder's header, a comment line) goes unnamed.
    for (const SomeHeld& some : heldSome) {
        detail += (count == 1 ? std::string("The file") : some.file) +
                  " holds only some of the unsaved changes Play wrote for the game" +
                  (some.held.empty() ? std::string() : ", those to " + keys(some.held)) + ", which " + dontSave +
                  " does not take out; the others" + (some.lost.empty() ? "" : ", to " + keys(some.lost) + ",") +
                  " are in the editor alone, where a save that replaces the other version keeps them and " + dontSave +
                  " drops them. ";
    }
    if (!heldNone.empty())
        detail += subject(heldNone) + (heldNone.size() == 1 ? " no longer holds" : " no longer hold") +
                  " the unsaved changes Play wrote for the game: the other program's version replaced them. They "
                  "are in the editor alone, where a save that replaces the other version keeps them and " +
                  dontSave + " drops them. ";
    if (!detail.empty() && detail.back() == ' ') detail.pop_back();
    m_outsideChanges.clear();
    LogInfo("%s %s", message.c_str(), detail.c_str());
    ui.ShowModal(message.c_str(), "OK", nullptr);
    ui.SetModalDetail(detail.c_str());
}

void EditorClient_Linux::OfferSceneReload(const std::string& file) {
    const std::string message = Quoted(LastComponent(file)) + " was changed by another program.";
    LogInfo("%s The stage shows the editor's version.", message.c_str());
    EditorUI& ui = EditorUI::Get();
    ui.ShowModal(message.c_str(), "Reload", [this, file, sceneFile = m_sceneFile](int32_t button) {
        if (button != 0) return;
        // An answer given after an edit or a switch of scene is no longer
        // about this version on this stage: the author hears why nothing
        // was read.
        const std::string name = Quoted(LastComponent(file));
        if (Player_is_running()) {
            Present(name + " was not reloaded, as the game started before the answer.",
                    "Stop the game (Run > Stop), then open the scene again (File > Open Scene) to read the other "
                    "program's version.");
            return;
        }
        if (sceneFile != m_sceneFile) {
            Present(name + " was not reloaded: another scene is on the stage now.",
                    "The other program's version stays in its file.");
            return;
        }
        if (SceneFileGone()) {
            GoneTold(m_sceneGone, m_sceneFile);
            Present(name + " is gone: another program removed it.", GoneDetail(m_sceneFile, true));
            return;
        }
        if (HasUnsavedChanges()) {
            Present(name + " was not reloaded: the editor holds changes made after the question, which reloading "
                           "would drop.",
                    "The stage keeps the editor's version. Saving asks whether to replace the other program's "
                    "version or reload it and drop your changes.");
            return;
        }
        if (!Asset_drop_edits(file.c_str())) {
            Present("Unable to read the scene " + Quoted(file) + ".", "The stage keeps the editor's version.");
            return;
        }
        Scene_add_missing_bounds();
        Project_mark_saved();
        EditorUI::Get().NotifySceneChanged();
    });
    ui.SetModalDetail("Reload puts the other program's version on the stage. Keep leaves the stage as it is; a "
                      "save after a change asks before replacing the other version.");
    ui.AddModalButton("Keep");
}

} // namespace PL

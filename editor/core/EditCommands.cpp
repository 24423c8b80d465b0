// Undo and redo, and the project's saved state.
#include <optional>

#include "editor/core/CommandFrame.h"
#include "editor/core/Commands.h"
#include "editor/core/ListCommands.h"
#include "editor/core/SnippetCopies.h"
#include "editor/core/TextDBCommands.h"
#include "engine/core/Archive.h"
#include "engine/core/HostHooks.h"
#include "engine/core/StorageInterface.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/text/DialogFlowComponent.h"
#include "engine/text/TextDatabase.h"
#include "engine/text/TextDatabaseManager.h"
#include "engine/variables/ListDatabase.h"
#include "engine/variables/VariableDatabase.h"

using namespace PL;

void Edit_Undo() {
    ReportEditorCommand("Edit_Undo");
    if (Handle<UndoManager> undo = TakeService(CurrentRoot(), &AppRoot::undoManager)) undo->Undo();
}

void Edit_Redo() {
    ReportEditorCommand("Edit_Redo");
    if (Handle<UndoManager> undo = TakeService(CurrentRoot(), &AppRoot::undoManager)) undo->Redo();
}

const char* Edit_get_undo_name() {
    Handle<UndoManager> undo = TakeService(CurrentRoot(), &AppRoot::undoManager);
    return undo.IsValid() ? undo->GetUndoName() : nullptr;
}

const char* Edit_get_redo_name() {
    Handle<UndoManager> undo = TakeService(CurrentRoot(), &AppRoot::undoManager);
    return undo.IsValid() ? undo->GetRedoName() : nullptr;
}

void Edit_begin_text_edit() {
    if (Handle<UndoManager> undo = TakeService(GetEditorAppRoot(false), &AppRoot::undoManager)) undo->BeginMerge();
}

void Edit_end_text_edit() {
    if (Handle<UndoManager> undo = TakeService(GetEditorAppRoot(false), &AppRoot::undoManager)) undo->EndMerge();
    // A copy the typing broke is told once the field lets go of the keys.
    TellBrokenCopies();
}

int32_t Edit_get_undo_serial() {
    Handle<AppRoot> root = CurrentRoot();
    if (!root.IsValid() || root->mode != AppRoot::kModeEditor) return 0;
    Handle<UndoManager> undo = TakeService(root, &AppRoot::undoManager);
    return undo.IsValid() ? undo->GetCurrentSerial() : 0;
}

uint64_t Edit_get_data_revision() {
    struct Seen {
        int32_t serial = 0;
        int32_t pool = -1;
        const void* scene = nullptr;
        unsigned long long reports = 0;
        // Changes that are no undo step (an achievement's own variable
        // added, renamed or removed by its pane) move it too.
        uint64_t variables = 0;
        bool operator==(const Seen&) const = default;
    };
    static Seen last;
    static uint64_t revision = 1;
    Handle<AppRoot> root = CurrentRoot();
    if (!root.IsValid() || root->mode != AppRoot::kModeEditor) return ++revision;
    Seen now;
    now.pool = root->GetPool();
    if (Handle<UndoManager> undo = TakeService(root, &AppRoot::undoManager)) now.serial = undo->GetCurrentSerial();
    if (root->sceneManager.IsValid()) now.scene = root->sceneManager->GetCurrentScene().Get();
    now.reports = ChangeReportCount();
    now.variables = VariableDatabase::GetAnyStructureStamp();
    if (!(now == last)) {
        last = now;
        ++revision;
    }
    return revision;
}

namespace {
bool SaveProjectFile(const char* path, bool settingsOnly) {
    ReportEditorCommand("Project_save");
    // During play the current root's project is a clone holding the game's
    // values: the editor's own project is the one to write.
    Handle<AppRoot> root = GetEditorAppRoot(false);
    if (!root.IsValid()) root = CurrentRoot();
    Handle<Project> project = TakeService(root, &AppRoot::project);
    Handle<StorageInterface> storage = TakeService(root, &AppRoot::contentStorage);
    if (!project.IsValid() || !project->SaveFile(path, storage, settingsOnly)) return false;
    // The rows its lists took from their files as it opened are in the file
    // now (not in a file of the settings alone), and so are its settings.
    if (!settingsOnly && project->lists.IsValid()) project->lists->ClearTakenLists();
    project->settingsDirty = 0;
    return true;
}
} // namespace

bool Project_save(const char* path) { return SaveProjectFile(path, false); }

bool Project_save_settings(const char* path) {
    // Nothing else unsaved: the file takes all the editor holds.
    return SaveProjectFile(path, Project_has_unsaved_edits());
}

bool Project_is_dirty() { return Project_has_unsaved_settings() || Project_has_unsaved_edits(); }

bool Project_has_unsaved_settings() {
    Handle<Project> project = TakeService(GetEditorAppRoot(false), &AppRoot::project);
    return project.IsValid() && project->settingsDirty;
}

bool Project_has_unsaved_edits() {
    Handle<AppRoot> root = GetEditorAppRoot(false);
    Handle<Project> project = TakeService(root, &AppRoot::project);
    if (!project.IsValid()) return false;
    if (project->dirty) return true;
    Handle<UndoManager> undo = TakeService(root, &AppRoot::undoManager);
    if (undo.IsValid() && undo->GetCurrentSerial() != undo->GetSavedSerial()) return true;
    if (HasUnsavedRebuiltAtOpen(root)) return true;
    // A step redone after its database or list was read again from the
    // file is unsaved, whatever the step's place in the list.
    return TextDB_has_unsaved_edits() || Lists_have_unsaved_edits();
}

void Project_mark_saved() {
    Handle<AppRoot> root = GetEditorAppRoot(false);
    Handle<Project> project = TakeService(root, &AppRoot::project);
    Handle<UndoManager> undo = TakeService(root, &AppRoot::undoManager);
    if (undo.IsValid()) undo->SetSavedSerial(undo->GetCurrentSerial());
    if (project.IsValid()) project->dirty = 0;
    Lists_note_saved();
    Scene_note_saved();
}

namespace {
// The checksum of the current scene's image as a save would write it; none
// without a scene.
std::optional<uint64_t> SceneImageSum(const Handle<AppRoot>& root) {
    Handle<SceneManager> scenes = TakeService(root, &AppRoot::sceneManager);
    Handle<Scene> scene = scenes.IsValid() ? scenes->GetCurrentScene() : Handle<Scene>();
    Handle<Archive> archive = scene.IsValid() ? scene->Write(false) : Handle<Archive>();
    uint64_t length = 0;
    uint8_t* image = archive.IsValid() ? archive->Write(&length) : nullptr;
    if (!image) return std::nullopt;
    const uint64_t sum = FileChecksum(image, length);
    FreeStorageBuffer(image);
    return sum;
}

// The editor root's scene as it stood when last noted saved: a save, an
// open or edits given up. A scene another root noted differs.
struct SavedScene {
    int64_t root = 0;
    std::optional<uint64_t> sum;
};
SavedScene g_savedScene;
} // namespace

void Scene_note_saved() {
    Handle<AppRoot> root = GetEditorAppRoot(false);
    g_savedScene = root.IsValid() ? SavedScene{root.GetId(), SceneImageSum(root)} : SavedScene{};
}

bool Scene_changed_since_saved() {
    Handle<AppRoot> root = GetEditorAppRoot(false);
    return !root.IsValid() || g_savedScene.root != root.GetId() || SceneImageSum(root) != g_savedScene.sum;
}

UnsavedFiles Project_get_unsaved_files() {
    UnsavedFiles files;
    Handle<AppRoot> root = GetEditorAppRoot(false);
    Handle<Project> project = TakeService(root, &AppRoot::project);
    if (!project.IsValid()) return files;
    const bool edits = Project_has_unsaved_edits();
    // A linked list holding edits over its file is its owner's.
    bool sceneLists = false, projectLists = false;
    ForEachLinkedList(root, [&](ListDatabase& lists, uint64_t id) {
        if (lists.HasUnsavedEdits(id)) (&lists == project->lists.Get() ? projectLists : sceneLists) = true;
    });
    const bool projectEdits = projectLists || (edits && project->EditsDifferFromFile());
    files.project = project->settingsDirty || projectEdits;
    if (Handle<TextDatabaseManager> texts = TakeService(root, &AppRoot::textDatabaseManager))
        for (const Handle<TextDatabase>& database : texts->GetDatabases())
            if (database.IsValid() && database->HasUnsavedEdits() && database->GetFileName())
                files.texts.push_back(database->GetFileName());
    if (Handle<AssetDatabase> assets = TakeService(root, &AppRoot::assetDatabase))
        for (std::string& script : DialogFlowComponent::EditedScriptFiles(assets))
            files.texts.push_back(std::move(script));
    // An unsaved edit found in no file (the dirty flag alone) is the scene's.
    files.scene = sceneLists || HasUnsavedRebuiltAtOpen(root) ||
                  (edits && ((!projectEdits && files.texts.empty()) || Scene_changed_since_saved()));
    return files;
}
